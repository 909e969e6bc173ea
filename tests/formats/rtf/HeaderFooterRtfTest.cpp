// Header/footer and envelope commands over the real document reader and writer: Same as
// Previous copying an inherited header as RTF in memory, and the envelope styles of the
// built-in template.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/HeaderFooter.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "formats/rtf/DocumentIO.h"
#include "generated/CommandIds.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

// Both fake families get these two bits, so they count as outline (vector and TrueType) fonts.
constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

// Page i shows section i's header in slot 1, or the one it inherits.
class TSectionPagesLayout : public TPagingLayout {
 public:
  // One page per section, so a page index is also a section index everywhere in this fixture.
  int32_t LaidOutPageCount(TDoc& doc) override { return doc.SectionCount(); }
  TField* PageHeaderFooter(TDoc& doc, int32_t page, bool footer) override {
    // A page past the end is clamped to the last section, then the walk goes back until a section
    // owns the slot. With a header in section 0 only, page 1 tries section 1, finds null, and
    // returns section 0's field. Footers use slot 3 in the same way, and null means no section up
    // to that page has one.
    for (int32_t s = std::min(page, doc.SectionCount() - 1); s >= 0; --s)
      if (TField* f = doc.SectionAt(s)->HeaderFooter(footer ? 3 : 1)) return f;
    return nullptr;
  }
  // Unlike PageHeaderFooter, an index outside the pages gives null here instead of being clamped.
  TSection* PageFirstSection(TDoc& doc, int32_t page) override {
    return page >= 0 && page < doc.SectionCount() ? doc.SectionAt(page) : nullptr;
  }
};

class TSameAsPreviousState : public ICommandManager {
 public:
  // Only SameAsPrevious follows Checked, and every other command reports 1. The test sets Checked
  // by hand before each action, because nothing here updates it after one.
  uint32_t CommandState(int32_t command) const override {
    return command == cmd::SameAsPrevious && Checked ? 3 : 1;
  }
  bool Checked = true;
};

class HeaderFooterRtfTest : public LoadFixture {
 protected:
  // Every global the commands reach is replaced here and its former value kept, so TearDown can
  // put all of them back for the tests that follow.
  void SetUp() override {
    LoadFixture::SetUp();
    fonts_.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    manager_ = std::make_unique<TFontManager>();
    // The former manager is read before SetFontManager replaces it; afterwards FontManager() would
    // give the test's own.
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLayout_ = SetDocLayout(&layout_);
    previousCommands_ = SetCommandManager(&commands_);
    // Passing an empty worker clears the slot and returns what was in it. This has to run before
    // RegisterEditingWorkers, or the saved workers could be the ones registered for this test. The
    // result for kKinds[i] lands in saved_[i].
    for (uint8_t kind : kKinds) saved_.push_back(SetActionWorker(kind, {}));
    RegisterEditingWorkers();
    savedEnvelope_ = Options().Internal.Envelopes;
  }
  // The document goes first, while the layout, styles and fonts it was used with are still
  // installed. The font manager is freed only after the former one is back, so the global pointer
  // never refers to a deleted object.
  void TearDown() override {
    doc_.reset();
    for (size_t i = 0; i < kKinds.size(); ++i) SetActionWorker(kKinds[i], saved_[i]);
    Options().Internal.Envelopes = savedEnvelope_;
    SetCommandManager(previousCommands_);
    SetDocLayout(previousLayout_);
    SetDocumentIO(previousIo_);
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    LoadFixture::TearDown();
  }
  void Load(const std::string& rtf) {
    doc_ = std::make_unique<TDoc>(false);
    edit_.Shell.Held.insert(doc_.get());
    ASSERT_TRUE(LoadMemory(*doc_, rtf, fcRtf)) << rtf;
    doc_->RebuildSectionIndex();
  }
  // The end offset is one short of the paragraph's length, which leaves out the paragraph mark:
  // "Bold head" with its mark is 10 long, and the range runs from 0 to 9.
  std::string Text(int32_t p) { return doc_->RangeText(TDocRange{{p, 0}, {p, doc_->ParLength(p) - 1}}); }
  TDocRange Range(TField* f) {
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    return r;
  }

  // The order matters only in that saved_ is filled and restored by the same positions; a kind
  // added here is saved and put back without further changes.
  static constexpr std::array<uint8_t, 14> kKinds = {0, 1, 2, 9, 10, 12, 13, 16, 17, 28, 44, 46, 48, 49};
  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  ICommandManager* previousCommands_ = nullptr;
  std::vector<TActionWorker> saved_;
  TEnvelopeOptions savedEnvelope_;
  TEditStandIns edit_;
  TSectionPagesLayout layout_;
  TSameAsPreviousState commands_;
  std::unique_ptr<TDoc> doc_;
};

