/*
 * Defines the accessors through which editing code reaches services installed by higher layers,
 * with built-in options as the fallback.
 */
#include "document/editing/EditServices.h"

#include "foundation/GeneralOptions.h"
#include "foundation/ServiceSlot.h"

namespace qv {

namespace {

class TDefaultEditOptions : public IEditOptions {
 public:
  bool GroupUndo() const override { return true; }
  bool UndoAfterSave() const override { return true; }
  bool SpellAsYouType() const override { return false; }
};

}  // namespace

// Not pure, unlike the three settings above, so TDefaultEditOptions inherits this answer.
bool IEditOptions::FmtWithoutSel() const {
  return true;
}

std::vector<int32_t> IEditOptions::FontSizes() const {
  return DefaultFontSizes();
}

// Only the options slot has a fallback object, which lets its getter return a reference; the other
// four return pointers.
QV_SERVICE_SLOT(IEditShell*, EditShell)
QV_SERVICE_SLOT(IEditView*, EditView)
QV_SERVICE_SLOT(IEditContent*, EditContent)
QV_SERVICE_SLOT(ISpellHooks*, SpellHooks)
QV_SERVICE_SLOT_WITH_DEFAULT(IEditOptions, EditOptions, TDefaultEditOptions)

}  // namespace qv
