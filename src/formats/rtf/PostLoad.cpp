#include "formats/rtf/PostLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/editing/Clipboard.h"
#include "document/editing/PictureFiles.h"
#include "document/editing/TextSteps.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontIndexInfo.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/Bitmap.h"
#include "foundation/CodePages.h"
#include "foundation/Download.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Urls.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

constexpr int32_t kSolidShading = 10000;
constexpr int32_t kMergedRowHeight = 180;

bool IsTagAt(const TPar& par, int32_t at) {
  const uint8_t* t = par.Text.Data();
  return at >= 0 && at + kTagSize <= par.Text.Count() && t[at] == 0 && t[at + 7] == 1;
}

// Cuts based-on links that point outside the list or close a loop, so that every chain ends.
void CutBasedOnLoops(TStyleList& styles) {
  const int32_t n = styles.Count();
  for (int32_t i = 0; i < n; ++i)
    if (styles[i].BasedOn >= n || styles[i].BasedOn == i) styles[i].BasedOn = -1;
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);  // 0 new, 1 on the walk, 2 done
  std::vector<int32_t> path;
  for (int32_t i = 0; i < n; ++i) {
    path.clear();
    int32_t cur = i;
    while (cur >= 0 && state[static_cast<size_t>(cur)] == 0) {
      state[static_cast<size_t>(cur)] = 1;
      path.push_back(cur);
      const int32_t next = styles[cur].BasedOn;
      if (next >= 0 && state[static_cast<size_t>(next)] == 1) {
        styles[cur].BasedOn = -1;
        break;
      }
      cur = next;
    }
    for (int32_t p : path) state[static_cast<size_t>(p)] = 2;
  }
}

// The document list for a style's list value: a handle of one of the document's lists stays;
// otherwise the last list whose override numbers name it; 0 when none does.
int32_t StyleListHandle(const TDoc& doc, int32_t value) {
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc.Lists.Get(i));
    if (static_cast<int32_t>(list->Handle()) == value) return value;
  }
  for (int32_t i = doc.Lists.Count() - 1; i >= 0; --i) {
    const auto* list = static_cast<const TAutoList*>(doc.Lists.Get(i));
    if (std::find(list->OverrideNumbers.begin(), list->OverrideNumbers.end(), value) !=
        list->OverrideNumbers.end())
      return static_cast<int32_t>(list->Handle());
  }
  return 0;
}

