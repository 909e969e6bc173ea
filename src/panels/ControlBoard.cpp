// TControlBoard: the board's controls, arranging, the page buttons and commands, showing and
// refreshing pages, and the seams that put it into the program.
#include "panels/ControlBoard.h"

#include <algorithm>
#include <map>

#include "document/editing/DocPasses.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Sections.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "foundation/Resample.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "panels/BoardNavPages.h"
#include "panels/BookmarkPanel.h"
#include "panels/ClipLibPanel.h"
#include "panels/ClipLibrary.h"
#include "panels/DocMap.h"
#include "panels/HyperBox.h"
#include "panels/IndexPanel.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/Window.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandShell.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"
#include "shell/ViewWindowCommands.h"

namespace qv {

namespace {

// Commands the board runs that have no name of their own in the command table.
constexpr int32_t kEndMouseMode = 700;  // ends the Format Picker (and any mouse mode)
constexpr int32_t kSettingsGlyph = 1000000025, kCloseGlyph = 1000000026;
constexpr uint32_t kHighlightBoard = 2;  // the personalisation's highlight bit of the board
constexpr TColorRef kTitleColor = 0x800000;  // navy

TControlBoard* gBoard = nullptr;

TColorRef PanelBackColor() { return ToolbarColors().BackColor; }

int32_t ScreenWidth() { return MainScreenRect().Width(); }

}  // namespace

// ---- Tables and rules ----

const TBoardCommandTable& BoardPageCommands() {
  static const TBoardCommandTable table = {{
      {6582, 6583, 6570, 6571, 6575, 6580, 6581},             // Headings
      {cmd::NewBookmarkAlias, 4532, 4533, 4536, 4534, 4535, 4530},  // Bookmarks
      {cmd::NewIndexEntryAlias, 5305, 5310, 5303, 5315, 5316, 5320},  // Index
      {15670, 15664, 15662, 15663, 15661, 0, 0},               // Sections
      {9600, 9601, 9610, 9609, 9625, 9615, 9620},              // Styles
      {9332, 9333, 9334, 9335, 9331, 9330, 0},                 // Lists
      {17000, 17001, 17002, 17005, 0, 0, 0},                   // Reveal formatting
      {5350, 5351, 5352, 5353, 5354, 5355, 0},                 // Selection
      {15800, 706, 15810, 15820, 15835, 15830, 15825},         // Format Palette
      {5200, 5210, 5212, 5205, 5213, 5250, 5215},              // Clip Library
  }};
  return table;
}

std::vector<int32_t> BoardPageCommandRow(int32_t page) {
  std::vector<int32_t> row;
  if (page < 0 || page >= kBoardPageCount) return row;
  for (int32_t id : BoardPageCommands()[static_cast<size_t>(page)]) {
    if (id == 0) break;
    row.push_back(id);
  }
  return row;
}

int32_t ControlBoardMinWidth() {
  const TToolbarMetrics& m = ToolbarMetrics();
  return 7 * (m.ButtonSize + m.Spacing) + m.Spacing + 2;
}

int32_t ControlBoardWidth(int32_t screenWidth, int32_t widthEx) {
  return std::min(screenWidth / 2, ControlBoardMinWidth() + std::max(0, widthEx));
}

TPageButtonPlan PlanPageButtons(int32_t count, int32_t width, int32_t buttonSize, int32_t spacing) {
  TPageButtonPlan plan;
  const int32_t step = std::max(1, buttonSize + spacing);
  plan.PerRow = std::max(1, (width - spacing - 2) / step);
  plan.Rows = count > 0 ? (count + plan.PerRow - 1) / plan.PerRow : 0;
  plan.PerRowBalanced = plan.Rows > 0 ? (count + plan.Rows - 1) / plan.Rows : 0;
  plan.BarWidth = step * plan.PerRowBalanced + spacing + 2;
  return plan;
}

bool BoardPageDisabled(int32_t page) {
  return page < 0 || page >= kBoardPageCount || (Options().View.DisabledControlBoardTabs & (1u << page)) != 0;
}

TControlBoard* ControlBoard() { return gBoard; }

namespace {
std::map<const TDoc*, TBoardDocState>& DocStates() {
  static std::map<const TDoc*, TBoardDocState> states;
  return states;
}
}  // namespace

TBoardDocState& BoardDocState(TDoc& doc) {
  auto& states = DocStates();
  if (states.size() > 8) {
    const std::vector<TDoc*> open = CommandShell().Documents();
    std::erase_if(states, [&](const auto& entry) {
      return entry.first != &doc && std::find(open.begin(), open.end(), entry.first) == open.end();
    });
  }
  return states[&doc];
}

bool BoardSectionsPageCurrent() {
  return Options().View.ControlBoardTab == bpSections && !BoardPageDisabled(bpSections);
}

void ShowBoardPage(int32_t page) {
  if (page < 0 || page >= kBoardPageCount) return;
  TViewOptions& v = Options().View;
  v.ControlBoard = true;
  v.DisabledControlBoardTabs = static_cast<uint16_t>(v.DisabledControlBoardTabs & ~(1u << page));
  if (gBoard) {
    gBoard->Arrange();
    gBoard->ShowPage(page);
  }
  v.ControlBoardTab = static_cast<uint8_t>(page);
  CommandShell().InvalidateUI();
}

TDocPos BoardUserCaret(const TDoc& doc) { return doc.PreviewState != 0 ? doc.PreviewSavedCaret : doc.Caret; }

void RememberBoardSection(TDoc& doc, TSection* section) {
  TBoardDocState& state = BoardDocState(doc);
  const TDocPos caret = BoardUserCaret(doc);
  state.PanelSection = HandleOf(section);
  state.PanelSectionCaretPar = caret.Par;
  state.PanelSectionCaretOffset = caret.Offset;
}

void RememberBoardTable(TDoc& doc, const TDocRange& table) { BoardDocState(doc).SelectedTable = table; }

// ---- TControlBoard ----

const TClassInfo& TControlBoard::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TControlBoard, TCustomControl>("TControlBoard");
  return info;
}

