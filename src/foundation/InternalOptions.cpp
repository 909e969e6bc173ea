/*
 * Loads and saves the state that dialogs and windows remember, with io.Writing choosing the
 * direction. Plain settings are rows of three key tables handed to ProcessSection; a row that
 * needs a conversion, live data or a version check names a rule function, and that function
 * handles both directions itself. The main window and the find form have their own functions,
 * because their values pass through callbacks to the running program. The list-gallery rules look
 * at LastRunVer, so that key has to be read before theirs.
 */
#include "foundation/InternalOptions.h"

#include <algorithm>

#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/HexText.h"
#include "foundation/Options.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Version.h"

namespace qv {

namespace {

// Shortens the table rows below and is undefined right after the last table, so that the
// one-letter macro cannot touch later code.
#define F QV_OPTION_FIELD

constexpr int32_t kLastVersionBefore3 = 29999999;
constexpr size_t kOptMsgsMinLength = 105;  // padded until longer
constexpr int32_t kMaxHistory = 30;

// Settings written by a version before 3 keep no list-gallery state.
bool ListGalleryStateKept(const TOptionsIO& io) {
  // A number below 1 means no version was recorded, and the state is then kept as for a new
  // version. So 0 and 30000000 keep it, while 1 to 29999999 drop it. On reading, this is the
  // stored version only once LastRunVer has been loaded.
  const int32_t v = io.Options.Internal.LastRunVer;
  return v < 1 || v > kLastVersionBefore3;
}

// Defaults that depend on the running system are functions, because the tables can hold only
// constants. With this one a missing date of the last update check reads as today rather than as
// day 0.
int32_t TodayDefault(TOptionsIO& io) {
  return io.Holder.Environment().Today;
}
int32_t RichTextFormatDefault(TOptionsIO& io) {
  return io.Holder.Environment().RichTextClipboardFormat;
}
// The text is joined as it stands, so DocumentsDataFolder has to end with a separator already.
std::string InitDirDefault(TOptionsIO& io) {
  return io.Holder.Environment().DocumentsDataFolder + "Documents/";
}

// Counts runs by storing one more than the value in memory. The field itself is not changed, so
// saving twice in one run still adds one: 7 in memory is stored as 8 both times. At kIntMax the
// count stays put instead of overflowing.
void RunCountRule(TOptionsIO& io, const TOptionKey& key) {
  int32_t& v = io.Options.Internal.RunCount;
  if (!io.Writing)
    ReadKey(io, key);
  else
    io.Store.WriteInteger(key.Name, v < kIntMax ? v + 1 : v);
}

// Saving stores the number of the running program and not the field, which goes on holding the
// version that wrote the settings. ListGalleryStateKept relies on that older number.
void LastRunVerRule(TOptionsIO& io, const TOptionKey& key) {
  if (!io.Writing)
    ReadKey(io, key);
  else
    io.Store.WriteInteger(key.Name, VersionTextToNumber(kProgramVersion));
}

// The folder is expanded when read and turned back into macros when written, so the field holds a
// plain path and the store the macro form.
void InitDirRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& dir = io.Options.Internal.InitDir;
  if (!io.Writing) {
    dir = ExpandFolderMacros(io.Store.ReadString(key.Name, KeyTextDefault(io, key)));
    return;
  }
  // The program's current folder wins over the remembered one when the callback is set. InitDir in
  // memory is left alone; only the stored value follows the current folder.
  const auto& current = io.Holder.Program().CurrentFolder;
  std::string folder = current ? current() : dir;
  // A removable drive may be gone at the next start, so the documents data folder is stored in its
  // place. In portable mode the drive is kept, and an empty folder skips the drive test.
  if (!folder.empty() && !PortableMode() && IsRemovableDrive(folder))
    folder = io.Holder.Environment().DocumentsDataFolder;
  io.Store.WriteString(key.Name, ApplyFolderMacros(folder));
}

// Written only while the Insert Symbol window exists, from the window.
void InsertSymbolRule(TOptionsIO& io, const TOptionKey& key) {
  if (!io.Writing) {
    ReadKey(io, key);
    return;
  }
  // The rule runs once for each of its three keys, and each time it asks the window for its whole
  // state and stores the one value the key names.
  const auto& window = io.Holder.Program().GetInsertSymbolWindow;
  TInsertSymbolFormState state;
  std::vector<std::string> favourites;
  if (!window || !window(state, favourites)) return;
  // A name other than the two tested is stored as the Hex flag, so a further key that uses this
  // rule needs a branch of its own.
  const std::string name = key.Name;
  if (name == "InsSymbol_Font")
    io.Store.WriteString(key.Name, state.Font);
  else if (name == "InsSymbol_Symbol")
    io.Store.WriteInteger(key.Name, state.Symbol);
  else
    io.Store.WriteBool(key.Name, state.Hex);
}

// Only reading filters the format. Text that names no savable format becomes "RTF" there, so the
// write can store the field as it is.
void SaveSelAsRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& format = io.Options.Internal.SaveSelAs_DefDocFmt;
  if (!io.Writing)
    format = SavableFormatExtension(io.Store.ReadString(key.Name, KeyTextDefault(io, key)));
  else
    io.Store.WriteString(key.Name, format);
}

