/*
 * Shows the open documents as tab buttons on a bar that stands at a side of the main window or
 * inside a toolbar band, where a second linked bar takes the overflow. The Layout* functions turn
 * counts and sizes into rectangles and touch no control; TDocBar::Layout feeds them the current
 * state and applies the result to the buttons. Rebuild recreates the buttons from the document
 * list, SetActive then marks one, and SetBounds lays out again on a resize. Buttons pass their
 * mouse events up to the bar, which finds the drop gap, draws the insertion mark and reorders the
 * shared document list. Data dragged in from elsewhere comes through a separate OLE drop target
 * that can only activate a document.
 */
#include "shell/DocTabBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/editing/Clipboard.h"
#include "document/editing/Paste.h"
#include "document/model/DocObject.h"
#include "foundation/Bitmap.h"
#include "foundation/GeneralOptions.h"
#include "foundation/Graphic.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Picture.h"
#include "foundation/ResourcePictures.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "foundation/Resample.h"
#include "foundation/ScreenScaled.h"
#include "formats/rtf/FormatServices.h"
#include "framework/Forms.h"
#include "framework/MessageDialog.h"
#include "platform/clipboard/DragDrop.h"
#include "platform/gdi/Gdi.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kCloseDocumentCommand = 140;
constexpr int32_t kSaveDocumentCommand = 180;
// In pixels: a tab let go at least this far outside the bar closes its document, while a nearer
// miss does nothing.
constexpr int32_t kDocTabFarDistance = 10;

// Rounds up for a of zero or more: 7 items in rows of 3 give (7 + 2) / 3 = 3 rows, and 0 items
// give 0. A divisor of zero or less yields 0 instead of a division fault.
int32_t CeilDiv(int32_t a, int32_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

std::string DocFileNameOf(const std::string& path, bool keepExtension) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!keepExtension) {
    const size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.tar.gz" becomes "a.tar". A dot in first place is kept,
    // or a name such as ".profile" would end up empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return name;
}

// Right and bottom edges count as outside, as in DocTabRectHolds. With a right edge of 400 and
// grow 10, x = 409 is still inside and x = 410 is outside.
bool DocTabOutside(const TRect& r, TPoint p, int32_t grow) {
  return p.X < r.Left - grow || p.X >= r.Right + grow || p.Y < r.Top - grow || p.Y >= r.Bottom + grow;
}

bool DocTabRectHolds(const TRect& r, TPoint p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

constexpr int32_t kDocTabIconCell = kDocTabIconCellSize;

const TScreenScaled gDocTabHeightScaled(kDocTabHeight);
const TScreenScaled gDocBarMarginScaled(kDocBarMargin);
const TScreenScaled gDocTabWidthScaled(kDocTabWidth);
const TScreenScaled gDocTabNarrowScaled(kDocTabNarrowWidth);
const TScreenScaled gDocTabMaxScaled(kDocTabMaxWidth);
const TScreenScaled gDocBarScrollScaled(kDocBarScrollSize);

}  // namespace

// The strip of file-type icons, loaded on first use through the class registered for "png";
// nullptr when there is none (no such class, or an unreadable resource).
TBitmap* DocTabIconStrip() {
  static std::unique_ptr<TGraphic> strip;
  static bool tried = false;
  if (!tried) {
    const TGraphicClass* png = FileFormats().FindByExtension("png");
    if (!png) return nullptr;  // asked again once a class is registered
    // Set before loading, so a resource that fails to load is not tried again at every paint.
    tried = true;
    std::unique_ptr<TGraphic> graphic = png->Create();
    // The strip is used through its canvas as a bitmap, so a registered class that makes some
    // other kind of graphic leaves the strip null.
    if (dynamic_cast<TBitmap*>(graphic.get())) {
      try {
        LoadPngResource("DOCBARICONS", *graphic);
        if (!graphic->IsEmpty()) strip = std::move(graphic);
      } catch (const Exception&) {
        strip.reset();
      }
    }
  }
  return dynamic_cast<TBitmap*>(strip.get());
}


const char* const kDocTabDropRefusedText =
    "Sorry, but you cannot drop an item onto a document button.\r\rBut if you drag the item over a document "
    "button without releasing the mouse button for about a second, the corresponding document window will be "
    "activated and you can then drag the item into the document window.";

// Builds a beam two pixels thick with a cap at each end, lying across the tab in a column and
// upright otherwise. The three rectangles must not overlap: PaintMark inverts them one by one, and
// a pixel inverted twice would vanish. In a band the caps stay within the tab's height; elsewhere
// they stick out two pixels beyond it.
std::vector<TRect> DocTabInsertionMark(TPoint mark, int32_t tabWidth, int32_t tabHeight, bool column, bool inBand) {
  const int32_t x = mark.X, y = mark.Y;
  if (column)
    return {{x, y - 1, x + tabWidth, y + 1}, {x - 2, y - 3, x, y + 3}, {x + tabWidth, y - 3, x + tabWidth + 2, y + 3}};
  if (inBand)
    return {{x - 1, y + 2, x + 1, y + tabHeight - 2}, {x - 3, y, x + 3, y + 2}, {x - 3, y + tabHeight - 2, x + 3, y + tabHeight}};
  return {{x - 1, y, x + 1, y + tabHeight}, {x - 3, y - 2, x + 3, y}, {x - 3, y + tabHeight, x + 3, y + tabHeight + 2}};
}

int32_t DocTabIconIndex(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, as in "v1.2/readme", and such a file has
  // no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kDocTabGenericIcon;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const int32_t format = FormatOfExtension(ext);
  // The format number doubles as the cell number in the icon strip, so the order of the strip's
  // cells has to follow the numbering of the formats.
  return format == kNoFormat ? kDocTabGenericIcon : format;
}

// ---- Pure arithmetic ----------------------------------------------------------------------------

