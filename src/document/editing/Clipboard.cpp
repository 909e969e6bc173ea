// The clipboard manager: opening, the formats on offer, classification, the change test, the
// HTML clip header and the exit question.
#include "document/editing/Clipboard.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "document/editing/Paste.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileUtils.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ServiceSlot.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {

using namespace clip;

// Gives the program one way to read either the system clipboard or a drop in progress. Open fills
// formats_ from whichever source is active, and the lookups, the classification and the change
// test all work from that list. While dropData_ is set the platform clipboard is neither opened
// nor closed, and data comes through the descriptions kept beside the formats. Text written by
// PutText, the exit question and the final hand-over go to the platform clipboard directly.
QV_SERVICE_SLOT(TClipboardManager*, ClipboardManager)

namespace {

// Assembles the value byte by byte, so neither the block's alignment nor the machine's byte order
// matters. Each byte is widened before its shift, because a top byte of 0x80 or more would not fit
// a signed int.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsPictureFormat(uint32_t f) {
  return f == CF_BITMAP || f == CF_METAFILEPICT || f == CF_DIB || f == CF_ENHMETAFILE;
}

// The pause between two tries to open a clipboard that another program holds.
constexpr std::chrono::milliseconds kOpenRetryPause{5};

// The line break belongs to the marker: a page whose marker ends in a bare line feed is not
// matched.
const char kStartFragment[] = "<!--StartFragment-->\r\n";
const char kEndFragment[] = "<!--EndFragment-->\r\n";
// Must equal the exact length of the text BuildHtmlClip prints, since the offsets in that text
// count from it.
constexpr size_t kHtmlHeaderBytes = 105;
// How long the end of the run waits for a clipboard manager to take the content.
constexpr int kHandOverTimeoutMs = 2000;

}  // namespace

bool ReadFileGroupLink(const uint8_t* data, size_t size, uint32_t& flags) {
  flags = 0;
  if (data == nullptr || size < 4) return false;
  // The count can be read only after the size test above, which also keeps size - 4 below from
  // wrapping round. A block with one item therefore needs at least 4 + 332 = 336 bytes.
  const uint32_t count = ReadLe32(data);
  if (count != 1) return false;
  if (size - 4 < kFileDescriptorBytes) return false;
  flags = ReadLe32(data + 4);
  return true;
}

std::string BuildHtmlClip(const std::string& page) {
  if (page.empty()) return std::string();
  const size_t start = page.find(kStartFragment);
  if (start == std::string::npos) return std::string();
  const size_t end = page.find(kEndFragment, start + sizeof kStartFragment - 1);
  if (end == std::string::npos) return std::string();
  const uint64_t h = kHtmlHeaderBytes;
  // Larger offsets would need an eleventh digit and push the header past its fixed 105 bytes.
  if (h + page.size() > 9999999999ull) return std::string();
  char header[kHtmlHeaderBytes + 1];
  // Offsets count from the start of the header. With a 130-byte page, the start marker at 50 and
  // the end marker at 100, EndHTML is 235, StartFragment 105 + 50 + 22 = 177 and EndFragment 105 +
  // 100 - 2 = 203, which leaves the two bytes before the end marker out of the fragment.
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010llu\r\nEndHTML:%010llu\r\nStartFragment:%010llu\r\n"
                "EndFragment:%010llu\r\n",
                static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(h + page.size()),
                static_cast<unsigned long long>(h + start + sizeof kStartFragment - 1),
                static_cast<unsigned long long>(h + end - 2));
  return std::string(header, kHtmlHeaderBytes) + page;
}

std::string HtmlSourceUrl(const std::string& html) {
  static const char kKey[] = "SourceURL:";
  const size_t at = html.find(kKey);
  if (at == std::string::npos) return std::string();
  size_t i = at + sizeof kKey - 1;
  size_t end = i;
  while (end < html.size()) {
    // Unsigned, because bytes above 127 could otherwise compare as negative and end the address as
    // control characters.
    const uint8_t c = static_cast<uint8_t>(html[end]);
    if (c < 32 || c == 127 || c == '[' || c == ']' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}' || c == 132 || c == 147 || c == 148 || c == 171 || c == 187)
      break;
    ++end;
  }
  while (i < end && html[i] == ' ') ++i;
  while (end > i && html[end - 1] == ' ') --end;
  return html.substr(i, end - i);
}

