#!/usr/bin/env bash
# tools/pictures.sh           writes the README's pictures: docs/pictures/PROGRAM.png for each
#                             of the eight programs at its telling moment, and maskconv.png,
#                             the picture of a mask file.
# tools/pictures.sh --check   writes them into a temporary folder and fails if any shows
#                             other pixels than the one in docs/pictures (pixels, not file
#                             bytes, which another zlib or libpng may pack otherwise).
#
# Builds what it needs (the screenshot tool, maskconv, the data files) into build/pictures, or
# into the folder PICTURES_BUILD names. The screenshot tool links the test library, so the
# developer set-up must be there (./run --prepare sanitize installs it), and the pictures are
# drawn with the console font of Debian's console-data package. python3 reads every picture a
# second time where it is there; --check needs it.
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

if [ "$check" = yes ] && ! python3 -c "import zlib" 2>/dev/null; then
  echo "pictures.sh: --check compares the pictures' pixels with python3 and its zlib" >&2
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

# A second reader of every picture, with python3's zlib: the chunks' CRCs, the header, the
# palette, every row's filter and the size of the image data; each picture comes out as its
# size and the colour of every pixel. With --check those are compared with docs/pictures.
if python3 -c "import zlib" 2>/dev/null; then
  python3 - "$check" "$out"/*.png <<'EOF'
import os, struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, palette, header = 8, b"", b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + body), (path, kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert interlace == 0 and (colour, depth) in ((2, 8), (3, 1), (3, 2), (3, 4), (3, 8)), path
    channels = 3 if colour == 2 else 1
    stride = (width * channels * depth + 7) // 8
    left = max(1, channels * depth // 8)  # the bytes of one pixel, which the filters look back
    raw = zlib.decompress(idat)
    assert len(raw) == height * (stride + 1), path
    rgb, above = bytearray(), bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        assert kind <= 4, (path, y, kind)
        for x in range(stride):
            a = row[x - left] if x >= left else 0
            b = above[x]
            c = above[x - left] if x >= left else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        above = row
        if colour == 2:
            rgb += row
            continue
        for x in range(width):
            bit = x * depth
            index = (row[bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            assert 3 * index + 3 <= len(palette), (path, x, y)
            rgb += palette[3 * index:3 * index + 3]
    return width, height, bytes(rgb)

check, status = sys.argv[1] == "yes", 0
for path in sys.argv[2:]:
    picture = pixels(path)
    committed = "docs/pictures/" + os.path.basename(path)
    if check and (not os.path.exists(committed) or pixels(committed) != picture):
        print(f"{committed} is not the picture the programs show now: run tools/pictures.sh",
              file=sys.stderr)
        status = 1
sys.exit(status)
EOF
fi
