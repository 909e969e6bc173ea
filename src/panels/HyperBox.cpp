// THyperBox: link parsing, line breaking, painting, scrolling and the mouse (see HyperBox.h).
#include "panels/HyperBox.h"

#include <algorithm>

#include "foundation/Bitmap.h"
#include "foundation/Resample.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

// The markup lives in the text itself as control bytes. Some stand alone, as toggles, marks or
// drawn boxes; others open a section that runs to a closing byte, and the bytes between are data,
// not text. Positions in this code are byte indexes into that text, marks included.
constexpr uint8_t kLinkMark = 0x01, kIdOpen = 0x02, kIdClose = 0x03, kHintMark = 0x04, kDblLinkMark = 0x05;
constexpr uint8_t kCollapseBox = 0x06, kExpandBox = 0x07, kCheckOff = 0x08, kCheckOn = 0x09;
constexpr uint8_t kBoldToggle = 0x0B, kColorMark = 0x0C, kLineEnd = 0x0D, kGreyToggle = 0x0E;
constexpr uint8_t kBackMark = 0x0F, kRule = 0x10, kIconMark = 0x11, kSwatchMark = 0x12;
constexpr uint8_t kIndent1Toggle = 0x13, kIndent2Toggle = 0x14, kCentreToggle = 0x15;
constexpr uint8_t kNbsp = 0xA0;
// The line's hover frame around an expand box, the rule's colours.
constexpr TColorRef kRuleBand = 0xFFC0C0, kRuleLine = 0xE0E0E0;
constexpr int32_t kFingerCursor = 20, kArrowCursor = 1;
constexpr int32_t kHintReshowPause = 300;

// Unsigned, so that bytes from 0x80 up compare properly with constants such as kNbsp where char is
// signed. The index is not checked here.
uint8_t At(const std::string& text, int32_t i) { return static_cast<uint8_t>(text[static_cast<size_t>(i)]); }

// The closer of a section opener (0 for a byte that opens none).
uint8_t SectionCloser(uint8_t c) {
  switch (c) {
    case kIdOpen:
      return kIdClose;
    case kHintMark:
    case kColorMark:
    case kBackMark:
    case kIconMark:
    case kSwatchMark:
      return c;
    default:
      return 0;
  }
}

// The end is the index just past the closer, so a section of two bytes holds nothing and yields
// the caller's colour. For 0x0C "255" 0x0C at 0, end is 5, the digits at 1 to 3 are read and the
// result is 0x0000FF.
TColorRef SectionColor(const std::string& text, int32_t open, int32_t end, TColorRef empty) {
  if (end - open <= 2) return empty;
  return static_cast<TColorRef>(HyperNumber(text, open + 1, end - 1));
}

