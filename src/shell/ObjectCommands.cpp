// The handler of the object commands (ids 15000 to 17999), first part: pictures and
// horizontal lines, document templates, applying the Format Brush, columns, section breaks
// and the Sections panel, page numbers and the Format Palette. The table and
// formatting-search ids from 15900 on are TableCommands.cpp.
#include <algorithm>
#include <exception>
#include <memory>

#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/Sections.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "docwindow/DocForm.h"
#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "shell/CommandManager.h"
#include "shell/FormatCommands.h"
#include "shell/ObjectCommandsInternal.h"

namespace qv {

namespace {

// The kObjAct numbers are the action kinds given to PerformAction, which makes the change to the
// document; the numbers further down are commands run through the manager.
constexpr uint8_t kObjActDelete = 16;
constexpr uint8_t kObjActFormatPictures = 23;
constexpr uint8_t kObjActApplyBrush = 4;
constexpr uint8_t kObjActSectionBreak = 43;
constexpr uint8_t kObjActMergeSections = 45;
constexpr uint8_t kObjActPageNumbers = 47;
constexpr uint8_t kObjActReduceColors = 56;
// Pictures and horizontal lines are formatted by the same action kind, 23, so the caption for
// lines has to come from CaptionOverride.
constexpr uint8_t kHorizontalLineCaption = 66;
constexpr uint8_t kDeleteSectionCaption = 20;
constexpr uint16_t kDeleteSectionFlags = 0x1080;
constexpr int32_t kObjCmdCloseHeaderFooter = 7200;
constexpr int32_t kObjCmdCopy = 3340;
constexpr int32_t kObjCmdMouseModeOff = 700;
constexpr int32_t kObjCmdShowControlBoard = 6500;
constexpr int32_t kSectionsPage = 3;

// The commands on the Sections panel run this before they use a section pointer.
// DeleteHighlightedSection, which looks one up earlier as a guard, fetches it again afterwards.
void EndHeaderFooterBeforeSectionCommand(TDoc& doc, TCommandManager& manager) {
  if (doc.IsHeaderFooterEdited()) manager.ExecuteCommand(kObjCmdCloseHeaderFooter);
}

// The section highlighted in the Sections panel (its list holds the document's sections in
// order); nullptr when none is.
TSection* PanelHighlightedSection(TDoc& doc, int32_t offset = 0) {
  // The index is rebuilt first because SectionCount and SectionAt are read below. The offset picks
  // a neighbour: with three sections and the third highlighted (index 2), offset 1 asks for 3 and
  // gives nullptr, while offset -1 gives the section at index 1.
  doc.RebuildSectionIndex();
  const int32_t index = CommandPanels().SelectedSection();
  if (index < 0) return nullptr;
  const int32_t wanted = index + offset;
  return wanted >= 0 && wanted < doc.SectionCount() ? doc.SectionAt(wanted) : nullptr;
}

// The pictures (rules false) or horizontal lines inside the selection become the selection.
void SelectObjectsInSelection(TDoc& doc, bool rules) {
  TPooledFragment ranges;
  // The fragment comes from a pool, so it is emptied before ranges are collected in it. When no
  // object of the kind is found, selection and caret stay as they were.
  ranges->SetCount(0);
  if (ObjectsInSelection(doc, nullptr, ranges.get(), rules ? okRules : okObjects) == 0) return;
  NormalizeSelectionFragment(doc, *ranges);
  doc.Selection->Assign(*ranges);
  UpdateCurrentFormats(doc);
  // The old caret may lie outside the new ranges. It then goes to the start of the first range,
  // and the anchor follows so that both ends agree.
  if (!InSelection(doc, doc.Caret)) {
    doc.Caret = doc.Selection->Range(0).Start;
    doc.Anchor = doc.Caret;
  }
  if (doc.Window) doc.Window->Repaint();
}

// Picture format (15000) and Horizontal line format (15110).
void FormatObjects(TDoc& doc, bool rules) {
  std::vector<TDocObject*> objects;
  ObjectsInSelection(doc, &objects, nullptr, rules ? okRules : okObjects);
  if (objects.empty()) return;
  // The object at the caret is moved to the front and the others keep their order: for A, B, C
  // with the caret at C the result is C, A, B. The front object matters because its parameters are
  // the ones the horizontal line dialog starts from.
  if (TDocObject* atCaret = ObjectAt(doc, doc.Caret)) {
    const auto it = std::find(objects.begin(), objects.end(), atCaret);
    if (it != objects.end()) std::rotate(objects.begin(), it, it + 1);
  }
  // Copies of the formats, in the same order as objects: params[i] belongs to objects[i]. The
  // rotation above must therefore come before this loop. The dialogs get the copies, and the
  // document is changed by the action at the end.
  std::vector<TDocObjFormatParams> params;
  params.reserve(objects.size());
  for (TDocObject* object : objects) params.push_back(object->Format);
  IFormatCommandServices& services = FormatCommandServices();
  if (!rules) {
    if (!services.ExecutePictureFormatDialog(doc, objects, params)) return;
  } else {
    // The widest text area among the sections concerned, passed to the line dialog. A page 12240
    // wide with margins of 1800 on both sides gives 8640. A section reached through two selection
    // ranges is listed twice, which does not alter the maximum; with no section the width stays 0.
    int32_t width = 0;
    std::vector<TSection*> sections;
    if (doc.HasSelection()) {
      for (int32_t r = 0; r < doc.Selection->Count(); ++r)
        for (TSection* s : doc.SectionsInParagraphRange(doc.Selection->Range(r))) sections.push_back(s);
    } else if (TSection* s = doc.PageSetupSectionOf(doc.Caret.Par)) {
      sections.push_back(s);
    }
    for (const TSection* s : sections)
      width = std::max(width, s->PageSetup.PageWidth - s->PageSetup.MarginLeft - s->PageSetup.MarginRight);
    if (!services.ExecuteHorizontalLineDialog(params.front(), width)) return;
    // The line dialog edits one set of parameters, so its result is copied to the other lines and
    // they end up with the same format.
    for (size_t i = 1; i < params.size(); ++i) params[i] = params.front();
    doc.CaptionOverride = kHorizontalLineCaption;
  }
  doc.PerformAction(kObjActFormatPictures, TActionArgs().Add(&params).Add(&objects));
  // Puts the neutral value back so that the caption for lines does not carry over to the next
  // action. On the picture path nothing was overridden.
  doc.CaptionOverride = 255;
}

void DeleteObjectsInSelection(TDoc& doc, TCommandManager& manager, bool rules) {
  TFlagScope flags(doc);
  // The selection passes through an intermediate state here, so its repainting is held back until
  // the flag scope ends.
  flags.On(dfNoSelectionRepaint);
  manager.ExecuteCommand(rules ? 15115 : 15045);
  if (!doc.HasSelection()) return;
  TCompoundFragment* selection = doc.Selection;
  // The range to delete travels in the selection fragment; the empty positions and the zero flags
  // just fill the remaining argument places. They are passed by address, so they have to outlive
  // the call.
  const TDocPos none{};
  const uint16_t deleteFlags = 0;
  doc.PerformAction(kObjActDelete, TActionArgs().Add(selection).Add(&none).Add(&none).Add(&deleteFlags));
}

void MergeSectionPair(TDoc& doc, TSection* mergedAway, TSection* kept) {
  // Callers pass lookup results unchecked. Merging the first section with its previous one arrives
  // here with a null section, and a caret in the middle of a section arrives with the same section
  // twice; both do nothing.
  if (!mergedAway || !kept || mergedAway == kept) return;
  doc.PerformAction(kObjActMergeSections, TActionArgs().Add(mergedAway).Add(kept));
}

// The values shown are those of the section the change goes to: the edited header's or
// footer's page section, else the selection's first.
void EditPageNumberFormat(TDoc& doc) {
  doc.RebuildSectionIndex();
  const int32_t par = doc.HasSelection() ? SelectionFirstParagraph(doc) : doc.Caret.Par;
  TSection* section = doc.IsHeaderFooterEdited() ? EditedPageSection(doc) : nullptr;
  if (!section) section = doc.SectionOfParagraph(par);
  if (!section) return;
  TPageNumbering numbering;
  numbering.Format = section->PageNumberFormat;
  numbering.Start = section->PageNumberStart;
  // Kept for comparison: confirming the dialog without a change performs no action.
  const TPageNumbering before = numbering;
  if (!FormatCommandServices().ExecutePageNumberFormatDialog(numbering) || numbering == before) return;
  doc.PerformAction(kObjActPageNumbers, TActionArgs().Add(&numbering));
}

void GoToPanelSection(TDoc& doc, TCommandManager& manager, int32_t id) {
  EndHeaderFooterBeforeSectionCommand(doc, manager);
  TSection* section = PanelHighlightedSection(doc);
  if (!section) return;
  const bool inside = doc.Caret.Par >= section->FirstPar && doc.Caret.Par <= section->LastPar;
  // With the caret already inside the section, 15660 just gives the focus back to the document.
  // 15675 goes to the start of the section in that case too.
  if (id != 15660 || !inside) {
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    if (doc.HasSelection()) CollapseSelection(doc, 0);
    MoveCaretTo(doc, section->FirstPar, 0, 0, -1);
  }
  FormatCommandServices().FocusDocumentWindow(doc);
}

void SelectPanelSection(TDoc& doc, TCommandManager& manager) {
  EndHeaderFooterBeforeSectionCommand(doc, manager);
  TSection* section = PanelHighlightedSection(doc);
  if (!section) return;
  {
    // The inner block ends the flag scope before Repaint is called. If the scope lasted longer,
    // dfNoPaint would still be set when the finished selection is to be drawn.
    TFlagScope flags(doc);
    flags.On(dfNoPaint);
    flags.On(dfNoSelectionRepaint);
    MoveCaretTo(doc, section->FirstPar, 0, 0, -1);
    // Covers the section from offset 0 of its first paragraph to the full length of its last one.
    SetSelection(doc, section->FirstPar, 0, section->LastPar, doc.ParLength(section->LastPar), 0);
  }
  if (doc.Window) doc.Window->Repaint();
  MoveCaretToSelectionStart(doc);
  FormatCommandServices().FocusDocumentWindow(doc);
}

}  // namespace

// Delete section (15664): one hand-built undo operation inside a sensitive operation. A
// failure undoes what ran, last first, and ends the sensitive scope normally before the
// exception goes on; a step whose undo fails leaves the scope open for the application's
// handler.
void DeleteHighlightedSection(TDoc& doc, TCommandManager& manager) {
  TSection* section = PanelHighlightedSection(doc);
  // This first lookup is just a guard: with nothing highlighted, the function returns before
  // header or footer editing is closed.
  if (!section) return;
  EndHeaderFooterBeforeSectionCommand(doc, manager);
  doc.RebuildSectionIndex();
  const int32_t index = CommandPanels().SelectedSection();
  // A document's sole section cannot be deleted. The index is read and checked again because the
  // command run above may have changed the state.
  if (index < 0 || index >= doc.SectionCount() || doc.SectionCount() < 2) return;
  section = doc.SectionAt(index);
  const bool last = index == doc.SectionCount() - 1;
  // A failure caught inside the sensitive scope is raised again once the scope has ended.
  std::exception_ptr failure;
  {
    TSensitiveOperation sensitive(doc);
    // This function owns the operation until CommitOperation takes it; the paths that do not
    // commit delete it.
    auto* operation = new TOperation(doc, kDeleteSectionCaption);
    doc.BeginOperation(operation);
    // Taken after BeginOperation, so it counts the operation just opened. If the stack was empty,
    // depth is 1, and the failure path ends operations while the count is at least 1, which closes
    // nested ones and this one.
    const int32_t depth = doc.OperationStack.Count();
    try {
      TDocPos start{section->FirstPar, 0, 0, 0};
      int32_t endPar = section->LastPar;
      // The last section has no following one, so the paragraph that ends the previous section is
      // deleted with it. Take sections 0 to 4 and 5 to 7: before is 4, the inserted break splits
      // paragraph 4, its tail becomes 5 and the last section moves to 6 to 8. The range is then 5
      // to 8, and paragraphs 0 to 4 stay.
      if (last) {
        TSection* previous = doc.SectionAt(index - 1);
        const int32_t before = section->FirstPar - 1;
        // The position before the last character of the paragraph, or 0 when the paragraph is
        // empty.
        const int32_t mark = std::max(doc.ParLength(before) - 1, 0);
        if (doc.HasSelection()) CollapseSelection(doc, 0);
        MoveCaretTo(doc, before, mark, 0, -1);
        UpdateTypingFormat(doc, TDocPos{before, mark, 0, 0}, true);
        InsertTypedText(doc, "\r\n", 0);
        ++endPar;
        // The inserted paragraph shifted the section bounds, so the index is rebuilt before the
        // two sections exchange their formatting. The exchange is a sub-operation, which lets undo
        // reverse it with the rest.
        doc.RebuildSectionIndex();
        auto* exchange = new TExchangeSectFormattingOperation(doc, section, previous);
        doc.AddSubOperation(exchange);
        start.Par = before + 1;
      }
      // The length is read after the insertion, when endPar already counts the added paragraph.
      const TDocPos end{endPar, doc.ParLength(endPar), 0, 0};
      if (TestHookBeforeSectionDelete()) TestHookBeforeSectionDelete()();
      DeleteFragment(doc, nullptr, start, end, kDeleteSectionFlags);
      doc.EndOperation();
      TPostActions& post = doc.CurrentPostActions();
      // The caret and selection left by the deletion are stored before the post actions are
      // applied.
      post.Caret = doc.Caret;
      post.Selection->Assign(*doc.Selection);
      doc.ApplyPostActions();
    } catch (...) {
      while (doc.OperationStack.Count() >= depth) doc.EndOperation();
      // An undo that fails escapes here, leaving the sensitive scope raised.
      for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
      // The state from before the command lives inside the operation, so it has to be read before
      // the operation is deleted.
      const TDocPos caretBefore = operation->CaretBefore;
      doc.Selection->Assign(*operation->SelectionBefore);
      doc.Caret = caretBefore;
      delete operation;
      doc.RebuildSectionIndex();
      // The exception is stored, not thrown from here, so that the sensitive scope ends by leaving
      // its block normally.
      failure = std::current_exception();
    }
    if (!failure) {
      // An operation without steps, or one in a document flagged as having no window, is dropped
      // and adds nothing to undo.
      if (operation->IsEmpty() || doc.Flag(dfNoWindow))
        delete operation;
      else
        doc.CommitOperation(operation);
    }
  }
  if (failure) std::rethrow_exception(failure);
  PlayEventSound(2300);
  FormatCommandServices().FocusDocumentWindow(doc);
}

std::function<void()>& TestHookBeforeSectionDelete() {
  // Returned by reference so that a test can assign it. An empty function tests as false, and the
  // call is then skipped.
  static std::function<void()> hook;
  return hook;
}

namespace {

// Dispatch goes in stages whose order matters. Ids from 15900 go to the table half, even without a
// document; the commands that need no document come next; then the null check; and after it the id
// ranges and the switch, which use the document freely.
class TObjectCommands final : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager& manager) override {
    TDoc* doc = manager.GetTargetDoc();
    if (doc) TickEditingTime(*doc);
    struct TRefresh {
      // Runs from the destructor, so the interface is refreshed on the early returns and after an
      // exception as well.
      ~TRefresh() { CommandShell().InvalidateUI(); }
    } refresh;
    if (id >= 15900) {
      ExecuteTableCommand(id, doc, manager);
      return;
    }
    IFormatCommandServices& services = FormatCommandServices();
    // The Format Palette commands and the template dialog need no document.
    switch (id) {
      case 15800: services.AddPaletteItem(); return;
      case 15811: case 15812: case 15813: case 15814: services.EditPaletteItem(id); return;
      case 15820: services.DeletePaletteItem(); return;
      case 15825: services.RestorePaletteDefaults(); return;
      case 15830:
        // Mouse mode 2 is Format Brush mode, so the command works as a switch: it turns the mode
        // off, or loads the brush from the highlighted palette item. The load call takes the
        // item's index plus one, so index 0 is passed as 1.
        if (CommandShell().MouseMode() == 2)
          manager.ExecuteCommand(kObjCmdMouseModeOff);
        else
          services.LoadFormatBrushFromPalette(services.HighlightedPaletteItem() + 1);
        return;
      case 15835: services.ApplyPaletteItem(services.HighlightedPaletteItem() + 1); return;
      case 15640: services.OpenCommandControl(15640); return;
      default: break;
    }
    if (!doc) return;
    if (id >= 15050 && id <= 15057) {
      // The offset in the id block is the argument: 15053 gives 3.
      const int32_t n = id - 15050;
      doc->PerformAction(kObjActReduceColors, TActionArgs().Add(&n));
      return;
    }
    if (id >= 15650 && id <= 15653) {
      // A copy, because the action gets its address and may move the document's own caret while it
      // runs.
      const TDocPos caret = doc->Caret;
      const uint8_t kind = static_cast<uint8_t>(id - 15650);
      doc->PerformAction(kObjActSectionBreak, TActionArgs().Add(&caret).Add(&kind));
      // The Sections page keeps showing the section highlighted in its list.
      if (services.SectionsPanelCurrent())
        if (TSection* highlighted = PanelHighlightedSection(*doc)) services.RememberPanelSection(*doc, highlighted);
      return;
    }
    switch (id) {
      case 15000: FormatObjects(*doc, false); return;
      case 15110: FormatObjects(*doc, true); return;
      case 15045: SelectObjectsInSelection(*doc, false); return;
      case 15115: SelectObjectsInSelection(*doc, true); return;
      // Copies just the pictures of the selection. The selection is narrowed by 15045, copied, and
      // put back from the saved fragment. The current formats are updated at the end because the
      // narrowing had changed them.
      case 15046: {
        TFlagScope flags(*doc);
        flags.On(dfNoSelectionRepaint);
        TPooledFragment saved;
        saved->Assign(*doc->Selection);
        const TDocPos caret = doc->Caret;
        manager.ExecuteCommand(15045);
        manager.ExecuteCommand(kObjCmdCopy);
        doc->Selection->Assign(*saved);
        doc->Caret = caret;
        UpdateCurrentFormats(*doc);
        return;
      }
      case 15047: DeleteObjectsInSelection(*doc, manager, false); return;
      case 15120: DeleteObjectsInSelection(*doc, manager, true); return;
      case 15500: services.ExecuteApplyTemplateDialog(*doc); return;
      case 15550:
        doc->PerformAction(kObjActApplyBrush, TActionArgs());
        // While a palette item is being applied the selection is kept; otherwise it collapses
        // after the brush.
        if (!(manager.Flags() & cmfApplyingPaletteItem)) {
          if (doc->HasSelection()) CollapseSelection(*doc, 0);
          MoveCaretTo(*doc, doc->Caret.Par, doc->Caret.Offset, 0, -1);
        }
        PlayEventSound(10080);
        return;
      case 15600: services.ShowColumnsDialog(*doc); return;
      case 15641:
      case 15642: {
        // The caret paragraph ends its section; the paragraph after it starts the next one.
        doc->RebuildSectionIndex();
        const int32_t next = doc->Caret.Par + 1;
        if (next >= doc->ParCount()) return;
        TSection* here = doc->SectionOfParagraph(doc->Caret.Par);
        TSection* following = doc->SectionOfParagraph(next);
        // Both ids join the same two sections and differ in which one is kept: the caret's for
        // 15641, the following one for 15642. Unless the caret is in the last paragraph of its
        // section, here and following are equal and nothing is merged.
        if (id == 15641)
          MergeSectionPair(*doc, following, here);
        else
          MergeSectionPair(*doc, here, following);
        return;
      }
      case 15643: {
        // Command 6500 switches the Control Board: it runs only while the board is hidden.
        doc->RebuildSectionIndex();
        if (TSection* section = doc->SectionOfParagraph(doc->Caret.Par)) services.RememberPanelSection(*doc, section);
        if (!Options().View.ControlBoard) manager.ExecuteCommand(kObjCmdShowControlBoard);
        services.ShowControlBoardPage(kSectionsPage);
        return;
      }
      case 15660:
      case 15675:
        GoToPanelSection(*doc, manager, id);
        return;
      case 15661: SelectPanelSection(*doc, manager); return;
      case 15662:
        EndHeaderFooterBeforeSectionCommand(*doc, manager);
        MergeSectionPair(*doc, PanelHighlightedSection(*doc), PanelHighlightedSection(*doc, -1));
        return;
      case 15663:
        EndHeaderFooterBeforeSectionCommand(*doc, manager);
        MergeSectionPair(*doc, PanelHighlightedSection(*doc), PanelHighlightedSection(*doc, 1));
        return;
      case 15664: DeleteHighlightedSection(*doc, manager); return;
      case 15700: EditPageNumberFormat(*doc); return;
      case 15750: InsertPageNumbers(*doc); return;
      default: return;
    }
  }
};

}  // namespace

