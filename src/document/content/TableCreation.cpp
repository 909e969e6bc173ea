// Making tables: a new table at the caret, text into a table and a table back into text, and
// the AutoCorrect alignment of new rows with the row above.
//
// A new row enters as encoded text: for each cell all 23 character attribute tags (22 down
// to 0), the cell-end tag, byte 29 and byte 30 with the cell paragraph's format; then the
// same for the row end with the row-end tag carrying the new TTableRow.
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/content/TableCells.h"
#include "document/content/TableEditDetail.h"
#include "document/content/TableEditing.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Formatting.h"
#include "document/editing/ParagraphMoveSteps.h"
#include "document/editing/SectionActions.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "document/model/TabManager.h"
#include "foundation/Exceptions.h"
#include "foundation/Options.h"
#include "foundation/WinHelpers.h"

namespace qv {

using tedit::CellsIn;
using tedit::TRowInfo;

// A count outside 0 to kMaxCells is clamped, so a request for 0 cells gives a valid row with no
// cells and a larger one cannot run past the fixed Cells array.
TRowFormat BuiltInDefaultRow(int32_t cells) {
  TRowFormat row;
  row.PreferredWidth = 5000;
  row.PaddingLeft = 108;
  row.PaddingRight = 108;
  row.CellCount = std::clamp(cells, 0, kMaxCells);
  for (int32_t c = 0; c < row.CellCount; ++c) {
    TTableCell& cell = row.Cells[static_cast<size_t>(c)];
    cell = TTableCell();
    for (TTableBorder& b : cell.Borders) b = DefaultCellBorder();
  }
  return row;
}

namespace {

// The story's last paragraph.
int32_t TcStoryLast(const TDoc& doc, int32_t par) {
  // Paragraphs of all stories lie one after another, so the counts of the stories up to and
  // including this one add up to the index just after it. With counts 10 and 3, a paragraph of
  // story 1 gives 13, and the result is 12.
  const int32_t story = doc.StoryOfParagraph(par);
  int32_t end = 0;
  for (int32_t s = 0; s <= story && s < kStoryCount; ++s) end += doc.StoryCounts[static_cast<size_t>(s)];
  return std::min(end, doc.ParCount()) - 1;
}

// Overwrites the last code of the paragraph, which is its mark. Turning a paragraph mark into a
// cell end or back changes what counts as table, so the table cache is dropped; nothing is done
// when the mark is already right.
void TcSetMark(TDoc& doc, int32_t par, uint8_t code) {
  const int32_t n = doc.ParLength(par);
  if (n <= 0 || doc.Par(par)->Codes.Data()[n - 1] == code) return;
  ReplaceSpecialCharStep(doc, par, n - 1, code);
  ClearTableCache(doc);
}

// The text before the offset stays in par and the rest moves to par + 1. Callers must therefore
// shift by one whatever paragraph indexes they hold beyond this point.
void TcBreakParagraph(TDoc& doc, int32_t par, int32_t offset) {
  InsertPlainText(doc, "\r", DocPosAt(par, offset), 0);
  ClearTableCache(doc);
}

// The default table with its per-cell sample formats.
struct TTemplate {
  // The cells of Rows carry byte offsets into Samples: Scratch1 for the sample paragraph format
  // and Scratch2 for the sample character format. The two members belong together and must be
  // loaded by the same call.
  std::vector<TRowFormat> Rows;
  TMemory Samples;

