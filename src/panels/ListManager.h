// TListManager: the Lists page of the Control Board. A "Show" kind filter over a box of list
// previews, one per list of the active document ("List %d"); resting the mouse on a preview
// previews the list's paragraphs in the document, a double click selects them (9330), and a
// preview too small for its list offers the full preview.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ComboBoxes.h"
#include "framework/Controls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "panels/ControlBoard.h"
#include "proofing/ListPreview.h"
#include "shell/FloatingToolbar.h"

namespace qv {

class TCompoundFragment;

inline constexpr const char* kListNoParagraphsMessage =
    "Sorry but this list actually includes no paragraphs, or such paragraphs are part of currently unavailable "
    "portions of this document.";

// The box's geometry for a page of the size (all in scaled pixels).
struct TListManLayout {
  int32_t Rows = 1;
  int32_t Columns = 1;  // 1: no column mode
  int32_t ItemHeight = 0;
  int32_t BoxHeight = 0;
};
TListManLayout ListManagerLayout(int32_t height, int32_t filterBottom, int32_t clientWidth, int32_t scrollBarHeight);

// The paragraphs of the list: in the header or footer being edited, else in every story before
// the headers and footers; each a range over its text, stopping short of a cell mark when the
// cell holds paragraphs outside the list. False when there are none.
bool CollectListParagraphRanges(TDoc& doc, const TAutoList& list, TCompoundFragment& fragment);

class TListManager : public TCustomControl {
 public:
  explicit TListManager(TComponent* owner);
  ~TListManager() override;

  TLabel* ShowLbl = nullptr;
  TComboBox* KindFilter = nullptr;
  TListBox* ListBox = nullptr;  // Tag 9330
  std::vector<TAutoList*> ShownLists;
  std::vector<TListPreviewInfo> PreviewInfos;
  int32_t RefillCount = 0;  // how often the box was filled (for the tests)
  bool Created = false, Ready = false, LayoutPending = false;
  TListPreviewSource PreviewSource;

  void LayoutControls(int32_t width, int32_t height);
  // The board's refresh (nothing while the document is busy): the filter follows its option;
  // the lists of the filter's kind are collected (each paragraph's list in document order,
  // marked as used through its style or directly, then the lists of list styles not met); the
  // box is filled again only when they differ from its copy, or when the highlight or top
  // differ (or when forced). The highlight is the one remembered for the document, else the
  // caret paragraph's list, scrolled into view. Without lists: "<No list in document>",
  // disabled.
  void RefreshListsPage(TDoc* doc, bool force = false);
  // The refresh, forced.
  void ShowLists(TDoc* doc) { RefreshListsPage(doc, true); }
  TAutoList* SelectedList() const;
  bool CollectListParagraphs(int32_t index, TCompoundFragment& fragment);
  // 9330: the selected list's paragraphs become the selection (or the information).
  void SelectListParagraphs();
  void DrawListItem(int32_t index, const TRect& rect, TOwnerDrawState state);
  void HoverPreview(int32_t x, int32_t y);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 private:
  void FilterChange(TControl* sender);
  bool HitTest(TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin);
  void PaintFull(TForm& preview, const TListPreviewItem& item);
  // The list with the indents its paragraphs share, drawn and put back.
  void DrawWithOwnIndents(TAutoList& list, TDoc& doc, TListPreviewInfo* info, const TRect& rect, TCanvas& canvas);
  int32_t titleHeight_ = 0;
  // What the box shows: the document, each list with how it is used, and copies of the
  // lists' definitions as they were then.
  struct TShownList {
    TAutoList* List = nullptr;
    bool ByStyle = false;
    bool Direct = false;
    int32_t Style = -1;
  };
  std::vector<TShownList> collected_;
  std::vector<std::unique_ptr<TAutoList>> copies_;
  TDoc* shownDoc_ = nullptr;
  bool refilling_ = false;
};

// The commands' calls on the page when it exists: 9330, and taking the highlight away.
void SelectListsPageParagraphs();
void RemoveListsPageHighlight();

// The page's control and hooks for the board.
TBoardPageHooks MakeListsPage(TControlBoard& board, TPanel& panel);

}  // namespace qv
