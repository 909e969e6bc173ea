// The DOCX reader's tables: w:tbl, w:tr and w:tc into table paragraphs with cell-end and
// row-end marks, table-level, row and cell properties, and table styles with their
// conditional parts. Only the outermost table becomes a table; nested ones are read as
// paragraphs of their cell.
#include <algorithm>

#include "formats/rtf/ReaderSupport.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxBody.h"
#include "foundation/FormatText.h"

namespace qv {

namespace {

bool DocxTableHas(const TXML* element, std::string_view attr, std::string& value) {
  return element->GetWAttrStr(attr, value);
}

// Sets only the parts the element names, so a style's border can be read first and a later one
// overrides just its own attributes. An unknown border name keeps the style set before, and an
// absent element changes nothing.
void DocxReadBorder(const TXML* element, TTableBorder& border) {
  if (element == EmptyXmlNode()) return;
  if (const TDocxValueName* row = FindDocxValue(DocxBorderTypes(), GetDocxVal(element))) border.Style = row->Value;
  std::string value;
  if (DocxTableHas(element, "sz", value)) {
    // The size comes in eighths of a point and is kept in twentieths: 12 gives 12 * 20 / 8 = 30,
    // and 4, also used for text that is no number, gives 10. The product is made in 64 bits and
    // clamped, so a huge size cannot overflow.
    const int64_t size = TextToIntDef(value, 4);
    border.Width = static_cast<int32_t>(std::clamp<int64_t>(size * 20 / 8, INT32_MIN, INT32_MAX));
  }
  if (DocxTableHas(element, "color", value)) border.Color = ParseDocxColor(value);
}

// w:type "dxa" with a number sets the value, "nil" sets 0, anything else leaves it.
void DocxReadTableWidth(const TXML* element, int32_t& out) {
  std::string type;
  if (!element->GetWAttrStr("type", type)) return;
  if (type == "nil") {
    out = 0;
  } else if (type == "dxa") {
    std::string width;
    element->GetWAttrStr("w", width);
    // kMixed doubles as "no number here": a missing or unreadable width leaves the value an
    // earlier style or table gave.
    const int32_t value = TextToIntDef(width, kMixed);
    if (value != kMixed) out = value;
  }
}

// The right edge after adding a width, kept within the edge limit.
int32_t DocxAddEdge(int32_t edge, int32_t width) {
  // An unset edge counts as 0, and the sum is made in 64 bits before it is clamped, since a width
  // from the package may be as large as an int32_t allows.
  const int64_t sum = int64_t{edge == kMixed ? 0 : edge} + width;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, -kDocxMaxCellEdge, kDocxMaxCellEdge));
}

}  // namespace

// ---- Properties ----

