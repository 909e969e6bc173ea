// A byte-exact picture of a document for before/after comparisons in the editing tests:
// every paragraph's normalised stream and position codes, the paragraph formats, the
// section list and the story counts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "document/model/Document.h"
#include "document/model/StreamBuilder.h"

namespace qv::test {

struct TDocImage {
  std::vector<std::vector<uint8_t>> Streams;  // stream, then codes, for each paragraph
  std::vector<TParFormat> Formats;
  std::vector<TSection*> Sections;
  std::array<int32_t, kStoryCount> Stories{};
  bool operator==(const TDocImage&) const = default;
};

// Normalises each paragraph and takes the document's image.
inline TDocImage Image(TDoc& doc) {
  TDocImage image;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar* par = doc.Par(p);
    par->Normalize();
    image.Streams.push_back(Bytes(par->Text));
    image.Streams.push_back(Bytes(par->Codes));
    image.Formats.push_back(par->Format);
  }
  for (int32_t i = 0; i < doc.SectionCount(); ++i) image.Sections.push_back(doc.SectionAt(i));
  image.Stories = doc.StoryCounts;
  return image;
}

}  // namespace qv::test
