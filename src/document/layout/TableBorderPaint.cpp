// Table borders: the four borders of every plain cell collected as segments, one chain per
// line coordinate and orientation, so that where two cells share an edge the stronger border
// covers the shared part and the weaker keeps the rest; equal neighbours joined, then all
// drawn once, weakest first.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/layout/BoxPaint.h"
#include "document/layout/BoxPaintShared.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/LinePaint.h"
#include "foundation/DrawHelpers.h"
#include "foundation/Options.h"
#include "foundation/ServiceBitmap.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Borders are gathered first and painted second. PaintTableBorders feeds the edges of plain cells
// to TBorderCollector, whose Add cuts them into chains of segments that never overlap, the
// stronger border winning each stretch. Joined then merges equal runs into a list of indexes,
// which is sorted and handed to TBorderPaint for clamping and filling. The segments live in the
// shared buffer gSegments and are named by index, so one call has to finish before another begins,
// and Joined must follow the last Add.
struct TBorderSegment {
  uint8_t Orientation = 0;  // 0 horizontal, 1 vertical
  int32_t Width = 0;
  int32_t Style = 0;
  int32_t Color = 0;
  int32_t Next = -1;
  int32_t Coordinate = 0;  // y of a horizontal, x of a vertical segment (table box pixels)
  int32_t Start = 0;
  int32_t End = 0;  // exclusive
  TTableBorder Border() const {
    TTableBorder b;
    b.Width = Width;
    b.Style = Style;
    b.Color = Color;
    return b;
  }
};

inline constexpr size_t kMinSegmentBytes = 262144;
inline constexpr int32_t kSegmentsPerChild = 8;

std::vector<TBorderSegment> gSegments;  // capacity persists between calls

// Head starts a list linked through Next, sorted by Start and free of overlaps, though gaps may
// remain; -1 means the chain is empty.
struct TChain {
  int32_t Coordinate;
  int32_t Head;
};

class TBorderCollector {
 public:
  TBorderCollector(TDoc& doc, bool grid) : doc_(doc), grid_(grid) {}

  // The width is passed apart from the border because Add measures the border itself by Width but
  // its neighbours by ResolvedWidth. A border that is drawn at all counts as at least one pixel,
  // however thin.
  int32_t PixelWidth(const TTableBorder& b, int32_t width) const {
    if (b.Style == kBorderNone || b.Style == kMixed) return 0;
    return std::max(1, doc_.TwipsToPixelsX(width));
  }

  // Inserts one edge at coordinate a, from s to e, into its chain. The neighbours are the borders
  // that meet it at either end and decide how far it reaches into the corners.
  void Add(const TTableBorder& border, uint8_t orientation, int32_t a, int32_t s, int32_t e,
           const TTableBorder& startNeighbour, const TTableBorder& endNeighbour) {
    if (border.Style == kBorderNone && !grid_) return;
    const int32_t d = PixelWidth(border, border.Width);
    const int32_t f = PixelWidth(startNeighbour, startNeighbour.ResolvedWidth);
    const int32_t l = PixelWidth(endNeighbour, endNeighbour.ResolvedWidth);
    // Each end reaches into the corner by half the thinner of the two borders meeting there,
    // rounded down at the start and up at the end. With d = 3, f = 5 and l = 1, an edge from 10 to
    // 50 becomes 9 to 51; a neighbour without width leaves the end where it is.
    int32_t b = s - std::min(d, f) / 2;
    const int32_t m = std::min(e + (d - d / 2), e + (l - l / 2));
    std::vector<TChain>& chains = orientation ? vertical_ : horizontal_;
    TChain* chain = nullptr;
    for (size_t i = chains.size(); i-- > 0;)
      if (chains[i].Coordinate == a) {
        chain = &chains[i];
        break;
      }
    if (!chain) {
      chains.push_back({a, -1});
      chain = &chains.back();
    }
    int32_t prev = -1;
    int32_t cur = chain->Head;
    // b is the first pixel not yet settled. Each pass either settles the stretch of an existing
    // segment or fills the gap before the next one, so b moves forward until it reaches m.
    while (b < m) {
      while (cur != -1 && gSegments[static_cast<size_t>(cur)].End <= b) {
        prev = cur;
        cur = gSegments[static_cast<size_t>(cur)].Next;
      }
      // The loop above left cur with End beyond b, so a Start at or before b means that the
      // segment contains b.
      if (cur != -1 && gSegments[static_cast<size_t>(cur)].Start <= b) {
        // b lies inside X.
        if (CompareBorderPrecedence(border, Seg(cur).Border(), nullptr, nullptr) > 0) {
          // The part of X beyond m keeps the old border, so it is split off before X is
          // overwritten. A stronger edge from 40 to 60 over X from 0 to 100 first makes a tail 60
          // to 100 and cuts X to 0 to 60; the split at b below then leaves 0 to 40, 40 to 60 and
          // 60 to 100.
          if (m < Seg(cur).End) {
            const int32_t tail = NewSegment(Seg(cur), m, Seg(cur).End);
            Seg(tail).Next = Seg(cur).Next;
            Seg(cur).Next = tail;
            Seg(cur).End = m;
          }
          if (b == Seg(cur).Start) {
            SetBorder(Seg(cur), border);
          } else {
            TBorderSegment model = Seg(cur);
            SetBorder(model, border);
            const int32_t piece = NewSegment(model, b, Seg(cur).End);
            Seg(piece).Next = Seg(cur).Next;
            Seg(cur).Next = piece;
            Seg(cur).End = b;
            prev = cur;
            cur = piece;
          }
        }
        // Win or lose, the stretch up to X's end is settled. A weaker or equal border leaves X as
        // it is and resumes behind it, so among equals the one added first stays.
        b = Seg(cur).End;
        prev = cur;
        cur = Seg(cur).Next;
      } else {
        // The gap ends at the next segment or at m, whichever comes first; an overlap with that
        // next segment is decided in the following pass.
        const int32_t end = cur != -1 ? std::min(Seg(cur).Start, m) : m;
        TBorderSegment model;
        model.Orientation = orientation;
        model.Coordinate = a;
        SetBorder(model, border);
        const int32_t piece = NewSegment(model, b, end);
        Seg(piece).Next = cur;
        if (prev == -1)
          chain_head(orientation, a) = piece;
        else
          Seg(prev).Next = piece;
        prev = piece;
        b = end;
      }
    }
  }

