/*
 * Answers the model's questions about sentences, range text and note references by passing them to
 * the document or the field index.
 */
#include "document/structure/DocTextUnits.h"

#include "document/structure/FieldIndex.h"

namespace qv {

namespace {

class TStructureTextUnits : public IDocTextUnits {
 public:
  TDocRange SentenceAt(TDoc& doc, const TDocPos& pos) override { return doc.SentenceAt(pos); }
  std::string RangeText(TDoc& doc, const TDocRange& range) override { return doc.RangeText(range); }
  int32_t NoteReferenceParagraph(TDoc& doc, int32_t notePar) override {
    if (notePar < 0 || notePar >= doc.ParCount()) return -1;
    TDocPos pos;
    MakeDocPos(notePar, 0, pos);
    // The kind has to be named, as kAnyField alone would pass over note texts. A paragraph outside
    // a note, or a note without a reference mark, gives -1.
    TField* text = FindInnermostField(doc, pos, nullptr, {}, kAnyField, etNoteText);
    TField* reference = text ? text->RefMarkField() : nullptr;
    return reference ? reference->Start.Par : -1;
  }
};

}  // namespace

IDocTextUnits& StructureDocTextUnits() {
  static TStructureTextUnits units;
  return units;
}

}  // namespace qv
