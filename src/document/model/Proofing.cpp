#include "document/model/Proofing.h"

#include "foundation/ServiceSlot.h"

namespace qv {

bool IProofing::IsApostropheWordBreakLanguage(int32_t language) {
  const int32_t primary = language & 0x3FF;
  return primary == 12 || primary == 16;
}

QV_SERVICE_SLOT_WITH_DEFAULT(IProofing, Proofing, TNoProofing)

}  // namespace qv
