// The bookmark-name rules of the Bookmarks page: the reserved name and the check of a
// renamed bookmark.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TStrings;

// The one name the program keeps for itself (its list bullets' pictures).
inline constexpr const char* kReservedBookmarkName = "_PictureBullets";

inline constexpr const char* kRenameNameEmpty = "Please specify a name for the bookmark.";
inline constexpr const char* kRenameNameReserved = "\"%s\" is a reserved bookmark name. Please choose another name.";
inline constexpr const char* kRenameNameDigit = "Sorry but bookmark names must begin with a letter.";
inline constexpr const char* kRenameNameExists = "Bookmark \"%s\" already exists. Please choose another name.";

// The name is the reserved one (without regard to case): shows its message and answers
// true.
bool IsReservedBookmarkName(const std::string& name);
// The word delimiters and the quotation marks of a name become "_".
std::string BookmarkNameWithUnderscores(const std::string& name);
// The check of a renamed bookmark: empty, reserved, a leading digit are refused; then the
// delimiters become "_" in name, and a name another item of names has (not the one at
// highlighted; locale comparison without regard to case) is refused. Each refusal shows its
// message and answers false.
bool ValidateRenamedBookmarkName(std::string& name, const TStrings& names, int32_t highlighted);

}  // namespace qv
