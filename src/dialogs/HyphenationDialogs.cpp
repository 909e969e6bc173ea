#include "dialogs/HyphenationDialogs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

#include "dialogs/DialogParts.h"
#include "dialogs/StrLstEdit.h"
#include "document/model/Languages.h"
#include "foundation/CodePages.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Units.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"
#include "foundation/CompareText.h"
#include "platform/gdi/Gdi.h"
#include "proofing/HyphEngine.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr TColorRef kBoxSilver = 0xC0C0C0, kBoxWhite = 0xFFFFFF, kBoxGrey = 0x808080, kBoxDarkGrey = 0x404040,
                    kBoxRed = 0x0000FF, kBoxBlue = 0xFF0000, kBoxBlack = 0;

std::string CaptionFor(const char* format, int32_t language) {
  return FormatText(format, {LangManager().LanguageName(language)});
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where the manual dialog was when it was last closed in this run: left and bottom edges.
std::optional<std::pair<int32_t, int32_t>>& ManualPlace() {
  static std::optional<std::pair<int32_t, int32_t>> place;
  return place;
}

}  // namespace

std::string CleanPattern(std::string pattern) {
  pattern.erase(std::remove(pattern.begin(), pattern.end(), ' '), pattern.end());
  for (size_t at; (at = pattern.find("--")) != std::string::npos;) pattern.erase(at, 1);
  while (!pattern.empty() && pattern.front() == '-') pattern.erase(0, 1);
  while (!pattern.empty() && pattern.back() == '-') pattern.pop_back();
  return pattern;
}

std::string PlainPattern(const std::string& pattern) {
  std::string plain = pattern;
  plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
  return plain;
}

// ---- Hyphenation options ----

THyphOptForm::THyphOptForm(TComponent* owner, const THyphenationOptions& options, int32_t language)
    : TStdDlgForm(owner), Values(options), Language(language) {
  SetCaption(CaptionFor("Hyphenation: %s", language));
  SetHelpContext(37510);
  SetClientSize(330, 196);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  AutoChkBx = PlaceControl<TCheckBox>(this, this, 12, 10, 300, 19, "&Automatically hyphenate document");
  AutoChkBx->SetChecked(options.AutoHyphenate != 0);
  CapsChkBx = PlaceControl<TCheckBox>(this, this, 12, 34, 300, 19, "Hyphenate words in &CAPS");
  CapsChkBx->SetChecked(options.HyphenateCaps != 0);

  ZoneUpDnEdt = PlaceLengthEdit(this, this, 200, 62, 90);
  ZoneUpDnEdt->Min = TwipsToUnit100(kMinHyphenationZone, UserUnit());
  ZoneUpDnEdt->Max = TwipsToUnit100(kMaxHyphenationZone, UserUnit());
  PlaceLabel(this, this, 12, 65, "Hyphenation &zone:", ZoneUpDnEdt);
  // A stored zone outside the range is shown as it is; OK then asks for a valid one.
  ZoneUpDnEdt->CheckRange = false;
  ZoneUpDnEdt->SetValue(TwipsToUnit100(options.Zone, UserUnit()));
  ZoneUpDnEdt->CheckRange = true;

  LimitUpDnEdt = new TUpDownEdit(this);
  LimitUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  LimitUpDnEdt->Min = 0;
  LimitUpDnEdt->Max = kMaxConsecutiveHyphens;
  LimitUpDnEdt->Increment = 1;
  LimitUpDnEdt->SetBounds(200, 90, 90, 21);
  LimitUpDnEdt->SetParent(this);
  LimitUpDnEdt->AttachUpDown();
  LimitUpDnEdt->OnTextToValue = [](const std::string& text, int32_t& value) {
    if (LowerAscii(text) != LowerAscii(kNoLimitText)) return false;
    value = 0;
    return true;
  };
  LimitUpDnEdt->OnValueChanged = [this](TControl*) { ShowLimit(); };
  PlaceLabel(this, this, 12, 93, "&Limit consecutive hyphens to:", LimitUpDnEdt);
  LimitUpDnEdt->SetValue(std::clamp(options.ConsecutiveLimit, 0, kMaxConsecutiveHyphens));
  ShowLimit();

  CustomizeBtn = PlaceControl<TButton>(this, this, 12, 126, 90, 23, "C&ustomize...");
  CustomizeBtn->OnClick = [this](TControl* s) { CustomizeBtnClick(s); };
  ManualBtn = PlaceControl<TButton>(this, this, 108, 126, 74, 23, "&Manual...");
  ManualBtn->OnClick = [this](TControl* s) { ManualBtnClick(s); };

  TLangHyphData& data = HyphManager().GetLangData(language);
  keptWords_ = data.UserWords;
  keptPatterns_ = data.UserPatterns;
  keptOrder_ = data.UserOrder;
  keptChanged_ = data.UserPatternsChanged;
}

