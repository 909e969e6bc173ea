// The plain-text writer. 8-bit output copies each run's bytes as they are stored, in the
// code page of the run's font (no conversion, no code-page mark); position codes below 32
// become the bytes of the table below. UTF-16 output is little-endian without a byte-order
// mark, taken from the document's UTF-16 text access with cell ends rendered as tabs. A file
// gets no line break after its last paragraph; list labels are written to files only.
#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "document/model/Document.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Writer.h"
#include "foundation/CodePages.h"

namespace qv {

namespace {

// What a position code below 32 becomes in 8-bit output, with breaks as breaks and as spaces.
const char* PlainCodeText(const TDoc& doc, int32_t par, uint8_t code, bool breaksAsSpaces) {
  switch (code) {
    case pcParMark:
    case pcSectionBreak:
    case pcColumnBreak:
    case pcLineBreak:
      return breaksAsSpaces ? " " : "\r\n";
    case pcCellEnd:
      if (breaksAsSpaces) return " ";
      return par + 1 < doc.ParCount() && IsRowEndParagraph(doc, par + 1) ? "\r\n" : "\t";
    case pcPageBreak:
      return breaksAsSpaces ? " " : "\f";
    case pcTab:
      return breaksAsSpaces ? " " : "\t";
    case pcPicture:
    case pcObject:
    case pcNbSpace:
    case pcEnSpace:
    case pcEmSpace:
    case pcQuarterEmSpace:
      return " ";
    case pcNbHyphen:
      return "-";
    case pcEmDash:
      return breaksAsSpaces ? "-" : "\x97";
    case pcEnDash:
      return breaksAsSpaces ? "-" : "\x96";
    case pcOptHyphen:
      return breaksAsSpaces ? "-" : "";
    case pcUtf16:
      return "?";
    default:  // 0, 1, row ends and note-number marks
      return "";
  }
}

void WriteUtf16(TWriteContext& context, const std::u16string& text) {
  if constexpr (std::endian::native == std::endian::little) {
    WriteOutputBytes(context, text.data(), static_cast<int32_t>(text.size() * 2));
  } else {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    WriteOutputBytes(context, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
}

// The list label of a paragraph written whole to a file: "*" for a bullet, else the label
// text; then the writer's space.
void WriteListLabel(TWriteContext& context, const TPar& par, bool utf16) {
  const int32_t handle = par.Format[paList];
  if (handle == 0 || handle == kMixed || !par.LabelPar) return;
  const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(handle));
  if (!list) return;
  const int32_t level = list->UsedLevel(par.Format[paListLevel] == kMixed ? 0 : par.Format[paListLevel]);
  std::u16string label = IsBulletFormat(list->Levels[static_cast<size_t>(level)].NumberFormat)
                             ? std::u16string(u"*")
                             : par.ListLabelText();
  label.push_back(u' ');
  if (utf16) {
    WriteUtf16(context, label);
  } else {
    const std::string bytes = WideToAnsiInCodePage(label, DefaultCodePage);
    WriteOutputBytes(context, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
}

}  // namespace

void WriteTextOfParagraphRange(TWriteContext& context, int32_t parIndex, int32_t start,
                               int32_t end, bool utf16) {
  TDoc& doc = context.Doc;
  const TPar& par = *doc.Par(parIndex);
  start = std::max(start, 0);
  end = std::min(end, par.Length());
  if (start > end) return;
  const int32_t wholeEnd = context.MarkDroppedPar == parIndex ? par.Length() - 1 : par.Length();
  if (start == 0 && end == wholeEnd && !context.ToMemory()) WriteListLabel(context, par, utf16);
  if (start == end) return;
  if (utf16) {
    TFlagScope flags(doc);
    flags.On(dfCellEndsAsTabs);
    TDocRun run;
    MakeDocPos(parIndex, start, run.Pos);
    run.Length = end - start;
    WriteUtf16(context, doc.RunTextW(run, 0));
    return;
  }
  const bool breaksAsSpaces = (context.Options.Options & soBreaksAsSpaces) != 0;
  const uint8_t* codes = par.Codes.Data();
  int32_t i = start;
  while (i < end) {
    if (codes[i] >= 32) {
      int32_t j = i + 1;
      while (j < end && codes[j] >= 32) ++j;
      WriteOutputBytes(context, codes + i, j - i);
      i = j;
      continue;
    }
    const std::string_view text = PlainCodeText(doc, parIndex, codes[i], breaksAsSpaces);
    WriteOutputBytes(context, text.data(), static_cast<int32_t>(text.size()));
    ++i;
  }
}

int32_t WritePlainText(TWriteContext& context) {
  try {
    TDoc& doc = context.Doc;
    const bool utf16 = (context.Options.Options & soUtf16) != 0;
    context.ParagraphsWritten = 0;
    context.MarkDroppedPar = -1;
    TDocRange range = context.Options.Range;
    // Only a terminator is left out: a paragraph read without its final mark (a fragment)
    // keeps its last character.
    if (!context.ToMemory() && range.End.Offset > 0 &&
        range.End.Offset == doc.ParLength(range.End.Par) &&
        IsTerminatorCode(doc.Par(range.End.Par)->Codes.Data()[range.End.Offset - 1])) {
      --range.End.Offset;
      context.MarkDroppedPar = range.End.Par;
    }
    if (range.Start.Par == range.End.Par) {
      WriteTextOfParagraphRange(context, range.Start.Par, range.Start.Offset, range.End.Offset,
                                utf16);
    } else {
      WriteTextOfParagraphRange(context, range.Start.Par, range.Start.Offset,
                                doc.ParLength(range.Start.Par), utf16);
      ++context.ParagraphsWritten;
      ShowSaveProgress(context);
      for (int32_t p = range.Start.Par + 1; p < range.End.Par; ++p) {
        WriteTextOfParagraphRange(context, p, 0, doc.ParLength(p), utf16);
        ++context.ParagraphsWritten;
        ShowSaveProgress(context);
      }
      WriteTextOfParagraphRange(context, range.End.Par, 0, range.End.Offset, utf16);
    }
    if (!context.ToMemory()) FlushOutputBuffer(context);
    return 0;
  } catch (...) {
    return 2;
  }
}

}  // namespace qv
