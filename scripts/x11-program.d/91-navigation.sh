# Navigation: Edit > Go To... shows the Go To window and Esc hides it; Shift+Alt+X shows the
# index entry dialog and Esc closes it; in a new document with two bookmarks the position
# panel's bookmark list (a right click on the status bar) takes a typed prefix and Enter and
# goes to that bookmark. The new document is closed without saving.
nav_fail() {
  echo "x11 program: $1"
  kill -9 "$pid"
  exit 1
}
nav_wait_gone() {  # nav_wait_gone PATTERN: until no visible window of the program has the name
  for _ in $(seq 1 25); do
    xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
main=$(window_named "Quorvane Word Processor.*")
[ -n "$main" ] || nav_fail "no main window before the navigation step"
title=$(xdotool getwindowname "$main")
xdotool windowactivate --sync "$main" 2>/dev/null || true

# Edit > Go To...
xdotool key alt+e
sleep 0.5
xdotool key g
wait_for "Go To"
goto=$(window_named "Go To")
xdotool windowactivate --sync "$goto" 2>/dev/null || true
xdotool key Escape
nav_wait_gone "Go To" || nav_fail "Esc left the Go To window shown"
echo "x11 program: Edit > Go To... showed the Go To window and Esc hid it"

# The index entry dialog.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key shift+alt+x
wait_for "Mark Index Entry"
xentry=$(window_named "Mark Index Entry")
xdotool windowactivate --sync "$xentry" 2>/dev/null || true
xdotool key Escape
nav_wait_gone "Mark Index Entry" || nav_fail "Esc left the index entry dialog open"
echo "x11 program: Shift+Alt+X showed the index entry dialog and Esc closed it"

# A new document: a line with a bookmark at each end.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+n
sleep 1
xdotool type --delay 30 "nav step"
add_bookmark() {
  xdotool key shift+alt+b
  wait_for "New bookmark"
  local box
  box=$(window_named "New bookmark")
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  nav_wait_gone "New bookmark" || nav_fail "the New bookmark dialog stayed open"
  xdotool windowactivate --sync "$main" 2>/dev/null || true
}
xdotool key Home
add_bookmark navstart
xdotool key End
add_bookmark navend
xdotool key Home
# A right click on the page panel at the status bar's left end opens the list.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 30)) $((Y + HEIGHT - 8)) click 3
sleep 1
xdotool type --delay 50 "nave"
xdotool key Return
sleep 0.5
# The caret now stands at the line's end: selecting back to its start copies the line.
printf 'none' | xclip -selection clipboard
xdotool key shift+Home
xdotool key ctrl+c
sleep 0.5
copied=$({ xclip -o -selection clipboard 2>/dev/null || true; } | tr "A-Z" "a-z")
[ "$copied" = "nav step" ] || nav_fail "the bookmark list's prefix and Enter did not go to the bookmark (copied: $copied)"
echo "x11 program: the bookmark list took a typed prefix and Enter and went to that bookmark"

# The new document goes without saving.
xdotool key ctrl+F4
wait_for "Confirm"
box=$(window_named Confirm)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key n
for _ in $(seq 1 25); do
  [ "$(xdotool getwindowname "$main")" = "$title" ] && break
  sleep 0.2
done
[ "$(xdotool getwindowname "$main")" = "$title" ] || nav_fail "the new document did not close: $(xdotool getwindowname "$main")"
xdotool windowactivate --sync "$main" 2>/dev/null || true