// Used by the layout and the painter alike, so both reach the same bold and colour at the same
// byte. An opener without a closer has end equal to i + 1 and changes nothing; an empty section
// returns to black, or for the background to back.
void ApplyStateByte(THyperState& s, const std::string& text, int32_t i, int32_t end, TColorRef back) {
  switch (At(text, i)) {
    case kBoldToggle:
      s.Bold = !s.Bold;
      break;
    case kColorMark:
      if (end - i > 1) s.TextColor = SectionColor(text, i, end, 0);
      break;
    case kGreyToggle:
      s.TextColor = s.TextColor == kHyperGrey ? 0 : kHyperGrey;
      break;
    case kBackMark:
      if (end - i > 1) s.LineBackColor = SectionColor(text, i, end, back);
      break;
    case kIndent1Toggle:
      s.Indent1 = !s.Indent1;
      break;
    case kIndent2Toggle:
      s.Indent2 = !s.Indent2;
      break;
    case kCentreToggle:
      s.Centred = !s.Centred;
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// A byte drawn as text: everything but the active control bytes and the openers of complete
// sections.
bool IsTextByte(const std::string& text, int32_t i) {
  // Must agree with the switch in PaintLine: a run of text stops at the first byte refused here,
  // and the loop there then has to handle it. An opener whose section has no closer counts as
  // text.
  const uint8_t c = At(text, i);
  switch (c) {
    case kLinkMark:
    case kDblLinkMark:
    case kCollapseBox:
    case kExpandBox:
    case kCheckOff:
    case kCheckOn:
    case kBoldToggle:
    case kLineEnd:
    case kGreyToggle:
    case kRule:
    case kIndent1Toggle:
    case kIndent2Toggle:
    case kCentreToggle:
      return false;
    default:
      return SectionCloser(c) == 0 || HyperSectionEnd(text, i) == i + 1;
  }
}

}  // namespace

// Returns the index after the closer, or i + 1 when there is no whole section, so callers test for
// more than i + 1 and a scan moves on in either case. For 0x02 "12" 0x03 at 0 the closer is at 3
// and the result is 4. Line ends do not stop the search for the closer.
int32_t HyperSectionEnd(const std::string& text, int32_t i) {
  const auto size = static_cast<int32_t>(text.size());
  if (i < 0 || i >= size) return i + 1;
  const uint8_t closer = SectionCloser(At(text, i));
  if (!closer) return i + 1;
  const size_t found = text.find(static_cast<char>(closer), static_cast<size_t>(i) + 1);
  return found == std::string::npos ? i + 1 : static_cast<int32_t>(found) + 1;
}

// Reads an optional minus and digits, and stops at the first other byte or before index to: "12:7"
// gives 12, and no digits give 0.
int32_t HyperNumber(const std::string& text, int32_t from, int32_t to) {
  int64_t value = 0;
  bool negative = false;
  int32_t i = std::max(from, 0);
  to = std::min(to, static_cast<int32_t>(text.size()));
  if (i < to && text[static_cast<size_t>(i)] == '-') {
    negative = true;
    ++i;
  }
  for (; i < to; ++i) {
    const char c = text[static_cast<size_t>(i)];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Tested after each digit, before the 64-bit value can overflow: 2147483648 gives 0 instead of
    // a wrapped number.
    if (value > 0x7FFFFFFF) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Marks are paired from left to right and do not nest: the next mark of either kind closes an open
// link. StartPos is the opener's index and EndPos the closer's, so the links come in text order
// without overlaps. Example: 0x01 0x02 "7:3" 0x03 "Go" 0x01 gives Id 7, Id2 3, StartPos 0 and
// EndPos 8.
std::vector<THyperBoxHLink> ParseHyperLinks(const std::string& text) {
  std::vector<THyperBoxHLink> links;
  const auto size = static_cast<int32_t>(text.size());
  bool open = false;
  bool valid = false;
  THyperBoxHLink current;
  int32_t i = 0;
  while (i < size) {
    const uint8_t c = At(text, i);
    if (c == kLinkMark || c == kDblLinkMark) {
      if (!open) {
        open = true;
        current = THyperBoxHLink{};
        current.Kind = c == kDblLinkMark ? 1 : 0;
        current.StartPos = i;
        valid = false;
        int32_t next = i + 1;
        if (next < size && At(text, next) == kIdOpen) {
          const int32_t idEnd = HyperSectionEnd(text, next);
          if (idEnd > next + 1) {
            valid = true;
            // "id[:id2]" between 0x02 and 0x03.
            const std::string inner = text.substr(static_cast<size_t>(next) + 1, static_cast<size_t>(idEnd - next - 2));
            const size_t colon = inner.find(':');
            current.Id = HyperNumber(inner, 0, static_cast<int32_t>(colon == std::string::npos ? inner.size() : colon));
            if (colon != std::string::npos)
              current.Id2 = HyperNumber(inner, static_cast<int32_t>(colon) + 1, static_cast<int32_t>(inner.size()));
            next = idEnd;
            if (next < size && At(text, next) == kHintMark) {
              const int32_t hintEnd = HyperSectionEnd(text, next);
              if (hintEnd > next + 1) {
                current.Hint = text.substr(static_cast<size_t>(next) + 1, static_cast<size_t>(hintEnd - next - 2));
                next = hintEnd;
              }
            }
          }
        }
        i = next;
        continue;
      }
      open = false;
      // A pair without a closed id section gives no link but still uses up both marks, which keeps
      // later pairs in step. A link left open at the end of the text is dropped.
      if (valid) {
        current.EndPos = i;
        links.push_back(std::move(current));
      }
      ++i;
      continue;
    }
    // Id and hint sections outside an opener are skipped whole: their bytes are never marks.
    i = (c == kIdOpen || c == kHintMark) ? HyperSectionEnd(text, i) : i + 1;
  }
  return links;
}

std::vector<THyperBoxLine> BreakHyperLines(const std::string& text, int32_t width, IHyperMeasure& measure,
                                           const THyperState& start) {
  // Each pass of the outer loop makes one line, adding up advances until a line end, a rule or a
  // unit that no longer fits. Byte k of a line has its advance in Widths[k]; LinkAt and PaintLine
  // depend on that. The state at the end of a line starts the next, and an empty text still gives
  // one line.
  std::vector<THyperBoxLine> lines;
  const auto size = static_cast<int32_t>(text.size());
  const TColorRef back = start.LineBackColor;
  THyperState state = start;
  int32_t pos = 0;
  do {
    THyperBoxLine line;
    line.Start = pos;
    // Saved before the line's own bytes are read. Indent, centring and background are drawn from
    // this copy, so a mark for them inside a line shows from the next line on.
    line.State = state;
    const int32_t indent = state.Indent1 ? kHyperIndent1 : state.Indent2 ? kHyperIndent2 : 0;
    int32_t used = indent;
    struct TBreak {
      int32_t Pos;
      THyperState State;
      int32_t Used;
    };
    TBreak brk{pos, state, used};
    int32_t i = pos;
    bool ended = false;
    // Consumes one unit of count bytes. The first byte carries the whole advance and the others 0:
    // an icon section of four bytes, 16 wide, is stored as 16, 0, 0, 0.
    auto take = [&](int32_t count, int32_t advance) {
      line.Widths.push_back(advance);
      for (int32_t k = 1; k < count; ++k) line.Widths.push_back(0);
      used += advance;
      i += count;
    };
    while (i < size && !ended) {
      const uint8_t c = At(text, i);
      const int32_t sectionEnd = HyperSectionEnd(text, i);
      const bool section = SectionCloser(c) != 0 && sectionEnd > i + 1;
      switch (c) {
        case kLinkMark:
        case kDblLinkMark:
        case kBoldToggle:
        case kGreyToggle:
        case kIndent1Toggle:
        case kIndent2Toggle:
        case kCentreToggle:
          ApplyStateByte(state, text, i, i + 1, back);
          take(1, 0);
          continue;
        case kCollapseBox:
        case kExpandBox:
          take(1, measure.Scaled(4) + kHyperBoxSide);
          continue;
        case kCheckOff:
        case kCheckOn:
          take(1, measure.Scaled(13) + 3);
          continue;
        case kLineEnd:
          take(1, 0);
          ended = true;
          continue;
        case kRule:
          // A rule has a line of its own: met later in a line, it ends that line untaken and is
          // read again at the start of the next. "ab" 0x10 "cd" gives three lines.
          if (i == pos) take(1, 0);
          ended = true;
          continue;
        case ' ':
          take(1, measure.CharWidth(' ', state.Bold));
          brk = {i, state, used};
          continue;
        default:
          break;
      }
      if (section && (c == kIdOpen || c == kHintMark || c == kColorMark || c == kBackMark)) {
        ApplyStateByte(state, text, i, sectionEnd, back);
        take(sectionEnd - i, 0);
        continue;
      }
      // What is left is a character, or an icon or swatch section. Such a section is one unit with
      // one advance, so a line break cannot split it.
      const int32_t count = section ? sectionEnd - i : 1;
      const int32_t advance = section ? measure.Scaled96(16) : measure.CharWidth(c, state.Bold);
      // The first unit of a line is taken even when it is too wide; otherwise a narrow box would
      // yield lines of no bytes and the outer loop would not end.
      if (used + advance <= width || i == pos) {
        take(count, advance);
        continue;
      }
      // With advances of 10 and a width of 50, "ab cdef" fails at the e with 60: the line falls
      // back to index 3 and width 30, Widths is cut from 5 entries to 3, and "cdef" starts the
      // next line. Without a space the word is cut where it stands.
      if (brk.Pos > pos) {
        // Back to the last space: the bytes after it start the next line.
        line.Widths.resize(static_cast<size_t>(brk.Pos - pos));
        state = brk.State;
        used = brk.Used;
        i = brk.Pos;
      }
      ended = true;
    }
    line.Length = i - pos;
    line.Width = used;
    pos = i;
    lines.push_back(std::move(line));
  } while (pos < size);
  return lines;
}

// ---- THyperBox -----------------------------------------------------------------------------

namespace {

// Measures with the box's canvas.
class TCanvasMeasure final : public IHyperMeasure {
 public:
  // Measuring switches the canvas font between bold and regular, so the style found here is put
  // back by the destructor. The canvas must outlive this object.
  explicit TCanvasMeasure(TCanvas& canvas) : canvas_(canvas) { style_ = canvas.Font().StyleBits(); }
  ~TCanvasMeasure() override { canvas_.Font().ApplyStyleBits(style_); }
  int32_t CharWidth(uint8_t c, bool bold) override {
    // A byte is measured once for each weight; -1 marks a slot not yet measured, as 0 would pass
    // for a width.
    int32_t& slot = widths_[bold ? 1 : 0][c];
    if (slot < 0) {
      canvas_.Font().ApplyStyleBits(static_cast<uint8_t>(bold ? (style_ | fsBold) : (style_ & ~fsBold)));
      const char ch = c == kNbsp ? ' ' : static_cast<char>(c);
      slot = canvas_.MeasureTextWidth(std::string_view(&ch, 1));
    }
    return slot;
  }
  int32_t Scaled(int32_t pixels) override { return ScaleForDpi(pixels); }
  int32_t Scaled96(int32_t pixels) override { return ScaleByScreenDpi(pixels); }

 private:
  TCanvas& canvas_;
  uint8_t style_ = 0;
  int32_t widths_[2][256] = {};
  // Has to stay declared after widths_: members are initialised in order of declaration, and the
  // zeros of widths_ would otherwise overwrite the -1 marks.
  struct TInit {
    explicit TInit(int32_t (&w)[2][256]) { std::fill(&w[0][0], &w[0][0] + 512, -1); }
  } init_{widths_};
};

}  // namespace

const TClassInfo& THyperBox::StaticClass() {
  static const TClassInfo info = ClassInfoOf<THyperBox, TCustomControl>("THyperBox");
  return info;
}

const TMessageTable& THyperBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_MOUSELEAVE, THyperBox, CMMouseLeave),
      QV_MESSAGE(CM_HINTSHOW, THyperBox, CMHintShow),
      QV_MESSAGE(win::WM_CANCELMODE, THyperBox, WMCancelMode),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

THyperBox::THyperBox(TComponent* owner) : TCustomControl(owner) {
  NoBackgroundErase = true;
  Font().ApplyFaceName("Arial");
  Font().ApplyPointSize(8);
  TBitmap surface;
  surface.ApplySize(1, 1);
  surface.Canvas().Font().Assign(&Font());
  lineHeight_ = std::max(1, surface.Canvas().MeasureTextHeight("A"));
  scrollBar_ = new TScrollBar95(this);
  scrollBar_->SetKind(sbVertical);
  scrollBar_->SetVisible(false);
  scrollBar_->SetParent(this);
  scrollBar_->OnChange = [this](TControl*) { ScrollChanged(); };
  SetWheelTarget(scrollBar_);
}

THyperBox::~THyperBox() = default;

void THyperBox::Layout(int32_t width) {
  layoutWidth_ = width;
  THyperState start;
  start.LineBackColor = BackColor;
  // Measured off-screen: the box may have no window yet.
  TBitmap surface;
  surface.ApplySize(1, 1);
  surface.Canvas().Font().Assign(&Font());
  // Declared after the surface and so destroyed before it, while the canvas whose style it
  // restores still exists.
  TCanvasMeasure measure(surface.Canvas());
  lines_ = BreakHyperLines(Text, width, measure, start);
}

// Has to run again after a change of Text, since lines_ and links_ hold byte positions into it.
// The caller's topLine is clamped here and its address kept for ScrollChanged to write to, so that
// variable must live as long as the box can scroll.
void THyperBox::Reformat(int32_t& topLine) {
  topLineRef_ = &topLine;
  const int32_t barWidth = win::GetSystemMetrics(win::SM_CXVSCROLL);
  Layout(Width() - 16);
  const auto count = static_cast<int32_t>(lines_.size());
  if (count > VisibleLines) {
    // The bar takes room from the text, so the lines are broken again for the narrower width and
    // counted anew. With n = 30 and 10 visible lines, topLine is held in 0 .. 20 and the bar gets
    // the range 0 .. 29 with a page of 10.
    Layout(Width() - 16 - barWidth);
    const auto n = static_cast<int32_t>(lines_.size());
    topLine = std::clamp(topLine, 0, std::max(0, n - VisibleLines));
    scrollNotify_ = false;
    scrollBar_->SetParams(topLine, 0, std::max(0, n - 1));
    scrollBar_->SetLargeChange(static_cast<int16_t>(std::max(1, VisibleLines - 1)));
    scrollBar_->SetPageSize(std::max(1, VisibleLines));
    scrollNotify_ = true;
    scrollBar_->SetBounds(Width() - barWidth - 2, 2, barWidth, std::max(0, Height() - 4));
    scrollBar_->SetVisible(true);
  } else {
    topLine = 0;
    scrollBar_->SetVisible(false);
  }
  // Both point into links_, which is about to be replaced; kept, they would dangle.
  hover_ = nullptr;
  pressed_ = nullptr;
  links_ = ParseHyperLinks(Text);
  if (lastMouse_.X >= 0) UpdateHover(lastMouse_.X, lastMouse_.Y);
  Invalidate();
}

void THyperBox::ScrollChanged() {
  if (!scrollNotify_) return;
  const auto count = static_cast<int32_t>(lines_.size());
  // The bar's range ends at the last line, but the top line goes no further than the last full
  // page. A position beyond that is set back on the bar, with the flag off so that the change is
  // not handled a second time.
  const int32_t top = std::clamp(scrollBar_->Position(), 0, std::max(0, count - VisibleLines));
  scrollNotify_ = false;
  scrollBar_->SetPosition(top);
  scrollNotify_ = true;
  if (top != *topLineRef_) {
    *topLineRef_ = top;
    Repaint();
  }
}

int32_t THyperBox::LineOrigin(const THyperBoxLine& line) const {
  int32_t x = kHyperLeftMargin + (line.State.Indent1 ? kHyperIndent1 : 0) + (line.State.Indent2 ? kHyperIndent2 : 0);
  if (line.State.Centred) x += (layoutWidth_ - line.Width) / 2;
  return x;
}

// The closer's own position is outside the link. The pointer returned is good only until Reformat
// refills links_.
const THyperBoxHLink* THyperBox::LinkAtPos(int32_t pos) const {
  for (auto it = links_.rbegin(); it != links_.rend(); ++it)
    if (it->StartPos <= pos && pos < it->EndPos) return &*it;
  return nullptr;
}

const THyperBoxHLink* THyperBox::LinkAt(int32_t x, int32_t y) const {
  if (lineHeight_ <= 0 || y < kHyperTopMargin) return nullptr;
  const int32_t top = TopLine();
  const int32_t row = (y - kHyperTopMargin) / lineHeight_ + top;
  const int32_t last = std::min(top + VisibleLines, static_cast<int32_t>(lines_.size())) - 1;
  if (row < 0 || row > last) return nullptr;
  const THyperBoxLine& line = lines_[static_cast<size_t>(row)];
  int32_t start = LineOrigin(line);
  for (size_t k = 0; k < line.Widths.size(); ++k) {
    const int32_t advance = line.Widths[k];
    if (advance > 0 && x >= start && x < start + advance) return LinkAtPos(line.Start + static_cast<int32_t>(k));
    start += advance;
  }
  return nullptr;
}

// ---- Painting ----

void THyperBox::PaintLine(TCanvas& canvas, const THyperBoxLine& line, int32_t y) {
  // Replays the line from its saved state, reading the same marks as BreakHyperLines. Toggles for
  // indent and centring are passed over, as LineOrigin has already placed the line.
  const std::string& text = Text;
  THyperState state = line.State;
  int32_t x = LineOrigin(line);
  const int32_t h = lineHeight_;
  const gdi::HDC dc = canvas.ReadyHandle();
  const int32_t end = std::min(line.Start + line.Length, static_cast<int32_t>(text.size()));
  const THyperBoxHLink* link = nullptr;
  bool underline = false;

  // Sets the font for the text from p on. Links of a kind other than 0 look like plain text. The
  // others are blue, and red when pressed or when hovered with nothing pressed; while one link is
  // held down, another under the pointer stays blue without an underline.
  auto applyStyle = [&](int32_t p) {
    link = LinkAtPos(p);
    if (link && link->Kind != 0) link = nullptr;
    uint8_t style = state.Bold ? fsBold : 0;
    TColorRef color = state.TextColor;
    underline = false;
    if (link) {
      const bool hovered = hover_ == link;
      underline = hovered && (!pressed_ || pressed_ == link);
      color = (pressed_ == link || (hovered && !pressed_)) ? 0x0000FF : 0xFF0000;
    }
    canvas.Font().ApplyStyleBits(style);
    canvas.Font().ApplyColor(color);
  };
  auto linkActive = [&] { return link && (hover_ == link || pressed_ == link); };

  // The last byte of the line that is not a trailing space (spaces at the line's end are not
  // drawn).
  int32_t textEnd = end;
  while (textEnd > line.Start && (At(text, textEnd - 1) == ' ' || At(text, textEnd - 1) == kNbsp)) --textEnd;

  // A link may have begun on an earlier line, so the style is worked out before the first byte.
  applyStyle(line.Start);
  int32_t i = line.Start;
  while (i < end) {
    const uint8_t c = At(text, i);
    const int32_t k = i - line.Start;
    const int32_t advance = k < static_cast<int32_t>(line.Widths.size()) ? line.Widths[static_cast<size_t>(k)] : 0;
    const int32_t sectionEnd = HyperSectionEnd(text, i);
    const bool section = SectionCloser(c) != 0 && sectionEnd > i + 1;
    if (c == kLineEnd) break;
    switch (c) {
      case kLinkMark:
        applyStyle(i + 1);
        ++i;
        continue;
      case kDblLinkMark:
        applyStyle(i + 1);
        ++i;
        continue;
      case kIndent1Toggle:
      case kIndent2Toggle:
      case kCentreToggle:
        ++i;
        continue;
      case kBoldToggle:
      case kGreyToggle:
        ApplyStateByte(state, text, i, i + 1, BackColor);
        applyStyle(i);
        ++i;
        continue;
      case kCollapseBox:
      case kExpandBox: {
        const int32_t top = y + (h - kHyperBoxSide) / 2;
        const TRect frame{x, top, x + kHyperBoxSide, top + kHyperBoxSide};
        canvas.Brush().ApplyColor(0);
        canvas.FrameRectangle(frame);
        if (linkActive()) canvas.FrameRectangle(TRect{frame.Left - 1, frame.Top - 1, frame.Right + 1, frame.Bottom + 1});
        canvas.FillRectangle(TRect{x + 2, top + 4, x + 7, top + 5});
        if (c == kExpandBox) canvas.FillRectangle(TRect{x + 4, top + 2, x + 5, top + 7});
        x += advance;
        ++i;
        continue;
      }
      case kCheckOff:
      case kCheckOn: {
        const int32_t side = ScaleForDpi(13);
        const int32_t top = y + (h - side) / 2;
        TRect box{x, top, x + side, top + side};
        win::UINT flags = win::DFCS_BUTTONCHECK | (c == kCheckOn ? win::DFCS_CHECKED : 0);
        if (linkActive()) flags |= 0x4000;  // flat
        win::DrawFrameControl(dc, &box, win::DFC_BUTTON, flags);
        x += advance;
        ++i;
        continue;
      }
      case kRule: {
        const int32_t mid = y + h / 2 - 1;
        canvas.Brush().ApplyColor(kRuleBand);
        canvas.FillRectangle(TRect{kHyperLeftMargin, mid, kHyperLeftMargin + layoutWidth_, mid + 2});
        canvas.Brush().ApplyColor(kRuleLine);
        canvas.FillRectangle(TRect{kHyperLeftMargin + 1, mid + 2, kHyperLeftMargin + layoutWidth_ + 1, mid + 3});
        i = end;
        continue;
      }
      default:
        break;
    }
    if (section) {
      if (c == kColorMark) {
        ApplyStateByte(state, text, i, sectionEnd, BackColor);
        applyStyle(i);
      } else if (c == kIconMark) {
        const int32_t index = HyperNumber(text, i + 1, sectionEnd - 1);
        const int32_t s = ToolbarMetrics().ImageSize;
        TBitmap& strip = ToolbarImagesAt(index * s, s);
        const int32_t side = ScaleByScreenDpi(16);
        // An index outside the strip draws nothing, but the advance is still added below, so the
        // text after it stays where the layout put it.
        if (s > 0 && index >= 0 && (index + 1) * s <= strip.WidthValue()) {
          TBitmap glyph;
          glyph.ApplyPixelFormat(pf24bit);
          glyph.ApplySize(side, side);
          // The transparent copy leaves out pixels of the key colour, taken from the image's top
          // left corner, so the line's background has to be there first.
          glyph.Canvas().Brush().ApplyColor(state.LineBackColor);
          glyph.Canvas().FillRectangle(TRect{0, 0, side, side});
          const TColorRef key = gdi::GetPixel(strip.Canvas().ReadyHandle(), index * s, 0);
          glyph.Canvas().CopyTransparent(TRect{0, 0, side, side}, &strip, TRect{index * s, 0, index * s + s, s}, key);
          if (linkActive()) {
            // Lightened by 4 percent.
            for (int32_t gy = 0; gy < side; ++gy)
              for (int32_t gx = 0; gx < side; ++gx) {
                const TColorRef p = gdi::GetPixel(glyph.Canvas().ReadyHandle(), gx, gy);
                // Moves a channel towards 255 in whole numbers: 0 becomes 10, 100 becomes 106 and
                // 255 stays.
                auto lift = [](uint32_t v) { return v + (255 - v) * 4 / 100; };
                glyph.Canvas().PutPixel(gx, gy, lift(p & 0xFF) | lift((p >> 8) & 0xFF) << 8 | lift((p >> 16) & 0xFF) << 16);
              }
          }
          canvas.CopyRectFrom(TRect{x, y + (h - side) / 2, x + side, y + (h - side) / 2 + side}, glyph.Canvas(),
                              TRect{0, 0, side, side});
        }
        x += advance;
      } else if (c == kSwatchMark) {
        const TColorRef color = SectionColor(text, i, sectionEnd, 0);
        const int32_t side = ScaleByScreenDpi(12);
        const int32_t top = y + (h - side) / 2;
        canvas.Brush().ApplyColor(color);
        canvas.FillRectangle(TRect{x, top, x + side, top + side});
        canvas.Brush().ApplyColor(0);
        canvas.FrameRectangle(TRect{x, top, x + side, top + side});
        x += side;
      }
      // Id, hint and background sections are not drawn.
      i = sectionEnd;
      continue;
    }
    // A run of text bytes up to the next control byte or the line's end.
    int32_t runEnd = i;
    int32_t runWidth = 0;
    while (runEnd < end && IsTextByte(text, runEnd)) {
      const auto k2 = static_cast<size_t>(runEnd - line.Start);
      runWidth += k2 < line.Widths.size() ? line.Widths[k2] : 0;
      ++runEnd;
    }
    if (runEnd == i) {
      ++i;
      continue;
    }
    // Cut at textEnd, so the spaces past it are neither drawn nor underlined; a run lying wholly
    // after it comes out empty.
    std::string run = text.substr(static_cast<size_t>(i), static_cast<size_t>(std::min(runEnd, std::max(textEnd, i)) - i));
    for (char& ch : run)
      if (static_cast<uint8_t>(ch) == kNbsp) ch = ' ';
    if (!run.empty()) {
      gdi::SetBkMode(dc, gdi::TRANSPARENT);
      canvas.TextOutAnsi(x, y, run);
      if (underline) {
        const int32_t w = canvas.MeasureTextWidth(run);
        canvas.Brush().ApplyColor(canvas.Font().ColorValue());
        const int32_t base = y + h - 2;
        canvas.FillRectangle(TRect{x, base, x + w, base + 1});
      }
    }
    // Advances by the layout's sum of character widths and not by the drawn width, so what follows
    // sits where LinkAt looks for it.
    x += runWidth;
    i = runEnd;
  }
}

void THyperBox::PaintTo(TBitmap& bitmap) {
  const int32_t w = std::max(1, Width()), h = std::max(1, Height());
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(w, h);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font().Assign(&Font());
  canvas.Brush().ApplyColor(BackColor);
  canvas.FillRectangle(TRect{0, 0, w, h});
  const int32_t top = TopLine();
  const int32_t last = std::min(static_cast<int32_t>(lines_.size()), top + VisibleLines);
  // The backgrounds of all rows come first: filled row by row together with the text, a background
  // would cover whatever the row above draws past its lower edge.
  for (int32_t r = top; r < last; ++r) {
    const THyperBoxLine& line = lines_[static_cast<size_t>(r)];
    const int32_t y = kHyperTopMargin + (r - top) * lineHeight_;
    canvas.Brush().ApplyColor(line.State.LineBackColor);
    canvas.FillRectangle(TRect{0, y, w, y + lineHeight_});
  }
  for (int32_t r = top; r < last; ++r)
    PaintLine(canvas, lines_[static_cast<size_t>(r)], kHyperTopMargin + (r - top) * lineHeight_);
}

void THyperBox::Paint() {
  const gdi::HDC dc = Canvas().ReadyHandle();
  if (!dc) return;
  TBitmap bitmap;
  PaintTo(bitmap);
  const int32_t w = Width(), h = Height();
  const int32_t b = 2 * Border;
  if (Border) {
    TCanvas& c = Canvas();
    auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColorRef color) {
      c.Brush().ApplyColor(color);
      c.FillRectangle(TRect{x1, y1, x2, y2});
    };
    line(0, 0, w, 1, 0x808080);
    line(0, 0, 1, h, 0x808080);
    line(0, h - 1, w, h, BackColor);
    line(w - 1, 0, w, h, BackColor);
    line(1, 1, w - 1, 2, 0x404040);
    line(1, 1, 2, h - 1, 0x404040);
    line(1, h - 2, w - 1, h - 1, 0xC0C0C0);
    line(w - 2, 1, w - 1, h - 1, 0xC0C0C0);
  }
  // Only the inside is copied: the edge just drawn and the scroll bar's strip are left alone.
  const int32_t right = w - b - (scrollBar_->Visible() ? scrollBar_->Width() : 0);
  Canvas().CopyRectFrom(TRect{b, b, right, h - b}, bitmap.Canvas(), TRect{b, b, right, h - b});
}

// ---- Mouse and hints ----

void THyperBox::SetHover(const THyperBoxHLink* link) {
  // Moving within one link ends here, so the handler and the repaint run only on a change.
  // Comparing pointers works because Reformat clears hover_ before it refills links_.
  if (link == hover_) return;
  hover_ = link;
  if (OnHoverChange) OnHoverChange();
  Invalidate();
}

void THyperBox::UpdateHover(int32_t x, int32_t y) { SetHover(LinkAt(x, y)); }

void THyperBox::ApplyCursor() {
  int32_t cursor = kArrowCursor;
  // A link held down decides the cursor even after the pointer has left it.
  if (pressed_) {
    if (OnLinkCursor) cursor = OnLinkCursor(pressed_->Id);
  } else if (hover_ && hover_->Kind == 0 && OnLinkCursor) {
    cursor = OnLinkCursor(hover_->Id);
  }
  SetCursor(cursor);
  if (TApp* app = Application(); app && Showing()) win::SetCursor(app->GetCursor(cursor));
}

void THyperBox::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  lastMouse_ = {x, y};
  UpdateHover(x, y);
  ApplyCursor();
}

