// The hot-key manager's key dispatch: key messages become strokes, strokes become key codes
// (two-stroke chords wait for their second stroke), key codes run what they are bound to (a
// command, a style, a symbol, a command with a parameter, a Format Palette item). Also the
// entry of a character by its code with Alt held, and the system-wide keys.
#include <algorithm>

#include "docwindow/DocForm.h"
#include "document/editing/ActionEntry.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/Styles.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "foundation/FormatText.h"
#include "foundation/TextUtils.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandShell.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr uint8_t kAltOnly = ssAlt;
constexpr uint8_t kNumPad5 = VK_NUMPAD0 + 5;
constexpr uint8_t kUnavailableMessage = 52;
constexpr uint8_t kActApplyStyle = 9;
constexpr uint8_t kActInsertSymbol = 46;

// Commands whose unavailability a key press never explains.
bool IsSilentWhenUnavailable(int32_t id) {
  switch (id) {
    case cmd::CloseActiveDocument: case cmd::SaveDocument: case cmd::SaveAllDocuments:
    case cmd::Undo: case cmd::Redo: case 4225: case 4226:
      return true;
    default:
      return false;
  }
}

bool IsModifierKey(uint8_t key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }
bool IsNumPadDigit(uint8_t key) { return key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9; }

// The active document when its window takes input; nullptr otherwise.
TDoc* ReadyActiveDoc() {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return nullptr;
  auto* form = dynamic_cast<TDocForm*>(doc->Window);
  return form && form->IsReady() ? doc : nullptr;
}

}  // namespace

bool ParseSymbolLine(const std::string& line, std::string& font, int32_t& code, uint32_t& key) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 3 || fields[0].empty()) return false;
  auto number = [](const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  };
  int64_t c = 0, k = 0;
  if (!number(fields[1], c) || c < 32 || c > 65535 || !number(fields[2], k) || k > 0xFFFFFFFFLL) return false;
  font = fields[0];
  code = static_cast<int32_t>(c);
  key = static_cast<uint32_t>(k);
  return true;
}


// ---- Reading the keyboard --------------------------------------------------------------------

uint8_t THotKeyManager::MessageShift(const TMessageRecord& message) const {
  if (ShiftOf) return ShiftOf(message.LParam);
  return KeyFlagsToShiftState(message.LParam) & (ssShift | ssAlt | ssCtrl);
}

bool THotKeyManager::KeyHeld(int32_t virtualKey) const {
  if (KeyIsDown) return KeyIsDown(virtualKey);
  return win::GetKeyState(virtualKey) < 0;
}

bool THotKeyManager::NumLockIsOn() const {
  if (NumLockOn) return NumLockOn();
  return (win::GetKeyState(VK_NUMLOCK) & 1) != 0;
}

// ---- Key messages ------------------------------------------------------------------------------

void THotKeyManager::CNKeyDown(TMessageRecord& message) {
  const auto key = static_cast<uint8_t>(message.WParam);
  EncryptionManager().AddEntropy(key);
  if (key == VK_ESCAPE && CommandShell().FullScreen()) {
    CommandManager().ExecuteCommand(cmd::FullScreen);
    message.Result = 1;
    return;
  }
  message.Result = CollectStroke(MessageShift(message), key) ? 1 : 0;
}

void THotKeyManager::WMSysKeyDown(TMessageRecord& message) {
  const auto key = static_cast<uint8_t>(message.WParam);
  EncryptionManager().AddEntropy(key);
  keyState_ &= static_cast<uint8_t>(~kKeyConsumed);
  const uint8_t shift = MessageShift(message);
  const bool numLock = NumLockIsOn();
  const bool altOnly = shift == kAltOnly;
  if (numLock)
    altNumPadKey_ = altOnly && IsNumPadDigit(key);
  else
    altNumPadKey_ = altOnly && ((key >= VK_PRIOR && key <= VK_DOWN) || key == VK_CLEAR || key == VK_INSERT);
  // The start of an entry: a numeric-pad digit or X.
  if (!altCodeActive_ && altOnly && numLock && (IsNumPadDigit(key) || key == 'X') &&
      CommandShell().ActiveDoc()) {
    altCodeActive_ = true;
    if (key == 'X') {
      altCode_.assign(1, 'X');
      keyState_ |= kKeyConsumed;
    } else {
      altCode_ = std::string(1, static_cast<char>('0' + (key - VK_NUMPAD0)));
    }
    message.Result = 1;
    return;
  }
  // Its continuation: numeric-pad digits, and A to F after an X.
  if (altCodeActive_ && altOnly && numLock &&
      (IsNumPadDigit(key) || (!altCode_.empty() && altCode_[0] == 'X' && key >= 'A' && key <= 'F'))) {
    if (IsNumPadDigit(key)) {
      altCode_ += static_cast<char>('0' + (key - VK_NUMPAD0));
    } else {
      altCode_ += static_cast<char>(key);
      keyState_ |= kKeyConsumed;
    }
    message.Result = 1;
    return;
  }
  altCodeActive_ = false;
  message.Result = !IsModifierKey(key) && CollectStroke(shift, key) ? 1 : 0;
}

