// Tables of contents over the real layout (pages of five lines) and the real RTF reader and
// writer (an entry's text is copied from its heading through them); the built-in style import
// that generated content and header/footer editing share.
#include "document/content/Toc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "document/content/FieldFixture.h"
#include "document/content/ListNumbering.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/DocImage.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "formats/rtf/DocumentIO.h"

namespace qv::test {
namespace {

// A document shell that serves one template document for every format.
class TTemplateShell : public TFakeShell {
 public:
  TDoc* LoadTemplate(const std::string& name) override {
    ++Loads;
    return name == "Normal.qvt" ? Template : nullptr;
  }
  std::string TemplateNameForFormat(int32_t) override { return "Normal.qvt"; }
  TDoc* Template = nullptr;
  int32_t Loads = 0;
};

TTocRequest Request(int32_t levels = 3, bool pageNumbers = true) {
  TTocRequest request;
  request.Options.PageNumbers = pageNumbers;
  request.Options.RightAlign = true;
  request.Options.TabLeader = 1;
  request.Options.Levels = levels;
  return request;
}

class TocTest : public FieldTest {
 protected:
  TocTest() {
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    StyleManagerDocStyles().AddBuiltinStyles(*doc_);
    RegisterTocWorkers();
  }
  ~TocTest() override {
    SetActionWorker(kGenerateTocAction, TActionWorker());
    SetActionWorker(kRemoveTocAction, TActionWorker());
    // The document's list goes now; those the undo steps hold go with the document.
    StyleManagerDocStyles().FreeStyleList(*doc_);
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
  }

  // A new document in place of the fixture's.
  void Fresh() {
    StyleManagerDocStyles().FreeStyleList(*doc_);
    ReleasePages(*doc_);
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    StyleManagerDocStyles().AddBuiltinStyles(*doc_);
  }
  // The style index of a built-in id, added from the built-in styles when missing.
  int32_t Style(int32_t id) {
    int32_t index = doc_->Styles->FindById(id);
    if (index >= 0) return index;
    index = doc_->Styles->Add(std::make_unique<TStyle>(doc_->Styles, *StyleManager().TemplateStyle(id)));
    StyleManager().AssignStyleIds(*doc_->Styles);
    return index;
  }
  // Paragraphs of (heading level or 0, builder); the caret at the start.
  void BuildOutline(const std::vector<std::pair<int32_t, TStreamBuilder>>& pars, int32_t lines = 5) {
    std::vector<TStreamBuilder> streams;
    for (const auto& p : pars) streams.push_back(p.second);
    Build(streams, {}, lines);
    for (size_t i = 0; i < pars.size(); ++i)
      doc_->Par(static_cast<int32_t>(i))->Format[paStyle] = pars[i].first > 0 ? Style(pars[i].first) : 0;
  }
  void Caret(int32_t par, int32_t offset) {
    MakeDocPos(par, offset, doc_->Caret);
    doc_->Selection->SetSingle(par, offset, par, offset);
  }
  int32_t Generate(const TTocRequest& request) {
    int32_t count = -1;
    TActionArgs args;
    args.Add(&request).Add(&count);
    doc_->PerformAction(kGenerateTocAction, args);
    return count;
  }

