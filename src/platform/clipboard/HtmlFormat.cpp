// "HTML Format" blocks: the header of byte offsets read and written, and the HTML text that
// other programs offer made UTF-8.
#include <cstdio>
#include <cstring>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::clip {

namespace {

// Takes the marked fragment out of an "HTML Format" block, builds such a block around a fragment,
// and turns loose HTML bytes into UTF-8. The header's offsets count bytes from the start of the
// block. Reading checks them against the header's end, each other and the block's size before it
// copies; writing relies on a header of fixed length, so they are known before it is printed. No
// state is kept between calls.
constexpr size_t kHeaderBytes = 105;
constexpr char kPageStart[] = "<html><body>\r\n<!--StartFragment-->";
constexpr char kPageEnd[] = "<!--EndFragment-->\r\n</body>\r\n</html>";
// The header never runs longer than this (a long SourceURL included).
constexpr size_t kMaxHeaderBytes = 64 * 1024;

// A header value: decimal digits (at most 10), or -1. False for anything else.
bool ParseOffset(std::string_view text, int64_t& value) {
  if (text == "-1") {
    value = -1;
    return true;
  }
  // Ten digits reach at most 9999999999, so the sum below cannot overflow 64 bits.
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool HtmlFormatFragment(const uint8_t* data, size_t size, std::string& fragment) {
  fragment.clear();
  if (data == nullptr) return false;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  // "Name:value" lines up to the first line that is none (the page's markup).
  int64_t startHtml = -2, endHtml = -2, startFragment = -2, endFragment = -2;
  bool version = false;
  size_t at = 0;
  // Also stops at the size limit, so a block with no markup is not scanned without end.
  while (at < block.size() && at < kMaxHeaderBytes && block[at] != '<') {
    size_t eol = at;
    while (eol < block.size() && block[eol] != '\r' && block[eol] != '\n') ++eol;
    const std::string_view line = block.substr(at, eol - at);
    const size_t colon = line.find(':');
    // A blank line has no colon and so ends the header too; at then stays at the start of that
    // line.
    if (colon == std::string_view::npos || colon == 0) break;
    // Split at the first colon, so a URL in the value stays whole. Nothing is trimmed: "StartHTML:
    // 105" is refused for its space.
    const std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    int64_t* slot = name == "StartHTML"       ? &startHtml
                    : name == "EndHTML"       ? &endHtml
                    : name == "StartFragment" ? &startFragment
                    : name == "EndFragment"   ? &endFragment
                                              : nullptr;
    if (slot != nullptr) {
      // -2 means not seen yet. ParseOffset cannot yield it, so even a repeated -1 is caught.
      if (*slot != -2 || !ParseOffset(value, *slot)) return false;  // twice, or not a number
    } else if (name == "Version") {
      version = true;
    }
    // CR LF, a lone CR and a lone LF each end one line.
    if (eol < block.size() && block[eol] == '\r') ++eol;
    if (eol < block.size() && block[eol] == '\n') ++eol;
    at = eol;
  }
  const int64_t headerEnd = static_cast<int64_t>(at);
  const int64_t total = static_cast<int64_t>(size);
  // Below zero covers both a missing offset and -1: the fragment must have real offsets, while the
  // page's own may be absent or -1.
  if (!version || startFragment < 0 || endFragment < 0) return false;
  // An empty fragment is allowed, with both offsets equal. These bounds also keep the substr below
  // in range.
  if (startFragment < headerEnd || endFragment < startFragment || endFragment > total) return false;
  if (startHtml != -2 && startHtml != -1 && (startHtml < headerEnd || startHtml > startFragment)) return false;
  if (endHtml != -2 && endHtml != -1 && (endHtml < endFragment || endHtml > total)) return false;
  fragment.assign(block.substr(static_cast<size_t>(startFragment), static_cast<size_t>(endFragment - startFragment)));
  return true;
}

std::string MakeHtmlFormat(std::string_view fragment) {
  const size_t startFragment = kHeaderBytes + std::strlen(kPageStart);
  const size_t endFragment = startFragment + fragment.size();
  const size_t endHtml = endFragment + std::strlen(kPageEnd);
  char header[kHeaderBytes + 1];
  // Padding to ten digits keeps the lines at 13 + 22 + 20 + 26 + 24 = 105 bytes. An 8-byte
  // fragment starts at 105 + 34 = 139, ends at 147, and the page ends at 183. A change to the text
  // here must change kHeaderBytes too.
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                kHeaderBytes, endHtml, startFragment, endFragment);
  std::string out(header, kHeaderBytes);
  out.reserve(endHtml);
  out += kPageStart;
  out += fragment;
  out += kPageEnd;
  return out;
}

std::string HtmlTextAsUtf8(const uint8_t* data, size_t size) {
  if (data == nullptr) return {};
  if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    const bool little = data[0] == 0xFF;
    std::u16string text;
    text.reserve(size / 2);
    // Starts past the byte order mark; an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]));
    // Up to the first zero, as text blocks are read.
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    return EncodeUtf8(text);
  }
  // Without a UTF-16 mark the bytes are taken as UTF-8 already, and only a leading UTF-8 mark is
  // skipped.
  size_t from = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
  std::string text(reinterpret_cast<const char*>(data) + from, size - from);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace qv::clip
