#include "dialogs/DocumentDialogs.h"

#include <algorithm>

#include "dialogs/DialogParts.h"
#include "document/editing/Clipboard.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "foundation/ICommandManager.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/window/NonClient.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr int32_t kZoomCommand = 206100;
constexpr int32_t kZoomHelpContext = 215100;
constexpr int32_t kMaxPageNumberStart = 32766;
constexpr uint32_t kPasteSpecialOpenTimeout = 10000;

TRadioButton* ZoomRadio(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, const char* caption,
                        int32_t tag) {
  auto* button = PlaceControl<TRadioButton>(owner, parent, left, top, 130, 17, caption);
  button->Tag = tag;
  return button;
}

// The percentage or mode a zoom radio button stands for: its tag (a percentage, or -1 to -4
// for modes 1 to 4).
TZoomState StateOfTag(int32_t tag, int32_t percent) {
  if (tag > 0) return TZoomState{tag, zmPercent};
  return TZoomState{percent, static_cast<uint8_t>(-tag)};
}

TUpDownEdit* ZoomEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top) {
  auto* edit = new TUpDownEdit(owner);
  edit->SetNrOfDigitsAfterSeparator(0);
  edit->SetTailString("%");
  edit->Min = kMinZoom;
  edit->Max = kMaxZoom;
  edit->Increment = 10;
  edit->SetBounds(left, top, 70, 21);
  edit->SetParent(parent);
  edit->AttachUpDown();
  return edit;
}

}  // namespace

// ---- Document Properties ----

TDocPropsForm::TDocPropsForm(TComponent* owner, const TDocProps& props) : TStdDlgForm(owner) {
  SetCaption("Document Properties");
  SetClientSize(392, 223);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  auto edit = [this](int32_t top, const char* caption, const std::u16string& text) {
    auto* e = PlaceControl<TEditW>(this, this, 90, top, 294, 21);
    e->SetMaxLength(kDocPropertyMaxLength);
    e->SetTextW(text);
    PlaceLabel(this, this, 8, top + 3, caption, e);
    return e;
  };
  TitleEdt = edit(8, "&Title:", props.Title);
  SubjEdt = edit(34, "&Subject:", props.Subject);
  AuthorEdt = edit(60, "&Author:", SystemToWide(props.Author));
  KeywordsEdt = edit(86, "&Keywords:", props.Keywords);
  CommentMemo = PlaceControl<TMemoW>(this, this, 90, 112, 294, 70);
  CommentMemo->SetScrollBars(ssVertical);
  CommentMemo->SetMaxLength(kDocPropertyMaxLength);
  CommentMemo->SetTextW(props.Comments);
  PlaceLabel(this, this, 8, 115, "&Comments:", CommentMemo);
  SetActiveControl(TitleEdt);
}

void TDocPropsForm::Store(TDocProps& props) {
  props.Title = TitleEdt->GetTextW();
  props.Subject = SubjEdt->GetTextW();
  props.Author = WideToSystem(AuthorEdt->GetTextW());
  props.Keywords = KeywordsEdt->GetTextW();
  props.Comments = CommentMemo->GetTextW();
}

bool ExecuteDocPropertiesDialog(TDocProps& props) {
  TDocPropsForm form(nullptr, props);
  if (form.ShowModal() != mrOk) return false;
  form.Store(props);
  return true;
}

// ---- Page Numbering Format ----

std::string PageNumberFormatSample(uint8_t format) {
  std::string text;
  for (int32_t n = 1; n <= 7; ++n) text += FormatNumberText(n, format) + ", ";
  return text + "...";
}

