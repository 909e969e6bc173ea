# The document dialogs open from their menu items and close with Esc: Insert > Hyperlink...
# (the Bookmarks dialog from its button is not reached here: a new document has no bookmarks),
# File > Properties... and View > Zoom... (which puts the zoom back on Esc).
main=$(window_named "Quorvane Word Processor.*")
dialog_round "Insert > Hyperlink..." "Insert Hyperlink" alt+i h
dialog_round "File > Properties..." "Document Properties" alt+f r
dialog_round "View > Zoom..." "Zoom" alt+v z
xdotool windowactivate --sync "$main" 2>/dev/null || true
