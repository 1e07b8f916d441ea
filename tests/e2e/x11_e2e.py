#!/usr/bin/env python3
"""End-to-end tests of velmora on X11, each on an X server of its own (Xvfb).

Every step waits for a ready signal: a line in the file named by VELMORA_READY_FILE (see
src/platform/x11/Ready.h), a window that appears, a property that is set, a process that ends.
The tests start and end every process they need.

usage: x11_e2e.py BUILD_DIR [TEST_NAME ...]
"""

import atexit
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

TIMEOUT = 30.0  # longest wait for any one ready signal
SCREEN = (640, 480)
CAPTION = "Velmora 2.1. Press ESC for extra options."
TITLE = "Velmora 2.1"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(what, predicate, timeout=TIMEOUT, step=0.01):
    """Polls a condition that some process will make true; fails after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


# ---- pictures ---------------------------------------------------------------------------------

class Picture:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows  # rows: top-down, RGB bytes

    def pixel(self, x, y):
        i = 3 * x
        r = self.rows[y]
        return (r[i], r[i + 1], r[i + 2])

    def mirrored(self):
        rows = []
        for row in self.rows:
            px = [row[i:i + 3] for i in range(0, len(row), 3)]
            rows.append(b"".join(reversed(px)))
        return Picture(self.width, self.height, rows)


def read_ppm(data):
    m = re.match(rb"P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+(\d+)\s", data)
    check(m is not None, "not a PPM picture")
    w, h = int(m.group(1)), int(m.group(2))
    body = data[m.end():]
    return Picture(w, h, [body[y * w * 3:(y + 1) * w * 3] for y in range(h)])


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", path + " is no BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h, planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    check(bits in (24, 32) and compression in (0, 3), "unexpected BMP format in " + path)
    bpp = bits // 8
    stride = (w * bpp + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y
        row = data[offset + src * stride: offset + src * stride + w * bpp]
        rgb = bytearray()
        for x in range(w):
            b, g, r = row[x * bpp:x * bpp + 3]
            rgb += bytes((r, g, b))
        rows.append(bytes(rgb))
    return Picture(w, abs(h), rows)


def write_ppm(path, width, height, pixel):
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (width, height))
        for y in range(height):
            f.write(bytes(c for x in range(width) for c in pixel(x, y)))


def make_jpeg(path, width, height, seed):
    """A picture with gradients and edges, so that a wrong scaling or mirroring shows."""
    ppm = path + ".ppm"

    def pixel(x, y):
        r = (x * 255 // width + seed * 40) % 256
        g = (y * 255 // height + seed * 70) % 256
        b = 255 if ((x // 37 + y // 23 + seed) % 3 == 0) else (x * y) % 200
        if x < width // 5:  # a band on one side tells mirrored from plain
            return (250, 250, 30)
        return (r, g, b)

    write_ppm(ppm, width, height, pixel)
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "92", ppm], stdout=out, check=True)
    os.remove(ppm)


# ---- photographs ------------------------------------------------------------------------------

# Real photography: the 2560 x 1600 pictures of Debian's plasma-workspace-wallpapers
# (scripts/packages/x11.txt). Without the package, photo-like content is generated instead.
WALLPAPERS = "/usr/share/wallpapers"
MOSAIC = ("Autumn", "ColorfulCups", "Path", "BytheWater", "EveningGlow", "FallenLeaf")
_photos = None


def photo_folder():
    """A folder kept for the whole run: the large photograph takes seconds to make."""
    global _photos
    if _photos is None:
        _photos = tempfile.mkdtemp(prefix="velmora-e2e-photos-")
        atexit.register(shutil.rmtree, _photos, True)
    return _photos


def wallpaper(name):
    path = os.path.join(WALLPAPERS, name, "contents", "images", "2560x1600.jpg")
    return path if os.path.exists(path) else None


def generated_photo(ppm, width, height):
    # Plasma fractal texture over gradients, with fine noise: calm areas and detail.
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-seed", "7", "plasma:green-blue", "(", "-size",
                    "%dx%d" % (width, height), "gradient:orange-navy", ")", "-compose", "overlay", "-composite",
                    "-attenuate", "0.4", "+noise", "Gaussian", ppm], check=True)


def real_photo():
    """A photograph as a download gives it: 2560 x 1600, baseline."""
    path = wallpaper(MOSAIC[0])
    if path:
        return path
    out = os.path.join(photo_folder(), "photo-2560x1600.jpg")
    if not os.path.exists(out):
        generated_photo(out + ".ppm", 2560, 1600)
        subprocess.run(["cjpeg", "-quality", "90", "-outfile", out, out + ".ppm"], check=True)
        os.remove(out + ".ppm")
    return out


BIG = (6000, 4000)


def big_photo():
    """A 24-megapixel progressive photograph, 6000 x 4000: the wallpapers' photographs in a 3 x 2
    mosaic, scaled and cropped to size, encoded as cameras do (quality 90, 4:2:0)."""
    out = os.path.join(photo_folder(), "photo-%dx%d-progressive.jpg" % BIG)
    if os.path.exists(out):
        return out
    ppm = out + ".ppm"
    tiles = [wallpaper(name) for name in MOSAIC]
    if all(tiles):
        subprocess.run(["convert", "("] + tiles[:3] + ["+append", ")", "("] + tiles[3:] +
                       ["+append", ")", "-append", "-resize", "%dx%d^" % BIG, "-gravity", "center", "-extent",
                        "%dx%d" % BIG, ppm], check=True)
    else:
        generated_photo(ppm, *BIG)
    subprocess.run(["cjpeg", "-quality", "90", "-progressive", "-outfile", out, ppm], check=True)
    os.remove(ppm)
    return out


def djpeg_seconds(path, runs=3):
    """The best wall time of libjpeg's own decoder over the file: the decode alone."""
    best = None
    for _ in range(runs):
        started = time.monotonic()
        subprocess.run(["djpeg", "-dct", "int", "-outfile", os.devnull, path], check=True)
        elapsed = time.monotonic() - started
        best = elapsed if best is None else min(best, elapsed)
    return best


def figure(text):
    """A measured figure, printed under the test's result."""
    print("  figure: " + text, flush=True)


