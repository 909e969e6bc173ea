/*
 * Opens the file of a document load and feeds it to the readers through one sliding window of
 * bytes. OpenDocumentFile leaves the handle in the document, BeginFileInput empties the window,
 * and each FillInputBuffer call moves the unread tail to the front and reads behind it. When the
 * document is encrypted, the fill that starts at offset 0 goes through ReadEncryptedHeader, which
 * settles the password with VerifyEncryptedFile and keys the cipher; later fills carry on with
 * that cipher. The window's memory and the progress flag are process-wide state, so loads cannot
 * run side by side. Cancelling during reading raises EAbort, while declining to open returns
 * false.
 */
#include "formats/rtf/LoadInput.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "document/editing/EditServices.h"
#include "document/model/DocObject.h"
#include "document/model/Par.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/FormatServices.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv {

const char* const kSCannotOpenFile = "Cannot open file \"%s\".";
const char* const kSErrorMakingCopy = "Error making a copy of file \"%s\".";
const char* const kSErrorReadingFile = "Error reading file \"%s\".";
const char* const kSIncorrectPassword =
    "Incorrect password. Would you like to try opening this encrypted document with another "
    "password?";
const char* const kSLoadingDocument = "Loading document \"%s\" ...";
const char* const kSCrcCheck = "CRC check ...";