THyphOptForm::~THyphOptForm() = default;

// 0 is shown as "No limit", also when typed.
void THyphOptForm::ShowLimit() {
  if (showingLimit_ || LimitUpDnEdt->Value() != 0 || !LimitUpDnEdt->IsValid()) return;
  if (LimitUpDnEdt->GetCaption() == kNoLimitText) return;
  showingLimit_ = true;
  LimitUpDnEdt->TrackText = false;
  LimitUpDnEdt->SetCaption(kNoLimitText);
  LimitUpDnEdt->TrackText = true;
  showingLimit_ = false;
}

void THyphOptForm::CustomizeBtnClick(TControl*) { CustomizeLanguagePatterns(Language, ""); }

bool THyphOptForm::CanClose(bool manual) {
  for (TUpDownEdit* edit : {ZoneUpDnEdt, LimitUpDnEdt}) {
    if (!edit->IsValid()) {
      edit->ReportInvalid();
      return false;
    }
  }
  if (manual) {
    if (AutoChkBx->Checked() &&
        ShowOptionalMessage(kManualAndAutomaticText, mkConfirmation, kManualAndAutomaticMessage) != mrYes)
      return false;
    AutoChkBx->SetChecked(false);
  }
  ZoneUpDnEdt->ReadValue();
  LimitUpDnEdt->ReadValue();
  Values.AutoHyphenate = AutoChkBx->Checked() ? 1 : 0;
  Values.HyphenateCaps = CapsChkBx->Checked() ? 1 : 0;
  Values.Zone = std::clamp(Unit100ToTwips(ZoneUpDnEdt->Value(), UserUnit()), kMinHyphenationZone, kMaxHyphenationZone);
  Values.ConsecutiveLimit = LimitUpDnEdt->Value();
  ManualChosen = manual;
  return true;
}

void THyphOptForm::ManualBtnClick(TControl*) {
  if (CanClose(true)) SetModalResult(mrOk);
}

