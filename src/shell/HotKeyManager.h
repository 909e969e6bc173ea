// The hot-key manager: which key belongs to which command. The built-in default keys come
// from the HOTKEYTABLE resource (168 rows of key code and command id, sorted by command id;
// the first three rows are the chord prefixes with command 0); the user's changes are
// override records in one byte block (u32 command id, u32 n, n u32 key codes; the newest
// record first), kept as the settings value "HotKeyOverridesEx". Keys that name no plain
// command are lines of string lists: complex-command keys (a font name, size or colour with
// its key, four kinds), symbol keys (a font, a character code and a key). The favourite
// symbols are the options holder's "FavSymbols".
//
// A key code: byte 0 the shift state (1 Shift, 2 Alt, 4 Ctrl), byte 1 the virtual key,
// byte 2 the virtual key of a second stroke (0 for one stroke), byte 3 zero; 0 is no key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Memory.h"
#include "foundation/OptionsHolder.h"
#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "shell/CommandManager.h"

namespace qv {

inline constexpr int32_t kComplexCommandKinds = 4;  // 0 font, 1 size, 2 font colour, 3 highlight

// Fields of a key code.
inline constexpr uint8_t KeyShift(uint32_t code) { return code & 0xFF; }
inline constexpr uint8_t KeyVirtualKey(uint32_t code) { return (code >> 8) & 0xFF; }
inline constexpr uint8_t KeySecondStroke(uint32_t code) { return (code >> 16) & 0xFF; }
inline constexpr uint32_t MakeKeyCode(uint8_t virtualKey, uint8_t shift, uint8_t second = 0) {
  return uint32_t{shift} | uint32_t{virtualKey} << 8 | uint32_t{second} << 16;
}

class THotKeyManager final : public IHotKeyManager, public ISettingsWriter {
 public:
  // Loads the table. The keys' dispatch and the Escape key are served by the framework's
  // manager that was installed before this one.
  THotKeyManager();
  ~THotKeyManager() override;
  THotKeyManager(const THotKeyManager&) = delete;
  THotKeyManager& operator=(const THotKeyManager&) = delete;

  // ---- Look-ups ----
  // The command of a key: 0 for a chord prefix, -1 when none.
  int32_t FindCommand(uint32_t code) const;
  // The command's current keys: its override record's, else its table keys.
  std::vector<uint32_t> GetCommandKeys(int32_t id) const;
  // The command's keys in the table, in table order.
  std::vector<uint32_t> GetTableKeys(int32_t id) const;
  bool IsChordPrefix(uint32_t code) override;
  static bool IsReservedKey(uint32_t code);
  std::string HotKeyToText(uint32_t code) override;
  // The caption, a tab and the text of the command's first key; the caption alone without one.
  std::string MenuCaptionWithKey(int32_t command, const std::string& caption);
  // Whether the name of the command's first key comes from the keyboard layout (a key
  // beyond letters, digits, function and editing keys).
  bool MenuKeyNeedsLayout(int32_t command) const;

  // ---- Changes ----
  void AddCommandKey(int32_t id, uint32_t code);
  void RemoveCommandKey(int32_t id, uint32_t code);
  void SetCommandKeys(int32_t id, const std::vector<uint32_t>& keys);
  void RemoveOverride(int32_t id);

  // ---- Complex-command and symbol keys ----
  // Searched from the last line: kind 0 by the font name, others by the value; the line's
  // key, or 0 with line -1.
  uint32_t GetComplexCommandKey(int32_t kind, const TVarCommandParam& param, int32_t& line) const;
  // Kinds 0 to 3 in turn, each from its last line; the line or -1.
  int32_t FindComplexCommandByKey(uint32_t code, int32_t& kind, TVarCommandParam& param) const;
  void AddComplexCommandKey(int32_t kind, const TVarCommandParam& param, uint32_t code);
  uint32_t GetSymbolKey(int32_t charCode, const std::string& fontName, int32_t& line) const;
  // The symbol's line (its last valid one) gets the key, or a new line is appended; key 0
  // deletes the line.
  void SetSymbolKey(int32_t charCode, const std::string& fontName, uint32_t code);
  int32_t FindSymbolByKey(uint32_t code, int32_t& charCode, std::string& fontName) const;

  // The free keys: single strokes by shift state, then (with chords) the second strokes
  // after each prefix.
  void ListFreeKeys(std::vector<uint32_t>& list, bool withChords);

  // The Hot Keys command: the dialog with the override block and the complex-command lists
  // put back on Cancel. True on OK.
  bool EditHotKeys();

  // ---- Data ----
  TMemory& Overrides() { return overrides_; }
  const TMemory& Overrides() const { return overrides_; }
  TStringList& ComplexCommandKeys(int32_t kind) { return complexKeys_[static_cast<size_t>(kind)]; }
  TStringList& SymbolKeys() { return symbolKeys_; }
  std::vector<std::string>& FavSymbols() { return OptionsHolder().Data().FavSymbols; }
  uint32_t HelpContext() const { return helpContext_; }
  void SetHelpContext(uint32_t context) { helpContext_ = context; }

