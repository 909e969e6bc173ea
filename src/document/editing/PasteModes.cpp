// The table, multi-range and column-block modes of the paste engine.
#include "document/editing/PasteModes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocPictures.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"

namespace qv {

namespace {

// The writer's option bits used here.
constexpr uint8_t kWriteUtf16 = 0x08;        // plain text as UTF-16
constexpr uint8_t kWriteOpenRow = 0x20;      // RTF ending in a cell leaves the row open
constexpr uint32_t kSelectPastedBit = 0x02;  // the command manager's select-pasted-text flag
constexpr uint8_t kEncodedPieceEnd = 29;
// The widest cell a paste makes (twips; 22 inches).
constexpr int32_t kMaxCellWidth = 31680;

// The rows of T's first table.
std::vector<TRowInfo> SourceRows(TDoc& t) {
  const int32_t last = t.MainLastParagraph();
  for (int32_t p = 0; p <= last; ++p)
    if (IsTableParagraph(t, p)) return TableRowInfos(t, p);
  return {};
}

// Cells of a row that its format and its text agree on.
int32_t UsableCells(const TRowInfo& row) {
  return std::clamp(std::min(row.CellCount(), row.Row->CellCount), 0, kMaxCells);
}

// The row's paragraphs without the row-end mark.
TDocRange RowText(const TDoc& doc, const TRowInfo& row) {
  return TDocRange{DocPosAt(row.FirstPar, 0), DocPosAt(row.EndPar, doc.ParLength(row.EndPar))};
}

// A cell's text without its cell-end mark.
TDocRange CellText(const TDoc& doc, const TDocRange& cell) {
  return TDocRange{cell.Start,
                   DocPosAt(cell.End.Par, std::max(doc.ParLength(cell.End.Par) - 1, 0))};
}

uint8_t LastCodeOf(const TDoc& doc, int32_t par) {
  const int32_t n = doc.ParLength(par);
  return n > 0 ? doc.Par(par)->Codes.Data()[n - 1] : 0;
}

// A cell's width; 0 for edges not yet set or out of order.
int32_t CellWidth(const TRowFormat& row, int32_t i) {
  const int32_t right = row.Cells[static_cast<size_t>(i)].RightEdge;
  const int32_t left = row.CellLeft(i);
  if (right == kMixed || left == kMixed) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{right} - left, 0, kMaxCellWidth));
}

// A pasted cell's record for a target row: the scratch words cleared.
TTableCell PastedCell(const TRowFormat& row, int32_t i) {
  TTableCell cell = row.Cells[static_cast<size_t>(i)];
  cell.Scratch1 = cell.Scratch2 = 0;
  return cell;
}

// Flags 144 and 148 pushed together while cells are rebuilt.
class TCellRebuild {
 public:
  explicit TCellRebuild(TDoc& doc) : scope_(doc) {
    scope_.On(dfNoTableNormalize);
    scope_.On(dfTableEditing);
  }

 private:
  TFlagScope scope_;
};

// The changed row images, applied through one FormatRows.
class TRowImages {
 public:
  TRowFormat& Of(TTableRow* row) {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i] == row) return images_[i];
    rows_.push_back(row);
    images_.push_back(row->Format());
    return images_.back();
  }
  void Apply(TDoc& doc, int32_t firstPar) {
    TFormatRowsRequest request;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (RowImagesEqual(images_[i], rows_[i]->Format())) continue;
      request.Rows.push_back(rows_[i]);
      request.Formats.push_back(images_[i]);
    }
    if (request.Rows.empty()) return;
    request.Paragraph = firstPar;
    FormatRows(doc, request);
  }

 private:
  std::vector<TTableRow*> rows_;
  std::vector<TRowFormat> images_;
};

void AppendAllCharTags(TMemory& content, const TCharFormat& format) {
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendTag(content, static_cast<uint8_t>(a),
              static_cast<uint32_t>(format[static_cast<size_t>(a)]));
}

void AppendPieceEnd(TMemory& content, const TParFormat& format) {
  content.AppendBuffer(&kEncodedPieceEnd, 1);
  AppendParFormatRecord(content, format);
}

