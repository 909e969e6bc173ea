// The central message routine and its optional-message table.
#include "foundation/MessageBoxes.h"

#include <cstdio>
#include <utility>

#include "foundation/Options.h"
#include "foundation/ServiceSlot.h"

namespace qv {

// Shows message boxes through the view that MessageBoxView returns and reports each answer as a
// result code. ShowMessageBox is the common path: it gathers the fields set in advance for the
// next box, switches spellcheck-as-you-type off for the duration and hands a request to
// ExecuteMessageDlg, which answers from a stored byte or asks the view. Optional messages travel
// the same path with their number left in gOptionalIndex, and a ticked "do not ask again" is
// stored under that number in the options. Messages can also be queued and shown later. The
// captions, pending fields, queue and suppress flag are shared state for the whole program, so
// setters must run before the box they are meant for.
QV_SERVICE_SLOT(IMessageBoxView*, MessageBoxView)

namespace {

struct TButtonInfo {
  const char* Caption;
  int32_t Result;
};
// The position in this table is the button's bit number in a button set and also the low seven
// bits of a stored answer. Reordering the rows or inserting one before the end would therefore
// change what answers already stored in the options mean.
constexpr TButtonInfo kButtons[kMsgButtonCount] = {
    {"&Yes", mrYes},     {"&No", mrNo},           {"OK", mrOk},
    {"Cancel", mrCancel}, {"&Abort", mrAbort},    {"&Retry", mrRetry},
    {"&Ignore", mrIgnore}, {"&All", mrAll},       {"N&o to All", mrNoToAll},
    {"Yes to &All", mrYesToAll}, {"&Help", mrNone},
};

// Indexed by the message kind, 0 to 3, so the order has to follow the kind values.
constexpr const char* kKindCaptions[] = {"Warning", "Error", "Information", "Confirm"};

// The captions in force: the tables' texts until code replaces one.
struct TMessageCaptions {
  std::string Buttons[kMsgButtonCount];
  std::string Kinds[4];
  // Starts from the tables, so a caption is valid before anything has been replaced.
  TMessageCaptions() { Reset(); }
  void Reset() {
    for (int i = 0; i < kMsgButtonCount; ++i) Buttons[i] = kButtons[i].Caption;
    for (int i = 0; i < 4; ++i) Kinds[i] = kKindCaptions[i];
  }
};
// Built on first use, so the captions can be read or replaced even while other static objects are
// still being constructed.
TMessageCaptions& Captions() {
  static TMessageCaptions captions;
  return captions;
}

bool gWideMessageButtons = false;

struct TOptionalMessage {
  // Bit set of the buttons, tested with HasButton; 0 in the entries that carry no message (11, 17
  // and 47).
  uint16_t Buttons;
  const char* Text;
};
// The index is the message number, and stored answers are kept under the same number. The empty
// entries hold their places so that later numbers do not shift; a new message belongs at the end.
// The %s and %d places must be filled by the caller in the order they appear: message 44, for
// example, takes two strings and then a number. Line breaks are written as \r.
const TOptionalMessage kOptionalMessages[kOptionalMessageCount] = {
    /* 0 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "File \"%s\" is used by another program. Make a copy?"},
    /* 1 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "You are trying to open \"%s\". This document is already being edited in Quorvane.\rDo you want to ignore all possible changes made to the currently open document and revert to the version of \"%s\" that was last saved on your hard drive?"},
    /* 2 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "\"%s\" contains formatting which will be lost as a result of converting to format \"%s\".%s\r\rPress \"Yes\" to save in format \"%s\".\rPress \"No\" to select another format."},
    /* 3 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "Document \"%s\" has been edited by another application. Saving will discard all changes made to that document by the other application. Save document?"},
    /* 4 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has found Safe Copies (%d). Restore documents?"},
    /* 5 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "Your backup folder has reached its size limit. You can either delete some of the older backups, or increase the size of the current backup folder.\r\rClick \"Yes\" if you want Quorvane to automatically remove part of the older backups.\r\rClick \"No\" if you want to extend the backup folder size limit.\r\rClick \"Cancel\" if you want to review the Backup options, or remove backup files manually."},
    /* 6 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "Document \"%s\" has been modified. Save changes?"},
    /* 7 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "You are about to apply new page settings to one or several sections ending with \"continuous\" section breaks. Such continuous sequences are always displayed using the same page settings. A change in the page settings of any such section will affect the whole sequence.\r\rPress \"Yes\" to apply the new page settings to the current continuous sequence of sections (%d sections will be affected).\r\rPress \"No\" to separate the selected section(s) with \"next page\" section breaks (other sections will not be affected by the new page settings).\r\rPress \"Cancel\" to return to the \"Page Settings\" dialog."},
    /* 8 */ {MsgButtonBit(mbNo) | MsgButtonBit(mbIgnore),
     "Quorvane has detected potential problems regarding the page size specified for this document. In order to print documents properly in two-sided mode, Quorvane needs to know the size of the paper sheets actually loaded in your printer tray.\r\rIf the format of the paper sheets in your printer tray and the document page size match, please click \"Ignore\".\r\rIf the format of the paper sheets in your printer tray and the document page size do not match, please click \"No\" to specify the size of the paper sheets actually loaded in your printer tray."},
    /* 9 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Style with name \"%s\" is absent from the document style list.\rAdd as new style to the document style list using the formatting of the selected text?"},
    /* 10 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "The \"%s\" font is unavailable on this system. Use this font anyway?"},
    /* 11 */ {0, ""},
    /* 12 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "The Windows clipboard contains uncoded data copied from an encrypted document. Do you want to leave that data available to other applications?"},
    /* 13 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "You have just created an envelope with the following delivery address:\r\r%s\r\rThis address is absent from your Quorvane Address Book(s).\rWould you like to add it to one of your Address Books?"},
    /* 14 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this document?"},
    /* 15 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Opening %s\r\rSome files can contain viruses or otherwise be harmful to your computer.\rIt is important to be certain that this file is from a trustworthy source.\r\rWould you like to open this file?"},
    /* 16 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane is removing a Table of Contents.\r\rWould you like the corresponding bookmarks to be removed too?"},
    /* 17 */ {0, ""},
    /* 18 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "The active document has envelope(s) attached. Would you like to print the attached envelope(s) too?"},
    /* 19 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has reached one end of the document.\rWould you like to relaunch searching from the other end of this document?"},
    /* 20 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Do you want to remove this header/footer and use that of the previous section instead?"},
    /* 21 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Are you sure that you want to delete the selected address(es)?"},
    /* 22 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Are you sure that you want to delete the \"%s\" clip?"},
    /* 23 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "One or more margins are set outside the printable area of the default printer.\r\rIf you click \"Yes\", Quorvane will set minimal values for these margins, and return you to the \"Page Settings\" dialog.\r\rIf you click \"No\", the current margin values will be kept, and the \"Page Settings\" dialog will be closed.\r\rIf you click \"Cancel\", no change will be made to the current margin values and you will be returned to the \"Page Settings\" dialog."},
    /* 24 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "The margins of section %d are set outside the printable area of your printer. Fragments of your document might not print correctly if you print it as is.\r\rClick \"Yes\" if you want Quorvane to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually."},
    /* 25 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "One or more of your document page margins are too small for the current printing options. Fragments of your document might not print if you print it as is with the current printing options.\r\rClick \"Yes\" if you want Quorvane to print your document with additional scaling so that none of it gets cut off. Note that the page text and graphics will print with a slightly smaller size.\r\rClick \"No\" if you still want to print your document as is. Please bear in mind that some portions of your document might not print correctly.\r\rClick \"Cancel\" if you want to abort printing, and adjust your document margins manually."},
    /* 26 */ {MsgButtonBit(mbOK),
     "The Quorvane hyphenation module is not installed. Please use the setup of Quorvane to install the hyphenation module."},
    /* 27 */ {MsgButtonBit(mbOK),
     "Sorry but the Quorvane hyphenation module currently does not support the \"%s\" language."},
    /* 28 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Manual and Automatic hyphenation cannot be run concurrently. Automatic hyphenation will be switched off for this document if you choose to proceed with manual hyphenation.\r\rClick \"Yes\" if you still want to launch manual hyphenation.\r\rClick \"No\" to return to the hyphenation dialog."},
    /* 29 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this header/footer?"},
    /* 30 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has finished checking the body of this document. Would you like to spellcheck its headers and footers now?"},
    /* 31 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has finished checking the active header/footer. Would you like to spellcheck the other headers/footers of this document now?"},
    /* 32 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "The \"%s\" bookmark could not be found in this document.\r\rClick \"Yes\" if you still want to create a hyperlink to this non-existent bookmark.\r\rClick \"No\" to choose a target from the existing bookmarks."},
    /* 33 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel),
     "Quorvane is about to paste clipboard data into the Ravovi Rora.\r\rPress \"Yes\" if you want the clipboard data to be appended to the current Ravovi Rora contents.\r\rPress \"No\" if you want the clipboard data to be inserted into the Ravovi Rora at its current insertion point."},
    /* 34 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "No calculable expression is currently selected in this document.\rWould you like Quorvane to try to detect, then select such an expression in the document?"},
    /* 35 */ {MsgButtonBit(mbOK),
     "A word of caution. You have associated the \"%s\" style with the highlighted list format. From now on, the list-formatting properties of the target style will automatically be used in combination with those of any other style(s) already associated with the chosen list format.\r\rOf course, you can use the top panel in this dialog to make changes to any level belonging to this list format. But be aware that such changes might affect other styles already associated with this list format.\r\rIf you want to adjust the list formatting options of the target style without affecting other related styles, you must first dissociate the target style from the highlighted list format. Use the dedicated buttons on the right (bottom half of this dialog)."},
    /* 36 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "File \"%s\" does not seem to be a valid text document in any of the formats supported by Quorvane. Would you still like to open it in Quorvane as a plain text document?"},
    /* 37 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Quorvane has finished searching the selection.\rWould you like to search the remainder of this document?"},
    /* 38 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "One or several hyperlinks in this document are referring to bookmarks that no longer exist. Would you like Quorvane to select these hyperlinks?\r\rWhen they are selected, you can deactivate, or delete them all at one go.\r\rIf you want to deal with these hyperlinks one by one, do no forget to format the multiple selection in any suitable way first so that you do not lose track of the hyperlinks."},
    /* 39 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "The Quorvane Vezur Oded feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to be active.\r\rDo you want to enable Spellcheck-As-You-Type?"},
    /* 40 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Spellcheck-As-You-Type is required by the Quorvane Vezur Oded feature (Tools | Vezur Oded). Disabling Spellcheck-As-You-Type will also disable Vezur Oded.\r\rDo you still want to disable Spellcheck-As-You-Type?"},
    /* 41 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Spellcheck-As-You-Type is now enabled. Would you like to also enable the Quorvane Vezur Oded feature (Tools | Vezur Oded)?"},
    /* 42 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Are you sure that you want close this dialog without adding \"%s\" to the list?"},
    /* 43 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "The current selection includes several paragraphs with identical text. Would you like Quorvane to select all the duplicate items?"},
    /* 44 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Currently, none of the document pages use this %s. Accordingly, it cannot be viewed or edited in the document window.\r\rTo view or edit this %s in the document window, please create the appropriate pages for Section %d, and try again. You might also need to adjust the settings at the bottom of the \"Section properties\" box."},
    /* 45 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "The bookmark that you just renamed was the target of one or several hypertext links present in this document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like Quorvane to update these hypertext links so that in the future they use the renamed bookmark as a target?"},
    /* 46 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbYesToAll),
     "It seems that your sound card driver does not allow playing sounds in the so called asynchronous mode. Since you have sounds enabled for keystrokes in Quorvane, typed characters might appear on the screen with a delay.\r\rYou will have to disable part or all of the Quorvane background sounds.\r\rClick \"Yes\" to disable some of the keystroke sounds of Quorvane.\r\rClick \"Yes to All\" to disable all of the Quorvane background sounds.\r\rClick \"No\" if you do not want to disable any sounds in Quorvane.\r\rNote that you can always re-enable any sound in Quorvane through the \"Tools | Sounds...\" menu command of Quorvane."},
    /* 47 */ {0, ""},
    /* 48 */ {MsgButtonBit(mbOK),
     "Spellchecking complete.\r%d change(s) made.%s"},
    /* 49 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "No spellchecker is installed for language %s.\r\rWould you like to download and install it now?"},
    /* 50 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "This document contains text that is potentially marked as belonging to a wrong language or dialect. As a result, the Quorvane AutoCorrect, spellchecker, and various tools might work incorrectly regarding this document.\r\rDoes this document contain text belonging exclusively to the following language/dialect:\r\r%s"},
    /* 51 */ {MsgButtonBit(mbYes) | MsgButtonBit(mbNo),
     "Opening multiple hyperlinks at once may take a long time and cause your computer to respond slowly.\r\rDo you want to proceed?"},
    /* 52 */ {MsgButtonBit(mbOK),
     "The \"%s\" command is currently unavailable because %s."},
};

// The fields a caller sets just before a box.
struct TPendingBox {
  // Each field is taken and reset by the next box that gets past the suppress check, so a setting
  // affects one box and does not leak into later ones.
  std::string Caption;
  // kNoButton means that the caller expressed no choice; the view receives that value unchanged in
  // the request.
  uint8_t DefaultButton = kNoButton;
  uint8_t LastButton = kNoButton;
};
TPendingBox& Pending() {
  static TPendingBox pending;
  return pending;
}

// A plain flag, not a count: after two calls that switch it on, a single call that switches it off
// ends the suppression.
bool gSuppress = false;

// Messages wait here in the order they were queued until TakeQueuedMessages empties the list.
// Equal messages are not merged.
std::vector<TQueuedMessage>& Queue() {
  static std::vector<TQueuedMessage> queue;
  return queue;
}

// The button is a bit position, not a mask: with buttons = 3, positions 0 (Yes) and 1 (No) are
// present and position 3 (Cancel) is not.
bool HasButton(uint16_t buttons, int button) { return (buttons >> button) & 1u; }

// The button of the set that gives the result, or -1.
int ButtonOfResult(uint16_t buttons, int32_t result) {
  // Only buttons present in the set count. With Yes and No in the set, mrNo gives 1, while
  // mrCancel gives -1 because no Cancel button was offered.
  for (int bit = 0; bit < kMsgButtonCount; ++bit)
    if (HasButton(buttons, bit) && kButtons[bit].Result == result) return bit;
  return -1;
}

// The button that Esc presses: Cancel, else No, else OK.
int CancelRoleButton(uint16_t buttons) {
  if (HasButton(buttons, mbCancel)) return mbCancel;
  if (HasButton(buttons, mbNo)) return mbNo;
  if (HasButton(buttons, mbOK)) return mbOK;
  // No button of the set plays the Cancel role. Since a real button is never -1, an answer in such
  // a set is not mistaken for a press of Esc.
  return -1;
}

// On a terminal a bare \r moves back to the start of the line and later text would overwrite
// earlier text, so each one becomes \n.
std::string ForStandardError(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\r') c = '\n';
  return out;
}

// Shows the box (or answers it from its stored byte) and records a ticked answer.
int32_t ExecuteMessageDlg(TMessageRequest& request) {
  // An optional message with a stored answer returns here without touching the view, so this path
  // works even when no view is present.
  if (request.OptionalIndex != kNotOptional) {
    // The high bit marks an answer as present and the low seven bits hold the button. For example,
    // 0x81 has the mark and button 1, so the box is answered with mrNo; 0 means nothing is stored
    // and the box is shown.
    const uint8_t answer = OptionalMessageAnswer(request.OptionalIndex);
    const int stored = answer & 0x7F;
    // A stored button outside the table is a damaged answer byte: the box is shown.
    if ((answer & 0x80) && stored < kMsgButtonCount) return kButtons[stored].Result;
  }
  IMessageBoxView* view = MessageBoxView();
  if (!view) {
    // With no view the text goes to standard error, and the result is mrCancel whatever buttons
    // were asked for; the conversion at the end of this method is not reached. Callers have to
    // expect mrCancel even from a box that offers only OK.
    std::fprintf(stderr, "%s: %s\n", MsgKindCaption(request.Kind),
                 ForStandardError(request.Text).c_str());
    return mrCancel;
  }
  const TMessageAnswer answer = view->Show(request);
  int32_t result = answer.Result;
  if (answer.DoNotAskAgain && request.OptionalIndex != kNotOptional) {
    // Looked up from the view's own result, before the conversion below. A Yes/No box that comes
    // back with mrCancel thus gives -1 here and is not recorded, although the caller is told mrNo.
    const int pressed = ButtonOfResult(request.Buttons, result);
    // A dialog key that lands on the Cancel-role button counts as dismissing the box, not as a
    // decision. In a Yes/No box, No reached that way is not stored, but No pressed directly is,
    // and so is Yes either way.
    const bool byDialogKey =
        answer.ByDialogKey && pressed == CancelRoleButton(request.Buttons);
    // Cancel is never remembered: a stored Cancel would make the message abort its operation each
    // time without asking.
    if (pressed >= 0 && pressed != mbCancel && !byDialogKey) {
      // Adding 0x80 sets the mark that the check at the top looks for: No is button 1 and is
      // stored as 0x81, Retry is button 5 and is stored as 0x85.
      SetOptionalMessageAnswer(request.OptionalIndex, uint8_t(pressed + 0x80));
      // A box with only OK leaves no later trace once it is disabled, so the user is told here how
      // to bring it back. Boxes with a choice are stored without this notice.
      if (request.Buttons == kButtonsOK) {
        const uint8_t index = request.OptionalIndex;
        request.OptionalIndex = kNotOptional;
        // This re-enters ShowMessageBox while the outer box is still being handled. The outer call
        // has already taken the optional number and the pending fields, so the notice does not
        // inherit them and cannot itself be disabled.
        ShowMessageBox(kOptionalMessageDisabledText, mkInformation, kButtonsOK);
        request.OptionalIndex = index;
      }
    }
  }
  // Keeps mrCancel away from callers that did not offer Cancel. Closing a Yes/No box gives mrNo
  // and closing an OK box gives mrOk; a set with neither Cancel nor No gives mrOk even if it has
  // no OK button.
  if (result == mrCancel && !HasButton(request.Buttons, mbCancel))
    result = HasButton(request.Buttons, mbNo) ? mrNo : mrOk;
  return result;
}

// Carries the message number from ShowOptionalMessage to ShowMessageBox, whose parameters have no
// place for it. It holds kNotOptional except between those two steps.
uint8_t gOptionalIndex = kNotOptional;

}  // namespace

const char* const kOptionalMessageDisabledText =
    "You have just disabled an optional message.\r\rTo re-enable it, choose the \"Tools | "
    "Options...\" menu command, and click the \"Optional Messages...\" button on the "
    "\"General\" tab.";

// The pointer leads into the stored string, so it must not be kept across SetMsgButtonCaption or
// ResetMessageCaptions. A button outside the table gives an empty text, not null.
const char* MsgButtonCaption(int button) {
  return button >= 0 && button < kMsgButtonCount ? Captions().Buttons[button].c_str() : "";
}

// Results come from the fixed table, so replacing a caption does not change what the button
// returns.
int32_t MsgButtonResult(int button) {
  return button >= 0 && button < kMsgButtonCount ? kButtons[button].Result : mrNone;
}

// Points into the stored string like MsgButtonCaption, with the same limit on how long it may be
// kept. Kinds from 4 up give an empty text.
const char* MsgKindCaption(uint8_t kind) { return kind < 4 ? Captions().Kinds[kind].c_str() : ""; }

// A button outside the table is ignored. The new caption stays in force until it is replaced again
// or ResetMessageCaptions is called.
void SetMsgButtonCaption(int button, std::string caption) {
  if (button >= 0 && button < kMsgButtonCount) Captions().Buttons[button] = std::move(caption);
}

void SetMsgKindCaption(uint8_t kind, std::string caption) {
  if (kind < 4) Captions().Kinds[kind] = std::move(caption);
}

void ResetMessageCaptions() { Captions().Reset(); }

bool WideMessageButtons() { return gWideMessageButtons; }
void SetWideMessageButtons(bool wide) { gWideMessageButtons = wide; }

// Returns the one shared set by reference, so callers install a hook by assigning its member; an
// empty hook is skipped.
TMessageBoxHooks& MessageBoxHooks() {
  static TMessageBoxHooks hooks;
  return hooks;
}

std::string MessageDisplayText(const std::string& text) {
  // A text that is exactly one hyphen gets a trailing space; longer texts that contain hyphens are
  // not affected.
  if (text == "-") return "- ";
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    out += c;
    // In a caption a single & marks the accelerator and is not drawn, so it is doubled to appear
    // as itself: "A & B" becomes "A && B".
    if (c == '&') out += '&';
  }
  return out;
}

