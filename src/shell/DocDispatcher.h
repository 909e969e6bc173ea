// The document dispatcher: the one owner of the documents that have a window. It opens files
// by name (documents, pictures, document projects), creates documents from templates, closes
// them, keeps the limit of 100 open documents and the budget of decoded pictures, owns the
// templates folder, document projects, and the start-up opening (safe copies, reloaded
// documents, command-line documents).
//
// DocDispatcher.cpp: lists, opening, creating, closing, pictures, the seams it fills.
// DocTemplates.cpp: the templates folder, built-in templates, loading a template.
// DocProjects.cpp: project files (the flat text rules, reading, writing, opening).
// StartupDocs.cpp: safe copies and the start-up opening.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/rtf/FormatServices.h"
#include "foundation/SecretBytes.h"
#include "foundation/Settings.h"
#include "foundation/StringLists.h"
#include "platform/WinTypes.h"

namespace qv {

class TDoc;
class TDocObjectImage;
class IDocWindow;

// Dispatcher state bits beyond those of TDispatcherState.
inline constexpr uint16_t dsOpeningProject = 0x0400;
inline constexpr uint16_t dsSideBySideOn = 0x0800;

// At most this many documents are open together.
inline constexpr int32_t kMaxOpenDocuments = 100;
// The text shown when the limit is reached (%d: the limit).
extern const char* const kTooManyDocumentsText;

// The name that asks OpenDocument for the clip bank: a NUL byte followed by "ravizibank".
const std::string& ClipBankRequestName();

// Options of OpenDocument.
inline constexpr uint32_t odRestoringSafeCopy = 2;  // the file is a safe copy being restored
inline constexpr uint32_t odKeepRecentLists = 4;    // leave the recent lists alone

// Indexes of the six file lists (OptionsHolder().Data().RecentLists).
enum TDispatcherList : int {
  flRecentDocs = 0,
  flOpenDocFolders = 1,
  flSaveDocFolders = 2,
  flInsertDocFiles = 3,
  flInsertPictureFolders = 4,
  flInsertPictureFiles = 5,
};

// ---- Document projects (flat rules over outside bytes) ----

// Project files longer than this are not read.
inline constexpr size_t kMaxProjectFileSize = 1 << 20;
// Only this many lines of a project file are used.
inline constexpr int32_t kMaxProjectLines = 100;

// Every byte is LF, CR or at least 32.
bool IsProjectText(const std::string& text);
// One entry of a project file.
struct TProjectEntry {
  std::string Path;  // as stored, without the star
  bool Active = false;
};
// The non-empty entries of the first 100 lines (CR, LF or CR LF end a line); false when the
// text breaks the byte rule.
bool ParseProjectText(const std::string& text, std::vector<TProjectEntry>& entries);
// The text of a project: one line per entry, joined by CR LF, "*" before the active one.
std::string BuildProjectText(const std::vector<TProjectEntry>& entries);
// The mount point of the file system that holds the path (the project's "drive"), with a
// trailing "/"; "/" when unknown.
std::string MountPointOf(const std::string& path);
// An entry prepared for opening: folder macros expanded, "\" read as a separator, a path
// without a folder taken beside the project file.
std::string ProjectEntryPath(const std::string& entry, const std::string& projectFile);
// The entry moved to the project's mount point: the mount point of the project file followed
// by the entry without its own mount point.
std::string MovedProjectEntry(const std::string& path, const std::string& projectFile);
// Replaces MountPointOf's look-up (tests; an empty function restores it).
void SetProjectMountPointResolver(std::function<std::string(const std::string&)> resolver);

class TDocProject {
 public:
  std::string FileName;
  // Reads the whole file (at most kMaxProjectFileSize bytes; a longer file is not a
  // project). Errors ask Retry or Cancel. Sets FileName on success.
  bool ReadFile(const std::string& fileName, std::string& text);
  // Writes the open documents (an unchanged text leaves the file untouched).
  bool Save(const std::string& fileName);
};

// ---- Templates ----

// "Normal.rtf" and "Plain.rtf", and the clip bank's template.
extern const char* const kNormalTemplate;
extern const char* const kPlainTemplate;
extern const char* const kClipBankTemplate;
// The templates folder: the documents data folder and "Templates/".
std::string TemplatesFolderPath();
bool EnsureTemplatesFolder();
// The template name of a format code (relative to the templates folder).
std::string TemplateNameForFormat(int32_t format);
// The template chooser: the main window's Open Document dialog with the title, in the
// template preview mode, opened in the templates folder (on the named template when it
// exists) until a file inside that folder or one of its subfolders is chosen; name becomes
// its path relative to the folder. False when cancelled or when the folder cannot be made.
bool ChooseTemplateFile(std::string& name, const std::string& title);

// ---- The dispatcher ----

class TDocDispatcher {
 public:
  TDocDispatcher();
  ~TDocDispatcher();
  TDocDispatcher(const TDocDispatcher&) = delete;
  TDocDispatcher& operator=(const TDocDispatcher&) = delete;