void TDocxBody::ReadTableProperties(const TXML* element, TDocxRow& row) {
  // Runs for the table's own w:tblPr, for each style's and for a row's w:tblPrEx, one over the
  // other on the same row. Values that are absent must therefore stay untouched, or a later call
  // would wipe what a style set.
  TTableRow& format = *row.Row;
  // 1. The style.
  const TXML* style = element->FindChild("w:tblStyle");
  // Must come first: the style chain calls back into this method for each of its styles, and the
  // direct properties read below then override them.
  if (style != EmptyXmlNode()) ApplyTableStyle(GetDocxVal(style), row);
  // 2. Borders.
  const TXML* borders = element->FindChild("w:tblBorders");
  // The order is the index order of Borders: left, top, right, bottom, then the inner horizontal
  // and vertical lines. Changing it would put borders on the wrong sides.
  static constexpr std::string_view kSides[6] = {"w:left", "w:top", "w:right", "w:bottom", "w:insideH", "w:insideV"};
  for (size_t i = 0; i < 6; ++i) DocxReadBorder(borders->FindChild(kSides[i]), format.Borders[i]);
  // 3. Cell margins.
  const TXML* margins = element->FindChild("w:tblCellMar");
  DocxReadTableWidth(margins->FindChild("w:left"), format.PaddingLeft);
  DocxReadTableWidth(margins->FindChild("w:right"), format.PaddingRight);
  DocxReadTableWidth(margins->FindChild("w:top"), format.PaddingTop);
  DocxReadTableWidth(margins->FindChild("w:bottom"), format.PaddingBottom);
  // 4. Alignment and indent.
  std::string align = GetDocxVal(element->FindChild("w:jc"));
  std::string position;
  // The position of a floating table takes the place of w:jc. A position other than center, right
  // or left then matches no case below, and the alignment read so far stays.
  if (element->FindChild("w:tblpPr")->GetWAttrStr("tblpXSpec", position)) align = position;
  if (align == "center")
    format.RowAlignment = 1;
  else if (align == "right")
    format.RowAlignment = 2;
  else if (align == "left")
    format.RowAlignment = 0;
  // The indent counts only for a left-aligned table. The test is on the merged alignment, so a
  // style's centring also keeps the table's own w:tblInd from being read.
  if (format.RowAlignment == 0) DocxReadTableWidth(element->FindChild("w:tblInd"), row.Indent);
  // 5. The preferred width.
  const TXML* width = element->FindChild("w:tblW");
  std::string type;
  if (width->GetWAttrStr("type", type)) {
    std::string value;
    width->GetWAttrStr("w", value);
    // A percentage is stored as the file gives it, in fiftieths of a percent, so 5000 is the full
    // width. Any other type sets 0, and an element without a type keeps the earlier value.
    format.PreferredWidth = type == "pct" ? TextToIntDef(value, kMixed) : 0;
  }
  // 6. Shading.
  ReadShading(element->FindChild("w:shd"), format.BackColor);
}

// The index is built at the first call and holds pointers into StylesTree, so that tree must stay
// unchanged while tables are read. An unknown id gives nullptr, not EmptyXmlNode(), which is what
// ends the walk in ApplyTableStyle.
const TXML* TDocxBody::FindTableStyle(const std::string& id) {
  if (!tableStylesIndexed_) {
    for (int32_t i = 0; i < R.StylesTree->Count(); ++i) {
      const TXML* node = R.StylesTree->Child(i);
      if (node->Name != "w:style") continue;
      std::string styleId;
      node->GetWAttrStr("styleId", styleId);
      tableStyles_.emplace(styleId, node);  // the first of an id
    }
    tableStylesIndexed_ = true;
  }
  const auto it = tableStyles_.find(id);
  return it == tableStyles_.end() ? nullptr : it->second;
}

void TDocxBody::ApplyTableStyle(const std::string& id, TDocxRow& row) {
  // Each style applies once per table through this step (the default style, taken first, may
  // come again in a chain), so based-on links that loop end; the chain is walked without
  // recursion, root first.
  std::vector<const TXML*> chain;
  // The insert is part of the loop's test: it marks the style as applied and stops at one that
  // already was. For A based on B based on C the chain is A, B, C, and the loop below applies C,
  // B, A, so A's values win.
  for (const TXML* style = FindTableStyle(id); style && S.AppliedTableStyles.insert(style).second;
       style = FindTableStyle(GetDocxVal(style->FindChild("w:basedOn"))))
    chain.push_back(style);
  // A style's w:tblPr may name a table style itself, which leads back here through
  // ReadTableProperties. The counter bounds that recursion.
  if (tableStyleNesting_ >= kDocxMaxTableStyleNesting) return;
  ++tableStyleNesting_;
  for (size_t k = chain.size(); k-- > 0;) {
    const TXML* style = chain[k];
    ReadTableProperties(style->FindChild("w:tblPr"), row);
    ReadRowProperties(style->FindChild("w:trPr"), row);
    // Added after its properties are read, so a style named inside its w:tblPr stands before it in
    // the chain and ranks as the weaker one.
    S.TableStyleChain.push_back(style);
  }
  --tableStyleNesting_;
}

