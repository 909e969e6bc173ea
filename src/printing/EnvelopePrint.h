// Printing envelopes: the envelope print dialog's choices (printer, copies, collation), the
// job "Quorvane - Envelopes" started on this thread, each envelope page's paper set through
// the printer's device mode and paper forms (landscape for feed methods 3 to 5), and the
// envelope placed on the sheet by the feed method.
//
// The run uses the print run's record (PrintRun(), DocPrint.h) for its printer and context.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

inline constexpr const char* kEnvelopeJobName = "Quorvane - Envelopes";
inline constexpr int32_t kEnvelopePrintHelpPage = 36000;

// What the envelope print dialog hands to the run.
struct TEnvelopePrintChoice {
  int32_t Copies = 1;
  bool Collate = true;
  std::string OutputFile;  // "Print to file": the PDF to write; empty: the printer
};

class IEnvelopePrintHost {
 public:
  virtual ~IEnvelopePrintHost() = default;
  // The dialog "Print Envelopes": false when cancelled. Fills PrintRun()'s printer, context
  // (none when the printer could not be set up) and device mode, and the choice.
  virtual bool ShowEnvelopePrintDialog(TEnvelopePrintChoice& choice) = 0;
  virtual void TakeMainWindowSnapshot() {}
  virtual void FreeMainWindowSnapshot() {}
  virtual void EnableMainWindow(bool /*enabled*/) {}
  virtual void InvalidateUI() {}
  virtual void ApplyViewSettings(TDoc& /*doc*/) {}
  virtual void FocusDocument(TDoc& /*doc*/) {}
};

// The envelopes to print: those selected in the active document, or a new document that
// AddEnvelopes fills (the dialog's AddEnvelopesToDocument).
struct TEnvelopePrintRequest {
  TDoc* Active = nullptr;   // printed when InDocument
  bool InDocument = false;
  std::function<void(TDoc&)> AddEnvelopes;
  // After a single addressee's envelope: the offer to keep its delivery address.
  std::string OfferAddress;
};

// The envelope's place on the sheet (device pixels) for the feed method and face.
struct TFeedOffset {
  int32_t X = 0;
  int32_t Y = 0;
};
TFeedOffset EnvelopeFeedOffset(int32_t feedMethod, bool faceUp, int32_t physicalWidth,
                               int32_t physicalHeight, int32_t pageWidth, int32_t pageHeight);
// Methods 3, 4 and 5 print in landscape.
inline bool FeedMethodLandscape(int32_t feedMethod) { return feedMethod >= 3 && feedMethod <= 5; }

// The "Print Envelopes" dialog (its window: template PRINTENVDLG, 308 x 152 dialog units):
// the printer with its status lines, the copies box (1 at every opening) and collation. OK
// opens the chosen printer into the print run's record with the device mode kept from the
// last OK on that printer (else its default), and keeps copies of the mode and names.
class TEnvelopePrintDialog {
 public:
  TEnvelopePrintDialog();
  std::vector<std::string> PrinterNames;  // sorted
  int32_t Selected = -1;
  std::string Status, Type, Where, Comment;
  std::string CopiesText = "1";
  bool Collate = true;
  bool PrintToFile = false;
  void SelectPrinter(int32_t index);
  // False with the copies warning for a count outside 1..9999, or when no printer is chosen
  // (the dialog stays open); true fills Choice and opens the printer.
  bool Ok();
  TEnvelopePrintChoice Choice;
  bool Accepted = false;
};
// The dialog through the view the program installs (none: Cancel): the view calls Ok until
// it accepts, or closes on Cancel. What a host's ShowEnvelopePrintDialog calls.
using TEnvelopePrintDialogView = bool (*)(TEnvelopePrintDialog& dialog);
TEnvelopePrintDialogView SetEnvelopePrintDialogView(TEnvelopePrintDialogView view);
bool RunEnvelopePrintDialog(TEnvelopePrintChoice& choice);
// Forgets the kept device mode and names.
void ForgetEnvelopePrintSetup();

// Prints; every failure is reported inside.
void PrintEnvelopes(const TEnvelopePrintRequest& request, IEnvelopePrintHost& host);
// The run's context set up for an envelope page.
void PrepareEnvelopePrinter(const TPageSetup& setup);
// One envelope page of the run's document.
void PrintEnvelopePage(int32_t page);
// Forgets the last prepared envelope page (a new run prepares its first page again).
void ResetEnvelopePrintState();

}  // namespace qv