namespace {

bool g_progressShown = false;
// The block in use now: null until SharedInputBuffer is first called, then its static block or the
// block of the innermost TInputBlockSwap. It owns nothing.
uint8_t* g_shared = nullptr;

std::string Say(const char* format, const std::string& name) {
  return FormatText(format, {name});
}

// Progress positions are 32-bit while sizes are 64-bit: a size of 3,000,000,000 becomes
// 2,147,483,647, and the -1 of a failed SizeOfFile becomes 0.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

// Null while progress is off, so callers test the pointer and need not look at the flag.
IEditShell* ProgressShell() {
  return g_progressShown ? EditShell() : nullptr;
}

// Gives -1 when the size cannot be read. OpenDocumentFile turns that into 0, and
// VerifyEncryptedFile then finds the file too short.
int64_t SizeOfFile(TFileHandle file) {
  struct stat st {};
  if (fstat(file, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void AdviseSequential(TFileHandle file) {
  posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Reads up to count bytes at offset: fewer only at the end of the file. A failing read asks
// "Error reading file" with Retry and Cancel; Cancel raises EAbort.
size_t ReadAt(TFileHandle file, uint8_t* out, size_t count, int64_t offset,
              const std::string& name) {
  // pread takes its own offset and leaves the file position alone, so the password check can read
  // the whole file through the same handle in the middle of a fill.
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(file, out + done, count - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) break;  // the end of the file (it may have shrunk)
    if (errno == EINTR) continue;
    // Retry goes round the loop with done unchanged, so the bytes already read are kept and
    // reading resumes behind them.
    if (ShowMessageBox(Say(kSErrorReadingFile, name), mkError, kButtonsRetryCancel) != mrRetry)
      throw EAbort();
  }
  return done;
}

// Opens a file the way the loader does: as an existing file, sequential scan. Only a
// regular file (or a link to one) is a document: a device (/dev/zero, a terminal) is refused
// like a folder or a named pipe, as access denied.
TFileHandle OpenForLoad(const std::string& path, uint32_t access) {
  const TFileHandle file = CreateFileShared(path, access, FILE_SHARE_READ, OPEN_EXISTING);
  if (file == kInvalidFileHandle) return file;
  struct stat st {};
  // The test is made on the open handle, not on the path, so it holds for the very file that will
  // be read.
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFileShared(file);
    // Set after the close, so that nothing the close does can replace the code OpenDocumentFile
    // looks at.
    SetLastFileError(ERROR_ACCESS_DENIED);
    return kInvalidFileHandle;
  }
  AdviseSequential(file);
  return file;
}

}  // namespace

// ---- The shared buffer ----

TInputBlock::TInputBlock() : data_(new uint8_t[kInputBufferSize]()) {}

TInputBlock::~TInputBlock() {
  WipeBytes(data_.get(), kInputBufferSize);
}

uint8_t* SharedInputBuffer() {
  if (!g_shared) {
    static TInputBlock block;
    g_shared = block.Data();
  }
  return g_shared;
}

// previous_ is taken through SharedInputBuffer, which makes the static block if need be, so it is
// never null. Only then does the body redirect g_shared.
TInputBlockSwap::TInputBlockSwap() : previous_(SharedInputBuffer()) {
  g_shared = block_.Data();
}

// Swaps must end in the reverse order of their making, as scopes do. The body runs before block_
// is destroyed, so g_shared has already left the block when it is wiped and freed.
TInputBlockSwap::~TInputBlockSwap() {
  g_shared = previous_;
}

void WipeSharedInputBuffer() {
  WipeBytes(SharedInputBuffer(), kInputBufferSize);
}

bool LoadProgressShown() {
  return g_progressShown;
}

void SetLoadProgressShown(bool shown) {
  g_progressShown = shown;
}

// ---- Opening ----

bool CopyLockedFile(TLoadContext& context) {
  const std::string& source = context.Request.FileName;
  for (;;) {
    // Each attempt gets a new temporary file, since a failed attempt deletes its own.
    const std::string target = CreateUniqueTempFile(".tmp");
    bool copied = false;
    if (!target.empty()) {
      // The source is read without share locks: the other program keeps its lock.
      const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      // There is no O_CREAT: the file must already exist from CreateUniqueTempFile. O_NOFOLLOW
      // refuses a link put in its place. O_NONBLOCK on the source keeps the open from hanging on a
      // named pipe, which the S_ISREG test then turns away.
      const int out = open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      if (in >= 0 && out >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[kInputBlockRead]);
        copied = true;
        for (;;) {
          const ssize_t got = read(in, chunk.get(), kInputBlockRead);
          if (got == 0) break;
          if (got < 0) {
            if (errno == EINTR) continue;
            copied = false;
            break;
          }
          ssize_t written = 0;
          // write may take fewer bytes than offered, so the rest of the chunk is offered again
          // until all of it is out or an error stops it.
          while (written < got) {
            const ssize_t w = write(out, chunk.get() + written, size_t(got - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            written += w;
          }
          if (written != got) {
            copied = false;
            break;
          }
        }
        // Write errors such as a full disk may show up only at fsync or close, so both results
        // count before the copy is accepted.
        if (copied && fsync(out) != 0) copied = false;
      }
      if (in >= 0) close(in);
      if (out >= 0 && close(out) != 0) copied = false;
      if (!copied) unlink(target.c_str());
    }
    if (copied) {
      // The copy was made with mode 0600: writable by its owner whatever the source was.
      context.CopyFileName = target;
      // Set only for a complete copy. From here on ReleaseLoadCopy, at the latest from the
      // context's destructor, removes the file.
      context.CopyMade = true;
      return true;
    }
    if (ShowMessageBox(Say(kSErrorMakingCopy, source), mkError, kButtonsRetryCancel) != mrRetry)
      return false;
  }
}

bool OpenDocumentFile(TLoadContext& context) {
  TDoc& doc = context.Doc;
  const std::string& name = context.Request.FileName;
  // Shared ending of each successful path. A failed or zero size gives FileSize 0, which
  // BeginFileInput treats as an input already at its end.
  auto opened = [&](TFileHandle file, const std::string& path) {
    doc.FileHandle = file;
    context.OpenedFileName = path;
    const int64_t size = SizeOfFile(file);
    context.FileSize = size > 0 ? size : 0;
    return true;
  };
  for (;;) {
    // Write access is asked for first; the error of this attempt chooses between the copy, the
    // read-only open and the message. Retry in the message starts again from here.
    TFileHandle file = OpenForLoad(name, GENERIC_READ | GENERIC_WRITE);
    uint32_t error = file == kInvalidFileHandle ? LastFileError() : ERROR_SUCCESS;
    if (file != kInvalidFileHandle) {
      // When the dispatcher's state asks for read-only, the writable handle is given up and the
      // file opened again for reading. If that second open fails, its own error goes through the
      // tests below.
      if (!(DocDispatcher().StateFlags() & (dsLoadingClipBank | dsOpenReadOnly))) return opened(file, name);
      CloseFileShared(file);
      file = OpenForLoad(name, GENERIC_READ);
      if (file != kInvalidFileHandle) {
        doc.SetFlag(dfReadOnlyOpen, true);
        return opened(file, name);
      }
      error = LastFileError();
    }
    if (error == ERROR_SHARING_VIOLATION) {
      // Without a question the copy is made straight away; a quiet load is not refused because of
      // the lock.
      const bool ask = !doc.Flag(dfQuiet) && !(DocDispatcher().StateFlags() & dsNoCopyQuestion) &&
                       !SwitchPresent(swShutDown);
      if (ask && ShowOptionalMessage(Say(OptionalMessageText(kLockedFileMessage), name),
                                     mkConfirmation, kLockedFileMessage) != mrYes)
        return false;
      if (!CopyLockedFile(context)) return false;
      // If the copy cannot be opened, CopyMade stays set, so the copy is still deleted when the
      // context ends.
      file = OpenForLoad(context.CopyFileName, GENERIC_READ | GENERIC_WRITE);
      if (file == kInvalidFileHandle) return false;
      doc.SetFlag(dfOpenedFromCopy, true);
      return opened(file, context.CopyFileName);
    }
    if (error == ERROR_ACCESS_DENIED) {
      file = OpenForLoad(name, GENERIC_READ);
      if (file != kInvalidFileHandle) {
        doc.SetFlag(dfReadOnlyOpen, true);
        return opened(file, name);
      }
    }
    if (ShowMessageBox(Say(kSCannotOpenFile, name), mkError, kButtonsRetryCancel) != mrRetry)
      return false;
  }
}

// ---- The window ----

void BeginFileInput(TLoadContext& context) {
  context.Buffer = SharedInputBuffer();
  context.Limit = 0;
  context.Pos = 0;
  context.Consumed = 0;
  // An empty file is at its end before any fill, so a reader that tests AtEnd need not read first.
  context.AtEnd = context.FileSize == 0;
  std::memset(context.Buffer, 0, kInputBufferSize);
}

// A null block or a negative length gives an empty window. The const is dropped only to fit
// Buffer; FillInputBuffer returns at once for lsMemory and does not write to the caller's block.
void BeginMemoryInput(TLoadContext& context, const uint8_t* data, int32_t length) {
  context.Buffer = const_cast<uint8_t*>(data);
  context.Limit = data ? std::max(length, 0) : 0;
  context.Pos = 0;
  context.Consumed = 0;
  context.FileSize = 0;
  context.AtEnd = true;
}

void ShowReadingProgress(TLoadContext& context) {
  if (IEditShell* shell = ProgressShell())
    shell->SetProgress(ClampToInt32(context.Consumed + context.Pos));
}

void FillInputBuffer(TLoadContext& context) {
  if (context.Request.Source == lsMemory || !context.Buffer) return;
  TDoc& doc = context.Doc;
  // 1. The unread tail moves to the start (a reader that kept more than 31 bytes gets a
  // smaller block rather than an overrun).
  context.Limit = std::clamp(context.Limit, 0, kInputMaxLimit);
  // Pos is forced into the window first, so the tail below cannot be negative or reach past the
  // valid bytes.
  context.Pos = std::clamp(context.Pos, 0, context.Limit);
  const int32_t tail = context.Limit - context.Pos;
  if (tail > 0 && context.Pos > 0)
    std::memmove(context.Buffer, context.Buffer + context.Pos, size_t(tail));
  // 2., 3. What to read.
  context.Consumed += context.Limit - tail;
  // Counted from the new Buffer[0], so it includes the tail. For a file of 100,000 bytes the first
  // fill reads 65,536. If the reader stops at Pos 65,516, the tail is 20, Consumed becomes 65,516
  // and left 34,484; want is then 34,464, read at offset 65,536, and Limit ends at 34,484 with
  // AtEnd set.
  const int64_t left = context.FileSize - context.Consumed;
  int64_t want = left > kInputMaxLimit ? kInputBlockRead : left - tail;
  // A tail of up to 31 bytes leaves room for a full block (65,536 + 31 = 65,567). A tail of 40
  // cuts the read to 65,528.
  want = std::clamp<int64_t>(want, 0, kInputMaxLimit - tail);
  // 4., 5. Read; a short read is the end of the input.
  size_t got = 0;
  if (want > 0)
    got = ReadAt(doc.FileHandle, context.Buffer + tail, size_t(want), context.Consumed + tail,
                 context.OpenedFileName);
  context.Limit = tail + static_cast<int32_t>(got);
  context.AtEnd =
      int64_t(got) < want || context.Consumed + context.Limit >= context.FileSize;
  // Clears what the previous, possibly longer, block left behind the new Limit.
  std::memset(context.Buffer + context.Limit, 0, size_t(kInputBufferSize - context.Limit));
  // 6. Deciphering.
  if (doc.FormatCode == fcEncrypted && !context.RawFill) {
    TEncryptionManager& manager = EncryptionManager();
    // A refill at offset 0 that still has a tail is not a start: its bytes were deciphered before
    // and the cipher is already keyed.
    if (context.Consumed == 0 && tail == 0) {  // the bytes from the start of the file
      if (context.Limit < int32_t(kCodHeaderSize)) throw EAbort();  // shrank under us
      // Must come before DecryptBuffer, because it keys the cipher. The header itself is not
      // passed to DecryptBuffer, so deciphering starts right behind it.
      ReadEncryptedHeader(context);
      manager.DecryptBuffer(context.Buffer + kCodHeaderSize,
                            size_t(context.Limit) - kCodHeaderSize);
    } else {
      // Only the new bytes: the tail was deciphered by an earlier fill, and a second pass would
      // garble it.
      manager.DecryptBuffer(context.Buffer + tail, got);
    }
    if (context.AtEnd) manager.EndFile();
  }
  // 7.
  context.Pos = 0;
  ShowReadingProgress(context);
}

// ---- Plain bytes ----

namespace {
// One flag for each byte value, computed at compile time, so a test is a single lookup. It has to
// agree with the signs listed in CountPlainTextBytes.
struct TPlainTable {
  bool plain[256];
  constexpr TPlainTable() : plain() {
    for (int i = 0; i < 256; ++i)
      plain[i] = !(i < 32 || i == 92 || i == 123 || i == 125 || i == 150 || i == 151 || i == 160);
  }
};
constexpr TPlainTable kPlain;
}  // namespace

bool IsPlainTextByte(uint8_t byte) {
  return kPlain.plain[byte];
}

int32_t CountPlainTextBytes(const uint8_t* buffer, int32_t count) {
  int32_t n = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is special below 32 or as one of the six signs.
  const __m128i below = _mm_set1_epi8(31);
  const __m128i signs[6] = {_mm_set1_epi8(92), _mm_set1_epi8(123), _mm_set1_epi8(125),
                            _mm_set1_epi8(static_cast<char>(150)), _mm_set1_epi8(static_cast<char>(151)),
                            _mm_set1_epi8(static_cast<char>(160))};
  // Whole groups only, so a load never reads past count; up to 15 remaining bytes go to the loops
  // below.
  while (n + 16 <= count) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + n));
    // SSE2 has no unsigned byte comparison, so the smaller of the byte and 31 is compared with the
    // byte: 10 stays 10 and is special, 200 becomes 31 and is not.
    __m128i special = _mm_cmpeq_epi8(_mm_min_epu8(b, below), b);
    for (const __m128i& sign : signs) special = _mm_or_si128(special, _mm_cmpeq_epi8(b, sign));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(special));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first special byte: a mask
    // of 0x0020 gives n + 5.
    if (mask != 0) return n + __builtin_ctz(mask);
    n += 16;
  }
