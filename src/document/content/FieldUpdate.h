// Field evaluation and update: inserting a field, computing the results of the 22 codes the
// program evaluates, writing changed results as undoable steps, updating every field, the
// page-dependent fields of a header or footer while a page is laid out, and the refresh
// after pagination that lays the pages out again once page counts and references are known.
//
// A field of kind 0 shows its result, the text between its two marks. A new result is cut
// at its first carriage return and to 256 characters; an empty one shows "(None)". Results
// are written from the end of the document backwards so that earlier positions stay valid;
// a result that keeps its length and is made of Latin letters and digits is overwritten in
// place, anything else lifts the marks, replaces the text and puts the marks back.
//
// Field instructions come from documents: every instruction is read by the checked parsers
// of the model, numbers are clamped, and no evaluation recurses into another field.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "foundation/DateTime.h"

namespace qv {

// Document flags of field updates (set and cleared directly, never pushed).
inline constexpr int32_t kFlagUseStoredCounts = 26;         // the refresh repaginates
inline constexpr int32_t kFlagPageStoryChanged = 27;        // an edit touched headers/footers
inline constexpr int32_t kFlagPresetResults = 94;           // results come from PresetResult
inline constexpr int32_t kFlagClipUserFields = 95;          // AUTHOR shows the user name
inline constexpr int32_t kFlagPageFieldsRefreshNeeded = 116;
inline constexpr int32_t kFlagWholeDocumentCheck = 117;

// Action kinds and captions of this unit.
inline constexpr uint8_t kInsertFieldAction = 40;
// A field mark step's count of marks before it that puts the mark behind all others at its place.
inline constexpr int32_t kBehindAllMarks = 0x7FFFFFFF;
// A UTF-16 text as the bytes the text steps take.
inline std::string Utf16Bytes(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

inline constexpr uint8_t kUpdateFieldsAction = 41;
inline constexpr uint8_t kRemoveFieldsAction = 42;
inline constexpr uint8_t kSetFieldValuesAction = 50;
inline constexpr uint8_t kInsertFieldCaption = 47;

// Results are cut to this many UTF-16 units.
inline constexpr int32_t kMaxFieldResult = 256;
// Page counts at or above this refresh page fields only after 30 s without commands.
inline constexpr int32_t kLargeDocumentPages = 1000;

// The codes evaluated when all fields are updated, and those that depend on pagination.
TFieldCodeSet EvaluatedFieldCodes();
TFieldCodeSet PageDependentFieldCodes();

// The name of the style a STYLEREF field refers to (the style's display name when the
// document has it, else the name as the instruction gives it).
std::string StyleRefStyleName(TDoc& doc, const TField& field);

// The clock of DATE and TIME fields (tests install a fixed one; nullptr: CurrentDateTime).
using TFieldClock = TDateTime (*)();
TFieldClock SetFieldClock(TFieldClock clock);

// What field updates and link navigation ask of the document window and the header/footer
// editor; the window layer installs it, tests install stand-ins. Without one nothing is
// redrawn and header/footer editing is never active.
class IFieldShell {
 public:
  virtual ~IFieldShell() = default;
  // Leaves header/footer editing (command 7200) when it is active.
  virtual void LeaveHeaderFooterEditing(TDoc& doc) = 0;
  // The edited header or footer is laid out again after a repagination.
  virtual void RefreshHeaderFooterEditing(TDoc& doc) = 0;
  // Brings the document's window to the front.
  virtual void ActivateWindow(TDoc& doc) = 0;
  virtual void Redraw(TDoc& doc) = 0;
};
IFieldShell* FieldShell();
IFieldShell* SetFieldShell(IFieldShell* shell);

// One field whose result changes.
struct TFieldUpdatedValue {
  TField* Field = nullptr;
  std::u16string Text;  // the new result
  TCharFormat Format;   // attributes the new result gets (unset: kept)
  TDocRange Range{};    // the field's range when evaluated
  bool FastReplace = false;
};

// The result of one field as an update would compute it (cut and "(None)" applied), with
// the attributes it would get. Exposed for the dialogs' previews and the tests.
std::u16string EvaluateFieldResult(TDoc& doc, TField& field, TCharFormat* format = nullptr);

// Worker of action 40: a placeholder replaces the selection, the field's marks go around
// it ("a" for NUMWORDS, "?" otherwise); the instruction is the code's field name and, when
// given, " " and the argument. The follow-up computes the result.
bool InsertField(TDoc& doc, int32_t code, const std::u16string* argument, TField*& field);
// Worker of action 41: recomputes the fields of the codes in the range (or the fragment's
// ranges; with neither, the selection) and writes the changed results.
bool UpdateFields(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                  const TFieldCodeSet& codes);
// Paginates, runs action 41 over the whole document (fragment and range nil) with the
// evaluated codes, and paginates again. Nothing when the document has no entries.
void UpdateAllFields(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range);
// The page-dependent fields of a header or footer for one page (pagination's hook).
void UpdatePageFields(TDoc& doc, TField* headerFooter, int32_t pageIndex);
// After pagination: the header/footer fields see the final page counts (the main window's
// timer, print preview and printing call it).
void RefreshPageFields(TDoc& doc);
// The main window's 100 ms tick: refreshes once TickTimerElapsed reports 5000 ms.
void RefreshPageFieldsOnTick(TDoc& doc);
// RefreshPageFields has work (the main window's timer runs meanwhile).
bool PageFieldsRefreshPending(const TDoc& doc);
// The quiet time RefreshPageFieldsOnTick waits for.
inline constexpr uint32_t kPageFieldsQuietMs = 5000;

// Registers the workers of the field, bookmark and hyperlink kinds (29-37, 40-42 and 50)
// and the pagination hook. The arguments of each kind are listed in FieldWorkers.cpp.
void RegisterFieldWorkers();

}  // namespace qv