void SetNextMessageCaption(const std::string& caption) { Pending().Caption = caption; }
void SetNextMessageDefaultButton(uint8_t button) { Pending().DefaultButton = button; }
void SetNextMessageLastButton(uint8_t button) { Pending().LastButton = button; }

bool SuppressMessageBoxes() { return gSuppress; }
void SetSuppressMessageBoxes(bool suppress) { gSuppress = suppress; }

// Works in a fixed order: suppress check, spellcheck bit off, BeforeShow, collecting the request,
// the box, flags back, AfterShow. It can be entered again while a box is up, as happens for the
// notice about a disabled message, so each call keeps its saved state in locals.
int32_t ShowMessageBox(const std::string& text, uint8_t kind, uint16_t buttons) {
  // A suppressed box answers mrCancel even if it has no Cancel button. Returning this early means
  // that neither hook runs and that pending fields are not taken.
  if (gSuppress) return mrCancel;
  // Background spellchecking rests while the box is up.
  uint16_t& spellFlags = Options().Spellcheck.Flags2;
  // A copy, taken before the bit is cleared. A nested call saves the already cleared value and
  // puts that back, so checking resumes only when the outermost box is done.
  const uint16_t savedSpellFlags = spellFlags;
  spellFlags &= uint16_t(~kSpellAsYouType);
  // Receives the state from before the bit was cleared, which the hook could no longer read from
  // the options. It also runs when the box is then answered from its stored byte and nothing
  // appears.
  if (MessageBoxHooks().BeforeShow)
    MessageBoxHooks().BeforeShow((savedSpellFlags & kSpellAsYouType) != 0);

  TMessageRequest request;
  request.Text = text;
  request.Kind = kind;
  request.Buttons = buttons;
  // Taken and reset in one step, so that a box opened while this one is up does not count as the
  // same optional message.
  request.OptionalIndex = std::exchange(gOptionalIndex, kNotOptional);
  TPendingBox& pending = Pending();
  request.Caption = std::exchange(pending.Caption, std::string());
  request.DefaultButton = std::exchange(pending.DefaultButton, kNoButton);
  request.LastButton = std::exchange(pending.LastButton, kNoButton);

  int32_t result = mrCancel;
  try {
    result = ExecuteMessageDlg(request);
  } catch (...) {
    // A box that fails with an exception must not take the caller down with it: the text still
    // reaches standard error and the answer is mrCancel. Control then continues below, so the
    // flags are restored and AfterShow runs as usual.
    std::fprintf(stderr, "%s\n", ForStandardError(text).c_str());
    result = mrCancel;
  }
  // The whole saved word is written back, not just the one bit, so other Flags2 bits changed while
  // the box was up also return to their earlier values.
  Options().Spellcheck.Flags2 = savedSpellFlags;
  if (MessageBoxHooks().AfterShow) MessageBoxHooks().AfterShow();
  return result;
}