  // Run text with tabs as "\t"; other codes below 32 left out.
  std::string Text(int32_t p) const {
    const TPar* par = doc_->Par(p);
    std::string s;
    for (int32_t i = 0; i + 1 < par->Length(); ++i) {
      const uint8_t c = par->Codes.Data()[i];
      if (c >= 32) s.push_back(static_cast<char>(c));
      if (c == pcTab) s.push_back('\t');
    }
    return s;
  }
  int32_t StyleId(int32_t p) const { return (*doc_->Styles)[doc_->Par(p)->Format[paStyle]].StyleId; }
  std::vector<TField*> Fields(int32_t kind, int32_t code = -1) {
    UpdateFieldIndex(*doc_);
    std::vector<TField*> out;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i) {
      auto* f = doc_->Fields.GetAs<TField>(i);
      if (f->EntryType == kind && (code < 0 || f->FieldCode == code)) out.push_back(f);
    }
    std::sort(out.begin(), out.end(), [](TField* a, TField* b) { return CompareDocPos(a->Start, b->Start) < 0; });
    return out;
  }
  std::vector<std::string> BookmarkNames() {
    std::vector<std::string> names;
    for (TField* f : Fields(etBookmark)) names.push_back(WideToSystem(f->Instruction));
    return names;
  }
  int32_t LeftIndent(int32_t id) {
    TParFormat format = DefaultParFormat();
    ResolveStyleFormats((*doc_->Styles)[doc_->Styles->FindById(id)], nullptr, &format, 0);
    return format[paLeftIndent];
  }

  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

// ---- Generation ----

TEST_F(TocTest, ListsHeadingsOfTheLevelsAsLinkedEntriesWithPageNumbers) {
  BuildOutline({{0, TextPar("Intro")},
                {1, TextPar("Alpha")},
                {2, TextPar("Beta")},
                {3, TextPar("Gamma")},
                {4, TextPar("Delta")},
                {0, TextPar("")},
                {2, TextPar("")}});
  TTocRequest request = Request(3);
  request.Options.ShowTitle = true;
  request.Options.Title = u"Contents";
  const TDocImage before = Image(*doc_);
  const int32_t operations = Operations();
  ASSERT_EQ(Generate(request), 4);

  // Title, three entries, the empty paragraph, then the document as it was.
  EXPECT_EQ(Text(0), "Contents");
  EXPECT_EQ(StyleId(0), siTocTitle);
  const std::vector<std::string> headings = {"Alpha", "Beta", "Gamma"};
  const std::vector<TField*> links = Fields(etField, kFieldHyperlink);
  const std::vector<TField*> pageRefs = Fields(etField, kFieldPageRef);
  ASSERT_EQ(links.size(), 3u);
  ASSERT_EQ(pageRefs.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t p = 1 + i;
    const std::string text = Text(p);
    EXPECT_EQ(text.substr(0, headings[static_cast<size_t>(i)].size() + 1), headings[static_cast<size_t>(i)] + "\t");
    // The follow-up replaced the placeholder by the heading's page.
    EXPECT_NE(text.back(), '?') << text;
    EXPECT_TRUE(text.back() >= '1' && text.back() <= '9') << text;
    EXPECT_EQ(StyleId(p), siToc1 + i);
    // The link and the page reference name the bookmark over the heading.
    const int32_t heading = 6 + i;
    const std::vector<std::string> names = BookmarkNames();
    const std::string name = headings[static_cast<size_t>(i)];
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(links[static_cast<size_t>(i)]->Instruction, BuildHyperlinkInstruction("", name, u""));
    EXPECT_EQ(pageRefs[static_cast<size_t>(i)]->Instruction, u"PAGEREF " + SystemToWide(name));
    EXPECT_EQ(links[static_cast<size_t>(i)]->Start.Par, p);
    EXPECT_EQ(Text(heading), name);
  }
  EXPECT_EQ(Text(4), "");
  EXPECT_EQ(Text(5), "Intro");
  // The empty Heading 2 paragraph holds only its mark: no entry.
  // Styles made: TOC Title and TOC 1-3, each level 240 twips further in; no TOC 4.
  for (int32_t id : {int32_t{siTocTitle}, int32_t{siToc1}, siToc1 + 1, siToc1 + 2}) EXPECT_GE(doc_->Styles->FindById(id), 0) << id;
  EXPECT_LT(doc_->Styles->FindById(siToc1 + 3), 0);
  EXPECT_EQ(LeftIndent(siToc1 + 1) - LeftIndent(siToc1), 240);
  EXPECT_EQ(LeftIndent(siToc1 + 2) - LeftIndent(siToc1 + 1), 240);
  // The TOC field and its bookmark cover the title and the entries; the caret ends behind them.
  const std::vector<TField*> tocs = Fields(etField, kFieldToc);
  ASSERT_EQ(tocs.size(), 1u);
  EXPECT_EQ(tocs[0]->Instruction, BuildTocInstruction(request.Options));
  EXPECT_EQ(tocs[0]->Start.Par, 0);
  EXPECT_EQ(tocs[0]->End.Par, 3);
  EXPECT_EQ(BookmarkNames()[0], "_Table_Of_Contents");
  EXPECT_EQ(doc_->Caret.Par, 3);
  EXPECT_EQ(doc_->Caret.Offset, doc_->ParLength(3) - 1);
  // Right tab at the text width with the leader.
  TPageSetup setup{};
  doc_->GetCaretPageSetup(setup);
  const int32_t width = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  EXPECT_FALSE(NeedsTOCTab(*doc_->Par(1), width, 1));
  // One undo step, joined with the page update, gives the document back.
  EXPECT_EQ(Operations(), operations + 2);
  doc_->Undo(false);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_TRUE(Fields(etField).empty());
}

TEST_F(TocTest, WithoutPageNumbersEntriesHoldNeitherPlaceholderNorPageReference) {
  BuildOutline({{1, TextPar("One")}, {2, TextPar("Two")}});
  TTocRequest request = Request(2, false);
  ASSERT_EQ(Generate(request), 2);
  EXPECT_EQ(Text(0), "One");
  EXPECT_EQ(Text(1), "Two");
  EXPECT_TRUE(Fields(etField, kFieldPageRef).empty());
  EXPECT_EQ(Fields(etField, kFieldToc)[0]->Instruction, u"TOC \\h \\o \"1-2\" \\n");
  // Page numbers after a blank instead of a right tab.
  request = Request(2, true);
  request.Options.RightAlign = false;
  Caret(0, 1);
  ASSERT_EQ(Generate(request), 2);
  EXPECT_EQ(Text(0), "One 1");
  EXPECT_EQ(Fields(etField, kFieldToc).size(), 1u);
}

TEST_F(TocTest, EntryTextLosesBreaksTabsAndNoteMarksAndReusesTheHeadingsBookmark) {
  TField* existing = Bookmark("Mine");
  TStreamBuilder broken;
  broken.Run("A").Special(pcTab).Run("B").Special(pcLineBreak).Run("C").Mark();
  TStreamBuilder marked;
  marked.FieldStart(*existing).Run("Marked").FieldEnd(*existing).Mark();
  TStreamBuilder leadingBreak;
  leadingBreak.Special(pcPageBreak).Run("Next").Mark();
  BuildOutline({{1, broken}, {1, marked}, {1, leadingBreak}});
  ASSERT_EQ(Generate(Request(1, false)), 3);
  EXPECT_EQ(Text(0), "A B C");
  EXPECT_EQ(Text(1), "Marked");
  EXPECT_EQ(Text(2), "Next");
  const std::vector<TField*> links = Fields(etField, kFieldHyperlink);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[1]->Instruction, BuildHyperlinkInstruction("", "Mine", u""));
  // The heading with a bookmark got none; the others got one each, behind a leading break.
  std::vector<std::string> names = BookmarkNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Mine"), 1);
  EXPECT_EQ(names.size(), 4u);  // the TOC's, "A B C"'s, "Mine" and "Next"'s
  const std::vector<TField*> marks = Fields(etBookmark);
  const auto next = std::find_if(marks.begin(), marks.end(), [&](TField* f) { return f->Start.Par == 6; });
  ASSERT_NE(next, marks.end());
  EXPECT_EQ((*next)->Start.Offset, 1);
}

TEST_F(TocTest, NumberedHeadingGetsItsLabelAndANoteReferenceIsDropped) {
  auto* list = new TAutoList();
  list->Levels[0].Text = std::u16string(u"\0.", 2);
  doc_->Lists.Add(list);
  auto* ref = new TField(etNoteReference);
  auto* body = new TField(etNoteText);
  auto* number = new TField(etNoteNumber);
  ref->Automatic = 1;
  ref->NoteText = body->Handle();
  body->RefMark = ref->Handle();
  for (TField* f : {ref, body, number}) doc_->Fields.Add(f);
  TStreamBuilder noted;
  noted.Run("Noted").FieldStart(*ref).Special(pcNoteMark).FieldEnd(*ref).Run(" end").Mark();
  TStreamBuilder note;
  note.FieldStart(*body).FieldStart(*number).Special(pcNoteMark).FieldEnd(*number).Run(" text").FieldEnd(*body).Mark();
  SetParagraphs(*doc_, {TextPar("Numbered"), noted, note}, {2, 1, 0, 0});
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->ScanFirstParagraph = kMixed;
  for (int32_t p : {0, 1}) doc_->Par(p)->Format[paStyle] = Style(1);
  TPar& numbered = *doc_->Par(0);
  numbered.Format[paList] = static_cast<int32_t>(list->Handle());
  numbered.Format[paListLevel] = 0;
  RenumberLists(*doc_);
  ASSERT_EQ(numbered.ListLabelText(), u"1. ");
  MakeDocPos(0, 0, doc_->Caret);
  doc_->Selection->Reset();

  ASSERT_EQ(Generate(Request(1, false)), 2);
  EXPECT_EQ(Text(0), "1. Numbered");
  EXPECT_EQ(Text(1), "Noted end");
  // The copy's note went with its mark: the note story still holds the heading's note only.
  EXPECT_EQ(doc_->StoryCounts[stFootnotes], 1);
  EXPECT_EQ(Fields(etNoteReference).size(), 1u);
}

TEST_F(TocTest, HeadingsOnlyBeforeTheCaretGiveTheMessageAndNoChange) {
  BuildOutline({{1, TextPar("Head")}, {0, TextPar("body")}});
  Caret(1, 2);
  const TDocImage before = Image(*doc_);
  const int32_t operations = Operations();
  TMessageRecorder boxes;
  boxes.AnswerAlways(mrOk);
  EXPECT_EQ(Generate(Request()), 0);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text, kNoHeadingsMessage);
  EXPECT_EQ(boxes.Calls[0].Kind, mkInformation);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(Operations(), operations);
}

