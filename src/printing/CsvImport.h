// Importing addresses from a comma-separated file: reading the file (fields split at commas,
// semicolons and the user's list separator, no quoting), the columns chosen and their
// arrangement on up to six lines (the field template), formatting a record, the filter of
// records that hold only their first column, the layout of the template area with the
// dragging of column boxes, and the entries made on OK.
//
// CSV files are outside input: read whole with a size cap and bounded lines; the text is kept
// once and records are split on demand (ParseCsvAddresses is the flat bytes-in entry).
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/AddressBooks.h"

namespace qv {

inline constexpr size_t kMaxCsvLine = 65536;
inline constexpr int kCsvTemplateLines = 6;
inline constexpr const char* kCsvNotUsable =
    "Quorvane cannot import addresses from \"%s\" because it is not a valid CSV file, or it "
    "contains no information to import.";
inline constexpr const char* kCsvAddressTitle = "Address %d";

// A usable file: its header's column names and its records (the non-empty lines after the
// header, numbered from 1).
class TCsvData {
 public:
  // Reads the text; false (and nothing kept) when fewer than two non-empty lines remain or
  // the header holds no separator. listSeparator 0 adds no separator.
  bool Parse(std::string_view text, char listSeparator);

  const std::vector<std::string>& Columns() const { return columns_; }
  size_t RecordCount() const { return records_.size(); }
  // The field of a record (0-based) in a column; empty past the record's fields.
  std::string Field(size_t record, size_t column) const;
  // The first column of the name (without regard to case); -1 when none.
  int ColumnIndex(std::string_view name) const;

 private:
  bool IsSeparator(char c) const { return c == ',' || c == ';' || (c == listSeparator_ && c != 0); }
  struct TSpan {
    uint32_t Offset;
    uint32_t Length;
  };
  std::string text_;
  std::vector<TSpan> records_;
  std::vector<std::string> columns_;
  char listSeparator_ = 0;
};

// The flat entry: parses bytes with the process's list separator.
bool ParseCsvAddresses(std::string_view text, TCsvData& data);

// The chosen columns in template order and one line digit ("0" to "5") per column.
struct TCsvSelection {
  std::vector<std::string> Names;
  std::string Template;
  friend bool operator==(const TCsvSelection&, const TCsvSelection&) = default;
};

// Column i (from 0) on line min(5, i / 2).
std::string PairwiseCsvTemplate(size_t count);
// The template given after the ticks change: 0, then min(5, (i + 1) / 2), the last one more
// than the one before it (at most 5).
std::string DefaultCsvTemplate(size_t count);
// One digit per name, each "0" to "5", none smaller than the one before it.
bool ValidCsvTemplate(const std::string& digits, size_t count);
// The remembered names (CR LF between them) and template when every name is a column, else
// the built-in column sets of contacts exports, else nothing.
TCsvSelection StartingCsvSelection(const TCsvData& data, const std::string& rememberedNames,
                                   const std::string& rememberedTemplate);

// The address of a record (0-based) by the selection: non-empty lines joined with CR LF.
std::string FormatCsvRecord(const TCsvData& data, size_t record, const TCsvSelection& selection);

// Per record: whether it counts; all true unless the filter is active (four or more columns,
// at least one record valid and one not).
std::vector<bool> CsvRecordsToImport(const TCsvData& data, const TCsvSelection& selection);
// The record shown as the sample: the first that counts; -1 without records.
int CsvSampleRecord(const TCsvData& data, const TCsvSelection& selection);

// The entries made on OK: the formatted records that count, titled by their first line, or
// "Address %d" with the record's number for a one-line address.
TEnvAddressList BuildCsvAddresses(const TCsvData& data, const TCsvSelection& selection);

// ---- The template area ----

struct TCsvBox {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Line = 0;
};
// The boxes of the selection for a text height and a text-width measure (x not scrolled).
std::vector<TCsvBox> LayoutCsvTemplate(const TCsvSelection& selection, int32_t textHeight,
                                       const std::function<int32_t(const std::string&)>& textWidth);
// The rightmost box edge + 10 (10 without boxes).
int32_t CsvLayoutWidth(const std::vector<TCsvBox>& boxes);

struct TCsvDropTarget {
  int32_t Line = 0;
  int32_t Position = 0;
  int32_t MarkX = 8;     // the insertion mark's left (2 pixels wide)
  int32_t MarkTop = 0;
  int32_t MarkBottom = 0;
};
// The target under a point of the area (layout coordinates) for boxes of height h.
TCsvDropTarget CsvDropTargetAt(const std::vector<TCsvBox>& boxes, int32_t boxHeight, int32_t x, int32_t y);
// Moves the dragged column to the target; the first used line becomes line 0.
void DropCsvColumn(TCsvSelection& selection, size_t dragged, const TCsvDropTarget& target);

// Reads the file and, when usable, runs the dialog (AddressEditor.cpp): true with the new
// entries; false when the file is unusable (the information is shown) or the user cancels.
bool ImportAddressesFromCsv(const std::string& path, TEnvAddressList& out);
// Reads a CSV file: false when it cannot be read, is too large or is not usable.
bool ReadCsvAddressFile(const std::string& path, TCsvData& data);

// Selected names as the options keep them ("||" between names) and back.
std::string JoinCsvNamesForOptions(const std::vector<std::string>& names);
std::string CsvNamesFromOptions(const std::string& stored);

}  // namespace qv
