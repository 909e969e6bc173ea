// Field evaluation and update (see FieldUpdate.h).
#include "document/content/FieldUpdate.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/DocStatistics.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/layout/Boxes.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/CodePages.h"
#include "foundation/ConstTables.h"
#include "foundation/NumUtils.h"
#include "foundation/ServiceSlot.h"

namespace qv {

// May be null: RefreshPageFields tests the slot before each use and then only skips refreshing and
// redrawing the header and footer editing.
QV_SERVICE_SLOT(IFieldShell*, FieldShell)

namespace {

constexpr int32_t kFieldNumWords = 27;
constexpr int32_t kFieldNumChars = 28;
constexpr int32_t kFieldSection = 65;

// Null means the system time; FieldNow asks this clock first, so date and time fields can be
// evaluated against a fixed moment.
TFieldClock gFieldClock = nullptr;

TDateTime FieldNow() {
  return gFieldClock ? gFieldClock() : CurrentDateTime();
}

// Does no range check of its own, unlike InCodeSet, so it is meant for constant codes that are
// known to fit the set.
TFieldCodeSet CodeSet(std::initializer_list<int32_t> codes) {
  TFieldCodeSet set;
  for (int32_t c : codes) set.set(static_cast<size_t>(c));
  return set;
}

bool InCodeSet(const TFieldCodeSet& set, int32_t code) {
  return code >= 0 && code < static_cast<int32_t>(set.size()) && set[static_cast<size_t>(code)];
}

// What one update shares between its fields.
struct TUpdateState {
  // Taken from the story of the first range and then applied to all fields of the update. It makes
  // counts come from the values stored in the document and leaves complex fields alone.
  bool HeaderFooterMode = false;
  // Set once Statistics is filled, so several word and character count fields in one update cost a
  // single count.
  bool StatisticsDone = false;
  TDocStatistics Statistics;
};

std::u16string NumberText(const TField& field, int64_t number, uint8_t style = 255) {
  // The lower bound is INT32_MIN + 1 and not INT32_MIN, so the clamped number can still be negated
  // without overflow.
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN + 1, INT32_MAX));
  return FormatFieldNumber(field, clamped, style);
}

// The page index of the line that holds the position; -1 when it is not placed.
int32_t PageIndexOf(TDoc& doc, const TDocPos& pos, const TLine** lineOut = nullptr) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return -1;
  const TPar& par = *doc.Par(pos.Par);
  // A paragraph without built lines has no page yet. Callers must treat the -1 as "unknown" and
  // not as a page before the first.
  if ((par.Flags & pfLinesBuilt) == 0 || par.LineCount() == 0) return -1;
  const int32_t i = LineAtOffset(par, pos.Offset, 0, false);
  if (i < 0) return -1;
  const TLine* line = LineOf(par, i);
  if (!line || !line->Box || !line->Box->Page) return -1;
  if (lineOut) *lineOut = line;
  return line->Box->Page->PageIndex;
}

// Prefers the pages that are really laid out; the count stored in the document serves only while
// there are none.
int32_t PageCountNow(TDoc& doc) {
  const int32_t laidOut = LaidOutPages(doc);
  return laidOut > 0 ? laidOut : doc.PageCount;
}

// The number a page shows in the section's numbering: restarts of earlier sections counted.
int64_t PageNumberInSection(TDoc& doc, TSection* section, int32_t pageIndex, int32_t page) {
  doc.RebuildSectionIndex();  // the sections' first paragraphs
  const TList& order = doc.Sections;
  // A null section, or one that is not in the list, leaves the page number as it came.
  int32_t i = section ? order.IndexOf(section) : -1;
  if (i < 0) return page;
  // The walk goes back from the section until one restarts the numbering or the one that begins at
  // paragraph 0 is reached. Sections that merely continue the numbering are passed over, so the
  // restart that governs the page is found.
  const auto at = [&order](int32_t k) { return static_cast<const TSection*>(order.Get(k)); };
  while (i > 0 && at(i)->PageNumberStart == -1 && at(i)->FirstPar != 0) --i;
  const TSection* start = at(i);
  if (start->PageNumberStart == -1) return page;
  // Counts on from the restart: if the numbering restarts at 5 on page index 3, page index 4 shows
  // 5 + (4 - 3) = 6.
  const int32_t first = PageIndexOf(doc, DocPosAt(start->FirstPar, 0));
  if (first >= 0 && pageIndex >= 0) return int64_t{start->PageNumberStart} + (pageIndex - first);
  // Without a placed page the number is counted from the end of the document. A field on the last
  // of 7 pages with a restart at 5 gives 7 - 7 + 5 = 5.
  return int64_t{page} - PageCountNow(doc) + start->PageNumberStart;
}

uint8_t SectionNumberFormat(const TSection* section) {
  return section ? section->PageNumberFormat : 255;
}

std::u16string EvaluatePage(TDoc& doc, TField& field) {
  int32_t pageIndex = -1;
  int32_t page = 0;
  if (doc.Flag(dfPageFieldsEval)) {
    // While headers and footers are evaluated page by page, the field's own position says nothing
    // about the page, so the page set by UpdatePageFields counts. It is 1-based, the index
    // 0-based.
    page = doc.HeaderFooterPage;
    pageIndex = page - 1;
  } else {
    pageIndex = PageIndexOf(doc, field.End);
    // A field that is not placed yet is taken to be on the last page.
    page = pageIndex >= 0 ? pageIndex + 1 : PageCountNow(doc);
  }
  // UpdateFields and EvaluateFieldResult fill this with the section of the field's paragraph when
  // it is null, so it is also usable for fields in the main text.
  TSection* section = doc.HeaderFooterSection;
  return NumberText(field, PageNumberInSection(doc, section, pageIndex, page),
                    SectionNumberFormat(section));
}

TField* BookmarkNamed(TDoc& doc, const std::u16string& name) {
  // The name list belongs to the field index, so a stale index must be rebuilt before the lookup.
  // Names are held in the system code page, hence the conversion.
  UpdateFieldIndex(doc);
  const int32_t i = doc.BookmarkNames.IndexOf(WideToSystem(name));
  return i >= 0 ? static_cast<TField*>(doc.BookmarkNames.GetObject(i)) : nullptr;
}

