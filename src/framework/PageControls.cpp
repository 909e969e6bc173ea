// Tab controls, page controls and tab sheets.
#include "framework/PageControls.h"

#include <algorithm>

#include "foundation/FormReader.h"
#include "foundation/Themes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// Keeps tab texts and item data in the system tab control's window and builds switchable pages on
// top of them. TTabStrings turns list operations into messages sent by TTabControl::Send, and a
// changed text, insertion or deletion ends in TabsChanged, which lays out rows and children again.
// A sheet joins through SetPageControl, which places it in pages_ and, if its tab may show,
// inserts a tab. A click comes in through CNNotify and runs Change, which switches the page before
// OnChange fires. The window's tabs must stay in step with pages_ and tabShowing_, because tab
// indices are counted from those two.
constexpr int32_t kTabTextBufferSize = 4096;

}  // namespace

// ---- TTabStrings ----------------------------------------------------------------------------

std::string TTabStrings::Get(int32_t index) const {
  char buffer[kTabTextBufferSize] = {};
  win::TCITEMA item;
  item.mask = win::TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = kTabTextBufferSize;
  if (!control_->Send(win::TCM_GETITEMA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                      reinterpret_cast<LPARAM>(&item)))
    return {};
  return buffer;
}

int32_t TTabStrings::GetCount() const {
  return static_cast<int32_t>(control_->Send(win::TCM_GETITEMCOUNT));
}

void* TTabStrings::GetObject(int32_t index) const {
  win::TCITEMA item;
  item.mask = win::TCIF_PARAM;
  if (!control_->Send(win::TCM_GETITEMA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                      reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<void*>(item.lParam);
}

// The text is taken by value because the item structure wants a writable pointer. A new text can
// change a tab's width and so the number of rows, hence the TabsChanged at the end.
void TTabStrings::Put(int32_t index, std::string s) {
  win::TCITEMA item;
  item.mask = win::TCIF_TEXT;
  item.pszText = s.data();
  control_->Send(win::TCM_SETITEMA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                 reinterpret_cast<LPARAM>(&item));
  control_->TabsChanged();
}

// Item data does not affect the layout, so unlike Put this does not call TabsChanged.
void TTabStrings::PutObject(int32_t index, void* object) {
  win::TCITEMA item;
  item.mask = win::TCIF_PARAM;
  item.lParam = reinterpret_cast<LPARAM>(object);
  control_->Send(win::TCM_SETITEMA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                 reinterpret_cast<LPARAM>(&item));
}

// The mask covers the text alone, so a tab inserted here has no item data of its own until
// PutObject sets it.
void TTabStrings::Insert(int32_t index, std::string s) {
  win::TCITEMA item;
  item.mask = win::TCIF_TEXT;
  item.pszText = s.data();
  control_->Send(win::TCM_INSERTITEMA, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                 reinterpret_cast<LPARAM>(&item));
  control_->TabsChanged();
}

void TTabStrings::Delete(int32_t index) {
  control_->Send(win::TCM_DELETEITEM, static_cast<WPARAM>(static_cast<intptr_t>(index)));
  control_->TabsChanged();
}

void TTabStrings::Clear() {
  control_->Send(win::TCM_DELETEALLITEMS);
  control_->TabsChanged();
}

// While updating is true, TabsChanged returns at once and the window does not redraw, so a batch
// of changes costs one layout. The flag has to be cleared before the closing TabsChanged, or that
// call would do nothing.
void TTabStrings::SetUpdateState(bool updating) {
  control_->updating_ = updating;
  control_->Send(win::WM_SETREDRAW, updating ? 0 : 1);
  if (!updating) {
    control_->Invalidate();
    control_->TabsChanged();
  }
}

// ---- TTabControl ----------------------------------------------------------------------------

const TClassInfo& TTabControl::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TTabControl::FontProp, &TTabControl::SetFontProp>("Font"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
      Prop<&TTabControl::TabsProp, &TTabControl::SetTabsProp>("Tabs"),
      Prop<&TTabControl::OnChange>("OnChange"),
  };
  static const TClassInfo info = ClassInfoOf<TTabControl, TWinControl>("TTabControl", props);
  return info;
}

const TMessageTable& TTabControl::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_DESTROY, TTabControl, WMDestroy),
      QV_MESSAGE(win::WM_SIZE, TTabControl, WMSize),
      QV_MESSAGE(CM_FONTCHANGED, TTabControl, CMFontChanged),
      QV_MESSAGE(CM_SYSCOLORCHANGE, TTabControl, CMSysColorChange),
      QV_MESSAGE(CN_NOTIFY, TTabControl, CNNotify),
  };
  // Chaining to the base table lets messages not listed here reach the TWinControl handlers.
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

