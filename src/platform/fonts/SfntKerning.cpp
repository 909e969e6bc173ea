/*
 * Turns kerning stored per glyph pair into pixel amounts per pair of character codes. Both entry
 * points read big-endian fields through a bounds-checked reader, gather amounts in a map keyed by
 * code pair and return it as a flat list. The "kern" route walks the stored pairs and maps glyphs
 * back to codes. The GPOS route goes the other way: it collects the pair subtables first, then
 * asks them about each pair of codes that has glyphs.
 */
#include "platform/fonts/SfntKerning.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace qv::fonts::detail {

namespace {

// Big-endian reads that give 0 outside the table.
struct TReader {
  // Held by reference, so the table must outlive the reader.
  const std::vector<uint8_t>& Data;
  bool Has(size_t offset, size_t size) const {
    // Subtracting after the first test avoids the wrap-around that offset + size could have with a
    // huge offset.
    return offset <= Data.size() && size <= Data.size() - offset;
  }
  uint16_t U16(size_t offset) const {
    if (!Has(offset, 2)) return 0;
    return static_cast<uint16_t>((Data[offset] << 8) | Data[offset + 1]);
  }
  int16_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(size_t offset) const {
    return (static_cast<uint32_t>(U16(offset)) << 16) | U16(offset + 2);
  }
};

// Halves round away from zero: 3 units at scale 0.5 give 2 pixels, and -3 units give -2.
int32_t ToPixels(double units, double scale) {
  return static_cast<int32_t>(std::lround(units * scale));
}

// Codes of each glyph, so a glyph pair gives every code pair that draws it.
std::unordered_map<uint32_t, std::vector<uint16_t>> CodesByGlyph(
    const std::array<uint32_t, 256>& glyphs) {
  std::unordered_map<uint32_t, std::vector<uint16_t>> codes;
  for (int c = 0; c < 256; ++c)
    if (glyphs[c] != 0) codes[glyphs[c]].push_back(static_cast<uint16_t>(c));
  return codes;
}

// The map already iterates by first code, then second, so a plain copy comes out sorted.
std::vector<TKerningPair> Sorted(std::map<std::pair<uint16_t, uint16_t>, int32_t>& pairs) {
  std::vector<TKerningPair> out;
  out.reserve(pairs.size());
  for (const auto& [key, amount] : pairs) out.push_back({key.first, key.second, amount});
  return out;
}

// Coverage index of a glyph, -1 when not covered.
int CoverageIndex(const TReader& r, size_t offset, uint32_t glyph) {
  const uint16_t format = r.U16(offset);
  if (format == 1) {
    const uint16_t count = r.U16(offset + 2);
    // The binary search relies on ascending glyph numbers; unsorted data can only cause a missed
    // glyph.
    int lo = 0, hi = static_cast<int>(count) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const uint16_t g = r.U16(offset + 4 + 2 * static_cast<size_t>(mid));
      if (g == glyph) return mid;
      if (g < glyph)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  } else if (format == 2) {
    const uint16_t count = r.U16(offset + 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t rec = offset + 4 + 6 * i;
      if (!r.Has(rec, 6)) break;
      const uint16_t start = r.U16(rec), end = r.U16(rec + 2);
      // Indexes run on through a range: with start 10, end 14 and first index 3, glyph 12 has
      // index 5.
      if (glyph >= start && glyph <= end) return r.U16(rec + 4) + static_cast<int>(glyph - start);
    }
  }
  return -1;
}

// A glyph that no record lists belongs to class 0, which is a real class with its own row and
// column in the pair matrix, not an error.
uint16_t ClassOf(const TReader& r, size_t offset, uint32_t glyph) {
  const uint16_t format = r.U16(offset);
  if (format == 1) {
    const uint16_t start = r.U16(offset + 2), count = r.U16(offset + 4);
    if (glyph >= start && glyph - start < count) return r.U16(offset + 6 + 2 * (glyph - start));
  } else if (format == 2) {
    const uint16_t count = r.U16(offset + 2);
    for (size_t i = 0; i < count; ++i) {
      const size_t rec = offset + 4 + 6 * i;
      if (!r.Has(rec, 6)) break;
      if (glyph >= r.U16(rec) && glyph <= r.U16(rec + 2)) return r.U16(rec + 4);
    }
  }
  return 0;
}

// Each set bit in the low byte stands for one 16-bit field, so format 0x0005 takes 4 bytes.
size_t ValueSize(uint16_t format) {
  return 2 * static_cast<size_t>(__builtin_popcount(format & 0xFF));
}

// The XAdvance of a value record, 0 when the format has none.
int16_t XAdvance(const TReader& r, size_t offset, uint16_t format) {
  if (!(format & 0x0004)) return 0;
  // Fields are stored in bit order and absent ones take no room, so only bits 0 and 1 can precede
  // the advance. Format 0x0005 puts it 2 bytes in, format 0x0004 at the start.
  return r.S16(offset + 2 * static_cast<size_t>(__builtin_popcount(format & 0x0003)));
}

// One PairPos subtable: the adjustment of (first, second), or false when the subtable does
// not apply to the pair.
bool PairAdjustment(const TReader& r, size_t sub, uint32_t first, uint32_t second,
                    int32_t& amount) {
  const uint16_t format = r.U16(sub);
  const int cov = CoverageIndex(r, sub + r.U16(sub + 2), first);
  if (cov < 0) return false;
  const uint16_t vf1 = r.U16(sub + 4), vf2 = r.U16(sub + 6);
  // The second glyph's value is never applied, but its size is needed to step from record to
  // record. The leading 2 bytes hold the second glyph's number.
  const size_t recSize = 2 + ValueSize(vf1) + ValueSize(vf2);
  if (format == 1) {
    if (static_cast<size_t>(cov) >= r.U16(sub + 8)) return false;
    const size_t set = sub + r.U16(sub + 10 + 2 * static_cast<size_t>(cov));
    const uint16_t count = r.U16(set);
    int lo = 0, hi = static_cast<int>(count) - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const size_t rec = set + 2 + recSize * static_cast<size_t>(mid);
      const uint16_t g = r.U16(rec);
      if (g == second) {
        amount = XAdvance(r, rec + 2, vf1);
        // A listed pair counts as handled even when its amount is 0, which keeps later subtables
        // of the same lookup from being tried.
        return true;
      }
      if (g < second)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return false;
  }
  if (format == 2) {
    const uint16_t class1Count = r.U16(sub + 12), class2Count = r.U16(sub + 14);
    const uint16_t c1 = ClassOf(r, sub + r.U16(sub + 8), first);
    const uint16_t c2 = ClassOf(r, sub + r.U16(sub + 10), second);
    if (c1 >= class1Count || c2 >= class2Count) return false;
    const size_t pairSize = ValueSize(vf1) + ValueSize(vf2);
    // The matrix is stored row by row, one row per first class. With 3 second classes, 2-byte
    // records, c1 = 2 and c2 = 1, the record is number 7 and starts at sub + 16 + 14.
    const size_t rec = sub + 16 + (static_cast<size_t>(c1) * class2Count + c2) * pairSize;
    if (!r.Has(rec, pairSize)) return false;
    amount = XAdvance(r, rec, vf1);
    return true;
  }
  return false;
}

}  // namespace

