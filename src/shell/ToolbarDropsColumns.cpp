// The columns drop-down: eight column presets, each drawn as a miniature page of the caret's
// page setup with the preset's columns and its caption below.
#include <algorithm>

#include "document/editing/SectionActions.h"
#include "document/layout/PageMiniature.h"
#include "document/model/DocObject.h"
#include "foundation/Canvas.h"
#include "foundation/StringLists.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

// One row of the preset table shared by the menu, the drawing and the command. The row's position
// is the only link between them: ColumnMenuItems takes the caption from it, ColumnMenuPreset turns
// it into a section format, and ApplyColumnMenuPreset writes that format to the document.
struct TColumnMenuPreset {
  const char* Caption;
  int32_t Count;
  int8_t Narrow;  // 0 equal widths; 1 the narrow column first ("Left"), 2 last ("Right")
};
constexpr TColumnMenuPreset kColumnMenuPresets[kColumnMenuItems] = {
    {"1 column", 1, 0},  {"3 columns", 3, 0}, {"5 columns", 5, 0}, {"Left", 2, 1},
    {"2 columns", 2, 0}, {"4 columns", 4, 0}, {"6 columns", 6, 0}, {"Right", 2, 2},
};
// Counted in the unit of the page widths, as it is subtracted from the text width below.
constexpr int32_t kColumnMenuSpacing = 720;
// The longer side of the miniature page before ScaleForDpi; the shorter side follows from the
// page's proportions.
constexpr int32_t kColumnMiniatureLong = 72;
constexpr int32_t kColumnCaptionBand = 30;

// Null when there is no document to act on, so callers have to test the result.
TDoc* ColumnMenuTargetDoc() {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  return manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
}

}  // namespace

std::vector<TDropItem> ColumnMenuItems() {
  std::vector<TDropItem> items;
  // The last flag is set only for row 4 of the eight, "2 columns", which opens the second half of
  // the table.
  for (int32_t i = 0; i < kColumnMenuItems; ++i)
    items.push_back({kColumnMenuPresets[i].Caption, i, false, true, i == kColumnMenuItems / 2});
  return items;
}

// An index outside the table is clamped to the nearest row. The text width matters only for the
// two unequal presets; the others leave the column entries at their defaults.
TSectFormat ColumnMenuPreset(int32_t index, int32_t textWidth) {
  TSectFormat f;
  const TColumnMenuPreset& p = kColumnMenuPresets[std::clamp(index, 0, kColumnMenuItems - 1)];
  f.ColumnCount = p.Count;
  f.ColumnSpacing = kColumnMenuSpacing;
  f.EqualWidths = p.Narrow == 0 ? 1 : 0;
  if (p.Narrow != 0) {
    // Two columns of unequal width: a third and two thirds of the text width less the spacing.
    const int32_t rest = std::max(0, textWidth - kColumnMenuSpacing);
    // A text width of 9360 leaves 8640 after the spacing, so "Left" gets 2880 and 5760, and with
    // the 720 between them the columns fill the text again. A text narrower than the spacing gives
    // two zero widths.
    const bool narrowFirst = p.Narrow == 1;
    f.Columns[0].Width = narrowFirst ? rest / 3 : rest * 2 / 3;
    f.Columns[0].SpaceAfter = kColumnMenuSpacing;
    f.Columns[1].Width = narrowFirst ? rest * 2 / 3 : rest / 3;
  }
  return f;
}

// Keeps the page's proportions with the longer side fixed. With a long side of 72, a page of 12240
// by 15840 becomes 55 by 72, and the same page turned on its side 72 by 55.
TSize ColumnMenuMiniatureSize(const TPageSetup& setup) {
  const int32_t longSide = ScaleForDpi(kColumnMiniatureLong);
  // Raising both sides to at least 1 keeps the divisions below from dividing by zero; the 64-bit
  // product keeps the multiplication from overflowing.
  const int32_t w = std::max(1, setup.PageWidth), h = std::max(1, setup.PageHeight);
  if (w >= h) return {longSide, std::max(1, static_cast<int32_t>(static_cast<int64_t>(longSide) * h / w))};
  return {std::max(1, static_cast<int32_t>(static_cast<int64_t>(longSide) * w / h)), longSide};
}

