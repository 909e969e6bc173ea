// The document window's mouse through the headless window system: clicks, drags of the
// selection with their thresholds, double and triple clicks, the wheel, the right-button
// menu's sections and the scroll tip.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "DocKeysFixture.h"
#include "document/content/FieldUpdate.h"
#include "document/content/ListNumbering.h"
#include "document/editing/Deletion.h"
#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "document/editing/EditServices.h"
#include "document/model/FieldResults.h"
#include "document/model/Lists.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/CodePages.h"
#include "framework/Menus.h"
#include "platform/shell/Shell.h"
#include "framework/Forms.h"

namespace qv::test {
namespace {

// Stands in for the form's host: menus, drags and bar rebuilds are recorded and not carried out,
// while menu items and the mouse tool are supplied from here. Shown, Captions and the counters
// keep adding up, so a test that loops over cases has to clear them to see one case alone.
class TMouseHost : public TKeysHost {
 public:
  // The spelling menus' resources: each item's caption and command.
  void LoadMenuResource(TMenuItem* into, const std::string& name) override {
    static const std::map<std::string, std::vector<std::pair<std::string, int32_t>>> kMenus = {
        {"MSPLTWRD", {{"-", 812}, {"&Ignore All", 813}, {"Add to AutoCo&rrect", 0}, {"-", 818}, {"&Language", 0}, {"-", 820}}},
        {"MSPLTWRD_NOSUGG", {{"(no spelling suggestions)", 810}, {"&Ignore All", 813}, {"&Language", 0}, {"-", 820}}},
        {"HLINK", {{"&Edit...", 4541}, {"&Open", 4545}}},
    };
    const auto it = kMenus.find(name);
    // A name without an entry leaves the menu as it was, so a caller sees an empty menu and not an
    // error.
    if (it == kMenus.end()) return;
    for (const auto& [caption, command] : it->second) {
      auto* item = new TMenuItem(into->Owner());
      item->SetCaption(caption);
      // Tag carries the command number, which sets apart items whose captions are equal, such as
      // the separators 812, 818 and 820.
      item->Tag = command;
      into->Add(item);
    }
  }
  void TrackSpellingMenu(TPopupMenu& menu, TPoint anchor, const TRect&) override {
    // Unlike Shown, which gains an entry for each menu, this list holds just the latest spelling
    // menu. To prove that no spelling menu came up, a test must clear it before the click.
    SpellingCaptions.clear();
    for (int32_t i = 0; i < menu.Items()->GetCount(); ++i) SpellingCaptions.push_back(menu.Items()->GetItem(i)->Caption());
    SpellingAnchor = anchor;
  }
  int32_t MouseTool() override { return Tool; }
  void SetCaptionOverride(int32_t caption) override { Captions.push_back(caption); }
  std::vector<std::string> SpellingCaptions;
  TPoint SpellingAnchor{};
  int32_t Tool = 0;
  std::vector<int32_t> Captions;
  void ShowPopupSections(const std::vector<std::string>& sections, TPoint, const TRect*) override {
    Shown.push_back(sections);
  }
  void StartOleDrag(TDocForm&) override { ++OleDrags; }
  void SetSuggestionFlag() override { ++SuggestionFlags; }
  void RebuildMarkedCommandBars() override { ++BarRebuilds; }
  std::vector<std::vector<std::string>> Shown;
  int32_t OleDrags = 0;
  int32_t SuggestionFlags = 0;
  int32_t BarRebuilds = 0;
};

// Flags the word at the caret when it is one of the misspelt ones.
class TFlaggingSpeller : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc&, int32_t&) override { return {}; }
  void CheckRange(TDoc&, const TDocRange&) override {}
  bool LexiconCase(const std::u16string&, int32_t, std::u16string&) override { return false; }
  bool SpellingAtCaret(TDoc& doc, TSpellingContext& out) override {
    const TDocRun word = doc.WordAt(doc.Caret);
    // False means there is no word at the caret at all. A word that is missing from Suggestions
    // still returns true, with Flagged false.
    if (word.Length <= 0) return false;
    // The range stays in one paragraph and its end is exclusive: "beta" at offset 6 with length 4
    // gives 6 to 10.
    out.Range = {word.Pos, {word.Pos.Par, word.Pos.Offset + word.Length, 0, 0}};
    out.Language = 1033;
    const auto it = Suggestions.find(doc.RunText(word));
    // Being a key is what flags a word, not having suggestions. A word mapped to an empty list is
    // therefore misspelt with nothing to offer, which is how the tests reach the menu without
    // suggestions.
    out.Flagged = it != Suggestions.end();
    if (out.Flagged) out.Suggestions = it->second;
    return true;
  }
  std::map<std::string, std::vector<std::string>> Suggestions;
};

// Spelling as one types is on.
class TSpellingEditOptions : public IEditOptions {
 public:
  bool GroupUndo() const override { return true; }
  bool UndoAfterSave() const override { return true; }
  bool SpellAsYouType() const override { return true; }
};

// Answers shell opens at once and records them.
class TOpeningShell : public shell::IShell {
 public:
  // Installs itself for its own lifetime and puts the earlier shell back when destroyed. A local
  // instance in a test is enough, but nested ones must end in reverse order or a dead shell would
  // be put back.
  TOpeningShell() : previous_(shell::SetShell(this)) {}
  ~TOpeningShell() override { shell::SetShell(previous_); }
  void Open(const std::string& target, shell::TOpenDone done) override {
    Opened.push_back(target);
    // The callback runs before Open returns, so a test can check the result without polling;
    // PollResults has nothing left to deliver.
    if (done) done(shell::kOpenSucceeded);
  }
  int32_t PollResults() override { return 0; }
  std::vector<std::string> Opened;

 private:
  shell::IShell* previous_;
};

