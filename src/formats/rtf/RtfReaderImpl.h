// The RTF reader's state and routines, shared by its source files (RtfReader.cpp: input,
// groups and text; RtfReaderTables.cpp: font, colour and style tables, lists and old-style
// numbering; RtfReaderParts.cpp: fields, bookmarks, notes, headers and footers, pictures,
// objects, index entries and document properties; RtfControlWords.cpp: the control words).
// Nothing here is used outside the reader.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/ReaderBookmarks.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfPictures.h"
#include "formats/rtf/RtfReader.h"

namespace qv {

// Reader flags.
enum TRtfReaderFlag : uint16_t {
  rfMac = 0x0001,
  rfStyle = 0x0002,
  rfEndnote = 0x0004,
  rfHeaderFooter = 0x0008,
  rfSkipText = 0x0010,
  rfTocResult = 0x0020,
  rfFieldInstruction = 0x0040,
  rfListPicture = 0x0080,
  rfListOverride = 0x0100,
  rfOverrideStartAt = 0x0200,
};

// One parsed control word.
struct TRtfToken {
  char Letters[33] = {};
  int32_t LetterCount = 0;
  bool HasParam = false;
  int32_t Param = 0;  // the digits kept, wrapped to 32 bits as the dialect reads them
  int32_t Index = -1;
  int32_t ParamOrOne() const { return HasParam ? Param : 1; }
};

// The state kept per open group.
struct TRtfGroupState {
  TCharFormat Char;
  TParFormat Par;
  int32_t UnicodeSkip;
  bool SkipText;
};

struct TRtfFont {
  int32_t Number;
  int32_t FontIndex;
  std::string Name;
  int32_t Charset;
};

// The row definition that the table words fill. When a row ends, the definition goes to the
// document as it is, and the next one is made on the first word that needs it: a copy of the
// row that ended (rows without \trowd keep the definition before them) or, after \trowd, a
// fresh one. So a table whose rows each begin with \trowd copies no row.
class TRowDefinition {
 public:
  TRowDefinition() = default;
  ~TRowDefinition() { delete own_; }
  TRowDefinition(TRowDefinition&& other) noexcept
      : own_(std::exchange(other.own_, nullptr)), base_(std::exchange(other.base_, nullptr)) {}
  TRowDefinition& operator=(TRowDefinition&& other) noexcept {
    if (this != &other) {
      delete own_;
      own_ = std::exchange(other.own_, nullptr);
      base_ = std::exchange(other.base_, nullptr);
    }
    return *this;
  }
  TTableRow* operator->() { return &Row(); }
  TTableRow& Row() {
    if (!own_) own_ = base_ ? new TTableRow(static_cast<const TRowFormat&>(*base_)) : new TTableRow();
    return *own_;
  }
  // The definition (which the document has just taken) is no longer ours; the next one
  // follows it.
  void Release() {
    base_ = own_;
    own_ = nullptr;
  }
  // \trowd: the next definition starts fresh.
  void Reset() {
    delete own_;
    own_ = nullptr;
    base_ = nullptr;
  }

 private:
  TTableRow* own_ = nullptr;        // owned until the document takes it
  const TTableRow* base_ = nullptr;  // the document's row the next definition copies
};

class TRtfReader {
 public:
  explicit TRtfReader(TLoadContext& context);
  ~TRtfReader();
  TRtfReader(const TRtfReader&) = delete;
  TRtfReader& operator=(const TRtfReader&) = delete;

  void Read();

