// Reading CSV address files, the field template and the entries made from the records.
#include "printing/CsvImport.h"

#include <algorithm>
#include <cstdio>

#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// The text split at CR LF (the form in which names and addresses are kept).
std::vector<std::string> SplitCsvCrLf(const std::string& text) {
  // Only the pair CR LF separates. Empty text gives no parts at all, which StartingCsvSelection
  // reads as nothing remembered, whereas "A" followed by CR LF gives "A" and an empty part.
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

// The order matters, because StartingCsvSelection assigns the digits of its template by position.
const char* const kContactsColumns[] = {"Name", "Home Street", "Home City", "Home Postal Code",
                                        "Home State", "Home Country/Region"};
// The same export in French (system code page 1252).
const char* const kFrenchContactsColumns[] = {"Nom", "Rue (domicile)", "Ville (domicile)",
                                              "Code postal (domicile)", "D\xE9partement (domicile)",
                                              "Pays/r\xE9gion (domicile)"};

bool CsvHasAllColumns(const TCsvData& data, const char* const (&names)[6]) {
  for (const char* name : names)
    if (data.ColumnIndex(name) < 0) return false;
  return true;
}

}  // namespace

bool TCsvData::Parse(std::string_view text, char listSeparator) {
  // Cleared before anything can fail, so a rejected text never leaves the records of an earlier
  // one behind.
  text_.clear();
  records_.clear();
  columns_.clear();
  listSeparator_ = listSeparator;
  // The spans store offsets and lengths in 32 bits, so a longer text could not be addressed.
  if (text.size() > UINT32_MAX) return false;
  // Non-empty lines as spans of the kept text, each at most kMaxCsvLine bytes.
  text_.assign(text);
  // Offsets are kept instead of pointers, so the spans remain right when the object and its text
  // are copied or moved.
  std::vector<TSpan> lines;
  size_t i = 0;
  const size_t n = text_.size();
  while (i < n) {
    size_t end = i;
    while (end < n && text_[end] != '\r' && text_[end] != '\n') ++end;
    // Empty lines are dropped here and therefore do not count as records. Of an overlong line the
    // first kMaxCsvLine bytes are kept, and the rest is skipped because the scan goes on from its
    // real end.
    if (end > i) lines.push_back({uint32_t(i), uint32_t(std::min(end - i, kMaxCsvLine))});
    if (end < n && text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n') ++end;
    i = end + 1;
  }
  // A header and at least one record are required.
  if (lines.size() < 2) {
    text_.clear();
    return false;
  }
  const std::string_view header(text_.data() + lines[0].Offset, lines[0].Length);
  size_t start = 0;
  bool separated = false;
  // Runs one step past the end so that the last name is closed like the others. "a;b;" with a
  // semicolon as separator gives "a", "b" and an empty name.
  for (size_t k = 0; k <= header.size(); ++k) {
    if (k < header.size() && !IsSeparator(header[k])) continue;
    if (k < header.size()) separated = true;
    columns_.emplace_back(header.substr(start, k - start));
    start = k + 1;
  }
  // A header without the separator means the text is not in the expected form, so a file with a
  // single column is refused.
  if (!separated) {
    text_.clear();
    columns_.clear();
    return false;
  }
  records_.assign(lines.begin() + 1, lines.end());
  return true;
}

// Scans the line anew on each call. A record shorter than the header gives an empty string for the
// missing columns, the same as for a field that is present but empty.
std::string TCsvData::Field(size_t record, size_t column) const {
  if (record >= records_.size()) return std::string();
  const std::string_view line(text_.data() + records_[record].Offset, records_[record].Length);
  size_t index = 0;
  size_t start = 0;
  for (size_t k = 0; k <= line.size(); ++k) {
    if (k < line.size() && !IsSeparator(line[k])) continue;
    if (index == column) return std::string(line.substr(start, k - start));
    ++index;
    start = k + 1;
  }
  return std::string();
}

int TCsvData::ColumnIndex(std::string_view name) const {
  // When two columns carry the same name, the first one wins. Case is ignored according to the
  // locale.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (CompareStrLocaleNoCase(columns_[i], name) == 0) return int(i);
  return -1;
}

bool ParseCsvAddresses(std::string_view text, TCsvData& data) {
  return data.Parse(text, SysLocale().ListSeparator);
}

bool ReadCsvAddressFile(const std::string& path, TCsvData& data) {
  // Binary mode keeps the line ends as they are in the file; Parse deals with each kind itself.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buffer[65536];
  size_t got;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Checked before appending, so the text never grows beyond the limit. A larger file is refused
    // rather than cut short.
    if (text.size() + got > kMaxAddressFileSize) {
      ok = false;
      break;
    }
    text.append(buffer, got);
  }
  // fread returns 0 both at the end and on an error, so the two must be told apart here. After a
  // failure data is left untouched, as parsing is not reached.
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok && ParseCsvAddresses(text, data);
}

