// The cells' texts of a table, for the content tests that edit tables.
#pragma once

#include <string>
#include <vector>

#include "document/editing/EditStandIns.h"
#include "document/structure/Tables.h"

namespace qv::test {

// Per row: the cells' texts, a cell's paragraphs joined by "|".
using CellGrid = std::vector<std::vector<std::string>>;

// The cells of the first table at or after paragraph from, row by row.
inline CellGrid TableCellTexts(const TDoc& doc, int32_t from = 1) {
  while (from < doc.ParCount() && !IsTableParagraph(doc, from)) ++from;
  CellGrid t(1);
  std::string cell;
  for (int32_t p = from; p < doc.ParCount() && IsTableParagraph(doc, p); ++p) {
    if (IsRowEndParagraph(doc, p)) {
      t.emplace_back();
      continue;
    }
    cell += ParText(doc, p);
    if (EndsWithCellMark(doc, p)) {
      t.back().push_back(cell);
      cell.clear();
    } else {
      cell += "|";
    }
  }
  t.pop_back();
  return t;
}

}  // namespace qv::test
