// Documents with tables for the content tests, and a layout stand-in that numbers a table's
// rows when asked to paginate it and records what it is asked to repaint.
#pragma once

#include <string>
#include <vector>

#include "document/structure/Tables.h"
#include "document/model/DocStandIns.h"

namespace qv::test {

class TTableLayout : public TFakeLayout {
 public:
  void EnsureParagraphPaginated(TDoc& doc, int32_t par) override {
    ++Paginations;
    for (int32_t p = 0; p <= par && p < doc.ParCount(); ++p)
      if (IsTableParagraph(doc, p)) {
        TDocRange table;
        GetTableRange(doc, p, table);
        AssignTableRowIndexes(doc, p);
        p = table.End.Par;
      }
  }
  void RepaintRange(TDoc&, const TDocRange& r) override { Repainted.push_back(r); }

  int32_t Paginations = 0;
  std::vector<TDocRange> Repainted;
};

// Installs the stand-ins with the table layout in place of the fake layout.
class TTableStandIns : public TStandIns {
 public:
  TTableStandIns() { previous_ = SetDocLayout(&Tables); }
  ~TTableStandIns() { SetDocLayout(previous_); }
  TTableLayout Tables;

 private:
  IDocLayout* previous_;
};

// Builds a main text of ordinary paragraphs and table rows. Every cell holds the given
// paragraphs (one "rXcY" paragraph when none are given).
class TTableBuilder {
 public:
  TTableBuilder& Text(std::string s) {
    pars_.push_back(TextPar(s));
    table_.push_back(false);
    return *this;
  }
  // A row with its left edge and the cells' right edges; cells[i] lists cell i's paragraphs.
  TTableRow& Row(int32_t left, const std::vector<int32_t>& rights,
                 std::vector<std::vector<std::string>> cells = {}) {
    auto* row = new TTableRow;
    rows_.push_back(row);
    row->LeftEdge = left;
    row->CellCount = static_cast<int32_t>(rights.size());
    for (size_t i = 0; i < rights.size(); ++i) {
      row->Cells[i].RightEdge = rights[i];
      std::vector<std::string> texts = i < cells.size() ? cells[i] : std::vector<std::string>{};
      if (texts.empty())
        texts.push_back("r" + std::to_string(rows_.size() - 1) + "c" + std::to_string(i));
      for (size_t k = 0; k < texts.size(); ++k) {
        TStreamBuilder b;
        b.Run(texts[k]);
        if (k + 1 < texts.size())
          b.Mark();
        else
          b.Tag(tcCellEnd, 0, pcCellEnd);
        pars_.push_back(b);
        table_.push_back(true);
      }
    }
    TStreamBuilder end;
    end.Tag(tcRowEnd, row->Handle(), pcRowEnd);
    pars_.push_back(end);
    table_.push_back(true);
    return *row;
  }
  // Makes these the document's paragraphs (all main text); the document owns the rows.
  void Build(TDoc& doc) {
    SetParagraphs(doc, pars_, {static_cast<int32_t>(pars_.size()), 0, 0, 0});
    for (size_t i = 0; i < pars_.size(); ++i)
      if (table_[i]) doc.Par(static_cast<int32_t>(i))->Format[paTableNesting] = 1;
    for (TTableRow* row : rows_) doc.TableRows.Add(row);
    rows_.clear();
    ClearTableCache(doc);
  }
  ~TTableBuilder() {
    for (TTableRow* row : rows_) delete row;
  }

 private:
  std::vector<TStreamBuilder> pars_;
  std::vector<bool> table_;
  std::vector<TTableRow*> rows_;
};

inline TDocRange R(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
  TDocRange r;
  MakeDocRange(sp, so, ep, eo, r);
  return r;
}

// The ranges of a fragment as (start par, start offset, end par, end offset) quadruples.
inline std::vector<std::array<int32_t, 4>> Ranges(const TCompoundFragment& f) {
  std::vector<std::array<int32_t, 4>> v;
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TDocRange& r = f.Range(i);
    v.push_back({r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset});
  }
  return v;
}
using Q = std::vector<std::array<int32_t, 4>>;

// Selects the ranges (the caret at the last one's end, the current paragraph format the first
// one's paragraph's).
inline void SelectRanges(TDoc& doc, const Q& ranges) {
  TCompoundFragment& sel = *doc.Selection;
  sel.SetCount(static_cast<int32_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i)
    sel.Range(static_cast<int32_t>(i)) = R(ranges[i][0], ranges[i][1], ranges[i][2], ranges[i][3]);
  MakeDocPos(ranges.back()[2], ranges.back()[3], doc.Caret);
  doc.CurrentParFormat = doc.Par(ranges.front()[0])->Format;
}
// No selection, the caret at the position with its paragraph's format.
inline void PlaceCaretOnly(TDoc& doc, int32_t par, int32_t offset = 0) {
  doc.Selection->Reset();
  MakeDocPos(par, offset, doc.Caret);
  doc.CurrentParFormat = doc.Par(par)->Format;
}

}  // namespace qv::test
