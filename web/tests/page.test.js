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
const { execFileSync } = require('child_process');
const { test, before, after } = require('node:test');
const { PAGE_DIR, serve, launch, screen, cell, waitForRow, waitForEnd } = require('./page.js');

let server;
before(async () => { server = await serve(); });
after(async () => { await server.close(); });

// A browser with a store of its own, so each test starts with a new workspace.
async function withBrowser(f) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-page-'));
  const browser = await launch(profile);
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
const MASKCONV = path.resolve(__dirname, '../../build/hweb-host/bin/maskconv');
const DATA_DIR = path.resolve(__dirname, '../../build/hweb-host/datafiles');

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
  ['kastanie', [[2, '                           Notizen zu den Schulfächern'],
    [13, '                    Französisch                   Musik'],
    [20, '            Fach wählen mit ↑ ↓ und <─┘, zurück aus dem Text mit Esc']]],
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

test('falter answers clicks of the page mouse on its fields, digits too, and Esc ends it', async () => {
  await withBrowser(async (browser) => {
    const page = await open(browser, '?program=falter');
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
    const cases = [
      [7, 7, '1'], [21, 9, '1'], [49, 9, '2'], [62, 11, '2'], [13, 13, '3'], [21, 15, '3'],
      [22, 9, '?'], [12, 13, '?'], [80, 25, '?'],
    ];
    for (const [col, row, expected] of cases) {
      await reset();
      const { x, y } = await cellCentre(page, col, row);
      await page.mouse.click(x, y);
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
      assert.ok(picture.equals(fs.readFileSync(path.join(downloads, 'host.png'))),
        'the picture maskconv png draws');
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
    const rows = await screen(page);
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
    await waitForRow(page, 2, 'Notizen zu den Schulfächern');
    assert.match(page.url(), /\?program=kastanie$/);
    // Down to "Ende" in the second column's last row and Enter ends it.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.equal((await waitForEnd(page)).code, 0);
    assert.deepEqual(page.errors, []);
  });
});

test('the page opened from disk runs a program too', async () => {
  await withBrowser(async (browser) => {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto('file://' + path.join(PAGE_DIR, 'index.html') + '?program=falter');
    await waitForRow(page, 19, 'Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet');
    await page.keyboard.type('2');
    await waitForRow(page, 22, 'Gewählt: 2');
    assert.deepEqual(errors, []);
  });
});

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
