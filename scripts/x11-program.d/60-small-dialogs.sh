# Insert > Bookmark... by keys: the one-line "New bookmark" dialog shows at its laid-out size
# (325 x 65 for the 13-pixel dialog font, scaled with larger fonts), centred on the screen and
# not at the corner; a typed name and Return close it, and Ctrl+Z takes the bookmark back so
# that the document stays as it was.
main=$(xdotool search --all --pid "$pid" --name "Quorvane Word Processor" | head -1)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+i
sleep 0.5
xdotool key b
# --all: both the process and the name (xdotool's default matches either).
dialog=
for _ in $(seq 1 50); do
  dialog=$(xdotool search --all --pid "$pid" --name '^New bookmark$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.2
done
if [ -z "$dialog" ]; then
  echo "x11 program: Insert > Bookmark... showed no New bookmark dialog"
  kill -9 "$pid"; exit 1
fi
geometry=$(xwininfo -id "$dialog")
width=$(echo "$geometry" | sed -n 's/^ *Width: *//p')
height=$(echo "$geometry" | sed -n 's/^ *Height: *//p')
left=$(echo "$geometry" | sed -n 's/^ *Absolute upper-left X: *//p')
# The width and height keep the description's 325 : 65 (within a pixel of rounding) and are
# at least that size.
if [ "$width" -lt 325 ] || [ "$height" -lt 65 ] || [ $((width * 65 - height * 325)) -gt 325 ] ||
   [ $((height * 325 - width * 65)) -gt 325 ]; then
  echo "x11 program: the New bookmark dialog is ${width}x${height}, not the laid-out 325x65 (or scaled)"
  kill -9 "$pid"; exit 1
fi
if [ "$left" -lt 50 ]; then
  echo "x11 program: the New bookmark dialog stands at the screen's corner (x $left), not centred"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: the New bookmark dialog is ${width}x${height}, centred"
# Keys go to the focused dialog (sent to its window, the key that closes it would find the
# window gone for its release).
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a
xdotool type "walk mark"
xdotool key Return
for _ in $(seq 1 25); do
  xdotool search --all --pid "$pid" --name '^New bookmark$' >/dev/null 2>&1 || break
  sleep 0.2
done
if xdotool search --all --pid "$pid" --name '^New bookmark$' >/dev/null 2>&1; then
  echo "x11 program: Return left the New bookmark dialog open"
  kill -9 "$pid"; exit 1
fi
# The bookmark taken back.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+z
sleep 0.5
