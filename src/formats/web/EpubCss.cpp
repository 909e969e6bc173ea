// The e-book writer's conversions: em lengths, the CSS of paragraph and character formats,
// XML text, link targets, the author's file-as text and the chapter file names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/model/FontManager.h"
#include "formats/web/Ebook.h"
#include "formats/web/HTML.h"
#include "foundation/CodePages.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// The code point of a named entity of the reserved-character table.
int32_t EpubEntityCodePoint(std::string_view entity) {
  // XML itself defines just five named entities, for the ampersand, the angle brackets and the two
  // straight quotes. The HTML names here must therefore become numbers. Zero tells EbookXmlText to
  // write the entity as it stands.
  static const struct {
    const char* Name;
    int32_t Code;
  } kNames[] = {{"&nbsp;", 160},   {"&lsquo;", 8216}, {"&rsquo;", 8217}, {"&ldquo;", 8220},
                {"&rdquo;", 8221}, {"&bdquo;", 8222}, {"&hellip;", 8230}};
  for (const auto& n : kNames)
    if (entity == n.Name) return n.Code;
  return 0;
}

// Changes ASCII letters alone, which is enough for the particles and suffixes AuthorFileAs
// compares with.
char16_t EpubUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string EpubUpperText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = EpubUpper(c);
  return out;
}

// The high four bits hold the Windows font family and the low ones the pitch, so 0x22 is masked to
// 0x20 and gives sans-serif. Null means that no generic name can be given.
const char* EpubGenericFamily(uint8_t pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case 0x10: return "serif";
    case 0x20: return "sans-serif";
    case 0x30: return "monospace";
    case 0x40: return "cursive";
    case 0x50: return "fantasy";
    default: return nullptr;
  }
}