TPageNumFmtForm::TPageNumFmtForm(TComponent* owner, const TPageNumbering& numbering)
    : TStdDlgForm(owner), Numbering(numbering) {
  SetCaption("Page Numbering Format");
  SetClientSize(266, 158);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  NumFmtCmbBx = PlaceControl<TComboBox>(this, this, 110, 8, 148, 21);
  NumFmtCmbBx->SetStyle(csDropDownList);
  for (uint8_t f = pnDecimal; f <= pnUpperRoman; ++f) NumFmtCmbBx->Items()->Add(PageNumberFormatSample(f));
  PlaceLabel(this, this, 8, 11, "Default &format:", NumFmtCmbBx);
  auto* group = PlaceControl<TGroupBox>(this, this, 8, 38, 250, 82, "Numbering");
  ContRadBtn = PlaceControl<TRadioButton>(this, group, 10, 18, 230, 17, "&Continue from previous section");
  RestartRadBtn = PlaceControl<TRadioButton>(this, group, 10, 46, 80, 17, "Start &at:");
  InitNumUpDnEdt = new TUpDownEdit(this);
  InitNumUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  InitNumUpDnEdt->Min = 0;
  InitNumUpDnEdt->Max = kMaxPageNumberStart;
  InitNumUpDnEdt->Increment = 1;
  InitNumUpDnEdt->SetBounds(96, 44, 70, 21);
  InitNumUpDnEdt->SetParent(group);
  InitNumUpDnEdt->AttachUpDown();
  // The controls show the record (a damaged format shows as arabic numbers).
  updating_ = true;
  NumFmtCmbBx->SetItemIndex(Numbering.Format <= pnUpperRoman ? Numbering.Format : 0);
  if (Numbering.Start < 0) {
    ContRadBtn->SetChecked(true);
    InitNumUpDnEdt->SetEmpty(true);
  } else {
    RestartRadBtn->SetChecked(true);
    InitNumUpDnEdt->SetValue(std::min(Numbering.Start, kMaxPageNumberStart));
    InitNumUpDnEdt->SetEmpty(false);
  }
  updating_ = false;
  NumFmtCmbBx->OnChange = [this](TControl* s) { NumFmtChange(s); };
  ContRadBtn->OnClick = [this](TControl* s) { ContRadBtnClick(s); };
  RestartRadBtn->OnClick = [this](TControl* s) { RestartRadBtnClick(s); };
  InitNumUpDnEdt->OnValueChanged = [this](TControl* s) { InitNumChange(s); };
  SetActiveControl(NumFmtCmbBx);
}

void TPageNumFmtForm::NumFmtChange(TControl*) {
  const int32_t index = NumFmtCmbBx->GetItemIndex();
  if (index >= 0 && index <= pnUpperRoman) Numbering.Format = static_cast<uint8_t>(index);
}

void TPageNumFmtForm::ContRadBtnClick(TControl*) {
  if (updating_) return;
  Numbering.Start = -1;
  updating_ = true;
  InitNumUpDnEdt->SetEmpty(true);
  updating_ = false;
}

void TPageNumFmtForm::RestartRadBtnClick(TControl*) {
  if (updating_) return;
  Numbering.Start = 1;
  updating_ = true;
  InitNumUpDnEdt->SetValue(1);
  InitNumUpDnEdt->SetEmpty(false);
  InitNumUpDnEdt->UpdateText();
  updating_ = false;
  if (InitNumUpDnEdt->CanFocus()) InitNumUpDnEdt->SetFocus();
}

void TPageNumFmtForm::InitNumChange(TControl*) {
  if (updating_ || InitNumUpDnEdt->GetCaption().empty()) return;
  updating_ = true;
  RestartRadBtn->SetChecked(true);
  updating_ = false;
  Numbering.Start = InitNumUpDnEdt->Value();
}

bool TPageNumFmtForm::CanClose() {
  if (RestartRadBtn->Checked() && !InitNumUpDnEdt->IsValid()) {
    InitNumUpDnEdt->ReportInvalid();
    return false;
  }
  return true;
}

void TPageNumFmtForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecutePageNumberFormatDialog(TPageNumbering& numbering) {
  TPageNumFmtForm form(nullptr, numbering);
  if (form.ShowModal() != mrOk) return false;
  if (form.Numbering.Format != numbering.Format || form.Numbering.Start != numbering.Start) numbering = form.Numbering;
  return true;
}

// ---- Paste Special ----

std::vector<TPasteSpecialFormat> PasteSpecialFormats(const TClipboardManager& clipboard) {
  return {{clip::CF_TEXT, "Plain Text"},
          {clip::CF_UNICODETEXT, "Plain UNICODE Text"},
          {clipboard.RtfFormat(), "Rich Text Format"},
          {clip::CF_ENHMETAFILE, "Metafile"},
          {clip::CF_BITMAP, "Bitmap"},
          {clip::CF_HDROP, "Files"}};
}

TPasteSpecialForm::TPasteSpecialForm(TComponent* owner, TClipboardManager& clipboard)
    : TStdDlgForm(owner), Clipboard(clipboard) {
  SetCaption("Paste Special");
  SetClientSize(270, 141);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  FmtLstBx = PlaceControl<TListBox>(this, this, 8, 24, 254, 76);
  PlaceLabel(this, this, 8, 6, "Paste contents of clipboard &as:", FmtLstBx);
  FmtLstBx->OnDblClick = [this](TControl*) {
    TDlgButton* ok = DlgButtons()->Button(dbOK);
    if (FmtLstBx->GetItemIndex() >= 0 && (!ok || ok->Enabled())) SetModalResult(mrOk);
  };
  Fill();
  // Every change of the clipboard (also another program's copy) fills the list again.
  listener_ = clip::Clipboard().AddChangeListener([this] { Fill(); });
  SetActiveControl(FmtLstBx);
}