void THyperBox::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  lastMouse_ = {x, y};
  // A press may come without a move before it, so the link is looked up at this point first. On
  // plain text pressed_ becomes null.
  UpdateHover(x, y);
  pressed_ = hover_;
  Invalidate();
}

void THyperBox::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  // The press ends before the handler runs. A click needs press and release on the same link, and
  // only kind 0 answers to it.
  const THyperBoxHLink* pressed = pressed_;
  pressed_ = nullptr;
  if (hover_ && hover_->Kind == 0 && hover_ == pressed && OnLinkClick) {
    const THyperBoxHLink link = *hover_;  // the owner may reformat the box
    OnLinkClick(link, TPoint{x, y});
  }
  UpdateHover(x, y);
  Invalidate();
}

void THyperBox::DblClick() {
  TCustomControl::DblClick();
  // Kind is not tested here: a double click reaches the handler for either kind, while MouseUp
  // passes on kind 0 alone. The event brings no coordinates, so the last recorded ones serve.
  if (hover_ && OnLinkClick) {
    const THyperBoxHLink link = *hover_;
    OnLinkClick(link, lastMouse_);
  }
  pressed_ = nullptr;
  if (lastMouse_.X >= 0) UpdateHover(lastMouse_.X, lastMouse_.Y);
  Invalidate();
}