// For settings from a version before 3 the stored flag is ignored and the lists count as modified.
// LastBulPicRule applies the same version test and clears its picture, so the two keys should stay
// in step.
void LstGalModifiedRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing)
    WriteKey(io, key);
  else if (ListGalleryStateKept(io))
    ReadKey(io, key);
  else
    io.Options.Internal.LstGal_Modified = true;
}

// Folder macros are expanded on reading and applied again on writing, so the stored path can
// follow a moved folder.
void LastBulPicRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& picture = io.Options.Internal.LastBulPic;
  if (io.Writing)
    io.Store.WriteString(key.Name, ApplyFolderMacros(picture));
  else if (ListGalleryStateKept(io))
    picture = ExpandFolderMacros(io.Store.ReadString(key.Name, ""));
  else
    picture.clear();
}

// Kept as 1 (footnote) or 2 (endnote), stored less 1.
void NoteKindRule(TOptionsIO& io, const TOptionKey& key) {
  // A stored false reads as 1 and true as 2. The key has no default in the table, so a missing
  // value gives 1, a footnote. On writing, a value other than 2 is stored as false.
  uint8_t& kind = io.Options.Internal.NoteKind;
  if (io.Writing)
    io.Store.WriteBool(key.Name, kind == 2);
  else
    kind = io.Store.ReadBool(key.Name, key.Default != 0) ? 2 : 1;
}

// The answers live in the holder's data and not in the options record, which is why the table row
// for this key has no Field.
void OptMsgsRule(TOptionsIO& io, const TOptionKey& key) {
  std::vector<uint8_t>& answers = io.Holder.Data().OptionalMessages;
  if (io.Writing)
    io.Store.WriteString(key.Name, EncodeOptionalMessages(answers));
  else
    answers = DecodeOptionalMessages(io.Store.ReadString(key.Name, ""));
}

// Reaches its string through the key's own Field, so one rule can serve several path keys. It
// works only for a key whose field is a std::string; std::get does not accept another type.
void MacroPathRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& path = std::get<std::string& (*)(TOptionsIO&)>(key.Field)(io);
  if (io.Writing)
    io.Store.WriteString(key.Name, ApplyFolderMacros(path));
  else
    path = ExpandFolderMacros(io.Store.ReadString(key.Name, KeyTextDefault(io, key)));
}

// A long string in a section of its own below "Internal\Envelopes\".
void AddrFontRule(TOptionsIO& io, const TOptionKey& key) {
  // The prefix belongs to the store and is shared by the keys that follow, so it is saved here and
  // put back at the end. Returning early from this function would leave later keys under the
  // envelope path.
  const std::string prefix = io.Store.KeyPrefix();
  io.Store.SetKeyPrefix(prefix + "Internal\\Envelopes\\");
  std::string& font = io.Options.Internal.Envelopes.AddrFont;
  if (io.Writing)
    io.Store.WriteLongString(key.Name, font);
  else
    font = io.Store.ReadLongString(key.Name, "");
  io.Store.SetKeyPrefix(prefix);
}

