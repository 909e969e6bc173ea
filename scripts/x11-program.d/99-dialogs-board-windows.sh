# Panels and dialogs as a user meets them:
# - Sections page: a document of three sections; a click on "Section 3" in the page's list keeps
#   it highlighted, a double click on "Section 2" puts the caret there (a letter typed then
#   stands before the second section's text, read back through the clipboard).
# - Tools > Factory Settings: "Launch a test copy..." twice starts one copy only.
# - Tools > Customize > Toolbars: selecting the unticked "Custom 1" line leaves no command
#   palette on the screen.
# The Control Board's place comes from the Control Board step (cb_ helpers), as in the
# button-pictures step; the board is hidden again at the end.
dq_fail() {
  echo "x11 program: dialogs: $1"
  kill -9 "$pid"
  exit 1
}
dq_python=python3
[ -x /usr/bin/python3 ] && dq_python=/usr/bin/python3
dq_main=$(window_named "Quorvane Word Processor.*")
[ -n "$dq_main" ] || dq_fail "no main window"
[ -n "${cb_board_top:-}" ] || dq_fail "the Control Board step did not find the board"
dq_grab() {
  "$dq_python" -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$home/dq-$1.png"
}
dq_wait_window() {  # dq_wait_window PATTERN WHAT [PID]: the window's id in dq_found, or the walk ends
  dq_found=
  for _ in $(seq 1 75); do
    dq_found=$(window_named "$1" "${3:-$pid}")
    [ -n "$dq_found" ] && return 0
    sleep 0.2
  done
  dq_fail "no '$1' window $2"
}
dq_wait_gone() {  # dq_wait_gone PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  dq_fail "the '$1' window stayed $2"
}
dq_title_has() {  # dq_title_has TEXT WHAT: until the main window's name holds the text
  for _ in $(seq 1 50); do
    case "$(xdotool getwindowname "$dq_main" 2>/dev/null)" in *"$1"*) return 0 ;; esac
    sleep 0.2
  done
  dq_fail "the main window is not named after '$1' $2: $(xdotool getwindowname "$dq_main")"
}
# Without a window manager nothing gives the input focus back when a window closes: it is set
# on the window the next keys are for.
dq_focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool windowfocus --sync "$1" 2>/dev/null || true
}
dq_close_document() {  # Ctrl+F4, No to saving
  xdotool key ctrl+F4
  sleep 0.8
  local box
  box=$(window_named "Confirm")
  if [ -n "$box" ]; then
    dq_focus "$box"
    xdotool key --window "$box" n 2>/dev/null || true
    xdotool keyup n 2>/dev/null || true
    sleep 0.5
  fi
}
dq_focus "$dq_main"

# ---- Sections page ----
dq_rtf="$home/three sections.rtf"
printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\pard\f0\fs24 First section text\par\sect\sectd\pard Second section text\par\sect\sectd\pard Third section text\par}' >"$dq_rtf"
xdotool key ctrl+o
dq_wait_window "Open Document" "after Ctrl+O"
dq_open=$dq_found
sleep 0.5
dq_focus "$dq_open"
xdotool type --delay 10 "$dq_rtf"
xdotool key Return
dq_title_has "three sections.rtf" "after opening the document of three sections"
sleep 0.5
cb_menu_show
# The Sections page: the fourth page button of the first row.
xdotool mousemove $((cb_left + 50 + 32 * 3)) $((cb_board_top + 42)) click 1
sleep 1
# The list's rows are 18 pixels high from 114 pixels below the board's top; a row stands
# 124, 142 and 160 pixels below it in the middle.
dq_row_y() { echo $((cb_board_top + 124 + 18 * ($1 - 1))); }
xdotool mousemove $((cb_left + 40)) "$(dq_row_y 3)" click 1
sleep 0.5
xdotool mousemove $((cb_left + 400)) $((cb_board_top + 300))
sleep 1.5
dq_grab sections-clicked
dq_highlighted=$("$dq_python" - "$home/dq-sections-clicked.png" "$((cb_left + 120))" "$(dq_row_y 1)" "$(dq_row_y 2)" "$(dq_row_y 3)" <<'EOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x = int(sys.argv[2])
rows = []
for n, y in enumerate(sys.argv[3:], 1):
    r, g, b = im.getpixel((x, int(y)))
    if b > r + 60 and b > g + 40 and r < 120:  # the list's highlight
        rows.append(str(n))
print(" ".join(rows))
EOF
)
[ "$dq_highlighted" = 3 ] || dq_fail "after a click on 'Section 3' the Sections list highlights row(s) '$dq_highlighted'"
xdotool mousemove $((cb_left + 40)) "$(dq_row_y 2)"
sleep 0.3
xdotool click --repeat 2 --delay 80 1
sleep 1
xdotool mousemove $((cb_left + 400)) $((cb_board_top + 300))
sleep 0.5
xdotool type Q
sleep 0.5
printf '' | xclip -selection clipboard 2>/dev/null || true
xdotool key ctrl+a ctrl+c
dq_text=
for _ in $(seq 1 25); do
  dq_text=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ -n "$dq_text" ] && break
  sleep 0.2
