/*
 * Shows the palette's items in the Control Board page and in the Format Brush menu, both through
 * DrawPaletteItem. List rows hold only empty strings; name, font and frames are read from the
 * palette at drawing time, so a repaint is enough when only the look changes. Clicks go to the
 * palette manager's functions, which remember the item and leave marks. RefreshPalettePage takes
 * those marks, compares the brush with the copy it last showed, and refills or repaints the list;
 * the first refresh fills it. MakeFormatPalettePage builds the page and returns the hooks through
 * which the board drives it.
 */
#include "panels/FormatPalPage.h"

#include <algorithm>
#include <memory>

#include "document/editing/Formatting.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "platform/window/MenuHandles.h"
#include "shell/CommandShell.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kFppItemHeight = 28;
constexpr int32_t kFppRowHeight = 17;
constexpr int32_t kFppButtonSize = 20;
// Colour values are laid out as 0x00BBGGRR, so red sits in the lowest byte and blue in the third.
constexpr TColorRef kFppPageBackground = 0x00FFFFFF;
constexpr TColorRef kFppRulerBackground = 0x00C0C0C0;
constexpr TColorRef kFppRed = 0x000000FF;
constexpr TColorRef kFppBlue = 0x00FF0000;
// Sizes in a character format are half-points: 22 is drawn as 11 points.
constexpr int32_t kFppDefaultSize = 22;

// The page built last, returned by FormatPalettePage; the destructor clears it only if it still
// points to the page being destroyed.
TFormatPalManager* gPalettePage = nullptr;

// The comparison is exact and case-sensitive.
bool FppIsSymbolFace(const std::string& face) {
  for (const char* symbol : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "Webdings", "Marlett"})
    if (face == symbol) return true;
  return false;
}

// An empty result means there is no font manager or no definite font; callers then keep the face
// the canvas already has.
std::string FppFaceOf(int32_t font) {
  TFontManager* fonts = FontManager();
  return fonts && font != kMixed ? fonts->FontDisplayName(font) : std::string();
}

void FppFrame(TCanvas& canvas, const TRect& rect, int32_t inset, TColorRef color) {
  canvas.Brush().ApplyColor(color);
  canvas.FrameRectangle({rect.Left + inset, rect.Top + inset, rect.Right - inset, rect.Bottom - inset});
}

}  // namespace

// Falls back to the plain name when the key is not wanted, not set, or has no text. An item
// "Title" whose key text is "Ctrl+1" gives "Title (Ctrl+1)". A style index without an item gives
// an empty string.
std::string PaletteItemText(int32_t styleIndex, bool withHotKey) {
  TFormatPalette* palette = FormatPaletteIfMade();
  const TStyle* item = palette ? palette->Item(styleIndex - 1) : nullptr;
  if (!item) return {};
  if (!withHotKey || item->HotKey == 0 || !StyleServices().HotKeyText) return item->Name;
  const std::string key = StyleServices().HotKeyText(item->HotKey);
  return key.empty() ? item->Name : item->Name + " (" + key + ")";
}

std::string PaletteItemHint(int32_t styleIndex) {
  TFormatPalette* palette = FormatPaletteIfMade();
  const TStyle* item = palette ? palette->Item(styleIndex - 1) : nullptr;
  if (!item || !StyleServices().DescribeFormat) return {};
  std::string text = StyleServices().DescribeFormat(item->CharDiff, item->ParDiff, "; ", 8);
  // Only a plain ASCII letter is raised, so "bold; italic" becomes "Bold; italic" and a text
  // starting with a digit or another byte stays as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (text.empty() || item->HotKey == 0 || !StyleServices().HotKeyText) return text;
  const std::string key = StyleServices().HotKeyText(item->HotKey);
  return key.empty() ? text : text + " (" + key + ")";
}

// Starts from the default character format at 11 points and lays the item's differences over it,
// so attributes the item leaves open still have a drawable value. An unknown style index yields
// the default look.
TCharFormat PaletteItemDrawFormat(int32_t styleIndex) {
  TCharFormat format = DefaultCharFormat();
  const int32_t defaultFont = format[caFont];
  format[caSize] = kFppDefaultSize;
  TFormatPalette* palette = FormatPaletteIfMade();
  if (const TStyle* item = palette ? palette->Item(styleIndex - 1) : nullptr) MergeCharFormatDiff(format, item->CharDiff);
  // The drawn text is the item's name, which a symbol font would turn into pictures, so the
  // default font replaces it.
  if (FppIsSymbolFace(FppFaceOf(format[caFont]))) format[caFont] = defaultFont;
  // The name must fit a fixed-height row, so the size is held between 4 and 14 points. An item of
  // 72 half-points (36 points) is drawn at 28, that is 14 points.
  format[caSize] = std::clamp(format[caSize] == kMixed ? kFppDefaultSize : format[caSize], 8, 28);
  return format;
}

