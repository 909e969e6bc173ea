#include "dialogs/ListDialog.h"

#include <algorithm>

#include "dialogs/BulletPictureSize.h"
#include "dialogs/DialogParts.h"
#include "dialogs/FontDialog.h"
#include "dialogs/ListBullets.h"
#include "document/content/ListNumbering.h"
#include "document/model/ColorManager.h"
#include "document/model/DocServices.h"
#include "document/model/Styles.h"
#include "foundation/Canvas.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumberWords.h"
#include "foundation/UiHelpers.h"
#include "foundation/Units.h"
#include "framework/DialogBuild.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/MenuHandles.h"
#include "proofing/ListGallery.h"

namespace qv {

using namespace dialog_parts;

namespace {

constexpr int32_t kLfPreviewWidth = 120;
constexpr int32_t kLfPreviewHeight = 170;
constexpr int32_t kLfIndentLimit = 31680;
constexpr int32_t kLfGalleryColumns = 4;
// The form's measures: wide enough for the kind tabs in one row, high enough for the longest
// no-list explanation; the gallery below the kind tabs, the style hint above the buttons.
constexpr int32_t kLfClientWidth = 680;
constexpr int32_t kLfClientHeight = 620;
constexpr int32_t kLfKindTabsHeight = 300;
constexpr int32_t kLfGalleryTop = 314;
constexpr int32_t kLfGalleryHeight = 230;
constexpr int32_t kLfHintHeight = 36;
constexpr int32_t kLfButtonRow = 30;  // from the bottom: the OK and Cancel buttons' row
constexpr int32_t kLfPanelTop = 64;   // the bullet and number panels in the kind tabs

const char* const kLfNoListTexts[4] = {
    "The current specification is \"no list\".\r\r\rIf desired, you can define a list format manually.\rPlease, "
    "click the relevant tab above.\r\r\rYou can also load a preset list format from the Quorvane List Gallery "
    "below.",
    "The document selection contains multiple lists or a mix of lists\rand unlisted text.\r\r\rIf desired, you "
    "can define a list format manually.\rPlease, click the relevant tab above.\r\r\rYou can also load a preset "
    "list format from the Quorvane List Gallery below.",
    "This style currently has no list-formatting properties.\r\rList-formatting properties can be specified for "
    "this style in two ways:\r\r\r1) Click the relevant tab above and specify the desired properties "
    "manually.\r\r\r2) Load a preset list format from the Quorvane List Gallery below.",
    "This style currently has no list-formatting properties.\rList-formatting properties can be specified for "
    "this style in three ways:\r\r1) Click the relevant tab above and specify the desired properties "
    "manually.\r\r2) Load a preset list format from the Quorvane List Gallery below.\r\r3) Choose a list format "
    "from the \"Style-controlled list formats\" available below and associate it with the current style. From "
    "now on, the list-formatting properties of the current style will automatically be used in combination "
    "with those of any other style(s) already associated with the chosen list format."};

struct TLfCommand {
  int32_t Id;
  const char* Caption;
  const char* Hint;
};
constexpr TLfCommand kLfCommands[] = {
    {kGalleryLoad, "&Load", "Load highlighted list format"},
    {kGalleryAddNew, "&New...", "Add new list format"},
    {kGalleryEdit, "&Edit...", "Edit highlighted list format"},
    {kGalleryDelete, "&Delete", "Delete highlighted list format"},
    {kGallerySetDefault, "Defa&ult", "Set highlighted list format as default"},
    {kGalleryMoveLeft, "<", "Move highlighted item left"},
    {kGalleryMoveRight, ">", "Move highlighted item right"},
    {kGalleryRestore, "&Restore", "Restore default List Gallery"},
};
constexpr TLfCommand kLfStyleCommands[] = {
    {kGalleryAssociate, "&Associate", "Associate style \"%s\" with highlighted list format"},
    {kGalleryDissociate, "&Dissociate", "Dissociate style \"%s\" from its associated list format"},
};

TUpDownEdit* LfLengthEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top) {
  TUpDownEdit* edit = PlaceLengthEdit(owner, parent, left, top, 80);
  edit->Min = TwipsToUnit100(-kLfIndentLimit, UserUnit());
  edit->Max = TwipsToUnit100(kLfIndentLimit, UserUnit());
  return edit;
}

int32_t LfTwips(TValidationEdit* edit) { return Unit100ToTwips(edit->Value(), UserUnit()); }

TComboBox* LfFollowBox(TComponent* owner, TWinControl* parent, int32_t left, int32_t top) {
  return PlaceList(owner, parent, left, top, 96, {"Tab", "Space", "Nothing"});
}

// The style list of the active document (the dialog's own document without one).
const TStyleList* LfDocumentStyles(TDoc& doc) {
  IDocShell* shell = DocShell();
  TDoc* active = shell ? shell->ActiveDocument() : nullptr;
  return active ? active->Styles : doc.Styles;
}

TColorRef LfSchemeBackground() { return ColorManager().ActivePalette().Color(cePageBackground) & 0xFFFFFF; }

}  // namespace

