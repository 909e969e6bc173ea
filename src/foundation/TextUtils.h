// Zero-terminated 8-bit texts, positions in double-byte text, small edits of 8-bit and
// UTF-16 strings, the one-line form of multi-line texts and hexadecimal text.
//
// Positions: every index taken or returned here is 0-based (the first byte or unit of a
// string is index 0). Functions that look at one position of a std::string answer "no" (or
// mbSingleByte) for an index at or past the end instead of reading outside the string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// ---- Zero-terminated 8-bit texts --------------------------------------------------------

// Number of characters before the terminating zero.
size_t PCharLength(const char* text);
// Address of the terminating zero.
char* PCharEnd(char* text);
const char* PCharEnd(const char* text);
// Copies count bytes from source to dest; overlapping ranges are copied correctly.
void PCharMove(char* dest, const char* source, size_t count);
// Copies source with its zero to dest; returns the address of the copied zero.
char* PCharCopyEnd(char* dest, const char* source);
// Copies at most maxLength characters of source (stopping at its zero) and terminates dest,
// which must hold maxLength + 1 bytes; returns dest.
char* PCharCopyMax(char* dest, const char* source, size_t maxLength);
// Copies at most 255 characters of source and terminates dest (256 bytes); returns dest.
char* PCharCopyFromString(char* dest, const std::string& source);
// First occurrence of c in text, the terminating zero included (looking for 0 finds the
// end); nullptr when absent or text is nullptr.
const char* PCharFindChar(const char* text, char c);
char* PCharFindChar(char* text, char c);
// First occurrence of sub in text; nullptr when either is nullptr, sub is empty or longer
// than text, or sub does not occur.
const char* PCharFindText(const char* text, const char* sub);
char* PCharFindText(char* text, const char* sub);

// A buffer of size bytes (zero-filled) whose total size, size + 4, is stored as a 32-bit
// value in the 4 bytes before the address returned. Release it with PCharFree only.
// Raises EOutOfMemory when the block cannot be had or its size does not fit in 32 bits.
char* PCharAlloc(size_t size);
// Releases a buffer of PCharAlloc or PCharDuplicate; nullptr is allowed.
void PCharFree(char* buffer);
// The total size stored in front of a PCharAlloc buffer (requested size + 4).
uint32_t PCharBufferSize(const char* buffer);
// A copy of text, with its zero, in a PCharAlloc buffer; nullptr for nullptr.
char* PCharDuplicate(const char* text);

void ClearString(std::string& s);

// ---- Double-byte positions --------------------------------------------------------------
// Lead bytes come from SysLocale(); without a double-byte code page every byte is single.

enum TMultiByteType : int { mbSingleByte = 0, mbLeadByte = 1, mbTrailByte = 2 };

// Type of the byte at index of a zero-terminated text. A byte is a trail byte when the byte
// before it is a lead byte by this same rule; else a lead byte when it is in the lead-byte
// set; else single. An index past the terminating zero answers mbSingleByte.
TMultiByteType MultiByteCharType(const char* text, size_t index);
// The same for index of a string (mbSingleByte at or past the end).
TMultiByteType CharTypeAt(const std::string& s, size_t index);
// The same for index of a zero-terminated text.
TMultiByteType PCharTypeAt(const char* text, size_t index);
// The byte at index is a backslash that is a single byte (not a trail byte).
bool IsBackslashAt(const std::string& s, size_t index);
// The byte at index is a single byte found in delimiters.
bool IsOneOfAt(const std::string& s, size_t index, const std::string& delimiters);
// PCharFindChar that passes over matches which are lead or trail bytes of a double-byte
// character.
const char* FindCharMultiByte(const char* text, char c);

// ---- String edits -----------------------------------------------------------------------

// The last character; 0 for an empty string.
char LastChar(const std::string& s);
char16_t LastWideChar(const std::u16string& s);
// Remove one character in place; an empty string stays empty.
void DeleteFirstChar(std::string& s);
void DeleteFirstWideChar(std::u16string& s);
void DeleteLastChar(std::string& s);
void DeleteLastWideChar(std::u16string& s);
// Remove leading and trailing spaces (code 32 only) in place.
void TrimSpacesInPlace(std::string& s);
void TrimWideSpacesInPlace(std::u16string& s);
// The rest of s from index on (empty at or past the end).
std::string StringTail(const std::string& s, size_t index);

// Copy of s with every occurrence of oldText replaced by newText, case-sensitive. When
// newText is shorter than oldText, occurrences that a replacement creates are replaced too
// (the result is as if the search restarted from the beginning after each replacement).
// Otherwise the search goes on after the inserted text, so a replacement that contains
// oldText cannot loop. An empty oldText returns s unchanged.
std::string ReplaceAllText(const std::string& s, const std::string& oldText,
                           const std::string& newText);
std::u16string ReplaceAllWideText(const std::u16string& s, const std::u16string& oldText,
                                  const std::u16string& newText);
// Copy of s with every from replaced by to.
std::string ReplaceChar(const std::string& s, char from, char to);
// Copy of a caption without any "&".
std::string StripAmpersands(const std::string& s);
std::u16string StripAmpersandsWide(const std::u16string& s);
// Every CR LF, lone CR and lone LF written as CR LF; the second byte of a double-byte
// character is passed over. When nothing needs changing, s itself is returned.
std::string NormalizeLineBreaks(std::string s);
// "||" -> CR LF, and CR LF -> "||": the one-line form of multi-line texts in settings.
std::string BarsToLineBreaks(const std::string& s);
std::string LineBreaksToBars(const std::string& s);

// Index of the first occurrence in a buffer of count; -1 when none.
ptrdiff_t FindByte(const void* buffer, size_t count, uint8_t value);
ptrdiff_t FindWideChar(const char16_t* buffer, size_t count, char16_t value);
// Index of the first byte below 32 in a buffer of count; count when none.
size_t FirstControlChar(const void* buffer, size_t count);

// ---- Hexadecimal text -------------------------------------------------------------------

// Four upper-case hexadecimal digits per UTF-16 unit, the low byte first (0x20AC -> "AC20").
std::string WideToHexText(const std::u16string& s);
// The inverse of WideToHexText (digits in either case). Raises EConvertError when the text
// is not made of groups of four hexadecimal digits.
std::u16string HexTextToWide(const std::string& hex);

// The value HexTextToInt gives for text that is not a hexadecimal number of 31 bits.
inline constexpr int32_t HexTextInvalid = INT32_MIN;  // 0x80000000
// Value of a hexadecimal text (digits 0-9, A-F in either case); HexTextInvalid for an empty
// text, a character that is not a digit or a value above 0x7FFFFFFF.
int32_t HexTextToInt(const std::string& text);

}  // namespace qv