// The vertical place of a line on its page (twips).
int32_t LineTop(const TLine* line) {
  // Adds the box's origin to the line's place within the box, so that lines of different boxes on
  // one page can be compared.
  return BoxOriginOnPage(line->Box).Y + line->Top;
}

std::u16string EvaluatePageRef(TDoc& doc, TField& field) {
  bool hyperlink = false;
  bool relative = false;
  std::u16string name;
  ParsePageRefInstruction(field.Instruction, hyperlink, relative, name);
  TField* mark = BookmarkNamed(doc, name);
  if (!mark || mark->Start.Par < 0 || mark->Start.Par >= doc.ParCount()) return u"?";
  const TPar& par = *doc.Par(mark->Start.Par);
  if ((par.Flags & pfLinesBuilt) == 0 || par.LineCount() == 0) return u"?";
  const TLine* markLine = nullptr;
  const int32_t pageIndex = PageIndexOf(doc, mark->Start, &markLine);
  if (pageIndex < 0) {
    // The bookmark's paragraph has lines, but this line is on no page. The flag asks for a later
    // refresh through RefreshPageFields, and the question mark stands in until then.
    doc.SetFlag(kFlagPageFieldsRefreshNeeded, true);
    return u"?";
  }
  // The number follows the numbering of the section that holds the bookmark, not of the section
  // that holds the field.
  TSection* section = doc.SectionOfParagraph(mark->Start.Par);
  const std::u16string number = NumberText(
      field, PageNumberInSection(doc, section, pageIndex, pageIndex + 1), SectionNumberFormat(section));
  // The relative form compares places on one page, which has no meaning for a header or footer
  // that repeats on many pages, so the plain number is given there.
  if (!relative || doc.StoryOfParagraph(field.Start.Par) == stHeadersFooters) return number;
  const TLine* fieldLine = nullptr;
  const int32_t fieldPage = PageIndexOf(doc, field.Start, &fieldLine);
  if (fieldPage != pageIndex || !fieldLine) return u"on page " + number;
  const int32_t markTop = LineTop(markLine);
  const int32_t fieldTop = LineTop(fieldLine);
  // On the same line the document order decides. Columns are not looked at: only the height on the
  // page counts before that.
  const bool above = markTop < fieldTop ||
                     (markTop == fieldTop && CompareDocPos(mark->Start, field.Start) < 0);
  return above ? u"above" : u"below";
}

std::u16string EvaluateNoteRef(TDoc& doc, TField& field, TCharFormat& format) {
  bool noteFormatting = false;
  bool hyperlink = false;
  std::u16string name;
  ParseNoteRefInstruction(field.Instruction, noteFormatting, hyperlink, name);
  TField* ref = FindNoteRefTarget(field, doc);
  if (!ref || ref->Start.Par < 0 || ref->Start.Par >= doc.ParCount())
    return u"Note reference not found!";
  TFlagScope flags(doc);
  // Stays on until the function returns, so that it also covers the format lookup at the end.
  flags.On(dfPlainCharFormat);
  std::u16string text;
  // An automatic note shows its computed number; a note with a custom mark shows the single
  // character at its start. If that start lies at the paragraph's end the text stays empty and is
  // later written as "(None)".
  if (ref->Automatic) {
    text = SystemToWide(ref->NumberText);
  } else if (ref->Start.Offset < doc.ParLength(ref->Start.Par)) {
    text.push_back(doc.CharAt(ref->Start.Par, ref->Start.Offset));
  }
  // With the formatting switch the result looks like the note's own mark, otherwise it keeps the
  // look of the field's present result.
  const TDocPos& from = noteFormatting ? ref->Start : field.Start;
  format = CharFormatAtOffset(doc, from.Par, from.Offset + 1);
  return text;
}

// The document's styles as a STYLEREF instruction looks them up.
class TDocStyleLookup final : public IStyleRefLookup {
 public:
  // Borrows the style list, which must outlive the lookup. A null list is allowed: searches then
  // give -1 and names come back empty.
  explicit TDocStyleLookup(const TStyleList* styles) : styles_(styles) {}
  int32_t IndexOfName(const std::string& name) const override {
    return styles_ ? styles_->FindByName(name) : -1;
  }
  int32_t IndexOfDisplayName(const std::string& name) const override {
    return styles_ ? styles_->FindByAlias(name) : -1;
  }
  std::string DisplayName(int32_t index) const override {
    const TStyle* style = styles_ ? styles_->Item(index) : nullptr;
    return style ? style->DisplayName : std::string();
  }
  std::string TranslateBuiltInName(const std::string& name) const override {
    return TranslateBuiltInStyleName(name);
  }

 private:
  const TStyleList* styles_;
};

struct TStyleRefSearch {
  TDoc& Doc;
  int32_t Style;
  bool Numbers;

  bool IsCandidate(int32_t p) const {
    // Only main text paragraphs qualify, so a field in a header, footer or note never finds its
    // own story.
    if (p < 0 || p > Doc.MainLastParagraph()) return false;
    const TPar& par = *Doc.Par(p);
    if (par.Format[paStyle] != Style) return false;
    // The length includes the paragraph end, so 1 means an empty paragraph. Such a paragraph has
    // no text to quote, but it can still supply a number when numbers are wanted.
    return par.Length() > 1 || (Numbers && par.IsInNumberedList());
  }
  // The first candidate from first to last (either order); -1 when none.
  int32_t Find(int32_t first, int32_t last, bool backwards) const {
    // Both ends are clamped and an empty span gives -1, so callers may pass bounds such as (0, -1)
    // or (last + 1, last) without testing them.
    const int32_t lo = std::max(first, 0);
    const int32_t hi = std::min(last, Doc.MainLastParagraph());
    if (lo > hi) return -1;
    if (backwards) {
      for (int32_t p = hi; p >= lo; --p)
        if (IsCandidate(p)) return p;
    } else {
      for (int32_t p = lo; p <= hi; ++p)
        if (IsCandidate(p)) return p;
    }
    return -1;
  }
};