  // Returns false, leaving both formats untouched, when a record would run past the end of the
  // samples. The sums are made in 64 bits so that a large offset cannot wrap below the size.
  bool SampleOf(const TTableCell& cell, TParFormat& par, TCharFormat& chars) const {
    const int64_t p = cell.Scratch1, c = cell.Scratch2;
    const int64_t size = Samples.Count();
    if (p + int64_t{kParAttrCount} * 4 > size || c + int64_t{kCharAttrCount} * 4 > size) return false;
    const uint8_t* d = Samples.Data();
    // Values are stored as four bytes, lowest first; putting them together byte by byte needs no
    // alignment of the offset.
    auto word = [d](int64_t at) {
      return static_cast<int32_t>(uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 |
                                  uint32_t{d[at + 3]} << 24);
    };
    for (int32_t a = 0; a < kParAttrCount; ++a) par[static_cast<size_t>(a)] = word(p + 4 * a);
    for (int32_t a = 0; a < kCharAttrCount; ++a) chars[static_cast<size_t>(a)] = word(c + 4 * a);
    return true;
  }
};

// Maps new row or column i of n to one of m template entries: first to first, last to last, and
// those between to the inner ones, with the last inner one repeated. For n = 5 and m = 3 the
// result is 0, 1, 1, 1, 2. A single new row takes the first entry because i == 0 is tested first,
// and m = 0 gives -1.
int32_t TcTemplateIndex(int32_t i, int32_t n, int32_t m) {
  if (m <= 0) return -1;
  if (i == 0) return 0;
  if (i == n - 1) return m - 1;
  return std::max(0, std::min(i, m - 2));
}

// The format and cell looks of new row i of n with C cells.
TRowFormat TcNewRow(const TTemplate& t, int32_t i, int32_t n, int32_t columns, const TCharFormat& pointChars,
                    const TParFormat& pointPar, std::vector<TCharFormat>& chars, std::vector<TParFormat>& pars) {
  // Starts from the built-in row and the formats at the insertion point, so that whatever the
  // template does not supply already has a value. Without template rows this is the result.
  TRowFormat row = BuiltInDefaultRow(columns);
  chars.assign(static_cast<size_t>(columns), pointChars);
  pars.assign(static_cast<size_t>(columns), pointPar);
  const int32_t m = static_cast<int32_t>(t.Rows.size());
  const int32_t ti = TcTemplateIndex(i, n, m);
  if (ti < 0) return row;
  // Alignment, left edge and width come from the template's first row for every new row, which
  // keeps the rows of one table in line. Height, paddings and the header and keep-together
  // settings come from the matching template row.
  const TRowFormat& first = t.Rows.front();
  const TRowFormat& own = t.Rows[static_cast<size_t>(ti)];
  row.RowAlignment = first.RowAlignment;
  row.LeftEdge = first.LeftEdge;
  row.PreferredWidth = first.PreferredWidth;
  row.KeepTogether = own.KeepTogether;
  row.HeaderRow = own.HeaderRow;
  row.Height = own.Height;
  row.PaddingLeft = own.PaddingLeft;
  row.PaddingTop = own.PaddingTop;
  row.PaddingRight = own.PaddingRight;
  row.PaddingBottom = own.PaddingBottom;
  const int32_t cc = CellsIn(own);
  for (int32_t j = 0; j < columns && cc > 0; ++j) {
    // Columns are matched to template cells by the same rule as rows, so the outer columns take
    // the looks of the template's outer cells.
    const TTableCell& tc = own.Cells[static_cast<size_t>(TcTemplateIndex(j, columns, cc))];
    TTableCell& cell = row.Cells[static_cast<size_t>(j)];
    cell.PaddingTop = tc.PaddingTop;
    cell.PaddingLeft = tc.PaddingLeft;
    cell.PaddingRight = tc.PaddingRight;
    cell.PaddingBottom = tc.PaddingBottom;
    cell.VerticalAlignment = tc.VerticalAlignment;
    cell.Borders = tc.Borders;
    cell.BackColor = tc.BackColor;
    TParFormat samplePar{};
    TCharFormat sampleChars{};
    // A cell without a readable sample keeps its borders, paddings and colour from the template,
    // and its text keeps the formats of the insertion point.
    if (!t.SampleOf(tc, samplePar, sampleChars)) continue;
    TCharFormat& ch = chars[static_cast<size_t>(j)];
    // The sample overrides the point's character format except for font, size, character style and
    // language, which stay those of the surrounding text. kMixed in a sample means the attribute
    // is not specified and is skipped.
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (a != caFont && a != caSize && a != caCharStyle && a != caLanguage &&
          sampleChars[static_cast<size_t>(a)] != kMixed)
        ch[static_cast<size_t>(a)] = sampleChars[static_cast<size_t>(a)];
    TParFormat& pf = pars[static_cast<size_t>(j)];
    // Page break, style, outline level and list membership stay those of the point; the sample
    // decides the other attributes where it has a value.
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (a != paPageBreakBefore && a != paStyle && a != paOutlineLevel && a != paList && a != paListLevel &&
          samplePar[static_cast<size_t>(a)] != kMixed)
        pf[static_cast<size_t>(a)] = samplePar[static_cast<size_t>(a)];
    // The sample may have brought in another nesting value, so it is set again; the new paragraph
    // must count as a table paragraph.
    pf[paTableNesting] = 1;
  }
  return row;
}

// Writes a complete set of attributes, so the code that follows takes nothing from the text in
// front of it.
void TcAppendAllAttrs(TMemory& content, const TCharFormat& format) {
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a)
    AppendTag(content, static_cast<uint8_t>(a), static_cast<uint32_t>(format[static_cast<size_t>(a)]));
}

void TcAppendSeparator(TMemory& content, const TParFormat& format) {
  const uint8_t separator = 29;
  content.AppendBuffer(&separator, 1);
  AppendParFormatRecord(content, format);
}

// Owns the rows made for one insertion until the document takes them.
struct TRowsInFlight {
  // Rows the document has not registered by the time this goes out of scope are deleted, also when
  // an exception ends the command early. The document owns the others, and it must outlive this
  // object.
  std::vector<TTableRow*> Rows;
  TDoc& Doc;
  explicit TRowsInFlight(TDoc& doc) : Doc(doc) {}
  ~TRowsInFlight() {
    for (TTableRow* r : Rows)
      if (!Doc.TableRows.Contains(r)) delete r;
  }
  TTableRow* Make(const TRowFormat& f) {
    Rows.push_back(new TTableRow(f));
    return Rows.back();
  }
};

void TcAppendRowEnd(TMemory& content, TTableRow* row) {
  TcAppendAllAttrs(content, DefaultCharFormat());
  // The tag refers to the row by its handle, so the row object must still exist when the content
  // is inserted.
  AppendTag(content, tcRowEnd, row->Handle());
  TcAppendSeparator(content, DefaultCellParFormat());
}

void TcLoadTemplate(TTemplate& t) { t.Rows = LoadDefaultTableFormat(&t.Samples); }

// The paragraph format of new cells: the point's with keep-with-next, keep-together and
// page-break-before cleared and table nesting 1.
TParFormat TcCellFormat(TParFormat f) {
  f[paKeepNext] = 0;
  f[paKeepTogether] = 0;
  f[paPageBreakBefore] = 0;
  f[paTableNesting] = 1;
  return f;
}

}  // namespace

