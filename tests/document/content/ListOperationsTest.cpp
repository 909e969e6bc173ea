/*
 * Checks the list operations of a text document: joining paragraphs to a list, leaving, deleting,
 * converting, restarting and redefining lists, resizing labels, and merging pasted lists. A test
 * makes its lists, builds paragraphs, writes list membership straight into their formats, places
 * the caret or selection, then sends an action by number or calls a query directly. Results are
 * read back from the live paragraph formats, texts, list levels and undo history, and often
 * compared again after an undo. Building resets caret and selection, so these must be set
 * afterwards. The fixture swaps in its own action workers and edit content, which live outside the
 * document, and puts the earlier ones back when it is destroyed.
 */
#include "document/content/ListOperations.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/content/ContentServices.h"
#include "document/content/ListNumbering.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/PageWorkersScope.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/LayoutFixture.h"
#include "document/model/DocPictures.h"
#include "document/structure/CharFormats.h"

namespace qv::test {
namespace {

using Texts = std::vector<std::string>;
using Ints = std::vector<int32_t>;

// Answers every message with Yes and keeps the texts.
class TYesSink : public IMessageBoxView {
 public:
  // Keeping the texts lets a test check both the wording and how many questions were asked.
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    return {mrYes, false, false};
  }
  std::vector<std::string> Texts;
};

// The list dialog as a script: records what it was asked, then OK with a list and level, or
// Cancel.
class TScriptedListDialog : public IListDialog {
 public:
  // The request is copied into Asked before the answer is written, so Asked shows what the caller
  // passed in. Edit runs before the result is returned, and also when Ok is false, which lets a
  // test make changes that a Cancel then has to drop.
  bool ExecuteListDialog(TDoc&, TListDialogRequest& request) override {
    Asked = request;
    request.Chosen = Choose;
    request.ChosenLevel = ChooseLevel;
    if (Edit) Edit();
    return Ok;
  }
  TListDialogRequest Asked;
  TAutoList* Choose = nullptr;
  int32_t ChooseLevel = 0;
  bool Ok = true;
  // Optional changes to the document made while the dialog is open; an empty function is skipped.
  std::function<void()> Edit;
};

// A windowed document with the editing stand-ins, the line layout (labels are laid out), the
// list workers and list renumbering in the post-actions. Styles: 0 "Normal", 1 "Body".
class ListOperationsTest : public LayoutTest {
 protected:
  ListOperationsTest() {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    previousContent_ = SetEditContent(&ContentServices());
    // Setting an empty worker returns the one installed before. The saved workers stand in the
    // order of kKinds, and the destructor relies on that to restore them by index. This must come
    // before RegisterListWorkers, or the list workers themselves would be saved as the earlier
    // ones.
    for (uint8_t kind : kKinds) saved_.push_back(SetActionWorker(kind, {}));
    RegisterListWorkers();
    doc_->Styles = new TStyleList(doc_.get());
    AddStyle("Normal");
    AddStyle("Body");
  }
  // The styles were created with a pointer to the document, so they are deleted while it still
  // exists, and the pointer is cleared before the document goes.
  ~ListOperationsTest() override {
    for (size_t i = 0; i < kKinds.size(); ++i) SetActionWorker(kKinds[i], saved_[i]);
    SetEditContent(previousContent_);
    delete doc_->Styles;
    doc_->Styles = nullptr;
    doc_.reset();
  }