std::string PairwiseCsvTemplate(size_t count) {
  std::string digits;
  // Two columns go on each line, and the sixth line takes all that remain: 6 columns give
  // "001122".
  for (size_t i = 0; i < count; ++i) digits += char('0' + std::min<size_t>(5, i / 2));
  return digits;
}

std::string DefaultCsvTemplate(size_t count) {
  // The first column stands alone, the middle ones go in pairs and the last gets a line of its
  // own: 6 columns give "011223" and 2 give "01". Digits stop at 5.
  std::string digits;
  for (size_t i = 0; i < count; ++i) {
    if (i == 0)
      digits += '0';
    else if (i + 1 < count)
      digits += char('0' + std::min<size_t>(5, (i + 1) / 2));
    else
      digits += char(std::min('5', char(digits.back() + 1)));
  }
  return digits;
}

bool ValidCsvTemplate(const std::string& digits, size_t count) {
  // A template holds one line digit per name, from 0 to 5 and never falling: "0112" fits four
  // names, "0102" does not. Layout and dropping rely on this order, as it keeps the columns of a
  // line next to each other.
  if (digits.size() != count) return false;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '5') return false;
    if (i > 0 && digits[i] < digits[i - 1]) return false;
  }
  return true;
}

TCsvSelection StartingCsvSelection(const TCsvData& data, const std::string& rememberedNames,
                                   const std::string& rememberedTemplate) {
  TCsvSelection selection;
  std::vector<std::string> names = SplitCsvCrLf(rememberedNames);
  // The remembered names are used only if the file has every one of them. Otherwise the two known
  // contact exports are tried, and failing those the selection stays empty.
  bool allPresent = !names.empty();
  for (const std::string& name : names)
    if (data.ColumnIndex(name) < 0) allPresent = false;
  if (allPresent) {
    selection.Names = std::move(names);
    selection.Template = ValidCsvTemplate(rememberedTemplate, selection.Names.size())
                             ? rememberedTemplate
                             : PairwiseCsvTemplate(selection.Names.size());
  } else if (CsvHasAllColumns(data, kContactsColumns)) {
    selection.Names.assign(std::begin(kContactsColumns), std::end(kContactsColumns));
    selection.Template = "011223";
  } else if (CsvHasAllColumns(data, kFrenchContactsColumns)) {
    const auto& f = kFrenchContactsColumns;
    // The department is left out and the postal code moves ahead of the city, so "01223" gives
    // name, street, postal code with city, and country.
    selection.Names = {f[0], f[1], f[3], f[2], f[5]};
    selection.Template = "01223";
  }
  return selection;
}

