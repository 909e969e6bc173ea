#include "platform/desktop/MimeApps.h"

namespace qv::desktop {

namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

std::string_view AppsTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct TAppsLine {
  size_t Begin, End;  // End past the line's "\n" (or the text's end)
  std::string_view Text;  // without "\n"
};

// Walks the text's lines in place, one at a time: no list of lines is built, so a text of a
// million short lines costs one pass and no memory beyond the caller's output.
class TAppsLineWalk {
 public:
  explicit TAppsLineWalk(std::string_view text) : text_(text) {}
  bool Next(TAppsLine& line) {
    if (at_ >= text_.size()) return false;
    const size_t eol = text_.find('\n', at_);
    const size_t stop = eol == std::string_view::npos ? text_.size() : eol;
    line = {at_, eol == std::string_view::npos ? text_.size() : eol + 1, text_.substr(at_, stop - at_)};
    at_ = line.End;
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool IsGroup(std::string_view line) {
  line = AppsTrim(line);
  return !line.empty() && line.front() == '[';
}

// The key of a "key=value" line, empty for other lines.
std::string_view KeyOf(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  return AppsTrim(line.substr(0, eq));
}

}  // namespace

std::string MimeAppsDefaultValue(std::string_view text, std::string_view type) {
  if (text.size() > kMaxMimeAppsBytes) text = text.substr(0, kMaxMimeAppsBytes);
  bool inGroup = false;
  TAppsLineWalk walk(text);
  for (TAppsLine line{}; walk.Next(line);) {
    if (IsGroup(line.Text)) {
      inGroup = AppsTrim(line.Text) == kDefaultGroup;
      continue;
    }
    if (inGroup && KeyOf(line.Text) == type) return std::string(AppsTrim(line.Text.substr(line.Text.find('=') + 1)));
  }
  return {};
}

std::string MimeAppsDefault(std::string_view text, std::string_view type) {
  std::string value = MimeAppsDefaultValue(text, type);
  size_t p = 0;
  while (p < value.size()) {
    size_t q = value.find(';', p);
    if (q == std::string::npos) q = value.size();
    std::string_view id = AppsTrim(std::string_view(value).substr(p, q - p));
    if (!id.empty()) return std::string(id);
    p = q + 1;
  }
  return {};
}

std::string WithMimeAppsDefault(std::string_view text, std::string_view type, std::string_view value) {
  const std::string newLine = value.empty() ? std::string() : std::string(type) + "=" + std::string(value) + "\n";
  std::string out;
  out.reserve(text.size() + newLine.size() + kDefaultGroup.size() + 2);
  bool inGroup = false, groupSeen = false, written = false;
  size_t lastInGroup = std::string_view::npos;  // where a new line goes: after the group's last entry
  TAppsLineWalk walk(text);
  for (TAppsLine line{}; walk.Next(line);) {
    if (IsGroup(line.Text)) {
      inGroup = AppsTrim(line.Text) == kDefaultGroup;
      if (inGroup) groupSeen = true;
    }
    if (inGroup && !IsGroup(line.Text) && KeyOf(line.Text) == type) {
      if (!written) out += newLine;  // the first such line is replaced, any repeat dropped
      written = true;
      continue;
    }
    out.append(text.substr(line.Begin, line.End - line.Begin));
    if (line.End == text.size() && !text.empty() && text.back() != '\n') out += '\n';
    if (inGroup && !AppsTrim(line.Text).empty()) lastInGroup = out.size();
  }
  if (written || newLine.empty()) return out;
  if (groupSeen && lastInGroup != std::string::npos) {
    out.insert(lastInGroup, newLine);
    return out;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  out += std::string(kDefaultGroup) + "\n" + newLine;
  return out;
}

}  // namespace qv::desktop
