# The proofing windows: Tools > AutoCorrect Options... opens "AutoCorrect Options: <language>"
# and Tools > Overused Words... the "Overused Words" window, and Esc closes each; a misspelling typed at the end ("teh") makes Tools > AutoCorrect... ask
# through the confirmation pop-up "AutoCorrect: <language>", whose Esc cancels the run and hides
# it. The typed letters are taken back with BackSpace so that the document stays as it was.
main=$(window_named "Quorvane Word Processor.*")
proofing_wait_for() {  # proofing_wait_for PATTERN: the window's id once it shows, else nothing
  local w=
  for _ in $(seq 1 50); do
    w=$(window_named "$1")
    [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable" && break
    w=
    sleep 0.2
  done
  echo "$w"
}
proofing_gone() {  # proofing_gone PATTERN: true once no such window is viewable
  local w
  for _ in $(seq 1 25); do
    w=$(window_named "$1")
    if [ -z "$w" ] || ! xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable"; then return 0; fi
    sleep 0.2
  done
  return 1
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+t
sleep 0.3
xdotool key r
options=$(proofing_wait_for "AutoCorrect Options: .*")
if [ -z "$options" ]; then
  echo "x11 program: Tools > AutoCorrect Options... showed no 'AutoCorrect Options: ...' window"
  kill -9 "$pid"; exit 1
fi
shot 99-autocorrect-options
xdotool windowactivate --sync "$options" 2>/dev/null || true
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
if ! proofing_gone "AutoCorrect Options: .*"; then
  echo "x11 program: Esc left the AutoCorrect options open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Tools > AutoCorrect Options... opened its dialog and Esc closed it"

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+t
sleep 0.3
xdotool key v
overused=$(proofing_wait_for "Overused Words")
if [ -z "$overused" ]; then
  echo "x11 program: Tools > Overused Words... showed no 'Overused Words' window"
  kill -9 "$pid"; exit 1
fi
shot 99-overused-words
xdotool windowactivate --sync "$overused" 2>/dev/null || true
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
if ! proofing_gone "Overused Words"; then
  echo "x11 program: Esc left the Overused Words window open"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: Tools > Overused Words... opened its window and Esc closed it"

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+End
typed=" teh"
xdotool type --delay 60 "$typed"
sleep 0.3
xdotool key alt+t
sleep 0.3
xdotool key c
popup=$(proofing_wait_for "AutoCorrect: .*")
if [ -z "$popup" ]; then
  echo "x11 program: Tools > AutoCorrect... on \"teh\" showed no 'AutoCorrect: ...' pop-up"
  kill -9 "$pid"; exit 1
fi
shot 99-autocorrect-popup
xdotool windowactivate --sync "$popup" 2>/dev/null || true
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
if ! proofing_gone "AutoCorrect: .*"; then
  echo "x11 program: Esc left the AutoCorrect pop-up shown"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+End
xdotool key --delay 20 --repeat "${#typed}" BackSpace
sleep 0.3
echo "x11 program: Tools > AutoCorrect... asked through its pop-up and Esc cancelled the run"
xdotool windowactivate --sync "$main" 2>/dev/null || true
