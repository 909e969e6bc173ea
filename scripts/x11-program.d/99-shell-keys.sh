# Boxes and keys as a user meets them:
# 1. Alt+F4 as a window manager handles it (its key binding takes F4 and Alt's release; the
#    program gets WM_DELETE_WINDOW): Escape answers the save question that comes (Cancel).
# 2. Shift+F10 and the Menu key open the document's context menu at the caret, not the menu bar.
# 3. A second start with a document while the save question is up ends at once; the document
#    opens in the running window when the box closes.
keys_fail() {
  echo "x11 program: $1"
  [ -n "${keys_second:-}" ] && kill -9 "$keys_second" 2>/dev/null
  kill -9 "$pid"
  exit 1
}
keys_main=$(window_named "Quorvane Word Processor.*")
[ -n "$keys_main" ] || keys_fail "no main window before the keys step"
keys_wait_gone() {  # keys_wait_gone PATTERN: true once no window of that name is left (5 s)
  for _ in $(seq 1 25); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  return 1
}
keys_wait_box() {  # keys_wait_box PATTERN: the window once shown (10 s), else nothing
  local box=
  for _ in $(seq 1 50); do
    box=$(window_named "$1")
    [ -n "$box" ] && break
    sleep 0.2
  done
  printf '%s' "$box"
}
# What a window manager does on its Alt+F4: the program saw Alt go down; F4 and Alt's release
# go to the manager, which holds the keyboard, and the window gets WM_DELETE_WINDOW.
keys_wm_close() {
  /usr/bin/python3 - "$1" <<'PY'
import ctypes, subprocess, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
d = x.XOpenDisplay(None)
window = int(sys.argv[1])
subprocess.run(["xdotool", "keydown", "alt"], check=True)
subprocess.run(["sleep", "0.3"])
x.XGrabKeyboard(d, x.XDefaultRootWindow(d), 0, 1, 1, 0)
x.XSync(d, 0)
e = XEvent()
e.xclient.type = 33  # ClientMessage
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XSync(d, 0)
subprocess.run(["sleep", "0.5"])
subprocess.run(["xdotool", "keyup", "alt"], check=True)
x.XUngrabKeyboard(d, 0)
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}
keys_title=$(xdotool getwindowname "$keys_main")
xdotool windowactivate --sync "$keys_main" 2>/dev/null || xdotool windowfocus --sync "$keys_main" 2>/dev/null || true
xdotool mousemove --window "$keys_main" 700 500 click 1
sleep 0.3
xdotool type --delay 30 "keys step"
sleep 0.3

# 1. The window manager's Alt+F4, then Escape.
keys_wm_close "$keys_main" || keys_fail "the window manager's Alt+F4 could not be played"
keys_box=$(keys_wait_box Confirm)
[ -n "$keys_box" ] || keys_fail "the window manager's close asked no save question"
sleep 0.3
xdotool key Escape
keys_wait_gone Confirm || keys_fail "Escape did not answer the save question of the window manager's Alt+F4"
sleep 0.3
kill -0 "$pid" 2>/dev/null || keys_fail "the program ended after Escape (Cancel) on its save question"
echo "x11 program: Escape answered the save question of the window manager's Alt+F4 (Cancel)"

# 2. Shift+F10 and the Menu key: a pop-up menu at the caret line (the menu bar's would hang
#    from the bar at the window's top).
keys_popups() {  # the program's mapped override-redirect windows: "id y" lines
  xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}' | while read -r w; do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    case "$info" in *"Override Redirect State: yes"*"Map State: IsViewable"* | *"Map State: IsViewable"*"Override Redirect State: yes"*)
      printf '%s %s\n' "$w" "$(printf '%s' "$info" | awk '/Absolute upper-left Y/ {print $4}')" ;;
    esac
  done
}
keys_caret_y=$(xwininfo -id "$keys_main" | awk '/Absolute upper-left Y/ {print $4}')
for keys_key in shift+F10 Menu; do
  xdotool windowactivate --sync "$keys_main" 2>/dev/null || xdotool windowfocus --sync "$keys_main" 2>/dev/null || true
  xdotool key "$keys_key"
  keys_menu=
  for _ in $(seq 1 25); do
    keys_menu=$(keys_popups)
    keys_menu=${keys_menu%%$'\n'*}
    [ -n "$keys_menu" ] && break
    sleep 0.2
  done
  [ -n "$keys_menu" ] || keys_fail "$keys_key opened no pop-up menu"
  keys_menu_y=${keys_menu#* }
  # The text area starts well below the bars: the bar's File menu opens above that.
  if [ "$keys_menu_y" -lt $((keys_caret_y + 150)) ]; then
    xdotool key Escape Escape
    keys_fail "$keys_key opened a menu at y $keys_menu_y, under the menu bar, not the context menu at the caret"
  fi
  xdotool key Escape
  sleep 0.3
  for _ in $(seq 1 10); do
    [ -z "$(keys_popups)" ] && break
    xdotool key Escape
    sleep 0.2
  done
  echo "x11 program: $keys_key opened the context menu at the caret (y $keys_menu_y)"
done

# 3. A start with a document while the save question is up.
keys_docs=$(mktemp -d)
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Waited\\par}' >"$keys_docs/waited-for-box.rtf"
xdotool windowactivate --sync "$keys_main" 2>/dev/null || xdotool windowfocus --sync "$keys_main" 2>/dev/null || true
xdotool key ctrl+F4
keys_box=$(keys_wait_box Confirm)
[ -n "$keys_box" ] || keys_fail "Ctrl+F4 asked no save question"
keys_program="$(cd "$build" && pwd)/quorvane"
(cd "$keys_docs" && HOME="$home" exec "$keys_program" waited-for-box.rtf) &
keys_second=$!
for _ in $(seq 1 75); do
  kill -0 "$keys_second" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$keys_second" 2>/dev/null; then
  keys_fail "a start with a document went on running while the save question was up (15 s)"
fi
keys_status=0
wait "$keys_second" || keys_status=$?
keys_second=
[ "$keys_status" -eq 0 ] || keys_fail "the start that handed its document over ended with status $keys_status"
[ -n "$(window_named Confirm)" ] || keys_fail "the save question went while a document was handed over"
xdotool windowactivate --sync "$keys_box" 2>/dev/null || true
xdotool key Escape
keys_wait_gone Confirm || keys_fail "Escape did not answer the save question"
keys_now=
for _ in $(seq 1 50); do
  keys_now=$(xdotool getwindowname "$keys_main" 2>/dev/null || true)
  case "$keys_now" in *waited-for-box*) break ;; esac
  sleep 0.2
done
case "$keys_now" in
  *waited-for-box*) echo "x11 program: a start under the save question ended at once; its document opened when the box closed" ;;
  *) keys_fail "the handed-over document did not open after the box closed: $keys_now" ;;
esac
xdotool key ctrl+F4
for _ in $(seq 1 50); do
  keys_now=$(xdotool getwindowname "$keys_main" 2>/dev/null || true)
  case "$keys_now" in *waited-for-box*) ;; *) break ;; esac
  sleep 0.2
done
rm -rf "$keys_docs"
# The typed words go again (the step began with the document as it was).
xdotool windowactivate --sync "$keys_main" 2>/dev/null || xdotool windowfocus --sync "$keys_main" 2>/dev/null || true
for _ in 1 2 3; do xdotool key ctrl+z; done
sleep 0.5
[ "$(xdotool getwindowname "$keys_main")" = "$keys_title" ] || keys_fail "the step did not end on its document: $(xdotool getwindowname "$keys_main")"
