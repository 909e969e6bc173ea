/*
 * Recognizes addresses in text, splits them into parts, resolves relative ones and extracts the
 * address from a shortcut. ParseUrl cuts one part after another off a shrinking string, and
 * ResolveRelativeUrl parses both of its addresses that way, fills gaps from the base and joins the
 * parts again. The only changing state is gDomainSource: while it is null, KnownTopLevelDomains,
 * and through it LooksLikeUrl, uses the default list.
 */
#include "foundation/Urls.h"

#include <cstdint>

#include "foundation/CompareText.h"
#include "foundation/FileUtils.h"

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

// Control characters such as tabs and line breaks go too. The unsigned comparison keeps bytes from
// 0x80 up, which would be negative in a signed char.
std::string TrimSpaces(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && uint8_t(text[a]) <= ' ') ++a;
  while (b > a && uint8_t(text[b - 1]) <= ' ') --b;
  return std::string(text.substr(a, b - a));
}

// Every occurrence of from, left to right without overlap, becomes to.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t k = text.find(from, i);
    if (k == std::string::npos) break;
    out.append(text, i, k - i);
    out.append(to);
    // Searching resumes behind the match, so replacing "///" by "//" turns "////" into "///". An
    // empty from would never let i advance.
    i = k + from.size();
  }
  out.append(text, i, std::string::npos);
  return out;
}

// Cuts everything after the first c off text (and c with it) into part.
void CutAfter(std::string& text, char c, std::string& part) {
  const size_t k = text.find(c);
  if (k == std::string::npos) return;
  part = text.substr(k + 1);
  text.erase(k);
}

// Removes the segment that ends just before position at (back to the previous "/", which
// stays) together with count characters from at.
void RemoveWithSegmentBefore(std::string& path, size_t at, size_t count) {
  // For "a/b/../c" at is 3 and count is 4: the previous slash is at 1, so indexes 2 to 6 go and
  // "a/c" is left. With no slash before at, the cut starts at 0.
  const size_t slash = at == 0 ? std::string::npos : path.rfind('/', at - 1);
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  path.erase(from, at + count - from);
}

void NormalizeRelativePath(std::string& path, bool hasHost) {
  // "./" at the start or after a "/", one at a time from the left.
  for (;;) {
    size_t k = 0;
    bool found = false;
    while ((k = path.find("./", k)) != std::string::npos) {
      // The "./" inside "../" follows a dot and must stay for the steps below.
      if (k == 0 || path[k - 1] == '/') {
        found = true;
        break;
      }
      ++k;
    }
    if (!found) break;
    path.erase(k, 2);
  }
  // A final "." that is the whole path or follows a "/".
  if (path == "." || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0))
    path.pop_back();
  // The search restarts from the left after each removal, because that can bring the next pair
  // together: "a/b/../../c" becomes "a/../c", then "c".
  size_t k;
  while ((k = path.find("/../")) != std::string::npos) RemoveWithSegmentBefore(path, k, 4);
  if (path.empty() && hasHost) path = "/";
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0) {
    RemoveWithSegmentBefore(path, path.size() - 3, 3);
    if (path.empty() && hasHost) path = "/";
  }
  while (path.compare(0, 3, "../") == 0) path.erase(0, 3);
}

}  // namespace

const std::vector<std::string>& KnownUrlSchemes() {
  // "http" may stand before "https" because callers also require the colon right after the name.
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
  // A dot was found above, so rfind succeeds. All that follows the last dot must equal a domain:
  // "site.org" passes, "site.org/a" does not.
  const size_t dot = text.rfind('.');
  const std::string_view extension = text.substr(dot + 1);
  if (extension.empty() || !(extension[0] >= 'a' && extension[0] <= 'z')) return false;
  for (const std::string& domain : KnownTopLevelDomains())
    if (domain == extension) return true;
  return false;
}

std::string AddHttpPrefix(const std::string& text) {
  return HasUrlScheme(text) ? text : "http://" + text;
}

