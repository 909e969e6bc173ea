# Small dialogs, the Format Palette, passwords, the template command and View Backups as a user
# meets them:
# - Insert > Page Numbers...: with "Outside" chosen the preview shows a facing pair of pages
#   (two white pages across the preview's middle row), with "Center" one.
# - Format Palette page: "Edit properties of highlighted format" opens its menu and "Name..."
#   the "Format Name" dialog; with the Format Brush loaded from "Bold Red" that item is drawn
#   with red frames.
# - File > New > Encrypted: OK with an empty password says why it is refused. The encrypted
#   document saved, closed and opened again by its path typed into File > Open asks for the
#   password once: Cancel leaves no document half-open and asks nothing more; OK with an empty
#   password is refused with the message, the password then opens it.
# - "Apply document template" given a hot key in Tools > Customize > Hot Keys: the key opens the
#   dialog and OK applies the chosen template's styles (read back from the saved document).
# - File > Save Special > View Backups... on a desktop without a file opener says so at once,
#   without waiting for the next key or pointer move.
# The Control Board's place comes from the Control Board step (cb_ helpers).
dm_fail() {
  echo "x11 program: small dialogs: $1"
  kill -9 "$pid"
  exit 1
}
dm_python=python3
[ -x /usr/bin/python3 ] && dm_python=/usr/bin/python3
dm_main=$(window_named "Quorvane Word Processor.*")
[ -n "$dm_main" ] || dm_fail "no main window"
[ -n "${cb_board_top:-}" ] || dm_fail "the Control Board step did not find the board"
dm_grab() {
  "$dm_python" -c 'import os, sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$home/dm-$1.png"
}
dm_wait_window() {  # dm_wait_window PATTERN WHAT: the window's id in dm_found, or the walk ends
  dm_found=
  for _ in $(seq 1 75); do
    dm_found=$(window_named "$1")
    [ -n "$dm_found" ] && return 0
    sleep 0.2
  done
  dm_fail "no '$1' window $2"
}
dm_wait_gone() {  # dm_wait_gone PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  dm_fail "the '$1' window stayed $2"
}
dm_focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool windowfocus --sync "$1" 2>/dev/null || true
}
dm_key() {  # dm_key WINDOW KEY...: keys to the focused window, their releases sent again
  dm_focus "$1"
  shift
  for key in "$@"; do
    xdotool key "$key" 2>/dev/null || true
    xdotool keyup "$key" 2>/dev/null || true
  done
}
dm_client_of() {  # dm_client_of WINDOW WIDTH HEIGHT: the client area's screen corner
  xwininfo -id "$1" | awk -v cw="$2" -v ch="$3" '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {b = int((w - cw) / 2); print x + b, y + h - ch - b}'
}
dm_title_has() {  # dm_title_has TEXT WHAT
  for _ in $(seq 1 50); do
    case "$(xdotool getwindowname "$dm_main" 2>/dev/null)" in *"$1"*) return 0 ;; esac
    sleep 0.2
  done
  dm_fail "the main window is not named after '$1' $2: $(xdotool getwindowname "$dm_main")"
}
dm_focus "$dm_main"

# ---- Insert Page Numbers: the preview of "Outside" ----
# White runs across the preview's middle row (the group box at 220, 4 of the 385 x 158 client
# area, the picture from 16 pixels below its top, pages drawn 10 pixels lower).
dm_pages() {
  "$dm_python" - "$home/dm-$1.png" "$dm_px" "$dm_py" <<'EOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y = int(sys.argv[2]), int(sys.argv[3])
runs, inside = 0, False
for dx in range(226, 371):
    white = im.getpixel((x + dx, y + 20 + 10 + 40)) == (255, 255, 255)
    if white and not inside:
        runs += 1
    inside = white
print(runs)
EOF
}
dm_key "$dm_main" alt+i n
dm_wait_window "Insert Page Numbers" "from Insert > Page Numbers..."
dm_pn=$dm_found
sleep 0.5
read -r dm_px dm_py < <(dm_client_of "$dm_pn" 385 158)
# The alignment box's access key drops its list; Home is "Left", End "Outside", and Return
# takes the choice and closes the list.
dm_key "$dm_pn" alt+a Home Down Return
sleep 0.7
dm_grab page-numbers-center
dm_key "$dm_pn" alt+a End Return
sleep 0.7
dm_grab page-numbers-outside
[ "$(dm_pages page-numbers-center)" = 1 ] || dm_fail "the page-number preview of 'Center' shows $(dm_pages page-numbers-center) pages"
[ "$(dm_pages page-numbers-outside)" = 2 ] || dm_fail "the page-number preview of 'Outside' shows $(dm_pages page-numbers-outside) pages, not a facing pair"
dm_key "$dm_pn" Escape
dm_wait_gone "Insert Page Numbers" "after Esc"
dm_focus "$dm_main"
echo "x11 program: small dialogs: the page-number preview of 'Outside' is a facing pair"

