// The clipboard's formats as other X programs name them, and uri-lists (SelectionTypes.h).
#include "platform/clipboard/SelectionTypes.h"

#include <unistd.h>

#include <climits>

#include "platform/clipboard/DragDrop.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::clip {

namespace {

// CR LF (and a lone CR) as LF, for other programs.
std::u16string SelectionLineFeeds(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out.push_back(u'\n');
      // Steps over the LF of a pair, so that it does not count as a second line end: "a\r\nb\rc"
      // becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// A lone LF as CR LF, for the program.
std::u16string SelectionLineBreaks(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Looking at the unit before leaves an existing CR LF alone: "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
    out.push_back(text[i]);
  }
  return out;
}

// Units go low byte first, with a zero unit at the end; empty text gives just those two zero
// bytes.
std::vector<uint8_t> SelectionUtf16Block(const std::u16string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 2 + 2);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.insert(out.end(), {0, 0});
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only and does not depend on the locale; other bytes must match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The UTF-16 length of valid UTF-8.
size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    // Only lead bytes count. C3 A9 is one unit, while F0 9F 98 80 lies past U+FFFF and takes a
    // surrogate pair, so two.
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}


std::string ThisHostName() {
  // Zeroed, and one byte longer than gethostname is told, so the name ends in a zero even when it
  // is cut short.
  char name[256] = {};
  // An empty name makes LocalPathOfFileUri accept only an empty host or "localhost".
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

bool LocalPathOfFileUri(std::string_view uri, std::string_view hostName, std::string& path) {
  if (uri.size() < 5 || !SameLetters(uri.substr(0, 5), "file:")) return false;
  std::string_view rest = uri.substr(5);
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !SameLetters(host, "localhost") && !(hostName.size() && SameLetters(host, hostName)))
      return false;  // another machine's file
    rest.remove_prefix(slash);
  }
  // "file:/path" (no authority) is read as a local path too.
  if (rest.empty() || rest[0] != '/') return false;
  // A query or fragment has no meaning for a file.
  if (rest.find_first_of("?#") != std::string_view::npos) return false;
  // From here on path may be part-filled when the result is false.
  path.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // Both digits must be there: a "%4" at the end is refused.
      if (i + 2 >= rest.size()) return false;
      const int hi = HexDigitValue(rest[i + 1]), lo = HexDigitValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // An escape gives one byte, not one character, so UTF-8 can be checked only after the whole
      // path is decoded: "%C3%A9" becomes one letter from two escapes.
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Checked after decoding, so "%00" is caught as well as a raw zero. A zero would end the name
    // early in a drop block.
    if (c == '\0') return false;
    path.push_back(c);
  }
  // Must come before Utf16Units, which counts correctly only for valid UTF-8.
  if (!IsValidUtf8(reinterpret_cast<const uint8_t*>(path.data()), path.size())) return false;
  // The same limit in the same units as ReadDropFiles has for wide names, so a path taken here is
  // not refused there for its length.
  return Utf16Units(path) <= kMaxDropPathChars;
}

