// The print run's page ranges, jobs and passes.
#include "printing/PrintRun.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

#include "foundation/MessageBoxes.h"
#include "foundation/Threads.h"
#include "platform/print/Printer.h"
#include "platform/window/Window.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

// A whole text as a decimal integer; 0 when it is not one (or does not fit).
int32_t RangeTextNumber(const std::string& text) {
  // from_chars skips no blanks and takes no plus sign, and the ptr test rejects trailing
  // characters, so "12a" gives 0. The caller treats 0 as invalid because page numbers start at 1.
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return 0;
  return value;
}

struct TPrintJobState {
  bool Started = false;
  std::string Output;
  std::function<void()> Ended;
};

TPrintJobState& JobState() {
  static TPrintJobState state;
  return state;
}

// Starts the job on its own thread: a network printer may take a while to accept it.
class TPrintThread : public TThread {
 public:
  TPrintThread(gdi::HDC dc, std::string name, std::string output)
      : TThread(true), dc_(dc), name_(std::move(name)), output_(std::move(output)) {}
  // Written by the worker and read by the starting thread after WaitFor; 0 or less means that no
  // job started.
  std::atomic<int> Job{0};

 protected:
  void Execute() override {
    Job = print::StartDoc(dc_, name_, output_);
    Terminate();
  }

 private:
  gdi::HDC dc_;
  std::string name_;
  std::string output_;
};

void PrintBlankPage() {
  const gdi::HDC dc = PrintRun().Dc;
  print::StartPage(dc);
  print::EndPage(dc);
}

// One sheet side of P cells: the positions q*P .. q*P+P-1 (or the booklet list's entries).
void PrintSide(int32_t side, const std::vector<int32_t>* booklet, bool cutLines) {
  TPrintRunState& run = PrintRun();
  if (cutLines) run.CutLines = true;
  for (int32_t k = 0; k < run.P; ++k) {
    // Side 2 with P = 4 covers indexes 8 to 11. A booklet index past the end of the list prints an
    // empty cell.
    const int32_t index = side * run.P + k;
    if (booklet) {
      PrintPosition(index < static_cast<int32_t>(booklet->size()) ? (*booklet)[index] : kEmptyCell);
    } else {
      PrintPosition(index);
    }
  }
}

bool BackwardTray(uint8_t tray) { return tray == 0 || tray == 3; }

}  // namespace

// ---- Page ranges ----

bool ParsePageRanges(const TPageRangeRequest& request, TPagePairs& pairs) {
  pairs.clear();
  switch (request.Choice) {
    case TPageRangeChoice::All:
      if (request.PageCount - request.EnvelopePages > 0)
        pairs.emplace_back(0, request.PageCount - request.EnvelopePages - 1);
      return true;
    case TPageRangeChoice::CurrentPage:
      pairs.emplace_back(request.CurrentPage, request.CurrentPage);
      return true;
    case TPageRangeChoice::Selection:
      return true;
    case TPageRangeChoice::Pages:
      break;
  }
  std::string text;
  for (char c : request.Text.substr(0, 1024))
    if (c != ' ') text += c;
  if (text.empty()) return true;
  size_t start = 0;
  // The <= lets a separator at the very end produce one last empty item, which reads as 0 and
  // makes the text invalid: "1,2," fails. After a normal last item, start is size + 1 and the loop
  // stops.
  while (start <= text.size()) {
    size_t stop = text.find_first_of(",;", start);
    if (stop == std::string::npos) stop = text.size();
    const std::string item = text.substr(start, stop - start);
    int32_t first = 0, last = 0;
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      first = last = RangeTextNumber(item);
    } else {
      // "3-", "-3" and "1-2-3" all fail, since an empty or malformed half reads as 0.
      first = RangeTextNumber(item.substr(0, dash));
      last = RangeTextNumber(item.substr(dash + 1));
    }
    if (first < 1 || first > last || last > request.PageCount) {
      pairs.clear();
      return false;
    }
    // In a document of 10 pages, "2-4,7" becomes (1, 3) and (6, 6).
    pairs.emplace_back(first - 1, last - 1);
    start = stop + 1;
  }
  return true;
}

