#!/usr/bin/env bash
# The Windows setup program under Wine in Xvfb (tests/e2e/win32/wine-setup.sh).
set -euo pipefail
exec "$(dirname "$0")/../../tests/e2e/win32/wine-setup.sh"
