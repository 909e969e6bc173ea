// Document actions that belong to no other worker family: symbols, page-number formats,
// envelopes, hyphenation, the default language and going back to the last edit. Their action
// kinds (25, 44, 46 to 49) are registered by RegisterDocumentActionWorkers.
#pragma once

#include <cstdint>
#include <string>

#include "document/editing/SectionSteps.h"
#include "document/model/Document.h"

namespace qv {

// Action kinds and captions.
enum TDocActionKind : uint8_t {
  akChangeDefaultLanguage = 25,
  akSameAsPrevious = 44,
  akInsertSymbol = 46,
  akFormatPageNumbers = 47,
  akMakeEnvelope = 48,
  akChangeHyphenation = 49,
};
inline constexpr uint8_t kHyphenationCaption = 57;
// Built-in style ids of the envelope's addresses.
inline constexpr int32_t kEnvelopeAddressStyle = 36;
inline constexpr int32_t kEnvelopeReturnStyle = 37;

// Pastes one character (a paste request of source 4, mode 3360, word mode 0) with the font and
// code kind at the selection; installed by the paste engine (nothing is inserted until then).
using TPasteCharacter = void (*)(TDoc& doc, int32_t code, const std::string& font, uint8_t codeKind);
TPasteCharacter PasteCharacterHook();
TPasteCharacter SetPasteCharacterHook(TPasteCharacter hook);
// Code kinds of a character given by its code: a byte of the OEM code page, a byte of the
// ANSI code page, a UTF-16 unit.
inline constexpr uint8_t kCodeKindOem = 0, kCodeKindAnsi = 1, kCodeKindUtf16 = 2;
// The paste engine's one character (Paste.cpp), which the program installs as the hook: a byte
// of the layout's code page for the ANSI kind, else a UTF-16 unit; a code beyond 16 bits
// inserts nothing.
void PasteCharacter(TDoc& doc, int32_t code, const std::string& font, uint8_t codeKind);

// Kind 46: pastes the character with flag 136 set (the entry then gives it the format in
// force before, as a joined follow-up).
void InsertSymbol(TDoc& doc, int32_t code, const std::string& font, uint8_t codeKind);
// Kind 47: the numbering of the sections of the edited header's page, the selection or the
// caret.
void FormatPageNumbers(TDoc& doc, const TPageNumbering& numbering);
// Kind 49.
void ChangeHyphenationOptions(TDoc& doc, const THyphenationOptions& options);
// Manual hyphenation over the selection (the current story with a bare caret), asking for each
// candidate word at a line end; shows the completion message unless cancelled.
void HyphenateDocument(TDoc& doc, const THyphenationOptions& options);
// Kind 25: nothing when the language is the default already or nothing is recorded.
void ChangeDefaultLanguage(TDoc& doc, int32_t language);
// The caret goes where the last undoable edit left it (where the first one started after
// undoing everything).
void GoToLastEditPosition(TDoc& doc);

// Kind 48: the addresses on an envelope page of their own section at the caret (reuse: an
// empty paragraph that starts its section may serve, see Envelopes.cpp).
void MakeEnvelope(TDoc& doc, const std::string& delivery, const std::string& returnAddress,
                  bool reuse);
// The pages at the end of the document (the first page never counts) that hold a line of a
// paragraph in an envelope style.
int32_t CountTrailingEnvelopePages(TDoc& doc);
// The built-in envelope template's style document as rich text ("ENVADDRFNT").
std::string BuiltinEnvelopeTemplate();

void RegisterDocumentActionWorkers();

}  // namespace qv
