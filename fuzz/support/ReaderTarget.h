// The common run of the document readers' fuzz targets: inputs over 4 MiB are passed over;
// the input is read by the reader's flat entry into a windowless document with a final
// paragraph mark, under the fuzz fonts and with message boxes suppressed; a successful read
// must give paragraphs whose encoded text passes the model's check and style chains that end,
// then the target's own checks run while the read's registrations still stand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "foundation/MessageBoxes.h"
#include "DocChecks.h"
#include "DocFonts.h"

// Every style's based-on chain stays inside the list and ends.
inline void AbortOnBadStyleChains(const qv::TDoc& doc) {
  if (!doc.Styles) return;
  const qv::TStyleList& styles = *doc.Styles;
  const int32_t n = styles.Count();
  for (int32_t s = 0; s < n; ++s) {
    int32_t steps = 0;
    for (int32_t c = styles[s].BasedOn; c >= 0; c = styles[c].BasedOn) {
      if (c >= n || ++steps > n) {
        std::fprintf(stderr, "style %d: based-on chain leaves the list or loops\n", s);
        std::abort();
      }
    }
  }
}

template <class Load, class Check>
int RunReaderTarget(const uint8_t* data, size_t size, Load load, Check check) {
  if (size > (1u << 22)) return 0;
  qv::TSuppressMessageBoxes quiet;
  TFuzzDocFonts docFonts(false);
  qv::TDoc doc(true);
  doc.SetFlag(qv::dfFinalParMark, true);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!load(doc, bytes)) return 0;
  AbortOnBadParagraphText(doc, false);
  AbortOnBadStyleChains(doc);
  check(doc);
  return 0;
}
