// The program's run after the units have started: the process-wide objects made in a fixed
// order, the start-up documents, the message loop until the main window closes, everything
// freed again in a fixed order, and what runs after (a pending program, left-over temporary
// files, a requested restart). Any exception that escapes ends the run with one message
// box "Exception:\r" and its message (an abort ends it silently).
//
// The objects that later services of the program bring (sound manager, preview cache,
// AutoCorrect manager, toolbar manager, find-and-replace form, document dispatcher, the
// instance hand-over) are made and freed through IProgramParts, whose defaults stand in
// for them. Every object made or freed, and every step taken, is reported through
// StartupStep (foundation/Startup.h) by its name, so that the order can be watched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TMainForm;

class IProgramParts {
 public:
  virtual ~IProgramParts() = default;
  // Step 6 and 4: the command line into the start-up globals (it chooses the settings
  // store, so it comes first), then "LastRunVer" from the store.
  virtual void InitStartupGlobals() {}
  virtual void ReadLastRunVersion();
  // Steps 5 and 7.
  virtual void CreateSoundManager() {}
  virtual void CreateInlinePreviewCache() {}
  virtual void CreateAutocorrectManager() {}
  // Step 8: special runs.
  virtual void AssociateExtensions(const std::string& value) { (void)value; }
  virtual void Uninstall() {}
  virtual void InstallUpdatedFiles() {}
  // Step 9: true when a running instance took the documents.
  virtual bool PassFilesToRunningInstance() { return false; }
  // Step 10: the hot-key manager's settings.
  virtual void ReadHotKeySettings();
  // Step 11: the application's icon (resource 1, or 8 for the uninstall run).
  virtual void SetApplicationIcon(int32_t resource) { (void)resource; }
  // Step 13 (and the services that need the shared resources, installed right after).
  virtual void InitSharedResources();
  virtual void InstallServices() {}
  // Steps 14, 17, 18, 19.
  virtual void CreateToolbarManager() {}
  virtual void CreateToolbarPopupMenus(TMainForm& form) { (void)form; }
  virtual void CreateFindForm() {}
  virtual void CreateDispatcher() {}
  // Step 20 and 21.
  virtual void LoadOptions();
  virtual void SetToolbarImageSize() {}
  // Step 23: safe copies were found, documents wait to be reloaded.
  virtual bool StartupHasDocuments() { return false; }
  // Windows reach a screen (false: the run keeps them in memory only, as without a display).
  // A print run that nobody sees prints without showing its main window.
  virtual bool WindowsSeen() const { return true; }
  // Step 25.
  virtual void DispatcherStartUp() {}
  // Steps 29 and 31.
  virtual void RegisterSystemKeys();
  virtual void UnregisterSystemKeys();
  // Step 32.
  virtual void SaveOptions();
  // Steps 33 and 36, each object freed when it was made.
  virtual void FreeDispatcher() {}
  virtual void FreeFloatingForms() {}
  virtual void FreeInlinePreviewCache() {}
  virtual void FreeToolbarManager() {}
  virtual void FreeSharedResources();
  virtual void FreeAutocorrectManager() {}
  virtual void FreeSpellcheckGlobals() {}
  virtual void FreeHelpManager() {}
  virtual void FreeSoundManager() {}
  virtual void FreeFormatPalette() {}
  // Steps 37 to 39.
  virtual void RunPendingProgram();
  virtual void RemoveLeftoverTempFiles();
  // A restart was requested (factory settings): the program starts again with these
  // arguments, after the hand-over lock is released. The defaults answer from the request
  // the File commands keep (PendingRestart).
  virtual bool RestartRequested() const;
  virtual std::vector<std::string> RestartArguments() const;
  virtual void ReleaseHandOverLock() {}
};

// Runs the block. The application object and the units must have started.
void RunMainBlock(IProgramParts& parts);

// The program's own executable (for the restart).
std::string OwnExecutablePath();

// The "Associate" switch's run: the program's file types registered and the switch's
// extensions pointed at them, with the program file and the documents data folder of this
// installation.
void AssociateProgramExtensions(const std::string& value);

}  // namespace qv
