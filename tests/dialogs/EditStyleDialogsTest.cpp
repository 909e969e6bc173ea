// The style editor and the style list editor ("Style"), with "Import Styles": names, bases,
// hot keys, the list definitions put back on Cancel, deleting, re-basing, new styles,
// validation and what the caller is handed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "dialogs/EditStyleForm.h"
#include "dialogs/EditStyleList.h"
#include "document/content/ListOperations.h"
#include "document/editing/ActionEntry.h"
#include "document/model/Document.h"
#include "document/model/Lists.h"
#include "foundation/StringLists.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// A list dialog that changes the document's first definition in place and answers with a new
// definition of its own.
class TChangingListDialog : public IListDialog {
 public:
  // The request is copied before the answer is written into it, so Requests shows what the caller
  // asked for. The new definition is added to the document, which makes both the changed format 23
  // and the larger count visible to a test that expects them to be undone.
  bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request) override {
    Requests.push_back(request);
    if (doc.Lists.Count() > 0) doc.Lists.GetAs<TAutoList>(0)->Levels[0].NumberFormat = 23;
    auto* made = new TAutoList();
    made->Simple = 0;
    doc.Lists.Add(made);
    request.Chosen = made;
    request.ChosenLevel = 2;
    return true;
  }
  // One entry for each call, in order, as received.
  std::vector<TListDialogRequest> Requests;
};

// Fixture with a document, its style list and one list definition. Styles refer to each other by
// index, and the tests rely on these: 0 Normal, 1 Heading 1, 2 Body, 3 Quote, 4 Deep. Hooks are
// saved before a test replaces them and put back afterwards.
class StyleDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    savedHooks_ = StyleDialogHooks();
    savedImport_ = ImportStylesHooks();
    doc_ = std::make_unique<TDoc>(false);
    styles_ = std::make_unique<TStyleList>(doc_.get());
    // The document gets a plain pointer while styles_ keeps the ownership, so TearDown has to
    // clear it before the document is destroyed.
    doc_->Styles = styles_.get();
    // Normal <- Body <- Quote <- Deep; Heading 1 on its own base Normal.
    AddStyle("Normal", -1, 0);
    AddStyle("Heading 1", 0, 1);
    // Without an id a style gets -1, which makes it a user style. Normal and Heading 1 have the
    // ids 0 and 1 and count as built-in.
    AddStyle("Body", 0);
    AddStyle("Quote", 2);
    AddStyle("Deep", 3);
    auto* list = new TAutoList();
    // Starts at 0 so that the 23 written by a test is recognised as a change.
    list->Levels[0].NumberFormat = 0;
    doc_->Lists.Add(list);
  }
  void TearDown() override {
    DialogFixture::TearDown();  // the forms go first (the options are put back there too)
    for (TDoc* source : sources_) {
      // The source's style list was made with new by the load hook and is freed here. The pointer
      // is cleared before the document is deleted, so that its destructor does not find a list
      // already gone.
      delete source->Styles;
      source->Styles = nullptr;
      delete source;
    }
    // The copies were constructed on styles_, so they go while that list still exists.
    copies_.clear();
    doc_->Styles = nullptr;
    doc_.reset();
    styles_.reset();
    // Tests install lambdas that capture their own locals by reference. Left in these shared
    // hooks, they would refer to variables that are gone.
    ImportStylesHooks() = savedImport_;
    StyleDialogHooks() = savedHooks_;
    FreeStyleManager();
  }
  // A copy of a style of the document's list, kept until the test ends.
  TStyle& Copy(int32_t index) {
    // Each copy has its own allocation, so a reference returned earlier stays valid when the
    // vector grows.
    copies_.push_back(std::make_unique<TStyle>(styles_.get(), (*styles_)[index]));
    return *copies_.back();
  }
  // Adds to the fixture's list, or to another one when given, as for the import sources. The base
  // is an index into that same list, with -1 for none.
  void AddStyle(const char* name, int32_t basedOn, int32_t id = -1, TStyleList* list = nullptr) {
    TStyleList& into = list ? *list : *styles_;
    auto style = std::make_unique<TStyle>(&into);
    style->Name = style->DisplayName = name;
    style->BasedOn = basedOn;
    style->StyleId = id;
    const int32_t index = into.Add(std::move(style));
    // A style is followed by itself, and its index is known only after Add.
    into[index].NextStyle = index;
  }
  // The info the list editor works on: a copy of the document's styles.
  std::unique_ptr<TFormatStyleListInfo> Info(int32_t style = -1) {
    auto info = std::make_unique<TFormatStyleListInfo>();
    info->NewStyles = std::make_unique<TStyleList>(doc_.get());
    // Editing works on this copy, so styles_ keeps its five styles whatever a test does to the
    // info.
    info->NewStyles->Assign(*styles_);
    info->Style = style;
    return info;
  }
  static std::vector<std::string> Names(const TStyleList& list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list[i].Name);
    return names;
  }
  // Goes through the form's own button handler, so the checks of OK and Apply run and decide
  // whether the modal result is set.
  static void PressButton(TStdDlgForm& form, uint8_t kind) { form.DlgButtonClick(form.DlgButtons()->Button(kind)); }

  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TStyleList> styles_;
  std::vector<TDoc*> sources_;
  TStyleDialogHooks savedHooks_;
  TImportStylesHooks savedImport_;
  std::vector<std::unique_ptr<TStyle>> copies_;
};

