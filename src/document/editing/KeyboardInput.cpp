#include "document/editing/KeyboardInput.h"

#include "document/model/Languages.h"

namespace qv {

uint32_t TKeyboardTextInput::KeyboardLayoutLanguage() {
  if (LayoutManager()) {
    const HKL layout = TLayoutManager::CurrentLayout();
    if (layout != 0) return layout & 0xFFFF;
  }
  return ITextInputSystem::KeyboardLayoutLanguage();
}

}  // namespace qv