TEST_F(TocTest, CaretInsideRegeneratesInPlaceAndASecondTableIsNumbered) {
  BuildOutline({{1, TextPar("First")}, {0, TextPar("between")}, {1, TextPar("Second")}});
  ASSERT_EQ(Generate(Request()), 2);
  const int32_t pars = doc_->ParCount();
  // Regeneration from inside: same shape, one TOC, the same bookmark name.
  Caret(1, 2);
  ASSERT_EQ(Generate(Request()), 2);
  EXPECT_EQ(doc_->ParCount(), pars);
  EXPECT_EQ(Fields(etField, kFieldToc).size(), 1u);
  EXPECT_EQ(Text(0).substr(0, 6), "First\t");
  EXPECT_EQ(Text(2), "");
  EXPECT_EQ(StyleId(2), siNormal);
  EXPECT_EQ(Text(3), "First");
  std::vector<std::string> names = BookmarkNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "_Table_Of_Contents"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "First"), 1);
  // A second table below "between" lists only "Second" and is numbered.
  Caret(4, 0);
  ASSERT_EQ(Generate(Request()), 1);
  EXPECT_EQ(Fields(etField, kFieldToc).size(), 2u);
  EXPECT_EQ(Text(4).substr(0, 7), "Second\t");
  names = BookmarkNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "_Table_Of_Contents_2"), names.end());
  // The scan from the top stops at the second table: regenerating the first lists "First" only.
  Caret(0, 1);
  ASSERT_EQ(Generate(Request()), 1);
}