TListForm::TListForm(TComponent* owner, TDoc& doc, const std::string& caption, const TAutoList* list, bool mixed,
                     int32_t level, int32_t flags, const TGenerateListPreviewOptions* options)
    : TStdDlgForm(owner), Model(doc, flags) {
  if (options) PreviewOptions = *options;
  SetCaption(caption);
  SetHelpContext(kListDialogHelpContext);
  SetClientSize(kLfClientWidth, kLfClientHeight);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  LoadListGallery(false);
  if (!list) Model.Flags &= ~kListDlgApplyTo;
  Model.Open(list, mixed, std::max(0, level));
  // The style-controlled list formats of an edited style (unless the caller names the
  // associated list itself).
  const TStyleList* styles = PreviewOptions.Style && PreviewOptions.Style->Owner ? PreviewOptions.Style->Owner : doc.Styles;
  const bool styleFormats = PreviewOptions.Style && !PreviewOptions.AssociatedList && styles &&
                            Model.CollectStyleFormats(*styles, PreviewOptions.StyleIndex);
  if (flags & kListDlgFixedKind) fixedKind_ = Model.Kind() == kListDlgNoKind ? lkBulleted : Model.Kind();

  PlaceLabel(this, this, 8, 6, "Preview:");
  PreviewPntBx = PlaceControl<TPaintBox>(this, this, 8, 28, kLfPreviewWidth, kLfPreviewHeight);
  PreviewPntBx->OnPaint = [this](TControl* s) { PreviewPntBxPaint(s); };

  TabCtrl1 = PlaceControl<TTabControl>(this, this, 136, 8, kLfClientWidth - 144, kLfKindTabsHeight);
  if (fixedKind_ >= 0) {
    TabCtrl1->Tabs()->Add(fixedKind_ == lkBulleted   ? "   Simple bulleted   "
                          : fixedKind_ == lkNumbered ? "   Simple numbered   "
                                                     : "      Outline      ");
  } else {
    for (const char* tab : {"   Simple bulleted   ", "   Simple numbered   ", "      Outline      "})
      TabCtrl1->Tabs()->Add(tab);
  }
  TabCtrl1->OnChange = [this](TControl* s) { TabCtrl1Change(s); };

  LvlPanel = PlaceControl<TPanel>(this, TabCtrl1, 8, 34, 56, 172);
  LvlPanel->SetBevelOuter(bvNone);
  LvlLstBx = PlaceControl<TListBox>(this, LvlPanel, 0, 22, 50, 148);
  PlaceLabel(this, LvlPanel, 0, 0, "&Level:", LvlLstBx);
  for (int32_t k = 1; k <= kListLevelCount; ++k) LvlLstBx->Items()->Add(std::to_string(k));
  LvlLstBx->OnClick = [this](TControl* s) { ControlChange(s); };

  LvlTypePanel = PlaceControl<TPanel>(this, TabCtrl1, 72, 34, 456, 26);
  LvlTypePanel->SetBevelOuter(bvNone);
  PlaceLabel(this, LvlTypePanel, 0, 4, "Level type:");
  BulLvlRadBtn = PlaceControl<TRadioButton>(this, LvlTypePanel, 96, 4, 100, 20, "&bulleted");
  NumLvlRadBtn = PlaceControl<TRadioButton>(this, LvlTypePanel, 204, 4, 110, 20, "&numbered");
  BulLvlRadBtn->OnClick = [this](TControl* s) { ControlChange(s); };
  NumLvlRadBtn->OnClick = [this](TControl* s) { ControlChange(s); };

  // The bullet panel.
  BulLvlPanel = PlaceControl<TPanel>(this, TabCtrl1, 72, kLfPanelTop, 456, 184);
  BulLvlPanel->SetBevelOuter(bvNone);
  PlaceLabel(this, BulLvlPanel, 0, 0, "Bullet:");
  BulPntBx = PlaceControl<TPaintBox>(this, BulLvlPanel, 0, 22, 69, 69);
  BulPntBx->OnPaint = [this](TControl* s) { BulPntBxPaint(s); };
  BulSymbolBtn = PlaceControl<TButton>(this, BulLvlPanel, 80, 22, 156, 23, "&Symbol...");
  BulFntBtn = PlaceControl<TButton>(this, BulLvlPanel, 80, 52, 156, 23, "&Font Properties...");
  BulPicBtn = PlaceControl<TButton>(this, BulLvlPanel, 244, 22, 136, 23, "&Picture...");
  BulPicSizeBtn = PlaceControl<TButton>(this, BulLvlPanel, 244, 52, 136, 23, "Picture Si&ze...");
  FollowBulCmbBx = LfFollowBox(this, BulLvlPanel, 200, 98);
  PlaceLabel(this, BulLvlPanel, 0, 102, "Follo&w bullet with:", FollowBulCmbBx);
  IndentBulUpDnEdt = LfLengthEdit(this, BulLvlPanel, 200, 130);
  PlaceLabel(this, BulLvlPanel, 0, 131, "&Indent bullet at:", IndentBulUpDnEdt);
  IndentTextUpDnEdt = LfLengthEdit(this, BulLvlPanel, 200, 160);
  PlaceLabel(this, BulLvlPanel, 0, 161, "Indent te&xt at:", IndentTextUpDnEdt);

  // The number panel.
  NumLvlPanel = PlaceControl<TPanel>(this, TabCtrl1, 72, kLfPanelTop, 456, 184);
  NumLvlPanel->SetBevelOuter(bvNone);
  NumStyleCmbBx = PlaceList(this, NumLvlPanel, 112, 0, 236, {});
  NumStyleCmbBx->SetDropDownCount(10);
  PlaceLabel(this, NumLvlPanel, 0, 4, "Number st&yle:", NumStyleCmbBx);
  NumFntBtn = PlaceControl<TButton>(this, NumLvlPanel, 356, 1, 80, 23, "&Font...");
  StartAtUpDnEdt = PlaceControl<TUpDownEdit>(this, NumLvlPanel, 112, 32, 70, 21);
  StartAtUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  StartAtUpDnEdt->Min = 0;
  StartAtUpDnEdt->Max = 0x7FFF;
  StartAtUpDnEdt->Increment = 1;
  StartAtUpDnEdt->AttachUpDown();
  PlaceLabel(this, NumLvlPanel, 0, 33, "&Start at:", StartAtUpDnEdt);
  LvlTxtEdt = PlaceControl<TLevelTextEdit>(this, NumLvlPanel, 258, 32, 150, 21);
  LvlTxtLbl = PlaceLabel(this, NumLvlPanel, 212, 33, "&Text:", LvlTxtEdt);
  LvlTxtEdt->PlaceholderLookUp = [this](int32_t code, TColorRef& color, std::u16string& text) {
    PlaceholderLookUp(code, color, text);
  };
  LvlTxtEdt->OnTextChange = [this](TLevelTextEdit* s) { ControlChange(s); };
  PrevLvlNumCmbBx = PlaceList(this, NumLvlPanel, 360, 62, 92, {});
  PrevLvlNumCmbBx->SetStyle(csOwnerDrawFixed);
  PrevLvlNumCmbBx->SetDropDownCount(9);
  PrevLvlNumCmbBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) {
    PrevLvlNumCmbBxDrawItem(s, i, r, st);
  };
  PrevLvlNumLbl = PlaceLabel(this, NumLvlPanel, 248, 58, "Insert\rlevel numb&er:", PrevLvlNumCmbBx);
  PrevLvlNumLbl->SetAutoSize(false);
  PrevLvlNumLbl->SetBounds(248, 58, 108, 34);
  FollowNumCmbBx = LfFollowBox(this, NumLvlPanel, 140, 62);
  PlaceLabel(this, NumLvlPanel, 0, 66, "Follo&w text with:", FollowNumCmbBx);
  RestartChkBx = PlaceControl<TCheckBox>(this, NumLvlPanel, 0, 98, 230, 20, "&Restart after higher level");
  LegalNumChkBx = PlaceControl<TCheckBox>(this, NumLvlPanel, 236, 98, 210, 20, "Le&gal style numbering");
  NumAlignCmbBx = PlaceList(this, NumLvlPanel, 0, 126, 236, {});
  for (const char* text : {"Number left-aligned at:", "Number center-aligned at:", "Number right-aligned at:"})
    NumAlignCmbBx->Items()->Add(text);
  NumAlignUpDnEdt = LfLengthEdit(this, NumLvlPanel, 248, 128);
  IndentParTextUpDnEdt = LfLengthEdit(this, NumLvlPanel, 248, 160);
  PlaceLabel(this, NumLvlPanel, 0, 161, "Indent paragraph te&xt at:", IndentParTextUpDnEdt);

  // The number styles: "(None)", then the number texts (the formatted ones in the language at
  // the caret).
  TDoc& d = Model.Doc;
  const int32_t par = d.ParCount() > 0 ? std::clamp(d.Caret.Par, 0, d.ParCount() - 1) : -1;
  for (const int32_t code : kListNumberStyleCodes) {
    std::string text;
    switch (code) {
      case 255:
        text = "(None)";
        break;
      case 0:
        text = "1, 2, 3, ...";
        break;
      case 1:
        text = "I, II, III, ...";
        break;
      case 2:
        text = "i, ii, iii, ...";
        break;
      case 3:
        text = "A, B, C, ...";
        break;
      case 4:
        text = "a, b, c, ...";
        break;
      case 22:
        text = "01, 02, 03, ...";
        break;
      default: {
        std::string parts[3];
        for (int32_t n = 1; n <= 3; ++n) {
          const std::u16string w = par >= 0 ? FormatListNumber(d, par, n, code) : std::u16string();
          for (const char16_t c : w) parts[n - 1] += c < 256 ? static_cast<char>(c) : '?';
          if (parts[n - 1].empty()) parts[n - 1] = std::to_string(n);
        }
        text = parts[0] + ", " + parts[1] + ", " + parts[2] + ", ...";
        break;
      }
    }
    NumStyleCmbBx->Items()->AddObject(text, TList::FromInt(code));
  }
  for (TControl* c : std::initializer_list<TControl*>{NumStyleCmbBx, FollowBulCmbBx, FollowNumCmbBx, NumAlignCmbBx})
    static_cast<TComboBox*>(c)->OnChange = [this](TControl* s) { ControlChange(s); };
  PrevLvlNumCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  RestartChkBx->OnClick = [this](TControl* s) { ControlChange(s); };
  LegalNumChkBx->OnClick = [this](TControl* s) { ControlChange(s); };
  for (TUpDownEdit* e : {IndentBulUpDnEdt, IndentTextUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt, StartAtUpDnEdt})
    e->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  BulSymbolBtn->OnClick = [this](TControl*) {
    if (Model.Current && ChooseBulletSymbol(*Model.Current, Model.EditedIndex())) LoadLevelControls();
  };
  BulPicBtn->OnClick = [this](TControl*) {
    if (Model.Current && ChooseBulletPicture(*Model.Current, Model.EditedIndex(), Model.Doc)) LoadLevelControls();
  };
  BulPicSizeBtn->OnClick = [this](TControl*) {
    if (Model.Current && ExecuteBulletPictureSizeDialog(*Model.Current, Model.EditedIndex(), Model.Doc,
                                                        &PreviewOptions, kListPreviewBulletOnly)) {
      PreviewPntBx->Invalidate();
      BulPntBx->Invalidate();
    }
  };
  auto fontClick = [this](TControl*) {
    if (!Model.Current) return;
    FontPreviewText() = GetListLevelText(Model.Doc, *Model.Current, Model.EditedIndex(), nullptr);
    TCharFormat format = Model.Edited().CharFormat;
    const bool ok = ExecuteFontFormatDialog(format, kFontDlgUndefined | kFontDlgFixedHighlight, 9000);
    FontPreviewText().clear();
    if (!ok) return;
    Model.Edited().CharFormat = format;
    LoadLevelControls();
  };
  BulFntBtn->OnClick = fontClick;
  NumFntBtn->OnClick = fontClick;

  // No list.
  NoListPanel = PlaceControl<TPanel>(this, TabCtrl1, 4, 30, TabCtrl1->Width() - 8, kLfKindTabsHeight - 34);
  NoListPanel->SetBevelOuter(bvNone);
  for (size_t i = 0; i < NoListLbls.size(); ++i) {
    NoListLbls[i] = PlaceLabel(this, NoListPanel, 8, 8, kLfNoListTexts[i]);
    NoListLbls[i]->SetAutoSize(false);
    NoListLbls[i]->SetBounds(8, 4, NoListPanel->Width() - 16, NoListPanel->Height() - 6);
    NoListLbls[i]->SetVisible(false);
  }

  // The gallery.
  AddToGalleryBtn = PlaceControl<TButton>(this, TabCtrl1, TabCtrl1->Width() - 176, kLfKindTabsHeight - 38, 168, 26,
                                          "Add to List Gallery");
  AddToGalleryBtn->OnClick = [this](TControl*) { RunGalleryCommand(kGalleryAddCurrent); };
  TabCtrl2 = PlaceControl<TTabControl>(this, this, 8, kLfGalleryTop, kLfClientWidth - 16, kLfGalleryHeight);
  TabCtrl2->Tabs()->Add("   List Gallery   ");
  if (styleFormats) TabCtrl2->Tabs()->Add("   Style-controlled list formats  ");
  TabCtrl2->SetTabIndex(Model.StyleTab ? 1 : 0);
  TabCtrl2->OnChange = [this](TControl* s) { ControlChange(s); };
  LstBx = PlaceControl<TListBox>(this, TabCtrl2, 6, 32, kLfGalleryColumns * kLfPreviewWidth + 4, kLfPreviewHeight + 22);
  LstBx->SetStyle(lbOwnerDrawFixed);
  LstBx->SetColumns(kLfGalleryColumns);
  LstBx->SetItemHeight(kLfPreviewHeight);
  LstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) { LstBxDrawItem(s, i, r, st); };
  LstBx->OnClick = [this](TControl*) {
    galleryPicked_ = !Model.StyleTab;
    RefreshCommands();
  };
  LstBx->OnDblClick = [this](TControl*) { RunGalleryCommand(Model.StyleTab ? kGalleryAssociate : kGalleryLoad); };
  const int32_t strip = LstBx->Left() + LstBx->Width() + 8;
  int32_t top = 32;
  for (size_t i = 0; i < std::size(kLfCommands); ++i) {
    const TLfCommand& c = kLfCommands[i];
    const bool narrow = c.Id == kGalleryMoveLeft || c.Id == kGalleryMoveRight;
    const int32_t left = c.Id == kGalleryMoveRight ? strip + 56 : strip;
    auto* button = PlaceControl<TButton>(this, TabCtrl2, left, top, narrow ? 52 : 108, 22, c.Caption);
    button->SetHint(c.Hint);
    const int32_t id = c.Id;
    button->OnClick = [this, id](TControl*) { RunGalleryCommand(id); };
    GalleryButtons.emplace_back(id, button);
    if (c.Id != kGalleryMoveLeft) top += 23;
  }
  // The style tab's strip, its hints naming the edited style.
  const std::string styleName = StyleName();
  top = 32;
  for (const TLfCommand& c : kLfStyleCommands) {
    auto* button = PlaceControl<TButton>(this, TabCtrl2, strip, top, 108, 22, c.Caption);
    button->SetHint(FormatText(c.Hint, {styleName}));
    const int32_t id = c.Id;
    button->OnClick = [this, id](TControl*) { RunGalleryCommand(id); };
    StyleButtons.emplace_back(id, button);
    top += 23;
  }

  ApplyCmbBx = PlaceList(this, this, 152, kLfClientHeight - kLfButtonRow, 184, {});
  ApplyLbl = PlaceLabel(this, this, 8, kLfClientHeight - kLfButtonRow + 3, "&Apply changes to:", ApplyCmbBx);
  ApplyCmbBx->Items()->Add(d.HasSelection() ? "selected paragraphs" : "current paragraph");
  ApplyCmbBx->Items()->Add("whole list");
  if (list && IsListUsedByStyle(d, *list)) {
    ApplyCmbBx->SetItemIndex(0);
    ApplyCmbBx->SetEnabled(false);
  } else if (list && IsWholeListSelected(d, *list, kMixed)) {
    ApplyCmbBx->SetItemIndex(1);
    ApplyCmbBx->SetEnabled(false);
  } else {
    ApplyCmbBx->SetItemIndex(d.HasSelection() ? 0 : 1);
  }
  const bool applyShown = (Model.Flags & kListDlgApplyTo) != 0;
  ApplyLbl->SetVisible(applyShown);
  ApplyCmbBx->SetVisible(applyShown);
  StyleHintLbl = PlaceLabel(this, this, 8, kLfGalleryTop + kLfGalleryHeight + 4,
                            "Note: It is of paramount importance to specify which level of the list format is to be "
                            "associated with the current style (use the Level box).");
  StyleHintLbl->SetAutoSize(false);
  StyleHintLbl->SetBounds(8, kLfGalleryTop + kLfGalleryHeight + 4, kLfClientWidth - 16, kLfHintHeight);
  StyleHintLbl->SetVisible(false);
  if (!(flags & kListDlgGallery)) {
    // Shortened by the gallery (the style hint, when a style is edited, where it was).
    AddToGalleryBtn->SetVisible(false);
    TabCtrl2->SetVisible(false);
    const int32_t height = kLfGalleryTop + (PreviewOptions.Style ? kLfHintHeight + 4 : 0) + kLfButtonRow + 6;
    StyleHintLbl->SetTop(kLfGalleryTop);
    ApplyCmbBx->SetTop(height - kLfButtonRow);
    ApplyLbl->SetTop(height - kLfButtonRow + 3);
    SetClientSize(kLfClientWidth, height);
    DlgButtons()->RebuildButtons();
  }
  // The previews offer the main window's full preview.
  MainPreviewSource.Control = PreviewPntBx;
  MainPreviewSource.HitTest = [this](TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info) {
    return PreviewHitTest(mouse, buttonPos, origin, info);
  };
  GallerySource.Control = LstBx;
  GallerySource.HitTest = [this](TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info) {
    return GalleryHitTest(mouse, buttonPos, origin, info);
  };
  for (TListDialogPreview* source : {&MainPreviewSource, &GallerySource}) {
    source->Paint = [this](TCanvas& canvas, const TRect& rect, const TListPreviewInfo& info) {
      PaintFullPreview(canvas, rect, info);
    };
    if (ListDialogPreviewHooks().Add) ListDialogPreviewHooks().Add(source);
  }
  LoadLevelControls();
}

