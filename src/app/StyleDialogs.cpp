#include "app/StyleDialogs.h"

#include "dialogs/EditStyleForm.h"
#include "dialogs/EditStyleList.h"
#include "panels/FormatPalette.h"
#include "shell/DocDispatcher.h"
#include "shell/HotKeyDialogs.h"
#include "shell/HotKeyManager.h"

namespace qv {

void InstallStyleDialogs() {
  RegisterFormatPaletteWriter();
  TStyleDialogHooks& hooks = StyleDialogHooks();
  hooks.IsReservedKey = [](uint32_t key) { return THotKeyManager::IsReservedKey(key); };
  hooks.AcceptHotKey = [](uint32_t key, uint32_t startKey, const std::string& styleName) {
    return AcceptHotKey(key, startKey, styleName, kHotKeyTakerStyle);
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
  UnregisterFormatPaletteWriter();
  FreeFormatPalette();  // after the options were written, while documents can still be freed
  StyleDialogHooks().IsReservedKey = nullptr;
  StyleDialogHooks().AcceptHotKey = nullptr;
  ImportStylesHooks() = {};
}

}  // namespace qv
