#!/usr/bin/env bash
# End-to-end tests of the display mode for XScreenSaver: the real daemon runs `velmora --root`
# when it blanks the screen and ends it when it unblanks (timed, printed as a "figure:" line);
# the mode run directly in a given window (compared with velmora-img's fit), in windows side by
# side, in a window that goes, with a missing or empty data folder and with wrong command lines.
# Each test has an Xvfb server of its own; as root, everything runs as the user nobody, since
# XScreenSaver launches no display mode as root.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/native
for program in src/velmora tools/velmora-registry/velmora-registry tools/velmora-img/velmora-img tests/e2e/velmora-e2e-parent; do
  if [ ! -x "$build/$program" ]; then
    echo "xscreensaver-e2e: $build/$program is not built (Qt 6 Widgets, Xlib, XInput 2 and XRandR are needed)" >&2
    exit 1
  fi
done
for command in xscreensaver xscreensaver-command Xvfb; do
  if ! command -v "$command" >/dev/null; then
    echo "xscreensaver-e2e: skipped: $command is not installed (scripts/setup installs it)"
    exit 0
  fi
done
exec python3 tests/e2e/xscreensaver_e2e.py "$build"
