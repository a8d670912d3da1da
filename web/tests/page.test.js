// The page in headless Chromium: every program's first screen read back from the xterm.js
// terminal, keys, falter's fields clicked with the page's mouse, a mask painted in pinsel
// that is still there after a reload, tamburin without its menu file ending with the
// runtime error report below its screen, programs ended and started again, and the page
// opened from disk. Run by ./test after the web build (node --test web/tests/).
'use strict';

const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const { describe, it, before, after } = require('node:test');
const { PAGE_DIR, serve, launch, screen, cell, waitForRow, waitForEnd } = require('./page.js');
const { stamp } = require('../offline.js');

// A picture's size and pixels, three bytes each, as ImageMagick reads them: pictures that two
// encoders made compare by what they show, not by their bytes.
function readPng(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
  return { width, height, rgb };
}

let server;
before(async () => { server = await serve(); });
after(async () => {
  await server.close();
  if (firefoxProfile) fs.rmSync(await firefoxProfile, { recursive: true, force: true });
});

// Firefox makes a new profile's files on its first start, which takes seconds: each test's
// Firefox starts from a copy of one profile made once, which no page has used.
let firefoxProfile = null;
function firefoxTemplate() {
  if (!firefoxProfile) {
    firefoxProfile = (async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-page-firefox-'));
      await (await launch(dir, 'firefox')).close();
      return dir;
    })();
  }
  return firefoxProfile;
}

// Every test has a browser, a workspace and, where it changes the page, a copy of its own,
// so they run side by side, one test's browser working while another's waits.
// PAGE_TESTS_AT_ONCE says how many at a time (4 unless set); they are collected here and run
// at the file's end.
const AT_ONCE = Number(process.env.PAGE_TESTS_AT_ONCE) || 4;
const tests = [];
function test(name, body) {
  tests.push([name, body]);
}

// A browser with a store of its own, so each test starts with a new workspace: Chromium
// unless `kind` says 'firefox'.
async function withBrowser(f, kind = 'chromium', options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-page-'));
  if (kind === 'firefox') fs.cpSync(await firefoxTemplate(), profile, { recursive: true });
  const browser = await launch(profile, kind, options);
  try {
    return await f(browser);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function open(browser, query = '') {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(server.url + query);
  return page;
}

// The 1-based cell's centre in page pixels, from the terminal's own screen element.
async function cellCentre(page, col, row) {
  const box = await page.evaluate(() => {
    const r = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  return { x: box.x + (col - 0.5) * (box.w / 80), y: box.y + (row - 0.5) * (box.h / 25) };
}

// The host build's mask converter draws the same picture as the page's PNG download.
const MASKCONV = path.resolve(__dirname, '../../build/release/bin/maskconv');
const DATA_DIR = path.resolve(__dirname, '../../build/release/datafiles');

// Lets the page's downloads land in `dir`; resolves to a function that waits for a file there.
async function downloadsInto(page, dir) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return async (name) => {
    const file = path.join(dir, name);
    for (let i = 0; i < 200 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 25));
    return fs.readFileSync(file);
  };
}

const VGA_BLUE = 0x0000AA;
const VGA_LIGHT_GREY = 0xAAAAAA;
const VGA_WHITE = 0xFFFFFF;

// Each program's first screen: rows that only it shows.
const FIRST_SCREENS = [
  ['flieders', [[2, '        LIES MICH: Acht Lehrbeispiele zur Bildschirmprogrammierung'],
    [25, /^↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende +\d+$/]]],
  ['tafel', [[2, '      HINWEISE FÜR DEN UNTERRICHT: Bildschirmprogrammierung im Textmodus'],
    [25, /^↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende +\d+$/]]],
  ['tamburin', [[4, '║      LESEN VON DOKUMENTATIONEN    3.10.92 Textmodus-Kurs       ║'],
    [7, '║           Textanzeige und Eingabefelder   ino_u.dok            ║']]],
  ['kastanie', [[13, '                    Französisch                   Musik'],
    [19, '                    Zurück zum Anfang             Menü neu laden']]],
  ['anemonen', [[1, 'Sie können folgende Quelldateien lesen:'],
    [2, 'TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS'],
    [10, 'Dateiname =         .PAS']]],
  ['pinsel', [[5, '      █████         ██        █      █████  ███████  ███████  █████'],
    [23, 'Textmodus-Kurs: Maskenwerkstatt PINSEL']]],
  ['falter', [[8, '      │ 1 Auskunft  │'],
    [19, '      Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet']]],
  ['holunder', [[4, '█'.repeat(80)], [6, /^█ +Sonderangebot --> Parfüm Odiennise --> greifen Sie zu +█$/]]],
];

test('every program shows its first screen at once from ?program=NAME, with the keyboard on the terminal', async () => {
  await withBrowser(async (browser) => {
    for (const [name, rows] of FIRST_SCREENS) {
      const page = await open(browser, '?program=' + name);
      for (const [row, text] of rows) {
        const shown = await waitForRow(page, row, text);
        if (typeof text === 'string') assert.equal(shown[row - 1], text, `${name} row ${row}`);
      }
      const focused = await page.evaluate(() =>
        document.activeElement === window.suiteTerminal.textarea);
      assert.ok(focused, `${name}: the terminal has the keyboard`);
      assert.deepEqual(page.errors, [], `${name}: no script errors`);
      await page.close();
    }
  });
});

test('the viewer shows the VGA colours and moves on the keys; Esc ends on the screen it started on', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=flieders');
    const first = await waitForRow(page, 2, 'LIES MICH');
    assert.deepEqual(await cell(page, 9, 2), { ch: 'L', fg: VGA_WHITE, bg: VGA_BLUE });
    assert.equal((await cell(page, 1, 25)).bg, VGA_LIGHT_GREY, 'the status row');

    await page.keyboard.press('ArrowDown');
    await waitForRow(page, 1, first[1]);
    assert.deepEqual((await screen(page)).slice(0, 23), first.slice(1, 24), 'one line up');
    await page.keyboard.press('ArrowUp');
    await waitForRow(page, 2, first[1]);
    await page.keyboard.press('PageDown');
    await page.waitForFunction((top) => {
      const b = window.suiteTerminal.buffer.active;
      return b.getLine(b.viewportY).translateToString(true) !== top;
    }, {}, first[0]);
    const paged = await screen(page);
    assert.ok(!paged.slice(0, 24).includes(first[2]), 'a whole page further on');

    // The viewer gives back the screen it was started on: flieders ends on a blank one.
    await page.keyboard.press('Escape');
    assert.deepEqual(await waitForEnd(page), { name: 'flieders', running: false, code: 0 });
    assert.deepEqual(await screen(page), Array(25).fill(''));
    assert.deepEqual(page.errors, []);
  });
});