TControlBoard::TControlBoard(TComponent* owner) : TCustomControl(owner) {
  gBoard = this;
  SetColor(PanelBackColor());
  TMainForm* main = GetMainForm();
  if (main) SetPopupMenu(main->ResourcePopupMenu("CBOARD"));
  const TToolbarMetrics& m = ToolbarMetrics();

  Title = new TLabel(this);
  Title->SetCaption("Control Board");
  Title->Font().ApplyPointSize(10);
  Title->Font().ApplyColor(kTitleColor);
  Title->Font().ApplyStyleBits(fsBold);
  Title->SetLeft(ScaleForDpi(5));
  Title->SetTop(ScaleForDpi(4));
  Title->SetParent(this);

  auto makeButton = [&](int32_t glyph, const char* hint) {
    auto* button = new TCommandBarButton(this);
    button->SetBounds(0, 0, m.ButtonSize, m.ButtonSize);
    button->ImageIndex = std::max(ToolbarImageIndex(glyph), 0);
    button->ImageWidth = m.ImageSize;
    button->ImageHeight = m.ImageSize;
    button->SetHint(hint);
    button->SetParent(this);
    return button;
  };
  SettingsButton = makeButton(kSettingsGlyph, "Control Board settings");
  SettingsButton->OnClick = [this](TControl*) {
    TMainForm* form = GetMainForm();
    TPopupMenu* menu = form ? form->ResourcePopupMenu("CBOARD") : nullptr;
    if (!menu) return;
    TPoint corner{SettingsButton->Left(), SettingsButton->Top() + SettingsButton->Height()};
    if (HandleAllocated()) win::ClientToScreen(Handle(), corner);
    menu->PopupComponent = this;
    menu->Popup(corner.X, corner.Y);
  };
  CloseButton = makeButton(kCloseGlyph, "Close Control Board");
  CloseButton->Tag = cmd::ControlBoard;
  CloseButton->OnClick = [](TControl*) { CommandManager().ExecuteCommand(cmd::ControlBoard); };

  PageButtons = new TCommandBar(this);
  PageButtons->SetParent(this);
  PageCommands = new TCommandBar(this);
  PageCommands->SetParent(this);
  for (TBevel*& bevel : Bevels) {
    bevel = new TBevel(this);
    bevel->SetShape(bsTopLine);
    bevel->SetParent(this);
  }
  for (TPanel*& panel : panels_) {
    panel = new TPanel(this);
    panel->SetBevelOuter(bvNone);
    panel->SetVisible(false);
    panel->SetColor(PanelBackColor());
    panel->SetParent(this);
  }
  // The inner edge drags the width; a double click there closes the board.
  Edge.EdgeSizing = true;
  Edge.OnEdgeDblClick = [](TControl*) { CommandManager().ExecuteCommand(cmd::ControlBoard); };
}

