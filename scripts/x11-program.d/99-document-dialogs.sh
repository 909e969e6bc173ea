# The document dialogs open from their menu items and close with Esc: Insert > Hyperlink...
# (the Bookmarks dialog from its button is not reached here: a new document has no bookmarks),
# File > Properties... and View > Zoom... (which puts the zoom back on Esc).
main=$(window_named "Quorvane Word Processor.*")
document_dialog_round() {  # document_dialog_round "WHAT" "NAME PATTERN" KEY...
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
document_dialog_round "Insert > Hyperlink..." "Insert Hyperlink" alt+i h
document_dialog_round "File > Properties..." "Document Properties" alt+f r
document_dialog_round "View > Zoom..." "Zoom" alt+v z
xdotool windowactivate --sync "$main" 2>/dev/null || true
