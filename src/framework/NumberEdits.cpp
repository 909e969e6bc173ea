// Number edits with validation and the up-down edit.
#include "framework/NumberEdits.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "document/content/ListNumbering.h"
#include "document/model/DocServices.h"
#include "document/model/FieldResults.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumberWords.h"
#include "foundation/SysLocale.h"
#include "framework/Forms.h"
#include "framework/PageControls.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv {

namespace {

// Decimals beyond these only add zeros no 32-bit value can fill; a form description asking for
// millions must not make texts of that size.
constexpr int32_t kMaxDecimals = 18;

// The note symbols in the system code page: "*", dagger, double dagger, section sign.
constexpr std::string_view kNoteSymbols = "*\x86\x87\xA7";

bool HasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The run-time's integer conversion: the whole text, 32 bits.
bool ConvertsToInt(const std::string& text, int32_t& value) {
  // TextToIntDef returns its default when the text does not convert. Two calls with different
  // defaults agree just for a real number: "7" gives 7 and 7, "x" gives 0 and 1.
  value = TextToIntDef(text, 0);
  return value == TextToIntDef(text, 1);
}

// The same character throughout: the count, else 0.
size_t RunOf(std::string_view text, char c) {
  return std::all_of(text.begin(), text.end(), [c](char x) { return x == c; }) ? text.size() : 0;
}

// The list-number text of the active document; the model's own texts without one.
std::string ListNumberText(int32_t value, int32_t format) {
  if (IDocShell* shell = DocShell())
    if (TDoc* doc = shell->ActiveDocument()) return WideToSystemText(FormatListNumber(*doc, -1, value, format));
  // The fallback pads a single digit with a zero: 7 gives "07", 10 gives "10", and a negative
  // number is left unpadded.
  if (format == 22) return value >= 0 && value < 10 ? "0" + IntToText(value) : IntToText(value);
  return ListNumberToText(value, format);
}

}  // namespace

// Turns a typed decimal into the scaled whole number the edit stores, as text. With two digits
// "1.5" is padded to "1.50" and loses its separator to give "150"; "12" becomes "1200"; "1.239" is
// cut, not rounded, to "123".
std::string NormalizeDecimalText(std::string text, int32_t digits) {
  if (!HasDigit(text)) return {};
  if (digits <= 0) return text;
  size_t sep = text.find(SysLocale().DecimalSeparator);
  if (sep == std::string::npos) sep = text.find(',');
  if (sep == std::string::npos) sep = text.find('.');
  const auto want = static_cast<size_t>(digits);
  if (sep == std::string::npos) return text + std::string(want, '0');
  // Puts the missing zero before a leading separator, after a minus sign if there is one: ".5"
  // becomes "0.5" and "-.5" becomes "-0.5". Incrementing sep keeps it on the separator.
  if (sep == 0 || (sep == 1 && text[0] == '-')) text.insert(sep++, 1, '0');
  if (text.size() - sep - 1 > want) text.resize(sep + 1 + want);
  text.append(want - (text.size() - sep - 1), '0');
  text.erase(sep, 1);
  return text;
}

// ---- Published tables and messages ----

const TClassInfo& TValidationEdit::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TValidationEdit::Empty, &TValidationEdit::SetEmpty>("Empty"),
      Prop<&TValidationEdit::Max>("Max"),
      Prop<&TValidationEdit::Min>("Min"),
      Prop<&TValidationEdit::NrOfDigitsAfterSeparator, &TValidationEdit::SetNrOfDigitsAfterSeparator>(
          "NrOfDigitsAfterSeparator"),
      Prop<&TValidationEdit::TailString, &TValidationEdit::SetTailString>("TailString"),
      Prop<&TValidationEdit::Value, &TValidationEdit::SetValue>("Value"),
      Prop<&TValidationEdit::OnValueChanged>("OnValueChanged"),
  };
  static const TClassInfo info = ClassInfoOf<TValidationEdit, TEdit>("TValidationEdit", props);
  return info;
}

const TClassInfo& TUpDownEdit::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TUpDownEdit::Increment>("Increment"),
  };
  static const TClassInfo info = ClassInfoOf<TUpDownEdit, TValidationEdit>("TUpDownEdit", props);
  return info;
}

const TMessageTable& TValidationEdit::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_EXIT, TValidationEdit, CMExit),
  };
  static const TMessageTable table = MessageTableOf<TEdit>(entries);
  return table;
}

