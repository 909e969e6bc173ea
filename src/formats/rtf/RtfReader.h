// The RTF reader: RTF documents (format code 0) and the deciphered RTF body of encrypted
// documents (format code 4, which starts at byte 42) into the document being loaded.
//
// RTF is a tree of groups in braces. A group holds text, control words (a backslash, up to
// 32 letters kept, an optional signed parameter of up to 10 digits kept, an optional
// delimiting space), \'hh escapes and nested groups. A group that begins with a destination
// word (\fonttbl, \field, \pict ...) is read by that destination's routine; one that begins
// with "{\*" and a word the reader does not know is skipped whole. Text goes straight into
// the current paragraph as runs in the code page of the current font, with attribute tags
// wherever the character format changes; paragraph formats are set on the paragraph.
//
// Limits, all enforced by the reader itself:
// - at most kRtfMaxDepth groups are open at a time; a deeper group is skipped whole by a loop
//   that counts braces, never by recursion (also in group text, the \u fallback and skips);
// - a control word keeps 32 letters and 10 parameter digits; further ones are passed over;
// - the input window is refilled whenever fewer than 32 unread bytes remain, and no scan
//   reads at or past Limit;
// - parameter arithmetic runs in 64 bits and saturates to 32;
// - hex data of pictures and objects is collected at most up to kRtfMaxHexBytes per item;
// - a document holds at most kRtfMaxRows table rows and kRtfMaxSections sections (each is a
//   record of kilobytes made from a few bytes of input): more fail the read;
// - look-ups by style number, style name, list id, override number and bookmark name go
//   through hash maps, so that no input makes the read quadratic;
// - a note's reference encloses the character before it while at most 1,024 marks follow that
//   character; a later note gets a note mark of its own (each note there moves them all).
// Bytes behind the outermost group are never read.
#pragma once

#include <cstdint>
#include <string>

#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;

inline constexpr int32_t kRtfMaxDepth = 1000;
inline constexpr int32_t kRtfMaxHexBytes = 256 << 20;
inline constexpr int32_t kRtfMaxRows = 50000;
inline constexpr int32_t kRtfMaxSections = 50000;

// The reader entry of the loader's table (format codes 0 and 4).
bool ReadRtf(TLoadContext& context);

// The flat entry: reads RTF bytes from memory into the (new, empty) document without a
// window; silent, false on failure.
bool LoadRtfFromMemory(TDoc& doc, const std::string& bytes);

}  // namespace qv
