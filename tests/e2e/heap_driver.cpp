// A program started on the real terminal as its main() starts it, in a process whose heap
// refuses an allocation the test names (heap_faults.h), so the real terminal's path (its
// construction, Open, the body, the last screen printed after Close) meets the failure.
//
//   heap_driver PROGRAM N [full]   refuses the N-th allocation of main, with "full" every
//                                  one after it too; N = 0 refuses none
//   heap_driver --count PROGRAM FILE   refuses none and writes the number of allocations
//                                      main made into FILE
//   heap_driver --before-main      prints the number of allocations made before main
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/program.h"
#include "tests/e2e/heap_faults.h"
#include "tests/e2e/heap_programs.h"

namespace {

void (*BodyOf(std::string_view name))() {
  for (const heapfaults::ProgramBody& p : heapfaults::kPrograms)
    if (p.name == name) return p.body;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const long beforeMain = heapfaults::Allocations();
  if (argc == 2 && std::strcmp(argv[1], "--before-main") == 0) {
    std::printf("%ld\n", beforeMain);
    return 0;
  }
  const bool count = argc == 4 && std::strcmp(argv[1], "--count") == 0;
  if (!count && argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM N [full] | --count PROGRAM FILE | --before-main\n",
                 argv[0]);
    return 64;
  }
  void (*body)() = BodyOf(argv[count ? 2 : 1]);
  if (body == nullptr) {
    std::fprintf(stderr, "%s: no program %s\n", argv[0], argv[count ? 2 : 1]);
    return 64;
  }
  // argv[0] stays the driver's: the program's own folder is the driver's, as it would be
  // the program's.
  if (count) {
    const long start = heapfaults::Allocations();
    const int code = console::RunOnRealTerminal(1, argv, body);
    const long made = heapfaults::Allocations() - start;
    if (FILE* f = std::fopen(argv[3], "w")) {
      std::fprintf(f, "%ld\n", made);
      std::fclose(f);
    }
    return code;
  }
  heapfaults::RefuseFrom(std::atol(argv[2]), argc == 4 && std::strcmp(argv[3], "full") == 0);
  return console::RunOnRealTerminal(1, argv, body);
}
