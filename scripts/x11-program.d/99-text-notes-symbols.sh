# Text typed after a footnote and after an inserted symbol, as a user types it, checked in the
# saved RTF. 1: a body line, Insert > Footnote & Endnote... and Insert, the note typed, a click
# back into the page's body (the caret goes to the end of its line), End, Enter and two more
# lines: they are in the text's own format, not the reference's superscript, and the RTF names
# the footnote's mark with the footnote-reference style and writes no undefined language.
# 2: Insert > Symbol... in the font Symbol: "A" (code 65), Insert, Close, a click back behind
# it, more text: the text is not in the Symbol font; the code 8364 typed and Insert puts in
# the euro sign.
ns_fail() {
  echo "x11 program: notes and symbols: $1"
  shot "99-text-notes-symbols-failed"
  kill -9 "$pid"
  exit 1
}
ns_main() { window_named "Quorvane Word Processor.*"; }
ns_title() { xdotool getwindowname "$(ns_main)" 2>/dev/null; }
ns_wait_window() {  # ns_wait_window PATTERN WHAT: 10 s at most; prints the window
  local w=
  for _ in $(seq 1 50); do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  ns_fail "no '$1' window $2"
}
ns_wait_title() {  # ns_wait_title TEXT WHAT
  for _ in $(seq 1 50); do
    case "$(ns_title)" in *"$1"*) return 0 ;; esac
    for caption in Warning Error Confirm Information; do
      [ -n "$(window_named "$caption")" ] && ns_fail "a '$caption' box $2"
    done
    sleep 0.2
  done
  ns_fail "the main window's title is '$(ns_title)', not '$1', $2"
}
ns_new_document() {
  local before
  before=$(ns_title)
  xdotool windowactivate --sync "$(ns_main)" 2>/dev/null || true
  xdotool key ctrl+n
  for _ in $(seq 1 50); do [ "$(ns_title)" != "$before" ] && break; sleep 0.2; done
  [ "$(ns_title)" != "$before" ] || ns_fail "Ctrl+N made no new document"
  sleep 0.5
}
# A click on the blank middle of the page: below the body's last line, so the caret goes to
# its end (the document window fills the main window's middle).
ns_click_page() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry --shell "$(ns_main)")
  width=$(printf '%s\n' "$geometry" | sed -n 's/^WIDTH=//p')
  height=$(printf '%s\n' "$geometry" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$(ns_main)" $((width * 55 / 100)) $((height / 2)) click 1
  sleep 0.5
}
ns_save_as() {  # ns_save_as FILE: F12, the name, Return; then the file is there
  xdotool key F12
  ns_wait_window "Save Document As" "after F12" >/dev/null
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  xdotool key Return
  ns_wait_title "$(basename "$1")" "after saving $1"
  for _ in $(seq 1 25); do [ -s "$1" ] && break; sleep 0.2; done
  [ -s "$1" ] || ns_fail "Save As wrote no $1"
}
ns_close_document() {
  xdotool key ctrl+F4
  sleep 1
  [ -z "$(window_named Confirm)" ] || ns_fail "closing the saved document asked a question"
}
# ns_rtf_check FILE TEXT...: for each text, where it stands in the RTF (in a note or not),
# the script and the font in force there, as "text|note|script|font"; then the footnote
# reference style's number, the numbers of the marks' character styles and whether an
# undefined language was written.
ns_rtf_check() {
  /usr/bin/python3 - "$@" <<'PY'
import re, sys
path, texts = sys.argv[1], sys.argv[2:]
data = open(path, "rb").read().decode("latin-1")
state = {"script": "none", "font": "0", "note": False}
stack, text, spans = [], [], []
pending_note = False
i = 0
token = re.compile(r"\\([a-z]+)(-?\d+)? ?|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]", re.S)
while i < len(data):
    m = token.match(data, i)
    if not m:
        i += 1
        continue
    i = m.end()
    word, value, symbol, brace, run = m.groups()
    if brace == "{":
        stack.append(dict(state))
    elif brace == "}":
        if stack:
            state = stack.pop()
    elif word:
        if word == "super": state["script"] = "super"
        elif word == "sub": state["script"] = "sub"
        elif word in ("nosupersub", "plain"): state["script"] = "none"
        if word == "plain": state["font"] = "0"
        if word == "f" and value is not None: state["font"] = value
        if word == "footnote": state["note"] = True
    elif run:
        spans.append((run, dict(state)))
for wanted in texts:
    found = [s for r, s in spans if wanted in r]
    if not found:
        print(f"{wanted}|missing")
        continue
    s = found[0]
    print(f"{wanted}|{'note' if s['note'] else 'body'}|{s['script']}|{s['font']}")
styles = dict((name, n) for n, name in re.findall(r"\\\*\\cs(\d+)\\additive[^ ;]* ([A-Za-z ]+);", data))
print("footnote-style|" + styles.get("Footnote Reference", "none"))
print("mark-styles|" + " ".join(re.findall(r"\\cs(\d+)(?:\\[a-z]+-?\d*)*\\chftn", data)))
fonts = dict((name, n) for n, name in re.findall(r"\{\\f(\d+)\\fcharset\d+ ([^;]+);\}", data))
print("symbol-font|" + fonts.get("Symbol", "none"))
print("undefined-language|" + ("yes" if re.search(r"\\lang-", data) else "no"))
# The euro sign behind "Euro ": as a UTF-16 character, or as its byte in code page 1252.
euro = re.search(r"Euro (\{\\f\d+ ?)?(\\u8364\?|\\'80|\x80)", data)
print("euro|" + ("yes" if euro else "no"))
PY
}

