// The process-wide handle table. Objects that the text stream and other 32-bit fields refer
// to (sections, table rows, pictures and objects, fields, list definitions) get a 32-bit
// handle when they are made and keep it, also when they move to another document, until
// they are destroyed. 0 means none. A handle of a destroyed object looks up as none (each
// slot carries a generation in the top 8 bits, so a reused slot answers only to its new
// handle until the generation wraps after 256 reuses).
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Formats.h"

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

// Word field type numbers the text core tests.
inline constexpr int32_t kFieldIndexEntry = 4;  // XE
inline constexpr int32_t kFieldSymbol = 57;     // SYMBOL

// A stretch of text between a field-start and a field-end tag.
class TField : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::Field;
  TField(int32_t entryType = etField, int32_t fieldCode = 0)
      : THandleObject(kKind), EntryType(entryType), FieldCode(fieldCode) {}

  int32_t EntryType;
  int32_t FieldCode;  // Word field type number

  bool IsNoteLike() const {
    return EntryType == etNoteText || EntryType == etNoteReference || EntryType == etNoteNumber;
  }
  bool IsIndexEntry() const { return EntryType == etField && FieldCode == kFieldIndexEntry; }
  bool IsSymbolField() const { return EntryType == etField && FieldCode == kFieldSymbol; }
};

// A picture, embedded object or horizontal rule at one text position.
class TDocObject : public THandleObject {
 public:
  static constexpr THandleKind kKind = THandleKind::DocObject;
  explicit TDocObject(bool horizontalRule = false)
      : THandleObject(kKind), IsHorizontalRule(horizontalRule) {}

  bool IsHorizontalRule;
  std::string PictureFile;  // the temporary file that holds the image data; empty when none
};

// TSection: Sections.h. TTableRow, the format of a table row: TableRow.h.

}  // namespace qv
