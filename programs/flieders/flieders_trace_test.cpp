// The calls flieders' body makes: the screen cleared and the read-me text shown in the
// viewer, whose own calls are inside it and not told.
#include <gtest/gtest.h>

#include <fstream>

#include "console/program.h"
#include "programs/flieders/flieders.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace flieders {
namespace {

TEST(FliedersTrace, TheTextIsShownInTheViewerUntilEsc) {
  scripted::TestFolder folder;
  std::ofstream("flieders.asc") << "Erste Zeile\r\nZweite Zeile\r\n";
  scripted::ScriptedTerminal term(scripted::keys::kDown + scripted::keys::kEsc);
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, flieders::Run), 0);
  EXPECT_EQ(trace.Text(), R"(     0 ms  ClearScreen  [flieders.cpp:20]
     0 ms  ViewText(1, 1, 80, 25, "flieders.asc", "")  [flieders.cpp:25]
)");
}

}  // namespace
}  // namespace flieders
