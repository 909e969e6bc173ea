# Clip Library Options (command 5215): opened, checked for its read-only folder box at the
# laid-out client size (378 x 96 for the 13-pixel dialog font, scaled with larger fonts) and
# closed with Esc, which leaves the document as it was.
#
# The command's only way in is the button of the Control Board's Clip Library page; no menu
# or key holds it. Until the board shows that page, clip_options_route opens nothing and the
# step says so; once the page is in, the route clicks its button and the rest runs as is.
main=$(window_named "Quorvane Word Processor.*")
clip_options_route() {  # opens Clip Library Options; returns 1 when nothing reaches it
  return 1
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
if ! clip_options_route; then
  echo "x11 program: Clip Library Options: no menu or key reaches command 5215 before the Control Board's Clip Library page; step left out"
else
  dialog=
  for _ in $(seq 1 50); do
    dialog=$(window_named "Clip Library Options")
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    echo "x11 program: the Clip Library page's options button showed no Clip Library Options dialog"
    kill -9 "$pid"; exit 1
  fi
  width=$(xwininfo -id "$dialog" | sed -n 's/^ *Width: *//p')
  height=$(xwininfo -id "$dialog" | sed -n 's/^ *Height: *//p')
  if [ "$width" -lt 378 ] || [ "$height" -lt 96 ]; then
    echo "x11 program: Clip Library Options is ${width}x${height}, smaller than its laid-out 378x96"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
  xdotool keyup Escape 2>/dev/null || true
  for _ in $(seq 1 25); do
    [ -z "$(window_named "Clip Library Options")" ] && break
    sleep 0.2
  done
  if [ -n "$(window_named "Clip Library Options")" ]; then
    echo "x11 program: Esc left Clip Library Options open"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$main" 2>/dev/null || true
fi
