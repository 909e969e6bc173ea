// Components, published metadata and the class registry.
//
// A component has an owner that destroys it, a name by which the owner finds it, and a
// published field of the owner that points at it; it can ask another component to tell it
// when that one goes away (FreeNotification, mutual). Owned and free-notification lists are
// pooled TLists, nil while empty.
//
// Published metadata stands in for what C++ lacks: each class that can appear in a form
// description declares QV_PUBLISHED(Class) in its body and defines StaticClass() with a
// table of its own published properties, component fields and handler methods:
//
//   const TClassInfo& TMyForm::StaticClass() {
//     static const TPropInfo props[] = {Prop<&TMyForm::Caption>("Caption"),
//                                       Prop<&TMyForm::GetColor, &TMyForm::SetColor>("Color")};
//     static const TFieldInfo fields[] = {Field<&TMyForm::OkButton>("OkButton")};
//     static const TMethodInfo methods[] = {Method<&TMyForm::OkClick>("OkClick")};
//     static const TClassInfo info = ClassInfoOf<TMyForm, TForm>("TMyForm", props, fields,
//                                                                methods);
//     return info;
//   }
//
// The property kind follows the C++ type: signed or unsigned 8, 16 or 32-bit integers
// (ordinal storage by width), char (a character), bool or an enum type with its names (an
// enumeration), SetProp for a bit set over an enumeration's names, std::string (a long
// string), a pointer to a TPersistent class (an object reference), std::function (a method:
// handlers bind to methods of the same signature). Lookups search the class, then its
// ancestors, and compare names with A to Z folded.
//
// C++ destroys a derived object's members before its base destructor runs: a class whose
// own teardown needs its owned components gone calls DestroyComponents() first. Owned
// components are made with new; their owner deletes them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "foundation/Exceptions.h"
#include "foundation/Persistent.h"

namespace qv {

class TComponent;
class TList;
class TReader;

// ---- Published metadata ----

enum class TPropKind : uint8_t { Integer, Char, Enumeration, Set, Class, Method, LString };
// Storage of an ordinal property: reads sign- or zero-extend, writes keep the low bytes.
enum class TOrdType : uint8_t { S8, U8, S16, U16, S32, U32 };

struct TMethodInfo;

struct TPropInfo {
  const char* Name = nullptr;
  TPropKind Kind = TPropKind::Integer;
  TOrdType Ord = TOrdType::S32;
  const char* const* Names = nullptr;  // values of an enumeration, elements of a set
  int32_t NameCount = 0;
  int32_t Index = 0;  // passed to indexed getters and setters
  // The accessors of the kind; the others are nullptr.
  int32_t (*GetOrd)(const TPersistent* obj, int32_t index) = nullptr;
  void (*SetOrd)(TPersistent* obj, int32_t index, int32_t value) = nullptr;
  std::string (*GetStr)(const TPersistent* obj, int32_t index) = nullptr;
  void (*SetStr)(TPersistent* obj, int32_t index, std::string value) = nullptr;
  TPersistent* (*GetObj)(const TPersistent* obj, int32_t index) = nullptr;
  // Stores nullptr when value is not of the property's class.
  void (*SetObj)(TPersistent* obj, int32_t index, TPersistent* value) = nullptr;
  // method nullptr: the empty handler. False when the method's signature differs.
  bool (*SetMethod)(TPersistent* obj, int32_t index, const TMethodInfo* method,
                    TPersistent* root) = nullptr;
};

// A published field of a form: a pointer to a component of one class.
struct TFieldInfo {
  const char* Name = nullptr;
  TComponent* (*Get)(const TPersistent* owner) = nullptr;
  // False, and nothing stored, when value is not of the field's class.
  bool (*Set)(TPersistent* owner, TComponent* value) = nullptr;
};

// A published method (an event handler) of a form.
struct TMethodInfo {
  const char* Name = nullptr;
  const std::type_info* Signature = nullptr;  // typeid of R(Args...)
  // Writes a std::function<Signature> that calls the method on root into out.
  void (*Bind)(TPersistent* root, void* out) = nullptr;
};

struct TClassInfo {
  const char* Name = nullptr;
  const TClassInfo* Parent = nullptr;
  // The virtual constructor; nullptr for classes that are no creatable component.
  TComponent* (*Create)(TComponent* owner) = nullptr;
  std::span<const TPropInfo> Props;
  std::span<const TFieldInfo> Fields;
  std::span<const TMethodInfo> Methods;

  bool InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
      if (c == &other) return true;
    return false;
  }
};

// Declares the metadata functions in a class body; leaves the access at public.
#define QV_PUBLISHED(Class)                                  \
 public:                                                     \
  static const ::qv::TClassInfo& StaticClass();              \
  const ::qv::TClassInfo& ClassType() const override {       \
    return StaticClass();                                    \
  }

