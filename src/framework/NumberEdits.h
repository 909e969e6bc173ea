// Number edits: TValidationEdit, an edit holding a whole number shown as text, and
// TUpDownEdit, which adds an up-down control that steps it.
//
// The value is an integer in units of 10^-NrOfDigitsAfterSeparator: with two digits, Value
// 1250 shows as "12,5" where the user's decimal separator is ",". At most 18 decimals are
// written or read (more could only be zeros). NumberFormat decides the
// text: 0 a fixed-point decimal followed by TailString (a unit such as " cm"); 1 and 2 upper-
// and lower-case Roman numerals; 3 and 4 upper- and lower-case letters (A to Z, then AA, BB
// ...); 9 note symbols ("*", dagger, double dagger, section sign, repeated); 22 two digits
// with a leading zero; any other value plain decimal. The list-number texts (1 to 4, 22) come
// from the active document's list numbering; without an open document the model's own
// list-number texts serve.
//
// Typing never refuses anything: every text change is read back (TrackText), and a text that
// does not convert in the edit's format, or lies outside Min..Max while CheckRange is set,
// leaves Value as it was. The text the user typed is the edit's own while the change is passed
// on: the handlers it reaches (a dialog refreshing its controls) cannot rewrite it (SetValue,
// SetEmpty and UpdateText do nothing then), so the caret stays where the user typed. The unit
// is added when the edit loses the focus: a valid decimal text is then written in the edit's
// own form ("1.5" becomes "1.5 cm"). The decimal separator read is the user's; "," and "." are
// taken as well (the first of them), so a point typed where the user's separator is a comma
// reads as the separator. A dialog closed with OK asks IsValid and calls ReportInvalid, which
// brings the edit's tab sheet to the front, focuses the edit and says what is wrong, the
// range's bounds written in the edit's own format and unit, after the box's name when it has
// one. UserEdited tells a text the user changed from one the edit wrote itself (a value a
// dialog showed), which an OK check may leave alone.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "framework/EditControls.h"
#include "framework/RangeControls.h"

namespace qv {

// A dialog's own reading of a text: true when it gave a value.
using TTextToValueEvent = std::function<bool(const std::string& text, int32_t& value)>;

// The digits of a decimal text as a fixed-point integer text with `digits` decimals: the
// separator (the user's decimal separator, else the first ",", else the first ".") dropped
// after the decimals were cut or padded to `digits`; "0" put before a leading separator (also
// after a "-"). A text without any digit gives ""; with digits <= 0 the text is returned
// unchanged. Other characters stay, so the integer conversion fails on them.
std::string NormalizeDecimalText(std::string text, int32_t digits);

class TValidationEdit : public TEdit {
  QV_PUBLISHED(TValidationEdit)
  QV_MESSAGES(TValidationEdit)

 public:
  // Max 100, two decimals, CheckRange on, Width 70.
  explicit TValidationEdit(TComponent* owner);

  bool Empty() const { return empty_; }
  // Empty empties the text; not empty shows the value. The text set is not read back. Nothing
  // while the user's text is being passed on.
  void SetEmpty(bool value);
  int32_t NrOfDigitsAfterSeparator() const { return digits_; }
  // A different count writes the text again.
  void SetNrOfDigitsAfterSeparator(int32_t value);
  const std::string& TailString() const { return tailString_; }
  // Also TrimmedTail (without leading blanks); a different tail writes the text again.
  void SetTailString(std::string value);
  const std::string& TrimmedTail() const { return trimmedTail_; }
  int32_t Value() const { return value_; }
  // Ignored outside Min..Max while CheckRange is set, and while the user's text is being passed
  // on; nothing when the text already reads as the value; else the value, its text and
  // OnValueChanged.
  void SetValue(int32_t value);

  int32_t Min = 0;
  int32_t Max = 100;
  bool CheckRange = true;
  int32_t NumberFormat = 0;
  // Text changes are read back into Value (off while the edit writes its own text).
  bool TrackText = true;
  TNotifyEvent OnValueChanged;
  TTextToValueEvent OnTextToValue;

  // The text as a decimal integer text, or "" when it is no number in the edit's format.
  std::string GetValueText();
  // The text the edit shows for a value.
  std::string ValueToText(int32_t value);
  // The text converts completely to a 32-bit integer (inside Min..Max with CheckRange).
  bool IsValid();
  // A valid text becomes Value; Empty is false afterwards either way.
  void ReadValue();
  // The text := ValueToText(Value), except while loading and while the user's text is being
  // passed on.
  void UpdateText();
  // A valid decimal text (format 0, not a word the dialog reads) is written in the edit's own
  // form, with its unit; a leading "+" stays. Other texts stay as they are.
  void CompleteText();
  // Brings the edit into view (its tab sheet to the front), focuses it and shows the warning
  // for an invalid text or a number outside the range ("BoxName: " in front when set);
  // nothing for a valid number.
  void ReportInvalid();
  // The box's name in the warnings ("Kerning"); empty: the warning alone.
  std::string BoxName;
  // The text is the user's: changed since the edit last wrote its own (SetValue, SetEmpty,
  // UpdateText).
  bool UserEdited() const { return userEdited_; }

  // TEdit's Change (OnChange), then, while TrackText is set, ReadValue and OnValueChanged.
  void Change() override;
  void Loaded() override;

 protected:
  // Losing the focus completes the text (CompleteText), then OnExit.
  void CMExit(TMessageRecord& message);

 private:
  bool userText_ = false;  // a change of the user's text is being passed on
  bool userEdited_ = false;
  bool empty_ = false;
  int32_t digits_ = 2;
  std::string tailString_;
  std::string trimmedTail_;
  int32_t value_ = 0;
};

class TUpDownEdit : public TValidationEdit {
  QV_PUBLISHED(TUpDownEdit)
  QV_MESSAGES(TUpDownEdit)

 public:
  // Increment 10; the up-down is made with the edit's owner as its owner (with no owner, the
  // edit frees it).
  explicit TUpDownEdit(TComponent* owner);
  ~TUpDownEdit() override;

  // nullptr once the up-down is gone.
  TUpDown* UpDown() const { return upDown_; }
  int32_t Increment = 10;
  // After every step (set in code).
  TNotifyEvent OnAfterStep;

  // The up-down beside the edit: the same parent, one pixel to the right, the edit's top and
  // height, its enabled state and visibility; its arrows step the value.
  void AttachUpDown();
  // From Value to the next multiple of |step| in the step's direction (the remainder keeps
  // Value's sign), kept to Max going up and Min going down; a leading "+" typed before stays.
  void StepValue(int32_t step);

  void Loaded() override;
  void Notification(TComponent* component, TNotifyOperation operation) override;

 protected:
  // 0 up: StepValue(Increment); 1 down: StepValue(-Increment).
  void UpDownClick(int32_t direction);
  void CMEnabledChanged(TMessageRecord& message);
  void CMVisibleChanged(TMessageRecord& message);
  // Page Up and Page Down one whole unit, Up and Down Increment; the key is not consumed.
  void CNKeyDown(TMessageRecord& message);

 private:
  TUpDown* upDown_ = nullptr;
  bool ownsUpDown_ = false;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> NumberEditClasses();

}  // namespace qv