# ---- Format Palette: the edit menu and the brush's red frames ----
cb_menu_show
# The Format Palette page: the fourth button of the second row.
xdotool mousemove $((cb_left + 50 + 32 * 3)) $((cb_board_top + 74)) click 1
sleep 1
xdotool mousemove $((cb_left + 600)) $((cb_board_top + 300))
sleep 0.5
# The page's command bar at the board's bottom, 40 pixels above the window's: "Edit properties
# of highlighted format" is its third button, "Switch on Format Brush and load highlighted
# format" its sixth, 32 pixels apart from 20 pixels in.
dm_bar_y=$((cb_top + cb_height - 40))
xdotool mousemove $((cb_left + 20 + 32 * 2)) "$dm_bar_y" click 1
sleep 1
xdotool key n
dm_wait_window "Format Name" "from the Format Palette's 'Edit properties' menu"
dm_key "$dm_found" Escape
dm_wait_gone "Format Name" "after Esc"
# "Bold Red", the fifth item (28 pixels a row, the first centred 128 pixels below the board's
# top), loaded into the brush.
dm_row_y=$((cb_board_top + 128 + 28 * 4))
xdotool mousemove $((cb_left + 60)) "$dm_row_y" click 1
sleep 0.5
xdotool mousemove $((cb_left + 20 + 32 * 5)) "$dm_bar_y" click 1
sleep 0.3
xdotool mousemove $((cb_left + 600)) $((cb_board_top + 300))
sleep 1.5
dm_grab palette-brush
dm_red=$("$dm_python" - "$home/dm-palette-brush.png" "$cb_left" "$dm_row_y" <<'EOF'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y = int(sys.argv[2]), int(sys.argv[3])
# The item's left edge: three red columns side by side somewhere in the list's first pixels.
row = [im.getpixel((x + dx, y)) for dx in range(0, 40)]
red = [p[0] > 200 and p[1] < 60 and p[2] < 60 for p in row]
print("yes" if any(all(red[i:i + 3]) for i in range(len(red) - 2)) else "no")
EOF
)
[ "$dm_red" = yes ] || dm_fail "with the Format Brush loaded from 'Bold Red' the item has no red frames"
# The brush off again (Esc in the document ends a mouse tool), the board hidden again.
dm_key "$dm_main" Escape
sleep 0.5
xdotool mousemove $((cb_left + 50)) $((cb_board_top + 42)) click 1
sleep 0.5
cb_menu_show
dm_focus "$dm_main"
echo "x11 program: small dialogs: the Format Palette's edit menu opens and the brush's item is framed red"

# ---- Passwords ----
dm_cod="$home/walk secret.cod"
dm_key "$dm_main" alt+f n e
dm_wait_window "Specify Password" "from File > New > Encrypted"
dm_pw=$dm_found
dm_key "$dm_pw" Return
dm_wait_window "Information" "after OK with an empty password for saving"
dm_key "$dm_found" Return
dm_wait_gone "Information" "after Return"
dm_focus "$dm_pw"
xdotool type --delay 10 "walk-pass"
dm_key "$dm_pw" Tab
xdotool type --delay 10 "walk-pass"
dm_key "$dm_pw" Return
dm_wait_gone "Specify Password" "after OK with the password twice"
dm_title_has ".cod" "after creating the encrypted document"
dm_focus "$dm_main"
xdotool type --delay 10 "hidden words"
dm_key "$dm_main" ctrl+s
dm_wait_window "Save Document As" "after Ctrl+S"
dm_focus "$dm_found"
xdotool key ctrl+a
xdotool type --delay 10 "$dm_cod"
dm_key "$dm_found" Return
dm_title_has "walk secret.cod" "after saving the encrypted document"
dm_key "$dm_main" ctrl+F4
sleep 1
[ -f "$dm_cod" ] || dm_fail "the encrypted document was not saved"
dm_title_has "[" "after closing the encrypted document"
dm_before=$(xdotool getwindowname "$dm_main")
dm_open_cod() {
  dm_key "$dm_main" ctrl+o
  dm_wait_window "Open Document" "after Ctrl+O"
  sleep 0.5
  dm_focus "$dm_found"
  xdotool type --delay 10 "$dm_cod"
  dm_key "$dm_found" Return
  dm_wait_window "Specify Password" "opening the encrypted document"
  dm_pw=$dm_found
}
dm_open_cod
dm_key "$dm_pw" Escape
dm_wait_gone "Specify Password" "after Cancel"
sleep 2
[ -z "$(window_named "Specify Password")" ] || dm_fail "Cancel on the opening password showed the dialog a second time"
[ -z "$(window_named "Open Document")" ] || dm_fail "Cancel on the opening password left the Open dialog up"
[ "$(xdotool getwindowname "$dm_main")" = "$dm_before" ] || dm_fail "Cancel on the opening password left a document: $(xdotool getwindowname "$dm_main")"
dm_open_cod
dm_key "$dm_pw" Return
dm_wait_window "Information" "after OK with an empty opening password"
dm_key "$dm_found" Return
dm_wait_gone "Information" "after Return"
dm_focus "$dm_pw"
xdotool type --delay 10 "walk-pass"
dm_key "$dm_pw" Return
dm_title_has "walk secret.cod" "after opening the encrypted document with its password"
dm_key "$dm_main" ctrl+F4
sleep 1
dm_title_has "[" "after closing the encrypted document again"
echo "x11 program: small dialogs: the password dialogs refuse an empty password with a message and ask once"