const TMessageTable& TUpDownEdit::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_VISIBLECHANGED, TUpDownEdit, CMVisibleChanged),
      QV_MESSAGE(CM_ENABLEDCHANGED, TUpDownEdit, CMEnabledChanged),
      QV_MESSAGE(CN_KEYDOWN, TUpDownEdit, CNKeyDown),
  };
  static const TMessageTable table = MessageTableOf<TValidationEdit>(entries);
  return table;
}

std::span<const TClassInfo* const> NumberEditClasses() {
  static const TClassInfo* const classes[] = {&TUpDownEdit::StaticClass()};
  return classes;
}

// ---- TValidationEdit ----

TValidationEdit::TValidationEdit(TComponent* owner) : TEdit(owner) { SetWidth(70); }

// Ignored while the user's own change is being handled, so a handler cannot wipe what is being
// typed. Clearing leaves value_ alone, and SetEmpty(false) writes it out again.
void TValidationEdit::SetEmpty(bool value) {
  if (userText_) return;
  empty_ = value;
  userEdited_ = false;
  TrackText = !value;
  if (value)
    SetCaption("");
  else
    UpdateText();
  TrackText = true;
}

// The stored number stays and is shown anew: 150 reads "1.5" with two digits and "15" with one.
void TValidationEdit::SetNrOfDigitsAfterSeparator(int32_t value) {
  if (value == digits_) return;
  digits_ = value;
  UpdateText();
}

void TValidationEdit::SetTailString(std::string value) {
  // The same tail leaves the text alone: it may be what the user is typing, or an invalid text
  // kept for the OK check.
  if (value == tailString_) return;
  tailString_ = std::move(value);
  // For a tail of blanks alone find_first_not_of returns npos; the min turns that into an empty
  // trimmed tail, since substr would throw past the end.
  trimmedTail_ = tailString_.substr(std::min(tailString_.find_first_not_of(' '), tailString_.size()));
  UpdateText();
}

void TValidationEdit::SetValue(int32_t value) {
  if (userText_) return;
  if (CheckRange && (value < Min || value > Max)) return;
  // Compares with what the text says now, not with value_, so an invalid or empty text is
  // rewritten even when value_ already equals the new number. When nothing differs, OnValueChanged
  // stays silent.
  if (IsValid() && !empty_ && TextToIntLoose(GetValueText()) == value) return;
  value_ = value;
  empty_ = false;
  UpdateText();
  if (OnValueChanged) OnValueChanged(this);
}

void TValidationEdit::UpdateText() {
  if ((ComponentState() & csLoading) || userText_) return;
  // The edit's own writing: not read back, and not taken for the user's text.
  userEdited_ = false;
  // Saves the flag instead of setting it to true afterwards: StepValue calls through here with
  // tracking already off and relies on it staying off.
  const bool track = std::exchange(TrackText, false);
  SetCaption(ValueToText(value_));
  TrackText = track;
}

// Brings a valid typed number to the edit's own form when the focus leaves: with two digits and
// the tail " cm", "1.50" becomes "1.5 cm". Invalid text is left as typed, so ReportInvalid can
// still point at it.
void TValidationEdit::CompleteText() {
  if (NumberFormat != 0 || empty_ || userText_ || !IsValid()) return;
  const std::string text = GetCaption();
  int32_t word = 0;
  std::string bare = text;
  if (const size_t at = bare.find(trimmedTail_); !trimmedTail_.empty() && at != std::string::npos)
    bare.erase(at, trimmedTail_.size());
  while (!bare.empty() && bare.back() == ' ') bare.pop_back();
  if (OnTextToValue && OnTextToValue(bare, word)) return;  // a word the dialog reads stays
  std::string complete = ValueToText(TextToIntLoose(GetValueText()));
  const size_t first = text.find_first_not_of(' ');
  // ValueToText writes no plus sign, so one the user typed is put back.
  if (first != std::string::npos && text[first] == '+' && complete[0] != '+') complete.insert(0, 1, '+');
  if (complete == text) return;
  TrackText = false;
  SetCaption(complete);
  TrackText = true;
}

void TValidationEdit::CMExit(TMessageRecord& message) {
  // Completes first, so whatever handles the exit next reads the finished text.
  CompleteText();
  Inherited(ClassMessages(), message);
}

void TValidationEdit::Loaded() {
  TEdit::Loaded();
  // An empty edit shows nothing; its value waits for the first text or SetValue.
  TrackText = !empty_;
  if (empty_)
    SetCaption("");
  else
    UpdateText();
  TrackText = true;
}

