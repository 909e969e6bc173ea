// Small component classes with one published property of every kind, for the tests of the
// form reader, its hostile fixtures and its fuzz target. RegisterFormTestClasses registers
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Components.h"
#include "foundation/FormReader.h"
#include "foundation/StringLists.h"

namespace qv::formtest {

// The names stand in the order of the TAlign enumerators, so the ordinal of a value is the index
// of its name: alBottom is 2 and kAlignNames[2] is "alBottom". Change both together.
inline constexpr const char* kAlignNames[] = {"alNone", "alTop", "alBottom", "alClient"};
inline constexpr const char* kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

enum class TAlign : uint8_t { alNone, alTop, alBottom, alClient };

class TTestFont : public TPersistent {
  // StaticClass is defined outside the class body, below, so the macro has to declare it, and a
  // class that uses the macro needs such a definition.
  QV_PUBLISHED(TTestFont)

 public:
  int16_t Size = 8;
  uint8_t Style = 0;
  std::string Name = "Sans";
};

inline const TClassInfo& TTestFont::StaticClass() {
  // Both statics are built at the first call and then kept. Later calls return the same object, so
  // references to a class description stay valid.
  static const TPropInfo props[] = {Prop<&TTestFont::Size>("Size"),
                                    SetProp<&TTestFont::Style>("Style", kStyleNames),
                                    Prop<&TTestFont::Name>("Name")};
  static const TClassInfo info = ClassInfoOf<TTestFont, TPersistent>("TTestFont", props);
  return info;
}

// A collection of fonts.
class TTestFonts : public TCollection {
  QV_PUBLISHED(TTestFonts)

 public:
  // Updates may nest: two BeginUpdate calls bring updates to 2, the first EndUpdate takes it to 1,
  // and the second reaches 0 and adds one to changes.
  void BeginUpdate() override { ++updates; }
  void EndUpdate() override {
    if (--updates == 0) ++changes;
  }
  void Clear() override { items.clear(); }
  // The collection owns the new font. The returned pointer survives growth of the vector, because
  // the font itself lives on the heap, but Clear destroys the font and leaves the pointer
  // dangling.
  TPersistent* AddItem() override {
    items.push_back(std::make_unique<TTestFont>());
    return items.back().get();
  }
  int32_t updates = 0;
  int32_t changes = 0;
  std::vector<std::unique_ptr<TTestFont>> items;
};

inline const TClassInfo& TTestFonts::StaticClass() {
  // The base named here is TPersistent, not the C++ base TCollection, and no property table is
  // passed.
  static const TClassInfo info = ClassInfoOf<TTestFonts, TPersistent>("TTestFonts");
  return info;
}

class TTestControl : public TComponent {
  QV_PUBLISHED(TTestControl)

 public:
  explicit TTestControl(TComponent* owner) : TComponent(owner) {}

  // A parent that is null or not a TTestControl leaves Parent null, and an earlier parent is
  // forgotten.
  void SetParentComponent(TComponent* parent) override {
    Parent = dynamic_cast<TTestControl*>(parent);
  }
  TComponent* GetParentComponent() override { return Parent; }
  void Loaded() override {
    TComponent::Loaded();
    ++loadedCount;
  }
  int32_t GetColor() const { return color_; }
  void SetColor(int32_t color) { color_ = color; }

  TTestControl* Parent = nullptr;
  // The six integers from here to Big differ in width or sign, so each has its own range: Small
  // ends at 127, Byte at 255, Width at 65535.
  int32_t Left = 0;
  int16_t Top = 0;
  uint16_t Width = 0;
  int8_t Small = 0;
  uint8_t Byte = 0;
  uint32_t Big = 0;
  char Accel = '\0';
  bool Visible = true;
  TAlign Align = TAlign::alNone;
  std::string Caption;
  // Points into this same object, so it must not be deleted. Just the address is taken here, which
  // is why font_ may be declared, and so constructed, later.
  TTestFont* FontPtr = &font_;
  TTestFonts* FontList = &fonts_;
  TTestControl* Buddy = nullptr;
  std::function<void(TComponent*)> OnClick;
  std::function<int(int)> OnMeasure;
  // Not in the property table. Loaded raises it, so a test can tell whether a control was notified
  // once, twice or not at all.
  int32_t loadedCount = 0;

