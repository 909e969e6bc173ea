# Tools > Customize > Sounds... shows the Sounds dialog, and Esc closes it (Cancel: the
# settings stay as they were).
main=$(window_named "Quorvane Word Processor.*")
xdotool windowactivate --sync "$main" 2>/dev/null || true
for key in alt+t u u; do
  xdotool key "$key"
  sleep 0.3
done
sounds=
for _ in $(seq 1 50); do
  sounds=$(window_named "Sounds")
  [ -n "$sounds" ] && break
  sleep 0.2
done
if [ -z "$sounds" ]; then
  echo "x11 program: Tools > Customize > Sounds... showed no 'Sounds' window"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$sounds" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Sounds")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Sounds")" ]; then
  echo "x11 program: Esc left the 'Sounds' window open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Tools > Customize > Sounds... opened 'Sounds' and Esc closed it"
xdotool windowactivate --sync "$main" 2>/dev/null || true
