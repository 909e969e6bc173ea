/*
 * Exercises TInsDelOperation, an undo step that moves a range of text between a document and its
 * own Content buffer. Built with true, Redo takes the range out and Undo puts it back; built with
 * false, Redo inserts the prepared Content and Undo takes it out again. The first fixture works
 * inside one paragraph, and the derived one covers ranges that cross paragraph ends, where Content
 * also carries separators and paragraph formats. The tests mostly take a stream or snapshot of the
 * document, run Redo and Undo in turn, and expect the same text back. They also follow what
 * happens to pictures, fields, table rows and sections that the range carries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EditStandIns.h"
#include "document/structure/FieldIndex.h"

namespace qv::test {
namespace {

class TextStepsTest : public ::testing::Test {
 protected:
  // Some tests call this again inside a loop to start each case from a fresh document. A step is
  // bound to the document it was built with, so build steps after the call, not before.
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    // "ab" plain, "cde" bold, "fg" italic, " h" plain.
    TStreamBuilder b;
    // Tags switch an attribute on or off and take no position, so this paragraph has ten
    // positions: 2 + 3 + 2 + 2 characters and the closing mark.
    b.Run("ab").Attr(caBold, 1).Run("cde").Attr(caBold, 0).Attr(caItalic, 1).Run("fg");
    b.Attr(caItalic, 0).Run(" h").Mark();
    // The second list gives the story counts; the first entry has to match the number of
    // paragraphs passed.
    SetParagraphs(*doc_, {b, TextPar("second")}, {2, 0, 0, 0});
  }
  TPar& Par0() { return *doc_->Par(0); }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// Runs each range through Redo, Undo, Redo, Undo, so the content collected by the first deletion
// and the content collected after a reinsertion both have to restore the paragraph.
TEST_F(TextStepsTest, DeleteThenUndoRestoresStreamAndEdgeFormats) {
  struct Case {
    int32_t from, to;
  };
  // Ends inside and at the edges of the bold and italic runs, from offset 0 too.
  const Case cases[] = {{2, 5}, {3, 5}, {4, 7}, {0, 3}, {0, 6}, {5, 9}, {1, 1}, {0, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    SetUp();
    const std::string before = Stream(Par0());
    // Read before the deletion, because the character at c.to moves to c.from. For 2..5 that is
    // the italic "f", which must still be italic once it stands at offset 2.
    const TCharFormat endFormat = CharFormatAtPosition(Par0(), c.to);
    TInsDelOperation step(*doc_, true);
    step.StartParagraph = step.EndParagraph = 0;
    step.StartOffset = c.from;
    step.EndOffset = c.to;
    step.Redo();
    EXPECT_EQ(step.Inserted, 0);
    EXPECT_EQ(Par0().Length(), 10 - (c.to - c.from));
    // The text after the range keeps its formatting.
    Par0().Normalize();
    EXPECT_EQ(CharFormatAtPosition(Par0(), c.from), endFormat);
    step.Undo();
    // Inserted tracks where the text is now: 1 while it is in the document, 0 while the step holds
    // it.
    EXPECT_EQ(step.Inserted, 1);
    EXPECT_EQ(step.EndOffset, c.to);
    EXPECT_EQ(Stream(Par0()), before);
    step.Redo();
    Par0().Normalize();
    EXPECT_EQ(CharFormatAtPosition(Par0(), c.from), endFormat);
    step.Undo();
    EXPECT_EQ(Stream(Par0()), before);
  }
}

// A range from offset 0 has no earlier text to take its look from, so the content must open with a
// tag for each attribute that differs at its start. Here "xy" is italic, so the first tag is
// italic with value 1, and the "z" left at offset 0 must not inherit it.
TEST_F(TextStepsTest, ContentFromOffsetZeroStartsWithDifferingStartAttributes) {
  TStreamBuilder b;
  b.Attr(caItalic, 1).Run("xy").Attr(caItalic, 0).Run("z").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  TInsDelOperation step(*doc_, true);
  step.StartOffset = 0;
  step.EndOffset = 2;
  step.Redo();
  // Stops the test before the reads below could run past a content shorter than one tag.
  ASSERT_GE(step.Content.Count(), kTagSize);
  EXPECT_EQ(step.Content.Data()[1], caItalic);
  EXPECT_EQ(TagValue(step.Content.Data()), 1u);
  Par0().Normalize();
  EXPECT_EQ(CharFormatAtPosition(Par0(), 0)[caItalic], 0);
}

TEST_F(TextStepsTest, InsertPlacesContentAndComputesCodes) {
  const std::string before = Stream(*doc_->Par(1));
  TInsDelOperation step(*doc_, false);
  step.StartParagraph = 1;
  step.StartOffset = 3;
  // The bold tag takes no position while the tab is a special character that takes one, so the
  // content is 3 positions long: X, Y and the tab. Inserted at offset 3, it ends at offset 6.
  AppendTag(step.Content, caBold, 1);
  step.Content.AppendBuffer("XY", 2);
  AppendTag(step.Content, tcSpecial, pcTab);
  step.Redo();
  EXPECT_EQ(step.Length, 3);
  EXPECT_EQ(step.EndOffset, 6);
  // The bytes move into the paragraph instead of being copied, so the step is empty until Undo
  // collects them again.
  EXPECT_EQ(step.Content.Count(), 0);
  // One code per position: "sec", "XY", the tab, "ond" and the paragraph mark as 2, ten in all.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc_->Par(1)->Codes.Data()), 10),
            std::string("secXY\tond\x02"));
  EXPECT_TRUE(doc_->Flag(91));
  EXPECT_EQ(doc_->ScanFirstParagraph, kMixed);
  step.Undo();
  EXPECT_EQ(Stream(*doc_->Par(1)), before);
  EXPECT_EQ(step.Content.Count(), 2 * kTagSize + 2);
}

TEST_F(TextStepsTest, DamagedContentIsRefused) {
  TInsDelOperation step(*doc_, false);
  // A zero byte opens a tag, and this one ends after its second byte.
  step.Content.AppendBuffer("\x00\x01", 2);
  EXPECT_THROW(step.Redo(), Exception);
  TInsDelOperation outside(*doc_, true);
  // Paragraph 0 has only ten positions, so the end offset lies outside it.
  outside.EndOffset = 50;
  EXPECT_THROW(outside.Redo(), Exception);
}

TEST_F(TextStepsTest, CarriedObjectsAndFieldsLeaveAndReturn) {
  auto* picture = new TDocObject();
  doc_->Objects.Add(picture);
  auto* field = new TField();
  doc_->Fields.Add(field);
  TStreamBuilder b;
  // Field marks take no position but the picture does: "a" is 0, "b" is 1, the picture is 2 and
  // "c" is 3. The range 1..3 therefore covers "b" and the picture.
  b.Run("a").FieldStart(*field).Run("b").Picture(*picture).FieldEnd(*field).Run("c").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  const std::string before = Stream(Par0());
  TInsDelOperation step(*doc_, true);
  step.StartOffset = 1;
  step.EndOffset = 3;
  // Cleared first so that the check after Redo proves the step itself set it.
  doc_->SetFlag(91, false);
  step.Redo();
  // Objects and fields are treated differently: a removed picture stays in Objects and is only
  // flagged Deleted, while a removed field leaves the Fields list. Undo has to reverse both.
  EXPECT_TRUE(picture->Deleted);
  EXPECT_FALSE(doc_->Fields.Contains(field));
  EXPECT_TRUE(doc_->Objects.Contains(picture));
  EXPECT_TRUE(doc_->Flag(91));
  step.Undo();
  EXPECT_FALSE(picture->Deleted);
  EXPECT_TRUE(doc_->Fields.Contains(field));
  EXPECT_EQ(Stream(Par0()), before);
}

TEST_F(TextStepsTest, TextMovedWithinAParagraphRescansOnlyItsMarks) {
  auto* field = new TField();
  doc_->Fields.Add(field);
  TStreamBuilder b;
  b.Run("se").FieldStart(*field).Run("co").FieldEnd(*field).Run("nd").Mark();
  SetParagraphs(*doc_, {TextPar("first"), b}, {2, 0, 0, 0});
  // Forces a full update first. The index must be current before the step, or the offsets checked
  // below could not show whether the step kept it so.
  doc_->SetFlag(dfFieldIndexStale, true);
  UpdateFieldIndex(*doc_);
  ASSERT_FALSE(doc_->Flag(dfFieldIndexStale));
  TInsDelOperation step(*doc_, true);
  step.StartParagraph = step.EndParagraph = 1;
  step.StartOffset = 0;
  step.EndOffset = 1;
  step.Redo();
  // No mark came or went: the paragraph's marks were rescanned at once.
  EXPECT_FALSE(doc_->Flag(dfFieldIndexStale));
  EXPECT_EQ(doc_->ScanFirstParagraph, kMixed);
  // The marks stood at offsets 2 and 4, since they take no position themselves; removing one
  // character in front of them shifts both down by one.
  EXPECT_EQ(field->Start.Offset, 1);
  EXPECT_EQ(field->End.Offset, 3);
  step.Undo();
  EXPECT_FALSE(doc_->Flag(dfFieldIndexStale));
  EXPECT_EQ(field->Start.Offset, 2);
  // A range that holds a mark (the start mark; the end mark stays behind) takes it away: the
  // paragraph is rescanned at the next update, which drops the entry from the lists.
  TInsDelOperation marks(*doc_, true);
  marks.StartParagraph = marks.EndParagraph = 1;
  // Positions 1 and 2 are "e" and "c", with the field's start mark between them; the end mark at
  // offset 4 is outside the range.
  marks.StartOffset = 1;
  marks.EndOffset = 3;
  marks.Redo();
  EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
  // Only this paragraph is queued for the rescan, in contrast to the kMixed left by the step that
  // moved no mark.
  EXPECT_EQ(doc_->ScanFirstParagraph, 1);
  EXPECT_EQ(doc_->ScanLastParagraph, 1);
  UpdateFieldIndex(*doc_);
  EXPECT_FALSE(doc_->FieldEntries.Contains(field));
  marks.Undo();  // the mark comes back with the content
  EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
  UpdateFieldIndex(*doc_);
  EXPECT_TRUE(doc_->FieldEntries.Contains(field));
  EXPECT_EQ(field->Start.Offset, 2);
}

// Everything a text step may change, for byte-for-byte comparison: each paragraph's
// normalised stream, position codes, format and own index, the story counts and the
// sections in index order with their paragraph ranges.
std::string Snapshot(TDoc& doc) {
  std::string s;
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPar& par = *doc.Par(i);
    s += Stream(par) + "|" + std::to_string(par.Index) + "|";
    for (int32_t v : par.Format) s += std::to_string(v) + ",";
    s += "\n";
  }
  for (int32_t c : doc.StoryCounts) s += std::to_string(c) + " ";
  // A step can leave the section index stale, so it is rebuilt before the paragraph ranges are
  // read. Calling Snapshot therefore changes the document's index state, and a test of the stale
  // flag has to come before it.
  doc.RebuildSectionIndex();
  for (int32_t i = 0; i < doc.SectionIndex.Count(); ++i) {
    auto* sec = doc.SectionIndex.GetAs<TSection>(i);
    s += "\nsection " + std::to_string(sec->Handle()) + " " + std::to_string(sec->FirstPar) + ".." +
         std::to_string(sec->LastPar);
  }
  return s;
}

// Counts of the two structural records in a step's content: the separators between paragraph
// chunks and the paragraph formats stored with them.
struct TContentShape {
  int32_t Separators = 0;
  int32_t Formats = 0;
};

// Walks the content record by record: byte 0 opens a tag of kTagSize bytes, 29 is a separator, 30
// opens a paragraph format, and anything else is one byte of text. Tags and formats are skipped
// whole, so a 29 or 30 inside their values is not counted.
TContentShape ShapeOf(const TMemory& content) {
  TContentShape shape;
  const uint8_t* d = content.Data();
  for (int32_t off = 0; off < content.Count();) {
    if (d[off] == 0) {
      off += kTagSize;
    } else if (d[off] == 29) {
      ++shape.Separators;
      ++off;
    } else if (d[off] == 30) {
      ++shape.Formats;
      // The lead byte, then one four-byte value for each paragraph attribute.
      off += 1 + kParAttrCount * 4;
    } else {
      ++off;
    }
  }
  return shape;
}

// Four paragraphs in one story, with formats chosen so that some neighbours differ and some match,
// which decides how many format records a deletion stores.
class MultiParStepsTest : public TextStepsTest {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    // 0: "ab" plain, "cd" bold, mark; 1: "ef" italic, "gh" plain; 2: "ijk" bold;
    // 3: "lmn" plain. Paragraphs 1 and 2 share a format.
    TStreamBuilder p0, p1, p2, p3;
    p0.Run("ab").Attr(caBold, 1).Run("cd").Mark();
    p1.Attr(caItalic, 1).Run("ef").Attr(caItalic, 0).Run("gh").Mark();
    p2.Attr(caBold, 1).Run("ijk").Mark();
    p3.Run("lmn").Mark();
    SetParagraphs(*doc_, {p0, p1, p2, p3}, {4, 0, 0, 0});
    doc_->Par(0)->Format[paAlignment] = 1;
    doc_->Par(1)->Format[paAlignment] = 2;
    doc_->Par(2)->Format[paAlignment] = 2;
    doc_->Par(3)->Format[paSpaceAfter] = 240;
  }

  // Builds a deletion without running it. ParagraphBreaks must equal the number of paragraph ends
  // crossed, or Redo throws. To delete whole paragraphs up to the end of the document, pass the
  // paragraph count as ep and 0 as eo.
  std::unique_ptr<TInsDelOperation> Delete(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    auto step = std::make_unique<TInsDelOperation>(*doc_, true);
    step->StartParagraph = sp;
    step->StartOffset = so;
    step->EndParagraph = ep;
    step->EndOffset = eo;
    step->ParagraphBreaks = ep - sp;
    return step;
  }
};

TEST_F(MultiParStepsTest, DeleteAcrossParagraphsUndoRedoIsExact) {
  struct Case {
    int32_t sp, so, ep, eo;
    int32_t formats;  // format records in the content
  };
  // A format record is stored only where the format differs from the one before it. For {0, 3, 2,
  // 2} the content ends paragraphs 0 and 1, with alignments 1 and 2, giving two records; for {1,
  // 4, 3, 0} it ends 1 and 2, both with alignment 2, giving one.
  const Case cases[] = {
      {0, 2, 1, 3, 1},  // bold edge to inside the plain run
      {0, 0, 1, 1, 1},  // from offset 0 into the italic run
      {0, 3, 2, 2, 2},  // three paragraphs, formats change once
      {1, 4, 3, 0, 1},  // 1 and 2 share a format: one record only
      {0, 4, 3, 3, 2},  // from the mark to the last mark
      {1, 0, 2, 0, 1},  // a whole paragraph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sp) + "," + std::to_string(c.so) + ".." + std::to_string(c.ep) +
                 "," + std::to_string(c.eo));
    SetUp();
    const std::string before = Snapshot(*doc_);
    const TCharFormat endFormat = CharFormatAtPosition(*doc_->Par(c.ep), c.eo);
    const TParFormat endParFormat = doc_->Par(c.ep)->Format;
    auto step = Delete(c.sp, c.so, c.ep, c.eo);
    step->Redo();
    EXPECT_EQ(doc_->ParCount(), 4 - (c.ep - c.sp));
    EXPECT_EQ(doc_->StoryCounts[0], doc_->ParCount());
    // The merged paragraph takes the format of the range's last paragraph, which is also why that
    // format is not in the content; the formats of the paragraphs before it travel with the step.
    EXPECT_EQ(doc_->Par(c.sp)->Format, endParFormat);
    doc_->Par(c.sp)->Normalize();
    EXPECT_EQ(CharFormatAtPosition(*doc_->Par(c.sp), c.so), endFormat);
    const TContentShape shape = ShapeOf(step->Content);
    EXPECT_EQ(shape.Separators, c.ep - c.sp);
    EXPECT_EQ(shape.Formats, c.formats);
    // Must be read before the next Snapshot, which rebuilds the section index.
    EXPECT_TRUE(doc_->Flag(dfSectionIndexStale));
    const std::string after = Snapshot(*doc_);
    step->Undo();
    EXPECT_EQ(step->Inserted, 1);
    EXPECT_EQ(step->EndParagraph, c.ep);
    EXPECT_EQ(step->EndOffset, c.eo);
    EXPECT_EQ(Snapshot(*doc_), before);
    step->Redo();
    EXPECT_EQ(Snapshot(*doc_), after);
    step->Undo();
    EXPECT_EQ(Snapshot(*doc_), before);
  }
}

TEST_F(MultiParStepsTest, WholeParagraphsToTheEndAndAppendingThemBack) {
  const std::string before = Snapshot(*doc_);
  auto step = Delete(2, 0, 4, 0);  // the paragraph count: to the end of the last paragraph
  step->Redo();
  EXPECT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(doc_->StoryCounts[0], 2);
  EXPECT_EQ(ShapeOf(step->Content).Separators, 2);
  // No paragraph survives to hold the last format, so both are stored: alignment 2 of "ijk" and
  // the space after of "lmn".
  EXPECT_EQ(ShapeOf(step->Content).Formats, 2);
  EXPECT_EQ(ParText(*doc_, 1), "efgh");
  step->Undo();  // appends after the last paragraph
  // The end is given as the paragraph count again, just as the deletion was built.
  EXPECT_EQ(step->EndParagraph, 4);
  EXPECT_EQ(step->EndOffset, 0);
  EXPECT_EQ(Snapshot(*doc_), before);
  step->Redo();
  step->Undo();
  EXPECT_EQ(Snapshot(*doc_), before);
}

TEST_F(MultiParStepsTest, InsertBuiltContentSplitsAndAppends) {
  TParFormat centred = DefaultParFormat();
  centred[paAlignment] = 1;
  // Builds two finished paragraphs, "XY" with a centred format and "Z" without one. With the tail,
  // a bold "W" follows the last separator and joins whatever text stands after the insertion
  // point; without it the content ends at a paragraph boundary, as appending needs.
  auto content = [&](TMemory& m, bool withTail) {
    m.AppendBuffer("XY", 2);
    AppendTag(m, tcSpecial, pcParMark);
    m.AppendByte(29);
    AppendParFormatRecord(m, centred);
    m.AppendBuffer("Z", 1);
    AppendTag(m, tcSpecial, pcParMark);
    m.AppendByte(29);  // no format: takes the previous one
    if (withTail) {
      AppendTag(m, caBold, 1);
      m.AppendBuffer("W", 1);
    }
  };
  const TParFormat oldFormat = doc_->Par(1)->Format;
  TInsDelOperation split(*doc_, false);
  split.StartParagraph = 1;
  // Splits "efgh" after "ef": "XY" ends the first half, "Z" becomes a paragraph of its own and "W"
  // goes in front of "gh". Two breaks turn four paragraphs into six.
  split.StartOffset = 2;
  split.ParagraphBreaks = 2;
  content(split.Content, true);
  split.Redo();
  ASSERT_EQ(doc_->ParCount(), 6);
  EXPECT_EQ(doc_->StoryCounts[0], 6);
  EXPECT_EQ(ParText(*doc_, 1), "efXY");
  EXPECT_EQ(ParText(*doc_, 2), "Z");
  EXPECT_EQ(ParText(*doc_, 3), "Wgh");
  EXPECT_EQ(doc_->Par(1)->Format, centred);
  EXPECT_EQ(doc_->Par(2)->Format, centred);
  EXPECT_EQ(doc_->Par(3)->Format, oldFormat);  // the tail keeps the split paragraph's format
  // Paragraphs behind the insertion move down by two, and their own Index has to follow.
  for (int32_t i = 0; i < doc_->ParCount(); ++i) EXPECT_EQ(doc_->Par(i)->Index, i);
  EXPECT_EQ(split.EndParagraph, 3);
  EXPECT_EQ(split.EndOffset, 1);
  // The moved tail keeps its own look: "g" stays plain after the bold "W".
  doc_->Par(3)->Normalize();
  EXPECT_EQ(CharFormatAtPosition(*doc_->Par(3), 1)[caBold], 0);
  EXPECT_EQ(CharFormatAtPosition(*doc_->Par(3), 1)[caItalic], 0);
  split.Undo();
  EXPECT_EQ(doc_->ParCount(), 4);
  EXPECT_EQ(ParText(*doc_, 1), "efgh");

  TInsDelOperation append(*doc_, false);
  // The paragraph count as start means after the last paragraph.
  append.StartParagraph = 4;
  append.ParagraphBreaks = 2;
  content(append.Content, false);
  // Saved before Redo, which takes the content away. Undo must collect the same bytes, including
  // the missing second format record, since "Z" has the same format as "XY".
  std::vector<uint8_t> bytes = Bytes(append.Content);
  append.Redo();
  ASSERT_EQ(doc_->ParCount(), 6);
  EXPECT_EQ(ParText(*doc_, 5), "Z");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc_->Par(4)->Codes.Data()), 3), "XY\x02");
  EXPECT_EQ(append.EndParagraph, 6);
  append.Undo();
  EXPECT_EQ(doc_->ParCount(), 4);
  EXPECT_EQ(Bytes(append.Content), bytes);
}

// When only attribute tags follow the last separator, there is no character to carry a look to the
// caret, so the document's typing format becomes the current one. With dfUndoRedoAll set this is
// skipped, and the caret flags stay clear.
TEST_F(MultiParStepsTest, LastChunkOfAttributeTagsTakesTheTypingFormat) {
  doc_->TypingFormat = DefaultCharFormat();
  doc_->TypingFormat[caItalic] = 1;
  for (bool undoing : {false, true}) {
    SetUp();
    // SetUp has just replaced the document, so the typing format must be set again. Italic makes
    // it differ from the default, so the comparison below can tell whether it was taken over.
    doc_->TypingFormat = DefaultCharFormat();
    doc_->TypingFormat[caItalic] = 1;
    doc_->SetFlag(dfUndoRedoAll, undoing);
    TInsDelOperation step(*doc_, false);
    step.StartParagraph = 0;
    step.StartOffset = 1;
    step.ParagraphBreaks = 1;
    step.Content.AppendBuffer("Q", 1);
    AppendTag(step.Content, tcSpecial, pcParMark);
    step.Content.AppendByte(29);
    AppendParFormatRecord(step.Content, DefaultParFormat());
    AppendTag(step.Content, caUnderline, 1);
    step.Redo();
    EXPECT_EQ(doc_->CurrentCharFormat == doc_->TypingFormat, !undoing);
    EXPECT_EQ(doc_->Flag(dfCaretLookChanged), !undoing);
    EXPECT_EQ(doc_->Flag(dfKeepCharFormat), !undoing);
  }
}

// The whole content has to be checked before the first edit, because a step that fails halfway
// would leave a document no Undo could repair. Hence the snapshot is compared after each refusal.
TEST_F(MultiParStepsTest, DamagedContentIsRefusedBeforeAnythingChanges) {
  const std::string before = Snapshot(*doc_);
  std::vector<std::function<void(TMemory&)>> damaged = {
      [](TMemory& m) { m.AppendBuffer("ab", 2); },  // no separator
      [](TMemory& m) {                              // a chunk without its terminator
        m.AppendBuffer("ab", 2);
        m.AppendByte(29);
      },
      [](TMemory& m) {  // a format record cut short
        AppendTag(m, tcSpecial, pcParMark);
        m.AppendByte(29);
        m.AppendByte(30);
        m.AppendBuffer("\x01\x02", 2);
      },
      [](TMemory& m) {  // a tag cut short after a separator
        AppendTag(m, tcSpecial, pcParMark);
        m.AppendByte(29);
        m.AppendBuffer("\x00\x02\x00", 3);
      },
      [](TMemory& m) {  // a special character that is no position code
        AppendTag(m, tcSpecial, 0);
        m.AppendByte(29);
      },
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    TInsDelOperation step(*doc_, false);
    step.StartParagraph = 1;
    // Each content below is declared to hold one break, which the first one fails to supply.
    step.ParagraphBreaks = 1;
    damaged[i](step.Content);
    EXPECT_THROW(step.Redo(), Exception);
    EXPECT_EQ(Snapshot(*doc_), before);
  }
  // Paragraph 3 is "lmn" and its mark, four positions, so offset 9 is out of range.
  auto outside = Delete(2, 0, 3, 9);
  EXPECT_THROW(outside->Redo(), Exception);
  // The range crosses two paragraph ends but the step claims one.
  auto mismatch = Delete(0, 0, 2, 0);
  mismatch->ParagraphBreaks = 1;
  EXPECT_THROW(mismatch->Redo(), Exception);
  EXPECT_EQ(Snapshot(*doc_), before);
}

TEST_F(MultiParStepsTest, DeletedSectionBreakComesBackOnUndo) {
  auto* section = new TSection(doc_.get());
  section->PageSetup.PageWidth = 16000;
  // Placed ahead of the section the document already has, matching the order of the breaks in the
  // text.
  doc_->Sections.Insert(0, section);
  TStreamBuilder p0, p1, p2;
  p0.Run("one").SectionBreak(*section);
  p1.Run("two").Mark();
  p2.Run("three").Mark();
  SetParagraphs(*doc_, {p0, p1, p2}, {3, 0, 0, 0});
  // Snapshot also rebuilds the section index, so the paragraph range read next is current.
  const std::string before = Snapshot(*doc_);
  ASSERT_EQ(section->LastPar, 0);
  // Removes "ne", the section break and "t", so the paragraphs merge into "owo" and the section
  // has no break left in the text.
  auto step = Delete(0, 1, 1, 1);
  const int32_t zoomCalls = static_cast<int32_t>(stand_.Layout.Requests.size());
  step->Redo();
  EXPECT_FALSE(doc_->Sections.Contains(section));
  EXPECT_EQ(doc_->SectionCount(), 1);
  // The index was marked stale; the page maxima of the zoom refresh rebuild it at once.
  doc_->RebuildSectionIndex();
  EXPECT_FALSE(doc_->SectionIndex.Contains(section));
  EXPECT_EQ(doc_->SectionIndex.Count(), 1);
  step->Undo();
  EXPECT_TRUE(doc_->Sections.Contains(section));
  EXPECT_GT(section->PageSetup.WidthPixels, 0);  // pixel metrics refreshed
  EXPECT_EQ(Snapshot(*doc_), before);
  EXPECT_EQ(section->LastPar, 0);
  EXPECT_GE(static_cast<int32_t>(stand_.Layout.Requests.size()), zoomCalls);
  step->Redo();
  step.reset();  // the step owns the section while it is out of the document
  EXPECT_EQ(doc_->SectionCount(), 1);
}

TEST_F(MultiParStepsTest, CarriedRowsPicturesAndFieldsLeaveAndReturn) {
  auto* row = new TTableRow();
  doc_->TableRows.Add(row);
  auto* picture = new TDocObject();
  doc_->Objects.Add(picture);
  auto* field = new TField(etBookmark, 0);
  doc_->Fields.Add(field);
  TStreamBuilder middle;
  // The middle paragraph ends in a row end instead of a paragraph mark, so the row's handle is
  // carried by the very position that closes the chunk.
  middle.Run("c").FieldStart(*field).Picture(*picture).FieldEnd(*field).Tag(tcRowEnd, row->Handle(),
                                                                            pcRowEnd);
  SetParagraphs(*doc_, {TextPar("ab"), middle, TextPar("de")}, {3, 0, 0, 0});
  const std::string before = Snapshot(*doc_);
  // Takes "b", the whole middle paragraph and "d", leaving "ae".
  auto step = Delete(0, 1, 2, 1);
  step->Redo();
  EXPECT_FALSE(doc_->TableRows.Contains(row));
  EXPECT_TRUE(picture->Deleted);
  EXPECT_TRUE(doc_->Objects.Contains(picture));
  EXPECT_FALSE(doc_->Fields.Contains(field));
  EXPECT_EQ(ParText(*doc_, 0), "ae");
  step->Undo();
  EXPECT_TRUE(doc_->TableRows.Contains(row));
  EXPECT_FALSE(picture->Deleted);
  EXPECT_TRUE(doc_->Fields.Contains(field));
  EXPECT_EQ(Snapshot(*doc_), before);
  step->Redo();
  // The picture is still listed in Objects at this point, so destroying the step has to remove it
  // from there too.
  step.reset();  // frees what the content still holds
  EXPECT_FALSE(doc_->Objects.Contains(picture));
}

TEST_F(MultiParStepsTest, RandomRangesComeBackExactly) {
  // A fixed seed makes each run produce the same documents and ranges, so the round number in a
  // failure is enough to reproduce it.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // Uses the high bits, since the lowest bit of this generator simply alternates and next(2)
    // would follow a fixed pattern. The result is 0 to n - 1, so n must not be zero.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    doc_ = std::make_unique<TDoc>(false);
    std::vector<TStreamBuilder> pars(5);
    for (TStreamBuilder& b : pars) {
      const uint32_t runs = 1 + next(3);
      // At most one field is open at a time, and it is closed before the paragraph mark, so fields
      // neither nest nor cross paragraphs.
      TField* open = nullptr;
      for (uint32_t r = 0; r < runs; ++r) {
        if (!open && next(3) == 0) {
          open = new TField(etBookmark, 0);
          doc_->Fields.Add(open);
          b.FieldStart(*open);
        } else if (open && next(2) == 0) {
          b.FieldEnd(*open);
          open = nullptr;
        }
        if (next(2)) b.Attr(caBold, static_cast<int32_t>(next(2)));
        if (next(3) == 0) b.Attr(caItalic, static_cast<int32_t>(next(2)));
        if (next(4) == 0) b.Special(pcTab);
        b.Run(std::string(1 + next(3), static_cast<char>('a' + next(26))));
      }
      if (open) b.FieldEnd(*open);
      b.Mark();
    }
    SetParagraphs(*doc_, pars, {5, 0, 0, 0});
    // Only two alignments, so neighbours often share a format and both cases, with and without a
    // new format record, turn up.
    for (int32_t i = 0; i < 5; ++i)
      doc_->Par(i)->Format[paAlignment] = static_cast<int32_t>(next(2));
    const std::string before = Snapshot(*doc_);
    const int32_t sp = static_cast<int32_t>(next(4));
    // At least one paragraph end is crossed. With sp = 3, next(2) gives 0 or 1, so ep is 4 or 5,
    // and 5 is the paragraph count: whole paragraphs to the end, for which both offsets are 0.
    const int32_t ep = sp + 1 + static_cast<int32_t>(next(static_cast<uint32_t>(5 - sp)));
    const int32_t so =
        ep == 5 ? 0 : static_cast<int32_t>(next(static_cast<uint32_t>(doc_->Par(sp)->Length())));
    const int32_t eo =
        ep == 5 ? 0 : static_cast<int32_t>(next(static_cast<uint32_t>(doc_->Par(ep)->Length())));
    auto step = Delete(sp, so, ep, eo);
    step->Redo();
    const std::string after = Snapshot(*doc_);
    step->Undo();
    ASSERT_EQ(Snapshot(*doc_), before);
    // Counted after the first Undo and again after the second, so that a field lost or added twice
    // by repeating the step shows up.
    const int32_t fields = doc_->Fields.Count();
    step->Redo();
    ASSERT_EQ(Snapshot(*doc_), after);
    step->Undo();
    EXPECT_EQ(doc_->Fields.Count(), fields);
  }
}

}  // namespace
}  // namespace qv::test
