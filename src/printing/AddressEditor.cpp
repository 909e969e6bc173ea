// The address-book dialogs' behaviour: manager, editor, entry dialog, CSV import dialog and
// the offer to keep an envelope's delivery address.
#include "printing/AddressEditor.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv {

namespace {

// Holds the state and actions behind the address-book dialogs, while the windows themselves are
// reached through one installed views pointer. An entry function builds a model, passes it to the
// views and acts on the result: EditAddressBook saves after OK, and ChooseAddresses copies out the
// selected entries. Inside the editor, entries_ is the working copy of the book, and
// RefreshEntries derives the lines, selection and button states from it, so it must follow each
// change to entries_. The last book, last title and CSV choice are kept in the program's envelope
// options for the next dialog.
IAddressBookViews* installedAddressBookViews = nullptr;

// The result is a reference into the program's options, so an assignment through it changes them
// directly.
TEnvelopeOptions& EnvelopeSettings() { return Options().Internal.Envelopes; }

// Display names and paths of the books, sorted by name (without regard to case).
void SortedBookChoice(const std::vector<std::string>& paths, std::vector<std::string>& names,
                      std::vector<std::string>& sortedPaths) {
  // Name and path are sorted as a pair so that both output lists keep matching indexes. The sort
  // is stable, so books whose names compare as equal stay in the order of the given paths.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& path : paths) pairs.emplace_back(AddressBookDisplayName(path), path);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return CompareStrLocaleNoCase(a.first, b.first) < 0;
  });
  names.clear();
  sortedPaths.clear();
  for (auto& [name, path] : pairs) {
    names.push_back(std::move(name));
    sortedPaths.push_back(std::move(path));
  }
}

// "/Books/" and "/books" count as the same folder. The comparison is of text alone: links and
// relative parts are not resolved.
bool SameFolderNoCase(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  while (x.size() > 1 && x.back() == '/') x.pop_back();
  while (y.size() > 1 && y.back() == '/') y.pop_back();
  return ComparePCharNoCase(x.c_str(), y.c_str()) == 0;
}

}  // namespace

IAddressBookViews* AddressBookViews() { return installedAddressBookViews; }
// The pointer is stored without taking ownership, so the views object must outlive its
// installation. The previous pointer is returned so that the caller can put it back, and null
// uninstalls the views.
IAddressBookViews* SetAddressBookViews(IAddressBookViews* views) {
  IAddressBookViews* previous = installedAddressBookViews;
  installedAddressBookViews = views;
  return previous;
}

// ---- The manager ----

TAddressBookManager::TAddressBookManager() : folder_(AddressBookFolder()) {}

void TAddressBookManager::Refresh() {
  // The selection is remembered by name because indexes shift when books come or go. The bound is
  // paths_, not items_, since items_ may hold the placeholder line, which has no path.
  const std::string keep = selected_ >= 0 && size_t(selected_) < paths_.size() ? items_[selected_] : std::string();
  std::error_code ec;
  // This creates the last folder level alone, and a failure is ignored: the listing is then empty
  // and the placeholder shows.
  std::filesystem::create_directory(folder_, ec);
  SortedBookChoice(ListAddressBooks(folder_), items_, paths_);
  if (paths_.empty()) {
    items_ = {kNoAddressBooks};
    selected_ = -1;
    return;
  }
  selected_ = 0;
  if (!keep.empty()) SelectName(keep);
}

// The loop runs over paths_, so the placeholder can't be matched. When no name matches, the
// selection stays as it was, which after Refresh is the first book.
void TAddressBookManager::SelectName(const std::string& name) {
  for (size_t i = 0; i < paths_.size(); ++i)
    if (items_[i] == name) selected_ = int32_t(i);
}

std::string TAddressBookManager::SelectedPath() const {
  // Select stores its index unchecked, so the range is tested here. An empty result means that no
  // book is selected, and the edit and delete actions then do nothing.
  if (selected_ < 0 || size_t(selected_) >= paths_.size()) return std::string();
  return paths_[selected_];
}

