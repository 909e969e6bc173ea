#include "proofing/WordCompletion.h"

#include "document/model/Document.h"
#include "proofing/SpellcheckManager.h"

namespace qv {

void CollectTypedWords(TSpellcheckManager& manager, TDoc& doc, const TDocRange& range, TSpellchecker& checker) {
  (void)manager, (void)doc, (void)range, (void)checker;
}

}  // namespace qv
