# Word completion: a word added to the completion list (Tools > Power Type..., typed into its
# edit, Add, OK) is offered when its first letters are typed: the pop-up shows while the
# keyboard focus stays in the document, and Esc closes it. The typed letters are taken back
# with BackSpace so that the document stays as it was.
main=$(window_named "Quorvane Word Processor.*")
popup_viewable() {  # the pop-up is mapped
  local w
  w=$(window_named "Word completion")
  [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable"
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+t
sleep 0.3
xdotool key y
lists=
for _ in $(seq 1 50); do
  lists=$(window_named "Vezur Oded - .*")
  [ -n "$lists" ] && break
  sleep 0.2
done
if [ -z "$lists" ]; then
  echo "x11 program: Tools > Power Type... showed no completion list window"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$lists" 2>/dev/null || true
xdotool type "extraordinary"
xdotool key alt+a
sleep 0.3
xdotool key Return
xdotool keyup Return 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Vezur Oded - .*")" ] && break
  sleep 0.2
done
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+End
sleep 0.2
focus_before=$(xdotool getwindowfocus 2>/dev/null || true)
typed=" extr"
xdotool type --delay 120 "$typed"
for _ in $(seq 1 25); do
  popup_viewable && break
  sleep 0.2
done
if ! popup_viewable; then
  echo "x11 program: typing the start of a listed word showed no completion pop-up"
  kill -9 "$pid"; exit 1
fi
focus_after=$(xdotool getwindowfocus 2>/dev/null || true)
if [ "$focus_after" != "$focus_before" ]; then
  echo "x11 program: the completion pop-up took the focus (before $focus_before, after $focus_after)"
  kill -9 "$pid"; exit 1
fi
shot 94-completion-popup-shown
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  popup_viewable || break
  sleep 0.2
done
if popup_viewable; then
  echo "x11 program: Esc left the completion pop-up open"
  kill -9 "$pid"; exit 1
fi
xdotool key --delay 20 --repeat "${#typed}" BackSpace
sleep 0.3
echo "x11 program: the completion pop-up showed with the focus left in the document and Esc closed it"
xdotool windowactivate --sync "$main" 2>/dev/null || true
