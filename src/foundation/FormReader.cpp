/*
 * Builds components from binary form descriptions. TReader pulls bytes through a read-ahead
 * buffer; typed value readers sit on that, and property and component readers sit on those,
 * calling each other recursively as entries and collections nest. References to other components
 * are only noted while reading and are set when the reader is destroyed, because a name may come
 * before its component. InitFormFromResources reads the descriptions of a form's classes into one
 * object and shares one loaded list between their readers, so Loaded runs after the last. Bad
 * input leaves through Fault, which also stops the references from being set.
 */
#include "foundation/FormReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/CompareText.h"
#include "foundation/List.h"
#include "foundation/Resources.h"
#include "foundation/Streams.h"

namespace qv {

namespace {

// The loaded list of the form being built by InitFormFromResources (nil outside one), and
// the lists of the builds it interrupted.
TList* gChainList = nullptr;
std::vector<TList*>& ChainStack() {
  static std::vector<TList*> stack;
  return stack;
}

}  // namespace

// A reference to a component by name, recorded by ReadPropValue and set by ResolveFixups. Instance
// and Prop are bare pointers, so both must still be valid when the reader is destroyed.
struct TReader::TFixup {
  TPersistent* Instance;
  const TPropInfo* Prop;
  std::string Name;
};

// Counts one nesting level for as long as it lives. Component entries, collections and skipped
// values share the one counter, so the limit bounds their combined recursion, and the destructor
// gives the level back when an exception unwinds.
class TReader::TDepth {
 public:
  explicit TDepth(TReader& reader) : reader_(reader) {
    if (++reader_.depth_ > kMaxFormNesting) reader_.Fault("values or components nest too deeply");
  }
  ~TDepth() { --reader_.depth_; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

 private:
  TReader& reader_;
};

TReader::TParentScope::TParentScope(TReader& reader, TComponent* parent)
    : reader_(reader), parent_(reader.parent_), owner_(reader.owner_) {
  reader_.parent_ = parent;
  reader_.owner_ = reader_.root_;
}

TReader::TParentScope::~TParentScope() {
  reader_.parent_ = parent_;
  reader_.owner_ = owner_;
}

TReader::TReader(TStream& stream, int32_t bufferSize)
    : stream_(stream), bufferSize_(std::max<int32_t>(bufferSize, 16)) {
  buffer_.reset(new uint8_t[bufferSize_]);
}

TReader::~TReader() {
  if (fixups_) {
    // References are set only after a read that did not fail and still has a root; after a failure
    // the instances may already be destroyed.
    if (!failed_ && root_) {
      try {
        ResolveFixups();
      } catch (...) {
        // A setter that raises while the reader ends has nowhere to report to.
      }
    }
    for (int32_t i = 0; i < fixups_->Count(); ++i) delete fixups_->GetAs<TFixup>(i);
    fixups_->Release();
  }
  if (ownsLoaded_ && loaded_) loaded_->Release();
  // Returns the bytes read ahead but not used, so the next reader of the stream starts right
  // behind this description: with 4096 bytes buffered and 100 consumed the seek is -3996.
  if (bufferEnd_ > bufferPos_) stream_.Seek(bufferPos_ - bufferEnd_, soFromCurrent);
}

void TReader::Fault(std::string_view what) const {
  // Set before raising so that the destructor leaves the recorded references alone. The finished
  // message reads, for example: Form description: an integer value was expected (component
  // "Edit1", property "Font.Size").
  const_cast<TReader*>(this)->failed_ = true;
  std::string message = "Form description: ";
  message.append(what);
  if (!entryName_.empty() || !propPath_.empty()) {
    message += " (";
    if (!entryName_.empty()) message += "component \"" + entryName_ + "\"";
    if (!entryName_.empty() && !propPath_.empty()) message += ", ";
    if (!propPath_.empty()) message += "property \"" + propPath_ + "\"";
    message += ")";
  }
  throw EReadError(std::move(message));
}

// ---- Bytes ----

uint8_t TReader::ReadByte() {
  if (bufferPos_ >= bufferEnd_) {
    const int32_t n = stream_.Read(buffer_.get(), bufferSize_);
    bufferPos_ = 0;
    bufferEnd_ = n > 0 ? n : 0;
    if (bufferEnd_ == 0) Fault("the description ends early");
  }
  return buffer_[bufferPos_++];
}

uint8_t TReader::PeekByte() {
  const uint8_t b = ReadByte();
  --bufferPos_;
  return b;
}

void TReader::StepBack() {
  --bufferPos_;
}

void TReader::ReadBytes(void* dest, size_t count) {
  auto* out = static_cast<uint8_t*>(dest);
  while (count > 0) {
    if (bufferPos_ >= bufferEnd_) {
      // Reading one byte and stepping back refills the buffer, or raises when the stream has
      // ended, without consuming anything.
      ReadByte();
      --bufferPos_;
    }
    const size_t n = std::min(count, static_cast<size_t>(bufferEnd_ - bufferPos_));
    std::memcpy(out, buffer_.get() + bufferPos_, n);
    bufferPos_ += static_cast<int32_t>(n);
    out += n;
    count -= n;
  }
}

void TReader::SkipBytes(int64_t count) {
  while (count > 0) {
    if (bufferPos_ >= bufferEnd_) {
      ReadByte();
      --bufferPos_;
    }
    const int64_t n = std::min<int64_t>(count, bufferEnd_ - bufferPos_);
    bufferPos_ += static_cast<int32_t>(n);
    count -= n;
  }
}

int64_t TReader::Remaining() {
  const int64_t inStream =
      static_cast<int64_t>(stream_.TotalSize()) - stream_.CurrentPosition();
  return (bufferEnd_ - bufferPos_) + std::max<int64_t>(inStream, 0);
}

std::string TReader::ReadShortString() {
  const uint8_t n = ReadByte();
  std::string s(n, '\0');
  ReadBytes(s.data(), n);
  return s;
}

uint32_t TReader::ReadLength() {
  uint8_t b[4];
  ReadBytes(b, 4);
  // Little-endian: 00 01 00 00 gives 256. The top byte is widened to unsigned first, because
  // shifting a value of 128 or more by 24 would overflow int.
  const uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  // Checked before callers allocate, so a false length cannot ask for more memory than the
  // description has bytes.
  if (n > static_cast<uint64_t>(Remaining()))
    Fault("a length of " + std::to_string(n) + " bytes runs past the end of the description");
  return n;
}

// ---- Values ----

TValueType TReader::ReadValue() {
  return static_cast<TValueType>(ReadByte());
}

TValueType TReader::NextValue() {
  return static_cast<TValueType>(PeekByte());
}

bool TReader::EndOfList() {
  return PeekByte() == vaNull;
}

void TReader::ReadListEnd() {
  if (ReadByte() != vaNull) Fault("a list does not end where expected");
}

bool TReader::SkipUnless(TValueType expected) {
  if (ReadValue() == expected) return true;
  StepBack();
  SkipValue();
  return false;
}

void TReader::SkipValue() {
  TDepth depth(*this);
  switch (ReadByte() & 0x7F) {
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      break;
    case vaInt8:
      SkipBytes(1);
      break;
    case vaInt16:
      SkipBytes(2);
      break;
    case vaInt32:
      SkipBytes(4);
      break;
    case vaExtended:
      SkipBytes(10);
      break;
    case vaString:
    case vaIdent:
      SkipBytes(ReadByte());
      break;
    case vaBinary:
    case vaLString:
      SkipBytes(ReadLength());
      break;
    case vaSet:
      for (uint8_t n = ReadByte(); n != 0; n = ReadByte()) SkipBytes(n);
      break;
    case vaCollection:
      while (!EndOfList()) {
        // An item may start with an integer, which is told from the list byte by its type: 02 05
        // 01 skips the integer 5 and then the list byte, 01 alone only the list byte.
        const TValueType t = NextValue();
        if (t == vaInt8 || t == vaInt16 || t == vaInt32) SkipValue();
        SkipBytes(1);  // the item's list byte
        while (!EndOfList()) {
          SkipBytes(ReadByte());  // the property path
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
    default:  // false, true, nil, and type bytes that carry no data
      break;
  }
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    case vaInt8:
      // The cast to a signed type extends the sign: a data byte of 0xFF becomes -1, and FE FF in
      // the 16-bit case -2.
      return static_cast<int8_t>(ReadByte());
    case vaInt16: {
      uint8_t b[2];
      ReadBytes(b, 2);
      return static_cast<int16_t>(b[0] | b[1] << 8);
    }
    case vaInt32: {
      uint8_t b[4];
      ReadBytes(b, 4);
      return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 |
                                  static_cast<uint32_t>(b[3]) << 24);
    }
    default:
      Fault("an integer value was expected");
  }
}

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case vaString:
      return ReadShortString();
    case vaLString: {
      std::string s(ReadLength(), '\0');
      ReadBytes(s.data(), s.size());
      return s;
    }
    default:
      Fault("a string value was expected");
  }
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent:
      return ReadShortString();
    case vaFalse:
      return "False";
    case vaTrue:
      return "True";
    case vaNil:
      return "nil";
    default:
      Fault("an identifier was expected");
  }
}