class DocFormMouseTest : public DocKeysTest {
 protected:
  // Puts the real paste, deletion, file format and style services in place, since drops and smart
  // spacing run through them. The edit options are fixed as well: with SelWholeWords off, a drag
  // can end inside a word, as the one over "delta eps" does.
  DocFormMouseTest() {
    RegisterPasteWorkers();
    RegisterDeletionWorkers();
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    SetDocFormHost(&mouseHost_);
    Options().Edit.DragDrop = true;
    Options().Edit.SelWholeWords = false;
    Options().Edit.SmartCutPaste = true;
    Options().Edit.CtrlClkToFollowHLink = true;
  }
  ~DocFormMouseTest() override {
    // The documents go while the style service that made their style lists is still in place.
    for (auto it = docs_.rbegin(); it != docs_.rend(); ++it) {
      // Pages are released while the document still exists, last document first. Emptying docs_
      // afterwards leaves the base class no document to destroy once the services have been
      // switched back.
      ReleasePages(**it);
      it->reset();
    }
    docs_.clear();
    Options().Edit = savedEdit_;
    SetDocStyles(previousStyles_);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
  }

  // The client point at the middle of the caret standing at the position.
  TPoint PointAt(TDocForm& form, TDoc& doc, int32_t par, int32_t offset) {
    // The caret is moved to the wanted position, measured, and put back, because the caret's own
    // layout is what yields the point. The selection survives this, and the drag tests rely on
    // that: they select first and ask for points afterwards.
    const TDocPos saved = doc.Caret;
    TDocPos pos{par, offset, 0, 0};
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, 0);
    ComputeCaretPoint(doc);
    const TPoint p = form.DocToViewPoint(doc.CaretPoint);
    TDocPos back = saved;
    LocatePosition(doc, back, false);
    SetCaretPosition(doc, back, 0);
    // One pixel right of the caret lands on the character that follows the position, and half the
    // caret's height keeps the point inside the line. The max keeps at least one pixel when the
    // height is 0 or 1.
    return {p.X + 1, p.Y + std::max(1, doc.CaretHeight / 2)};
  }
  TPoint Screen(TDocForm& form, TPoint client) {
    // The back end takes pointer positions in screen coordinates. The point was passed by value,
    // so the conversion does not reach the caller's copy.
    win::ClientToScreen(form.Handle(), client);
    return client;
  }
  void Move(TDocForm& form, TPoint client) {
    // Messages are pumped after each injected event, so the form has handled it before the next
    // event or expectation. Without this, several moves would still be waiting when the test looks
    // at the state.
    backend_->InjectMouseMove(Screen(form, client));
    app_->ProcessMessages();
  }
  void Button(bool down, uint8_t button = VK_LBUTTON) {
    // The button acts wherever the pointer was last moved, so a Move has to come first.
    backend_->InjectMouseButton(button, down);
    app_->ProcessMessages();
  }
  void Click(TDocForm& form, TPoint client) {
    // The clock is not advanced here. Two calls in a row at one point therefore count as a double
    // click, and tests that want separate clicks advance 1000 ms in between.
    Move(form, client);
    Button(true);
    Button(false);
  }
  static std::string Selected(TDoc& doc) {
    if (!doc.HasSelection()) return {};
    // Covers the first range alone, which is enough for text selections; table selections with
    // several ranges go through SelectedCells.
    return doc.RangeText(doc.Selection->Range(0));
  }
  // "alpha beta gamma" / "delta epsilon" with "beta" selected.
  TDocForm& WithBetaSelected(TDoc& doc) {
    Build(doc, {"alpha beta gamma", "delta epsilon"});
    TDocForm& form = Shown(doc, 400, 300);
    // The end is exclusive: "beta" fills offsets 6 to 9, so the selection runs from 6 to 10.
    // Offset 7 is thus inside it, and the drag tests press there.
    SetSelection(doc, 0, 6, 0, 10, 0);
    return form;
  }

  // "go " [HYPERLINK "http://a.org" "here"] " now" [PAGEREF "p"] / "second line" (the
  // PAGEREF field on request).
  TField* WithLink(TDoc& doc, bool pageRef = false) {
    // The fields are created before the text because the builder marks their places by reference.
    // Adding a field to doc.Fields hands it over; the PAGEREF field is deleted here when it was
    // not asked for, as nothing else would own it.
    auto* link = new TField(etField, kFieldHyperlink);
    link->Instruction = u"HYPERLINK \"http://a.org\"";
    auto* ref = new TField(etField, kFieldPageRef);
    ref->Instruction = u"PAGEREF x";
    BuildWith(doc, [&](TDocBuilder& b) {
      TParBuilder& p = b.Par().Text("go ").Open(*link).Text("here").Close(*link).Text(" now");
      if (pageRef) p.Open(*ref).Text("p").Close(*ref);
      p.End();
      b.Par("second line");
    });
    doc.Fields.Add(link);
    if (pageRef)
      doc.Fields.Add(ref);
    else
      delete ref;
    // Runs last, when both the text and the field list are complete, so that the index covers
    // them.
    UpdateFieldIndex(doc);
    return link;
  }
  // A bulleted list whose paragraph is the paragraph.
  void Bulleted(TDoc& doc, int32_t par) {
    auto* list = new TAutoList;
    // With Simple set, just the first level is filled in. The paragraph does not point at the list
    // but stores its handle as a number, so the list has to belong to the same document.
    list->Simple = 1;
    list->Levels[0].NumberFormat = lnBullet;
    list->Levels[0].Text = u"\u2022";
    doc.Lists.Add(list);
    doc.Par(par)->Format[paList] = static_cast<int32_t>(list->Handle());
  }

  // The first window point (row by row) whose hit test passes the check.
  template <class F>
  TPoint FindPoint(TDocForm& form, F check) {
    // Asks the form's own hit test pixel by pixel, so a test can name a zone by its meaning
    // without working out coordinates. The first match is the topmost one, and the leftmost on
    // that row, often right at the zone's edge.
    const TRect v = form.ViewRect();
    for (int32_t y = v.Top; y < v.Bottom; ++y)
      for (int32_t x = v.Left; x < v.Right; ++x) {
        // A fresh result for each pixel keeps a flag or pointer set for one point from being taken
        // for the next one's.
        THitTest hit;
        form.HitTest(x, y, hit);
        if (check(hit)) return {x, y};
      }
    // Marks the test as failed without stopping it, since a function that returns a value cannot
    // use ASSERT. The caller then goes on with a point outside the client area.
    ADD_FAILURE() << "no such point";
    return {-1, -1};
  }
  // ParLength counts the paragraph's end mark, hence the minus one: "alpha beta gamma" has 16
  // characters and length 17. The first paragraph with exactly this text wins, and -1 means there
  // is none.
  static int32_t ParOf(TDoc& doc, const std::string& text) {
    for (int32_t p = 0; p < doc.ParCount(); ++p)
      if (doc.RangeText({{p, 0, 0, 0}, {p, doc.ParLength(p) - 1, 0, 0}}) == text) return p;
    return -1;
  }
  // The selected paragraphs' texts, range by range.
  static std::vector<std::string> SelectedCells(TDoc& doc) {
    std::vector<std::string> out;
    if (!doc.HasSelection()) return out;
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
      const TDocRange r = doc.Selection->Range(i);
      // Lists every paragraph a range touches, with its whole text even if the range covers a
      // part. Empty paragraphs are left out, so the result can be compared with the cell texts
      // alone.
      for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
        const std::string t = doc.RangeText({{p, 0, 0, 0}, {p, doc.ParLength(p) - 1, 0, 0}});
        if (!t.empty()) out.push_back(t);
      }
    }
    return out;
  }

  TMouseHost mouseHost_;
  // Initialised before the constructor's body runs, so it holds the options as they were before
  // that body changes them. Moving the copy below those assignments would make the destructor
  // restore the test's values.
  TEditOptions savedEdit_ = Options().Edit;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
};