TPasteSpecialForm::~TPasteSpecialForm() {
  if (listener_ >= 0) clip::Clipboard().RemoveChangeListener(listener_);
}

void TPasteSpecialForm::Fill() {
  TStrings& items = *FmtLstBx->Items();
  items.Clear();
  bool pasteable = false;
  if (Clipboard.Open(kPasteSpecialOpenTimeout)) {
    for (const TPasteSpecialFormat& f : PasteSpecialFormats(Clipboard))
      if (f.Format != 0 && Clipboard.HasFormat(f.Format)) items.AddObject(f.Name, TList::FromInt(static_cast<int32_t>(f.Format)));
    pasteable = Clipboard.CanPaste();
    Clipboard.Close();
  }
  const uint32_t remembered = static_cast<uint32_t>(Options().Internal.PasteSpec_Fmt);
  const int32_t index = items.IndexOfObject(TList::FromInt(static_cast<int32_t>(remembered)));
  FmtLstBx->SetItemIndex(index >= 0 ? index : (items.GetCount() > 0 ? 0 : -1));
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(pasteable && items.GetCount() > 0);
}

uint32_t TPasteSpecialForm::SelectedFormat() const {
  const int32_t index = FmtLstBx->GetItemIndex();
  if (index < 0 || index >= FmtLstBx->Items()->GetCount()) return 0;
  return static_cast<uint32_t>(TList::ToInt(FmtLstBx->Items()->GetObject(index)));
}

bool ExecutePasteSpecialDialog(uint32_t& format) {
  TClipboardManager* clipboard = ClipboardManager();
  if (!clipboard) return false;
  TPasteSpecialForm form(nullptr, *clipboard);
  if (form.ShowModal() != mrOk) return false;
  const uint32_t chosen = form.SelectedFormat();
  if (chosen == 0) return false;
  format = chosen;
  Options().Internal.PasteSpec_Fmt = static_cast<int32_t>(chosen);
  return true;
}

// ---- Window list ----

std::string ShortenWindowCaption(const std::string& caption, int32_t width,
                                 const std::function<int32_t(const std::string&)>& measure) {
  if (measure(caption) <= width) return caption;
  // The folders between the first part and the file name.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i < caption.size(); ++i)
    if (caption[i] == '/' || caption[i] == '\\') {
      parts.push_back(caption.substr(start, i + 1 - start));
      start = i + 1;
    }
  parts.push_back(caption.substr(start));
  if (parts.size() < 3) return caption;
  std::string best = caption;
  for (size_t dropped = 1; dropped + 1 < parts.size(); ++dropped) {
    std::string text = parts[0] + "..." + parts[dropped].back();
    for (size_t i = dropped + 1; i < parts.size(); ++i) text += parts[i];
    best = text;
    if (measure(text) <= width) break;
  }
  return best;
}

TDocListForm::TDocListForm(TComponent* owner, const std::string& caption, const std::vector<TDocListEntry>& docs,
                           TDoc* leftOut, TDoc* active, int32_t helpContext)
    : TStdDlgForm(owner) {
  SetCaption(caption);
  SetHelpContext(helpContext);
  SetPosition(poScreenCenter);
  WndLstBx = new TListBox(this);
  WndLstBx->SetParent(this);
  auto measure = [this](const std::string& s) { return WndLstBx->Canvas().MeasureTextWidth(s); };
  const int32_t scrollBar = win::kScrollBarSize;
  int32_t widest = 0;
  for (const TDocListEntry& e : docs)
    if (e.Doc && e.Doc != leftOut) widest = std::max(widest, measure(e.Caption));
  const int32_t listWidth = std::clamp(widest + 10 + scrollBar, 300, std::max(300, ScreenWidth() * 4 / 5));
  TStrings& items = *WndLstBx->Items();
  for (const TDocListEntry& e : docs)
    if (e.Doc && e.Doc != leftOut)
      items.AddObject(ShortenWindowCaption(e.Caption, listWidth - 10 - scrollBar, measure), e.Doc);
  const int32_t itemsHeight = items.GetCount() * std::max(1, WndLstBx->GetItemHeight()) + 10;
  const int32_t listHeight = std::clamp(itemsHeight, 250, std::max(250, ScreenHeight() * 2 / 3));
  WndLstBx->SetBounds(10, 10, listWidth, listHeight);
  SetClientSize(listWidth + 20, listHeight + 50);
  DlgButtons()->RebuildButtons();
  const int32_t selected = active ? items.IndexOfObject(active) : -1;
  WndLstBx->SetItemIndex(selected >= 0 ? selected : (items.GetCount() > 0 ? 0 : -1));
  WndLstBx->OnDblClick = [this](TControl*) {
    if (WndLstBx->GetItemIndex() >= 0) SetModalResult(mrOk);
  };
  SetActiveControl(WndLstBx);
}

