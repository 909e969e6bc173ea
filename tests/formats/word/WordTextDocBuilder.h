// Builds Word binary documents with text for the reader's tests: the characters of the
// stories as pieces, one CHPX and one PAPX page of formatting runs, the piece table and the
// PLCs of marks, over TWordDocBuilder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WordDocBuilder.h"

namespace qv::test {

// A formatting run: its first and limit character positions (in the text as built) and its
// property bytes (CHPX: modifiers; PAPX: style number and modifiers).
struct TTextRun {
  uint32_t First = 0;
  uint32_t Limit = 0;
  std::string Props;
};

// A piece: its characters (one byte each for 8-bit pieces, UTF-16 otherwise) and its prm.
struct TTextPiece {
  std::u16string Text;
  bool EightBit = true;
  uint16_t Prm = 0;
};

// An FKP page (512 bytes): the runs' limits, one offset byte per run (paragraph pages: a
// 13-byte BX, 7 in Word 6) and the property records from the page's end.
inline std::string FkpPage(const std::vector<TTextRun>& runs, uint32_t fcBase, bool paragraphs, bool word6 = false,
                           uint32_t charSize = 1) {
  std::string page(512, '\0');
  const size_t crun = runs.size();
  for (size_t i = 0; i < crun; ++i) PutU32(page, 4 * i, fcBase + runs[i].First * charSize);
  PutU32(page, 4 * crun, fcBase + (crun ? runs.back().Limit * charSize : 0));
  const size_t entry = paragraphs ? (word6 ? 7 : 13) : 1;
  size_t top = 511;
  for (size_t i = 0; i < crun; ++i) {
    const std::string& props = runs[i].Props;
    if (props.empty() && !paragraphs) continue;
    std::string record;
    if (paragraphs) {
      const size_t cb = (props.size() + 2) / 2;
      record = std::string(1, static_cast<char>(cb)) + props;
      record.resize(1 + 2 * cb, '\0');
    } else {
      record = std::string(1, static_cast<char>(props.size())) + props;
    }
    top = (top - record.size()) & ~size_t{1};
    page.replace(top, record.size(), record);
    page[4 * (crun + 1) + entry * i] = static_cast<char>(top / 2);
  }
  page[511] = static_cast<char>(crun);
  return page;
}

struct TTextDocBuilder {
  TWordDocBuilder Doc;
  std::vector<TTextPiece> Pieces;
  std::vector<std::string> Prcs;  // property lists pieces refer to
  std::vector<TTextRun> CharRuns, ParRuns;
  std::array<uint32_t, 7> StoryLengths{};  // main, footnotes, headers, annotations, endnotes, boxes, header boxes
  bool Complex = true;
  std::string Data;  // the "Data" stream (pictures)
  // Each piece's fc as written (for tests that look at the bytes).
  std::vector<uint32_t> PieceFcs;

  std::string Build() {
    TWordDocBuilder b = Doc;
    const bool word6 = b.Word6;
    // The text: each piece's bytes from offset 1536 on, then padding to a page.
    std::string text;
    PieceFcs.clear();
    for (const TTextPiece& p : Pieces) {
      PieceFcs.push_back(static_cast<uint32_t>(1536 + b.Main.size() + text.size()));
      for (char16_t c : p.Text) {
        if (p.EightBit)
          text += static_cast<char>(c);
        else
          text += U16(c);
      }
    }
    // Runs are given in character positions of the first piece's encoding.
    const uint32_t textFc = static_cast<uint32_t>(1536 + b.Main.size());
    const uint32_t charSize = Pieces.empty() || Pieces[0].EightBit ? 1 : 2;
    b.Main += text;
    b.Main.resize(((1536 + b.Main.size() + 511) / 512) * 512 - 1536, '\0');
    const uint32_t chpxPage = static_cast<uint32_t>((1536 + b.Main.size()) / 512);
    b.Main += FkpPage(CharRuns, textFc, false, word6, charSize);
    const uint32_t papxPage = chpxPage + 1;
    b.Main += FkpPage(ParRuns, textFc, true, word6, charSize);
    auto bin = [&](const std::vector<TTextRun>& runs, uint32_t page) {
      if (runs.empty()) return std::string();
      std::string s = U32(textFc + runs.front().First * charSize) + U32(textFc + runs.back().Limit * charSize);
      return s + (word6 ? U16(static_cast<uint16_t>(page)) : U32(page));
    };
    if (!CharRuns.empty()) b.Put(word6 ? 0xB8 : 0xFA, bin(CharRuns, chpxPage));
    if (!ParRuns.empty()) b.Put(word6 ? 0xC0 : 0x102, bin(ParRuns, papxPage));
    // The piece table.
    if (Complex) {
      std::string clx;
      for (const std::string& prc : Prcs) clx += std::string(1, '\1') + U16(static_cast<uint16_t>(prc.size())) + prc;
      std::string cps, pcds;
      uint32_t cp = 0;
      for (size_t i = 0; i < Pieces.size(); ++i) {
        cps += U32(cp);
        cp += static_cast<uint32_t>(Pieces[i].Text.size());
        const uint32_t fc = Pieces[i].EightBit && !word6 ? (PieceFcs[i] * 2) | 0x40000000u : PieceFcs[i];
        pcds += U16(0) + U32(fc) + U16(Pieces[i].Prm);
      }
      cps += U32(cp);
      const std::string plc = cps + pcds;
      clx += std::string(1, '\2') + U32(static_cast<uint32_t>(plc.size())) + plc;
      b.Put(word6 ? 0x160 : 0x1A2, clx);
      b.ExtraFlags |= 4;
    }
    PutU32(b.Fib, 0x18, textFc);
    static const uint16_t kLengths97[7] = {0x4C, 0x50, 0x54, 0x5C, 0x60, 0x64, 0x68};
    static const uint16_t kLengths6[7] = {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50};
    for (size_t s = 0; s < 7; ++s) PutU32(b.Fib, word6 ? kLengths6[s] : kLengths97[s], StoryLengths[s]);
    Doc.Fib = b.Fib;
    if (Data.empty()) return b.Build();
    return BuildWithData(b);
  }

  std::string BuildWithData(const TWordDocBuilder& b) const {
    std::string fib = b.Fib;
    PutU16(fib, 0, 0xA5EC);
    PutU16(fib, 2, 193);
    PutU16(fib, 0x0A, static_cast<uint16_t>(0x200 | b.ExtraFlags));
    TCompoundWriter writer;
    const std::string main = fib + b.Main;
    writer.CreateStream("WordDocument")->WriteAt(0, main.data(), main.size());
    const std::string table = b.Table.empty() ? std::string(1, '\0') : b.Table;
    writer.CreateStream("1Table")->WriteAt(0, table.data(), table.size());
    writer.CreateStream("Data")->WriteAt(0, Data.data(), Data.size());
    return writer.CommitToBytes();
  }
};

// A PLC of CPs with entries of the given bytes each.
inline std::string PlcBlock(const std::vector<uint32_t>& cps, const std::vector<std::string>& data = {}) {
  std::string s;
  for (uint32_t cp : cps) s += U32(cp);
  for (const std::string& d : data) s += d;
  return s;
}

}  // namespace qv::test
