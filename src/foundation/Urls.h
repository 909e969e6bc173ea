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
// The text with "http://" in front unless HasUrlScheme is true.
std::string AddHttpPrefix(const std::string& text);

// The parts of an address.
struct TURLComponents {
  std::string Scheme;      // as the table spells it, or a drive letter for "C:..."
  std::string Host;        // after "//"
  std::string Path;        // without its leading "/"
  std::string Parameters;  // after ";"
  std::string Query;       // after "?"
  std::string Fragment;    // after "#"
  bool Absolute = false;   // the path began with "/"
  bool FileScheme = false;
};

// Splits an address: "///" becomes "//", spaces at both ends go; a second character ":"
// makes the first the scheme, else a known scheme with its colon; for "file" every "\"
// becomes "/". Then the fragment (first "#"), the query (first "?"), the parameters
// (first ";") and the host (after "//", to the next "/") are cut off in that order; the
// rest is the path.
void ParseUrl(const std::string& text, TURLComponents& components);
// The reference resolved against the base after the rules for relative addresses (RFC 1808);
// out receives the reference's components, completed from the base. Result: the address.
std::string ResolveRelativeUrl(const std::string& base, const std::string& reference,
                               TURLComponents& out);
// The address of an Internet shortcut: the rest of the first line of text (or, when text is
// empty, of the file) that begins with "URL=" (case counts); when there is none, text. Only a
// regular file is read (its first MiB): a named pipe or a device gives "" at once.
std::string InternetShortcutUrl(const std::string& file, const std::string& text);

}  // namespace qv
