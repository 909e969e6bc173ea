// Checks that the fuzz targets run over a document after reading or editing it: each failure
// prints what it found and aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "document/model/Document.h"
#include "document/model/Par.h"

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