// ---- Stored data ----

bool TReader::TakePropertyIfNamed(std::string_view name,
                                  const std::function<void(TReader&)>& handler) {
  if (pendingName_.empty() || CompareTextFolded(pendingName_, name) != 0) return false;
  // The handler must consume exactly the one value: parsing goes on at the byte where it stops.
  // Clearing the name afterwards tells ParseProperty that the value was taken.
  handler(*this);
  pendingName_.clear();
  return true;
}

bool TReader::ReadBinaryIfNamed(std::string_view name,
                                const std::function<void(TStream&)>& handler) {
  if (pendingName_.empty() || CompareTextFolded(pendingName_, name) != 0) return false;
  if (ReadValue() != vaBinary) Fault("binary data was expected");
  const uint32_t n = ReadLength();
  TMemoryStream data;
  data.SetSize(static_cast<int32_t>(n));
  ReadBytes(data.Memory(), n);
  data.Seek(0, soFromBeginning);
  handler(data);
  pendingName_.clear();
  return true;
}

// ---- Properties ----

void TReader::ParseProperty(TPersistent* obj) {
  propPath_ = ReadShortString();
  // For "Font.Size" the loop fetches the object held by Font and leaves "Size" to be looked up on
  // that object. The view points into propPath_, which the properties of collection items
  // overwrite, so it must not be used once ReadPropValue has run.
  std::string_view path = propPath_;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
    const std::string_view part = path.substr(0, dot);
    const TPropInfo* prop = PropInfoByName(obj->ClassType(), part);
    if (!prop || prop->Kind != TPropKind::Class)
      Fault("the class " + std::string(obj->ClassType().Name) + " has no object property \"" +
            std::string(part) + "\"");
    TPersistent* next = prop->GetObj(obj, prop->Index);
    if (!next) Fault("the object property \"" + std::string(part) + "\" holds nothing");
    obj = next;
    path.remove_prefix(dot + 1);
  }
  if (const TPropInfo* prop = PropInfoByName(obj->ClassType(), path)) {
    ReadPropValue(obj, *prop);
  } else {
    // A name still pending after DefineStoredData means that no handler took the value, which is
    // then skipped. An empty path gets a single zero character as its name so that its value is
    // skipped too.
    pendingName_ = path.empty() ? std::string(1, '\0') : std::string(path);  // never empty
    obj->DefineStoredData(*this);
    if (!pendingName_.empty()) SkipValue();
    pendingName_.clear();
  }
  propPath_.clear();
}