// ---- Style editor ----

TEST_F(StyleDialogs, TheNameIsEditableForUserStylesOrWhenTheCallerAllowsIt) {
  // Heading 1 has its name locked unless kStyleEditAnyName is passed. The caption depends on the
  // flags: kStyleEditNew turns it into "New Style".
  struct {
    int32_t index, flags;
    bool enabled;
    const char* caption;
  } cases[] = {
      {1, 0, false, "Edit Style"},  // Heading 1, a built-in style
      {1, kStyleEditAnyName, true, "Edit Style"},
      {2, kStyleEditNew, true, "New Style"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index * 10 + c.flags);
    auto* form = Keep(new TEditStyleForm(nullptr, Copy(c.index), c.flags, c.index));
    EXPECT_EQ(form->StyleNameEdt->Enabled(), c.enabled);
    EXPECT_EQ(form->GetCaption(), c.caption);
  }
  // Normal has no base to choose.
  EXPECT_FALSE(Keep(new TEditStyleForm(nullptr, Copy(0), 0, 0))->BasedOnCmbBx->Enabled());
}

TEST_F(StyleDialogs, ADescendantIsRefusedAsBaseAndTheNextStyleFollowsTheTypedName) {
  TStyle& copy = Copy(2);  // Body, with Quote and Deep below it
  auto* form = Keep(new TEditStyleForm(nullptr, copy, 0, 2));
  TStrings& bases = *form->BasedOnCmbBx->Items();
  EXPECT_EQ(bases.Get(0), "(None)");
  ASSERT_EQ(bases.GetCount(), 5);  // (None) and the four others, by name
  EXPECT_EQ(bases.Get(1), "Deep");
  // Entry 1 is Deep, based on Quote, which is based on Body. Taking it as Body's base would close
  // a loop, so the choice is refused and the copy keeps base 0.
  form->BasedOnCmbBx->SetItemIndex(1);
  form->BasedOnCmbBxChange(nullptr);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Style \"Deep\" is derived from style \"Body\" and cannot be "
                                                   "specified as base style for style \"Body\"."});
  EXPECT_EQ(copy.BasedOn, 0);
  EXPECT_EQ(bases.Get(form->BasedOnCmbBx->GetItemIndex()), "Normal") << "the list shows the base again";
  // Heading 1 is no descendant.
  form->BasedOnCmbBx->SetItemIndex(bases.IndexOf("Heading 1"));
  form->BasedOnCmbBxChange(nullptr);
  // The base is stored as a style index, not as a position in the box: Heading 1 is entry 2 there,
  // after "(None)" and "Deep", but style 1. It is written to the copy at once, before OK.
  EXPECT_EQ(copy.BasedOn, 1);
  // The typed name: both names, and the style's own entry of the next-style list.
  form->StyleNameEdt->SetCaption("Text");
  // The handler is called directly after the text is set, and it writes to the copy without
  // waiting for OK.
  form->StyleNameEdtChange(nullptr);
  EXPECT_EQ(copy.Name, "Text");
  EXPECT_EQ(copy.DisplayName, "Text");
  EXPECT_EQ(form->NextStyleCmbBx->Items()->Get(form->NextStyleCmbBx->GetItemIndex()), "Text");
}

