// The summary property set of a compound file: the stream "\005SummaryInformation" at the
// root, holding one property set of format FMTID_SummaryInformation
// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}.
//
// Shape (little-endian): a 28-byte stream header (byte order 0xFFFE, version 0 or 1, a
// system identifier, a class identifier, the number of sets, 1 or 2), then per set its
// format identifier and the offset of the set in the stream. A set begins with its size in
// bytes and its property count, then an (identifier, offset) pair per property, the offsets
// counted from the set's start; each value is a 16-bit type, two padding bytes and the data,
// padded to 4 bytes. Property 1 is the code page (VT_I2, a 16-bit field taken as unsigned, so
// 65001 is 0xFDE9); VT_LPSTR (30) values are a 32-bit byte count including the terminating
// zero, then the bytes.
//
// Reading checks the set count, every offset, the property count and every string length
// against the stream and fails as a whole (a result, never an exception) when one does not
// fit. Other property types are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/CompoundFile.h"

namespace qv {

inline constexpr std::u16string_view kSummaryInformationName = u"\005SummaryInformation";
inline constexpr uint16_t kVtI2 = 2;
inline constexpr uint16_t kVtLpstr = 30;
inline constexpr uint32_t kPidCodePage = 1;

// One VT_LPSTR property: its identifier and its bytes (without the terminating zero).
struct TPropertyString {
  uint32_t Id = 0;
  std::string Value;
};

struct TSummaryInformation {
  bool HasCodePage = false;
  uint16_t CodePage = 0;
  std::vector<TPropertyString> Strings;  // in the order of the set
};

// Reads the summary set from the bytes of the stream.
TStorageError ParseSummaryInformation(std::string_view stream, TSummaryInformation& out);
// Reads it from the file's stream (NotFound when the file has none).
TStorageError ReadSummaryInformation(const TCompoundFile& file, TSummaryInformation& out);

// The bytes of a summary stream: the code page 65001 first, then the strings in the order
// given, UTF-8 bytes as they are. Identifiers 0 and 1 (reserved, code page) and those with
// the high bit set (reserved for the format) are left out.
std::string BuildSummaryInformation(const std::vector<TPropertyString>& strings);
// Writes that stream into the file being built.
TStorageError WriteSummaryInformation(TCompoundWriter& writer, const std::vector<TPropertyString>& strings);

}  // namespace qv
