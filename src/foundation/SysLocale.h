// The user's number separators and the system code page as the rest of the foundation
// reads them. Start-up fills them from the locale layer; tests may set them directly.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace qv {

struct TSysLocale {
  uint32_t CodePage = 1252;  // the system's 8-bit code page
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';
  char ListSeparator = ',';
  bool DoubleByte = false;              // the system code page has lead bytes
  std::array<bool, 256> LeadBytes{};    // lead-byte set of the system code page

  bool IsLeadByte(uint8_t b) const { return DoubleByte && LeadBytes[b]; }
  // Replaces the lead-byte set by the given inclusive ranges; an empty list means a
  // single-byte code page.
  void SetLeadByteRanges(std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
    LeadBytes.fill(false);
    for (auto [lo, hi] : ranges)
      for (int b = lo; b <= hi; ++b) LeadBytes[b] = true;
    DoubleByte = ranges.size() != 0;
  }
};

// The process-wide values.
TSysLocale& SysLocale();

// Puts the values back as they were for the length of a scope (tests).
class TSysLocaleScope {
 public:
  TSysLocaleScope() : saved_(SysLocale()) {}
  ~TSysLocaleScope() { SysLocale() = saved_; }
  TSysLocaleScope(const TSysLocaleScope&) = delete;
  TSysLocaleScope& operator=(const TSysLocaleScope&) = delete;

 private:
  TSysLocale saved_;
};

}  // namespace qv
