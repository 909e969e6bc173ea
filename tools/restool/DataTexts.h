// Compilers of the resource compiler's line-based data texts. Each takes the text of one file
// and either gives its resources or fails with "line N: what" (the first fault); nothing is
// given for a text with a fault.
//
// Command texts (.commands): the command table. One entry a line, fields split by a TAB;
// empty lines and lines starting with ";" are comments.
//   ID<TAB>Constant                      an id with a constant only (a marker, an alias)
//   ID<TAB>Constant<TAB>Name             a command and its name
//   ID<TAB>Constant<TAB>Name<TAB>Hint    ... and its extended hint
//   category<TAB>Name<TAB>ID ID ...      the next category (at most 65 ids, "\r" in the name
//                                        stands for a line break)
//   formatbrush<TAB>ID ID ...            ids added to the Format Brush list
// Ids are decimal, 1 to 2147483647, strictly increasing from line to line; constants are
// C++ identifiers, each once; names and hints at most 1023 bytes. Every id a category or the
// Format Brush list names must have a line. The
// text gives the resources (type of its folder) "COMMANDHINTS" and "COMMANDEXTHINTS"
// (id-keyed text tables, foundation/Resources.h), "CATEGORYNAMES" (an id-keyed table with
// ids 0 to n-1), "CATEGORIES" (n rows of 65 32-bit ids, ended by the first 0) and
// "FORMATBRUSH" (the 32-bit ids in order), and the header of command-id constants.
//
// Menu texts (.menu): one item a line, "Caption<TAB>ID" or "Caption" (id 0); two spaces
// of indentation a level, an item one level deeper than the item above it starts that
// item's sub-menu. Lines starting with ";" and empty lines are comments. A caption is at most
// 253 bytes. Written as menu data (foundation/MenuData.h): 0xFE before a sub-level and 0xFF
// after it, nothing after the top level.
//
// Hot-key texts (.hotkeys): one row a line, "ID<TAB>0xCODE", optionally followed by
// " ; key text". Rows sorted by id (a command's keys in their order, the first the one menus
// show), no key code twice, the first three rows the chord prefixes Ctrl+K, Ctrl+Shift+K and
// Shift+Alt+K with id 0, and 168 rows in all. Written as 168 key codes, then 168 ids (32-bit
// little-endian).
//
// Id-keyed texts (.idtexts): one row a line, "ID<TAB>Text" ("\r" in the text stands for a line
// break); lines starting with ";" and empty lines are comments. Ids are decimal, 0 to 2147483647,
// strictly increasing; texts at most 1023 bytes. Written as an id-keyed text table
// (foundation/Resources.h) named after the file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::restool {

struct TNamedBytes {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

struct TCommandTables {
  std::vector<TNamedBytes> Resources;
  std::string Header;  // the C++ header of command-id constants
};

bool CompileCommandText(const std::string& text, TCommandTables& out, std::string& error);
bool CompileMenuText(const std::string& text, std::vector<uint8_t>& out, std::string& error);
bool CompileHotKeyText(const std::string& text, std::vector<uint8_t>& out, std::string& error);
bool CompileIdTexts(const std::string& text, std::vector<uint8_t>& out, std::string& error);

}  // namespace qv::restool
