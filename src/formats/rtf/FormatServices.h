// What the document formats (loader, readers, writers, save commands) ask of the layers
// above them: the document dispatcher of the main window and the dialogs. Each is one
// interface in one slot; the shell installs the real ones at start-up and tests install
// stand-ins. Every operation has a default that serves a program without windows (no
// dispatcher state, no remembered Save As, dialogs cancelled), so that a slot left empty
// never stops a load; extend an interface here with a default rather than adding a slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SecretBytes.h"

namespace qv {

class TDoc;

// The dispatcher's 16-bit state flags.
enum TDispatcherState : uint16_t {
  dsStartingUp = 0x0001,
  dsOpening = 0x0002,
  dsReloading = 0x0004,        // documents are being reloaded
  dsLoadingClipBank = 0x0008,  // the clip bank is being loaded
  dsPainting = 0x0010,
  dsLoadingTemplate = 0x0020,  // a template is being loaded
  dsNoCopyQuestion = 0x0040,   // a locked file is copied without asking
  dsInsertingFile = 0x0080,    // a file is being inserted into a document
  dsWritingPicture = 0x1000,
  dsRenderingPreview = 0x2000,
  // The Open dialog's "Open as read-only": the chosen files open for reading only. Its own bit
  // (the clip bank's loading bit also opens for reading only, but lets a file mark itself as
  // the clip bank, which a user's file must never do).
  dsOpenReadOnly = 0x4000,
};

// The document dispatcher (the main window's list of documents) as the formats see it.
class IDocDispatcher {
 public:
  virtual ~IDocDispatcher() = default;
  virtual uint16_t StateFlags() const { return state_; }
  virtual void SetStateFlags(uint16_t flags) { state_ = flags; }
  // While a Save As dialog runs: the file name it is saving to, and the password of the
  // document being saved, scrambled (TEncryptionManager::EncryptText). Empty otherwise.
  virtual std::string SaveAsFileName() const { return {}; }
  virtual TSecretBytes SaveAsPassword() const { return {}; }
  // A batch conversion runs (no progress on the status bar, no questions about copies).
  virtual bool BatchConverting() const { return false; }
  // The file lies in the templates folder (its documents take no template of their own).
  virtual bool IsInTemplatesFolder(const std::string& /*fileName*/) const { return false; }
  // The format code 0-6 of a file extension (without the dot, any case); 0x80000000 when
  // the extension names no document format.
  virtual int32_t FormatOfExtension(const std::string& extension) const;
  // Documents can be written in the format (ODT, 3, and Windows Write, 5, are read only).
  virtual bool FormatCanBeSaved(int32_t format) const;
  // The clip library's folder ("" when there is none) and the main window's mark that its
  // content changed.
  virtual std::string ClipLibraryFolder() const { return {}; }
  virtual void MarkClipLibraryChanged() {}
  // The clip bank's file (data folder + "Ravovi Rora.rtf"); "" when there is none.
  virtual std::string ClipBankFileName() const { return {}; }

  // ---- What the save commands ask ----
  // The open document whose file is fileName (compared as file names compare); nullptr when
  // none is.
  virtual TDoc* FindOpenDocument(const std::string& /*fileName*/) const { return nullptr; }
  // The open documents in order (the clip bank among them when it is loaded).
  virtual std::vector<TDoc*> OpenDocuments() const { return {}; }
  // The clip bank's document when it is loaded; nullptr otherwise.
  virtual TDoc* ClipBank() const { return nullptr; }
  // The templates folder (with a trailing separator); making it the current folder (created
  // when missing) fails with false.
  virtual std::string TemplatesFolder() const { return {}; }
  virtual bool MakeTemplatesFolderCurrent() { return false; }
  // The Save As dialog previews the document being saved: its file name and scrambled
  // password ("" and empty when the dialog closes).
  virtual void SetSaveAsPreview(const std::string& /*fileName*/, const TSecretBytes& /*password*/) {}
  // The tick count of the user's last key or mouse input (0 none).
  virtual uint32_t LastUserActivityTick() const { return 0; }