// Paints the background, then the name, then the frames, which must come last to lie on top. A
// gray frame is always drawn one pixel in; three nested red frames mark the current item and a
// blue one at the given inset marks the selected item. The list passes inset 3 and the menu 0.
void DrawPaletteItem(TCanvas& canvas, int32_t styleIndex, const TRect& rect, int32_t inset, bool withHotKey,
                     bool current, bool selected) {
  canvas.Brush().ApplyColor(kFppPageBackground);
  // The outer two pixels are left to the frames.
  canvas.FillRectangle({rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2});
  const TCharFormat format = PaletteItemDrawFormat(styleIndex);
  const uint8_t oldStyle = canvas.Font().StyleBits();
  if (const std::string face = FppFaceOf(format[caFont]); !face.empty()) canvas.Font().ApplyFaceName(face);
  canvas.Font().ApplyPointSize(format[caSize] / 2);
  uint8_t bits = 0;
  // The test is for values above zero, so an attribute that is off does not set its bit.
  if (format[caBold] > 0) bits |= fsBold;
  if (format[caItalic] > 0) bits |= fsItalic;
  if (format[caUnderline] > 0) bits |= fsUnderline;
  if (format[caStrike] > 0) bits |= fsStrikeOut;
  canvas.Font().ApplyStyleBits(bits);
  // A mixed or negative colour has no value to draw with and becomes black.
  canvas.Font().ApplyColor(format[caColor] == kMixed || format[caColor] < 0 ? 0 : static_cast<TColorRef>(format[caColor]));
  // Centres the line vertically: in a row 28 high with a line height of 18 the text starts 5
  // pixels down.
  canvas.TextOutAnsi(rect.Left + 10, rect.Top + (rect.Height() - canvas.LineHeight()) / 2,
                     PaletteItemText(styleIndex, withHotKey));
  canvas.Font().ApplyStyleBits(oldStyle);
  canvas.Font().ApplyColor(0);
  FppFrame(canvas, rect, 1, kFppRulerBackground);
  if (current)
    for (int32_t i = 0; i < 3; ++i) FppFrame(canvas, rect, i, kFppRed);
  // With inset 0 the blue frame covers the outermost red one, so a menu item that is both current
  // and selected shows blue outside and red within.
  if (selected)
    FppFrame(canvas, rect, inset, kFppBlue);
  else if (!current)
    FppFrame(canvas, rect, 0, kFppPageBackground);
}

namespace {

// Applies the item's drawing font to the canvas.
void FppApplyFont(TCanvas& canvas, const TCharFormat& format) {
  if (const std::string face = FppFaceOf(format[caFont]); !face.empty()) canvas.Font().ApplyFaceName(face);
  canvas.Font().ApplyPointSize(format[caSize] / 2);
  uint8_t bits = 0;
  if (format[caBold] > 0) bits |= fsBold;
  if (format[caItalic] > 0) bits |= fsItalic;
  canvas.Font().ApplyStyleBits(bits);
}

}  // namespace

// Uses the same format and text as DrawPaletteItem, so the measured width matches what is drawn;
// the added 10 is the left margin used there. The canvas gets its style bits back afterwards.
int32_t MeasurePaletteItem(TCanvas& canvas, int32_t styleIndex, bool withHotKey) {
  const uint8_t oldStyle = canvas.Font().StyleBits();
  FppApplyFont(canvas, PaletteItemDrawFormat(styleIndex));
  const int32_t width = canvas.MeasureTextWidth(PaletteItemText(styleIndex, withHotKey)) + 10;
  canvas.Font().ApplyStyleBits(oldStyle);
  return width;
}

