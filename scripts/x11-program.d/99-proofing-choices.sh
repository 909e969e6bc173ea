# Choices made in the proofing tools reach the document, checked in what is saved:
# 1. a new document with "Bannanna": the spelling pop-up (the menu key on the word) shows the
#    suggestions with the first one highlighted, and Return puts it in place of the word;
# 2. Tools > Spellcheck... on a second "Bannanna": Return (Change) puts the dialog's first
#    suggestion in its place, and the completion message closes with Return;
# 3. in a second document (saved as RTF and closed), a paragraph of long words hyphenated
#    automatically, its first line ending inside a word: Tools > Hyphenation... > Manual...,
#    Yes, proposes the break at that same place, and Return writes an optional hyphen there
#    (the next question is cancelled);
# 4. Tools > Hyphenation... > Customize...: Return in the pattern box adds the typed pattern (no
#    question about closing), which "Save to File..." writes; Esc leaves both dialogs.
# The first document is saved as RTF and closed; the step ends with the document it started
# with.
pc_fail() {
  echo "x11 program: proofing choices: $1"
  shot "99-proofing-choices-failed"
  kill -9 "$pid"
  exit 1
}
pc_main() { window_named "Quorvane Word Processor.*"; }
pc_title() { xdotool getwindowname "$(pc_main)" 2>/dev/null; }
pc_wait_window() {  # pc_wait_window PATTERN WHAT: the window's id once it shows (10 s at most)
  local w=
  for _ in $(seq 1 50); do
    w=$(window_named "$1")
    [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable" && { echo "$w"; return 0; }
    sleep 0.2
  done
  pc_fail "no '$1' window $2"
}
pc_wait_gone() {  # pc_wait_gone PATTERN WHAT
  local w
  for _ in $(seq 1 50); do
    w=$(window_named "$1")
    if [ -z "$w" ] || ! xwininfo -id "$w" 2>/dev/null | grep -q "IsViewable"; then return 0; fi
    sleep 0.2
  done
  pc_fail "the '$1' window stayed $2"
}
pc_no_question() {  # pc_no_question WHAT: no message box is up
  for caption in Warning Error Confirm Information; do
    [ -n "$(window_named "$caption")" ] && pc_fail "a '$caption' box $1"
  done
  return 0
}
pc_selection_text() {  # the selected text through Ctrl+C and the clipboard
  printf '' | xclip -selection clipboard 2>/dev/null || true
  xdotool key ctrl+c
  local text=
  for _ in $(seq 1 25); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$text" ] && break
    sleep 0.2
  done
  printf '%s' "$text"
}
pc_start_title=$(pc_title)
pc_rtf="$home/proofing choices.rtf"
pc_patterns="$home/proofing patterns.txt"
pc_hyph_rtf="$home/proofing hyphenation.rtf"
rm -f "$pc_rtf" "$pc_patterns" "$pc_hyph_rtf"

xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(pc_title)" != "$pc_start_title" ] && break; sleep 0.2; done
[ "$(pc_title)" != "$pc_start_title" ] || pc_fail "Ctrl+N made no new document"
sleep 0.5

# 1. The pop-up's first suggestion, highlighted for the keyboard, taken with Return.
xdotool type --delay 30 "I like Bannanna "
sleep 1
xdotool key Left Left Left Left
xdotool key Menu
sleep 1
shot 99-proofing-choices-1-popup
xdotool key Return
sleep 0.5
xdotool key Home shift+End
pc_line=$(pc_selection_text)
xdotool key End
case "$pc_line" in
  "I like Bannanna"*) pc_fail "the pop-up's suggestion left the word as it was: '$pc_line'" ;;
  "I like B"*) ;;
  *) pc_fail "after choosing the pop-up's suggestion the line is '$pc_line'" ;;
esac
pc_popup_word=$(printf '%s' "$pc_line" | awk '{print $3}')
echo "x11 program: proofing choices: the pop-up's suggestion replaced the word ($pc_popup_word)"

