/*
 * List numbering is tested by giving paragraphs a list and a level directly, running RenumberLists
 * and comparing the labels it builds. A label is a separate small paragraph hanging on the
 * numbered one, and a helper turns it into a short string so that a whole document can be compared
 * at once. A counting shell tells how many labels a run changed, which shows that unchanged ones
 * are left alone. The last tests cover the sample texts for dialogs and the path from a formatting
 * operation through undo to fresh labels.
 */
#include "document/content/ContentServices.h"
#include "document/content/ListNumbering.h"
#include "document/editing/Formatting.h"
#include "document/editing/Operations.h"
#include "document/layout/LayoutFixture.h"
#include "document/model/FieldResults.h"
#include "document/structure/TableFixture.h"

namespace qv::test {
namespace {

// Counts the lists-changed marks.
class TListsShell : public IEditShell {
 public:
  bool HoldsDocument(const TDoc&) const override { return false; }
  void MarkInterfaceForRefresh() override {}
  bool ShowingProgress() const override { return false; }
  void BeginProgress(const std::string&, int32_t) override {}
  void StepProgress() override {}
  void EndProgress(bool) override {}
  void ActivateAtIdle(TDoc*) override {}
  void InvalidateRulers(TDoc&) override {}
  void ClearStatusMessage() override {}
  // Tests compare the count before and after a run: two labels changed add two marks, and a run
  // that changes nothing adds none.
  void MarkListsChanged() override { ++Marks; }
  int32_t Marks = 0;
};

class ListsTest : public LayoutTest {
 protected:
  ListsTest() { previousShell_ = SetEditShell(&shell_); }
  // The destructor takes shell_ out of use before it is destroyed as a member.
  ~ListsTest() override { SetEditShell(previousShell_); }

  // A list owned by the document; level texts use "#n" for placeholder n.
  TAutoList& MakeList(bool simple, std::vector<std::string> texts, std::vector<int32_t> formats = {}) {
    auto* list = new TAutoList;
    list->Simple = simple ? 1 : 0;
    for (size_t l = 0; l < texts.size(); ++l) {
      std::u16string t;
      for (size_t k = 0; k < texts[l].size(); ++k) {
        if (texts[l][k] == '#' && k + 1 < texts[l].size()) {
          // A placeholder is stored as a character whose value is the level number, so "#0."
          // becomes the character 0 followed by a period, and "#1" the character 1.
          t.push_back(static_cast<char16_t>(texts[l][++k] - '0'));
        } else {
          t.push_back(static_cast<char16_t>(texts[l][k]));
        }
      }
      list->Levels[l].Text = t;
      // Levels without an entry in formats keep the number format of a new list.
      if (l < formats.size()) list->Levels[l].NumberFormat = formats[l];
    }
    doc_->Lists.Add(list);
    return *list;
  }
  // Paragraphs "p0", "p1" ... in the list at the levels given (-1: not in a list).
  void MakeParagraphs(TAutoList& list, std::vector<int32_t> levels) {
    TDocBuilder b;
    for (size_t i = 0; i < levels.size(); ++i) b.Par("p" + std::to_string(i));
    b.Build(*doc_);
    for (size_t i = 0; i < levels.size(); ++i) SetLevel(static_cast<int32_t>(i), list, levels[i]);
  }
  void SetLevel(int32_t i, TAutoList& list, int32_t level) {
    // List 0 means no list. The format is written directly, with no operation around it, so the
    // tests call RenumberLists themselves.
    P(i).Format[paList] = level < 0 ? 0 : static_cast<int32_t>(list.Handle());
    P(i).Format[paListLevel] = level < 0 ? 0 : level;
  }
  // The label paragraph's text: characters, '>' a tab, '#' a picture.
  static std::string Label(const TPar& par) {
    std::string s;
    if (!par.LabelPar) return s;
    const TPar& label = *par.LabelPar;
    const uint8_t* t = label.Text.Data();
    // A nonzero byte in the text is a character. A zero byte begins a tag of kTagSize bytes whose
    // next byte is its code, so the loop must step over the whole tag or it would read the tag's
    // contents as characters.
    for (int32_t i = 0; i < label.Text.Count();) {
      if (t[i] != 0) {
        s.push_back(static_cast<char>(t[i++]));
        continue;
      }
      const uint8_t code = t[i + 1];
      if (code == tcUtf16) s.push_back(static_cast<char>(TagValue(t + i)));
      if (code == tcSpecial) s.push_back('>');
      if (code == tcPicture) s.push_back('#');
      i += kTagSize;
    }
    return s;
  }
  std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < doc_->ParCount(); ++i) out.push_back(Label(P(i)));
    return out;
  }