TEST_F(StyleDialogs, TheNameChecksOfOk) {
  // The length limit is tested on both sides, 255 and 256. Names are compared without regard to
  // case, so "QUOTE" collides with "Quote", while "Body" is accepted because the style at the
  // edited index does not count against itself.
  struct {
    std::string name;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"", "Style name cannot be blank."},
      {std::string(255, 'n'), nullptr},
      {std::string(256, 'n'), "Style name cannot be longer than 255 characters."},
      {"QUOTE", "Style \"QUOTE\" is already present in the style list being edited."},
      {"Body", nullptr},  // its own name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 8));
    boxes_.Texts.clear();
    // A new form and a new copy for every case, so that a name typed in one does not reach the
    // next.
    auto* form = Keep(new TEditStyleForm(nullptr, Copy(2), 0, 2));
    form->StyleNameEdt->SetCaption(c.name);
    EXPECT_EQ(form->CanClose(), c.message == nullptr);
    EXPECT_EQ(boxes_.Texts, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  // A built-in style's file name counts too, with the shown name in parentheses.
  (*styles_)[1].Name = "heading 1";
  auto* form = Keep(new TEditStyleForm(nullptr, Copy(2), 0, 2));
  form->StyleNameEdt->SetCaption("HEADING 1");
  boxes_.Texts.clear();
  (*styles_)[1].DisplayName = "Überschrift 1";
  // The shown name was changed after the form was created, yet the message has it: the check reads
  // the list when the dialog is about to close. The match itself is with the file name "heading
  // 1", ignoring case.
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{
                              "Style \"HEADING 1(Überschrift 1)\" is already present in the style list being edited."});
}

TEST_F(StyleDialogs, ARefusedHotKeyGoesBackToTheOneTheDialogOpenedWith) {
  (*styles_)[3].HotKey = 0x3104;  // Quote
  std::vector<uint32_t> asked;
  bool answer = false;
  StyleDialogHooks().IsReservedKey = [](uint32_t key) { return key == 0x7004; };
  // Records every key the hook is asked about. For a reserved key the dialog passes 0 as the
  // starting key, otherwise the key the style had when the dialog opened.
  StyleDialogHooks().AcceptHotKey = [&](uint32_t key, uint32_t start, const std::string& style) {
    asked.push_back(key);
    EXPECT_EQ(style, "Body");
    EXPECT_EQ(start, key == 0x7004 ? 0u : 0x3204u);
    return answer;
  };
  TStyle& copy = Copy(2);
  copy.HotKey = 0x3204;
  auto* form = Keep(new TEditStyleForm(nullptr, copy, 0, 2));
  // A reserved key is refused even though the hook answers true. A key used in the same list is
  // refused with a message before the hook is asked. Key 0 means no hot key and is accepted
  // without asking.
  struct {
    uint32_t key;
    bool accept, ok;
    size_t messages;
    std::vector<uint32_t> asked;
  } cases[] = {
      {0x7004, true, false, 0, {0x7004}},  // reserved: the manager's check shows its message
      {0x3104, true, false, 1, {}},       // Quote's key in this list
      {0x3304, false, false, 0, {0x3304}},  // No to taking it from its owner
      {0x3304, true, true, 0, {0x3304}},
      {0, false, true, 0, {}},  // no key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    asked.clear();
    boxes_.Texts.clear();
    answer = c.accept;
    form->HotKey->SetHotKey(c.key);
    EXPECT_EQ(form->CanClose(), c.ok);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(boxes_.Texts.size(), c.messages);
    // After a refusal both the control and the style return to 0x3204, the key from opening, and
    // not to the key tried in the case before.
    EXPECT_EQ(form->HotKey->HotKeyCode(), c.ok ? c.key : 0x3204u);
    EXPECT_EQ(copy.HotKey, c.ok ? c.key : 0x3204u);
    // An accepted case has written its key to the copy, so the starting key is restored for the
    // next one.
    copy.HotKey = 0x3204;
  }
}

TEST_F(StyleDialogs, CancelAfterTheListButtonPutsTheListDefinitionsBack) {
  TChangingListDialog dialog;
  // The previous dialog is kept and installed again at the end, since this one is a local variable
  // and must not stay registered after the test.
  IListDialog* previous = SetListDialog(&dialog);
  // Read again after each round, so Cancel has to put the old contents back into this same object
  // rather than replace it.
  auto* first = doc_->Lists.GetAs<TAutoList>(0);
  // Cancel comes first: its round must leave one definition with format 0, from which the OK round
  // then starts.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // Takes the place of the modal loop: it presses the list button, which opens the changing
    // dialog, and then ends with OK or Cancel.
    StyleDialogHooks().RunModal = [ok](TStdDlgForm& form) {
      static_cast<TEditStyleForm&>(form).ListBtnClick(nullptr);
      return ok ? mrOk : mrCancel;
    };
    TStyle copy(styles_.get(), (*styles_)[1]);  // Heading 1: level 0 from its id
    EXPECT_EQ(ExecuteEditStyleDialog(copy, 1, 0), ok);
    ASSERT_FALSE(dialog.Requests.empty());
    EXPECT_EQ(dialog.Requests.back().Level, 0);
    EXPECT_EQ(dialog.Requests.back().Flags, 3);
    EXPECT_EQ(dialog.Requests.back().Caption, "List");
    EXPECT_EQ(dialog.Requests.back().PreviewStyle, 1);
    EXPECT_EQ(doc_->Lists.Count(), ok ? 2 : 1);
    EXPECT_EQ(first->Levels[0].NumberFormat, ok ? 23 : 0);
    // Holds for both rounds. Cancel restores the document's definitions but leaves the caller's
    // copy of the style as edited, so the caller has to discard it.
    EXPECT_EQ(copy.ParDiff[paListLevel], 2);
    if (ok) {
      // The style refers to the definition by its handle. Index 1 is the one the list dialog
      // appended.
      EXPECT_EQ(copy.ParDiff[paList], static_cast<int32_t>(doc_->Lists.GetAs<TAutoList>(1)->Handle()));
    }
  }
  SetListDialog(previous);
}