void TReader::ReadPropValue(TPersistent* obj, const TPropInfo& prop) {
  switch (prop.Kind) {
    case TPropKind::Integer:
      if (NextValue() == vaIdent) {
        SkipValue();  // a name for an integer keeps the value
        return;
      }
      SetOrdinalProperty(obj, prop, ReadInteger());
      return;
    case TPropKind::Char: {
      if (ReadValue() != vaString) Fault("a character was expected");
      const std::string s = ReadShortString();
      if (s.size() != 1) Fault("a character must be one byte long");
      SetOrdinalProperty(obj, prop, static_cast<uint8_t>(s[0]));
      return;
    }
    case TPropKind::Enumeration: {
      const std::string name = ReadIdent();
      const int32_t value = EnumValueByName(prop, name);
      if (value < 0) Fault("the enumeration has no value \"" + name + "\"");
      SetOrdinalProperty(obj, prop, value);
      return;
    }
    case TPropKind::Set: {
      ReadValue();  // the set's type byte is not checked
      uint32_t bits = 0;
      for (std::string name = ReadShortString(); !name.empty(); name = ReadShortString()) {
        // Elements at 0 and 3 give 1 | 8 = 9. Names that are unknown or lie above 31 are left out,
        // as a 32-bit set has no bit for them.
        const int32_t value = EnumValueByName(prop, name);
        if (value >= 0 && value <= 31) bits |= 1u << value;
      }
      SetOrdinalProperty(obj, prop, static_cast<int32_t>(bits));
      return;
    }
    case TPropKind::Class: {
      const TValueType t = NextValue();
      if (t == vaNil) {
        ReadValue();
        prop.SetObj(obj, prop.Index, nullptr);
      } else if (t == vaCollection) {
        ReadValue();
        auto* collection = dynamic_cast<TCollection*>(prop.GetObj(obj, prop.Index));
        if (!collection) Fault("the property holds no collection");
        ReadCollection(collection);
      } else {
        std::string name = ReadIdent();
        if (!fixups_) fixups_ = TList::Acquire();
        fixups_->Add(new TFixup{obj, &prop, std::move(name)});
      }
      return;
    }
    case TPropKind::Method: {
      if (NextValue() == vaNil) {
        ReadValue();
        SetMethodProperty(obj, prop, nullptr, root_);
        return;
      }
      const std::string name = ReadIdent();
      // A name the root does not have leaves the event as it was; only a method that exists but
      // cannot be bound raises.
      const TMethodInfo* method = MethodInfoByName(root_->ClassType(), name);
      if (method && !SetMethodProperty(obj, prop, method, root_))
        Fault("the method \"" + name + "\" does not fit the event");
      return;
    }
    case TPropKind::LString:
      SetStringProperty(obj, prop, ReadString());
      return;
  }
}

