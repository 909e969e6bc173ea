# The framework's own dialogs as a user meets them, each kept in a screenshot while it is up
# and closed again by Esc: File > Open (Ctrl+O), File > Save As (F12) with their preview panes,
# and the save question of a changed document closed with Ctrl+F4 (the typing is undone after);
# File > Open once more with Tab pressed on from the file-name box to the Folders box under it
# (past the type box, Open and Cancel), where Esc closes it too.
cdl_fail() {
  echo "x11 program: common dialogs: $1"
  shot "99-common-dialogs-failed"
  kill -9 "$pid"
  exit 1
}
cdl_main=$(window_named "Quorvane Word Processor.*")
[ -n "$cdl_main" ] || cdl_fail "no main window"
cdl_look() {  # cdl_look KEY NAME SHOT [KEYS]: the key opens the dialog, KEYS are pressed in it, kept as SHOT, Esc closes it
  local dialog=
  xdotool windowactivate --sync "$cdl_main" 2>/dev/null || true
  xdotool key "$1"
  for _ in $(seq 1 50); do
    dialog=$(window_named "$2")
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  [ -n "$dialog" ] || cdl_fail "$1 showed no '$2' window"
  sleep 1
  if [ -n "${4:-}" ]; then
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    # shellcheck disable=SC2086
    xdotool key --delay 150 $4
    sleep 0.5
  fi
  shot "$3"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 25); do
    [ -z "$(window_named "$2")" ] && break
    sleep 0.2
  done
  [ -z "$(window_named "$2")" ] || cdl_fail "Esc left the '$2' window open"
  sleep 0.3
}
cdl_look ctrl+o "Open Document" 99-common-dialogs-open
cdl_look F12 "Save Document As" 99-common-dialogs-save-as
cdl_look ctrl+o "Open Document" 99-common-dialogs-open-folders-box "Tab Tab Tab Tab"
xdotool windowactivate --sync "$cdl_main" 2>/dev/null || true
xdotool mousemove --window "$cdl_main" 700 500 click 1
sleep 0.3
xdotool type --delay 30 "look"
cdl_look ctrl+F4 Confirm 99-common-dialogs-save-question
xdotool windowactivate --sync "$cdl_main" 2>/dev/null || true
xdotool key ctrl+z
sleep 0.3
echo "x11 program: common dialogs: Open, Save As and the save question opened and Esc closed them (also from the Folders box)"
