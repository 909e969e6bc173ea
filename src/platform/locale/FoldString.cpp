// Folding of UTF-16 text (see Collation.h) over ICU's canonical normalisation forms.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string>

#include "platform/locale/Collation.h"

namespace qv {

int FoldStringW(uint32_t flags, const char16_t* source, int length, char16_t* destination,
                int capacity) {
  if (flags != MAP_COMPOSITE && flags != MAP_PRECOMPOSED) return 0;
  if (!source || length < -1 || capacity < 0 || (capacity > 0 && !destination)) return 0;
  int n = length;
  if (n == -1) n = static_cast<int>(std::char_traits<char16_t>::length(source)) + 1;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form = flags == MAP_COMPOSITE ? icu::Normalizer2::getNFDInstance(status)
                                                        : icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !form) return 0;
  // A zero unit (the terminator, or one inside the counted text) passes unchanged.
  const icu::UnicodeString text(false, source, n);
  const icu::UnicodeString mapped = form->normalize(text, status);
  if (U_FAILURE(status)) return 0;
  const int needed = mapped.length();
  if (capacity == 0) return needed;
  if (needed > capacity) return 0;
  std::memcpy(destination, mapped.getBuffer(), static_cast<size_t>(needed) * sizeof(char16_t));
  return needed;
}

}  // namespace qv
