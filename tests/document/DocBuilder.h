// Builds documents for the tests and the benchmarks: paragraphs of runs with attribute tags,
// tabs, breaks, fields and objects, paragraph formats (indents, alignment, tab stops), list
// label paragraphs made by hand, table rows (row formats, merges, header rows, borders,
// heights) and footnotes and endnotes numbered automatically. Paragraphs use the text builder
// of the model's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/Document.h"
#include "model/DocStandIns.h"
#include "model/StreamBuilder.h"

namespace qv::test {

// One paragraph under construction: its text and its format.
class TParBuilder : public TStreamBuilder {
 public:
  TParBuilder() : Format(DefaultParFormat()) {}
  TParBuilder& Text(std::string_view s) {
    Run(s);
    return *this;
  }
  TParBuilder& Tab() {
    Special(pcTab);
    return *this;
  }
  TParBuilder& LineBreak() {
    Special(pcLineBreak);
    return *this;
  }
  TParBuilder& PageBreak() {
    Special(pcPageBreak);
    return *this;
  }
  TParBuilder& Char(uint8_t posCode) {
    Special(posCode);
    return *this;
  }
  TParBuilder& Pic(const TDocObject& object) {
    Picture(object);
    return *this;
  }
  TParBuilder& Open(const TField& field) {
    FieldStart(field);
    return *this;
  }
  TParBuilder& Close(const TField& field) {
    FieldEnd(field);
    return *this;
  }
  TParBuilder& Set(int32_t attr, int32_t value) {
    Attr(attr, value);
    return *this;
  }
  // A paragraph format attribute.
  TParBuilder& Para(int32_t attr, int32_t value) {
    Format[attr] = value;
    return *this;
  }
  TParBuilder& Indents(int32_t left, int32_t first) {
    Format[paLeftIndent] = left;
    Format[paFirstIndent] = first;
    return *this;
  }
  TParBuilder& Align(int32_t alignment) {
    Format[paAlignment] = alignment;
    return *this;
  }
  // The paragraph's own tab stops (position twips, kind, leader).
  TParBuilder& Stops(const std::vector<TTabStop>& stops) {
    TTabTable table;
    for (const TTabStop& s : stops) table.Add(PackTabStop(s.Position, s.Kind, s.Leader));
    table.Sort();
    Format[paTabs] = TabManager().Intern(table);
    return *this;
  }
  TParBuilder& End() {
    Mark();
    return *this;
  }
  TParFormat Format;
};

class TDocBuilder {
 public:
  TDocBuilder() = default;
  TDocBuilder(const TDocBuilder&) = delete;
  TDocBuilder& operator=(const TDocBuilder&) = delete;

  TParBuilder& Par() {
    pars_.emplace_back();
    return pars_.back();
  }
  // A paragraph of plain text ending with a mark.
  TParBuilder& Par(std::string_view text) { return Par().Text(text).End(); }
  int32_t Count() const { return static_cast<int32_t>(pars_.size()); }

  // A table row: its left edge and the cells' right edges; cells[i] lists cell i's paragraphs
  // (one "rXcY" paragraph when none are given; {""} is the single empty paragraph of a merge
  // continuation). Rows of one table follow each other; set the row's format on the result.
  TTableRow& Row(int32_t left, const std::vector<int32_t>& rights,
                 std::vector<std::vector<std::string>> cells = {}) {
    rows_.push_back(std::make_unique<TTableRow>());
    made_.push_back(rows_.back().get());
    TTableRow& row = *rows_.back();
    row.LeftEdge = left;
    row.CellCount = static_cast<int32_t>(rights.size());
    for (size_t i = 0; i < rights.size(); ++i) {
      row.Cells[i].RightEdge = rights[i];
      std::vector<std::string> texts = i < cells.size() ? cells[i] : std::vector<std::string>{};
      if (texts.empty())
        texts.push_back("r" + std::to_string(rows_.size() - 1) + "c" + std::to_string(i));
      for (size_t k = 0; k < texts.size(); ++k) {
        TParBuilder& p = Par().Text(texts[k]);
        if (k + 1 < texts.size())
          p.End();
        else
          p.Tag(tcCellEnd, 0, pcCellEnd);
        p.Format[paTableNesting] = 1;
      }
    }
    TParBuilder& end = Par();
    end.Tag(tcRowEnd, row.Handle(), pcRowEnd);
    end.Format[paTableNesting] = 1;
    return row;
  }

  // A reference at this point of the paragraph to a footnote (or endnote) numbered
  // automatically; its text, "<number mark> text", is a paragraph of the note story.
  TParBuilder& Note(TParBuilder& par, std::string_view text, bool endnote = false) {
    auto* ref = Own(new TField(etNoteReference));
    auto* body = Own(new TField(etNoteText));
    auto* mark = Own(new TField(etNoteNumber));
    ref->Automatic = 1;
    ref->NoteText = body->Handle();
    body->RefMark = ref->Handle();
    body->IsEndnote = endnote ? 1 : 0;
    par.Open(*ref).Char(pcNoteMark).Close(*ref);
    TParBuilder note;
    note.Open(*body).Open(*mark).Char(pcNoteMark).Close(*mark).Text(" ").Text(text).End().Close(*body);
    notes_[endnote ? 1 : 0].push_back({std::move(note), body});
    return par;
  }

