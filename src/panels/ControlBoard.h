// TControlBoard: the side panel of the main window with its ten pages.
//
// The board has a title, a settings button (pop-up menu "CBOARD"), a close button, a bar of
// page buttons (ids 150230 + page), the ten page panels of which one shows, and a bottom bar
// with up to seven commands of the visible page. It does no work on the document itself: at
// every interface refresh of the main window it tells the visible page to bring itself up to
// date from the active document.
//
// Pages plug in at one place, MakeBoardPage (ControlBoardPages.cpp): one case per built page
// gives the page's control with its hooks; a page without a case shows an empty panel.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/model/DocPos.h"
#include "framework/Controls.h"

namespace qv {

class ICommandPanels;
class TBevel;
class TCommandBar;
class TCommandBarButton;
class TDoc;
class TLabel;
class TPanel;
class TControlBoard;

inline constexpr int32_t kBoardPageCount = 10;
enum TBoardPageIndex : int32_t {
  bpHeadings = 0,
  bpBookmarks = 1,
  bpIndex = 2,
  bpSections = 3,
  bpStyles = 4,
  bpLists = 5,
  bpReveal = 6,
  bpSelection = 7,
  bpFormatPalette = 8,
  bpClipLibrary = 9,
};
// The command of page i's button is kBoardPageCommandBase + i.
inline constexpr int32_t kBoardPageCommandBase = 150230;
inline constexpr int32_t kBoardCommandsPerPage = 7;

// The commands of each page's bottom bar (a 0 ends a row early).
using TBoardCommandTable = std::array<std::array<int32_t, kBoardCommandsPerPage>, kBoardPageCount>;
const TBoardCommandTable& BoardPageCommands();
// Page i's row up to its first 0.
std::vector<int32_t> BoardPageCommandRow(int32_t page);

// 7 x (button size + spacing) + spacing + 2, with the toolbar metrics in use.
int32_t ControlBoardMinWidth();
// min(screen width / 2, minimum width + "ControlBoardWidthEx").
int32_t ControlBoardWidth(int32_t screenWidth, int32_t widthEx);

// How the page buttons are laid out: buttons a row that fit the width, the rows, the buttons
// of a balanced row, and the width the bar is built for.
struct TPageButtonPlan {
  int32_t PerRow = 0;
  int32_t Rows = 0;
  int32_t PerRowBalanced = 0;
  int32_t BarWidth = 0;
};
TPageButtonPlan PlanPageButtons(int32_t count, int32_t width, int32_t buttonSize, int32_t spacing);

// A page as the board drives it. Every member is optional.
struct TBoardPageHooks {
  TControl* Control = nullptr;       // the page's control (owned by the board)
  TControl* WheelTarget = nullptr;   // its scrolling part, which takes the wheel
  std::function<void(TDoc* doc)> Refresh;  // brings the page up to date (doc may be null)
  std::function<void()> BoardHidden;       // the board was hidden
  std::function<void()> ClearReport;       // the page's report is written anew at its next refresh
  ICommandPanels* Panels = nullptr;        // the page's answers to the commands' questions
};
// Makes page i's control inside its panel; an empty record for a page not built.
TBoardPageHooks MakeBoardPage(int32_t page, TControlBoard& board, TPanel& panel);

class TControlBoard : public TCustomControl {
  QV_PUBLISHED(TControlBoard)

 public:
  explicit TControlBoard(TComponent* owner);
  ~TControlBoard() override;

  TLabel* Title = nullptr;
  TCommandBarButton* SettingsButton = nullptr;
  TCommandBarButton* CloseButton = nullptr;
  TCommandBar* PageButtons = nullptr;
  TCommandBar* PageCommands = nullptr;
  std::array<TBevel*, 3> Bevels{};

  // The visible page (the options' "ControlBoardTab").
  int32_t CurrentPage() const;
  TPanel* PagePanel(int32_t page) const { return panels_[static_cast<size_t>(page)]; }
  // The page's hooks (empty before its control is made).
  const TBoardPageHooks& Page(int32_t page) const { return pages_[static_cast<size_t>(page)]; }
  bool PageCreated(int32_t page) const { return created_[static_cast<size_t>(page)]; }

  void Arrange();
  void BuildPageButtons();
  void BuildPageCommands();
  // Nothing for a disabled page or one already shown; else it becomes the current page.
  void ShowPage(int32_t page);
  // The buttons' states, the current page's control (made when missing) and its refresh.
  void RefreshPage();
  void CreatePageControl(int32_t page);
  // The board was hidden: the pages forget what they hold for it, a capture it held goes.
  void NoteHidden();
  // The wheel over the board goes to the visible page's scrolling part (true: taken).
  bool TakeWheel(TMessageRecord& message);
  // Click of a page button.
  void PageButtonClick(int32_t id);
  // A page's control was made: its hot keys go through the program's hot-key manager.
  static void ForwardHotKeysOf(TControl* control);

 protected:
  void Paint() override;
  void KeyUp(uint16_t& key, TShiftState shift) override;

 public:
  // A change of size arranges the board again.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 private:
  std::array<TPanel*, kBoardPageCount> panels_{};
  std::array<TBoardPageHooks, kBoardPageCount> pages_{};
  std::array<bool, kBoardPageCount> created_{};
  int32_t shownPage_ = -1;
  bool arranging_ = false;
};

// What each document remembers of the pages, so that switching documents shows each its own.
struct TBoardDocState {
  uint32_t PanelSection = 0;  // handle of the section the Sections page shows; 0 follows the caret
  // Where the caret stood when that section was chosen: once the caret moves, the page follows
  // it again.
  int32_t PanelSectionCaretPar = -1;
  int32_t PanelSectionCaretOffset = 0;
  int32_t SectionListTop = 0;
  int32_t SectionReportTop = 0;
  int32_t RevealReportTop = 0;
  // The style the Styles page highlights (-1 none remembered) and the top item of its list.
  int32_t PanelStyle = -1;
  int32_t StyleListTop = 0;
  // The list the Lists page highlights (its handle, 0 none) and the top item of its box.
  uint32_t PanelList = 0;
  int32_t ListBoxTop = 0;
  // The range of the table the Table command (15954) selected last; Start.Par < 0: none.
  TDocRange SelectedTable{{-1, 0, 0, 0}, {-1, 0, 0, 0}};
};
// The state of a document (made on first use; states of documents no longer open are dropped).
TBoardDocState& BoardDocState(TDoc& doc);
// The commands' calls: the Sections page is the current page; the board shown at a page (the
// page enabled when it was off); the section the Sections page shows for the document.
bool BoardSectionsPageCurrent();
void ShowBoardPage(int32_t page);
class TSection;
void RememberBoardSection(TDoc& doc, TSection* section);
// The caret as the user left it: the one saved while a fragment preview shows another place.
TDocPos BoardUserCaret(const TDoc& doc);
void RememberBoardTable(TDoc& doc, const TDocRange& table);

// The board, once made (nullptr before and after).
TControlBoard* ControlBoard();
// True when the options disable the page.
bool BoardPageDisabled(int32_t page);

// Installs the board's seams: the bars' board (made on first need as a child of the main
// window), the view commands' board calls (ahead of the main window's), the command panels,
// and the document windows' wheel. Uninstall takes them back.
void InstallControlBoard();
void UninstallControlBoard();

}  // namespace qv
