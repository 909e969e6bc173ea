// The calculate-expression command: evaluates the arithmetic in the selected text (each range
// and each paragraph of it on its own, the values added up) and puts the result on the
// clipboard. The document is not changed and no operation is recorded. The evaluator itself
// is foundation/CalcExpression.h.
//
// Each piece is read as plain text through the document-I/O seam (plain text, breaks as
// blanks); without an installed seam the document's own 8-bit range text stands in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "foundation/CalcExpression.h"

namespace qv {

// The event sound of a finished calculation.
inline constexpr int32_t kCalculatorSound = 2660;
// The optional message that offers to look for an expression near the caret.
inline constexpr uint8_t kCalcDetectMessage = 34;

// A piece of a paragraph as plain text (blanks for breaks), with the paragraph offsets its
// bytes stand for: a position may give no byte (a note-number mark, or a picture or a UTF-16
// character in the document's own 8-bit text) or, from another writer, several.
struct TCalcPiece {
  std::string Text;
  // Per byte: the offset of the position (or the run of positions) that wrote it, and the
  // offset just after it. First has one entry more: the piece's end.
  std::vector<int32_t> First;
  std::vector<int32_t> Next;

  int32_t Size() const { return static_cast<int32_t>(Text.size()); }
  // The paragraph offsets of the bytes from..to (clamped to the text): the first byte's
  // start to the last byte's end; an empty span stands at its byte's position.
  void Span(int32_t from, int32_t to, int32_t& start, int32_t& end) const;
  // The first byte written for a position at or after the offset (the text's size when none).
  int32_t ByteAt(int32_t offset) const;
};

// The piece of paragraph p from offset a to offset b.
TCalcPiece CalcPieceText(TDoc& doc, int32_t p, int32_t a, int32_t b);

// Evaluates a piece of paragraph p. Unless quiet, an error selects the erroneous part there,
// scrolls to it and shows "Calculation error: %s.".
bool CalcEvaluate(TDoc& doc, const TCalcPiece& piece, int32_t p, bool quiet, long double& value,
                  TCalcContext& context);

// Looks around the caret (up to 64 characters of its paragraph, 32 on each side when both
// have them) for the longest text that evaluates and selects it; false when none does.
bool FindExpressionNearCaret(TDoc& doc);

// The command: with a selection, the sum on the clipboard as CF_TEXT with an empty
// "Non-whole Words" block, then the calculator's sound; without one, the offer to look for
// an expression. False when nothing was put on the clipboard.
bool CalculateExpression(TDoc& doc);

}  // namespace qv