TEST_F(DocFormMouseTest, APlainClickPlacesTheCaretAndAPressOffEveryPageChangesNothing) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Click(form, PointAt(form, doc, 1, 6));
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 6);
  EXPECT_FALSE(form.HasState(dfsMouseSelecting));
  // Outside the page (the grey around it) and off the window: a click, and a drag from
  // there across the text.
  SetSelection(doc, 0, 0, 0, 5, 0);
  // The points are the grey corner at the top left, the one at the bottom right, and a place 30
  // pixels left of the window. The earlier selection "alpha" has to outlast both a click and a
  // drag from each.
  for (const TPoint p : {TPoint{2, 2}, TPoint{395, 295}, TPoint{-30, 40}}) {
    // Keeps the click from pairing with the last press of the round before as a double click.
    backend_->Advance(1000);
    Click(form, p);
    EXPECT_EQ(Selected(doc), "alpha") << p.X;
    Move(form, p);
    Button(true);
    Move(form, PointAt(form, doc, 1, 3));
    Button(false);
    EXPECT_EQ(Selected(doc), "alpha") << p.X;
    // Tests both bits at once: a press off the page must start neither a text selection nor a drag
    // of the existing one, even after the pointer has come back over the text.
    EXPECT_EQ(form.State() & (dfsMouseSelecting | dfsSelectionDrag), 0u);
  }
}

TEST_F(DocFormMouseTest, DraggingAcrossTextSelectsFromThePressPoint) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Move(form, PointAt(form, doc, 0, 6));
  Button(true);
  // Two moves check that the far end follows the pointer while the press point stays fixed: 6 to 8
  // first, then 6 to 10, which is "beta".
  Move(form, PointAt(form, doc, 0, 8));
  Move(form, PointAt(form, doc, 0, 10));
  Button(false);
  EXPECT_EQ(Selected(doc), "beta");
  EXPECT_FALSE(form.HasState(dfsMouseSelecting));
  // The release must also give up the mouse capture, or later mouse input would keep going to this
  // window.
  EXPECT_EQ(win::GetCapture(), win::HWND());
}

// Records which documents' windows were brought to the front.
class TActivatingFieldShell : public IFieldShell {
 public:
  void LeaveHeaderFooterEditing(TDoc&) override {}
  void RefreshHeaderFooterEditing(TDoc&) override {}
  void ActivateWindow(TDoc& doc) override { Activated.push_back(&doc); }
  void Redraw(TDoc&) override {}
  std::vector<TDoc*> Activated;
};

TEST_F(DocFormMouseTest, DraggingTheSelectionActivatesItsDocumentWhenAnotherIsActive) {
  TActivatingFieldShell fields;
  // The recorder is a local object, so it has to be taken out again before the function returns.
  // The body uses EXPECT throughout, as a failed ASSERT would return early and leave a dangling
  // shell installed.
  IFieldShell* previous = SetFieldShell(&fields);
  TDoc& doc = NewDoc();
  TDocForm& form = WithBetaSelected(doc);
  // Makes the shell report this document as not the active one, the condition under which a
  // starting drag has to bring its window forward.
  shell_.Inactive = &doc;
  const TPoint press = PointAt(form, doc, 0, 7);
  Move(form, press);
  Button(true);
  Move(form, {press.X + 1, press.Y});
  EXPECT_TRUE(fields.Activated.empty());  // below the threshold nothing is dragged
  Move(form, {press.X + 3, press.Y});
  EXPECT_EQ(fields.Activated, std::vector<TDoc*>{&doc});
  shell_.Inactive = nullptr;
  Move(form, {press.X + 6, press.Y});
  EXPECT_EQ(fields.Activated.size(), 1u);  // the active document is left as it is
  Button(false);
  SetFieldShell(previous);
}

// One pixel of movement is still a click, two make a drag. The press itself changes nothing
// visible, because the form cannot yet know which of the two it will be.
TEST_F(DocFormMouseTest, APressInsideTheSelectionStartsADragOnlyFromTwoPixels) {
  const struct {
    int32_t Dx;
    bool Drags;
  } cases[] = {{1, false}, {2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dx);
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    const TPoint press = PointAt(form, doc, 0, 7);
    Move(form, press);
    Button(true);
    // The state is set by the press, before any movement. What the threshold decides is
    // PendingClick: while it holds, the release acts as a plain click and drops the selection.
    EXPECT_TRUE(form.HasState(dfsSelectionDrag));
    EXPECT_EQ(Selected(doc), "beta");
    Move(form, {press.X + c.Dx, press.Y});
    EXPECT_EQ(form.Gesture.PendingClick, !c.Drags);
    EXPECT_EQ(form.DragAnnounced, c.Drags);
    Button(false);
    if (!c.Drags) {
      // The selection goes; the caret stays at the press point.
      EXPECT_FALSE(doc.HasSelection());
      EXPECT_EQ(doc.Caret.Offset, 7);
    }
    // Neither case may edit the text; the drag of two pixels is released over the selection
    // itself.
    EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, 16, 0, 0}}), "alpha beta gamma");
  }
}