// Rows without member names give the name, field, default, minimum and maximum: OpenDocDlgFilter
// defaults to 8 and ranges from 1 to 9. A row with Custom leaves reading and writing to its rule.
// Keep LastRunVer ahead of LstGal_Modified and LastBulPic, whose rules test the version just read.
// Renaming a key loses the value users have stored under it.
const TOptionKey kInternalKeys[] = {
    {.Name = "RunCount", .Field = F(Options.Internal.RunCount), .Min = 0, .Custom = RunCountRule},
    {.Name = "LastRunVer", .Field = F(Options.Internal.LastRunVer), .Custom = LastRunVerRule},
    {.Name = "ForcePersonalization", .Field = F(Options.Internal.ForcePersonalization)},
    {"StyleListViewKind", F(Options.Internal.StyleListViewKind), 0, 0, 1},
    {"StyleManViewKind", F(Options.Internal.StyleManViewKind), 1, 0, 1},
    {"SectMan_PropCategories", F(Options.Internal.SectMan_PropCategories), 255, 0, 255},
    {"RevealCategories", F(Options.Internal.RevealCategories), 255, 0, 255},
    {.Name = "RevealForDoc", .Field = F(Options.Internal.RevealForDoc), .Default = 1},
    {.Name = "RevealDirect", .Field = F(Options.Internal.RevealDirect), .Default = 1},
    {"OpenDocDlgFilter", F(Options.Internal.OpenDocDlgFilter), 8, 1, 9},
    {"OpenPictDlgFilter", F(Options.Internal.OpenPictDlgFilter), 11, 1, 12},
    {"SavePictDlgFilter", F(Options.Internal.SavePictDlgFilter), 1, 1, 7},
    {.Name = "InitDir",
     .Field = F(Options.Internal.InitDir),
     .TextDefault = InitDirDefault,
     .Custom = InitDirRule},
    {"SavePict_Index", F(Options.Internal.SavePict_Index), 1, 1, kIntMax},
    {"SavePict_Digits", F(Options.Internal.SavePict_Digits), 3, 1, 10},
    {.Name = "SavePict_Template",
     .Field = F(Options.Internal.SavePict_Template),
     .Text = "Picture%s.%s"},
    {.Name = "InsSymbol_Font",
     .Field = F(Options.Internal.InsSymbol.Font),
     .Text = "Symbol",
     .Custom = InsertSymbolRule},
    {.Name = "InsSymbol_Symbol",
     .Field = F(Options.Internal.InsSymbol.Symbol),
     .Default = 32,
     .Min = 32,
     .Max = 65535,
     .Custom = InsertSymbolRule},
    {.Name = "InsSymbol_Hex",
     .Field = F(Options.Internal.InsSymbol.Hex),
     .Custom = InsertSymbolRule},
    {.Name = "InsHLink_RelPaths", .Field = F(Options.Internal.InsHLink_RelPaths), .Default = 1},
    {"BkmkSort", F(Options.Internal.BkmkSort), 1, 0, 1},
    {"XESort", F(Options.Internal.XESort), 1, 0, 1},
    {"LastFntScaleFactor", F(Options.Internal.LastFntScaleFactor), 200, 1, 1000},
    {.Name = "PasteSpec_Fmt",
     .Field = F(Options.Internal.PasteSpec_Fmt),
     .IntDefault = RichTextFormatDefault},
    {.Name = "ApplyTemplatePreview",
     .Field = F(Options.Internal.ApplyTemplatePreview),
     .Default = 1},
    {.Name = "LastUsedDocTemplate", .Field = F(Options.Internal.LastUsedDocTemplate)},
    {.Name = "ImportStyles_LastUsedFile", .Field = F(Options.Internal.ImportStyles_LastUsedFile)},
    {"HiliteCol", F(Options.Internal.HiliteCol), 65535},
    {"FontCol", F(Options.Internal.FontCol), 255},
    {.Name = "LastChkForUpd",
     .Field = F(Options.Internal.LastChkForUpd),
     .Min = 0,
     .IntDefault = TodayDefault},
    {.Name = "ChkForUpdts", .Field = F(Options.Internal.ChkForUpdts), .Default = 1},
    {.Name = "INDEX_Instr", .Field = F(Options.Internal.INDEX_Instr), .Text = "INDEX"},
    {"OpenDlgPreview", F(Options.Internal.OpenDlgPreview), 1, 0, 3},
    {"TemplateDlgPreview", F(Options.Internal.TemplateDlgPreview), 2, 0, 3},
    {"OpenDlgSize", F(Options.Internal.OpenDlgSize), 0x004B004B, 0, 0x005F005F},
    {.Name = "LastFavSubfolder", .Field = F(Options.Internal.LastFavSubfolder)},
    {.Name = "SaveSelAs_DefDocFmt",
     .Field = F(Options.Internal.SaveSelAs_DefDocFmt),
     .Custom = SaveSelAsRule},
    {"DefBulList", F(Options.Internal.DefBulList), 0, 0, kIntMax},
    {"DefNumList", F(Options.Internal.DefNumList), 0, 0, kIntMax},
    {"DefOutlList", F(Options.Internal.DefOutlList), 0, 0, kIntMax},
    {.Name = "LstGal_Modified",
     .Field = F(Options.Internal.LstGal_Modified),
     .Custom = LstGalModifiedRule},
    {.Name = "LastBulPic", .Field = F(Options.Internal.LastBulPic), .Custom = LastBulPicRule},
    {.Name = "FmtPal_ShowDesc", .Field = F(Options.Internal.FmtPal_ShowDesc)},
    {.Name = "StlPal_ShowDesc", .Field = F(Options.Internal.StlPal_ShowDesc), .Default = 1},
    {.Name = "NoteKind", .Field = F(Options.Internal.NoteKind), .Custom = NoteKindRule},
    {.Name = "Ftn_CustomMarkFont",
     .Field = F(Options.Internal.Ftn_CustomMarkFont),
     .Text = "Wingdings"},
    {"Ftn_CustMarkSymb", F(Options.Internal.Ftn_CustMarkSymb), 0xF081, 32, 65535},
    {"Ftn_CustomMarkLang", F(Options.Internal.Ftn_CustomMarkLang), 0},
    {.Name = "OptMsgs", .Custom = OptMsgsRule},
    {.Name = "SideBySide_SyncScroll",
     .Field = F(Options.Internal.SideBySide_SyncScroll),
     .Default = 1},
    {.Name = "SideBySide_Orientation",
     .Field = F(Options.Internal.SideBySide_Orientation),
     .Default = 1},
    {"SideBySide_Zoom", F(Options.Internal.SideBySide_Zoom), 100, 10, 500},
    {"SideBySide_ZoomKind", F(Options.Internal.SideBySide_ZoomKind), 2, 0, 4},
    {"NavObjType", F(Options.Internal.NavObjType), 4, 0, 12},
    {"InsTableCols", F(Options.Internal.InsTableCols), 5, 1, 63},
    {"InsTableRows", F(Options.Internal.InsTableRows), 5, 1, 16384},
    {"SplitCellsCols", F(Options.Internal.SplitCellsCols), 2, 1, 63},
    {"SplitCellsRows", F(Options.Internal.SplitCellsRows), 1, 1, 63},
    {.Name = "DelCellsLeft", .Field = F(Options.Internal.DelCellsLeft), .Default = 1},
    {.Name = "InsCellsDown", .Field = F(Options.Internal.InsCellsDown)},
    {"TableToText_CellSep", F(Options.Internal.TableToText_CellSep), 2, 0, 255},
    {"WritingTarget", F(Options.Internal.WritingTarget), 500, 10, 1000000},
    {"WritingTargetType", F(Options.Internal.WritingTargetType), 2, 0, 2},
    {.Name = "HRProps",
     .Field = F(Options.Internal.HRProps),
     .Text = "{\\sp{\\sn fillColor}{\\sv 8421504}}{\\sp{\\sn alignHR}{\\sv 1}}"},
    {.Name = "OmitHRDlg", .Field = F(Options.Internal.OmitHRDlg)},
    {"OpenDlg_ViewMode", F(Options.Internal.OpenDlg_ViewMode), 28715, 28713, 28718},
};

