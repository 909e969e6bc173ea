/*
 * Loads and saves the user's general settings through tables that tie a stored key name to an
 * option field, a default and a range. The Process functions pass these tables to ProcessSection
 * section by section, and io.Writing decides the direction, so one table serves both. Keys that
 * need more than a plain copy name a rule function, which converts the value, asks the running
 * program for its present state or adjusts old settings. Internal.LastRunVer must be loaded before
 * the View section, because two rules there depend on it. The rest converts file formats, font
 * size lists and control board page numbers.
 */
#include "foundation/GeneralOptions.h"

#include <algorithm>
#include <cctype>

#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/Options.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

// Short form for the tables below. The argument is a path starting at the TOptionsIO, which is why
// some rows begin with Options and others with Holder.
#define F QV_OPTION_FIELD

// Both version limits are compared with >, so 30000000 is the first value to pass this one and
// 30002000 the first to pass the next.
constexpr int32_t kGeneralLastVersionBefore3 = 29999999;
constexpr int32_t kLastVersionWithoutDocBarAlign = 30001999;
// The low ten bits, one for each of the pages 0 to 9.
constexpr uint16_t kAllControlBoardPages = 0x3FF;

bool GeneralSameText(const std::string& a, const std::string& b) {
  return CompareTextFolded(a, b) == 0;
}

bool GeneralLessText(const std::string& a, const std::string& b) {
  return CompareTextFolded(a, b) < 0;
}

// Screen width as it would be at 96 pixels per inch: 1920 at 144 gives 1920 * 96 / 144 = 1280. The
// product is taken in 64 bits so that it cannot overflow, and an unusable resolution leaves the
// width unchanged.
int32_t Width96(const TOptionsEnvironment& env) {
  const int32_t ppi = env.PixelsPerInch > 0 ? env.PixelsPerInch : 96;
  return static_cast<int32_t>(int64_t{env.ScreenWidth} * 96 / ppi);
}

void MaximizeRule(TOptionsIO& io, const TOptionKey& key) {
  bool& maximize = io.Options.NewDoc.Maximize;
  if (!io.Writing) {
    ReadKey(io, key);
    return;
  }
  // Saving starts from the loaded option and lets the program put in the present window state. The
  // option itself is not changed.
  bool value = maximize;
  if (const auto& now = io.Holder.Program().NewDocumentsMaximized) now(value);
  io.Store.WriteBool(key.Name, value);
}

// "NewDoc_Index" counts on only when "NewDocsContNum" is on; else new documents and saved
// pictures start at 1 again.
void NewDocsContNumRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  ReadKey(io, key);
  // NewDoc_Index must have been read by now, or its stored value would undo the reset. With a
  // stored index of 7 and this option off, the index becomes 1.
  if (!io.Options.General.NewDocsContNum) {
    io.Options.NewDoc.Index = 1;
    io.Options.Internal.SavePict_Index = 1;
  }
}

int32_t MeasurementsDefault(TOptionsIO& io) {
  return io.Holder.Environment().MetricLocale ? 0 : 1;
}
std::string GeneralUserNameDefault(TOptionsIO& io) {
  return io.Holder.Environment().UserName;
}

// The default list is saved as empty text, and DecodeFontSizes returns the default list when no
// usable size is left, so the two directions fit together.
void FontSizesRule(TOptionsIO& io, const TOptionKey& key) {
  std::vector<int32_t>& sizes = io.Holder.Data().FontSizes;
  if (io.Writing)
    io.Store.WriteString(key.Name, EncodeFontSizes(sizes));
  else
    sizes = DecodeFontSizes(io.Store.ReadString(key.Name, ""));
}

void DefDocFmtRule(TOptionsIO& io, const TOptionKey& key) {
  uint8_t& format = io.Options.General.DefDocTemplates.DefDocFmt;
  if (io.Writing) {
    io.Store.WriteString(key.Name, FormatExtension(format));
    return;
  }
  // The stored name is taken in any case.
  const int32_t read = FormatOfExtension(UpperCaseBasic(io.Store.ReadString(key.Name, "")));
  // New documents need a format that can be saved, so an unknown name falls back to RTF, and so
  // does a known one such as ODT that FormatCanBeSaved refuses.
  format = read == kNoFormat || !FormatCanBeSaved(read) ? uint8_t{dfRTF} : static_cast<uint8_t>(read);
}

void TemplateRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  ReadKey(io, key);
  // Fetches the string this row stands for, which lets one rule serve all the template keys.
  // std::get throws if the field has another type, so use the rule for string fields alone.
  std::string& name = std::get<std::string& (*)(TOptionsIO&)>(key.Field)(io);
  const auto& exists = io.Holder.Environment().TemplateExists;
  // This one name is replaced when the template is not found, and also when no TemplateExists
  // callback is set. Other names are kept without a check.
  if (GeneralSameText(name, "Brouillon.rtf") && !(exists && exists(name))) name = "Plain.rtf";
}

// Read only for settings of version 3 or on a screen taller than 767 pixels.
void ToolbarsRule(TOptionsIO& io, const TOptionKey& key) {
  // When neither condition holds, the stored value is passed over and 2 is used, not the table's
  // default of 1.
  if (io.Writing)
    WriteKey(io, key);
  else if (io.Options.Internal.LastRunVer > kGeneralLastVersionBefore3 ||
           io.Holder.Environment().ScreenHeight > 767)
    ReadKey(io, key);
  else
    io.Options.View.Toolbars = 2;
}

// Settings from before the limit keep their stored alignment just on narrower screens. A width of
// 1920 at 144 pixels per inch counts as 1280 and is read; at 96 it counts as 1920 and the
// alignment becomes 0.
void DocBarAlignRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing)
    WriteKey(io, key);
  else if (io.Options.Internal.LastRunVer > kLastVersionWithoutDocBarAlign ||
           Width96(io.Holder.Environment()) < 1301)
    ReadKey(io, key);
  else
    io.Options.View.DocBarAlign = 0;
}

void DocBarWidthRule(TOptionsIO& io, const TOptionKey& key) {
  int32_t& width = io.Options.View.DocBarWidth;
  const int32_t screen = io.Holder.Environment().ScreenWidth;
  if (io.Writing) {
    // The program may replace the value with the bar's present width; without the callback the
    // loaded width is saved again.
    int32_t value = width;
    if (const auto& get = io.Holder.Program().GetDocBarWidth) get(value);
    io.Store.WriteInteger(key.Name, value);
    return;
  }
  width = io.Store.ReadInteger(key.Name, 60, std::max(60, screen / 3), std::min(170, screen / 4));
}

// The width steps add up. Below 1200 the result is 0x7C075, from 1200 it is 0x7C27F and from 1400
// it is 0x7DA7F. Widths are scaled to 96 pixels per inch first, so 1920 at 144 counts as 1280 and
// gets the middle set.
int32_t StatusBarPanelsDefault(TOptionsIO& io) {
  const int32_t w = Width96(io.Holder.Environment());
  uint32_t panels = 0x7C075;
  if (w >= 1200) panels |= 0x20A;
  if (w >= 1400) panels |= 0x1800;
  return static_cast<int32_t>(panels);
}

// In memory the option is a position on the board, in the store it is a page number. Converting
// both ways keeps saved settings valid when the page order changes.
void ControlBoardTabRule(TOptionsIO& io, const TOptionKey& key) {
  uint8_t& position = io.Options.View.ControlBoardTab;
  if (io.Writing)
    io.Store.WriteInteger(key.Name, ControlBoardPositionToPage(position));
  else
    position = ControlBoardPageToPosition(static_cast<uint8_t>(ReadKeyInteger(io, key)));
}

// Same split as for ControlBoardTab, but for a bit mask: positions in memory, page numbers in the
// store.
void DisabledTabsRule(TOptionsIO& io, const TOptionKey& key) {
  uint16_t& disabled = io.Options.View.DisabledControlBoardTabs;
  if (io.Writing) {
    io.Store.WriteInteger(key.Name, ControlBoardPositionsToPages(disabled));
    return;
  }
  disabled = ControlBoardPagesToPositions(static_cast<uint16_t>(ReadKeyInteger(io, key)));
  // Has to follow the conversion, because the bit it clears stands for a position. It keeps a
  // stored mask from disabling the whole board.
  KeepOneControlBoardPage(disabled);
}

