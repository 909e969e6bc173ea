// Kerning pairs of the fonts in use, loaded from the font once per character format and
// height, and the process-wide kerning manager that keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/model/Formats.h"
#include "foundation/Memory.h"
#include "platform/gdi/Gdi.h"

namespace qv {

// One pair as the font layer gives it: the two characters (codes of the font's 8-bit code
// page) and the amount in device units.
struct TKernPair {
  uint16_t First = 0;
  uint16_t Second = 0;
  int32_t Amount = 0;
};

// Where kerning pairs come from: by default (and with nullptr) the font layer's pairs of the
// font selected into the device context; tests install stand-ins.
class IKerningPairSource {
 public:
  virtual ~IKerningPairSource() = default;
  // The pairs of the font selected into the device context, grouped by first character and
  // within a group by rising second character.
  virtual std::vector<TKernPair> KerningPairs(gdi::HDC dc) = 0;
};
// Installs a source (the caller keeps ownership); returns the previous one.
IKerningPairSource* SetKerningPairSource(IKerningPairSource* source);

// The pairs of one font at one height.
class TKerningPairs {
 public:
  // Reads the pairs of the font selected into the device context. key is the character
  // format with attribute 1 (size) replaced by the height in device units.
  TKerningPairs(const TCharFormat& key, gdi::HDC dc);
  // The same from pairs at hand.
  TKerningPairs(const TCharFormat& key, const std::vector<TKernPair>& pairs);

  const TCharFormat& Key() const { return key_; }
  int32_t PairCount() const { return buffer_.Count() / 8; }
  // The amount for the pair in device units; 0 when it is not kerned. Only pairs whose two
  // characters are both below 256 are found.
  int32_t KernAmount(uint16_t first, uint16_t second) const;

 private:
  struct TFirstCharIndex {
    int32_t Start = 0;  // pair number of the first counted pair of the character
    int32_t Count = 0;  // its pairs with both characters below 256
  };
  void Build(const std::vector<TKernPair>& pairs);

  TCharFormat key_;
  TMemory buffer_;  // eight bytes per pair: first, second (16-bit), amount (32-bit)
  std::array<TFirstCharIndex, 256> index_{};
};

// The format and height select the same pair set (the test of shared fonts: font, height,
// bold, italic, strike, double strike, underline kind and character scale).
bool SameKerningKey(const TCharFormat& a, const TCharFormat& b);

class TKerningManager {
 public:
  TKerningManager() = default;
  TKerningManager(const TKerningManager&) = delete;
  TKerningManager& operator=(const TKerningManager&) = delete;

  // Makes the set of the format and height current: the current one when it matches, else
  // the last matching set of the list, else a new set loaded from the font selected into the
  // device context (the caller has selected the matching font).
  TKerningPairs& SelectPairs(const TCharFormat& format, int32_t height, gdi::HDC dc);
  // The current set; nullptr before the first selection and after Clear.
  TKerningPairs* Current() const { return current_; }
  int32_t SetCount() const { return static_cast<int32_t>(sets_.size()); }
  // Frees every set and forgets the current one (after a system font change).
  void Clear();

 private:
  std::vector<std::unique_ptr<TKerningPairs>> sets_;
  TKerningPairs* current_ = nullptr;
};

// The process-wide kerning manager, made on first use; FreeKerningManager frees it at
// shut-down.
TKerningManager& KerningManager();
void FreeKerningManager();

}  // namespace qv