std::string FormatCsvRecord(const TCsvData& data, size_t record, const TCsvSelection& selection) {
  const size_t count = std::min(selection.Names.size(), selection.Template.size());
  if (count == 0) return std::string();
  auto value = [&](size_t i) {
    const int column = data.ColumnIndex(selection.Names[i]);
    return column < 0 ? std::string() : data.Field(record, size_t(column));
  };
  std::string text;
  for (int k = 0; k < selection.Template[0] - '0'; ++k) text += "\r\n";
  text += value(0);
  for (size_t i = 1; i < count; ++i) {
    // The rise between two digits is the number of line breaks. A line skipped by the template
    // gets a single space, so digits 0 and 2 give "A", " " and "B", and the gap survives the
    // clean-up below, which drops only lines without any character.
    for (int step = 0; step < selection.Template[i] - selection.Template[i - 1]; ++step)
      text += step == 0 ? "\r\n" : " \r\n";
    const std::string v = value(i);
    if (v.empty()) continue;
    // A space goes only between values on the same line, so an empty first value does not leave
    // the next one indented.
    if (!text.empty() && text.back() != '\n' && text.back() != ' ') text += ' ';
    text += v;
  }
  // Second pass: rebuilds the text from its non-empty lines. A line whose fields were all empty
  // disappears, and no break is left at the start or end.
  std::string result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      if (!result.empty()) result += "\r\n";
      result.append(text, start, end - start);
    }
    start = end + 1;
  }
  return result;
}

std::vector<bool> CsvRecordsToImport(const TCsvData& data, const TCsvSelection& selection) {
  std::vector<bool> counts(data.RecordCount(), true);
  // With fewer than four columns chosen, a record holding just its first value is not considered
  // suspicious, so every record is taken.
  if (selection.Names.size() < 4) return counts;
  std::vector<int> columns;
  for (const std::string& name : selection.Names) columns.push_back(data.ColumnIndex(name));
  auto hasValue = [&](size_t record, int column) {
    return column >= 0 && !data.Field(record, size_t(column)).empty();
  };
  bool anyValid = false;
  bool anyInvalid = false;
  std::vector<bool> valid(data.RecordCount(), true);
  for (size_t r = 0; r < data.RecordCount(); ++r) {
    bool othersEmpty = true;
    for (size_t i = 1; i < columns.size() && othersEmpty; ++i)
      if (hasValue(r, columns[i])) othersEmpty = false;
    // A record is left out when its first column is filled and all other chosen ones are empty. An
    // entirely empty record still counts as valid.
    valid[r] = !(hasValue(r, columns[0]) && othersEmpty);
    (valid[r] ? anyValid : anyInvalid) = true;
  }
  // The filter applies only when it separates the records. If all of them have just the first
  // value, all are imported rather than none.
  return anyValid && anyInvalid ? valid : counts;
}

int CsvSampleRecord(const TCsvData& data, const TCsvSelection& selection) {
  if (data.RecordCount() == 0) return -1;
  const std::vector<bool> counts = CsvRecordsToImport(data, selection);
  for (size_t r = 0; r < counts.size(); ++r)
    if (counts[r]) return int(r);
  return 0;
}

TEnvAddressList BuildCsvAddresses(const TCsvData& data, const TCsvSelection& selection) {
  TEnvAddressList list;
  const std::vector<bool> counts = CsvRecordsToImport(data, selection);
  for (size_t r = 0; r < data.RecordCount(); ++r) {
    if (!counts[r]) continue;
    TEnvAddress entry;
    entry.Address = FormatCsvRecord(data, r, selection);
    // The first line becomes the title. An address of one line or none gets a numbered title
    // instead, counted by position in the file, so skipped records leave gaps in the numbers.
    const size_t lineEnd = entry.Address.find("\r\n");
    if (lineEnd != std::string::npos)
      entry.Title = entry.Address.substr(0, lineEnd);
    else
      entry.Title = FormatText(kCsvAddressTitle, {int32_t(r + 1)});
    list.push_back(std::move(entry));
  }
  return list;
}

std::vector<TCsvBox> LayoutCsvTemplate(const TCsvSelection& selection, int32_t textHeight,
                                       const std::function<int32_t(const std::string&)>& textWidth) {
  std::vector<TCsvBox> boxes;
  const int32_t h = textHeight + 2;
  const size_t count = std::min(selection.Names.size(), selection.Template.size());
  for (size_t i = 0; i < count; ++i) {
    TCsvBox box;
    box.Line = selection.Template[i] - '0';
    // Since digits never fall, comparing with the previous one is enough to find the start of a
    // line. The first box always starts one, so boxes.back() is read only when a box exists.
    const bool firstOfLine = i == 0 || selection.Template[i - 1] != selection.Template[i];
    box.Left = firstOfLine ? 10 : boxes.back().Left + boxes.back().Width + 4;
    // With a text height of 13 the boxes are 15 high and the lines start at 10, 29 and 48.
    // CsvDropTargetAt reverses this formula, so the two must change together.
    box.Top = box.Line * (h + 4) + 10;
    box.Width = textWidth(selection.Names[i]) + 4;
    box.Height = h;
    boxes.push_back(box);
  }
  return boxes;
}

