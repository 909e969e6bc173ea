// TRevealPanel: the Reveal formatting page (see RevealPanel.h).
#include "panels/RevealPanel.h"

#include <algorithm>
#include <memory>
#include <set>

#include "document/content/IndexGen.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FormatWords.h"
#include "document/model/Handles.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/ICommandManager.h"
#include "foundation/KeyState.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "framework/ComboBoxes.h"
#include "framework/Forms.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "panels/HyperBox.h"
#include "panels/PanelLists.h"
#include "panels/RevealReport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/MainForm.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

// The first two actions take a fragment, a nil and a format, and the font one a flags byte as
// well. The styles action takes a heap-allocated TFormatStyleListInfo, which passes to the step.
constexpr uint8_t kRvActFormatParagraphs = 1, kRvActFormatFont = 2, kRvActStyles = 10;
// Written to CaptionIndex of a step already recorded, so that a generic formatting action carries
// the caption of the command the user chose.
constexpr uint8_t kRvCaptionPasteAllFormatting = 14, kRvCaptionChangeLanguage = 39;
constexpr int32_t kRvCmdStyles = 9300;

// Copies the ranges in their order. An empty list resets the fragment, so nothing it held before
// is left behind.
void RvFill(TCompoundFragment& f, const std::vector<TDocRange>& ranges) {
  if (ranges.empty()) {
    f.Reset();
    return;
  }
  f.SetCount(static_cast<int32_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i) f.Range(static_cast<int32_t>(i)) = ranges[i];
}

std::vector<TDocRange> RvRanges(const TCompoundFragment& f) {
  std::vector<TDocRange> out;
  for (int32_t i = 0; i < f.Count(); ++i) out.push_back(f.Range(i));
  return out;
}

// Without a key state service the key counts as not held, so a click then selects and does not
// lock.
bool RvCtrlHeld() {
  IKeyState* keys = KeyState();
  return keys && keys->IsKeyDown(VK_CONTROL);
}

// The last undo step, or nullptr.
TOperation* RvLastStep(TDoc& doc) {
  const int32_t count = doc.UndoHistory.Count();
  return count > 0 ? doc.UndoHistory.GetAs<TOperation>(count - 1) : nullptr;
}

// The style of the first paragraph of the ranges (0 without one).
int32_t RvStyleAt(TDoc& doc, const std::vector<TDocRange>& ranges) {
  // Just the first range is looked at, so callers that act on one style expect ranges whose
  // paragraphs share it. An empty list or a paragraph number outside the document gives style 0.
  if (ranges.empty() || ranges.front().Start.Par < 0 || ranges.front().Start.Par >= doc.ParCount()) return 0;
  const int32_t s = doc.Par(ranges.front().Start.Par)->Format[paStyle];
  // A mixed, negative or outdated index falls back to 0 as well. With 12 styles, 11 is returned as
  // it is and 12 becomes 0.
  return s == kMixed || s < 0 || !doc.Styles || s >= doc.Styles->Count() ? 0 : s;
}

// Prefers the display name and takes the plain name when that is empty. A document without styles,
// or an index without an item, reads as "Normal".
std::string RvStyleName(TDoc& doc, int32_t style) {
  const TStyle* s = doc.Styles ? doc.Styles->Item(style) : nullptr;
  return s ? (s->DisplayName.empty() ? s->Name : s->DisplayName) : std::string("Normal");
}

// Zero takes the plural wording too.
std::string RvPlural(size_t count, const char* one, const char* many) { return count == 1 ? one : many; }

}  // namespace

const TClassInfo& TRevealPanel::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TRevealPanel, TCustomControl>("TRevealPanel");
  return info;
}

// Builds the controls for both modes of the page. The scope box and its title serve the ordinary
// report, the compare label the comparison; RefreshFormattingPage shows one set or the other. The
// handlers capture this and mostly look up the active document when they run, so they hold no
// document between calls.
TRevealPanel::TRevealPanel(TComponent* owner) : TReportPage(owner) {
  TitleLabel = AddBoldLabel("Reveal formatting");
  ScopeBox = new TComboBox(this);
  ScopeBox->SetStyle(csDropDownList);
  ScopeBox->Font().ApplyFaceName("Arial");
  ScopeBox->SetParent(this);
  ScopeBox->OnChange = [this](TControl*) { ScopeChange(); };
  CompareLabel = AddBoldLabel("Comparing formatting:");
  CompareLabel->SetVisible(false);
  AddReportBox();
  ReportBox->OnLinkClick = [this](const THyperBoxHLink& link, TPoint point) { LinkClick(link, point); };
  ReportBox->OnLinkCursor = [](int32_t id) { return LinkCursor(id); };
  ReportBox->OnLinkHint = [this](THyperHintRequest& request, int32_t id, int32_t id2) {
    if (TDoc* doc = CommandShell().ActiveDoc()) request.Text = LinkHint(*doc, id, id2);
  };
  ReportBox->OnHoverChange = [this] { HoverChanged(); };
  ReportBox->OnMenuCommand = [this](int32_t command) { MenuCommand(command); };
}

TRevealPanel::~TRevealPanel() = default;

