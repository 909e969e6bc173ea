// The handlers of the formatting commands: paragraphs, lists and styles (ids 9000 to 11999),
// fonts (12000 to 14999), and pictures, sections, the Format Palette and tables (15000 to
// 17999), with the dialogs and panels they reach. The dialogs and panels are installed by
// their own areas; until then the stand-ins answer Cancel and show nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Formats.h"
#include "document/model/TableRow.h"
#include "shell/CommandShell.h"

namespace qv {

class TAutoList;
class TCompoundFragment;
class TDoc;
class TDocObject;
class TDocObjFormatParams;
class TFormatStyleListInfo;
class TSection;
struct TDocRange;
struct TPageNumbering;

// What the Insert Table dialog is given and answers.
struct TInsertTableRequest {
  TDoc* Doc = nullptr;            // the document whose selection is converted
  bool ConvertMode = false;       // a selection is converted ("Convert Text to Table")
  int32_t Columns = 0;            // 1 to 63
  int32_t Rows = 0;               // 1 to 16384 (insert mode only)
  int32_t Separator = 2;          // proposed and chosen: 2 paragraph marks, 9 tabs, 44 commas,
                                  // else the "Other" character
  bool DefaultPropertiesEnabled = true;
  bool RestoreEnabled = false;
  bool EditDefaultChosen = false;  // the "Edit" item of "Default Properties" was chosen
};

// The dialogs, panels and bars the formatting commands open. Each answers true for OK.
class IFormatCommandServices {
 public:
  virtual ~IFormatCommandServices() = default;

  // ---- Paragraph, font and style dialogs ----
  // kind: 0 plain, 1 find/replace, 2 the selection holds headings, 3 Format Brush.
  virtual bool ExecuteParagraphFormatDialog(TDoc& doc, TParFormat& format, int32_t kind, int32_t helpContext) {
    (void)doc, (void)format, (void)kind, (void)helpContext;
    return false;
  }
  virtual bool ExecuteFontFormatDialog(TDoc& doc, TCharFormat& format, bool formatBrush, int32_t helpContext) {
    (void)doc, (void)format, (void)formatBrush, (void)helpContext;
    return false;
  }
  // A percentage other than 100.
  virtual bool ExecuteScaleFontDialog(int32_t& percent) {
    (void)percent;
    return false;
  }
  virtual bool ChooseLanguage(int32_t& language, const std::string& caption, int32_t helpContext) {
    (void)language, (void)caption, (void)helpContext;
    return false;
  }
  virtual void ExecuteDefaultLanguageDialog() {}
  virtual bool EditStyleList(TDoc& doc, TFormatStyleListInfo& info) {
    (void)doc, (void)info;
    return false;
  }
  // The style name dialog on the find form's search (replace false) or replace style.
  virtual void EditFindStyleName(bool replace) { (void)replace; }
  // The find form's search or replace formats and languages (kind 0 paragraph, 1 font,
  // 2 language); the find form arranges its controls afterwards.
  virtual void EditFindFormat(int32_t kind, bool replace) { (void)kind, (void)replace; }
  // The bullet symbol (picture false) or bullet picture chooser for a level of the list.
  virtual bool ChooseBullet(TDoc& doc, TAutoList& list, int32_t level, bool picture) {
    (void)doc, (void)list, (void)level, (void)picture;
    return false;
  }