// The paragraph ends a load of a range counts: a last paragraph that ends with a mark (a cell
// end kept by flag 67) is one more.
int32_t LoadedParEnds(const TDoc& t) {
  const int32_t last = t.MainLastParagraph();
  return last >= 0 && IsTerminatorCode(LastCodeOf(t, last)) ? last + 1 : std::max(last, 0);
}

bool RowLimitExceeded(int32_t cells, int32_t added) {
  if (int64_t{cells} + added <= kMaxCells) return false;
  ShowInformation(kTooManyColumnsText);
  return true;
}

// Whether p and q lie in the same table.
bool InOneTable(TDoc& doc, int32_t p, int32_t q) {
  if (!IsTableParagraph(doc, p) || !IsTableParagraph(doc, q)) return false;
  TDocRange a{}, b{};
  GetTableRange(doc, p, a);
  GetTableRange(doc, q, b);
  return a.Start.Par == b.Start.Par;
}

void SelectRange(TDoc& doc, const TDocRange& range) {
  doc.Selection->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  doc.Caret = TDocPos{range.End.Par, range.End.Offset, 0, 0};
}

// ---- The modes ----

// 3381: T's rows go in above the caret's row.
bool PasteNewRows(IPasteRun& run) {
  TDoc& doc = run.Target();
  const int32_t caretPar = doc.Caret.Par;
  if (!IsTableParagraph(doc, caretPar)) return false;
  TDocRange row{};
  GetRowRange(doc, caretPar, row);
  const TDocPos at = DocPosAt(row.Start.Par, 0);
  UpdateTypingFormat(doc, at, true);
  TDoc& t = run.Source();
  const int32_t ends = LoadedParEnds(t);
  TMemory text;
  InsertDocument(doc, t, ends, text);
  if (text.Count() == 0) return true;
  InsertEncodedText(doc, text, at, ends, static_cast<uint8_t>(doc.StoryOfParagraph(at.Par)), 0);
  ClearTableCache(doc);
  return true;
}

// 3382: T's cells become new columns at the caret's column.
bool PasteNewColumns(IPasteRun& run) {
  TDoc& doc = run.Target();
  const int32_t caretPar = doc.Caret.Par;
  std::vector<TRowInfo> rows = TableRowInfos(doc, caretPar);
  const std::vector<TRowInfo> pasted = SourceRows(run.Source());
  if (rows.empty() || pasted.empty()) return false;
  const size_t n = pasted.size();
  // 1. The cell limit, also for the rows that are yet to be appended (they take the last
  // row's cells).
  for (size_t i = 0; i < n; ++i) {
    const TRowInfo& target = i < rows.size() ? rows[i] : rows.back();
    if (RowLimitExceeded(target.Row->CellCount, UsableCells(pasted[i]))) return true;
  }
  // 2. The insertion edge from the first row.
  const TRowFormat& first = rows.front().Row->Format();
  const int32_t caretCell = std::clamp(GetCellIndex(doc, caretPar), 0, first.CellCount);
  const int32_t edge =
      caretCell == 0 ? first.LeftEdge : first.Cells[static_cast<size_t>(caretCell - 1)].RightEdge;
  // 3. Missing rows.
  if (n > rows.size()) {
    AppendEmptyTableRows(doc, static_cast<int32_t>(n - rows.size()));
    rows = TableRowInfos(doc, rows.front().FirstPar);
  }
  // 4. Each pasted row, the last first.
  TRowImages images;
  {
    TCellRebuild rebuild(doc);
    for (size_t i = std::min(n, rows.size()); i-- > 0;) {
      const TRowInfo& target = rows[i];
      const TRowFormat& source = pasted[i].Row->Format();
      const int32_t m = UsableCells(pasted[i]);
      TRowFormat& image = images.Of(target.Row);
      const int32_t count = std::clamp(image.CellCount, 0, kMaxCells);
      int32_t k = 0;
      if (image.LeftEdge < edge) {
        for (int32_t c = 0; c < count; ++c) {
          const int32_t right = image.Cells[static_cast<size_t>(c)].RightEdge;
          if (right >= edge || CoordsWithinTolerance(right, edge)) {
            k = c + 1;
            break;
          }
        }
      }
      int32_t width = 0;
      for (int32_t j = 0; j < m; ++j) width += CellWidth(source, j);
      // Cells from k on move right; the pasted ones go in keeping their widths.
      for (int32_t c = count - 1; c >= k; --c) {
        TTableCell moved = image.Cells[static_cast<size_t>(c)];
        moved.RightEdge += width;
        image.Cells[static_cast<size_t>(c + m)] = moved;
      }
      int32_t right = image.CellLeft(k);
      for (int32_t j = 0; j < m; ++j) {
        TTableCell cell = PastedCell(source, j);
        right += CellWidth(source, j);
        cell.RightEdge = right;
        image.Cells[static_cast<size_t>(k + j)] = cell;
      }
      image.CellCount = count + m;
      const TDocPos at = k < target.CellCount() ? target.Cells[static_cast<size_t>(k)].Start
                                                : DocPosAt(target.EndPar, 0);
      InsertPasteDocAt(run, RowText(run.Source(), pasted[i]), at);
    }
  }
  // 5.
  ClearTableCache(doc);
  images.Apply(doc, rows.front().FirstPar);
  return true;
}

