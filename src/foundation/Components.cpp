/*
 * Keeps a tree of owned components and ties it to per-class metadata, whose properties, fields and
 * methods are looked up by name along the parent chain. Inserting or removing a component updates
 * the owner's field for it and passes a notification down the tree. ReadState fills a component
 * and its children from a reader, and the registry at the end finds classes by name so that
 * components can be created from them.
 */
#include "foundation/Components.h"

#include <vector>

#include "foundation/CompareText.h"
#include "foundation/FormReader.h"
#include "foundation/List.h"

namespace qv {

// ---- TPersistent's metadata ----

const TClassInfo& TPersistent::StaticClass() {
  static const TClassInfo info = [] {
    TClassInfo c;
    c.Name = "TPersistent";
    return c;
  }();
  return info;
}

const TClassInfo& TPersistent::ClassType() const {
  return StaticClass();
}

// ---- Lookups ----

namespace {

bool SameName(const char* a, std::string_view b) {
  return CompareTextFolded(a, b) == 0;
}

}  // namespace

// The class's own table is searched before those of its parents, so a property declared again in a
// derived class hides the inherited one.
const TPropInfo* PropInfoByName(const TClassInfo& cls, std::string_view name) {
  for (const TClassInfo* c = &cls; c; c = c->Parent)
    for (const TPropInfo& p : c->Props)
      if (SameName(p.Name, name)) return &p;
  return nullptr;
}

const TFieldInfo* FieldInfoByName(const TClassInfo& cls, std::string_view name) {
  for (const TClassInfo* c = &cls; c; c = c->Parent)
    for (const TFieldInfo& f : c->Fields)
      if (SameName(f.Name, name)) return &f;
  return nullptr;
}

const TMethodInfo* MethodInfoByName(const TClassInfo& cls, std::string_view name) {
  for (const TClassInfo* c = &cls; c; c = c->Parent)
    for (const TMethodInfo& m : c->Methods)
      if (SameName(m.Name, name)) return &m;
  return nullptr;
}

int32_t EnumValueByName(const TPropInfo& prop, std::string_view name) {
  for (int32_t i = 0; i < prop.NameCount; ++i)
    if (SameName(prop.Names[i], name)) return i;
  return -1;
}

int32_t GetOrdinalProperty(const TPersistent* obj, const TPropInfo& prop) {
  return prop.GetOrd ? prop.GetOrd(obj, prop.Index) : 0;
}

void SetOrdinalProperty(TPersistent* obj, const TPropInfo& prop, int32_t value) {
  if (prop.SetOrd) prop.SetOrd(obj, prop.Index, value);
}

void SetStringProperty(TPersistent* obj, const TPropInfo& prop, std::string value) {
  if (prop.SetStr) prop.SetStr(obj, prop.Index, std::move(value));
}

bool SetMethodProperty(TPersistent* obj, const TPropInfo& prop, const TMethodInfo* method,
                       TPersistent* root) {
  return prop.SetMethod ? prop.SetMethod(obj, prop.Index, method, root) : false;
}

// ---- TComponent ----

const TClassInfo& TComponent::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TComponent::Name, &TComponent::SetComponentName>("Name"),
      Prop<&TComponent::Tag>("Tag"),
  };
  static const TClassInfo info = ClassInfoOf<TComponent, TPersistent>("TComponent", props);
  return info;
}

TComponent::TComponent(TComponent* owner) {
  // The name is still empty and the derived part not yet built, so this sets no owner field;
  // SetComponentName does that later.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  if (freeNotifies_) {
    // A partner drops this component from its own list; ours is walked first to last.
    TList* list = freeNotifies_;
    // Cleared first, so that a Notification coming back to this component during the walk cannot
    // change or release the list being walked.
    freeNotifies_ = nullptr;
    for (int32_t i = 0; i < list->Count(); ++i)
      list->GetAs<TComponent>(i)->Notification(this, TNotifyOperation::opRemove);
    list->Release();
  }
  SetDestroyingFlag();
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetComponentName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  UpdateOwnerField(true);
}

int32_t TComponent::ComponentCount() const {
  return components_ ? components_->Count() : 0;
}

TComponent* TComponent::Component(int32_t index) const {
  return components_->GetAs<TComponent>(index);
}

// The list exists just while something is owned: created here with the first component, released
// in DetachOwned with the last. DestroyComponents relies on this when it reads Count() - 1.
void TComponent::AttachOwned(TComponent* component) {
  if (!components_) components_ = TList::Acquire();
  components_->Add(component);
  component->owner_ = this;
}

void TComponent::DetachOwned(TComponent* component) {
  component->owner_ = nullptr;
  if (!components_) return;
  components_->Remove(component);
  if (components_->Count() == 0) {
    components_->Release();
    components_ = nullptr;
  }
}

void TComponent::InsertComponent(TComponent* component) {
  AttachOwned(component);
  component->UpdateOwnerField(true);
  Notification(component, TNotifyOperation::opInsert);
}

