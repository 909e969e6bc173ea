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
#include "platform/clipboard/Clipboard.h"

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

bool IsCandidateEdge(char c) { return static_cast<unsigned char>(c) <= 32; }

// Selects part of paragraph p (offsets clipped to the text before its mark), puts the caret
// at its start and scrolls there.
void SelectInParagraph(TDoc& doc, int32_t p, int32_t from, int32_t length) {
  const int32_t last = std::max(0, doc.ParLength(p) - 1);
  const int32_t s = std::clamp(from, 0, last);
  const int32_t e = std::clamp(from + std::max(length, 0), s, last);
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
  const bool held = board.OpenedBy() == owner;
  if (!held && !board.Open(owner)) return;
  board.Empty();
  std::string block = text;
  block.push_back('\0');
  board.SetData(clip::CF_TEXT, clip::TClipData::FromString(block));
  board.SetData(nonWhole, clip::TClipData::FromString(std::string(1, '\0')));
  if (!held) board.Close();
}

}  // namespace

std::string CalcPieceText(TDoc& doc, int32_t p, int32_t a, int32_t b) {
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

bool CalcEvaluate(TDoc& doc, const std::string& text, int32_t p, int32_t at, bool quiet,
                  long double& value, TCalcContext& context) {
  if (CalcEvaluateText(text, value, context)) return true;
  if (!quiet) {
    SelectInParagraph(doc, p, at + context.ErrorPosition, context.ErrorLength);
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
  if (before < kNearCaretSide) after = std::min(2 * kNearCaretSide - before, length - at);
  if (after < kNearCaretSide) before = std::min(2 * kNearCaretSide - after, at);
  if (before == 0 && after == 0) return false;
  const std::string text = CalcPieceText(doc, caret.Par, at - before, at + after);
  const int32_t size = static_cast<int32_t>(text.size());
  const int32_t mid = std::min(before, size);

  int32_t bestStart = -1;
  int32_t bestEnd = -1;
  for (int32_t s = 0; s <= mid; ++s) {
    for (int32_t e = std::max(mid, s + 1); e <= size; ++e) {
      long double value = 0;
      TCalcContext context;
      if (!CalcEvaluateText(std::string_view(text).substr(static_cast<size_t>(s),
                                                          static_cast<size_t>(e - s)),
                            value, context))
        continue;
      int32_t cs = s;
      int32_t ce = e;
      while (cs < ce && (IsCandidateEdge(text[static_cast<size_t>(cs)]) ||
                         text[static_cast<size_t>(cs)] == '/' || text[static_cast<size_t>(cs)] == ':'))
        ++cs;
      while (ce > cs && IsCandidateEdge(text[static_cast<size_t>(ce - 1)])) --ce;
      if (ce - cs > bestEnd - bestStart) {
        bestStart = cs;
        bestEnd = ce;
      }
    }
  }
  if (bestStart < 0 || bestEnd <= bestStart) return false;
  SelectInParagraph(doc, caret.Par, at - before + bestStart, bestEnd - bestStart);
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
      if (b == a && p != r.Start.Par) continue;  // a range ending at the start of a paragraph
      const std::string text = CalcPieceText(doc, p, a, b);
      long double value = 0;
      TCalcContext context;
      if (!CalcEvaluate(doc, text, p, a, false, value, context)) return false;
      sum += value;
      if (!std::isfinite(sum)) {
        context.Message = "overflow";
        context.ErrorPosition = 0;
        context.ErrorLength = b - a;
        SelectInParagraph(doc, p, a, b - a);
        ShowError(FormatText("Calculation error: %s.", {context.Message}));
        return false;
      }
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