// falter's answer cell (column 23, row 22) after a click at each of these cells: inside a
// field its number, on a frame's outside or far from the fields still "?".
const FALTER_CLICKS = [
  [7, 7, '1'], [21, 9, '1'], [49, 9, '2'], [62, 11, '2'], [13, 13, '3'], [21, 15, '3'],
  [22, 9, '?'], [12, 13, '?'], [80, 25, '?'],
];

// Clicks (or taps, with `press`) falter's cells and reads the answer each time; then the
// digits, and Esc, which ends it with the mask and the last answer left on the screen.
async function answerClicksAndKeys(page, press = (x, y) => page.mouse.click(x, y)) {
  await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
  await page.waitForFunction(() => window.suiteTerminal.modes.mouseTrackingMode !== 'none');
  const answer = async () => (await cell(page, 23, 22)).ch;
  // A marker key first sets the answer to "?", so that a repeated answer is seen as new.
  const reset = async () => {
    await page.keyboard.type('x');
    await page.waitForFunction(() => {
      const b = window.suiteTerminal.buffer.active;
      return b.getLine(b.viewportY + 21).getCell(22).getChars() === '?';
    });
  };
  for (const [col, row, expected] of FALTER_CLICKS) {
    await reset();
    const { x, y } = await cellCentre(page, col, row);
    await press(x, y);
    if (expected === '?') {
      await new Promise((r) => setTimeout(r, 300));
    } else {
      await page.waitForFunction((e) => {
        const b = window.suiteTerminal.buffer.active;
        return b.getLine(b.viewportY + 21).getCell(22).getChars() === e;
      }, { timeout: 5000 }, expected).catch(() => {});
    }
    assert.equal(await answer(), expected, `click at ${col},${row}`);
  }
  for (const digit of ['2', '3', '1']) {
    await reset();
    await page.keyboard.type(digit);
    await waitForRow(page, 22, 'Gewählt: ' + digit);
  }
  await page.keyboard.press('Escape');
  assert.equal((await waitForEnd(page)).code, 0);
  const last = await screen(page);
  assert.equal(last[7], '      │ 1 Auskunft  │', 'the mask stays');
  assert.equal(last[21], '             Gewählt: ?', 'and the answer Esc left');
  assert.equal(await page.evaluate(() => window.suiteTerminal.modes.mouseTrackingMode), 'none',
    'no mouse reports after the end');
}

test('falter answers clicks of the page mouse on its fields, digits too, and Esc ends it', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=falter');
    await answerClicksAndKeys(page);
  });
});

// The terminal's box in the window: the screen element's, and the window's own size.
function terminalBox(page) {
  return page.evaluate(() => {
    const r = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
      height: r.height, windowWidth: window.innerWidth, windowHeight: window.innerHeight };
  });
}

// Each window the page is laid out for: a phone in landscape (touch), a small desktop window
// and a full-HD one. `cell` is the narrowest cell width the terminal may have there.
const WINDOWS = [
  { name: 'phone in landscape', viewport: { width: 844, height: 390, deviceScaleFactor: 3,
    isMobile: true, hasTouch: true, isLandscape: true }, cell: 6 },
  { name: '800x600', viewport: { width: 800, height: 600 }, cell: 8 },
  { name: '1920x1080', viewport: { width: 1920, height: 1080 }, cell: 12 },
];

for (const kind of ['chromium', 'firefox']) for (const w of WINDOWS) {
  test(`${kind} at ${w.name}: every program starts with the whole terminal in view, and falter's fields answer`, async () => {
    await withBrowser(async (browser) => {
      for (const [name, rows] of FIRST_SCREENS) {
        const page = await browser.newPage();
        await page.setViewport(w.viewport);
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(server.url + '?program=' + name);
        for (const [row, text] of rows) {
          const shown = await waitForRow(page, row, text);
          if (typeof text === 'string') assert.equal(shown[row - 1], text, `${name} row ${row}`);
        }
        const box = await terminalBox(page);
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= box.windowWidth &&
          box.bottom <= box.windowHeight, `${name}: the terminal ${JSON.stringify(box)} is in view`);
        assert.ok(box.width / 80 >= w.cell, `${name}: cells ${box.width / 80} pixels wide`);
        assert.deepEqual(errors, [], `${name}: no script errors`);
        if (name === 'falter') {
          await answerClicksAndKeys(page, w.viewport.hasTouch ? (x, y) => page.touchscreen.tap(x, y) : undefined);
        }
        await page.close();
      }
    }, kind, { touch: !!w.viewport.hasTouch });
  });
}

// The key bar's buttons: the label each shows, and the keyboard's key that it stands for.
const BAR = [
  ['Esc', 'Escape'], ['F1', 'F1'], ['Tab', 'Tab'], ['↑', 'ArrowUp'], ['↓', 'ArrowDown'],
  ['←', 'ArrowLeft'], ['→', 'ArrowRight'], ['Bild↑', 'PageUp'], ['Bild↓', 'PageDown'],
  ['Pos1', 'Home'], ['Ende', 'End'], ['Einfg', 'Insert'], ['Entf', 'Delete'], ['Alt', null],
];