  // ---- Input (RtfReader.cpp) ----
  // Refills the window when fewer than 32 unread bytes remain and more input exists.
  void Refill() {
    if (ctx_.Limit - ctx_.Pos < 32 && !ctx_.AtEnd) FillInput();
  }
  void FillInput();
  bool AtInputEnd() {
    Refill();
    return ctx_.Pos >= ctx_.Limit;
  }
  // The byte k ahead of Pos (k < 32); -1 at the end of the input.
  int32_t Peek(int32_t k = 0) {
    Refill();
    return ctx_.Pos + k < ctx_.Limit ? ctx_.Buffer[ctx_.Pos + k] : -1;
  }
  void Advance(int32_t n = 1) { ctx_.Pos = std::min(ctx_.Pos + n, ctx_.Limit); }
  // At a backslash followed by a letter.
  bool AtControlWord() {
    const int32_t b = Peek(1);
    return Peek(0) == '\\' && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'));
  }
  // Reads the control word at the backslash.
  void ReadToken(TRtfToken& token);
  // Passes over the rest of the current group (whose opening brace was consumed) and its
  // closing brace, counting braces in a loop.
  void SkipGroup();
  // Passes over the group that opens at Pos.
  void SkipWholeGroup();
  // Reads "{\*" or "{\word" at Pos: consumes the brace (and "\*") and the word; the word's
  // index, or -1 when no word follows (then only the brace was consumed).
  bool ReadGroupStart(TRtfToken& token, bool& ignorable);
  // Passes over one item that is neither a group nor a control word: a control symbol whole
  // (backslash and character) or one character.
  void SkipItem(int32_t c) { Advance(c == '\\' && Peek(1) >= 0 ? 2 : 1); }
  // Reads the rest of the current group item by item, to its closing brace (consumed). Each
  // sub-group is opened with ReadGroupStart and handed to onGroup(token, hasWord), which reads
  // it to its end (SkipGroup when it wants none of it); a sub-group beyond the depth limit is
  // skipped whole. Each control word goes to onWord(token); anything else goes to onOther(c),
  // which consumes at least one byte (SkipItem by default).
  template <class OnGroup, class OnWord>
  void ReadGroupItems(OnGroup&& onGroup, OnWord&& onWord) {
    ReadGroupItems(onGroup, onWord, [this](int32_t c) { SkipItem(c); });
  }
  template <class OnGroup, class OnWord, class OnOther>
  void ReadGroupItems(OnGroup&& onGroup, OnWord&& onWord, OnOther&& onOther) {
    while (!AtInputEnd()) {
      const int32_t c = Peek();
      if (c == '}') {
        Advance();
        return;
      }
      if (c == '{') {
        if (depth_ >= kRtfMaxDepth) {
          SkipWholeGroup();
          continue;
        }
        TRtfToken token;
        bool ignorable = false;
        const bool hasWord = ReadGroupStart(token, ignorable);
        onGroup(token, hasWord);
      } else if (AtControlWord()) {
        TRtfToken token;
        ReadToken(token);
        onWord(token);
      } else {
        onOther(c);
      }
    }
  }
  // Decodes the hex data of the rest of the group, up to the limit of bytes.
  void ReadHexData(std::string& out);
  // Reads one \'hh at the backslash; the byte, or -1 for a broken escape (passed over).
  int32_t ReadHexEscape();

  // ---- Groups and text ----
  // Parses the group whose opening brace is at Pos.
  void ParseGroup();
  // Parses the body of a group whose opening brace (and first word, given) was consumed.
  void ParseGroupBody(const TRtfToken* first, bool push);
  void ParseGroupContent();
  // The main loop's step on one item at Pos; false at the group's closing brace (consumed).
  bool ParseStep();
  void PushState();
  void PopState();
  void AppendRun(const uint8_t* bytes, int32_t n);
  void AppendByteChar(uint8_t byte);
  void AppendSpecial(uint8_t code);
  void AppendUtf16(char16_t ch);
  void AppendTagOnly(uint8_t code, uint32_t value);
  // \uN: the 8-bit character in its code page, the code page (0 none) and the UTF-16 unit;
  // skips the fallback characters.
  uint8_t ReadUnicodeChar(int32_t param, uint32_t& codePage, char16_t& wide);
  void SkipUnicodeFallback();
  // Collects the text of the rest of the current group up to its closing brace (not
  // consumed) or until the text ends with the stop character.
  void ReadGroupText(std::u16string& out, int32_t stop = -1);
  std::string ReadGroupText8();
  // Consumes the closing brace of the current group (skipping what is left of it).
  void FinishGroup();
  void NewParagraph();
  // A paragraph being filled appends into the reader's spare buffers, which keep their size
  // from paragraph to paragraph; when it is done its text and codes move into blocks of
  // their exact size, and the larger blocks stay the spares. So a paragraph costs one
  // allocation per buffer instead of one per doubling.
  void TakeSpareBuffers(TPar& par);
  void ReturnSpareBuffers(TPar& par);
  void CloseOpenRow();
  int32_t CodePageOfCurrentFont() const;

