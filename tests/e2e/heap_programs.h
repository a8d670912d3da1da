// For the heap tests: the eight program bodies by name.
#pragma once

#include <string_view>

#include "programs/anemonen/anemonen.h"
#include "programs/falter/falter.h"
#include "programs/flieders/flieders.h"
#include "programs/holunder/holunder.h"
#include "programs/kastanie/kastanie.h"
#include "programs/pinsel/pinsel.h"
#include "programs/tafel/tafel.h"
#include "programs/tamburin/tamburin.h"

namespace heapfaults {

// The body is a plain function pointer, so a test can look it up by name and hand it on to run.
struct ProgramBody {
  std::string_view name;
  void (*body)();
};

// Being constexpr, the table is built by the compiler and takes nothing from the heap before main.
constexpr ProgramBody kPrograms[] = {
    {"pinsel", pinsel::Run},     {"tamburin", tamburin::Run}, {"kastanie", kastanie::Run},
    {"anemonen", anemonen::Run}, {"flieders", flieders::Run}, {"tafel", tafel::Run},
    {"falter", falter::Run},     {"holunder", holunder::Run},
};

}  // namespace heapfaults