void TAddressBookManager::NewBook() {
  IAddressBookViews* views = AddressBookViews();
  if (!views) return;
  for (;;) {
    std::string chosen;
    if (!views->ChooseNewBookFile(folder_, ProposeNewAddressBookName(folder_), chosen)) return;
    // The listing shows files ending in ".txt" alone, so the extension is forced; a book saved
    // under another one would not appear in the manager.
    chosen = ReplaceFileExt(chosen, ".txt");
    if (SameFolderNoCase(ExtractFileFolder(chosen), folder_)) {
      // An empty list writes an empty file, which is listed as a book and loads without entries.
      SaveAddressBook(chosen, {});
      Refresh();
      // Refresh restores the earlier selection, so the new book has to be selected after it.
      SelectName(AddressBookDisplayName(chosen));
      return;
    }
    ShowInformation(FormatText(kBookOutsideFolder, {folder_}));
  }
}

void TAddressBookManager::EditSelected() {
  const std::string path = SelectedPath();
  if (path.empty()) return;
  EditAddressBook(path);
  Refresh();
}

void TAddressBookManager::DeleteSelected() {
  const std::string path = SelectedPath();
  if (path.empty()) return;
  if (ShowMessageBox(kDeleteBookQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  const int32_t old = selected_;
  DeleteToRecycleBin(path);
  Refresh();
  // Refresh can't find the deleted name and falls back to the first book, so the old position is
  // restored. With three books and the last one (index 2) deleted, two remain and min(2, 1)
  // selects index 1.
  if (!paths_.empty()) selected_ = std::min<int32_t>(old, int32_t(paths_.size()) - 1);
}

void TAddressBookManager::ViewFolder() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (IAddressBookViews* views = AddressBookViews()) views->OpenFolder(folder_);
}

void ShowAddressBooksDialog() {
  TAddressBookManager manager;
  manager.Refresh();
  // The flag is set after Refresh, so an exception while listing leaves it clear. From here on it
  // is cleared on both the normal and the exception path; otherwise the manager would count as
  // open for the rest of the run.
  SetAddressBookManagerOpen(true);
  try {
    if (IAddressBookViews* views = AddressBookViews()) views->RunManager(manager);
  } catch (...) {
    SetAddressBookManagerOpen(false);
    throw;
  }
  SetAddressBookManagerOpen(false);
}

// ---- The entry dialog ----

std::string FillEmptyAddressLines(const std::string& address) {
  // "A", an empty line, "B" and a final empty line split into four lines. The second becomes a
  // blank and the fourth is dropped, which gives "A", " ", "B" joined by CR LF.
  std::vector<std::string> lines = SplitAddressFileLines(address);
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    if (lines[i].empty() && last) break;
    if (i > 0) result += "\r\n";
    // The blank keeps the line from being empty, because an empty line in a book file ends the
    // entry.
    result += lines[i].empty() ? std::string(" ") : lines[i];
  }
  return result;
}

void TAddressEntryDialog::FillBooks() {
  const std::string keep = BookIndex >= 0 && size_t(BookIndex) < BookPaths.size() ? BookItems[BookIndex] : std::string();
  SortedBookChoice(ListAddressBooks(), BookItems, BookPaths);
  // Without a book there is nowhere to put the entry, so OK is disabled. BookIndex points at the
  // placeholder, but ChosenBook checks against BookPaths and returns an empty string.
  if (BookPaths.empty()) {
    BookItems = {kNoAddressBooks};
    BookIndex = 0;
    BookChoiceEnabled = false;
    OkEnabled = false;
    return;
  }
  // The list can be filled again after books were created, so the states set by an earlier empty
  // fill are undone.
  BookChoiceEnabled = true;
  OkEnabled = true;
  BookIndex = 0;
  for (size_t i = 0; i < BookItems.size(); ++i)
    if (BookItems[i] == keep) BookIndex = int32_t(i);
}

