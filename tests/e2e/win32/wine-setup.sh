#!/usr/bin/env bash
# End-to-end tests of the setup program under Wine in Xvfb: build/setup/VelmoraSetup-2.1.exe
# (scripts/build-setup-windows) in a fresh prefix. This machine runs no 32-bit code, so the setup
# that runs is the 64-bit one; the 32-bit one is checked to be built as a 32-bit program.
#   - silent refusals: a photo folder that does not exist, one without JPEG photos, one whose name
#     the screen saver cannot read: exit code 2 and nothing installed;
#   - silent install: velmora.scr (the 64-bit build) in the system folder, DataFolder in the
#     64-bit registry view, the entry of "Apps & features"; velmora.scr /s started from the system
#     folder shows the photo; silent uninstall removes all of it and leaves the photo folder;
#   - /ACTIVATE: what velmora.scr /d does and the per-user setting; installed twice; the uninstall
#     takes back only the settings that still name Velmora;
#   - the pages: cancelled on the folder page; the user's Pictures folder offered, a folder
#     without photos and one that does not exist refused with a message, the page kept; the
#     finish page makes Velmora the screen saver; the uninstaller's pages.
# Each step waits for a ready signal (a window, a control, a process ending, a file going), never
# for a fixed time. Screenshots of every page (PNG) are kept in build/wine-setup/shots. Skips, with
# the reason, only where Xvfb cannot start.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$PWD
build=$root/build/mingw
setups=$root/build/setup
work=$root/build/wine-setup
suite=wine-setup
# shellcheck source=tests/e2e/win32/wine-session.sh
. "$root/tests/e2e/win32/wine-session.sh"

for tool in wine wineserver Xvfb xdotool import convert cjpeg od; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup installs it)"
done
for f in "$setups/VelmoraSetup-2.1.exe" "$setups/VelmoraSetup-2.1-x86.exe"; do
  [ -f "$f" ] || die "$f is not built (scripts/build-setup-windows)"
done
for f in velmora.scr e2e/velmora_e2ehelper.exe e2e/shotcheck; do
  [ -f "$build/$f" ] || die "$build/$f is not built (cmake --preset mingw && cmake --build build/mingw)"
done

rm -rf "$work"
mkdir -p "$work/shots"
log=$work/wine.log
shotcheck=$build/e2e/shotcheck

# The machine a Windows program is built for, from its PE header: 8664 x86-64, 014c i386.
machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
check "VelmoraSetup-2.1.exe is a 64-bit program ($(machine "$setups/VelmoraSetup-2.1.exe"))" \
  test "$(machine "$setups/VelmoraSetup-2.1.exe")" = 8664
check "VelmoraSetup-2.1-x86.exe is a 32-bit program ($(machine "$setups/VelmoraSetup-2.1-x86.exe"))" \
  test "$(machine "$setups/VelmoraSetup-2.1-x86.exe")" = 014c

if ! start_x 24; then
  echo "skip: Xvfb cannot start here ($(tail -n 1 "$work/xvfb.640x480.24.log" 2>/dev/null)); the setup suite needs a display"
  exit 0
fi
display24=$DISPLAY
new_prefix "$display24" "$log"

# ---- The Windows side ----------------------------------------------------------------------
drive=$WINEPREFIX/drive_c
mkdir -p "$drive/tools"
cp "$setups/VelmoraSetup-2.1.exe" "$build/e2e/velmora_e2ehelper.exe" "$drive/tools/"
setup='C:\tools\VelmoraSetup-2.1.exe'
helper() { wine 'C:\tools\velmora_e2ehelper.exe' "$@" 2>>"$log" | tr -d '\r'; }

