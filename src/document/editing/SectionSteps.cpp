// Steps that change section formatting, notes, document properties, the default language
// and the hyphenation settings.
#include "document/editing/SectionSteps.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/PageStyles.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/model/TableRow.h"
#include "document/structure/Tables.h"
#include "foundation/Exceptions.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// The side panel shows what sections hold: the main window refreshes it.
void RefreshSections() {
  // Without a registered shell there is no window to refresh, and the step still completes.
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

}  // namespace

// Returns a reference, so a caller can exchange the value in place. The orientation and
// whole-setup modes have no single value and end in the exception; callers must branch on them
// first.
int32_t& PageSetupValue(TPageSetup& setup, int32_t mode) {
  switch (mode) {
    case ppLeftMargin:
      return setup.MarginLeft;
    case ppRightMargin:
      return setup.MarginRight;
    case ppTopMargin:
      return setup.MarginTop;
    case ppBottomMargin:
      return setup.MarginBottom;
    case ppHeaderDistance:
      return setup.HeaderDistance;
    case ppFooterDistance:
      return setup.FooterDistance;
    default:
      throw Exception("Page setup value " + std::to_string(mode) + " does not exist.");
  }
}

// Steps call this again on each run instead of keeping section pointers, so results are paired
// with stored records by position only.
std::vector<TSection*> SectionsOfRange(TDoc& doc, const TDocRange& range) {
  return doc.SectionsInParagraphRange(range);
}

// ---- TChangePageParamsOperation ----

void TChangePageParamsOperation::Undo() {
  TDoc& doc = *Doc;
  const std::vector<TSection*> sections = SectionsOfRange(doc, Range);
  // The range is resolved anew on each run; the smaller count keeps the pairing within both lists
  // if the number of sections has changed.
  const size_t n = std::min(sections.size(), PageSetups.size());
  uint8_t mirror = 0;
  uint8_t oddEven = 0;
  if (!PageSetups.empty()) {
    // Read before the exchange below, because afterwards PageSetups[0] holds the values being
    // replaced. On the way back it holds the earlier setup, so the same lines serve both
    // directions.
    mirror = PageSetups[0].MirrorMargins;
    oddEven = PageSetups[0].OddEvenHeaders;
  }
  {
    // 1. Layout suspended.
    TFlagScope flags(doc);
    flags.Off(dfRulersFollow);
    flags.On(dfNoZoomRepaint);
    flags.On(dfNoWindowUpdate);
    // 2. From the last section to the first.
    for (size_t i = n; i-- > 0;) {
      TPageSetup& current = sections[i]->PageSetup;
      TPageSetup& stored = PageSetups[i];
      // One value changes and the rest of the setup stays as it is. The replaced value lands in
      // the stored record, which makes the next run the inverse.
      if (Mode >= ppLeftMargin && Mode <= ppFooterDistance) {
        std::swap(PageSetupValue(current, Mode), PageSetupValue(stored, Mode));
      } else if (Mode == ppOrientation) {
        // Orientation is the one mode that is not a plain exchange. The forward run stores the
        // complete setup before turning the page, and undoing copies it back, so nothing depends
        // on turning and clamping being reversible.
        if (doc.Flag(efUndoing)) {
          current = stored;
        } else {
          stored = current;
          // The sides change places only if the page does not already have the new shape. A 12240
          // x 15840 page with Landscape 0 becomes 15840 x 12240 with Landscape 1, while a 15840 x
          // 12240 page with Landscape 0 keeps its sides and only the byte flips.
          if ((current.Landscape == 0 && current.PageWidth < current.PageHeight) ||
              (current.Landscape != 0 && current.PageHeight < current.PageWidth))
            std::swap(current.PageWidth, current.PageHeight);
          current.Landscape = current.Landscape == 0 ? 1 : 0;
          ClampPageSetup(current);
        }
      } else {
        std::swap(current, stored);
      }
      // TextWidth is derived, so it is recomputed after every mode. A width of 12240 with margins
      // of 1800 on both sides gives 8640.
      current.TextWidth = current.PageWidth - current.MarginLeft - current.MarginRight;
    }
    // 3. The layout starts again from the new metrics.
    doc.UpdateSectionPixelMetrics();
    // Lines and pages built from the old metrics are dropped before the flags declare pagination
    // undone, so nothing measured with the old setup is carried on.
    if (IDocLayout* layout = DocLayout()) layout->DropLinesAndPages(doc);
    doc.SetFlag(dfPaginated, false);
    doc.SetFlag(dfPaginationIncomplete, true);
    TabManager().ResetCache();
    doc.SetZoom(doc.Zoom);
  }
  doc.SetFlag(dfSectionIndexStale, true);
  doc.SetFlag(dfPageMetricsStale, true);
  // 4. Mirror margins and odd/even headers are one setting for the whole document.
  if (Mode == ppWholeSetup)
    for (int32_t i = 0; i < doc.SectionCount(); ++i) {
      // This reaches sections outside Range too, and their previous bytes are not recorded.
      // Undoing therefore gives every section the bytes of the first stored setup.
      doc.SectionAt(i)->PageSetup.MirrorMargins = mirror;
      doc.SectionAt(i)->PageSetup.OddEvenHeaders = oddEven;
    }
  // 5.
  TPostActions& post = doc.CurrentPostActions();
  post.FirstPage = 0;
  post.Selection->Assign(*doc.Selection);
}

