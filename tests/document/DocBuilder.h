// Builds documents for the tests and the benchmarks: paragraphs of runs with attribute tags,
// tabs, breaks, fields and objects, paragraph formats (indents, alignment, tab stops), and
// list label paragraphs made by hand. Paragraphs use the text builder of the model's tests;
// the table builder of the structure tests makes tables.
#pragma once

#include <cstdint>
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
  TParBuilder& Par() {
    pars_.emplace_back();
    return pars_.back();
  }
  // A paragraph of plain text ending with a mark.
  TParBuilder& Par(std::string_view text) { return Par().Text(text).End(); }
  int32_t Count() const { return static_cast<int32_t>(pars_.size()); }

  // Makes these the document's paragraphs, all in the main text.
  void Build(TDoc& doc) const {
    std::vector<TStreamBuilder> streams(pars_.begin(), pars_.end());
    SetParagraphs(doc, streams, {static_cast<int32_t>(pars_.size()), 0, 0, 0});
    for (size_t i = 0; i < pars_.size(); ++i) doc.Par(static_cast<int32_t>(i))->Format = pars_[i].Format;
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
  std::vector<TParBuilder> pars_;
};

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
