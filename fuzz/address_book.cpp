// Reads arbitrary bytes as an address book. No crash, no hang; every entry keeps the limits,
// titles are unique, and the written text reads back to entries that write the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/CompareText.h"
#include "printing/AddressBooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::kMaxAddressFileSize) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::TEnvAddressList list;
  qv::ParseAddressBook(text, list);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Title.empty() || list[i].Address.empty()) std::abort();
    // A title that repeats another with a different address is numbered: " (n)" may follow
    // a title of the full length.
    if (list[i].Title.size() > qv::kMaxAddressTitle + 24 || list[i].Address.size() > qv::kMaxAddressText)
      std::abort();
    if (i > 0 && qv::CompareStrLocaleNoCase(list[i - 1].Title, list[i].Title) >= 0) std::abort();
  }
  qv::TEnvAddressList again;
  const std::string written = qv::BuildAddressBookText(list);
  qv::ParseAddressBook(written, again);
  if (again.size() > list.size()) std::abort();
  // What was read back writes the same text again.
  if (qv::BuildAddressBookText(again) != written) std::abort();
  return 0;
}