// Removes the attribute tags in front of the paragraph's first position (field marks stay).
void RemoveLeadingAttributeTags(TPar& par) {
  int32_t at = 0;
  while (IsTagAt(par, at)) {
    const uint8_t code = par.Text.Data()[at + 1];
    if (code <= tcLastAttr) {
      par.Text.DeleteBytes(at, kTagSize);
    } else if (code == tcFieldStart || code == tcFieldEnd) {
      at += kTagSize;
    } else {
      break;
    }
  }
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// The paragraph's last position (a cell or row end) becomes a paragraph mark.
void TurnEndIntoParMark(TPar& par) {
  const int32_t length = par.Length();
  if (length == 0) return;
  const uint8_t last = par.Codes.Data()[length - 1];
  if (last != pcCellEnd && last != pcRowEnd) return;
  const int32_t at = par.StreamOffset(length - 1);
  if (!IsTagAt(par, at)) return;
  WriteTag(par.Text.Data() + at, tcSpecial, pcParMark);
  par.Codes.Data()[length - 1] = pcParMark;
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void RenumberFrom(TDoc& doc, int32_t first) {
  for (int32_t p = first; p < doc.ParCount(); ++p) {
    TPar* par = doc.Par(p);
    par->Index = p;
    if (par->LabelPar) par->LabelPar->Index = p;
  }
}

bool SameEdge(int32_t a, int32_t b) {
  return CoordsWithinTolerance(a, b);
}

// A table paragraph whose last position is a row end (text typed before the mark included).
bool EndsRow(const TDoc& doc, int32_t p) {
  const TPar& par = *doc.Par(p);
  return par.Format[paTableNesting] != 0 && par.Length() > 0 &&
         par.Codes.Data()[par.Length() - 1] == pcRowEnd;
}

void NormalizeRowsOfTable(TDoc& doc, int32_t firstPar, std::vector<TTableRow*>& rows) {
  if (rows.empty()) return;
  const std::vector<int32_t> grid = GetTableColumnGrid(doc, firstPar, &rows, true);
  const auto snap = [&grid](int32_t v) {
    return v == kMixed || grid.empty() ? v : SnapToNearCoord(v, grid);
  };
  const TTableRow& first = *rows.front();
  const int32_t firstCount = std::clamp(first.CellCount, 0, kMaxCells);
  // Widths in 64 bits: an edge that another reader left unset (the layout divides the row)
  // is the most negative value.
  const int64_t firstWidth =
      firstCount > 0 ? int64_t{snap(first.Cells[static_cast<size_t>(firstCount - 1)].RightEdge)} -
                           snap(first.LeftEdge)
                     : 0;
  const int32_t firstPreferred = first.PreferredWidth;
  const int32_t paddings[4] = {first.PaddingLeft, first.PaddingTop, first.PaddingRight,
                               first.PaddingBottom};
  const size_t rowCount = rows.size();
  for (size_t r = 0; r < rowCount; ++r) {
    TTableRow& row = *rows[r];
    const int32_t count = std::clamp(row.CellCount, 0, kMaxCells);
    row.PaddingLeft = paddings[0];
    row.PaddingTop = paddings[1];
    row.PaddingRight = paddings[2];
    row.PaddingBottom = paddings[3];
    row.LeftEdge = snap(row.LeftEdge);
    bool allMerged = count > 0;
    bool hasContinuation = false;
    for (int32_t c = 0; c < count; ++c) {
      const TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      if (!cell.MergeMember) allMerged = false;
      if (cell.IsContinuation()) hasContinuation = true;
    }
    if (row.Height == 0 && allMerged) row.Height = kMergedRowHeight;
    if (r > 0) {
      const TTableRow& previous = *rows[r - 1];
      if (!previous.HeaderRow)
        row.HeaderRow = 0;
      else if (hasContinuation)
        row.HeaderRow = 1;
    }
    if (row.Shading == kSolidShading && row.PatternColor != kMixed)
      row.BackColor = row.PatternColor;
    for (TTableBorder& border : row.Borders) NormalizeTableBorder(border, nullptr);
    for (int32_t c = count - 1; c >= 0; --c) {
      TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      cell.RightEdge = snap(cell.RightEdge);
      if (cell.Shading == kSolidShading && cell.PatternColor != kMixed)
        cell.BackColor = cell.PatternColor;
      const bool lastCell = c == count - 1;
      NormalizeTableBorder(cell.Borders[bsLeft], &row.Borders[c == 0 ? 0 : 5]);
      NormalizeTableBorder(cell.Borders[bsTop], &row.Borders[r == 0 ? 1 : 4]);
      NormalizeTableBorder(cell.Borders[bsRight], &row.Borders[lastCell ? 2 : 5]);
      NormalizeTableBorder(cell.Borders[bsBottom], &row.Borders[r == rowCount - 1 ? 3 : 4]);
    }
    const int64_t width =
        count > 0 ? int64_t{row.Cells[static_cast<size_t>(count - 1)].RightEdge} - row.LeftEdge : 0;
    if (count > 0 && width == firstWidth) row.PreferredWidth = firstPreferred;
  }
  // Vertical merges: the start takes the bottom border of its last continuation, and every
  // continuation takes the start's borders. Continuations are matched by their right edge.
  for (size_t r = 0; r < rowCount; ++r) {
    TTableRow& row = *rows[r];
    const int32_t count = std::clamp(row.CellCount, 0, kMaxCells);
    for (int32_t c = 0; c < count; ++c) {
      TTableCell& start = row.Cells[static_cast<size_t>(c)];
      if (!start.IsGroupFirst()) continue;
      std::vector<TTableCell*> continuations;
      for (size_t below = r + 1; below < rowCount; ++below) {
        TTableRow& next = *rows[below];
        const int32_t nextCount = std::clamp(next.CellCount, 0, kMaxCells);
        TTableCell* match = nullptr;
        for (int32_t k = 0; k < nextCount; ++k) {
          TTableCell& cell = next.Cells[static_cast<size_t>(k)];
          if (cell.IsContinuation() && SameEdge(cell.RightEdge, start.RightEdge)) {
            match = &cell;
            break;
          }
        }
        if (!match) break;
        continuations.push_back(match);
      }
      if (continuations.empty()) continue;
      start.Borders[bsBottom] = continuations.back()->Borders[bsBottom];
      for (TTableCell* cell : continuations) cell->Borders = start.Borders;
    }
  }
}

}  // namespace

// ---- Styles ----

void ApplyStylesAfterLoad(TLoadContext& context) {
  TDoc& doc = context.Doc;
  if (!doc.Styles) return;
  TStyleList& styles = *doc.Styles;
  StyleManager().AddBuiltinStyles(styles);
  const int32_t n = styles.Count();
  CutBasedOnLoops(styles);
  // The styles of a sheet without resolved differences keep only what differs from their
  // base; the Format Palette's items (read while the style manager is suspended) keep what
  // they set, also a value equal to the defaults: "Font Size 12pt" sets 12 points.
  if (!context.StylesResolved && !StyleManager().Suspended) {
    std::vector<TCharFormat> chars;
    std::vector<TParFormat> pars;
    ResolveStyleListFormats(styles, chars, pars, rsfDifferencesOnly);
    for (int32_t i = 0; i < n; ++i) {
      TStyle& style = styles[i];
      const bool hasBase = style.BasedOn >= 0;
      TCharFormat baseChar =
          hasBase ? chars[static_cast<size_t>(style.BasedOn)] : DefaultCharFormat();
      TParFormat basePar = hasBase ? pars[static_cast<size_t>(style.BasedOn)] : DefaultParFormat();
      basePar[paStyle] = kMixed;
      basePar[paList] = kMixed;
      style.CharDiff = chars[static_cast<size_t>(i)];
      style.ParDiff = pars[static_cast<size_t>(i)];
      ClearCharFormatDefaults(style.CharDiff, baseChar);
      ClearParFormatDefaults(style.ParDiff, basePar);
      style.ParDiff[paStyle] = i;
    }
  }
  const bool mapLists =
      (doc.FormatCode == fcRtf || doc.FormatCode == fcEncrypted) && context.ListsMerged;
  for (int32_t i = 0; i < n; ++i) {
    TStyle& style = styles[i];
    style.CharDiff[caLanguage] = kMixed;
    if (style.IsHeading()) style.ParDiff[paOutlineLevel] = style.StyleId - 1;
    int32_t& list = style.ParDiff[paList];
    if (list == kMixed) list = 0;
    if (mapLists && list != 0) list = StyleListHandle(doc, list);
    if (style.HasList()) {
      int32_t& level = style.ParDiff[paListLevel];
      if (level < 0 || level >= kListLevelCount) level = 0;
    }
  }
  for (int32_t p = doc.ParCount() - 1; p >= 0; --p) {
    TPar& par = *doc.Par(p);
    if (par.Length() > 0 && par.Codes.Data()[0] == pcRowEnd) {
      par.Format = DefaultCellParFormat();
      RemoveLeadingAttributeTags(par);
      continue;
    }
    const TStyle* style = styles.Item(par.Format[paStyle]);
    if (!style) continue;
    if (style->HasList()) {
      par.Format[paList] = style->ParDiff[paList];
      par.Format[paListLevel] = style->ParDiff[paListLevel];
    }
    if (style->IsHeading()) par.Format[paOutlineLevel] = style->ParDiff[paOutlineLevel];
  }
}

// ---- Old-style numbering ----

namespace {

constexpr size_t kNoList = SIZE_MAX;

int32_t ClampedLevel(int32_t level) {
  return level >= 0 && level < kListLevelCount ? level : 0;
}

// A hash of what ListDefinitionsEqual compares for a single-level list (all but the bullet
// picture, which compares by its file's bytes), so that equal lists meet in one bucket.
uint64_t SimpleListHash(const TAutoList& list) {
  uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const TListLevel& level = list.Levels[0];
  mix(list.Simple);
  mix(static_cast<uint32_t>(level.NumberFormat));
  mix(static_cast<uint32_t>(level.StartValue));
  for (int32_t v : level.CharFormat) mix(static_cast<uint32_t>(v));
  for (int32_t v : level.ParFormat) mix(static_cast<uint32_t>(v));
  mix(static_cast<uint32_t>(level.LevelSetting));
  for (char16_t c : level.Text) mix(c);
  mix(level.Follow);
  mix(level.LevelOption1);
  mix(level.LevelOption2);
  mix(level.PictureBullet != 0);
  return h;
}

}  // namespace

void MergeOldStyleLists(TDoc& doc) {
  std::vector<TAutoList*> lists;
  for (int32_t i = 0; i < doc.Lists.Count(); ++i)
    lists.push_back(static_cast<TAutoList*>(doc.Lists.Get(i)));
  if (lists.empty()) return;
  const size_t n = lists.size();
  // Lists by their slot in `lists`: paragraphs name them by handle.
  std::unordered_map<int32_t, size_t> slotOfHandle;
  slotOfHandle.reserve(n);
  for (size_t i = 0; i < n; ++i) slotOfHandle.emplace(static_cast<int32_t>(lists[i]->Handle()), i);
  const auto slotOf = [&slotOfHandle](int32_t value) {
    if (value == 0 || value == kMixed) return kNoList;
    const auto it = slotOfHandle.find(value);
    return it == slotOfHandle.end() ? kNoList : it->second;
  };
  std::vector<size_t> mergedInto(n, kNoList);
  // 1. Single-level lists whose level texts are their texts before and after.
  for (TAutoList* list : lists) {
    list->Simple = 1;
    for (TListLevel& level : list->Levels)
      level.Text = SystemToWide(level.TextBefore + level.TextAfter);
  }
  // 2. Runs of numbered paragraphs, per story, gather their levels into the run's first list.
  for (int32_t story = 0; story < kStoryCount; ++story) {
    size_t run = kNoList;
    const int32_t last = doc.StoryLastParagraph(story);
    for (int32_t p = doc.StoryFirstParagraph(story); p <= last; ++p) {
      TPar& par = *doc.Par(p);
      const size_t slot = slotOf(par.Format[paList]);
      if (slot == kNoList) {
        run = kNoList;
        continue;
      }
      TAutoList* list = lists[slot];
      const int32_t level = ClampedLevel(par.Format[paListLevel]);
      const bool mergedAway = mergedInto[slot] != kNoList;
      const bool bulletAtTop = level == 0 && IsBulletFormat(list->Levels[0].NumberFormat);
      if (!bulletAtTop && slot != run && !mergedAway) {
        if (run == kNoList) {
          run = slot;
        } else {
          lists[run]->Levels[static_cast<size_t>(level)] = list->Levels[static_cast<size_t>(level)];
          par.Format[paList] = static_cast<int32_t>(lists[run]->Handle());
          mergedInto[slot] = run;
        }
      }
      if (run != kNoList && level > 0) lists[run]->Simple = 0;
    }
  }
  // 3. Level texts; equal single-level bullet lists become one.
  std::vector<bool> mergedInStep2(n);
  for (size_t i = 0; i < n; ++i) {
    mergedInStep2[i] = mergedInto[i] != kNoList;
    if (!mergedInStep2[i]) mergedInto[i] = i;
  }
  for (size_t i = 0; i < n; ++i) {
    TAutoList& list = *lists[i];
    if (mergedInto[i] != i) continue;
    if (!list.IsSimple()) {
      for (size_t l = 1; l < static_cast<size_t>(kListLevelCount); ++l) {
        TListLevel& level = list.Levels[l];
        if (!level.Text.empty()) continue;
        level = list.Levels[l - 1];
        // A level without text of its own indents a step (half an inch) past the one above;
        // an indent read from the file may already sit at the limit.
        int32_t& left = level.ParFormat[paLeftIndent];
        if (left != kMixed) left = static_cast<int32_t>(std::min<int64_t>(int64_t{left} + 720, INT32_MAX));
        level.IncludePrevious = 1;
      }
    }
    const int32_t used = list.IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < used; ++l) {
      if (!ListLevelIsNumbered(list, l)) continue;
      TListLevel& level = list.Levels[static_cast<size_t>(l)];
      std::u16string text =
          level.IncludePrevious && l > 0 ? list.Levels[static_cast<size_t>(l - 1)].Text : u"";
      std::string after = level.TextAfter;
      if (level.TextBefore.empty() && after.empty() && level.NumberFormat != 255)
        after.push_back('.');
      text += SystemToWide(level.TextBefore);
      text.push_back(static_cast<char16_t>(l));
      text += SystemToWide(after);
      level.Text = std::move(text);
    }
  }
  // A single-level bullet list goes into the first list before it that equals it and was not
  // merged away in step 2: the first list of its class of equal lists (the lists compare
  // equal or not as a whole, so each class is found by its hash and one comparison with the
  // first list of each class already in that bucket).
  std::vector<size_t> firstEqual(n, kNoList);
  std::unordered_map<uint64_t, std::vector<size_t>> classes;
  for (size_t j = 0; j < n; ++j) {
    if (mergedInStep2[j] || !lists[j]->IsSimple()) continue;
    std::vector<size_t>& firsts = classes[SimpleListHash(*lists[j])];
    for (size_t first : firsts)
      if (ListDefinitionsEqual(*lists[first], *lists[j], 0)) {
        firstEqual[j] = first;
        break;
      }
    if (firstEqual[j] == kNoList) {
      firstEqual[j] = j;
      firsts.push_back(j);
    }
  }
  for (size_t i = n; i-- > 0;) {
    if (mergedInto[i] != i || !lists[i]->IsSimple() || !lists[i]->LevelIsBullet(0)) continue;
    if (firstEqual[i] < i) mergedInto[i] = firstEqual[i];
  }
  // 4. Paragraphs (and styles) name the list they were merged into; merged lists go. The
  // merges form no loop (a list merged in step 2 merges nowhere else, and step 3 merges only
  // into earlier lists), so each list's final list is found once and kept.
  std::vector<size_t> finalSlot(n, kNoList);
  std::vector<size_t> path;
  const auto finalList = [&](size_t slot) {
    path.clear();
    while (finalSlot[slot] == kNoList && mergedInto[slot] != slot && path.size() < n) {
      path.push_back(slot);
      slot = mergedInto[slot];
    }
    const size_t end = finalSlot[slot] == kNoList ? slot : finalSlot[slot];
    finalSlot[slot] = end;
    for (size_t s : path) finalSlot[s] = end;
    return lists[end];
  };
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    const size_t slot = slotOf(par.Format[paList]);
    if (slot != kNoList) par.Format[paList] = static_cast<int32_t>(finalList(slot)->Handle());
  }
  if (doc.Styles) {
    for (int32_t s = 0; s < doc.Styles->Count(); ++s) {
      TStyle& style = (*doc.Styles)[s];
      const size_t slot = slotOf(style.ParDiff[paList]);
      if (slot != kNoList) style.ParDiff[paList] = static_cast<int32_t>(finalList(slot)->Handle());
    }
  }
  int32_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (mergedInto[i] == i)
      doc.Lists.Put(kept++, lists[i]);
    else
      delete lists[i];
  }
  doc.Lists.SetCount(kept);
}