TControlBoard::~TControlBoard() {
  if (gBoard == this) gBoard = nullptr;
}

int32_t TControlBoard::CurrentPage() const {
  return std::clamp<int32_t>(Options().View.ControlBoardTab, 0, kBoardPageCount - 1);
}

void TControlBoard::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool resized = width != Width() || height != Height();
  TCustomControl::SetBounds(left, top, width, height);
  if (resized) Arrange();
}

void TControlBoard::Arrange() {
  if (arranging_) return;
  if (TApp* app = Application(); app && app->Terminated()) return;
  const int32_t w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  arranging_ = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{arranging_};
  const TToolbarMetrics& m = ToolbarMetrics();
  Options().View.ControlBoardWidthEx = std::max(0, w - ControlBoardMinWidth());
  BuildPageButtons();
  Bevels[0]->SetBounds(-1, 0, w + 2, 2);
  const int32_t margin = ScaleByScreenDpi(4);
  CloseButton->SetBounds(w - CloseButton->Width() - margin, margin, CloseButton->Width(), CloseButton->Height());
  SettingsButton->SetBounds(CloseButton->Left() - margin - SettingsButton->Width(), margin, SettingsButton->Width(),
                            SettingsButton->Height());
  Bevels[1]->SetBounds(-1, PageButtons->Top() + PageButtons->Height() + 2, w + 2, 2);
  const int32_t bottom = m.ButtonSize + 2 * m.Spacing + 2;
  const int32_t top = Bevels[1]->Top() + Bevels[1]->Height() + 2;
  for (TPanel* panel : panels_) panel->SetBounds(5, top, std::max(0, w - 3 - 5), std::max(0, h - bottom - 4 - top));
  PageCommands->SetTop(h - bottom);
  Bevels[2]->SetBounds(-1, PageCommands->Top() - 2, w + 2, 2);
  shownPage_ = -1;  // shown again for the new size
  ShowPage(CurrentPage());
  Invalidate();
}

