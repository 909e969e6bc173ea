// The address-book dialogs' behaviour: the "Address Books" manager, the editor of one book
// (edit mode) that also chooses addresses (choose mode), the dialog of one entry, the CSV
// import's dialog state and the offer to keep an envelope's delivery address.
//
// Each dialog is a model that holds what its controls show and does what its buttons do; the
// windows that show a model are reached through IAddressBookViews, which the program installs
// (tests install scripted views). Without views the dialogs answer Cancel. User-interface
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/AddressBooks.h"
#include "printing/CsvImport.h"

namespace qv {

inline constexpr const char* kNoAddressesInBook = "(No Addresses in this Address Book)";
inline constexpr const char* kDeleteAddressesQuestion =
    "Are you sure that you want to delete the selected address(es)?";
inline constexpr uint8_t kDeleteAddressesMessage = 21;
inline constexpr const char* kNoOtherBook =
    "Sorry but no other Quorvane Address Book is available. Note that you can only import "
    "addresses from proprietary Quorvane Address Books.";
inline constexpr const char* kImportedAddresses = "Imported %d address(es).";
inline constexpr const char* kSpecifyTitle = "Please specify address title.";
inline constexpr const char* kSpecifyAddress = "Please specify address.";
inline constexpr uint8_t kSaveEnvelopeAddressMessage = 13;
inline constexpr const char* kSaveEnvelopeAddressQuestion =
    "You have just created an envelope with the following delivery address:\r\r%s\r\rThis "
    "address is absent from your Quorvane Address Book(s).\rWould you like to add it to one of "
    "your Address Books?";
inline constexpr const char* kExampleAddress =
    "Ms. Ilsa Brandmoor\r\nBrandmoor Pottery Ltd.\r\n14 Kettle Lane\r\nWexholm WX7 2QP";

// ---- The manager ----

class TAddressBookManager {
 public:
  TAddressBookManager();
  // Creates the folder and lists the books, keeping the selected name when it is still there.
  void Refresh();
  const std::string& Folder() const { return folder_; }
  // The list box: display names sorted, or the single "(No Address Books available)".
  const std::vector<std::string>& Items() const { return items_; }
  int32_t Selected() const { return selected_; }
  void Select(int32_t index) { selected_ = index; }
  bool HasBooks() const { return !paths_.empty(); }  // the list, Edit and Delete enabled
  std::string SelectedPath() const;
  // "&New...": the save dialog until a name in the folder is chosen or it is cancelled.
  void NewBook();
  void EditSelected();
  void DeleteSelected();
  // "&View...": the folder (created with its parents) in the file manager.
  void ViewFolder();

 private:
  void SelectName(const std::string& name);
  std::string folder_;
  std::vector<std::string> items_;
  std::vector<std::string> paths_;  // per item
  int32_t selected_ = -1;
};

// ---- The entry dialog ----

struct TAddressEntryDialog {
  std::string Caption;  // "New Address" or "Modify Address"
  std::string Title;
  std::string Address;
  bool AskBook = false;
  std::vector<std::string> BookItems;  // display names, sorted
  std::vector<std::string> BookPaths;
  int32_t BookIndex = -1;
  bool BookChoiceEnabled = true;
  bool OkEnabled = true;

  // The book list (again on re-activation), keeping the selected name.
  void FillBooks();
  // OK: false with the information when the title or the address is missing; otherwise the
  // inner empty lines of the address become one blank.
  bool TryOk();
  std::string ChosenBook() const;
};

// Every empty line but the last holds one blank; a trailing empty line goes.
std::string FillEmptyAddressLines(const std::string& address);

// ---- The editor ----

class TAddressBookEditor {
 public:
  // Edit mode on a book.
  explicit TAddressBookEditor(const std::string& book);
  // Choose mode, starting on the remembered book.
  TAddressBookEditor(const std::string& excludedBook, bool multiSelect);

  bool ChooseMode() const { return chooseMode_; }
  bool MultiSelect() const { return multiSelect_; }
  std::string Caption() const;
  const std::string& CurrentBook() const { return currentBook_; }
  const TEnvAddressList& Entries() const { return entries_; }

  // The book choice (choose mode; also after the manager closes).
  void FillBookChoice();
  const std::vector<std::string>& BookItems() const { return bookItems_; }
  int32_t BookIndex() const { return bookIndex_; }
  bool BookChoiceEnabled() const { return !bookPaths_.empty(); }
  void ChangeBook(int32_t index);

