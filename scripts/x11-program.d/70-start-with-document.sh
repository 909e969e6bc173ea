# Starts with a document while the program runs. The same display and the same settings: the
# second start hands the document to the running window (which shows it) and ends with status 0.
# A start with a fresh home (its own settings folder) on the same display is not handed over: it
# opens its own main window with the document and no "Error" box, and ends cleanly on SIGINT.
start_fail() {
  echo "x11 program: $1"
  [ -n "${second_pid:-}" ] && kill -9 "$second_pid" 2>/dev/null
  kill -9 "$pid"
  exit 1
}
start_window() {  # start_window PID NAME: the first window of that process matching NAME
  { xdotool search --all --pid "$1" --name "$2" 2>/dev/null || true; } | head -1
}
start_program="$(cd "$build" && pwd)/quorvane"  # the starts below run in another folder
main=$(start_window "$pid" "Quorvane Word Processor")
[ -n "$main" ] || start_fail "no main window before the start-with-document step"
start_docs=$(mktemp -d)
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Handed over\\par}' >"$start_docs/handover-step.rtf"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Own window\\par}' >"$start_docs/fresh-start.rtf"

# 1. The hand-over: a relative name, from the documents' folder.
second_pid=
(cd "$start_docs" && HOME="$home" exec "$start_program" handover-step.rtf) &
second_pid=$!
for _ in $(seq 1 100); do
  kill -0 "$second_pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$second_pid" 2>/dev/null; then
  start_fail "a second start with a document did not end (not handed over?)"
fi
second_status=0
wait "$second_pid" || second_status=$?
second_pid=
[ "$second_status" -eq 0 ] || start_fail "the second start that handed its document over ended with status $second_status"
title=
for _ in $(seq 1 50); do
  title=$(xdotool getwindowname "$main" 2>/dev/null || true)
  case "$title" in *handover-step*) break ;; esac
  sleep 0.2
done
case "$title" in
  *handover-step*) echo "x11 program: a second start handed its document over and ended with status 0" ;;
  *) start_fail "the running window did not take the handed-over document: $title" ;;
esac
# The handed-over document is closed again (unchanged: no question).
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+F4
for _ in $(seq 1 50); do
  title=$(xdotool getwindowname "$main" 2>/dev/null || true)
  case "$title" in *handover-step*) ;; *) break ;; esac
  sleep 0.2
done
case "$title" in *handover-step*) start_fail "Ctrl+F4 did not close the handed-over document" ;; esac

# 2. A fresh home: other settings, so the document is not handed over. The settings folder
# follows HOME only without the variables that move it.
fresh_home=$(mktemp -d)
(cd "$start_docs" && exec env -u XDG_CONFIG_HOME -u QV_REGISTRY_DIR HOME="$fresh_home" \
  "$start_program" fresh-start.rtf) &
second_pid=$!
fresh_main=
for _ in $(seq 1 100); do
  kill -0 "$second_pid" 2>/dev/null || start_fail "a start with a fresh home ended without a window"
  if [ -n "$(start_window "$second_pid" '^Error$')" ]; then
    start_fail "a start with a fresh home showed an Error box"
  fi
  fresh_main=$(start_window "$second_pid" "Quorvane Word Processor.*fresh-start")
  [ -n "$fresh_main" ] && break
  sleep 0.2
done
[ -n "$fresh_main" ] || start_fail "a start with a fresh home showed no main window with its document"
# Its first-run question, then no error box.
box=
for _ in $(seq 1 50); do
  box=$(start_window "$second_pid" '^Confirm$')
  [ -n "$box" ] && break
  sleep 0.2
done
if [ -n "$box" ]; then
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key --window "$box" Return 2>/dev/null || true
  xdotool keyup Return 2>/dev/null || true
fi
sleep 1
if [ -n "$(start_window "$second_pid" '^Error$')" ]; then
  start_fail "a start with a fresh home showed an Error box"
fi
echo "x11 program: a start with a fresh home opened its own main window with the document"
kill -INT "$second_pid"
for _ in $(seq 1 100); do
  kill -0 "$second_pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$second_pid" 2>/dev/null; then
  start_fail "the fresh-home program did not end 20 s after SIGINT"
fi
second_status=0
wait "$second_pid" || second_status=$?
second_pid=
[ "$second_status" -eq 0 ] || start_fail "the fresh-home program ended with status $second_status"
rm -rf "$start_docs" "$fresh_home"
title=$(xdotool getwindowname "$main" 2>/dev/null || true)
case "$title" in
  *handover-step* | *fresh-start*) start_fail "the main window shows another start's document: $title" ;;
esac
# Without a window manager there is no activation: the focus goes back by hand (the second
# program's window had it).
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main" 2>/dev/null || true
sleep 0.5