#endif
  // Stops in front of the group of four that holds a special byte or passes count; the single-byte
  // loop then finds the exact end.
  while (n + 4 <= count && kPlain.plain[buffer[n]] && kPlain.plain[buffer[n + 1]] &&
         kPlain.plain[buffer[n + 2]] && kPlain.plain[buffer[n + 3]])
    n += 4;
  while (n < count && kPlain.plain[buffer[n]]) ++n;
  return n;
}

// ---- Encrypted documents ----

bool VerifyEncryptedFile(TFileHandle file, const std::string& name,
                         const TSecretBytes& scrambledPassword) {
  TInputBlockSwap swap;  // the pieces go through a block of their own, wiped afterwards
  const int64_t size = SizeOfFile(file);
  IEditShell* shell = ProgressShell();
  if (shell) shell->BeginProgress(kSCrcCheck, ClampToInt32(size));
  bool verified = false;
  try {
    TEncryptionManager& manager = EncryptionManager();
    // A shorter file cannot hold header and check block, so it falls through to a false result
    // without touching the cipher.
    if (size >= int64_t(kCodOverhead)) {
      uint8_t* buffer = SharedInputBuffer();
      TSecretArray<16> check;
      const int64_t bodyEnd = size - int64_t(kCodCheckBlockSize);
      // The check block lies behind the body and is fetched first, so a file that ends early is
      // found before the body is deciphered.
      bool complete = ReadAt(file, check.data(), 16, bodyEnd, name) == 16;
      int64_t offset = 0;
      // A body end of 40,000 gives pieces of 16,384, 16,384 and 7,232 bytes. DecryptBuffer is
      // given no offset, so the pieces have to go through it in file order.
      while (complete && offset < bodyEnd) {
        const size_t piece = size_t(std::min<int64_t>(bodyEnd - offset, kCheckPieceSize));
        if (ReadAt(file, buffer, piece, offset, name) != piece) {
          complete = false;  // the file shrank: it cannot be checked
          break;
        }
        if (offset == 0) {
          if (piece < kCodHeaderSize || !HasCodSignature({buffer, piece})) {
            complete = false;
            break;
          }
          {
            // The inner scope ends the life of the plain password as soon as the header is read.
            const TSecretBytes plain = manager.DecryptText(scrambledPassword.Span());
            manager.ReadHeader(buffer, plain.Span());
          }
          manager.DecryptBuffer(buffer + kCodHeaderSize, piece - kCodHeaderSize);
        } else {
          manager.DecryptBuffer(buffer, piece);
        }
        offset += int64_t(piece);
        if (shell) shell->SetProgress(ClampToInt32(offset));
      }
      if (complete) {
        // CompareCheckBlock
        TSecretArray<16> sum, expected;
        // Taken before the check block goes through DecryptBuffer, so that this block cannot enter
        // the sum it is compared with.
        sum.Bytes() = manager.CheckSum();
        manager.DecryptBuffer(check.data(), 16);
        manager.Hash(sum.data(), 16, expected.data());
        uint8_t diff = 0;
        // Gathers the differences of all 16 bytes without an early exit; diff is 0 only when every
        // pair is equal, and the time taken does not tell where they differ.
        for (size_t i = 0; i < 16; ++i) diff |= uint8_t(check[i] ^ expected[i]);
        verified = diff == 0;
      }
    }
    manager.EndFile();
  } catch (...) {
    // The cipher is released on this path too, so a cancelled check leaves no keys of this file in
    // the manager.
    EncryptionManager().EndFile();
    if (shell) shell->EndProgress(false);
    throw;  // a cancelled read ends the load; it is no wrong password
  }
  if (shell) shell->EndProgress(verified);
  return verified;
}

