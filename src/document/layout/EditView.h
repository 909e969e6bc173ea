// The post-actions' view of the document window (IEditView) over the window painting and the
// caret: start-up installs it with SetEditView.
#pragma once

#include "document/editing/EditServices.h"

namespace qv {

class TLayoutEditView : public IEditView {
 public:
  void RecomputeFormats(TDoc& doc) override;
  void ResetSelectionState(TDoc& doc) override;
  void LocateCaretPosition(TDoc& doc) override;
  void RebuildCaret(TDoc& doc) override;
  bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range) override;
  void ScrollToCaret(TDoc& doc, int32_t mode) override;
  void ScrollToTarget(TDoc& doc, int32_t par, int32_t offset, int32_t x, int32_t y) override;
  void RepaintRange(TDoc& doc, const TDocRange& range) override;
  bool CanShowCaret(TDoc& doc) override;
  void ShowCaret(TDoc& doc) override;
  void LineBounds(TDoc& doc, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) override;
  bool IsLaidOut(TDoc& doc, int32_t par) override;
  int32_t PositionX(TDoc& doc, const TDocPos& pos) override;
  int32_t CharIndexAtX(TDoc& doc, const TDocPos& lineStart, int32_t x) override;
};

// The process-wide instance that start-up installs.
TLayoutEditView& LayoutEditView();

// Marks the window areas of the range's laid-out lines on visible pages for painting.
void InvalidateRange(TDoc& doc, const TDocRange& range);

}  // namespace qv
