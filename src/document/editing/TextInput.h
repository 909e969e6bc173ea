// Putting text into a document: the insertion primitives, typing and text input.
//
// Encoded text: per paragraph its text-stream bytes ending with its terminator tag, then
// byte 29; optionally byte 30 and the paragraph's TParFormat. The last piece has no byte 29
// and joins the paragraph at the insertion point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "foundation/Memory.h"

namespace qv {

// Insertion and deletion flags (one set shared by both).
enum : uint16_t {
  ifKeepFormats = 0x0001,
  ifSelectInserted = 0x0002,
  ifNotOwner = 0x0004,
  delNoFormatCarry = 0x0008,
  delPlain = 0x0010,
  ifSmartSpacing = 0x0020,
  delSmartSpacingPerRange = 0x0040,
  ifMayTakeLastMark = 0x0080,
  delEndUnchanged = 0x0100,
  delCarryListFormat = 0x0400,
  ifUnicode = 0x0800,
  delNoHeaderTransfer = 0x1000,
  ifKeepBreaksInTables = 0x4000,
};

void InsertEncodedText(TDoc& doc, const TMemory& text, const TDocPos& pos, int32_t parEnds,
                       uint8_t story, uint16_t flags);
// 8-bit text in the system code page, or UTF-16 (native byte order) with ifUnicode.
void InsertPlainText(TDoc& doc, const std::string& text, const TDocPos& pos, uint16_t flags);
void ReplaceRange(TDoc& doc, const TDocPos& start, const TDocPos& end, const std::string& text,
                  uint16_t flags);
void ReplaceRangeWithEncodedText(TDoc& doc, const TDocPos& start, const TDocPos& end,
                                 const TMemory& text, int32_t parEnds, uint16_t flags);
void InputFontForText(TDoc& doc, int32_t font, int32_t& language, int32_t& outFont);
int32_t LanguageAtCaret(TDoc& doc);
// Empty when no font shows the character.
std::string FindFallbackFont(TDoc& doc, char16_t ch, const TCharFormat& format);
void SortNoteStories(TDoc& doc);

void PrepareSelectionForTyping(TDoc& doc);
void InsertTypedText(TDoc& doc, const std::string& text, uint16_t flags);
void TypeText(TDoc& doc, const TMemory& text, int32_t parEnds, uint16_t flags);

// Deletion: with a fragment every range of it, else the one range start..end.
void DeleteFragment(TDoc& doc, const TCompoundFragment* fragment, const TDocPos& start,
                    const TDocPos& end, uint16_t flags);

// Smart spacing at a junction.
struct TSpacingResult {
  int32_t RemovedBefore = 0;
  int32_t RemovedAfter = 0;
  uint8_t SpaceInserted = 0;
};
void SmartSpaceAtJunction(TDoc& doc, const TDocPos& pos, TSpacingResult& result);

// The main window's overtype mode: one switch for the whole process, off at start.
bool OvertypeMode();
void SetOvertypeMode(bool on);

// What text input asks of the keyboard, the clipboard, the language settings and the fonts.
// The shell installs its implementation at start-up; tests install stand-ins. The defaults
// answer from the user's locale and the font manager.
class ITextInputSystem {
 public:
  virtual ~ITextInputSystem() = default;
  // The locale of the text on the clipboard (the clipboard is opened for it when it is not
  // open); 0 when it has none.
  virtual uint32_t ClipboardLocale();
  // The system's default input language.
  virtual uint32_t DefaultInputLanguage();
  // The language of the current keyboard layout.
  virtual uint32_t KeyboardLayoutLanguage();
  // The locale a caller stored in the document (TDoc::InputLocale) before it pushed flag 47.
  virtual uint32_t StoredInputLocale(TDoc& doc);
  // The language the document gives all new text (TDoc::DefaultLanguage, chosen by the user or
  // by the background language detection); 0 when none is set.
  virtual int32_t DocumentDefaultLanguage(TDoc& doc);
  // The characters the registered font maps, ascending (read once and kept); nullptr when
  // the font is unknown.
  virtual const std::vector<uint32_t>* FontCharacters(int32_t fontIndex);
};
// Never null: the defaults when nothing is installed.
ITextInputSystem& TextInputSystem();
ITextInputSystem* SetTextInputSystem(ITextInputSystem* system);

// Installs the workers of action kinds 12 (encoded text), 13 (typed text) and 17 (replace a
// range), and the typing format's input-font hook.
void RegisterTextInputWorkers();

}  // namespace qv