void RaviziBankRule(TOptionsIO& io, const TOptionKey& key) {
  if (!io.Writing) {
    ReadKey(io, key);
    return;
  }
  // Saving prefers the checked state of the command to the loaded option, which is written just
  // when the program gives no callback.
  bool shown = io.Options.View.RaviziBank;
  if (const auto& checked = io.Holder.Program().IsCommandChecked)
    shown = checked(cmd::RavoviRora);
  io.Store.WriteBool(key.Name, shown);
}

void DefZoomRule(TOptionsIO& io, const TOptionKey& key) {
  int32_t& zoom = io.Options.View.DefZoom;
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  zoom = ReadKeyInteger(io, key);
  // Values from 1 to 9 are turned into 0 on loading: 7 becomes 0, while 10 and -3 stay as they
  // are.
  if (zoom >= 1 && zoom <= 9) zoom = 0;
}

// Written as 0 for the normal view; never read.
void MouseModeRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing) io.Store.WriteInteger(key.Name, 0);
}

void DragDropRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  ReadKey(io, key);
  // Loading passes the setting on at once, so the program need not ask for it later. Saving does
  // not call back.
  if (const auto& accept = io.Holder.Program().AcceptDroppedFiles) accept(io.Options.Edit.DragDrop);
}

// In rows without field names, the numbers after the field are default, minimum and maximum:
// ViewMode defaults to 0 and ranges from 0 to 2.
const TOptionKey kNewDocParamsKeys[] = {
    {.Name = "Maximize", .Field = F(Options.NewDoc.Maximize), .Default = 1, .Custom = MaximizeRule},
    {"ViewMode", F(Options.NewDoc.ViewMode), 0, 0, 2},
};

// Several names here, such as Ruler and ScrollBars, occur again in kViewKeys with other fields and
// defaults. The section name keeps the stored values apart.
const TOptionKey kPreviewKeys[] = {
    {"ZoomFactor", F(Holder.Data().Preview.ZoomFactor), 100, 10, 500},
    {"ZoomKind", F(Holder.Data().Preview.ZoomKind), 4, 0, 4},
    {.Name = "Ruler", .Field = F(Holder.Data().Preview.Flags.Ruler)},
    {.Name = "VerRuler", .Field = F(Holder.Data().Preview.Flags.VerRuler)},
    {"ScrollBars", F(Holder.Data().Preview.Flags.ScrollBars), 2, 0, 3},
    {.Name = "StatusBar", .Field = F(Holder.Data().Preview.Flags.StatusBar), .Default = 1},
    {"MouseMode", F(Holder.Data().Preview.Flags.MouseMode), 3, 3, 6},
};

// Keep NewDoc_Index ahead of NewDocsContNum, whose rule may reset the index just read.
// Measurements and UsrName get their defaults from functions, because those depend on the user's
// environment.
const TOptionKey kGeneralKeys[] = {
    {"NewDoc_Index", F(Options.NewDoc.Index), 1, 1, 99},
    {.Name = "NewDocAtStartUp", .Field = F(Options.General.NewDocAtStartUp), .Default = 1},
    {.Name = "AlwaysShowTemplWnd", .Field = F(Options.General.AlwaysShowTemplWnd)},
    {.Name = "NewDocsContNum",
     .Field = F(Options.General.NewDocsContNum),
     .Default = 1,
     .Custom = NewDocsContNumRule},
    {.Name = "FullPaths", .Field = F(Options.General.FullPaths)},
    {"DocsToKeep", F(Options.General.DocsToKeep), 10, 0, 30},
    {.Name = "Measurements",
     .Field = F(Options.General.Measurements),
     .Min = 0,
     .Max = 4,
     .IntDefault = MeasurementsDefault},
    {.Name = "FavFonts", .Field = F(Options.General.FavFonts)},
    {.Name = "FontSizes", .Custom = FontSizesRule},
    {.Name = "UpdFlds", .Field = F(Options.General.UpdFlds), .Default = 1},
    {.Name = "UsrName", .Field = F(Options.General.UsrName), .TextDefault = GeneralUserNameDefault},
};

