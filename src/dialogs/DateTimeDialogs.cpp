#include "dialogs/DateTimeDialogs.h"

#include <algorithm>
#include <memory>

#include "dialogs/DialogParts.h"
#include "document/model/Languages.h"
#include "foundation/Canvas.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "foundation/UiHelpers.h"
#include "foundation/WinHelpers.h"
#include "framework/ComboBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "framework/SimpleControls.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

using namespace dialog_parts;

struct TDateLegendEntry {
  const char* Element;
  const char* Description;
};

constexpr TDateLegendEntry kDateLegendDates[] = {
    {"d", "Day of month as digits with no leading zero for single-digit days (e.g. \"2\", or \"27\")."},
    {"dd", "Day of month as digits with leading zero for single-digit days (e.g. \"02\", or \"27\")."},
    {"ddd", "Day of week as a three-letter abbreviation (e.g. \"Tue\", or \"Sat\")."},
    {"dddd", "Day of week as its full name (e.g. \"Tuesday\", or \"Saturday\")."},
    {"M", "Month as digits with no leading zero for single-digit months (e.g. \"2\", or \"11\")."},
    {"MM", "Month as digits with leading zero for single-digit months (e.g. \"02\", or \"11\")."},
    {"MMM", "Month as a three-letter abbreviation (e.g. \"Feb\", or \"Nov\")."},
    {"MMMM", "Month as its full name (e.g. \"February\", or \"November\")."},
    {"y", "Year as last two digits, but with no leading zero for years less than 10 (e.g. \"4\", or \"17\")."},
    {"yy", "Year as last two digits, but with leading zero for years less than 10 (e.g. \"04\", or \"17\")."},
    {"yyyy", "Year represented by full four digits (e.g. \"2008\", or \"2017\")."},
};

constexpr TDateLegendEntry kDateLegendTimes[] = {
    {"h", "Hours with no leading zero for single-digit hours; 12-hour clock (e.g. \"2\", or \"11\")."},
    {"hh", "Hours with leading zero for single-digit hours; 12-hour clock (e.g. \"02\", or \"11\")."},
    {"H", "Hours with no leading zero for single-digit hours; 24-hour clock (e.g. \"2\", or \"23\")."},
    {"HH", "Hours with leading zero for single-digit hours; 24-hour clock (e.g. \"02\", or \"23\")."},
    {"m", "Minutes with no leading zero for single-digit minutes (e.g. \"7\", or \"42\")."},
    {"mm", "Minutes with leading zero for single-digit minutes (e.g. \"07\", or \"42\")."},
    {"s", "Seconds with no leading zero for single-digit seconds (e.g. \"5\", or \"35\")."},
    {"ss", "Seconds with leading zero for single-digit seconds (e.g. \"05\", or \"35\")."},
    {"t", "One character time marker, such as A or P."},
    {"tt", "Multicharacter time marker, such as AM or PM."},
};

constexpr size_t kDateLegendWrap = 40;  // characters of a description line

// One legend entry: the element, a tab and its description, wrapped at spaces onto lines that
// begin with a tab.
std::string DateLegendEntryText(const TDateLegendEntry& entry) {
  std::string out = entry.Element;
  std::string line;
  const std::string text = entry.Description;
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.size();
    if (end - pos > kDateLegendWrap) {
      end = text.rfind(' ', pos + kDateLegendWrap);
      if (end == std::string::npos || end <= pos) end = std::min(text.size(), pos + kDateLegendWrap);
    }
    out += first ? "\t" : "\r\n\t";
    out += text.substr(pos, end - pos);
    first = false;
    pos = end;
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
  return out;
}

int32_t DateDlgScaled(int32_t value) { return MulDiv(value, DialogFontHeight(), 13); }

// The user's own language: the one that offers the regional settings' two pictures.
uint32_t DateDlgUserLanguage() { return static_cast<uint32_t>(GetUserDefaultLCID() & 0xFFFF); }

}  // namespace

