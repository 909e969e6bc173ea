// Batch conversion: every document of the chosen types in a folder (optionally with its
// sub-folders) converted to one format into a destination folder, keeping the relative
// folders. The "Batch Conversion" form is made on first use and kept for the run, so that it
// shows the previous choices again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;

inline constexpr const char* kBatchNoType = "Please choose at least one document type to convert.";
inline constexpr const char* kBatchNoFiles =
    "The specified source folder does not contain document files of the requested type.";

// A destination format: its name and the document format code (-1 for the e-book).
struct TBatchFormat {
  const char* Name;
  int32_t Code;
};
inline constexpr int32_t kBatchEpub = -1;
extern const TBatchFormat kBatchFormats[6];

// The files of the patterns in the folder (with sub-folders first, depth first, when asked),
// sorted; full paths.
std::vector<std::string> ListBatchFiles(const std::string& folder, const std::vector<std::string>& patterns,
                                        bool subfolders);
// The destination of a source file: the destination folder, the path below the source
// folder, the extension "." + the format's name in lower case.
std::string BatchDestination(const std::string& file, const std::string& sourceFolder, const std::string& destFolder,
                             const char* formatName);

// What the run reaches beyond the dialogs.
struct TBatchHooks {
  std::function<void(const std::string& text)> ShowStatus;  // the status bar's message ("" ends it)
  std::function<void(bool running)> SetRunning;              // the dispatcher's flag
  std::function<void()> Refresh;                             // the main window after the run
  // The folder browser ("Choose a folder ..."), starting at the folder.
  std::function<bool(const std::string& title, std::string& folder)> BrowseForFolder;
};

class TBatConvForm : public TStdDlgForm {
 public:
  TBatConvForm(TComponent* owner, TBatchHooks hooks);
  TCheckBox* TypeChkBx[6] = {};
  TEdit* SourceEdt = nullptr;
  TButton* SourceBtn = nullptr;
  TCheckBox* SubFldrsChkBx = nullptr;
  TComboBox* FormatCmbBx = nullptr;
  TEdit* DestEdt = nullptr;
  TButton* DestBtn = nullptr;
  TBatchHooks Hooks;
  std::vector<std::string> Files;  // built when the dialog is confirmed

  // Before every showing: folders that no longer exist fall back.
  void CheckFolders();
  // The OK checks; the file list on success.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  // After OK: the options stored and every file converted; false when the batch stopped.
  bool Convert();
};

// Command 233: the kept form (made on first use) shown, then the run.
void RunBatchConversion(const TBatchHooks& hooks);
// FreeFloatingForms: the kept form goes.
void FreeBatchConversionForm();

}  // namespace qv
