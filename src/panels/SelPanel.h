// TSelPanel: the Selection page of the Control Board: a numbered list of the fragments of the
// document's multi-range selection or, while the selection is locked, of the locked fragments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "panels/ControlBoard.h"

namespace qv {

class TDoc;
class TField;
class TLabel;
class TListBox;
struct TDocRange;

// The text a fragment is listed by: a range spanning paragraphs is cut at the end of its
// first paragraph, and at most 100 characters are taken.
std::u16string SelectionFragmentText(TDoc& doc, const TDocRange& range);
// The text shortened with "..." until it fits the width (measure gives a text's width);
// leading and trailing spaces trimmed first and again before the "...".
std::u16string FitWithEllipsis(std::u16string text, int32_t width,
                               const std::function<int32_t(const std::u16string&)>& measure);

class TSelPanel : public TCustomControl {
  QV_PUBLISHED(TSelPanel)

 public:
  explicit TSelPanel(TComponent* owner);
  ~TSelPanel() override;

  TLabel* Caption = nullptr;
  TListBox* FragmentList = nullptr;
  std::vector<std::u16string> Texts;
  bool Shown = false;

  void RefreshSelectionPage(TDoc* doc);
  void ArrangeControls(int32_t width, int32_t height);
  // The locked entries whose rows are highlighted.
  std::vector<TField*> SelectedLockedFragments(TDoc& doc) const;
  bool ItemSelected() const;
  // The list's hover preview of the fragment under a client point of the list.
  void HoverPreview(int32_t x, int32_t y);
  // The list's double click: the caret goes to the start of the highlighted fragment.
  void GoToFragment();

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

 protected:
  void Paint() override;

 private:
  void DrawItem(int32_t index, const TRect& rect);
  std::vector<TDocRange> Ranges(TDoc& doc, bool& locked) const;
  TDoc* doc_ = nullptr;
};

TBoardPageHooks MakeSelectionPage(TControlBoard& board, TPanel& panel);
// The locked entries highlighted on the Selection page (none before the page exists).
std::vector<TField*> BoardSelectedLockedFragments(TDoc& doc);

}  // namespace qv
