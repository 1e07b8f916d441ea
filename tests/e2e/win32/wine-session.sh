# What the Wine suites share (sourced, not run): counting checks, virtual displays, one Wine
# session per display, a fresh Wine prefix, waiting for a process, holding a key.
# The suite sets `suite` (its name in messages) and `work` (its folder under build/) first.

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
die() { echo "$suite: $*" >&2; exit 1; }

# Processes the suite started, ended with it: its programs first, then Wine, then the displays.
xvfb_pids=()
saver_pids=()
cleanup() {
  for p in "${saver_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  for p in "${xvfb_pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts an Xvfb of the given depth (and size, 640x480 unless given); sets DISPLAY. Ready when
# the server writes its number.
start_x() {
  local depth=$1 size=${2:-640x480}
  local fifo=$work/displayfd.$size.$depth
  rm -f "$fifo"
  : >"$fifo"
  Xvfb -displayfd 3 -screen 0 "$size"x"$depth" -nolisten tcp 3>"$fifo" >"$work/xvfb.$size.$depth.log" 2>&1 &
  local pid=$!
  xvfb_pids+=("$pid")
  for _ in $(seq 1 200); do
    if [ -s "$fifo" ]; then
      DISPLAY=:$(tr -dc 0-9 <"$fifo")
      export DISPLAY
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# One Wine session per display: every Wine process of a session talks to the same X server.
use_display() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  DISPLAY=$1
  export DISPLAY
  # Kept running between programs so that each one starts quickly.
  if [ -d "$WINEPREFIX" ]; then wineserver -p; fi
}

# A fresh prefix in $WINEPREFIX, its session on the display $1; the log goes to $2.
new_prefix() {
  use_display "$1"
  local t0
  t0=$(date +%s)
  wine wineboot -i >>"$2" 2>&1
  # Without a window manager, destroying a full-screen window waits unless Wine manages nothing.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$2" 2>&1
  use_display "$1"
  echo "$suite: fresh prefix in $(($(date +%s) - t0)) s"
}

# Waits up to $2 seconds for the process to end.
ended_within() {
  local pid=$1 deadline=$(($(date +%s%N) + $2 * 1000000000))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  wait "$pid" 2>/dev/null || true
  return 0
}
running() { kill -0 "$1" 2>/dev/null; }
# A tap shorter than a 50 ms poll of the input is missed by design: keys are held.
hold_key() { xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; }
