// Commands with a parameter that change the document (pictures, outline levels, styles by
// name) and the availability rules that read hyperlinks and the clip library.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CommandTestSupport.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Editing.h"
#include "document/editing/Paste.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Styles.h"
#include "document/structure/Selection.h"
#include "foundation/MessageBoxes.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

// Answers every box with one button and keeps the texts it was shown.
class TParamTestBoxes : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    TMessageAnswer answer;
    answer.Result = Answer;
    return answer;
  }
  int32_t Answer = mrYes;
  std::vector<std::string> Texts;
};

class ParamCommandsTest : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    previousBoxes_ = SetMessageBoxView(&Boxes);
    // The editing workers that the commands' actions run; the previous ones come back after.
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    RegisterEditingWorkers();
  }
  void TearDown() override {
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    SetMessageBoxView(previousBoxes_);
    CommandFixture::TearDown();
  }
  TParamTestBoxes Boxes;

 private:
  IMessageBoxView* previousBoxes_ = nullptr;
  std::array<TActionWorker, 256> savedWorkers_;
};

// Loads any file as one paragraph of text.
bool ParamTestLoadFileAsText(TDoc& doc, const TPasteLoad&, int32_t& parEnds) {
  SetParagraphs(doc, {TextPar("loaded")}, {1, 0, 0, 0});
  parEnds = doc.MainLastParagraph();
  return true;
}

TEST_F(ParamCommandsTest, InsertPicturesMakesOneUndoStepPerFile) {
  TDoc& doc = OpenDoc();
  doc.SetFlag(dfNoWindow, false);  // a document shown in a window keeps its undo steps
  const TPasteLoader previousLoader = SetPasteLoader(&ParamTestLoadFileAsText);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_param_pictures";
  std::filesystem::create_directories(dir);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    std::ofstream(dir / name) << "inserted " << name << "\n";
    Shell.Pictures.push_back((dir / name).string());
  }
  const int32_t steps = doc.UndoHistory.Count();
  M().ExecuteCommandWithParam(204500, TCommandParam::FromText(""));
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 3);
  // No folder named: the dialog falls back to the pictures folder.
  ASSERT_EQ(Shell.PictureFolders.size(), 2u);
  EXPECT_TRUE(Shell.PictureFolders[0].empty());
  EXPECT_FALSE(Shell.PictureFolders[1].empty());
  // Refusing the dialog inserts nothing.
  Shell.Pictures.clear();
  M().ExecuteCommandWithParam(204500, TCommandParam::FromText(dir.string()));
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 3);
  EXPECT_EQ(Shell.PictureFolders[0], dir.string());
  std::filesystem::remove_all(dir);
  SetPasteLoader(previousLoader);
}

TEST_F(ParamCommandsTest, OutlineLevelIsOneStepAndSkipsRunsAlreadyAtIt) {
  TDoc& doc = OpenDoc({"one", "two", "three"});
  SetSelection(doc, 0, 0, 2, 2, 0);
  const int32_t steps = doc.UndoHistory.Count();
  M().ExecuteCommandWithParam(cmd::OutlineLevelList, TCommandParam::FromInt32(2));
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 1);
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(doc.Par(p)->Format[paOutlineLevel], 2) << p;
  // Every run already has the level: the empty step is dropped.
  M().ExecuteCommandWithParam(cmd::OutlineLevelList, TCommandParam::FromInt32(2));
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 1);
  // Levels outside 0..9 and short records run nothing.
  M().ExecuteCommandWithParam(cmd::OutlineLevelList, TCommandParam::FromInt32(10));
  M().ExecuteCommandWithParam(cmd::OutlineLevelList, TCommandParam{});
  EXPECT_EQ(doc.UndoHistory.Count(), steps + 1);
}

TEST_F(ParamCommandsTest, StyleByName) {
  TDoc& doc = OpenDoc();
  // The document's list as the style manager would make it; an added style swaps in a new
  // list and the undo history keeps the old one.
  doc.Styles = new TStyleList(&doc);
  for (const char* name : {"Normal", "Quote"}) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->Name = name;
    style->DisplayName = name;
    doc.Styles->Add(std::move(style));
  }
  struct TFreeStyles {
    TDoc& Doc;
    ~TFreeStyles() {
      delete Doc.Styles;
      Doc.Styles = nullptr;
    }
  } freeStyles{doc};
  const int32_t styles = doc.Styles->Count();
  // An empty name is refused with a message.
  M().ExecuteCommandWithParam(cmd::StyleList, TCommandParam::FromText(""));
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_EQ(Boxes.Texts[0], "Style name cannot be blank.");
  // An unknown name refused by the user adds nothing.
  Boxes.Answer = mrNo;
  M().ExecuteCommandWithParam(cmd::StyleList, TCommandParam::FromText("Fresh"));
  EXPECT_EQ(doc.Styles->Count(), styles);
  EXPECT_EQ(Boxes.Texts.size(), 2u);
  EXPECT_NE(Boxes.Texts[1].find("Style with name \"Fresh\" is absent"), std::string::npos);
  // Accepted, the style is added and applied.
  Boxes.Answer = mrYes;
  M().ExecuteCommandWithParam(cmd::StyleList, TCommandParam::FromText("Fresh"));
  ASSERT_EQ(doc.Styles->Count(), styles + 1);
  const int32_t fresh = doc.Styles->FindByName("Fresh");
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(doc.Par(doc.Caret.Par)->Format[paStyle], fresh);
  Boxes.Texts.clear();
  // A known name asks nothing.
  M().ExecuteCommandWithParam(cmd::StyleList, TCommandParam::FromText("quote"));
  EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(ParamCommandsTest, ConvertHyperlinkNeedsALinkShowingOtherText) {
  TDoc& doc = OpenDoc({"start"});
  const std::string address = "http://example.org/a";
  InsertHyperlink(doc, BuildHyperlinkInstruction(address, "part", u""), u"shown text");
  SetSelection(doc, 0, 0, 0, doc.Par(0)->Length() - 1, 0);
  EXPECT_TRUE(M().IsCommandEnabled(cmd::ConvertHyperlinkToURL));
  M().ExecuteCommand(cmd::ConvertHyperlinkToURL);  // the recording handler: state unchanged
  // A link that already shows its address (with the bookmark) has nothing to convert.
  TDoc& other = OpenDoc({"start"});
  InsertHyperlink(other, BuildHyperlinkInstruction(address, "part", u""), u"http://example.org/a#part");
  SetSelection(other, 0, 0, 0, other.Par(0)->Length() - 1, 0);
  M().SetReasonSlot(0, kUnwrittenReason);
  EXPECT_FALSE(M().IsCommandEnabled(cmd::ConvertHyperlinkToURL));
  EXPECT_EQ(M().GetUnavailableReason(), "selected hyperlinks already display their associated URLs in the document");
}

TEST_F(ParamCommandsTest, InsertClipReasons) {
  EXPECT_FALSE(M().IsCommandEnabled(cmd::InsertClip));
  EXPECT_EQ(M().GetUnavailableReason(), "there is no active document");
  OpenDoc();
  EXPECT_FALSE(M().IsCommandEnabled(cmd::InsertClip));
  EXPECT_EQ(M().GetUnavailableReason(), "no clip selected in the Control Board above");
}

}  // namespace
}  // namespace qv::test
