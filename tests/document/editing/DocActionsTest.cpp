/*
 * Checks document-wide editing actions: making an envelope, counting trailing envelope pages,
 * jumping to the last edit, changing language and hyphenation settings, hyphenating by hand and
 * inserting a symbol. The fixture installs a layout whose pages the test dictates, registers the
 * editing workers on emptied slots and builds a fresh document. Tests fill it with SetParagraphs,
 * place the caret, then call PerformAction or the function itself and read back text, formats,
 * messages and undo history. Layout, workers and envelope options outlive a single test, so
 * TearDown puts the earlier ones back.
 */
#include "document/editing/DocActions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EditStandIns.h"
#include "PageWorkersScope.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/TextInput.h"
#include "document/model/Proofing.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

// Pages list the paragraphs they hold.
class TPagesLayout : public TPagingLayout {
 public:
  int32_t LaidOutPageCount(TDoc&) override { return static_cast<int32_t>(PagePars.size()); }
  std::vector<int32_t> PageParagraphs(TDoc&, int32_t page) override {
    // There is no bounds check, so the page must be below LaidOutPageCount; with PagePars empty no
    // page may be asked for.
    return PagePars[static_cast<size_t>(page)];
  }
  std::vector<std::vector<int32_t>> PagePars;
};

class DocActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousLayout_ = SetDocLayout(&layout_);
    // SetActionWorker hands back the worker it replaces. The results are stored in kKinds order,
    // so saved_[i] belongs to kKinds[i] when TearDown reinstates them. This must come before
    // RegisterEditingWorkers, or the saved workers would be the test's own.
    for (uint8_t kind : kKinds) saved_.push_back(SetActionWorker(kind, {}));
    RegisterEditingWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    savedEnvelope_ = Options().Internal.Envelopes;
  }
  void TearDown() override {
    if (doc_) doc_->Styles = nullptr;  // the test's own list
    // The document is destroyed while the test's layout and workers are still installed; they are
    // swapped back after it is gone.
    doc_.reset();
    for (size_t i = 0; i < kKinds.size(); ++i) SetActionWorker(kKinds[i], saved_[i]);
    SetDocLayout(previousLayout_);
    Options().Internal.Envelopes = savedEnvelope_;
  }
  // A style list of Normal and the two envelope styles.
  void UseEnvelopeStyles() {
    styles_ = std::make_unique<TStyleList>(doc_.get());
    // The order fixes the indexes that paragraphs use for their style: Normal is 0, the envelope
    // address 1 and the envelope return 2.
    for (int32_t id : {int32_t{siNormal}, kEnvelopeAddressStyle, kEnvelopeReturnStyle}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->StyleId = id;
      style->Name = "s" + std::to_string(id);
      styles_->Add(std::move(style));
    }
    doc_->Styles = styles_.get();
  }

  // A worker registered for a kind missing from this list would stay installed after the test,
  // since saving and restoring both walk this array.
  static constexpr std::array<uint8_t, 22> kKinds = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                     11, 12, 13, 16, 17, 25, 44, 46, 47, 48, 49};
  TEditStandIns stand_;
  TPagesLayout layout_;
  std::vector<TActionWorker> saved_;
  std::unique_ptr<TStyleList> styles_;
  std::unique_ptr<TDoc> doc_;
  TEnvelopeOptions savedEnvelope_;
  IDocLayout* previousLayout_ = nullptr;
};

