// Options of saving and backups ("LoadSave"), printing ("Print", "PageNum"), colours
// ("ColorScheme" with "ColorScheme\UsrSchemes2"), spellchecking ("Spellcheck"), AutoCorrect
// ("Autocorrect"), web pages ("SaveAsWeb"), the clip library ("ClipLib") and the
// overused-words analysis ("OverusedWords"), and the binary values "WritingData" and
// "EbookMeta" that keep per-document data.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/ConstTables.h"  // kAutomaticColor
#include "foundation/OptionKeys.h"

namespace qv {

// The default hash key of encrypted documents: the ASCII bytes "Quorvane COD key".
inline constexpr std::array<uint8_t, 16> kDefaultCodHashKey = {
    'Q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', ' ', 'C', 'O', 'D', ' ', 'k', 'e', 'y'};
// "CodHashKey" in its stored form and back; false for anything but 32 hex digits.
std::string CodHashKeyToHex(const std::array<uint8_t, 16>& key);
bool CodHashKeyFromHex(const std::string& text, std::array<uint8_t, 16>& key);

struct TLoadSaveOptions {
  bool SuperCmpctSave = false;
  bool GetFileNameFromDoc = false;
  bool OfferDocProp = false;
  bool SaveCaretPos = false;
  bool CreateBackup = false;
  int32_t Backup_MaxFiles = 0;  // index into 1, 2, 3, 4, 6, 10, 20, 30, 50, no limit
  bool Backup_SepFolders = false;
  int32_t Backup_MinDiff = 0;  // index into kBackupIntervalMinutes
  int32_t Backup_MaxAmount = 0;
  bool ReloadDocs = false;
  int32_t AutoSave = 0;
  bool UseDocFolder = false;
  std::string DocFolder;  // folder macros expanded, with a trailing separator
  // Bit 1: try the last password on every encrypted document; bit 2: suggest it for new
  // ones. The password itself is kept in memory only and never stored.
  uint8_t ReuseEncPass = 0;
  // The hash key of encrypted documents ("CodHashKey": 32 lower-case hex digits, written
  // only when it differs from the default). Files written under another key cannot be read.
  std::array<uint8_t, 16> CodHashKey = kDefaultCodHashKey;
  bool OpenHLinksInPlace = false;
  bool DnldImgsFromWeb = false;
  bool EbookSaveMarg = false;
  uint8_t EbookMargUnit = 0;
  std::string EbookMargL;
  std::string EbookMargR;
  std::string EbookMargT;
  std::string EbookMargB;
  uint8_t EbookFntSave = 0;
  std::string EbookFntEmbedEx;
  bool EbookForceManualLists = false;
  bool EbookNoteContNum = false;
  bool EbookEncloseNoteRef = false;
  bool Ebook300KB = false;
  // The converter's command line, "%1" standing for the e-book. It is kept as typed; the
  // e-book writer splits it into an argument list and never hands it to a shell.
  std::string kindlegen_cmdline;
  std::string Ebook_LastSavedDoc;
  bool BatConv_InclSubFldrs = false;
  std::string BatConv_DestFmt;
  friend bool operator==(const TLoadSaveOptions&, const TLoadSaveOptions&) = default;
};

inline constexpr std::array<int32_t, 10> kBackupMaxFiles = {1, 2, 3, 4, 6, 10, 20, 30, 50, 0};
inline constexpr std::array<int32_t, 17> kBackupIntervalMinutes = {
    1, 2, 5, 10, 15, 20, 30, 45, 60, 120, 180, 240, 300, 360, 540, 720, 1440};

struct TPrintOptions {
  bool Collate = false;
  bool TwoSided = false;
  std::string PrnDuplexInfoEx;
  int32_t BookletSize = 0;  // kIntMax: all pages in one booklet
  bool CutGrid = false;
  friend bool operator==(const TPrintOptions&, const TPrintOptions&) = default;
};
// A stored booklet size as it is used: kIntMax stays, 65 and more give 64, others are
// rounded down to a multiple of 4 (at least 4).
int32_t NormalizeBookletSize(int32_t value);

struct TPageNumOptions {
  uint8_t PageNumPos = 0;
  uint8_t PageNumAlign = 0;
  bool FirstPage = false;
  friend bool operator==(const TPageNumOptions&, const TPageNumOptions&) = default;
};

struct TColorOptions {
  bool SmrtClrs = false;
  int32_t MoreCols = 0;
  friend bool operator==(const TColorOptions&, const TColorOptions&) = default;
};

// A user's colour scheme in its text form (the colour manager parses it).
struct TNamedColorScheme {
  std::string Name;
  std::string Data;
  friend bool operator==(const TNamedColorScheme&, const TNamedColorScheme&) = default;
};

const std::array<uint32_t, 72>& DefaultPaletteColors();
// "ColPal": the palette always begins with the automatic colour.
std::vector<uint32_t> DecodePalette(const std::string& text);
std::string EncodePalette(const std::vector<uint32_t>& palette);
// "ColDlg_CustCols": exactly 128 digits, else 16 times 0xFFFFFFFF.
std::array<uint32_t, 16> DecodeCustomColors(const std::string& text);
std::string EncodeCustomColors(const std::array<uint32_t, 16>& colors);

struct TSpellcheckOptions {
  uint16_t Flags2 = 0;
  friend bool operator==(const TSpellcheckOptions&, const TSpellcheckOptions&) = default;
};
inline constexpr uint16_t kSpellAlwaysSet = 0x0020;
inline constexpr uint16_t kSpellAsYouType = 0x0080;

struct TAutocorrectOptions {
  bool AsYouType = false;
  bool IniCaps = false;
  bool CapSent = false;
  bool CapsLock = false;
  bool RmvSpcs = false;
  bool ReplTxt = false;
  bool SuperscriptOrdinals = false;
  bool ScriptFract = false;
  bool FmtURL = false;
  bool AutoLists = false;
  bool SplChkrAdds = false;
  bool CorrectTables = false;
  bool HR = false;
  friend bool operator==(const TAutocorrectOptions&, const TAutocorrectOptions&) = default;
};
// The file extensions after which a dot ends no sentence, sorted.
const std::vector<std::string>& DefaultAutocorrectFileExts();

struct TSaveAsWebOptions {
  std::string KWrds;
  std::string Author;
  bool SepFldr = false;
  int32_t BkClr = 0;  // kIntMin: none
  std::string BkImg;  // folder macros expanded
  friend bool operator==(const TSaveAsWebOptions&, const TSaveAsWebOptions&) = default;
};

struct TClipLibraryOptions {
  bool Thumbnails = false;
  std::string RecentClip;  // folder macros expanded
  bool Preview = false;
  std::string AddTextClip_RecentFolder;
  std::string AddGraphicClip_RecentFolder;
  bool ReplaceAsYouType = false;
  friend bool operator==(const TClipLibraryOptions&, const TClipLibraryOptions&) = default;
};

// The overused-words lists of one language: its four word lists (custom inflected groups,
// custom homophone groups, ignore pairs, unwanted words) and their defaults.
inline constexpr size_t kOverusedIgnorePairsList = 2;
struct TOverusedLangData {
  uint32_t LangId = 0;
  std::array<std::vector<std::string>, 4> Lists;
  std::array<std::vector<std::string>, 4> Defaults;
  friend bool operator==(const TOverusedLangData&, const TOverusedLangData&) = default;
};

struct TOverusedWordsOptions {
  int32_t Left = kIntMin;  // kIntMin: not set
  int32_t Top = kIntMin;
  int32_t MinDistance = 0;
  bool ReportInflected = false;
  bool ReportHomophones = false;
  bool AlphaSort = false;
  bool BringUnwantedToTop = false;
  bool GroupInflected = false;
  bool ReportNumerals = false;
  bool ReportPhrases = false;
  int32_t SentSize = 0;
  friend bool operator==(const TOverusedWordsOptions&, const TOverusedWordsOptions&) = default;
};

// Most bytes a compressed binary value of the settings may inflate to; a larger one reads
// as damaged.
inline constexpr size_t kMaxInflatedSettingsValue = 16u * 1024 * 1024;
// zlib forms; Inflate gives false for damaged data or output above the limit.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes);
bool InflateBytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out,
                  size_t limit = kMaxInflatedSettingsValue);

