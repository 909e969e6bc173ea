// The state of one Word binary read, shared by the reader's files (streams, FIB, fonts,
// stylesheet and lists). Internal to formats/word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <array>
#include <vector>

#include "document/model/Par.h"
#include "formats/rtf/LoadContext.h"
#include "formats/word/WordSprms.h"
#include "foundation/Exceptions.h"
#include "platform/storage/CompoundFile.h"

namespace qv {

class TDocObject;
class TField;
class TPar;
class TSection;

// A block of the file that does not fit its stream, or a failed read.
QV_EXCEPTION_CLASS(EWordFileError, Exception);

// A FIB field: its offset in the Word 97 form and in the Word 6 form (0: none).
struct TFibField {
  uint16_t Word97;
  uint16_t Word6;
};

namespace fib {
inline constexpr TFibField kLid{0x06, 0x06};
inline constexpr TFibField kFcMin{0x18, 0x18};
inline constexpr TFibField kCcpText{0x4C, 0x34};
inline constexpr TFibField kCcpFtn{0x50, 0x38};
inline constexpr TFibField kCcpHdd{0x54, 0x3C};
inline constexpr TFibField kCcpAtn{0x5C, 0x44};
inline constexpr TFibField kCcpEdn{0x60, 0x48};
inline constexpr TFibField kCcpTxbx{0x64, 0x4C};
inline constexpr TFibField kCcpHdrTxbx{0x68, 0x50};
inline constexpr TFibField kStshf{0xA2, 0x60};
inline constexpr TFibField kPlcffndRef{0xAA, 0x68};
inline constexpr TFibField kPlcffndTxt{0xB2, 0x70};
inline constexpr TFibField kPlcfSed{0xCA, 0x88};
inline constexpr TFibField kPlcfHdd{0xF2, 0xB0};
inline constexpr TFibField kPlcfBteChpx{0xFA, 0xB8};
inline constexpr TFibField kPlcfBtePapx{0x102, 0xC0};
inline constexpr TFibField kSttbfFfn{0x112, 0xD0};
inline constexpr TFibField kSttbfBkmk{0x142, 0x100};
inline constexpr TFibField kPlcfBkf{0x14A, 0x108};
inline constexpr TFibField kPlcfBkl{0x152, 0x110};
inline constexpr TFibField kDop{0x192, 0x150};
inline constexpr TFibField kSttbfAssoc{0x19A, 0x158};
inline constexpr TFibField kClx{0x1A2, 0x160};
inline constexpr TFibField kPlcfendRef{0x20A, 0x1D2};
inline constexpr TFibField kPlcfendTxt{0x212, 0x1DA};
inline constexpr TFibField kPlcftxbxTxt{0x25A, 0x222};
inline constexpr TFibField kPlcfHdrtxbxTxt{0x26A, 0x232};
inline constexpr TFibField kPlcfFldMom{0x11A, 0xD8};
inline constexpr TFibField kPlcfFldHdr{0x122, 0xE0};
inline constexpr TFibField kPlcfFldFtn{0x12A, 0xE8};
inline constexpr TFibField kPlcfFldEdn{0x21A, 0x1E2};
inline constexpr TFibField kPlcfFldTxbx{0x262, 0};
inline constexpr TFibField kPlcfFldHdrTxbx{0x272, 0};
inline constexpr TFibField kPlcSpaMom{0x1DA, 0};
inline constexpr TFibField kPlcSpaHdr{0x1E2, 0};
inline constexpr TFibField kDggInfo{0x22A, 0};
inline constexpr TFibField kPlcfLst{0x2E2, 0};
inline constexpr TFibField kPlfLfo{0x2EA, 0};
}  // namespace fib

inline constexpr size_t kWordDopSize = 500;

// Stories of the character sequence, in file order.
enum TWordStory : int32_t {
  wsMain = 0,
  wsFootnotes = 1,
  wsHeaders = 2,
  wsAnnotations = 3,
  wsEndnotes = 4,
  wsTextBoxes = 5,
  wsHeaderTextBoxes = 6,
};
inline constexpr int32_t kWordStoryCount = 7;
inline constexpr size_t kWordFkpSize = 512;
// Nested fields the reader follows; a field begun deeper is neither made nor recorded.
inline constexpr int32_t kWordFieldDepth = 16;

// A PLC: n + 1 CPs, then n data entries of a fixed size. The CPs are also kept sorted with
// their entry index, so that the positions at or after a CP are found by a binary search
// whatever order a damaged file gives them.
struct TWordPlc {
  std::vector<int32_t> Cps;                         // n + 1 (empty when absent)
  std::vector<std::pair<int32_t, int32_t>> Sorted;  // (cp, index) over all n + 1
  std::string Data;                                 // n entries of DataSize bytes
  size_t DataSize = 0;
  int32_t Count() const { return Cps.empty() ? 0 : static_cast<int32_t>(Cps.size()) - 1; }
  const uint8_t* Entry(int32_t i) const {
    return reinterpret_cast<const uint8_t*>(Data.data()) + static_cast<size_t>(i) * DataSize;
  }
  // The smallest CP at or after cp; INT32_MAX when none.
  int32_t NextAtOrAfter(int32_t cp) const;
  // The entry indexes whose CP equals cp, ascending.
  void IndexesAt(int32_t cp, std::vector<int32_t>& out) const;
};
// Parses a PLC block; a block too short for one entry gives an empty PLC.
void ParseWordPlc(const std::string& block, size_t dataSize, TWordPlc& plc);

// A bin table with its page cache and the run last applied.
struct TWordBinTable {
  bool Paragraphs = false;
  std::vector<uint32_t> Fcs;    // n + 1 limits
  std::vector<uint32_t> Pages;  // n page numbers
  bool Fallback = false;
  int64_t CachedPage = -1;      // the page in Page
  bool CachedValid = false;     // the cached page passed its checks
  std::array<uint8_t, kWordFkpSize> Page{};
  // The run last applied.
  int64_t RunFirst = -1, RunLimit = -1;
  int64_t RunPage = -1;
  int32_t RunOffset = -1;
};

// The piece being read.
struct TWordPiece {
  int32_t FirstCp = 0;
  uint32_t Fc = 0;
  bool EightBit = true;
  const uint8_t* Props = nullptr;  // its own property list, or nullptr
  size_t PropsLength = 0;
  uint8_t SinglePrm[3] = {0, 0, 0};  // a single modifier from the piece's prm
};

// One open field of the nesting records.
struct TWordFieldLevel {
  int32_t StartCp = 0;
  std::u16string Instruction;
  bool InInstruction = false;
};

struct TWordReader {
  explicit TWordReader(TLoadContext& context);
  // Text-box paragraphs a read that ended early never placed go back to the pool.
  ~TWordReader() {
    for (auto* boxes : {&TextBoxes, &HeaderTextBoxes})
      for (auto& box : *boxes)
        for (TPar* par : box) PutPar(par);
  }
  TWordReader(const TWordReader&) = delete;
  TWordReader& operator=(const TWordReader&) = delete;

