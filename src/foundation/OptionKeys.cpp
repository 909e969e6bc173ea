/*
 * Moves program options between their fields and a settings store, driven by tables of keys.
 * ProcessSection opens a section and ProcessKeys goes through its table, giving each key to its
 * custom handler or, depending on io.Writing, to WriteKey or ReadKey. These two choose the store
 * call by the type of the key's field accessor, so one table entry serves both directions. The
 * list helpers at the end turn integer and string lists into single texts and back.
 */
#include "foundation/OptionKeys.h"

#include <cstring>
#include <type_traits>

#include "foundation/HexText.h"
#include "foundation/Options.h"

namespace qv {
namespace {

// Widens char by char without any code page conversion, so the text must be plain ASCII.
std::u16string AsciiToWide(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Merges several lambdas into one callable, from which std::visit picks the overload matching the
// type held in key.Field.
template <class... Ts>
struct TOverloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
TOverloaded(Ts...) -> TOverloaded<Ts...>;

}  // namespace

int32_t KeyDefault(TOptionsIO& io, const TOptionKey& key) {
  // A default function takes precedence over the fixed number and is given io, so it can compute
  // the value at the time of reading.
  return key.IntDefault ? key.IntDefault(io) : key.Default;
}

std::string KeyTextDefault(TOptionsIO& io, const TOptionKey& key) {
  if (key.TextDefault) return key.TextDefault(io);
  // Text may be null; building a std::string from a null pointer is undefined, hence the empty
  // literal.
  return key.Text ? key.Text : "";
}

int32_t ReadKeyInteger(TOptionsIO& io, const TOptionKey& key) {
  // ReadKey narrows this result to the field's type, so Min and Max in the table have to lie
  // within that type: at most 255 for a uint8_t field.
  return io.Store.ReadInteger(key.Name, key.Min, key.Max, KeyDefault(io, key));
}

void ReadKey(TOptionsIO& io, const TOptionKey& key) {
  // Each accessor returns a reference, so assigning to f(io) sets the option itself. A key without
  // a field (monostate) reads nothing.
  std::visit(
      TOverloaded{
          [](std::monostate) {},
          [&](bool& (*f)(TOptionsIO&)) {
            f(io) = io.Store.ReadBool(key.Name, KeyDefault(io, key) != 0);
          },
          [&](uint8_t& (*f)(TOptionsIO&)) {
            f(io) = static_cast<uint8_t>(ReadKeyInteger(io, key));
          },
          [&](int8_t& (*f)(TOptionsIO&)) { f(io) = static_cast<int8_t>(ReadKeyInteger(io, key)); },
          [&](uint16_t& (*f)(TOptionsIO&)) {
            f(io) = static_cast<uint16_t>(ReadKeyInteger(io, key));
          },
          [&](int32_t& (*f)(TOptionsIO&)) { f(io) = ReadKeyInteger(io, key); },
          [&](std::string& (*f)(TOptionsIO&)) {
            f(io) = io.Store.ReadString(key.Name, KeyTextDefault(io, key));
          },
          [&](std::u16string& (*f)(TOptionsIO&)) {
            f(io) = io.Store.ReadWideString(key.Name, AsciiToWide(KeyTextDefault(io, key)));
          },
      },
      key.Field);
}

void WriteKey(TOptionsIO& io, const TOptionKey& key) {
  // Needs the same set of field types as ReadKey; a new alternative in key.Field must get a lambda
  // in both. Values are written even when they equal the default.
  std::visit(
      TOverloaded{
          [](std::monostate) {},
          [&](bool& (*f)(TOptionsIO&)) { io.Store.WriteBool(key.Name, f(io)); },
          [&](uint8_t& (*f)(TOptionsIO&)) { io.Store.WriteInteger(key.Name, f(io)); },
          [&](int8_t& (*f)(TOptionsIO&)) { io.Store.WriteInteger(key.Name, f(io)); },
          [&](uint16_t& (*f)(TOptionsIO&)) { io.Store.WriteInteger(key.Name, f(io)); },
          [&](int32_t& (*f)(TOptionsIO&)) { io.Store.WriteInteger(key.Name, f(io)); },
          [&](std::string& (*f)(TOptionsIO&)) { io.Store.WriteString(key.Name, f(io)); },
          [&](std::u16string& (*f)(TOptionsIO&)) { io.Store.WriteWideString(key.Name, f(io)); },
      },
      key.Field);
}

void ProcessKeys(TOptionsIO& io, std::span<const TOptionKey> keys) {
  for (const TOptionKey& key : keys) {
    // A custom handler wins over the field and is called for reading and writing alike, so it has
    // to look at io.Writing itself.
    if (key.Custom)
      key.Custom(io, key);
    else if (io.Writing)
      WriteKey(io, key);
    else
      ReadKey(io, key);
  }
}

void ProcessSection(TOptionsIO& io, const TOptionSection& section) {
  // Must come before the keys, which name no section in their store calls.
  io.Store.OpenSection(section.Name);
  ProcessKeys(io, section.Keys);
}

// The match is exact, including case, and the first one wins. The pointer refers into the caller's
// table, so it lasts as long as that table; it is null when no key matches.
const TOptionKey* FindOptionKey(std::span<const TOptionKey> keys, const std::string& name) {
  for (const TOptionKey& key : keys)
    if (name == key.Name) return &key;
  return nullptr;
}

std::vector<TOptionSection> OptionSections() {
  return {
      {"Internal", InternalKeys()},
      {"Internal\\TOC", TocKeys()},
      {"Internal\\Envelopes", EnvelopeKeys()},
      {"NewDocParams", NewDocParamsKeys()},
      {"Preview", PreviewKeys()},
      {"General", GeneralKeys()},
      {"DefDocTemplates", DefDocTemplatesKeys()},
      {"View", ViewKeys()},
      {"Edit", EditKeys()},
      {"LoadSave", LoadSaveKeys()},
      {"Print", PrintKeys()},
      {"PageNum", PageNumKeys()},
      {"ColorScheme", ColorSchemeKeys()},
      {"Spellcheck", SpellcheckKeys()},
      {"Autocorrect", AutocorrectKeys()},
      {"SaveAsWeb", SaveAsWebKeys()},
      {"ClipLib", ClipLibKeys()},
      {"OverusedWords", OverusedWordsKeys()},
  };
}

std::string Int32ListToHex(const std::vector<int32_t>& values) {
  // Sized up front because each value is written straight into its own 8 digits. The lowest byte
  // comes first, so 1 becomes "01000000".
  std::string text(values.size() * 8, '\0');
  for (size_t i = 0; i < values.size(); ++i) {
    const auto v = static_cast<uint32_t>(values[i]);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    BytesToRtfHex(bytes, text.data() + i * 8, 4);
  }
  return text;
}

std::vector<int32_t> HexToInt32List(const std::string& text) {
  std::vector<int32_t> values;
  // Leftover digits that do not fill a group are ignored: 20 characters give 2 values.
  const size_t count = text.size() / 8;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string group = text.substr(i * 8, 8);
    const char* cursor = group.c_str();
    uint8_t bytes[4];
    // Stops at the first group that does not decode to four bytes, keeping the values before it.
    if (RtfHexToBytes(cursor, bytes, 4) != 4) break;
    values.push_back(static_cast<int32_t>(bytes[0] | (uint32_t{bytes[1]} << 8) |
                                          (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24)));
  }
  return values;
}

// A line must not contain "||" itself, or SplitBars returns it as two.
std::string JoinBars(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "||";
    text += lines[i];
  }
  return text;
}

std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> lines;
  // An empty text means no lines, so a list holding one empty line comes back as an empty list.
  if (text.empty()) return lines;
  size_t pos = 0;
  while (true) {
    const size_t bar = text.find("||", pos);
    if (bar == std::string::npos) {
      // The rest after the last separator is added even when empty: "a||" gives "a" and "", which
      // keeps trailing empty lines.
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, bar - pos));
    pos = bar + 2;
  }
  return lines;
}

}  // namespace qv