  int32_t OpenCount = 0;
  std::unique_ptr<TStringList> SafeCopies;
  std::vector<TDoc*> Documents;
  TDoc* SideBySideFirst = nullptr;
  TDoc* SideBySideSecond = nullptr;
  TDoc* LastSideBySideFirst = nullptr;
  TDoc* LastSideBySideSecond = nullptr;
  std::string ReloadList;
  std::string DocToActivate;
  // The file last previewed in a file dialog or being saved, and its password (scrambled as
  // the encryption manager keeps passwords): opening that same file takes the password from
  // here. The commands that showed a file dialog clear the name afterwards.
  std::string PreviewedFileName;
  TSecretBytes PreviewedPassword;
  // The insert-clip switches of the paste engine.
  bool InsertingClip = false;
  bool KeepClipFonts = false;
  bool KeepClipFormatting = false;
  // A batch conversion runs (no progress on the status bar, no questions about copies).
  bool BatchConverting = false;

  uint16_t Flags() const;
  void SetFlags(uint16_t flags);
  void SetFlag(uint16_t bit, bool on);
  bool HasFlag(uint16_t bit) const { return (Flags() & bit) != 0; }

  // One of the six file lists, stored by the options holder.
  TFileList& List(TDispatcherList which);

  // ---- Opening, creating, closing ----
  bool OpenByName(const std::string& name);
  bool OpenDocument(const std::string& name, int32_t format, uint32_t options);
  bool CreateDocument(const std::string& templateName, int32_t format, bool templateGiven);
  void CloseDocument(TDoc* doc, bool freeWindowNow);
  TDoc* FindDocument(const std::string& name, bool expand);
  bool IsDocumentOpen(const std::string& name) { return FindDocument(name, true) != nullptr; }
  bool CanOpenMore();
  // The documents list holds it.
  bool Holds(const TDoc& doc) const;
  bool IsClipBank(const TDoc& doc) const;
  // Command 100 with the template window switched off: an empty document of the default
  // format. The last document of the list (nullptr none).
  TDoc* NewDefaultDocument();

  // ---- Pictures ----
  bool ReleasePictureMemory(TDocObjectImage& picture);
  bool PictureMemoryExceeded() const;

  // ---- Templates (DocTemplates.cpp) ----
  std::string GetTemplatesFolder() const { return TemplatesFolderPath(); }
  void WriteMissingTemplates();
  bool IsInTemplatesFolder(const std::string& name) const;
  bool IsBuiltInTemplatePath(const std::string& fullName) const;
  void ListTemplates(TStrings& list);
  void ListTemplatesAndDocuments(TStrings& list);
  // Loads the built-in template that the file name names ("Normal.rtf", "Plain.rtf"; any
  // other name gives an empty block) into the document, whose FileName becomes the name.
  bool LoadBuiltInTemplate(const std::string& name, TDoc& doc);
  // The template document; the caller frees it unless Holds(it).
  TDoc* LoadTemplate(const std::string& name);
  // Asks the question, then applies the procedure to the default template (saved unless it
  // is an open document).
  void ApplyToDefaultTemplate(const std::string& question, const std::function<void(TDoc&)>& apply);

  // ---- Projects (DocProjects.cpp) ----
  TDocProject* CurrentProject() const { return project_.get(); }
  void SetCurrentProject(std::unique_ptr<TDocProject> project);
  bool OpenProject(const std::string& name);

  // ---- Start-up (StartupDocs.cpp) ----
  bool FindSafeCopies();
  void StartUp();
  void ReloadDocuments();
  void RestoreSafeCopies();

