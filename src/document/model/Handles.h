// The process-wide handle table. Objects that the text stream and other 32-bit fields refer
// to (sections, table rows, pictures and objects, fields, list definitions) get a 32-bit
// handle when they are made and keep it, also when they move to another document, until
// they are destroyed. 0 means none. A handle of a destroyed object looks up as none (each
// slot carries a generation in the top 8 bits, so a reused slot answers only to its new
// handle until the generation wraps after 256 reuses).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  uint8_t Locked = 0;            // fields: 1 keeps the result as it is (no update)
  int32_t SourceIndex = 0;       // readers' work value (the RTF reader: an open field's place)
  int32_t SourceId = 0;          // pairs a bookmark's start and end while reading
  uint8_t IsEndnote = 0;         // note text: 1 endnote, 0 footnote
  uint32_t RefMark = 0;          // note text: handle of its reference entry
  int32_t NoteNumber = 0;        // note reference: its current number
  uint32_t NoteText = 0;         // note reference: handle of its note-text entry
  uint8_t Automatic = 0;         // note reference: 1 automatic number, 0 custom mark
  std::string NumberText;        // note reference: the number as shown
  int32_t EntryPage = -1;        // XE entry: the page index it was located on; -1 not yet
  // Work values of the field index's relinking: the pass that last met this entry's start
  // and end mark, so that a repeated mark is known in constant time.
  uint32_t IndexStartPass = 0;
  uint32_t IndexEndPass = 0;
  uint32_t IndexStackSlot = 0;  // its place on the stack of open entries in that pass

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

class TDoc;
class TDocObjectImage;

// Shape property ids with a name (as written in RTF).
enum TShapePropertyId : int32_t {
  spidShapeType = 1,
  spidLockAspectRatio = 120,
  spidFillColor = 385,
  spidFilled = 443,
  spidLine = 508,
  spidPercentHR = 915,
  spidAlignHR = 916,
  spidHeightHR = 917,
  spidWidthHR = 918,
  spidStandardHR = 946,
  spidNoShadeHR = 947,
  spidHorizRule = 948,
};
// The name of a known shape property id; nullptr for the others.
const char* ShapePropertyName(int32_t id);

// Size, scale and shape properties of a picture or object. The shape properties are (id,
// value) pairs kept sorted by id; a value equal to the id's default (ShapePropertyDefault,
// 0x80000000 when it has none) is never stored.
class TDocObjFormatParams {
 public:
  int32_t Width = 0;  // twips
  int32_t Height = 0;
  int32_t ScaleX = 100;  // percent
  int32_t ScaleY = 100;
  uint8_t FitToPage = 0;   // scaled to fit the page, with FitScale for both directions
  int32_t FitScale = 100;  // percent
  std::vector<std::pair<int32_t, int32_t>> Shape;

  // The stored value, else the default.
  int32_t GetProperty(int32_t id) const;
  // A default value (or 0x80000000) removes the pair; otherwise it is set or inserted in order.
  void SetProperty(int32_t id, int32_t value);
  bool Equals(const TDocObjFormatParams& other) const;
  void Assign(const TDocObjFormatParams& other) { *this = other; }
  // Reads "{\rtf1\ansi{\pict{\*\picprop" + text + "}}}" through the document-I/O seam into a
  // windowless document and takes the format of the object it got; false when there was none
  // (or no seam is installed), leaving this format as it was.
  bool ParsePictureProperties(const std::string& text);
  // "{\sp{\sn NAME}{\sv VALUE}}" for each stored pair whose id has a name, in order.
  void WriteShapeProperties(std::string& out) const;
};

// A picture, embedded object or horizontal rule at one text position. Made by readers and
// insertion workers, owned by its document's object list; its image data lives in a temporary
// file (TDocObjectImage, DocPictures.h) and is decoded only to be drawn or examined.
class TDocObject : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::DocObject;
  // An unloaded image without data and a format of 100 % in both directions.
  explicit TDocObject(TDoc* doc = nullptr);
  ~TDocObject() override;

  TDoc* Doc;  // not owned; set by TDoc::AddObject
  TDocObjFormatParams Format;
  bool Deleted = false;  // its text position was deleted (kept for undo)
  // The paragraph that holds the object, as the selection's object collection last found
  // it (-1 until then); read by the callers of that collection.
  int32_t ParIndex = -1;

  TDocObjectImage& Image() { return *image_; }
  const TDocObjectImage& Image() const { return *image_; }
  // Exchanges the images (each takes the other's owner link).
  void SwapImage(std::unique_ptr<TDocObjectImage>& other);
  // The temporary file holding the image data; empty when none.
  const std::string& PictureFile() const;

  // pctHR, dxHeightHR or dxWidthHR stored, or fHorizRule above 0.
  bool IsHorizontalRule() const;
  virtual bool IsOleObject() const { return false; }
  // Width and height in pixels at 100 % (96 per inch without a document), each at most 4000.
  void DisplaySize(int32_t& width, int32_t& height) const;
  // Makes the image a 1 x 1 PNG of the fill colour, written to the image's own file; false
  // when no PNG class is registered or the file cannot be written.
  bool MakeFillPicture();

  // Paint request flags.
  static constexpr int kPaintSelected = 1;
  static constexpr int kPaintLightened = 2;
  // Draws the object into rect (pixels) on dc; textColor is the text colour of the request
  // (automatic, 0xFF000000, when painting on screen).
  virtual void Paint(gdi::HDC dc, const TRect& rect, TColorRef textColor, int flags);
  // The horizontal and vertical scale in percent: the fit scale for both when fitted.
  virtual void GetScale(int& sx, int& sy) const;
  // Sets the horizontal and vertical scale in percent.
  virtual void SetScale(int sx, int sy) {
    Format.ScaleX = sx;
    Format.ScaleY = sy;
  }

 private:
  std::unique_ptr<TDocObjectImage> image_;
};

// TSection: Sections.h. TTableRow, the format of a table row: TableRow.h.

}  // namespace qv
