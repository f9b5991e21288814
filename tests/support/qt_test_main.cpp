// main() of test programs with windows: one application object for the whole
// run, made as the program makes its own, and a message sink that never
// blocks on a modal box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uapplication.h"
#include "platform/uglshared.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not need a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  const int Result = RUN_ALL_TESTS();
  KeepGLDriversLoaded();
  return Result;
}
