// The handlers of the File and Tools commands (ids 100 to 2999) and of the Edit commands
// (ids 3000 to 5999), the helpers other code shares with them, and the services they reach
// that later parts of the program bring (printing, e-mail and zip, the option and
// customisation dialogs): stand-ins answer until those are installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/CommandManager.h"
#include "shell/CommandShell.h"

namespace qv {

class TDoc;
class TWinControl;

// The typing commands 3000 to 3027 and the code each types (0 outside them).
inline constexpr int32_t kTypedCommandCount = 28;
uint16_t TypedCommandCode(int32_t id);

// What the File and Tools commands need beyond the dispatcher and the save commands. The
// defaults: the main window's Open dialog, nothing printed, mailed or zipped.
class IFileCommandServices {
 public:
  virtual ~IFileCommandServices() = default;
  // The Open Document dialog with its read-only box: the chosen files in the dialog's order,
  // the format code (the filter row less one; the last row detects) and the box's state.
  // False when cancelled.
  virtual bool ChooseDocumentsToOpen(std::vector<std::string>& files, int32_t& format, bool& readOnly);
  // The Save As Zip dialog proposing the name; false when cancelled.
  virtual bool ChooseZipFile(std::string& fileName) {
    (void)fileName;
    return false;
  }
  // Packs the documents into the archive; false when that failed (it reports why).
  virtual bool WriteZip(const std::vector<TDoc*>& docs, const std::string& fileName) {
    (void)docs;
    (void)fileName;
    return false;
  }
  // Mails the files under their display names, or the documents.
  virtual void SendFiles(const std::vector<std::string>& names, const std::vector<std::string>& files) {
    (void)names;
    (void)files;
  }
  virtual void SendDocuments(const std::vector<TDoc*>& docs) { (void)docs; }
  virtual void PrintDocument(TDoc& doc) { (void)doc; }
  // The template chooser with the caption: the template's name; false when cancelled.
  virtual bool ChooseTemplate(const std::string& caption, std::string& name) {
    (void)caption;
    (void)name;
    return false;
  }
  // The factory settings form: true on Yes.
  virtual bool ConfirmFactorySettings() { return false; }
  // Asks the program to start again at shut-down with these arguments (an empty list
  // withdraws the request).
  virtual void RequestRestart(const std::vector<std::string>& arguments) { (void)arguments; }
};
IFileCommandServices& FileCommandServices();
// nullptr puts the defaults back; gives the previous one (nullptr for the defaults).
IFileCommandServices* SetFileCommandServices(IFileCommandServices* services);

// The archive names: the document's name without its folder with ".zip" for one document,
// else "%d_Documents.zip" (saving) or "%d_docs.zip" (mailing) with the number of documents.
std::string ZipNameForSaving(const std::string& documentFile, int32_t documentCount, bool oneDocument);
std::string ZipNameForMailing(const std::string& documentFile, int32_t documentCount, bool oneDocument);
// The arguments of the restart after factory settings: "-dls", or with settings kept in an
// INI file "-dls", "-ssi", "-sfn" and that file.
std::vector<std::string> FactorySettingsRestartArguments(bool settingsInIni, const std::string& settingsFile);

// The mouse-mode commands 700 to 706.
void SetMouseMode(int32_t id, TCommandManager& manager);
// With a selection, the Format Brush, Highlight or Font color mode applies to it at once.
void ApplyMouseModeToSelection(TDoc& doc, TCommandManager& manager);
// Deletes the document's selection as one step (the deletion of the Delete command).
void DeleteSelectionOrCharacter(TDoc& doc);

ICommandBlockHandler& FileToolsCommandHandler();
ICommandBlockHandler& EditCommandHandler();

// The main window hands the keys it receives itself (no document window has the focus) to
// the hot-key manager.
void RouteMainWindowKeys(TWinControl& mainWindow);

// Registers both handlers with the command manager, and makes the hot-key manager answer
// the document windows' Alt character-code entry. UninstallEditFileCommands undoes it.
void InstallEditFileCommands();
void UninstallEditFileCommands();

}  // namespace qv