// 3383: T's cells replace the cells from the caret's column on, from the caret's row down.
bool PasteCells(IPasteRun& run) {
  TDoc& doc = run.Target();
  const int32_t caretPar = doc.Caret.Par;
  std::vector<TRowInfo> rows = TableRowInfos(doc, caretPar);
  const std::vector<TRowInfo> pasted = SourceRows(run.Source());
  if (rows.empty() || pasted.empty()) return false;
  // 1.
  size_t caretRow = 0;
  while (caretRow + 1 < rows.size() && rows[caretRow].EndPar < caretPar) ++caretRow;
  int32_t left = 0, right = 0;
  GetCellBounds(doc, caretPar, left, right);
  const size_t n = pasted.size();
  // 2. The cell limit (rows yet to be appended take the last row's cells).
  for (size_t j = 0; j < n; ++j) {
    const size_t r = caretRow + j;
    const TRowInfo& target = r < rows.size() ? rows[r] : rows.back();
    if (RowLimitExceeded(CellIndexAtX(target.Row->Format(), left), UsableCells(pasted[j])))
      return true;
  }
  // 3. Missing rows.
  const size_t remaining = rows.size() - caretRow;
  if (remaining < n) {
    AppendEmptyTableRows(doc, static_cast<int32_t>(n - remaining));
    rows = TableRowInfos(doc, rows.front().FirstPar);
  }
  // 4. Each pasted row, the last first.
  TRowImages images;
  {
    TCellRebuild rebuild(doc);
    for (size_t j = std::min(n, rows.size() - caretRow); j-- > 0;) {
      const TRowInfo& target = rows[caretRow + j];
      const TRowFormat& source = pasted[j].Row->Format();
      const int32_t m = UsableCells(pasted[j]);
      if (m == 0) continue;  // a damaged row without cells brings nothing
      TRowFormat& image = images.Of(target.Row);
      const int32_t count = std::min(std::clamp(image.CellCount, 0, kMaxCells), target.CellCount());
      const int32_t from = std::min(CellIndexAtX(image, left), count);
      for (int32_t c = 0; c < m; ++c) {
        const int32_t at = from + c;
        TTableCell cell = PastedCell(source, c);
        cell.RightEdge = at < count ? image.Cells[static_cast<size_t>(at)].RightEdge
                                    : image.CellLeft(at) + CellWidth(source, c);
        image.Cells[static_cast<size_t>(at)] = cell;
      }
      image.CellCount = std::max(count, from + m);
      TDocPos at = DocPosAt(target.EndPar, 0);
      if (from < count) {
        at = target.Cells[static_cast<size_t>(from)].Start;
        const int32_t last = std::min(from + m, count) - 1;
        const TDocPos end = DocPosAt(target.Cells[static_cast<size_t>(last)].End.Par + 1, 0);
        DeleteFragment(doc, nullptr, at, end, 0);
      }
      InsertPasteDocAt(run, RowText(run.Source(), pasted[j]), at);
    }
  }
  // 5.
  ClearTableCache(doc);
  images.Apply(doc, rows.front().FirstPar);
  return true;
}

