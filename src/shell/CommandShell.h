// What the command manager asks of the shell around it: the handlers of the
// blocks of command ids, the main window with the document dispatcher, and the Control
// Board's pages. Each installs its implementation at start-up; tests install stand-ins.
// Without an installed implementation no document is active, the main window is in its
// plain state (mouse mode 0, enabled, not full screen) and no panel has a selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/GeneralOptions.h"

namespace qv {

class TCommandManager;
class TDoc;
struct TTabRequest;

// The handler of one block of plain command ids (ids 100 to 2999, 3000 to 5999, ...).
class ICommandBlockHandler {
 public:
  virtual ~ICommandBlockHandler() = default;
  virtual void ExecuteCommand(int32_t id, TCommandManager& manager) = 0;
};

// Show states of a document window.
enum TDocWindowShowState : int32_t {
  dssNormal = 0,
  dssMinimized = 1,
  dssMaximized = 2,
};

// The main window, the document dispatcher and the document windows as commands see them.
class ICommandShell {
 public:
  virtual ~ICommandShell() = default;

  // ---- The document dispatcher ----
  // The active document (nullptr when none).
  virtual TDoc* ActiveDoc() { return nullptr; }
  // The documents with a window, in the dispatcher's order.
  virtual std::vector<TDoc*> Documents() { return {}; }
  // Two documents are shown side by side; the first (0) and the second (1) of them.
  virtual bool SideBySide() const { return false; }
  virtual void SetSideBySide(bool on) { (void)on; }
  virtual TDoc* SideBySideDoc(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // A document project is open.
  virtual bool ProjectOpen() const { return false; }
  // The dispatcher keeps writing data of closed documents.
  virtual bool KeepsClosedWritingData() const { return false; }

  // ---- The main window ----
  // 0 none, 1 Easy Hand, 2 Format Brush, 3 Magnifying Glass, 4 Highlight, 5 Font color,
  // 6 Format Picker.
  virtual int32_t MouseMode() const { return 0; }
  // Marks the interface for the idle refresh; refreshes it at once.
  virtual void InvalidateUI() {}
  virtual void UpdateUI() {}
  // Repaints the command-bar band.
  virtual void RepaintCommandBars() {}
  // Marks the style box of the toolbars for refresh.
  virtual void MarkStyleBoxForRefresh() {}
  // Hides the clip-name and word completion pop-ups.
  virtual void CloseCompletionPopups() {}
  // No modal dialog is up.
  virtual bool MainWindowEnabled() const { return true; }
  virtual bool FullScreen() const { return false; }
  // The view flags in force (rulers, scroll bars, status bar).
  virtual TViewFlags ViewFlags() const;
  // Hides the extended hints the command bars show (after every dispatched hot key).
  virtual void HideAllCommandExtHints() {}
  // The outside thesaurus library was found at start (the default asks the thesaurus bridge
  // of the proofing area); the HTTP library was loaded.
  virtual bool ThesaurusFound() const;
  virtual bool HttpLibraryLoaded() const { return false; }

  // A font format, a paragraph format was copied (Copy font format, Copy paragraph format).
  // The defaults answer from the flags of the shared format store (FormatBrush()).
  virtual bool FontFormatCopied() const;
  virtual bool ParFormatCopied() const;

  // The Ravovi Rora collects clipboard data (the switch of its Collect command).
  virtual bool RaviziBankCollecting() const { return false; }
  virtual void SetRaviziBankCollecting(bool on) { (void)on; }
  // The Paste Special dialog: the clipboard format chosen; false when cancelled.
  virtual bool ExecutePasteSpecialDialog(uint32_t& format) {
    (void)format;
    return false;
  }

  // The Ravovi Rora's document window is visible.
  virtual bool RaviziBankWindowVisible() const { return false; }

  // ---- Document windows ----
  virtual bool AnyDocWindowNotMinimized() const { return false; }
  virtual bool AnyDocWindowMinimizedByMinimizeAll() const { return false; }
  virtual int32_t DocWindowShowState(TDoc& doc) const {
    (void)doc;
    return dssNormal;
  }
  // The document window checks the word at the caret (document flag 38 pushed meanwhile):
  // true when it is misspelt. False for a document without a window.
  virtual bool CheckSpellingAtCaret(TDoc& doc);

  // ---- Hot keys ----
  // Binds every menu of the main window again (captions show the current keys) and
  // refreshes the hints of the document windows' navigation buttons.
  virtual void BindAllMenus() {}
  virtual void RefreshNavButtonHints() {}
  // The system-wide hot keys are given up while the hot keys are edited.
  virtual void UnregisterSystemHotKeys() {}
  virtual void RegisterSystemHotKeys() {}
  // The Hot Keys dialog, modal; true on OK. The default runs THotKeysFrm.
  virtual bool ExecuteHotKeysDialog();

  // ---- The main menu's generated blocks ----
  // The dispatcher exists; its recent documents, first entry first.
  virtual bool DispatcherExists() const { return false; }
  virtual std::vector<std::string> RecentDocuments() const { return {}; }
  // The caption of the document's window.
  virtual std::string DocumentCaption(TDoc& doc) const {
    (void)doc;
    return {};
  }
  // Opens a document, project or picture by name; opens a document by name (format
  // detected): false when that failed (the dispatcher reports why).
  virtual bool OpenByName(const std::string& path) {
    (void)path;
    return false;
  }
  virtual bool OpenDocument(const std::string& path) {
    (void)path;
    return false;
  }

  // ---- Dialogs and windows that commands with a parameter open ----
  // The favourites folder, with a trailing "/" ("" none).
  virtual std::string FavouritesFolder() const { return {}; }
  // The Open Picture dialog: initialFolder (when not empty) becomes its folder and clears
  // its file name; else, when it has no file name yet, it opens in fallbackFolder. False
  // when cancelled; the chosen files in the dialog's order.
  virtual bool ChoosePictureFiles(const std::string& initialFolder,
                                  const std::string& fallbackFolder,
                                  std::vector<std::string>& files) {
    (void)initialFolder;
    (void)fallbackFolder;
    (void)files;
    return false;
  }
  // Shows the Go To window switched to the object kind.
  virtual void ShowGoToWindow(uint8_t objectKind) { (void)objectKind; }
  // The Tabs dialog for the document's default tab width and a tab table (kMixed none) with
  // the stop of an index selected (kMixed none); true on OK with both as chosen.
  virtual bool ExecuteTabsDialog(TTabRequest& request, int32_t selectedStop) {
    (void)request;
    (void)selectedStop;
    return false;
  }
};

// The Control Board's pages, the document map and the Format Palette.
class ICommandPanels {
 public:
  virtual ~ICommandPanels() = default;
  // The style page: the selected style ("" none) and how many paragraphs are formatted with
  // it where they can be selected.
  virtual std::string SelectedStyleName() const { return {}; }
  virtual int32_t SelectedStyleParagraphCount(TDoc& doc) {
    (void)doc;
    return 0;
  }
  // The list page exists; the handle of its selected list (0 none).
  virtual bool ListPageExists() const { return false; }
  virtual uint32_t SelectedList() const { return 0; }
  // The sections page: the selected section's index (-1 none).
  virtual int32_t SelectedSection() const { return -1; }
  // The clip library: its page is shown; its current folder has items; the selected clip's
  // file ("" none).
  virtual bool ClipLibraryPageShown() const { return false; }
  virtual bool ClipFolderHasItems() const { return false; }
  virtual std::string SelectedClipFile() const { return {}; }
  // Items selected in the bookmark, index and selection pages.
  virtual int32_t SelectedBookmarkCount() const { return 0; }
  virtual int32_t SelectedIndexEntryCount() const { return 0; }
  virtual bool SelectionPageItemSelected() const { return false; }
  // The document map: it exists and is shown; its item count; every selected heading can
  // move by delta levels.
  virtual bool DocMapShown() const { return false; }
  virtual int32_t DocMapItemCount() const { return 0; }
  virtual bool DocMapCanShiftLevels(int32_t delta) const {
    (void)delta;
    return false;
  }
  // The Format Palette: empty; the default palette is loaded; its list is shown (and
  // repainted).
  virtual bool FormatPaletteEmpty() const { return true; }
  virtual bool FormatPaletteIsDefault() const { return true; }
  virtual bool FormatPaletteListShown() const { return false; }
  virtual void RepaintFormatPaletteList() {}
  // The key codes of the Format Palette's items (the palette is made first when needed).
  virtual std::vector<uint32_t> FormatPaletteKeys() { return {}; }
  // The Format Palette item with this key (the palette made first when needed): applied to
  // the active document's selection (apply true) or loaded into the Format Brush. False
  // when no item has the key.
  virtual bool UseFormatPaletteItem(uint32_t code, bool apply) {
    (void)code;
    (void)apply;
    return false;
  }
};

// The installed services; never null (a default serves until one is installed). Each setter
// gives the previous one (nullptr for the default).
ICommandShell& CommandShell();
ICommandShell* SetCommandShell(ICommandShell* shell);
ICommandPanels& CommandPanels();
ICommandPanels* SetCommandPanels(ICommandPanels* panels);

// The handler of the block that holds the id (nullptr when none is registered or the id is
// in no block). Registering nullptr removes the block's handler.
ICommandBlockHandler* CommandBlockHandler(int32_t id);
void RegisterCommandBlockHandler(int32_t firstIdOfBlock, ICommandBlockHandler* handler);

}  // namespace qv
