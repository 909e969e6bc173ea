// Thousands of random edits from a fixed seed: inserts, deletes, bold and italic on random
// ranges (often at a paragraph's start, where tags of several attributes meet), undos and
// redos. After each undo of the whole history the document must equal the start byte for
// byte, and after redoing it the state before the undo, byte for byte too: normalised
// streams are canonical, whatever order an edit wrote its tags in. The count
// of edits is QV_RANDOM_EDITS (default 3000), the edits between checks
// QV_RANDOM_EDITS_CHECK (default 100).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "document/editing/Deletion.h"
#include "document/editing/Formatting.h"
#include "document/editing/TextInput.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

std::string Dump(const std::vector<uint8_t>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == 0 && i + 7 < v.size()) {
      out += "[" + std::to_string(v[i + 1]) + ":" + std::to_string(TagValue(&v[i])) + "]";
      i += 7;
    } else {
      out +=
          v[i] >= 32 ? std::string(1, static_cast<char>(v[i])) : "<" + std::to_string(v[i]) + ">";
    }
  }
  return out;
}

// Where two images differ first, for the failure message.
std::string FirstDifference(const TDocImage& a, const TDocImage& b) {
  if (a.Stories != b.Stories) return "story counts";
  if (a.Sections != b.Sections) return "sections";
  for (size_t i = 0; i < std::min(a.Streams.size(), b.Streams.size()); ++i)
    if (a.Streams[i] != b.Streams[i])
      return Dump(a.Streams[i]) + "\n" + Dump(b.Streams[i]) + "\n" +
             (i % 2 ? "codes of paragraph " : "stream of paragraph ") + std::to_string(i / 2);
  for (size_t i = 0; i < std::min(a.Formats.size(), b.Formats.size()); ++i)
    if (a.Formats[i] != b.Formats[i]) return "format of paragraph " + std::to_string(i);
  return a == b ? "none" : "paragraph count";
}

int32_t CheckInterval() {
  const char* value = std::getenv("QV_RANDOM_EDITS_CHECK");
  const int32_t n = value ? std::atoi(value) : 0;
  return n > 0 ? n : 100;
}

// QV_RANDOM_SEED replays another sequence.
uint32_t Seed() {
  const char* value = std::getenv("QV_RANDOM_SEED");
  return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 20261214u;
}

int32_t EditCount() {
  const char* value = std::getenv("QV_RANDOM_EDITS");
  const int32_t n = value ? std::atoi(value) : 0;
  return n > 0 ? n : 3000;
}

class RandomEditsTest : public ::testing::Test {
 protected:
  RandomEditsTest() {
    saved_ = SetActionWorker(16, TActionWorker{});
    RegisterDeletionWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TStreamBuilder first;
    first.Run("The ").Attr(caBold, 1).Run("quick").Attr(caBold, 0).Run(" brown fox").Mark();
    TStreamBuilder second;
    second.Attr(caItalic, 1).Run("jumps").Attr(caItalic, 0).Run(" over the dog").Mark();
    // Several attributes at the start, not in attribute order.
    TStreamBuilder third;
    third.Attr(caUnderline, 1).Attr(caSize, 20).Attr(caBold, 1).Run("lazy").Mark();
    SetParagraphs(*doc_, {first, second, third, TextPar("end of text")}, {4, 0, 0, 0});
    doc_->Par(1)->Format[paAlignment] = 1;
    doc_->Par(2)->Format[paLeftIndent] = 720;
    doc_->SetFlag(dfFieldIndexStale, true);
  }
  ~RandomEditsTest() override {
    doc_.reset();
    SetActionWorker(16, saved_);
  }

