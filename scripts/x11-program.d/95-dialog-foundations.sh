# The small dialogs each open from their menu item (the scaling dialog from its key, which no
# menu holds) and close with Esc: Tools > Language..., Tools > Default Language..., Tools >
# Power Type... (the word lists' editor), Tools > Hyphenation..., Insert > Page Numbers... and
# Shift+Alt+S.
main=$(window_named "Quorvane Word Processor.*")
dialog_round() {  # dialog_round "WHAT" "NAME PATTERN" KEY...: opens, checks, closes with Esc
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
dialog_round "Tools > Language..." "Language" alt+t l
dialog_round "Tools > Default Language..." "Default Language" alt+t d
dialog_round "Tools > Power Type..." "Vezur Oded - .*" alt+t y
dialog_round "Tools > Hyphenation..." "Hyphenation: .*" alt+t h
dialog_round "Insert > Page Numbers..." "Insert Page Numbers" alt+i n
dialog_round "Shift+Alt+S" "Proportional Font Scaling" shift+alt+s
xdotool windowactivate --sync "$main" 2>/dev/null || true
