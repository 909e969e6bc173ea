// The View commands: display options, bars, zoom, the clip bank window, the Control Board and
// its panels, the document map, full screen, header and footer editing and the view modes.
#include <algorithm>
#include <vector>

#include "framework/DialogForms.h"
#include "formats/rtf/LoadContext.h"
#include "document/content/FieldUpdate.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/HeaderFooter.h"
#include "document/structure/Selection.h"
#include "document/layout/Boxes.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "foundation/EventSounds.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "shell/CommandManager.h"
#include "shell/DocDispatcher.h"
#include "shell/ViewWindowCommands.h"
#include "shell/WindowArranging.h"

namespace qv {

namespace {

// Panel commands 6470 to 6479 map to bits 0 to 9 of a 16-bit mask, so this count, the id range
// tested in Run and the width of the mask have to change together.
constexpr int32_t kViewPanelCount = 10;
constexpr int32_t kViewZoomCommand = 206100;
constexpr int32_t kViewHideWhiteSpace = 8110;
constexpr int32_t kViewHeaderFooter = 7200;
constexpr int32_t kViewNoMouseMode = 700;
constexpr int32_t kViewFullScreenSound = 3020;
constexpr uint8_t kViewSameAsPreviousQuestion = 20;
constexpr uint8_t kViewSameAsPreviousAction = 44;
constexpr uint8_t kViewKeepFormatPickerInFullScreen = 0x10;

// Stands in while no services are installed. Its methods do nothing or return false, so callers
// use VS() without a null check.
IViewCommandServices gViewDefaults;
// Not owned: nothing here deletes it, so whoever installs an object keeps it alive until another,
// or null, is set.
IViewCommandServices* gViewServices = nullptr;
IViewCommandServices& VS() { return ViewCommandServices(); }

// The view-flags record of the document's kind: print preview or the other views.
TViewFlags& ViewRecordOf(const TDoc& doc) {
  // The result is a reference into the stored options: assigning through it changes the record
  // itself, as StoreViewRecord does.
  return doc.PrintPreview ? OptionsHolder().Data().Preview.Flags : OptionsHolder().Data().NormalViewFlags;
}

void ViewApplyAll() {
  if (TDocDispatcher* d = GetDocDispatcher()) d->ApplyViewSettings();
}

// A changed display option: a maximised window repaints its document only.
void RefreshViews(TDoc* doc) {
  // With no document, or with a window that is not maximised, the settings go out through the
  // dispatcher instead.
  if (doc && DocWindowArranger().WindowState(*doc) == 2) {
    if (doc->Window) doc->Window->Repaint();
    return;
  }
  ViewApplyAll();
}

// The record is written before it is applied. With no document only the normal-view record changes
// and ApplyViewFlags is not called.
void StoreViewRecord(TDoc* doc, const TViewFlags& flags) {
  if (!doc) {
    OptionsHolder().Data().NormalViewFlags = flags;
    return;
  }
  ViewRecordOf(*doc) = flags;
  OptionsHolder().ApplyViewFlags(flags);
}

// Full screen: each document window's placement, kept while full screen lasts.
std::vector<std::pair<TDoc*, TWindowPlacementRecord>> gViewPlacements;

// Compares pointers only and never dereferences doc, so it can be asked about a document that may
// have been closed since.
bool ViewDocOpen(TDoc* doc) {
  const std::vector<TDoc*> docs = CommandShell().Documents();
  return std::find(docs.begin(), docs.end(), doc) != docs.end();
}

// Switches in either direction, which is read from the arranger before anything changes. Each
// branch saves or restores its own state, then both share the steps that follow. Animation stays
// suspended throughout, so a return added in the middle would have to resume it.
void ToggleFullScreen(TCommandManager& manager) {
  IDocWindowArranger& w = DocWindowArranger();
  PlayEventSound(kViewFullScreenSound);
  CommandShell().HideAllCommandExtHints();
  const bool entering = !w.FullScreen();
  w.SuspendAnimation(true);
  TDocDispatcher* d = GetDocDispatcher();
  // Read before the entering branch ends the pairing, because the steps after both branches still
  // need to know whether a pair was shown.
  const bool sideBySide = d && d->SideBySideOn();
  const std::vector<TDoc*> docs = CommandShell().Documents();
  if (entering) {
    if (sideBySide) {
      // The pair is remembered before SetSideBySide clears it; the idle arrangement starts the
      // last pair again from these two fields.
      d->LastSideBySideFirst = d->SideBySideFirst;
      d->LastSideBySideSecond = d->SideBySideSecond;
      d->SetSideBySide(nullptr, nullptr);
    }
    gViewPlacements.clear();
    // Placements are taken before EnterFullScreen, while the windows still have their ordinary
    // positions.
    for (TDoc* doc : docs) gViewPlacements.emplace_back(doc, w.Placement(*doc));
    w.EnterFullScreen();
  } else {
    if (sideBySide) {
      d->LastSideBySideFirst = d->SideBySideFirst;
      d->LastSideBySideSecond = d->SideBySideSecond;
    }
    w.LeaveFullScreen();
    // A document closed during full screen still has an entry here, so each pointer is looked up
    // among the open documents before use. One opened meanwhile has no entry and is given no
    // placement.
    for (const auto& [doc, placement] : gViewPlacements)
      if (ViewDocOpen(doc)) w.SetPlacement(*doc, placement);
    gViewPlacements.clear();
  }
  // The pair is arranged again for the new document area once the user pauses; else the
  // active window is maximised (entering) or activated (leaving).
  if (sideBySide) {
    VS().ArrangeSideBySideAtIdle();
  } else if (TDoc* active = CommandShell().ActiveDoc()) {
    // Its window is a new one either way: it takes the focus, which went with the old one.
    if (entering) w.SetWindowState(*active, 2);
    w.Activate(*active);
  }
  w.SuspendAnimation(false);
  // Mouse mode 6 is left only on entering, and only if the option bit 0x10 is clear. Leaving full
  // screen does not touch the mouse mode.
  if (entering && (Options().View.FS_GUI & kViewKeepFormatPickerInFullScreen) == 0 && CommandShell().MouseMode() == 6)
    manager.ExecuteCommand(kViewNoMouseMode);
  VS().MarkDocBarForRebuild();
  CommandShell().RepaintCommandBars();
}

// 6470-6479: a hidden panel is shown, a shown one hidden (never all ten).
void TogglePanel(int32_t panel) {
  TViewOptions& v = Options().View;
  // A set bit means the panel is hidden. Command 6473, for example, arrives as panel 3 and tests
  // bit 8.
  const auto bit = static_cast<uint16_t>(1u << panel);
  if (v.DisabledControlBoardTabs & bit) {
    v.DisabledControlBoardTabs = static_cast<uint16_t>(v.DisabledControlBoardTabs & ~bit);
    if (VS().ControlBoardExists()) {
      VS().ArrangeControlBoard();
      VS().ShowControlBoardPage(panel);
    }
    // Remembered even when no Control Board exists yet, so the choice is not lost.
    v.ControlBoardTab = static_cast<uint8_t>(panel);
    return;
  }
  v.DisabledControlBoardTabs = static_cast<uint16_t>(v.DisabledControlBoardTabs | bit);
  const uint16_t all = static_cast<uint16_t>((1u << kViewPanelCount) - 1);
  // At least one panel stays shown. If only panel 4 was left, hiding it makes the mask 0x3FF, and
  // clearing bit 0 gives 0x3FE, so panel 0 appears instead. Hiding panel 0 as the last one brings
  // it straight back.
  if ((v.DisabledControlBoardTabs & all) == all) v.DisabledControlBoardTabs = static_cast<uint16_t>(v.DisabledControlBoardTabs & ~1u);
  VS().ArrangeControlBoard();
  // If the current page was the one hidden, the lowest-numbered shown panel takes over: with
  // panels 0 to 2 hidden, panel 3. The step above guarantees that the loop finds one.
  if (v.DisabledControlBoardTabs & (1u << v.ControlBoardTab)) {
    for (int32_t p = 0; p < kViewPanelCount; ++p)
      if ((v.DisabledControlBoardTabs & (1u << p)) == 0) {
        v.ControlBoardTab = static_cast<uint8_t>(p);
        if (VS().ControlBoardExists()) VS().ShowControlBoardPage(p);
        break;
      }
  } else if (VS().ControlBoardExists()) {
    VS().RepaintControlBoardPage();
  }
}

// 7400, 7401: the nearest page, before or after, whose header (footer) differs from the
// edited one.
void ShowNeighbourHeaderFooter(TDoc& doc, bool next) {
  TField* edited = HandleTo<TField>(doc.EditedHeaderFooter);
  if (!edited) return;
  const int32_t current = doc.EditedHeaderFooterPage;
  TPage* currentPage = PageAt(doc, current);
  // The direction of search keeps to one kind: headers are compared with headers, footers with
  // footers. If the current page cannot be found, a header is assumed.
  const bool header = currentPage ? currentPage->HeaderField == edited : true;
  // Going back, the loop ends below page 0. Going forward it has no upper bound of its own and
  // relies on the returns inside.
  for (int32_t p = current + (next ? 1 : -1); p >= 0; p += next ? 1 : -1) {
    if (next && p >= LaidOutPages(doc)) {
      if (PaginationFinished(doc)) return;
      // Pages may not be laid out yet, so the search lays out one more at a time. If the page
      // count still does not reach p, the document has ended.
      Paginate(doc, p, p);
      if (p >= LaidOutPages(doc)) return;
    }
    TPage* page = PageAt(doc, p);
    if (!page) return;
    TField* field = header ? page->HeaderField : page->FooterField;
    // Pages sharing the edited field are passed over, as are pages without one. If pages 0 to 2
    // share a header and page 3 has another, going forward from page 0 lands on page 3.
    if (!field || field == edited) continue;
    ActivateHeaderFooter(doc, field, p);
    return;
  }
}

void HideWhiteSpace() {
  // The option is shared by all documents, so it is flipped once, before the loop, and every open
  // document is then laid out again under the new value.
  Options().View.HideWhiteSpace = !Options().View.HideWhiteSpace;
  for (TDoc* doc : CommandShell().Documents()) {
    // These two pushes are matched by PopFlags(2) below; the counts must stay equal.
    doc->PushFlagOn(dfNoPaint);
    doc->PushFlagOn(dfKeepView);
    const int32_t top = doc->ScrollY;
    // The last visible page serves as the anchor for the scroll position; a negative result is
    // raised to page 0.
    const int32_t page = std::max(LastVisiblePage(*doc), 0);
    TRect before{};
    GetPageRect(*doc, page, before);
    ReformatAll(*doc);
    // Lays out up to the anchor page again, so that its new rectangle can be read.
    Paginate(*doc, 0, page);
    TRect after{};
    GetPageRect(*doc, page, after);
    // Scrolls by as much as the anchor page moved. With the view at 5000 and the page top going
    // from 4800 to 4300, the new position is 4500.
    doc->ScrollTo(TPoint{doc->ScrollX, top + after.Top - before.Top});
    // The flags come off first, so that the repaint runs without dfNoPaint.
    doc->PopFlags(2);
    if (doc->Window) doc->Window->Repaint();
  }
}

class TViewCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    Run(id, manager);
    // Run returns from many places, so the refresh sits here and follows every command, even an
    // unknown id.
    CommandShell().UpdateUI();
  }

