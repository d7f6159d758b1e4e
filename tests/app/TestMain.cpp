// The shell tests need a QApplication for the whole run (real widgets, offscreen).
// This main takes precedence over gtest_main's: the linker only pulls main from that
// static archive when no object defines it.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
