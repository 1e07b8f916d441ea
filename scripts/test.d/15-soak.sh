#!/usr/bin/env bash
# The soak: the show runs through 10,000 pictures in virtual time on the fake adapter (good
# pictures with bad files among them) and its tracked tables and resident memory must end where
# they stood after the first 100 pictures. About 10-20 s on this machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build/native --target velmora_soak_test >/dev/null
build/native/tests/velmora_soak_test
