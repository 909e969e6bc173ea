// TStylePanel: the Styles page of the Control Board. It lists the active document's styles,
// each name drawn in the style's own character formatting (sizes kept within 4 to 14 points),
// or shows them as a based-on tree in which a style is re-based by dragging it onto another;
// it serves the style commands' questions (the highlighted style, how many paragraphs use
// it) and selects the paragraphs formatted with the highlighted style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "panels/ControlBoard.h"

namespace qv {

class TCheckBox;
class TDoc;
class TLabel;
class TNonFlickListBox;
class TRadioButton;
class TStyle;
class TStyleList;
class TTreeNode;
class TTreeView;

// The text of a style's item: its name, or "name (hot key)".
std::string StylePageItemText(const TStyle& style);
// The size (half-points) a style's name is drawn at: its effective size within 8 .. 28.
int32_t StylePageDrawSize(const TStyle& style);
// The pop-up description of a style: its name, a line break and its description.
std::string StylePageHint(const TStyle& style);
// The style may be dropped on the target in the tree: not itself, not its base, not one of
// its descendants.
bool StylePageAcceptsDrop(const TStyleList& list, int32_t dragged, int32_t target);
// The paragraphs formatted with the style in the story being edited (a header or footer,
// else the main text with the notes), row-end paragraphs left out; unless counting, they
// become the selection (a range stops before the cell mark of a cell that also holds another
// style) and the caret goes to the first. The count.
int32_t SelectStyleParagraphs(TDoc& doc, int32_t style, bool countOnly);

// The style the page highlights for a document (-1: none remembered).
int32_t RememberedPanelStyle(const TDoc& doc);
void RememberPanelStyle(const TDoc& doc, int32_t style);
// The page fills its list and tree anew at its next refresh even when the document's styles
// look unchanged (the main window's force flag; the refresh clears it).
void ForceStylesPageRefresh();

class TStylePanel : public TCustomControl {
 public:
  explicit TStylePanel(TComponent* owner);
  ~TStylePanel() override;

  TLabel* StylesLabel = nullptr;
  TRadioButton* TreeBtn = nullptr;
  TRadioButton* ListBtn = nullptr;
  TNonFlickListBox* StyleList = nullptr;
  TTreeView* StyleTree = nullptr;
  TCheckBox* DescChkBx = nullptr;

  // Brings the list and the tree up to date with the document (nothing while it is busy).
  void RefreshStylesPage(TDoc* doc);
  // The highlighted style's index in the shown document, -1 none.
  int32_t SelectedStyle() const;
  std::string SelectedStyleName() const;
  // The hint over an item of the list or the tree ("" none: descriptions off, no item).
  std::string HintAt(TControl* control, int32_t x, int32_t y) const;
  // The hint-show message of the list or the tree: the pop-up description of the item under
  // the pointer, at most one and a half times the control's width wide (true: a hint).
  bool ShowItemHint(TControl* control, TMessageRecord& message);
  // The tree's drop of the dragged style onto the style: its base changes in one step.
  bool DropStyleOn(int32_t dragged, int32_t target);
  // The tree's drag of a style began (as a left button press on its node does).
  void BeginStyleDrag(int32_t style) { dragged_ = style; }
  // The tree's drag over the page (y in the page's coordinates) above or below the tree
  // moves the tree's selection one node up or down, so that the tree scrolls.
  void DragOverPage(int32_t y);
  void DrawStyleItem(int32_t index, const TRect& rect, bool selected);
  void LayoutControls(int32_t width);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // The styles the page shows, in list order (their names and bases copied).
  std::vector<std::string> Names;
  std::vector<int32_t> Bases;
  TDoc* Shown = nullptr;
  int32_t RefillCount = 0;  // how often the list was filled (for the tests)

 private:
  void SelectIndex(int32_t style);
  bool Stale(const TDoc& doc) const;

  std::vector<std::string> hotKeys_;
  std::vector<uint64_t> stamps_;
  int32_t dragged_ = -1;
  bool filling_ = false;
};

// The page's hooks for the board.
TBoardPageHooks MakeStylesPage(TControlBoard& board, TPanel& panel);
// The Styles page when it was made (nullptr otherwise).
TStylePanel* StylesPage();

}  // namespace qv
