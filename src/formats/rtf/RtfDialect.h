// The RTF dialect shared by the RTF reader and writer.
//
// A control word is a backslash, one or more letters, an optional "-" and digits (its
// numeric parameter) and an optional delimiting space, which belongs to the word. The
// program knows 461 control words: they sit in one table in ascending byte order (except
// "ravizibank", index 80, which sits among the "cl" words for historic reasons) and are
// identified everywhere by their index; a word outside the table looks up as -1 and the
// reader ignores it. The system's own words (autosavedorigfmt, autosavedorigname,
// ravizibank, clrltvwdth, deflangcoding, dskcharnr, dskparnr, keepnoff, keepoff, pagebboff,
// sectfullsaved, tblseltype, wrttarg, wrttargrelto, wrttargtype, zoomtofitpage) are in the
// table like any other.
//
// Limits: the tokenizer never reads at or past the end it is given; a parameter of any
// length is read in unsigned 32-bit arithmetic (it wraps); the look-up compares whole words.
//
// The byte classes cut text into runs: 0 control bytes 0-31, 1 plain ASCII 32-127 other than
// "\", "{" and "}", 2 those three, 3 bytes 128-255. Hex data (pictures, objects, settings
// values) uses BytesToRtfHex / RtfHexToBytes of foundation/HexText.h; \'hh escapes are
// decoded and written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/HexText.h"

namespace qv {

inline constexpr int32_t kRtfWordCount = 461;

// Indexes of the control words that other units name by number.
enum TRtfWord : int32_t {
  rwAutosavedOrigFmt = 25,
  rwAutosavedOrigName = 26,
  rwB = 27,
  rwCell = 64,
  rwRaviziBank = 80,
  rwField = 137,
  rwPar = 277,
  rwRow = 323,
  rwTab = 380,
  rwU = 423,
  rwZoomToFitPage = 460,
};

// The word of an index (lower-case letters); "" outside 0 .. 460.
std::string_view RtfWordName(int32_t index);

// A parsed control word: its first letter, the bytes it occupies (letters, sign, digits and
// one delimiting space) and the number of letters.
struct TControlWord {
  const uint8_t* Letters = nullptr;
  int32_t Size = 0;
  int32_t LetterCount = 0;
};

// The index 0-460 of the word (compared whole); -1 when the table has no such word.
int32_t LookupControlWord(const TControlWord& word);
int32_t LookupControlWord(std::string_view letters);

// Parses the control word whose first letter is at p (the byte after the backslash), not
// reading at or past end. Letters are lower-cased in place, so upper-case words read like
// their lower-case form. A word with no letter has LetterCount 0.
void ParseControlWord(uint8_t* p, const uint8_t* end, TControlWord& word);
// The numeric parameter (0 when there is none), read in unsigned 32-bit arithmetic.
int32_t ParseControlWordNumber(const TControlWord& word);
// Characters of the parameter (sign and digits).
int32_t ParameterLength(const TControlWord& word);
// The parameter, or 1 when the word has none (toggle words).
int32_t ParameterOrOne(const TControlWord& word);

// The bytes (at most count of them) begin with "{\*".
bool IsIgnorableDestination(const uint8_t* bytes, size_t count);
// The lower-cased letter after a backslash, or 0 when the bytes are not a backslash and a
// letter.
uint8_t ControlWordLetterAt(const uint8_t* bytes, size_t count);

// Byte classes: 0 control, 1 plain ASCII, 2 "\" "{" "}", 3 high bytes.
inline uint8_t RtfByteClass(uint8_t byte) {
  if (byte < 32) return 0;
  if (byte >= 128) return 3;
  return byte == '\\' || byte == '{' || byte == '}' ? 2 : 1;
}

// Decodes the leading run of \'hh escapes of the length bytes in place: the n decoded bytes
// land at the front and the result is length - 4 n (the caller advances its input by four
// bytes per decoded byte). An escape cut by the end of the bytes is not decoded.
int32_t DecodeHexEscapes(uint8_t* bytes, int32_t length);
// Each of count bytes as backslash, apostrophe and two lower-case hex digits (4 x count
// characters, no terminator).
void BytesToHexEscapes(const uint8_t* bytes, char* out, size_t count);

// Lengths of the leading run of class-1 bytes (eight bytes at a time) and of class-3 bytes.
int32_t CountPlainAsciiBytes(const uint8_t* bytes, int32_t length);
int32_t CountHighBytes(const uint8_t* bytes, int32_t length);

}  // namespace qv
