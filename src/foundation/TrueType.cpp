/*
 * Parses font files and font tables from their raw bytes. ListInstalledFontFiles opens each
 * installed file, reads its family names and style bits, and fills two linked lists: the object of
 * a family row is an index into files, and the object of a file row is its style.
 * FontCmapCharacters lists the characters a font maps, taking its bytes through a reader function
 * so that the source can vary. UnicodeBlockIndex looks a code up in a fixed table. A read that
 * fails skips the part concerned and keeps what was gathered before.
 */
#include "foundation/TrueType.h"

#include <algorithm>
#include <fstream>

#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// The high half is widened to unsigned before the shift; as a promoted int, a value of 0x8000 or
// more would overflow its sign bit.
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(Be16(p)) << 16) | Be16(p + 2);
}

// Must stay in ascending order without overlaps, since UnicodeBlockIndex searches it by halves.
// Gaps are allowed, as between 0x07BF and 0x0900. A row's position is the index callers receive,
// so inserting a row shifts the later ones, and kUnicodeBlockCount must match the rows or
// zero-filled entries at the end would break the search.
constexpr std::array<TUnicodeBlock, kUnicodeBlockCount> kBlocks = {{
    {0x0020, 0x007F, "Basic Latin"},
    {0x0080, 0x00FF, "Latin-1"},
    {0x0100, 0x017F, "Latin Extended-A"},
    {0x0180, 0x024F, "Latin Extended-B"},
    {0x0250, 0x02AF, "IPA Extensions"},
    {0x02B0, 0x02FF, "Spacing Modifier Letters"},
    {0x0300, 0x036F, "Combining Diacritical Marks"},
    {0x0370, 0x03FF, "Greek and Coptic"},
    {0x0400, 0x04FF, "Cyrillic"},
    {0x0500, 0x052F, "Cyrillic Supplementary"},
    {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},
    {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"},
    {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},
    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},
    {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},
    {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},
    {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},
    {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul Jamo"},
    {0x1200, 0x137F, "Ethiopic"},
    {0x1380, 0x139F, "Ethiopic Supplement"},
    {0x13A0, 0x13FF, "Cherokee"},
    {0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics"},
    {0x1680, 0x169F, "Ogham"},
    {0x16A0, 0x16FF, "Runic"},
    {0x1700, 0x171F, "Tagalog"},
    {0x1720, 0x173F, "Hanunoo"},
    {0x1740, 0x175F, "Buhid"},
    {0x1760, 0x177F, "Tagbanwa"},
    {0x1780, 0x17FF, "Khmer"},
    {0x1800, 0x18AF, "Mongolian"},
    {0x1900, 0x194F, "Limbu"},
    {0x1950, 0x197F, "Tai Le"},
    {0x1980, 0x19DF, "New Tai Lue"},
    {0x19E0, 0x19FF, "Khmer Symbols"},
    {0x1A00, 0x1A1F, "Buginese"},
    {0x1D00, 0x1D7F, "Phonetic Extensions"},
    {0x1D80, 0x1DBF, "Phonetic Extensions Supplement"},
    {0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"},
    {0x1E00, 0x1EFF, "Latin Extended Additional"},
    {0x1F00, 0x1FFF, "Greek Extended"},
    {0x2000, 0x206F, "General Punctuation"},
    {0x2070, 0x209F, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, "Currency Symbols"},
    {0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"},
    {0x2100, 0x214F, "Letterlike Symbols"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Mathematical Operators"},
    {0x2300, 0x23FF, "Miscellaneous Technical"},
    {0x2400, 0x243F, "Control Pictures"},
    {0x2440, 0x245F, "Optical Character Recognition"},
    {0x2460, 0x24FF, "Enclosed Alphanumerics"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x2580, 0x259F, "Block Elements"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"},
    {0x27F0, 0x27FF, "Supplemental Arrows-A"},
    {0x2800, 0x28FF, "Braille Patterns"},
    {0x2900, 0x297F, "Supplemental Arrows-B"},
    {0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"},
    {0x2A00, 0x2AFF, "Supplemental Mathematical Operators"},
    {0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"},
    {0x2C00, 0x2C5F, "Glagolitic"},
    {0x2C80, 0x2CFF, "Coptic"},
    {0x2D00, 0x2D2F, "Georgian Supplement"},
    {0x2D30, 0x2D7F, "Tifinagh"},
    {0x2D80, 0x2DDF, "Ethiopic Extended"},
    {0x2E00, 0x2E7F, "Supplemental Punctuation"},
    {0x2E80, 0x2EFF, "CJK Radicals Supplement"},
    {0x2F00, 0x2FDF, "Kangxi Radicals"},
    {0x2FF0, 0x2FFF, "Ideographic Description Characters"},
    {0x3000, 0x303F, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, "Hiragana"},
    {0x30A0, 0x30FF, "Katakana"},
    {0x3100, 0x312F, "Bopomofo"},
    {0x3130, 0x318F, "Hangul Compatibility Jamo"},
    {0x3190, 0x319F, "Kanbun"},
    {0x31A0, 0x31BF, "Bopomofo Extended"},
    {0x31C0, 0x31EF, "CJK Strokes"},
    {0x31F0, 0x31FF, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, "CJK Compatibility"},
    {0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"},
    {0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"},
    {0x4E00, 0x9FFF, "CJK Unified Ideographs"},
    {0xA000, 0xA48F, "Yi Syllables"},
    {0xA490, 0xA4CF, "Yi Radicals"},
    {0xA700, 0xA71F, "Modifier Tone Letters"},
    {0xA800, 0xA82F, "Syloti Nagri"},
    {0xAC00, 0xD7AF, "Hangul Syllables"},
    {0xD800, 0xDB7F, "High Surrogates"},
    {0xDB80, 0xDBFF, "High Private Use Surrogates"},
    {0xDC00, 0xDFFF, "Low Surrogates"},
    {0xE000, 0xF8FF, "Private Use Area"},
    {0xF900, 0xFAFF, "CJK Compatibility Ideographs"},
    {0xFB00, 0xFB4F, "Alphabetic Presentation Forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE00, 0xFE0F, "Variation Selectors"},
    {0xFE10, 0xFE1F, "Vertical Forms"},
    {0xFE20, 0xFE2F, "Combining Half Marks"},
    {0xFE30, 0xFE4F, "CJK Compatibility Forms"},
    {0xFE50, 0xFE6F, "Small Form Variants"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
    {0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"},
}};

// Positioned reads of a file; a read past its end fails.
class TFontFile {
 public:
  // A file that cannot be opened keeps size 0 and a failed stream, so every later Read returns
  // false and callers need no separate check.
  explicit TFontFile(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<uint64_t>(in_.tellg());
    }
  }
  bool Read(uint64_t offset, void* buffer, uint32_t count) {
    // Comparing with size_ - offset avoids the overflow that offset + count could cause. With a
    // size of 100, offset 96 and count 8, 8 exceeds the 4 bytes left and the read is refused
    // before the stream is touched, so later reads still work.
    if (!in_ || offset > size_ || count > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(buffer), count);
    return static_cast<bool>(in_);
  }
  bool U16(uint64_t offset, uint16_t& v) {
    uint8_t b[2];
    if (!Read(offset, b, 2)) return false;
    v = Be16(b);
    return true;
  }
  bool U32(uint64_t offset, uint32_t& v) {
    uint8_t b[4];
    if (!Read(offset, b, 4)) return false;
    v = Be32(b);
    return true;
  }
  uint64_t Size() const { return size_; }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

bool IsSfntVersion(uint32_t v) {
  return v == 0x00010000u || v == 0x4F54544Fu;  // "OTTO"
}

// Offset of a table of the font at fontOffset, the directory searched from its last entry.
bool FindTable(TFontFile& f, uint64_t fontOffset, uint32_t tag, uint64_t& offset) {
  uint16_t count = 0;
  if (!f.U16(fontOffset + 4, count)) return false;
  for (int i = count - 1; i >= 0; --i) {
    // The directory follows a 12-byte header, with 16 bytes per entry: the tag comes first and the
    // table offset 8 bytes in. For a font at 0, entry 2 starts at 44 and its offset field at 52.
    // The offset found counts from the start of the file, not from fontOffset, which matters for
    // fonts inside a collection.
    const uint64_t entry = fontOffset + 12 + 16 * static_cast<uint64_t>(i);
    uint32_t t = 0, off = 0;
    if (!f.U32(entry, t) || !f.U32(entry + 8, off)) return false;
    if (t == tag) {
      offset = off;
      return true;
    }
  }
  return false;
}

// Gathers the distinct family names first and adds rows only at the end, so a font without a
// usable name leaves both lists unchanged.
void ReadTrueTypeNames(TFontFile& f, uint64_t fontOffset, const std::string& path,
                       TStringList& families, TStringList& files) {
  uint64_t name = 0;
  if (!FindTable(f, fontOffset, fonts::kTableName, name)) return;
  uint16_t count = 0, storage = 0;
  if (!f.U16(name + 2, count) || !f.U16(name + 4, storage)) return;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t rec[12];
    // Name records are 12 bytes each and start 6 bytes into the table. Once one lies past the end
    // of the file the later ones do too, so the loop stops; an unreadable string below costs only
    // its own record.
    if (!f.Read(name + 6 + 12 * static_cast<uint64_t>(i), rec, 12)) break;
    const uint16_t encoding = Be16(rec + 2), nameId = Be16(rec + 6), length = Be16(rec + 8),
                   offset = Be16(rec + 10);
    // An empty string has nothing to give; an offset of 0 is the first string of the storage.
    if (nameId != 1 || length == 0) continue;
    std::string bytes(length, '\0');
    if (!f.Read(name + storage + offset, bytes.data(), length)) continue;
    std::string text;
    // Encoding 1 is taken as big-endian UTF-16 and converted to the ANSI code page; other
    // encodings are used as plain bytes. An odd last byte is dropped: 5 bytes give two characters.
    if (encoding == 1) {
      std::u16string wide;
      for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        wide.push_back(static_cast<char16_t>((static_cast<uint8_t>(bytes[k]) << 8) |
                                             static_cast<uint8_t>(bytes[k + 1])));
      text = WideToMultiByte(CP_ACP, wide);
    } else {
      text = bytes;
    }
    text = text.substr(0, text.find('\0'));
    // The same family name often appears in several records, one per language or platform, and
    // should be listed once.
    if (!text.empty() && std::find(names.begin(), names.end(), text) == names.end())
      names.push_back(text);
  }
  if (names.empty()) return;
  uint16_t macStyle = 0;
  uint64_t head = 0;
  // Without a readable head table macStyle stays 0, which counts as the regular style.
  if (FindTable(f, fontOffset, fonts::kTableHead, head)) f.U16(head + 44, macStyle);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // The low two bits are bold (1) and italic (2), giving styles 0 to 3. Each name gets a file
    // row of its own, even when several names share one path.
    const int32_t file = files.AddObject(path, IntObject(macStyle & 3));
    families.AddObject(*it, IntObject(file));
  }
}

}  // namespace

bool ReadFontTable(fonts::IFont& font, uint32_t offset, void* buffer, uint32_t count) {
  // A short read counts as failure, so the parser never works on a partly filled buffer.
  return font.FontData(fonts::kTableCmap, offset, buffer, count) == count;
}

// Reads the segments of the first cmap record for platform 3 with encoding 0 or 1, provided its
// subtable is of format 4, and expands them into single codes. The list follows the order of the
// segments. When found is false the list is not empty but holds the fallback range.
void FontCmapCharacters(const TFontTableReader& read, std::vector<uint32_t>& list, bool& found) {
  list.clear();
  found = false;
  std::vector<uint16_t> starts, ends;
  uint8_t header[4];
  if (read(0, header, 4)) {
    const uint16_t tables = Be16(header + 2);
    for (uint32_t i = 0; i < tables; ++i) {
      uint8_t rec[8];
      if (!read(4 + 8 * i, rec, 8)) break;
      const uint16_t platform = Be16(rec), encoding = Be16(rec + 2);
      if (platform != 3 || encoding > 1) continue;
      const uint32_t sub = Be32(rec + 4);
      uint8_t word[2];
      // In format 4 the word at 6 is twice the segment count, the end codes start at 14, and a
      // 2-byte pad separates them from the start codes. With 3 segments the ends fill bytes 14 to
      // 19, the pad 20 and 21, and the starts begin at 22.
      if (read(sub, word, 2) && Be16(word) == 4 && read(sub + 6, word, 2)) {
        const uint32_t segments = Be16(word) / 2;
        std::vector<uint8_t> e(segments * 2), s(segments * 2);
        if (segments > 0 && read(sub + 14, e.data(), segments * 2) &&
            read(sub + 16 + segments * 2, s.data(), segments * 2)) {
          for (uint32_t k = 0; k < segments; ++k) {
            ends.push_back(Be16(&e[2 * k]));
            starts.push_back(Be16(&s[2 * k]));
          }
          found = true;
        }
      }
      break;  // later records are not looked at
    }
  }
  if (!found) {
    // Stands in for a missing table: codes 0 to 255 plus the usual closing segment. After the
    // filters below this leaves 190 characters, from 32 to 127 and from 161 to 255 without 173.
    starts = {0, 0xFFFF};
    ends = {255, 0xFFFF};
  }
  // Each code once, however the segments overlap: next[c] leads to the first code at or
  // after c not yet taken (path halving), so every code is visited once in all and the work
  // is bounded by 65,536 codes plus the segments the table really holds.
  std::vector<uint32_t> next(0x10001);
  for (uint32_t c = 0; c <= 0x10000; ++c) next[c] = c;
  // Finds where a segment still has something to add: once 65 to 70 are taken, a segment of 68 to
  // 72 starts at 71.
  auto firstFree = [&next](uint32_t c) {
    while (next[c] != c) {
      next[c] = next[next[c]];
      c = next[c];
    }
    return c;
  };
  for (size_t k = 0; k < starts.size(); ++k) {
    const uint32_t start = starts[k], end = ends[k];
    // Segments wholly below the space character are control codes, and one ending at 0xFFFF is
    // treated as the closing marker whatever its start. A segment that only begins below 32 is cut
    // to start there, and one whose start exceeds its end yields nothing.
    if ((start < 32 && end < 32) || end == 0xFFFF) continue;
    for (uint32_t c = firstFree(std::max<uint32_t>(32, start)); c <= end; c = firstFree(c)) {
      // Leaves out the codes from 0x80 to the no-break space at 0xA0, and the soft hyphen 0xAD.
      // They are still marked as taken below, so the loop moves past them.
      if (!(c >= 0x80 && c <= 0xA0) && c != 0xAD) list.push_back(c);
      next[c] = c + 1;
    }
  }
}

void FontCmapCharacters(fonts::IFont& font, std::vector<uint32_t>& list, bool& found) {
  FontCmapCharacters([&font](uint32_t offset, void* buffer,
                             uint32_t count) { return ReadFontTable(font, offset, buffer, count); },
                     list, found);
}

const std::array<TUnicodeBlock, kUnicodeBlockCount>& UnicodeBlocks() {
  return kBlocks;
}

// Halves the range until a block contains the code. A code in a gap, such as 0x07C5, or above the
// last block, such as 0x1F600, empties the range and gives kNoUnicodeBlock.
uint32_t UnicodeBlockIndex(uint32_t codePoint) {
  int lo = 0, hi = kUnicodeBlockCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (codePoint < kBlocks[mid].First)
      hi = mid - 1;
    else if (codePoint > kBlocks[mid].Last)
      lo = mid + 1;
    else
      return static_cast<uint32_t>(mid);
  }
  return kNoUnicodeBlock;
}

bool IsPrivateUseChar(uint32_t codePoint) {
  return codePoint >= 0xE000 && codePoint <= 0xF8FF;
}

// Works in two passes: first every readable file adds its rows, then families are grouped and
// completed. Rows are only appended to files, so the indexes kept in families stay valid while
// families is sorted and inserted into; reordering files afterwards would break them.
void ListInstalledFontFiles(TStringList& families, TStringList& files) {
  for (const std::string& path : fonts::FontSystem().FontFiles()) {
    TFontFile f(path);
    uint8_t head[12];
    if (!f.Read(0, head, 12)) continue;
    const uint32_t tag = Be32(head);
    if (IsSfntVersion(tag)) {
      ReadTrueTypeNames(f, 0, path, families, files);
    } else if (tag == 0x74746366u) {  // "ttcf"
      const uint32_t fonts = Be32(head + 8);
      // The count comes from the file and may be damaged, so the loop also ends where the offsets
      // would leave the file: 100 bytes allow at most 22 of them.
      for (uint32_t i = 0; i < fonts && 12 + 4 * static_cast<uint64_t>(i) < f.Size(); ++i) {
        uint32_t offset = 0, version = 0;
        if (!f.U32(12 + 4 * static_cast<uint64_t>(i), offset)) break;
        if (f.U32(offset, version) && IsSfntVersion(version))
          ReadTrueTypeNames(f, offset, path, families, files);
      }
    }
  }
  // Every family gets its four styles.
  families.Sort();
  int32_t i = 0;
  while (i < families.GetCount()) {
    // Rows i up to j - 1 form one family. The sort above is what brings equal names together;
    // without it a family could be completed several times.
    int32_t j = i + 1;
    while (j < families.GetCount() &&
           families.CompareStrings(families.Strings(i).c_str(), families.Strings(j).c_str()) == 0)
      ++j;
    bool present[4] = {};
    int32_t lowest = -1;
    // 4 is above every real style, so the first row always sets lowest and it cannot remain -1. On
    // a tie the earlier row wins.
    intptr_t lowestStyle = 4;
    for (int32_t k = i; k < j; ++k) {
      const int32_t file = static_cast<int32_t>(ObjectInt(families.GetObject(k)));
      const intptr_t style = ObjectInt(files.GetObject(file)) & 3;
      present[style] = true;
      if (style < lowestStyle) {
        lowestStyle = style;
        lowest = file;
      }
    }
    const std::string name = families.Strings(i);
    int32_t insertAt = j;
    for (int style = 0; style < 4; ++style) {
      if (present[style]) continue;
      // A missing style borrows the path of the lowest style present. A family with only bold (1)
      // and bold italic (3) gets rows for 0 and 2 that both point to the bold file.
      const int32_t file = files.AddObject(files.Strings(lowest), IntObject(style));
      families.InsertObject(insertAt++, name, IntObject(file));
    }
    // Continues after the added rows: a family at rows 4 and 5 that gained two rows is followed by
    // row 8.
    i = insertAt;
  }
  // Set only after the inserts at chosen positions. Each new row went to the end of its own group,
  // so the order already holds.
  families.SetSorted(true);
}

}  // namespace qv
