// The Footnote & Endnote dialog and the Convert Notes dialog.
//
// The note dialog chooses the kind of note to insert and edits the note settings of
// sections (location, number format, start number, numbering), the custom reference mark and
// the character format of note references, and the scope. It runs in three modes: insert,
// options (no Insert, no custom mark) and section (only the settings, with OK and Cancel).
// The Convert Notes dialog turns all footnotes into endnotes, all endnotes into footnotes,
// or swaps them, as one undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/model/Document.h"
#include "framework/DialogForms.h"

namespace qv {

class TComboBox;
class TEditW;
class TUpDownEdit;

inline constexpr int32_t kNotesHelpContext = 37600;
inline constexpr int32_t kNoteFontHelpContext = 14000;
inline constexpr uint8_t kDefaultCharset = 1;

// Results of ShowFootnoteDialog.
enum TNoteDialogResult : int32_t { ndInsert = 0, ndCancel = 1, ndApply = 2 };

// What the note dialog edits besides the two settings records: the reference formats, the
// custom mark with its font and character set (empty for automatic numbering), and the kind
// (1 footnote, 2 endnote).
struct TNoteDialogOptions {
  TCharFormat FootnoteFormat{};
  TCharFormat EndnoteFormat{};
  std::u16string CustomMark;
  std::string MarkFontName;
  uint8_t MarkCharset = kDefaultCharset;
  uint8_t NoteKind = 1;
};

// The symbol picker: starts at the font and code, answers the chosen code (0: none chosen)
// and may change the font and character set. Installed by the symbol window; without one
// "&Symbol..." picks nothing.
struct TSymbolChoice {
  std::string FontName;
  uint16_t Code = 0;
  uint8_t Charset = kDefaultCharset;
};
using TPickSymbolHook = std::function<bool(TSymbolChoice& choice)>;
TPickSymbolHook SetPickSymbolHook(TPickSymbolHook hook);

// The character format dialog: edits the format, showing the sample text; true on OK.
using TFontFormatDialogHook =
    std::function<bool(TCharFormat& format, const std::string& sample, int32_t helpContext)>;
TFontFormatDialogHook SetFontFormatDialogHook(TFontFormatDialogHook hook);

// The process-wide state: the scope chosen last and the last custom-mark symbol.
int32_t NotesLastScope();
void SetNotesLastScope(int32_t scope);
const TSymbolChoice& LastNoteSymbol();
void ResetNotesDialogState();

class TFootnoteFrm : public TFormEx {
 public:
  // doc may be nullptr in section mode (no Apply-to list, no conversion).
  TFootnoteFrm(TComponent* owner, TDoc* doc, const TNoteSettings& footnotes, const TNoteSettings& endnotes,
               bool optionsMode, bool sectionMode, const TNoteDialogOptions& options);

  // ---- Controls ----
  TRadioButton* FootRadBtn = nullptr;
  TComboBox* FootLocatCmbBx = nullptr;
  TRadioButton* EndRadBtn = nullptr;
  TComboBox* EndLocatCmbBx = nullptr;
  TGroupBox* FormatGrpBx = nullptr;
  TLabel* NumFmtLbl = nullptr;
  TComboBox* NumFmtCmbBx = nullptr;
  TLabel* CustomMarkLbl = nullptr;
  TEditW* CustomMarkEdtW = nullptr;
  TButton* SymbBtn = nullptr;
  TLabel* StartAtLbl = nullptr;
  TUpDownEdit* StartAtUpDnEdt = nullptr;
  TButton* FntBtn = nullptr;
  TLabel* NumberingLbl = nullptr;
  TComboBox* NumberingCmbBx = nullptr;
  TLabel* ApplyLbl = nullptr;
  TComboBox* ApplyCmbBx = nullptr;
  TButton* InsBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TButton* ApplyBtn = nullptr;
  TButton* ConvertBtn = nullptr;

  // ---- State ----
  TDoc* Doc;
  TNoteSettings Foot;
  TNoteSettings End;
  TNoteDialogOptions Options;
  uint8_t Kind = 1;
  bool MarkIsSymbol = false;
  bool Live = false;
  int32_t Result = ndCancel;
  bool OptionsMode;
  bool SectionMode;

  TNoteSettings& Current() { return Kind == 2 ? End : Foot; }
  int32_t ChosenScope();
  // The options as Insert and Apply hand them back (the custom mark filled in).
  TNoteDialogOptions ResultOptions();

  // ---- Handlers ----
  void FillControls();
  void ControlChange(TControl* sender);
  void BtnClick(TControl* sender);

 private:
  void ArrangeRows();
  int32_t startDisplayFormat_ = -1;
};

// Runs the note dialog: ndInsert, ndCancel or ndApply. On Insert or Apply both settings
// records, the options and the kind are copied back; outside section mode the scope too
// (and remembered).
int32_t ShowFootnoteDialog(TDoc* doc, TNoteSettings& footnotes, TNoteSettings& endnotes, bool optionsMode,
                           bool sectionMode, TNoteDialogOptions& options, int32_t& scope);

class TConvertNotesForm : public TStdDlgForm {
 public:
  TConvertNotesForm(TComponent* owner, TDoc& doc);
  TRadioButton* F2ERadBtn = nullptr;
  TRadioButton* E2FRadBtn = nullptr;
  TRadioButton* SwapRadBtn = nullptr;
  TDoc& Doc;
  // The note texts the checked choice converts, in document order.
  std::vector<TField*> NotesToConvert();
};

// Runs the Convert Notes dialog on the document: true when OK was pressed (and the
// conversion, edit action 60, ran).
bool ShowConvertNotesDialog(TDoc& doc);

}  // namespace qv