// Returns false and adds nothing for an empty palette. Asking for the palette here creates it if
// needed.
bool FillFormatBrushMenu(TMenuItem& root) {
  TFormatPalette& palette = FormatPalette();
  const int32_t count = palette.Count();
  if (count == 0) return false;
  constexpr int32_t kBrushMenuItemHeight = 28;
  const int32_t rows = FitMenuRows(count, kBrushMenuItemHeight, 12 * kBrushMenuItemHeight + 6);
  for (int32_t i = 0; i < count; ++i) {
    auto* item = new TMenuItem(&root);
    item->Tag = i;
    item->SetCaption(" ");
    // Starts a new column after each full one: with 12 rows, items 12 and 24 carry the break. Item
    // 0 is excluded because 0 % rows is also 0.
    if (i > 0 && i % rows == 0) item->SetBreak(mbBreak);
    const int32_t style = i + 1;
    // The handlers capture the style index by value because they run long after this loop has
    // ended. They look the item up again each time, so they hold no pointer into the palette.
    item->OnMeasureItem = [style](TMenuItem*, TCanvas& canvas, int32_t& height, int32_t& width) {
      width = std::clamp(MeasurePaletteItem(canvas, style, true), 50, 300);
      height = kBrushMenuItemHeight;
    };
    item->OnAdvancedDrawItem = [style](TMenuItem*, TCanvas& canvas, const TRect& rect, bool selected) {
      const bool current = CommandShell().MouseMode() == 2 && PaletteItemIsCurrent(style);
      DrawPaletteItem(canvas, style, rect, 0, true, current, selected);
    };
    item->OnClick = [style](TComponent*) {
      TDoc* doc = CommandShell().ActiveDoc();
      // With the brush off and text selected, a click formats that text at once; otherwise the
      // item is loaded into the brush for later use.
      if (CommandShell().MouseMode() != 2 && doc && doc->HasSelection())
        ApplyPaletteItem(style);
      else
        LoadFormatBrushFromPalette(style);
    };
    root.Add(item);
  }
  return true;
}

// ---- TFormatPalManager ----

TFormatPalManager::TFormatPalManager(TComponent* owner) : TCustomControl(owner) {
  SetColor(ToolbarColors().BackColor);
  Font().ApplyFaceName("Arial");
  FormatsLabel = new TLabel(this);
  FormatsLabel->SetCaption("Formats:");
  FormatsLabel->Font().ApplyStyleBits(fsBold);
  FormatsLabel->SetParent(this);
  ItemList = new TNonFlickListBox(this);
  ItemList->SetStyle(lbOwnerDrawFixed);
  ItemList->SetItemHeight(kFppItemHeight);
  ItemList->SetIntegralHeight(true);
  ItemList->EnterIsDblClick = true;
  ItemList->NoFocusRect = true;
  ItemList->SetParent(this);
  ItemList->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState state) {
    // While the brush is on, the red frame shows its item and the blue selection frame is
    // suppressed, so a row never has both.
    const bool brushOn = CommandShell().MouseMode() == 2;
    const bool current = brushOn && PaletteItemIsCurrent(index + 1);
    const bool selected = !brushOn && (state & win::ODS_SELECTED) != 0;
    DrawPaletteItem(ItemList->Canvas(), index + 1, rect, 3, true, current, selected);
  };
  ItemList->OnClick = [this](TControl*) { ItemClick(); };
  ItemList->OnDblClick = [this](TControl*) { ItemDblClick(); };
  // The pop-up descriptions of the items.
  ItemList->SetHint(" ");
  // The earlier window procedure is kept and receives all messages except the hint request.
  auto previous = ItemList->WindowProc;
  ItemList->WindowProc = [this, previous](TMessageRecord& message) {
    if (message.Msg != CM_HINTSHOW) {
      previous(message);
      return;
    }
    // Result 1 means no hint. It is set first so that each early way out suppresses the pop-up,
    // and becomes 0 only once there is a text.
    message.Result = 1;
    auto* info = reinterpret_cast<THintInfo*>(message.LParam);
    const std::string text = info ? HintAt(info->CursorPos.X, info->CursorPos.Y) : std::string();
    if (text.empty()) return;
    info->HintStr = Utf8ToWide(text);
    info->HintMaxWidth = ItemList->Width() * 3 / 2;
    message.Result = 0;
  };
  DescChkBx = new TCheckBox(this);
  DescChkBx->SetCaption("Popup descriptions");
  DescChkBx->SetParent(this);
  DescChkBx->OnClick = [this](TControl*) {
    // FillList also sets the check box from the option; filling_ keeps that change from being
    // written back as if the user had made it.
    if (!filling_) Options().Internal.StlPal_ShowDesc = DescChkBx->Checked();
  };
  UpBtn = new TButton(this);
  UpBtn->SetCaption("^");
  UpBtn->SetHint("Move highlighted format up");
  UpBtn->SetParent(this);
  UpBtn->OnClick = [this](TControl*) { MoveClick(-1); };
  DownBtn = new TButton(this);
  DownBtn->SetCaption("v");
  DownBtn->SetHint("Move highlighted format down");
  DownBtn->SetParent(this);
  DownBtn->OnClick = [this](TControl*) { MoveClick(1); };
  gPalettePage = this;
}

