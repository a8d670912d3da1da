// The tests' main: as GoogleTest's, but a run in which every test that ran was skipped (a
// program it needs is not installed) ends with the exit code CTest counts as skipped.
#include <gtest/gtest.h>

#include "tests/realterm/realterm.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count())
    return realterm::kSkipReturnCode;
  return result;
}
