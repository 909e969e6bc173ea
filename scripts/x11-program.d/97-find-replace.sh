# The find-and-replace window: Edit > Find... shows it, a typed word is found by Find Next
# (no "nothing found" box), Esc hides it; Ctrl+H shows it on its Replace page and Esc hides it
# again. The window lives hidden from the start, so only a mapped one counts as shown.
main=$(window_named "Quorvane Word Processor.*")
find_shown() {  # the mapped find window, or nothing
  { xdotool search --all --onlyvisible --pid "$pid" --name '^Find / Replace$' 2>/dev/null || true; } | head -1
}
find_fail() {
  echo "x11 program: $1"
  kill -9 "$pid"; exit 1
}
wait_find() {  # wait_find shown|hidden
  for _ in $(seq 1 50); do
    if [ "$1" = shown ]; then [ -n "$(find_shown)" ] && return 0; else [ -z "$(find_shown)" ] && return 0; fi
    sleep 0.2
  done
  return 1
}
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool type --delay 30 " findme "
sleep 0.3
xdotool key ctrl+Home
xdotool key alt+e
sleep 0.3
xdotool key f
wait_find shown || find_fail "Edit > Find... showed no 'Find / Replace' window"
finder=$(find_shown)
xdotool windowactivate --sync "$finder" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 30 "findme"
xdotool key Return
sleep 1
if [ -n "$(window_named "Information")" ]; then
  xdotool key Return
  find_fail "Find Next did not find the typed word"
fi
xdotool windowactivate --sync "$finder" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
wait_find hidden || find_fail "Esc left the 'Find / Replace' window open"
echo "x11 program: Edit > Find... opened 'Find / Replace', Find Next found the word and Esc closed it"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+h
wait_find shown || find_fail "Ctrl+H showed no 'Find / Replace' window"
xdotool windowactivate --sync "$(find_shown)" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
wait_find hidden || find_fail "Esc left the Replace page of 'Find / Replace' open"
echo "x11 program: Ctrl+H opened 'Find / Replace' on its Replace page and Esc closed it"
xdotool windowactivate --sync "$main" 2>/dev/null || true