// ---- Bullets ----

void FixSymbolBullets(TDoc& doc) {
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    auto& list = *static_cast<TAutoList*>(doc.Lists.Get(i));
    const int32_t used = list.IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < used; ++l) {
      TListLevel& level = list.Levels[static_cast<size_t>(l)];
      if (level.ParFormat[paFirstIndent] == kMixed) level.ParFormat[paFirstIndent] = 0;
      if (level.ParFormat[paLeftIndent] == kMixed) level.ParFormat[paLeftIndent] = 0;
      if (!list.LevelIsBullet(l) || level.Text.empty() || level.Text[0] >= 256) continue;
      const int32_t font = level.CharFormat[caFont];
      if (font == kMixed || font < 0) continue;
      if (FontIndexInfo().CharSet(font) == SYMBOL_CHARSET)
        level.Text[0] = static_cast<char16_t>(0xF000 + level.Text[0]);
    }
  }
}

// ---- Tables ----

void NormalizeTableBorder(TTableBorder& border, const TTableBorder* defaultBorder) {
  if (border.Style == 0 && defaultBorder) border = *defaultBorder;
  if (border.Style == kBorderNone) return;
  if (border.Style > 1) border.Style = 1;
  if (border.Width < 5)
    border.Width = 10;
  else if (border.Width > 120)
    border.Width = 120;
  if (border.Style == 0) {
    border.Style = kBorderNone;
    border.Width = 0;
  }
}

