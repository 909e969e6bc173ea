// Dialog templates: a dialog's window and its controls described in dialog units, kept as
// form texts among the program's resources (data/rcdata/<NAME>.form) and read by name.
//
//   object OpenDoc: TDialogTemplate          the dialog: style, extended style and the
//     Style = $54000404                      rectangle in dialog units
//     CX = 310
//     CY = 90
//     object Area: TDialogTemplateItem       each control: class (0x0082 a static, else
//       ClassAtom = $0082                    ClassName), id, styles, rectangle, text
//       Id = 1119
//       ...
//   end
//
// Dialog units: 4 horizontal units are the dialog font's average character width and 8
// vertical units its height (6 and 13 pixels for the 13-pixel dialog font; a larger font
// scales both as forms scale).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Components.h"
#include "platform/window/Window.h"

namespace qv::commdlg {

class TDialogTemplateItem : public TComponent {
  QV_PUBLISHED(TDialogTemplateItem)

 public:
  explicit TDialogTemplateItem(TComponent* owner) : TComponent(owner) {}
  int32_t ClassAtom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static; 0: ClassName
  std::string ClassName;
  int32_t Id = 0;
  int32_t Style = 0;
  int32_t ExStyle = 0;
  int32_t X = 0, Y = 0, CX = 0, CY = 0;
  std::string Text;
};

class TDialogTemplate : public TComponent {
  QV_PUBLISHED(TDialogTemplate)

 public:
  explicit TDialogTemplate(TComponent* owner) : TComponent(owner) {}
  int32_t Style = 0;
  int32_t ExStyle = 0;
  int32_t X = 0, Y = 0, CX = 0, CY = 0;
  std::string Title;

  int32_t ItemCount() const;
  TDialogTemplateItem* Item(int32_t index) const;
};

// The template resource of that name; nullptr when there is none or it cannot be read.
std::unique_ptr<TDialogTemplate> LoadDialogTemplate(std::string_view name);

// Dialog units to pixels.
int32_t DialogUnitsToPixelsX(int32_t units);
int32_t DialogUnitsToPixelsY(int32_t units);

// Makes the template's controls as child windows of the dialog window (ids, styles, texts;
// rectangles converted to pixels); false when a control's class is unknown.
bool CreateTemplateControls(const TDialogTemplate& dialogTemplate, win::HWND dialog);

// The classes that the template texts name.
std::span<const TClassInfo* const> DialogTemplateClasses();

}  // namespace qv::commdlg