TDocTabLayout LayoutDocTabRows(int32_t count, int32_t rows, int32_t barWidth, int32_t firstTab,
                               int32_t active, bool keepActiveVisible) {
  TDocTabLayout out;
  // The same range as RowsOption and DocBarRowsForDrag; it also keeps the divisions by rows below
  // away from zero.
  rows = std::clamp(rows, 1, 5);
  const int32_t margin = kDocBarMargin, h = kDocTabHeight, r0 = margin + 1, m2 = 2 * margin;
  // Equals rows * h + 2 * margin + 1, the height that SetBounds forces on the bar. The two
  // formulas must change together, or Layout and SetBounds would disagree about the height.
  out.BarHeight = margin + rows * h + r0;
  // The count is rounded up to full rows: 7 tabs in 2 rows take 8 slots, so needed is 4 columns.
  const int32_t slots = std::max(rows, rows * CeilDiv(count, rows));
  const int32_t needed = slots / rows;
  int32_t w = 0;
  int32_t shown = count;
  if (needed * kDocTabWidth < barWidth - m2) {
    // Everything fits at the standard width, so the tabs grow up to the maximum. With 7 tabs in 2
    // rows and 1000 pixels free, w is 250 if the maximum allows it, and 1000 / 250 gives 4
    // columns.
    w = std::min(kDocTabMaxWidth, (barWidth - m2) / std::max(1, needed));
    out.TabColumns = std::max(1, std::min(count, (barWidth - m2) / std::max(1, w)));
    // With more than one row in use, the columns share out the whole free width again, since
    // limiting w or rounding may have left a gap at the right.
    if (out.TabColumns < count) w = (barWidth - m2) / out.TabColumns;
    out.FirstTab = 0;
  } else {
    out.Scrolling = true;
    // Tabs that would need three bar widths or more at the standard size switch to the narrow one,
    // so that a page shows more of them.
    const int32_t t = (needed * kDocTabWidth + m2) / std::max(1, barWidth) < 3 ? kDocTabWidth : kDocTabNarrowWidth;
    out.TabColumns = std::max(1, (barWidth - m2 - 2 * kDocBarScrollSize) / t);
    shown = std::min(count, rows * out.TabColumns);
    out.TabColumns = std::max(1, shown / rows);
    w = (barWidth - 2 * kDocBarScrollSize - m2) / out.TabColumns;
    // The last page ends with the last tab, so a start kept from a longer list or a narrower bar
    // does not leave blank slots behind it.
    firstTab = std::max(0, std::min(firstTab, count - shown));
    if (keepActiveVisible && active >= 0) {
      // Scrolls by the least amount that brings the active tab in. With 6 shown from tab 0 and tab
      // 8 active, the start becomes 8 - 6 + 1 = 3 and tab 8 stands last on the page.
      if (active < firstTab) firstTab = active;
      else if (active >= firstTab + shown) firstTab = active - shown + 1;
    }
    out.FirstTab = firstTab;
    out.PrevButton = {margin, r0, margin + kDocBarScrollSize, r0 + rows * h};
    out.NextButton = {barWidth - margin - kDocBarScrollSize, r0, barWidth - margin, r0 + rows * h};
    out.PrevEnabled = firstTab > 0;
    out.NextEnabled = firstTab + shown < count;
  }
  // A bar too narrow for its buttons gets empty tabs, never negative ones.
  w = std::max(0, w);
  out.TabWidth = w;
  // Unused rows lie at the top and the tabs fill the lower ones. 5 tabs in 3 rows of 4 leave (12 -
  // 5) / 4 = 1 empty row. FindDropPoint has to subtract the same number when it turns a point into
  // a row.
  out.EmptyRows = std::max(0, rows * out.TabColumns - count) / out.TabColumns;
  // There is an entry for each tab, also for those scrolled out of view, because Layout indexes
  // this list by tab number.
  out.Tabs.resize(static_cast<size_t>(std::max(0, count)));
  const int32_t left0 = (out.Scrolling ? kDocBarScrollSize : 0) + margin;
  for (int32_t i = 0; i < count; ++i) {
    TDocTabPlace& place = out.Tabs[static_cast<size_t>(i)];
    const int32_t k = i - out.FirstTab;
    if (k < 0 || k >= rows * out.TabColumns) continue;
    place.Shown = true;
    const int32_t left = left0 + (k % out.TabColumns) * w;
    const int32_t top = (k / out.TabColumns + out.EmptyRows) * h + r0;
    place.Bounds = {left, top, left + w, top + h};
    place.Down = i == active;
  }
  return out;
}

// Stacks the tabs in a single column. TabColumns here holds the number of tabs on a page, not a
// number of columns, which is why ScrollClick takes it as the page size without multiplying by
// rows.
TDocTabLayout LayoutDocTabColumn(int32_t count, int32_t barWidth, int32_t barHeight, bool dockedLeft,
                                 int32_t firstTab, int32_t active, bool keepActiveVisible) {
  TDocTabLayout out;
  const int32_t margin = kDocBarMargin, h = kDocTabHeight, r0 = margin + 1, m2 = 2 * margin;
  // A bar docked left gives up one pixel for the dividing line that Paint draws along its right
  // edge.
  const int32_t width = barWidth - m2 - (dockedLeft ? 1 : 0);
  int32_t top0 = margin;
  if (count * h + r0 + margin < barHeight) {
    out.TabColumns = std::max(1, (barHeight - r0 - margin) / h);
    out.FirstTab = 0;
  } else {
    out.Scrolling = true;
    const int32_t room = barHeight - r0 - 2 * kDocBarScrollSize - margin;
    out.TabColumns = std::max(1, room / h);
    firstTab = std::max(0, std::min(firstTab, count - out.TabColumns));
    if (keepActiveVisible && active >= 0) {
      if (active < firstTab) firstTab = active;
      else if (active >= firstTab + out.TabColumns) firstTab = active - out.TabColumns + 1;
    }
    out.FirstTab = firstTab;
    // Pixels too few for another tab go to the scroll buttons. With 105 pixels of room and tabs 20
    // high, five tabs fit and 5 pixels remain; this button grows by 2 and NextButton takes the
    // rest by reaching down to the bottom margin.
    const int32_t prevHeight = (std::max(0, room) % h) / 2 + kDocBarScrollSize;
    out.PrevButton = {margin, r0, margin + barWidth - m2, r0 + prevHeight};
    top0 = out.PrevButton.Bottom - out.PrevButton.Top + margin;
    const int32_t nextTop = top0 + out.TabColumns * h;
    out.NextButton = {margin, nextTop, margin + barWidth - m2, barHeight - margin};
    out.PrevEnabled = firstTab > 0;
    out.NextEnabled = firstTab + out.TabColumns < count;
  }
  out.TabWidth = std::max(0, width);
  out.Tabs.resize(static_cast<size_t>(std::max(0, count)));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = i - out.FirstTab;
    if (k < 0 || k >= out.TabColumns) continue;
    TDocTabPlace& place = out.Tabs[static_cast<size_t>(i)];
    place.Shown = true;
    const int32_t top = top0 + k * h;
    place.Bounds = {margin, top, margin + out.TabWidth, top + h};
    place.Down = i == active;
  }
  return out;
}

// Places the tabs of a bar in the toolbar band. The column count is given, as worked out by
// SplitDocBand, and there is no scrolling: each tab is shown, and documents beyond both bars are
// reached through the "More..." button. BarHeight is worked out only for the second bar; the first
// keeps the height its band gives it.
TDocTabLayout LayoutDocTabBand(const TDocBandInput& in) {
  TDocTabLayout out;
  const int32_t b = in.ButtonSize, m = in.Spacing;
  out.TabColumns = std::max(1, in.TabColumns);
  // The tabs reach two pixels into the spacing on either side, from m - 2 to BarWidth - m + 2,
  // which is where the extra 4 comes from.
  const int32_t w = std::max(0, (in.BarWidth - 2 * m + 4) / out.TabColumns);
  out.TabWidth = w;
  const int32_t top0 = (in.SecondBar && !in.DockedAtSide) ? 0 : m - 2;
  out.Tabs.resize(static_cast<size_t>(std::max(0, in.Count)));
  for (int32_t i = 0; i < in.Count; ++i) {
    TDocTabPlace& place = out.Tabs[static_cast<size_t>(i)];
    place.Shown = true;
    const int32_t left = m + (i % out.TabColumns) * w - 2;
    const int32_t top = top0 + (i / out.TabColumns) * (b + m);
    place.Bounds = {left, top, left + w, top + b};
    place.Down = i == in.Active;
  }
  if (in.SecondBar) {
    const int32_t rowsUsed = CeilDiv(in.Count, out.TabColumns);
    // Both counts are needed: the second bar alone cannot tell how many documents the first one
    // already holds.
    out.MoreShown = in.ShownOnBoth < in.TotalDocuments;
    if (out.MoreShown) {
      const int32_t top = rowsUsed * (b + m) + (in.DockedAtSide ? m - 2 : 0);
      out.MoreButton = {m - 2, top, m - 2 + in.BarWidth - 2 * m + 4, top + b};
    }
    // "More..." takes a row of its own. With 2 rows of tabs, spacing 4 and buttons of 22, it
    // starts at 52 and ends at 74, and the height is 3 * 26 - 2 = 76.
    out.BarHeight = (rowsUsed + (out.MoreShown ? 1 : 0)) * (m + b) + (in.DockedAtSide ? m - 2 : 0) - 2;
  }
  return out;
}