namespace {

// Text typed before the row end goes; field marks in it and tags behind the mark stay, so
// that no field loses an end.
void KeepOnlyRowEndMark(TPar& par, int32_t markAt) {
  TMemory kept;
  for (int32_t at = 0; at < markAt;) {
    if (IsTagAt(par, at)) {
      const uint8_t code = par.Text.Data()[at + 1];
      if (code == tcFieldStart || code == tcFieldEnd) kept.AppendBuffer(par.Text.Data() + at, kTagSize);
      at += kTagSize;
    } else {
      ++at;
    }
  }
  kept.AppendBuffer(par.Text.Data() + markAt, par.Text.Count() - markAt);
  par.Text.SetContent(kept.Data(), kept.Count());
  par.Codes.SetCount(1);
  par.Codes.Data()[0] = pcRowEnd;
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

int32_t LastCodeOf(const TPar& par) {
  return par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : -1;
}

// The stream offset of the paragraph's last position when a tag of the code stands there;
// -1 otherwise.
int32_t LastTagAt(const TPar& par, uint8_t tagCode) {
  if (par.Length() == 0) return -1;
  const int32_t at = par.StreamOffset(par.Length() - 1);
  return IsTagAt(par, at) && par.Text.Data()[at + 1] == tagCode ? at : -1;
}

// Paragraphs a to b leave their table: ordinary paragraphs ending with a paragraph mark.
void LeaveTable(TDoc& doc, int32_t a, int32_t b) {
  for (int32_t q = a; q <= b; ++q) {
    TPar& par = *doc.Par(q);
    par.Format[paTableNesting] = 0;
    TurnEndIntoParMark(par);
  }
}

// The row's format takes the number of cells the row holds; a new cell is half an inch wide.
void FitRowToCells(TTableRow& row, int32_t cells) {
  row.CellCount = std::clamp(row.CellCount, 0, kMaxCells);
  for (int32_t i = row.CellCount; i < cells; ++i) {
    TTableCell& cell = row.Cells[static_cast<size_t>(i)];
    cell = TTableCell{};
    const int32_t left = row.CellLeft(i);
    // 31680 twips (22 inches): the widest page.
    cell.RightEdge = static_cast<int32_t>(std::min<int64_t>(int64_t{left == kMixed ? 0 : left} + 720, 31680));
  }
  row.CellCount = cells;
}

// One table run from paragraph first on (ending before the first paragraph after `last`
// that is not a table paragraph); returns the paragraph after it. `changed` is set when a
// paragraph or row had to be mended (a well-formed run is left as it was).
int32_t RepairTableRun(TDoc& doc, int32_t first, int32_t last, bool keepOpenEnd, bool& changed) {
  int32_t rowStart = first;
  int32_t cells = 0;
  int32_t q = first;
  for (; q <= last && IsTableParagraph(doc, q); ++q) {
    TPar& par = *doc.Par(q);
    const int32_t code = LastCodeOf(par);
    if (code == pcCellEnd) {
      ++cells;
      continue;
    }
    if (code != pcRowEnd) continue;
    if (const int32_t markAt = LastTagAt(par, tcRowEnd); markAt >= 0 && par.Length() > 1) {
      KeepOnlyRowEndMark(par, markAt);
      changed = true;
    }
    // A cell left open before the row end is closed by it; in a row that has all its cells
    // already, the open paragraphs join the last cell.
    if (q > rowStart && LastCodeOf(*doc.Par(q - 1)) != pcCellEnd) {
      changed = true;
      TPar& open = *doc.Par(q - 1);
      const int32_t at = LastTagAt(open, tcSpecial);
      if (at >= 0 && LastCodeOf(open) == pcParMark) {
        if (cells >= kMaxCells) {
          int32_t lastCell = q - 2;
          while (LastCodeOf(*doc.Par(lastCell)) != pcCellEnd) --lastCell;
          TurnEndIntoParMark(*doc.Par(lastCell));
          --cells;
        }
        WriteTag(open.Text.Data() + at, tcCellEnd, 0);
        open.Codes.Data()[open.Length() - 1] = pcCellEnd;
        open.Flags &= static_cast<uint16_t>(~pfNormalized);
        ++cells;
      } else {
        cells = 0;  // ended otherwise (a section break): the row leaves the table
      }
    }
    const int32_t tagAt = LastTagAt(par, tcRowEnd);
    TTableRow* row = tagAt >= 0 ? HandleTo<TTableRow>(TagValue(par.Text.Data() + tagAt)) : nullptr;
    if (cells == 0 || cells > kMaxCells || !row) {
      LeaveTable(doc, rowStart, q);
      changed = true;
    } else if (row->CellCount != cells) {
      FitRowToCells(*row, cells);
      changed = true;
    }
    rowStart = q + 1;
    cells = 0;
  }
  // A row that never ends leaves the table, unless the text is read to join a row elsewhere
  // and the row is open at its end.
  if (rowStart < q && !(keepOpenEnd && q > last)) {
    LeaveTable(doc, rowStart, q - 1);
    changed = true;
  }
  return q;
}

}  // namespace

void RepairTableStructure(TDoc& doc) {
  bool changed = false;
  for (int32_t story = 0; story < kStoryCount; ++story) {
    const int32_t first = doc.StoryFirstParagraph(story);
    int32_t last = std::min(doc.StoryLastParagraph(story), doc.ParCount() - 1);
    // The unfinished last paragraph of a text read without a final mark is not a paragraph yet.
    if (story == stMain && last >= first) {
      const int32_t end = LastCodeOf(*doc.Par(last));
      if (end < 0 || !IsTerminatorCode(static_cast<uint8_t>(end))) --last;
    }
    // The cell and row marks make their paragraphs table paragraphs.
    for (int32_t p = first; p <= last; ++p) {
      TPar& par = *doc.Par(p);
      const int32_t code = LastCodeOf(par);
      if ((code == pcCellEnd || code == pcRowEnd) && !IsTableParagraph(doc, p)) {
        par.Format[paTableNesting] = 1;
        changed = true;
      }
    }
    for (int32_t p = first; p <= last;) {
      if (!IsTableParagraph(doc, p)) {
        ++p;
        continue;
      }
      p = RepairTableRun(doc, p, last, doc.Flag(dfCellEndAllowed) && story == stMain, changed);
    }
  }
  if (changed) {
    doc.SetFlag(dfFieldIndexStale, true);
    ClearTableCache(doc);
  }
}

int32_t TerminateRow(TDoc& doc, int32_t index) {
  TPar& par = *doc.Par(index);
  const int32_t length = par.Length();
  if (length == 0 || par.Codes.Data()[length - 1] != pcRowEnd) return 0;
  const int32_t markAt = par.StreamOffset(length - 1);
  if (!IsTagAt(par, markAt) || par.Text.Data()[markAt + 1] != tcRowEnd) return 0;
  const int32_t tailAt = markAt + kTagSize;
  bool closesStory = false;
  for (int32_t at = tailAt; IsTagAt(par, at); at += kTagSize) {
    if (par.Text.Data()[at + 1] != tcFieldEnd) continue;
    const TField* field = HandleTo<TField>(TagValue(par.Text.Data() + at));
    if (field && (field->EntryType == etNoteText || field->EntryType == etHeaderFooterText))
      closesStory = true;
  }
  const int32_t story = doc.StoryOfParagraph(index);
  int32_t inserted = 0;
  if (closesStory || index == doc.StoryLastParagraph(story)) {
    // The character format at the row end, read from the tags in front of it.
    TCharFormat format = doc.DefaultCharFormat;
    for (int32_t at = 0; at < markAt;) {
      if (IsTagAt(par, at)) {
        const uint8_t code = par.Text.Data()[at + 1];
        if (code <= tcLastAttr) format[code] = static_cast<int32_t>(TagValue(par.Text.Data() + at));
        at += kTagSize;
      } else {
        ++at;
      }
    }
    TPar* next = GetPar(&doc);
    next->Format = par.Format;
    next->Format[paTableNesting] = 0;
    uint8_t tag[kTagSize];
    for (int32_t a = 0; a <= tcLastAttr; ++a) {
      WriteTag(tag, static_cast<uint8_t>(a), static_cast<uint32_t>(format[a]));
      next->Text.AppendBuffer(tag, kTagSize);
    }
    WriteTag(tag, tcSpecial, pcParMark);
    next->Text.AppendBuffer(tag, kTagSize);
    next->Codes.AppendByte(pcParMark);
    const int32_t tail = par.Text.Count() - tailAt;
    if (tail > 0) {
      next->Text.AppendBuffer(par.Text.Data() + tailAt, tail);
      par.Text.SetCount(tailAt);
    }
    doc.Paragraphs.Insert(index + 1, next);
    ++doc.StoryCounts[static_cast<size_t>(std::clamp(story, 0, kStoryCount - 1))];
    RenumberFrom(doc, index + 1);
    doc.SetFlag(dfSectionIndexStale, true);
    inserted = 1;
  }
  if (length > 1) KeepOnlyRowEndMark(par, markAt);
  if (inserted || length > 1) {
    doc.SetFlag(dfFieldIndexStale, true);
    ClearTableCache(doc);
  }
  return inserted;
}

void NormalizeTables(TDoc& doc) {
  RepairTableStructure(doc);
  doc.PushFlagOn(dfNoTableNormalize);
  doc.PushFlagOn(dfTableEditing);
  const auto nesting = [&doc](int32_t p) { return doc.Par(p)->Format[paTableNesting]; };
  // Documents that end in a paragraph mark hold only whole tables.
  for (int32_t story = 0; doc.Flag(dfFinalParMark) && story < kStoryCount; ++story) {
    int32_t last = doc.StoryLastParagraph(story);
    int32_t p = doc.StoryFirstParagraph(story);
    while (p <= last) {
      if (nesting(p) == 0) {
        ++p;
        continue;
      }
      int32_t end = p;
      while (end + 1 <= last && nesting(end + 1) != 0) ++end;
      if (EndsRow(doc, p) || !EndsRow(doc, end)) {
        for (int32_t q = p; q <= end; ++q) {
          TPar& par = *doc.Par(q);
          par.Format[paTableNesting] = 0;
          TurnEndIntoParMark(par);
        }
        ClearTableCache(doc);
        p = end + 1;
        continue;
      }
      int32_t inserted = 0;
      for (int32_t q = end; q >= p; --q)
        if (EndsRow(doc, q)) inserted += TerminateRow(doc, q);
      last += inserted;
      p = end + inserted + 1;
    }
  }
  ClearTableCache(doc);
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (nesting(p) == 0) continue;
    std::vector<TTableRow*> rows;
    TDocRange range{};
    GetTableRows(doc, p, rows, range);
    NormalizeRowsOfTable(doc, p, rows);
    p = std::max(p, range.End.Par);
  }
  ClearTableCache(doc);
  doc.PopFlags(2);
}

