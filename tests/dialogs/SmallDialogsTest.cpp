// The small formatting dialogs: the remembered scaling percentage, the language chooser's
// answer, the style chooser's case-blind names and the document's default language.
#include "dialogs/SmallDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "dialogs/EditColPal.h"
#include "dialogs/PageNumDialog.h"
#include "dialogs/StrLstEdit.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowSurfaces.h"
#include "document/editing/EditStandIns.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/Styles.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "framework/ComboBoxes.h"

namespace qv::test {
namespace {

// The language manager is shared by the whole process, so this fixture empties its history for a
// known start and later puts back what was there.
class SmallDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Asked before the first LangManager() call below: teardown frees the manager only when none
    // existed before the test.
    hadLangs_ = LangManagerExists();
    history_ = LangManager().History();
    LangManager().ClearHistory();
  }
  void TearDown() override {
    LangManager().ClearHistory();
    // Oldest first, because a newly added language goes to the front. A saved history of {0x407,
    // 0x409} is replayed as 0x409, then 0x407, which leaves 0x407 leading again.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) LangManager().AddToHistory(*it);
    if (!hadLangs_) FreeLangManager();
    DialogFixture::TearDown();
  }
  bool hadLangs_ = false;
  std::vector<int32_t> history_;
};

TEST_F(SmallDialogs, ScalingRemembersEveryAcceptedPercentageAndRejectsOutOfRange) {
  Options().Internal.LastFntScaleFactor = 0;  // damaged: the default
  auto* form = Keep(new TScaleFontForm(nullptr));
  EXPECT_EQ(form->PercentageUpDnEdt->Value(), 200);
  // One above the upper limit. The refusal goes to a message box, whose text the fixture collects
  // in boxes_.
  form->PercentageUpDnEdt->SetCaption("1001");
  EXPECT_FALSE(form->CanClose());
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"The number must be between 1% and 1000%."});
  // Accepting is also what stores the value: no modal result or Apply step follows, yet after
  // CanClose the option holds 100, and a second form starts from it instead of the default 200.
  form->PercentageUpDnEdt->SetCaption("100");
  EXPECT_TRUE(form->CanClose());
  EXPECT_EQ(Options().Internal.LastFntScaleFactor, 100);
  auto* again = Keep(new TScaleFontForm(nullptr));
  EXPECT_EQ(again->PercentageUpDnEdt->Value(), 100);
}

TEST_F(SmallDialogs, TheLanguageChooserAnswersForAnotherLanguageOrFlagTwo) {
  const int32_t english = 0x409, german = 0x407;
  struct Case {
    int32_t chosen;
    int32_t flags;
    TModalResult result;
    bool answer;
  };
  // OK on the language already in use gives no answer unless the flag asks for one. Cancel gives
  // none even when another language is selected.
  const Case cases[] = {{english, kChooseLangOfferNone, mrOk, false},
                        {english, kChooseLangAlwaysAnswer, mrOk, true},
                        {german, kChooseLangOfferNone, mrOk, true},
                        {german, kChooseLangOfferNone, mrCancel, false}};
  for (const Case& c : cases) {
    // Without this a language from an earlier case would stay listed: after the English cases the
    // German one would find a HistoryCount of 2, not 1.
    LangManager().ClearHistory();
    // Goes in as the current language and comes back as the choice. FinishChooseLanguage changes
    // it only when it answers true.
    int32_t language = english;
    auto* form = Keep(new TChooseLangForm(nullptr, language, c.flags));
    EXPECT_EQ(form->SelectedLanguage(), english);
    TStrings& items = *form->LangLstBx->Items();
    // Rows carry the language id as their object, so they are looked up by id and not by name. The
    // second case leaves out the offer-none flag, so there the row must be missing.
    EXPECT_EQ(items.IndexOfObject(TList::FromInt(kNoneLanguageEntry)) >= 0, (c.flags & kChooseLangOfferNone) != 0);
    form->LangLstBx->SetItemIndex(items.IndexOfObject(TList::FromInt(c.chosen)));
    EXPECT_EQ(FinishChooseLanguage(*form, c.result, language, c.flags), c.answer) << c.chosen << " " << c.flags;
    // Only the German cases can tell the two outcomes apart: OK leaves 0x407 in the variable,
    // Cancel keeps 0x409.
    EXPECT_EQ(language, c.answer ? c.chosen : english);
    // A chosen language leads the history, which the next list shows first.
    if (c.result == mrOk) {
      // This holds for the first case too: OK on the unchanged language answers false but still
      // records it in the history.
      EXPECT_EQ(LangManager().History().front(), c.chosen);
      auto* next = Keep(new TChooseLangForm(nullptr, kNoLanguage, 0));
      EXPECT_EQ(next->HistoryCount, 1);
      EXPECT_EQ(TList::ToInt(next->LangLstBx->Items()->GetObject(0)), c.chosen);
      // Opened on no language, the list selects nothing, not even the history row at its top.
      EXPECT_EQ(next->SelectedLanguage(), kNoLanguage);
    }
  }
}

