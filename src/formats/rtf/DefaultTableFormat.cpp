/*
 * Reads the rows of the first table in the default table document into row formats a new table can
 * start from. It walks the main text paragraph by paragraph, notes where each cell begins, and
 * turns each row-end paragraph into one row format. Cell formatting goes into the caller's buffer,
 * and the cells keep offsets into it.
 */
#include "formats/rtf/DefaultTableFormat.h"

#include <memory>

#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "foundation/FileNames.h"
#include "foundation/OptionsHolder.h"

namespace qv {

namespace {

// Appends the 32-bit values little-endian; the offset where they start.
template <size_t N>
uint32_t AppendWords(TMemory& out, const std::array<int32_t, N>& values) {
  const auto at = static_cast<uint32_t>(out.Count());
  for (int32_t v : values) out.AppendDWord(static_cast<uint32_t>(v));
  return at;
}

// The row of a row-end paragraph.
const TTableRow* RowOf(const TDoc& doc, int32_t par) {
  // The last character of a row-end paragraph starts a tag of kTagSize bytes that holds the row.
  // The range check rejects a tag that would run past the text.
  const TPar& p = *doc.Par(par);
  const int32_t offset = p.StreamOffset(p.Length() - 1);
  if (offset < 0 || offset + kTagSize > p.Text.Count()) return nullptr;
  return HandleTo<TTableRow>(TagValue(p.Text.Data() + offset));
}

}  // namespace

// With a null cellFormats the cells' Scratch fields stay as the row had them. A missing file or a
// failed load gives no rows.
std::vector<TRowFormat> ReadDefaultTableFormat(TMemory* cellFormats) {
  const std::string path = DefaultTablePath();
  TDoc* doc = nullptr;
  std::unique_ptr<TDoc> loaded;
  if (IDocShell* shell = DocShell()) doc = shell->FindDocument(path);
  if (!doc) {
    if (!FileExistsPlain(path)) return {};
    loaded = std::make_unique<TDoc>(true);
    loaded->SetFlag(dfFinalParMark, true);
    TDocOpeningOptions options;
    options.Source = lsFile;
    options.Format = kFormatDetect;
    options.FileName = path;
    bool ok = false;
    {
      TInputBlockSwap swap;  // a table may be made while another document loads
      ok = Load(*loaded, options);
    }
    if (!ok) return {};
    doc = loaded.get();
  }
  std::vector<TRowFormat> rows;
  const int32_t last = doc->MainLastParagraph();
  int32_t p = 0;
  while (p <= last && !IsTableParagraph(*doc, p)) ++p;
  bool cellStart = true;
  std::vector<int32_t> firstParagraphs;  // of the cells of the current row
  for (; p <= last && IsTableParagraph(*doc, p); ++p) {
    if (IsRowEndParagraph(*doc, p)) {
      const TTableRow* row = RowOf(*doc, p);
      if (row) {
        TRowFormat image = static_cast<const TRowFormat&>(*row);
        if (cellFormats) {
          for (int32_t c = 0; c < image.CellCount; ++c) {
            TTableCell& cell = image.Cells[static_cast<size_t>(c)];
            // A row can count more cells than cell starts were seen; the surplus cells take the
            // format of the row-end paragraph.
            const int32_t first =
                c < static_cast<int32_t>(firstParagraphs.size()) ? firstParagraphs[static_cast<size_t>(c)] : p;
            cell.Scratch1 = AppendWords(*cellFormats, doc->Par(first)->Format);
            cell.Scratch2 = AppendWords(*cellFormats, CharFormatAtOffset(*doc, first, 0));
          }
        }
        rows.push_back(image);
      }
      firstParagraphs.clear();
      cellStart = true;
      continue;
    }
    // In a cell of three paragraphs only the first is noted, because cellStart stays false until a
    // paragraph ends with the cell mark.
    if (cellStart) firstParagraphs.push_back(p);
    cellStart = EndsWithCellMark(*doc, p);
  }
  return rows;
}

}  // namespace qv
