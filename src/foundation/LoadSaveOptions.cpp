/*
 * Moves groups of program settings between the options in memory and a TSettingsStorage, in the
 * direction io.Writing gives. Each Process function hands a table of keys to ProcessSection; a key
 * that needs more than a plain read or write names a Custom rule, which handles both directions
 * itself. Colour schemes, language lists, writing data and e-book data do not fit such tables and
 * are handled after them or apart. The binary values pass through small codecs: names are
 * shortened against the previous name, laid out as bytes, then compressed with zlib, and reading
 * undoes these steps in reverse.
 */
#include "foundation/LoadSaveOptions.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv {
namespace {

// Shorthand for the key tables only; it is undefined after the last table so that so short a macro
// cannot touch later code.
#define F QV_OPTION_FIELD

namespace fs = std::filesystem;

// A shared prefix of k bytes is stored as the single byte k + kPackBase. The longest prefix gives
// 18 + 13 = 31, the last code below the space character, so raising either constant would make
// markers collide with printable text that begins a name.
constexpr size_t kMaxPackedPrefix = 18;
constexpr uint8_t kPackBase = 13;
// Written as the two-byte header of the writing data, by which DecodeWritingData steps from entry
// to entry. It must equal the byte count of TWritingDataEntry::Record, since EncodeWritingData
// appends that whole array.
constexpr uint16_t kWritingRecordSize = 12;
// Most user colour schemes read, so that a damaged count cannot stall the start.
constexpr int32_t kMaxUserSchemes = 4096;

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return CompareTextFolded(a, b) == 0;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return CompareTextFolded(a, b) < 0;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Looks at the path itself without following a link, so a link whose target is gone still counts
// as existing. The error code overload keeps an unreachable path from throwing.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Accepts either slash as an ending. Empty text stays empty, because adding a slash would turn "no
// folder" into a root path.
std::string WithTrailingSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// Low byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01. GetU32
// reads the same order, and its caller must make sure that four bytes are there.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The name is appended directly, so DocumentsDataFolder has to end with a separator. Unlike
// DocFolderDefault, the result has no trailing slash.
std::string BackupFolderDefault(TOptionsIO& io) {
  return io.Holder.Environment().DocumentsDataFolder + "Backup";
}
std::string DocFolderDefault(TOptionsIO& io) {
  return io.Holder.Environment().DocumentsDataFolder + "Documents/";
}
std::string UserNameDefault(TOptionsIO& io) {
  return io.Holder.Environment().UserName;
}

// A folder equal to the default is stored as empty text, so the setting follows the default if the
// documents folder later changes. Other folders are stored with macros applied and expanded again
// on reading.
void BackupFolderRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& folder = io.Holder.Data().BackupFolder;
  const std::string def = KeyTextDefault(io, key);
  if (io.Writing) {
    io.Store.WriteString(key.Name,
                         SameTextIgnoringCase(folder, def) ? "" : ApplyFolderMacros(folder));
    return;
  }
  const std::string stored = io.Store.ReadString(key.Name, "");
  folder = stored.empty() ? def : ExpandFolderMacros(stored);
  std::error_code ec;
  // Only the last folder level is created; a missing parent or any other failure is ignored and
  // the folder setting stays as read.
  fs::create_directory(folder, ec);  // one level
}

// ReloadDocs governs two further values, the document list and the document to activate, so this
// rule handles all three together.
void ReloadDocsRule(TOptionsIO& io, const TOptionKey& key) {
  TOptionsHolderData& data = io.Holder.Data();
  bool& reload = io.Options.LoadSave.ReloadDocs;
  if (!io.Writing) {
    // Must come first: it fills the flag that reload refers to, and the test below decides by it
    // whether the two lists are read or stay empty.
    ReadKey(io, key);
    data.DocsToReload.clear();
    data.ReloadDocToActivate.clear();
    if (reload) {
      data.DocsToReload = io.Store.ReadString("DocsToReload", "");
      data.ReloadDocToActivate =
          ExpandFolderMacros(io.Store.ReadString("ReloadDoc_ToActivate", ""));
    }
    return;
  }
  WriteKey(io, key);
  std::string documents = data.DocsToReload;
  std::string active =
      data.ReloadDocToActivate.empty() ? "" : ApplyFolderMacros(data.ReloadDocToActivate);
  // In print mode the values loaded at the start are written back unchanged, so a print run does
  // not replace the list of the last normal session. Otherwise they are emptied when reloading is
  // off, or refreshed by the program's callback; without a callback the loaded values remain.
  if (StartupDocMode() != 2) {  // not started to print documents
    if (!reload) {
      documents.clear();
      active.clear();
    } else if (const auto& get = io.Holder.Program().GetReloadDocuments) {
      get(documents, active);
    }
  }
  io.Store.WriteString("DocsToReload", documents);
  io.Store.WriteString("ReloadDoc_ToActivate", active);
}

// Stores the default folder as empty text, as BackupFolderRule does, but on reading also gives a
// stored folder its trailing separator, so that it compares equal to a default that ends in one.
void DocFolderRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& folder = io.Options.LoadSave.DocFolder;
  const std::string def = KeyTextDefault(io, key);
  if (io.Writing) {
    io.Store.WriteString(key.Name,
                         SameTextIgnoringCase(folder, def) ? "" : ApplyFolderMacros(folder));
    return;
  }
  const std::string stored = io.Store.ReadString(key.Name, "");
  folder = stored.empty() ? def : WithTrailingSeparator(ExpandFolderMacros(stored));
  // A stored folder that does not exist now is replaced by the default in memory, and the next
  // write then stores empty text unless the setting has been changed since. Only after this choice
  // may the folder be created, otherwise a vanished folder would be made anew.
  if (!IsFolder(folder)) folder = def;
  // UseDocFolder must already have been read when this runs; it stands before DocFolder in
  // kLoadSaveKeys for that order to hold. All missing levels are created here, and failure is
  // ignored.
  if (io.Options.LoadSave.UseDocFolder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
}

void KindlegenRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& line = io.Options.LoadSave.kindlegen_cmdline;
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  // Reads with an empty default and then tests the result, so a command line stored as empty text
  // gets the default too, not just a missing one.
  line = io.Store.ReadString(key.Name, "");
  if (line.empty()) line = KeyTextDefault(io, key);
}

void BookletSizeRule(TOptionsIO& io, const TOptionKey& key) {
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  io.Options.Print.BookletSize = NormalizeBookletSize(ReadKeyInteger(io, key));
}

void PaletteRule(TOptionsIO& io, const TOptionKey& key) {
  std::vector<uint32_t>& palette = io.Holder.Data().Palette;
  if (io.Writing)
    io.Store.WriteString(key.Name, EncodePalette(palette));
  else
    palette = DecodePalette(io.Store.ReadString(key.Name, ""));
}

void CustomColorsRule(TOptionsIO& io, const TOptionKey& key) {
  auto& colors = io.Holder.Data().CustomColors;
  if (io.Writing)
    io.Store.WriteString(key.Name, EncodeCustomColors(colors));
  else
    colors = DecodeCustomColors(io.Store.ReadString(key.Name, ""));
}

// Bit 0x20 is always set; without spellchecking as you type, word completion is off.
void Flags2Rule(TOptionsIO& io, const TOptionKey& key) {
  // A reference into the options, so the bit set on reading is stored there directly. The table
  // limits the value to 0 .. 65535, which fits the 16-bit field.
  uint16_t& flags = io.Options.Spellcheck.Flags2;
  if (io.Writing) {
    WriteKey(io, key);
    return;
  }
  flags = static_cast<uint16_t>(ReadKeyInteger(io, key) | kSpellAlwaysSet);
  if (!(flags & kSpellAsYouType)) {
    TEditOptions& edit = io.Options.Edit;
    // PowerType_AutoDisabled is set only if completion was on, which tells this forced switch-off
    // from one that was already in the options. The test uses the PowerType value of this moment,
    // so the edit options have to be loaded before the spellcheck ones.
    if (edit.PowerType) edit.PowerType_AutoDisabled = true;
    edit.PowerType = false;
  }
}

void FileExtsRule(TOptionsIO& io, const TOptionKey& key) {
  std::vector<std::string>& exts = io.Holder.Data().AutocorrectFileExts;
  if (io.Writing) {
    io.Store.WriteString(key.Name, JoinBars(exts));
    return;
  }
  // The default list goes through the same joined text as a stored one, so both are split and
  // sorted alike. The sort ignores case, so the order in memory does not depend on the order in
  // the store.
  exts = SplitBars(io.Store.ReadString(key.Name, JoinBars(DefaultAutocorrectFileExts())));
  std::sort(exts.begin(), exts.end(), LessIgnoringCase);
}

// For keys that hold a path: macros are applied on writing and expanded on reading, for the
// default as well. The key's Field must be a string accessor; with another type std::get throws.
void LoadSaveMacroPathRule(TOptionsIO& io, const TOptionKey& key) {
  std::string& path = std::get<std::string& (*)(TOptionsIO&)>(key.Field)(io);
  if (io.Writing)
    io.Store.WriteString(key.Name, ApplyFolderMacros(path));
  else
    path = ExpandFolderMacros(io.Store.ReadString(key.Name, KeyTextDefault(io, key)));
}

// The window's position: from the window when it has been shown, else only when set.
void OverusedPositionRule(TOptionsIO& io, const TOptionKey& key) {
  int32_t& value = std::get<int32_t& (*)(TOptionsIO&)>(key.Field)(io);
  if (!io.Writing) {
    value = ReadKeyInteger(io, key);
    return;
  }
  // The rule runs once for x and once for y; each run asks for both coordinates and keeps the one
  // its key names. kIntMin means no position is known, and then nothing is written.
  int32_t x = io.Options.OverusedWords.Left, y = io.Options.OverusedWords.Top;
  if (const auto& get = io.Holder.Program().GetOverusedWordsWindowPos) get(x, y);
  const int32_t v = std::string(key.Name) == "x" ? x : y;
  if (v != kIntMin) io.Store.WriteInteger(key.Name, v);
}

void CodHashKeyRule(TOptionsIO& io, const TOptionKey& key) {
  std::array<uint8_t, 16>& value = io.Options.LoadSave.CodHashKey;
  if (io.Writing) {
    // The default key is not written. On reading, text that is not exactly 32 hex digits selects
    // the default, so the field holds a complete key in either case.
    if (value != kDefaultCodHashKey) io.Store.WriteString(key.Name, CodHashKeyToHex(value));
    return;
  }
  if (!CodHashKeyFromHex(io.Store.ReadString(key.Name, ""), value)) value = kDefaultCodHashKey;
}