// Adds a document with a two-entry style list and the worker that carries out a change of default
// language, for dialogs that read or change a document.
class DocDialogs : public SmallDialogs {
 protected:
  void SetUp() override {
    SmallDialogs::SetUp();
    // SetActionWorker hands back the worker it replaces, so swapping in an empty one is how the
    // old one is obtained. This has to come before the registration below, or the saved worker
    // would be the new one.
    saved_ = SetActionWorker(akChangeDefaultLanguage, {});
    RegisterDocumentActionWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    // Normal and "Heading 1".
    styles_ = std::make_unique<TStyleList>(doc_.get());
    for (const char* name : {"Normal", "Heading 1"}) {
      auto style = std::make_unique<TStyle>(styles_.get());
      // Taken before Add, so the id equals the index in the list: "Normal" gets 0 and "Heading 1"
      // gets 1.
      style->StyleId = styles_->Count();
      style->Name = style->DisplayName = name;
      styles_->Add(std::move(style));
    }
    // A plain pointer: styles_ keeps the ownership, which is why teardown clears it before the
    // document goes.
    doc_->Styles = styles_.get();
  }
  void TearDown() override {
    // The base teardown comes first, while the document still exists, because the forms handed to
    // Keep were built on it.
    SmallDialogs::TearDown();
    doc_->Styles = nullptr;  // the test's own list
    doc_.reset();
    SetActionWorker(akChangeDefaultLanguage, saved_);
  }
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TStyleList> styles_;
  TActionWorker saved_;
};

TEST_F(DocDialogs, TheStyleChooserMatchesNamesWithoutCaseAndRefusesUnknownOnes) {
  ASSERT_TRUE(doc_->Styles && doc_->Styles->Count() > 0);
  const std::string normal = doc_->Styles->Item(0)->Name;
  std::string shouted = normal;
  // The cast to unsigned char matters because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Guards the test itself: were the name already in capitals, the case-blind match below would
  // prove nothing.
  ASSERT_NE(shouted, normal);
  auto* form = Keep(new TStyleNameForm(nullptr, *doc_, ""));
  EXPECT_EQ(form->LstBx->GetItemIndex(), -1);
  EXPECT_TRUE(form->CanClose());  // empty: no style
  // Setting the caption is enough to move the list selection and fill the description; no click or
  // key is sent. The row found keeps its own spelling, "Normal", although "NORMAL" was typed.
  form->Edt->SetCaption(shouted);
  ASSERT_GE(form->LstBx->GetItemIndex(), 0);
  EXPECT_EQ(form->LstBx->Items()->Get(form->LstBx->GetItemIndex()), normal);
  EXPECT_EQ(form->DescMemo->GetCaption(), doc_->Styles->Item(0)->Describe(true));
  EXPECT_TRUE(form->CanClose());
  EXPECT_TRUE(boxes_.Texts.empty());
  // An unknown name clears the selection and the description at once, but the message appears only
  // when closing is tried. An empty name, by contrast, was accepted above.
  form->Edt->SetCaption("No such style");
  EXPECT_EQ(form->LstBx->GetItemIndex(), -1);
  EXPECT_TRUE(form->DescMemo->GetCaption().empty());
  EXPECT_FALSE(form->CanClose());
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_NE(boxes_.Texts[0].find("The \"No such style\" style is not present"), std::string::npos);
  // A click puts the item's name into the edit.
  form->LstBx->SetItemIndex(0);
  // The handler is called directly, as setting the index only moves the selection and stands for
  // no click.
  form->LstBxClick(form->LstBx);
  EXPECT_EQ(form->Edt->GetCaption(), form->LstBx->Items()->Get(0));
}