  // Styles get their index in the order of the calls, so the constructor's two calls give 0 and 1,
  // the indexes that tests use for paStyle.
  TStyle& AddStyle(const std::string& name) {
    auto style = std::make_unique<TStyle>(doc_->Styles);
    style->Name = style->DisplayName = name;
    const int32_t i = doc_->Styles->Add(std::move(style));
    return (*doc_->Styles)[i];
  }
  // A list of the document: numbered "#0." (level n: n+1 placeholders) or bulleted.
  TAutoList& MakeList(bool simple, bool bullet = false) {
    auto* list = new TAutoList;
    list->Simple = simple ? 1 : 0;
    for (int32_t l = 0; l < kListLevelCount; ++l) {
      TListLevel& level = list->Levels[static_cast<size_t>(l)];
      level.NumberFormat = bullet ? 23 : 0;
      // A numbered level's text is one character whose code is the level index, followed by a
      // period. The count constructor keeps level 0's zero character, at which a plain string
      // literal would end.
      level.Text = bullet ? std::u16string(1, u'o') : std::u16string(1, static_cast<char16_t>(l)) + u".";
      level.ParFormat[paFirstIndent] = -360;
      // Left indents grow by 360 a level, so level 0 has 360, level 1 has 720 and level 2 has
      // 1080; tests expect these figures when a paragraph takes the level's own indents.
      level.ParFormat[paLeftIndent] = 360 * (l + 1);
    }
    doc_->Lists.Add(list);
    return *list;
  }
  // Caret and selection go back to the start because positions from an earlier build need not
  // exist in the new text. Without a later Select, an action works on the caret's paragraph.
  void Build(TDocBuilder& b) {
    b.Build(*doc_);
    doc_->Caret = DocPosAt(0, 0);
    doc_->Selection->Reset();
  }
  // Writes the membership directly, not through an action, so it leaves no undo step, does not
  // touch the indents and makes no label. A test that needs label text calls RenumberLists
  // afterwards.
  void InList(int32_t p, const TAutoList& list, int32_t level = 0) {
    F(p)[paList] = static_cast<int32_t>(list.Handle());
    F(p)[paListLevel] = level;
  }
  // The end offset is the full paragraph length, which counts the paragraph mark, so the last
  // paragraph is selected with its mark.
  void Select(int32_t first, int32_t last) {
    doc_->Selection->SetSingle(first, 0, last, doc_->ParLength(last));
  }
  // Returns the live format, so tests both read results from it and change paragraphs through it
  // without an undo step.
  TParFormat& F(int32_t p) { return doc_->Par(p)->Format; }
  int32_t ListAt(int32_t p) { return F(p)[paList]; }
  // The arguments bind as non-const references, so each must be a named variable; this is why
  // tests declare a uint8_t for grow or shrink and do not pass a literal.
  template <class... T>
  void Run(uint8_t kind, T&... args) {
    doc_->PerformAction(kind, TActionArgs(args...));
  }
  Texts AllTexts() {
    Texts out;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) out.push_back(ParText(*doc_, p));
    return out;
  }
  // The characters of the paragraph before its mark, '>' for a tab.
  std::string Chars(int32_t p) {
    std::string s;
    for (int32_t o = 0; o + 1 < doc_->ParLength(p); ++o) {
      const char16_t c = doc_->CharAt(p, o);
      s.push_back(c == pcTab ? '>' : static_cast<char>(c));
    }
    return s;
  }
  Ints Levels() {
    Ints out;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) out.push_back(F(p)[paListLevel]);
    return out;
  }

  // The action numbers whose workers are replaced during a test: 51 applies a list, 52 removes it
  // from the selected paragraphs, 53 deletes a list from all its users, 54 starts a new list like
  // a given one, 55 turns labels into text, 57 resizes labels and 58 changes a definition.
  static constexpr std::array<uint8_t, 7> kKinds = {51, 52, 53, 54, 55, 57, 58};
  TEditStandIns stand_;
  TPageWorkersScope pageWorkers_;
  IEditContent* previousContent_ = nullptr;
  std::vector<TActionWorker> saved_;
};

TEST_F(ListOperationsTest, OutlineListTakesLevelsFromDistinctIndents) {
  TAutoList& outline = MakeList(false);
  TDocBuilder b;
  // The distinct indents in rising order are 0, 720 and 1440, which become levels 0, 1 and 2. The
  // second 720 shares level 1 with the first, so the result is 0, 1, 2, 1.
  for (int32_t indent : {0, 720, 1440, 720}) b.Par("text").Indents(indent, 0);
  Build(b);
  Select(0, 3);
  Run(51, outline);
  EXPECT_EQ(Levels(), (Ints{0, 1, 2, 1}));
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(ListAt(p), static_cast<int32_t>(outline.Handle()));
  // The indents are the levels' own.
  EXPECT_EQ(F(2)[paLeftIndent], 1080);
  EXPECT_EQ(F(2)[paFirstIndent], -360);
  doc_->Undo(true);
  EXPECT_EQ(Levels(), (Ints{0, 0, 0, 0}));
  EXPECT_EQ(ListAt(0), 0);
  EXPECT_EQ(F(1)[paLeftIndent], 720);

  // Nine distinct indents (first-line plus left) give no levels.
  TDocBuilder nine;
  for (int32_t i = 0; i < 9; ++i) nine.Par("x").Indents(100 * i, 0);
  Build(nine);
  Select(0, 8);
  Run(51, outline);
  // The paragraphs still join the list, but all at level 0.
  EXPECT_EQ(Levels(), Ints(9, 0));
  EXPECT_EQ(ListAt(8), static_cast<int32_t>(outline.Handle()));
}

TEST_F(ListOperationsTest, ExistingParagraphsOfTheLevelGiveTheirIndentsWhenTheyAgree) {
  TAutoList& list = MakeList(true);
  TDocBuilder b;
  b.Par("a").Indents(900, -200);
  b.Par("b");
  b.Par("c").Indents(900, -200);
  Build(b);
  InList(0, list);
  doc_->Caret = DocPosAt(1, 0);
  // Paragraph 0 is the only one at this level and has 900 and -200, so paragraph 1 takes these and
  // not the level's own 360 and -360.
  Run(51, list);
  EXPECT_EQ(F(1)[paLeftIndent], 900);
  EXPECT_EQ(F(1)[paFirstIndent], -200);
  // Disagreeing paragraphs: the level's own indents.
  InList(2, list);
  F(2)[paLeftIndent] = 1200;
  // Takes paragraph 1 out by hand so that the action applies the list afresh. Paragraphs 0 and 2
  // now have left indents of 900 and 1200, so neither is used.
  F(1)[paList] = 0;
  Run(51, list);
  EXPECT_EQ(F(1)[paLeftIndent], 360);
}