TListForm::~TListForm() {
  if (ListDialogPreviewHooks().Remove) {
    ListDialogPreviewHooks().Remove(&GallerySource);
    ListDialogPreviewHooks().Remove(&MainPreviewSource);
  }
}

TListDialogPreviewHooks& ListDialogPreviewHooks() {
  static TListDialogPreviewHooks hooks;
  return hooks;
}

bool TListForm::PreviewHitTest(TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info) {
  if (PreviewInfos.empty() || !PreviewInfos[0].DoesNotFit || !PreviewPntBx->Visible()) return false;
  const TPoint client = PreviewPntBx->ScreenToClient(mouse);
  if (client.X < 0 || client.Y < 0 || client.X >= PreviewPntBx->Width() || client.Y >= PreviewPntBx->Height()) return false;
  info = PreviewInfos[0];
  buttonPos = PreviewPntBx->ClientToScreen(
      TPoint{PreviewPntBx->Width() - 1 - ScaleForDpi(32), PreviewPntBx->Height() - 1 - ScaleForDpi(32)});
  origin = PreviewPntBx->ClientToScreen(TPoint{1, 1});
  return true;
}

bool TListForm::GalleryHitTest(TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info) {
  if (!LstBx->HandleAllocated() || !LstBx->Visible()) return false;
  const int32_t index = LstBx->ItemAtPos(LstBx->ScreenToClient(mouse));
  const size_t slot = static_cast<size_t>(index) + 1;
  if (index < 0 || slot >= PreviewInfos.size() || !PreviewInfos[slot].DoesNotFit) return false;
  const TRect r = LstBx->GetItemRect(index);
  info = PreviewInfos[slot];
  buttonPos = LstBx->ClientToScreen(TPoint{r.Right - ScaleForDpi(32), r.Bottom - ScaleForDpi(32)});
  origin = LstBx->ClientToScreen(TPoint{r.Left, r.Top});
  return true;
}

