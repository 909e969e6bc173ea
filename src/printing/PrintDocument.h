// Printing a document: preparation (fields, print layout, pagination), the print dialog's
// choices, the selection copy, the passes, the guarded clean-up and the final steps with the
// offer to print attached envelopes.
//
// The main window's parts of a run (the dialog, the two-sided prompt, progress, the snapshot,
// commands, focus) are reached through IPrintRunHost, which the shell implements.
// User-interface thread only; one run at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "printing/PrintRun.h"

namespace qv {

class TDoc;

// What a confirmed print dialog hands to the run, besides the printer, context and layout
// choices it sets in PrintRun().
struct TPrintDialogResult {
  TPageRangeChoice RangeChoice = TPageRangeChoice::All;
  TPagePairs Pairs;             // empty: every page but the trailing envelope pages
  int32_t RangeKind = kRangeAllPages;
  bool Reverse = false;
  bool Booklets = false;
  int32_t Copies = 1;           // the number typed in the copies box
  bool Collate = true;
  uint8_t Tray = 0;             // the chosen printer's tray flags
  std::string OutputFile;       // "Print to file": the PDF to write; empty: the printer
  // Values the options get back after the run (the dialog forced them for this run).
  std::optional<bool> TwoSidedToRestore;
  std::optional<bool> CollateToRestore;
};

class IPrintRunHost {
 public:
  virtual ~IPrintRunHost() = default;
  // The print dialog (or the PrintTo set-up): false when cancelled. Fills PrintRun()'s
  // printer, context (none when the printer could not be set up), device mode and layout
  // choices, and the result.
  virtual bool ShowPrintDialog(TDoc& doc, int32_t envelopePages, TPrintDialogResult& result) = 0;
  // The prompt between the passes (step 0 or 1) for a number of sheets; false on Cancel.
  virtual bool ShowTwoSidedPrompt(int32_t step, int32_t sheets) = 0;
  // A command through the command manager (8110 the white-space toggle, 1200 Envelopes).
  virtual void ExecuteCommand(int32_t command) = 0;
  virtual void TakeMainWindowSnapshot() {}
  virtual void FreeMainWindowSnapshot() {}
  virtual void EnableMainWindow(bool /*enabled*/) {}
  virtual void BeginProgress(int32_t /*maximum*/, const std::string& /*text*/) {}
  virtual void SetProgress(int32_t /*position*/) {}
  virtual void EndProgress() {}
  virtual void InvalidateUI() {}
  // With document flag 22 pushed by the caller.
  virtual void ApplyViewSettings(TDoc& /*doc*/) {}
  virtual void FocusDocument(TDoc& /*doc*/) {}
  // Selects from the first line of the page to the end of the document's last page.
  virtual void SelectFromPage(TDoc& /*doc*/, int32_t /*page*/) {}
  // Puts the caret at the end of the main text.
  virtual void MoveCaretToEnd(TDoc& /*doc*/) {}
};

// Set while a document or envelopes print: windows paint from the main window's snapshot and
// the main window's timers and idle work pause.
bool PrintingInProgress();
void SetPrintingInProgress(bool on);

inline constexpr int32_t kCmdToggleWhiteSpace = 8110;
inline constexpr int32_t kCmdEnvelopes = 1200;
inline constexpr uint8_t kEnvelopeOfferMessage = 18;
inline constexpr const char* kEnvelopeOfferText =
    "The active document has envelope(s) attached. Would you like to print the attached "
    "envelope(s) too?";
inline constexpr const char* kCannotInitializePrinter = "Cannot initialize printer.";
// Followed by the print layer's reason.
inline constexpr const char* kPrintJobNotStarted = "The print job could not be started.\r";

// Prints the document; every failure is reported to the user inside. An exception from the
// passes runs the clean-up and final steps and goes on to the caller.
void PrintDocument(TDoc& doc, IPrintRunHost& host);

// The printer of the PrintTo switch: an existing destination, opened with its default device
// mode and one copy; "TwoSided" is remembered in the result and off for the run. A name that
// is no destination leaves the run without a context (the run then says it cannot initialise
// the printer).
void SetUpPrintToPrinter(const std::string& name, TPrintDialogResult& result);

}  // namespace qv
