// Colour reduction: pictures with at most 256 colours stored exactly as 1-, 4- or 8-bit palette
// bitmaps; reduction to 2^(n+1) colours (n = 0 .. 7) by an octree quantizer with serpentine
// error diffusion (dithering from n = 5 on), or, for at most 16 colours, by the most frequent
// colours; rotation by a quarter turn and lightening.
//
// Colour values here are 24-bit pixel values as a 24-bit DIB row holds them read as a
// little-endian integer: blue in the low byte, then green, then red (SwapRedBlue converts a
// colour value to that order and back).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"

namespace qv {

class TStrings;

// The main window's status-bar progress, as the long colour passes report it.
class IStatusProgress {
 public:
  virtual ~IStatusProgress() = default;
  virtual void SetProgress(int32_t position) = 0;
};
IStatusProgress* StatusProgress();
IStatusProgress* SetStatusProgress(IStatusProgress* progress);

// Set by the e-book writer around its calls: StoreAsPaletteBitmap stores 3 to 16 colours in
// 8 bits.
bool PaletteBitmapNo4Bit();
void SetPaletteBitmapNo4Bit(bool value);

class TOctreeNode {
 public:
  // Level 8 makes a leaf (counted in leafCount); levels 0 to 7 join their level's list.
  TOctreeNode(int level, int32_t& leafCount, TOctreeNode** reducible);
  ~TOctreeNode();
  TOctreeNode(const TOctreeNode&) = delete;
  TOctreeNode& operator=(const TOctreeNode&) = delete;

  bool IsLeaf = false;
  int32_t PixelCount = 0;
  int32_t RedSum = 0;
  int32_t GreenSum = 0;
  int32_t BlueSum = 0;
  TOctreeNode* Next = nullptr;  // the next node of the level's reducible list
  TOctreeNode* Children[8] = {};
};

class TColorQuantizer {
 public:
  explicit TColorQuantizer(int32_t maxColors);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // Every pixel of the 24-bit bitmap (rows from the last to the first, left to right).
  void AddBitmap(TBitmap& bitmap);
  // One colour; the tree is reduced while it holds more than MaxColors leaves.
  void AddPixel(uint32_t color);
  void AddColor(TOctreeNode*& node, uint32_t color, int level);
  // Merges the children of the deepest reducible node into it; false when none is left.
  bool ReduceTree();
  // One entry a leaf (depth first, children 0 to 7): the averages as blue, green, red, 0;
  // at most maxEntries.
  std::vector<gdi::RGBQUAD> GetPalette(size_t maxEntries) const;

  TOctreeNode* Root = nullptr;
  int32_t LeafCount = 0;
  TOctreeNode* Reducible[8] = {};
  int32_t MaxColors;
};

class TColorLookup {
 public:
  explicit TColorLookup(std::vector<gdi::RGBQUAD> palette);
  // The palette index nearest to the colour (sum of the channel differences; the first of
  // equal distances); the chosen colour into out. Kept per 5-5-5 cell.
  int32_t NearestIndex(int32_t r, int32_t g, int32_t b, gdi::RGBQUAD& out);
  const std::vector<gdi::RGBQUAD>& Palette() const { return palette_; }

 private:
  std::vector<gdi::RGBQUAD> palette_;
  std::vector<int16_t> cells_;
};

class TDitherer {
 public:
  TDitherer(int32_t width, TColorLookup& lookup, bool plain);
  // The palette index for the pixel at X; X moves by Direction.
  int32_t Dither(int32_t r, int32_t g, int32_t b, gdi::RGBQUAD& out);
  // Rotates the error rows and reverses the direction (serpentine order).
  void NextRow();

  int32_t Direction = 1;
  int32_t X = 0;

 private:
  int32_t* Row(int channel, int row) { return &errors_[(channel * 3 + row) * (width_ + 4)]; }

  TColorLookup& lookup_;
  int32_t width_;
  bool plain_;
  int first_ = 0;  // which of the three rows is the current one
  std::vector<int32_t> errors_;  // 3 channels x 3 rows of width + 4 cells (2 of margin a side)
};

int32_t ColorDistance(uint32_t a, uint32_t b);
uint32_t SwapRedBlue(uint32_t color);

// The distinct colours of the 24-bit bitmap into colors (stops after the row that makes them
// more than 256); a transparent bitmap adds white.
void CollectBitmapColors(TBitmap& bitmap, std::vector<uint32_t>& colors);
// Stores the bitmap as a 1-, 4- or 8-bit palette bitmap when it has at most 256 colours;
// otherwise it stays 24-bit.
void StoreAsPaletteBitmap(TBitmap& bitmap);
// A new 8-bit bitmap with a palette of 2^(n+1) entries (n clamped to 0 .. 7).
std::unique_ptr<TBitmap> ReduceBitmapColors(TBitmap& bitmap, int32_t n);
// The bitmap is made 24-bit; below n = 4 the most frequent colours form the palette.
std::unique_ptr<TBitmap> MakeCompactBitmap(TBitmap& bitmap, int32_t n);
// A quarter turn counter-clockwise (8- and 24-bit pictures; others are only resized).
void RotateBitmap90(std::unique_ptr<TBitmap>& bitmap);
// Every byte of the 24-bit picture lightened by the step (tenths toward white).
void LightenBitmap(TBitmap& bitmap, int32_t step);

}  // namespace qv
