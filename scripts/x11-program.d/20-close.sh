# A modified document is not closed without the save question: text is typed, Ctrl+F4 asks
# "Save changes?", Escape (Cancel) keeps the document open with its text; then it is saved
# under a name (F12, Save As), so that the close query at the script's end has nothing to ask.
close_fail() {
  echo "x11 program: $1"
  kill -9 "$pid"
  exit 1
}
main=$(window_named "Quorvane Word Processor.*")
[ -n "$main" ] || close_fail "no main window before the close step"
title=$(xdotool getwindowname "$main")
case "$title" in
  *"[Document]"*) close_fail "the main window names no document of the user: $title" ;;
esac
# A click in the document area gives the document the keyboard.
xdotool mousemove --window "$main" 700 500 click 1
sleep 0.5
xdotool type --delay 30 "close step"
sleep 0.5
xdotool key ctrl+F4
box=""
for _ in $(seq 1 50); do
  box=$(window_named Confirm)
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || close_fail "Ctrl+F4 closed a modified document without the save question"
# Escape through the server (press and release) to the box, made the active window.
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 25); do
  [ -z "$(window_named Confirm)" ] && break
  sleep 0.2
done
[ -z "$(window_named Confirm)" ] || close_fail "the save question stayed after Escape"
sleep 0.5
kill -0 "$pid" 2>/dev/null || close_fail "the program ended after Cancel"
now=$(xdotool getwindowname "$main")
[ "$now" = "$title" ] || close_fail "Cancel did not keep the document: $now"
echo "x11 program: Ctrl+F4 asked about the modified document and Cancel kept it"
xdotool key F12
saving=""
for _ in $(seq 1 50); do
  saving=$(window_named "Save Document As")
  [ -n "$saving" ] && break
  sleep 0.2
done
[ -n "$saving" ] || close_fail "F12 showed no Save Document As dialog"
sleep 0.5
# The first file dialog of a run starts in the documents folder: a bare name is saved there.
saved="$home/Documents/Quorvane/Documents/close-step.rtf"
xdotool type --delay 10 "close-step.rtf"
xdotool key Return
for _ in $(seq 1 50); do
  grep -qi "close step" "$saved" 2>/dev/null && break
  sleep 0.2
done
grep -qi "close step" "$saved" 2>/dev/null ||
  close_fail "the document was not saved with its text in the documents folder: $(cd "$home" && find . -name 'close-step*')"
sleep 0.5