// These defaults apply to settings that lack the key and differ on purpose from the member
// defaults of TGenerateTOC_Options. TabLeader goes down to -1, so its field has to stay signed.
const TOptionKey kTocKeys[] = {
    {.Name = "PageNum", .Field = F(Options.Internal.TOC.PageNumbers), .Default = 1},
    {.Name = "RightAlign", .Field = F(Options.Internal.TOC.RightAlign), .Default = 1},
    {"TabLeader", F(Options.Internal.TOC.TabLeader), 1, -1, 3},
    {"Levels", F(Options.Internal.TOC.Levels), 3, 1, 9},
    {.Name = "ShowTitle", .Field = F(Options.Internal.TOC.ShowTitle), .Default = 1},
    {.Name = "TitleW", .Field = F(Options.Internal.TOC.Title), .Text = "Table Of Contents"},
    {.Name = "Template", .Field = F(Options.Internal.TOC.Template)},
};

const TOptionKey kEnvelopeKeys[] = {
    {.Name = "LastAddrBook",
     .Field = F(Options.Internal.Envelopes.LastAddrBook),
     .Custom = MacroPathRule},
    {.Name = "LastAddr", .Field = F(Options.Internal.Envelopes.LastAddr)},
    {.Name = "CSVNames", .Field = F(Options.Internal.Envelopes.CSVNames)},
    {.Name = "CSVTemplate", .Field = F(Options.Internal.Envelopes.CSVTemplate)},
    {.Name = "OmitRetAddr", .Field = F(Options.Internal.Envelopes.OmitRetAddr)},
    {.Name = "RetAddr", .Field = F(Options.Internal.Envelopes.RetAddr)},
    {"Width", F(Options.Internal.Envelopes.Width), 9360, 1440, 31680},
    {"Height", F(Options.Internal.Envelopes.Height), 5220, 1440, 31680},
    {"DA_Left", F(Options.Internal.Envelopes.DA_Left), 4000, 0, 8000},
    {"DA_Top", F(Options.Internal.Envelopes.DA_Top), 5000, 4000, 8000},
    {"RA_Left", F(Options.Internal.Envelopes.RA_Left), 1000, 0, 8000},
    {"RA_Top", F(Options.Internal.Envelopes.RA_Top), 1000, 0, 2000},
    {"FeedMethod", F(Options.Internal.Envelopes.FeedMethod), 5, 0, 5},
    {.Name = "FeedFace", .Field = F(Options.Internal.Envelopes.FeedFace)},
    {.Name = "AddrFont", .Field = F(Options.Internal.Envelopes.AddrFont), .Custom = AddrFontRule},
};

