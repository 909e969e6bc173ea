// The lower layers' calls that wait for the main window, answered by it. Calls that belong
// to the document dispatcher go to the shell installed before (none yet: the defaults).
#include "document/editing/EditServices.h"
#include "document/model/DocServices.h"
#include "docwindow/DocForm.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

class TMainDocShell : public IDocShell {
 public:
  IDocShell* Previous = nullptr;
  IDocWindow* CreateWindow(TDoc& doc) override { return Previous ? Previous->CreateWindow(doc) : nullptr; }
  bool HasDocumentNamed(const std::string& fileName) const override {
    return Previous && Previous->HasDocumentNamed(fileName);
  }
  std::string TempDocumentsFolder() const override { return Previous ? Previous->TempDocumentsFolder() : std::string(); }
  bool IsTerminating() const override {
    TApp* app = Application();
    return app && app->Terminated();
  }
  void SetBusy(bool busy) override {
    if (TMainForm* form = GetMainForm()) busy ? form->ShowWaitCursor() : form->RestoreDocCursor();
  }
  void RefreshMainWindow() override {
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
  }
  TDoc* SideBySidePartner(TDoc& doc, int32_t& distance) override {
    return Previous ? Previous->SideBySidePartner(doc, distance) : nullptr;
  }
  bool IsActiveDocument(const TDoc& doc) const override { return CommandShell().ActiveDoc() == &doc; }
  TDoc* ActiveDocument() override { return CommandShell().ActiveDoc(); }
  void UpdateUI() override {
    if (TMainForm* form = GetMainForm()) form->UpdateUI();
  }
  void SelectionChanged(TDoc& doc) override {
    (void)doc;
    if (TMainForm* form = GetMainForm()) form->InvalidateUI();
    CommandShell().CloseCompletionPopups();
  }
  void PushStatusMessage() override {
    if (TMainForm* form = GetMainForm()) form->PushStatusMessage();
  }
  void PopStatusMessage() override {
    if (TMainForm* form = GetMainForm()) form->PopStatusMessage();
  }
};

class TMainEditShell : public IEditShell {
 public:
  IEditShell* Previous = nullptr;
  bool HoldsDocument(const TDoc& doc) const override { return Previous && Previous->HoldsDocument(doc); }
  void MarkInterfaceForRefresh() override {
    if (TMainForm* form = GetMainForm()) {
      form->InvalidateUI();
      if (TDoc* doc = CommandShell().ActiveDoc()) RestartStatistics(*doc);
    }
  }
  bool ShowingProgress() const override { return Previous && Previous->ShowingProgress(); }
  void BeginProgress(const std::string& text, int32_t maximum) override {
    if (Previous) Previous->BeginProgress(text, maximum);
  }
  void StepProgress() override {
    if (Previous) Previous->StepProgress();
  }
  void EndProgress(bool complete) override {
    if (Previous) Previous->EndProgress(complete);
  }
  std::string FitPathToWidth(const std::string& path) override {
    TMainForm* form = GetMainForm();
    return form ? form->FitPathToWidth(path) : path;
  }
  void ActivateAtIdle(TDoc* doc) override {
    if (TMainForm* form = GetMainForm()) form->ActivateAtIdle(doc);
  }
  void InvalidateRulers(TDoc& doc) override {
    if (doc.Window) doc.Window->UpdateRulers();
  }
  void ClearStatusMessage() override {
    if (Previous) Previous->ClearStatusMessage();
  }
  void MarkListsChanged() override { ++ListsChanged; }
  void HideGoToAndOverusedWords() override {
    if (TMainForm* form = GetMainForm()) form->HideFloatingForms();
  }
  int32_t ListsChanged = 0;
};

class TMainFormatForm : public IFormatMainForm {
 public:
  bool CustomizingToolbars() const override { return MainWindowParts().CustomizingToolbars(); }
  bool ActivateDocumentWindow(TDoc& doc) override {
    auto* form = dynamic_cast<TDocForm*>(doc.Window);
    TMainForm* main = GetMainForm();
    if (!form || !main) return false;
    TForm* previous = main->GetActiveMDIChild();
    if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
    form->Show();
    return previous && previous != form;
  }
  void DocumentRenamed(TDoc& doc) override {
    (void)doc;
    if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
  }
  void UpdateCaptions() override {
    if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
  }
};

TMainDocShell gDocShell;
TMainEditShell gEditShell;
TMainFormatForm gFormatForm;
IFormatMainForm* gPreviousFormatForm = nullptr;
bool gInstalled = false;

}  // namespace

void InstallMainWindowSeams(TMainForm& form) {
  if (gInstalled) return;
  gInstalled = true;
  gDocShell.Previous = SetDocShell(&gDocShell);
  gEditShell.Previous = SetEditShell(&gEditShell);
  gPreviousFormatForm = SetFormatMainForm(&gFormatForm);
  MessageBoxHooks().AfterShow = [] {
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  TOptionsProgram& program = OptionsHolder().Program();
  program.RefreshInterface = [] {
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  program.ApplyViewState = [](const TViewFlags&) {
    if (TMainForm* main = GetMainForm()) main->InvalidateUI();
  };
  program.ReapplyDocumentWindows = [] {
    if (TMainForm* main = GetMainForm()) main->UpdateDocCaptions();
  };
  program.PlaceMainWindow = [&form](const TMainWindowOptions& placement) {
    if (placement.Width > 0 && placement.Height > 0)
      form.SetBounds(placement.Left, placement.Top, placement.Width, placement.Height);
    if (placement.State == 2) form.SetWindowState(wsMaximized);
  };
  program.GetMainWindowPlacement = [&form](TMainWindowOptions& placement) {
    if (!form.HandleAllocated()) return false;
    win::WINDOWPLACEMENT wp;
    if (!win::GetWindowPlacement(form.Handle(), &wp)) return false;
    placement.Left = wp.rcNormalPosition.Left;
    placement.Top = wp.rcNormalPosition.Top;
    placement.Width = wp.rcNormalPosition.Width();
    placement.Height = wp.rcNormalPosition.Height();
    placement.State = form.WindowState() == wsMaximized ? 2 : form.WindowState() == wsMinimized ? 1 : 0;
    return true;
  };
  program.LoadColorPalette = [](const std::string&) {};
  program.CurrentFolder = [] { return std::string(); };
}

void UninstallMainWindowSeams() {
  if (!gInstalled) return;
  gInstalled = false;
  SetDocShell(gDocShell.Previous);
  SetEditShell(gEditShell.Previous);
  SetFormatMainForm(gPreviousFormatForm);
  MessageBoxHooks().AfterShow = nullptr;
  TOptionsProgram& program = OptionsHolder().Program();
  program.RefreshInterface = nullptr;
  program.ApplyViewState = nullptr;
  program.ReapplyDocumentWindows = nullptr;
  program.PlaceMainWindow = nullptr;
  program.GetMainWindowPlacement = nullptr;
  program.LoadColorPalette = nullptr;
  program.CurrentFolder = nullptr;
}

}  // namespace qv