bool IsValidUtf8(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t c = data[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t need;
    uint32_t value;
    // C0 and C1 could only start overlong forms, and F5 and up only values past U+10FFFF. They
    // fall through to the refusal, as does a continuation byte with no lead.
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      value = c & 0x07;
    } else {
      return false;
    }
    // The rest includes the lead byte, so it must be larger than need: a lone C3 at the end leaves
    // 1, which is not enough.
    if (size - i <= need) return false;
    for (size_t k = 1; k <= need; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
      // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      value = value << 6 | (data[i + k] & 0x3F);
    }
    // E0 80 80 is overlong and F4 90 80 80 comes to 0x110000, though their lead bytes pass.
    // Two-byte forms need no lower bound, since C2 already starts at 0x80.
    if ((need == 2 && value < 0x800) || (need == 3 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += need + 1;
  }
  return true;
}

bool ParseUriList(const uint8_t* data, size_t size, std::vector<std::string>& paths, std::string* reason,
                  size_t* refused) {
  paths.clear();
  size_t left = 0;
  // A list refused whole gives no paths, not even those already read; refused then tells how many
  // lines had been left out so far.
  const auto fail = [&](const char* why) {
    paths.clear();
    if (reason) *reason = why;
    if (refused) *refused = left;
    return false;
  };
  if (data == nullptr && size != 0) return fail("no data");
  if (size > kMaxUriListBytes) return fail("the list is too large");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Asked for once, since every line is compared with the same name.
  const std::string host = ThisHostName();
  size_t lines = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line need not have a line end.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank space around a line is no part of a URI.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Counts refused lines too, but not blank ones or comments, so a long list of foreign URIs
    // also reaches the limit.
    if (++lines > kMaxDropFiles) return fail("the list names too many files");
    std::string path;
    if (LocalPathOfFileUri(line, host, path)) {
      paths.push_back(std::move(path));
    } else {
      ++left;
    }
  }
  if (refused) *refused = left;
  // One usable path is enough: two local files and one on another host give true, two paths and a
  // refused count of 1.
  if (paths.empty()) {
    if (reason) *reason = left ? "the list names no local file" : "the list is empty";
    return false;
  }
  if (reason) reason->clear();
  return true;
}

