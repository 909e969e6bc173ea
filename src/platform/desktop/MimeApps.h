// The desktop's choice of default programs per MIME type (mimeapps.list in $XDG_CONFIG_HOME):
// an ini-like text whose "[Default Applications]" group maps a type to a ";"-separated list
// of desktop entry ids. These functions read and change one type's line and leave every
// other byte of the text as it was.
#pragma once

#include <string>
#include <string_view>

namespace qv::desktop {

inline constexpr size_t kMaxMimeAppsBytes = 1 << 20;

// The first desktop id of the type's default line, empty when there is none.
std::string MimeAppsDefault(std::string_view text, std::string_view type);
// The type's whole default value ("a.desktop;b.desktop;"), empty when there is none.
std::string MimeAppsDefaultValue(std::string_view text, std::string_view type);
// The text with the type's default line set to value (replaced where it was, else added to
// the group, which is made when missing); an empty value removes the line. Other lines,
// groups and comments stay as they were.
std::string WithMimeAppsDefault(std::string_view text, std::string_view type, std::string_view value);

}  // namespace qv::desktop
