// Inserting whole documents read by the real loader, and the document-I/O seam over it.
#include "document/editing/InsertDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoaderTestSupport.h"
#include "TestSupport/TestPng.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocImage.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "platform/fonts/FakeFonts.h"

namespace qv::test {
namespace {

constexpr uint8_t kInsertTestOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
// The action kind whose worker SetUp replaces and Paste performs; TearDown puts the former worker
// back.
constexpr uint8_t kPasteKind = 14;

class InsertDocumentTest : public LoadFixture {
 protected:
  // Installs the fonts, styles and document reader the insertion needs, each with its former value
  // kept, then a worker for kPasteKind that works on source_. The worker runs only when an action
  // is performed, so source_ may still be null here.
  void SetUp() override {
    LoadFixture::SetUp();
    fonts_.System().SetFamilies({{"Times New Roman", 0, kInsertTestOutline}, {"Arial", 0, kInsertTestOutline}});
    manager_ = std::make_unique<TFontManager>();
    previousFonts_ = FontManager();
    SetFontManager(manager_.get());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    // The paste engine's part: insert the source and type its main text, as one operation.
    previousWorker_ = SetActionWorker(kPasteKind, TActionWorker([this](TActionCall& call) {
                                        TMemory text;
                                        // InsertDocument comes first because it fills the text
                                        // that TypeText then types. Both get the number of main
                                        // paragraphs less one: a source with two paragraphs passes
                                        // 1.
                                        InsertDocument(call.Doc, *source_, source_->StoryCounts[stMain] - 1, text);
                                        TypeText(call.Doc, text, source_->StoryCounts[stMain] - 1, 0);
                                        return true;
                                      }));
    NewTarget("");
  }
  // A windowed target holding one paragraph of the text.
  void NewTarget(const std::string& text) {
    // Assigning target_ destroys the document before it, so a test may call this again to start
    // over. The counts {1, 0, 0, 0} give one main paragraph and nothing in the other stories.
    target_ = std::make_unique<TDoc>(false);
    edit_.Shell.Held.insert(target_.get());
    SetParagraphs(*target_, {TStreamBuilder().Run(text).Mark()}, {1, 0, 0, 0});
  }
  // Both documents are destroyed while the styles and fonts are still installed, and the font
  // manager only after the global pointer has left it.
  void TearDown() override {
    target_.reset();
    source_.reset();
    SetActionWorker(kPasteKind, previousWorker_);
    SetDocumentIO(previousIo_);
    SetDocStyles(previousStyles_);
    SetFontManager(previousFonts_);
    manager_.reset();
    LoadFixture::TearDown();
  }
  // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT; after a failed
  // load the caller still gets the document.
  std::unique_ptr<TDoc> Read(const std::string& bytes, int32_t format = fcRtf) {
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_TRUE(LoadMemory(*doc, bytes, format)) << bytes;
    return doc;
  }
  // Inserts the source's main text at the caret of the target as one operation.
  void Paste(const std::string& rtf) {
    // The source lives only as long as the action. Resetting it straight afterwards means that
    // anything the target still took from it, such as a picture, would show up in the checks that
    // follow.
    source_ = Read(rtf);
    target_->PerformAction(kPasteKind, TActionArgs());
    source_.reset();
  }
  std::string Text(TDoc& doc, int32_t p) {
    return doc.RangeText(TDocRange{{p, 0}, {p, doc.ParLength(p) - 1}});
  }

  fonts::TFakeFontScope fonts_;
  std::unique_ptr<TFontManager> manager_;
  TFontManager* previousFonts_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIo_ = nullptr;
  TActionWorker previousWorker_;
  TEditStandIns edit_;
  TTestPngRegistration png_;
  std::unique_ptr<TDoc> source_;
  std::unique_ptr<TDoc> target_;
};

// The conversion works in place and keeps the length, one byte for one: 12 becomes 160, 14 becomes
// 151, and 19, 20 and 21 all become 32, while 9, letters and 2 stay. It must run once only,
// because results are themselves codes: 6 becomes 15, and a second pass would make that 150.
TEST(CodesToPlainText, ControlCodesBecomeTheBytesPlainTextInsertionMapsBack) {
  uint8_t bytes[] = {6, 8, 9, 12, 13, 14, 15, 16, 19, 20, 21, 'a', 2};
  CodesToPlainTextBytes(bytes, sizeof bytes);
  const uint8_t want[] = {15, 12, 9, 160, 16, 151, 150, 31, 32, 32, 32, 'a', 2};
  EXPECT_EQ(std::string(bytes, bytes + sizeof bytes), std::string(want, want + sizeof want));
}

TEST_F(InsertDocumentTest, APlainTextSourceKeepsTabAndNoBreakSpace) {
  // The literal is split after \xA0 because the c that follows is a hex digit and would be read as
  // part of the escape.
  auto source = Read("a\tb\xA0" "c\r\nlast", fcPlainText);
  ASSERT_EQ(source->FormatCode, fcPlainText);
  TMemory text;
  // The source has two paragraphs, so 1 is the same count less one that the paste worker passes.
  // The expected text ends with "last" and no line break after it.
  InsertDocument(*target_, *source, 1, text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), text.Count()), "a\tb\xA0" "c\r\nlast");
}

