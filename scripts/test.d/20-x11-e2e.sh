#!/usr/bin/env bash
# End-to-end tests of the Linux desktop program (X11 adapter): the show, the extras menu, the
# single-instance marker, the settings dialog, the preview, the invalid-folder message, 8-bit and
# small screens and close requests, each under an Xvfb server of its own, driven from the
# program's ready signals (VELMORA_READY_FILE); and the timings of a key in a large photograph's
# decode, a wipe and a hold, of a preview whose parent goes during the decode, and of a huge
# folder's first picture, printed as "figure:" lines.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/native
for program in src/velmora tools/velmora-registry/velmora-registry tools/velmora-img/velmora-img tests/e2e/velmora-e2e-parent tests/e2e/velmora-e2e-close; do
  if [ ! -x "$build/$program" ]; then
    echo "x11-e2e: $build/$program is not built (Qt 6 Widgets, Xlib and XInput 2 are needed)" >&2
    exit 1
  fi
done
exec python3 tests/e2e/x11_e2e.py "$build"
