// main() of test programs with windows: one application object for the whole
// run, made as the program makes its own; messages go to stderr, and a save
// question that a test did not answer itself fails that test (answered
// Cancel) instead of waiting on a modal box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uapplication.h"
#include "platform/uglshared.h"
#include "platform/uquestion.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests must not need a display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication::PrepareApplication();
  TApplication App(argc, argv);
  SetSaveQuestionHook([](const TSaveQuestion& Q) {
    ADD_FAILURE() << "unexpected question: " << Q.Text;
    return TSaveAnswer::Cancel;
  });
  const int Result = RUN_ALL_TESTS();
  KeepGLDriversLoaded();
  return Result;
}