void TDocxBody::ReadRowProperties(const TXML* trPr, TDocxRow& row) {
  if (trPr == EmptyXmlNode()) return;
  TTableRow& format = *row.Row;
  const TXML* height = trPr->FindChild("w:trHeight");
  int32_t value = TextToIntDef(GetDocxVal(height), 0);
  if (value == kMixed) value = 0;
  std::string rule;
  // An exact height is stored negated and any other as it is: 400 with "exact" becomes -400.
  // INT32_MIN has no positive counterpart, so it becomes INT32_MAX.
  if (height->GetWAttrStr("hRule", rule) && rule == "exact") value = value == INT32_MIN ? INT32_MAX : -value;
  format.Height = value;
  const TXML* cantSplit = trPr->FindChild("w:cantSplit");
  // ReadOnOff can return 129 for a set value, so the result is reduced to 0 or 1 before it is
  // stored.
  if (cantSplit != EmptyXmlNode()) format.KeepTogether = static_cast<uint8_t>(R.ReadOnOff(cantSplit) != 0);
  const TXML* header = trPr->FindChild("w:tblHeader");
  if (header != EmptyXmlNode()) format.HeaderRow = static_cast<uint8_t>(R.ReadOnOff(header) != 0);
  // The number of grid columns left free before the first cell. BeginTableRow adds their widths to
  // the row's left edge and starts the grid index there.
  row.GridBefore = std::clamp(TextToIntDef(GetDocxVal(trPr->FindChild("w:gridBefore")), 0), 0, kMaxCells);
}

// Called for the style parts and then for the cell's own w:tcPr on the same record, so most values
// are written only when present.
void TDocxBody::ReadCellProperties(const TXML* tcPr, TTableCell& cell) {
  if (tcPr == EmptyXmlNode()) return;
  const TXML* margins = tcPr->FindChild("w:tcMar");
  DocxReadTableWidth(margins->FindChild("w:left"), cell.PaddingLeft);
  DocxReadTableWidth(margins->FindChild("w:right"), cell.PaddingRight);
  DocxReadTableWidth(margins->FindChild("w:top"), cell.PaddingTop);
  DocxReadTableWidth(margins->FindChild("w:bottom"), cell.PaddingBottom);
  cell.RelativeWidth = tcPr->FindChild(kQvrCellRelativeWidth) != EmptyXmlNode() ? 1 : 0;
  // Each cell of a vertical merge is a member, and only the one with "restart" is also its first.
  // A w:vMerge without a value continues the merge above.
  const TXML* merge = tcPr->FindChild("w:vMerge");
  if (merge != EmptyXmlNode()) {
    cell.MergeMember = 1;
    if (GetDocxVal(merge) == "restart") cell.MergeFirst = 1;
  }
  const std::string align = GetDocxVal(tcPr->FindChild("w:vAlign"));
  if (align == "center")
    cell.VerticalAlignment = 1;
  else if (align == "bottom")
    cell.VerticalAlignment = 2;
  const TXML* borders = tcPr->FindChild("w:tcBorders");
  static constexpr std::string_view kSides[4] = {"w:left", "w:top", "w:right", "w:bottom"};
  for (size_t i = 0; i < 4; ++i) DocxReadBorder(borders->FindChild(kSides[i]), cell.Borders[i]);
  ReadShading(tcPr->FindChild("w:shd"), cell.BackColor);
  const int32_t span = TextToIntDef(GetDocxVal(tcPr->FindChild("w:gridSpan")), kMixed);
  // Scratch1 carries the column span to BeginTableCellWith, which turns it into the right edge.
  // The clamp bounds the loop there, whatever number the file holds.
  if (span != kMixed) cell.Scratch1 = static_cast<uint32_t>(std::clamp(span, 1, kMaxCells));
}

// ---- Table styles' conditional parts ----

void TDocxBody::AddCnfStyle(const TXML* element) {
  std::string value;
  if (!element->FindChild("w:cnfStyle")->GetWAttrStr("val", value)) return;
  if (S.CnfMask.empty()) {
    S.CnfMask = value;
    return;
  }
  const size_t n = std::min(S.CnfMask.size(), value.size());
  for (size_t i = 0; i < n; ++i)
    if (value[i] == '1') S.CnfMask[i] = '1';
}

