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

  async function moduleFor(name, options) {
    await loadScript('programs/' + name + '.js');
    mark('program loaded');
    return window['suite_' + name](Object.assign({
      thisProgram: PROGRAM_DIR + '/' + name,
      preRun: [prepareFiles],
      print: (t) => console.log(t),
      printErr: (t) => console.warn(t),
    }, options));
  }

  // ---- Running a program ----------------------------------------------------------------

  function startProgram(name) {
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
    // The module is made at once, so that its script, its compiling and the reading of the
    // workspace go on while the page sets up its terminal; main waits for the terminal.
    const shown = terminalReady.then(() => {
      if (r.abandoned) return;
      term.reset();
      term.resize(80, 25);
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
        const inputAt = r.inputAt;
        r.inputAt = null;
        const id = ++writes;
        term.write(bytes, () => {
          if (id === firstScreenWrite) {
            mark('first frame written');
            afterRender(() => { if (stats.firstScreenMs === null) stats.firstScreenMs = performance.now(); });
          } else if (inputAt) {
            afterRender(() => stats.inputToScreenMs.push(performance.now() - inputAt));
          }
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
        showState(name + ' abgestürzt: ' + what, true);
      },
      suiteEnd(code, message) {
        if (r.abandoned) return;
        r.running = false;
        r.code = code;
        channel.port1.close();
        const lines = message.split('\n').filter((l) => l.length > 0);
        // The last screen stays; a runtime error's report stands below it.
        term.write('\x1b[?25l\x1b[0m');
        if (lines.length) {
          term.resize(80, 25 + lines.length);
          term.write('\x1b[26;1H' + lines.join('\r\n'));
        }
        showState(name + ' beendet' + (code ? ' (Code ' + code + ')' : ''), true);
        r.mod = fsModule = this;
        syncOut(this).then(showFiles);
      },
    }).then((mod) => {
      r.mod = mod;
    }, (err) => {
      r.running = false;
      console.error(err);
      terminalReady.then(() => showState(name + ' nicht gestartet: ' + err.message, true));
    });
    return r;
  }

  // Runs f once the terminal has drawn what was written.
  function afterRender(f) {
    const d = term.onRender(() => { d.dispose(); f(); });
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

  // The picture of a mask file, as maskconv png draws it: a PNG with the PC's own font.
  let pictures = null;
  async function maskPng(bytes) {
    if (!pictures) pictures = loadScript('maskpng.js').then(() => window.suite_maskpng());
    const m = await pictures;
    const cells = m._malloc(bytes.length);
    const length = m._malloc(4);
    try {
      m.HEAPU8.set(bytes, cells);
      const png = m._SuiteMaskPng(cells, bytes.length, length);
      const n = m.HEAP32[length >> 2];
      return png ? m.HEAPU8.slice(png, png + n) : null;
    } finally {
      m._free(cells);
      m._free(length);
    }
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
      cols: 80, rows: 25, fontFamily: 'Kurs437, monospace', fontSize: 16, lineHeight: 1,
      letterSpacing: 0, theme: THEME, cursorStyle: 'underline', cursorBlink: true,
      scrollback: 0, drawBoldTextInBrightColors: false, customGlyphs: false,
      minimumContrastRatio: 1, allowTransparency: false,
    });
    term.open($('terminal'));
    mark('terminal open');
    window.suiteTerminal = term;
    const encoder = new TextEncoder();
    term.onData((s) => send(encoder.encode(s)));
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
  // ?program=NAME starts at once, before the page is read to its end.
  const wanted = new URLSearchParams(location.search).get('program');
  if (PROGRAMS.some(([n]) => n === wanted)) startProgram(wanted);
})();
