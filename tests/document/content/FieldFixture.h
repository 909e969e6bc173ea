// The field tests' fixture: a document with a window whose paragraphs are laid out and
// paginated by the real layout over the fake font (every short paragraph is one line of 240
// twips; pages hold five lines unless a test says otherwise), the editing stand-ins, and the
// workers of fields, bookmarks and hyperlinks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/EditStandIns.h"
#include "document/layout/BoxLayout.h"
#include "document/layout/DocLayout.h"
#include "document/layout/LayoutFixture.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"

namespace qv::test {

inline constexpr int32_t kLineTwips = 240;

class FieldTest : public LayoutTest {
 protected:
  FieldTest() {
    previousLayout_ = SetDocLayout(&DocumentLayout());
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    RegisterFieldWorkers();
  }
  ~FieldTest() override {
    ReleasePages(*doc_);
    doc_.reset();
    for (uint8_t kind : {29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 50})
      SetActionWorker(kind, TActionWorker());
    SetUpdatePageFieldsHook(nullptr);
    SetFieldClock(nullptr);
    SetDocLayout(previousLayout_);
    FreeBoxPools();
  }

  // Page height for n lines between margins of 1440.
  static void Small(TSection& s, int32_t lines) {
    InitPageSetup(s.PageSetup);
    s.PageSetup.PageHeight = 2 * 1440 + lines * kLineTwips;
  }
  // The paragraphs: main text, then header/footer texts (each a TStreamBuilder whose
  // header/footer entry the test made with HeaderFooter()).
  void Build(const std::vector<TStreamBuilder>& main, const std::vector<TStreamBuilder>& pageStory = {},
             int32_t lines = 5) {
    for (int32_t i = 0; i < doc_->SectionCount(); ++i) Small(*doc_->SectionAt(i), lines);
    std::vector<TStreamBuilder> all = main;
    all.insert(all.end(), pageStory.begin(), pageStory.end());
    SetParagraphs(*doc_, all, {static_cast<int32_t>(main.size()), 0, 0, static_cast<int32_t>(pageStory.size())});
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
    MakeDocPos(0, 0, doc_->Caret);
    doc_->Selection->Reset();
  }
  // n one-line paragraphs "p0", "p1", ...
  static std::vector<TStreamBuilder> Lines(int32_t n) {
    std::vector<TStreamBuilder> pars;
    for (int32_t i = 0; i < n; ++i) pars.push_back(TextPar("p" + std::to_string(i)));
    return pars;
  }
  TField* Field(int32_t code, const std::u16string& instruction, int32_t kind = etField) {
    auto* f = new TField(kind, code);
    f->Instruction = instruction;
    doc_->Fields.Add(f);
    return f;
  }
  TField* Bookmark(const std::string& name) { return Field(0, Utf8ToWide(name), etBookmark); }
  // "before" [field "old" field] "after" as one paragraph.
  TStreamBuilder FieldPar(const TField& f, std::string_view old, std::string_view before = "x ",
                          std::string_view after = " y") {
    TStreamBuilder b;
    b.Run(before).FieldStart(f).Run(old).FieldEnd(f).Run(after).Mark();
    return b;
  }
  // A header of section 0 holding the builder's text.
  TField* Header(int32_t slot = 1) {
    auto* f = new TField(etHeaderFooterText, 0);
    doc_->Fields.Add(f);
    doc_->SectionAt(0)->HeaderFooters[static_cast<size_t>(slot)] = f->Handle();
    return f;
  }

  std::u16string Result(const TField* f) {
    UpdateFieldIndex(*doc_);
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    return r.Start.Par == r.End.Par ? doc_->RangeTextInParagraphW(r, 0) : doc_->RangeTextW(r, 0);
  }
  std::string Result8(const TField* f) { return WideToSystem(Result(f)); }

  // Action 41 over the whole document for the codes (all evaluated codes by default).
  void Update(TFieldCodeSet codes = EvaluatedFieldCodes()) {
    TDocRange whole = GetWholeDocumentRange(*doc_);
    TActionArgs args;
    args.AddNil().Add(&whole).Add(&codes);
    doc_->PerformAction(kUpdateFieldsAction, args);
  }
  void Paginate() {
    PaginateAll(*doc_);
    ASSERT_TRUE(doc_->Flag(dfPaginated));
  }
  int32_t Operations() const { return doc_->UndoHistory.Count(); }

  TEditStandIns stand_;
  IDocLayout* previousLayout_ = nullptr;
};

}  // namespace qv::test
