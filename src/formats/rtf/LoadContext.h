// The request of a document load and the state of one load.
//
// TDoc's load makes one TLoadContext on its stack and hands it to every input routine
// (LoadInput.h), detection probe, reader and post-load pass. Readers see the input as a
// window of bytes: Buffer[Pos, Limit) are the unread bytes; Consumed is the file offset of
// Buffer[0]; FillInputBuffer keeps the unread tail (at most 31 bytes) and reads the next
// block behind it. The bytes behind Limit are always zero, but no reader may look at them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "document/model/Formats.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "foundation/List.h"

namespace qv {

class TDoc;
class TPar;
class TStrings;
class TUnpackedZip;

// Format codes of a load request (TDoc::FormatCode uses the same codes).
inline constexpr int32_t kFormatGivenUp = -1;  // the user declined; nothing was read
inline constexpr int32_t kFormatDetect = 7;    // requests only: find the format

// Sources of a load request.
enum TLoadSource : uint8_t {
  lsFile = 0,
  lsMemory = 1,
};

// A load request, filled by the caller.
struct TDocOpeningOptions {
  uint8_t Source = lsFile;
  // The requested format code; the loader writes the settled one back (kFormatGivenUp when
  // the load was given up before reading).
  int32_t Format = kFormatDetect;
  // The file to open; also used in messages and, for files, the document's file name.
  std::string FileName;
  // The memory block (Source lsMemory); the caller keeps it alive during the load.
  const uint8_t* Memory = nullptr;
  int32_t Length = 0;
  // Out: the number of paragraphs read.
  int32_t ParagraphCount = 0;
  // Bookmark names taken elsewhere (the target of a paste): bookmarks of these names are
  // not read, as if the document held them already.
  const TStrings* BookmarkNamesInUse = nullptr;
};

// Stories that readers collect apart from the main text (index into StoryLists).
enum TReaderStory : int32_t {
  rsFootnotes = 0,
  rsEndnotes = 1,
  rsHeadersFooters = 2,
};

// States of the Word storage probe.
enum TStorageState : uint8_t {
  ssNotTested = 0,
  ssWordStorage = 1,  // the file is an open Word storage
  ssNotStorage = 2,   // tested: not a Word storage
};

inline constexpr int32_t kNoSourceFormat = int32_t(0x80000000u);
inline constexpr size_t kFibSize = 1536;

struct TLoadContext {
  TLoadContext(TDoc& doc, TDocOpeningOptions& request);
  // Deletes the temporary copy when one is still marked for deletion, and wipes the cipher
  // of an encrypted document.
  ~TLoadContext();
  TLoadContext(const TLoadContext&) = delete;
  TLoadContext& operator=(const TLoadContext&) = delete;

  // ---- The document being loaded and the request ----
  TDoc& Doc;
  TDocOpeningOptions& Request;

  // ---- Input window ----
  // The bytes: the shared input buffer for files, the caller's block for memory.
  uint8_t* Buffer = nullptr;
  int32_t Limit = 0;      // valid bytes in Buffer
  int32_t Pos = 0;        // next byte to read
  int64_t Consumed = 0;   // file offset of Buffer[0]
  int64_t FileSize = 0;   // size of the opened file (0 for memory)
  bool AtEnd = false;     // Buffer holds the last byte of the input
  bool RawFill = false;   // the next fill must not decipher (the format is not settled)

  // ---- Files ----
  std::string OpenedFileName;  // the file actually opened: the requested one or its copy
  std::string CopyFileName;    // the temporary copy, when one was made
  bool CopyMade = false;       // delete CopyFileName when the load ends

  // ---- Formats the readers start from (copies taken when the load starts) ----
  TParFormat DefaultParFormat{};
  TCharFormat DefaultCharFormat{};

  // ---- Reader state ----
  TPar* CurrentParagraph = nullptr;  // the paragraph being filled; first: the document's first
  // Paragraphs of the footnote, endnote and header/footer stories (TPar, not owned), made
  // by a reader when it meets one; appended after the main text.
  std::array<std::unique_ptr<TList>, 3> StoryLists;
  TList OpenFields;       // fields started and not yet ended
  TList ListDefinitions;  // TAutoList of a list table as read; freed after reading
  std::unique_ptr<TStyleList> ReaderStyles;  // character styles met by a reader
  std::unique_ptr<TTabTable> ReaderTabs;     // tab stops of the current paragraph
  bool StylesResolved = true;  // cleared by readers of based-on styles: the style pass merges
  bool ListsMerged = false;    // a reader made the document's lists from a list table

  // ---- Zip containers (DOCX, ODT) ----
  std::shared_ptr<TUnpackedZip> Zip;
  std::string UnpackFolder;  // where Zip was unpacked; deleted when the load ends

  // ---- Word storage ----
  uint8_t StorageState = ssNotTested;
  std::shared_ptr<void> Storage;  // the open structured storage
  std::shared_ptr<void> Stream;   // its "WordDocument" stream
  std::array<uint8_t, kFibSize> Fib{};

  // ---- Other ----
  TDoc* TemplateDoc = nullptr;  // template of a plain-text or Write document
  int32_t CaretParagraph = 0;   // the caret position stored in the file
  int32_t CaretOffset = 0;
  int32_t SourceFormat = kNoSourceFormat;  // a safe copy's original format
  uint8_t PendingTabKind = 0;              // kind and leader of the next tab stop (RTF)
  uint8_t PendingTabLeader = 0;

  // Unread bytes of the window.
  int32_t Unread() const { return Limit - Pos; }
};

// Deletes the temporary copy of the load (when CopyMade) and clears CopyMade. Safe to call
// more than once; the destructor calls it too.
void ReleaseLoadCopy(TLoadContext& context);

}  // namespace qv