// ---- TFormatSectOperation ----

void EqualColumnWidths(TSectFormat& format, const TPageSetup& setup) {
  // For a text width of 8640, three columns and a spacing of 720, each column gets (8640 - 2 *
  // 720) / 3 = 2400. A remainder of the division stays unused at the right, and the last column
  // has no space after it. A count below 2 or above kMaxColumns leaves the format untouched.
  const int32_t n = format.ColumnCount;
  if (n < 2 || n > kMaxColumns) return;
  const int32_t spacing = std::max(0, format.ColumnSpacing);
  // Computed in 64 bits so that extreme margins or spacings cannot overflow. If the spaces alone
  // exceed the text width, the column width becomes 0 rather than negative.
  const int64_t textWidth = int64_t{setup.PageWidth} - setup.MarginLeft - setup.MarginRight;
  const int64_t width = std::max<int64_t>(0, (textWidth - int64_t{spacing} * (n - 1)) / n);
  for (int32_t i = 0; i < n; ++i) {
    TColumnRecord& c = format.Columns[static_cast<size_t>(i)];
    c.Width = static_cast<int32_t>(width);
    c.SpaceAfter = i + 1 < n ? spacing : 0;
  }
}

// The merge with each section's format happens here, not in Undo, so the records reflect the
// sections as they are at construction. Build the step right before running it; a change to the
// sections in between would be overwritten by older values.
TFormatSectOperation::TFormatSectOperation(TDoc& doc, const TSectFormat& request,
                                           const TDocRange& range)
    : TSubOperation(doc), Range(range) {
  for (TSection* section : SectionsOfRange(doc, range)) {
    // With a kMixed column count the section's own record is the base, and only EqualWidths and
    // LineBetween of the request can still take effect. Otherwise the request is the base and its
    // unset values are filled in below.
    const TSectFormat& own = section->Format;
    // 1.
    TSectFormat record = request.ColumnCount == kMixed ? own : request;
    // 2.
    bool computeWidths = false;
    if (request.EqualWidths == kMixed) {
      record.EqualWidths = own.EqualWidths;
    } else if (request.EqualWidths == -1) {
      // A request of -1 keeps the flag at 1 for a section that already has several equal columns.
      // Any other section gets flag 0 with equal widths written out as explicit column records.
      if (own.ColumnCount > 1 && own.EqualWidths != 0) {
        record.EqualWidths = 1;
      } else {
        record.EqualWidths = 0;
        computeWidths = true;
      }
    } else {
      record.EqualWidths = request.EqualWidths;
      // Turning equal widths off while the column count stays writes the equal widths into the
      // column records, so the explicit widths start from equal columns.
      computeWidths =
          request.ColumnCount == kMixed && request.EqualWidths == 0 && own.EqualWidths != 0;
    }
    if (computeWidths) {
      // The setup that governs the text width can belong to another section than the one being
      // formatted; the section itself is the fallback when none is found.
      const TSection* setupSection = doc.PageSetupSectionOf(section->FirstPar);
      EqualColumnWidths(record, (setupSection ? setupSection : section)->PageSetup);
    }
    // 3.
    record.LineBetween = request.LineBetween == kMixed ? own.LineBetween : request.LineBetween;
    // 4.
    if (request.BreakKind == 255) record.BreakKind = own.BreakKind;
    // A column count the section cannot hold would not be laid out.
    if (record.ColumnCount < 1 || record.ColumnCount > kMaxColumns)
      record.ColumnCount = own.ColumnCount;
    // A break kind above sbOddPage is replaced by the section's own, just as an unusable column
    // count is above.
    if (record.BreakKind > sbOddPage) record.BreakKind = own.BreakKind;
    // Exactly one record is added per section, in section order, since Undo matches the two lists
    // by index.
    Formats.push_back(record);
  }
}

