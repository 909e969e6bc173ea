// "Options": the everyday options of the program on six pages (General, View, Edit,
// Load / Save, Colors, Spellcheck), edited on a private copy of the global record. OK copies
// the copy back and applies it; Cancel throws it away. Colour schemes are previewed live while
// the dialog is open and put back exactly on Cancel, as are the font sizes and the optional
// messages that the companion dialogs change in place and the spellchecker files that the
// management dialog changes.
//
// What lies above this area (the companion dialogs, the address books, the one-line name
// dialog, the restart, the main window's commands) is reached through TOptionsEditorHooks,
// which start-up fills; tests fill their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/ColorManager.h"
#include "foundation/Options.h"
#include "foundation/StringLists.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/DlgFmMng.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TColorPalComboBox;

// The pages, in tab order.
enum TOptionsPage : int32_t {
  opGeneral = 0,
  opView = 1,
  opEdit = 2,
  opLoadSave = 3,
  opColors = 4,
  opSpellcheck = 5,
};
inline constexpr int32_t kOptionsPageCount = 6;
// EditOptions opens on the page shown when the dialog last closed.
inline constexpr int32_t kOptionsLastPage = -1;

inline constexpr int32_t kBuiltInSchemeCount = 17;
struct TBuiltInColorScheme {
  const char* Name;
  const char* Colors;  // scheme text
};
const std::array<TBuiltInColorScheme, kBuiltInSchemeCount>& BuiltInColorSchemes();
// The names of the fourteen screen elements, in scheme order.
const std::array<const char*, kColorElementCount>& ColorSchemeItemNames();

struct TNamedScheme {
  std::string Name;
  TColorScheme Scheme;
};

inline constexpr const char* kEmptySchemeNameText = "Please specify name for the color scheme.";
inline constexpr const char* kBuiltInSchemeNameText =
    "\"%s\" is the name of a built-in color scheme of Quorvane.\rYou cannot modify built-in color schemes.";
inline constexpr const char* kBuiltInSchemeDeleteText = "The built-in color schemes of Quorvane cannot be deleted.";
inline constexpr const char* kLoadSettingsQuestion =
    "Do you want to load the settings from \"%s\", and restart Quorvane?";
// The optional messages that couple word completion to spellchecking as one types.
inline constexpr uint8_t kWordCompletionOffMessage = 40, kWordCompletionOnMessage = 41;
inline constexpr const char* kDocFolderPrompt = "Choose a home folder for your Quorvane documents:";
inline constexpr const char* kSettingsFileFilter = "INI files (*.ini)|*.ini";

// The seams of the editor. An unset companion or name dialog does nothing; an unset file,
// folder or colour chooser uses the framework's own dialog.
struct TOptionsEditorHooks {
  // The companion dialogs; each edits the global data in place and is true on OK.
  std::function<bool()> FontSizes, OptionalMessages, DocumentFormats, BackupFiles;
  std::function<void()> AddressBooks;
  // The spellchecker management dialog (default: ShowSpellcheckersDialog).
  std::function<void()> Spellcheckers;
  // The one-line text dialog with its caption; check keeps it open when false.
  std::function<bool(std::string& text, const std::string& caption, std::function<bool(std::string&)> check)>
      EditName;
  std::function<bool(uint32_t& color)> PickColor;
  std::function<bool(const std::string& prompt, std::string& folder)> BrowseFolder;
  // The settings file to write or read; the name comes in as the proposal (folder and name).
  std::function<bool(std::string& file)> ChooseSaveFile, ChooseLoadFile;
  std::function<void(const std::vector<std::string>& arguments)> RequestRestart;
  std::function<void(int32_t command)> ExecuteCommand;
  // The main window shows full-screen mode.
  std::function<bool()> FullScreen;
  // After Exit: the run is ending (false: the user kept the program open, so no restart).
  // Unset: the main window's close has posted the quit message.
  std::function<bool()> ProgramExiting;
  // A command's hint (the favourite-font box shows the toolbar font box's).
  std::function<std::string(int32_t command)> CommandHint;
  // The main window is told that the editor is open (and closed again).
  std::function<void(bool open)> EditorOpen;
};
TOptionsEditorHooks& OptionsEditorHooks();

class TOptionsEditorForm : public TStdDlgForm {
 public:
  TOptionsEditorForm(TComponent* owner, const TOptions& options);