// text must not be a member of c, since c is cleared before text is read.
void ParseUrl(const std::string& text, TURLComponents& c) {
  c = TURLComponents();
  // "file:///path" names a local file: its host is empty (collapsing the three slashes would
  // take the path's first folder for a host).
  const bool localFile = StartsWithNoCase(TrimSpaces(text), "file:///");
  std::string rest = TrimSpaces(ReplaceAll(text, "///", "//"));
  // Tested before the known schemes: "C:\x" gives the scheme "C" and the rest "\x", whose
  // backslash stays.
  if (rest.size() >= 2 && rest[1] == ':') {
    c.Scheme = rest.substr(0, 1);
    rest.erase(0, 2);
  } else {
    for (const std::string& scheme : KnownUrlSchemes()) {
      if (rest.size() <= scheme.size() || rest[scheme.size()] != ':' ||
          !StartsWithNoCase(rest, scheme))
        continue;
      c.Scheme = scheme;
      rest.erase(0, scheme.size() + 1);
      if (scheme == "file") {
        c.FileScheme = true;
        for (char& ch : rest)
          if (ch == '\\') ch = '/';
      }
      break;
    }
  }
  // The fragment goes first so that a "?" or ";" inside it is not taken for a query or parameters:
  // "p?q#a?b" gives the query "q" and the fragment "a?b".
  CutAfter(rest, '#', c.Fragment);
  CutAfter(rest, '?', c.Query);
  CutAfter(rest, ';', c.Parameters);
  if (c.FileScheme && localFile && rest.compare(0, 2, "//") == 0) rest.erase(0, 1);
  const size_t slashes = c.FileScheme && localFile ? std::string::npos : rest.find("//");
  if (slashes != std::string::npos) {
    // The slash that ends the host stays in rest and sets Absolute below: "//h/a/b" gives the host
    // "h" and leaves "/a/b".
    const size_t hostEnd = rest.find('/', slashes + 2);
    c.Host = rest.substr(slashes + 2, hostEnd == std::string::npos ? std::string::npos
                                                                      : hostEnd - slashes - 2);
    rest.erase(slashes, 2 + c.Host.size());
  }
  if (!rest.empty() && rest[0] == '/') {
    c.Absolute = true;
    rest.erase(0, 1);
  }
  c.Path = rest;
}

std::string ResolveRelativeUrl(const std::string& baseText, const std::string& referenceText,
                               TURLComponents& out) {
  // Both texts are copied before ParseUrl clears out, so the arguments may be members of it.
  const std::string base = TrimSpaces(baseText);
  const std::string reference = TrimSpaces(referenceText);
  ParseUrl(reference, out);
  if (base.empty()) return reference;
  if (reference.empty()) return base;
  if (!out.Scheme.empty()) return reference;

  TURLComponents b;
  ParseUrl(base, b);
  out.Scheme = b.Scheme;
  if (out.Host.empty()) {
    out.Host = b.Host;
    if (!out.Absolute) {
      if (!out.Path.empty()) {
        const size_t slash = b.Path.rfind('/');
        std::string path = slash == std::string::npos ? std::string() : b.Path.substr(0, slash + 1);
        path += out.Path;
        NormalizeRelativePath(path, !out.Host.empty());
        out.Path = path;
      } else {
        // Without a path of its own the reference stays on the base document. Parameters and query
        // are inherited only up to the first part it supplies: "?x" keeps the base's parameters
        // but not its query. The base's fragment is never taken.
        out.Path = b.Path;
        if (out.Parameters.empty()) {
          out.Parameters = b.Parameters;
          if (out.Query.empty()) out.Query = b.Query;
        }
      }
    }
  }

  std::string result;
  if (!out.Scheme.empty()) result += out.Scheme + ":";
  if (!out.Host.empty()) result += "//" + out.Host;
  // Paths are held without their leading slash, so a bare "/" means the root and must not get a
  // second one.
  if (out.Path == "/")
    result += "/";
  else if (!out.Path.empty())
    result += "/" + out.Path;
  if (!out.Parameters.empty()) result += ";" + out.Parameters;
  if (!out.Query.empty()) result += "?" + out.Query;
  if (!out.Fragment.empty()) result += "#" + out.Fragment;
  return result;
}

std::string InternetShortcutUrl(const std::string& file, const std::string& text) {
  // Shortcut files are small: reading stops after 1 MiB.
  constexpr size_t kMaxShortcutBytes = size_t{1} << 20;
  std::string lines = text;
  // A named pipe or a device is no shortcut file: never waited for.
  if (text.empty() && !ReadRegularFile(file, kMaxShortcutBytes, lines)) return std::string();
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = lines.find_first_of("\r\n", i);
    if (end == std::string::npos) end = lines.size();
    // The key counts only at the start of a line, so "BASEURL=" is passed over.
    if (lines.compare(i, 4, "URL=") == 0 && end - i >= 4) return lines.substr(i + 4, end - i - 4);
    i = end + 1;
    if (end < lines.size() && lines[end] == '\r' && i < lines.size() && lines[i] == '\n') ++i;
  }
  // This is the empty string when the file was searched, since text was empty then.
  return text;
}

}  // namespace qv