#undef F

// Index 0 gives "Find_A" and 25 gives "Find_Z". Later entries run on through the characters after
// Z, so the last of 30, index 29, ends in "^" (65 + 29 = 94). The index must stay small enough for
// the sum to fit in a char.
std::string HistoryName(const char* prefix, int32_t index) {
  return std::string(prefix) + static_cast<char>(65 + index);
}

// Histories are kept as text (UTF-8). Settings written before that kept every entry as
// hexadecimal UTF-16 units; the marker below tells the two apart, so that an entry the user
// searched for that happens to look hexadecimal ("CAFE", "2024") is never decoded.
constexpr const char* kHistoriesAsText = "HistoriesAsText";

// An entry in the old form: upper-case hexadecimal digits, four for each unit.
bool IsHexHistoryText(const std::string& text) {
  // Each unit took four digits, so another length cannot be the old form. Empty text is refused
  // too and is then read as plain text.
  if (text.empty() || text.size() % 4 != 0) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Replaces the list with the stored one. An entry is decoded from hexadecimal only if the marker
// is absent and its text has the old form; otherwise it is read as text, so mixed old settings
// still load.
void ReadHistory(TSettingsStorage& store, const char* countName, const char* prefix, bool asText,
                 std::vector<std::u16string>& history) {
  history.clear();
  // The bounds passed here keep the loop and the letters made by HistoryName within 30 entries.
  const int32_t count = store.ReadInteger(countName, 0, kMaxHistory, 0);
  // From the last to the first, each put on top: the entry "A" ends on top.
  for (int32_t i = count - 1; i >= 0; --i) {
    const std::string name = HistoryName(prefix, i);
    // The narrow text serves to recognise the old form. An entry that is not in that form is read
    // a second time as wide text.
    const std::string stored = store.ReadString(name, "");
    history.insert(history.begin(), !asText && IsHexHistoryText(stored) ? DecodeHistoryText(stored)
                                                                        : store.ReadWideString(name, u""));
  }
}

// Writes at most the first 30 entries, which are the most recent: of 40 entries the last 10 are
// not stored. Names left from an earlier, longer list are not removed here, but the count keeps
// ReadHistory from reaching them.
void WriteHistory(TSettingsStorage& store, const char* countName, const char* prefix,
                  const std::vector<std::u16string>& history) {
  const auto count = static_cast<int32_t>(std::min<size_t>(history.size(), kMaxHistory));
  store.WriteInteger(countName, count);
  for (int32_t i = 0; i < count; ++i)
    store.WriteWideString(HistoryName(prefix, i), history[static_cast<size_t>(i)]);
}

}  // namespace