// The exchange leaves the previous formats in Formats, so a second call reverses the first. Only
// the first section's start is noted for repagination, as the sections follow one another from
// there.
void TFormatSectOperation::Undo() {
  const std::vector<TSection*> sections = SectionsOfRange(*Doc, Range);
  if (!sections.empty()) Doc->NoteRepaginationFrom(sections[0]->FirstPar);
  for (size_t i = 0; i < std::min(sections.size(), Formats.size()); ++i)
    std::swap(sections[i]->Format, Formats[i]);
  RefreshSections();
}

// ---- TExchangeSectFormattingOperation ----

TExchangeSectFormattingOperation::TExchangeSectFormattingOperation(TDoc& doc, TSection* a,
                                                                   TSection* b)
    : TSubOperation(doc), SectionA(HandleOf(a)), SectionB(HandleOf(b)) {}

// Both sections must still exist, otherwise neither is touched: half an exchange would lose one
// set of formatting. The copy in saved is needed because the first Into overwrites section a.
void TExchangeSectFormattingOperation::Undo() {
  TSection* a = HandleTo<TSection>(SectionA);
  TSection* b = HandleTo<TSection>(SectionB);
  if (!a || !b) return;
  Doc->NoteRepaginationFrom(0);
  const TSectionFormatting saved = TSectionFormatting::Of(*a);
  TSectionFormatting::Of(*b).Into(*a);
  saved.Into(*b);
}

// ---- TAssignSectOperation ----

TSectionFormatting TSectionFormatting::Of(const TSection& s) {
  // Of and Into must cover the same fields. A member added to the struct but missing from one of
  // them would be lost, or would reset the target to the member's default.
  TSectionFormatting f;
  f.Format = s.Format;
  f.PageSetup = s.PageSetup;
  f.HeaderFooters = s.HeaderFooters;
  f.PageNumberFormat = s.PageNumberFormat;
  f.PageNumberStart = s.PageNumberStart;
  f.FootnoteSettings = s.FootnoteSettings;
  f.EndnoteSettings = s.EndnoteSettings;
  return f;
}

void TSectionFormatting::Into(TSection& s) const {
  s.Format = Format;
  s.PageSetup = PageSetup;
  s.HeaderFooters = HeaderFooters;
  s.PageNumberFormat = PageNumberFormat;
  s.PageNumberStart = PageNumberStart;
  s.FootnoteSettings = FootnoteSettings;
  s.EndnoteSettings = EndnoteSettings;
}

TAssignSectOperation::TAssignSectOperation(TDoc& doc, TSection* target, TSection* source)
    : TSubOperation(doc), Target(HandleOf(target)), Source(HandleOf(source)) {}

void TAssignSectOperation::NoteRepagination() {
  // FirstPar is read only after the section index has been rebuilt. If either section has gone, no
  // repagination is noted.
  Doc->RebuildSectionIndex();
  TSection* target = HandleTo<TSection>(Target);
  TSection* source = HandleTo<TSection>(Source);
  if (target && source) Doc->NoteRepaginationFrom(std::min(target->FirstPar, source->FirstPar));
}

// The target is saved on each run, directly before it is overwritten, so Undo returns to the state
// this run found. Redo must run before Undo, because until then Saved holds only default values.
void TAssignSectOperation::Redo() {
  TSection* target = HandleTo<TSection>(Target);
  TSection* source = HandleTo<TSection>(Source);
  if (!target || !source) return;
  NoteRepagination();
  Saved = TSectionFormatting::Of(*target);
  TSectionFormatting::Of(*source).Into(*target);
}

// Only the target is needed here, so the step can be undone even when the source section no longer
// exists.
void TAssignSectOperation::Undo() {
  TSection* target = HandleTo<TSection>(Target);
  if (!target) return;
  NoteRepagination();
  Saved.Into(*target);
}

// ---- TChangeSectHeadersOperation ----

TChangeSectHeadersOperation::TChangeSectHeadersOperation(
    TDoc& doc, TSection* section, const std::array<uint32_t, kHeaderFooterSlots>& headers)
    : TSubOperation(doc), Section(HandleOf(section)), HeaderFooters(headers) {}

void TChangeSectHeadersOperation::Undo() {
  TSection* section = HandleTo<TSection>(Section);
  if (!section) return;
  // After the swap the step holds the replaced handles, which makes the next call the inverse.
  std::swap(section->HeaderFooters, HeaderFooters);
  Doc->SetFlag(dfSectionIndexStale, true);
  // The index is rebuilt before FirstPar is used for the repagination below.
  Doc->RebuildSectionIndex();
  Doc->NoteRepaginationFrom(section->FirstPar);
  RefreshSections();
}

// ---- TChangeSectBreakOperation ----

