// The clipboard manager: the program's one view of the clipboard (or, during a drop, of the
// dropped data object), its formats, the classification the paste commands use, the change
// test behind the clip history, and the clip history itself.
//
// The manager reads through the platform clipboard (clip::Clipboard()) and a drop's
// clip::IDropData; everything it reads was written by another program. Blocks are read by the
// platform's checked readers: text ends at its first zero or at the block's end, a DIB is
// checked like a BMP before a bitmap is made of it, a "FileGroupDescriptor" is checked against
// its size, metafiles pass the drawing layer's checks.
//
// The clip history keeps one temporary file per item (made private: 0600 in the 0700 temporary
// folder): bitmaps and DIBs as BMP files reduced to palette bitmaps where they can be, enhanced
// metafiles as EMF files, other formats as the block's bytes. An item copied by this program
// from an encrypted document is kept in memory only and never written to a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"

namespace qv {

class TBitmap;
class TMemory;
class TClipboardManager;
class TDoc;
class TRaviziBank;

// No format (a history item whose data could not be read).
inline constexpr uint32_t kNoClipFormat = 0x80000000;
// The copied format kind of a copy from an encrypted document.
inline constexpr int32_t kEncryptedFormatKind = 4;
// The flag of a file-group item that marks a dragged link.
inline constexpr uint32_t FD_LINKUI = 0x8000;
// Time-out of the opens that must wait for another program (paste, exit).
inline constexpr uint32_t kLongClipboardTimeout = 10000;

// What the clipboard holds, for the paste commands.
enum TClipClass : uint8_t {
  ccNothing = 0,
  ccText = 1,
  ccRichText = 2,
  ccPicture = 3,
  ccFiles = 4,
};

// The first item of a "FileGroupDescriptor" block: a 32-bit item count, then items of
// kFileDescriptorBytes bytes whose first 32-bit field holds the flags. False when the block holds no item, more
// than one, or is shorter than its count says.
inline constexpr size_t kFileDescriptorBytes = 332;
bool ReadFileGroupLink(const uint8_t* data, size_t size, uint32_t& flags);
// The header and page of a CF_HTML block: "Version:0.9", then StartHTML, EndHTML,
// StartFragment and EndFragment as 10-digit numbers (105 bytes in all), then the page. The page
// must hold "<!--StartFragment-->\r\n" and "<!--EndFragment-->\r\n"; empty when it does not or
// the page is empty.
std::string BuildHtmlClip(const std::string& page);
// The "SourceURL:" address of an "HTML Format" text (empty when none).
std::string HtmlSourceUrl(const std::string& html);

// The data of a history item, as LoadClipHistoryData gives it: a bitmap for CF_BITMAP and
// CF_DIB, else a memory block (the metafile's bits for CF_ENHMETAFILE; the bytes up to the
// first zero character for other formats).
struct TClipHistoryData {
  std::unique_ptr<TBitmap> Bitmap;
  std::unique_ptr<TMemory> Memory;
  TClipHistoryData();
  ~TClipHistoryData();
  TClipHistoryData(TClipHistoryData&&) noexcept;
  TClipHistoryData& operator=(TClipHistoryData&&) noexcept;
  bool Empty() const { return !Bitmap && !Memory; }
};
// The flat reader of a history item's stored bytes; empty data for damaged bytes.
TClipHistoryData ParseClipHistoryData(uint32_t format, const uint8_t* data, size_t size);

class TClipHistoryItem {
 public:
  // Stores the current content (the manager's clipboard is open) in that format.
  TClipHistoryItem(TClipboardManager& manager, uint32_t format);
  ~TClipHistoryItem();  // deletes the file
  TClipHistoryItem(const TClipHistoryItem&) = delete;
  TClipHistoryItem& operator=(const TClipHistoryItem&) = delete;

  // Empty for an item kept in memory.
  const std::string& FileName() const { return fileName_; }
  uint32_t Format() const { return format_; }
  const std::u16string& Caption() const { return caption_; }
  const std::string& HtmlText() const { return htmlText_; }
  const std::string& SourceUrl() const { return sourceUrl_; }
  bool InMemory() const { return inMemory_; }