// ---- Style list editor: the model ----

TEST_F(StyleDialogs, DeletingAskedWithDerivativesDeletesAllOrReBasesThem) {
  // Deleted and Changed hold the indexes the styles had when the editor opened. In the "No" case
  // Deep has moved up to index 3 but is reported as 4.
  struct {
    int32_t answer;
    bool deleted;
    std::vector<std::string> names;
    std::vector<int32_t> deletedIndexes, changed;
  } cases[] = {
      {mrYes, true, {"Normal", "Heading 1", "Body"}, {3, 4}, {}},
      {mrNo, true, {"Normal", "Heading 1", "Body", "Deep"}, {3}, {4}},
      {mrCancel, false, {"Normal", "Heading 1", "Body", "Quote", "Deep"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto info = Info(4);  // Deep to apply afterwards
    TEditStyleListForm form(nullptr, *info);  // numbers the styles
    boxes_.Texts.clear();
    boxes_.Answers = {c.answer};
    int32_t index = 3;
    EXPECT_EQ(ConfirmAndDeleteStyle(*info, index, false), c.deleted);
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    EXPECT_EQ(boxes_.Texts[0],
              "The following styles are based on the \"Quote\" style:\r\r\rDeep\r\r\rClick \"Yes\" to delete "
              "\"Quote\" with all its derivatives.\r\rClick \"No\" to delete \"Quote\" alone.");
    EXPECT_EQ(Names(*info->NewStyles), c.names);
    EXPECT_EQ(info->Deleted, c.deletedIndexes);
    EXPECT_EQ(info->Changed, c.changed);
    if (c.answer == mrNo) {
      EXPECT_EQ((*info->NewStyles)[3].BasedOn, 2) << "Deep is based on Quote's base";
      // The style to apply was Deep at index 4. It follows the style to its new place, 3, instead
      // of pointing past the end of the list.
      EXPECT_EQ(info->Style, 3);
    }
    if (c.deleted) {
      EXPECT_EQ(index, 2) << "the deleted style's base is selected";
    }
  }
}

TEST_F(StyleDialogs, NormalIsNeverDeletedAndAPlainDeleteAsksOnce) {
  auto info = Info();
  TEditStyleListForm form(nullptr, *info);
  // "Delete" on Normal is there to press, and says why Normal stays.
  ASSERT_EQ(form.Selected, 0);
  EXPECT_TRUE(form.DelStyleBtn->Enabled());
  form.DelStyleBtn->Click();
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Style \"Normal\" is the default style and cannot be deleted."});
  EXPECT_EQ(info->NewStyles->Count(), 5);
  boxes_.Texts.clear();
  // The same refusal is expected when the function is called without the form, so the rule does
  // not rest on the button.
  int32_t index = 0;
  EXPECT_FALSE(ConfirmAndDeleteStyle(*info, index, false));
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Style \"Normal\" is the default style and cannot be deleted."});
  boxes_.Texts.clear();
  boxes_.Answers = {mrNo};
  index = 4;
  EXPECT_FALSE(ConfirmAndDeleteStyle(*info, index, false));
  // Deep has no derivatives, so the plain question is asked instead of the one with the list of
  // based styles.
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Are you sure that you want to delete style \"Deep\"?"});
  EXPECT_EQ(info->NewStyles->Count(), 5);
  // Quiet: no question, derivatives go too.
  boxes_.Texts.clear();
  index = 2;
  EXPECT_TRUE(ConfirmAndDeleteStyle(*info, index, true));
  EXPECT_TRUE(boxes_.Texts.empty());
  EXPECT_EQ(Names(*info->NewStyles), (std::vector<std::string>{"Normal", "Heading 1"}));
}

