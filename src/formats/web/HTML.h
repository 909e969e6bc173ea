// The HTML writer: a whole document as one web page in UTF-8 (also the clipboard's HTML
// fragment), with the pictures, symbol glyphs and background picture it shows written as
// files beside it; and the tables it shares with the e-book writer (colour names, the
// characters written as named entities, alignment and page-break keywords).
//
// The writer runs inside the one writer entry (Write, formats/rtf/Writer.h) for the Html
// option, which owns the target (the page file through the output buffer, or memory). While
// it runs the process-wide decimal separator is "." (numbers in CSS always use a full stop);
// it is put back on every way out.
//
// Everything the page takes from the document's text is made safe for the page: text and
// attribute values are entity-escaped and always valid UTF-8, link targets other than web
// (http, https), mail and in-page addresses and relative file paths are written as plain text,
// and addresses are percent-encoded where a URL cannot hold a byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/Formats.h"

namespace qv {

class TTableRow;

struct TWriteContext;
struct TTableBorder;

// ---- Shared tables ----

// One row of the colour table: a Windows colour (red in the low byte) and its name.
struct THTML_Color {
  int32_t Value;
  const char* Name;
};
// One row of the reserved-character table, in increasing order of the character.
struct THTML_ReservedChar {
  char16_t Char;
  const char* Entity;
};

inline constexpr int32_t kHtmlColorCount = 16;
inline constexpr int32_t kHtmlReservedCharCount = 16;
extern const THTML_Color kHtmlColors[kHtmlColorCount];
extern const THTML_ReservedChar kHtmlReservedChars[kHtmlReservedCharCount];
// By paragraph alignment 0-3: "left", "center", "right", "justify".
extern const char* const kHtmlAlignNames[4];
// "auto" and "avoid".
extern const char* const kHtmlPageBreakNames[2];

// The name of the first colour row whose value equals all 32 bits of the colour; otherwise
// "#rrggbb" in lower case from the low three bytes (so the automatic colour gives #000000).
std::string HtmlColorName(int32_t color);
// The entity of a reserved character; nullptr when the character is not in the table. The
// walk stops at the first row whose character is greater.
const char* HtmlReservedEntity(char16_t c);
// The numeric entity a special character of the text is written as (non-breaking hyphen,
// em and en dash, en, em and quarter-em space); nullptr for the others.
const char* SpecialCharacterEntity(uint8_t special);

// One symbol-font character saved as a picture: its format (only font, size, bold, italic
// and colour set), its character code and its file name relative to the page.
struct TSymbolGlyph {
  TCharFormat Format{};
  char16_t Code = 0;
  std::string FileName;
};

// ---- Conversions ----

// Twips as a CSS length in points, in steps of 0.1 point: 1440 -> "72pt", 283 -> "14.2pt".
std::string TwipsToCssPt(int32_t twips);
// A number in the general format with 5 significant digits and the current decimal separator.
std::string CssNumber(double value);
// Escaped UTF-8 text: of each run of blanks all but the last become non-breaking spaces,
// reserved characters become their entities, a surrogate pair one 4-byte sequence and a lone
// surrogate U+FFFD.
std::string HtmlEscapeToUtf8(std::u16string_view text);
// UTF-8 with & < > " written as entities: the safe form of any attribute value.
std::string HtmlAttributeEscape(std::string_view utf8);
// The 8-bit text in the system code page as UTF-8.
std::string SystemTextToUtf8(std::string_view text);

// How PathToUrl treats its text.
enum THtmlUrlKind : uint8_t {
  ukFilePath = 0,  // a path: backslashes become "/", every byte a URL path cannot hold is escaped
  ukAddress = 1,   // a web or mail address: its own escapes and "#", "?" stay
  ukFragment = 2,  // "#" and an anchor name: the name's unsafe bytes are escaped
};
// Percent-encodes (UTF-8) the bytes a URL of the kind cannot hold: controls, blanks and
// " < > ` ^ { | } always, and for a file path also "%" (first), "#" and "?".
std::string PathToUrl(std::string_view utf8, THtmlUrlKind kind);
// True for a target the page may link to: an address whose scheme is http, https or mailto,
// "#" and an anchor, or a path without a scheme (a drive letter is no scheme).
bool IsSafeLinkTarget(std::string_view href);

// A table border as CSS: "name:none;" for border kind 255, else "name:width style colour;".
std::string BorderToCss(const TTableBorder& border, std::string_view name);

// ---- The writer ----

// Writes the document as a web page: 0 success, 2 failure (the exception does not escape).
// The row spans of a table's cells (rows in order): the first cell of a vertical merge spans
// the rows below whose cell at the same right edge continues it, every other cell 1 (cells
// past kMaxCells are not counted). heightKeepers: such a first cell lies in a row of fixed or
// least height.
std::vector<std::vector<int32_t>> TableRowSpans(const std::vector<TTableRow*>& rows, bool& heightKeepers);
// The first row whose cells fill the whole column grid (-1 when none does).
int32_t FirstFullGridRow(const std::vector<TTableRow*>& rows, size_t gridSize);

int32_t WriteHtml(TWriteContext& context);
// Installs WriteHtml as the Html option's writer of the writer entry.
void InstallHtmlWriter();

}  // namespace qv
