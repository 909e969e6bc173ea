# Tools > File Associations..., File > Favorites > Organize Favorites... and Help > About...
# open their dialogs from the menus, and Esc closes each (their Close and OK buttons are the
# cancel buttons: nothing is changed).
main=$(window_named "Quorvane Word Processor.*")
dialog_round "Tools > File Associations..." "File Associations" alt+t a
dialog_round "File > Favorites > Organize Favorites..." "Organize Favorites" alt+f f o
dialog_round "Help > About..." "About Quorvane Word Processor" alt+h a
xdotool windowactivate --sync "$main" 2>/dev/null || true
