// The page's figures, measured by hand (not a test: nothing here passes or fails):
//   NODE_PATH=build/hweb-npm/node_modules node web/tests/figures.js [--screenshot FILE]
// after ./run --prepare web. The page is served by web/serve.py on 127.0.0.1, as ./run web
// serves it, and driven in headless Chromium.
//  - page load to first screen: navigation start to the first frame of flieders drawn
//    (window.suiteStats.firstScreenMs), the first load of a new browser and reloads after it;
//  - key to settled screen: a key's bytes reaching the program to xterm.js having drawn the
//    frame the program sent for it (window.suiteStats.inputToScreenMs), line steps in flieders;
//  - transfer sizes: every file of build/web gzipped (-9) on its own, as a server would send
//    it, for the whole page and for what ?program=flieders loads;
//  - wasm per program: the WebAssembly inside each programs/NAME.js, plain and gzipped;
//  - at rest: while falter waits for a key (its cursor showing), the CPU time of the page's
//    processes (renderer and GPU, from the browser's own process list) and the main thread's
//    task time over 5 s, with falter's own mask and with one whose field number blinks.
// --dir DIR measures another build of the page (an older one kept for comparing); --rest
// gives only the figures at rest; --rounds N loads the page in N new browsers, each with its
// first load and the loads after it, for steadier figures on a busy machine.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const page_ = require('./page.js');
const { launch, waitForRow } = page_;
const dirArg = process.argv.indexOf('--dir');
const PAGE_DIR = dirArg > 0 ? path.resolve(process.argv[dirArg + 1]) : page_.PAGE_DIR;
const REST_MS = 5000;
const restOnly = process.argv.includes('--rest');
const roundsArg = process.argv.indexOf('--rounds');
const rounds = roundsArg > 0 ? Math.max(1, parseInt(process.argv[roundsArg + 1], 10)) : 1;

const LOADS = 20;
const STEPS = 100;

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

async function startServer() {
  const port = await freePort();
  const server = spawn('python3', [path.resolve(__dirname, '../serve.py'), PAGE_DIR, String(port)],
    { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    const up = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (up) return { url, stop: () => server.kill() };
    await new Promise((r) => setTimeout(r, 50));
  }
  server.kill();
  throw new Error('http.server did not start');
}

function quantiles(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return { n: v.length, min: v[0], median: at(0.5), p95: at(0.95), max: v[v.length - 1] };
}

const fmt = (q) => `median ${q.median.toFixed(1)} ms, p95 ${q.p95.toFixed(1)}, min ${q.min.toFixed(1)}, max ${q.max.toFixed(1)} (n=${q.n})`;
const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const kb = (n) => (n / 1024).toFixed(1) + ' KiB';

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

function sizes() {
  const all = files(PAGE_DIR);
  let plain = 0;
  let zipped = 0;
  for (const f of all) {
    const b = fs.readFileSync(f);
    plain += b.length;
    zipped += gz(b);
  }
  console.log(`whole page: ${all.length} files, ${kb(plain)}, gzipped ${kb(zipped)}`);
  // What a browser fetches for it over HTTP: the program as its script and its WebAssembly
  // where the build has that form.
  const streamed = fs.existsSync(path.join(PAGE_DIR, 'programs/wasm/flieders.wasm'));
  const one = ['index.html', 'xterm.css', 'font.css', 'suite.css', 'xterm.js', 'daten.js', 'suite.js',
    ...(streamed ? ['programs/wasm/flieders.js', 'programs/wasm/flieders.wasm'] : ['programs/flieders.js'])];
  const oneZipped = one.reduce((s, f) => s + gz(fs.readFileSync(path.join(PAGE_DIR, f))), 0);
  console.log(`what ?program=flieders loads: ${one.length} files, gzipped ${kb(oneZipped)}`);
  const pictures = fs.readFileSync(path.join(PAGE_DIR, 'maskpng.js'));
  console.log(`maskpng.js (PNG pictures of masks, loaded on the first download): ${kb(pictures.length)}, gzipped ${kb(gz(pictures))}`);
  for (const f of fs.readdirSync(path.join(PAGE_DIR, 'programs')).filter((n) => n.endsWith('.js')).sort()) {
    const js = fs.readFileSync(path.join(PAGE_DIR, 'programs', f), 'latin1');
    const m = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(js);
    const wasm = Buffer.from(m[1], 'base64');
    console.log(`  ${f.padEnd(12)} wasm ${kb(wasm.length).padStart(9)}, gzipped ${kb(gz(wasm)).padStart(8)};` +
      ` the module file ${kb(js.length).padStart(9)}, gzipped ${kb(gz(Buffer.from(js, 'latin1'))).padStart(8)}`);
  }
}

async function firstScreen(browser, url) {
  const page = await browser.newPage();
  await page.goto(url + '?program=flieders');
  await page.waitForFunction(() => window.suiteStats && window.suiteStats.firstScreenMs !== null);
  const ms = await page.evaluate(() => window.suiteStats.firstScreenMs);
  await page.close();
  return ms;
}

// CPU seconds so far of the browser's renderer and GPU processes.
async function pageCpu(browserSession) {
  const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer' || p.type === 'GPU')
    .reduce((sum, p) => sum + p.cpuTime, 0);
}

// falter waiting for a key for REST_MS: the page's share of one core, and the main thread's
// task time. `mask` replaces falter's mask in the workspace first when given.
async function atRest(browser, url, mask) {
  const session = await browser.target().createCDPSession();
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.suite && window.suiteTerminal);
  if (mask) {
    await page.evaluate(async (bytes) => {
      await window.suite.showFiles();
      const input = document.getElementById('upload');
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(bytes)], 'falter.mas'));
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
    }, Array.from(mask));
    await page.waitForFunction(async (n) => {
      const b = await window.suite.readFile('falter.mas');
      return b && b[n] === 0x9F;
    }, {}, (8 - 1) * 160 + (9 - 1) * 2 + 1);
  }
  await page.click('#programs button[data-program="falter"]');
  await waitForRow(page, 19, 'Feld anklicken');
  await new Promise((r) => setTimeout(r, 2000));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const cpu0 = await pageCpu(session);
  const task0 = await task();
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, REST_MS));
  const task1 = await task();
  const cpu1 = await pageCpu(session);
  const wall = (Date.now() - t0) / 1000;
  await page.close();
  await session.detach();
  return { core: (cpu1 - cpu0) / wall * 100, mainMs: (task1 - task0) * 1000 * (REST_MS / 1000) / wall };
}

