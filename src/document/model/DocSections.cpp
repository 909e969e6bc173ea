// The document's sections: the section index, lookups by paragraph and page, and the scopes
// to which a section or page format applies.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "document/model/DocObject.h"

namespace qv {

namespace {

int32_t IndexIn(const TList& list, const TSection* section) {
  return list.IndexOf(const_cast<TSection*>(section));
}

}  // namespace

// Gives the sections their paragraph ranges by walking the breaks of the main text, then sorts
// them for the binary search in SectionOfParagraph. With three sections, breaks at the ends of
// paragraphs 4 and 9 and 15 as the last main paragraph, the ranges are 0-4, 5-9 and 10-15,
// numbered 0, 1 and 2.
void TDoc::RebuildSectionIndex() {
  if (!Flag(dfSectionIndexStale)) return;
  // Cleared before the work: UpdatePageMaxima at the end tests this flag and would call back here
  // without end if it were still set.
  SetFlag(dfSectionIndexStale, false);
  const int32_t count = SectionCount();
  if (count == 0) {
    SectionIndex.Clear();
    return;
  }
  const int32_t lastMain = MainLastParagraph();
  int32_t first = 0;
  int32_t breaks = 0;
  if (count >= 2) {
    for (int32_t p = 0; p <= lastMain; ++p) {
      const TPar* par = Par(p);
      const int32_t length = par->Length();
      if (length == 0 || par->Codes.Data()[length - 1] != pcSectionBreak) continue;
      TSection* section = par->SectionBreak();
      // A break whose section is not one of this document's (damaged input) is passed over.
      if (!section || IndexIn(Sections, section) < 0) continue;
      section->FirstPar = first;
      section->LastPar = p;
      section->Number = breaks++;
      first = p + 1;
    }
  }
  TSection* last = SectionAt(count - 1);
  if (count == 1) {
    first = 0;
    breaks = 0;
  }
  last->FirstPar = first;
  last->LastPar = lastMain;
  last->Number = breaks;
  std::vector<TSection*> sorted;
  sorted.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) sorted.push_back(SectionAt(i));
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TSection* a, const TSection* b) { return a->FirstPar < b->FirstPar; });
  SectionIndex.Clear();
  for (TSection* s : sorted) SectionIndex.Add(s);
  UpdatePageMaxima();
}

// Puts the list itself into the order in which the breaks appear in the main text. Sections
// without a break of their own, such as the one closing the document, follow in their former
// order. Code that steps from SectionAt(i) to a neighbour relies on this order.
void TDoc::OrderSections() {
  const int32_t count = SectionCount();
  if (count < 2) return;
  std::unordered_set<const TSection*> members;
  members.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) members.insert(SectionAt(i));
  std::vector<TSection*> ordered;
  ordered.reserve(static_cast<size_t>(count));
  std::unordered_set<const TSection*> placed;
  placed.reserve(static_cast<size_t>(count));
  const int32_t lastMain = MainLastParagraph();
  for (int32_t p = 0; p <= lastMain; ++p) {
    const TPar* par = Par(p);
    const int32_t length = par->Length();
    if (length == 0 || par->Codes.Data()[length - 1] != pcSectionBreak) continue;
    TSection* section = par->SectionBreak();
    // The insert fails for a section already placed, so when two breaks name the same section the
    // first decides its position.
    if (section && members.count(section) && placed.insert(section).second)
      ordered.push_back(section);
  }
  for (int32_t i = 0; i < count; ++i)
    if (!placed.count(SectionAt(i))) ordered.push_back(SectionAt(i));
  bool same = true;
  for (int32_t i = 0; i < count && same; ++i) same = SectionAt(i) == ordered[static_cast<size_t>(i)];
  if (same) return;
  for (int32_t i = 0; i < count; ++i) Sections.Put(i, ordered[static_cast<size_t>(i)]);
  SetFlag(dfSectionIndexStale, true);
}