// Shares the documents out between the two bars in list order: the first takes its full rows, the
// second the next ones as far as the screen allows. First + Second can be less than documents, and
// LayoutDocTabBand then shows "More...". With 50 documents, 4 columns and 2 rows, First is 8 and
// 42 remain for the second bar.
TDocBandSplit SplitDocBand(int32_t documents, int32_t barWidth, int32_t rows, int32_t workWidth,
                           int32_t workHeight, int32_t buttonSize, int32_t spacing, bool side) {
  TDocBandSplit s;
  s.Columns = std::max(1, barWidth / ScaleByScreenDpi(kDocBarBandTabWidth));
  s.First = std::min(std::max(1, rows) * s.Columns, documents);
  const int32_t remaining = documents - s.First;
  if (remaining <= 0) return s;
  s.SecondColumns = s.Columns;
  int32_t width = barWidth - 6;
  // A second bar at the side doubles its columns only if at least twice the first bar's number is
  // left over and the doubled width stays under a third of the work area.
  if (side && remaining / 2 >= s.First && width * 2 < workWidth / 3) {
    s.SecondColumns *= 2;
    width *= 2;
  }
  // At most 15 rows, and no more than half the height of the work area. A height of 1000 with 26
  // pixels a row would give 19, so 15 is used, which is room for 60 documents in 4 columns.
  const int32_t rowsRoom = std::min(15, (workHeight / 2) / std::max(1, buttonSize + spacing));
  s.Second = std::min(remaining, s.SecondColumns * rowsRoom);
  return s;
}

// Returns the caption whole if it fits with kDocCaptionSlack to spare, otherwise cuts characters
// off its end and adds dots. The dots are not measured, so kDocCaptionCut has to leave room for
// them. At 7 pixels a character and 70 pixels left after the cut, ten characters remain. A width
// too small for any text gives just the dots.
std::string FitDocTabCaption(const std::string& full, int32_t width,
                             const std::function<int32_t(const std::string&)>& textWidth) {
  if (width - kDocCaptionSlack >= textWidth(full)) return full;
  std::string text = full;
  while (!text.empty() && textWidth(text) > width - kDocCaptionCut) text.pop_back();
  return text + "...";
}

// Takes the distance from the docked edge to the pointer and rounds to the nearest whole row, so
// the bar changes size halfway through a row: 2.6 tab heights give 3 rows. Distances of zero or
// less give 1.
int32_t DocBarRowsForDrag(int32_t distance) {
  const double rows = static_cast<double>(distance - 2 * kDocBarMargin) / kDocTabHeight;
  return std::max(1, std::min(5, static_cast<int32_t>(std::nearbyint(rows))));
}

// A drop position names a gap in the list as it stands, while the result is an index after the tab
// was taken out. Moving tab 1 to gap 4 therefore returns 3, and moving tab 4 to gap 1 returns 1.
// The gaps on either side of the tab itself mean no move and return -1.
int32_t DocTabMoveTarget(int32_t from, int32_t dropPosition) {
  if (dropPosition == from || dropPosition == from + 1) return -1;
  return dropPosition > from ? dropPosition - 1 : dropPosition;
}

// The drop goes before the first tab whose middle lies right of x. For tabs at 0-100 and 100-200
// with firstIndex 4, x = 120 passes the middle at 50 but not the one at 150, so the result is 5.
// Past the last middle, or in an empty row, it is the position after the row.
int32_t DocTabDropInRow(const std::vector<TRect>& row, int32_t x, int32_t firstIndex) {
  for (size_t k = 0; k < row.size(); ++k)
    if ((row[k].Left + row[k].Right) / 2 > x) return firstIndex + static_cast<int32_t>(k);
  return firstIndex + static_cast<int32_t>(row.size());
}

// ---- TDocBarButton ------------------------------------------------------------------------------

TDocBarButton::TDocBarButton(TComponent* owner) : TCommandBarButton(owner) {
  SetWidth(kDocTabWidth);
  Framed = true;
}

// IconBitmap belongs to the button; the strip from IconFor is shared and must not be deleted here.
TDocBarButton::~TDocBarButton() { delete IconBitmap; }

// The button's frames and tint, then the icon (a x a at (o, o)) and the caption: red while
// the document is modified; centred for "More...".
void TDocBarButton::Paint() {
  const int32_t w = Width(), h = Height();
  // A button without area has no pixels to compose, and the buffers below would be empty.
  if (w <= 0 || h <= 0) return;
  TCommandButtonLook look = Look();
  // The icon is drawn further down by this method, so the shared painter gets no glyph strip.
  look.Strip = nullptr;
  // The close box over this tab keeps the tab's hot frame.
  if (OwnerDocBar && OwnerDocBar->HoveredTab == this && OwnerDocBar->CloseBox->Visible()) look.Hot = true;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFF);
  PaintCommandButtonPixels(look, pixels.data(), w);
  TBitmap face;
  face.ApplyPixelFormat(pf32bit);
  face.ApplySize(w, h);
  // Copied row by row because each scan line of the bitmap has its own address and need not follow
  // on from the one before.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(face.ScanLine(y), pixels.data() + static_cast<size_t>(y) * w, 4 * static_cast<size_t>(w));
  face.Changed();
  TCanvas& c = face.Canvas();
  const int32_t a = ScaleByScreenDpi(kDocTabIconCell);
  // Centres the icon vertically and serves as the gap on both its sides. With a button 24 high and
  // an icon of 16, o is 4 and the caption starts at 16 + 2 * 4 = 24.
  const int32_t o = std::max(0, (h - a) / 2);
  // The face shows through the icons' transparent pixels and behind the caption.
  c.Brush().ApplyStyle(bsClear);
  if (Doc) {
    if (IconBitmap && !IconBitmap->IsEmpty()) {
      c.StretchGraphic({o, o, o + a, o + a}, IconBitmap);
    } else if (OwnerDocBar) {
      int32_t index = kDocTabGenericIcon;
      // IconFor sets index before the source rectangle is built from it. Source cells keep their
      // unscaled size in the strip; only the target is scaled to the screen.
      if (TBitmap* strip = OwnerDocBar->IconFor(FilePath, index))
        c.CopyTransparent({o, o, o + a, o + a}, strip,
                          {index * kDocTabIconCell, 0, (index + 1) * kDocTabIconCell, kDocTabIconCell},
                          kGlyphStripTransparent);
    }
  }
  if (OwnerDocBar) c.AssignFont(&OwnerDocBar->Font());
  // A button painted before the bar is rebuilt may name a document just closed: only an open
  // document is asked.
  const TDocDispatcher* dispatcher = GetDocDispatcher();
  // With no dispatcher there is no list to check against, and the document counts as open.
  const bool open = Doc && (!dispatcher || dispatcher->Holds(*Doc));
  const bool modified = OwnerDocBar && open && OwnerDocBar->DocumentModified && OwnerDocBar->DocumentModified(*Doc);
  c.Font().ApplyColor(modified ? 0x0000FF : 0x000000);
  const TSize extent = c.MeasureText(Caption);
  const int32_t x = Doc ? a + 2 * o : std::max(0, (w - extent.cx) / 2);
  c.TextOutAnsi(x, std::max(0, (h - extent.cy) / 2), Caption);
  // Everything was composed off screen and goes to the button in one copy, so half-drawn states do
  // not show.
  Canvas().CopyRectFrom({0, 0, w, h}, c, {0, 0, w, h});
}

// Cuts FullCaption anew each time instead of shortening Caption further, so the text comes back
// when a tab grows wider. Without force, a width equal to the current one is taken as nothing to
// do.
void TDocBarButton::UpdateCaption(int32_t width, bool force) {
  if (!force && width == Width()) return;
  const auto measure = OwnerDocBar && OwnerDocBar->TextWidth
                           ? OwnerDocBar->TextWidth
                           : std::function<int32_t(const std::string&)>(
                                 [](const std::string& s) { return static_cast<int32_t>(s.size()) * 7; });
  Caption = FitDocTabCaption(FullCaption, width, measure);
  Invalidate();
}

