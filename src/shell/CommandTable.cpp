/*
 * Looks up the fixed data of commands (names, extended hints, categories and the list of Format
 * Brush commands) in program resources. Texts come from id-keyed string tables, after alias ids
 * have been mapped to the id that owns the text; a few names are built in code because they depend
 * on the program's state. Categories are rows of equal length, and the searches by command read
 * those rows through CategoryCommands. Nothing is cached here: each call fetches its resource
 * again.
 */
#include "shell/CommandTable.h"

#include <algorithm>

#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"

namespace qv {
namespace {

TResourceBytes CommandResource(std::string_view name) { return ResourceData(name, RT_COMMANDHINTS); }

// Puts the value together from bytes, lowest first, so the data needs no alignment and the result
// does not depend on the machine's byte order.
uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Indexed by the browse kind kept in NavObjType, so the order is fixed: kind 8 makes "Next
// footnote".
constexpr const char* kBrowseNames[kBrowseKinds] = {
    "find",     "graphic", "heading",    "section",           "page",
    "field",    "hyperlink", "bookmark", "footnote",          "endnote",
    "repetition", "overlong sentence", "table"};

}  // namespace

int32_t CommandTextId(int32_t id) {
  if (id == cmd::NewBookmarkAlias) return cmd::NewBookmark;
  if (id == cmd::NewIndexEntryAlias) return cmd::NewIndexEntry;
  return id;
}

std::string CommandName(int32_t id, bool portable, int32_t browseKind) {
  if (id == cmd::InstallToDrive) return portable ? "Install to PC" : "Install to removable drive";
  if (id == cmd::BrowsePrevious || id == cmd::BrowseNext) {
    if (browseKind < 0 || browseKind >= kBrowseKinds) return std::string();
    return std::string(id == cmd::BrowsePrevious ? "Previous " : "Next ") + kBrowseNames[browseKind];
  }
  return IdStringTableLookup(CommandResource("COMMANDHINTS"), CommandTextId(id));
}

std::string CommandName(int32_t id) {
  return CommandName(id, PortableMode(), Options().Internal.NavObjType);
}

std::string InstallCommandCaption(bool portable) {
  return portable ? "Install to PC..." : "Install to Removable Drive...";
}

std::string CommandExtHint(int32_t id) {
  return IdStringTableLookup(CommandResource("COMMANDEXTHINTS"), CommandTextId(id));
}

// Splits "Some hint#120" into "Some hint" and 120. Without digits at the end the whole text is
// kept with context 0. Too large a number stops at INT32_MAX; the 64-bit sum leaves room for each
// step before it is capped.
THintWithContext SplitHelpContext(std::string_view hint) {
  size_t digits = hint.size();
  while (digits > 0 && hint[digits - 1] >= '0' && hint[digits - 1] <= '9') --digits;
  if (digits == hint.size()) return {std::string(hint), 0};
  int64_t context = 0;
  for (size_t i = digits; i < hint.size(); ++i)
    context = std::min<int64_t>(context * 10 + (hint[i] - '0'), INT32_MAX);
  // The character before the digits (the "#") goes with them.
  return {std::string(hint.substr(0, digits > 0 ? digits - 1 : 0)), static_cast<int32_t>(context)};
}

int32_t CategoryCount() {
  // Each slot takes four bytes; an incomplete row at the end is not counted.
  return CommandResource("CATEGORIES").Size / (4 * kCategorySlots);
}

std::string CategoryName(int32_t index) {
  if (index < 0 || index >= CategoryCount()) return std::string();
  return IdStringTableLookup(CommandResource("CATEGORYNAMES"), index);
}

std::vector<int32_t> CategoryCommands(int32_t index) {
  std::vector<int32_t> ids;
  if (index < 0 || index >= CategoryCount()) return ids;
  const uint8_t* row = CommandResource("CATEGORIES").Data + 4 * kCategorySlots * index;
  for (int32_t i = 0; i < kCategorySlots; ++i) {
    const uint32_t id = Read32(row + 4 * i);
    // Zero ends a row that has fewer commands than slots.
    if (id == 0) break;
    ids.push_back(static_cast<int32_t>(id));
  }
  return ids;
}

int32_t CategoryOfCommand(int32_t id) {
  if (id == 0) return -1;
  const int32_t count = CategoryCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::vector<int32_t> ids = CategoryCommands(i);
    // The first category in table order wins when a command is listed in several.
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return i;
  }
  return -1;
}

// Keeps the order of the indexes given; a command found again later keeps its first place.
std::vector<int32_t> CommandsOfCategories(std::initializer_list<int32_t> indexes) {
  std::vector<int32_t> result;
  for (int32_t index : indexes)
    for (int32_t id : CategoryCommands(index))
      if (std::find(result.begin(), result.end(), id) == result.end()) result.push_back(id);
  return result;
}

bool IsFormatBrushCommand(int32_t id) {
  const TResourceBytes list = CommandResource("FORMATBRUSH");
  // The bound leaves out a trailing piece shorter than four bytes. Zero does not end this list,
  // unlike a category row.
  for (int32_t i = 0; i + 4 <= list.Size; i += 4)
    if (static_cast<int32_t>(Read32(list.Data + i)) == id) return true;
  return false;
}

}  // namespace qv