TEST_F(TocTest, ExistingSettingsKeepTheOldInstructionAndRedefineTheEntryStyles) {
  BuildOutline({{1, TextPar("Head")}});
  TTocRequest request = Request(1, false);
  ASSERT_EQ(Generate(request), 1);
  // The entry is changed by hand: centred.
  doc_->Par(0)->Format[paAlignment] = 1;
  Caret(0, 1);
  TTocRequest again = Request(4, true);
  again.UseExistingSettings = true;
  ASSERT_EQ(Generate(again), 1);
  EXPECT_EQ(Fields(etField, kFieldToc)[0]->Instruction, u"TOC \\h \\o \"1-1\" \\n");
  EXPECT_TRUE(Fields(etField, kFieldPageRef).empty());
  EXPECT_EQ((*doc_->Styles)[doc_->Styles->FindById(siToc1)].ParDiff[paAlignment], 1);
  EXPECT_EQ(doc_->Par(0)->Format[paAlignment], 1);
}

// ---- Removal ----

TEST_F(TocTest, RemovalKeepsTheTextAndOnYesRemovesTheBookmarksInTheSameStep) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    Fresh();
    BuildOutline({{1, TextPar("Alpha")}, {2, TextPar("Beta")}});
    ASSERT_EQ(Generate(Request()), 2);
    const TDocImage generated = Image(*doc_);
    const int32_t operations = Operations();
    Caret(0, 1);
    doc_->SelTOCFields.Clear();
    TMessageRecorder boxes;
    boxes.Answer(yes ? mrYes : mrNo);
    doc_->PerformAction(kRemoveTocAction, TActionArgs());
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, kRemoveTocBookmarksMessage);
    EXPECT_EQ(boxes.Calls[0].Text,
              "Quorvane is removing a Table of Contents.\r\rWould you like the corresponding bookmarks to be "
              "removed too?");
    EXPECT_TRUE(Fields(etField, kFieldToc).empty());
    EXPECT_TRUE(Fields(etField, kFieldHyperlink).empty());
    EXPECT_TRUE(Fields(etField, kFieldPageRef).empty());
    EXPECT_EQ(Text(0).substr(0, 6), "Alpha\t");
    EXPECT_EQ(BookmarkNames().size(), yes ? 0u : 3u);
    EXPECT_EQ(Operations(), operations + (yes ? 4 : 1));
    doc_->Undo(false);
    EXPECT_EQ(Image(*doc_), generated);
    EXPECT_EQ(BookmarkNames().size(), 3u);
  }
}

