#!/usr/bin/env bash
# End-to-end tests of velmora.scr (x86_64) under Wine in Xvfb: every mode the Display Properties
# applet drives. Each step waits for a ready signal (a window appearing or going, a process
# ending, a file or a screenshot changing), never for a fixed time; the one fixed wait is how
# long a key is held (a tap shorter than the show's 50 ms poll is missed by design).
# Screenshots (PNG) and logs are kept in build/wine-e2e/. Skips, with the reason, only where Xvfb
# cannot start. Besides the Windows build it needs the native one's velmora-img, whose fit of the
# test picture the screen at 16 bits per pixel is compared with.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$PWD
build=$root/build/mingw
work=$root/build/wine-e2e
suite_start=$(date +%s)

suite=wine-e2e
# shellcheck source=tests/e2e/win32/wine-session.sh
. "$root/tests/e2e/win32/wine-session.sh"

for tool in wine wineserver Xvfb Xephyr xdotool xwd import display convert cjpeg; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup installs it)"
done
for f in velmora.scr e2e/velmora_e2ehelper.exe e2e/velmora_gditest.exe e2e/velmora_systemtest.exe e2e/shotcheck; do
  [ -f "$build/$f" ] || die "$build/$f is not built (cmake --preset mingw && cmake --build build/mingw)"
done
img=$root/build/native/tools/velmora-img/velmora-img
[ -x "$img" ] || die "$img is not built (cmake --preset native && cmake --build build/native)"

rm -rf "$work"
mkdir -p "$work/shots"
log=$work/wine.log
cp "$build/e2e/shotcheck" "$work/shotcheck"

# ---- Displays ------------------------------------------------------------------------------
if ! start_x 24; then
  echo "skip: Xvfb cannot start here ($(tail -n 1 "$work/xvfb.640x480.24.log" 2>/dev/null)); the Wine suite needs a display"
  exit 0
fi
display24=$DISPLAY
start_x 16 || die "Xvfb at 16 bits per pixel does not start"
display16=$DISPLAY
start_x 8 || die "Xvfb at 8 bits per pixel does not start"
display8=$DISPLAY
# A small screen, as of a handheld or an old laptop: the settings dialog does not fit at its size.
start_x 24 320x240 || die "Xvfb of 320 x 240 does not start"
display_small=$DISPLAY
start_x 16 320x240 || die "Xvfb of 320 x 240 at 16 bits per pixel does not start"
display_small16=$DISPLAY

# ---- The Windows side ----------------------------------------------------------------------
new_prefix "$display24" "$log"

drive=$WINEPREFIX/drive_c
mkdir -p "$drive/velmora" "$drive/Photos"
cp "$build/velmora.scr" "$build/e2e/velmora_e2ehelper.exe" "$build/e2e/velmora_gditest.exe" \
  "$build/e2e/velmora_systemtest.exe" "$drive/velmora/"
scr='C:\velmora\velmora.scr'
"$work/shotcheck" quad 64 48 "$work/quad.ppm"
cjpeg -quality 95 -outfile "$drive/Photos/quad.jpg" "$work/quad.ppm"
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Photos' /f >>"$log" 2>&1
config=$drive/Photos/config.ini
set_delay() { printf '[Main]\r\nImageDelay=%s\r\n' "$1" >"$config"; }
delay_in_config() { tr -d '\r' <"$config" | sed -n 's/^ImageDelay=//p'; }

helper() { wine 'C:\velmora\velmora_e2ehelper.exe' "$@" 2>>"$log" | tr -d '\r'; }