void TListForm::PaintFullPreview(TCanvas& canvas, const TRect& rect, const TListPreviewInfo& info) {
  // Record 0 is the main preview; record i + 1 gallery item i (Index holds i, -1 the main one).
  if (info.Index < 0) {
    const int32_t current = Model.Current && !Model.Current->IsSimple() ? Model.CurrentLevel : -1;
    DrawListPreview(Model.Current, current, Model.Doc, LfSchemeBackground(), nullptr, &PreviewOptions,
                    Model.Mixed ? kListPreviewMixed : 0, kListPreviewAutoRows, rect, canvas);
    return;
  }
  if (info.Index < static_cast<int32_t>(items_.size())) DrawGalleryItem(info.Index, nullptr, rect, canvas);
}

int32_t TListForm::TabKind(int32_t tab) const { return fixedKind_ >= 0 ? fixedKind_ : tab; }

void TListForm::LoadLevelControls() {
  Loading = true;
  const int32_t kind = Model.Kind();
  const bool valid = kind != kListDlgNoKind;
  const bool outline = kind == lkOutline;
  bool bulleted = false;
  if (valid) {
    TListLevel& lv = Model.Edited();
    const int32_t k = Model.EditedIndex();
    LvlLstBx->SetItemIndex(k);
    bulleted = IsBulletFormat(lv.NumberFormat);
    BulLvlRadBtn->SetChecked(bulleted);
    NumLvlRadBtn->SetChecked(!bulleted);
    if (!bulleted) {
      const auto it = std::find(kListNumberStyleCodes.begin(), kListNumberStyleCodes.end(), lv.NumberFormat);
      NumStyleCmbBx->SetItemIndex(it == kListNumberStyleCodes.end() ? 0
                                                                      : static_cast<int32_t>(it - kListNumberStyleCodes.begin()));
      NumStyleCmbBx->SetEnabled(!(outline && lv.LevelOption2 != 0));
      StartAtUpDnEdt->NumberFormat = lv.NumberFormat;
      StartAtUpDnEdt->Min = Model.StartMinimum();
      if (lv.StartValue < StartAtUpDnEdt->Min) lv.StartValue = StartAtUpDnEdt->Min;
      StartAtUpDnEdt->SetValue(lv.StartValue);
      StartAtUpDnEdt->SetEnabled(lv.NumberFormat != 255);
      LvlTxtEdt->Items.Assign(lv.Text);
      LvlTxtEdt->Items.Caret = Model.LoadCaret();
      LvlTxtEdt->Relayout(0);
      PrevLvlNumCmbBx->Items()->Clear();
      for (int32_t n = 1; n <= std::min(kListLevelCount, k + 2); ++n)
        PrevLvlNumCmbBx->Items()->Add(FormatText("Level %d", {n}));
      PrevLvlNumCmbBx->SetItemIndex(-1);
      FollowNumCmbBx->SetItemIndex(std::min<int32_t>(lv.Follow, 2));
      RestartChkBx->SetChecked(lv.LevelOption1 == 0);
      LegalNumChkBx->SetChecked(lv.LevelOption2 != 0);
      NumAlignCmbBx->SetItemIndex(std::clamp(lv.ParFormat[paAlignment] == kMixed ? 0 : lv.ParFormat[paAlignment], 0, 2));
      IndentParTextUpDnEdt->SetValue(TwipsToUnit100(Model.TextPosition(), UserUnit()));
      NumAlignUpDnEdt->SetValue(TwipsToUnit100(Model.NumberPosition(), UserUnit()));
    } else {
      BulPntBx->Invalidate();
      BulFntBtn->SetEnabled(lv.PictureBullet == 0);
      BulPicSizeBtn->SetEnabled(lv.PictureBullet != 0);
      FollowBulCmbBx->SetItemIndex(std::min<int32_t>(lv.Follow, 2));
      IndentTextUpDnEdt->SetValue(TwipsToUnit100(Model.TextPosition(), UserUnit()));
      IndentBulUpDnEdt->SetValue(TwipsToUnit100(Model.NumberPosition(), UserUnit()));
    }
  }
  StyleHintLbl->SetVisible(valid && outline && PreviewOptions.Style && !PreviewOptions.AssociatedList);
  LvlPanel->SetVisible(valid && outline);
  LvlTypePanel->SetVisible(valid && outline);
  const int32_t left = outline ? LvlTypePanel->Left() : 8;
  BulLvlPanel->SetLeft(left);
  NumLvlPanel->SetLeft(left);
  BulLvlPanel->SetVisible(valid && bulleted);
  NumLvlPanel->SetVisible(valid && !bulleted);
  PrevLvlNumLbl->SetVisible(outline);
  PrevLvlNumCmbBx->SetVisible(outline);
  LegalNumChkBx->SetVisible(outline);
  RestartChkBx->SetVisible(outline && Model.EditedIndex() > 0);
  NoListPanel->SetVisible(!valid);
  int32_t label = -1;
  if (!valid) {
    if (PreviewOptions.Style)
      label = Model.StyleFormats.empty() ? 2 : 3;
    else
      label = Model.Mixed ? 1 : 0;
  }
  for (size_t i = 0; i < NoListLbls.size(); ++i) NoListLbls[i]->SetVisible(static_cast<int32_t>(i) == label);
  if (Model.Flags & kListDlgGallery) {
    AddToGalleryBtn->SetVisible(valid && !Model.StyleTab);
    for (auto& [id, button] : GalleryButtons) button->SetVisible(!Model.StyleTab);
    for (auto& [id, button] : StyleButtons) button->SetVisible(Model.StyleTab);
    RefreshGallery();
  } else if (TDlgButton* ok = DlgButtons()->Button(dbOK)) {
    ok->SetEnabled((Model.Flags & kListDlgFixedKind) || valid);
  }
  // Without a list the tab stays as it was (the tab control keeps one tab selected).
  if (valid) TabCtrl1->SetTabIndex(fixedKind_ >= 0 ? 0 : kind);
  PreviewPntBx->Invalidate();
  Loading = false;
}