TEST_F(ListOperationsTest, TypedLabelsAreRemovedBeforeFormatting) {
  TAutoList& list = MakeList(true);
  TDocBuilder b;
  // A label goes only when it is a short mark or number followed by exactly one space or a tab.
  // Two spaces, no space after the period, or a long run of letters leave the text as it is.
  const Texts before = {"* word", "*  word", "(c) word", "12. word", "iv) word", "-word",
                        "abcdefghijklm word", "12.word x"};
  for (size_t i = 0; i < before.size(); ++i) {
    if (i == 5) {
      // The tab does not show in the paragraph text, so this paragraph reads "-word", the same as
      // its entry in the table.
      b.Par().Text("-").Tab().Text("word").End();  // a bullet and a tab
    } else {
      b.Par(before[i]);
    }
  }
  Build(b);
  Select(0, static_cast<int32_t>(before.size()) - 1);
  Run(51, list);
  EXPECT_EQ(AllTexts(), (Texts{"word", "*  word", "word", "word", "word", "word",
                               "abcdefghijklm word", "12.word x"}));
  doc_->Undo(true);
  EXPECT_EQ(AllTexts(), before);
  // Comparing texts cannot tell whether the tab came back, since they leave it out, so the
  // character code is checked as well.
  EXPECT_EQ(doc_->Par(5)->Codes.Data()[1], pcTab);
}

TEST_F(ListOperationsTest, TypedLabelRemovalMovesCaretAndSelectionBack) {
  TAutoList& list = MakeList(true);
  struct Case {
    const char* Text;
    int32_t Caret, CaretAfter;
  };
  // The label "12. " has four characters, so a caret at 6 moves to 2. A caret at 2 stands inside
  // the label and is held at 0, not moved to -2.
  for (const Case& c : {Case{"12. word", 6, 2}, Case{"12. word", 2, 0}, Case{"* word", 0, 0}}) {
    TDocBuilder b;
    b.Par(c.Text);
    Build(b);
    doc_->Caret = DocPosAt(0, c.Caret);
    Run(51, list);
    EXPECT_EQ(doc_->Caret.Offset, c.CaretAfter) << c.Text << " " << c.Caret;
  }
  TDocBuilder b;
  b.Par("iv) roman");
  b.Par("next");
  Build(b);
  // The selection starts behind the four characters of "iv) ", so its start moves from 6 to 2,
  // while its end stays in the second paragraph.
  doc_->Selection->SetSingle(0, 6, 1, 2);
  doc_->Caret = DocPosAt(1, 2);
  Run(51, list);
  EXPECT_EQ(doc_->Selection->Range(0).Start.Offset, 2);
  EXPECT_EQ(doc_->Selection->Range(0).End.Par, 1);
}

TEST_F(ListOperationsTest, EmptyParagraphsJoinOnlyWhenAllAreEmpty) {
  TAutoList& list = MakeList(true);
  const int32_t h = static_cast<int32_t>(list.Handle());
  TDocBuilder b;
  for (int32_t i = 0; i < 3; ++i) b.Par("");
  Build(b);
  Select(0, 2);
  Run(51, list);
  EXPECT_EQ((Ints{ListAt(0), ListAt(1), ListAt(2)}), (Ints{h, h, h}));
  TDocBuilder mixed;
  mixed.Par("");
  mixed.Par("a");
  mixed.Par("");
  Build(mixed);
  Select(0, 2);
  Run(51, list);
  // With one filled paragraph in the selection, the blank ones are treated as spacing and stay out
  // of the list.
  EXPECT_EQ((Ints{ListAt(0), ListAt(1), ListAt(2)}), (Ints{0, h, 0}));
}

TEST_F(ListOperationsTest, StyleControlledParagraphsArePassedOver) {
  TAutoList& list = MakeList(true);
  TAutoList& linked = MakeList(true);
  (*doc_->Styles)[1].ParDiff[paList] = static_cast<int32_t>(linked.Handle());
  TDocBuilder b;
  b.Par("a").Para(paStyle, 1);
  b.Par("b");
  Build(b);
  InList(0, linked);
  Select(0, 1);
  Run(51, list);
  EXPECT_EQ(ListAt(0), static_cast<int32_t>(linked.Handle()));
  EXPECT_EQ(ListAt(1), static_cast<int32_t>(list.Handle()));
  // Removal passes over the style's paragraph in the same way, so only paragraph 1 loses its list.
  Run(52);
  EXPECT_EQ(ListAt(0), static_cast<int32_t>(linked.Handle()));
  EXPECT_EQ(ListAt(1), 0);
}

