// TSectionPanel: the list, the report, the refresh and the report's link actions.
#include "panels/SectionPanel.h"

#include <algorithm>
#include <memory>

#include "document/content/Notes.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextInput.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Pagination.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/ListBoxes.h"
#include "framework/Menus.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "panels/HyperBox.h"
#include "panels/SectionReport.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/EditFileCommands.h"
#include "shell/EnlargedPreview.h"
#include "shell/FormatCommands.h"
#include "shell/InsertCommands.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

constexpr int32_t kGoToSection = 15660;          // go to the highlighted section
constexpr int32_t kGoToSectionList = 15675;      // the list's double click
constexpr int32_t kExpandAll = 6590, kCollapseAll = 6591;
constexpr uint8_t kHeaderFooterOperation = 51;   // the operation's caption: "Header & Footer"
// This number goes to PerformAction, while the equal 44 below goes to ShowOptionalMessage. The two
// are independent and must not be merged into one constant.
constexpr uint8_t kSameAsPreviousAction = 44;    // the edited header/footer's own copy
constexpr uint8_t kPreviewQuestion = 44;         // optional message: preview an unused header
constexpr int32_t kSectionFingerCursor = 20, kSectionArrowCursor = 1;
// One bit per report group: with six groups 1u << 6 is 64, less 1 is 63. The mask is stored as a
// uint8_t, so it has room for eight groups at most.
constexpr uint32_t kAllGroups = (1u << kSectionReportGroups) - 1;

const char* const kKindNames[kHeaderFooterSlots] = {"Even Page header", "Odd Page header", "Even Page footer",
                                                    "Odd Page footer",  "First Page header", "First Page footer"};

std::string KindWord(int32_t slot) { return IsHeaderSlot(slot) ? "header" : "footer"; }

