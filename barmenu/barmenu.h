// Bar menus read from menu files, and rectangle frames.
#pragma once

#include <cstdint>
#include <string>

#include "menurecord/menu_record.h"
#include "trace/trace.h"

namespace barmenu {

using menurecord::kRecordSize;
using menurecord::kSlots;
using menurecord::MenuRecord;

// The bar menu library's start step: no menu kept yet, so "leer" shows a menu without
// entries.
void Start(trace::Where where = {});

// Shows the menu of `fileName` (or the kept menu for the name "leer", reading no file),
// highlights entry 1 and moves the highlight with cursor up and down, wrapping at both
// ends, until Enter; then stores the entry's number in `choice`. Entries are written
// with TextColor(normal) or TextColor(highlight) on the current background. After an
// extended key other than up or down the menu waits for up or down before it takes
// Enter again. A menu without entries returns at once: nothing drawn, no key read,
// `choice` unchanged. On return the cursor stands on the chosen entry's first character
// and the foreground is the highlight colour if the highlight moved, else the normal
// one. File errors end the program with their runtime error (2 missing file, 100 a
// length that is not a whole number of records); a position outside 0..255 or a
// record whose 81 rows are all non-zero ends it with 201. A text length byte above 79
// counts as 79.
void BarMenu(uint8_t highlight, uint8_t normal, const std::string& fileName, int16_t& choice,
             trace::Where where = {});

// For a program whose main loop is a bar menu: a menu file without entries leaves
// nothing to choose and no way out, so this says so on a cleared screen, waits for a
// key and ends the program.
[[noreturn]] void EndForEmptyMenu(const std::string& fileName, trace::Where where = {});

// Draws the border of the rectangle: the horizontal character along the top and bottom
// rows in the horizontal colour, then the vertical character down the left and right
// columns in the vertical colour, which therefore covers the corners. Every character
// goes through the console's one-character output. Leaves the foreground at 7.
// Coordinates and colours outside 0..255 end the program with runtime error 201.
void DrawFrame(int left, int top, int right, int bottom, uint8_t vertical, uint8_t horizontal,
               int verticalColor, int horizontalColor, trace::Where where = {});

}  // namespace barmenu
