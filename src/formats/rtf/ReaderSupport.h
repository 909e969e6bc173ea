// What every reader shares: the field-instruction parser (a field's instruction in any
// input format becomes a TField with the canonical English field and switch names), the
// open-field test and closing step, the style fix-ups after a style sheet, the special
// bookmarks that carry picture bullets, the caret and the writing target, and a few small
// conversions. Everything works on the load context and the document being loaded.
//
// Field instructions: control characters (but the tab) are dropped, the first word names
// the field (the Word field-name table, then the aliases "E" and "EX"), a localised field
// name is replaced by the English one, and every later word outside double quotes that is a
// French, German or Spanish format switch becomes the English switch.
//
// Styles: based-on links are checked before any walk (a link outside the list or one that
// closes a cycle is cut), and every walk is iterative, so a hostile style sheet neither loops
// nor overflows the stack. Style numbers of the file are looked up through a map built once
// per pass.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/model/Document.h"
#include "formats/rtf/LoadContext.h"

namespace qv {

// "Error opening document "%s"."
extern const char* const kSErrorOpeningDocument;
// Shows kSErrorOpeningDocument for a file source; memory sources fail silently.
void ReportOpeningError(TLoadContext& context);

// Takes a paragraph from the pool, appends it to the document's paragraph list and makes
// it the current paragraph; it starts with the paragraph format given and an empty text.
TPar* AppendReaderParagraph(TLoadContext& context, const TParFormat& format);

// A reader's paragraph buffers: the text and codes of a finished paragraph move into blocks
// of their exact size (ReturnTo), and the larger blocks they grew in serve the next
// paragraph (TakeFor), so that paragraphs neither grow by steps nor keep spare room.
struct TReaderSpareBuffers {
  TMemory Text;
  TMemory Codes;
  void ReturnTo(TPar& par);
  void TakeFor(TPar& par);
};

// ---- Tables ----

// A cell record as the readers start one: the record's defaults, spanning one grid column
// (the first scratch word counts the columns).
inline void InitCellProperties(TTableCell& cell) {
  cell = TTableCell{};
  cell.Scratch1 = 1;
}

// ---- Fields ----

// Field code 255: find the code from the instruction's first word.
inline constexpr uint8_t kFieldCodeFromName = 255;

// The field of an instruction: started at the end of the current paragraph (a field-start
// tag), added to the document's fields and to OpenFields. nullptr when the instruction is
// empty, its first word names no field (code 255), or it is an index entry (XE) or a table
// of contents (TOC) while skipIndexFields is set or the text goes into the header/footer
// story (document flag 56).
TField* ParseFieldInstruction(TLoadContext& context, const std::u16string& instruction,
                              uint8_t code, bool skipIndexFields);
// The same for a known code and an instruction already cleaned.
TField* CreateReaderField(TLoadContext& context, int32_t code, std::u16string instruction,
                          bool skipIndexFields);
// Replaces, from the second word on, every format switch outside double quotes written in
// French, German or Spanish by its English form.
void TranslateFieldSwitches(std::u16string& instruction);

// The field's start tag is among the zero-width tags at the start of the current paragraph.
bool IsFieldAtParagraphStart(const TField& field, const TLoadContext& context);
// Ends every open field at the end of the current paragraph (the last opened first), empties
// OpenFields, and removes the entries that readers set to nullptr from the field list.
void CloseOpenFields(TLoadContext& context);

// ---- Styles ----

// The index of the last style whose number in the file equals number; 0 when none.
int32_t FindStyleByNumber(const TStyleList& styles, int32_t number);

// The same answers through a map built once over the list.
class TStyleNumberMap {
 public:
  explicit TStyleNumberMap(const TStyleList& styles);
  int32_t Find(int32_t number) const;

 private:
  std::unordered_map<int32_t, int32_t> index_;
};

// Next-style links (read as file numbers) become list indexes; every style's paragraph
// format gets its own index as its style.
void RemapNextStyles(TLoadContext& context);
// Cuts based-on links that point outside the list, at the style itself or back into the
// chain they came from (based-on -1), so that every chain ends.
void BreakBasedOnCycles(TStyleList& styles);
// Breaks cycles, then resolves the toggle value 129 ("the opposite of the base") of the
// character attributes bold, italic, strike, double strike, small caps, all caps, shadow,
// outline, emboss and engrave, bases before the styles based on them.
void ResolveStyleInheritance(TLoadContext& context);

// ---- Special bookmarks ----

inline constexpr const char* kCursorPosPrefix = "_CursorPos_";
inline constexpr const char* kWritingTargetPrefix = "_WritingTarget_";

// The pictures in the range of the bookmark "_PictureBullets" become the picture bullets of
// the list levels that name them by index; the bookmark and its holder text go.
void ApplyPictureBullets(TLoadContext& context);
// Word documents: the caret position and the writing target kept in bookmark names; the
// bookmarks are removed.
void ReadCaretBookmarks(TLoadContext& context);

// ---- Lists and small conversions ----

// Adds the override number to the document's last list with that id; false when none has it.
bool RegisterListParagraph(TDoc& doc, int32_t listId, int32_t overrideNumber);
// 0: the program's default language; 1-255: the primary language with its default
// sublanguage (+ 1024); anything else unchanged.
int32_t MapWordLanguageId(int32_t language);
// Slashes and backslashes in a path from a document to this system's form: every "\" becomes
// "/" and every run of "/" one "/", in one pass.
std::string NormalizePathSlashes(const std::string& path);

}  // namespace qv
