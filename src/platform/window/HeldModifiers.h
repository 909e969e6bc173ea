// The backends' report of the modifier keys the display holds down.
#pragma once

namespace qv::win {

// The modifiers the display holds down, as it reports them with every key (the state just
// before that key). A modifier still taken for held here whose release the display gave to
// another client (one that held the keyboard meanwhile, as a window manager does for its own
// keys: Alt+F4 leaves Alt's release to it) goes up without a message, so that the next keys do
// not arrive as Alt (Ctrl, Shift) combinations. Nothing is pressed by it.
void InputHeldModifiers(bool shift, bool control, bool alt, bool winKey);

}  // namespace qv::win
