// Lists of files handed to the dispatcher: files dropped from other programs (on the main
// window, on a document window, or pasted as a file list), documents packed into a zip
// archive, and documents handed to the mail program as attachments.
//
// Drops arrive as CF_HDROP blocks (platform/clipboard/DragDrop.h), checked before any name is
// used. The mail program is "xdg-email", started through the shell service's argument-list call
// (never a shell) with "--attach" and the path of a copy of each file in a new private
// temporary subfolder; the copies stay until the temporary files are removed at shut-down,
// because the mail program reads them after it was started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDoc;
class TDocDispatcher;

// Modes of OpenDroppedFiles.
enum TDropMode : int32_t {
  dmOpenDocuments = 0,  // every file opened as a document (dropped on the main window)
  dmInsertFiles = 1,    // every file's content inserted at the caret
  dmInsertLinks = 2,    // a hyperlink to every file inserted at the caret
};

// The names of a drop block: a shortcut (".lnk", any case) is replaced by its target; in mode 1
// an internet shortcut (".url", any case) by a new temporary file holding its address as text,
// whose path is also added to temporaries (nullptr: not reported). Empty names are left out; a
// block that is not sound gives no names.
std::vector<std::string> GetDroppedFileNames(const std::vector<uint8_t>& drop, int32_t mode,
                                             std::vector<std::string>* temporaries = nullptr);

// Opens or inserts the files of a drop block. Mode 0 opens each name while the dispatcher can
// open more (the first refusal, which shows the limit message, ends it). Modes 1 and 2 insert
// into doc, else into the command target document or the active one (a new document is made
// first when none is open); everything inserted undoes with one Undo. Other modes do nothing.
void OpenDroppedFiles(TDocDispatcher& dispatcher, const std::vector<uint8_t>& drop, int32_t mode,
                      TDoc* doc = nullptr);
// The same with names already taken from the block.
void OpenDroppedNames(TDocDispatcher& dispatcher, const std::vector<std::string>& names, int32_t mode,
                      TDoc* doc = nullptr);

// A file prepared for sending: the document's own file, or a fresh copy in the temporary folder.
struct TSendFile {
  std::string Path;
  bool TemporaryCopy = false;
};
// For each document in order: its own file when it is open, unmodified and not opened from a
// copy; else a copy written now into the temporary folder under the document's file-name part
// (a new unique name with its extension when that exists). False when a copy could not be
// written; files then holds the entries made so far.
bool PrepareFilesForSending(const std::vector<TDoc*>& docs, std::vector<TSendFile>& files);
// Deletes the temporary copies, last first.
void DeleteTemporaryCopies(const std::vector<TSendFile>& files);

// Packs the documents into the archive, each under its file-name part. False when the archive
// could not be started, a copy could not be written or an entry could not be added; then no
// archive is made (a file already at that name is left as it was).
bool ZipDocuments(const std::vector<TDoc*>& docs, const std::string& archiveName);

// The names attachments get: the file-name part of each display name; a name that an earlier
// entry already has becomes "name (1).ext", "name (2).ext" ... (the first one free).
std::vector<std::string> MailAttachmentNames(const std::vector<std::string>& displayNames);
// Copies each file into a new temporary subfolder under its attachment name and starts the
// mail program with them. When the folder or a copy cannot be made, or the mail program
// cannot be started or ends with an error, the information "Error launching mail client." is
// shown (for the program: when its result arrives).
void SendFilesByMail(const std::vector<std::string>& displayNames, const std::vector<std::string>& files);
// Sends the documents (see PrepareFilesForSending) under their file names; the temporary
// copies are deleted afterwards in any case.
void MailDocuments(const std::vector<TDoc*>& docs);

extern const char* const kMailLaunchErrorText;
// The mail program's name, looked up in PATH.
extern const char* const kMailProgram;

// Start-up: the paste engine's dropped-file requests (IPasteServices::OpenDroppedFiles) reach
// OpenDroppedFiles through a wrapper around the installed paste services, which keeps
// answering everything else. Install after SetPasteServices; Uninstall puts the wrapped
// services back.
void InstallDroppedFiles();
void UninstallDroppedFiles();

}  // namespace qv
