/*
 * Builds and runs the options editor, a modal form of six pages that edits a copy of the global
 * options. Each control event goes through DlgFormManager, which calls back to read the controls
 * into Record and to show Record in the controls again, so Record stays the form's current state.
 * The colour schemes, the working colours and the favourite fonts lie beside Record as copies of
 * their own. Some edits reach the program before OK: colour previews and the companion dialogs for
 * font sizes and messages write to the options holder. EditOptions therefore keeps the old values
 * first, then commits the form's copies on OK or puts the kept values back. Loading settings from
 * a file ends the run as a cancel and asks for a restart.
 */
#include "dialogs/OptionsEditor.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "dialogs/DialogParts.h"
#include "dialogs/EditColPal.h"
#include "dialogs/InsertSymbol.h"
#include "dialogs/SpellcheckersDialog.h"
#include "dialogs/StrLstEdit.h"
#include "document/model/FontManager.h"
#include "foundation/ClipThumbnailsHook.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UiHelpers.h"
#include "framework/CaptionFit.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"
#include "platform/window/Window.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/SpellcheckerChanges.h"

namespace qv {

namespace {

using dialog_parts::CancelButton;
using dialog_parts::PlaceList;

// The constructor puts these into Schemes first and in this order, so an index below
// kBuiltInSchemeCount means a built-in scheme there and in the scheme combo. Saving, deleting and
// committing the user's schemes all rest on that boundary.
constexpr std::array<TBuiltInColorScheme, kBuiltInSchemeCount> kBuiltInSchemes = {{
    {"Standard", ""},
    {"Deep Blue",
     "00FFFF0000FFCC9900FFFFFF0080000000E0C1B800F1A99400FFFFFF00CA0E0400B8941600C4B65500FD1C540000FFFF00808080FFFFFFFF"},
    {"Mustard Mood",
     "00FF0000FFFFFFFF00FFFF000099C6C8006262620000800000C0C0C000ABB72000BBE16A00D9D373000000FFFFFFFFFF0000FFFFFFFFFFFF"},
    {"Tomato Rhapsody",
     "00D6D66DFFFFFFFF00FFFFFF000404DB00FFFFFF000000800000FFFF0031B5CC003AB14D0097CC80000112E2000000000000FFFF00FFFF00"},
    {"Cucumber Paradise",
     "00800000FFFFFFFF008000000094B8270000FFFF00EEC41C00808000007ABB4F006488700086DF6C008000000000000000808080000000FF"},
    {"Titanic Silence",
     "00800000FFFFFFFF0080000000C0C0C00040404000DDDFDB008080000097919100B3ACAC00CBC9C90068686800FF000000FFFFFF000000FF"},
    {"Lilac Mist",
     "FFFFFFFFFFFFFFFFFFFFFFFF00F1C5C60049370C00EB7A9E00CD3A6A00E3C99DFFFFFFFF00C5B127FFFFFFFFFFFFFFFF00FFFF00"},
    {"Ostral Wind",
     "FFFFFFFFFFFFFFFFFFFFFFFF00E4DF0EFFFFFFFF0096833400FF000000DAC52C00B8AB34FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
    {"Sleepwalker's Fantasy",
     "00FFFFFF000000000000FFFF0000000000E3FFE30080800000C9C9C900B0AE4600000000008080800000FF0000FFFFFF0017D8E80000FF80"},
    {"Arctic Kiss",
     "00000000FFFFFFFF00FF000000FCF3E40026151100F1C29400CD917E00FD8E8800E7BE3400FFFFFF00FD1C540000000000C0C0C0FFFFFFFF"},
    {"Desert Soul", "00455EA5FFFFFFFF001313D700D1F8FC006800D000A4AA55FFFFFFFF00B7C0E100788CC700C9F3F5"},
    {"Shark Mouth",
     "00B12E79FFFFFFFF000000FF00D0CCB0000606FF00BFCCFDFFFFFFFF00D5ACB500FFFFFF007791F7FFFFFFFFFFFFFFFFFFFFFFFF00FFFF00"},
    {"Green Dream",
     "00000000FFFFFFFF0000000000E4FFD90080800000D2D1BDFFFFFFFF000BE005003AA63500FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000FF"},
    {"Coconut Nature", "00FFCC9900CC99FF00FFFFFF0040008000DCABDE007B8E8100FFFFFF00007DC80000B1EC"},
    {"Last Day of Pompeii", "FFFFFFFFFFFFFFFF000000CA00ADB0CD002D2D5E00B0D8FFFFFFFFFF000E25F300DBFFFF00B1B7FE00C5254500000000"},
    {"Simply Pink", "003F4594FFFFFFFF00FF000000EBD7FF003D67E700B4B4CD001C768C0033BBFD00007AF400FFFFFF0000000000000000"},
    {"Plum Aroma", "00D9D9FF00FFFFCC0000FF00009E6F0C0011F10500C5B57E007B063500FF9C3900D96C0000EAD2C80000000000000000"},
}};

// Row i of the item list is colour element i: the same number indexes WorkingScheme.Colors, so
// this order must match the scheme's element order.
constexpr std::array<const char*, kColorElementCount> kSchemeItemNames = {
    "Auto Text",         "Selection",          "Special Symbol",          "Page Background",
    "Page Margin Border", "Interpage Space",   "Page Border",             "Ruler Background",
    "Ruler Left/Right Margin", "Ruler Core",   "Ruler Text",              "Ruler Tab Position",
    "Ruler Grayed Tab Position", "Ruler New Tab Position"};

// The spelling bits of the Spellcheck page's boxes, in their order.
constexpr std::array<uint16_t, 8> kSpellBoxBits = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80, 0x100};
// The favourite fonts are font names of the system's 8-bit code page.
constexpr uint32_t kFavoriteFontsLanguage = 0x0409;
// The toolbar's font box (its item hint is shared with the favourites list).
constexpr int32_t kFontBoxCommandTag = 212100;
// EditOptions sends both through the ExecuteCommand hook: the exit for a requested restart, the
// full-screen command to apply changed full-screen elements.
constexpr int32_t kExitCommand = 360, kFullScreenCommand = 7000;
// The colour combo's automatic entries.
constexpr uint32_t kUnsetColorValue = 0xFFFFFFFFu;

// Set by EditOptions for the time of its modal run and null otherwise. A nested run puts the outer
// form back when it ends.
TOptionsEditorForm* gRunning = nullptr;

// A box made here gets no click handler. The constructor's check lambda adds the common one; the
// "All" and "Safeguard every" boxes call this directly because they have handlers of their own.
TCheckBox* OptionsCheck(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                        const std::string& caption) {
  return PlaceControl<TCheckBox>(owner, parent, left, top, width, 17, caption);
}

// The form owns the sheet, so nothing here has to delete it; SetPageControl is what makes it a
// page of the control.
TTabSheet* OptionsSheet(TComponent* owner, TPageControl* pages, const char* caption) {
  auto* sheet = new TTabSheet(owner);
  sheet->SetCaption(caption);
  sheet->SetPageControl(pages);
  return sheet;
}

// The folder without its trailing separator.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // A lone "/" is kept, since stripping it would leave no folder at all, and an empty folder stays
  // empty. "a/b//" becomes "a/b".
  return folder;
}

// file carries the proposal in and the choice out, and stays as it was when the dialog is
// cancelled. Loading proposes the folder alone; saving proposes the file name too.
bool DefaultFileChoice(std::string& file, bool save) {
  TOpenDialog* dialog = save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr);
  // A folder must come with its trailing separator: the parent path of "a/b/" is "a/b", while that
  // of "a/b" would be "a" and the dialog would open one level too high.
  const std::filesystem::path proposal(file);
  dialog->SetInitialDir(proposal.parent_path().string());
  dialog->SetFileName(save ? proposal.filename().string() : std::string());
  dialog->SetDefaultExt("ini");
  dialog->SetFilter(kSettingsFileFilter);
  dialog->SetTitle(save ? "Save Settings to File..." : "Load Settings from File...");
  // The flag is added to the dialog's own options: saving asks before it overwrites a file,
  // loading accepts only a file that exists.
  dialog->SetOptions(dialog->Options() | (save ? ofOverwritePrompt : ofFileMustExist));
  // An OK without a file name counts as a cancel, so a true result comes with a usable name.
  const bool chosen = dialog->Execute() && !dialog->GetFileName().empty();
  if (chosen) file = dialog->GetFileName();
  delete dialog;
  return chosen;
}

