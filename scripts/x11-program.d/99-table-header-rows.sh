# A DOCX in an office suite's shape whose 30-row table has a header row, opened through
# File > Open and printed to the PDF printer: the table runs over two pages and the header
# row stands at the top of the table's rows on every later page, on the printed pages and on
# the screen (a screenshot of the second page is kept).
th_fail() {
  echo "x11 program: table header rows: $1"
  shot "99-table-header-rows-failed"
  kill -9 "$pid"
  exit 1
}
th_main() { window_named "Quorvane Word Processor.*"; }
th_title() { xdotool getwindowname "$(th_main)" 2>/dev/null; }
th_wait_title() {  # th_wait_title TEXT WHAT
  for _ in $(seq 1 50); do
    case "$(th_title)" in *"$1"*) return 0 ;; esac
    for caption in Warning Error Confirm Information; do
      [ -n "$(window_named "$caption")" ] && th_fail "a '$caption' box $2"
    done
    sleep 0.2
  done
  th_fail "the main window's title is '$(th_title)', not '$1', $2"
}
th_wait_window() {  # th_wait_window PATTERN WHAT
  for _ in $(seq 1 50); do
    [ -n "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  th_fail "no '$1' window $2"
}
th_docx="$home/x11-table-header.docx"
th_pdf="$home/x11-table-header.docx.pdf"
cp "$(dirname "$0")/../tests/fixtures/docx/suite-tables.docx" "$th_docx"
rm -f "$th_pdf"

xdotool key ctrl+o
th_wait_window "Open Document" "after Ctrl+O"
sleep 0.3
xdotool type --delay 10 "$th_docx"
xdotool key Return
th_wait_title "x11-table-header.docx" "after opening the table document"
sleep 0.5
xdotool key ctrl+End
sleep 0.5
xdotool key Page_Up
sleep 0.5
shot 99-table-header-rows-screen

xdotool key ctrl+p
th_wait_window "Print" "after Ctrl+P"
xdotool key Return
for _ in $(seq 1 100); do
  [ -s "$th_pdf" ] && pdfinfo "$th_pdf" >/dev/null 2>&1 && break
  sleep 0.2
done
pdfinfo "$th_pdf" >/dev/null 2>&1 || th_fail "printing to the PDF printer wrote no readable $th_pdf"
th_pages=$(pdfinfo "$th_pdf" | awk '/^Pages:/ {print $2}')
[ "${th_pages:-0}" -ge 2 ] || th_fail "the 30-row table printed on $th_pages page(s)"
# pdftotext ends each page with a form feed: every page's first table line is the header row,
# the first page's below the heading and its introduction, a later page's at its top.
th_firsts=$(pdftotext -layout "$th_pdf" - | awk 'BEGIN {RS="\f"} NF {
  n = split($0, lines, "\n"); first = ""
  for (i = 1; i <= n; i++) if (lines[i] ~ /(Item|Row [0-9][0-9])/) { first = lines[i]; break }
  top = ""
  for (i = 1; i <= n; i++) if (lines[i] ~ /[^ ]/) { top = lines[i]; break }
  printf "%s%s", (NR > 1 ? "|" : ""), (first ~ /Item +Quantity +Remark/ ? (NR == 1 || top == first ? "header" : "header-late") : "no-header") }')
case "$th_firsts" in
  header\|header|header\|header\|header) ;;
  *) th_fail "the printed pages' table pieces start with: $th_firsts" ;;
esac
th_headers=$(pdftotext -layout "$th_pdf" - | grep -Ec "Item +Quantity +Remark")
[ "$th_headers" -eq "$th_pages" ] || th_fail "the header row is printed $th_headers times on $th_pages pages"
pdftotext "$th_pdf" - | grep -q "Row 29" || th_fail "the printed table lacks its last row"
echo "x11 program: table header rows: printed on $th_pages pages, each starting with the header row"

xdotool key ctrl+F4
for _ in $(seq 1 50); do
  case "$(th_title)" in *"x11-table-header.docx"*) sleep 0.2 ;; *) break ;; esac
done
case "$(th_title)" in
  *"x11-table-header.docx"*) th_fail "Ctrl+F4 did not close the table document" ;;
  *"["*"]"*) ;;
  *) xdotool key ctrl+n; sleep 1 ;;
esac
rm -f "$th_pdf" "$th_docx"
