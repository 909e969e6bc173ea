/*
 * Gives numbered paragraphs their numbers and label paragraphs in one walk over the document.
 * RenumberLists keeps a TListPassState for each list, from which OwnNumber and OtherNumber work
 * out the numbers by comparing which level was numbered most recently, so the state may be updated
 * only once a paragraph's label text is complete. FormatListNumber turns the numbers into text
 * that replaces the placeholders of the level's text. UpdateLabel then encodes the result and
 * compares it with the installed label, so that unchanged paragraphs cause no new layout.
 * GetListLevelText fills the same level texts from start values, without the pass state.
 */
#include "document/content/ListNumbering.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "document/editing/EditServices.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Lines.h"
#include "document/model/FieldResults.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/NumberWords.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Labels are laid out in one line whatever their length.
constexpr int32_t kUnboundedWidth = 0x3FFFFFFF;
constexpr int32_t kPictureBulletPercent = 85;

// The number texts arrive as byte strings and are read as code page 1252, whatever code page the
// system uses.
std::u16string Wide(const std::string& text) {
  return AnsiToWideInCodePage(text, 1252);
}

std::u16string Lower(const std::u16string& text) {
  return LowerCaseLocaleWide(text);
}

// A level outside the range is clamped to the nearest valid one, so the result can be used without
// a check.
const TListLevel& LevelOf(const TAutoList& list, int32_t level) {
  return list.Levels[static_cast<size_t>(std::clamp(level, 0, kListLevelCount - 1))];
}

// The format a placeholder of level c shows inside level v's text.
int32_t PlaceholderFormat(const TListLevel& shown, const TListLevel& placeholder) {
  const int32_t format = placeholder.NumberFormat;
  // With LevelOption2 set, a Roman or letter level shows in decimal, so II.1 becomes 2.1.
  // Zero-padded numbers keep their zero, and a bullet level keeps its format, which yields no
  // text.
  if (shown.LevelOption2 && format != lnDecimalZero && !IsBulletFormat(format)) return lnDecimal;
  return format;
}

// What the pass knows of one list: the last number given at each level and where in the
// pass (the count of numbered paragraphs so far, 1-based) it was given; 0 for none.
struct TListPassState {
  // Comparing two entries tells which level came later in the list. Positions start at 1, so 0 is
  // older than any numbered paragraph.
  std::array<int32_t, kListLevelCount> LastAt{};
  std::array<int32_t, kListLevelCount> LastNumber{};
};

// The latest pass index over levels [from, to).
int32_t LatestOf(const TListPassState& s, int32_t from, int32_t to) {
  int32_t latest = 0;
  for (int32_t l = std::max(from, 0); l < std::min(to, kListLevelCount); ++l) latest = std::max(latest, s.LastAt[static_cast<size_t>(l)]);
  return latest;
}

// The paragraph's own number: the last number of its level plus one unless a paragraph of a
// lower level came since (and the level restarts); the start value otherwise, one more when
// only deeper paragraphs came since (an implied first item).
int32_t OwnNumber(const TListPassState& s, const TListLevel& level, int32_t e) {
  const int32_t same = s.LastAt[static_cast<size_t>(e)];
  // LevelOption1 makes a level count on through its parents: lower stays 0, so no earlier
  // paragraph of a lower level can force a restart.
  const int32_t lower = level.LevelOption1 ? 0 : LatestOf(s, 0, e);
  // With levels 0, 1, 1, 0, 1 in a row, the last paragraph finds same = 3 and lower = 4, so it
  // restarts. The third found same = 2 and lower = 1 and counted on from the second.
  if (same > 0 && same > lower) return s.LastNumber[static_cast<size_t>(e)] + 1;
  int32_t number = level.StartValue;
  // If a list opens with a level 1 paragraph, a level 0 paragraph after it finds 1 > 0 and gets
  // the start value plus one, so 2 for a start value of 1.
  if (LatestOf(s, e + 1, kListLevelCount) > lower) ++number;
  return number;
}

