// Address-book files: reading with a size cap and bounded lines, the unique-title rules,
// writing through a temporary file, the folder listing and the name proposed for a new book.
#include "printing/AddressBooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/CompareText.h"
#include "foundation/Exceptions.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// Turns address-book text into a sorted list of entries and back, and finds the book files on
// disk. LoadAddressBook reads the bytes under a size cap and hands them to ParseAddressBook, which
// splits the lines, cuts entries to their limits and ends in NormalizeAddresses.
// BuildAddressBookText is the way back, and SaveAddressBook puts its result in the file. Parsing
// appends to the caller's list, so a caller that wants one book alone starts with an empty list.
// The flag below is kept between calls and has no locking.
bool addressBookManagerOpenFlag = false;

// The letters a to z as capitals, every other byte unchanged.
char FoldAsciiLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Titles that differ in case alone share one map key, so "home" and "HOME" meet in
// NormalizeAddresses. The same order sorts the final list.
struct TAddressTitleLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareStrLocaleNoCase(a, b) < 0;
  }
};

bool EndsWithTxt(const std::string& name) {
  if (name.size() < 4) return false;
  return ComparePCharNoCase(name.c_str() + name.size() - 4, ".txt") == 0;
}

}  // namespace

std::string AddressTitleBase(const std::string& title) {
  const size_t n = title.size();
  // The shortest ending, such as " (2)", takes four characters, so a title has to be longer to
  // leave a base that is not empty.
  if (n <= 4 || title[n - 1] != ')' || !IsDecimalDigit(title[n - 2])) return title;
  size_t i = n - 2;
  while (i > 0 && IsDecimalDigit(title[i - 1])) --i;
  // For "Bob (2)" the digits start at i = 5, with "(" at 4 and the blank at 3, so the first three
  // characters, "Bob", are the base.
  if (i >= 2 && title[i - 1] == '(' && title[i - 2] == ' ') return title.substr(0, i - 2);
  return title;
}

std::vector<std::string> SplitAddressFileLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t end = i;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(i, std::min(end - i, kMaxAddressFileLine)));
    // CR LF has to count as one break. Taken as two, it would put an empty line after each line
    // and so cut every address off from its title.
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return lines;
}

void ParseAddressBook(std::string_view text, TEnvAddressList& list) {
  const std::vector<std::string> lines = SplitAddressFileLines(text);
  size_t i = 0;
  while (i < lines.size()) {
    while (i < lines.size() && lines[i].empty()) ++i;
    if (i >= lines.size()) break;
    std::string title = lines[i].substr(0, kMaxAddressTitle);
    ++i;
    std::string address;
    while (i < lines.size() && !lines[i].empty()) {
      // Lines beyond the address limit cannot reach the entry.
      if (address.size() <= kMaxAddressText) {
        if (!address.empty()) address += "\r\n";
        address += lines[i];
      }
      ++i;
    }
    while (!address.empty() && (address.back() == '\r' || address.back() == '\n')) address.pop_back();
    if (address.size() > kMaxAddressText) address.resize(kMaxAddressText);
    // A title followed directly by an empty line or the end of the text has no address and is
    // dropped here.
    if (!title.empty() && !address.empty()) list.push_back({std::move(title), std::move(address)});
  }
  NormalizeAddresses(list);
}

void LoadAddressBook(const std::string& path, TEnvAddressList& list) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    NormalizeAddresses(list);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw Exception(FormatText("Cannot open file \"%s\". %s", {path, std::string(std::strerror(errno))}));
  std::string text;
  char buffer[65536];
  bool tooLarge = false;
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The test comes before the append, so the text in memory stays within the cap. A file of
    // exactly kMaxAddressFileSize bytes is still accepted.
    if (text.size() + got > kMaxAddressFileSize) {
      tooLarge = true;
      break;
    }
    text.append(buffer, got);
  }
  // The error state must be read before fclose, after which the stream may not be used. Both
  // exceptions wait until the file is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge) throw Exception(FormatText(kBookTooLarge, {path}));
  if (failed) throw Exception(FormatText("Cannot read file \"%s\".", {path}));
  ParseAddressBook(text, list);
}

bool SameAddressText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
  return true;
}