// In the short entries the values after the field are default, lowest and highest: Backup_MaxFiles
// defaults to 5 within 0 .. 9. Entries with a Custom rule are handled by that rule, and CodHashKey
// has no Field because its 16 bytes are reached only through its rule. Keep UseDocFolder ahead of
// DocFolder.
const TOptionKey kLoadSaveKeys[] = {
    {.Name = "SuperCmpctSave", .Field = F(Options.LoadSave.SuperCmpctSave), .Default = 1},
    {.Name = "GetFileNameFromDoc", .Field = F(Options.LoadSave.GetFileNameFromDoc), .Default = 1},
    {.Name = "OfferDocProp", .Field = F(Options.LoadSave.OfferDocProp)},
    {.Name = "SaveCaretPos", .Field = F(Options.LoadSave.SaveCaretPos)},
    {.Name = "CreateBackup", .Field = F(Options.LoadSave.CreateBackup), .Default = 1},
    {.Name = "BackupFolder",
     .Field = F(Holder.Data().BackupFolder),
     .TextDefault = BackupFolderDefault,
     .Custom = BackupFolderRule},
    {"Backup_MaxFiles", F(Options.LoadSave.Backup_MaxFiles), 5, 0, 9},
    {.Name = "Backup_SepFolders", .Field = F(Options.LoadSave.Backup_SepFolders), .Default = 1},
    {"Backup_MinDiff", F(Options.LoadSave.Backup_MinDiff), 2, 0, 16},
    {"Backup_MaxAmount", F(Options.LoadSave.Backup_MaxAmount), 100, 1, kIntMax},
    {.Name = "ReloadDocs", .Field = F(Options.LoadSave.ReloadDocs), .Custom = ReloadDocsRule},
    {"AutoSave", F(Options.LoadSave.AutoSave), 3, 0, 120},
    {.Name = "UseDocFolder", .Field = F(Options.LoadSave.UseDocFolder), .Default = 1},
    {.Name = "DocFolder",
     .Field = F(Options.LoadSave.DocFolder),
     .TextDefault = DocFolderDefault,
     .Custom = DocFolderRule},
    {"ReuseEncPass", F(Options.LoadSave.ReuseEncPass), 0, 0, 3},
    {.Name = "CodHashKey", .Custom = CodHashKeyRule},
    {.Name = "OpenHLinksInPlace", .Field = F(Options.LoadSave.OpenHLinksInPlace)},
    {.Name = "DnldImgsFromWeb", .Field = F(Options.LoadSave.DnldImgsFromWeb), .Default = 1},
    {.Name = "EbookSaveMarg", .Field = F(Options.LoadSave.EbookSaveMarg)},
    {"EbookMargUnit", F(Options.LoadSave.EbookMargUnit), 2, 0, 5},
    {.Name = "EbookMargL", .Field = F(Options.LoadSave.EbookMargL), .Text = "0.5"},
    {.Name = "EbookMargR", .Field = F(Options.LoadSave.EbookMargR), .Text = "0.5"},
    {.Name = "EbookMargT", .Field = F(Options.LoadSave.EbookMargT), .Text = "0.5"},
    {.Name = "EbookMargB", .Field = F(Options.LoadSave.EbookMargB), .Text = "0.5"},
    {"EbookFntSave", F(Options.LoadSave.EbookFntSave), 1, 0, 2},
    {.Name = "EbookFntEmbedEx", .Field = F(Options.LoadSave.EbookFntEmbedEx)},
    {.Name = "EbookForceManualLists", .Field = F(Options.LoadSave.EbookForceManualLists)},
    {.Name = "EbookNoteContNum", .Field = F(Options.LoadSave.EbookNoteContNum), .Default = 1},
    {.Name = "EbookEncloseNoteRef", .Field = F(Options.LoadSave.EbookEncloseNoteRef), .Default = 1},
    {.Name = "Ebook300KB", .Field = F(Options.LoadSave.Ebook300KB), .Default = 1},
    {.Name = "kindlegen_cmdline",
     .Field = F(Options.LoadSave.kindlegen_cmdline),
     .Text = "\"%1\"",
     .Custom = KindlegenRule},
    {.Name = "Ebook_LastSavedDoc", .Field = F(Options.LoadSave.Ebook_LastSavedDoc)},
    {.Name = "BatConv_InclSubFldrs", .Field = F(Options.LoadSave.BatConv_InclSubFldrs)},
    {.Name = "BatConv_DestFmt", .Field = F(Options.LoadSave.BatConv_DestFmt)},
};

// BookletSize defaults to kIntMax, a special value that NormalizeBookletSize passes through; any
// other value is rounded by BookletSizeRule on reading.
const TOptionKey kPrintKeys[] = {
    {.Name = "Collate", .Field = F(Options.Print.Collate), .Default = 1},
    {.Name = "TwoSided", .Field = F(Options.Print.TwoSided)},
    {.Name = "PrnDuplexInfoEx", .Field = F(Options.Print.PrnDuplexInfoEx)},
    {.Name = "BookletSize",
     .Field = F(Options.Print.BookletSize),
     .Default = kIntMax,
     .Min = 4,
     .Max = kIntMax,
     .Custom = BookletSizeRule},
    {.Name = "CutGrid", .Field = F(Options.Print.CutGrid), .Default = 1},
};

// The key name "1stPage" begins with a digit and so cannot be a C++ identifier; the field is
// called FirstPage instead.
const TOptionKey kPageNumKeys[] = {
    {"PageNumPos", F(Options.PageNum.PageNumPos), 1, 0, 1},
    {"PageNumAlign", F(Options.PageNum.PageNumAlign), 2, 0, 4},
    {.Name = "1stPage", .Field = F(Options.PageNum.FirstPage), .Default = 1},
};

// ColPal and ColDlg_CustCols have no Field, since their rules turn whole colour lists in the
// holder's data into one text and back.
const TOptionKey kColorSchemeKeys[] = {
    {.Name = "Colors2", .Field = F(Holder.Data().ColorScheme)},
    {.Name = "SmrtClrs", .Field = F(Options.Colors.SmrtClrs), .Default = 1},
    {.Name = "ColPal", .Custom = PaletteRule},
    {"MoreCols", F(Options.Colors.MoreCols), 0, 0, 0xFFFFFF},
    {.Name = "ColDlg_CustCols", .Custom = CustomColorsRule},
};

// The default 0x01F0 already contains bit 0x20, which Flags2Rule adds to every value it reads, so
// a missing key and a stored default give the same flags.
const TOptionKey kSpellcheckKeys[] = {
    {.Name = "Flags2",
     .Field = F(Options.Spellcheck.Flags2),
     .Default = 0x01F0,
     .Min = 0,
     .Max = 65535,
     .Custom = Flags2Rule},
};

