// DrawText: prefixes, line breaks, word wrapping, tab expansion and placement (Draw.h).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/Draw.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {
namespace {

// The text as shown, with the position of the underlined character (-1 for none).
struct TShownText {
  std::u16string Text;
  ptrdiff_t Underline = -1;
};

TShownText StripPrefixes(std::u16string_view text, UINT format) {
  TShownText out;
  if (format & DT_NOPREFIX) {
    out.Text = text;
    return out;
  }
  out.Text.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out.Text += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;  // a lone "&" at the end shows nothing
    // The character after "&" is taken together with it: "&File" becomes "File" with Underline 0,
    // and "&&" becomes one plain "&". The first marked character wins, and a line break after "&"
    // stays a break.
    const char16_t next = text[++i];
    if (next != u'&' && next != u'\r' && next != u'\n' && out.Underline < 0)
      out.Underline = static_cast<ptrdiff_t>(out.Text.size());
    out.Text += next;
  }
  // The "&" signs are already gone, so this flag drops just the mark.
  if (format & DT_HIDEPREFIX) out.Underline = -1;
  return out;
}

// Rounds down for negative values too: -3 gives -2, where plain division gives -1. Text larger
// than its rectangle makes such values.
int32_t FloorHalf(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Measures and breaks a text for one context. It keeps a reference to the text, which must outlive
// it, and reads the font's metrics once, so the context's font must not change while it is in use.
class TTextLayout {
 public:
  TTextLayout(gdi::HDC dc, const std::u16string& text, UINT format)
      : dc_(dc), text_(text), format_(format) {
    gdi::TEXTMETRICA tm{};
    gdi::GetTextMetricsA(dc, &tm);
    lineHeight_ = tm.tmHeight;
    ascent_ = tm.tmAscent;
    int32_t average = tm.tmAveCharWidth;
    if (average <= 0) {
      TSize x{};
      gdi::GetTextExtentPoint32W(dc, u"x", 1, &x);
      // At least 1, because NextTabStop divides by a step made from this.
      average = std::max(x.cx, 1);
    }
    tabStep_ = average * 8;
  }

  int32_t LineHeight() const { return lineHeight_; }
  int32_t Ascent() const { return ascent_; }
  bool ExpandsTabs() const { return (format_ & DT_EXPANDTABS) != 0; }

  // The width of text_[from, to) drawn from x (tab stops count from the line's start).
  int32_t Width(size_t from, size_t to, int32_t x = 0) const {
    int32_t at = x;
    size_t piece = from;
    // The loop runs to i == to so that the last piece, which no tab ends, is measured too.
    for (size_t i = from; i <= to; ++i) {
      if (i < to && !(ExpandsTabs() && text_[i] == u'\t')) continue;
      at += Extent(piece, i);
      if (i < to) at = NextTabStop(at);
      piece = i + 1;
    }
    return at - x;
  }
  int32_t Extent(size_t from, size_t to) const {
    if (to <= from) return 0;
    TSize size{};
    gdi::GetTextExtentPoint32W(dc_, text_.data() + from, static_cast<int>(to - from), &size);
    return size.cx;
  }
  // Moves on even from an exact stop: with a step of 56, 0 gives 56, 56 gives 112 and 60 gives
  // 112.
  int32_t NextTabStop(int32_t x) const { return (x / tabStep_ + 1) * tabStep_; }

  // Lines as ranges of the text.
  std::vector<std::pair<size_t, size_t>> Lines(int32_t maxWidth) const {
    std::vector<std::pair<size_t, size_t>> lines;
    const size_t n = text_.size();
    if (format_ & DT_SINGLELINE) {
      lines.emplace_back(0, n);
      return lines;
    }
    size_t start = 0;
    while (true) {
      size_t end = start;
      while (end < n && text_[end] != u'\r' && text_[end] != u'\n') ++end;
      if (format_ & DT_WORDBREAK) {
        Wrap(start, end, maxWidth, lines);
      } else {
        lines.emplace_back(start, end);
      }
      if (end == n) break;
      size_t next = end + 1;
      // CR LF is one break, and a lone CR or LF is one as well. "a\n\nb" gives three lines, an
      // empty text one empty line.
      if (text_[end] == u'\r' && next < n && text_[next] == u'\n') ++next;
      if (next == n) break;  // a final line break starts no line
      start = next;
    }
    return lines;
  }

 private:
  void Wrap(size_t start, size_t end, int32_t maxWidth,
            std::vector<std::pair<size_t, size_t>>& lines) const {
    size_t pos = start;
    bool first = true;
    // The first round runs even for an empty range, so a blank line between two breaks keeps its
    // height.
    while (first || pos < end) {
      size_t lineEnd = pos;
      size_t i = pos;
      while (i < end) {
        size_t k = i;
        while (k < end && text_[k] == u' ') ++k;
        while (k < end && text_[k] != u' ') ++k;
        // The first word is taken whatever its width, so a long word overflows instead of being
        // split and each round moves forward. With room for "ab" alone, "ab cd" gives the ranges
        // 0..2 and 3..5.
        if (lineEnd != pos && Width(pos, k) > maxWidth) break;
        lineEnd = k;
        i = k;
      }
      size_t shown = lineEnd;
      while (shown > pos && text_[shown - 1] == u' ') --shown;
      lines.emplace_back(pos, shown);
      pos = lineEnd;
      while (pos < end && text_[pos] == u' ') ++pos;
      first = false;
    }
  }

  gdi::HDC dc_;
  const std::u16string& text_;
  UINT format_;
  int32_t lineHeight_ = 0;
  int32_t ascent_ = 0;
  int32_t tabStep_ = 64;
};

}  // namespace

