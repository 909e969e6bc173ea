# Tools > Customize > Hot Keys... > "Show All Assigned Hot Keys..." shows the list of every
# assigned key; Esc closes it as its Close button does, and Esc then closes Hot Keys.
hkl_main=$(window_named "Quorvane Word Processor.*")
xdotool windowactivate --sync "$hkl_main" 2>/dev/null || true
for key in alt+t u k; do
  xdotool key "$key"
  sleep 0.3
done
hkl_dialog=
for _ in $(seq 1 50); do
  hkl_dialog=$(window_named "Hot Keys")
  [ -n "$hkl_dialog" ] && break
  sleep 0.2
done
if [ -z "$hkl_dialog" ]; then
  echo "x11 program: Tools > Customize > Hot Keys... showed no 'Hot Keys' window"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$hkl_dialog" 2>/dev/null || true
xdotool key alt+h
hkl_list=
for _ in $(seq 1 50); do
  hkl_list=$(window_named "Assigned Hot Keys")
  [ -n "$hkl_list" ] && break
  sleep 0.2
done
if [ -z "$hkl_list" ]; then
  echo "x11 program: Hot Keys' Show All Assigned Hot Keys... showed no 'Assigned Hot Keys' window"
  kill -9 "$pid"; exit 1
fi
shot 99-hot-keys-assigned-list-open
xdotool windowactivate --sync "$hkl_list" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Assigned Hot Keys")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Assigned Hot Keys")" ]; then
  echo "x11 program: Esc left the Assigned Hot Keys list open"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$hkl_dialog" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Hot Keys")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Hot Keys")" ]; then
  echo "x11 program: Esc left Hot Keys open after its assigned list"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Hot Keys' assigned list closed with Esc, and Hot Keys with Esc after it"
xdotool windowactivate --sync "$hkl_main" 2>/dev/null || true