// The ignore pairs a language's overused-words data starts from (English only; empty for
// the others), one "word,word" pair a line.
const std::vector<std::string>& DefaultOverusedIgnorePairs(uint32_t language);

// "LangCustomData": per language its 32-bit id and four lists (32-bit length, the lines
// joined by CR LF), zlib-compressed. A language is written when its lists differ from their
// defaults, even when they are all empty (an emptied English ignore-pairs list has to stay
// empty at the next start); none gives an empty block. Parsing checks every length, gives
// false for a damaged block and sets each record's defaults (the ignore pairs above), so a
// parsed record that is built again is written again.
std::vector<uint8_t> BuildLangCustomData(const std::vector<TOverusedLangData>& languages);
bool ParseLangCustomData(const std::vector<uint8_t>& block, std::vector<TOverusedLangData>& out);

// A document's writing-target record: 12 bytes, the first 32-bit value the day number of
// its last update.
struct TWritingDataEntry {
  std::string FileName;
  std::array<uint8_t, 12> Record{};
  friend bool operator==(const TWritingDataEntry&, const TWritingDataEntry&) = default;
};
struct TEbookMetaEntry {
  std::string FileName;
  std::vector<uint8_t> Data;
  friend bool operator==(const TEbookMetaEntry&, const TEbookMetaEntry&) = default;
};
inline constexpr int32_t kWritingDataMaxAge = 180;  // days

