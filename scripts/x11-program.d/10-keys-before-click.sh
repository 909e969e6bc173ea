# Keys typed right after the first-run question, without a click: they reach the document's
# page (select all and copy give them back) and open no window; Undo takes them back.
windows_before=$(xdotool search --pid "$pid" 2>/dev/null | wc -l)
xdotool type --delay 30 "Hello world."
sleep 1
windows_after=$(xdotool search --pid "$pid" 2>/dev/null | wc -l)
if [ "$windows_after" -ne "$windows_before" ]; then
  echo "x11 program: typing without a click changed the window count ($windows_before to $windows_after)"
  kill -9 "$pid"
  exit 1
fi
copied() {  # the document's whole text through the clipboard (waited for: a loaded machine is slow)
  printf 'none' | xclip -selection clipboard
  xdotool key ctrl+a ctrl+c
  local text=none
  for _ in $(seq 1 20); do
    sleep 0.25
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ "$text" != none ] && break
  done
  printf '%s' "$text"
}
case "$(copied)" in
  *"Hello world."*) echo "x11 program: keys typed before a click reached the document" ;;
  *) echo "x11 program: keys typed before a click did not reach the document"; kill -9 "$pid"; exit 1 ;;
esac
# The copy offers the text as a web page too, for programs that paste formatted text.
html=$(xclip -o -selection clipboard -t text/html 2>/dev/null || true)
case "$html" in
  *"Hello world."*) echo "x11 program: the copy offers its text as text/html" ;;
  *) echo "x11 program: the copy offers no text/html with the text"; kill -9 "$pid"; exit 1 ;;
esac
for _ in 1 2 3 4; do xdotool key ctrl+z; done
sleep 0.5
case "$(copied)" in
  *Hello*) echo "x11 program: Undo did not take the typed text back"; kill -9 "$pid"; exit 1 ;;
esac
# The selection left by the copy goes, so the next step finds the caret in an empty page.
xdotool key ctrl+Home
