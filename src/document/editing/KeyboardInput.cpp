/*
 * Answers text input's questions about language and locale from the layout and clipboard managers,
 * with a fallback when a manager gives none.
 */
#include "document/editing/KeyboardInput.h"

#include "document/editing/Clipboard.h"
#include "document/model/Languages.h"

namespace qv {

uint32_t TKeyboardTextInput::KeyboardLayoutLanguage() {
  if (LayoutManager()) {
    const HKL layout = TLayoutManager::CurrentLayout();
    if (layout != 0) return layout & 0xFFFF;
  }
  return ITextInputSystem::KeyboardLayoutLanguage();
}

uint32_t TKeyboardTextInput::ClipboardLocale() {
  TClipboardManager* manager = ClipboardManager();
  if (manager == nullptr) return 0;
  // A clipboard that was already open stays open afterwards.
  const bool wasOpen = manager->IsOpen();
  if (!wasOpen && !manager->Open(0)) return 0;
  const uint32_t locale = manager->ClipboardLocale();
  if (!wasOpen) manager->Close();
  return locale;
}

}  // namespace qv
