// Arbitrary bytes as the stored description of a form class, made through TForm::Create in the
// headless window system: the form's published values (client size, font, scroll bars,
// enumerations, events, the active control), scaling for a 16-pixel line height, and every
// control class inside (scroll boxes, buttons, labels, panels, list boxes, edits, ...).
// Anything but EReadError is a finding, and a failed read leaves no form behind.
#include <cstddef>
#include <cstdint>

#include "foundation/FormReader.h"
#include "foundation/Resources.h"
#include "framework/Forms.h"
#include "platform/window/WindowBackend.h"

// A named namespace: the published methods' binders may not refer to file-local types when
// the replays are compiled in unity batches.
namespace fuzz_form_window {

class TFormWindowFuzzForm : public qv::TForm {
  QV_PUBLISHED(TFormWindowFuzzForm)

 public:
  explicit TFormWindowFuzzForm(qv::TComponent* owner) : TForm(owner) { ++Live; }
  ~TFormWindowFuzzForm() override { --Live; }
  void FormEvent(qv::TControl*) {}
  static inline int Live = 0;
};

const qv::TClassInfo& TFormWindowFuzzForm::StaticClass() {
  static const qv::TMethodInfo methods[] = {
      qv::Method<&TFormWindowFuzzForm::FormEvent>("FormEvent")};
  static const qv::TClassInfo info = qv::ClassInfoOf<TFormWindowFuzzForm, qv::TForm>(
      "TFormWindowFuzzForm", {}, {}, methods);
  return info;
}

}  // namespace fuzz_form_window

using fuzz_form_window::TFormWindowFuzzForm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    qv::win::InstallHeadlessBackend();
    qv::ControlsStartup();
    // Every control class that form descriptions may name, as the program registers them.
    for (const qv::TClassInfo* info : qv::ControlClasses()) qv::RegisterPersistentClass(*info);
    qv::RegisterPersistentClass(qv::TWinControl::StaticClass());
    qv::RegisterPersistentClass(qv::TGraphicControl::StaticClass());
    qv::ResetFormScaling(16);
    return true;
  }();
  (void)started;
  if (size > qv::kMaxFormBytes) return 0;
  const qv::TResourceEntry entries[] = {
      {"RCDATA", "TFormWindowFuzzForm", data, static_cast<uint32_t>(size)}};
  const qv::TResourceTable table{entries, 1};
  const qv::TResourceTable* previous = qv::SetExtraResources(&table);
  try {
    delete qv::TForm::Create<TFormWindowFuzzForm>(nullptr);
  } catch (const qv::EReadError&) {
  }
  qv::SetExtraResources(previous);
  if (TFormWindowFuzzForm::Live != 0) __builtin_trap();
  if (qv::TApp* app = qv::Application()) app->ProcessMessages();
  return 0;
}