  // The list box and the buttons after a change.
  void RefreshEntries();
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<bool>& LineSelected() const { return lineSelected_; }
  int32_t Focused() const { return focused_; }
  const std::string& MemoText() const { return memoText_; }
  bool MemoEnabled() const { return memoEnabled_; }
  bool ListEnabled() const { return listEnabled_; }
  bool ModifyEnabled() const { return modifyEnabled_; }
  bool DeleteEnabled() const { return deleteEnabled_; }
  bool OkEnabled() const { return okEnabled_; }

  // Clicks in the list: with multiSelect and add, the line toggles; otherwise it is selected
  // alone. The focus moves to it.
  void ClickLine(int32_t index, bool add = false);
  void SelectAll();
  void SelectTitle(const std::string& title);
  // The list box's own selection (ranges picked with Shift) and its focused line.
  void SetSelection(const std::vector<bool>& selected, int32_t focused);
  // A double-click on a line: true when it stands for OK (choose mode); in edit mode it
  // modifies the entry, unless Ctrl or Shift is held.
  bool DoubleClick(bool ctrlOrShift);

  void NewEntry();
  void ModifyEntry();
  void DeleteEntries();
  void ImportFromOtherBook();
  void ImportFromCsv();
  // The manager from the editor, then the book choice again.
  void ManageBooks();

  // OK: edit mode saves the book; choose mode hands over the selected entries and remembers
  // the book (and the title of a single choice).
  void Ok(TEnvAddressList* chosen);

 private:
  void LoadCurrent();
  void SelectOnly(int32_t index);
  void SelectEntry(const std::string& title, const std::string& address);
  void AppendAndSelectLast(TEnvAddressList&& added);

  std::string currentBook_;
  std::string excludedBook_;
  bool multiSelect_ = true;
  bool chooseMode_ = false;
  bool firstFill_ = true;
  TEnvAddressList entries_;
  std::vector<std::string> bookItems_;
  std::vector<std::string> bookPaths_;
  int32_t bookIndex_ = -1;
  std::vector<std::string> lines_;
  std::vector<bool> lineSelected_;
  int32_t focused_ = -1;
  std::string memoText_;
  bool memoEnabled_ = false;
  bool listEnabled_ = false;
  bool modifyEnabled_ = false;
  bool deleteEnabled_ = false;
  bool okEnabled_ = false;
};

// ---- The CSV import dialog ----

struct TCsvImportDialog {
  const TCsvData* Data = nullptr;
  std::vector<bool> Ticked;  // per column
  TCsvSelection Selection;
  // The starting selection from the options, ticked in the list.
  void Start();
  // The ticks changed: the selection in list order with the default template.
  void TicksChanged();
  bool OkEnabled() const { return !Selection.Names.empty(); }
  std::string Sample() const;
  // OK: the entries, and the selection remembered in the options.
  TEnvAddressList Ok();
};

// ---- The windows ----

class IAddressBookViews {
 public:
  virtual ~IAddressBookViews() = default;
  virtual void RunManager(TAddressBookManager& manager) = 0;
  // True on OK (the view calls the editor's Ok itself only through this result).
  virtual bool RunEditor(TAddressBookEditor& editor) = 0;
  virtual bool RunEntryDialog(TAddressEntryDialog& dialog) = 0;
  virtual bool RunCsvDialog(TCsvImportDialog& dialog) = 0;
  // The "Create New Address Book" save dialog (with its overwrite question); false on Cancel.
  virtual bool ChooseNewBookFile(const std::string& folder, const std::string& proposed,
                                 std::string& chosen) = 0;
  // The "Open CSV File" dialog.
  virtual bool ChooseCsvFile(std::string& chosen) = 0;
  // Opens a folder in the file manager.
  virtual void OpenFolder(const std::string& /*folder*/) {}
};
IAddressBookViews* AddressBookViews();
IAddressBookViews* SetAddressBookViews(IAddressBookViews* views);

// The dialogs' entries.
void EditAddressBook(const std::string& path);
bool ChooseAddresses(const std::string& excludedBook, TEnvAddressList& chosen, bool multiSelect);
bool EditAddress(std::string& title, std::string& address, std::string* book, bool askBook);
void OfferToSaveEnvelopeAddress(const std::string& address);

}  // namespace qv
