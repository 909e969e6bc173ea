// The e-book writer's fixture: documents built in code (with heading styles), written as
// EPUB files into a temporary folder and read back entry by entry.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "HtmlWriterFixture.h"

#include "document/model/Styles.h"
#include "formats/web/Ebook.h"
#include "formats/word/Zip.h"
#include "foundation/LoadSaveOptions.h"

namespace qv::test {

class EpubTest : public HtmlWriterTest {
 protected:
  EpubTest() : savedLoadSave_(Options().LoadSave), savedStyles_(doc_->Styles) {
    for (int32_t id : {0, 1, 2, 3}) {
      auto style = std::make_unique<TStyle>(&styles_);
      style->StyleId = id;
      styles_.Add(std::move(style));
    }
    doc_->Styles = &styles_;
    TLoadSaveOptions& o = Options().LoadSave;
    o.EbookSaveMarg = false;
    o.EbookFntSave = 1;
    o.EbookForceManualLists = false;
    o.EbookNoteContNum = true;
    o.EbookEncloseNoteRef = true;
    o.Ebook300KB = true;
    meta_.Title = u"The Book";
    meta_.Author = u"Jean Le Carr\u00E9";
    book_ = dir_.Path() + "/book.epub";
  }
  ~EpubTest() override {
    doc_->Styles = savedStyles_;
    Options().LoadSave = savedLoadSave_;
  }

  // The heading style of a level (1-3) as the paragraph format's style index.
  static int32_t Heading(int32_t level) { return level; }

  // Writes the book and reads every entry; empty when the write failed.
  std::map<std::string, std::string> Book() {
    entries_.clear();
    order_.clear();
    if (!WriteEbook(*doc_, book_, meta_)) return {};
    TUnpackedZip zip = TUnpackedZip::FromFile(book_);
    for (int32_t i = 0; i < zip.Count(); ++i) {
      std::string bytes;
      zip.ExtractToMemory(i, bytes);
      entries_[zip.Name(i)] = bytes;
    }
    return entries_;
  }
  // The body lines of a chapter (between "<body>" and "</body>").
  std::string Body(const std::string& chapter) {
    const std::string& file = entries_["Ops/" + chapter];
    const size_t start = file.find("<body>\r\n");
    const size_t end = file.rfind("</body>");
    if (start == std::string::npos || end == std::string::npos) return file;
    return file.substr(start + 8, end - start - 8);
  }
  size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TTestDir dir_;
  std::string book_;
  TSaveDocAsEbook_Options meta_;
  std::map<std::string, std::string> entries_;
  std::vector<std::string> order_;

 private:
  TLoadSaveOptions savedLoadSave_;
  TStyleList styles_;
  TStyleList* savedStyles_;
};

}  // namespace qv::test
