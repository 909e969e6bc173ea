# Insert > Symbol... opens the "Symbols & Characters" window; a character picked by keys (its
# code typed into "Symbol code:") goes into the document with Return (Insert), and Esc closes
# the window. The document's text, copied before and after, is one character longer.
main=$(window_named "Quorvane Word Processor.*")
document_text() {  # the whole document's text through the clipboard; the caret back at the end
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key ctrl+End ctrl+a
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null || true
  xdotool key ctrl+End
  sleep 0.2
}
symbol_viewable() {  # the window is mapped
  local w
  w=$(window_named "Symbols & Characters")
  [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable"
}
before=$(document_text)
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+i
sleep 0.3
xdotool key y
for _ in $(seq 1 50); do
  symbol_viewable && break
  sleep 0.2
done
if ! symbol_viewable; then
  echo "x11 program: Insert > Symbol... showed no 'Symbols & Characters' window"
  kill -9 "$pid"; exit 1
fi
symbol=$(window_named "Symbols & Characters")
xdotool windowactivate --sync "$symbol" 2>/dev/null || true
xdotool key alt+c
sleep 0.2
xdotool type "65"
sleep 0.2
xdotool key Return
sleep 0.5
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  symbol_viewable || break
  sleep 0.2
done
if symbol_viewable; then
  echo "x11 program: Esc left the 'Symbols & Characters' window open"
  kill -9 "$pid"; exit 1
fi
after=$(document_text)
if [ "${#after}" -ne $((${#before} + 1)) ]; then
  echo "x11 program: Insert in 'Symbols & Characters' did not add one character (before '${before}', after '${after}')"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Insert > Symbol... inserted a character picked by its code and Esc closed the window"
xdotool windowactivate --sync "$main" 2>/dev/null || true
