#include "panels/BookmarkNames.h"

#include <algorithm>
#include <iterator>

#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringLists.h"

namespace qv {

namespace {

// Quotation characters of the system code page that a bookmark name never holds.
constexpr unsigned char kBookmarkNameQuotes[] = {0x22, 0x27, 0x60, 0x84, 0x91, 0x92, 0x93, 0x94, 0xAB, 0xBB};

bool Refuse(const std::string& text) {
  ShowMessageBox(text, mkInformation, MsgButtonBit(mbOK));
  return false;
}

}  // namespace

bool IsReservedBookmarkName(const std::string& name) {
  if (CompareStrLocaleNoCase(name, kReservedBookmarkName) != 0) return false;
  Refuse(FormatText(kRenameNameReserved, {name}));
  return true;
}

std::string BookmarkNameWithUnderscores(const std::string& name) {
  std::string result = name;
  for (char& c : result) {
    const auto u = static_cast<unsigned char>(c);
    const bool quote = std::find(std::begin(kBookmarkNameQuotes), std::end(kBookmarkNameQuotes), u) != std::end(kBookmarkNameQuotes);
    if (quote || CharClasses().WordSeparators[u] != 0) c = '_';
  }
  return result;
}

bool ValidateRenamedBookmarkName(std::string& name, const TStrings& names, int32_t highlighted) {
  if (name.empty()) return Refuse(kRenameNameEmpty);
  if (IsReservedBookmarkName(name)) return false;
  if (name[0] >= '0' && name[0] <= '9') return Refuse(kRenameNameDigit);
  name = BookmarkNameWithUnderscores(name);
  for (int32_t i = 0; i < names.GetCount(); ++i)
    if (i != highlighted && CompareStrLocaleNoCase(names.Get(i), name) == 0)
      return Refuse(FormatText(kRenameNameExists, {name}));
  return true;
}

}  // namespace qv
