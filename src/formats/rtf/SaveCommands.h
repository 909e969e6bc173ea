// The save commands and everything around a save: Save, Save As, Save Copy As, Save As
// Template, copies to a named file, the document properties asked before a save, backups
// with rotation in the backup folder, timed safe copies in the temporary folder, Save
// Selection As, saving pictures and adding clips to the clip library. Every write ends in
// Write (Writer.h), which replaces a file only once the new content is complete: a failed
// or cancelled save leaves the previous file as it was.
//
// Results of the save commands: 0 saved, 1 not saved (cancelled or refused), 2 failed.
//
// Backups. A backup is a copy of a document's file in the backup folder (one subfolder per
// document name with "Backup_SepFolders"), named by the document's name with the source
// file's last-write time inserted before the extension (MakeBackupFileName). Rotation keeps
// the newest copies of each name; only regular files whose names carry a time stamp are
// ever deleted, never through a link, and the old copies of the document being backed up
// go only after its new copy is complete.
//
// Safe copies. A modified document is written every "AutoSave" minutes to a "~Qvn<n>.qvd"
// file of the program's temporary folder, which it keeps open (so another instance sees it
// in use) until it is saved or freed; a copy left by a process that died stays there for
// the next start to offer. A safe copy never takes the document's own file name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/DateTime.h"

