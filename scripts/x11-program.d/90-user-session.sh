# A user's first document, by keys only: a new document with two typed paragraphs and one word
# made bold is saved as RTF through the Save As dialog and closed; File > Open brings it back
# with its text, then opens a DOCX with a running header, which is printed to a PDF file. Each
# step is checked by its result (window titles, the saved file, the clipboard, the PDF's text),
# and a screenshot is kept after each.
us_fail() {
  echo "x11 program: user session: $1"
  shot "90-failed"
  kill -9 "$pid"
  exit 1
}
us_main() { window_named "Quorvane Word Processor.*"; }
us_title() { xdotool getwindowname "$(us_main)" 2>/dev/null; }
us_wait_window() {  # us_wait_window PATTERN WHAT: 10 s at most
  for _ in $(seq 1 50); do
    [ -n "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  us_fail "no '$1' window $2"
}
us_wait_title() {  # us_wait_title TEXT WHAT: until the main window's title holds TEXT
  for _ in $(seq 1 50); do
    case "$(us_title)" in *"$1"*) return 0 ;; esac
    # A question instead of the expected result fails the step with its caption.
    for caption in Warning Error Confirm Information; do
      [ -n "$(window_named "$caption")" ] && us_fail "a '$caption' box $2"
    done
    sleep 0.2
  done
  us_fail "the main window's title is '$(us_title)', not '$1', $2"
}
us_clipboard_of_document() {  # the document's whole text through Ctrl+A, Ctrl+C and the clipboard
  xdotool key ctrl+a ctrl+c
  for _ in $(seq 1 25); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$text" ] && break
    sleep 0.2
  done
  xdotool key ctrl+Home
  printf '%s' "$text"
}
us_start_title=$(us_title)
us_rtf="$home/first document.rtf"
us_docx="$(cd "$build" && pwd)/x11-user-session.docx"
cp "$(dirname "$0")/../tests/fixtures/docx/headed-pages.docx" "$us_docx"
us_pdf="$home/x11-user-session.docx.pdf"
rm -f "$us_pdf"

# 1. A new document, two paragraphs, one word bold (Ctrl+Left twice from the end of the second
# paragraph lands on "word" before the closing full stop).
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(us_title)" != "$us_start_title" ] && break; sleep 0.2; done
[ "$(us_title)" != "$us_start_title" ] || us_fail "Ctrl+N made no new document"
sleep 0.5
xdotool type --delay 20 "The first paragraph of the session."
xdotool key Return
xdotool type --delay 20 "A second paragraph with one bold word."
xdotool key Left ctrl+Left ctrl+shift+Right ctrl+b End
shot 90-1-typed

# 2. Save As (F12) by keys: the name box has the keyboard with its text selected.
xdotool key F12
us_wait_window "Save Document As" "after F12"
xdotool key ctrl+a
xdotool type --delay 10 "$us_rtf"
shot 90-2-save-as
xdotool key Return
us_wait_title "first document.rtf" "after saving with Save As"
for _ in $(seq 1 25); do [ -s "$us_rtf" ] && break; sleep 0.2; done
[ -s "$us_rtf" ] || us_fail "Save As wrote no $us_rtf"
grep -q "The first paragraph of the session." "$us_rtf" || us_fail "the saved RTF lacks the first paragraph"
grep -q "A second paragraph with one bold" "$us_rtf" || us_fail "the saved RTF lacks the second paragraph"
grep -Eq '\\b( ?|\\[a-z]+[0-9-]* ?)*word' "$us_rtf" || us_fail "the saved RTF does not make 'word' bold"
grep -Eq 'one bold \{?\\b' "$us_rtf" || us_fail "the bold run of the saved RTF does not start at 'word'"
echo "x11 program: user session: typed, made a word bold and saved as RTF"

# 3. Close it; File > Open brings it back.
xdotool key ctrl+F4
us_wait_title "$(printf '%s' "$us_start_title" | sed 's/.*\[//; s/\].*//')" "after closing the saved document"
xdotool key ctrl+o
us_wait_window "Open Document" "after Ctrl+O"
xdotool type --delay 10 "$us_rtf"
xdotool key Return
us_wait_title "first document.rtf" "after opening the saved RTF"
sleep 0.5
us_text=$(us_clipboard_of_document)
case "$us_text" in
  *"The first paragraph of the session."*"A second paragraph with one bold word."*) ;;
  *) us_fail "the reopened document holds '$us_text'" ;;
esac
shot 90-3-reopened
echo "x11 program: user session: File > Open brought the saved RTF back"

# 4. A DOCX through File > Open, detected by its content with no question, printed to a PDF.
xdotool key ctrl+o
us_wait_window "Open Document" "after Ctrl+O"
xdotool type --delay 10 "$us_docx"
xdotool key Return
us_wait_title "x11-user-session.docx" "after opening a DOCX through File > Open"
sleep 0.5
shot 90-4-docx
xdotool key ctrl+p
us_wait_window "Print" "after Ctrl+P"
shot 90-4-print-dialog
xdotool key Return
for _ in $(seq 1 100); do
  [ -s "$us_pdf" ] && pdfinfo "$us_pdf" >/dev/null 2>&1 && break
  sleep 0.2
done
pdfinfo "$us_pdf" >/dev/null 2>&1 || us_fail "printing to the PDF printer wrote no readable $us_pdf"
us_pages=$(pdfinfo "$us_pdf" | awk '/^Pages:/ {print $2}')
[ "$us_pages" = 3 ] || us_fail "the three-page DOCX printed as $us_pages page(s)"
# pdftotext ends each page with a form feed: the first page has its own header, the others the
# running one, and the heading of each page is its body's, not the header's.
us_headers=$(pdftotext -layout "$us_pdf" - | awk 'BEGIN {RS="\f"} NR <= 3 {
  h = /First page header of the walk/ ? "first" : /Running header of the walk/ ? "running" : "none"
  printf "%s%s", (NR > 1 ? " " : ""), h }')
[ "$us_headers" = "first running running" ] || us_fail "the printed pages' headers are: $us_headers"
pdftotext "$us_pdf" - | grep -q "Third page" || us_fail "the PDF lacks the third page's heading"
shot 90-4-printed
echo "x11 program: user session: opened a DOCX and printed its 3 pages with their headers"

# Back to the one document the step started with.
xdotool key ctrl+F4
us_wait_title "first document.rtf" "after closing the DOCX"
xdotool key ctrl+F4
us_wait_title "$(printf '%s' "$us_start_title" | sed 's/.*\[//; s/\].*//')" "after closing the RTF"
rm -f "$us_pdf" "$us_docx"
shot 90-5-done