void TChangeSectBreakOperation::Undo() {
  // The paragraph is kept as an index and not as a handle, so it is checked against the present
  // document; a paragraph without a section break is ignored as well.
  if (Paragraph < 0 || Paragraph >= Doc->ParCount()) return;
  TSection* section = Doc->Par(Paragraph)->SectionBreak();
  if (!section) return;
  const uint8_t old = section->Format.BreakKind;
  section->Format.BreakKind = Kind;
  Kind = old;
  Doc->SetFlag(dfSectionIndexStale, true);
  // When neither the old nor the new kind is 0, repagination from the break paragraph is enough.
  // When either is 0, it starts at the first paragraph of the section that holds the break. Going
  // from 2 to 0, for example, takes the second path.
  if (old != 0 && section->Format.BreakKind != 0) {
    Doc->NoteRepaginationFrom(Paragraph);
  } else if (TSection* own = Doc->SectionOfParagraph(Paragraph)) {
    Doc->NoteRepaginationFrom(own->FirstPar);
  }
  RefreshSections();
}

// ---- TFormatPageNumberOperation ----

TFormatPageNumberOperation::TFormatPageNumberOperation(TDoc& doc, const TPageNumbering& numbering,
                                                       const TDocRange& range)
    : TSubOperation(doc), Range(range) {
  // All entries start out equal; after the first run each holds the previous numbering of its own
  // section.
  Numbering.assign(SectionsOfRange(doc, range).size(), numbering);
}

void TFormatPageNumberOperation::Undo() {
  const std::vector<TSection*> sections = SectionsOfRange(*Doc, Range);
  if (!sections.empty()) Doc->NoteRepaginationFrom(sections[0]->FirstPar);
  for (size_t i = 0; i < std::min(sections.size(), Numbering.size()); ++i) {
    std::swap(sections[i]->PageNumberFormat, Numbering[i].Format);
    std::swap(sections[i]->PageNumberStart, Numbering[i].Start);
  }
  RefreshSections();
}

// ---- TFormatNotesOperation ----

TFormatNotesOperation::TFormatNotesOperation(TDoc& doc, const TCharFormat& footnoteFormat,
                                             const TCharFormat& endnoteFormat,
                                             const TNoteSettings& footnotes,
                                             const TNoteSettings& endnotes, const TDocRange& range)
    : TSubOperation(doc),
      FootnoteFormat(footnoteFormat),
      EndnoteFormat(endnoteFormat),
      Range(range) {
  // Both lists get the same length, which is why the loop in Undo tests only the size of
  // Footnotes.
  const size_t n = SectionsOfRange(doc, range).size();
  Footnotes.assign(n, footnotes);
  Endnotes.assign(n, endnotes);
}

void TFormatNotesOperation::Undo() {
  TDoc& doc = *Doc;
  // 1.
  Changed = 0;
  // 2.
  const std::vector<TSection*> sections = SectionsOfRange(doc, Range);
  // Takes the endnote position of the last section that really changed. It stays kMixed only if no
  // section changed, and then it is not used.
  int32_t placement = kMixed;
  for (size_t i = 0; i < std::min(sections.size(), Footnotes.size()); ++i) {
    TSection& s = *sections[i];
    // Sections that already have both settings are skipped, so they neither set Changed nor decide
    // the placement.
    if (s.FootnoteSettings == Footnotes[i] && s.EndnoteSettings == Endnotes[i]) continue;
    std::swap(s.FootnoteSettings, Footnotes[i]);
    std::swap(s.EndnoteSettings, Endnotes[i]);
    placement = s.EndnoteSettings.Position;
    Changed = 1;
  }
  // 3. The endnote placement is one setting for the whole document.
  if (Changed) {
    // The placement reaches every section, including those outside Range, so pagination is noted
    // from the start of the document.
    doc.NoteRepaginationFrom(0);
    for (int32_t i = 0; i < doc.SectionCount(); ++i)
      doc.SectionAt(i)->EndnoteSettings.Position = placement;
  }
  // 4.
  if (FootnoteFormat != doc.FootnoteRefFormat) {
    // The reference formats belong to the document, not to a section, and are exchanged even when
    // Range yields no sections. Comparing first keeps Changed an accurate result of this run.
    std::swap(FootnoteFormat, doc.FootnoteRefFormat);
    Changed = 1;
  }
  if (EndnoteFormat != doc.EndnoteRefFormat) {
    std::swap(EndnoteFormat, doc.EndnoteRefFormat);
    Changed = 1;
  }
  // 5.
  RefreshSections();
}

// ---- TConvertNotesOperation ----