 private:
  int32_t color_ = -16777201;  // a system colour
  TTestFont font_;
  TTestFonts fonts_;
};

inline const TClassInfo& TTestControl::StaticClass() {
  // Published names may differ from the members: FontPtr is "Font", FontList is "Fonts", and
  // "Color" goes through its getter and setter instead of the private field.
  static const TPropInfo props[] = {
      Prop<&TTestControl::Left>("Left"),
      Prop<&TTestControl::Top>("Top"),
      Prop<&TTestControl::Width>("Width"),
      Prop<&TTestControl::Small>("Small"),
      Prop<&TTestControl::Byte>("Byte"),
      Prop<&TTestControl::Big>("Big"),
      Prop<&TTestControl::Accel>("Accel"),
      Prop<&TTestControl::Visible>("Visible"),
      Prop<&TTestControl::Align>("Align", kAlignNames),
      Prop<&TTestControl::Caption>("Caption"),
      Prop<&TTestControl::GetColor, &TTestControl::SetColor>("Color"),
      Prop<&TTestControl::FontPtr>("Font"),
      Prop<&TTestControl::FontList>("Fonts"),
      Prop<&TTestControl::Buddy>("Buddy"),
      Prop<&TTestControl::OnClick>("OnClick"),
      Prop<&TTestControl::OnMeasure>("OnMeasure"),
  };
  static const TClassInfo info = ClassInfoOf<TTestControl, TComponent>("TTestControl", props);
  return info;
}

class TTestButton : public TTestControl {
  QV_PUBLISHED(TTestButton)

 public:
  using TTestControl::TTestControl;
};

inline const TClassInfo& TTestButton::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTestButton, TTestControl>("TTestButton");
  return info;
}

class TTestPanel : public TTestControl {
  QV_PUBLISHED(TTestPanel)

 public:
  using TTestControl::TTestControl;
};

inline const TClassInfo& TTestPanel::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTestPanel, TTestControl>("TTestPanel");
  return info;
}

class TTestListBox : public TTestControl {
  QV_PUBLISHED(TTestListBox)

 public:
  using TTestControl::TTestControl;
  TStringList* ItemsPtr = &items;
  TStringList items;
};

inline const TClassInfo& TTestListBox::StaticClass() {
  static const TPropInfo props[] = {Prop<&TTestListBox::ItemsPtr>("Items")};
  static const TClassInfo info =
      ClassInfoOf<TTestListBox, TTestControl>("TTestListBox", props);
  return info;
}

class TTestForm : public TTestControl {
  QV_PUBLISHED(TTestForm)

 public:
  using TTestControl::TTestControl;

  // The sender is dereferenced for its name, so it must not be null. A sender named B1 appends
  // "ok:B1", and clicks keeps the order of the calls.
  void OkClick(TComponent* sender) { clicks.push_back("ok:" + sender->Name()); }
  void CancelClick(TComponent* sender) { clicks.push_back("cancel:" + sender->Name()); }
  // Fits the type of OnMeasure but not that of OnClick, so the method table holds two different
  // signatures.
  int Measure(int x) { return x * 2; }

  TTestControl* ActiveControl = nullptr;
  TTestPanel* Panel1 = nullptr;
  TTestButton* OkButton = nullptr;
  TTestButton* CancelButton = nullptr;
  TTestListBox* List1 = nullptr;
  std::vector<std::string> clicks;
};

inline const TClassInfo& TTestForm::StaticClass() {
  static const TPropInfo props[] = {Prop<&TTestForm::ActiveControl>("ActiveControl")};
  static const TFieldInfo fields[] = {
      Field<&TTestForm::Panel1>("Panel1"), Field<&TTestForm::OkButton>("OkButton"),
      Field<&TTestForm::CancelButton>("CancelButton"), Field<&TTestForm::List1>("List1")};
  static const TMethodInfo methods[] = {Method<&TTestForm::OkClick>("OkClick"),
                                        Method<&TTestForm::CancelClick>("CancelClick"),
                                        Method<&TTestForm::Measure>("Measure")};
  static const TClassInfo info =
      ClassInfoOf<TTestForm, TTestControl>("TTestForm", props, fields, methods);
  return info;
}

// A form class without a description of its own.
class TTestDerivedForm : public TTestForm {
  QV_PUBLISHED(TTestDerivedForm)

 public:
  using TTestForm::TTestForm;
};

inline const TClassInfo& TTestDerivedForm::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTestDerivedForm, TTestForm>("TTestDerivedForm");
  return info;
}

// Taking the addresses calls each StaticClass, so the descriptions exist before they are
// registered. TTestControl and TTestFonts are not in the list.
inline void RegisterFormTestClasses() {
  static const TClassInfo* const classes[] = {
      &TTestButton::StaticClass(), &TTestPanel::StaticClass(), &TTestListBox::StaticClass(),
      &TTestForm::StaticClass(), &TTestDerivedForm::StaticClass(), &TTestFont::StaticClass()};
  RegisterPersistentClasses(classes);
}

}  // namespace qv::formtest
