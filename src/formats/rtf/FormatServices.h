// What the document formats (loader, readers, writers, save commands) ask of the layers
// above them: the document dispatcher of the main window and the dialogs. Each is one
// interface in one slot; the shell installs the real ones at start-up and tests install
// stand-ins. Every operation has a default that serves a program without windows (no
// dispatcher state, no remembered Save As, dialogs cancelled), so that a slot left empty
// never stops a load; extend an interface here with a default rather than adding a slot.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/SecretBytes.h"

namespace qv {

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
  virtual bool FormatCanBeSaved(int32_t format) const { return format != 3 && format != 5; }
  // The clip library's folder ("" when there is none) and the main window's mark that its
  // content changed.
  virtual std::string ClipLibraryFolder() const { return {}; }
  virtual void MarkClipLibraryChanged() {}
  // The clip bank's file (data folder + "Ravovi Rora.rtf"); "" when there is none.
  virtual std::string ClipBankFileName() const { return {}; }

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
};
// Never null.
IFormatDialogs& FormatDialogs();
IFormatDialogs* SetFormatDialogs(IFormatDialogs* dialogs);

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

}  // namespace qv