void TDoc::UpdatePageMaxima() {
  if (Flag(dfSectionIndexStale)) {
    RebuildSectionIndex();  // comes back here
    return;
  }
  // Only sections that start a page setup count: the first and every one after a break that
  // is not continuous (the sections are in document order, as the index sorts them).
  TMaxPageSize m;
  for (int32_t i = SectionCount() - 1; i >= 0; --i) {
    if (i > 0 && SectionAt(i - 1)->Format.BreakKind == sbContinuous) continue;
    const TPageSetup& ps = SectionAt(i)->PageSetup;
    // Each maximum is taken on its own, so Width and Height may come from different sections.
    m.Width = std::max(m.Width, ps.PageWidth);
    m.Height = std::max(m.Height, ps.PageHeight);
    m.TextWidth = std::max(m.TextWidth, ps.PageWidth - ps.MarginLeft - ps.MarginRight);
    m.WidthPixels = std::max(m.WidthPixels, ps.WidthPixels);
    m.HeightPixels = std::max(m.HeightPixels, ps.HeightPixels);
    m.WidthZoomed = std::max(m.WidthZoomed, ps.WidthZoomed);
    m.HeightZoomed = std::max(m.HeightZoomed, ps.HeightZoomed);
    m.TextHeightPixels = std::max(m.TextHeightPixels, ps.TextHeightPixels);
  }
  MaxPageSize = m;
}

void TDoc::FitColumnsIfStale() {
  if (!Flag(dfPageMetricsStale)) return;
  // Dropped before the call, so that a section lookup made during the fitting does not start it
  // again.
  SetFlag(dfPageMetricsStale, false);
  if (IDocLayout* layout = DocLayout()) layout->FitSectionColumns(*this);
}

// Finds the main text paragraph whose section governs a note: the one holding its reference. The
// last main paragraph takes its place in draft view, for endnotes when the last section's Position
// is 3, and when no text units are installed or the reference lies outside the main text.
int32_t TDoc::NoteMainParagraph(int32_t p, int32_t story) {
  const int32_t lastMain = MainLastParagraph();
  if (IsDraftView()) return lastMain;
  if (story == stEndnotes && SectionCount() > 0 &&
      SectionAt(SectionCount() - 1)->EndnoteSettings.Position == 3)
    return lastMain;
  IDocTextUnits* units = DocTextUnits();
  const int32_t reference = units ? units->NoteReferenceParagraph(*this, p) : -1;
  return reference >= 0 && reference <= lastMain ? reference : lastMain;
}

// A note paragraph is first exchanged for one of the main text, and a paragraph of the header or
// footer being edited takes the section of its page, since the index holds ranges of main text
// paragraphs only.
TSection* TDoc::SectionOfParagraph(int32_t p) {
  RebuildSectionIndex();
  FitColumnsIfStale();
  if (SectionCount() == 0) return nullptr;
  const int32_t story = StoryOfParagraph(p);
  if (story == stFootnotes || story == stEndnotes) p = NoteMainParagraph(p, story);
  if (IsHeaderFooterEdited() && p >= EditedFirstPar && p <= EditedLastPar)
    return SectionOfPage(EditedHeaderFooterPage);
  // With ranges 0-4, 5-9 and 10-15, paragraph 12 is tried against the middle one, lies above 9 and
  // is found in the third. A paragraph within no range falls to the last section.
  int32_t low = 0;
  int32_t high = SectionIndex.Count() - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    auto* s = static_cast<TSection*>(SectionIndex.Get(middle));
    if (p < s->FirstPar)
      high = middle - 1;
    else if (p > s->LastPar)
      low = middle + 1;
    else
      return s;
  }
  return SectionAt(SectionCount() - 1);
}

// A section's BreakKind describes the break that ends it. A continuous one leaves the next section
// on the same page setup, so the walk goes back until the predecessor ends otherwise.
TSection* TDoc::PageSetupSectionOf(int32_t p) {
  TSection* section = SectionOfParagraph(p);
  int32_t i = IndexIn(Sections, section);
  if (i < 0) return section;
  while (i > 0 && SectionAt(i - 1)->Format.BreakKind == sbContinuous) --i;
  return SectionAt(i);
}