void TDocBarButton::LoadIcon() {
  // The clip bank shows the collecting picture; any other document the icon of its file
  // type, which follows the extension only (nothing is written to disk for it).
  delete IconBitmap;
  // Cleared at once, so that a failure while the new bitmap is made does not leave a deleted
  // pointer for the destructor.
  IconBitmap = nullptr;
  if (Doc && OwnerDocBar && OwnerDocBar->IsClipBankDocument && OwnerDocBar->IsClipBankDocument(*Doc)) {
    const bool collecting = OwnerDocBar->ClipCollecting && OwnerDocBar->ClipCollecting();
    IconBitmap = new TBitmap;
    IconBitmap->ApplyPixelFormat(pf24bit);
    DrawToolbarImage(collecting ? 1000000023 : 1000000022, *IconBitmap);
  } else if (OwnerDocBar) {
    // Only the index and the bar's cache entry matter here; Paint asks for the strip itself.
    OwnerDocBar->IconFor(FilePath, IconIndex);
  }
  // Forced because the width has not changed and the early return would otherwise skip the repaint
  // that brings up the new icon.
  UpdateCaption(Width(), true);
}

void TDocBarButton::RefreshIcon() { LoadIcon(); }

void TDocBarButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCommandBarButton::MouseDown(button, shift, x, y);
  if (!OwnerDocBar || !Doc) return;
  // The right button cancels a drag under way: the mark goes and nothing is moved. With Dragging
  // cleared, the later release of the left button no longer drops the tab.
  if (button == mbRight && Dragging) {
    Dragging = false;
    Pressed = false;
    OwnerDocBar->EndTabDrag();
    return;
  }
  if (button == mbLeft) {
    // Kept in the button's own coordinates, the same ones MouseMove compares with.
    PressPos = {x, y};
    if (OwnerDocBar->CloseBox) OwnerDocBar->CloseBox->Hide();
  }
}

void TDocBarButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCommandBarButton::MouseMove(shift, x, y);
  if (!OwnerDocBar || !Doc || ToolbarsBeingCustomised()) return;
  // A press turns into a drag only beyond 4 pixels in either direction, so a slightly shaky click
  // still counts as a click.
  if (Pressed && !Dragging && (std::abs(x - PressPos.X) > 4 || std::abs(y - PressPos.Y) > 4)) Dragging = true;
  if (Dragging) {
    // Mouse positions are relative to the button; adding its corner makes them relative to the
    // bar, as FindDropPoint expects.
    OwnerDocBar->DragTabTo(*this, {Left() + x, Top() + y});
    return;
  }
  // The close box is offered only while no button is held, so it does not come back in the middle
  // of a press.
  if (!Pressed) OwnerDocBar->HoverTab(*this);
}

void TDocBarButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TDocBar* bar = OwnerDocBar;
  if (Dragging && bar && button == mbLeft) {
    Dragging = false;
    Pressed = false;
    // The drag state and the mark are cleared before the drop, because DropTab can run the close
    // command or ask for a rebuild, and Rebuild deletes the tab buttons. Nothing of this button
    // may be touched after that call.
    bar->EndTabDrag();
    bar->DropTab(*this, {Left() + x, Top() + y});
    return;
  }
  TCommandBarButton::MouseUp(button, shift, x, y);
}

// ---- The drop target ----------------------------------------------------------------------------

// Other data dragged over the bar: a tab held for a second activates its document (timer 13),
// so that the drag can go on into its window; nothing is ever dropped on the bar itself.
class TDocBarDropTarget : public clip::IDropTarget {
 public:
  explicit TDocBarDropTarget(TDocBar& bar) : bar_(&bar) {}
  // OLE may hold a reference to this object longer than the bar lives. After this call each
  // callback finds bar_ null and answers without touching the bar.
  void Detach() { bar_ = nullptr; }

  clip::HRESULT DragEnter(clip::IDataObject*, uint32_t keyState, TPoint screen, uint32_t& effect) override {
    // On entry effect holds what the source permits. It is saved because the same variable carries
    // the answer back, and DragOver works out its own answers from the saved value.
    allowed_ = effect;
    effect = EffectFor(keyState);
    if (bar_) {
      // Sets DragDoc as a side effect, and the next line reads it: an effect is offered only while
      // a tab lies under the pointer.
      bar_->DragOverAt(bar_->ScreenToClient(screen));
      if (!bar_->DragDoc) effect = clip::DROPEFFECT_NONE;
    }
    return clip::S_OK;
  }
  clip::HRESULT DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) override {
    effect = clip::DROPEFFECT_NONE;
    if (!bar_) return clip::S_OK;
    bar_->DragOverAt(bar_->ScreenToClient(screen));
    if (bar_->DragDoc) effect = EffectFor(keyState);
    return clip::S_OK;
  }
  clip::HRESULT DragLeave() override {
    if (bar_) bar_->DragLeave();
    return clip::S_OK;
  }
  clip::HRESULT Drop(clip::IDataObject* data, uint32_t, TPoint, uint32_t& effect) override {
    // Reports that nothing was taken, so a source that offered a move does not delete its data.
    effect = clip::DROPEFFECT_NONE;
    if (bar_) bar_->DragLeave();
    // The formats are listed through the clipboard manager; without a file list the user
    // is told at the next idle pass how to reach a document.
    bool files = false;
    if (TClipboardManager* manager = ClipboardManager(); manager && data) {
      manager->SetDropData(data);
      if (manager->Open(0)) {
        files = manager->HasFormat(clip::CF_HDROP);
        manager->Close();
      }
      // The data object is only on loan for the drop, so the manager must not keep pointing at it.
      // If Open failed, files is still false and the message appears.
      manager->SetDropData(nullptr);
    } else if (data) {
      for (const clip::TFormatEtc& f : data->EnumFormats())
        if (f.Format == clip::CF_HDROP) files = true;
    }
    // Queued because a box shown right here would keep the drag source waiting inside its drop
    // call until the user answered.
    if (!files) QueueMessageBox(kDocTabDropRefusedText, mkInformation, kButtonsOK);
    return clip::S_OK;
  }

 private:
  uint32_t EffectFor(uint32_t keyState) const {
    return bar_ ? bar_->DragEnterEffect(allowed_, (keyState & win::MK_CONTROL) != 0, (keyState & win::MK_SHIFT) != 0)
                : clip::DROPEFFECT_NONE;
  }
  TDocBar* bar_;
  uint32_t allowed_ = 0;
};

// ---- TDocBar ------------------------------------------------------------------------------------

