// The web-page writer's fixture: documents built in code, laid out and paginated by the real
// layout over the fake fonts, written through the writer entry to memory or to a page file
// in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport/TempDir.h"
#include "document/DocBuilder.h"
#include "document/content/FieldFixture.h"
#include "formats/rtf/Writer.h"
#include "formats/web/HTML.h"
#include "foundation/Options.h"

namespace qv::test {

class HtmlWriterTest : public FieldTest {
 protected:
  HtmlWriterTest() : previousWriter_(SetHtmlWriter(&WriteHtml)), savedWeb_(Options().SaveAsWeb) {
    Options().SaveAsWeb.BkClr = kMixed;
    Options().SaveAsWeb.BkImg.clear();
    for (int32_t i = 0; i < doc_->SectionCount(); ++i) InitPageSetup(doc_->SectionAt(i)->PageSetup);
  }
  ~HtmlWriterTest() override {
    SetHtmlWriter(previousWriter_);
    Options().SaveAsWeb = savedWeb_;
  }

  // Makes the builder's paragraphs the document's, ready for the field index and layout.
  void Use(TDocBuilder& builder) {
    builder.Build(*doc_);
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
    MakeDocPos(0, 0, doc_->Caret);
    doc_->Selection->Reset();
  }
  TField* Hyperlink(const std::u16string& instruction) { return Field(kFieldHyperlink, instruction); }

  // The page written to memory through the writer entry.
  std::string Page() {
    TMemory target;
    TDocSavingOptions o;
    o.ToMemory = true;
    const int32_t last = doc_->MainLastParagraph();
    MakeDocRange(0, 0, last, doc_->ParLength(last), o.Range);
    o.Format = fcPlainText;
    o.Options = soCopy | soHtml;
    o.Target = &target;
    o.FileName = doc_->FileName;
    EXPECT_EQ(Write(*doc_, o), 0);
    return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  }
  // The body's content between "<body...>\r\n" and "</body>".
  std::string Body() {
    const std::string page = Page();
    const size_t open = page.find("<body");
    const size_t start = page.find(">\r\n", open);
    const size_t end = page.rfind("</body>");
    if (open == std::string::npos || start == std::string::npos || end == std::string::npos) return page;
    return page.substr(start + 3, end - start - 3);
  }
  // The first "<p...>...</p>" of the body.
  std::string FirstParagraph() {
    const std::string body = Body();
    const size_t end = body.find("</p>");
    return end == std::string::npos ? body : body.substr(0, end + 4);
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  TDocWriter previousWriter_;
  TSaveAsWebOptions savedWeb_;
};

}  // namespace qv::test