// ---- TClipboardManager ----

TClipboardManager::TClipboardManager(TClipOwner owner) : owner_(owner) {
  rtfFormat_ = RegisterClipboardFormat("Rich Text Format");
  htmlFormat_ = RegisterClipboardFormat("HTML Format");
  fileGroupFormat_ = RegisterClipboardFormat("FileGroupDescriptor");
  fileContentsFormat_ = RegisterClipboardFormat("FileContents");
  columnBlockFormat_ = RegisterClipboardFormat("Column Block");
  nonWholeWordsFormat_ = RegisterClipboardFormat("Non-whole Words");
  tableSelectionFormat_ = RegisterClipboardFormat("Table Selection Type");
  // The process id stands in for the module handle: a clip of this same process.
  clipLibraryFormat_ =
      RegisterClipboardFormat("QVNCLIPLIB" + std::to_string(static_cast<long>(getpid())));
  // The order is the order of preference in GetDataWithFallback, and rtfFormat_ must already be
  // registered here.
  fallback_ = {CF_TEXT, CF_UNICODETEXT, rtfFormat_, CF_ENHMETAFILE, CF_BITMAP};
  htmlClipFolder_ = TempFolder() + "QvnHTMLClip/";
}

TClipboardManager::~TClipboardManager() {
  if (open_) Close();
  // This raw pointer may refer to an item of history_, so it is dropped before the items are
  // destroyed and delete their files.
  historyItemToPaste_ = nullptr;
  history_.clear();
}

void TClipboardManager::SetDropData(IDropData* data) {
  // Close asks InDrop whether the platform clipboard has to be released, so it must run while
  // dropData_ still describes the source that was opened.
  if (open_) Close();
  dropData_ = data;
  descriptions_.clear();
}

bool TClipboardManager::TryOpen() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::duration timeout = std::chrono::milliseconds(timeoutMs_);
  for (;;) {
    if (Board().Open(owner_)) return true;
    const Clock::duration spent = Clock::now() - start;
    if (spent >= timeout) return false;
    // The last pause is cut to the time left: with a 12 ms time-out the tries come at roughly 0,
    // 5, 10 and 12 ms. A time-out of 0 gives a single try.
    std::this_thread::sleep_for(std::min<Clock::duration>(kOpenRetryPause, timeout - spent));
  }
}

bool TClipboardManager::Open(uint32_t timeoutMs) {
  // Opens are not counted: a nested Open keeps the format list already read, and the first Close
  // ends it for everyone.
  if (open_) return true;
  timeoutMs_ = timeoutMs;
  if (!InDrop() && !TryOpen()) return false;
  formats_.clear();
  if (InDrop())
    ReadDropFormats();
  else
    formats_ = Board().Formats();
  open_ = true;
  return true;
}

void TClipboardManager::ReadDropFormats() {
  descriptions_.clear();
  for (const TFormatEtc& f : dropData_->EnumFormats()) {
    if (f.HasTargetDevice || f.Aspect != DVASPECT_CONTENT) continue;
    if ((f.Tymed & (TYMED_HGLOBAL | TYMED_GDI | TYMED_MFPICT | TYMED_ENHMF)) == 0) continue;
    // A file group is offered only when it describes a single dragged link, because
    // ClassifyContents treats this format as text during a drop.
    if (f.Format == fileGroupFormat_) {
      const TClipData* d = dropData_->GetData(f);
      uint32_t flags = 0;
      if (d == nullptr || d->Kind != TClipData::ckBytes ||
          !ReadFileGroupLink(d->Bytes.data(), d->Bytes.size(), flags) || (flags & FD_LINKUI) == 0)
        continue;
    }
    // Both lists grow together, so one index finds a format and its description; GetData relies on
    // this.
    formats_.push_back(f.Format);
    descriptions_.push_back(f);
  }
}

void TClipboardManager::Close() {
  if (!open_) return;
  open_ = false;
  if (!InDrop()) Board().Close();
}

bool TClipboardManager::HasFormat(uint32_t format) const {
  return std::find(formats_.begin(), formats_.end(), format) != formats_.end();
}