// Fills the first "%s" and leaves later ones alone, so a text with two placeholders takes two
// nested calls. A text without a placeholder comes back unchanged.
std::string Format1(std::string text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Works like Format1 for "%d". The number is written in plain decimal, and again one call fills
// one placeholder.
std::string FormatD(std::string text, int32_t value) {
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

// LastPar belongs to the section, so the range runs from offset 0 of the first paragraph to the
// full length of the last one.
TDocRange SectionRange(TDoc& doc, const TSection& section) {
  TDocRange range{};
  range.Start = {section.FirstPar, 0};
  range.End = {section.LastPar, doc.ParLength(section.LastPar)};
  return range;
}

// The first laid-out page of the section whose header or footer is the field (-1 none).
int32_t PageOfSectionUsing(TDoc& doc, const TSection& section, const TField* field) {
  // Pages are tried in order and the first match wins. This relies on a current layout, which is
  // why HeaderFooterAction paginates before it asks.
  for (int32_t p = 0; p < LaidOutPages(doc); ++p) {
    const TPage* page = PageAt(doc, p);
    if (!page || (page->HeaderField != field && page->FooterField != field)) continue;
    TDocPos start{};
    // A later section can inherit the same field, so a field match alone does not prove the page
    // is the section's. The paragraph that starts the page body decides: for a section of
    // paragraphs 10 to 20, a page starting in paragraph 9 is passed over. If the layout cannot
    // give that start, the field match is enough.
    if (IDocLayout* layout = DocLayout(); layout && layout->PageBodyStart(doc, p, start)) {
      if (start.Par < section.FirstPar || start.Par > section.LastPar) continue;
    }
    return p;
  }
  return -1;
}

// The body runs as one undoable operation; false when it changed nothing.
template <class F>
bool RunOperation(TDoc& doc, F&& body) {
  // The operation is owned here until CommitOperation takes it over. If the body throws or changes
  // nothing, the unique_ptr destroys it and no undo step is committed.
  auto op = std::make_unique<TOperation>(doc, kHeaderFooterOperation);
  doc.BeginOperation(op.get());
  try {
    body();
  } catch (...) {
    // The operation must be closed on this path too, since unwinding destroys op while the
    // document would still have it open.
    doc.EndOperation();
    throw;
  }
  doc.EndOperation();
  if (op->IsEmpty()) return false;
  TPostActions& post = doc.PostActions;
  // The caret and selection as the body left them are handed to the post actions, which are
  // applied before the commit.
  post.Caret = doc.Caret;
  post.Selection->Assign(*doc.Selection);
  {
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    doc.ApplyPostActions();
  }
  // release() passes ownership to the document, so op must not be used after this line.
  doc.CommitOperation(op.release());
  return true;
}

// Puts the caret at a position with dfKeepView set. A selection is collapsed first, so that the
// commands that follow see a plain caret.
void MoveCaretInto(TDoc& doc, int32_t par, int32_t offset) {
  TFlagScope flags(doc);
  flags.On(dfKeepView);
  if (doc.HasSelection()) CollapseSelection(doc, 0);
  MoveCaretTo(doc, par, offset, 0, -1);
}

// The command is sent only while a header or footer is being edited, so calling this in any other
// state does nothing.
void LeaveHeaderFooterEditing(TDoc& doc) {
  if (doc.IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
}

// Runs a command with the command manager's one-section flags set.
void RunForOneSection(int32_t command) {
  // The flags are state shared by all commands of the manager. They are added to the present ones
  // and put back on both the normal and the throwing path; otherwise later commands would also run
  // for one section.
  ICommandManager& manager = CommandManager();
  const uint32_t before = manager.Flags();
  manager.SetFlags(before | cmfOneSection | cmfSkipContinuousCheck);
  try {
    manager.ExecuteCommand(command);
  } catch (...) {
    manager.SetFlags(before);
    throw;
  }
  manager.SetFlags(before);
}

}  // namespace

// ---- TSectionPanel ----

const TClassInfo& TSectionPanel::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TSectionPanel, TCustomControl>("TSectionPanel");
  return info;
}

// Builds the child controls and connects their events. Size and position are left to
// LayoutControls, and the content to RefreshSectionsPage.
TSectionPanel::TSectionPanel(TComponent* owner) : TReportPage(owner) {
  SectionsLabel = AddBoldLabel("Sections:");

  SectionList = new TListBox(this);
  SectionList->Font().ApplyFaceName("Arial");
  SectionList->SetStyle(lbOwnerDrawFixed);
  SectionList->SetItemHeight(ScaleForDpi(18));
  SectionList->SetIntegralHeight(true);
  SectionList->Tag = kGoToSectionList;
  SectionList->SetParent(this);
  // A click highlights the clicked section at once, so that the refresh it asks for and a
  // double click's command (which may run before that refresh) both take it.
  SectionList->OnClick = [this](TControl*) { ListClick(); };
  SectionList->OnDblClick = [this](TControl*) {
    ListClick();
    CommandManager().ExecuteCommand(kGoToSectionList);
  };
  // Painting also records the list's top row in the document's board state. That is how a scroll
  // by the user survives until the next refresh, which restores the row from there. Before the
  // first refresh doc_ is null and nothing is recorded.
  SectionList->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    TCanvas& canvas = SectionList->Canvas();
    canvas.FillRectangle(rect);
    canvas.TextOutAnsi(rect.Left + 2, rect.Top + 1, SectionList->Items()->Get(index));
    if (doc_) {
      TBoardDocState& state = BoardDocState(*doc_);
      state.SectionListTop = SectionList->TopIndex();
    }
  };

  // Pointing at a section previews it in the document.
  SectionList->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) { HoverPreview(x, y); };
  auto listProc = SectionList->WindowProc;
  // Once the pointer has left the list, no mouse move arrives to end a running preview, so the
  // leave message ends it. The earlier window procedure is kept by value in the lambda and still
  // receives each message.
  SectionList->WindowProc = [this, listProc](TMessageRecord& message) {
    if (message.Msg == CM_MOUSELEAVE)
      if (TDoc* doc = CommandShell().ActiveDoc()) CancelFragmentPreview(*doc);
    listProc(message);
  };

  PropertiesLabel = AddBoldLabel("Section properties:");

  AddReportBox();
  ReportBox->OnLinkClick = [this](const THyperBoxHLink& link, TPoint point) { LinkClick(link, point); };
  ReportBox->OnLinkCursor = [](int32_t id) { return LinkCursor(id); };
  ReportBox->OnLinkHint = [](THyperHintRequest& request, int32_t id, int32_t id2) { request.Text = LinkHint(id, id2); };
  ReportBox->OnMenuCommand = [this](int32_t command) { MenuCommand(command); };
}

TSectionPanel::~TSectionPanel() = default;