TDocBar::TDocBar(TComponent* owner) : TCustomControl(owner) {
  SetAlign(alBottom);
  SetVisible(false);
  SetWidth(80);
  Tag = kDocBarCommand;
  // The tag is the direction, -1 or 1, that ScrollClick multiplies with its step.
  const auto makeScroll = [this](int32_t tag) {
    auto* b = new TCommandBarButton(this);
    b->Framed = false;
    b->Tag = tag;
    b->SetVisible(false);
    b->OnClick = [this](TControl* sender) { ScrollClick(sender); };
    b->SetParent(this);
    return b;
  };
  PrevButton = makeScroll(-1);
  NextButton = makeScroll(1);
  // One close box serves the whole bar; HoverTab moves it over the tab under the mouse and takes
  // its size from the height set here.
  CloseBox = new TCommandBarButton(this);
  CloseBox->Framed = false;
  CloseBox->SetHint("Close");
  CloseBox->ImageIndex = ToolbarImageIndex(kFirstControlGlyph);
  const int32_t box = ScaleByScreenDpi(12);
  CloseBox->SetBounds(0, 0, box, box);
  CloseBox->SetVisible(false);
  CloseBox->OnClick = [this](TControl*) { CloseHoveredDocument(); };
  CloseBox->SetParent(this);
  // The bar reaches documents and commands mostly through these replaceable functions.
  // DocumentList returns a reference to the dispatcher's own list, so a reorder in DropTab changes
  // the order for the whole program; the static empty list stands in when there is no dispatcher.
  DocumentList = []() -> std::vector<TDoc*>& {
    static std::vector<TDoc*> none;
    TDocDispatcher* dispatcher = GetDocDispatcher();
    return dispatcher ? dispatcher->Documents : none;
  };
  DocumentPath = [](TDoc& doc) { return doc.FileName; };
  DocumentModified = [](TDoc& doc) { return doc.Modified != 0; };
  RunCommand = [](int32_t id) { CommandManager().ExecuteCommand(id); };
  ActivateDocument = [](TDoc& doc) { FormatMainForm().ActivateDocumentWindow(doc); };
  IsClipBankDocument = [](TDoc& doc) {
    // The bank is fetched only if it already exists, so asking about a document's icon does not
    // depend on there being one.
    TClipboardManager* clipboard = ClipboardManager();
    TRaviziBank* bank = clipboard && clipboard->ClipBankExists() ? clipboard->GetClipBank() : nullptr;
    return bank && &bank->Doc() == &doc;
  };
  ClipCollecting = [] { return CommandShell().RaviziBankCollecting(); };
  // The inner edge of a bar docked left or right drags its width; a double click there runs
  // "Document Bar" (which switches the bar off).
  Edge.EdgeSizing = true;
  Edge.EdgeMinWidth = ScaleByScreenDpi(kDocBarMinSideWidth);
  // On a narrow screen a third of the work area could fall below the minimum; the maximum is
  // raised to it so that the range stays valid.
  Edge.EdgeMaxWidth = std::max(Edge.EdgeMinWidth, GetMainMonitorWorkArea().Width() / 3);
  Edge.OnEdgeDblClick = [this](TControl*) { RunCommand(kDocBarCommand); };
  OnAfterPaint = [this](TControl* painted, gdi::HDC dc) {
    // The hook gets the control that was painted, and only the bar's own pass may draw the mark,
    // since inverting a second time would wipe it out.
    if (painted == this) PaintMark(dc);
  };
}

TDocBar::~TDocBar() {
  // The other bar must not keep a pointer to this one; the check leaves a link to some different
  // bar alone.
  if (LinkedBar && LinkedBar->LinkedBar == this) LinkedBar->LinkedBar = nullptr;
  ReleaseDropTarget();
}

std::vector<TDoc*>& TDocBar::Docs() { return DocumentList(); }

// Limited at each read, so a stored value out of range does not reach the height and page
// calculations.
int32_t TDocBar::RowsOption() const { return std::clamp(Options().View.DocBarRows, 1, 5); }

// Makes the button but does not place it; that is left to the next Layout. The bar, document, path
// and full caption have to be set before LoadIcon, which picks the icon by them and cuts the
// visible caption from FullCaption.
void TDocBar::AddTab(TDoc& doc, const std::string& path) {
  auto* tab = new TDocBarButton(this);
  tab->OwnerDocBar = this;
  tab->Doc = &doc;
  tab->Tag = static_cast<int32_t>(Tabs.size());
  tab->FilePath = path;
  tab->SetHint(path);
  tab->FullCaption = DocFileNameOf(path, Options().View.DocBarFileExts);
  tab->SetHeight(kDocTabHeight);
  tab->OnClick = [this, tab](TControl*) {
    if (tab->Doc && ActivateDocument) ActivateDocument(*tab->Doc);
  };
  tab->OnDblClick = [this](TControl*) { RunCommand(kSaveDocumentCommand); };
  tab->SetParent(this);
  tab->LoadIcon();
  Tabs.push_back(tab);
}

// Deletes the button and ignores an index out of range. The hover is dropped first, or CheckHover
// and the close box would go on using a deleted button. ActiveIndex keeps its value until
// SetActive is called again.
void TDocBar::RemoveTab(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(Tabs.size())) return;
  TDocBarButton* tab = Tabs[static_cast<size_t>(index)];
  if (HoveredTab == tab) {
    HoveredTab = nullptr;
    CloseBox->Hide();
  }
  Tabs.erase(Tabs.begin() + index);
  delete tab;
}

// Compares pointers only and does not look into the document, so it can also be asked about one
// that has just closed. Returns -1 when no tab shows it.
int32_t TDocBar::IndexOfDoc(const TDoc* doc) const {
  for (int32_t i = static_cast<int32_t>(Tabs.size()) - 1; i >= 0; --i)
    if (Tabs[static_cast<size_t>(i)]->Doc == doc) return i;
  return -1;
}

TDocBarButton* TDocBar::FindButton(const TDoc* doc) const {
  const int32_t i = IndexOfDoc(doc);
  if (i >= 0) return Tabs[static_cast<size_t>(i)];
  // Only the first bar looks on in its partner; if the second did so too, the bars could send a
  // search back and forth.
  if (LinkedBar && !IsSecondBar) {
    const int32_t k = LinkedBar->IndexOfDoc(doc);
    if (k >= 0) return LinkedBar->Tabs[static_cast<size_t>(k)];
  }
  return nullptr;
}

void TDocBar::SetActive(TDoc* doc, bool keepVisible) {
  // Becomes -1 when the document has no tab on this bar, and then no tab is drawn pressed. The
  // linked bar gets the same call below, so the pressed tab can be on either one.
  ActiveIndex = IndexOfDoc(doc);
  Layout(keepVisible);
  if (LinkedBar && !IsSecondBar) LinkedBar->SetActive(doc, keepVisible);
}

// Removes the buttons of both bars from the end, then makes new ones from the document list.
// Outside a band each document gets a tab here and scrolling deals with the excess; in a band
// SplitDocBand shares them between this bar and LinkedBar.
void TDocBar::Rebuild() {
  while (!Tabs.empty()) RemoveTab(static_cast<int32_t>(Tabs.size()) - 1);
  if (LinkedBar && !IsSecondBar)
    while (!LinkedBar->Tabs.empty()) LinkedBar->RemoveTab(static_cast<int32_t>(LinkedBar->Tabs.size()) - 1);
  std::vector<TDoc*>& docs = Docs();
  if (Place != dbInBand) {
    SetAlign(Place == dbTop ? alTop : Place == dbBottom ? alBottom : Place == dbLeft ? alLeft : alRight);
    for (TDoc* doc : docs)
      if (doc) AddTab(*doc, DocumentPath(*doc));
    Invalidate();
    return;
  }
  SetAlign(alNone);
  const TRect work = GetMainMonitorWorkArea();
  const TToolbarMetrics& m = ToolbarMetrics();
  const TDocBandSplit split = SplitDocBand(static_cast<int32_t>(docs.size()), Width(), BandRows, work.Width(),
                                           work.Height(), m.ButtonSize, m.Spacing, false);
  // Set before Layout, because in a band the column count is an input of the layout and not a
  // result.
  TabColumns = split.Columns;
  for (int32_t i = 0; i < split.First; ++i) AddTab(*docs[static_cast<size_t>(i)], DocumentPath(*docs[static_cast<size_t>(i)]));
  Layout(false);
  if (split.Second > 0 && LinkedBar) {
    LinkedBar->TabColumns = split.SecondColumns;
    for (int32_t i = split.First; i < split.First + split.Second; ++i)
      LinkedBar->AddTab(*docs[static_cast<size_t>(i)], DocumentPath(*docs[static_cast<size_t>(i)]));
    LinkedBar->Layout(false);
  }
  Invalidate();
}

