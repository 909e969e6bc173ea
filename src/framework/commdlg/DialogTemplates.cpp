// Dialog templates read from form texts.
#include "framework/commdlg/DialogTemplates.h"

#include "foundation/Exceptions.h"
#include "foundation/FormReader.h"
#include "foundation/WinHelpers.h"
#include "framework/Forms.h"
#include "platform/window/StdControls.h"

namespace qv::commdlg {

// Turns form texts into dialog templates, and templates into child windows. The published property
// tables let the form reader fill the fields by name, so LoadDialogTemplate registers both classes
// before it reads a text. Items are components owned by the template, and ItemCount and Item pick
// them out of its component list. CreateTemplateControls walks them in that order and converts
// each rectangle with the two unit functions, whose factors follow the form scaling height.
const TClassInfo& TDialogTemplateItem::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TDialogTemplateItem::ClassAtom>("ClassAtom"),
      Prop<&TDialogTemplateItem::ClassName>("ClassName"),
      Prop<&TDialogTemplateItem::CX>("CX"),
      Prop<&TDialogTemplateItem::CY>("CY"),
      Prop<&TDialogTemplateItem::ExStyle>("ExStyle"),
      Prop<&TDialogTemplateItem::Id>("Id"),
      Prop<&TDialogTemplateItem::Style>("Style"),
      Prop<&TDialogTemplateItem::Text>("Text"),
      Prop<&TDialogTemplateItem::X>("X"),
      Prop<&TDialogTemplateItem::Y>("Y"),
  };
  static const TClassInfo info = ClassInfoOf<TDialogTemplateItem, TComponent>("TDialogTemplateItem", props);
  return info;
}

const TClassInfo& TDialogTemplate::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TDialogTemplate::CX>("CX"),
      Prop<&TDialogTemplate::CY>("CY"),
      Prop<&TDialogTemplate::ExStyle>("ExStyle"),
      Prop<&TDialogTemplate::Style>("Style"),
      Prop<&TDialogTemplate::Title>("Title"),
      Prop<&TDialogTemplate::X>("X"),
      Prop<&TDialogTemplate::Y>("Y"),
  };
  static const TClassInfo info = ClassInfoOf<TDialogTemplate, TComponent>("TDialogTemplate", props);
  return info;
}

int32_t TDialogTemplate::ItemCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ComponentCount(); ++i) n += dynamic_cast<TDialogTemplateItem*>(Component(i)) != nullptr;
  return n;
}

TDialogTemplateItem* TDialogTemplate::Item(int32_t index) const {
  // The index drops only when a component is an item, so other components do not use up a number;
  // a negative or too large index ends in nullptr.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* item = dynamic_cast<TDialogTemplateItem*>(Component(i)); item && index-- == 0) return item;
  return nullptr;
}

std::unique_ptr<TDialogTemplate> LoadDialogTemplate(std::string_view name) {
  if (name.empty()) return nullptr;
  RegisterPersistentClasses(DialogTemplateClasses());
  auto result = std::make_unique<TDialogTemplate>(nullptr);
  try {
    if (!ReadFormResource(name, result.get())) return nullptr;
  } catch (const Exception&) {
    // A text that fails midway counts as no template: the half-filled object goes with its
    // unique_ptr.
    return nullptr;
  }
  return result;
}

namespace {

// The dialog font's scale: forms are designed for a 13-pixel line height.
int32_t DialogUnitScale(int32_t pixels) {
  const int32_t height = FormScalingHeight();
  return height >= 14 ? MulDiv(pixels, height, 13) : pixels;
}

}  // namespace

// At a line height of 13 the factor is 6/4, so 310 units give 465 pixels. At 16 the factor is
// rounded first, 6 * 16 / 13 to 7, and 8 units give 14 pixels.
int32_t DialogUnitsToPixelsX(int32_t units) { return MulDiv(units, DialogUnitScale(6), 4); }
int32_t DialogUnitsToPixelsY(int32_t units) { return MulDiv(units, DialogUnitScale(13), 8); }

bool CreateTemplateControls(const TDialogTemplate& dialogTemplate, win::HWND dialog) {
  for (int32_t i = 0; i < dialogTemplate.ItemCount(); ++i) {
    const TDialogTemplateItem& item = *dialogTemplate.Item(i);
    std::string className = item.ClassName;
    switch (item.ClassAtom) {
      case 0x0080: className = win::kButtonClassName; break;
      case 0x0082: className = win::kStaticClassName; break;
      case 0: break;
      default: return false;
    }
    if (className.empty()) return false;
    // WS_CHILD is forced in because the menu argument carries a control id only for a child
    // window.
    const win::HWND control = win::CreateWindowExA(
        static_cast<uint32_t>(item.ExStyle), className.c_str(), item.Text.c_str(),
        static_cast<uint32_t>(item.Style) | win::WS_CHILD, DialogUnitsToPixelsX(item.X),
        DialogUnitsToPixelsY(item.Y), DialogUnitsToPixelsX(item.CX), DialogUnitsToPixelsY(item.CY), dialog,
        static_cast<uintptr_t>(item.Id), 0, nullptr);
    // Controls made before a failure stay in the dialog window and go when it is destroyed.
    if (!control) return false;
  }
  return true;
}

std::span<const TClassInfo* const> DialogTemplateClasses() {
  static const TClassInfo* const classes[] = {&TDialogTemplate::StaticClass(),
                                              &TDialogTemplateItem::StaticClass()};
  return classes;
}

}  // namespace qv::commdlg