TSection* TDoc::SectionOfPage(int32_t page) {
  if (SectionCount() == 0) return nullptr;
  IDocLayout* layout = DocLayout();
  const int32_t pages = layout ? layout->LaidOutPageCount(*this) : 0;
  if (pages <= 0) return SectionAt(0);
  if (page >= pages) page = pages - 1;
  if (page < 0) page = 0;
  const int32_t i = layout->SectionIndexOfPage(*this, page);
  return i >= 0 && i < SectionCount() ? SectionAt(i) : SectionAt(0);
}

std::vector<TSection*> TDoc::SectionsInParagraphRange(const TDocRange& range) {
  std::vector<TSection*> result;
  TSection* first = SectionOfParagraph(range.Start.Par);
  TSection* last = SectionOfParagraph(range.End.Par);
  const int32_t from = IndexIn(Sections, first);
  const int32_t to = IndexIn(Sections, last);
  if (from < 0) return result;
  // std::max keeps the first section in the result when the range's end lies in an earlier one.
  for (int32_t i = from; i <= std::max(from, to); ++i) result.push_back(SectionAt(i));
  return result;
}

std::vector<TSection*> TDoc::SectionsInFragment(const TCompoundFragment& fragment) {
  std::vector<TSection*> result;
  for (int32_t r = 0; r < fragment.Count(); ++r)
    for (TSection* s : SectionsInParagraphRange(fragment.Range(r)))
      if (std::find(result.begin(), result.end(), s) == result.end()) result.push_back(s);
  return result;
}

// Widens a range over sections sharing a page setup. If 0-4 and 5-9 end with continuous breaks and
// 10-15 is last, a range within paragraph 6 grows to run from the start of 0 to the end of 15. End
// moves only across continuous breaks and otherwise stays as given.
TDocRange TDoc::ExpandToPageSetupRun(const TDocRange& range) {
  TDocRange result = range;
  if (SectionCount() == 0) return result;
  MakeDocPos(PageSetupSectionOf(range.Start.Par)->FirstPar, 0, result.Start);
  TSection* section = SectionOfParagraph(range.End.Par);
  int32_t i = IndexIn(Sections, section);
  while (i >= 0 && i < SectionCount() - 1 && SectionAt(i)->Format.BreakKind == sbContinuous) {
    ++i;
    const int32_t last = SectionAt(i)->LastPar;
    MakeDocPos(last, Par(last)->Length(), result.End);
  }
  return result;
}

// The document must have a section: both branches use the one found without a null test.
void TDoc::GetSelectionSectionFormat(TSectFormat& out) {
  if (!HasSelection()) {
    out = SectionOfParagraph(Caret.Par)->Format;
    return;
  }
  const std::vector<TSection*> sections = SectionsInFragment(*Selection);
  out = sections.front()->Format;
  for (size_t i = 1; i < sections.size(); ++i) {
    const TSectFormat& f = sections[i]->Format;
    if (!ColumnSettingsEqual(out, f)) out.ColumnCount = kMixed;
    // Once mixed, a field stays mixed: for the values 0, 1, 0 the second sets kMixed, and the
    // third differs from that again. Fields not compared here keep the first section's values.
    if (out.EqualWidths != f.EqualWidths) out.EqualWidths = kMixed;
    if (out.LineBetween != f.LineBetween) out.LineBetween = kMixed;
  }
}

void TDoc::GetCaretPageSetup(TPageSetup& out) {
  out = PageSetupSectionOf(Caret.Par)->PageSetup;
}

void TDoc::GetMaxPageSize(TMaxPageSize& out) {
  // MaxPageSize is recomputed at the end of a rebuild, so a stale index is brought up to date
  // first.
  RebuildSectionIndex();
  out = MaxPageSize;
}