// ---- A new table ----

bool InsertTable(TDoc& doc, int32_t rows, int32_t columns, bool join, const std::vector<TRowFormat>* images) {
  if (rows < 1 || columns < 1) return false;
  columns = std::min(columns, kMaxCells);
  // The paragraph count rows * (columns + 1) is later computed in 32 bits; both factors are
  // limited before that.
  rows = std::min(rows, 32767);
  // 1.
  TDocPos point = doc.Caret;
  // With a selection the table goes after it: the end of the last range is used, and an end behind
  // the paragraph's mark becomes the start of the next paragraph. This can give point.Par ==
  // ParCount(), which the check below lets through.
  if (doc.HasSelection()) {
    point = doc.Selection->Range(doc.Selection->Count() - 1).End;
    if (point.Par < doc.ParCount() && point.Offset >= doc.ParLength(point.Par)) MakeDocPos(point.Par + 1, 0, point);
  }
  if (point.Par < 0 || point.Par > doc.ParCount()) return false;
  // 2.
  const int32_t storyOf = std::min(point.Par, doc.ParCount() - 1);
  const int32_t storyLast = TcStoryLast(doc, storyOf);
  // The point lies behind the last paragraph. That paragraph is split just before its mark, which
  // leaves an empty paragraph at storyLast + 1; the table goes in front of it, so the story still
  // ends with an ordinary paragraph.
  if (point.Par > storyLast) {
    TcBreakParagraph(doc, storyLast, doc.ParLength(storyLast) - 1);
    MakeDocPos(storyLast + 1, 0, point);
  } else if (point.Offset > 0 || (!join && point.Par > 0 && IsTableParagraph(doc, point.Par - 1))) {
    TcBreakParagraph(doc, point.Par, point.Offset);
    MakeDocPos(point.Par + 1, 0, point);
  }
  // 3.
  const TPar& at = *doc.Par(point.Par);
  // Both formats are copied here because the insertion changes the paragraph list that the
  // reference points into.
  const TCharFormat pointChars = CharFormatAtPosition(at, 0);
  const TParFormat pointPar = TcCellFormat(at.Format);
  TTemplate templ;
  if (!images || images->empty()) TcLoadTemplate(templ);
  // 4.
  TRowsInFlight made(doc);
  TMemory content;
  for (int32_t i = 0; i < rows; ++i) {
    std::vector<TCharFormat> chars;
    std::vector<TParFormat> pars;
    TRowFormat f;
    if (images && !images->empty()) {
      // Rows beyond the number of images repeat the last image: with 2 images, rows 0 to 3 use
      // images 0, 1, 1, 1.
      f = (*images)[static_cast<size_t>(std::min<int32_t>(i, static_cast<int32_t>(images->size()) - 1))];
      const int32_t have = CellsIn(f);
      // An image with too few cells is filled up with copies of its last cell, or with a built-in
      // cell when it has none. One with too many is cut by the new CellCount.
      for (int32_t c = have; c < columns; ++c)
        f.Cells[static_cast<size_t>(c)] = have > 0 ? f.Cells[static_cast<size_t>(have - 1)] : BuiltInDefaultRow(1).Cells[0];
      f.CellCount = columns;
      // The scratch values are working data, such as the sample offsets of a template, and have no
      // meaning in a row of the document.
      for (TTableCell& cell : f.Cells) cell.Scratch1 = cell.Scratch2 = 0;
      chars.assign(static_cast<size_t>(columns), pointChars);
      pars.assign(static_cast<size_t>(columns), pointPar);
    } else {
      f = TcNewRow(templ, i, rows, columns, pointChars, pointPar, chars, pars);
    }
    TTableRow* row = made.Make(f);
    for (int32_t c = 0; c < columns; ++c) {
      TcAppendAllAttrs(content, chars[static_cast<size_t>(c)]);
      AppendTag(content, tcCellEnd, 0);
      TcAppendSeparator(content, pars[static_cast<size_t>(c)]);
    }
    TcAppendRowEnd(content, row);
  }
  // 5.
  InsertEncodedText(doc, content, point, rows * (columns + 1), static_cast<uint8_t>(doc.StoryOfParagraph(point.Par)),
                    ifKeepFormats);
  ClearTableCache(doc);
  // The insertion point is now the first paragraph of the new table, so the caret lands at the
  // start of its first cell.
  tedit::PlaceCaret(doc, point.Par, 0);
  return true;
}