// There is a template for each format that can be saved, so ODT and WRI have none.
const TOptionKey kDefDocTemplatesKeys[] = {
    {.Name = "DefDocFmt",
     .Field = F(Options.General.DefDocTemplates.DefDocFmt),
     .Custom = DefDocFmtRule},
    {.Name = "Template_RTF",
     .Field = F(Options.General.DefDocTemplates.Template_RTF),
     .Text = "Normal.rtf",
     .Custom = TemplateRule},
    {.Name = "Template_DOC",
     .Field = F(Options.General.DefDocTemplates.Template_DOC),
     .Text = "Normal.rtf",
     .Custom = TemplateRule},
    {.Name = "Template_DOCX",
     .Field = F(Options.General.DefDocTemplates.Template_DOCX),
     .Text = "Normal.rtf",
     .Custom = TemplateRule},
    {.Name = "Template_COD",
     .Field = F(Options.General.DefDocTemplates.Template_COD),
     .Text = "Normal.rtf",
     .Custom = TemplateRule},
    {.Name = "Template_TXT",
     .Field = F(Options.General.DefDocTemplates.Template_TXT),
     .Text = "Plain.rtf",
     .Custom = TemplateRule},
};

// The rows from Ruler to StatusBar near the end fill NormalViewFlags, which ProcessViewAndEdit
// applies once the section is loaded.
const TOptionKey kViewKeys[] = {
    {.Name = "PicPlchld", .Field = F(Options.View.PicPlchld)},
    {"SpecSymbTypesEx", F(Options.View.SpecSymbTypesEx), 255, 0, 255},
    {"FldShading", F(Options.View.FldShading), 2, 0, 2},
    {.Name = "SpecSymbols", .Field = F(Options.View.SpecSymbols)},
    {.Name = "MarginBorders", .Field = F(Options.View.MarginBorders), .Default = 1},
    {.Name = "Toolbars",
     .Field = F(Options.View.Toolbars),
     .Default = 1,
     .Min = 0,
     .Max = 2,
     .Custom = ToolbarsRule},
    {"ToolbarStyle", F(Options.View.ToolbarStyle), 0, 0, 1},
    {"ToolbarAlign", F(Options.View.ToolbarAlign), 0, 0, 2},
    {.Name = "DocBar", .Field = F(Options.View.DocBar), .Default = 1},
    {.Name = "DocBarAlign",
     .Field = F(Options.View.DocBarAlign),
     .Default = 2,
     .Min = 0,
     .Max = 4,
     .Custom = DocBarAlignRule},
    {.Name = "DocBarWidth", .Field = F(Options.View.DocBarWidth), .Custom = DocBarWidthRule},
    {.Name = "DocBarFileExts", .Field = F(Options.View.DocBarFileExts)},
    {"DocBarRows", F(Options.View.DocBarRows), 1, 1, 5},
    {.Name = "DocBarHideForOneDoc", .Field = F(Options.View.DocBarHideForOneDoc), .Default = 1},
    {.Name = "SBarPanels3",
     .Field = F(Options.View.SBarPanels3),
     .IntDefault = StatusBarPanelsDefault},
    {.Name = "ControlBoard", .Field = F(Options.View.ControlBoard), .Default = 1},
    {"ControlBoardAlign", F(Options.View.ControlBoardAlign), 3, 0, 5},
    {"ControlBoardWidthEx", F(Options.View.ControlBoardWidthEx), 0, 0, kIntMax},
    {.Name = "ControlBoardPreviews", .Field = F(Options.View.ControlBoardPreviews), .Default = 1},
    {.Name = "ControlBoardTab",
     .Field = F(Options.View.ControlBoardTab),
     .Default = 0,
     .Min = 0,
     .Max = 9,
     .Custom = ControlBoardTabRule},
    {.Name = "DisabledControlBoardTabs",
     .Field = F(Options.View.DisabledControlBoardTabs),
     .Default = 0,
     .Min = 0,
     .Max = kIntMax,
     .Custom = DisabledTabsRule},
    {"DocMap_Lvls", F(Options.View.DocMap_Lvls), 8, 0, 8},
    {"DocMap_FntSize", F(Options.View.DocMap_FntSize), 2, 0, 4},
    {"LstMan_ShowLists", F(Options.View.LstMan_ShowLists), 3, 0, 3},
    // Kept in 8 bits: a larger stored value keeps its low byte.
    {"FS_GUI", F(Options.View.FS_GUI), 128, 0, kIntMax},
    {.Name = "RaviziBank", .Field = F(Options.View.RaviziBank), .Custom = RaviziBankRule},
    {.Name = "HideWhiteSpace", .Field = F(Options.View.HideWhiteSpace)},
    {.Name = "TableGridLines", .Field = F(Options.View.TableGridLines), .Default = 1},
    {.Name = "CenteredDraft", .Field = F(Options.View.CenteredDraft), .Default = 1},
    {.Name = "DefZoom",
     .Field = F(Options.View.DefZoom),
     .Default = 0,
     .Min = -4,
     .Max = 500,
     .Custom = DefZoomRule},
    {.Name = "Ruler", .Field = F(Holder.Data().NormalViewFlags.Ruler)},
    {.Name = "VerRuler", .Field = F(Holder.Data().NormalViewFlags.VerRuler)},
    {"ScrollBars", F(Holder.Data().NormalViewFlags.ScrollBars), 3, 0, 3},
    {.Name = "StatusBar", .Field = F(Holder.Data().NormalViewFlags.StatusBar), .Default = 1},
    {.Name = "MouseMode", .Custom = MouseModeRule},
};