// The number of another level's placeholder: the last number of that level unless a
// paragraph of a level below it came since (and that level restarts); else its start value.
int32_t OtherNumber(const TListPassState& s, const TAutoList& list, int32_t c) {
  const TListLevel& level = LevelOf(list, c);
  // A level that has given no number yet shows its start value. A leading level 1 paragraph can
  // thus read 1.1, and the level 0 paragraph after it becomes 2, as OwnNumber counts the implied
  // first item.
  const int32_t at = s.LastAt[static_cast<size_t>(c)];
  const int32_t lower = level.LevelOption1 ? 0 : LatestOf(s, 0, c);
  if (at > 0 && at > lower) return s.LastNumber[static_cast<size_t>(c)];
  return level.StartValue;
}

void AppendText(TMemory& s, TMemory& b, const std::u16string& text) {
  // One tag and one code byte go out per UTF-16 unit, which keeps the two buffers in step; a
  // surrogate pair therefore takes two of each.
  for (char16_t ch : text) {
    AppendTag(s, tcUtf16, ch);
    b.AppendByte(pcUtf16);
  }
}

void NoteLabelChange(TDoc& doc, TPar& par, int32_t index) {
  // The label stands in front of the paragraph's first line, so a new label means new lines for
  // the paragraph and new page breaks from it onwards.
  doc.NoteRepaginationFrom(index);
  par.RebuildLines(false, 0);
  if (IEditShell* shell = EditShell()) shell->MarkListsChanged();
}

void LayOutLabel(TPar& label) {
  if (label.Codes.Count() == 0) {
    ReleaseLines(label);
    return;
  }
  BuildLines(label, 0, kUnboundedWidth);
}

// Moves a centred or right-aligned label left so that it ends at (or is centred on) the
// first-line indent, while a trailing tab still reaches the stop it reaches from the indent.
void ShiftLabel(TDoc& doc, TPar& label, const TListLevel& level) {
  label.LabelShift = 0;
  if (label.LineCount() == 0) return;
  TLine* line = LineOf(label, 0);
  const int32_t n = line->Count;
  if (n <= 0) return;
  const bool tab = level.Follow == lfTab && line->CodeAt(n - 1) == pcTab;
  const int32_t w = (tab ? line->Positions[n - 1] : line->Positions[n]) - line->Positions[0];
  // A right-aligned label moves by its whole width and a centred one by half: a width of 30 gives
  // a shift of 30 or 15. The width leaves out a trailing tab.
  const int32_t shift = level.LevelSetting == 2 ? w : w / 2;
  if (!tab) {
    for (int32_t i = 0; i <= n; ++i) line->Positions[i] -= shift;
    label.LabelShift = shift;
    return;
  }
  // The width the tab alone takes from the indent (from the centre for a centred label).
  TMemory text;
  TMemory codes;
  text.AppendMemory(label.Text);
  codes.AppendMemory(label.Codes);
  const int32_t firstIndent = label.Format[paFirstIndent];
  // BuildLines measures what the label holds, so the label's content is set aside in the two
  // copies while a lone tab is laid out in its place. Content and indent must both be restored
  // before the final layout.
  label.Text.Clear();
  label.Codes.Clear();
  AppendTag(label.Text, tcSpecial, pcTab);
  label.Codes.AppendByte(pcTab);
  // A centred label ends half its width past the indent, so its tab is measured from there. A
  // right-aligned label ends on the indent itself, and the tab is measured from the unchanged
  // indent.
  if (level.LevelSetting == 1)
    label.Format[paFirstIndent] = firstIndent + EighthsToWhole(doc.PixelsToTwips(shift));
  int32_t t = 0;
  BuildLines(label, 0, kUnboundedWidth);
  if (label.LineCount() > 0) {
    const TLine& alone = *LineOf(label, 0);
    if (alone.Count > 0) t = alone.Positions[1] - alone.Positions[0];
  }
  label.Format[paFirstIndent] = firstIndent;
  label.Text.Clear();
  label.Codes.Clear();
  label.Text.AppendMemory(text);
  label.Codes.AppendMemory(codes);
  BuildLines(label, 0, kUnboundedWidth);
  if (label.LineCount() == 0) return;
  // The lines were rebuilt twice since the first lookup, so the old pointer must not be used any
  // more.
  line = LineOf(label, 0);
  const int32_t count = line->Count;
  for (int32_t i = 0; i < count; ++i) line->Positions[i] -= shift;
  // The tab starts where the shifted text ends and takes the width measured for it alone. A
  // right-aligned label 30 wide with a lone tab of 48 runs from -30 to 0, and its tab ends at 48.
  if (count > 0) line->Positions[count] = line->Positions[count - 1] + t;
  label.LabelShift = shift;
}