void TConvertNotesOperation::Undo() {
  Doc->NoteRepaginationFrom(0);
  for (size_t i = Notes.size(); i-- > 0;) {
    TField* field = HandleTo<TField>(Notes[i]);
    if (!field) continue;
    // A handle may name the note text or its reference; either way both ends are looked up, since
    // the kind is kept on the text and the lines to rebuild are at the reference. A note listed
    // through both entries would be flipped twice and end up unchanged.
    TField* text = field->EntryType == etNoteText ? field : field->NoteTextField();
    TField* reference = field->EntryType == etNoteText ? field->RefMarkField() : field;
    if (!text) continue;
    text->IsEndnote = text->IsEndnote ? 0 : 1;
    // If the reference is gone or its paragraph is out of range, the kind is still flipped and
    // only the line rebuild is left out.
    if (reference && reference->Start.Par >= 0 && reference->Start.Par < Doc->ParCount())
      Doc->Par(reference->Start.Par)->RebuildLines(false, 0);
  }
}

// ---- TChangeDocPropsOperation ----

void TChangeDocPropsOperation::Undo() {
  TDocProps& props = Doc->Properties;
  // The last saver and the save, print and size values stay the document's.
  const std::string lastAuthor = props.LastAuthor;
  // These values are copied out before the exchange and written back after it, so undoing an edit
  // of the properties does not bring back an older save time, print time or size.
  const TDateTime revision = props.RevisionTime;
  const TDateTime printed = props.PrintTime;
  const int32_t size = props.FileSize;
  std::swap(props, Properties);
  props.LastAuthor = lastAuthor;
  props.RevisionTime = revision;
  props.PrintTime = printed;
  props.FileSize = size;
  Doc->SetFlag(efChangedWhileRecording, true);
}

// ---- TChangeDefLangOperation ----

void TChangeDefLangOperation::Undo() {
  // Only the value is exchanged; no lines are rebuilt and no repagination is noted here.
  std::swap(Doc->DefaultLanguage, Language);
}

// ---- TChangeHyphOptionsOperation ----

void TChangeHyphOptionsOperation::Undo() {
  TDoc& doc = *Doc;
  std::swap(doc.AutoHyphenate, Options.AutoHyphenate);
  std::swap(doc.HyphenateCaps, Options.HyphenateCaps);
  std::swap(doc.HyphenationZone, Options.Zone);
  std::swap(doc.HyphenationLimit, Options.ConsecutiveLimit);
  doc.NoteRepaginationFrom(0);
  // The settings can move line breaks in any paragraph, so all lines are rebuilt, and only after
  // the exchange so that the new values are in place. The cost grows with the length of the
  // document.
  for (int32_t p = 0; p < doc.ParCount(); ++p) doc.Par(p)->RebuildLines(false, 0);
}

}  // namespace qv

// ---- The style list ----