// The quoted names are what saved settings are found by. A field can be renamed freely, but a
// changed name, "Drag&Drop" for example, would no longer find the user's stored value.
const TOptionKey kEditKeys[] = {
    {.Name = "Drag&Drop", .Field = F(Options.Edit.DragDrop), .Default = 1, .Custom = DragDropRule},
    {.Name = "GroupUndo", .Field = F(Options.Edit.GroupUndo), .Default = 1},
    {.Name = "UndoAfterSave", .Field = F(Options.Edit.UndoAfterSave), .Default = 1},
    {.Name = "FindWordAtCursor", .Field = F(Options.Edit.FindWordAtCursor), .Default = 1},
    {.Name = "SelWholeWords", .Field = F(Options.Edit.SelWholeWords), .Default = 1},
    {.Name = "ZoriZor&Evodi", .Field = F(Options.Edit.SmartCutPaste), .Default = 1},
    {.Name = "DiscrVerScroll", .Field = F(Options.Edit.DiscrVerScroll)},
    {.Name = "FmtWithoutSel", .Field = F(Options.Edit.FmtWithoutSel), .Default = 1},
    {.Name = "TreatURLsAsWords", .Field = F(Options.Edit.TreatURLsAsWords), .Default = 1},
    {.Name = "RaviziBankCollectsPlainText", .Field = F(Options.Edit.RaviziBankCollectsPlainText)},
    {"HLinkULine", F(Options.Edit.HLinkULine), 1},
    {"HLinkColor", F(Options.Edit.HLinkColor), 0xFF0000},
    {.Name = "TabLstLvl", .Field = F(Options.Edit.TabLstLvl), .Default = 1},
    {.Name = "ClprdHstr", .Field = F(Options.Edit.ClprdHstr)},
    {.Name = "PowerType", .Field = F(Options.Edit.PowerType), .Default = 1},
    {.Name = "PowerType_AutoDisabled", .Field = F(Options.Edit.PowerType_AutoDisabled)},
    {.Name = "PowerType_DontCollectEncDoc", .Field = F(Options.Edit.PowerType_DontCollectEncDoc)},
    {"PowerType_SuggAddedLength", F(Options.Edit.PowerType_SuggAddedLength), 2, 1, 20},
    {.Name = "CtrlClkToFollowHLink", .Field = F(Options.Edit.CtrlClkToFollowHLink), .Default = 1},
};

#undef F

}  // namespace

// The position in the array is the format number, so the order must match the df constants and the
// rows of FormatFilterRow. Numbers past the end give an empty text.
const char* FormatExtension(uint8_t format) {
  static const char* const kNames[] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};
  return format < 7 ? kNames[format] : "";
}

// Each row is a label and a file pattern separated by a bar, in the same order as FormatExtension.
const char* FormatFilterRow(int32_t format) {
  static const char* const kRows[] = {
      "Rich Text Format (*.rtf)|*.rtf",     "MS Word DOC (*.doc)|*.doc",
      "MS Word DOCX (*.docx)|*.docx",       "OpenDocument ODF (*.odt)|*.odt",
      "Encrypted Documents (*.cod)|*.cod",  "Windows Write (*.wri)|*.wri",
      "Text Files (*.txt)|*.txt"};
  return format >= 0 && format < kFormatCount ? kRows[format] : "";
}

