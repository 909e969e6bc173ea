#include "foundation/Urls.h"

#include <cstdint>

#include "foundation/CompareText.h"

namespace qv {

namespace {

TTopLevelDomainSource gDomainSource = nullptr;

bool IsUrlLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return LowerCaseBasic(text.substr(0, prefix.size())) == LowerCaseBasic(prefix);
}

}  // namespace

const std::vector<std::string>& KnownUrlSchemes() {
  static const std::vector<std::string> schemes = {"ftp",    "http", "https",   "gopher",
                                                   "mailto", "news", "nntp",    "telnet",
                                                   "wais",   "file", "prospero"};
  return schemes;
}

TTopLevelDomainSource SetTopLevelDomainSource(TTopLevelDomainSource source) {
  const TTopLevelDomainSource previous = gDomainSource;
  gDomainSource = source;
  return previous;
}

const std::vector<std::string>& DefaultTopLevelDomains() {
  static const std::vector<std::string> domains = {"au",  "com", "de",  "edu", "fr", "gov",
                                                   "net", "nz",  "org", "tv",  "uk"};
  return domains;
}

const std::vector<std::string>& KnownTopLevelDomains() {
  return gDomainSource ? gDomainSource() : DefaultTopLevelDomains();
}

bool HasUrlScheme(std::string_view text) {
  if (StartsWithNoCase(text, "www")) return true;
  for (const std::string& scheme : KnownUrlSchemes())
    if (StartsWithNoCase(text, scheme) && text.size() > scheme.size() && text[scheme.size()] == ':')
      return true;
  return false;
}

bool LooksLikeUrl(std::string_view text) {
  if (text.empty()) return false;
  bool dotted = false;
  for (size_t i = 0; i + 1 < text.size() && !dotted; ++i) {
    if (text[i] != '.') continue;
    if (IsAsciiDigit(text[i + 1])) dotted = true;
    if (i + 2 < text.size() && IsUrlLetter(text[i + 1]) && IsUrlLetter(text[i + 2]))
      dotted = true;
  }
  if (!dotted) return false;
  // A scheme counts with its colon, so that "newsletter.doc" is no address.
  if (HasUrlScheme(text)) return true;
  if (text.find('@') != std::string_view::npos) return true;
  const size_t dot = text.rfind('.');
  const std::string_view extension = text.substr(dot + 1);
  if (extension.empty() || !(extension[0] >= 'a' && extension[0] <= 'z')) return false;
  for (const std::string& domain : KnownTopLevelDomains())
    if (domain == extension) return true;
  return false;
}

}  // namespace qv