// 3384: T's text goes into the caret's cell.
bool PasteCellContents(IPasteRun& run) {
  TDoc& doc = run.Target();
  if (run.Result().HasTableRows && !run.Reread(false, false)) return true;
  MoveCaretPastRowEnd(doc);
  TDoc& t = run.Source();
  const int32_t caretPar = doc.Caret.Par;
  if (doc.Par(caretPar)->Format[paTableNesting] == 1)
    for (int32_t p = 0; p <= t.MainLastParagraph(); ++p) t.Par(p)->Format[paTableNesting] = 1;
  UpdateTypingFormat(doc, doc.Caret, true);
  const TDocPos start = doc.Caret;
  const TParFormat parFormat = doc.Par(start.Par)->Format;
  const TCharFormat charFormat = doc.TypingFormat;
  const int32_t ends = run.Result().ParEnds;
  TMemory text;
  InsertDocument(doc, t, ends, text);
  if (text.Count() == 0) return true;
  TypeText(doc, text, ends, CommandManager().HasFlag(kSelectPastedBit) ? ifSelectInserted : 0);
  const TDocPos end = doc.CurrentPostActions().Caret;
  if (CompareDocPos(start, end) < 0)
    run.FormatPastedText(TDocRange{start, end}, parFormat, charFormat);
  return true;
}

// The start paragraphs of the cells of the split selection, each once, in order.
std::vector<int32_t> CellStartsOf(TDoc& doc, const TCompoundFragment& cells,
                                  bool dropContinuations) {
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < cells.Count(); ++i) {
    TDocRange cell{};
    GetCellRange(doc, cells.Range(i).Start.Par, cell);
    const int32_t p = cell.Start.Par;
    if (IsRowEndParagraph(doc, p) || (dropContinuations && IsMergedContinuationCell(doc, p)))
      continue;
    if (std::find(starts.begin(), starts.end(), p) == starts.end()) starts.push_back(p);
  }
  return starts;
}

// Deletes a cell's text, its cell-end mark kept.
void EmptyCell(TDoc& doc, int32_t cellStart) {
  TDocRange cell{};
  GetCellRange(doc, cellStart, cell);
  const TDocRange text = CellText(doc, cell);
  if (CompareDocPos(text.Start, text.End) < 0)
    DeleteFragment(doc, nullptr, text.Start, text.End, 0);
}

// 3390: a whole table onto the selected cells.
bool PasteIntoSelectedCells(IPasteRun& run) {
  TDoc& doc = run.Target();
  // 1.
  TPooledFragment split(SplitFragmentByRows(doc, run.CopiedSelection()));
  if (split->IsCaretOnly()) return true;
  SplitFragmentByCells(doc, *split);
  // 2.
  const std::vector<int32_t> cells = CellStartsOf(doc, *split, false);
  const std::vector<TRowInfo> pasted = SourceRows(run.Source());
  std::vector<std::pair<size_t, int32_t>> sources;  // (row, cell) of T
  for (size_t r = 0; r < pasted.size(); ++r)
    for (int32_t c = 0; c < UsableCells(pasted[r]); ++c) sources.emplace_back(r, c);
  if (cells.empty() || sources.empty()) return false;
  // 3.
  TRowImages images;
  {
    TCellRebuild rebuild(doc);
    for (size_t i = cells.size(); i-- > 0;) {
      const auto [r, c] = sources[i % sources.size()];
      const int32_t cellStart = cells[i];
      TTableRow* row = GetRowFormat(doc, cellStart);
      if (!row) continue;
      const int32_t index = GetCellIndex(doc, cellStart);
      TRowFormat& image = images.Of(row);
      if (index < 0 || index >= image.CellCount) continue;
      TTableCell cell = PastedCell(pasted[r].Row->Format(), c);
      cell.RightEdge = image.Cells[static_cast<size_t>(index)].RightEdge;
      image.Cells[static_cast<size_t>(index)] = cell;
      EmptyCell(doc, cellStart);
      InsertPasteDocAt(run, CellText(run.Source(), pasted[r].Cells[static_cast<size_t>(c)]),
                       DocPosAt(cellStart, 0));
    }
  }
  // 4.
  ClearTableCache(doc);
  TDocRange firstRow{};
  GetRowRange(doc, cells.front(), firstRow);
  images.Apply(doc, firstRow.Start.Par);
  return true;
}

