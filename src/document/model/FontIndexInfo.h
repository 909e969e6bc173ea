// What the model needs to know of a registered font index (character attribute 0 and the
// font tags of the text stream). The font manager installs its implementation at start-up;
// until then every index reads as an ANSI font whose face is the index itself.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kAnsiCharSet = 0;
inline constexpr int32_t kDefaultCharSet = 1;
inline constexpr int32_t kSymbolCharSet = 2;

class IFontIndexInfo {
 public:
  virtual ~IFontIndexInfo() = default;
  // The character set of the registered font.
  virtual int32_t CharSet(int32_t fontIndex) const = 0;
  // The face identifier: registrations of one face with different character sets share it.
  virtual int32_t FaceId(int32_t fontIndex) const = 0;
};

// The installed implementation (never null: a built-in default when none is installed).
const IFontIndexInfo& FontIndexInfo();
// Installs an implementation (nullptr restores the default); returns the previous one
// (nullptr when it was the default). The caller keeps ownership.
const IFontIndexInfo* SetFontIndexInfo(const IFontIndexInfo* info);

}  // namespace qv
