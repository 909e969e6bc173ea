// The field index kept up to date edit by edit (a rescan of the edited paragraphs, the entries
// behind them moved) must equal a rebuild from scratch: random typing (with paragraph
// breaks), deletions across fields and paragraphs, new fields, bookmarks and locked ranges
// (nested, overlapping, sharing positions), removed fields, undo and redo. The index is
// brought up to date after some edits only, so the edited windows also add up over several
// steps. The count of edits is QV_RANDOM_EDITS (default 1500), the seed QV_RANDOM_SEED.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EditStandIns.h"
#include "document/FieldIndexImage.h"
#include "document/editing/Deletion.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/TextInput.h"
#include "document/structure/FieldIndex.h"

namespace qv::test {
namespace {

uint32_t FieldIndexSeed() {
  const char* value = std::getenv("QV_RANDOM_SEED");
  return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 20261215u;
}

int32_t FieldIndexEditCount() {
  const char* value = std::getenv("QV_RANDOM_EDITS");
  const int32_t n = value ? std::atoi(value) : 0;
  return n > 0 ? n : 1500;
}

// A mark slot behind every mark already at the position.
constexpr int32_t kLastMarkSlot = 0x7FFFFFFF;

// The names in the order of the list, each with its entry.
std::vector<std::pair<std::string, const void*>> NamesOf(const TStringList& names) {
  std::vector<std::pair<std::string, const void*>> out;
  for (int32_t i = 0; i < names.GetCount(); ++i) out.emplace_back(names.Strings(i), names.GetObject(i));
  return out;
}

// Brings the index up to date the usual way, then rebuilds it whole: both must agree, and the
// sorted names must be the document-order names sorted whole (names changed in place must take
// the places a sort gives them).
void ExpectSameAsRebuild(TDoc& doc, const std::string& log) {
  UpdateFieldIndex(doc);
  TStringList sortedWhole;
  sortedWhole.Assign(doc.BookmarkNames);
  sortedWhole.SetSorted(true);
  ASSERT_EQ(NamesOf(doc.SortedBookmarkNames), NamesOf(sortedWhole)) << "after\n" << log;
  const std::string kept = IndexImage(doc);
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
  UpdateFieldIndex(doc);
  const std::string rebuilt = IndexImage(doc);
  ASSERT_EQ(kept, rebuilt) << "after\n" << log;
}

class FieldIndexEditsTest : public ::testing::Test {
 protected:
  FieldIndexEditsTest() {
    saved_ = SetActionWorker(16, TActionWorker{});
    RegisterDeletionWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    std::vector<TStreamBuilder> pars;
    for (const char* text : {"Alpha beta gamma", "delta epsilon", "zeta eta theta iota",
                             "kappa lambda", "mu nu xi omicron", "end of text"}) {
      TStreamBuilder b;
      b.Run(text).Mark();
      pars.push_back(b);
    }
    SetParagraphs(*doc_, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
  }
  ~FieldIndexEditsTest() override {
    doc_.reset();
    SetActionWorker(16, saved_);
  }

  int32_t Random(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(rng_);
  }
  int32_t MainLast() { return doc_->MainLastParagraph(); }
  TDocPos RandomPos(int32_t par) {
    if (Random(0, 3) == 0) return DocPosAt(par, 0);
    return DocPosAt(par, Random(0, doc_->Par(par)->Length() - 1));
  }
  // An ordered range of the main text, at most three paragraphs long.
  TDocRange RandomRange() {
    const int32_t sp = Random(0, MainLast());
    const int32_t ep = std::min(MainLast(), sp + Random(0, 2));
    TDocRange r{RandomPos(sp), RandomPos(ep)};
    if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
    return r;
  }
  int32_t TotalLength() {
    int32_t n = 0;
    for (int32_t p = 0; p <= MainLast(); ++p) n += doc_->Par(p)->Length();
    return n;
  }

  // One recorded operation around the edit.
  template <typename Edit>
  void Recorded(int32_t action, Edit edit) {
    auto* op = new TOperation(*doc_, action);
    doc_->BeginOperation(op);
    edit();
    doc_->EndOperation();
    doc_->ApplyPostActions();
    doc_->CommitOperation(op);
  }

  void Type() {
    static const char kChars[] = "abc de\r";
    std::string text;
    for (int32_t n = Random(1, 5); n > 0; --n)
      text.push_back(kChars[Random(0, static_cast<int32_t>(sizeof kChars) - 2)]);
    const TDocPos at = RandomPos(Random(0, MainLast()));
    Log("type " + std::to_string(text.size()) + " at " + PosText(at));
    Recorded(15, [&] { InsertPlainText(*doc_, text, at, 0); });
  }
  void Delete() {
    const TDocRange r = RandomRange();
    TDocPos start = r.Start;
    TDocPos end = r.End;
    uint16_t flags = 0;
    Log("delete " + PosText(start) + ".." + PosText(end));
    TActionArgs args;
    args.AddNil().Add(&start).Add(&end).Add(&flags);
    doc_->PerformAction(16, args);
  }
  // A field, bookmark (names that clash in case or repeat) or locked range over a random
  // range, often one that shares its ends with entries already there.
  void AddEntry() {
    static const int32_t kKinds[][2] = {{etField, kFieldHyperlink}, {etField, kFieldPageRef},
                                        {etField, 4},               {etBookmark, 0},
                                        {etBookmark, 0},            {etLockedRegion, 0}};
    static const char16_t* kNames[] = {u"Mark", u"mark", u"Other", u"_Toc1", u"Zed",
                                       u"alpha", u"Beta", u"gamma", u"Delta", u"eps"};
    const auto& kind = kKinds[Random(0, 5)];
    TDocRange r = RandomRange();
    if (doc_->FieldEntries.Count() > 0 && Random(0, 2) == 0) {
      UpdateFieldIndex(*doc_);
      const TField* other =
          doc_->FieldEntries.GetAs<TField>(Random(0, doc_->FieldEntries.Count() - 1));
      (Random(0, 1) ? r.Start : r.End) = Random(0, 1) ? other->Start : other->End;
      if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
    }
    auto* field = new TField(kind[0], kind[1]);
    field->Instruction = kind[0] == etBookmark ? kNames[Random(0, 9)] : u"X";
    Log("entry kind " + std::to_string(kind[0]) + " " + PosText(r.Start) + ".." + PosText(r.End));
    Recorded(0, [&] {
      InsertFieldMarks(*doc_, field, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
    });
  }
  void RemoveEntry() {
    UpdateFieldIndex(*doc_);
    if (doc_->FieldEntries.Count() == 0) return;
    TField* field = doc_->FieldEntries.GetAs<TField>(Random(0, doc_->FieldEntries.Count() - 1));
    Log("remove " + PosText(field->Start));
    Recorded(0, [&] { RemoveField(*doc_, field); });
  }
  void Log(std::string line) { log_ += line + "\n"; }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker saved_;
  std::string log_;
  std::mt19937 rng_{FieldIndexSeed()};
};

TEST_F(FieldIndexEditsTest, RandomEditsKeepTheIndexEqualToARebuild) {
  ExpectSameAsRebuild(*doc_, log_);
  const uint32_t windowsBefore = doc_->FieldIndexEdits.WindowUpdates;
  const int32_t edits = FieldIndexEditCount();
  for (int32_t i = 1; i <= edits; ++i) {
    SCOPED_TRACE("edit " + std::to_string(i));
    const int32_t what = Random(0, 99);
    if (what < 25 || TotalLength() < 40)
      Type();
    else if (what < 45 || TotalLength() > 500)
      Delete();
    else if (what < 65 && doc_->FieldEntries.Count() < 40)
      AddEntry();
    else if (what < 72)
      RemoveEntry();
    else if (what < 88 && doc_->CanUndo())
      (Log("undo"), doc_->Undo(true));
    else if (doc_->CanRedo())
      (Log("redo"), doc_->Redo());
    ASSERT_EQ(doc_->FlagStackDepth, 0);
    // Now and then several edits before the next look-up.
    if (Random(0, 2) != 0) {
      ExpectSameAsRebuild(*doc_, log_);
      if (std::getenv("QV_RANDOM_KEEP_LOG") == nullptr) log_.clear();
    }
  }
  ExpectSameAsRebuild(*doc_, log_);
  // The window path did the work, not only the rebuild it falls back on.
  EXPECT_GT(doc_->FieldIndexEdits.WindowUpdates - windowsBefore, static_cast<uint32_t>(edits / 50));
}

// Damaged marks (a second start mark of an entry, an end mark without its start, an entry
// that is never closed) and an entry whose end mark is lifted for a while, as a replacement
// does: the index after each edit still equals a rebuild, and the updates read only the edited
// paragraphs.
TEST_F(FieldIndexEditsTest, DamagedAndHalfLiftedMarksStillMatchARebuild) {
  auto* twice = new TField(etBookmark, 0);
  twice->Instruction = u"twice";
  auto* orphan = new TField(etField, kFieldHyperlink);
  auto* open = new TField(etField, kFieldPageRef);
  auto* link = new TField(etField, kFieldHyperlink);
  auto* inner = new TField(etField, kFieldPageRef);
  for (TField* f : {twice, orphan, open, link, inner}) doc_->Fields.Add(f);
  TStreamBuilder p0, p1, p2, p3;
  p0.Run("ab").FieldStart(*twice).Run("cd").FieldEnd(*twice).Mark();
  p1.Run("ef").FieldStart(*twice).Run("gh").FieldEnd(*orphan).Mark();
  p2.FieldStart(*link).Run("see ").FieldStart(*inner).Run("?").FieldEnd(*inner).FieldEnd(*link).Mark();
  p3.Run("ij").FieldStart(*open).Run("kl").Mark();
  const std::vector<TStreamBuilder> damaged{p0, p1, p2, p3, TextPar("end")};
  const std::vector<TStreamBuilder> sound{p2, TextPar("middle"), p2, TextPar("end")};
  for (const auto* pars : {&damaged, &sound}) {
    SCOPED_TRACE(pars == &damaged ? "damaged" : "sound");
    SetParagraphs(*doc_, *pars, {static_cast<int32_t>(pars->size()), 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
    ExpectSameAsRebuild(*doc_, "start");
    const uint32_t windowsBefore = doc_->FieldIndexEdits.WindowUpdates;
    // Typing, a paragraph break in front of the marks, and the link's end mark lifted and put
    // back one paragraph later.
    Recorded(15, [&] { InsertPlainText(*doc_, "xy\r", DocPosAt(0, 1), 0); });
    ExpectSameAsRebuild(*doc_, "typed");
    UpdateFieldIndex(*doc_);
    const TDocPos end = link->End;
    Recorded(0, [&] { RecordFieldMarkStep(*doc_, link, end.Par, kLastMarkSlot, true, true, end.Offset); });
    ExpectSameAsRebuild(*doc_, "end lifted");
    Recorded(15, [&] { InsertPlainText(*doc_, "z", DocPosAt(end.Par, 0), 0); });
    ExpectSameAsRebuild(*doc_, "typed while lifted");
    Recorded(0, [&] {
      RecordFieldMarkStep(*doc_, link, end.Par + 1, kLastMarkSlot, false, true, 1);
    });
    ExpectSameAsRebuild(*doc_, "end put back");
    // Each of those updates read only the edited paragraphs, damage and lifted mark included.
    EXPECT_GE(doc_->FieldIndexEdits.WindowUpdates - windowsBefore, 3u);
    doc_->UndoAll();
    ExpectSameAsRebuild(*doc_, "undone");
  }
}

}  // namespace
}  // namespace qv::test
