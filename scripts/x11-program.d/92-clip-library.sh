# Clip Library Options (command 5215): opened from the last button of the Control Board's Clip
# Library page, checked for its read-only folder box at the laid-out client size (378 x 96 for
# the 13-pixel dialog font, scaled with larger fonts) and closed with Esc, which leaves the
# document as it was; the board shows its Headings page again at the end.
#
# The command's only way in is that button; no menu or key holds it. The board a fresh start
# shows is found on the screen as the strip that View > Control Board > Show hides: its page
# buttons are 30-pixel buttons 32 apart in two centred rows of five, the first centred 50
# pixels from the board's left edge, the rows 42 and 74 pixels below its top; the bottom bar's
# seven 30-pixel buttons stand 32 apart from 3 pixels in, their middle 19 pixels above the
# board's bottom edge.
main=$(window_named "Quorvane Word Processor.*")
cl_python=python3
[ -x /usr/bin/python3 ] && cl_python=/usr/bin/python3
cl_grab() {
  "$cl_python" -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$home/cl-$1.png"
}
cl_view_show() {  # View > Control Board > Show
  xdotool key alt+v
  sleep 0.7
  xdotool key a
  sleep 0.5
  xdotool key s
  sleep 1.5
}
clip_options_route() {  # opens Clip Library Options; returns 1 when the board is not found
  local left top width height edges
  read -r left top width height < <(xwininfo -id "$main" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
         END {print x, y, w, h}')
  xdotool mousemove $((left + width / 2)) $((top + height / 2))
  cl_grab shown
  cl_view_show
  cl_grab hidden
  cl_view_show
  # The first and the last row below the window's top at which more than half of the board's
  # strip differs between the two pictures: the board's top and bottom edges.
  edges=$("$cl_python" - "$home/cl-shown.png" "$home/cl-hidden.png" "$left" "$top" "$height" <<'PYEOF'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
left, top, height = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
# Within the screen: a maximised window reaches past its edges.
xs = range(max(left, 0), min(left + 200, a.width))
rows = [y for y in range(max(top, 0), min(top + height, a.height))
        if sum(1 for x in xs if a.getpixel((x, y)) != b.getpixel((x, y))) > 100]
if rows:
    print(rows[0], rows[-1])
PYEOF
)
  [ -n "$edges" ] || return 1
  cl_board_top=${edges% *}
  cl_board_bottom=${edges#* }
  cl_board_left=$left
  # The Clip Library page (the fifth button of the second row), then its last command button.
  xdotool mousemove $((left + 50 + 32 * 4)) $((cl_board_top + 42 + 32)) click 1
  sleep 1
  xdotool mousemove $((left + 3 + 32 * 6 + 15)) $((cl_board_bottom - 19)) click 1
  return 0
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
if ! clip_options_route; then
  echo "x11 program: Clip Library Options: the Control Board a fresh start shows was not found on the screen"
  kill -9 "$pid"; exit 1
else
  dialog=
  for _ in $(seq 1 50); do
    dialog=$(window_named "Clip Library Options")
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    echo "x11 program: the Clip Library page's options button showed no Clip Library Options dialog"
    kill -9 "$pid"; exit 1
  fi
  width=$(xwininfo -id "$dialog" | sed -n 's/^ *Width: *//p')
  height=$(xwininfo -id "$dialog" | sed -n 's/^ *Height: *//p')
  if [ "$width" -lt 378 ] || [ "$height" -lt 96 ]; then
    echo "x11 program: Clip Library Options is ${width}x${height}, smaller than its laid-out 378x96"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
  xdotool keyup Escape 2>/dev/null || true
  for _ in $(seq 1 25); do
    [ -z "$(window_named "Clip Library Options")" ] && break
    sleep 0.2
  done
  if [ -n "$(window_named "Clip Library Options")" ]; then
    echo "x11 program: Esc left Clip Library Options open"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  # The Headings page again (the first button), as the later steps expect the board.
  xdotool mousemove $((cl_board_left + 50)) $((cl_board_top + 42)) click 1
  sleep 0.5
  echo "x11 program: Clip Library Options opened from the Clip Library page's button and closed with Esc"
fi
