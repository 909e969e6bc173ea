// The clip history: items that keep earlier clipboard contents, their captions and files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "document/editing/Clipboard.h"
#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/ICommandManager.h"
#include "foundation/Exceptions.h"
#include "foundation/Memory.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Streams.h"
#include "generated/CommandIds.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

using namespace clip;

namespace {

// The caption's text part: at most this many characters of the clipboard text.
constexpr size_t kCaptionChars = 75;
// A history file larger than this is not read back.
constexpr int64_t kMaxHistoryFileBytes = int64_t{1} << 30;

// Widens each byte to one UTF-16 unit, which holds for ASCII only; the caller passes fixed English
// words and a number.
std::u16string Ascii16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Everything up to code 32 counts as blank, so tabs and line breaks go along with spaces.
void TrimLeading(std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= 32) ++i;
  s.erase(0, i);
}

void TrimTrailing(std::u16string& s) {
  while (!s.empty() && s.back() <= 32) s.pop_back();
}

// The caption of the text on offer (empty when none): see the history's rules.
std::u16string TextCaption(TClipboardManager& m) {
  std::u16string text;
  size_t blockChars = 0;
  const TClipData* d = nullptr;
  if (m.HasFormat(CF_UNICODETEXT) && (d = m.GetData(CF_UNICODETEXT)) != nullptr &&
      d->Kind == TClipData::ckBytes) {
    text = ClipUnicodeText(*d);
    // Measures the whole block as stored, not the shortened caption, because the dots added below
    // depend on it.
    blockChars = d->Bytes.size() / 2;
  } else if (m.HasFormat(CF_TEXT) && (d = m.GetData(CF_TEXT)) != nullptr &&
             d->Kind == TClipData::ckBytes) {
    const std::string bytes = ClipText(*d);
    text = MultiByteToWide(GetACP(), bytes.substr(0, kCaptionChars));
    blockChars = d->Bytes.size();
  } else {
    return std::u16string();
  }
  if (text.size() > kCaptionChars) text.resize(kCaptionChars);
  // Leading blanks must go before the cut at the first line break. With a block of CR, LF,
  // "Title", CR, LF, "more" the cut would otherwise fall at 0 and leave nothing; trimmed first, it
  // falls at 5 and leaves "Title".
  TrimLeading(text);
  size_t cut = text.find(u'\r');
  if (cut == std::u16string::npos) cut = text.find(u'\n');
  if (cut != std::u16string::npos) text.resize(cut);
  TrimLeading(text);
  TrimTrailing(text);
  if (text.empty()) return text;
  // The dots depend on the size of the block alone: a short text of several lines is cut to its
  // first line without them.
  if (blockChars > kCaptionChars) text += u"...";
  return u"\"" + text + u"\"";
}

// A bitmap file of the bitmap, reduced to a palette bitmap when it has at most 256 colours.
std::vector<uint8_t> BmpBytes(TBitmap& bitmap) {
  StoreAsPaletteBitmap(bitmap);
  TMemoryStream stream;
  bitmap.WriteBmpStream(stream, false);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// The bytes an item stores for its data; false when the data cannot be stored.
bool StoredBytes(uint32_t format, const TClipData& d, std::vector<uint8_t>& out) {
  try {
    // Both picture formats end up as the bytes of a bitmap file, so ParseClipHistoryData has a
    // single picture form to read back.
    if (format == CF_BITMAP || format == CF_DIB) {
      std::vector<uint8_t> dib;
      if (d.Kind == TClipData::ckBitmap)
        dib = DibFromBitmap(d.Bitmap);
      else if (d.Kind == TClipData::ckBytes)
        dib = d.Bytes;
      TDibLayout layout;
      if (!CheckDib(dib.data(), dib.size(), layout)) return false;
      // Only the part the layout accounts for is read; bytes behind the pixel data are ignored.
      const size_t used = layout.BitsOffset + layout.BitsSize;
      TResourceStream stream(dib.data(), static_cast<int32_t>(used));
      TBitmap bitmap;
      bitmap.ReadDib(stream, static_cast<int32_t>(used));
      if (bitmap.IsEmpty()) return false;
      out = BmpBytes(bitmap);
      return true;
    }
    if (format == CF_ENHMETAFILE) {
      if (d.Kind != TClipData::ckMetafile) return false;
      // The first call, without a buffer, only returns the size needed; 0 means failure and leaves
      // out empty.
      out.resize(gdi::GetEnhMetaFileBits(d.Metafile, 0, nullptr));
      return !out.empty() &&
             gdi::GetEnhMetaFileBits(d.Metafile, static_cast<uint32_t>(out.size()), out.data()) != 0;
    }
    if (d.Kind != TClipData::ckBytes) return false;
    out = d.Bytes;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Opens without O_CREAT, so the file must already exist, and O_NOFOLLOW makes the open fail on a
// symbolic link. Old contents are truncated.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from what has been done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // close can still report a write error, so its result decides whether the file counts as
  // written.
  return close(fd) == 0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The type and size are checked before the buffer is sized from st_size.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHistoryFileBytes) {
    close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    // A file that has become shorter since fstat ends the loop early; the buffer is then cut to
    // what was read and the call still succeeds.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(done);
  return true;
}

// Returns null above kMaxCount, as the count is a 32-bit number; size 0 gives an empty block
// rather than null.
std::unique_ptr<TMemory> MemoryOf(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(TMemory::kMaxCount)) return nullptr;
  auto memory = std::make_unique<TMemory>();
  memory->SetCount(static_cast<int32_t>(size));
  if (size) std::memcpy(memory->Data(), data, size);
  return memory;
}

}  // namespace

