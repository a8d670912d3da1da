#!/usr/bin/python3
"""font_subset.py CP437_CPP FONT OUT: the screen font for the page.

Takes the 256 glyphs of code page 437 as the renderer sends them (the table in
cp437/cp437.cpp), fails when FONT lacks one of them, and writes OUT (WOFF) with only
those glyphs, so the page carries a few kilobytes instead of the whole font."""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def screen_glyphs(source_path):
    source = open(source_path, encoding="utf-8").read()
    start = source.index("kGlyphs = {")
    table = source[start:source.index("};", start)]
    glyphs = []
    for m in re.finditer(r"U'(\\u[0-9A-Fa-f]{4}|\\\\|\\'|.)'", table):
        text = m.group(1)
        glyphs.append(int(text[2:], 16) if text.startswith("\\u") else ord(text[-1]))
    if len(glyphs) != 256:
        sys.exit(f"{source_path}: {len(glyphs)} glyphs read from the table, not 256")
    return sorted(set(glyphs))


def main():
    source_path, font_path, out_path = sys.argv[1:4]
    glyphs = screen_glyphs(source_path)
    cmap = TTFont(font_path).getBestCmap()
    missing = [f"U+{u:04X}" for u in glyphs if u not in cmap]
    if missing:
        sys.exit(f"{font_path} lacks {len(missing)} screen glyphs: {' '.join(missing)}")
    options = subset.Options()
    options.flavor = "woff"
    options.layout_features = []
    options.name_IDs = ["*"]  # keeps the copyright and licence records
    options.notdef_outline = True
    options.prune_unicode_ranges = False  # unifont.otf has range bits the subsetter refuses
    font = TTFont(font_path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=glyphs)
    subsetter.subset(font)
    subset.save_font(font, out_path, options)


if __name__ == "__main__":
    main()
