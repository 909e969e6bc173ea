// The preview beside a dropped Style, Font or Font size list, and the toolbar combo boxes'
// handlers joined to the boxes of a bar.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "document/model/FontManager.h"
#include "document/model/Formats.h"
#include "document/model/Styles.h"
#include "document/model/Fragment.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "shell/HotKeyManager.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "framework/AdvComboBoxes.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "shell/CommandBar.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

// The padding of both sides together: the text starts at half of it, and the window is the text's
// extent plus all of it.
constexpr int32_t kComboPreviewPad = 20;
constexpr int32_t kComboPreviewSmallest = 17;  // points: a smaller current size shows at 16
constexpr int32_t kComboPreviewPlain = 16;
// Upper limit in points for the size and style previews; the font preview follows the current size
// without this limit.
constexpr int32_t kComboPreviewLargest = 72;

// May be null; the preview is then drawn without a current format, sample text or style.
TDoc* ComboPreviewDoc() {
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  return manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
}

// Empty when there is no font manager or no single font. DrawComboItemPreview then leaves the
// canvas's face as it is.
std::string ComboPreviewFaceOf(const TCharFormat& format) {
  TFontManager* fonts = FontManager();
  if (!fonts || format[caFont] == kMixed || format[caFont] < 0) return {};
  return fonts->FontDisplayName(format[caFont]);
}

// The points of a size box item ("10.5" -> 10; anything unreadable -> 0).
int32_t ComboPreviewPoints(const std::string& item) { return std::atoi(item.c_str()); }

// The size box's text in half points as the size command takes it ("10.5" -> 21; 0 unreadable).
int32_t ComboPreviewHalfPoints(const std::string& item) {
  // An end pointer still at the start means no number was read. Writing the test as !(points > 0)
  // also turns away NaN, and the upper limit keeps the rounding within range.
  char* end = nullptr;
  const double points = std::strtod(item.c_str(), &end);
  if (end == item.c_str() || !(points > 0) || points > 1000) return 0;
  return static_cast<int32_t>(std::lround(points * 2));
}

// Key 0 means that no key is assigned and gives an empty text, which leaves out the brackets in
// the preview.
std::string ComboPreviewKeyText(uint32_t key) { return key ? HotKeys().HotKeyToText(key) : std::string(); }

// The context receives pointers to the document's current format and to styleFormat rather than
// copies, so both have to outlive it. DrawComboItemPreview keeps styleFormat beside the context
// for this reason.
void FillComboPreviewContext(int32_t id, const std::string& item, TDoc* doc, TComboPreviewContext& context,
                             TCharFormat& styleFormat) {
  context.Current = doc ? &doc->CurrentCharFormat : nullptr;
  int32_t line = -1;
  switch (id) {
    case kFontCombo: {
      context.HotKey = ComboPreviewKeyText(HotKeys().GetComplexCommandKey(0, TVarCommandParam{item, 0}, line));
      if (TFontManager* fonts = FontManager(); fonts && fonts->SymbolIndex() >= 0)
        context.SymbolFont = SameTextNoCase(fonts->FontDisplayName(fonts->SymbolIndex()), item);
      if (!doc) break;
      // The sample is the first range of the selection or, if the option allows, the word at the
      // caret. With neither, the range stays empty and the preview falls back to the font's name.
      TDocRange range{};
      if (doc->HasSelection()) {
        range = doc->Selection->Range(0);
        // The range's end can lie before its start, so the two are put in order before the text is
        // read.
        if (CompareDocPos(range.End, range.Start) < 0) std::swap(range.Start, range.End);
      } else if (Options().Edit.FmtWithoutSel) {
        DocRangeFromRun(doc->WordAt(doc->Selection->Range(0).Start), range);
      }
      if (!DocRangeIsEmpty(range)) context.Sample = doc->RangeText(range);
      break;
    }
    case kFontSizeCombo:
      // The key is looked up by half points, so "10.5" asks for 21. An unreadable size leaves the
      // hot key empty.
      if (const int32_t half = ComboPreviewHalfPoints(item); half > 0)
        context.HotKey = ComboPreviewKeyText(HotKeys().GetComplexCommandKey(1, TVarCommandParam{{}, half}, line));
      break;
    default:
      // A style that is not found leaves StyleFormat null, and the preview shows the name in the
      // plain look.
      if (doc && doc->Styles) {
        if (const TStyle* style = doc->Styles->Item(doc->Styles->FindByAlias(item))) {
          context.HotKey = ComboPreviewKeyText(style->HotKey);
          ResolveStyleFormats(*style, &styleFormat, nullptr, 0);
          context.StyleFormat = &styleFormat;
        }
      }
      break;
  }
}

}  // namespace

