// A print run lays the printed pages out at the printer's resolution; afterwards the document
// window must find every page and box where it was before: in print layout at 100 % and
// 150 %, after printing one page of a range, and in the draft view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PrintingTestSupport.h"
#include "TestSupport/TempDir.h"
#include "document/layout/DocLayout.h"
#include "document/layout/LayoutFixture.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "foundation/Options.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"
#include "printing/PrintDocument.h"

namespace qv::test {
namespace {

// The dialog chooses the PDF printer and, when given, a page range; the view settings are
// applied again afterwards the way the dispatcher does it (the zoom set anew).
class TPdfPrintHost : public IPrintRunHost {
 public:
  std::string Pages;

  bool ShowPrintDialog(TDoc& doc, int32_t, TPrintDialogResult& result) override {
    TPrintRunState& run = PrintRun();
    run.PrinterName = print::kPdfPrinterName;
    run.Printer = print::OpenPrinter(run.PrinterName);
    run.DevMode = print::DefaultDevMode(run.Printer);
    run.Dc = print::CreatePrinterDC(run.PrinterName, &run.DevMode);
    if (!Pages.empty()) {
      TPageRangeRequest request;
      request.Choice = result.RangeChoice = TPageRangeChoice::Pages;
      request.Text = Pages;
      request.PageCount = doc.Pages.Count();
      EXPECT_TRUE(ParsePageRanges(request, result.Pairs));
    }
    return true;
  }
  bool ShowTwoSidedPrompt(int32_t, int32_t) override { return true; }
  void ExecuteCommand(int32_t) override {}
  void ApplyViewSettings(TDoc& doc) override { doc.SetZoom(doc.Zoom); }
};

class PrintKeepsScreen : public LayoutTest {
 protected:
  PrintKeepsScreen() {
    ResetPrintRun();
    saved_ = Options();
    Options().General.UpdFlds = false;
    previousView_ = SetMessageBoxView(&messages_);
    previousLayout_ = SetDocLayout(&DocumentLayout());
    setenv(print::kJobFolderVariable, dir_.Path().c_str(), 1);
    win_ = std::make_unique<TDoc>(false);
  }
  ~PrintKeepsScreen() override {
    ReleasePages(*win_);
    win_.reset();
    unsetenv(print::kJobFolderVariable);
    SetDocLayout(previousLayout_);
    SetMessageBoxView(previousView_);
    Options() = saved_;
    ResetPrintRun();
    FreeBoxPools();
  }

  // Paragraphs of a few lines with a table between them, on pages of about eight lines.
  void Build() {
    TDocBuilder b;
    for (int32_t i = 0; i < 12; ++i) {
      if (i == 5) {
        b.Row(0, {1500, 3000});
        b.Row(0, {1500, 3000});
      }
      b.Par("Some words of paragraph " + std::to_string(i) + " that wrap onto a second line");
    }
    b.Build(*win_);
    TPageSetup& s = win_->SectionAt(0)->PageSetup;
    s.PageWidth = 2 * 1440 + 3600;
    s.PageHeight = 2 * 1440 + 8 * 240;
    win_->UpdateSectionPixelMetrics();
  }

  // Where the window finds the pages and their boxes: every page's place and every box's
  // pixel rectangle, margins and table bounds, page by page.
  std::vector<std::string> Screen() {
    PaginateAll(*win_);
    ArrangePages(*win_);
    std::vector<std::string> out;
    const auto walk = [&out](const TBox& box, const auto& self) -> void {
      for (int32_t i = 0; i < box.ChildCount(); ++i) {
        const TBox& child = *box.Child(i);
        const TRect& r = child.PixelRect;
        const TRect& m = child.PixelMargins;
        char line[200];
        std::snprintf(line, sizeof line, "  box %d: %d %d %d %d / %d %d %d %d", i, r.Left, r.Top,
                      r.Right, r.Bottom, m.Left, m.Top, m.Right, m.Bottom);
        out.push_back(line);
        if (child.Kind == bkTable) {
          const TRect& t = static_cast<const TTableBox&>(child).PixelBounds;
          std::snprintf(line, sizeof line, "  table: %d %d %d %d", t.Left, t.Top, t.Right, t.Bottom);
          out.push_back(line);
        }
        self(child, self);
      }
    };
    for (int32_t p = 0; p < LaidOutPages(*win_); ++p) {
      TRect r;
      GetPageRect(*win_, p, r);
      char line[120];
      std::snprintf(line, sizeof line, "page %d: %d %d %d %d", p, r.Left, r.Top, r.Right, r.Bottom);
      out.push_back(line);
      walk(*PageAt(*win_, p), walk);
    }
    return out;
  }

  int32_t JobFiles() const {
    int32_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      n += entry.path().extension() == ".pdf";
    return n;
  }

  std::unique_ptr<TDoc> win_;
  TAnsweringMessages messages_;

 private:
  TOptions saved_;
  IMessageBoxView* previousView_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  TTestDir dir_;
};

TEST_F(PrintKeepsScreen, PagesAndBoxesStayWhereTheWindowShowedThem) {
  struct TCase {
    const char* Name;
    uint8_t View;
    int32_t Zoom;
    const char* Pages;
  };
  const TCase cases[] = {
      {"print layout", vmPrintLayout, 100, ""},
      {"print layout at 150 %", vmPrintLayout, 150, ""},
      {"second page only", vmPrintLayout, 100, "2"},
      {"draft", vmDraft, 100, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ReleasePages(*win_);
    Build();
    win_->SetViewMode(c.View);
    win_->SetZoom(c.Zoom);
    const std::vector<std::string> before = Screen();
    if (c.View == vmPrintLayout) {
      ASSERT_GE(LaidOutPages(*win_), 3);
    }
    const int32_t zoom = win_->Zoom, dpiX = win_->ZoomedDpiX, dpiY = win_->ZoomedDpiY;

    const int32_t jobs = JobFiles();
    TPdfPrintHost host;
    host.Pages = c.Pages;
    PrintDocument(*win_, host);
    EXPECT_TRUE(messages_.Asked.empty());
    EXPECT_EQ(JobFiles(), jobs + 1);

    EXPECT_EQ(win_->ViewMode, c.View);
    EXPECT_EQ(win_->Zoom, zoom);
    EXPECT_EQ(win_->ZoomedDpiX, dpiX);
    EXPECT_EQ(win_->ZoomedDpiY, dpiY);
    EXPECT_EQ(Screen(), before);
    // And once more after the window is shown in print layout.
    if (c.View != vmPrintLayout) {
      win_->SetViewMode(vmPrintLayout);
      const std::vector<std::string> printLayout = Screen();
      for (int32_t p = 0; p < LaidOutPages(*win_); ++p) PageAt(*win_, p)->PixelKey = 0;
      EXPECT_EQ(Screen(), printLayout);
    }
  }
}

}  // namespace
}  // namespace qv::test
