// Steps that change the text of paragraphs.
//
// TInsDelOperation is the step through which text and the objects the text carries enter and
// leave a paragraph. It is its own inverse: while Inserted is 1 the text is in the document
// and Undo deletes it into Content; while Inserted is 0 Content holds it and Undo inserts it.
//
// Content is encoded text: the stream bytes of the range exactly as stored. When the range
// starts at offset 0, it begins with one attribute tag for each character attribute whose
// value at the start of the range differs from its value at the end (carrying the start
// value). Across paragraphs, each paragraph's part but the last is followed by byte 29 and,
// where the paragraph format differs from the last one written (always at the first), byte
// 30 and the format; an inserted paragraph whose separator carries none takes the format
// of the one before. EndParagraph equal to the paragraph count means the whole paragraphs
// from StartParagraph to the last; inserting at StartParagraph equal to the paragraph
// count appends paragraphs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/editing/Operations.h"
#include "foundation/Memory.h"

namespace qv {

// The character format in force at the character of the position (the attribute tags in
// front of it applied), starting from the default format.
TCharFormat CharFormatAtPosition(const TPar& par, int32_t pos);

// The byte just after position pos - 1 (0 for position 0): where the marks and attribute
// tags in front of position pos begin.
int32_t OffsetAfterPosition(const TPar& par, int32_t pos);
// A field start or end tag starts at the byte offset.
bool IsFieldMarkAt(const TMemory& text, int32_t offset);

// Checks encoded content before anything changes: parEnds + 1 pieces, each but the last
// ending with its one terminator, every tag, run byte, handle and format record sound (the
// model's gate for encoded text). Throws Exception with the reason.
void CheckEncodedContent(const TMemory& content, int32_t parEnds);

// The position code a tag of stored content gives, or -1 when it takes no position.
int32_t ContentTagPositionCode(uint8_t code, uint32_t value);

// Takes a field that is about to be freed out of the field index's lists and marks the
// index for a full rebuild, so that nothing refers to it until then.
void ForgetField(TDoc& doc, TField* field);

// Appends byte 30 and the paragraph format as 20 little-endian 32-bit values (the record
// that may follow a paragraph separator of content).
void AppendParFormatRecord(TMemory& content, const TParFormat& format);

// Gives the paragraphs from the index on (and their list label paragraphs) their own
// indexes again.
void RenumberParagraphs(TDoc& doc, int32_t from);

class TInsDelOperation : public TSubOperation {
 public:
  // inserted 1: the range is in the document (the next call deletes it); 0: Content holds
  // the text that the next call inserts.
  TInsDelOperation(TDoc& doc, bool inserted);
  ~TInsDelOperation() override;

  void Undo() override;
  // The end of the range while Inserted is 1, else its start.
  void InsertedEnd(int32_t& par, int32_t& offset) const;

  int32_t Count = kMixed;  // field marks after the insertion point that stay with the text
  uint8_t Story = 0;
  uint8_t Inserted;
  int32_t StartParagraph = 0;
  int32_t StartOffset = 0;
  int32_t EndParagraph = 0;
  int32_t EndOffset = 0;
  int32_t Length = 0;
  int32_t ParagraphBreaks = 0;
  uint8_t OwnsObjects = 1;
  TMemory Content;
  TCharFormat DeletedStartFormat{};
  TCharFormat DeletedEndFormat{};

 private:
  void InsertSingle();
  void DeleteSingle();
  void InsertMulti();
  void DeleteMulti();
  // The paragraphs from StartParagraph to the last, whole.
  void DeleteWholeToEnd();
  void CaptureEdgeFormats(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset);
  void NoteMultiDeleteRepagination();
  void FinishMultiDelete(int32_t sectionsBefore, bool lists);
  void AfterStructureChange(int32_t first, int32_t limit, int32_t sectionsBefore, bool checkEnd);
  // Page sizes may differ: the zoom is applied again without moving the rulers or
  // repainting.
  void ReapplyZoom();
  // Walks the tags of Content: registering adds the carried objects to the document,
  // unregistering takes them out.
  void RegisterObjects(bool add);
  void SetListAndMapFlags(TPar& par, bool hadBreaks);
};

// Puts the stored page back as the first page to repaginate and empties the repaint range.
class TNullOperation : public TSubOperation {
 public:
  TNullOperation(TDoc& doc, int32_t page) : TSubOperation(doc), Page(page) {}
  void Undo() override;
  int32_t Page;
};

}  // namespace qv

