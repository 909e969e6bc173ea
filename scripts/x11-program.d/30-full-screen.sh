# View > Full Screen: F9 shows the document page over the whole screen without frame, menu or
# bars, typed text reaches the document there, Escape brings the framed window back with its
# document window, which takes keys again. The typing is undone, so the document is left
# unchanged for the steps after this one.
fs_fail() {
  echo "x11 program: full screen: $1"
  kill -9 "$pid"
  exit 1
}
fs_python=python3
[ -x /usr/bin/python3 ] && fs_python=/usr/bin/python3
# The share of the screen's pixels that are white (the page), in percent.
fs_white_share() {
  "$fs_python" - <<'EOF'
import os
from PIL import ImageGrab
image = ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")
white = sum(count for count, colour in image.getcolors(1 << 24) if colour == (255, 255, 255))
print(white * 100 // (image.width * image.height))
EOF
}
# The clipboard's text after Ctrl+A and Ctrl+C in the document.
fs_document_text() {
  xdotool key ctrl+a ctrl+c
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null || true
}
fs_main() { xdotool search --all --pid "$pid" --onlyvisible --name "Quorvane Word Processor" | head -1; }
fs_geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, x + w, y + h}'
}
case "$(xprop -id "$(fs_main)" _NET_WM_STATE 2>/dev/null)" in
  *FULLSCREEN*) fs_fail "the main window asks the window manager for full screen before F9" ;;
esac
fs_before=$(fs_geometry_of "$(fs_main)")
fs_screen=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
xdotool key F9
sleep 2
fs_window=$(fs_main)
[ -n "$fs_window" ] || fs_fail "no main window shown after F9"
fs_geometry=$(fs_geometry_of "$fs_window")
read -r fs_left fs_top fs_right fs_bottom <<<"$fs_geometry"
[ "$fs_left" -le 0 ] && [ "$fs_top" -le 0 ] && [ "$fs_right" -ge "${fs_screen%x*}" ] &&
  [ "$fs_bottom" -ge "${fs_screen#*x}" ] || fs_fail "the window ($fs_geometry) does not cover the screen ($fs_screen)"
fs_white=$(fs_white_share) || fs_fail "the screen could not be read"
[ "$fs_white" -ge 25 ] || fs_fail "no page shown: $fs_white % of the screen is white"
xdotool type --delay 50 "full"
fs_text=$(fs_document_text)
case "$fs_text" in *full*) ;; *) fs_fail "typed text did not reach the document: '$fs_text'" ;; esac
xdotool key Escape
sleep 2
fs_window=$(fs_main)
[ -n "$fs_window" ] || fs_fail "no main window after Escape"
case "$(xprop -id "$fs_window" _NET_WM_STATE 2>/dev/null)" in
  *FULLSCREEN*) fs_fail "the window is still full screen after Escape" ;;
esac
fs_after=$(fs_geometry_of "$fs_window")
[ "$fs_after" = "$fs_before" ] || fs_fail "the window is at $fs_after after Escape, was at $fs_before"
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  xprop -id "$fs_window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "=" || fs_fail "the window has no frame after Escape"
fi
xdotool key End
xdotool type --delay 50 "back"
fs_text=$(fs_document_text)
case "$fs_text" in *fullback*) ;; *) fs_fail "typing after Escape did not reach the document: '$fs_text'" ;; esac
xdotool key End ctrl+z ctrl+z
sleep 0.5
fs_text=$(fs_document_text)
case "$fs_text" in *full* | *back*) fs_fail "the typing was not undone: '$fs_text'" ;; esac
xdotool key ctrl+Home
echo "x11 program: full screen shows the page, takes keys and comes back with the document window"
