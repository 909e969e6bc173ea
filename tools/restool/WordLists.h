// Built-in word lists (data/TXT/<NAME>.pairs, .words and .commas): UTF-8 text, one item a
// line, compiled to code page 1252 and prefix-packed as the program's unpackers expect
// (foundation/LoadSaveOptions.h): a field that shares its first k bytes (2 <= k <= 18) with
// the same field of the line before is kept as the byte k + 13 and the rest.
//   .pairs   "text<TAB>replacement" lines (a line without a TAB is a text alone); a
//            replacement with a character outside code page 1252 is written as "^_#U"
//            and four upper-case hexadecimal digits per UTF-16 unit, the low byte first
//   .words   one word or phrase a line, packed like the texts of pairs
//   .commas  comma-separated items, each packed against the item before, across lines
//   .lines   one item a line, converted but not packed (lists read as plain lines)
// Empty lines are left out. A character outside code page 1252 in a text, a byte below 32
// other than TAB, or malformed UTF-8 stops the build with the line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::restool {

enum class TWordListKind { Pairs, Words, Commas, Lines };

bool CompileWordList(const std::string& text, TWordListKind kind, std::vector<uint8_t>& out,
                     std::string& error);

}  // namespace qv::restool