void TReader::ReadCollection(TCollection* collection) {
  TDepth depth(*this);
  if (std::find(filled_.begin(), filled_.end(), collection) != filled_.end())
    Fault("the collection is given twice");
  filled_.push_back(collection);
  // Pairs EndUpdate with BeginUpdate on every way out. The destructor may run while another
  // exception unwinds, and one escaping from it would end the program, so errors from EndUpdate
  // stop here.
  struct TUpdate {
    explicit TUpdate(TCollection* c) : c(c) { c->BeginUpdate(); }
    ~TUpdate() {
      try {
        c->EndUpdate();
      } catch (...) {
      }
    }
    TCollection* c;
  } update(collection);
  if (!EndOfList()) collection->Clear();
  while (!EndOfList()) {
    const TValueType t = NextValue();
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger();
    CountEntry();  // items count as entries
    TPersistent* item = collection->AddItem();
    SkipUnless(vaList);
    while (!EndOfList()) ParseProperty(item);
    ReadListEnd();
  }
  ReadListEnd();
}

void TReader::ResolveFixups() {
  // Many references look names up in one table built for the purpose; the first component
  // of a name wins, as with FindComponent.
  std::unordered_map<std::string, TComponent*> byName;
  const bool indexed = fixups_->Count() > 16;
  if (indexed) {
    for (int32_t i = 0; i < root_->ComponentCount(); ++i) {
      TComponent* c = root_->Component(i);
      if (!c->Name().empty()) byName.emplace(UpperCaseBasic(c->Name()), c);
    }
  }
  // Going backwards makes the earliest record win when one property was recorded twice, as it is
  // set last. A name that is not found sets the property to nullptr.
  for (int32_t i = fixups_->Count() - 1; i >= 0; --i) {
    const TFixup* f = fixups_->GetAs<TFixup>(i);
    TComponent* target = nullptr;
    if (indexed) {
      const auto it = byName.find(UpperCaseBasic(f->Name));
      if (it != byName.end()) target = it->second;
    } else {
      target = root_->FindComponent(f->Name);
    }
    f->Prop->SetObj(f->Instance, f->Prop->Index, target);
  }
}

// ---- Components ----

void TReader::ReadPrefix(uint8_t& flags) {
  flags = 0;
  // A prefix is known by its four high bits: 0xF3 gives flags 3, inherited with a child position.
  // Any other byte stays unread as the length of the class name, so a class name must be shorter
  // than 240 bytes.
  if ((PeekByte() & 0xF0) != 0xF0) return;
  flags = ReadByte() & 0x0F;
  if (flags & ffChildPos) ReadInteger();  // the child position is not used
}

void TReader::CountEntry() {
  if (++entries_ > kMaxFormComponents)
    Fault("the description holds too many components or collection items");
}