// The main window's close ends the run with a quit message and stays shown until the loop
// takes it; without one the user kept the program open.
bool QuitPosted() {
  // PM_NOREMOVE only looks at the queue. Taking the message out here would rob the main loop of
  // the quit it has to end on. The filter from WM_QUIT to WM_QUIT leaves the other messages out of
  // account.
  win::MSG message;
  return win::PeekMessageA(message, win::HWND(), win::WM_QUIT, win::WM_QUIT, win::PM_NOREMOVE);
}

}  // namespace

const std::array<TBuiltInColorScheme, kBuiltInSchemeCount>& BuiltInColorSchemes() { return kBuiltInSchemes; }
const std::array<const char*, kColorElementCount>& ColorSchemeItemNames() { return kSchemeItemNames; }

// One set of hooks for the whole program, built at the first call and handed out by reference, so
// whoever installs them writes straight into it. The callers here test a hook before they call it.
TOptionsEditorHooks& OptionsEditorHooks() {
  static TOptionsEditorHooks hooks;
  return hooks;
}

// Kept between runs until the program ends. EditOptions writes it when a form closes, by OK or
// Cancel, and falls back on it for a page number out of range.
int32_t& OptionsEditorLastPage() {
  static int32_t page = 0;
  return page;
}

// The colour element selected when the last editor closed, selected again by the next run.
int32_t& OptionsEditorLastItem() {
  static int32_t item = 0;
  return item;
}

// Null while no editor is running.
TOptionsEditorForm* RunningOptionsEditor() { return gRunning; }