TTabControl::TTabControl(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetControlStyle(csAcceptsControls | csDoubleClicks);
  canvas_.SetControl(this);
  tabs_ = std::make_unique<TTabStrings>(this);
}

TTabControl::~TTabControl() {
  canvas_.SetControl(nullptr);
  savedTabs_.reset();
}

void TTabControl::SetTabs(TStrings* strings) {
  if (strings) tabs_->Assign(*strings);
  else tabs_->Clear();
}

void TTabControl::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

// Const getters come through here too, so even reading the tab count can create the window; the
// const_cast is there for that. Code that must not create one tests HandleAllocated first. Without
// a window the result is 0.
LRESULT TTabControl::Send(uint32_t msg, WPARAM wParam, LPARAM lParam) const {
  auto* self = const_cast<TTabControl*>(this);
  self->HandleNeeded();
  if (!HandleAllocated()) return 0;
  return win::SendMessageA(Handle(), msg, wParam, lParam);
}

int32_t TTabControl::TabIndex() const { return static_cast<int32_t>(Send(win::TCM_GETCURSEL)); }

void TTabControl::SetTabIndex(int32_t index) {
  Send(win::TCM_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index)));
}

TRect TTabControl::GetDisplayRect() {
  TRect rect = GetClientRect();
  Send(win::TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&rect));
  rect.Top += 2;
  return rect;
}

// The rectangle passed in is overwritten, so children aligned to the client area fill the space
// under the tab rows instead of the whole control.
void TTabControl::AlignControls(TControl* control, TRect& rect) {
  rect = GetDisplayRect();
  TWinControl::AlignControls(control, rect);
}

void TTabControl::TabsChanged() {
  if (updating_) return;
  if (HandleAllocated()) {
    // WM_SIZE carries the height in the high word and the width in the low word: the initial 289
    // by 193 gives (193 << 16) | 289, or 0x00C10121. The mask keeps the width out of the height's
    // half. The size is the current one, so the window only recomputes its rows.
    const auto size = static_cast<LPARAM>((static_cast<uint32_t>(Height()) << 16) |
                                          (static_cast<uint32_t>(Width()) & 0xFFFF));
    win::SendMessageA(Handle(), win::WM_SIZE, win::SIZE_RESTORED, size);
  }
  Realign();
}

void TTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TTabControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  InheritSystemClass(params, win::kTabControlClassName);
  // With TCS_MULTILINE the tabs wrap into rows, so the display area depends on the texts and the
  // width. TCS_FOCUSNEVER keeps a click on a tab from taking the focus.
  params.Style |= win::WS_CLIPCHILDREN | win::TCS_HOTTRACK | win::TCS_MULTILINE |
                  win::TCS_FOCUSNEVER;
  // Without these two class styles a resize does not repaint everything by itself; WMSize asks for
  // the redraw instead.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
  params.WindowClass.style |= win::CS_DBLCLKS;
}

void TTabControl::CreateWnd() {
  TWinControl::CreateWnd();
  if (savedTabs_ && HandleAllocated()) {
    // Moving the list out leaves savedTabs_ empty, so a copy is restored only once.
    const std::unique_ptr<TStringList> saved = std::move(savedTabs_);
    tabs_->Assign(*saved);
  }
}

// HandleAllocated is tested first because GetCount would otherwise create a window just to count
// its tabs.
void TTabControl::DestroyWnd() {
  // The tabs live in the window: a copy with their item data bridges the re-creation.
  if (HandleAllocated() && tabs_->GetCount() > 0) {
    auto saved = std::make_unique<TStringList>();
    saved->Assign(*tabs_);
    savedTabs_ = std::move(saved);
  }
  TWinControl::DestroyWnd();
}