  // Makes these the document's paragraphs: the main text, then the footnote and endnote
  // texts; the document takes the note entries, and its rows become this builder's (the rows
  // of an earlier build into it belonged to paragraphs that are gone). A builder builds into
  // one document, as often as it likes.
  void Build(TDoc& doc) {
    std::vector<TStreamBuilder> streams(pars_.begin(), pars_.end());
    std::vector<const TParFormat*> formats;
    for (const TParBuilder& p : pars_) formats.push_back(&p.Format);
    for (auto& kind : notes_)
      for (auto& n : kind) {
        streams.push_back(n.Par);
        formats.push_back(&n.Par.Format);
      }
    SetParagraphs(doc, streams, {static_cast<int32_t>(pars_.size()), static_cast<int32_t>(notes_[0].size()),
                                 static_cast<int32_t>(notes_[1].size()), 0});
    for (size_t i = 0; i < formats.size(); ++i) doc.Par(static_cast<int32_t>(i))->Format = *formats[i];
    int32_t at = static_cast<int32_t>(pars_.size());
    for (auto& kind : notes_)
      for (auto& n : kind) {
        // Where the field index finds the tags: the end tag follows the mark, as the reader
        // and the note insertion write it.
        n.Body->Start = DocPosAt(at, 0);
        n.Body->End = DocPosAt(at, doc.ParLength(at));
        ++at;
      }
    for (int32_t i = doc.TableRows.Count(); i-- > 0;) {
      auto* row = doc.TableRows.GetAs<TTableRow>(i);
      if (std::find(made_.begin(), made_.end(), row) == made_.end()) delete row;
    }
    doc.TableRows.Clear();
    doc.TableRangeCache.clear();
    doc.TableRowsCache.clear();
    for (TTableRow* row : made_) doc.TableRows.Add(row);
    for (auto& row : rows_) row.release();
    rows_.clear();
    for (auto& field : fields_) doc.Fields.Add(field.release());
    fields_.clear();
    for (int32_t i = 0; i < doc.ParCount(); ++i) doc.Par(i)->Index = i;
  }

  // Text of words of random length (3 to 9 letters, spaces between), about `chars` long,
  // from a fixed seed: paragraphs as the long benchmark document has them.
  static std::string Words(uint32_t& seed, int32_t chars) {
    std::string s;
    while (static_cast<int32_t>(s.size()) < chars) {
      seed = seed * 1103515245u + 12345u;
      const int32_t n = 3 + static_cast<int32_t>((seed >> 16) % 7);
      if (!s.empty()) s.push_back(' ');
      for (int32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s.push_back(static_cast<char>('a' + (seed >> 16) % 26));
      }
    }
    return s;
  }

 private:
  struct TNotePar {
    TParBuilder Par;
    TField* Body;
  };
  TField* Own(TField* field) {
    fields_.emplace_back(field);
    return field;
  }

  std::deque<TParBuilder> pars_;
  std::vector<std::unique_ptr<TTableRow>> rows_;  // until the document takes them
  std::vector<TTableRow*> made_;                  // every row made, in order
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TNotePar> notes_[2];
};

// Every cell of the row gets all four borders of the width (style 1, single line).
inline TTableRow& RowBorders(TTableRow& row, int32_t width) {
  for (int32_t i = 0; i < row.CellCount; ++i)
    for (TTableBorder& b : row.Cells[static_cast<size_t>(i)].Borders) {
      b.Width = width;
      b.Style = 1;
    }
  return row;
}

// Cell i of the row takes part in a vertical merge: the group's top cell when first.
inline TTableRow& MergeCell(TTableRow& row, int32_t cell, bool first) {
  row.Cells[static_cast<size_t>(cell)].MergeMember = 1;
  row.Cells[static_cast<size_t>(cell)].MergeFirst = first ? 1 : 0;
  return row;
}

// A list label paragraph made by hand for the paragraph: the label text ending with a mark,
// flagged as a label and owned by the paragraph.
inline TPar* MakeLabelPar(TPar& owner, std::string_view label, int32_t shift) {
  TPar* par = GetPar(owner.Document);
  TStreamBuilder b;
  b.Run(label).Mark();
  b.Into(*par);
  par->Format = owner.Format;
  par->Format[paAlignment] = 0;
  par->Flags = pfListLabel;
  par->OwnerPar = &owner;
  par->LabelShift = shift;
  owner.LabelPar = par;
  return par;
}

}  // namespace qv::test
