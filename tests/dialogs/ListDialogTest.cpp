// The Bullets and Numbering dialog's form: the kind tabs under a fixed kind, the gallery part,
// the level text editor and the number style box kept in step, the answer for a mixed
// selection, the style-controlled list formats of an edited style, the full-preview sources
// and the layout in every state under the tests' wide font.
#include "dialogs/ListDialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "platform/window/WindowSurfaces.h"
#include "document/editing/EditStandIns.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/keyboard/VirtualKeys.h"
#include "document/model/Styles.h"
#include "foundation/Bitmap.h"
#include "foundation/GdiCache.h"
#include "foundation/UiHelpers.h"
#include "framework/NumberEdits.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/WindowMetrics.h"
#include "proofing/ListGallery.h"

namespace qv::test {
namespace {

class ListDialogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    saved_ = Options().Internal;
    constexpr uint8_t face = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake_.System().SetFamilies({{"Times New Roman", 0, face}, {"Arial", 0, face}, {"Symbol", 2, face}, {"Wingdings", 2, face}});
    manager_ = std::make_unique<TFontManager>();
    SetFontManager(manager_.get());
    FreeListGallery();
    ASSERT_TRUE(LoadListGallery(true));
    doc_ = std::make_unique<TDoc>(false);
  }
  void TearDown() override {
    DialogFixture::TearDown();
    if (doc_) doc_->Styles = nullptr;
    styles_.reset();
    doc_.reset();
    FreeListGallery();
    manager_.reset();
    Options().Internal = saved_;
  }
  TListForm* Open(const TAutoList* list, bool mixed, int32_t flags) {
    return Keep(new TListForm(nullptr, *doc_, "List", list, mixed, 0, flags, nullptr));
  }

  // The document's styles: "Normal" without a list, "Steps" on a numbered list, "Parts" on an
  // outline list at level 2 and "Edited" (edited in the tests) on the same outline list.
  void AddStyles() {
    styles_ = std::make_unique<TStyleList>(doc_.get());
    doc_->Styles = styles_.get();
    numbered_ = new TAutoList();
    numbered_->Assign(*GalleryDefaultList(lkNumbered));
    doc_->Lists.Add(numbered_);
    outline_ = new TAutoList();
    outline_->Assign(*GalleryDefaultList(lkOutline));
    doc_->Lists.Add(outline_);
    const struct {
      const char* name;
      const TAutoList* list;
      int32_t level;
    } styles[] = {{"Normal", nullptr, 0}, {"Steps", numbered_, 0}, {"Parts", outline_, 2}, {"Edited", outline_, 4}};
    for (const auto& st : styles) {
      auto style = std::make_unique<TStyle>(styles_.get());
      style->Name = style->DisplayName = st.name;
      style->ParDiff[paList] = st.list ? static_cast<int32_t>(st.list->Handle()) : 0;
      style->ParDiff[paListLevel] = st.list ? st.level : kMixed;
      styles_->Add(std::move(style));
    }
    edited_.Style = styles_->Item(3);
    edited_.StyleIndex = 3;
  }
  TListForm* OpenForStyle(const TAutoList* list) {
    return Keep(new TListForm(nullptr, *doc_, "List", list, false, 4, kListDlgGallery | kListDlgNoListItem, &edited_));
  }
  static bool AllVisible(const std::vector<std::pair<int32_t, TButton*>>& buttons, bool visible) {
    for (const auto& [id, button] : buttons)
      if (button->Visible() != visible) return false;
    return true;
  }

  fonts::TFakeFontScope fake_;
  std::unique_ptr<TFontManager> manager_;
  std::unique_ptr<TStyleList> styles_;
  TAutoList* numbered_ = nullptr;
  TAutoList* outline_ = nullptr;
  TGenerateListPreviewOptions edited_;
  TEditStandIns stand_;
  TInternalOptions saved_;
  std::unique_ptr<TDoc> doc_;
};

// Flag 4 leaves one kind tab, tab 0 whatever the kind; without the gallery flag the gallery
// is hidden and the form shorter.
TEST_F(ListDialogTest, FixedKindAndGalleryFlags) {
  TListForm* outline = Open(GalleryDefaultList(lkOutline), false, kListDlgFixedKind);
  EXPECT_EQ(outline->TabCtrl1->Tabs()->GetCount(), 1);
  EXPECT_EQ(outline->TabCtrl1->TabIndex(), 0);
  EXPECT_EQ(outline->TabKind(0), lkOutline);
  EXPECT_FALSE(outline->TabCtrl2->Visible());
  EXPECT_TRUE(outline->LvlPanel->Visible());

  TListForm* all = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  EXPECT_LT(outline->GetClientHeight(), all->GetClientHeight());
  EXPECT_EQ(all->TabCtrl1->Tabs()->GetCount(), 3);
  EXPECT_EQ(all->TabCtrl1->TabIndex(), lkNumbered);
  EXPECT_TRUE(all->TabCtrl2->Visible());
  EXPECT_FALSE(all->LvlPanel->Visible());
  EXPECT_TRUE(all->NumLvlPanel->Visible());
  EXPECT_EQ(all->LstBx->Items()->GetCount(), 7);
}