// The focus is taken off the control or a child inside it before the window goes.
void TTabControl::WMDestroy(TMessageRecord& message) {
  const win::HWND focus = win::GetFocus();
  if (HandleAllocated() && focus && (focus == Handle() || win::IsChild(Handle(), focus)))
    win::SetFocus(win::HWND());
  Inherited(ClassMessages(), message);
}

void TTabControl::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (HandleAllocated())
    win::RedrawWindow(Handle(), nullptr, gdi::HRGN(), win::RDW_ERASE | win::RDW_INVALIDATE);
}

// A font of another height moves the tab rows, so a WM_SIZE is run through the control's own
// handlers, which also brings the redraw in WMSize.
void TTabControl::CMFontChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (HandleAllocated()) Perform(win::WM_SIZE, 0, 0);
}

void TTabControl::CMSysColorChange(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!(ComponentState() & csLoading) && HandleAllocated())
    win::SendMessageA(Handle(), win::WM_SYSCOLORCHANGE, 0, 0);
}

void TTabControl::CNNotify(TMessageRecord& message) {
  // TCN_SELCHANGING is left alone: a change of tab cannot be refused.
  const auto* header = reinterpret_cast<const win::NMHDR*>(message.LParam);
  // The notification comes after the selection has moved, so TabIndex already gives the new tab
  // when Change runs.
  if (header && header->code == win::TCN_SELCHANGE) Change();
}

// ---- TTabSheet ------------------------------------------------------------------------------

const TClassInfo& TTabSheet::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TTabSheet::CaptionProp, &TTabSheet::SetCaptionProp>("Caption"),
      Prop<&TTabSheet::PageIndexProp, &TTabSheet::SetPageIndexProp>("PageIndex"),
      Prop<&TTabSheet::TabVisible, &TTabSheet::SetTabVisible>("TabVisible"),
  };
  static const TClassInfo info = ClassInfoOf<TTabSheet, TWinControl>("TTabSheet", props);
  return info;
}

const TMessageTable& TTabSheet::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_TEXTCHANGED, TTabSheet, CMTextChanged),
  };
  static const TMessageTable table = MessageTableOf<TWinControl>(entries);
  return table;
}

// A sheet starts hidden and is shown when ChangeActivePage makes it the active page.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  SetAlign(alClient);
  SetControlStyle(ControlStyle() | csAcceptsControls | csParentBackground);
  SetVisible(false);
}

// Leaving the page control here keeps pages_ and activePage_ from pointing at a destroyed sheet.
TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

// The sheet leaves its old page control first and gets its new parent before AddPage, because
// inserting the tab can make the sheet the active page at once. With nullptr it ends up with
// neither parent nor page control.
void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl_ == pageControl) {
    if (pageControl && Parent() != pageControl) SetParent(pageControl);
    return;
  }
  if (pageControl_) pageControl_->RemovePage(this);
  SetParent(pageControl);
  if (pageControl) pageControl->AddPage(this);
}

// tabVisible_ is the wish and tabShowing_ the fact. Outside a page control only the wish is
// stored, and AddPage acts on it later.
void TTabSheet::SetTabVisible(bool value) {
  if (value == tabVisible_) return;
  tabVisible_ = value;
  SetTabShowing(value);
}

void TTabSheet::SetTabShowing(bool showing) {
  // Only a sheet of a page control has a tab to show.
  if (showing == tabShowing_ || !pageControl_) return;
  if (showing) {
    // The flag goes up before the insertion because GetTabIndex gives -1 for a sheet whose tab is
    // not showing.
    tabShowing_ = true;
    pageControl_->InsertTab(this);
  } else {
    // The tab index is still valid while the tab is deleted.
    pageControl_->DeleteTab(this);
    tabShowing_ = false;
  }
}