std::string MakeUriList(const std::vector<std::string>& paths) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::string& path : paths) {
    out += "file://";
    // Unsigned, so that a byte from 0x80 up gives a table index of 8 to 15 below and not a
    // negative one.
    for (unsigned char c : path) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
      if (plain) {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
    out += "\r\n";
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ExportClipFormat(uint32_t format, const TClipData& data) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  // The forms below are all built from bytes, so other kinds of data have none.
  if (data.Kind != TClipData::ckBytes) return out;
  const auto bytesOf = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Registered numbers are known only at run time, so these two are looked up on the first call
  // and kept.
  static const uint32_t rtf = RegisterClipboardFormat("Rich Text Format");
  static const uint32_t html = RegisterClipboardFormat("HTML Format");
  if (format == CF_UNICODETEXT) {
    const std::u16string text = SelectionLineFeeds(ClipUnicodeText(data));
    const std::string utf8 = EncodeUtf8(text);
    std::string latin;
    // Works on UTF-16 units, so a character past U+FFFF becomes two question marks.
    for (char16_t c : text) latin.push_back(c < 256 ? static_cast<char>(c) : '?');
    out.emplace_back("UTF8_STRING", bytesOf(utf8));
    out.emplace_back("text/plain;charset=utf-8", bytesOf(utf8));
    out.emplace_back("STRING", bytesOf(latin));
  } else if (format == CF_DIB) {
    TDibLayout layout;
    // The file's total size must fit its 32-bit field once the 14 header bytes are added.
    if (!CheckDib(data.Bytes.data(), data.Bytes.size(), layout) || data.Bytes.size() > UINT32_MAX - 14) return out;
    // The header is 'B', 'M' and three little-endian words: total size, zero, and where the pixels
    // start. With a BitsOffset of 40 that start is 54.
    std::vector<uint8_t> file = {'B', 'M'};
    const uint32_t total = static_cast<uint32_t>(14 + data.Bytes.size());
    const uint32_t offset = static_cast<uint32_t>(14 + layout.BitsOffset);
    for (uint32_t v : {total, 0u, offset})
      for (int b = 0; b < 4; ++b) file.push_back(static_cast<uint8_t>(v >> (8 * b)));
    file.insert(file.end(), data.Bytes.begin(), data.Bytes.end());
    out.emplace_back("image/bmp", std::move(file));
  } else if (format == rtf) {
    out.emplace_back("text/rtf", bytesOf(ClipText(data)));
    out.emplace_back("Rich Text Format", data.Bytes);
  } else if (format == html) {
    std::string fragment;
    // A block whose header does not hold goes out under neither name.
    if (!HtmlFormatFragment(data.Bytes.data(), data.Bytes.size(), fragment)) return out;
    out.emplace_back("text/html", bytesOf(fragment));
    out.emplace_back("HTML Format", data.Bytes);
  } else if (format == CF_HDROP) {
    std::vector<std::string> names;
    if (!ReadDropFiles(data.Bytes.data(), data.Bytes.size(), names)) return out;
    out.emplace_back("text/uri-list", bytesOf(MakeUriList(names)));
  } else if (format >= kFirstRegisteredFormat) {
    // Reached only for registered formats without a branch of their own, so rich text and HTML do
    // not go out twice.
    const std::string name = ClipboardFormatName(format);
    if (!name.empty()) out.emplace_back(name, data.Bytes);
  }
  return out;
}

// Names are compared exactly, case included.
uint32_t FormatOfTarget(std::string_view target) {
  if (target == "UTF8_STRING" || target == "text/plain;charset=utf-8" || target == "text/plain" ||
      target == "STRING") {
    return CF_UNICODETEXT;
  }
  if (target == "image/bmp") return CF_DIB;
  if (target == "text/rtf" || target == "application/rtf") return RegisterClipboardFormat("Rich Text Format");
  if (target == "text/html" || target == "HTML Format") return RegisterClipboardFormat("HTML Format");
  if (target == "text/uri-list") return CF_HDROP;
  // Only names this program registered: other programs' private targets stay unknown.
  for (uint32_t f = kFirstRegisteredFormat; f <= kLastRegisteredFormat; ++f) {
    const std::string registered = ClipboardFormatName(f);
    // Stops at the first number without a name, so the search relies on numbers being given out
    // without gaps.
    if (registered.empty()) break;
    if (registered == target) return f;
  }
  return 0;
}

// On false, out is left as it was.
bool ImportTarget(std::string_view target, const uint8_t* data, size_t size, TClipData& out) {
  if (data == nullptr && size != 0) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const uint32_t format = FormatOfTarget(target);
  if (format == 0) return false;
  // Must come before the CF_UNICODETEXT case, which FormatOfTarget gives for this target too:
  // there the bytes would be read as UTF-8. In Latin-1 a byte is its own code point, so E9 becomes
  // U+00E9.
  if (target == "STRING") {
    std::u16string text;  // Latin-1
    for (unsigned char c : bytes) text.push_back(c);
    out = TClipData::FromBytes(SelectionUtf16Block(SelectionLineBreaks(text)));
    return true;
  }
  if (format == CF_UNICODETEXT) {
    out = TClipData::FromBytes(SelectionUtf16Block(SelectionLineBreaks(DecodeUtf8(bytes))));
    return true;
  }
  if (format == CF_DIB) {
    // Takes off the 14-byte file header that ExportClipFormat puts on; a file no longer than that
    // holds no DIB.
    if (size <= 14) return false;
    out = TClipData::FromBytes(std::vector<uint8_t>(data + 14, data + size));
    return true;
  }
  // Tested by target, not format: "text/html" and "HTML Format" share a format, but only the
  // second brings its own header.
  if (target == "text/html") {
    out = TClipData::FromString(MakeHtmlFormat(HtmlTextAsUtf8(data, size)));
    return true;
  }
  if (target == "HTML Format") {
    std::string fragment;
    // The fragment only proves that the header holds; the block is stored whole.
    if (!HtmlFormatFragment(data, size, fragment)) return false;
    out = TClipData::FromString(bytes);
    return true;
  }
  if (format == CF_HDROP) {
    std::vector<std::string> paths;
    // Lines that are not local files are dropped without a word here, as long as one path remains.
    if (!ParseUriList(data, size, paths)) return false;
    out = TClipData::FromBytes(MakeDropFiles(paths));
    return true;
  }
  // Rich text and the program's other registered formats keep their bytes as they came.
  out = TClipData::FromString(bytes);
  return true;
}

}  // namespace qv::clip
