// The print run: the page ranges typed in the print dialog and the run's list of page
// positions, the copies box, print jobs started on a worker thread, and the passes that send
// the positions to the printer (automatic duplex, plain, two-sided by hand with one or several
// pages per sheet side, booklets).
//
// The passes work on the run record (PrintRun(), DocPrint.h): its context, page list, pages
// per sheet side and grid come from the print dialog and CheckPrintMargins. User-interface
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// ---- Page ranges ----

// Which range the dialog's radio buttons chose.
enum class TPageRangeChoice : uint8_t { All, CurrentPage, Selection, Pages };

struct TPageRangeRequest {
  TPageRangeChoice Choice = TPageRangeChoice::All;
  std::string Text;            // the "Pages" box
  int32_t PageCount = 0;       // the document's pages, envelope pages included
  int32_t EnvelopePages = 0;   // trailing envelope pages (left out of "All")
  int32_t CurrentPage = 0;     // zero-based
};

using TPagePairs = std::vector<std::pair<int32_t, int32_t>>;

// The zero-based page pairs of the choice; false (and no pairs) when the typed text is
// invalid. Blanks are ignored, "," and ";" end an item, "a-b" is a range; every item must lie
// in 1..page count with its start not after its end. An empty text gives no pairs (all pages).
bool ParsePageRanges(const TPageRangeRequest& request, TPagePairs& pairs);

// Range kinds of the "Print" box.
inline constexpr int32_t kRangeAllPages = 0;
inline constexpr int32_t kRangeOddPages = 1;
inline constexpr int32_t kRangeEvenPages = 2;

// The page positions of the pairs, in order, filtered by the range kind (odd pages are the
// even indexes), then reversed when asked. Repeated pages stay.
std::vector<int32_t> ExpandPageList(const TPagePairs& pairs, int32_t rangeKind, bool reverse);

// The copies box: at most its first 8 characters read as a number, 1 when they are not one.
// False for a count outside 1..kMaxCopies (the dialog then stays open).
inline constexpr int32_t kMaxCopies = 9999;
bool ReadCopiesText(const std::string& text, int32_t& copies);

// ---- Jobs ----

// Starts a job on the run's context with the name on a worker thread while this thread keeps
// handling messages; sets the job-started flag. False when the job could not start.
bool StartDocInThread(const std::string& docName);
// Ends the open sheet and the job when one is started; safe at any point. A job that could
// not be handed over is reported with kPrintJobNotSent and the print layer's reason.
inline constexpr const char* kPrintJobNotSent = "The print job could not be sent to the printer.\r";
void EndPrintJob();
bool PrintJobStarted();
// The name and output file (empty: the printer's own destination) of the jobs StartDocInThread
// starts; the output is for "Print to file".
void SetPrintJobOutput(const std::string& output);
// Called after each job that the print layer ended and handed over ("Print to file" copies
// the job's PDF to its file then); empty: nothing.
void SetPrintJobEndedHook(std::function<void()> hook);

// ---- Passes ----

struct TPrintPassRequest {
  int32_t Copies = 1;
  bool Collate = true;
  bool Duplex = false;     // the printer prints both sides by itself
  bool TwoSided = false;
  bool Booklets = false;
  uint8_t Tray = 0;        // F: bit 0 front side from the tray, bit 1 delivered face up
  int32_t BookletSize = INT32_MAX;
  std::string DocName;
};

// The question between the passes of two-sided printing by hand: step 0 before the first,
// 1 before the second; the number of sheets to use. False when the user cancels.
using TTwoSidedPromptFunction = std::function<bool(int32_t step, int32_t sheets)>;

enum class TPassOutcome : uint8_t {
  Printed,            // every pass ran
  Cancelled,          // a prompt was cancelled (passes before it printed)
  LandscapeBooklet,   // booklets of one-column sheets: the message was shown, nothing printed
  JobFailed,          // a job could not be started
};

inline constexpr const char* kLandscapeBookletMessage =
    "Sorry but Landscape mode documents cannot be printed as booklets.\r\rTo print this "
    "document as a booklet, please change its orientation to Portrait.\rIf this document "
    "already has Portrait page orientation, please try to print again with a different number "
    "of pages per sheet side.";

// The sheet sides of one pass of two-sided printing by hand (pass 0 or 1), for S sides and
// tray byte F, in print order.
std::vector<int32_t> TwoSidedPassSides(uint8_t tray, int32_t pass, int32_t sides);

// The number of cells the passes will print (the progress maximum): copies times the number
// of positions, or of booklet cells for booklets.
int32_t PrintProgressMaximum(const TPrintPassRequest& request);

// Prints the run's page list by the request's mode. The caller ends the last job
// (EndPrintJob), also when this throws.
TPassOutcome RunPrintPasses(const TPrintPassRequest& request, const TTwoSidedPromptFunction& prompt);

}  // namespace qv