  // Joined segments: vertical chains first, then horizontal.
  std::vector<int32_t> Joined() {
    // Only End of the first segment in a run is extended; its Next still points at the absorbed
    // ones. The chains are therefore spent afterwards and take no further Add or second Joined.
    std::vector<int32_t> out;
    for (const std::vector<TChain>* list : {&vertical_, &horizontal_})
      for (const TChain& chain : *list) {
        int32_t cur = chain.Head;
        while (cur != -1) {
          int32_t next = Seg(cur).Next;
          while (next != -1 && Seg(next).Start == Seg(cur).End &&
                 CompareBorderPrecedence(Seg(cur).Border(), Seg(next).Border(), nullptr, nullptr) == 0) {
            Seg(cur).End = Seg(next).End;
            next = Seg(next).Next;
          }
          out.push_back(cur);
          cur = next;
        }
      }
    return out;
  }

 private:
  TBorderSegment& Seg(int32_t i) { return gSegments[static_cast<size_t>(i)]; }
  static void SetBorder(TBorderSegment& s, const TTableBorder& b) {
    s.Width = b.Width;
    s.Style = b.Style;
    s.Color = b.Color;
  }
  // Growing invalidates every reference obtained from Seg, which is why callers keep indexes and
  // call Seg again after this.
  int32_t NewSegment(const TBorderSegment& model, int32_t start, int32_t end) {
    TBorderSegment s = model;  // copied first: growing moves the buffer
    // More pieces than the buffer was sized for: it grows rather than overflows.
    if (gSegments.size() == gSegments.capacity()) gSegments.reserve(gSegments.capacity() * 2 + 16);
    s.Start = start;
    s.End = end;
    s.Next = -1;
    gSegments.push_back(s);
    return static_cast<int32_t>(gSegments.size() - 1);
  }
  int32_t& chain_head(uint8_t orientation, int32_t a) {
    std::vector<TChain>& chains = orientation ? vertical_ : horizontal_;
    for (size_t i = chains.size(); i-- > 0;)
      if (chains[i].Coordinate == a) return chains[i].Head;
    chains.push_back({a, -1});
    return chains.back().Head;
  }

  TDoc& doc_;
  bool grid_;
  std::vector<TChain> horizontal_;
  std::vector<TChain> vertical_;
};

struct TBorderPaint {
  TDoc& Doc;
  TTableBox* Table;
  gdi::HDC Dc;
  int32_t X;
  int32_t Y;
  bool Printing;
  bool Greyed;
  TColorRef AutoColor;  // A
  TColorRef GridColor;  // G

