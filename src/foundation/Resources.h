// The program's resources: bytes of a type and a name, compiled from data/ into the program
// at build time by the resource compiler (tools/restool). A file data/<type>/<name>.<ext>
// becomes the resource <name> of type <type>; a .form file is a form text compiled to a
// form description (FormText.h), any other file is taken byte for byte. Types and names
// compare with A to Z folded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TStrings;

// Resource types.
inline constexpr std::string_view RT_RCDATA = "RCDATA";

struct TResourceEntry {
  const char* Type;
  const char* Name;
  const uint8_t* Data;
  uint32_t Size;
};

struct TResourceTable {
  const TResourceEntry* Entries;
  int32_t Count;
};

// The table compiled from data/.
extern const TResourceTable kProgramResources;

// A table searched before the program's own; tests install theirs. Returns the previous.
const TResourceTable* ExtraResources();
const TResourceTable* SetExtraResources(const TResourceTable* table);

struct TResourceBytes {
  const uint8_t* Data = nullptr;
  int32_t Size = 0;  // 0 when the resource does not exist
};

// The bytes of the program's resource of that name and type.
TResourceBytes ResourceData(std::string_view name, std::string_view type);

// Writes the resource's bytes to the file (a temporary file beside it renamed over it, so
// an existing file stays whole until the new one is complete). False when the resource is
// missing or the file cannot be written.
bool SaveResourceToFile(std::string_view name, std::string_view type, const std::string& fileName);

// Id-keyed text tables (the resources "COMMANDHINTS", "COMMANDEXTHINTS", "HELPINDEX",
// "EVENTNAMES"), little-endian: n (unsigned 32-bit); n ids (signed 32-bit, ascending, each
// once); n entries (offset of the text from the table's start << 10, plus its length 0 to
// 1023); the texts (8-bit, not terminated). A table whose count, offsets or lengths reach
// past its bytes gives no texts beyond what it holds: a look-up of such an entry is empty,
// and a count larger than the table is treated as 0.

// The text with that id; empty when absent.
std::string IdStringTableLookup(TResourceBytes table, int32_t id);
// Clears the list, then adds every text in table order with its id as the item's object.
void IdStringTableToStrings(TResourceBytes table, TStrings& list);

}  // namespace qv
