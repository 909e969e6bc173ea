#include "shell/ProgramBlock.h"

#include <unistd.h>

#include <functional>
#include <memory>

#include "document/editing/Clipboard.h"
#include "shell/FormatCommands.h"
#include "shell/MainBars.h"
#include "shell/ViewWindowCommands.h"
#include "document/model/SharedResources.h"
#include "foundation/Constant.h"
#include "foundation/EventSounds.h"
#include "foundation/Exceptions.h"
#include "foundation/FileAssoc.h"
#include "shell/ProgramIcons.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "foundation/CodePages.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Startup.h"
#include "foundation/Version.h"
#include "formats/rtf/SaveCommands.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "platform/shell/Shell.h"
#include "platform/X11Errors.h"
#include "platform/threads/TerminationSignals.h"
#include "platform/window/Window.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr int32_t kStartSound = 200;
constexpr int32_t kExitSound = 220;
constexpr int32_t kProgramIcon = 1;
constexpr int32_t kUninstallIcon = 8;

void SetApplicationTitle(const std::string& title) {
  if (TApp* app = Application()) {
    app->Title = title;
    if (app->Handle()) win::SetWindowTextA(app->Handle(), title.c_str());
  }
}

// The main window shown and painted with its bars at once, not at the next idle pass.
void ShowMainWindowNow(TMainForm& form) {
  form.Show();
  form.RepaintAll();
}

// While the start-up documents are opened, a message box (a template or document that cannot be
// read, a question) shows the main window first, so that the box never stands alone on the
// screen. A PrintTo run keeps its window minimised.
class TMainWindowUnderStartupBoxes {
 public:
  TMainWindowUnderStartupBoxes(TMainForm& form, bool keepMinimised) : previous_(MessageBoxHooks().BeforeShow) {
    MessageBoxHooks().BeforeShow = [previous = previous_, window = &form, keepMinimised](bool spellcheckWasOn) {
      if (!keepMinimised && !window->Visible()) ShowMainWindowNow(*window);
      if (previous) previous(spellcheckWasOn);
    };
  }
  ~TMainWindowUnderStartupBoxes() { MessageBoxHooks().BeforeShow = previous_; }
  TMainWindowUnderStartupBoxes(const TMainWindowUnderStartupBoxes&) = delete;
  TMainWindowUnderStartupBoxes& operator=(const TMainWindowUnderStartupBoxes&) = delete;

 private:
  std::function<void(bool)> previous_;
};

}  // namespace

void IProgramParts::ReadLastRunVersion() { OptionsHolder().ReadLastRunVersion(); }
void IProgramParts::ReadHotKeySettings() { HotKeys().LoadSettings(OptionsHolder().ReadStorage()); }
void IProgramParts::InitSharedResources() { qv::InitSharedResources(); }
// The system-wide key list: "Show next misspelling".
void IProgramParts::RegisterSystemKeys() { RegisterProgramSystemKeys(); }
void IProgramParts::UnregisterSystemKeys() { HotKeys().UnregisterSystemKeys(); }
void IProgramParts::LoadOptions() { OptionsHolder().LoadAll(); }
void IProgramParts::SaveOptions() { OptionsHolder().SaveAll(); }
void IProgramParts::FreeSharedResources() { qv::FreeSharedResources(); }
void IProgramParts::RunPendingProgram() { qv::RunPendingProgram(); }
void IProgramParts::RemoveLeftoverTempFiles() { qv::RemoveLeftoverTempFiles(); }

bool IProgramParts::RestartRequested() const { return PendingRestart().has_value(); }
std::vector<std::string> IProgramParts::RestartArguments() const { return PendingRestart().value_or(std::vector<std::string>{}); }

std::string OwnExecutablePath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return ProgramPath();
  return std::string(buffer, static_cast<size_t>(length));
}

void AssociateProgramExtensions(const std::string& value) {
  TAssociationPaths paths;
  paths.ProgramPath = ProgramPath();
  paths.DocumentsDataFolder = ProgramFolder(4);
  paths.IconPng = [](int32_t size) { return ProgramIconPng(size); };
  AssociateSwitchExtensions(value, paths);
}