std::vector<TKerningPair> KernTablePairs(const std::vector<uint8_t>& kern,
                                         const std::array<uint32_t, 256>& glyphs, double scale) {
  const TReader r{kern};
  std::map<std::pair<uint16_t, uint16_t>, int32_t> pairs;
  // An empty table also reads as 0 here, but its subtable count is then 0 and the result is empty.
  if (r.U16(0) != 0) return {};  // only the Windows form of the table
  const auto codes = CodesByGlyph(glyphs);
  const uint16_t tables = r.U16(2);
  size_t offset = 4;
  for (uint16_t t = 0; t < tables && r.Has(offset, 6); ++t) {
    const uint16_t length = r.U16(offset + 2), coverage = r.U16(offset + 4);
    // Format 0, horizontal, kerning values (not minimums), not cross-stream.
    if ((coverage >> 8) == 0 && (coverage & 0x7) == 0x1) {
      const uint16_t count = r.U16(offset + 6);
      for (size_t i = 0; i < count; ++i) {
        // Pairs follow the 6-byte subtable header and 8 more bytes, of which only the count is
        // used.
        const size_t rec = offset + 14 + 6 * i;
        if (!r.Has(rec, 6)) break;
        const auto left = codes.find(r.U16(rec));
        const auto right = codes.find(r.U16(rec + 2));
        if (left == codes.end() || right == codes.end()) continue;
        const int32_t amount = ToPixels(r.S16(rec + 4), scale);
        // Several codes may share a glyph: 2 left codes and 3 right codes yield 6 pairs. Amounts
        // from further subtables add up, each already rounded to pixels.
        for (uint16_t a : left->second)
          for (uint16_t b : right->second) pairs[{a, b}] += amount;
      }
    }
    // A length shorter than the header cannot lead to the next subtable; with 0 the same one would
    // be read again and its amounts added twice.
    if (length < 6) break;
    offset += length;
  }
  return Sorted(pairs);
}