void TDocBar::Layout(bool keepActiveVisible) {
  // Setting the bar's height below comes back through SetBounds, which would start another layout
  // in the middle of this one.
  if (laying_) return;
  laying_ = true;
  const int32_t count = static_cast<int32_t>(Tabs.size());
  TDocTabLayout l;
  if (Place == dbInBand) {
    TDocBandInput in;
    in.Count = count;
    in.TabColumns = TabColumns;
    in.BarWidth = Width();
    in.ButtonSize = ToolbarMetrics().ButtonSize;
    in.Spacing = ToolbarMetrics().Spacing;
    in.SecondBar = IsSecondBar;
    in.Active = ActiveIndex;
    in.TotalDocuments = static_cast<int32_t>(Docs().size());
    in.ShownOnBoth = count + (LinkedBar ? static_cast<int32_t>(LinkedBar->Tabs.size()) : 0);
    l = LayoutDocTabBand(in);
    if (IsSecondBar) {
      // Made when first needed, and from then on only shown or hidden.
      if (l.MoreShown && !MoreButton) {
        MoreButton = new TDocBarButton(this);
        MoreButton->OwnerDocBar = this;
        MoreButton->Caption = MoreButton->FullCaption = "More...";
        MoreButton->Tag = kActivateDocumentCommand;
        MoreButton->OnClick = [](TControl* sender) { CommandBarHost().MenuItemClick(sender); };
        MoreButton->SetParent(this);
      }
      if (MoreButton) {
        MoreButton->SetBoundsRect(l.MoreButton);
        MoreButton->SetVisible(l.MoreShown);
      }
      SetHeight(std::max(0, l.BarHeight));
    }
  } else if (Place == dbTop || Place == dbBottom) {
    l = LayoutDocTabRows(count, RowsOption(), Width(), FirstTab, ActiveIndex, keepActiveVisible);
    if (Height() != l.BarHeight) {
      // A bar at the bottom keeps its lower edge and grows upwards: with top 500 and height 30, a
      // new height of 54 moves the top to 476. The inherited SetBounds is called directly, since
      // the size is already settled here.
      const int32_t bottom = Top() + Height();
      TCustomControl::SetBounds(Left(), Place == dbBottom ? bottom - l.BarHeight : Top(), Width(), l.BarHeight);
    }
    // Kept for FindDropPoint, which must know how many rows at the top hold no tabs.
    EmptyRows = l.EmptyRows;
  } else {
    l = LayoutDocTabColumn(count, Width(), Height(), Place == dbLeft, FirstTab, ActiveIndex, keepActiveVisible);
  }
  TabColumns = l.TabColumns;
  // The corrected start is stored back, so ScrollClick and FindDropPoint count from the tab that
  // really stands first.
  FirstTab = l.FirstTab;
  PrevButton->SetVisible(l.Scrolling);
  NextButton->SetVisible(l.Scrolling);
  if (l.Scrolling) {
    const bool column = Place == dbLeft || Place == dbRight;
    PrevButton->SetBoundsRect(l.PrevButton);
    NextButton->SetBoundsRect(l.NextButton);
    PrevButton->ImageIndex = ToolbarImageIndex(column ? 151122 : 151120);
    NextButton->ImageIndex = ToolbarImageIndex(column ? 151123 : 151121);
    PrevButton->SetEnabled(l.PrevEnabled);
    NextButton->SetEnabled(l.NextEnabled);
  }
  for (int32_t i = 0; i < count; ++i) {
    TDocBarButton* tab = Tabs[static_cast<size_t>(i)];
    const TDocTabPlace& place = l.Tabs[static_cast<size_t>(i)];
    if (!place.Shown) {
      // Tabs scrolled out of view are hidden but stay in Tabs, so their indexes still match the
      // layout.
      tab->Hide();
      continue;
    }
    const int32_t oldWidth = tab->Width();
    tab->SetBoundsRect(place.Bounds);
    tab->UpdateCaption(oldWidth, true);
    tab->SetState(place.Down ? 1 : 0);
    tab->Show();
  }
  laying_ = false;
}

void TDocBar::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (Place == dbTop || Place == dbBottom) {
    width = std::max(width, ScaleByScreenDpi(kMinMainWindowSize) / 2);
    // The height asked for is ignored at the top and bottom: the row option alone decides it.
    // MouseMove relies on this when it changes the option and then sets the same bounds again.
    height = RowsOption() * kDocTabHeight + 2 * kDocBarMargin + 1;
  }
  TCustomControl::SetBounds(left, top, width, height);
  if (!laying_ && !Tabs.empty()) Layout(false);
}

void TDocBar::ScrollClick(TControl* sender) {
  const int32_t count = static_cast<int32_t>(Tabs.size());
  const int32_t page = (Place == dbTop || Place == dbBottom) ? RowsOption() * TabColumns : TabColumns;
  // One tab of the old page stays in view after a step. With 20 tabs and a page of 6 the start
  // goes 0, 5, 10 and then 14, where the last page is full.
  const int32_t step = std::max(1, page - 1);
  FirstTab = std::min(count - page, std::max(0, FirstTab + step * (sender ? sender->Tag : 1)));
  // With fewer tabs than a page holds, count - page is negative, so the lower limit has to be
  // applied last.
  FirstTab = std::max(0, FirstTab);
  Layout(false);
}

void TDocBar::HoverTab(TDocBarButton& tab) {
  if (ToolbarsBeingCustomised() || !tab.Doc) return;
  // Repaints the tab just left, which Paint has been drawing with a hot frame while the close box
  // was up.
  if (HoveredTab && HoveredTab != &tab) HoveredTab->Invalidate();
  HoveredTab = &tab;
  const int32_t box = CloseBox->Height();
  CloseBox->SetBounds(tab.Left() + tab.Width() - box - 2, tab.Top() + 2, box, box);
  CloseBox->Show();
  // The box and the tabs are children of the same bar, so it has to be raised to lie above the
  // tab.
  CloseBox->BringToFront();
}

// Looks up the cursor position itself instead of waiting for a mouse event, because a pointer that
// leaves the bar quickly sends it none. The test uses the whole tab, which the close box lies
// over, so moving from the tab onto the box does not hide it.
void TDocBar::CheckHover() {
  if (HoveredTab) {
    TPoint p{};
    win::GetCursorPos(p);
    const TPoint c = ScreenToClient(p);
    if (!DocTabRectHolds(HoveredTab->GetBoundsRect(), c)) {
      CloseBox->Hide();
      HoveredTab = nullptr;
    }
  }
  if (LinkedBar && !IsSecondBar) LinkedBar->CheckHover();
}

void TDocBar::CloseHoveredDocument() {
  CloseBox->Hide();
  TDocBarButton* tab = HoveredTab;
  if (!tab || !tab->Doc) return;
  // The close command takes no document and works on the active one, so the hovered document has
  // to be activated first.
  if (tab->Doc != CommandShell().ActiveDoc()) {
    tab->Hide();
    if (ActivateDocument) ActivateDocument(*tab->Doc);
  }
  RunCommand(kCloseDocumentCommand);
}