TEST_F(ListOperationsTest, RemovingAListReturnsToTheIndentsOfNearbyParagraphsOfTheStyle) {
  TAutoList& list = MakeList(true);
  // 0 plain (100), 1-2 another style, 3-4 the list, 5 plain (300).
  TDocBuilder b;
  b.Par("a").Indents(100, 0);
  b.Par("b").Para(paStyle, 1);
  b.Par("c").Para(paStyle, 1);
  b.Par("d").Indents(700, -360);
  b.Par("e").Indents(700, -360);
  b.Par("f").Indents(300, 50);
  Build(b);
  InList(3, list);
  InList(4, list);
  Select(3, 4);
  Run(52);
  EXPECT_EQ(ListAt(3), 0);
  // Paragraph 2 stands directly before the group but has another style, so it does not count.
  // Paragraph 5 follows directly and has the right style, so its 300 and 50 win over the 100 of
  // the more distant paragraph 0.
  EXPECT_EQ(F(3)[paLeftIndent], 300);
  EXPECT_EQ(F(4)[paFirstIndent], 50);
  doc_->Undo(true);
  EXPECT_EQ(ListAt(4), static_cast<int32_t>(list.Handle()));
  EXPECT_EQ(F(3)[paLeftIndent], 700);
  // Directly before the group: that paragraph's indents.
  F(2)[paStyle] = 0;
  F(2)[paLeftIndent] = 500;
  Run(52);
  // Paragraphs 2 and 5 now both touch the group with the same style, and the one before it wins:
  // 500, not 300.
  EXPECT_EQ(F(3)[paLeftIndent], 500);
  doc_->Undo(true);
  // Flag 141 keeps the indents.
  doc_->SetFlag(dfListDelete, true);
  Run(52);
  doc_->SetFlag(dfListDelete, false);
  EXPECT_EQ(ListAt(3), 0);
  EXPECT_EQ(F(3)[paLeftIndent], 700);
}

TEST_F(ListOperationsTest, RemovingAListWithoutNeighboursTakesTheStyleIndents) {
  TAutoList& list = MakeList(true);
  (*doc_->Styles)[1].ParDiff[paLeftIndent] = 250;
  TDocBuilder b;
  b.Par("a").Para(paStyle, 1).Indents(700, -360);
  b.Par("b");
  Build(b);
  InList(0, list);
  Run(52);
  EXPECT_EQ(ListAt(0), 0);
  // Paragraph 1 has another style and cannot serve as a neighbour, so the left indent is the
  // style's 250 and the first-line indent, which the style does not set, becomes 0.
  EXPECT_EQ(F(0)[paLeftIndent], 250);
  EXPECT_EQ(F(0)[paFirstIndent], 0);
}

TEST_F(ListOperationsTest, LabelSizesChangeByFifteenPercentWithinLimits) {
  TAutoList& list = MakeList(true);
  TDocBuilder b;
  b.Par("a");
  Build(b);
  InList(0, list);
  struct Case {
    int32_t Size;
    bool Grow;
    int32_t After;
  };
  // Growing 40 by fifteen percent gives 46. Growing 140 would give 161 and is held at 144, and
  // shrinking 8 would give 6.8 and is held at 8. A size already at its limit does not change.
  for (const Case& c : {Case{18, false, 14}, Case{140, true, 144}, Case{144, true, 144},
                        Case{8, false, 8}, Case{40, true, 46}}) {
    list.Levels[0].CharFormat[caSize] = c.Size;
    // The availability check changes nothing.
    EXPECT_EQ(ResizeListLabels(*doc_, c.Grow, false), c.After != c.Size) << c.Size;
    EXPECT_EQ(list.Levels[0].CharFormat[caSize], c.Size);
    const int32_t operations = doc_->UndoHistory.Count();
    uint8_t grow = c.Grow ? 1 : 0;
    Run(57, grow);
    EXPECT_EQ(list.Levels[0].CharFormat[caSize], c.After) << c.Size;
    // A resize that changes nothing must not leave an empty step in the undo history.
    EXPECT_EQ(doc_->UndoHistory.Count(), operations + (c.After != c.Size ? 1 : 0));
  }
  doc_->Undo(true);
  // The last case grew 40 to 46, so one undo returns to 40.
  EXPECT_EQ(list.Levels[0].CharFormat[caSize], 40);
}

TEST_F(ListOperationsTest, UnsetLabelSizeStartsFromTheParagraphMarks) {
  TAutoList& list = MakeList(true);
  TDocBuilder b;
  b.Par().Set(caSize, 30).Text("a").End();
  b.Par().Set(caSize, 20).Text("b").End();
  Build(b);
  InList(0, list);
  InList(1, list);
  Select(0, 1);
  uint8_t shrink = 0;
  Run(57, shrink);
  // The marks have sizes 30 and 20. Shrinking starts from 20, since fifteen percent off 30 would
  // still leave 25.5.
  EXPECT_EQ(list.Levels[0].CharFormat[caSize], 16);
  // Makes the size unset again; otherwise the next run would start from the 16 just stored.
  list.Levels[0].CharFormat[caSize] = kMixed;
  uint8_t grow = 1;
  Run(57, grow);
  // Growing starts from 30: 30 times 1.15 is 34.5, which becomes 35. Starting from 20 would give
  // 23.
  EXPECT_EQ(list.Levels[0].CharFormat[caSize], 35);
}

