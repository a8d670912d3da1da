// Turns screen images into the bytes that bring a terminal up to date. A pure function
// of the frame last sent and the new one; nothing here touches a file descriptor.
#pragma once

#include <cstdint>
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
};

struct RendererState {
  // What each cell of the 80x25 area shows on the terminal, as Look() gives it, or
  // kUnknown. Cells outside the terminal are never sent.
  std::vector<uint32_t> shown = std::vector<uint32_t>(kColumns * kRows, kUnknown);
  int sgr = -1;  // the attribute the terminal draws with, -1 unknown
  int col = -1;  // the terminal's cursor, -1 unknown
  int row = -1;
  int regionTop = -1;  // the scroll region set on the terminal, -1 the whole screen
  int regionBottom = -1;
  bool clear = true;  // the next frame starts by clearing the terminal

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

// The SGR sequence that switches the terminal from attribute `from` (-1 unknown) to `to`.
std::string SgrChange(int from, int to, ColorMode mode);

}  // namespace terminal