void TControlBoard::BuildPageButtons() {
  const TToolbarMetrics& m = ToolbarMetrics();
  const int32_t screen = ScreenWidth();
  const int32_t w = ControlBoardWidth(screen, Options().View.ControlBoardWidthEx);
  SetColor(PanelBackColor());
  PageButtons->SetTop(ScaleForDpi(22) + m.Spacing);
  PageButtons->SetLeft(1);
  std::vector<int32_t> ids;
  for (int32_t page = 0; page < kBoardPageCount; ++page)
    if (!BoardPageDisabled(page)) ids.push_back(kBoardPageCommandBase + page);
  const TPageButtonPlan plan = PlanPageButtons(static_cast<int32_t>(ids.size()), w, m.ButtonSize, m.Spacing);
  PageButtons->BuildFromCommands(ids, 0, 0, -1, TCommandBar::kUnlimitedRows, plan.BarWidth);
  PageButtons->SetWidth(std::max(0, w - 2));
  // Each row centred in the bar.
  const int32_t barWidth = PageButtons->Width();
  std::vector<TControl*> buttons;
  for (int32_t i = 0; i < PageButtons->GetControlCount(); ++i) buttons.push_back(PageButtons->GetControl(i));
  for (size_t first = 0; first < buttons.size();) {
    size_t last = first;
    int32_t left = buttons[first]->Left(), right = buttons[first]->Left() + buttons[first]->Width();
    while (last + 1 < buttons.size() && buttons[last + 1]->Top() == buttons[first]->Top()) {
      ++last;
      left = std::min(left, buttons[last]->Left());
      right = std::max(right, buttons[last]->Left() + buttons[last]->Width());
    }
    const int32_t shift = (barWidth - right - left) / 2;
    for (size_t k = first; k <= last; ++k) buttons[k]->SetLeft(buttons[k]->Left() + shift);
    first = last + 1;
  }
  for (TControl* button : buttons) {
    const int32_t id = button->Tag;
    button->OnClick = [this, id](TControl*) { PageButtonClick(id); };
  }
  Edge.EdgeMinWidth = ControlBoardMinWidth();
  Edge.EdgeMaxWidth = std::max(Edge.EdgeMinWidth, screen / 2);
  for (int32_t page : {static_cast<int32_t>(bpReveal), static_cast<int32_t>(bpSections)})
    if (pages_[static_cast<size_t>(page)].ClearReport) pages_[static_cast<size_t>(page)].ClearReport();
}

void TControlBoard::BuildPageCommands() {
  const int32_t width = ControlBoardMinWidth();
  PageCommands->SetLeft(1);
  PageCommands->BuildFromCommands(BoardPageCommandRow(CurrentPage()), 0, 0, -1, 1, width);
  // The menu buttons (the Format Palette's item editing, the Sections page's breaks) open
  // their menus as on the toolbars.
  AssignDropMenus(*PageCommands);
  PageCommands->SetWidth(std::max(0, width - 2));
}

void TControlBoard::ShowPage(int32_t page) {
  if (page < 0 || page >= kBoardPageCount || BoardPageDisabled(page)) return;
  TPanel* panel = panels_[static_cast<size_t>(page)];
  if (panel->Visible() && shownPage_ == page) return;
  Options().View.ControlBoardTab = static_cast<uint8_t>(page);
  if (page != bpFormatPalette && CommandShell().MouseMode() == 6) CommandManager().ExecuteCommand(kEndMouseMode);
  BuildPageCommands();
  shownPage_ = page;
  for (int32_t i = 0; i < kBoardPageCount; ++i) panels_[static_cast<size_t>(i)]->SetVisible(i == page);
  RefreshPage();
  if (TDoc* doc = CommandShell().ActiveDoc()) CancelFragmentPreview(*doc);
}

void TControlBoard::PageButtonClick(int32_t id) {
  ShowPage(id - kBoardPageCommandBase);
  FocusActiveDocumentWindow();
}

void TControlBoard::RefreshPage() {
  const int32_t page = CurrentPage();
  for (int32_t i = 0; i < PageButtons->GetControlCount(); ++i)
    if (auto* button = dynamic_cast<TCommandBarButton*>(PageButtons->GetControl(i)))
      button->SetState(button->Tag == kBoardPageCommandBase + page ? 1 : 0);
  if (!created_[static_cast<size_t>(page)]) CreatePageControl(page);
  const TBoardPageHooks& hooks = pages_[static_cast<size_t>(page)];
  if (hooks.Refresh) hooks.Refresh(CommandShell().ActiveDoc());
  PageCommands->UpdateButtons();
}

void TControlBoard::ForwardHotKeysOf(TControl* control) {
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (!windowed) return;
  windowed->ForwardHotKeys = true;
  for (int32_t i = 0; i < windowed->GetControlCount(); ++i) ForwardHotKeysOf(windowed->GetControl(i));
}