// A font name as CSS can hold it inside double quotes.
std::string EpubCssFontName(const std::string& name) {
  std::string out;
  for (char c : SystemTextToUtf8(name)) {
    // Compared as an unsigned byte; with a signed char the bytes of multi-byte UTF-8 letters would
    // be negative, fall below 0x20 and be dropped.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || c == '"' || c == '\'' || c == ';' || c == '{' || c == '}' || c == '<' || c == '>' ||
        c == '\\' || c == '&')
      continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string EmLength(int32_t twips, int32_t sizeHalfPoints) {
  // A missing size counts as 24 half-points, that is 12 points, and keeps the division from
  // meeting zero.
  if (sizeHalfPoints <= 0) sizeHalfPoints = 24;
  const double em = static_cast<double>(twips) / sizeHalfPoints * 0.1;
  // Rounding comes before the test for zero, so a tiny negative length becomes "0;" and not a
  // minus sign before a zero.
  const long long thousandths = std::llround(em * 1000.0);
  if (thousandths == 0) return "0;";
  char buffer[48];
  // Printed from whole numbers, so the decimal sign is a point whatever the locale. The sign is
  // left off here and put back at the end, as the steps between expect the text to begin with a
  // digit.
  std::snprintf(buffer, sizeof buffer, "%lld.%03lld", std::llabs(thousandths) / 1000, std::llabs(thousandths) % 1000);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  // The point stops the removal of zeros, so 10.000 becomes "10." and then "10" without losing the
  // zero before the point.
  if (text.back() == '.') text.pop_back();
  // A leading zero is dropped: 120 twips at size 24 give 0.500, then 0.5, then ".5em;".
  if (text.compare(0, 2, "0.") == 0) text.erase(0, 1);
  if (thousandths < 0) text.insert(0, "-");
  return text + "em;";
}

// Writes the declarations for those properties that are set; one equal to kMixed is left out, so
// the style beneath still decides it. The base is the font size in half-points by which lengths
// are turned into em.
std::string EbookParCss(const TParFormat& f, int32_t base) {
  std::string out;
  auto length = [&](const char* name, int32_t twips) {
    out += name;
    out += EmLength(twips, base);
  };
  if (f[paFirstIndent] != kMixed) length("text-indent:", f[paFirstIndent]);
  if (f[paLeftIndent] != kMixed) length("margin-left:", f[paLeftIndent]);
  if (f[paLineSpacing] != kMixed) {
    // There are three cases. A multiple counts 240 as one line, so 360 gives 150%. A negative
    // value is a height written without its sign, and INT32_MIN is replaced because it has no
    // positive counterpart. Anything else becomes a line height of 1.
    const int32_t spacing = f[paLineSpacing];
    if (IsOn(f[paMultiple])) out += "line-height:" + std::to_string(MulDiv(spacing, 100, 240)) + "%;";
    else if (spacing < 0) length("line-height:", spacing == INT32_MIN ? INT32_MAX : -spacing);
    else out += "line-height:1;";
  }
  if (f[paRightIndent] != kMixed) length("margin-right:", f[paRightIndent]);
  // The range is checked because the value indexes the table of names.
  if (f[paAlignment] >= 0 && f[paAlignment] <= 3) {
    out += "text-align:";
    out += kHtmlAlignNames[f[paAlignment]];
    out += ';';
  }
  if (f[paKeepNext] != kMixed) out += f[paKeepNext] != 0 ? "page-break-after:avoid;" : "page-break-after:auto;";
  if (f[paKeepTogether] != kMixed)
    out += f[paKeepTogether] != 0 ? "page-break-inside:avoid;" : "page-break-inside:auto;";
  if (f[paWidowControl] != kMixed) {
    // The number of lines is one more than the value: 0 gives 1, which in effect turns the control
    // off, and 1 gives 2. Values outside 0 to 99 give 2.
    const int32_t lines = f[paWidowControl] >= 0 && f[paWidowControl] < 100 ? f[paWidowControl] + 1 : 2;
    out += "widows:" + std::to_string(lines) + ";orphans:" + std::to_string(lines) + ";";
  }
  // The value -20 is written as 0, here and for the space after; other negative values stay
  // negative margins.
  if (f[paSpaceBefore] != kMixed) length("margin-top:", f[paSpaceBefore] == -20 ? 0 : f[paSpaceBefore]);
  if (f[paSpaceAfter] != kMixed) length("margin-bottom:", f[paSpaceAfter] == -20 ? 0 : f[paSpaceAfter]);
  return out;
}

// Writes the character properties that are set. In classMode the font size is a percentage;
// otherwise it is in em relative to levelSize, the size in half-points of the surrounding text.
// lineHeight is in 240ths of a line and is left out when it is kMixed or not positive.
std::string EbookCharCss(const TCharFormat& f, bool classMode, int32_t levelSize, int32_t lineHeight) {
  if (levelSize <= 0) levelSize = 24;
  std::string out;
  const int32_t ownSize = f[caSize] != kMixed && f[caSize] > 0 ? f[caSize] : levelSize;
  // Ten twips to the half-point make this a length EmLength can take. A super- or subscript is cut
  // to 65%: size 24 gives 240, then 156, and against a level of 24 that is ".65em;".
  int32_t emBase = ownSize * 10;
  if (f[caScript] == 1 || f[caScript] == 2) emBase = MulDiv(emBase, 65, 100);
  if (f[caFont] != kMixed) {
    std::string name;
    uint8_t pitchAndFamily = 0;
    if (const TFontManager* fonts = FontManager()) {
      name = EpubCssFontName(fonts->FontDisplayName(f[caFont]));
      // The index is checked against the registrations, and the family against the families,
      // before either is used. If a check fails the pitch stays 0 and no generic family follows.
      if (f[caFont] >= 0 && f[caFont] < fonts->RegistrationCount()) {
        const int32_t family = fonts->Registration(f[caFont]).FamilyIndex;
        if (family >= 0 && family < fonts->FamilyCount()) pitchAndFamily = fonts->Family(family).PitchAndFamily;
      }
    }
    // A name with a blank needs quotes in CSS, and EpubCssFontName has already removed quotes from
    // inside it.
    out += "font-family:";
    out += name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    // A symbol font gets no generic substitute, since a text font would show letters in place of
    // its signs.
    if (FontIndexInfo().CharSet(f[caFont]) != kSymbolCharSet)
      if (const char* generic = EpubGenericFamily(pitchAndFamily)) {
        if (!name.empty()) out += ',';
        out += generic;
      }
    out += ';';
  }
  if (f[caSize] != kMixed) {
    // Here 22 half-points are 100%, so size 24 gives 109%.
    if (classMode) out += "font-size:" + std::to_string(MulDiv(100, f[caSize], 22)) + "%;";
    else out += "font-size:" + EmLength(emBase, levelSize);
  } else if (!classMode && (f[caScript] == 1 || f[caScript] == 2)) {
    // A super- or subscript in the level's own size still shrinks.
    out += "font-size:" + EmLength(emBase, levelSize);
  }
  if (lineHeight != kMixed && lineHeight > 0) out += "line-height:" + std::to_string(MulDiv(lineHeight, 100, 240)) + "%;";
  if (f[caBold] != kMixed) out += f[caBold] != 0 ? "font-weight:bold;" : "font-weight:normal;";
  if (f[caItalic] != kMixed) out += f[caItalic] != 0 ? "font-style:italic;" : "font-style:normal;";
  // The automatic colour is written as colour 0 for text, while an automatic highlight becomes
  // transparent.
  if (f[caColor] != kMixed) out += "color:" + HtmlColorName(f[caColor] == kAutoColor ? 0 : f[caColor]) + ";";
  if (f[caHighlight] != kMixed)
    out += "background:" + (f[caHighlight] == kAutoColor ? std::string("transparent") : HtmlColorName(f[caHighlight])) + ";";
  if (f[caScript] != kMixed)
    out += f[caScript] == 1 ? "vertical-align:super;" : (f[caScript] == 2 ? "vertical-align:sub;" : "vertical-align:baseline;");
  // An em in letter-spacing refers to the element's own font size, hence ownSize and not
  // levelSize.
  if (f[caSpacing] != kMixed) out += "letter-spacing:" + EmLength(f[caSpacing], ownSize);
  // This follows the declaration for the script on purpose of order: both set vertical-align, and
  // in CSS the later one wins. The value times 20 is in twips, so 3 at size 24 is 60 twips or
  // ".25em;". The product is taken in 64 bits and clamped, as it could overflow 32.
  if (f[caVertOffset] != kMixed) {
    if (f[caVertOffset] == 0) out += "vertical-align:baseline;";
    else
      out += "vertical-align:" +
             EmLength(static_cast<int32_t>(std::clamp<int64_t>(int64_t{f[caVertOffset]} * 20, -1000000, 1000000)), ownSize);
  }
  // Underline and strike share one declaration, because a second text-decoration would replace the
  // first instead of adding to it.
  if (f[caUnderline] != kMixed || f[caStrike] != kMixed) {
    const bool underline = IsOn(f[caUnderline]);
    const bool strike = IsOn(f[caStrike]);
    out += "text-decoration:";
    if (!underline && !strike) out += "none;";
    else if (!underline && f[caStrike] == 1) out += "line-through;";
    else if (underline && !strike) out += "underline;";
    else out += "underline line-through;";
  }
  return out;
}

// Puts the surname first for sorting: "Ann B. Stone" becomes "Stone, Ann B.". Blanks and commas
// both separate words, a single word is returned unchanged, and a text without words gives an
// empty result.
std::u16string AuthorFileAs(std::u16string_view author) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : author) {
    if (c == u' ' || c == u',') {
      if (!word.empty()) words.push_back(std::move(word));
      // A string that has been moved from has no specified content, so it is cleared before the
      // next word is collected.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) return {};
  if (words.size() == 1) return words[0];
  // LA or LE before the last word is joined to it: "Ann Le Stone" gives "Le Stone, Ann". Three
  // words are required so that something remains for the given name.
  if (words.size() >= 3) {
    const std::u16string particle = EpubUpperText(words[words.size() - 2]);
    if (particle == u"LA" || particle == u"LE") {
      words[words.size() - 2] += u' ' + words.back();
      words.pop_back();
    }
  }
  size_t surname = words.size() - 1;
  const std::u16string last = EpubUpperText(words.back());
  // A suffix is not the surname, so the word before it is taken: "Ann Stone Jr." gives "Stone, Ann
  // Jr.", with the suffix left among the remaining words.
  if (words.size() >= 2 && (last == u"JR" || last == u"JR." || last == u"II" || last == u"III")) surname = words.size() - 2;
  std::u16string out = words[surname] + u", ";
  bool first = true;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == surname) continue;
    if (!first) out += u' ';
    out += words[i];
    first = false;
  }
  return out;
}