// The spans point at constant arrays that last as long as the program, so callers may keep them.
std::span<const TOptionKey> InternalKeys() {
  return kInternalKeys;
}
std::span<const TOptionKey> TocKeys() {
  return kTocKeys;
}
std::span<const TOptionKey> EnvelopeKeys() {
  return kEnvelopeKeys;
}

void ProcessInternalSection(TOptionsIO& io) {
  ProcessSection(io, {"Internal", kInternalKeys});
}

// Each section is passed with its own table; the rows are the same for loading and saving.
void ProcessTocAndEnvelopes(TOptionsIO& io) {
  ProcessSection(io, {"Internal\\TOC", kTocKeys});
  ProcessSection(io, {"Internal\\Envelopes", kEnvelopeKeys});
}

// The settings are input: a placement that is inside out, empty, larger than the screen or
// out of its reach (the caption not on the screen) is not used.
bool UsableMainWindowPlacement(const TMainWindowOptions& place, int32_t screenWidth, int32_t screenHeight) {
  constexpr int32_t kReachable = 50;  // pixels of the caption that must lie on the screen
  // Widened to 64 bits because the values come from the settings with the full 32-bit range, and
  // left + width could overflow otherwise.
  const int64_t left = place.Left, top = place.Top, width = place.Width, height = place.Height;
  if (width <= 0 || height <= 0 || width > screenWidth || height > screenHeight) return false;
  // The top edge may not lie above the screen, and at least 25 pixels must remain below it: on a
  // screen 1080 high, top may be 0 to 1055.
  if (top < 0 || top > screenHeight - kReachable / 2) return false;
  // The width of the window that falls between the screen's left and right edges; it is negative
  // when the window lies wholly to the right. On a screen 1920 wide, a window of width 800 at left
  // -750 shows 50 pixels and passes, while at -760 it shows 40 and fails. A window narrower than
  // 50 must show its whole width.
  const int64_t visible = std::min<int64_t>(left + width, screenWidth) - std::max<int64_t>(left, 0);
  return visible >= std::min<int64_t>(kReachable, width);
}