ns_notes_rtf="$home/x11-notes.rtf"
ns_symbols_rtf="$home/x11-symbols.rtf"

# 1. The footnote.
ns_new_document
xdotool type --delay 20 "Body line one"
xdotool key alt+i
sleep 0.3
xdotool key o
notes=$(ns_wait_window "Footnote & Endnote" "after Insert > Footnote & Endnote...")
xdotool windowactivate --sync "$notes" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 25); do [ -z "$(window_named "Footnote & Endnote")" ] && break; sleep 0.2; done
sleep 0.5
xdotool type --delay 20 "The note text"
ns_click_page
xdotool key End Return
xdotool type --delay 20 "Second body line"
xdotool key Return
xdotool type --delay 20 "Third body line"
shot 99-text-notes-typed
ns_save_as "$ns_notes_rtf"
ns_result=$(ns_rtf_check "$ns_notes_rtf" "The note text" "Second body line" "Third body line")
echo "$ns_result" | grep -q "^The note text|note|" || ns_fail "the note's text is not in a footnote: $ns_result"
for line in "Second body line" "Third body line"; do
  echo "$ns_result" | grep -q "^$line|body|none|" ||
    ns_fail "'$line' after the footnote is not plain body text: $(echo "$ns_result" | grep "^$line|")"
done
footnote_style=$(echo "$ns_result" | sed -n 's/^footnote-style|//p')
marks=$(echo "$ns_result" | sed -n 's/^mark-styles|//p')
[ "$marks" = "$footnote_style $footnote_style" ] ||
  ns_fail "the footnote's marks take the styles '$marks', not the footnote reference style $footnote_style"
echo "$ns_result" | grep -q "^undefined-language|no" || ns_fail "the RTF writes an undefined language (\\lang-)"
ns_close_document
echo "x11 program: notes and symbols: text typed after a footnote keeps its own format in the saved RTF"

# 2. The symbols.
ns_new_document
xdotool type --delay 20 "Sym "
# ns_symbol CODE: Insert > Symbol... (the window opens on the font Symbol), the code typed,
# Insert (Return), Close (Esc).
ns_symbol() {
  local symbols
  xdotool windowactivate --sync "$(ns_main)" 2>/dev/null || true
  xdotool key alt+i
  sleep 0.3
  xdotool key y
  symbols=$(ns_wait_window "Symbols & Characters" "after Insert > Symbol...")
  xdotool windowactivate --sync "$symbols" 2>/dev/null || true
  sleep 0.3
  xdotool key alt+c End shift+Home
  xdotool type --delay 20 "$1"
  sleep 0.3
  xdotool key Return
  sleep 0.5
  [ -z "$(window_named Confirm)" ] || ns_fail "Insert of code $1 asked a question"
  xdotool key Escape
  xdotool keyup Escape 2>/dev/null || true
  sleep 0.5
}
ns_symbol 65
ns_click_page
xdotool type --delay 20 "Pages after"
xdotool key Return
xdotool type --delay 20 "Euro "
ns_symbol 8364
shot 99-text-symbols-typed
ns_save_as "$ns_symbols_rtf"
ns_result=$(ns_rtf_check "$ns_symbols_rtf" "Sym " "Pages after")
symbol_font=$(echo "$ns_result" | sed -n 's/^symbol-font|//p')
[ "$symbol_font" != none ] || ns_fail "the RTF has no Symbol font for the inserted symbol: $ns_result"
text_font=$(echo "$ns_result" | sed -n 's/^Sym |body|[a-z]*|//p')
echo "$ns_result" | grep -q "^Pages after|body|none|$text_font\$" ||
  ns_fail "the text typed after the symbol is not in the text's font $text_font (Symbol is $symbol_font): $(echo "$ns_result" | grep '^Pages after|')"
echo "$ns_result" | grep -q "^euro|yes" ||
  ns_fail "the code 8364 and Insert put no euro sign into the document: $(grep -ao 'Euro.\{0,40\}' "$ns_symbols_rtf")"
ns_close_document
echo "x11 program: notes and symbols: text after an inserted symbol keeps its font; a code above 255 inserts"
xdotool windowactivate --sync "$(ns_main)" 2>/dev/null || true
