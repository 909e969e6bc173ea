// The windows of the address-book dialogs over their models.
#include "printing/AddressWindows.h"

#include <algorithm>
#include <memory>

#include "foundation/Links.h"
#include "foundation/Bitmap.h"
#include "foundation/DrawHelpers.h"
#include "foundation/KeyState.h"
#include "framework/ComboBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/CommonDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/keyboard/VirtualKeys.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

// Builds the address-book dialogs control by control and ties each one to a model object it holds
// by reference. An event handler passes the control's state to the model, calls the model's
// operation and then refills the controls from it, so what is shown comes from the model.
// TAddressBookWindows creates a form on the heap, runs it modally and frees it, so a model has to
// outlive the call that runs its form. Two file-scope pointers keep the installed views and the
// ones they replaced, which lets uninstalling put the earlier views back.
constexpr TColorRef kAddrBtnShadow = 0x80000010;
constexpr TColorRef kAddrBtnHighlight = 0x80000014;
constexpr TColorRef kAddrHighlight = 0x8000000D;
constexpr TColorRef kAddrHighlightText = 0x8000000E;
constexpr TColorRef kAddrWindowText = 0x80000008;
constexpr const char* kAddressFontName = "Arial";

// The entry dialog reads the label's width as soon as this returns, to place text beside it, so
// the bold style has to be applied in here.
TLabel* PlaceBoldLabel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, const std::string& caption,
                       TWinControl* focus = nullptr) {
  TLabel* label = PlaceLabel(owner, parent, left, top, caption, focus);
  label->Font().ApplyStyleBits(fsBold);
  return label;
}

// A label wider than its text that wraps it.
TLabel* PlaceTextBlock(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                       int32_t height, const std::string& caption) {
  auto* label = new TLabel(owner);
  // Automatic sizing goes off before the bounds and the caption are set; otherwise the caption
  // would resize the label and the given width would not hold for wrapping.
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  label->SetCaption(caption);
  label->SetParent(parent);
  return label;
}

// Replaces the whole list, then selects. An index outside the list leaves nothing selected: with
// three items, 2 selects the last one, while 3 or a negative index becomes -1.
void SetComboItems(TComboBox* box, const std::vector<std::string>& items, int32_t index) {
  box->Items()->Clear();
  for (const std::string& item : items) box->Items()->Add(item);
  box->SetItemIndex(index >= 0 && size_t(index) < items.size() ? index : -1);
}

// Runs a form modally and frees it: true when it ended with OK.
bool RunAddressForm(TForm* form) {
  // Ownership is taken before the form is shown, so the form is freed even when ShowModal throws.
  // The result is compared before the form goes.
  std::unique_ptr<TForm> owned(form);
  return owned->ShowModal() == mrOk;
}

std::string MemoText(TMemo* memo) { return memo->GetCaption(); }

// Owned by this file. Null means not installed, which both the install and the uninstall function
// test first.
TAddressBookWindows* installedAddressWindows = nullptr;
// Not owned: kept only to be handed back on uninstalling.
IAddressBookViews* viewsBeforeAddressWindows = nullptr;

}  // namespace

// ---- The manager ----

TManageAddrBookFrm::TManageAddrBookFrm(TComponent* owner, TAddressBookManager& manager)
    : TFormEx(owner), Manager(manager) {
  SetCaption("Address Books");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetHelpContext(kAddressBooksHelpContext);
  SetClientSize(372, 214);
  FldrEdt = PlaceControl<TEdit>(this, this, 10, 10, 258, 21);
  FldrEdt->SetReadOnly(true);
  FldrEdt->SetColor(clBtnFace);
  ViewBtn = PlaceControl<TButton>(this, this, 280, 9, 82, 23, "&View...");
  AvailLstBx = PlaceControl<TListBox>(this, this, 10, 42, 258, 162);
  AvailLstBx->SetSorted(true);
  NewBtn = PlaceControl<TButton>(this, this, 280, 42, 82, 23, "&New...");
  EditBtn = PlaceControl<TButton>(this, this, 280, 71, 82, 23, "&Edit...");
  DelBtn = PlaceControl<TButton>(this, this, 280, 100, 82, 23, "&Delete");
  CloseBtn = PlaceControl<TButton>(this, this, 280, 181, 82, 23, "Close");
  // Cancel makes Esc press this button as well, and its modal result then ends the modal loop.
  CloseBtn->SetCancel(true);
  CloseBtn->SetModalResult(mrCancel);
  ViewBtn->OnClick = [this](TControl*) { ViewFldrBtnClick(); };
  NewBtn->OnClick = [this](TControl*) { NewBtnClick(); };
  EditBtn->OnClick = [this](TControl*) { EditBtnClick(); };
  DelBtn->OnClick = [this](TControl*) { DelBtnClick(); };
  AvailLstBx->OnClick = [this](TControl*) { AvailLstBxClick(); };
  AvailLstBx->OnDblClick = [this](TControl*) { EditBtnClick(); };
  OnActivate = [this](TControl*) { FormActivate(); };
  // Comes last because it writes to the controls created above.
  FillControls();
}