// The picture bullet's scale: 85 % of the label text's height over the picture's height.
int32_t PictureBulletScale(TDoc& doc, const TDocObject& picture, int32_t size) {
  // A font height can be negative by the Windows convention, so its absolute value is used.
  const int32_t fontPixels = std::abs(doc.FontHeight(size));
  const int32_t pictureHeight = doc.TwipsToPixels(ObjectLayoutInfo(picture).Height);
  if (pictureHeight <= 0) return 100;
  // Text of 16 pixels beside a picture of 32 gives 50 percent, and 85 percent of that is 42.5,
  // which MulDiv rounds to 43.
  return MulDiv(kPictureBulletPercent, MulDiv(fontPixels, 100, pictureHeight), 100);
}

// Builds the label of paragraph index with the label text and installs it when it changed.
void UpdateLabel(TDoc& doc, TPar& par, int32_t index, const TListLevel& level,
                 const std::u16string& labelText, TDocObject* picture) {
  // The label paragraph is created once and reused by later passes. It is laid out with alignment
  // 0 because ShiftLabel does the centring and right alignment itself.
  if (!par.LabelPar) {
    TPar* label = GetPar(&doc);
    label->Flags = pfListLabel;
    label->OwnerPar = &par;
    label->Format = par.Format;
    label->Format[paAlignment] = 0;
    par.LabelPar = label;
  }
  TPar& label = *par.LabelPar;
  label.Index = index;
  TMemory s;
  TMemory b;
  const TCharFormat& defaults = DefaultCharFormat();
  if (!(labelText.empty() && level.Follow == lfNothing)) {
    // The label starts from the character format at the end of the paragraph, without its
    // underline. Bullets also drop the emphasis and spacing attributes below, so that bold text
    // does not change the bullet.
    TCharFormat p = CharFormatAtOffset(doc, index, par.Length());
    p[caUnderline] = 0;
    const bool bullet = IsBulletFormat(level.NumberFormat);
    if (bullet) {
      for (int32_t a : {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps, caAllCaps, caScript, caSpacing, caKerning})
        p[static_cast<size_t>(a)] = 0;
      if (picture) {
        const int32_t size = level.CharFormat[caSize] != kMixed ? level.CharFormat[caSize] : p[caSize];
        label.BulletScaleX = label.BulletScaleY = PictureBulletScale(doc, *picture, size);
      }
    }
    // Attributes the level sets override the paragraph's; a mixed value in the level means it
    // leaves that attribute to the paragraph.
    TCharFormat f = p;
    for (size_t a = 0; a < f.size(); ++a)
      if (level.CharFormat[a] != kMixed) f[a] = level.CharFormat[a];
    if (!labelText.empty()) {
      // Tags are written just for values that differ from the defaults, in a fixed order, so equal
      // labels give equal bytes for the comparison below.
      for (int32_t a = kCharAttrCount - 1; a >= 0; --a)
        if (f[static_cast<size_t>(a)] != defaults[static_cast<size_t>(a)])
          AppendTag(s, static_cast<uint8_t>(a), static_cast<uint32_t>(f[static_cast<size_t>(a)]));
      if (picture) {
        AppendTag(s, tcPicture, picture->Handle());
        b.AppendByte(pcPicture);
      } else {
        AppendText(s, b, labelText);
      }
    }
    if (level.Follow != lfNothing) {
      // The separator has the paragraph's formatting with the label's size.
      for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
        if (a == caSize) continue;
        // The values in force before the separator are the label's, or still the defaults when no
        // label text was written. A tag is needed just where the paragraph's value differs from
        // them.
        const int32_t now = labelText.empty() ? defaults[static_cast<size_t>(a)] : f[static_cast<size_t>(a)];
        if (p[static_cast<size_t>(a)] != now)
          AppendTag(s, static_cast<uint8_t>(a), static_cast<uint32_t>(p[static_cast<size_t>(a)]));
      }
      if (level.Follow == lfSpace) {
        s.AppendByte(32);
        b.AppendByte(32);
      } else {
        AppendTag(s, tcSpecial, pcTab);
        b.AppendByte(pcTab);
      }
    }
  }
  const uint8_t alignment = static_cast<uint8_t>(level.LevelSetting);
  // An unchanged label ends here, before any layout. The indents and tabs are compared as well
  // because they decide where the label and its tab land even when the text is the same.
  if (s.Count() == label.Text.Count() && std::memcmp(s.Data(), label.Text.Data(), static_cast<size_t>(s.Count())) == 0 &&
      label.Format[paFirstIndent] == par.Format[paFirstIndent] &&
      label.Format[paLeftIndent] == par.Format[paLeftIndent] && label.Format[paTabs] == par.Format[paTabs] &&
      label.LabelAlignment == alignment)
    return;
  label.Text.Clear();
  label.Codes.Clear();
  label.Text.AppendMemory(s);
  label.Codes.AppendMemory(b);
  label.Flags = static_cast<uint16_t>((label.Flags & pfListLabel) | pfNormalized);
  label.LabelAlignment = alignment;
  NoteLabelChange(doc, par, index);
  label.LabelShift = 0;
  if (b.Count() == 0) {
    LayOutLabel(label);
    return;
  }
  label.Format[paFirstIndent] = par.Format[paFirstIndent];
  label.Format[paLeftIndent] = par.Format[paLeftIndent];
  label.Format[paTabs] = par.Format[paTabs];
  LayOutLabel(label);
  if (!labelText.empty() && (alignment == 1 || alignment == 2)) ShiftLabel(doc, label, level);
}