# 2. The Spellcheck dialog's Change with its first suggestion.
xdotool key End Return
xdotool type --delay 30 "A Bannanna tree"
sleep 0.5
xdotool key ctrl+Home
xdotool key F7
pc_dialog=$(pc_wait_window "Spellcheck - .*" "after F7")
shot 99-proofing-choices-2-dialog
xdotool windowactivate --sync "$pc_dialog" 2>/dev/null || true
xdotool key Return
pc_wait_gone "Spellcheck - .*" "after Return"
pc_info=$(pc_wait_window "Information" "at the end of the spellcheck")
xdotool windowactivate --sync "$pc_info" 2>/dev/null || true
xdotool key Return
pc_wait_gone "Information" "after Return"
xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
xdotool key ctrl+End Home shift+End
pc_line=$(pc_selection_text)
case "$pc_line" in
  "A Bannanna"*) pc_fail "the Spellcheck dialog's Change left the word as it was: '$pc_line'" ;;
  "A B"*" tree") ;;
  *) pc_fail "after the Spellcheck dialog's Change the line is '$pc_line'" ;;
esac
pc_dialog_word=$(printf '%s' "$pc_line" | awk '{print $2}')
echo "x11 program: proofing choices: the Spellcheck dialog's Change replaced the word ($pc_dialog_word)"

# 3. In a second new document, a paragraph of long words hyphenated automatically (a new
# document's setting): the piece of
# the word that ends the first line is where manual hyphenation must propose its break. A short
# word put in front moves the line's end until it falls inside a word (the hyphenation zone
# leaves a narrow gap at the line's end open).
pc_first_title=$(pc_title)
xdotool key ctrl+n
for _ in $(seq 1 50); do [ "$(pc_title)" != "$pc_first_title" ] && break; sleep 0.2; done
[ "$(pc_title)" != "$pc_first_title" ] || pc_fail "Ctrl+N made no second document"
sleep 0.5
pc_words=
for _ in $(seq 1 12); do pc_words="${pc_words}incomprehensible "; done
xdotool type --delay 10 "$pc_words"
pc_part=
for _ in $(seq 1 9); do
  sleep 1
  xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
  xdotool key ctrl+Home Home shift+End
  pc_first_line=$(pc_selection_text)
  pc_part=$(printf '%s' "$pc_first_line" | sed 's/ *$//; s/.* //')
  case "$pc_part" in
    incomprehensible | Incomprehensible | "") pc_part= ;;
    in*) break ;;
    *) pc_fail "the first line ends with '$pc_part'" ;;
  esac
  xdotool key ctrl+Home
  xdotool type --delay 20 "I "
done
[ -n "$pc_part" ] || pc_fail "automatic hyphenation never broke the first line inside a word: '$pc_first_line'"
shot 99-proofing-choices-3-automatic
xdotool key ctrl+Home
xdotool key alt+t
sleep 0.3
xdotool key h
pc_options=$(pc_wait_window "Hyphenation: .*" "after Tools > Hyphenation... again")
xdotool windowactivate --sync "$pc_options" 2>/dev/null || true
xdotool key alt+m
pc_confirm=$(pc_wait_window "Confirm" "about switching automatic hyphenation off")
xdotool windowactivate --sync "$pc_confirm" 2>/dev/null || true
xdotool key Return
pc_manual=$(pc_wait_window "Manual Hyphenation: .*" "after Manual...")
shot 99-proofing-choices-3-manual
xdotool windowactivate --sync "$pc_manual" 2>/dev/null || true
xdotool key Return
sleep 1
pc_manual=$(pc_wait_window "Manual Hyphenation: .*" "for the next line")
xdotool windowactivate --sync "$pc_manual" 2>/dev/null || true
xdotool key Escape
pc_wait_gone "Manual Hyphenation: .*" "after Cancel"
sleep 0.5
pc_no_question "after the cancelled manual hyphenation"
xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
xdotool key F12
pc_wait_window "Save Document As" "after F12" >/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$pc_hyph_rtf"
xdotool key Return
for _ in $(seq 1 25); do [ -s "$pc_hyph_rtf" ] && break; sleep 0.2; done
[ -s "$pc_hyph_rtf" ] || pc_fail "Save As wrote no $pc_hyph_rtf"
sleep 0.5
pc_hyphens=$(tr -d '\r\n' < "$pc_hyph_rtf" | grep -o 'in[a-z]*\\-[a-z]*' | head -5)
[ "$(printf '%s\n' "$pc_hyphens" | grep -c .)" = 1 ] ||
  pc_fail "the saved document has these optional hyphens: '$pc_hyphens'"
