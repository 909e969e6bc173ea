// The one document loader: every document enters through Load (files the user opens,
// templates, the clip bank, previews, batch conversion, inserted files, pasted rich text).
//
// A load reads a file (through the shared input buffer) or a memory block, settles the
// format (the requested one is checked by its signature, or the format is detected), runs
// the reader of that format into the document, appends the note and header/footer stories,
// runs the post-load passes and finally restores the caret and the zoom.
//
// Format codes: 0 RTF, 1 Word binary (DOC, DOT), 2 DOCX, 3 ODT, 4 encrypted document (RTF
// behind the cipher), 5 Windows Write, 6 plain text; 7 asks for detection (requests only);
// -1 means the load was given up. Detection tries Write, encrypted, ODT, DOCX, Word binary
// and RTF in this order and falls back to plain text. A memory block is never checked or
// detected: its format is taken as given (7 and above read plain text).
//
// Readers sit in a table by format code; a code whose reader is not installed fails the
// load ("Error opening document"). Whatever the load made (the temporary copy of a locked
// file, the zip folder, the zip, the Word storage, the reader's scratch lists) is released
// before Load returns, on success and on failure; nothing is raised to the caller.
//
// Probes only read: the zip probe holds the archive in memory and extracts entries on
// demand; nothing of a probed file is written outside the temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "formats/rtf/LoadContext.h"
#include "foundation/GeneralOptions.h"  // kFormatCount: codes 0 to 6

namespace qv {

class TDoc;

// The name of a format code in messages ("Rich Text Format" ...); "" outside 0-6.
const char* FormatDisplayName(int32_t code);

// Reads a document into the (new, empty) document. True when the reader succeeded; on false
// the caller discards the document. options.Format receives the settled code (-1 when the
// load was given up before reading) and options.ParagraphCount the paragraphs read.
bool Load(TDoc& doc, TDocOpeningOptions& options);
// The readers' flat entry: the bytes read as the format (a code of the reader table) with
// every other option at its default; false for more than 2 GiB or a failed read.
bool LoadFromMemory(TDoc& doc, const std::string& bytes, int32_t format);

// Readers: (context) -> success, after telling the user of a failure themselves.
using TDocReader = bool (*)(TLoadContext& context);
// Installs the reader of a format code 0-6 (nullptr: none) and returns the previous one.
// Plain text (6) is installed from the start; codes 0 and 4 share the RTF reader (code 0).
TDocReader SetDocReader(int32_t code, TDocReader reader);
TDocReader DocReader(int32_t code);

// A probe told the name of each of the load's steps as the step ends (the benchmarks time the
// steps with it); nullptr for none. Returns the previous one.
using TLoadStepProbe = void (*)(const char* step);
TLoadStepProbe SetLoadStepProbe(TLoadStepProbe probe);

// The Word storage probe: sets StorageState and answers whether the open file is a Word
// document (leaving Storage and Stream open for the reader). The default is the compound-file
// probe of formats/word/WordStorageProbe.h; nullptr installs one that always answers no
// (state 2). Returns the previous probe.
using TWordStorageProbe = bool (*)(TLoadContext& context);
TWordStorageProbe SetWordStorageProbe(TWordStorageProbe probe);

// The signature test of one format on the first block of the input.
bool CheckFormat(int32_t code, TLoadContext& context);
// The first format among 5, 4, 3, 2, 1, 0 whose test passes; 6 when none does.
int32_t DetectFormat(TLoadContext& context);
// A byte 0-8 or 17-30 among the first block's first 65,536 bytes, unless the input begins
// with a byte-order mark (TextByteOrderMark).
bool LooksBinary(const TLoadContext& context);
bool IsWordStorage(TLoadContext& context);
// A zip file (its first four bytes are a local header) is read once per load into Zip, with
// a new temporary folder for what its readers extract; true when Zip exists.
bool UnpackZipOnce(TLoadContext& context);
bool IsDocxPackage(TLoadContext& context);
bool IsOdtPackage(TLoadContext& context);

// Message texts of the loader.
extern const char* const kSNotValidFormat;  // "File "%s" is not a valid file in format ..."
inline constexpr uint8_t kBinaryTextMessage = 36;  // the optional message of binary text

}  // namespace qv