const TClipData* TClipboardManager::GetData(uint32_t format) {
  const auto at = std::find(formats_.begin(), formats_.end(), format);
  if (at == formats_.end()) return nullptr;
  if (InDrop()) {
    const size_t i = static_cast<size_t>(at - formats_.begin());
    return i < descriptions_.size() ? dropData_->GetData(descriptions_[i]) : nullptr;
  }
  return Board().GetData(format);
}

const TClipData* TClipboardManager::GetDataWithFallback(uint32_t& format) {
  if (const TClipData* d = GetData(format)) return d;
  // format is changed only when a fallback is actually read; if nothing can be read, the caller
  // still has the format it asked for.
  for (uint32_t f : fallback_) {
    if (!HasFormat(f)) continue;
    if (const TClipData* d = GetData(f)) {
      format = f;
      return d;
    }
  }
  return nullptr;
}

TClipClass TClipboardManager::ClassifyContents() const {
  // Rich text wins wherever it stands in the list. After it, the first picture or file list
  // decides, even behind plain text: CF_UNICODETEXT followed by CF_BITMAP gives ccPicture. Text is
  // only remembered until the loop ends, except for a dragged link, which decides at once.
  if (HasFormat(rtfFormat_)) return ccRichText;
  TClipClass result = ccNothing;
  for (uint32_t f : formats_) {
    if (IsPictureFormat(f)) return ccPicture;
    if (f == CF_HDROP) return ccFiles;
    if (InDrop() && f == fileGroupFormat_) return ccText;
    if (f == CF_TEXT || f == CF_UNICODETEXT) result = ccText;
  }
  return result;
}

int32_t TClipboardManager::TextFormat() {
  for (uint32_t f : formats_) {
    const bool text = f == CF_TEXT || f == CF_UNICODETEXT || (InDrop() && f == fileGroupFormat_);
    if (!text) continue;
    // On the clipboard a text format counts only if its data can be read; during a drop the offer
    // alone is enough.
    if (!InDrop() && GetData(f) == nullptr) continue;
    // Unicode is preferred even when CF_TEXT is listed first.
    if (f == CF_TEXT && HasFormat(CF_UNICODETEXT)) return static_cast<int32_t>(CF_UNICODETEXT);
    return static_cast<int32_t>(f);
  }
  return -1;
}

uint32_t TClipboardManager::PreferredFormat() {
  switch (ClassifyContents()) {
    case ccText: {
      const int32_t f = TextFormat();
      return f < 0 ? kNoClipFormat : static_cast<uint32_t>(f);
    }
    case ccRichText:
      return rtfFormat_;
    case ccFiles:
      return CF_HDROP;
    default:
      break;
  }
  // Reached for pictures and also for ccNothing, so the format returned here is not proof that it
  // is on offer.
  if (HasFormat(CF_BITMAP)) return CF_BITMAP;
  if (!InDrop() || HasFormat(CF_ENHMETAFILE)) return CF_ENHMETAFILE;
  if (HasFormat(CF_DIB)) return CF_DIB;
  return CF_METAFILEPICT;
}

uint32_t TClipboardManager::ClipboardLocale() {
  if (!HasFormat(CF_LOCALE)) return 0;
  const TClipData* d = GetData(CF_LOCALE);
  if (d == nullptr || d->Kind != TClipData::ckBytes || d->Bytes.size() < 4) return 0;
  uint32_t locale = ReadLe32(d->Bytes.data());
  // A bare primary language gets the default sublanguage: 7 becomes 0x407, that is 1031.
  if (locale < 1024) locale += 0x400;
  return locale;
}