// Starts from the look of the overload below, which knows only the current format, then replaces
// the text and, for a resolved style, the whole character look.
TComboPreviewLook ComboPreviewLook(int32_t id, const std::string& item, const TComboPreviewContext& context) {
  TComboPreviewLook look = ComboPreviewLook(id, item, context.Current);
  // An item "Title" with the key text "Ctrl+T" reads "Title (Ctrl+T)".
  const std::string withKey = context.HotKey.empty() ? item : item + " (" + context.HotKey + ")";
  switch (id) {
    case kFontCombo:
      // Sample text from the document comes first. Without it, the symbol font shows its bare name
      // and other fonts add their key.
      look.Text = !context.Sample.empty() ? context.Sample : context.SymbolFont ? item : withKey;
      break;
    case kFontSizeCombo:
      look.Text = withKey;
      break;
    default:
      look.Text = withKey;
      if (const TCharFormat* f = context.StyleFormat) {
        look.Face = ComboPreviewFaceOf(*f);
        // Sizes are stored in half points: 21 gives 10 after the integer division, and 200 gives
        // 100, which the next line limits to 72. A mixed or missing size shows at 16.
        const int32_t points = (*f)[caSize] != kMixed && (*f)[caSize] > 0 ? (*f)[caSize] / 2 : kComboPreviewPlain;
        look.PointSize = std::clamp(points, 1, kComboPreviewLargest);
        look.Style = 0;
        // Mixed has to be ruled out before the value is read as a switch; it counts as off here
        // and in the overload below.
        if ((*f)[caBold] != kMixed && (*f)[caBold]) look.Style |= fsBold;
        if ((*f)[caItalic] != kMixed && (*f)[caItalic]) look.Style |= fsItalic;
        if ((*f)[caUnderline] != kMixed && (*f)[caUnderline]) look.Style |= fsUnderline;
        look.Color = (*f)[caColor] != kMixed && (*f)[caColor] != static_cast<int32_t>(0xFF000000)
                         ? static_cast<TColorRef>((*f)[caColor])
                         : kComboPreviewAutoColor;
      }
      break;
  }
  return look;
}

// Lays the current format's bold, italic, underline and colour under the item; each box then sets
// what its list chooses. The current format may be null.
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
  // Zero stands for an unknown size and falls under the smallest size below.
  const int32_t currentPoints = current && (*current)[caSize] != kMixed ? (*current)[caSize] / 2 : 0;
  switch (id) {
    case kFontCombo:
      look.Face = item;
      // A current size of 12 points shows at 16, one of 20 points at 20.
      look.PointSize = currentPoints >= kComboPreviewSmallest ? currentPoints : kComboPreviewPlain;
      break;
    case kFontSizeCombo:
      if (current) look.Face = ComboPreviewFaceOf(*current);
      // "10.5" shows at 10 and "100" at 72; an unreadable item gives 0, which is raised to 1.
      look.PointSize = std::clamp(ComboPreviewPoints(item), 1, kComboPreviewLargest);
      break;
    default:  // the Style box: the name in plain text
      // Undoes the character format applied above, since the current text's look says nothing
      // about the style in the list.
      look.Style = 0;
      look.Color = kComboPreviewAutoColor;
      look.PointSize = kComboPreviewPlain;
      break;
  }
  return look;
}

// Moves the window to the list's left side when it would cross the screen's right edge and the
// list's middle lies in the right half. With a screen of 0 to 1000, a list at 700 and a window of
// 300 at 750, the result is 400.
int32_t ComboPreviewLeft(int32_t left, int32_t width, int32_t listLeft, int32_t listMiddle, const TRect& screen) {
  if (left + width > screen.Right && listMiddle > screen.Left + screen.Width() / 2) return listLeft - width;
  // A window already left of the list stays there and grows leftwards: at 400 with the list at
  // 700, a new width of 350 moves it to 350, so its right edge still meets the list.
  if (left < listLeft) return std::min(left, listLeft - width);
  return left;
}

// Takes bytes off the end until the text with its dots fits. If even the dots are too wide they
// are returned alone, so the result can exceed the room.
std::string FitComboPreviewText(const std::string& text, int32_t room,
                                const std::function<int32_t(const std::string&)>& measure) {
  if (measure(text) <= room) return text;
  std::string cut = text;
  while (!cut.empty() && measure(cut + "...") > room) cut.pop_back();
  return cut + "...";
}