std::string DateTimeLegend(bool timeOnly) {
  std::string out;
  const auto group = [&out](const TDateLegendEntry* begin, const TDateLegendEntry* end) {
    for (const TDateLegendEntry* e = begin; e != end; ++e) {
      if (e != begin) out += "\r\n\r\n";
      out += DateLegendEntryText(*e);
    }
  };
  if (!timeOnly) {
    group(std::begin(kDateLegendDates), std::end(kDateLegendDates));
    out += "\r\n\r\n\r\n";
  }
  group(std::begin(kDateLegendTimes), std::end(kDateLegendTimes));
  out += "\r\n\r\n\r\n";
  out += "Note that the elements must be in uppercase or lowercase as shown.";
  out += "\r\n\r\n";
  out += "Characters that are enclosed in single quotation marks will appear in the same location and "
         "unchanged in the final date/time string.";
  return out;
}

// ---- Edit Date/Time Format ----

TEditDateFmtForm::TEditDateFmtForm(TComponent* owner, const std::string& picture, bool timePicture,
                                   uint32_t locale, TDateTime sampleTime)
    : TStdDlgForm(owner), Locale(locale), SampleTime(sampleTime) {
  SetCaption("Edit Date/Time Format");
  SetClientSize(335, 322);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  FormatEdt = PlaceControl<TEdit>(this, this, 8, 24, 319, 21);
  PlaceLabel(this, this, 8, 6, "&Format:", FormatEdt);
  FormatEdt->SetMaxLength(kDateFmtMaxLength);
  PreviewEdt = PlaceControl<TEdit>(this, this, 8, 68, 319, 21);
  PlaceLabel(this, this, 8, 50, "Preview:");
  PreviewEdt->SetReadOnly(true);
  PreviewEdt->SetColor(clBtnFace);
  PreviewEdt->Font().ApplyFaceName("Arial");
  LegendMemo = PlaceControl<TMemo>(this, this, 8, 126, 319, 154);
  // The caption on two lines, so that it fits the dialog's width.
  PlaceLabel(this, this, 8, 94, "Use the following &elements to construct", LegendMemo);
  PlaceLabel(this, this, 8, 108, "a date/time format:");
  LegendMemo->SetReadOnly(true);
  LegendMemo->SetScrollBars(ssVertical);
  LegendMemo->SetCaption(DateTimeLegend(timePicture));
  FormatEdt->SetCaption(picture.substr(0, kDateFmtMaxLength));
  FormatEdtChange(FormatEdt);
  FormatEdt->OnChange = [this](TControl* s) { FormatEdtChange(s); };
  SetActiveControl(FormatEdt);
}

void TEditDateFmtForm::FormatEdtChange(TControl*) {
  const std::string picture = FormatEdt->GetCaption();
  PreviewEdt->SetCaption(picture.empty() ? std::string() : FormatDateTimeWithPicture(picture, Locale, SampleTime));
}

bool TEditDateFmtForm::CanClose() {
  if (!FormatEdt->GetCaption().empty()) return true;
  ShowMessageBox(kDateFmtBlank, mkWarning, kButtonsOK);
  FormatEdt->SetFocus();
  return false;
}

void TEditDateFmtForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteDateFormatEditor(std::string& picture, bool timePicture, uint32_t locale) {
  TEditDateFmtForm form(nullptr, picture, timePicture, locale, CurrentDateTime());
  if (form.ShowModal() != mrOk) return false;
  picture = form.FormatEdt->GetCaption();
  return true;
}

// ---- Date & Time ----

