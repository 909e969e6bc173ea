// Binary data as pairs of hexadecimal digits, the form of binary values in settings and of
// hexadecimal data in rich text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character (the zero too).
int HexDigitValue(char c);

// Writes each of count bytes as two lower-case hexadecimal digits, the high nibble first;
// out receives 2 x count characters and no terminator.
void BytesToRtfHex(const uint8_t* bytes, char* out, size_t count);

// Turns pairs of hexadecimal digits (either case) of the zero-terminated text at cursor into
// bytes until count bytes are made or a pair is not two hexadecimal digits; moves the cursor
// past the pairs used and returns the number of bytes made. A pair whose first or second
// character is not a digit ends the decoding before that pair, so the cursor never passes
// the terminating zero and no byte is made from a half pair.
size_t RtfHexToBytes(const char*& cursor, uint8_t* buffer, size_t count);

}  // namespace qv