// Stacks the title, the scope box and the report box, and gives the report box a height of whole
// lines. The compare label shares the space above the report with the title and scope box, which
// are hidden while it shows.
void TRevealPanel::LayoutControls(int32_t width, int32_t height) {
  LayoutPending = false;
  const int32_t m = ScaleForDpi(2);
  TitleLabel->SetBounds(m, 0, std::max(0, width - 2 * m), ScaleForDpi(15));
  ScopeBox->SetBounds(m, ScaleForDpi(17), std::max(0, width - 2 * m), ScopeBox->Height());
  const int32_t top = ScopeBox->Top() + ScopeBox->Height() + m;
  // At least 1, because the next line divides by it.
  const int32_t lineHeight = std::max(1, ReportBox->LineHeight());
  // The 8 is kept out of the line count and added back to the height below. With height 400, top
  // 40 and lines of 16, (400 - 40 - 8) / 16 gives 22 lines and a box of 22 * 16 + 8 = 360.
  ReportBox->VisibleLines = std::max(0, (height - top - 8) / lineHeight);
  ReportBox->SetBounds(m, top, std::max(0, width - 2 * m), ReportBox->VisibleLines * lineHeight + 8);
  // Centred in the space above the report: with top 40 and a label height of 15 it starts at (40 -
  // 15) / 2 = 12.
  CompareLabel->SetBounds(m, std::max(0, (top - ScaleForDpi(15)) / 2), std::max(0, width - 2 * m), ScaleForDpi(15));
  // A new width changes the line breaks, so the text is formatted again from the top position kept
  // for this document. Before the first refresh doc_ is null and the active document stands in.
  if (TDoc* doc = doc_ ? doc_ : CommandShell().ActiveDoc()) ReportBox->Reformat(BoardDocState(*doc).RevealReportTop);
}

int32_t TRevealPanel::GetScope(TDoc& doc) const { return RevealScopeOf(doc, Options().Internal.RevealForDoc); }

// Turns a link into the ranges it stands for. The id decides how id2 is read: field and object
// links ignore it, a compared fragment uses it as number 1 or 2, and other links use it as an
// index into the table of the last report. An empty result means there is nothing to act on, and
// callers test for that.
std::vector<TDocRange> TRevealPanel::GetLinkFragment(TDoc& doc, int32_t id, int32_t id2) const {
  std::vector<TDocRange> out;
  // Field links carry the field code in the id, so they are answered from the document as it is
  // now and not from the table. Id 3088 collects the fields whose code is 88.
  if (id >= kRevealLinkFieldFirst && id <= kRevealLinkFieldFirst + 1000) {
    // Every field of the type.
    for (TField* field : doc.CollectedFields)
      if (field->EntryType == etField && field->FieldCode + kRevealLinkFieldFirst == id) out.push_back({field->Start, field->End});
    return out;
  }
  // Object links index the kinds collected with the last report: id 1005 reads Objects[5]. A kind
  // beyond the table gives an empty list.
  if (id >= kRevealLinkObjectFirst && id < kRevealLinkObjectFirst + 1000) {
    const size_t kind = static_cast<size_t>(id - kRevealLinkObjectFirst);
    if (kind < Fragments.Objects.size()) out = Fragments.Objects[kind];
    return out;
  }
  // During a comparison id2 is the number of a compared fragment, so this test must come before
  // the table lookup, where 1 or 2 would name an unrelated entry of an earlier report.
  if (id == kRevealLinkFragment && CompareFormattingState(doc) != 0 && (id2 == 1 || id2 == 2)) {
    if (const TCompoundFragment* f = CompareFormattingFragment(doc, id2 - 1)) out = RvRanges(*f);
    return out;
  }
  // At returns nullptr for an id2 outside the table. That covers links whose id2 is something
  // else, and out then stays empty.
  if (const TRevealRanges* ranges = Fragments.At(id2)) out = *ranges;
  return out;
}

// Forgetting the document is enough to make the next cache test fail, whatever the key. Emptying
// the shown text makes the next refresh see a difference and format the box again.
void TRevealPanel::ClearReport() {
  cachedDoc_ = nullptr;
  ReportBox->Text.clear();
}

// Picks the report by the comparison state: 1 and 2 while the two fragments are being chosen, 3
// when both are recorded, otherwise the direct-formatting report. The comparison reports are built
// on each call; just the last kind is cached.
std::string TRevealPanel::ReportFor(TDoc& doc) {
  const TInternalOptions& o = Options().Internal;
  TCompareReportInput in;
  in.State = CompareFormattingState(doc);
  in.ForDocument = o.RevealForDoc;
  in.DirectOnly = o.RevealDirect;
  const bool rowEndsOnly = SelectionIsRowEndsOnly(doc);
  if (in.State == 1 || in.State == 2) {
    // The OK step needs a selection it can record, so an empty one, or one of row ends only, is
    // reported as unusable.
    in.UsableSelection = doc.HasSelection() && !rowEndsOnly;
    return BuildCompareFormattingReport(in);
  }
  if (in.State == 3) {
    TFlagScope flags(doc);
    flags.On(dfPlainCharFormat);
    for (int32_t i = 0; i < 2; ++i) {
      const TCompoundFragment* f = CompareFormattingFragment(doc, i);
      // A fragment that is missing leaves its side of the comparison at the defaults of the input.
      if (!f) continue;
      in.Font[static_cast<size_t>(i)] = GetFragmentCharFormat(doc, *f);
      in.Paragraph[static_cast<size_t>(i)] = GetFragmentParFormat(doc, *f);
      in.StyleName[static_cast<size_t>(i)] = RvStyleName(doc, RvStyleAt(doc, RvRanges(*f)));
    }
    return BuildCompareFormattingReport(in);
  }
  in.UsableSelection = !rowEndsOnly;
  // A selection of row ends only has no text to describe, so the narrow scope stops here, before
  // anything is collected. The document scope does not depend on the selection and goes on.
  if (!in.ForDocument && rowEndsOnly) return BuildCompareFormattingReport(in);
  // The report is kept while nothing it reads changed.
  const int32_t scope = GetScope(doc);
  TCompoundFragment fragment;
  RevealScopeFragment(doc, scope, fragment);
  // The key holds what the report depends on besides the document's content, which the operation
  // serial covers. Scope 0, direct only, categories 127, colour 16777215 and one range from
  // paragraph 0 offset 0 to paragraph 9 offset 4 give "0/1/127/16777215/0.0-9.4". An input added
  // to the report must be added here too, or a stale text will be returned.
  std::string key = std::to_string(scope) + "/" + std::to_string(o.RevealDirect) + "/" +
                    std::to_string(o.RevealCategories) + "/" + std::to_string(ToolbarColors().BackColor);
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    key += "/" + std::to_string(r.Start.Par) + "." + std::to_string(r.Start.Offset) + "-" + std::to_string(r.End.Par) +
           "." + std::to_string(r.End.Offset);
  }
  // listed_ holds entries of several documents, so this document's are picked out. They join the
  // key because expanding a run changes the report without changing the document.
  std::vector<std::string> listed;
  for (const auto& [d, run] : listed_)
    if (d == &doc) {
      listed.push_back(run);
      key += "|" + run;
    }
  // Returning the kept text also leaves Fragments untouched, so the id2 values in its links still
  // index the table they were numbered for.
  if (cachedDoc_ == &doc && cachedSerial_ == doc.LastOperationSerial() && cachedKey_ == key) return cachedReport_;
  // The document changed: its collection is made again.
  if (cachedDoc_ != &doc || cachedSerial_ != doc.LastOperationSerial()) doc.PreviewFragments[0]->Reset();
  // Refills Fragments while it numbers the links. Text and table belong together, so the cache
  // fields are set right after and must not be updated apart from this call.
  in.DirectReport = BuildDirectFormattingReport(
      CollectDirectReport(doc, scope, o.RevealDirect, o.RevealCategories, listed, ToolbarColors().BackColor, Fragments));
  cachedReport_ = BuildCompareFormattingReport(in);
  cachedDoc_ = &doc;
  cachedSerial_ = doc.LastOperationSerial();
  cachedKey_ = key;
  return cachedReport_;
}