namespace detail {

template <class T>
struct TMemberTraits;
template <class C, class T>
struct TMemberTraits<T C::*> {
  using Class = C;
  using Value = T;
};

template <class T>
struct TFunctionTraits;
template <class C, class R, class... A>
struct TFunctionTraits<R (C::*)(A...)> {
  using Class = C;
  using Signature = R(A...);
};
template <class C, class R, class... A>
struct TFunctionTraits<R (C::*)(A...) const> {
  using Class = C;
  using Signature = R(A...);
};

template <class T>
struct TIsFunction : std::false_type {};
template <class S>
struct TIsFunction<std::function<S>> : std::true_type {
  using Signature = S;
};

template <class C>
C* As(TPersistent* obj) {
  return static_cast<C*>(obj);
}
template <class C>
const C* As(const TPersistent* obj) {
  return static_cast<const C*>(obj);
}

template <class T>
constexpr TOrdType OrdTypeOf() {
  using U = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
  using V = typename U::type;
  if constexpr (sizeof(V) == 1) return std::is_signed_v<V> ? TOrdType::S8 : TOrdType::U8;
  else if constexpr (sizeof(V) == 2) return std::is_signed_v<V> ? TOrdType::S16 : TOrdType::U16;
  else return std::is_signed_v<V> ? TOrdType::S32 : TOrdType::U32;
}

template <class T>
int32_t ToOrd(const T& v) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<int32_t>(static_cast<std::underlying_type_t<T>>(v));
  else
    return static_cast<int32_t>(v);
}
template <class T>
T FromOrd(int32_t v) {
  if constexpr (std::is_enum_v<T>)
    return static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
  else if constexpr (std::is_same_v<T, bool>)
    return v != 0;
  else
    return static_cast<T>(v);
}

inline constexpr const char* kBoolNames[] = {"False", "True"};

// Fills the accessors of a property of value type T from get(obj, index) and
// set(obj, index, value).
template <class T, auto Get, auto Set>
constexpr TPropInfo MakeProp(const char* name, std::span<const char* const> names, bool isSet) {
  TPropInfo p;
  p.Name = name;
  if constexpr (std::is_same_v<T, std::string>) {
    p.Kind = TPropKind::LString;
    p.GetStr = [](const TPersistent* o, int32_t i) -> std::string { return Get(o, i); };
    p.SetStr = [](TPersistent* o, int32_t i, std::string v) { Set(o, i, std::move(v)); };
  } else if constexpr (std::is_pointer_v<T>) {
    using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
    static_assert(std::is_base_of_v<TPersistent, Target>, "object properties hold TPersistent");
    p.Kind = TPropKind::Class;
    p.GetObj = [](const TPersistent* o, int32_t i) -> TPersistent* { return Get(o, i); };
    p.SetObj = [](TPersistent* o, int32_t i, TPersistent* v) {
      Set(o, i, v ? dynamic_cast<Target*>(v) : nullptr);
    };
  } else if constexpr (TIsFunction<T>::value) {
    using Sig = typename TIsFunction<T>::Signature;
    p.Kind = TPropKind::Method;
    p.SetMethod = [](TPersistent* o, int32_t i, const TMethodInfo* m, TPersistent* root) {
      T handler;
      if (m) {
        if (*m->Signature != typeid(Sig)) return false;
        m->Bind(root, &handler);
      }
      Set(o, i, std::move(handler));
      return true;
    };
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "unsupported property type");
    p.Ord = OrdTypeOf<T>();
    if (isSet) {
      p.Kind = TPropKind::Set;
    } else if constexpr (std::is_same_v<T, char>) {
      p.Kind = TPropKind::Char;
    } else if constexpr (std::is_same_v<T, bool>) {
      p.Kind = TPropKind::Enumeration;
      names = kBoolNames;
    } else if constexpr (std::is_enum_v<T>) {
      p.Kind = TPropKind::Enumeration;
    } else {
      p.Kind = names.empty() ? TPropKind::Integer : TPropKind::Enumeration;
    }
    p.GetOrd = [](const TPersistent* o, int32_t i) -> int32_t { return ToOrd<T>(Get(o, i)); };
    p.SetOrd = [](TPersistent* o, int32_t i, int32_t v) { Set(o, i, FromOrd<T>(v)); };
  }
  p.Names = names.data();
  p.NameCount = static_cast<int32_t>(names.size());
  return p;
}

template <auto Member>
struct TFieldAccess {
  using C = typename TMemberTraits<decltype(Member)>::Class;
  using T = typename TMemberTraits<decltype(Member)>::Value;
  static T Get(const TPersistent* o, int32_t) { return As<C>(o)->*Member; }
  static void Set(TPersistent* o, int32_t, T v) { As<C>(o)->*Member = std::move(v); }
};