TEST(TocTabs, NeedsTheTabUnlessTheTableIsThatOneRightStop) {
  struct Case {
    std::vector<uint32_t> stops;
    bool needs;
  };
  const Case cases[] = {
      {{}, true},
      {{PackTabStop(9000, tkRight, 1)}, false},
      {{PackTabStop(8000, tkRight, 1)}, false},  // not beyond the width
      {{PackTabStop(9500, tkRight, 1)}, true},
      {{PackTabStop(9000, tkLeft, 1)}, true},
      {{PackTabStop(9000, tkRight, 2)}, true},
      {{PackTabStop(100, tkLeft, 0), PackTabStop(9000, tkRight, 1)}, true},
  };
  TPar par;
  for (const Case& c : cases) {
    TTabTable table;
    for (uint32_t s : c.stops) table.Add(s);
    par.Format[paTabs] = TabManager().Intern(table);
    EXPECT_EQ(NeedsTOCTab(par, 9000, 1), c.needs) << c.stops.size();
  }
}

// ---- Built-in styles ----

TEST_F(TocTest, TocStylesComeFromTheTemplateFirstAndHeaderFooterGetTabs) {
  TDoc templ(false);
  StyleManagerDocStyles().AddBuiltinStyles(templ);
  auto toc1 = std::make_unique<TStyle>(templ.Styles, *StyleManager().TemplateStyle(siToc1));
  toc1->ParDiff[paLeftIndent] = 1000;
  templ.Styles->Add(std::move(toc1));
  StyleManager().AssignStyleIds(*templ.Styles);
  TTemplateShell shell;
  shell.Template = &templ;
  stand_.Shell.Held.insert(&templ);
  struct TRestore {
    IDocShell* Shell;
    TDoc& Template;
    ~TRestore() {
      SetDocShell(Shell);
      StyleManagerDocStyles().FreeStyleList(Template);
    }
  } restore{SetDocShell(&shell), templ};

  BuildOutline({{1, TextPar("A")}, {2, TextPar("B")}});
  ASSERT_EQ(Generate(Request(2)), 2);
  // TOC 1 from the template; TOC 2 made after it.
  EXPECT_EQ(LeftIndent(siToc1), 1000);
  EXPECT_EQ(LeftIndent(siToc1 + 1), 1240);
  EXPECT_GE(shell.Loads, 1);

  // Header and Footer: the template has none, so the built-in ones with their tabs.
  doc_->Caret = DocPosAt(0, 0);
  ImportMissingBuiltInStyles(*doc_);
  TPageSetup setup{};
  doc_->GetCaretPageSetup(setup);
  const int32_t width = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  for (int32_t id : {int32_t{siHeader}, int32_t{siFooter}}) {
    const int32_t index = doc_->Styles->FindById(id);
    ASSERT_GE(index, 0) << id;
    const TTabTable* tabs = TabManager().Table((*doc_->Styles)[index].ParDiff[paTabs]);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(UnpackTabStop((*tabs)[0]).Position, width / 2);
    EXPECT_EQ(UnpackTabStop((*tabs)[0]).Kind, tkCenter);
    EXPECT_EQ(UnpackTabStop((*tabs)[1]).Position, width);
    EXPECT_EQ(UnpackTabStop((*tabs)[1]).Kind, tkRight);
  }
}

}  // namespace
}  // namespace qv::test