TEST_F(DocDialogs, UncheckingTheDefaultLanguageRemovesIt) {
  doc_->DefaultLanguage = 0x407;
  ASSERT_EQ(doc_->DefaultLanguage, 0x407);
  auto* form = Keep(new TDefLangForm(nullptr, *doc_));
  EXPECT_TRUE(form->DefLangChkBx->Checked());
  EXPECT_TRUE(form->LangCmbBx->Enabled());
  EXPECT_EQ(form->ChosenLanguage(), 0x407);
  // Unchecking greys the combo straight away, while the document is changed through Apply, which
  // turns an unchecked box into language 0.
  form->DefLangChkBx->SetChecked(false);
  EXPECT_FALSE(form->LangCmbBx->Enabled());
  form->Apply();
  EXPECT_EQ(doc_->DefaultLanguage, 0);
  // Checked again with another language: it is the document's and leads the history.
  auto* again = Keep(new TDefLangForm(nullptr, *doc_));
  // A document language of 0 is what makes the form open unchecked, so the first half of the test
  // sets up the second.
  EXPECT_FALSE(again->DefLangChkBx->Checked());
  again->DefLangChkBx->SetChecked(true);
  again->LangCmbBx->SetItemIndex(again->LangCmbBx->Items()->IndexOfObject(TList::FromInt(0x40C)));
  again->Apply();
  EXPECT_EQ(doc_->DefaultLanguage, 0x40C);
  EXPECT_EQ(LangManager().History().front(), 0x40C);
}

// Past the history each row is one language under a name of its own: the user tells them
// apart by reading, so no two rows of a language list read the same.
TEST_F(DocDialogs, EveryRowOfTheLanguageListsReadsDifferently) {
  // Puts history rows on top of both lists. They repeat languages from the full list below, so the
  // comparison has to skip them.
  LangManager().AddToHistory(0x407);
  LangManager().AddToHistory(0x409);
  auto rowsAfterHistory = [](TStrings& items, int32_t history) {
    std::vector<std::string> rows;
    for (int32_t i = history; i < items.GetCount(); ++i) rows.push_back(items.Get(i));
    return rows;
  };
  auto* chooser = Keep(new TChooseLangForm(nullptr, 0x407, kChooseLangOfferNone));
  auto* defaults = Keep(new TDefLangForm(nullptr, *doc_));
  const std::pair<const char*, std::vector<std::string>> lists[] = {
      {"Language", rowsAfterHistory(*chooser->LangLstBx->Items(), chooser->HistoryCount)},
      {"Default Language", rowsAfterHistory(*defaults->LangCmbBx->Items(), defaults->HistoryCount)}};
  for (const auto& [name, rows] : lists) {
    SCOPED_TRACE(name);
    // Stops the test before front() is called on an empty vector, and keeps a nearly empty list
    // from passing the uniqueness check.
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(rows.front(), "<none>");
    // Counted by name so that a failure prints the very row that is listed twice.
    std::map<std::string, int> seen;
    for (const std::string& row : rows) ++seen[row];
    for (const auto& [row, count] : seen) EXPECT_EQ(count, 1) << row;
    // A language and its countries: "German (Germany)" and "German (Austria)" both listed.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "German (Germany)"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "German (Austria)"), rows.end());
  }
}

TEST_F(DocDialogs, PageNumbersStartFromTheStoredChoiceAndReturnTheControls) {
  // A damaged stored choice falls back to the bottom, centred.
  Options().PageNum = {7, 9, true};
  const TPageNumberSettings stored = StoredPageNumberSettings();
  EXPECT_EQ(stored.Position, 1);
  EXPECT_EQ(stored.Alignment, 1);
  // Only the two numbers out of range are replaced; the stored first-page flag was valid and comes
  // through as 1.
  EXPECT_EQ(stored.FirstPage, 1);
  // Differs from the fallback {1, 1, 1} in every field, so matching controls prove that the form
  // took its argument and not the stored options.
  const TPageNumberSettings start{0, 3, 0};
  auto* form = Keep(new TPageNumForm(nullptr, doc_.get(), start));
  EXPECT_EQ(form->PosCmbBx->GetItemIndex(), 0);
  EXPECT_EQ(form->AlignCmbBx->GetItemIndex(), 3);
  EXPECT_FALSE(form->FirstPageChkBx->Checked());
  form->PosCmbBx->SetItemIndex(1);
  form->AlignCmbBx->SetItemIndex(4);
  form->FirstPageChkBx->SetChecked(true);
  // Settings() only reads the controls, with the combo index serving as the stored number. The
  // options change when StorePageNumberSettings is called, which turns the flag 1 into true.
  const TPageNumberSettings chosen = form->Settings();
  EXPECT_EQ(chosen.Position, 1);
  EXPECT_EQ(chosen.Alignment, 4);
  EXPECT_EQ(chosen.FirstPage, 1);
  StorePageNumberSettings(chosen);
  EXPECT_EQ(Options().PageNum, (TPageNumOptions{1, 4, true}));
}

