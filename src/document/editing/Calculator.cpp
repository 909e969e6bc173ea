/*
 * Turns the selected text into a number on the clipboard. CalculateExpression goes through the
 * selection paragraph by paragraph: CalcPieceText writes a stretch as plain text with a map from
 * each byte back to paragraph offsets, CalcEvaluate computes it, and the values are summed. The
 * first failing piece ends the command before the clipboard is touched. The map lets an error,
 * known only as a place in the text, be selected in the document. With nothing selected,
 * FindExpressionNearCaret tries spans around the caret on the same kind of piece.
 */
#include "document/editing/Calculator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/editing/Clipboard.h"
#include "document/editing/Operations.h"
#include "document/editing/EditServices.h"
#include "document/model/DocPictures.h"
#include "document/structure/Selection.h"
#include "foundation/EventSounds.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "platform/clipboard/SystemClipboard.h"

namespace qv {

namespace {

constexpr int32_t kPlainTextFormat = 6;
constexpr uint8_t kBreaksAsSpaces = 0x02;  // the plain-text writer's option bit
constexpr int32_t kNearCaretSide = 32;

const char* const kNoSelectionOffer =
    "No calculable expression is currently selected in this document.\rWould you like Quorvane "
    "to try to detect, then select such an expression in the document?";
const char* const kNothingDetected =
    "Quorvane could not detect any calculable expression in this document.\rPlease, select the "
    "desired expression manually and try again.";
const char* const kSelectionNeeded =
    "The \"%s\" operation can only be applied to a selection of text.\rMake a selection and try "
    "again.";

// The cast matters where char is signed: a code of 128 or more would be negative and pass as a
// blank.
bool IsCandidateEdge(char c) { return static_cast<unsigned char>(c) <= 32; }

// Selects offsets from..to of paragraph p (clipped to the text before its mark), puts the
// caret at the start and scrolls there.
void SelectInParagraph(TDoc& doc, int32_t p, int32_t from, int32_t to) {
  const int32_t last = std::max(0, doc.ParLength(p) - 1);
  const int32_t s = std::clamp(from, 0, last);
  const int32_t e = std::clamp(to, s, last);
  doc.Caret = DocPosAt(p, s);
  SetSelection(doc, p, s, p, e, 0);
  if (IEditView* view = EditView()) view->ScrollToCaret(doc, csNormal);
}

void PutResultOnClipboard(const std::string& text) {
  TClipboardManager* manager = ClipboardManager();
  clip::IClipboard& board = clip::Clipboard();
  const clip::TClipOwner owner = manager ? manager->OwnerWindow() : 1;
  const uint32_t nonWhole =
      manager ? manager->NonWholeWordsFormat() : clip::RegisterClipboardFormat("Non-whole Words");
  // A clipboard that this owner already has open is used as it is and left open; otherwise it is
  // opened and closed here.
  const bool held = board.OpenedBy() == owner;
  if (!held && !board.Open(owner)) return;
  board.Empty();
  std::string block = text;
  block.push_back('\0');
  board.SetData(clip::CF_TEXT, clip::TClipData::FromString(block));
  board.SetData(nonWhole, clip::TClipData::FromString(std::string(1, '\0')));
  if (!held) board.Close();
}

// Offsets a to b of paragraph p as plain text.
std::string PlainTextOf(TDoc& doc, int32_t p, int32_t a, int32_t b) {
  TDocRange range;
  MakeDocRange(p, a, p, b, range);
  if (IDocumentIO* io = DocumentIO()) {
    TDocWriteValues values;
    values.Format = kPlainTextFormat;
    values.Options = kBreaksAsSpaces;
    values.HasRange = true;
    values.Range = range;
    std::string out;
    if (io->WriteToMemory(doc, values, out)) return out;
  }
  return doc.RunText(TDocRun{DocPosAt(p, a), b - a});
}

}  // namespace

void TCalcPiece::Span(int32_t from, int32_t to, int32_t& start, int32_t& end) const {
  const int32_t size = Size();
  from = std::clamp(from, 0, size);
  to = std::clamp(to, from, size);
  start = First[static_cast<size_t>(from)];
  // The end comes from the last byte's Next, not from First[to], so positions behind it that wrote
  // no byte stay outside. If offsets 4, 5 and 7 wrote the three bytes and 6 wrote none, bytes 0 to
  // 2 end at 6, where First[2] would say 7.
  end = to > from ? Next[static_cast<size_t>(to - 1)] : start;
}

int32_t TCalcPiece::ByteAt(int32_t offset) const {
  int32_t i = 0;
  while (i < Size() && First[static_cast<size_t>(i)] < offset) ++i;
  return i;
}

TCalcPiece CalcPieceText(TDoc& doc, int32_t p, int32_t a, int32_t b) {
  // The text is written in pieces whose bytes map to known positions: each run of 8-bit
  // characters (one byte each), and each special character on its own.
  TCalcPiece piece;
  const uint8_t* codes = doc.Par(p)->Codes.Data();
  a = std::clamp(a, 0, doc.ParLength(p));
  b = std::clamp(b, a, doc.ParLength(p));
  for (int32_t i = a; i < b;) {
    int32_t j = i + 1;
    if (codes[i] >= 32)
      while (j < b && codes[j] >= 32) ++j;
    const std::string text = PlainTextOf(doc, p, i, j);
    // When the byte count differs from the number of positions, no byte can be tied to one of
    // them, so each gets the whole run. Positions 10 to 14 with four bytes map byte 2 to 12..13;
    // with five bytes, all five map to 10..14.
    const bool oneByteEach = static_cast<int32_t>(text.size()) == j - i;
    for (int32_t k = 0; k < static_cast<int32_t>(text.size()); ++k) {
      piece.First.push_back(oneByteEach ? i + k : i);
      piece.Next.push_back(oneByteEach ? i + k + 1 : j);
    }
    piece.Text += text;
    i = j;
  }
  piece.First.push_back(b);
  return piece;
}

bool CalcEvaluate(TDoc& doc, const TCalcPiece& piece, int32_t p, bool quiet, long double& value,
                  TCalcContext& context) {
  if (CalcEvaluateText(piece.Text, value, context)) return true;
  if (!quiet) {
    const int32_t from = context.ErrorPosition;
    int32_t start = 0, end = 0;
    piece.Span(from, from + std::max(context.ErrorLength, 0), start, end);
    SelectInParagraph(doc, p, start, end);
    ShowError(FormatText("Calculation error: %s.", {context.Message}));
  }
  return false;
}

bool FindExpressionNearCaret(TDoc& doc) {
  const TDocPos caret = doc.Caret;
  if (caret.Par < 0 || caret.Par >= doc.ParCount()) return false;
  const int32_t length = std::max(0, doc.ParLength(caret.Par) - 1);  // without the mark
  const int32_t at = std::clamp(caret.Offset, 0, length);
  int32_t before = std::min(kNearCaretSide, at);
  int32_t after = std::min(kNearCaretSide, length - at);
  // The side that has room takes over what the other lacks. With the caret at 10 of 100
  // characters, before is 10 and after grows from 32 to 54; at 95, after is 5 and before grows to
  // 59.
  if (before < kNearCaretSide) after = std::min(2 * kNearCaretSide - before, length - at);
  if (after < kNearCaretSide) before = std::min(2 * kNearCaretSide - after, at);
  if (before == 0 && after == 0) return false;
  const TCalcPiece piece = CalcPieceText(doc, caret.Par, at - before, at + after);
  const std::string& text = piece.Text;
  const int32_t size = piece.Size();
  const int32_t mid = piece.ByteAt(at);  // the caret's place in the text

  int32_t bestStart = -1;
  int32_t bestEnd = -1;
  // Tries each span that starts at or before the caret and ends at or after it, about a thousand
  // evaluations for a full window of 64 bytes. The context is new for each, so nothing carries
  // over from a failed try.
  for (int32_t s = 0; s <= mid; ++s) {
    for (int32_t e = std::max(mid, s + 1); e <= size; ++e) {
      long double value = 0;
      TCalcContext context;
      if (!CalcEvaluateText(std::string_view(text).substr(static_cast<size_t>(s),
                                                          static_cast<size_t>(e - s)),
                            value, context))
        continue;
      // Blanks at both ends and a leading slash or colon are trimmed after the evaluation, so such
      // padding does not make a span win by length.
      int32_t cs = s;
      int32_t ce = e;
      while (cs < ce && (IsCandidateEdge(text[static_cast<size_t>(cs)]) ||
                         text[static_cast<size_t>(cs)] == '/' || text[static_cast<size_t>(cs)] == ':'))
        ++cs;
      while (ce > cs && IsCandidateEdge(text[static_cast<size_t>(ce - 1)])) --ce;
      // The start values of -1 make the best length 0, so a span trimmed to nothing is never
      // taken. On equal lengths the earlier find stays.
      if (ce - cs > bestEnd - bestStart) {
        bestStart = cs;
        bestEnd = ce;
      }
    }
  }
  if (bestStart < 0 || bestEnd <= bestStart) return false;
  int32_t start = 0, end = 0;
  piece.Span(bestStart, bestEnd, start, end);
  SelectInParagraph(doc, caret.Par, start, end);
  return true;
}

bool CalculateExpression(TDoc& doc) {
  if (!doc.HasSelection()) {
    const int32_t answer = ShowOptionalMessage(kNoSelectionOffer, mkConfirmation, kCalcDetectMessage);
    if (answer == mrYes) {
      if (!FindExpressionNearCaret(doc)) ShowInformation(kNothingDetected);
    } else {
      ShowInformation(FormatText(kSelectionNeeded, {std::string(OperationCaption(35))}));
    }
    // Even a found expression is only selected, not calculated; the command has to be given again
    // for the result.
    return false;
  }
  // 1. Every paragraph of every range on its own, without its mark.
  TCompoundFragment ranges;
  ranges.Assign(*doc.Selection);
  long double sum = 0;
  TCalcContext all;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    TDocRange r = ranges.Range(i);
    if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
    for (int32_t p = std::max(r.Start.Par, 0); p <= r.End.Par && p < doc.ParCount(); ++p) {
      const int32_t last = std::max(0, doc.ParLength(p) - 1);
      const int32_t a = std::clamp(p == r.Start.Par ? r.Start.Offset : 0, 0, last);
      const int32_t b = std::clamp(p == r.End.Par ? r.End.Offset : last, a, last);
      // An empty paragraph inside the range is skipped too and adds nothing. An empty piece in the
      // first paragraph does reach the evaluator, which decides whether it is an error.
      if (b == a && p != r.Start.Par) continue;  // a range ending at the start of a paragraph
      const TCalcPiece piece = CalcPieceText(doc, p, a, b);
      long double value = 0;
      TCalcContext context;
      if (!CalcEvaluate(doc, piece, p, false, value, context)) return false;
      sum += value;
      // The sum can overflow although each piece evaluated; the error then selects the piece that
      // tipped it.
      if (!std::isfinite(sum)) {
        context.Message = "overflow";
        context.ErrorPosition = 0;
        context.ErrorLength = b - a;
        SelectInParagraph(doc, p, a, b);
        ShowError(FormatText("Calculation error: %s.", {context.Message}));
        return false;
      }
      // One piece that asks for two decimals is enough for the sum to get them; the currencies of
      // the pieces are collected in order, repeats included.
      all.TwoDecimals = all.TwoDecimals || context.TwoDecimals;
      all.Currencies.insert(all.Currencies.end(), context.Currencies.begin(), context.Currencies.end());
    }
  }
  // 2-4. The result, decorated, on the clipboard.
  const std::string result = DecorateCalcResult(FormatCalcResult(sum, all.TwoDecimals), all.Currencies);
  PutResultOnClipboard(result);
  PlayEventSound(kCalculatorSound);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  return true;
}

}  // namespace qv