// The source defines a header in section 0 alone, so section 1 inherits it. Turning Same as
// Previous off must give section 1 its own field, turning it on must remove that field, and two
// undos must lead back to the start.
TEST_F(HeaderFooterRtfTest, SameAsPreviousOffCopiesTheTextAndOnAgainDeletesTheCopy) {
  Load("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\header\\pard {\\b Bold} head\\par}one\\sect two\\par}");
  ASSERT_EQ(2, doc_->SectionCount());
  TField* first = doc_->SectionAt(0)->HeaderFooter(1);
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(nullptr, doc_->SectionAt(1)->HeaderFooter(1));
  // Page index 1 belongs to section 1, yet the field passed is section 0's. That mismatch is what
  // makes the command act on the second section while the inherited header is open.
  ActivateHeaderFooter(*doc_, first, 1);  // the second page shows the inherited header
  ASSERT_EQ(first->Handle(), doc_->EditedHeaderFooter);
  const int32_t parsBefore = doc_->ParCount();
  // Off: the section gets a copy of its own, text and formatting.
  commands_.Checked = true;
  // Checked is true at this moment, so the command is seen as on and performing it switches it
  // off.
  doc_->PerformAction(akSameAsPrevious, TActionArgs());
  TField* copy = doc_->SectionAt(1)->HeaderFooter(1);
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(first, copy);
  EXPECT_EQ(copy->Handle(), doc_->EditedHeaderFooter);
  // The header is a single paragraph, so exactly one more is expected; a stray empty paragraph
  // left by the RTF round trip would make it two.
  EXPECT_EQ(parsBefore + 1, doc_->ParCount());
  const TDocRange r = Range(copy);
  EXPECT_EQ(r.Start.Par, r.End.Par);
  EXPECT_EQ("Bold head", Text(r.Start.Par));
  EXPECT_EQ(1, CharFormatAtOffset(*doc_, r.Start.Par, 0)[caBold]);
  // Offset 0 is the B of the bold word and offset 6 is the e of "head", so the pair shows that the
  // bold run ends where it did in the source.
  EXPECT_EQ(0, CharFormatAtOffset(*doc_, r.Start.Par, 6)[caBold]);
  EXPECT_EQ("Bold head", Text(Range(first).Start.Par));  // the original stays
  EXPECT_EQ(r.Start.Par, doc_->Caret.Par);
  // On again: the copy goes and the first section's header is edited.
  commands_.Checked = false;
  doc_->PerformAction(akSameAsPrevious, TActionArgs());
  EXPECT_EQ(nullptr, doc_->SectionAt(1)->HeaderFooter(1));
  // With the copy gone the edited header must fall back to the inherited one, or the handle would
  // name a deleted field.
  EXPECT_EQ(first->Handle(), doc_->EditedHeaderFooter);
  EXPECT_EQ("Bold head", Text(Range(first).Start.Par));
  // Both undo step by step.
  doc_->Undo(true);
  // The first undo takes back the deletion, so the copy returns; the second takes back the
  // copying, and section 1 inherits again.
  EXPECT_NE(nullptr, doc_->SectionAt(1)->HeaderFooter(1));
  doc_->Undo(true);
  EXPECT_EQ(nullptr, doc_->SectionAt(1)->HeaderFooter(1));
  // The paragraph count shows that the copy's text went too, not just the slot that pointed to it.
  EXPECT_EQ(parsBefore, doc_->ParCount());
}

// Checks that the envelope command brings in the two address styles along with the template and
// applies each to its own paragraph, even when the stored template cannot be read.
TEST_F(HeaderFooterRtfTest, EnvelopeAddressesTakeTheTemplatesStyles) {
  Load("{\\rtf1{\\fonttbl{\\f0 Arial;}}Letter\\par}");
  TEnvelopeOptions& e = Options().Internal.Envelopes;
  e.AddrFont = "not rich text";  // a damaged value falls back to the built-in template
  e.Width = 13680;
  e.Height = 5940;
  // Offset 6 is the end of "Letter", just before the paragraph mark.
  MakeDocPos(0, 6, doc_->Caret);
  const std::string delivery = "To\r\n";
  const std::string from = "From";
  const uint8_t reuse = 0;
  doc_->PerformAction(akMakeEnvelope, TActionArgs(delivery, from, reuse));
  // The command also writes the built-in template back into the options, so the damaged value does
  // not stay there.
  EXPECT_EQ(BuiltinEnvelopeTemplate(), e.AddrFont);
  const int32_t address = doc_->Styles->FindById(kEnvelopeAddressStyle);
  const int32_t ret = doc_->Styles->FindById(kEnvelopeReturnStyle);
  ASSERT_GE(address, 0);
  ASSERT_GE(ret, 0);
  int32_t fromPar = -1;
  int32_t toPar = -1;
  // The search covers the main story only and starts from -1, so an address that was not inserted
  // fails the assertions below instead of matching paragraph 0.
  for (int32_t p = 0; p < doc_->StoryCounts[stMain]; ++p) {
    if (Text(p) == "From") fromPar = p;
    if (Text(p) == "To") toPar = p;
  }
  ASSERT_GE(fromPar, 0);
  // The sender stands directly above the recipient. As fromPar is already known to be at least 0,
  // this also proves that toPar was found. The recipient's trailing line break must not show up in
  // its paragraph's text.
  ASSERT_EQ(fromPar + 1, toPar);
  // FindById returns a position in the style list, and paStyle holds the same kind of position, so
  // the two compare directly.
  EXPECT_EQ(ret, doc_->Par(fromPar)->Format[paStyle]);
  EXPECT_EQ(address, doc_->Par(toPar)->Format[paStyle]);
  EXPECT_EQ(28, CharFormatAtOffset(*doc_, toPar, 0)[caSize]);  // the style's character format
}

}  // namespace
}  // namespace qv::test