void TSectionPanel::LayoutControls(int32_t width, int32_t height) {
  LayoutPending = false;
  const int32_t m = ScaleForDpi(2);
  SectionsLabel->SetBounds(m, 0, std::max(0, width - 2 * m), ScaleForDpi(15));
  // The list takes 40 percent of the height but at most 100: a height of 200 gives 80, and from
  // 250 upwards it stays at 100.
  const int32_t listHeight = std::min(100, height * 40 / 100);
  SectionList->SetBounds(m, ScaleForDpi(17), std::max(0, width - 2 * m), std::max(0, listHeight));
  // The height is read back from the control instead of reusing listHeight, because a list with
  // integral height may settle on a smaller one.
  const int32_t labelTop = SectionList->Top() + SectionList->Height() + m;
  PropertiesLabel->SetBounds(m, labelTop, std::max(0, width - 2 * m), ScaleForDpi(15));
  const int32_t lineHeight = ReportBox->LineHeight();
  // Whole lines only: the division drops the rest, and the 8 taken off here is added again to the
  // box height below. With height 400, labelTop 119, m 2 and an unscaled 17, 254 remain; a line
  // height of 15 gives 16 lines and a box of 248.
  ReportBox->VisibleLines = std::max(0, (height - ScaleForDpi(17) - labelTop - m - 8) / lineHeight);
  ReportBox->SetBounds(m, labelTop + ScaleForDpi(17), std::max(0, width - 2 * m),
                       ReportBox->VisibleLines * lineHeight + 8);
  // Before the first refresh doc_ is null and the active document stands in. With neither there is
  // no remembered scroll position, and the report is not reformatted.
  TDoc* doc = doc_ ? doc_ : CommandShell().ActiveDoc();
  if (doc)
    ReportBox->Reformat(BoardDocState(*doc).SectionReportTop);
}

int32_t TSectionPanel::HighlightedSection() const { return highlighted_; }

void TSectionPanel::ListClick() {
  TDoc* doc = CommandShell().ActiveDoc();
  const int32_t index = SectionList->GetItemIndex();
  auto* section = index >= 0 && index < SectionList->Items()->GetCount()
                      ? static_cast<TSection*>(SectionList->Items()->GetObject(index))
                      : nullptr;
  // The item objects date from the last refresh, and another document may be active by now. A
  // section is accepted only when it belongs to the active document and is still in its section
  // list.
  if (doc && section && section->Document == doc && doc->Sections.IndexOf(section) >= 0) {
    // Two records are made: the remembered section makes the coming refresh choose it again, and
    // highlighted_ serves a command that asks for the section before that refresh.
    RememberBoardSection(*doc, section);
    highlighted_ = doc->Sections.IndexOf(section);
  }
  CommandShell().InvalidateUI();
}

void TSectionPanel::HoverPreview(int32_t x, int32_t y) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  const int32_t index = SectionList->ItemAtPos(TPoint{x, y});
  auto* section = index >= 0 ? static_cast<TSection*>(SectionList->Items()->GetObject(index)) : nullptr;
  // No preview starts while the mouse is captured, while a header or footer is edited, or when the
  // item belongs to a document other than the active one.
  const bool allowed = Options().View.ControlBoardPreviews && !win::GetCapture() && SectionList->Enabled() &&
                       !doc->IsHeaderFooterEdited() && section && section->Document == doc;
  if (allowed) {
    // The caret of the document as the user left it: the saved one while a preview runs.
    const int32_t caretPar = doc->PreviewState != 0 ? doc->PreviewSavedCaret.Par : doc->Caret.Par;
    // Pointing at the section that already holds the user's caret shows no preview. Control then
    // falls through to the cancel below, which also ends the preview of a section pointed at
    // before.
    if (caretPar < section->FirstPar || caretPar > section->LastPar) {
      BeginFragmentPreview(*doc, SectionRange(*doc, *section), false);
      return;
    }
  }
  CancelFragmentPreview(*doc);
}

