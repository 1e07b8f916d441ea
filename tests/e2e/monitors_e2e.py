#!/usr/bin/env python3
"""End-to-end tests of velmora /s on several monitors.

Xvfb keeps one monitor whatever RandR is told, so these tests run the X server with the dummy
video driver (as root: it runs headless only so here), define the monitors with
xrandr --setmonitor, and take a screenshot per monitor.

usage: monitors_e2e.py BUILD_DIR [TEST_NAME ...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_e2e import (Failure, Home, Picture, Saver, XServer, caption_box, check, differences,  # noqa: E402
                     real_photo, region_differences, wait_until)

CONFIG = """\
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2048 1024
  EndSubSection
EndSection
"""


class DummyServer(XServer):
    """An X server of the given size with these RandR monitors: (name, left, top, width, height,
    primary)."""

    def __init__(self, folder, size, monitors, window_manager=False):
        config = os.path.join(folder, "xorg.conf")
        with open(config, "w") as f:
            f.write(CONFIG)
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xorg", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-config", config, "-logfile",
             os.path.join(folder, "xorg.log")], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.wm = None
        if not number.strip():
            self.close()
            raise Failure("Xorg did not start")
        self.display = ":" + number.decode().strip()
        self.size = size
        self.env = dict(os.environ, DISPLAY=self.display)
        # The output's own monitor goes with the output; the screen takes the size asked for.
        output = self.run(["xrandr"]).decode().split("\n")[1].split()[0]
        self.run(["xrandr", "--output", output, "--off"])
        self.run(["xrandr", "--fb", "%dx%d" % size])
        for name, left, top, width, height, primary in monitors:
            self.run(["xrandr", "--setmonitor", ("*" if primary else "") + name,
                      "%d/%dx%d/%d+%d+%d" % (width, width // 4, height, height // 4, left, top), "none"])
        listed = self.run(["xrandr", "--listmonitors"]).decode()
        check(listed.startswith("Monitors: %d" % len(monitors)), "the monitors are not set: " + listed)
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wait_until("the window manager", lambda: b"window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))


def crop(picture, left, top, width, height):
    return Picture(width, height, [row[3 * left:3 * (left + width)] for row in picture.rows[top:top + height]])


def all_black(picture):
    return all(not row.strip(b"\0") for row in picture.rows)


def fit(home, tmp, photo, size):
    out = os.path.join(tmp, "fit-%dx%d.bmp" % size)
    subprocess.run([home.tool("velmora-img"), "fit", photo, out, "--size", "%dx%d" % size], check=True)
    from x11_e2e import read_bmp
    return read_bmp(out)


# A 1024 x 768 monitor with an 800 x 600 one right of it, on a screen of 1824 x 768.
LEFT = ("LEFT", 0, 0, 1024, 768)
RIGHT = ("RIGHT", 1024, 0, 800, 600)
LAYOUTS = [
    ("the right one primary", [LEFT + (False,), RIGHT + (True,)], RIGHT),
    ("none marked primary: the first", [LEFT + (False,), RIGHT + (False,)], LEFT),
]


def run_show_on_two_monitors(build, window_manager):
    for what, monitors, primary in LAYOUTS:
        tmp = tempfile.mkdtemp(prefix="velmora-monitors-")
        x = None
        s = None
        try:
            x = DummyServer(tmp, (1824, 768), monitors, window_manager=window_manager)
            home = Home(tmp, build)
            photo = os.path.join(home.pictures, "photo.jpg")
            shutil.copyfile(real_photo(), photo)
            home.set_data_folder(home.pictures)
            home.set_delay(30)
            s = Saver(x, home, "/s")
            s.wait_line("show-window")
            s.wait_line("messages", count=2)  # the first picture's wipe is over
            screen = x.screenshot()
            check((screen.width, screen.height) == (1824, 768), "%s: the screen is %dx%d" % (what, screen.width,
                                                                                           screen.height))
            _, left, top, width, height = primary
            shown = crop(screen, left, top, width, height)
            expected = fit(home, tmp, photo, (width, height))
            results = []
            for e in (expected, expected.mirrored()):
                for right in (False, True):
                    box = caption_box(width, height, right)
                    results.append((differences(shown, e, skip=box), region_differences(shown, e, box), right))
            best = min(results)
            check(best[0] == 0, "%s: the primary monitor differs from the fitted photograph in %d pixels outside "
                  "the caption" % (what, best[0]))
            check(best[1] > 200, "%s: no caption in the primary monitor's bottom corner" % what)
            # Everything else is black: the other monitor, and the part of the screen below the
            # smaller one.
            for name, l, t, w, h in (LEFT, RIGHT, ("below", 1024, 600, 800, 168)):
                if (name, l, t, w, h) == primary:
                    continue
                check(all_black(crop(screen, l, t, w, h)), "%s: %s is not black" % (what, name))
            x.hold_key("a")
            check(s.wait_exit() == 0, "%s: the saver failed" % what)
        finally:
            if s is not None:
                s.stop()
            if x is not None:
                x.close()
            shutil.rmtree(tmp, ignore_errors=True)


def test_the_picture_fills_the_primary_monitor_and_the_other_stays_black(build):
    run_show_on_two_monitors(build, window_manager=False)


def test_under_a_window_manager_too(build):
    run_show_on_two_monitors(build, window_manager=True)


TESTS = [test_the_picture_fills_the_primary_monitor_and_the_other_stays_black, test_under_a_window_manager_too]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    passed = failed = 0
    for test in TESTS:
        if wanted and not any(w in test.__name__ for w in wanted):
            continue
        started = time.monotonic()
        try:
            test(build)
            passed += 1
            print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - started), flush=True)
        except Exception as e:  # noqa: BLE001 - every failure is reported the same way
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e), flush=True)
            if not isinstance(e, Failure):
                traceback.print_exc()
    print("monitors-e2e: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