// Brings the scope box, the visible controls and the report in line with the document. It may run
// often, so the items, the index and the text are each compared first and changed just where they
// differ.
void TRevealPanel::RefreshFormattingPage(TDoc* doc) {
  doc_ = doc;
  // doc_ is set before this test, so a null document clears it and LayoutControls turns to the
  // active one.
  if (!doc || doc->Flag(dfNoPainting)) return;
  // While this is false ScopeChange returns at once, so filling the box cannot be taken for the
  // user's choice and written back to the options.
  Filled = false;
  // The two scopes as the document offers them now.
  const int32_t scope = RevealScopeOf(*doc, true);
  const std::string narrow = doc->HasSelection() ? "of current selection" : "at current cursor position";
  const std::string wide = scope == rsHeader   ? "of active header"
                           : scope == rsFooter ? "of active footer"
                                               : "of whole document";
  TStrings& items = *ScopeBox->Items();
  // The wording follows the selection and the active header or footer, so it can change between
  // refreshes.
  if (items.GetCount() != 2 || items.Get(0) != narrow || items.Get(1) != wide) {
    items.BeginUpdate();
    items.Clear();
    items.Add(narrow);
    items.Add(wide);
    items.EndUpdate();
  }
  // Item 0 is the narrow scope and item 1 the wide one, in the order they were added; ScopeChange
  // reads the index the same way. The index is set after the items because refilling the list may
  // drop it.
  const int32_t index = Options().Internal.RevealForDoc ? 1 : 0;
  if (ScopeBox->GetItemIndex() != index) ScopeBox->SetItemIndex(index);
  const bool comparing = CompareFormattingState(*doc) != 0;
  ScopeBox->SetVisible(!comparing);
  TitleLabel->SetVisible(!comparing);
  CompareLabel->SetVisible(comparing);
  const std::string report = ReportFor(*doc);
  // An unchanged report is not formatted again, so the box is left as the user has it.
  if (report != ReportBox->Text) {
    ReportBox->Text = report;
    ReportBox->Reformat(BoardDocState(*doc).RevealReportTop);
  }
  if (LayoutPending) LayoutControls(Width(), Height());
  Filled = true;
}

// Stores the choice and asks for a user interface update; the report itself is not rebuilt here.
void TRevealPanel::ScopeChange() {
  if (!Filled) return;
  Options().Internal.RevealForDoc = ScopeBox->GetItemIndex() == 1;
  CommandShell().InvalidateUI();
}

void TRevealPanel::MenuCommand(int32_t command) {
  // 127 has the bits 0 to 6 set, one for each of the seven groups, so command 6590 expands them
  // all. Another command collapses them all.
  Options().Internal.RevealCategories = command == 6590 ? 127 : 0;
  CommandShell().InvalidateUI();
}

// Either selects the ranges and shows them, or with lock hands them to the lock action and leaves
// the user's selection alone.
void TRevealPanel::SelectFragment(TDoc& doc, const std::vector<TDocRange>& ranges, bool lock) {
  if (ranges.empty()) return;
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  if (lock) {
    // The fragment locked as the selection; the selection as it was afterwards.
    TCompoundFragment saved;
    // The lock action is given no fragment and works from the document's selection, so the ranges
    // stand in for it during the call. The selection and the caret are saved before and put back
    // after.
    saved.Assign(*doc.Selection);
    const TDocPos caret = doc.Caret;
    doc.Selection->Assign(fragment);
    doc.PerformAction(kLockSelectionAction, TActionArgs());
    doc.Selection->Assign(saved);
    doc.Caret = caret;
    return;
  }
  // A click on what is already selected changes no selection: it accepts a running preview, or
  // else scrolls to the caret.
  if (doc.Selection->Equals(fragment)) {
    if (doc.PreviewState != 0)
      AcceptFragmentPreview(doc, false);
    else
      ScrollToCaret(doc, 1);
    return;
  }
  // The preview is ended before the new selection is set, so that its cancelling cannot act on
  // that selection.
  CancelFragmentPreview(doc);
  doc.Selection->Assign(fragment);
  {
    TFlagScope flags(doc);
    flags.On(dfKeepView);
    MoveCaretTo(doc, ranges.front().Start.Par, ranges.front().Start.Offset, 0, -1);
  }
  // Set a second time so that the selection is the whole fragment, whatever the caret move did to
  // it.
  doc.Selection->Assign(fragment);
  ScrollToCaret(doc, 2);
  if (doc.Window) doc.Window->Repaint();
}

