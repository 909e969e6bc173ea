// Code-page services: conversion between the Windows code pages and UTF-16, code-page
// information (lead bytes, default character), and GDI character sets against code pages.
// The tables come from ICU's Windows converters; failures are reported through return
// values, never exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Code-page numbers with a meaning of their own.
constexpr uint32_t CP_ACP = 0;         // the system's 8-bit code page
constexpr uint32_t CP_OEMCP = 1;       // the system's OEM code page (437)
constexpr uint32_t CP_MACCP = 2;       // the Macintosh code page (10000)
constexpr uint32_t CP_THREAD_ACP = 3;  // same as CP_ACP here
constexpr uint32_t CP_SYMBOL = 42;     // bytes 20..FF <-> U+F020..U+F0FF
constexpr uint32_t CP_UTF8 = 65001;

// Conversion flags.
constexpr uint32_t MB_PRECOMPOSED = 0x01;
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x08;
constexpr uint32_t WC_NO_BEST_FIT_CHARS = 0x400;

// GDI character sets.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t MAC_CHARSET = 77;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t HANGEUL_CHARSET = 129;
constexpr uint8_t GB2312_CHARSET = 134;
constexpr uint8_t CHINESEBIG5_CHARSET = 136;
constexpr uint8_t GREEK_CHARSET = 161;
constexpr uint8_t TURKISH_CHARSET = 162;
constexpr uint8_t VIETNAMESE_CHARSET = 163;
constexpr uint8_t HEBREW_CHARSET = 177;
constexpr uint8_t ARABIC_CHARSET = 178;
constexpr uint8_t BALTIC_CHARSET = 186;
constexpr uint8_t RUSSIAN_CHARSET = 204;
constexpr uint8_t THAI_CHARSET = 222;
constexpr uint8_t EASTEUROPE_CHARSET = 238;
constexpr uint8_t OEM_CHARSET = 255;

// What GetCPInfo reports: the longest character in bytes, the default character that
// stands for unconvertible characters, and up to six lead-byte ranges as inclusive pairs,
// ended by a pair of zeros.
struct TCpInfo {
  uint32_t MaxCharSize = 1;
  uint8_t DefaultChar[2] = {'?', 0};
  uint8_t LeadByte[12] = {};
};

// The system's 8-bit code page (what CP_ACP stands for). It comes from the source that
// the layer above installs; 1252 until one is installed.
using TAnsiCodePageSource = uint32_t (*)();
void SetAnsiCodePageSource(TAnsiCodePageSource source);
uint32_t GetACP();
uint32_t GetOEMCP();  // 437

// True for the code pages this layer converts: 437, 850, 874, 932, 936, 949, 950,
// 1250-1258, 10000, 42 (symbol) and 65001 (UTF-8). CP_ACP and friends are not code pages.
bool IsValidCodePage(uint32_t codePage);
bool GetCPInfo(uint32_t codePage, TCpInfo& info);
// True when the byte starts a two-byte character in the code page (false for single-byte
// code pages and unknown code pages).
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);
// The lead-byte ranges of the code page (inclusive pairs); empty for single-byte pages.
std::vector<std::pair<uint8_t, uint8_t>> LeadByteRanges(uint32_t codePage);

// Win32-shaped conversions. srcLen -1 means a zero-terminated source whose terminator is
// converted too. dstLen 0 asks for the required length. Results: units or bytes written,
// 0 on failure (invalid code page, output too small, or with MB_ERR_INVALID_CHARS a byte
// sequence the code page does not define).
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                        char16_t* dst, int dstLen);
// Characters the code page cannot hold become defaultChar (its first byte; the code
// page's own default character when null) unless a best-fit mapping exists and
// WC_NO_BEST_FIT_CHARS is not given. usedDefaultChar, when given, reports whether a
// default character was written. UTF-8 writes lone surrogates as U+FFFD.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* src, int srcLen,
                        char* dst, int dstLen, const char* defaultChar, bool* usedDefaultChar);

// The same conversions as strings; an invalid code page gives an empty result.
std::u16string MultiByteToWide(uint32_t codePage, std::string_view bytes);
std::string WideToMultiByte(uint32_t codePage, std::u16string_view text,
                            bool* usedDefaultChar = nullptr);

// Character set <-> code page as the system maps them (TranslateCharsetInfo). False when
// the table has no row.
bool CharsetToCodePageInfo(uint32_t charset, uint32_t& codePage);
bool CodePageToCharsetInfo(uint32_t codePage, uint8_t& charset);

// Standard UTF-8 shared by the layer and the foundation. Decoding accepts both the
// four-byte form and a pair of three-byte surrogate halves (CESU-8); malformed input
// gives U+FFFD per bad sequence. Encoding writes four bytes outside the basic plane and
// U+FFFD for a lone surrogate.
std::u16string DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::u16string_view text);

}  // namespace qv
