// What start-up does for printing.
#include "printing/Printing.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "document/layout/BoxPaint.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Threads.h"
#include "platform/print/Printer.h"
#include "platform/window/Window.h"
#include "printing/DocPrint.h"

namespace qv {

namespace {

// Runs one blocking step of a job's hand-over.
class TPrintHandOverThread : public TThread {
 public:
  explicit TPrintHandOverThread(const std::function<void()>& work) : TThread(true), work_(work) {}
  std::atomic<bool> Done{false};

 protected:
  void Execute() override {
    work_();
    Done = true;
  }

 private:
  // Held by reference, not copied, so the caller's function must outlive the thread.
  // RunBlockingWhilePumping keeps this rule by waiting for the thread before it returns.
  const std::function<void()>& work_;
};

void PrinterMinMarginsForPage(TDoc&, const TPageSetup& setup, TRect& out) {
  GetPrinterMinMargins(nullptr, nullptr, &setup, out);
}

}  // namespace

void RunBlockingWhilePumping(const std::function<void()>& work) {
  auto* thread = new TPrintHandOverThread(work);
  thread->FreeOnTerminate = false;
  thread->Resume();
  while (!thread->Done) {
    win::MSG msg;
    // One message is handled per pass and Done is tested again after it. The 5 ms sleep comes only
    // when the queue is empty, so a busy queue is drained without delay.
    if (win::PeekMessageA(msg, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(msg);
      win::DispatchMessageA(msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Done is set inside Execute, a moment before the thread itself has ended, so the object may be
  // deleted only after this wait.
  thread->WaitFor();
  delete thread;
}

void InstallPrinting() {
  SetPrinterMinMarginsHook(PrinterMinMarginsForPage);
  print::SetBlockingRunner(RunBlockingWhilePumping);
  print::SetSpoolFolder(TempFolder());
}

void FinishPrinting() {
  ClearMinMarginsCache();
  ResetPrintRun();
}

}  // namespace qv
