# The Control Board: View > Control Board > Show hides the board a fresh start shows and shows
# it again, each page button opens its page (the board's picture changes with every page: the
# pressed button and the page's command bar), the hosted pages draw something of their own
# (Headings, Bookmarks, Index, Sections, Reveal formatting, Selection, Clip Library: their
# area is not one plain colour), and the same menu item hides the board at the end.
cb_fail() {
  echo "x11 program: control board: $1"
  kill -9 "$pid"
  exit 1
}
cb_python=python3
[ -x /usr/bin/python3 ] && cb_python=/usr/bin/python3
cb_main() { xdotool search --all --pid "$pid" --onlyvisible --name "Quorvane Word Processor" | head -1; }
cb_window=$(cb_main)
[ -n "$cb_window" ] || cb_fail "no main window"
read -r cb_left cb_top cb_width cb_height < <(xwininfo -id "$cb_window" |
  awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
       END {print x, y, w, h}')
# The screen as a file under the given name.
cb_grab() {
  "$cb_python" -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$home/cb-$1.png"
}
# The first row below the window's top at which more than half of the board's strip differs
# between two pictures (the board's top edge), or nothing.
cb_first_changed_row() {
  "$cb_python" - "$home/cb-$1.png" "$home/cb-$2.png" "$cb_left" "$cb_top" "$cb_height" <<'EOF'
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
left, top, height = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
for y in range(top, top + height):
    changed = sum(1 for x in range(left, left + 200) if a.getpixel((x, y)) != b.getpixel((x, y)))
    if changed > 100:
        print(y)
        break
EOF
}
# "same" when the board's rectangle is alike in two pictures, else "differ". A few pixels may
# differ (the document's blinking caret shows there while the board is hidden): a page or the
# board itself changes thousands.
cb_compare() {
  "$cb_python" - "$home/cb-$1.png" "$home/cb-$2.png" "$cb_left" "$cb_board_top" "$((cb_top + cb_height - 30))" <<'EOF'
import sys
from PIL import Image, ImageChops
box = (int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[3]) + 200, int(sys.argv[5]))
a = Image.open(sys.argv[1]).convert("RGB").crop(box)
b = Image.open(sys.argv[2]).convert("RGB").crop(box)
changed = sum(1 for p in ImageChops.difference(a, b).getdata() if p != (0, 0, 0))
print("same" if changed < 100 else "differ")
EOF
}
# Where two pictures differ inside the window, for the failure message.
cb_changed_box() {
  "$cb_python" - "$home/cb-$1.png" "$home/cb-$2.png" <<'EOF4'
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
print(ImageChops.difference(a, b).getbbox())
EOF4
}
# "plain" when the page's area (below the page buttons, 200 pixels high) is one colour.
cb_page_area() {
  "$cb_python" - "$home/cb-$1.png" "$cb_left" "$cb_board_top" <<'EOF2'
import sys
from PIL import Image
left, top = max(int(sys.argv[2]), 0), int(sys.argv[3])
area = Image.open(sys.argv[1]).convert("RGB").crop((left + 8, top + 100, left + 180, top + 300))
print("plain" if len(set(area.getdata())) == 1 else "drawn")
EOF2
}
cb_menu_show() {
  xdotool key alt+v
  sleep 0.7
  xdotool key a
  sleep 0.5
  xdotool key s
  sleep 1.5
}
# "same" when the whole window is alike in two pictures, else "differ".
cb_compare_window() {
  "$cb_python" - "$home/cb-$1.png" "$home/cb-$2.png" "$cb_left" "$cb_top" "$cb_width" "$cb_height" <<'EOF3'
import sys
from PIL import Image, ImageChops
left, top = max(int(sys.argv[3]), 0), max(int(sys.argv[4]), 0)
box = (left, top, left + int(sys.argv[5]), top + int(sys.argv[6]))
a = Image.open(sys.argv[1]).convert("RGB").crop(box)
b = Image.open(sys.argv[2]).convert("RGB").crop(box)
print("same" if ImageChops.difference(a, b).getbbox() is None else "differ")
EOF3
}
# The window under the given name once it has stopped changing: the pages fill and mark the
# caret's place in idle time after the earlier steps, which may still be under way.
cb_grab_settled() {
  cb_grab "$1"
  for _ in $(seq 1 20); do
    sleep 0.5
    cb_grab "$1-next"
    [ "$(cb_compare_window "$1" "$1-next")" = same ] && return
    mv "$home/cb-$1-next.png" "$home/cb-$1.png"
  done
}
xdotool mousemove $((cb_left + cb_width / 2)) $((cb_top + cb_height / 2))
cb_grab_settled shown
cb_menu_show
cb_grab_settled hidden
cb_board_top=$(cb_first_changed_row shown hidden)
[ -n "$cb_board_top" ] || cb_fail "View > Control Board > Show did not hide the board a fresh start shows"
cb_menu_show
cb_grab_settled shown-again
[ "$(cb_compare shown shown-again)" = same ] ||
  cb_fail "View > Control Board > Show did not show the board again (changed: $(cb_changed_box shown shown-again))"
# The page buttons of the fresh start's toolbar style: 30-pixel buttons 32 apart in two
# centred rows of five (Headings, Bookmarks, Index, Sections, Styles; Lists, Reveal formatting,
# Selection, Format Palette, Clip Library), the first centred 50 pixels from the board's left
# edge, the rows 42 and 74 pixels below its top. Headings shows first, so it is clicked last.
cb_previous=shown-again
for cb_page in 1 2 3 4 5 6 7 8 9 0; do
  xdotool mousemove $((cb_left + 50 + 32 * (cb_page % 5))) $((cb_board_top + 42 + 32 * (cb_page / 5))) click 1
  # Away from the button, so that it is not drawn hot.
  xdotool mousemove $((cb_left + cb_width / 2)) $((cb_top + cb_height / 2))
  sleep 1
  cb_grab_settled "page-$cb_page"
  [ "$(cb_compare "$cb_previous" "page-$cb_page")" = differ ] || cb_fail "the button of page $cb_page did not open it"
  case $cb_page in
    0 | 1 | 2 | 3 | 6 | 7 | 9)
      [ "$(cb_page_area "page-$cb_page")" = drawn ] || cb_fail "page $cb_page shows an empty panel" ;;
  esac
  cb_previous="page-$cb_page"
done
[ "$(cb_compare shown-again page-0)" = same ] || cb_fail "the Headings page does not look as it did at first"
cb_menu_show
cb_grab_settled hidden-again
[ "$(cb_compare hidden hidden-again)" = same ] ||
  cb_fail "View > Control Board > Show did not hide the board at the end (changed: $(cb_changed_box hidden hidden-again))"
echo "x11 program: the Control Board shows and hides from the View menu and opens each page by its button"
