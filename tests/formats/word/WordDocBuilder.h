// Builds small Word binary documents for the reader's tests: a FIB with the fc/lcb pairs of
// the blocks added, a table stream ("1Table", "0Table", or the main stream in the Word 6
// form), and the byte shapes of string tables, font entries, stylesheets and list tables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/CompoundFile.h"

namespace qv::test {

inline void PutU16(std::string& s, size_t at, uint16_t v) {
  if (s.size() < at + 2) s.resize(at + 2, '\0');
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void PutU32(std::string& s, size_t at, uint32_t v) {
  PutU16(s, at, static_cast<uint16_t>(v));
  PutU16(s, at + 2, static_cast<uint16_t>(v >> 16));
}
inline std::string U16(uint16_t v) {
  std::string s;
  PutU16(s, 0, v);
  return s;
}
inline std::string U32(uint32_t v) {
  std::string s;
  PutU32(s, 0, v);
  return s;
}
inline std::string Utf16(const std::u16string& text) {
  std::string s;
  for (char16_t c : text) s += U16(c);
  return s;
}

// String tables.
inline std::string SttbWide(const std::vector<std::u16string>& strings) {
  std::string s = U16(0xFFFF) + U16(static_cast<uint16_t>(strings.size())) + U16(0);
  for (const auto& t : strings) s += U16(static_cast<uint16_t>(t.size())) + Utf16(t);
  return s;
}
inline std::string Sttb8(const std::vector<std::string>& strings, bool word6) {
  std::string s = word6 ? std::string(2, '\0') : U16(static_cast<uint16_t>(strings.size())) + U16(0);
  for (const auto& t : strings) s += static_cast<char>(t.size()) + t;
  if (word6) PutU16(s, 0, static_cast<uint16_t>(s.size()));
  return s;
}

// A font entry (FFN): Word 97 with a UTF-16 name from offset 40, Word 6 with 8-bit bytes from 6.
inline std::string Ffn(const std::string& name, const std::string& alt, uint8_t charset, bool word6) {
  std::string body;
  if (word6) {
    body = std::string(6, '\0') + name + '\0';
    if (!alt.empty()) body += alt + '\0';
  } else {
    body = std::string(40, '\0');
    body += Utf16(std::u16string(name.begin(), name.end())) + U16(0);
    if (!alt.empty()) body += Utf16(std::u16string(alt.begin(), alt.end())) + U16(0);
  }
  body[0] = static_cast<char>(body.size() - 1);
  body[4] = static_cast<char>(charset);
  body[5] = static_cast<char>(alt.empty() ? 0 : name.size() + 1);
  return body;
}
inline std::string FontTable(const std::vector<std::string>& ffns, bool word6) {
  std::string s = word6 ? std::string(2, '\0') : U16(static_cast<uint16_t>(ffns.size())) + U16(0);
  for (const auto& f : ffns) s += f;
  if (word6) PutU16(s, 0, static_cast<uint16_t>(s.size()));
  return s;
}

// A style (STD) of a stylesheet.
struct TStdSpec {
  TStdSpec(int32_t sti, int32_t kind, int32_t basedOn, int32_t next, std::string name, std::string papx = {},
           std::string chpx = {}, bool empty = false)
      : Sti(sti), Kind(kind), BasedOn(basedOn), Next(next), Name(std::move(name)), Papx(std::move(papx)),
        Chpx(std::move(chpx)), Empty(empty) {}
  int32_t Sti = 4094;
  int32_t Kind = 1;  // 1 paragraph, 2 character
  int32_t BasedOn = 4095;
  int32_t Next = 0;
  std::string Name;
  std::string Papx;  // paragraph modifiers (without the style number)
  std::string Chpx;  // character modifiers
  bool Empty = false;
};

inline std::string Stylesheet(const std::vector<TStdSpec>& styles, bool word6) {
  const uint16_t base = word6 ? 8 : 10;
  std::string stshi = U16(static_cast<uint16_t>(styles.size())) + U16(base) + std::string(14, '\0');
  std::string s = U16(static_cast<uint16_t>(stshi.size())) + stshi;
  for (size_t i = 0; i < styles.size(); ++i) {
    const TStdSpec& st = styles[i];
    if (st.Empty) {
      s += U16(0);
      continue;
    }
    std::string d = U16(static_cast<uint16_t>(st.Sti & 0xFFF)) +
                    U16(static_cast<uint16_t>(st.Kind | st.BasedOn << 4)) +
                    U16(static_cast<uint16_t>((st.Kind == 1 ? 2 : 1) | st.Next << 4)) + U16(0);
    d.resize(base, '\0');
    if (word6)
      d += static_cast<char>(st.Name.size()) + st.Name + '\0';
    else
      d += U16(static_cast<uint16_t>(st.Name.size())) + Utf16(std::u16string(st.Name.begin(), st.Name.end())) + U16(0);
    auto upx = [&d](const std::string& bytes) {
      if (d.size() & 1) d += '\0';
      d += U16(static_cast<uint16_t>(bytes.size())) + bytes;
    };
    if (st.Kind == 1) upx(U16(static_cast<uint16_t>(i)) + st.Papx);
    upx(st.Chpx);
    if (d.size() & 1) d += '\0';
    s += U16(static_cast<uint16_t>(d.size())) + d;
  }
  return s;
}

// A list level (LVL): start, number format, the modifiers and the level text.
inline std::string Lvl(int32_t start, uint8_t nfc, const std::u16string& text, const std::string& papx = {},
                       const std::string& chpx = {}) {
  std::string l = U32(static_cast<uint32_t>(start));
  l += static_cast<char>(nfc);
  l.resize(28, '\0');
  l[24] = static_cast<char>(chpx.size());
  l[25] = static_cast<char>(papx.size());
  return l + papx + chpx + U16(static_cast<uint16_t>(text.size())) + Utf16(text);
}

// An LST block: the LSTFs (id, simple), then the levels of each in order.
struct TLstSpec {
  int32_t Id = 0;
  bool Simple = true;
  std::vector<std::string> Levels;  // 1 or 9 LVLs
};
inline std::string LstBlock(const std::vector<TLstSpec>& lists) {
  std::string s = U16(static_cast<uint16_t>(lists.size()));
  for (const auto& l : lists) {
    std::string lstf = U32(static_cast<uint32_t>(l.Id));
    lstf.resize(28, '\0');
    lstf[26] = l.Simple ? 1 : 0;
    s += lstf;
  }
  for (const auto& l : lists)
    for (const auto& v : l.Levels) s += v;
  return s;
}
// An LFO block: (list id, override records) per LFO; each record is the LFOLVL's eight bytes
// and, with formatting, its LVL.
struct TLfoSpec {
  int32_t Id = 0;
  std::vector<std::string> Overrides;
};
inline std::string LfoLvl(int32_t startAt, uint8_t level, bool hasStart, const std::string& lvl = {}) {
  std::string r = U32(static_cast<uint32_t>(startAt));
  r += static_cast<char>(level | (hasStart ? 0x10 : 0) | (lvl.empty() ? 0 : 0x20));
  r.resize(8, '\0');
  return r + lvl;
}
inline std::string LfoBlock(const std::vector<TLfoSpec>& lfos) {
  std::string s = U32(static_cast<uint32_t>(lfos.size()));
  for (const auto& l : lfos) {
    std::string lfo = U32(static_cast<uint32_t>(l.Id));
    lfo.resize(16, '\0');
    lfo[12] = static_cast<char>(l.Overrides.size());
    s += lfo;
  }
  for (const auto& l : lfos)
    for (const auto& o : l.Overrides) s += o;
  return s;
}

struct TWordDocBuilder {
  bool Word6 = false;
  bool OneTable = true;        // fWhichTblStm
  bool TableStream = true;     // write the table stream at all
  uint16_t ExtraFlags = 0;     // more bits of the FIB's flags word
  std::string Fib = std::string(1536, '\0');
  std::string Main;            // bytes behind the FIB (Word 6: the tables)
  std::string Table;           // the table stream (Word 97)
  std::string Summary;         // "\005SummaryInformation", when not empty

  // Puts the bytes into the table stream (Word 6: behind the FIB) and their fc/lcb at the
  // FIB offset of the file's form.
  void Put(uint16_t fcOffset, const std::string& bytes) {
    std::string& stream = Word6 ? Main : Table;
    const uint32_t fc = static_cast<uint32_t>((Word6 ? 1536 : 0) + stream.size());
    stream += bytes;
    PutU32(Fib, fcOffset, fc);
    PutU32(Fib, fcOffset + 4u, static_cast<uint32_t>(bytes.size()));
  }
  // Sets an fc/lcb pair as given.
  void SetPair(uint16_t fcOffset, uint32_t fc, uint32_t lcb) {
    PutU32(Fib, fcOffset, fc);
    PutU32(Fib, fcOffset + 4u, lcb);
  }

  std::string Build() const {
    std::string fib = Fib;
    PutU16(fib, 0, Word6 ? 0xA5DC : 0xA5EC);
    PutU16(fib, 2, Word6 ? 101 : 193);
    PutU16(fib, 0x0A, static_cast<uint16_t>((OneTable ? 0x200 : 0) | ExtraFlags));
    TCompoundWriter writer;
    const std::string main = fib + Main;
    writer.CreateStream("WordDocument")->WriteAt(0, main.data(), main.size());
    if (!Word6 && TableStream) {
      std::string table = Table.empty() ? std::string(1, '\0') : Table;
      writer.CreateStream(OneTable ? "1Table" : "0Table")->WriteAt(0, table.data(), table.size());
    }
    if (!Summary.empty())
      writer.CreateStream(u"\005SummaryInformation")->WriteAt(0, Summary.data(), Summary.size());
    return writer.CommitToBytes();
  }
};

}  // namespace qv::test