// The text pieces of T for the cells: its paragraphs, or, when every paragraph holds a tab,
// the runs between the tabs (each tab a paragraph break).
std::vector<TDocRange> TabbedPieces(TDoc& t) {
  std::vector<TDocRange> pieces;
  const int32_t last = t.MainLastParagraph();
  bool everyTab = true;
  for (int32_t p = 0; p <= last && everyTab; ++p) {
    const TPar& par = *t.Par(p);
    everyTab = std::find(par.Codes.Data(), par.Codes.Data() + par.Length(), pcTab) !=
               par.Codes.Data() + par.Length();
  }
  for (int32_t p = 0; p <= last; ++p) {
    const TPar& par = *t.Par(p);
    int32_t n = par.Length();
    if (n > 0 && IsTerminatorCode(par.Codes.Data()[n - 1])) --n;
    int32_t from = 0;
    if (everyTab)
      for (int32_t i = 0; i < n; ++i)
        if (par.Codes.Data()[i] == pcTab) {
          pieces.push_back(TDocRange{DocPosAt(p, from), DocPosAt(p, i)});
          from = i + 1;
        }
    pieces.push_back(TDocRange{DocPosAt(p, from), DocPosAt(p, n)});
  }
  return pieces;
}

// 3391: tab-separated text onto a block of cells.
bool PasteTabbedTextIntoCells(IPasteRun& run) {
  TDoc& doc = run.Target();
  // 1. The dispatcher's clip-insertion switch is off for the inner pastes and back afterwards.
  IEditShell* shell = EditShell();
  const bool clip = shell && shell->InsertingClip();
  if (clip) shell->SetInsertingClip(false);
  struct TRestoreClip {
    IEditShell* Shell;
    bool On;
    ~TRestoreClip() {
      if (On) Shell->SetInsertingClip(true);
    }
  } restore{shell, clip};
  TPooledFragment split(SplitFragmentByRows(doc, run.CopiedSelection()));
  const bool read = run.Reread(false, true);
  // 2.
  if (!read || split->IsCaretOnly()) return true;
  TDoc& t = run.Source();
  const int32_t last = t.MainLastParagraph();
  if (!IsTerminatorCode(LastCodeOf(t, last))) {
    TPar& par = *t.Par(last);
    AppendTag(par.Text, tcSpecial, pcParMark);
    par.Codes.AppendByte(pcParMark);
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
  }
  // 3.
  const std::vector<TDocRange> pieces = TabbedPieces(t);
  // 4.
  SplitFragmentByCells(doc, *split);
  const std::vector<int32_t> cells = CellStartsOf(doc, *split, true);
  // 5. Each cell, the last first: its text becomes the piece.
  TCellRebuild rebuild(doc);
  for (size_t i = cells.size(); i-- > 0;) {
    EmptyCell(doc, cells[i]);
    const TDocRange& piece = pieces[i % pieces.size()];
    if (CompareDocPos(piece.Start, piece.End) < 0)
      InsertPasteDocAt(run, piece, DocPosAt(cells[i], 0));
  }
  return true;
}

// The ranges of a range in one table that the paste fills: itself inside one cell, else its
// cells (continuations dropped).
std::vector<TDocRange> CellRanges(TDoc& doc, const TDocRange& range) {
  std::vector<TDocRange> out;
  TCompoundFragment single;
  single.SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  TPooledFragment split(SplitFragmentByRows(doc, single));
  if (split->IsCaretOnly()) return out;
  for (int32_t i = 0; i < split->Count(); ++i) {
    const TDocRange r = split->Range(i);
    TDocRange a{}, b{};
    GetCellRange(doc, r.Start.Par, a);
    GetCellRange(doc, r.End.Par, b);
    if (a.Start.Par == b.Start.Par && CompareDocPos(r.End, a.End) < 0) {
      out.push_back(r);
      continue;
    }
    TCompoundFragment cells;
    cells.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
    SplitFragmentByCells(doc, cells);
    for (int32_t c = 0; c < cells.Count(); ++c)
      if (!IsMergedContinuationCell(doc, cells.Range(c).Start.Par) &&
          !IsRowEndParagraph(doc, cells.Range(c).Start.Par))
        out.push_back(cells.Range(c));
  }
  return out;
}