  TListsShell shell_;
  IEditShell* previousShell_ = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(ListsTest, NumberFormats) {
  TDocBuilder b;
  b.Par("x");
  b.Build(*doc_);
  struct Case {
    int32_t Format, Number;
    std::u16string Text;
  };
  // Letters repeat after 26: 28 is the second letter of the second round and gives "BB", 27 gives
  // "aa". Zero has no letter or roman form and yields an empty text, and so do the last three
  // formats. The ordinal of -2 is "2nd", without the sign.
  for (const Case& c : {Case{0, 7, u"7"}, Case{22, 7, u"07"}, Case{22, 10, u"10"}, Case{3, 28, u"BB"},
                        Case{3, 0, u""}, Case{4, 27, u"aa"}, Case{1, 14, u"XIV"}, Case{2, 14, u"xiv"},
                        Case{1, 0, u""}, Case{5, -2, u"2nd"}, Case{6, 3, u"Three"}, Case{7, 1, u"First"},
                        Case{23, 5, u""}, Case{255, 1, u""}, Case{12, 1, u""}})
    EXPECT_EQ(FormatListNumber(*doc_, 0, c.Number, c.Format), c.Text) << c.Format << " " << c.Number;
}

TEST_F(ListsTest, SimpleListUsesLevelZeroWhateverTheLevel) {
  TAutoList& list = MakeList(true, {"#0.", "(#1)"});
  MakeParagraphs(list, {0, 2, 5});
  RenumberLists(*doc_);
  // Paragraphs set to levels 2 and 5 are counted together with the first one and use the text of
  // level 0. The text given for level 1 never appears.
  EXPECT_EQ(Labels(), (Texts{"1.>", "2.>", "3.>"}));
  EXPECT_EQ(P(2).ListNumber, 3);
  EXPECT_EQ(P(2).EffectiveListLevel, 0);
  EXPECT_EQ(list.NumberedCount, 3);
  EXPECT_EQ(list.NumberingLists[0].Get(1), &P(1));
  EXPECT_FALSE(doc_->Flag(dfListsStale));
  EXPECT_TRUE(P(0).LabelPar->Flags & pfListLabel);
  // The label points back to its paragraph, and it already has its one line laid out when the run
  // ends.
  EXPECT_EQ(P(0).LabelPar->OwnerPar, &P(0));
  EXPECT_EQ(P(0).LabelPar->LineCount(), 1);
}

TEST_F(ListsTest, OutlineNumbersRestartsAndContinuations) {
  // Two level-1 items first count an implied level-0 item.
  TAutoList& outline = MakeList(false, {"#0.", "#0.#1."});
  MakeParagraphs(outline, {1, 1, 0});
  RenumberLists(*doc_);
  // The two first paragraphs imply an outer item 1, so the real level-0 item that follows is
  // number 2.
  EXPECT_EQ(Labels(), (Texts{"1.1.>", "1.2.>", "2.>"}));
  // A level-1 item after a level-0 one starts again; with NoRestart it continues.
  TAutoList& restart = MakeList(false, {"#0.", "#1)"});
  MakeParagraphs(restart, {0, 1, 1, 0, 1});
  RenumberLists(*doc_);
  EXPECT_EQ(Labels(), (Texts{"1.>", "1)>", "2)>", "2.>", "1)>"}));
  // With this option set the count runs on across the second outer item, and the last label
  // changes from "1)" to "3)".
  restart.Levels[1].LevelOption1 = 1;
  RenumberLists(*doc_);
  EXPECT_EQ(Labels(), (Texts{"1.>", "1)>", "2)>", "2.>", "3)>"}));
}

TEST_F(ListsTest, LegalLevelsShowOuterNumbersInDecimal) {
  TAutoList& roman = MakeList(false, {"#0.", "#0.#1"}, {lnUpperRoman, lnDecimal});
  MakeParagraphs(roman, {0, 1, 0, 1});
  // This option turns the outer number to decimal inside the level-1 text, so "II" appears there
  // as "2". The label of level 0 itself remains roman.
  roman.Levels[1].LevelOption2 = 1;
  RenumberLists(*doc_);
  EXPECT_EQ(Labels(), (Texts{"I.>", "1.1>", "II.>", "2.1>"}));
  // An outer bullet level keeps its empty text; format 22 stays as it is.
  roman.Levels[0].NumberFormat = lnBullet;
  roman.Levels[1].NumberFormat = lnDecimalZero;
  RenumberLists(*doc_);
  // A bullet level has no number, so "#0" is replaced by nothing and only the period is left.
  EXPECT_EQ(Labels(), (Texts{".>", ".01>", ".>", ".01>"}));
  EXPECT_EQ(P(3).ListNumber, 1);
}

TEST_F(ListsTest, ParagraphsOutsideListsLoseTheirLabels) {
  TAutoList& list = MakeList(true, {"#0."});
  MakeParagraphs(list, {0, 0, 0});
  RenumberLists(*doc_);
  ASSERT_EQ(Labels(), (Texts{"1.>", "2.>", "3.>"}));
  SetLevel(1, list, -1);
  // A paragraph without any text gets no label either, even though it still belongs to the list.
  P(2).Text.Clear();
  P(2).Codes.Clear();
  const int32_t marks = shell_.Marks;
  RenumberLists(*doc_);
  EXPECT_EQ(Labels(), (Texts{"1.>", "", ""}));
  // The label paragraph itself is kept and only emptied, so code must not take its presence to
  // mean that there is a label.
  EXPECT_EQ(P(1).LabelPar->Codes.Count(), 0);
  EXPECT_EQ(shell_.Marks, marks + 2);
  // With no list definition left (an undone new list), the labels still go.
  SetLevel(1, list, 0);
  RenumberLists(*doc_);
  EXPECT_EQ(Label(P(1)), "2.>");
  // The list is taken out of the document before it is deleted. The paragraphs still carry its
  // handle, and the next run has to cope with a handle that leads to no list.
  doc_->Lists.Clear();
  delete &list;
  RenumberLists(*doc_);
  EXPECT_EQ(Labels(), (Texts{"", "", ""}));
}

TEST_F(ListsTest, ContinuationCellsGetNoLabel) {
  TAutoList& list = MakeList(true, {"#0."});
  TTableBuilder t;
  t.Text("before");
  t.Row(0, {1000, 2000});
  TTableRow& second = t.Row(0, {1000, 2000});
  // These two values make the first cell of the second row a continuation of the cell above.
  second.Cells[0].MergeMember = 1;
  second.Cells[0].MergeFirst = 0;
  t.Build(*doc_);
  for (int32_t i = 0; i < doc_->ParCount(); ++i) SetLevel(i, list, 0);
  RenumberLists(*doc_);
  // before, r0c0, r0c1, row end, r1c0 (continuation), r1c1, row end
  EXPECT_EQ(Label(P(4)), "");
  // Of the five paragraphs before this one, four have taken a number.
  EXPECT_EQ(Label(P(5)), "5.>");
}

TEST_F(ListsTest, UnchangedLabelsKeepTheirLines) {
  TAutoList& list = MakeList(true, {"#0."});
  MakeParagraphs(list, {0, 0});
  RenumberLists(*doc_);
  // Lines are built by hand, so that a later count of 0 proves that renumbering dropped them.
  BuildLines(P(0), 0, 4000);
  BuildLines(P(1), 0, 4000);
  const int32_t marks = shell_.Marks;
  RenumberLists(*doc_);
  EXPECT_EQ(shell_.Marks, marks);
  EXPECT_EQ(P(0).LineCount(), 1);
  // A changed level text relays both labels and drops both paragraphs' lines.
  list.Levels[0].Text = std::u16string(u"\x00)", 2);
  RenumberLists(*doc_);
  EXPECT_EQ(shell_.Marks, marks + 2);
  EXPECT_EQ(P(0).LineCount(), 0);
  EXPECT_EQ(Labels(), (Texts{"1)>", "2)>"}));
}

TEST_F(ListsTest, PictureBulletIsOnePictureAtEightyFivePercent) {
  TFakeLayoutObjects objects;
  TDocObject picture;
  // 1440 twips are one inch, 96 pixels. The 16 pixels of the text height are 17 % of that after
  // rounding, and 85 % of 17 comes to 14.
  objects.Infos[&picture] = {1440, 1440, 100, 100, false};
  TAutoList& list = MakeList(true, {"x"}, {lnBullet});
  list.Levels[0].PictureBullet = picture.Handle();
  MakeParagraphs(list, {0});
  RenumberLists(*doc_);
  EXPECT_EQ(Label(P(0)), "#>");
  const TPar& label = *P(0).LabelPar;
  EXPECT_EQ(std::string(label.Codes.Data(), label.Codes.Data() + label.Codes.Count()), "\x0A\x09");
  // 12 points are 16 pixels; the picture 96: 85 % of 17 %.
  EXPECT_EQ(label.BulletScaleX, 14);
  EXPECT_EQ(label.BulletScaleY, 14);
}

TEST_F(ListsTest, RightAndCentredLabelsEndAtOrCentreOnTheIndent) {
  TAutoList& list = MakeList(true, {"#0."});
  MakeParagraphs(list, {0});
  // First line at 360 twips (192 units), left indent 720 (384).
  P(0).Format[paFirstIndent] = -360;
  P(0).Format[paLeftIndent] = 720;
  list.Levels[0].LevelSetting = 2;
  RenumberLists(*doc_);
  // The reference is used again after later runs, which works because renumbering refills the same
  // label paragraph.
  const TPar& label = *P(0).LabelPar;
  // "1." is 120 wide: it ends at the indent; the tab still reaches the left indent.
  EXPECT_EQ(label.LabelShift, 120);
  // The digit is 80 wide and the period 40, so the label starts at 192 - 120 = 72 and ends at 192.
  // Centred, it moves by half its width and starts at 132.
  EXPECT_EQ(Dump(label)[0].X, (std::vector<int32_t>{72, 152, 192, 384}));
  list.Levels[0].LevelSetting = 1;
  RenumberLists(*doc_);
  EXPECT_EQ(label.LabelShift, 60);
  EXPECT_EQ(Dump(label)[0].X, (std::vector<int32_t>{132, 212, 252, 384}));
  // A space after the number moves with it.
  list.Levels[0].Follow = lfSpace;
  RenumberLists(*doc_);
  // The space is 40 wide and counts as part of the label: half of 160 is 80, and 192 - 80 = 112.
  EXPECT_EQ(Dump(label)[0].X, (std::vector<int32_t>{112, 192, 232, 272}));
}

TEST_F(ListsTest, SampleTextsForTheDialogs) {
  TDocBuilder b;
  b.Par("x");
  b.Build(*doc_);
  TAutoList& outline = MakeList(false, {"#0.", "#0.#1"}, {lnUpperLetter, lnLowerRoman});
  outline.Levels[1].StartValue = 3;
  TWideStringList numbers;
  // The text uses the start value of each level: "A" for the first outer item and "iii" for 3. In
  // the list of numbers the level asked for comes first.
  EXPECT_EQ(GetListLevelText(*doc_, outline, 1, &numbers), u"A.iii");
  ASSERT_EQ(numbers.GetCount(), 2);
  EXPECT_EQ(numbers.Get(0), u"iii");
  TAutoList& simple = MakeList(true, {"#0)"});
  // In a simple list the level only picks the number shown: level 4 gives the fifth item. The list
  // of numbers may be null.
  EXPECT_EQ(GetListLevelText(*doc_, simple, 4, nullptr), u"5)");
}

TEST_F(ListsTest, UndoOfALevelChangeRestoresTheOldLabels) {
  TAutoList& list = MakeList(false, {"#0.", "#0.#1."});
  MakeParagraphs(list, {0, 0});
  IEditContent* previous = SetEditContent(&ContentServices());
  RenumberLists(*doc_);
  ASSERT_EQ(Labels(), (Texts{"1.>", "2.>"}));
  TOperation op(*doc_, 0);
  doc_->BeginOperation(&op);
  TDocRange r;
  MakeDocRange(1, 0, 1, 0, r);
  // Only the list level is set, all other properties stay open, so formatting the paragraph
  // changes nothing else.
  TParFormat level = MixedParFormat();
  level[paListLevel] = 1;
  FormatParagraphs(*doc_, nullptr, &r, level);
  doc_->EndOperation();
  doc_->ApplyPostActions();
  EXPECT_EQ(Labels(), (Texts{"1.>", "1.1.>"}));
  // Undoing the step restores the level and marks the lists stale, but the labels change only when
  // the post actions run.
  op.Step(0)->Undo();
  EXPECT_TRUE(doc_->Flag(dfListsStale));
  doc_->ApplyPostActions();
  EXPECT_EQ(Labels(), (Texts{"1.>", "2.>"}));
  // The previous content services are put back, because the replacement would otherwise stay in
  // force for later tests.
  SetEditContent(previous);
}

}  // namespace
}  // namespace qv::test