// Padding to three digits makes names sort in chapter order up to 999: 7 gives 007.html. A larger
// number just gets longer, and the buffer has room for the longest int.
std::string ChapterFileName(int32_t number) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%03d.html", number);
  return buffer;
}

// Turns UTF-16 into UTF-8 that can stand in XML, with reserved characters as entities or numbers
// and characters XML does not permit left out.
std::string EbookXmlText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins the two halves, ten bits from each: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra step of i keeps the second half from being read again as a stray one.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair has no valid UTF-8 form, so the replacement character takes its place.
      c = 0xFFFD;
    }
    if (c < 0x10000) {
      if (const char* entity = HtmlReservedEntity(static_cast<char16_t>(c))) {
        const int32_t code = EpubEntityCodePoint(entity);
        out += code ? "&#" + std::to_string(code) + ";" : std::string(entity);
        continue;
      }
    }
    // XML 1.0 holds no C0 controls other than tab, line feed and carriage return, and
    // neither U+FFFE nor U+FFFF.
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) continue;
    // These control characters are allowed in XML 1.0 and are written as numeric references:
    // U+0085 becomes the one for 133.
    if (c >= 0x80 && c < 0xA0) {
      out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
      continue;
    }
    const std::u32string one(1, c);
    char buffer[4];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      buffer[0] = static_cast<char>(0xC0 | (c >> 6));
      buffer[1] = static_cast<char>(0x80 | (c & 0x3F));
      out.append(buffer, 2);
    } else if (c < 0x10000) {
      // Three bytes carry four, six and six bits: U+20AC gives E2 82 AC.
      buffer[0] = static_cast<char>(0xE0 | (c >> 12));
      buffer[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[2] = static_cast<char>(0x80 | (c & 0x3F));
      out.append(buffer, 3);
    } else {
      buffer[0] = static_cast<char>(0xF0 | (c >> 18));
      buffer[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer[3] = static_cast<char>(0x80 | (c & 0x3F));
      out.append(buffer, 4);
    }
  }
  return out;
}

