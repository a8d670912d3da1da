// flieders: the suite's read-me on a cleared screen.
#include "programs/flieders/flieders.h"

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace flieders {

void Run() {
  console::ClearScreen();
  viewer::ViewText(1, 1, 80, 25, "flieders.asc", "");
}

}  // namespace flieders