int32_t FindStyleRefParagraph(TDoc& doc, const TField& field, const TStyleRefSearch& search,
                              bool fromBottom) {
  const int32_t lastMain = doc.MainLastParagraph();
  // For a header or footer the search starts on the page being evaluated: first the body of that
  // page, then backwards to the document's start, then forwards from the page's end. fromBottom
  // only decides which match on the page itself wins, the first or the last.
  if (doc.Flag(dfPageFieldsEval)) {
    const TAreaSet body = AreaBit(akBody);
    const int32_t pages = LaidOutPages(doc);
    // Begins at the current page or the last one laid out, whichever is earlier, and steps back
    // over pages that have no body lines. The first page with body text settles the answer, even
    // when nothing is found.
    for (int32_t i = std::min(doc.HeaderFooterPage - 1, pages - 1); i >= 0; --i) {
      const TPage* page = PageAt(doc, i);
      const TLine* first = page ? page->FirstLine(body) : nullptr;
      const TLine* last = page ? page->LastLine(body) : nullptr;
      if (!first || !last || !first->Par || !last->Par) continue;
      const int32_t a = first->Par->Index;
      const int32_t b = last->Par->Index;
      int32_t p = search.Find(a, b, fromBottom);
      if (p < 0) p = search.Find(0, a - 1, true);
      if (p < 0) p = search.Find(b + 1, lastMain, false);
      return p;
    }
    // No page has body text, so the first match in the main text is taken.
    return search.Find(0, lastMain, false);
  }
  // Elsewhere the nearest match before the field wins, then the first one after it. The paragraphs
  // of the field itself are left out.
  int32_t p = search.Find(0, field.Start.Par - 1, true);
  if (p < 0) p = search.Find(field.End.Par + 1, lastMain, false);
  return p;
}

// The paragraph's list level puts a tab or a blank after its number.
bool LevelFollowsNumber(const TPar& par) {
  const int32_t handle = par.Format[paList];
  // 0 stands for no list and kMixed for an unset attribute; neither is a handle that may be
  // resolved.
  if (handle == 0 || handle == kMixed) return false;
  const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(handle));
  if (!list) return false;
  const int32_t level = list->UsedLevel(par.Format[paListLevel] == kMixed ? 0 : par.Format[paListLevel]);
  return list->Levels[static_cast<size_t>(level)].Follow != lfNothing;
}

std::u16string EvaluateStyleRef(TDoc& doc, TField& field, TCharFormat& format);

}  // namespace

std::string StyleRefStyleName(TDoc& doc, const TField& field) {
  const TDocStyleLookup lookup(doc.Styles);
  int32_t style = -1;
  bool numbers = false;
  std::string name;
  // The same parse as in EvaluateStyleRef, so the name given here is the one its messages show.
  ParseStyleRefInstruction(lookup, field.Instruction, style, numbers, name);
  return name;
}

