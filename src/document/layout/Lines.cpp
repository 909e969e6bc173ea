// The line record, the line pool, the interned measuring formats and the paragraph's lines.
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "document/layout/LayoutScale.h"
#include "document/layout/Measuring.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

struct TLinePool {
  TLinePool() { Free.reserve(32768); }
  ~TLinePool() { Clear(); }
  void Clear() {
    for (TLine* line : Free) delete line;
    Free.clear();
  }
  std::vector<TLine*> Free;
};

TLinePool& Pool() {
  static TLinePool pool;
  return pool;
}

void FreeArrays(TLine& line) {
  ::operator delete(line.Positions);
  line.Positions = nullptr;
  line.PositionBytes = 0;
  ::operator delete(line.ScreenWidths);
  line.ScreenWidths = nullptr;
  line.ScreenWidthBytes = 0;
}

void LeaveBox(TLine& line) {
  if (line.Box && line.BoxIndex >= 0 && line.BoxIndex < line.Box->Lines.Count() &&
      line.Box->Lines.Get(line.BoxIndex) == &line)
    line.Box->Lines.Put(line.BoxIndex, nullptr);
  line.Box = nullptr;
}

uint64_t HashFormat(const TCharFormat& format) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t v : format) {
    h ^= static_cast<uint32_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

const int32_t* InternedEntry(const TDoc& doc, int32_t index) {
  return reinterpret_cast<const int32_t*>(doc.CharFormatTable.Data()) + int64_t{index} * kCharAttrCount;
}

}  // namespace

// ---- The line record ----

TLine::~TLine() {
  FreeArrays(*this);
  LeaveBox(*this);
}

void TLine::GrowWidthArray(int32_t bytes) {
  if (bytes <= PositionBytes) return;
  int64_t capacity = 256;
  if (bytes > capacity) capacity = 224 + (int64_t{bytes} - 224 + 31) / 32 * 32;
  if (capacity > INT32_MAX) RaiseOutOfMemory();
  void* grown = ::operator new(static_cast<size_t>(capacity), std::nothrow);
  if (!grown) RaiseOutOfMemory();
  if (Positions) std::memcpy(grown, Positions, static_cast<size_t>(PositionBytes));
  ::operator delete(Positions);
  Positions = static_cast<int32_t*>(grown);
  PositionBytes = static_cast<int32_t>(capacity);
}

void TLine::AppendPosition(int32_t x) {
  const int64_t need = (int64_t{Count} + 2) * 4;
  if (need > PositionBytes) GrowWidthArray(static_cast<int32_t>(std::min<int64_t>(need, INT32_MAX)));
  Positions[Count + 1] = x;
}

bool TLine::FollowsOnlyBreaks() const {
  const uint8_t* codes = Par->Codes.Data();
  const int32_t end = std::min(FirstPos, Par->Length());
  for (int32_t i = 0; i < end; ++i)
    if (codes[i] != pcColumnBreak && codes[i] != pcPageBreak) return false;
  return true;
}

bool TLine::EndsWithBreak() const {
  if (Count <= 0 || FirstPos + Count > Par->Length()) return false;
  const uint8_t c = CodeAt(Count - 1);
  return c == pcColumnBreak || c == pcLineBreak || c == pcPageBreak;
}

bool TLine::CarriesListLabel() const {
  if (!Par->LabelPar || Par->LabelPar->Length() < 1) return false;
  if (LineIndex != 0 && !FollowsOnlyBreaks()) return false;
  if (Count == 1 && FirstPos < Par->Length()) {
    const uint8_t c = CodeAt(0);
    if (c == pcColumnBreak || c == pcPageBreak) return false;
  }
  return true;
}

int32_t TLine::LineStartX() const {
  const TDoc& doc = *Par->Document;
  const int32_t left = Par->Format[paLeftIndent];
  const int32_t first = Par->Format[paFirstIndent];
  int32_t x;
  if (LineIndex == 0 || FollowsOnlyBreaks()) {
    x = TwipsToLayoutUnits(doc, left + first);
    if (CarriesListLabel()) {
      const TPar& label = *Par->LabelPar;
      if (label.LineCount() > 0) {
        const TLine& l = *LineOf(label, 0);
        const int32_t offset = doc.MeasureAtZoom ? EighthsToWhole(label.LabelShift) : label.LabelShift;
        x += l.Positions[l.Count] - l.Positions[0] - offset;
      }
    }
  } else {
    x = TwipsToLayoutUnits(doc, left);
  }
  if (doc.ViewMode != vmPrintLayout && !(Par->Flags & pfListLabel)) {
    const int32_t least = std::min(left, left + first);
    if (least < 0) x -= TwipsToLayoutUnits(doc, least);
  }
  return x;
}

