// The form-description reader.
//
// A form description is a binary resource named after a form class (little-endian; a short
// string is a length byte and that many 8-bit characters):
//   signature  4 bytes, "TPF0" in ours; read and not checked
//   entry      [prefix byte 0xF0..0xFF: bit 0 inherited, bit 1 a child position follows as
//              an integer value (read, unused), bit 2 inline (no effect)]
//              class name, component name (short strings)
//              properties until a 0 byte: path (short string, parts joined by "."), value
//              0, child entries until a 0 byte, 0
//   value      a type byte (TValueType) and its data: 1 values until type 0; 2, 3, 4 a
//              signed 8, 16, 32-bit integer; 5 ten bytes of extended float; 6 and 7 a short
//              string; 8 false; 9 true; 10 a 32-bit length and that many bytes; 11 short
//              strings until an empty one; 12 a 32-bit length and that many bytes; 13 nil;
//              14 items until type 0, each an optional integer, a type 1 byte, properties
//              until a 0 byte, the 0 byte.
//
// Children of any component in a description are owned by the root. Object references name
// components and are resolved when the reader ends, last recorded first; handlers bind to
// the root's published methods.
//
// Descriptions are outside bytes. Every read is checked against the stream; a description
// that ends early, names an unregistered class, a missing object property or inherited
// component, an unknown enumeration value, a character of another length or a value of the
// wrong type raises EReadError naming the fault, the component and the property path.
// Limits: nesting of components and values kMaxFormNesting, component entries and
// collection items kMaxFormComponents per description, lengths no larger than the bytes
// that remain, the flat entry's input kMaxFormBytes. A form text compiles to this format (FormText.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Components.h"
#include "foundation/Exceptions.h"

namespace qv {

class TStream;
class TList;

QV_EXCEPTION_CLASS(EReadError, Exception);

enum TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
};

// Prefix flags of a component entry.
inline constexpr uint8_t ffInherited = 0x01;
inline constexpr uint8_t ffChildPos = 0x02;
inline constexpr uint8_t ffInline = 0x04;

inline constexpr int32_t kMaxFormNesting = 100;
inline constexpr int32_t kMaxFormComponents = 8192;
inline constexpr size_t kMaxFormBytes = 4u << 20;

// What a collection property offers the reader: an update counter whose return to 0
// announces the change, clearing, and adding an item of its item class.
class TCollection : public TPersistent {
 public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Clear() = 0;
  virtual TPersistent* AddItem() = 0;
};

class TReader {
 public:
  // The stream is not owned; bufferSize bytes are read ahead (4096 from ReadComponent).
  TReader(TStream& stream, int32_t bufferSize);
  // Resolves the fix-ups (unless reading failed) and gives unread buffered bytes back to the
  // stream.
  ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Reads one description into root, or into a new component of the class it names when
  // root is nullptr (destroyed again when reading fails). Result: the root.
  TComponent* ReadRootComponent(TComponent* root);

  // For TPersistent::DefineStoredData: when the pending property has this name (A to Z
  // folded), the handler reads its value and true is returned.
  bool TakePropertyIfNamed(std::string_view name, const std::function<void(TReader&)>& handler);
  // The same for a binary value, handed over as a memory stream of exactly its length.
  bool ReadBinaryIfNamed(std::string_view name, const std::function<void(TStream&)>& handler);

  // Reading values (for stored-data handlers and TComponent::ReadState).
  TValueType ReadValue();
  TValueType NextValue();  // without consuming it
  bool EndOfList();        // the next byte is 0 (not consumed)
  void ReadListEnd();      // consumes a 0
  // Reads a value type; when it is not the expected one, steps back and skips the value
  // there. Result: whether it was the expected one.
  bool SkipUnless(TValueType expected);
  void SkipValue();
  int32_t ReadInteger();      // types 2, 3, 4
  std::string ReadString();   // types 6, 12
  std::string ReadIdent();    // 7, and 8 "False", 9 "True", 13 "nil"
  void ParseProperty(TPersistent* obj);
  void ReadComponentEntry();

  TComponent* Root() const { return root_; }
  TComponent* Owner() const { return owner_; }
  TComponent* Parent() const { return parent_; }
  const std::string& PendingName() const { return pendingName_; }

  // While a component's children are read: Parent is the component, Owner the root.
  class TParentScope {
   public:
    TParentScope(TReader& reader, TComponent* parent);
    ~TParentScope();
    TParentScope(const TParentScope&) = delete;
    TParentScope& operator=(const TParentScope&) = delete;

   private:
    TReader& reader_;
    TComponent* parent_;
    TComponent* owner_;
  };

  // Raises EReadError with the fault, the component being read and the property path.
  [[noreturn]] void Fault(std::string_view what) const;

 private:
  struct TFixup;
  class TDepth;

  uint8_t ReadByte();
  uint8_t PeekByte();
  void ReadBytes(void* dest, size_t count);
  void SkipBytes(int64_t count);
  std::string ReadShortString();
  // A 32-bit length checked against the bytes that remain.
  uint32_t ReadLength();
  int64_t Remaining();
  void StepBack();
  void ReadPrefix(uint8_t& flags);
  void ReadPropValue(TPersistent* obj, const TPropInfo& prop);
  void ReadCollection(TCollection* collection);
  void ResolveFixups();
  void CountEntry();

  TStream& stream_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t bufferSize_;
  int32_t bufferPos_ = 0;
  int32_t bufferEnd_ = 0;
  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  TList* fixups_ = nullptr;     // pooled, of TFixup*; created on first use
  TList* loaded_ = nullptr;     // the components to call Loaded on
  bool ownsLoaded_ = false;
  std::string pendingName_;
  TComponent* root_ = nullptr;
  bool failed_ = false;
  int32_t depth_ = 0;
  int32_t entries_ = 0;
  std::string entryName_;   // the component whose entry is being read
  std::string propPath_;    // the property path being read
  // Collections filled by this reader: filling one again would free items that recorded
  // references may still name.
  std::vector<const TCollection*> filled_;
};

// Reads one description from the stream's position (a reader with a 4096-byte buffer).
// Declared with the stream as TStream::ReadComponent.

// The flat entry for description bytes: reads them into root, or into a new root of the
// class they name when root is nullptr. Result: the root. Raises EReadError.
TComponent* ReadFormDescription(const uint8_t* data, size_t size, TComponent* root);

// When the program has an RCDATA resource of that name, reads it into the component.
// Result: found.
bool ReadFormResource(std::string_view className, TComponent* component);
// Reads the descriptions of the form's classes below stop (and below TComponent), ancestors
// first, into the form, then calls Loaded once for each appearance of a component. Nested
// builds keep their own lists. Result: whether any description was found.
bool InitFormFromResources(TComponent* form, const TClassInfo& stop);

}  // namespace qv