void TControlBoard::CreatePageControl(int32_t page) {
  if (page < 0 || page >= kBoardPageCount || created_[static_cast<size_t>(page)]) return;
  created_[static_cast<size_t>(page)] = true;
  TPanel& panel = *panels_[static_cast<size_t>(page)];
  TBoardPageHooks& hooks = pages_[static_cast<size_t>(page)] = MakeBoardPage(page, *this, panel);
  if (!hooks.Control) return;
  if (hooks.Control->Parent() != &panel) hooks.Control->SetParent(&panel);
  hooks.Control->SetAlign(alClient);
  panel.SetWheelTarget(hooks.WheelTarget);
  ForwardHotKeysOf(hooks.Control);
}

void TControlBoard::NoteHidden() {
  for (const TBoardPageHooks& hooks : pages_)
    if (hooks.BoardHidden) hooks.BoardHidden();
  if (HandleAllocated()) {
    const win::HWND capture = win::GetCapture();
    if (capture && (capture == Handle() || win::IsChild(Handle(), capture))) win::ReleaseCapture();
  }
}

bool TControlBoard::TakeWheel(TMessageRecord& message) {
  if (!Visible() || !HandleAllocated()) return false;
  const TPoint screen{static_cast<int16_t>(message.LParam & 0xFFFF), static_cast<int16_t>((message.LParam >> 16) & 0xFFFF)};
  const TPoint client = ScreenToClient(screen);
  if (client.X < 0 || client.Y < 0 || client.X >= Width() || client.Y >= Height()) return false;
  TPanel* panel = panels_[static_cast<size_t>(CurrentPage())];
  if (panel->WheelTarget()) panel->WheelTarget()->Perform(win::WM_MOUSEWHEEL, message.WParam, message.LParam);
  return true;
}

void TControlBoard::Paint() {
  TCanvas& canvas = Canvas();
  canvas.Brush().ApplyColor(Color());
  canvas.FillRectangle(TRect{0, 0, Width(), Height()});
  if (PersonalizeHighlight() & kHighlightBoard) DrawHighlightFrame(canvas.ReadyHandle(), Width(), Height());
}

void TControlBoard::KeyUp(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyUp(key, shift);
  if (key == VK_DELETE) FocusActiveDocumentWindow();
}

// ---- The seams ----