// "Inside" and "Outside" are shown on a facing pair of pages, the other alignments on one page
// (the document's pages not mirrored).
TEST_F(DocDialogs, PageNumberPreviewShowsAFacingPairForInsideAndOutside) {
  // Pairs of alignment index and expected page count: 0 to 2 draw one page, 3 and 4 draw two. The
  // form gets no document here.
  for (const auto& [alignment, pages] : {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}) {
    auto* form = Keep(new TPageNumForm(nullptr, nullptr, TPageNumberSettings{1, static_cast<uint8_t>(alignment), 1}));
    form->Show();
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
    const TRgbImage shot = ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height);
    // Both corners are taken in screen coordinates and subtracted, which gives the preview's place
    // inside the captured picture, as that begins at the form's client corner.
    TPoint origin = form->PreviewImg->ClientToScreen({0, 0});
    const TPoint formOrigin = form->ClientToScreen({0, 0});
    origin.X -= formOrigin.X;
    origin.Y -= formOrigin.Y;
    // Runs of page (not of the button face) across the preview's middle row.
    const int32_t y = origin.Y + 10 + (form->PreviewImg->Height() - 10) / 2;
    // The preview's top left pixel serves as the background colour, so the test relies on no page
    // being drawn into that corner.
    const TColorRef face = shot.At(origin.X, origin.Y);
    int32_t runs = 0;
    bool inPage = false;
    // A run is counted where background turns into page: face, page, page, face, page gives 2.
    // Pixels of any colour but the background count as page, so a border or text does not split
    // one.
    for (int32_t x = origin.X; x < origin.X + form->PreviewImg->Width(); ++x) {
      const bool page = shot.At(x, y) != face;
      if (page && !inPage) {
        ++runs;
      }
      inPage = page;
    }
    EXPECT_EQ(runs, pages) << "alignment " << alignment;
    form->Hide();
  }
}

// Each dialog as it opens, drawn with the fake font.
TEST_F(DocDialogs, TheDialogsAsTheyOpen) {
  // Keyboard cues would change the pictures, so they are switched off for the captures and put
  // back at the end.
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  // The language, the percentage and the palette have to be set before the table of shots, because
  // its initialiser already builds the forms that read them.
  doc_->DefaultLanguage = 0x409;
  Options().Internal.LastFntScaleFactor = 150;
  TStringList words;
  for (const char* w : {"alpha", "beta", "gamma"}) words.Add(w);
  const auto& defaults = DefaultPaletteColors();
  OptionsHolder().Data().Palette.assign(defaults.begin(), defaults.end());
  struct Shot {
    TForm* form;
    const char* name;
  };
  const Shot shots[] = {
      {new TScaleFontForm(nullptr), "scale-font"},
      {new TChooseLangForm(nullptr, 0x409, kChooseLangOfferNone), "choose-language"},
      {new TStyleNameForm(nullptr, *doc_, "Normal"), "style-name"},
      {new TDefLangForm(nullptr, *doc_), "default-language"},
      {new TPageNumForm(nullptr, nullptr, TPageNumberSettings{}), "page-numbers"},
      {new TStrLstEditForm(nullptr, words, "Words", "&Words:", 1033, {}), "string-list"},
      {new TEditColPalFrm(nullptr), "customize-colors"},
  };
  for (const Shot& shot : shots) {
    Keep(shot.form);
    shot.form->Show();
    // Lets the pending messages, painting among them, run before the window is captured.
    Drain();
    win::TWindowImage image;
    ASSERT_TRUE(win::CaptureWindow(shot.form->Handle(), true, image)) << shot.name;
    ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                        std::string("golden/dialogs/") + shot.name);
    shot.form->Hide();
  }
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