start_saver() {
  wine "$scr" "$@" >>"$log" 2>&1 &
  saver_pid=$!
  saver_pids+=("$saver_pid")
}
# xwd reads a window whose colormap is not the screen's through a 24-bit picture, and on a
# 16-bit screen it copies the window's words into it unconverted: there a window that leaves part
# of the screen uncovered (the graphics test's) comes out in wrong colours. ImageMagick's import
# reads the screen as the server holds it.
shot() {
  case "$DISPLAY" in
    "$display16" | "$display_small16") import -window root -depth 8 "ppm:$1" ;;
    *) xwd -root -silent >"$work/shot.xwd" && "$work/shotcheck" ppm "$work/shot.xwd" "$1" ;;
  esac
}
keep_shot() { convert "ppm:$1" "$work/shots/$2.png"; }
# Polls screenshots until `shotcheck MODE SHOT ARGS...` holds (or $2 seconds pass); the last one
# is $work/now.ppm.
screen_shows() {
  local mode=$1 deadline=$(($(date +%s) + $2))
  shift 2
  while :; do
    shot "$work/now.ppm"
    if seen=$("$work/shotcheck" "$mode" "$work/now.ppm" "$@"); then return 0; fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
  done
}
# A screenshot of a message box once it is drawn (its middle no longer black), or after 3 s:
# on 8-bit screens a box over the shown dialog stays black in the screenshots of Wine (its text
# and its OK work all the same).
shot_box() {
  local x y w h deadline=$(($(date +%s) + 3))
  read -r _ x y w h _ < <(helper find '#32770' 'Velmora 2.1' 10000) || return 0
  while :; do
    shot "$work/box.ppm"
    [ "$("$work/shotcheck" pixel "$work/box.ppm" $((x + w / 2)) $((y + h - 12)))" != "0 0 0" ] && break
    [ "$(date +%s)" -lt "$deadline" ] || break
  done
  keep_shot "$work/box.ppm" "$1"
}
show_window() { helper find TfrmMain 'Velmora 2.1' 30000 640 480 >/dev/null; }

# ---- S: the show ---------------------------------------------------------------------------
echo "== S: the show (24 bits per pixel)"
set_delay 2
xdotool mousemove 320 240
start_saver /s
check "the show window covers the screen" show_window
if screen_shows fitted 40; then
  pass "after the first wipe the picture fills the screen with the caption ($seen)"
  keep_shot "$work/now.ppm" s-first-wipe
else
  fail "after the first wipe the picture fills the screen with the caption (last: $seen)"
  keep_shot "$work/now.ppm" s-first-wipe-failed
fi
hold_key a
check "a key held for 200 ms ends the show" ended_within "$saver_pid" 15

start_saver /s
show_window || true
xdotool mousemove_relative -- -10 -10
# The wipe that follows polls the input after every step: a long run of checks after the move.
screen_shows fitted 40 || true
check "a relative mouse move of 10 pixels does not end the show" running "$saver_pid"
xdotool mousemove_relative -- -40 -40
check "a relative mouse move of 40 pixels ends the show" ended_within "$saver_pid" 15

echo "== S: the extras menu"
rm -f "$drive/windows/Screensaver_Wallpaper.bmp"
start_saver /s
show_window || true
screen_shows fitted 40 || true
first_look=${seen%%,*}
menu_opens() { hold_key Escape; helper find '#32768' - 10000 >/dev/null; }
check "Esc held opens the extras menu" menu_opens
shot "$work/menu.ppm"
keep_shot "$work/menu.ppm" s-extras-menu
xdotool key Down Down Return
file_appears() {
  local deadline=$(($(date +%s) + $2))
  until [ -s "$1" ]; do [ "$(date +%s)" -lt "$deadline" ] || return 1; sleep 0.05; done
}
check "\"Set As Desktop Background\" writes Screensaver_Wallpaper.bmp into the Windows folder" \
  file_appears "$drive/windows/Screensaver_Wallpaper.bmp" 15
