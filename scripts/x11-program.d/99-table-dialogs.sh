# Insert > Table... opens "Insert Table" and Esc closes it; OK inserts a table, whose context
# menu (the Menu key with the caret in a cell) opens "Table Properties..." and "Split Cells...",
# each closed with Esc; Ctrl+Z takes the table out again. Every look for a window goes through
# window_named.
main=$(window_named "Quorvane Word Processor.*")

# Waits for a dialog and answers its id in $dialog; fails the run when it does not come.
table_dialog_open() {
  dialog=
  for _ in $(seq 1 100); do
    dialog=$(window_named "$1")
    [ -n "$dialog" ] && return 0
    sleep 0.2
  done
  echo "x11 program: $2 showed no \"$1\" dialog"
  kill -9 "$pid"; exit 1
}

# Esc closes the dialog.
table_dialog_escape() {
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool key Escape
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && break
    sleep 0.2
  done
  if [ -n "$(window_named "$1")" ]; then
    echo "x11 program: Esc left the \"$1\" dialog open"
    kill -9 "$pid"; exit 1
  fi
  echo "x11 program: $2 opened \"$1\" and Esc closed it"
}

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+i
sleep 0.5
xdotool key t
table_dialog_open "Insert Table" "Insert > Table..."
table_dialog_escape "Insert Table" "Insert > Table..."

# OK inserts the table with the caret in its first cell.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+i
sleep 0.5
xdotool key t
table_dialog_open "Insert Table" "Insert > Table..."
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 50); do
  [ -z "$(window_named "Insert Table")" ] && break
  sleep 0.2
done
shot 99-table-inserted

# "Table Properties..." has the menu's key i; "Split Cells..." stands third from the end.
for title in "Table Properties" "Split Cells"; do
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key Menu
  sleep 0.5
  if [ "$title" = "Split Cells" ]; then
    xdotool key Up Up Up Return
  else
    xdotool key i
  fi
  table_dialog_open "$title" "the table's context menu"
  shot "99-$(echo "$title" | tr ' ' '-')"
  table_dialog_escape "$title" "the table's context menu"
done

xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+z
sleep 0.5
xdotool windowactivate --sync "$main" 2>/dev/null || true
