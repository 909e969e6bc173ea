// The state of one TLine::Paint call and its steps, shared by the text walk (LinePaint.cpp)
// and the decorations and marks (LineDecorations.cpp). Internal to layout.
//
// A painter object lives for one call; the list label's nested paint makes its own, so the
// owner's pending run is never disturbed. The buffers (wide run, code backup, underline
// records) belong to the painter's nesting depth and grow without shrinking.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/layout/LinePaint.h"
#include "document/layout/Lines.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"

namespace qv {

class TServiceBitmap;

struct TPaintBuffers {
  std::vector<char16_t> Wide;         // the wide run being collected
  std::vector<uint8_t> CodeBackup;    // the line's position bytes as the paragraph holds them
  std::vector<TUnderlineRecord> Underlines;
  std::string Upper;                  // upper-cased run (small and all capitals)
  std::u16string Converted;           // an 8-bit run converted for wide output
  std::vector<int32_t> Advances;
};

class TLinePainter {
 public:
  TLinePainter(TLine& line, gdi::HDC dc, int32_t x0, int32_t y0);
  ~TLinePainter();
  TLinePainter(const TLinePainter&) = delete;
  TLinePainter& operator=(const TLinePainter&) = delete;

  void Paint();

  // ---- Shared helpers (LinePaint.cpp) ----
  int32_t Zoom(int32_t v) const { return doc_.ApplyZoomPercent(v); }
  // Window x of the boundary before character k of the line.
  int32_t XAt(int32_t k);
  void SelectRunFont();
  TColorRef RunTextColor() const;
  int32_t BaselineOffset() const;
  int32_t BaselineWithoutOffset() const;
  int32_t TextTopY() const;
  int32_t ObjectVerticalOffset() const;
  void FlushRun();
  void DrawRunAt(int32_t dx, int32_t dy, int64_t color);
  void OutputRunText(const char* bytes, const char16_t* wide, int32_t n, int32_t dx, int32_t dy);
  void PaintListLabel();
  bool FindSelectionRangesOnLine(const TCompoundFragment& fragment, int32_t& first, int32_t& last);
  void PaintTab(int32_t kind, int32_t leader);
  void PaintNoteMark();

  // ---- Decorations and marks (LineDecorations.cpp) ----
  void RecordUnderline();
  void DrawUnderlineRecords();
  void DrawMergedUnderline(size_t& next);
  bool IsWordPosition(int32_t position) const;
  void DrawUnderlineWithEffects(const TUnderlineRecord& record);
  void DrawUnderline(const TUnderlineRecord& record, int32_t dx, int32_t dy, TColorRef color);
  void PaintHighlights();
  TRect HighlightRect(int32_t a, int32_t b);
  void FillHighlight(int32_t a, int32_t b, TColorRef color);
  void PaintFieldShading();
  void PaintBarTabs();
  bool NeedsMisspellingMarks();
  void PaintMisspellings();
  void DrawSquiggle(int32_t a, int32_t b, TColorRef color);
  void TranslateMarkGlyphs();
  void EnsureMarkGlyphFont(uint8_t code);
  void PaintBreakLabel(int32_t index);
  void MarkDottedLine(int kind, int32_t x1, int32_t x2, int32_t y);
  void PaintLineBreakMark();
  void PaintOptionalHyphenMark();
  void PaintBookmarkMark(bool isStart, bool isIndexEntry);
  TColorRef MarkColor() const;
  // The active palette is the scheme's and the scheme sets a Special Symbol colour.
  bool SchemeSpecialColor() const;
  // Fills on the surface, or on the device when printing.
  void FillPixels(const TRect& rect, TColorRef color);

  // ---- The paint state ----
  TLine& line_;
  TPar& par_;
  TDoc& doc_;
  gdi::HDC dc_;
  int32_t x0_;
  int32_t y0_;
  int32_t inset_ = 0;
  bool printing_ = false;
  bool preview_ = false;
  bool specSymbols_ = false;
  uint8_t markKinds_ = 0;
  bool isLabel_ = false;
  bool greyed_ = false;
  bool specialAuto_ = true;  // the scheme's Special Symbol colour is automatic
  TColorRef cellBackground_;
  TCharFormat& format_;
  TSharedFont* font_ = nullptr;
  TServiceBitmap* surface_ = nullptr;
  uint8_t* codes_ = nullptr;         // the line's position bytes
  const uint8_t* stream_ = nullptr;  // the line's stream bytes
  int32_t streamLength_ = 0;
  int32_t count_ = 0;
  int32_t runStart_ = 0;
  int32_t runLength_ = 0;
  int32_t wideCount_ = 0;
  int32_t position_ = 0;
  int32_t extraX_ = 0;
  bool fontDirty_ = true;
  bool objectRun_ = false;
  bool symbolOverride_ = false;
  int32_t savedFont_ = 0;
  int32_t skipped_ = 0;
  int32_t objects_ = 0;
  int32_t underlineCount_ = 0;
  bool marksTranslated_ = false;
  std::array<uint8_t, 256> markGlyphs_{};
  TPaintBuffers& buffers_;
  int depth_;
};

}  // namespace qv
