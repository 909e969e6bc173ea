#include "app/StyleDialogs.h"

#include "dialogs/EditStyleForm.h"
#include "docwindow/DocFormHostChain.h"
#include "dialogs/EditStyleList.h"
#include "panels/BoardLists.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"
#include "document/model/Styles.h"

namespace qv {

namespace {

// The Format Picker's click: the character format there becomes a new palette item.
class TPaletteDocFormHost final : public TChainedDocFormHost {
 public:
  void AddToFormatPalette(const TCharFormat& format) override {
    AddPaletteItem(&format);
    CommandPanels().RepaintFormatPaletteList();
  }
};

TPaletteDocFormHost gPaletteHost;

}  // namespace

void InstallStyleDialogs() {
  gPaletteHost.Previous = SetDocFormHost(&gPaletteHost);
  RegisterFormatPaletteWriter();
  InstallControlBoardListsRefresh();  // after the main window's bars, whose refresh it follows
  FormatPalette();  // its items' hot keys work from the start
  TStyleDialogHooks& hooks = StyleDialogHooks();
  hooks.IsReservedKey = [](uint32_t key) { return THotKeyManager::IsReservedKey(key); };
  hooks.AcceptHotKey = [](uint32_t key, uint32_t startKey, const std::string& styleName) {
    return AcceptHotKey(key, startKey, styleName, kHotKeyTakerStyle);
  };
  // The Hot Key dialogs take a key from a Format Palette item after asking.
  HotKeyOwnerHooks().FindPaletteItem = [](uint32_t key, std::string& name) {
    TFormatPalette& palette = FormatPalette();
    const int32_t item = palette.FindHotKey(key);
    if (item < 0) return false;
    name = palette.Item(item)->Name;
    return true;
  };
  HotKeyOwnerHooks().ClearPaletteItemKey = [](uint32_t key) {
    TFormatPalette& palette = FormatPalette();
    if (const int32_t item = palette.FindHotKey(key); item >= 0) {
      palette.Item(item)->HotKey = 0;
      palette.Modified = true;
    }
  };
  TImportStylesHooks& import = ImportStylesHooks();
  import.ListSources = [](TStrings& names) {
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->ListTemplatesAndDocuments(names);
  };
  import.TemplatesFolder = [] { return TemplatesFolderPath(); };
  import.LoadSource = [](const std::string& name) -> TDoc* {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher ? dispatcher->LoadTemplate(name) : nullptr;
  };
  import.IsOpen = [](const TDoc& doc) {
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher && dispatcher->Holds(doc);
  };
}

void UninstallStyleDialogs() {
  SetDocFormHost(gPaletteHost.Previous);
  gPaletteHost.Previous = nullptr;
  UninstallControlBoardListsRefresh();
  UnregisterFormatPaletteWriter();
  HotKeyOwnerHooks() = {};
  FreeFormatPalette();  // after the options were written, while documents can still be freed
  StyleDialogHooks().IsReservedKey = nullptr;
  StyleDialogHooks().AcceptHotKey = nullptr;
  ImportStylesHooks() = {};
}

}  // namespace qv