TEST_F(ListOperationsTest, DeletingAStyleLinkedListIsOneUndoableOperation) {
  TAutoList& list = MakeList(true);
  const int32_t h = static_cast<int32_t>(list.Handle());
  (*doc_->Styles)[1].ParDiff[paList] = h;
  (*doc_->Styles)[1].ParDiff[paListLevel] = 0;
  TDocBuilder b;
  b.Par("a").Para(paStyle, 1);
  b.Par("b");
  b.Par("c");
  Build(b);
  InList(0, list);
  InList(2, list);
  const int32_t operations = doc_->UndoHistory.Count();
  doc_->Caret = DocPosAt(1, 1);
  Run(53, list);
  ASSERT_EQ(doc_->UndoHistory.Count(), operations + 1);
  // The history count taken before the run is also the index of the new operation.
  EXPECT_STREQ(OperationCaption(doc_->UndoHistory.GetAs<TOperation>(operations)->CaptionIndex), "Lists");
  EXPECT_FALSE((*doc_->Styles)[1].HasList());
  EXPECT_EQ((Ints{ListAt(0), ListAt(2)}), (Ints{0, 0}));
  // Deleting takes the list away from the style and the paragraphs, but the list object stays in
  // the document, so undo can link to the same handle again.
  EXPECT_TRUE(doc_->Lists.Contains(&list));
  EXPECT_EQ(doc_->Caret.Par, 0);
  doc_->Undo(true);
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paList], h);
  EXPECT_EQ((Ints{ListAt(0), ListAt(2)}), (Ints{h, h}));
}

TEST_F(ListOperationsTest, ConvertingAListPutsItsLabelsIntoTheText) {
  TAutoList& list = MakeList(true);
  TDocBuilder b;
  b.Par("abc");
  b.Par("def");
  b.Par("plain");
  Build(b);
  InList(0, list);
  InList(1, list);
  F(0)[paLeftIndent] = F(1)[paLeftIndent] = 360;
  F(0)[paFirstIndent] = F(1)[paFirstIndent] = -360;
  // The conversion needs finished labels, and writing the membership by hand has made none yet.
  RenumberLists(*doc_);
  doc_->Caret = DocPosAt(1, 1);
  Run(55, list);
  EXPECT_EQ(Chars(0), "1.>abc");
  EXPECT_EQ(Chars(1), "2.>def");
  // The label "2." and a tab put three characters before the caret, which therefore moves from
  // offset 1 to 4 and stays behind the same letter.
  EXPECT_TRUE(SameDocPos(doc_->Caret, DocPosAt(1, 4)));
  EXPECT_EQ((Ints{ListAt(0), ListAt(1)}), (Ints{0, 0}));
  // Unlike removal with action 52, converting keeps the hanging indent the list paragraph had.
  EXPECT_EQ(F(1)[paLeftIndent], 360);
  EXPECT_EQ(F(1)[paFirstIndent], -360);
  EXPECT_TRUE(doc_->Par(1)->LabelPar == nullptr || doc_->Par(1)->LabelPar->Length() == 0);
  doc_->Undo(true);
  EXPECT_EQ(AllTexts(), (Texts{"abc", "def", "plain"}));
  EXPECT_EQ(ListAt(1), static_cast<int32_t>(list.Handle()));
  ASSERT_NE(doc_->Par(1)->LabelPar, nullptr);
  EXPECT_EQ(doc_->Par(1)->LabelPar->Length(), 3);
}