bool TAddressEntryDialog::TryOk() {
  if (Title.empty()) {
    ShowInformation(kSpecifyTitle);
    return false;
  }
  // An address made of line breaks alone counts as missing, while a single blank passes.
  // EditAddress makes no such check after the view returns true, so the view has to call TryOk
  // before that.
  if (Address.find_first_not_of("\r\n") == std::string::npos) {
    ShowInformation(kSpecifyAddress);
    return false;
  }
  if (Title.size() > kMaxAddressTitle) Title.resize(kMaxAddressTitle);
  Address = FillEmptyAddressLines(Address);
  // The cut comes after the filling because each filled line adds a byte: an address of 512 bytes
  // with two empty inner lines grows to 514 first.
  if (Address.size() > kMaxAddressText) Address.resize(kMaxAddressText);
  return true;
}

std::string TAddressEntryDialog::ChosenBook() const {
  if (!AskBook || BookIndex < 0 || size_t(BookIndex) >= BookPaths.size()) return std::string();
  return BookPaths[BookIndex];
}

bool EditAddress(std::string& title, std::string& address, std::string* book, bool askBook) {
  IAddressBookViews* views = AddressBookViews();
  if (!views) return false;
  TAddressEntryDialog dialog;
  dialog.Caption = title.empty() ? "New Address" : "Modify Address";
  dialog.Title = title;
  dialog.Address = address;
  dialog.AskBook = askBook;
  if (askBook) dialog.FillBooks();
  if (!views->RunEntryDialog(dialog)) return false;
  // The caller's strings are written after OK alone, so Cancel leaves them as they were.
  title = dialog.Title;
  address = dialog.Address;
  if (book && askBook) *book = dialog.ChosenBook();
  return true;
}

// ---- The editor ----

TAddressBookEditor::TAddressBookEditor(const std::string& book)
    : currentBook_(book), multiSelect_(true), chooseMode_(false) {
  // LoadCurrent fills entries_ and empties the lines, then RefreshEntries builds the lines from
  // the entries. The order can't be swapped.
  LoadCurrent();
  RefreshEntries();
}

TAddressBookEditor::TAddressBookEditor(const std::string& excludedBook, bool multiSelect)
    : excludedBook_(excludedBook), multiSelect_(multiSelect), chooseMode_(true) {
  // The remembered book must be in currentBook_ before FillBookChoice, whose first run takes the
  // name to look for from it.
  currentBook_ = ExpandFolderMacros(EnvelopeSettings().LastAddrBook);
  FillBookChoice();
  RefreshEntries();
  const std::string& lastTitle = EnvelopeSettings().LastAddr;
  // The title is searched for in the loaded entries, so this comes last. If it is gone, the
  // selection made by RefreshEntries stays.
  if (!lastTitle.empty()) SelectTitle(lastTitle);
}

std::string TAddressBookEditor::Caption() const {
  if (!chooseMode_) return FormatText("Edit Address Book - %s", {AddressBookDisplayName(currentBook_)});
  return multiSelect_ ? "Choose Addresses" : "Choose Address From Address Book";
}

void TAddressBookEditor::FillBookChoice() {
  std::string keep;
  // On the first fill there are no items yet, so the name comes from currentBook_. Later fills
  // take it from the item chosen in the list.
  if (firstFill_)
    keep = AddressBookDisplayName(currentBook_);
  else if (bookIndex_ >= 0 && size_t(bookIndex_) < bookPaths_.size())
    keep = bookItems_[bookIndex_];
  firstFill_ = false;
  bookPaths_.clear();
  bookItems_.clear();
  for (const std::string& path : ListAddressBooks())
    if (excludedBook_.empty() || path != excludedBook_) {
      bookPaths_.push_back(path);
      bookItems_.push_back(AddressBookDisplayName(path));
    }
  if (bookPaths_.empty()) {
    bookItems_ = {kNoAddressBooks};
    bookIndex_ = 0;
    currentBook_.clear();
  } else {
    // The first book is the fallback when the kept name is no longer listed.
    bookIndex_ = 0;
    for (size_t i = 0; i < bookItems_.size(); ++i)
      if (bookItems_[i] == keep) {
        bookIndex_ = int32_t(i);
        break;
      }
    // The match is by name, but the path comes from the listing. A remembered path in another
    // folder therefore leads to the book of that name here.
    currentBook_ = bookPaths_[bookIndex_];
  }
  // This also runs when no book is left, to drop the old entries. The caller must call
  // RefreshEntries afterwards, since the lines are now empty.
  LoadCurrent();
}