// Opens the font dialog on the common format of the ranges and applies the result as one step.
// Nothing is done when the dialog is cancelled or returns the format unchanged. With goTo the
// ranges are selected afterwards.
void TRevealPanel::EditFont(TDoc& doc, const std::vector<TDocRange>& ranges, bool goTo) {
  if (ranges.empty()) return;
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  TCharFormat format;
  {
    TFlagScope flags(doc);
    flags.On(dfPlainCharFormat);
    format = GetFragmentCharFormat(doc, fragment);
  }
  // The language has its own links and is kept out of this edit. It is masked before the copy is
  // taken, so it cannot count as a change below.
  format[caLanguage] = kMixed;
  const TCharFormat before = format;
  if (!FormatCommandServices().ExecuteFontFormatDialog(doc, format, false, 9000) || format == before) return;
  // The copy from before the dialog serves as the base, so that values the user did not touch are
  // not written over the whole fragment.
  ClearCharFormatDefaults(format, before);
  const uint8_t flags = 0;
  doc.PerformAction(kRvActFormatFont, TActionArgs().Add(&fragment).AddNil().Add(&format).Add(&flags));
  if (goTo) SelectFragment(doc, ranges, false);
}

// Works as EditFont does, for the paragraph attributes; the paragraph style itself is not edited
// here.
void TRevealPanel::EditParagraph(TDoc& doc, const std::vector<TDocRange>& ranges, bool goTo) {
  if (ranges.empty()) return;
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  TParFormat format = GetFragmentParFormat(doc, fragment);
  const int32_t style = format[paStyle];
  // One heading paragraph anywhere in the ranges is enough to open the dialog in its mode 2. The
  // scan stops at the first one and at the end of the document.
  bool headings = false;
  for (const TDocRange& r : ranges)
    for (int32_t p = r.Start.Par; p <= r.End.Par && p < doc.ParCount() && !headings; ++p) {
      const TStyle* s = doc.Styles ? doc.Styles->Item(doc.Par(p)->Format[paStyle]) : nullptr;
      headings = s && s->IsHeading();
    }
  const TParFormat before = format;
  if (!FormatCommandServices().ExecuteParagraphFormatDialog(doc, format, headings ? 2 : 0, 10000) || format == before)
    return;
  // Puts back the style read from the fragment, so a value the dialog left in this field is not
  // applied.
  format[paStyle] = style;
  doc.PerformAction(kRvActFormatParagraphs, TActionArgs().Add(&fragment).AddNil().Add(&format));
  if (goTo) SelectFragment(doc, ranges, false);
}

void TRevealPanel::ChangeLanguage(TDoc& doc, const std::vector<TDocRange>& ranges) {
  if (ranges.empty()) return;
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  int32_t language = GetFragmentCharFormat(doc, fragment)[caLanguage];
  const int32_t before = language;
  if (!FormatCommandServices().ChooseLanguage(language, "Language", 16000) || language == before) return;
  // Starts from an all-mixed format, in which kMixed means "leave as it is". Just the language is
  // set, so fonts and sizes in the fragment keep their values.
  TCharFormat format = MixedCharFormat();
  format[caLanguage] = language;
  const uint8_t flags = 0;
  doc.PerformAction(kRvActFormatFont, TActionArgs().Add(&fragment).AddNil().Add(&format).Add(&flags));
  if (TOperation* step = RvLastStep(doc)) step->CaptionIndex = kRvCaptionChangeLanguage;
}

// The attributes of the run behind the link (those whose runs cover just the run's fragment:
// not a value the text around carries as well) take the values of the paragraph's style.
void TRevealPanel::RemoveDirect(TDoc& doc, const std::vector<TDocRange>& ranges, bool font, int32_t runId2) {
  if (ranges.empty()) return;
  // Uses the run's id2 and not the ranges, because the table knows which attributes the run stands
  // for. An id2 that belongs to no run gives none, and nothing is changed.
  const std::vector<int32_t> attributes = Fragments.AttributesOfRun(runId2, font);
  if (attributes.empty()) return;
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  const int32_t styleIndex = RvStyleAt(doc, ranges);
  const TStyle* style = doc.Styles ? doc.Styles->Item(styleIndex) : nullptr;
  // The defaults are filled in first, so there are values to return to even when the style is not
  // found.
  TCharFormat styleChars = DefaultCharFormat();
  TParFormat styleParagraphs = DefaultParFormat();
  if (style) ResolveStyleFormats(*style, &styleChars, &styleParagraphs, 0);
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  if (font) {
    // Just the run's attributes are set and the others stay mixed, so other direct formatting on
    // the same text survives. Language and character style are passed over.
    TCharFormat format = MixedCharFormat();
    for (int32_t a : attributes)
      if (a >= 0 && a < kCharAttrCount && a != caLanguage && a != caCharStyle)
        format[static_cast<size_t>(a)] = styleChars[static_cast<size_t>(a)];
    // Reached when the run consisted of attributes passed over above; there is then no step to
    // record.
    if (IsCharFormatAllMixed(format)) return;
    const uint8_t formatFlags = 0;
    doc.PerformAction(kRvActFormatFont, TActionArgs().Add(&fragment).AddNil().Add(&format).Add(&formatFlags));
  } else {
    TParFormat format = MixedParFormat();
    for (int32_t a : attributes)
      if (a >= 0 && a < kParAttrCount && a != paStyle) format[static_cast<size_t>(a)] = styleParagraphs[static_cast<size_t>(a)];
    // The indents and the line spacing go in pairs.
    if (format[paLeftIndent] != kMixed || format[paFirstIndent] != kMixed) {
      // If either indent belongs to the run, both take the style's values. A run of the left
      // indent alone thus resets the first-line indent as well.
      format[paLeftIndent] = styleParagraphs[paLeftIndent];
      format[paFirstIndent] = styleParagraphs[paFirstIndent];
    }
    if (format[paLineSpacing] != kMixed || format[paMultiple] != kMixed) {
      format[paLineSpacing] = styleParagraphs[paLineSpacing];
      format[paMultiple] = styleParagraphs[paMultiple];
    }
    if (IsParFormatAllMixed(format)) return;
    doc.PerformAction(kRvActFormatParagraphs, TActionArgs().Add(&fragment).AddNil().Add(&format));
  }
  SelectFragment(doc, ranges, false);
}

