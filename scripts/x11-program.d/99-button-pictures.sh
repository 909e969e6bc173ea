# Pictures of the Control Board's bottom bar: the Reveal formatting, Selection and Format Palette
# pages (buttons 7 to 9 of the page-button rows, see 98-control-board.sh, whose cb_ helpers
# and board position this step reuses) each show a picture on every button of their bottom
# bar, not an empty frame.
bp_fail() {
  echo "x11 program: button pictures: $1"
  kill -9 "$pid"
  exit 1
}
[ -n "${cb_board_top:-}" ] || bp_fail "the Control Board step did not find the board"
# The buttons of the bottom bar that show (almost) nothing: their numbers from 1, or nothing.
bp_blank_buttons() {
  "$cb_python" - "$home/cb-$1.png" "$cb_left" "$cb_top" "$cb_height" "$2" <<'EOF2'
import sys
from collections import Counter
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
left, top, height, count = max(int(sys.argv[2]), 0), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
# The bevel above the bottom bar: the lowest row across the board that is one colour, darker
# than the board's own.
ground = Counter(im.getpixel((x, top + height - 60)) for x in range(left + 2, left + 190)).most_common(1)[0][0]
bevel = None
for y in range(top + height - 30, top + height - 150, -1):
    row = {im.getpixel((x, y)) for x in range(left + 2, left + 190)}
    if len(row) == 1 and sum(next(iter(row))) < sum(ground) - 60:
        bevel = y
        break
if bevel is None:
    print("no-bar")
    sys.exit()
bar_ground = Counter(im.getpixel((x, y)) for y in range(bevel + 4, bevel + 34) for x in range(left + 2, left + 220)).most_common(1)[0][0]
blank = []
for k in range(count):
    x0 = left + 3 + 32 * k
    inked = sum(1 for y in range(bevel + 8, bevel + 30) for x in range(x0 + 6, x0 + 26)
                if im.getpixel((x, y)) != bar_ground)
    if inked < 20:
        blank.append(str(k + 1))
print(" ".join(blank))
EOF2
}
# The Control Board step leaves the board hidden: View > Control Board > Show brings it back.
xdotool windowactivate --sync "$(cb_main)" 2>/dev/null || true
cb_menu_show
for bp_page in 6:4 7:6 8:7; do
  bp_index=${bp_page%%:*}
  xdotool mousemove $((cb_left + 50 + 32 * (bp_index % 5))) $((cb_board_top + 42 + 32 * (bp_index / 5))) click 1
  xdotool mousemove $((cb_left + cb_width / 2)) $((cb_top + cb_height / 2))
  sleep 1
  cb_grab_settled "pictures-$bp_index"
  shot "99-button-pictures-page-$bp_index"
  bp_blank=$(bp_blank_buttons "pictures-$bp_index" "${bp_page#*:}")
  [ -z "$bp_blank" ] || bp_fail "page $bp_index: bottom-bar buttons without a picture: $bp_blank"
done
# Back to the Headings page the board showed first, and the board hidden again.
xdotool mousemove $((cb_left + 50)) $((cb_board_top + 42)) click 1
xdotool mousemove $((cb_left + cb_width / 2)) $((cb_top + cb_height / 2))
sleep 1
xdotool windowactivate --sync "$(cb_main)" 2>/dev/null || true
cb_menu_show
echo "x11 program: the Reveal formatting, Selection and Format Palette pages show a picture on every bottom-bar button"
