/*
 * Draws the typed prefix inside each row and turns key presses into a search over the rows.
 * TypedPrefix is the shared state: TypeChar extends it, DrawRowLine inverts the part of a line
 * that matches it, and navigation keys, mouse clicks and loss of focus clear it. Derived pages
 * supply rows and fields through RowCount, RowText and RowField. MouseMove starts a hover preview,
 * and previewing_ records it until MouseMove or WndProc cancels it.
 */
#include "panels/FieldListPage.h"

#include "document/editing/DocPasses.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "panels/PanelColors.h"
#include "panels/PanelHints.h"
#include "panels/PanelLists.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "framework/Forms.h"

namespace qv {

TFieldListPage::TFieldListPage(TComponent* owner) : TListBox(owner) {
  SetIntegralHeight(true);
  SetMultiSelect(true);
  SetExtendedSelect(true);
  Font().ApplyFaceName("Arial");
  Font().ApplyPointSize(9);
  OnExit = [this](TControl*) { ClearPrefix(); };
}

void TFieldListPage::HighlightRow(int32_t index) {
  // The list is multi-select, so moving the item index alone would leave earlier rows selected;
  // each other row is deselected here.
  for (int32_t i = 0; i < RowCount(); ++i) SetSelected(i, i == index);
  SetItemIndex(index);
}

TDocRange TFieldListPage::PreviewRange(TField& field) {
  TDocRange range;
  // Doc is dereferenced unchecked, so callers must have tested it, as MouseMove does.
  GetFieldRange(*Doc, field, range);
  return range;
}

void TFieldListPage::TypeChar(char16_t c) {
  int32_t found = -1;
  const int32_t count = RowCount();
  TypedPrefix = TypeAheadPrefix(TypedPrefix, c, count,
                                [this](int32_t i, const std::u16string& prefix) {
                                  return StartsWithNoCase(RowText(i), prefix);
                                },
                                found);
  const int32_t highlighted = GetItemIndex();
  // A highlighted row that already matches the new prefix keeps its place. With rows "Alpha" and
  // "Alps" and the second highlighted, typing "al" stays on "Alps" even when found names "Alpha".
  if (found >= 0 && !(highlighted >= 0 && highlighted < count && StartsWithNoCase(RowText(highlighted), TypedPrefix)))
    HighlightRow(found);
  Invalidate();
}

void TFieldListPage::ClearPrefix() {
  if (TypedPrefix.empty()) return;
  TypedPrefix.clear();
  Invalidate();
}

TColorRef TFieldListPage::DrawRowLine(const TRect& rect, TOwnerDrawState state, const std::u16string& line) {
  using namespace panel_colors;
  TCanvas& canvas = Canvas();
  const bool lit = (state & win::ODS_SELECTED) != 0 && Enabled();
  canvas.Brush().ApplyColor(lit ? kHighlight : Color());
  canvas.FillRectangle(rect);
  const TColorRef ink = !Enabled() ? kGrayText : lit ? kHighlightText : kWindowText;
  int32_t x = rect.Left + 3;
  if (!TypedPrefix.empty() && StartsWithNoCase(line, TypedPrefix)) {
    // The typed beginning inverted.
    const std::u16string head = line.substr(0, TypedPrefix.size());
    // The rest of the line starts where the measured head ends. For prefix "ab" and line "Abbey",
    // "Ab" is drawn inverted in the row's own case and "bey" follows at Left + 3 + width.
    const int32_t width = canvas.MeasureWideTextWidth(head);
    canvas.Brush().ApplyColor(ink);
    canvas.Font().ApplyColor(lit ? kHighlight : Color());
    canvas.TextInRectWide({x, rect.Top, x + width, rect.Bottom}, x, rect.Top + 1, head);
    x += width;
    canvas.Brush().ApplyColor(lit ? kHighlight : Color());
    canvas.Font().ApplyColor(ink);
    canvas.TextInRectWide({x, rect.Top, rect.Right, rect.Bottom}, x, rect.Top + 1, line.substr(TypedPrefix.size()));
  } else {
    canvas.Font().ApplyColor(ink);
    canvas.TextInRectWide(rect, x, rect.Top + 1, line);
  }
  return ink;
}

void TFieldListPage::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
      ClearPrefix();
      break;
    default: break;
  }
  TListBox::KeyDown(key, shift);
}

void TFieldListPage::KeyPress(char& key) {
  // The cast keeps bytes from 0x80 up above 32 where char is signed. Space and control codes such
  // as Backspace go to the list box instead.
  if (static_cast<unsigned char>(key) > 32) {
    TypeChar(SystemToWide(std::string(1, key)).front());
    key = 0;
    return;
  }
  TListBox::KeyPress(key);
}

void TFieldListPage::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  ClearPrefix();
  TListBox::MouseDown(button, shift, x, y);
}

void TFieldListPage::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TListBox::MouseMove(shift, x, y);
  if (!Doc) return;
  // A null field stands for "no preview here", whether previews are not allowed or the row has
  // none. RowField also gets the index of a point outside the rows.
  TField* field = PagePreviewAllowed(Doc, *this) ? RowField(ItemAtPos({x, y})) : nullptr;
  if (field) {
    PreviewPageRange(*Doc, PreviewRange(*field));
    previewing_ = true;
  } else if (previewing_) {
    CancelFragmentPreview(*Doc);
    previewing_ = false;
  }
}

void TFieldListPage::WndProc(TMessageRecord& message) {
  if (message.Msg == CM_HINTSHOW) {
    const auto* info = reinterpret_cast<const THintInfo*>(message.LParam);
    // Without hint data the index is -1, which also keeps the condition below from reading info.
    const int32_t index = info ? ItemAtPos(info->CursorPos) : -1;
    TItemHint hint;
    if (index >= 0 && ListItemHint(*this, info->CursorPos, RowText(index), hint))
      AnswerItemHint(message, hint, 1 + index);
    else
      message.Result = 1;
    return;
  }
  if (message.Msg == CM_MOUSELEAVE && previewing_ && Doc) {
    CancelFragmentPreview(*Doc);
    previewing_ = false;
  }
  TListBox::WndProc(message);
}

}  // namespace qv