// With pages A, B and C where B's tab is hidden, C gets 1, since only A is counted before it, and
// B gets -1. GetPageIndex counts hidden ones as well and gives 2 for C.
int32_t TTabSheet::GetTabIndex() const {
  if (!tabShowing_ || !pageControl_) return -1;
  int32_t index = 0;
  for (const TTabSheet* sheet : pageControl_->pages_) {
    if (sheet == this) return index;
    if (sheet->tabShowing_) ++index;
  }
  return -1;
}

int32_t TTabSheet::GetPageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int32_t>(it - pages.begin());
}

void TTabSheet::ReadState(TReader& reader) {
  TWinControl::ReadState(reader);
  // A sheet read from a form description joins the pages here when the reader's parent is a page
  // control.
  if (auto* pageControl = dynamic_cast<TPageControl*>(reader.Parent())) SetPageControl(pageControl);
}

void TTabSheet::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  if (!ThemesActive()) params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TTabSheet::CMTextChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Without a showing tab there is no index to write to; the caption is then picked up when
  // InsertTab runs.
  if (tabShowing_ && pageControl_) pageControl_->UpdateTabText(this);
}

// ---- TPageControl ---------------------------------------------------------------------------

const TClassInfo& TPageControl::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TPageControl::ActivePageProp, &TPageControl::SetActivePageProp>("ActivePage"),
  };
  static const TClassInfo info = ClassInfoOf<TPageControl, TTabControl>("TPageControl", props);
  return info;
}

const TMessageTable& TPageControl::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_DIALOGKEY, TPageControl, CMDialogKey),
  };
  static const TMessageTable table = MessageTableOf<TTabControl>(entries);
  return table;
}

TPageControl::TPageControl(TComponent* owner) : TTabControl(owner) {
  SetControlStyle(csOpaque | csDoubleClicks);
}

// The sheets' back pointers are cleared so that a sheet destroyed later does not call RemovePage
// on a page control that is gone.
TPageControl::~TPageControl() {
  for (TTabSheet* sheet : pages_) {
    sheet->pageControl_ = nullptr;
    sheet->tabShowing_ = false;
  }
  pages_.clear();
  activePage_ = nullptr;
}

// The sheet must be in pages_ with its pageControl_ set before the tab is shown, because
// GetTabIndex needs both. New sheets go to the end.
void TPageControl::AddPage(TTabSheet* sheet) {
  pages_.push_back(sheet);
  sheet->pageControl_ = this;
  if (sheet->TabVisible()) sheet->SetTabShowing(true);
}

void TPageControl::RemovePage(TTabSheet* sheet) {
  const auto it = std::find(pages_.begin(), pages_.end(), sheet);
  if (it == pages_.end()) return;
  // A window being taken down is not made again just to drop a tab.
  if (sheet->tabShowing_ && HandleAllocated() && !(ComponentState() & csDestroying)) {
    // The index is asked for while the sheet is still listed and marked as showing; after the
    // lines below it would be -1.
    Tabs()->Delete(sheet->GetTabIndex());
  }
  sheet->tabShowing_ = false;
  sheet->pageControl_ = nullptr;
  pages_.erase(std::find(pages_.begin(), pages_.end(), sheet));
  // No other sheet is chosen in its place; the page control is left without an active page.
  if (activePage_ == sheet) activePage_ = nullptr;
}

void TPageControl::InsertTab(TTabSheet* sheet) {
  Tabs()->InsertObject(sheet->GetTabIndex(), sheet->GetCaption(), sheet);
  UpdateActivePage();
}

void TPageControl::DeleteTab(TTabSheet* sheet) {
  Tabs()->Delete(sheet->GetTabIndex());
  UpdateActivePage();
}

void TPageControl::UpdateTabText(TTabSheet* sheet) {
  Tabs()->Put(sheet->GetTabIndex(), sheet->GetCaption());
}

void TPageControl::UpdateActivePage() {
  const int32_t index = TabIndex();
  // With no tab selected the active page stays as it was. The cast relies on each tab's item data
  // being its sheet, as InsertTab stores it.
  if (index >= 0) SetActivePage(static_cast<TTabSheet*>(Tabs()->GetObject(index)));
}