case "$pc_hyphens" in
  "$pc_part\\-"*) ;;
  *) pc_fail "the optional hyphen stands at '$pc_hyphens', not after '$pc_part' where the line broke" ;;
esac
xdotool key ctrl+F4
for _ in $(seq 1 50); do [ "$(pc_title)" = "$pc_first_title" ] && break; sleep 0.2; done
[ "$(pc_title)" = "$pc_first_title" ] || pc_fail "closing the hyphenated document left '$(pc_title)'"
echo "x11 program: proofing choices: manual hyphenation's proposal, taken with Return, was saved ($pc_hyphens)"

# 4. Customize Hyphenation: Return adds the typed pattern; Save to File writes the list.
xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
xdotool key alt+t
sleep 0.3
xdotool key h
pc_options=$(pc_wait_window "Hyphenation: .*" "before Customize...")
xdotool windowactivate --sync "$pc_options" 2>/dev/null || true
xdotool key alt+u
pc_customize=$(pc_wait_window "Customize Hyphenation: .*" "after Customize...")
xdotool windowactivate --sync "$pc_customize" 2>/dev/null || true
xdotool type --delay 20 "ex-am-ple"
xdotool key Return
sleep 0.5
pc_no_question "after Return in the pattern box"
shot 99-proofing-choices-4-customize
xdotool key alt+s
pc_save=$(pc_wait_window "Save Hyphenation Patterns" "after Save to File...")
xdotool windowactivate --sync "$pc_save" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 10 "$pc_patterns"
xdotool key Return
pc_wait_gone "Save Hyphenation Patterns" "after Return"
for _ in $(seq 1 25); do [ -s "$pc_patterns" ] && break; sleep 0.2; done
tr -d '\r' < "$pc_patterns" 2>/dev/null | grep -qx 'ex-am-ple' ||
  pc_fail "the saved pattern list lacks the pattern added with Return: $(cat "$pc_patterns" 2>/dev/null)"
xdotool windowactivate --sync "$pc_customize" 2>/dev/null || true
xdotool key Escape
pc_wait_gone "Customize Hyphenation: .*" "after Esc"
xdotool windowactivate --sync "$pc_options" 2>/dev/null || true
xdotool key Escape
pc_wait_gone "Hyphenation: .*" "after Esc"
echo "x11 program: proofing choices: Return in the pattern box added the pattern"

# The first document, saved: both suggestions in place, no "Bannanna" left.
xdotool windowactivate --sync "$(pc_main)" 2>/dev/null || true
xdotool key F12
pc_wait_window "Save Document As" "after F12" >/dev/null
xdotool key ctrl+a
xdotool type --delay 10 "$pc_rtf"
xdotool key Return
for _ in $(seq 1 50); do
  case "$(pc_title)" in *"proofing choices.rtf"*) break ;; esac
  sleep 0.2
done
for _ in $(seq 1 25); do [ -s "$pc_rtf" ] && break; sleep 0.2; done
[ -s "$pc_rtf" ] || pc_fail "Save As wrote no $pc_rtf"
pc_body=$(tr -d '\r\n' < "$pc_rtf")
case "$pc_body" in *Bannanna*) pc_fail "the saved document still holds 'Bannanna'" ;; esac
case "$pc_body" in *"I like $pc_popup_word"*) ;; *) pc_fail "the saved document lacks 'I like $pc_popup_word'" ;; esac
case "$pc_body" in *"A $pc_dialog_word tree"*) ;; *) pc_fail "the saved document lacks 'A $pc_dialog_word tree'" ;; esac
echo "x11 program: proofing choices: the saved document holds both replacements"

xdotool key ctrl+F4
for _ in $(seq 1 50); do
  case "$(pc_title)" in *"proofing choices.rtf"*) sleep 0.2 ;; *) break ;; esac
done
pc_no_question "after closing the saved document"
rm -f "$pc_rtf" "$pc_patterns" "$pc_hyph_rtf"