void THotKeyManager::WMSysKeyUp(TMessageRecord& message) {
  if (!altCodeActive_) return;
  message.Result = 1;
  if (static_cast<uint8_t>(message.WParam) != VK_MENU) return;
  const std::string code = altCode_;
  altCodeActive_ = false;
  altCode_.clear();
  if (TDoc* doc = CommandShell().ActiveDoc())
    if (auto* form = dynamic_cast<TDocForm*>(doc->Window)) form->InsertCharByCode(code);
}

void THotKeyManager::WMSysChar(TMessageRecord& message) {
  const auto ch = static_cast<uint32_t>(message.WParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(ch));
  if (keyState_ & kKeyConsumed) {
    message.Result = 0;
    return;
  }
  // Only Alt plus a character names a hot key here. A system character without Alt is a key
  // typed while no window had the focus: its character code read as a virtual key would be
  // a function key ("w" is F8).
  const uint8_t shift = MessageShift(message);
  if (!(shift & ssAlt)) {
    message.Result = 0;
    return;
  }
  uint8_t key = 0;
  if (ch < 128) {
    key = static_cast<uint8_t>(ch);
  } else if (ch < 256) {
    if (TLayoutManager* layouts = LayoutManager()) layouts->Refresh();
    const int16_t scan = VkKeyScanEx(static_cast<uint8_t>(ch), GetKeyboardLayout());
    if (scan == -1) {
      message.Result = 0;
      return;
    }
    key = static_cast<uint8_t>(scan & 0xFF);
  } else {
    message.Result = 0;
    return;
  }
  message.Result = CollectStroke(shift, key) ? 1 : 0;
}

// ---- Strokes and key codes -----------------------------------------------------------------------

bool THotKeyManager::CollectStroke(uint8_t shift, uint8_t virtualKey) {
  if (IsModifierKey(virtualKey)) return false;
  // AltGr held: the key types text.
  if (KeyHeld(VK_RMENU)) return false;
  if (virtualKey == VK_CLEAR && shift != kAltOnly) virtualKey = kNumPad5;
  if (IsChordPrefix(pendingKey_))
    pendingKey_ |= uint32_t{virtualKey} << 16;
  else
    pendingKey_ = MakeKeyCode(virtualKey, shift);
  const bool consumed = ExecuteHotKey(pendingKey_);
  if (!IsChordPrefix(pendingKey_)) pendingKey_ = 0;
  return consumed;
}

bool THotKeyManager::ExecuteHotKey(uint32_t code) {
  if (helpContext_ != 0 && code == MakeKeyCode(VK_F1, 0)) {
    if (IHelpManager* help = qv::HelpManager()) help->ShowHelp(static_cast<int32_t>(helpContext_));
    return true;
  }
  keyState_ |= kKeyDispatching;
  struct TEndDispatch {
    uint8_t& State;
    ~TEndDispatch() {
      State &= static_cast<uint8_t>(~kKeyDispatching);
      CommandShell().HideAllCommandExtHints();
    }
  } end{keyState_};
  return ExecuteBoundKey(code);
}