void THyphOptForm::DlgButtonClick(TControl* sender) {
  if (!CancelButton(sender) && !CanClose(false)) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

void THyphOptForm::RestorePatterns() {
  TLangHyphData& data = HyphManager().GetLangData(Language);
  data.UserWords = keptWords_;
  data.UserPatterns = keptPatterns_;
  data.UserOrder = keptOrder_;
  data.UserPatternsChanged = keptChanged_;
}

int32_t ShowHyphenationOptions(THyphenationOptions& options, int32_t language) {
  THyphOptForm form(nullptr, options, language);
  if (form.ShowModal() != mrOk) {
    form.RestorePatterns();
    return kHyphOptionsCancel;
  }
  options = form.Values;
  return form.ManualChosen ? kHyphOptionsManual : kHyphOptionsOk;
}

// ---- Customize Hyphenation ----

TCustomizeHyphForm::TCustomizeHyphForm(TComponent* owner, const std::vector<std::string>& plain,
                                       const std::vector<std::string>& patterns, int32_t language,
                                       const std::string& initial)
    : TStdDlgForm(owner) {
  codePage_ = LocaleAnsiCodePage(static_cast<uint32_t>(language));
  SetCaption(CaptionFor("Customize Hyphenation: %s", language));
  SetHelpContext(37500);
  SetClientSize(360, 330);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // Return adds the typed pattern: Add is the default button, OK is not.
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetDefault(false);
  auto* intro = new TLabel(this);
  intro->SetAutoSize(false);
  intro->SetBounds(8, 8, 344, 56);
  intro->SetParent(this);
  intro->SetCaption(
                           "Use this dialog to create custom lists of hyphenation patterns for specific words. "
                           "The custom patterns found in the current list will substitute for the default patterns "
                           "normally used or suggested by Automatic Hyphenation.");
  PlaceLabel(this, this, 8, 66, "Examples: com-bi-na-tion, draught.");
  PatternEdt = PlaceControl<TEdit>(this, this, 8, 104, 240, 21);
  PatternEdt->Font().ApplyFaceName("Arial");
  SetFontCharsetForLocale(PatternEdt->Font(), static_cast<uint32_t>(language));
  PatternEdt->OnChange = [this](TControl* s) { PatternEdtChange(s); };
  PlaceLabel(this, this, 8, 88, "Hyphenation &pattern:", PatternEdt);
  // The button column as wide as "Load from File..." in the dialog's font.
  AddBtn = PlaceControl<TButton>(this, this, 256, 103, 96, 23, "&Add");
  AddBtn->SetDefault(true);
  AddBtn->OnClick = [this](TControl* s) { AddBtnClick(s); };
  PatternLstBx = PlaceControl<TListBox>(this, this, 8, 130, 240, 160);
  PatternLstBx->Font().ApplyFaceName("Arial");
  SetFontCharsetForLocale(PatternLstBx->Font(), static_cast<uint32_t>(language));
  PatternLstBx->OnClick = [this](TControl* s) { PatternLstBxClick(s); };
  DelBtn = PlaceControl<TButton>(this, this, 256, 131, 96, 23, "&Delete");
  DelBtn->OnClick = [this](TControl* s) { DelBtnClick(s); };
  LoadBtn = PlaceControl<TButton>(this, this, 256, 170, 96, 23, "&Load from File...");
  LoadBtn->OnClick = [this](TControl* s) { LoadBtnClick(s); };
  SaveBtn = PlaceControl<TButton>(this, this, 256, 198, 96, 23, "&Save to File...");
  SaveBtn->OnClick = [this](TControl* s) { SaveBtnClick(s); };

  PlainList.CaseSensitive = true;
  PlainList.SetSorted(false);
  const size_t n = std::min(plain.size(), patterns.size());
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return plain[a] < plain[b]; });
  changingList_ = true;
  for (size_t i : order) {
    PlainList.Add(plain[i]);
    PatternLstBx->Items()->Add(ToUtf8(patterns[i]));
  }
  changingList_ = false;
  SetEditText(ToUtf8(initial));
  Refresh();
  SetActiveControl(PatternEdt);
}

std::string TCustomizeHyphForm::ToAnsi(const std::string& utf8) const {
  return WideToAnsiInCodePage(Utf8ToWide(utf8), codePage_);
}

std::string TCustomizeHyphForm::ToUtf8(const std::string& ansi) const {
  return WideToUtf8(AnsiToWideInCodePage(ansi, codePage_));
}

void TCustomizeHyphForm::SetEditText(const std::string& utf8) {
  changingEdit_ = true;
  PatternEdt->SetCaption(utf8);
  changingEdit_ = false;
}

std::string TCustomizeHyphForm::CleanedText() const { return CleanPattern(ToAnsi(PatternEdt->GetCaption())); }