const TOptionKey kAutocorrectKeys[] = {
    {.Name = "AsYouType", .Field = F(Options.Autocorrect.AsYouType), .Default = 1},
    {.Name = "IniCaps", .Field = F(Options.Autocorrect.IniCaps), .Default = 1},
    {.Name = "CapSent", .Field = F(Options.Autocorrect.CapSent), .Default = 1},
    {.Name = "CapsLock", .Field = F(Options.Autocorrect.CapsLock), .Default = 1},
    {.Name = "RmvSpcs", .Field = F(Options.Autocorrect.RmvSpcs), .Default = 1},
    {.Name = "ReplTxt", .Field = F(Options.Autocorrect.ReplTxt), .Default = 1},
    {.Name = "SuperscriptOrdinals",
     .Field = F(Options.Autocorrect.SuperscriptOrdinals),
     .Default = 1},
    {.Name = "ScriptFract", .Field = F(Options.Autocorrect.ScriptFract), .Default = 1},
    {.Name = "FmtURL", .Field = F(Options.Autocorrect.FmtURL), .Default = 1},
    {.Name = "FileExts", .Custom = FileExtsRule},
    {.Name = "AutoLists", .Field = F(Options.Autocorrect.AutoLists), .Default = 1},
    {.Name = "SplChkrAdds", .Field = F(Options.Autocorrect.SplChkrAdds)},
    {.Name = "CorrectTables", .Field = F(Options.Autocorrect.CorrectTables), .Default = 1},
    {.Name = "HR", .Field = F(Options.Autocorrect.HR), .Default = 1},
};

// Author takes its default from a function because the user name is known only at run time,
// whereas a fixed default can stand in the table as Text.
const TOptionKey kSaveAsWebKeys[] = {
    {.Name = "KWrds", .Field = F(Options.SaveAsWeb.KWrds)},
    {.Name = "Author", .Field = F(Options.SaveAsWeb.Author), .TextDefault = UserNameDefault},
    {.Name = "SepFldr", .Field = F(Options.SaveAsWeb.SepFldr), .Default = 1},
    {"BkClr", F(Options.SaveAsWeb.BkClr), kIntMin},
    {.Name = "BkImg", .Field = F(Options.SaveAsWeb.BkImg), .Custom = LoadSaveMacroPathRule},
};

const TOptionKey kClipLibKeys[] = {
    {.Name = "Thumbnails", .Field = F(Options.ClipLib.Thumbnails), .Default = 1},
    {.Name = "RecentClip", .Field = F(Options.ClipLib.RecentClip), .Custom = LoadSaveMacroPathRule},
    {.Name = "Preview", .Field = F(Options.ClipLib.Preview), .Default = 1},
    {.Name = "AddTextClip_RecentFolder", .Field = F(Options.ClipLib.AddTextClip_RecentFolder)},
    {.Name = "AddGraphicClip_RecentFolder",
     .Field = F(Options.ClipLib.AddGraphicClip_RecentFolder),
     .Text = "Images"},
    {.Name = "ReplaceAsYouType", .Field = F(Options.ClipLib.ReplaceAsYouType)},
};

// The default kIntMin of x and y lies outside their range from 0 up, so "no position" cannot be
// mistaken for a stored coordinate. OverusedPositionRule tests for the same value before writing.
const TOptionKey kOverusedWordsKeys[] = {
    {.Name = "x",
     .Field = F(Options.OverusedWords.Left),
     .Default = kIntMin,
     .Min = 0,
     .Max = kIntMax,
     .Custom = OverusedPositionRule},
    {.Name = "y",
     .Field = F(Options.OverusedWords.Top),
     .Default = kIntMin,
     .Min = 0,
     .Max = kIntMax,
     .Custom = OverusedPositionRule},
    {"MinDistance", F(Options.OverusedWords.MinDistance), 15, 1, 500},
    {.Name = "ReportInflected", .Field = F(Options.OverusedWords.ReportInflected), .Default = 1},
    {.Name = "ReportHomophones", .Field = F(Options.OverusedWords.ReportHomophones), .Default = 1},
    {.Name = "AlphaSort", .Field = F(Options.OverusedWords.AlphaSort)},
    {.Name = "BringUnwantedToTop",
     .Field = F(Options.OverusedWords.BringUnwantedToTop),
     .Default = 1},
    {.Name = "GroupInflected", .Field = F(Options.OverusedWords.GroupInflected), .Default = 1},
    {.Name = "ReportNumerals", .Field = F(Options.OverusedWords.ReportNumerals)},
    {.Name = "ReportPhrases", .Field = F(Options.OverusedWords.ReportPhrases), .Default = 1},
    {"SentSize", F(Options.OverusedWords.SentSize), 25, 2, 500},
};

#undef F

// Line ends stand only between lines, not after the last: "a" and "an" give the 5 bytes a, CR, LF,
// a, n. A line must not itself contain CR LF, or SplitCrLf would cut it in two.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  // Empty text gives no lines rather than one empty line, so an empty list survives JoinCrLf and
  // the way back.
  if (text.empty()) return lines;
  size_t pos = 0;
  while (true) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool IsOnProgramDrive(const std::string& path) {
  return DrivePartOf(path) == ProgramDrive();
}

}  // namespace

std::string CodHashKeyToHex(const std::array<uint8_t, 16>& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : key) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Parses into a local array, so the caller's key is untouched when false is returned. Digits of
// both cases are accepted, though CodHashKeyToHex writes lower case.
bool CodHashKeyFromHex(const std::string& text, std::array<uint8_t, 16>& key) {
  if (text.size() != 32) return false;
  std::array<uint8_t, 16> parsed{};
  for (size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    // Two digits share one byte, the high half first: for "a7" the byte is 0x0A after the first
    // digit and 0xA7 after the second.
    parsed[i / 2] = uint8_t(parsed[i / 2] << 4 | v);
  }
  key = parsed;
  return true;
}

// Rounds down to a multiple of 4 within 4 .. 64 and leaves kIntMax alone: 30 becomes 28, 65
// becomes 64, and 3, 0 or a negative value becomes 4. The kIntMax test must come first, or the
// upper limit would turn it into 64.
int32_t NormalizeBookletSize(int32_t value) {
  if (value == kIntMax) return value;
  if (value >= 65) return 64;
  return std::max(4, value - value % 4);
}