// The component is still in the list to hear the notification, and UpdateOwnerField still needs
// owner_, so DetachOwned, which clears it, has to come last.
void TComponent::RemoveComponent(TComponent* component) {
  Notification(component, TNotifyOperation::opRemove);
  component->UpdateOwnerField(false);
  DetachOwned(component);
}

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  // Two components of one owner need no entry, because the owner passes a removal on to the
  // components it holds.
  if (owner_ && other->owner_ == owner_) return;
  if (!freeNotifies_) freeNotifies_ = TList::Acquire();
  // This also ends the mutual call below: A adds B, B adds A, and the second call on A finds B
  // here.
  if (freeNotifies_->Contains(other)) return;
  freeNotifies_->Add(other);
  other->FreeNotification(this);
}

// Deletes from last to first and reads the list anew each time, as a destructor may remove others.
// DetachOwned clears owner_ before the delete, so the child's destructor does not call
// RemoveComponent.
void TComponent::DestroyComponents() {
  while (components_) {
    TComponent* last = components_->GetAs<TComponent>(components_->Count() - 1);
    last->UpdateOwnerField(false);  // no field of ours keeps pointing at it
    DetachOwned(last);
    delete last;
  }
}

void TComponent::SetDestroyingFlag() {
  if (state_ & csDestroying) return;
  state_ |= csDestroying;
  for (int32_t i = 0; i < ComponentCount(); ++i) Component(i)->SetDestroyingFlag();
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components hold an empty name, so an empty search would otherwise find the first of
  // them.
  if (name.empty()) return nullptr;
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Component(i);
    if (CompareTextFolded(c->name_, name) == 0) return c;
  }
  return nullptr;
}

void TComponent::Loaded() {
  ExcludeState(csLoading);
}

void TComponent::Notification(TComponent* component, TNotifyOperation operation) {
  if (operation == TNotifyOperation::opRemove && freeNotifies_) {
    freeNotifies_->Remove(component);
    if (freeNotifies_->Count() == 0) {
      freeNotifies_->Release();
      freeNotifies_ = nullptr;
    }
  }
  // Going from last to first, a component that leaves at its turn does not make the loop skip
  // another.
  for (int32_t i = ComponentCount() - 1; i >= 0; --i) {
    // An owned component may leave the list while it hears of the change.
    if (i < ComponentCount()) Component(i)->Notification(component, operation);
  }
}

void TComponent::UpdateOwnerField(bool set) {
  if (!owner_) return;
  const TClassInfo& cls = owner_->ClassType();
  if (set) {
    if (name_.empty()) return;
    if (const TFieldInfo* f = FieldInfoByName(cls, name_)) f->Set(owner_, this);
    return;
  }
  // Every field of the owner that points at this component is cleared, also one of an
  // earlier name, so that none is left pointing at a destroyed component.
  for (const TClassInfo* c = &cls; c; c = c->Parent)
    for (const TFieldInfo& f : c->Fields)
      if (f.Get(owner_) == this) f.Set(owner_, nullptr);
}

// The stream holds two lists in a row, properties and then child components, each with its own end
// mark. The first mark must be read before the children, and the parent scope covers the children
// but not the properties.
void TComponent::ReadState(TReader& reader) {
  while (!reader.EndOfList()) reader.ParseProperty(this);
  reader.ReadListEnd();
  TReader::TParentScope scope(reader, this);
  while (!reader.EndOfList()) reader.ReadComponentEntry();
  reader.ReadListEnd();
}

// ---- Class registry ----

namespace {

std::vector<const TClassInfo*>& RegisteredClasses() {
  static std::vector<const TClassInfo*> classes;
  return classes;
}

bool IsRegistered(const TClassInfo* cls) {
  for (const TClassInfo* c : RegisteredClasses())
    if (c == cls) return true;
  return false;
}

}  // namespace

// Adds the class and then its ancestors, stopping at the first one already registered, whose own
// ancestors came in with it.
void RegisterPersistentClass(const TClassInfo& cls) {
  for (const TClassInfo* c = &cls; c && !IsRegistered(c); c = c->Parent) {
    RegisteredClasses().push_back(c);
    if (c == &TPersistent::StaticClass()) break;
  }
}

void RegisterPersistentClasses(std::span<const TClassInfo* const> classes) {
  for (const TClassInfo* c : classes) RegisterPersistentClass(*c);
}

const TClassInfo* FindRegisteredClass(std::string_view name) {
  const auto& classes = RegisteredClasses();
  // Searched from the newest, so of two classes with the same name the one registered later is
  // found.
  for (auto it = classes.rbegin(); it != classes.rend(); ++it)
    if (SameName((*it)->Name, name)) return *it;
  return nullptr;
}

TComponent* CreateComponentOfClass(const TClassInfo& cls, TComponent* owner) {
  // A class without a Create function gives null, so callers have to check the result.
  return cls.Create ? cls.Create(owner) : nullptr;
}

}  // namespace qv