TDoc* TDocListForm::SelectedDoc() const {
  const int32_t index = WndLstBx->GetItemIndex();
  if (index < 0 || index >= WndLstBx->Items()->GetCount()) return nullptr;
  return static_cast<TDoc*>(WndLstBx->Items()->GetObject(index));
}

TDoc* ChooseDocumentWindow(const std::string& caption, const std::vector<TDocListEntry>& docs, TDoc* leftOut,
                           TDoc* active, int32_t helpContext) {
  TDocListForm form(nullptr, caption, docs, leftOut, active, helpContext);
  if (form.ShowModal() != mrOk) return nullptr;
  return form.SelectedDoc();
}

// ---- Zoom ----

std::vector<uint8_t> ZoomCommandBytes(const TZoomState& state) {
  return {static_cast<uint8_t>(state.Zoom & 0xFF), static_cast<uint8_t>((state.Zoom >> 8) & 0xFF), state.ZoomMode, 0};
}

TZoomForm::TZoomForm(TComponent* owner, TDoc& doc, std::function<void(const TZoomState&)> apply)
    : TStdDlgForm(owner), Doc(doc), Apply(std::move(apply)) {
  SetCaption("Zoom");
  SetHelpContext(kZoomHelpContext);
  SetClientSize(305, 215);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  if (!Apply)
    Apply = [](const TZoomState& state) {
      TCommandParam param;
      param.Bytes = ZoomCommandBytes(state);
      CommandManager().ExecuteCommandWithParam(kZoomCommand, param);
    };
  Edt = ZoomEdit(this, this, 80, 8);
  PlaceLabel(this, this, 8, 11, "&Percent:", Edt);
  Btn200 = ZoomRadio(this, this, 8, 44, "&200%", 200);
  BTn100 = ZoomRadio(this, this, 8, 68, "&100%", 100);
  Btn75 = ZoomRadio(this, this, 8, 92, "&75%", 75);
  BtnPage = ZoomRadio(this, this, 150, 44, "&Page width", -zmPageWidth);
  BtnText = ZoomRadio(this, this, 150, 68, "&Text width", -zmTextWidth);
  BtnWhole = ZoomRadio(this, this, 150, 92, "&Whole pages", -zmWholePage);
  BtnTwo = ZoomRadio(this, this, 150, 116, "Tw&o pages", -zmTwoPages);
  DefBtn = PlaceControl<TButton>(this, this, 8, 150, 90, 23, "&Default...");
  // 1. The state to put back on Cancel; the modes the view cannot show are off.
  Kept = TZoomState{std::clamp(doc.Zoom, kMinZoom, kMaxZoom), doc.ZoomMode};
  if (doc.ViewMode == vmDraft || doc.ViewMode == vmDraftWrapped) {
    BtnPage->SetEnabled(false);
    BtnWhole->SetEnabled(false);
    BtnTwo->SetEnabled(false);
    if (doc.ViewMode == vmDraftWrapped) BtnText->SetEnabled(false);
  }
  ShowState();
  for (TRadioButton* b : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo})
    b->OnClick = [this](TControl* s) { ButtonClick(s); };
  Edt->OnValueChanged = [this](TControl* s) { EdtChange(s); };
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  SetActiveControl(Edt);
}

void TZoomForm::ShowState() {
  updating_ = true;
  const int32_t percent = std::clamp(Doc.Zoom, kMinZoom, kMaxZoom);
  if (Edt->Value() != percent || Edt->GetCaption().empty()) {
    Edt->SetValue(percent);
    Edt->UpdateText();
  }
  for (TRadioButton* b : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo}) {
    const int32_t tag = b->Tag;
    const bool on = tag > 0 ? Doc.ZoomMode == zmPercent && Doc.Zoom == tag : Doc.ZoomMode == -tag;
    b->SetChecked(on);
  }
  updating_ = false;
}

void TZoomForm::Choose(const TZoomState& state) {
  Apply(state);
  ShowState();
}