void TAddressBookEditor::ChangeBook(int32_t index) {
  if (index < 0 || size_t(index) >= bookPaths_.size()) return;
  bookIndex_ = index;
  currentBook_ = bookPaths_[index];
  LoadCurrent();
  RefreshEntries();
}

void TAddressBookEditor::LoadCurrent() {
  // LoadAddressBook appends, so the old entries have to go first. Clearing lines_ as well makes
  // the next RefreshEntries build the lines and selection anew instead of keeping those of the
  // previous book.
  entries_.clear();
  lines_.clear();
  lineSelected_.clear();
  focused_ = -1;
  if (!currentBook_.empty()) LoadAddressBook(currentBook_, entries_);
}

void TAddressBookEditor::RefreshEntries() {
  if (entries_.empty()) {
    lines_ = {currentBook_.empty() ? kNoAddressBooks : kNoAddressesInBook};
    lineSelected_.assign(1, false);
    focused_ = -1;
    memoText_.clear();
    listEnabled_ = memoEnabled_ = modifyEnabled_ = deleteEnabled_ = false;
    // An emptied book may still be saved in edit mode, while choose mode has nothing to hand over.
    okEnabled_ = !chooseMode_;
    return;
  }
  // With an unchanged count the user's selection is kept and the titles alone are renewed. The
  // listEnabled_ test tells real lines from the placeholder: after the first entry is added to an
  // empty book both counts are 1, and without the test the new line would stay unselected.
  if (lines_.size() == entries_.size() && listEnabled_) {
    for (size_t i = 0; i < entries_.size(); ++i) lines_[i] = entries_[i].Title;
    if (!multiSelect_) std::fill(lineSelected_.begin(), lineSelected_.end(), false);
  } else {
    lines_.clear();
    for (const TEnvAddress& e : entries_) lines_.push_back(e.Title);
    lineSelected_.assign(lines_.size(), false);
    if (multiSelect_) lineSelected_[0] = true;
  }
  if (focused_ < 0 || size_t(focused_) >= lines_.size()) focused_ = 0;
  // With single selection the selected line is always the focused one, whatever was marked before.
  if (!multiSelect_) {
    std::fill(lineSelected_.begin(), lineSelected_.end(), false);
    lineSelected_[focused_] = true;
  }
  listEnabled_ = true;
  const auto selectedCount = std::count(lineSelected_.begin(), lineSelected_.end(), true);
  // The address text and Modify work on one entry, so with several selected lines the text is
  // emptied and Modify disabled.
  const bool single = !multiSelect_ || selectedCount == 1;
  memoEnabled_ = single;
  memoText_ = single ? entries_[focused_].Address : std::string();
  modifyEnabled_ = single;
  deleteEnabled_ = true;
  okEnabled_ = true;
}

void TAddressBookEditor::ClickLine(int32_t index, bool add) {
  // The check is against entries_, so a click on the placeholder line of an empty book does
  // nothing.
  if (index < 0 || size_t(index) >= entries_.size()) return;
  if (multiSelect_ && add) {
    lineSelected_[index] = !lineSelected_[index];
  } else {
    std::fill(lineSelected_.begin(), lineSelected_.end(), false);
    lineSelected_[index] = true;
  }
  focused_ = index;
  RefreshEntries();
}