TEST_F(ListOperationsTest, ConvertingAPictureBulletCopiesThePicture) {
  TAutoList& list = MakeList(true, true);
  auto* picture = new TDocPicture(doc_.get());
  const std::string bytes = "the bullet's image bytes";
  ASSERT_TRUE(picture->Image().StoreData("", bytes.data(), bytes.size()));
  picture->Format.ScaleX = picture->Format.ScaleY = 100;
  doc_->AddObject(picture);
  // The level refers to its picture by handle, which is read after the picture has been added to
  // the document.
  list.Levels[0].PictureBullet = picture->Handle();
  TDocBuilder b;
  b.Par("item");
  Build(b);
  InList(0, list);
  RenumberLists(*doc_);
  const int32_t objects = doc_->Objects.Count();
  Run(55, list);
  ASSERT_EQ(doc_->Objects.Count(), objects + 1);
  // The earlier object count is the index of the object that the conversion added.
  auto* copy = doc_->Objects.GetAs<TDocObject>(objects);
  // The copy holds the same image in a file of its own.
  ASSERT_FALSE(copy->PictureFile().empty());
  EXPECT_NE(copy->PictureFile(), picture->PictureFile());
  std::ifstream in(copy->PictureFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  // The picture at offset 0 is the copy.
  TPar& par = *doc_->Par(0);
  par.Normalize();
  bool found = false;
  // A zero byte starts a tag of kTagSize bytes, and any other byte is a character. Stepping over a
  // whole tag keeps its value bytes from being taken for characters or for a new tag, and the loop
  // bound keeps the read of a tag inside the text.
  for (int32_t i = 0; i + kTagSize <= par.Text.Count(); i += par.Text.Data()[i] == 0 ? kTagSize : 1)
    if (par.Text.Data()[i] == 0 && par.Text.Data()[i + 1] == tcPicture)
      found = TagValue(par.Text.Data() + i) == copy->Handle();
  EXPECT_TRUE(found);
  EXPECT_EQ(par.Codes.Data()[0], pcPicture);
}

TEST_F(ListOperationsTest, PastedListsJoinEqualNeighboursNearEnough) {
  struct Case {
    const char* Name;
    Ints Existing;  // paragraphs of the existing list
    Ints Pasted;    // paragraphs of the pasted list
    bool Joins;
  };
  const Case cases[] = {
      {"directly after", {0, 1, 2}, {3, 4}, true},
      {"one paragraph between", {0, 1, 2}, {4, 5}, false},
      {"single, eight above", {1}, {9, 10}, true},
      {"single, twelve above", {1}, {13, 14}, false},
      {"spread out, within twice the spacing", {0, 4, 8}, {13}, true},
  };
  // The distance from the last existing paragraph to the first pasted one decides. It is 1 in the
  // first case, which joins, and 2 in the second, which does not. Single paragraphs join at 8 but
  // not at 12. In the last case entries stand four apart and the pasted one follows at distance 5,
  // which joins.
  for (const Case& c : cases) {
    TDocBuilder b;
    for (int32_t i = 0; i < 16; ++i) b.Par("p" + std::to_string(i));
    Build(b);
    // Both lists are made anew in each round with equal definitions, so only the positions decide
    // the outcome.
    TAutoList& existing = MakeList(true);
    TAutoList& pasted = MakeList(true);
    for (int32_t p : c.Existing) InList(p, existing);
    for (int32_t p : c.Pasted) InList(p, pasted);
    doc_->PendingLists.Add(&pasted);
    MergePendingLists(*doc_);
    const int32_t expected = static_cast<int32_t>((c.Joins ? existing : pasted).Handle());
    for (int32_t p : c.Pasted) EXPECT_EQ(ListAt(p), expected) << c.Name;
    // The pending set is emptied whether or not the lists joined, and the pasted list stays in the
    // document even when none of its paragraphs use it any more.
    EXPECT_EQ(doc_->PendingLists.Count(), 0);
    EXPECT_TRUE(doc_->Lists.Contains(&pasted));
  }
}

TEST_F(ListOperationsTest, NeighboursThatDifferOrAreStyleLinkedNeverMatch) {
  TDocBuilder b;
  for (int32_t i = 0; i < 4; ++i) b.Par("p");
  Build(b);
  TAutoList& linked = MakeList(true);
  TAutoList& other = MakeList(true);
  // Only the start value differs, which is enough to rule out the nearest neighbour. The list at
  // paragraph 0 has an equal definition but is ruled out because a style uses it.
  other.Levels[0].StartValue = 5;
  TAutoList& mine = MakeList(true);
  (*doc_->Styles)[1].ParDiff[paList] = static_cast<int32_t>(linked.Handle());
  InList(0, linked);
  InList(1, other);
  InList(2, mine);
  TCompoundFragment f;
  f.SetSingle(2, 0, 2, 1);
  EXPECT_EQ(FindAdjacentMatchingList(*doc_, mine, &f), nullptr);
  // A bulleted list matches anywhere in the story.
  TAutoList& bullets = MakeList(true, true);
  TAutoList& mineBullets = MakeList(true, true);
  InList(0, bullets);
  InList(3, mineBullets);
  f.SetSingle(3, 0, 3, 1);
  // Three paragraphs lie between the two positions' ends at most, yet distance plays no part for
  // bullets; the same call on numbered lists depends on it.
  EXPECT_EQ(FindAdjacentMatchingList(*doc_, mineBullets, &f), &bullets);
  // A pending neighbour does not count.
  doc_->PendingLists.Add(&bullets);
  doc_->PendingLists.Add(&mineBullets);
  MergePendingLists(*doc_);
  EXPECT_EQ(ListAt(3), static_cast<int32_t>(mineBullets.Handle()));
}

TEST_F(ListOperationsTest, StyleControlledListAsksAndOpensTheStyleListDialog) {
  TAutoList& list = MakeList(false);
  TAutoList& chosen = MakeList(false);
  TStyle& body = (*doc_->Styles)[1];
  body.ParDiff[paList] = static_cast<int32_t>(list.Handle());
  body.ParDiff[paListLevel] = 2;
  TDocBuilder b;
  b.Par("a").Para(paStyle, 1);
  Build(b);
  TYesSink yes;
  IMessageBoxView* previousBoxes = SetMessageBoxView(&yes);
  TScriptedListDialog dialog;
  dialog.Choose = &chosen;
  dialog.ChooseLevel = 4;
  IListDialog* previousDialog = SetListDialog(&dialog);
  doc_->CurrentParFormat[paStyle] = 1;
  // A false result means the question was answered with Yes and the style was edited, so the
  // caller is not to format the paragraphs directly.
  const bool result = IsListFormatStyleControlled(*doc_);
  // The dialog and the message view are local objects, so the earlier ones go back before the
  // first ASSERT, which could leave the test early.
  SetListDialog(previousDialog);
  SetMessageBoxView(previousBoxes);
  EXPECT_FALSE(result);
  ASSERT_EQ(yes.Texts.size(), 1u);
  const std::string& text = yes.Texts[0];
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins.
  EXPECT_EQ(text.rfind("The list format of the selected paragraphs is style-controlled.", 0), 0u);
  EXPECT_NE(text.find("select the associated \"Body\" style"), std::string::npos);
  EXPECT_NE(text.find("characteristics of the \"Body\" style right now?"), std::string::npos);
  EXPECT_EQ(dialog.Asked.Level, 2);
  EXPECT_EQ(dialog.Asked.List, &list);
  EXPECT_EQ(dialog.Asked.Caption, "\"Body\" Style - List Format");
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paList], static_cast<int32_t>(chosen.Handle()));
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paListLevel], 4);
  doc_->Undo(true);
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paList], static_cast<int32_t>(list.Handle()));
  // Mixed styles or a style without a list: direct formatting goes on, nothing is asked.
  doc_->CurrentParFormat[paStyle] = kMixed;
  EXPECT_TRUE(IsListFormatStyleControlled(*doc_));
  doc_->CurrentParFormat[paStyle] = 0;
  EXPECT_TRUE(IsListFormatStyleControlled(*doc_));
}