// nullptr resets all sections. The layout, when there is one, then widens the ranges from these
// starting marks.
void TDoc::ResetSectionPageRanges(TSection* section) {
  for (int32_t i = 0; i < SectionCount(); ++i) {
    TSection* s = SectionAt(i);
    if (section && s != section) continue;
    s->FirstPage = kNone;
    s->LastPage = kMixed;
  }
  if (IDocLayout* layout = DocLayout()) layout->WidenSectionPageRanges(*this, section);
}

// Tests for overlap of story codes, so a range that begins before the notes and ends after them
// counts although neither end lies in one.
bool TDoc::SelectionTouchesNotes() const {
  for (int32_t r = 0; r < Selection->Count(); ++r) {
    const TDocRange& range = Selection->Range(r);
    if (StoryOfParagraph(range.Start.Par) <= stEndnotes &&
        StoryOfParagraph(range.End.Par) >= stFootnotes)
      return true;
  }
  return false;
}

// The final mark may be missing from the selection: with a last paragraph of length 20, an
// End.Offset of 19 is enough.
bool TDoc::SelectionIsWholeMainText() const {
  TDocRange bounds;
  Selection->GetBounds(bounds);
  const int32_t last = MainLastParagraph();
  return bounds.Start.Par == 0 && bounds.Start.Offset == 0 && bounds.End.Par >= last &&
         (bounds.End.Par > last || bounds.End.Offset >= Par(last)->Length() - 1);
}

int32_t TDoc::GetApplyToChoices(int32_t preferred, TStrings& list) {
  const bool selection = HasSelection();
  const bool allowSelectedText = !SelectionIsWholeMainText() && !SelectionTouchesNotes();
  const bool allowSelectedSections = !SelectionTouchesNotes();
  const bool severalSections = SectionCount() > 1;
  std::vector<int32_t> codes;
  // Drops codes the selection does not permit and those already listed. The code travels as the
  // entry's object, so a caller can tell entries apart without their text.
  auto add = [&](int32_t code) {
    if (code == atSelectedText && (!selection || !allowSelectedText)) return;
    if (code == atSelectedSections && (!selection || !allowSelectedSections)) return;
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) return;
    codes.push_back(code);
    list.AddObject(ApplyToText(code), TList::FromInt(code));
  };
  if (selection && IsHeaderFooterEdited()) {
    add(atThisSection);
  } else if (selection) {
    // Several ranges get entries of their own only for these two preferences; otherwise just the
    // whole document is offered below.
    if ((preferred == atThisPointForward || preferred == atSelectedText) &&
        Selection->Count() != 1) {
      if (severalSections) add(atSelectedSections);
      add(atSelectedText);
    } else if (Selection->Count() == 1) {
      const TDocRange& range = Selection->Range(0);
      if (!severalSections) {
        add(atSelectedText);
      } else if (SectionOfParagraph(range.Start.Par) == SectionOfParagraph(range.End.Par)) {
        add(atSelectedText);
        add(atThisSection);
      } else {
        add(atSelectedSections);
        add(atSelectedText);
      }
    }
  }
  if (selection) {
    add(atWholeDocument);
  } else {
    if (severalSections) add(atThisSection);
    add(atWholeDocument);
    const int32_t last = MainLastParagraph();
    const bool atStart = Caret.Par == 0 && Caret.Offset == 0;
    const bool atEnd = Caret.Par == last && Caret.Offset >= Par(last)->Length() - 1;
    if (!IsHeaderFooterEdited() && !atStart && !atEnd) add(atThisPointForward);
  }
  // A preference for the whole document gives way to the first entry when there is a selection or
  // more than one section: with part of a single-section document selected as one range, the
  // result is atSelectedText. Preferences other than these two come back unchanged, listed or not.
  if (!codes.empty() && (preferred == atPreferFirst ||
                         (preferred == atWholeDocument && (selection || severalSections))))
    preferred = codes.front();
  return preferred;
}

}  // namespace qv
