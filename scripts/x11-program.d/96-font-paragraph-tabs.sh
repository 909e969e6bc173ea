# Format > Font..., Paragraph... and Tabs... from the menu by keys: each opens its dialog,
# and Esc closes it without changing the document. Every look for a window goes through
# window_named: a bare `xdotool search` that finds nothing fails, and under the script's
# `set -e -o pipefail` a dialog still on its way (a slow build) would end the whole run there.
main=$(window_named "Quorvane Word Processor.*")
for entry in "f:Font Format" "p:Paragraph Format" "t:Tabs"; do
  key=${entry%%:*}
  title=${entry#*:}
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key alt+o
  sleep 0.5
  xdotool key "$key"
  dialog=
  for _ in $(seq 1 100); do
    dialog=$(window_named "$title")
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    echo "x11 program: the Format menu (key $key) showed no \"$title\" dialog"
    kill -9 "$pid"; exit 1
  fi
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$title")" ] && break
    sleep 0.2
  done
  if [ -n "$(window_named "$title")" ]; then
    echo "x11 program: Esc left the \"$title\" dialog open"
    kill -9 "$pid"; exit 1
  fi
  echo "x11 program: the Format menu (key $key) opened \"$title\" and Esc closed it"
done
xdotool windowactivate --sync "$main" 2>/dev/null || true
