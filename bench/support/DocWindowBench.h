// What the document-window benchmarks run in: the headless window system with the framework's
// and the document window's classes, the fake fonts with patterned glyphs (BenchFonts.h), the
// shared off-screen surface, a document shell whose documents get real document windows, and
// the editing workers; ShownDocument makes a document of numbered lorem-ipsum paragraphs, laid
// out and paginated, in a shown and focused 1000 x 800 window.
#pragma once

#include <memory>
#include <string>

#include "../../tests/document/DocBuilder.h"
#include "docwindow/DocForm.h"
#include "document/editing/Editing.h"
#include "document/layout/LinePaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "foundation/LocaleInfo.h"
#include "foundation/ServiceBitmap.h"
#include "framework/Forms.h"
#include "platform/window/WindowBackend.h"
#include "BenchFonts.h"

namespace bench {

// Documents made here get real document windows.
class TBenchDocWindowShell : public qv::IDocShell {
 public:
  qv::IDocWindow* CreateWindow(qv::TDoc& doc) override { return qv::TDocForm::CreateFor(doc, false); }
  bool HasDocumentNamed(const std::string&) const override { return false; }
  std::string TempDocumentsFolder() const override { return "/tmp"; }
  bool IsTerminating() const override { return false; }
  void SetBusy(bool) override {}
  void RefreshMainWindow() override {}
  qv::TDoc* SideBySidePartner(qv::TDoc&, int32_t&) override { return nullptr; }
  bool IsActiveDocument(const qv::TDoc&) const override { return true; }
};

// The window system's part comes first: the fonts' object is made after it.
struct TBenchWindowSystem {
  TBenchWindowSystem() : Backend(&qv::win::InstallHeadlessBackend()) {
    qv::DetectWindowsVersion();
    if (!qv::Application()) qv::SetApplication(new qv::TApp);
    qv::RegisterPersistentClasses(qv::ControlClasses());
    qv::RegisterPersistentClasses(qv::DocWindowClasses());
  }
  qv::win::THeadlessBackend* Backend;
};

class TBenchDocWindows : public TBenchWindowSystem {
 public:
  explicit TBenchDocWindows(TBenchFontOptions fontOptions) : fonts_(WithPatterns(fontOptions)) {
    surface_.CreateSurface();
    qv::SetPaintSurface(&surface_);
    qv::SetDocShell(&shell_);
    qv::RegisterEditingWorkers();
  }

  // A document of `paragraphs` paragraphs of the text followed by their number.
  std::unique_ptr<qv::TDoc> ShownDocument(int32_t paragraphs, const std::string& text) {
    auto doc = std::make_unique<qv::TDoc>(false);
    qv::test::TDocBuilder b;
    for (int32_t i = 0; i < paragraphs; ++i) b.Par(text + std::to_string(i));
    b.Build(*doc);
    doc->SetFlag(qv::dfFreeWindow, true);
    doc->UpdateSectionPixelMetrics();
    qv::PaginateAll(*doc);
    qv::ArrangePages(*doc);
    qv::Application()->ProcessMessages();
    auto* form = dynamic_cast<qv::TDocForm*>(doc->Window);
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    qv::Application()->ProcessMessages();
    qv::win::SetFocus(form->Handle());
    return doc;
  }
  // The caret at the position with the view on it.
  static void PlaceCaret(qv::TDoc& doc, const qv::TDocPos& pos) {
    dynamic_cast<qv::TDocForm*>(doc.Window)->SetCaretTo(pos);
    if (qv::IDocLayout* layout = qv::DocLayout()) layout->ScrollToCaret(doc, 1);
    qv::Application()->ProcessMessages();
  }

 private:
  static TBenchFontOptions WithPatterns(TBenchFontOptions options) {
    options.Patterned = true;
    return options;
  }
  TBenchFonts fonts_;
  qv::TServiceBitmap surface_;
  TBenchDocWindowShell shell_;
};

}  // namespace bench
