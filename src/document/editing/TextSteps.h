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

#include "document/editing/Operations.h"
#include "foundation/Memory.h"

namespace qv {

// The character format in force at the character of the position (the attribute tags in
// front of it applied), starting from the default format.
TCharFormat CharFormatAtPosition(const TPar& par, int32_t pos);

// The position code a tag of stored content gives, or -1 when it takes no position.
int32_t ContentTagPositionCode(uint8_t code, uint32_t value);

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

// Moves a block of paragraphs; each call moves it back.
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

// Exchanges a field's code and instruction with the stored ones.
class TChangeFieldPropsOperation : public TSubOperation {
 public:
  explicit TChangeFieldPropsOperation(TDoc& doc) : TSubOperation(doc) {}
  void Undo() override;
  TField* Field = nullptr;
  uint8_t Code = 0;
  std::u16string Instruction;
};

}  // namespace qv