// The order of the steps matters: the scheme list is filled before the combo that mirrors it, all
// controls exist before the manager's callbacks are set, and the first SetDataToControls comes
// last because it touches every page.
TOptionsEditorForm::TOptionsEditorForm(TComponent* owner, const TOptions& options)
    : TStdDlgForm(owner), Record(options) {
  SetCaption("Options");
  SetHelpContext(24000);
  SetClientSize(486, 412);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  // The font dialog edits this copy; the font manager's own list changes only when EditOptions
  // commits on OK. Without a font manager the list starts empty.
  if (TFontManager* fonts = FontManager()) FavoriteFonts.Assign(fonts->FontHistory());
  for (const TBuiltInColorScheme& builtIn : kBuiltInSchemes) {
    TNamedScheme scheme{builtIn.Name, {}};
    TColorScheme::FromText(scheme.Scheme, builtIn.Colors);
    Schemes.push_back(std::move(scheme));
  }
  // The user's schemes follow the built-in ones, so the first of them has the index
  // kBuiltInSchemeCount.
  for (const TNamedColorScheme& user : OptionsHolder().Data().UserSchemes) {
    TNamedScheme scheme{user.Name, {}};
    TColorScheme::FromText(scheme.Scheme, user.Data);
    Schemes.push_back(std::move(scheme));
  }
  // The working colours need not match a listed scheme; in that case the scheme combo shows no
  // selection.
  WorkingScheme = CurrentColorScheme();

  PageControl = PlaceControl<TPageControl>(this, this, 8, 8, 470, 360);
  TTabSheet* general = OptionsSheet(this, PageControl, "General");
  TTabSheet* view = OptionsSheet(this, PageControl, "View");
  TTabSheet* edit = OptionsSheet(this, PageControl, "Edit");
  TTabSheet* loadSave = OptionsSheet(this, PageControl, "Load / Save");
  TTabSheet* colors = OptionsSheet(this, PageControl, "Colors");
  TTabSheet* spelling = OptionsSheet(this, PageControl, "Spellcheck");
  PageControl->SetActivePage(general);
  std::vector<TCheckBox*> boxes;
  // Boxes made through this lambda are collected, and the loop near the end of the constructor
  // gives them all ControlChange. A box that needs its own handler must not be made here, as that
  // loop would replace the handler.
  auto check = [&](TWinControl* parent, int32_t left, int32_t top, int32_t width, const std::string& caption) {
    TCheckBox* box = OptionsCheck(this, parent, left, top, width, caption);
    boxes.push_back(box);
    return box;
  };

  // ---- General ----
  NewDocChkBx = check(general, 12, 12, 420, "Create a &new document at startup");
  TemplWndChkBx = check(general, 12, 34, 420, "Always show tem&plates window");
  ContNumChkBx = check(general, 12, 56, 420, "&Continuous numeration");
  FullPathsChkBx = check(general, 12, 78, 420, "Show &full paths");
  UpdFldsChkBx = check(general, 12, 100, 420, "&Update fields on print");
  FavFontsChkBx = check(general, 12, 122, 420, "Use M&y Favorite Fonts only");
  HistEdt = PlaceControl<TUpDownEdit>(this, general, 230, 152, 60, 21);
  HistEdt->SetNrOfDigitsAfterSeparator(0);
  HistEdt->Increment = 1;
  HistEdt->Min = 0;
  HistEdt->Max = 30;
  HistEdt->AttachUpDown();
  PlaceLabel(this, general, 12, 155, "Number of items in the &histories:", HistEdt);
  // The row number is stored as General.Measurements, 0 for centimeters up to 4 for millimeters,
  // so the rows cannot be reordered without changing the meaning of stored options.
  MeasureCmbBx = PlaceList(this, general, 230, 182, 140, {"Centimeters", "Inches", "Points", "Picas", "Millimeters"});
  PlaceLabel(this, general, 12, 185, "&Measurement system:", MeasureCmbBx);
  UsrNameEdt = PlaceControl<TEdit>(this, general, 230, 212, 200, 21);
  PlaceLabel(this, general, 12, 215, "U&ser name:", UsrNameEdt);
  FavFntBtn = PlaceControl<TButton>(this, general, 12, 250, 140, 25, "My Fa&vorite Fonts...");
  FntSizesBtn = PlaceControl<TButton>(this, general, 158, 250, 130, 25, "Font Si&zes...");
  OptionalMsgBtn = PlaceControl<TButton>(this, general, 294, 250, 140, 25, "Option&al Messages...");
  FormatsBtn = PlaceControl<TButton>(this, general, 12, 282, 140, 25, "F&ormats && Templates...");
  AdrBkBtn = PlaceControl<TButton>(this, general, 158, 282, 130, 25, "Address &Books...");
  FavFntBtn->OnClick = [this](TControl* s) { FavFntBtnClick(s); };
  for (TButton* button : {FntSizesBtn, OptionalMsgBtn, FormatsBtn, AdrBkBtn, })
    button->OnClick = [this](TControl* s) { CompanionBtnClick(s); };

  // ---- View ----
  PlaceLabel(this, view, 12, 8, "Special symbols:");
  // Box i stands for bit i of View.SpecSymbTypesEx, so the order of the captions is the order of
  // the bits. The seven boxes cover bits 0 to 6; bit 7 has no box.
  const char* symbols[7] = {"&Tab characters",       "&Spaces",       "&Paragraph end marks",
                            "Optional h&yphens",     "Book&mark delimiters",
                            "F&ootnote/endnote automatic marks", "Inde&x entries"};
  for (size_t i = 0; i < SymbChkBx.size(); ++i)
    SymbChkBx[i] = check(view, 20, 26 + static_cast<int32_t>(i) * 20, 210, symbols[i]);
  // Not one of the collected boxes: it has no field in the record, and its click sets the seven
  // symbol bits at once.
  AllSymbChkBx = OptionsCheck(this, view, 20, 168, 210, "&All");
  AllSymbChkBx->OnClick = [this](TControl* s) { ViewAllSymbChkBxClick(s); };
  PlaceLabel(this, view, 240, 8, "\"Full Screen\" mode hides:");
  // Box i stands for bit i of View.FS_GUI, but inverted: a checked box means hidden, which is a
  // cleared bit.
  const char* elements[8] = {"Main m&enu", "Too&lbars",   "&Rulers",   "Scroll&bars",
                             "&Control Board", "Docume&nt Bar", "Stat&us bar", "&Windows Taskbar"};
  for (size_t i = 0; i < FullScreenChkBx.size(); ++i)
    FullScreenChkBx[i] = check(view, 248, 26 + static_cast<int32_t>(i) * 20, 190, elements[i]);
  // The row number is stored as View.FldShading, 0 to 2.
  FldShadingCmbBx =
      PlaceList(this, view, 120, 204, 310, {"Never", "When the \"Special Symbols\" mode is on", "Always"});
  PlaceLabel(this, view, 12, 207, "&Field shading:", FldShadingCmbBx);
  PicPlchldChkBx = check(view, 12, 240, 420, "Picture placehol&ders");
  CenteredDraftChkBx = check(view, 12, 262, 420, "Centered Draft &view");
  HideDocBarChkBx = check(view, 12, 284, 420, "&Hide Document Bar for single document");

  // ---- Edit ----
  SelWholeWordsChkBx = check(edit, 12, 12, 210, "Select &whole words automatically");
  AnticipatoryChkBx = check(edit, 12, 34, 210, "A&nticipatory scrolling");
  FmtWithoutSelChkBx = check(edit, 12, 56, 210, "F&ormat without selection");
  UrlsAsWordsChkBx = check(edit, 12, 78, 210, "&Treat Internet addresses as words");
  TabLstLvlChkBx = check(edit, 12, 100, 210, "Tab and &Backspace change list levels");
  CtrlClickChkBx = check(edit, 12, 122, 210, "Us&e Ctrl+Click to follow hyperlink");
  DragDropChkBx = check(edit, 236, 12, 200, "&Drag && Drop");
  GroupUndoChkBx = check(edit, 236, 34, 200, "&Group undo");
  UndoAfterSaveChkBx = check(edit, 236, 56, 200, "Undo &after save");
  FindWordChkBx = check(edit, 236, 78, 200, "&Find word at cursor");
  SmartCutChkBx = check(edit, 236, 100, 200, "&Smart Cut && Paste");
  ClipHistChkBx = check(edit, 236, 122, 200, "Clipboard &History");
  PlaceLabel(this, edit, 12, 164, "Default formatting for hyperlinks");
  HLinkColorCmbBx = PlaceControl<TColorPalComboBox>(this, edit, 70, 186, 120, 21);
  PlaceLabel(this, edit, 20, 189, "Color:", HLinkColorCmbBx);
  // The automatic entry's value goes into Edit.HLinkColor as it is and comes back the same way,
  // without the conversion the scheme colours need.
  HLinkColorCmbBx->Pal().Specials[0] = {kAutomaticColor, 0, "Auto"};
  HLinkULineChkBx = check(edit, 210, 188, 200, "&Underline");
  HLinkColorCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };

  // ---- Load / Save ----
  SuperCmpctChkBx = check(loadSave, 12, 12, 420, "Save s&upercompact RTF documents");
  FileNameFromDocChkBx = check(loadSave, 12, 34, 420, "E&xtract file name from document");
  ReloadDocsChkBx = check(loadSave, 12, 56, 420, "Re&load open documents at startup");
  OfferPropChkBx = check(loadSave, 12, 78, 420, "Offer document prop&erties on saving");
  SaveCaretChkBx = check(loadSave, 12, 100, 420, "Save cursor &position");
  // Like the "All" box this one has no field of its own: it is checked when the stored number of
  // minutes is not 0.
  AutoSaveChkBx = OptionsCheck(this, loadSave, 12, 124, 112, "&Safeguard every");
  AutoSaveChkBx->OnClick = [this](TControl* s) { AutoSavingCheckBoxClick(s); };
  AutoSaveEdt = PlaceControl<TUpDownEdit>(this, loadSave, 126, 122, 36, 21);
  AutoSaveEdt->SetNrOfDigitsAfterSeparator(0);
  AutoSaveEdt->Increment = 1;
  AutoSaveEdt->Min = 0;
  AutoSaveEdt->Max = 120;
  AutoSaveEdt->AttachUpDown();
  TLabel* minutes = PlaceLabel(this, loadSave, 182, 125, "minutes (against system failure && crashes)");
  // Automatic sizing goes off before the bounds are set, so that the label keeps the width given
  // to it.
  minutes->SetAutoSize(false);
  minutes->SetBounds(182, 125, 280, 15);
  UseDocFolderChkBx = check(loadSave, 12, 156, 420, "Suggest saving &documents to:");
  DocFolderEdt = PlaceControl<TEdit>(this, loadSave, 30, 178, 316, 21);
  // The folder changes only through the Browse button. The text shown lacks the trailing separator
  // and is not read back into the record.
  DocFolderEdt->SetReadOnly(true);
  BrowseFldrBtn = PlaceControl<TButton>(this, loadSave, 352, 177, 80, 23, "B&rowse...");
  BrowseFldrBtn->OnClick = [this](TControl* s) { BrowseFldrBtnClick(s); };
  HLinksInPlaceChkBx = check(loadSave, 12, 212, 420, "Open &hyperlinks to supported documents in Quorvane");
  DownloadImgsChkBx = check(loadSave, 12, 234, 420, "Download images from the &Web");
  BackupBtn = PlaceControl<TButton>(this, loadSave, 12, 270, 120, 25, "&Backup Files...");
  BackupBtn->OnClick = [this](TControl* s) { CompanionBtnClick(s); };

  // ---- Colors ----
  SchemeCmbBx = PlaceControl<TComboBox>(this, colors, 12, 28, 250, 21);
  SchemeCmbBx->SetStyle(csDropDownList);
  SchemeCmbBx->SetDropDownCount(20);
  PlaceLabel(this, colors, 12, 10, "Color &Scheme:", SchemeCmbBx);
  // Combo row i is Schemes[i]. Whatever adds or removes a scheme must do so in both, or a
  // selection would stand for the wrong colours.
  for (const TNamedScheme& scheme : Schemes) SchemeCmbBx->Items()->Add(scheme.Name);
  SchemeCmbBx->OnChange = [this](TControl* s) { ColorSchemeCmbBxChange(s); };
  SaveSchemeBtn = PlaceControl<TButton>(this, colors, 270, 26, 80, 25, "Sa&ve As...");
  DelSchemeBtn = PlaceControl<TButton>(this, colors, 356, 26, 80, 25, "&Delete");
  SaveSchemeBtn->OnClick = [this](TControl* s) { SaveColSchemeAsBtnClick(s); };
  DelSchemeBtn->OnClick = [this](TControl* s) { DelColSchemeBtnClick(s); };
  ItemLstBx = PlaceControl<TListBox>(this, colors, 12, 80, 250, 220);
  PlaceLabel(this, colors, 12, 62, "&Item:", ItemLstBx);
  ItemLstBx->SetStyle(lbOwnerDrawFixed);
  ItemLstBx->SetItemHeight(15);
  for (const char* name : kSchemeItemNames) ItemLstBx->Items()->Add(name);
  ItemLstBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    ColorElementLstBxDrawItem(index, rect);
  };
  // Selecting another element goes through the manager too, so that the colour combo is refilled
  // with the new element's colour.
  ItemLstBx->OnClick = [this](TControl* s) { ControlChange(s); };
  ItemLstBx->OnDblClick = [this](TControl* s) { ColorElementLstBxDblClick(s); };
  ItemColorCmbBx = PlaceControl<TColorPalComboBox>(this, colors, 270, 80, 166, 21);
  PlaceLabel(this, colors, 270, 62, "&Color:", ItemColorCmbBx);
  // The entry for an element without a colour of its own. SetDataToControls gives it the selected
  // element's default colour to display.
  ItemColorCmbBx->Pal().Specials[0] = {kUnsetColorValue, 0, "System Color"};
  ItemColorCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  SmartColorsChkBx = check(colors, 12, 310, 420, "Opti&mize onscreen contrast of text colors");
  SelectItem(0);

  // ---- Spellcheck ----
  const char* spellCaptions[8] = {"Ignore &capitalized words",     "Ignore &all-caps words",
                             "Ignore words with &numbers",    "Ignore words with &mixed case",
                             "Ignore &Internet and file addresses", "Report &doubled words",
                             "Spellcheck As-You-&Type",       "&Underline misspellings"};
  // The last box, "Underline misspellings", is indented because it depends on the As-You-Type box
  // above it and is disabled while that one is off.
  for (size_t i = 0; i < SpellChkBx.size(); ++i)
    SpellChkBx[i] = check(spelling, i == 7 ? 30 : 12, 12 + static_cast<int32_t>(i) * 22, 420, spellCaptions[i]);
  SpellcheckersBtn = PlaceControl<TButton>(this, spelling, 12, 200, 180, 25, "&Spellcheckers && Dictionaries...");
  SpellcheckersBtn->OnClick = [this](TControl*) {
    if (OptionsEditorHooks().Spellcheckers)
      OptionsEditorHooks().Spellcheckers();
    else
      ShowSpellcheckersDialog();
  };

  // ---- Below the pages ----
  SaveSettingsBtn = PlaceControl<TButton>(this, this, 8, 380, 100, 23, "Save to File...");
  LoadSettingsBtn = PlaceControl<TButton>(this, this, 114, 380, 110, 23, "Load from File...");
  SaveSettingsBtn->OnClick = [this](TControl* s) { SaveSettingsBtnClick(s); };
  LoadSettingsBtn->OnClick = [this](TControl* s) { LoadSettingsBtnClick(s); };
  // Every page's captions in the dialog's font (a check box in a column wraps when its
  // caption is wider than the column).
  FitCaptions(*this);

  // The handlers are attached after all the controls are built, so ControlChange cannot run on a
  // half-built form through these boxes.
  for (TCheckBox* box : boxes) box->OnClick = [this](TControl* s) { ControlChange(s); };
  for (TComboBox* box : {MeasureCmbBx, FldShadingCmbBx}) box->OnChange = [this](TControl* s) { ControlChange(s); };
  UsrNameEdt->OnChange = [this](TControl* s) { ControlChange(s); };
  for (TUpDownEdit* e : {HistEdt, AutoSaveEdt}) {
    // Registered edits take part in ValidateAll and in the CanGetEdit and CanSetEdit tests. A new
    // number field has to be added here as well.
    DlgFormManager.AddEdit(e);
    e->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  }
  // From here on the manager decides when the form is read and when it is written; the handlers
  // call it rather than the two functions directly.
  DlgFormManager.OnSetDataToControls = [this] { DlgFormManagerSetDataToControls(); };
  DlgFormManager.OnGetDataFromControls = [this](TControl* s) { DlgFormManagerGetDataFromControls(s); };
  // Stored values outside the ranges still show.
  for (TValidationEdit* e : DlgFormManager.Edits()) e->CheckRange = false;
  DlgFormManager.SetDataToControls();
  // Checking is back on only after the first fill, so what the user types is held to the ranges
  // while a stored 50 in the histories field, whose limit is 30, could still be shown.
  for (TValidationEdit* e : DlgFormManager.Edits()) e->CheckRange = true;
}

