// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/TextInput.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void DeleteFragment(TDoc&, const TCompoundFragment*, const TDocPos&, const TDocPos&, uint16_t) {
  Pending("DeleteFragment");
}
void SmartSpaceAtJunction(TDoc&, const TDocPos&, TSpacingResult&) {
  Pending("SmartSpaceAtJunction");
}

}  // namespace qv
