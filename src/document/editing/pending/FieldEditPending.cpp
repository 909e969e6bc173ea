// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/TextSteps.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void TMoveParsOperation::Undo() {
  Pending("TMoveParsOperation");
}

}  // namespace qv
