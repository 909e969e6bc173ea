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

#include "document/model/Document.h"
#include "foundation/CalcExpression.h"

namespace qv {

// The event sound of a finished calculation.
inline constexpr int32_t kCalculatorSound = 2660;
// The optional message that offers to look for an expression near the caret.
inline constexpr uint8_t kCalcDetectMessage = 34;

// The piece of paragraph p from offset a to offset b as plain text (blanks for breaks).
std::string CalcPieceText(TDoc& doc, int32_t p, int32_t a, int32_t b);

// Evaluates the text of paragraph p that starts at offset `at`. Unless quiet, an error
// selects the erroneous part there, scrolls to it and shows "Calculation error: %s.".
bool CalcEvaluate(TDoc& doc, const std::string& text, int32_t p, int32_t at, bool quiet,
                  long double& value, TCalcContext& context);

// Looks around the caret (up to 64 characters of its paragraph, 32 on each side when both
// have them) for the longest text that evaluates and selects it; false when none does.
bool FindExpressionNearCaret(TDoc& doc);

// The command: with a selection, the sum on the clipboard as CF_TEXT with an empty
// "Non-whole Words" block, then the calculator's sound; without one, the offer to look for
// an expression. False when nothing was put on the clipboard.
bool CalculateExpression(TDoc& doc);

}  // namespace qv
