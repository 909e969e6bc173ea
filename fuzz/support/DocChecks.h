// Checks that the fuzz targets run over a document after reading or editing it: each failure
// prints what it found and aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/model/Document.h"
#include "document/model/Par.h"
#include "document/structure/FieldIndex.h"

// Every paragraph's encoded text passes the model's check. mainMayEndOpen: the main text's
// last paragraph may end without its terminator (a document read without a final mark,
// whose stories follow it).
inline void AbortOnBadParagraphText(const qv::TDoc& doc, bool mainMayEndOpen) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const qv::TPar& par = *doc.Par(p);
    if (mainMayEndOpen && p == doc.StoryCounts[qv::stMain] - 1 && !doc.Flag(qv::dfFinalParMark)) continue;
    if (const char* error =
            qv::ParTextError(par.Text.Data(), par.Text.Count(), par.Codes.Data(), par.Codes.Count())) {
      std::fprintf(stderr, "paragraph %d of %d: %s\n", p, doc.ParCount(), error);
      std::abort();
    }
  }
}

// A load step probe's check: at the step after the load's first read of the field index, the
// marks it holds are those a read of the whole text gives (the reader's notes of the paragraphs
// it wrote marks into left none out).
inline void AbortUnlessFirstIndexReadIsWhole(qv::TDoc* docOrNull, const char* step) {
  if (!docOrNull || std::strcmp(step, "picture bullets") != 0) return;
  qv::TDoc& doc = *docOrNull;
  qv::UpdateFieldIndex(doc);
  const std::vector<qv::TFieldMarkAt> kept = doc.FieldIndexEdits.Marks;
  doc.SetFlag(qv::dfFieldIndexStale, true);
  doc.ScanFirstParagraph = qv::kMixed;
  qv::UpdateFieldIndex(doc);
  const std::vector<qv::TFieldMarkAt>& whole = doc.FieldIndexEdits.Marks;
  bool same = kept.size() == whole.size();
  for (size_t i = 0; same && i < kept.size(); ++i)
    same = kept[i].Handle == whole[i].Handle && kept[i].Par == whole[i].Par &&
           kept[i].Counter == whole[i].Counter && kept[i].End == whole[i].End;
  if (!same) {
    std::fprintf(stderr, "field index after the load: %zu marks, a whole read: %zu\n", kept.size(),
                 whole.size());
    std::abort();
  }
}
