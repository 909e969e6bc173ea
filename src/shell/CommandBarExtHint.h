// The advanced tooltip of the command bars: when the pointer rests more than three seconds on a
// button or combo box of a bar with advanced tooltips, a window with the command's full hint
// replaces the ordinary hint; while it shows, F1 opens the command's help page (the hot-key
// manager keeps its help context).
#pragma once

#include <cstdint>
#include <string>

#include "framework/Forms.h"

namespace qv {

class TCommandBar;
class TRichViewer;

// A borderless pop-up form with a thin border holding the viewer (a form, so that the viewer
// shows with it as the banner's text does).
class TCommandBarExtHintWindow : public TForm {
  QV_MESSAGES(TCommandBarExtHintWindow)

 public:
  explicit TCommandBarExtHintWindow(TComponent* owner);
  TRichViewer* Viewer = nullptr;
  TCommandBar* Bar = nullptr;  // the bar whose tooltip shows, nullptr while hidden
  // Sets the text and sizes the window: the narrowest width that keeps the text's line count
  // at the start width, the height of its lines and margins.
  void SetHintText(const std::string& text);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void WMMouseActivate(TMessageRecord& message);
};

// The one tooltip window, made on first use; freed with the main window's bars.
TCommandBarExtHintWindow* ExtHintWindow(bool create);
void FreeExtHintWindow();

// Hover timing of a bar's control (a pop-up's inner bar passes to its owner bar).
void StartHintTiming(TCommandBar& bar, TControl* control);
void HideCommandExtHint(TCommandBar& bar);
bool IsCommandExtHintShowing(TCommandBar& bar);
// One tick of the bar's timer: shows the tooltip when due, hides it when the pointer left.
void CheckExtHint(TCommandBar& bar);

}  // namespace qv
