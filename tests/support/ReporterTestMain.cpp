// The main function of GUI tests that run with the crash reporter started,
// as the program runs.
#include <gtest/gtest.h>

#include "ExceptionLog.h"
#include "StartUp.h"

int main(int argc, char** argv) {
  crashreport::MarkMainStarted();
  TQuilloraneApplication app(argc, argv);
  crashreport::SetWindowProgram(true);
  // The test program carries no embedded data: the reporter is started by hand.
  crashreport::ExceptionLogInit(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