void TZoomForm::EdtChange(TControl*) {
  if (updating_ || !Edt->IsValid()) return;
  Choose(TZoomState{Edt->Value(), zmPercent});
}

void TZoomForm::ButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TRadioButton*>(sender);
  if (updating_ || !button || !button->Checked()) return;
  Choose(StateOfTag(button->Tag, std::clamp(Doc.Zoom, kMinZoom, kMaxZoom)));
}

void TZoomForm::DefBtnClick(TControl*) { ExecuteDefaultZoomDialog(); }

bool TZoomForm::CanClose() {
  if (!Edt->IsValid()) {
    Edt->ReportInvalid();
    return false;
  }
  return true;
}

void TZoomForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

void ExecuteZoomDialog(TDoc& doc) {
  TZoomForm form(nullptr, doc);
  if (form.ShowModal() != mrOk) form.Apply(form.Kept);
}

// ---- Default Zoom ----

TDefZoomForm::TDefZoomForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Default Zoom");
  SetHelpContext(kZoomHelpContext);
  SetClientSize(305, 235);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  ChkBx = PlaceControl<TCheckBox>(this, this, 8, 8, 289, 17, "&Always open documents with specified zoom:");
  ChkBx->Font().ApplyStyleBits(fsBold);
  Edt = ZoomEdit(this, this, 80, 36);
  PlaceLabel(this, this, 8, 39, "&Percent:", Edt);
  Btn200 = ZoomRadio(this, this, 8, 72, "&200%", 200);
  BTn100 = ZoomRadio(this, this, 8, 96, "&100%", 100);
  Btn75 = ZoomRadio(this, this, 8, 120, "&75%", 75);
  BtnPage = ZoomRadio(this, this, 150, 72, "&Page width", -zmPageWidth);
  BtnText = ZoomRadio(this, this, 150, 96, "&Text width", -zmTextWidth);
  BtnWhole = ZoomRadio(this, this, 150, 120, "&Whole pages", -zmWholePage);
  BtnTwo = ZoomRadio(this, this, 150, 144, "Tw&o pages", -zmTwoPages);
  // A stored value outside -4..500 or 1..9 means no default zoom.
  Value = Options().View.DefZoom;
  if (Value < -4 || Value > kMaxZoom || (Value > 0 && Value < kMinZoom)) Value = 0;
  ShowValue();
  ChkBx->OnClick = [this](TControl* s) { ChkBxClick(s); };
  for (TRadioButton* b : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo})
    b->OnClick = [this](TControl* s) { ButtonClick(s); };
  Edt->OnValueChanged = [this](TControl* s) { EdtChange(s); };
  SetActiveControl(ChkBx);
  FitCaptions(*this, {.GrowForm = false});
}

void TDefZoomForm::ShowValue() {
  updating_ = true;
  const bool on = Value != 0;
  ChkBx->SetChecked(on);
  Edt->SetEnabled(on);
  if (Value > 0) {
    Edt->SetValue(Value);
    Edt->SetEmpty(false);
    Edt->UpdateText();
  } else {
    Edt->SetValue(100);  // behind an empty edit
    Edt->SetEmpty(true);
  }
  for (TRadioButton* b : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo}) {
    b->SetEnabled(on);
    b->SetChecked(on && b->Tag == Value);
  }
  updating_ = false;
}

void TDefZoomForm::ChkBxClick(TControl*) {
  if (updating_) return;
  Value = ChkBx->Checked() ? 100 : 0;
  ShowValue();
}

void TDefZoomForm::EdtChange(TControl*) {
  if (updating_ || Edt->GetCaption().empty() || !Edt->IsValid()) return;
  Value = Edt->Value();
  updating_ = true;
  for (TRadioButton* b : {Btn200, BTn100, Btn75, BtnPage, BtnText, BtnWhole, BtnTwo}) b->SetChecked(b->Tag == Value);
  updating_ = false;
}

void TDefZoomForm::ButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TRadioButton*>(sender);
  if (updating_ || !button || !button->Checked()) return;
  Value = button->Tag;
  ShowValue();
}

bool TDefZoomForm::CanClose() {
  if (ChkBx->Checked() && !Edt->GetCaption().empty() && !Edt->IsValid()) {
    Edt->ReportInvalid();
    return false;
  }
  Options().View.DefZoom = Value;
  return true;
}

void TDefZoomForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteDefaultZoomDialog() {
  TDefZoomForm form(nullptr);
  return form.ShowModal() == mrOk;
}

}  // namespace qv
