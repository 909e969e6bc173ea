// The preview beside a dropped Style, Font or Font size list, and the toolbar combo boxes'
// handlers joined to the boxes of a bar.
#include <algorithm>
#include <cstdlib>

#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Formats.h"
#include "foundation/Canvas.h"
#include "foundation/CommandManager.h"
#include "framework/AdvComboBoxes.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "shell/CommandBar.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

constexpr int32_t kComboPreviewPad = 20;
constexpr int32_t kComboPreviewSmallest = 17;  // points: a smaller current size shows at 16
constexpr int32_t kComboPreviewPlain = 16;
constexpr int32_t kComboPreviewLargest = 72;

TDoc* ComboPreviewDoc() {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  return manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
}

std::string ComboPreviewFaceOf(const TCharFormat& format) {
  TFontManager* fonts = FontManager();
  if (!fonts || format[caFont] == kMixed || format[caFont] < 0) return {};
  return fonts->FontDisplayName(format[caFont]);
}

// The points of a size box item ("10.5" -> 10; anything unreadable -> 0).
int32_t ComboPreviewPoints(const std::string& item) { return std::atoi(item.c_str()); }

}  // namespace

TComboPreviewLook ComboPreviewLook(int32_t id, const std::string& item, const TCharFormat* current) {
  TComboPreviewLook look;
  look.Text = item;
  if (current) {
    const TCharFormat& f = *current;
    if (f[caBold] != kMixed && f[caBold]) look.Style |= fsBold;
    if (f[caItalic] != kMixed && f[caItalic]) look.Style |= fsItalic;
    if (f[caUnderline] != kMixed && f[caUnderline]) look.Style |= fsUnderline;
    if (f[caColor] != kMixed && f[caColor] != static_cast<int32_t>(0xFF000000)) look.Color = static_cast<TColorRef>(f[caColor]);
  }
  const int32_t currentPoints = current && (*current)[caSize] != kMixed ? (*current)[caSize] / 2 : 0;
  switch (id) {
    case kFontCombo:
      look.Face = item;
      look.PointSize = currentPoints >= kComboPreviewSmallest ? currentPoints : kComboPreviewPlain;
      break;
    case kFontSizeCombo:
      if (current) look.Face = ComboPreviewFaceOf(*current);
      look.PointSize = std::clamp(ComboPreviewPoints(item), 1, kComboPreviewLargest);
      break;
    default:  // the Style box: the name in plain text
      look.Style = 0;
      look.Color = kComboPreviewAutoColor;
      look.PointSize = kComboPreviewPlain;
      break;
  }
  return look;
}

std::string FitComboPreviewText(const std::string& text, int32_t room,
                                const std::function<int32_t(const std::string&)>& measure) {
  if (measure(text) <= room) return text;
  std::string cut = text;
  while (!cut.empty() && measure(cut + "...") > room) cut.pop_back();
  return cut + "...";
}

void DrawComboItemPreview(TComboBoxHint& hint, int32_t id) {
  TAdvComboBox* combo = hint.ComboBox();
  if (!combo) return;
  if (id == kStyleCombo && CommandBarHost().StylesChanged()) return;
  const int32_t index = combo->GetItemIndex();
  if (index < 0 || !combo->Items() || index >= combo->Items()->GetCount()) return;
  TDoc* doc = ComboPreviewDoc();
  const TComboPreviewLook look = ComboPreviewLook(id, combo->Items()->Get(index), doc ? &doc->CurrentCharFormat : nullptr);
  const TColorScheme scheme = CurrentColorScheme();
  TCanvas& canvas = hint.Canvas();
  if (!look.Face.empty()) canvas.Font().ApplyFaceName(look.Face);
  canvas.Font().ApplyPointSize(look.PointSize);
  canvas.Font().ApplyStyleBits(look.Style);
  canvas.Font().ApplyColor(look.Color == kComboPreviewAutoColor ? scheme.GetColor(ceAutoText) : look.Color);
  // The text stops 20 pixels before the screen's right edge.
  const TRect screen = MainScreenRect();
  const int32_t room = std::max(10, screen.Right - kComboPreviewPad - hint.ClientToScreen({0, 0}).X - 10);
  const std::string text =
      FitComboPreviewText(look.Text, room, [&canvas](const std::string& s) { return canvas.MeasureTextWidth(s); });
  const TSize extent = canvas.MeasureText(text.empty() ? std::string(" ") : text);
  // The window grows to fit and never shrinks while the list is open.
  const int32_t width = std::max(hint.Width(), extent.cx + kComboPreviewPad);
  const int32_t height = std::max(hint.Height(), extent.cy + kComboPreviewPad);
  if (width != hint.Width() || height != hint.Height()) hint.SetBounds(hint.Left(), hint.Top(), width, height);
  canvas.Brush().ApplyColor(scheme.GetColor(cePageBackground));
  canvas.FillRectangle({0, 0, hint.Width(), hint.Height()});
  canvas.Brush().ApplyStyle(bsClear);
  canvas.TextOutAnsi(kComboPreviewPad / 2, (hint.Height() - extent.cy) / 2, text);
}

void AttachComboHandlers(TCommandBar& bar) {
  for (int32_t i = 0; i < bar.GetControlCount(); ++i) {
    auto* combo = dynamic_cast<TCommandBarComboBox*>(bar.GetControl(i));
    if (!combo) continue;
    const int32_t id = combo->Tag;
    combo->OnClick = [combo, id](TControl*) {
      if (!ToolbarsBeingCustomised()) ToolbarComboClick(*combo, id);
    };
    combo->OnKeyPress = [combo, id](TControl*, char& key) {
      if (!ToolbarsBeingCustomised()) ToolbarComboKeyPress(*combo, id, key);
    };
    const bool previewed = id == kStyleCombo || id == kFontCombo || id == kFontSizeCombo;
    bool hinted = false;
    for (int32_t k = 0; k < combo->ComponentCount(); ++k)
      if (dynamic_cast<TComboBoxHint*>(combo->Component(k))) hinted = true;
    if (previewed && !hinted) {
      auto* hint = new TComboBoxHint(combo, nullptr, 1, 1);
      hint->OnPaintHint = [hint, id](TControl*) { DrawComboItemPreview(*hint, id); };
    }
  }
  if (bar.PopupBar) AttachComboHandlers(*bar.PopupBar);
}

}  // namespace qv
