#!/usr/bin/env bash
# tools/pictures.sh           writes the README's pictures: docs/pictures/PROGRAM.png for each
#                             of the eight programs at its telling moment, and maskconv.png,
#                             the picture of a mask file.
# tools/pictures.sh --check   writes them into a temporary folder and fails if any differs
#                             from the one in docs/pictures (the pictures are byte for byte
#                             the same on every run).
#
# Builds what it needs (the screenshot tool, maskconv, the data files) into build/pictures, or
# into the folder PICTURES_BUILD names. The screenshot tool links the test library, so the
# developer set-up must be there (./run --prepare sanitize installs it), and the pictures are
# drawn with the console font of Debian's console-data package.
set -euo pipefail
cd "$(dirname "$0")/.."

check=no
case "${1:-}" in
  "") ;;
  --check) check=yes ;;
  *) echo "usage: tools/pictures.sh [--check]" >&2; exit 2 ;;
esac

font=/usr/share/consolefonts/default8x16.psf.gz
if [ ! -e "$font" ]; then
  echo "pictures.sh: $font is missing: apt-get install console-data" >&2
  exit 1
fi

build=${PICTURES_BUILD:-build/pictures}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WERROR=OFF >/dev/null
fi
cmake --build "$build" --target screenshot maskconv suite_data >/dev/null

if [ "$check" = yes ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
else
  out=docs/pictures
  mkdir -p "$out"
fi

# shot PROGRAM TOKEN...: the program's picture after the script of tokens (tools/README.md).
shot() {
  local program=$1
  shift
  "$build/bin/screenshot" "$program" "$out/$program.png" "$@"
}

# The workshop paints over the sample mask: the start screen's pause, entry 4 (repaint), the
# listing, the mask's name, the name to save under (x.mas as preset), the introduction page,
# then text typed into the first four fields.
shot pinsel pause:2000 Down*3 Enter Space text:beispiel.mas Enter Space Enter Space \
  Down*5 Right*27 text:Müller Down*2 Left*6 text:Jürgen Down*2 Left*6 text:Hauptstraße \
  Space text:12 Down*2 Home Right*27 text:91054 Space text:Erlangen
# The framed menu with the highlight on the third document.
shot tamburin Down Down
# The subjects' menu with the highlight on the fifth subject.
shot kastanie Down*4
# A source name typed over the template's blanks.
shot anemonen text:falter
# The read-me in the viewer, its status row at the bottom.
shot flieders
# The teacher's notes with their overview of the lessons.
shot tafel
# A click into field 2 and its answer.
shot falter click:50,10
# The band after both texts have slid to their place, waiting for Enter.
shot holunder
"$build/bin/maskconv" png "$build/datafiles/beispiel.mas" "$out/maskconv.png"

# A second reader of every picture, where python3 has zlib: the chunks' CRCs, the image data's
# size and every row's filter byte.
if python3 -c "import zlib" 2>/dev/null; then
  python3 - "$out"/*.png <<'EOF'
import struct, sys, zlib
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + body), (path, kind)
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    assert len(raw) == height * (width + 1), path
    assert all(raw[y * (width + 1)] == 0 for y in range(height)), path
EOF
fi

if [ "$check" = yes ]; then
  status=0
  for picture in "$out"/*.png; do
    name=$(basename "$picture")
    if ! cmp -s "$picture" "docs/pictures/$name"; then
      echo "docs/pictures/$name is not the picture the programs show now: run tools/pictures.sh" >&2
      status=1
    fi
  done
  exit $status
fi