// Finds the gap a dragged tab would fall into, as a position in the document list plus the point
// where the mark goes. Outside this bar it tries the linked one, passing false for lookLinked so
// that the search ends there. When nothing is found, Far tells a drop well away from a near miss.
TDocTabDropPoint TDocBar::FindDropPoint(TPoint point, bool lookLinked) {
  TDocTabDropPoint out;
  const TRect client{0, 0, Width(), Height()};
  if (!DocTabRectHolds(client, point)) {
    const bool linkedShown = LinkedBar && LinkedBar->Visible() && LinkedBar->Height() > 0;
    TPoint inLinked{};
    if (Place == dbInBand && lookLinked && linkedShown) {
      inLinked = LinkedBar->ScreenToClient(ClientToScreen(point));
      out = LinkedBar->FindDropPoint(inLinked, false);
      if (out.Found) return out;
    }
    out = {};
    // In a band with both bars showing, the point must be far from each of them, or a slip into
    // the space between the two would close the document.
    out.Far = DocTabOutside(client, point, kDocTabFarDistance) &&
              (!linkedShown || Place != dbInBand ||
               DocTabOutside({0, 0, LinkedBar->Width(), LinkedBar->Height()}, inLinked, kDocTabFarDistance));
    return out;
  }
  const int32_t count = static_cast<int32_t>(Tabs.size());
  const bool column = Place == dbLeft || Place == dbRight;
  std::vector<int32_t> candidates;
  if (Place == dbTop || Place == dbBottom) {
    // Rows begin one pixel below the margin, which is why the row is rounded up and then lowered
    // by one: with tabs 20 high, offsets 1 to 20 give row 0 and 21 to 40 give row 1.
    const int32_t rowAt = std::min(RowsOption() - 1, std::max(0, CeilDiv(std::max(0, point.Y - kDocBarMargin), kDocTabHeight) - 1));
    // A point over the empty rows at the top is treated as being in the first row with tabs.
    const int32_t row = std::max(0, rowAt - EmptyRows);
    for (int32_t i = 0; i < count; ++i)
      if (Tabs[static_cast<size_t>(i)]->Visible() && (i - FirstTab) / std::max(1, TabColumns) == row) candidates.push_back(i);
  } else if (Place == dbInBand) {
    const TToolbarMetrics& m = ToolbarMetrics();
    const int32_t columns = std::max(1, TabColumns);
    const int32_t top = IsSecondBar ? 0 : m.Spacing;
    // A point below the last row counts as in the last row.
    const int32_t row = std::max(0, std::min(CeilDiv(count, columns), CeilDiv(std::max(0, point.Y - top), m.ButtonSize + m.Spacing)) - 1);
    for (int32_t i = 0; i < count; ++i)
      if (Tabs[static_cast<size_t>(i)]->Visible() && i / columns == row) candidates.push_back(i);
  } else {
    for (int32_t i = 0; i < count; ++i)
      if (Tabs[static_cast<size_t>(i)]->Visible()) candidates.push_back(i);
  }
  // Neither Found nor Far is set, so a drop here changes nothing.
  if (candidates.empty()) return out;
  std::vector<TDoc*>& docs = Docs();
  // Translates a tab index into a place in the full document list; on the second bar the two
  // differ by the number of documents on the first.
  const auto position = [&](int32_t tabIndex) {
    const auto it = std::find(docs.begin(), docs.end(), Tabs[static_cast<size_t>(tabIndex)]->Doc);
    return static_cast<int32_t>(it - docs.begin());
  };
  out.Found = true;
  out.Bar = this;
  for (int32_t i : candidates) {
    const TRect r = Tabs[static_cast<size_t>(i)]->GetBoundsRect();
    const bool before = column ? (r.Top + r.Bottom) / 2 > point.Y : (r.Left + r.Right) / 2 > point.X;
    if (before) {
      out.DocPosition = position(i);
      out.Mark = {r.Left, r.Top};
      return out;
    }
  }
  // No middle lies beyond the point, so the gap is the one after the last tab of the row and the
  // mark stands on its far edge.
  const TRect last = Tabs[static_cast<size_t>(candidates.back())]->GetBoundsRect();
  out.DocPosition = position(candidates.back()) + 1;
  out.Mark = column ? TPoint{last.Left, last.Bottom} : TPoint{last.Right, last.Top};
  return out;
}

void TDocBar::ShowDragCursor(int32_t index) {
  DragCursorIndex = index;
  if (TApp* app = Application()) win::SetCursor(app->GetCursor(index));
}

void TDocBar::DragTabTo(TDocBarButton& tab, TPoint point) {
  const TDocTabDropPoint drop = FindDropPoint(point, true);
  std::vector<TRect> mark;
  int32_t cursor = kDocBarCursorNoDrop;
  if (!drop.Found) {
    cursor = drop.Far ? kDocBarCursorRemove : kDocBarCursorNoDrop;
  } else {
    std::vector<TDoc*>& docs = Docs();
    const int32_t from = static_cast<int32_t>(std::find(docs.begin(), docs.end(), tab.Doc) - docs.begin());
    // A gap that would leave the tab where it is gets no mark and the no-drop cursor, matching the
    // -1 that DropTab returns for it.
    if (DocTabMoveTarget(from, drop.DocPosition) >= 0) {
      const bool column = drop.Bar->Place == dbLeft || drop.Bar->Place == dbRight;
      mark = DocTabInsertionMark(drop.Mark, tab.Width(), tab.Height(), column, drop.Bar->Place == dbInBand);
      cursor = kDocBarCursorDragText;
    }
  }
  // Both bars are updated, so the mark disappears from one as the drag crosses to the other.
  // Comparing first avoids a repaint at each mouse move.
  for (TDocBar* bar : {this, LinkedBar}) {
    if (!bar) continue;
    const std::vector<TRect>& wanted = bar == drop.Bar ? mark : std::vector<TRect>{};
    if (bar->Mark != wanted) {
      bar->Mark = wanted;
      bar->Invalidate();
    }
  }
  ShowDragCursor(cursor);
}

void TDocBar::EndTabDrag() {
  for (TDocBar* bar : {this, LinkedBar}) {
    if (!bar || bar->Mark.empty()) continue;
    bar->Mark.clear();
    bar->Invalidate();
  }
  ShowDragCursor(kDocBarCursorDefault);
}

void TDocBar::PaintMark(gdi::HDC dc) {
  // Inverting keeps the mark visible on any background without choosing a colour.
  for (const TRect& r : Mark) gdi::InvertRect(dc, &r);
  if (PersonalizeHighlight() & kHighlightDocBar) DrawHighlightFrame(dc, Width(), Height());
}

// Carries out the drop and returns the new place in the document list, -1 if nothing moved, or -2
// if the drop was far away and the close command was run.
int32_t TDocBar::DropTab(TDocBarButton& tab, TPoint point) {
  std::vector<TDoc*>& docs = Docs();
  const int32_t from = static_cast<int32_t>(std::find(docs.begin(), docs.end(), tab.Doc) - docs.begin());
  const TDocTabDropPoint drop = FindDropPoint(point, true);
  if (!drop.Found) {
    if (drop.Far) {
      // The close command works on the active document, so the dragged one must become active
      // before it.
      if (tab.Doc && ActivateDocument) ActivateDocument(*tab.Doc);
      RunCommand(kCloseDocumentCommand);
      return -2;
    }
    return -1;
  }
  const int32_t target = DocTabMoveTarget(from, drop.DocPosition);
  // A document that is no longer in the list gives from equal to the list's size, which must not
  // be erased.
  if (target < 0 || from >= static_cast<int32_t>(docs.size())) return -1;
  TDoc* doc = docs[static_cast<size_t>(from)];
  // target already allows for the removal, so erasing has to come before inserting. Moving the
  // first of A, B, C to gap 2 gives target 1: the list becomes B, C and then B, A, C.
  docs.erase(docs.begin() + from);
  docs.insert(docs.begin() + target, doc);
  if (Place != dbInBand) {
    const int32_t tabFrom = IndexOfDoc(doc);
    if (tabFrom >= 0) {
      TDocBarButton* moved = Tabs[static_cast<size_t>(tabFrom)];
      Tabs.erase(Tabs.begin() + tabFrom);
      // Outside a band the tabs follow the order of the documents, so the button itself is moved
      // to the same place and no rebuild is needed; the limit covers a tab list shorter than the
      // document list.
      Tabs.insert(Tabs.begin() + std::min<int32_t>(target, static_cast<int32_t>(Tabs.size())), moved);
      ActiveIndex = IndexOfDoc(CommandShell().ActiveDoc());
      Layout(false);
    }
  } else if (RequestRebuild) {
    // In a band a move can push tabs from one bar to the other, so both have to be filled again.
    RequestRebuild();
  }
  CommandShell().InvalidateUI();
  return target;
}

