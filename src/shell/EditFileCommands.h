// The handlers of the File and Tools commands (ids 100 to 2999) and of the Edit commands
// (ids 3000 to 5999), the helpers other code shares with them, and the services they reach
// that later parts of the program bring (printing, e-mail and zip, the option and
// customisation dialogs): stand-ins answer until those are installed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/CommandManager.h"
#include "shell/CommandShell.h"

namespace qv {

class TDoc;
class TDocObject;
class TWinControl;
struct TDocProps;
struct TDocRange;
struct TPageSetup;
struct THyphenationOptions;

// The typing commands 3000 to 3027 and the code each types (0 outside them).
inline constexpr int32_t kTypedCommandCount = 28;
uint16_t TypedCommandCode(int32_t id);

// The tabs of the Page Settings dialog.
inline constexpr int32_t kPageSettingsLastTab = -1, kPageSettingsMarginsTab = 0, kPageSettingsPaperTab = 1;

// What the File and Tools commands need beyond the dispatcher and the save commands. The
// defaults: the main window's Open dialog, nothing printed, mailed or zipped.

class IFileCommandServices {
 public:
  virtual ~IFileCommandServices() = default;
  // The Open Document dialog with its read-only box: the chosen files in the dialog's order,
  // the format code (the filter row less one; the last row detects) and the box's state.
  // False when cancelled.
  virtual bool ChooseDocumentsToOpen(std::vector<std::string>& files, int32_t& format, bool& readOnly);
  // The Save As Zip dialog proposing the name; false when cancelled. The default runs the
  // main window's zip dialog.
  virtual bool ChooseZipFile(std::string& fileName);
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
  // The template chooser with the caption: the template's name; false when cancelled. The
  // default runs the dispatcher's chooser (ChooseTemplateFile).
  virtual bool ChooseTemplate(const std::string& caption, std::string& name);
  // The factory settings form: true on Yes. The default runs the Factory Settings dialog.
  virtual bool ConfirmFactorySettings();
  // Asks the program to start again at shut-down with these arguments (an empty list
  // withdraws the request). The default keeps them for the shut-down (PendingRestart).
  virtual void RequestRestart(const std::vector<std::string>& arguments);

  // ---- The Tools menu's dialogs ----
  // The settings and customisation dialogs shown for a command: 123 backup options, 233 batch
  // conversion, 620 Quick Personalization, 640 and 831 the options (831 on the spelling
  // page), 641 sounds, 642 hot keys, 643 formats and templates, 644 the status bar, 645 and
  // 646 the toolbars, 650 file associations, 660 installing, 1270 favourites. 0 when
  // cancelled or not shown, 1 done, 2 done and the program is to start again. The default
  // shows the status bar's dialog (644) and answers 0 for the others.
  virtual int32_t ExecuteToolsDialog(int32_t command);
  // The document properties dialog on a copy; true on OK.
  virtual bool EditDocumentProperties(TDoc& doc, TDocProps& props) {
    (void)doc;
    (void)props;
    return false;
  }
  // The Page Settings dialog on the setup in force at the caret: the edited setup, the
  // apply-to scope and a paragraph range (its start paragraph 0x80000000 when none), opened on
  // a tab (kPageSettingsMarginsTab, kPageSettingsPaperTab; kPageSettingsLastTab the one shown
  // last). True on OK.
  virtual bool EditPageSettings(TDoc& doc, TPageSetup& setup, int32_t& scope, TDocRange& range,
                                int32_t tab = kPageSettingsLastTab) {
    (void)doc;
    (void)setup;
    (void)scope;
    (void)range;
    (void)tab;
    return false;
  }
  // Command 230: the main window's web-page save dialog, then the page with its pictures
  // (SaveDocumentAsWebPage).
  virtual void SaveAsWebPage(TDoc& doc);
  virtual void ShowEnvelopes(TDoc& doc) { (void)doc; }
  // The hyphenation options on a copy: 0 OK, 1 Cancel, 2 Manual.
  virtual int32_t ShowHyphenationOptions(THyphenationOptions& options, int32_t language) {
    (void)options;
    (void)language;
    return 1;
  }
  // The AutoCorrect options of the language, with an initial replace text.
  virtual void ShowAutocorrectOptions(int32_t language, const std::string& replaceText) {
    (void)language;
    (void)replaceText;
  }
  virtual void AutocorrectDocument(TDoc& doc) { (void)doc; }
  virtual void ShowOverusedWords(TDoc& doc) { (void)doc; }
  // The outside thesaurus: false when there is none or nothing was chosen; the choice in result.
  // The default calls the library that start-up found, owned by the application's window.
  virtual bool LookUpInThesaurus(const std::string& text, bool mayReplace, std::string& result);
  // The Open and Save Document Project dialogs: the chosen file; false when cancelled.
  virtual bool ChooseProjectFile(bool save, std::string& fileName);
  // Adds the file to the favourites (asking for the folder when there are several).
  virtual void AddToFavorites(const std::string& file) { (void)file; }
};
IFileCommandServices& FileCommandServices();
// nullptr puts the defaults back; gives the previous one (nullptr for the defaults).
IFileCommandServices* SetFileCommandServices(IFileCommandServices* services);

// The archive names: the document's name without its folder with ".zip" for one document,
// else "%d_Documents.zip" (saving) or "%d_docs.zip" (mailing) with the number of documents.
std::string ZipNameForSaving(const std::string& documentFile, int32_t documentCount, bool oneDocument);
std::string ZipNameForMailing(const std::string& documentFile, int32_t documentCount, bool oneDocument);
// The restart requested through the default services: its arguments, or nothing when none
// is requested. The program's shut-down starts it.
const std::optional<std::vector<std::string>>& PendingRestart();

// ---- Web pages (WebPageCommand.cpp) ----
// The page file Save as Web Page proposes: the document's file, its name alone in
// documentFolder when that is not empty, with ".htm" for its extension ("" for a document
// without a file name).
std::string ProposedWebPageName(const std::string& documentFile, const std::string& documentFolder);
// Fills the document's web-page information for a page written to pageFile: the pictures
// folder ("<page name>_files\\" when pictures go into a folder of their own, else empty), the
// pictures' names relative to the page (item 0 the background picture when it exists, item
// n + 1 the picture of object n: "Img" with a counter of at least six digits from 1, then the
// background's own extension in lower case, ".jpg" for a JPEG picture, else ".png"; a counter
// whose name the target folder already holds is passed over) and the title, keywords and
// author of the page.
// In clip mode (the clipboard's HTML form) no separate folder and no background picture are
// used, and every name carries the tick count after "Img". Pictures are named in the order the
// text shows them, over every story (a clip with a selection: its paragraphs only).
void PrepareWebPage(TDoc& doc, const std::string& pageFile, bool clipMode = false);
// The pictures and objects (not rules) of the paragraphs first..last in text order, each once.
std::vector<TDocObject*> WebPagePicturesInTextOrder(const TDoc& doc, int32_t first, int32_t last);
// While it lives, the notes of a document that has any are numbered through (every section's
// footnote and endnote numbering continuous, the document reformatted); its own settings come
// back when it ends.
class TContinuousNotesScope {
 public:
  explicit TContinuousNotesScope(TDoc& doc);
  ~TContinuousNotesScope();
  TContinuousNotesScope(const TContinuousNotesScope&) = delete;
  TContinuousNotesScope& operator=(const TContinuousNotesScope&) = delete;

