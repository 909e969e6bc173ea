// The process-wide handle table. Objects that the text stream and other 32-bit fields refer
// to (sections, table rows, pictures and objects, fields, list definitions) get a 32-bit
// handle when they are made and keep it, also when they move to another document, until
// they are destroyed. 0 means none. A handle of a destroyed object looks up as none (each
// slot carries a generation in the top 8 bits, so a reused slot answers only to its new
// handle until the generation wraps after 256 reuses).
#pragma once

#include <cstdint>
#include <string>

#include "document/model/DocPos.h"
#include "document/model/Formats.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

enum class THandleKind : uint8_t {
  Section = 1,
  TableRow = 2,
  DocObject = 3,
  Field = 4,
  AutoList = 5,
};

class THandleObject {
 public:
  virtual ~THandleObject();
  THandleObject(const THandleObject&) = delete;
  THandleObject& operator=(const THandleObject&) = delete;

  uint32_t Handle() const { return handle_; }
  THandleKind HandleKind() const { return kind_; }

 protected:
  // Registers the object; a full table (16,777,215 live objects) raises EOutOfMemory.
  explicit THandleObject(THandleKind kind);

 private:
  uint32_t handle_;
  THandleKind kind_;
};

// The object of a handle; nullptr for 0 and for handles of destroyed objects.
THandleObject* LookupHandle(uint32_t handle);
// Number of live objects in the table.
int32_t LiveHandleCount();

// The object of a handle when it is of class T, else nullptr.
template <class T>
T* HandleTo(uint32_t handle) {
  THandleObject* object = LookupHandle(handle);
  return object && object->HandleKind() == T::kKind ? static_cast<T*>(object) : nullptr;
}

// Handle of an object or 0 for nullptr.
inline uint32_t HandleOf(const THandleObject* object) {
  return object ? object->Handle() : 0;
}

// Entry types of fields.
enum TFieldEntryType : int32_t {
  etField = 0,
  etBookmark = 1,
  etNoteText = 2,
  etNoteReference = 3,
  etNoteNumber = 4,  // handled like a note reference
  etHeaderFooterText = 5,
  etLockedRegion = 6,
};

// Word field type numbers.
inline constexpr int32_t kFieldIndexEntry = 4;  // XE
inline constexpr int32_t kFieldIndex = 8;       // INDEX
inline constexpr int32_t kFieldStyleRef = 10;   // STYLEREF
inline constexpr int32_t kFieldToc = 13;        // TOC
inline constexpr int32_t kFieldDate = 31;       // DATE
inline constexpr int32_t kFieldTime = 32;       // TIME
inline constexpr int32_t kFieldPage = 33;       // PAGE
inline constexpr int32_t kFieldPageRef = 37;    // PAGEREF
inline constexpr int32_t kFieldSymbol = 57;     // SYMBOL
inline constexpr int32_t kFieldIncludePicture = 67;
inline constexpr int32_t kFieldNoteRef = 72;    // NOTEREF
inline constexpr int32_t kFieldHyperlink = 88;  // HYPERLINK

// A stretch of text between a field-start and a field-end tag: a field, a bookmark, a note
// text or reference, a header/footer text or a locked region. The document owns its entries.
// Links to other entries are handles, so that an entry freed by an undo looks up as none.
class TField : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::Field;
  TField(int32_t entryType = etField, int32_t fieldCode = 0)
      : THandleObject(kKind), EntryType(entryType), FieldCode(fieldCode) {}

  int32_t EntryType;
  TDocPos Start{};  // position of the start tag, kept by the field index
  TDocPos End{};    // position of the end tag
  // The innermost entry open where this one starts / still open where it ends (handles;
  // they differ when entries overlap, as bookmarks may). Recomputed by a full index rebuild.
  uint32_t OuterAtStart = 0;
  uint32_t OuterAtEnd = 0;
  std::u16string ResultText;     // the result as read from the file
  int32_t ReaderNumber = 0;      // kept by readers and writers
  int32_t WriterNoteNumber = 0;  // note reference: the number the writers format
  int32_t FieldCode;             // fields: the Word field type number
  std::u16string Instruction;    // fields: the instruction; bookmarks: the name
  int32_t SourceIndex = 0;       // Word readers' work value for the bookmarks they make
  int32_t SourceId = 0;          // pairs a bookmark's start and end while reading
  uint8_t IsEndnote = 0;         // note text: 1 endnote, 0 footnote
  uint32_t RefMark = 0;          // note text: handle of its reference entry
  int32_t NoteNumber = 0;        // note reference: its current number
  uint32_t NoteText = 0;         // note reference: handle of its note-text entry
  uint8_t Automatic = 0;         // note reference: 1 automatic number, 0 custom mark
  std::string NumberText;        // note reference: the number as shown

  TField* OuterAtStartField() const { return HandleTo<TField>(OuterAtStart); }
  TField* OuterAtEndField() const { return HandleTo<TField>(OuterAtEnd); }
  TField* RefMarkField() const { return HandleTo<TField>(RefMark); }
  TField* NoteTextField() const { return HandleTo<TField>(NoteText); }

  bool IsNoteLike() const {
    return EntryType == etNoteText || EntryType == etNoteReference || EntryType == etNoteNumber;
  }
  // Types 0, 3 and 4 style and delimit text within paragraphs.
  bool IsInline() const {
    return EntryType == etField || EntryType == etNoteReference || EntryType == etNoteNumber;
  }
  bool IsIndexEntry() const { return EntryType == etField && FieldCode == kFieldIndexEntry; }
  bool IsSymbolField() const { return EntryType == etField && FieldCode == kFieldSymbol; }
  // The range from the start tag to the end tag.
  TDocRange Range() const { return TDocRange{Start, End}; }
};

// A picture, embedded object or horizontal rule at one text position.
class TDocObject : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::DocObject;
  explicit TDocObject(bool horizontalRule = false)
      : THandleObject(kKind), IsHorizontalRule(horizontalRule) {}

  bool IsHorizontalRule;
  bool Deleted = false;     // its text position was deleted (kept for undo)
  std::string PictureFile;  // the temporary file that holds the image data; empty when none
  // The paragraph that holds the object, as the selection's object collection last found
  // it (-1 until then); read by the callers of that collection.
  int32_t ParIndex = -1;

  // Paint request flags.
  static constexpr int kPaintSelected = 1;
  static constexpr int kPaintLightened = 2;
  // Draws the object into rect (pixels) on dc; textColor is the cell background the line
  // painter passes (automatic when painting on screen). The picture kinds override it.
  virtual void Paint(gdi::HDC dc, const TRect& rect, TColorRef textColor, int flags) {
    (void)dc, (void)rect, (void)textColor, (void)flags;
  }
  // The horizontal and vertical scale in percent.
  virtual void GetScale(int& sx, int& sy) const { sx = sy = 100; }
  // Sets the scale; objects without a scale of their own ignore it.
  virtual void SetScale(int sx, int sy) { (void)sx, (void)sy; }
};

// TSection: Sections.h. TTableRow, the format of a table row: TableRow.h.

}  // namespace qv
