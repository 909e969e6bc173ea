// Address books: plain text files of entries (a title line, one or more address lines, one
// empty line between entries) in the "Address Books" folder of the documents data folder;
// reading, the rules that make a list of entries one with unique titles, writing, the name
// proposed for a new book and the "Address Books" manager.
//
// Book files are outside input: a file is read whole with a size cap and bounded lines
// (ParseAddressBook is the flat bytes-in entry) and written whole through a temporary file,
// so that a failed write never loses a book. User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One entry: a short title and a multi-line address (lines separated by CR LF).
struct TEnvAddress {
  std::string Title;
  std::string Address;
  friend bool operator==(const TEnvAddress&, const TEnvAddress&) = default;
};
using TEnvAddressList = std::vector<TEnvAddress>;

inline constexpr size_t kMaxAddressTitle = 128;
inline constexpr size_t kMaxAddressText = 512;
// Book and CSV files larger than this are refused; a longer line keeps its first bytes only.
inline constexpr size_t kMaxAddressFileSize = 16u << 20;
inline constexpr size_t kMaxAddressFileLine = 8192;

inline constexpr const char* kAddressBookFolderName = "Address Books";
inline constexpr const char* kNoAddressBooks = "(No Address Books available)";
inline constexpr const char* kNoBooksQuestion =
    "No address books are currently available.\rCreating Address Books is easy with the "
    "Address Book Editor.\rWould you like to launch the Address Book Editor right now?";
inline constexpr const char* kBookOutsideFolder =
    "All Address Books should be saved to their assigned folder:\r\"%s\"";
inline constexpr const char* kDeleteBookQuestion =
    "Are you sure that you want to delete the selected Address Book?";
inline constexpr const char* kBookTooLarge = "The file \"%s\" is too large to be an address book.";

// The lines of a text (CR LF, CR or LF end a line), each cut to kMaxAddressFileLine bytes.
// A final line break does not start another line.
std::vector<std::string> SplitAddressFileLines(std::string_view text);

// Appends the entries of a book's text to the list (empty lines separate entries; titles cut
// to 128 and addresses to 512 characters; entries without title or address dropped), then
// normalises the whole list.
void ParseAddressBook(std::string_view text, TEnvAddressList& list);
// The same from a file; a missing file adds nothing (the list is still normalised). A file
// that exists but cannot be read, or is larger than the cap, raises an Exception.
void LoadAddressBook(const std::string& path, TEnvAddressList& list);
// Makes titles unique (the first met keeps its title, a later one with another address gets
// "base (n)"), drops entries equal in title and address (letters a-z folded) and sorts the
// list by title without regard to case.
void NormalizeAddresses(TEnvAddressList& list);
// The book file's text: entries in list order, one empty line between them, CR LF line
// ends, no final line break.
std::string BuildAddressBookText(const TEnvAddressList& list);
// Writes the list over the file through a temporary file; an Exception when it cannot.
void SaveAddressBook(const std::string& path, const TEnvAddressList& list);

// The title without a " (n)" ending (longer than 4 characters, ending in ")" with digits
// before it that " (" precedes); other titles are their own base.
std::string AddressTitleBase(const std::string& title);
// Addresses compared byte by byte with the letters a to z folded to capitals.
bool SameAddressText(std::string_view a, std::string_view b);

// The folder (no trailing separator); not created.
std::string AddressBookFolder();
// The "*.txt" files directly in the folder (extension compared without case), full paths in
// name order; none when the folder is missing.
std::vector<std::string> ListAddressBooks(const std::string& folder);
std::vector<std::string> ListAddressBooks();
// The display name: the file name without folder and extension.
std::string AddressBookDisplayName(const std::string& path);
// "My Address Book %d.txt" in the folder with the smallest free number from 1 up.
std::string ProposeNewAddressBookName(const std::string& folder);

// True when the folder holds a book; otherwise asks whether to open the manager (and opens
// it on Yes) and returns false.
bool EnsureAddressBooks();

// Set while the manager is shown (the editor opened from it hides its manager button).
bool AddressBookManagerOpen();
void SetAddressBookManagerOpen(bool open);

// Shows the "Address Books" manager modally (AddressBookManager.cpp).
void ShowAddressBooksDialog();

}  // namespace qv