void TSectionPanel::RefreshSectionsPage(TDoc* doc) {
  // Stored even when null, so that the draw handler and LayoutControls stop using the previous
  // document.
  doc_ = doc;
  if (!doc) return;
  // Must come first: the count, the indexes and the paragraph lookups below all rest on the
  // section index.
  doc->RebuildSectionIndex();
  SectionList->SetColor(ToolbarColors().BackColor);
  TBoardDocState& state = BoardDocState(*doc);
  const int32_t count = doc->SectionCount();
  // 2. The list is stale when forced or when its items are not the document's sections.
  bool stale = ForceListRebuild || SectionList->Items()->GetCount() != count;
  // Comparing the objects as well as the count catches sections that were replaced or reordered
  // while their number stayed the same.
  for (int32_t i = 0; !stale && i < count; ++i)
    stale = SectionList->Items()->GetObject(i) != static_cast<void*>(doc->SectionAt(i));
  ForceListRebuild = false;
  // 3. The highlighted section.
  int32_t highlight = -1;
  // The section chosen in the page holds while the caret stays where it was then.
  const TDocPos caret = BoardUserCaret(*doc);
  // Moving the caret drops the choice made in the page, and the highlight follows the caret again.
  // A PanelSection of 0 means that nothing is chosen.
  if (state.PanelSection != 0 &&
      (caret.Par != state.PanelSectionCaretPar || caret.Offset != state.PanelSectionCaretOffset))
    state.PanelSection = 0;
  // The choice is kept as a handle, not a pointer, so it is resolved anew on each refresh and
  // ignored when it yields no section of this document.
  TSection* remembered = HandleTo<TSection>(state.PanelSection);
  if (remembered && remembered->Document == doc) highlight = doc->Sections.IndexOf(remembered);
  if (highlight < 0) {
    TSection* section = nullptr;
    // Without a remembered section the editing state decides: the page of the edited header or
    // footer, then the selection, then the caret. A selection that starts and ends in different
    // sections highlights none.
    if (doc->IsHeaderFooterEdited()) {
      section = EditedPageSection(*doc);
    } else if (doc->HasSelection()) {
      const TCompoundFragment& sel = *doc->Selection;
      TSection* first = doc->SectionOfParagraph(sel.Range(0).Start.Par);
      TSection* last = doc->SectionOfParagraph(sel.Range(sel.Count() - 1).End.Par);
      section = first == last ? first : nullptr;
    } else {
      section = doc->SectionOfParagraph(doc->Caret.Par);
    }
    highlight = section ? doc->Sections.IndexOf(section) : -1;
  }
  if (highlight >= 0) {
    // Scrolls just far enough to show the highlight. A height of 90 with items of 18 gives 5 rows;
    // with top row 0 and highlight 7 the top becomes 7 - 5 + 1 = 3, showing rows 3 to 7. Both max
    // calls keep the row count and the divisor at 1 or more.
    const int32_t visible = std::max(1, SectionList->Height() / std::max(1, SectionList->GetItemHeight()));
    if (highlight < state.SectionListTop) state.SectionListTop = highlight;
    if (highlight >= state.SectionListTop + visible) state.SectionListTop = highlight - visible + 1;
  }
  // A remembered top row can lie past the end once sections are gone. The inner max keeps the
  // upper bound at 0 for an empty list, since clamp needs its bounds in order.
  state.SectionListTop = std::clamp(state.SectionListTop, 0, std::max(0, count - 1));
  // 4.
  if (stale || highlight != SectionList->GetItemIndex() || state.SectionListTop != SectionList->TopIndex()) {
    if (stale) {
      SectionList->Items()->BeginUpdate();
      SectionList->Items()->Clear();
      for (int32_t i = 0; i < count; ++i)
        SectionList->Items()->AddObject("Section " + std::to_string(i + 1), doc->SectionAt(i));
      SectionList->Items()->EndUpdate();
    }
    // Needed after a rebuild as well, because Clear drops the old selection. The top row is set
    // last so that it has the final say over the scroll position.
    SectionList->SetItemIndex(highlight);
    SectionList->SetTopIndex(state.SectionListTop);
  }
  highlighted_ = highlight;
  // 5. The report, assigned only when it changed.
  const std::string report =
      highlight < 0 ? std::string("\x0e<No section selected>")
                    : BuildSectionReport(SectionReportInputOf(*doc), highlight, Options().Internal.SectMan_PropCategories);
  // An unchanged text is left alone, which spares the formatting and repainting. The ClearReport
  // hook empties Text, so the next refresh finds a difference and fills the box again.
  if (report != ReportBox->Text) {
    ReportBox->Text = report;
    ReportBox->Reformat(state.SectionReportTop);
    ReportBox->Invalidate();
  }
  // A layout put off earlier is made up for here; LayoutControls clears the flag itself.
  if (LayoutPending) LayoutControls(Width(), Height());
}

// Only the option mask changes here. The refresh requested at the end rebuilds the report from it,
// and other commands return without asking for one.
void TSectionPanel::MenuCommand(int32_t command) {
  if (command == kExpandAll)
    Options().Internal.SectMan_PropCategories = static_cast<uint8_t>(kAllGroups);
  else if (command == kCollapseAll)
    Options().Internal.SectMan_PropCategories = 0;
  else
    return;
  CommandShell().InvalidateUI();
}

std::string TSectionPanel::LinkHint(int32_t id, int32_t id2) {
  (void)id2;
  switch (id) {
    case kSectLinkBreakBefore:
    case kSectLinkBreakAfter:
      return "Click to change break type";
    case kSectLinkColumns:
      return "Click to change column settings of highlighted section";
    case kSectLinkPaper:
      return "Click to change paper format of highlighted section";
    case kSectLinkMargins:
      return "Click to change page margins of highlighted section";
    case kSectLinkNumbering:
      return "Click to change page numbering options of highlighted section";
    case kSectLinkFootnotes:
    case kSectLinkEndnotes:
      return "Click to change the footnote/endnote options";
    default:
      break;
  }
  // Each slot has four consecutive link ids, one per action. An offset of 9 is slot 9 / 4 = 2 and
  // action 9 % 4 = 1, giving "Click to view footer". The order of the texts must match the action
  // numbers.
  if (id >= kSectLinkHeaderFooterFirst && id <= kSectLinkHeaderFooterLast) {
    const int32_t slot = (id - kSectLinkHeaderFooterFirst) / 4;
    static const char* const texts[4] = {"Click to create %s for highlighted section", "Click to view %s",
                                         "Click to create own %s for highlighted section", "Click to delete %s"};
    return Format1(texts[(id - kSectLinkHeaderFooterFirst) % 4], KindWord(slot));
  }
  // The section links have no upper bound, so they are tested last. The first id plus 2 stands for
  // index 2 and reads "Section 3".
  if (id >= kSectLinkSectionFirst) return FormatD("Click to highlight Section %d", id - kSectLinkSectionFirst + 1);
  return {};
}