void ApplyColumnMenuPreset(TDoc& doc, int32_t index) {
  doc.SetViewMode(vmPrintLayout);
  TStringList choices;
  const int32_t scope = doc.GetApplyToChoices(atPreferFirst, choices);
  TPageSetup setup{};
  doc.GetCaretPageSetup(setup);
  TSectionsRequest request;
  request.Selector = sfSectionFormat;
  // The request starts from the selection's present section format and only the four column fields
  // are replaced below, so the other section settings go back as they were read.
  doc.GetSelectionSectionFormat(request.Format);
  const TSectFormat preset = ColumnMenuPreset(index, setup.PageWidth - setup.MarginLeft - setup.MarginRight);
  request.Format.ColumnCount = preset.ColumnCount;
  request.Format.EqualWidths = preset.EqualWidths;
  request.Format.ColumnSpacing = preset.ColumnSpacing;
  request.Format.Columns = preset.Columns;
  FormatSections(doc, scope, nullptr, request);
}

// Without a target document the items stay visible but disabled, and they get none of the handlers
// below.
void FillColumnsMenu(TMenuItem& root) {
  FillDropMenu(root, ColumnMenuItems());
  TDoc* doc = ColumnMenuTargetDoc();
  if (!doc) {
    for (int32_t i = 0; i < root.GetCount(); ++i) root.GetItem(i)->SetEnabled(false);
    return;
  }
  TPageSetup setup{};
  doc->GetCaretPageSetup(setup);
  // Page setup and miniature size are taken once per fill and copied into the handlers, so
  // measuring and drawing agree with each other even if the caret moves later.
  const TSize miniature = ColumnMenuMiniatureSize(setup);
  const int32_t textWidth = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  for (int32_t i = 0; i < root.GetCount(); ++i) {
    TMenuItem* item = root.GetItem(i);
    const int32_t index = i;
    item->OnMeasureItem = [miniature](TMenuItem* it, TCanvas& canvas, int32_t& height, int32_t& width) {
      // The caption is drawn in bold, so it must be measured in bold too, or the item could turn
      // out narrower than its text.
      canvas.Font().ApplyStyleBits(static_cast<uint8_t>(canvas.Font().StyleBits() | fsBold));
      width = std::max(miniature.cx, canvas.MeasureTextWidth(it->Caption()) + 4);
      height = miniature.cy + ScaleForDpi(kColumnCaptionBand);
    };
    item->OnAdvancedDrawItem = [setup, miniature, textWidth, index](TMenuItem* it, TCanvas& canvas, const TRect& rect,
                                                                     bool selected) {
      canvas.Brush().ApplyColor(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_MENU));
      canvas.FillRectangle(rect);
      const TSectFormat preset = ColumnMenuPreset(index, textWidth);
      // Centres the miniature across the item: in an item 100 wide, a miniature of 55 starts 22
      // pixels in.
      const int32_t left = rect.Left + (rect.Right - rect.Left - miniature.cx) / 2;
      PaintPageMiniature(canvas, {left, rect.Top, left + miniature.cx, rect.Top + miniature.cy}, setup, &preset,
                         nullptr, 0, 0);
      canvas.Font().ApplyStyleBits(static_cast<uint8_t>(canvas.Font().StyleBits() | fsBold));
      canvas.Font().ApplyColor(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_MENUTEXT));
      canvas.Brush().ApplyStyle(bsClear);
      const std::string caption = it->Caption();
      const TSize extent = canvas.MeasureText(caption);
      canvas.TextOutAnsi(rect.Left + (rect.Right - rect.Left - extent.cx) / 2,
                         rect.Top + miniature.cy + (rect.Bottom - rect.Top - miniature.cy - extent.cy) / 2, caption);
    };
    // The document is looked up again at the click, so the preset goes to the target of that
    // moment, with widths worked out from its own page setup.
    item->OnClick = [index](TComponent*) {
      if (TDoc* target = ColumnMenuTargetDoc()) ApplyColumnMenuPreset(*target, index);
    };
  }
}

}  // namespace qv
