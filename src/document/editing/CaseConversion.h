// Case, keyboard-layout and character-set conversion of the selection (action kind 24).
//
// The worker rewrites the characters of each range in place and replaces the range with the
// result as encoded text of the same positions: formats, field marks, paragraph marks and
// characters held in tags (UTF-16 characters, pictures, breaks) are copied unchanged, so the
// field index needs no bookkeeping (flag 83) and one undo restores the document.
//
// Case mapping is per byte: the byte is read in the code page of the font in force, mapped
// one unit to one unit in the language in force (language tags change it along the way) and
// written back; a character the code page lacks, or a byte of a double-byte code page, is
// left as it is.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "foundation/Memory.h"

namespace qv {

// The conversion byte (argument 2 of kind 24); the caption is 28 + the kind.
enum TConversionKind : uint8_t {
  ckKeyboardLayout = 0,
  ckUpperCase = 1,
  ckLowerCase = 2,
  ckInvertCase = 3,
  ckSentenceCase = 4,
  ckHeadingCase = 5,
  ckFontCharset = 6,
};

// Flags (argument 3): put the selection back afterwards.
inline constexpr uint16_t kConvertKeepSelection = 0x0002;

// The optional fifth argument of a keyboard-layout conversion.
enum TLayoutRequestMode : uint8_t {
  lrAutomatic = 0,  // the current layout to the one before it in the list
  lrAsk = 1,        // the same pair (the source from the caret's language) offered to the user
  lrGiven = 2,      // Source and Target below
};
struct TLayoutRequest {
  uint8_t Mode = lrAutomatic;
  int32_t Source = 0;  // indexes in the layout manager's list
  int32_t Target = 0;
};

// What ConvertTextCase works with for one conversion.
struct TConversionContext {
  uint8_t Kind = ckUpperCase;
  int32_t SourceLayout = -1;   // kind 0
  int32_t TargetLayout = -1;
  int32_t TargetCharset = -1;  // kinds 0 and 6
  TMemory Buffer;              // the converted text, encoded
};

// The message when fewer than two layouts are installed ("%s": the caption).
inline constexpr const char* kTwoLayoutsNeeded =
    "The \"%s\" operation requires at least two keyboard layouts to be installed.";

// Kind 24's worker: fragment or range (nil: the selection), the kind, the flags and for kind
// 0 a TLayoutRequest, for kind 6 the target (a negated code page or a locale id); either may
// be nil. True when a range was converted.
bool ConvertText(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                 uint8_t kind, uint16_t flags, const TLayoutRequest* layouts,
                 const int32_t* charsetTarget);

// Appends the converted piece a..b (positions) of paragraph p to the context's buffer: the
// 23 attribute tags in force at a, then the stream from a to b with the field marks behind
// b, converted in place.
void ConvertTextCase(TDoc& doc, int32_t p, int32_t a, int32_t b, TConversionContext& context);

// One 8-bit character of the code page through the case mapping of the language
// (LCMAP_UPPERCASE or LCMAP_LOWERCASE): the byte itself when the mapping changes nothing,
// fails, or gives a character the code page cannot hold.
uint8_t MapCaseByte(uint8_t ch, int32_t codePage, uint32_t language, uint32_t mapFlags);

// Installs the worker of kind 24 (arguments: fragment as const TCompoundFragment or nil,
// range as const TDocRange or nil, kind as const uint8_t, flags as const uint16_t, and
// optionally a const TLayoutRequest or a const int32_t).
void RegisterConversionWorkers();

}  // namespace qv