int32_t TSectionPanel::LinkCursor(int32_t id) {
  const bool arrow = (id >= 0 && id < kSectionReportGroups) || id == kSectLinkMirror ||
                     id == kSectLinkSuppressEndnotes || id == kSectLinkTitlePage || id == kSectLinkOddEven;
  return arrow ? kSectionArrowCursor : kSectionFingerCursor;
}

// Flips one page setup flag of the highlighted section. HeaderFooterAction calls it only after
// finding the flag off, so there it works as switching on.
void TSectionPanel::ToggleSetupFlag(TDoc& doc, int32_t id) {
  TSection* section = highlighted_ >= 0 && highlighted_ < doc.SectionCount() ? doc.SectionAt(highlighted_) : nullptr;
  if (!section) return;
  CommandManager().ExecuteCommand(kGoToSection);
  // The flag is changed in a copy and applied through FormatSections, so the section itself is not
  // written to directly. The request carries the whole setup, with the other values as they were.
  TPageSetup setup = section->PageSetup;
  uint8_t* flag = id == kSectLinkMirror             ? &setup.MirrorMargins
                  : id == kSectLinkTitlePage        ? &setup.TitlePage
                  : id == kSectLinkOddEven          ? &setup.OddEvenHeaders
                  : id == kSectLinkSuppressEndnotes ? &setup.SuppressEndnotes
                                                    : nullptr;
  if (!flag) return;
  *flag = *flag ? 0 : 1;
  TSectionsRequest request;
  request.Selector = sfPageSetup;
  request.PageSetup = setup;
  const TDocRange range = SectionRange(doc, *section);
  FormatSections(doc, atThisSection, &range, request);
}