 private:
  uint16_t state_ = 0;
};
// Never null: a dispatcher with no documents when none is installed.
IDocDispatcher& DocDispatcher();
IDocDispatcher* SetDocDispatcher(IDocDispatcher* dispatcher);

// The dialogs that the formats open.
class IFormatDialogs {
 public:
  virtual ~IFormatDialogs() = default;
  // The password dialog of an encrypted document being opened: true on OK, with the
  // password as typed (its UTF-8 bytes). The dialog remembers the password itself when the
  // user asks it to (TEncryptionManager). Without dialogs the answer is Cancel.
  virtual bool AskPasswordForOpening(TSecretBytes& /*password*/) { return false; }
  // The "Specify Password" dialog of a document saved encrypted: true on OK, with the
  // password as typed.
  virtual bool AskPasswordForSaving(TSecretBytes& /*password*/) { return false; }
  // The "Document Properties" dialog on the document's properties: false on Cancel.
  virtual bool ExecuteDocPropertiesDialog(TDoc& /*doc*/) { return false; }
  // A save dialog (Save As, Save Copy As, templates, Save Selection As, clips, pictures):
  // shows the request and, on OK, leaves the chosen full name and filter row in it.
  struct TSaveDialog {
    enum TKind : uint8_t { sdDocument = 0, sdTemplate = 1, sdPicture = 2, sdEbook = 3 };
    uint8_t Kind = sdDocument;
    std::string Title;
    std::string FileName;  // offered (and chosen) name
    std::string Folder;    // the initial folder ("" the current folder)
    int32_t Filter = 0;    // a format code, or a picture type for sdPicture
  };
  virtual bool ExecuteSaveDialog(TSaveDialog& /*dialog*/) { return false; }
  // The "Save As eBook" dialog of a document: the metadata, the cover choices (captions
  // and the index selected, changed on OK) and the e-book settings of the options record,
  // which the dialog changes as the user does. Without dialogs the answer is Cancel.
  struct TEbookDialog;
  virtual bool ExecuteEbookDialog(TDoc& /*doc*/, TEbookDialog& /*dialog*/) { return false; }
};
// Never null.
IFormatDialogs& FormatDialogs();
IFormatDialogs* SetFormatDialogs(IFormatDialogs* dialogs);

// The main window as the save commands see it.
class IFormatMainForm {
 public:
  virtual ~IFormatMainForm() = default;
  // The toolbars are being customised (windows are not activated meanwhile).
  virtual bool CustomizingToolbars() const { return false; }
  // Brings the document's window to the front (restored when minimised, maximised when the
  // active document window is), with window animation suspended. True when another document
  // window was the active one.
  virtual bool ActivateDocumentWindow(TDoc& /*doc*/) { return false; }
  // The document was saved under a new name: its window's file icon, the frame and its
  // document-bar button (caption, hint = the full name) are refreshed.
  virtual void DocumentRenamed(TDoc& /*doc*/) {}
  // The window captions follow the documents' names and states.
  virtual void UpdateCaptions() {}
  // The status bar's progress ("" text: none).
  virtual void BeginProgress(const std::string& /*text*/, int32_t /*maximum*/) {}
  virtual void StepProgress() {}
  virtual void EndProgress(bool /*complete*/) {}
};
// Never null.
IFormatMainForm& FormatMainForm();
IFormatMainForm* SetFormatMainForm(IFormatMainForm* form);

// Installs a stand-in for a scope and puts the previous one back.
template <class I, I* (*Set)(I*)>
class TScopedService {
 public:
  explicit TScopedService(I* service) : previous_(Set(service)) {}
  ~TScopedService() { Set(previous_); }
  TScopedService(const TScopedService&) = delete;
  TScopedService& operator=(const TScopedService&) = delete;

 private:
  I* previous_;
};
using TScopedDocDispatcher = TScopedService<IDocDispatcher, SetDocDispatcher>;
using TScopedFormatDialogs = TScopedService<IFormatDialogs, SetFormatDialogs>;
using TScopedFormatMainForm = TScopedService<IFormatMainForm, SetFormatMainForm>;

}  // namespace qv
