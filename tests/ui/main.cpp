// Widget tests run off-screen in one application per test process, the program's own, so that its
// guard catches what escapes an event handler.
#include "ui/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  ::testing::InitGoogleTest(&argc, argv);
  tsc::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