// Works in a fixed order: gather the context, set the font, measure, resize the window, then
// paint. The font must be complete before measuring, and the resize must come before the fill so
// that the fill covers the new size.
void DrawComboItemPreview(TComboBoxHint& hint, int32_t id) {
  TAdvComboBox* combo = hint.ComboBox();
  if (!combo) return;
  // While the host reports changed styles, the Style list gets no preview.
  if (id == kStyleCombo && CommandBarHost().StylesChanged()) return;
  const int32_t index = combo->GetItemIndex();
  if (index < 0 || !combo->Items() || index >= combo->Items()->GetCount()) return;
  TDoc* doc = ComboPreviewDoc();
  const std::string item = combo->Items()->Get(index);
  TComboPreviewContext context;
  TCharFormat styleFormat;
  FillComboPreviewContext(id, item, doc, context, styleFormat);
  const TComboPreviewLook look = ComboPreviewLook(id, item, context);
  const TColorScheme scheme = CurrentColorScheme();
  TCanvas& canvas = hint.Canvas();
  if (!look.Face.empty()) canvas.Font().ApplyFaceName(look.Face);
  canvas.Font().ApplyPointSize(look.PointSize);
  canvas.Font().ApplyStyleBits(look.Style);
  const TColorRef page = scheme.GetColor(cePageBackground);
  TColorRef color = look.Color == kComboPreviewAutoColor ? scheme.GetColor(ceAutoText) : look.Color;
  // "SmrtClrs": a chosen colour is made readable on the page colour.
  if (look.Color != kComboPreviewAutoColor && Options().Colors.SmrtClrs) color = ContrastColor(color, page);
  canvas.Font().ApplyColor(color);
  // The text stops 20 pixels before the screen's right edge.
  const TRect screen = MainScreenRect();
  // With the screen ending at 1920 and the window at 1500, the text may take 390 pixels. The floor
  // of 10 keeps the room positive near or beyond the edge.
  const int32_t room = std::max(10, screen.Right - kComboPreviewPad - hint.ClientToScreen({0, 0}).X - 10);
  const std::string text =
      FitComboPreviewText(look.Text, room, [&canvas](const std::string& s) { return canvas.MeasureTextWidth(s); });
  // An empty text is measured as a space so that the window still gets a line's height.
  const TSize extent = canvas.MeasureText(text.empty() ? std::string(" ") : text);
  // The window grows to fit and never shrinks while the list is open.
  const int32_t width = std::max(hint.Width(), extent.cx + kComboPreviewPad);
  const int32_t height = std::max(hint.Height(), extent.cy + kComboPreviewPad);
  // An unchanged size skips SetBounds, so a repaint of the same item does not move or resize the
  // window from within its own paint handler.
  if (width != hint.Width() || height != hint.Height()) {
    const TPoint origin = combo->GetClientOrigin();
    const int32_t left = ComboPreviewLeft(hint.Left(), width, origin.X, origin.X + combo->Width() / 2, screen);
    hint.SetBounds(left, hint.Top(), width, height);
  }
  canvas.Brush().ApplyColor(scheme.GetColor(cePageBackground));
  canvas.FillRectangle({0, 0, hint.Width(), hint.Height()});
  canvas.Brush().ApplyStyle(bsClear);
  canvas.TextOutAnsi(kComboPreviewPad / 2, (hint.Height() - extent.cy) / 2, text);
}

// Can be called again for the same bar: the handlers are simply assigned anew, and a combo box
// that already has its preview window keeps it.
void AttachComboHandlers(TCommandBar& bar) {
  for (int32_t i = 0; i < bar.GetControlCount(); ++i) {
    auto* combo = dynamic_cast<TCommandBarComboBox*>(bar.GetControl(i));
    if (!combo) continue;
    const int32_t id = combo->Tag;
    combo->OnClick = [combo, id](TControl*) {
      // Tested at each event rather than when attaching, so the boxes go quiet during customising
      // and work again afterwards.
      if (!ToolbarsBeingCustomised()) ToolbarComboClick(*combo, id);
    };
    combo->OnKeyPress = [combo, id](TControl*, char& key) {
      if (!ToolbarsBeingCustomised()) ToolbarComboKeyPress(*combo, id, key);
    };
    const bool previewed = id == kStyleCombo || id == kFontCombo || id == kFontSizeCombo;
    // An earlier call's preview window is found among the combo box's components; without this
    // search each call would add another.
    bool hinted = false;
    for (int32_t k = 0; k < combo->ComponentCount(); ++k)
      if (dynamic_cast<TComboBoxHint*>(combo->Component(k))) hinted = true;
    if (previewed && !hinted) {
      auto* hint = new TComboBoxHint(combo, nullptr, 1, 1);
      hint->OnPaintHint = [hint, id](TControl*) { DrawComboItemPreview(*hint, id); };
    }
  }
  // The popup bar's combo boxes get the same handlers through the recursion.
  if (bar.PopupBar) AttachComboHandlers(*bar.PopupBar);
}

}  // namespace qv
