# The field dialogs open from the Insert menu and close with Esc: Insert > Date & Time...,
# Insert > Field..., Insert > Table Of Contents... and Insert > Index....
main=$(window_named "Quorvane Word Processor.*")
dialog_round "Insert > Date & Time..." "Date & Time" alt+i a
dialog_round "Insert > Field..." "Field" alt+i l
dialog_round "Insert > Table Of Contents..." "Table Of Contents" alt+i c
dialog_round "Insert > Index..." "Index" alt+i x
xdotool windowactivate --sync "$main" 2>/dev/null || true
