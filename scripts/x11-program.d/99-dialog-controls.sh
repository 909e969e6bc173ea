# The dialogs' number boxes, colour boxes and language lists as a user meets them, each checked
# in the RTF the document is saved as: Paragraph > Line spacing "Exactly" typed as 24 (the box
# is not rewritten under the keys), Picture Format's scale typed as 50 over the selected text,
# the Font dialog's size box taken by a triple click and typed over, a font colour chosen from
# the palette the Font color box drops down, and the last row of Tools > Language... (one
# language, not one of many rows with the same name). The Horizontal Line dialog's colour box
# shows its colour.
dc_fail() {
  echo "x11 program: dialog controls: $1"
  shot "99-dialog-controls-failed"
  kill -9 "$pid"
  exit 1
}
dc_main() { window_named "Quorvane Word Processor.*"; }
dc_title() { xdotool getwindowname "$(dc_main)" 2>/dev/null; }
dc_open() {  # dc_open TITLE WHAT: waits for the dialog (10 s) and activates it; its id in $dc_dialog
  dc_dialog=
  for _ in $(seq 1 50); do
    dc_dialog=$(window_named "$1")
    [ -n "$dc_dialog" ] && break
    sleep 0.2
  done
  [ -n "$dc_dialog" ] || dc_fail "$2 showed no '$1' dialog"
  xdotool windowactivate --sync "$dc_dialog" 2>/dev/null || true
  sleep 0.3
}
dc_closed() {  # dc_closed TITLE WHAT: the dialog is gone (10 s at most)
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  dc_fail "'$1' stayed open $2"
}
dc_client() {  # dc_client WINDOW: "X Y" of its client area on the screen (the window's own origin,
  # not its frame's, which the position xdotool reports for a framed window is)
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}
dc_pixel() {  # dc_pixel X Y: the screen's pixel there as RRGGBB
  /usr/bin/python3 -c 'import os, sys
from PIL import ImageGrab
x, y = int(sys.argv[1]), int(sys.argv[2])
r, g, b = ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).getpixel((x, y))[:3]
print("%02X%02X%02X" % (r, g, b))' "$1" "$2"
}
dc_start_title=$(dc_title)
dc_rtf="$home/dialog controls.rtf"
dc_png="$home/dialog-controls.png"
/usr/bin/python3 -c 'import sys
from PIL import Image
Image.new("RGB", (96, 48), (200, 40, 40)).save(sys.argv[1])' "$dc_png"

# 1. A new document with one paragraph.
xdotool windowactivate --sync "$(dc_main)" 2>/dev/null || true
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(dc_title)" != "$dc_start_title" ] && break; sleep 0.2; done
[ "$(dc_title)" != "$dc_start_title" ] || dc_fail "Ctrl+N made no new document"
sleep 0.5
xdotool type --delay 20 "Number boxes and colours."

# 2. Paragraph: line spacing "Exactly" (the list after "After:"), the amount typed as 24 key by
# key.
xdotool key ctrl+shift+g
dc_open "Paragraph Format" "Ctrl+Shift+G"
xdotool key alt+e
sleep 0.2
xdotool key Tab
sleep 0.2
xdotool key e
sleep 0.3
xdotool key Tab
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 150 "24"
sleep 0.3
shot 99-dialog-controls-line-spacing
xdotool key Return
dc_closed "Paragraph Format" "after OK"

# 3. A picture after the text, selected, and Picture Format from its context menu: the scale
# typed as 50 over the selected width.
xdotool key End
xdotool key alt+i
sleep 0.5
xdotool key p
dc_open "Open Picture" "Insert > Picture..."
xdotool key ctrl+a
xdotool type --delay 10 "$dc_png"
xdotool key Return
for _ in $(seq 1 50); do
  [ -z "$(window_named "Open Picture")" ] && break
  sleep 0.2
done
sleep 0.5
xdotool key shift+Left
sleep 0.3
xdotool key Menu
sleep 0.5
xdotool key i
dc_open "Picture" "the picture's context menu"
xdotool key alt+i
sleep 0.2
xdotool key ctrl+a
xdotool type --delay 150 "50"
sleep 0.3
shot 99-dialog-controls-picture
xdotool key Return
dc_closed "Picture" "after OK"