bool THotKeyManager::ExecuteBoundKey(uint32_t code) {
  // A command (a chord prefix is command 0, which runs as nothing).
  const int32_t id = FindCommand(code);
  if (id >= 0) {
    keyState_ |= kKeyConsumed;
    auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
    if (!manager) {
      CommandManager().ExecuteCommand(id);
      return true;
    }
    if (manager->IsCommandEnabled(id)) {
      manager->ExecuteCommand(id);
    } else if (!IsSilentWhenUnavailable(id)) {
      const std::string reason = manager->GetUnavailableReason();
      const std::string name = manager->GetCommandName(id, false, false, true);
      const std::string text = name.empty()
                                   ? FormatText("This command is currently unavailable because %s.", {reason})
                                   : FormatText("The \"%s\" command is currently unavailable because %s.",
                                                {name, reason});
      ShowOptionalMessage(text, mkInformation, kUnavailableMessage);
    }
    return true;
  }
  TDoc* doc = ReadyActiveDoc();
  if (!doc) return false;
  // A style of the document.
  if (doc->Styles && doc->Styles->HotKeyInUse(code)) {
    keyState_ |= kKeyConsumed;
    const int32_t style = doc->Styles->FindByHotKey(code);
    const uint8_t flag = 1;
    doc->PerformAction(kActApplyStyle, TActionArgs().Add(&style).Add(&flag));
    return true;
  }
  // A symbol; lines that are not valid are removed as they are met.
  for (int32_t i = symbolKeys_.GetCount() - 1; i >= 0; --i) {
    std::string font;
    int32_t charCode = 0;
    uint32_t key = 0;
    if (!ParseSymbolLine(symbolKeys_.Strings(i), font, charCode, key)) {
      symbolKeys_.Delete(i);
      continue;
    }
    if (key != code) continue;
    keyState_ |= kKeyConsumed;
    const uint8_t codeKind = 2;
    doc->PerformAction(kActInsertSymbol, TActionArgs().Add(&charCode).Add(&font).Add(&codeKind));
    return true;
  }
  // A command with a parameter.
  int32_t kind = 0;
  TVarCommandParam param;
  if (FindComplexCommandByKey(code, kind, param) >= 0) {
    keyState_ |= kKeyConsumed;
    ICommandManager& manager = CommandManager();
    const int32_t mode = CommandShell().MouseMode();
    switch (kind) {
      case 0:
        manager.ExecuteCommandWithParam(cmd::FontList, TCommandParam::FromText(param.Text));
        break;
      case 1:
        manager.ExecuteCommandWithParam(cmd::FontSizeList, TCommandParam::FromInt32(param.Value));
        break;
      case 2:
        if (TMainForm* form = GetMainForm()) form->StickyColor = param.Value;
        if (auto* m = dynamic_cast<TCommandManager*>(&manager)) m->RefreshToolbars();
        if (mode != 5)
          manager.ExecuteCommand(cmd::FontColor);
        else if (doc->HasSelection())
          manager.ExecuteCommand(cmd::ApplyFontColor);
        break;
      default:
        if (TMainForm* form = GetMainForm()) form->StickyHighlight = param.Value;
        if (auto* m = dynamic_cast<TCommandManager*>(&manager)) m->RefreshToolbars();
        if (mode != 4)
          manager.ExecuteCommand(cmd::Highlight);
        else if (doc->HasSelection())
          manager.ExecuteCommand(12500);
        break;
    }
    return true;
  }
  // A Format Palette item.
  if (CommandPanels().UseFormatPaletteItem(code, doc->HasSelection() && CommandShell().MouseMode() != 2)) {
    keyState_ |= kKeyConsumed;
    return true;
  }
  // The second stroke of an unbound chord is never typed.
  return KeySecondStroke(code) != 0;
}

// ---- System-wide keys -------------------------------------------------------------------------

void THotKeyManager::RegisterSystemKeys(const std::vector<int32_t>& commands, int32_t lastIndex) {
  UnregisterSystemKeys();
  TMainForm* form = GetMainForm();
  if (!form || !form->HandleAllocated()) return;
  for (int32_t i = 0; i <= lastIndex && i < static_cast<int32_t>(commands.size()); ++i) {
    const int32_t id = commands[static_cast<size_t>(i)];
    const std::vector<uint32_t> keys = GetCommandKeys(id);
    if (keys.empty()) continue;
    const uint8_t shift = KeyShift(keys.front());
    win::UINT modifiers = 0;
    if (shift & ssShift) modifiers |= win::MOD_SHIFT;
    if (shift & ssCtrl) modifiers |= win::MOD_CONTROL;
    if (shift & ssAlt) modifiers |= win::MOD_ALT;
    // A key another program holds is refused; the id is remembered all the same.
    win::RegisterHotKey(form->Handle(), id, modifiers, KeyVirtualKey(keys.front()));
    registeredIds_.push_back(static_cast<uint32_t>(id));
  }
}

void THotKeyManager::UnregisterSystemKeys() {
  TMainForm* form = GetMainForm();
  if (form && form->HandleAllocated())
    for (uint32_t id : registeredIds_) win::UnregisterHotKey(form->Handle(), static_cast<int>(id));
  registeredIds_.clear();
}

}  // namespace qv