wallpaper_named() {
  local deadline=$(($(date +%s) + 15))
  until wine reg query 'HKCU\Control Panel\Desktop' /v Wallpaper 2>>"$log" | tr -d '\r' |
    grep -q 'Wallpaper *REG_SZ *C:\\windows\\Screensaver_Wallpaper.bmp$'; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
check "the desktop's wallpaper setting names it (HKCU\\Control Panel\\Desktop Wallpaper)" wallpaper_named
helper gone '#32768' - 10000 >/dev/null || true
convert "$drive/windows/Screensaver_Wallpaper.bmp" "ppm:$work/wallpaper.ppm"
keep_shot "$work/wallpaper.ppm" s-wallpaper-file
check "the wallpaper file is the picture as shown, stretched to the screen with its caption" \
  "$work/shotcheck" fitted "$work/wallpaper.ppm"
check "the show goes on after setting the wallpaper" running "$saver_pid"
check "Esc held opens the menu again" menu_opens
xdotool key Down Down Down Return
helper gone '#32768' - 10000 >/dev/null || true
check "\"Continue\" goes on" running "$saver_pid"
other_look() {
  local deadline=$(($(date +%s) + 30))
  while :; do
    shot "$work/now.ppm"
    if seen=$("$work/shotcheck" fitted "$work/now.ppm") && [ "${seen%%,*}" != "$first_look" ]; then return 0; fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
  done
}
check "the show goes on to the next pass, mirrored the other way than the first ($first_look before)" other_look
keep_shot "$work/now.ppm" s-second-pass
check "Esc held opens the menu a third time" menu_opens
xdotool key Down Down Down Down Return
check "\"Close\" ends the show" ended_within "$saver_pid" 15

echo "== S: one show at a time"
start_saver /s
first=$saver_pid
show_window || true
start_saver /s
check "a second /s exits at once" ended_within "$saver_pid" 15
check "the first show runs on" running "$first"
hold_key a
ended_within "$first" 15 || fail "the first show ends on a key"

echo "== S: a close request (WM_CLOSE to the show window, as the system sends at a log-off)"
# Each run has output files of its own: its exit code and the absence of any fault report are
# what these checks are about.
start_alone() {
  wine "$scr" "$@" >"$work/alone.out" 2>"$work/alone.err" &
  saver_pid=$!
  saver_pids+=("$saver_pid")
}
# Waits up to $2 seconds for the process to end; its exit code is then in $exit_code and the
# time it took in $took.
ended_with_code() {
  local pid=$1 start deadline
  start=$(date +%s%N)
  deadline=$((start + $2 * 1000000000))
  exit_code=none
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  took=$((($(date +%s%N) - start) / 100000000))
  took=$((took / 10)).$((took % 10))
  exit_code=0
  wait "$pid" 2>/dev/null || exit_code=$?
}
# No crash: nothing on stderr that tells of a fault, no crash dialog, no debugger started.
no_fault() {
  ! grep -Eiq 'unhandled|fault|exception|backtrace|abnormal' "$work/alone.err" &&
    ! helper find - 'Program Error' 0 >/dev/null && ! pgrep -f winedbg >/dev/null
}
# Posts WM_CLOSE to the show window; the program must end soon, cleanly. The show handles its
# messages once a picture has been wiped in: at a delay of 2 s that is within 2 s and one wipe
# (some 6 s under Wine) of the request.
close_ends_show() {
  local posted
  took=-
  posted=$(helper close TfrmMain 'Velmora 2.1')
  check "WM_CLOSE $1 is posted ($posted)" test "$posted" = posted
  check "the program ends within 15 s" ended_with_code "$saver_pid" 15
  echo "    ended after $took s"
  check "with exit code 0 ($exit_code)" test "$exit_code" = 0
  check "without a fault (stderr, crash dialog, debugger)" no_fault
  if running "$saver_pid"; then kill "$saver_pid"; fi
  sed 's/^/    stderr: /' "$work/alone.err" | tr -d '\r' | head -n 5
}
start_alone /s
show_window || true
screen_shows fitted 40 || true
close_ends_show "while a picture is shown"

start_alone /s
show_window || true
close_ends_show "as soon as the show window is there"

start_alone /s
show_window || true
screen_shows fitted 40 || true
menu_opens || true
close_ends_show "while the extras menu is open"
check "and the menu is gone" helper gone '#32768' - 5000

# ---- P: the preview ------------------------------------------------------------------------
echo "== P: the preview inside the applet's window"
preview_ok() {
  local out
  out=$(helper preview "$scr" 152 112) || { echo "$out" | sed 's/^/    /'; return 1; }
  echo "$out" | sed 's/^/    /'
}
check "the preview child window exists in the given parent with its size, is painted, and ends with it" preview_ok
preview_closed() {
  local out
  out=$(helper preview "$scr" 152 112 close) || { echo "$out" | sed 's/^/    /'; return 1; }
  echo "$out" | sed 's/^/    /'
}
check "a close request to the saver (WM_CLOSE to its main window) ends the preview" preview_closed

# ---- C: the settings dialog ----------------------------------------------------------------
echo "== C: the settings dialog"
set_delay 5
start_saver /c
dialog() { helper find TfrmMain 'Velmora 2.1' 30000 300 200 >/dev/null; }
check "the dialog is shown" dialog
panel() { helper child TfrmMain 'Velmora 2.1' Static 1 | cut -d' ' -f7-; }
panel_reads() {
  local deadline=$(($(date +%s) + 10))
  until [ "$(panel)" = "$1" ]; do [ "$(date +%s)" -lt "$deadline" ] || return 1; sleep 0.05; done
}
check "the panel shows the loaded delay 5" panel_reads 5
no_box() { helper gone '#32770' 'Velmora 2.1' 0 >/dev/null; }
check "no colour-depth warning at 32 bits per pixel" no_box
link=$(helper child TfrmMain 'Velmora 2.1' Static 2 | cut -d' ' -f6-)
check "the link reads \"Click here to visit Velmora 2.1 home page\" and is shown" \
  test "$link" = "1 Click here to visit Velmora 2.1 home page"
read -r _ sx sy sw sh _ < <(helper child TfrmMain 'Velmora 2.1' ScrollBar 0)
xdotool mousemove $((sx + sw - 8)) $((sy + sh / 2)) click 1
check "a click on the right arrow moves the bar by 1" panel_reads 6
xdotool mousemove $((sx + sw - 40)) $((sy + sh / 2)) click 1
check "a click in the track moves the bar by 10" panel_reads 16
shot "$work/dialog.ppm"
keep_shot "$work/dialog.ppm" c-dialog
read -r _ bx by bw bh _ < <(helper child TfrmMain 'Velmora 2.1' Button =OK)
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
check "OK ends the dialog" ended_within "$saver_pid" 15
check "OK writes the chosen delay into config.ini (16)" test "$(delay_in_config)" = 16

start_saver /c
dialog || true
check "the dialog opens at the saved delay 16" panel_reads 16
for _ in 1 2 3 4 5 6; do xdotool mousemove $((sx + sw - 8)) $((sy + sh / 2)) click 1; done
check "six arrow clicks make 22" panel_reads 22
xdotool mousemove $((sx + sw - 40)) $((sy + sh / 2)) click 1
check "a track click from 22 stops at 30" panel_reads 30
# At the end a right arrow does nothing; the left arrow after it shows where the bar stood.
xdotool mousemove $((sx + sw - 8)) $((sy + sh / 2)) click 1
xdotool mousemove $((sx + 8)) $((sy + sh / 2)) click 1
check "the bar cannot pass 30 (right arrow, then left arrow: 29)" panel_reads 29
xdotool key Escape
check "Esc (Cancel) ends the dialog" ended_within "$saver_pid" 15
check "Cancel writes the loaded value back (16)" test "$(delay_in_config)" = 16

# ---- Keeping each photo's proportions ------------------------------------------------------
echo "== C and S: keeping each photo's proportions"
# A folder of its own with one portrait photo: 48 x 64 on 640 x 480 is fitted to 360 x 480,
# with 140 black columns on either side.
mkdir -p "$drive/Portrait"
"$work/shotcheck" quad 48 64 "$work/portrait.ppm"
cjpeg -quality 95 -outfile "$drive/Portrait/portrait.jpg" "$work/portrait.ppm"
portrait_config=$drive/Portrait/config.ini
printf '[Main]\r\nImageDelay=2\r\n' >"$portrait_config"
keep_in_config() { tr -d '\r' <"$portrait_config" | sed -n 's/^KeepProportions=//p'; }
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Portrait' /f >>"$log" 2>&1
keep_text="Keep each photo's proportions"
checked_is() {
  local deadline=$(($(date +%s) + 10))
  until [ "$(helper checked TfrmMain 'Velmora 2.1' "=$keep_text")" = "$1" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
start_saver /c
dialog || true
read -r _ kx ky kw kh kv _ < <(helper child TfrmMain 'Velmora 2.1' Button "=$keep_text")
read -r _ gx gy gw gh _ < <(helper child TfrmMain 'Velmora 2.1' Button =Delay)
read -r _ sx sy sw sh _ < <(helper child TfrmMain 'Velmora 2.1' ScrollBar 0)
check "the check box \"$keep_text\" is shown under the bar, inside the delay group" \
  test "$kv" = 1 -a "$ky" -ge $((sy + sh)) -a "$((ky + kh))" -le $((gy + gh)) -a "$kx" -eq "$sx"
check "it opens unticked" checked_is 0
xdotool mousemove $((kx + 6)) $((ky + kh / 2)) click 1
check "a click ticks it" checked_is 1
shot "$work/dialog.ppm"
keep_shot "$work/dialog.ppm" c-dialog-proportions
read -r _ bx by bw bh _ < <(helper child TfrmMain 'Velmora 2.1' Button =OK)
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
check "OK ends the dialog" ended_within "$saver_pid" 15
check "OK writes KeepProportions=1 into config.ini, beside the delay" \
  test "$(keep_in_config)|$(tr -d '\r' <"$portrait_config" | sed -n 's/^ImageDelay=//p')" = "1|2"
start_saver /c
dialog || true
check "the dialog opens with the box ticked" checked_is 1
read -r _ kx ky kw kh _ < <(helper child TfrmMain 'Velmora 2.1' Button "=$keep_text")
xdotool mousemove $((kx + 6)) $((ky + kh / 2)) click 1
check "a click unticks it" checked_is 0
xdotool key Escape
check "Esc (Cancel) ends the dialog" ended_within "$saver_pid" 15
check "Cancel writes the loaded value back (1)" test "$(keep_in_config)" = 1

xdotool mousemove 320 240
start_saver /s
check "the show window covers the screen" show_window
if screen_shows "bars" 40 140 140; then
  pass "the portrait photo stands in the middle between black bars of 140 columns ($seen)"
  keep_shot "$work/now.ppm" s-proportions
else
  fail "the portrait photo stands in the middle between black bars of 140 columns (last: $seen)"
  keep_shot "$work/now.ppm" s-proportions-failed
fi
hold_key a
check "a key ends the show" ended_within "$saver_pid" 15
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Photos' /f >>"$log" 2>&1

# ---- A 100-megapixel panorama ----------------------------------------------------------------
echo "== S: a 100-megapixel panorama"
# 20,000 x 5,000 pixels, fitted as it is decoded: only libjpeg's rows and the screen's picture
# are held, never the 300 MB of the picture itself.
mkdir -p "$drive/Panorama"
"$work/shotcheck" quad 20000 5000 "$work/panorama.ppm"
cjpeg -quality 90 -outfile "$drive/Panorama/panorama.jpg" "$work/panorama.ppm"
rm -f "$work/panorama.ppm"
printf '[Main]\r\nImageDelay=2\r\n' >"$drive/Panorama/config.ini"
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Panorama' /f >>"$log" 2>&1
xdotool mousemove 320 240
start_saver /s
show_window || true
if screen_shows fitted 60; then
  pass "the panorama fills the screen with the caption ($seen)"
  keep_shot "$work/now.ppm" s-panorama
else
  fail "the panorama fills the screen with the caption (last: $seen)"
  keep_shot "$work/now.ppm" s-panorama-failed
fi
hold_key a
check "a key ends the show" ended_within "$saver_pid" 15
rm -rf "$drive/Panorama"
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Photos' /f >>"$log" 2>&1

# ---- D and A -------------------------------------------------------------------------------
echo "== D: install; A: password change"
long='C:\Program Files\Velmora Screen Saver\velmora.scr'
mkdir -p "$drive/Program Files/Velmora Screen Saver"
cp "$build/velmora.scr" "$drive/Program Files/Velmora Screen Saver/"
wine "$long" /d >>"$log" 2>&1
short=$(helper shortpath "$long")
installed=$(tr -d '\r' <"$drive/windows/system.ini" | sed -n '/^\[boot\]/,/^\[/s/^SCRNSAVE.EXE=//p')
check "system.ini gets [boot] SCRNSAVE.EXE with the 8.3 path ($installed)" \
  test -n "$installed" -a "$installed" = "$short" -a "${installed// /}" = "$installed"
active=$(wine reg query 'HKCU\Control Panel\Desktop' /v ScreenSaveActive 2>>"$log" | tr -d '\r' | awk '/ScreenSaveActive/ {print $3}')
check "screen saving is switched on (ScreenSaveActive $active)" test "$active" = 1
start_saver /a 1234
check "A on the NT family ends at once" ended_within "$saver_pid" 15

# ---- The invalid data folder ---------------------------------------------------------------
echo "== the invalid data folder"
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\NoSuchFolder' /f >>"$log" 2>&1
start_saver /s
box=$(helper boxtext 'Velmora 2.1' 30000)
check "the box titled \"Velmora 2.1\" says: $box" \
  test "$box" = 'Invalid data folder: "C:\NoSuchFolder". Please reinstall Velmora 2.1'
shot_box invalid-folder-box
xdotool key Return
check "the program ends after the box" ended_within "$saver_pid" 15
check "no config.ini is written anywhere" test ! -e "$drive/NoSuchFolder/config.ini"
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Photos' /f >>"$log" 2>&1

none_failed() { [[ $1 == *" passed, 0 failed" ]]; }
gdi_check() {
  local bits=$1 name=$2 out
  wine 'C:\velmora\velmora_gditest.exe' "$bits" 4000 >"$work/gditest.$bits.log" 2>>"$log" &
  local pid=$!
  local deadline=$(($(date +%s) + 30))
  until grep -q '^drawn' "$work/gditest.$bits.log" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] && running "$pid" || break
    sleep 0.05
  done
  shot "$work/gdi.ppm"
  keep_shot "$work/gdi.ppm" "$name"
  wait "$pid" || true
  tr -d '\r' <"$work/gditest.$bits.log" | sed 's/^/    /'
  out=$(tr -d '\r' <"$work/gditest.$bits.log" | tail -n 1)
  check "the graphics adapter at $bits bits per pixel: $out" none_failed "$out"
  # What the X server shows of the drawing: the four quarters of the first picture.
  local tl tr bl br
  tl=$("$work/shotcheck" pixel "$work/gdi.ppm" 16 12) tr=$("$work/shotcheck" pixel "$work/gdi.ppm" 48 12)
  bl=$("$work/shotcheck" pixel "$work/gdi.ppm" 16 36) br=$("$work/shotcheck" pixel "$work/gdi.ppm" 48 36)
  check "the screen shows the drawing at $bits bits per pixel ($tl / $tr / $bl / $br)" \
    test "$tl|$tr|$bl|$br" = "255 0 0|0 255 0|0 0 255|255 255 0"
}
gdi_check 32 gdi-24bit-screen

echo "== the system port"
mkdir -p "$drive/systest"
wine 'C:\velmora\velmora_systemtest.exe' 'C:\systest' 2>>"$log" | tr -d '\r' >"$work/systemtest.log" || true
sed 's/^/    /' "$work/systemtest.log"
check "the system port: $(tail -n 1 "$work/systemtest.log")" none_failed "$(tail -n 1 "$work/systemtest.log")"

# ---- Colour depths -------------------------------------------------------------------------
echo "== 16 bits per pixel"
use_display "$display16"
xdotool mousemove 320 240
start_saver /c
box=$(helper boxtext 'Velmora 2.1' 30000)
check "the dialog warns that shades are reduced" test "$box" = 'Your screen is not fully optimized for this screen saver. The images will show but not in full range of shades.\n\nTo view the images in full quality go to Control Panel / Display Settings and set the color depth to 24-bit or 32-bit.'
shot_box c-warning-16bit
xdotool key Return
helper gone '#32770' 'Velmora 2.1' 10000 >/dev/null || true
check "the dialog stays usable after the warning" panel_reads 16
xdotool key Escape
check "Esc ends it" ended_within "$saver_pid" 15
set_delay 2
start_saver /s
check "the show runs at 16 bits per pixel" show_window
# The image library's own fit of the picture, which the show at 16 bits keeps within two steps of
# 5 bits: the decoded picture and the fitted one each lose their low bits.
"$img" fit "$drive/Photos/quad.jpg" "$work/fitted.bmp" --size 640x480
convert "$work/fitted.bmp" "ppm:$work/fitted.ppm"
if screen_shows matches 40 "$work/fitted.ppm" 16; then
  pass "the screen holds the picture as velmora-img fits it, within 5-bit precision, with its caption at 16 bits per pixel ($seen)"
else
  fail "the screen holds the picture as velmora-img fits it, within 5-bit precision, with its caption at 16 bits per pixel (last: $seen)"
fi
keep_shot "$work/now.ppm" s-16bit
hold_key a
check "a key ends it" ended_within "$saver_pid" 15
gdi_check 16 gdi-16bit-screen

echo "== 8 bits per pixel"
use_display "$display8"
xdotool mousemove 320 240
start_saver /c
box=$(helper boxtext 'Velmora 2.1' 30000)
check "the dialog warns that the pictures cannot be seen" test "$box" = 'Your screen is not in high-color or true-color mode which means you will not be able to see the images. Please correct this by changing settings in the Control Panel / Display Settings.'
shot_box c-warning-8bit
xdotool key Return
helper gone '#32770' 'Velmora 2.1' 10000 >/dev/null || true
check "the dialog stays usable after the warning" panel_reads 2
xdotool key Escape
check "Esc ends it" ended_within "$saver_pid" 15
# Moved through Windows: Wine warps the pointer only to a place other than the one it knows.
helper cursor 10 10 >/dev/null
start_saver /s
box=$(helper boxtext 'Velmora 2.1' 30000)
check "the show refuses to run below 15 bits per pixel" test "$box" = 'Sorry, this software works only on High-Color and True-Color displays. You can adjust the color depth by running Control Panel / Display applet.'
xdotool key Return
check "and ends" ended_within "$saver_pid" 15
cursor=$(helper cursor)
check "with the cursor moved to the screen's centre ($cursor)" test "$cursor" = "320 240"
gdi_check 8 gdi-8bit-screen

echo "== a screen of 320 x 240"
use_display "$display_small"
helper cursor 160 120 >/dev/null
read -r area_l area_t area_r area_b < <(helper workarea)
echo "    work area $area_l $area_t $area_r $area_b"
# "X Y W H" of a window lies wholly inside the work area.
inside() {
  [ "$#" -ge 4 ] && [ "$1" -ge "$area_l" ] && [ "$2" -ge "$area_t" ] &&
    [ $(($1 + $3)) -le "$area_r" ] && [ $(($2 + $4)) -le "$area_b" ]
}
rect_of() { cut -d' ' -f2-5 <<<"$1"; }
set_delay 5
start_saver /c
small_dialog=$(helper find TfrmMain 'Velmora 2.1' 30000 100 100) || true
check "the dialog lies inside the work area ($(rect_of "$small_dialog"))" inside $(rect_of "$small_dialog")
check "the panel shows the loaded delay 5" panel_reads 5
control_inside() {
  local found
  found=$(helper child TfrmMain 'Velmora 2.1' "$1" "$2") || true
  check "its control $1 $2 lies inside the work area ($(rect_of "$found"))" inside $(rect_of "$found")
}
control_inside Button =OK
control_inside Button =Cancel
control_inside ScrollBar 0
control_inside Static 1
control_inside Static 2
control_inside Button =Delay
control_inside Button '=Home page'
control_inside Button "=Keep each photo's proportions"
shot "$work/small.ppm"
keep_shot "$work/small.ppm" c-dialog-320x240
read -r _ sx sy sw sh _ < <(helper child TfrmMain 'Velmora 2.1' ScrollBar 0)
xdotool mousemove $((sx + sw - 5)) $((sy + sh / 2)) click 1
check "the smaller dialog works: a click on the right arrow moves the bar by 1" panel_reads 6
read -r _ bx by bw bh _ < <(helper child TfrmMain 'Velmora 2.1' Button =OK)
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
check "and OK ends it" ended_within "$saver_pid" 15
check "writing the chosen delay into config.ini (6)" test "$(delay_in_config)" = 6

wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\NoSuchFolder' /f >>"$log" 2>&1
start_saver /s
small_box=$(helper find '#32770' 'Velmora 2.1' 30000) || true
check "the invalid-folder box lies inside the work area ($(rect_of "$small_box"))" inside $(rect_of "$small_box")
shot_box invalid-folder-box-320x240
xdotool key Return
check "the program ends after the box" ended_within "$saver_pid" 15
wine reg add 'HKLM\Software\Velmora 2.1' /v DataFolder /d 'C:\Photos' /f >>"$log" 2>&1
# The longest text the saver shows, in a box of the system port with nothing behind it (so that
# the screenshot shows it drawn): laid out by the system, it would stick out on both sides.
long_text='Your screen is not fully optimized for this screen saver. The images will show but not in full range of shades.\n\nTo view the images in full quality go to Control Panel / Display Settings and set the color depth to 24-bit or 32-bit.'
wine 'C:\velmora\velmora_systemtest.exe' box 'Velmora 2.1' "$long_text" 2>>"$log" | tr -d '\r' >"$work/box.log" &
box_pid=$!
small_box=$(helper find '#32770' 'Velmora 2.1' 30000) || true
check "a box too wide for the screen is brought inside the work area ($(rect_of "$small_box"))" inside $(rect_of "$small_box")
check "and keeps its text" test "$(helper boxtext 'Velmora 2.1' 1000)" = "$long_text"
shot_box long-box-320x240
xdotool key Return
wait "$box_pid" || true
check "and its OK answers it ($(cat "$work/box.log"))" test "$(cat "$work/box.log")" = "answer 1"

use_display "$display_small16"
helper cursor 160 120 >/dev/null
read -r area_l area_t area_r area_b < <(helper workarea)
start_saver /c
small_box=$(helper find '#32770' 'Velmora 2.1' 30000) || true
check "the colour-depth warning lies inside the work area ($(rect_of "$small_box"))" inside $(rect_of "$small_box")
shot_box c-warning-16bit-320x240
xdotool key Return
helper gone '#32770' 'Velmora 2.1' 10000 >/dev/null || true
small_dialog=$(helper find TfrmMain 'Velmora 2.1' 10000 100 100) || true
check "the dialog behind it lies inside the work area ($(rect_of "$small_dialog"))" inside $(rect_of "$small_dialog")
check "and is usable" panel_reads 6
xdotool key Escape
check "Esc ends it" ended_within "$saver_pid" 15

# ---- Two monitors ----------------------------------------------------------------------------
echo "== S: two monitors"
# A nested X server of two screens side by side, joined by Xinerama: 640 x 480 on the left and
# the primary monitor, 512 x 480, on the right. Wine finds the monitors through Xinerama when it
# does not use RandR, and makes the second screen the primary one when asked; Windows then sees
# the other monitor at negative coordinates. (Xvfb has one RandR output: one monitor for Wine.)
# The primary monitor is no taller than the other: Xephyr keeps the pointer within the first
# screen's height, and the show's parking of the cursor in the primary's corner would come back
# as a movement.
fifo=$work/displayfd.monitors
: >"$fifo"
DISPLAY=$display24 Xephyr -displayfd 3 -screen 640x480 -screen 512x480 +xinerama -no-host-grab -nolisten tcp \
  3>"$fifo" >"$work/xephyr.log" 2>&1 &
xvfb_pids+=("$!")
for _ in $(seq 1 200); do [ -s "$fifo" ] && break; sleep 0.05; done
[ -s "$fifo" ] || die "Xephyr does not start ($(tail -n 1 "$work/xephyr.log"))"
display_two=:$(tr -dc 0-9 <"$fifo")
use_display "$display_two"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >>"$log" 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v PrimaryMonitor /d 1 /f >>"$log" 2>&1
use_display "$display_two"
layout=$(helper monitors | tr '\n' '|')
check "Windows sees the two monitors, the primary one on the right ($layout)" \
  test "$layout" = "-640 0 1152 480|primary 0 0 512 480|other -640 0 640 480|"
# Something on the other monitor that the show must hide.
convert -size 640x480 xc:gray50 "$work/grey.ppm"
display -geometry +0+0 "$work/grey.ppm" &
grey_pid=$!
saver_pids+=("$grey_pid")
grey_shown() { shot "$work/now.ppm" && [ "$("$work/shotcheck" pixel "$work/now.ppm" 320 240)" = "127 127 127" ]; }
for _ in $(seq 1 100); do grey_shown && break; sleep 0.1; done
set_delay 2
start_saver /s
covers=$(helper find TfrmMain 'Velmora 2.1' 30000 1000 400 | cut -d' ' -f2-5)
check "the show window covers the whole desktop, both monitors ($covers)" test "$covers" = "-640 0 1152 480"
# The screen of the nested server starts at the left monitor: the primary one is at x 640.
if screen_shows fitted 40 640 0 512 480; then
  pass "the picture fills the primary monitor with its caption ($seen)"
else
  fail "the picture fills the primary monitor with its caption (last: $seen)"
fi
keep_shot "$work/now.ppm" s-two-monitors
check "the other monitor is black" "$work/shotcheck" black "$work/now.ppm" 0 0 640 480
check "Esc held opens the extras menu" menu_opens
menu=$(helper find '#32768' - 0 | cut -d' ' -f2-3)
check "in the middle of the primary monitor ($menu)" test "$menu" = "256 240"
shot "$work/menu.ppm"
keep_shot "$work/menu.ppm" s-two-monitors-menu
xdotool key Down Down Down Down Return
check "\"Close\" ends the show" ended_within "$saver_pid" 15
kill "$grey_pid" 2>/dev/null || true
wine reg delete 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /f >>"$log" 2>&1
wine reg delete 'HKCU\Software\Wine\X11 Driver' /v PrimaryMonitor /f >>"$log" 2>&1

echo "wine-e2e: the suite took $(($(date +%s) - suite_start)) s; screenshots in $work/shots"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
