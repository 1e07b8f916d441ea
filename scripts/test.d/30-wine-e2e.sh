#!/usr/bin/env bash
# velmora.scr end to end under Wine in Xvfb (tests/e2e/win32/wine-e2e.sh).
set -euo pipefail
exec "$(dirname "$0")/../../tests/e2e/win32/wine-e2e.sh"
