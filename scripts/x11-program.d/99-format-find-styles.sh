# Formatting and find dialogs as a user meets them:
# - Font Format on text read with 0.5 pt kerning (below the dialog's 1 pt): OK closes the
#   dialog without a warning; a font name typed into the name box (not chosen from the list)
#   changes the preview.
# - Find / Replace: a tab pasted into "Find what" becomes ^t (read back through the clipboard);
#   Replace All of a word that stands only before the caret asks the wrap question once, then
#   says what it replaced.
# - Format > Style...: "Delete" on Normal says why Normal stays; dragging a style onto another
#   in the tree re-bases it (the tree's picture changes); Esc then drops the change.
ff_fail() {
  echo "x11 program: format and find: $1"
  shot format-find-failed
  for ff_w in $(xdotool search --all --onlyvisible --pid "$pid" --name '.' 2>/dev/null); do
    echo "x11 program: window shown: $(xdotool getwindowname "$ff_w" 2>/dev/null)"
  done
  kill -9 "$pid"
  exit 1
}
ff_python=python3
[ -x /usr/bin/python3 ] && ff_python=/usr/bin/python3
ff_main=$(window_named "Quorvane Word Processor.*")
[ -n "$ff_main" ] || ff_fail "no main window"
ff_focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool windowfocus --sync "$1" 2>/dev/null || true
}
ff_wait_window() {  # ff_wait_window PATTERN WHAT: the window's id in ff_found, or the walk ends
  ff_found=
  for _ in $(seq 1 75); do
    ff_found=$(window_named "$1")
    [ -n "$ff_found" ] && return 0
    sleep 0.2
  done
  ff_fail "no '$1' window $2"
}
ff_wait_gone() {  # ff_wait_gone PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  ff_fail "the '$1' window stayed $2"
}
ff_no_box() {  # ff_no_box WHAT: no message box is up
  local kind
  for kind in Warning Error Information Confirm; do
    if [ -n "$(window_named "$kind")" ]; then
      ff_fail "a '$kind' box came $1"
    fi
  done
}
# ff_grab WINDOW NAME: a picture of the window's area of the screen.
ff_grab() {
  local geometry
  geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  "$ff_python" - "$home/ff-$2.png" $geometry <<'EOF'
import os, sys
from PIL import ImageGrab
x, y, w, h = (int(v) for v in sys.argv[2:6])
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).crop((x, y, x + w, y + h)).save(sys.argv[1])
EOF
}
# ff_band_differs A B TOP BOTTOM: "differ" when the two pictures differ between the fractions
# TOP and BOTTOM of their height, else "same".
ff_band_differs() {
  "$ff_python" - "$home/ff-$1.png" "$home/ff-$2.png" "$3" "$4" <<'EOF'
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert("RGB")
b = Image.open(sys.argv[2]).convert("RGB")
if a.size != b.size:
    print("differ")
    sys.exit(0)
w, h = a.size
box = (0, int(h * float(sys.argv[3])), w, int(h * float(sys.argv[4])))
changed = sum(1 for p in ImageChops.difference(a.crop(box), b.crop(box)).getdata() if p != (0, 0, 0))
print("differ" if changed > 50 else "same")
EOF
}
ff_close_document() {  # Ctrl+F4, No to saving
  ff_focus "$ff_main"
  xdotool key ctrl+F4
  sleep 0.8
  local box
  box=$(window_named "Confirm")
  if [ -n "$box" ]; then
    ff_focus "$box"
    xdotool key --window "$box" n 2>/dev/null || true
    xdotool keyup n 2>/dev/null || true
    sleep 0.5
  fi
}
ff_open() {  # ff_open PATH NAME
  ff_focus "$ff_main"
  xdotool key ctrl+o
  ff_wait_window "Open Document" "after Ctrl+O"
  sleep 0.5
  ff_focus "$ff_found"
  xdotool type --delay 10 "$1"
  xdotool key Return
  for _ in $(seq 1 50); do
    case "$(xdotool getwindowname "$ff_main" 2>/dev/null)" in *"$2"*) sleep 0.5; return 0 ;; esac
    sleep 0.2
  done
  ff_fail "the document '$2' did not open"
}

# ---- Font Format ----
ff_rtf="$home/kerned.rtf"
printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\pard\f0\fs24\kerning1 Kerned words\par}' >"$ff_rtf"
ff_open "$ff_rtf" "kerned.rtf"
xdotool key ctrl+a
xdotool key alt+o
sleep 0.5
xdotool key f
ff_wait_window "Font Format" "from Format > Font..."
ff_font=$ff_found
ff_focus "$ff_font"
sleep 0.5
ff_grab "$ff_font" font-before
xdotool key ctrl+a
xdotool type --delay 30 "DejaVu Serif"
sleep 0.8
ff_grab "$ff_font" font-typed
# The preview stands between the pages and the buttons at the bottom.
[ "$(ff_band_differs font-before font-typed 0.70 0.89)" = differ ] ||
  ff_fail "the preview kept its face when 'DejaVu Serif' was typed as the font name"
shot font-typed-name
xdotool key Escape
ff_wait_gone "Font Format" "after Esc"
ff_focus "$ff_main"
xdotool key alt+o
sleep 0.5
xdotool key f
ff_wait_window "Font Format" "from Format > Font... again"
ff_font=$ff_found
ff_focus "$ff_font"
sleep 0.3
xdotool key Return
sleep 0.8
ff_no_box "on OK in 'Font Format' for text of 0.5 pt kerning"
ff_wait_gone "Font Format" "after OK on text of 0.5 pt kerning"
echo "x11 program: Font Format follows a typed font name and takes OK on text of 0.5 pt kerning"
ff_close_document