# 4. The Font dialog on the whole text: a triple click in the size box takes its text, which 16
# replaces; the Font color box drops the palette down, whose swatch 18 (pure blue) is clicked.
xdotool key ctrl+a
xdotool key alt+o
sleep 0.5
xdotool key f
dc_open "Font Format" "Format > Font..."
read -r dc_x dc_y <<<"$(dc_client "$dc_dialog")"
# The size box: the font page's (216, 24), 60 wide and 21 high, inside the page control at
# (8, 8) whose tabs take the first 25 pixels.
xdotool mousemove $((dc_x + 8 + 4 + 216 + 20)) $((dc_y + 8 + 25 + 24 + 10))
xdotool click --repeat 3 --delay 80 1
xdotool type --delay 150 "16"
sleep 0.3
shot 99-dialog-controls-font-size
xdotool key alt+f
sleep 0.2
xdotool key alt+Down
dc_palette=
for _ in $(seq 1 25); do
  for w in $(xdotool search --all --onlyvisible --pid "$pid" --name '^$' 2>/dev/null); do
    case "$(xdotool getwindowgeometry "$w" | awk '/Geometry:/ {print $2}')" in 182x*) dc_palette=$w ;; esac
  done
  [ -n "$dc_palette" ] && break
  sleep 0.2
done
[ -n "$dc_palette" ] || dc_fail "the Font color box dropped no palette down"
shot 99-dialog-controls-palette
read -r dc_px dc_py <<<"$(dc_client "$dc_palette")"
# Swatch 18 of 8 a row, 21 pixels each, under the one "Auto" bar (25 high), 7 from the edge.
xdotool mousemove $((dc_px + 7 + 1 * 21 + 10)) $((dc_py + 7 + 25 + 2 * 21 + 10))
xdotool click 1
sleep 0.5
shot 99-dialog-controls-font-colour
xdotool windowactivate --sync "$dc_dialog" 2>/dev/null || true
xdotool key Return
dc_closed "Font Format" "after OK"

# 5. Tools > Language...: the last row is one language, Zulu (South Africa).
xdotool key ctrl+a
xdotool key alt+t
sleep 0.5
xdotool key l
dc_open "Language" "Tools > Language..."
xdotool key End
sleep 0.2
shot 99-dialog-controls-language
xdotool key Return
dc_closed "Language" "after OK"

# 6. Saved as RTF, the choices are in it.
xdotool key F12
dc_open "Save Document As" "F12"
xdotool key ctrl+a
xdotool type --delay 10 "$dc_rtf"
xdotool key Return
for _ in $(seq 1 50); do
  case "$(dc_title)" in *"dialog controls.rtf"*) break ;; esac
  sleep 0.2
done
for _ in $(seq 1 25); do [ -s "$dc_rtf" ] && break; sleep 0.2; done
[ -s "$dc_rtf" ] || dc_fail "Save As wrote no $dc_rtf"
grep -q '\\sl-480\\slmult0' "$dc_rtf" || dc_fail "the line spacing typed as exactly 24 pt is not in the RTF"
grep -q '\\picscalex50' "$dc_rtf" || dc_fail "the picture's width scale typed as 50 % is not in the RTF"
grep -q '\\fs32' "$dc_rtf" || dc_fail "the size 16 typed over the triple-clicked size box is not in the RTF"
grep -Eq '\\red0\\green0\\blue255;' "$dc_rtf" || dc_fail "the blue chosen from the Font color palette is not in the RTF's colours"
grep -q '\\lang1077' "$dc_rtf" || dc_fail "the last language of the list is not Zulu (South Africa), 1077, in the RTF"
echo "x11 program: dialog controls: line spacing, picture scale, font size, font colour and language reached the RTF"

# 7. Insert > Horizontal Line...: its colour box shows the line's grey, not a blank field.
xdotool key alt+i
sleep 0.5
xdotool key z
dc_open "Horizontal Line" "Insert > Horizontal Line..."
read -r dc_x dc_y <<<"$(dc_client "$dc_dialog")"
sleep 0.3
dc_field=$(dc_pixel $((dc_x + 90 + 60)) $((dc_y + 68 + 10)))
shot 99-dialog-controls-line-colour
[ "$dc_field" = 808080 ] || dc_fail "the Horizontal Line dialog's colour box shows $dc_field, not the line's grey"
xdotool key Escape
dc_closed "Horizontal Line" "after Esc"
echo "x11 program: dialog controls: the Horizontal Line dialog's colour box shows its colour"

# Back to the one document the step started with.
xdotool key ctrl+F4
for _ in $(seq 1 50); do
  [ "$(dc_title)" = "$dc_start_title" ] && break
  [ -n "$(window_named Confirm)" ] && xdotool key n
  sleep 0.2
done
rm -f "$dc_rtf" "$dc_png"