namespace qv {

TFormatStyleListInfo::TFormatStyleListInfo() = default;
// Defined here because the header only forward-declares TStyleList, and unique_ptr needs the
// complete type to delete it.
TFormatStyleListInfo::~TFormatStyleListInfo() = default;

// The step owns info from here on, so the caller must pass an object created with new and must not
// delete it. Redo and Undo dereference it without a check, so it must not be null.
TFormatStyleListOperation::TFormatStyleListOperation(TDoc& doc, TFormatStyleListInfo* info)
    : TSubOperation(doc), Nested(std::make_unique<TOperation>(doc, 8)), Info(info) {}

TFormatStyleListOperation::~TFormatStyleListOperation() = default;

namespace {

// The document owns its list through a raw pointer, so ownership crosses by release and reset.
// NewStyles is already empty when reset runs, so no list is deleted. Afterwards it holds the
// outgoing list, and a second call restores the first state.
void ExchangeStyleLists(TDoc& doc, TFormatStyleListInfo& info) {
  TStyleList* old = doc.Styles;
  doc.Styles = info.NewStyles.release();
  if (doc.Styles) doc.Styles->Document = &doc;
  info.NewStyles.reset(old);
}

void RefreshStyleLists(TDoc& doc) {
  IDocShell* shell = DocShell();
  if (shell && shell->IsActiveDocument(doc)) shell->RefreshMainWindow();
}

}  // namespace

// Must run after ExchangeStyleLists: by then NewStyles holds the old list and the document the new
// one. Paragraphs still carry old style indexes; each old index is mapped to a new one, then runs
// of paragraphs are restyled through ApplyStyle.
void TFormatStyleListOperation::ReapplyStyles() {
  TDoc& doc = *Doc;
  const TStyleList* oldList = Info->NewStyles.get();
  const TStyleList* newList = doc.Styles;
  if (!oldList || !newList || newList->Count() == 0) return;
  const int32_t oldCount = oldList->Count();
  // The old styles' fates: unchanged, deleted or changed, and their indexes in the new list.
  std::vector<uint8_t> deleted(static_cast<size_t>(oldCount), 0);
  std::vector<uint8_t> changed(static_cast<size_t>(oldCount), 0);
  for (int32_t i : Info->Deleted)
    if (i >= 0 && i < oldCount) deleted[static_cast<size_t>(i)] = 1;
  for (int32_t i : Info->Changed)
    if (i >= 0 && i < oldCount) changed[static_cast<size_t>(i)] = 1;
  std::vector<int32_t> newIndex(static_cast<size_t>(oldCount), 0);
  // Counts the deleted styles met so far, by which each survivor moves down. With five styles and
  // 1 and 3 deleted, 0 stays 0, 2 becomes 1 and 4 becomes 2. This relies on the survivors keeping
  // their order in the new list.
  int32_t lower = 0;
  for (int32_t i = 0; i < oldCount; ++i) {
    if (deleted[static_cast<size_t>(i)]) {
      ++lower;
    } else {
      newIndex[static_cast<size_t>(i)] = i - lower;
    }
  }
  // The early return for an empty new list keeps this clamp valid, because its upper bound is then
  // at least 0.
  const auto inNew = [&](int32_t i) { return std::clamp(i, 0, newList->Count() - 1); };
  for (int32_t i = 0; i < oldCount; ++i) {
    if (!deleted[static_cast<size_t>(i)]) {
      newIndex[static_cast<size_t>(i)] = inNew(newIndex[static_cast<size_t>(i)]);
      continue;
    }
    // A deleted style is replaced by a new style found under its name, else by the first surviving
    // style in its ancestor chain, else by style 0.
    int32_t target = newList->FindByAlias((*oldList)[i].Name);
    if (target < 0)
      for (int32_t a : oldList->AncestorChain(i))
        if (a >= 0 && a < oldCount && !deleted[static_cast<size_t>(a)]) {
          // Clamped again because an ancestor with a higher index than i has not yet been through
          // the clamp of this loop.
          target = inNew(newIndex[static_cast<size_t>(a)]);
          break;
        }
    newIndex[static_cast<size_t>(i)] = target < 0 ? 0 : target;
  }
  const auto oldStyleOf = [&](int32_t p) {
    // A style index outside the old list is treated as style 0, so the lookups by old style stay
    // in bounds.
    const int32_t s = doc.Par(p)->Format[paStyle];
    return s >= 0 && s < oldCount ? s : 0;
  };
  const bool keepDirect = Info->KeepDirectFormatting != 0;
  int32_t p = 0;
  while (p < doc.ParCount()) {
    const int32_t oldStyle = oldStyleOf(p);
    const int32_t target = newIndex[static_cast<size_t>(oldStyle)];
    const bool mark =
        deleted[static_cast<size_t>(oldStyle)] || changed[static_cast<size_t>(oldStyle)];
    const int32_t story = doc.StoryOfParagraph(p);
    int32_t last = p;
    bool differs = doc.Par(p)->Format[paStyle] != target;
    // Extends the run while the next paragraph is in the same story and has the same target and
    // the same mark, so one ApplyStyle call covers them all.
    while (last + 1 < doc.ParCount() && doc.StoryOfParagraph(last + 1) == story) {
      const int32_t s = oldStyleOf(last + 1);
      const bool m = deleted[static_cast<size_t>(s)] || changed[static_cast<size_t>(s)];
      if (newIndex[static_cast<size_t>(s)] != target || m != mark) break;
      ++last;
      differs = differs || doc.Par(last)->Format[paStyle] != target;
    }
    // A run is skipped if its indexes are already right and no formats have to be passed on, which
    // includes marked styles when direct formatting is kept.
    if (differs || (mark && !keepDirect)) {
      TDocRange range;
      MakeDocRange(p, 0, last, doc.Par(last)->Length(), range);
      // When an index merely moved because other styles were deleted, the formats are not applied
      // again and the paragraphs only get the new number.
      const bool withFormats = mark && !keepDirect;
      if (changed[static_cast<size_t>(oldStyle)] && !deleted[static_cast<size_t>(oldStyle)]) {
        // Only what the change of the style changed goes to the paragraphs.
        TCharFormat newChar{};
        TParFormat newPar{};
        TCharFormat oldChar{};
        TParFormat oldPar{};
        // Both versions are resolved in full and values equal in both become kMixed, meaning
        // unchanged. If only the size of a style went from 10 to 12, the size alone is passed on
        // and other direct formatting in the paragraphs survives.
        ResolveStyleFormats((*newList)[target], &newChar, &newPar, 0);
        ResolveStyleFormats((*oldList)[oldStyle], &oldChar, &oldPar, 0);
        for (int32_t a = 0; a < kCharAttrCount; ++a)
          if (newChar[static_cast<size_t>(a)] == oldChar[static_cast<size_t>(a)])
            newChar[static_cast<size_t>(a)] = kMixed;
        // A style that links a list passes its indents, except while lists are deleted.
        const bool listIndents = (*oldList)[oldStyle].HasList();
        for (int32_t a = 0; a < kParAttrCount; ++a) {
          // For a style with a list these two indents skip the comparison and are passed on even
          // when equal; while dfListDelete is set they are left unchanged instead.
          if ((a == paFirstIndent || a == paLeftIndent) && listIndents) {
            if (doc.Flag(dfListDelete)) newPar[static_cast<size_t>(a)] = kMixed;
            continue;
          }
          if (a != paStyle && newPar[static_cast<size_t>(a)] == oldPar[static_cast<size_t>(a)])
            newPar[static_cast<size_t>(a)] = kMixed;
        }
        newPar[paStyle] = target;
        ApplyStyle(doc, nullptr, &range, target, withFormats, &newChar, &newPar);
      } else {
        ApplyStyle(doc, nullptr, &range, target, withFormats);
      }
    }
    p = last + 1;
  }
}

void TFormatStyleListOperation::Redo() {
  TDoc& doc = *Doc;
  // 1.
  ExchangeStyleLists(doc, *Info);
  // The first run records its steps in Nested; later runs replay them, so the styles are mapped
  // and applied only once.
  if (ExecutedOnce) {
    // 2.
    Nested->Redo();
  } else {
    // 3.
    doc.BeginOperation(Nested.get());
    try {
      if (!Info->Deleted.empty() || !Info->Changed.empty()) ReapplyStyles();
      // 4.
      if (Info->ApplyAfterwards && Info->Style >= 0) {
        // Runs after the exchange, so Style is an index in the list the document holds now.
        doc.CurrentParFormat[paStyle] = Info->Style;
        UpdateStyleFromSelection(doc, Info->Style);
      }
    } catch (...) {
      // Nothing of a failed exchange stays: its steps are undone and the lists exchanged back.
      doc.EndOperation();
      // The steps are undone from last to first while the new list is still in the document, since
      // they were made against it. The fresh Nested and the unset ExecutedOnce let a later Redo
      // start from the beginning.
      for (int32_t i = Nested->Count() - 1; i >= 0; --i) Nested->Step(i)->Undo();
      Nested = std::make_unique<TOperation>(doc, 8);
      ExchangeStyleLists(doc, *Info);
      throw;
    }
    // 5. Replaying the nested operation leaves the selection as it is now.
    doc.EndOperation();
    Nested->SelectionAfter->Assign(*doc.Selection);
    Nested->CaretAfter = doc.Caret;
    ExecutedOnce = 1;
  }
  // 6.
  RefreshStyleLists(doc);
}

void TFormatStyleListOperation::Undo() {
  // The reverse order of Redo: the nested steps are undone under the new list, and only then does
  // the old list return.
  Nested->Undo();
  ExchangeStyleLists(*Doc, *Info);
  RefreshStyleLists(*Doc);
}

}  // namespace qv

