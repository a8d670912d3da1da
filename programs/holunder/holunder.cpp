// holunder: an advertisement band in which two lines of text slide to the right, then a
// wait for Enter; the band stays on the screen after the program ends.
#include "programs/holunder/holunder.h"

#include <string>
#include <string_view>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "programs/holunder/marquee.h"

namespace holunder {

namespace {

// "Sonderangebot --> Parfüm Odiennise --> greifen Sie zu": 53 characters.
constexpr std::string_view kOffer = "Sonderangebot --> Parf\x81m Odiennise --> greifen Sie zu";
// 32 characters.
constexpr std::string_view kPrice = "Besonders preiswert, nur 8.99 DM";

constexpr uint8_t kFullBlock = 219;
constexpr int kBrown = 6;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;

// The band's frame.
constexpr int kLeft = 1, kTop = 4, kRight = 80, kBottom = 10;
// The rows the texts move on, and the columns of their first and last steps: each text
// starts in column 3 and ends in column 11, inside the frame.
constexpr int kOfferRow = 6, kPriceRow = 8;
constexpr int kFirstStep = 2, kLastStep = 10;
constexpr int kStepMs = 200;

}  // namespace

void Run() {
  // The marquee keeps no state, so it has no start step; the frames' library has one.
  barmenu::Start();
  console::ClearScreen();
  barmenu::DrawFrame(kLeft, kTop, kRight, kBottom, kFullBlock, kFullBlock, kBrown, kBrown);
  console::TextColor(kRed);
  MoveText(kOfferRow, kFirstStep, kLastStep, std::string(kOffer), kStepMs);
  MoveText(kPriceRow, kFirstStep, kLastStep, std::string(kPrice), kStepMs);
  // The line end of the last step left the cursor at column 1 of row 9, on the frame's
  // left side: what the user types is echoed there.
  console::TextColor(kLightGrey);
  console::ReadLine();
}

}  // namespace holunder