// ---- Linked picture sources ----

TLinkedSource ClassifyPictureSource(const std::string& source, const std::string& base) {
  TLinkedSource out;
  TURLComponents parts;
  std::string absolute = source;
  if (!base.empty()) {
    absolute = ResolveRelativeUrl(base, source, parts);
  } else {
    ParseUrl(source, parts);
  }
  out.Absolute = absolute;
  std::string scheme = parts.Scheme;
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme.size() == 1) return out;  // a drive letter names nothing here
  if (scheme == "file") {
    // "file:///p" and "file://localhost/p" name /p; "file:/p" names it too. The address is
    // taken apart here: the general parser folds "///" into "//" and would read the first
    // folder as a host.
    const size_t colon = absolute.find(':');
    std::string rest = colon == std::string::npos ? std::string() : absolute.substr(colon + 1);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (rest.rfind("//", 0) == 0) {
      const size_t slash = rest.find('/', 2);
      std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      std::transform(host.begin(), host.end(), host.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (!host.empty() && host != "localhost") return out;  // a network path
      rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return out;
    out.Kind = lskLocal;
    out.Path = rest;
    return out;
  }
  if (scheme.empty()) {
    if (absolute.empty() || absolute[0] != '/') return out;  // relative without a base
    out.Kind = lskLocal;
    out.Path = absolute;
    return out;
  }
  if (scheme == "http" && !parts.Host.empty()) {
    out.Kind = lskHttp;
    out.Host = parts.Host;
    out.UrlPath = "/" + parts.Path;
    if (!parts.Parameters.empty()) out.UrlPath += ";" + parts.Parameters;
    if (!parts.Query.empty()) out.UrlPath += "?" + parts.Query;
  }
  return out;
}

bool ReadLocalPictureFile(const std::string& path, std::string& bytes, int64_t maxBytes) {
  bytes.clear();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    bytes.resize(done);  // a file that shrank while read gives what it held
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool IsBlankPicture(TDocObject& picture) {
  TDocObjectImage& image = picture.Image();
  const bool wasUnloaded = image.Unloaded || !image.Picture;
  image.LoadOrUnload(false);
  if (!image.Picture) return true;  // nothing that can be drawn
  int64_t w = image.Picture->WidthValue();
  int64_t h = image.Picture->HeightValue();
  bool blank = true;
  if (w > 0 && h > 0) {
    // The frame size comes from the file: drawn at most kBlankTestMaxSide a side.
    if (w > kBlankTestMaxSide || h > kBlankTestMaxSide) {
      if (w >= h) {
        h = std::max<int64_t>(1, h * kBlankTestMaxSide / w);
        w = kBlankTestMaxSide;
      } else {
        w = std::max<int64_t>(1, w * kBlankTestMaxSide / h);
        h = kBlankTestMaxSide;
      }
    }
    const int32_t width = static_cast<int32_t>(w);
    const int32_t height = static_cast<int32_t>(h);
    std::unique_ptr<TBitmap> bitmap = image.RenderBitmap(width, height);
    if (bitmap) {
      const int32_t third = height / 3;
      const size_t rowBytes = static_cast<size_t>(width) * 3;
      auto rowIsWhite = [&](int32_t y) {
        const uint8_t* row = bitmap->ScanLine(y);
        return std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 255; });
      };
      for (int32_t y = 0; blank && y < third; ++y) blank = rowIsWhite(y);
      for (int32_t y = height - third; blank && y < height; ++y) blank = rowIsWhite(y);
      // A picture of one or two rows has no thirds: its rows are looked at instead.
      for (int32_t y = 0; blank && third == 0 && y < height; ++y) blank = rowIsWhite(y);
    }
  }
  if (wasUnloaded && PictureMemory().Exceeded()) image.LoadOrUnload(true);
  return blank;
}

