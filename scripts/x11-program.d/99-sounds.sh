# Tools > Customize > Sounds... shows the Sounds dialog, and Esc closes it (Cancel: the
# settings stay as they were).
dialog_round "Tools > Customize > Sounds..." "Sounds" alt+t u u
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
