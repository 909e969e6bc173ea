// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TableSteps.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void ChangePageSettings(TDoc&, const TPageSetup&, int32_t, int32_t) {
  Pending("ChangePageSettings");
}
void StepParagraphFormat(TDoc&, const TCompoundFragment*, const TDocRange*, uint8_t, int32_t) {
  Pending("StepParagraphFormat");
}
void ApplyStyle(TDoc&, const TCompoundFragment*, const TDocRange*, int32_t, bool,
                const TCharFormat*, const TParFormat*) {
  Pending("ApplyStyle");
}
void ReplaceStyleList(TDoc&, const TCompoundFragment*, const TDocRange*, TFormatStyleListInfo*) {
  Pending("ReplaceStyleList");
}
void UpdateStyleFromSelection(TDoc&, int32_t) {
  Pending("UpdateStyleFromSelection");
}
void SetSectionFormat(TDoc&, int32_t, int32_t, const TSectFormat&) {
  Pending("SetSectionFormat");
}
void ChangeSectionHeaders(TDoc&, TSection*, const std::array<uint32_t, kHeaderFooterSlots>&) {
  Pending("ChangeSectionHeaders");
}
void FormatNotes(TDoc&, const TCharFormat&, const TCharFormat&, const TNoteSettings&,
                 const TNoteSettings&, int32_t, int32_t) {
  Pending("FormatNotes");
}
void ChangeSectionBreak(TDoc&, int32_t, uint8_t) {
  Pending("ChangeSectionBreak");
}
void AssignSection(TDoc&, TSection*, TSection*) {
  Pending("AssignSection");
}
void SetDocumentProperties(TDoc&, const TDocProps&) {
  Pending("SetDocumentProperties");
}
void SetFieldValues(TDoc&, const std::vector<TField*>&, uint8_t, const std::vector<std::string>&) {
  Pending("SetFieldValues");
}
bool NormalizeTable(TDoc&, int32_t) {
  Pending("NormalizeTable");
}
void ReplaceRowFormat(TDoc&, TTableRow*, int32_t, const TRowFormat&) {
  Pending("ReplaceRowFormat");
}

}  // namespace qv