// A palette equal to this one is stored as empty text, so changing a colour or its place here also
// changes what users who kept the default see.
const std::array<uint32_t, 72>& DefaultPaletteColors() {
  static const std::array<uint32_t, 72> kColors = {
      0x000000, 0x4F4F2F, 0x908070, 0x696969, 0x808080, 0xA9A9A9, 0xC0C0C0, 0xD3D3D3, 0x006400,
      0x008000, 0x808000, 0x008080, 0xAAB220, 0xAACD66, 0x32CD9A, 0x00FF00, 0x800000, 0xFF0000,
      0xEE687B, 0xFFBF00, 0xE6D8AD, 0xFFFF00, 0xD4FF7F, 0xFFFFE0, 0xEE687B, 0x800080, 0xCC3299,
      0xD355BA, 0xFF00FF, 0xEE82EE, 0xDDA0DD, 0xFAE6E6, 0x8515C7, 0x9314FF, 0xB469FF, 0xCBC0FF,
      0x507FFF, 0x4763FF, 0x008CFF, 0x00A5FF, 0x00008B, 0x2222B2, 0x3C14DC, 0x0000FF, 0x7A96E9,
      0x7280FA, 0x8080F0, 0x7AA0FF, 0x000080, 0x8F8FBC, 0x2A2AA5, 0x1E69D2, 0x60A4F4, 0xB3DEF5,
      0xC4E4FF, 0xDCF8FF, 0x6BB7BD, 0x00D7FF, 0x00FFFF, 0x8CE6F0, 0xB9DAFF, 0xB5E4FF, 0xD2FAFA,
      0xE0FFFF, 0xE1E4FF, 0xF5F0FF, 0xE6F0FA, 0xF0FFFF, 0xDCF5F5, 0xFFF8F0, 0xFFFFF0, 0xFFFFFF};
  return kColors;
}

// Entry 0 is kAutomaticColor in every result and is not part of the text. One character means a
// palette with nothing else; empty text or a length that is not a multiple of 8 means the
// defaults; otherwise 8 hex digits make one colour, so 16 digits give 3 entries.
std::vector<uint32_t> DecodePalette(const std::string& text) {
  std::vector<uint32_t> palette = {kAutomaticColor};
  if (text.size() == 1) return palette;
  if (text.empty() || text.size() % 8 != 0) {
    palette.insert(palette.end(), DefaultPaletteColors().begin(), DefaultPaletteColors().end());
    return palette;
  }
  for (int32_t c : HexToInt32List(text)) palette.push_back(static_cast<uint32_t>(c));
  return palette;
}

std::string EncodePalette(const std::vector<uint32_t>& palette) {
  // The counterpart of the one-character case in DecodePalette, which looks only at the length.
  // Empty text could not serve here, because it stands for the default palette.
  if (palette.size() <= 1) return "?";
  const auto& defaults = DefaultPaletteColors();
  // The size is compared first so that std::equal cannot run past the end of a shorter palette;
  // the extra 1 is the automatic colour at the front.
  if (palette.size() == defaults.size() + 1 &&
      std::equal(defaults.begin(), defaults.end(), palette.begin() + 1))
    return "";
  std::vector<int32_t> values;
  for (size_t i = 1; i < palette.size(); ++i) values.push_back(static_cast<int32_t>(palette[i]));
  return Int32ListToHex(values);
}

// Wants exactly 16 colours of 8 hex digits, 128 characters. Any other text leaves all 16 slots at
// 0xFFFFFFFF, and a partly readable text is not used in part.
std::array<uint32_t, 16> DecodeCustomColors(const std::string& text) {
  std::array<uint32_t, 16> colors;
  colors.fill(0xFFFFFFFFu);
  if (text.size() != 128) return colors;
  const std::vector<int32_t> values = HexToInt32List(text);
  if (values.size() != 16) return colors;
  for (size_t i = 0; i < 16; ++i) colors[i] = static_cast<uint32_t>(values[i]);
  return colors;
}

std::string EncodeCustomColors(const std::array<uint32_t, 16>& colors) {
  std::vector<int32_t> values;
  for (uint32_t c : colors) values.push_back(static_cast<int32_t>(c));
  return Int32ListToHex(values);
}

const std::vector<std::string>& DefaultAutocorrectFileExts() {
  static const std::vector<std::string> kExts = {
      "asp", "avi", "bak",  "bat",  "bmp", "cab", "cfg", "chm",   "cod",  "com", "css",
      "dat", "dll", "doc",  "docx", "dot", "emf", "exe", "gif",   "hlp",  "htm", "html",
      "inf", "ini", "jpeg", "jpg",  "js",  "lnk", "log", "mp3",   "mpeg", "mpg", "ocx",
      "pcx", "pdf", "php",  "pl",   "png", "rar", "rtf", "shtml", "tga",  "tif", "tiff",
      "tmp", "ttf", "txt",  "wav",  "wmf", "wmv", "wri", "xhtml", "xls",  "xml", "zip"};
  return kExts;
}

// compressBound gives the largest size the result can need; compress2 then puts the real size into
// the same variable, and the buffer is cut to it. Failure gives an empty vector. Empty input still
// produces a few bytes of zlib framing, so callers that want an empty value must test for it
// beforehand.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// All or nothing: out holds the complete data when true is returned and is empty otherwise. Empty
// input counts as failure, which the callers reading stored values take as "no data". limit is the
// largest unpacked size accepted.
bool InflateBytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  if (bytes.empty() || bytes.size() > static_cast<size_t>(kIntMax)) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // zlib declares its input pointer without const but does not write through it. The size test
  // above keeps the length within what avail_in can hold.
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  std::vector<uint8_t> chunk(65536);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&z, Z_NO_FLUSH);
    const size_t made = chunk.size() - z.avail_out;
    // Checked before the chunk is added, so out cannot grow past the limit however far a small
    // input expands. Leaving by break still reaches inflateEnd, which frees zlib's state.
    if (out.size() + made > limit) {
      result = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(made));
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends too early
  }
  inflateEnd(&z);
  // Only the end-of-stream mark proves that the data is whole; input that stops early has produced
  // output by now, and that is thrown away.
  if (result != Z_STREAM_END) {
    out.clear();
    return false;
  }
  return true;
}

