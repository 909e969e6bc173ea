#include "app/SymbolWindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/CharMap.h"
#include "dialogs/InsertSymbol.h"
#include "docwindow/DocFormHostChain.h"
#include "document/model/FontManager.h"
#include "foundation/ICommandManager.h"
#include "foundation/OptionsHolder.h"
#include "panels/BoardNavPages.h"
#include "panels/ClipLibrary.h"
#include "printing/NotesDialog.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "shell/InsertCommands.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

class TProgramSymbolServices final : public IInsertSymbolServices {
 public:
  TDoc* ActiveDoc() override { return CommandShell().ActiveDoc(); }
  void ExecuteCommand(int32_t command) override { CommandManager().ExecuteCommand(command); }
  void PushTargetDoc(TDoc* doc) override {
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->PushTargetDoc(doc);
  }
  void PopTargetDoc() override {
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->PopTargetDoc();
  }
  void InvalidateUI() override { CommandShell().InvalidateUI(); }
  uint32_t GetSymbolKey(int32_t code, const std::string& font, int32_t& line) override {
    return HotKeys().GetSymbolKey(code, font, line);
  }
  void SetSymbolKey(int32_t code, const std::string& font, uint32_t key) override {
    HotKeys().SetSymbolKey(code, font, key);
  }
  std::string HotKeyToText(uint32_t key) override { return HotKeys().HotKeyToText(key); }
  std::vector<uint32_t> GetCommandKeys(int32_t command) override { return HotKeys().GetCommandKeys(command); }
  bool EditHotKey(uint32_t& key, const std::string& title) override { return qv::EditHotKey(key, title, true); }
};

// A double click on a SYMBOL field shows the window on that symbol.
class TSymbolDocFormHost final : public TChainedDocFormHost {
 public:
  void ShowInsertSymbol(const std::string& font, int32_t code) override { ShowInsertSymbolWindowAt(font, code); }
};

TProgramSymbolServices gServices;
TSymbolDocFormHost gHost;
IInsertSymbolServices* gPreviousServices = nullptr;
bool gInstalled = false;

// The notes dialog's "Symbol...": the chooser of a symbol and its font.
bool PickNoteSymbol(TSymbolChoice& choice) {
  std::string font = choice.FontName.empty() ? std::string("Symbol") : choice.FontName;
  const int32_t code = PickSymbol(font, choice.Code, nullptr, 1);
  if (code <= 0 || code > 0xFFFF) return false;
  choice.FontName = font;
  choice.Code = static_cast<uint16_t>(code);
  if (TFontManager* fonts = FontManager())
    choice.Charset = static_cast<uint8_t>(fonts->CharSet(fonts->RegisterFont(font, kMixed, false)));
  return true;
}

}  // namespace

void InstallSymbolWindow() {
  if (gInstalled) return;
  gInstalled = true;
  gPreviousServices = SetInsertSymbolServices(&gServices);
  gHost.Previous = SetDocFormHost(&gHost);
  // The main window lends its 150 ms tick to the focused grid while a button is held.
  SetCharMapTickHook([](std::function<void()> tick) {
    TMainForm* form = GetMainForm();
    if (!form) return;
    if (tick)
      form->Timer12Listener = [tick = std::move(tick)](TMessageRecord&) { tick(); };
    else
      form->Timer12Listener = nullptr;
    form->KeepWorkTimers();
  });
  // The clip library's folder and its reload: the library read again whole (the page's tree
  // rebuilt at the board's next refresh) and the new clip made the current one.
  SetSymbolClipLibraryHooks({[] { return InsertCommandServices().ClipLibraryFolder(); },
                             [](const std::string& file) {
                               ReloadClipLibrary();
                               InsertCommandServices().MarkClipLibraryChanged();
                               InsertCommandServices().SelectClip(file);
                               CommandShell().InvalidateUI();
                               FocusClipLibraryList();
                             }});
  SetPickSymbolHook(&PickNoteSymbol);
  OptionsHolder().Program().GetInsertSymbolWindow = &GetInsertSymbolWindowState;
  if (TMainForm* form = GetMainForm()) {
    form->HideSymbolWindow = &HideInsertSymbolWindow;
    form->SymbolWindowFontsChanged = &InsertSymbolFontsChanged;
  }
}

void UninstallSymbolWindow() {
  if (!gInstalled) return;
  gInstalled = false;
  HideInsertSymbolWindow();
  if (TMainForm* form = GetMainForm()) {
    form->HideSymbolWindow = nullptr;
    form->SymbolWindowFontsChanged = nullptr;
    form->Timer12Listener = nullptr;
  }
  OptionsHolder().Program().GetInsertSymbolWindow = nullptr;
  SetPickSymbolHook({});
  SetSymbolClipLibraryHooks({});
  SetCharMapTickHook({});
  SetDocFormHost(gHost.Previous);
  gHost.Previous = nullptr;
  SetInsertSymbolServices(gPreviousServices);
}

}  // namespace qv