// Place and size are stored under names that carry the screen size, so each screen size keeps its
// own, while State is shared by them all.
void ProcessMainWindow(TOptionsIO& io) {
  const TOptionsEnvironment& env = io.Holder.Environment();
  const int32_t w = env.ScreenWidth, h = env.ScreenHeight;
  const std::string suffix = ScreenSizeSuffix(w, h);
  TMainWindowOptions& wnd = io.Options.Internal.MainWnd;
  TSettingsStorage& store = io.Store;
  store.OpenSection("Internal\\MainWnd");
  if (io.Writing) {
    // Saving starts from the values in memory and lets the callback overwrite a copy. Without a
    // callback the loaded place is stored again, and the options record is not changed by saving.
    TMainWindowOptions place = wnd;
    if (const auto& get = io.Holder.Program().GetMainWindowPlacement) get(place);
    store.WriteInteger("State", place.State);
    store.WriteInteger("x" + suffix, place.Left);
    store.WriteInteger("y" + suffix, place.Top);
    store.WriteInteger("cx" + suffix, place.Width);
    store.WriteInteger("cy" + suffix, place.Height);
    return;
  }
  // The default state is 2, maximised.
  wnd.State = store.ReadInteger("State", 0, 2, 2);
  // Read without limits because the test below judges the four values together. The default is
  // centred and covers two thirds of each side: on 1920 by 1080 it is 320, 180, 1280, 720.
  wnd.Left = store.ReadInteger("x" + suffix, kIntMin, kIntMax, w / 6);
  wnd.Top = store.ReadInteger("y" + suffix, kIntMin, kIntMax, h / 6);
  // Multiplied before dividing, since 4 / 6 alone is 0 in integers.
  wnd.Width = store.ReadInteger("cx" + suffix, kIntMin, kIntMax, w * 4 / 6);
  wnd.Height = store.ReadInteger("cy" + suffix, kIntMin, kIntMax, h * 4 / 6);
  // One bad value drops all four, because a mix of stored and default numbers could again give an
  // unusable place.
  if (!UsableMainWindowPlacement(wnd, w, h)) {
    wnd.Left = w / 6;
    wnd.Top = h / 6;
    wnd.Width = w * 4 / 6;
    wnd.Height = h * 4 / 6;
  }
  // The minimum size comes after the test, so a stored window of width 200 is accepted and then
  // widened to 370.
  wnd.Width = std::max(wnd.Width, 370);
  wnd.Height = std::max(wnd.Height, 370);
  // A window closed while minimised starts in its normal state. The command-line switches follow
  // and override the stored state; with both given, maximised wins because it is tested last.
  if (wnd.State == 1) wnd.State = 0;
  if (SwitchPresent(swRestored)) wnd.State = 0;
  if (SwitchPresent(swMaximized)) wnd.State = 2;
  if (const auto& place = io.Holder.Program().PlaceMainWindow) place(wnd);
}