void TListForm::RefreshGallery() {
  items_ = Model.GalleryItems();
  // Another tab starts without a selection; the style tab selects the associated list.
  int32_t selected = shownStyleTab_ == Model.StyleTab ? LstBx->GetItemIndex() : -1;
  shownStyleTab_ = Model.StyleTab;
  if (Model.StyleTab)
    if (const auto it = std::find(items_.begin(), items_.end(), Model.Associated); Model.Associated && it != items_.end())
      selected = static_cast<int32_t>(it - items_.begin());
  LstBx->Items()->BeginUpdate();
  LstBx->Items()->Clear();
  for (size_t i = 0; i < items_.size(); ++i) LstBx->Items()->Add(std::to_string(i));
  LstBx->Items()->EndUpdate();
  PreviewInfos.assign(items_.size() + 1, TListPreviewInfo{});
  for (size_t i = 0; i < PreviewInfos.size(); ++i) PreviewInfos[i].Index = static_cast<int32_t>(i) - 1;
  LstBx->SetItemIndex(std::min(selected, static_cast<int32_t>(items_.size()) - 1));
  RefreshCommands();
}

bool TListForm::CanRunCommand(int32_t id) const { return Model.CanRunCommand(id, LstBx->GetItemIndex()); }

void TListForm::RefreshCommands() {
  const int32_t selected = LstBx->GetItemIndex();
  for (auto& [id, button] : GalleryButtons) {
    button->SetEnabled(CanRunCommand(id));
    if (id == kGallerySetDefault) {
      const TAutoList* item =
          selected >= 0 && selected < static_cast<int32_t>(items_.size()) ? items_[static_cast<size_t>(selected)] : nullptr;
      button->SetHint(item ? FormatText("Set as default %s list format", {ListKindName(item->Kind())})
                           : std::string("Set highlighted list format as default"));
    }
  }
  for (auto& [id, button] : StyleButtons) button->SetEnabled(CanRunCommand(id));
  AddToGalleryBtn->SetEnabled(CanRunCommand(kGalleryAddCurrent));
  if (Model.GalleryChanged)
    if (TDlgButton* cancel = DlgButtons()->Button(dbCancel)) cancel->SetCaption("Close");
}