// Remembers the icon number per lower-case extension, so "a.TXT" and "b.txt" share an entry. index
// is set even when nullptr is returned, and LoadIcon relies on that.
TBitmap* TDocBar::IconFor(const std::string& path, int32_t& index) {
  const std::string key = [&] {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot);
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
  }();
  auto it = IconCache.find(key);
  if (it == IconCache.end()) it = IconCache.emplace(key, DocTabIconIndex(path)).first;
  index = it->second;
  TBitmap* strip = DocTabIconStrip();
  // The strip must be wide enough to hold the cell: index 3 needs four cells. Otherwise no icon is
  // drawn.
  return strip && strip->WidthValue() >= (index + 1) * kDocTabIconCell ? strip : nullptr;
}

void TDocBar::CreateWindowHandle(const TCreateParams& params) {
  TCustomControl::CreateWindowHandle(params);
  if (!HandleAllocated()) return;
  // The window can be created more than once in the bar's life, so a target still registered for
  // an earlier handle is taken off first.
  ReleaseDropTarget();
  dropTarget_ = new TDocBarDropTarget(*this);
  dropWnd_ = Handle();
  clip::RegisterDragDrop(Handle(), dropTarget_);
  // The external lock keeps the target alive for OLE until ReleaseDropTarget undoes it.
  clip::CoLockObjectExternal(dropTarget_, true, false);
}

void TDocBar::DestroyWindowHandle() {
  // Revoked while the window still exists, before the inherited call destroys it.
  ReleaseDropTarget();
  TCustomControl::DestroyWindowHandle();
}

void TDocBar::ReleaseDropTarget() {
  if (!dropTarget_) return;
  // Revoked by the handle it was registered on: the window may already be gone.
  if (dropWnd_) {
    clip::CoLockObjectExternal(dropTarget_, false, true);
    clip::RevokeDragDrop(dropWnd_);
  }
  dropWnd_ = {};
  // Detached before the bar gives up its reference, because OLE may still hold one and call the
  // object later.
  dropTarget_->Detach();
  dropTarget_->Release();
  dropTarget_ = nullptr;
}

// Move is preferred when the source permits it, and Ctrl without Shift asks for a copy. With both
// permitted, no key gives 2 and Ctrl gives 1; Ctrl and Shift together give 2 again. Returns 0 if
// dragging is switched off in the options or the source offers neither.
uint32_t TDocBar::DragEnterEffect(uint32_t allowed, bool ctrl, bool shift) const {
  constexpr uint32_t copy = 1, move = 2;
  if (!Options().Edit.DragDrop || !(allowed & (copy | move))) return 0;
  return (allowed & move) && !(ctrl && !shift) ? move : copy;
}

void TDocBar::DragOverAt(TPoint point) {
  TDoc* under = nullptr;
  for (TDocBarButton* tab : Tabs)
    if (tab->Visible() && tab->Doc && DocTabRectHolds(tab->GetBoundsRect(), point)) under = tab->Doc;
  if (!under && LinkedBar && !IsSecondBar && LinkedBar->Visible() && LinkedBar->Height() > 0) {
    const TPoint p = LinkedBar->ScreenToClient(ClientToScreen(point));
    for (TDocBarButton* tab : LinkedBar->Tabs)
      if (tab->Visible() && tab->Doc && DocTabRectHolds(tab->GetBoundsRect(), p)) under = tab->Doc;
  }
  // The timer is touched only when the tab under the pointer changes; otherwise each small
  // movement over the same tab would start the wait again.
  if (under == DragDoc) return;
  if (DragTimer) DragTimer(false);
  DragDoc = under;
  // The active document needs no timer, as its window is already in front.
  if (under && under != CommandShell().ActiveDoc() && DragTimer) DragTimer(true);
}

void TDocBar::DragLeave() {
  if (DragTimer) DragTimer(false);
  DragDoc = nullptr;
}

void TDocBar::DragTimerFired() {
  // Stopped first, so it fires once. DragDoc stays set, and DragOverAt therefore does not start it
  // again while the pointer rests on the same tab.
  if (DragTimer) DragTimer(false);
  if (DragDoc && ActivateDocument) ActivateDocument(*DragDoc);
  CommandShell().InvalidateUI();
}

// The strip is two pixels along the inner edge: the lower one of a bar at the top, the upper one
// of a bar at the bottom. Bars at the sides or in a band have none here.
bool TDocBar::InResizeStrip(int32_t y) const {
  if (Place == dbTop) return y >= Height() - 2 && y < Height();
  if (Place == dbBottom) return y >= 0 && y < 2;
  return false;
}

void TDocBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (ResizingRows && button == mbRight) {
    // The right button ends the resizing, but the rows set so far stay, since MouseMove applies
    // them as it goes.
    ResizingRows = false;
    return;
  }
  // The second press of a double click is left out, because DblClick answers it by running the
  // bar's command.
  if (button == mbLeft && !(shift & ssDouble) && InResizeStrip(y)) ResizingRows = true;
}

void TDocBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  // DblClick gets no coordinates and uses this position instead.
  lastMouse_ = {x, y};
  if (!ResizingRows) {
    SetCursor(InResizeStrip(y) ? kDocBarCursorSizeNS : kDocBarCursorDefault);
    return;
  }
  // Measured from the docked edge, so pulling away from it adds rows at either place.
  const int32_t distance = Place == dbTop ? y : Height() - y;
  const int32_t rows = DocBarRowsForDrag(distance);
  if (rows != Options().View.DocBarRows) {
    // Must be stored before SetBounds, which works out the height from this option and not from
    // the height passed in.
    Options().View.DocBarRows = rows;
    SetBounds(Left(), Top(), Width(), Height());
    Layout(false);
  }
}

void TDocBar::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  ResizingRows = false;
}

void TDocBar::DblClick() {
  TCustomControl::DblClick();
  // The side edges answer through the sizable edge's double click.
  if (InResizeStrip(lastMouse_.Y)) RunCommand(kDocBarCommand);
}

void TDocBar::Paint() {
  TCanvas& canvas = Canvas();
  const int32_t w = Width(), h = Height();
  if (Place == dbInBand) {
    canvas.Brush().ApplyColor(ToolbarColors().BackColor);
    canvas.FillRectangle({0, 0, w, h});
    return;
  }
  // A bar that does not begin at the parent's left edge gets a dividing line there, so the fill
  // starts one pixel further in.
  const int32_t x0 = Left() > 0 ? 1 : 0;
  canvas.Brush().ApplyColor(ToolbarColors().BackColor);
  canvas.FillRectangle({x0, 0, w - (Place == dbLeft ? 1 : 0), h});
  canvas.Brush().ApplyColor(0x808080);
  canvas.FillRectangle({0, 0, w, 1});
  if (Left() > 0) canvas.FillRectangle({0, 0, 1, h});
  // This line takes the pixel that LayoutDocTabColumn leaves free beside the tabs.
  if (Place == dbLeft) canvas.FillRectangle({w - 1, 0, w, h});
}

}  // namespace qv
