// The view commands' calls on the main window: its bars, its idle work and the document
// windows it holds.
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "document/model/Document.h"
#include "shell/CommandBarBand.h"
#include "shell/FloatingToolbar.h"
#include "shell/MainBars.h"
#include "shell/MainForm.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"
#include "shell/ViewWindowCommands.h"

namespace qv {

namespace {

TCommandBarBand* MainBand() {
  TMainBars* bars = MainBars();
  return bars ? bars->Band() : nullptr;
}

class TMainViewServices final : public IViewCommandServices {
 public:
  void MarkDocBarForRebuild() override {
    if (TMainBars* bars = MainBars()) bars->DocBarRebuildPending = true;
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  }
  // The toolbars are made again after a settings change: hints and drop-downs closed, the
  // button metrics of the active settings, the browse-object toolbar made again on its next
  // use, then every bar built anew and the band repainted.
  void RebuildToolbars() override {
    HideAllCommandExtHints();
    SetToolbarImageSizeFromSettings();
    FreeBrowseObjectToolbar();
    if (TCommandBarBand* band = MainBand()) band->HideAllPopups();
    if (TMainBars* bars = MainBars()) bars->Invalidate();
    if (TMainForm* form = GetMainForm()) {
      if (form->ToolbarsRebuilt) form->ToolbarsRebuilt();
      form->UpdateUI();
    }
    if (TCommandBarBand* band = MainBand()) band->Invalidate();
  }
  bool CommandBarBandVisible() override {
    TCommandBarBand* band = MainBand();
    return band && band->Visible();
  }
  bool OpenCommandControl(int32_t command) override {
    TCommandBarBand* band = MainBand();
    return band && band->OpenCommandControl(command);
  }
  void RepaintCommandBarBand() override {
    if (TCommandBarBand* band = MainBand(); band && band->Visible()) band->Invalidate();
  }
  void RefreshClipLibraryAtIdle() override {
    if (TMainForm* form = GetMainForm()) form->ClipLibraryRefreshPending = true;
  }
  void ArrangeSideBySideAtIdle() override {
    if (TMainForm* form = GetMainForm()) form->SideBySidePending = true;
  }
  void FocusActiveDocument() override { FocusActiveDocumentWindow(); }
  // A zoom step of 10 percent (as with Ctrl held) at the centre of the text area.
  void ZoomAtCenter(TDoc& doc, bool in) override {
    if (auto* form = dynamic_cast<TDocForm*>(doc.Window)) form->ZoomAtPoint(kNoHitParagraph, 0, in, win::MK_CONTROL);
  }
};

TMainViewServices gMainViewServices;
IViewCommandServices* gPreviousViewServices = nullptr;
bool gMainViewServicesInstalled = false;

}  // namespace

void InstallMainViewServices() {
  if (gMainViewServicesInstalled) return;
  gPreviousViewServices = SetViewCommandServices(&gMainViewServices);
  gMainViewServicesInstalled = true;
}

void UninstallMainViewServices() {
  if (!gMainViewServicesInstalled) return;
  if (&ViewCommandServices() == &gMainViewServices) SetViewCommandServices(gPreviousViewServices);
  gPreviousViewServices = nullptr;
  gMainViewServicesInstalled = false;
}

}  // namespace qv
