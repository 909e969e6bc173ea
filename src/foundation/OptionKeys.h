// The settings keys of the options as data: one row per key with its name, the field it
// fills, its default and its range. The loader and the writer walk these tables in order,
// so the order of a table is the order of reading and writing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qv {

class TSettingsStorage;
class TOptionsHolder;
struct TOptions;

inline constexpr int32_t kIntMin = INT32_MIN;
inline constexpr int32_t kIntMax = INT32_MAX;

// One pass over a store: reading it into the record and the holder, or writing them to it.
struct TOptionsIO {
  TSettingsStorage& Store;
  TOptions& Options;
  TOptionsHolder& Holder;
  bool Writing = false;
};

// Where a key's value lives. Each kind of field has its store form: bool "1"/"0" (DWORD
// 1/0), integers clamped to the row's range, strings as they are, wide strings as UTF-8.
using TOptionField =
    std::variant<std::monostate, bool& (*)(TOptionsIO&), uint8_t& (*)(TOptionsIO&),
                 int8_t& (*)(TOptionsIO&), uint16_t& (*)(TOptionsIO&), int32_t& (*)(TOptionsIO&),
                 std::string& (*)(TOptionsIO&), std::u16string& (*)(TOptionsIO&)>;

struct TOptionKey {
  const char* Name = "";
  TOptionField Field{};
  int32_t Default = 0;  // booleans: 0 or 1
  int32_t Min = kIntMin;
  int32_t Max = kIntMax;
  const char* Text = nullptr;  // default of a string (UTF-8 for a wide string)
  // A default known only at run time (screen, user, folders, today).
  int32_t (*IntDefault)(TOptionsIO&) = nullptr;
  std::string (*TextDefault)(TOptionsIO&) = nullptr;
  // A key with a rule of its own reads or writes itself (io.Writing says which); the row
  // still gives its name, default and range.
  void (*Custom)(TOptionsIO&, const TOptionKey&) = nullptr;
};

// The field of a row, for tables: QV_OPTION_FIELD(Options.Internal.RunCount).
#define QV_OPTION_FIELD(path) (+[](::qv::TOptionsIO & io) -> auto& { return io.path; })

// One section and its keys, in order.
struct TOptionSection {
  const char* Name;
  std::span<const TOptionKey> Keys;
};

int32_t KeyDefault(TOptionsIO& io, const TOptionKey& key);
std::string KeyTextDefault(TOptionsIO& io, const TOptionKey& key);
// The integer in the store under the key's name: its default when absent, else clamped.
int32_t ReadKeyInteger(TOptionsIO& io, const TOptionKey& key);
// Reads or writes one key through its field (the custom rule is not called).
void ReadKey(TOptionsIO& io, const TOptionKey& key);
void WriteKey(TOptionsIO& io, const TOptionKey& key);
// Opens the section and reads or writes every key of it in order, custom rows by their rule.
void ProcessSection(TOptionsIO& io, const TOptionSection& section);
void ProcessKeys(TOptionsIO& io, std::span<const TOptionKey> keys);
const TOptionKey* FindOptionKey(std::span<const TOptionKey> keys, const std::string& name);

// Every table of the options, in the order of loading. The main window, the find form, the
// recent lists, the user colour schemes, the date formats and the binary values have no
// fixed keys and are not in it.
std::vector<TOptionSection> OptionSections();

// Hexadecimal forms of the settings: 32-bit values as eight lower-case digits, low byte
// first; a text is decoded in whole groups of eight digits only and stops at the first
// group that is not hexadecimal.
std::string Int32ListToHex(const std::vector<int32_t>& values);
std::vector<int32_t> HexToInt32List(const std::string& text);

// Lines joined by "||" and split again ("" gives no lines).
std::string JoinBars(const std::vector<std::string>& lines);
std::vector<std::string> SplitBars(const std::string& text);

}  // namespace qv