// Falls back to element 0 when no row is selected, so callers can index the colour array with the
// result unchecked.
int32_t TOptionsEditorForm::SelectedItem() const {
  const int32_t item = ItemLstBx->GetItemIndex();
  return item >= 0 && item < kColorElementCount ? item : 0;
}

// Only moves the selection. The caller has to refresh the colour combo, as EditOptions does by
// calling ControlChange with the list.
void TOptionsEditorForm::SelectItem(int32_t item) {
  ItemLstBx->SetItemIndex(std::clamp(item, 0, kColorElementCount - 1));
}

// Names are compared exactly, case included. The search runs from the end, so of two schemes with
// one name the later is found; with builtInsOnly it stops at the boundary of the built-in schemes.
// The result is -1 when no name matches.
int32_t TOptionsEditorForm::FindScheme(const std::string& name, bool builtInsOnly) const {
  const int32_t count = builtInsOnly ? std::min<int32_t>(kBuiltInSchemeCount, static_cast<int32_t>(Schemes.size()))
                                     : static_cast<int32_t>(Schemes.size());
  for (int32_t i = count - 1; i >= 0; --i)
    if (Schemes[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

// The name of the selected user scheme comes first, so that saving again proposes to update it.
// Otherwise the first free number is taken: with "Color Scheme 1" and "Color Scheme 3" in the list
// the result is "Color Scheme 2".
std::string TOptionsEditorForm::ProposedSchemeName() const {
  if (!CustomSchemeName.empty()) return CustomSchemeName;
  for (int32_t number = 1;; ++number) {
    const std::string name = "Color Scheme " + std::to_string(number);
    if (FindScheme(name, false) < 0) return name;
  }
}

// Reads all the controls whichever one changed. The sender matters only for the colours, where the
// combo's value belongs to the selected element and may be stored only when the combo itself
// changed.
void TOptionsEditorForm::DlgFormManagerGetDataFromControls(TControl* sender) {
  DlgFormManager.ProtectInvalidEdits();
  TOptions& r = Record;
  // General.
  r.General.NewDocAtStartUp = NewDocChkBx->Checked();
  r.General.AlwaysShowTemplWnd = TemplWndChkBx->Checked();
  r.General.NewDocsContNum = ContNumChkBx->Checked();
  r.General.FullPaths = FullPathsChkBx->Checked();
  r.General.UpdFlds = UpdFldsChkBx->Checked();
  r.General.FavFonts = FavFontsChkBx->Checked();
  // When the manager does not allow the edit to be read, the record keeps its former number.
  if (DlgFormManager.CanGetEdit(HistEdt)) r.General.DocsToKeep = HistEdt->Value();
  // No selection means that the stored value is outside the list. It is left alone, so opening the
  // editor and pressing OK does not change it.
  if (MeasureCmbBx->GetItemIndex() >= 0) r.General.Measurements = static_cast<uint8_t>(MeasureCmbBx->GetItemIndex());
  r.General.UsrName = UsrNameEdt->GetCaption();
  // View: a checked symbol box keeps its bit; a checked full-screen box clears it.
  uint8_t symbols = 255;
  // Starting from 255, only the boxes' seven bits can be cleared. With the first box alone
  // unchecked the result is 254, with all unchecked it is 128.
  for (size_t i = 0; i < SymbChkBx.size(); ++i)
    if (!SymbChkBx[i]->Checked()) symbols = static_cast<uint8_t>(symbols & ~(1u << i));
  r.View.SpecSymbTypesEx = symbols;
  uint8_t fullScreen = 255;
  // Example: hiding the main menu (bit 0) and the status bar (bit 6) gives 255 - 1 - 64 = 190.
  for (size_t i = 0; i < FullScreenChkBx.size(); ++i)
    if (FullScreenChkBx[i]->Checked()) fullScreen = static_cast<uint8_t>(fullScreen & ~(1u << i));
  r.View.FS_GUI = fullScreen;
  if (FldShadingCmbBx->GetItemIndex() >= 0) r.View.FldShading = static_cast<uint8_t>(FldShadingCmbBx->GetItemIndex());
  r.View.PicPlchld = PicPlchldChkBx->Checked();
  r.View.CenteredDraft = CenteredDraftChkBx->Checked();
  r.View.DocBarHideForOneDoc = HideDocBarChkBx->Checked();
  // Edit.
  r.Edit.SelWholeWords = SelWholeWordsChkBx->Checked();
  r.Edit.DiscrVerScroll = AnticipatoryChkBx->Checked();
  r.Edit.FmtWithoutSel = FmtWithoutSelChkBx->Checked();
  r.Edit.TreatURLsAsWords = UrlsAsWordsChkBx->Checked();
  r.Edit.TabLstLvl = TabLstLvlChkBx->Checked();
  r.Edit.CtrlClkToFollowHLink = CtrlClickChkBx->Checked();
  r.Edit.DragDrop = DragDropChkBx->Checked();
  r.Edit.GroupUndo = GroupUndoChkBx->Checked();
  r.Edit.UndoAfterSave = UndoAfterSaveChkBx->Checked();
  r.Edit.FindWordAtCursor = FindWordChkBx->Checked();
  r.Edit.SmartCutPaste = SmartCutChkBx->Checked();
  r.Edit.ClprdHstr = ClipHistChkBx->Checked();
  r.Edit.HLinkColor = static_cast<int32_t>(HLinkColorCmbBx->Color());
  r.Edit.HLinkULine = HLinkULineChkBx->Checked() ? 1 : 0;
  // Load / Save.
  r.LoadSave.SuperCmpctSave = SuperCmpctChkBx->Checked();
  r.LoadSave.GetFileNameFromDoc = FileNameFromDocChkBx->Checked();
  r.LoadSave.ReloadDocs = ReloadDocsChkBx->Checked();
  r.LoadSave.OfferDocProp = OfferPropChkBx->Checked();
  r.LoadSave.SaveCaretPos = SaveCaretChkBx->Checked();
  if (DlgFormManager.CanGetEdit(AutoSaveEdt)) r.LoadSave.AutoSave = AutoSaveEdt->Value();
  r.LoadSave.UseDocFolder = UseDocFolderChkBx->Checked();
  r.LoadSave.OpenHLinksInPlace = HLinksInPlaceChkBx->Checked();
  r.LoadSave.DnldImgsFromWeb = DownloadImgsChkBx->Checked();
  // Colors.
  r.Colors.SmrtClrs = SmartColorsChkBx->Checked();
  // Spellcheck.
  uint16_t flags = kSpellAlwaysSet;
  // The flags are built anew from kSpellAlwaysSet and the boxes, not from the old value. A bit
  // without a box, such as 0x20, is therefore set afterwards only if kSpellAlwaysSet contains it.
  for (size_t i = 0; i < SpellChkBx.size(); ++i)
    if (SpellChkBx[i]->Checked()) flags = static_cast<uint16_t>(flags | kSpellBoxBits[i]);
  r.Spellcheck.Flags2 = flags;

  // The sender test is essential. When another element is clicked in the list, the combo still
  // shows the previous element's colour, and storing it without the test would copy that colour to
  // the newly selected element.
  if (sender == ItemColorCmbBx) {
    const uint32_t color = ItemColorCmbBx->Color();
    // The "System Color" value is tested before the mask is applied: masked to 24 bits, 0xFFFFFFFF
    // would become 0xFFFFFF, which is plain white.
    WorkingScheme.Colors[static_cast<size_t>(SelectedItem())] =
        color == kUnsetColorValue ? kUnsetSchemeColor : static_cast<int32_t>(color & 0xFFFFFF);
    ItemLstBx->Invalidate();
    PreviewColors();
  } else if (sender == SmartColorsChkBx) {
    PreviewColors();
  }
}

// The reverse of DlgFormManagerGetDataFromControls. Besides the fields it sets what follows from
// them: the "All" and "Safeguard every" boxes, the enabled states, the scheme selection and the
// name proposed for saving a scheme.
void TOptionsEditorForm::DlgFormManagerSetDataToControls() {
  const TOptions& r = Record;
  // General.
  NewDocChkBx->SetChecked(r.General.NewDocAtStartUp);
  TemplWndChkBx->SetChecked(r.General.AlwaysShowTemplWnd);
  ContNumChkBx->SetChecked(r.General.NewDocsContNum);
  FullPathsChkBx->SetChecked(r.General.FullPaths);
  UpdFldsChkBx->SetChecked(r.General.UpdFlds);
  FavFontsChkBx->SetChecked(r.General.FavFonts);
  if (DlgFormManager.CanSetEdit(HistEdt)) ShowEditValue(HistEdt, r.General.DocsToKeep);
  // A stored value above 4 shows as no selection, which the reading side takes as leave unchanged.
  MeasureCmbBx->SetItemIndex(r.General.Measurements <= 4 ? r.General.Measurements : -1);
  // The caption is written only when it differs, so the edit is not rewritten with its own text
  // while the user types in it.
  if (UsrNameEdt->GetCaption() != r.General.UsrName) UsrNameEdt->SetCaption(r.General.UsrName);
  // View.
  for (size_t i = 0; i < SymbChkBx.size(); ++i) SymbChkBx[i]->SetChecked((r.View.SpecSymbTypesEx >> i) & 1);
  // Only the seven bits with a box count, so 127 and 255 both check it.
  AllSymbChkBx->SetChecked((r.View.SpecSymbTypesEx & 0x7F) == 0x7F);
  for (size_t i = 0; i < FullScreenChkBx.size(); ++i) FullScreenChkBx[i]->SetChecked(!((r.View.FS_GUI >> i) & 1));
  FldShadingCmbBx->SetItemIndex(r.View.FldShading <= 2 ? r.View.FldShading : -1);
  PicPlchldChkBx->SetChecked(r.View.PicPlchld);
  CenteredDraftChkBx->SetChecked(r.View.CenteredDraft);
  HideDocBarChkBx->SetChecked(r.View.DocBarHideForOneDoc);
  // Edit.
  SelWholeWordsChkBx->SetChecked(r.Edit.SelWholeWords);
  AnticipatoryChkBx->SetChecked(r.Edit.DiscrVerScroll);
  FmtWithoutSelChkBx->SetChecked(r.Edit.FmtWithoutSel);
  UrlsAsWordsChkBx->SetChecked(r.Edit.TreatURLsAsWords);
  TabLstLvlChkBx->SetChecked(r.Edit.TabLstLvl);
  CtrlClickChkBx->SetChecked(r.Edit.CtrlClkToFollowHLink);
  DragDropChkBx->SetChecked(r.Edit.DragDrop);
  GroupUndoChkBx->SetChecked(r.Edit.GroupUndo);
  UndoAfterSaveChkBx->SetChecked(r.Edit.UndoAfterSave);
  FindWordChkBx->SetChecked(r.Edit.FindWordAtCursor);
  SmartCutChkBx->SetChecked(r.Edit.SmartCutPaste);
  ClipHistChkBx->SetChecked(r.Edit.ClprdHstr);
  // The colour is put straight into the palette, so the combo has to be told to repaint.
  HLinkColorCmbBx->Pal().CurrentColor = static_cast<uint32_t>(r.Edit.HLinkColor);
  HLinkColorCmbBx->Invalidate();
  HLinkULineChkBx->SetChecked(r.Edit.HLinkULine != 0);
  // Load / Save.
  SuperCmpctChkBx->SetChecked(r.LoadSave.SuperCmpctSave);
  FileNameFromDocChkBx->SetChecked(r.LoadSave.GetFileNameFromDoc);
  ReloadDocsChkBx->SetChecked(r.LoadSave.ReloadDocs);
  OfferPropChkBx->SetChecked(r.LoadSave.OfferDocProp);
  SaveCaretChkBx->SetChecked(r.LoadSave.SaveCaretPos);
  if (DlgFormManager.CanSetEdit(AutoSaveEdt)) {
    // 0 minutes means that the safeguard is off, shown as an empty field rather than as a 0.
    if (r.LoadSave.AutoSave == 0)
      AutoSaveEdt->SetEmpty(true);
    else
      ShowEditValue(AutoSaveEdt, r.LoadSave.AutoSave);
  }
  AutoSaveChkBx->SetChecked(r.LoadSave.AutoSave != 0);
  UseDocFolderChkBx->SetChecked(r.LoadSave.UseDocFolder);
  const std::string folder = WithoutTrailingSlash(r.LoadSave.DocFolder);
  if (DocFolderEdt->GetCaption() != folder) DocFolderEdt->SetCaption(folder);
  DocFolderEdt->SetHint(folder);
  DocFolderEdt->SetColor(r.LoadSave.UseDocFolder ? clWindow : clBtnFace);
  DocFolderEdt->SetEnabled(r.LoadSave.UseDocFolder);
  BrowseFldrBtn->SetEnabled(r.LoadSave.UseDocFolder);
  HLinksInPlaceChkBx->SetChecked(r.LoadSave.OpenHLinksInPlace);
  DownloadImgsChkBx->SetChecked(r.LoadSave.DnldImgsFromWeb);
  // Colors: the selection stays on a scheme of the working colours, else the first one.
  int32_t selected = SchemeCmbBx->GetItemIndex();
  // Two schemes may have the same colours. The current selection is tested first, so the combo
  // does not jump to an earlier twin of the scheme the user picked.
  if (selected < 0 || selected >= static_cast<int32_t>(Schemes.size()) ||
      !SameColorScheme(Schemes[static_cast<size_t>(selected)].Scheme, WorkingScheme)) {
    selected = -1;
    for (size_t i = 0; i < Schemes.size() && selected < 0; ++i)
      if (SameColorScheme(Schemes[i].Scheme, WorkingScheme)) selected = static_cast<int32_t>(i);
    SchemeCmbBx->SetItemIndex(selected);
  }
  // Remembers the name only for a user scheme, because ProposedSchemeName must not propose a
  // built-in name, which saving refuses.
  if (selected >= 0 && FindScheme(Schemes[static_cast<size_t>(selected)].Name, true) < 0)
    CustomSchemeName = Schemes[static_cast<size_t>(selected)].Name;
  else
    CustomSchemeName.clear();
  // The button stays enabled for built-in schemes too; DelColSchemeBtnClick answers those with a
  // message.
  DelSchemeBtn->SetEnabled(selected >= 0);
  const int32_t item = SelectedItem();
  const int32_t raw = WorkingScheme.Colors[static_cast<size_t>(item)];
  ItemColorCmbBx->Pal().Specials[0].Display = DefaultElementColor(item);
  // The scheme and the combo mark an unset colour with different constants; this is the
  // counterpart of the conversion made when the combo is read.
  ItemColorCmbBx->Pal().CurrentColor = raw == kUnsetSchemeColor ? kUnsetColorValue : static_cast<uint32_t>(raw);
  ItemColorCmbBx->Invalidate();
  SmartColorsChkBx->SetChecked(r.Colors.SmrtClrs);
  // Spellcheck.
  for (size_t i = 0; i < SpellChkBx.size(); ++i) SpellChkBx[i]->SetChecked((r.Spellcheck.Flags2 & kSpellBoxBits[i]) != 0);
  UnderlineChkBx()->SetEnabled((r.Spellcheck.Flags2 & kSpellAsYouType) != 0);
}

// The common handler of the boxes, lists and edits. It does nothing while the manager is inactive
// or while special_ is set, so controls changed by the code itself do not start another round.
void TOptionsEditorForm::ControlChange(TControl* sender) {
  if (!DlgFormManager.Active() || special_) return;
  TEditOptions& edit = Record.Edit;
  // Set even if the box is switched back later; the cost is one interface refresh on OK.
  if (sender == FavFontsChkBx) FavoritesChanged = true;
  // The As-You-Type box is tied to Edit.PowerType, which has no control on this form. The question
  // comes before the record is updated, so that a refusal can still undo the click.
  if (sender == SpellAsYouTypeChkBx()) {
    special_ = true;
    const bool checked = SpellAsYouTypeChkBx()->Checked();
    if (!checked && edit.PowerType) {
      if (ShowOptionalMessage(OptionalMessageText(kWordCompletionOffMessage), mkConfirmation, kWordCompletionOffMessage) == mrYes) {
        edit.PowerType = false;
        edit.PowerType_AutoDisabled = true;
      } else {
        // The user keeps PowerType on, so the box is checked again. special_ is still set and
        // swallows the click this may raise, and the return leaves the record as it was.
        SpellAsYouTypeChkBx()->SetChecked(true);
        special_ = false;
        return;
      }
    } else if (checked && !edit.PowerType) {
      // Here a No changes nothing but PowerType's fate: the box stays checked and the change goes
      // on to the manager below.
      if (ShowOptionalMessage(OptionalMessageText(kWordCompletionOnMessage), mkConfirmation, kWordCompletionOnMessage) == mrYes) {
        edit.PowerType = true;
        edit.PowerType_AutoDisabled = false;
      }
    }
    special_ = false;
  }
  DlgFormManager.ControlChanged(sender);
}

void TOptionsEditorForm::ViewAllSymbChkBxClick(TControl* sender) {
  if (!DlgFormManager.Active() || special_) return;
  // The other controls are read first; rewriting them would check the box again.
  const bool all = AllSymbChkBx->Checked();
  DlgFormManager.ControlChanged(sender);
  // 128 is bit 7 alone, the bit without a box, the same value that reading seven unchecked boxes
  // gives.
  Record.View.SpecSymbTypesEx = all ? 255 : 128;
  DlgFormManager.SetDataToControls();
}

void TOptionsEditorForm::AutoSavingCheckBoxClick(TControl* sender) {
  if (!DlgFormManager.Active() || special_) return;
  // The state is taken before ControlChanged, since the box is redrawn from the old number of
  // minutes, which has not been changed yet.
  const bool on = AutoSaveChkBx->Checked();
  DlgFormManager.ControlChanged(sender);
  // Switching on starts with 3 minutes, whatever the number was before. The assignment follows
  // ControlChanged, which would otherwise overwrite it with what the edit holds.
  Record.LoadSave.AutoSave = on ? 3 : 0;
  // The edit has to be released for writing, or CanSetEdit could leave the old number in it.
  DlgFormManager.AllowUpdate(AutoSaveEdt);
  DlgFormManager.SetDataToControls();
}

// Uses the BrowseFolder hook if there is one and the standard folder dialog otherwise. A cancel or
// an empty answer leaves the record alone.
void TOptionsEditorForm::BrowseFldrBtnClick(TControl*) {
  std::string folder = Record.LoadSave.DocFolder;
  if (!folder.empty()) {
    // The stored folder is created so that the chooser can open in it. The error_code form does
    // not throw for a folder that cannot be made, and the result is ignored.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  }
  const bool chosen = OptionsEditorHooks().BrowseFolder ? OptionsEditorHooks().BrowseFolder(kDocFolderPrompt, folder)
                                                        : BrowseForFolder(kDocFolderPrompt, folder);
  if (!chosen || folder.empty()) return;
  // The record holds the folder with exactly one separator added to the stripped path: "a/b" and
  // "a/b/" both become "a/b/".
  Record.LoadSave.DocFolder = WithoutTrailingSlash(folder) + "/";
  // The controls are refreshed before the change is reported, so the edit already shows the new
  // folder.
  DlgFormManager.SetDataToControls();
  ControlChange(DocFolderEdt);
}

void TOptionsEditorForm::FavFntBtnClick(TControl*) {
  TStringList all;
  if (TFontManager* fonts = FontManager()) {
    // Every installed family, whatever the favourites-only option says.
    TStringList listed;
    fonts->FillFontNameList(listed, false);
    // A name listed more than once is taken once. Sorting waits until the list is complete.
    for (int32_t i = 0; i < listed.GetCount(); ++i)
      if (all.IndexOf(listed.Get(i)) < 0) all.Add(listed.Get(i));
    all.Sort();
  }
  TStringListEditOptions options;
  // The options hold only a pointer, so this list has to live until EditStringList returns.
  options.Predefined = &all;
  if (OptionsEditorHooks().CommandHint)
    options.AfterCreate = [](TStdDlgForm& form, TEdit*) {
      if (auto* editor = dynamic_cast<TStrLstEditForm*>(&form); editor && editor->PredefCmbBx)
        editor->PredefCmbBx->SetHint(OptionsEditorHooks().CommandHint(kFontBoxCommandTag));
    };
  // The dialog works on the form's own copy. The flag makes EditOptions refresh the interface on
  // OK.
  if (EditStringList(FavoriteFonts, "Favorite Fonts", "&Favorite Fonts:", kFavoriteFontsLanguage, options))
    FavoritesChanged = true;
}

// Font sizes and optional messages are changed directly in the options holder, outside Record, so
// EditOptions has to keep the old ones for Cancel. A button whose hook is not set does nothing.
void TOptionsEditorForm::CompanionBtnClick(TControl* sender) {
  TOptionsEditorHooks& hooks = OptionsEditorHooks();
  if (sender == AdrBkBtn) {
    if (hooks.AddressBooks) hooks.AddressBooks();
    return;
  }
  if (sender == FntSizesBtn) {
    if (hooks.FontSizes) hooks.FontSizes();
    return;
  }
  if (sender == OptionalMsgBtn) {
    if (hooks.OptionalMessages) hooks.OptionalMessages();
    return;
  }
  // The formats and the backups edit groups of the record: they see the form's values and
  // the global record is given its own back whatever they did.
  TOptions& global = Options();
  if (sender == FormatsBtn && hooks.DocumentFormats) {
    // The hook works on the global options, so the group is swapped in for the call, copied to
    // Record if the dialog reports success, and swapped out again.
    const TDefDocTemplates kept = global.General.DefDocTemplates;
    global.General.DefDocTemplates = Record.General.DefDocTemplates;
    if (hooks.DocumentFormats()) Record.General.DefDocTemplates = global.General.DefDocTemplates;
    global.General.DefDocTemplates = kept;
  } else if (sender == BackupBtn && hooks.BackupFiles) {
    const TLoadSaveOptions kept = global.LoadSave;
    global.LoadSave = Record.LoadSave;
    if (hooks.BackupFiles()) Record.LoadSave = global.LoadSave;
    global.LoadSave = kept;
    // The load and save group has controls on this form, which must follow the dialog's changes.
    // The document templates above have none.
    DlgFormManager.SetDataToControls();
  }
}

// Copies the scheme into the working colours, so later changes to single elements do not alter the
// listed scheme. The refill keeps the selection because the colours now match it.
void TOptionsEditorForm::ColorSchemeCmbBxChange(TControl*) {
  const int32_t selected = SchemeCmbBx->GetItemIndex();
  if (selected < 0 || selected >= static_cast<int32_t>(Schemes.size())) return;
  WorkingScheme.Assign(Schemes[static_cast<size_t>(selected)].Scheme);
  ItemLstBx->Invalidate();
  DlgFormManager.SetDataToControls();
  PreviewColors();
}

void TOptionsEditorForm::ColorElementLstBxDblClick(TControl*) {
  const int32_t item = SelectedItem();
  uint32_t color = WorkingScheme.GetColor(item);
  bool chosen = false;
  if (OptionsEditorHooks().PickColor) {
    chosen = OptionsEditorHooks().PickColor(color);
  } else {
    TColorDialog dialog(nullptr);
    dialog.SetColor(color);
    chosen = dialog.Execute();
    if (chosen) color = dialog.Color();
  }
  if (!chosen) return;
  // Only the low 24 bits are stored, as for a colour chosen in the combo.
  WorkingScheme.Colors[static_cast<size_t>(item)] = static_cast<int32_t>(color & 0xFFFFFF);
  DlgFormManager.SetDataToControls();
  ItemLstBx->Invalidate();
  PreviewColors();
}

void TOptionsEditorForm::ColorElementLstBxDrawItem(int32_t index, const TRect& rect) {
  if (index < 0 || index >= kColorElementCount) return;
  TCanvas& c = ItemLstBx->Canvas();
  c.FillRectangle(rect);
  // The swatch is a square one pixel inside the row: in a row 15 high its side is 13, from Top + 1
  // to Top + 14.
  const int32_t side = rect.Height() - 2;
  const TRect swatch{rect.Left + 1, rect.Top + 1, rect.Left + 1 + side, rect.Top + 1 + side};
  c.Brush().ApplyColor(WorkingScheme.GetColor(index));
  c.FillRectangle(swatch);
  c.Brush().ApplyColor(0);
  c.FrameRectangle(swatch);
  // A clear brush keeps the text from painting a block of the swatch's frame colour behind it.
  c.Brush().ApplyStyle(bsClear);
  const std::string name = kSchemeItemNames[static_cast<size_t>(index)];
  // The gap grows with the dialog font: 7 pixels at a height of 13, 14 at 26. The text starts
  // after a square as wide as the row is high, which holds the swatch.
  const int32_t gap = 7 * DialogFontHeight() / 13;
  c.TextOutAnsi(rect.Left + rect.Height() + gap, rect.Top + (rect.Height() - c.MeasureTextHeight(name)) / 2, name);
}

// Puts the working colours in force at once by writing them to the options holder and the global
// options. Nothing is undone here; EditOptions restores the kept scheme on Cancel.
void TOptionsEditorForm::PreviewColors() {
  TOptionsHolder& holder = OptionsHolder();
  holder.Data().ColorScheme = TColorScheme::ToText(WorkingScheme);
  Options().Colors.SmrtClrs = Record.Colors.SmrtClrs;
  TOptionsProgram& program = holder.Program();
  // The program's own palette loader takes precedence. Without it the colour manager applies the
  // scheme, and only if it exists already, so that a preview does not create it.
  if (program.LoadColorPalette)
    program.LoadColorPalette(holder.Data().ColorScheme);
  else if (ColorManagerExists())
    ColorManager().ApplyScheme();
  ClearClipThumbnails();
  if (program.RefreshCommandBar) program.RefreshCommandBar();
  // Tells EditOptions that a Cancel has colours to restore; without a preview it can skip that
  // refresh.
  ColorsPreviewed = true;
}

// Stores the working colours under a name. A new name is appended to Schemes and the combo, the
// name of a user scheme replaces that scheme's colours, and built-in names are refused.
void TOptionsEditorForm::SaveColSchemeAsBtnClick(TControl*) {
  if (!OptionsEditorHooks().EditName) return;
  std::string name = ProposedSchemeName();
  // Handed to the name dialog as its test of the text: false means that the name is not accepted
  // and the user has been told why.
  auto check = [this](std::string& text) {
    if (text.empty()) {
      ShowInformation(kEmptySchemeNameText);
      return false;
    }
    if (FindScheme(text, true) >= 0) {
      ShowInformation(FormatText(kBuiltInSchemeNameText, {text}));
      return false;
    }
    return true;
  };
  if (!OptionsEditorHooks().EditName(name, "Save Color Scheme As", check)) return;
  // A name the caller's dialog let through unchecked is still refused.
  if (name.empty() || FindScheme(name, true) >= 0) return;
  const int32_t existing = FindScheme(name, false);
  if (existing < 0) {
    Schemes.push_back({name, WorkingScheme});
    SchemeCmbBx->Items()->Add(name);
    // Both lists have just grown at their end, so the last index is the new scheme in each.
    SchemeCmbBx->SetItemIndex(static_cast<int32_t>(Schemes.size()) - 1);
  } else {
    Schemes[static_cast<size_t>(existing)].Scheme.Assign(WorkingScheme);
    SchemeCmbBx->SetItemIndex(existing);
  }
  DlgFormManager.SetDataToControls();
}

void TOptionsEditorForm::DelColSchemeBtnClick(TControl*) {
  const int32_t selected = SchemeCmbBx->GetItemIndex();
  if (selected < 0 || selected >= static_cast<int32_t>(Schemes.size())) return;
  // The built-in schemes lead the list, so the index alone tells them from the user's.
  if (selected < kBuiltInSchemeCount) {
    ShowInformation(kBuiltInSchemeDeleteText);
    return;
  }
  SchemeCmbBx->Items()->Delete(selected);
  Schemes.erase(Schemes.begin() + selected);
  // The working colours stay as they are. With the selection cleared, the refill looks for another
  // scheme with the same colours and shows none if there is no match.
  SchemeCmbBx->SetItemIndex(-1);
  DlgFormManager.SetDataToControls();
}

void TOptionsEditorForm::SaveSettingsBtnClick(TControl*) {
  // Numbers outside their ranges must not reach the file, so an invalid edit stops the command
  // before a file is asked for.
  if (!DlgFormManager.ValidateAll()) return;
  std::string file = ProgramFolder(4) + kDefaultSettingsFileName;
  // A file dialog can change the program's current folder. Each path from here on, the exception's
  // included, has to pop it exactly once.
  PushCurrentFolder();
  const bool chosen = OptionsEditorHooks().ChooseSaveFile ? OptionsEditorHooks().ChooseSaveFile(file)
                                                          : DefaultFileChoice(file, true);
  if (chosen && !file.empty()) {
    // The file takes the edited colours and schemes, not the ones in force.
    TOptionsHolderData& data = OptionsHolder().Data();
    // SaveToIniFile gets the record as an argument but has no parameter for the schemes, which are
    // therefore put into the holder for the call and taken back afterwards.
    const std::string keptScheme = data.ColorScheme;
    const std::vector<TNamedColorScheme> keptUser = data.UserSchemes;
    data.ColorScheme = TColorScheme::ToText(WorkingScheme);
    data.UserSchemes.clear();
    for (size_t i = kBuiltInSchemeCount; i < Schemes.size(); ++i)
      data.UserSchemes.push_back({Schemes[i].Name, TColorScheme::ToText(Schemes[i].Scheme)});
    // A failed write must not leave the edited schemes in force, so the kept values go back before
    // the exception travels on.
    try {
      OptionsHolder().SaveToIniFile(Record, file);
    } catch (...) {
      data.ColorScheme = keptScheme;
      data.UserSchemes = keptUser;
      PopCurrentFolder();
      throw;
    }
    data.ColorScheme = keptScheme;
    data.UserSchemes = keptUser;
  }
  PopCurrentFolder();
}

// Reads no settings itself. After a confirmation it asks for a restart with the file as an
// argument and closes the form, leaving the exit to EditOptions once the form is down.
void TOptionsEditorForm::LoadSettingsBtnClick(TControl*) {
  std::string file = ProgramFolder(4);
  PushCurrentFolder();
  const bool chosen = OptionsEditorHooks().ChooseLoadFile ? OptionsEditorHooks().ChooseLoadFile(file)
                                                          : DefaultFileChoice(file, false);
  PopCurrentFolder();
  if (!chosen || file.empty()) return;
  if (ShowMessageBox(FormatText(kLoadSettingsQuestion, {file}), mkConfirmation,
                     MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes)
    return;
  if (OptionsEditorHooks().RequestRestart) OptionsEditorHooks().RequestRestart({"-lsi", "-sfn", file});
  RestartRequested = true;
  // Closing as a cancel makes EditOptions drop the edits and undo a preview rather than commit
  // them.
  SetModalResult(mrCancel);
}

// Cancel skips the validation, so a bad number cannot hold the user in the dialog. For the other
// buttons mrNone keeps the form open until the edits are valid.
void TOptionsEditorForm::DlgButtonClick(TControl* sender) {
  if (!CancelButton(sender) && !DlgFormManager.ValidateAll()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Runs the editor and returns true only if its changes were committed. A page out of range opens
// the page shown last.
bool EditOptions(int32_t page) {
  TOptionsHolder& holder = OptionsHolder();
  TOptionsHolderData& data = holder.Data();
  TOptionsEditorHooks& hooks = OptionsEditorHooks();
  // 1. What the sub-dialogs and the preview change in place, for Cancel.
  const std::vector<int32_t> keptSizes = data.FontSizes;
  const std::vector<uint8_t> keptMessages = data.OptionalMessages;
  const uint8_t keptFullScreen = Options().View.FS_GUI;
  const bool keptSmartColors = Options().Colors.SmrtClrs;
  const std::string keptScheme = data.ColorScheme;
  // 2.
  TOptionsEditorForm form(nullptr, Options());
  // 3.
  if (hooks.EditorOpen) hooks.EditorOpen(true);
  // The remembered page is clamped as well, since it can be written through the reference that
  // OptionsEditorLastPage hands out.
  if (page < 0 || page >= kOptionsPageCount) page = std::clamp(OptionsEditorLastPage(), 0, kOptionsPageCount - 1);
  form.PageControl->SetActivePageIndex(page);
  const int32_t item = std::clamp(OptionsEditorLastItem(), 0, kColorElementCount - 1);
  // The constructor has selected element 0 and filled the colour combo for it, so only another
  // element needs the refresh.
  if (form.SelectedItem() != item) {
    form.SelectItem(item);
    form.ControlChange(form.ItemLstBx);
  }
  // 4.
  TOptionsEditorForm* previous = gRunning;
  gRunning = &form;
  bool ok = false;
  // Shared by the normal end and the exception path, so the running form, the remembered page and
  // the EditorOpen notice are settled either way.
  auto finish = [&] {
    gRunning = previous;
    // 7.
    if (SpellcheckerChangesOpen()) EndSpellcheckerChanges(SpellcheckManager());
    OptionsEditorLastPage() = std::max(0, form.PageControl->ActivePageIndex());
    OptionsEditorLastItem() = form.SelectedItem();
    if (hooks.EditorOpen) hooks.EditorOpen(false);
  };
  try {
    // A requested restart counts as a cancel even if the form reports OK.
    ok = form.ShowModal() == mrOk && !form.RestartRequested;
  } catch (...) {
    finish();
    throw;
  }
  TOptionsProgram& program = holder.Program();
  if (ok) {
    // 5.1
    if (TFontManager* fonts = FontManager()) fonts->FontHistory().Assign(form.FavoriteFonts);
    // 5.2 (the per-language custom data lives beside the record and keeps its value).
    Options() = form.Record;
    // 5.4
    data.ColorScheme = TColorScheme::ToText(form.WorkingScheme);
    data.UserSchemes.clear();
    // Starts behind the built-in schemes: only the user's own are stored, as the built-in ones are
    // added by each new form.
    for (size_t i = kBuiltInSchemeCount; i < form.Schemes.size(); ++i)
      data.UserSchemes.push_back({form.Schemes[i].Name, TColorScheme::ToText(form.Schemes[i].Scheme)});
    // 5.5
    holder.ApplyToProgram();
    // 5.6
    if ((form.FavoritesChanged || data.FontSizes != keptSizes) && program.RefreshInterface) program.RefreshInterface();
    // 5.7
    if (TInsertSymbolForm* symbols = InsertSymbolForm()) symbols->RefreshFontList();
    // 5.8
    if (hooks.FullScreen && hooks.FullScreen() && Options().View.FS_GUI != keptFullScreen && hooks.ExecuteCommand) {
      // Sent twice on purpose: the command toggles, so the program leaves full screen and enters
      // it again with the new set of hidden elements.
      hooks.ExecuteCommand(kFullScreenCommand);
      hooks.ExecuteCommand(kFullScreenCommand);
    }
    // 5.9
    if (program.AcceptDroppedFiles) program.AcceptDroppedFiles(Options().Edit.DragDrop);
  } else {
    // 6.
    data.FontSizes = keptSizes;
    // The font sizes and the message answers were changed in place by their dialogs, so they are
    // put back whether or not a preview took place.
    data.OptionalMessages = keptMessages;
    if (form.ColorsPreviewed) {
      Options().Colors.SmrtClrs = keptSmartColors;
      data.ColorScheme = keptScheme;
      if (program.LoadColorPalette)
        program.LoadColorPalette(keptScheme);
      else if (ColorManagerExists())
        ColorManager().ApplyScheme();
      if (program.RefreshInterface) program.RefreshInterface();
      if (program.RefreshCommandBar) program.RefreshCommandBar();
    }
    // Has to come before finish, which ends the open set of spellchecker changes and would leave
    // nothing to roll back.
    if (SpellcheckerChangesOpen()) RollBackSpellcheckerChanges(SpellcheckManager());
  }
  // Comes before the exit below, so that the exit command no longer finds this form as the running
  // editor.
  finish();
  // 8. An exit the user turns down (a document kept open) must not leave the restart behind
  // for a later exit.
  if (form.RestartRequested && hooks.ExecuteCommand) {
    hooks.ExecuteCommand(kExitCommand);
    const bool exiting = hooks.ProgramExiting ? hooks.ProgramExiting() : QuitPosted();
    // An empty argument list withdraws the request made by LoadSettingsBtnClick.
    if (!exiting && hooks.RequestRestart) hooks.RequestRestart({});
  }
  return ok;
}

// Returns 1 for changes committed, 0 for a cancel and -1 for a command that is not handled here.
int32_t ExecuteOptionsCommand(int32_t command) {
  if (command == 640) return EditOptions(kOptionsLastPage) ? 1 : 0;
  if (command == 831) return EditOptions(opSpellcheck) ? 1 : 0;
  return -1;
}

}  // namespace qv