std::vector<int32_t> ExpandPageList(const TPagePairs& pairs, int32_t rangeKind, bool reverse) {
  std::vector<int32_t> list;
  for (const auto& [first, last] : pairs)
    for (int32_t i = first; i <= last; ++i) {
      // The pair (0, 4) with odd pages keeps indexes 0, 2 and 4, which are pages 1, 3 and 5;
      // reversing afterwards gives 4, 2, 0.
      if (rangeKind == kRangeOddPages && i % 2 != 0) continue;
      if (rangeKind == kRangeEvenPages && i % 2 == 0) continue;
      list.push_back(i);
    }
  if (reverse) std::reverse(list.begin(), list.end());
  return list;
}

bool ReadCopiesText(const std::string& text, int32_t& copies) {
  // Eight characters cannot overflow int32_t. Text that is no number becomes 1 and is accepted,
  // while "0" or "-3" is stored in copies and returns false.
  const std::string head = text.substr(0, 8);
  int32_t value = 0;
  const char* end = head.data() + head.size();
  const auto [ptr, ec] = std::from_chars(head.data(), end, value);
  copies = (head.empty() || ec != std::errc() || ptr != end) ? 1 : value;
  return copies >= 1 && copies <= kMaxCopies;
}

// ---- Jobs ----

void SetPrintJobOutput(const std::string& output) { JobState().Output = output; }

void SetPrintJobEndedHook(std::function<void()> hook) { JobState().Ended = std::move(hook); }

bool PrintJobStarted() { return JobState().Started; }