// ---- Text into a table ----

namespace {

// A hyphen as separator also matches the en dash, the em dash and the non-breaking hyphen.
bool TcIsSeparator(uint8_t code, int32_t separator) {
  if (code == separator) return true;
  return separator == '-' && (code == pcEnDash || code == pcEmDash || code == pcNbHyphen);
}

// The positions of the separators of the paragraph (before its mark).
std::vector<int32_t> TcSeparators(const TPar& par, int32_t separator) {
  std::vector<int32_t> at;
  for (int32_t i = 0; i + 1 < par.Length(); ++i)
    if (TcIsSeparator(par.Codes.Data()[i], separator)) at.push_back(i);
  return at;
}

// The template of a converted row: the table row just above or below the paragraphs.
TTableRow* TcNeighbourRow(TDoc& doc, int32_t first, int32_t last) {
  // The table above wins over the one below when the paragraphs lie between two tables.
  if (first > 0 && IsTableParagraph(doc, first - 1)) return GetRowFormat(doc, first - 1);
  if (last + 1 < doc.ParCount() && IsTableParagraph(doc, last + 1)) return GetRowFormat(doc, last + 1);
  return nullptr;
}

}  // namespace

// Works in place: the selection is first cut to whole paragraphs, breaks a cell cannot hold are
// replaced, and then row by row the paragraph marks become cell ends and a row end is inserted.
// The text itself is not copied, so it keeps its character formats.
bool ConvertTextToTable(TDoc& doc, int32_t columns, int32_t rows, int32_t separator) {
  if (columns < 1 || rows < 1 || !doc.HasSelection()) return false;
  columns = std::min(columns, kMaxCells);
  TFlagScope flags(doc);
  flags.On(dfKeepTypingFont);
  // 1.
  TDocPos s = doc.Selection->Range(0).Start;
  TDocPos e = doc.Selection->Range(doc.Selection->Count() - 1).End;
  if (s.Par < 0 || e.Par >= doc.ParCount() || e.Par < s.Par) return false;
  int32_t last = e.Par;
  // An end at the start of a later paragraph does not include that paragraph. An end inside the
  // text splits the paragraph there, so that the unselected tail stays outside the table.
  if (e.Offset == 0 && e.Par > s.Par) {
    last = e.Par - 1;
  } else if (e.Offset > 0 && e.Offset < doc.ParLength(e.Par) - 1) {
    TcBreakParagraph(doc, e.Par, e.Offset);
  }
  // The row end is inserted in front of the paragraph after the row, so one must exist in the same
  // story; the split before the mark supplies an empty one.
  if (last == TcStoryLast(doc, last)) TcBreakParagraph(doc, last, doc.ParLength(last) - 1);
  int32_t first = s.Par;
  // The unselected head becomes a paragraph of its own in front of the table, which moves the
  // whole range down by one. The end is split before the start because a split at the start would
  // make e's paragraph and offset wrong.
  if (s.Offset > 0 && s.Offset < doc.ParLength(s.Par)) {
    TcBreakParagraph(doc, s.Par, s.Offset);
    ++first;
    ++last;
  }
  // 2.
  for (int32_t p = last; p >= first; --p) {
    TPar& par = *doc.Par(p);
    if (par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcSectionBreak) {
      // The sections on both sides are handled while the break still exists, because afterwards
      // the section it ends can no longer be reached through this paragraph.
      TSection* ends = par.SectionBreak();
      TSection* next = doc.SectionOfParagraph(p + 1);
      if (ends && next && next != ends) AssignSection(doc, next, ends);
      // The break becomes a plain paragraph mark.
      const int32_t n = doc.ParLength(p);
      // Splitting before the section break gives p an ordinary mark and leaves the break alone in
      // p + 1, which is then deleted. The paragraph count ends up unchanged, so the loop's indexes
      // stay right.
      TcBreakParagraph(doc, p, n - 1);
      DeleteFragment(doc, nullptr, DocPosAt(p + 1, 0), DocPosAt(p + 1, doc.ParLength(p + 1)), 0);
    }
    // Starts before the mark, so the mark itself is not touched. Replacing one code by another
    // keeps the offsets valid.
    for (int32_t i = doc.ParLength(p) - 2; i >= 0; --i) {
      const uint8_t code = doc.Par(p)->Codes.Data()[i];
      if (code == pcColumnBreak || code == pcPageBreak) ReplaceSpecialCharStep(doc, p, i, pcLineBreak);
    }
  }
  // 3.
  TTableRow* neighbour = TcNeighbourRow(doc, first, last);
  TRowFormat neighbourImage;
  // Copied once, so the rows made below do not depend on the neighbour's row object while the
  // document is being edited.
  if (neighbour) neighbourImage = neighbour->Format();
  TTemplate templ;
  if (!neighbour) TcLoadTemplate(templ);
  // 4.
  TRowsInFlight made(doc);
  // p is the next paragraph to be used. Every inserted paragraph and every split moves the rest of
  // the text down, so end has to grow with them.
  int32_t p = first;
  int32_t end = last;  // the last paragraph of the selected text as it is now
  int32_t tableEnd = first;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t cells = 0;
    int32_t rowLast = p - 1;
    // With paragraph marks as separator, up to columns paragraphs become the cells of one row.
    // Five paragraphs in 2 columns and 3 rows give rows with 2, 2 and 1 text cells; the last is
    // filled up below.
    if (separator == pcParMark) {
      while (cells < columns && p <= end) {
        TcSetMark(doc, p, pcCellEnd);
        rowLast = p;
        ++p;
        ++cells;
      }
    } else if (p <= end) {
      std::vector<int32_t> seps = TcSeparators(*doc.Par(p), separator);
      // One paragraph makes one row. At most columns - 1 separators are used, and further ones
      // stay as text in the last cell: "a,b,c" with 2 columns gives "a" and "b,c".
      const int32_t k = std::min<int32_t>(static_cast<int32_t>(seps.size()), columns - 1);
      for (int32_t i = 0; i < k; ++i) {
        // Paragraph p now holds just the remainder after the previous split, so the old positions
        // no longer apply and the first separator is looked up again.
        const int32_t at = TcSeparators(*doc.Par(p), separator).front();
        DeleteFragment(doc, nullptr, DocPosAt(p, at), DocPosAt(p, at + 1), 0);
        TcBreakParagraph(doc, p, at);
        TcSetMark(doc, p, pcCellEnd);
        ++p;
        ++end;
        ++cells;
      }
      // Tabs at the start of the remaining text are removed from the row's last cell; the length
      // test keeps the mark.
      if (separator == pcTab)
        while (doc.ParLength(p) > 1 && doc.Par(p)->Codes.Data()[0] == pcTab)
          DeleteFragment(doc, nullptr, DocPosAt(p, 0), DocPosAt(p, 1), 0);
      TcSetMark(doc, p, pcCellEnd);
      rowLast = p;
      ++p;
      ++cells;
    }
    // The row object.
    std::vector<TCharFormat> chars;
    std::vector<TParFormat> pars;
    // A row for which no text is left takes its formats from the paragraph before it, the end of
    // the previous row.
    const TPar& lastPiece = *doc.Par(rowLast >= first ? rowLast : std::max(0, p - 1));
    const TCharFormat endChars = CharFormatAtPosition(lastPiece, std::max(0, lastPiece.Length() - 1));
    const TParFormat endPar = TcCellFormat(lastPiece.Format);
    TRowFormat f;
    if (neighbour) {
      f = neighbourImage;
      const int32_t have = CellsIn(f);
      // When the column count differs, the neighbour's total width is kept and divided evenly. Two
      // cells from 0 to 9000 turned into 3 columns give the right edges 3000, 6000 and 9000.
      if (have != columns && have > 0) {
        const int32_t left = f.LeftEdge;
        const int32_t width = f.Cells[static_cast<size_t>(have - 1)].RightEdge - left;
        for (int32_t c = have; c < columns; ++c) f.Cells[static_cast<size_t>(c)] = f.Cells[static_cast<size_t>(have - 1)];
        for (int32_t c = columns; c < have; ++c) f.Cells[static_cast<size_t>(c)] = TTableCell();
        f.CellCount = columns;
        for (int32_t c = 0; c < columns; ++c)
          f.Cells[static_cast<size_t>(c)].RightEdge = left + MulDiv(width, c + 1, columns);
      }
      // Merges of the neighbour's cells must not carry over, because the cells of a converted row
      // stand on their own.
      for (TTableCell& cell : f.Cells) cell.MergeFirst = cell.MergeMember = 0, cell.Scratch1 = cell.Scratch2 = 0;
    } else {
      f = TcNewRow(templ, row, rows, columns, endChars, endPar, chars, pars);
    }
    TTableRow* made1 = made.Make(f);
    TMemory content;
    for (int32_t c = cells; c < columns; ++c) {
      TcAppendAllAttrs(content, endChars);
      AppendTag(content, tcCellEnd, 0);
      TcAppendSeparator(content, endPar);
    }
    TcAppendRowEnd(content, made1);
    const int32_t insertAt = rowLast + 1;
    // The missing cells plus the row end: 3 columns with 2 filled cells insert 2 paragraphs.
    const int32_t added = columns - cells + 1;
    InsertEncodedText(doc, content, DocPosAt(insertAt, 0), added, static_cast<uint8_t>(doc.StoryOfParagraph(insertAt)),
                      ifKeepFormats);
    ClearTableCache(doc);
    // The row covers its text cells and the inserted paragraphs. With rowLast 6, 2 text cells and
    // 2 added paragraphs it runs from 5 to 8.
    const int32_t rowStart = rowLast + 1 - cells;
    const int32_t rowEnd = insertAt + added - 1;
    // Attributes left at mixed are not changed by the formatting, so the text keeps its alignment,
    // indents and the like; just the three paragraph flow settings and the nesting are set.
    TParFormat format = MixedParFormat();
    format[paKeepNext] = format[paKeepTogether] = format[paPageBreakBefore] = 0;
    format[paTableNesting] = 1;
    TDocRange range;
    MakeDocRange(rowStart, 0, rowEnd, doc.ParLength(rowEnd), range);
    FormatParagraphs(doc, nullptr, &range, format);
    ClearTableCache(doc);
    p = rowEnd + 1;
    end += added;
    tableEnd = rowEnd;
  }
  // 5.
  TPostActions& post = doc.CurrentPostActions();
  // Selection and caret are handed to the post actions, so they are set after the command with the
  // final paragraph indexes.
  post.Selection->SetSingle(first, 0, tableEnd, doc.ParLength(tableEnd));
  MakeDocPos(first, 0, post.Caret);
  return true;
}