TEST_F(DocActionsTest, EnvelopeSectionPageAddressesAndOneUndo) {
  TEnvelopeOptions& e = Options().Internal.Envelopes;
  e.Width = 13680;
  e.Height = 5940;
  e.RA_Left = 500;
  e.RA_Top = 500;
  e.DA_Left = 4000;
  e.DA_Top = 5000;
  SetParagraphs(*doc_, {TextPar("Letter")}, {1, 0, 0, 0});
  MakeDocPos(0, 6, doc_->Caret);
  // Both addresses end in blank lines, which must not become paragraphs: one letter line, two
  // return lines and two delivery lines make the five counted below.
  const std::string delivery = "You\r\nTown\r\n\r\n";
  const std::string returnAddress = "Me\r\nStreet\r\n\r\n";
  const uint8_t reuse = 0;
  doc_->PerformAction(akMakeEnvelope, TActionArgs(delivery, returnAddress, reuse));
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(54, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  // A section break after the letter, then the envelope section.
  ASSERT_EQ(2, doc_->SectionCount());
  ASSERT_EQ(5, doc_->StoryCounts[stMain]);
  // The return address is placed before the delivery address, although the action takes the
  // delivery address first.
  const std::vector<std::string> texts = {"Letter", "Me", "Street", "You", "Town"};
  for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(texts[static_cast<size_t>(p)], ParText(*doc_, p)) << p;
  doc_->RebuildSectionIndex();
  TSection& envelope = *doc_->SectionOfParagraph(1);
  EXPECT_EQ(&envelope, doc_->SectionAt(1));
  // With all margins at zero, the indents and spaces checked further down count from the edges of
  // the page.
  const TPageSetup& page = envelope.PageSetup;
  EXPECT_EQ(13680, page.PageWidth);
  EXPECT_EQ(5940, page.PageHeight);
  EXPECT_EQ(1, page.Landscape);
  for (int32_t v : {page.MarginLeft, page.MarginRight, page.MarginTop, page.MarginBottom,
                    page.HeaderDistance, page.FooterDistance})
    EXPECT_EQ(0, v);
  EXPECT_EQ(1800, doc_->SectionAt(0)->PageSetup.MarginLeft);  // the letter keeps its page
  // Six empty headers and footers of its own: nothing of the letter's shows.
  for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
    TField* f = envelope.HeaderFooter(slot);
    ASSERT_NE(nullptr, f) << slot;
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    // A length of 1 is the paragraph mark alone.
    EXPECT_EQ(1, doc_->ParLength(r.Start.Par)) << slot;
  }
  // Positions in ten-thousandths of the envelope: return address at 684 twips with 297
  // before; the delivery address at 5472, 2970 down less the return address's height.
  EXPECT_EQ(684, doc_->Par(1)->Format[paLeftIndent]);
  // The indent is a share of the page width: 13680 * 500 / 10000 = 684, and 13680 * 4000 / 10000 =
  // 5472 for the delivery address.
  EXPECT_EQ(684, doc_->Par(2)->Format[paLeftIndent]);
  EXPECT_EQ(297, doc_->Par(1)->Format[paSpaceBefore]);
  EXPECT_EQ(5472, doc_->Par(3)->Format[paLeftIndent]);
  EXPECT_EQ(5472, doc_->Par(4)->Format[paLeftIndent]);
  // The full distance is 5940 * 5000 / 10000 = 2970. Under this layout the return address takes
  // off just its 297 of space before, its lines adding nothing, which leaves 2673.
  EXPECT_EQ(2970 - 297, doc_->Par(3)->Format[paSpaceBefore]);
  // One undo takes it all back.
  doc_->Undo(true);
  EXPECT_EQ(1, doc_->SectionCount());
  EXPECT_EQ(1, doc_->StoryCounts[stMain]);
  // The envelope's header and footer paragraphs must go together with its section, or they would
  // be left without an owner.
  EXPECT_EQ(0, doc_->StoryCounts[stHeadersFooters]);
  EXPECT_EQ("Letter", ParText(*doc_, 0));
}

TEST_F(DocActionsTest, EnvelopeReusesAnEmptyParagraphStartingASection) {
  Options().Internal.Envelopes.Width = 9000;
  Options().Internal.Envelopes.Height = 4000;
  SetParagraphs(*doc_, {TextPar("")}, {1, 0, 0, 0});
  const std::string delivery = "A";
  const std::string none;
  // With reuse set and the caret in an empty paragraph that starts a section, that section takes
  // the envelope's page size instead of a new one being added.
  const uint8_t reuse = 1;
  doc_->PerformAction(akMakeEnvelope, TActionArgs(delivery, none, reuse));
  EXPECT_EQ(1, doc_->SectionCount());  // no section break
  EXPECT_EQ(0, doc_->StoryCounts[stHeadersFooters]);
  EXPECT_EQ(9000, doc_->SectionAt(0)->PageSetup.PageWidth);
  // The empty return address adds no paragraph, and the delivery text fills the one that was
  // there.
  ASSERT_EQ(1, doc_->StoryCounts[stMain]);
  EXPECT_EQ("A", ParText(*doc_, 0));
}

