#include "document/editing/EditServices.h"

#include "foundation/GeneralOptions.h"

namespace qv {

namespace {

class TDefaultEditOptions : public IEditOptions {
 public:
  bool GroupUndo() const override { return true; }
  bool UndoAfterSave() const override { return true; }
  bool SpellAsYouType() const override { return false; }
};

IEditShell* gShell = nullptr;
IEditView* gView = nullptr;
IEditContent* gContent = nullptr;
ISpellHooks* gSpell = nullptr;
IEditOptions* gOptions = nullptr;

template <class T>
T* Swap(T*& slot, T* value) {
  T* previous = slot;
  slot = value;
  return previous;
}

}  // namespace

bool IEditOptions::FmtWithoutSel() const {
  return true;
}

std::vector<int32_t> IEditOptions::FontSizes() const {
  return DefaultFontSizes();
}

IEditShell* EditShell() {
  return gShell;
}
IEditShell* SetEditShell(IEditShell* shell) {
  return Swap(gShell, shell);
}
IEditView* EditView() {
  return gView;
}
IEditView* SetEditView(IEditView* view) {
  return Swap(gView, view);
}
IEditContent* EditContent() {
  return gContent;
}
IEditContent* SetEditContent(IEditContent* content) {
  return Swap(gContent, content);
}
ISpellHooks* SpellHooks() {
  return gSpell;
}
ISpellHooks* SetSpellHooks(ISpellHooks* hooks) {
  return Swap(gSpell, hooks);
}
IEditOptions& EditOptions() {
  if (gOptions) return *gOptions;
  static TDefaultEditOptions defaults;
  return defaults;
}
IEditOptions* SetEditOptions(IEditOptions* options) {
  return Swap(gOptions, options);
}

}  // namespace qv