// ---- A table into text ----

bool ConvertTableToText(TDoc& doc) {
  const int32_t separator = TableDialogValues().TableToTextSeparator;
  const int32_t anchor = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  if (anchor < 0 || anchor >= doc.ParCount() || !IsTableParagraph(doc, anchor)) return false;
  // 1.
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, anchor);
  if (rows.empty()) return false;
  // The whole table is converted unless complete rows are selected; a selection inside cells does
  // not limit the range.
  size_t from = 0, to = rows.size() - 1;
  if (doc.HasSelection() && GetTableSelectionKind(doc) == tskRows) {
    const TDocRange s = doc.Selection->Range(0);
    const TDocRange l = doc.Selection->Range(doc.Selection->Count() - 1);
    const int32_t a = tedit::RowIndexOf(rows, s.Start.Par);
    const int32_t b = tedit::RowIndexOf(rows, l.End.Par);
    if (a >= 0 && b >= a) {
      from = static_cast<size_t>(a);
      to = static_cast<size_t>(b);
    }
  }
  const int32_t firstPar = rows[from].FirstPar;
  // Rows are converted from the bottom up, so the paragraph indexes gathered for the rows above
  // stay valid. The removed paragraphs are counted to find the end of the resulting text.
  int32_t removed = 0;
  int32_t lastPar = rows[to].EndPar;
  // 2. to 4.
  for (size_t r = to + 1; r-- > from;) {
    const TRowInfo info = rows[r];
    std::vector<int32_t> cellEnds;
    for (const TDocRange& cell : info.Cells) cellEnds.push_back(cell.End.Par);
    {
      TFlagScope flags(doc);
      // Until its row end is deleted, the row is only partly a table, so normalising is held off
      // for this block.
      flags.On(dfNoTableNormalize);
      TParFormat format = MixedParFormat();
      format[paTableNesting] = 0;
      // For tabs, the right edges of the cells become tab stops, so the text keeps roughly its
      // columns. Edges that are not set are left out.
      if (separator == pcTab) {
        TTabTable table;
        for (int32_t c = 0; c < CellsIn(*info.Row); ++c) {
          const int32_t edge = info.Row->Cells[static_cast<size_t>(c)].RightEdge;
          if (edge != kMixed) table.Add(PackTabStop(edge, 0, 0));
        }
        table.Sort();
        format[paTabs] = TabManager().Intern(table);
      }
      TDocRange range;
      MakeDocRange(info.FirstPar, 0, info.EndPar, doc.ParLength(info.EndPar), range);
      {
        TFlagScope rowFlags(doc);
        if (separator == pcTab) rowFlags.On(dfRowEndFormatting);
        FormatParagraphs(doc, nullptr, &range, format);
      }
      // The formatting above reads info.Row and the range up to the row end, so the row end is
      // deleted after it.
      DeleteFragment(doc, nullptr, DocPosAt(info.EndPar, 0), DocPosAt(info.EndPar, doc.ParLength(info.EndPar)), 0);
      ClearTableCache(doc);
    }
    // 3.
    for (size_t c = cellEnds.size(); c-- > 0;) {
      // Cells are joined from last to first, so that a join does not move the cell ends still to
      // be handled.
      const int32_t par = cellEnds[c];
      TcSetMark(doc, par, pcParMark);
      if (separator == pcParMark || c + 1 == cellEnds.size()) continue;
      const int32_t n = doc.ParLength(par);
      // Deleting the mark joins the next cell's text to this one, and the separator goes where the
      // mark was. "a" and "b" have n = 2 for the first, so the separator is inserted at offset 1.
      // The row's last cell keeps its paragraph mark.
      DeleteFragment(doc, nullptr, DocPosAt(par, n - 1), DocPosAt(par + 1, 0), 0);
      if (separator < 256) {
        InsertPlainText(doc, std::string(1, static_cast<char>(separator)), DocPosAt(par, n - 1), 0);
      } else {
        // A code that does not fit in one byte is passed as the two bytes of a UTF-16 unit, which
        // ifUnicode announces.
        const char16_t unit = static_cast<char16_t>(separator);
        std::string bytes(reinterpret_cast<const char*>(&unit), sizeof unit);
        InsertPlainText(doc, bytes, DocPosAt(par, n - 1), ifUnicode);
      }
    }
    // Each row loses its row end and, unless cells become paragraphs, one paragraph per join. Two
    // rows of 3 cells have 8 paragraphs; tabs remove 3 per row, which leaves 2.
    removed += 1 + (separator == pcParMark ? 0 : static_cast<int32_t>(cellEnds.size()) - 1);
  }
  lastPar -= removed;
  ClearTableCache(doc);
  // When rows remain below the converted ones, they now form a table of their own and are
  // normalised as such.
  if (lastPar + 1 < doc.ParCount() && IsTableParagraph(doc, lastPar + 1)) NormalizeTable(doc, lastPar + 1);
  // 5.
  TPostActions& post = doc.CurrentPostActions();
  if (lastPar >= firstPar && lastPar < doc.ParCount()) {
    post.Selection->SetSingle(firstPar, 0, lastPar, doc.ParLength(lastPar));
    MakeDocPos(firstPar, 0, post.Caret);
  }
  return true;
}