void ReadEncryptedHeader(TLoadContext& context) {
  TDoc& doc = context.Doc;
  TEncryptionManager& manager = EncryptionManager();
  const std::string& name = context.Request.FileName;
  // 1. A password from memory: the one of a Save As in progress to this file, or the one
  // remembered for reuse.
  bool fromMemory = false;
  // A password already set on the document is tried as it is and does not count as from memory, so
  // its failure brings the wrong-password question.
  if (doc.Password.empty()) {
    const std::string saveAsName = DocDispatcher().SaveAsFileName();
    if (!saveAsName.empty() && SameTextNoCase(saveAsName, name)) {
      doc.Password = DocDispatcher().SaveAsPassword();
      fromMemory = !doc.Password.empty();
    } else if (TEncryptionManager::TryOpeningPassword() && !manager.OpeningPassword().empty()) {
      doc.Password = manager.OpeningPassword().Clone();
      fromMemory = true;
    }
  }
  // 2. Until a password fits or the user gives up.
  bool verified = false;
  for (;;) {
    if (doc.Password.empty()) {
      TSecretBytes typed;
      if (!FormatDialogs().AskPasswordForOpening(typed)) break;
      // doc.Password holds the scrambled form, which VerifyEncryptedFile expects; the typed text
      // is gone at the end of this block.
      doc.Password = manager.EncryptText(typed.Span());
    }
    IEditShell* shell = ProgressShell();
    // The check shows a progress of its own, so the load's progress is ended here and begun again
    // after the check, whatever its result.
    if (shell) shell->EndProgress(false);
    verified = VerifyEncryptedFile(doc.FileHandle, name, doc.Password);
    if (shell)
      shell->BeginProgress(Say(kSLoadingDocument, shell->FitPathToWidth(name)),
                           ClampToInt32(context.FileSize));
    if (verified) break;
    doc.Password.Clear();
    // A password the user did not type fails silently: the next round opens the dialog without the
    // wrong-password question.
    if (fromMemory) {
      fromMemory = false;
      continue;
    }
    if (ShowMessageBox(kSIncorrectPassword, mkConfirmation, kButtonsYesNo) != mrYes) break;
  }
  // 3.
  if (!verified) throw EAbort();
  // 4. Key the cipher from the header; the header then holds the file keys in plain form.
  {
    // The check ended with EndFile, so the cipher has to be keyed afresh before FillInputBuffer
    // deciphers the first block.
    const TSecretBytes plain = manager.DecryptText(doc.Password.Span());
    manager.ReadHeader(context.Buffer, plain.Span());
  }
  // The signature at the front is kept; the rest of the header is cleared in the window.
  WipeBytes(context.Buffer + kCodSignatureSize, kCodHeaderSize - kCodSignatureSize);
}

