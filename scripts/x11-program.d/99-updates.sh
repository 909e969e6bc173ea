# Help > Check for Updates...: with no update address set (none is by default) the program
# says so in an information box instead of checking; Esc closes the box.
dialog_round "Help > Check for Updates..." "Information" alt+h u
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
