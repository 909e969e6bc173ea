// The central message routine: every question and report the program puts to the user goes
// through ShowMessageBox (a text, a kind and a set of buttons) and answers with the modal
// result of the pressed button. An optional message (one of 53 numbered ones) carries a
// "Do not ask again" box: a ticked answer is stored in the options' answer bytes
// (bit 7 = switched off, bits 0-6 = the stored button), and from then on the question is
// answered from that byte without showing anything.
//
// The box itself is a service (IMessageBoxView) that the window framework installs; with
// none installed the text goes to standard error and the answer is Cancel (2). Tests install
// a recorder that answers from a script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Kinds of a box.
enum TMsgKind : uint8_t {
  mkWarning = 0,
  mkError = 1,
  mkInformation = 2,
  mkConfirmation = 3,
};

// Buttons: bit n of a button set stands for button n.
enum TMsgButton : uint8_t {
  mbYes = 0,
  mbNo = 1,
  mbOK = 2,
  mbCancel = 3,
  mbAbort = 4,
  mbRetry = 5,
  mbIgnore = 6,
  mbAll = 7,
  mbNoToAll = 8,
  mbYesToAll = 9,
  mbHelp = 10,
};
inline constexpr int kMsgButtonCount = 11;
inline constexpr uint8_t kNoButton = 255;
inline constexpr uint8_t kNotOptional = 255;

constexpr uint16_t MsgButtonBit(TMsgButton button) { return uint16_t(1u << button); }
inline constexpr uint16_t kButtonsOK = 0x0004;
inline constexpr uint16_t kButtonsYesNo = 0x0003;
inline constexpr uint16_t kButtonsYesNoCancel = 0x000B;
inline constexpr uint16_t kButtonsOKCancel = 0x000C;
inline constexpr uint16_t kButtonsRetryCancel = 0x0028;

// Modal results.
enum TModalResult : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// The caption ("&Yes" ...) and modal result of a button; for bits beyond the table, "" and 0.
const char* MsgButtonCaption(int button);
int32_t MsgButtonResult(int button);
// "Warning", "Error", "Information", "Confirm"; "" beyond them.
const char* MsgKindCaption(uint8_t kind);
// The captions are process-wide texts that code may replace for one box (the first-run
// question puts its own texts on Yes and No) and restore afterwards; a button or kind
// beyond the tables is ignored. ResetMessageCaptions puts every caption back.
void SetMsgButtonCaption(int button, std::string caption);
void SetMsgKindCaption(uint8_t kind, std::string caption);
void ResetMessageCaptions();
// Doubles the width of the box's buttons (the first-run question sets it for one box).
bool WideMessageButtons();
void SetWideMessageButtons(bool wide);

// One box as the view shows it. Text is as the caller gave it; the view shows
// MessageDisplayText(Text).
struct TMessageRequest {
  std::string Text;
  uint8_t Kind = mkInformation;
  uint16_t Buttons = kButtonsOK;
  uint8_t DefaultButton = kNoButton;  // button bit; kNoButton: chosen automatically
  uint8_t LastButton = kNoButton;     // button placed after the others
  std::string Caption;                // overrides the kind caption when not empty
  uint8_t OptionalIndex = kNotOptional;
};

// What the view answers: the modal result of the pressed button (2 for Esc or the close
// box), and whether "Do not ask again" was ticked.
struct TMessageAnswer {
  int32_t Result = mrCancel;
  bool DoNotAskAgain = false;
  // The button was pressed through the dialog keys (Esc) rather than clicked.
  bool ByDialogKey = false;
};

class IMessageBoxView {
 public:
  virtual ~IMessageBoxView() = default;
  virtual TMessageAnswer Show(const TMessageRequest& request) = 0;
};
IMessageBoxView* MessageBoxView();
IMessageBoxView* SetMessageBoxView(IMessageBoxView* view);

// What the routine tells the rest of the program around a box (each called when assigned):
// a box is about to be shown (the spellchecker rests; told whether background spellchecking
// was on, the routine having switched it off already), it has closed (the spellchecker goes
// on; the main window marks its interface for refresh).
struct TMessageBoxHooks {
  std::function<void(bool spellcheckWasOn)> BeforeShow;
  std::function<void()> AfterShow;
};
TMessageBoxHooks& MessageBoxHooks();

// The "&" doubled and a lone "-" turned into "- " (a lone "-" would draw a separator).
std::string MessageDisplayText(const std::string& text);

// The fields a caller may set just before the next box; the next box consumes them.
void SetNextMessageCaption(const std::string& caption);
void SetNextMessageDefaultButton(uint8_t button);
void SetNextMessageLastButton(uint8_t button);

// While set, boxes are not shown and answer 2, and nothing is queued.
bool SuppressMessageBoxes();
void SetSuppressMessageBoxes(bool suppress);
class TSuppressMessageBoxes {
 public:
  TSuppressMessageBoxes() : previous_(SuppressMessageBoxes()) { SetSuppressMessageBoxes(true); }
  ~TSuppressMessageBoxes() { SetSuppressMessageBoxes(previous_); }
  TSuppressMessageBoxes(const TSuppressMessageBoxes&) = delete;
  TSuppressMessageBoxes& operator=(const TSuppressMessageBoxes&) = delete;

 private:
  bool previous_;
};

int32_t ShowMessageBox(const std::string& text, uint8_t kind, uint16_t buttons);
// An optional message: the buttons come from the table (number masked to 7 bits).
int32_t ShowOptionalMessage(const std::string& text, uint8_t kind, uint8_t number);
void ShowInformation(const std::string& text);
void ShowWarning(const std::string& text);
void ShowError(const std::string& text);

// The optional-message table: 53 entries; numbers 11, 17 and 47 carry nothing.
inline constexpr int kOptionalMessageCount = 53;
const char* OptionalMessageText(uint8_t number);
uint16_t OptionalMessageButtons(uint8_t number);

// The stored answer byte of an optional message (0 when none is stored).
uint8_t OptionalMessageAnswer(uint8_t number);
void SetOptionalMessageAnswer(uint8_t number, uint8_t answer);

// Messages queued for the main window to show later.
struct TQueuedMessage {
  std::string Text;
  uint8_t Kind = mkInformation;
  uint16_t Buttons = kButtonsOK;
  uint8_t OptionalIndex = kNotOptional;
};
void QueueMessageBox(const std::string& text, uint8_t kind, uint16_t buttons,
                     uint8_t optionalNumber = kNotOptional);
// Takes the queued messages out (the main window shows them in order).
std::vector<TQueuedMessage> TakeQueuedMessages();
// Shows one queued message as the main window does.
int32_t ShowQueuedMessage(const TQueuedMessage& message);

// The information shown once when the user silences an OK-only optional message.
extern const char* const kOptionalMessageDisabledText;

}  // namespace qv
