/*
 * Draws a small picture of a list format: each row shows a level's label, its style names and two
 * grey bars standing for text. DrawListPreview first works out every level's format through
 * GetListLevelBaseFormat and GetListLevelPreviewFormat, then takes one line height for all rows
 * from the tallest of them, and only then places and paints the rows. The base format comes from
 * the document or from a label's style, and fills in what the level leaves unset. Painting goes to
 * a bitmap that is copied to the target at the end. Canvas font and brush are shared state, so
 * each step sets its own before it measures or writes.
 */
#include "proofing/ListPreview.h"

#include <algorithm>

#include "document/content/ListNumbering.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "document/model/DocServices.h"
#include "document/model/FontManager.h"
#include "document/model/Fragment.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/GdiCache.h"

namespace qv {

namespace {

constexpr TColorRef kPreviewBarGrey = 0xC0C0C0;
// DrawListPreview also uses this margin as plain numbers, 7 above the first row and 14 for both
// sides together, so a change here must be made there too.
constexpr int32_t kPreviewMargin = 7;
// Label fonts are capped at 36 half-points, which is 18 points, so that a large list font does not
// swell the rows.
constexpr int32_t kPreviewMaxHalfPoints = 36;

// Turns an unset value into 0 so that it can be used in sums and comparisons.
int32_t LpSet(int32_t value) { return value == kMixed ? 0 : value; }

// The paragraph's list and level (nullptr when it has none).
const TAutoList* LpParList(const TPar& par) {
  const int32_t handle = par.Format[paList];
  if (handle == 0 || handle == kMixed) return nullptr;
  // The cast gives nullptr when the handle names something other than a list.
  return dynamic_cast<const TAutoList*>(LookupHandle(static_cast<uint32_t>(handle)));
}

TCharFormat LpMarkFormat(TDoc& doc, int32_t par) {
  // Reads the format of the paragraph's last position, its mark; the lower bound of 0 covers a
  // paragraph of length 0.
  return CharFormatAtOffset(doc, par, std::max(0, doc.ParLength(par) - 1));
}

// The base of one level before the labels' styles; false when nothing gave one.
bool LpDocumentBase(const TAutoList& list, int32_t level, TDoc* doc, const TGenerateListPreviewOptions* options,
                    TCharFormat& out) {
  TDoc* active = DocShell() ? DocShell()->ActiveDocument() : nullptr;
  // With a given list, the base is the mark of the first paragraph in the active document that
  // uses it at this level. A simple list matches at any level. If no paragraph does, the answer is
  // false and the caller tries elsewhere.
  if (options && options->List) {
    if (!active) return false;
    const uint32_t handle = options->List->Handle();
    for (int32_t p = 0; p < active->ParCount(); ++p) {
      const TPar& par = *active->Par(p);
      if (par.Format[paList] != static_cast<int32_t>(handle)) continue;
      if (!options->List->IsSimple() && LpSet(par.Format[paListLevel]) != level) continue;
      out = LpMarkFormat(*active, p);
      return true;
    }
    return false;
  }
  TDoc* source = active ? active : doc;
  if (!source || source->ParCount() == 0) return false;
  // Without a given list this default stands when no selected paragraph qualifies, and the result
  // is still true.
  out = DefaultCharFormat();
  const TAutoList* current = nullptr;
  const int32_t currentHandle = source->CurrentParFormat[paList];
  if (currentHandle != 0 && currentHandle != kMixed)
    current = dynamic_cast<const TAutoList*>(LookupHandle(static_cast<uint32_t>(currentHandle)));
  TPooledFragment selected(GetSelectedParagraphs(*source));
  for (int32_t i = 0; i < selected->Count(); ++i) {
    const TDocRange& r = selected->Range(i);
    // The range is cut to the paragraphs that exist before any is read.
    const int32_t last = std::min(r.End.Par, source->ParCount() - 1);
    for (int32_t p = std::max(0, r.Start.Par); p <= last; ++p) {
      const TPar& par = *source->Par(p);
      const TAutoList* own = LpParList(par);
      // When the current paragraph format has no list, the first selected paragraph is taken.
      // Otherwise the paragraph must be in a list itself and, for an outline list, at the level
      // asked for.
      const bool take = !current || (own && (list.IsSimple() || LpSet(par.Format[paListLevel]) == level));
      if (take) {
        out = LpMarkFormat(*source, p);
        return true;
      }
    }
  }
  return true;
}

// The label's style of level k, when one names it.
bool LpLabelStyleBase(int32_t level, const TGenerateListPreviewOptions* options, TCharFormat& out) {
  if (!options) return false;
  for (const auto& [name, labelLevel] : options->Labels) {
    if (labelLevel != level) continue;
    const TStyle* style = nullptr;
    // With a given style, names are looked up among its sibling styles. Its own name, or one not
    // found there, stands for the given style itself, so a label always resolves in this branch.
    if (options->Style) {
      const TStyleList* styles = options->Style->Owner;
      const int32_t found = styles && name != options->Style->Name ? styles->FindByName(name) : -1;
      style = found >= 0 ? styles->Item(found) : options->Style;
    } else {
      TDoc* active = DocShell() ? DocShell()->ActiveDocument() : nullptr;
      const int32_t found = active && active->Styles ? active->Styles->FindByName(name) : -1;
      if (found >= 0) style = active->Styles->Item(found);
    }
    // A name that leads to no style is passed over, and the next label of the same level gets its
    // turn.
    if (!style) continue;
    ResolveStyleFormats(*style, &out, nullptr, 0);
    return true;
  }
  return false;
}

// The face of a registered font index, or its installed substitute.
std::string LpFaceName(int32_t fontIndex) {
  TFontManager* fonts = FontManager();
  // Without a font manager, or with an index outside the registered fonts, the face is Arial.
  if (!fonts || fontIndex < 0 || fontIndex >= fonts->RegistrationCount()) return "Arial";
  const TRegFont& reg = fonts->Registration(fontIndex);
  if (reg.Installed) return reg.Name;
  const std::string substitute = fonts->SubstituteFontName(reg.Name, false);
  return substitute.empty() ? reg.Name : substitute;
}

void LpApplyPreviewFont(TCanvas& canvas, TDoc& doc, const TCharFormat& format) {
  TFont& font = canvas.Font();
  font.ApplyFaceName(LpFaceName(format[caFont]));
  if (TFontManager* fonts = FontManager(); fonts && format[caFont] >= 0 && format[caFont] < fonts->RegistrationCount())
    font.ApplyCharset(static_cast<uint8_t>(fonts->Registration(format[caFont]).FontCharSet));
  else
    font.ApplyCharset(0);
  // An unset size becomes 20 half-points, that is 10 points.
  const int32_t size = format[caSize] > 0 && format[caSize] != kMixed ? std::min(format[caSize], kPreviewMaxHalfPoints) : 20;
  font.ApplyHeight(doc.FontHeight(size));
  uint8_t style = 0;
  if (IsOn(format[caBold])) style |= fsBold;
  if (IsOn(format[caItalic])) style |= fsItalic;
  font.ApplyStyleBits(style);
  const int32_t color = format[caColor];
  // Automatic and unset colours both take the palette's text colour, so the label stays in step
  // with the active palette.
  const TColorRef text = ColorManager().ActivePalette().Color(ceAutoText) & 0xFFFFFF;
  font.ApplyColor(color == kMixed || color == kAutoColor ? text : static_cast<TColorRef>(color) & 0xFFFFFF);
}

void LpApplyArial(TCanvas& canvas, int32_t points, bool bold = false) {
  // Leaves the font colour as it was; callers that need a certain colour must set it themselves.
  TFont& font = canvas.Font();
  font.ApplyFaceName("Arial");
  font.ApplyCharset(0);
  font.ApplyPointSize(points);
  font.ApplyStyleBits(bold ? fsBold : 0);
}

const TDocObject* LpPictureOf(const TListLevel& level) {
  if (level.PictureBullet == 0) return nullptr;
  return dynamic_cast<const TDocObject*>(LookupHandle(level.PictureBullet));
}

std::string LpJoinedLabels(const TGenerateListPreviewOptions* options, int32_t level) {
  std::string joined;
  if (!options || options->NoLabels) return joined;
  for (const auto& [name, labelLevel] : options->Labels) {
    if (labelLevel != level) continue;
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

void LpFill(TCanvas& canvas, const TRect& r, TColorRef color) {
  canvas.Brush().ApplyColor(color);
  canvas.FillRectangle(r);
}

void LpCentredText(TCanvas& canvas, const TRect& r, const std::string& text) {
  // Measures with the font now selected, so the caller must set the font before this call.
  const TSize size = canvas.MeasureText(text);
  canvas.Brush().ApplyStyle(bsClear);
  canvas.TextOutAnsi(r.Left + (r.Right - r.Left - size.cx) / 2, r.Top + (r.Bottom - r.Top - size.cy) / 2, text);
}

}  // namespace

TColorRef ListPlaceholderColor(int32_t level) {
  return level >= 0 && level < kListLevelCount ? kListPlaceholderColors[static_cast<size_t>(level)] : 0xC0C0C0;
}

TCharFormat GetListLevelBaseFormat(const TAutoList& list, int32_t level, TDoc* doc,
                                   const TGenerateListPreviewOptions* options) {
  auto baseOf = [&](int32_t k, TCharFormat& out) {
    // Each try starts from an all-unset format, so nothing is carried over from a level that gave
    // no base.
    out = MixedCharFormat();
    bool found = false;
    // When a style is given, the document is not asked at all. In the other case the label's style
    // is applied after the document's format and so has the last word.
    if (!options || !options->Style) found = LpDocumentBase(list, k, doc, options, out);
    if (LpLabelStyleBase(k, options, out)) found = true;
    return found;
  };
  TCharFormat base;
  // A simple list has no other level to turn to and returns what it has, even if that is all
  // unset. An outline list borrows the base of its first level that has one.
  if (baseOf(level, base) || list.IsSimple()) return base;
  for (int32_t k = 0; k < kListLevelCount; ++k) {
    TCharFormat other;
    if (baseOf(k, other)) return other;
  }
  return base;
}

TCharFormat GetListLevelPreviewFormat(const TAutoList& list, int32_t level, const TCharFormat& base) {
  const TListLevel& lv = list.Levels[static_cast<size_t>(list.UsedLevel(level))];
  TCharFormat format = lv.CharFormat;
  for (size_t i = 0; i < format.size(); ++i)
    if (format[i] == kMixed) format[i] = base[i];
  // A bullet does not inherit these attributes: in a bold paragraph its bold becomes 0 unless the
  // level sets bold itself. The test reads the level's own format because the copy has already
  // been filled from the base.
  if (IsBulletFormat(lv.NumberFormat))
    for (const int32_t a : {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps, caAllCaps, caScript, caSpacing,
                            caKerning})
      if (lv.CharFormat[static_cast<size_t>(a)] == kMixed) format[static_cast<size_t>(a)] = 0;
  return format;
}

TSize ListPictureBulletSize(TDoc& doc, const TDocObject& picture, int32_t halfPoints, TSize box) {
  const int32_t size = halfPoints > 0 && halfPoints != kMixed ? halfPoints : 20;
  // FontHeight is taken as negative and turned round, and the picture gets 85 percent of it. A
  // value of -20 gives 17 pixels, and a picture of 600 by 300 twips then becomes 34 wide.
  int64_t height = -static_cast<int64_t>(doc.FontHeight(size)) * 85 / 100;
  const int32_t twipsW = std::max(1, picture.Format.Width);
  const int32_t twipsH = std::max(1, picture.Format.Height);
  int64_t width = height * twipsW / twipsH;
  // Scaled down into the box, kept in proportion.
  if (width > box.cx && width > 0) {
    // The height is scaled while width still holds its old value. In a box of 30 by 30, 34 by 17
    // becomes 30 by 15.
    height = height * box.cx / width;
    width = box.cx;
  }
  if (height > box.cy && height > 0) {
    width = width * box.cy / height;
    height = box.cy;
  }
  // At least 2 pixels each way, so that a very flat or narrow picture remains visible.
  return TSize{static_cast<int32_t>(std::max<int64_t>(2, width)), static_cast<int32_t>(std::max<int64_t>(2, height))};
}

void DrawListPreview(const TAutoList* list, int32_t currentLevel, TDoc& doc, TColorRef background,
                     TListPreviewInfo* info, const TGenerateListPreviewOptions* options, int32_t flags,
                     int32_t rowsToShow, const TRect& rect, TCanvas& canvas) {
  // Everything but the caller's Index is reset, so an empty rectangle or a missing list leaves no
  // figures from an earlier drawing.
  if (info) {
    const int32_t index = info->Index;
    *info = TListPreviewInfo{};
    info->Index = index;
  }
  const int32_t width = rect.Right - rect.Left;
  const int32_t height = rect.Bottom - rect.Top;
  if (width <= 0 || height <= 0) return;
  // All coordinates below start at 0 in this bitmap; the rectangle's own position matters only in
  // the final copy.
  TBitmap bitmap;
  bitmap.ApplySize(width, height);
  TCanvas& c = bitmap.Canvas();
  LpFill(c, TRect{0, 0, width, height}, background);
  const TColorRef text = ColorManager().ActivePalette().Color(ceAutoText) & 0xFFFFFF;
  const bool bulletOnly = (flags & kListPreviewBulletOnly) != 0;

  if (!list) {
    LpApplyArial(c, 10);
    c.Font().ApplyColor(text);
    LpCentredText(c, TRect{0, 0, width, height}, (flags & kListPreviewMixed) ? "(None)" : "(No list)");
  } else {
    const bool simple = list->IsSimple();
    // A simple list has one level in use, and its rows all repeat that level's format.
    const int32_t levels = simple ? 1 : kListLevelCount;
    std::array<TCharFormat, kListLevelCount> formats;
    std::array<TSize, kListLevelCount> pictures{};
    const TSize box = bulletOnly ? TSize{width * 9 / 10, height * 9 / 10} : TSize{60, 60};
    LpApplyArial(c, 10);
    // Starts from Arial 10 and grows to the tallest label font or picture, so every row has the
    // same height and the row sums below stay plain multiples.
    int32_t lineHeight = c.MeasureTextHeight("Wg");
    for (int32_t k = 0; k < levels; ++k) {
      const TCharFormat base = GetListLevelBaseFormat(*list, k, &doc, options);
      formats[static_cast<size_t>(k)] = GetListLevelPreviewFormat(*list, k, base);
      LpApplyPreviewFont(c, doc, formats[static_cast<size_t>(k)]);
      lineHeight = std::max(lineHeight, c.MeasureTextHeight("Wg"));
      if (const TDocObject* picture = LpPictureOf(list->Levels[static_cast<size_t>(k)])) {
        pictures[static_cast<size_t>(k)] =
            ListPictureBulletSize(doc, *picture, formats[static_cast<size_t>(k)][caSize], box);
        lineHeight = std::max(lineHeight, pictures[static_cast<size_t>(k)].cy);
      }
    }
    // Keeps the division by the line height below from dividing by 0.
    lineHeight = std::max(1, lineHeight);
    // Rows.
    int32_t rows = rowsToShow;
    bool cramped = false;
    if (rowsToShow == kListPreviewAutoRows) {
      // A row takes two lines, and 14 is the margin above and below. A height of 100 with lines of
      // 16 gives 86 / 32 = 2 rows. When fewer than two fit, two are still drawn and the preview
      // counts as cramped.
      const int32_t n = (height - 14) / (2 * lineHeight);
      cramped = n <= 1;
      rows = std::clamp(n, 2, kListLevelCount);
    }
    rows = std::clamp(rows, 1, kListLevelCount);
    // Shares the leftover height among all lines. In the same example (100 - 64 - 14) / 4 gives 5
    // spare pixels, 3 before and 2 after a line, and a pitch of 21; two rows then take 84 of the
    // 86.
    const int32_t spare = std::max(0, (height - 2 * lineHeight * rows - 14) / (2 * rows));
    const int32_t gapBefore = spare < 2 ? spare : spare - spare / 2;
    const int32_t gapAfter = spare < 2 ? 0 : spare / 2;
    const int32_t pitch = gapBefore + lineHeight + gapAfter;
    int32_t firstRow = 0;
    // The window is set around the current level but held back so that it does not run past the
    // last one. When cramped, the current level comes first, as the second row may be cut off.
    if (!simple && currentLevel > 0)
      firstRow = cramped ? currentLevel : std::min(std::max(0, currentLevel - rows / 2), kListLevelCount - rows);
    firstRow = std::clamp(firstRow, 0, kListLevelCount - 1);
    // Draws the indents at a fifth of their size. The result is where the label starts, and t
    // receives where the text starts. If the left indent is 48 pixels and the first-line indent
    // -24, t is 9 and the label starts at 5.
    auto numberPos = [&](const TListLevel& lv, int32_t& t) {
      t = doc.TwipsToPixels(LpSet(lv.ParFormat[paLeftIndent])) / 5;
      return t + doc.TwipsToPixels(LpSet(lv.ParFormat[paFirstIndent])) / 5;
    };
    if (info) {
      int32_t needed = width;
      // Measures all levels in use, not just the rows shown, so the needed size does not change
      // with the current level.
      for (int32_t k = 0; k < levels; ++k) {
        const TListLevel& lv = list->Levels[static_cast<size_t>(k)];
        int32_t t = 0;
        const int32_t x = numberPos(lv, t);
        int32_t labelWidth = pictures[static_cast<size_t>(k)].cx;
        if (!LpPictureOf(lv)) {
          LpApplyPreviewFont(c, doc, formats[static_cast<size_t>(k)]);
          labelWidth = c.MeasureWideTextWidth(GetListLevelText(doc, *list, k, nullptr));
        }
        const std::string names = LpJoinedLabels(options, k);
        int32_t namesWidth = 0;
        if (!names.empty()) {
          LpApplyArial(c, 8);
          namesWidth = c.MeasureTextWidth(names) + 8;
        }
        needed = std::max(needed, x + 14 + labelWidth + namesWidth);
      }
      info->NeededWidth = needed;
      info->NeededHeight = std::max(height, (simple ? std::max(2, rows) : kListLevelCount) * 2 * pitch + 14);
      // The distance in pixels from the top of the full list to the first row drawn.
      info->Offset = 2 * pitch * firstRow;
      info->DoesNotFit = width < needed || cramped || (!simple && rows < kListLevelCount);
      if (info->DoesNotFit) info->NeededWidth += 20;
    }
    // A cramped window that begins at the last level has just one row left to draw.
    const int32_t lastRow = std::min(kListLevelCount - 1, firstRow + rows - 1);
    for (int32_t j = firstRow; j <= lastRow; ++j) {
      const int32_t k = simple ? 0 : j;
      const TListLevel& lv = list->Levels[static_cast<size_t>(k)];
      const TCharFormat& format = formats[static_cast<size_t>(k)];
      // Set anew in each row, because drawing the style names leaves Arial 8 in the canvas.
      LpApplyPreviewFont(c, doc, format);
      const int32_t rowTop = 2 * pitch * (j - firstRow) + 7;
      const int32_t lineTop = rowTop + gapBefore;
      int32_t t = 0;
      const int32_t x = numberPos(lv, t);
      int32_t labelWidth = 0;
      if (const TDocObject* picture = LpPictureOf(lv)) {
        const TSize s = pictures[static_cast<size_t>(k)];
        TRect r = bulletOnly ? TRect{(width - s.cx) / 2, (height - s.cy) / 2, 0, 0}
                             : TRect{x + kPreviewMargin, lineTop + (lineHeight - s.cy) / 2, 0, 0};
        r.Right = r.Left + s.cx;
        r.Bottom = r.Top + s.cy;
        const_cast<TDocObject*>(picture)->Paint(c.ReadyHandle(), r, text, 0);
        // The picture was painted straight onto the handle, past the canvas's own methods, so the
        // canvas is told of the change.
        c.Changed();
        labelWidth = s.cx;
      } else {
        // A simple list passes the row number here, while an outline list passes its level.
        const std::u16string label = GetListLevelText(doc, *list, simple ? j : k, nullptr);
        labelWidth = c.MeasureWideTextWidth(label);
        const int32_t textHeight = c.MeasureTextHeight("Wg");
        c.Brush().ApplyStyle(bsClear);
        if (bulletOnly)
          c.TextOutWide((width - labelWidth) / 2, (height - textHeight) / 2, label);
        else
          c.TextOutWide(x + kPreviewMargin, lineTop + (lineHeight - textHeight) / 2, label);
      }
      // A bullet-only preview centres its label in the whole area and has no names or bars.
      if (bulletOnly) continue;
      const TColorRef barColor = !simple && k == currentLevel ? 0x000000 : kPreviewBarGrey;
      // The gap after the label is left out when nothing follows the number in this level.
      int32_t barLeft = x + kPreviewMargin + labelWidth + (lv.Follow != lfNothing ? kPreviewMargin : 0);
      const std::string names = LpJoinedLabels(options, k);
      // Centres a bar 3 pixels thick in the line: with a line top of 10 and a height of 16 it
      // starts at 16. The second bar follows one pitch of 21 lower, at 37.
      const int32_t barTop = lineTop + (lineHeight - 3) / 2;
      if (!names.empty()) {
        LpApplyArial(c, 8);
        c.Font().ApplyColor(kPreviewBarGrey);
        c.Brush().ApplyStyle(bsClear);
        const TSize s = c.MeasureText(names);
        c.TextOutAnsi(barLeft + 5, lineTop + (lineHeight - s.cy) / 2, names);
        barLeft += 5 + s.cx + 3;
      }
      // A long label or many names can use up the width; the bar is then left out rather than
      // drawn backwards.
      if (barLeft < width - kPreviewMargin) LpFill(c, TRect{barLeft, barTop, width - kPreviewMargin, barTop + 3}, barColor);
      const int32_t secondTop = barTop + pitch;
      // The second bar stands for a wrapped line, so it starts at the text indent and not after
      // the label.
      if (t + kPreviewMargin < width - kPreviewMargin)
        LpFill(c, TRect{t + kPreviewMargin, secondTop, width - kPreviewMargin, secondTop + 3}, barColor);
    }
    if (flags & kListPreviewDefaultMark) {
      TFont& font = c.Font();
      font.ApplyFaceName("Times New Roman");
      font.ApplyCharset(0);
      font.ApplyPointSize(height < 120 ? 7 : 8);
      font.ApplyStyleBits(fsBold);
      const int32_t kind = list->Kind();
      // The low byte is red in this colour order, so the mark is red for bulleted, green for
      // numbered and blue for outline lists.
      font.ApplyColor(kind == lkBulleted ? 0x0000FF : kind == lkNumbered ? 0x008000 : 0xFF0000);
      c.Brush().ApplyStyle(bsClear);
      c.TextOutAnsi(width - c.MeasureTextWidth("D") - 3, 1, "D");
    }
  }
  canvas.CopyRectFrom(rect, c, TRect{0, 0, width, height});
}

}  // namespace qv