namespace {

class TBoardSeam final : public IControlBoardSeam {
 public:
  bool Exists() const override { return gBoard != nullptr; }
  int32_t Width() const override { return gBoard ? gBoard->Width() : 0; }
  int32_t MinWidth() const override { return ControlBoardMinWidth(); }
  void Show(TMainForm& form) override {
    const uint8_t align = Options().View.ControlBoardAlign == 4 ? alRight : alLeft;
    if (!gBoard) {
      auto* board = new TControlBoard(&form);
      board->SetVisible(false);
      board->SetWidth(ControlBoardWidth(ScreenWidth(), Options().View.ControlBoardWidthEx));
      board->SetAlign(static_cast<TAlign>(align));
      board->SetParent(&form);
    }
    if (gBoard->Align() != align) gBoard->SetAlign(static_cast<TAlign>(align));
    if (!gBoard->Visible()) {
      gBoard->Show();
      gBoard->Arrange();
    } else {
      // The current page may have been set in the options meanwhile.
      gBoard->ShowPage(gBoard->CurrentPage());
      gBoard->RefreshPage();
    }
  }
  void Hide() override {
    if (!gBoard || !gBoard->Visible()) return;
    gBoard->Hide();
    gBoard->NoteHidden();
  }
  bool Wheel(TMessageRecord& message) override { return gBoard && gBoard->TakeWheel(message); }
};

// The view commands' board calls; what it does not serve goes on to the services before it.
class TBoardViewServices final : public IViewCommandServices {
 public:
  IViewCommandServices* Previous = nullptr;
  bool ControlBoardExists() override { return gBoard != nullptr; }
  void ArrangeControlBoard() override {
    if (gBoard) gBoard->Arrange();
  }
  void ShowControlBoardPage(int32_t page) override {
    if (gBoard)
      gBoard->ShowPage(page);
    else if (!BoardPageDisabled(page))
      Options().View.ControlBoardTab = static_cast<uint8_t>(page);
  }
  void RepaintControlBoardPage() override {
    if (gBoard) gBoard->PagePanel(gBoard->CurrentPage())->Invalidate();
  }
  // "Expand All" and "Collapse All" of the report box whose menu opened last.
  void RevealFormattingCommand(int32_t id) override {
    if (auto* box = dynamic_cast<THyperBox*>(LastPopupComponent()); box && box->OnMenuCommand) box->OnMenuCommand(id);
  }
  // The Headings page's commands go to the map while the board has it.
  void DocMapCommand(int32_t id) override {
    if (TDocMap* map = BoardDocMap())
      map->DocMapCommand(id);
    else if (Previous)
      Previous->DocMapCommand(id);
  }
};

// The commands' questions to the pages, each answered by the page that owns it.
class TBoardCommandPanels final : public ICommandPanels {
 public:
  std::string SelectedStyleName() const override { return P(bpStyles).SelectedStyleName(); }
  int32_t SelectedStyleParagraphCount(TDoc& doc) override { return P(bpStyles).SelectedStyleParagraphCount(doc); }
  bool ListPageExists() const override { return P(bpLists).ListPageExists(); }
  uint32_t SelectedList() const override { return P(bpLists).SelectedList(); }
  int32_t SelectedSection() const override { return P(bpSections).SelectedSection(); }
  bool ClipLibraryPageShown() const override { return P(bpClipLibrary).ClipLibraryPageShown(); }
  bool ClipFolderHasItems() const override { return P(bpClipLibrary).ClipFolderHasItems(); }
  // The current clip is the library's, also while the page is not made (the clip-name
  // pop-up inserts through it).
  std::string SelectedClipFile() const override { return ::qv::SelectedClipFile(); }
  int32_t SelectedBookmarkCount() const override { return P(bpBookmarks).SelectedBookmarkCount(); }
  int32_t SelectedIndexEntryCount() const override { return P(bpIndex).SelectedIndexEntryCount(); }
  bool SelectionPageItemSelected() const override { return P(bpSelection).SelectionPageItemSelected(); }
  bool DocMapShown() const override { return P(bpHeadings).DocMapShown(); }
  int32_t DocMapItemCount() const override { return P(bpHeadings).DocMapItemCount(); }
  bool DocMapCanShiftLevels(int32_t delta) const override { return P(bpHeadings).DocMapCanShiftLevels(delta); }
  bool FormatPaletteEmpty() const override { return P(bpFormatPalette).FormatPaletteEmpty(); }
  bool FormatPaletteIsDefault() const override { return P(bpFormatPalette).FormatPaletteIsDefault(); }
  bool FormatPaletteListShown() const override { return P(bpFormatPalette).FormatPaletteListShown(); }
  void RepaintFormatPaletteList() override { P(bpFormatPalette).RepaintFormatPaletteList(); }
  std::vector<uint32_t> FormatPaletteKeys() override { return P(bpFormatPalette).FormatPaletteKeys(); }
  bool UseFormatPaletteItem(uint32_t code, bool apply) override {
    return P(bpFormatPalette).UseFormatPaletteItem(code, apply);
  }
  ICommandPanels* Previous = nullptr;