 private:
  static void Run(int32_t id, TCommandManager& manager) {
    // May be null. The commands up to the second switch cope with that; those in the second switch
    // need a document.
    TDoc* doc = manager.GetTargetDoc();
    TViewOptions& v = Options().View;
    if (id >= 6120 && id <= 6124) {
      v.DocBarAlign = static_cast<uint8_t>(id - 6120);
      VS().MarkDocBarForRebuild();
      return;
    }
    if (id >= 6470 && id <= 6479) {
      TogglePanel(id - 6470);
      return;
    }
    if (id >= 6520 && id <= 6528) {
      // The level is the offset in the id range, so 6523 stores 3. It is stored before the
      // document map is told.
      v.DocMap_Lvls = id - 6520;
      VS().DocMapCommand(id);
      return;
    }
    if (id >= 6560 && id <= 6564) {
      v.DocMap_FntSize = static_cast<uint8_t>(id - 6560);
      VS().DocMapCommand(id);
      return;
    }
    if ((id >= 6550 && id <= 6551) || (id >= 6570 && id <= 6585)) {
      VS().DocMapCommand(id);
      return;
    }
    if (id >= 6170 && id <= 6174) {
      const TZoomPreset* preset = ZoomPreset(id);
      if (!preset) return;
      TCommandParam param;
      // The percentage travels as two bytes, low byte first: 300 becomes 0x2C, 0x01. The mode
      // follows in the third byte.
      param.Bytes = {static_cast<uint8_t>(preset->Percent & 0xFF), static_cast<uint8_t>(preset->Percent >> 8),
                     preset->Mode, 0};
      manager.ExecuteCommandWithParam(kViewZoomCommand, param);
      return;
    }
    switch (id) {
      case 6000:
        v.SpecSymbols = !v.SpecSymbols;
        RefreshViews(doc);
        VS().RefreshClipLibraryAtIdle();
        return;
      case 6020:
        v.MarginBorders = !v.MarginBorders;
        RefreshViews(doc);
        return;
      case 6060:
      case 6065:
      case 6080:
      case 6081:
      case 6140: {
        // A copy is changed and then stored whole, so that one path both saves and applies it.
        TViewFlags flags = doc ? ViewRecordOf(*doc) : OptionsHolder().Data().NormalViewFlags;
        if (id == 6060) flags.Ruler = !flags.Ruler;
        if (id == 6065) flags.VerRuler = !flags.VerRuler;
        // Bits 1 and 2 are two independent switches: from 3, command 6080 leaves 2 and command
        // 6081 leaves 1.
        if (id == 6080) flags.ScrollBars = static_cast<uint8_t>(flags.ScrollBars ^ 1);
        if (id == 6081) flags.ScrollBars = static_cast<uint8_t>(flags.ScrollBars ^ 2);
        if (id == 6140) flags.StatusBar = !flags.StatusBar;
        StoreViewRecord(doc, flags);
        if (id == 6140)
          VS().MarkDocBarForRebuild();
        else
          ViewApplyAll();
        return;
      }
      case 6070: case 6071: case 6072: {
        const uint8_t old = v.Toolbars;
        v.Toolbars = static_cast<uint8_t>(id - 6070);
        // The band is repainted when value 2 is either left or chosen, which is why the old value
        // is kept.
        if (old == 2 || id == 6072) VS().RepaintCommandBarBand();
        VS().MarkDocBarForRebuild();
        return;
      }
      case 6075: case 6076: case 6077:
        v.ToolbarAlign = static_cast<uint8_t>(id - 6075);
        VS().MarkDocBarForRebuild();
        return;
      case 6078:
      case 6079:
        v.ToolbarStyle = static_cast<uint8_t>(id - 6078);
        VS().RebuildToolbars();
        return;
      case 6100:
        v.DocBar = !v.DocBar;
        return;
      case 6131:
        v.DocBarFileExts = !v.DocBarFileExts;
        VS().MarkDocBarForRebuild();
        return;
      case 6160:
        // The zoom control on a toolbar is tried first and the dialog command runs only if it
        // cannot be opened. With the band hidden and Toolbars not 2, nothing happens.
        if ((VS().CommandBarBandVisible() || v.Toolbars == 2) && !VS().OpenCommandControl(kViewZoomCommand))
          manager.ExecuteCommand(6200);
        return;
      case 6195:
      case 6196:
        if (doc) VS().ZoomAtCenter(*doc, id == 6196);
        return;
      case 6200:
        VS().ExecuteZoomDialog();
        return;
      case 6400: {
        TDocDispatcher* d = GetDocDispatcher();
        if (!d) return;
        if (CommandShell().RaviziBankWindowVisible()) {
          for (TDoc* open : CommandShell().Documents())
            if (d->IsClipBank(*open)) {
              // Stops at the first clip bank, so the list is not walked further after a document
              // has closed.
              d->CloseDocument(open, false);
              break;
            }
        } else {
          d->OpenDocument(ClipBankRequestName(), kFormatDetect, 0);
        }
        return;
      }
      case 6500:
        v.ControlBoard = !v.ControlBoard;
        // On hiding, the focus goes back to the document and mouse mode 6 is ended; showing needs
        // neither.
        if (!v.ControlBoard) {
          VS().FocusActiveDocument();
          if (CommandShell().MouseMode() == 6) manager.ExecuteCommand(kViewNoMouseMode);
        }
        return;
      case 6505:
      case 6506:
        // Stores 3 for 6505 and 4 for 6506.
        v.ControlBoardAlign = static_cast<uint8_t>(id - 6502);
        return;
      case 6510:
        v.ControlBoardPreviews = !v.ControlBoardPreviews;
        return;
      case 6590:
      case 6591:
        VS().RevealFormattingCommand(id);
        return;
      case 7000:
        ToggleFullScreen(manager);
        return;
      default:
        break;
    }
    if (!doc) return;
    switch (id) {
      case 7200:
      case 7410:
        // The command is a toggle, so it is run only while white space is hidden; otherwise it
        // would hide it just before header editing starts.
        if (Options().View.HideWhiteSpace) manager.ExecuteCommand(kViewHideWhiteSpace);
        EditHeaderFooter(*doc, false, 0, TDocPos{kMixed, 0, 0, 0});
        return;
      case 7300:
        // The main text is hidden, or shown again, while headers and footers are edited.
        doc->SetFlag(dfTopBoxesOnly, !doc->Flag(dfTopBoxesOnly));
        Redraw(*doc);
        return;
      case 7340:
        // If the command's state is already on, the question is skipped and the action runs at
        // once.
        if (manager.GetCommandState(7340) == csOn ||
            ShowOptionalMessage("Do you want to remove this header/footer and use that of the previous section "
                                "instead?",
                                mkConfirmation, kViewSameAsPreviousQuestion) == mrYes)
          doc->PerformAction(kViewSameAsPreviousAction, TActionArgs());
        return;
      case 7350: {
        TField* edited = HandleTo<TField>(doc->EditedHeaderFooter);
        TPage* page = PageAt(*doc, doc->EditedHeaderFooterPage);
        if (!edited || !page) return;
        // Switches between the header and footer of the same page; if the other one does not
        // exist, editing stays where it is.
        TField* other = page->HeaderField == edited ? page->FooterField : page->HeaderField;
        if (other) ActivateHeaderFooter(*doc, other, doc->EditedHeaderFooterPage);
        return;
      }
      case 7400:
      case 7401:
        ShowNeighbourHeaderFooter(*doc, id == 7401);
        return;
      case 8050:
        MakeSelectionVisible(*doc);
        return;
      case 8100:
      case 8102:
        doc->SetViewMode(id == 8100 ? vmDraft : vmDraftWrapped);
        return;
      case 8101:
        doc->SetViewMode(vmPrintLayout);
        return;
      case kViewHideWhiteSpace:
        HideWhiteSpace();
        return;
      default:
        return;
    }
  }
};

}  // namespace

void IViewCommandServices::ShowHelpHome() {
  if (IHelpManager* help = HelpManager()) help->ShowHelpHome();
}

void IViewCommandServices::ShowHelp(int32_t context) {
  if (IHelpManager* help = HelpManager()) help->ShowHelp(context);
}

IViewCommandServices& ViewCommandServices() { return gViewServices ? *gViewServices : gViewDefaults; }
// Returns what was installed before, null if the defaults were in use, so a caller can put it back
// later. Passing null returns to the defaults.
IViewCommandServices* SetViewCommandServices(IViewCommandServices* services) {
  IViewCommandServices* previous = gViewServices;
  gViewServices = services;
  return previous;
}

ICommandBlockHandler& ViewCommandHandler() {
  // Built on the first call and kept from then on, so each caller gets the same handler.
  static TViewCommands handler;
  return handler;
}

}  // namespace qv