// ---- The stored data ----

TClipHistoryData::TClipHistoryData() = default;
TClipHistoryData::~TClipHistoryData() = default;
TClipHistoryData::TClipHistoryData(TClipHistoryData&&) noexcept = default;
TClipHistoryData& TClipHistoryData::operator=(TClipHistoryData&&) noexcept = default;

// Turns the bytes made by StoredBytes back into usable data: a TBitmap for the picture formats, a
// TMemory for the rest. A result with neither set means the bytes could not be used; exceptions
// are not passed on.
TClipHistoryData ParseClipHistoryData(uint32_t format, const uint8_t* data, size_t size) {
  TClipHistoryData out;
  if (format == kNoClipFormat || (data == nullptr && size != 0)) return out;
  try {
    if (format == CF_BITMAP || format == CF_DIB) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->LoadFromBytes(data, size);
      if (bitmap->IsEmpty()) return out;
      StoreAsPaletteBitmap(*bitmap);
      out.Bitmap = std::move(bitmap);
    } else if (format == CF_ENHMETAFILE) {
      if (size > gdi::kMaxMetafileBytes) return out;
      // The handle is built only to test that the bytes form a metafile and is deleted at once;
      // the bytes themselves are what the result keeps.
      const gdi::HENHMETAFILE check = gdi::SetEnhMetaFileBits(static_cast<uint32_t>(size), data);
      if (!check) return out;
      gdi::DeleteEnhMetaFile(check);
      out.Memory = MemoryOf(data, size);
    } else if (format == CF_UNICODETEXT) {
      // Looks for the terminator in steps of two bytes, since a single zero byte is the normal
      // high half of a Latin letter. For 41 00 42 00 00 00 the pair at 4 matches and n is 4;
      // without a terminator the whole size is kept.
      size_t n = size;
      for (size_t i = 0; i + 1 < size; i += 2) {
        if (data[i] == 0 && data[i + 1] == 0) {
          n = i;
          break;
        }
      }
      out.Memory = MemoryOf(data, n);
    } else {
      // Other formats end at their first zero byte, which removes the terminator that
      // CopySelection puts behind RTF and plain text.
      const void* zero = size ? std::memchr(data, 0, size) : nullptr;
      out.Memory = MemoryOf(data, zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size);
    }
  } catch (const Exception&) {
    // Drops whatever was set before the exception, so the caller gets an empty result and not half
    // of one.
    out = TClipHistoryData();
  }
  return out;
}

TClipHistoryData LoadClipHistoryData(const TClipHistoryItem& item) {
  if (item.inMemory_) return ParseClipHistoryData(item.format_, item.memory_.data(), item.memory_.size());
  std::vector<uint8_t> bytes;
  if (item.fileName_.empty() || !ReadWholeFile(item.fileName_, bytes)) return TClipHistoryData();
  return ParseClipHistoryData(item.format_, bytes.data(), bytes.size());
}

// ---- TClipHistoryItem ----

