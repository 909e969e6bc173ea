# Format > Style... by keys opens "Style"; its Modify... button (Alt+M) opens "Edit Style" on
# the highlighted style; Esc closes the editor, then the list, and the document is unchanged.
main=$(xdotool search --all --pid "$pid" --name "Quorvane Word Processor" | head -1)
styles_wait_shown() {  # title, tries of 0.2 s
  local found=
  for _ in $(seq 1 "$2"); do
    found=$(xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.2
  done
  echo "$found"
}
styles_wait_gone() {
  for _ in $(seq 1 25); do
    xdotool search --all --pid "$pid" --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+o
sleep 0.5
xdotool key s
list=$(styles_wait_shown "Style" 50)
if [ -z "$list" ]; then
  echo "x11 program: Format > Style... showed no \"Style\" dialog"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$list" 2>/dev/null || true
xdotool key alt+m
editor=$(styles_wait_shown "Edit Style" 50)
if [ -z "$editor" ]; then
  echo "x11 program: Modify... in the \"Style\" dialog showed no \"Edit Style\" dialog"
  kill -9 "$pid"; exit 1
fi
shot styles-editor
xdotool windowactivate --sync "$editor" 2>/dev/null || true
xdotool key Escape
if ! styles_wait_gone "Edit Style"; then
  echo "x11 program: Esc left the \"Edit Style\" dialog open"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$list" 2>/dev/null || true
xdotool key Escape
if ! styles_wait_gone "Style"; then
  echo "x11 program: Esc left the \"Style\" dialog open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Format > Style... opened \"Style\", Modify... its \"Edit Style\", and Esc closed both"
xdotool windowactivate --sync "$main" 2>/dev/null || true
