// Pictures of the page, made by hand (not a test):
//   NODE_PATH=build/hweb-npm/node_modules node web/tests/shots.js DIR
// after ./run --prepare web: in headless Chromium, a phone in landscape (844x390, touch) with
// the key bar, an 800x600 and a 1920x1080 window, each with a program started from
// ?program=NAME, and the page started again with its host gone (offline.png).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve, launch, waitForRow } = require('./page.js');

const SHOTS = [
  ['phone-landscape.png', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    isLandscape: true }, 'falter', [19, 'Feld anklicken']],
  ['800x600.png', { width: 800, height: 600 }, 'falter', [19, 'Feld anklicken']],
  ['1920x1080.png', { width: 1920, height: 1080 }, 'pinsel', [8, 'Hilfe zur Maskenwerkstatt']],
];

async function main() {
  const out = path.resolve(process.argv[2] || '.');
  fs.mkdirSync(out, { recursive: true });
  const host = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'suite-shots-'));
  const browser = await launch(profile);
  try {
    for (const [file, viewport, program, [row, text]] of SHOTS) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      await page.goto(host.url + '?program=' + program);
      await waitForRow(page, row, text, 20000);
      await new Promise((r) => setTimeout(r, 400));
      await page.screenshot({ path: path.join(out, file) });
      console.log(path.join(out, file));
      await page.close();
    }
    // Offline: the service worker has kept the page; the host answers nothing any more.
    let page = await browser.newPage();
    await page.goto(host.url);
    await page.waitForFunction(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      return !!(r && r.active && navigator.serviceWorker.controller);
    }, { timeout: 20000 });
    await page.close();
    host.offline(true);
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(host.url + '?program=tamburin');
    await waitForRow(page, 7, 'Textanzeige und Eingabefelder', 20000);
    await new Promise((r) => setTimeout(r, 400));
    await page.screenshot({ path: path.join(out, 'offline.png') });
    console.log(path.join(out, 'offline.png'));
  } finally {
    await browser.close();
    await host.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