void RemoveFieldKeepResult(TDoc& doc, TField* field) {
  if (!field || !doc.Fields.Contains(field)) return;
  UpdateFieldIndex(doc);
  // The step frees the entry when it goes out of scope; it is never kept for undo.
  TInsDelFieldOperation step(doc, true, field);
  step.Which = fmBoth;
  step.StartParagraph = field->Start.Par;
  step.StartPosition = field->Start.Offset;
  step.EndParagraph = field->End.Par;
  step.EndPosition = field->End.Offset;
  step.Redo();
}

namespace {

constexpr uint32_t kDownloadOptions = doQuiet | doCacheFallback;

// Temporary files of one pass: every one is deleted when the pass ends, however it ends.
class TPassTempFiles {
 public:
  TPassTempFiles() = default;
  TPassTempFiles(const TPassTempFiles&) = delete;
  TPassTempFiles& operator=(const TPassTempFiles&) = delete;
  ~TPassTempFiles() {
    for (const auto& [key, path] : files_) ::unlink(path.c_str());
    for (const std::string& path : scratch_) ::unlink(path.c_str());
  }
  // A new empty file (mode 0600, never an existing entry); empty when none can be made.
  std::string NewFile() {
    std::string path = CreateUniqueTempFile(".tmp");
    if (!path.empty()) scratch_.push_back(path);
    return path;
  }
  void Remove(const std::string& path) {
    ::unlink(path.c_str());
    scratch_.erase(std::remove(scratch_.begin(), scratch_.end(), path), scratch_.end());
  }
  // A downloaded source's file, kept for later fields naming the same source.
  std::vector<std::pair<std::string, std::string>> files_;

 private:
  std::vector<std::string> scratch_;
};

// The picture file loaded quietly, the image given a copy of its own (never the file itself).
TDocPicture* LoadPassPicture(TDoc& doc, const std::string& path) {
  IPictureMemory& memory = PictureMemory();
  const bool keep = memory.KeepFile();
  memory.SetKeepFile(false);
  TDocPicture* picture = nullptr;
  try {
    picture = LoadPictureFile(doc, path, kPictureDetect, kPictureQuiet);
  } catch (...) {
    picture = nullptr;
  }
  memory.SetKeepFile(keep);
  return picture;
}

struct TFetchState {
  explicit TFetchState(TDoc& doc, std::string base) : Doc(doc), Base(std::move(base)) {}
  TDoc& Doc;
  std::string Base;
  bool Web = false;  // downloads allowed
  uint32_t DownloadOptions = kDownloadOptions;
  TPassTempFiles Temp;
};

// The picture of one source, or nullptr.
TDocPicture* PictureOfSource(TFetchState& state, const TLinkedSource& source) {
  if (source.Kind == lskLocal) {
    // Read through the guarded reader, then loaded from a private copy, so that what is
    // decoded is what was checked.
    std::string bytes;
    if (!ReadLocalPictureFile(source.Path, bytes)) return nullptr;
    const std::string copy = state.Temp.NewFile();
    if (copy.empty()) return nullptr;
    TDocPicture* picture = nullptr;
    if (WriteOwnFile(copy, bytes.data(), bytes.size())) picture = LoadPassPicture(state.Doc, copy);
    state.Temp.Remove(copy);
    return picture;
  }
  if (source.Kind != lskHttp || !state.Web) return nullptr;
  for (const auto& [key, path] : state.Temp.files_)
    if (key == source.Absolute) return LoadPassPicture(state.Doc, path);
  const std::string target = state.Temp.NewFile();
  if (target.empty()) return nullptr;
  TDownloadRequest request;
  request.Host = source.Host;
  request.Path = source.UrlPath;
  request.TargetFile = target;
  request.Options = state.DownloadOptions;
  request.PlainHttp = true;
  request.MaxBytes = kMaxLinkedPictureBytes;
  const TDownloadResult result = DownloadFile(request);
  if (!result.Ok) {
    state.Temp.Remove(target);
    return nullptr;
  }
  if (result.FromCache) state.DownloadOptions |= doCacheOnly;
  state.Temp.files_.emplace_back(source.Absolute, target);
  return LoadPassPicture(state.Doc, target);
}

// Puts the picture at the position: a picture there gives up its tag (and is freed), any other
// character is replaced; a terminator, or any character when replace is false (an empty
// result: the character belongs to the text after the field), stays and the picture goes in
// front of it.
bool PlacePictureAt(TDoc& doc, int32_t p, int32_t pos, TDocObject* picture, bool replace) {
  if (p < 0 || p >= doc.ParCount() || doc.Par(p)->Length() == 0) return false;
  TPar& par = *doc.Par(p);
  par.Normalize();
  pos = std::clamp(pos, 0, std::max(par.Length() - 1, 0));
  const int32_t at = par.StreamOffset(pos);
  uint8_t* data = par.Text.Data();
  const uint8_t code = par.Codes.Data()[pos];
  const bool isTag = data[at] == 0 && at + kTagSize <= par.Text.Count();
  if (replace && code == pcPicture && isTag && data[at + 1] == tcPicture) {
    TDocObject* old = HandleTo<TDocObject>(TagValue(data + at));
    WriteTag(data + at, tcPicture, picture->Handle());
    if (old && old != picture && doc.Objects.Contains(old)) doc.RemoveObject(old);
  } else if (!replace || IsTerminatorCode(code)) {
    InsertTag(par.Text, at, tcPicture, picture->Handle());
    const uint8_t pictureCode = pcPicture;
    par.Codes.InsertBytes(&pictureCode, pos, 1);
  } else {
    par.Text.DeleteBytes(at, isTag ? kTagSize : 1);
    InsertTag(par.Text, at, tcPicture, picture->Handle());
    par.Codes.Data()[pos] = pcPicture;
  }
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
  par.RebuildLines(false, 0);
  doc.SetFlag(dfFieldIndexStale, true);
  doc.ScanFirstParagraph = kMixed;
  return true;
}

// The picture that starts the field's result, or nullptr.
TDocObject* PictureAtFieldStart(TDoc& doc, const TField& field) {
  const TDocPos& s = field.Start;
  const TDocPos& e = field.End;
  if (s.Par < 0 || s.Par >= doc.ParCount()) return nullptr;
  if (s.Par > e.Par || (s.Par == e.Par && s.Offset >= e.Offset)) return nullptr;
  TPar& par = *doc.Par(s.Par);
  if (s.Offset < 0 || s.Offset >= par.Length()) return nullptr;
  if (par.Codes.Data()[s.Offset] != pcPicture) return nullptr;
  const int32_t at = par.StreamOffset(s.Offset);
  if (at + kTagSize > par.Text.Count() || par.Text.Data()[at + 1] != tcPicture) return nullptr;
  return HandleTo<TDocObject>(TagValue(par.Text.Data() + at));
}

void FetchIncludedPicture(TFetchState& state, TField* field) {
  TDoc& doc = state.Doc;
  UpdateFieldIndex(doc);
  TDocObject* present = PictureAtFieldStart(doc, *field);
  if (present && !IsBlankPicture(*present)) {
    RemoveFieldKeepResult(doc, field);
    return;
  }
  const std::vector<std::u16string> arguments = SplitFieldInstruction(field->Instruction);
  for (const std::u16string& argument : arguments) {
    if (argument.empty() || argument[0] == u'\\') continue;
    const TLinkedSource source = ClassifyPictureSource(WideToUtf8(argument), state.Base);
    field->Instruction =
        u"INCLUDEPICTURE \"" + EscapeFieldArgument(Utf8ToWide(source.Absolute)) + u"\"";
    TDocPicture* picture = PictureOfSource(state, source);
    if (!picture) continue;
    UpdateFieldIndex(doc);
    const TDocPos& s = field->Start;
    const TDocPos& e = field->End;
    const bool hasResult = s.Par < e.Par || (s.Par == e.Par && s.Offset < e.Offset);
    if (!PlacePictureAt(doc, s.Par, s.Offset, picture, hasResult)) {
      doc.RemoveObject(picture);
      return;
    }
    RemoveFieldKeepResult(doc, field);
    return;
  }
}

void RebaseHyperlink(const std::string& base, TField* field) {
  std::u16string target, bookmark, tip;
  ParseHyperlinkInstruction(field->Instruction, target, bookmark, tip);
  if (target.empty()) return;
  TURLComponents parts;
  const std::string absolute = ResolveRelativeUrl(base, WideToSystemText(target), parts);
  field->Instruction = BuildHyperlinkInstruction(absolute, WideToSystemText(bookmark), tip);
}

}  // namespace