namespace qv {

class TDoc;
class TDocObject;

enum TSaveResult : int32_t {
  srSaved = 0,
  srNotSaved = 1,
  srFailed = 2,
};

// The options bit of SaveCopyToFile that writes HTML.
inline constexpr uint32_t kCopyAsHtml = 1;

// ---- Tables ----

// Copies kept per document, by "Backup_MaxFiles" (index 9: all).
inline constexpr int32_t kBackupKeepCounts[10] = {1, 2, 3, 4, 6, 10, 20, 30, 50, 2147483647};
// The extension of a format code 0-6 ("rtf" ... "txt"); "" for any other code.
const char* SaveFormatExtension(int32_t format);
// Picture types by the Save Picture dialog's filter row.
enum TPictureType : int32_t {
  ptBmp = 0,
  ptEmf = 1,
  ptWmf = 2,
  ptJpeg = 3,
  ptGif = 4,
  ptPng = 5,
  ptTiff = 6,
};
// "bmp", "emf", "wmf", "jpg", "gif", "png", "tif"; "" for any other row.
const char* PictureTypeExtension(int32_t type);

// ---- Backup names ----

// " yy-mm-dd hhmm" (14 characters) of a local date-time.
std::string FormatBackupTimeStamp(TDateTime dateTime);
// The document's name without its extension + the stamp of the source file's last-write
// time + the extension; the folder of documentFile is dropped.
std::string MakeBackupFileName(const std::string& documentFile, const std::string& sourceFile);
// The backup's file-name part with the 14 characters before the extension removed; the
// name part unchanged when it carries no time stamp there.
std::string GetBackupSourceName(const std::string& backupFile);
// The file-name part carries a time stamp before its extension.
bool HasBackupTimeStamp(const std::string& backupFile);

// ---- The commands ----

int32_t Save(TDoc& doc);
// With ask false the document is written under fileName in its own format without a
// dialog. folder: the Save As dialog's folder ("" none).
int32_t SaveAs(TDoc& doc, const std::string& fileName, bool ask, const std::string& folder = {});
int32_t SaveCopyAs(TDoc& doc);
int32_t SaveAsTemplate(TDoc& doc);
// Writes a copy without changing the document's file: 0 or 2 (the file deleted on failure).
int32_t SaveCopyToFile(TDoc& doc, const std::string& fileName, uint32_t options);
// Writes or rewrites the safe copy.
void AutoSave(TDoc& doc);
// Copies sourceFile into the backup folder as the backup of documentFile. True: go on with
// the save.
bool MakeBackup(TDoc& doc, const std::string& documentFile, const std::string& sourceFile);
// False when the user cancels the properties dialog.
bool OfferDocumentProperties(TDoc& doc, bool force);
void SaveSelectionAs(TDoc& doc);
bool WriteSelectionToFile(TDoc& doc, const std::string& fileName, int32_t format);
void SavePictures(TDoc& doc);
bool SavePictureAs(TDoc& doc, TDocObject& picture, bool ask);
bool SavePictureToFile(TDoc& doc, TDocObject& picture, const std::string& fileName, int32_t type);
void AddToClipLibrary(TDoc& doc);
// A clip name from the text at the selection's start ("" when there is none).
std::string DefaultClipName(TDoc& doc);
// The format (one "%d") applied to 1, 2, ... until no file of that name exists.
std::string NumberedFileName(const std::string& format);
void ActivateWindow(TDoc& doc);
// The command that backs up the document's current state at once (ignores "CreateBackup"
// and the interval). True when a backup was made or nothing stopped it.
bool BackupNow(TDoc& doc);

// ---- Timed work (the main window's 100 ms timer calls these) ----

// Backs up every open document that changed since its last backup and whose interval has
// passed. Does nothing while a pass runs.
void RunBackupPass();
// Every "AutoSave" minutes: the safe copies of all open documents, then the clip bank.
void RunSafeCopyPass();
// Forgets the time of the last safe-copy pass (tests; a new main window).
void ResetSafeCopyTimer();
// When the two passes may have work next, in milliseconds from now (at least 1; 0: none): an
// open document changed since its backup (backups on) is due when its interval has passed; one
// changed since its safe copy, or a modified clip bank, when the safe-copy pass is (safe copies
// on). While there is no safe copy to make, the pass's clock moves on in whole intervals as
// the passes would have, so that a copy is still made on the intervals' grid.
uint32_t TimedCopiesDueIn();
// The run ends without its windows (the display went away): every modified open document but
// the clip bank gets its safe copy now, whatever the interval, and keeps it for the next start
// to offer. Asks and shows nothing.
void KeepUnsavedWorkAsSafeCopies();

// Documents of this many paragraphs or more are backed up and safe-copied only after
// kIdleBeforeLargeDocMs without user activity.
inline constexpr int32_t kLargeDocParagraphs = 16384;
inline constexpr uint32_t kIdleBeforeLargeDocMs = 10000;

// ---- Picture names ----

// The name of the next picture: a format with two "%s" (number text and extension), the
// counter and its digit width. Kept with the options for the run.
struct TPictureNameState {
  std::string Format = "Picture%s.%s";
  int32_t Counter = 1;
  int32_t Width = 1;
};
TPictureNameState& PictureNameState();

// ---- The clip bank ----

// A temporary clip container: what WriteSelectionToFile needs of the clip bank's class. The
// container takes the document's selection and hands out a document that holds it.
class IClipContainer {
 public:
  virtual ~IClipContainer() = default;
  // Takes a copy of the selection; false when it cannot.
  virtual bool TakeSelection(TDoc& source) = 0;
  // The document holding the taken selection (its main text is what is written).
  virtual TDoc* Document() = 0;
};
// Makes a new empty container; nullptr when none can be made. The default makes the paste
// engine's temporary container (tests install others).
using TClipContainerFactory = std::function<IClipContainer*()>;
// Installs the factory (an empty one: none) and returns the previous one.
TClipContainerFactory SetClipContainerFactory(TClipContainerFactory factory);

// ---- Messages ----
extern const char* const kSFileUsedByAnother;       // "File \"%s\" is used by another program."
extern const char* const kSEditedByAnother;         // "Document \"%s\" has been edited by ..."
extern const char* const kSOpenedReadOnly;          // "Document \"%s\" was opened as read-only."
extern const char* const kSCannotOverwriteOpen;     // "You cannot overwrite open documents. ..."
extern const char* const kSCannotCreateFolder;      // "Cannot create folder \"%s\"."
extern const char* const kSTemplatesFolderOnly;     // "Document templates should be stored ..."
extern const char* const kSBackupSizeLimit;         // "Your backup folder has reached ..."
extern const char* const kSErrorCreatingBackup;     // "Error creating backup file (%s) ..."
extern const char* const kSBackupNameTooLong;       // "Quorvane cannot back up ..."
extern const char* const kSClipsFolderOnly;         // "Clips must be saved to the ..."
extern const char* const kSSavingPictures;          // "Saving pictures..."
inline constexpr uint8_t kEditedByAnotherMessage = 3;  // optional message numbers
inline constexpr uint8_t kBackupSizeMessage = 5;
// Sound events.
inline constexpr int32_t kSoundSelectionSaved = 2060;
inline constexpr int32_t kSoundSafeCopy = 2065;
inline constexpr int32_t kSoundWindowActivated = 4400;

}  // namespace qv
