# File > Open... by its hot key: a DOCX file's full path typed into the name box opens on the
# dialog's first row ("All Document Types"), which detects the format: no "not a valid file"
# question, and the main window names the file. Ctrl+F4 closes it again.
open_fail() {
  echo "x11 program: $1"
  kill -9 "$pid"
  exit 1
}
fixture="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/docx/suite-body.docx"
[ -f "$fixture" ] || open_fail "no DOCX fixture at $fixture"
main=$(window_named "Quorvane Word Processor.*")
[ -n "$main" ] || open_fail "no main window before the open step"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+o
dialog=""
for _ in $(seq 1 50); do
  dialog=$(window_named "Open Document")
  [ -n "$dialog" ] && break
  sleep 0.2
done
[ -n "$dialog" ] || open_fail "Ctrl+O showed no Open Document dialog"
sleep 0.5
xdotool type --delay 20 "$fixture"
xdotool key Return
opened=""
for _ in $(seq 1 50); do
  [ -n "$(window_named Warning)" ] && open_fail "opening a DOCX file from the dialog asked about its format"
  case "$(xdotool getwindowname "$main")" in
    *"[suite-body.docx]"*) opened=1; break ;;
  esac
  sleep 0.2
done
[ -n "$opened" ] || open_fail "the DOCX file did not open: $(xdotool getwindowname "$main")"
[ -z "$(window_named "Open Document")" ] || open_fail "the Open Document dialog stayed after Return"
echo "x11 program: File > Open opened a DOCX file without the format question"
shot 80-open-docx
xdotool key ctrl+F4
for _ in $(seq 1 25); do
  case "$(xdotool getwindowname "$main")" in
    *"[suite-body.docx]"*) sleep 0.2 ;;
    *) break ;;
  esac
done
case "$(xdotool getwindowname "$main")" in
  *"[suite-body.docx]"*) open_fail "Ctrl+F4 did not close the opened DOCX file" ;;
  *"["*"]"*) ;;
  # The untouched start-up document went with the first open: a new one takes its place.
  *) xdotool key ctrl+n; sleep 1 ;;
esac