namespace {

std::u16string EvaluateStyleRef(TDoc& doc, TField& field, TCharFormat& format) {
  const TDocStyleLookup lookup(doc.Styles);
  int32_t style = -1;
  bool numbers = false;
  std::string name;
  const bool fromBottom = ParseStyleRefInstruction(lookup, field.Instruction, style, numbers, name);
  const std::u16string notFound =
      SystemToWide("No paragraph with style \"" + name + "\" could be found!");
  if (style < 0) return notFound;
  const TStyleRefSearch search{doc, style, numbers};
  const int32_t p = FindStyleRefParagraph(doc, field, search, fromBottom);
  if (p < 0) return notFound;
  // Only the language is taken over from the found paragraph. The other attributes stay kMixed,
  // which leaves the field's own formatting as it is.
  format[caLanguage] = LanguageAt(doc, p, 0);
  std::u16string text;
  if (numbers) {
    const TPar& par = *doc.Par(p);
    // The label is trimmed in two steps. With a following tab, "1.2." plus tab first loses the tab
    // and then its last dot, leaving "1.2"; the inner dot stays because only the end is trimmed.
    text = par.ListLabelText();
    // The blank or tab that the level puts after its number goes; a level that puts
    // nothing there keeps a blank of its own text.
    if (LevelFollowsNumber(par) && !text.empty() && (text.back() == u'\t' || text.back() == u' '))
      text.pop_back();
    while (!text.empty() && (text.back() < 32 || text.back() == u'.')) text.pop_back();
    // A label may consist only of dots and control characters, or be missing altogether; the
    // message then says so instead of giving an empty result.
    if (text.empty())
      return SystemToWide("The closest paragraph with style \"" + name +
                          "\" does not include numbering!");
    return text;
  }
  const int32_t length = doc.ParLength(p);
  // Stops one position before the length to leave out the paragraph end.
  text = doc.RangeTextInParagraphW(TDocRange{DocPosAt(p, 0), DocPosAt(p, length - 1)}, 0);
  return text.empty() ? notFound : text;
}

const TDocStatistics& EnsureDocumentStatistics(TDoc& doc, TUpdateState& state) {
  if (!state.StatisticsDone) {
    TCompoundFragment saved;
    // The selection influences what is counted, so it is emptied for the count. It is restored
    // together with the caret afterwards, because evaluating a field must not move either of them.
    saved.Assign(*doc.Selection);
    const TDocPos caret = doc.Caret;
    doc.Selection->Reset();
    {
      TFlagScope flags(doc);
      flags.On(dfInfoFieldsRefresh);
      ComputeStatistics(doc, false, state.Statistics);
    }
    doc.Selection->Assign(saved);
    doc.Caret = caret;
    state.StatisticsDone = true;
  }
  return state.Statistics;
}

uint32_t FieldResultLanguage(TDoc& doc, const TField& field) {
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  return static_cast<uint32_t>(LanguageAt(doc, field.Start.Par, field.Start.Offset + 1));
}

std::u16string FileNamePart(const std::string& path) {
  // Accepts both kinds of separator, so "docs/a.doc" and "docs\a.doc" both give "a.doc"; a path
  // without one is returned whole.
  const size_t slash = path.find_last_of("/\\");
  return SystemToWide(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The computed result of a field, before it is cut.
std::u16string ComputeResult(TDoc& doc, TField& field, TCharFormat& format, TUpdateState& state) {
  const TDocProps& props = doc.Properties;
  // Counts that were stored beforehand are used while a refresh lays the pages out again, and for
  // header or footer fields, since the live page count is not reliable at that time.
  const bool stored = doc.Flag(kFlagUseStoredCounts) || state.HeaderFooterMode;
  const std::u16string& instruction = field.Instruction;
  switch (field.FieldCode) {
    case kFieldStyleRef:
      return EvaluateStyleRef(doc, field, format);
    case 15:
      return props.Title;
    case 16:
      return props.Subject;
    case 17:
      return SystemToWide(doc.Flag(kFlagClipUserFields) ? DocOptions().UserName() : props.Author);
    case 18:
      return props.Keywords;
    case 19:
      return props.Comments;
    case 20:
      if (doc.Flag(kFlagClipUserFields)) return SystemToWide(DocOptions().UserName());
      // The author stands in for a missing last author only when the document has a file name; a
      // document without one gives an empty text, which is shown as "(None)".
      return SystemToWide(!props.LastAuthor.empty() || doc.FileName.empty() ? props.LastAuthor
                                                                             : props.Author);
    case 21:
    case 22:
    case 23: {
      const TDateTime date = field.FieldCode == 21   ? props.CreationTime
                             : field.FieldCode == 22 ? props.RevisionTime
                                                     : props.PrintTime;
      return FormatFieldDate(field, FieldResultLanguage(doc, field), date);
    }
    case 26:
      return NumberText(field, stored ? doc.PageCount : PageCountNow(doc));
    case kFieldNumWords:
    case kFieldNumChars: {
      int64_t n = 0;
      if (state.HeaderFooterMode) {
        // RefreshPageFields fills these two values before it lays out the pages again; counting
        // here would repeat the work for each page.
        n = field.FieldCode == kFieldNumWords ? doc.PageFieldValue : doc.PageFieldCount;
      } else {
        const TDocStatistics& stats = EnsureDocumentStatistics(doc, state);
        n = field.FieldCode == kFieldNumWords ? stats.Words : stats.CharsWithoutSpaces;
      }
      return NumberText(field, n);
    }
    case 29:
      return FieldInstructionHasSwitch(instruction, u"\\p") ? SystemToWide(doc.FileName)
                                                            : FileNamePart(doc.FileName);
    case kFieldDate:
    case kFieldTime:
      return FormatFieldDate(field, FieldResultLanguage(doc, field), FieldNow());
    case kFieldPage:
      return EvaluatePage(doc, field);
    case kFieldPageRef:
      return EvaluatePageRef(doc, field);
    case kFieldSection:
      return NumberText(field, int64_t{doc.Sections.IndexOf(doc.HeaderFooterSection)} + 1);
    case 66: {
      TSection* section = doc.HeaderFooterSection;
      if (!section) return NumberText(field, 1);
      if (stored) return NumberText(field, section->PageCount);
      // Brings the section's first and last page up to date before they are read. A first page
      // behind the last one means that the section has no pages yet, and the stored count is used.
      doc.ResetSectionPageRanges(section);
      if (section->FirstPage > section->LastPage) return NumberText(field, section->PageCount);
      // Both ends belong to the section: pages 3 to 5 give 5 - 3 + 1 = 3.
      return NumberText(field, int64_t{section->LastPage} - section->FirstPage + 1);
    }
    case 69: {
      int64_t size = props.FileSize;
      if (FieldInstructionHasSwitch(instruction, u"\\k")) {
        // Whole division drops the remainder, so 1536 bytes give 1. When both switches are
        // present, \k wins.
        size /= 1024;
      } else if (FieldInstructionHasSwitch(instruction, u"\\m")) {
        size /= 1048576;
      }
      return NumberText(field, size);
    }
    case kFieldNoteRef:
      return EvaluateNoteRef(doc, field, format);
    default:
      // A code without a case gives an empty text, which FinishResult turns into "(None)".
      // UpdateFields therefore must only be asked for codes that are handled above.
      return std::u16string();
  }
}

// The new text as it is written: cut at the first carriage return and to 256 units; an
// empty text shows "(None)".
std::u16string FinishResult(std::u16string text) {
  // The cut at the carriage return comes before the length limit, and the test for an empty text
  // comes last, so a text that starts with a carriage return also ends as "(None)".
  const size_t cr = text.find(u'\r');
  if (cr != std::u16string::npos) text.resize(cr);
  if (text.size() > static_cast<size_t>(kMaxFieldResult)) {
    text.resize(static_cast<size_t>(kMaxFieldResult));
    // Never leave half of a surrogate pair behind.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  if (text.empty()) text = u"(None)";
  return text;
}

std::u16string EvaluateField(TDoc& doc, TField& field, TCharFormat& format, TUpdateState& state) {
  // All attributes start as kMixed, meaning "leave unchanged"; only the evaluators that receive
  // the format fill any of them in.
  format = MixedCharFormat();
  // With preset results nothing is computed: the text stored in the field is taken as it is,
  // without case switches, and only the limits of FinishResult apply.
  if (doc.Flag(kFlagPresetResults)) return FinishResult(field.ResultText);
  return FinishResult(ApplyCaseSwitches(field, ComputeResult(doc, field, format, state)));
}

// The field's current result text (UTF-16, the paragraphs joined by CR).
std::u16string CurrentResult(TDoc& doc, const TField& field) {
  // The text between the marks as it stands in the document, so that an update can tell whether
  // anything changed.
  if (field.Start.Par == field.End.Par)
    return doc.RangeTextInParagraphW(field.Range(), 0);
  return doc.RangeTextW(field.Range(), 0);
}

bool LatinLetterOrDigit(char16_t c) {
  // Restricted to ASCII, so each unit becomes exactly one byte in the system code page. The fast
  // replacement in WriteResult relies on this to keep the length.
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool FormatDiffers(TDoc& doc, const TFieldUpdatedValue& info) {
  bool any = false;
  // A format that sets nothing cannot differ, which spares the lookup for most kinds of field.
  for (int32_t v : info.Format) any = any || v != kMixed;
  if (!any) return false;
  TFlagScope flags(doc);
  flags.On(dfPlainCharFormat);
  // Read before any result is written, while the range of the field still fits the document.
  // Attributes left at kMixed are not compared.
  const TCharFormat now = CharFormatAtOffset(doc, info.Range.Start.Par, info.Range.Start.Offset + 1);
  for (size_t a = 0; a < info.Format.size(); ++a)
    if (info.Format[a] != kMixed && info.Format[a] != now[a]) return true;
  return false;
}

// Header/footer mode: a field spanning paragraphs, or holding marks of other entries,
// pictures, objects or breaks, is left alone.
bool IsComplexFieldResult(TDoc& doc, const TField& field) {
  if (field.Start.Par != field.End.Par) return true;
  if (field.Start.Par < 0 || field.Start.Par >= doc.ParCount()) return true;
  TPar& par = *doc.Par(field.Start.Par);
  // The scan below reads the raw text, so the paragraph is brought into its normal form first.
  par.Normalize();
  const uint8_t* d = par.Text.Data();
  const int32_t count = par.Text.Count();
  int32_t pos = 0;
  bool inside = false;
  for (int32_t off = 0; off < count;) {
    // Text and tags share one byte buffer: a zero byte opens a tag of kTagSize bytes, anything
    // else begins a run of plain text, which is skipped as a whole.
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, count - off);
      pos += run;
      off += run;
      continue;
    }
    // An incomplete tag at the buffer's end stops the scan instead of being read beyond it.
    if (off + kTagSize > count) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    off += kTagSize;
    // The field's own marks are recognised by their handle. Its end mark finishes the scan at
    // once, so what follows the field in the paragraph has no influence.
    if ((code == tcFieldStart || code == tcFieldEnd) && value == field.Handle()) {
      if (code == tcFieldEnd) return false;
      inside = true;
      continue;
    }
    const bool takesPosition = code >= tcSpecial && code <= tcObject;
    if (inside) {
      // Any mark met here belongs to another entry, since the field's own marks were dealt with
      // above.
      if (code == tcFieldStart || code == tcFieldEnd) return true;
      if (code == tcPicture || code == tcObject) return true;
      if (takesPosition) {
        const uint8_t low = static_cast<uint8_t>(value & 0xFF);
        if (low >= 2 && low <= 5) return true;
      }
    }
    if (takesPosition) ++pos;
  }
  return false;
}

bool RangesMeet(const TDocRange& a, const TDocRange& b) {
  // Ranges that only touch also meet, so a caret directly in front of or behind a field is enough
  // to update it.
  return CompareDocPos(a.End, b.Start) >= 0 && CompareDocPos(a.Start, b.End) <= 0;
}

void ClampRange(const TDoc& doc, TDocRange& r) {
  // Needs at least one paragraph, otherwise the upper bound would be -1 and the clamp invalid;
  // UpdateFields returns early for an empty document.
  const int32_t last = doc.ParCount() - 1;
  for (TDocPos* p : {&r.Start, &r.End}) {
    // The paragraph is clamped before the offset, because the limit of the offset is the length of
    // the paragraph that results.
    p->Par = std::clamp(p->Par, 0, last);
    p->Offset = std::clamp(p->Offset, 0, doc.ParLength(p->Par));
  }
  if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
}

// Moves a position that lay behind (or inside) the old result along with the replacement.
TDocPos CarryPosition(const TDocPos& pos, const TDocRange& old, const TDocPos& newEnd) {
  // A position at the old start stays, and one inside the old result goes to the new end. If the
  // result shrinks from offsets 4-9 to 4-6, a caret at 12 in that paragraph moves to 6 + (12 - 9)
  // = 9. Positions in later paragraphs only shift by the change in paragraph count.
  if (CompareDocPos(pos, old.Start) <= 0) return pos;
  if (CompareDocPos(pos, old.End) <= 0) return newEnd;
  TDocPos moved = pos;
  if (pos.Par == old.End.Par) {
    moved.Par = newEnd.Par;
    moved.Offset = newEnd.Offset + (pos.Offset - old.End.Offset);
  } else {
    moved.Par += newEnd.Par - old.End.Par;
  }
  return moved;
}

// Writes one changed result.
void WriteResult(TDoc& doc, const TFieldUpdatedValue& info, TDocPos& caret,
                 TCompoundFragment& selection, bool adjustSelection) {
  TField* field = info.Field;
  TDocRange old;
  // The range is read from the field again, because results written earlier in the same update may
  // have changed it since it was collected.
  GetFieldRange(doc, *field, old);
  if (old.Start.Par < 0 || old.End.Par >= doc.ParCount() || CompareDocPos(old.End, old.Start) < 0)
    return;
  // Old and new text have the same length here, so neither the field marks nor the caret and
  // selection need to move.
  if (info.FastReplace) {
    const std::string bytes = WideToSystem(info.Text);
    RecordStep(doc, std::make_unique<TFastReplaceTextOperation>(doc, old.Start.Par, old.Start.Offset, bytes));
    return;
  }
  TCharFormat format = info.Format;
  {
    TFlagScope flags(doc);
    flags.On(dfPlainCharFormat);
    const TCharFormat now = CharFormatAtOffset(doc, old.Start.Par, old.Start.Offset + 1);
    // Attributes that already have the wanted value are set to kMixed, so that formatting later
    // touches only real differences. This must happen before the replacement, while the old text
    // can still be asked.
    for (size_t a = 0; a < format.size(); ++a)
      if (format[a] == now[a]) format[a] = kMixed;
  }
  // Both marks are taken out before the text is replaced, so the replacement meets plain text and
  // the field entry outlives it. They are put back around the new text at the end, and all of this
  // is recorded as steps.
  RecordFieldMarkStep(doc, field, old.End.Par, 0, true, true, old.End.Offset);
  RecordFieldMarkStep(doc, field, old.Start.Par, 0, true, false, old.Start.Offset);
  {
    TFlagScope flags(doc);
    flags.On(dfKeepTypingFont);
    ReplaceRange(doc, old.Start, old.End, Utf16Bytes(info.Text), ifUnicode);
  }
  // ReplaceRange leaves the caret behind the inserted text, and this is how the new end becomes
  // known. An end in front of the start or beyond the document falls back to the old start.
  TDocPos newEnd = doc.CurrentPostActions().Caret;
  if (newEnd.Par < old.Start.Par || newEnd.Par >= doc.ParCount()) newEnd = old.Start;
  const TDocRange replaced{old.Start, newEnd};
  caret = CarryPosition(caret, old, newEnd);
  bool anySet = false;
  for (int32_t v : format) anySet = anySet || v != kMixed;
  if (anySet && !SameDocPos(newEnd, old.End)) FormatFont(doc, nullptr, &replaced, format);
  // UpdatePageFields sets this flag because it restores its own saved selection afterwards, so
  // adjusting the copy would be wasted there.
  if (adjustSelection && !doc.Flag(dfAdjustSavedSelection)) {
    selection.AdjustForReplace(old, replaced);
    NormalizeSelectionFragment(doc, selection);
  }
  // The start goes back before the end, the reverse of taking them out, so the end mark is placed
  // when the start mark is already there.
  RecordFieldMarkStep(doc, field, old.Start.Par, kBehindAllMarks, false, false, old.Start.Offset);
  RecordFieldMarkStep(doc, field, newEnd.Par, kBehindAllMarks, false, true, newEnd.Offset);
}

// Keeps the end of a temporary page layout and of the per-field section tied to scope.
class TTemporaryPageLayout {
 public:
  explicit TTemporaryPageLayout(TDoc& doc) : doc_(doc) {}
  ~TTemporaryPageLayout() {
    // Runs on every way out of UpdateFields, including exceptions, but ends only a layout that
    // Begin really started.
    if (active_) doc_.EndTemporaryPageLayout();
  }
  TTemporaryPageLayout(const TTemporaryPageLayout&) = delete;
  TTemporaryPageLayout& operator=(const TTemporaryPageLayout&) = delete;
  void Begin() {
    // Print layout has real pages already, so nothing temporary is needed.
    if (doc_.ViewMode != vmPrintLayout) {
      doc_.BeginTemporaryPageLayout();
      active_ = true;
    }
  }

 private:
  TDoc& doc_;
  bool active_ = false;
};

}  // namespace

TFieldCodeSet EvaluatedFieldCodes() {
  // Each code added here needs a case in ComputeResult; without one the field's text would be
  // replaced by "(None)".
  return CodeSet({10, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29, 31, 32, 33, 37, 65, 66,
                  69, 72});
}

TFieldCodeSet PageDependentFieldCodes() {
  // If a request contains any of these, UpdateFields lays out all pages first, unless page fields
  // are being evaluated or the results are preset.
  return CodeSet({10, 26, 33, 37, 66, 72});
}

TFieldClock SetFieldClock(TFieldClock clock) {
  // Gives back the previous clock so that the caller can restore it; setting null returns to the
  // system time.
  return std::exchange(gFieldClock, clock);
}

// Computes the text without writing it to the document. The caller may pass null for the format,
// and then the formatting found is discarded.
std::u16string EvaluateFieldResult(TDoc& doc, TField& field, TCharFormat* format) {
  TUpdateState state;
  state.HeaderFooterMode = doc.StoryOfParagraph(field.Start.Par) == stHeadersFooters;
  TCharFormat scratch;
  TSection* previous = doc.HeaderFooterSection;
  // Page and section evaluation read the section from the document, so it is lent for the call and
  // put back on both ways out.
  if (!previous) doc.HeaderFooterSection = doc.SectionOfParagraph(field.Start.Par);
  std::u16string text;
  try {
    text = EvaluateField(doc, field, format ? *format : scratch, state);
  } catch (...) {
    doc.HeaderFooterSection = previous;
    throw;
  }
  doc.HeaderFooterSection = previous;
  return text;
}

bool InsertField(TDoc& doc, int32_t code, const std::u16string* argument, TField*& field) {
  // Cleared first, so the caller sees null after every failure.
  field = nullptr;
  if (code < 0 || code >= static_cast<int32_t>(TFieldCodeSet().size())) return false;
  // A field needs some text between its marks, so one placeholder character is typed. It stays as
  // the result until the field is updated.
  InsertTypedText(doc, code == kFieldNumWords ? "a" : "?", 0);
  TPostActions& post = doc.CurrentPostActions();
  const TDocPos end = post.Caret;
  if (end.Par < 0 || end.Par >= doc.ParCount() || end.Offset < 1) return false;
  // The typed character is the one in front of the caret, so the field spans exactly that
  // position.
  const TDocPos start = DocPosAt(end.Par, end.Offset - 1);
  std::u16string instruction = Utf8ToWide(WordFieldName(code));
  // The limit applies to the field name alone; the argument is added afterwards and is not cut.
  if (instruction.size() > 255) instruction.resize(255);
  if (argument) instruction += u" " + *argument;
  auto* made = new TField(etField, code);
  made->Instruction = std::move(instruction);
  auto* step = new TInsDelFieldOperation(doc, false, made);
  step->Which = fmBoth;
  step->StartParagraph = start.Par;
  step->StartPosition = start.Offset;
  // The start goes behind marks already at its position and the end in front of those at its own,
  // so the new field lies inside any field that begins or ends there.
  step->StartMarksBefore = kBehindAllMarks;
  step->EndParagraph = end.Par;
  step->EndPosition = end.Offset;
  step->EndMarksBefore = 0;
  RecordStep(doc, step);
  field = made;
  // Caret and selection end up behind the new field, ready for further typing.
  post.Caret = end;
  post.Selection->SetSingle(end.Par, end.Offset, end.Par, end.Offset);
  return true;
}

bool UpdateFields(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                  const TFieldCodeSet& codes) {
  // 1. Page-dependent codes need every page laid out.
  TTemporaryPageLayout temporary(doc);
  if ((codes & PageDependentFieldCodes()).any() && !doc.Flag(dfPageFieldsEval) &&
      !doc.Flag(kFlagPresetResults)) {
    // The order matters: pages exist outside print layout only after the temporary layout has
    // begun.
    temporary.Begin();
    PaginateAll(doc);
  }
  // 2. The ranges.
  std::vector<TDocRange> ranges;
  if (range) {
    // An explicit range goes before the fragment, and the fragment before the current selection.
    ranges.push_back(*range);
  } else {
    const TCompoundFragment& f = fragment ? *fragment : *doc.Selection;
    for (int32_t i = 0; i < f.Count(); ++i) ranges.push_back(f.Range(i));
  }
  if (ranges.empty() || doc.ParCount() == 0) return false;
  for (TDocRange& r : ranges) ClampRange(doc, r);
  TUpdateState state;
  state.HeaderFooterMode = doc.StoryOfParagraph(ranges.front().Start.Par) == stHeadersFooters;
  // Worked on as copies: each written result moves them along, and they reach the document or the
  // post-actions only at the end.
  TDocPos caret = doc.Caret;
  TCompoundFragment selection;
  selection.Assign(*doc.Selection);
  const bool adjustSelection = !selection.IsCaretOnly();

  // 3-4. Candidates from the last range to the first, each from the last.
  std::vector<TFieldUpdatedValue> kept;
  std::set<TField*> seen;
  TList candidates;
  // Going backwards means that writing a result does not shift the fields still to be written, as
  // these lie in front of it.
  for (size_t r = ranges.size(); r-- > 0;) {
    GetFieldsInRange(doc, ranges[r], candidates);
    for (int32_t i = candidates.Count() - 1; i >= 0; --i) {
      TField* f = candidates.GetAs<TField>(i);
      if (!f || f->EntryType != etField || !InCodeSet(codes, f->FieldCode)) continue;
      // A locked field keeps its result; replayed results (undo) still reach it.
      if (f->Locked && !doc.Flag(kFlagPresetResults)) continue;
      // The range is tested before the field is marked as seen, so a field turned away for one
      // range can still be taken for another. A field that meets two ranges is evaluated once.
      if (!RangesMeet(f->Range(), ranges[r]) || !seen.insert(f).second) continue;
      if (state.HeaderFooterMode && IsComplexFieldResult(doc, *f)) continue;
      TFieldUpdatedValue info;
      info.Field = f;
      info.Range = f->Range();
      TSection* previous = doc.HeaderFooterSection;
      if (!previous) doc.HeaderFooterSection = doc.SectionOfParagraph(f->Start.Par);
      try {
        // All results are computed before the first one is written, so each is based on the
        // document as it was before the update.
        info.Text = EvaluateField(doc, *f, info.Format, state);
      } catch (...) {
        doc.HeaderFooterSection = previous;
        throw;
      }
      doc.HeaderFooterSection = previous;
      const std::u16string old = CurrentResult(doc, *f);
      // A field whose text and formatting already match is dropped here, so it leaves no step
      // behind and does not count as an update.
      if (old == info.Text && !FormatDiffers(doc, info)) continue;
      info.FastReplace = old.size() == info.Text.size() &&
                         std::all_of(old.begin(), old.end(), LatinLetterOrDigit) &&
                         std::all_of(info.Text.begin(), info.Text.end(), LatinLetterOrDigit);
      kept.push_back(std::move(info));
    }
  }
  // 5. A kept field inside another kept field goes: the outer result replaces it. One sweep
  // in start order (outer first at equal starts) finds every contained range.
  std::vector<bool> dropped(kept.size(), false);
  {
    std::vector<size_t> order(kept.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // At equal starts the longer range comes first, so an outer field is met before the one inside
    // it.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const int32_t c = CompareDocPos(kept[a].Range.Start, kept[b].Range.Start);
      return c != 0 ? c < 0 : CompareDocPos(kept[a].Range.End, kept[b].Range.End) > 0;
    });
    bool open = false;
    TDocPos outerEnd{};
    for (size_t i : order) {
      // With ranges 3-20, 5-9 and 25-30 the second ends before 20 and is dropped, while the third
      // ends later and becomes the new outer range.
      if (open && CompareDocPos(kept[i].Range.End, outerEnd) <= 0) {
        dropped[i] = true;
      } else {
        outerEnd = kept[i].Range.End;
        open = true;
      }
    }
  }
  // 7. Written in list order (reverse document order).
  UpdateFieldIndex(doc);
  for (size_t i = 0; i < kept.size(); ++i) {
    // Writing an earlier result may have removed a field from the entries; its pointer must not be
    // used then, so membership is checked before each write.
    if (dropped[i] || !doc.FieldEntries.Contains(kept[i].Field)) continue;
    WriteResult(doc, kept[i], caret, selection, adjustSelection);
  }
  // 6 and 8. The index brought up to date (a header or footer only rescans its paragraphs
  // unless a full rebuild is pending); caret and selection into the post-actions.
  if (state.HeaderFooterMode && doc.Flag(dfFieldIndexStale) && doc.ScanFirstParagraph != kMixed) {
    // Limits the scan to the updated paragraphs, which is enough because results in a header or
    // footer change nothing outside them.
    doc.ScanFirstParagraph = ranges.front().Start.Par;
    doc.ScanLastParagraph = ranges.back().End.Par;
  }
  UpdateFieldIndex(doc);
  // The caret is kept inside its own story, and the offset in front of the paragraph end, even
  // when the new text is shorter.
  const int32_t storyLast = doc.StoryLastParagraph(doc.StoryOfParagraph(std::clamp(caret.Par, 0, doc.ParCount() - 1)));
  caret.Par = std::clamp(caret.Par, 0, std::max(0, std::min(storyLast, doc.ParCount() - 1)));
  caret.Offset = std::clamp(caret.Offset, 0, std::max(0, doc.ParLength(caret.Par) - 1));
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = caret;
  // A plain caret is not adjusted by WriteResult, so the selection is rebuilt from the carried
  // caret.
  if (!adjustSelection) selection.SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
  post.Selection->Assign(selection);
  // Without an open operation nobody applies the post-actions later, so the document is set
  // directly.
  if (!doc.CurrentOperation) {
    doc.Selection->Assign(selection);
    doc.Caret = caret;
  }
  // True when at least one result differed from the text in the document, not merely when fields
  // were found.
  return !kept.empty();
}

void UpdateAllFields(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range) {
  UpdateFieldIndex(doc);
  // Leaves before the costly layout when the document has no fields.
  if (doc.FieldEntries.Count() == 0) return;
  // Page numbers need a finished layout before evaluation, and the new results can move lines, so
  // the pages are laid out again at the end.
  PaginateAll(doc);
  TDocRange whole;
  const TDocRange* target = range;
  if (!range && !fragment) {
    whole = GetWholeDocumentRange(doc);
    target = &whole;
  }
  const TFieldCodeSet codes = EvaluatedFieldCodes();
  TActionArgs args;
  // The arguments are pointers, in the order fragment, range, codes. The locals behind them live
  // until the action has returned.
  args.Add(fragment).Add(target).Add(&codes);
  doc.PerformAction(kUpdateFieldsAction, args);
  PaginateAll(doc);
}

void UpdatePageFields(TDoc& doc, TField* headerFooter, int32_t pageIndex) {
  if (!headerFooter || pageIndex < 0) return;
  TDocRange range;
  if (!GetFieldParagraphs(doc, *headerFooter, range)) return;
  // 1.
  TFlagScope flags(doc);
  // Makes the evaluators take page and section from the document instead of the field's position,
  // and keeps UpdateFields from starting a layout of its own.
  flags.On(dfPageFieldsEval);
  flags.On(dfNoContentNotify);
  flags.On(dfAdjustSavedSelection);
  flags.On(dfNoNoteReorder);
  const int32_t savedPage = doc.HeaderFooterPage;
  TSection* savedSection = doc.HeaderFooterSection;
  const TDocPos caret = doc.Caret;
  TCompoundFragment selection;
  selection.Assign(*doc.Selection);
  doc.HeaderFooterPage = pageIndex + 1;
  TPage* page = pageIndex < LaidOutPages(doc) ? PageAt(doc, pageIndex) : nullptr;
  // A page that is not laid out yet has no section of its own, so the section is looked up by page
  // index.
  doc.HeaderFooterSection = page && page->Section ? page->Section : doc.SectionOfPage(pageIndex);
  // If the index was stale before, other paragraphs are waiting as well, and the scan must not be
  // narrowed to this header or footer afterwards.
  const bool wasStale = doc.Flag(dfFieldIndexStale);
  // 2. A non-recording operation: page results are no undo steps.
  doc.BeginOperation(nullptr);
  try {
    UpdateFields(doc, nullptr, &range, EvaluatedFieldCodes());
  } catch (...) {
    // The operation is closed before the saved state returns, as on the normal path, so nothing
    // done while closing it can overwrite the caret or selection.
    doc.EndOperation();
    doc.HeaderFooterSection = savedSection;
    doc.HeaderFooterPage = savedPage;
    doc.Caret = caret;
    doc.Selection->Assign(selection);
    throw;
  }
  doc.EndOperation();
  // 3. Only the header or footer's paragraphs are rescanned, unless a rebuild is pending.
  if (!wasStale && doc.Flag(dfFieldIndexStale) && doc.ScanFirstParagraph != kMixed) {
    doc.ScanFirstParagraph = range.Start.Par;
    // The new results may span fewer paragraphs than before, so the end is limited to the
    // document.
    doc.ScanLastParagraph = std::min(range.End.Par, doc.ParCount() - 1);
    UpdateFieldIndex(doc);
  }
  // 4.
  doc.HeaderFooterSection = savedSection;
  doc.HeaderFooterPage = savedPage;
  doc.Caret = caret;
  doc.Selection->Assign(selection);
}

bool PageFieldsRefreshPending(const TDoc& doc) {
  // All four must hold: finished pages, a request for a refresh, no check of the whole document
  // under way, and print layout.
  return doc.Flag(dfPaginated) && doc.Flag(kFlagPageFieldsRefreshNeeded) && !doc.Flag(kFlagWholeDocumentCheck) &&
         doc.ViewMode == vmPrintLayout;
}

void RefreshPageFields(TDoc& doc) {
  // 1.
  if (!PageFieldsRefreshPending(doc)) return;
  // 2-3.
  TFieldCodeSet others = EvaluatedFieldCodes();
  // Page and section numbers follow from the page being laid out and need no totals, so headers
  // with only these fields do not call for a new layout.
  others.reset(kFieldPage);
  others.reset(kFieldSection);
  bool go = doc.Flag(kFlagPageStoryChanged) || PageStoryHasFields(doc, others);
  // In large documents the full layout runs only after the longer wait. If it is passed over, the
  // request is still cleared at the end.
  if (go && LaidOutPages(doc) >= kLargeDocumentPages && !TickTimerElapsed(30000)) go = false;
  if (go) {
    TFlagScope flags(doc);
    flags.On(dfFindSelecting);
    // 4. Word and character counts of the main text for the headers and footers.
    if (PageStoryHasFields(doc, CodeSet({kFieldNumWords, kFieldNumChars}))) {
      TCompoundFragment saved;
      saved.Assign(*doc.Selection);
      const TDocPos caret = doc.Caret;
      const TDocRange main = GetMainTextRange(doc);
      // Selecting the main text limits the count to it; the user's selection and caret are put
      // back right after.
      doc.Selection->SetSingle(main.Start.Par, main.Start.Offset, main.End.Par, main.End.Offset);
      TDocStatistics stats;
      {
        TFlagScope quick(doc);
        quick.On(dfInfoFieldsRefresh);
        ComputeStatistics(doc, false, stats);
      }
      doc.Selection->Assign(saved);
      doc.Caret = caret;
      doc.PageFieldValue = stats.Words;
      doc.PageFieldCount = stats.CharsWithoutSpaces;
    }
    // 5.
    const int32_t pages = LaidOutPages(doc);
    // Totals are fixed before the pages are laid out again, because during that layout the number
    // of finished pages keeps changing.
    doc.PageCount = std::max(1, pages);
    doc.ResetSectionPageRanges(nullptr);
    for (int32_t i = 0; i < doc.SectionCount(); ++i) {
      TSection* s = doc.SectionAt(i);
      // Pages 4 to 6 give 3; a section without a page range counts as one page.
      s->PageCount = s->FirstPage <= s->LastPage ? s->LastPage - s->FirstPage + 1 : 1;
    }
    // 6.
    doc.SetFlag(kFlagUseStoredCounts, true);
    try {
      TFlagScope paging(doc);
      paging.Off(dfRulersFollow);
      paging.On(dfNoMeasure);
      paging.On(dfRepaginateAll);
      Paginate(doc, 0, pages);
    } catch (...) {
      doc.SetFlag(kFlagUseStoredCounts, false);
      // The request is dropped as well, so a layout that failed is not started again at every
      // tick.
      doc.SetFlag(kFlagPageFieldsRefreshNeeded, false);
      throw;
    }
    doc.SetFlag(kFlagUseStoredCounts, false);
    // 7.
    if (IFieldShell* shell = FieldShell()) shell->RefreshHeaderFooterEditing(doc);
    {
      TFlagScope caretFlags(doc);
      caretFlags.On(dfKeepView);
      caretFlags.On(dfKeepPanelItems);
      // The lines were built anew, so the caret is placed again at its unchanged document
      // position, without scrolling the view.
      if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
    }
    if (IFieldShell* shell = FieldShell()) shell->Redraw(doc);
    // Cleared only after a completed refresh, so a change that was passed over still counts at the
    // next request.
    doc.SetFlag(kFlagPageStoryChanged, false);
  }
  // 8.
  doc.SetFlag(kFlagPageFieldsRefreshNeeded, false);
}

void RefreshPageFieldsOnTick(TDoc& doc) {
  // Waits for a quiet spell, so that the full layout does not run while input keeps coming.
  if (TickTimerElapsed(kPageFieldsQuietMs)) RefreshPageFields(doc);
}

}  // namespace qv