  // ---- Settings ----
  // Reads the values of section "General"; an empty or missing override value gives an
  // empty block.
  void LoadSettings(TSettingsStorage& store);
  void Save(TSettingsStorage& store) override;

  // ---- The framework's calls ----
  // Esc as the system-wide hot key 50 of long operations: on the main window once it has its
  // window (which cancels the running operation, ends a drag or cancels the capture), else
  // through the framework's manager.
  void RegisterEscapeKey() override;
  void UnregisterEscapeKey() override;
  bool EscapeKeyRegistered() const override;
  void CNKeyDown(TMessageRecord& message) override;
  void WMSysKeyDown(TMessageRecord& message) override;
  void WMSysChar(TMessageRecord& message) override;

  // ---- Key dispatch (HotKeyDispatch.cpp) ----
  // Ends an Alt character-code entry when Alt is released (the active document's window
  // types the collected code); other key-ups during an entry are consumed.
  void WMSysKeyUp(TMessageRecord& message);
  // One stroke: a chord's first stroke waits for the second; true when consumed.
  bool CollectStroke(uint8_t shift, uint8_t virtualKey);
  // Runs what the key code is bound to; true when consumed.
  bool ExecuteHotKey(uint32_t code);
  // System-wide keys: every registered one given up, then the first key (first stroke) of
  // each listed command up to lastIndex registered on the main window under its id.
  void RegisterSystemKeys(const std::vector<int32_t>& commands, int32_t lastIndex);
  void UnregisterSystemKeys();
  const std::vector<uint32_t>& RegisteredSystemKeys() const { return registeredIds_; }
  // A key is being dispatched (commands can tell that a key started them).
  bool DispatchingKey() const { return (keyState_ & kKeyDispatching) != 0; }
  // The last key was consumed.
  bool KeyConsumed() const { return (keyState_ & kKeyConsumed) != 0; }
  uint32_t PendingKey() const { return pendingKey_; }
  // The last system key-down was Alt with a numeric-pad key: the document window types no
  // character for the WM_CHAR it brings.
  bool AltNumPadKey() const { return altNumPadKey_; }
  void ClearAltNumPadKey() { altNumPadKey_ = false; }
  bool AltCodeActive() const { return altCodeActive_; }
  const std::string& AltCode() const { return altCode_; }
  // How the dispatch reads the keyboard; tests replace them. ShiftOf gives the shift state
  // of a key message's data (Shift 1, Alt 2, Ctrl 4), KeyIsDown a key held now, NumLockOn
  // the Num Lock toggle.
  std::function<uint8_t(int64_t keyData)> ShiftOf;
  std::function<bool(int32_t virtualKey)> KeyIsDown;
  std::function<bool()> NumLockOn;

  static constexpr uint8_t kKeyConsumed = 0x02;
  static constexpr uint8_t kKeyDispatching = 0x04;

 private:
  // Calls fn(offset, id, n) for each whole record; stops when fn returns true.
  template <class Fn>
  void WalkOverrides(Fn&& fn) const;
  uint32_t OverrideKey(int32_t offset, int32_t index) const;
  uint8_t MessageShift(const TMessageRecord& message) const;
  bool KeyHeld(int32_t virtualKey) const;
  bool NumLockIsOn() const;
  bool ExecuteBoundKey(uint32_t code);

  std::vector<uint32_t> keyCodes_;
  std::vector<uint32_t> registeredIds_;
  std::vector<uint32_t> commandIds_;
  uint32_t pendingKey_ = 0;
  TMemory overrides_;
  std::array<TStringList, kComplexCommandKinds> complexKeys_;
  TStringList symbolKeys_;
  uint8_t keyState_ = 0;
  bool altNumPadKey_ = false;
  bool altCodeActive_ = false;
  std::string altCode_;
  bool escapeRegistered_ = false;  // Esc held on the main window (escapeWindow_)
  win::HWND escapeWindow_;
  uint32_t helpContext_ = 0;

  IHotKeyManager* framework_ = nullptr;  // serves Escape and key messages
};

// A symbol-key line: "font<TAB>code<TAB>key" with a font name, a code from 32 to 65535 and
// a numeric key.
bool ParseSymbolLine(const std::string& line, std::string& font, int32_t& code, uint32_t& key);

// The process-wide manager, made on first use; FreeHotKeys frees it (and uninstalls it).
THotKeyManager& HotKeys();
void FreeHotKeys();
// The program's system-wide keys ("Show next misspelling"), registered with the manager.
void RegisterProgramSystemKeys();
// Installs the manager as the framework's hot-key manager, registers it as a settings writer
// and reads its values from the options holder's store.
void InstallHotKeyManager();

}  // namespace qv
