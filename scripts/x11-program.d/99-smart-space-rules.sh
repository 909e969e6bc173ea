# Tools > AutoCorrect Options..., then its "Rules..." button: "Smart Space Management" lists
# the punctuation signs as the characters they are. Each sign edit's text, selected and
# copied (Home, Shift+End, Ctrl+C), reads back from the clipboard without "â€" (a dash's
# UTF-8 bytes shown as 8-bit text) and, between them, with the em or en dash the language
# leaves out of a table. Esc closes the rules, Esc the options.
ss_fail() {
  echo "x11 program: Smart Space Management: $1"
  shot "99-smart-space-rules-failed"
  kill -9 "$pid"
  exit 1
}
ss_wait() {  # ss_wait PATTERN: the viewable window's id, else nothing (10 s at most)
  local w=
  for _ in $(seq 1 50); do
    w=$(window_named "$1")
    [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable" && break
    w=
    sleep 0.2
  done
  echo "$w"
}
ss_gone() {  # ss_gone PATTERN: true once no such window is viewable
  local w
  for _ in $(seq 1 25); do
    w=$(window_named "$1")
    if [ -z "$w" ] || ! xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable"; then return 0; fi
    sleep 0.2
  done
  return 1
}
ss_copy() {  # ss_copy WINDOW X Y: the text of the edit clicked there, through the clipboard
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.2
  xdotool key Home shift+End ctrl+c
  sleep 0.5
  timeout 10 xclip -o -selection clipboard 2>/dev/null || true
}
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
xdotool key alt+t
sleep 0.3
xdotool key r
ss_options=$(ss_wait "AutoCorrect Options: .*")
[ -n "$ss_options" ] || ss_fail "Tools > AutoCorrect Options... showed no 'AutoCorrect Options: ...' window"
xdotool windowactivate --sync "$ss_options" 2>/dev/null || true
# "Rules..." stands at 208,110, 80 by 23, in the options dialog's client area.
xdotool mousemove --window "$ss_options" 248 121 click 1
ss_rules=$(ss_wait "Smart Space Management")
[ -n "$ss_rules" ] || ss_fail "the Rules... button showed no 'Smart Space Management' window"
xdotool windowactivate --sync "$ss_rules" 2>/dev/null || true
# The two sign edits: 8,24 and 8,72, 334 by 21.
ss_before=$(ss_copy "$ss_rules" 100 34)
ss_after=$(ss_copy "$ss_rules" 100 82)
shot 99-smart-space-rules
case "$ss_before$ss_after" in
  *"â€"*) ss_fail "a sign edit shows UTF-8 bytes as 8-bit text: '$ss_before' / '$ss_after'" ;;
esac
case "$ss_before$ss_after" in
  *"—"* | *"–"*) ;;
  *) ss_fail "neither sign edit shows a dash: '$ss_before' / '$ss_after'" ;;
esac
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
ss_gone "Smart Space Management" || ss_fail "Esc left the rules open"
xdotool windowactivate --sync "$ss_options" 2>/dev/null || true
xdotool key Escape
xdotool keyup Escape 2>/dev/null || true
ss_gone "AutoCorrect Options: .*" || ss_fail "Esc left the AutoCorrect options open"
echo "x11 program: Smart Space Management shows its dashes as dashes and Esc closed it"
