# Format > Font..., Paragraph... and Tabs... from the menu by keys: each opens its dialog,
# and Esc closes it without changing the document.
main=$(xdotool search --all --pid "$pid" --name "Quorvane Word Processor" | head -1)
for entry in "f:Font Format" "p:Paragraph Format" "t:Tabs"; do
  key=${entry%%:*}
  title=${entry#*:}
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key alt+o
  sleep 0.5
  xdotool key "$key"
  dialog=
  for _ in $(seq 1 50); do
    dialog=$(xdotool search --all --pid "$pid" --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    echo "x11 program: the Format menu (key $key) showed no \"$title\" dialog"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 25); do
    xdotool search --all --pid "$pid" --name "^$title\$" >/dev/null 2>&1 || break
    sleep 0.2
  done
  if xdotool search --all --pid "$pid" --name "^$title\$" >/dev/null 2>&1; then
    echo "x11 program: Esc left the \"$title\" dialog open"
    kill -9 "$pid"; exit 1
  fi
  echo "x11 program: the Format menu (key $key) opened \"$title\" and Esc closed it"
done
xdotool windowactivate --sync "$main" 2>/dev/null || true