# ---- Apply Document Template from a hot key ----
dm_templates="$home/Documents/Quorvane/Templates"
[ -d "$dm_templates" ] || dm_fail "no Templates folder at $dm_templates"
printf '%s' '{\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}{\s1\sb480\b\fs40 Walk Title;}}\paperw8000\paperh11000\pard\plain Template body\par}' >"$dm_templates/Walk.rtf"
dm_key "$dm_main" alt+t u k
dm_wait_window "Hot Keys" "from Tools > Customize > Hot Keys..."
dm_hk=$dm_found
sleep 0.5
# The File category is chosen; "Apply document template" is its thirteenth command.
dm_key "$dm_hk" alt+m Home
for _ in $(seq 1 12); do dm_key "$dm_hk" Down; done
dm_key "$dm_hk" alt+n
xdotool key ctrl+shift+F11
sleep 0.3
# The key box takes every key: Assign (338, 158, 159 x 23) and OK (about 378, 375 of the
# 505 x 395 client area) are clicked.
read -r dm_hx dm_hy < <(dm_client_of "$dm_hk" 505 395)
xdotool mousemove $((dm_hx + 417)) $((dm_hy + 169)) click 1
sleep 0.5
xdotool mousemove $((dm_hx + 378)) $((dm_hy + 375)) click 1
dm_wait_gone "Hot Keys" "after OK"
dm_key "$dm_main" ctrl+shift+F11
dm_wait_window "Apply Document Template" "from the hot key given to 'Apply document template'"
# "Template "Walk.rtf"" sorts last.
dm_key "$dm_found" End
sleep 0.5
dm_key "$dm_found" Return
dm_wait_gone "Apply Document Template" "after OK"
dm_applied="$home/walk applied.rtf"
dm_key "$dm_main" ctrl+s
dm_wait_window "Save Document As" "after Ctrl+S"
dm_focus "$dm_found"
xdotool key ctrl+a
xdotool type --delay 10 "$dm_applied"
dm_key "$dm_found" Return
dm_title_has "walk applied.rtf" "after saving the document the template was applied to"
grep -q "Walk Title" "$dm_applied" || dm_fail "the applied template's style 'Walk Title' is not in the saved document"
dm_key "$dm_main" ctrl+F4
sleep 1
case "$(xdotool getwindowname "$dm_main")" in
  *"["*) ;;
  *)
    dm_key "$dm_main" ctrl+n
    dm_title_has "[" "after Ctrl+N"
    ;;
esac
echo "x11 program: small dialogs: a hot key opens Apply Document Template and OK applies the template's styles"

# ---- View Backups without a file opener ----
# On a desktop with no program that opens folders the message comes without another key or
# pointer move.
if [ -n "$(xdg-mime query default inode/directory 2>/dev/null || true)" ]; then
  echo "x11 program: small dialogs: this desktop opens folders: View Backups... was not checked"
  return 0 2>/dev/null || true
fi
dm_key "$dm_main" alt+f l v
dm_wait_window "Error" "from File > Save Special > View Backups... on a desktop without a file opener"
dm_key "$dm_found" Return
dm_wait_gone "Error" "after Return"
dm_focus "$dm_main"
echo "x11 program: small dialogs: View Backups... says that no program opens folders"
