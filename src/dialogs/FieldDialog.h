// "Field": inserts one field or changes the fields of the selection. The 25 kinds of the
// insertable-field table, the formatting choices each accepts (case, number format, date or
// time picture, style, bookmark, note), and the instruction built from them: the arguments
// and switches after the field keyword.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/DateFormats.h"
#include "foundation/DateTime.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"

namespace qv {

class TComboBox;
class TDoc;
class TField;

// A new field: the type the caller gives (the list then holds one empty instruction).
inline constexpr int32_t kNewFieldType = 255;

// Option bits of a row (its result kind in the insertable-field table).
enum : int32_t {
  fdbNoCase = 1,
  fdbNumber = 2,
  fdbDate = 4,
  fdbTime = 8,
  fdbStyle = 16,
  fdbSearchFromBottom = 32,
  fdbBookmark = 64,
};
inline constexpr int32_t kFieldDefaultNumbering = 5;  // "Use Default Numbering"

// The choices an instruction is built from.
struct TFieldChoices {
  int32_t Row = 0;
  int32_t CaseItem = 0;    // 0 original case .. 4 title case
  int32_t NumberItem = 0;  // 0 arabic .. 4 upper roman, kFieldDefaultNumbering
  std::string Picture;     // the date or time picture as worded (8-bit)
  std::string Style;       // "" none chosen
  bool FromBottom = false;
  std::string Bookmark;  // "" none chosen
  bool Hyperlink = false;
  bool RelativePosition = false;
  std::string NoteBookmark;  // "" none chosen
  bool NoteFormatted = true;
  bool NoteHyperlink = false;
};

// The row's shown name and description (with its full stop).
std::string FieldRowName(int32_t row);
std::string FieldRowDescription(int32_t row);
// The first row of the field type whose fixed switch the instruction agrees with; -1 when no
// row has the type.
int32_t FieldRowOf(int32_t type, const std::u16string& instruction);
// The instruction of the choices; what the choices leave open (style, bookmark, note
// bookmark) is taken from the instruction the field has.
std::u16string BuildFieldInstruction(const TFieldChoices& choices, const std::u16string& existing);
// The name of the bookmark around the note reference's mark: one that encloses it, else a
// new one, "_Ref" with the lowest free number from 1, added as an undoable step.
std::string EnsureRefBookmark(TDoc& doc, TField& noteReference);
// A note's label in the note lists: the first paragraph of its text (a custom mark in
// brackets in front, a leading symbol dropped), trimmed and cut to 24 characters and "...";
// in the print layout view the page of its reference follows (the document laid out).
std::string FieldNoteLabel(TDoc& doc, TField& noteReference);

class TFieldForm : public TStdDlgForm {
 public:
  // doc: the document the lists come from; type and instructions as ExecuteFieldDialog takes
  // them.
  TFieldForm(TComponent* owner, TDoc& doc, int32_t type, const std::vector<std::u16string>& instructions,
             uint32_t language);
  TListBox* FieldLstBx = nullptr;
  TLabel* Desc2Lbl = nullptr;
  TGroupBox* FormatGrpBx = nullptr;
  TListBox* CaseLstBx = nullptr;
  TLabel* NumFmtLbl = nullptr;
  TListBox* NumFmtLstBx = nullptr;
  TLabel* DateFmtLbl = nullptr;
  TListBox* DateFmtLstBx = nullptr;
  TLabel* TimeFmtLbl = nullptr;
  TListBox* TimeFmtLstBx = nullptr;
  TLabel* StyleLbl = nullptr;
  TListBox* StyleLstBx = nullptr;
  TPanel* SearchPagePanel = nullptr;
  TRadioButton* SearchFromTopRadBtn = nullptr;
  TRadioButton* SearchFromBottomRadBtn = nullptr;
  TLabel* BookmarkLbl = nullptr;
  TListBox* BookmarkLstBx = nullptr;
  TCheckBox* HyperlinkChkBx = nullptr;
  TCheckBox* RelPosChkBx = nullptr;
  TPanel* NoteRefPanel = nullptr;
  TComboBox* NoteRefCmbBx = nullptr;
  TCheckBox* NoteRefInsFormattedChkBx = nullptr;
  TCheckBox* NoteRefInsHLinkChkBx = nullptr;
  TLabel* WhichNoteLbl = nullptr;
  TListBox* FootnoteLstBx = nullptr;
  TListBox* EndnoteLstBx = nullptr;

  TDoc& Doc;
  int32_t Type;
  std::vector<std::u16string> Instructions;
  uint32_t Language;
  TDateTime SampleTime;
  std::vector<TField*> Footnotes;  // the references, in list order
  std::vector<TField*> Endnotes;
  bool NumberFormatClicked = false;

  int32_t Row() const;
  int32_t Bits() const;
  // The visibility, the number-format items, the OK button and the samples of the row.
  void FieldLstBxClick(TControl* sender);
  void ReadExistingFields();
  TFieldChoices Choices() const;
  // Every instruction of the list rebuilt (note bookmarks made as needed).
  void ApplyChoices();
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
  void DateItemDraw(TListBox* list, int32_t index, const TRect& rect);

 private:
  void LayOut();
  TDateTime SampleFor(int32_t row) const;
};

// Runs the dialog: on OK the type is the chosen row's and every instruction rebuilt; the
// chosen row is remembered for the next opening.
bool ExecuteFieldDialog(TDoc& doc, int32_t& type, std::vector<std::u16string>& instructions, uint32_t language);
// The remembered row (for the tests: put back afterwards).
int32_t& LastFieldDialogRow();

}  // namespace qv
