// The main window's system messages: dropped files and system-wide hot keys, and the
// spellcheck panel's picture.

#include "document/model/Document.h"
#include "document/editing/EditServices.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "platform/clipboard/DragDrop.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/DroppedFiles.h"
#include "shell/MainForm.h"
#include "shell/CommandBar.h"

namespace qv {

std::vector<std::string> DroppedFileNames(const std::vector<uint8_t>& drop) {
  std::vector<std::string> names;
  // A block that is not sound gives no names at all.
  if (!clip::ReadDropFiles(drop.data(), drop.size(), names)) names.clear();
  return names;
}

void TMainForm::WMDropFiles(TMessageRecord& message) {
  const auto handle = static_cast<clip::HDROP>(message.WParam);
  message.Result = 0;
  const std::vector<uint8_t>* drop = clip::DropBlock(handle);
  // The dispatcher's dropped-files entry opens each file as a document (shortcuts by their
  // targets) while the limit of open documents allows.
  std::vector<uint8_t> block;
  if (drop) block = *drop;
  clip::DragFinish(handle);
  if (TDocDispatcher* dispatcher = GetDocDispatcher()) {
    OpenDroppedFiles(*dispatcher, block, dmOpenDocuments);
  } else {
    for (const std::string& name : DroppedFileNames(block)) CommandShell().OpenByName(name);
  }
}

void TMainForm::WMHotKey(TMessageRecord& message) {
  const auto id = static_cast<int32_t>(message.WParam);
  if (id != kEscapeHotKeyId) {
    CommandManager().ExecuteCommand(id);
    return;
  }
  ICommandManager& commands = CommandManager();
  if (commands.HasFlag(cmfCancellable)) {
    TApp* app = Application();
    if (!app || app->Active()) {
      commands.AddFlags(cmfCancelRequested);
      HotKeyManager().UnregisterEscapeKey();
    }
    return;
  }
  const win::HWND capture = win::GetCapture();
  if (capture) {
    const TDragRun& drag = DragState();
    if (drag.DragControl && drag.DragObject && capture == drag.DragCaptureWindow) {
      // A toolbar command dragged while customising stays where it was.
      DragEndedByEscape() = true;
      drag.DragControl->EndDrag(false);
      DragEndedByEscape() = false;
    }
    else
      win::SendMessageA(capture, win::WM_CANCELMODE, 0, 0);
  }
  HotKeyManager().UnregisterEscapeKey();
  if (!capture) {
    if (const win::HWND focus = win::GetFocus()) {
      win::PostMessageW(focus, win::WM_KEYDOWN, VK_ESCAPE, 1);
      win::PostMessageW(focus, win::WM_KEYUP, VK_ESCAPE, 0xC0000001u);
    }
  }
}

int32_t TMainForm::SpellPictureIndex(TDoc& doc) const {
  if (!EditOptions().SpellAsYouType()) return 0;
  const int32_t state = doc.SpellCheckState;
  return state == 5 ? 5 + stateCounter_ : state;
}

}  // namespace qv