// Moves the formatting of the ranges into the style of their first paragraph. It edits a copy of
// the style list and hands that to the styles action, so the document's own list stays as it was
// until the step runs, and an early return simply drops the copy.
void TRevealPanel::FoldIntoStyle(TDoc& doc, const std::vector<TDocRange>& ranges, bool font, int32_t runId2) {
  if (ranges.empty() || !doc.Styles) return;
  const int32_t styleIndex = RvStyleAt(doc, ranges);
  TCompoundFragment fragment;
  RvFill(fragment, ranges);
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*doc.Styles);
  // A reference into the copy. The comparisons below resolve the style from the document's list,
  // which the writes to this one do not affect.
  TStyle& style = (*info->NewStyles)[styleIndex];
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  (void)runId2;
  if (font) {
    // A value that differs within the ranges reads as mixed and is passed over, since a style can
    // hold one value. If the run has 28 where the resolved style has 24, CharDiff gets 28; with 24
    // on both sides nothing is written.
    const TCharFormat runFormat = GetFragmentCharFormat(doc, fragment);
    TCharFormat styleChars = DefaultCharFormat();
    ResolveStyleFormats((*doc.Styles)[styleIndex], &styleChars, nullptr, 0);
    bool any = false;
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (a != caLanguage && a != caCharStyle && runFormat[static_cast<size_t>(a)] != kMixed &&
          runFormat[static_cast<size_t>(a)] != styleChars[static_cast<size_t>(a)]) {
        style.CharDiff[static_cast<size_t>(a)] = runFormat[static_cast<size_t>(a)];
        any = true;
      }
    if (!any) return;
  } else {
    const TParFormat runFormat = GetFragmentParFormat(doc, fragment);
    TParFormat styleParagraphs = DefaultParFormat();
    ResolveStyleFormats((*doc.Styles)[styleIndex], nullptr, &styleParagraphs, 0);
    bool any = false;
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (a != paStyle && runFormat[static_cast<size_t>(a)] != kMixed &&
          runFormat[static_cast<size_t>(a)] != styleParagraphs[static_cast<size_t>(a)]) {
        style.ParDiff[static_cast<size_t>(a)] = runFormat[static_cast<size_t>(a)];
        // The first-line indent goes along with the left one, and the multiple with the line
        // spacing, even when the partner equals the style's value.
        if (a == paLeftIndent) style.ParDiff[paFirstIndent] = runFormat[paFirstIndent];
        if (a == paLineSpacing) style.ParDiff[paMultiple] = runFormat[paMultiple];
        any = true;
      }
    if (!any) return;
  }
  // The styles based on this one inherit its values, so they are listed as changed together with
  // it.
  info->Changed.push_back(styleIndex);
  for (int32_t d : doc.Styles->Descendants(styleIndex, true)) info->Changed.push_back(d);
  doc.PerformAction(kRvActStyles, TActionArgs().Add(info.release()));  // the step takes the info
}

void TRevealPanel::DeleteStyles(TDoc& doc, const std::vector<int32_t>& styles) {
  if (!doc.Styles) return;
  // Each style with the styles based on it, as a confirmed deletion takes them; never "Normal".
  std::set<int32_t> doomed;
  for (int32_t style : styles) {
    // Index 0 is "Normal" and is never deleted. Indexes outside the list are skipped.
    if (style <= 0 || style >= doc.Styles->Count()) continue;
    doomed.insert(style);
    for (int32_t d : doc.Styles->Descendants(style, true))
      if (d > 0) doomed.insert(d);
  }
  if (doomed.empty()) return;
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  info->NewStyles->Assign(*doc.Styles);
  // Deleted from the highest index down, so a removal cannot shift one still to come: for {3, 5,
  // 7} the order is 7, 5, 3. The set also drops duplicates, as when a style and its base are both
  // asked for.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) info->NewStyles->Delete(*it);
  // These are the indexes in the old list, in ascending order, not positions in the shortened one.
  info->Deleted.assign(doomed.begin(), doomed.end());
  doc.PerformAction(kRvActStyles, TActionArgs().Add(info.release()));  // the step takes the info
}

// Takes the selection as the next fragment to compare. State 1 records fragment 0 and moves to 2;
// state 2 records fragment 1 and moves to 3, where the comparison is shown. Other states are
// ignored.
void TRevealPanel::CompareOk(TDoc& doc) {
  const uint8_t state = CompareFormattingState(doc);
  if (state != 1 && state != 2) return;
  if (state == 2) {
    const TCompoundFragment* first = CompareFormattingFragment(doc, 0);
    // Comparing a fragment with itself would show nothing, so the user is told and the state stays
    // at 2 for another choice.
    if (first && first->Equals(*doc.Selection)) {
      ShowInformation(kSameCompareSelection);
      return;
    }
  }
  // Recorded before the selection is collapsed below, as the selection is what is recorded.
  // Collapsing leaves the user free to select the second fragment.
  RecordCompareFormattingFragment(doc, state - 1, *doc.Selection);
  const TDocPos start = doc.Selection->Range(0).Start;
  CollapseSelection(doc, 0);
  MoveCaretTo(doc, start.Par, start.Offset, 0, -1);
  SetCompareFormattingState(doc, static_cast<uint8_t>(state + 1));
}

