// The state of one Word binary write, shared by the writer's files. Internal to formats/word.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/model/Document.h"
#include "platform/storage/CompoundFile.h"

namespace qv {

// Turns a document into the streams of a Word compound file, with one writer object carrying the
// state of the write. Text bytes start at offset kFcMin and fcMac_ marks how far they reach;
// character positions are derived from it, not counted separately. Along the way, property lists
// go to two page builders as runs of byte offsets, one for characters and one for paragraphs.
// Tables that point into the text can be completed only once the positions they name are known.
struct TWriteContext;

namespace wordout {

// NearestBasicColorIndex with no colour passed over.
inline constexpr TColorRef kNoExclusion = 0xFFFFFFFEu;

// Low byte first whatever the host's byte order; bits above 16 are dropped, so 0x12345 is stored
// as 45 23.
inline void PutU16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}
// Overwrites in place: s must already hold at + 2 bytes, because operator[] neither grows the
// string nor checks the index.
inline void SetU16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void SetU32(std::string& s, size_t at, uint32_t v) {
  SetU16(s, at, v & 0xFFFF);
  SetU16(s, at + 2, v >> 16);
}

// One FKP builder (character or paragraph runs).
struct TFkpBuilder {
  // Reset runs in the body, after the member initialisers, because it reads Paragraphs and its
  // value of Free must replace the initial 0.
  explicit TFkpBuilder(bool paragraphs) : Paragraphs(paragraphs) { Reset(); }
  bool Paragraphs;
  std::array<uint8_t, 512> Page{};
  std::vector<uint32_t> Fcs;       // the run limits of the page
  // One byte can address a 512-byte page because Word counts these offsets in two-byte units: 0xFF
  // means byte 510.
  std::vector<uint8_t> Offsets;    // the offset byte of every run
  std::vector<std::pair<std::string, uint8_t>> Stored;  // lists on the page
  int32_t Free = 0;                // the free-space pointer
  std::vector<std::array<uint8_t, 512>> Done;
  std::vector<std::pair<uint32_t, uint32_t>> DoneFcs;  // first and last fc of each page

  // Starts an empty page but keeps Done and DoneFcs, so finished pages survive. Free starts at the
  // end of the page, below byte 511, where Word keeps the run count.
  void Reset() {
    Page.fill(0);
    Fcs.clear();
    Offsets.clear();
    Stored.clear();
    Free = Paragraphs ? 0x1FE : 0x1FF;
  }
  // Bytes a run takes besides its four-byte limits. Ten paragraph runs need 11 limits and 10
  // entries: 44 + 130 = 174 bytes before any list is stored.
  int32_t EntrySize() const { return Paragraphs ? 13 : 1; }
  void Add(uint32_t from, uint32_t to, const std::string& list);
  void Finish();
};

struct TFieldMarkOut {
  uint32_t Cp;
  uint8_t Ch;
  uint8_t Flags;
};

// EndIndex starts at -1, which no real index equals, so a bookmark still without an end differs
// from one whose end is entry 0.
struct TBookmarkOut {
  std::u16string Name;
  uint32_t StartCp = 0;
  int32_t EndIndex = -1;
};

struct TNoteKind {
  std::vector<const TField*> Refs;
  std::vector<uint32_t> RefCps;
  std::vector<uint8_t> Automatic;
  std::vector<uint32_t> TextCps;
};

// These values are not the order of the text: Word places footnotes before headers, so never
// compare them to order positions.
enum TWordStory : int32_t { wsMainStory = 0, wsHeaderStory = 1, wsFootnoteStory = 2, wsEndnoteStory = 3 };

class TWordDocWriter {
 public:
  explicit TWordDocWriter(TWriteContext& context);
  void Run();
  bool Commit();

  static constexpr size_t kFibSize = 1536;
  // Must stay equal to kFibSize, since the text begins right after the FIB and Cp() subtracts this
  // value.
  static constexpr uint32_t kFcMin = 1536;
  static constexpr size_t kDopSize = 500;

 private:
  // ---- Streams and FIB ----
  void Put(TWritableStream* stream, const std::string& bytes);
  void PadTo(TWritableStream* stream, uint64_t multiple);
  TWritableStream* Data();
  void SetFcLcb(uint32_t offset, uint32_t fc, uint32_t lcb);
  void WriteFib();

  // ---- Document tables ----
  std::string FontName(int32_t index) const;
  void NumberFonts();
  int32_t FontNumber(int32_t index) const;
  void WriteFonts();
  void NumberStyles();
  int32_t StyleNumber(int32_t index) const;
  std::string BuildStd(int32_t number);
  void WriteStyles();
  void CollectPictureBullets();
  int32_t ListNumberAt(int32_t listIndex) const;
  int32_t ListNumberOf(int32_t handle) const;
  void AddSpecialBookmarks();
  bool BookmarkNameExists(const std::string& name) const;
  void WriteNotes();
  void WriteBookmarks();
  void WriteFieldTables();
  void WriteLists();
  std::string BuildLevel(const TAutoList& list, int32_t level);
  void WriteClx();
  void WriteDop();
  void WriteSummary();

  // ---- Property lists ----
  std::string BuildChpx(const TCharFormat& format, bool noteMode);
  // Style mode: deletions are the tabs of the based-on chain of style styleIndex; paragraph
  // mode: the tabs of the paragraph style styleIndex that the format does not keep.
  std::string BuildPapx(const TParFormat& format, bool styleMode, int32_t styleIndex);
  std::string TabOperand(const TParFormat& format, bool styleMode, int32_t styleIndex);

