// The EDIT class's text: measuring with the window's font, the table of display lines (laid
// out again only where an edit touched them) and moving through the text.
#include <algorithm>

#include "platform/window/EditClassInternal.h"

namespace qv::win::detail {
namespace {

constexpr int kEditTabChars = 8;  // a tab stop every eight average characters

bool EditIsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool EditIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsEditSpace(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsEditBreakChar(char16_t c) { return c == u'\r' || c == u'\n'; }

// The font selected into the shared screen context for as long as this lives.
class TEditMeasureDC {
 public:
  explicit TEditMeasureDC(const TEditState& st)
      : dc_(gdi::GetScreenDC()), old_(gdi::SelectObject(dc_, EditFont(st))) {}
  ~TEditMeasureDC() { gdi::SelectObject(dc_, old_); }
  TEditMeasureDC(const TEditMeasureDC&) = delete;
  TEditMeasureDC& operator=(const TEditMeasureDC&) = delete;
  gdi::HDC Dc() const { return dc_; }

 private:
  gdi::HDC dc_;
  gdi::HGDIOBJ old_;
};

int32_t EditMeasureUnits(const TEditState& st, const char16_t* text, int count) {
  TEditMeasureDC dc(st);
  TSize size;
  if (!gdi::GetTextExtentPoint32W(dc.Dc(), text, count, &size)) return 0;
  return size.cx;
}

int32_t EditCachedWidth(TEditState& st, char16_t c) {
  if (c < 256) {
    int16_t& w = st.NarrowWidths[c];
    if (w < 0) w = static_cast<int16_t>(std::clamp(EditMeasureUnits(st, &c, 1), 0, 0x7FFF));
    return w;
  }
  auto it = st.WideWidths.find(c);
  if (it != st.WideWidths.end()) return it->second;
  const auto w = static_cast<int16_t>(std::clamp(EditMeasureUnits(st, &c, 1), 0, 0x7FFF));
  st.WideWidths.emplace(c, w);
  return w;
}

// Lays out the paragraph [a, b) ending in a break of brk units, wrapping at width (0: never).
void EditWrapParagraph(TEditState& st, int32_t a, int32_t b, int32_t brk, int32_t width,
                   std::vector<TEditLine>& out) {
  if (width <= 0) {
    out.push_back({a, b - a, brk});
    return;
  }
  int32_t start = a;
  for (;;) {
    int32_t x = 0;
    int32_t i = start;
    int32_t lastBreak = -1;
    while (i < b) {
      const int32_t w = EditCharWidth(st, i, x);
      if (x + w > width && i > start) break;
      x += w;
      if (IsEditSpace(st.Text[static_cast<size_t>(i)])) lastBreak = i + 1;
      ++i;
    }
    if (i >= b) {
      out.push_back({start, b - start, brk});
      return;
    }
    int32_t end = lastBreak > start ? lastBreak : i;
    if (end < b && EditIsLowSurrogate(st.Text[static_cast<size_t>(end)]) && end - 1 > start) --end;
    // Spaces hang at the end of the line they follow.
    while (end < b && st.Text[static_cast<size_t>(end)] == u' ') ++end;
    if (end >= b) {
      out.push_back({start, b - start, brk});
      return;
    }
    out.push_back({start, end - start, 0});
    start = end;
  }
}

// Lays out [a, b), which may hold line breaks of its own; the last paragraph ends in a break
// of lastBreak units.
void EditLayoutRange(TEditState& st, int32_t a, int32_t b, int32_t lastBreak, std::vector<TEditLine>& out) {
  const int32_t width = st.WrapWidth;
  int32_t p = a;
  for (;;) {
    int32_t q = p;
    while (q + 1 < b && !(st.Text[static_cast<size_t>(q)] == u'\r' && st.Text[static_cast<size_t>(q) + 1] == u'\n'))
      ++q;
    if (q + 1 < b) {
      EditWrapParagraph(st, p, q, 2, width, out);
      p = q + 2;
      continue;
    }
    EditWrapParagraph(st, p, b, lastBreak, width, out);
    return;
  }
}

}  // namespace

gdi::HFONT EditFont(const TEditState& st) {
  return st.Font ? gdi::HFONT(st.Font) : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
}

void EditMeasureFont(TEditState& st) {
  {
    TEditMeasureDC dc(st);
    gdi::TEXTMETRICA tm;
    if (gdi::GetTextMetricsA(dc.Dc(), &tm)) {
      st.LineHeight = std::max(tm.tmHeight, 1);
      st.AveCharWidth = std::max(tm.tmAveCharWidth, 1);
    } else {
      st.LineHeight = 16;
      st.AveCharWidth = 7;
    }
  }
  st.NarrowWidths.fill(-1);
  st.WideWidths.clear();
}

bool EditShowsPassword(const TEditState& st) { return st.PasswordChar != 0 && !EditIsMultiLine(st); }

char16_t EditShownChar(const TEditState& st, int32_t pos) {
  return EditShowsPassword(st) ? st.PasswordChar : st.Text[static_cast<size_t>(pos)];
}

int32_t EditCharWidth(TEditState& st, int32_t pos, int32_t x) {
  if (EditShowsPassword(st)) return EditCachedWidth(st, st.PasswordChar);
  const char16_t c = st.Text[static_cast<size_t>(pos)];
  if (c == u'\t' && EditIsMultiLine(st)) {
    const int32_t stop = std::max(st.AveCharWidth * kEditTabChars, 1);
    return (x / stop + 1) * stop - x;
  }
  const auto size = static_cast<int32_t>(st.Text.size());
  if (EditIsHighSurrogate(c) && pos + 1 < size && EditIsLowSurrogate(st.Text[static_cast<size_t>(pos) + 1]))
    return EditMeasureUnits(st, st.Text.data() + pos, 2);
  if (EditIsLowSurrogate(c) && pos > 0 && EditIsHighSurrogate(st.Text[static_cast<size_t>(pos) - 1])) return 0;
  return EditCachedWidth(st, c);
}

void EditLayoutAll(TEditState& st) {
  st.Lines.clear();
  const auto size = static_cast<int32_t>(st.Text.size());
  st.WrapWidth = EditWantedWrapWidth(st);
  if (!EditIsMultiLine(st)) {
    st.Lines.push_back({0, size, 0});
    return;
  }
  EditLayoutRange(st, 0, size, 0, st.Lines);
}

int32_t EditLayoutChange(TEditState& st, int32_t pos, int32_t removed, int32_t inserted,
                         bool& linesChanged, int32_t& laidOutCount) {
  if (!EditIsMultiLine(st)) {
    st.Lines.assign(1, TEditLine{0, static_cast<int32_t>(st.Text.size()), 0});
    linesChanged = false;
    laidOutCount = 1;
    return 0;
  }
  // The old lines the change touched, widened to whole paragraphs.
  const auto lineOfOld = [&](int32_t p) {
    auto it = std::upper_bound(st.Lines.begin(), st.Lines.end(), p,
                               [](int32_t v, const TEditLine& l) { return v < l.Start; });
    return static_cast<int32_t>(std::max<ptrdiff_t>(it - st.Lines.begin() - 1, 0));
  };
  int32_t first = lineOfOld(pos);
  while (first > 0 && st.Lines[static_cast<size_t>(first) - 1].Break == 0) --first;
  int32_t last = lineOfOld(pos + removed);
  const auto count = static_cast<int32_t>(st.Lines.size());
  while (last + 1 < count && st.Lines[static_cast<size_t>(last)].Break == 0) ++last;
  const int32_t delta = inserted - removed;
  const TEditLine& lastLine = st.Lines[static_cast<size_t>(last)];
  const int32_t from = st.Lines[static_cast<size_t>(first)].Start;
  const int32_t to = lastLine.End() + delta;
  const int32_t lastBreak = lastLine.Break;
  std::vector<TEditLine> laid;
  EditLayoutRange(st, from, to, lastBreak, laid);
  for (size_t i = static_cast<size_t>(last) + 1; i < st.Lines.size(); ++i) st.Lines[i].Start += delta;
  const int32_t oldSpan = last - first + 1;
  laidOutCount = static_cast<int32_t>(laid.size());
  linesChanged = laidOutCount != oldSpan;
  st.Lines.erase(st.Lines.begin() + first, st.Lines.begin() + last + 1);
  st.Lines.insert(st.Lines.begin() + first, laid.begin(), laid.end());
  return first;
}

int32_t EditLineOf(const TEditState& st, int32_t pos) {
  auto it = std::upper_bound(st.Lines.begin(), st.Lines.end(), pos,
                             [](int32_t v, const TEditLine& l) { return v < l.Start; });
  return static_cast<int32_t>(std::max<ptrdiff_t>(it - st.Lines.begin() - 1, 0));
}

int32_t EditXOf(TEditState& st, int32_t pos) {
  const TEditLine& line = st.Lines[static_cast<size_t>(EditLineOf(st, pos))];
  const int32_t end = std::min(pos, line.End());
  int32_t x = 0;
  for (int32_t i = line.Start; i < end; ++i) x += EditCharWidth(st, i, x);
  return x;
}

int32_t EditPosAtX(TEditState& st, int32_t lineIndex, int32_t x) {
  const TEditLine& line = st.Lines[static_cast<size_t>(std::clamp<int32_t>(lineIndex, 0, static_cast<int32_t>(st.Lines.size()) - 1))];
  int32_t cur = 0;
  int32_t end = line.End();
  // A wrapped line's end is the next line's start: the caret stays on this line before it.
  const bool wrapped = line.Break == 0 && &line != &st.Lines.back();
  if (wrapped && line.Length > 0) end = EditPrevPos(st, end);
  for (int32_t i = line.Start; i < end;) {
    const int32_t next = EditNextPos(st, i);
    int32_t w = 0;
    for (int32_t j = i; j < next; ++j) w += EditCharWidth(st, j, cur + w);
    if (x < cur + w / 2 + (w % 2)) return i;
    cur += w;
    i = next;
  }
  return end;
}

int32_t EditSnap(const TEditState& st, int32_t pos) {
  const auto size = static_cast<int32_t>(st.Text.size());
  pos = std::clamp(pos, 0, size);
  if (pos > 0 && pos < size) {
    const char16_t before = st.Text[static_cast<size_t>(pos) - 1];
    const char16_t at = st.Text[static_cast<size_t>(pos)];
    if ((EditIsMultiLine(st) && before == u'\r' && at == u'\n') || (EditIsHighSurrogate(before) && EditIsLowSurrogate(at)))
      --pos;
  }
  return pos;
}

int32_t EditNextPos(const TEditState& st, int32_t pos) {
  const auto size = static_cast<int32_t>(st.Text.size());
  if (pos >= size) return size;
  if (pos + 1 < size) {
    const char16_t c = st.Text[static_cast<size_t>(pos)];
    const char16_t n = st.Text[static_cast<size_t>(pos) + 1];
    if ((EditIsMultiLine(st) && c == u'\r' && n == u'\n') || (EditIsHighSurrogate(c) && EditIsLowSurrogate(n)))
      return pos + 2;
  }
  return pos + 1;
}

int32_t EditPrevPos(const TEditState& st, int32_t pos) {
  if (pos <= 0) return 0;
  if (pos >= 2) {
    const char16_t a = st.Text[static_cast<size_t>(pos) - 2];
    const char16_t b = st.Text[static_cast<size_t>(pos) - 1];
    if ((EditIsMultiLine(st) && a == u'\r' && b == u'\n') || (EditIsHighSurrogate(a) && EditIsLowSurrogate(b)))
      return pos - 2;
  }
  return pos - 1;
}

int32_t EditNextWord(const TEditState& st, int32_t pos) {
  const auto size = static_cast<int32_t>(st.Text.size());
  if (EditShowsPassword(st)) return size;
  const auto at = [&](int32_t p) { return st.Text[static_cast<size_t>(p)]; };
  if (pos < size && IsEditBreakChar(at(pos))) return EditNextPos(st, pos);
  while (pos < size && !IsEditSpace(at(pos)) && !IsEditBreakChar(at(pos))) ++pos;
  while (pos < size && IsEditSpace(at(pos))) ++pos;
  return pos;
}

int32_t EditPrevWord(const TEditState& st, int32_t pos) {
  if (EditShowsPassword(st)) return 0;
  const auto at = [&](int32_t p) { return st.Text[static_cast<size_t>(p)]; };
  if (pos > 0 && IsEditBreakChar(at(pos - 1))) return EditPrevPos(st, pos);
  while (pos > 0 && IsEditSpace(at(pos - 1))) --pos;
  while (pos > 0 && !IsEditSpace(at(pos - 1)) && !IsEditBreakChar(at(pos - 1))) --pos;
  return pos;
}

std::u16string EditNormalizeBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      out += u"\r\n";
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qv::win::detail
