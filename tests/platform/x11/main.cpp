// The X11 adapter's tests run without an X server: Qt's offscreen platform gives fonts
// (through fontconfig, as on X), widgets and their loops, and the adapter's own Xlib
// connection finds no display and answers "none".
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  unsetenv("DISPLAY");
  unsetenv("VELMORA_READY_FILE");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