void TPageControl::SetActivePage(TTabSheet* sheet) {
  if (sheet && sheet->pageControl_ != this) return;
  ChangeActivePage(sheet);
  if (sheet) {
    const int32_t index = sheet->GetTabIndex();
    // A sheet without a showing tab can still be the active page; the selected tab then stays
    // where it was.
    if (index >= 0) SetTabIndex(index);
  }
}

int32_t TPageControl::ActivePageIndex() const {
  return activePage_ ? activePage_->GetPageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int32_t index) {
  if (TTabSheet* sheet = GetPage(index)) SetActivePage(sheet);
}

TTabSheet* TPageControl::GetPage(int32_t index) const {
  if (index < 0 || index >= PageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

void TPageControl::ChangeActivePage(TTabSheet* sheet) {
  if (activePage_ == sheet) return;
  TForm* form = FindParentForm(this);
  TTabSheet* old = activePage_;
  // The focus inside the old page moves to the page itself first, so hiding it takes the
  // focus along to the new one.
  if (form && old && form->ActiveControl() && old->ContainsControl(form->ActiveControl()))
    form->SetActiveControl(old);
  // The new page is shown before the old one is hidden, so that CanFocus below can succeed and the
  // focus has somewhere to go.
  if (sheet) {
    sheet->BringToFront();
    sheet->SetVisible(true);
  }
  if (form && old && form->ActiveControl() == old) {
    // The page control itself takes the focus when there is no new page or it cannot be focused.
    if (sheet && sheet->CanFocus()) form->SetActiveControl(sheet);
    else form->SetActiveControl(this);
  }
  if (old) old->SetVisible(false);
  activePage_ = sheet;
  // The focus goes on from the page to a control inside it, but only if the page received it
  // above; a focus elsewhere on the form is not disturbed.
  if (form && sheet && form->ActiveControl() == sheet) sheet->SelectFirst();
}

// The page is switched first, so an OnChange handler already sees the new ActivePage.
void TPageControl::Change() {
  UpdateActivePage();
  TTabControl::Change();
}

void TPageControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  (void)root;
  // Children are reported in page order, the order that decides the tab indices.
  for (TTabSheet* sheet : pages_) proc(sheet);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward, bool visibleOnly) const {
  const auto count = static_cast<int32_t>(pages_.size());
  if (count == 0) return nullptr;
  const auto it = std::find(pages_.begin(), pages_.end(), current);
  int32_t start = static_cast<int32_t>(it - pages_.begin());
  // For a sheet not in the list the start is chosen so that the first step lands on page 0 going
  // forward and on the last page going back.
  if (it == pages_.end()) start = forward ? count - 1 : 0;
  int32_t i = start;
  do {
    // Adding count before subtracting keeps the remainder from going negative: with three pages,
    // back from 0 is (0 + 3 - 1) % 3 = 2. The start is tested last, which is how current can be
    // returned and how the loop ends.
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* sheet = pages_[static_cast<size_t>(i)];
    if (!visibleOnly || sheet->TabVisible()) return sheet;
  } while (i != start);
  return nullptr;
}

void TPageControl::SelectNextPage(bool forward) {
  TTabSheet* page = FindNextPage(activePage_, forward, true);
  if (!page || page == activePage_) return;
  SetTabIndex(page->GetTabIndex());
  // Selecting a tab from code sends no notification, so the page switch and OnChange are triggered
  // by hand.
  Change();
}

void TPageControl::CMDialogKey(TMessageRecord& message) {
  if ((message.WParam & 0xFFFF) == VK_TAB && win::GetKeyState(VK_CONTROL) < 0) {
    // GetKeyState is negative while a key is down, so the step goes forward unless Shift is held.
    // The key counts as handled even when there is no other page to go to.
    SelectNextPage(win::GetKeyState(VK_SHIFT) >= 0);
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

// ---- Registration ---------------------------------------------------------------------------

std::span<const TClassInfo* const> PageControlClasses() {
  static const TClassInfo* const classes[] = {&TTabControl::StaticClass(),
                                              &TPageControl::StaticClass(),
                                              &TTabSheet::StaticClass()};
  return classes;
}

}  // namespace qv