async function restFigures(browser, url) {
  const blinking = fs.readFileSync(path.resolve(__dirname, '../../build/release/datafiles/falter.mas'));
  blinking[(8 - 1) * 160 + (9 - 1) * 2 + 1] = 0x9F;
  for (const [what, mask] of [['falter waiting for a key', null], ['falter, one blinking cell', blinking]]) {
    const rest = [];
    for (let i = 0; i < 3; ++i) rest.push(await atRest(browser, url, mask));
    console.log(`at rest, ${what}, ${REST_MS / 1000} s, 3 runs: page processes ` +
      rest.map((r) => r.core.toFixed(2)).join(' / ') + ' % of a core; main thread ' +
      rest.map((r) => r.mainMs.toFixed(1)).join(' / ') + ' ms');
  }
}

async function main() {
  const shot = process.argv.indexOf('--screenshot');
  const server = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-figures-'));
  const browser = await launch(profile);
  try {
    console.log(`Chromium ${await browser.version()}, page ${PAGE_DIR} served by web/serve.py at ${server.url}`);
    if (restOnly) {
      await restFigures(browser, server.url);
      return;
    }
    const cold = [await firstScreen(browser, server.url)];
    const warm = [];
    for (let i = 0; i < LOADS; ++i) warm.push(await firstScreen(browser, server.url));
    // More new browsers, each with its first load and the loads after it.
    for (let round = 1; round < rounds; ++round) {
      const more = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-figures-'));
      const other = await launch(more);
      try {
        cold.push(await firstScreen(other, server.url));
        for (let i = 0; i < LOADS; ++i) warm.push(await firstScreen(other, server.url));
      } finally {
        await other.close();
        fs.rmSync(more, { recursive: true, force: true });
      }
    }
    console.log(`page load to first screen, first load of a new browser: ` +
      (rounds === 1 ? `${cold[0].toFixed(1)} ms` : fmt(quantiles(cold)) + ' (each a new browser)'));
    console.log(`page load to first screen, loads after it: ${fmt(quantiles(warm))}`);

    await restFigures(browser, server.url);

    const page = await browser.newPage();
    await page.goto(server.url + '?program=flieders');
    await waitForRow(page, 2, 'LIES MICH');
    for (let i = 0; i < STEPS; ++i) {
      const before = await page.evaluate(() => window.suiteStats.inputToScreenMs.length);
      await page.keyboard.press(i % 40 < 20 ? 'ArrowDown' : 'ArrowUp');
      await page.waitForFunction((n) => window.suiteStats.inputToScreenMs.length > n, {}, before);
    }
    const steps = await page.evaluate(() => window.suiteStats.inputToScreenMs);
    console.log(`key to settled screen, flieders line steps: ${fmt(quantiles(steps))}`);
    await page.close();

    if (shot > 0) {
      const p = await browser.newPage();
      await p.setViewport({ width: 1180, height: 640 });
      await p.goto(server.url + '?program=pinsel');
      await waitForRow(p, 8, 'Hilfe zur Maskenwerkstatt', 20000);
      await p.keyboard.press('ArrowDown');
      await p.keyboard.press('ArrowDown');
      await new Promise((r) => setTimeout(r, 300));
      await p.screenshot({ path: process.argv[shot + 1] });
      console.log(`screenshot: ${process.argv[shot + 1]}`);
    }
  } finally {
    await browser.close();
    server.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  if (!restOnly) sizes();
}

main().catch((e) => { console.error(e); process.exit(1); });