TClipHistoryItem::TClipHistoryItem(TClipboardManager& manager, uint32_t format) {
  format_ = format;
  const TClipData* d = manager.GetDataWithFallback(format_);
  std::vector<uint8_t> bytes;
  if (d == nullptr || !StoredBytes(format_, *d, bytes)) {
    // kNoClipFormat marks the item as unusable, and AddHistoryItem discards such an item.
    format_ = kNoClipFormat;
    return;
  }
  // The program's own copy of an encrypted document stays in memory.
  if (manager.CopiedFormatKind() == kEncryptedFormatKind &&
      Clipboard().Owner() == manager.OwnerWindow()) {
    inMemory_ = true;
    memory_ = std::move(bytes);
  } else {
    fileName_ = CreateUniqueTempFile(".tmp");
    if (fileName_.empty() || !WriteWholeFile(fileName_, bytes)) {
      // fileName_ stays set after a failed write, so the destructor still removes the file.
      format_ = kNoClipFormat;
      return;
    }
  }

  caption_ = TextCaption(manager);
  if (caption_.empty()) {
    // A number is drawn only when there is no text to show, so clips with a text caption use none
    // up.
    const int32_t number = manager.NextClipNumber();
    // Another format still counts as a picture when a bitmap is on offer beside it, giving for
    // example "Clip 3 (picture)".
    const bool picture = format_ == CF_BITMAP || format_ == CF_DIB || format_ == CF_ENHMETAFILE ||
                         manager.HasFormat(CF_BITMAP) || manager.HasFormat(CF_DIB);
    caption_ = Ascii16("Clip " + std::to_string(number) + (picture ? " (picture)" : ""));
  }
  // The HTML text and source address are held by the manager, so they are copied into the item
  // before ClearHtml empties them there.
  manager.ReadHtmlSourceUrl();
  htmlText_ = manager.HtmlText();
  sourceUrl_ = manager.SourceUrl();
  manager.ClearHtml();
}

TClipHistoryItem::~TClipHistoryItem() {
  // The item owns its temporary file. An item kept in memory has no file name and nothing to
  // remove.
  if (!fileName_.empty()) unlink(fileName_.c_str());
}

// ---- The manager's history ----

void TClipboardManager::AddHistoryItem() {
  const int32_t keep = Options().General.DocsToKeep;
  if (keep <= 0 || (CommandManager().CommandState(cmd::RavoviRoraCollectsClipboardData) & 2) != 0) return;
  auto item = std::make_unique<TClipHistoryItem>(*this, PreferredFormat());
  // Data that could not be stored adds no entry and pushes no older item out.
  if (item->Format() == kNoClipFormat) return;
  // The newest item goes to the front, so the back of the list holds the ones to drop first.
  history_.insert(history_.begin(), std::move(item));
  while (history_.size() > static_cast<size_t>(keep)) history_.pop_back();
}

void TClipboardManager::SetHistoryLimit(bool on, int32_t keep) {
  // Switching the history off, or a keep of 0 or less, gives limit 0 and empties the list.
  const size_t limit = on && keep > 0 ? static_cast<size_t>(keep) : 0;
  while (history_.size() > limit) {
    // The item about to be destroyed may be the one chosen for pasting, so that pointer is cleared
    // first.
    if (history_.back().get() == historyItemToPaste_) historyItemToPaste_ = nullptr;
    history_.pop_back();
  }
}

void TClipboardManager::PasteHistoryItem(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= history_.size()) return;
  const TClipHistoryItem* item = history_[static_cast<size_t>(index)].get();
  // The paste command takes no item argument; the choice is passed through this member, which is
  // reset on both the normal and the exception path.
  historyItemToPaste_ = item;
  try {
    CommandManager().ExecuteCommand(cmd::Paste);
  } catch (...) {
    historyItemToPaste_ = nullptr;
    throw;
  }
  historyItemToPaste_ = nullptr;
  // The paste may have changed the history: find the item again.
  auto at = std::find_if(history_.begin(), history_.end(),
                         [item](const auto& p) { return p.get() == item; });
  // Moves the pasted item to the front and keeps the order of the others: with A, B, C and index 2
  // the list becomes C, A, B. If the item has gone, nothing moves; the search compares addresses
  // and does not read the item.
  if (at != history_.end()) std::rotate(history_.begin(), at, at + 1);
}

}  // namespace qv