 private:
  ICommandPanels& P(int32_t page) const {
    if (gBoard)
      if (ICommandPanels* panels = gBoard->Page(page).Panels) return *panels;
    static ICommandPanels none;
    return Previous ? *Previous : none;
  }
};

// The main window's calls that reach the pages: the Clip Library page's tree and preview, and
// the Bookmarks or Index list's selection; the rest goes on to the parts installed before.
class TBoardWindowParts final : public IMainWindowParts {
 public:
  IMainWindowParts* Previous = nullptr;
  bool CustomizingToolbars() const override { return Previous && Previous->CustomizingToolbars(); }
  std::string ProjectFileName() const override { return Previous ? Previous->ProjectFileName() : std::string(); }
  bool WriteProject() override { return !Previous || Previous->WriteProject(); }
  bool RestartRequested() const override { return Previous && Previous->RestartRequested(); }
  void RunUpdateCheckWhenDue() override {
    if (Previous) Previous->RunUpdateCheckWhenDue();
  }
  void StartQuickPersonalization() override {
    if (Previous)
      Previous->StartQuickPersonalization();
    else
      IMainWindowParts::StartQuickPersonalization();
  }
  void SetDocumentCaption(TDoc& doc, const std::string& caption) override {
    if (Previous) Previous->SetDocumentCaption(doc, caption);
  }
  void EmergencySave(TDoc& doc, const std::string& fileName) override {
    if (Previous)
      Previous->EmergencySave(doc, fileName);
    else
      IMainWindowParts::EmergencySave(doc, fileName);
  }
  void MarkClipLibraryForRescan() override {
    if (Previous) Previous->MarkClipLibraryForRescan();
  }
  void CustomizeToolbarsIdle() override {
    if (Previous) Previous->CustomizeToolbarsIdle();
  }
  bool ClipLibraryHasNodes() override {
    TClipLibPanel* page = ClipLibPanel();
    return (page && page->FolderTree->Items()->GetCount() > 0) || (Previous && Previous->ClipLibraryHasNodes());
  }
  void RefreshClipLibraryPreview() override {
    if (TClipLibPanel* page = ClipLibPanel())
      page->ShowPreview();
    else if (Previous)
      Previous->RefreshClipLibraryPreview();
  }
  // The count of selected items of the visible Bookmarks or Index list against the last call.
  bool ControlBoardListSelectionChanged() override {
    int32_t count = -1;
    if (gBoard && gBoard->Visible()) {
      const int32_t page = gBoard->CurrentPage();
      if (page == bpBookmarks) {
        if (TBookmarkPanel* list = BoardBookmarkPanel()) count = list->SelCount();
      } else if (page == bpIndex) {
        if (TIndexPanel* list = BoardIndexPanel()) count = list->SelCount();
      }
    }
    const bool changed = count >= 0 && (lastPage_ != gBoard->CurrentPage() || count != lastCount_);
    if (count >= 0) lastPage_ = gBoard->CurrentPage();
    lastCount_ = count;
    return changed || (Previous && Previous->ControlBoardListSelectionChanged());
  }

 private:
  int32_t lastPage_ = -1;
  int32_t lastCount_ = -1;
};

TBoardSeam gSeam;
TBoardViewServices gViewServices;
TBoardWindowParts gWindowParts;
TBoardCommandPanels gCommandPanels;
IControlBoardSeam* gPreviousSeam = nullptr;
bool gInstalled = false;

}  // namespace

void InstallControlBoard() {
  if (gInstalled) return;
  gInstalled = true;
  gPreviousSeam = SetControlBoardSeam(&gSeam);
  gViewServices.Previous = SetViewCommandServices(&gViewServices);
  gCommandPanels.Previous = SetCommandPanels(&gCommandPanels);
  gWindowParts.Previous = SetMainWindowParts(&gWindowParts);
}

void UninstallControlBoard() {
  if (!gInstalled) return;
  gInstalled = false;
  if (ControlBoardSeam() == &gSeam) SetControlBoardSeam(gPreviousSeam);
  if (&ViewCommandServices() == &gViewServices) SetViewCommandServices(gViewServices.Previous);
  if (&CommandPanels() == &gCommandPanels) SetCommandPanels(gCommandPanels.Previous);
  if (&MainWindowParts() == &gWindowParts) SetMainWindowParts(gWindowParts.Previous);
  gPreviousSeam = nullptr;
  gViewServices.Previous = nullptr;
  gCommandPanels.Previous = nullptr;
  gWindowParts.Previous = nullptr;
}

}  // namespace qv
