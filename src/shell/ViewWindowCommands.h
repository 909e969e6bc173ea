// The handlers of the View commands (ids 6000 to 8999), the Window commands (90000 to
// 92999) and the Help commands (100000 to 102999). What they reach beyond the options, the
// documents and the dispatcher (the Control Board, the document map, the command-bar band,
// the zoom dialog, the help manager) is IViewCommandServices, with stand-ins until those
// parts are installed.
#pragma once

#include <cstdint>
#include <string>

#include "shell/CommandShell.h"

namespace qv {

class TDoc;

class IViewCommandServices {
 public:
  virtual ~IViewCommandServices() = default;
  // ---- Main window ----
  // The document bar is rebuilt at the next refresh.
  virtual void MarkDocBarForRebuild() {}
  virtual void RebuildToolbars() {}
  // The command-bar band exists and is visible; it opens the control of the command on a
  // toolbar (false when no toolbar shows it).
  virtual bool CommandBarBandVisible() { return false; }
  virtual bool OpenCommandControl(int32_t command) {
    (void)command;
    return false;
  }
  virtual void RepaintCommandBarBand() {}
  // The clip library's preview is refreshed at the next idle pass.
  virtual void RefreshClipLibraryAtIdle() {}
  // Side-by-side viewing is arranged again at the next idle pass: the pair shown is restored,
  // or the pair shown last (the dispatcher's LastSideBySideFirst and LastSideBySideSecond)
  // starts again when both are still open.
  virtual void ArrangeSideBySideAtIdle() {}
  // ---- Control Board ----
  virtual bool ControlBoardExists() { return false; }
  // Arranges its pages again and shows the page.
  virtual void ArrangeControlBoard() {}
  virtual void ShowControlBoardPage(int32_t page) { (void)page; }
  virtual void RepaintControlBoardPage() {}
  virtual void FocusActiveDocument() {}
  // ---- Document map and Reveal formatting ----
  virtual void DocMapCommand(int32_t id) { (void)id; }
  virtual void RevealFormattingCommand(int32_t id) { (void)id; }
  // ---- Dialogs ----
  virtual void ExecuteZoomDialog() {}
  virtual void ZoomAtCenter(TDoc& doc, bool in) {
    (void)doc;
    (void)in;
  }
  // ---- Window and help ----
  // The Activate Window list (caption, a document left out, help context): the chosen one.
  virtual TDoc* ChooseDocumentWindow(const std::string& caption, TDoc* leftOut, int32_t helpContext) {
    (void)caption;
    (void)leftOut;
    (void)helpContext;
    return nullptr;
  }
  // Through the installed help manager (nothing without one).
  virtual void ShowHelpHome();
  virtual void ShowHelp(int32_t context);
  virtual void RunUpdateCheck() {}
  virtual void ShowAboutBox() {}
};
IViewCommandServices& ViewCommandServices();
IViewCommandServices* SetViewCommandServices(IViewCommandServices* services);

ICommandBlockHandler& ViewCommandHandler();
ICommandBlockHandler& WindowCommandHandler();
ICommandBlockHandler& HelpCommandHandler();

// The web page of commands 100090 and 101120 to 101124: settings ("Web Addresses", read at
// start-up), empty unless set (an empty address says so).
std::string& HelpWebAddress(int32_t id);
// What those commands say while their address is not set.
inline constexpr const char* kNoWebAddress = "No web address is set for this command.";

// Registers the three handlers with the command manager; Uninstall undoes it.
void InstallViewWindowCommands();
void UninstallViewWindowCommands();

}  // namespace qv
