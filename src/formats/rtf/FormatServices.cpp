/*
 * Maps file extensions to format codes and defines the service slots with their default
 * implementations.
 */
#include "formats/rtf/FormatServices.h"

#include "foundation/CompareText.h"
#include "foundation/GeneralOptions.h"
#include "foundation/ServiceSlot.h"

namespace qv {

// The table is in lower case, so the extension is lowered first: "DOCX" gives 2. An empty one
// gives the no-format value, which is negative.
int32_t IDocDispatcher::FormatOfExtension(const std::string& extension) const {
  static constexpr struct {
    const char* Extension;
    int32_t Code;
  } kExtensions[] = {{"rtf", 0}, {"doc", 1}, {"dot", 1}, {"docx", 2}, {"dotx", 2},
                     {"odt", 3}, {"cod", 4}, {"wri", 5}, {"txt", 6}};
  const std::string lower = LowerCaseBasic(extension);
  for (const auto& e : kExtensions)
    if (lower == e.Extension) return e.Code;
  return static_cast<int32_t>(0x80000000u);
}

// Without the qualification the name would find this member and recurse.
bool IDocDispatcher::FormatCanBeSaved(int32_t format) const { return ::qv::FormatCanBeSaved(format); }

QV_SERVICE_SLOT_WITH_DEFAULT(IDocDispatcher, DocDispatcher, IDocDispatcher)
QV_SERVICE_SLOT_WITH_DEFAULT(IFormatDialogs, FormatDialogs, IFormatDialogs)
QV_SERVICE_SLOT_WITH_DEFAULT(IFormatMainForm, FormatMainForm, IFormatMainForm)

}  // namespace qv