void TListForm::RunGalleryCommand(int32_t id) {
  galleryPicked_ = false;
  if (!CanRunCommand(id)) return;
  int32_t selected = LstBx->GetItemIndex();
  const TAutoList* item =
      selected >= 0 && selected < static_cast<int32_t>(items_.size()) ? items_[static_cast<size_t>(selected)] : nullptr;
  switch (id) {
    case kGalleryAddCurrent: {
      if (!ValidateLevelEdits()) return;
      for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && ListDefinitionsEqual(*items_[i], *Model.Current, 0)) {
          LstBx->SetItemIndex(static_cast<int32_t>(i));
          if (ShowMessageBox(kGalleryDuplicateQuestion, mkConfirmation, kButtonsYesNo) == mrNo) return;
          break;
        }
      break;
    }
    case kGalleryDelete:
      if (IsGalleryDefault(item)) {
        ShowMessageBox(FormatText(kGalleryDefaultNotDeleted, {ListKindName(item->Kind())}), mkInformation, kButtonsOK);
        return;
      }
      if (ShowMessageBox(kGalleryDeleteQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
      break;
    case kGalleryRestore:
      if (ShowMessageBox(kGalleryRestoreQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
      break;
    case kGalleryAddNew:
    case kGalleryEdit: {
      // A nested dialog for the gallery document.
      TDoc& galleryDoc = *ListGalleryState().Doc;
      const int32_t kind = Model.Kind() == kListDlgNoKind ? lkBulleted : Model.Kind();
      const TAutoList* source = id == kGalleryAddNew ? GalleryDefaultList(kind) : item;
      if (!source) return;
      TAutoList copy;
      copy.AssignToDocument(*source, galleryDoc);
      TGenerateListPreviewOptions nested;
      nested.NoLabels = true;
      nested.Style = PreviewOptions.Style;
      nested.LabelAtInitialLevel = true;
      nested.AssociatedList = Model.Associated;
      const int32_t nestedFlags = id == kGalleryEdit || Model.Kind() != kListDlgNoKind ? kListDlgFixedKind : 0;
      TListForm form(nullptr, galleryDoc, id == kGalleryAddNew ? "New List Format" : "Edit List Format", &copy,
                     false, Model.CurrentLevel, nestedFlags, &nested);
      if (form.ShowModal() != mrOk) return;
      int32_t level = 0;
      std::unique_ptr<TAutoList> result = form.Model.TakeResult(level);
      if (!result) return;
      if (id == kGalleryAddNew) {
        AddGalleryList(*result);
      } else {
        const_cast<TAutoList*>(item)->AssignToDocument(*result, galleryDoc);
        MarkListGalleryModified();
      }
      Model.GalleryChanged = true;
      RefreshGallery();
      LstBx->Invalidate();
      return;
    }
    default:
      break;
  }
  selected = Model.RunCommand(id, selected);
  if (id == kGalleryDissociate) {
    Loading = true;
    TabCtrl2->SetTabIndex(0);
    Loading = false;
  }
  if (id == kGalleryLoad || id == kGalleryRestore || id == kGalleryAssociate || id == kGalleryDissociate) {
    LoadLevelControls();
  } else {
    RefreshGallery();
  }
  LstBx->SetItemIndex(std::min(selected, static_cast<int32_t>(items_.size()) - 1));
  RefreshCommands();
  LstBx->Invalidate();
  if (id == kGalleryAssociate && PreviewOptions.Style)
    ShowOptionalMessage(FormatText(OptionalMessageText(kListAssociatedMessage), {StyleName()}), mkInformation,
                        kListAssociatedMessage);
}

std::string TListForm::StyleName() const {
  const TStyle* style = PreviewOptions.Style;
  if (!style) return {};
  return style->DisplayName.empty() ? style->Name : style->DisplayName;
}

void TListForm::TabCtrl1Change(TControl*) {
  if (Loading) return;
  galleryPicked_ = false;
  const int32_t tab = TabCtrl1->TabIndex();
  if (tab < 0) return;
  Model.SelectKind(TabKind(tab));
  LoadLevelControls();
}

void TListForm::ControlChange(TControl* sender) {
  if (Loading) return;
  galleryPicked_ = false;
  if (sender == TabCtrl2) {
    Model.StyleTab = TabCtrl2->TabIndex() == 1;
    LoadLevelControls();
    return;
  }
  if (!Model.Current) return;
  TListLevel& lv = Model.Edited();
  bool reload = false;
  if (sender == LvlLstBx) {
    Model.SelectLevel(LvlLstBx->GetItemIndex());
    reload = true;
  } else if (sender == BulLvlRadBtn || sender == NumLvlRadBtn) {
    if (!static_cast<TRadioButton*>(sender)->Checked()) return;
    Model.SetLevelType(sender == BulLvlRadBtn);
    reload = true;
  } else if (sender == FollowBulCmbBx || sender == FollowNumCmbBx) {
    lv.Follow = static_cast<uint8_t>(std::max(0, static_cast<TComboBox*>(sender)->GetItemIndex()));
  } else if (sender == NumAlignCmbBx) {
    lv.ParFormat[paAlignment] = std::max(0, NumAlignCmbBx->GetItemIndex());
  } else if (sender == RestartChkBx) {
    lv.LevelOption1 = RestartChkBx->Checked() ? 0 : 1;
  } else if (sender == LegalNumChkBx) {
    lv.LevelOption2 = LegalNumChkBx->Checked() ? 1 : 0;
    reload = true;
  } else if (sender == IndentTextUpDnEdt || sender == IndentParTextUpDnEdt) {
    auto* edit = static_cast<TUpDownEdit*>(sender);
    if (!edit->IsValid()) return;
    Model.SetTextPosition(LfTwips(edit));
  } else if (sender == IndentBulUpDnEdt || sender == NumAlignUpDnEdt) {
    auto* edit = static_cast<TUpDownEdit*>(sender);
    if (!edit->IsValid()) return;
    Model.SetNumberPosition(LfTwips(edit));
  } else if (sender == NumStyleCmbBx) {
    const int32_t index = NumStyleCmbBx->GetItemIndex();
    if (index < 0 || index >= static_cast<int32_t>(kListNumberStyleCodes.size())) return;
    Model.SetNumberStyle(kListNumberStyleCodes[static_cast<size_t>(index)]);
    reload = true;
  } else if (sender == StartAtUpDnEdt) {
    if (!StartAtUpDnEdt->IsValid()) return;
    Model.SetStart(StartAtUpDnEdt->Value());
  } else if (sender == LvlTxtEdt) {
    if (Model.SetLevelText(LvlTxtEdt->Text())) {
      Loading = true;
      NumStyleCmbBx->SetItemIndex(0);
      Loading = false;
      StartAtUpDnEdt->SetEnabled(false);
    }
  } else if (sender == PrevLvlNumCmbBx) {
    const int32_t k = PrevLvlNumCmbBx->GetItemIndex();
    if (k < 0) return;
    const int32_t caret = Model.InsertPlaceholder(k, LvlTxtEdt->Items.Caret);
    Loading = true;
    LvlTxtEdt->Items.Assign(Model.Edited().Text);
    LvlTxtEdt->Items.Caret = caret;
    LvlTxtEdt->Relayout(LvlTxtEdt->Items.FirstVisible);
    if (Model.Edited().NumberFormat == 0 && NumStyleCmbBx->GetItemIndex() == 0) {
      NumStyleCmbBx->SetItemIndex(1);
      StartAtUpDnEdt->SetEnabled(true);
    }
    PrevLvlNumCmbBx->SetItemIndex(-1);
    Loading = false;
    if (LvlTxtEdt->CanFocus()) LvlTxtEdt->SetFocus();
  }
  if (reload) {
    LoadLevelControls();
    return;
  }
  PreviewPntBx->Invalidate();
  BulPntBx->Invalidate();
}

bool TListForm::ValidateLevelEdits() {
  if (!Model.Current) return true;
  const bool bulleted = IsBulletFormat(Model.Edited().NumberFormat);
  const std::vector<TUpDownEdit*> edits =
      bulleted ? std::vector<TUpDownEdit*>{IndentBulUpDnEdt, IndentTextUpDnEdt}
               : std::vector<TUpDownEdit*>{StartAtUpDnEdt, NumAlignUpDnEdt, IndentParTextUpDnEdt};
  for (TUpDownEdit* edit : edits)
    if (edit->Enabled() && !edit->IsValid()) {
      edit->ReportInvalid();
      return false;
    }
  return true;
}

bool TListForm::CanClose() { return ValidateLevelEdits(); }

void TListForm::DlgButtonClick(TControl* sender) {
  // A gallery entry the user picked last (and did not load) is what OK applies.
  if (OkButton(sender) && galleryPicked_ && CanRunCommand(kGalleryLoad)) RunGalleryCommand(kGalleryLoad);
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

void TListForm::PlaceholderLookUp(int32_t code, TColorRef& color, std::u16string& text) {
  color = ListPlaceholderColor(code);
  text.clear();
  if (!Model.Current) return;
  TWideStringList numbers;
  GetListLevelText(Model.Doc, *Model.Current, Model.EditedIndex(), &numbers);
  for (int32_t i = 0; i < numbers.GetCount(); ++i)
    if (static_cast<int32_t>(TList::ToInt(numbers.GetObject(i))) == code) {
      text = numbers.Strings(i);
      return;
    }
}

void TListForm::PreviewPntBxPaint(TControl*) {
  TCanvas& canvas = PreviewPntBx->Canvas();
  const TRect r{0, 0, PreviewPntBx->Width(), PreviewPntBx->Height()};
  PreviewOptions.Labels.clear();
  if (!PreviewOptions.NoLabels && Model.Current)
    PreviewOptions.Labels = Model.CollectStyleLabels(PreviewOptions.Style ? Model.Current : PreviewOptions.List,
                                                     PreviewOptions, LfDocumentStyles(Model.Doc));
  TListPreviewInfo* info = PreviewInfos.empty() ? nullptr : &PreviewInfos[0];
  const int32_t current = Model.Current && !Model.Current->IsSimple() ? Model.CurrentLevel : -1;
  DrawListPreview(Model.Current, current, Model.Doc, LfSchemeBackground(), info, &PreviewOptions,
                  Model.Mixed ? kListPreviewMixed : 0, kListPreviewAutoRows, {1, 1, r.Right - 1, r.Bottom - 1}, canvas);
  canvas.Brush().ApplyColor(gdi::GetSysColor(gdi::COLOR_BTNSHADOW) & 0xFFFFFF);
  canvas.FrameRectangle(r);
}

void TListForm::BulPntBxPaint(TControl*) {
  TCanvas& canvas = BulPntBx->Canvas();
  const TRect r{0, 0, BulPntBx->Width(), BulPntBx->Height()};
  DrawListPreview(Model.Current, Model.EditedIndex(), Model.Doc, LfSchemeBackground(), nullptr, &PreviewOptions,
                  kListPreviewBulletOnly, 1, {1, 1, r.Right - 1, r.Bottom - 1}, canvas);
  canvas.Brush().ApplyColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT) & 0xFFFFFF);
  canvas.FrameRectangle(r);
}

void TListForm::DrawGalleryItem(int32_t index, TListPreviewInfo* info, const TRect& rect, TCanvas& canvas) {
  const TAutoList* item = items_[static_cast<size_t>(index)];
  // The associated list shows the edits of the current list at once.
  const TAutoList* drawn = item && item == Model.Associated && Model.Current ? Model.Current : item;
  // The style tab names the styles of each format; the gallery draws no names.
  TGenerateListPreviewOptions options = PreviewOptions;
  options.Labels.clear();
  if (Model.StyleTab && !PreviewOptions.NoLabels)
    options.Labels = Model.CollectStyleLabels(drawn, PreviewOptions, LfDocumentStyles(Model.Doc));
  else
    options.NoLabels = true;
  DrawListPreview(drawn, -1, Model.Doc, LfSchemeBackground(), info, &options,
                  IsGalleryDefault(item) ? kListPreviewDefaultMark : 0, kListPreviewAutoRows, rect, canvas);
}

void TListForm::LstBxDrawItem(TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
  if (index < 0 || index >= static_cast<int32_t>(items_.size())) return;
  TCanvas& canvas = LstBx->Canvas();
  const size_t slot = static_cast<size_t>(index) + 1;
  DrawGalleryItem(index, slot < PreviewInfos.size() ? &PreviewInfos[slot] : nullptr, rect, canvas);
  const bool selected = (state & win::ODS_SELECTED) != 0;
  const TColorRef frame = gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_WINDOW) & 0xFFFFFF;
  canvas.Brush().ApplyColor(frame);
  canvas.FrameRectangle({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1});
  canvas.FrameRectangle({rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2});
  if (!(state & win::ODS_FOCUS)) {
    canvas.Brush().ApplyColor(gdi::GetSysColor(gdi::COLOR_BTNFACE) & 0xFFFFFF);
    const bool last = index + 1 == static_cast<int32_t>(items_.size());
    canvas.FrameRectangle({rect.Left, rect.Top, rect.Right + (last ? 0 : 1), rect.Bottom});
  }
}

void TListForm::PrevLvlNumCmbBxDrawItem(TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& canvas = PrevLvlNumCmbBx->Canvas();
  canvas.Brush().ApplyColor(ListPlaceholderColor(index));
  canvas.FillRectangle(rect);
  canvas.Font().ApplyColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT) & 0xFFFFFF);
  canvas.Brush().ApplyStyle(bsClear);
  const std::string text = PrevLvlNumCmbBx->Items()->Get(index);
  canvas.TextOutAnsi(rect.Left + 2, rect.Top + (rect.Bottom - rect.Top - canvas.MeasureTextHeight(text)) / 2, text);
}

bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request, const TGenerateListPreviewOptions* options) {
  TGenerateListPreviewOptions own;
  if (options) own = *options;
  if (!options && doc.Styles && request.PreviewStyle >= 0) {
    own.Style = doc.Styles->Item(request.PreviewStyle);
    own.StyleIndex = request.PreviewStyle;
  }
  if (!options) own.List = request.List;
  TListForm form(nullptr, doc, request.Caption, request.List, request.List == nullptr && request.Mixed,
                 request.Level, request.Flags, &own);
  if (form.ShowModal() != mrOk) return false;
  const bool applyShown = (form.Model.Flags & kListDlgApplyTo) != 0;
  request.WholeList = applyShown && form.ApplyCmbBx->GetItemIndex() == 1;
  if (!form.Model.Current) {
    // Nothing chosen for a mixed selection leaves it as it is; otherwise no list.
    request.Chosen = nullptr;
    request.Mixed = form.Model.Mixed;
    return true;
  }
  request.Mixed = false;
  int32_t level = 0;
  // A style associated with a style-controlled format: that list, edited in place.
  if (TAutoList* associated = form.Model.ApplyToAssociated(level)) {
    request.Chosen = associated;
    request.ChosenLevel = level;
    return true;
  }
  std::unique_ptr<TAutoList> result = form.Model.TakeResult(level);
  request.ChosenLevel = level;
  if (request.List && result && ListDefinitionsEqual(*result, *request.List, 0) &&
      ListPictureBulletsEqual(result->Levels[0].PictureBullet, request.List->Levels[0].PictureBullet)) {
    request.Chosen = request.List;  // unchanged
    return true;
  }
  request.Chosen = result.release();
  return true;
}

namespace {

class TProgramListDialog : public IListDialog {
 public:
  bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request) override {
    return qv::ExecuteListDialog(doc, request, nullptr);
  }
};

}  // namespace

IListDialog& ProgramListDialog() {
  static TProgramListDialog dialog;
  return dialog;
}

}  // namespace qv
