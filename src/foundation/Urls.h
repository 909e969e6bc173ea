// Web and mail addresses in text: the known schemes and the test whether a text looks like
// an address (automatic hyperlinks, URLs treated as words).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The known schemes, in the order of matching.
const std::vector<std::string>& KnownUrlSchemes();

// The known top-level domains come from the options holder, which installs their source at
// start-up; until then (and in tests that install nothing) the default list is used.
using TTopLevelDomainSource = const std::vector<std::string>& (*)();
TTopLevelDomainSource SetTopLevelDomainSource(TTopLevelDomainSource source);
const std::vector<std::string>& DefaultTopLevelDomains();
const std::vector<std::string>& KnownTopLevelDomains();

// The text begins with a known scheme followed by ":" or with "www" (without regard to case).
bool HasUrlScheme(std::string_view text);
// Not empty, holds "." followed by two letters or by a digit, and also begins with a known
// scheme or "www", or holds "@", or ends in a known top-level domain written in lower case.
bool LooksLikeUrl(std::string_view text);

}  // namespace qv
