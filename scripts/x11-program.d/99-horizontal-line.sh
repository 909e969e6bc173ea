# Insert > Horizontal Line... and OK in a new document: the line shows as a grey bar across the
# text width; a double click on it opens its format dialog ("Horizontal Line"), where a width
# of 50 % halves it. Saved as RTF, the line keeps its size (its width and its 30-twip height);
# closed and opened again it shows again, and printed to the PDF printer it is on the page.
hr_fail() {
  echo "x11 program: horizontal line: $1"
  shot "99-horizontal-line-failed"
  kill -9 "$pid"
  exit 1
}
hr_main() { window_named "Quorvane Word Processor.*"; }
hr_title() { xdotool getwindowname "$(hr_main)" 2>/dev/null; }
hr_wait_title() {  # hr_wait_title TEXT WHAT
  for _ in $(seq 1 50); do
    case "$(hr_title)" in *"$1"*) return 0 ;; esac
    for caption in Warning Error Confirm Information; do
      [ -n "$(window_named "$caption")" ] && hr_fail "a '$caption' box $2"
    done
    sleep 0.2
  done
  hr_fail "the main window's title is '$(hr_title)', not '$1', $2"
}
hr_wait_window() {  # hr_wait_window PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -n "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  hr_fail "no '$1' window $2"
}
hr_wait_gone() {  # hr_wait_gone PATTERN WHAT
  for _ in $(seq 1 25); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  hr_fail "the '$1' window stayed $2"
}
# hr_bars IMAGE [BEFORE]: "x0 x1 y" of each screen row holding a run of at least 200 grey pixels
# (the line's colour, 0x808080) that the BEFORE picture does not hold at that row.
hr_bars() {
  /usr/bin/python3 - "$@" <<'EOF'
import sys
from PIL import Image

def rows(path):
    image = Image.open(path).convert("RGB")
    w, h = image.size
    px = image.load()
    out = {}
    for y in range(h):
        run, start = 0, 0
        for x in range(w):
            r, g, b = px[x, y]
            if r == g == b and 104 <= r <= 152:
                if run == 0:
                    start = x
                run += 1
                if run >= 200:
                    out[y] = (start, x)
            else:
                run = 0
    return out

after = rows(sys.argv[1])
before = rows(sys.argv[2]) if len(sys.argv) > 2 else {}
for y, (x0, x1) in sorted(after.items()):
    if y not in before:
        print(x0, x1, y)
EOF
}
hr_screen() {  # hr_screen FILE: the screen as a picture
  /usr/bin/python3 -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$1"
}
hr_start_title=$(hr_title)
hr_dir=$(mktemp -d)
hr_rtf="$home/horizontal line.rtf"
hr_pdf="$home/horizontal line.rtf.pdf"
rm -f "$hr_rtf" "$hr_pdf"

# 1. A new document with a line of text, and the screen before the horizontal line.
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(hr_title)" != "$hr_start_title" ] && break; sleep 0.2; done
[ "$(hr_title)" != "$hr_start_title" ] || hr_fail "Ctrl+N made no new document"
sleep 0.5
xdotool type --delay 20 "Above the line."
xdotool key Return
sleep 0.5
hr_screen "$hr_dir/before.png"

# 2. Insert > Horizontal Line..., OK: a grey bar across the text width.
xdotool key alt+i
sleep 0.3
xdotool key z
hr_wait_window "Horizontal Line" "after Insert > Horizontal Line..."
shot 99-horizontal-line-dialog
xdotool key Return
xdotool keyup Return 2>/dev/null || true
hr_wait_gone "Horizontal Line" "after OK"
hr_bar=""
for _ in $(seq 1 25); do
  sleep 0.2
  hr_screen "$hr_dir/after.png"
  hr_bar=$(hr_bars "$hr_dir/after.png" "$hr_dir/before.png" | sed -n 1p)
  [ -n "$hr_bar" ] && break
done
shot 99-horizontal-line-inserted
[ -n "$hr_bar" ] || hr_fail "Insert > Horizontal Line... and OK showed no line"
read -r hr_x0 hr_x1 hr_y <<<"$hr_bar"
[ $((hr_x1 - hr_x0)) -ge 400 ] || hr_fail "the line is only $((hr_x1 - hr_x0 + 1)) pixels wide"
echo "x11 program: horizontal line: inserted and shown $((hr_x1 - hr_x0 + 1)) pixels wide"

