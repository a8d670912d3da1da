// The launcher page: the eight programs on one xterm.js terminal of 80x25 cells. Each run
// is a fresh instance of the program's module (programs/NAME.js, made by web/build.sh),
// which reaches the terminal through the functions below (terminal/web/web_terminal.cpp),
// and a workspace folder /arbeit in its file system, kept in the browser (IDBFS).
'use strict';

(function () {
  const PROGRAMS = [
    ['pinsel', 'die Maskenwerkstatt: Bildschirmmasken malen, zeigen, neu malen und umfärben'],
    ['tamburin', 'die Dokumentation der Bibliotheken, aus einem gerahmten Menü gewählt'],
    ['kastanie', 'Notizen zu vierzehn Schulfächern, aus einem Menü gewählt'],
    ['anemonen', 'liest die Quelltexte der Programme: den Dateinamen in die Vorlage tippen'],
    ['flieders', 'zeigt den Lies-mich-Text flieders.asc'],
    ['tafel', 'zeigt die Notizen für die Lehrkraft, lehrer-1.asc'],
    ['falter', 'eine gespeicherte Maske als Menü aus drei Feldern: anklicken oder Ziffer tippen'],
    ['holunder', 'ein Werbeband, dessen zwei Zeilen nach rechts gleiten'],
  ];
  const WORKSPACE = '/arbeit';
  const PROGRAM_DIR = '/kurs';
  // The data files that were put into the workspace once, one name a line: a file the user
  // deleted is not brought back, a file that a newer page brings is added.
  const SEEDED = WORKSPACE + '/.angelegt';

  // The VGA's sixteen colours in the terminal's ANSI order (brown is brown).
  const THEME = {
    foreground: '#AAAAAA', background: '#000000', cursor: '#AAAAAA', cursorAccent: '#000000',
    black: '#000000', red: '#AA0000', green: '#00AA00', yellow: '#AA5500',
    blue: '#0000AA', magenta: '#AA00AA', cyan: '#00AAAA', white: '#AAAAAA',
    brightBlack: '#555555', brightRed: '#FF5555', brightGreen: '#55FF55', brightYellow: '#FFFF55',
    brightBlue: '#5555FF', brightMagenta: '#FF55FF', brightCyan: '#55FFFF', brightWhite: '#FFFFFF',
  };

  // Milliseconds since navigation start: the steps to the first screen, and each key's way
  // from the terminal to the frame drawn for it.
  const stats = { marks: {}, firstScreenMs: null, inputToScreenMs: [] };
  const mark = (what) => { if (!(what in stats.marks)) stats.marks[what] = performance.now(); };
  mark('launcher read');
  window.suiteStats = stats;

  let term = null;
  let run = null;        // the program running now, or the one that ran last
  let fsModule = null;   // the module instance whose file system the file list shows
  let filesOnly = null;
  let syncing = Promise.resolve();
  let terminalOpened;
  const terminalReady = new Promise((resolve) => { terminalOpened = resolve; });
  const loaded = {};
  const dataFiles = {};

  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();

  function dataFile(name) {
    if (!dataFiles[name]) {
      const text = atob(window.suiteData[name]);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      dataFiles[name] = bytes;
    }
    return dataFiles[name];
  }

  function loadScript(src) {
    if (!loaded[src]) {
      loaded[src] = new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = src;
        s.onload = resolve;
        s.onerror = () => reject(new Error(src + ' nicht geladen'));
        document.head.appendChild(s);
      });
    }
    return loaded[src];
  }

  // ---- The workspace --------------------------------------------------------------------

  function workspaceNames(FS) {
    return FS.readdir(WORKSPACE).filter((n) => n !== '.' && n !== '..' && !n.startsWith('.') &&
      FS.isFile(FS.stat(WORKSPACE + '/' + n).mode)).sort((a, b) => a.localeCompare(b));
  }

  // As DOS, names are matched without regard to case.
  function findName(FS, name) {
    const lower = name.toLowerCase();
    return FS.readdir(WORKSPACE).find((n) => n.toLowerCase() === lower);
  }

  function seed(FS) {
    let seeded = [];
    try {
      seeded = new TextDecoder().decode(FS.readFile(SEEDED)).split('\n').filter(Boolean);
    } catch (e) { /* a new workspace */ }
    let changed = false;
    for (const name of Object.keys(window.suiteData)) {
      if (seeded.includes(name)) continue;
      if (!findName(FS, name)) FS.writeFile(WORKSPACE + '/' + name, dataFile(name));
      seeded.push(name);
      changed = true;
    }
    if (changed) FS.writeFile(SEEDED, seeded.join('\n') + '\n');
    return changed;
  }

  // Writes the instance's workspace to the browser's store, one sync after the other.
  function syncOut(mod) {
    syncing = syncing.then(() => new Promise((resolve) => {
      mod.FS.syncfs(false, (err) => {
        if (err) console.warn('Arbeitsordner nicht gespeichert:', err);
        resolve();
      });
    }));
    return syncing;
  }

  // Notes every change to the workspace, so that the next wait stores it.
  function watchWrites(mod) {
    const FS = mod.FS;
    const inWorkspace = (p) => typeof p === 'string' &&
      (p.startsWith('/') ? p : FS.cwd() + '/' + p).startsWith(WORKSPACE + '/');
    const wrap = (name, changes) => {
      const original = FS[name];
      FS[name] = function (...args) {
        const result = original.apply(this, args);
        try { if (changes(...args)) mod.suiteDirty = true; } catch (e) { mod.suiteDirty = true; }
        return result;
      };
    };
    wrap('close', (stream) => (stream.flags & 3) !== 0 && inWorkspace(stream.path));
    wrap('rename', (from, to) => inWorkspace(from) || inWorkspace(to));
    wrap('unlink', (path) => inWorkspace(path));
  }

  // Sets up the file system of a new instance before its main runs: the data files beside
  // the program, as an installed program has them, and the workspace as its current folder.
  function prepareFiles(mod) {
    mark('program instantiated');
    const FS = mod.FS;
    FS.mkdir(PROGRAM_DIR);
    for (const name of Object.keys(window.suiteData)) FS.writeFile(PROGRAM_DIR + '/' + name, dataFile(name));
    FS.mkdir(WORKSPACE);
    FS.mount(FS.filesystems.IDBFS, {}, WORKSPACE);
    mod.addRunDependency('arbeit');
    syncing.then(() => FS.syncfs(true, (err) => {
      if (err) console.warn('Arbeitsordner nicht gelesen:', err);
      mark('workspace read');
      mod.suiteDirty = seed(FS);
      FS.chdir(WORKSPACE);
      // From now on this instance's workspace is the one the page shows and changes.
      fsModule = mod;
      watchWrites(mod);
      mod.removeRunDependency('arbeit');
    }));
  }

  // Served over HTTP a program's WebAssembly is a file of its own, which the browser compiles
  // while it comes in (and the service worker keeps); opened from disk, where the page may
  // not fetch files, the program is one script with its WebAssembly inside, handed to the
  // module as its binary.
  const PROGRAM_FORM = /^https?:$/.test(location.protocol) ? 'programs/wasm/' : 'programs/';

  // The WebAssembly is asked for at once, beside the script, which asks for it only when it
  // runs: the fetch it makes then gets what is already on its way.
  function preloadWasm(name) {
    const href = PROGRAM_FORM + name + '.wasm';
    if (PROGRAM_FORM !== 'programs/wasm/' || document.querySelector(`link[rel="preload"][href="${href}"]`)) return;
    const link = document.createElement('link');
    link.rel = 'preload';
    link.as = 'fetch';
    link.crossOrigin = 'anonymous';
    link.href = href;
    document.head.appendChild(link);
  }

  async function moduleFor(name, options) {
    preloadWasm(name);
    await loadScript(PROGRAM_FORM + name + '.js');
    mark('program loaded');
    // Opened from disk, the WebAssembly came inside the script.
    const inside = window.suiteWasm && window.suiteWasm[name];
    return window['suite_' + name](Object.assign({
      thisProgram: PROGRAM_DIR + '/' + name,
      wasmBinary: inside ? Uint8Array.from(atob(inside), (c) => c.charCodeAt(0)) : undefined,
      preRun: [prepareFiles],
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
    }, options));
  }

  // ---- Running a program ----------------------------------------------------------------

  function startProgram(name) {
    if (newBuild) {
      location.href = '?program=' + name;
      return null;
    }
    if (run && run.running) run.abandon();
    const r = {
      name, running: true, input: [], waiter: null, abandoned: false, mod: null,
      // Stops a program that runs when another one starts: its waits never end, and what
      // it changed in the workspace is stored first.
      abandon() {
        this.abandoned = true;
        this.running = false;
        this.channel.port1.close();
        if (this.mod && this.mod.suiteDirty) syncOut(this.mod);
      },
    };
    run = r;
    startCalls(r);
    // The module is made at once, so that its script, its compiling and the reading of the
    // workspace go on while the page sets up its terminal; main waits for the terminal.
    const shown = terminalReady.then(() => {
      if (r.abandoned) return;
      term.reset();
      cursorShown = true;
      term.resize(COLS, ROWS);
      fitTerminal();
      bringIntoView();
      term.focus();
      showState(name + ' läuft', false);
    });
    // The first screen is what the program sent before its first wait: its last write then.
    let writes = 0;
    let firstScreenWrite = null;
    // Zero waits end through a message: sooner than a timer, which the browser delays when
    // timers follow one another. Closed at the end, so that nothing holds the instance.
    const channel = r.channel = new MessageChannel();
    let zeroWaits = [];
    channel.port1.onmessage = () => { const w = zeroWaits; zeroWaits = []; w.forEach((f) => f()); };

    moduleFor(name, {
      preRun: [prepareFiles, (mod) => {
        mod.addRunDependency('terminal');
        shown.then(() => mod.removeRunDependency('terminal'));
      }],
      suiteWrite(bytes) {
        if (r.abandoned) return;
        // A kept screen in the terminal holds back what the program draws until it goes.
        if (keptShown(r)) {
          calls.heldWrites.push(bytes);
          return;
        }
        const inputAt = r.inputAt;
        r.inputAt = null;
        const id = ++writes;
        term.write(bytes, () => {
          if (id === firstScreenWrite) {
            mark('first frame written');
            afterRender(() => {
              if (stats.firstScreenMs !== null) return;
              stats.firstScreenMs = performance.now();
              whenFirstScreen();
              setTimeout(startBlinking, 0);
            });
          } else if (inputAt) {
            afterRender(() => stats.inputToScreenMs.push(performance.now() - inputAt));
          }
        });
      },
      // Each call of the body, after it returned (console/web_start.cpp): true when the
      // program is to wait in suiteHold.
      suiteCall(call, result, file, line, ms, screen) {
        return !r.abandoned && takeCall(r, call, result, file, line, ms, screen);
      },
      suiteHold() {
        return new Promise((resolve) => {
          if (!r.abandoned) holdAfterCall(r, resolve);
        });
      },
      suiteTake(capacity) {
        const n = Math.min(capacity, r.input.length);
        return Uint8Array.from(r.input.splice(0, n));
      },
      // Called as the module's own method: `this` is the instance, also before the
      // promise below has handed it over.
      suiteWait(ms) {
        if (firstScreenWrite === null) firstScreenWrite = writes;
        r.mod = fsModule = this;
        if (this.suiteDirty) {
          this.suiteDirty = false;
          syncOut(this).then(showFiles);
        } else if (!r.listed) {
          showFiles();
        }
        r.listed = true;
        return new Promise((resolve) => {
          if (r.abandoned) return; // never goes on
          if (r.input.length) return resolve();
          let timer = null;
          const done = () => {
            if (r.waiter !== done) return;
            r.waiter = null;
            if (timer !== null) clearTimeout(timer);
            if (!r.abandoned) resolve();
          };
          r.waiter = done;
          if (ms === 0) {
            zeroWaits.push(done);
            channel.port2.postMessage(0);
          } else if (ms > 0) {
            timer = setTimeout(done, ms);
          }
        });
      },
      // A crash of the module (no C++ end at all): the page says so and offers a new start.
      onAbort(what) {
        if (r.abandoned) return;
        r.running = false;
        r.code = -1;
        callsEnded(r);
        showState(name + ' abgestürzt: ' + what, true);
      },
      suiteEnd(code, message) {
        if (r.abandoned) return;
        r.running = false;
        r.code = code;
        channel.port1.close();
        callsEnded(r);
        const lines = message.split('\n').filter((l) => l.length > 0);
        // The last screen stays; a runtime error's report stands below it.
        term.write('\x1b[?25l\x1b[0m');
        if (lines.length) {
          term.resize(COLS, ROWS + lines.length);
          term.write('\x1b[26;1H' + lines.join('\r\n'));
          fitTerminal();
        }
        showState(name + ' beendet' + (code ? ' (Code ' + code + ')' : ''), true);
        r.mod = fsModule = this;
        syncOut(this).then(showFiles);
      },
    }).then((mod) => {
      r.mod = mod;
    }, (err) => {
      r.running = false;
      callsEnded(r);
      console.error(err);
      terminalReady.then(() => showState(name + ' nicht gestartet: ' + err.message, true));
    });
    return r;
  }

  // ---- The calls ------------------------------------------------------------------------
  // The panel "Aufrufe": every call of the program's body into the libraries comes here
  // after it returned (console/web_start.cpp), with the screen as the call left it. The
  // panel keeps the last CALLS_KEPT calls with their screens and lists them. A screen is
  // kept only when it differs from the one before: the calls that leave the screen as it
  // was share one. Paused, the program waits after its next call; while it waits, a call
  // clicked in the list shows its screen in the terminal (drawn on the terminal's second
  // screen, so that the program's own comes back as it was) and its line in the source.

  // At most 4000 calls of 2 texts of at most TEXT_KEPT + 1 UTF-16 units, and at most 4000
  // screens of 4000 bytes: 16,000,000 bytes of screens and 3,216,000 of texts.
  const CALLS_KEPT = 4000;
  const TEXT_KEPT = 200;
  const SCREEN_BYTES = 4000;
  // The screen's sixteen colours, as the program's renderer sends them (terminal/renderer.cpp).
  const VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

  const calls = {
    run: null,            // the run whose calls these are
    kept: new Array(CALLS_KEPT),  // call n (from 1) at (n - 1) % CALLS_KEPT
    count: 0,             // the calls told so far; the kept ones are the last CALLS_KEPT
    screen: null,         // the last call's screen, which the next one shares when unchanged
    files: new Map(),     // each file's name once
    listed: 0,            // the calls the list shows, up to this one
    cleared: true,        // the list is to be emptied at its next drawing
    paused: false,        // the program is to wait after its next call
    resume: null,         // ends the program's wait once it waits
    heldAt: 0,            // the call the program waits after
    selected: 0,          // the call chosen in the list
    shown: 0,             // the call whose screen the terminal shows in place of the program's
    marked: 0,            // the call the mark names: set once the terminal has drawn its screen
    cursorWas: true,      // whether the program's cursor was shown before that
    heldWrites: [],       // what the program drew meanwhile, written once its screen is back
    source: null,         // the file the source view shows, and its marked line
    sourceLine: 0,
  };
  let callsDrawn = false;   // the page's elements are there
  let drawQueued = false;
  let panelData = null;     // aufrufe.js: the body sources and the screen's glyphs

  const cut = (text) => (text.length > TEXT_KEPT ? text.slice(0, TEXT_KEPT) + '…' : text);
  const firstKept = () => Math.max(1, calls.count - CALLS_KEPT + 1);
  const callAt = (n) => (n >= firstKept() && n <= calls.count ? calls.kept[(n - 1) % CALLS_KEPT] : null);
  const keptShown = (r) => calls.run === r && calls.shown !== 0;
  const baseName = (file) => file.slice(file.lastIndexOf('/') + 1);

  function loadPanelData() {
    if (!panelData) panelData = loadScript('aufrufe.js');
    return panelData;
  }

  // A new run's calls: the list empties, the page goes live.
  function startCalls(r) {
    if (calls.shown && term) term.write('\x1b[?1049l');
    Object.assign(calls, { run: r, count: 0, screen: null, listed: 0, cleared: true, paused: false,
      resume: null, heldAt: 0, selected: 0, shown: 0, marked: 0, heldWrites: [] });
    calls.kept.fill(undefined);
    calls.files.clear();
    drawCallsLater();
  }

  function takeCall(r, call, result, file, line, ms, screen) {
    if (calls.run !== r) return false;
    const last = calls.screen;
    let same = last !== null;
    for (let i = 0; same && i < SCREEN_BYTES; ++i) same = last[i] === screen[i];
    if (!same) calls.screen = screen.slice(0, SCREEN_BYTES);
    let name = calls.files.get(file);
    if (name === undefined) calls.files.set(file, name = file);
    const n = ++calls.count;
    calls.kept[(n - 1) % CALLS_KEPT] = { n, call: cut(call), result: cut(result), file: name, line, ms,
      screen: calls.screen };
    drawCallsLater();
    return calls.paused;
  }

  function holdAfterCall(r, resume) {
    if (calls.run !== r || !calls.paused) {
      resume();
      return;
    }
    calls.resume = resume;
    calls.heldAt = calls.count;
    calls.selected = calls.count;
    drawCallsLater();
  }

  function callsEnded(r) {
    if (calls.run !== r) return;
    calls.paused = false;
    drawCallsLater();
  }

  function pauseCalls() {
    if (!calls.run || !calls.run.running || calls.paused) return;
    calls.paused = true;
    drawCalls();
  }

  // Live again: the program's screen back, its waiting ended, the keyboard on the terminal.
  function resumeCalls() {
    if (!calls.paused) return;
    hideKeptScreen();
    const resume = calls.resume;
    Object.assign(calls, { paused: false, resume: null, heldAt: 0, selected: 0 });
    drawCalls();
    if (resume) resume();
    if (term) term.focus();
  }

  // The screen the call left, drawn on the terminal's second screen (its own is kept as it
  // stands), without the cursor; blinking cells are shown with their characters.
  function showKeptScreen(n) {
    const c = callAt(n);
    if (!c || !calls.resume || !panelData || !window.suiteGlyphs) return;
    const glyphs = window.suiteGlyphs;
    let out = '';
    if (!calls.shown) {
      calls.cursorWas = cursorShown;
      out += '\x1b[?1049h\x1b[?25l';
    }
    const rgb = (v) => (v >> 16) + ';' + (v >> 8 & 255) + ';' + (v & 255);
    let pen = -1;
    const setPen = (attr) => {
      if (attr === pen) return;
      pen = attr;
      out += '\x1b[0;38;2;' + rgb(VGA[attr & 15]) + ';48;2;' + rgb(VGA[attr >> 4]) + 'm';
    };
    const at = (x, y) => (y * COLS + x) * 2;
    const blank = (x, y) => c.screen[at(x, y)] === 0 || c.screen[at(x, y)] === 32;
    for (let y = 0; y < ROWS; ++y) {
      out += '\x1b[' + (y + 1) + ';1H';
      // The blanks at the row's end on one background are erased, as the program's
      // renderer erases them, so that the row reads back as the program's own does.
      const background = (x) => c.screen[at(x, y) + 1] >> 4 & 7;
      let end = COLS;
      while (end > 0 && blank(end - 1, y) && background(end - 1) === background(COLS - 1)) --end;
      for (let x = 0; x < end; ++x) {
        setPen(c.screen[at(x, y) + 1] & 0x7F);
        out += glyphs[c.screen[at(x, y)]];
      }
      if (end < COLS) {
        setPen(c.screen[at(end, y) + 1] & 0x7F);
        out += '\x1b[K';
      }
    }
    calls.shown = n;
    // The mark follows once the terminal has taken the screen in, so that what it names is
    // what the terminal shows.
    term.write(out, () => {
      if (calls.shown !== n) return;
      calls.marked = n;
      drawCalls();
    });
  }

  function hideKeptScreen() {
    if (!calls.shown) return;
    calls.shown = 0;
    calls.marked = 0;
    term.write('\x1b[?1049l' + (calls.cursorWas ? '\x1b[?25h' : '\x1b[?25l'));
    const writes = calls.heldWrites;
    calls.heldWrites = [];
    const r = calls.run;
    if (r && !r.abandoned && r.mod) for (const bytes of writes) r.mod.suiteWrite(bytes);
  }

  async function selectCall(n) {
    if (!callAt(n)) return;
    calls.selected = n;
    drawCalls();
    await loadPanelData();
    if (calls.selected !== n) return;
    if (calls.resume) showKeptScreen(n);
    drawCalls();
  }

  function callRow(c) {
    const li = document.createElement('li');
    li.id = 'aufruf-' + c.n;
    li.dataset.n = c.n;
    li.setAttribute('role', 'option');
    li.title = c.ms + ' ms nach dem Start';
    const part = (cls, text) => {
      const s = document.createElement('span');
      s.className = cls;
      s.textContent = text;
      li.appendChild(s);
    };
    part('nr', c.n);
    part('aufruf', c.result ? c.call + ' -> ' + c.result : c.call);
    part('ort', baseName(c.file) + ':' + c.line);
    return li;
  }

  // The source of the file, its lines numbered, with `line` marked and scrolled into the
  // middle of the view.
  function showSource(file, line) {
    const view = $('quelltext');
    if (!window.suiteSources) return;
    if (calls.source !== file) {
      calls.source = file;
      calls.sourceLine = 0;
      const text = window.suiteSources[file];
      const lines = text === undefined ? ['(Dieser Quelltext ist nicht in der Seite.)'] : text.replace(/\n$/, '').split('\n');
      const fragment = document.createDocumentFragment();
      lines.forEach((t, i) => {
        const row = document.createElement('span');
        row.className = 'zeile';
        row.dataset.zeile = i + 1;
        const nr = document.createElement('span');
        nr.className = 'znr';
        nr.textContent = i + 1;
        row.appendChild(nr);
        row.appendChild(document.createTextNode(t + '\n'));
        fragment.appendChild(row);
      });
      view.textContent = '';
      view.appendChild(fragment);
    }
    $('quelldatei').textContent = '– ' + file + ', Zeile ' + line;
    if (calls.sourceLine === line) return;
    const old = view.querySelector('.markiert');
    if (old) old.classList.remove('markiert');
    calls.sourceLine = line;
    const row = view.querySelector(`[data-zeile="${line}"]`);
    if (!row) return;
    row.classList.add('markiert');
    view.scrollTop = row.offsetTop - (view.clientHeight - row.offsetHeight) / 2;
  }

  function drawCallsLater() {
    if (drawQueued || !callsDrawn) return;
    drawQueued = true;
    requestAnimationFrame(() => { drawQueued = false; drawCalls(); });
  }

  // The list as the kept calls stand: rows of dropped calls go, new calls' rows come at its
  // end, which stays in view while it was; the buttons, the state and the source view.
  function drawCalls() {
    if (!callsDrawn) return;
    const list = $('aufrufliste');
    if (calls.cleared) {
      calls.cleared = false;
      list.textContent = '';
      calls.listed = 0;
    }
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
    const first = firstKept();
    while (list.firstElementChild && Number(list.firstElementChild.dataset.n) < first) {
      list.firstElementChild.remove();
    }
    if (calls.listed < calls.count) {
      const fragment = document.createDocumentFragment();
      for (let n = Math.max(calls.listed + 1, first); n <= calls.count; ++n) fragment.appendChild(callRow(callAt(n)));
      list.appendChild(fragment);
      calls.listed = calls.count;
      if (calls.count) loadPanelData().then(drawCallsLater);
    }
    for (const [cls, n] of [['gewaehlt', calls.selected], ['gehalten', calls.heldAt], ['gezeigt', calls.shown]]) {
      const old = list.querySelector('.' + cls);
      const now = n ? document.getElementById('aufruf-' + n) : null;
      if (old && old !== now) old.classList.remove(cls);
      if (now) now.classList.add(cls);
      if (cls === 'gewaehlt') {
        if (old && old !== now) old.removeAttribute('aria-selected');
        if (now) now.setAttribute('aria-selected', 'true');
      }
    }
    const chosen = calls.selected && document.getElementById('aufruf-' + calls.selected);
    if (chosen) {
      const top = chosen.offsetTop;
      if (top < list.scrollTop || top + chosen.offsetHeight > list.scrollTop + list.clientHeight) {
        list.scrollTop = top - (list.clientHeight - chosen.offsetHeight) / 2;
      }
    } else if (atEnd) {
      list.scrollTop = list.scrollHeight;
    }

    const running = !!(calls.run && calls.run.running);
    if (running && term) $('state').textContent = calls.run.name + (calls.paused ? ' angehalten' : ' läuft');
    $('anhalten').hidden = calls.paused;
    $('anhalten').disabled = !running;
    $('weiter').hidden = !calls.paused;
    const count = calls.count;
    $('aufrufzahl').textContent = count > CALLS_KEPT
      ? `die letzten ${CALLS_KEPT} von ${count} Aufrufen`
      : count === 1 ? '1 Aufruf' : `${count} Aufrufe`;
    $('aufrufstand').textContent = !calls.paused ? ''
      : calls.heldAt ? `Angehalten nach Aufruf ${calls.heldAt}.`
        : 'Angehalten: Das Programm wartet nach seinem nächsten Aufruf.';
    const marked = calls.shown && calls.marked === calls.shown ? calls.shown : 0;
    $('bildmarke').hidden = !marked;
    $('bildmarke').textContent = marked ? `Bild nach Aufruf ${marked} – angehalten` : '';
    $('terminal').classList.toggle('bild', !!marked);

    // The chosen call's line, else, live, the newest call's.
    const c = callAt(calls.selected) || (!calls.paused && callAt(calls.count));
    if (c) showSource(c.file, c.line);
  }

  function setUpCalls() {
    const list = $('aufrufliste');
    list.addEventListener('click', (e) => {
      const row = e.target.closest('li[data-n]');
      if (row) selectCall(Number(row.dataset.n));
    });
    list.addEventListener('keydown', (e) => {
      const step = { ArrowUp: -1, ArrowDown: 1, PageUp: -10, PageDown: 10 }[e.key];
      const at = calls.selected || calls.count;
      let n = null;
      if (step) n = Math.min(calls.count, Math.max(firstKept(), at + step));
      if (e.key === 'Home') n = firstKept();
      if (e.key === 'End') n = calls.count;
      if (n === null || !calls.count) return;
      e.preventDefault();
      selectCall(n);
    });
    // The buttons leave the keyboard with the terminal: a key typed after "Anhalten" goes to
    // the program, which then waits after the call that read it. So does a call clicked
    // while the program runs; paused, the list takes the keyboard, for its arrow keys, until
    // "weiter" gives it back.
    for (const id of ['anhalten', 'weiter']) $(id).addEventListener('mousedown', (e) => e.preventDefault());
    list.addEventListener('mousedown', (e) => { if (!calls.paused) e.preventDefault(); });
    $('anhalten').onclick = pauseCalls;
    $('weiter').onclick = resumeCalls;
    callsDrawn = true;
    drawCalls();
  }

  // ---- The terminal's size ---------------------------------------------------------------

  // The screen font's cell is half as wide as it is high: at n pixels the 80x25 cells take
  // 40n by 25n. Sizes of 16 and up are whole multiples of 16, where each of the font's
  // pixels is a square of whole pixels; below that (a phone) any size whose cells are whole
  // device pixels wide.
  const FONT_BASE = 16;
  const FONT_MIN = 6;
  const COLS = 80;
  const ROWS = 25;

  function fontSizeFor(width, height, rows) {
    const n = Math.floor(Math.min(width / (COLS / 2), height / rows));
    if (n >= FONT_BASE) return FONT_BASE * Math.floor(n / FONT_BASE);
    const step = window.devicePixelRatio >= 2 ? 1 : 2;
    return Math.max(FONT_MIN, step * Math.floor(n / step));
  }

  // What the page gives the terminal: the width of its column, and the window's height less
  // the key bar below it and the frame around it.
  function terminalSpace() {
    const frame = $('terminal');
    const style = getComputedStyle(frame);
    const px = (...props) => props.reduce((sum, p) => sum + (parseFloat(style[p]) || 0), 0);
    const frameW = px('paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth');
    const frameH = px('paddingTop', 'paddingBottom', 'borderTopWidth', 'borderBottomWidth');
    const bar = $('tasten');
    const barH = bar && !bar.hidden ? bar.getBoundingClientRect().height : 0;
    const viewport = window.visualViewport || { width: window.innerWidth, height: window.innerHeight };
    const width = Math.min($('bildschirm').clientWidth, viewport.width) - frameW;
    const height = Math.min(window.innerHeight, viewport.height) - frameH - barH - 4;
    return { width, height };
  }

  // Sets the font size that fits, then steps down while the drawn screen is still larger
  // than the space (the browser may round the font's line height up).
  let fitted = null;  // the space and rows the terminal was last fitted to

  function fitTerminal() {
    if (!term) return;
    const space = terminalSpace();
    const key = [space.width, space.height, term.rows].join();
    if (key === fitted) return;
    fitted = key;
    let size = fontSizeFor(space.width, space.height, term.rows);
    for (;;) {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      const screenBox = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      const fits = screenBox.width <= space.width + 0.5 && screenBox.height <= space.height + 0.5;
      if (fits || size <= FONT_MIN) break;
      size = size > FONT_BASE ? size - FONT_BASE : size - 1;
    }
    stats.fontSize = size;
    const screenBox = term.element.querySelector('.xterm-screen').getBoundingClientRect();
    cell = { width: screenBox.width / term.cols, height: screenBox.height / term.rows };
    placeCursor();
  }

  // The whole terminal (and the key bar under it) in the window, so that the first key and
  // the first click reach it.
  function bringIntoView() {
    const box = $('anzeige').getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      window.scrollBy(0, box.top < 0 || box.height > window.innerHeight ? box.top : box.bottom - window.innerHeight);
    }
  }

  let fitQueued = false;
  function fitLater() {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(() => { fitQueued = false; fitTerminal(); });
  }

  // ---- The cursor ------------------------------------------------------------------------
  // The PC's blinking underline, drawn by the page over the terminal's cell, in the cell's
  // foreground colour. It blinks as an animated picture of one pixel, on for half a second
  // and off for half a second, which the browser shows by itself: nothing wakes the page,
  // and no frame is drawn between the changes. xterm.js's own cursor is not drawn: its blink
  // is an animation that the page would have to style anew in every frame.

  let cursorShown = true;
  let cursorAt = null;
  let blinking = false;
  let cell = { width: 8, height: 16 };  // the terminal's cell in page pixels, set by the fit
  const blinkPictures = {};

  // A GIF of one pixel in two frames of half a second, looping: the colour, then nothing.
  function blinkPicture(rgb) {
    if (!blinkPictures[rgb]) {
      const frame = (transparent, lzw) => [
        0x21, 0xF9, 4, 0x08 | transparent, 50, 0, 1, 0,  // 0.5 s, then cleared; colour 1 is clear
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                  // the image: 1x1 at 0,0
        2, 2, lzw, 0x01, 0];                              // codes clear, the pixel, end
      const bytes = [
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0,  // GIF89a, 1x1, two colours
        rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255, 0, 0, 0,
        0x21, 0xFF, 0x0B, ...Array.from('NETSCAPE2.0', (c) => c.charCodeAt(0)), 3, 1, 0, 0, 0,  // loop
        ...frame(0, 0x44), ...frame(1, 0x4C), 0x3B];
      blinkPictures[rgb] = 'url(data:image/gif;base64,' + btoa(String.fromCharCode(...bytes)) + ')';
    }
    return blinkPictures[rgb];
  }

  function cursorElement() {
    let c = $('cursor');
    if (!c) {
      c = document.createElement('div');
      c.id = 'cursor';
      c.setAttribute('aria-hidden', 'true');
      term.element.querySelector('.xterm-screen').appendChild(c);
    }
    return c;
  }

  // Places the cursor at the terminal's cursor cell; the scan lines at the cell's bottom, two
  // of the font's sixteen.
  function placeCursor() {
    const b = term.buffer.active;
    const x = b.cursorX;
    const y = b.cursorY;
    const line = b.getLine(b.viewportY + y);
    const under = line && x < term.cols ? line.getCell(x) : null;
    const fg = under && under.isFgRGB() ? under.getFgColor() : 0xAAAAAA;
    const at = [x, y, cell.width, cell.height, fg, cursorShown, blinking].join();
    if (at === cursorAt) return;
    cursorAt = at;
    const c = cursorElement();
    const thick = Math.max(1, Math.round(cell.height / 8));
    c.hidden = !cursorShown || x >= term.cols || y >= term.rows;
    c.style.left = x * cell.width + 'px';
    c.style.top = (y + 1) * cell.height - thick + 'px';
    c.style.width = cell.width + 'px';
    c.style.height = thick + 'px';
    c.style.backgroundColor = blinking ? 'transparent' : '#' + fg.toString(16).padStart(6, '0');
    c.style.backgroundImage = blinking ? blinkPicture(fg) : 'none';
  }

  // The blink starts once the first screen is shown: the first picture the browser animates
  // costs it time that the first screen should not wait for.
  function startBlinking() {
    blinking = true;
    cursorAt = null;
    placeCursor();
  }

  // DECTCEM (ESC [ ?25 h / l) shows and hides the cursor; xterm.js goes on handling it too.
  function watchCursor() {
    const mode = (on) => (params) => {
      if (params.includes(25)) cursorShown = on;
      return false;
    };
    term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, mode(true));
    term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, mode(false));
    term.onWriteParsed(placeCursor);
    term.onCursorMove(placeCursor);
  }

  // Runs f once the terminal has drawn what was written.
  function afterRender(f) {
    const d = term.onRender(() => { d.dispose(); f(); });
  }

  // ---- The key bar ----------------------------------------------------------------------
  // Keys a touch keyboard lacks, sent as the terminal sends the keyboard's own keys. Alt is
  // held for the digits that follow: Alt, 2, 1, 9 gives character 219, sent as Alt with each
  // digit once the third comes, or when Alt is tapped again or another key comes.

  const BAR_KEYS = {
    esc: '\x1b', f1: '\x1bOP', tab: '\t', pgup: '\x1b[5~', pgdn: '\x1b[6~',
    ins: '\x1b[2~', del: '\x1b[3~',
  };
  // The cursor keys (and Pos1, Ende) change with the terminal's cursor key mode.
  const BAR_CURSOR_KEYS = { up: 'A', down: 'B', right: 'C', left: 'D', home: 'H', end: 'F' };
  let altDigits = null;  // the digits typed while Alt is held, or null when it is not

  function barSequence(key) {
    if (key in BAR_KEYS) return BAR_KEYS[key];
    return (term.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + BAR_CURSOR_KEYS[key];
  }

  function setAlt(digits) {
    altDigits = digits;
    const button = document.querySelector('#tasten [data-key="alt"]');
    button.setAttribute('aria-pressed', digits === null ? 'false' : 'true');
    button.textContent = digits ? 'Alt ' + digits : 'Alt';
  }

  function releaseAlt() {
    const digits = altDigits;
    setAlt(null);
    if (digits) send(encoder.encode(Array.from(digits, (d) => '\x1b' + d).join('')));
  }

  // What the terminal sends for a key: while Alt is held, digits are kept for the Alt-code.
  function typed(data) {
    if (altDigits !== null) {
      if (/^[0-9]$/.test(data)) {
        setAlt(altDigits + data);
        if (altDigits.length === 3) releaseAlt();
        return;
      }
      releaseAlt();
    }
    send(encoder.encode(data));
  }

  function pressBarKey(key) {
    if (key === 'alt') {
      if (altDigits === null) setAlt(''); else releaseAlt();
      return;
    }
    term.input(barSequence(key), true);
  }

  const touchDevice = () => window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

  function showKeyBar(on) {
    $('tasten').hidden = !on;
    $('tastenleiste').setAttribute('aria-pressed', on ? 'true' : 'false');
    fitTerminal();
  }

  function setUpKeyBar() {
    const bar = $('tasten');
    // The bar's buttons never take the keyboard from the terminal: a touch keyboard that is
    // up stays up.
    bar.addEventListener('mousedown', (e) => e.preventDefault());
    bar.addEventListener('click', (e) => {
      const button = e.target.closest('button[data-key]');
      if (button) pressBarKey(button.dataset.key);
    });
    // The user's choice is kept; a browser that keeps nothing gets the bar on touch devices.
    let wanted = null;
    try { wanted = localStorage.getItem('tastenleiste'); } catch (e) { /* no store */ }
    showKeyBar(wanted === null ? touchDevice() : wanted === 'an');
    $('tastenleiste').onclick = () => {
      const on = $('tasten').hidden;
      try { localStorage.setItem('tastenleiste', on ? 'an' : 'aus'); } catch (e) { /* no store */ }
      showKeyBar(on);
      bringIntoView();
    };
  }

  function send(bytes) {
    if (!run || !run.running) return;
    if (!run.inputAt) run.inputAt = performance.now();
    for (const b of bytes) run.input.push(b);
    if (run.waiter) run.waiter();
  }

  function showState(text, ended) {
    $('state').textContent = text;
    $('again').hidden = !ended;
    $('again').textContent = run ? run.name + ' neu starten' : 'Neu starten';
  }

  // ---- The file list --------------------------------------------------------------------

  async function filesModule() {
    // Before any program ran, an instance that runs none holds the workspace.
    if (!fsModule) {
      if (!filesOnly) filesOnly = moduleFor('flieders', { noInitialRun: true });
      await filesOnly;
    }
    return fsModule;
  }

  function download(name, bytes, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // The picture of a mask file, as maskconv png draws it, with the PC's own font: the module
  // gives its pixels, the browser's canvas makes the PNG.
  let pictures = null;
  async function maskPng(bytes) {
    if (!pictures) pictures = loadScript('maskpng.js').then(() => window.suite_maskpng());
    const m = await pictures;
    const cells = m._malloc(bytes.length);
    const size = m._malloc(8);
    let image;
    try {
      m.HEAPU8.set(bytes, cells);
      const at = m._SuiteMaskPixels(cells, bytes.length, size, size + 4);
      const width = m.HEAP32[size >> 2], height = m.HEAP32[(size >> 2) + 1];
      if (!at) return null;
      const palette = m.HEAPU8.slice(m._SuiteVgaPalette(), m._SuiteVgaPalette() + 48);
      const indices = m.HEAPU8.subarray(at, at + width * height);
      image = new ImageData(width, height);
      for (let i = 0; i < indices.length; ++i) {
        const c = indices[i] * 3;
        image.data[i * 4] = palette[c];
        image.data[i * 4 + 1] = palette[c + 1];
        image.data[i * 4 + 2] = palette[c + 2];
        image.data[i * 4 + 3] = 255;
      }
    } finally {
      m._free(cells);
      m._free(size);
    }
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext('2d').putImageData(image, 0, 0);
    const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
    return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
  }

  async function showFiles() {
    const mod = await filesModule();
    const FS = mod.FS;
    const list = $('files');
    list.textContent = '';
    for (const name of workspaceNames(FS)) {
      const li = document.createElement('li');
      const size = FS.stat(WORKSPACE + '/' + name).size;
      const label = document.createElement('span');
      label.className = 'name';
      label.textContent = name;
      li.appendChild(label);
      li.appendChild(document.createTextNode(' ' + size + ' Bytes '));
      const get = document.createElement('button');
      get.textContent = 'Herunterladen';
      get.dataset.file = name;
      get.className = 'download';
      get.onclick = () => download(name, FS.readFile(WORKSPACE + '/' + name), 'application/octet-stream');
      li.appendChild(get);
      if (/\.mas$/i.test(name) && size === 4000) {
        const png = document.createElement('button');
        png.textContent = 'als PNG';
        png.dataset.file = name;
        png.className = 'picture';
        png.onclick = async () => {
          const picture = await maskPng(FS.readFile(WORKSPACE + '/' + name));
          if (picture) download(name.replace(/\.mas$/i, '.png'), picture, 'image/png');
        };
        li.appendChild(png);
      }
      const del = document.createElement('button');
      del.textContent = 'Löschen';
      del.dataset.file = name;
      del.className = 'delete';
      del.onclick = async () => {
        FS.unlink(WORKSPACE + '/' + name);
        await syncOut(mod);
        showFiles();
      };
      li.appendChild(del);
      list.appendChild(li);
    }
  }

  async function upload(files) {
    const mod = await filesModule();
    const FS = mod.FS;
    for (const file of files) {
      const name = file.name.replace(/^.*[\\/]/, '');
      if (!name || name.startsWith('.')) continue;
      const existing = findName(FS, name);
      if (existing) FS.unlink(WORKSPACE + '/' + existing);
      FS.writeFile(WORKSPACE + '/' + name, new Uint8Array(await file.arrayBuffer()));
    }
    await syncOut(mod);
    showFiles();
  }

  async function resetWorkspace() {
    const mod = await filesModule();
    const FS = mod.FS;
    for (const name of FS.readdir(WORKSPACE)) {
      if (name === '.' || name === '..') continue;
      if (FS.isFile(FS.stat(WORKSPACE + '/' + name).mode)) FS.unlink(WORKSPACE + '/' + name);
    }
    seed(FS);
    await syncOut(mod);
    showFiles();
  }

  // ---- Without a network ----------------------------------------------------------------
  // Served over HTTP the page registers its service worker (sw.js), which keeps its files for
  // the times without a network. When a new build's worker takes over, the page is loaded
  // anew: at once while no program has run, else at the next start of a program, so that
  // the page and its programs always come from one build.

  let newBuild = false;
  let whenFirstScreen = () => {};

  // The manifest that lets the page be installed as an app, and its icon. Named only now, as
  // the browser reads the manifest and the icon as soon as they are named, which slows the
  // first screen.
  function nameApp() {
    for (const [rel, href] of [['manifest', 'textmodus-kurs.webmanifest'], ['icon', 'symbol-400.png'],
      ['apple-touch-icon', 'symbol-400.png']]) {
      const old = document.querySelector(`link[rel="${rel}"]`);
      if (old) old.remove();
      const link = document.createElement('link');
      link.rel = rel;
      link.href = href;
      document.head.appendChild(link);
    }
  }

  function keepForOffline() {
    if (!/^https?:$/.test(location.protocol)) return;
    nameApp();
    if (!('serviceWorker' in navigator)) return;
    const sw = navigator.serviceWorker;
    const hadWorker = !!sw.controller;
    sw.addEventListener('controllerchange', () => {
      if (!hadWorker) return;
      newBuild = true;
      if (!run) location.reload();
    });
    sw.register('sw.js').catch((err) => console.warn('Die Seite bleibt ohne Netz nicht erhalten:', err));
  }

  // ---- The page -------------------------------------------------------------------------

  async function main() {
    const list = $('programs');
    for (const [name, text] of PROGRAMS) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.textContent = name;
      b.dataset.program = name;
      b.onclick = () => {
        history.replaceState(null, '', '?program=' + name);
        startProgram(name);
      };
      li.appendChild(b);
      li.appendChild(document.createTextNode(' ' + text));
      list.appendChild(li);
    }
    $('again').onclick = () => { if (run) startProgram(run.name); };
    $('upload').onchange = (e) => {
      // The list empties with the field, which is cleared so the same file can come again.
      const files = Array.from(e.target.files);
      e.target.value = '';
      upload(files);
    };
    $('reset').onclick = () => {
      if (confirm('Alle Dateien im Arbeitsordner löschen und die Kursdateien neu anlegen?')) resetWorkspace();
    };

    // The cells must be measured in the screen font, so it is loaded first.
    mark('page read');
    await document.fonts.load('16px Kurs437');
    mark('font loaded');
    term = new Terminal({
      cols: COLS, rows: ROWS, fontFamily: 'Kurs437, monospace', fontSize: FONT_BASE, lineHeight: 1,
      letterSpacing: 0, theme: THEME, cursorStyle: 'underline', cursorBlink: false,
      cursorInactiveStyle: 'none',
      scrollback: 0, drawBoldTextInBrightColors: false, customGlyphs: false,
      minimumContrastRatio: 1, allowTransparency: false,
    });
    term.open($('terminal'));
    watchCursor();
    setUpKeyBar();
    setUpCalls();
    window.addEventListener('resize', fitLater);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', fitLater);
    mark('terminal open');
    window.suiteTerminal = term;
    term.onData(typed);
    term.onBinary((s) => send(Array.from(s, (c) => c.charCodeAt(0) & 255)));

    terminalOpened();
    if (!run) {
      showState('Ein Programm wählen', false);
      showFiles();
    }
  }

  // The workspace file's bytes, as a download gives them; null when there is none.
  async function readFile(name) {
    const FS = (await filesModule()).FS;
    const found = findName(FS, name);
    return found ? Array.from(FS.readFile(WORKSPACE + '/' + found)) : null;
  }

  async function readPicture(name) {
    const bytes = await readFile(name);
    const png = bytes && await maskPng(Uint8Array.from(bytes));
    return png ? Array.from(png) : null;
  }

  window.suite = { start: startProgram, showFiles, readFile, readPicture,
    programs: PROGRAMS.map(([n]) => n),
    current: () => run && { name: run.name, running: run.running, code: run.code } };
  window.addEventListener('DOMContentLoaded', main);
  // The worker fetches every file of the page as it starts: not before the page is loaded
  // and the first program has shown its first screen (or a few seconds have passed), so as
  // not to slow them down.
  window.addEventListener('load', () => {
    const shown = run && stats.firstScreenMs === null ? new Promise((resolve) => { whenFirstScreen = resolve; })
      : Promise.resolve();
    Promise.race([shown, new Promise((resolve) => setTimeout(resolve, 3000))])
      .then(() => setTimeout(keepForOffline, 0));
  });
  // ?program=NAME starts at once, before the page is read to its end.
  const wanted = new URLSearchParams(location.search).get('program');
  if (PROGRAMS.some(([n]) => n === wanted)) startProgram(wanted);
})();