TEST_F(DocFormMouseTest, ADropOnTheSelectionsEndCopiesOnlyWithCtrl) {
  const struct {
    bool Copy;
    const char* Text;
  } cases[] = {{false, "alpha beta gamma"}, {true, "alpha beta beta gamma"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Copy);
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    const TPoint press = PointAt(form, doc, 0, 7);
    if (c.Copy) backend_->InjectKey(VK_CONTROL, true);
    Move(form, press);
    Button(true);
    Move(form, PointAt(form, doc, 1, 3));  // a real drag elsewhere first
    Move(form, PointAt(form, doc, 0, 10));  // back onto the selection's end
    Button(false);
    // Ctrl stays down until after the release, so the drop still sees it and copies.
    if (c.Copy) backend_->InjectKey(VK_CONTROL, false);
    app_->ProcessMessages();
    EXPECT_EQ(doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}), c.Text);
    EXPECT_FALSE(form.HasState(dfsDropCaretShown));
  }
}

TEST_F(DocFormMouseTest, LeavingTheClientAreaPastTheDragMarginStartsTheOleDrag) {
  // Ties the cases below to the margin: with 2, a pointer at x = -2 is still within it and x = -3
  // is the first beyond. If the margin changes, the test stops here and not with a puzzling count.
  ASSERT_EQ(TDocForm::DragMargin(), 2);
  const struct {
    int32_t Beyond;
    int32_t Drags;
  } cases[] = {{2, 0}, {3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Beyond);
    mouseHost_.OleDrags = 0;
    TDoc& doc = NewDoc();
    TDocForm& form = WithBetaSelected(doc);
    // Away from the screen's edge, which the pointer cannot pass.
    form.SetBounds(100, 100, 400, 300);
    app_->ProcessMessages();
    const TPoint press = PointAt(form, doc, 0, 7);
    Move(form, press);
    Button(true);
    // Five pixels inside the window first turn the press into a drag; leaving the window matters
    // only from then on.
    Move(form, {press.X + 5, press.Y});
    Move(form, {-c.Beyond, press.Y});
    EXPECT_EQ(mouseHost_.OleDrags, c.Drags);
    Button(false);
  }
}

// The third click takes the paragraph only if it comes soon enough and after at most two moves.
// Otherwise it is a plain click, which drops the word's selection, so the expected text is empty.
TEST_F(DocFormMouseTest, AThirdClickCountsWithinTheDoubleClickTimeAndTwoMoves) {
  const struct {
    int32_t Wait;
    int32_t Moves;
    bool Paragraph;
  } cases[] = {{100, 0, true}, {100, 2, true}, {100, 3, false}, {600, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Wait << " ms, " << c.Moves << " moves");
    TDoc& doc = NewDoc();
    Build(doc, {"alpha beta gamma", "delta epsilon"});
    TDocForm& form = Shown(doc, 400, 300);
    const TPoint p = PointAt(form, doc, 0, 7);
    backend_->Advance(1000);
    Click(form, p);
    backend_->Advance(50);
    Click(form, p);
    EXPECT_EQ(Selected(doc), "beta");
    // The moves end back on the point, so that the click itself adds none.
    for (int32_t i = 0; i < c.Moves; ++i) Move(form, {p.X, i + 1 == c.Moves ? p.Y : p.Y + i + 1});
    backend_->Advance(static_cast<uint32_t>(c.Wait));
    Click(form, p);
    EXPECT_EQ(Selected(doc), c.Paragraph ? "alpha beta gamma" : "") << Selected(doc);
  }
}

TEST_F(DocFormMouseTest, TheWheelScrollsOncePerStartedNotchAndCtrlShiftDoesNothing) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  // A notch is 120 units and a started one counts in full: -240 gives two scrolls and -60 still
  // gives one. Ctrl with Shift gives none.
  const struct {
    int32_t Delta;
    uint8_t Keys[2];
    int32_t Scrolls;
  } cases[] = {{-240, {0, 0}, 2}, {-60, {0, 0}, 1}, {-120, {VK_CONTROL, VK_SHIFT}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Delta);
    // Starts each case well below the top, so that its scrolling is measured from the same place.
    doc.ScrollTo({0, 400});
    form.WheelScrolls = 0;
    // A copy taken before the wheel turns; the equal list afterwards shows that no command ran,
    // neither for plain scrolling nor for Ctrl with Shift.
    const std::vector<int32_t> executed = cmd_.Executed;
    for (uint8_t k : c.Keys)
      if (k) backend_->InjectKey(k, true);
    Move(form, {100, 100});
    backend_->InjectWheel(c.Delta);
    app_->ProcessMessages();
    for (uint8_t k : c.Keys)
      if (k) backend_->InjectKey(k, false);
    app_->ProcessMessages();
    EXPECT_EQ(form.WheelScrolls, c.Scrolls);
    EXPECT_EQ(doc.ScrollY > 400, c.Scrolls > 0);
    EXPECT_EQ(cmd_.Executed, executed);
  }
}

