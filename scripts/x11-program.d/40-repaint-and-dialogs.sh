# A new document and a dialog leave the main window as it was: Ctrl+N opens a second
# document (closed again with Ctrl+W, it is unmodified); File > Page Settings opens centred over
# the main window and transient for it, Escape closes it, and the main window keeps its
# geometry throughout.
main=$(xdotool search --all --pid "$pid" --name "Quorvane Word Processor" | head -1)
geometry() {  # the X window's place and size as xwininfo gives them
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
before=$(geometry "$main")
xdotool key --window "$main" ctrl+n
sleep 1
xdotool key --window "$main" ctrl+w
sleep 1
xdotool key --window "$main" alt+f
sleep 0.5
xdotool key g
wait_for "Page Settings"
dialog=""
for w in $(xdotool search --all --pid "$pid" --name "Page Settings"); do
  [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "Page Settings" ] && dialog=$w
done
[ -n "$dialog" ] || { echo "x11 program: no window named Page Settings"; kill -9 "$pid"; exit 1; }
sleep 0.5
read -r dx dy dw dh <<<"$(geometry "$dialog")"
read -r mx my mw mh <<<"$before"
centre_x=$((dx + dw / 2 - mx - mw / 2))
centre_y=$((dy + dh / 2 - my - mh / 2))
# Within the window manager's frame (a caption of some 20 pixels) of the main window's centre.
if [ "${centre_x#-}" -gt 30 ] || [ "${centre_y#-}" -gt 30 ]; then
  echo "x11 program: Page Settings at $dx,$dy ${dw}x$dh is not centred over the main window ($before)"
  kill -9 "$pid"; exit 1
fi
case "$(xprop -id "$dialog" WM_TRANSIENT_FOR 2>/dev/null)" in
  *"window id #"*) ;;
  *) echo "x11 program: Page Settings has no WM_TRANSIENT_FOR"; kill -9 "$pid"; exit 1 ;;
esac
# Escape through the server to the dialog made the active window: a key event sent to the
# dialog's own window fails once the press has closed it (the release finds no window), and
# under `set -e` that ended the whole run with the program left running.
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 50); do
  xwininfo -id "$dialog" >/dev/null 2>&1 || break
  sleep 0.2
done
if xwininfo -id "$dialog" >/dev/null 2>&1; then
  echo "x11 program: Page Settings stayed open after Escape"
  kill -9 "$pid"; exit 1
fi
sleep 1
after=$(geometry "$main")
if [ "$after" != "$before" ]; then
  echo "x11 program: the main window moved from ($before) to ($after) around Page Settings"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Page Settings opened centred and transient over the main window, which kept $before"