  // ---- Destinations ----
  static bool IsDestination(int32_t index);
  void ReadDestination(const TRtfToken& word);

  // ---- Control words (RtfControlWords.cpp) ----
  void HandleControlWord(const TRtfToken& word);
  TCharFormat& TargetChar();
  TParFormat& TargetPar();
  void SetCharAttr(int32_t attr, int32_t value);
  void SetToggle(int32_t attr, int32_t value);
  int32_t ColorAt(int32_t index) const;
  void CharWordPlain();
  void AddPendingTab(int32_t position);
  void ParagraphMark();
  void SectionBreak();
  void CellMark();
  void RowEnd();
  void NewRowDefinition();
  void InitCell(TTableCell& cell) const;
  void SelectBorder(TTableBorder* border);
  TSection& CurrentSection() const;
  bool OutsideTables() const;
  bool IsHyperlinkStyleValue(int32_t attr, int32_t value);

  // ---- Tables (RtfReaderTables.cpp) ----
  void ReadFontTable();
  void ReadColorTable();
  void ReadStyleSheet();
  void ReadStyle();
  void ReadKeyCode(TStyle& style);
  void ReadStyleOverrides();
  void FinishStyleSheet(int32_t textCount, int32_t codeCount);
  int32_t FindFontByNumber(int32_t number) const;
  int32_t RegisterFontFor(const TRtfFont& font) const;
  void ReadListTable();
  void ReadList();
  void ReadListLevel();
  void ReadLevelWords(TListLevel& target);
  void ReadLevelText(TListLevel& level);
  void ReadListPictures();
  // The groups of a list table (table) or of a list-picture group: lists, pictures.
  void ReadListGroups(bool table);
  void ResolveStyleLists();
  void ReadListOverride();
  void ReadOldNumbering();
  void ApplyListOverride();
  TAutoList* FindDocumentList(int32_t overrideNumber) const;

  // ---- Parts (RtfReaderParts.cpp) ----
  void ReadField();
  void ReadFieldInstruction();
  // An empty HYPERLINK result: the picture just before the field start becomes the link's
  // result; false when there is none.
  bool MovePictureIntoLink(TField& field);
  void ReadBookmarkStart();
  void ReadBookmarkEnd();
  void ReadNote();
  void ReadHeaderFooter(int32_t slot);
  void ReadPicture();
  void ReadPictureProperties(TRtfPicture& picture);
  bool FinishPicture(TRtfPicture& picture);
  void ReadObject();
  void ReadObjectResult();
  void ReadIndexEntry();
  void ReadDocumentText(int32_t index);
  void ReadDate(int32_t index);
  void ReadUserProperties();
  void ReadUserPropertiesWide();
  // One group of the user properties: a destination is read, anything else skipped.
  void ReadPropertyGroup(const TRtfToken& token, bool hasWord);
  void ReadShapeInstructions();
  void ReadAutosaved(int32_t index);
  void InsertSymbolResult(TField& field);
  void InsertPlaceholderPicture();
  // Paragraphs [first, end of list) leave the document's list into the story list.
  void MoveToStory(int32_t first, int32_t story);
  // A note or header/footer: the state pushed, fresh table state, a first paragraph that
  // starts with the entry's start mark; EndStory puts the main text's state back.
  struct TStorySave {
    TPar* Paragraph;
    TRowDefinition Row;
    TTableCell Cell;
    int32_t CellCount;
    int32_t First;
  };
  TStorySave BeginStory(uint32_t entry, uint16_t flag);
  void ReadStoryBody(TStorySave& save);
  void EndStory(TStorySave& save);