void TAddressBookEditor::SetSelection(const std::vector<bool>& selected, int32_t focused) {
  if (entries_.empty()) return;
  // Lines beyond the end of the given list count as not selected. With single selection
  // RefreshEntries then reduces the result to the focused line.
  for (size_t i = 0; i < lineSelected_.size(); ++i) lineSelected_[i] = i < selected.size() && selected[i];
  if (focused >= 0 && size_t(focused) < entries_.size()) focused_ = focused;
  RefreshEntries();
}

void TAddressBookEditor::SelectOnly(int32_t index) {
  // lineSelected_ must already match lines_ in size, so callers that change the entries run
  // RefreshEntries before this.
  if (index < 0 || size_t(index) >= lines_.size()) return;
  std::fill(lineSelected_.begin(), lineSelected_.end(), false);
  lineSelected_[index] = true;
  focused_ = index;
  RefreshEntries();
}

bool TAddressBookEditor::DoubleClick(bool ctrlOrShift) {
  // In choose mode the model changes nothing: the result tells the view whether to close as if OK
  // had been pressed.
  if (chooseMode_) return okEnabled_;
  if (!ctrlOrShift && !entries_.empty()) ModifyEntry();
  return false;
}

void TAddressBookEditor::SelectAll() {
  if (!multiSelect_ || entries_.empty()) return;
  std::fill(lineSelected_.begin(), lineSelected_.end(), true);
  RefreshEntries();
}

void TAddressBookEditor::SelectTitle(const std::string& title) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (CompareStrLocaleNoCase(entries_[i].Title, title) == 0) {
      SelectOnly(int32_t(i));
      return;
    }
}

void TAddressBookEditor::SelectEntry(const std::string& title, const std::string& address) {
  // Its own title, the existing entry that made it a duplicate, or the numbered title it got.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (CompareStrLocaleNoCase(entries_[i].Title, title) == 0 && SameAddressText(entries_[i].Address, address)) {
      SelectOnly(int32_t(i));
      return;
    }
  // Adding "Home" where another "Home" has a different address stores it as "Home (2)". The first
  // search fails on the address, and this one finds the entry by the prefix "Home (" and its
  // address.
  const std::string numbered = AddressTitleBase(title) + " (";
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameAddressText(entries_[i].Address, address) && entries_[i].Title.starts_with(numbered)) {
      SelectOnly(int32_t(i));
      return;
    }
  SelectTitle(title);
}

void TAddressBookEditor::NewEntry() {
  std::string title, address;
  if (!EditAddress(title, address, nullptr, false)) return;
  entries_.push_back({title, address});
  // Sorting may move the new entry, and a duplicate is dropped, so it is looked up afterwards by
  // title and address instead of by index.
  NormalizeAddresses(entries_);
  RefreshEntries();
  SelectEntry(title, address);
}

void TAddressBookEditor::ModifyEntry() {
  if (entries_.empty() || focused_ < 0 || size_t(focused_) >= entries_.size()) return;
  std::string title = entries_[focused_].Title;
  std::string address = entries_[focused_].Address;
  if (!EditAddress(title, address, nullptr, false)) return;
  // The entry keeps its place until the list is normalised, and the earlier of two equal titles
  // keeps its name. If "Anna" is renamed to "Bob" ahead of an existing "Bob" with another address,
  // the existing one becomes "Bob (2)".
  entries_[focused_] = {title, address};
  NormalizeAddresses(entries_);
  RefreshEntries();
  SelectEntry(title, address);
}

void TAddressBookEditor::DeleteEntries() {
  if (entries_.empty()) return;
  if (ShowOptionalMessage(kDeleteAddressesQuestion, mkConfirmation, kDeleteAddressesMessage) != mrYes) return;
  int32_t first = -1;
  TEnvAddressList kept;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i < lineSelected_.size() && lineSelected_[i]) {
      if (first < 0) first = int32_t(i);
      continue;
    }
    kept.push_back(std::move(entries_[i]));
  }
  if (first < 0) return;
  entries_ = std::move(kept);
  lines_.clear();
  listEnabled_ = false;
  RefreshEntries();
  // The selection moves to the line that took the place of the first deleted one. Of five entries,
  // deleting 1 and 3 leaves three and selects index 1; deleting 4 leaves four and selects index 3.
  if (!entries_.empty()) SelectOnly(std::min<int32_t>(first, int32_t(entries_.size()) - 1));
}

