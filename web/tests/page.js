// What the page's tests share: a static server for the built page on 127.0.0.1, headless
// Chromium driven by puppeteer-core, and the screen read back from the page's xterm.js
// terminal (window.suiteTerminal).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

// The page the tests load: the build's, or the folder SUITE_PAGE_DIR names (the unpacked
// bundle of ./run package, say), served under SUITE_PAGE_BASE ("/" unless set).
const PAGE_DIR = path.resolve(process.env.SUITE_PAGE_DIR || path.join(__dirname, '../../build/web'));
const PAGE_BASE = process.env.SUITE_PAGE_BASE || '/';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.png': 'image/png', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};

// Serves `dir` under the address prefix `base` on a free port of 127.0.0.1, as a static host
// does; resolves to { url, close, requests, offline }. `requests` lists every path asked
// for; offline(true) makes the server answer none (a network that is gone).
function serve(dir = PAGE_DIR, base = PAGE_BASE) {
  const requests = [];
  let down = false;
  const server = http.createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(pathname);
    if (down) {
      req.socket.destroy();
      return;
    }
    const rel = pathname.startsWith(base) ? pathname.slice(base.length) : null;
    const file = rel === null ? null : path.join(dir, rel === '' ? 'index.html' : rel);
    if (!file || !file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}${base}`,
        requests,
        offline: (on) => { down = on; if (on) server.closeAllConnections(); },
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
      });
    });
  });
}

// The browsers the page is tested in: Debian's Chromium (CDP) and Firefox ESR (WebDriver
// BiDi). Chromium as root needs --no-sandbox. userDataDir keeps the browser's stores (the
// workspace) across pages of one test and starts each test with none.
const BROWSERS = {
  chromium: (userDataDir) => puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir,
    args: ['--no-sandbox', '--disable-gpu', '--window-size=1400,1000'],
    defaultViewport: { width: 1400, height: 1000 },
  }),
  // WebDriver BiDi has no touch emulation of its own: a Firefox for touch is told by its
  // preferences that its screen is one (touch events, a coarse pointer, touch points).
  firefox: (userDataDir, { touch = false } = {}) => puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    userDataDir,
    args: ['--width=1400', '--height=1000'],
    defaultViewport: { width: 1400, height: 1000 },
    extraPrefsFirefox: touch ? { 'dom.w3c_touch_events.enabled': 1, 'ui.primaryPointerCapabilities': 2,
      'ui.allPointerCapabilities': 2, 'dom.maxtouchpoints.testing.value': 5 } : {},
  }),
};

// `touch`: the browser is set up as on a touch screen where the page's viewport cannot say so.
function launch(userDataDir, kind = 'chromium', options = {}) {
  return BROWSERS[kind](userDataDir, options);
}

// The terminal's rows as text, trailing blanks cut.
function screen(page) {
  return page.evaluate(() => {
    const t = window.suiteTerminal;
    if (!t) return [];
    const b = t.buffer.active;
    const rows = [];
    for (let y = 0; y < t.rows; ++y) {
      const line = b.getLine(b.viewportY + y);
      rows.push(line ? line.translateToString(true) : '');
    }
    return rows;
  });
}

// The cell at the 1-based (col, row): its character and colours as xterm.js holds them.
function cell(page, col, row) {
  return page.evaluate((c, r) => {
    const t = window.suiteTerminal;
    const b = t.buffer.active;
    const x = b.getLine(b.viewportY + r - 1).getCell(c - 1);
    return { ch: x.getChars(), fg: x.isFgRGB() ? x.getFgColor() : -1, bg: x.isBgRGB() ? x.getBgColor() : -1 };
  }, col, row);
}

// Waits until the 1-based row holds `text` (a string it must contain, or a RegExp).
async function waitForRow(page, row, text, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let rows = [];
  while (Date.now() < deadline) {
    rows = await screen(page);
    const line = rows[row - 1] || '';
    if (text instanceof RegExp ? text.test(line) : line.includes(text)) return rows;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`row ${row} never showed ${text}; the screen:\n${rows.join('\n')}`);
}

// Waits until the page says the program ended; resolves to { name, running, code }.
async function waitForEnd(page, timeout = 10000) {
  await page.waitForFunction(() => window.suite.current() && !window.suite.current().running,
    { timeout });
  return page.evaluate(() => window.suite.current());
}

module.exports = { PAGE_DIR, BROWSERS, serve, launch, screen, cell, waitForRow, waitForEnd };
