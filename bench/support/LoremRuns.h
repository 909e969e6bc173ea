// The long benchmark document's kind of text, for the benchmarks that build it in memory: the
// generator's word list, its random sequence and its runs of 1 to 12 words with bold, italic,
// underline, font, size and superscript changes.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "../../tests/document/DocBuilder.h"

namespace bench {

inline const char* const kLoremWords[] = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua", "enim",
    "ad", "minim", "veniam", "quis", "nostrud", "exercitation", "ullamco", "laboris", "nisi",
    "aliquip", "ex", "ea", "commodo", "consequat", "duis", "aute", "irure", "in",
    "reprehenderit", "voluptate", "velit", "esse", "cillum", "fugiat", "nulla", "pariatur",
    "excepteur", "sint", "occaecat", "cupidatat", "non", "proident", "sunt", "culpa", "qui",
    "officia", "deserunt", "mollit", "anim", "id", "est", "laborum", "document", "paragraph",
    "section", "column", "footnote", "header", "footer", "style", "table"};

struct TLoremRandom {
  uint32_t Seed = 12345;
  uint32_t Next() { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; }
  double Real() { return Next() / 32768.0; }
  int32_t Between(int32_t a, int32_t b) { return a + static_cast<int32_t>(Next() % (b - a + 1)); }
  const char* Word() { return kLoremWords[Next() % std::size(kLoremWords)]; }
};

// One run of 1 to 12 words with the generator's mix of formats, reset afterwards; arial is the
// font index of the second face.
inline void AddLoremRun(qv::test::TStreamBuilder& p, TLoremRandom& r, int32_t arial) {
  using namespace qv;
  std::string words;
  for (int32_t n = r.Between(1, 12); n > 0; --n) {
    words += r.Word();
    words += ' ';
  }
  const double kind = r.Real();
  std::vector<int32_t> set;
  if (kind < .10) set.push_back(caBold);
  else if (kind < .18) set.push_back(caItalic);
  else if (kind < .22) set.push_back(caUnderline);
  else if (kind < .25) set = {caBold, caItalic};
  const bool font = r.Real() < .06;
  const bool size = r.Real() < .05;
  const bool super = r.Real() < .02;
  for (int32_t a : set) p.Attr(a, 1);
  if (font) p.Attr(caFont, arial);
  if (size) p.Attr(caSize, 18 + 2 * static_cast<int32_t>(r.Next() % 3));
  if (super) p.Attr(caScript, 1);
  p.Run(words);
  for (int32_t a : set) p.Attr(a, 0);
  if (font) p.Attr(caFont, DefaultCharFormat()[caFont]);
  if (size) p.Attr(caSize, 24);
  if (super) p.Attr(caScript, 0);
}

}  // namespace bench