  TPageControl* PageControl = nullptr;
  // General.
  TCheckBox* NewDocChkBx = nullptr;
  TCheckBox* TemplWndChkBx = nullptr;
  TCheckBox* ContNumChkBx = nullptr;
  TCheckBox* FullPathsChkBx = nullptr;
  TCheckBox* UpdFldsChkBx = nullptr;
  TCheckBox* FavFontsChkBx = nullptr;
  TUpDownEdit* HistEdt = nullptr;
  TComboBox* MeasureCmbBx = nullptr;
  TEdit* UsrNameEdt = nullptr;
  TButton* FavFntBtn = nullptr;
  TButton* FntSizesBtn = nullptr;
  TButton* OptionalMsgBtn = nullptr;
  TButton* FormatsBtn = nullptr;
  TButton* AdrBkBtn = nullptr;
  // View.
  std::array<TCheckBox*, 7> SymbChkBx{};
  TCheckBox* AllSymbChkBx = nullptr;
  std::array<TCheckBox*, 8> FullScreenChkBx{};
  TComboBox* FldShadingCmbBx = nullptr;
  TCheckBox* PicPlchldChkBx = nullptr;
  TCheckBox* CenteredDraftChkBx = nullptr;
  TCheckBox* HideDocBarChkBx = nullptr;
  // Edit.
  TCheckBox* SelWholeWordsChkBx = nullptr;
  TCheckBox* AnticipatoryChkBx = nullptr;
  TCheckBox* FmtWithoutSelChkBx = nullptr;
  TCheckBox* UrlsAsWordsChkBx = nullptr;
  TCheckBox* TabLstLvlChkBx = nullptr;
  TCheckBox* CtrlClickChkBx = nullptr;
  TCheckBox* DragDropChkBx = nullptr;
  TCheckBox* GroupUndoChkBx = nullptr;
  TCheckBox* UndoAfterSaveChkBx = nullptr;
  TCheckBox* FindWordChkBx = nullptr;
  TCheckBox* SmartCutChkBx = nullptr;
  TCheckBox* ClipHistChkBx = nullptr;
  TColorPalComboBox* HLinkColorCmbBx = nullptr;
  TCheckBox* HLinkULineChkBx = nullptr;
  // Load / Save.
  TCheckBox* SuperCmpctChkBx = nullptr;
  TCheckBox* FileNameFromDocChkBx = nullptr;
  TCheckBox* ReloadDocsChkBx = nullptr;
  TCheckBox* OfferPropChkBx = nullptr;
  TCheckBox* SaveCaretChkBx = nullptr;
  TCheckBox* AutoSaveChkBx = nullptr;
  TUpDownEdit* AutoSaveEdt = nullptr;
  TCheckBox* UseDocFolderChkBx = nullptr;
  TEdit* DocFolderEdt = nullptr;
  TButton* BrowseFldrBtn = nullptr;
  TCheckBox* HLinksInPlaceChkBx = nullptr;
  TCheckBox* DownloadImgsChkBx = nullptr;
  TButton* BackupBtn = nullptr;
  // Colors.
  TComboBox* SchemeCmbBx = nullptr;
  TButton* SaveSchemeBtn = nullptr;
  TButton* DelSchemeBtn = nullptr;
  TListBox* ItemLstBx = nullptr;
  TColorPalComboBox* ItemColorCmbBx = nullptr;
  TCheckBox* SmartColorsChkBx = nullptr;
  // Spellcheck: the boxes of the bits 0x01 ... 0x100 (none for 0x20).
  std::array<TCheckBox*, 8> SpellChkBx{};
  TButton* SpellcheckersBtn = nullptr;
  // Below the pages.
  TButton* SaveSettingsBtn = nullptr;
  TButton* LoadSettingsBtn = nullptr;
  TDlgFormManager DlgFormManager;

  // The edited copy of the options.
  TOptions Record;
  TStringList FavoriteFonts;
  // The 17 built-in schemes, then the user's.
  std::vector<TNamedScheme> Schemes;
  TColorScheme WorkingScheme;
  std::string CustomSchemeName;
  bool FavoritesChanged = false;
  bool ColorsPreviewed = false;
  // Load from File asked for a restart.
  bool RestartRequested = false;

  TCheckBox* SpellAsYouTypeChkBx() const { return SpellChkBx[6]; }
  TCheckBox* UnderlineChkBx() const { return SpellChkBx[7]; }
  int32_t SelectedItem() const;
  void SelectItem(int32_t item);
  // The last scheme of that name (case-sensitive) among all or only the built-in ones; -1.
  int32_t FindScheme(const std::string& name, bool builtInsOnly) const;
  // The name Save As proposes.
  std::string ProposedSchemeName() const;

  void DlgFormManagerGetDataFromControls(TControl* sender);
  void DlgFormManagerSetDataToControls();
  void ControlChange(TControl* sender);
  void ViewAllSymbChkBxClick(TControl* sender);
  void AutoSavingCheckBoxClick(TControl* sender);
  void BrowseFldrBtnClick(TControl* sender);
  void FavFntBtnClick(TControl* sender);
  void CompanionBtnClick(TControl* sender);
  void ColorSchemeCmbBxChange(TControl* sender);
  void ColorElementLstBxDblClick(TControl* sender);
  void ColorElementLstBxDrawItem(int32_t index, const TRect& rect);
  void PreviewColors();
  void SaveColSchemeAsBtnClick(TControl* sender);
  void DelColSchemeBtnClick(TControl* sender);
  void SaveSettingsBtnClick(TControl* sender);
  void LoadSettingsBtnClick(TControl* sender);
  void DlgButtonClick(TControl* sender) override;

 private:
  bool special_ = false;  // a special sender is being handled
};

// The editor on a page (kOptionsLastPage: the one shown when it last closed); true on OK.
bool EditOptions(int32_t page);
// The running editor while EditOptions shows it, else nullptr.
TOptionsEditorForm* RunningOptionsEditor();
// The page and colour item the next EditOptions starts from (not saved between runs).
int32_t& OptionsEditorLastPage();
int32_t& OptionsEditorLastItem();
// Commands 640 (the last page) and 831 (Spellcheck): 1 on OK, 0 on Cancel, -1 for another
// command.
int32_t ExecuteOptionsCommand(int32_t command);

}  // namespace qv