TFormatPalManager::~TFormatPalManager() {
  if (gPalettePage == this) gPalettePage = nullptr;
  // A palette this page made goes with it (the program has written it by then), so that it
  // never outlives the documents' services it was made under.
  if (madePalette_) FreeFormatPalette();
}

void TFormatPalManager::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TCustomControl::SetBounds(left, top, width, height);
  // Until ItemList exists there is nothing to lay out, so only the page's own bounds change.
  if (ItemList) ArrangeControls();
}

void TFormatPalManager::ArrangeControls() {
  const int32_t width = Width();
  FormatsLabel->SetBounds(2, 0, std::max(0, width - 4), kFppRowHeight);
  // Leaves room below the list for the button row: a page 300 high gives a bottom of 272 and a
  // list height of 255. On a very low page the maximum keeps the list's height from going
  // negative.
  const int32_t listBottom = std::max(kFppRowHeight, Height() - 4 - kFppButtonSize - 4);
  ItemList->SetBounds(2, kFppRowHeight, std::max(0, width - 4), listBottom - kFppRowHeight);
  // Taken from the list's actual height rather than from listBottom, since integral height can
  // make the list shorter than asked, for example 252 for nine rows of 28.
  const int32_t row = ItemList->Top() + ItemList->Height() + 6;
  DescChkBx->SetBounds(2, row, 130 + 2 * 17, kFppRowHeight);
  // The buttons are 3 pixels higher than the text row; -3 / 2 truncates to -1, so they start one
  // pixel above it.
  const int32_t buttonTop = row + (kFppRowHeight - kFppButtonSize) / 2;
  // The two buttons stand at the right edge with 2-pixel gaps: on a page 200 wide they start at
  // 156 and 178.
  UpBtn->SetBounds(width - 2 * (2 + kFppButtonSize), buttonTop, kFppButtonSize, kFppButtonSize);
  DownBtn->SetBounds(width - kFppButtonSize - 2, buttonTop, kFppButtonSize, kFppButtonSize);
}

void TFormatPalManager::FillList() {
  // From here until it is cleared, ItemClick and the check box handler ignore the changes made to
  // their controls.
  filling_ = true;
  // This must be tested before FormatPalette(), which creates a missing palette; afterwards the
  // page could not tell that it has to free it.
  if (!FormatPaletteIfMade()) madePalette_ = true;
  TFormatPalette& palette = FormatPalette();
  TStrings& items = *ItemList->Items();
  // The rows carry no text, so only their number has to match. A rename or a move leaves the rows
  // alone and needs just a repaint.
  if (items.GetCount() != palette.Count()) {
    const int32_t top = ItemList->TopIndex();
    items.BeginUpdate();
    items.Clear();
    for (int32_t i = 0; i < palette.Count(); ++i) items.Add("");
    items.EndUpdate();
    // Keeps the scroll position across the refill, limited to the last row: a top index of 5 with
    // 3 items left becomes 2.
    ItemList->SetTopIndex(std::min(top, std::max(0, palette.Count() - 1)));
  }
  ItemList->SetItemIndex(PaletteHighlightedItem());
  SetMoveButtons();
  DescChkBx->SetChecked(Options().Internal.StlPal_ShowDesc);
  filling_ = false;
  filled_ = true;
}

// An empty palette gives -1, which disables both buttons; the first item cannot go up and the last
// cannot go down.
void TFormatPalManager::SetMoveButtons() {
  const int32_t highlighted = PaletteHighlightedItem();
  TFormatPalette* palette = FormatPaletteIfMade();
  UpBtn->SetEnabled(highlighted > 0);
  DownBtn->SetEnabled(palette && highlighted >= 0 && highlighted < palette->Count() - 1);
}

