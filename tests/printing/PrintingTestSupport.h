// A print run for the tests: a printer (a fake destination or the PDF printer) with its
// context, and a document whose pages are made by hand, each in a section of its own page
// setup (the sections belong to the fixture, the pages to the document until TearDown).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/layout/Boxes.h"
#include "document/layout/Pagination.h"
#include "foundation/MessageBoxes.h"
#include "platform/print/FakeCups.h"
#include "platform/print/Printer.h"
#include "printing/DocPrint.h"

namespace qv::test {

inline constexpr int32_t kA4Width = 11905;
inline constexpr int32_t kA4Height = 16838;

// Answers every message box with one result and keeps the texts.
class TAnsweringMessages : public IMessageBoxView {
 public:
  int32_t Answer = mrYes;
  std::vector<TMessageRequest> Asked;
  TMessageAnswer Show(const TMessageRequest& request) override {
    Asked.push_back(request);
    TMessageAnswer a;
    a.Result = Answer;
    return a;
  }
};

class PrintRunTest : public ::testing::Test {
 protected:
  PrintRunTest() {
    ResetPrintRun();
    ClearMinMarginsCache();
    previousView_ = SetMessageBoxView(&messages);
    SetOptionalMessageAnswer(24, 0);
    SetOptionalMessageAnswer(25, 0);
  }
  ~PrintRunTest() override {
    if (PrintRun().Dc) print::DeletePrinterDC(PrintRun().Dc);
    DeleteAddedPaperForms();
    ResetPrintRun();
    ClearMinMarginsCache();
    SetMessageBoxView(previousView_);
    if (doc_) {
      for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PutBox(PageAt(*doc_, i));
      doc_->Pages.Clear();
      doc_.reset();
      FreeBoxPools();
    }
  }

  // The run's printer and its context.
  void UsePrinter(const std::string& name) {
    TPrintRunState& run = PrintRun();
    run.PrinterName = name;
    run.DeviceNames = name;
    run.Printer = print::OpenPrinter(name);
    ASSERT_NE(run.Printer, nullptr) << name;
    run.DevMode = print::DefaultDevMode(run.Printer);
    run.Dc = print::CreatePrinterDC(name, &run.DevMode);
    ASSERT_TRUE(run.Dc);
  }

  // A section of its own page setup (margins in twips).
  TSection* Section(int32_t width, int32_t height, bool landscape, int32_t margin = 1440) {
    auto s = std::make_unique<TSection>(nullptr);
    s->Number = static_cast<int32_t>(sections_.size());
    InitPageSetup(s->PageSetup);
    s->PageSetup.PageWidth = width;
    s->PageSetup.PageHeight = height;
    s->PageSetup.Landscape = landscape ? 1 : 0;
    s->PageSetup.MarginLeft = s->PageSetup.MarginRight = margin;
    s->PageSetup.MarginTop = s->PageSetup.MarginBottom = margin;
    sections_.push_back(std::move(s));
    return sections_.back().get();
  }

  // Pages of the sections, one each, in order; the run prints all of them.
  TDoc& Pages(const std::vector<TSection*>& sections) {
    if (!doc_) doc_ = std::make_unique<TDoc>(true);
    for (TSection* s : sections) {
      TPage* page = GetPage(*doc_);
      page->PageIndex = doc_->Pages.Count();
      page->Section = s;
      page->Rect = {0, 0, s->PageSetup.PageWidth, s->PageSetup.PageHeight};
      doc_->Pages.Add(page);
    }
    PrintRun().Doc = doc_.get();
    PrintRun().PageList.clear();
    for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PrintRun().PageList.push_back(i);
    return *doc_;
  }

  TAnsweringMessages messages;

 private:
  IMessageBoxView* previousView_ = nullptr;
  std::unique_ptr<TDoc> doc_;
  std::vector<std::unique_ptr<TSection>> sections_;
};

}  // namespace qv::test