  // ---- State ----
  TLoadContext& ctx_;
  TDoc& doc_;
  uint16_t flags_ = 0;
  int32_t depth_ = 0;
  TCharFormat cf_{};
  int32_t unicodeSkip_ = 1;
  std::vector<TRtfGroupState> stack_;
  std::vector<TRtfFont> fonts_;
  // \deff: the file's default font number, and its font once the font table holds it (the
  // font of \plain and of text without \f; -1 the program's default).
  int32_t deffNumber_ = -1;
  int32_t deffFont_ = -1;
  std::vector<int32_t> colors_;
  int32_t chcfpat_ = kAutoColor;
  int32_t chshdng_ = 0;
  // Styles.
  TStyle* style_ = nullptr;  // the style being defined
  // Tables.
  TRowDefinition row_;
  TTableCell cell_{};
  int32_t cellCount_ = 0;
  TTableBorder* border_ = nullptr;
  bool borderStyleTaken_ = false;
  bool borderWidthTaken_ = false;
  bool borderColorTaken_ = false;
  int32_t column_ = 0;
  bool widowDefault_ = false;
  // Fields: an open field's SourceIndex is its place in OpenFields plus one (closed ones
  // become nullptr there and 0 in SourceIndex).
  TField* field_ = nullptr;
  TReaderBookmarks bookmarks_;  // every bookmark made; open while its SourceIndex is set
  int32_t openHoles_ = 0;
  void AddOpenField(TField* field);
  void RemoveOpenField(TField* field);
  // Pictures and objects.
  TRtfPicture* picture_ = nullptr;
  TRtfObject* object_ = nullptr;
  std::vector<TRtfPicture*> listPictures_;
  // Lists.
  TAutoList* list_ = nullptr;       // the definition being read
  int32_t listLevelIndex_ = 0;
  TListLevel* level_ = nullptr;     // the level whose words are read
  std::array<TListLevel, kListLevelCount> overrideLevels_{};
  int32_t overrideLevel_ = -1;
  int32_t overrideListId_ = 0;
  int32_t overrideNumber_ = 1;
  bool inListTable_ = false;
  std::unordered_map<int32_t, TAutoList*> definitionById_;
  std::unordered_map<int32_t, TAutoList*> documentListById_;
  // The list that names an override number, with its index in the document's lists.
  std::unordered_map<int32_t, std::pair<int32_t, TAutoList*>> listByOverride_;
  void AddDocumentList(TAutoList* list);
  void AddOverrideNumber(TAutoList* list, int32_t number);
  // Styles: ASCII-folded names of the document's styles and the style of a file number.
  std::unordered_set<std::string> styleNames_;
  std::unique_ptr<TStyleNumberMap> styleNumbers_;
  int32_t rowCount_ = 0;
  int32_t storyDepth_ = 0;  // notes and headers/footers being read
  std::vector<std::pair<int32_t, int32_t>> pendingStyleLists_;  // style index, \ls number
  bool pnActive_ = false;
  int32_t fieldDepth_ = 0;
  bool fieldLocked_ = false;  // \fldlock met in the field group being read
  // Dates.
  std::array<int32_t, 6> date_{};
  TReaderSpareBuffers spares_;
};

// Words that a picture or an object group takes; every other word there has no effect.
bool IsPictureWord(int32_t index);
bool IsObjectWord(int32_t index);

// The token is the control word (given in lower case).
inline bool RtfWordIs(const TRtfToken& token, std::string_view word) {
  return token.Index >= 0 && RtfWordName(token.Index) == word;
}

// 64-bit arithmetic saturated to 32 bits.
inline int32_t Saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace qv