TEST_F(StyleDialogs, DropsOnTheStyleItsBaseOrADescendantAreRefused) {
  auto info = Info();
  auto* form = Keep(new TEditStyleListForm(nullptr, *info));
  const TStyleList& list = *info->NewStyles;
  // A descendant as target, 3 or 4 for Body, would close a loop. Deep may go onto Normal: Normal
  // is an ancestor of Deep but not its direct base, so the drop does change something.
  struct {
    int32_t dragged, target;
    bool accepted;
  } cases[] = {{2, 2, false}, {2, 0, false}, {2, 3, false}, {2, 4, false}, {2, 1, true}, {4, 0, true}};
  for (const auto& c : cases) EXPECT_EQ(StyleAcceptsDrop(list, c.dragged, c.target), c.accepted) << c.dragged << c.target;
  // The dragged style is set by hand, which tests the drop alone without any mouse input.
  form->Dragged = 3;
  form->DropStyleOn(2);  // its base
  EXPECT_TRUE(info->Changed.empty());
  form->DropStyleOn(1);
  EXPECT_EQ(list[3].BasedOn, 1);
  // Deep is reported along with Quote because what it inherits changes when its base moves.
  EXPECT_EQ(info->Changed, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(form->Selected, 3);
  // In the tree Quote is now Heading 1's child.
  TTreeNode* node = form->StyleTreeView->GetSelected();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Text(), "Quote");
  ASSERT_NE(node->GetParent(), nullptr);
  EXPECT_EQ(node->GetParent()->Text(), "Heading 1");
}

// The mouse drags Quote onto Heading 1 in the based-on tree: Quote is based on Heading 1 and
// marked changed with Deep, which is based on it. A click before the drag (selecting a style)
// does not keep the next drag from starting; a drop on the style's own base changes nothing.
TEST_F(StyleDialogs, DraggingAStyleOntoAnotherInTheTreeReBasesIt) {
  // Kind 0 is the based-on tree, in which nodes have parents; the name list is flat.
  Options().Internal.StyleListViewKind = 0;
  auto info = Info();
  auto* form = Keep(new TEditStyleListForm(nullptr, *info));
  form->Show();
  Drain();
  TTreeView* tree = form->StyleTreeView;
  // Gives a screen point just inside the left end of the node's text, at half its height. The node
  // is searched for by text on each call, since re-basing a style moves the rows.
  auto on = [tree](const std::string& name) {
    for (TTreeNode* node = tree->Items()->GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == name) {
        const TRect r = node->DisplayRect(true);
        return tree->ClientToScreen({r.Left + 3, r.Top + r.Height() / 2});
      }
    ADD_FAILURE() << "no node " << name;
    return TPoint{};
  };
  auto drag = [this](TPoint from, TPoint to) {
    backend_->Advance(1000);
    backend_->InjectMouseMove(from);
    backend_->InjectMouseButton(VK_LBUTTON, true);
    // A short move with the button held gets the drag going before the pointer travels on to the
    // target.
    backend_->InjectMouseMove({from.X + 8, from.Y + 4});
    Drain();
    backend_->InjectMouseMove(to);
    Drain();
    backend_->InjectMouseButton(VK_LBUTTON, false);
    Drain();
  };
  backend_->Advance(1000);
  backend_->Click(on("Body"));
  Drain();
  EXPECT_EQ(form->Selected, 2);
  drag(on("Quote"), on("Body"));  // its own base: refused
  EXPECT_TRUE(info->Changed.empty());
  EXPECT_EQ((*info->NewStyles)[3].BasedOn, 2);
  // Both points are looked up before the button goes down. After the drop the moved style is
  // selected, here index 3.
  drag(on("Quote"), on("Heading 1"));
  EXPECT_EQ((*info->NewStyles)[3].BasedOn, 1);
  EXPECT_EQ(info->Changed, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(form->Selected, 3);
  EXPECT_FALSE(tree->Dragging());
  form->Hide();
}

// ---- Style list editor: the form ----

TEST_F(StyleDialogs, NewStylesAreNumberedAndACancelledEditorRemovesTheNewOne) {
  auto info = Info();
  auto* form = Keep(new TEditStyleListForm(nullptr, *info));
  std::vector<int32_t> flags;
  bool answer = true;
  // Stands in for the style editor and checks what a new style starts with: based on Normal and
  // followed by itself.
  form->RunStyleEditor = [&](TStyle& style, int32_t index, int32_t f) {
    flags.push_back(f);
    EXPECT_EQ(style.BasedOn, 0);
    EXPECT_EQ(style.NextStyle, index);
    return answer;
  };
  form->NewStyleBtnClick(nullptr);
  form->NewStyleBtnClick(nullptr);
  answer = false;
  // The third new style is added before its editor runs and taken out again when that answers
  // false, so the names end at "Style 2".
  form->NewStyleBtnClick(nullptr);
  EXPECT_EQ(flags, (std::vector<int32_t>{kStyleEditNew, kStyleEditNew, kStyleEditNew}));
  EXPECT_EQ(Names(*info->NewStyles),
            (std::vector<std::string>{"Normal", "Heading 1", "Body", "Quote", "Deep", "Style 1", "Style 2"}));
  // An EditIndex of -1 marks a style that was not in the list when the editor opened. Such styles
  // are not put in Changed either.
  EXPECT_EQ((*info->NewStyles)[6].EditIndex, -1);
  // The selection is back on "Style 2", where it was before the cancelled attempt.
  EXPECT_EQ(form->Selected, 6);
  EXPECT_TRUE(info->Changed.empty());
}

TEST_F(StyleDialogs, DuplicateNamesFailOkAndOpenTheEditorOnTheSecond) {
  (*styles_)[4].Name = (*styles_)[4].DisplayName = "QUOTE";
  auto info = Info();
  auto* form = Keep(new TEditStyleListForm(nullptr, *info));
  std::vector<std::pair<int32_t, int32_t>> edited;
  // Answering false leaves the duplicate in place, as when the user cancels the editor that OK
  // opened.
  form->RunStyleEditor = [&](TStyle&, int32_t index, int32_t flags) {
    edited.emplace_back(index, flags);
    return false;
  };
  form->SetModalResult(mrNone);
  PressButton(*form, dbOK);
  // The failed check leaves the result at mrNone, so the dialog stays open.
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"The style list being edited contains several styles with the "
                                                   "same \"QUOTE\" name. Duplicate names are not allowed. Please "
                                                   "rename style(s)."});
  // The second of the two styles, index 4, is opened. With kStyleEditAnyName its name can be typed
  // even if the style is a built-in one.
  EXPECT_EQ(edited, (std::vector<std::pair<int32_t, int32_t>>{{4, kStyleEditAnyName}}));
  EXPECT_EQ(form->Selected, 4);
}

