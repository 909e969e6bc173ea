# Tools > Customize > Hot Keys... shows the Hot Keys dialog, and Esc closes it (Cancel: the keys
# stay as they were).
dialog_round "Tools > Customize > Hot Keys..." "Hot Keys" alt+t u k
# Tools > Quick Personalization... shows the wizard; Esc is its Cancel, which asks first, and Yes
# ends it with every option put back.
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
for key in alt+t q; do
  xdotool key "$key"
  sleep 0.3
done
wizard=
for _ in $(seq 1 50); do
  wizard=$(window_named "Quick Personalization")
  [ -n "$wizard" ] && break
  sleep 0.2
done
if [ -z "$wizard" ]; then
  echo "x11 program: Tools > Quick Personalization... showed no 'Quick Personalization' window"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$wizard" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
question=
for _ in $(seq 1 25); do
  question=$(window_named "Confirm")
  [ -n "$question" ] && break
  sleep 0.2
done
if [ -z "$question" ]; then
  echo "x11 program: Esc in Quick Personalization asked nothing"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key --window "$question" Return 2>/dev/null || true
xdotool keyup Return 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Quick Personalization")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Quick Personalization")" ]; then
  echo "x11 program: Quick Personalization stayed open after its Cancel was answered Yes"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Tools > Quick Personalization... opened the wizard and Esc with Yes closed it"
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