template <auto Getter, auto Setter>
struct TMethodAccess {
  template <class G>
  struct GetterTraits;
  template <class C, class R>
  struct GetterTraits<R (C::*)() const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
    static constexpr bool Indexed = false;
  };
  template <class C, class R>
  struct GetterTraits<R (C::*)(int32_t) const> {
    using Class = C;
    using Value = std::remove_cvref_t<R>;
    static constexpr bool Indexed = true;
  };
  using G = GetterTraits<decltype(Getter)>;
  using C = typename G::Class;
  using T = typename G::Value;
  static T Get(const TPersistent* o, int32_t i) {
    if constexpr (G::Indexed) return (As<C>(o)->*Getter)(i);
    else return (As<C>(o)->*Getter)();
  }
  static void Set(TPersistent* o, int32_t i, T v) {
    using SC = typename TFunctionTraits<decltype(Setter)>::Class;
    if constexpr (G::Indexed) (static_cast<SC*>(As<C>(o))->*Setter)(i, std::move(v));
    else (static_cast<SC*>(As<C>(o))->*Setter)(std::move(v));
  }
};

}  // namespace detail

// A property over a field: Prop<&TMyForm::Left>("Left"); an enumeration over an integer or
// enum field names its values: Prop<&TLabel::Align>("Align", kAlignNames).
template <auto Member>
constexpr TPropInfo Prop(const char* name, std::span<const char* const> names = {}) {
  using A = detail::TFieldAccess<Member>;
  return detail::MakeProp<typename A::T, &A::Get, &A::Set>(name, names, false);
}
// A property over a getter (T Get() const, or T Get(int32_t index) const) and a setter
// (void Set(T), or void Set(int32_t index, T)).
template <auto Getter, auto Setter>
constexpr TPropInfo Prop(const char* name, std::span<const char* const> names = {},
                         int32_t index = 0) {
  using A = detail::TMethodAccess<Getter, Setter>;
  TPropInfo p = detail::MakeProp<typename A::T, &A::Get, &A::Set>(name, names, false);
  p.Index = index;
  return p;
}
// A set of up to 32 elements named by an enumeration, kept in an integer field.
template <auto Member>
constexpr TPropInfo SetProp(const char* name, std::span<const char* const> elements) {
  using A = detail::TFieldAccess<Member>;
  return detail::MakeProp<typename A::T, &A::Get, &A::Set>(name, elements, true);
}
template <auto Getter, auto Setter>
constexpr TPropInfo SetProp(const char* name, std::span<const char* const> elements) {
  using A = detail::TMethodAccess<Getter, Setter>;
  return detail::MakeProp<typename A::T, &A::Get, &A::Set>(name, elements, true);
}

// A published component field: Field<&TMyForm::OkButton>("OkButton").
template <auto Member>
TFieldInfo Field(const char* name) {
  using C = typename detail::TMemberTraits<decltype(Member)>::Class;
  using P = typename detail::TMemberTraits<decltype(Member)>::Value;
  using Target = std::remove_pointer_t<P>;
  static_assert(std::is_base_of_v<TComponent, Target>, "published fields hold components");
  TFieldInfo f;
  f.Name = name;
  f.Get = [](const TPersistent* o) -> TComponent* { return detail::As<C>(o)->*Member; };
  f.Set = [](TPersistent* o, TComponent* v) {
    Target* t = v ? dynamic_cast<Target*>(v) : nullptr;
    if (v && !t) return false;
    detail::As<C>(o)->*Member = t;
    return true;
  };
  return f;
}

// A published method: Method<&TMyForm::OkClick>("OkClick").
template <auto M>
TMethodInfo Method(const char* name) {
  using Traits = detail::TFunctionTraits<decltype(M)>;
  using C = typename Traits::Class;
  using Sig = typename Traits::Signature;
  TMethodInfo m;
  m.Name = name;
  m.Signature = &typeid(Sig);
  m.Bind = [](TPersistent* root, void* out) {
    C* self = static_cast<C*>(root);
    *static_cast<std::function<Sig>*>(out) = [self](auto&&... args) {
      return (self->*M)(std::forward<decltype(args)>(args)...);
    };
  };
  return m;
}

// The metadata of Class, derived from Parent; components constructible from an owner get
// the virtual constructor.
template <class Class, class Parent>
TClassInfo ClassInfoOf(const char* name, std::span<const TPropInfo> props = {},
                       std::span<const TFieldInfo> fields = {},
                       std::span<const TMethodInfo> methods = {}) {
  static_assert(std::is_base_of_v<Parent, Class>);
  TClassInfo info;
  info.Name = name;
  info.Parent = &Parent::StaticClass();
  if constexpr (std::is_base_of_v<TComponent, Class> && !std::is_abstract_v<Class> &&
                std::is_constructible_v<Class, TComponent*>) {
    info.Create = [](TComponent* owner) -> TComponent* { return new Class(owner); };
  }
  info.Props = props;
  info.Fields = fields;
  info.Methods = methods;
  return info;
}