void TAddressBookEditor::AppendAndSelectLast(TEnvAddressList&& added) {
  // Added entries go behind the existing ones, so on a title clash the existing entry keeps its
  // title and the added one gets a number.
  for (TEnvAddress& e : added) entries_.push_back(std::move(e));
  NormalizeAddresses(entries_);
  // If all added entries were duplicates, the count is unchanged and RefreshEntries would keep the
  // old selection. Clearing the lines and the flag forces a rebuild.
  lines_.clear();
  listEnabled_ = false;
  RefreshEntries();
  // After the sort this is the last title in order, which need not be one of the added entries.
  if (!entries_.empty()) SelectOnly(int32_t(entries_.size()) - 1);
}

void TAddressBookEditor::ImportFromOtherBook() {
  // The open book is normally one of those listed, so a count of one leaves nothing to import
  // from.
  if (ListAddressBooks().size() <= 1) {
    ShowInformation(kNoOtherBook);
    return;
  }
  TEnvAddressList chosen;
  // This runs a second editor in choose mode with the current book excluded. Its OK also replaces
  // the remembered book in the options.
  if (!ChooseAddresses(currentBook_, chosen, true)) return;
  AppendAndSelectLast(std::move(chosen));
}

void TAddressBookEditor::ImportFromCsv() {
  IAddressBookViews* views = AddressBookViews();
  std::string path;
  if (!views || !views->ChooseCsvFile(path)) return;
  TEnvAddressList imported;
  if (!ImportAddressesFromCsv(path, imported)) return;
  // The count is taken before the list is moved away. It covers the entries built from the CSV
  // file, including those then dropped as duplicates.
  const size_t count = imported.size();
  AppendAndSelectLast(std::move(imported));
  ShowInformation(FormatText(kImportedAddresses, {int32_t(count)}));
}

void TAddressBookEditor::ManageBooks() {
  ShowAddressBooksDialog();
  // Edit mode skips the reload because FillBookChoice reads the book from disk again, which would
  // discard unsaved changes in entries_.
  if (chooseMode_) {
    FillBookChoice();
    RefreshEntries();
  }
}

void TAddressBookEditor::Ok(TEnvAddressList* chosen) {
  if (!chooseMode_) {
    SaveAddressBook(currentBook_, entries_);
    return;
  }
  // Without a list to fill, nothing is remembered in the options either.
  if (!chosen) return;
  chosen->clear();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (i < lineSelected_.size() && lineSelected_[i]) chosen->push_back(entries_[i]);
  // The path is stored with folder macros applied, and the choosing constructor expands them
  // again.
  EnvelopeSettings().LastAddrBook = ApplyFolderMacros(currentBook_);
  // With no entry or several chosen, the title remembered earlier stays.
  if (chosen->size() == 1) EnvelopeSettings().LastAddr = chosen->front().Title;
}

void EditAddressBook(const std::string& path) {
  IAddressBookViews* views = AddressBookViews();
  if (!views) return;
  std::error_code ec;
  // The working directory is put back at the end, so a change made while the editor is shown does
  // not outlast it. If it can't be read here, ec is set and the restore is skipped.
  const auto saved = std::filesystem::current_path(ec);
  TAddressBookEditor editor(path);
  if (views->RunEditor(editor)) editor.Ok(nullptr);
  if (!ec) std::filesystem::current_path(saved, ec);
}