# Photo folders (one with a blank in its name: Windows hands the setup "/PHOTOS=C:\My Photos"
# quoted whole), one without photos (a note, and a folder named like a photo) and one whose name
# has characters outside the system's code page.
mkdir -p "$drive/Photos" "$drive/My Photos" "$drive/Empty/folder.jpg" "$drive/照片"
"$shotcheck" quad 64 48 "$work/quad.ppm"
cjpeg -quality 95 -outfile "$drive/Photos/quad.jpg" "$work/quad.ppm"
cp "$drive/Photos/quad.jpg" "$drive/My Photos/"
cp "$drive/Photos/quad.jpg" "$drive/照片/"
echo notes >"$drive/Empty/notes.txt"
printf '[Main]\r\nImageDelay=2\r\n' >"$drive/Photos/config.ini"
printf '[Main]\r\nImageDelay=2\r\n' >"$drive/My Photos/config.ini"
# The files of a photo folder ($1, under C:) with their checksums.
photos_sum() { (cd "$drive/$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# A registry value ($1 key, $2 name, $3 view 32 or 64), or status 1 when there is none.
reg_value() {
  local out
  out=$(wine reg query "$1" /v "$2" "/reg:${3:-64}" 2>>"$log" | tr -d '\r') || return 1
  sed -n "s/^    $2    REG_[A-Z_]*    //p" <<<"$out"
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora 2.1'
system_ini() { tr -d '\r' <"$drive/windows/system.ini" | sed -n '/^\[boot\]/,/^\[/s/^SCRNSAVE.EXE=//p'; }
# Everything an install leaves behind, one line each; nothing when nothing is installed.
installed() {
  local f view
  for f in windows/system32/velmora.scr windows/syswow64/velmora.scr "Program Files/Velmora 2.1" \
    "Program Files (x86)/Velmora 2.1"; do
    [ -e "$drive/$f" ] && echo "$f"
  done
  for view in 64 32; do
    wine reg query 'HKLM\Software\Velmora 2.1' "/reg:$view" >/dev/null 2>&1 && echo "HKLM\\Software\\Velmora 2.1 ($view-bit)"
    wine reg query "$uninstall_key" "/reg:$view" >/dev/null 2>&1 && echo "the uninstall entry ($view-bit)"
  done
  reg_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE >/dev/null && echo "HKCU SCRNSAVE.EXE"
  [ -n "$(system_ini)" ] && echo "system.ini SCRNSAVE.EXE"
  return 0
}
nothing_installed() {
  local left
  left=$(installed | tr '\n' ';')
  [ -z "$left" ] || { echo "    left: $left"; return 1; }
}

# Waits up to $2 seconds for the process to end; its exit code then in $exit_code.
ended_with_code() {
  local pid=$1 deadline=$(($(date +%s) + $2))
  exit_code=none
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
  exit_code=0
  wait "$pid" 2>/dev/null || exit_code=$?
}
# Runs the setup or an uninstaller with arguments and waits for it; its exit code in $exit_code.
# Silent, it must never wait for anyone: after 60 s it is ended, and the exit code reads "hung".
run() {
  wine "$@" >>"$log" 2>&1 &
  local pid=$!
  saver_pids+=("$pid")
  if ! ended_with_code "$pid" 60; then
    kill "$pid" 2>/dev/null || true
    exit_code=hung
  fi
}
# The uninstaller copies itself away and returns at once so that it can delete itself: done
# once its folder has gone (or $1 seconds have passed).
uninstall_done() {
  local deadline=$(($(date +%s) + $1))
  while [ -e "$drive/Program Files/Velmora 2.1" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Screenshots with ImageMagick's import: xwd draws a message box over a dialog black.
shot() { import -window root -depth 8 "ppm:$1"; }
keep_shot() { convert "ppm:$1" "$work/shots/$2.png"; }
screen_shows() {
  local mode=$1 deadline=$(($(date +%s) + $2))
  shift 2
  while :; do
    shot "$work/now.ppm"
    if seen=$("$shotcheck" "$mode" "$work/now.ppm" "$@"); then return 0; fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
  done
}

# ---- Silent: refusals ----------------------------------------------------------------------
echo "== silent: a photo folder that cannot be used"
for folder in 'C:\NoSuchFolder' 'C:\Empty' 'C:\照片'; do
  run "$setup" /S "/PHOTOS=$folder"
  check "/PHOTOS=$folder ends with exit code 2 ($exit_code)" test "$exit_code" = 2
  check "and installs nothing" nothing_installed
done

# ---- Silent: install, show, uninstall ------------------------------------------------------
echo "== silent: install, the show, uninstall"
run "$setup" /S '/PHOTOS=C:\My Photos'
check "/S \"/PHOTOS=C:\\My Photos\" ends with exit code 0 ($exit_code)" test "$exit_code" = 0
check "the 64-bit velmora.scr is in the 64-bit system folder" cmp -s "$build/velmora.scr" "$drive/windows/system32/velmora.scr"
check "and not in the 32-bit one" test ! -e "$drive/windows/syswow64/velmora.scr"
check "the uninstaller is in Program Files\\Velmora 2.1" test -f "$drive/Program Files/Velmora 2.1/Uninstall.exe"
folder=$(reg_value 'HKLM\Software\Velmora 2.1' DataFolder 64 || true)
check "DataFolder is C:\\My Photos in the 64-bit registry view, which the 64-bit build reads ($folder)" \
  test "$folder" = 'C:\My Photos'
no_key_32() { ! wine reg query 'HKLM\Software\Velmora 2.1' /reg:32 >/dev/null 2>&1; }
check "and not in the 32-bit view" no_key_32
entry() { reg_value "$uninstall_key" "$1" 64 || true; }
check "Apps & features: \"$(entry DisplayName)\" version $(entry DisplayVersion) by $(entry Publisher)" \
  test "$(entry DisplayName)|$(entry DisplayVersion)|$(entry Publisher)" = "Velmora 2.1|2.1|Velmora"
size_kb=$((($(stat -c %s "$build/velmora.scr") + $(stat -c %s "$drive/Program Files/Velmora 2.1/Uninstall.exe")) / 1024))
size=$(($(entry EstimatedSize)))
check "its size, $size KB, is the files' ($size_kb KB, each counted in whole KB)" \
  test "$size" -ge $((size_kb - 8)) -a "$size" -le $((size_kb + 8))
check "its uninstaller: $(entry UninstallString), silently $(entry QuietUninstallString)" \
  test "$(entry UninstallString)|$(entry QuietUninstallString)" = '"C:\Program Files\Velmora 2.1\Uninstall.exe"|"C:\Program Files\Velmora 2.1\Uninstall.exe" /S'
check "without /ACTIVATE the screen saver setting is left alone" \
  test -z "$(reg_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE || true)$(system_ini)"

xdotool mousemove 320 240
wine 'C:\windows\system32\velmora.scr' /s >>"$log" 2>&1 &
saver_pid=$!
saver_pids+=("$saver_pid")
show_window() { helper find TfrmMain 'Velmora 2.1' 30000 640 480 >/dev/null; }
check "velmora.scr /s from the system folder shows its window over the screen" show_window
if screen_shows fitted 40; then
  pass "it shows the photo of C:\\My Photos, fitted to the screen, with the caption ($seen)"
else
  fail "it shows the photo of C:\\My Photos, fitted to the screen, with the caption (last: $seen)"
fi
keep_shot "$work/now.ppm" show-after-install
hold_key a
check "a key ends the show" ended_within "$saver_pid" 15

before=$(photos_sum 'My Photos')
run 'C:\Program Files\Velmora 2.1\Uninstall.exe' /S
check "Uninstall.exe /S ends with exit code 0 ($exit_code)" test "$exit_code" = 0
check "and uninstalls within 30 s" uninstall_done 30
check "the files and the registry values are gone" nothing_installed
check "the photo folder and its config.ini are as they were" test "$(photos_sum 'My Photos')" = "$before"

# ---- Silent: /ACTIVATE ---------------------------------------------------------------------
echo "== silent: /ACTIVATE"
short=$(helper shortpath 'C:\windows\system32\velmora.scr' || true)
activated() {
  local user system
  user=$(reg_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE || true)
  system=$(system_ini)
  [ "$user" = 'C:\windows\system32\velmora.scr' ] && [ -n "$system" ] &&
    [ "$system" = "$(helper shortpath 'C:\windows\system32\velmora.scr')" ] &&
    [ "$(reg_value 'HKCU\Control Panel\Desktop' ScreenSaveActive || true)" = 1 ] ||
    { echo "    HKCU SCRNSAVE.EXE \"$user\", system.ini SCRNSAVE.EXE \"$system\""; return 1; }
}
run "$setup" /S '/PHOTOS=C:\Photos' /ACTIVATE
check "/S /PHOTOS=C:\\Photos /ACTIVATE ends with exit code 0 ($exit_code)" test "$exit_code" = 0
check "Velmora is the screen saver: HKCU\\Control Panel\\Desktop SCRNSAVE.EXE, system.ini [boot] SCRNSAVE.EXE (8.3), screen saving on" activated
run "$setup" /S '/PHOTOS=C:\Photos' /ACTIVATE
check "installed again over itself: exit code 0 ($exit_code)" test "$exit_code" = 0
check "still the screen saver" activated
check "with the 64-bit build" cmp -s "$build/velmora.scr" "$drive/windows/system32/velmora.scr"
# Another screen saver chosen since, for the user: the uninstall leaves that choice.
wine reg add 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f >>"$log" 2>&1
run 'C:\Program Files\Velmora 2.1\Uninstall.exe' /S
uninstall_done 30 || true
check "the uninstall leaves a screen saver chosen since" \
  test "$(reg_value 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE || true)" = 'C:\windows\system32\other.scr'
check "and takes back its own line of system.ini" test -z "$(system_ini)"
wine reg delete 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE /f >>"$log" 2>&1
check "nothing else is left" nothing_installed

# ---- The pages -----------------------------------------------------------------------------
echo "== the pages"
# The setup adds a blank to its title on some pages.
title='Velmora 2.1 Setup*'
# Waits for the setup's control (class, =text) to be shown; prints "left top width height".
control() {
  local deadline=$(($(date +%s) + 20)) found
  while :; do
    found=$(helper child '#32770' "$title" "$1" "$2") || true
    if [ "$(cut -d' ' -f6 <<<"$found")" = 1 ]; then
      cut -d' ' -f2-5 <<<"$found"
      return 0
    fi
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
shown() { control "$@" >/dev/null; }
click() {
  local x y w h
  read -r x y w h < <(control "$1" "$2") || return 1
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}
# The folder field of the folder page: replaced by typing, as a user does.
type_folder() {
  local x y w h
  read -r x y w h < <(control Edit 0) || return 1
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1 key End shift+Home BackSpace
  xdotool type --delay 20 "$1"
}
folder_field() { helper child '#32770' "$title" Edit 0 | cut -d' ' -f7-; }
# The top window of the setup: a message box over its main window has another size.
top_window_size() { helper find '#32770' "$title" 0 | cut -d' ' -f4-5; }
main_size() { cut -d' ' -f4-5 <<<"$main"; }
# Waits for a message box of the setup; its text in $box, a screenshot kept as $1.
box_says() {
  local deadline=$(($(date +%s) + 20))
  box=none
  while [ "$(top_window_size)" = "$(main_size)" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 0
    sleep 0.1
  done
  box=$(helper boxtext "$title" 0)
  shot "$work/box.ppm"
  keep_shot "$work/box.ppm" "$1"
}
box_gone() {
  local deadline=$(($(date +%s) + 10))
  until [ "$(top_window_size)" = "$(main_size)" ]; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
start_setup() {
  wine "$setup" "$@" >>"$log" 2>&1 &
  saver_pid=$!
  saver_pids+=("$saver_pid")
  main=$(helper find '#32770' "$title" 30000) || true
}
pictures=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'My Pictures' 2>>"$log" |
  tr -d '\r' | sed -n 's/^    My Pictures    REG_SZ    //p')

start_setup
check "the setup's window opens: the welcome page with Next" shown Button '=&Next >'
shot "$work/page.ppm"
keep_shot "$work/page.ppm" setup-1-welcome
click Button '=&Next >'
check "Next: the folder page, Install beside Cancel" shown Button '=&Install'
check "it offers the user's Pictures folder ($(folder_field))" test "$(folder_field)" = "$pictures"
shot "$work/page.ppm"
keep_shot "$work/page.ppm" setup-2-folder
click Button '=Cancel'
box_says setup-cancel
check "Cancel asks: $box" test "$box" = "Are you sure you want to quit Velmora 2.1 Setup?"
xdotool key Return
check "Yes ends the setup" ended_with_code "$saver_pid" 15
check "with exit code 1, cancelled ($exit_code)" test "$exit_code" = 1
check "having installed nothing" nothing_installed

start_setup
click Button '=&Next >'
control Button '=&Install' >/dev/null || true
click Button '=&Install'
box_says setup-3-no-photos
check "the Pictures folder, without photos, is refused: $box" \
  test "$box" = "The folder \"$pictures\" holds no JPEG photos (*.jpg, *.jpeg).\\n\\nPlease choose a folder of photos."
xdotool key Return
check "OK: the folder page stays" box_gone
type_folder 'C:\NoSuchFolder'
click Button '=&Install'
box_says setup-4-no-folder
check "a folder that does not exist is refused: $box" \
  test "$box" = 'The folder "C:\NoSuchFolder" does not exist.\n\nPlease choose the folder that holds your photos.'
xdotool key Return
check "OK: the folder page stays" box_gone
check "with the folder typed ($(folder_field))" test "$(folder_field)" = 'C:\NoSuchFolder'
type_folder 'C:\Photos'
click Button '=&Install'
check "C:\\Photos is taken: the setup installs and shows its finish page" shown Button '=&Finish'
keep_text='Make Velmora 2.1 my screen saver'
check "which offers \"$keep_text\", ticked" test "$(helper checked '#32770' "$title" "=$keep_text")" = 1
shot "$work/page.ppm"
keep_shot "$work/page.ppm" setup-5-finish
click Button '=&Finish'
check "Finish ends the setup" ended_with_code "$saver_pid" 30
check "with exit code 0 ($exit_code)" test "$exit_code" = 0
folder=$(reg_value 'HKLM\Software\Velmora 2.1' DataFolder 64 || true)
check "DataFolder is the folder chosen ($folder)" test "$folder" = 'C:\Photos'
check "and Velmora is the screen saver" activated

# The uninstaller's pages.
wine 'C:\Program Files\Velmora 2.1\Uninstall.exe' >>"$log" 2>&1 || true
title='Velmora 2.1 Uninstall*'
main=$(helper find '#32770' "$title" 30000) || true
check "the uninstaller opens: Uninstall beside Cancel" shown Button '=&Uninstall'
shot "$work/page.ppm"
keep_shot "$work/page.ppm" uninstall-1-confirm
before=$(photos_sum Photos)
click Button '=&Uninstall'
check "Uninstall: it removes Velmora and shows its finish page" shown Button '=&Finish'
shot "$work/page.ppm"
keep_shot "$work/page.ppm" uninstall-2-finish
click Button '=&Finish'
closed() { helper gone '#32770' "$title" 15000 >/dev/null; }
check "Finish closes it" closed
check "the files and the registry values are gone" uninstall_done 30
check "all of them" nothing_installed
check "the photo folder and its config.ini are as they were" test "$(photos_sum Photos)" = "$before"

echo "$passed passed, $failed failed; screenshots in $work/shots"
[ "$failed" -eq 0 ]