TEST_F(DocFormMouseTest, ARightClickOnTextShowsTheClipboardAndTextSections) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  Move(form, PointAt(form, doc, 1, 2));
  Button(true, VK_RBUTTON);
  Button(false, VK_RBUTTON);
  ASSERT_EQ(mouseHost_.Shown.size(), 1u);
  EXPECT_EQ(mouseHost_.Shown[0], (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
  // With no selection in the way, the right press also moves the caret to the clicked place, so
  // the menu's commands apply there.
  EXPECT_EQ(doc.Caret.Par, 1);
  EXPECT_EQ(doc.Caret.Offset, 2);
}

TEST_F(DocFormMouseTest, TheScrollTipShowsOnlyForSeveralPagesAndNeverNarrows) {
  TDoc& one = NewDoc();
  Build(one, {"short"});
  TDocForm& single = Shown(one, 300, 240);
  // A document that fits on one page gets no tip window at all.
  single.ScrollTrackTip(nullptr, 0);
  EXPECT_EQ(single.ScrollTipWindow(), nullptr);
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  form.ScrollTrackTip(nullptr, 1000);
  ASSERT_NE(form.ScrollTipWindow(), nullptr);
  const std::u16string first = form.ScrollTipText();
  EXPECT_EQ(first.substr(0, 5), u"Page ");
  EXPECT_NE(first, u"Page 1");
  const int32_t width = form.ScrollTipWidth();
  EXPECT_GT(width, 0);
  form.ScrollTrackTip(nullptr, 0);
  EXPECT_EQ(form.ScrollTipText(), u"Page 1");
  // The text has just gone back to "Page 1", yet the width from the earlier position is kept, so
  // the tip does not shrink while the thumb is dragged.
  EXPECT_EQ(form.ScrollTipWidth(), width);
  form.FreeTrackTip(nullptr);
  EXPECT_EQ(form.ScrollTipWindow(), nullptr);
  EXPECT_FALSE(form.HasState(dfsScrollTipShown));
}

TEST_F(DocFormMouseTest, AScriptedSessionEditsAndUndoesThroughTheMouse) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  auto text = [&] {
    return doc.RangeText({{0, 0, 0, 0}, {0, doc.ParLength(0) - 1, 0, 0}}) + "|" +
           doc.RangeText({{1, 0, 0, 0}, {1, doc.ParLength(1) - 1, 0, 0}});
  };
  Click(form, PointAt(form, doc, 0, 3));
  EXPECT_EQ(doc.Caret.Offset, 3);
  // A drag across "delta eps".
  backend_->Advance(1000);
  Move(form, PointAt(form, doc, 1, 0));
  Button(true);
  Move(form, PointAt(form, doc, 1, 9));
  Button(false);
  EXPECT_EQ(Selected(doc), "delta eps");
  // A triple click takes the paragraph.
  backend_->Advance(1000);
  const TPoint gamma = PointAt(form, doc, 0, 12);
  Click(form, gamma);
  backend_->Advance(50);
  Click(form, gamma);
  backend_->Advance(50);
  Click(form, gamma);
  EXPECT_EQ(Selected(doc), "alpha beta gamma");
  EXPECT_EQ(text(), "alpha beta gamma|delta epsilon");
  // Double click on "beta", then drag it before "epsilon".
  backend_->Advance(1000);
  const TPoint beta = PointAt(form, doc, 0, 7);
  Click(form, beta);
  backend_->Advance(50);
  Click(form, beta);
  ASSERT_EQ(Selected(doc), "beta");
  // Without this pause the press would count as a third click and take the whole paragraph, and
  // "beta" alone could no longer be dragged.
  backend_->Advance(1000);
  Move(form, beta);
  Button(true);
  // Four pixels pass the drag threshold before the pointer heads for offset 6 of the second
  // paragraph, just before "epsilon".
  Move(form, {beta.X + 4, beta.Y});
  Move(form, PointAt(form, doc, 1, 6));
  Button(false);
  EXPECT_EQ(text(), "alpha gamma|delta beta epsilon");
  // A single undo brings back both paragraphs, so the removal and the insertion of a drop have to
  // form one undo step. The spaces that the smart cut and paste adjusted are restored with it.
  doc.Undo(true);
  EXPECT_EQ(text(), "alpha beta gamma|delta epsilon");
}

TEST_F(DocFormMouseTest, CtrlClickFollowsALinkOnlyWhenReleasedOnThePressPoint) {
  TOpeningShell opened;
  const struct {
    bool Ctrl;
    int32_t Off;
    size_t Opens;
  } cases[] = {{false, 0, 0}, {true, 0, 1}, {true, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ctrl << " " << c.Off);
    opened.Opened.clear();
    TDoc& doc = NewDoc();
    WithLink(doc);
    TDocForm& form = Shown(doc, 400, 300);
    const TPoint p = PointAt(form, doc, 0, 5);
    if (c.Ctrl) backend_->InjectKey(VK_CONTROL, true);
    Move(form, p);
    Button(true);
    if (c.Off) Move(form, {p.X + c.Off, p.Y});
    Button(false);
    if (c.Ctrl) backend_->InjectKey(VK_CONTROL, false);
    app_->ProcessMessages();
    EXPECT_EQ(opened.Opened.size(), c.Opens);
    if (!c.Ctrl) {
      EXPECT_EQ(doc.Caret.Offset, 5);  // a plain click places the caret
      EXPECT_FALSE(doc.HasSelection());
    }
  }
}

TEST_F(DocFormMouseTest, ALinksTipNamesItsTargetAndTheCtrlClick) {
  TDoc& doc = NewDoc();
  WithLink(doc);
  TDocForm& form = Shown(doc, 400, 300);
  THintInfo info;
  info.CursorPos = PointAt(form, doc, 0, 5);
  // The form fills in the structure whose address travels in the message. A result of 0 lets the
  // tip appear, anything else suppresses it, as for the plain text below.
  EXPECT_EQ(form.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, u"http://a.org\r\rUse Ctrl+Click to follow hyperlink");
  EXPECT_EQ(info.ReshowTimeout, 50);
  // Plain text has no tip.
  THintInfo plain;
  plain.CursorPos = PointAt(form, doc, 1, 2);
  EXPECT_NE(form.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&plain)), 0);
}

TEST_F(DocFormMouseTest, ADoubleClickOnAMarkBeforeAWordSelectsTheMarkAlone) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha,beta gamma"});
  TDocForm& form = Shown(doc, 400, 300);
  const struct {
    const char* Name;
    std::function<bool(const THitTest&)> At;
    const char* Selected;
  } cases[] = {
      {"the comma's right half", [](const THitTest& h) { return h.PrevChar.Offset == 5 && h.Pos.Offset == 6; }, ","},
      {"the word after it", [](const THitTest& h) { return h.PrevChar.Offset == 7 && h.Pos.Offset == 8; }, "beta"},
      {"the word's last letter", [](const THitTest& h) { return h.PrevChar.Offset == 4 && h.Pos.Offset == 5; }, "alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPoint p = FindPoint(form, [&](const THitTest& h) { return h.Pos.Par == 0 && c.At(h); });
    backend_->Advance(1000);
    Click(form, p);
    backend_->Advance(50);
    Click(form, p);
    EXPECT_EQ(Selected(doc), c.Selected);
  }
  // These were left clicks alone, so the marked bars are rebuilt for them too and not just for the
  // right button.
  EXPECT_GT(mouseHost_.BarRebuilds, 0);
}