ICommandBlockHandler& ObjectCommandHandler() {
  // One handler for the whole run, at a fixed address; UninstallFormatCommands compares against
  // that address.
  static TObjectCommands handler;
  return handler;
}

void InstallFormatCommands() {
  RegisterCommandBlockHandler(9000, &ParagraphCommandHandler());
  RegisterCommandBlockHandler(12000, &FontCommandHandler());
  RegisterCommandBlockHandler(15000, &ObjectCommandHandler());
}

void UninstallFormatCommands() {
  // A block is cleared only while it still holds this module's handler, so a handler registered
  // later by other code is left in place.
  if (CommandBlockHandler(9000) == &ParagraphCommandHandler()) RegisterCommandBlockHandler(9000, nullptr);
  if (CommandBlockHandler(12000) == &FontCommandHandler()) RegisterCommandBlockHandler(12000, nullptr);
  if (CommandBlockHandler(15000) == &ObjectCommandHandler()) RegisterCommandBlockHandler(15000, nullptr);
}

namespace {
IFormatCommandServices*& InstalledFormatServices() {
  // The reference lets SetFormatCommandServices assign the pointer. The services object is not
  // owned here and has to stay alive while it is installed.
  static IFormatCommandServices* services = nullptr;
  return services;
}
}  // namespace

void IFormatCommandServices::FocusDocumentWindow(TDoc& doc) {
  // The cast gives nullptr for a document without a window, or with one that is not a TDocForm;
  // the call then does nothing.
  if (auto* form = dynamic_cast<TDocForm*>(doc.Window); form && form->CanFocus()) form->SetFocus();
}

IFormatCommandServices& FormatCommandServices() {
  // A plain instance of the base class answers while nothing is installed, so callers need no null
  // check.
  static IFormatCommandServices standIns;
  IFormatCommandServices* installed = InstalledFormatServices();
  return installed ? *installed : standIns;
}

IFormatCommandServices* SetFormatCommandServices(IFormatCommandServices* services) {
  // The previous pointer is returned so that a caller can put it back later. Passing nullptr
  // returns to the base class instance.
  IFormatCommandServices* previous = InstalledFormatServices();
  InstalledFormatServices() = services;
  return previous;
}

}  // namespace qv