  TLoadContext& Context;
  TDoc& Doc;
  TWordVersion Version = wvWord97;
  bool Complex = false;
  TCompoundFile* File = nullptr;
  const TCompoundStream* Main = nullptr;
  std::shared_ptr<TCompoundStream> TableHolder;
  std::shared_ptr<TCompoundStream> DataHolder;
  const TCompoundStream* Table = nullptr;  // the main stream in Word 6
  const TCompoundStream* Data = nullptr;   // nullptr when absent

  // Buffers of the tables the text reading uses.
  std::string SttbfBkmk, PlcfBkf, PlcfBkl;
  std::string PlcffndRef, PlcffndTxt, PlcfendRef, PlcfendTxt, PlcfHdd, PlcftxbxTxt, PlcfHdrtxbxTxt;
  std::string Lst, Lfo;
  std::string BteChpx, BtePapx;
  std::vector<int32_t> Fonts;  // registered font index by file font number
  std::vector<uint8_t> FontCharsets;  // the file's character set of each font
  std::vector<TField*> Bookmarks;     // the bookmarks made, by their index in the file
  uint8_t HeaderBits = 0;             // the DOP's grpfIhdt
  TWordSprmContext Sprms;

  // ---- Text ----
  std::array<int32_t, kWordStoryCount> StoryLength{};
  std::array<int32_t, kWordStoryCount> StoryBase{};
  TWordBinTable CharBins, ParBins;
  TWordPlc Sed;                 // section descriptors
  std::string Clx;              // the piece table block
  TWordParProps ParProps;       // the paragraph run's properties
  TWordCharProps CharProps{};   // the character run's properties
  TCharFormat StyleChars{};     // the paragraph style's resolved character format
  TParFormat ComposedPar{};     // composed paragraph format
  TWordRowProps ComposedRow;
  TWordCharProps Composed{};    // composed character state
  int32_t PicScaleX = 0, PicScaleY = 0;
  TCharFormat Written{};        // the attribute values last written to the paragraph
  // The attribute values in force at InForceEnd of the text of paragraph InForcePar (number
  // InForceIndex), as StartWordParagraph left them; later tags are read from there on.
  const TPar* InForcePar = nullptr;
  int32_t InForceIndex = -1;
  int32_t InForceEnd = 0;
  TCharFormat InForce{};
  TWordPiece Piece;
  std::vector<int32_t> RunEnds;   // code-page runs of the piece: ends (positions)
  std::vector<uint32_t> RunPages; // and code pages (kNoCodePage: no 8-bit form)
  size_t RunIndex = 0;
  int32_t Story = wsMain;
  int32_t Cp = 0;               // story-relative position of the current character
  const uint8_t* PieceUnits = nullptr;  // 16-bit pieces: the UTF-16 units (little-endian)
  std::vector<uint8_t> PieceBytes;      // one byte per character
  std::vector<uint8_t> PieceRaw;        // the piece's bytes as read
  int32_t PiecePos = 0, PieceCount = 0;
  int64_t CellsInRow = 0;               // cell ends met in the current row

