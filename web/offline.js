// node web/offline.js DIR   stamps the built page in DIR for its service worker: DIR/sw.js
// is web/sw.js with the list of the page's files and a stamp of their contents, so that a
// build that changed any file is a new worker, which replaces the kept files.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

function files(dir, rel = '') {
  return fs.readdirSync(path.join(dir, rel), { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .flatMap((e) => (e.isDirectory() ? files(dir, path.posix.join(rel, e.name)) : [path.posix.join(rel, e.name)]));
}

function stamp(dir) {
  const all = files(dir).filter((f) => f !== 'sw.js');
  const hash = crypto.createHash('sha256');
  for (const f of all) {
    hash.update(f + '\0');
    hash.update(fs.readFileSync(path.join(dir, f)));
  }
  const build = hash.digest('hex').slice(0, 16);
  // The folder's own address is the page too. The programs with their WebAssembly inside
  // (programs/NAME.js) are only for the page opened from disk.
  const kept = all.filter((f) => !/^programs\/[^/]+\.js$/.test(f));
  const list = ['./', ...kept];
  let worker = fs.readFileSync(path.join(__dirname, 'sw.js'), 'utf8');
  const replace = (from, to) => {
    if (!worker.includes(from)) throw new Error('web/sw.js has no ' + from);
    worker = worker.replace(from, to);
  };
  replace('const FILES = [/* the build\'s files */];', 'const FILES = ' + JSON.stringify(list) + ';');
  replace("const BUILD = '';", 'const BUILD = ' + JSON.stringify(build) + ';');
  fs.writeFileSync(path.join(dir, 'sw.js'), worker);
  return build;
}

if (require.main === module) {
  if (process.argv.length !== 3) {
    console.error('Aufruf: node web/offline.js ORDNER');
    process.exit(2);
  }
  stamp(path.resolve(process.argv[2]));
}

module.exports = { stamp };
