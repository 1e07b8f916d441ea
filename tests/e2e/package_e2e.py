#!/usr/bin/env python3
"""The Debian package, installed into a fresh root (dpkg -x): its files lie where Debian and
XScreenSaver look for them, and its program, run as XScreenSaver would run it, shows a photograph
in a given window.

usage: package_e2e.py PACKAGE.deb BUILD_DIR
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_e2e import (Failure, XServer, caption_box, check, differences, read_bmp, real_photo,  # noqa: E402
                     region_differences, wait_until)

FILES = {
    "usr/bin/velmora": "program",
    "usr/bin/velmora-registry": "program",
    "usr/bin/velmora-img": "program",
    "usr/libexec/xscreensaver/velmora": "link",
    "usr/share/xscreensaver/config/velmora.xml": "file",
    "usr/share/applications/velmora.desktop": "file",
    "usr/share/man/man6/velmora.6.gz": "file",
    "usr/share/doc/velmora/copyright": "file",
    "usr/share/doc/velmora/changelog.Debian.gz": "file",
}
WINDOW = (800, 600)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    deb, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    tmp = tempfile.mkdtemp(prefix="velmora-package-")
    x = None
    processes = []
    try:
        root = os.path.join(tmp, "root")
        subprocess.run(["dpkg", "-x", deb, root], check=True)
        for path, kind in FILES.items():
            full = os.path.join(root, path)
            if kind == "link":
                check(os.path.islink(full) and os.path.realpath(full) == os.path.join(root, "usr/bin/velmora"),
                      "%s is no link to the program" % path)
            else:
                check(os.path.isfile(full), "%s is not in the package" % path)
                check(kind != "program" or os.access(full, os.X_OK), "%s cannot be run" % path)
        desktop = open(os.path.join(root, "usr/share/applications/velmora.desktop")).read()
        check("Exec=velmora /c" in desktop and "Categories=Settings;Screensaver;" in desktop,
              "the desktop entry is not the settings dialog's: %r" % desktop)

        x = XServer(size=(1024, 768))
        home = os.path.join(tmp, "home")
        pictures = os.path.join(home, "Pictures")
        os.makedirs(pictures)
        photo = os.path.join(pictures, "photo.jpg")
        shutil.copyfile(real_photo(), photo)
        ready = os.path.join(tmp, "ready.txt")
        env = dict(x.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), VELMORA_READY_FILE=ready)
        installed = lambda name: os.path.join(root, "usr/bin", name)  # noqa: E731
        subprocess.run([installed("velmora-registry"), "set-datafolder", pictures], env=env, check=True)

        parent = subprocess.Popen([os.path.join(build, "tests/e2e/velmora-e2e-parent"), "%dx%d" % WINDOW], env=x.env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        processes.append(parent)
        window = int(parent.stdout.readline())
        # Through the link, as XScreenSaver finds it.
        mode = subprocess.Popen([os.path.join(root, "usr/libexec/xscreensaver/velmora"), "--window-id", hex(window)],
                                env=env)
        processes.append(mode)

        def lines():
            return open(ready).read().splitlines() if os.path.exists(ready) else []

        def wipe_over():
            if mode.poll() is not None:
                raise Failure("the installed program ended (code %s): %s" % (mode.returncode, lines()))
            return lines().count("messages") >= 2

        wait_until("the first picture from the installed program", wipe_over)
        shown = x.screenshot(window)
        fitted_path = os.path.join(tmp, "fit.bmp")
        subprocess.run([installed("velmora-img"), "fit", photo, fitted_path, "--size", "%dx%d" % WINDOW], check=True)
        fitted = read_bmp(fitted_path)
        results = []
        for expected in (fitted, fitted.mirrored()):
            for right in (False, True):
                box = caption_box(WINDOW[0], WINDOW[1], right)
                results.append((differences(shown, expected, skip=box), region_differences(shown, expected, box)))
        best = min(results)
        check(best[0] == 0, "the window differs from the fitted photograph in %d pixels outside the caption" % best[0])
        check(best[1] > 200, "no caption")
        mode.send_signal(signal.SIGTERM)
        check(mode.wait(5) == 0, "the installed program ended with %s" % mode.returncode)
        check(lines()[-1] == "window-show-end 0 0", "no clean end: %s" % lines()[-2:])
        print("PASS the package installs into a fresh root and its program shows the photograph", flush=True)
        print("package-e2e: 1 passed, 0 failed")
        return 0
    except Failure as e:
        print("FAIL %s" % e, flush=True)
        print("package-e2e: 0 passed, 1 failed")
        return 1
    finally:
        for p in processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        if x is not None:
            x.close()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