// Both directions go through the store first or last around a callback: saving asks the form for
// its values before writing, and loading hands the finished record to the program at the end.
void ProcessFindReplace(TOptionsIO& io) {
  TFindReplaceOptions& find = io.Options.Internal.FindReplace;
  TSettingsStorage& store = io.Store;
  store.OpenSection("Internal\\FindReplace");
  if (io.Writing) {
    TFindReplaceOptions form = find;
    if (const auto& get = io.Holder.Program().GetFindForm) get(form);
    store.WriteInteger("x", form.Left);
    store.WriteInteger("y", form.Top);
    store.WriteInteger("Size", form.Size);
    // The marker has to be written together with the histories. Without it, the next load would
    // decode a text entry such as "CAFE" as hexadecimal.
    store.WriteBool(kHistoriesAsText, true);
    WriteHistory(store, "StringsToFindW", "Find_", form.FindHistory);
    WriteHistory(store, "StringsToReplaceW", "Replace_", form.ReplaceHistory);
    store.WriteInteger("FindTextFlags", form.FindTextFlags);
    return;
  }
  // kIntMin is the default and means that no position was stored, since 0 is a real coordinate.
  find.Left = store.ReadInteger("x", kIntMin, kIntMax, kIntMin);
  find.Top = store.ReadInteger("y", kIntMin, kIntMax, kIntMin);
  find.Size = static_cast<uint8_t>(store.ReadInteger("Size", 0, 1, 0));
  // A missing marker reads as false, which is how settings with the old hexadecimal entries are
  // recognised.
  const bool asText = store.ReadBool(kHistoriesAsText, false);
  ReadHistory(store, "StringsToFindW", "Find_", asText, find.FindHistory);
  ReadHistory(store, "StringsToReplaceW", "Replace_", asText, find.ReplaceHistory);
  find.FindTextFlags = static_cast<uint8_t>(store.ReadInteger("FindTextFlags", 0, 255, 0));
  if (const auto& fill = io.Holder.Program().FillFindHistories) fill(find);
}

// Empty text grows to 106 characters and gives 53 answers of 0, so there are always at least 53
// entries. Longer text is not cut and gives more.
std::vector<uint8_t> DecodeOptionalMessages(const std::string& text) {
  std::string padded = text;
  while (padded.size() <= kOptMsgsMinLength) padded += "00";
  // The division drops a single character left over at the end: text of 105 characters is padded
  // to 107 and gives 53 answers.
  std::vector<uint8_t> answers(padded.size() / 2, 0);
  for (size_t i = 0; i < answers.size(); ++i) {
    // Each pair is converted on its own, so a bad one leaves only its own answer at 0 and the
    // following pairs keep their places.
    const char pair[3] = {padded[2 * i], padded[2 * i + 1], '\0'};
    const char* cursor = pair;
    uint8_t byte = 0;
    if (RtfHexToBytes(cursor, &byte, 1) == 1) answers[i] = byte;
  }
  return answers;
}

// Gives two digits for each answer, so 53 answers make 106 characters, which
// DecodeOptionalMessages takes back without padding. An empty list gives empty text.
std::string EncodeOptionalMessages(const std::vector<uint8_t>& answers) {
  std::string text(answers.size() * 2, '\0');
  if (!answers.empty()) BytesToRtfHex(answers.data(), text.data(), answers.size());
  return text;
}

std::string EncodeHistoryText(const std::u16string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 4);
  for (char16_t c : text) {
    // The low byte goes first: "A" (0041) becomes "4100" and the euro sign (20AC) becomes "AC20".
    // Surrogate pairs need no special care, since each half is written as a unit of its own.
    const uint8_t low = static_cast<uint8_t>(c), high = static_cast<uint8_t>(c >> 8);
    out += kDigits[low >> 4];
    out += kDigits[low & 15];
    out += kDigits[high >> 4];
    out += kDigits[high & 15];
  }
  return out;
}

std::u16string DecodeHistoryText(const std::string& text) {
  std::u16string out;
  // Only whole groups of four are taken, so one to three characters left at the end are ignored.
  // When a bad group stops the loop, the units decoded before it are still returned.
  for (size_t i = 0; i + 4 <= text.size(); i += 4) {
    const std::string group = text.substr(i, 4);
    const char* cursor = group.c_str();
    uint8_t bytes[2];
    if (RtfHexToBytes(cursor, bytes, 2) != 2) break;
    // Puts the low byte first again: "4100" gives bytes 41 and 00, which make 0041.
    out += static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
  }
  return out;
}

std::string SavableFormatExtension(const std::string& text) {
  const int32_t format = FormatOfExtension(UpperCaseBasic(text));
  // The test for kNoFormat comes first, so that FormatCanBeSaved and the narrowing cast below see
  // only real formats.
  if (format == kNoFormat || !FormatCanBeSaved(format)) return "RTF";
  return FormatExtension(static_cast<uint8_t>(format));
}

}  // namespace qv
