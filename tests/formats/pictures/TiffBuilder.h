// Builds small TIFF files for the reader's tests: either byte order, any tags of the integer
// and text types, data blocks placed where asked, several directories in a chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool bigEndian = false) : big_(bigEndian) {
    bytes_ = bigEndian ? std::string("MM\0\x2a\0\0\0\0", 8) : std::string("II\x2a\0\0\0\0\0", 8);
    directories_.emplace_back();
  }

  // Appends a block of bytes to the file; gives its offset.
  uint32_t Data(const std::vector<uint8_t>& data) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.append(reinterpret_cast<const char*>(data.data()), data.size());
    return at;
  }

  // A tag of the current directory: type 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG.
  TTiffBuilder& Tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    directories_.back().push_back({tag, type, std::move(values)});
    return *this;
  }
  TTiffBuilder& Short(uint16_t tag, uint32_t value) { return Tag(tag, 3, {value}); }
  TTiffBuilder& Long(uint16_t tag, uint32_t value) { return Tag(tag, 4, {value}); }
  TTiffBuilder& Text(uint16_t tag, const std::string& text) {
    std::vector<uint32_t> chars(text.begin(), text.end());
    chars.push_back(0);
    return Tag(tag, 2, chars);
  }

  // The usual tags of a one-strip image whose data is `data`.
  TTiffBuilder& Image(uint32_t width, uint32_t height, uint32_t samples, uint32_t bits, uint32_t photometric,
                      const std::vector<uint8_t>& data, uint32_t compression = 1) {
    const uint32_t at = Data(data);
    Long(256, width).Long(257, height).Tag(258, 3, std::vector<uint32_t>(samples, bits));
    Short(259, compression).Short(262, photometric).Long(273, at).Short(277, samples);
    return Long(278, height).Long(279, static_cast<uint32_t>(data.size()));
  }

  void NextDirectory() { directories_.emplace_back(); }

  // The file: the data blocks, then each directory (at an even offset) after its values.
  std::string Bytes() const {
    std::string out = bytes_;
    uint32_t previousNextField = 4;
    for (const auto& directory : directories_) {
      std::vector<uint32_t> valueFields;
      for (const TEntry& e : directory) {
        const size_t size = e.Type == 3 ? 2 : e.Type == 4 ? 4 : 1;
        std::string packed;
        for (const uint32_t v : e.Values) packed += Pack(v, size);
        if (packed.size() <= 4) {
          packed.resize(4, '\0');
          valueFields.push_back(Raw(packed));
        } else {
          if (out.size() % 2) out += '\0';
          valueFields.push_back(static_cast<uint32_t>(out.size()));
          out += packed;
        }
      }
      if (out.size() % 2) out += '\0';
      const uint32_t at = static_cast<uint32_t>(out.size());
      out.replace(previousNextField, 4, Pack(at, 4));
      out += Pack(static_cast<uint32_t>(directory.size()), 2);
      for (size_t i = 0; i < directory.size(); ++i) {
        const TEntry& e = directory[i];
        out += Pack(e.Tag, 2) + Pack(e.Type, 2) + Pack(static_cast<uint32_t>(e.Values.size()), 4);
        const uint32_t field = valueFields[i];
        const size_t size = e.Type == 3 ? 2 : e.Type == 4 ? 4 : 1;
        if (size * e.Values.size() <= 4)
          out += std::string(reinterpret_cast<const char*>(&field), 4);  // already in file order
        else
          out += Pack(field, 4);
      }
      previousNextField = static_cast<uint32_t>(out.size());
      out += Pack(0, 4);
    }
    return out;
  }

  std::string Pack(uint32_t v, size_t size) const {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
      const size_t shift = big_ ? (size - 1 - i) * 8 : i * 8;
      s[i] = static_cast<char>(v >> shift);
    }
    return s;
  }

 private:
  struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    std::vector<uint32_t> Values;
  };
  static uint32_t Raw(const std::string& four) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) reinterpret_cast<char*>(&v)[i] = four[i];
    return v;
  }

  bool big_;
  std::string bytes_;
  std::vector<std::vector<TEntry>> directories_;
};

// Packs codes of the given widths most significant bit first (LZW test data).
inline std::vector<uint8_t> PackTiffCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (const auto& [code, width] : codesAndWidths) {
    bits = bits << width | static_cast<uint32_t>(code);
    count += width;
    while (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  if (count) out.push_back(static_cast<uint8_t>(bits << (8 - count)));
  return out;
}

}  // namespace qv::test
