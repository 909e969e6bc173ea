# Tools > Options... shows the Options editor, and Esc closes it (Cancel: the options and the
# colours stay as they were).
dialog_round "Tools > Options..." "Options" alt+t o
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