 private:
  friend TClipHistoryData LoadClipHistoryData(const TClipHistoryItem& item);
  std::string fileName_;
  uint32_t format_ = kNoClipFormat;
  std::u16string caption_;
  std::string htmlText_;
  std::string sourceUrl_;
  bool inMemory_ = false;
  std::vector<uint8_t> memory_;
};
// The item's data read back; the caller owns it. Empty when the file cannot be read.
TClipHistoryData LoadClipHistoryData(const TClipHistoryItem& item);

class TClipboardManager {
 public:
  // Registers the formats and sets the HTML clip folder. owner: the application window's
  // handle value, with which it opens the clipboard and knows its own content.
  explicit TClipboardManager(clip::TClipOwner owner);
  ~TClipboardManager();
  TClipboardManager(const TClipboardManager&) = delete;
  TClipboardManager& operator=(const TClipboardManager&) = delete;

  // Registered formats.
  uint32_t RtfFormat() const { return rtfFormat_; }
  uint32_t HtmlFormat() const { return htmlFormat_; }
  uint32_t FileGroupFormat() const { return fileGroupFormat_; }
  uint32_t FileContentsFormat() const { return fileContentsFormat_; }
  uint32_t ColumnBlockFormat() const { return columnBlockFormat_; }
  uint32_t NonWholeWordsFormat() const { return nonWholeWordsFormat_; }
  uint32_t TableSelectionFormat() const { return tableSelectionFormat_; }
  uint32_t ClipLibraryFormat() const { return clipLibraryFormat_; }
  // CF_TEXT, CF_UNICODETEXT, "Rich Text Format", CF_ENHMETAFILE, CF_BITMAP.
  const std::vector<uint32_t>& FallbackFormats() const { return fallback_; }
  clip::TClipOwner OwnerWindow() const { return owner_; }

  // Opens the clipboard (or reads the drop's formats): tries until it succeeds or timeoutMs
  // has passed, at least once, pausing briefly between tries. True when open.
  bool Open(uint32_t timeoutMs);
  void Close();
  bool IsOpen() const { return open_; }

  bool HasFormat(uint32_t format) const;
  // The formats on offer, in enumeration order (read by Open).
  const std::vector<uint32_t>& Formats() const { return formats_; }
  // A format's data; nullptr when it is not on offer or cannot be read.
  const clip::TClipData* GetData(uint32_t format);
  // The data of the format, else of the first readable format of the fallback list (format
  // becomes the one read); nullptr when none.
  const clip::TClipData* GetDataWithFallback(uint32_t& format);

  TClipClass ClassifyContents() const;
  bool CanPaste() const { return ClassifyContents() != ccNothing; }
  bool HoldsTextOnly() const { return ClassifyContents() == ccText; }
  // The text format a paste reads; -1 when none.
  int32_t TextFormat();
  // The format a plain paste reads.
  uint32_t PreferredFormat();
  // The locale of the text on offer (CF_LOCALE; below 1024 a primary language, + 0x400); 0.
  uint32_t ClipboardLocale();
  // Whether the content differs from what the last call saw (the history's test).
  bool ContentChanged();
  // Reads "HTML Format" into HtmlText and its address into SourceUrl.
  void ReadHtmlSourceUrl();
  const std::string& HtmlText() const { return htmlText_; }
  const std::string& SourceUrl() const { return sourceUrl_; }
  void ClearHtml() {
    htmlText_.clear();
    sourceUrl_.clear();
  }
  // Empties the clipboard and puts the text as CF_TEXT (nothing for an empty text).
  void PutText(const std::string& text);
  // May the program end? Asks about a copy from an encrypted document still on the clipboard;
  // removes the HTML clip folder when it is empty.
  bool ConfirmExit();
  // At the end of the run, once the exit is certain: content that this program put on the
  // clipboard is handed to the desktop's clipboard manager, where one runs, so that it stays
  // pasteable after the program ends (a few seconds at most).
  void HandOverAtExit();