// Gives one compared fragment the differing formatting of the other. Number 1 reads fragment 0 and
// changes fragment 1; number 2 reads fragment 1 and changes fragment 0.
void TRevealPanel::ApplyCompared(TDoc& doc, int32_t number) {
  const TCompoundFragment* source = CompareFormattingFragment(doc, number - 1);
  const TCompoundFragment* target = CompareFormattingFragment(doc, 2 - number);
  if (!source || !target) return;
  TCharFormat sourceFont, targetFont;
  TParFormat sourcePar, targetPar;
  {
    TFlagScope flags(doc);
    flags.On(dfPlainCharFormat);
    sourceFont = GetFragmentCharFormat(doc, *source);
    targetFont = GetFragmentCharFormat(doc, *target);
    sourcePar = GetFragmentParFormat(doc, *source);
    targetPar = GetFragmentParFormat(doc, *target);
  }
  // Both sides are masked alike, so attributes the comparison does not show are not carried over
  // either.
  MaskUncomparedFields(sourceFont, sourcePar);
  MaskUncomparedFields(targetFont, targetPar);
  // The differing values of the source fragment.
  TCharFormat font = MixedCharFormat();
  TParFormat par = MixedParFormat();
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (sourceFont[static_cast<size_t>(a)] != kMixed && sourceFont[static_cast<size_t>(a)] != targetFont[static_cast<size_t>(a)])
      font[static_cast<size_t>(a)] = sourceFont[static_cast<size_t>(a)];
  for (int32_t a = 0; a < kParAttrCount; ++a)
    if (sourcePar[static_cast<size_t>(a)] != kMixed && sourcePar[static_cast<size_t>(a)] != targetPar[static_cast<size_t>(a)])
      par[static_cast<size_t>(a)] = sourcePar[static_cast<size_t>(a)];
  // A copy of the target, used for both actions and the final selection, so none of them depends
  // on the recorded fragment staying the same.
  TCompoundFragment fragment;
  RvFill(fragment, RvRanges(*target));
  TOperation* first = nullptr;
  const uint32_t before = doc.LastOperationSerial();
  if (!IsCharFormatAllMixed(font)) {
    const uint8_t flags = 0;
    doc.PerformAction(kRvActFormatFont, TActionArgs().Add(&fragment).AddNil().Add(&font).Add(&flags));
    // A changed serial shows that the action recorded a step. Without the test the caption could
    // land on an older step of the user's.
    if (doc.LastOperationSerial() != before && (first = RvLastStep(doc))) first->CaptionIndex = kRvCaptionPasteAllFormatting;
  }
  if (!IsParFormatAllMixed(par)) {
    const uint32_t middle = doc.LastOperationSerial();
    doc.PerformAction(kRvActFormatParagraphs, TActionArgs().Add(&fragment).AddNil().Add(&par));
    if (doc.LastOperationSerial() != middle)
      if (TOperation* second = RvLastStep(doc)) {
        second->CaptionIndex = kRvCaptionPasteAllFormatting;
        // Joined so that one undo takes back font and paragraph changes together. If no font step
        // was made there is nothing to join, and joining would tie this step to an unrelated one.
        if (first) second->JoinedToPrevious = 1;
      }
  }
  SelectFragment(doc, RvRanges(fragment), false);
}

