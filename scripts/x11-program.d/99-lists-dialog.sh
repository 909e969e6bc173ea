# Format > List... from the menu by keys: the Bullets and Numbering dialog ("List") opens over
# the main window and Esc closes it without changing the document.
main=$(window_named "Quorvane Word Processor.*")
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+o
sleep 0.5
xdotool key l
dialog=
for _ in $(seq 1 100); do
  dialog=$(window_named "List")
  [ -n "$dialog" ] && break
  sleep 0.2
done
if [ -z "$dialog" ]; then
  echo "x11 program: Format > List... showed no \"List\" dialog"
  kill -9 "$pid"; exit 1
fi
shot lists-dialog
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 50); do
  [ -z "$(window_named "List")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "List")" ]; then
  echo "x11 program: Esc left the \"List\" dialog open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Format > List... opened the list dialog and Esc closed it"
xdotool windowactivate --sync "$main" 2>/dev/null || true

# The Numbering drop-down of the Formatting toolbar: its arrow (the toolbar has no keyboard
# way in) opens the list gallery as a pop-up menu; the arrow keys walk its items and Esc
# closes it with nothing chosen. The arrow lies 465 pixels right of the main window's
# left edge and 99 below its top (the third toolbar row's list buttons), with or
# without a window manager's frame.
ld_menus() {  # the program's shown windows without a name (pop-up menus)
  for w in $(xdotool search --all --pid "$pid" --onlyvisible 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && echo "$w"
  done
  true
}
ld_main=$(window_named "Quorvane Word Processor.*")
xdotool windowactivate --sync "$ld_main" 2>/dev/null || true
# The client area's place on the screen (xdotool's geometry counts a frame twice).
ld_geometry=$(xwininfo -id "$ld_main")
ld_x=$(echo "$ld_geometry" | sed -n 's/^ *Absolute upper-left X: *//p')
ld_y=$(echo "$ld_geometry" | sed -n 's/^ *Absolute upper-left Y: *//p')
ld_width=$(echo "$ld_geometry" | sed -n 's/^ *Width: *//p')
ld_height=$(echo "$ld_geometry" | sed -n 's/^ *Height: *//p')
ld_before=$(ld_menus | wc -l)
xdotool mousemove $((ld_x + 465)) $((ld_y + 99)) click 1
ld_menu=
for _ in $(seq 1 25); do
  [ "$(ld_menus | wc -l)" -gt "$ld_before" ] && { ld_menu=yes; break; }
  sleep 0.2
done
if [ -z "$ld_menu" ]; then
  echo "x11 program: the Numbering drop-down's arrow opened no gallery"
  kill -9 "$pid"; exit 1
fi
shot numbering-gallery
xdotool key Down Right
sleep 0.3
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
# Away from the toolbars, so that no bar's pop-up shows on hover.
xdotool mousemove $((ld_x + ld_width / 2)) $((ld_y + ld_height * 2 / 3))
for _ in $(seq 1 25); do
  [ "$(ld_menus | wc -l)" -le "$ld_before" ] && break
  sleep 0.2
done
if [ "$(ld_menus | wc -l)" -gt "$ld_before" ]; then
  echo "x11 program: Esc left the Numbering drop-down open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: the Numbering drop-down opened its gallery, took arrow keys and Esc closed it"
xdotool windowactivate --sync "$ld_main" 2>/dev/null || true
