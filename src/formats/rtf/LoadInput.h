// The loader's input: opening the document file, the shared input buffer through which
// every reader pulls its bytes, and the deciphering of encrypted documents as they are read.
//
// The shared input buffer is one block of kInputBufferSize bytes. A fill keeps the unread
// tail (readers refill when fewer than 32 bytes are left, so at most 31) at the start and
// reads behind it: the rest of the file when at most kInputMaxLimit bytes remain, else
// kInputBlockRead bytes. Limit never passes kInputMaxLimit, and everything behind Limit is
// zero after each fill. One load fills the buffer at a time; a nested load (a template
// inside a load, the password check) swaps in a block of its own (TInputBlockSwap).
//
// Limits: the file size and offsets are 64-bit; a short read is the end of the input; a
// damaged encrypted file fails the same check as a wrong password before any of its bytes
// reaches a reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/SecretBytes.h"
#include "formats/rtf/LoadContext.h"
#include "platform/files/FileShare.h"

namespace qv {

inline constexpr int32_t kInputBlockRead = 65536;
inline constexpr int32_t kInputMaxTail = 31;
inline constexpr int32_t kInputMaxLimit = kInputBlockRead + 32;   // 65,568
inline constexpr int32_t kInputBufferSize = kInputBlockRead + 35;  // 65,571
inline constexpr int32_t kCheckPieceSize = 16384;

// One input block, zeroed when made and wiped when freed (it may hold deciphered text).
class TInputBlock {
 public:
  TInputBlock();
  ~TInputBlock();
  TInputBlock(const TInputBlock&) = delete;
  TInputBlock& operator=(const TInputBlock&) = delete;
  uint8_t* Data() { return data_.get(); }

 private:
  std::unique_ptr<uint8_t[]> data_;
};

// The shared input buffer (kInputBufferSize bytes), made on first use.
uint8_t* SharedInputBuffer();
// Puts a fresh block in place of the shared buffer for its scope and the previous one back.
class TInputBlockSwap {
 public:
  TInputBlockSwap();
  ~TInputBlockSwap();
  TInputBlockSwap(const TInputBlockSwap&) = delete;
  TInputBlockSwap& operator=(const TInputBlockSwap&) = delete;

 private:
  TInputBlock block_;
  uint8_t* previous_;
};
// Wipes the shared buffer (the end of a load of an encrypted document).
void WipeSharedInputBuffer();

// The show-progress flag of loads: on while a file is loaded outside a batch conversion.
bool LoadProgressShown();
void SetLoadProgressShown(bool shown);

// Message texts of the input side.
extern const char* const kSCannotOpenFile;     // "Cannot open file \"%s\"."
extern const char* const kSErrorMakingCopy;    // "Error making a copy of file \"%s\"."
extern const char* const kSErrorReadingFile;   // "Error reading file \"%s\"."
extern const char* const kSIncorrectPassword;  // the wrong-password question
extern const char* const kSLoadingDocument;    // "Loading document \"%s\" ..."
extern const char* const kSCrcCheck;           // "CRC check ..."
inline constexpr uint8_t kLockedFileMessage = 0;  // the optional message of a locked file

// Opens Request.FileName for the document: read-write shared for reading; a file locked by
// another program is copied to the temporary folder (after optional message 0 unless the
// document is quiet) and the copy opened; a file that may not be written opens read-only.
// Sets Doc.FileHandle, OpenedFileName, FileSize and the document flags dfReadOnlyOpen and
// dfOpenedFromCopy. False when the user declines or cancels. Only a regular file (or a link to
// one) opens: a device, a named pipe, a socket or a folder gives "Cannot open file".
bool OpenDocumentFile(TLoadContext& context);
// Copies the locked file into a new private temporary file (sets CopyFileName, CopyMade).
bool CopyLockedFile(TLoadContext& context);

// Sets the window onto the start of the opened file (nothing read yet).
void BeginFileInput(TLoadContext& context);
// Sets the window onto a memory block: all of it, at its end.
void BeginMemoryInput(TLoadContext& context, const uint8_t* data, int32_t length);

// Refills the window (see the header comment); deciphers an encrypted document unless
// RawFill is set (the first block, Consumed 0, brings the password steps: a load that
// filled raw while the format was open starts the window again with BeginFileInput). Raises EAbort when the user cancels a read error or gives up on the
// password. A memory source has nothing more to give and is left as it is.
void FillInputBuffer(TLoadContext& context);
// The status-bar progress at Consumed + Pos while progress is shown.
void ShowReadingProgress(TLoadContext& context);
// Length of the leading run of plain bytes (every byte but 0-31, '\\', '{', '}', 150, 151
// and 160).
int32_t CountPlainTextBytes(const uint8_t* buffer, int32_t count);
bool IsPlainTextByte(uint8_t byte);

// For the first block of an encrypted document: finds the password (the document's, the
// Save As one, the remembered one, or the dialog), checks the whole file with it and keys
// the cipher from the header in Buffer. Raises EAbort when no password fits.
void ReadEncryptedHeader(TLoadContext& context);
// Checks the encrypted file open as file with the scrambled password: the whole body is
// deciphered and its check sum compared with the check block. False for a wrong password or
// a damaged or short file; EAbort when the user cancels a read error. The pieces are read
// through a block of its own (the shared buffer keeps its bytes); the file position is not
// moved.
bool VerifyEncryptedFile(TFileHandle file, const std::string& name,
                         const TSecretBytes& scrambledPassword);

}  // namespace qv