# ---- Find / Replace ----
ff_rtf="$home/one cat.rtf"
printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\pard\f0\fs24 one cat\par end\par}' >"$ff_rtf"
ff_open "$ff_rtf" "one cat.rtf"
ff_find_shown() {
  { xdotool search --all --onlyvisible --pid "$pid" --name '^Find / Replace$' 2>/dev/null || true; } | head -1
}
ff_wait_find() {
  for _ in $(seq 1 50); do
    [ -n "$(ff_find_shown)" ] && return 0
    sleep 0.2
  done
  ff_fail "no 'Find / Replace' window $1"
}
ff_focus "$ff_main"
xdotool key ctrl+Home
xdotool key End  # the caret after "one cat": "one" lies only before it
xdotool key ctrl+h
ff_wait_find "after Ctrl+H"
ff_finder=$(ff_find_shown)
ff_focus "$ff_finder"
printf 'a\tb' | xclip -selection clipboard 2>/dev/null || ff_fail "xclip could not fill the clipboard"
sleep 0.3
xdotool key alt+f
xdotool key ctrl+a
xdotool key ctrl+v
sleep 0.5
xdotool key ctrl+a
xdotool key ctrl+c
sleep 0.5
ff_text=$(xclip -o -selection clipboard 2>/dev/null || true)
[ "$ff_text" = 'a^tb' ] || ff_fail "a tab pasted into 'Find what' reads back as '$ff_text', not 'a^tb'"
xdotool key ctrl+a
xdotool type --delay 30 "one"
# "Replace with" at (17, 137) of the window's client area.
read -r ff_x ff_y < <(xwininfo -id "$ff_finder" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
  END {print x, y}')
xdotool mousemove $((ff_x + 60)) $((ff_y + 147)) click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "two"
xdotool key alt+a
ff_wait_window "Confirm" "from Replace All with the word before the caret"
ff_focus "$ff_found"
xdotool key --window "$ff_found" y 2>/dev/null || true
xdotool keyup y 2>/dev/null || true
sleep 1
[ -z "$(window_named "Confirm")" ] || ff_fail "Replace All asked the wrap question a second time"
ff_wait_window "Information" "with what Replace All replaced"
ff_focus "$ff_found"
xdotool key Return
ff_wait_gone "Information" "after Return"
ff_finder=$(ff_find_shown)
if [ -n "$ff_finder" ]; then
  ff_focus "$ff_finder"
  xdotool key Escape 2>/dev/null || true
  xdotool keyup Escape 2>/dev/null || true
fi
echo "x11 program: a pasted tab reads ^t in 'Find what' and Replace All asked its wrap question once"

# ---- Style ----
ff_close_document
ff_rtf="$home/styles.rtf"
printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\stylesheet{\s0\f0\fs24 Normal;}{\s1\sbasedon0\snext1\f0\fs24\b Alpha;}{\s2\sbasedon0\snext2\f0\fs24\i Beta;}{\s3\sbasedon0\snext3\f0\fs24\ul Gamma;}}\pard\plain\s0\f0\fs24 Styled text\par}' >"$ff_rtf"
ff_open "$ff_rtf" "styles.rtf"
ff_focus "$ff_main"
xdotool key alt+o
sleep 0.5
xdotool key s
ff_wait_window "Style" "from Format > Style..."
ff_styles=$ff_found
ff_focus "$ff_styles"
sleep 0.5
xdotool key alt+d  # Normal is the selected style of a new document
ff_wait_window "Information" "from Delete on Normal"
ff_focus "$ff_found"
xdotool key Return
ff_wait_gone "Information" "after Return"
ff_focus "$ff_styles"
sleep 0.3
# The tree at (8, 24) of the dialog shows Normal with Alpha, Beta and Gamma under it: Gamma
# (the fourth row) is clicked, then dragged onto Alpha; only a re-based style changes the
# tree's picture.
read -r ff_x ff_y < <(xwininfo -id "$ff_styles" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
  END {print x, y}')
ff_row=${FF_TREE_ROW:-17}
ff_third=$((ff_y + 24 + 3 * ff_row + ff_row / 2))
ff_second=$((ff_y + 24 + ff_row + ff_row / 2))
xdotool mousemove $((ff_x + 60)) "$ff_third" click 1
sleep 0.8
ff_grab "$ff_styles" styles-before
xdotool mousedown 1
sleep 0.2
xdotool mousemove $((ff_x + 70)) $((ff_third - 4))
sleep 0.2
xdotool mousemove $((ff_x + 60)) "$ff_second"
sleep 0.3
xdotool mouseup 1
sleep 0.8
ff_no_box "after a drag in the style tree"
ff_grab "$ff_styles" styles-dragged
[ "$(ff_band_differs styles-before styles-dragged 0.05 0.90)" = differ ] ||
  ff_fail "dragging a style onto another in the tree changed nothing"
shot styles-dragged
xdotool key Escape
ff_wait_gone "Style" "after Esc"
echo "x11 program: 'Delete' on Normal says why it stays and a style dragged in the tree is re-based"
ff_close_document
# An untouched first document gives its window to the first one opened: one is made again.
case "$(xdotool getwindowname "$ff_main" 2>/dev/null)" in
  *"["*) ;;
  *) xdotool key ctrl+n; sleep 1 ;;
esac
ff_focus "$ff_main"