// Empties the label of a paragraph that is not numbered.
void EmptyLabel(TDoc& doc, TPar& par, int32_t index) {
  TPar* label = par.LabelPar;
  // An already empty label returns early, so paragraphs outside lists do not trigger repagination
  // on every pass. The label paragraph itself is kept for reuse.
  if (!label || label->Text.Count() == 0) return;
  label->Text.Clear();
  label->Codes.Clear();
  ReleaseLines(*label);
  label->LabelShift = 0;
  NoteLabelChange(doc, par, index);
}

bool IsNumbered(TDoc& doc, const TPar& par, int32_t index) {
  const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(par.Format[paList]));
  if (!list || par.Codes.Count() < 1) return false;
  // The continuation cells of a merged cell take no number, so the count runs on past them.
  return !(par.Format[paTableNesting] > 0 && IsMergedContinuationCell(doc, index));
}

}  // namespace

std::u16string FormatListNumber(TDoc& doc, int32_t par, int32_t number, int32_t format) {
  // The language is looked up on demand, since just formats 5 to 7 need it. The mask keeps the
  // primary language, so regional variants share their words, and an index outside the document
  // means English.
  auto language = [&] {
    if (par < 0 || par >= doc.ParCount()) return kLangEnglish;
    return LanguageAt(doc, par, doc.ParLength(par)) & 0x3FF;
  };
  // The absolute value of INT32_MIN does not fit into 32 bits, so the largest positive value
  // stands in for it.
  const int32_t magnitude = number == INT32_MIN ? INT32_MAX : std::abs(number);
  switch (format) {
    case lnDecimal:
      return Wide(std::to_string(number));
    case lnUpperRoman:
      return Wide(RomanNumeralText(number));
    case lnLowerRoman:
      return Lower(Wide(RomanNumeralText(number)));
    case lnUpperLetter:
      return Wide(LetterNumberText(number));
    case lnLowerLetter:
      return Lower(Wide(LetterNumberText(number)));
    case 5:
      return Wide(OrdinalSuffixText(magnitude, language()));
    case 6:
      return Wide(CardinalWordsText(magnitude, language()));
    case 7:
      return Wide(OrdinalWordsText(magnitude, language()));
    case lnDecimalZero:
      return Wide(number <= 9 ? "0" + std::to_string(number) : std::to_string(number));
    default:
      return u"";
  }
}