// The number selects the buttons and the slot of the stored answer. The text is the caller's
// finished one, with its %s and %d places already filled, and is not looked up here.
int32_t ShowOptionalMessage(const std::string& text, uint8_t kind, uint8_t number) {
  gOptionalIndex = number;
  const int32_t result = ShowMessageBox(text, kind, OptionalMessageButtons(number));
  // Needed for the suppressed case, where ShowMessageBox returns before taking the number; without
  // this line the next ordinary box would be treated as this optional message.
  gOptionalIndex = kNotOptional;
  return result;
}

void ShowInformation(const std::string& text) { ShowMessageBox(text, mkInformation, kButtonsOK); }
void ShowWarning(const std::string& text) { ShowMessageBox(text, mkWarning, kButtonsOK); }
void ShowError(const std::string& text) { ShowMessageBox(text, mkError, kButtonsOK); }

const char* OptionalMessageText(uint8_t number) {
  // Only the low seven bits select the entry, so 6 and 0x86 both give message 6. Numbers past the
  // table give an empty text.
  number &= 0x7F;
  return number < kOptionalMessageCount ? kOptionalMessages[number].Text : "";
}

uint16_t OptionalMessageButtons(uint8_t number) {
  // Masked in the same way as for the text, so both lookups agree on the entry. A number past the
  // table gives an empty button set.
  number &= 0x7F;
  return number < kOptionalMessageCount ? kOptionalMessages[number].Buttons : 0;
}

