# File > Print... > Options... opens the two-sided printing wizard for the chosen printer. The
# keyboard reaches its choices: Shift+Tab goes to Cancel and Tab from there to the first page's
# choice (the page control of hidden tabs is no stop); Down picks "duplex printer", and the
# duplex path is two pages, so Enter twice (Next, then OK) ends the wizard. A choice out of
# the keyboard's reach would leave the three-page path open. Esc then closes the print dialog.
tsw_main=$(window_named "Quorvane Word Processor.*")
xdotool windowactivate --sync "$tsw_main" 2>/dev/null || true
xdotool key ctrl+p
tsw_print=
for _ in $(seq 1 50); do
  tsw_print=$(window_named "Print")
  [ -n "$tsw_print" ] && break
  sleep 0.2
done
if [ -z "$tsw_print" ]; then
  echo "x11 program: File > Print... showed no 'Print' window"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$tsw_print" 2>/dev/null || true
xdotool key alt+t
tsw_wizard=
for _ in $(seq 1 50); do
  tsw_wizard=$(window_named "Two-sided Printing Options for .*")
  [ -n "$tsw_wizard" ] && break
  sleep 0.2
done
if [ -z "$tsw_wizard" ]; then
  echo "x11 program: the print dialog's Options... showed no two-sided printing wizard"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$tsw_wizard" 2>/dev/null || true
for key in shift+Tab Tab Down; do
  xdotool key "$key"
  sleep 0.3
done
shot 99-two-sided-wizard-choice
for key in Return Return; do
  xdotool key Return
  xdotool keyup Return 2>/dev/null || true
  sleep 0.5
done
for _ in $(seq 1 25); do
  [ -z "$(window_named "Two-sided Printing Options for .*")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Two-sided Printing Options for .*")" ]; then
  echo "x11 program: the two-sided wizard's first choice was not reached by Tab and Down (two Enters left it open)"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$tsw_print" 2>/dev/null || true
xdotool key Escape 2>/dev/null || true
xdotool keyup Escape 2>/dev/null || true
for _ in $(seq 1 25); do
  [ -z "$(window_named "Print")" ] && break
  sleep 0.2
done
if [ -n "$(window_named "Print")" ]; then
  echo "x11 program: Esc left the print dialog open after the two-sided wizard"
  kill -9 "$pid"; exit 1
fi
echo "x11 program: the two-sided wizard's choice was reached with Tab and picked with Down; the duplex path ended with OK"
xdotool windowactivate --sync "$tsw_main" 2>/dev/null || true