void THyperBox::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Windows sends this when a mode such as mouse capture is to be given up, for instance as a
  // dialog opens; the button's release may not arrive then, so the press is dropped.
  pressed_ = nullptr;
  Invalidate();
}

void THyperBox::CMMouseLeave(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Negative coordinates tell Reformat and DblClick that there is no pointer position to look up.
  lastMouse_ = {-1, -1};
  hover_ = nullptr;
  if (OnHoverChange) OnHoverChange();
  Invalidate();
}

void THyperBox::CMHintShow(TMessageRecord& message) {
  auto* info = reinterpret_cast<THintInfo*>(message.LParam);
  // A result of 1 means no hint. It is set first so that the early returns below show none, and
  // turned to 0 only once the text is filled in.
  message.Result = 1;
  if (!info) return;
  // A refresh the main window still owes may rewrite the report under the pointer first.
  if (TMainForm* main = GetMainForm(); main && main->UIRequested()) main->UpdateUI();
  const THyperBoxHLink* link = LinkAt(info->CursorPos.X, info->CursorPos.Y);
  if (!link || link->Kind != 0 || !OnLinkHint) return;
  THyperHintRequest request;
  request.Link = link;
  OnLinkHint(request, link->Id, link->Id2);
  if (request.Text.empty()) return;
  info->HintStr = std::u16string(request.Text.begin(), request.Text.end());
  // The link's index counted from 1, which gives each link its own value and keeps the first one
  // apart from 0.
  info->HintData = static_cast<int32_t>(link - links_.data()) + 1;
  info->ReshowTimeout = kHintReshowPause;
  message.Result = 0;
}

}  // namespace qv
