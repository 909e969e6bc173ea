// Line painting: what TLine::Paint (declared with the line in Lines.h) draws and the tables it
// draws from.
//
// Two targets. On the screen (document flag 3 clear) the device context is the paint
// surface's (PaintSurface): text goes through gdi, while highlights, field shading, marks and
// squiggles are written into the surface's pixels, clipped to its clip rectangle, after gdi
// output is flushed. On a device (flag 3 set: printing, previews, bitmaps of documents) only
// gdi calls on the given context are made, and no formatting mark, selection, squiggle or
// pagination square is drawn.
//
// Units: x0 and y0 are window (or device) pixels; character k of a line lies at x0 + the
// box's left inner margin + ApplyZoomPercent(CharX(k)). Underlines are collected per run as
// records and drawn once after the walk, merged across runs of equal look.
#pragma once

#include <array>
#include <cstdint>

#include "document/layout/Lines.h"
#include "document/model/Document.h"

namespace qv {

class TServiceBitmap;

// The surface that screen painting writes pixels into: the installed one, else the shared
// surface of the program (SharedServiceBitmap). Tests install their own.
TServiceBitmap* PaintSurface();
TServiceBitmap* SetPaintSurface(TServiceBitmap* surface);

// One collected underline: positions first .. end (exclusive, from the line's first
// position), where the run's text cell starts, its font's ascent and descent (pixels) and
// the character format it was drawn in. 112 bytes, 4-byte fields.
struct TUnderlineRecord {
  int32_t First = 0;
  int32_t End = 0;
  int32_t TextTop = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  TCharFormat Format{};
};
static_assert(sizeof(TUnderlineRecord) == 112, "an underline record is 112 bytes");

// The display character of each position code while formatting marks are shown (0: none).
// The fixed entries only; the spaces mark adds 32 -> 183 and 19..21 -> 149 (blank without it)
// for the line being painted.
const std::array<uint8_t, 256>& MarkGlyphs();

// Labels of breaks shown as marks: 0 page break, 1 column break, 2 + a section's break kind.
inline constexpr int32_t kBreakLabelCount = 6;
const char* BreakLabel(int32_t index);

// Tab leader characters by leader number (0 none).
inline constexpr char kTabLeaders[4] = {0, '.', '-', '_'};

}  // namespace qv