void TFormatPalManager::RefreshPalettePage() {
  bool changed = false;
  bool repaint = false;
  // Taking the marks clears them, so both have to be dealt with in this call.
  TakeFormatPaletteMarks(changed, repaint);
  // The brush switched (the frames change from blue to red) or loaded otherwise than from the
  // page (its item may have changed).
  const bool brushOn = CommandShell().MouseMode() == 2;
  const TFormatBrush& brush = FormatBrush();
  // The brush's contents matter only while it is on, since rows show no current item otherwise.
  // Switching it on or off always repaints.
  if (brushOn != shownBrush_ || (brushOn && (!(brush.CharFormat == shownBrushChars_) ||
                                             !(brush.ParFormat == shownBrushPars_) ||
                                             brush.Description != shownBrushName_)))
    repaint = true;
  // Remembered on each refresh, even when nothing is repainted, so that the next comparison is
  // against the latest state.
  shownBrush_ = brushOn;
  shownBrushChars_ = brush.CharFormat;
  shownBrushPars_ = brush.ParFormat;
  shownBrushName_ = brush.Description;
  if (changed || !filled_) {
    FillList();
    repaint = true;
  }
  if (repaint) ItemList->Invalidate();
  // Needed even without a refill, because the highlighted item can change without the changed mark
  // being set.
  SetMoveButtons();
}

std::string TFormatPalManager::HintAt(int32_t x, int32_t y) const {
  if (!Options().Internal.StlPal_ShowDesc) return {};
  const int32_t item = ItemList->ItemAtPos({x, y});
  return item < 0 ? std::string() : PaletteItemHint(item + 1);
}

// The row is remembered first, because FillList sets the list's index back from the remembered
// item. With the brush on, a click also loads the clicked item into it.
void TFormatPalManager::ItemClick() {
  if (filling_) return;
  const int32_t item = ItemList->GetItemIndex();
  if (item < 0) return;
  SetPaletteHighlightedItem(item);
  if (CommandShell().MouseMode() == 2) LoadFormatBrushFromPalette(item + 1);
  FillList();
  ItemList->Invalidate();
}

void TFormatPalManager::ItemDblClick() {
  TDoc* doc = CommandShell().ActiveDoc();
  if (ItemList->GetItemIndex() < 0 || !doc) return;
  // The command is run without an item argument, so the clicked row has to be remembered
  // beforehand. Selected text chooses 15835, no selection 15830.
  SetPaletteHighlightedItem(ItemList->GetItemIndex());
  CommandManager().ExecuteCommand(doc->HasSelection() ? 15835 : 15830);
}

void TFormatPalManager::MoveClick(int32_t step) {
  if (!MovePaletteItem(step)) return;
  FillList();
  ItemList->Invalidate();
  // Returns the focus to the list after a button click, provided its window exists and can take
  // it.
  if (ItemList->HandleAllocated() && ItemList->CanFocus()) ItemList->SetFocus();
}

TFormatPalManager* FormatPalettePage() { return gPalettePage; }

namespace {

// Answers the commands' palette questions on behalf of a page. It holds a reference, so the page
// must outlive it.
class TPalettePagePanels final : public ICommandPanels {
 public:
  explicit TPalettePagePanels(TFormatPalManager& page) : page_(page) {}
  bool FormatPaletteEmpty() const override { return FormatPalette().Count() == 0; }
  bool FormatPaletteIsDefault() const override { return !FormatPalette().Modified; }
  bool FormatPaletteListShown() const override { return page_.ItemList->Showing(); }
  void RepaintFormatPaletteList() override { MarkFormatPaletteRepaint(); }
  std::vector<uint32_t> FormatPaletteKeys() override { return PaletteHotKeys(); }
  bool UseFormatPaletteItem(uint32_t code, bool apply) override { return UsePaletteItemByKey(code, apply); }

 private:
  TFormatPalManager& page_;
};

}  // namespace

TBoardPageHooks MakeFormatPalettePage(TControlBoard& board, TPanel& panel) {
  auto* page = new TFormatPalManager(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  auto panels = std::make_shared<TPalettePagePanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->ItemList;
  // The lambda's shared copy is what keeps the panels object alive: hooks.Panels below is a bare
  // pointer, so it is valid only as long as Refresh, or a copy of it, exists.
  hooks.Refresh = [page, panels](TDoc*) { page->RefreshPalettePage(); };
  hooks.Panels = panels.get();
  return hooks;
}

}  // namespace qv
