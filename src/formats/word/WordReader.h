// The reader of Word binary documents and templates (format code 1), in the Word 97-2003 form
// (wIdent 0xA5EC) and the older Word 6/95 form (anything else the probe admits).
//
// The file is a compound file whose "WordDocument" stream begins with the FIB, a table of
// offsets and lengths (fc/lcb pairs) of the document's tables and streams. Word 97 keeps the tables in
// "1Table" or "0Table" (FIB flag fWhichTblStm) and picture data in an optional "Data" stream;
// Word 6 keeps everything in the main stream.
//
// Reading order: the encrypted-file check, the streams, the document properties (DOP); then,
// unless the document is only read for its properties (flag 134): the bookmarks, the story
// position tables, the fonts, the lists (Word 97), the summary strings and property set, the
// stylesheet and the bin tables. Every fc/lcb is checked against its stream before a buffer
// is sized, and every table is read within its block; a block that does not fit is a corrupt
// file ("Error opening document"). A block with a length of 0 is simply absent.
//
// File loads arrive with the storage the loader's probe opened; a memory load is probed here,
// over the memory block. Encrypted files are refused with their own message (files only;
// memory loads fail silently, as every reader's). Whatever the read made is freed when it
// ends, on every path; the storage is the loader's to release, and the read-only flag of the
// document stays as the loader set it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTime.h"
#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;

// The reader entry of the loader's table (format code 1).
bool ReadWordDoc(TLoadContext& context);

// The flat entry: reads Word bytes from memory into the (new, empty) document without a
// window; silent, false on failure.
bool LoadWordDocFromMemory(TDoc& doc, const std::string& bytes);

// A packed Word date-time: 0 gives 0; year 1900 + bits 20-28, month bits 16-19, day bits
// 11-15, hour bits 6-10, minute bits 0-5. One that makes no valid date gives the current
// date and time.
TDateTime DateTimeFromDttm(uint32_t dttm);

// The index-th string of a string table (STTB) in the system code page; "" when the table has
// no such string. Word 97: UTF-16 strings after a 0xFFFF marker, else 8-bit strings; Word 6:
// 8-bit strings from offset 2 without extra data.
std::string ReadSttbString(std::string_view sttb, int32_t index, bool word97);
// Every string of the table, in order.
std::vector<std::string> ReadSttbStrings(std::string_view sttb, bool word97);

// "Document "%s" cannot be opened because Quorvane does not support MS Word encrypted
// documents."
extern const char* const kSWordEncrypted;

}  // namespace qv