uint8_t OptionalMessageAnswer(uint8_t number) {
  const std::vector<uint8_t>& answers = OptionsHolder().Data().OptionalMessages;
  // The list may be shorter than the message table; a missing entry reads as 0, which
  // ExecuteMessageDlg takes as no stored answer.
  return number < answers.size() ? answers[number] : 0;
}

void SetOptionalMessageAnswer(uint8_t number, uint8_t answer) {
  std::vector<uint8_t>& answers = OptionsHolder().Data().OptionalMessages;
  // Grows the list just far enough and fills the gap with 0, so skipped messages still count as
  // unanswered. With 3 entries and number 6, the list becomes 7 long and entries 3 to 5 are 0. The
  // size_t cast keeps the sum out of 8 bits, so number 255 asks for 256 entries.
  if (number >= answers.size()) answers.resize(size_t(number) + 1, 0);
  answers[number] = answer;
}

void QueueMessageBox(const std::string& text, uint8_t kind, uint16_t buttons,
                     uint8_t optionalNumber) {
  // A message queued during suppression is dropped, not held back. One queued earlier is still
  // subject to the check in ShowMessageBox when its turn comes.
  if (gSuppress) return;
  Queue().push_back({text, kind, buttons, optionalNumber});
}

// Hands the whole list to the caller and leaves an empty one behind. Messages queued while the
// caller shows these go into the new list, so they do not disturb the caller's loop and wait for
// the next call.
std::vector<TQueuedMessage> TakeQueuedMessages() { return std::exchange(Queue(), {}); }

int32_t ShowQueuedMessage(const TQueuedMessage& message) {
  // An ordinary message uses the buttons it was queued with. An optional one takes its buttons
  // from the table by number, so the Buttons value given to QueueMessageBox has no effect on it,
  // and a stored answer is honoured as it stands at the time of showing.
  if (message.OptionalIndex == kNotOptional)
    return ShowMessageBox(message.Text, message.Kind, message.Buttons);
  return ShowOptionalMessage(message.Text, message.Kind, message.OptionalIndex);
}

}  // namespace qv