// 3392: the source over each range of the selection, the last first.
bool PasteIntoEachRange(IPasteRun& run) {
  TDoc& doc = run.Target();
  TCompoundFragment ranges;
  ranges.Assign(run.CopiedSelection());
  TCellRebuild rebuild(doc);
  for (int32_t i = ranges.Count() - 1; i >= 0; --i) {
    const TDocRange range = ranges.Range(i);
    if (!InOneTable(doc, range.Start.Par, range.End.Par)) {
      // 2.
      if (!run.Reread(true, false)) return true;
      SelectRange(doc, range);
      run.PasteNormal();
      continue;
    }
    // 1.
    const std::vector<TDocRange> cells = CellRanges(doc, range);
    for (size_t c = cells.size(); c-- > 0;) {
      if (!run.Reread(false, false)) return true;
      TDocRange cell = cells[c];
      TDocRange whole{};
      GetCellRange(doc, cell.Start.Par, whole);
      const TDocPos cellEnd =
          DocPosAt(whole.End.Par, std::max(doc.ParLength(whole.End.Par) - 1, 0));
      const bool reachesEnd = CompareDocPos(cell.End, cellEnd) >= 0;
      // The cell-end mark stays: the pasted text ends the cell instead of joining the next.
      if (reachesEnd) cell.End = cellEnd;
      SelectRange(doc, cell);
      run.PasteNormal();
      const TDocPos end = doc.CurrentPostActions().Caret;

      if (CompareDocPos(cell.Start, end) < 0 && end.Par > cell.Start.Par) {
        TParFormat nesting = MixedParFormat();
        nesting[paTableNesting] = 1;
        const TDocRange inserted{cell.Start, end};
        FormatParagraphs(doc, nullptr, &inserted, nesting);
      }
      // A paste that ended with a paragraph mark leaves an empty last paragraph holding the
      // cell end: that mark goes and the pasted one ends the cell.
      if (reachesEnd && end.Offset == 0 && end.Par > cell.Start.Par &&
          doc.ParLength(end.Par) == 1 && LastCodeOf(doc, end.Par) == pcCellEnd) {
        DeleteFragment(doc, nullptr, DocPosAt(end.Par - 1, doc.ParLength(end.Par - 1) - 1),
                       DocPosAt(end.Par, 0), 0);
      }
    }
  }
  return true;
}