// The target knows "Heading 1" and the source calls it "heading 1", so the match has to ignore
// case. "Quote Block" is unknown to the target and must be added.
TEST_F(InsertDocumentTest, StylesTheTargetHasAreAppliedAndMissingOnesImportedOnce) {
  const std::string rtf =
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}{\\s7 Quote Block;}}"
      "\\pard\\s1 Title\\par\\pard\\s7 Quoted\\par\\pard end\\par}";
  // Replaces the document made by SetUp with one loaded from RTF, because this test needs a target
  // with a stylesheet of its own.
  target_ = std::make_unique<TDoc>(false);
  edit_.Shell.Held.insert(target_.get());
  ASSERT_TRUE(LoadMemory(*target_, "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 Heading 1;}}x\\par}", fcRtf));
  const int32_t before = target_->Styles->Count();
  const int32_t heading = target_->Styles->FindByName("heading 1");
  ASSERT_GE(heading, 0);
  Paste(rtf);
  // One more and not two: the heading was matched by name and only the other style was imported.
  EXPECT_EQ(target_->Styles->Count(), before + 1);
  const int32_t quote = target_->Styles->FindByName("Quote Block");
  ASSERT_GE(quote, 0);
  EXPECT_EQ(target_->Par(0)->Format[paStyle], heading);
  // Paragraph styles must hold the target's positions; the source's number 7 means nothing in the
  // target's list.
  EXPECT_EQ(target_->Par(1)->Format[paStyle], quote);
  Paste(rtf);
  // The second paste finds the style the first one brought in, so the list does not grow again.
  EXPECT_EQ(target_->Styles->Count(), before + 1);
}

// The same source is pasted twice, into an empty target and into one that holds text. Page size,
// margin and header slots may change only the first time, since in the second they belong to the
// existing document.
TEST_F(InsertDocumentTest, PageSettingsAndHeadersGoIntoAnEmptyDocumentOnly) {
  const std::string rtf =
      "{\\rtf1\\paperw10000\\margl700{\\header Head\\par}one\\par two\\par}";
  Paste(rtf);
  EXPECT_EQ(target_->SectionAt(0)->PageSetup.PageWidth, 10000);
  EXPECT_EQ(target_->SectionAt(0)->PageSetup.MarginLeft, 700);
  EXPECT_NE(target_->SectionAt(0)->HeaderFooters, (std::array<uint32_t, kHeaderFooterSlots>{}));
  EXPECT_EQ(target_->StoryCounts[stHeadersFooters], 1);

  NewTarget("x");
  // A copy taken before the paste, so the comparison below is with the old values and not with the
  // live section.
  const TPageSetup setup = target_->SectionAt(0)->PageSetup;
  Paste(rtf);
  EXPECT_EQ(target_->SectionAt(0)->PageSetup.PageWidth, setup.PageWidth);
  EXPECT_EQ(target_->SectionAt(0)->HeaderFooters, (std::array<uint32_t, kHeaderFooterSlots>{}));
  EXPECT_EQ(target_->StoryCounts[stHeadersFooters], 1);  // the header text still arrives
}

// A footnote, a header and a picture each touch a different store of the document, and a single
// undo must bring all of them back to the image taken before.
TEST_F(InsertDocumentTest, InsertingNotesAHeaderAndAPictureUndoesExactly) {
  NewTarget("before");
  const TDocImage image = Image(*target_);
  const std::string png = TTestPng::Solid(2, 2, 0x00FF00);
  std::string hex;
  // The bytes are read as unsigned so that the shift gives 0 to 15; a negative char would index
  // before the digits. The byte 0x89 gives "89".
  for (unsigned char c : png) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  Paste("{\\rtf1{\\header H\\par}A{\\*\\footnote\\pard note\\par}B{\\pict\\pngblip\\picw2\\pich2 " + hex +
        "}C\\par D\\par}");
  EXPECT_GT(target_->StoryCounts[stFootnotes], 0);
  EXPECT_GT(target_->StoryCounts[stHeadersFooters], 0);
  ASSERT_EQ(target_->Objects.Count(), 1);
  auto* picture = target_->Objects.GetAs<TDocObject>(0);
  // The source is already destroyed at this point, so the picture has to belong to the target and
  // carry its own bytes.
  EXPECT_EQ(picture->Doc, target_.get());
  EXPECT_EQ(picture->Image().ReadData(), png);
  // One call is enough because the worker inserted and typed within one action.
  target_->Undo(true);
  EXPECT_EQ(Image(*target_), image);
  target_->Redo();
  EXPECT_GT(target_->StoryCounts[stFootnotes], 0);
}

// The pairs of name and value are plain RTF text; each name must reach the property id asked for
// below, with its value read as a number.
TEST_F(InsertDocumentTest, PicturePropertiesAreReadByTheRealReader) {
  TDocObjFormatParams format;
  ASSERT_TRUE(format.ParsePictureProperties(
      "{\\sp{\\sn fHorizRule}{\\sv 1}}{\\sp{\\sn dxHeightHR}{\\sv 45}}{\\sp{\\sn fillColor}{\\sv 255}}"));
  EXPECT_EQ(format.GetProperty(spidHorizRule), 1);
  EXPECT_EQ(format.GetProperty(spidHeightHR), 45);
  EXPECT_EQ(format.GetProperty(spidFillColor), 255);
}

}  // namespace
}  // namespace qv::test