// ---- The pool ----

TLine* GetLine(TPar& par) {
  TLinePool& pool = Pool();
  TLine* line;
  if (!pool.Free.empty()) {
    line = pool.Free.back();
    pool.Free.pop_back();
    line->FootnoteRef = nullptr;
    line->EndnoteRef = nullptr;
  } else {
    line = new TLine;
  }
  const int32_t n = par.LineCount();
  if (n > 0) {
    const TLine& last = *LineOf(par, n - 1);
    line->StreamOffset = last.StreamOffset + last.StreamLength;
    line->FirstPos = last.FirstPos + last.Count;
  } else {
    line->StreamOffset = 0;
    line->FirstPos = 0;
  }
  line->FormatIndex = InternCharFormat(*par.Document, MeasuringCharFormat());
  line->Flags = lfFieldShading;
  line->FieldShadingStamp = 0;
  line->Par = &par;
  return line;
}

void PutLine(TLine* line) {
  if (!line) return;
  LeaveBox(*line);
  FreeArrays(*line);
  Pool().Free.push_back(line);
}

int32_t LinePoolCount() {
  return static_cast<int32_t>(Pool().Free.size());
}

void FreeLinePool() {
  Pool().Clear();
}

// ---- Interned formats ----

int32_t InternCharFormat(TDoc& doc, const TCharFormat& format) {
  const uint64_t hash = HashFormat(format);
  auto [from, to] = doc.CharFormatLookup.equal_range(hash);
  for (auto it = from; it != to; ++it)
    if (std::memcmp(InternedEntry(doc, it->second), format.data(), sizeof(format)) == 0)
      return it->second;
  const int32_t index = InternedCharFormatCount(doc);
  doc.CharFormatTable.AppendBuffer(format.data(), static_cast<int32_t>(sizeof(format)));
  doc.CharFormatLookup.emplace(hash, index);
  return index;
}

void GetInternedCharFormat(const TDoc& doc, TCharFormat& format, int32_t index) {
  if (index < 0 || index >= InternedCharFormatCount(doc)) {
    format = DefaultCharFormat();
    return;
  }
  std::memcpy(format.data(), InternedEntry(doc, index), sizeof(format));
  format[caSize] = LayoutToTwipsX(format[caSize], &doc);
  if (format[caKerning] > 0) format[caKerning] = LayoutToTwipsX(format[caKerning], &doc);
}

int32_t InternedCharFormatCount(const TDoc& doc) {
  return doc.CharFormatTable.Count() / static_cast<int32_t>(sizeof(TCharFormat));
}

// ---- The paragraph's lines ----

void ReleaseLines(TPar& par) {
  if (!par.Lines) return;
  for (int32_t i = 0; i < par.Lines->Count(); ++i) PutLine(LineOf(par, i));
  par.Lines->Clear();
}

int32_t LineAtOffset(const TPar& par, int32_t p, int32_t lowest, bool preferPrevious) {
  const int32_t n = par.LineCount();
  if (n == 0) return -1;
  int32_t low = std::clamp(lowest, 0, n - 1);
  int32_t high = n - 1;
  int32_t middle = low;
  while (low <= high) {
    middle = (low + high) / 2;
    const TLine& line = *LineOf(par, middle);
    if (p < line.FirstPos) {
      high = middle - 1;
    } else if (p >= line.FirstPos + line.Count) {
      low = middle + 1;
    } else {
      if (middle > lowest && middle > 0 && p == line.FirstPos &&
          (preferPrevious || !LineOf(par, middle - 1)->EndsWithBreak()))
        return middle - 1;
      return middle;
    }
  }
  return middle;
}

namespace {

class TLineLayout final : public IParLayout {
 public:
  void ReleaseLines(TPar& par) override { qv::ReleaseLines(par); }
  void BuildLines(TPar& par, int32_t firstLine, int32_t widthPixels) override {
    qv::BuildLines(par, firstLine, widthPixels);
  }
  bool IsDraftView(const TPar& par) const override {
    return par.Document && par.Document->ViewMode != vmPrintLayout;
  }
  int32_t LayoutWidthPixels(const TPar& par, int32_t twips) const override {
    return par.Document ? TwipsToLayoutUnits(*par.Document, twips) : TwipsToLayoutY(twips, nullptr);
  }
};

}  // namespace

IParLayout& LineLayout() {
  static TLineLayout layout;
  return layout;
}

}  // namespace qv
