// The command table at run time: the names and extended hints of command ids, the command
// categories and the commands that act on the Format Brush. All of it is data compiled from
// data/COMMANDHINTS/COMMANDHINTS.commands into resources of type "COMMANDHINTS":
// - "COMMANDHINTS" and "COMMANDEXTHINTS": id-keyed text tables (foundation/Resources.h) of
//   the names and the extended hints;
// - "CATEGORYNAMES": an id-keyed text table of the category names, keyed by index ("\r"
//   stands for a line break in a toolbar banner);
// - "CATEGORIES": one row of 65 32-bit ids per category, ended early by the first 0;
// - "FORMATBRUSH": the 32-bit ids of the Format Brush commands.
// The constants of the ids are qv::cmd in "generated/CommandIds.h".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view RT_COMMANDHINTS = "COMMANDHINTS";
inline constexpr int32_t kCategorySlots = 65;
inline constexpr int32_t kBrowseKinds = 13;

// The id whose name and hint an id shares (4537 -> 4531, 5301 -> 5300); others unchanged.
int32_t CommandTextId(int32_t id);

// The name of a command; empty when it has none. 660 is named by portable mode, 4225 and
// 4226 by the browse kind (0 to 12, the order of the ids 4230 to 4242; others give "").
std::string CommandName(int32_t id, bool portable, int32_t browseKind);
// The same with the program's portable mode and the option "NavObjType".
std::string CommandName(int32_t id);
// The menu caption of 660 ("Install to Removable Drive..." or "Install to PC...").
std::string InstallCommandCaption(bool portable);

// The extended hint of a command, help context included; empty when it has none.
std::string CommandExtHint(int32_t id);

// A hint without its help context: trailing decimal digits are the context and the
// character before them (a "#") is dropped with them. Context 0: the hint has none.
struct THintWithContext {
  std::string Text;
  int32_t HelpContext = 0;
};
THintWithContext SplitHelpContext(std::string_view hint);

// Categories, by index.
int32_t CategoryCount();
std::string CategoryName(int32_t index);  // "" outside the table
std::vector<int32_t> CategoryCommands(int32_t index);
// The first category, by index, that holds the command; -1 when none does.
int32_t CategoryOfCommand(int32_t id);
// The commands of the given categories, in the categories' order, each once.
std::vector<int32_t> CommandsOfCategories(std::initializer_list<int32_t> indexes);

// True for the commands whose formatting goes to the Format Brush in its mouse mode.
bool IsFormatBrushCommand(int32_t id);

}  // namespace qv