TEST_F(DocActionsTest, TrailingEnvelopePages) {
  UseEnvelopeStyles();
  SetParagraphs(*doc_, {TextPar("letter"), TextPar("to"), TextPar("from")}, {3, 0, 0, 0});
  // The value is a position in the style list built by UseEnvelopeStyles, not a StyleId.
  doc_->Par(1)->Format[paStyle] = 1;  // envelope address
  doc_->Par(2)->Format[paStyle] = 2;  // envelope return
  struct Case {
    std::vector<std::vector<int32_t>> pages;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {{{0}, {1}, {2}}, 2},     // the last two pages are envelopes
      {{{1, 2}}, 0},            // the first page never counts
      {{{0}, {1}, {0}}, 0},     // the last page is the letter's
      {{{0}, {0, 2}}, 1},       // a page with some envelope line counts
      {{}, 0},
  };
  // Counting runs back from the last page and ends at the first page without an envelope
  // paragraph, so in the third case the envelope in the middle does not count.
  for (const Case& c : cases) {
    layout_.PagePars = c.pages;
    EXPECT_EQ(c.expected, CountTrailingEnvelopePages(*doc_)) << c.pages.size();
  }
}

TEST_F(DocActionsTest, GoToLastEditAfterUndoingEverything) {
  SetParagraphs(*doc_, {TextPar("one"), TextPar("two")}, {2, 0, 0, 0});
  GoToLastEditPosition(*doc_);  // nothing to go to: the caret stays
  EXPECT_EQ(0, doc_->Caret.Par);
  MakeDocPos(1, 1, doc_->Caret);
  const std::string x = "x";
  const uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(x, flags));
  MakeDocPos(0, 0, doc_->Caret);
  doc_->PerformAction(13, TActionArgs(x, flags));
  // The caret is moved off the last edit so that the jump can be seen. The later insertion put "x"
  // at the start of paragraph 0, so its end is offset 1.
  MakeDocPos(1, 0, doc_->Caret);
  GoToLastEditPosition(*doc_);
  EXPECT_EQ(0, doc_->Caret.Par);
  EXPECT_EQ(1, doc_->Caret.Offset);
  doc_->UndoAll();
  // With every operation undone there is no later edit to go to, so the target falls back to
  // paragraph 1, offset 1, where the first "x" was typed.
  MakeDocPos(0, 3, doc_->Caret);
  GoToLastEditPosition(*doc_);
  EXPECT_EQ(1, doc_->Caret.Par);  // where the first operation started
  EXPECT_EQ(1, doc_->Caret.Offset);
}

TEST_F(DocActionsTest, DefaultLanguageAndHyphenationOptionsUndo) {
  doc_->DefaultLanguage = 1033;
  const int32_t same = 1033;
  doc_->PerformAction(akChangeDefaultLanguage, TActionArgs(same));
  // Setting the language the document already has leaves no operation in the history.
  EXPECT_EQ(0, doc_->UndoHistory.Count());
  ChangeDefaultLanguage(*doc_, 1031);  // outside an operation: nothing
  EXPECT_EQ(1033, doc_->DefaultLanguage);
  const int32_t german = 1031;
  doc_->PerformAction(akChangeDefaultLanguage, TActionArgs(german));
  EXPECT_EQ(1031, doc_->DefaultLanguage);
  THyphenationOptions options;
  options.AutoHyphenate = 0;
  options.Zone = 720;
  doc_->PerformAction(akChangeHyphenation, TActionArgs(options));
  EXPECT_EQ(0, doc_->AutoHyphenate);
  EXPECT_EQ(720, doc_->HyphenationZone);
  // Index 1 is the hyphenation change; the language change before it has index 0.
  EXPECT_EQ(57, doc_->UndoHistory.GetAs<TOperation>(1)->CaptionIndex);
  doc_->Undo(true);
  doc_->Undo(true);
  EXPECT_EQ(1033, doc_->DefaultLanguage);
  // The test did not set 1 and 360 itself: they are what the new document held before the action.
  EXPECT_EQ(1, doc_->AutoHyphenate);
  EXPECT_EQ(360, doc_->HyphenationZone);
}

TEST_F(DocActionsTest, ManualHyphenationReportsSkippedParagraphs) {
  SetParagraphs(*doc_, {TextPar("one"), TextPar("two"), TextPar("three")}, {3, 0, 0, 0});
  doc_->Par(0)->Format[paNoHyphenate] = 1;
  doc_->Par(2)->Format[paNoHyphenate] = 1;
  THyphenationOptions options;
  HyphenateDocument(*doc_, options);
  ASSERT_EQ(1u, stand_.Shell.Messages.size());
  EXPECT_NE(std::string::npos, stand_.Shell.Messages[0].find("skipped over 2 paragraph(s)"));
  // A find result of 0 means the message begins with this sentence; the count of skipped
  // paragraphs follows it.
  EXPECT_EQ(0u, stand_.Shell.Messages[0].find("Hyphenation is complete.\r\r"));
  doc_->Par(0)->Format[paNoHyphenate] = 0;
  doc_->Par(2)->Format[paNoHyphenate] = 0;
  HyphenateDocument(*doc_, options);
  // With no paragraph excluded, the message is the first sentence alone, without the line breaks
  // and the count.
  EXPECT_EQ("Hyphenation is complete.", stand_.Shell.Messages[1]);
}