void TValidationEdit::Change() {
  if (!TrackText) {  // the edit's own writing
    TEdit::Change();
    return;
  }
  // The text is the user's: whatever the handlers write into the other controls, this one keeps
  // exactly what was typed, with the caret where it was.
  const bool outer = std::exchange(userText_, true);
  userEdited_ = true;
  try {
    TEdit::Change();
    // The text is read before OnValueChanged runs, so its handlers see the new number. The event
    // comes for invalid text too, with the last good value still in place.
    ReadValue();
    if (OnValueChanged) OnValueChanged(this);
  } catch (...) {
    userText_ = outer;
    throw;
  }
  userText_ = outer;
}

std::string TValidationEdit::GetValueText() {
  std::string text = GetCaption();
  switch (NumberFormat) {
    case 9: {
      if (text.empty()) return {};
      const size_t symbol = kNoteSymbols.find(text[0]);
      if (symbol == std::string_view::npos || RunOf(text, text[0]) == 0) return {};
      // The position of the symbol counts from 1 and each repeat adds 4: "**" is 1 + 4 = 5.
      return std::to_string(int64_t(symbol) + 1 + (int64_t(text.size()) - 1) * 4);
    }
    case 1:
    case 2: {
      if (text.empty()) return {};
      const int32_t value = ParseRomanNumeral(UpperCaseLocale(text), -1);
      return value < 0 ? std::string() : IntToText(value);
    }
    case 3:
    case 4: {
      if (text.empty()) return {};
      const char first = text[0];
      const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
      if (upper < 'A' || upper > 'Z' || RunOf(text, first) == 0) return {};
      // A letter counts 1 to 26 and each repeat adds 26: "c" is 3, "cc" is 29. The sum is 64-bit,
      // so a long run does not overflow here and is left for the 32-bit conversion to refuse.
      return std::to_string(int64_t(upper - 64) + (int64_t(text.size()) - 1) * 26);
    }
    default: {
      // The tail is searched without its leading blanks, so with the tail " cm" the text "5cm"
      // reads like "5 cm". An empty search text would be found at 0, hence the extra test.
      if (const size_t at = text.find(trimmedTail_); !trimmedTail_.empty() && at != std::string::npos)
        text.erase(at, trimmedTail_.size());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      int32_t value = 0;
      if (OnTextToValue && OnTextToValue(text, value)) return IntToText(value);
      return NormalizeDecimalText(std::move(text), std::min(digits_, kMaxDecimals));
    }
  }
}

std::string TValidationEdit::ValueToText(int32_t value) {
  switch (NumberFormat) {
    case 0: {
      std::string text = std::to_string(std::llabs(int64_t{value}));
      const auto d = static_cast<size_t>(std::clamp(digits_, 0, kMaxDecimals));
      // Zeros in front guarantee a digit before the separator: with two digits 5 becomes "005" and
      // then "0.05", while 200 becomes "2.00" and, with its trailing zeros and bare separator
      // dropped, "2".
      if (d > 0 && text.size() <= d) text.insert(0, d + 1 - text.size(), '0');
      if (value < 0) text.insert(0, 1, '-');
      if (d > 0) {
        text.insert(text.size() - d, 1, SysLocale().DecimalSeparator);
        while (text.back() == '0') text.pop_back();
        if (text.back() == SysLocale().DecimalSeparator) text.pop_back();
      }
      return text + tailString_;
    }
    case 9: return ListNumberToText(value, 9);
    case 1:
    case 2:
    case 3:
    case 4:
    case 22: return ListNumberText(value, NumberFormat);
    default: return IntToText(value);
  }
}

bool TValidationEdit::IsValid() {
  int32_t value = 0;
  if (!ConvertsToInt(GetValueText(), value)) return false;
  return !CheckRange || (value >= Min && value <= Max);
}

void TValidationEdit::ReadValue() {
  if (IsValid()) {
    const int32_t value = TextToIntLoose(GetValueText());
    if (empty_ || value != value_) value_ = value;
  }
  empty_ = false;
}

void TValidationEdit::ReportInvalid() {
  // Goes up towards the form and opens the nearest tab sheet on the way, because a control on a
  // hidden page cannot take the focus.
  for (TWinControl* p = Parent(); p && !dynamic_cast<TForm*>(p); p = p->Parent()) {
    if (auto* sheet = dynamic_cast<TTabSheet*>(p)) {
      if (TPageControl* pages = sheet->PageControl()) pages->SetActivePage(sheet);
      break;
    }
  }
  SetFocus();
  const std::string name = BoxName.empty() ? std::string() : BoxName + ": ";
  int32_t value = 0;
  // The text is converted again to choose the message: no number at all, or one out of range. The
  // bounds go through ValueToText, so 150 with two digits shows as "1.5".
  if (!ConvertsToInt(GetValueText(), value))
    ShowWarning(name + "The specified number is invalid.");
  else if (CheckRange && (value < Min || value > Max))
    ShowWarning(name + FormatText("The number must be between %s and %s.", {ValueToText(Min), ValueToText(Max)}));
}