  // ---- Events ----
  int32_t NextEvent = -1;
  TWordPlc Bkf, Bkl, FndRef, FndTxt, EndRef, EndTxt, Hdd, Txbx, HdrTxbx, Fields;
  std::vector<int32_t> HeaderCps;  // normalised header table
  std::unordered_map<int32_t, TField*> OpenBookmarks;  // by end index
  bool NotePending = false;
  int32_t NotePendingEnd = 0;
  TField* LastNoteRef = nullptr;
  std::vector<TField*> FootnoteRefs, EndnoteRefs;  // nil for a deleted reference
  std::vector<TField*> FootnoteTexts, EndnoteTexts;
  TField* OpenHeaderField = nullptr;
  int32_t HeaderFieldPar = 0;
  std::vector<std::vector<TPar*>> TextBoxes, HeaderTextBoxes;
  std::vector<TField*> FieldStack;
  std::array<TWordFieldLevel, kWordFieldDepth> FieldLevels{};
  int32_t FieldDepth = 0;       // nesting depth, may exceed the records
  std::vector<int32_t> PendingEvents;  // scratch

  // ---- Pictures ----
  std::string PictureBuffer;
  bool DrawingIndexed = false;
  std::vector<std::pair<size_t, size_t>> Bse;  // FBSE records (offset, length) in DggInfo
  std::string DggInfo;
  std::unordered_map<int32_t, std::pair<int32_t, int32_t>> Shapes;  // spid -> (BSE, text box)