// The comparison is exact and the names are upper case, so callers must convert first, as
// DefDocFmtRule does.
int32_t FormatOfExtension(const std::string& name) {
  for (uint8_t f = 0; f < kFormatCount; ++f)
    if (name == FormatExtension(f)) return f;
  return kNoFormat;
}

// Numbers that are no format at all also give true, so test for kNoFormat separately.
bool FormatCanBeSaved(int32_t format) {
  return format != dfODT && format != dfWRI;
}

// Counts rows from 1 and leaves out formats that cannot be saved. TXT has number 6, so it starts
// at row 7 and loses one each for ODT and WRI, giving 5. Pass a format that can be saved: ODT
// itself would get 4, the row of COD.
int32_t SaveFilterIndexOfFormat(int32_t format) {
  int32_t row = format + 1;
  for (int32_t f = 0; f < format && f < kFormatCount; ++f)
    if (!FormatCanBeSaved(f)) --row;
  return row;
}

// Reverse of SaveFilterIndexOfFormat: row is lowered just for formats that can be saved, so row 5
// reaches 0 at TXT. A row of 0 or less, or one past the last, gives kNoFormat.
int32_t FormatOfSaveFilterIndex(int32_t row) {
  for (int32_t f = 0; f < kFormatCount; ++f)
    if (FormatCanBeSaved(f) && --row == 0) return f;
  return kNoFormat;
}

// Uses the folded comparison, so unlike FormatOfExtension it needs no upper-case input.
bool IsDocumentExtensionName(const std::string& text) {
  for (uint8_t f = 0; f < kFormatCount; ++f)
    if (GeneralSameText(text, FormatExtension(f))) return true;
  return false;
}

bool HasDocumentExtension(const std::string& fileName) {
  const std::string ext = LowerCaseLocale(ExtractFileExtPart(fileName));
  // The extension still has its dot, which is checked and cut off before the lookup. A lone dot or
  // an empty extension gives false.
  return ext.size() > 1 && ext[0] == '.' && IsDocumentExtensionName(ext.substr(1));
}

bool IsProjectFile(const std::string& fileName) {
  return LowerCaseBasic(ExtractFileExtPart(fileName)) == ".qvpj";
}

// This and the next five functions hand out views of constant tables with static lifetime, so the
// spans stay valid.
std::span<const TOptionKey> NewDocParamsKeys() {
  return kNewDocParamsKeys;
}
std::span<const TOptionKey> PreviewKeys() {
  return kPreviewKeys;
}
std::span<const TOptionKey> GeneralKeys() {
  return kGeneralKeys;
}
std::span<const TOptionKey> DefDocTemplatesKeys() {
  return kDefDocTemplatesKeys;
}
std::span<const TOptionKey> ViewKeys() {
  return kViewKeys;
}
std::span<const TOptionKey> EditKeys() {
  return kEditKeys;
}

void ProcessNewDocAndPreview(TOptionsIO& io) {
  ProcessSection(io, {"NewDocParams", kNewDocParamsKeys});
  ProcessSection(io, {"Preview", kPreviewKeys});
}

void ProcessFontHistoryAndSymbols(TOptionsIO& io) {
  TOptionsHolderData& data = io.Holder.Data();
  if (io.Writing) {
    io.Store.WriteLongString("FontHistory", JoinBars(data.FontHistory));
    if (const auto& window = io.Holder.Program().GetInsertSymbolWindow) {
      TInsertSymbolFormState state;
      std::vector<std::string> favourites;
      // The symbol window has the newer favourites while it is available. If the callback returns
      // false, the loaded ones are saved again.
      if (window(state, favourites)) data.FavSymbols = favourites;
    }
    io.Store.WriteLongString("FavSymbols", JoinBars(data.FavSymbols));
    return;
  }
  data.FontHistory =
      SplitBars(io.Store.ReadLongString("FontHistory", "Arial||Times New Roman||Verdana"));
  // Sorted on loading, so the stored order has no effect. Saving writes the list in the order it
  // has then.
  std::sort(data.FontHistory.begin(), data.FontHistory.end(), GeneralLessText);
  data.FavSymbols = SplitBars(io.Store.ReadLongString("FavSymbols", ""));
}

void ProcessGeneral(TOptionsIO& io) {
  ProcessSection(io, {"General", kGeneralKeys});
  ProcessSection(io, {"DefDocTemplates", kDefDocTemplatesKeys});
}