TDateTimeForm::TDateTimeForm(TComponent* owner, uint32_t language, TDateTime sampleTime)
    : TStdDlgForm(owner), SampleTime(sampleTime) {
  SetCaption("Date & Time");
  SetHelpContext(8000);
  SetClientSize(457, 317);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // The samples take the left column; the right one is as wide as a language's name with
  // its country.
  FmtLstBx = PlaceControl<TListBox>(this, this, 8, 24, 260, 250);
  PlaceLabel(this, this, 8, 6, "Available &formats:", FmtLstBx);
  FmtLstBx->SetStyle(lbOwnerDrawFixed);
  FmtLstBx->SetItemHeight(DateDlgScaled(16));
  FmtLstBx->Font().ApplyFaceName("Arial");
  FmtLstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) {
    FmtLstBxDrawItem(s, i, r, st);
  };
  FmtLstBx->OnMouseMove = [this](TControl* s, TShiftState sh, int32_t x, int32_t y) { FmtLstBxMouseMove(s, sh, x, y); };
  FmtLstBx->OnClick = [this](TControl*) { FillFormats(); };
  FmtLstBx->OnDblClick = [this](TControl*) {
    if (FmtLstBx->GetItemIndex() >= 0) SetModalResult(mrOk);
  };
  DefDateFmtBtn = PlaceControl<TButton>(this, this, 276, 24, 173, 23, "Default &Date");
  DefTimeFmtBtn = PlaceControl<TButton>(this, this, 276, 52, 173, 23, "Default &Time");
  EditBtn = PlaceControl<TButton>(this, this, 276, 86, 173, 23, "&Edit...");
  RestoreBtn = PlaceControl<TButton>(this, this, 276, 114, 173, 23, "&Restore...");
  DefDateFmtBtn->OnClick = [this](TControl* s) { DefDateFmtBtnClick(s); };
  DefTimeFmtBtn->OnClick = [this](TControl* s) { DefTimeFmtBtnClick(s); };
  EditBtn->OnClick = [this](TControl* s) { EditBtnClick(s); };
  RestoreBtn->OnClick = [this](TControl* s) { RestoreBtnClick(s); };
  LangCmbBx = PlaceList(this, this, 276, 164, 173, {});
  PlaceLabel(this, this, 276, 146, "&Language:", LangCmbBx);
  CaseLstBx = PlaceControl<TListBox>(this, this, 276, 210, 173, 70);
  PlaceLabel(this, this, 276, 192, "F&ormatting:", CaseLstBx);
  for (const char* s : {"Original case", "Uppercase", "Lowercase", "First capital", "Title case"})
    CaseLstBx->Items()->Add(s);
  // The five choices whole, each a line of the list's font, inside the list's frame.
  CaseLstBx->SetHeight(std::max(CaseLstBx->Height(), 5 * CaptionTextSize(CaseLstBx, "Ag").cy + 6));
  // Left of the OK button, under the samples.
  AutoUpdateChkBx = PlaceControl<TCheckBox>(this, this, 8, 285, 260, 17, "&Update automatically");

  TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
  Formats.Assign(global);
  Formats.LastCaseFormat = global.LastCaseFormat;
  Formats.UpdateAutomatically = global.UpdateAutomatically;
  const TStringList& languages = LangManager().Languages();
  for (int32_t i = 0; i < languages.GetCount(); ++i)
    LangCmbBx->Items()->AddObject(languages.Get(i), languages.GetObject(i));
  TStrings& items = *LangCmbBx->Items();
  int32_t at = items.IndexOfObject(TList::FromInt(static_cast<int32_t>(language)));
  if (at < 0) at = items.IndexOfObject(TList::FromInt(static_cast<int32_t>(DateDlgUserLanguage())));
  if (at < 0 && items.GetCount() > 0) at = 0;
  LangCmbBx->SetItemIndex(at);
  CaseLstBx->SetItemIndex(std::min<int32_t>(Formats.LastCaseFormat, 4));
  AutoUpdateChkBx->SetChecked(Formats.UpdateAutomatically);
  FillFormats();
  // The language's last choice, then everything again for it.
  const int32_t last = FmtLstBx->Items()->IndexOfObject(TList::FromInt(Record().LastUsed));
  if (last >= 0) FmtLstBx->SetItemIndex(last);
  FillFormats();
  LangCmbBx->OnChange = [this](TControl* s) { LangCmbBxChange(s); };
  CaseLstBx->OnClick = [this](TControl*) { FillFormats(); };
  SetActiveControl(FmtLstBx);
}

uint32_t TDateTimeForm::Language() const {
  const int32_t at = LangCmbBx->GetItemIndex();
  if (at < 0 || at >= LangCmbBx->Items()->GetCount()) return DateDlgUserLanguage();
  return static_cast<uint32_t>(TList::ToInt(LangCmbBx->Items()->GetObject(at)));
}

TLangDateTimeFormatInfo& TDateTimeForm::Record() { return Formats.ForLanguage(Language()); }

int32_t TDateTimeForm::SelectedPicture() const {
  const int32_t at = FmtLstBx->GetItemIndex();
  if (at < 0 || at >= FmtLstBx->Items()->GetCount()) return -1;
  return static_cast<int32_t>(TList::ToInt(FmtLstBx->Items()->GetObject(at)));
}

