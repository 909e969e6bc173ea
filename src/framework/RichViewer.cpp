// TRichViewer and TMessageLine: wrapping and painting a text with inline format codes (see
// RichViewer.h for the codes and the wrapping rules).
#include "framework/RichViewer.h"

#include <algorithm>
#include <string_view>

#include "document/model/FontManager.h"
#include "document/model/Formats.h"
#include "document/model/SharedResources.h"
#include "foundation/Bitmap.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/GdiCache.h"
#include "foundation/ServiceBitmap.h"
#include "platform/gdi/Gdi.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

constexpr std::string_view kViewerCodeBytes{kMessageCodes, sizeof kMessageCodes - 1};
constexpr size_t kViewerCodeDefault = 0, kViewerCodeFirstColor = 5, kViewerCodeBreak = 11;

// Colour indexes 6 to 10 (index 5 is the viewer's TextColor).
constexpr TColorRef kViewerCodeColors[] = {
    0x0000FF,  // 6 red
    0xFF0000,  // 7 blue
    0x008000,  // 8 green
    0xED9564,  // 9 cornflower blue (100, 149, 237)
    0xFF00FF,  // 10 magenta
};

// The surface every viewer measures on and composes its lines on: the program's shared
// surface, or before the shared resources exist (and after they are freed) one of the
// viewers' own, kept for the process. Its pixels are made on first need.
TServiceBitmap* RichViewerSurface() {
  TServiceBitmap* surface = SharedServiceBitmap();
  if (!surface) {
    static TServiceBitmap* own = nullptr;
    if (!own) own = new TServiceBitmap();
    surface = own;
  }
  if (!surface->Bits) surface->CreateSurface();
  return surface;
}

// While a line is composed: the whole surface may be filled, text is drawn top-aligned on a
// transparent background; the surface's clip rectangle and text alignment are given back.
class TViewerSurfaceScope {
 public:
  explicit TViewerSurfaceScope(TServiceBitmap& surface)
      : surface_(surface), clip_(surface.ClipRect) {
    surface_.ClipRect = TRect{0, 0, surface_.Width, surface_.Height};
    align_ = gdi::SetTextAlign(surface_.Context, gdi::TA_LEFT | gdi::TA_TOP | gdi::TA_NOUPDATECP);
    gdi::SetBkMode(surface_.Context, gdi::TRANSPARENT);
  }
  ~TViewerSurfaceScope() {
    surface_.ClipRect = clip_;
    gdi::SetTextAlign(surface_.Context, align_);
  }
  TViewerSurfaceScope(const TViewerSurfaceScope&) = delete;
  TViewerSurfaceScope& operator=(const TViewerSurfaceScope&) = delete;

 private:
  TServiceBitmap& surface_;
  TRect clip_;
  uint32_t align_ = 0;
};

int32_t ViewerTextWidth(gdi::HDC dc, const char* text, int32_t count) {
  TSize size;
  if (count <= 0 || !gdi::GetTextExtentPoint32A(dc, text, count, &size)) return 0;
  return size.cx;
}

// The character set Arial is registered in: the user's default locale's.
int32_t ViewerFontCharset() {
  if (SharedResourcesMade()) return UserLocaleCharset();
  return LocaleCharset(GetUserDefaultLCID(), true);
}

}  // namespace

// ---- The code table ----

TMessageFormat& CurrentMessageFormat() {
  static TMessageFormat format;
  return format;
}

bool ApplyMessageCode(TMessageFormat& format, char code, const TMessageFormat& defaultFormat) {
  const size_t index = kViewerCodeBytes.find(code);
  if (index == std::string_view::npos || index == kViewerCodeBreak) return false;
  auto toggle = [](int32_t& value) { value = value == 0 ? 1 : 0; };
  switch (index) {
    case kViewerCodeDefault:
      format = defaultFormat;
      break;
    case 1:
      toggle(format.Bold);
      break;
    case 2:
      toggle(format.Italic);
      break;
    case 3:
      toggle(format.Underline);
      break;
    case 4:
      toggle(format.StrikeOut);
      break;
    default:  // the colours
      format.ColorIndex = static_cast<int32_t>(index);
      break;
  }
  return true;
}

// ---- TMessageLine ----

TMessageLine::TMessageLine(TRichViewer* viewer)
    : Viewer(viewer), StartFormat(CurrentMessageFormat()) {}