  int32_t Random(int32_t low, int32_t high) {  // low..high inclusive
    return std::uniform_int_distribution<int32_t>(low, high)(rng_);
  }
  int32_t MainLast() { return doc_->MainLastParagraph(); }
  TDocPos RandomPos(int32_t par) {
    if (Random(0, 4) == 0) return TDocPos{par, 0, 0, 0};
    return TDocPos{par, Random(0, doc_->Par(par)->Length() - 1), 0, 0};
  }
  int32_t TotalLength() {
    int32_t n = 0;
    for (int32_t p = 0; p <= MainLast(); ++p) n += doc_->Par(p)->Length();
    return n;
  }
  // A random ordered range of the main text, at most three paragraphs long.
  TDocRange RandomRange() {
    const int32_t sp = Random(0, MainLast());
    const int32_t ep = std::min(MainLast(), sp + Random(0, 2));
    TDocRange r{RandomPos(sp), RandomPos(ep)};
    if (Random(0, 4) == 0) r.End.Offset = doc_->Par(ep)->Length();
    if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
    return r;
  }

  void Insert() {
    static const char kChars[] = "abcde fg.,(\r";
    std::string text;
    if (breaks_ && Random(0, 7) == 0)
      text = std::string("\x0c\x00\x01", 3);  // a section break
    else
      for (int32_t n = Random(1, 6); n > 0; --n)
        text.push_back(kChars[Random(0, static_cast<int32_t>(sizeof kChars) - 2)]);
    const TDocPos at = RandomPos(Random(0, MainLast()));
    Log("insert " + std::to_string(text.size()) + " at " + Pos(at));
    auto* op = new TOperation(*doc_, 15);
    doc_->BeginOperation(op);
    InsertPlainText(*doc_, text, at, 0);
    doc_->EndOperation();
    doc_->ApplyPostActions();
    doc_->CommitOperation(op);
  }
  void Delete() {
    const TDocRange r = RandomRange();
    TDocPos start = r.Start;
    TDocPos end = r.End;
    const uint16_t choices[] = {0, 0, ifMayTakeLastMark, ifSmartSpacing};
    uint16_t flags = choices[Random(0, 3)];
    Log("delete " + Pos(start) + ".." + Pos(end) + " flags " + std::to_string(flags));
    TActionArgs args;
    args.AddNil().Add(&start).Add(&end).Add(&flags);
    doc_->PerformAction(16, args);
  }
  void Format() {
    const TDocRange r = RandomRange();
    TCharFormat format;
    format.fill(kMixed);
    format[Random(0, 1) ? caBold : caItalic] = Random(0, 1);
    Log("format " + Pos(r.Start) + ".." + Pos(r.End));
    auto* op = new TOperation(*doc_, 9);
    doc_->BeginOperation(op);
    FormatFont(*doc_, nullptr, &r, format);
    doc_->EndOperation();
    doc_->ApplyPostActions();
    doc_->CommitOperation(op);
  }

  static std::string Pos(const TDocPos& p) {
    return std::to_string(p.Par) + "," + std::to_string(p.Offset);
  }
  void Log(std::string line) { log_ += line + "\n"; }

  void Run();

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker saved_;
  bool breaks_ = false;  // inserts are section breaks now and then
  std::string log_;      // the edits since the last check
  std::mt19937 rng_{Seed()};
};

void RandomEditsTest::Run() {
  const TDocImage start = Image(*doc_);
  const int32_t edits = EditCount();
  const int32_t interval = CheckInterval();
  int32_t checks = 0;
  for (int32_t i = 1; i <= edits; ++i) {
    SCOPED_TRACE("edit " + std::to_string(i));
    const int32_t what = Random(0, 99);
    if (what < 35 || TotalLength() < 20)
      Insert();
    else if (what < 65 || TotalLength() > 400)
      Delete();
    else if (what < 80)
      Format();
    else if (what < 93 && doc_->CanUndo())
      (Log("undo"), doc_->Undo(true));
    else if (doc_->CanRedo())
      (Log("redo"), doc_->Redo());
    ASSERT_GE(doc_->ParCount(), 1);
    ASSERT_EQ(doc_->FlagStackDepth, 0);
    if (breaks_) {
      ASSERT_EQ(SectionOrderError(*doc_), "") << log_;
    }
    if (i % interval == 0 || i == edits) {
      const TDocImage now = Image(*doc_);
      const int32_t done = doc_->UndoIndex;
      doc_->UndoAll();
      const TDocImage undone = Image(*doc_);
      ASSERT_TRUE(undone == start) << FirstDifference(undone, start) << " after\n" << log_;
      while (doc_->UndoIndex < done) doc_->Redo();
      const TDocImage redone = Image(*doc_);
      ASSERT_TRUE(redone == now) << "redo: " << FirstDifference(redone, now) << " after\n" << log_;
      if (std::getenv("QV_RANDOM_KEEP_LOG") == nullptr) log_.clear();
      ++checks;
    }
  }
  EXPECT_GE(checks, 1);
  EXPECT_GT(doc_->UndoHistory.Count(), edits / 20);
}