bool ChooseAddresses(const std::string& excludedBook, TEnvAddressList& chosen, bool multiSelect) {
  IAddressBookViews* views = AddressBookViews();
  if (!views) return false;
  TAddressBookEditor editor(excludedBook, multiSelect);
  // On Cancel, or when OK is disabled because the book has no entries, chosen keeps its old
  // contents.
  if (!views->RunEditor(editor) || !editor.OkEnabled()) return false;
  editor.Ok(&chosen);
  return true;
}

void OfferToSaveEnvelopeAddress(const std::string& address) {
  for (const std::string& book : ListAddressBooks()) {
    TEnvAddressList entries;
    LoadAddressBook(book, entries);
    for (const TEnvAddress& e : entries)
      if (SameAddressText(e.Address, address)) return;
  }
  if (ShowOptionalMessage(FormatText(kSaveEnvelopeAddressQuestion, {address}), mkConfirmation,
                          kSaveEnvelopeAddressMessage) != mrYes)
    return;
  // The result is ignored because it is false even when the user has just created a book in the
  // manager. The listing on the next line decides whether to go on.
  EnsureAddressBooks();
  if (ListAddressBooks().empty()) return;
  std::string title, text = address, book;
  if (!EditAddress(title, text, &book, true) || book.empty()) return;
  TEnvAddressList entries;
  // The chosen book is read again as the base for the new entry, because saving replaces the whole
  // file.
  LoadAddressBook(book, entries);
  entries.push_back({title, text});
  NormalizeAddresses(entries);
  SaveAddressBook(book, entries);
}

// ---- The CSV import dialog ----

void TCsvImportDialog::Start() {
  const TEnvelopeOptions& o = EnvelopeSettings();
  // Data has to be set before Start is called, as it is read here without a check.
  Selection = StartingCsvSelection(*Data, CsvNamesFromOptions(o.CSVNames), o.CSVTemplate);
  Ticked.assign(Data->Columns().size(), false);
  for (const std::string& name : Selection.Names) {
    const int column = Data->ColumnIndex(name);
    // A name that this file has no column for gets no tick.
    if (column >= 0) Ticked[size_t(column)] = true;
  }
}

void TCsvImportDialog::TicksChanged() {
  // The names are rebuilt in column order, not in the order of the clicks. The template is
  // replaced by the default for the new number of names, so an edited one is lost.
  Selection.Names.clear();
  for (size_t i = 0; i < Ticked.size() && i < Data->Columns().size(); ++i)
    if (Ticked[i]) Selection.Names.push_back(Data->Columns()[i]);
  Selection.Template = DefaultCsvTemplate(Selection.Names.size());
}

std::string TCsvImportDialog::Sample() const {
  const int record = CsvSampleRecord(*Data, Selection);
  // A negative record number means that there is nothing to show, and the sample is then empty.
  return record < 0 ? std::string() : FormatCsvRecord(*Data, size_t(record), Selection);
}

TEnvAddressList TCsvImportDialog::Ok() {
  TEnvAddressList list = BuildCsvAddresses(*Data, Selection);
  // The names and template stored here are what Start offers for the next CSV file.
  EnvelopeSettings().CSVNames = JoinCsvNamesForOptions(Selection.Names);
  EnvelopeSettings().CSVTemplate = Selection.Template;
  return list;
}

bool ImportAddressesFromCsv(const std::string& path, TEnvAddressList& out) {
  TCsvData data;
  if (!ReadCsvAddressFile(path, data)) {
    ShowInformation(FormatText(kCsvNotUsable, {ExtractFileNamePart(path)}));
    return false;
  }
  IAddressBookViews* views = AddressBookViews();
  if (!views) return false;
  TCsvImportDialog dialog;
  // The dialog holds a pointer to this local data, so the view must not keep the dialog after
  // RunCsvDialog returns.
  dialog.Data = &data;
  dialog.Start();
  if (!views->RunCsvDialog(dialog) || !dialog.OkEnabled()) return false;
  // The result replaces the contents of out; on a false return out is left as it was.
  out = dialog.Ok();
  return true;
}

}  // namespace qv
