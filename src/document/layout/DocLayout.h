// The layout of documents as the model sees it (IDocLayout): pagination, page arrangement and
// the page look-ups. Start-up installs it with SetDocLayout. The caret and view calls
// paginate as far as the position and show nothing until the window painting fills them in.
#pragma once

#include "document/model/Document.h"

namespace qv {

class TDocumentLayout : public IDocLayout {
 public:
  void ResetLayout(TDoc& doc) override;
  void MoveCaretTo(TDoc& doc, const TDocPos& pos) override;
  void DropLinesAndPages(TDoc& doc) override;
  void ArrangePages(TDoc& doc) override;
  void PaginateToEnd(TDoc& doc) override;
  void LocateCaret(TDoc& doc) override;
  int32_t NearestPage(TDoc& doc) override;
  int32_t FirstVisiblePage(TDoc& doc) override;
  TPoint PagePosition(TDoc& doc, int32_t page) override;
  bool CaretPageLeft(TDoc& doc, int32_t& left, int32_t& leftMargin) override;
  void FitSectionColumns(TDoc& doc) override;
  int32_t LaidOutPageCount(TDoc& doc) override;
  int32_t SectionIndexOfPage(TDoc& doc, int32_t page) override;
  void WidenSectionPageRanges(TDoc& doc, TSection* only) override;
  void EnsureParagraphPaginated(TDoc& doc, int32_t par) override;
  bool PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop) override;
  bool RebreakParagraph(TDoc& doc, int32_t par) override;
  int32_t ParagraphPage(TDoc& doc, int32_t par) override;
  int32_t HeaderFooterPage(TDoc& doc, int32_t par) override;
  bool PageCarriesOver(TDoc& doc, int32_t page) override;
  int32_t LastVisiblePage(TDoc& doc) override;
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override;
  void LocatePosition(TDoc& doc, TDocPos& pos) override;
  void ScrollToCaret(TDoc& doc, int32_t mode) override;
  bool RangeOnVisiblePage(TDoc& doc, const TDocRange& range) override;
  bool CaretLineTextWidth(TDoc& doc, int32_t& width) override;
  TRect CaretRect(TDoc& doc) override;
  void RepaintRange(TDoc& doc, const TDocRange& range) override;
  bool RectInUpdateRegion(TDoc& doc, const TRect& rect) override;
  void ClipToServiceArea(TDoc& doc, const TRect& rect) override;
  void AddToRepaintRegion(TDoc& doc, const TRect& rect) override;
  // Header/footer editing, envelopes and reformatting (HeaderFooterLayout.cpp).
  TField* PageHeaderFooter(TDoc& doc, int32_t page, bool footer) override;
  TSection* PageFirstSection(TDoc& doc, int32_t page) override;
  bool PageBodyStart(TDoc& doc, int32_t page, TDocPos& pos) override;
  void ClearHeaderFooterBox(TDoc& doc, int32_t page) override;
  void RelayoutHeaderFooter(TDoc& doc, int32_t page, TField* field) override;
  TRect HeaderFooterBoxRect(TDoc& doc, int32_t page, bool footer) override;
  bool ScrollPositionToShow(TDoc& doc, const TRect& rect, TPoint& position) override;
  std::vector<int32_t> PageParagraphs(TDoc& doc, int32_t page) override;
  bool CountLines(TDoc& doc, int32_t first, int32_t last, int32_t width, int32_t& lines,
                  int32_t& firstLineHeight) override;
  void ReformatAll(TDoc& doc) override;
};

// The process-wide instance that start-up installs.
TDocumentLayout& DocumentLayout();

}  // namespace qv
