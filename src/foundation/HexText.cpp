#include "foundation/HexText.h"

namespace qv {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void BytesToRtfHex(const uint8_t* bytes, char* out, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
}

size_t RtfHexToBytes(const char*& cursor, uint8_t* buffer, size_t count) {
  size_t made = 0;
  const char* p = cursor;
  while (made < count) {
    const int high = HexDigitValue(p[0]);
    if (high < 0) break;
    // Only read the second character once the first is known not to be the terminator.
    // A second character that is not a digit (a half pair, perhaps the terminator) ends the
    // decoding as a bad first one does: the bytes made so far stay valid and the cursor
    // rests on the pair that could not be read.
    const int low = HexDigitValue(p[1]);
    if (low < 0) break;
    buffer[made++] = static_cast<uint8_t>(high * 16 + low);
    p += 2;
  }
  cursor = p;
  return made;
}

}  // namespace qv
