/*
 * Answers glyph lookups from a hash index over a recency-ordered list, rendering on a miss. List,
 * index, font use counts and byte total change together, so an entry is always in all of them or
 * none. Lookups only add; entries leave through Trim, SetLimit or Clear.
 */
#include "platform/fonts/GlyphCache.h"

#include <utility>

namespace qv::fonts {

const gdi::TGlyphBitmap* TGlyphCache::Glyph(const std::shared_ptr<IFont>& font, char32_t ch) {
  if (!font) return nullptr;
  const TKey key{font.get(), ch};
  const auto found = index_.find(key);
  if (found != index_.end()) {
    ++stats_.Hits;
    // Splicing relinks the node without moving it, so the iterator in index_ and glyph pointers
    // already handed out stay valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->Drawn ? &found->second->Glyph : nullptr;
  }
  ++stats_.Misses;
  TGlyphImage image;
  TEntry entry;
  entry.Key = key;
  if (font->RenderGlyph(ch, image) && image.Width > 0 && image.Height > 0 &&
      image.Coverage.size() >=
          static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height)) {
    entry.Drawn = true;
    entry.Glyph.Left = image.Left;
    entry.Glyph.Top = image.Top;
    entry.Glyph.Width = image.Width;
    entry.Glyph.Height = image.Height;
    entry.Glyph.Coverage = std::move(image.Coverage);
  }
  const size_t runBytes = entry.Drawn ? gdi::BuildCoverageRuns(entry.Glyph) : 0;
  // An undrawn glyph still costs the overhead, so cached blanks count towards the limit too.
  entry.Bytes = entry.Glyph.Coverage.capacity() + runBytes + kEntryOverhead;
  entries_.push_front(std::move(entry));
  index_.emplace(key, entries_.begin());
  TFontUse& use = fonts_[key.Font];
  if (!use.Font) use.Font = font;
  ++use.Glyphs;
  bytes_ += entries_.front().Bytes;
  return entries_.front().Drawn ? &entries_.front().Glyph : nullptr;
}

void TGlyphCache::DropLast() {
  const TEntry& last = entries_.back();
  bytes_ -= last.Bytes;
  index_.erase(last.Key);
  const auto use = fonts_.find(last.Key.Font);
  // The font is released with its last glyph.
  if (use != fonts_.end() && --use->second.Glyphs == 0) fonts_.erase(use);
  // Must come last, because the reference above points into this node.
  entries_.pop_back();
}

void TGlyphCache::Trim() {
  while (bytes_ > limit_ && !entries_.empty()) DropLast();
}

void TGlyphCache::SetLimit(size_t bytes) {
  limit_ = bytes;
  Trim();
}

void TGlyphCache::Clear() {
  index_.clear();
  entries_.clear();
  fonts_.clear();
  bytes_ = 0;
}

TGlyphCache& GlyphCache() {
  static TGlyphCache cache;
  return cache;
}

}  // namespace qv::fonts
