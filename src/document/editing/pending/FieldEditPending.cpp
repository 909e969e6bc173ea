// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/FieldEdit.h"
#include "document/editing/TextSteps.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void RecordFieldMarkStep(TDoc&, TField*, int32_t, int32_t, bool, bool, int32_t) {
  Pending("RecordFieldMarkStep");
}
void InsertFieldMarks(TDoc&, TField*, int32_t, int32_t, int32_t, int32_t) {
  Pending("InsertFieldMarks");
}
void BeginFieldEdit(TDoc&, const TDocPos&, const TDocPos&, int32_t) {
  Pending("BeginFieldEdit");
}
void EndFieldEdit(TDoc&, const TDocPos&, const TDocPos&) {
  Pending("EndFieldEdit");
}
void TMoveParsOperation::Undo() {
  Pending("TMoveParsOperation");
}
void TChangeFieldPropsOperation::Undo() {
  Pending("TChangeFieldPropsOperation");
}

}  // namespace qv