TEST_F(ListOperationsTest, StyleListDialogChangesComeBackAsOneUndoableStep) {
  TAutoList& list = MakeList(false);
  TStyle& heading = (*doc_->Styles)[1];
  heading.StyleId = 3;  // Heading 3
  TDocBuilder b;
  b.Par("a");
  Build(b);
  TScriptedListDialog dialog;
  dialog.Choose = &list;
  // The edit changes the list itself while the dialog is open, so undo has to restore the
  // definition as well as the style's link to the list.
  dialog.Edit = [&] { list.Levels[1].StartValue = 7; };
  IListDialog* previous = SetListDialog(&dialog);
  EditStyleListFormat(*doc_, 1);
  // Without a list on the style, the level offered comes from the heading number: StyleId 3 gives
  // level 2, counted from zero.
  EXPECT_EQ(dialog.Asked.Level, 2);
  EXPECT_EQ(dialog.Asked.List, nullptr);
  EXPECT_EQ(list.Levels[1].StartValue, 7);
  doc_->Undo(true);
  EXPECT_EQ(list.Levels[1].StartValue, 1);
  EXPECT_EQ((*doc_->Styles)[1].ParDiff[paList], 0);
  // Cancel: the dialog's edits are dropped.
  dialog.Ok = false;
  EditStyleListFormat(*doc_, 1);
  SetListDialog(previous);
  EXPECT_EQ(list.Levels[1].StartValue, 1);
}

TEST_F(ListOperationsTest, NewListRestartsWithTheLookOfTheSource) {
  TAutoList& source = MakeList(true);
  TDocBuilder b;
  // The text is bold but the paragraph mark is not, which shows below that the new list's mark
  // takes its look from the text of the source paragraphs.
  b.Par().Set(caBold, 1).Text("one").Set(caBold, 0).End().Indents(500, -250);
  b.Par().Set(caBold, 1).Text("two").Set(caBold, 0).End().Indents(500, -250);
  b.Par("three");
  Build(b);
  InList(0, source);
  InList(1, source);
  doc_->Caret = DocPosAt(2, 0);
  const int32_t lists = doc_->Lists.Count();
  Run(54, source);
  ASSERT_EQ(doc_->Lists.Count(), lists + 1);
  const auto* made = doc_->Lists.GetAs<TAutoList>(lists);
  EXPECT_TRUE(ListDefinitionsEqual(*made, source, 0));
  EXPECT_EQ(ListAt(2), static_cast<int32_t>(made->Handle()));
  EXPECT_EQ(F(2)[paLeftIndent], 500);
  // The format before an offset is that of the character there minus one: the mark at the
  // paragraph's length.
  EXPECT_EQ(CharFormatAtOffset(*doc_, 2, doc_->ParLength(2))[caBold], 1);
  // Offset 1 reads the first letter, which stays plain: only the mark of the new list's paragraph
  // became bold.
  EXPECT_EQ(CharFormatAtOffset(*doc_, 2, 1)[caBold], 0);
}