// Lists the conditional parts the mask selects, then the styles themselves from the most derived
// to the root. The row and cell readers walk the list from its end, so for D based on B they read
// B, then D, then the conditional parts, each overriding the one before. Without a style chain the
// list is empty.
std::vector<const TXML*> TDocxBody::ConditionalTableParts() const {
  std::vector<const TXML*> parts;
  if (S.TableStyleChain.empty()) return parts;
  if (!S.CnfMask.empty()) {
    // Each digit of the mask stands for one condition, looked up by its position; digits past
    // kDocxCnfStyleLength are ignored.
    bool selected[kDocxTableConditionCount] = {};
    const auto conditions = DocxCnfStyleConditions();
    const size_t n = std::min<size_t>(S.CnfMask.size(), kDocxCnfStyleLength);
    for (size_t i = 0; i < n; ++i)
      if (S.CnfMask[i] == '1') selected[conditions[i]] = true;
    for (const TXML* style : S.TableStyleChain)
      for (int32_t k = 0; k < style->Count(); ++k) {
        const TXML* part = style->Child(k);
        if (part->Name != "w:tblStylePr") continue;
        std::string type;
        part->GetWAttrStr("type", type);
        const int32_t condition = FindDocxTableCondition(type);
        // An unknown type gives a negative condition, which must be ruled out before it indexes
        // the array. Whole-table parts are left out here.
        if (condition >= 0 && condition != dtcWholeTable && selected[condition]) parts.push_back(part);
      }
  }
  for (size_t k = S.TableStyleChain.size(); k-- > 0;) parts.push_back(S.TableStyleChain[k]);
  return parts;
}

void TDocxBody::AddTableRunProperties(TCharFormat& format) {
  const std::vector<const TXML*> parts = ConditionalTableParts();
  for (size_t k = parts.size(); k-- > 0;) R.ReadRunProperties(format, parts[k]->FindChild("w:rPr"));
}

void TDocxBody::AddTableParagraphProperties(TParFormat& format) {
  const std::vector<const TXML*> parts = ConditionalTableParts();
  for (size_t k = parts.size(); k-- > 0;) {
    const TXML* pPr = parts[k]->FindChild("w:pPr");
    if (pPr == EmptyXmlNode()) continue;
    // Each part is read into a format of its own with every value unset, so the merge sees only
    // what that w:pPr names. Values the paragraph format already has are kept.
    TParFormat own;
    own.fill(kMixed);
    R.ReadParagraphProperties(own, pPr, true);
    MergeParFormatWithTabs(format, own);
  }
}

// ---- Tables, rows and cells ----

void TDocxBody::ReadTable(const TXML* tbl) {
  // Without tables no BeginTable runs, so TableDepth stays 0 and the row and cell readers pass
  // their children through as ordinary paragraphs.
  if (Doc.Flag(dfNoTables)) {
    ReadDocxChildren(tbl);
    return;
  }
  TDocxTableRead read;
  BeginTable(tbl, read);
  ReadDocxChildren(tbl);
  EndTable(read);
}

