/*
 * Turns text, colours, lengths, link targets and table borders into the strings that HTML and CSS
 * need. The functions keep no state between calls and share only the constant tables at the top.
 * Document text in UTF-16 is escaped and converted in one pass by HtmlEscapeToUtf8, which looks
 * its entities up through HtmlReservedEntity, while HtmlAttributeEscape takes text that is UTF-8
 * already. PathToUrl percent-encodes but leaves "&" as it is, so its result still needs markup
 * escaping inside an attribute. BorderToCss builds on TwipsToCssPt and HtmlColorName.
 */
#include "formats/web/HTML.h"

#include <cstdio>

#include "document/model/Par.h"
#include "document/model/TableRow.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"
#include "foundation/SysLocale.h"
#include "foundation/WinHelpers.h"

namespace qv {

// Values hold red in the lowest byte and blue in the third, the reverse of the CSS digit order:
// 0x0000FF is red and 0x800000 is navy.
const THTML_Color kHtmlColors[kHtmlColorCount] = {
    {0x000000, "black"},  {0x008000, "green"},  {0xC0C0C0, "silver"}, {0x00FF00, "lime"},
    {0x808080, "gray"},   {0x008080, "olive"},  {0xFFFFFF, "white"},  {0x00FFFF, "yellow"},
    {0x000080, "maroon"}, {0x800000, "navy"},   {0x0000FF, "red"},    {0xFF0000, "blue"},
    {0x800080, "purple"}, {0x808000, "teal"},   {0xFF00FF, "fuchsia"}, {0xFFFF00, "aqua"},
};

// C1 controls 0x84 to 0x94 stand for the punctuation those bytes mean in Windows-1252.
const THTML_ReservedChar kHtmlReservedChars[kHtmlReservedCharCount] = {
    {u'\x0022', "&quot;"},  {u'\x0026', "&amp;"},   {u'\x003C', "&lt;"},    {u'\x003E', "&gt;"},
    {u'\x0084', "&bdquo;"}, {u'\x0085', "&hellip;"}, {u'\x0091', "&lsquo;"}, {u'\x0092', "&rsquo;"},
    {u'\x0093', "&ldquo;"}, {u'\x0094', "&rdquo;"}, {u'\x00A0', "&nbsp;"},  {u'\x2018', "&lsquo;"},
    {u'\x2019', "&rsquo;"}, {u'\x201C', "&ldquo;"}, {u'\x201D', "&rdquo;"}, {u'\x201E', "&bdquo;"},
};

const char* const kHtmlAlignNames[4] = {"left", "center", "right", "justify"};
const char* const kHtmlPageBreakNames[2] = {"auto", "avoid"};

std::string HtmlColorName(int32_t color) {
  for (const THTML_Color& row : kHtmlColors)
    if (row.Value == color) return row.Name;
  // Without a name the bytes are written lowest first, so 0x123456 becomes "#563412". The buffer
  // fits exactly: "#", six digits and the terminator.
  const uint32_t c = static_cast<uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

const char* HtmlReservedEntity(char16_t c) {
  for (const THTML_ReservedChar& row : kHtmlReservedChars) {
    // Stopping early relies on the table being in ascending character order; a row added out of
    // place would hide the rows after it.
    if (row.Char > c) return nullptr;
    if (row.Char == c) return row.Entity;
  }
  return nullptr;
}

// Gives nullptr for a code without an entity, so the result must be tested before it is appended.
const char* SpecialCharacterEntity(uint8_t special) {
  switch (special) {
    case pcNbHyphen: return "&#8209;";
    case pcEmDash: return "&#8212;";
    case pcEnDash: return "&#8211;";
    case pcEnSpace: return "&#8194;";
    case pcEmSpace: return "&#8195;";
    case pcQuarterEmSpace: return "&#8197;";
    default: return nullptr;
  }
}

std::string CssNumber(double value) {
  return FloatToText(static_cast<long double>(value));
}

std::string TwipsToCssPt(int32_t twips) {
  // A twip is a twentieth of a point, so twips * 100 / 200 counts tenths of a point, and the
  // length is rounded to one decimal. 30 twips give 15 tenths, then 150 hundredths, then 1.5pt.
  // The product is widened to 64 bits so that large lengths do not overflow.
  const int64_t hundredths = int64_t{MulDiv(twips, 100, 200)} * 10;
  return CssNumber(static_cast<double>(hundredths) / 100.0) + "pt";
}

std::string HtmlEscapeToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::u16string wide;  // characters beyond ASCII waiting for their UTF-8 form
  // Must run before anything is appended to the output directly, or the waiting characters would
  // land after text they precede. Collecting them also keeps both halves of a surrogate pair
  // together for the conversion.
  auto flushWide = [&] {
    if (wide.empty()) return;
    out += WideToUtf8(wide);
    wide.clear();
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t c = text[i];
    // A blank followed by another blank is a non-breaking space: a run of blanks keeps only
    // its last plain blank.
    if (c == u' ' && i + 1 < n && text[i + 1] == u' ') c = u'\x00A0';
    if (c < 0x80 && c != u'"' && c != u'&' && c != u'<' && c != u'>') {
      flushWide();
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (const char* entity = HtmlReservedEntity(c)) {
      flushWide();
      out += entity;
      continue;
    }
    wide.push_back(c);
  }
  flushWide();
  return out;
}

// Works bytewise because the bytes of a multibyte UTF-8 character are all 0x80 or above and never
// match a case. It expects raw text: an existing "&amp;" becomes "&amp;amp;".
std::string HtmlAttributeEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char ch : utf8) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(ch);
    }
  }
  return out;
}