void TReader::ReadComponentEntry() {
  CountEntry();
  TDepth depth(*this);
  uint8_t flags;
  ReadPrefix(flags);
  const std::string className = ReadShortString();
  std::string name = ReadShortString();
  const std::string outerEntry = std::exchange(entryName_, name);
  TComponent* const savedParent = parent_;
  TComponent* c;
  if (flags & ffInherited) {
    // Found only if an earlier description or entry created it under this root, which is why
    // ancestors' descriptions are read first.
    c = root_->FindComponent(name);
    if (!c) Fault("the inherited component \"" + name + "\" does not exist");
  } else {
    const TClassInfo* cls = FindRegisteredClass(className);
    if (!cls) Fault("the class \"" + className + "\" is not registered");
    c = CreateComponentOfClass(*cls, owner_);
    if (!c) Fault("the class \"" + className + "\" is no component");
  }
  c->IncludeState(csLoading);
  if (!(flags & ffInherited)) {
    c->SetParentComponent(parent_);
    c->SetComponentName(std::move(name));
  }
  c->IncludeState(csReading);
  c->ReadState(*this);
  c->ExcludeState(csReading);
  // Added after ReadState, so entries read inside it come before this component in the list and
  // get Loaded before it.
  loaded_->Add(c);
  parent_ = savedParent;
  entryName_ = outerEntry;
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  uint8_t signature[4];
  ReadBytes(signature, 4);  // not checked
  uint8_t flags;
  ReadPrefix(flags);
  const std::string className = ReadShortString();
  std::string name = ReadShortString();
  entryName_ = name;
  TComponent* created = nullptr;
  if (!root) {
    const TClassInfo* cls = FindRegisteredClass(className);
    if (!cls) Fault("the class \"" + className + "\" is not registered");
    root = created = CreateComponentOfClass(*cls, nullptr);
    if (!root) Fault("the class \"" + className + "\" is no component");
  }
  try {
    root->SetComponentName(std::move(name));
    root_ = root;
    // Inside InitFormFromResources the shared list is borrowed, and that function calls Loaded and
    // releases it; otherwise this reader owns a list of its own.
    if (gChainList) {
      loaded_ = gChainList;
    } else {
      loaded_ = TList::Acquire();
      ownsLoaded_ = true;
    }
    loaded_->Add(root);
    owner_ = root;
    root->IncludeState(csLoading | csReading);
    root->ReadState(*this);
    root->ExcludeState(csReading);
    entryName_.clear();
    if (ownsLoaded_) {
      // Moving the list to a local guard first means that a Loaded which raises releases it once:
      // the handler below and the destructor both find ownsLoaded_ false.
      TList* list = std::exchange(loaded_, nullptr);
      ownsLoaded_ = false;
      struct TRelease {
        TList* l;
        ~TRelease() { l->Release(); }
      } release{list};
      for (int32_t i = 0; i < list->Count(); ++i) list->GetAs<TComponent>(i)->Loaded();
    }
  } catch (...) {
    failed_ = true;
    root->ExcludeState(csReading);
    if (ownsLoaded_) {
      loaded_->Release();
      loaded_ = nullptr;
      ownsLoaded_ = false;
    }
    if (created) {
      root_ = nullptr;
      delete created;
    }
    throw;
  }
  return root;
}

// ---- Entries ----

TComponent* TStream::ReadComponent(TComponent* root) {
  // The reader's destructor runs on return, so references are set and the stream position
  // corrected before the caller goes on.
  TReader reader(*this, 4096);
  return reader.ReadRootComponent(root);
}

TComponent* ReadFormDescription(const uint8_t* data, size_t size, TComponent* root) {
  if (size > kMaxFormBytes) throw EReadError("Form description: too large");
  TResourceStream stream(data, static_cast<int32_t>(size));
  return stream.ReadComponent(root);
}

bool ReadFormResource(std::string_view className, TComponent* component) {
  const TResourceBytes bytes = ResourceData(className, RT_RCDATA);
  if (bytes.Size <= 0) return false;
  TResourceStream stream(bytes.Data, bytes.Size);
  stream.ReadComponent(component);
  return true;
}

bool InitFormFromResources(TComponent* form, const TClassInfo& stop) {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &form->ClassType();
       c && c != &stop && c != &TComponent::StaticClass() && c != &TPersistent::StaticClass();
       c = c->Parent)
    chain.push_back(c);
  // For a class B derived from A the walk collects B, A; reversing gives A, B, so B's description
  // can change components that A's created.
  std::reverse(chain.begin(), chain.end());

  ChainStack().push_back(gChainList);
  gChainList = TList::Acquire();
  // Puts the interrupted build's list back on return and on exceptions alike, so pushes and pops
  // stay paired.
  struct TRestore {
    ~TRestore() {
      gChainList->Release();
      gChainList = ChainStack().back();
      ChainStack().pop_back();
    }
  } restore;
  bool found = false;
  for (const TClassInfo* c : chain)
    if (ReadFormResource(c->Name, form)) found = true;
  // Each description's reader has ended by now, so its references are set before these calls.
  for (int32_t i = 0; i < gChainList->Count(); ++i) gChainList->GetAs<TComponent>(i)->Loaded();
  return found;
}

}  // namespace qv
