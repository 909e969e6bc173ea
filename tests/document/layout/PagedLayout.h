// Pages of one fixed-size column each, kept in the document's page list while a test runs,
// so that a table continuing on a later page finds its earlier part.
#pragma once

#include <string>

#include "LayoutFixture.h"
#include "document/layout/BoxLayout.h"

namespace qv::test {

// A new page (appended to the document's pages) with one column of the height, and in it the
// body area box that text is laid into (returned).
inline TBox* AppendColumnPage(TDoc& doc, int32_t height, int32_t width = 9000) {
  TPage* page = GetPage(doc);
  page->PageIndex = doc.Pages.Count();
  page->Rect = {0, 0, 12240, 15840};
  TBox* column = GetBox(page, bkBox);
  column->Flags = bfColumn;
  column->AreaKind = akBody;
  column->Rect = {1440, 1440, 1440 + width, 1440 + height};
  column->MaxHeight = height;
  page->AddChild(column);
  TBox* body = GetAreaBox(column, akBody);
  doc.Pages.Add(page);
  return body;
}

class PagedLayoutTest : public LayoutTest {
 protected:
  ~PagedLayoutTest() override {
    ReleasePages();
    FreeBoxPools();
  }

  TBox* NewColumn(int32_t height, int32_t width = 9000) { return AppendColumnPage(*doc_, height, width); }
  TPage* PageAt(int32_t i) { return static_cast<TPage*>(doc_->Pages.Get(i)); }
  void ReleasePages() {
    for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PutBox(PageAt(i));
    doc_->Pages.Clear();
  }
  // The main text.
  TDocRange Main() {
    const int32_t last = doc_->MainLastParagraph();
    TDocRange r;
    MakeDocRange(0, 0, last, doc_->ParLength(last), r);
    return r;
  }
  // Lays the range into new pages until it ends (at most maxPages) and dumps every page with
  // the result of its layout. The pages stay until ReleasePages.
  std::string LayPages(int32_t height, TDocRange range, int32_t maxPages = 20) {
    std::string out;
    for (int page = 0; page < maxPages && CompareDocPos(range.Start, range.End) < 0; ++page) {
      TBox* column = NewColumn(height);
      const uint8_t r = LayoutRangeIntoBox(column, range);
      out += "page " + std::to_string(page) + " result " + std::to_string(r) + "\n";
      out += DumpBoxTree(*column->Page);
    }
    return out;
  }
};

}  // namespace qv::test
