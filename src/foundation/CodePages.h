// Code pages, locales and text conversions: which code page can write a character, which
// suits a whole text, splitting a text into runs of one code page each, character sets and
// locales, culture names and their locale ids, UTF-8, the Mac Roman byte table, and a few
// process helpers. Conversions never raise; unconvertible characters become the code
// page's default character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace qv {

class TFont;

// The value that marks "no code page" in CodePageOfChar and SplitByCodePage.
constexpr uint32_t kNoCodePage = 0x80000000u;

// Process-wide values. DefaultCodePage and DefaultCharset come from the user's locale
// (InitDefaultCodePage); SpecialCharsUseFallback is set by the Word-format readers around
// their calls of SplitByCodePage.
extern uint32_t DefaultCodePage;
extern uint8_t DefaultCharset;
extern bool SpecialCharsUseFallback;
void InitDefaultCodePage();

// The Windows code page (1250 to 1257) that writes the UTF-16 unit, else fallback.
uint32_t CodePageOfChar(char16_t ch, uint32_t fallback);
// The code page that suits the text best: the code page other than 1252 with the most
// characters (the lower number wins a tie), else 1252 when the text has any character,
// else fallback.
uint32_t DominantCodePage(const char16_t* text, int32_t n, uint32_t fallback);
// Converts count units into out (one byte per unit) in the text's dominant code page
// (fallback: DefaultCodePage); codePage receives the code page used.
void WideToAnsiAuto(const char16_t* text, char* out, int32_t count, uint32_t& codePage);
// Splits n units into runs of one code page each; out receives one byte per unit at the
// unit's offset, ends the end offset of each run and pages its code page (kNoCodePage for
// a run of characters that no table lists, written in DefaultCodePage).
void SplitByCodePage(const char16_t* text, char* out, int32_t n, std::vector<int32_t>& ends,
                     std::vector<uint32_t>& pages);

// The text in the code page (two bytes for a double-byte character).
std::string WideToAnsiInCodePage(std::u16string_view text, uint32_t codePage);
// The bytes in the code page as UTF-16.
std::u16string AnsiToWideInCodePage(std::string_view text, uint32_t codePage);

// Writes the UTF-8 form of byteLength / 2 units into out (room for 3 bytes per unit) and
// returns the bytes written: four bytes for a surrogate pair, EF BF BD for a lone half.
size_t Utf16ToUtf8Buffer(const char16_t* units, char* out, size_t byteLength);
std::string WideToUtf8(std::u16string_view text);
// Reads UTF-8 up to the first zero byte; accepts four-byte sequences and surrogate pairs
// written as two three-byte sequences. A malformed sequence produces nothing, and so does an
// overlong form (a character written with more bytes than it needs, as C0 AF for "/"); a
// sequence cut short by the end ends the conversion.
std::u16string Utf8ToWide(std::string_view text);

// Maps n bytes through the Mac Roman table (bytes 80-FF to their Windows 1252 values).
void TranslateBytes(const uint8_t* source, uint8_t* destination, size_t n);
const uint8_t* MacRomanTable();  // 256 entries

// GDI character set <-> ANSI code page; DefaultCodePage / DefaultCharset when none.
uint32_t CharsetToCodePage(uint32_t charset);
uint8_t CodePageToCharset(uint32_t codePage);
// The locale's default ANSI code page; 0 when it has none (Unicode-only locales).
uint32_t LocaleAnsiCodePage(uint32_t lcid);
// The character set of the locale's code page; with fallBack, a locale without one gives
// the character set of the system's code page.
uint8_t LocaleCharset(uint32_t lcid, bool fallBack);
// The locale's display name in the system code page; empty when none.
std::string LocaleLanguageName(uint32_t lcid);
// The font's character set becomes LocaleCharset(lcid, no fall-back): DEFAULT_CHARSET for a
// locale without an ANSI code page.
void SetFontCharsetForLocale(TFont& font, uint32_t lcid);

// "fr-CA" -> 0x0C0C, "fr-XX" -> 0x040C, "de" -> 0x0407, "1033" -> 1033, "xx" -> 0.
uint32_t CultureNameToLcid(std::string_view text);
// The first culture name with the id, else the id as decimal text.
std::string LcidToCultureName(uint32_t lcid);

// Advance of the character (a UTF-16 unit or a code point beyond them) in the font selected
// into the context: the A + B + C widths; 0 when they cannot be read (no font selected, an
// invalid context).
int32_t WideCharWidth(gdi::HDC dc, char32_t ch);

// The user name of the process (at most 255 characters); empty on failure.
std::string CurrentUserName();
// True when the process runs with root rights.
bool IsProcessElevated();
// Starting the program again with raised rights is not available on this system: false.
bool RestartElevated();

// The program to start when this one ends (set by the update and install commands): an
// executable path and its arguments, passed as an argument list, never through a shell.
void SetPendingProgram(const std::string& path, const std::vector<std::string>& arguments);
void ClearPendingProgram();
// Starts the pending program, if any; false when none is set or it cannot be started.
bool RunPendingProgram();

}  // namespace qv
