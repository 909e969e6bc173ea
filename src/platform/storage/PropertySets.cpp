/*
 * Converts between the bytes of a summary stream and a code page with a list of strings. Reading
 * goes from the compound file through ReadAll to ParseSummaryInformation, which needs nothing but
 * the bytes; it collects into a local result and moves that to the caller last, so a failed parse
 * leaves the caller's structure empty. Writing builds the complete stream in memory and then
 * replaces the stream's old contents. Numbers are taken apart and put together by shifts in both
 * directions, so neither the host's byte order nor alignment matters.
 */
#include "platform/storage/PropertySets.h"

#include <cstring>
#include <new>

namespace qv {

namespace {

// FMTID_SummaryInformation as stored: Data1, Data2 and Data3 little-endian, then Data4.
constexpr uint8_t kSummaryFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                          0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// 2 bytes of byte order, 2 of version, 4 of system identifier, 16 of class and 4 for the number of
// sets.
constexpr size_t kSetStreamHeader = 28;
constexpr size_t kSetListEntry = 20;  // format identifier and offset

uint32_t PropDword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t PropWord(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PropAppendWord(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PropAppendDword(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes that must already be in the string; it never makes the string longer.
void PropPutDword(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

TStorageError ParseSummaryInformation(std::string_view stream, TSummaryInformation& out) {
  out = TSummaryInformation();
  const auto* s = reinterpret_cast<const uint8_t*>(stream.data());
  const size_t size = stream.size();
  // With at least 48 bytes present, the fixed reads up to the first set's offset need no further
  // check.
  if (size < kSetStreamHeader + kSetListEntry) return TStorageError::Corrupt;
  const uint16_t version = PropWord(s + 2);
  const uint32_t sets = PropDword(s + 24);
  // The set count is limited to 2 before it is multiplied, so the header and list come to at most
  // 28 + 40 = 68 bytes.
  if (PropWord(s) != 0xFFFE || version > 1 || sets < 1 || sets > 2 ||
      kSetStreamHeader + kSetListEntry * sets > size)
    return TStorageError::Corrupt;
  // The summary set is the first (a second set belongs to other formats).
  if (std::memcmp(s + kSetStreamHeader, kSummaryFormatId, sizeof kSummaryFormatId) != 0)
    return TStorageError::NotFound;
  const uint32_t offset = PropDword(s + kSetStreamHeader + 16);
  // The first test keeps size - offset from wrapping; the 8 bytes are the set's size and property
  // count.
  if (offset > size || size - offset < 8) return TStorageError::Corrupt;
  const uint8_t* set = s + offset;
  const uint32_t setSize = PropDword(set);
  const uint32_t count = PropDword(set + 4);
  // Dividing the space avoids an overflow of 8 * count: a set of 48 bytes has room for (48 - 8) /
  // 8 = 5 table entries.
  if (setSize < 8 || setSize > size - offset || count > (setSize - 8) / 8) return TStorageError::Corrupt;
  TSummaryInformation result;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = PropDword(set + 8 + 8 * i);
    const uint32_t at = PropDword(set + 12 + 8 * i);
    if (at < 8 || at > setSize || setSize - at < 4) return TStorageError::Corrupt;
    const uint8_t* value = set + at;
    const uint16_t type = PropWord(value);
    if (id == kPidCodePage) {
      if (type != kVtI2) continue;
      // Four bytes of type and padding, then the 16-bit value.
      if (setSize - at < 6) return TStorageError::Corrupt;
      result.HasCodePage = true;
      result.CodePage = PropWord(value + 4);
    } else if (type == kVtLpstr) {
      if (setSize - at < 8) return TStorageError::Corrupt;
      const uint32_t length = PropDword(value + 4);
      // With a set of 100 bytes and a value at 60, at most 100 - 60 - 8 = 32 bytes of text fit.
      if (length > setSize - at - 8) return TStorageError::Corrupt;
      const char* bytes = reinterpret_cast<const char*>(value + 8);
      // The text ends at its first zero: a count of 4 over "abc" and a zero keeps 3 bytes. Without
      // a zero the whole count is kept, and a count of 0 gives an empty string.
      const void* zero = std::memchr(bytes, 0, length);
      const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : length;
      try {
        result.Strings.push_back({id, std::string(bytes, used)});
      } catch (const std::bad_alloc&) {
        return TStorageError::OutOfMemory;
      }
    }
  }
  out = std::move(result);
  return TStorageError::None;
}

TStorageError ReadSummaryInformation(const TCompoundFile& file, TSummaryInformation& out) {
  out = TSummaryInformation();
  TStorageError error = TStorageError::None;
  std::shared_ptr<TCompoundStream> stream = file.OpenStream(kSummaryInformationName, &error);
  if (!stream) return error;
  std::string bytes;
  if (TStorageError e = stream->ReadAll(bytes); e != TStorageError::None) return e;
  return ParseSummaryInformation(bytes, out);
}

// Sizes and offsets are written as zeros first and filled in once known. For one string "abc" the
// table ends at 24 in the set, the code page takes 24 to 31, the string 32 to 43, so the set's
// size is 44 and the stream's 92.
std::string BuildSummaryInformation(const std::vector<TPropertyString>& strings) {
  std::vector<const TPropertyString*> kept;
  for (const TPropertyString& p : strings)
    if (p.Id > kPidCodePage && p.Id < 0x80000000u) kept.push_back(&p);
  std::string out;
  // The stream header: byte order, version 0, the system identifier (operating-system kind
  // 2, the kind the format's readers expect), the class (the set's own identifier) and one
  // set at offset 48.
  PropAppendWord(out, 0xFFFE);
  PropAppendWord(out, 0);
  PropAppendDword(out, 0x00020006);
  out.append(reinterpret_cast<const char*>(kSummaryFormatId), sizeof kSummaryFormatId);
  PropAppendDword(out, 1);
  out.append(reinterpret_cast<const char*>(kSummaryFormatId), sizeof kSummaryFormatId);
  PropAppendDword(out, kSetStreamHeader + kSetListEntry);
  const size_t setStart = out.size();
  const uint32_t count = static_cast<uint32_t>(kept.size() + 1);
  PropAppendDword(out, 0);  // the set's size, filled in below
  PropAppendDword(out, count);
  const size_t table = out.size();
  out.append(size_t{8} * count, '\0');
  // Enters the current end of the output as the property's offset, so it must be called
  // immediately before that property's data is appended.
  auto begin = [&](uint32_t index, uint32_t id, uint16_t type) {
    PropPutDword(out, table + 8 * index, id);
    PropPutDword(out, table + 8 * index + 4, static_cast<uint32_t>(out.size() - setStart));
    PropAppendWord(out, type);
    PropAppendWord(out, 0);
  };
  begin(0, kPidCodePage, kVtI2);
  PropAppendWord(out, 65001);
  PropAppendWord(out, 0);
  for (uint32_t i = 0; i < kept.size(); ++i) {
    const std::string& value = kept[i]->Value;
    begin(i + 1, kept[i]->Id, kVtLpstr);
    // The count takes in the terminating zero but not the padding after it. The set starts at 48,
    // a multiple of 4, so padding the stream's length also aligns the offsets within the set.
    PropAppendDword(out, static_cast<uint32_t>(value.size() + 1));
    out += value;
    out.push_back('\0');
    while (out.size() % 4 != 0) out.push_back('\0');
  }
  PropPutDword(out, setStart, static_cast<uint32_t>(out.size() - setStart));
  return out;
}

TStorageError WriteSummaryInformation(TCompoundWriter& writer, const std::vector<TPropertyString>& strings) {
  TWritableStream* stream = writer.CreateStream(kSummaryInformationName);
  if (!stream) return TStorageError::WriteFailed;
  std::string bytes;
  try {
    bytes = BuildSummaryInformation(strings);
  } catch (const std::bad_alloc&) {
    return TStorageError::OutOfMemory;
  }
  // Emptied first, so that a longer earlier stream leaves no tail; the new bytes are already built
  // by now, so running out of memory cannot leave it empty.
  if (TStorageError e = stream->SetSize(0); e != TStorageError::None) return e;
  return stream->WriteAt(0, bytes.data(), bytes.size());
}

}  // namespace qv