  bool Word97() const { return Version == wvWord97; }
  // FIB values (u32 and u16) of the field in the file's form; 0 for a field the form lacks.
  uint32_t FibU32(TFibField field) const;
  uint32_t FibU32At(size_t offset) const;
  // Reads lcb bytes at fc from the stream (fc/lcb of the field); empty for lcb 0 or less.
  // Raises EWordFileError when the block does not lie inside the stream.
  void ReadBlock(const TCompoundStream& stream, uint32_t fc, int32_t lcb, std::string& out) const;
  void ReadTableBlock(TFibField field, std::string& out) const;
};

// The reader's steps.
void ReadWordStyles(TWordReader& reader);
void ReadWordLists(TWordReader& reader);
// One LVL at the offset of the block into the level; returns the offset after it. Raises
// EWordFileError when the LVL does not fit the block.
size_t ReadWordLevel(TWordReader& reader, const std::string& block, size_t offset, TListLevel* level);

// ---- Text (WordText.cpp) ----
void ReadWordBinTables(TWordReader& reader);
bool LookupParRun(TWordReader& reader, uint32_t fc);
bool LookupCharRun(TWordReader& reader, uint32_t fc);
enum TWordComposeFlags : int32_t { wcfParagraph = 1, wcfCharacter = 2, wcfPictureScale = 4, wcfAll = 7 };
void ComposeWordProps(TWordReader& reader, int32_t flags);
void EmitCharFormat(TWordReader& reader);
void StartWordParagraph(TWordReader& reader);
void NewWordParagraph(TWordReader& reader, bool withEnd);
void ReadWordPiece(TWordReader& reader, int32_t firstCp, uint32_t fc, int64_t byteLength, bool eightBit);
void ReadWordStoryPieces(TWordReader& reader);
void ReadWordSection(TWordReader& reader, TSection& section, int32_t cp);
int32_t WordPageNumberFormat(int32_t nfc);
// The header/footer presence bits of the section of that index (Word 6 files).
int32_t WordSectionHeaderBits(TWordReader& reader, int32_t section);
// The font of the composed state matched to the code page (kNoCodePage: character set 1).
int32_t WordFontForCodePage(int32_t font, uint32_t codePage);
// Appends the stretch or character to the current paragraph.
void AppendWordSpecial(TWordReader& reader, uint8_t code);
void AppendWordUtf16(TWordReader& reader, char16_t ch);
void AppendWordTag(TWordReader& reader, uint8_t code, uint32_t value);
// The current paragraph (the document's last).
TPar& WordPar(TWordReader& reader);
// Whether the CP (story-relative, main story) is the last of a section.
bool WordEndsSection(const TWordReader& reader, int32_t cp);

// ---- Stories and events (WordStories.cpp) ----
void ReadWordStories(TWordReader& reader);
void NextWordEvent(TWordReader& reader, int32_t cp);
void HandleWordEvents(TWordReader& reader);
// p is the piece position of the special character; returns the positions consumed after it.
int32_t HandleWordSpecialChar(TWordReader& reader, int32_t p);
uint8_t WordFieldType(const TWordReader& reader, int32_t cp);
void NormalizeWordHeaders(TWordReader& reader);
bool WordInInstruction(const TWordReader& reader);
void AppendWordInstruction(TWordReader& reader, int32_t from, int32_t to);

// ---- Pictures (WordPictures.cpp) ----
void ReadWordInlinePicture(TWordReader& reader, const uint8_t* bse, size_t bseLength, const uint8_t* header68);
void ReadWordDrawnObject(TWordReader& reader);
// Walks Office Art records for one picture: shape properties and the picture data.
void ReadWordBlipRecords(TWordReader& reader, TDocObject& picture, const uint8_t* bytes, size_t length,
                         bool fromDrawing);
// The same with the picture header whose extents a metafile takes (nullptr: none).
void ReadWordBlipRecordsWithHeader(TWordReader& reader, TDocObject& picture, const uint8_t* bytes, size_t length,
                                   bool fromDrawing, const uint8_t* picf);

}  // namespace qv
