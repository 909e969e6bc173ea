// The message box behind the central message routine (foundation/MessageBoxes.h), and the
// small screen and memory helpers that live beside it.
//
// TMessageDlgForm is one box, sized to its text in dialog units of the form font: A is the
// average width of the 224 characters 32 to 255 (integer division), H their height;
// margin M = MulDiv(10, A, 4), vertical unit V = MulDiv(8, H, 8), button width
// BW = MulDiv(55, A, 4) (doubled with WideMessageButtons), button height BH = MulDiv(14, H, 8),
// gap G = MulDiv(4, A, 4). The text wraps at min(450, ScreenWidth / 2) pixels; the kind's icon
// (kinds 0 to 3) stands at (M, V) with the text right of it; the buttons sit in one row
// 2 V below the content. An optional message carries a "Do not ask again" check box at the
// left of the row; ticking it opens, below the visible area, an explanation in a rich viewer
// naming the buttons whose choice would be recorded.
//
// TMessageBoxView shows such a box for the routine (IMessageBoxView): it brings the
// application to the front, plays the kind's sound event (1000 + kind, kinds 0 to 3 only),
// builds and runs the form modally and answers the pressed button's modal result (2 for Esc
// or the close box), whether the check box was ticked, and whether the button was pressed by
// Esc. The routine maps the answer and stores ticked choices; the box does neither. Inside
// a terminated application, and when building or showing the box fails, the text goes to the
// window system's plain message box instead and the answer is 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MessageBoxes.h"
#include "framework/Forms.h"
#include "platform/process/GlobalMemory.h"

namespace qv {

class TBevel;
class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TRichViewer;

// The check box captions and the explanation a ticked box opens (rich-viewer codes; both
// "%s" take the list of recordable buttons).
extern const char* const kDoNotAskAgainCaption;
extern const char* const kDoNotShowAgainCaption;
extern const char* const kDoNotAskExplanation;
// The button list for the explanation: "^b%s^d", "^b%s^d or ^b%s^d", "^b%s^d, ^b%s^d, or
// ^b%s^d" ... up to five names; the names past the fifth are dropped.
std::string JoinExplanationButtonNames(const std::vector<std::string>& names);

class TMessageDlgForm : public TForm {
 public:
  // Builds the whole box for the request (caption, text, icon, buttons, check box, viewer).
  TMessageDlgForm(TComponent* owner, const TMessageRequest& request);

  // The measures the layout used.
  struct TLayout {
    int32_t A = 0, H = 0, M = 0, V = 0, BW = 0, BH = 0, G = 0, RowWidth = 0;
    TRect Text;  // the text's rectangle in client coordinates
    int32_t ContentWidth = 0;
    int32_t ContentBottom = 0;
  };
  const TLayout& Layout() const { return layout_; }

  TLabel* TextLabel() const { return label_; }
  TImage* Icon() const { return icon_; }
  TCheckBox* CheckBox() const { return checkBox_; }
  TRichViewer* Viewer() const { return viewer_; }
  TBevel* ViewerBevel() const { return bevel_; }
  // The buttons in the order they were made (the last button last).
  const std::vector<TButton*>& Buttons() const { return buttons_; }
  // The button of a button bit; nullptr when the set has none.
  TButton* ButtonOf(int bit) const;

  // The check box was clicked: the explanation opens below the row when ticked (the form
  // grows and stays above the work area's bottom) and closes when cleared; nothing for an
  // OK-only box, which has no explanation.
  void ShowExplanation();
  // A button of the box was clicked (after the form took its modal result): remembers
  // whether it was pressed by Esc as the cancel role.
  void ButtonClick(TControl* button);
  // The last button click came from Esc (not Enter, not the mouse).
  bool PressedByEscape() const { return pressedByEscape_; }

 protected:
  void WndProc(TMessageRecord& message) override;

 private:
  TLayout layout_;
  TLabel* label_ = nullptr;
  TImage* icon_ = nullptr;
  TCheckBox* checkBox_ = nullptr;
  TRichViewer* viewer_ = nullptr;
  TBevel* bevel_ = nullptr;
  std::vector<TButton*> buttons_;
  bool escapeKey_ = false;
  bool pressedByEscape_ = false;
};

// The real box for the routine.
class TMessageBoxView : public IMessageBoxView {
 public:
  TMessageAnswer Show(const TMessageRequest& request) override;
};

// Installs the box behind the routine (SetMessageBoxView) and the routine's hooks: before a
// box the spellchecker's message-box flag follows whether background spellchecking was on;
// after it the flag is cleared and the main window's interface marked for refresh.
void InstallMessageDialog();
// Installs only the hooks (a program without a display keeps boxes on standard error).
void InstallMessageBoxHooks();
TMessageBoxView& MessageDialogView();

// ---- Screen helpers ----

// The work area of the monitor that holds the main window; the primary work area while
// there is no main window.
TRect GetMainMonitorWorkArea();
// Leaves a pixel for an auto-hiding task bar at its edge of a maximised window. No task bar
// here hides itself automatically: the values stay as they are.
void AvoidAutoHideTaskbar(int32_t& left, int32_t& top, int32_t& width, int32_t& height);
// The theme's padded border width; 0 without visual themes (always here).
int32_t GetThemedPaddedBorder();
// Beeps for a message-box icon flag (MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONASTERISK,
// MB_ICONQUESTION) when the user's sound scheme has a sound for it: the registry value
// "AppEvents\Schemes\Apps\.Default\System\<name>\.Current" decides; an empty one gives no
// beep, except that the question falls back to the exclamation's. A flag of none of the four
// beeps at once.
void MessageBeepForIcon(uint32_t iconFlag);

// ---- Memory helpers ----

// A zero-initialised movable block of the same size holding a copy of the block's bytes;
// none for none or for a stale handle.
win::HGLOBAL CopyGlobalMemory(win::HGLOBAL block);
// The installed physical memory in bytes, at most the largest positive 32-bit value.
int32_t GetTotalPhysicalMemory();
// count 32-bit words of the buffer set to value.
void FillLongs(void* buffer, size_t count, uint32_t value);
// count 32-bit words set to 0x80000000, the "mixed" value of attribute sets.
void FillMixed(void* buffer, size_t count);
// count 32-bit words copied; the ranges may overlap.
void MoveLongs(const void* source, void* destination, size_t count);

}  // namespace qv