  // ---- Side by side and document-wide view updates (SideBySide.cpp) ----
  // Starts side-by-side viewing of the two documents (first placed first), or ends it
  // with nullptr, nullptr.
  void SetSideBySide(TDoc* first, TDoc* second);
  bool SideBySideOn() const { return HasFlag(dsSideBySideOn); }
  // Exchanges the places of the pair (windows, saved states and record).
  void SwapSideBySide();
  // The pair's other document when synchronised scrolling is on, with the vertical
  // distance kept between the two.
  TDoc* SideBySidePartner(TDoc& doc, int32_t& distance);
  // Every window that is not minimised lays out its controls again and applies its zoom.
  void ApplyViewSettings();
  // Every open document is laid out anew.
  void ReformatAll();
  // The palette and the view flags of the document about to be painted or shown.
  void ApplyDocColorScheme(TDoc* doc);
  void ApplyDocViewFlags(TDoc* doc);
  // What side-by-side viewing saved of each window: state, normal rectangle, zoom, zoom kind,
  // and the synchronised-scrolling distance.
  struct TSideBySideSaved {
    int32_t State = 0;
    TRect Normal{};
    int32_t Zoom = 100;
    uint8_t ZoomKind = 0;
    int32_t SyncScrollOffset = 0;
  };
  TSideBySideSaved SideBySideSaved[2];
  bool SideBySideArranged = false;

  // ---- Hooks for what lies above the shell's reach (tests replace them) ----
  // The window of a new document (default: the document window when the main window exists).
  std::function<IDocWindow*(TDoc&)> WindowFactory;
  // Runs a command (default: the command manager).
  std::function<void(int32_t)> RunCommand;
  // Prints the active document (default: command 280), then quits (default: PostQuitMessage).
  std::function<void()> PrintActive;
  std::function<void()> Quit;
  // The picture paste of a dropped picture file (default: the paste engine).
  std::function<bool(TDoc&, const std::string&)> PastePictureFile;
  // The document's window may close (its close query, which offers to save changes).
  std::function<bool(TDoc&)> CanCloseDocument;
  // Associates the extension (with its dot) with the program.
  std::function<void(const std::string&)> AssociateExtension;

 private:
  friend class TDispatcherSeams;
  void AddToRecent(const std::string& name);
  void TabsAndCaptions();
  void ApplyWritingData(TDoc& doc, const std::string& key);
  void FreeDocument(TDoc* doc);

  std::unique_ptr<TDocProject> project_;
  uint16_t fallbackFlags_ = 0;
};

// The one dispatcher (nullptr before CreateDocDispatcher and after FreeDocDispatcher).
TDocDispatcher* GetDocDispatcher();
// The active document (nullptr none).
TDoc* GetActiveDoc();
void SetActiveDoc(TDoc* doc);

// Makes the dispatcher and installs the seams it fills (the formats' dispatcher, the link
// dispatcher, the document and edit shells' dispatcher calls, the command shell's and the
// document windows' dispatcher calls, the options holder's reload and maximise questions,
// the save dialog of the formats); sets the picture budget. Free undoes all of it.
TDocDispatcher& CreateDocDispatcher();
// Makes the dispatcher the one GetDocDispatcher gives (tests that make their own).
void SetDocDispatcherInstance(TDocDispatcher* dispatcher);
// The reload values written at exit: ";" + path per document (or the project's file when a
// project holding documents is open), and the active document's path.
void ReloadValues(TDocDispatcher& dispatcher, std::string& documents, std::string& active);
void FreeDocDispatcher();
// The program block's start-up steps: FindSafeCopies (not with PrintTo) and the reload list
// present; then StartUp.
bool DispatcherStartupHasDocuments();
void RunDispatcherStartUp();

// Hides the clip-name and word-completion pop-ups.
void CloseCompletionPopups();

// The picture budget: the physical memory (taken as 2^31 - 1 when it does not fit a signed
// 32-bit number) divided by 16.
int64_t PictureBudgetFor(uint64_t physicalMemory);

// The safe copies' names: "~Qvn", a number and ".qvd".
bool IsSafeCopyName(const std::string& fileName);
// A command-line name: a shortcut's target; a relative name taken in the folder the program was
// started in (StartFolder), whatever folder is current now.
std::string ResolveCommandLineName(const std::string& name);
// The association-repair question applies: two names, neither an existing file, the first
// without extension, the second's a document extension, not portable. Gives the extension.
bool NeedsAssociationRepair(const std::vector<std::string>& names, std::string& extension);

}  // namespace qv
