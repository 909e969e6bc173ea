// Rendered glyphs kept for drawing text: the coverage of each (font, character) drawn, bounded
// by bytes, the least recently used dropped first.
//
// - A glyph handed out stays where it is until the next Trim. The drawing layer trims before
//   each run of text, so the glyphs of the run being drawn never move, even when one run holds
//   more than the bound (the cache then holds more until the next run).
// - The cache holds each font while it keeps any of its glyphs, so a font's address is never
//   reused by another font while glyphs are filed under it. A font asked for again is the same
//   object (the font systems keep one per description), so its glyphs are found again.
// - Nothing is drawn for a character whose glyph is empty (a space); that answer is kept too.
// - Each glyph kept has its coverage runs built (gdi::BuildCoverageRuns), counted in its bytes.
// Used from the user-interface thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/fonts/Fonts.h"
#include "platform/gdi/GdiText.h"

namespace qv::fonts {

class TGlyphCache {
 public:
  static constexpr size_t kDefaultLimit = size_t{16} << 20;
  // What one kept glyph costs beyond its coverage bytes (list node, index entry).
  static constexpr size_t kEntryOverhead = 128;

  explicit TGlyphCache(size_t limit = kDefaultLimit) : limit_(limit) {}
  TGlyphCache(const TGlyphCache&) = delete;
  TGlyphCache& operator=(const TGlyphCache&) = delete;

  // The glyph the font draws for ch, rendered on the first request; nullptr when it draws
  // nothing.
  const gdi::TGlyphBitmap* Glyph(const std::shared_ptr<IFont>& font, char32_t ch);
  // Drops the least recently used glyphs until the bytes held are within the limit.
  void Trim();
  // Sets the limit and trims to it.
  void SetLimit(size_t bytes);
  void Clear();

  size_t Limit() const { return limit_; }
  size_t Bytes() const { return bytes_; }
  size_t Count() const { return entries_.size(); }
  size_t FontCount() const { return fonts_.size(); }
  // Glyphs found and glyphs rendered since the last reset.
  TAdvanceCacheStats Stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

 private:
  struct TKey {
    const IFont* Font;
    char32_t Ch;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& k) const {
      return std::hash<const void*>()(k.Font) ^ (static_cast<size_t>(k.Ch) * 0x9E3779B97F4A7C15ull);
    }
  };
  struct TEntry {
    TKey Key;
    bool Drawn = false;
    size_t Bytes = 0;
    gdi::TGlyphBitmap Glyph;
  };
  struct TFontUse {
    std::shared_ptr<IFont> Font;
    size_t Glyphs = 0;
  };
  using TList = std::list<TEntry>;

  void DropLast();

  size_t limit_;
  size_t bytes_ = 0;
  TList entries_;  // most recently used first
  std::unordered_map<TKey, TList::iterator, THash> index_;
  std::unordered_map<const IFont*, TFontUse> fonts_;
  TAdvanceCacheStats stats_;
};

// The cache the installed font renderer draws from.
TGlyphCache& GlyphCache();

}  // namespace qv::fonts
