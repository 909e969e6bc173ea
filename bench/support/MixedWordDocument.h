// The Word formats' benchmark document of about 10 MB: paragraphs of words in runs of bold,
// italic and colour, a table of three cells every hundred paragraphs and 20 pictures of 64 KB.
// Bytes counts the document's text and picture bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"

namespace bench {

using namespace qv;
using namespace qv::test;

// Bytes does double duty: it is the size handed back to the caller and the measure that ends the
// building loop. It counts characters of words and raw picture data only, so paragraph marks, cell
// ends and attributes add nothing to it.
struct TMixedBenchDocument {
  std::unique_ptr<TDoc> Doc;
  int64_t Bytes = 0;  // text and picture bytes
};

inline TMixedBenchDocument MakeMixedBenchDocument() {
  TMixedBenchDocument out;
  out.Doc = std::make_unique<TDoc>(true);
  TDoc& doc = *out.Doc;
  constexpr int32_t kPictures = 20;
  constexpr int64_t kTarget = int64_t{10} << 20;
  std::vector<TDocObject*> objects;
  for (int32_t i = 0; i < kPictures; ++i) {
    std::string bytes(65536, '\0');
    bytes.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
    // The index of the picture shifts the pattern, so no two pictures hold the same data: byte 8
    // is 24 in the first and 25 in the second.
    for (size_t b = 8; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 131 + static_cast<size_t>(i)) & 0xFF);
    auto* object = new TDocObject;
    object->Image().StoreData("", bytes.data(), bytes.size());
    object->Image().Kind = ikPng;
    object->Format.Width = object->Format.Height = 1440;
    doc.Objects.Add(object);
    objects.push_back(object);
    out.Bytes += static_cast<int64_t>(bytes.size());
  }
  std::vector<TStreamBuilder> pars;
  // Runs parallel to pars: each push to one needs a push to the other, or the nesting set at the
  // end lands on the wrong paragraphs.
  std::vector<bool> inTable;
  std::vector<TTableRow*> rows;
  uint32_t seed = 4711;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // The pictures have already used 1,310,720 of the 10,485,760 bytes, so text fills the rest. The
  // test runs once per pass, so the last pass may overshoot.
  for (int32_t p = 0; out.Bytes < kTarget; ++p) {
    // A row adds four entries to pars, three cells and the row end, so p is not an index into
    // pars.
    if (p % 100 == 99) {
      auto* row = new TTableRow;
      row->CellCount = 3;
      for (int32_t c = 0; c < 3; ++c) {
        row->Cells[static_cast<size_t>(c)].RightEdge = 3000 * (c + 1);
        TStreamBuilder cell;
        const std::string words = TDocBuilder::Words(seed, 20);
        out.Bytes += static_cast<int64_t>(words.size());
        cell.Run(words).Tag(tcCellEnd, 0, pcCellEnd);
        pars.push_back(cell);
        inTable.push_back(true);
      }
      TStreamBuilder end;
      end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
      pars.push_back(end);
      inTable.push_back(true);
      rows.push_back(row);
    }
    TStreamBuilder par;
    const int32_t runs = 4 + static_cast<int32_t>(next() % 8);
    for (int32_t r = 0; r < runs; ++r) {
      const std::string words = TDocBuilder::Words(seed, 10 + static_cast<int32_t>(next() % 60)) + " ";
      out.Bytes += static_cast<int64_t>(words.size());
      const uint32_t kind = next() % 100;
      // Of the values 0 to 99, 10 give bold, 8 italic, 8 colour and 74 plain text; 12, for
      // instance, gives italic.
      const int32_t attr = kind < 10 ? caBold : kind < 18 ? caItalic : kind < 26 ? caColor : -1;
      if (attr < 0) {
        par.Run(words);
        continue;
      }
      // Setting the default again after the words keeps the format from running on into the next
      // run.
      par.Attr(attr, attr == caColor ? 0x0000C0 : 1).Run(words).Attr(attr, DefaultCharFormat()[static_cast<size_t>(attr)]);
    }
    // Paragraph 1000 takes objects[2]; the bound stops this after the last picture.
    if (p % 500 == 0 && static_cast<size_t>(p / 500) < objects.size()) par.Picture(*objects[static_cast<size_t>(p / 500)]);
    par.Mark();
    pars.push_back(par);
    inTable.push_back(false);
  }
  SetParagraphs(doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  // Has to follow SetParagraphs, since doc.Par looks up paragraphs already in the document.
  for (size_t i = 0; i < pars.size(); ++i)
    if (inTable[i]) doc.Par(static_cast<int32_t>(i))->Format[paTableNesting] = 1;
  for (TTableRow* row : rows) doc.TableRows.Add(row);
  return out;
}

}  // namespace bench