# ---- the X server -----------------------------------------------------------------------------

class XServer:
    def __init__(self, size=SCREEN, window_manager=False, depth=24):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx%d" % (size + (depth,)), "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        # The server writes its display number and a newline once it accepts clients.
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.process.kill()
            self.process.wait()
            raise Failure("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.size = size
        self.env = dict(os.environ, DISPLAY=self.display)
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wait_until("the window manager", lambda: b"window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def run(self, args, check=True, input=None):
        return subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=check, input=input).stdout

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args]).decode()

    def hold_key(self, key, seconds=0.2):
        # A key held 200 ms: a polling watch cannot miss it.
        self.xdotool("keydown", key, "sleep", str(seconds), "keyup", key)

    def screenshot(self, window="root"):
        xwd = self.run(["xwd", "-silent"] + (["-root"] if window == "root" else ["-id", str(window)]))
        return read_ppm(subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd, stdout=subprocess.PIPE,
                                       check=True).stdout)

    def shows_anything(self):
        """Whether any pixel of the screen is not black (read straight from xwd: fast enough to poll)."""
        data = self.run(["xwd", "-silent", "-root"])
        (header_size, _, _, _, width, height, _, byte_order, _, _, _, bits, stride, _, red, green, blue, _, _,
         colours) = struct.unpack_from(">20I", data)
        check(bits == 32, "unexpected xwd pixel size %d" % bits)
        pixels = data[header_size + 12 * colours:header_size + 12 * colours + stride * height]
        # The bytes that hold colour; the fourth byte of each pixel is padding, whatever it holds.
        for mask in (red, green, blue):
            shift = (mask & -mask).bit_length() - 1
            index = shift // 8 if byte_order == 0 else 3 - shift // 8
            if pixels[index::4].strip(b"\0"):
                return True
        return False

    def close(self):
        for p in (self.wm, self.process):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# ---- the saver --------------------------------------------------------------------------------

class Home:
    """The folders a run of the saver sees: registry stand-in, data folder, Windows folder."""

    def __init__(self, root, build):
        self.root = root
        self.build = build
        self.config = os.path.join(root, "config")
        self.data_home = os.path.join(root, "data")
        self.runtime = os.path.join(root, "run")
        self.pictures = os.path.join(root, "pictures")
        for d in (self.config, self.data_home, self.runtime, self.pictures):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data_home, XDG_RUNTIME_DIR=self.runtime)

    def set_data_folder(self, folder, force=False):
        # force: a folder the tool would refuse (missing, no pictures), for the saver's own checks
        subprocess.run([self.tool("velmora-registry"), "set-datafolder"] + (["--force"] if force else []) + [folder],
                       env=dict(os.environ, **self.env), check=True)

    def set_delay(self, seconds):
        with open(os.path.join(self.pictures, "config.ini"), "w") as f:
            f.write("[Main]\nImageDelay=%s\n" % seconds)

    def config_ini(self):
        path = os.path.join(self.pictures, "config.ini")
        return open(path).read() if os.path.exists(path) else None

    def wallpaper(self):
        return os.path.join(self.data_home, "velmora", "Screensaver_Wallpaper.bmp")

    def tool(self, name):
        for sub in ("src", "tools/velmora-registry", "tools/velmora-img", "tests/e2e"):
            path = os.path.join(self.build, sub, name)
            if os.path.exists(path):
                return path
        raise Failure("not built: " + name)