TEST_F(RandomEditsTest, UndoingEverythingRestoresTheStartByteForByte) {
  Run();
}

// Typing and deleting at the start of a paragraph whose first tags are not in attribute
// order, undone and redone: the same bytes each way.
TEST_F(RandomEditsTest, EditsAtAParagraphStartComeBackByteForByte) {
  for (const bool typing : {true, false}) {
    SCOPED_TRACE(typing ? "typing" : "deleting");
    // Underlined 10-point "te", plain "xt": the start's tags come back redundant with the
    // ones an edit writes in front of them.
    TStreamBuilder par;
    par.Attr(caUnderline, 1).Attr(caSize, 20).Run("te").Attr(caUnderline, 0).Attr(caSize, 24);
    par.Run("xt").Mark();
    SetParagraphs(*doc_, {par, TextPar("end")}, {2, 0, 0, 0});
    doc_->FreeUndoHistory();
    const TDocImage start = Image(*doc_);
    if (typing) {
      auto* op = new TOperation(*doc_, 15);
      doc_->BeginOperation(op);
      UpdateTypingFormat(*doc_, TDocPos{0, 0, 0, 0}, true);
      InsertPlainText(*doc_, "ab", TDocPos{0, 0, 0, 0}, 0);
      doc_->EndOperation();
      doc_->ApplyPostActions();
      doc_->CommitOperation(op);
    } else {
      TDocPos from{0, 0, 0, 0}, to{0, 2, 0, 0};
      uint16_t flags = 0;
      TActionArgs args;
      args.AddNil().Add(&from).Add(&to).Add(&flags);
      doc_->PerformAction(16, args);
    }
    ASSERT_EQ(doc_->UndoIndex, 0);
    const TDocImage edited = Image(*doc_);
    doc_->Undo(true);
    const TDocImage undone = Image(*doc_);
    EXPECT_TRUE(undone == start) << FirstDifference(undone, start);
    doc_->Redo();
    const TDocImage redone = Image(*doc_);
    EXPECT_TRUE(redone == edited) << FirstDifference(redone, edited);
  }
}

// Typed section breaks among the edits: the section list stays in document order after
// every edit, undo and redo.
TEST_F(RandomEditsTest, WithATableAndTwoSections) {
  // "The quick brown fox" ends the first section; a row of two cells; "after".
  auto* section = new TSection(doc_.get());
  doc_->Sections.Insert(0, section);
  auto* row = new TTableRow;
  row->LeftEdge = 0;
  row->CellCount = 2;
  row->Cells[0].RightEdge = 1000;
  row->Cells[1].RightEdge = 2000;
  doc_->TableRows.Add(row);
  TStreamBuilder first;
  first.Run("The ").Attr(caBold, 1).Run("quick").Attr(caBold, 0).Run(" brown fox");
  first.SectionBreak(*section);
  TStreamBuilder c1, c2, end;
  c1.Run("one").Tag(tcCellEnd, 0, pcCellEnd);
  c2.Attr(caItalic, 1).Run("two").Attr(caItalic, 0).Tag(tcCellEnd, 0, pcCellEnd);
  end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
  SetParagraphs(*doc_, {first, TextPar("middle"), c1, c2, end, TextPar("after")}, {6, 0, 0, 0});
  for (int32_t p = 2; p <= 4; ++p) doc_->Par(p)->Format[paTableNesting] = 1;
  doc_->SetFlag(dfFieldIndexStale, true);
  breaks_ = true;
  Run();
}

}  // namespace
}  // namespace qv::test
