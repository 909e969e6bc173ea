# Windows keep their size and place: the Find / Replace window comes back from three runs of
# Find & Select All (each hides it; Ctrl+F shows it again) with the size it had; docked at the
# left, the toolbars stand in a column wide enough for their buttons, and back at the top they
# take the window's width again; a click in the Control Board's Sections list leaves no window
# of the program behind.
wp_fail() {
  echo "x11 program: window places: $1"
  kill -9 "$pid"
  exit 1
}
wp_python=python3
[ -x /usr/bin/python3 ] && wp_python=/usr/bin/python3
wp_main=$(window_named "Quorvane Word Processor.*")
[ -n "$wp_main" ] || wp_fail "no main window"
wp_find() {  # the mapped find window, or nothing
  { xdotool search --all --onlyvisible --pid "$pid" --name '^Find / Replace$' 2>/dev/null || true; } | sed -n 1p
}
wp_geometry() {  # X Y WIDTH HEIGHT of a window
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2}
                           /Height:/ {h=$2} END {print x, y, w, h}'
}
wp_wait_find() {  # wp_wait_find shown|hidden
  for _ in $(seq 1 50); do
    if [ "$1" = shown ]; then [ -n "$(wp_find)" ] && return 0; else [ -z "$(wp_find)" ] && return 0; fi
    sleep 0.2
  done
  return 1
}
xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
xdotool key ctrl+End Return
xdotool type --delay 30 "place one place two place"
xdotool key ctrl+Home
xdotool key ctrl+f
wp_wait_find shown || wp_fail "Ctrl+F showed no 'Find / Replace' window"
wp_finder=$(wp_find)
xdotool windowactivate --sync "$wp_finder" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 30 "place"
sleep 0.3
read -r _ _ wp_width wp_height < <(wp_geometry "$wp_finder")
for wp_round in 1 2 3; do
  wp_finder=$(wp_find)
  [ -n "$wp_finder" ] || wp_fail "round $wp_round: the find window is not shown"
  read -r wp_x wp_y _ _ < <(wp_geometry "$wp_finder")
  # "Find & Select All", right of Find Next on the button row.
  xdotool mousemove $((wp_x + 423)) $((wp_y + 63)) click 1
  wp_wait_find hidden || wp_fail "round $wp_round: Find & Select All left the find window shown"
  wp_box=
  for _ in $(seq 1 50); do
    wp_box=$(window_named "Information")
    [ -n "$wp_box" ] && break
    sleep 0.2
  done
  [ -n "$wp_box" ] || wp_fail "round $wp_round: Find & Select All reported nothing"
  xdotool windowactivate --sync "$wp_box" 2>/dev/null || true
  xdotool key --window "$wp_box" Return 2>/dev/null || true
  xdotool keyup Return 2>/dev/null || true
  sleep 0.5
  xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
  xdotool key ctrl+f
  wp_wait_find shown || wp_fail "round $wp_round: Ctrl+F did not show the find window again"
  sleep 0.5
  read -r _ _ wp_w wp_h < <(wp_geometry "$(wp_find)")
  [ "$wp_w $wp_h" = "$wp_width $wp_height" ] ||
    wp_fail "round $wp_round: the find window came back ${wp_w}x$wp_h, was ${wp_width}x$wp_height"
done
xdotool windowactivate --sync "$(wp_find)" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
wp_wait_find hidden || wp_fail "Esc left the find window shown"
echo "x11 program: the find window kept its size (${wp_width}x$wp_height) through three Find & Select All"

# Toolbars docked at the left: a column of toolbars from the menu bar down, buttons in each of
# its four button columns (not a column cut to the first few buttons of the File toolbar).
wp_menu_position() {  # View > Toolbars > Position > the key's side
  xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
  for key in alt+v b p "$1"; do
    xdotool key "$key"
    sleep 0.3
  done
  xdotool mousemove 700 500
  sleep 1.5
}
# The share (percent) of 20-pixel strips from START pixels below the menu bar (TOP) down to 600 pixels below the menu bar in which
# the window's column from X0 to X1 holds pixels that are not near white (pictures, edges).
wp_column_ink() {
  "$wp_python" - "$home/wp-$1.png" "$2" "$3" "$4" "${5:-0}" <<'EOF2'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
top, x0, x1, start = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
strips = inked = 0
for y0 in range(top + start, top + 600, 20):
    strips += 1
    if any(sum(im.getpixel((x, y))) < 700 for y in range(y0, y0 + 20) for x in range(x0, x1)):
        inked += 1
print(inked * 100 // strips)
EOF2
}
wp_grab() {
  "$wp_python" -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$home/wp-$1.png"
}
read -r wp_mx wp_my _ _ < <(wp_geometry "$wp_main")
wp_menu_position l
wp_grab left
shot 99-window-places-left
for wp_column in 0 1 2 3; do
  wp_ink=$(wp_column_ink left $((wp_my + 22)) $((wp_mx + 4 + 28 * wp_column)) $((wp_mx + 24 + 28 * wp_column)))
  [ "$wp_ink" -ge 70 ] ||
    wp_fail "docked at the left, button column $((wp_column + 1)) of the toolbars shows buttons in $wp_ink% of its length"
done
wp_menu_position t
wp_grab top
# Below the band at the top: the Control Board, mostly empty.
wp_ink=$(wp_column_ink top $((wp_my + 22)) $((wp_mx + 4)) $((wp_mx + 24)) 120)
[ "$wp_ink" -le 30 ] || wp_fail "back at the top, the toolbars still stand down the left side ($wp_ink%)"
echo "x11 program: docked at the left the toolbars stand in a column with all their button columns, and go back to the top"

# The Control Board (its helpers and place from 98-control-board.sh): the Lists page, then the
# Sections page and a click in its list; no small window of the program is left over the board.
if [ -n "${cb_board_top:-}" ]; then
  xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
  cb_menu_show
  wp_board_click() {  # the page button of index $1 (rows of five), then the pointer aside
    xdotool mousemove $((cb_left + 50 + 32 * ($1 % 5))) $((cb_board_top + 42 + 32 * ($1 / 5))) click 1
    sleep 1
  }
  wp_board_click 5
  wp_board_click 3
  xdotool mousemove $((cb_left + 40)) $((cb_board_top + 100)) click 1
  sleep 1.5
  wp_small=$(xwininfo -root -children | awk '/^     0x/ {print $1}' | while read -r wp_window; do
    xwininfo -id "$wp_window" 2>/dev/null |
      awk -v id="$wp_window" '/Width:/ {w=$2} /Height:/ {h=$2} /Map State:/ {m=$3}
                              END {if (m == "IsViewable" && w > 1 && w < 40 && h > 1 && h < 40) print id, w "x" h}' ||
      true
  done)
  shot 99-window-places-sections
  [ -z "$wp_small" ] || wp_fail "a click in the Sections list left a small window shown: $wp_small"
  wp_board_click 0
  xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
  cb_menu_show
  echo "x11 program: a click in the Sections list leaves no window behind"
fi
xdotool windowactivate --sync "$wp_main" 2>/dev/null || true
