// What start-up does for printing: the unprintable margins for page painting and the page
// settings (the default printer's, through the margin cache), job hand-overs on a worker
// thread while the user-interface thread keeps handling messages, and the private temporary
// folder for the PDF files of jobs.
#pragma once

#include <functional>

namespace qv {

void InstallPrinting();
// At the end of the program: the margin cache is emptied, the run's printer closed.
void FinishPrinting();

// Runs work on a worker thread while this thread keeps handling its messages; returns when
// the work is done (the print layer's blocking runner).
void RunBlockingWhilePumping(const std::function<void()>& work);

}  // namespace qv