void TMessageLine::Wrap(int32_t start) {
  TRichViewer& viewer = *Viewer;
  const std::string& text = viewer.text_;
  const auto size = static_cast<int32_t>(text.size());
  const gdi::HDC dc = RichViewerSurface()->Context;
  const auto& delimiters = CharClasses().WordSeparators;
  const int32_t available = viewer.Width() - 2 * viewer.Margin;

  Start = start;
  Length = 0;
  int32_t runLength = 0;  // the pending run: bytes from Start + Length not placed yet
  int32_t used = 0;       // width of the placed bytes
  int32_t placed = 0;     // bytes placed by fitting (codes not counted)
  viewer.MarkFormatChanged();

  // Places the pending run when it fits, when it is the line's first run, or when it may
  // hang over the edge (one delimiter byte, or one and a space). True when it fitted, or
  // when it overflowed but a "^p" follows directly (the break joins this line).
  auto fitWord = [&]() -> bool {
    const int32_t first = Start + Length;
    const auto lead = static_cast<uint8_t>(text[static_cast<size_t>(first)]);
    const bool mayHang = delimiters[lead] != 0 &&
                         (runLength == 1 ||
                          (runLength == 2 && text[static_cast<size_t>(first) + 1] == ' '));
    const int32_t width = ViewerTextWidth(dc, text.data() + first, runLength);
    if (used + width > available && placed > 0 && !mayHang) return false;
    Length += runLength;
    placed += runLength;
    used += width;
    runLength = 0;
    if (used <= available) return true;
    const int32_t after = Start + Length;
    return after + 1 < size && text[static_cast<size_t>(after)] == '^' &&
           text[static_cast<size_t>(after) + 1] == 'p';
  };

  int32_t i = start;
  while (i < size) {
    const char c = text[static_cast<size_t>(i)];
    if (c == '^') {
      if (runLength > 0 && !fitWord()) return;
      if (i + 1 >= size) {
        // A final "^" has no code byte: the line takes it alone and it shows nothing.
        Length += 1;
        return;
      }
      const char code = text[static_cast<size_t>(i) + 1];
      if (ApplyMessageCode(CurrentMessageFormat(), code, viewer.DefaultFormat))
        viewer.MarkFormatChanged();
      Length += 2;
      i += 2;
      if (code == 'p') {
        viewer.ApplyFormat();
        return;
      }
      continue;
    }
    viewer.ApplyFormat();
    ++runLength;
    ++i;
    if (c == ' ') {
      // A space that no word carries (at the line start, after a code, a second space)
      // is fitted alone and may hang: the line goes on whatever the result.
      fitWord();
    } else if (i < size && text[static_cast<size_t>(i)] == ' ') {
      // A word carries one trailing space.
      ++runLength;
      ++i;
      if (!fitWord()) return;
    }
  }
  if (runLength > 0) fitWord();
}

void TMessageLine::Paint(gdi::HDC dc, int32_t y) {
  TRichViewer& viewer = *Viewer;
  const std::string& text = viewer.text_;
  TServiceBitmap& surface = *RichViewerSurface();
  const gdi::HDC scratch = surface.Context;
  const int32_t width = viewer.Width();
  const int32_t height = viewer.LineHeight();
  TViewerSurfaceScope scope(surface);

  surface.FillRectColor(TRect{0, 0, width, height}, viewer.BackColor);
  CurrentMessageFormat() = StartFormat;
  viewer.MarkFormatChanged();
  int32_t x = viewer.Margin;

  const int32_t end = std::min(Start + Length, static_cast<int32_t>(text.size()));
  int32_t runStart = Start;
  auto drawTextRun = [&](int32_t runEnd) {
    const int32_t count = runEnd - runStart;
    if (count <= 0) return;
    viewer.ApplyFormat();
    const char* run = text.data() + runStart;
    const int32_t runWidth = ViewerTextWidth(scratch, run, count);
    gdi::TextOutA(scratch, x, 0, run, count);
    // The shared fonts never draw underlines or strike-outs themselves.
    const TMessageFormat& format = CurrentMessageFormat();
    if (format.Underline || format.StrikeOut) {
      gdi::TEXTMETRICA metrics;
      if (gdi::GetTextMetricsA(scratch, &metrics)) {
        const int32_t ascent = metrics.tmAscent;
        const int32_t thickness = std::max(1, ScalePercent(ascent, format.Bold ? 11 : 7));
        const TColorRef color = viewer.FormatColor(format);
        if (format.Underline) {
          const int32_t top = ascent + std::max(1, ScalePercent(ascent, 12));
          surface.FillRectColor(TRect{x, top, x + runWidth, top + thickness}, color);
        }
        if (format.StrikeOut) {
          const int32_t top = ScalePercent(ascent, 70);
          surface.FillRectColor(TRect{x, top, x + runWidth, top + thickness}, color);
        }
      }
    }
    x += runWidth;
  };

  int32_t i = Start;
  while (i < end) {
    if (text[static_cast<size_t>(i)] != '^') {
      ++i;
      continue;
    }
    drawTextRun(i);
    if (i + 1 < end &&
        ApplyMessageCode(CurrentMessageFormat(), text[static_cast<size_t>(i) + 1],
                         viewer.DefaultFormat))
      viewer.MarkFormatChanged();
    i = std::min(i + 2, end);
    runStart = i;
  }
  drawTextRun(end);
  gdi::BitBlt(dc, 0, y, width, height, scratch, 0, 0, gdi::SRCCOPY);
}

// ---- TRichViewer ----

const TClassInfo& TRichViewer::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TRichViewer, TCustomControl>("TRichViewer");
  return info;
}

