// The main window's system messages: dropped files and system-wide hot keys, and the
// spellcheck panel's picture.
#include <cstring>

#include "document/model/Document.h"
#include "document/editing/EditServices.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr size_t kDropHeaderSize = 20;  // offset of the names, point, non-client flag, wide flag

uint32_t ReadDropWord(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::vector<std::string> DroppedFileNames(const std::vector<uint8_t>& drop) {
  std::vector<std::string> names;
  if (drop.size() < kDropHeaderSize) return names;
  const size_t offset = ReadDropWord(drop, 0);
  const bool wide = ReadDropWord(drop, 16) != 0;
  if (offset < kDropHeaderSize || offset >= drop.size()) return names;
  const size_t unit = wide ? 2 : 1;
  std::string current;
  for (size_t at = offset; at + unit <= drop.size(); at += unit) {
    const uint32_t c = wide ? (static_cast<uint32_t>(drop[at]) | static_cast<uint32_t>(drop[at + 1]) << 8) : drop[at];
    if (c == 0) {
      if (current.empty()) return names;  // the list's end
      names.push_back(std::move(current));
      current.clear();
      continue;
    }
    if (c < 0x80) {
      current.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      current.push_back(static_cast<char>(0xC0 | (c >> 6)));
      current.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      current.push_back(static_cast<char>(0xE0 | (c >> 12)));
      current.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      current.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // The data ended before the list's closing NUL: it is malformed.
  return {};
}

void TMainForm::WMDropFiles(TMessageRecord& message) {
  const auto* drop = reinterpret_cast<const std::vector<uint8_t>*>(message.WParam);
  message.Result = 0;
  if (!drop) return;
  // The dispatcher's dropped-files entry opens each file by its name.
  for (const std::string& name : DroppedFileNames(*drop)) CommandShell().OpenByName(name);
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
    if (drag.DragControl && drag.DragObject && capture == drag.DragCaptureWindow)
      drag.DragControl->EndDrag(false);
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