// Moves the state of the enclosing table into read and starts afresh. EndTable must follow with
// the same read, which must not move meanwhile, because TableBaseRow points at its Base.
void TDocxBody::BeginTable(const TXML* tbl, TDocxTableRead& read) {
  ++S.TableDepth;
  read.SavedChain = std::move(S.TableStyleChain);
  read.SavedApplied = std::move(S.AppliedTableStyles);
  read.SavedGrid = std::move(S.TableGrid);
  read.SavedGridIndex = S.GridIndex;
  read.SavedRow = std::move(S.CurrentRow);
  read.SavedBase = S.TableBaseRow;
  read.SavedCells = S.CellCount;
  read.SavedLastCell = S.LastCellEndPar;
  // A moved-from container has no promised content, so these are cleared explicitly. CurrentRow
  // needs no reset: a moved-from unique_ptr is null, and ReadTableRow relies on that to see that
  // no row is open.
  S.TableStyleChain.clear();
  S.AppliedTableStyles.clear();
  S.TableGrid.clear();
  S.GridIndex = 0;
  S.CellCount = 0;
  S.LastCellEndPar = -1;
  const TXML* grid = tbl->FindChild("w:tblGrid");
  for (int32_t i = 0; i < grid->Count(); ++i) {
    const TXML* column = grid->Child(i);
    std::string width;
    if (column->Name != "w:gridCol" || !column->GetWAttrStr("w", width)) continue;
    const int32_t value = TextToIntDef(width, kMixed);
    // A column whose width is no number still takes its place with the default width, so the
    // columns after it keep their index.
    S.TableGrid.push_back(value == kMixed ? kDocxDefaultGridColumn : value);
  }
  TDocxRow& base = read.Base;
  base.Row = std::make_unique<TTableRow>();
  for (TTableBorder& border : base.Row->Borders) {
    // Half a point, the same width that DocxReadBorder gives for a size of 4.
    border.Width = 10;
    border.Color = kAutoColor;
  }
  base.Row->BackColor = kAutoColor;
  S.TableBaseRow = &base;
  // The default table style, found once per read.
  if (!defaultTableStyleFound_) {
    // Kept apart from the pointer so that a document without a default table style is searched
    // only once. The search runs from the end, so the last style marked as default is taken.
    defaultTableStyleFound_ = true;
    for (int32_t i = R.StylesTree->Count() - 1; i >= 0 && !defaultTableStyle_; --i) {
      const TXML* node = R.StylesTree->Child(i);
      std::string type;
      std::string isDefault;
      if (node->Name == "w:style" && node->GetWAttrStr("type", type) && type == "table" &&
          node->GetWAttrStr("default", isDefault) && isDefault == "1")
        defaultTableStyle_ = node;
    }
  }
  if (defaultTableStyle_) {
    // Put into the chain as well as read here, so that its row, cell, paragraph and run properties
    // reach the rows and cells through ConditionalTableParts.
    S.TableStyleChain.push_back(defaultTableStyle_);
    ReadTableProperties(defaultTableStyle_->FindChild("w:tblPr"), base);
  }
  ReadTableProperties(tbl->FindChild("w:tblPr"), base);
  read.FirstPar = Context.CurrentParagraph->Index;
}

void TDocxBody::EndTable(TDocxTableRead& read) {
  if (S.TableDepth == 1) {
    // The last paragraph is the open one that takes what follows the table, so it stays unmarked:
    // with FirstPar 3 and ten paragraphs, 3 to 8 are marked.
    for (int32_t i = std::max(read.FirstPar, 0); i < Doc.ParCount() - 1; ++i) Doc.Par(i)->Format[paTableNesting] = 1;
    Doc.SetFlag(dfHasTables, true);
  }
  S.TableStyleChain = std::move(read.SavedChain);
  S.AppliedTableStyles = std::move(read.SavedApplied);
  S.TableGrid = std::move(read.SavedGrid);
  S.GridIndex = read.SavedGridIndex;
  S.CurrentRow = std::move(read.SavedRow);
  S.TableBaseRow = read.SavedBase;
  S.CellCount = read.SavedCells;
  S.LastCellEndPar = read.SavedLastCell;
  --S.TableDepth;
}

void TDocxBody::ReadTableRow(const TXML* tr) {
  // Rows of a nested table make no row of their own; their content runs on as paragraphs of the
  // outer cell.
  if (S.TableDepth != 1 || !S.TableBaseRow) {
    ReadDocxChildren(tr);
    return;
  }
  // A row met inside an open row is skipped with its content, so the open row's record is not
  // replaced halfway.
  if (S.CurrentRow) return;
  TDocxRowRead read;
  BeginTableRow(tr, read);
  // 4. The cells.
  ReadDocxChildren(tr);
  EndTableRow(read);
}