 private:
  TDoc& doc_;
  std::vector<std::pair<uint8_t, uint8_t>> kept_;  // per section: footnote, endnote numbering
};
// Command 230: the web save dialog, then runDialog (the "Save As Web Page" dialog, which may
// change the file name; empty: none) and the page, with the notes numbered through. Cancel in
// either dialog writes nothing and leaves the web options as they were.
void SaveDocumentAsWebPage(TDoc& doc, const std::function<bool(TDoc& doc, std::string& pageFile)>& runDialog);
// Writes the document as the web page with its pictures: 0 when written, else SaveCopyToFile's
// failure.
int32_t WriteWebPage(TDoc& doc, const std::string& pageFile);
// The clipboard's "HTML Format" page: the container written in clip mode as "clip.htm" into
// the clipboard's HTML folder as a copy (fragment markers, pictures addressed as files kept in
// that folder), read back and the file deleted. False when there is no clipboard manager or the write failed.
bool WriteClipboardWebPage(TDoc& container, std::string& page);

// The arguments of the restart after factory settings: "-dls", or with settings kept in an
// INI file "-dls", "-ssi", "-sfn" and that file.
std::vector<std::string> FactorySettingsRestartArguments(bool settingsInIni, const std::string& settingsFile);

// The mouse-mode commands 700 to 706.
void SetMouseMode(int32_t id, TCommandManager& manager);
// With a selection, the Format Brush, Highlight or Font color mode applies to it at once.
void ApplyMouseModeToSelection(TDoc& doc, TCommandManager& manager);
// Deletes the document's selection as one step (the deletion of the Delete command).
void DeleteSelectionOrCharacter(TDoc& doc);

// The Tools and project rows of the File and Tools handler (ToolsCommands.cpp): true when the
// id is one of them; refresh false for the rows that leave without the interface refresh.
bool RunToolsCommand(int32_t id, TCommandManager& manager, bool& refresh);
// Page orientation of the caret's section, or of the selected sections (command 265).
void ToggleSectionOrientation(TDoc& doc);
// The Close document project commands 1315 and 1316: false when cancelled or a save failed.
bool CloseDocumentProject(bool closeDocuments);
// Saves every document that needs it, then the clip bank, then the project file; false at the
// first failure.
bool SaveAllDocuments();

// Add to Dictionary (edit false) and Edit Dictionary (true) on the spelling pop-up's word: the
// dictionary at that index of the language's editable ones, or with -1 the one used last.
void AddContextWordToDictionary(TDoc& doc, bool edit, int32_t dictionary);
// The spelling pop-up's suggestion items (the suggestion's index): Replace puts the suggestion
// in place of the pop-up's word, one undo step; AutoCorrect first stores the pair word ->
// suggestion for the word's language, then replaces. An index outside the suggestions, or a
// word no longer inside its paragraph, does nothing.
void ReplaceContextWordWithSuggestion(TDoc& doc, int32_t suggestion);
void AutoCorrectContextWordWithSuggestion(TDoc& doc, int32_t suggestion);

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