// ---- AutoCorrect: new rows aligned with the row above ----

bool AlignRowsWithRowAbove(TDoc& doc, int32_t par) {
  if (!Options().Autocorrect.CorrectTables) return false;
  if (par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return false;
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, par);
  const int32_t ri = tedit::RowIndexOf(rows, par);
  // The first row of the table has no row above to follow.
  if (ri <= 0) return false;
  // 1.
  const TRowFormat& head = *rows[static_cast<size_t>(ri)].Row;
  const int32_t n = CellsIn(head);
  if (n == 0) return false;
  std::vector<TTableRow*> changed;
  for (size_t r = static_cast<size_t>(ri); r < rows.size(); ++r) {
    const TRowFormat& f = *rows[r].Row;
    // All rows from here to the table's end must share the same edges. One differing row stops the
    // command, and nothing has been changed by then.
    if (CellsIn(f) != n || f.LeftEdge != head.LeftEdge) return false;
    for (int32_t c = 0; c < n; ++c)
      if (f.Cells[static_cast<size_t>(c)].RightEdge != head.Cells[static_cast<size_t>(c)].RightEdge) return false;
    changed.push_back(rows[r].Row);
  }
  // 2.
  const TRowFormat& above = *rows[static_cast<size_t>(ri - 1)].Row;
  const int32_t na = CellsIn(above);
  if (na == 0) return false;
  const int64_t wa = int64_t{above.Cells[static_cast<size_t>(na - 1)].RightEdge} - above.LeftEdge;
  const int64_t wn = int64_t{head.Cells[static_cast<size_t>(n - 1)].RightEdge} - head.LeftEdge;
  // Rejects empty or reversed widths; wn is also the divisor when the edges are scaled below.
  if (wa <= 0 || wn <= 0) return false;
  const int64_t diff = wa > wn ? wa - wn : wn - wa;
  // With equal cell counts any width is accepted. Otherwise the widths must differ by less than a
  // tenth of the row above: for 9000 a difference of 899 passes and 900 does not.
  if (na != n && diff * 10 >= wa) return false;
  // 3.
  std::vector<TRowFormat> images;
  const int32_t lastA = above.Cells[static_cast<size_t>(na - 1)].RightEdge;
  for (TTableRow* row : changed) {
    TRowFormat image = row->Format();
    const int32_t oldLast = image.Cells[static_cast<size_t>(n - 1)].RightEdge;
    image.LeftEdge = above.LeftEdge;
    for (int32_t c = 0; c < n; ++c) {
      int32_t& edge = image.Cells[static_cast<size_t>(c)].RightEdge;
      // With equal counts the edges are copied one to one. Otherwise distances from the right edge
      // are scaled: with both left edges at 0 and widths 9000 above and 8800 here, an edge at 4400
      // becomes 9000 - 4400 * 9000 / 8800 = 4500. The last edge is set directly, so rounding
      // cannot shift it.
      if (na == n)
        edge = above.Cells[static_cast<size_t>(c)].RightEdge;
      else if (c == n - 1)
        edge = lastA;
      else
        edge = lastA - MulDiv(oldLast - edge, static_cast<int32_t>(wa), static_cast<int32_t>(wn));
    }
    images.push_back(image);
  }
  // 4.
  tedit::ApplyRowImages(doc, changed, images, rows.front().FirstPar);
  return true;
}