// Carries out a clicked link. The order matters: ids below the group count toggle a group, then
// the switch handles the commands, and what is left are links that select.
void TRevealPanel::LinkClick(const THyperBoxHLink& link, TPoint point) {
  (void)point;
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  const int32_t id = link.Id, id2 = link.Id2;
  TInternalOptions& o = Options().Internal;
  // Runs on each return below, so no case has to refresh the page or give the focus back itself.
  // It is declared before the flag scope and is therefore destroyed after it.
  struct TAfter {
    TDoc& Doc;
    ~TAfter() {
      CommandShell().InvalidateUI();
      FormatCommandServices().FocusDocumentWindow(Doc);
    }
  } after{*doc};
  TFlagScope flags(*doc);
  flags.On(dfPreviewCancel);
  if (id >= 0 && id < kRevealGroupCount) {
    // Flips the bit of one group: with categories 127, id 2 gives 127 ^ 4 = 123 and collapses the
    // styles; a second click gives 127 again.
    o.RevealCategories = static_cast<uint8_t>(o.RevealCategories ^ (1u << id));
    return;
  }
  // A copy, taken before a case changes the document or the table. For links whose id2 is a style
  // index or a number the result has no meaning, and their cases do not use it.
  const std::vector<TDocRange> ranges = GetLinkFragment(*doc, id, id2);
  switch (id) {
    case kRevealLinkDirectOnly:
      o.RevealDirect = !o.RevealDirect;
      // The option is shared by all documents, so the collections of the open ones are dropped,
      // not just this one's.
      for (TDoc* open : CommandShell().Documents())
        if (open) open->PreviewFragments[0]->Reset();
      ClearReport();
      return;
    case kRevealLinkListFragments:
    case kRevealLinkHideFragments: {
      // Runs are remembered by key and not by id2, because id2 values are numbered anew with each
      // collection.
      const std::string key = id2 >= 0 && id2 < static_cast<int32_t>(Fragments.RunKeys.size())
                                  ? Fragments.RunKeys[static_cast<size_t>(id2)]
                                  : std::string();
      if (key.empty()) return;
      // Any earlier entry is removed first, so a key stands at most once for a document; hiding is
      // then the same removal without the push.
      std::erase_if(listed_, [&](const auto& entry) { return entry.first == doc && entry.second == key; });
      if (id == kRevealLinkListFragments) listed_.push_back({doc, key});
      return;
    }
    case kRevealLinkOk:
      CompareOk(*doc);
      return;
    case kRevealLinkCancel:
      SetCompareFormattingState(*doc, 0);
      return;
    case kRevealLinkApply:
      ApplyCompared(*doc, id2);
      return;
    case kRevealLinkScopeFont: {
      TCompoundFragment scope;
      // The scope is read at the click and not from the table, so it covers the selection or
      // cursor as it is now. False is passed so that the edit does not move the selection.
      RevealScopeFragment(*doc, GetScope(*doc), scope);
      EditFont(*doc, RvRanges(scope), false);
      return;
    }
    case kRevealLinkFont:
    case kRevealLinkRunFontOfStyle:
    case kRevealLinkOneFont:
      EditFont(*doc, ranges, true);
      return;
    case kRevealLinkScopeParagraph: {
      TCompoundFragment scope;
      RevealScopeFragment(*doc, GetScope(*doc), scope);
      EditParagraph(*doc, RvRanges(scope), false);
      return;
    }
    case kRevealLinkParagraph:
    case kRevealLinkRunParagraphOfStyle:
    case kRevealLinkOneParagraph:
      EditParagraph(*doc, ranges, true);
      return;
    case kRevealLinkRemoveFont:
    case kRevealLinkOneRemoveFont:
      RemoveDirect(*doc, ranges, true, id2);
      return;
    case kRevealLinkRemoveParagraph:
    case kRevealLinkOneRemoveParagraph:
      RemoveDirect(*doc, ranges, false, id2);
      return;
    case kRevealLinkFoldFont:
    case kRevealLinkFoldParagraph:
      FoldIntoStyle(*doc, ranges, id == kRevealLinkFoldFont, id2);
      return;
    case kRevealLinkScopeLanguage: {
      TCompoundFragment scope;
      RevealScopeFragment(*doc, GetScope(*doc), scope);
      ChangeLanguage(*doc, RvRanges(scope));
      return;
    }
    case kRevealLinkRunLanguage:
    case kRevealLinkOneLanguage:
      ChangeLanguage(*doc, ranges);
      return;
    case kRevealLinkCaretStyle:
    case kRevealLinkUnusedStyle:
    case kRevealLinkFontRunStyle:
    case kRevealLinkParagraphRunStyle: {
      // The style list editor on the style (cancelled until the editor is installed).
      auto info = std::make_unique<TFormatStyleListInfo>();
      // For the style links id2 is a style index, not a fragment. If the editor returns false, the
      // info is freed here and no step is made.
      info->Style = id2;
      // The style list step takes the info.
      if (FormatCommandServices().EditStyleList(*doc, *info)) doc->PerformAction(kRvActStyles, TActionArgs().Add(info.release()));
      return;
    }
    case kRevealLinkDeleteUnused:
      DeleteStyles(*doc, {id2});
      return;
    case kRevealLinkDeleteAllUnused: {
      std::vector<int32_t> styles;
      // Style 0 is left out. The order does not matter, as DeleteStyles sorts the indexes itself.
      for (auto it = Fragments.Unused.rbegin(); it != Fragments.Unused.rend(); ++it)
        if (it->Style != 0) styles.push_back(it->Style);
      DeleteStyles(*doc, styles);
      return;
    }
    case kRevealLinkStyle:
    case kRevealLinkStyleIcon: {
      if (ranges.empty()) return;
      TCompoundFragment saved;
      // The styles command works on the selection, so the link's ranges take its place for the
      // call and the user's selection and caret are put back after. The icon link covers just the
      // first range.
      saved.Assign(*doc->Selection);
      const TDocPos caret = doc->Caret;
      TCompoundFragment chosen;
      RvFill(chosen, id == kRevealLinkStyleIcon ? std::vector<TDocRange>{ranges.front()} : ranges);
      doc->Selection->Assign(chosen);
      MoveCaretTo(*doc, ranges.front().Start.Par, ranges.front().Start.Offset, 0, -1);
      CommandManager().ExecuteCommand(kRvCmdStyles);
      doc->Selection->Assign(saved);
      doc->Caret = caret;
      return;
    }
    default:
      break;
  }
  // The fragment and object links select (Ctrl: lock) what they stand for.
  const bool selects = id == kRevealLinkFragment || id == kRevealLinkOneFragment || id == 10500 ||
                       (id >= kRevealLinkObjectFirst && id <= kRevealLinkObjectFirst + 1000) ||
                       (id >= kRevealLinkFieldFirst && id <= kRevealLinkFieldFirst + 1000);
  // Ctrl is read at the moment of the click; held, it locks the ranges and does not select them.
  if (selects) SelectFragment(*doc, ranges, RvCtrlHeld());
}