std::string EbookLinkHref(std::u16string_view wideTarget) {
  std::string target = WideToUtf8(wideTarget);
  while (!target.empty() && target.front() == ' ') target.erase(0, 1);
  while (!target.empty() && target.back() == ' ') target.pop_back();
  if (target.empty()) return {};
  // The lower-case copy serves the tests, while target keeps its own case for the result.
  std::string lower = target;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.compare(0, 4, "www.") == 0) {
    target = "http://" + target;
    // Both texts get the prefix, so that the scheme is then found in lower as it stands in target.
    lower = "http://" + lower;
  }
  const size_t colon = lower.find(':');
  // What stands before the first colon is a scheme if it begins with a letter and goes on with
  // letters, digits, plus, minus or point. In "a/b:c" the slash rules that out, and the target is
  // then tried as a mail address.
  bool schemeLike = colon != std::string::npos && colon > 0;
  for (size_t i = 0; schemeLike && i < colon; ++i) {
    const char c = lower[i];
    if (!((c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      schemeLike = false;
  }
  if (schemeLike) {
    const std::string scheme = lower.substr(0, colon);
    if (scheme == "http" || scheme == "https") {
      if (lower.compare(colon, 3, "://") != 0) return {};
    } else if (scheme != "mailto") {
      // Other schemes are refused, and with them a path such as c:\x, whose drive letter reads as
      // a scheme.
      return {};
    }
  } else {
    // A bare mail address: one "@" with text on both sides, no path.
    const size_t at = target.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= target.size() || target.find('@', at + 1) != std::string::npos ||
        target.find_first_of("/\\ ") != std::string::npos)
      return {};
    target = "mailto:" + target;
  }
  return PathToUrl(target, ukAddress);
}

}  // namespace qv
