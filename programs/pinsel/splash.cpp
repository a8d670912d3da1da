#include "programs/pinsel/splash.h"

#include <array>
#include <cstdlib>

#include "console/console.h"

namespace pinsel {
namespace {

// "PALETTE" in letters seven rows high (rows 5 to 11), underlined by a bowl on rows 13
// to 15. Columns of each letter: P 7-12, A 15-28, L 31-35, E 38-42, T 45-51, T 54-60,
// E 63-67.
constexpr std::array<Stroke, 27> kLogo = {{
    // P: stem, top bar, the bowl's rounded right side, middle bar.
    {7, 5, 7, 11},
    {7, 5, 11, 5},
    {11, 5, 12, 6},
    {12, 6, 12, 7},
    {12, 7, 11, 8},
    {7, 8, 11, 8},
    // A: a flat apex two cells wide, both legs drawn down from it, the crossbar.
    {21, 5, 22, 5},
    {21, 5, 15, 11},
    {22, 5, 28, 11},
    {17, 9, 26, 9},
    // L
    {31, 5, 31, 11},
    {31, 11, 35, 11},
    // E: the middle bar one cell shorter than the others.
    {38, 5, 38, 11},
    {38, 5, 42, 5},
    {38, 8, 41, 8},
    {38, 11, 42, 11},
    // T, T
    {45, 5, 51, 5},
    {48, 5, 48, 11},
    {54, 5, 60, 5},
    {57, 5, 57, 11},
    // E
    {63, 5, 63, 11},
    {63, 5, 67, 5},
    {63, 8, 66, 8},
    {63, 11, 67, 11},
    // The bowl: left rim drawn up from the floor, the floor, right rim drawn up.
    {9, 15, 7, 13},
    {9, 15, 65, 15},
    {65, 15, 67, 13},
}};

// Code page 437: 0x81 is u-umlaut.
constexpr std::array<std::string_view, 3> kContact = {
    "Textmodus-Kurs: Maskenwerkstatt PINSEL",
    "Version 1.0",
    "Hilfe: Men\x81"
    "punkt \"Hilfe\" oder die Datei bild_def.dok",
};

void Put(int x, int y, uint8_t c) {
  console::GotoXY(x, y);
  console::WriteChar(c);
}

}  // namespace

std::span<const Stroke> LogoStrokes() {
  return kLogo;
}

std::span<const std::string_view> ContactLines() {
  return kContact;
}

void DrawLine(int x1, int y1, int x2, int y2, uint8_t character) {
  console::GotoXY(x1, y1);
  const int dx = std::abs(x2 - x1);
  const bool diagonal = dx == std::abs(y2 - y1);
  // The eight cases are tested one after the other, not as alternatives: a line of one
  // cell meets all four of the straight ones and is drawn four times over.
  if (y1 == y2 && x1 <= x2)
    for (int i = 0; i <= x2 - x1; ++i) Put(x1 + i, y1, character);
  if (y1 == y2 && x2 <= x1)
    for (int i = 0; i <= x1 - x2; ++i) Put(x1 - i, y1, character);
  if (x1 == x2 && y1 <= y2)
    for (int i = 0; i <= y2 - y1; ++i) Put(x1, y1 + i, character);
  if (x1 == x2 && y2 <= y1)
    for (int i = 0; i <= y1 - y2; ++i) Put(x1, y1 - i, character);
  if (x1 < x2 && y1 < y2 && diagonal)
    for (int i = 0; i <= dx; ++i) Put(x1 + i, y1 + i, character);
  if (x1 < x2 && y2 < y1 && diagonal)
    for (int i = 0; i <= dx; ++i) Put(x1 + i, y1 - i, character);
  if (x2 < x1 && y2 < y1 && diagonal)
    for (int i = 0; i <= dx; ++i) Put(x1 - i, y1 - i, character);
  if (x2 < x1 && y1 < y2 && diagonal)
    for (int i = 0; i <= dx; ++i) Put(x1 - i, y1 + i, character);
}

void ShowSplash() {
  console::ClearScreen();
  for (const Stroke& s : kLogo) DrawLine(s.x1, s.y1, s.x2, s.y2, kFullBlock);
  // No line end after the texts: one written on row 25 would scroll the screen.
  for (int k = 0; k < 3; ++k) {
    console::GotoXY(1, 23 + k);
    console::WriteText(kContact[k]);
  }
  console::Delay(kSplashMs);
  console::ClearScreen();
}

}  // namespace pinsel
