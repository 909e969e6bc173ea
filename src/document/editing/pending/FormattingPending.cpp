// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/Formatting.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void FormatParagraphs(TDoc&, const TCompoundFragment*, const TDocRange*, const TParFormat&) {
  Pending("FormatParagraphs");
}
void FormatFont(TDoc&, const TCompoundFragment*, const TDocRange*, const TCharFormat&, uint8_t) {
  Pending("FormatFont");
}
void RemoveDirectFormatting(TDoc&, const TCompoundFragment*, const TDocRange*, bool) {
  Pending("RemoveDirectFormatting");
}
void FormatTabs(TDoc&, int32_t, int32_t) {
  Pending("FormatTabs");
}
void ChangeCharAttributeStep(TDoc&, const TCompoundFragment*, const TDocRange*, int32_t, int32_t) {
  Pending("ChangeCharAttributeStep");
}
void ApplyFormatBrush(TDoc&) {
  Pending("ApplyFormatBrush");
}
bool ShrinkPageCount(TDoc&) {
  Pending("ShrinkPageCount");
}

}  // namespace qv