const TMessageTable& TRichViewer::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_WINDOWPOSCHANGED, TRichViewer, WMWindowPosChanged),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TRichViewer::TRichViewer(TComponent* owner) : TCustomControl(owner) {
  // The viewer paints every pixel itself.
  NoBackgroundErase = true;
}

TRichViewer::~TRichViewer() = default;

TColorRef TRichViewer::FormatColor(const TMessageFormat& format) const {
  const int32_t index = format.ColorIndex;
  if (index > 5 && index <= 10) return kViewerCodeColors[index - 6];
  return ResolveSysColor(TextColor);  // 5, and any index an owner's default format holds
}

void TRichViewer::ApplyFormat() {
  if (!formatChanged_) return;
  formatChanged_ = false;
  const gdi::HDC dc = RichViewerSurface()->Context;
  const TMessageFormat& current = CurrentMessageFormat();
  if (TFontManager* fonts = FontManager()) {
    TCharFormat format = DefaultCharFormat();
    format[caFont] = fonts->RegisterFont("Arial", ViewerFontCharset(), false);
    format[caSize] = FontSize * 2;
    format[caBold] = current.Bold;
    format[caItalic] = current.Italic;
    format[caUnderline] = current.Underline;
    format[caStrike] = current.StrikeOut;
    const int32_t pixelsPerInch = gdi::GetDeviceCaps(ScreenContext(), gdi::LOGPIXELSY);
    fonts->SelectFont(format, -MulDiv(FontSize, pixelsPerInch, 72), false, true, dc);
  }
  gdi::SetTextColor(dc, FormatColor(current));
}

void TRichViewer::SetText(std::string text) {
  text_ = std::move(text);
  const bool nested = settingText_;
  settingText_ = true;
  struct TReset {
    bool& Flag;
    bool Value;
    ~TReset() { Flag = Value; }
  } reset{settingText_, nested};

  // Painting may make the window, and a size change on the way is wrapped once more.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t wrappedWidth = Width();
    CurrentMessageFormat() = DefaultFormat;
    MarkFormatChanged();
    ApplyFormat();
    TSize extent;
    const gdi::HDC dc = RichViewerSurface()->Context;
    lineHeight_ = gdi::GetTextExtentPoint32A(dc, text_.data(), static_cast<int>(text_.size()), &extent)
                      ? extent.cy
                      : 0;

    lines_.clear();
    const auto size = static_cast<int32_t>(text_.size());
    int32_t offset = 0;
    while (offset < size) {
      lines_.push_back(std::make_unique<TMessageLine>(this));
      TMessageLine& line = *lines_.back();
      line.Wrap(offset);
      offset += line.Length;
    }
    textSet_ = true;
    Paint();
    if (Width() == wrappedWidth) break;
  }
}

void TRichViewer::Paint() {
  if (!textSet_) return;
  const gdi::HDC dc = Canvas().ReadyHandle();
  if (!dc) return;
  const int32_t width = Width();
  const int32_t height = Height();
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(ResolveSysColor(BackColor));
  struct TDeleteBrush {
    gdi::HBRUSH Brush;
    ~TDeleteBrush() { gdi::DeleteObject(Brush); }
  } deleteBrush{brush};

  const TRect marginBand{0, 0, width, Margin};
  gdi::FillRect(dc, &marginBand, brush);

  if (HeaderHeight > 0 && width > 0) {
    TBitmap header;
    header.ApplyPixelFormat(pf24bit);
    header.ApplySize(width, HeaderHeight);
    TCanvas& canvas = header.Canvas();
    const TRect band{0, 0, width, HeaderHeight};
    canvas.Brush().ApplyColor(BackColor);
    canvas.FillRectangle(band);
    if (OnPaintHeader) OnPaintHeader(canvas, band);
    gdi::BitBlt(dc, 0, Margin, width, HeaderHeight, canvas.ReadyHandle(), 0, 0, gdi::SRCCOPY);
  }

  // Lines below the control's bottom are not painted: nothing of them would show.
  const int64_t top = int64_t{HeaderHeight} + Margin;
  int64_t y = top;
  for (size_t i = 0; i < lines_.size() && y < height; ++i, y += lineHeight_)
    lines_[i]->Paint(dc, static_cast<int32_t>(y));
  const int64_t bottom = top + static_cast<int64_t>(lines_.size()) * lineHeight_;
  if (bottom < height) {
    const TRect rest{0, static_cast<int32_t>(bottom), width, height};
    gdi::FillRect(dc, &rest, brush);
  }
}

void TRichViewer::WMWindowPosChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Every change of size or position wraps again; a change while the text is being set is
  // taken care of there. A viewer being destroyed (its window going with its owner's) paints
  // nothing more, so no header painter of a half-destroyed owner is called.
  if (textSet_ && !settingText_ && !(ComponentState() & csDestroying)) SetText(text_);
}

// ---- The published classes ----

std::span<const TClassInfo* const> RichViewerClasses() {
  static const TClassInfo* const classes[] = {&TRichViewer::StaticClass()};
  return classes;
}

}  // namespace qv