// File names of the binary values are prefix-packed: a name that shares its first k bytes
// (2 <= k <= 18) with the previous one is kept as the byte k + 13 and the rest.
std::string PackFileName(const std::string& name, const std::string& previous);
std::string UnpackFileName(const std::string& stored, const std::string& previous);

// Built-in word lists are packed the same way, line by line (k from 1 to 18, the byte
// k + 13). UnpackPairListPrefixes: from the second line on, each field of a line (the text
// before its first TAB, and the rest after it; the whole line when it has no TAB) is
// unpacked against the same field of the line before, already unpacked. A line with a TAB
// after one without has no replacement to reuse, and the other way round.
void UnpackPairListPrefixes(std::vector<std::string>& lines);
// Comma lists: every line is split at its commas and each item is unpacked against the item
// before it, across lines; the items are then joined with commas again.
void UnpackCommaListPrefixes(std::vector<std::string>& lines);

// The uncompressed blocks (names given as stored, folder macros applied). Decoding stops
// at the first entry that does not fit in the block.
std::vector<uint8_t> EncodeWritingData(const std::vector<TWritingDataEntry>& entries);
std::vector<TWritingDataEntry> DecodeWritingData(const std::vector<uint8_t>& block);
std::vector<uint8_t> EncodeEbookMeta(const std::vector<TEbookMetaEntry>& entries);
std::vector<TEbookMetaEntry> DecodeEbookMeta(const std::vector<uint8_t>& block);
int32_t WritingDataDay(const TWritingDataEntry& entry);

// Which entries are kept at saving, walked from the end backwards. exists tells whether a
// file exists; an entry whose file is missing is dropped in portable mode, and otherwise
// when the file lies on the program's drive (onProgramDrive). Writing-target records more
// than 180 days older than today are dropped too.
void DropStaleWritingData(std::vector<TWritingDataEntry>& entries, int32_t today, bool portable,
                          const std::function<bool(const std::string&)>& exists,
                          const std::function<bool(const std::string&)>& onProgramDrive);
void DropStaleEbookMeta(std::vector<TEbookMetaEntry>& entries, bool portable,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<bool(const std::string&)>& onProgramDrive);

std::span<const TOptionKey> LoadSaveKeys();
std::span<const TOptionKey> PrintKeys();
std::span<const TOptionKey> PageNumKeys();
std::span<const TOptionKey> ColorSchemeKeys();
std::span<const TOptionKey> SpellcheckKeys();
std::span<const TOptionKey> AutocorrectKeys();
std::span<const TOptionKey> SaveAsWebKeys();
std::span<const TOptionKey> ClipLibKeys();
std::span<const TOptionKey> OverusedWordsKeys();

void ProcessLoadSave(TOptionsIO& io);
void ProcessPrintAndPageNum(TOptionsIO& io);
void ProcessColors(TOptionsIO& io);  // "ColorScheme" and "ColorScheme\UsrSchemes2"
void ProcessSpellcheck(TOptionsIO& io);
void ProcessAutocorrect(TOptionsIO& io);
void ProcessWebAndClipLib(TOptionsIO& io);
void ProcessOverusedWords(TOptionsIO& io);  // with "LangCustomData"
void ProcessBinaryValues(TOptionsIO& io);   // "WritingData" and "EbookMeta"

}  // namespace qv
