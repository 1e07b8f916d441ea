// The display mode's command line and its end signals. Running the mode in a window is tested
// end to end (tests/e2e/xscreensaver_e2e.py), with XScreenSaver itself.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/x11/DisplayMode.h"

namespace velmora::x11 {
namespace {

using Target = DisplayModeRequest::Target;

TEST(DisplayMode, CommandLines) {
  const struct {
    std::vector<std::string> args;
    const char* env;  // XSCREENSAVER_WINDOW; null: not set
    bool wanted;
    bool error;
    Target target;
    WindowId window;
    int32_t delay;
  } rows[] = {
      // The screen-saver switches are no display mode.
      {{"/s"}, nullptr, false, false, Target::Root, 0, 0},
      {{"-s"}, "0x400001", false, false, Target::Root, 0, 0},
      {{"/p", "1234"}, nullptr, false, false, Target::Root, 0, 0},
      {{}, "0x400001", false, false, Target::Root, 0, 0},
      // As XScreenSaver runs it: the window comes from the environment, in hex or decimal.
      {{"--root"}, "0x1a00007", true, false, Target::Window, 0x1a00007, 0},
      {{"-root"}, "27262983", true, false, Target::Window, 27262983, 0},
      {{"--root"}, nullptr, true, false, Target::Root, 0, 0},
      {{"--root"}, "", true, false, Target::Root, 0, 0},
      {{"--root"}, "0xZZ", true, true, Target::Root, 0, 0},
      {{"--root", "--delay", "12"}, "0x10", true, false, Target::Window, 0x10, 12},
      // A window given on the command line; its own window.
      {{"--window-id", "0x1a00007"}, nullptr, true, false, Target::Window, 0x1a00007, 0},
      {{"-window-id", "4096"}, "0x10", true, false, Target::Window, 4096, 0},
      {{"--window-id=0X2A"}, nullptr, true, false, Target::Window, 0x2a, 0},
      {{"--window"}, nullptr, true, false, Target::OwnWindow, 0, 0},
      {{"--window", "-delay", "7"}, nullptr, true, false, Target::OwnWindow, 0, 7},
      // The delay is brought into 2..30.
      {{"--window", "--delay", "1"}, nullptr, true, false, Target::OwnWindow, 0, 2},
      {{"--window", "--delay=99"}, nullptr, true, false, Target::OwnWindow, 0, 30},
      {{"--window", "--delay", "-4"}, nullptr, true, false, Target::OwnWindow, 0, 2},
      // What cannot be run is said, not guessed.
      {{"--window-id"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window-id", "0"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window-id", "12ab"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window-id", "0x100000000"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window", "--delay", "soon"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window", "--delay"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window", "--fps"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--root", "/s"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--root", "--window"}, nullptr, true, true, Target::Root, 0, 0},
      {{"--window-id", "5", "--window-id", "6"}, nullptr, true, true, Target::Root, 0, 0},
  };
  for (const auto& r : rows) {
    std::string line;
    for (const std::string& a : r.args) line += a + " ";
    line += r.env != nullptr ? std::string("XSCREENSAVER_WINDOW=") + r.env : "(no XSCREENSAVER_WINDOW)";
    const DisplayModeRequest got = ParseDisplayMode(r.args, r.env);
    EXPECT_EQ(got.wanted, r.wanted) << line;
    EXPECT_EQ(!got.error.empty(), r.error) << line << ": " << got.error;
    if (r.error || !r.wanted) continue;
    EXPECT_EQ(got.target, r.target) << line;
    EXPECT_EQ(got.window, r.window) << line;
    EXPECT_EQ(got.delay, r.delay) << line;
  }
}

TEST(DisplayMode, EndSignalsArePolledNotTaken) {
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  BlockEndSignals();
  {
    EndSignals ends;
    EXPECT_FALSE(ends.Arrived());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      // To this thread: the test program's other threads do not block them.
      ASSERT_EQ(raise(signal), 0);
      EXPECT_TRUE(ends.Arrived()) << signal;
      EXPECT_FALSE(ends.Arrived()) << "told once: " << signal;
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace velmora::x11
