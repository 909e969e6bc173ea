// The fixture of the document window's keyboard and tracking tests: the document window
// fixture with the editing, list and table workers, a shown and focused window, keys
// injected through the headless window system, and stand-ins that record sounds, commands
// and messages and answer the options the window asks.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DocWindowFixture.h"
#include "TestSupport/MessageRecorder.h"
#include "document/content/ListOperations.h"
#include "document/content/TableEditing.h"
#include "document/editing/DocActions.h"
#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "document/layout/Caret.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/EventSounds.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::test {

class TRecordingSounds : public IEventSounds {
 public:
  void Play(int32_t event) override { Played.push_back(event); }
  bool HasSound(int32_t event) override { return WithSound.count(event) != 0; }
  bool TypingSoundsOn() override { return Typing; }
  bool LastPlayFailedAsync() override { return FailAsync; }
  void DisableEvents(const std::vector<int32_t>& events) override { Disabled = events; }
  std::vector<int32_t> Played;
  std::vector<int32_t> Disabled;
  bool FailAsync = false;
  std::set<int32_t> WithSound;
  bool Typing = false;
};

// Every registered font shows every character, or none does.
class TCoveringInput : public ITextInputSystem {
 public:
  const std::vector<uint32_t>* FontCharacters(int32_t fontIndex) override {
    static const std::vector<uint32_t> all = [] {
      std::vector<uint32_t> v;
      for (uint32_t c = 32; c < 0xFFFE; ++c) v.push_back(c);
      return v;
    }();
    (void)fontIndex;
    return Covering ? &all : nullptr;
  }
  bool Covering = true;
};

class TKeysCommands : public TNamingCommands {
 public:
  uint32_t CommandState(int32_t command) const override {
    const auto it = States.find(command);
    return it == States.end() ? 0 : it->second;
  }
  void ExecuteCommandWithParam(int32_t command, const TCommandParam& param) override {
    Executed.push_back(command);
    Params.push_back(param);
  }
  std::map<int32_t, uint32_t> States;
  std::vector<TCommandParam> Params;
};

class TKeysHost : public TRecordingHost {
 public:
  void SetStatusMessage(const std::string& text) override { Status.push_back(text); }
  bool RulerDragged(bool vertical) override { return vertical ? VerticalRulerDrag : HorizontalRulerDrag; }
  int32_t RulerMarginDistance(bool vertical, bool atEnd) override {
    (void)vertical;
    return atEnd ? EndMargin : StartMargin;
  }
  bool CompletionPopupShown() override { return CompletionShown; }
  void HideCompletionPopup() override { CompletionShown = false; }
  std::vector<std::string> PopupItems() override { return Items; }
  int32_t PopupIndex() override { return Index; }
  void SetPopupIndex(int32_t index) override { Index = index; }
  int32_t PopupRows() override { return 3; }
  bool ClipNamePopupShown() override { return ClipNameShown; }
  void ShowClipNamePopup(TDoc&, const std::string& folder) override { ClipFoldersShown.push_back(folder); }
  std::string CompletionText() override { return Completion; }
  void SetCompletionText(const std::string& text) override { Completion = text; }
  bool CompletionShown = false;
  bool ClipNameShown = false;
  std::vector<std::string> ClipFoldersShown;
  std::vector<std::string> Items;
  int32_t Index = 0;
  std::string Completion;
  std::vector<std::string> Status;
  bool HorizontalRulerDrag = false;
  bool VerticalRulerDrag = false;
  int32_t StartMargin = 100;
  int32_t EndMargin = 100;
};

// The characters the paste engine was given (code, font, code kind).
struct TPastedCharacter {
  int32_t Code;
  std::string Font;
  uint8_t Kind;
};
inline std::vector<TPastedCharacter>& PastedCharacters() {
  static std::vector<TPastedCharacter> pasted;
  return pasted;
}

class DocKeysTest : public DocWindowTest {
 protected:
  DocKeysTest() {
    RegisterEditingWorkers();
    RegisterListWorkers();
    RegisterTableWorkers();
    SetCommandManager(&cmd_);
    SetDocFormHost(&keysHost_);
    previousSounds_ = SetEventSounds(&sounds_);
    previousInput_ = SetTextInputSystem(&input_);
    PastedCharacters().clear();
    previousPasteCharacter_ = SetPasteCharacterHook([](TDoc&, int32_t code, const std::string& font, uint8_t kind) {
      PastedCharacters().push_back({code, font, kind});
    });
  }
  ~DocKeysTest() override {
    SetPasteCharacterHook(previousPasteCharacter_);
    SetTextInputSystem(previousInput_);
    SetEventSounds(previousSounds_);
    SetDocFormHost(&host_);
    SetCommandManager(&commands_);
    SetDocWindowsLocked(false);
  }

  // The window shown at the size with the focus.
  TDocForm& Shown(TDoc& doc, int32_t width = 300, int32_t height = 300) {
    TDocForm& form = FormOf(doc);
    form.SetBounds(0, 0, width, height);
    form.Show();
    app_->ProcessMessages();
    win::SetFocus(form.Handle());
    app_->ProcessMessages();
    return form;
  }
  void Key(uint8_t vk) {
    backend_->PressKey(vk);
    app_->ProcessMessages();
  }
  void Chord(uint8_t modifier, uint8_t vk) {
    backend_->InjectKey(modifier, true);
    backend_->PressKey(vk);
    backend_->InjectKey(modifier, false);
    app_->ProcessMessages();
  }
  static std::string ParText(TDoc& doc, int32_t par) {
    return doc.RangeText({{par, 0, 0, 0}, {par, doc.ParLength(par) - 1, 0, 0}});
  }

  TKeysCommands cmd_;
  TKeysHost keysHost_;
  TRecordingSounds sounds_;
  IEventSounds* previousSounds_ = nullptr;
  TCoveringInput input_;
  ITextInputSystem* previousInput_ = nullptr;
  TPasteCharacter previousPasteCharacter_ = nullptr;
  TMessageRecorder messages_;
};

}  // namespace qv::test