const std::vector<std::string>& DefaultOverusedIgnorePairs(uint32_t language) {
  static const std::vector<std::string> kEnglish = {"a,a",    "a,an",    "an,an", "as,as",
                                                    "of,of", "the,the", "to,to"};
  static const std::vector<std::string> kNone;
  // The low 10 bits of a Windows language id are the primary language, and 9 is English. So 0x0409
  // and 0x0809, two regional forms, both get the English pairs.
  return (language & 0x3FF) == 9 ? kEnglish : kNone;
}

// For each language kept, the block holds the 4-byte id and then every list as a 4-byte length and
// its CR LF text. The number of lists is not stored, so a change to the size or order of Lists
// makes existing blocks unreadable for ParseLangCustomData.
std::vector<uint8_t> BuildLangCustomData(const std::vector<TOverusedLangData>& languages) {
  std::vector<uint8_t> block;
  for (const TOverusedLangData& lang : languages) {
    // Lists that are all empty are user data too when a default is not (the English ignore
    // pairs emptied); only lists equal to their defaults are left out.
    if (lang.Lists == lang.Defaults) continue;
    PutU32(block, lang.LangId);
    for (const auto& list : lang.Lists) {
      const std::string text = JoinCrLf(list);
      PutU32(block, static_cast<uint32_t>(text.size()));
      block.insert(block.end(), text.begin(), text.end());
    }
  }
  // With no customised language the result stays empty instead of being compressed, and
  // ParseLangCustomData accepts an empty block as valid.
  if (block.empty()) return block;
  return DeflateBytes(block);
}

// Replaces the contents of out. When false is returned because a record is cut short, the
// languages read before it are still in out, so the caller must heed the result.
bool ParseLangCustomData(const std::vector<uint8_t>& block, std::vector<TOverusedLangData>& out) {
  out.clear();
  if (block.empty()) return true;
  std::vector<uint8_t> data;
  if (!InflateBytes(block, data)) return false;
  size_t pos = 0;
  while (pos < data.size()) {
    if (data.size() - pos < 4) return false;
    TOverusedLangData lang;
    lang.LangId = GetU32(&data[pos]);
    pos += 4;
    for (auto& list : lang.Lists) {
      if (data.size() - pos < 4) return false;
      const uint32_t length = GetU32(&data[pos]);
      pos += 4;
      // Compared with the bytes that remain rather than by adding length to pos, so a huge length
      // cannot wrap round and pass the test.
      if (length > data.size() - pos) return false;
      list = SplitCrLf(std::string(data.begin() + static_cast<ptrdiff_t>(pos),
                                   data.begin() + static_cast<ptrdiff_t>(pos + length)));
      pos += length;
    }
    // Defaults are not stored but set again from the language id. BuildLangCustomData compares
    // against them, so without this line an untouched English list would count as customised.
    lang.Defaults[kOverusedIgnorePairsList] = DefaultOverusedIgnorePairs(lang.LangId);
    out.push_back(std::move(lang));
  }
  return true;
}

// Replaces the beginning shared with the previous name by one byte. After "C:\Docs\one.txt", the
// name "C:\Docs\two.txt" shares 8 bytes and becomes byte 21 followed by "two.txt". A single shared
// byte is not worth replacing, as the marker takes one byte itself.
std::string PackFileName(const std::string& name, const std::string& previous) {
  size_t k = 0;
  const size_t most = std::min({name.size(), previous.size(), kMaxPackedPrefix});
  while (k < most && name[k] == previous[k]) ++k;
  if (k < 2) return name;
  return static_cast<char>(k + kPackBase) + name.substr(k);
}

std::string UnpackFileName(const std::string& stored, const std::string& previous) {
  if (stored.empty()) return stored;
  const auto first = static_cast<uint8_t>(stored[0]);
  // Codes 0x0E to 0x1F stand for prefixes of 1 to 18 bytes; any other first byte means the name
  // was stored in full. previous must be the unpacked form of the name before it.
  if (first < 0x0E || first > 0x1F) return stored;
  // Limited to the length of previous, so a marker that asks for more than there is yields a
  // shorter name instead of a read past the end.
  const size_t k = std::min<size_t>(first - kPackBase, previous.size());
  return previous.substr(0, k) + stored.substr(1);
}

// Each line is a text, a tab and its replacement, and the two columns are unpacked separately,
// each against its own column in the line above. After "teh", tab, "the", a line of byte 0x0F,
// "st", tab, byte 0x0F, "is" becomes "test", tab, "this". The first line is taken as it stands.
void UnpackPairListPrefixes(std::vector<std::string>& lines) {
  std::string previousText;
  std::string previousReplacement;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    const size_t tab = line.find('\t');
    std::string text = tab == std::string::npos ? line : line.substr(0, tab);
    if (i > 0) text = UnpackFileName(text, previousText);
    previousText = text;
    if (tab == std::string::npos) {
      // A line without a tab has no replacement, so the next line's replacement has nothing to
      // share a beginning with.
      previousReplacement.clear();
      line = std::move(text);
      continue;
    }
    std::string replacement = line.substr(tab + 1);
    if (i > 0) replacement = UnpackFileName(replacement, previousReplacement);
    previousReplacement = replacement;
    line = text + '\t' + replacement;
  }
}

// The chain runs through all items and across line ends: the first item of a line is unpacked
// against the last item of the line before. Only the very first item is taken literally. For
// example "walk" followed by byte 0x11 and "s" gives "walk,walks", as 0x11 - 13 = 4.
void UnpackCommaListPrefixes(std::vector<std::string>& lines) {
  std::string previous;
  bool first = true;
  for (std::string& line : lines) {
    std::string out;
    size_t start = 0;
    while (true) {
      const size_t comma = line.find(',', start);
      std::string item = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!first) item = UnpackFileName(item, previous);
      first = false;
      previous = item;
      out += item;
      if (comma == std::string::npos) break;
      out += ',';
      start = comma + 1;
    }
    line = std::move(out);
  }
}

// The day is the first four bytes of the record, low byte first, read as a signed number.
int32_t WritingDataDay(const TWritingDataEntry& entry) {
  return static_cast<int32_t>(GetU32(entry.Record.data()));
}

