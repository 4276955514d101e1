#!/bin/sh
# Drives the dialog on the X display it is given (DISPLAY) with real pointer and key
# events. Arguments: the veldrix program, and "openbox" or "none" for the window manager.
# Positions are the templates' dialog units at the dialog font's 6x12 base units.
set -eu
program="$1"
wm="$2"

# Every wait polls for up to this many tenths of a second: long enough for a loaded
# machine, and no longer than needed on a quick one.
patience=300

fail() {
  echo "FAIL ($wm): $*" >&2
  [ ! -s "$home/log" ] || { echo "the program's output:" >&2; cat "$home/log" >&2; }
  exit 1
}

# Waits for a visible window of the program that is w pixels wide.
window_of_width() {
  i=0
  while [ $i -lt $patience ]; do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      if xdotool getwindowgeometry "$id" | grep -q "Geometry: $1x"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Waits for a file to exist: a walk's rename has been done.
appears() {
  i=0
  until [ -e "$1" ]; do
    [ $i -lt $patience ] || return 1
    sleep 0.1
    i=$((i + 1))
  done
}

gone() {
  i=0
  while [ $i -lt $patience ]; do
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Waits for a window's place and size to stay the same between two
# looks: a window manager may still be framing or moving a window that has just shown.
settled() {
  i=0
  last=""
  while [ $i -lt $patience ]; do
    now=$(xdotool getwindowgeometry "$1" 2>/dev/null) || return 1
    [ "$now" = "$last" ] && return 0
    last="$now"
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

home="$(mktemp -d)"
wm_pid=""
if [ "$wm" = openbox ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  # The window manager is up once it answers for the desktops.
  i=0
  until xdotool get_num_desktops >/dev/null 2>&1; do
    [ $i -lt $patience ] || fail "openbox did not start"
    sleep 0.1
    i=$((i + 1))
  done
fi
HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" >"$home/log" 2>&1 &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

main=$(window_of_width 482) || fail "the main dialog did not show"
settled "$main" || fail "the main dialog did not settle"
xdotool windowfocus --sync "$main" 2>/dev/null || true

# 1. The pointer rests on a credit link (the date, 7,279,118,8) while the About box opens
#    from the keyboard; one click on its OK (178,7,50,14) must close it. The server hands
#    the program the pointer's move before the key, so the link is hovered by then.
xdotool mousemove --window "$main" 99 425
xdotool key F1
about=$(window_of_width 353) || fail "F1 did not open the About box"
settled "$about" || fail "the About box did not settle"
xdotool mousemove --window "$about" 304 21 click 1
gone "$about" || fail "one click on OK did not close the About box opened over a hovered link"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "ok ($wm): the About box opened over a hovered link closes with one click"

# 2. From the keyboard: Tab to Browse and Enter open the picker; a folder typed into its
#    path field and Enter choose it; Shift+Tab back to Start and Enter walk it, which with
#    an empty find text lower-cases every name.
mkdir "$home/t"
touch "$home/t/ABC.TXT"
xdotool key Tab Return
i=0
until picker=$(xdotool search --onlyvisible --name "请选择目录" 2>/dev/null | head -n 1) && [ -n "$picker" ]; do
  [ $i -lt $patience ] || fail "Enter on Browse did not open the folder picker"
  sleep 0.1
  i=$((i + 1))
done
settled "$picker" || fail "the folder picker did not settle"
xdotool mousemove --window "$picker" 200 45 click 1
xdotool key ctrl+a
xdotool type --delay 5 "$home/t"
xdotool key Return
gone "$picker" || fail "Enter in the picker's path field did not choose the folder"
xdotool key shift+Tab Return
appears "$home/t/abc.txt" || fail "Start did not walk the folder typed into the picker"
echo "ok ($wm): the picker opened and used from the keyboard gives Start its folder"

# 3. The window menu from the keyboard, after a box has closed (with no window manager
#    the dialog is then not the active window): Shift+F10 and the Menu key open it at the
#    dialog's top left; Alt+Space opens it or the window manager's own, and never presses
#    the focused Start, which would lower-case DEF.TXT. Positions come from xwininfo:
#    xdotool counts a reparented window's offset in its frame twice.
position() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x "," y }'; }
other_window() {
  i=0
  while [ $i -lt $patience ]; do
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [ "$id" = "$main" ] || { echo "$id"; return 0; }
    done
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
touch "$home/t/DEF.TXT"
xdotool key F1
about=$(window_of_width 353) || fail "F1 did not open the About box"
xdotool key Escape
gone "$about" || fail "Esc did not close the About box"
for key in shift+F10 Menu; do
  xdotool key "$key"
  menu=$(other_window) || fail "$key did not open the window menu"
  [ "$(position "$menu")" = "$(position "$main")" ] ||
    fail "$key opened the window menu at $(position "$menu"), not at the dialog's $(position "$main")"
  xdotool key Escape
  gone "$menu" || fail "Esc did not close the window menu"
done
xdotool key alt+space
xdotool key Escape
# The About box opening and closing shows that both keys were handled: a Start they had
# pressed would have walked the one file by then.
xdotool key F1
about=$(window_of_width 353) || fail "F1 did not open the About box after Alt+Space"
xdotool key Escape
gone "$about" || fail "Esc did not close the About box"
[ -e "$home/t/DEF.TXT" ] || fail "Alt+Space pressed Start"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "ok ($wm): Shift+F10 and the Menu key open the window menu, Alt+Space presses no button"

# 4. Opened on a folder the way a file manager does it, through the desktop entry's Exec
#    line with the folder for %f: the folder box holds it, so Enter on Start walks it.
entry="$(dirname "$program")/../res/veldrix.desktop"
exec_line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/ s/^Exec=//p' "$entry")
[ "$exec_line" = "veldrix %f" ] || fail "the desktop entry runs '$exec_line', not 'veldrix %f'"
grep -qx 'MimeType=inode/directory;' "$entry" || fail "the desktop entry offers Veldrix on no folder"
kill "$pid"
wait "$pid" 2>/dev/null || true
mkdir "$home/文件夹 two"
touch "$home/文件夹 two/XYZ.TXT"
HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" "$home/文件夹 two" >"$home/log" 2>&1 &
pid=$!
main=$(window_of_width 482) || fail "the main dialog did not show when opened on a folder"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key Return
appears "$home/文件夹 two/xyz.txt" || fail "Start did not walk the folder the dialog was opened on"
echo "ok ($wm): opened on a folder as a file manager opens it, Start walks that folder"

# 5. The advanced window from the desktop entry's second action, on a folder: a find text
#    and a replacement typed with real keys (Alt+F, Alt+R: the boxes' mnemonics) make the
#    table; Start (Alt+S) acts only once the table shows them with no clash, and then
#    renames exactly what it showed; Esc closes the window, and with it the program.
advanced_exec=$(sed -n '/^\[Desktop Action advanced\]/,/^\[/ s/^Exec=//p' "$entry")
[ "$advanced_exec" = "veldrix --advanced %f" ] || fail "the desktop action runs '$advanced_exec'"
grep -qx 'Actions=advanced;' "$entry" || fail "the desktop entry lists no advanced action"
kill "$pid"
wait "$pid" 2>/dev/null || true
mkdir "$home/adv" "$home/adv/sub"
touch "$home/adv/a_foo.txt" "$home/adv/b_foo.txt" "$home/adv/keep.txt" "$home/adv/sub/c_foo.txt"
HOME="$home" XDG_STATE_HOME="$home/state" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" --advanced "$home/adv" \
  >"$home/log" 2>&1 &
pid=$!
i=0
until advanced=$(xdotool search --onlyvisible --name "高级替换" 2>/dev/null | head -n 1) && [ -n "$advanced" ]; do
  [ $i -lt $patience ] || fail "veldrix --advanced did not show the advanced window"
  sleep 0.1
  i=$((i + 1))
done
settled "$advanced" || fail "the advanced window did not settle"
xdotool windowfocus --sync "$advanced" 2>/dev/null || true
xdotool key alt+f
xdotool type --delay 20 "_foo"
xdotool key alt+r
xdotool type --delay 20 "_bar"
# Start is greyed until the table is current: press it until it renames.
i=0
until [ -e "$home/adv/a_bar.txt" ]; do
  [ $i -lt $patience ] || fail "Start never renamed what the table showed: $(ls "$home/adv" | tr "\n" " ")"
  [ $((i % 5)) -ne 0 ] || xdotool key alt+s
  sleep 0.1
  i=$((i + 1))
done
appears "$home/adv/b_bar.txt" || fail "the run did not rename b_foo.txt"
listing=$(cd "$home/adv" && find . | LC_ALL=C sort | tr '\n' ' ')
[ "$listing" = ". ./a_bar.txt ./b_bar.txt ./keep.txt ./sub ./sub/c_foo.txt " ] ||
  fail "the advanced run left $listing"
xdotool key Escape
i=0
while kill -0 "$pid" 2>/dev/null; do
  [ $i -lt $patience ] || fail "Esc did not close the advanced window"
  sleep 0.1
  i=$((i + 1))
done
echo "ok ($wm): veldrix --advanced FOLDER, typed with real keys, renames what its table showed"