  // Grid lines have no width of their own and count as 10 twips. Mixed borders give 0, so their
  // band is empty and printing works from the middle line instead.
  int32_t Thickness(const TBorderSegment& s) const {
    if (s.Style == kMixed) return 0;
    return std::max(1, Doc.TwipsToPixelsX(s.Style == kBorderNone ? 10 : s.Width));
  }

  void DrawBand(const TBorderSegment& s, TRect band, bool horizontal, int32_t middle) {
    if (Printing) {
      if (s.Style == kBorderNone) {
        if (horizontal)
          DrawDottedLineH(Dc, band.Left, band.Right - 1, middle, GridColor);
        else
          DrawDottedLineV(Dc, middle, band.Top, band.Bottom - 1, GridColor);
      } else if (s.Style == kMixed) {
        // Nine one-pixel rows shade away from the middle: grey 228 at offset 0, rising by 6 a row
        // to 252 at offsets -4 and 4.
        for (int32_t off = -4; off <= 4; ++off) {
          const int32_t g = 228 + 6 * std::abs(off);
          const TColorRef grey = ResolveDrawColor(gdi::RGB(static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)), static_cast<TColorRef>(kAutoColor));
          const TRect row = horizontal ? TRect{band.Left + 1, middle + off, band.Right - 1, middle + off + 1}
                                       : TRect{middle + off, band.Top + 1, middle + off + 1, band.Bottom - 1};
          if (row.Left < row.Right && row.Top < row.Bottom) FillRectWithColor(Dc, row, grey);
        }
      } else if (s.Color == kAutoColor) {
        FillWithPaletteBrush(Dc, band, ceAutoText);
      } else {
        FillRectWithColor(Dc, band, static_cast<TColorRef>(s.Color));
      }
      return;
    }
    TServiceBitmap* surface = PaintSurface();
    if (!surface) return;
    if (s.Style == kBorderNone) {
      if (horizontal)
        surface->DottedLineH(band.Left, band.Right - 1, middle, GridColor, 2);
      else
        surface->DottedLineV(middle, band.Top, band.Bottom - 1, GridColor, 2);
      return;
    }
    if (s.Style == kMixed) return;  // nothing of its own on the screen
    // While Greyed is set, explicit colours give way to AutoColor too; the printing branch above
    // ignores Greyed.
    const TColorRef c = (s.Color == kAutoColor || Greyed) ? AutoColor : static_cast<TColorRef>(s.Color);
    if (band.Left < band.Right && band.Top < band.Bottom) surface->FillRectColor(band, c);
  }

  void Horizontal(const TBorderSegment& s) {
    const int32_t t = Thickness(s);
    const int32_t left = std::max(0, s.Start);
    const int32_t right = std::min(Table->PixelRect.Width(), s.End);
    int32_t top = s.Coordinate - t / 2;
    int32_t bottom = top + t;
    // A border on the table's edge is shifted inwards rather than clipped, so it keeps its full
    // thickness. With t = 3, coordinate 0 gives rows 0 to 3 instead of -1 to 2, and coordinate 100
    // in a table 100 high gives 97 to 100.
    if (top < 0) {
      top = 0;
      bottom = t;
    } else {
      int32_t limit = Table->PixelRect.Height();
      // Outside print layout, the part of the table hanging below the page is taken off the limit.
      // A table 200 high at 900 on a page of 1000 gets the limit 100, so lines further down are
      // pulled up to the page's bottom edge.
      if (Doc.ViewMode != vmPrintLayout && Table->Page) {
        const TPoint origin = BoxOriginOnPage(Table);
        limit -= std::max(0, origin.Y + Table->PixelRect.Height() - Table->Page->PixelRect.Height());
      }
      if (bottom > limit) {
        bottom = limit;
        top = bottom - t;
      }
    }
    const TRect band{X + left, Y + top, X + right, Y + bottom};
    DrawBand(s, band, true, Y + top + t / 2);
  }

  // Same clamping as Horizontal with the axes swapped, but without the page limit: the sides stop
  // only at the table's own height.
  void Vertical(const TBorderSegment& s) {
    const int32_t t = Thickness(s);
    const int32_t top = std::max(0, s.Start);
    const int32_t bottom = std::min(Table->PixelRect.Height(), s.End);
    int32_t left = s.Coordinate - t / 2;
    int32_t right = left + t;
    if (left < 0) {
      left = 0;
      right = t;
    } else if (right > Table->PixelRect.Width()) {
      right = Table->PixelRect.Width();
      left = right - t;
    }
    const TRect band{X + left, Y + top, X + right, Y + bottom};
    DrawBand(s, band, false, X + left + t / 2);
  }
};

}  // namespace

