// Builds zip archives byte by byte for the reader's tests, including damaged and hostile
// ones: every field of an entry can be set to a lie.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

inline std::string RawDeflate(const std::string& data, int level = 9) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct TZipEntrySpec {
  std::string Name;
  std::string Data;          // uncompressed content
  bool Deflate = true;
  uint16_t Flags = 0;
  int32_t Method = -1;       // -1: 8 or 0 from Deflate
  int64_t Packed = -1;       // compressed size written; -1: the real one
  int64_t Size = -1;         // uncompressed size written; -1: the real one
  int64_t LocalOffset = -1;  // -1: the real one
  std::string Extra;         // local extra field
  std::string Raw;           // when not empty: the data bytes written instead of Data's
};

struct TZipSpec {
  std::vector<TZipEntrySpec> Entries;
  std::string Comment;
  int64_t CountField = -1;      // entry count in the end record; -1: the real one
  int64_t CentralOffset = -1;   // -1: the real one
  std::string Trailer;          // bytes after the end record's comment
};

inline std::string BuildZip(const TZipSpec& shape) {
  std::string out;
  std::string central;
  for (const TZipEntrySpec& e : shape.Entries) {
    const std::string data = !e.Raw.empty() ? e.Raw : e.Deflate ? RawDeflate(e.Data) : e.Data;
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()),
                                    static_cast<uInt>(e.Data.size())));
    const uint32_t method = e.Method >= 0 ? e.Method : (e.Deflate ? 8 : 0);
    const uint32_t packed = e.Packed >= 0 ? static_cast<uint32_t>(e.Packed) : data.size();
    const uint32_t size = e.Size >= 0 ? static_cast<uint32_t>(e.Size) : e.Data.size();
    const uint32_t offset =
        e.LocalOffset >= 0 ? static_cast<uint32_t>(e.LocalOffset) : out.size();
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.Flags);
    Put16(out, method);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, crc);
    Put32(out, packed);
    Put32(out, size);
    Put16(out, e.Name.size());
    Put16(out, e.Extra.size());
    out += e.Name;
    out += e.Extra;
    out += data;

    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, e.Flags);
    Put16(central, method);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, crc);
    Put32(central, packed);
    Put32(central, size);
    Put16(central, e.Name.size());
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0x20);
    Put32(central, offset);
    central += e.Name;
  }
  const uint32_t centralOffset =
      shape.CentralOffset >= 0 ? static_cast<uint32_t>(shape.CentralOffset) : out.size();
  out += central;
  const uint32_t count = shape.CountField >= 0 ? static_cast<uint32_t>(shape.CountField)
                                              : shape.Entries.size();
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, central.size());
  Put32(out, centralOffset);
  Put16(out, shape.Comment.size());
  out += shape.Comment;
  out += shape.Trailer;
  return out;
}

}  // namespace qv::test