std::string TDateTimeForm::PictureText(int32_t index) {
  TLangDateTimeFormatInfo& record = Record();
  if (index >= 0 && static_cast<size_t>(index) < record.Overrides.size() &&
      !record.Overrides[static_cast<size_t>(index)].empty())
    return record.Overrides[static_cast<size_t>(index)];
  const int cls = DateFormatClassOfLanguage(record.Language);
  if (index < 0 || index >= DateFormatCount(cls)) return {};
  return BuiltInDateTimePicture(cls, index);
}

void TDateTimeForm::FillFormats() {
  TLangDateTimeFormatInfo& record = Record();
  const uint32_t language = record.Language;
  const int32_t caseOption = std::max(0, CaseLstBx->GetItemIndex());
  const auto pictures = BuildDateTimePictureList(record, kPictureKindDates | kPictureKindTimes, false, SampleTime);
  TStrings& items = *FmtLstBx->Items();
  const int32_t selected = FmtLstBx->GetItemIndex();
  const int32_t count = pictures->GetCount();
  items.BeginUpdate();
  for (int32_t i = 0; i < count; ++i) {
    const std::string text =
        ApplyDateTimeCase(FormatDateTimeWithPicture(pictures->Get(i), language, SampleTime), caseOption, language);
    void* object = pictures->GetObject(i);
    if (i < items.GetCount()) {
      if (items.Get(i) != text) items.Put(i, text);
      if (items.GetObject(i) != object) items.PutObject(i, object);
    } else {
      items.AddObject(text, object);
    }
  }
  while (items.GetCount() > count) items.Delete(items.GetCount() - 1);
  items.EndUpdate();
  if (selected >= 0 && selected < count)
    FmtLstBx->SetItemIndex(selected);
  else if (count > 0)
    FmtLstBx->SetItemIndex(0);
  const int cls = DateFormatClassOfLanguage(language);
  const int32_t timeCount = DateFormatCount(cls) - DateFormatDateCount(cls);
  const int32_t at = FmtLstBx->GetItemIndex();
  TimeSelected = at >= 0 && at >= count - timeCount;
  UpdateButtons();
  FmtLstBx->Invalidate();
}

void TDateTimeForm::UpdateButtons() {
  const int32_t picture = SelectedPicture();
  DefDateFmtBtn->SetEnabled(picture >= 0 && !TimeSelected);
  DefTimeFmtBtn->SetEnabled(picture >= 0 && TimeSelected);
  EditBtn->SetEnabled(picture > 1);
  const TLangDateTimeFormatInfo& record = Record();
  RestoreBtn->SetEnabled(std::any_of(record.Overrides.begin(), record.Overrides.end(),
                                     [](const std::string& line) { return !line.empty(); }));
}

void TDateTimeForm::DefDateFmtBtnClick(TControl*) {
  const int32_t picture = SelectedPicture();
  if (picture < 0 || TimeSelected) return;
  Record().DefaultDate = picture;
  Record().Changed = true;
  FmtLstBx->Invalidate();
}

void TDateTimeForm::DefTimeFmtBtnClick(TControl*) {
  const int32_t picture = SelectedPicture();
  if (picture < 0 || !TimeSelected) return;
  Record().DefaultTime = picture;
  Record().Changed = true;
  FmtLstBx->Invalidate();
}

void TDateTimeForm::EditBtnClick(TControl*) {
  const int32_t picture = SelectedPicture();
  if (picture <= 1) return;  // the regional settings' pictures are not ours to word
  std::string text = PictureText(picture);
  const std::string before = text;
  if (!EditPicture || !EditPicture(text, TimeSelected, Language()) || text == before) return;
  TLangDateTimeFormatInfo& record = Record();
  if (static_cast<size_t>(picture) >= record.Overrides.size()) return;
  record.Overrides[static_cast<size_t>(picture)] = text;
  record.Changed = true;
  FillFormats();
}

