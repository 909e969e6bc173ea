// Text input's view of the keyboard: the language of the current keyboard layout, from the
// layout manager. Start-up installs it with SetTextInputSystem; the other answers keep
// their defaults.
#pragma once

#include <cstdint>

#include "document/editing/TextInput.h"

namespace qv {

class TKeyboardTextInput : public ITextInputSystem {
 public:
  // The current layout's language (its handle's low word); without a layout manager or an
  // installed layout, the default answer.
  uint32_t KeyboardLayoutLanguage() override;
  // From the clipboard manager (the clipboard opened for it when it is not); 0 without one.
  uint32_t ClipboardLocale() override;
};

}  // namespace qv