TEST_F(StyleDialogs, SharedHotKeysAskAndApplySetsTheStyleToApply) {
  (*styles_)[2].HotKey = (*styles_)[4].HotKey = 0x3104;
  for (int32_t answer : {mrCancel, mrIgnore}) {
    SCOPED_TRACE(answer);
    auto info = Info(2);
    auto* form = Keep(new TEditStyleListForm(nullptr, *info));
    // The markers show the style to apply, info->Style, which is Body here. It is separate from
    // the selected style, set to 3 on the next line.
    EXPECT_EQ(form->StyleTreeView->GetSelected()->Text(), ">>> Body <<<");
    form->Selected = 3;
    boxes_.Texts.clear();
    boxes_.Answers = {answer};
    form->SetModalResult(mrNone);
    PressButton(*form, dbApply);
    ASSERT_EQ(boxes_.Texts.size(), 1u);
    // Only the start of the message is compared, as the text of the key follows the parenthesis.
    EXPECT_EQ(boxes_.Texts[0].rfind("Styles \"Body\" and \"Deep\" have same hot key (", 0), 0u);
    EXPECT_EQ(form->ModalResult(), answer == mrIgnore ? mrOk : mrNone);
    // Apply takes over the selected style only once the question is answered with Ignore. After
    // Cancel the old one, 2, remains.
    EXPECT_EQ(info->Style, answer == mrIgnore ? 3 : 2);
  }
}

TEST_F(StyleDialogs, OkWithNothingChangedHandsNoListAndCancelPutsTheListsBack) {
  struct {
    int32_t result;
    bool modify, ok, list;
  } cases[] = {{mrOk, false, true, false}, {mrOk, true, true, true}, {mrCancel, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modify * 2 + c.ok);
    // Plays the user's part: it edits Quote if the case asks for that, then ends the dialog with
    // the case's result.
    StyleDialogHooks().RunModal = [&c, this](TStdDlgForm& form) {
      auto& editor = static_cast<TEditStyleListForm&>(form);
      if (c.modify) {
        editor.RunStyleEditor = [this](TStyle& style, int32_t, int32_t) {
          style.CharDiff[caBold] = 1;
          doc_->Lists.GetAs<TAutoList>(0)->Levels[0].NumberFormat = 23;  // as "List..." would
          return true;
        };
        editor.Selected = 3;
        editor.EditStyleBtnClick(nullptr);
      }
      return c.result;
    };
    TFormatStyleListInfo info;
    EXPECT_EQ(EditStyleList(info, *styles_), c.ok);
    // OK without a change still returns true but leaves NewStyles null, so the caller has to test
    // the pointer and not only the result.
    EXPECT_EQ(info.NewStyles != nullptr, c.list);
    if (c.list) {
      EXPECT_EQ((*info.NewStyles)[3].CharDiff[caBold], 1);
      // Only Quote was edited, but Deep is based on it and is reported too.
      EXPECT_EQ(info.Changed, (std::vector<int32_t>{3, 4}));
      // The changed definition is handed over as a replacement; the document's is as before.
      ASSERT_EQ(info.ListReplacements.size(), 1u);
      EXPECT_EQ(info.ListReplacements[0]->Levels[0].NumberFormat, 23);
      // Targets and replacements go in pairs: the entry at the same index names, by handle, the
      // document's definition to be replaced.
      EXPECT_EQ(info.ListTargets[0], doc_->Lists.GetAs<TAutoList>(0)->Handle());
    }
    // Holds in all three cases, as the editor never leaves its changes in the document's own
    // definitions.
    EXPECT_EQ(doc_->Lists.GetAs<TAutoList>(0)->Levels[0].NumberFormat, 0);
  }
}

