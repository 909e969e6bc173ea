#include "foundation/DateCase.h"

#include "foundation/Constant.h"
#include "platform/locale/Collation.h"
#include "platform/locale/Locales.h"

namespace qv {

std::string ApplyDateTimeCase(const std::string& text, int32_t caseOption, uint32_t language) {
  // The language's own case rules (month and day names beyond ASCII, the Turkish i); a
  // language the locale data does not know maps as the user's.
  const auto mapped = [language](const std::string& in, uint32_t flags) {
    std::string out(in.size(), '\0');
    const int n = static_cast<int>(in.size());
    if (n == 0) return out;
    if (LCMapStringA(language, flags, in.data(), n, out.data(), n) == n) return out;
    if (LCMapStringA(LOCALE_USER_DEFAULT, flags, in.data(), n, out.data(), n) == n) return out;
    return in;
  };
  switch (caseOption) {
    case 1:
      return mapped(text, LCMAP_UPPERCASE);
    case 2:
      return mapped(text, LCMAP_LOWERCASE);
    case 3:
      return text.empty() ? text : mapped(text.substr(0, 1), LCMAP_UPPERCASE) + text.substr(1);
    case 4: {
      std::string out = mapped(text, LCMAP_LOWERCASE);
      const std::string upper = mapped(out, LCMAP_UPPERCASE);
      bool start = true;
      for (size_t i = 0; i < out.size(); ++i) {
        const bool separator = CharClasses().WordSeparators[static_cast<unsigned char>(out[i])] != 0;
        if (!separator && start) out[i] = upper[i];
        start = separator;
      }
      return out;
    }
    default:
      return text;
  }
}

}  // namespace qv
