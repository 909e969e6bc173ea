// The floating browse-object toolbar's layout, the full-list preview's place on the monitor
// and the Writing Target dialog's decision, as pure functions the windows apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <functional>

#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "platform/WinTypes.h"

namespace qv {

class TCheckBox;
class TComboBox;
class TCommandBar;
class TCommandBarButton;
class TLabel;
class TUpDownEdit;

// The browse-object kinds in two rows of seven (0x80000000 starts a row, 0 ends the list).
extern const int32_t kBrowseObjectIds[15];
struct TFloatingToolbarLayout {
  std::vector<int32_t> Ids;
  int32_t ClientWidth = 0, ClientHeight = 0, Rows = 1;
};
TFloatingToolbarLayout LayoutFloatingToolbar(const int32_t* ids, int32_t count, int32_t buttonSize,
                                             int32_t spacing);

// The browse-object tool window: stays on top, never takes the activation, cannot be moved
// while a document is active, and hides when it loses the focus.
class TFloatingToolbar : public TForm {
  QV_MESSAGES(TFloatingToolbar)

 public:
  TFloatingToolbar(TComponent* owner, uint8_t kind);
  uint8_t Kind = 0;
  TCommandBar* Bar = nullptr;
  int32_t FixedX = 0, FixedY = 0;
  // Releases the active document window's browse button (set by the document windows).
  std::function<void()> OnReleaseBrowseButton;
  // Whether a document is active (the position is kept fixed only then).
  std::function<bool()> DocumentActive;
  // Where mouse wheel messages go (the active document's window; 0 none).
  std::function<win::HWND()> WheelTarget;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void WMNCActivate(TMessageRecord& message);
  void WMMouseActivate(TMessageRecord& message);
  void WMKillFocus(TMessageRecord& message);
  void WMMouseWheel(TMessageRecord& message);
  void WMWindowPosChanging(TMessageRecord& message);
  void WMKeyDown(TMessageRecord& message);
};

// Where the browse-object toolbar goes: its right edge at the browse button's left less the
// window border, its top at the button's top but no lower than the work area's bottom less
// its height, the border and 5 pixels (screen coordinates).
TPoint PlaceBrowseObjectToolbar(const TRect& button, int32_t width, int32_t height, int32_t border,
                                const TRect& workArea);
// The main window's one browse-object toolbar (Select browse object): made on first use and
// shown beside the active document window's browse button, which stays down while the
// toolbar shows; show false hides it (the object-kind commands). Nothing happens without an
// active document window.
void ShowBrowseObjectToolbar(bool show);
TFloatingToolbar* BrowseObjectToolbar();
void FreeBrowseObjectToolbar();

// A list that draws cut-down previews of its items and offers full ones.
struct TListPreviewItem {
  int32_t Item = 0;
  TRect Rect{};
  int32_t VerticalOffset = 0;
  int32_t Extra = 0;
};
struct TListPreviewSource {
  TControl* Control = nullptr;
  std::function<bool(TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin)> HitTest;
  std::function<void(TForm& preview, const TListPreviewItem& item)> Paint;
};
void AddListPreviewSource(TListPreviewSource* source);
void RemoveListPreviewSource(TListPreviewSource* source);
const std::vector<TListPreviewSource*>& ListPreviewSources();

// The full preview of one item: borderless, released by a click, a key or the focus loss.
class TFullListPreviewForm : public TForm {
  QV_MESSAGES(TFullListPreviewForm)

 public:
  TFullListPreviewForm(TListPreviewSource* source, const TListPreviewItem& item);
  ~TFullListPreviewForm() override;
  TListPreviewSource* Source = nullptr;
  TListPreviewItem Item;

 protected:
  void Paint() override;

 private:
  void WMKillFocus(TMessageRecord& message);
  void WMKeyDown(TMessageRecord& message);
  void WMLButtonDown(TMessageRecord& message);
  void Dismiss();
};
// The open full preview (nullptr none).
TFullListPreviewForm* FullListPreview();

// The small "Full preview" button offered over a source's item.
class TFullListPreviewButtonForm : public TForm {
  QV_MESSAGES(TFullListPreviewButtonForm)

 public:
  explicit TFullListPreviewButtonForm(TComponent* owner);
  TListPreviewSource* Source = nullptr;
  TPoint Origin{};
  TListPreviewItem Item;
  TCommandBarButton* Button = nullptr;
  // Opens the full preview of the item, kept inside the work area.
  void ShowFullPreview();
  // The idle handler's offer: the sources under the mouse, the last first.
  void Offer(TPoint mouse);

 private:
  void WMMouseActivate(TMessageRecord& message);
};

// The idle handler's offer of the "Full preview" button: the button form is made on first need
// (owned by owner) and follows the sources under the mouse (screen coordinates); without
// sources it stays hidden.
void OfferFullListPreview(TComponent* owner, TPoint mouse);
TFullListPreviewButtonForm* FullListPreviewButton();
void FreeFullListPreviewButton();

// The Writing Target dialog of the active document (ExecuteDialog<TTargetForm>).
class TTargetForm : public TStdDlgForm {
  QV_PUBLISHED(TTargetForm)

 public:
  explicit TTargetForm(TComponent* owner);
  TCheckBox* ChkBx = nullptr;
  TUpDownEdit* Edt = nullptr;
  TComboBox* CmbBx = nullptr;
  TLabel* Label1 = nullptr;
  void ChkBxClick(TControl* sender);
  void Loaded() override;
  // The OK button's work: false keeps the dialog open (the edit shows its error).
  bool Apply();
};

// The full preview's bounds kept inside the work area.
TRect FitFullPreview(TRect bounds, const TRect& work);

// A document's writing target and what the dialog's OK does to it.
struct TWritingTarget {
  int32_t Amount = 0;  // 0 none
  uint8_t Unit = 2;    // 0 characters without blanks, 1 with blanks, 2 words
  int32_t BaseCount = 0;
  int32_t Progress = 0;
};
// OK with the box ticked (or not): the new target; countOf gives the document's count of a unit.
template <class CountOf>
TWritingTarget ApplyWritingTarget(const TWritingTarget& old, bool ticked, int32_t amount, uint8_t unit,
                                  CountOf countOf) {
  TWritingTarget t = old;
  if (!ticked) {
    t.Amount = 0;
    return t;
  }
  if (old.Amount == 0 || old.Unit != unit) {
    t.Progress = 0;
    t.BaseCount = countOf(unit);
  }
  t.Amount = amount;
  t.Unit = unit;
  return t;
}
// The amount typed in the dialog: 10 to 1,000,000, else false (the edit shows its error).
bool ReadWritingTargetAmount(const std::string& text, int32_t& amount);
// The status-bar panel's text of a target ("   %d of %d words   ").
std::string WritingTargetPanelText(const TWritingTarget& target, int32_t currentCount);

}  // namespace qv