// The centre of the key bar's button labelled `label`, in page pixels.
async function barButton(page, label) {
  const box = await page.evaluate((l) => {
    const b = [...document.querySelectorAll('#tasten button')].find((e) => e.textContent.startsWith(l));
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, label);
  return box;
}

const PHONE = WINDOWS[0].viewport;

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: on a phone the key bar has the keys a touch keyboard lacks, each sending what the key sends`, async () => {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.setViewport(PHONE);
      await page.goto(server.url + '?program=falter');
      await waitForRow(page, 19, 'Feld anklicken oder Ziffer');
      await page.waitForFunction(() => window.suiteTerminal.modes.mouseTrackingMode !== 'none');
      const buttons = await page.evaluate(() => [...document.querySelectorAll('#tasten button')].map((b) => {
        const r = b.getBoundingClientRect();
        return { label: b.textContent, tag: b.tagName, inView: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth };
      }));
      assert.deepEqual(buttons.map((b) => b.label), BAR.map(([label]) => label));
      assert.ok(buttons.every((b) => b.tag === 'BUTTON' && b.inView), JSON.stringify(buttons));

      // A tap on the terminal is a click for falter and gives the terminal the keyboard, which
      // brings up a touch keyboard for letters.
      await page.evaluate(() => document.activeElement.blur());
      const field = await cellCentre(page, 21, 9);
      await page.touchscreen.tap(field.x, field.y);
      await waitForRow(page, 22, 'Gewählt: 1');
      assert.ok(await page.evaluate(() => document.activeElement === window.suiteTerminal.textarea));

      // What the terminal sends for the keyboard's key and for the bar's button, side by side.
      await page.evaluate(() => {
        window.sent = [];
        window.suiteTerminal.onData((d) => window.sent.push(d));
        window.suiteTerminal.focus();
      });
      for (const [label, key] of BAR) {
        if (!key) continue;
        await page.evaluate(() => { window.sent = []; });
        await page.keyboard.press(key);
        const { x, y } = await barButton(page, label);
        await page.touchscreen.tap(x, y);
        // The tap's bytes come once the browser has handled the touch.
        await page.waitForFunction(() => window.sent.length >= 2);
        const [fromKey, fromBar] = await page.evaluate(() => window.sent);
        assert.ok(fromKey, `${key} sends something`);
        assert.equal(fromBar, fromKey, `${label} sends what ${key} sends`);
        assert.ok(await page.evaluate(() => document.activeElement === window.suiteTerminal.textarea),
          `${label} leaves the keyboard on the terminal`);
      }
    }, kind, { touch: true });
  });
}

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: on a phone pinsel paints with the key bar: Alt held for 2, 1, 9 gives █, an arrow moves, F1 ends`, async () => {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.setViewport(PHONE);
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(server.url + '?program=pinsel');
      const tap = async (label) => { const { x, y } = await barButton(page, label); await page.touchscreen.tap(x, y); };
      await waitForRow(page, MENU_ROW, 'Hilfe zur Maskenwerkstatt');
      await tap('↓');
      await page.keyboard.press('Enter');
      await waitForRow(page, 1, LISTING);
      await page.keyboard.type(' ');
      await waitForRow(page, 6, 'Name= x.mas');
      await page.keyboard.type('tasten.mas');
      await page.keyboard.press('Enter');
      await waitForRow(page, 17, 'Zeichnung beenden mit der F1-Taste!');
      await page.keyboard.type(' ');
      await waitForRow(page, 25, '(Spalte,Zeile)=( 1, 1)');
      await tap('Alt');
      // The digits come from the touch keyboard, as typed characters.
      for (const d of ['2', '1']) await page.keyboard.type(d);
      assert.equal(await page.$eval('#tasten [data-key="alt"]', (b) => b.getAttribute('aria-pressed')), 'true');
      await page.keyboard.type('9');
      await waitForRow(page, 25, '(Spalte,Zeile)=( 2, 1)');
      assert.equal(await page.$eval('#tasten [data-key="alt"]', (b) => b.getAttribute('aria-pressed')), 'false',
        'Alt is let go after the third digit');
      assert.deepEqual(await cursorCell(page), { col: 2, row: 1, width: 1 });
      await tap('→');
      await page.keyboard.type('B');
      await waitForRow(page, 1, /^█ B$/);
      assert.deepEqual(await cursorCell(page), { col: 4, row: 1, width: 1 }, 'the cursor follows');
      // Alt with two digits and Alt again: character 65.
      await tap('Alt');
      await page.keyboard.type('65');
      await tap('Alt');
      await waitForRow(page, 1, /^█ BA$/);
      await tap('F1');
      await waitForRow(page, MENU_ROW, 'Hilfe zur Maskenwerkstatt');
      const saved = await page.evaluate(() => window.suite.readFile('tasten.mas'));
      assert.deepEqual([saved[0], saved[2], saved[4], saved[6]], [219, 32, 66, 65]);
      assert.deepEqual(errors, []);
    }, kind, { touch: true });
  });
}

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: on a desktop the key bar comes on request, the terminal still in view, and stays chosen`, async () => {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      await page.setViewport({ width: 800, height: 600 });
      await page.goto(server.url + '?program=flieders');
      await waitForRow(page, 2, 'LIES MICH');
      assert.ok(await page.$eval('#tasten', (e) => e.hidden), 'no bar without touch');
      const before = await terminalBox(page);
      await page.click('#tastenleiste');
      assert.ok(await page.$eval('#tasten', (e) => !e.hidden));
      const bar = await page.$eval('#tasten', (e) => e.getBoundingClientRect().toJSON());
      const box = await terminalBox(page);
      assert.ok(box.top >= 0 && bar.bottom <= box.windowHeight, `terminal ${JSON.stringify(box)} and bar ${JSON.stringify(bar)} in view`);
      assert.ok(box.height <= before.height);
      // A click on Bild↓ pages on as the key does.
      const first = await screen(page);
      await page.click('#tasten [data-key="pgdn"]');
      await page.waitForFunction((top) => {
        const b = window.suiteTerminal.buffer.active;
        return b.getLine(b.viewportY).translateToString(true) !== top;
      }, {}, first[0]);
      assert.ok(!(await screen(page)).slice(0, 24).includes(first[2]), 'a whole page further on');
      await page.reload();
      await waitForRow(page, 2, 'LIES MICH');
      assert.ok(await page.$eval('#tasten', (e) => !e.hidden), 'still shown after a reload');
    }, kind, {});
  });
}

// The page's cursor: the 1-based cell whose bottom it underlines, or null while it is hidden.
function cursorCell(page) {
  return page.evaluate(() => {
    const c = document.getElementById('cursor');
    if (!c || c.hidden) return null;
    const s = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    const r = c.getBoundingClientRect();
    const w = s.width / 80;
    const h = s.height / window.suiteTerminal.rows;
    return { col: Math.round((r.left - s.left) / w) + 1, row: Math.round((r.bottom - s.top) / h),
      width: Math.round(r.width / w * 100) / 100 };
  });
}

test('a program waiting for a key leaves the page at rest, its cursor blinking at the cursor cell', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=falter');
    await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
    await new Promise((r) => setTimeout(r, 500));
    const terminalCursor = await page.evaluate(() => {
      const b = window.suiteTerminal.buffer.active;
      return { col: b.cursorX + 1, row: b.cursorY + 1, width: 1 };
    });
    assert.deepEqual(await cursorCell(page), terminalCursor);
    // The blink is the browser's own: no style, layout or script work in the page for 2 s.
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
      .map((m) => [m.name, m.value]));
    const before = await metrics();
    await new Promise((r) => setTimeout(r, 2000));
    const after = await metrics();
    for (const what of ['RecalcStyleCount', 'LayoutCount']) {
      assert.equal(after[what] - before[what], 0, what);
    }
    // And it blinks: the cursor's cell shows two looks, each for a while, over 1.5 s.
    const r = await page.$eval('#cursor', (e) => e.getBoundingClientRect().toJSON());
    const looks = new Map();
    for (let i = 0; i < 15; ++i) {
      const shot = await page.screenshot({ clip: { x: r.x, y: r.y, width: r.width, height: r.height }, encoding: 'base64' });
      looks.set(shot, (looks.get(shot) || 0) + 1);
      await new Promise((res) => setTimeout(res, 100));
    }
    assert.equal(looks.size, 2, 'on and off');
    assert.ok([...looks.values()].every((n) => n >= 3), JSON.stringify([...looks.values()]));
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    assert.equal(await cursorCell(page), null, 'no cursor after the end');
  });
});

const MENU_ROW = 8;  // pinsel's first entry, "Hilfe zur Maskenwerkstatt"
const LISTING = 'Im aktuellen Directory gibt es folgende  *.MAS-Dateien';

test('a mask painted in pinsel is saved in the workspace and still lists and loads after a reload', async () => {
  await withBrowser(async (browser) => {
    let page = await open(browser, '?program=pinsel');
    const choose = async (entry) => {
      await waitForRow(page, MENU_ROW, 'Hilfe zur Maskenwerkstatt');
      for (let i = 1; i < entry; ++i) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
    };
    await choose(2);
    await waitForRow(page, 1, LISTING);
    await page.keyboard.type(' ');
    await waitForRow(page, 6, 'In welcher Datei wollen Sie das Bild speichern? Name= x.mas');
    await page.keyboard.type('bild.mas');
    await page.keyboard.press('Enter');
    await waitForRow(page, 17, 'Zeichnung beenden mit der F1-Taste!');
    await page.keyboard.type(' ');
    await waitForRow(page, 25, '(Spalte,Zeile)=( 1, 1)');
    await page.keyboard.type('AB');
    // Alt held with 2, 1, 9: the full block, 219.
    await page.keyboard.down('Alt');
    for (const d of ['2', '1', '9']) await page.keyboard.press(d);
    await page.keyboard.up('Alt');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.type('#5*');
    await page.keyboard.press('Enter');
    await page.keyboard.type('C');
    await waitForRow(page, 25, '(Spalte,Zeile)=( 2, 2)');
    assert.equal((await screen(page))[0], 'AB█ *****');
    await page.keyboard.press('F1');
    await waitForRow(page, MENU_ROW, 'Hilfe zur Maskenwerkstatt');

    const painted = [];
    for (let i = 0; i < 2000; ++i) painted.push(32, 7);
    const put = (col, row, ch) => { painted[(row - 1) * 160 + (col - 1) * 2] = ch; };
    put(1, 1, 65); put(2, 1, 66); put(3, 1, 219);
    for (let col = 5; col <= 9; ++col) put(col, 1, 42);
    put(1, 2, 67);
    assert.deepEqual(await page.evaluate(() => window.suite.readFile('bild.mas')), painted);
    // Listed on the page once the workspace is stored, and downloaded as it is and as a picture.
    await page.waitForSelector('#files button.download[data-file="bild.mas"]');
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-downloads-'));
    try {
      const downloaded = await downloadsInto(page, downloads);
      await page.click('#files button.download[data-file="bild.mas"]');
      assert.deepEqual(Array.from(await downloaded('bild.mas')), painted);
      await page.click('#files button.picture[data-file="bild.mas"]');
      const picture = await downloaded('bild.png');
      execFileSync(MASKCONV, ['png', path.join(downloads, 'bild.mas'), path.join(downloads, 'host.png')]);
      fs.writeFileSync(path.join(downloads, 'page.png'), picture);
      const drawn = readPng(path.join(downloads, 'page.png'));
      const host = readPng(path.join(downloads, 'host.png'));
      assert.deepEqual([drawn.width, drawn.height], [host.width, host.height]);
      assert.ok(drawn.rgb.equals(host.rgb), 'the picture maskconv png draws');
    } finally {
      fs.rmSync(downloads, { recursive: true, force: true });
    }

    await page.reload();
    await page.waitForFunction(() => window.suite.current() && window.suite.current().running);
    await choose(3);
    await waitForRow(page, 1, LISTING);
    assert.ok((await screen(page)).slice(2, 10).some((row) => / bild\.mas\b/.test(row)),
      'bild.mas in the listing');
    await page.keyboard.type(' ');
    await waitForRow(page, 1, 'In welcher Datei ist das Bild gespeichert? Dateiname = ?');
    await page.keyboard.type('bild.mas');
    await page.keyboard.press('Enter');
    await waitForRow(page, 1, /^AB█ \*{5}$/);
    assert.equal((await screen(page))[1], 'C');
    await page.keyboard.type(' ');
    await waitForRow(page, MENU_ROW, 'Hilfe zur Maskenwerkstatt');
    assert.deepEqual(page.errors, []);
  });
});

test('tamburin without its menu file shows its screen and the runtime error report below it', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser);
    page.on('dialog', (d) => d.accept());
    await page.waitForSelector('#files button.delete[data-file="tamburin.bal"]');
    await page.click('#files button.delete[data-file="tamburin.bal"]');
    await page.waitForFunction(() => !document.querySelector('#files button[data-file="tamburin.bal"]'));
    await page.click('#programs button[data-program="tamburin"]');
    assert.deepEqual(await waitForEnd(page), { name: 'tamburin', running: false, code: 2 });
    // The report reaches the terminal just after the end.
    const rows = await waitForRow(page, 27, 'Die Datei tamburin.bal wurde nicht gefunden.');
    assert.equal(rows.length, 27, 'the report in two rows below the screen');
    assert.equal(rows[3], '║      LESEN VON DOKUMENTATIONEN    3.10.92 Textmodus-Kurs       ║');
    assert.match(rows[25], /^Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}$/);
    assert.equal(rows[26], 'Die Datei tamburin.bal wurde nicht gefunden.');
    assert.match(await page.$eval('#state', (e) => e.textContent), /tamburin beendet \(Code 2\)/);

    // The same fault reports the same address; after the workspace is reset the menu is back.
    await page.click('#again');
    await waitForEnd(page);
    assert.equal((await screen(page))[25], rows[25]);
    await page.click('#reset');
    await page.waitForSelector('#files button.delete[data-file="tamburin.bal"]');
    await page.click('#again');
    await waitForRow(page, 7, 'Textanzeige und Eingabefelder   ino_u.dok');
    assert.equal((await screen(page)).length, 25, 'the terminal is 80x25 again');
    assert.deepEqual(page.errors, []);
  });
});

test('a program that ended starts again from the page, and another one after it', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=holunder');
    await waitForRow(page, 6, 'Sonderangebot');
    await page.keyboard.press('Enter');
    assert.equal((await waitForEnd(page)).code, 0);
    const band = await screen(page);
    assert.equal(band[3], '█'.repeat(80), 'the band stays on the screen');
    assert.ok(await page.$eval('#again', (e) => !e.hidden));

    await page.click('#again');
    await waitForRow(page, 6, 'Sonderangebot');
    assert.ok(await page.evaluate(() => window.suite.current().running));
    await page.keyboard.press('Enter');
    await waitForEnd(page);

    await page.click('#programs button[data-program="kastanie"]');
    await waitForRow(page, 19, 'Zurück zum Anfang');
    assert.match(page.url(), /\?program=kastanie$/);
    // Down to "Ende" in the second column's last row and Enter ends it.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.equal((await waitForEnd(page)).code, 0);
    assert.deepEqual(page.errors, []);
  });
});

test('served from a subfolder the page asks only for addresses inside it', async () => {
  const sub = await serve(PAGE_DIR, '/kurs/');
  try {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      // Counts the WebAssembly compiled as it streams in.
      await page.evaluateOnNewDocument(() => {
        const streaming = WebAssembly.instantiateStreaming;
        window.streamed = 0;
        WebAssembly.instantiateStreaming = function (...args) {
          ++window.streamed;
          return streaming.apply(this, args);
        };
      });
      await page.goto(sub.url + '?program=falter');
      await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
      await page.keyboard.type('2');
      await waitForRow(page, 22, 'Gewählt: 2');
      assert.match(page.url(), /\/kurs\/\?program=falter$/);
      // A mask's picture loads the PNG module too.
      const png = await page.evaluate(() => window.suite.readPicture('falter.mas'));
      assert.deepEqual(png.slice(1, 4), [0x50, 0x4E, 0x47]);
      await page.click('#programs button[data-program="holunder"]');
      await waitForRow(page, 6, 'Sonderangebot');
      assert.match(page.url(), /\/kurs\/\?program=holunder$/);
      assert.equal(await page.evaluate(() => window.streamed), 2, 'both programs compiled as they came in');
      assert.deepEqual(errors, []);
    });
    assert.deepEqual(sub.requests.filter((p) => !p.startsWith('/kurs/')), [], 'nothing outside /kurs/');
    // Each program as its script and its WebAssembly, not the one file for the page on disk.
    for (const name of ['falter', 'holunder']) {
      assert.ok(sub.requests.includes(`/kurs/programs/wasm/${name}.wasm`), `${name}.wasm fetched`);
      assert.ok(!sub.requests.includes(`/kurs/programs/${name}.js`), `${name}'s single file not fetched`);
    }
  } finally {
    await sub.close();
  }
});