void RunMainBlock(IProgramParts& parts) {
  TApp* app = Application();
  std::unique_ptr<TClipboardManager> clipboard;
  std::unique_ptr<TMainForm> form;
  // Objects are freed in place on the normal path; after an exception whatever is left goes
  // here, in the same order, so that the process ends with nothing half made.
  // The File and Edit commands' handlers serve the run unless others were registered.
  const bool ownHandlers = CommandBlockHandler(cmd::Exit) == nullptr;
  if (ownHandlers) {
    InstallEditFileCommands();
    InstallFormatCommands();
    InstallViewWindowCommands();
  }
  struct TUnregister {
    bool On;
    ~TUnregister() {
      if (!On) return;
      UninstallViewWindowCommands();
      UninstallFormatCommands();
      UninstallEditFileCommands();
    }
  } unregister{ownHandlers};
  auto freeRest = [&] {
    platform::SetTerminationWindow(0);
    if (clipboard) {
      ConnectClipboardManager(nullptr);
      clipboard.reset();
    }
    if (form) {
      if (app && app->MainForm() == form.get()) app->SetMainForm(nullptr);
      UninstallMainBars();
      UninstallMainWindowSeams();
      form.reset();
    }
  };
  try {
    // 6 and 4: the command line first (its switches choose the settings store).
    parts.InitStartupGlobals();
    StartupStep("read LastRunVer");
    parts.ReadLastRunVersion();
    StartupStep("create sound manager");
    parts.CreateSoundManager();
    // 7.
    StartupStep("create clipboard manager");
    clipboard = std::make_unique<TClipboardManager>(app ? app->Handle().Value : 0);
    ConnectClipboardManager(clipboard.get());
    StartupStep("create inline preview cache");
    parts.CreateInlinePreviewCache();
    StartupStep("create AutoCorrect manager");
    parts.CreateAutocorrectManager();
    // 8 and 9: special runs end here silently.
    bool special = false;
    if (!PortableMode()) {
      if (SwitchPresent(swAssociate)) {
        StartupStep("associate");
        parts.AssociateExtensions(SwitchValue(swAssociate, ""));
        special = true;
      } else if (SwitchPresent(swUninstall)) {
        StartupStep("uninstall");
        parts.SetApplicationIcon(kUninstallIcon);
        SetApplicationTitle("Uninstall Quorvane");
        parts.Uninstall();
        special = true;
      } else {
        parts.InstallUpdatedFiles();
      }
    }
    if (special || parts.PassFilesToRunningInstance()) throw EAbort("");
    // 10 to 13.
    StartupStep("read hot keys");
    parts.ReadHotKeySettings();
    parts.SetApplicationIcon(kProgramIcon);
    SetApplicationTitle(kProgramName);
    PlayEventSound(kStartSound);
    StartupStep("init shared resources");
    parts.InitSharedResources();
    parts.InstallServices();
    // 14 to 19.
    StartupStep("create toolbar manager");
    parts.CreateToolbarManager();
    StartupStep("create main window");
    form.reset(new TMainForm(nullptr));
    if (app) app->SetMainForm(form.get());
    InstallMainWindowSeams(*form);
    RouteMainWindowKeys(*form);
    // The command-bar band and the document bar; the bar's tab drags ride on timer 13.
    InstallMainBars(*form);
    form->Timer13Listener = [] { MainBarsDragTimerFired(); };
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->SetMainMenu(nullptr);
    StartupStep("create menus");
    form->CreateMenus();
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->SetMainMenu(form->MainMenu());
    StartupStep("create toolbar pop-up menus");
    parts.CreateToolbarPopupMenus(*form);
    StartupStep("create find form");
    parts.CreateFindForm();
    StartupStep("create dispatcher");
    parts.CreateDispatcher();
    // 20 to 22.
    StartupStep("load options");
    parts.LoadOptions();
    parts.SetToolbarImageSize();
    form->SetBaseCaption(form->GetCaption());
    // 23: the window shows, painted, before questions about start-up documents.
    const bool printTo = SwitchPresent(swPrintTo);
    // A print run without a screen prints and ends: painting its windows would serve nobody.
    const bool unseenPrintRun = !printTo && StartupDocMode() == 2 && !parts.WindowsSeen();
    {
      const TMainWindowUnderStartupBoxes boxesOverWindow(*form, printTo);
      if (printTo) {
        // The state in force is kept for the placement saved at the end.
        form->MinimiseForPrintTo();
      } else if (unseenPrintRun) {
        // The window stays hidden (a message box would still show it first).
      } else if (parts.StartupHasDocuments() || StartupDocMode() == 1 || StartupDocMode() == 2) {
        form->UpdateUI();
        ShowMainWindowNow(*form);
      }
      // 24.
      if (SwitchPresent(swFullScreen)) CommandManager().ExecuteCommand(cmd::FullScreen);
      // 25 to 29.
      StartupStep("dispatcher start-up");
      parts.DispatcherStartUp();
    }
    form->HandleNeeded();
    win::PostMessageA(form->Handle(), WM_STARTUPWORK, 0, 0);
    if (form->WindowState() != wsMinimized && !unseenPrintRun) {
      form->UpdateUI();
      form->Show();
    }
    form->InvalidateUI();
    parts.RegisterSystemKeys();
    // 30: the loop, until closing the main window ends it. A termination signal closes the
    // main window meanwhile (its close query asks about unsaved documents).
    StartupStep("message loop");
    platform::SetTerminationWindow(form->Handle().Value);
    x11::SetDisplayLostHandler(&KeepUnsavedWorkAsSafeCopies);
    while (app && !app->Terminated()) app->HandleMessage();
    x11::SetDisplayLostHandler(nullptr);
    platform::SetTerminationWindow(0);
    // 31 to 36.
    parts.UnregisterSystemKeys();
    StartupStep("save options");
    parts.SaveOptions();
    StartupStep("free dispatcher");
    parts.FreeDispatcher();
    StartupStep("free floating forms");
    parts.FreeFloatingForms();
    StartupStep("free inline preview cache");
    parts.FreeInlinePreviewCache();
    StartupStep("free clipboard manager");
    // The documents are closed and the exit is certain: what the program copied stays
    // pasteable where the desktop runs a clipboard manager.
    clipboard->HandOverAtExit();
    ConnectClipboardManager(nullptr);
    clipboard.reset();
    StartupStep("free main window");
    if (app) app->SetMainForm(nullptr);
    UninstallMainBars();
    UninstallMainWindowSeams();
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager())) manager->SetMainMenu(nullptr);
    form.reset();
    StartupStep("free toolbar manager");
    parts.FreeToolbarManager();
    StartupStep("free shared resources");
    parts.FreeSharedResources();
    PlayEventSound(kExitSound);
    StartupStep("free AutoCorrect manager");
    parts.FreeAutocorrectManager();
    parts.FreeSpellcheckGlobals();
    parts.FreeHelpManager();
    StartupStep("free sound manager");
    parts.FreeSoundManager();
    parts.FreeFormatPalette();
  } catch (const EAbort&) {
    freeRest();
  } catch (const Exception& error) {
    freeRest();
    StartupStep("exception box");
    SetNextMessageCaption("");
    ShowMessageBox("Exception:\r" + error.Message(), mkError, kButtonsOK);
  } catch (const std::exception& error) {
    freeRest();
    StartupStep("exception box");
    SetNextMessageCaption("");
    ShowMessageBox(std::string("Exception:\r") + error.what(), mkError, kButtonsOK);
  }
  // 37 to 39, also after an exception.
  StartupStep("run pending program");
  parts.RunPendingProgram();
  StartupStep("remove left-over temporary files");
  parts.RemoveLeftoverTempFiles();
  if (parts.RestartRequested()) {
    parts.ReleaseHandOverLock();
    StartupStep("restart");
    shell::Shell().Run(OwnExecutablePath(), parts.RestartArguments(), {}, nullptr);
  }
}

}  // namespace qv