  // ---- Panels ----
  virtual void SelectListParagraphs(TDoc& doc) { (void)doc; }
  virtual void ExecuteStyleCommand(int32_t id) { (void)id; }
  virtual void DeleteSelectedStyle() {}
  virtual void SelectStyleParagraphs() {}
  virtual void RemoveListHighlight() {}
  // The document's window takes the focus (when it can).
  virtual void FocusDocumentWindow(TDoc& doc);
  // The Control Board's current panel is Sections.
  virtual bool SectionsPanelCurrent() const { return false; }
  // Shows the Control Board at a panel (3 Sections).
  virtual void ShowControlBoardPage(int32_t page) { (void)page; }
  // What a document remembers for the Control Board's pages, so that switching documents
  // shows each its own: the section the Sections page shows (Section properties, the section
  // break kinds), the style the Styles page highlights (Update highlighted style), and the
  // range of the table that the Table command selected.
  virtual void RememberPanelSection(TDoc& doc, TSection* section) { (void)doc, (void)section; }
  virtual void RememberPanelStyle(TDoc& doc, int32_t style) { (void)doc, (void)style; }
  virtual void RememberSelectedTable(TDoc& doc, const TDocRange& range) { (void)doc, (void)range; }
  // The Format Palette: the highlighted item's list index (-1 none) and its calls.
  virtual int32_t HighlightedPaletteItem() const { return -1; }
  virtual void AddPaletteItem() {}
  virtual void EditPaletteItem(int32_t id) { (void)id; }
  virtual void DeletePaletteItem() {}
  virtual void RestorePaletteDefaults() {}
  virtual void ApplyPaletteItem(int32_t item) { (void)item; }
  virtual void LoadFormatBrushFromPalette(int32_t item) { (void)item; }
  // The command-bar band opens the control or drop-down of a command (when it is shown).
  virtual void OpenCommandControl(int32_t id) { (void)id; }

  // ---- Pictures, sections and pages ----
  virtual bool ExecutePictureFormatDialog(TDoc& doc, const std::vector<TDocObject*>& objects,
                                          std::vector<TDocObjFormatParams>& params) {
    (void)doc, (void)objects, (void)params;
    return false;
  }
  // Edits a line's parameters for the width available (twips).
  virtual bool ExecuteHorizontalLineDialog(TDocObjFormatParams& params, int32_t width) {
    (void)params, (void)width;
    return false;
  }
  virtual void ExecuteApplyTemplateDialog(TDoc& doc) { (void)doc; }
  virtual void ShowColumnsDialog(TDoc& doc) { (void)doc; }
  virtual bool ExecutePageNumberFormatDialog(TPageNumbering& numbering) {
    (void)numbering;
    return false;
  }

  // ---- Tables ----
  virtual bool ExecuteInsertTableDialog(TInsertTableRequest& request) {
    (void)request;
    return false;
  }
  virtual bool ExecuteInsertCellsDialog(bool& down) {
    (void)down;
    return false;
  }
  virtual bool ExecuteDeleteCellsDialog(bool& left) {
    (void)left;
    return false;
  }
  // Columns and rows limited to maximum; the rows holding the document's selected cells
  // must keep room for the new cells.
  virtual bool ExecuteSplitCellsDialog(TDoc& doc, int32_t& columns, int32_t& rows, int32_t maximum) {
    (void)doc, (void)columns, (void)rows, (void)maximum;
    return false;
  }
  // The separator: 2 paragraph marks, 9 tabs, 44 commas, else the "Other" character.
  virtual bool ExecuteTableToTextDialog(int32_t& separator) {
    (void)separator;
    return false;
  }
  // The dialog edits the row formats (one per row of the table).
  virtual bool ExecuteTablePropertiesDialog(TDoc& doc, std::vector<TRowFormat>& rows) {
    (void)doc, (void)rows;
    return false;
  }
};
IFormatCommandServices& FormatCommandServices();
// nullptr puts the stand-ins back; gives the previous one (nullptr for the stand-ins).
IFormatCommandServices* SetFormatCommandServices(IFormatCommandServices* services);

ICommandBlockHandler& ParagraphCommandHandler();
ICommandBlockHandler& FontCommandHandler();
ICommandBlockHandler& ObjectCommandHandler();

// The compare-formatting state of a document: 0 idle, 1 waiting for a selection, 2 the first
// fragment chosen, 3 both chosen (their fragments kept with the state).
uint8_t CompareFormattingState(const TDoc& doc);
// The fragment of the state (0 first, 1 second), nullptr before the first use.
const TCompoundFragment* CompareFormattingFragment(const TDoc& doc, int32_t index);
// Forgets the state kept for a document that goes away.
void ForgetCompareFormatting(const TDoc& doc);

// The default-table document: opened, made or activated, given a 10 x 10 table when it has
// none, its first table selected and its history dropped.
void EditDefaultTable();

// Registers the three handlers with the command manager; UninstallFormatCommands undoes it.
void InstallFormatCommands();
void UninstallFormatCommands();

}  // namespace qv