// 3399: T's paragraphs one per line below each other at the caret's x.
bool PasteColumnBlock(IPasteRun& run) {
  TDoc& doc = run.Target();
  IEditView* view = EditView();
  if (!view) return false;
  // 1. The start, its line and x; its story and cell.
  const TCompoundFragment& selection = run.CopiedSelection();
  TDocPos start = doc.Caret;
  if (!selection.IsCaretOnly()) {
    start = selection.Range(0).Start;
    SelectRange(doc, TDocRange{start, start});
  }
  start.Page = start.Line = 0;
  const auto laidOut = [&](int32_t par) {
    if (!view->IsLaidOut(doc, par))
      if (IDocLayout* layout = DocLayout()) layout->EnsureParagraphPaginated(doc, par);
  };
  laidOut(start.Par);
  TDocPos lineStart{}, next{};
  view->LineBounds(doc, start, lineStart, next);
  const int32_t x = view->PositionX(doc, start);
  const int32_t story = doc.StoryOfParagraph(start.Par);
  int32_t lastPar = doc.StoryLastParagraph(story);
  if (IsTableParagraph(doc, start.Par)) {
    TDocRange cell{};
    GetCellRange(doc, start.Par, cell);
    lastPar = cell.End.Par;
  }
  // The lines: T's main paragraphs, less a last empty one that only ends the block.
  TDoc& t = run.Source();
  int32_t lines = t.MainLastParagraph() + 1;
  if (lines > 1 && t.ParLength(lines - 1) == 0) --lines;
  // 2. A target on each line below the start.
  std::vector<TDocPos> targets{start};
  int32_t par = start.Par;
  while (static_cast<int32_t>(targets.size()) < lines) {
    if (next.Par >= 0) {
      lineStart = next;
      view->LineBounds(doc, lineStart, lineStart, next);
    } else {
      int32_t p = par + 1;
      while (p <= lastPar && (IsRowEndParagraph(doc, p) || IsMergedContinuationCell(doc, p))) ++p;
      if (p > lastPar) break;
      par = p;
      laidOut(par);
      view->LineBounds(doc, DocPosAt(par, 0), lineStart, next);
    }
    const int32_t at = x == kNoLineX ? -1 : view->CharIndexAtX(doc, lineStart, x);
    targets.push_back(at < 0 ? lineStart : DocPosAt(lineStart.Par, at));
  }
  // 3. Lines that are missing are made at the end of the last paragraph.
  const int32_t missing = lines - static_cast<int32_t>(targets.size());
  if (missing > 0) {
    const int32_t end = std::max(doc.ParLength(lastPar) - 1, 0);
    InsertPlainText(doc, std::string(static_cast<size_t>(missing), '\r'), DocPosAt(lastPar, end),
                    0);
    for (int32_t i = 1; i <= missing; ++i) targets.push_back(DocPosAt(lastPar + i, 0));
  }
  // 4. The lines, the last first.
  for (int32_t i = lines - 1; i >= 0; --i) {
    TDoc& source = run.Source();
    int32_t n = source.ParLength(i);
    if (n > 0 && IsTerminatorCode(LastCodeOf(source, i))) --n;
    if (n > 0)
      InsertPasteDocAt(run, TDocRange{DocPosAt(i, 0), DocPosAt(i, n)},
                       targets[static_cast<size_t>(i)]);
  }
  return true;
}

}  // namespace

int32_t CellIndexAtX(const TRowFormat& row, int32_t left) {
  const int32_t count = std::clamp(row.CellCount, 0, kMaxCells);
  for (int32_t c = 0; c < count; ++c)
    if (row.Cells[static_cast<size_t>(c)].RightEdge > left) return c;
  return count;
}

TDocPos InsertPasteDocAt(IPasteRun& run, TDocRange range, const TDocPos& target) {
  TDoc& doc = run.Target();
  TDoc& t = run.Source();
  TDocPos at = DocPosAt(target.Par, target.Offset);
  // 1. A final row-end mark stays behind; in a row end the text goes before its mark and
  // takes the format of the row's last cell.
  if (range.End.Par > range.Start.Par && IsRowEndParagraph(t, range.End.Par))
    range.End = DocPosAt(range.End.Par - 1, t.ParLength(range.End.Par - 1));
  if (CompareDocPos(range.Start, range.End) >= 0) return at;
  TDocPos formatPos = at;
  if (IsRowEndParagraph(doc, at.Par)) {
    at.Offset = 0;
    formatPos = at;
    if (at.Par > 0 && IsTableParagraph(doc, at.Par - 1) && !IsRowEndParagraph(doc, at.Par - 1)) {
      TDocRange cell{};
      GetCellRange(doc, at.Par - 1, cell);
      formatPos = cell.Start;
    }
  }
  const uint8_t story = static_cast<uint8_t>(doc.StoryOfParagraph(at.Par));
  // 2. Plain text.
  if (run.TextOnly()) {
    std::string text;
    if (!WriteRangeToMemory(t, range, fcPlainText, kWriteUtf16, text)) return at;
    if (text.size() >= 2 && static_cast<uint8_t>(text[0]) == 0xFF &&
        static_cast<uint8_t>(text[1]) == 0xFE)
      text.erase(0, 2);
    if (text.size() % 2) text.pop_back();
    if (text.empty()) return at;
    UpdateTypingFormat(doc, formatPos, true);
    TFlagScope scope(doc);
    if (run.Request().Source == psClipboard) scope.On(dfClipboardText);
    InsertPlainText(doc, text, at, ifUnicode);
    return doc.CurrentPostActions().Caret;
  }
  // 3. Through RTF, a final cell end kept.
  std::string rtf;
  if (!WriteRangeToMemory(t, range, fcRtf, kWriteOpenRow, rtf)) return at;
  TDoc loaded(true);
  loaded.SetFlag(dfCellEndAllowed, true);
  TPasteLoad load;
  load.Format = fcRtf;
  load.Bytes = &rtf;
  int32_t ends = 0;
  if (!LoadPasteSource(loaded, load, ends)) return at;
  ends = LoadedParEnds(loaded);
  UpdateTypingFormat(doc, formatPos, true);
  const TParFormat parFormat = doc.Par(formatPos.Par)->Format;
  const TCharFormat charFormat = doc.TypingFormat;
  TMemory text;
  InsertDocument(doc, loaded, ends, text);
  if (text.Count() == 0) return at;
  InsertEncodedText(doc, text, at, ends, story, 0);
  const TDocPos end = doc.CurrentPostActions().Caret;
  if (CompareDocPos(at, end) < 0) run.FormatPastedText(TDocRange{at, end}, parFormat, charFormat);
  return end;
}

