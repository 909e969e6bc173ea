# The field dialogs open from the Insert menu and close with Esc: Insert > Date & Time...,
# Insert > Field..., Insert > Table Of Contents... and Insert > Index....
main=$(window_named "Quorvane Word Processor.*")
field_dialog_round() {  # field_dialog_round "WHAT" "NAME PATTERN" KEY...: opens, checks, closes with Esc
  local what=$1 pattern=$2 dialog=
  shift 2
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.3
  done
  for _ in $(seq 1 50); do
    dialog=$(window_named "$pattern")
    [ -n "$dialog" ] && break
    sleep 0.2
  done
  if [ -z "$dialog" ]; then
    echo "x11 program: $what showed no '$pattern' window"
    kill -9 "$pid"; exit 1
  fi
  shot "99-$(echo "$pattern" | tr -c 'A-Za-z0-9\n' '-')"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
  xdotool keyup Escape 2>/dev/null || true
  for _ in $(seq 1 25); do
    [ -z "$(window_named "$pattern")" ] && break
    sleep 0.2
  done
  if [ -n "$(window_named "$pattern")" ]; then
    echo "x11 program: Esc left the '$pattern' window of $what open"
    kill -9 "$pid"; exit 1
  fi
  echo "x11 program: $what opened '$pattern' and Esc closed it"
}
field_dialog_round "Insert > Date & Time..." "Date & Time" alt+i a
field_dialog_round "Insert > Field..." "Field" alt+i l
field_dialog_round "Insert > Table Of Contents..." "Table Of Contents" alt+i c
field_dialog_round "Insert > Index..." "Index" alt+i x
xdotool windowactivate --sync "$main" 2>/dev/null || true