// ---- Table rows ----

namespace qv {

namespace {

using TRowWords = std::array<uint32_t, kRowImageWords>;

TRowWords ImageWords(const TRowFormat& format) {
  // Zeroed first, so words that WriteImage does not fill compare equal between two images.
  TRowWords words{};
  format.WriteImage(words.data());
  return words;
}

}  // namespace

// Every row of the table that states a relative width gets the table's widest extent (from
// the leftmost row start to the farthest last-cell end) x 5000 / the first row's reference
// width, unless that width is 0; every row and every recorded row is marked changed.
void TFormatRowsOperation::UpdateRelativeWidths(TDoc& doc) {
  // The recorded rows are marked before the checks, so they count as changed even if Paragraph no
  // longer lies in a table.
  for (const uint32_t h : Rows)
    if (TTableRow* row = HandleTo<TTableRow>(h)) row->Changed = 1;
  if (Paragraph < 0 || Paragraph >= doc.ParCount() || !IsTableParagraph(doc, Paragraph)) return;
  std::vector<TTableRow*> rows;
  TDocRange table;
  GetTableRows(doc, Paragraph, rows, table);
  if (rows.empty()) return;
  for (TTableRow* row : rows) row->Changed = 1;
  const int32_t reference = rows.front()->LayoutWidth;
  if (reference == 0) return;
  // The start values are reversed on purpose: if no row has a usable last cell, left stays above
  // right and the widths are left alone.
  int64_t left = INT64_MAX, right = INT64_MIN;
  for (const TTableRow* row : rows) {
    const int32_t n = std::clamp(row->CellCount, 0, kMaxCells);
    if (n == 0 || row->Cells[static_cast<size_t>(n - 1)].RightEdge == kMixed) continue;
    left = std::min<int64_t>(left, row->LeftEdge);
    right = std::max<int64_t>(right, row->Cells[static_cast<size_t>(n - 1)].RightEdge);
  }
  if (left > right || right - left > INT32_MAX) return;
  // An extent equal to the reference gives 5000, and one of 4680 against a reference of 9360 gives
  // 2500. MulDiv returns -1 on overflow, which the next check catches.
  const int32_t width = MulDiv(static_cast<int32_t>(right - left), 5000, reference);
  if (width < 0) return;
  // A preferred width of 0 stays 0. These widths are not part of Differences; each run computes
  // them again from the edges then in force.
  for (TTableRow* row : rows)
    if (row->PreferredWidth != 0) row->PreferredWidth = width;
}

TFormatRowsOperation::TFormatRowsOperation(TDoc& doc, const TFormatRowsRequest& request)
    : TSubOperation(doc),
      Paragraph(request.Paragraph),
      PointBefore(request.PointBefore),
      PointAfter(request.PointAfter),
      TargetPos(request.TargetPos) {
  if (request.Rows.size() != request.Formats.size())
    throw Exception("The row request holds " + std::to_string(request.Formats.size()) +
                    " row formats for " + std::to_string(request.Rows.size()) + " rows.");
  // Each requested row adds one entry, null ones included, so the row index stored in Differences
  // matches this list.
  for (TTableRow* row : request.Rows) Rows.push_back(HandleOf(row));
  if (Paragraph >= 0 && Paragraph < doc.ParCount() && IsMergedContinuationCell(doc, Paragraph))
    Paragraph = GetMergeTopParagraph(doc, Paragraph);
  // If words 3 and 7 of row 2 differ, the entries are value, 12, value, 28, then the count 2 and
  // the row index 2. The count comes last because Undo reads from the end, which makes it meet the
  // first row first.
  for (size_t j = request.Rows.size(); j-- > 0;) {
    if (!request.Rows[j]) continue;
    const TRowWords current = ImageWords(*request.Rows[j]);
    const TRowWords wanted = ImageWords(request.Formats[j]);
    uint32_t k = 0;
    for (size_t w = 0; w < current.size(); ++w)
      if (current[w] != wanted[w]) {
        Differences.push_back(wanted[w]);
        Differences.push_back(static_cast<uint32_t>(w * 4));
        ++k;
      }
    if (k > 0) {
      Differences.push_back(k);
      Differences.push_back(static_cast<uint32_t>(j));
    }
  }
}

void TFormatRowsOperation::Undo() {
  TDoc& doc = *Doc;
  doc.NoteRepaginationFrom(Paragraph);
  size_t end = Differences.size();
  // Each round reads a count and a row index from the end, then steps over that many pairs to the
  // record of the next row.
  while (end >= 2) {
    const uint32_t k = Differences[end - 2];
    const uint32_t j = Differences[end - 1];
    end -= 2;
    if (end < size_t{k} * 2) break;  // a damaged record ends the walk
    const size_t first = end - size_t{k} * 2;
    // A row that has gone is skipped, but its pairs are still stepped over so that the remaining
    // rows are handled.
    TTableRow* row = j < Rows.size() ? HandleTo<TTableRow>(Rows[j]) : nullptr;
    if (row) {
      // Starts from the row's present image, so words without a recorded difference keep their
      // current value. The swap puts the replaced words into Differences, ready for the opposite
      // direction.
      TRowWords words = ImageWords(*row);
      for (size_t i = first; i < end; i += 2) {
        const uint32_t w = Differences[i + 1] / 4;
        if (w >= words.size()) continue;
        std::swap(words[w], Differences[i]);
      }
      row->ReadImage(words.data());
    }
    end = first;
  }
  // Cleared before the widths are computed from the changed rows, and again further down because
  // that computation alters rows as well.
  ClearTableCache(doc);
  UpdateRelativeWidths(doc);
  // The screen point that keeps the table in place.
  Applied = Applied ? 0 : 1;
  // Applied has just been flipped: the first run sets it to 1 and uses PointAfter, the next resets
  // it to 0 and uses PointBefore. A point with X at kMixed leaves the post-actions' target as it
  // is.
  const TPoint& point = Applied ? PointAfter : PointBefore;
  TPostActions& post = doc.CurrentPostActions();
  if (point.X != kMixed) {
    post.TargetX = point.X;
    post.TargetY = point.Y;
    post.TargetPar = TargetPos.Par;
    post.TargetOffset = TargetPos.Offset;
  }
  ClearTableCache(doc);
  doc.SetFlag(dfListsStale, true);
}

}  // namespace qv