std::vector<std::string> TCustomizeHyphForm::Patterns() const {
  std::vector<std::string> out;
  TStrings& items = *PatternLstBx->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i) out.push_back(ToAnsi(items.Get(i)));
  return out;
}

void TCustomizeHyphForm::Refresh() {
  const std::string cleaned = CleanedText();
  const std::string plain = PlainPattern(cleaned);
  if (!plain.empty()) {
    const int32_t hit = FindStringsPrefix(PlainList, plain, true);
    if (hit >= 0) {
      changingList_ = true;
      PatternLstBx->SetItemIndex(hit);
      if (!listClick_) PatternLstBx->SetTopIndex(std::max(0, hit - 2));
      changingList_ = false;
    }
  }
  const int32_t selected = PatternLstBx->GetItemIndex();
  bool listed = false;
  const std::vector<std::string> items = Patterns();
  for (const std::string& item : items) listed = listed || item == cleaned;
  AddBtn->SetEnabled(!cleaned.empty() && !listed);
  const bool replaces = selected >= 0 && selected < static_cast<int32_t>(items.size()) &&
                        PlainPattern(items[static_cast<size_t>(selected)]) == plain;
  AddBtn->SetCaption(replaces ? "&Replace" : "&Add");
  DelBtn->SetEnabled(selected >= 0);
}

void TCustomizeHyphForm::PatternEdtChange(TControl*) {
  if (!changingEdit_) Refresh();
}

void TCustomizeHyphForm::PatternLstBxClick(TControl*) {
  if (changingList_) return;
  const int32_t index = PatternLstBx->GetItemIndex();
  if (index >= 0) SetEditText(PatternLstBx->Items()->Get(index));
  listClick_ = true;
  Refresh();
  listClick_ = false;
}

void TCustomizeHyphForm::AddBtnClick(TControl*) {
  if (!AddBtn->Enabled()) return;
  const std::string cleaned = CleanedText();
  const std::string plain = PlainPattern(cleaned);
  if (cleaned.empty()) return;
  TStrings& items = *PatternLstBx->Items();
  const int32_t selected = PatternLstBx->GetItemIndex();
  changingList_ = true;
  int32_t at = selected;
  if (selected >= 0 && selected < items.GetCount() && PlainPattern(ToAnsi(items.Get(selected))) == plain) {
    items.Put(selected, ToUtf8(cleaned));
  } else {
    at = 0;
    while (at < PlainList.GetCount() && PlainList.Strings(at) < plain) ++at;
    PlainList.Insert(at, plain);
    items.Insert(at, ToUtf8(cleaned));
  }
  PatternLstBx->SetItemIndex(at);
  changingList_ = false;
  SetEditText(ToUtf8(cleaned));
  Refresh();
}

void TCustomizeHyphForm::DelBtnClick(TControl*) {
  const int32_t index = PatternLstBx->GetItemIndex();
  TStrings& items = *PatternLstBx->Items();
  if (index < 0 || index >= items.GetCount()) return;
  changingList_ = true;
  items.Delete(index);
  PlainList.Delete(index);
  const int32_t next = std::min(index, items.GetCount() - 1);
  PatternLstBx->SetItemIndex(next);
  changingList_ = false;
  SetEditText(next >= 0 ? items.Get(next) : std::string());
  Refresh();
}

bool TCustomizeHyphForm::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const int32_t size = in ? FileSizeOf(path) : -1;
  if (!in || size < 0 || size > kMaxStringListFileBytes) {
    ShowMessageBox(FormatText(kCannotReadListFile, {path}), mkError, MsgButtonBit(mbOK));
    return false;
  }
  // Lines as they are, each with its plain form; a line too long or holding control
  // characters is no pattern and is left out.
  std::vector<std::pair<std::string, std::string>> lines;  // (plain, pattern)
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.size() > kMaxStringListLine) continue;
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) continue;
    const std::string ansi = ToAnsi(line);
    lines.emplace_back(PlainPattern(ansi), ansi);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  changingList_ = true;
  PlainList.Clear();
  TStrings& items = *PatternLstBx->Items();
  items.Clear();
  for (const auto& [plain, pattern] : lines) {
    PlainList.Add(plain);
    items.Add(ToUtf8(pattern));
  }
  PatternLstBx->SetItemIndex(-1);
  changingList_ = false;
  SetEditText("");
  Refresh();
  return true;
}