  // The document format code of the last copy's container (4: an encrypted document).
  int32_t CopiedFormatKind() const { return copiedFormatKind_; }
  void SetCopiedFormatKind(int32_t kind) { copiedFormatKind_ = kind; }
  // The clipboard's sequence number at the last change the main window saw.
  uint32_t SequenceNumber() const { return sequenceNumber_; }
  void SetSequenceNumber(uint32_t value) { sequenceNumber_ = value; }
  // The data object of the drop in progress (set and cleared by the drop target); nullptr.
  clip::IDropData* DropData() const { return dropData_; }
  void SetDropData(clip::IDropData* data);
  const std::string& HtmlClipFolder() const { return htmlClipFolder_; }

  // ---- Copying and the clip bank ----
  // Renders the document's selection (the clipboard is open): every format in order, or with
  // a medium (a drag source) only that format into it. A failure raises: EAbort for the text
  // formats, the writer's error for RTF.
  void CopySelection(TDoc& doc, uint32_t format, clip::TClipData* medium);
  // The clip bank, made (and loaded from its file) on first use.
  TRaviziBank* GetClipBank();
  bool ClipBankExists() const { return clipBank_ != nullptr; }

  // ---- Clip history ----
  // Newest first.
  const std::vector<std::unique_ptr<TClipHistoryItem>>& History() const { return history_; }
  // Adds the current content (the clipboard is open) unless "DocsToKeep" is 0 or less or the
  // clip bank's Collect toggle (command 3485) is on; the oldest item beyond "DocsToKeep"
  // falls off with its file.
  void AddHistoryItem();
  // The options' length and switch: keep at most keep items, none when off.
  void SetHistoryLimit(bool on, int32_t keep);
  // Pastes that item (command 3360 reads HistoryItemToPaste) and moves it to the front.
  void PasteHistoryItem(int32_t index);
  const TClipHistoryItem* HistoryItemToPaste() const { return historyItemToPaste_; }
  // The shared counter of "Clip %d" captions.
  int32_t NextClipNumber() { return ++clipCounter_; }

 private:
  clip::IClipboard& Board() const { return clip::Clipboard(); }
  bool InDrop() const { return dropData_ != nullptr; }
  bool TryOpen();
  void ReadDropFormats();

  int32_t copiedFormatKind_ = -1;
  uint32_t lastSeenFormat_ = kNoClipFormat;
  std::vector<uint8_t> lastSeenData_;
  clip::TClipOwner owner_;
  uint32_t sequenceNumber_ = 0;
  std::vector<uint32_t> formats_;
  bool open_ = false;
  uint32_t timeoutMs_ = 0;
  std::vector<clip::TFormatEtc> descriptions_;
  clip::IDropData* dropData_ = nullptr;
  std::string htmlText_;
  std::string sourceUrl_;
  std::vector<std::unique_ptr<TClipHistoryItem>> history_;
  const TClipHistoryItem* historyItemToPaste_ = nullptr;
  int32_t clipCounter_ = 0;
  std::string htmlClipFolder_;
  std::unique_ptr<TRaviziBank> clipBank_;

  uint32_t rtfFormat_ = 0, htmlFormat_ = 0, fileGroupFormat_ = 0, fileContentsFormat_ = 0;
  uint32_t columnBlockFormat_ = 0, nonWholeWordsFormat_ = 0, tableSelectionFormat_ = 0;
  uint32_t clipLibraryFormat_ = 0;
  std::vector<uint32_t> fallback_;
};

// The process-wide manager (nullptr until the main block makes it).
TClipboardManager* ClipboardManager();
TClipboardManager* SetClipboardManager(TClipboardManager* manager);
// Connects the manager to the layers that call it: the links' "place on the clipboard" hook
// and the options' history limit. nullptr disconnects them.
void ConnectClipboardManager(TClipboardManager* manager);

}  // namespace qv