// Deleting the own placeholder in the editor shows "(None)"; choosing a number style puts it
// back; a mixed selection explains itself and shows no kind tab.
TEST_F(ListDialogTest, TheEditorAndTheStyleBoxAgree) {
  TListForm* form = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  EXPECT_EQ(form->NumStyleCmbBx->GetItemIndex(), 1);  // "1, 2, 3, ..."
  EXPECT_EQ(form->LvlTxtEdt->Items.Caret, 0);         // before its own placeholder
  uint16_t del = VK_DELETE;
  form->LvlTxtEdt->KeyDown(del, 0);
  EXPECT_EQ(form->Model.Edited().Text, u".");
  EXPECT_EQ(form->NumStyleCmbBx->GetItemIndex(), 0);  // "(None)"
  EXPECT_FALSE(form->StartAtUpDnEdt->Enabled());
  form->NumStyleCmbBx->SetItemIndex(5);  // "a, b, c, ..."
  form->ControlChange(form->NumStyleCmbBx);
  EXPECT_EQ(form->Model.Edited().Text, std::u16string(u"\u0000.", 2));
  EXPECT_EQ(form->StartAtUpDnEdt->Min, 1);

  TListForm* mixed = Open(nullptr, true, kListDlgGallery | kListDlgNoListItem);
  EXPECT_TRUE(mixed->NoListLbls[1]->Visible());
  EXPECT_FALSE(mixed->NoListLbls[0]->Visible());
  EXPECT_FALSE(mixed->NumLvlPanel->Visible());
  EXPECT_FALSE(mixed->BulLvlPanel->Visible());
  EXPECT_EQ(mixed->LstBx->Items()->GetCount(), 21);  // "no list" and every gallery list
}

// A style whose list other styles use opens on the style-controlled formats with its list
// associated; associating another format shows the word of caution and loads it, dissociating
// goes back to the gallery.
TEST_F(ListDialogTest, StyleControlledFormatsTab) {
  AddStyles();
  TListForm* form = OpenForStyle(outline_);
  ASSERT_EQ(form->TabCtrl2->Tabs()->GetCount(), 2);
  EXPECT_EQ(form->TabCtrl2->Tabs()->Get(1), "   Style-controlled list formats  ");
  EXPECT_EQ(form->TabCtrl2->TabIndex(), 1);
  EXPECT_EQ(form->LstBx->Items()->GetCount(), 2);  // the numbered and the outline list
  EXPECT_EQ(form->LstBx->GetItemIndex(), 1);       // the associated list
  EXPECT_TRUE(AllVisible(form->StyleButtons, true));
  EXPECT_TRUE(AllVisible(form->GalleryButtons, false));
  EXPECT_FALSE(form->AddToGalleryBtn->Visible());
  ASSERT_EQ(form->StyleButtons.size(), 2u);
  TButton* associate = form->StyleButtons[0].second;
  TButton* dissociate = form->StyleButtons[1].second;
  EXPECT_EQ(associate->Hint(), "Associate style \"Edited\" with highlighted list format");
  EXPECT_EQ(dissociate->Hint(), "Dissociate style \"Edited\" from its associated list format");
  EXPECT_FALSE(associate->Enabled());
  EXPECT_TRUE(dissociate->Enabled());

  form->LstBx->SetItemIndex(0);
  form->RefreshCommands();
  EXPECT_TRUE(associate->Enabled());
  form->RunGalleryCommand(kGalleryAssociate);
  EXPECT_EQ(form->Model.Associated, numbered_);
  EXPECT_EQ(form->TabCtrl1->TabIndex(), lkNumbered);
  EXPECT_TRUE(form->NumLvlPanel->Visible());
  EXPECT_EQ(form->LstBx->GetItemIndex(), 0);
  ASSERT_FALSE(boxes_.Texts.empty());
  EXPECT_NE(boxes_.Texts.back().find("You have associated the \"Edited\" style"), std::string::npos);

  form->RunGalleryCommand(kGalleryDissociate);
  EXPECT_EQ(form->Model.Associated, nullptr);
  EXPECT_EQ(form->TabCtrl2->TabIndex(), 0);
  EXPECT_TRUE(AllVisible(form->StyleButtons, false));
  EXPECT_TRUE(AllVisible(form->GalleryButtons, true));
  EXPECT_EQ(form->LstBx->Items()->GetCount(), 1 + 7);  // "no list" and the numbered lists
  // Back to the formats by the tab.
  form->TabCtrl2->SetTabIndex(1);
  form->ControlChange(form->TabCtrl2);
  EXPECT_EQ(form->LstBx->Items()->GetCount(), 2);
  EXPECT_EQ(form->LstBx->GetItemIndex(), -1);
}