void TDocxBody::BeginTableRow(const TXML* tr, TDocxRowRead& read) {
  // 2. The row's format: the table's, the exceptions, the style parts, its own.
  auto row = std::make_unique<TDocxRow>();
  // Each row works on its own copy of the format part, so the exceptions and row properties read
  // below do not reach the table's base row or later rows.
  row->Row = std::make_unique<TTableRow>(static_cast<const TRowFormat&>(*S.TableBaseRow->Row));
  row->Indent = S.TableBaseRow->Indent;
  row->GridBefore = S.TableBaseRow->GridBefore;
  // The exceptions may name a table style and lengthen the chain; EndTableRow cuts it back to this
  // length.
  read.ChainLength = S.TableStyleChain.size();
  ReadTableProperties(tr->FindChild("w:tblPrEx"), *row);
  read.SavedMask = S.CnfMask;
  const TXML* trPr = tr->FindChild("w:trPr");
  // Must come before the parts are collected, because they are chosen by the mask with this row's
  // conditions in it.
  AddCnfStyle(trPr);
  const std::vector<const TXML*> parts = ConditionalTableParts();
  for (size_t k = parts.size(); k-- > 0;) ReadRowProperties(parts[k]->FindChild("w:trPr"), *row);
  ReadRowProperties(trPr, *row);
  // 3. Where the first cell starts.
  int32_t left = row->Indent == kMixed ? 0 : row->Indent;
  // With an indent of 100, one column before and a grid of 2000 and 3000, the row starts at 2100
  // and its first cell takes the second column. Skipped columns beyond the grid add no width.
  for (int32_t g = 0; g < row->GridBefore && g < static_cast<int32_t>(S.TableGrid.size()); ++g)
    left = DocxAddEdge(left, S.TableGrid[static_cast<size_t>(g)]);
  row->Row->LeftEdge = std::clamp(left, -kDocxMaxCellEdge, kDocxMaxCellEdge);
  S.GridIndex = row->GridBefore;
  S.CellCount = 0;
  S.LastCellEndPar = -1;
  S.CurrentRow = std::move(row);
}

void TDocxBody::EndTableRow(const TDocxRowRead& read) {
  // 5., 6. The row ends.
  if (S.TableStyleChain.size() > read.ChainLength) S.TableStyleChain.resize(read.ChainLength);
  std::unique_ptr<TDocxRow> done = std::move(S.CurrentRow);
  // CellCount counts the cells that got an end mark. A row without one writes nothing, and its
  // record is freed with done.
  if (S.CellCount > 0) {
    // The record leaves its unique_ptr here because the document's table rows take it on; the mark
    // in the text refers to it by its handle.
    TTableRow* format = done->Row.release();
    format->CellCount = S.CellCount;
    TPar& par = *Context.CurrentParagraph;
    par.Format = DefaultParFormat();
    AppendTagOnly(tcRowEnd, format->Handle());
    par.Codes.AppendByte(pcRowEnd);
    Doc.TableRows.Add(format);
    Doc.SetFlag(dfHasTables, true);
    // The row end is a paragraph of its own, so what follows needs a new one. This is also the
    // open paragraph that EndTable leaves out.
    NewParagraph();
  }
  S.CellCount = 0;
  S.LastCellEndPar = -1;
  S.CnfMask = read.SavedMask;
}

void TDocxBody::ReadTableCell(const TXML* tc) {
  if (S.TableDepth != 1) {
    ReadDocxChildren(tc);
    return;
  }
  // Outside an open row there is no record to fill, so the cell is skipped with its content.
  if (!S.CurrentRow) return;
  TDocxCellRead read;
  BeginTableCell(tc, read);
  // 3. The content.
  ReadDocxChildren(tc);
  EndTableCell(read);
}

void TDocxBody::BeginTableCell(const TXML* tc, TDocxCellRead& read) {
  const TXML* tcPr = tc->FindChild("w:tcPr");
  BeginTableCellWith(tcPr, static_cast<const TDocxMemoEntry*>(tcPr->Memo), read);
}