void TSectionPanel::LinkClick(const THyperBoxHLink& link, TPoint point) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  const int32_t id = link.Id;
  // The report may be older than the document's latest change, so the index is rebuilt before
  // highlighted_ is checked against the section count.
  doc->RebuildSectionIndex();
  TSection* section = highlighted_ >= 0 && highlighted_ < doc->SectionCount() ? doc->SectionAt(highlighted_) : nullptr;
  // 42 + n only highlights a section.
  if (id >= kSectLinkSectionFirst) {
    // A link from an older report can name a section that no longer exists; it is ignored.
    // Otherwise the section is only remembered, and the refresh moves the highlight.
    const int32_t n = id - kSectLinkSectionFirst;
    if (n < doc->SectionCount()) {
      RememberBoardSection(*doc, doc->SectionAt(n));
      CommandShell().InvalidateUI();
    }
    return;
  }
  if (id >= 0 && id < kSectionReportGroups) {
    // The group number is also the bit number, so the XOR opens a closed group and closes an open
    // one: mask 63 with id 2 becomes 63 ^ 4 = 59.
    Options().Internal.SectMan_PropCategories =
        static_cast<uint8_t>(Options().Internal.SectMan_PropCategories ^ (1u << id));
    CommandShell().InvalidateUI();
    return;
  }
  // Links to sections and group boxes work without a highlight; the ones below act on the
  // highlighted section and need it.
  if (!section) return;
  switch (id) {
    case kSectLinkBreakBefore:
    case kSectLinkBreakAfter: {
      // A break is stored with the section it ends, so the break before section index 2 belongs to
      // index 1. For the first section the index becomes -1 and nothing happens.
      const int32_t index = highlighted_ - (id == kSectLinkBreakBefore ? 1 : 0);
      if (index < 0) return;
      const TSection& owner = *doc->SectionAt(index);
      // The caret goes to the end of the section that owns the break, so the menu opens with the
      // caret at that break.
      MoveCaretInto(*doc, owner.LastPar, doc->ParLength(owner.LastPar));
      TMainForm* main = GetMainForm();
      if (TPopupMenu* menu = main ? main->ResourcePopupMenu("SECTBREAK") : nullptr) {
        TPoint screen = point;
        // The click point is relative to the report box, while the menu wants screen coordinates.
        // The conversion is made only if the box has a window handle.
        if (ReportBox->HandleAllocated()) screen = ReportBox->ClientToScreen(point);
        menu->Popup(screen.X, screen.Y);
      }
      break;
    }
    case kSectLinkColumns:
      CommandManager().ExecuteCommand(kGoToSection);
      RunForOneSection(cmd::Columns);
      break;
    case kSectLinkPaper:
    case kSectLinkMargins: {
      CommandManager().ExecuteCommand(kGoToSection);
      // The dialog works on copies, so cancelling it leaves the section untouched.
      TPageSetup setup = section->PageSetup;
      int32_t scope = atThisSection;
      TDocRange range = SectionRange(*doc, *section);
      ICommandManager& manager = CommandManager();
      const uint32_t before = manager.Flags();
      manager.SetFlags(before | cmfOneSection | cmfSkipContinuousCheck);
      bool ok = false;
      try {
        ok = FileCommandServices().EditPageSettings(*doc, setup, scope, range,
                                                    id == kSectLinkPaper ? kPageSettingsPaperTab : kPageSettingsMarginsTab);
      } catch (...) {
        manager.SetFlags(before);
        throw;
      }
      manager.SetFlags(before);
      if (!ok) return;
      TSectionsRequest request;
      request.Selector = sfPageSetup;
      request.PageSetup = setup;
      // The range is taken again from the section after the dialog, and the change is applied to
      // this section whatever scope and range now hold.
      const TDocRange applied = SectionRange(*doc, *section);
      FormatSections(*doc, atThisSection, &applied, request);
      break;
    }
    case kSectLinkMirror:
    case kSectLinkSuppressEndnotes:
    case kSectLinkTitlePage:
    case kSectLinkOddEven:
      ToggleSetupFlag(*doc, id);
      break;
    case kSectLinkNumbering:
      CommandManager().ExecuteCommand(kGoToSection);
      CommandManager().ExecuteCommand(cmd::PageNumberingFormat);
      break;
    case kSectLinkFootnotes:
    case kSectLinkEndnotes: {
      TNotesDialogData data;
      // Position, start and numbering come from the section, whereas the two reference formats are
      // kept by the document.
      data.Footnotes = section->FootnoteSettings;
      data.Endnotes = section->EndnoteSettings;
      data.FootnoteFormat = doc->FootnoteRefFormat;
      data.EndnoteFormat = doc->EndnoteRefFormat;
      data.Note.NoteKind = id == kSectLinkFootnotes ? nkFootnote : nkEndnote;
      data.Scope = atThisSection;
      const int32_t result = InsertCommandServices().ShowNotesDialog(*doc, 1, data);
      // Results 1 and 2 both lead to the settings being applied; with any other result the
      // document stays as it is.
      if (result != 1 && result != 2) return;
      // The caret is left where it is if it already stands in the section without a selection;
      // otherwise it moves to the section's start.
      if (doc->HasSelection() || doc->Caret.Par < section->FirstPar || doc->Caret.Par > section->LastPar)
        MoveCaretInto(*doc, section->FirstPar, 0);
      TSectionsRequest request;
      request.Selector = sfNoteSettings;
      request.Footnotes = data.Footnotes;
      request.Endnotes = data.Endnotes;
      request.FootnoteFormat = data.FootnoteFormat;
      request.EndnoteFormat = data.EndnoteFormat;
      const TDocRange range = SectionRange(*doc, *section);
      FormatSections(*doc, atThisSection, &range, request);
      break;
    }
    default:
      // The action and the slot are unpacked from the id as in LinkHint. The return skips the
      // shared ending below, because HeaderFooterAction does its own refresh and focusing.
      if (id >= kSectLinkHeaderFooterFirst && id <= kSectLinkHeaderFooterLast)
        HeaderFooterAction(*doc, (id - kSectLinkHeaderFooterFirst) / 4, (id - kSectLinkHeaderFooterFirst) % 4);
      return;
  }
  // Reached by the cases that end in break. A cancelled dialog returns earlier and causes neither
  // a refresh nor a change of focus.
  CommandShell().InvalidateUI();
  FormatCommandServices().FocusDocumentWindow(*doc);
}