// A copy of the built page, to be changed as a new build would change it.
function pageCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-build-'));
  fs.cpSync(PAGE_DIR, dir, { recursive: true });
  return dir;
}

// A service worker fetches and keeps every file of the page (some 3 MB) before it takes over;
// with other tests' browsers beside it on two cores that took more than 20 s once.
const OFFLINE_WAIT = 60000;

// Waits until the page's service worker has kept the page's files and serves the page.
function offlineReady(page) {
  return page.waitForFunction(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return !!(r && r.active && r.active.state === 'activated' && navigator.serviceWorker.controller);
  }, { timeout: OFFLINE_WAIT, polling: 100 });
}

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: after the first visit the page starts without a network, and a new build replaces the kept files`, async () => {
    const dir = pageCopy();
    const host = await serve(dir, '/kurs/');
    try {
      await withBrowser(async (browser) => {
        let page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(host.url);
        await offlineReady(page);
        await page.close();

        host.offline(true);
        page = await browser.newPage();
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(host.url + '?program=falter');
        await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
        await page.keyboard.type('2');
        await waitForRow(page, 22, 'Gewählt: 2');
        // The panel's sources are kept too.
        await page.waitForFunction(() => document.querySelector('#quelltext .markiert'));
        // Another program, and a mask's picture, whose module the first start never loaded.
        await page.click('#programs button[data-program="pinsel"]');
        await waitForRow(page, 8, 'Hilfe zur Maskenwerkstatt');
        const png = await page.evaluate(() => window.suite.readPicture('falter.mas'));
        assert.deepEqual(png.slice(1, 4), [0x50, 0x4E, 0x47]);
        assert.equal(await page.$eval('h1', (e) => e.textContent), 'Textmodus-Kurs');
        await page.close();

        // A new build: a changed page with its new stamp. The kept page finds the new worker,
        // which keeps the new files and loads the page anew.
        host.offline(false);
        const html = path.join(dir, 'index.html');
        fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<h1>Textmodus-Kurs</h1>', '<h1>Textmodus-Kurs, neu gebaut</h1>'));
        stamp(dir);
        page = await browser.newPage();
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(host.url);
        await page.waitForFunction(() => document.querySelector('h1') &&
          document.querySelector('h1').textContent === 'Textmodus-Kurs, neu gebaut', { timeout: OFFLINE_WAIT, polling: 100 });
        await offlineReady(page);
        await page.close();
        host.offline(true);
        page = await browser.newPage();
        await page.goto(host.url + '?program=holunder');
        await waitForRow(page, 6, 'Sonderangebot');
        assert.equal(await page.$eval('h1', (e) => e.textContent), 'Textmodus-Kurs, neu gebaut');
        const stores = await page.evaluate(() => caches.keys());
        assert.equal(stores.length, 1, `only the new build's files are kept: ${stores}`);
        assert.deepEqual(errors, []);
      }, kind);
    } finally {
      await host.close();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('the page can be installed as an app: a German manifest and an icon drawn from a mask', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser);
    await offlineReady(page);
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { url, data } = await cdp.send('Page.getAppManifest');
    assert.equal(url, server.url + 'textmodus-kurs.webmanifest');
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Textmodus-Kurs');
    assert.equal(manifest.lang, 'de');
    assert.equal(manifest.start_url, './');
    // The icon is the square from the cell 16,1 of maskconv's picture of bild_def.mas; the
    // larger one has each pixel doubled.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-icon-'));
    try {
      execFileSync(MASKCONV, ['png', path.join(DATA_DIR, 'bild_def.mas'), path.join(dir, 'mask.png')]);
      const mask = readPng(path.join(dir, 'mask.png'));
      for (const [file, scale] of [['symbol-400.png', 1], ['symbol-800.png', 2]]) {
        const entry = manifest.icons.find((i) => i.src === file);
        assert.equal(entry.sizes, `${400 * scale}x${400 * scale}`);
        const icon = readPng(path.join(PAGE_DIR, file));
        assert.equal(icon.width, 400 * scale);
        assert.equal(icon.height, 400 * scale);
        let differ = 0;
        for (let y = 0; y < icon.height; ++y) {
          for (let x = 0; x < icon.width; ++x) {
            const i = (y * icon.width + x) * 3;
            const m = (Math.floor(y / scale) * mask.width + 120 + Math.floor(x / scale)) * 3;
            if (icon.rgb.compare(mask.rgb, m, m + 3, i, i + 3) !== 0) ++differ;
          }
        }
        assert.equal(differ, 0, `${file}: pixels that differ from the mask's picture`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

test('the server of ./run web on a port that is taken says so in one German line and ends with 1', async () => {
  const taken = await serve();
  try {
    const port = new URL(taken.url).port;
    const serveScript = path.resolve(__dirname, '../serve.py');
    const result = spawnSync('python3', [serveScript, PAGE_DIR, port], { encoding: 'utf8', timeout: 10000 });
    assert.equal(result.status, 1);
    assert.equal(result.stdout, '');
    assert.equal(result.stderr, `Port ${port} ist schon belegt; einen anderen wählen: ./run web PORT\n`);
  } finally {
    await taken.close();
  }
});

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: the page opened from disk runs a program too, and the panel shows the source of its calls`, async () => {
    await withBrowser(async (browser) => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto('file://' + path.join(PAGE_DIR, 'index.html') + '?program=falter');
      await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
      await page.waitForSelector('#quelltext .markiert');
      assert.deepEqual(await markedLine(page), { line: 60, text: 'masks::LoadMask(masks::MaskName);',
        inView: true, file: '– programs/falter/falter.cpp, Zeile 60' });
      await page.keyboard.type('2');
      await waitForRow(page, 22, 'Gewählt: 2');
      assert.deepEqual(errors, []);
    }, kind);
  });
}

test('an uploaded mask replaces the workspace file, and its blinking cells blink', async () => {
  await withBrowser(async (browser) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-upload-'));
    try {
      // falter's mask with the "1" of field 1 (column 9, row 8) blinking: white on blue.
      const mask = fs.readFileSync(path.join(DATA_DIR, 'falter.mas'));
      const at = (8 - 1) * 160 + (9 - 1) * 2;
      assert.equal(String.fromCharCode(mask[at]), '1');
      mask[at + 1] = 0x80 | 0x1F;
      // An upload's name is matched without regard to case, as DOS matched names.
      fs.writeFileSync(path.join(dir, 'FALTER.MAS'), mask);
      const page = await open(browser);
      await page.waitForSelector('#files button.delete[data-file="falter.mas"]');
      const input = await page.$('#upload');
      await input.uploadFile(path.join(dir, 'FALTER.MAS'));
      await page.waitForSelector('#files button.delete[data-file="FALTER.MAS"]');
      assert.equal(await page.$('#files button.delete[data-file="falter.mas"]'), null);
      assert.deepEqual(await page.evaluate(() => window.suite.readFile('falter.mas')), Array.from(mask));

      await page.click('#programs button[data-program="falter"]');
      await waitForRow(page, 8, '      │ 1 Auskunft  │');
      // Sampled for a second: the blinking "1" shows white, then blue on its blue ground.
      const seen = new Set();
      const beside = new Set();  // the "A" of "Auskunft" does not blink
      for (let i = 0; i < 20; ++i) {
        const c = await cell(page, 9, 8);
        assert.equal(c.ch, '1');
        assert.equal(c.bg, VGA_BLUE);
        seen.add(c.fg);
        beside.add((await cell(page, 11, 8)).fg);
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.deepEqual([...seen].sort(), [VGA_BLUE, VGA_WHITE].sort());
      assert.equal(beside.size, 1, 'the cell beside keeps its colour');
      await page.keyboard.press('Escape');
      await waitForEnd(page);
      const ended = await cell(page, 9, 8);
      assert.equal(ended.fg, VGA_WHITE, 'the last screen shows the blinking cell');
      assert.deepEqual(page.errors, []);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

// ---- The panel of the calls -----------------------------------------------------------

// The panel's rows: each call's number, its text, and its place in the source.
function callRows(page) {
  return page.$$eval('#aufrufliste li', (rows) => rows.map((li) => ({
    n: Number(li.querySelector('.nr').textContent), call: li.querySelector('.aufruf').textContent,
    place: li.querySelector('.ort').textContent, classes: li.className })));
}

// The source view's marked line: its number and its text.
function markedLine(page) {
  return page.evaluate(() => {
    const l = document.querySelectorAll('#quelltext .markiert');
    if (l.length !== 1) return { count: l.length };
    const view = document.getElementById('quelltext').getBoundingClientRect();
    const r = l[0].getBoundingClientRect();
    return { line: Number(l[0].dataset.zeile), text: l[0].lastChild.textContent.trim(),
      inView: r.top >= view.top && r.bottom <= view.bottom, file: document.getElementById('quelldatei').textContent };
  });
}

const shown = (page, selector) => page.$eval(selector, (e) => !e.hidden);
const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// falter's first calls, as its body makes them before it waits for the first key.
const FALTER_START = [
  [1, 'mouse::Start', 'falter.cpp:51'],
  [2, 'CheckVideoMode', 'falter.cpp:54'],
  [3, 'ClearScreen', 'falter.cpp:55'],
  [4, 'LoadMask("falter.mas")', 'falter.cpp:60'],
];

// The screens kept after some of falter's calls, once "1" was typed, and the line marked.
const FALTER_KEPT = [
  [3, (rows, first) => assert.deepEqual(rows, Array(25).fill(''), 'ClearScreen leaves a blank screen'),
    55, 'console::ClearScreen();'],
  [4, (rows, first) => assert.deepEqual(rows, first, 'LoadMask leaves the first screen'),
    60, 'masks::LoadMask(masks::MaskName);'],
  [10, (rows, first) => {
    assert.equal(rows[21], '             Gewählt: 1');
    assert.deepEqual(rows.slice(0, 21), first.slice(0, 21));
  }, 77, 'console::WriteInt(zone);'],
];

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: the panel lists falter's calls; paused, falter waits after its next call, an earlier call's screen shows marked in the terminal with its source line, and "weiter" goes on`, async () => {
    await withBrowser(async (browser) => {
      const page = await open(browser, '?program=falter');
      const first = await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
      const firstCells = [];
      for (const [col, row] of [[27, 2], [1, 1], [9, 8], [49, 10]]) firstCells.push(await cell(page, col, row));
      await page.waitForFunction((n) => document.querySelectorAll('#aufrufliste li').length === n, {}, FALTER_START.length);
      assert.deepEqual((await callRows(page)).map((r) => [r.n, r.call, r.place]), FALTER_START);
      assert.ok(await shown(page, '#anhalten') && !(await shown(page, '#weiter')));
      assert.equal(await textOf(page, '#aufrufzahl'), '4 Aufrufe');
      // Live, the source shows the newest call's line; a call chosen shows its own, and no
      // screen of it, as the program is not waiting.
      assert.deepEqual(await markedLine(page), { line: 60, text: 'masks::LoadMask(masks::MaskName);',
        inView: true, file: '– programs/falter/falter.cpp, Zeile 60' });
      await page.click('#aufruf-3');
      await page.waitForFunction(() => document.querySelector('#quelltext .markiert').dataset.zeile === '55');
      assert.ok(!(await shown(page, '#bildmarke')));
      assert.deepEqual(await screen(page), first);

      await page.keyboard.type('1');
      await waitForRow(page, 22, 'Gewählt: 1');
      const cursorBefore = await cursorCell(page);
      await page.click('#anhalten');
      assert.ok(await shown(page, '#weiter') && !(await shown(page, '#anhalten')));
      assert.equal(await textOf(page, '#aufrufstand'), 'Angehalten: Das Programm wartet nach seinem nächsten Aufruf.');
      // The key still reaches falter, which stops right after the call that read it.
      await page.keyboard.type('2');
      await page.waitForFunction(() => document.getElementById('aufrufstand').textContent === 'Angehalten nach Aufruf 11.');
      await pause(300);
      const rows = await callRows(page);
      assert.equal(rows.length, 11, 'nothing after the call it stopped at');
      assert.deepEqual([rows[10].n, rows[10].call, rows[10].place], [11, "WaitClickOrKey -> Taste '2'", 'falter.cpp:65']);
      assert.match(rows[10].classes, /gehalten/);
      assert.deepEqual(rows.slice(4, 10).map((r) => r.call), ["WaitClickOrKey -> Taste '1'",
        "HotZone(7, 7, 21, 9, '1') -> true", "HotZone(49, 9, 62, 11, '2') -> false",
        "HotZone(13, 13, 21, 15, '3') -> false", 'GotoXY(23, 22)', 'WriteInt(1)']);
      assert.equal((await screen(page))[21], '             Gewählt: 1', 'the answer to 2 is not written yet');
      assert.equal((await markedLine(page)).line, 65, 'the call it stopped at is chosen');
      assert.equal(await page.$eval('#state', (e) => e.textContent), 'falter angehalten');

      for (const [n, check, line, text] of FALTER_KEPT) {
        await page.click('#aufruf-' + n);
        await page.waitForFunction((m) => document.getElementById('bildmarke').textContent ===
          `Bild nach Aufruf ${m} – angehalten`, {}, n);
        check(await screen(page), first);
        const marked = await markedLine(page);
        assert.deepEqual([marked.line, marked.text, marked.inView], [line, text, true], `call ${n}`);
        assert.ok(await shown(page, '#bildmarke'));
        assert.ok(await page.$eval('#terminal', (e) => e.classList.contains('bild')), 'the terminal is marked');
        assert.match(await page.$eval('#aufruf-' + n, (e) => e.className), /gewaehlt/);
        assert.equal(await cursorCell(page), null, 'no cursor on a kept screen');
      }
      // The kept screen has the live screen's colours.
      await page.click('#aufruf-4');
      await page.waitForFunction(() => document.getElementById('bildmarke').textContent.startsWith('Bild nach Aufruf 4 '));
      const keptCells = [];
      for (const [col, row] of [[27, 2], [1, 1], [9, 8], [49, 10]]) keptCells.push(await cell(page, col, row));
      assert.deepEqual(keptCells, firstCells);
      // The arrow keys choose the next call in the list.
      await page.keyboard.press('ArrowDown');
      await page.waitForFunction(() => document.getElementById('bildmarke').textContent.startsWith('Bild nach Aufruf 5 '));

      await page.click('#weiter');
      await waitForRow(page, 22, 'Gewählt: 2');
      assert.ok(!(await shown(page, '#bildmarke')));
      assert.ok(await page.$eval('#terminal', (e) => !e.classList.contains('bild')));
      assert.deepEqual((await screen(page)).slice(0, 21), first.slice(0, 21), 'the live screen is back');
      assert.ok(await shown(page, '#anhalten') && !(await shown(page, '#weiter')));
      assert.equal(await textOf(page, '#aufrufstand'), '');
      await page.waitForFunction(() => document.getElementById('cursor') && !document.getElementById('cursor').hidden);
      assert.deepEqual(await cursorCell(page), cursorBefore, 'the cursor where it was');
      // Live again, with the keyboard on the terminal.
      await page.keyboard.type('3');
      await waitForRow(page, 22, 'Gewählt: 3');
      await page.waitForFunction(() => [...document.querySelectorAll('#aufrufliste .aufruf')].some((e) =>
        e.textContent === "WaitClickOrKey -> Taste '3'"));
      await page.waitForFunction(() => document.getElementById('aufrufzahl').textContent === '22 Aufrufe');
      assert.deepEqual(page.errors, []);
    }, kind);
  });
}

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: the panel keeps the last 4000 calls, the oldest dropped, and shows the oldest kept one's screen`, async () => {
    await withBrowser(async (browser) => {
      const page = await open(browser, '?program=falter');
      await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
      // 800 keys at once: four calls before the first key, six for each.
      await page.evaluate(() => window.suiteTerminal.input('12'.repeat(400), true));
      await page.waitForFunction(() => document.getElementById('aufrufzahl').textContent ===
        'die letzten 4000 von 4804 Aufrufen', { timeout: 60000 });
      await waitForRow(page, 22, 'Gewählt: 2');
      const rows = await callRows(page);
      assert.equal(rows.length, 4000);
      assert.deepEqual([rows[0].n, rows[3999].n], [805, 4804]);
      assert.deepEqual(rows.map((r) => r.n), Array.from({ length: 4000 }, (_, i) => 805 + i), 'in order, none twice');
      // Key k's six calls are 6k - 1 to 6k + 4: call 805 is the third of the 134th key's, a "2".
      assert.deepEqual([rows[0].call, rows[3999].call], ["HotZone(49, 9, 62, 11, '2') -> true", 'WriteInt(2)']);

      await page.click('#anhalten');
      await page.keyboard.type('3');
      await page.waitForFunction(() => document.getElementById('aufrufstand').textContent === 'Angehalten nach Aufruf 4805.');
      assert.equal(await page.$$eval('#aufrufliste li', (l) => l.length), 4000);
      assert.equal(await page.$eval('#aufrufliste li', (e) => e.dataset.n), '806', 'one more dropped');
      // The oldest kept call's screen has the answer to the key before, a "1"; the 134th
      // key's own answer comes with its WriteInt, call 808, and stays until the next one's.
      for (const [n, answer] of [[806, '1'], [808, '2'], [813, '2'], [814, '1']]) {
        await page.click('#aufruf-' + n);
        await page.waitForFunction((m) => document.getElementById('bildmarke').textContent ===
          `Bild nach Aufruf ${m} – angehalten`, {}, n);
        assert.equal((await screen(page))[21], '             Gewählt: ' + answer, `after call ${n}`);
      }
      await page.click('#weiter');
      await waitForRow(page, 22, 'Gewählt: 3');
      assert.deepEqual(page.errors, []);
    }, kind);
  });
}

