# Tools > Install to Removable Drive... (command 660, without an accelerator: reached with the
# arrow keys from the Tools menu's first item) shows the install-to dialog, and Esc closes it
# on its first page (nothing is copied).
dialog_round "Tools > Install to Removable Drive..." "Install to (Removable Drive|PC)" alt+t Up Up Up Up Up Return
xdotool windowactivate --sync "$(window_named "Quorvane Word Processor.*")" 2>/dev/null || true