void AppendEmptyTableRows(TDoc& doc, int32_t n) {
  if (n <= 0) return;
  const int32_t par = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  const std::vector<TRowInfo> rows = TableRowInfos(doc, par);
  if (rows.empty()) return;
  const TRowInfo& last = rows.back();
  const int32_t after = last.EndPar + 1;
  // The table is followed by a paragraph of its story (a story never ends in a table).
  if (after >= doc.ParCount() || doc.StoryOfParagraph(after) != doc.StoryOfParagraph(last.EndPar))
    return;
  const int32_t cells = UsableCells(last);
  TMemory content;
  std::vector<std::unique_ptr<TTableRow>> made;
  const TPar& rowEnd = *doc.Par(last.EndPar);
  for (int32_t i = 0; i < n; ++i) {
    auto row = std::make_unique<TTableRow>(last.Row->Format());
    row->CellCount = cells;
    for (TTableCell& cell : row->Cells) {
      cell.MergeFirst = cell.MergeMember = 0;
      cell.Scratch1 = cell.Scratch2 = 0;
    }
    for (int32_t c = 0; c < cells; ++c) {
      const TPar& first = *doc.Par(last.Cells[static_cast<size_t>(c)].Start.Par);
      AppendAllCharTags(content, CharFormatAtPosition(first, 0));
      AppendTag(content, tcCellEnd, 0);
      AppendPieceEnd(content, first.Format);
    }
    AppendAllCharTags(content, CharFormatAtPosition(rowEnd, 0));
    AppendTag(content, tcRowEnd, row->Handle());
    AppendPieceEnd(content, rowEnd.Format);
    made.push_back(std::move(row));
  }
  const TDocPos at = DocPosAt(after, 0);
  UpdateTypingFormat(doc, at, true);
  InsertEncodedText(doc, content, at, (cells + 1) * n,
                    static_cast<uint8_t>(doc.StoryOfParagraph(after)), 0);
  // The rows the insertion took belong to the document now.
  for (auto& row : made)
    if (doc.TableRows.Contains(row.get())) (void)row.release();
  ClearTableCache(doc);
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Reset();
  post.Caret = at;
}

bool RunPasteMode(IPasteRun& run, int32_t mode) {
  switch (mode) {
    case pmNewRows:
      return PasteNewRows(run);
    case pmNewColumns:
      return PasteNewColumns(run);
    case pmCells:
      return PasteCells(run);
    case pmCellContents:
      return PasteCellContents(run);
    case pmIntoCells:
      return PasteIntoSelectedCells(run);
    case pmTabbedIntoCells:
      return PasteTabbedTextIntoCells(run);
    case pmEachRange:
      return PasteIntoEachRange(run);
    case pmColumnBlock:
      return PasteColumnBlock(run);
    default:
      return false;
  }
}

}  // namespace qv