int32_t CsvLayoutWidth(const std::vector<TCsvBox>& boxes) {
  int32_t right = 0;
  for (const TCsvBox& box : boxes) right = std::max(right, box.Left + box.Width);
  return right + 10;
}

TCsvDropTarget CsvDropTargetAt(const std::vector<TCsvBox>& boxes, int32_t boxHeight, int32_t x, int32_t y) {
  TCsvDropTarget target;
  const double step = boxHeight + 4;
  const double exact = (y - 10) / step;
  int32_t line = int32_t(exact < 0 ? exact - 0.5 : exact + 0.5);
  target.Line = std::clamp(line, 0, kCsvTemplateLines - 1);
  const TCsvBox* last = nullptr;
  for (const TCsvBox& box : boxes) {
    // A box counts as lying before the drop point once its middle is at or left of x.
    if (box.Line != target.Line || box.Left + box.Width / 2 > x) continue;
    ++target.Position;
    last = &box;
  }
  // The mark stands in the middle of the 4-pixel gap after the last counted box, or 2 pixels
  // before the first box. It reaches 3 pixels above and below the boxes.
  target.MarkX = last ? last->Left + last->Width + 2 : 8;
  target.MarkTop = target.Line * (boxHeight + 4) + 7;
  target.MarkBottom = target.Line * (boxHeight + 4) + boxHeight + 13;
  return target;
}

void DropCsvColumn(TCsvSelection& selection, size_t dragged, const TCsvDropTarget& target) {
  if (dragged >= selection.Names.size() || selection.Template.size() != selection.Names.size()) return;
  const char line = char('0' + std::clamp(target.Line, 0, kCsvTemplateLines - 1));
  int32_t position = std::max(0, target.Position);
  // The target position still counts the dragged box, which is removed before inserting. Moving A
  // behind B in "A B C" arrives as position 2 and must become 1 to give "B A C".
  if (selection.Template[dragged] == line) {
    // Its place within its own line.
    int32_t within = 0;
    for (size_t i = 0; i < dragged; ++i)
      if (selection.Template[i] == line) ++within;
    if (within < position) --position;
  }
  std::string name = std::move(selection.Names[dragged]);
  selection.Names.erase(selection.Names.begin() + std::ptrdiff_t(dragged));
  selection.Template.erase(dragged, 1);
  // After the removal, first is the number of columns on earlier lines, so first + position is the
  // index in the whole list. If no column remains on this line or a later one, the name goes to
  // the end.
  size_t at = selection.Names.size();
  size_t first = 0;
  while (first < selection.Template.size() && selection.Template[first] < line) ++first;
  if (first < selection.Template.size()) at = std::min(selection.Names.size(), first + size_t(position));
  selection.Names.insert(selection.Names.begin() + std::ptrdiff_t(at), std::move(name));
  selection.Template.insert(at, 1, line);
  // Moves all lines up when the first has become empty, so "112" turns into "001". The first digit
  // is the smallest, so none can drop below 0.
  while (!selection.Template.empty() && selection.Template[0] != '0')
    for (char& d : selection.Template) --d;
}

std::string JoinCsvNamesForOptions(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += "||";
    joined += names[i];
  }
  return joined;
}

// Reverses JoinCsvNamesForOptions, but yields the CR LF form that StartingCsvSelection splits:
// "a||b" becomes two lines. Text without "||" comes back unchanged.
std::string CsvNamesFromOptions(const std::string& stored) {
  std::string text;
  size_t start = 0;
  for (;;) {
    const size_t at = stored.find("||", start);
    if (at == std::string::npos) break;
    text.append(stored, start, at - start);
    text += "\r\n";
    start = at + 2;
  }
  text.append(stored, start, std::string::npos);
  return text;
}

}  // namespace qv
