#!/usr/bin/env bash
# End-to-end tests of the show on two monitors: an X server with the dummy video driver and two
# RandR monitors (xrandr --setmonitor; Xvfb keeps one monitor whatever it is told), a screenshot
# per monitor: the photograph fills exactly the primary one (compared with velmora-img's fit),
# everything else is black; without and with a window manager.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/native
for program in src/velmora tools/velmora-registry/velmora-registry tools/velmora-img/velmora-img; do
  if [ ! -x "$build/$program" ]; then
    echo "monitors-e2e: $build/$program is not built (Qt 6 Widgets, Xlib, XInput 2 and XRandR are needed)" >&2
    exit 1
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "monitors-e2e: skipped: the X server with the dummy video driver runs headless only as root"
  exit 0
fi
if ! command -v Xorg >/dev/null || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
  echo "monitors-e2e: skipped: Xorg or its dummy video driver is not installed (scripts/setup installs them)"
  exit 0
fi
exec python3 tests/e2e/monitors_e2e.py "$build"