std::vector<TKerningPair> GposPairs(const std::vector<uint8_t>& gpos,
                                    const std::array<uint32_t, 256>& glyphs, double scale) {
  const TReader r{gpos};
  if (r.U16(0) != 1) return {};
  const size_t featureList = r.U16(6), lookupList = r.U16(8);
  // Lookups of the "kern" feature, each once.
  std::vector<uint16_t> lookups;
  const uint16_t features = r.U16(featureList);
  for (size_t i = 0; i < features; ++i) {
    const size_t rec = featureList + 2 + 6 * i;
    if (!r.Has(rec, 6)) break;
    if (r.U32(rec) != MakeTableTag('k', 'e', 'r', 'n')) continue;
    const size_t feature = featureList + r.U16(rec + 4);
    const uint16_t count = r.U16(feature + 2);
    for (size_t k = 0; k < count && r.Has(feature + 4 + 2 * k, 2); ++k) {
      const uint16_t index = r.U16(feature + 4 + 2 * k);
      // Several "kern" feature records can name the same lookup, and a repeated index would add
      // its adjustment more than once.
      if (std::find(lookups.begin(), lookups.end(), index) == lookups.end())
        lookups.push_back(index);
    }
  }
  std::sort(lookups.begin(), lookups.end());
  // The pair subtables of each lookup.
  std::vector<std::vector<size_t>> subtables;
  const uint16_t lookupCount = r.U16(lookupList);
  for (uint16_t index : lookups) {
    if (index >= lookupCount) continue;
    const size_t lookup = lookupList + r.U16(lookupList + 2 + 2 * static_cast<size_t>(index));
    const uint16_t type = r.U16(lookup), count = r.U16(lookup + 4);
    std::vector<size_t> subs;
    for (size_t k = 0; k < count && r.Has(lookup + 6 + 2 * k, 2); ++k) {
      size_t sub = lookup + r.U16(lookup + 6 + 2 * k);
      if (type == 9) {  // extension
        if (r.U16(sub) != 1 || r.U16(sub + 2) != 2) continue;
        // The 32-bit offset counts from the extension subtable, not from the lookup, so it is
        // added to sub itself.
        sub += r.U32(sub + 4);
      } else if (type != 2) {
        continue;
      }
      // 16 bytes cover the fixed fields that PairAdjustment reads in the class-based format.
      if (r.Has(sub, 16)) subs.push_back(sub);
    }
    if (!subs.empty()) subtables.push_back(std::move(subs));
  }
  std::map<std::pair<uint16_t, uint16_t>, int32_t> pairs;
  // Leaves before trying up to 65,536 code pairs for nothing.
  if (subtables.empty()) return {};
  for (int a = 0; a < 256; ++a) {
    if (glyphs[a] == 0) continue;
    for (int b = 0; b < 256; ++b) {
      if (glyphs[b] == 0) continue;
      int32_t total = 0;
      // Lookups add up, while within one lookup only one subtable may contribute.
      for (const auto& subs : subtables) {
        for (size_t sub : subs) {
          int32_t amount = 0;
          if (PairAdjustment(r, sub, glyphs[a], glyphs[b], amount)) {
            total += amount;
            break;  // the first subtable of a lookup that applies
          }
        }
      }
      // Rounding waits until all lookups are summed: two adjustments of -4 units at scale 0.125
      // give -1 pixel, where rounding each would give -2. Pairs that round to 0 are left out.
      const int32_t px = ToPixels(total, scale);
      if (px != 0) pairs[{static_cast<uint16_t>(a), static_cast<uint16_t>(b)}] = px;
    }
  }
  return Sorted(pairs);
}

}  // namespace qv::fonts::detail
