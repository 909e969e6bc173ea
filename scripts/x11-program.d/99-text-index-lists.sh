# Index marks and a list from the gallery, as a user makes them: a new document "Plain words
# here"; Shift+Alt+X with the entry "alpha:beta" typed over the word the box offers, Mark; again
# with "gamma"; then Format > List..., a click on a gallery entry and OK (no Load button). Saved
# as RTF: the two XE fields stand side by side (neither inside the other's result) with the
# typed entries, and the paragraph is a list paragraph. The document is closed at the end.
il_fail() {
  echo "x11 program: index marks and lists: $1"
  shot "99-text-index-lists-failed"
  kill -9 "$pid"
  exit 1
}
il_main() { window_named "Quorvane Word Processor.*"; }
il_title() { xdotool getwindowname "$(il_main)" 2>/dev/null; }
il_wait_window() {  # il_wait_window PATTERN WHAT: 10 s at most
  for _ in $(seq 1 50); do
    [ -n "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  il_fail "no '$1' window $2"
}
il_wait_gone() {  # il_wait_gone PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  il_fail "the '$1' window stayed open $2"
}
il_rtf="$home/index and lists.rtf"
rm -f "$il_rtf"
il_start_title=$(il_title)
xdotool windowactivate --sync "$(il_main)" 2>/dev/null || true
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(il_title)" != "$il_start_title" ] && break; sleep 0.2; done
[ "$(il_title)" != "$il_start_title" ] || il_fail "Ctrl+N made no new document"
sleep 0.5
xdotool type --delay 20 "Plain words here"

# Two index marks at the caret, each entry typed over the offered word.
for il_entry in "alpha:beta" "gamma"; do
  xdotool key shift+alt+x
  il_wait_window "Mark Index Entry" "after Shift+Alt+X"
  xdotool windowactivate --sync "$(window_named "Mark Index Entry")" 2>/dev/null || true
  xdotool type --delay 20 "$il_entry"
  shot "99-text-index-lists-$il_entry"
  xdotool key Return
  il_wait_gone "Mark Index Entry" "after Mark"
done

# A list from the gallery: a click on its entry and OK. The gallery box lies at (14, 346) of
# the dialog's client area, its entries 120 pixels wide and 170 high, the first one "(No list)".
xdotool key alt+o
sleep 0.5
xdotool key l
il_wait_window "List" "after Format > List..."
il_dialog=$(window_named "List")
xdotool windowactivate --sync "$il_dialog" 2>/dev/null || true
sleep 0.5
il_geometry=$(xwininfo -id "$il_dialog")
il_x=$(echo "$il_geometry" | sed -n 's/^ *Absolute upper-left X: *//p')
il_y=$(echo "$il_geometry" | sed -n 's/^ *Absolute upper-left Y: *//p')
xdotool mousemove $((il_x + 14 + 120 + 60)) $((il_y + 346 + 85)) click 1
sleep 0.5
shot 99-text-index-lists-gallery
xdotool key Return
il_wait_gone "List" "after OK"
xdotool key F12
il_wait_window "Save Document As" "after F12"
xdotool key ctrl+a
xdotool type --delay 10 "$il_rtf"
xdotool key Return
for _ in $(seq 1 50); do
  case "$(il_title)" in *"index and lists.rtf"*) break ;; esac
  sleep 0.2
done
for _ in $(seq 1 25); do [ -s "$il_rtf" ] && break; sleep 0.2; done
[ -s "$il_rtf" ] || il_fail "Save As wrote no $il_rtf"
# The XE fields in the order made, each group closed before the next opens (no field group
# inside another).
/usr/bin/python3 - "$il_rtf" <<'PY' || il_fail "the saved XE fields are not two siblings with the typed entries"
import re, sys
rtf = open(sys.argv[1], encoding="latin-1").read()
def fields(text):
    out, i = [], 0
    while (i := text.find("{\\field", i)) >= 0:
        depth, j = 0, i
        while j < len(text):
            if text[j] == "\\":
                j += 2
                continue
            depth += {"{": 1, "}": -1}.get(text[j], 0)
            j += 1
            if depth == 0:
                break
        out.append(text[i:j])
        i = j
    return out
names = re.findall(r'XE\s+"([^"]*)"', rtf)
nested = any(f.count("{\\field") > 1 for f in fields(rtf) if "XE" in f)
print(f"x11 program: index marks and lists: saved XE fields {names}{' (nested)' if nested else ''}")
sys.exit(0 if names == ["alpha:beta", "gamma"] and not nested else 1)
PY
echo "x11 program: index marks and lists: two marks at one caret saved as sibling XE fields"

grep -q '\\ls[0-9]' "$il_rtf" || il_fail "OK after a click on a gallery entry made no list paragraph in the saved RTF"
echo "x11 program: index marks and lists: a gallery entry clicked and OK made a list"

xdotool key ctrl+F4
for _ in $(seq 1 50); do [ "$(il_title)" = "$il_start_title" ] && break; sleep 0.2; done
[ "$(il_title)" = "$il_start_title" ] || il_fail "closing the saved document left '$(il_title)'"
xdotool windowactivate --sync "$(il_main)" 2>/dev/null || true
