#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Fonts.h"

int main(int argc, char** argv) {
  // The tests drive real widgets without a screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kv::InstallFontSubstitutions();
  return RUN_ALL_TESTS();
}
