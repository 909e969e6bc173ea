// A long document on the main road: its first screen shows before the rest of it is laid out,
// timer 1 lays out the rest in the background, and what the user does meanwhile works on the
// whole document.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "MainRoadSuites.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "formats/rtf/Loader.h"

namespace qv::test {
namespace {

constexpr int32_t kLongDocumentPages = 60;

// Every page a paragraph of its own that starts a new page: "Page 1" to "Page 60".
std::string LongDocumentRtf() {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
  for (int32_t i = 1; i <= kLongDocumentPages; ++i) {
    rtf += std::string(i > 1 ? "\\pard\\pagebb " : "\\pard ") + "Page " + std::to_string(i) + "\\par\n";
  }
  return rtf + "}";
}

// The pages laid out when a document's window first got pages painted on it.
struct TFirstPaint {
  bool Seen = false;
  int32_t LaidOut = 0;
  bool Complete = false;
};
TFirstPaint gFirstPaint;

void NoteFirstPaint(const TDoc& doc, int32_t, int32_t) {
  if (gFirstPaint.Seen) {
    return;
  }
  gFirstPaint = {true, doc.Pages.Count(), doc.Flag(dfPaginated)};
}

// A slow machine: every reading of the clock comes 20 ms after the one before, so a background
// slice of 50 ms makes two steps of five pages.
uint32_t gClockDrift = 0;
uint32_t SlowMachineTicks() { return win::WindowBackend().Now() + (gClockDrift += 20); }

class MainRoadLongDocument : public MainRoadTest {
 protected:
  MainRoadLongDocument() {
    gFirstPaint = {};
    gClockDrift = 0;
    SetTickSource(&SlowMachineTicks);
    previousProbe_ = SetPagesPaintedProbe(&NoteFirstPaint);
    OptionsHolder().Data().NormalViewFlags.StatusBar = true;
    Options().View.SBarPanels3 = 1 << spPagePosition;
  }
  ~MainRoadLongDocument() override {
    SetTickSource(nullptr);
    SetPagesPaintedProbe(previousProbe_);
    OptionsHolder().Data().NormalViewFlags.StatusBar = statusBarShown_;
  }
  // The document opened through File > Open, as a user opens it.
  TDoc* OpenLongDocument(const std::string& file) {
    std::ofstream(file, std::ios::binary) << LongDocumentRtf();
    open_.Files = {file};
    Chord(VK_CONTROL, 'O');
    return Active();
  }
  std::string PageCountText() {
    main_->UpdateStatusBarContent();
    const std::string text = main_->StatusPanels()->PanelText(spPagePosition);
    const size_t slash = text.find('/');
    return slash == std::string::npos ? text : text.substr(slash + 1, text.find(' ', slash) - slash - 1);
  }

 private:
  TPagesPaintedProbe previousProbe_ = nullptr;
  bool statusBarShown_ = OptionsHolder().Data().NormalViewFlags.StatusBar;
};

// The window shows its first pages while most of the document is not laid out; once the user
// pauses, timer 1 lays out the rest and the status bar's page count grows with it until it is
// the whole document's.
TEST_F(MainRoadLongDocument, FirstScreenShowsAtOnceAndThePageCountCatchesUp) {
  TDoc* doc = OpenLongDocument(dir_.Path("long.rtf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->ViewMode, vmPrintLayout);
  ASSERT_TRUE(gFirstPaint.Seen);
  EXPECT_FALSE(gFirstPaint.Complete);
  EXPECT_GE(gFirstPaint.LaidOut, 1);
  EXPECT_LT(gFirstPaint.LaidOut, kLongDocumentPages / 2);
  EXPECT_EQ(PageCountText(), std::to_string(LaidOutPages(*doc)));
  std::vector<int32_t> counts{std::stoi(PageCountText())};
  for (int i = 0; i < 100 && !doc->Flag(dfPaginated); ++i) {
    RunLoop(100);
    const int32_t shown = std::stoi(PageCountText());
    if (shown != counts.back()) {
      counts.push_back(shown);
    }
  }
  EXPECT_TRUE(doc->Flag(dfPaginated));
  EXPECT_EQ(LaidOutPages(*doc), kLongDocumentPages);
  EXPECT_EQ(counts.back(), kLongDocumentPages);
  EXPECT_GT(counts.size(), 2u) << "the count grows in steps, not at once";
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
}

// Typing on the first page and saving while the later pages are not laid out yet: the file
// holds the typed text and every page's paragraph, and pagination goes on to the last page.
TEST_F(MainRoadLongDocument, TypingAndSavingDuringBackgroundPaginationLoseNothing) {
  TMessageRecorder boxes;
  Options().LoadSave.OfferDocProp = false;  // no properties dialog at the first save
  const std::string file = dir_.Path("long.rtf");
  TDoc* doc = OpenLongDocument(file);
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->Flag(dfPaginated));
  Type("new ");
  RunLoop(350);  // a slice or two of background pagination, not all of it
  const int32_t midway = LaidOutPages(*doc);
  EXPECT_LT(midway, kLongDocumentPages);
  save_.Answer = file;  // the test's folder lies in the temporary folder, where Save asks a name
  Chord(VK_CONTROL, 'S');
  EXPECT_FALSE(doc->Modified);
  Type("more ");
  for (int i = 0; i < 100 && !doc->Flag(dfPaginated); ++i) RunLoop(100);
  EXPECT_TRUE(doc->Flag(dfPaginated));
  EXPECT_EQ(LaidOutPages(*doc), kLongDocumentPages);
  EXPECT_EQ(Text(*doc).substr(0, 16), "new more Page 1|");

  // The file as it was saved, read beside the open document (which holds it open).
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TDoc saved(true);
  ASSERT_TRUE(LoadFromMemory(saved, bytes, fcRtf));
  std::string expected = "new Page 1";
  for (int32_t i = 2; i <= kLongDocumentPages; ++i) expected += "|Page " + std::to_string(i);
  EXPECT_EQ(Text(saved).substr(0, expected.size()), expected);
  PaginateAll(saved);
  EXPECT_EQ(LaidOutPages(saved), kLongDocumentPages);
  EXPECT_TRUE(boxes.Calls.empty());
}

}  // namespace
}  // namespace qv::test