// ---- TUpDownEdit ----

TUpDownEdit::TUpDownEdit(TComponent* owner) : TValidationEdit(owner) {
  // With an owner the up-down belongs to that owner and may go first, which FreeNotification
  // reports; without one the edit deletes it itself.
  upDown_ = new TUpDown(owner);
  ownsUpDown_ = owner == nullptr;
  upDown_->FreeNotification(this);
}

TUpDownEdit::~TUpDownEdit() {
  // An owner freeing all it owns frees the up-down too, without telling the edit (they share
  // the owner): the up-down may be gone already.
  if (!upDown_ || (ComponentState() & csDestroying)) return;
  // The handler holds this edit's pointer, so it is cut before the edit goes: an up-down with an
  // owner lives on.
  upDown_->OnButtonClick = nullptr;
  if (ownsUpDown_) delete std::exchange(upDown_, nullptr);
}

void TUpDownEdit::Notification(TComponent* component, TNotifyOperation operation) {
  TValidationEdit::Notification(component, operation);
  if (operation == TNotifyOperation::opRemove && component == upDown_) upDown_ = nullptr;
}

void TUpDownEdit::Loaded() {
  TValidationEdit::Loaded();
  AttachUpDown();
}

void TUpDownEdit::AttachUpDown() {
  if (!upDown_) return;
  upDown_->SetParent(Parent());
  upDown_->OnButtonClick = [this](TControl*, int32_t direction) { UpDownClick(direction); };
  upDown_->SetBounds(Left() + Width() + 1, Top(), upDown_->Width(), Height());
  upDown_->SetEnabled(Enabled());
  upDown_->SetVisible(Visible());
}

void TUpDownEdit::UpDownClick(int32_t direction) {
  // Direction 0 steps up and 1 steps down; other values do nothing.
  if (direction == 1)
    StepValue(-Increment);
  else if (direction == 0)
    StepValue(Increment);
}

void TUpDownEdit::StepValue(int32_t step) {
  // The remainder is dropped before the step is added: 7 with step 5 goes to 5 + 5 = 10, not 12.
  // The 64-bit arithmetic leaves room past the 32-bit limits, and the clamps bring the result back
  // before the cast.
  const int64_t m = std::llabs(int64_t{step});
  const int64_t value = Value();
  // A step of 0 leaves the value where it is (there is no multiple of 0 to go to).
  int64_t next = m == 0 ? value : value - value % m + step;
  next = step >= 0 ? std::min<int64_t>(next, Max) : std::max<int64_t>(next, Min);
  next = std::clamp<int64_t>(next, INT32_MIN, INT32_MAX);
  const std::string before = GetCaption();
  // Tracking stays off until the plus sign is back, so neither writing is taken for the user's
  // typing.
  TrackText = false;
  SetValue(static_cast<int32_t>(next));
  if (!before.empty() && before[0] == '+') {
    const std::string now = GetCaption();
    if (now.empty() || now[0] != '+') SetCaption("+" + now);
  }
  TrackText = true;
  if (OnAfterStep) OnAfterStep(this);
}

void TUpDownEdit::CMEnabledChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (upDown_) upDown_->SetEnabled(Enabled());
}

void TUpDownEdit::CMVisibleChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (upDown_) upDown_->SetVisible(Visible());
}

void TUpDownEdit::CNKeyDown(TMessageRecord& message) {
  const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
  int32_t unit = 1;
  // One whole unit in stored form: with two digits unit is 100, so Page Up takes 150 ("1.5") to
  // 200 ("2"). The limit is 9 because 10 to the 9th is the largest power of ten that fits in 32
  // bits.
  for (int32_t i = 0; i < std::min(NrOfDigitsAfterSeparator(), 9); ++i) unit *= 10;
  switch (key) {
    case VK_PRIOR: StepValue(unit); break;
    case VK_NEXT: StepValue(-unit); break;
    case VK_UP: StepValue(Increment); break;
    case VK_DOWN: StepValue(-Increment); break;
    default: Inherited(ClassMessages(), message); return;
  }
  message.Result = 0;
}

}  // namespace qv