TEST_F(DocActionsTest, ManualHyphenationSwitchesTypingHyphenationOffForItsRun) {
  // Records the run-time switch when the run re-breaks a paragraph and reformats.
  class TSwitchLayout : public TPagesLayout {
   public:
    bool RebreakParagraph(TDoc&, int32_t) override {
      Rebreaks.push_back(Options().RunTime.AutoHyphenation);
      return true;
    }
    void ReformatAll(TDoc&) override { Reformats.push_back(Options().RunTime.AutoHyphenation); }
    std::vector<bool> Rebreaks;
    std::vector<bool> Reformats;
  };
  TSwitchLayout layout;
  SetDocLayout(&layout);
  SetParagraphs(*doc_, {TextPar("one two"), TextPar("three")}, {2, 0, 0, 0});
  // The switch has to be on beforehand, or reading it as off during the run would prove nothing.
  ASSERT_TRUE(Options().RunTime.AutoHyphenation);
  HyphenateDocument(*doc_, THyphenationOptions{});
  // The local layout is taken out before the next assertion, which returns on failure and would
  // leave the address of a destroyed object installed.
  SetDocLayout(&layout_);
  // The comparison below builds a vector of the same length, so it would also pass if no paragraph
  // had been re-broken.
  ASSERT_FALSE(layout.Rebreaks.empty());
  EXPECT_EQ(layout.Rebreaks, std::vector<bool>(layout.Rebreaks.size(), false));
  // Back on before the whole document is reformatted.
  EXPECT_EQ(layout.Reformats, std::vector<bool>{true});
  EXPECT_TRUE(Options().RunTime.AutoHyphenation);
}

TEST_F(DocActionsTest, SymbolGoesThroughThePasteAndTakesTheFormatBefore) {
  // The hook captures nothing, so it reports through a static, which is reset because it keeps its
  // value if the test runs again in the same process.
  static int32_t pasted = 0;
  pasted = 0;
  TPasteCharacter previous = SetPasteCharacterHook([](TDoc& doc, int32_t code, const std::string&, uint8_t) {
    // The flag must already be set when the hook runs, so that the inserted character takes the
    // font put into TypingFormat.
    EXPECT_TRUE(doc.Flag(dfApplyTypingFormat));
    pasted = code;
    doc.TypingFormat[caFont] = 7;  // the symbol's font
    InsertPlainText(doc, std::string(1, static_cast<char>(code)), doc.Caret, 0);
  });
  SetParagraphs(*doc_, {TextPar("ab")}, {1, 0, 0, 0});
  MakeDocPos(0, 1, doc_->Caret);
  const int32_t code = 'Z';
  const std::string font = "Symbol";
  const uint8_t kind = 0;
  doc_->PerformAction(akInsertSymbol, TActionArgs(code, font, kind));
  SetPasteCharacterHook(previous);
  EXPECT_EQ('Z', pasted);
  EXPECT_EQ("aZb", ParText(*doc_, 0));
  ASSERT_GE(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(16, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  // Behind the symbol, in its font, the text's format stays the one typing takes, also when
  // the current formats are taken again at the caret.
  const int32_t textFont = doc_->DefaultCharFormat[caFont];
  // If the text already had font 7, the checks below could not tell the two formats apart.
  ASSERT_NE(7, textFont);
  // Offset 2 reads "Z", the character before that position; offset 3 further down reads the typed
  // "x" in the same way.
  EXPECT_EQ(7, CharFormatAt(*doc_, DocPosAt(0, 2))[caFont]);
  UpdateCurrentFormats(*doc_);
  EXPECT_EQ(textFont, doc_->CurrentCharFormat[caFont]);
  const std::string typed = "x";
  const uint16_t flags = 0;
  doc_->PerformAction(13, TActionArgs(typed, flags));
  EXPECT_EQ("aZxb", ParText(*doc_, 0));
  EXPECT_EQ(textFont, CharFormatAt(*doc_, DocPosAt(0, 3))[caFont]);
  doc_->Undo(true);
  doc_->Undo(true);  // the symbol and its format go together
  EXPECT_EQ("ab", ParText(*doc_, 0));
  // An index of -1 means no operation is left to undo.
  EXPECT_EQ(-1, doc_->UndoIndex);
}

}  // namespace
}  // namespace qv::test