// After the two-byte record size, low byte first, each entry is a length byte, the packed name and
// the record.
std::vector<uint8_t> EncodeWritingData(const std::vector<TWritingDataEntry>& entries) {
  std::vector<uint8_t> block = {static_cast<uint8_t>(kWritingRecordSize), 0};
  std::string previous;
  for (const TWritingDataEntry& e : entries) {
    const std::string packed = PackFileName(e.FileName, previous);
    if (packed.size() > 255) continue;  // cannot be kept with its one-byte length
    block.push_back(static_cast<uint8_t>(packed.size()));
    block.insert(block.end(), packed.begin(), packed.end());
    block.insert(block.end(), e.Record.begin(), e.Record.end());
    // Set only for entries that were written. The reader knows nothing of a skipped entry, so
    // packing the next name against it would restore a wrong name.
    previous = e.FileName;
  }
  return block;
}

std::vector<TWritingDataEntry> DecodeWritingData(const std::vector<uint8_t>& block) {
  std::vector<TWritingDataEntry> entries;
  if (block.size() < 2) return entries;
  // The size comes from the block, not from kWritingRecordSize, so records of another length are
  // still stepped over correctly; only as many bytes as fit into Record are copied.
  const size_t recordSize = block[0] | (size_t{block[1]} << 8);
  size_t pos = 2;
  std::string previous;
  while (pos < block.size()) {
    const size_t n = block[pos];
    // An entry cut off at the end stops the reading, and the complete entries before it are kept.
    if (block.size() - pos - 1 < n + recordSize) break;
    TWritingDataEntry e;
    const std::string stored(block.begin() + static_cast<ptrdiff_t>(pos + 1),
                             block.begin() + static_cast<ptrdiff_t>(pos + 1 + n));
    e.FileName = UnpackFileName(stored, previous);
    const uint8_t* record = block.data() + pos + 1 + n;
    std::copy(record, record + std::min<size_t>(recordSize, e.Record.size()), e.Record.begin());
    pos += 1 + n + recordSize;
    previous = e.FileName;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Laid out like the writing data but without a header, and with a 4-byte length before each
// entry's data because that varies. An entry too long for its length field is skipped and leaves
// previous unchanged.
std::vector<uint8_t> EncodeEbookMeta(const std::vector<TEbookMetaEntry>& entries) {
  std::vector<uint8_t> block;
  std::string previous;
  for (const TEbookMetaEntry& e : entries) {
    const std::string packed = PackFileName(e.FileName, previous);
    if (packed.size() > 255 || e.Data.size() > static_cast<size_t>(kIntMax)) continue;
    block.push_back(static_cast<uint8_t>(packed.size()));
    block.insert(block.end(), packed.begin(), packed.end());
    PutU32(block, static_cast<uint32_t>(e.Data.size()));
    block.insert(block.end(), e.Data.begin(), e.Data.end());
    previous = e.FileName;
  }
  return block;
}

std::vector<TEbookMetaEntry> DecodeEbookMeta(const std::vector<uint8_t>& block) {
  std::vector<TEbookMetaEntry> entries;
  size_t pos = 0;
  std::string previous;
  while (pos < block.size()) {
    const size_t n = block[pos];
    if (block.size() - pos - 1 < n + 4) break;
    const std::string stored(block.begin() + static_cast<ptrdiff_t>(pos + 1),
                             block.begin() + static_cast<ptrdiff_t>(pos + 1 + n));
    const size_t length = GetU32(block.data() + pos + 1 + n);
    const size_t dataStart = pos + 1 + n + 4;
    // The test above guarantees that the four length bytes exist, so dataStart is at most the
    // block size and this subtraction cannot go below zero.
    if (length > block.size() - dataStart) break;
    TEbookMetaEntry e;
    e.FileName = UnpackFileName(stored, previous);
    e.Data.assign(block.begin() + static_cast<ptrdiff_t>(dataStart),
                  block.begin() + static_cast<ptrdiff_t>(dataStart + length));
    pos = dataStart + length;
    previous = e.FileName;
    entries.push_back(std::move(e));
  }
  return entries;
}

// File names must be full paths here, since exists and onProgramDrive get them as they are.
// Outside portable mode a file on another drive is not looked for, so its entry stays until it is
// too old even if that drive is absent.
void DropStaleWritingData(std::vector<TWritingDataEntry>& entries, int32_t today, bool portable,
                          const std::function<bool(const std::string&)>& exists,
                          const std::function<bool(const std::string&)>& onProgramDrive) {
  // Runs from the back so that erasing an entry moves only entries already dealt with.
  for (size_t i = entries.size(); i-- > 0;) {
    const TWritingDataEntry& e = entries[i];
    // Computed in 64 bits because a day read from stored bytes can be any 32-bit value, and the
    // difference might overflow. An entry exactly kWritingDataMaxAge days old is kept.
    bool drop = int64_t{today} - WritingDataDay(e) > kWritingDataMaxAge;
    if (!drop && (portable || onProgramDrive(e.FileName))) drop = !exists(e.FileName);
    if (drop) entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
  }
}

// The same existence test as for writing data, but with no age limit, so outside portable mode
// entries on other drives are not removed here.
void DropStaleEbookMeta(std::vector<TEbookMetaEntry>& entries, bool portable,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<bool(const std::string&)>& onProgramDrive) {
  for (size_t i = entries.size(); i-- > 0;) {
    const TEbookMetaEntry& e = entries[i];
    if ((portable || onProgramDrive(e.FileName)) && !exists(e.FileName))
      entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
  }
}

// This span and the ones below refer to constant tables with static lifetime, so callers may keep
// them.
std::span<const TOptionKey> LoadSaveKeys() {
  return kLoadSaveKeys;
}
std::span<const TOptionKey> PrintKeys() {
  return kPrintKeys;
}
std::span<const TOptionKey> PageNumKeys() {
  return kPageNumKeys;
}
std::span<const TOptionKey> ColorSchemeKeys() {
  return kColorSchemeKeys;
}
std::span<const TOptionKey> SpellcheckKeys() {
  return kSpellcheckKeys;
}
std::span<const TOptionKey> AutocorrectKeys() {
  return kAutocorrectKeys;
}
std::span<const TOptionKey> SaveAsWebKeys() {
  return kSaveAsWebKeys;
}
std::span<const TOptionKey> ClipLibKeys() {
  return kClipLibKeys;
}
std::span<const TOptionKey> OverusedWordsKeys() {
  return kOverusedWordsKeys;
}

void ProcessLoadSave(TOptionsIO& io) {
  ProcessSection(io, {"LoadSave", kLoadSaveKeys});
}

void ProcessPrintAndPageNum(TOptionsIO& io) {
  ProcessSection(io, {"Print", kPrintKeys});
  ProcessSection(io, {"PageNum", kPageNumKeys});
}

void ProcessColors(TOptionsIO& io) {
  ProcessSection(io, {"ColorScheme", kColorSchemeKeys});
  std::vector<TNamedColorScheme>& schemes = io.Holder.Data().UserSchemes;
  TSettingsStorage& store = io.Store;
  // The user schemes live in a section of their own, numbered from 0 as Name0, Data0 and so on.
  // Count decides how many pairs are read, so pairs with higher numbers left in the store are
  // ignored.
  store.OpenSection("ColorScheme\\UsrSchemes2");
  if (io.Writing) {
    store.WriteInteger("Count", static_cast<int32_t>(schemes.size()));
    for (size_t i = 0; i < schemes.size(); ++i) {
      store.WriteString("Name" + std::to_string(i), schemes[i].Name);
      store.WriteString("Data" + std::to_string(i), schemes[i].Data);
    }
    return;
  }
  schemes.clear();
  const int32_t count = store.ReadInteger("Count", 0, kMaxUserSchemes, 0);
  for (int32_t i = 0; i < count; ++i) {
    TNamedColorScheme scheme;
    scheme.Name = store.ReadString("Name" + std::to_string(i), "");
    // A scheme without a name is left out but does not end the loop. Positions in memory can
    // therefore differ from the stored numbers, and the next write numbers the schemes afresh.
    if (scheme.Name.empty()) continue;
    scheme.Data = store.ReadString("Data" + std::to_string(i), "");
    schemes.push_back(std::move(scheme));
  }
}

void ProcessSpellcheck(TOptionsIO& io) {
  ProcessSection(io, {"Spellcheck", kSpellcheckKeys});
}

void ProcessAutocorrect(TOptionsIO& io) {
  ProcessSection(io, {"Autocorrect", kAutocorrectKeys});
}

void ProcessWebAndClipLib(TOptionsIO& io) {
  ProcessSection(io, {"SaveAsWeb", kSaveAsWebKeys});
  ProcessSection(io, {"ClipLib", kClipLibKeys});
}

void ProcessOverusedWords(TOptionsIO& io) {
  ProcessSection(io, {"OverusedWords", kOverusedWordsKeys});
  TOptionsHolderData& data = io.Holder.Data();
  // Remembered and put back at the end; otherwise later keys would land under the OverusedWords
  // prefix too.
  const std::string prefix = io.Store.KeyPrefix();
  io.Store.SetKeyPrefix(prefix + "OverusedWords\\");
  if (io.Writing) {
    // The language data exists either as the block that was read or as parsed lists, and the flag
    // tells which one counts. Unparsed data is written back byte for byte. Code that changes
    // OverusedLanguages must see to it that the flag is set, or the change is not stored.
    const std::vector<uint8_t> block = data.LangCustomDataParsed
                                           ? BuildLangCustomData(data.OverusedLanguages)
                                           : data.LangCustomData;
    io.Store.WriteBinary("LangCustomData", block.data(), block.size());
  } else {
    data.LangCustomData = io.Store.ReadBinary("LangCustomData");
    data.LangCustomDataParsed = false;
  }
  io.Store.SetKeyPrefix(prefix);
}

void ProcessBinaryValues(TOptionsIO& io) {
  TOptionsHolderData& data = io.Holder.Data();
  TSettingsStorage& store = io.Store;
  if (!io.Writing) {
    std::vector<uint8_t> block;
    data.WritingData.clear();
    // InflateBytes reports failure for a missing or unreadable value, and the list then stays
    // empty as cleared above.
    if (InflateBytes(store.ReadBinary("WritingData"), block))
      data.WritingData = DecodeWritingData(block);
    // Expanded only after the whole list is decoded, because the shared beginnings were taken from
    // names with macros in them.
    for (auto& e : data.WritingData) e.FileName = ExpandFolderMacros(e.FileName);
    data.EbookMeta.clear();
    if (InflateBytes(store.ReadBinary("EbookMeta"), block)) data.EbookMeta = DecodeEbookMeta(block);
    for (auto& e : data.EbookMeta) e.FileName = ExpandFolderMacros(e.FileName);
    return;
  }
  const bool portable = PortableMode();
  // Works on a copy, so the list in memory keeps its full paths and its old entries while the
  // stored one is trimmed and rewritten.
  std::vector<TWritingDataEntry> writing = data.WritingData;
  DropStaleWritingData(writing, io.Holder.Environment().Today, portable, PathExists,
                       IsOnProgramDrive);
  // Must come after the stale entries are dropped, as that test needs real paths, and before
  // encoding, as the reader unpacks names first and expands macros second.
  for (auto& e : writing) e.FileName = ApplyFolderMacros(e.FileName);
  // An empty list is written as an empty value. Encoding it would still give the two header bytes
  // and so a compressed block with no entries in it.
  std::vector<uint8_t> block =
      writing.empty() ? std::vector<uint8_t>() : DeflateBytes(EncodeWritingData(writing));
  store.WriteBinary("WritingData", block.data(), block.size());

  std::vector<TEbookMetaEntry> meta = data.EbookMeta;
  DropStaleEbookMeta(meta, portable, PathExists, IsOnProgramDrive);
  for (auto& e : meta) e.FileName = ApplyFolderMacros(e.FileName);
  block = meta.empty() ? std::vector<uint8_t>() : DeflateBytes(EncodeEbookMeta(meta));
  store.WriteBinary("EbookMeta", block.data(), block.size());
}

}  // namespace qv
