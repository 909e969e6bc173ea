#include "panels/PanelHints.h"

#include <algorithm>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "framework/Forms.h"
#include "framework/ListBoxes.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The hint the next request made: the application sizes and shows its window from it.
TItemHint& PendingItemHint() {
  static TItemHint hint;
  return hint;
}

// The width of the text in the face and size, measured off screen.
int32_t ItemHintTextWidth(const std::u16string& text, const std::string& face, int32_t pointSize) {
  TBitmap measure;
  measure.ApplySize(1, 1);
  measure.Canvas().Font().ApplyFaceName(face);
  measure.Canvas().Font().ApplyPointSize(pointSize);
  return measure.Canvas().MeasureWideTextWidth(text);
}

}  // namespace

const TClassInfo& TItemHintWindow::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TItemHintWindow, THintWindow>("TItemHintWindow");
  return info;
}

TItemHintWindow::TItemHintWindow(TComponent* owner) : THintWindow(owner) { shown_ = PendingItemHint(); }

void TItemHintWindow::Prepare(const TItemHint& hint) { PendingItemHint() = hint; }

TRect TItemHintWindow::CalcHintRect(int32_t, std::u16string& text) {
  shown_ = PendingItemHint();
  text = shown_.Text;
  return {0, 0, shown_.Screen.Width(), shown_.Screen.Height()};
}

void TItemHintWindow::ActivateHint(TRect rect, const std::u16string& text) {
  // The base window grows the rectangle by 2 each way for its frame: this one is already whole.
  THintWindow::ActivateHint({rect.Left, rect.Top, rect.Right - 2, rect.Bottom - 2}, text);
}

void TItemHintWindow::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client{0, 0, GetClientWidth(), GetClientHeight()};
  canvas.Brush().ApplyColor(clInfoBk);
  canvas.FillRectangle(client);
  canvas.Font().ApplyFaceName(shown_.FontName);
  canvas.Font().ApplyPointSize(shown_.PointSize);
  canvas.Font().ApplyColor(clInfoText);
  canvas.TextInRectWide(client, shown_.TextAt.X, shown_.TextAt.Y, WideText());
}

void AnswerItemHint(TMessageRecord& message, const TItemHint& hint, int32_t identity) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  message.Result = 1;
  if (!info || hint.Text.empty()) return;
  TItemHintWindow::Prepare(hint);
  info->HintWindowClass = &TItemHintWindow::StaticClass();
  info->HintPos = {hint.Screen.Left, hint.Screen.Top};
  info->HintStr = hint.Text;
  info->HintData = identity;
  info->ReshowTimeout = kItemHintReshow;
  message.Result = 0;
}

bool ListItemHint(TListBox& list, TPoint point, const std::u16string& text, TItemHint& out) {
  const int32_t index = list.ItemAtPos(point);
  if (index < 0 || text.empty()) return false;
  const std::string face = list.Font().FaceName();
  const int32_t size = list.Font().PointSize();
  const int32_t width = ItemHintTextWidth(text, face, size);
  if (width < list.GetClientWidth() - 6) return false;
  const TRect item = list.GetItemRect(index);
  const TPoint corner = list.ClientToScreen({item.Left - 2, item.Top - 1});
  out.Screen = {corner.X, corner.Y, corner.X + width + 2 * HintMargin + 2, corner.Y + item.Height() + 2};
  // Inside the one-pixel frame the text stands where the list draws it, 3 in and 1 down.
  out.TextAt = {4, 1};
  out.Text = text;
  out.FontName = face;
  out.PointSize = size;
  return true;
}

}  // namespace qv