// ---- Registration ----

void RegisterTableCellWorkers() {
  // Rows and columns are required arguments; join and the images may be missing, which means no
  // joining and the default table format.
  SetActionWorker(61, TActionWorker([](TActionCall& call) {
    const int32_t rows = call.Args.Get<const int32_t>(0);
    const int32_t columns = call.Args.Get<const int32_t>(1);
    const uint8_t* join = call.Args.Find<const uint8_t>(2);
    const auto* images = call.Args.Find<const std::vector<TRowFormat>>(3);
    return InsertTable(call.Doc, rows, columns, join && *join != 0, images);
  }));
  SetActionWorker(64, TActionWorker([](TActionCall& call) { return MergeCells(call.Doc); }));
  SetActionWorker(65, TActionWorker([](TActionCall& call) { return SplitCells(call.Doc); }));
  SetActionWorker(66, TActionWorker([](TActionCall& call) { return SplitTable(call.Doc); }));
  SetActionWorker(67, TActionWorker([](TActionCall& call) {
    return DeleteCells(call.Doc, call.Args.Get<const int32_t>(0));
  }));
  SetActionWorker(76, TActionWorker([](TActionCall& call) {
    // Without a paragraph argument the caret's row is used.
    const int32_t* par = call.Args.Find<const int32_t>(0);
    return AlignRowsWithRowAbove(call.Doc, par ? *par : call.Doc.Caret.Par);
  }));
  SetActionWorker(77, TActionWorker([](TActionCall& call) { return ConvertTableToText(call.Doc); }));
  SetActionWorker(78, TActionWorker([](TActionCall& call) {
    return ConvertTextToTable(call.Doc, call.Args.Get<const int32_t>(0), call.Args.Get<const int32_t>(1),
                              call.Args.Get<const int32_t>(2));
  }));
}

}  // namespace qv
