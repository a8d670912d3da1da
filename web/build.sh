#!/usr/bin/env bash
# web/build.sh [OUT]   builds the page into OUT (default build/web): the eight programs
#                      compiled with emscripten, the launcher, xterm.js, the screen font and
#                      the data files, all static files; index.html also opens from disk.
# Needs: emscripten, nodejs, npm, python3-fonttools, fonts-unifont, console-data (the PC's
# console font, for the masks' pictures), and the host build's
# tools (cmake, ninja, g++, libncurses-dev) for the data files. `./run web` installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
out=${1:-build/web}

# emscripten's tools run on Debian's node and need its module folder.
node_path=""
for d in /usr/share/nodejs /usr/lib/nodejs; do
  [ -d "$d" ] && node_path="${node_path:+$node_path:}$d"
done
export NODE_PATH="$node_path${NODE_PATH:+:$NODE_PATH}"

quiet() {
  local log
  if ! log=$("$@" 2>&1); then
    printf '%s\n' "$log" >&2
    return 1
  fi
  printf '%s\n' "$log" | grep -E "warning:" >&2 || true
}

# The data files, made by the host's tools in the user's build (build/release, which ./run
# and ./test build anyway), so the page's files are the ones the programs get there.
host=build/release
if [ ! -f "$host/build.ninja" ]; then
  quiet cmake --preset release
fi
quiet cmake --build "$host" --target suite_data maskconv

# The programs.
if [ ! -f build/hweb-wasm/build.ninja ]; then
  quiet emcmake cmake -S web -B build/hweb-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
quiet cmake --build build/hweb-wasm

# The page's pinned packages (xterm.js; puppeteer-core for the tests), installed again
# whenever the lock file changed.
npm_dir=build/hweb-npm
if ! cmp -s web/package-lock.json "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  mkdir -p "$npm_dir"
  cp web/package.json web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
fi

# The screen font: GNU Unifont's glyphs for the 256 characters of code page 437.
font=build/hweb-font/kurs437.woff
if [ ! -f "$font" ] || [ "$font" -ot cp437/cp437.cpp ] || [ "$font" -ot web/font_subset.py ]; then
  mkdir -p build/hweb-font
  /usr/bin/python3 web/font_subset.py cp437/cp437.cpp /usr/share/fonts/opentype/unifont/unifont.otf \
    "$font" 2> >(grep -v timestamp >&2)
fi

rm -rf "$out"
mkdir -p "$out/programs/wasm"
cp web/index.html web/suite.js web/suite.css web/textmodus-kurs.webmanifest "$out/"
# The footer's version is the suite's one version (the top CMakeLists.txt).
sed -i "s/@SUITE_VERSION@/$(packaging/version.sh)/" "$out/index.html"
cp "$npm_dir/node_modules/@xterm/xterm/lib/xterm.js" "$npm_dir/node_modules/@xterm/xterm/css/xterm.css" "$out/"
# Each program twice from its one link: served over HTTP the script and its WebAssembly
# beside it; opened from disk one script, its WebAssembly inside (base64 in
# window.suiteWasm, which the page hands to the module) in front of the same script.
for p in flieders tafel tamburin kastanie anemonen pinsel falter holunder; do
  cp "build/hweb-wasm/bin/wasm/$p.js" "build/hweb-wasm/bin/wasm/$p.wasm" "$out/programs/wasm/"
  {
    printf '(window.suiteWasm = window.suiteWasm || {})["%s"] = "' "$p"
    base64 -w 0 "build/hweb-wasm/bin/wasm/$p.wasm"
    printf '";\n'
    cat "build/hweb-wasm/bin/wasm/$p.js"
  } >"$out/programs/$p.js"
done
cp build/hweb-wasm/bin/maskpng.js "$out/"
# Font and data files inside scripts and style sheets, which a page opened from disk may
# load, where it may not fetch files.
node - "$font" "$host/datafiles" "$out" <<'JS'
const fs = require('fs');
const path = require('path');
const [font, data, out] = process.argv.slice(2);
fs.writeFileSync(path.join(out, 'font.css'),
  "@font-face { font-family: 'Kurs437'; src: url(data:font/woff;base64," +
  fs.readFileSync(font).toString('base64') + ") format('woff'); }\n");
const files = {};
for (const name of fs.readdirSync(data).sort()) {
  if (name.startsWith('.')) continue;
  files[name] = fs.readFileSync(path.join(data, name)).toString('base64');
}
fs.writeFileSync(path.join(out, 'daten.js'),
  '// The data files of the suite, as the host build made them.\nwindow.suiteData = ' +
  JSON.stringify(files, null, 0) + ';\n');
JS
# The panel of the calls: the programs' body sources (every .cpp under programs/NAME/ but
# the tests and the two mains), shown with the line of a call marked, and the screen's 256
# glyphs from the code page's own table, for the screens the panel keeps. A script, which a
# page opened from disk may load.
node - cp437/cp437.cpp "$out" <<'JS'
const fs = require('fs');
const path = require('path');
const [table, out] = process.argv.slice(2);
const text = fs.readFileSync(table, 'utf8');
const body = text.slice(text.indexOf('kGlyphs = {'), text.indexOf('};', text.indexOf('kGlyphs = {')));
const glyphs = [...body.matchAll(/U'(\\u[0-9A-Fa-f]{4}|\\.|[^'\\])'/g)].map(([, g]) =>
  g.startsWith('\\u') ? String.fromCharCode(parseInt(g.slice(2), 16)) : g.length === 2 ? g[1] : g);
if (glyphs.length !== 256) throw new Error('cp437/cp437.cpp: ' + glyphs.length + ' glyphs, not 256');
const sources = {};
for (const name of fs.readdirSync('programs').sort()) {
  const dir = path.posix.join('programs', name);
  if (!fs.statSync(dir).isDirectory()) continue;
  for (const file of fs.readdirSync(dir).sort()) {
    if (!file.endsWith('.cpp') || file.endsWith('_test.cpp') || file === 'main.cpp' || file === 'web_main.cpp') continue;
    sources[path.posix.join(dir, file)] = fs.readFileSync(path.join(dir, file), 'utf8');
  }
}
fs.writeFileSync(path.join(out, 'aufrufe.js'),
  "// The panel's data: the programs' body sources, and the screen's glyph of each byte.\n" +
  'window.suiteSources = ' + JSON.stringify(sources) + ';\n' +
  'window.suiteGlyphs = ' + JSON.stringify(glyphs.join('')) + ';\n');
JS
# The app's icon: a square of pinsel's workshop mask, as maskconv png draws it, once as it
# is and once with each pixel doubled.
mkdir -p build/hweb-font
"$host/bin/maskconv" png "$host/datafiles"/bild_def.mas build/hweb-font/bild_def.png
# The square from cell 16,1 (pixel 120,0) on, cut and scaled by ImageMagick, without the time
# stamps it would write into the files, so a build gives the same bytes every time.
icon() {
  local out=$1
  shift
  convert build/hweb-font/bild_def.png -crop 400x400+120+0 +repage "$@" -strip \
    -define png:exclude-chunks=date,time "$out"
}
icon "$out/symbol-400.png"
icon "$out/symbol-800.png" -filter point -resize 800x800
# Last: the service worker with the list of every file above and their stamp.
node web/offline.js "$out"
echo "Seite gebaut: $top/$out/index.html" >&2