TEST_F(DocFormMouseTest, ABookmarkLinksTipSkipsATypedNumberAndShowsTheListLabel) {
  const struct {
    const char* Name;
    bool Numbered;
    const char* Text;
    std::u16string Tip;
  } cases[] = {
      {"typed number", false, "1. Intro here", u"Intro here"},
      {"list label", true, "Target text", u"1. Target text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDoc& doc = NewDoc();
    auto* link = new TField(etField, kFieldHyperlink);
    link->Instruction = u"HYPERLINK \\l \"t\"";
    auto* mark = new TField(etBookmark, 0);
    mark->Instruction = u"t";
    BuildWith(doc, [&](TDocBuilder& b) {
      b.Par().Text("go ").Open(*link).Text("there").Close(*link).End();
      b.Par().Open(*mark).Text(c.Text).Close(*mark).End();
    });
    doc.Fields.Add(link);
    doc.Fields.Add(mark);
    if (c.Numbered) {
      auto* list = new TAutoList;
      list->Simple = 1;
      list->Levels[0].NumberFormat = lnDecimal;
      // The length is given because the text begins with a zero character, the place of the first
      // level's number; built from the pointer alone, the string would end at once and be empty.
      list->Levels[0].Text = std::u16string(u"\0.", 2);
      doc.Lists.Add(list);
      doc.Par(1)->Format[paList] = static_cast<int32_t>(list->Handle());
      doc.Par(1)->Format[paListLevel] = 0;
      // The label is worked out here, so the list and the paragraph's format must be set before.
      // The tip reads the finished label, "1. " with its space.
      RenumberLists(doc);
      ASSERT_EQ(doc.Par(1)->ListLabelText(), u"1. ");
    }
    UpdateFieldIndex(doc);
    TDocForm& form = Shown(doc, 400, 300);
    THintInfo info;
    info.CursorPos = PointAt(form, doc, 0, 5);
    EXPECT_EQ(form.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.HintStr, c.Tip + u"\r\rUse Ctrl+Click to follow hyperlink");
  }
}

TEST_F(DocFormMouseTest, ARightClickCollectsListAndFieldSectionsInTheirOrder) {
  TDoc& doc = NewDoc();
  WithLink(doc, true);
  Bulleted(doc, 0);
  TDocForm& form = Shown(doc, 400, 300);
  // In the bulleted paragraph: the list's section after the text's.
  Move(form, PointAt(form, doc, 0, 1));
  Button(true, VK_RBUTTON);
  Button(false, VK_RBUTTON);
  // Inside a selection holding a field and a link: FIELD and HLINK share one separator.
  SetSelection(doc, 0, 0, 0, doc.ParLength(0) - 1, 0);
  backend_->Advance(1000);  // not a double click
  Move(form, PointAt(form, doc, 0, 1));
  Button(true, VK_RBUTTON);
  Button(false, VK_RBUTTON);
  ASSERT_EQ(mouseHost_.Shown.size(), 2u);
  EXPECT_EQ(mouseHost_.Shown[0], (std::vector<std::string>{"CLIPBRD", "", "TXTFMT", "", "BLIST"}));
  EXPECT_EQ(mouseHost_.Shown[1],
            (std::vector<std::string>{"CLIPBRD", "", "TXTFMT", "", "FIELD", "HLINK", "", "BLIST"}));
}

TEST_F(DocFormMouseTest, ShiftF10OnASelectionWithTheCaretOutsideMovesItIntoTheLastRange) {
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma", "delta epsilon"});
  TDocForm& form = Shown(doc, 400, 300);
  SetSelection(doc, 0, 6, 0, 10, 0);
  // Puts the caret in the second paragraph while "beta" stays selected in the first, a state that
  // the keyboard menu has to resolve before it opens.
  TDocPos outside{1, 3, 0, 0};
  LocatePosition(doc, outside, false);
  SetCaretPosition(doc, outside, 0);
  ASSERT_TRUE(doc.HasSelection());
  Chord(VK_SHIFT, VK_F10);
  EXPECT_EQ(doc.Caret.Par, 0);
  // The range is 6 to 10 with an exclusive end, so its last inner position is 9. At 10 the caret
  // would stand behind the selection.
  EXPECT_EQ(doc.Caret.Offset, 9);
  ASSERT_EQ(mouseHost_.Shown.size(), 1u);
  EXPECT_EQ(mouseHost_.Shown[0], (std::vector<std::string>{"CLIPBRD", "", "TXTFMT"}));
  // The state and the caret rectangle serve the menu while it is open, and both must be gone
  // afterwards.
  EXPECT_FALSE(form.HasState(dfsKeyboardContextMenu));
  EXPECT_EQ(form.KeyMenuCaretRect, nullptr);
}

TEST_F(DocFormMouseTest, AFlaggedWordGetsTheSpellingMenuWithItsSuggestions) {
  TFlaggingSpeller speller;
  ISpellHooks* previous = SetSpellHooks(&speller);
  TSpellingEditOptions editOptions;
  IEditOptions* previousOptions = SetEditOptions(&editOptions);
  const uint16_t flags = Options().Spellcheck.Flags2;
  Options().Spellcheck.Flags2 = 0x01F0;
  // "beta" has two suggestions, "here" has none but is still flagged, and "second" is missing and
  // so counts as correct.
  speller.Suggestions = {{"beta", {"bet", "beta2"}}, {"gamma", {}}, {"here", {}}};
  const struct {
    int32_t Par;
    int32_t Offset;
    std::vector<std::string> Captions;
  } cases[] = {
      {0, 4, {"-", "&Ignore All", "Add to AutoCo&rrect", "-", "&Language", "-"}},  // "here": in a link
      {1, 2, {}},  // "second" is not flagged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Offset);
    mouseHost_.SpellingCaptions.clear();
    mouseHost_.Shown.clear();
    TDoc& doc = NewDoc();
    WithLink(doc);
    TDocForm& form = Shown(doc, 400, 300);
    Move(form, PointAt(form, doc, c.Par, c.Offset));
    Button(true, VK_RBUTTON);
    Button(false, VK_RBUTTON);
    // A word that is not flagged gets the ordinary menu through ShowPopupSections. The two menus
    // exclude each other, and both branches check that the other one stayed away.
    if (c.Par == 1) {
      EXPECT_TRUE(mouseHost_.SpellingCaptions.empty());
      EXPECT_EQ(mouseHost_.Shown.size(), 1u);
      continue;
    }
    ASSERT_FALSE(mouseHost_.SpellingCaptions.empty());
    // This caption exists only in the MSPLTWRD_NOSUGG resource, so it shows which of the two
    // spelling menus was loaded.
    EXPECT_EQ(mouseHost_.SpellingCaptions.front(), "(no spelling suggestions)");
    EXPECT_EQ(mouseHost_.SuggestionFlags, 0);
    // The link's items follow the spelling ones after a separator.
    const std::vector<std::string>& got = mouseHost_.SpellingCaptions;
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()), (std::vector<std::string>{"-", "&Edit...", "&Open"}));
    EXPECT_TRUE(mouseHost_.Shown.empty());
  }
  // Suggestions stand before their placeholder, once as replacements and once as AutoCorrect
  // choices.
  TDoc& doc = NewDoc();
  Build(doc, {"alpha beta gamma"});
  TDocForm& form = Shown(doc, 400, 300);
  mouseHost_.SpellingCaptions.clear();
  Move(form, PointAt(form, doc, 0, 7));
  Button(true, VK_RBUTTON);
  Button(false, VK_RBUTTON);
  const std::vector<std::string>& got = mouseHost_.SpellingCaptions;
  ASSERT_GE(got.size(), 8u);
  // The resource's items are a separator, Ignore, AutoCorrect, another separator and two more.
  // "bet" and "beta2" go in before the first separator and again before the second, which makes
  // eight entries up to that point.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 8),
            (std::vector<std::string>{"bet", "beta2", "-", "&Ignore All", "Add to AutoCo&rrect", "bet", "beta2", "-"}));
  EXPECT_EQ(mouseHost_.SuggestionFlags, 1);  // the main window is told there are suggestions
  EXPECT_GT(mouseHost_.BarRebuilds, 0);      // every right press rebuilds the marked bars first
  Options().Spellcheck.Flags2 = flags;
  SetEditOptions(previousOptions);
  SetSpellHooks(previous);
}

