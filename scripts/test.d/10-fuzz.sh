#!/usr/bin/env bash
# The fuzz step: builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; the `fuzz` preset), makes a fresh seed corpus and runs each target
# for a short, bounded time. A crash, a leak, a timeout or a change of the tracked tables fails
# the step; the input that did it is left in build/fuzz/artifacts/.
#   VELMORA_FUZZ_SECONDS  seconds per target (default 20)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${VELMORA_FUZZ_SECONDS:-20}"
targets=(pictureroad ini cmdline popup bmp exif)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "10-fuzz: clang++ is missing (scripts/packages/hardening.txt: clang, libclang-rt-14-dev)" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/%/_fuzz}"

seeds=build/fuzz/seeds
rm -rf "$seeds"
scripts/make-fuzz-seeds "$seeds" >/dev/null
mkdir -p build/fuzz/artifacts
for t in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$t"
  log="build/fuzz/$t.log"
  mkdir -p "$corpus"
  max_len=4096
  [ "$t" = pictureroad ] && max_len=16384
  if ! "build/fuzz/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" \
        "$corpus" "$seeds/$t" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "10-fuzz: $t failed; the input is in build/fuzz/artifacts/" >&2
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "10-fuzz: $t: $runs inputs in ${seconds}s, no failure"
done