TEST_F(ListOperationsTest, QueriesOverTheListsParagraphs) {
  TAutoList& list = MakeList(false);
  TDocBuilder b;
  b.Par().Set(caItalic, 1).Text("ab").Set(caItalic, 0).End().Indents(720, 0);
  b.Par().Set(caItalic, 1).Text("cd").End().Indents(720, 100);
  b.Par("plain");
  b.Par("x");
  Build(b);
  InList(0, list, 1);
  InList(1, list, 1);
  InList(3, list, 2);
  std::array<TParFormat, kListLevelCount> pars;
  std::array<TCharFormat, kListLevelCount> chars;
  CollectListLevelFormats(*doc_, list, pars, chars);
  EXPECT_EQ(pars[1][paLeftIndent], 720);
  // The two paragraphs at level 1 agree on the left indent, 720, but have first-line indents of 0
  // and 100, and a property that differs is reported as kMixed.
  EXPECT_EQ(pars[1][paFirstIndent], kMixed);
  EXPECT_EQ(pars[1][paList], kMixed);
  // Only the first paragraph's text differs from its mark in italics.
  EXPECT_EQ(chars[1][caItalic], kMixed);
  // A level without paragraphs comes back with all properties mixed, not as zeros.
  EXPECT_TRUE(IsParFormatAllMixed(pars[0]));
  EXPECT_EQ(pars[2][paLeftIndent], 0);

  TCompoundFragment* all = GetListParagraphs(*doc_, list, kListAllStories);
  // Paragraphs 0 and 1 touch but still get a range each, so there are three ranges and not two.
  EXPECT_EQ(all->Count(), 3);
  EXPECT_EQ(all->Range(2).Start.Par, 3);
  EXPECT_EQ(all->Range(2).End.Offset, doc_->ParLength(3));
  // The fragment is handed back with PutFragment once it has been read; the other calls in these
  // tests do the same.
  PutFragment(all);
  TCompoundFragment* headers = GetListParagraphs(*doc_, list, kListStoryHeaders);
  // When no paragraph fits, the result is a fragment with only a caret, not a null pointer.
  EXPECT_TRUE(headers->IsCaretOnly());
  PutFragment(headers);

  Select(0, 1);
  // kMixed stands for all levels, and paragraph 3 at level 2 is not selected. Asked for level 1
  // alone, the same selection covers the whole list.
  EXPECT_FALSE(IsWholeListSelected(*doc_, list, kMixed));
  EXPECT_TRUE(IsWholeListSelected(*doc_, list, 1));
  Select(0, 3);
  EXPECT_TRUE(IsWholeListSelected(*doc_, list, kMixed));
  EXPECT_FALSE(IsListUsedByStyle(*doc_, list));
  (*doc_->Styles)[0].ParDiff[paList] = static_cast<int32_t>(list.Handle());
  EXPECT_TRUE(IsListUsedByStyle(*doc_, list));
}

TEST_F(ListOperationsTest, HeadersAndFootersAreAStoryOfTheirOwn) {
  TAutoList& list = MakeList(true);
  // Main text "a" "b", one header paragraph "h".
  SetParagraphs(*doc_, {TextPar("a"), TextPar("b"), TextPar("h")}, {2, 0, 0, 1});
  doc_->Caret = DocPosAt(1, 0);
  InList(0, list);
  InList(2, list);
  // A marked value: it would turn up in the header paragraph if the search for neighbouring
  // indents crossed from one story into the next.
  F(1)[paLeftIndent] = 999;
  F(2)[paLeftIndent] = 700;
  struct Case {
    int32_t Selector;
    Ints Pars;
  };
  for (const Case& c : {Case{kListStoriesOutsideHeaders, {0}}, Case{kListStoryHeaders, {2}},
                        Case{kListAllStories, {0, 2}}}) {
    TCompoundFragment* f = GetListParagraphs(*doc_, list, c.Selector);
    Ints pars;
    for (int32_t i = 0; i < f->Count(); ++i) pars.push_back(f->Range(i).Start.Par);
    PutFragment(f);
    EXPECT_EQ(pars, c.Pars) << c.Selector;
  }
  // Deleting reaches the header paragraph too, although the caret stands in the main text.
  Run(53, list);
  EXPECT_EQ((Ints{ListAt(0), ListAt(2)}), (Ints{0, 0}));
  EXPECT_EQ(doc_->Caret.Par, 0);
  // The header paragraph's indents come from its own story (the style's here), not from the
  // main text's last paragraph.
  EXPECT_EQ(F(2)[paLeftIndent], 0);
}

TEST_F(ListOperationsTest, ChangingADefinitionReindentsItsParagraphs) {
  TAutoList& list = MakeList(false);
  TDocBuilder b;
  b.Par("a");
  b.Par("b");
  Build(b);
  InList(0, list, 0);
  InList(1, list, 1);
  F(0)[paLeftIndent] = 360;
  F(1)[paLeftIndent] = 720;
  TAutoList changed;
  // Starting from a copy means that only the two fields changed below differ from the list in the
  // document.
  changed.Assign(list);
  changed.Levels[1].ParFormat[paLeftIndent] = 1000;
  changed.Levels[1].NumberFormat = 4;
  Run(58, list, changed);
  EXPECT_EQ(list.Levels[1].NumberFormat, 4);
  // Only the paragraph at the changed level gets new indents, from 720 to 1000; the one at level 0
  // keeps 360.
  EXPECT_EQ(F(1)[paLeftIndent], 1000);
  EXPECT_EQ(F(0)[paLeftIndent], 360);
  doc_->Undo(true);
  EXPECT_EQ(list.Levels[1].NumberFormat, 0);
  EXPECT_EQ(F(1)[paLeftIndent], 720);
  // A definition that is not the document's is refused.
  TAutoList stranger;
  EXPECT_THROW(Run(58, stranger, changed), EActionArgument);
  EXPECT_THROW(Run(51, stranger), EActionArgument);
}

}  // namespace
}  // namespace qv::test
