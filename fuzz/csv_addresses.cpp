// Reads arbitrary bytes as a CSV address file. No crash, no hang; a usable file's starting
// selection keeps a valid template, and every record formats and imports within its columns.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/CsvImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::kMaxAddressFileSize) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::TCsvData csv;
  if (!csv.Parse(text, size > 0 ? char(data[0]) : ',')) return 0;
  if (csv.Columns().size() < 2 || csv.RecordCount() == 0) std::abort();
  qv::TCsvSelection selection = qv::StartingCsvSelection(csv, "", "");
  if (selection.Names.empty()) {
    for (size_t i = 0; i < csv.Columns().size() && i < 12; ++i) selection.Names.push_back(csv.Columns()[i]);
    selection.Template = qv::DefaultCsvTemplate(selection.Names.size());
  }
  if (!qv::ValidCsvTemplate(selection.Template, selection.Names.size())) std::abort();
  const qv::TEnvAddressList list = qv::BuildCsvAddresses(csv, selection);
  if (list.size() > csv.RecordCount()) std::abort();
  for (const qv::TEnvAddress& e : list)
    if (e.Title.empty() || e.Address.find("\r\n\r\n") != std::string::npos) std::abort();
  qv::DropCsvColumn(selection, 0, {5, 1});
  if (selection.Template.empty() || selection.Template[0] != '0') std::abort();
  return 0;
}