TEST_F(StyleDialogs, ViewKindsFillATreeOrANameList) {
  auto info = Info(4);
  Options().Internal.StyleListViewKind = 0;
  auto* form = Keep(new TEditStyleListForm(nullptr, *info));
  TTreeNodes& nodes = *form->StyleTreeView->Items();
  auto texts = [&nodes](bool topOnly) {
    std::vector<std::string> out;
    for (TTreeNode* n = nodes.GetFirstNode(); n; n = n->GetNext())
      if (!topOnly || !n->GetParent()) out.push_back(n->Text());
    return out;
  };
  // Each style is followed by those based on it, and siblings are in order of name: Body comes
  // before Heading 1 although its index is higher.
  EXPECT_EQ(texts(false), (std::vector<std::string>{"Normal", "Body", "Quote", ">>> Deep <<<", "Heading 1"}));
  EXPECT_EQ(texts(true), std::vector<std::string>{"Normal"});
  form->ViewAsLstRadBtn->SetChecked(true);
  form->StyleViewRadBtnsClick(form->ViewAsLstRadBtn);
  // The choice is written to the options, from which the form took its view when it was created.
  EXPECT_EQ(Options().Internal.StyleListViewKind, 1);
  // Sorting goes by the plain name, so the marked Deep stands between Body and Heading 1 instead
  // of being placed by its ">>>".
  EXPECT_EQ(texts(true), (std::vector<std::string>{"Body", ">>> Deep <<<", "Heading 1", "Normal", "Quote"}));
}