  // ---- Text ----
  void WriteText();
  bool TextNeedsUnicode();
  // With fcMac_ at 1556, 20 bytes are written: position 20 in 8-bit text, 10 in Unicode. unicode_
  // must therefore be settled before the first character, or earlier positions would change
  // meaning.
  uint32_t Cp() const { return (fcMac_ - kFcMin) / (unicode_ ? 2 : 1); }
  uint32_t CharBytes() const { return unicode_ ? 2 : 1; }
  void EmitChar(char16_t c);
  void EmitBytes(const uint8_t* bytes, int32_t n);
  void EmitWide(const std::u16string& text);
  void FlushText();
  uint32_t WriteRange(const TDocRange& range, int32_t story);
  void WriteParagraph(int32_t p, int32_t from, int32_t to);
  void EnterStyle(int32_t styleIndex);
  void CloseRun();
  void OwnRun(char16_t c, const std::string& extra);
  void FinishParagraph(int32_t p, int32_t trailingFieldEnds);
  std::string ParagraphList(int32_t p);
  void WriteParagraphEnd(int32_t p);
  void AddChpxRun(uint32_t from, uint32_t to, const std::string& list) { chpx_.Add(from, to, list); }
  void AddPapxRun(uint32_t to, const std::string& list);
  std::string MoveHugePapx(const std::string& list);
  void FieldMark(uint8_t code, TField* field, int32_t p);
  void CloseField(TField* field);
  void WriteSpecials();
  void WriteNoteStory(int kind);
  void WriteHeaderStory();
  std::pair<uint32_t, uint32_t> WriteFkps(TFkpBuilder& builder);
  std::pair<uint32_t, uint32_t> WriteLvc();

  // ---- Rows, sections, pictures ----
  void WriteRowProps(int32_t p, std::string& list);
  void WriteSections();
  std::string BuildSepx(const TSection& section, const TSection& breakSource);
  void WritePicture(TDocObject* object, bool hidden);
  std::string BuildPictureRecord(TDocObject& object);

  TWriteContext& ctx_;
  TDoc& doc_;
  TCompoundWriter cfb_;
  TWritableStream* main_ = nullptr;
  TWritableStream* table_ = nullptr;
  TWritableStream* data_ = nullptr;
  std::string fib_;

  // Fonts, styles, lists.
  int32_t timesFont_ = 0;
  int32_t symbolFont_ = -2;
  std::vector<int32_t> fontOrder_;
  std::unordered_map<int32_t, int32_t> fontNumbers_;
  std::vector<int32_t> styleNumbers_;
  int32_t maxStyleNumber_ = 12;
  std::vector<TCharFormat> styleChars_;
  std::vector<TParFormat> stylePars_;
  std::unordered_map<int32_t, int32_t> listNumbers_;  // list handle -> output number
  // Keyed by the list's address, so the document's lists must not move in memory during the write.
  std::map<std::pair<const TAutoList*, int32_t>, int32_t> bulletLevels_;
  std::vector<TDocObject*> pictureBullets_;
  std::vector<std::string> specials_;
  bool bulletBookmark_ = false;

  // Text.
  bool unicode_ = false;
  std::string textBuffer_;
  uint32_t fcMac_ = kFcMin;
  uint32_t runStart_ = kFcMin;
  // Paragraph runs and character runs end at different places, so each kind keeps its own start;
  // both begin at the first text byte.
  uint32_t papxStart_ = kFcMin;
  TCharFormat cur_{};
  int32_t codePage_ = 1252;
  int32_t styleIndex_ = -1;
  TCharFormat styleChar_{};
  TParFormat stylePar_{};
  bool noteMode_ = false;
  bool noteEndnote_ = false;
  int32_t story_ = wsMainStory;
  // Cp() counts from the start of all text, while Word's field tables count from the start of
  // their story: position 120 in a story starting at 100 is 20.
  uint32_t storyStartCp_ = 0;
  bool mainDone_ = false;
  // Fields can nest, so several may be open at once; a single pointer would lose the outer one.
  std::vector<TField*> openFields_;
  std::vector<const TField*> startedBookmarks_;
  std::vector<TBookmarkOut> bookmarks_;
  std::unordered_map<const TField*, size_t> bookmarkIndex_;
  std::vector<uint32_t> bookmarkEnds_;
  // One list for each TWordStory value; another story kind would need a larger array.
  std::array<std::vector<TFieldMarkOut>, 4> fieldMarks_;
  std::array<TNoteKind, 2> notes_;
  std::vector<std::pair<uint32_t, TSection*>> sections_;
  std::vector<std::pair<std::string, uint32_t>> hugeLists_;
  std::vector<uint32_t> hdd_;
  TFkpBuilder chpx_{false};
  TFkpBuilder papx_{true};
  uint32_t ccpText_ = 0, ccpFtn_ = 0, ccpHdd_ = 0, ccpEdn_ = 0;
  uint32_t totalCps_ = 0;
  bool hasPicture_ = false;
  uint32_t nextShapeId_ = 1025;  // every picture's shape gets an id of its own
  bool specialsWritten_ = false;
};

}  // namespace wordout
}  // namespace qv
