// Pictures of the text screen: 4000 bytes of cells (a mask file, a screen image) drawn cell by
// cell with a console font, in the 16 colours of a VGA card, as a PNG.
//
// The font is read at run time from a PSF file (PSF1 or PSF2, gzip-compressed or not), as the
// Linux console's fonts are shipped. Each code page 437 byte gets the glyph that the font's
// Unicode table gives the character the byte shows (☺ for 1, ╔ for 201, ...), so the font's own
// order does not matter; a font without a table is taken to be in code page 437 order.
//
// A cell is as wide as the font's glyphs (8 pixels for an 8x16 font): the VGA's ninth pixel
// column, which repeats the eighth for the line characters 192..223, is not drawn. The
// background comes from attribute bits 4-6; a blinking cell (bit 7) is drawn in its visible
// phase, with its foreground.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Debian's console-data package installs it: the PC's own 8x16 VGA font with a Unicode table.
inline constexpr char kDefaultConsoleFont[] = "/usr/share/consolefonts/default8x16.psf.gz";

// The VGA text colours 0..15 as R, G, B bytes: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown (AA5500, not dark yellow), 7 light grey, 8..15 their bright forms.
extern const uint8_t kVgaPalette[16 * 3];

struct ConsoleFont {
  int width = 0;     // pixels
  int height = 0;    // pixels
  int rowBytes = 0;  // bytes of one glyph row, the leftmost pixel in the top bit
  // For each code page 437 byte in turn, its glyph: height rows of rowBytes.
  std::vector<uint8_t> glyphs;
};

// Reads a PSF1 or PSF2 font from its bytes, decompressing a gzip file first. False, with the
// reason in *error, for anything else, and for a font with a Unicode table that lacks a
// character of code page 437.
bool ParseConsoleFont(std::string_view file, ConsoleFont* font, std::string* error);

// As ParseConsoleFont for a font that is not compressed (screen_pixels.cpp, which needs no
// codec: the page links it alone).
bool ParsePsfFont(std::string_view file, ConsoleFont* font, std::string* error);

// ParseConsoleFont on the file at path; the error names the path.
bool LoadConsoleFont(const std::string& path, ConsoleFont* font, std::string* error);

// The palette indices of the picture of 80x25 cells (cells: 4000 bytes, character then
// attribute, row by row): 80 * font.width pixels wide, 25 * font.height high, row by row.
std::vector<uint8_t> ScreenPixels(std::string_view cells, const ConsoleFont& font);

// ScreenPixels as a palette PNG with kVgaPalette.
std::string ScreenPng(std::string_view cells, const ConsoleFont& font);

// maskconv png [--font FONT] IN.mas OUT.png (OUT "-" is out): the picture of a mask file, drawn
// with FONT (kDefaultConsoleFont unless given). A mask of the wrong size or a font that cannot
// be read is reported on err and leaves no OUT behind. Returns 0 on success, 1 on a fault in
// a file, 2 on a wrong command line.
int MaskPngMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