# 3. A double click on the line opens its format dialog; a width of 50 % there halves it.
xdotool mousemove $(((hr_x0 + hr_x1) / 2)) "$hr_y"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
hr_wait_window "Horizontal Line" "after a double click on the line"
xdotool key ctrl+a
xdotool type --delay 20 "50"
xdotool key Return
xdotool keyup Return 2>/dev/null || true
hr_wait_gone "Horizontal Line" "after OK"
xdotool mousemove 5 5
xdotool key ctrl+End  # the line is no longer selected (a selected line is drawn inverted)
hr_full=$((hr_x1 - hr_x0 + 1))
hr_half=""
for _ in $(seq 1 25); do
  sleep 0.2
  hr_screen "$hr_dir/half.png"
  hr_half=$(hr_bars "$hr_dir/half.png" "$hr_dir/before.png" | awk -v y="$hr_y" '$3 == y {print $2 - $1 + 1}')
  [ -n "$hr_half" ] && [ $((hr_half * 100 / hr_full)) -le 55 ] && break
done
shot 99-horizontal-line-half
[ -n "$hr_half" ] || hr_fail "the line went away after its format dialog"
[ $((hr_half * 100 / hr_full)) -ge 45 ] && [ $((hr_half * 100 / hr_full)) -le 55 ] ||
  hr_fail "a width of 50 % made the line $hr_half of $hr_full pixels wide"
echo "x11 program: horizontal line: a double click on it opened its format dialog; 50 % halved it"

# 4. Saved as RTF: the line keeps a width and its own 30-twip height.
xdotool key F12
hr_wait_window "Save Document As" "after F12"
xdotool key ctrl+a
xdotool type --delay 10 "$hr_rtf"
xdotool key Return
hr_wait_title "horizontal line.rtf" "after saving with Save As"
for _ in $(seq 1 25); do [ -s "$hr_rtf" ] && break; sleep 0.2; done
[ -s "$hr_rtf" ] || hr_fail "Save As wrote no $hr_rtf"
grep -q 'fHorizRule' "$hr_rtf" || hr_fail "the saved RTF holds no horizontal line"
grep -q 'pctHR}{\\sv 500}' "$hr_rtf" || hr_fail "the saved line is not 50 % wide"
grep -Eq '\\picwgoal[1-9][0-9]*\\pichgoal30( |\\)' "$hr_rtf" ||
  hr_fail "the saved line has no size: $(grep -o '\\picw[^ ]*' "$hr_rtf" | sed -n 1p)"
echo "x11 program: horizontal line: saved with its size"

# 5. Closed and opened again, it shows again.
xdotool key ctrl+F4
for _ in $(seq 1 50); do
  case "$(hr_title)" in *"horizontal line.rtf"*) sleep 0.2 ;; *) break ;; esac
done
xdotool key ctrl+o
hr_wait_window "Open Document" "after Ctrl+O"
sleep 0.3
xdotool type --delay 10 "$hr_rtf"
xdotool key Return
hr_wait_title "horizontal line.rtf" "after opening the saved RTF"
hr_bar=""
for _ in $(seq 1 25); do
  sleep 0.2
  hr_screen "$hr_dir/reopened.png"
  hr_bar=$(hr_bars "$hr_dir/reopened.png" "$hr_dir/before.png" | sed -n 1p)
  [ -n "$hr_bar" ] && break
done
shot 99-horizontal-line-reopened
[ -n "$hr_bar" ] || hr_fail "the reopened document shows no line"
echo "x11 program: horizontal line: shown again after opening the saved file"

# 6. Printed to the PDF printer: a grey bar on the printed page.
xdotool key ctrl+p
hr_wait_window "Print" "after Ctrl+P"
xdotool key Return
for _ in $(seq 1 100); do
  [ -s "$hr_pdf" ] && pdfinfo "$hr_pdf" >/dev/null 2>&1 && break
  sleep 0.2
done
pdfinfo "$hr_pdf" >/dev/null 2>&1 || hr_fail "printing to the PDF printer wrote no readable $hr_pdf"
pdftotext "$hr_pdf" - | grep -q "Above the line." || hr_fail "the printed page lacks the text"
pdftoppm -r 150 -f 1 -l 1 -png "$hr_pdf" "$hr_dir/printed"
[ -n "$(hr_bars "$hr_dir"/printed*.png | sed -n 1p)" ] || hr_fail "the printed page shows no line"
echo "x11 program: horizontal line: printed"

# Back to the one document the step started with.
xdotool key ctrl+F4
for _ in $(seq 1 50); do
  case "$(hr_title)" in *"horizontal line.rtf"*) sleep 0.2 ;; *) break ;; esac
done
case "$(hr_title)" in
  *"horizontal line.rtf"*) hr_fail "Ctrl+F4 did not close the document" ;;
  *"["*"]"*) ;;
  *) xdotool key ctrl+n; sleep 1 ;;
esac
rm -rf "$hr_dir"
rm -f "$hr_rtf" "$hr_pdf"