bool TCustomizeHyphForm::SaveToFile(const std::string& path) const {
  std::string text;
  TStrings& items = *PatternLstBx->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i) text += items.Get(i) + "\r\n";
  if (WriteTextFile(path, text)) return true;
  ShowMessageBox(FormatText(kCannotWriteListFile, {path}), mkError, MsgButtonBit(mbOK));
  return false;
}

std::string TCustomizeHyphForm::ProposedFileName() {
  // Numbered against the folder the save dialog opens in, where the user sees the names.
  std::string folder = DefaultDocumentFolder(Options());
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int32_t n = 1;; ++n) {
    const std::string name = "Hyphenation Patterns " + std::to_string(n) + ".txt";
    if (n >= 100000 || !FileExistsPlain(folder + name)) return name;
  }
}

void TCustomizeHyphForm::LoadBtnClick(TControl*) {
  TOpenDialog dialog(this);
  dialog.SetTitle("Load Hyphenation Patterns");
  dialog.SetInitialDir(DefaultDocumentFolder(Options()));
  dialog.SetDefaultExt("txt");
  dialog.SetFilter("Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
  dialog.SetOptions(dialog.Options() | ofFileMustExist | ofHideReadOnly);
  if (dialog.Execute()) LoadFromFile(dialog.GetFileName());
}

void TCustomizeHyphForm::SaveBtnClick(TControl*) {
  TSaveDialog dialog(this);
  dialog.SetTitle("Save Hyphenation Patterns");
  dialog.SetInitialDir(DefaultDocumentFolder(Options()));
  dialog.SetDefaultExt("txt");
  dialog.SetFilter("Text Files (*.txt)|*.txt");
  dialog.SetFileName(ProposedFileName());
  dialog.SetOptions(dialog.Options() | ofOverwritePrompt | ofHideReadOnly);
  if (dialog.Execute()) SaveToFile(dialog.GetFileName());
}

bool TCustomizeHyphForm::CanClose() {
  if (!AddBtn->Enabled()) return true;
  const std::string text = FormatText(kPatternNotAddedQuestion, {ToUtf8(CleanedText())});
  return ShowMessageBox(text, mkConfirmation, kButtonsYesNo) == mrYes;
}

void TCustomizeHyphForm::DlgButtonClick(TControl* sender) {
  if (!CancelButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool CustomizeHyphenation(std::vector<std::string>& plain, std::vector<std::string>& patterns, int32_t language,
                          const std::string& initial) {
  TCustomizeHyphForm form(nullptr, plain, patterns, language, initial);
  if (form.ShowModal() != mrOk) return false;
  plain.clear();
  for (int32_t i = 0; i < form.PlainList.GetCount(); ++i) plain.push_back(form.PlainList.Strings(i));
  patterns = form.Patterns();
  return true;
}

bool CustomizeLanguagePatterns(int32_t language, const std::string& initial) {
  TLangHyphData& data = HyphManager().GetLangData(language);
  std::vector<std::string> plain = data.UserWords;
  std::vector<std::string> patterns = data.UserPatterns;
  if (!CustomizeHyphenation(plain, patterns, language, initial)) return false;
  // Stored in the list's (sorted) order; the engine sorts and indexes them again.
  data.SetUserPatterns(patterns);
  data.UserPatternsChanged = true;
  return true;
}

// ---- Manual Hyphenation ----

THyphenationBox::THyphenationBox(TComponent* owner) : TCustomControl(owner) {
  Font().ApplyFaceName("Arial");
  Font().ApplyPointSize(12);
  Font().ApplyStyleBits(fsBold);
  SetCursor(9);
}

void THyphenationBox::Measure() {
  TCanvas& canvas = Canvas();
  canvas.AssignFont(&Font());
  GapX.assign(1, 0);
  for (char16_t c : Word) GapX.push_back(GapX.back() + canvas.MeasureWideTextWidth(std::u16string_view(&c, 1)) + 1);
}

bool THyphenationBox::Suggests(int32_t position) const {
  return std::find(Suggested.begin(), Suggested.end(), position) != Suggested.end();
}

void THyphenationBox::SetChosen(int32_t position) {
  if (position != -1) position = std::clamp(position, LeadingFixed + 1, std::max(LeadingFixed + 1, Length() - TrailingFixed));
  if (position == Chosen) return;
  Chosen = position;
  Invalidate();
  if (OnChosenChanged) OnChosenChanged(this);
}

int32_t THyphenationBox::GapAt(int32_t x) const {
  int32_t best = 0;
  for (int32_t k = 0; k < static_cast<int32_t>(GapX.size()); ++k)
    if (GapX[static_cast<size_t>(k)] + 4 < x) best = k;
  if (best + 1 < static_cast<int32_t>(GapX.size())) {
    const int32_t here = std::abs(x - (GapX[static_cast<size_t>(best)] + 4));
    const int32_t next = std::abs(GapX[static_cast<size_t>(best) + 1] + 4 - x);
    if (next < here) ++best;
  }
  return best;
}

void THyphenationBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == mbLeft) SetChosen(GapAt(x));
}

void THyphenationBox::Paint() {
  TCanvas& canvas = Canvas();
  const int32_t w = Width(), h = Height();
  if (GapX.size() != Word.size() + 1) Measure();
  auto gapLeft = [&](int32_t k) { return GapX[static_cast<size_t>(std::clamp(k, 0, Length()))] + 3; };
  // The stretches no break may go into, silver; the rest white.
  const int32_t allowedFrom = gapLeft(LeadingFixed + 1);
  const int32_t allowedTo = gapLeft(Length() - TrailingFixed);
  canvas.Brush().ApplyColor(kBoxWhite);
  canvas.FillRectangle({0, 0, w, h});
  canvas.Brush().ApplyColor(kBoxSilver);
  canvas.FillRectangle({0, 0, std::min(allowedFrom, w), h});
  canvas.FillRectangle({std::max(allowedTo, 0), 0, w, h});
  // The frames: the button face outside, then the two-pixel sunken edge.
  auto frame = [&](int32_t inset, TColorRef topLeft, TColorRef bottomRight) {
    canvas.Pen().ApplyColor(topLeft);
    canvas.MoveToPoint(inset, h - 1 - inset);
    canvas.LineToPoint(inset, inset);
    canvas.LineToPoint(w - 1 - inset, inset);
    canvas.Pen().ApplyColor(bottomRight);
    canvas.LineToPoint(w - 1 - inset, h - 1 - inset);
    canvas.LineToPoint(inset - 1, h - 1 - inset);
  };
  canvas.Brush().ApplyColor(gdi::GetSysColor(gdi::COLOR_BTNFACE));
  canvas.FrameRectangle({0, 0, w, h});
  frame(1, kBoxGrey, kBoxWhite);
  frame(2, kBoxDarkGrey, kBoxSilver);
  // The suggestions: red lines in their gaps.
  canvas.Pen().ApplyColor(kBoxRed);
  for (int32_t p : Suggested) {
    if (p < 0 || p > Length()) continue;
    canvas.MoveToPoint(GapX[static_cast<size_t>(p)] + 3, 3);
    canvas.LineToPoint(GapX[static_cast<size_t>(p)] + 3, h - 3);
  }
  // The letters, each after the gaps of those before it.
  canvas.AssignFont(&Font());
  canvas.Font().ApplyColor(kBoxBlack);
  canvas.Brush().ApplyStyle(bsClear);
  const int32_t textTop = (h - canvas.LineHeight()) / 2;
  for (int32_t k = 0; k < Length(); ++k)
    canvas.TextOutWide(GapX[static_cast<size_t>(k)] + 4, textTop, std::u16string_view(&Word[static_cast<size_t>(k)], 1));
  // The chosen gap: triangles at top and bottom and a line between them.
  if (Chosen >= 0 && Chosen <= Length()) {
    const int32_t x = GapX[static_cast<size_t>(Chosen)] + 3;
    const TColorRef marker = kBoxBlue;
    canvas.Pen().ApplyColor(marker);
    for (int32_t row = 0; row < 5; ++row) {
      const int32_t half = 4 - row;  // widths 9, 7, 5, 3, 1
      canvas.MoveToPoint(x - half, 2 + row);
      canvas.LineToPoint(x + half + 1, 2 + row);
      canvas.MoveToPoint(x - half, h - 3 - row);
      canvas.LineToPoint(x + half + 1, h - 3 - row);
    }
    canvas.Pen().ApplyColor(Suggests(Chosen) ? kBoxRed : marker);
    canvas.MoveToPoint(x, 7);
    canvas.LineToPoint(x, h - 7);
  }
}

TManualHyphForm::TManualHyphForm(TComponent* owner, const std::u16string& word, int32_t language,
                                 const std::vector<int32_t>& suggested, int32_t trailingFixed, int32_t leadingFixed)
    : TFormEx(owner), Language(language) {
  SetCaption(CaptionFor("Manual Hyphenation: %s", language));
  SetHelpContext(37520);
  SetBorderStyle(bsDialog);
  SetClientSize(380, 160);
  ClickLbl = PlaceLabel(this, this, 10, 10, "Click where you want to insert a hyphen:");
  Box = new THyphenationBox(this);
  Box->SetParent(this);
  Box->Word = word;
  Box->Font().ApplyCharset(static_cast<uint8_t>(LocaleCharset(static_cast<uint32_t>(language), true)));
  Box->Suggested = suggested;
  Box->LeadingFixed = std::max(0, leadingFixed);
  Box->TrailingFixed = std::max(0, trailingFixed);
  Box->OnChosenChanged = [this](TControl* s) { BoxChosenChanged(s); };
  SuggestionLbl = PlaceLabel(this, this, 10, 80, "The red lines show hyphenation suggested by Quorvane.");
  HyphenateBtn = PlaceControl<TButton>(this, this, 0, 0, 90, 23, "&Hyphenate");
  HyphenateBtn->SetModalResult(mrYes);
  DontBtn = PlaceControl<TButton>(this, this, 0, 0, 110, 23, "Do&n't Hyphenate");
  DontBtn->SetModalResult(mrNo);
  CustomizeBtn = PlaceControl<TButton>(this, this, 0, 0, 90, 23, "C&ustomize...");
  CustomizeBtn->OnClick = [this](TControl* s) { CustomizeBtnClick(s); };
  CancelBtn = PlaceControl<TButton>(this, this, 0, 0, 74, 23, "Cancel");
  CancelBtn->SetModalResult(mrCancel);
  CancelBtn->SetCancel(true);
  Box->Measure();
  ChooseSuggestions();
  Arrange();
}

void TManualHyphForm::ChooseSuggestions() {
  bool any = false;
  for (int32_t p : Box->Suggested) {
    if (p >= Box->LeadingFixed + 1 && p <= Box->Length() - Box->TrailingFixed) {
      Box->SetChosen(p);
      any = true;
    }
  }
  if (!any) Box->SetChosen(-1);
  SuggestionLbl->SetVisible(!Box->Suggested.empty());
}

void TManualHyphForm::BoxChosenChanged(TControl*) {
  const bool chosen = Box->Chosen != -1;
  HyphenateBtn->SetEnabled(chosen);
  HyphenateBtn->SetDefault(chosen);
  DontBtn->SetDefault(!chosen);
}

std::string TManualHyphForm::InitialPattern() const {
  const uint32_t page = LocaleAnsiCodePage(static_cast<uint32_t>(Language));
  std::u16string lower = Box->Word;
  const std::string text = WideToAnsiInCodePage(lower, page);
  std::string out;
  for (int32_t k = 0; k < static_cast<int32_t>(text.size()); ++k) {
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[static_cast<size_t>(k)])));
    if (k + 1 < static_cast<int32_t>(text.size()) && Box->Suggests(k + 1)) out += '-';
  }
  return LowerCaseLocale(out);
}