bool TClipboardManager::ContentChanged() {
  uint32_t format = PreferredFormat();
  // Bitmaps and old-style metafiles are asked for in the form whose bytes can be compared below.
  if (format == CF_BITMAP) format = CF_DIB;
  if (format == CF_METAFILEPICT) format = CF_ENHMETAFILE;
  const TClipData* d = GetDataWithFallback(format);
  std::vector<uint8_t> bytes;
  if (d != nullptr) {
    const bool block = format == CF_TEXT || format == CF_UNICODETEXT || format == rtfFormat_ ||
                       format == fileGroupFormat_ || format == CF_DIB;
    if (block && d->Kind == TClipData::ckBytes) {
      bytes = d->Bytes;
      if (format == CF_TEXT) {
        // Bytes behind the text's end are cut off, so leftovers after the terminator do not count
        // as a change.
        bytes.resize(ClipText(*d).size());
      } else if (format == CF_UNICODETEXT) {
        bytes.resize(ClipUnicodeText(*d).size() * 2);
      }
    } else if (format == CF_ENHMETAFILE && d->Kind == TClipData::ckMetafile) {
      // The first call, without a buffer, returns only the size needed; the second fills the
      // buffer.
      bytes.resize(gdi::GetEnhMetaFileBits(d->Metafile, 0, nullptr));
      if (!bytes.empty())
        gdi::GetEnhMetaFileBits(d->Metafile, static_cast<uint32_t>(bytes.size()), bytes.data());
    }
  }
  // A file list contributes no bytes to compare, so it is reported as changed each time. Otherwise
  // both format and bytes must match the last call, which this call then replaces: asking twice
  // about the same text gives false the second time.
  const bool changed =
      !(format == lastSeenFormat_ && format != CF_HDROP && bytes == lastSeenData_);
  lastSeenFormat_ = format;
  lastSeenData_ = std::move(bytes);
  return changed;
}

void TClipboardManager::ReadHtmlSourceUrl() {
  sourceUrl_.clear();
  if (!HasFormat(htmlFormat_)) return;
  const TClipData* d = GetData(htmlFormat_);
  if (d == nullptr || d->Kind != TClipData::ckBytes) return;
  htmlText_ = ClipText(*d);
  sourceUrl_ = HtmlSourceUrl(htmlText_);
}

void TClipboardManager::PutText(const std::string& text) {
  if (text.empty()) return;
  IClipboard& board = Board();
  // When this window already has the clipboard open, it is used as it is and left open for the
  // caller. Otherwise a single try is made, and the text is dropped if that fails.
  const bool held = board.OpenedBy() == owner_;
  if (!held && !board.Open(owner_)) return;
  board.Empty();
  std::string block = text;
  block.push_back('\0');
  board.SetData(CF_TEXT, TClipData::FromString(block));
  if (!held) board.Close();
}

bool TClipboardManager::ConfirmExit() {
  // A clip bank with unsaved changes is saved.
  if (clipBank_ && clipBank_->Doc().Modified) PasteServices().SaveDocument(clipBank_->Doc());
  // The question is asked only while this window still owns the content; once another program has
  // copied something, there is nothing left to protect. Cancel stops the exit, No empties the
  // clipboard, and other answers leave the copy in place.
  if (Board().Owner() == owner_ && copiedFormatKind_ == kEncryptedFormatKind) {
    const int32_t answer = ShowOptionalMessage(OptionalMessageText(12), mkConfirmation, 12);
    if (answer == mrCancel) return false;
    if (answer == mrNo && Open(kLongClipboardTimeout)) {
      if (!InDrop()) Board().Empty();
      Close();
    }
  }
  if (FolderExists(htmlClipFolder_) && FolderIsEmpty(htmlClipFolder_))
    rmdir(htmlClipFolder_.c_str());
  return true;
}

void TClipboardManager::HandOverAtExit() {
  IClipboard& board = Board();
  const TClipOwner owner = board.Owner();
  // Any owner inside this program qualifies, not just owner_. Nothing is handed over while some
  // window has the clipboard open or when it holds no formats.
  if (owner == 0 || owner == kForeignOwner || board.OpenedBy() != 0 || board.Formats().empty()) return;
  board.HandOverToManager(kHandOverTimeoutMs);
}

void ConnectClipboardManager(TClipboardManager* manager) {
  SetClipboardManager(manager);
  if (manager == nullptr) {
    SetPlaceTextOnClipboardHook(nullptr);
    OptionsHolder().Program().SetClipboardHistory = nullptr;
    return;
  }
  // Both hooks capture the raw pointer, so they must be disconnected with nullptr before the
  // manager is destroyed.
  SetPlaceTextOnClipboardHook([manager](const std::string& text) { manager->PutText(text); });
  OptionsHolder().Program().SetClipboardHistory = [manager](bool on, int32_t keep) {
    manager->SetHistoryLimit(on, keep);
  };
}

}  // namespace qv