void ProcessRecentLists(TOptionsIO& io) {
  auto& lists = io.Holder.Data().RecentLists;
  for (int i = 0; i < kRecentListCount; ++i) {
    // The section must be opened first, because Save and Load receive just the store and not the
    // name of their list.
    io.Store.OpenSection(kRecentListSections[static_cast<size_t>(i)]);
    if (io.Writing)
      lists[static_cast<size_t>(i)].Save(io.Store);
    else
      lists[static_cast<size_t>(i)].Load(io.Store);
  }
}

void ProcessViewAndEdit(TOptionsIO& io) {
  ProcessSection(io, {"View", kViewKeys});
  if (!io.Writing) {
    // MouseModeRule never reads a value, so the mode is set here. This has to happen after the
    // View section is read and before the flags are applied.
    io.Holder.Data().NormalViewFlags.MouseMode = 0;
    io.Holder.ApplyViewFlags(io.Holder.Data().NormalViewFlags);
  }
  ProcessSection(io, {"Edit", kEditKeys});
}

// Keep the list ascending and free of duplicates. DecodeFontSizes produces lists in that form, and
// EncodeFontSizes recognises the defaults by comparing element by element.
const std::vector<int32_t>& DefaultFontSizes() {
  static const std::vector<int32_t> kSizes = {16, 18, 20, 22, 24, 28, 32, 36,
                                              40, 44, 48, 52, 56, 72, 96, 144};
  return kSizes;
}

std::vector<int32_t> DecodeFontSizes(const std::string& text) {
  std::vector<int32_t> sizes = HexToInt32List(text);
  // Sizes from 2 to 2000 are kept. The sort must come before unique, which removes just
  // neighbouring duplicates: 24, 1, 24, 16 ends as 16, 24.
  std::erase_if(sizes, [](int32_t s) { return s < 2 || s > 2000; });
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  if (sizes.empty()) return DefaultFontSizes();
  return sizes;
}

std::string EncodeFontSizes(const std::vector<int32_t>& sizes) {
  // Since the default sizes themselves are not stored, a user who never changed them follows any
  // later change of the default list.
  if (sizes == DefaultFontSizes()) return "";
  return Int32ListToHex(sizes);
}

// Undoes ControlBoardPositionToPage as long as kControlBoardPageOrder holds each page once. A page
// that is not in the order gives position 0.
uint8_t ControlBoardPageToPosition(uint8_t page) {
  for (uint8_t p = 0; p < kControlBoardPageOrder.size(); ++p)
    if (kControlBoardPageOrder[p] == page) return p;
  return 0;
}

uint8_t ControlBoardPositionToPage(uint8_t position) {
  return position < kControlBoardPageOrder.size() ? kControlBoardPageOrder[position] : 0;
}

uint16_t ControlBoardPagesToPositions(uint16_t pages) {
  // Bits above the ten pages are carried over unchanged. If page 4 stood at position 2, the mask
  // 0x410 would become 0x404.
  uint16_t positions = pages & static_cast<uint16_t>(~kAllControlBoardPages);
  for (uint8_t p = 0; p < kControlBoardPageOrder.size(); ++p)
    if (pages & (1u << kControlBoardPageOrder[p])) positions |= static_cast<uint16_t>(1u << p);
  return positions;
}

uint16_t ControlBoardPositionsToPages(uint16_t positions) {
  // Works like ControlBoardPagesToPositions with the two roles exchanged, so a mask survives the
  // way to the store and back.
  uint16_t pages = positions & static_cast<uint16_t>(~kAllControlBoardPages);
  for (uint8_t p = 0; p < kControlBoardPageOrder.size(); ++p)
    if (positions & (1u << p)) pages |= static_cast<uint16_t>(1u << kControlBoardPageOrder[p]);
  return pages;
}

// Expects a mask of positions. When the ten low bits are all set, the first position is enabled
// again: 0x3FF becomes 0x3FE, and higher bits stay. Any other mask is left alone.
void KeepOneControlBoardPage(uint16_t& disabled) {
  if ((disabled & kAllControlBoardPages) == kAllControlBoardPages)
    disabled = static_cast<uint16_t>(disabled & ~1u);
}

}  // namespace qv
