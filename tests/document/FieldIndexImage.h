// The field index of a document as text, for tests that compare an index kept or built one
// way with one rebuilt from the whole text.
#pragma once

#include <string>

#include "document/model/Document.h"

namespace qv::test {

inline std::string PosText(const TDocPos& p) {
  return std::to_string(p.Par) + "," + std::to_string(p.Offset);
}

// Everything the index holds, as text: entries with kinds, codes, positions and links (by
// list index), the bookmark lists with their objects, the locked entries and ranges.
inline std::string IndexImage(TDoc& doc) {
  std::string out;
  auto indexOf = [&doc](const TField* f) {
    return f ? std::to_string(doc.FieldEntries.IndexOf(const_cast<TField*>(f))) : std::string("-");
  };
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    const TField* f = doc.FieldEntries.GetAs<TField>(i);
    out += std::to_string(i) + ": kind " + std::to_string(f->EntryType) + " code " +
           std::to_string(f->FieldCode) + " " + PosText(f->Start) + ".." + PosText(f->End) + " outer " +
           indexOf(f->OuterAtStartField()) + "/" + indexOf(f->OuterAtEndField()) + "\n";
  }
  for (const TStringList* names : {&doc.BookmarkNames, &doc.SortedBookmarkNames}) {
    out += "names:";
    for (int32_t i = 0; i < names->GetCount(); ++i)
      out += " " + names->Strings(i) + "=" + indexOf(static_cast<const TField*>(names->GetObject(i)));
    out += "\n";
  }
  out += "locked:";
  for (int32_t i = 0; i < doc.LockedEntries.Count(); ++i)
    out += " " + indexOf(doc.LockedEntries.GetAs<TField>(i));
  for (const TCompoundFragment* ranges : {doc.LockedRanges, doc.MergedLockedRanges}) {
    out += "\nranges:";
    for (int32_t i = 0; i < ranges->Count(); ++i)
      out += " " + PosText(ranges->Range(i).Start) + ".." + PosText(ranges->Range(i).End);
  }
  return out + "\n";
}

}  // namespace qv::test