// A gallery entry the user clicked is what OK applies, without the Load button; an entry
// selected by the dialog itself, or one clicked before the level controls were edited, is not.
TEST_F(ListDialogTest, OkAppliesTheGalleryEntryTheUserPickedLast) {
  const auto click = [this](TListForm* form, int32_t index) {
    const TRect item = form->LstBx->GetItemRect(index);
    backend_->Click(form->LstBx->ClientToScreen(TPoint{(item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2}));
    Drain();
  };
  const auto ok = [](TListForm* form) {
    form->DlgButtons()->Button(dbOK)->Click();
    return form->ModalResult() == mrOk;
  };
  TListForm* none = Open(nullptr, false, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo);
  none->Show();
  Drain();
  const std::vector<const TAutoList*> items = none->Model.GalleryItems();
  ASSERT_GT(items.size(), 3u);
  click(none, 3);
  ASSERT_EQ(none->LstBx->GetItemIndex(), 3);
  ASSERT_TRUE(ok(none));
  ASSERT_NE(none->Model.Current, nullptr);
  EXPECT_TRUE(ListDefinitionsEqual(*none->Model.Current, *items[3], 0));

  TListForm* untouched = Open(nullptr, false, kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo);
  untouched->LstBx->SetItemIndex(3);
  ASSERT_TRUE(ok(untouched));
  EXPECT_EQ(untouched->Model.Current, nullptr);

  TListForm* edited = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  edited->Show();
  Drain();
  click(edited, 2);
  edited->FollowNumCmbBx->SetItemIndex(1);
  edited->ControlChange(edited->FollowNumCmbBx);
  ASSERT_TRUE(ok(edited));
  ASSERT_NE(edited->Model.Current, nullptr);
  EXPECT_EQ(edited->Model.Current->Levels[0].Follow, 1);  // the edit stands
  EXPECT_FALSE(ListDefinitionsEqual(*edited->Model.Current, *edited->Model.GalleryItems()[2], 0));
}

// Without a list the explanation says whether formats of other styles exist; without them the
// second tab goes.
TEST_F(ListDialogTest, StyleWithoutListExplains) {
  AddStyles();
  (*styles_)[3].ParDiff[paList] = 0;
  TListForm* withFormats = OpenForStyle(nullptr);
  EXPECT_TRUE(withFormats->NoListLbls[3]->Visible());
  EXPECT_EQ(withFormats->TabCtrl2->Tabs()->GetCount(), 2);
  EXPECT_EQ(withFormats->TabCtrl2->TabIndex(), 0);

  (*styles_)[1].ParDiff[paList] = (*styles_)[2].ParDiff[paList] = 0;
  TListForm* alone = OpenForStyle(nullptr);
  EXPECT_TRUE(alone->NoListLbls[2]->Visible());
  EXPECT_FALSE(alone->NoListLbls[3]->Visible());
  EXPECT_EQ(alone->TabCtrl2->Tabs()->GetCount(), 1);
}

// The main preview and the gallery box are full-preview sources while the form exists: an
// outline list cut to a few rows answers the hit test with the offer's place and its record,
// and its full painting shows all nine levels (level 1's bar at the top, the current level
// 9's black bar in the last row).
TEST_F(ListDialogTest, PreviewsOfferTheFullPreview) {
  std::vector<TListDialogPreview*> sources;
  // The hooks go back however the test ends (after the form, before the list they fill).
  struct TLdtHooksScope {
    TListDialogPreviewHooks Saved = ListDialogPreviewHooks();
    ~TLdtHooksScope() { ListDialogPreviewHooks() = Saved; }
  } scope;
  ListDialogPreviewHooks() = {[&sources](TListDialogPreview* p) { sources.push_back(p); },
                              [&sources](TListDialogPreview* p) { std::erase(sources, p); }};
  auto form = std::make_unique<TListForm>(nullptr, *doc_, "List", GalleryDefaultList(lkOutline), false, 8,
                                          kListDlgGallery, nullptr);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0]->Control, form->PreviewPntBx);
  EXPECT_EQ(sources[1]->Control, form->LstBx);
  form->Show();
  Drain();
  TPoint button{}, origin{};
  TListPreviewInfo info;
  TPaintBox* box = form->PreviewPntBx;
  ASSERT_TRUE(sources[0]->HitTest(box->ClientToScreen(TPoint{60, 80}), button, origin, info));
  EXPECT_EQ(button, box->ClientToScreen(TPoint{box->Width() - 1 - ScaleForDpi(32), box->Height() - 1 - ScaleForDpi(32)}));
  EXPECT_EQ(origin, box->ClientToScreen(TPoint{1, 1}));
  EXPECT_EQ(info.Index, -1);
  EXPECT_GT(info.NeededHeight, box->Height());
  EXPECT_GT(info.Offset, 0);  // level 9 shown: the rows start lower down
  EXPECT_FALSE(sources[0]->HitTest(box->ClientToScreen(TPoint{-3, 80}), button, origin, info));

  // Full size: as the main window's pop-up paints it.
  TBitmap full;
  full.ApplySize(info.NeededWidth, info.NeededHeight);
  sources[0]->Paint(full.Canvas(), TRect{1, 1, info.NeededWidth - 1, info.NeededHeight - 1}, info);
  // A bar: a run of 40 pixels of the colour on one line (longer than any label).
  const auto rowHas = [&full](int32_t y0, int32_t y1, TColorRef color) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = 0, run = 0; x < full.WidthValue(); ++x) {
        run = (full.Canvas().PixelAt(x, y) & 0xFFFFFF) == color ? run + 1 : 0;
        if (run >= 40) return true;
      }
    return false;
  };
  const int32_t ninth = info.NeededHeight / 9;
  EXPECT_TRUE(rowHas(0, ninth, 0xC0C0C0));
  EXPECT_FALSE(rowHas(0, info.NeededHeight * 3 / 4, 0x000000));
  EXPECT_TRUE(rowHas(info.NeededHeight - ninth, info.NeededHeight, 0x000000));

  // A gallery item (the outline lists: none fits its column) answers with its index.
  const TRect item = form->LstBx->GetItemRect(1);
  ASSERT_TRUE(sources[1]->HitTest(form->LstBx->ClientToScreen(TPoint{item.Left + 10, item.Top + 10}), button, origin, info));
  EXPECT_EQ(info.Index, 1);
  EXPECT_EQ(origin, form->LstBx->ClientToScreen(TPoint{item.Left, item.Top}));
  EXPECT_EQ(button, form->LstBx->ClientToScreen(TPoint{item.Right - ScaleForDpi(32), item.Bottom - ScaleForDpi(32)}));
  form->Hide();
  form.reset();
  EXPECT_TRUE(sources.empty());
}