namespace qv {

// Moves a block of paragraphs; each call moves it back. With FieldsCross the note-text and
// header/footer marks at the start of the lower paragraph stay there; with StoryChange the
// block leaves the source story for the target story (the two are exchanged each call).
class TMoveParsOperation : public TSubOperation {
 public:
  explicit TMoveParsOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;
  int32_t First = 0;   // first paragraph of the block
  int32_t Count = 0;   // paragraphs in the block
  int32_t Target = 0;  // the block goes just before the paragraph that is here
  uint8_t StoryChange = 0;
  uint8_t FieldsCross = 0;
  uint8_t SourceStory = 0;
  uint8_t TargetStory = 0;
};

// Sorts a range of paragraphs by their position codes. The first call sorts and records
// every exchange; later calls replay the recorded exchanges, each call in the reverse order
// of the one before, so that sorting, undoing and redoing give exactly the same orders.
// Cell ends stay where they are.
class TSortParsOperation : public TSubOperation {
 public:
  TSortParsOperation(TDoc& doc, bool descending, int32_t first, int32_t last)
      : TSubOperation(doc), First(first), Last(last), Descending(descending ? 1 : 0) {}
  void Undo() override;

  std::vector<std::pair<int32_t, int32_t>> Exchanges;
  int32_t First;
  int32_t Last;
  uint8_t Descending;
  uint8_t Sorted = 0;

 private:
  void Exchange(int32_t i, int32_t j);
  int32_t Compare(int32_t i, int32_t j) const;
};

// Exchanges the characters from a position on (tags skipped) with the stored bytes: a
// field result of the same length as the old one.
class TFastReplaceTextOperation : public TSubOperation {
 public:
  TFastReplaceTextOperation(TDoc& doc, int32_t par, int32_t position, std::string bytes)
      : TSubOperation(doc), Paragraph(par), Position(position), Bytes(std::move(bytes)) {}
  void Undo() override;
  int32_t Paragraph;
  int32_t Position;
  std::string Bytes;  // 8-bit characters (32 to 255)
};

// Exchanges the special character at a position (a paragraph mark, column, line or page
// break, or a cell end) with the stored one.
class TFastReplaceTextOperation2 : public TSubOperation {
 public:
  TFastReplaceTextOperation2(TDoc& doc, int32_t par, int32_t position, uint8_t code)
      : TSubOperation(doc), Paragraph(par), Position(position), Code(code) {}
  void Undo() override;
  int32_t Paragraph;
  int32_t Position;
  uint8_t Code;  // 2, 6, 7 or 8 (any special character), or 4 (a cell end)
};

// Exchanges a field's code and instruction with the stored ones.
class TChangeFieldPropsOperation : public TSubOperation {
 public:
  explicit TChangeFieldPropsOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;
  TField* Field = nullptr;
  uint8_t Code = 0;
  std::u16string Instruction;
};

// Exchanges a field's instruction with the stored one.
class TEditFieldOperation : public TSubOperation {
 public:
  explicit TEditFieldOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;
  TField* Field = nullptr;
  std::u16string Instruction;
};

// Which marks a field mark step handles.
enum : uint8_t {
  fmStart = 1,
  fmEnd = 2,
  fmBoth = 3,
};

// Puts a field's marks into the text or takes them out; each call does the other. A mark
// goes back after the stored number of field marks at its position (0x7FFFFFFF: behind all
// of them); taking it out stores how many marks stood before it. With both marks the entry
// leaves or joins the field list.
class TInsDelFieldOperation : public TSubOperation {
 public:
  // inserted: the marks are in the text (the next call takes them out).
  TInsDelFieldOperation(TDoc& doc, bool inserted, TField* field)
      : TSubOperation(doc), Inserted(inserted ? 1 : 0), Field(field) {}
  ~TInsDelFieldOperation() override;
  void Undo() override;

  uint8_t Inserted;
  TField* Field;
  uint8_t Which = fmBoth;
  int32_t StartParagraph = 0;
  int32_t StartPosition = 0;
  int32_t StartMarksBefore = 0;
  int32_t EndParagraph = 0;
  int32_t EndPosition = 0;
  int32_t EndMarksBefore = 0;

 private:
  // The byte offset of the field's mark in the group of marks at the position and the
  // number of marks before it; false when it is not there.
  bool FindMark(bool end, int32_t& offset, int32_t& before) const;
  void InsertMark(bool end);
};

}  // namespace qv