void TDateTimeForm::RestoreBtnClick(TControl*) {
  if (ShowMessageBox(kDateFmtRestoreQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  for (std::string& line : Record().Overrides) line.clear();
  FillFormats();
}

void TDateTimeForm::LangCmbBxChange(TControl*) {
  FillFormats();
  if (FmtLstBx->CanFocus()) FmtLstBx->SetFocus();
}

void TDateTimeForm::FmtLstBxDrawItem(TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& c = FmtLstBx->Canvas();
  c.FillRectangle(rect);
  if (index < 0 || index >= FmtLstBx->Items()->GetCount()) return;
  const int32_t picture = static_cast<int32_t>(TList::ToInt(FmtLstBx->Items()->GetObject(index)));
  const TLangDateTimeFormatInfo& record = Record();
  c.Brush().ApplyStyle(bsClear);
  const char* mark = picture == record.DefaultDate ? "D" : picture == record.DefaultTime ? "T" : nullptr;
  if (mark) {
    const uint8_t style = c.Font().StyleBits();
    c.Font().ApplyStyleBits(static_cast<uint8_t>(style | fsBold));
    c.TextOutAnsi(rect.Left + DateDlgScaled(2), rect.Top + (rect.Height() - c.MeasureTextHeight(mark)) / 2, mark);
    c.Font().ApplyStyleBits(style);
  }
  if (picture == 0 || picture == 1) {
    // The regional settings' glyph: a small globe.
    const int32_t side = DateDlgScaled(11);
    const int32_t left = rect.Left + DateDlgScaled(13);
    const int32_t top = rect.Top + (rect.Height() - side) / 2;
    const TRect globe{left, top, left + side, top + side};
    c.Pen().ApplyColor(c.Font().ColorValue());
    c.FrameRectangle(globe);
    c.MoveToPoint(left, top + side / 2);
    c.LineToPoint(left + side, top + side / 2);
    c.MoveToPoint(left + side / 2, top);
    c.LineToPoint(left + side / 2, top + side);
  }
  const std::string text = FmtLstBx->Items()->Get(index);
  c.TextOutAnsi(rect.Left + DateDlgScaled(27), rect.Top + (rect.Height() - c.MeasureTextHeight(text)) / 2, text);
}

std::string TDateTimeForm::ItemHint(int32_t item, int32_t x) {
  if (item < 0 || item >= FmtLstBx->Items()->GetCount()) return {};
  const int32_t picture = static_cast<int32_t>(TList::ToInt(FmtLstBx->Items()->GetObject(item)));
  const TLangDateTimeFormatInfo& record = Record();
  if (x < DateDlgScaled(13)) {
    if (picture == record.DefaultDate) return kDefaultDateHint;
    if (picture == record.DefaultTime) return kDefaultTimeHint;
  } else if (x < DateDlgScaled(25)) {
    if (picture == 0) return kShortDateHint;
    if (picture == 1) return kLongDateHint;
  }
  return {};
}

void TDateTimeForm::FmtLstBxMouseMove(TControl*, TShiftState, int32_t x, int32_t y) {
  const std::string hint = ItemHint(FmtLstBx->ItemAtPos({x, y}), x);
  if (hint == FmtLstBx->Hint()) return;
  FmtLstBx->SetHint(hint);
  // The new text shows at once.
  if (TApp* app = Application()) {
    app->CancelHint();
    if (!hint.empty()) app->ActivateHint(FmtLstBx->ClientToScreen({x, y}));
  }
}

void TDateTimeForm::Accept() {
  TLangDateTimeFormatInfo& record = Record();
  const int32_t picture = SelectedPicture();
  if (picture >= 0) record.LastUsed = picture;
  record.Changed = true;
  TDateTimeFormatInfo& global = OptionsHolder().Data().DateTime;
  global.Assign(Formats);
  global.LastCaseFormat = static_cast<uint8_t>(std::clamp(CaseLstBx->GetItemIndex(), 0, 4));
  global.UpdateAutomatically = AutoUpdateChkBx->Checked();
}

bool ExecuteDateTimeDialog(uint32_t& language, int32_t& pictureIndex) {
  TDateTimeForm form(nullptr, language, CurrentDateTime());
  if (form.ShowModal() != mrOk) return false;
  const int32_t picture = form.SelectedPicture();
  if (picture < 0) return false;
  form.Accept();
  language = form.Language();
  pictureIndex = picture;
  return true;
}

}  // namespace qv
