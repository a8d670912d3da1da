/*
 * Turns a console font and a text screen into palette-index pixels. ParsePsfFont tells the two PSF
 * versions apart by their magic bytes and has ReadPsf1 or ReadPsf2 fill a RawFont, then copies
 * glyphs out of it so that the resulting ConsoleFont is indexed directly by code page 437 byte.
 * ScreenPixels relies on that order and on all 256 glyphs being there: it paints each cell's glyph
 * with the two colours of its attribute.
 */
#include <cstring>
#include <map>
#include <stdexcept>

#include "cp437/cp437.h"
#include "tools/mask_file.h"
#include "tools/screen_png.h"

// The screen's picture as pixels, with no image format and no compression: what the host's
// tools and the page's picture both draw from.
namespace tools {

// Three bytes (R, G, B) a colour, indexed by attribute value: colour 6 starts at byte 18 and is AA
// 55 00, brown.
const uint8_t kVgaPalette[16 * 3] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,
};

namespace {

constexpr int kCodePageSize = 256;

// PSF1: 2 magic bytes, a mode byte, the glyph height; glyphs 8 pixels wide.
constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr unsigned kPsf1Has512 = 0x01;
constexpr unsigned kPsf1HasTable = 0x02;
constexpr unsigned kPsf1HasSequences = 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSequence = 0xFFFE;
constexpr size_t kPsf1HeaderSize = 4;

// PSF2: a header of eight little-endian 32-bit words.
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSequence = 0xFE;
constexpr size_t kPsf2HeaderSize = 32;

// Goes from the highest byte down, so 20 00 00 00 gives 32. The caller makes sure that at + 3 is
// inside s. The cast to uint8_t keeps a byte above 7F from being sign-extended over the others.
uint32_t U32Le(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// What both readers hand to ParsePsfFont. glyphs is a view into the font file's bytes, so a
// RawFont must not outlive them.
struct RawFont {
  int width = 0, height = 0, rowBytes = 0;
  size_t glyphCount = 0, glyphBytes = 0;
  std::string_view glyphs;
  bool hasTable = false;
  std::map<char32_t, size_t> glyphOf;  // the first glyph the table gives each character
};

bool ReadPsf1(std::string_view file, RawFont* f, std::string* error) {
  const unsigned mode = static_cast<uint8_t>(file[2]);
  f->width = 8;
  f->rowBytes = 1;
  f->height = static_cast<uint8_t>(file[3]);
  f->glyphCount = (mode & kPsf1Has512) ? 512 : 256;
  f->glyphBytes = static_cast<size_t>(f->height);
  f->hasTable = (mode & (kPsf1HasTable | kPsf1HasSequences)) != 0;
  // A 256-glyph font 16 rows high has its table at 4 + 256 * 16 = 4100.
  const size_t tableAt = kPsf1HeaderSize + f->glyphCount * f->glyphBytes;
  if (f->height == 0 || file.size() < tableAt) {
    *error = "PSF1 font shorter than its glyphs";
    return false;
  }
  f->glyphs = file.substr(kPsf1HeaderSize, tableAt - kPsf1HeaderSize);
  if (!f->hasTable) return true;
  size_t glyph = 0;
  bool sequence = false;
  // Needs a whole 16-bit unit, so an odd last byte is ignored. A table that ends early is accepted
  // here; characters it leaves out only matter if ParsePsfFont looks for them.
  for (size_t at = tableAt; at + 1 < file.size() && glyph < f->glyphCount; at += 2) {
    const uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(file[at]) |
                                             (static_cast<uint8_t>(file[at + 1]) << 8));
    if (u == kPsf1Separator) {
      ++glyph;
      sequence = false;
    } else if (u == kPsf1StartSequence) {
      sequence = true;  // combining sequences follow: not single characters
    } else if (!sequence) {
      // emplace does not replace an existing key, which is what keeps the first glyph for a
      // repeated character.
      f->glyphOf.emplace(u, glyph);
    }
  }
  return true;
}

bool ReadPsf2(std::string_view file, RawFont* f, std::string* error) {
  if (file.size() < kPsf2HeaderSize) {
    *error = "PSF2 header cut short";
    return false;
  }
  const uint32_t headerSize = U32Le(file, 8);
  const uint32_t flags = U32Le(file, 12);
  f->glyphCount = U32Le(file, 16);
  f->glyphBytes = U32Le(file, 20);
  f->height = static_cast<int>(U32Le(file, 24));
  f->width = static_cast<int>(U32Le(file, 28));
  // Rows are padded to whole bytes: a width of 9 takes 2 bytes.
  f->rowBytes = (f->width + 7) / 8;
  f->hasTable = (flags & kPsf2HasTable) != 0;
  // A size word too big for int turns negative and fails here as well. With at most 64 x 64 pixels
  // a glyph has at most 512 bytes, so 65536 glyphs keep the product below at 32 MiB or less.
  if (f->width <= 0 || f->height <= 0 || f->width > 64 || f->height > 64 ||
      f->glyphBytes != static_cast<size_t>(f->rowBytes) * f->height ||
      headerSize < kPsf2HeaderSize || f->glyphCount > 65536) {
    *error = "PSF2 header with impossible sizes";
    return false;
  }
  const size_t tableAt = headerSize + f->glyphCount * f->glyphBytes;
  if (file.size() < tableAt) {
    *error = "PSF2 font shorter than its glyphs";
    return false;
  }
  f->glyphs = file.substr(headerSize, tableAt - headerSize);
  if (!f->hasTable) return true;
  size_t glyph = 0;
  bool sequence = false;
  for (size_t at = tableAt; at < file.size() && glyph < f->glyphCount;) {
    const uint8_t b = static_cast<uint8_t>(file[at]);
    // FF and FE never occur in UTF-8, so testing for them before decoding cannot mistake part of a
    // character for a marker.
    if (b == kPsf2Separator) {
      ++glyph;
      sequence = false;
      ++at;
      continue;
    }
    if (b == kPsf2StartSequence) {
      sequence = true;
      ++at;
      continue;
    }
    char32_t u = 0;
    const size_t length = cp437::DecodeUtf8(file, at, &u);
    if (length == 0) {
      *error = "PSF2 Unicode table with invalid UTF-8";
      return false;
    }
    if (!sequence) f->glyphOf.emplace(u, glyph);
    at += length;
  }
  return true;
}

// Four digits, the low 16 bits: 0x263A gives 263A. That is enough for the code page 437 characters
// it is used on.
std::string Hex(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

}  // namespace

bool ParsePsfFont(std::string_view file, ConsoleFont* font, std::string* error) {
  RawFont raw;
  bool ok = false;
  if (file.size() >= kPsf1HeaderSize && static_cast<uint8_t>(file[0]) == kPsf1Magic[0] &&
      static_cast<uint8_t>(file[1]) == kPsf1Magic[1]) {
    ok = ReadPsf1(file, &raw, error);
  } else if (file.size() >= 4 && std::memcmp(file.data(), kPsf2Magic, 4) == 0) {
    ok = ReadPsf2(file, &raw, error);
  } else {
    *error = "not a PSF font";
  }
  if (!ok) return false;
  // Without a table the glyph number is taken as the character byte, so all 256 must exist; with
  // one, the lookup below decides.
  if (!raw.hasTable && raw.glyphCount < kCodePageSize) {
    *error = "fewer than 256 glyphs and no Unicode table";
    return false;
  }
  font->width = raw.width;
  font->height = raw.height;
  font->rowBytes = raw.rowBytes;
  font->glyphs.clear();
  for (int b = 0; b < kCodePageSize; ++b) {
    size_t glyph = static_cast<size_t>(b);
    if (raw.hasTable) {
      const char32_t u = cp437::Cp437ToUnicode(static_cast<uint8_t>(b));
      const auto found = raw.glyphOf.find(u);
      if (found == raw.glyphOf.end()) {
        *error = "no glyph for U+" + Hex(static_cast<uint32_t>(u)) + " (code page 437 byte " +
                 std::to_string(b) + ")";
        return false;
      }
      glyph = found->second;
    }
    // Copied in byte order, so the glyph of byte b ends up at b * glyphBytes whatever its place in
    // the file.
    const std::string_view bits = raw.glyphs.substr(glyph * raw.glyphBytes, raw.glyphBytes);
    font->glyphs.insert(font->glyphs.end(), bits.begin(), bits.end());
  }
  return true;
}

// Returns one colour index (0..15) a pixel, row by row from the top; an 8 x 16 font gives 640 x
// 400 = 256000 of them. Throws unless cells is exactly one screen.
std::vector<uint8_t> ScreenPixels(std::string_view cells, const ConsoleFont& font) {
  if (cells.size() != kMaskSize) throw std::invalid_argument("a screen is 4000 bytes");
  const size_t width = static_cast<size_t>(kMaskColumns) * font.width;
  std::vector<uint8_t> pixels(width * kMaskRows * font.height);
  const size_t glyphBytes = static_cast<size_t>(font.rowBytes) * font.height;
  for (int row = 0; row < kMaskRows; ++row) {
    for (int col = 0; col < kMaskColumns; ++col) {
      // Row 1, column 2 is cell 82, at byte 164.
      const size_t cell = (static_cast<size_t>(row) * kMaskColumns + col) * kMaskCellBytes;
      const uint8_t ch = static_cast<uint8_t>(cells[cell]);
      const uint8_t attr = static_cast<uint8_t>(cells[cell + 1]);
      // Attribute 1E gives foreground 14 on background 1.
      const uint8_t fg = attr & 0x0F;
      const uint8_t bg = (attr >> 4) & 0x07;  // bit 7 is blink, not a bright background
      const uint8_t* glyph = font.glyphs.data() + ch * glyphBytes;
      for (int y = 0; y < font.height; ++y) {
        uint8_t* out = pixels.data() + (static_cast<size_t>(row) * font.height + y) * width +
                       static_cast<size_t>(col) * font.width;
        const uint8_t* bits = glyph + static_cast<size_t>(y) * font.rowBytes;
        // The leftmost pixel is the top bit: x = 10 tests bit 0x20 of the row's second byte.
        // Padding bits beyond the width are never read.
        for (int x = 0; x < font.width; ++x) out[x] = (bits[x / 8] & (0x80 >> (x % 8))) ? fg : bg;
      }
    }
  }
  return pixels;
}

}  // namespace tools