TEST_F(StyleDialogs, GoldenStyleListAndStyleEditor) {
  Options().Internal.StyleListViewKind = 0;
  auto info = Info(3);
  auto* list = Keep(new TEditStyleListForm(nullptr, *info));
  list->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(list->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/style-list");
  list->Hide();
  // The editor works on a copy of Quote, the style marked in the list above.
  auto* editor = Keep(new TEditStyleForm(nullptr, Copy(3), 0, 3));
  editor->Show();
  Drain();
  ASSERT_TRUE(win::CaptureWindow(editor->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/style-editor");
}

// ---- The Styles page's commands ----

TEST_F(StyleDialogs, APageCommandIsOneStepAndACancelledNewChangesNothing) {
  std::vector<std::string> names;
  int32_t steps = 0;
  // Replaces worker 10, which both commands below end in. It takes ownership of the info the call
  // carries, frees it after noting the names, and does not touch the document.
  TActionWorker saved = SetActionWorker(10, TActionWorker([&](TActionCall& call) {
                                          std::unique_ptr<TFormatStyleListInfo> info(
                                              &call.Args.Get<TFormatStyleListInfo>(0));
                                          names = Names(*info->NewStyles);
                                          ++steps;
                                          return true;
                                        }));
  TChangingListDialog dialog;
  IListDialog* previous = SetListDialog(&dialog);
  auto* first = doc_->Lists.GetAs<TAutoList>(0);
  // Cancel first, so that the OK round begins with an unchanged document and a step count of 0.
  for (int32_t result : {mrCancel, mrOk}) {
    SCOPED_TRACE(result);
    StyleDialogHooks().RunModal = [result](TStdDlgForm& form) {
      EXPECT_EQ(form.GetCaption(), "New Style");
      static_cast<TEditStyleForm&>(form).ListBtnClick(nullptr);
      return result;
    };
    int32_t style = 3;
    EXPECT_EQ(RunStylePageCommand(*doc_, 9600, style), result == mrOk);
    EXPECT_EQ(styles_->Count(), 5) << "the document's list is replaced only by the step";
    // The added definition stays in the document after OK, because the new style refers to it.
    // After Cancel it is removed.
    EXPECT_EQ(doc_->Lists.Count(), result == mrOk ? 2 : 1);
    EXPECT_EQ(first->Levels[0].NumberFormat, 0) << "a changed definition goes through the step";
    EXPECT_EQ(steps, result == mrOk ? 1 : 0);
    // On success the variable receives the new style's index, 5, right after the five existing
    // ones. A cancelled command leaves it at 3.
    EXPECT_EQ(style, result == mrOk ? 5 : 3);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Normal", "Heading 1", "Body", "Quote", "Deep", "Style 1"}));
  // Delete: Normal refused, Deep after its question.
  int32_t style = 0;
  EXPECT_FALSE(DeleteDocumentStyle(*doc_, style));
  style = 4;
  boxes_.Answers = {mrYes};
  EXPECT_TRUE(DeleteDocumentStyle(*doc_, style));
  // "Style 1" is missing because the worker above only recorded the names: the document still had
  // its five styles when this command started.
  EXPECT_EQ(names, (std::vector<std::string>{"Normal", "Heading 1", "Body", "Quote"}));
  // After a deletion the variable holds the deleted style's base, here Quote.
  EXPECT_EQ(style, 3);
  SetListDialog(previous);
  // The replacement captures names and steps by reference, so it must be taken out before they go
  // out of scope.
  SetActionWorker(10, saved);
}

// ---- Import Styles ----

TEST_F(StyleDialogs, ImportListsTheOtherSourcesAndNeedsAStyleChosen) {
  // The document's own file is also among the listed sources below. It is left out, so four names
  // give three entries.
  doc_->FileName = "/home/u/Documents/own.rtf";
  TImportStylesHooks& hooks = ImportStylesHooks();
  hooks.TemplatesFolder = [] { return std::string("/home/u/templates/"); };
  hooks.ListSources = [](TStrings& names) {
    names.Add("/home/u/templates/Normal.rtf");
    names.Add("/home/u/templates/letters/Letter.rtf");
    names.Add("/home/u/Documents/own.rtf");
    names.Add("/home/u/Documents/Report.rtf");
  };
  std::vector<std::string> loaded;
  // Counts the loads and builds a source with three styles. The documents are kept in sources_ for
  // TearDown to free.
  hooks.LoadSource = [&](const std::string& name) {
    loaded.push_back(name);
    auto* source = new TDoc(false);
    source->Styles = new TStyleList(source);
    AddStyle("Normal", -1, 0, source->Styles);
    AddStyle("Fancy", 0, -1, source->Styles);
    AddStyle("Abstract", 0, -1, source->Styles);
    sources_.push_back(source);
    return source;
  };
  hooks.IsOpen = [](const TDoc&) { return true; };  // the test frees them
  // Stored relative to the templates folder, in the form the list shows. It decides which source
  // is selected when the form opens.
  Options().Internal.ImportStyles_LastUsedFile = "letters/Letter.rtf";
  TImportStylesInfo import;
  auto* form = Keep(new TImportStylesForm(nullptr, *styles_, import));
  TStrings& sources = *form->SrcStyleLstLstBx->Items();
  ASSERT_EQ(sources.GetCount(), 3);
  // Sorted by the shown text without regard to case: documents come before templates, and
  // "letters/..." before "Normal.rtf".
  EXPECT_EQ(sources.Get(0), "Document \"Report.rtf\"");
  EXPECT_EQ(sources.Get(1), "Template \"letters/Letter.rtf\"");
  EXPECT_EQ(sources.Get(2), "Template \"Normal.rtf\"");
  EXPECT_EQ(form->SrcStyleLstLstBx->GetItemIndex(), 1) << "the source used last";
  // Only the selected source has been loaded, and once; the others are merely listed.
  EXPECT_EQ(loaded, std::vector<std::string>{"letters/Letter.rtf"});
  TStrings& styles = *form->StylesToImportLstBx->Items();
  ASSERT_EQ(styles.GetCount(), 3);
  EXPECT_EQ(styles.Get(0), "Abstract");
  // Nothing chosen: the dialog stays.
  form->SetModalResult(mrNone);
  PressButton(*form, dbOK);
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Please select the styles to be imported."});
  // Fancy and Abstract chosen.
  form->StylesToImportLstBx->SetSelected(0, true);
  form->StylesToImportLstBx->SetSelected(1, true);
  // Cleared so that the value checked below can only have been written by CanClose.
  Options().Internal.ImportStyles_LastUsedFile.clear();
  EXPECT_TRUE(form->CanClose());
  // The box is sorted by name, but the request holds indexes in the source's list: rows 0 and 1
  // are Abstract, style 2, and Fancy, style 1, given in ascending order.
  EXPECT_EQ(import.Requested, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Options().Internal.ImportStyles_LastUsedFile, "letters/Letter.rtf");
}

}  // namespace
}  // namespace qv::test
