# The small dialogs each open from their menu item (the scaling dialog from its key, which no
# menu holds) and close with Esc: Tools > Language..., Tools > Default Language..., Tools >
# Power Type... (the word lists' editor), Tools > Hyphenation..., Insert > Page Numbers... and
# Shift+Alt+S.
main=$(window_named "Quorvane Word Processor.*")
dialog_round "Tools > Language..." "Language" alt+t l
dialog_round "Tools > Default Language..." "Default Language" alt+t d
dialog_round "Tools > Power Type..." "Vezur Oded - .*" alt+t y
dialog_round "Tools > Hyphenation..." "Hyphenation: .*" alt+t h
dialog_round "Insert > Page Numbers..." "Insert Page Numbers" alt+i n
dialog_round "Shift+Alt+S" "Proportional Font Scaling" shift+alt+s
xdotool windowactivate --sync "$main" 2>/dev/null || true