// The size of a text in the control's font (broken at blanks within the width when wrap).
TSize LdtTextSize(TControl& control, const std::string& text, int32_t width, bool wrap) {
  TRect room{0, 0, width, 10000};
  const gdi::HDC dc = ScreenContext();
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, control.Font().Handle());
  win::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &room,
                 win::DT_CALCRECT | (wrap ? win::DT_WORDBREAK : win::DT_SINGLELINE));
  gdi::SelectObject(dc, old);
  return {room.Right - room.Left, room.Bottom - room.Top};
}

// Every shown control of the container lies inside it (a tab control's below its tabs); its
// caption, or a combo box's every item, fits it; no two shown controls overlap (an edit and
// its own up-down excepted). Then the same inside each shown container.
void LdtExpectLaidOut(TWinControl& parent, const std::string& state) {
  TRect room{0, 0, parent.GetClientWidth(), parent.GetClientHeight()};
  if (auto* tabs = dynamic_cast<TTabControl*>(&parent)) room = tabs->GetDisplayRect();
  std::vector<TControl*> shown;
  for (int32_t i = 0; i < parent.GetControlCount(); ++i)
    if (TControl* c = parent.GetControl(i); c->Visible()) shown.push_back(c);
  const auto rectOf = [](TControl* c) { return TRect{c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}; };
  const auto name = [](TControl* c) {
    const std::string caption = c->GetCaption();
    return caption.empty() ? std::string(c->ClassType().Name ? c->ClassType().Name : "?") + " at " + std::to_string(c->Left()) + "," + std::to_string(c->Top()) : caption.substr(0, 40);
  };
  for (TControl* c : shown) {
    SCOPED_TRACE(state + ": " + name(c));
    const TRect r = rectOf(c);
    EXPECT_TRUE(r.Left >= room.Left && r.Top >= room.Top && r.Right <= room.Right && r.Bottom <= room.Bottom)
        << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << " in " << room.Right << "x" << room.Bottom;
    const std::string caption = c->GetCaption();
    if (auto* combo = dynamic_cast<TComboBox*>(c)) {
      const int32_t inner = c->Width() - win::GetSystemMetrics(win::SM_CXVSCROLL) - 6;
      for (int32_t k = 0; k < combo->Items()->GetCount(); ++k)
        EXPECT_LE(LdtTextSize(*c, combo->Items()->Get(k), inner, false).cx, inner) << combo->Items()->Get(k);
    } else if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c)) {
      EXPECT_LE(LdtTextSize(*c, caption, c->Width() - 17, false).cx, c->Width() - 17);
    } else if (dynamic_cast<TButton*>(c)) {
      EXPECT_LE(LdtTextSize(*c, caption, c->Width() - 8, false).cx, c->Width() - 8);
    } else if (dynamic_cast<TLabel*>(c) && !caption.empty()) {
      const TSize size = LdtTextSize(*c, caption, c->Width(), true);
      EXPECT_LE(size.cx, c->Width());
      EXPECT_LE(size.cy, c->Height());
    }
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      auto* edit = dynamic_cast<TUpDownEdit*>(shown[i]);
      auto* other = dynamic_cast<TUpDownEdit*>(shown[j]);
      if ((edit && edit->UpDown() == shown[j]) || (other && other->UpDown() == shown[i])) continue;
      const TRect a = rectOf(shown[i]), b = rectOf(shown[j]);
      EXPECT_FALSE(a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom)
          << state << ": " << name(shown[i]) << " " << a.Top << "-" << a.Bottom << " | " << name(shown[j]) << " "
          << b.Top << "-" << b.Bottom;
    }
  for (TControl* c : shown)
    if (auto* inner = dynamic_cast<TWinControl*>(c); inner && !dynamic_cast<TComboBox*>(c) && !dynamic_cast<TUpDownEdit*>(c))
      LdtExpectLaidOut(*inner, state);
}