std::u16string GetListLevelText(TDoc& doc, const TAutoList& list, int32_t level, TWideStringList* numbers) {
  const bool simple = list.IsSimple();
  const TListLevel& shown = simple ? list.Levels[0] : LevelOf(list, level);
  std::u16string text = shown.Text;
  const int32_t par = doc.Selection->Range(0).Start.Par;
  // Characters 0 to 8 are placeholders whose value is the level they show. Going backwards keeps
  // the positions still to be visited valid and never rescans inserted text; it also means numbers
  // receives its entries from right to left.
  for (size_t k = text.size(); k-- > 0;) {
    const char16_t c = text[k];
    if (c > 8) continue;
    int32_t number;
    int32_t format;
    if (simple) {
      // A simple list has one level, so its samples count up from it: a start value of 1 and level
      // 2 show 3.
      number = list.Levels[0].StartValue + level;
      format = list.Levels[0].NumberFormat;
    } else {
      const TListLevel& placeholder = list.Levels[c];
      number = placeholder.StartValue;
      format = shown.LevelOption2 && placeholder.NumberFormat != lnDecimalZero ? lnDecimal
               : IsBulletFormat(placeholder.NumberFormat)                     ? lnDecimal
                                                                               : placeholder.NumberFormat;
    }
    const std::u16string value = FormatListNumber(doc, par, number, format);
    text.replace(k, 1, value);
    if (numbers) numbers->AddObject(value, reinterpret_cast<void*>(static_cast<intptr_t>(c)));
  }
  return text;
}

void RenumberLists(TDoc& doc) {
  const bool anyLists = doc.Lists.Count() > 0;
  // Keyed by definition, so lists that interleave in the document count independently of each
  // other.
  std::unordered_map<const TAutoList*, TListPassState> states;
  for (int32_t i = 0; i < doc.Lists.Count(); ++i)
    if (TAutoList* list = static_cast<TAutoList*>(doc.Lists.Get(i))) list->NumberedCount = 0;
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    TPar& par = *doc.Par(i);
    if (!anyLists || !IsNumbered(doc, par, i)) {
      // Without any list definition no paragraph is numbered; a label left from an undone
      // list is still emptied.
      EmptyLabel(doc, par, i);
      continue;
    }
    TAutoList& list = *HandleTo<TAutoList>(static_cast<uint32_t>(par.Format[paList]));
    TListPassState& state = states[&list];
    // A simple list numbers all its paragraphs on level 0. Elsewhere a mixed level counts as 0 and
    // values out of range are clamped before they index the level arrays.
    const int32_t e = list.IsSimple() ? 0 : std::clamp(par.Format[paListLevel] == kMixed ? 0 : par.Format[paListLevel], 0, kListLevelCount - 1);
    const TListLevel& v = list.Levels[static_cast<size_t>(e)];
    par.EffectiveListLevel = e;
    par.ListNumber = v.StartValue;
    bool own = false;
    std::u16string label = v.Text;
    for (size_t k = label.size(); k-- > 0;) {
      const char16_t c = label[k];
      if (c > 8) continue;
      int32_t number;
      int32_t format;
      if (static_cast<int32_t>(c) == e) {
        // The paragraph's number is worked out at its first own placeholder and reused for further
        // ones. A level text without such a placeholder leaves ListNumber at the start value.
        if (!own) {
          par.ListNumber = OwnNumber(state, v, e);
          own = true;
        }
        number = par.ListNumber;
        format = v.LevelOption2 && v.NumberFormat != lnDecimalZero ? lnDecimal : v.NumberFormat;
      } else {
        number = OtherNumber(state, list, c);
        format = PlaceholderFormat(v, list.Levels[c]);
      }
      label.replace(k, 1, FormatListNumber(doc, i, number, format));
    }
    TDocObject* picture = HandleTo<TDocObject>(v.PictureBullet);
    // The line break is never shown: it makes the text non-empty, so that UpdateLabel takes its
    // label branch and writes the picture tag instead.
    if (picture) label = u"\n";
    UpdateLabel(doc, par, i, v, label, picture);
    // Entries of an earlier pass are overwritten in place and the list is not shortened, so just
    // the first NumberedCount entries belong to this pass.
    TList& numbered = list.NumberingLists[0];
    if (list.NumberedCount < numbered.Count())
      numbered.Put(list.NumberedCount, &par);
    else
      numbered.Add(&par);
    ++list.NumberedCount;
    // The incremented count serves as the position, which is why the first paragraph of a list
    // gets 1 and not 0.
    state.LastAt[static_cast<size_t>(e)] = list.NumberedCount;
    state.LastNumber[static_cast<size_t>(e)] = par.ListNumber;
  }
  // A pass that runs inside the post actions leaves the selection and caret recorded there as they
  // are.
  if (!doc.Flag(dfPostActionsRunning)) {
    TPostActions& post = doc.CurrentPostActions();
    post.Selection->Assign(*doc.Selection);
    post.Caret = doc.Caret;
  }
  doc.SetFlag(dfListsStale, false);
}

}  // namespace qv