std::string SystemTextToUtf8(std::string_view text) {
  return WideToUtf8(AnsiToWideInCodePage(text, SysLocale().CodePage));
}

namespace {

bool UrlByteNeedsEscape(uint8_t b, THtmlUrlKind kind) {
  if (b <= 0x20 || b == 0x7F) return true;
  switch (b) {
    case '"': case '<': case '>': case '`': case '^': case '{': case '|': case '}':
      return true;
    case '%':
      // An address may carry escapes already, so "a%20b" stays as it is there; for the other kinds
      // the percent sign is literal and gives "a%2520b".
      return kind != ukAddress;
    case '#': case '?':
      // In a file path these belong to the name; unescaped, they would start a fragment or a
      // query.
      return kind == ukFilePath;
    default:
      return false;
  }
}

}  // namespace

std::string PathToUrl(std::string_view utf8, THtmlUrlKind kind) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  if (kind == ukFragment && !utf8.empty() && utf8[0] == '#') {
    out.push_back('#');
    i = 1;
  }
  for (; i < utf8.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(utf8[i]);
    // Comes before the escape test so that separators turn into slashes: "My Docs\a#1.png" becomes
    // "My%20Docs/a%231.png".
    if (b == '\\' && kind == ukFilePath) b = '/';
    if (UrlByteNeedsEscape(b, kind)) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

bool IsSafeLinkTarget(std::string_view href) {
  if (href.empty() || href[0] == '#') return true;
  // A scheme is letters, digits, "+", "-" and "." after a letter, up to the first ":"; a
  // path with a "/", "?" or "#" before any ":" has none.
  size_t i = 0;
  while (i < href.size()) {
    const char c = href[i];
    if (c == ':') break;
    if (c == '/' || c == '\\' || c == '?' || c == '#') return true;
    ++i;
  }
  if (i == href.size()) return true;
  std::string scheme;
  for (size_t k = 0; k < i; ++k) {
    const char c = href[k];
    if (c >= 'A' && c <= 'Z') scheme.push_back(static_cast<char>(c - 'A' + 'a'));
    else scheme.push_back(c);
  }
  // Browsers drop blanks and controls inside a scheme ("java script:"): compare without.
  std::string squeezed;
  for (char c : scheme)
    if (static_cast<uint8_t>(c) > 0x20) squeezed.push_back(c);
  // One letter before the colon is taken for a drive, so "C:\a.html" passes.
  if (squeezed.size() == 1 && squeezed[0] >= 'a' && squeezed[0] <= 'z') return true;  // drive
  return squeezed == "http" || squeezed == "https" || squeezed == "mailto";
}

std::string BorderToCss(const TTableBorder& border, std::string_view name) {
  std::string out(name);
  if (border.Style == kBorderNone) return out + ":none;";
  const char* style = "";
  bool colour = true;
  switch (border.Style) {
    case 1: case 2: case 5: case 20: style = "solid"; break;
    case 3: case 10: case 21: style = "double"; break;
    case 6: case 9: style = "dotted"; break;
    case 7: case 8: case 22: case 23: style = "dashed"; break;
    case 24: style = "ridge"; break;
    case 25: style = "groove"; break;
    case 26: style = "outset"; colour = false; break;
    case 27: style = "inset"; colour = false; break;
    default:
      if (border.Style >= 11 && border.Style <= 19) style = "dashed";
      break;
  }
  out += ":" + TwipsToCssPt(border.Width) + " " + style;
  // The automatic colour is written as black: 30 twips of style 1 named "border-top" give
  // "border-top:1.5pt solid black;".
  if (colour) out += " " + HtmlColorName(border.Color == kAutoColor ? 0 : border.Color);
  return out + ";";
}

}  // namespace qv