// Every panel the dialog shows, in every kind and explanation, fits under the wide font.
TEST_F(ListDialogTest, NothingClippedOrOverlapping) {
  AddStyles();
  const int32_t all = kListDlgGallery | kListDlgNoListItem | kListDlgApplyTo;
  const struct {
    const char* state;
    const TAutoList* list;
    bool mixed;
    int32_t level;
    int32_t flags;
    bool style;
    bool bulletedLevel;
  } cases[] = {
      {"simple bulleted", GalleryDefaultList(lkBulleted), false, 0, all, false, false},
      {"simple numbered", GalleryDefaultList(lkNumbered), false, 0, all, false, false},
      {"outline numbered", GalleryDefaultList(lkOutline), false, 1, all, false, false},
      {"outline bulleted", GalleryDefaultList(lkOutline), false, 3, all, false, true},
      {"no list", nullptr, false, 0, all, false, false},
      {"mixed", nullptr, true, 0, all, false, false},
      {"without gallery", GalleryDefaultList(lkNumbered), false, 0, kListDlgApplyTo, false, false},
      {"fixed outline", GalleryDefaultList(lkOutline), false, 8, kListDlgFixedKind, false, false},
      {"style formats", outline_, false, 4, kListDlgGallery | kListDlgNoListItem, true, false},
      {"style without list", nullptr, false, 0, kListDlgGallery | kListDlgNoListItem, true, false},
  };
  for (const auto& c : cases) {
    TListForm* form = Keep(new TListForm(nullptr, *doc_, "List", c.list, c.mixed, c.level, c.flags,
                                         c.style ? &edited_ : nullptr));
    if (c.bulletedLevel) {
      form->Model.SetLevelType(true);
      form->LoadLevelControls();
    }
    form->Show();
    Drain();
    LdtExpectLaidOut(*form, c.state);
    form->Hide();
  }
}

// The dialog on a simple numbered list: the number panel, the preview and the gallery's
// numbered lists with the default marked.
TEST_F(ListDialogTest, GoldenNumberedList) {
  TListForm* form = Open(GalleryDefaultList(lkNumbered), false, kListDlgGallery);
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/list-dialog");
  form->Hide();
}

}  // namespace
}  // namespace qv::test