// Where the panel stands: beside the terminal on a wide window, under it on a phone.
const PANEL_WINDOWS = [
  ['1400x1000', { width: 1400, height: 1000 }, (panel, term) => panel.right <= term.left && panel.top < term.bottom],
  ['a phone at 390x844', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    (panel, term) => panel.top >= term.bottom && panel.right <= 390],
];

for (const kind of ['chromium', 'firefox']) {
  test(`${kind}: the panel stands beside the terminal on a wide window and under it on a phone`, async () => {
    for (const [name, viewport, where] of PANEL_WINDOWS) {
      await withBrowser(async (browser) => {
        const page = await browser.newPage();
        await page.setViewport(viewport);
        await page.goto(server.url + '?program=falter');
        await waitForRow(page, 19, 'Feld anklicken oder Ziffer');
        const [panel, term] = await page.evaluate(() => ['#aufrufe', '#terminal'].map((s) =>
          document.querySelector(s).getBoundingClientRect().toJSON()));
        assert.ok(where(panel, term), `${name}: panel ${JSON.stringify(panel)}, terminal ${JSON.stringify(term)}`);
      }, kind, { touch: !!viewport.hasTouch });
    }
  });
}

test('a program started while another waits paused runs live, with calls of its own', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=falter');
    await waitForRow(page, 19, 'Feld anklicken oder Ziffer');
    await page.click('#anhalten');
    await page.keyboard.type('2');
    await page.waitForFunction(() => document.getElementById('aufrufstand').textContent === 'Angehalten nach Aufruf 5.');
    await page.click('#aufruf-3');
    await page.waitForFunction(() => !document.getElementById('bildmarke').hidden);
    await page.click('#programs button[data-program="holunder"]');
    await waitForRow(page, 6, 'Sonderangebot');
    assert.ok(!(await shown(page, '#bildmarke')) && (await shown(page, '#anhalten')));
    assert.equal(await textOf(page, '#aufrufstand'), '');
    const rows = await callRows(page);
    assert.ok(rows.length > 0 && rows.every((r) => /^(holunder|marquee)\.cpp:\d+$/.test(r.place)), JSON.stringify(rows.slice(0, 5)));
    assert.equal(rows[0].n, 1);
    await page.keyboard.press('Enter');
    assert.equal((await waitForEnd(page)).code, 0);
    assert.ok(await page.$eval('#anhalten', (e) => e.disabled), 'nothing to pause after the end');
    assert.deepEqual(page.errors, []);
  });
});


describe('die Seite', { concurrency: AT_ONCE }, () => {
  for (const [name, body] of tests) it(name, body);
});
