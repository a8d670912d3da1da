// What the page's tests share: a static server for the built page on 127.0.0.1, headless
// Chromium driven by puppeteer-core, and the screen read back from the page's xterm.js
// terminal (window.suiteTerminal).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const PAGE_DIR = path.resolve(__dirname, '../../build/web');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.png': 'image/png',
};

// Serves PAGE_DIR on a free port of 127.0.0.1; resolves to { url, close }.
function serve(dir = PAGE_DIR) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, rel === '/' ? 'index.html' : rel);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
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
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(r); }),
      });
    });
  });
}

// Chromium as CI has it: as root it needs --no-sandbox. userDataDir keeps the browser's
// stores (the workspace) across pages of one test and starts each test with none.
function launch(userDataDir) {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir,
    args: ['--no-sandbox', '--disable-gpu', '--window-size=1400,1000'],
    defaultViewport: { width: 1400, height: 1000 },
  });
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

module.exports = { PAGE_DIR, serve, launch, screen, cell, waitForRow, waitForEnd };