// Reads everything anew from the manager instead of patching single controls, so the handlers can
// call it after any change.
void TManageAddrBookFrm::FillControls() {
  FldrEdt->SetCaption(Manager.Folder());
  // The hint shows the path when the box is too narrow for it.
  TBitmap measure;
  // The bitmap's canvas starts with a font of its own; without the edit box's font the measured
  // width would not match what the box draws.
  measure.Canvas().Font().Assign(&FldrEdt->Font());
  // Six pixels are allowed for the box's edges: at the constructor's width of 258, a path
  // measuring more than 252 gets the hint.
  const bool wider = measure.Canvas().MeasureTextWidth(Manager.Folder()) > FldrEdt->Width() - 6;
  // Setting an empty hint matters too, since it removes the one left by an earlier, longer path.
  FldrEdt->SetHint(wider ? Manager.Folder() : std::string());
  AvailLstBx->Items()->Clear();
  for (const std::string& item : Manager.Items()) AvailLstBx->Items()->Add(item);
  // Selected after the items are added, because clearing the list has dropped its selection.
  AvailLstBx->SetItemIndex(Manager.Selected());
  const bool books = Manager.HasBooks();
  AvailLstBx->SetEnabled(books);
  EditBtn->SetEnabled(books);
  DelBtn->SetEnabled(books);
}

// With no books, or with no line selected (-1), the manager keeps the selection it has.
void TManageAddrBookFrm::AvailLstBxClick() {
  if (Manager.HasBooks() && AvailLstBx->GetItemIndex() >= 0) Manager.Select(AvailLstBx->GetItemIndex());
}

void TManageAddrBookFrm::ViewFldrBtnClick() { Manager.ViewFolder(); }

void TManageAddrBookFrm::NewBtnClick() {
  Manager.NewBook();
  FillControls();
}

void TManageAddrBookFrm::EditBtnClick() {
  // A double-click in the list also leads here, so the check does not rely on the disabled button.
  if (!Manager.HasBooks()) return;
  // EditSelected takes no index and works on the manager's own selection, so the list box's line
  // is handed over first.
  AvailLstBxClick();
  Manager.EditSelected();
  FillControls();
}

void TManageAddrBookFrm::DelBtnClick() {
  if (!Manager.HasBooks()) return;
  // As for editing, the manager must know the current line before it deletes its selected book.
  AvailLstBxClick();
  Manager.DeleteSelected();
  FillControls();
}

// The manager refreshes before the controls are filled; in the other order the list would still
// show the former state.
void TManageAddrBookFrm::FormActivate() {
  Manager.Refresh();
  FillControls();
}

// ---- The editor ----