// Gives the hint text for a link from the same ranges a click would act on, so the wording matches
// their number. An unknown id gives an empty text.
std::string TRevealPanel::LinkHint(TDoc& doc, int32_t id, int32_t id2) const {
  const std::vector<TDocRange> ranges = GetLinkFragment(doc, id, id2);
  const size_t n = ranges.size();
  // A lambda, so the style is looked up just for the hints that name it.
  auto styleOfLink = [&] { return RvStyleName(doc, RvStyleAt(doc, ranges)); };
  if ((id >= kRevealLinkObjectFirst && id <= kRevealLinkObjectFirst + 1000) ||
      (id >= kRevealLinkFieldFirst && id <= kRevealLinkFieldFirst + 1000))
    return RvPlural(n, "Click to select object in the document", "Click to select objects in the document");
  switch (id) {
    case kRevealLinkFragment:
      return RvPlural(n, "Click to select fragment in the document", "Click to select fragments in the document");
    case kRevealLinkOneFragment: return "Click to select fragment in the document";
    case kRevealLinkScopeFont: return "Click to change the font format";
    case kRevealLinkFont:
      return RvPlural(n, "Click to change the font format of the fragment", "Click to change the font format of the fragments");
    case kRevealLinkOneFont: return "Click to change the font format of the fragment";
    case kRevealLinkRunFontOfStyle: return "Click to change the font format of the \"" + styleOfLink() + "\" paragraphs";
    case kRevealLinkScopeParagraph: return "Click to change the paragraph format";
    case kRevealLinkParagraph:
      return RvPlural(n, "Click to change the paragraph format of the fragment",
                      "Click to change the paragraph format of the fragments");
    case kRevealLinkOneParagraph: return "Click to change the paragraph format of the fragment";
    case kRevealLinkRunParagraphOfStyle:
      return "Click to change the paragraph format of the \"" + styleOfLink() + "\" paragraphs";
    case 10500: return "Click to select the \"" + styleOfLink() + "\" paragraphs";
    case kRevealLinkRemoveFont:
    case kRevealLinkRemoveParagraph:
    case kRevealLinkOneRemoveFont:
    case kRevealLinkOneRemoveParagraph:
      return "Click to remove direct formatting";
    case kRevealLinkFoldFont:
    case kRevealLinkFoldParagraph:
      return "Click to include this direct formatting into the default formatting of the \"" + styleOfLink() + "\" style";
    case kRevealLinkListFragments: return "Click to expand fragments";
    case kRevealLinkHideFragments: return "Click to collapse fragments";
    case kRevealLinkScopeLanguage: return "Click to change language";
    case kRevealLinkRunLanguage:
      return RvPlural(n, "Click to change language of the fragment", "Click to change language of the fragments");
    case kRevealLinkOneLanguage: return "Click to change language of the fragment";
    case kRevealLinkDeleteUnused: return "Click to delete the style";
    case kRevealLinkStyle:
    case kRevealLinkStyleIcon:
      return "Click to choose a different style";
    case kRevealLinkUnusedStyle: {
      // Here id2 is a style index, so the ranges fetched above play no part.
      const TStyle* s = doc.Styles ? doc.Styles->Item(id2) : nullptr;
      return (s ? s->Describe(true) : std::string()) + "\r\rClick to edit the style's default formatting.";
    }
    case kRevealLinkCaretStyle:
    case kRevealLinkFontRunStyle:
    case kRevealLinkParagraphRunStyle: {
      const TStyle* s = doc.Styles ? doc.Styles->Item(id2) : nullptr;
      if (!s) return "Click to edit the style's default formatting.";
      // The style's formats are resolved and reduced to what differs from the defaults. A font
      // link masks the paragraph half and a paragraph link the font half; the link of the cursor's
      // style keeps both.
      TCharFormat chars = DefaultCharFormat();
      TParFormat pars = DefaultParFormat();
      ResolveStyleFormats(*s, &chars, &pars, 0);
      if (id != kRevealLinkParagraphRunStyle)
        ClearCharFormatDefaults(chars, DefaultCharFormat());
      else
        chars = MixedCharFormat();
      if (id != kRevealLinkFontRunStyle)
        ClearParFormatDefaults(pars, DefaultParFormat());
      else
        pars = MixedParFormat();
      // The style's name already stands in the sentence below, so the style attribute is kept out
      // of the description.
      pars[paStyle] = kMixed;
      const std::string words = DescribeFormat(chars, pars, ", ", 0);
      if (words.empty()) return "Click to edit the style's default formatting.";
      return "Default formatting of the \"" + RvStyleName(doc, id2) + "\" style:\r\r" + words +
             ".\r\rClick to edit the style's default formatting.";
    }
    default:
      return {};
  }
}

void TRevealPanel::HoverChanged() { PreviewLink(ReportBox->HoverLink()); }

// Shows the ranges of a hovered link in the document while the pointer is on it. Just the links
// that select get a preview. A null link, another kind of link, an empty range list, the option
// turned off or an inactive application all lead to cancelling the preview.
void TRevealPanel::PreviewLink(const THyperBoxHLink* link) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  TApp* app = Application();
  const bool allowed = Options().View.ControlBoardPreviews && (!app || app->Active()) && link;
  if (allowed) {
    const int32_t id = link->Id;
    std::vector<TDocRange> ranges;
    if (id == kRevealLinkFragment || id == 10500 || id == kRevealLinkOneFragment ||
        (id >= kRevealLinkObjectFirst && id <= kRevealLinkObjectFirst + 1000) ||
        (id >= kRevealLinkFieldFirst && id <= kRevealLinkFieldFirst + 1000))
      ranges = GetLinkFragment(*doc, id, link->Id2);
    if (!ranges.empty()) {
      TCompoundFragment previewed;
      RvFill(previewed, ranges);
      BeginFragmentPreview(*doc, previewed, false);
      return;
    }
  }
  CancelFragmentPreview(*doc);
}

// Creates the page filling the panel and hands the board the hooks to drive it. The hooks hold a
// plain pointer to the page, so they must not be called after it is destroyed.
TBoardPageHooks MakeRevealPage(TControlBoard& board, TPanel& panel) {
  auto* page = new TRevealPanel(&board);
  page->SetParent(&panel);
  page->SetBounds(0, 0, panel.Width(), panel.Height());
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->ReportBox;
  hooks.Refresh = [page](TDoc* doc) { page->RefreshFormattingPage(doc); };
  hooks.ClearReport = [page] { page->ClearReport(); };
  return hooks;
}

}  // namespace qv