class Saver:
    count = 0

    def __init__(self, x, home, *args, changes=None):
        Saver.count += 1
        self.ready_path = os.path.join(home.root, "ready-%d.txt" % Saver.count)
        self.log_path = os.path.join(home.root, "saver-%d.log" % Saver.count)
        self.log = open(self.log_path, "w")
        env = dict(x.env, **home.env, VELMORA_READY_FILE=self.ready_path)
        env.update(changes or {})
        env = {k: v for k, v in env.items() if v is not None}  # None: not in the environment
        self.started = time.monotonic()
        self.process = subprocess.Popen([home.tool("velmora")] + list(args), env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def lines(self):
        try:
            with open(self.ready_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, count=1, after=0):
        """Waits until `count` lines from index `after` on match; returns the index past the last."""
        regex = re.compile(pattern)

        def seen():
            found = 0
            lines = self.lines()
            for i in range(after, len(lines)):
                if regex.fullmatch(lines[i]):
                    found += 1
                    if found == count:
                        return i + 1
            if self.process.poll() is not None:
                raise Failure("the saver ended (code %s) while waiting for '%s'" % (self.process.returncode, pattern))
            return None

        return wait_until("'%s' x%d from the saver" % (pattern, count), seen)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the saver did not end")

    def alive(self):
        return self.process.poll() is None

    def wait_end(self, timeout=10):
        """Waits for the saver's end and returns when it ended (time.monotonic, to a millisecond)."""
        try:
            fd = os.pidfd_open(self.process.pid)
        except (AttributeError, OSError):  # no pidfd, or already reaped
            fd = None
        if fd is not None:
            try:
                ready = select.select([fd], [], [], timeout)[0]
            finally:
                os.close(fd)
            ended = time.monotonic()
            check(ready, "the saver did not end")
        else:
            wait_until("the saver's end", lambda: self.process.poll() is not None, timeout, step=0.001)
            ended = time.monotonic()
        check(self.process.wait() == 0, "the saver failed (code %s)" % self.process.returncode)
        return ended

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


# ---- comparisons ------------------------------------------------------------------------------

def caption_box(width, height, right):
    """Where the caption may be drawn: its cell (12 px high below 768 lines, 215 px wide in
    Liberation Sans bold), the random shift of -2..+1, the outline and the glyphs' overhang."""
    cx, cy, margin = 215, 12, 6
    top = height - cy - 12 - 2 - 1 - margin
    if right:
        return (width - cx - 16 - 2 - 1 - margin, top, width, height)
    return (0, top, 16 + 1 + 1 + cx + margin, height)


def differences(a, b, skip=None):
    check((a.width, a.height) == (b.width, b.height), "sizes differ: %dx%d and %dx%d" % (a.width, a.height, b.width, b.height))
    count = 0
    for y in range(a.height):
        ra, rb = a.rows[y], b.rows[y]
        if ra == rb:
            continue
        for x in range(a.width):
            if skip and skip[0] <= x < skip[2] and skip[1] <= y < skip[3]:
                continue
            if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
                count += 1
    return count


def region_differences(a, b, box):
    count = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if a.pixel(x, y) != b.pixel(x, y):
                count += 1
    return count


# ---- the tests --------------------------------------------------------------------------------

class Fixture:
    def __init__(self, build, window_manager=False, pictures=1, depth=24, size=SCREEN):
        self.tmp = tempfile.mkdtemp(prefix="velmora-e2e-")
        self.x = XServer(size=size, window_manager=window_manager, depth=depth)
        self.home = Home(self.tmp, build)
        self.savers = []
        self.parents = []
        self.files = []
        for i in range(pictures):
            path = os.path.join(self.home.pictures, "picture%d.jpg" % i)
            make_jpeg(path, 900 - 70 * i, 620 + 40 * i, i)
            self.files.append(path)
        self.home.set_data_folder(self.home.pictures)
        self.home.set_delay(30)

    def folder(self, name, pictures, delay=30):
        """A data folder of its own holding these pictures (hard links), set as the saver's."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder)
        for picture in pictures:
            target = os.path.join(folder, os.path.basename(picture))
            try:
                os.link(picture, target)
            except OSError:  # another file system, or the file's links used up
                shutil.copyfile(picture, target)
        with open(os.path.join(folder, "config.ini"), "w") as f:
            f.write("[Main]\nImageDelay=%d\n" % delay)
        self.home.set_data_folder(folder)
        return folder

    def saver(self, *args, env=None):
        s = Saver(self.x, self.home, *args, changes=env)
        self.savers.append(s)
        return s

    def show(self, env=None):
        """A running show that polls its input."""
        s = self.saver("/s", env=env)
        s.wait_line("show-window")
        s.wait_line(r"polls \d+")
        return s

    def preview_parent(self, size=(152, 112)):
        """A foreign window for the preview, destroyed with the fixture; returns its id."""
        parent = subprocess.Popen([self.home.tool("velmora-e2e-parent"), "%dx%d" % size], env=self.x.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.parents.append(parent)
        return int(parent.stdout.readline())

    def fit(self, picture, size):
        out = os.path.join(self.tmp, "fit-%dx%d.bmp" % size)
        subprocess.run([self.home.tool("velmora-img"), "fit", picture, out, "--size", "%dx%d" % size], check=True)
        return read_bmp(out)

    def close(self):
        for s in self.savers:
            s.stop()
        for p in self.parents:
            p.kill()
            p.wait()
        self.x.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def test_show_fits_the_picture_and_signs_it(f):
    s = f.show()
    s.wait_line("messages", count=2)  # the first picture's wipe is over
    screen = f.x.screenshot()
    fitted = f.fit(f.files[0], SCREEN)
    # The screen holds the image library's own fit of the picture (mirrored on a mirrored
    # pass) pixel for pixel, except where the caption is; the caption is in one bottom corner.
    w, h = SCREEN
    results = []
    for expected in (fitted, fitted.mirrored()):
        for right in (False, True):
            box = caption_box(w, h, right)
            results.append((differences(screen, expected, skip=box), region_differences(screen, expected, box), right))
    best = min(results)
    check(best[0] == 0, "the screen differs from the fitted picture in %d pixels outside the caption" % best[0])
    check(best[1] > 200, "no caption in the bottom %s corner" % ("right" if best[2] else "left"))
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")


def test_a_held_key_ends_the_show(f):
    s = f.show()
    f.x.hold_key("space")
    check(s.wait_exit() == 0, "the saver failed")


def tap(f, key):
    # Pressed and released at once: far shorter than the watch's 50 ms between reads.
    f.x.xdotool("keydown", key, "keyup", key)


def went_on(s, index, notes=2):
    """Whether the show read its input `notes` x 10 more times after line `index` (else it ended)."""
    try:
        s.wait_line(r"polls \d+", count=notes, after=index)
        return True
    except Failure:
        if s.alive():
            raise
        return False


TAPPED_KEYS = ["a", "space", "Return", "Left", "F5"]


def test_every_short_tap_ends_the_show(f):
    for i in range(25):
        key = TAPPED_KEYS[i % len(TAPPED_KEYS)]
        s = f.show()
        tap(f, key)
        check(not went_on(s, len(s.lines())), "tap %d (%s) was missed" % (i + 1, key))
        check(s.wait_exit() == 0, "the saver failed")
    # Esc keeps its meaning: a tap opens the extras menu, the show goes on.
    s = f.show()
    tap(f, "Escape")
    s.wait_line(r"menu \d+ \d+")
    f.x.xdotool("key", "Down", "Down", "Down", "Down", "Return")
    s.wait_line("menu-done 104")
    check(s.wait_exit() == 0, "the saver failed")


def test_a_small_movement_does_not_end_the_show_a_large_one_does(f):
    s = f.show()
    f.x.xdotool("mousemove_relative", "--", 10, 0)
    seen = s.wait_line(r"mouse-read 10 0 0")
    # Ten polls and more after the one that saw the movement: the show went on.
    s.wait_line(r"polls \d+", count=2, after=seen)
    check(s.alive(), "a movement of 10 pixels ended the show")
    f.x.xdotool("mousemove_relative", "--", -40, 0)
    check(s.wait_exit() == 0, "the saver failed")


def test_a_movement_into_the_corner_still_ends_the_show(f):
    s = f.show()
    w, h = SCREEN
    location = f.x.xdotool("getmouselocation")
    check("x:%d y:%d" % (w - 1, h - 1) in location, "the pointer is not parked in the corner: " + location)
    f.x.xdotool("mousemove_relative", 40, 40)  # the pointer cannot move, the mouse did
    check(s.wait_exit() == 0, "the saver failed")


def open_menu(f, s, seconds=0.2):
    f.x.hold_key("Escape", seconds)
    return s.wait_line(r"menu \d+ \d+")


def test_continue_goes_on_with_the_show(f):
    s = f.show()
    # Esc held past the keyboard's repeat delay (660 ms here): its repeats do not close the menu.
    open_menu(f, s, seconds=1.2)
    f.x.xdotool("key", "Down", "Down", "Down", "Return")
    done = s.wait_line(r"menu-done \d+")
    check("menu-done 103" in s.lines(), "the menu closed with %s" % s.lines()[done - 1])
    s.wait_line(r"polls \d+", count=2, after=done)
    check(s.alive(), "Continue ended the show")
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")


def test_set_as_desktop_background_writes_the_picture_and_shows_it_on_the_root(f):
    s = f.show()
    open_menu(f, s)
    f.x.xdotool("key", "Down", "Down", "Return")
    s.wait_line("menu-done 102")
    s.wait_line("root-background .*Screensaver_Wallpaper.bmp")
    check(s.alive(), "the show ended")
    wallpaper = read_bmp(f.home.wallpaper())
    check((wallpaper.width, wallpaper.height) == SCREEN, "the wallpaper is not of the screen's size")
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")
    # With the show gone the root window shows the picture as it was shown.
    check(differences(f.x.screenshot(), wallpaper) == 0, "the root window does not show the wallpaper")
    check(b"pixmap id" in f.x.run(["xprop", "-root", "_XROOTPMAP_ID"]), "_XROOTPMAP_ID is not set")


def test_close_ends_the_show(f):
    s = f.show()
    open_menu(f, s)
    f.x.xdotool("key", "Down", "Down", "Down", "Down", "Return")
    s.wait_line("menu-done 104")
    check(s.wait_exit() == 0, "the saver failed")


# The environments a show may be started with on one display: the session's, one without a
# runtime folder (started from a cron job or over ssh), and one of another runtime folder.
ENVIRONMENTS = [{}, {"XDG_RUNTIME_DIR": None}, {"XDG_RUNTIME_DIR": "/nonexistent/runtime"}]


def test_one_show_per_display_whatever_the_environment(f):
    for first_env in ENVIRONMENTS[:2]:
        first = f.show(env=first_env)
        for env in ENVIRONMENTS:
            second = f.saver("/s", env=env)
            check(second.wait_exit(timeout=10) == 0, "the second saver failed")
            check("show-window" not in second.lines(), "a second show ran beside one started with %r (itself %r)" %
                  (first_env, env))
        check(first.alive(), "the first show ended")
        f.x.hold_key("a")
        check(first.wait_exit() == 0, "the saver failed")


def test_one_show_at_a_time_and_a_crashed_one_blocks_nothing(f):
    first = f.show()
    second = f.saver("/s")
    check(second.wait_exit() == 0, "the second saver failed")
    check("show-window" not in second.lines(), "the second saver showed a window")
    os.kill(first.process.pid, signal.SIGKILL)
    first.process.wait()
    # Killed: nothing of it is left that could block the next show, whatever its environment.
    for env in ENVIRONMENTS[:2]:
        third = f.show(env=env)
        f.x.hold_key("a")
        check(third.wait_exit() == 0, "the saver failed")


def dialog_origin(f):
    window = f.x.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % re.escape(TITLE)]).split()[0]
    geometry = f.x.xdotool("getwindowgeometry", window.decode())
    m = re.search(r"Position: (\d+),(\d+)", geometry)
    size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
    check(size.groups() == ("397", str(203 + FOLDER_ROW)), "the dialog's client area is %sx%s" % size.groups())
    return int(m.group(1)), int(m.group(2))


def click(f, origin, x, y):
    f.x.xdotool("mousemove", origin[0] + x, origin[1] + y, "click", "1")


# The photos folder row on top moves the rest of the design down by 30 pixels; its Choose...
# button lies at (301, 4), 84 x 26.
FOLDER_ROW = 30
CHOOSE_BUTTON = (301 + 42, 4 + 13)
# The scroll bar lies at (20, 44) in the group box at (12, 5): 276 x 16; Fusion's arrow buttons
# are 14 pixels wide.
RIGHT_ARROW = (12 + 20 + 276 - 7, FOLDER_ROW + 5 + 44 + 8)
TRACK_RIGHT = (12 + 20 + 230, FOLDER_ROW + 5 + 44 + 8)
OK_BUTTON = (221 + 40, FOLDER_ROW + 160 + 14)


def test_the_settings_dialog_stores_the_delay_on_ok(f):
    os.remove(os.path.join(f.home.pictures, "config.ini"))
    s = f.saver("/c")
    s.wait_line("panel 5")
    origin = dialog_origin(f)
    click(f, origin, *RIGHT_ARROW)
    s.wait_line("panel 6")
    click(f, origin, *TRACK_RIGHT)
    s.wait_line("panel 16")
    click(f, origin, *OK_BUTTON)
    check(s.wait_exit() == 0, "the saver failed")
    check(f.home.config_ini() == "[Main]\nImageDelay=16\n", "config.ini holds %r" % f.home.config_ini())


def test_cancel_writes_the_loaded_delay_back(f):
    f.home.set_delay("016")
    s = f.saver("/c")
    s.wait_line("panel 16")
    origin = dialog_origin(f)
    click(f, origin, *RIGHT_ARROW)
    s.wait_line("panel 17")
    f.x.xdotool("key", "Escape")
    check(s.wait_exit() == 0, "the saver failed")
    check(f.home.config_ini() == "[Main]\nImageDelay=16\n", "config.ini holds %r" % f.home.config_ini())


# The proportions check box lies at (20, 62) in the delay group: its box is at its left end.
PROPORTIONS_CHECK = (12 + 20 + 6, FOLDER_ROW + 5 + 62 + 8)


def test_the_proportions_check_box_is_stored_on_ok_and_kept_on_cancel(f):
    os.remove(os.path.join(f.home.pictures, "config.ini"))
    s = f.saver("/c")
    s.wait_line("panel 5")
    origin = dialog_origin(f)
    click(f, origin, *PROPORTIONS_CHECK)
    s.wait_line("proportions 1")
    click(f, origin, *OK_BUTTON)
    check(s.wait_exit() == 0, "the saver failed")
    check(f.home.config_ini() == "[Main]\nImageDelay=5\nKeepProportions=1\n", "config.ini holds %r" % f.home.config_ini())
    # Opened again it is ticked; untick it and cancel: the file keeps the loaded value.
    s = f.saver("/c")
    s.wait_line("panel 5")
    check("proportions 1" in s.lines(), "the box does not open ticked: %s" % s.lines())
    click(f, dialog_origin(f), *PROPORTIONS_CHECK)
    s.wait_line("proportions 0")
    f.x.xdotool("key", "Escape")
    check(s.wait_exit() == 0, "the saver failed")
    check(f.home.config_ini() == "[Main]\nImageDelay=5\nKeepProportions=1\n", "config.ini holds %r" % f.home.config_ini())


def choose_folder(f, s, origin, folder):
    """Choose... in the dialog, the path typed into the desktop's folder chooser, Enter."""
    click(f, origin, *CHOOSE_BUTTON)
    s.wait_line("chooser-open")
    wait_until("the folder chooser", lambda: visible_windows(f, "^Photos folder$"))
    f.x.xdotool("type", "--delay", "5", folder)
    f.x.xdotool("key", "Return")
    s.wait_line("chooser-done")


def screen_shows_fitted(f, picture):
    """Whether the screen holds the library's fit of the picture outside the caption."""
    screen = f.x.screenshot()
    fitted = f.fit(picture, SCREEN)
    w, h = SCREEN
    return min(differences(screen, e, skip=caption_box(w, h, right)) for e in (fitted, fitted.mirrored())
               for right in (False, True)) == 0


def box_text(f):
    """The text of the box on the screen, copied as Windows copies a box (Ctrl+C)."""
    f.x.xdotool("key", "ctrl+c")
    copied = wait_until("the box's text on the clipboard", lambda: f.x.run(
        ["xclip", "-o", "-selection", "clipboard"], check=False).decode() or None)
    return copied.split("---------------------------\n")[2].strip()


def test_the_photos_folder_is_chosen_in_the_dialog_and_the_show_runs_on_it(f):
    chosen = os.path.join(f.tmp, "Holidays 2026")
    os.makedirs(chosen)
    beach = os.path.join(chosen, "beach.JPEG")
    make_jpeg(beach, 800, 600, 3)
    empty = os.path.join(f.tmp, "empty folder")
    os.makedirs(empty)
    s = f.saver("/c")
    s.wait_line("folder " + re.escape(f.home.pictures) + "$")
    origin = dialog_origin(f)
    # A folder without photos: the user is told, and the row shows it all the same.
    choose_folder(f, s, origin, empty)
    s.wait_line("box " + TITLE)
    text = box_text(f)
    check(text == "The folder %s holds no JPEG photos." % empty, "the box says %r" % text)
    f.x.xdotool("key", "Return")
    s.wait_line("folder " + re.escape(empty) + "$")
    # The one meant, then OK.
    choose_folder(f, s, origin, chosen)
    s.wait_line("folder " + re.escape(chosen) + "$")
    click(f, origin, *OK_BUTTON)
    check(s.wait_exit() == 0, "the saver failed")
    stored = subprocess.run([f.home.tool("velmora-registry"), "get-datafolder"], env=dict(os.environ, **f.home.env),
                            capture_output=True, text=True).stdout.strip()
    check(stored == chosen, "the stored folder is %r" % stored)
    config = open(os.path.join(chosen, "config.ini")).read()
    check(config == "[Main]\nImageDelay=30\n", "the chosen folder's config.ini holds %r" % config)
    # The show runs on it.
    s = f.show()
    s.wait_line("messages", count=2)  # the first picture's wipe is over
    check(screen_shows_fitted(f, beach), "the screen does not show the chosen folder's photo")
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")


def test_a_fresh_home_shows_its_pictures_folder_without_any_set_up(f):
    home = os.path.join(f.tmp, "fresh-home")
    os.makedirs(os.path.join(home, "Pictures"))
    first = os.path.join(home, "Pictures", "first.jpg")
    make_jpeg(first, 700, 500, 1)
    config = os.path.join(home, ".config")
    # No registry stand-in at all, no desktop's folder names: the home's Pictures folder serves.
    s = f.show(env=dict(HOME=home, XDG_CONFIG_HOME=config))
    s.wait_line("messages", count=2)
    check(screen_shows_fitted(f, first), "the screen does not show the Pictures folder's photo")
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")
    check(not os.path.exists(os.path.join(config, "velmora", "registry.ini")), "a folder was stored without asking")


def test_keeping_proportions_puts_black_bars_beside_a_portrait_photo(f):
    for path in f.files:
        os.remove(path)
    portrait = os.path.join(f.home.pictures, "portrait.jpg")
    make_jpeg(portrait, 600, 900, 2)
    with open(os.path.join(f.home.pictures, "config.ini"), "w") as c:
        c.write("[Main]\nImageDelay=30\nKeepProportions=1\n")
    s = f.show()
    s.wait_line("messages", count=2)  # the first picture's wipe is over
    screen = f.x.screenshot()
    # 600 x 900 on 640 x 480: the library's fit to 320 x 480 in the middle, 160 black columns
    # on either side; the caption in a bottom corner.
    w, h = SCREEN
    fitted = f.fit(portrait, (320, 480))
    black = bytes(3 * 160)
    expected = Picture(w, h, [black + fitted.rows[y] + black for y in range(h)])
    results = []
    for e in (expected, expected.mirrored()):
        for right in (False, True):
            box = caption_box(w, h, right)
            results.append((differences(screen, e, skip=box), region_differences(screen, e, box), right))
    best = min(results)
    check(best[0] == 0, "the screen differs from the centred picture in %d pixels outside the caption" % best[0])
    check(best[1] > 200, "no caption in the bottom %s corner" % ("right" if best[2] else "left"))
    for y in (0, h // 2, h - 60):
        check(screen.pixel(0, y) == (0, 0, 0) and screen.pixel(159, y) == (0, 0, 0), "no black bar on the left at %d" % y)
        check(screen.pixel(480, y) == (0, 0, 0) and screen.pixel(639, y) == (0, 0, 0), "no black bar on the right at %d" % y)
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")
    check(f.home.config_ini() == "[Main]\nImageDelay=30\nKeepProportions=1\n", "config.ini holds %r" % f.home.config_ini())


def test_the_preview_paints_into_the_foreign_window_and_ends_with_it(f):
    parent = subprocess.Popen([f.home.tool("velmora-e2e-parent"), "152x112"], env=f.x.env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    try:
        window = int(parent.stdout.readline())
        s = f.saver("/p", str(window))
        s.wait_line("preview-paint")
        painted = f.x.screenshot(window)
        expected = f.fit(f.files[0], (152, 112))
        check(differences(painted, expected) == 0, "the preview differs from the fitted picture")
        parent.stdin.write(b"destroy\n")
        parent.stdin.flush()
        check(s.wait_exit() == 0, "the saver failed")
    finally:
        parent.kill()
        parent.wait()


def test_an_invalid_data_folder_is_reported_and_ends_the_program(f):
    missing = os.path.join(f.tmp, "no-such-folder")
    f.home.set_data_folder(missing, force=True)
    s = f.saver("/s")
    s.wait_line("box " + TITLE)
    # Ctrl+C copies the box the way Windows does: title, text, button.
    f.x.xdotool("key", "ctrl+c")
    rule = "---------------------------\n"
    expected = (rule + TITLE + "\n" + rule + 'Invalid data folder: "%s". Please reinstall Velmora 2.1\n' % missing +
                rule + "OK\n" + rule)
    copied = wait_until("the box's text on the clipboard", lambda: f.x.run(
        ["xclip", "-o", "-selection", "clipboard"], check=False).decode() or None)
    check(copied == expected, "the box says %r" % copied)
    f.x.xdotool("key", "Return")
    check(s.wait_exit() == 0, "the saver failed")
    check("show-window" not in s.lines(), "a show started")


def test_under_a_window_manager_the_menu_stays_above_the_show(f):
    s = f.show()
    w, h = SCREEN
    geometry = f.x.run(["xwininfo", "-name", TITLE]).decode()
    check("-geometry %dx%d+0+0" % (w, h) in geometry, "the show window does not cover the screen")
    open_menu(f, s)
    screen = f.x.screenshot()
    # Fusion's menu is light grey: its left margin, right of the point it opened at, shows.
    light = sum(1 for y in range(h // 2 + 4, h // 2 + 20) for x in range(w // 2 + 2, w // 2 + 10)
                if min(screen.pixel(x, y)) > 200)
    check(light > 100, "the menu is not on the screen above the show")
    f.x.xdotool("key", "Down", "Down", "Down", "Down", "Return")
    check(s.wait_exit() == 0, "the saver failed")


NO_COLOUR_WARNING = ("Your screen is not in high-color or true-color mode which means you will not be able to see "
                     "the images. Please correct this by changing settings in the Control Panel / Display Settings.")
SHOW_REFUSED = ("Sorry, this software works only on High-Color and True-Color displays. You can adjust the color "
                "depth by running Control Panel / Display applet.")


def visible_windows(f, name):
    return f.x.run(["xdotool", "search", "--onlyvisible", "--name", name], check=False).split()


def test_an_8_bit_display_gets_a_plain_box_and_a_clean_end(f):
    # Qt cannot paint there: the words go to standard error and into a box drawn with Xlib, and
    # the program ends as usual once it is closed (the settings dialog could not be used).
    for mode, words, close in (("/c", NO_COLOUR_WARNING, "Return"), ("/s", SHOW_REFUSED, "click")):
        s = f.saver(mode)
        s.wait_line("box " + TITLE)
        windows = wait_until("the box on the screen", lambda: visible_windows(f, "^%s$" % re.escape(TITLE)))
        check(len(windows) == 1, "%s: %d windows of the program on the screen" % (mode, len(windows)))
        box = int(windows[0])
        info = f.x.run(["xwininfo", "-id", str(box)]).decode()
        width = int(re.search(r"Width: (\d+)", info).group(1))
        height = int(re.search(r"Height: (\d+)", info).group(1))
        picture = f.x.screenshot(box)
        light = dark = 0
        for y in range(picture.height):
            for x in range(picture.width):
                level = sum(picture.pixel(x, y))
                light += level > 600
                dark += level < 150
        # A light face with dark writing on it, not a black or empty window.
        check(light > width * height // 2, "%s: the box is not drawn (%d light pixels)" % (mode, light))
        check(dark > 300, "%s: no text in the box (%d dark pixels)" % (mode, dark))
        if close == "Return":
            f.x.xdotool("key", "Return")
        else:  # the OK button, centred at the bottom
            origin = re.search(r"Absolute upper-left X:\s+(\d+).*Absolute upper-left Y:\s+(\d+)", info, re.S)
            f.x.xdotool("mousemove", int(origin.group(1)) + width // 2, int(origin.group(2)) + height - 12 - 11,
                        "click", "1")
        check(s.wait_exit(timeout=10) == 0, "%s: the saver failed (code %s)" % (mode, s.process.returncode))
        check("box-done" in s.lines() and "show-window" not in s.lines(), "%s: %s" % (mode, s.lines()))
        s.log.flush()
        check(words in open(s.log_path).read(), "%s: the words are not on standard error" % mode)


def client_and_frame(f, window):
    """The client rectangle of a top-level window and that of its frame, as (left, top, right, bottom)."""
    info = f.x.run(["xwininfo", "-id", str(window)]).decode()
    number = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    left, top = number("Absolute upper-left X"), number("Absolute upper-left Y")
    client = (left, top, left + number("Width"), top + number("Height"))
    extents = re.search(rb"= (\d+), (\d+), (\d+), (\d+)", f.x.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]))
    l, r, t, b = (int(v) for v in extents.groups()) if extents else (0, 0, 0, 0)
    return client, (client[0] - l, client[1] - t, client[2] + r, client[3] + b)


def inside(rect, size):
    return rect[0] >= 0 and rect[1] >= 0 and rect[2] <= size[0] and rect[3] <= size[1]


SMALL_SCREEN = (320, 240)


def test_on_a_small_screen_the_dialog_and_its_boxes_stay_on_the_screen(f):
    # 397 x 233 and a frame do not fit on 320 x 240: the dialog is scaled down, layout and all.
    f.home.set_delay(16)
    s = f.saver("/c")
    s.wait_line("panel 16")
    window = wait_until("the dialog", lambda: visible_windows(f, "^%s$" % re.escape(TITLE)))[0]
    client, frame = wait_until("the dialog inside the screen", lambda: (lambda c: c if inside(c[1], SMALL_SCREEN)
                                                                       else None)(client_and_frame(f, int(window))),
                               timeout=5)
    scale = (client[2] - client[0]) / 397.0
    check(0.5 < scale < 1.0, "the dialog is %d pixels wide" % (client[2] - client[0]))
    # The buttons at their design places, scaled.
    for name, (x, y, w, h) in (("OK", (221, FOLDER_ROW + 160, 80, 28)), ("Cancel", (301, FOLDER_ROW + 160, 80, 28))):
        button = (client[0] + int(x * scale), client[1] + int(y * scale), client[0] + int((x + w) * scale),
                  client[1] + int((y + h) * scale))
        check(inside(button, SMALL_SCREEN), "%s lies at %s, off the screen" % (name, button))
    screen = f.x.screenshot()
    # Cancel's face is light, where the black root would show if it were off the dialog.
    cx, cy = client[0] + int(370 * scale), client[1] + int((FOLDER_ROW + 174) * scale)
    check(min(screen.pixel(cx, cy)) > 180, "no button face at Cancel's right end: %s" % (screen.pixel(cx, cy),))
    # The scroll bar still works where the scaled layout puts it: a click on its right arrow.
    click(f, client[:2], int(RIGHT_ARROW[0] * scale), int(RIGHT_ARROW[1] * scale))
    s.wait_line("panel 17")
    # So does the proportions check box, scaled with the rest.
    click(f, client[:2], int(PROPORTIONS_CHECK[0] * scale), int(PROPORTIONS_CHECK[1] * scale))
    s.wait_line("proportions 1")
    f.x.xdotool("key", "Escape")
    check(s.wait_exit() == 0, "the saver failed")
    # A box with a long text stays on the screen too.
    f.home.set_data_folder(os.path.join(f.tmp, "a-folder-with-a-rather-long-name-that-is-not-there"), force=True)
    s = f.saver("/s")
    s.wait_line("box " + TITLE)
    box = wait_until("the box", lambda: visible_windows(f, "^%s$" % re.escape(TITLE)))[0]
    wait_until("the box inside the screen", lambda: inside(client_and_frame(f, int(box))[1], SMALL_SCREEN), timeout=5)
    f.x.xdotool("key", "Return")
    check(s.wait_exit() == 0, "the saver failed")


def close_windows(f, s, name=r"^Velmora 2\.1$"):
    """Sends the window manager's close request to the saver's windows of that name."""
    windows = wait_until("the saver's window", lambda: f.x.run(
        ["xdotool", "search", "--pid", str(s.process.pid), "--name", name], check=False).split())
    # The first request may close another of them (a menu goes with the show): only the first
    # must reach its window.
    sent = [subprocess.run([f.home.tool("velmora-e2e-close"), w.decode()], env=f.x.env, stderr=subprocess.DEVNULL)
            .returncode == 0 for w in windows]
    check(sent[0], "the close request did not reach window %s" % windows[0].decode())
    return len(windows)


def test_a_close_request_ends_the_show_and_the_preview(f):
    # A close request while a loop of the show or of the preview runs ends the program soon
    # and cleanly, whichever window it is sent to. The show handles its window messages after
    # each picture (its waits between polls handle none): with the shortest delay, 2 seconds.
    f.home.set_delay(2)
    def show_window():
        s = f.show()
        close_windows(f, s)
        return s

    def show_window_under_the_menu():
        s = f.show()
        open_menu(f, s)
        close_windows(f, s)
        return s

    def preview_main_window():
        s = f.saver("/p", str(f.preview_parent()))
        s.wait_line("preview-paint")
        close_windows(f, s)
        return s

    for case in (show_window, show_window_under_the_menu, preview_main_window):
        s = case()
        try:
            code = s.process.wait(8)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the saver did not end after the close request" % case.__name__)
        check(code == 0, "%s: the saver ended with %s" % (case.__name__, code))
        check("form-closed" in s.lines(), "%s: the form did not close: %s" % (case.__name__, s.lines()[-5:]))


# The time from a key to the program's end. The aim is 100 ms and one poll of the watch (50 ms);
# the bound is generous for a machine shared with other work.
QUICK_EXIT_LIMIT = 1.0


def key_to_end(f, s, key="a"):
    """Presses a key (held until the saver has ended) and returns the seconds until the saver's end.
    Timed from the start of xdotool, so the figure includes the few milliseconds it takes to start."""
    pressed = time.monotonic()
    f.x.xdotool("keydown", key)
    try:
        return s.wait_end() - pressed
    finally:
        f.x.xdotool("keyup", key)


def test_a_key_ends_the_show_at_once_in_a_decode_a_wipe_and_a_hold(f):
    big = big_photo()
    figure("6000 x 4000 progressive photograph: djpeg alone %.0f ms" % (1000 * djpeg_seconds(big)))
    results = []
    # In the middle of the decode of the large photograph: 100 ms after it began.
    f.folder("big", [big])
    s = f.saver("/s")
    s.wait_line("decode %d %d" % BIG)
    began = time.monotonic()
    time.sleep(0.1)
    into = time.monotonic() - began
    seconds = key_to_end(f, s)
    figure("start to the decode, a folder of one picture: %.0f ms" % (1000 * (began - s.started)))
    # Abandoned, not finished: the show handles its window messages after each picture, and
    # did so only once, before the first.
    check(s.lines().count("messages") == 1, "the photograph was shown: the decode was not abandoned")
    results.append(("in the decode, %.0f ms after it began" % (1000 * into), seconds))
    # In the first wipe of a small picture (its wipe takes seconds; the decode a few ms).
    f.home.set_data_folder(f.home.pictures)
    s = f.saver("/s")
    s.wait_line(r"decode \d+ \d+")
    time.sleep(0.3)
    check(s.lines().count("messages") == 1, "the wipe was over before the key")
    results.append(("in a wipe", key_to_end(f, s)))
    # In the hold after the wipe.
    s = f.saver("/s")
    s.wait_line("messages", count=2)
    time.sleep(0.3)
    results.append(("in a hold", key_to_end(f, s)))
    for what, seconds in results:
        figure("key to the end, %s: %.0f ms" % (what, 1000 * seconds))
    for what, seconds in results:
        check(seconds < QUICK_EXIT_LIMIT, "a key %s ended the program only after %.2f s" % (what, seconds))


def test_the_preview_ends_at_once_when_its_parent_goes_during_the_decode(f):
    big = big_photo()
    f.folder("big", [big])
    parent = subprocess.Popen([f.home.tool("velmora-e2e-parent"), "152x112"], env=f.x.env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    f.parents.append(parent)
    window = int(parent.stdout.readline())
    s = f.saver("/p", str(window))
    s.wait_line("decode %d %d" % BIG)
    time.sleep(0.1)
    destroyed = time.monotonic()
    parent.stdin.write(b"destroy\n")
    parent.stdin.flush()
    seconds = s.wait_end() - destroyed
    # Without the watch the program would end only after the decode and the fit: compare djpeg.
    figure("preview: parent destroyed 100 ms into the decode to the end: %.0f ms (djpeg alone %.0f ms)" %
           (1000 * seconds, 1000 * djpeg_seconds(big, runs=1)))
    check(seconds < QUICK_EXIT_LIMIT, "the preview ended only %.2f s after its parent went" % seconds)


HUGE_FOLDER = 20000  # one file takes at most 65,000 links on ext4
FIRST_PICTURE_LIMIT = 5.0


def test_a_huge_folder_shows_its_first_picture_soon(f):
    # One photograph under 20,000 names: the listing and the shuffle see a huge folder, and the
    # first picture is that photograph whichever name comes first.
    photo = os.path.join(f.tmp, "photo00000.jpg")
    shutil.copyfile(real_photo(), photo)
    folder = f.folder("huge", [photo])
    for i in range(1, HUGE_FOLDER):
        os.link(photo, os.path.join(folder, "photo%05d.jpg" % i))
    s = f.saver("/s")
    s.wait_line(r"decode \d+ \d+")
    began = time.monotonic()
    wait_until("the first picture on the screen", f.x.shows_anything, step=0.005)
    shown = time.monotonic()
    alone = djpeg_seconds(photo)
    size = re.match(r"decode (\d+) (\d+)", [l for l in s.lines() if l.startswith("decode ")][0]).groups()
    figure("%d names: start to the decode %.0f ms, decode to the first picture on the screen %.0f ms, start to the "
           "first picture %.0f ms; the %s x %s photograph with djpeg alone %.0f ms" %
           (HUGE_FOLDER, 1000 * (began - s.started), 1000 * (shown - began), 1000 * (shown - s.started), size[0],
            size[1], 1000 * alone))
    check(shown - s.started < FIRST_PICTURE_LIMIT, "the first picture came %.1f s after the start" %
          (shown - s.started))
    f.x.hold_key("a")
    check(s.wait_exit() == 0, "the saver failed")


TESTS = [
    (test_show_fits_the_picture_and_signs_it, {}),
    (test_a_held_key_ends_the_show, {}),
    (test_every_short_tap_ends_the_show, {}),
    (test_a_small_movement_does_not_end_the_show_a_large_one_does, {}),
    (test_a_movement_into_the_corner_still_ends_the_show, {}),
    (test_continue_goes_on_with_the_show, {}),
    (test_set_as_desktop_background_writes_the_picture_and_shows_it_on_the_root, {}),
    (test_close_ends_the_show, {}),
    (test_one_show_at_a_time_and_a_crashed_one_blocks_nothing, {}),
    (test_one_show_per_display_whatever_the_environment, {}),
    (test_the_settings_dialog_stores_the_delay_on_ok, {}),
    (test_cancel_writes_the_loaded_delay_back, {}),
    (test_the_proportions_check_box_is_stored_on_ok_and_kept_on_cancel, {}),
    (test_the_photos_folder_is_chosen_in_the_dialog_and_the_show_runs_on_it, {}),
    (test_a_fresh_home_shows_its_pictures_folder_without_any_set_up, {}),
    (test_keeping_proportions_puts_black_bars_beside_a_portrait_photo, {}),
    (test_the_preview_paints_into_the_foreign_window_and_ends_with_it, {}),
    (test_an_invalid_data_folder_is_reported_and_ends_the_program, {}),
    (test_under_a_window_manager_the_menu_stays_above_the_show, {"window_manager": True}),
    (test_an_8_bit_display_gets_a_plain_box_and_a_clean_end, {"depth": 8}),
    (test_a_close_request_ends_the_show_and_the_preview, {}),
    (test_a_close_request_ends_the_show_and_the_preview, {"window_manager": True}),
    (test_on_a_small_screen_the_dialog_and_its_boxes_stay_on_the_screen, {"size": SMALL_SCREEN}),
    (test_on_a_small_screen_the_dialog_and_its_boxes_stay_on_the_screen,
     {"size": SMALL_SCREEN, "window_manager": True}),
    (test_a_key_ends_the_show_at_once_in_a_decode_a_wipe_and_a_hold, {}),
    (test_the_preview_ends_at_once_when_its_parent_goes_during_the_decode, {}),
    (test_a_huge_folder_shows_its_first_picture_soon, {}),
]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    # The one reason to skip: no X server can be started here.
    try:
        XServer().close()
    except (Failure, OSError) as e:
        print("e2e: skipped: Xvfb cannot start (%s)" % e)
        return 0
    passed = failed = 0
    for test, options in TESTS:
        name = test.__name__ + "".join(" %s=%s" % item for item in sorted(options.items()))
        if wanted and not any(w in name for w in wanted):
            continue
        started = time.monotonic()
        fixture = None
        try:
            fixture = Fixture(build, **options)
            test(fixture)
            passed += 1
            print("PASS %s (%.1f s)" % (name, time.monotonic() - started), flush=True)
        except Exception as e:  # noqa: BLE001 - every failure is reported the same way
            failed += 1
            print("FAIL %s: %s" % (name, e), flush=True)
            if not isinstance(e, Failure):
                traceback.print_exc()
            if fixture is not None:
                for s in fixture.savers:
                    print("  ready lines of the saver: %s" % [l for l in s.lines() if not l.startswith("polls")][-12:])
        finally:
            if fixture is not None:
                fixture.close()
    print("e2e: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