TEditAddrBookFrm::TEditAddrBookFrm(TComponent* owner, TAddressBookEditor& editor)
    : TStdDlgForm(owner), Editor(editor) {
  SetCaption(editor.Caption());
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  // Lets the form see Ctrl+A before the focused control does.
  SetKeyPreview(true);
  const bool choose = editor.ChooseMode();
  const int32_t panelHeight = 40;
  // Everything below the book panel is placed relative to this. When choosing addresses the list
  // starts at 40 + 10 = 50; when editing a book the panel is hidden and the list starts at 10.
  const int32_t top = choose ? panelHeight : 0;

  BookPanel = PlaceControl<TPanel>(this, this, 0, 0, 430, panelHeight);
  BookPanel->SetBevelOuter(bvNone);
  // The form owns the box but the panel is its parent, so hiding the panel hides the box and its
  // label with it.
  BookCmbBx = PlaceControl<TComboBox>(this, BookPanel, 118, 10, 300, 21);
  BookCmbBx->SetStyle(csDropDownList);
  PlaceLabel(this, BookPanel, 12, 13, "Address &Book:", BookCmbBx);
  BookPanel->SetVisible(choose);

  const int32_t listHeight = 150;
  AddrLstBx = PlaceControl<TListBox>(this, this, 12, top + 10, 200, listHeight);
  AddrLstBx->SetMultiSelect(editor.MultiSelect());
  AddrLstBx->SetExtendedSelect(editor.MultiSelect());
  HintLbl = PlaceTextBlock(this, this, 12, top + listHeight + 14, 200, 44,
                           "Hold Ctrl then click addresses to make multiple selections. Press Ctrl+A to select all "
                           "addresses.");
  if (!editor.MultiSelect()) {
    HintLbl->SetVisible(false);
    // Without the hint the list grows by two lines into the space set free: an item height of 13
    // makes it 150 + 26 = 176 pixels high.
    AddrLstBx->SetHeight(listHeight + 2 * AddrLstBx->GetItemHeight());
  }
  // When choosing, the buttons beneath are hidden and the memo reaches down to the list's bottom:
  // 28 + 132 equals 10 + 150. Otherwise it ends at top + 118, just above the buttons at top + 126.
  AddrMemo = PlaceControl<TMemo>(this, this, 224, top + 28, 194, choose ? listHeight - 18 : 90);
  AddrLbl = PlaceLabel(this, this, 224, top + 10, "&Selected Address:", AddrMemo);
  AddrMemo->SetReadOnly(true);
  AddrMemo->SetColor(clBtnFace);
  AddrMemo->Font().ApplyFaceName(kAddressFontName);

  NewBtn = PlaceControl<TButton>(this, this, 224, top + 126, 94, 23, "&New...");
  EditBtn = PlaceControl<TButton>(this, this, 324, top + 126, 94, 23, "&Modify...");
  DelBtn = PlaceControl<TButton>(this, this, 224, top + 155, 94, 23, "&Delete");
  AddBtn = PlaceControl<TSpeedButton>(this, this, 324, top + 155, 94, 23, "Import Addresses");
  AddBtn->SetFlat(true);
  // The glyph has to exist before the button's width is worked out, because its width is part of
  // the sum.
  AddBtn->MakeArrowGlyph();
  // The import button takes the width its caption and arrow need at the right of the row;
  // Delete keeps what is left.
  const int32_t addWidth = std::max<int32_t>(
      94, CaptionTextSize(AddBtn, AddBtn->GetCaption()).cx + AddBtn->GetGlyph().WidthValue() + TSpeedButton::kSpacing + 8);
  AddBtn->SetBounds(418 - addWidth, AddBtn->Top(), addWidth, AddBtn->Height());
  // The import button's right edge stays at 418. If it needs 120 pixels it starts at 298, and
  // Delete gets 298 - 4 - 224 = 70.
  DelBtn->SetBounds(224, DelBtn->Top(), std::max<int32_t>(60, AddBtn->Left() - 4 - 224), DelBtn->Height());
  AddPopupMenu = new TPopupMenu(this);
  FromBookItem = new TMenuItem(AddPopupMenu);
  FromBookItem->SetCaption("From another &Quorvane Address Book...");
  FromCsvItem = new TMenuItem(AddPopupMenu);
  FromCsvItem->SetCaption("From a CSV file...");
  for (TMenuItem* item : {FromBookItem, FromCsvItem}) {
    // The item pointer is captured by value, since the loop variable is gone by the time the menu
    // is used.
    item->OnClick = [this, item](TComponent*) { AddPopupMenuItemClick(item); };
    AddPopupMenu->Items()->Add(item);
  }
  // The buttons that change entries are hidden when choosing but still created, so FillControls
  // can set their state without testing for null.
  for (TControl* c : std::initializer_list<TControl*>{NewBtn, EditBtn, DelBtn, AddBtn}) c->SetVisible(!choose);

  // Comes to 248 when editing and 288 when choosing, where the panel adds its 40.
  const int32_t clientHeight = top + listHeight + 14 + 44 + 40;
  SetClientSize(430, clientHeight);
  DlgButtons()->RebuildButtons();
  EditMailListBtn = PlaceControl<TButton>(this, this, 12, clientHeight - 31, 160, 23, "&Manage Address Books...");
  // Keeps the manager from being opened a second time out of an editor that was started while it
  // is open. This is decided once, when the form is built.
  EditMailListBtn->SetVisible(!AddressBookManagerOpen());

  BookCmbBx->OnChange = [this](TControl*) { BookCmbBxChange(); };
  AddrLstBx->OnClick = [this](TControl*) { AddrLstBxClick(); };
  AddrLstBx->OnDblClick = [this](TControl*) { AddrLstBxDblClick(); };
  NewBtn->OnClick = [this](TControl*) { NewBtnClick(); };
  EditBtn->OnClick = [this](TControl*) { EditBtnClick(); };
  DelBtn->OnClick = [this](TControl*) { DelBtnClick(); };
  AddBtn->OnClick = [this](TControl*) { AddBtnClick(); };
  EditMailListBtn->OnClick = [this](TControl*) { EditMailListBtnClick(); };
  OnKeyDown = [this](TControl*, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
  FillControls();
}

// Brings the form in line with the model after each change. The lines come first, then the
// selection that refers to them by index, then the enabled states.
void TEditAddrBookFrm::FillControls() {
  if (Editor.ChooseMode()) {
    SetComboItems(BookCmbBx, Editor.BookItems(), Editor.BookIndex());
    BookCmbBx->SetEnabled(Editor.BookChoiceEnabled());
  }
  const std::vector<std::string>& lines = Editor.Lines();
  // Each click in the list ends up here. Rebuilding unchanged lines would disturb the list's
  // scroll position and selection, so the texts are compared first and replaced only when the
  // count or a line differs.
  bool same = AddrLstBx->Items()->GetCount() == int32_t(lines.size());
  for (size_t i = 0; same && i < lines.size(); ++i) same = AddrLstBx->Items()->Get(int32_t(i)) == lines[i];
  if (!same) {
    AddrLstBx->Items()->Clear();
    for (const std::string& line : lines) AddrLstBx->Items()->Add(line);
  }
  const std::vector<bool>& selected = Editor.LineSelected();
  if (Editor.ListEnabled()) {
    if (Editor.MultiSelect()) {
      // The model's flags may be fewer than the lines; a line without a flag counts as not
      // selected.
      for (size_t i = 0; i < lines.size(); ++i) AddrLstBx->SetSelected(int32_t(i), i < selected.size() && selected[i]);
    }
    // The caret is moved only when it differs from the model's. In a single-select list this is
    // also what selects the line.
    if (Editor.Focused() >= 0 && AddrLstBx->GetItemIndex() != Editor.Focused()) {
      AddrLstBx->SetItemIndex(Editor.Focused());
      // Moving the caret of a multi-select list may select its line: the model's selection
      // is shown again.
      if (Editor.MultiSelect())
        for (size_t i = 0; i < lines.size(); ++i) AddrLstBx->SetSelected(int32_t(i), i < selected.size() && selected[i]);
    }
  } else {
    AddrLstBx->SetItemIndex(-1);
  }
  AddrLstBx->SetEnabled(Editor.ListEnabled());
  AddrMemo->SetCaption(Editor.MemoText());
  AddrMemo->SetEnabled(Editor.MemoEnabled());
  EditBtn->SetEnabled(Editor.ModifyEnabled());
  DelBtn->SetEnabled(Editor.DeleteEnabled());
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(Editor.OkEnabled());
}

void TEditAddrBookFrm::BookCmbBxChange() {
  // The model switches books before the refill, which then fetches the lines and the selection for
  // the chosen book.
  Editor.ChangeBook(BookCmbBx->GetItemIndex());
  FillControls();
}

// Translates the list box's selection into one flag per line plus the caret's index. In
// single-select mode at most one flag is set: three lines with the second selected give false,
// true, false. The refill then shows what the model made of it.
void TEditAddrBookFrm::AddrLstBxClick() {
  if (!Editor.ListEnabled()) return;
  const int32_t count = AddrLstBx->Items()->GetCount();
  std::vector<bool> selected(size_t(std::max(count, 0)), false);
  if (Editor.MultiSelect()) {
    for (int32_t i = 0; i < count; ++i) selected[size_t(i)] = AddrLstBx->Selected(i);
  } else if (AddrLstBx->GetItemIndex() >= 0) {
    selected[size_t(AddrLstBx->GetItemIndex())] = true;
  }
  Editor.SetSelection(selected, AddrLstBx->GetItemIndex());
  FillControls();
}

void TEditAddrBookFrm::AddrLstBxDblClick() {
  // The double-click event carries no shift state, so the keys are asked for directly.
  const bool ctrlOrShift = IsKeyDown(VK_CONTROL) || IsKeyDown(VK_SHIFT);
  // The model decides whether a double-click accepts the choice. If so, the modal result closes
  // the form as OK and no refill is needed; if not, the form stays open and shows the model's
  // state.
  if (Editor.DoubleClick(ctrlOrShift)) {
    SetModalResult(mrOk);
    return;
  }
  FillControls();
}

void TEditAddrBookFrm::NewBtnClick() {
  Editor.NewEntry();
  FillControls();
}

void TEditAddrBookFrm::EditBtnClick() {
  Editor.ModifyEntry();
  FillControls();
}

void TEditAddrBookFrm::DelBtnClick() {
  Editor.DeleteEntries();
  FillControls();
}

void TEditAddrBookFrm::AddBtnClick() {
  AddPopupMenu->PopupComponent = AddBtn;
  // The point at the button's lower left corner, turned into screen coordinates because Popup
  // expects those.
  const TPoint below = AddBtn->ClientToScreen(TPoint{0, AddBtn->Height()});
  AddPopupMenu->Popup(below.X, below.Y);
}

// Items are told apart by pointer, so changing a caption does not affect the choice.
void TEditAddrBookFrm::AddPopupMenuItemClick(TMenuItem* item) {
  if (item == FromBookItem)
    Editor.ImportFromOtherBook();
  else if (item == FromCsvItem)
    Editor.ImportFromCsv();
  FillControls();
}

void TEditAddrBookFrm::EditMailListBtnClick() {
  Editor.ManageBooks();
  // The set of books may have changed in the manager, so the book list is fetched again along with
  // the lines.
  FillControls();
}

void TEditAddrBookFrm::FormKeyDown(uint16_t& key, TShiftState shift) {
  // Key codes of letter keys equal their capital letters, so Caps Lock makes no difference. Alt is
  // excluded because AltGr arrives as Ctrl+Alt. In a single-select list the key passes on
  // untouched.
  if (key == 'A' && (shift & ssCtrl) && !(shift & (ssAlt | ssShift)) && Editor.MultiSelect()) {
    Editor.SelectAll();
    FillControls();
    // A zeroed key counts as handled, so the focused control does not act on it as well.
    key = 0;
  }
}

// ---- The entry dialog ----

TEditAddrForm::TEditAddrForm(TComponent* owner, TAddressEntryDialog& dialog) : TStdDlgForm(owner), Dialog(dialog) {
  SetCaption(dialog.Caption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  const int32_t panelHeight = 40;
  // The fields move down by 40 pixels when the dialog also asks for the book.
  const int32_t top = dialog.AskBook ? panelHeight : 0;

  BookPanel = PlaceControl<TPanel>(this, this, 0, 0, 420, panelHeight);
  BookPanel->SetBevelOuter(bvNone);
  BookCmbBx = PlaceControl<TComboBox>(this, BookPanel, 118, 10, 290, 21);
  BookCmbBx->SetStyle(csDropDownList);
  BookCmbBx->SetSorted(true);
  PlaceLabel(this, BookPanel, 12, 13, "Address &Book:", BookCmbBx);
  BookPanel->SetVisible(dialog.AskBook);

  AddrNameEdt = PlaceControl<TEdit>(this, this, 12, top + 30, 396, 21);
  AddrNameEdt->SetMaxLength(int32_t(kMaxAddressTitle));
  TLabel* title = PlaceBoldLabel(this, this, 12, top + 10, "Address &Title", AddrNameEdt);
  // Starts 4 pixels after the bold label, using its actual width, since that depends on the font.
  PlaceLabel(this, this, 12 + title->Width() + 4, top + 10, "(e.g., \"Milky Way Co.\" or \"My Home Address\"):");
  AddrMemo = PlaceControl<TMemo>(this, this, 12, top + 82, 230, 96);
  AddrMemo->SetMaxLength(int32_t(kMaxAddressText));
  AddrMemo->Font().ApplyFaceName(kAddressFontName);
  PlaceBoldLabel(this, this, 12, top + 62, "&Address:", AddrMemo);
  ExampleLbl = PlaceLabel(this, this, 256, top + 62, "Example:");
  std::string example = kExampleAddress;
  // Removes the carriage returns and leaves the line feeds as the label's line breaks: "A\r\nB"
  // becomes "A\nB".
  example.erase(std::remove(example.begin(), example.end(), '\r'), example.end());
  ExampleAddrLbl = PlaceTextBlock(this, this, 256, top + 82, 152, 96, example);
  ExampleAddrLbl->Font().ApplyFaceName(kAddressFontName);

  SetClientSize(420, top + 188 + 38);
  DlgButtons()->RebuildButtons();
  // The texts are taken from the model only here. Later activations refresh just the books, so
  // what the user has typed is kept.
  AddrNameEdt->SetCaption(dialog.Title);
  AddrMemo->SetCaption(dialog.Address);
  OnActivate = [this](TControl*) { FormActivate(); };
  FillBooks();
  SetActiveControl(AddrNameEdt);
}

// Without a book to ask for, the combo box is hidden and the OK button's state is left alone.
void TEditAddrForm::FillBooks() {
  if (!Dialog.AskBook) return;
  SetComboItems(BookCmbBx, Dialog.BookItems, Dialog.BookIndex);
  BookCmbBx->SetEnabled(Dialog.BookChoiceEnabled);
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(Dialog.OkEnabled);
}

// The box's index is taken over only if the model has a path for it, so an item without one leaves
// the model's choice as it was.
void TEditAddrForm::FormActivate() {
  if (!Dialog.AskBook) return;
  // The book's name the user picked, then the folder read anew.
  if (BookCmbBx->GetItemIndex() >= 0 && size_t(BookCmbBx->GetItemIndex()) < Dialog.BookPaths.size())
    Dialog.BookIndex = BookCmbBx->GetItemIndex();
  // The model's FillBooks runs before the form's function of the same name, which only shows the
  // result; swapped, the box would display the old list.
  Dialog.FillBooks();
  FillBooks();
}

// Steps in before the standard handling. Cancel, or a sender that is not a dialog button, goes
// straight to the base class without touching the model.
void TEditAddrForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (button && button->Kind() == dbOK) {
    Dialog.Title = AddrNameEdt->GetCaption();
    Dialog.Address = MemoText(AddrMemo);
    if (Dialog.AskBook) Dialog.BookIndex = BookCmbBx->GetItemIndex();
    if (!Dialog.TryOk()) {
      // With no modal result the form stays open for correction, and returning here keeps the base
      // class from completing the OK.
      SetModalResult(mrNone);
      // An empty title puts the focus in the title box; after any other refusal it goes to the
      // address.
      SetActiveControl(Dialog.Title.empty() ? static_cast<TWinControl*>(AddrNameEdt) : AddrMemo);
      return;
    }
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// ---- The CSV import dialog ----

TImportCSVForm::TImportCSVForm(TComponent* owner, TCsvImportDialog& dialog) : TStdDlgForm(owner), Dialog(dialog) {
  SetCaption("Import Addresses from CSV File");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  ValNameLstBx = PlaceControl<TCheckListBox>(this, this, 12, 28, 160, 262);
  PlaceLabel(this, this, 12, 10, "&Select items to import:", ValNameLstBx);
  PlaceLabel(this, this, 184, 10, "Specify import order:");
  TemplatePaintBx = PlaceControl<TPaintBox>(this, this, 184, 28, 364, 140);
  TemplateScrollBar = PlaceControl<TScrollBar>(this, this, 184, 168, 364, 17);
  TemplateScrollBar->SetKind(sbHorizontal);
  TemplateScrollBar->SetVisible(false);
  // The doubled ampersand shows as one; a single one would mark an accelerator key.
  PlaceTextBlock(this, this, 184, 190, 364, 16, "Note: use Drag && Drop to reorder items above.");
  SampleMemo = PlaceControl<TMemo>(this, this, 184, 230, 364, 60);
  PlaceLabel(this, this, 184, 212, "Sa&mple imported address:", SampleMemo);
  SampleMemo->SetReadOnly(true);
  SampleMemo->SetColor(clBtnFace);
  SetClientSize(560, 336);
  DlgButtons()->RebuildButtons();

  for (const std::string& name : dialog.Data->Columns()) ValNameLstBx->Items()->Add(name);
  // Ticks refer to items by index, so the names must be in the list already. The click handler is
  // attached afterwards, which keeps this setup from feeding back into the model.
  for (size_t i = 0; i < dialog.Ticked.size(); ++i)
    if (dialog.Ticked[i]) ValNameLstBx->SetState(int32_t(i), cbChecked);
  ValNameLstBx->OnClickCheck = [this](TControl*) { ValNameLstBxClickCheck(); };
  TemplatePaintBx->OnPaint = [this](TControl*) { TemplatePaintBxPaint(); };
  TemplatePaintBx->OnMouseDown = [this](TControl*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
    if (button == mbLeft) TemplatePaintBxMouseDown(x, y);
  };
  TemplatePaintBx->OnDragOver = [this](TControl*, TPersistent* source, int32_t x, int32_t y, TDragState,
                                       bool& accept) {
    // Accepts only drags that began in this area; anything else dragged over it is refused.
    accept = source == TemplatePaintBx;
    if (accept) TemplatePaintBxDragOver(x, y, accept);
  };
  TemplatePaintBx->OnDragDrop = [this](TControl*, TPersistent* source, int32_t x, int32_t y) {
    if (source == TemplatePaintBx) TemplatePaintBxDragDrop(x, y);
  };
  TemplatePaintBx->OnEndDrag = [this](TControl*, TControl*, int32_t, int32_t) { TemplatePaintBxEndDrag(); };
  // Painting reads the scroll position itself, so scrolling needs a repaint but no new layout.
  TemplateScrollBar->OnChange = [this](TControl*) { TemplatePaintBx->Invalidate(); };
  LayoutTemplate();
}

// Measures with whatever font the canvas holds; LayoutTemplate assigns the paint box's font before
// it passes this on.
int32_t TImportCSVForm::TextWidth(const std::string& text) {
  return TemplatePaintBx->Canvas().MeasureTextWidth(text);
}

// Converts between window and layout coordinates: mouse handlers add it, painting subtracts it. At
// position 40 a click at x = 10 means layout x = 50, and a box at 50 is painted at 10. A hidden
// bar counts as 0, whatever position it holds.
int32_t TImportCSVForm::ScrollPosition() const {
  return TemplateScrollBar->Visible() ? TemplateScrollBar->Position() : 0;
}

void TImportCSVForm::ValNameLstBxClickCheck() {
  for (size_t i = 0; i < Dialog.Ticked.size(); ++i) Dialog.Ticked[i] = ValNameLstBx->Checked(int32_t(i));
  // The model has to take in the ticks before the layout reads its selection and sample.
  Dialog.TicksChanged();
  LayoutTemplate();
}

void TImportCSVForm::LayoutTemplate() {
  TCanvas& canvas = TemplatePaintBx->Canvas();
  canvas.Font().Assign(&TemplatePaintBx->Font());
  // "Wg" covers both a capital's height and a descender. The 2 extra pixels leave one above and
  // one below the text: a text height of 14 gives boxes of 16, and the layout function is passed
  // the 14.
  boxHeight_ = canvas.MeasureTextHeight("Wg") + 2;
  boxes_ = LayoutCsvTemplate(Dialog.Selection, boxHeight_ - 2, [this](const std::string& t) { return TextWidth(t); });
  layoutWidth_ = CsvLayoutWidth(boxes_);
  const int32_t width = TemplatePaintBx->Width();
  if (width < layoutWidth_) {
    // The range ends where the layout's right edge meets the area's: a layout of 500 in a width of
    // 364 scrolls from 0 to 136. Each new layout starts again at the left.
    TemplateScrollBar->SetParams(0, 0, layoutWidth_ - width);
    // At a width of 364 an arrow click moves 36 pixels and a page 327, so part of the old view
    // stays visible. The lower bound of 1 keeps a very narrow area scrollable.
    TemplateScrollBar->SetSmallChange(int16_t(std::max(1, width / 10)));
    TemplateScrollBar->SetLargeChange(int16_t(std::max(1, width * 9 / 10)));
    TemplateScrollBar->SetVisible(true);
  } else {
    TemplateScrollBar->SetParams(0, 0, 0);
    TemplateScrollBar->SetVisible(false);
  }
  SampleMemo->SetCaption(Dialog.Sample());
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetEnabled(Dialog.OkEnabled());
  TemplatePaintBx->Invalidate();
}

// Paints from back to front: background, layout frame, boxes, drop mark, outer border. Each step
// may cover the ones before it, so the order matters.
void TImportCSVForm::TemplatePaintBxPaint() {
  TCanvas& canvas = TemplatePaintBx->Canvas();
  const TRect client = TemplatePaintBx->GetClientRect();
  const int32_t shift = ScrollPosition();
  canvas.Brush().ApplyColor(clBtnFace);
  canvas.FillRectangle(client);
  canvas.Brush().ApplyColor(kAddrBtnShadow);
  canvas.FrameRectangle(TRect{6 - shift, 6, layoutWidth_ - 6 - shift, 6 * boxHeight_ + 34});
  // Boxes date from the last layout while names come live from the model; the smaller count keeps
  // both indexes in range.
  const int32_t count = int32_t(std::min(boxes_.size(), Dialog.Selection.Names.size()));
  for (int32_t i = 0; i < count; ++i) {
    const TCsvBox& box = boxes_[size_t(i)];
    const TRect r{box.Left - shift, box.Top, box.Left - shift + box.Width, box.Top + box.Height};
    const bool dragged = i == dragged_;
    canvas.Brush().ApplyColor(dragged ? kAddrHighlight : clWindow);
    canvas.FillRectangle(r);
    canvas.Brush().ApplyColor(kAddrBtnShadow);
    canvas.FrameRectangle(r);
    // Framing changed the brush, and text output fills its background with the brush colour, so
    // the box's colour is set again.
    canvas.Brush().ApplyColor(dragged ? kAddrHighlight : clWindow);
    canvas.Font().ApplyColor(dragged ? kAddrHighlightText : kAddrWindowText);
    canvas.TextOutAnsi(r.Left + 2, r.Top + 1, Dialog.Selection.Names[size_t(i)]);
  }
  if (targetShown_) {
    const TRect mark{target_.MarkX - shift, target_.MarkTop, target_.MarkX - shift + 2, target_.MarkBottom};
    // Inverting keeps the mark visible over both boxes and background. As the background is filled
    // anew in each paint, the mark is inverted once and not cancelled by a second pass.
    gdi::InvertRect(canvas.ReadyHandle(), &mark);
  }
  // Uses the unscrolled rectangle and comes last, so the border stays put and covers boxes that
  // run past the edge.
  DrawFrame3D(canvas, client, kAddrBtnShadow, kAddrBtnHighlight);
}

void TImportCSVForm::TemplatePaintBxMouseDown(int32_t x, int32_t y) {
  pressed_ = -1;
  // A single column has nothing to be reordered against, so no drag begins.
  if (Dialog.Selection.Names.size() < 2) return;
  const int32_t lx = x + ScrollPosition();
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const TCsvBox& b = boxes_[i];
    // Left and top edges belong to the box, right and bottom edges do not: a box at 10 with width
    // 50 takes x from 10 to 59, so touching boxes never both match.
    if (lx >= b.Left && lx < b.Left + b.Width && y >= b.Top && y < b.Top + b.Height) {
      pressed_ = int32_t(i);
      dragged_ = pressed_;
      targetShown_ = false;
      // The drag state is set beforehand because drag events depend on it. False delays the drag
      // until the mouse has moved a little.
      TemplatePaintBx->BeginDrag(false);
      return;
    }
  }
}

void TImportCSVForm::TemplatePaintBxDragOver(int32_t x, int32_t y, bool& accept) {
  accept = dragged_ >= 0;
  if (!accept) return;
  const TCsvDropTarget target = CsvDropTargetAt(boxes_, boxHeight_, x + ScrollPosition(), y);
  // Drag-over events arrive continually; repainting only when the target changes avoids flicker.
  if (targetShown_ && target.Line == target_.Line && target.Position == target_.Position) return;
  target_ = target;
  targetShown_ = true;
  TemplatePaintBx->Invalidate();
}

void TImportCSVForm::TemplatePaintBxDragDrop(int32_t x, int32_t y) {
  if (dragged_ < 0 || size_t(dragged_) >= Dialog.Selection.Names.size()) return;
  // The target is worked out from the drop point itself instead of relying on the one last shown.
  const TCsvDropTarget target = CsvDropTargetAt(boxes_, boxHeight_, x + ScrollPosition(), y);
  DropCsvColumn(Dialog.Selection, size_t(dragged_), target);
  targetShown_ = false;
  // The column order has changed, so the boxes, the sample and the OK button's state are all
  // renewed.
  LayoutTemplate();
}

// Runs after a completed drop as well as after a cancelled drag, so the highlight and the mark are
// cleared in both cases.
void TImportCSVForm::TemplatePaintBxEndDrag() {
  dragged_ = -1;
  pressed_ = -1;
  targetShown_ = false;
  TemplatePaintBx->Invalidate();
}

// ---- The views ----

void TAddressBookWindows::RunManager(TAddressBookManager& manager) {
  RunAddressForm(new TManageAddrBookFrm(nullptr, manager));
}

bool TAddressBookWindows::RunEditor(TAddressBookEditor& editor) {
  return RunAddressForm(new TEditAddrBookFrm(nullptr, editor));
}

bool TAddressBookWindows::RunEntryDialog(TAddressEntryDialog& dialog) {
  return RunAddressForm(new TEditAddrForm(nullptr, dialog));
}

bool TAddressBookWindows::RunCsvDialog(TCsvImportDialog& dialog) {
  return RunAddressForm(new TImportCSVForm(nullptr, dialog));
}

// Returns false on cancel and leaves the caller's chosen name untouched.
bool TAddressBookWindows::ChooseNewBookFile(const std::string& folder, const std::string& proposed,
                                            std::string& chosen) {
  TSaveDialog dialog(nullptr);
  dialog.SetTitle("Create New Address Book");
  dialog.SetFilter("Text Files (*.txt)|*.txt");
  // The dialog itself asks before an existing file is picked and insists on an existing folder.
  dialog.SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoReadOnlyReturn);
  dialog.SetInitialDir(folder);
  dialog.SetFileName(proposed);
  if (!dialog.Execute()) return false;
  chosen = dialog.GetFileName();
  return true;
}

bool TAddressBookWindows::ChooseCsvFile(std::string& chosen) {
  TOpenDialog dialog(nullptr);
  dialog.SetTitle("Open CSV File");
  dialog.SetDefaultExt("csv");
  dialog.SetFilter("Comma Separated Values Files (*.csv)|*.csv");
  // Unlike the dialog for a new book, this one accepts only a file that exists.
  dialog.SetOptions(ofHideReadOnly | ofPathMustExist | ofFileMustExist);
  if (!dialog.Execute()) return false;
  chosen = dialog.GetFileName();
  return true;
}

void TAddressBookWindows::OpenFolder(const std::string& folder) { ShowFolderInFileManager(folder); }

void InstallAddressBookWindows() {
  // A second call must do nothing; otherwise this file's own object would be recorded as the views
  // to restore.
  if (installedAddressWindows) return;
  installedAddressWindows = new TAddressBookWindows;
  viewsBeforeAddressWindows = SetAddressBookViews(installedAddressWindows);
}

void UninstallAddressBookWindows() {
  if (!installedAddressWindows) return;
  // The earlier views return only if these are still the current ones, so views set later by
  // others stay in place. This happens before the delete, so the address books are not left
  // pointing at a freed object.
  if (AddressBookViews() == installedAddressWindows) SetAddressBookViews(viewsBeforeAddressWindows);
  delete installedAddressWindows;
  installedAddressWindows = nullptr;
  viewsBeforeAddressWindows = nullptr;
}

// Having no book and cancelling the choice both give an empty list, so the caller cannot tell them
// apart. Otherwise the result holds just the address texts, without titles, in the order of the
// chosen list.
std::vector<std::string> ChooseAddressesToInsert() {
  std::vector<std::string> addresses;
  if (!EnsureAddressBooks()) return addresses;
  TEnvAddressList chosen;
  if (!ChooseAddresses("", chosen, true)) return addresses;
  for (const TEnvAddress& entry : chosen) addresses.push_back(entry.Address);
  return addresses;
}

}  // namespace qv
