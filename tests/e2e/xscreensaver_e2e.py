#!/usr/bin/env python3
"""End-to-end tests of velmora as a display mode of XScreenSaver, each on an X server of its own.

The real daemon (Debian's xscreensaver) runs velmora --root when it blanks the screen and ends it
with SIGTERM when it unblanks. XScreenSaver launches no display mode as root: as root, the X
server, the daemon, xscreensaver-command and the mode run as the user nobody, with a home folder
of their own; otherwise as the user running the tests. The mode is also run directly with
--window-id, --window and on windows that go away.

usage: xscreensaver_e2e.py BUILD_DIR [TEST_NAME ...]
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_e2e import (Failure, caption_box, check, differences, read_bmp, read_ppm, real_photo,  # noqa: E402
                     region_differences, wait_until)

TIMEOUT = 30.0
SCREEN = (640, 480)
END_LIMIT = 2.0  # seconds from XScreenSaver's end request to the mode's end


class Account:
    """Whom the processes run as: nobody when the tests run as root, else the user itself."""

    def __init__(self):
        self.switch = os.geteuid() == 0
        if self.switch:
            import pwd
            entry = pwd.getpwnam("nobody")
            self.uid, self.gid = entry.pw_uid, entry.pw_gid
        else:
            self.uid, self.gid = os.geteuid(), os.getegid()

    def popen(self, args, **kwargs):
        if self.switch:
            kwargs.update(user=self.uid, group=self.gid, extra_groups=[])
        return subprocess.Popen(args, **kwargs)

    def run(self, args, env, check_code=True, timeout=TIMEOUT):
        p = self.popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out, _ = p.communicate(timeout=timeout)
        if check_code and p.returncode != 0:
            raise Failure("%s failed (code %d)" % (" ".join(args), p.returncode))
        return out

    def own(self, path):
        for root, dirs, files in os.walk(path):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, self.uid, self.gid)


class Fixture:
    """An X server, a home folder with the programs, a data folder of one photograph."""

    def __init__(self, build, account, size):
        self.account = account
        self.size = size
        self.tmp = tempfile.mkdtemp(prefix="velmora-xss-")
        os.chmod(self.tmp, 0o755)
        self.home = os.path.join(self.tmp, "home")
        self.bin = os.path.join(self.tmp, "bin")
        self.pictures = os.path.join(self.home, "Pictures")
        for d in (self.home, self.bin, self.pictures):
            os.makedirs(d)
        # Copies the user may run, wherever the build lies.
        for program in ("src/velmora", "tools/velmora-registry/velmora-registry", "tools/velmora-img/velmora-img",
                        "tests/e2e/velmora-e2e-parent"):
            shutil.copy2(os.path.join(build, program), self.bin)
        # A photograph as a camera or a download gives it (2560 x 1600).
        self.photo = os.path.join(self.pictures, "photo.jpg")
        shutil.copyfile(real_photo(), self.photo)
        with open(os.path.join(self.pictures, "config.ini"), "w") as f:
            f.write("[Main]\nImageDelay=30\n")
        self.ready = os.path.join(self.tmp, "ready.txt")
        self.env = {"HOME": self.home, "PATH": self.bin + ":/usr/bin:/bin", "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"), "VELMORA_READY_FILE": self.ready,
                    "LANG": "C.UTF-8"}
        account.own(self.tmp)
        self.processes = []
        self.x = self.start_x()
        self.tool("velmora-registry", "set-datafolder", self.pictures)

    def start_x(self):
        read_end, write_end = os.pipe()
        x = self.account.popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten",
                                "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=self.env)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        self.processes.append(x)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        return x

    def start(self, args, log=None, env=None):
        out = open(log, "w") if log else subprocess.DEVNULL
        p = self.account.popen(args, env=dict(self.env, **(env or {})), stdout=out, stderr=subprocess.STDOUT)
        self.processes.append(p)
        return p

    def tool(self, *args):
        return self.account.run([os.path.join(self.bin, args[0])] + list(args[1:]), self.env)

    def lines(self):
        try:
            with open(self.ready) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, count=1, process=None):
        regex = re.compile(pattern)

        def seen():
            if process is not None and process.poll() is not None:
                raise Failure("the mode ended (code %s) while waiting for '%s'" % (process.returncode, pattern))
            found = [l for l in self.lines() if regex.fullmatch(l)]
            return found if len(found) >= count else None

        return wait_until("'%s' x%d" % (pattern, count), seen, TIMEOUT)

    def screenshot(self, window="root"):
        xwd = self.account.run(["xwd", "-silent"] + (["-root"] if window == "root" else ["-id", str(window)]), self.env)
        return read_ppm(subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd, stdout=subprocess.PIPE,
                                       check=True).stdout)

    def fit(self, size):
        out = os.path.join(self.tmp, "fit-%dx%d.bmp" % size)
        subprocess.run([os.path.join(self.bin, "velmora-img"), "fit", self.photo, out, "--size", "%dx%d" % size],
                       check=True)
        return read_bmp(out)

    def parent(self, size, at=None):
        p = self.account.popen([os.path.join(self.bin, "velmora-e2e-parent"), "%dx%d" % size], env=self.env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.processes.append(p)
        window = int(p.stdout.readline())
        if at is not None:
            self.account.run(["xdotool", "windowmove", "--sync", str(window), str(at[0]), str(at[1])], self.env)
        return p, window

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def check_fitted(f, picture, size):
    """The picture is velmora-img's fit of the photograph (perhaps mirrored) outside the caption
    box, and the caption is in one bottom corner."""
    fitted = f.fit(size)
    results = []
    for expected in (fitted, fitted.mirrored()):
        for right in (False, True):
            box = caption_box(size[0], size[1], right)
            results.append((differences(picture, expected, skip=box), region_differences(picture, expected, box), right))
    best = min(results)
    check(best[0] == 0, "the picture differs from the fitted photograph in %d pixels outside the caption" % best[0])
    check(best[1] > 200, "no caption in the bottom %s corner" % ("right" if best[2] else "left"))


def ended_cleanly(f):
    check(f.lines()[-1:] == ["window-show-end 0 0"], "no clean end with empty tables: %s" % f.lines()[-3:])


def wait_gone(pid, timeout):
    """Waits until a process (not ours to reap) is gone; returns the seconds it took."""
    started = time.monotonic()

    def gone():
        try:
            with open("/proc/%d/stat" % pid) as s:
                return s.read().split(") ")[1].startswith("Z")  # ended, not yet reaped
        except FileNotFoundError:
            return True

    wait_until("process %d to end" % pid, gone, timeout, step=0.005)
    return time.monotonic() - started


PREFERENCES = """\
mode:		one
selected:	0
lock:		False
fade:		False
unfade:		False
splash:		False
timeout:	1:00:00
programs:	"Velmora"  velmora --root  \\n\\
"""


def test_xscreensaver_runs_the_mode_and_ends_it(f):
    with open(os.path.join(f.home, ".xscreensaver"), "w") as p:
        p.write(PREFERENCES)
    f.account.own(f.home)
    log = os.path.join(f.tmp, "xscreensaver.log")
    f.start(["xscreensaver", "-no-splash", "-verbose"], log=log)
    wait_until("the XScreenSaver daemon", lambda: f.account.run(["xscreensaver-command", "-version"], f.env,
                                                                check_code=False, timeout=10))
    f.account.run(["xscreensaver-command", "-activate"], f.env)
    shown = f.wait_line(r"window-show \d+ \d+ \d+")[0].split()
    check((int(shown[2]), int(shown[3])) == SCREEN, "the mode was given a window of %sx%s" % tuple(shown[2:]))
    f.wait_line("messages", count=2)  # the first picture's wipe is over
    screen = f.screenshot()
    check_fitted(f, screen, SCREEN)
    forked = wait_until("the fork in the daemon's log", lambda: re.search(r'forked "velmora --root" in pid (\d+) on window '
                                                                          r'(0x[0-9a-f]+)', open(log).read()))
    pid, window = int(forked.group(1)), int(forked.group(2), 16)
    check(window == int(shown[1]), "the mode drew into %s, the daemon gave 0x%x" % (shown[1], window))
    started = time.monotonic()
    f.account.run(["xscreensaver-command", "-deactivate"], f.env)
    wait_gone(pid, 10)
    seconds = time.monotonic() - started
    print("  figure: xscreensaver-command -deactivate to the end of the mode: %.0f ms" % (1000 * seconds), flush=True)
    check(seconds < END_LIMIT, "the mode ended %.2f s after the deactivation" % seconds)
    ended_cleanly(f)
    f.account.run(["xscreensaver-command", "-exit"], f.env, check_code=False)


WINDOW = (800, 600)


def test_the_mode_in_a_given_window_shows_the_fitted_photograph_and_ends_on_signals(f):
    for sig in (signal.SIGTERM, signal.SIGINT):
        os.remove(f.ready) if os.path.exists(f.ready) else None
        parent, window = f.parent(WINDOW)
        mode = f.start(["velmora", "--window-id", "0x%x" % window])
        f.wait_line("messages", count=2, process=mode)
        check_fitted(f, f.screenshot(window), WINDOW)
        mode.send_signal(sig)
        check(mode.wait(5) == 0, "%s: the mode ended with %s" % (sig.name, mode.returncode))
        ended_cleanly(f)
        parent.stdin.write(b"destroy\n")
        parent.stdin.flush()


def test_the_mode_ends_when_its_window_goes(f):
    parent, window = f.parent(WINDOW)
    mode = f.start(["velmora", "--window-id", str(window)])
    f.wait_line(r"decode \d+ \d+", process=mode)
    parent.stdin.write(b"destroy\n")
    parent.stdin.flush()
    check(mode.wait(5) == 0, "the mode ended with %s" % mode.returncode)
    ended_cleanly(f)


def test_one_mode_per_window_runs_side_by_side(f):
    # XScreenSaver starts one process per monitor: no marker keeps the second from running.
    modes = []
    for size, at in (((320, 240), (0, 0)), ((400, 300), (340, 0))):
        parent, window = f.parent(size, at)
        modes.append((f.start(["velmora", "--window-id", str(window)]), window, size))
    f.wait_line("messages", count=4)
    for mode, window, size in modes:
        check(mode.poll() is None, "a mode ended beside the other")
        check_fitted(f, f.screenshot(window), size)
    for mode, _, _ in modes:
        mode.terminate()
        check(mode.wait(5) == 0, "a mode ended with %s" % mode.returncode)


def middle_line_only(picture):
    """Whether the only lit pixels lie in a band around the middle row."""
    lit_rows = [y for y in range(picture.height) if picture.rows[y].strip(b"\0")]
    return bool(lit_rows) and min(lit_rows) > picture.height // 3 and max(lit_rows) < 2 * picture.height // 3


def test_a_missing_or_empty_folder_is_one_line_on_a_black_window(f):
    empty = os.path.join(f.home, "empty")
    os.makedirs(empty)
    f.account.own(empty)
    for folder, words in ((os.path.join(f.home, "gone"), "is not there"), (empty, "no photos")):
        os.remove(f.ready) if os.path.exists(f.ready) else None
        f.tool("velmora-registry", "set-datafolder", "--force", folder)
        mode = f.start(["velmora", "--window"])
        line = f.wait_line(r"line .*", process=mode)[0]
        check(words in line, "the line says %r" % line)
        window = int(f.wait_line(r"window-show \d+ \d+ \d+")[0].split()[1])
        check(middle_line_only(f.screenshot(window)), "%s: not one line on black" % folder)
        mode.send_signal(signal.SIGTERM)
        check(mode.wait(5) == 0, "the mode ended with %s" % mode.returncode)
        ended_cleanly(f)


def test_a_wrong_command_line_or_window_is_said(f):
    for args, code, words in ((["--window-id", "0x12ab"], 1, "there is no window 0x12ab"),
                              (["--window-id", "twelve"], 2, "is no window id"),
                              (["--root", "--fps"], 2, "unknown option")):
        p = f.account.popen(["velmora"] + args, env=f.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate(timeout=10)[0].decode()
        check(p.returncode == code and words in out, "%s: code %s, said %r" % (args, p.returncode, out))


# The daemon's screen, and a screen that holds the 800 x 600 windows of the direct runs whole.
LARGE = (1024, 768)
TESTS = [
    (test_xscreensaver_runs_the_mode_and_ends_it, SCREEN),
    (test_the_mode_in_a_given_window_shows_the_fitted_photograph_and_ends_on_signals, LARGE),
    (test_the_mode_ends_when_its_window_goes, LARGE),
    (test_one_mode_per_window_runs_side_by_side, LARGE),
    (test_a_missing_or_empty_folder_is_one_line_on_a_black_window, LARGE),
    (test_a_wrong_command_line_or_window_is_said, LARGE),
]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    account = Account()
    passed = failed = 0
    for test, size in TESTS:
        if wanted and not any(w in test.__name__ for w in wanted):
            continue
        started = time.monotonic()
        fixture = None
        try:
            fixture = Fixture(build, account, size)
            test(fixture)
            passed += 1
            print("PASS %s (%.1f s)" % (test.__name__, time.monotonic() - started), flush=True)
        except Exception as e:  # noqa: BLE001 - every failure is reported the same way
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e), flush=True)
            if not isinstance(e, Failure):
                traceback.print_exc()
            if fixture is not None:
                print("  ready lines: %s" % [l for l in fixture.lines() if l != "messages"][-8:])
        finally:
            if fixture is not None:
                fixture.close()
    print("xscreensaver-e2e: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
