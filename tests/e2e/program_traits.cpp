/*
 * Recognises the suite's programs by the text on their screens and ends them with the keys a user
 * would press. MakeAll builds a table of predicates and key sequences, AllPrograms builds it on
 * first use and keeps it, and Traits looks an entry up by name. WaitFirst and WaitWaiting hand an
 * entry's predicate to the harness's WaitFor, which reads the program's output and asks the
 * predicate again until it holds or the entry's time is up. The predicates only look at the
 * session's screen; the end sequences send keys and may wait for text in between.
 */
#include "tests/e2e/program_traits.h"

#include <string>

namespace e2e {

namespace {

using namespace std::chrono_literals;

bool RowHas(const Session& s, int row, std::string_view text) {
  return Row(s, row).find(text) != std::string::npos;
}

// A page in the viewer, whatever file it shows: something on top, and the status row with
// the offset at its end.
bool ViewerPage(const Session& s) {
  const std::string status = Row(s, 25);
  // Row cuts trailing blanks, so back() is the last visible character. It is reached only after
  // "Esc:Ende" was found, so the status text is not empty there.
  return !Row(s, 1).empty() && status.find("Esc:Ende") != std::string::npos &&
         status.back() >= '0' && status.back() <= '9';
}

// Equals what Row returns only for a row that is filled from column 1 to column 80, with no gap.
const std::string kBlocks = [] {
  std::string row;
  for (int i = 0; i < 80; ++i) row += "█";
  return row;
}();

// Reports success whatever the program does with the keys, so that an end sequence can be one
// expression; whether the program really ended shows later in its exit status.
testing::AssertionResult Keys(Session& s, std::initializer_list<Key> keys) {
  for (Key k : keys) SendKey(s, k);
  return testing::AssertionSuccess();
}

// The fields stand in the order name, first, later, ready_within, end. A nullptr for later makes
// waiting() fall back to first.
std::vector<ProgramTraits> MakeAll() {
  return {
      {"pinsel",
       [](const Session& s) { return RowHas(s, 25, "bild_def.dok") && RowHas(s, 15, "███████"); },
       [](const Session& s) {
         return RowHas(s, 8, "Hilfe zur Maskenwerkstatt") && RowHas(s, 18, "Ende") &&
                RowHas(s, 25, "Malen beenden mit F1");
       },
       15000ms,
       [](Session& s) {
         // Five steps down from entry 1 reach entry 6, the exit entry, so the highlight must still
         // stand on entry 1.
         for (int i = 0; i < 5; ++i) SendKey(s, Key::kDown);
         SendKey(s, Key::kEnter);
         if (auto r = WaitForText(s, 1, "Weitere Masken bearbeiten (j,n) ? "); !r) return r;
         Send(s, "n");
         return testing::AssertionSuccess();
       }},
      {"tamburin",
       [](const Session& s) {
         return RowHas(s, 4, "LESEN VON DOKUMENTATIONEN") && RowHas(s, 22, "Menüpunkt auswählen") &&
                RowHas(s, 20, "Ende");
       },
       nullptr, kDefaultTimeout,
       [](Session& s) {
         return Keys(s, {Key::kUp, Key::kEnter});
       }},
      {"kastanie",
       [](const Session& s) {
         return RowHas(s, 19, "Zurück zum Anfang") && RowHas(s, 19, "Menü neu laden") &&
                RowHas(s, 22, "Ende");
       },
       nullptr, kDefaultTimeout,
       [](Session& s) {
         for (int i = 0; i < 16; ++i) SendKey(s, Key::kDown);
         return Keys(s, {Key::kEnter});
       }},
      {"anemonen",
       [](const Session& s) {
         return RowHas(s, 1, "Sie können folgende Quelldateien lesen:") &&
                RowHas(s, 10, "Dateiname =         .PAS");
       },
       nullptr, kDefaultTimeout,
       [](Session& s) {
         Send(s, "anemonen");
         SendKey(s, Key::kEnter);
         if (auto r = WaitForText(s, 11, "ANEMONEN.PAS"); !r) return r;
         SendKey(s, Key::kEnter);
         if (auto r = WaitForText(s, 25, "Esc:Ende"); !r) return r;
         SendKey(s, Key::kEsc);
         if (auto r = WaitForText(s, 25, "Weiter (j,n) = ?"); !r) return r;
         Send(s, "n");
         return testing::AssertionSuccess();
       }},
      {"flieders", ViewerPage, nullptr, kDefaultTimeout,
       [](Session& s) { return Keys(s, {Key::kEsc}); }},
      {"tafel", ViewerPage, nullptr, kDefaultTimeout,
       [](Session& s) { return Keys(s, {Key::kEsc}); }},
      {"falter",
       [](const Session& s) {
         return RowHas(s, 19, "Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet") &&
                RowHas(s, 22, "Gewählt:");
       },
       nullptr, kDefaultTimeout, [](Session& s) { return Keys(s, {Key::kEsc}); }},
      {"holunder",
       [](const Session& s) {
         return Row(s, 4) == kBlocks && Row(s, 10) == kBlocks && RowHas(s, 6, "Sonderangebot");
       },
       // The band at rest: its rows in place, the cursor at the start of the echo row.
       [](const Session& s) {
         // starts_with pins the text to its columns: the same words elsewhere in the row do not
         // count as being at rest.
         return Row(s, 6).starts_with("█         Sonderangebot") &&
                Row(s, 8).starts_with("█         Besonders preiswert, nur 8.99 DM") &&
                Cursor(s) == Position{1, 9};
       },
       20000ms, [](Session& s) { return Keys(s, {Key::kEnter}); }},
  };
}

}  // namespace

const std::vector<ProgramTraits>& AllPrograms() {
  // Built once and kept to the end of the process, so references into the table stay valid.
  static const std::vector<ProgramTraits> all = MakeAll();
  return all;
}

void PrintTo(const ProgramTraits& p, std::ostream* out) {
  *out << p.name;
}

const ProgramTraits& Traits(std::string_view name) {
  for (const ProgramTraits& p : AllPrograms())
    if (name == p.name) return p;
  // The failure is recorded but does not stop the test. The first entry is returned only so that
  // the reference is valid.
  ADD_FAILURE() << "no program named " << name;
  return AllPrograms().front();
}

testing::AssertionResult WaitFirst(Session& s, const ProgramTraits& p) {
  return WaitFor(s, p.first, std::string(p.name) + "'s first screen", p.ready_within);
}

testing::AssertionResult WaitWaiting(Session& s, const ProgramTraits& p) {
  // The time limit counts from this call, so a WaitFirst before it does not shorten it.
  return WaitFor(s, p.waiting(), std::string(p.name) + " waiting for a key", p.ready_within);
}

}  // namespace e2e