// ---- The context ----

TLoadContext::TLoadContext(TDoc& doc, TDocOpeningOptions& request)
    : Doc(doc),
      Request(request),
      DefaultParFormat(qv::DefaultParFormat()),
      DefaultCharFormat(qv::DefaultCharFormat()),
      CurrentParagraph(doc.Paragraphs.Count() > 0 ? doc.Par(0) : nullptr) {}

// Runs on normal ends and on EAbort alike, so the copy, leftover story paragraphs and the cipher
// are cleaned up in one place. The story lists do not own their paragraphs, so each one goes back
// through PutPar before its list is freed.
TLoadContext::~TLoadContext() {
  ReleaseLoadCopy(*this);
  // A read that ended before its stories joined the document gives their paragraphs back.
  for (std::unique_ptr<TList>& list : StoryLists) {
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i) PutPar(list->GetAs<TPar>(i));
    list.reset();
  }
  // A load that ended before the end of an encrypted file leaves no keyed cipher behind.
  if (Doc.FormatCode == fcEncrypted) EncryptionManager().EndFile();
}

void ReleaseLoadCopy(TLoadContext& context) {
  // Removing the name while the document still has the copy open is fine on POSIX systems: the
  // data stays readable until the last handle closes.
  if (context.CopyMade && !context.CopyFileName.empty()) unlink(context.CopyFileName.c_str());
  context.CopyMade = false;
}

}  // namespace qv