// Counted in segments, not bytes.
size_t BorderSegmentCapacity() { return gSegments.capacity(); }
size_t BorderSegmentSize() { return sizeof(TBorderSegment); }

void PaintTableBorders(TTableBox* table, gdi::HDC dc, int32_t x, int32_t y) {
  if (!table || !table->Document) return;
  TDoc& doc = *table->Document;
  const bool printing = doc.Flag(dfPreviewRender);
  const bool preview = doc.PrintPreview != 0;
  // 1. Colours and grid lines.
  const bool greyed = table->FirstPar >= 0 && table->FirstPar < doc.ParCount() &&
                      doc.IsInInactivePart(table->FirstPar);
  const TColorRef autoText = PaletteColor(ceAutoText);
  const TColorRef a = (printing || preview || !greyed)
                          ? autoText
                          : ResolveDrawColor(0xC0C0C0, static_cast<TColorRef>(kAutoColor));
  // dfShowGridLines forces the grid even when printing or in the preview, where the view option
  // has no say.
  const bool grid = (Options().View.TableGridLines && !printing && !preview) || doc.Flag(dfShowGridLines);
  const TColorRef g = ResolveDrawColor(0x808080, static_cast<TColorRef>(kAutoColor));

  // The buffer: eight segments a child, at least 262144 bytes, twice the need when short.
  const size_t need = static_cast<size_t>(std::max(1, table->ChildCount())) * kSegmentsPerChild;
  if (gSegments.capacity() < need) {
    // The segments of the previous call are no longer needed, so a new buffer is swapped in
    // instead of growing the old one and copying them. With room for 8192, a table of 2000
    // children needs 16000 and gets 32000.
    std::vector<TBorderSegment> fresh;
    fresh.reserve(gSegments.capacity() == 0
                      ? std::max(need, kMinSegmentBytes / sizeof(TBorderSegment))
                      : need * 2);
    gSegments.swap(fresh);
  }
  gSegments.clear();

  // 2. The chains.
  TBorderCollector collector(doc, grid);
  const bool pageView = doc.ViewMode == vmPrintLayout;
  for (int32_t i = table->ChildCount() - 1; i >= 0; --i) {
    TBox* child = table->Child(i);
    if (!child->IsPlainCell() || child->Kind != bkCell) continue;
    const TTableCell* cell = static_cast<TCellBox*>(child)->Cell;
    if (!cell) continue;
    const auto& bd = cell->Borders;
    const TRect& pr = child->PixelRect;
    // Coordinates are relative to the table. Where one cell's right equals the next one's left,
    // both edges land in the same chain and compete there.
    collector.Add(bd[bsLeft], 1, pr.Left, pr.Top, pr.Bottom, bd[bsTop], bd[bsBottom]);
    collector.Add(bd[bsRight], 1, pr.Right, pr.Top, pr.Bottom, bd[bsTop], bd[bsBottom]);
    // Outside print layout, a cell continued from an earlier part adds no top line, nor does a
    // first row in a table box without bfTableStart; likewise only a complete cell adds its bottom
    // line. The sides are added in every view.
    if (pageView || (child->Is(bfCellFirstPart) && (!child->Is(bfFirstRow) || table->Is(bfTableStart))))
      collector.Add(bd[bsTop], 0, pr.Top, pr.Left, pr.Right, bd[bsLeft], bd[bsRight]);
    if (pageView || child->Is(bfCellComplete))
      collector.Add(bd[bsBottom], 0, pr.Bottom, pr.Left, pr.Right, bd[bsLeft], bd[bsRight]);
  }
  // 3. Joined, sorted weakest first (stable: equal borders keep their order).
  std::vector<int32_t> order = collector.Joined();
  // Vertical and horizontal chains never compete in Add, so this order decides their crossings:
  // the stronger is painted later and covers the weaker. Between equals the horizontal one comes
  // last, as Joined lists vertical chains first.
  std::stable_sort(order.begin(), order.end(), [](int32_t i, int32_t j) {
    return CompareBorderPrecedence(gSegments[static_cast<size_t>(i)].Border(),
                                   gSegments[static_cast<size_t>(j)].Border(), nullptr, nullptr) < 0;
  });
  // 4. Drawn.
  TBorderPaint paint{doc, table, dc, x, y, printing, greyed, a, g};
  for (int32_t i : order) {
    const TBorderSegment& s = gSegments[static_cast<size_t>(i)];
    if (s.Start >= s.End) continue;
    if (s.Orientation)
      paint.Vertical(s);
    else
      paint.Horizontal(s);
  }
}

}  // namespace qv