void TSectionPanel::HeaderFooterAction(TDoc& doc, int32_t slot, int32_t action) {
  TSection* section = highlighted_ >= 0 && highlighted_ < doc.SectionCount() ? doc.SectionAt(highlighted_) : nullptr;
  if (!section) return;
  const int32_t number = highlighted_ + 1;
  const std::string kind = KindWord(slot);
  // 1. Print layout.
  doc.SetViewMode(vmPrintLayout);
  // 2. The options the kind needs, switched on when the user agrees.
  if (action == hfaCreate) {
    // Slots 4 and 5 are the first page kinds and need TitlePage; slots 0 and 2 are the even page
    // kinds and need OddEvenHeaders. The odd page slots 1 and 3 need no option.
    if (slot >= 4 && !section->PageSetup.TitlePage) {
      const std::string question = FormatD(
          Format1("You need to activate \"Different header and footer on the first page of Section %d\" before a "
                  "First Page %s can be created.\r\rWould you like Quorvane to activate this option for you?",
                  kind),
          number);
      // Any answer but Yes abandons the creation before the document's options are touched.
      if (ShowMessageBox(question, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return;
      ToggleSetupFlag(doc, kSectLinkTitlePage);
    } else if ((slot == 0 || slot == 2) && !section->PageSetup.OddEvenHeaders) {
      if (ShowMessageBox("You need to activate \"All the document sections have different headers/footers on odd and "
                         "even pages\" before specific headers or footers can be created for odd or even pages.\r\r"
                         "Would you like Quorvane to activate this option for you?",
                         mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes)
        return;
      ToggleSetupFlag(doc, kSectLinkOddEven);
    }
  }
  TField* own = section->HeaderFooter(slot);
  // 3. The header/footer already being edited is only scrolled to.
  if (action == hfaView && own && doc.IsHeaderFooterEdited() && HandleTo<TField>(doc.EditedHeaderFooter) == own) {
    ScrollToHeaderFooter(doc);
    return;
  }
  // 4.
  LeaveHeaderFooterEditing(doc);
  // For viewing, this is already the final target. A null one, meaning that the section has no
  // text of its own in the slot, ends the action before step 6.
  TField* target = own;
  if (action == hfaCreate) {
    // 5. A new empty header/footer of the section's own, with the built-in style of its kind.
    TField* created = nullptr;
    // Inserting the text and entering it in the section form one operation, so a single undo takes
    // back both. created is set as the last step and thus marks a completed body.
    RunOperation(doc, [&] {
      // The styles come back in the order asked for, header first. A negative index leaves the
      // default paragraph format without a style.
      const std::vector<int32_t> styles = EnsureBuiltinStyles(doc, {siHeader, siFooter});
      auto* field = new TField(etHeaderFooterText, 0);
      TParFormat format = DefaultParFormat();
      const int32_t style = styles[IsHeaderSlot(slot) ? 0 : 1];
      if (style >= 0) format[paStyle] = style;
      TMemory text;
      AppendEmptyHeaderFooterText(text, field, 0, &format);
      try {
        InsertAtHeaderFooterStart(doc, text, 1);
      } catch (...) {
        // Ownership of the field passes to the document with the insertion. If that fails, the
        // field is deleted here only when the document has not taken it, which avoids both a leak
        // and a double delete.
        if (!doc.Fields.Contains(field)) delete field;
        throw;
      }
      // The full set of slots is copied and one entry replaced, so the other five kinds keep their
      // handles.
      std::array<uint32_t, kHeaderFooterSlots> headers = section->HeaderFooters;
      headers[static_cast<size_t>(slot)] = field->Handle();
      ChangeSectionHeaders(doc, section, headers);
      created = field;
    });
    if (!created) return;
    // Whether a page uses the new text is known only after a fresh layout.
    PaginateAll(doc);
    if (PageOfSectionUsing(doc, *section, created) < 0) {
      // No page of the required type belongs to the section: the creation is taken back.
      doc.Undo(true);
      // Without this, redo could bring back the text that was just refused.
      doc.DropRedoHistory();
      ShowMessageBox(FormatD(FormatD(Format1("This %s cannot be created because currently no page of the required "
                                             "type belongs to Section %d.\rPlease create the required page type for "
                                             "Section %d, and try again.",
                                             kind),
                                     number),
                             number),
                     mkInformation, MsgButtonBit(mbOK));
      return;
    }
    target = created;
  } else if (action == hfaCreateOwn) {
    // 5. A copy of the inherited header/footer, edited on a page of the section.
    TField* inherited = nullptr;
    // Searches backwards for the nearest earlier section with its own text. With highlighted_ 4,
    // index 3 is tried first, and if it has none index 2, and so on down to 0.
    for (int32_t i = highlighted_ - 1; i >= 0 && !inherited; --i) inherited = doc.SectionAt(i)->HeaderFooter(slot);
    if (!inherited) return;
    PaginateAll(doc);
    // The field belongs to an earlier section, but the page must lie in this one. Without such a
    // page there is nowhere to edit it, and the action stops.
    const int32_t page = PageOfSectionUsing(doc, *section, inherited);
    if (page < 0) return;
    // The inherited text must be active on this section's page before the action runs, since the
    // action works on the header or footer being edited.
    ActivateHeaderFooter(doc, inherited, page);
    doc.PerformAction(kSameAsPreviousAction, TActionArgs());
    CommandShell().InvalidateUI();
    FormatCommandServices().FocusDocumentWindow(doc);
    return;
  } else if (action == hfaDelete) {
    // 7. The text and the section's entry go in one operation.
    if (!own) return;
    RunOperation(doc, [&] {
      std::array<uint32_t, kHeaderFooterSlots> headers = section->HeaderFooters;
      headers[static_cast<size_t>(slot)] = 0;
      ChangeSectionHeaders(doc, section, headers);
      TDocRange r{};
      GetFieldRange(doc, *own, r);
      // The range is stretched to the end of its last paragraph, so the whole paragraph is removed
      // and no remainder stays behind.
      TDocPos end = r.End;
      if (end.Par < doc.ParCount()) end.Offset = doc.ParLength(end.Par);
      DeleteFragment(doc, nullptr, r.Start, end, delPlain);
    });
    // Remembering the section keeps it highlighted in the refresh that follows, wherever the caret
    // ends up.
    RememberBoardSection(doc, section);
    CommandShell().InvalidateUI();
    FormatCommandServices().FocusDocumentWindow(doc);
    return;
  }
  // 6. Editing starts on the first page of the section that uses it.
  if (!target) return;
  // Both viewing and creating arrive here, and the page lookup needs a layout that reflects the
  // current options and texts.
  PaginateAll(doc);
  const int32_t page = PageOfSectionUsing(doc, *section, target);
  if (page < 0) {
    // The first part has two "%s", hence the nested Format1 calls, and one "%d" for the section
    // number; the closing question has its own "%s".
    const std::string text =
        FormatD(Format1(Format1("Currently, none of the document pages use this %s. Accordingly, it cannot be viewed "
                                "or edited in the document window.\r\rTo view or edit this %s in the document window, "
                                "please create the appropriate pages for Section %d, and try again. You might also "
                                "need to adjust the settings at the bottom of the \"Section properties\" box.",
                                kind),
                        kind),
                number) +
        Format1("\r\rWould you like to preview the contents of this %s in a separate window?", kind);
    if (ShowOptionalMessage(text, mkConfirmation, kPreviewQuestion) == mrYes) PreviewHeaderFooterText(doc, *target);
    return;
  }
  // Headers and footers lie in the white space between page bodies, so it is shown before editing
  // starts. The check keeps the command from hiding it when it is already visible.
  if (DocOptions().HideWhiteSpace()) CommandManager().ExecuteCommand(cmd::HideShowWhiteSpace);
  ActivateHeaderFooter(doc, target, page);
  CommandShell().InvalidateUI();
  FormatCommandServices().FocusDocumentWindow(doc);
}

// The text travels as RTF through memory into a separate document, so the preview does not touch
// the original. If there is no document I/O, or writing or loading fails, no window appears.
void PreviewHeaderFooterText(TDoc& doc, TField& headerFooter) {
  TDocRange range{};
  GetFieldRange(doc, headerFooter, range);
  std::string rtf;
  IDocumentIO* io = DocumentIO();
  if (!io || !WriteRangeToMemory(doc, range, fcRtf, 0, rtf)) return;
  // A local document, destroyed on return; the preview window must be finished with it by then.
  TDoc copy(true);
  if (!io->LoadFromMemory(copy, rtf)) return;
  ShowDocPreviewWindow(copy);
}

// ---- The page's hooks ----

namespace {

// Lets the board ask for the highlighted section without knowing the panel class. It holds a plain
// reference, so the panel must outlive it.
class TSectionsPanels final : public ICommandPanels {
 public:
  explicit TSectionsPanels(TSectionPanel& panel) : panel_(panel) {}
  int32_t SelectedSection() const override { return panel_.HighlightedSection(); }

 private:
  TSectionPanel& panel_;
};

}  // namespace

TBoardPageHooks MakeSectionsPage(TControlBoard& board, TPanel& panel) {
  auto* page = new TSectionPanel(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  auto panels = std::make_shared<TSectionsPanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->ReportBox;
  // This lambda's copy of panels keeps the object alive after the function returns. hooks.Panels
  // is a bare pointer to it, so it stays valid only as long as this Refresh function or a copy of
  // it exists.
  hooks.Refresh = [page, panels](TDoc* doc) { page->RefreshSectionsPage(doc); };
  hooks.ClearReport = [page] { page->ReportBox->Text.clear(); };
  hooks.Panels = panels.get();
  return hooks;
}

}  // namespace qv