TEST_F(DocFormMouseTest, TableZonesSelectCellsColumnsAndRowsAndCtrlTogglesThem) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    b.Par("before");
    b.Row(600, {1800, 3000}, {{"a1"}, {"b1"}});
    b.Row(600, {1800, 3000}, {{"a2"}, {"b2"}});
    b.Par("after");
  });
  TDocForm& form = Shown(doc, 400, 300);
  const int32_t b2 = ParOf(doc, "b2");
  const int32_t a1 = ParOf(doc, "a1");
  ASSERT_GE(b2, 0);
  // The zone is passed as a pointer to the flag to look at, so one search serves cells and
  // columns. Points on a cell border or an insertion mark are skipped, so that the press is taken
  // for the zone alone.
  auto zoneOf = [&](int32_t par, bool THitTest::*zone) {
    return FindPoint(form, [&](const THitTest& h) {
      return h.*zone && h.Cell && h.Cell->CellRange.Start.Par == par && h.CellBorder == cbNone &&
             h.InsertionMark.Kind == imNone;
    });
  };
  const struct {
    const char* Name;
    int32_t Par;
    bool THitTest::*Zone;
    std::vector<std::string> Cells;
  } cases[] = {
      {"cell", b2, &THitTest::InCellZone, {"b2"}},
      {"column", a1, &THitTest::InColumnZone, {"a1", "a2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    backend_->Advance(1000);
    Click(form, zoneOf(c.Par, c.Zone));
    EXPECT_EQ(SelectedCells(doc), c.Cells);
  }
  // Ctrl adds a cell, and takes it out again.
  backend_->Advance(1000);
  Click(form, zoneOf(b2, &THitTest::InCellZone));
  backend_->InjectKey(VK_CONTROL, true);
  backend_->Advance(1000);
  Click(form, zoneOf(a1, &THitTest::InCellZone));
  // The ranges come in document order and not in the order of the clicks: "b2" was selected first
  // but is listed second.
  EXPECT_EQ(SelectedCells(doc), (std::vector<std::string>{"a1", "b2"}));
  // Ctrl is still held; the pause makes this a second single click on "a1", which toggles the cell
  // off and leaves "b2".
  backend_->Advance(1000);
  Click(form, zoneOf(a1, &THitTest::InCellZone));
  backend_->InjectKey(VK_CONTROL, false);
  app_->ProcessMessages();
  EXPECT_EQ(SelectedCells(doc), (std::vector<std::string>{"b2"}));
}

TEST_F(DocFormMouseTest, TheScrollTipCutsLongHeadingsAndIndentsNestedOnes) {
  TDoc& doc = NewDoc();
  const std::string longTitle(130, 'x');
  std::vector<std::string> texts(60, "line of text");
  texts[0] = "Chapter";
  texts[1] = longTitle;
  Build(doc, texts);
  ASSERT_NE(doc.Styles, nullptr);
  auto heading = [&](int32_t id) {
    auto style = std::make_unique<TStyle>(doc.Styles);
    style->StyleId = id;
    // The list takes over the style, and the value that Add returns is what a paragraph stores
    // under paStyle.
    return doc.Styles->Add(std::move(style));
  };
  if (doc.Styles->Count() == 0) heading(0);  // "Normal" for the body text
  const int32_t h1 = heading(1);
  const int32_t h2 = heading(2);
  // Paragraph 0 a chapter, paragraph 1 a section with a long title.
  doc.Par(0)->Format[paStyle] = h1;
  doc.Par(1)->Format[paStyle] = h2;
  // The styles were assigned after the document was built, so the pages are laid out again before
  // their rectangles are used.
  PaginateAll(doc);
  ArrangePages(doc);
  TDocForm& form = Shown(doc, 300, 240);
  // More than two pages must exist, because page index 2 is used below; counted from zero, it is
  // the page the tip calls "Page 3".
  ASSERT_GT(LaidOutPages(doc), 2);
  TRect second;
  GetPageRect(doc, 2, second);
  const std::u16string tip = form.ScrollTipTextAt(second.Top);
  const size_t line1 = tip.find(u'\r');
  ASSERT_NE(line1, std::u16string::npos);
  const size_t line2 = tip.find(u'\r', line1 + 1);
  ASSERT_NE(line2, std::u16string::npos);
  EXPECT_EQ(tip.substr(0, line1), u"Page 3");
  // Both headings stand in the first two paragraphs, so the tip for the third page has to look
  // back for the chapter and section it belongs to.
  EXPECT_EQ(tip.substr(line1 + 1, line2 - line1 - 1), u"Chapter");
  const std::u16string nested = tip.substr(line2 + 1);
  EXPECT_EQ(nested.substr(0, 8), u"       x");  // seven spaces for the line above
  EXPECT_EQ(nested.back(), u'\u2026');
  // Seven spaces of indent, then at most 101 characters: up to 100 of the title's 130 letters and
  // the ellipsis.
  EXPECT_LE(nested.size(), 7u + 101u);
}

TEST_F(DocFormMouseTest, NoteReferencesShowTheirTextAsATipAndADoubleClickGoesThere) {
  TDoc& doc = NewDoc();
  BuildWith(doc, [](TDocBuilder& b) {
    TParBuilder& p = b.Par().Text("see");
    b.Note(p, "the note text");
    p.Text(" here").End();
  });
  UpdateFieldIndex(doc);
  TDocForm& form = Shown(doc, 400, 300);
  // The mark is looked up by hit test, as it is drawn between "see" and " here" and is not part of
  // the text given to the builder.
  const TPoint mark = FindPoint(form, [](const THitTest& h) { return h.NoteRefField != nullptr; });
  THintInfo info;
  info.CursorPos = mark;
  EXPECT_EQ(form.Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, u"the note text");
  EXPECT_EQ(info.ReshowTimeout, 50);
  backend_->Advance(1000);
  Click(form, mark);
  backend_->Advance(50);
  Click(form, mark);
  EXPECT_EQ(doc.StoryOfParagraph(doc.Caret.Par), stFootnotes);
  // A double click on ordinary text selects a word; on a note reference it moves the caret into
  // the footnote story and must leave nothing selected.
  EXPECT_FALSE(doc.HasSelection());
}

TEST_F(DocFormMouseTest, FormattingToolsActOnTheSelectionMadeByMouse) {
  const struct {
    int32_t Tool;
    int32_t Command;
    int32_t Caption;  // 0: none
    // Each tool runs its command once, when the button that made the selection goes up. The first
    // keeps the selection and sets no caption; the other two drop it and set one.
    bool KeepsSelection;
  } cases[] = {{2, 15550, 0, true}, {4, 12500, 11, false}, {5, 12520, 12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tool);
    mouseHost_.Tool = c.Tool;
    mouseHost_.Captions.clear();
    cmd_.Executed.clear();
    sounds_.Played.clear();
    TDoc& doc = NewDoc();
    Build(doc, {"alpha beta gamma"});
    TDocForm& form = Shown(doc, 400, 300);
    backend_->Advance(1000);
    Move(form, PointAt(form, doc, 0, 6));
    Button(true);
    Move(form, PointAt(form, doc, 0, 10));
    Button(false);
    EXPECT_EQ(cmd_.Executed, std::vector<int32_t>{c.Command});
    EXPECT_EQ(mouseHost_.Captions, c.Caption ? std::vector<int32_t>{c.Caption} : std::vector<int32_t>{});
    EXPECT_EQ(doc.HasSelection(), c.KeepsSelection);
    // No click sound in a formatting mode.
    EXPECT_EQ(std::count(sounds_.Played.begin(), sounds_.Played.end(), 13000), 0);
  }
  mouseHost_.Tool = 0;
}

TEST_F(DocFormMouseTest, TheMiddleButtonPansWithADirectionCursorAndCtrlWheelZooms) {
  TDoc& doc = NewDoc();
  Build(doc, std::vector<std::string>(80, "line of text"));
  TDocForm& form = Shown(doc, 300, 240);
  const TPoint origin{100, 100};
  Move(form, origin);
  Button(true, VK_MBUTTON);
  EXPECT_TRUE(form.Gesture.MiddlePanning);
  const struct {
    TPoint At;
    int32_t Cursor;
  } cases[] = {{{100, 100}, 34}, {{100, 130}, 37}, {{100, 70}, 31}, {{110, 117}, 37}};
  for (const auto& c : cases) {
    Move(form, c.At);
    EXPECT_EQ(form.MouseCursorIndex, c.Cursor) << c.At.X << "," << c.At.Y;
  }
  // A tick moves a twentieth of the distance down.
  const int32_t y = doc.ScrollY;
  form.MiddlePanTick({100, 160});
  // The pointer is 60 pixels below the press, and 60 / 20 = 3.
  EXPECT_EQ(doc.ScrollY, y + 3);
  Button(false, VK_MBUTTON);
  EXPECT_FALSE(form.HasState(dfsPanning));
  // Ctrl with the wheel zooms by steps.
  cmd_.Executed.clear();
  backend_->InjectKey(VK_CONTROL, true);
  backend_->InjectWheel(120);
  backend_->InjectWheel(-120);
  backend_->InjectKey(VK_CONTROL, false);
  app_->ProcessMessages();
  EXPECT_EQ(cmd_.Executed, (std::vector<int32_t>{6196, 6195}));
}

}  // namespace
}  // namespace qv::test