void FetchLinkedPictures(TDoc& doc, const std::string& baseAddress) {
  UpdateFieldIndex(doc);
  // Hyperlinks change only against a base address: without one only pictures are listed (the
  // membership test below walks the field list).
  std::vector<uint32_t> fields;
  for (int32_t i = doc.Fields.Count() - 1; i >= 0; --i) {
    const auto* field = doc.Fields.GetAs<TField>(i);
    if (field && field->EntryType == etField &&
        (field->FieldCode == kFieldIncludePicture ||
         (field->FieldCode == kFieldHyperlink && !baseAddress.empty())))
      fields.push_back(field->Handle());
  }
  if (fields.empty()) return;
  doc.PushFlagOn(dfNoContentNotify);
  TFetchState state(doc, baseAddress);
  state.Web = !baseAddress.empty() && Options().LoadSave.DnldImgsFromWeb;
  try {
    for (uint32_t handle : fields) {
      TField* field = HandleTo<TField>(handle);
      if (!field || !doc.Fields.Contains(field)) continue;
      if (field->FieldCode == kFieldIncludePicture)
        FetchIncludedPicture(state, field);
      else if (!baseAddress.empty())
        RebaseHyperlink(baseAddress, field);
    }
  } catch (...) {
    doc.PopFlag();
    throw;
  }
  doc.PopFlag();
}

void FetchLinkedPictures(TLoadContext& context) {
  TClipboardManager* manager = ClipboardManager();
  const bool pasted = context.Request.Source == lsMemory && manager;
  FetchLinkedPictures(context.Doc, pasted ? manager->SourceUrl() : std::string());
}

// ---- Note reference styles ----

