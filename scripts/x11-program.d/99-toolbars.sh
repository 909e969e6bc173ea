# Tools > Customize > Toolbars... shows the Customize Toolbars window (not modal, kept above the
# main window) while the main window is maximised for the toolbars; Esc closes it (Cancel: the
# toolbars stay as they were) and the main window gets its size back.
toolbars_main=$(window_named "Quorvane Word Processor.*")
toolbars_before=$(xwininfo -id "$toolbars_main" 2>/dev/null | grep -E "Width|Height" | tr -d ' \n')
dialog_round "Tools > Customize > Toolbars..." "Customize Toolbars" alt+t u t
for _ in $(seq 1 25); do
  toolbars_after=$(xwininfo -id "$toolbars_main" 2>/dev/null | grep -E "Width|Height" | tr -d ' \n')
  [ "$toolbars_after" = "$toolbars_before" ] && break
  sleep 0.2
done
if [ "$toolbars_after" != "$toolbars_before" ]; then
  echo "x11 program: the main window kept its customising size ($toolbars_after, was $toolbars_before)"
  kill -9 "$pid"; exit 1
fi
xdotool windowactivate --sync "$toolbars_main" 2>/dev/null || true