// Lookups through the class and its ancestors; nullptr (or -1) when absent.
const TPropInfo* PropInfoByName(const TClassInfo& cls, std::string_view name);
const TFieldInfo* FieldInfoByName(const TClassInfo& cls, std::string_view name);
const TMethodInfo* MethodInfoByName(const TClassInfo& cls, std::string_view name);
// The ordinal of the name among the property's enumeration names (A to Z folded); -1.
int32_t EnumValueByName(const TPropInfo& prop, std::string_view name);
int32_t GetOrdinalProperty(const TPersistent* obj, const TPropInfo& prop);
void SetOrdinalProperty(TPersistent* obj, const TPropInfo& prop, int32_t value);
void SetStringProperty(TPersistent* obj, const TPropInfo& prop, std::string value);
// False when the method's signature differs from the property's.
bool SetMethodProperty(TPersistent* obj, const TPropInfo& prop, const TMethodInfo* method,
                       TPersistent* root);

// ---- Components ----

// ComponentState bits.
inline constexpr uint8_t csLoading = 0x01;    // read from a form description, not loaded yet
inline constexpr uint8_t csReading = 0x02;    // its own entry is being read
inline constexpr uint8_t csDestroying = 0x08;

enum class TNotifyOperation : uint8_t { opInsert = 0, opRemove = 1 };

class TComponent : public TPersistent {
  QV_PUBLISHED(TComponent)

 public:
  // With an owner: owner->InsertComponent(this). Made with new when it has an owner.
  explicit TComponent(TComponent* owner);
  // Tells every component on FreeNotifies, marks the subtree destroying, destroys the owned
  // components last first, then leaves the owner.
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // When the new name differs (exactly): stores it and points the owner's published field
  // of that name at this component; the field of the old name is left alone.
  void SetComponentName(std::string name);
  int32_t Tag = 0;
  uint8_t ComponentState() const { return state_; }
  void IncludeState(uint8_t bits) { state_ |= bits; }
  void ExcludeState(uint8_t bits) { state_ &= static_cast<uint8_t>(~bits); }

  int32_t ComponentCount() const;
  TComponent* Component(int32_t index) const;

  // Attaches, sets the owner's field, then Notification(component, opInsert).
  void InsertComponent(TComponent* component);
  // Notification(component, opRemove), clears the owner's field, detaches.
  void RemoveComponent(TComponent* component);
  // Mutual: each of the two is told when the other is destroyed. Nothing when both have the
  // same owner (not nil).
  void FreeNotification(TComponent* other);
  // While any is owned: detaches the last one and destroys it.
  void DestroyComponents();
  // Sets csDestroying on this component and its subtree (skipping marked subtrees).
  void SetDestroyingFlag();
  // The first owned component of that name (A to Z folded); nullptr for an empty name.
  TComponent* FindComponent(std::string_view name) const;

  // Clears csLoading.
  virtual void Loaded();
  // opRemove drops the component from FreeNotifies; then every owned component hears of
  // it, last first.
  virtual void Notification(TComponent* component, TNotifyOperation operation);
  // Reads this component's properties and child entries from a form description.
  virtual void ReadState(TReader& reader);
  // The reader gives each new child its parent; controls make it their parent window.
  virtual void SetParentComponent(TComponent* parent) { (void)parent; }
  virtual TComponent* GetParentComponent() { return this; }

 protected:
  // Points the owner's published field named like this component at it (set) or clears it.
  void UpdateOwnerField(bool set);

 private:
  void AttachOwned(TComponent* component);
  void DetachOwned(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  TList* freeNotifies_ = nullptr;  // pooled; nil while empty
  uint8_t state_ = 0;
  TList* components_ = nullptr;    // pooled; nil while empty
};

// ---- Class registry ----

// Registers the class and, walking up, every ancestor not yet registered (stopping after
// TPersistent or at the first registered class).
void RegisterPersistentClass(const TClassInfo& cls);
void RegisterPersistentClasses(std::span<const TClassInfo* const> classes);
// The registered class of that name, newest first, A to Z folded; nullptr if none.
const TClassInfo* FindRegisteredClass(std::string_view name);
// Makes a component of the class through its virtual constructor; nullptr when the class
// is no creatable component.
TComponent* CreateComponentOfClass(const TClassInfo& cls, TComponent* owner);

}  // namespace qv