done
case "$dq_text" in
  *"QSecond section text"*) ;;
  *) dq_fail "a double click on 'Section 2' did not put the caret there: the text reads '$dq_text'" ;;
esac
xdotool key ctrl+Home
shot 99-dialogs-board-sections
# Back to the Headings page, the board hidden again.
xdotool mousemove $((cb_left + 50)) $((cb_board_top + 42)) click 1
sleep 0.5
cb_menu_show
dq_close_document
# The opened document may have taken the place of an untouched new one: the walk goes on with
# one document open.
case "$(xdotool getwindowname "$dq_main")" in
  *"["*) ;;
  *)
    dq_focus "$dq_main"
    xdotool key ctrl+n
    dq_title_has "[" "after Ctrl+N"
    ;;
esac
echo "x11 program: dialogs: the Sections list keeps a clicked section and a double click goes to it"

# ---- Factory Settings: one test copy ----
dq_copies() { { pgrep -P "$pid" 2>/dev/null || true; } | wc -l; }
dq_focus "$dq_main"
xdotool key alt+t
sleep 0.7
xdotool key f
dq_wait_window "Factory Settings" "from the Tools menu"
dq_factory=$dq_found
sleep 0.5
# The client area (400 x 252) at the bottom of the window, in the middle across; the first
# button at (12, 80), 376 x 40.
dq_client_of() {  # dq_client_of WINDOW WIDTH HEIGHT: the client area's screen corner
  xwininfo -id "$1" | awk -v cw="$2" -v ch="$3" '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {b = int((w - cw) / 2); print x + b, y + h - ch - b}'
}
read -r dq_fx dq_fy < <(dq_client_of "$dq_factory" 400 252)
dq_before=$(dq_copies)
xdotool mousemove $((dq_fx + 200)) $((dq_fy + 100)) click 1
dq_copy=
for _ in $(seq 1 100); do
  if [ "$(dq_copies)" -gt "$dq_before" ]; then
    dq_copy=$({ pgrep -P "$pid" || true; } | tail -1)
    break
  fi
  sleep 0.2
done
[ -n "$dq_copy" ] || dq_fail "'Launch a test copy...' started no test copy"
# The copy answers once it shows its first-run question.
dq_wait_window "Confirm" "of the test copy" "$dq_copy"
dq_focus "$dq_factory"
sleep 0.5
xdotool mousemove $((dq_fx + 200)) $((dq_fy + 100)) click 1
sleep 4
dq_after=$(dq_copies)
kill -9 "$dq_copy" 2>/dev/null || true
[ "$dq_after" -eq $((dq_before + 1)) ] || dq_fail "a second 'Launch a test copy...' started another copy ($dq_after children)"
sleep 0.5
dq_focus "$dq_factory"
xdotool key Escape
dq_wait_gone "Factory Settings" "after Esc"
echo "x11 program: dialogs: a second 'Launch a test copy...' brings the first copy forward"

# ---- Customize Toolbars: an unticked toolbar offers no commands ----
dq_focus "$dq_main"
xdotool key alt+t
sleep 0.7
xdotool key u
sleep 0.5
xdotool key t
dq_wait_window "Customize Toolbars" "from Tools > Customize"
dq_custom=$dq_found
sleep 1
read -r dq_client_x dq_client_y < <(dq_client_of "$dq_custom" 620 497)
# "Custom 1", the eighth line of the toolbar list (8, 90; lines of 16 pixels), by its name.
xdotool mousemove $((dq_client_x + 60)) $((dq_client_y + 90 + 7 * 16 + 8)) click 1
sleep 1.5
dq_grab customize-unticked
dq_palette=$("$dq_python" - "$home/dq-customize-unticked.png" "$dq_client_x" "$dq_client_y" <<'EOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y = int(sys.argv[2]), int(sys.argv[3])
print(len(set(im.crop((x + 210, y + 230, x + 600, y + 440)).getdata())))
EOF
)
[ "$dq_palette" -le 2 ] || dq_fail "after selecting the unticked 'Custom 1' the palette of available commands still shows ($dq_palette colours)"
dq_focus "$dq_custom"
xdotool key Escape
dq_wait_gone "Customize Toolbars" "after Esc"
dq_focus "$dq_main"
echo "x11 program: dialogs: an unticked toolbar's line leaves no command palette"
