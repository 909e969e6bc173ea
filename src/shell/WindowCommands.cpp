// The Window commands (arranging and activating document windows, side-by-side viewing) and
// the Help commands (help pages, web pages, the update check, the About box).
#include <array>
#include <map>

#include "document/model/Document.h"
#include "foundation/EventSounds.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/ViewWindowCommands.h"
#include "shell/WindowArranging.h"

namespace qv {

namespace {

// Routes numbered Window and Help commands to the window arranger, the side-by-side dispatcher and
// the view services. Two handler objects, each made on first use, are registered under the base
// ids of their command blocks, and the command id alone selects the action. Minimising all windows
// and restoring them work as a pair through a flag and a former state kept for each window by the
// arranger. Side-by-side options live in the global options, while the pair of documents and their
// scroll offsets live in the dispatcher, which may be absent.
constexpr int32_t kWinAboutSound = 9000;
constexpr int32_t kWinActivateHelp = 35000;

IViewCommandServices& WS() { return ViewCommandServices(); }

void ActivateDocument(TDoc* doc) {
  // Null is accepted, so the result of a window chooser can be passed straight in.
  if (doc) DocWindowArranger().Activate(*doc);
}

void MinimizeAllWindows() {
  IDocWindowArranger& w = DocWindowArranger();
  w.SuspendAnimation(true);
  bool any = false;
  for (TDoc* doc : CommandShell().Documents()) {
    const int32_t state = w.WindowState(*doc);
    // A window that was minimised already gets no flag, so the restore command leaves it
    // minimised.
    if (state == dssMinimized) continue;
    // The state is recorded before the change, since afterwards the former one could no longer be
    // read. A maximised window is stored with state 2 and gets 2 back on restoring.
    w.SetMinimizedByMinimizeAll(*doc, true, state);
    w.SetWindowState(*doc, dssMinimized);
    any = true;
  }
  // The interface is refreshed once after the loop, and only if some window changed.
  if (any) CommandShell().UpdateUI();
  w.SuspendAnimation(false);
}

void RestoreMinimizedWindows() {
  IDocWindowArranger& w = DocWindowArranger();
  w.SuspendAnimation(true);
  bool any = false;
  for (TDoc* doc : CommandShell().Documents()) {
    if (!w.MinimizedByMinimizeAll(*doc)) continue;
    // Read before the next call, which clears the flag and passes 0 as the state.
    const int32_t before = w.StateBeforeMinimizeAll(*doc);
    // Cleared even if the window is then left alone, so a second restore does not act on it again.
    w.SetMinimizedByMinimizeAll(*doc, false, 0);
    if (w.WindowState(*doc) == before) continue;
    // A window the user restored meanwhile keeps its own state.
    if (w.WindowState(*doc) != dssMinimized) continue;
    w.SetWindowState(*doc, before);
    any = true;
  }
  if (any) CommandShell().UpdateUI();
  w.SuspendAnimation(false);
}

void ToggleSideBySide(TCommandManager& manager) {
  TDocDispatcher* d = GetDocDispatcher();
  if (!d) return;
  // When the view is on, the command ends it without looking at the target document.
  if (d->SideBySideOn()) {
    d->SetSideBySide(nullptr, nullptr);
    return;
  }
  TDoc* target = manager.GetTargetDoc();
  if (!target) return;
  const std::vector<TDoc*> docs = CommandShell().Documents();
  TDoc* partner = nullptr;
  // With two documents the partner is the other one and no question is asked; with more the user
  // chooses. A single document leaves the partner null and nothing happens.
  if (docs.size() == 2) {
    partner = docs[0] == target ? docs[1] : docs[0];
  } else if (docs.size() > 2) {
    partner = WS().ChooseDocumentWindow("View Side by Side With ...", target, 0);
  }
  if (partner && partner != target) d->SetSideBySide(target, partner);
}

class TWindowCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    IDocWindowArranger& w = DocWindowArranger();
    TDocDispatcher* d = GetDocDispatcher();
    // Nine ids stand for the first nine documents in the shell's order: 90107 is index 2. An index
    // past the present list is ignored.
    if (id >= 90105 && id <= 90113) {
      const std::vector<TDoc*> docs = CommandShell().Documents();
      const auto index = static_cast<size_t>(id - 90105);
      if (index < docs.size()) ActivateDocument(docs[index]);
      return;
    }
    switch (id) {
      case 90000:
        w.Cascade();
        return;
      case 90020:
      case 90040:
        w.Tile(id == 90020);
        return;
      case 90060:
        MinimizeAllWindows();
        return;
      case 90080:
        RestoreMinimizedWindows();
        return;
      case 90100:
        ActivateDocument(WS().ChooseDocumentWindow("Activate Window", nullptr, kWinActivateHelp));
        return;
      case 90160: case 90161: case 90162:
        if (TDoc* active = CommandShell().ActiveDoc()) {
          w.SuspendAnimation(true);
          // The id carries the state: 90160 gives 0 (normal), 90161 gives 1 (minimised), 90162
          // gives 2 (maximised).
          w.SetWindowState(*active, id - 90160);
          w.SuspendAnimation(false);
        }
        return;
      case 90400:
      case 90407:
        ToggleSideBySide(manager);
        return;
      case 90401:
        Options().Internal.SideBySide_SyncScroll = !Options().Internal.SideBySide_SyncScroll;
        if (d && d->SideBySideFirst && d->SideBySideSecond) {
          // The present distance is taken at each switch, on or off. With the first at 100 and the
          // second at 340, the first stores 240 and the second -240.
          const int32_t offset = d->SideBySideSecond->ScrollY - d->SideBySideFirst->ScrollY;
          d->SideBySideSaved[0].SyncScrollOffset = offset;
          d->SideBySideSaved[1].SyncScrollOffset = -offset;
        }
        CommandShell().InvalidateUI();
        return;
      case 90402:
      case 90403:
      case 90405:
        // 90403 stores true and 90402 false; 90405 keeps the orientation and only applies the view
        // again.
        if (id != 90405) Options().Internal.SideBySide_Orientation = id == 90403;
        // The same pair is set again so that a running view goes through the dispatcher with the
        // current orientation.
        if (d && d->SideBySideOn()) d->SetSideBySide(d->SideBySideFirst, d->SideBySideSecond);
        return;
      case 90406:
        if (d) d->SwapSideBySide();
        return;
      default:
        return;
    }
  }
};

class THelpCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    (void)manager;
    if (id == 100000) {
      WS().ShowHelpHome();
      return;
    }
    // Must come before the range test at the end, because 100090 also lies between 100060 and
    // 101000 and would open a help page instead.
    if (id == 100090 || (id >= 101120 && id <= 101124)) {
      // The address comes from the settings; the landed link rules decide what is asked.
      const std::string& address = HelpWebAddress(id);
      if (!address.empty())
        FollowLink(address);
      else
        ShowInformation(kNoWebAddress);
      return;
    }
    if (id == 101210) {
      WS().RunUpdateCheck();
      return;
    }
    if (id == 101220) {
      PlayEventSound(kWinAboutSound);
      WS().ShowAboutBox();
      return;
    }
    if (id >= 100060 && id <= 101000) WS().ShowHelp(id);
  }
};

}  // namespace

// Asking for an unknown id creates an empty entry, which the help handler reports as no address.
// The reference can be used to set the address and stays valid, as later insertions do not move
// the elements of a std::map.
std::string& HelpWebAddress(int32_t id) {
  static std::map<int32_t, std::string> addresses;
  return addresses[id];
}

ICommandBlockHandler& WindowCommandHandler() {
  // A static object keeps one address until the program ends, which registration and the
  // comparison on uninstalling both rely on.
  static TWindowCommands handler;
  return handler;
}

ICommandBlockHandler& HelpCommandHandler() {
  static THelpCommands handler;
  return handler;
}

void InstallViewWindowCommands() {
  RegisterCommandBlockHandler(6000, &ViewCommandHandler());
  RegisterCommandBlockHandler(90000, &WindowCommandHandler());
  RegisterCommandBlockHandler(100000, &HelpCommandHandler());
}

void UninstallViewWindowCommands() {
  // A block is released only while it still holds this handler, so one registered over it stays in
  // place.
  if (CommandBlockHandler(6000) == &ViewCommandHandler()) RegisterCommandBlockHandler(6000, nullptr);
  if (CommandBlockHandler(90000) == &WindowCommandHandler()) RegisterCommandBlockHandler(90000, nullptr);
  if (CommandBlockHandler(100000) == &HelpCommandHandler()) RegisterCommandBlockHandler(100000, nullptr);
}

}  // namespace qv