void TManualHyphForm::CustomizeBtnClick(TControl*) {
  if (!CustomizeLanguagePatterns(Language, InitialPattern())) return;
  const uint32_t page = LocaleAnsiCodePage(static_cast<uint32_t>(Language));
  std::vector<int32_t> positions;
  HyphManager().GetLangData(Language).Hyphenate(WideToAnsiInCodePage(Box->Word, page), positions);
  Box->Suggested = positions;
  ChooseSuggestions();
  Box->Invalidate();
}

void TManualHyphForm::Arrange() {
  const int32_t boxWidth = (Box->GapX.empty() ? 0 : Box->GapX.back()) + 8;
  TCanvas& canvas = Box->Canvas();
  canvas.AssignFont(&Box->Font());
  const int32_t boxHeight = canvas.LineHeight() + 8;
  const int32_t buttonsWidth = CancelBtn->Width() + CustomizeBtn->Width() + DontBtn->Width() + HyphenateBtn->Width() + 3 * 6;
  int32_t client = std::max({GetClientWidth(), boxWidth + 20, ClickLbl->Width() + 20, buttonsWidth + 20});
  const int32_t boxTop = ClickLbl->Top() + ClickLbl->Height() + 10;
  const int32_t boxLeft = std::max(ClickLbl->Left(), (client - boxWidth) / 2);
  Box->SetBounds(boxLeft, boxTop, boxWidth, boxHeight);
  SuggestionLbl->SetBounds(10, boxTop + boxHeight + 10, SuggestionLbl->Width(), SuggestionLbl->Height());
  client = std::max(client, SuggestionLbl->Left() + SuggestionLbl->Width() + 10);
  const int32_t lowest = SuggestionLbl->Visible() ? SuggestionLbl->Top() + SuggestionLbl->Height() : boxTop + boxHeight;
  const int32_t buttonsTop = lowest + 20;
  int32_t right = client - 10;
  for (TButton* button : {CancelBtn, CustomizeBtn, DontBtn, HyphenateBtn}) {
    button->SetBounds(right - button->Width(), buttonsTop, button->Width(), button->Height());
    right -= button->Width() + 6;
  }
  SetClientSize(client, buttonsTop + CancelBtn->Height() + 10);
}

bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                          int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) {
  TManualHyphForm form(nullptr, word, language, suggested, trailingFixed, leadingFixed);
  if (const auto& place = ManualPlace()) {
    form.SetBounds(place->first, place->second - form.Height(), form.Width(), form.Height());
  } else {
    PlaceFormAtBottom(&form, 1);
    // Raised by a sixth or so of the main window's client height above the status bar.
    if (TForm* main = Application() ? Application()->MainForm() : nullptr)
      form.SetBounds(form.Left(), form.Top() - main->GetClientHeight() * 15 / 100, form.Width(), form.Height());
  }
  const TModalResult result = form.ShowModal();
  ManualPlace() = std::make_pair(form.Left(), form.Top() + form.Height());
  if (result == mrYes) {
    chosen = form.Box->Chosen;
    return true;
  }
  if (result == mrNo) {
    chosen = -1;
    return true;
  }
  return false;
}

void ForgetManualHyphenationPlace() { ManualPlace().reset(); }

}  // namespace qv
