// Turns screen images into the bytes that bring a terminal up to date. A pure function
// of the frame last sent and the new one; nothing here touches a file descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace terminal {

enum class ColorMode { kMono, k8, k16, k256, kTrue };

struct TermCaps {
  ColorMode color = ColorMode::k256;
  bool bce = true;  // erasing fills with the current background
  int cols = 80;
  int rows = 25;
  // While the terminal is smaller than 80x25, show over its last row a hint in reverse
  // video with the size needed and the size it has. Off for terminals that only stand
  // in for the screen image (an emulator a test compares cell by cell).
  bool sizeHint = false;
  // The terminal wraps at its right edge and defers the wrap to the next character (am
  // with xenl): its autowrap is left on. A character in the last column leaves a wrap
  // pending, so the next move is absolute; the bottom-right cell, whose wrap would scroll,
  // is written left of its place and moved there by a blank inserted before it. Off: the
  // terminal's autowrap is switched off, and every cell is written in its place.
  bool autowrap = false;
};

// What the terminal draws new characters and erased cells with, as far as the renderer
// knows it.
struct DrawPen {
  enum class Kind : uint8_t {
    kUnknown,      // nothing known: the next change starts with a reset
    kTerminalOwn,  // the terminal's own colours, as a reset leaves them
    kAttr,         // a PC attribute, in `attr`
    kSizeHint,     // the size hint's plain reverse video
  };
  Kind kind = Kind::kUnknown;
  uint8_t attr = 0;  // 0 unless kind is kAttr, so equal pens compare equal

  static constexpr DrawPen Attr(uint8_t a) { return {Kind::kAttr, a}; }
  static constexpr DrawPen Of(Kind k) { return {k, 0}; }
  friend bool operator==(DrawPen, DrawPen) = default;
};

struct RendererState {
  // What each cell of the 80x25 area shows on the terminal, as Look() gives it, or
  // kUnknown. Cells outside the terminal are never sent.
  std::vector<uint32_t> shown = std::vector<uint32_t>(kColumns * kRows, kUnknown);
  DrawPen pen;
  int col = -1;  // the terminal's cursor, -1 unknown
  int row = -1;
  int regionTop = -1;  // the scroll region set on the terminal, -1 the whole screen
  int regionBottom = -1;
  bool clear = true;  // the next frame starts by clearing the terminal
  // The size hint as sent on a terminal row below the 80x25 area (a tall, narrow
  // terminal), where `shown` does not reach; empty text when none is there. A hint over
  // rows of the area is kept in `shown` like any other cell.
  int hintBelowRow = 0;
  std::string hintBelow;

  // The last frame's image and every cell's look in it (the size hint's included), kept
  // so that the next frame works out only the rows whose cells changed.
  ScreenImage keptImage{};
  std::array<uint32_t, kColumns * kRows> looks{};
  bool looksKept = false;
  ColorMode looksMode = ColorMode::kMono;
  int looksStaleRow = -1;  // a row whose looks are not its image's (the hint's)

  static constexpr uint32_t kUnknown = 0xFFFFFFFF;
};

// How a cell looks: two cells with the same look show the same thing (a blank shows
// only its background, so its foreground does not matter).
uint32_t Look(ScreenCell cell, ColorMode mode);

// Forget what the terminal shows, after a resize or a resume: the next frame repaints all.
void Invalidate(RendererState& state);

// The bytes that make the terminal show `image` with the cursor at (col, row), 0-based,
// given the row moves made since the last frame. Updates `state` to the new frame.
std::string RenderFrame(RendererState& state, const TermCaps& caps, const ScreenImage& image,
                        int col, int row, std::span<const ScrollMove> moves);

// The SGR sequence that switches the terminal from attribute `from` (none: unknown) to `to`.
std::string SgrChange(std::optional<uint8_t> from, uint8_t to, ColorMode mode);

}  // namespace terminal