int DrawTextW(gdi::HDC dc, const char16_t* text, int count, TRect* rect, UINT format) {
  if (!rect || !text || gdi::GetObjectType(dc) == 0) return 0;
  std::u16string_view source = count < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<size_t>(count));
  const TShownText shown = StripPrefixes(source, format);
  const TTextLayout layout(dc, shown.Text, format);
  const auto lines = layout.Lines(rect->Width());
  const int32_t lineHeight = layout.LineHeight();
  const int32_t height = lineHeight * static_cast<int32_t>(lines.size());
  // Measures without drawing. Wrapping has already used the width passed in; afterwards Right
  // shrinks or grows to the widest line.
  if (format & DT_CALCRECT) {
    int32_t widest = 0;
    for (const auto& [from, to] : lines) widest = std::max(widest, layout.Width(from, to));
    rect->Right = rect->Left + widest;
    rect->Bottom = rect->Top + height;
    return height;
  }
  int32_t y = rect->Top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y += FloorHalf(rect->Height() - lineHeight);
  const bool clip = !(format & DT_NOCLIP);
  // The drawing below takes x, y as the top left corner, so the caller's alignment is put aside
  // and restored at the end.
  const uint32_t oldAlign = gdi::SetTextAlign(dc, gdi::TA_LEFT | gdi::TA_TOP);
  const uint32_t options = clip ? gdi::ETO_CLIPPED : 0;
  for (const auto& [from, to] : lines) {
    const int32_t width = layout.Width(from, to);
    int32_t x = rect->Left;
    if (format & DT_CENTER) {
      x += FloorHalf(rect->Width() - width);
    } else if (format & DT_RIGHT) {
      x = rect->Right - width;
    }
    // Pieces between tabs are drawn one by one when tabs are expanded.
    size_t piece = from;
    int32_t at = 0;
    for (size_t i = from; i <= to; ++i) {
      if (i < to && !(layout.ExpandsTabs() && shown.Text[i] == u'\t')) continue;
      if (i > piece)
        gdi::ExtTextOutW(dc, x + at, y, options, rect, shown.Text.data() + piece,
                         static_cast<uint32_t>(i - piece), nullptr);
      // Tab stops count from the line's own start, not from the rectangle, so this must advance
      // just as Width does or centred and right-aligned text would be misplaced.
      at += layout.Extent(piece, i);
      if (i < to) at = layout.NextTabStop(at);
      piece = i + 1;
    }
    const ptrdiff_t u = shown.Underline;
    if (u >= static_cast<ptrdiff_t>(from) && u < static_cast<ptrdiff_t>(to)) {
      const auto uu = static_cast<size_t>(u);
      TRect bar{x + layout.Width(from, uu), y + layout.Ascent() + 1, 0, 0};
      bar.Right = bar.Left + layout.Extent(uu, uu + 1);
      bar.Bottom = bar.Top + 1;
      // FillRect knows nothing of the clipping option given to the text calls, so the underline is
      // cut to the rectangle by hand.
      if (clip) {
        bar.Left = std::max(bar.Left, rect->Left);
        bar.Top = std::max(bar.Top, rect->Top);
        bar.Right = std::min(bar.Right, rect->Right);
        bar.Bottom = std::min(bar.Bottom, rect->Bottom);
      }
      if (bar.Left < bar.Right && bar.Top < bar.Bottom) {
        const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::GetTextColor(dc));
        gdi::FillRect(dc, &bar, brush);
        gdi::DeleteObject(brush);
      }
    }
    y += lineHeight;
  }
  gdi::SetTextAlign(dc, oldAlign);
  return height;
}

int DrawTextA(gdi::HDC dc, const char* text, int count, TRect* rect, UINT format) {
  if (!text) return 0;
  const std::string_view bytes = count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count));
  // The count given is in bytes and may differ from the number of UTF-16 characters, so the
  // converted length is passed on.
  const std::u16string wide = detail::FromAnsi(bytes);
  return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), rect, format);
}

}  // namespace qv::win