bool StartDocInThread(const std::string& docName) {
  TPrintJobState& state = JobState();
  // Set before the wait, because messages handled in the loop below may lead to PrintJobStarted
  // being asked while the printer is still accepting the job.
  state.Started = true;
  auto* thread = new TPrintThread(PrintRun().Dc, docName, state.Output);
  // The object has to survive the end of its thread, as Job is read from it afterwards; it is
  // deleted by hand below.
  thread->FreeOnTerminate = false;
  thread->Resume();
  while (!thread->Terminated()) {
    win::MSG msg;
    // The loop sleeps only when the queue is empty, so waiting messages are handled at once and an
    // idle wait does not keep the processor busy.
    if (win::PeekMessageA(msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(msg);
      win::DispatchMessageA(msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  thread->WaitFor();
  const int job = thread->Job;
  delete thread;
  // A job that did not start is not ended later.
  if (job <= 0) state.Started = false;
  return job > 0;
}

void EndPrintJob() {
  TPrintJobState& state = JobState();
  // Lets callers end a job without knowing whether one is open, as after a cancelled prompt
  // between passes.
  if (!state.Started) return;
  if (PrintRun().PageOpen) EndSheet();
  // Cleared before EndDoc, so a call that arrives while the error box or the hook runs finds no
  // job to end.
  state.Started = false;
  // A job the printer did not take is lost: the user hears why.
  if (!print::EndDoc(PrintRun().Dc)) ShowError(std::string(kPrintJobNotSent) + print::LastPrintError());
  else if (state.Ended) state.Ended();
}

// ---- Passes ----

std::vector<int32_t> TwoSidedPassSides(uint8_t tray, int32_t pass, int32_t sides) {
  // The first pass takes the even sides for F 0 and 1, the odd ones for 2 and 3; only the
  // first pass of F 1 and 2 runs forward.
  const bool evenSides = (tray <= 1) == (pass == 0);
  const bool forward = pass == 0 && (tray == 1 || tray == 2);
  // With tray 0 and 5 sides, the first pass is 4, 2, 0 and the second 3, 1. With tray 2, the first
  // is 1, 3 and the second 4, 2, 0.
  std::vector<int32_t> list;
  for (int32_t q = evenSides ? 0 : 1; q < sides; q += 2) list.push_back(q);
  if (!forward) std::reverse(list.begin(), list.end());
  return list;
}

int32_t PrintProgressMaximum(const TPrintPassRequest& request) {
  const TPrintRunState& run = PrintRun();
  const int32_t n = static_cast<int32_t>(run.PageList.size());
  if (request.TwoSided && request.Booklets && !(run.Columns % 2))
    return request.Copies *
           static_cast<int32_t>(BuildBookletOrder(n, request.BookletSize, run.P, run.Columns).size());
  return request.Copies * n;
}

TPassOutcome RunPrintPasses(const TPrintPassRequest& request, const TTwoSidedPromptFunction& prompt) {
  TPrintRunState& run = PrintRun();
  const int32_t n = static_cast<int32_t>(run.PageList.size());
  const int32_t copies = std::max(request.Copies, 1);
  const int32_t p = std::max(run.P, 1);
  const bool backward = BackwardTray(request.Tray);
  auto start = [&] { return StartDocInThread(request.DocName); };
  // An empty prompt function counts as consent, so the passes then follow each other without a
  // pause.
  auto ask = [&](int32_t step, int32_t sheets) { return !prompt || prompt(step, sheets); };

  // Every position of the list, as one job or (automatic duplex, collated) one job a copy.
  auto printInOrder = [&](bool jobPerCopy) {
    // With positions 0 to 2 and two copies, collated order is 0, 1, 2, 0, 1, 2 and uncollated is
    // 0, 0, 1, 1, 2, 2. The job started last stays open for the caller to end.
    if (!start()) return TPassOutcome::JobFailed;
    if (request.Collate) {
      for (int32_t c = 0; c < copies; ++c) {
        if (c > 0 && jobPerCopy) {
          // A new job makes the copy begin on a fresh sheet; within one duplex job, a copy with an
          // odd number of sides would share its last sheet with the next copy.
          EndPrintJob();
          if (!start()) return TPassOutcome::JobFailed;
        }
        for (int32_t i = 0; i < n; ++i) PrintPosition(i);
      }
    } else {
      for (int32_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < copies; ++c) PrintPosition(i);
    }
    return TPassOutcome::Printed;
  };

  // Automatic duplex needs no second pass or prompt, so the option for two-sided printing by hand
  // changes nothing here unless it is combined with booklets.
  if (request.Duplex && !(request.TwoSided && request.Booklets)) return printInOrder(true);
  if (!request.TwoSided) return printInOrder(false);

  if (request.Booklets) {
    if (run.Columns % 2) {
      ShowInformation(kLandscapeBookletMessage);
      return TPassOutcome::LandscapeBooklet;
    }
    const std::vector<int32_t> sidesList = BuildBookletOrder(n, request.BookletSize, p, run.Columns);
    // A list of 16 cells with P = 2 makes 8 sides and, further down, 4 sheets for each copy.
    const int32_t sides = static_cast<int32_t>(sidesList.size()) / p;
    if (request.Duplex) {
      if (!start()) return TPassOutcome::JobFailed;
      for (int32_t c = 0; c < copies; ++c)
        for (int32_t q = 0; q < sides; ++q) PrintSide(q, &sidesList, q % 2 == 0);
      return TPassOutcome::Printed;
    }
    if (n == 1) {
      if (!start()) return TPassOutcome::JobFailed;
      for (int32_t c = 0; c < copies; ++c) PrintPosition(0);
      return TPassOutcome::Printed;
    }
    const int32_t sheets = static_cast<int32_t>(sidesList.size()) / (2 * p) * copies;
    if (!ask(0, sheets)) return TPassOutcome::Cancelled;
    if (!start()) return TPassOutcome::JobFailed;
    // Collate is not consulted for booklets: each copy runs through the whole pass before the next
    // begins.
    for (int32_t c = 0; c < copies; ++c)
      for (int32_t q : TwoSidedPassSides(request.Tray, 0, sides)) PrintSide(q, &sidesList, false);
    // Closing the job hands the first pass to the printer before the user is asked about the
    // second. If that prompt is cancelled, no job is open and the caller's EndPrintJob does
    // nothing.
    EndPrintJob();
    if (!ask(1, sheets)) return TPassOutcome::Cancelled;
    if (!start()) return TPassOutcome::JobFailed;
    for (int32_t c = 0; c < copies; ++c)
      for (int32_t q : TwoSidedPassSides(request.Tray, 1, sides)) PrintSide(q, &sidesList, true);
    return TPassOutcome::Printed;
  }

  if (p > 1) {
    if (n <= p) {
      if (!start()) return TPassOutcome::JobFailed;
      for (int32_t c = 0; c < copies; ++c)
        for (int32_t i = 0; i < n; ++i) PrintPosition(i);
      return TPassOutcome::Printed;
    }
    // Both divisions round up: 5 positions with P = 2 need 3 sides and 2 sheets for each copy.
    const int32_t sides = (n + p - 1) / p;
    const int32_t sheets = (n + 2 * p - 1) / (2 * p) * copies;
    if (!ask(0, sheets)) return TPassOutcome::Cancelled;
    if (!start()) return TPassOutcome::JobFailed;
    const int32_t rest = n % (2 * p);
    const bool blank = rest >= 1 && rest <= p;
    for (int32_t c = 0; c < copies; ++c) {
      if (blank && backward) PrintBlankPage();
      for (int32_t q : TwoSidedPassSides(request.Tray, 0, sides)) PrintSide(q, nullptr, false);
      if (blank && !backward) PrintBlankPage();
    }
    EndPrintJob();
    if (!ask(1, sheets)) return TPassOutcome::Cancelled;
    if (!start()) return TPassOutcome::JobFailed;
    for (int32_t c = 0; c < copies; ++c)
      for (int32_t q : TwoSidedPassSides(request.Tray, 1, sides)) PrintSide(q, nullptr, false);
    return TPassOutcome::Printed;
  }

  // One page per sheet side.
  if (n == 1) {
    if (!start()) return TPassOutcome::JobFailed;
    for (int32_t c = 0; c < copies; ++c) PrintPosition(0);
    return TPassOutcome::Printed;
  }
  // Rounded up for one copy before multiplying: 5 pages in 2 copies take 6 sheets, not 5.
  const int32_t sheets = (n + 1) / 2 * copies;
  if (!ask(0, sheets)) return TPassOutcome::Cancelled;
  if (!start()) return TPassOutcome::JobFailed;
  const bool blank = n % 2 != 0;
  // One pass: collated, each copy its blank page and the pass; else the blank pages together
  // and each position copies times in a row.
  auto pass = [&](int32_t which, bool withBlank) {
    // With one cell per side, a side number is also a position, so the list goes straight to
    // PrintPosition.
    const std::vector<int32_t> sides = TwoSidedPassSides(request.Tray, which, n);
    // For sides 0 and 2 in two copies, collated gives 0, 2, 0, 2 and uncollated 0, 0, 2, 2. Both
    // passes follow the same choice, so that backs can meet their fronts.
    if (request.Collate) {
      for (int32_t c = 0; c < copies; ++c) {
        if (withBlank && backward) PrintBlankPage();
        for (int32_t q : sides) PrintPosition(q);
        if (withBlank && !backward) PrintBlankPage();
      }
    } else {
      if (withBlank && backward)
        for (int32_t c = 0; c < copies; ++c) PrintBlankPage();
      for (int32_t q : sides)
        for (int32_t c = 0; c < copies; ++c) PrintPosition(q);
      if (withBlank && !backward)
        for (int32_t c = 0; c < copies; ++c) PrintBlankPage();
    }
  };
  pass(0, blank);
  EndPrintJob();
  if (!ask(1, sheets)) return TPassOutcome::Cancelled;
  if (!start()) return TPassOutcome::JobFailed;
  pass(1, false);
  return TPassOutcome::Printed;
}

}  // namespace qv