void NormalizeAddresses(TEnvAddressList& list) {
  std::map<std::string, TEnvAddress, TAddressTitleLess> index;
  std::map<std::string, int64_t, TAddressTitleLess> lastNumber;
  for (TEnvAddress& entry : list) {
    auto found = index.find(entry.Title);
    if (found == index.end()) {
      std::string title = entry.Title;
      index.emplace(std::move(title), std::move(entry));
      continue;
    }
    if (SameAddressText(found->second.Address, entry.Address)) continue;  // a duplicate
    // Numbers below the last one given for a base are all taken (the index only grows), so
    // the search goes on from there: many equal titles stay linear.
    const std::string base = AddressTitleBase(entry.Title);
    // The stored number starts at 1 and is raised before use, so the first suffix tried is 2. With
    // "Bob" and "Bob (2)" taken, another "Bob" becomes "Bob (3)".
    int64_t& number = lastNumber.try_emplace(base, 1).first->second;
    for (++number;; ++number) {
      std::string candidate = base + " (" + std::to_string(number) + ")";
      if (index.find(candidate) != index.end()) continue;
      entry.Title = candidate;
      index.emplace(std::move(candidate), std::move(entry));
      break;
    }
  }
  list.clear();
  list.reserve(index.size());
  // Walking the map gives the entries in title order, so no separate sort is needed.
  for (auto& [title, entry] : index) list.push_back(std::move(entry));
}

std::string BuildAddressBookText(const TEnvAddressList& list) {
  std::string text;
  bool first = true;
  for (const TEnvAddress& entry : list) {
    if (!first) text += "\r\n\r\n";
    first = false;
    text += entry.Title;
    // An empty line inside an address would end the entry when the book is read again.
    // TAddressEntryDialog::TryOk puts a blank in such lines for this reason.
    for (const std::string& line : SplitAddressFileLines(entry.Address)) {
      text += "\r\n";
      text += line;
    }
  }
  return text;
}

void SaveAddressBook(const std::string& path, const TEnvAddressList& list) {
  const std::string text = BuildAddressBookText(list);
  if (!SaveBytesAtomically(path, text.data(), text.size()))
    throw Exception(FormatText("Cannot create file \"%s\". %s", {path, std::string(std::strerror(errno))}));
}

std::string AddressBookFolder() {
  std::string folder = ProgramFolder(4);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/" + kAddressBookFolderName;
}

std::vector<std::string> ListAddressBooks(const std::string& folder) {
  std::vector<std::string> books;
  std::error_code ec;
  // A missing or unreadable folder sets ec, so the loop does not run and the result is empty.
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!EndsWithTxt(name)) continue;
    // A separate error code keeps a failed type check from ending the loop, which stops on ec.
    // That one name is skipped.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    books.push_back(folder + "/" + name);
  }
  // Directory order is unspecified, so sorting makes the result repeatable. This is byte order, in
  // which "Zoo" comes before "abc".
  std::sort(books.begin(), books.end());
  return books;
}

std::vector<std::string> ListAddressBooks() { return ListAddressBooks(AddressBookFolder()); }

std::string AddressBookDisplayName(const std::string& path) {
  std::string name = ExtractFileNamePart(path);
  const std::string ext = ExtractFileExtPart(name);
  return name.substr(0, name.size() - ext.size());
}

std::string ProposeNewAddressBookName(const std::string& folder) {
  for (int number = 1;; ++number) {
    std::string path = folder + "/" + FormatText("My Address Book %d.txt", {number});
    std::error_code ec;
    // Nothing is created here, so the name is merely free at this moment. A failed check also
    // counts as free, which ends the loop.
    if (!std::filesystem::exists(path, ec)) return path;
  }
}

bool EnsureAddressBooks() {
  if (!ListAddressBooks().empty()) return true;
  // The result stays false even if the user creates a book in the manager. A caller that wants to
  // go on has to list the books again.
  if (ShowMessageBox(kNoBooksQuestion, mkConfirmation, kButtonsYesNo) == mrYes) ShowAddressBooksDialog();
  return false;
}

bool AddressBookManagerOpen() { return addressBookManagerOpenFlag; }

void SetAddressBookManagerOpen(bool open) { addressBookManagerOpenFlag = open; }

}  // namespace qv