void TDocxBody::BeginTableCellWith(const TXML* tcPr, const TDocxMemoEntry* kept, TDocxCellRead& read) {
  // A kept block has no condition mask: what is read of tcPr besides the entry finds nothing
  // in it, as in a stand-in.
  TTableRow& row = *S.CurrentRow->Row;
  read.SavedMask = S.CnfMask;
  AddCnfStyle(tcPr);
  // A row keeps kMaxCells cells: the paragraphs of a further cell join the last one.
  const bool extra = S.CellCount >= kMaxCells;
  read.Extra = extra;
  if (!extra) {
    // 1. The cell's record (a block met before, where no table style applies: from the memo).
    TTableCell& cell = row.Cells[static_cast<size_t>(S.CellCount)];
    if (kept) {
      cell = kept->Cell;
    } else {
      InitCellProperties(cell);
      const std::vector<const TXML*> parts = ConditionalTableParts();
      for (size_t k = parts.size(); k-- > 0;) ReadCellProperties(parts[k]->FindChild("w:tcPr"), cell);
      ReadCellProperties(tcPr, cell);
      // An entry is found again by the bytes of w:tcPr alone, so it is kept only when the result
      // depends on nothing else: no style parts and no condition mask of its own.
      if (parts.empty() && !tcPr->Raw.empty() && tcPr->FindChild("w:cnfStyle") == EmptyXmlNode() &&
          !FindMemo(tcPr->Raw)) {
        auto entry = std::make_unique<TDocxMemoEntry>();
        // Copied before the right edge is worked out, since the edge depends on the cell's place
        // in the row and is computed anew at each use.
        entry->Cell = cell;
        entry->Bytes = std::string(tcPr->Raw);
        KeepMemo(std::move(entry));
      }
    }
    // 2. The right edge from the grid.
    int32_t edge = row.CellLeft(S.CellCount);
    // A stored span of 0 counts as one column. With a left edge of 0, a grid of 1000, 2000 and
    // 1500 and a span of 2, the right edge is 3000 and the next cell starts at column 2.
    const int32_t span = static_cast<int32_t>(std::clamp<uint32_t>(cell.Scratch1, 1, kMaxCells));
    for (int32_t k = 0; k < span; ++k) {
      const int32_t column = S.GridIndex + k;
      edge = DocxAddEdge(edge, column < static_cast<int32_t>(S.TableGrid.size()) ? S.TableGrid[static_cast<size_t>(column)]
                                                                                : kDocxDefaultGridColumn);
    }
    // Without a grid the edges rest on default widths only, so the row is given the full width,
    // 5000 fiftieths of a percent.
    if (S.TableGrid.empty()) row.PreferredWidth = 5000;
    cell.RightEdge = edge;
    // The limit leaves room for one more span, so neither this sum nor the column index above can
    // overflow in a later cell.
    S.GridIndex = std::min(S.GridIndex + span, INT32_MAX - kMaxCells);
  }
  read.ParsBefore = Doc.ParCount();
}

void TDocxBody::EndTableCell(const TDocxCellRead& read) {
  const bool extra = read.Extra;
  // 4. The last finished paragraph's mark ends the cell.
  if (Doc.ParCount() > read.ParsBefore) {
    // The last paragraph is still open, so the finished one stands before it: with 5 paragraphs
    // before the cell and 7 now, it is index 5.
    const int32_t lastIndex = Doc.ParCount() - 2;
    TPar& last = *Doc.Par(lastIndex);
    const int32_t length = last.Length();
    if (length > 0 && last.Codes.Data()[length - 1] == pcParMark) {
      // For a cell beyond kMaxCells the end mark moves on to its last paragraph, so the row keeps
      // as many end marks as it has counted cells.
      if (extra && S.LastCellEndPar >= 0 && S.LastCellEndPar < Doc.ParCount()) {
        // The previous cell end becomes a paragraph mark.
        TPar& previous = *Doc.Par(S.LastCellEndPar);
        const int32_t at = previous.StreamOffset(previous.Length() - 1);
        WriteTag(previous.Text.Data() + at, tcSpecial, pcParMark);
        previous.Codes.Data()[previous.Length() - 1] = pcParMark;
        previous.Flags &= static_cast<uint16_t>(~pfNormalized);
      }
      const int32_t at = last.StreamOffset(length - 1);
      // The mark is overwritten in place, in the text and in the codes. Both must change together,
      // as they describe the same character.
      WriteTag(last.Text.Data() + at, tcCellEnd, 0);
      last.Codes.Data()[length - 1] = pcCellEnd;
      last.Flags &= static_cast<uint16_t>(~pfNormalized);
      S.LastCellEndPar = lastIndex;
      // Counted only once the end mark is written, so CellCount matches the marks in the text; a
      // cell that finished no paragraph is not counted.
      if (!extra) ++S.CellCount;
    }
  }
  S.CnfMask = read.SavedMask;
}

}  // namespace qv