namespace {

constexpr uint32_t kNoCharStyle = 0xFFFFFFFFu;  // the tag that ends a character style

// One zero-width or positioned item of a stream: its byte offset, and for a tag its code and
// value (run bytes have code 0xFF).
struct TNoteStreamItem {
  int32_t Offset;
  uint8_t Code;
  uint32_t Value;
};

std::vector<TNoteStreamItem> NoteStreamItems(const TPar& par) {
  std::vector<TNoteStreamItem> items;
  const uint8_t* t = par.Text.Data();
  const int32_t n = par.Text.Count();
  for (int32_t i = 0; i < n;) {
    if (t[i] == 0 && i + kTagSize <= n) {
      items.push_back({i, t[i + 1], TagValue(t + i)});
      i += kTagSize;
    } else {
      items.push_back({i, 0xFF, t[i]});
      ++i;
    }
  }
  return items;
}

uint8_t EntryKind(uint32_t handle) {
  const TField* field = HandleTo<TField>(handle);
  return field ? field->EntryType : 0xFF;
}

// Marks the note numbers of one note paragraph with the reference style (value).
void MarkNoteNumbers(TPar& par, uint32_t value) {
  par.Normalize();
  const std::vector<TNoteStreamItem> items = NoteStreamItems(par);
  bool any = false;
  for (size_t k = items.size(); k-- > 0;) {
    const TNoteStreamItem& item = items[k];
    if (item.Code != tcSpecial || item.Value != pcNoteMark) continue;
    InsertTag(par.Text, item.Offset + kTagSize, caCharStyle, kNoCharStyle);
    InsertTag(par.Text, item.Offset, caCharStyle, value);
    any = true;
  }
  if (any) {
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
    return;
  }
  // A number written as superscript text after the note text's start.
  bool noteText = false;
  int32_t firstSuper = -1;
  for (const TNoteStreamItem& item : items) {
    if (item.Code == tcFieldStart && EntryKind(item.Value) == etNoteText) noteText = true;
    if (item.Code != caScript) continue;
    if (item.Value == 1) {
      if (firstSuper < 0) firstSuper = item.Offset;
      continue;
    }
    if (noteText && firstSuper >= 0) {
      InsertTag(par.Text, item.Offset, caCharStyle, kNoCharStyle);
      InsertTag(par.Text, firstSuper, caCharStyle, value);
      par.Flags &= static_cast<uint16_t>(~pfNormalized);
    }
    return;
  }
}

// Turns the reference-style runs of one paragraph into note fields. Returns true when the
// paragraph changed.
bool MakeNoteFields(TDoc& doc, TPar& par, uint32_t footnote, uint32_t endnote, bool hasFoot,
                    bool hasEnd) {
  par.Normalize();
  bool changed = false;
  // Custom marks: the reader enclosed only their last character; the field starts at the
  // superscript in effect, but not before the end of an earlier field tag.
  // Moved first, so that a reference style that starts with the mark finds the field's start
  // directly before it.
  std::vector<TNoteStreamItem> items = NoteStreamItems(par);
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k].Code != tcFieldStart || EntryKind(items[k].Value) != etNoteReference) continue;
    const TField* field = HandleTo<TField>(items[k].Value);
    if (!field || field->Automatic) continue;
    int32_t target = -1;
    int32_t barrier = -1;  // the nearest field tag before it
    for (size_t b = k; b-- > 0;) {
      if (barrier < 0 && (items[b].Code == tcFieldStart || items[b].Code == tcFieldEnd))
        barrier = static_cast<int32_t>(b);
      if (items[b].Code == caScript) {
        if (items[b].Value == 1) target = barrier >= 0 ? barrier + 1 : static_cast<int32_t>(b);
        break;
      }
    }
    if (target < 0 || static_cast<size_t>(target) >= k) continue;
    const uint32_t handle = items[k].Value;
    par.Text.DeleteBytes(items[k].Offset, kTagSize);
    InsertTag(par.Text, items[static_cast<size_t>(target)].Offset, tcFieldStart, handle);
    changed = true;
    items = NoteStreamItems(par);
  }
  if (changed) {
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
    par.Normalize();
  }
  auto isReference = [&](uint32_t v) {
    return v != kNoCharStyle && ((hasFoot && v == footnote) || (hasEnd && v == endnote));
  };
  // Items are re-read after every change: offsets move.
  for (size_t k = 0;; ++k) {
    items = NoteStreamItems(par);
    while (k < items.size() && !(items[k].Code == caCharStyle && isReference(items[k].Value))) ++k;
    if (k >= items.size()) break;
    const uint32_t value = items[k].Value;
    // A note reference entry that starts among the tags directly before it.
    uint32_t entry = 0;
    for (size_t b = k; b-- > 0;) {
      const uint8_t code = items[b].Code;
      if (code == 0xFF || !IsZeroWidthTag(code)) break;
      if (code == tcFieldStart && EntryKind(items[b].Value) == etNoteReference) {
        entry = items[b].Value;
        break;
      }
    }
    if (entry != 0) {
      for (size_t e = 0; e < items.size(); ++e)
        if (items[e].Code == tcFieldEnd && items[e].Value == entry) {
          par.Text.DeleteBytes(items[e].Offset, kTagSize);
          break;
        }
    } else {
      auto* number = new TField(etNoteNumber);
      doc.Fields.Add(number);
      entry = number->Handle();
      InsertTag(par.Text, items[k].Offset, tcFieldStart, entry);
    }
    items = NoteStreamItems(par);
    // The character-style tag now stands at: find it again from the field's start.
    size_t cs = 0;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Code == tcFieldStart && items[i].Value == entry) cs = i;
    while (cs < items.size() && !(items[cs].Code == caCharStyle && items[cs].Value == value)) ++cs;
    // The end: before the next character-style tag of another value or the next field tag,
    // else before the paragraph's terminator.
    size_t end = cs + 1;
    while (end < items.size()) {
      const TNoteStreamItem& it = items[end];
      if ((it.Code == caCharStyle && it.Value != value) || it.Code == tcFieldStart || it.Code == tcFieldEnd)
        break;
      ++end;
    }
    int32_t endOffset = par.Text.Count();
    if (end < items.size()) {
      endOffset = items[end].Offset;
    } else {
      // At the end: the field closes before the paragraph's terminator.
      for (size_t last = items.size(); last-- > cs + 1;)
        if (items[last].Code == 0xFF || !IsZeroWidthTag(items[last].Code)) {
          endOffset = items[last].Offset;
          break;
        }
    }
    InsertTag(par.Text, endOffset, tcFieldEnd, entry);
    changed = true;
    k = cs;
  }
  if (changed) par.Flags &= static_cast<uint16_t>(~pfNormalized);
  return changed;
}

}  // namespace

void ApplyNoteReferenceStyles(TLoadContext& context) {
  TDoc& doc = context.Doc;
  if (!context.ReaderStyles) return;
  const TStyleList& styles = *context.ReaderStyles;
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  };
  int32_t found[2] = {-1, -1};
  for (int32_t i = 0; i < styles.Count(); ++i) {
    const std::string name = lower(styles[i].Name);
    if (name == "footnote reference" && found[0] < 0) found[0] = i;
    if (name == "endnote reference" && found[1] < 0) found[1] = i;
  }
  if (found[0] < 0 && found[1] < 0) return;
  uint32_t values[2] = {kNoCharStyle, kNoCharStyle};
  for (int n = 0; n < 2; ++n) {
    if (found[n] < 0) continue;
    const TStyle& style = styles[found[n]];
    const int32_t number = doc.FormatCode == fcRtf   ? style.CharStyleNumber
                           : doc.FormatCode == fcDoc ? style.SourceNumber
                                                     : found[n];
    values[n] = static_cast<uint32_t>(number);
    (n == 0 ? doc.FootnoteRefFormat : doc.EndnoteRefFormat) = style.CharDiff;
  }
  // A number of -1 would name "no style": such a style takes part no further.
  const bool has[2] = {found[0] >= 0 && values[0] != kNoCharStyle,
                       found[1] >= 0 && values[1] != kNoCharStyle};
  for (int n = 0; n < 2; ++n) {
    if (!has[n]) continue;
    const int32_t story = n == 0 ? stFootnotes : stEndnotes;
    const int32_t first = doc.StoryFirstParagraph(story);
    for (int32_t p = doc.StoryLastParagraph(story); p >= first && p >= 0; --p)
      MarkNoteNumbers(*doc.Par(p), values[n]);
  }
  bool changed = false;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    changed |= MakeNoteFields(doc, *doc.Par(p), values[0], values[1], has[0], has[1]);
  if (changed) doc.SetFlag(dfFieldIndexStale, true);
}

}  // namespace qv
