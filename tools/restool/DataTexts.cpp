#include "DataTexts.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace qv::restool {
namespace {

constexpr int kCategorySlots = 65;
constexpr int kMaxText = 1023;
constexpr int kMaxCaption = 0xFD;
constexpr int kHotKeyRows = 168;
constexpr uint32_t kChordPrefixes[3] = {0x004B04, 0x004B05, 0x004B03};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsComment(const std::string& line) {
  return line.empty() || line[0] == ';' || line.find_first_not_of(" \t") == std::string::npos;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A decimal number in [lo, hi], the whole field.
bool ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t& value) {
  if (s.empty() || s.size() > 10) return false;
  value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return value >= lo && value <= hi;
}

bool ParseHex(const std::string& s, uint32_t& value) {
  if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  value = 0;
  for (size_t i = 2; i < s.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return true;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Fail(std::string& error, size_t line, const std::string& what) {
  error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// An id-keyed text table of (id, text) pairs in ascending id order.
bool IdTextTable(const std::vector<std::pair<int32_t, std::string>>& rows,
                 std::vector<uint8_t>& out) {
  out.clear();
  Put32(out, static_cast<uint32_t>(rows.size()));
  for (const auto& row : rows) Put32(out, static_cast<uint32_t>(row.first));
  uint64_t offset = 4 + 8 * static_cast<uint64_t>(rows.size());
  for (const auto& row : rows) {
    if (offset >= (uint64_t{1} << 22)) return false;
    Put32(out, static_cast<uint32_t>(offset << 10 | row.second.size()));
    offset += row.second.size();
  }
  for (const auto& row : rows) out.insert(out.end(), row.second.begin(), row.second.end());
  return true;
}

std::string Unescape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
      r += '\r';
      ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

struct TCommandLine {
  int32_t Id;
  std::string Constant, Name, Hint;
};

// Space-separated ids, each declared by an earlier or later id line: checked at the end.
bool ParseIdList(const std::string& field, std::vector<int32_t>& ids) {
  std::istringstream in(field);
  std::string word;
  while (in >> word) {
    int64_t v;
    if (!ParseNumber(word, 1, INT32_MAX, v)) return false;
    ids.push_back(static_cast<int32_t>(v));
  }
  return true;
}

}  // namespace

bool CompileCommandText(const std::string& text, TCommandTables& out, std::string& error) {
  std::vector<TCommandLine> commands;
  std::map<int32_t, const TCommandLine*> byId;
  std::set<std::string> constants;
  struct TListUse {
    size_t Line;
    std::vector<int32_t> Ids;
  };
  std::vector<std::string> categoryNames;
  std::vector<TListUse> categories, brushes;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const size_t lineNo = n + 1;
    if (IsComment(lines[n])) continue;
    const std::vector<std::string> f = SplitTabs(lines[n]);
    if (f[0] == "category") {
      if (f.size() != 3 || f[1].empty()) return Fail(error, lineNo, "expected category<TAB>Name<TAB>ids");
      TListUse use{lineNo, {}};
      if (!ParseIdList(f[2], use.Ids)) return Fail(error, lineNo, "ids are decimal numbers from 1");
      if (use.Ids.size() > kCategorySlots) return Fail(error, lineNo, "a category holds at most 65 ids");
      if (std::set<int32_t>(use.Ids.begin(), use.Ids.end()).size() != use.Ids.size())
        return Fail(error, lineNo, "a category names an id twice");
      categoryNames.push_back(Unescape(f[1]));
      categories.push_back(std::move(use));
      continue;
    }
    if (f[0] == "formatbrush") {
      if (f.size() != 2) return Fail(error, lineNo, "expected formatbrush<TAB>ids");
      TListUse use{lineNo, {}};
      if (!ParseIdList(f[1], use.Ids)) return Fail(error, lineNo, "ids are decimal numbers from 1");
      brushes.push_back(std::move(use));
      continue;
    }
    int64_t id;
    if (!ParseNumber(f[0], 1, INT32_MAX, id)) return Fail(error, lineNo, "an id from 1 to 2147483647 expected");
    if (f.size() < 2 || f.size() > 4) return Fail(error, lineNo, "expected ID<TAB>Constant[<TAB>Name[<TAB>Hint]]");
    if (!commands.empty() && id <= commands.back().Id)
      return Fail(error, lineNo, "ids must increase from line to line");
    if (!IsIdentifier(f[1])) return Fail(error, lineNo, "the constant is not an identifier");
    if (!constants.insert(f[1]).second) return Fail(error, lineNo, "constant " + f[1] + " given twice");
    TCommandLine c{static_cast<int32_t>(id), f[1], f.size() > 2 ? f[2] : std::string(), std::string()};
    if (f.size() > 2 && c.Name.empty()) return Fail(error, lineNo, "empty name");
    if (c.Name.size() > kMaxText) return Fail(error, lineNo, "name longer than 1023 bytes");
    if (f.size() > 3) {
      if (f[3].empty()) return Fail(error, lineNo, "empty extended hint");
      if (f[3].size() > kMaxText) return Fail(error, lineNo, "extended hint longer than 1023 bytes");
      c.Hint = f[3];
    }
    commands.push_back(std::move(c));
  }
  for (const TCommandLine& c : commands) byId[c.Id] = &c;
  for (auto* uses : {&categories, &brushes})
    for (const TListUse& use : *uses)
      for (int32_t id : use.Ids) {
        if (byId.find(id) == byId.end()) return Fail(error, use.Line, "id " + std::to_string(id) + " has no line");
      }

  std::vector<std::pair<int32_t, std::string>> names, hints, catNames;
  for (const TCommandLine& c : commands) {
    if (!c.Name.empty()) names.emplace_back(c.Id, c.Name);
    if (!c.Hint.empty()) hints.emplace_back(c.Id, c.Hint);
  }
  for (size_t i = 0; i < categoryNames.size(); ++i)
    catNames.emplace_back(static_cast<int32_t>(i), categoryNames[i]);
  TCommandTables result;
  result.Resources = {{"COMMANDHINTS", {}}, {"COMMANDEXTHINTS", {}}, {"CATEGORYNAMES", {}},
                      {"CATEGORIES", {}}, {"FORMATBRUSH", {}}};
  if (!IdTextTable(names, result.Resources[0].Bytes) || !IdTextTable(hints, result.Resources[1].Bytes) ||
      !IdTextTable(catNames, result.Resources[2].Bytes))
    return Fail(error, lines.size(), "the texts exceed 4 MB");
  for (const TListUse& use : categories)
    for (int i = 0; i < kCategorySlots; ++i)
      Put32(result.Resources[3].Bytes, i < static_cast<int>(use.Ids.size()) ? static_cast<uint32_t>(use.Ids[i]) : 0u);
  for (const TListUse& use : brushes)
    for (int32_t id : use.Ids) Put32(result.Resources[4].Bytes, static_cast<uint32_t>(id));

  std::ostringstream h;
  h << "// Generated by the resource compiler from the command table. Do not edit.\n"
       "// The command ids: every command, marker and alias that code names.\n"
       "#pragma once\n\n#include <cstdint>\n\nnamespace qv::cmd {\n\n";
  for (const TCommandLine& c : commands) {
    h << "inline constexpr int32_t " << c.Constant << " = " << c.Id << ";";
    // A name ending in a backslash would continue the comment onto the next line.
    if (!c.Name.empty() && c.Name.find('\\') == std::string::npos) h << "  // " << c.Name;
    h << "\n";
  }
  h << "\n}  // namespace qv::cmd\n";
  result.Header = h.str();
  out = std::move(result);
  return true;
}

bool CompileMenuText(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  std::vector<uint8_t> bytes;
  int level = 0;
  bool any = false;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const size_t lineNo = n + 1;
    const std::string& line = lines[n];
    if (IsComment(line)) continue;
    size_t spaces = line.find_first_not_of(' ');
    if (spaces % 2 != 0 || line[spaces] == '\t')
      return Fail(error, lineNo, "indent by two spaces a level");
    const int depth = static_cast<int>(spaces / 2);
    if (depth > level + 1 || (depth == level + 1 && !any))
      return Fail(error, lineNo, "indented deeper than a sub-menu of the item above");
    const std::vector<std::string> f = SplitTabs(line.substr(spaces));
    if (f.size() > 2) return Fail(error, lineNo, "expected Caption<TAB>ID");
    int64_t id = 0;
    if (f.size() == 2 && !ParseNumber(f[1], 0, INT32_MAX, id))
      return Fail(error, lineNo, "the id is a number from 0 to 2147483647");
    if (f[0].size() > kMaxCaption) return Fail(error, lineNo, "caption longer than 253 bytes");
    if (depth == level + 1) bytes.push_back(0xFE);
    for (; level > depth; --level) bytes.push_back(0xFF);
    level = depth;
    bytes.push_back(static_cast<uint8_t>(f[0].size()));
    bytes.insert(bytes.end(), f[0].begin(), f[0].end());
    Put32(bytes, static_cast<uint32_t>(id));
    any = true;
  }
  for (; level > 0; --level) bytes.push_back(0xFF);
  out = std::move(bytes);
  return true;
}

bool CompileHotKeyText(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  std::vector<uint32_t> codes, ids;
  std::set<uint32_t> seen;
  const std::vector<std::string> lines = Lines(text);
  size_t lastLine = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    const size_t lineNo = n + 1;
    std::string line = lines[n];
    if (IsComment(line)) continue;
    lastLine = lineNo;
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.erase(comment);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::vector<std::string> f = SplitTabs(line);
    int64_t id;
    uint32_t code;
    if (f.size() != 2 || !ParseNumber(f[0], 0, INT32_MAX, id) || !ParseHex(f[1], code))
      return Fail(error, lineNo, "expected ID<TAB>0xCODE");
    const size_t row = codes.size();
    if (code == 0 || code > 0xFFFFFF) return Fail(error, lineNo, "a key code is 1 to 0xFFFFFF");
    if (row < 3 && (id != 0 || code != kChordPrefixes[row]))
      return Fail(error, lineNo, "rows 1 to 3 are the chord prefixes 0x004B04, 0x004B05, 0x004B03 with id 0");
    if (row >= 3 && (id == 0 || id < ids.back()))
      return Fail(error, lineNo, "rows are sorted by command id");
    if (!seen.insert(code).second) return Fail(error, lineNo, "key code given twice");
    codes.push_back(code);
    ids.push_back(static_cast<uint32_t>(id));
  }
  if (codes.size() != kHotKeyRows)
    return Fail(error, lastLine, "the table has " + std::to_string(codes.size()) + " rows, not 168");
  std::vector<uint8_t> bytes;
  for (uint32_t c : codes) Put32(bytes, c);
  for (uint32_t id : ids) Put32(bytes, id);
  out = std::move(bytes);
  return true;
}

bool CompileIdTexts(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  std::vector<std::pair<int32_t, std::string>> rows;
  const std::vector<std::string> lines = Lines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const size_t lineNo = n + 1;
    if (IsComment(lines[n])) continue;
    const std::vector<std::string> f = SplitTabs(lines[n]);
    if (f.size() != 2) return Fail(error, lineNo, "expected ID<TAB>Text");
    int64_t id;
    if (!ParseNumber(f[0], 0, INT32_MAX, id)) return Fail(error, lineNo, "an id from 0 to 2147483647 expected");
    if (!rows.empty() && id <= rows.back().first) return Fail(error, lineNo, "ids must increase from line to line");
    std::string value = Unescape(f[1]);
    if (value.size() > 1023) return Fail(error, lineNo, "a text is at most 1023 bytes");
    rows.emplace_back(static_cast<int32_t>(id), std::move(value));
  }
  if (!IdTextTable(rows, out)) return Fail(error, lines.size(), "the texts are too long for a table");
  return true;
}

}  // namespace qv::restool
