// A file whose first load asked for the wrong format (the question refused, or answered Yes so
// that the format was detected after all) reads exactly as the same file loaded with detection
// at once: the same paragraphs, stories, paragraph formats, styles and sections, for every
// format the loader detects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoaderTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "document/model/Lists.h"
#include "document/model/Sections.h"
#include "foundation/FileUtils.h"

namespace qv::test {
namespace {

// What a load put into the document, as text that names the first difference.
std::vector<std::string> ModelOf(const TDoc& doc) {
  std::vector<std::string> out = Dump(doc);
  out.push_back("format " + std::to_string(doc.FormatCode));
  std::string counts = "stories";
  for (int32_t count : doc.StoryCounts) counts += " " + std::to_string(count);
  out.push_back(counts);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    std::string format = "par " + std::to_string(p) + ":";
    const TParFormat& values = doc.Par(p)->Format;
    for (int32_t a = 0; a < kParAttrCount; ++a) {
      int32_t value = values[static_cast<size_t>(a)];
      // A list by its place in the document's lists (handles are numbered process-wide).
      if (a == paList && value != 0)
        for (int32_t i = 0; i < doc.Lists.Count(); ++i)
          if (static_cast<int32_t>(doc.Lists.GetAs<TAutoList>(i)->Handle()) == value) value = i + 1;
      format += " " + std::to_string(value);
    }
    out.push_back(format);
  }
  if (doc.Styles)
    for (int32_t i = 0; i < doc.Styles->Count(); ++i) out.push_back("style " + (*doc.Styles)[i].Name);
  out.push_back("sections " + std::to_string(doc.SectionCount()));
  for (int32_t s = 0; s < doc.SectionCount(); ++s) {
    const TPageSetup& setup = doc.SectionAt(s)->PageSetup;
    out.push_back("page " + std::to_string(setup.PageWidth) + "x" + std::to_string(setup.PageHeight) + " margins " +
                  std::to_string(setup.MarginLeft) + " " + std::to_string(setup.MarginTop));
  }
  return out;
}

class ReloadAfterRefusalTest : public RtfReadFixture {};

TEST_F(ReloadAfterRefusalTest, ALoadAfterAWrongFormatEqualsADirectOne) {
  const std::string fixtures = QV_FIXTURES;
  const struct {
    const char* Name;
    std::string File;
    int32_t Format;  // the real format
    int32_t Wrong;   // a format asked for by hand whose test fails
  } cases[] = {
      {"rtf", "", fcRtf, fcDocx},
      {"docx", fixtures + "/docx/suite-body.docx", fcDocx, fcRtf},
      {"docx as odt", fixtures + "/docx/suite-body.docx", fcDocx, fcOdt},
      {"odt", fixtures + "/odt/rich.odt", fcOdt, fcDocx},
      {"write", fixtures + "/write/basic.wri", fcWrite, fcRtf},
  };
  WriteFile(Path("letter.rtf"),
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}{\\stylesheet{\\s0 Normal;}{\\s1\\li720\\b Heading;}}"
            "{\\header Running header\\par}{\\headerf First page header\\par}\\titlepg"
            "\\pard\\s1\\li720 Heading\\par\\pard Body text\\par}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = c.File.empty() ? Path("letter.rtf") : Path(std::string("copy-") + c.Name);
    if (!c.File.empty()) WriteFile(file, ReadFile(c.File));
    // Each document goes before the next load (an open document keeps its file).
    const auto load = [&](int32_t format, bool expectLoaded) {
      TDoc doc(true);
      doc.SetFlag(dfFinalParMark, true);
      EXPECT_EQ(LoadPath(doc, file, format), expectLoaded);
      return expectLoaded ? ModelOf(doc) : std::vector<std::string>{};
    };
    const std::vector<std::string> expected = load(kFormatDetect, true);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(std::find(expected.begin(), expected.end(), "format " + std::to_string(c.Format)), expected.end());

    TMessageRecorder messages;
    // Refused: nothing is read; the next load of the file detects it.
    messages.Answer(mrNo);
    load(c.Wrong, false);
    EXPECT_EQ(load(kFormatDetect, true), expected);
    // Answered Yes: the real format is read in the same load.
    messages.Answer(mrYes);
    EXPECT_EQ(load(c.Wrong, true), expected);
    EXPECT_EQ(messages.Calls.size(), 2u);
  }
  EXPECT_EQ(TempLeftovers(), std::vector<std::string>{}) << "a load left temporary files";
}

}  // namespace
}  // namespace qv::test
