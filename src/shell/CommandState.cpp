// Command state: on, off or mixed for any command id, from the options, the main window, the
// target document's current formats or, in the Format Brush mode, the brush's formats; the
// zoom presets and the state of the cell-alignment grid.
#include <algorithm>

#include "document/editing/Clipboard.h"
#include "document/editing/Formatting.h"
#include "document/editing/HeaderFooter.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "generated/CommandIds.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/CommandTable.h"

namespace qv {

namespace {

// Indexed by the distance of an id from cmd::ZoomPageWidth, so the entries must keep the order of
// the ids up to cmd::Zoom100Percent. The percentage counts only for zmPercent; the other modes
// carry 0 there.
constexpr TZoomPreset kZoomPresets[] = {
    {0, zmPageWidth}, {0, zmTextWidth}, {0, zmWholePage}, {0, zmTwoPages}, {100, zmPercent}};

// Ids of states that the command table has no constant for.
constexpr int32_t kMouseModeFirst = 700, kMouseModeLast = cmd::PickNewFormatFromDocument;
constexpr int32_t kStatePlainTextCollect = 3486;
constexpr int32_t kStateBoardPageFirst = 6470, kStateBoardPageLast = 6495;
constexpr int32_t kBoardPreviews = 6510;
constexpr int32_t kDocMapLevelsFirst = 6520, kDocMapLevelsLast = 6528;
constexpr int32_t kDocMapFontFirst = 6560, kDocMapFontLast = 6564;
constexpr int32_t kBrowseKindFirst = cmd::BrowseFind, kBrowseKindLast = cmd::BrowseTable;

bool StateInRange(int32_t id, int32_t first, int32_t last) { return id >= first && id <= last; }

// Answers for plain switches, which are never mixed. Formatting attributes go through
// AttributeState instead.
uint8_t OnWhen(bool on) { return on ? csOn : csOff; }
// A rule on an attribute: mixed when it is, else on when the test holds.
template <class Test>
uint8_t AttributeState(int32_t value, Test&& test) {
  // The mixed marker is sorted out before the test runs, so a test such as "not zero" never takes
  // the marker for a real value.
  return value == kMixed ? csMixed : OnWhen(test(value));
}

}  // namespace

// Gives nullptr for an id outside the zoom block, which lets GetCommandState use one call both to
// recognise a zoom command and to fetch its preset.
const TZoomPreset* ZoomPreset(int32_t id) {
  if (!StateInRange(id, cmd::ZoomPageWidth, cmd::Zoom100Percent)) return nullptr;
  return &kZoomPresets[id - cmd::ZoomPageWidth];
}

// Header rows of the rows the selection (split at cells) or the caret touches: csOn when all
// are header rows, csOff when none is, csMixed otherwise.
static uint8_t HeaderRowState(TDoc& doc) {
  // Holds each row once. Several paragraphs and cells can belong to the same row, and the verdict
  // below compares the number of header rows with the number of rows, not of paragraphs.
  std::vector<TTableRow*> rows;
  auto add = [&](int32_t par) {
    TTableRow* row = GetRowFormat(doc, par);
    // Paragraphs without a row format are passed over, so text outside a table does not turn the
    // answer into mixed.
    if (row && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  };
  if (doc.HasSelection()) {
    // The split works on a pooled fragment filled from the selection, so that asking for a state
    // leaves the document's own selection as it is.
    TPooledFragment cells(GetFragment());
    cells->Assign(*doc.Selection);
    SplitFragmentByCells(doc, *cells);
    for (int32_t r = 0; r < cells->Count(); ++r)
      for (int32_t p = cells->Range(r).Start.Par; p <= cells->Range(r).End.Par; ++p) add(p);
  } else {
    add(doc.Caret.Par);
  }
  size_t headers = 0;
  for (TTableRow* row : rows) headers += row->HeaderRow != 0 ? 1 : 0;
  // The test for an empty list is needed because 0 headers of 0 rows would otherwise count as
  // "all" and give csOn. With three rows of which one is a header the result is csMixed.
  if (!rows.empty() && headers == rows.size()) return csOn;
  return headers == 0 ? csOff : csMixed;
}

// Works in two stages: blocks of neighbouring ids are answered first by subtracting the first id
// of the block, then single ids by the switch. An id that neither stage knows is csOff. The block
// tests depend on the ids staying consecutive and in the order of the values they stand for.
uint8_t TCommandManager::GetCommandState(int32_t id) {
  ICommandShell& shell = CommandShell();
  TDoc* doc = GetTargetDoc();
  const int32_t mouseMode = shell.MouseMode();
  const TOptions& options = Options();
  const TViewOptions& view = options.View;

  // Picks where attributes are read from: the brush for its own commands while the mouse mode is
  // 2, else the target document's current formats. The mixed formats only keep the pointers valid
  // when there is no document; the formatting cases check doc themselves and then answer csOff,
  // even in the brush mode.
  const TCharFormat* chars = &MixedCharFormat();
  const TParFormat* pars = &MixedParFormat();
  if (mouseMode == 2 && IsFormatBrushCommand(id)) {
    chars = &FormatBrush().CharFormat;
    pars = &FormatBrush().ParFormat;
  } else if (doc) {
    chars = &doc->CurrentCharFormat;
    pars = &doc->CurrentParFormat;
  }
  const auto charAttr = [&](int32_t a) { return (*chars)[static_cast<size_t>(a)]; };
  const auto parAttr = [&](int32_t a) { return (*pars)[static_cast<size_t>(a)]; };
  const auto nonZero = [](int32_t v) { return v != 0; };

  // The offset is the mouse mode itself: id 702 is on while the mode is 2, and id 700 is on while
  // no mode is active.
  if (StateInRange(id, kMouseModeFirst, kMouseModeLast)) return OnWhen(mouseMode == id - kMouseModeFirst);
  if (StateInRange(id, kBrowseKindFirst, kBrowseKindLast))
    return OnWhen(options.Internal.NavObjType == id - kBrowseKindFirst);
  if (StateInRange(id, kStateBoardPageFirst, kStateBoardPageLast)) {
    const int32_t page = id - kStateBoardPageFirst;
    // A set bit means the page is disabled, hence the comparison with 0. For id 6473 the page is 3
    // and the bit tested is 0x8. Pages above 15 have no bit looked up and are always on.
    return OnWhen(page > 15 || (view.DisabledControlBoardTabs & (1u << page)) == 0);
  }
  if (StateInRange(id, kDocMapLevelsFirst, kDocMapLevelsLast))
    return OnWhen(view.DocMap_Lvls == id - kDocMapLevelsFirst);
  if (StateInRange(id, kDocMapFontFirst, kDocMapFontLast))
    return OnWhen(view.DocMap_FntSize == id - kDocMapFontFirst);
  if (StateInRange(id, cmd::HideToolbars, cmd::AutohideToolbars)) return OnWhen(view.Toolbars == id - cmd::HideToolbars);
  // The bit 0x80 of the alignment is masked out before the comparison, since it would keep any of
  // these ids from matching.
  if (StateInRange(id, cmd::ToolbarsTop, cmd::ToolbarsRight))
    return OnWhen((EffectiveToolbarAlign(options) & 0x7F) == id - cmd::ToolbarsTop);
  // Id 6125 lies outside the run but is matched by the same subtraction, so it is on when
  // DocBarAlign equals its distance from cmd::DocumentBarEmbedded.
  if (StateInRange(id, cmd::DocumentBarEmbedded, cmd::DocumentBarRight) || id == 6125) return OnWhen(view.DocBarAlign == id - cmd::DocumentBarEmbedded);
  if (const TZoomPreset* preset = ZoomPreset(id)) {
    if (!doc) return csOff;
    // The percentage is compared in the percent mode only. A page-width zoom that happens to come
    // to 100 lights the page-width command and not the 100% one.
    return OnWhen(doc->ZoomMode == preset->Mode && (preset->Mode != zmPercent || doc->Zoom == preset->Percent));
  }
  if (StateInRange(id, cmd::Underline, cmd::HeavyWaveUnderline)) {
    if (!doc) return csOff;
    // The kind must match exactly, so one uniform underline lights a single command of the block,
    // while a mixed underline makes the whole block mixed.
    return AttributeState(charAttr(caUnderline), [&](int32_t v) { return v == UnderlineKindOfCommand(id); });
  }
  if (StateInRange(id, cmd::TileHorizontally, cmd::TileVertically))
    return OnWhen(static_cast<int32_t>(options.Internal.SideBySide_Orientation) == id - cmd::TileHorizontally);

  switch (id) {
    case cmd::PrintPreview: return OnWhen(doc && doc->PrintPreview != 0);
    case cmd::SpellcheckAsYouType: return OnWhen((options.Spellcheck.Flags2 & 0x80) != 0);
    case cmd::UnderlineMisspellings: return OnWhen((options.Spellcheck.Flags2 & 0x100) != 0);
    case cmd::ToggleAutomaticHyphenation: return OnWhen(doc && doc->AutoHyphenate != 0);
    case cmd::RavoviRoraCollectsClipboardData: return OnWhen(shell.RaviziBankCollecting());
    case kStatePlainTextCollect: return OnWhen(options.Edit.RaviziBankCollectsPlainText);
    case cmd::SortBookmarksByName:
    case cmd::SortBookmarksByLocation: return OnWhen(options.Internal.BkmkSort == id - cmd::SortBookmarksByName);
    case cmd::SortIndexEntriesAlphabetically:
    case cmd::SortIndexEntriesByLocation: return OnWhen(options.Internal.XESort == id - cmd::SortIndexEntriesAlphabetically);
    case cmd::LockSelection:
      if (!doc) return csOff;
      // The field index is updated before the locked entries are counted, so this query may do
      // work on the document and is more than a plain read.
      UpdateFieldIndex(*doc);
      return OnWhen(doc->LockedEntries.Count() > 0);
    case cmd::SpecialSymbols: return OnWhen(view.SpecSymbols);
    case cmd::PageMarginBorders: return OnWhen(view.MarginBorders);
    // Rulers, scroll bars and the status bar are asked of the shell, which knows the flags in
    // force; neighbouring cases read the stored view options.
    case cmd::HorizontalRuler: return OnWhen(shell.ViewFlags().Ruler);
    case cmd::VerticalRuler: return OnWhen(shell.ViewFlags().VerRuler);
    case cmd::ToolBandsStyle:
    case cmd::ClassicToolbarsStyle: return OnWhen(view.ToolbarStyle == id - cmd::ToolBandsStyle);
    case cmd::HorizontalScrollbar: return OnWhen((shell.ViewFlags().ScrollBars & 1) != 0);
    case cmd::VerticalScrollbar: return OnWhen((shell.ViewFlags().ScrollBars & 2) != 0);
    case cmd::DocumentBar: return OnWhen(view.DocBar);
    case cmd::DocumentBarFileExtensions: return OnWhen(view.DocBarFileExts);
    case cmd::StatusBar: return OnWhen(shell.ViewFlags().StatusBar);
    case cmd::RavoviRora: return OnWhen(shell.RaviziBankWindowVisible());
    case cmd::ControlBoard: return OnWhen(view.ControlBoard);
    // Any value other than 4 counts as left, so exactly one command of this pair is on.
    case cmd::ControlBoardLeft: return OnWhen(view.ControlBoardAlign != 4);
    case cmd::ControlBoardRight: return OnWhen(view.ControlBoardAlign == 4);
    case kBoardPreviews: return OnWhen(view.ControlBoardPreviews);
    case cmd::FullScreen: return OnWhen(shell.FullScreen());
    case cmd::HeaderAndFooter: return OnWhen(doc && doc->IsHeaderFooterEdited());
    case cmd::ShowHideDocumentText: return OnWhen(doc && doc->Flag(dfTopBoxesOnly));
    case cmd::SameAsPrevious: {
      if (!doc || !doc->IsHeaderFooterEdited()) return csOff;
      const TSection* section = EditedPageSection(*doc);
      if (!section) return csOff;
      const auto& own = section->HeaderFooters;
      // On when the header or footer being edited is not among the section's own, which means that
      // the section shows one taken over from elsewhere.
      return OnWhen(std::find(own.begin(), own.end(), doc->EditedHeaderFooter) == own.end());
    }
    case cmd::DraftView: return OnWhen(doc && doc->ViewMode == vmDraft);
    case cmd::PrintLayoutView: return OnWhen(doc && doc->ViewMode == vmPrintLayout);
    case cmd::DraftViewWrapToWindow: return OnWhen(doc && doc->ViewMode == vmDraftWrapped);
    case cmd::HideShowWhiteSpace: return OnWhen(view.HideWhiteSpace);
    case cmd::LeftAlign:
    case cmd::CenteredAlign:
    case cmd::RightAlign:
    case cmd::JustifiedAlign:
      if (!doc) return csOff;
      return AttributeState(parAttr(paAlignment), [&](int32_t v) { return v == id - cmd::LeftAlign; });
    case cmd::SingleLineSpacing:
    case cmd::OneAndHalfLineSpacing:
    case cmd::DoubleLineSpacing: {
      if (!doc) return csOff;
      // Spacing is described by two attributes together, so either one being mixed makes the
      // answer mixed.
      if (parAttr(paLineSpacing) == kMixed || parAttr(paMultiple) == kMixed) return csMixed;
      // A single line is 240, so one and a half is 360 and double 480. The value counts only with
      // paMultiple at 1; a spacing of 480 without it leaves all three commands off.
      const int32_t spacing = id == cmd::SingleLineSpacing ? 240 : id == cmd::OneAndHalfLineSpacing ? 360 : 480;
      return OnWhen(parAttr(paMultiple) == 1 && parAttr(paLineSpacing) == spacing);
    }
    case cmd::KeepWithNextParagraph: return doc ? AttributeState(parAttr(paKeepNext), nonZero) : csOff;
    case cmd::KeepParagraphLinesTogether: return doc ? AttributeState(parAttr(paKeepTogether), nonZero) : csOff;
    case cmd::PageBreakBeforeParagraph: return doc ? AttributeState(parAttr(paPageBreakBefore), nonZero) : csOff;
    case cmd::WidowOrphanControl: return doc ? AttributeState(parAttr(paWidowControl), nonZero) : csOff;
    case cmd::NoSpaceBetweenSameStyle: return doc ? AttributeState(parAttr(paNoSpaceSameStyle), nonZero) : csOff;
    case cmd::Bullets:
    case cmd::Numbering:
    case cmd::OutlineList: {
      if (!doc) return csOff;
      const int32_t list = parAttr(paList);
      if (list == kMixed) return csMixed;
      // Zero means no list. A handle that yields no definition is treated the same way, and all
      // three commands are off.
      auto* definition = list == 0 ? nullptr : HandleTo<TAutoList>(static_cast<uint32_t>(list));
      if (!definition) return csOff;
      // Answered before the level is read, because being an outline list belongs to the whole
      // definition. Paragraphs on different levels of one list thus give a clear answer here but
      // csMixed for bullets and numbering.
      if (id == cmd::OutlineList) return OnWhen(!definition->IsSimple());
      const int32_t level = parAttr(paListLevel);
      if (level == kMixed) return csMixed;
      const int32_t used = definition->UsedLevel(level);
      return OnWhen(id == cmd::Bullets ? definition->LevelIsBullet(used) : ListLevelIsNumbered(*definition, used));
    }
    case cmd::Bold: return doc ? AttributeState(charAttr(caBold), nonZero) : csOff;
    case cmd::Italic: return doc ? AttributeState(charAttr(caItalic), nonZero) : csOff;
    case cmd::Strikeout: return doc ? AttributeState(charAttr(caStrike), nonZero) : csOff;
    case cmd::DoubleStrikeout: return doc ? AttributeState(charAttr(caDoubleStrike), nonZero) : csOff;
    case cmd::SmallCaps: return doc ? AttributeState(charAttr(caSmallCaps), nonZero) : csOff;
    case cmd::AllCaps: return doc ? AttributeState(charAttr(caAllCaps), nonZero) : csOff;
    case cmd::TextShadow: return doc ? AttributeState(charAttr(caShadow), nonZero) : csOff;
    case cmd::Superscript:
      // Superscript (1) and subscript (2) share one attribute, so they are never both on, though
      // both can be mixed.
      return doc ? AttributeState(charAttr(caScript), [](int32_t v) { return v == 1; }) : csOff;
    case cmd::Subscript:
      return doc ? AttributeState(charAttr(caScript), [](int32_t v) { return v == 2; }) : csOff;
    case cmd::LoadFormatIntoFormatBrush: return OnWhen(mouseMode == 2);
    case cmd::Gridlines: return OnWhen(view.TableGridLines);
    case cmd::RepeatAsHeaderRow:
      // A disabled command shows as off, and the rows are not gathered for it.
      if (!doc || !IsCommandEnabled(id)) return csOff;
      return HeaderRowState(*doc);
    case cmd::ViewSideBySide: return OnWhen(shell.SideBySide());
    case cmd::SynchronizedScrolling: return OnWhen(options.Internal.SideBySide_SyncScroll);
    default: return csOff;
  }
}

// Both results stay -1 when there is no alignment to show and become kMixed when the cells or
// paragraphs differ.
void TCommandManager::GetCellAlignmentState(int32_t& vertical, int32_t& horizontal) {
  vertical = -1;
  horizontal = -1;
  TDoc* doc = GetTargetDoc();
  if (!doc || !SelectionWithinOneTable(*doc)) return;
  if (!doc->HasSelection()) {
    const int32_t par = doc->Caret.Par;
    const TTableRow* row = GetRowFormat(*doc, par);
    const int32_t cell = GetCellIndex(*doc, par);
    // The cell index is checked against the row before Cells is indexed; on failure both results
    // keep their -1.
    if (!row || cell < 0 || cell >= row->CellCount) return;
    vertical = row->Cells[static_cast<size_t>(cell)].VerticalAlignment;
    horizontal = doc->CurrentParFormat[paAlignment];
    return;
  }
  bool first = true;
  // The first value replaces the initial -1, which would otherwise count as a difference. Once
  // mixed, a result stays so: 0, 1, 0 gives 0, then kMixed, then kMixed.
  const auto merge = [](int32_t& result, int32_t value, bool isFirst) {
    if (isFirst)
      result = value;
    else if (result != value)
      result = kMixed;
  };
  for (int32_t r = 0; r < doc->Selection->Count(); ++r) {
    const TDocRange& range = doc->Selection->Range(r);
    for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc->ParCount(); ++p) {
      const TTableRow* row = GetRowFormat(*doc, p);
      const int32_t cell = GetCellIndex(*doc, p);
      // Skipped paragraphs leave "first" set, so the first usable cell still starts the
      // comparison.
      if (!row || cell < 0 || cell >= row->CellCount) continue;
      merge(vertical, row->Cells[static_cast<size_t>(cell)].VerticalAlignment, first);
      merge(horizontal, doc->Par(p)->Format[paAlignment], first);
      // Cleared after both merges, as the two results share the flag.
      first = false;
    }
  }
}

}  // namespace qv
