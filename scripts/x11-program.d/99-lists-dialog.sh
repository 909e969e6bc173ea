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
