// The control words of the RTF reader: what each word does to the current character
// format, the target paragraph format, the current section, the row and cell being defined
// and the document's settings. Words are looked up once in a table of actions by their
// index; a word without an action is ignored.
#include <algorithm>
#include <array>

#include "document/model/FontManager.h"
#include "formats/rtf/FormatServices.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/RtfReaderImpl.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

// 31680 twips are 22 inches at 1440 twips to the inch. Row edges, row heights, cell edges and
// paddings are clamped to this span, so later sums of such values stay far from the limits of
// int32_t.
constexpr int32_t kMaxTwips = 31680;

// The order matters in two places. aNone must stay zero, because table slots without a word are
// zero-filled, and the picture actions must stay together from aPicKind to aZoomFit, because
// IsPictureWord tests them as a range. A new picture action belongs between those two.
enum TAction : uint8_t {
  aNone = 0,
  // Text.
  aPar, aSect, aCell, aRow, aLine, aBreak, aTab, aSpecial, aChftn, aByte, aU, aUc, aDeleted,
  // Character formats.
  aFont, aFontSize, aToggle, aStriked, aUl, aUnderline, aUlc, aCs, aCf, aHighlight, aChcbpat,
  aChcfpat, aChshdng, aScript, aCharScale, aExpnd, aExpndTw, aUp, aDn, aKerning, aLang, aPlain,
  // Paragraph formats.
  aParValue, aParConst, aSl, aSlMult, aHyphPar, aAuto, aContextual, aStyle, aOutline, aLs, aIlvl,
  aIntbl, aPard, aTabKind, aTabLeader, aTx, aTb,
  // Sections and pages.
  aPaperW, aPaperH, aLandscape, aMargin, aHeaderY, aFooterY, aMirror, aFacing, aTitlePg,
  aEndnHere, aCols, aColNo, aColW, aColSr, aColSx, aLineBetCol, aSbk, aPgnStarts, aPgnStart,
  aPgnFormat, aSectd, aSectFullSaved,
  // Notes.
  aFtnPos, aFtnFmt, aFtnStart, aFtnRestart, aAftnPos, aAftnFmt, aAftnStart, aAftnRestart, aFtnAlt,
  // Tables.
  aTrowd, aTrleft, aTrrh, aTrgaph, aTrpadd, aTrAlign, aTrhdr, aTrkeep, aTrftswidth, aTrwwidth,
  aTrcbpat, aTrcfpat, aTrshdng, aTrBorder, aClBorder, aBrdrStyle, aBrdrw, aBrdrcf, aClcbpat,
  aClcfpat, aClshdng, aClpad, aClvert, aClvmgf, aClvmrg, aClrltvwdth, aCellx,
  // Document settings.
  aDeftab, aDeflang, aDeflangcoding, aHyphAuto, aHyphCaps, aHyphConsec, aHyphHotz, aViewScale,
  aViewZk, aWidowCtrl, aMac, aRaviziBank, aTblSelType, aWrtTarg, aDskParNr, aDskCharNr, aDate,
  aObjKind, aObjW, aObjH, aListId, aListSimple, aListHybrid, aOverrideStartAt, aLevelStartAt,
  // List levels.
  aLevelNfc, aLevelJc, aLevelFollow, aLevelNoRestart, aLevelLegal, aLevelPicture,
  // Pictures.
  aPicKind, aWmetafile, aPicW, aPicH, aPicWGoal, aPicHGoal, aPicScaleX, aPicScaleY, aZoomFit,
};

// One slot of the lookup table, found by word index. The default contents mean that the word has
// no action, and HandleControlWord then returns without effect.
struct TWordAction {
  uint8_t Action = aNone;
  int32_t Value = 0;
};

// One source row of the table. Value is a constant that lets several words share one action, such
// as the underline kind or the side of a margin. For aParConst it packs two numbers, the attribute
// times 256 plus the value to store, so that value must stay below 256.
struct TWordRow {
  const char* Word;
  uint8_t Action;
  int32_t Value;
};

// clang-format off
constexpr TWordRow kWords[] = {
    {"par", aPar, 0}, {"sect", aSect, 0}, {"cell", aCell, 0}, {"row", aRow, 0},
    {"line", aLine, 0}, {"page", aBreak, pcPageBreak}, {"column", aBreak, pcColumnBreak},
    {"tab", aTab, 0}, {"emdash", aSpecial, pcEmDash}, {"endash", aSpecial, pcEnDash},
    {"chftn", aChftn, 0}, {"bullet", aByte, 149}, {"lquote", aByte, 145}, {"rquote", aByte, 146},
    {"ldblquote", aByte, 147}, {"rdblquote", aByte, 148}, {"u", aU, 0}, {"uc", aUc, 0},
    {"deleted", aDeleted, 0},
    {"f", aFont, 0}, {"fs", aFontSize, 0}, {"b", aToggle, caBold}, {"i", aToggle, caItalic},
    {"strike", aToggle, caStrike}, {"striked", aStriked, 0}, {"ul", aUl, 0},
    {"ulnone", aUnderline, 0}, {"ulw", aUnderline, 2}, {"uldb", aUnderline, 3},
    {"uld", aUnderline, 4}, {"ulth", aUnderline, 6}, {"uldash", aUnderline, 7},
    {"uldashd", aUnderline, 9}, {"uldashdd", aUnderline, 10}, {"ulwave", aUnderline, 11},
    {"ulthd", aUnderline, 20}, {"ulthdash", aUnderline, 23}, {"ulthdashd", aUnderline, 25},
    {"ulthdashdd", aUnderline, 26}, {"ulhwave", aUnderline, 27}, {"ulldash", aUnderline, 39},
    {"ululdbwave", aUnderline, 43}, {"ulthldash", aUnderline, 55}, {"ulc", aUlc, 0},
    {"cs", aCs, 0}, {"scaps", aToggle, caSmallCaps}, {"caps", aToggle, caAllCaps},
    {"shad", aToggle, caShadow}, {"outl", aToggle, caOutline}, {"embo", aToggle, caEmboss},
    {"impr", aToggle, caEngrave}, {"cf", aCf, 0}, {"highlight", aHighlight, 0},
    {"chcbpat", aChcbpat, 0}, {"chcfpat", aChcfpat, 0}, {"chshdng", aChshdng, 0},
    {"super", aScript, 1}, {"sub", aScript, 2}, {"nosupersub", aScript, 0},
    {"charscalex", aCharScale, 0}, {"expnd", aExpnd, 0}, {"expndtw", aExpndTw, 0},
    {"up", aUp, 0}, {"dn", aDn, 0}, {"kerning", aKerning, 0}, {"lang", aLang, 0},
    {"plain", aPlain, 0},
    {"fi", aParValue, paFirstIndent}, {"li", aParValue, paLeftIndent},
    {"ri", aParValue, paRightIndent}, {"sb", aParValue, paSpaceBefore},
    {"sa", aParValue, paSpaceAfter}, {"sl", aSl, 0}, {"slmult", aSlMult, 0},
    {"ql", aParConst, paAlignment * 256 + 0}, {"qc", aParConst, paAlignment * 256 + 1},
    {"qr", aParConst, paAlignment * 256 + 2}, {"qj", aParConst, paAlignment * 256 + 3},
    {"keepn", aParConst, paKeepNext * 256 + 1}, {"keepnoff", aParConst, paKeepNext * 256},
    {"keep", aParConst, paKeepTogether * 256 + 1}, {"keepoff", aParConst, paKeepTogether * 256},
    {"pagebb", aParConst, paPageBreakBefore * 256 + 1},
    {"pagebboff", aParConst, paPageBreakBefore * 256},
    {"widctlpar", aParConst, paWidowControl * 256 + 1},
    {"nowidctlpar", aParConst, paWidowControl * 256}, {"hyphpar", aHyphPar, 0},
    {"sbauto", aAuto, paSpaceBefore}, {"saauto", aAuto, paSpaceAfter},
    {"contextualspace", aContextual, 0}, {"s", aStyle, 0}, {"outlinelevel", aOutline, 0},
    {"ls", aLs, 0}, {"ilvl", aIlvl, 0}, {"intbl", aIntbl, 0}, {"pard", aPard, 0},
    {"tqc", aTabKind, 1}, {"tqr", aTabKind, 2}, {"tqdec", aTabKind, 3}, {"jclisttab", aTabKind, 6},
    {"tldot", aTabLeader, 1}, {"tlhyph", aTabLeader, 2}, {"tlul", aTabLeader, 3},
    {"tx", aTx, 0}, {"tb", aTb, 0},
    {"paperw", aPaperW, 0}, {"pgwsxn", aPaperW, 0}, {"paperh", aPaperH, 0}, {"pghsxn", aPaperH, 0},
    {"landscape", aLandscape, 0}, {"lndscpsxn", aLandscape, 0},
    {"margl", aMargin, 0}, {"marglsxn", aMargin, 0}, {"margr", aMargin, 1},
    {"margrsxn", aMargin, 1}, {"margt", aMargin, 2}, {"margtsxn", aMargin, 2},
    {"margb", aMargin, 3}, {"margbsxn", aMargin, 3}, {"headery", aHeaderY, 0},
    {"footery", aFooterY, 0}, {"margmirror", aMirror, 0}, {"facingp", aFacing, 0},
    {"titlepg", aTitlePg, 0}, {"endnhere", aEndnHere, 0}, {"cols", aCols, 0},
    {"colno", aColNo, 0}, {"colw", aColW, 0}, {"colsr", aColSr, 0}, {"colsx", aColSx, 0},
    {"linebetcol", aLineBetCol, 0}, {"sbknone", aSbk, 0}, {"sbkpage", aSbk, 1},
    {"sbkeven", aSbk, 2}, {"sbkodd", aSbk, 3}, {"pgnstarts", aPgnStarts, 0},
    {"pgncont", aPgnStart, -1}, {"pgnrestart", aPgnStart, 1}, {"pgndec", aPgnFormat, 0},
    {"pgnlcltr", aPgnFormat, 1}, {"pgnucltr", aPgnFormat, 2}, {"pgnlcrm", aPgnFormat, 3},
    {"pgnucrm", aPgnFormat, 4}, {"sectd", aSectd, 0}, {"sectfullsaved", aSectFullSaved, 0},
    {"ftnbj", aFtnPos, 1}, {"ftntj", aFtnPos, 2}, {"sftnbj", aFtnPos, 1}, {"sftntj", aFtnPos, 2},
    {"ftnnar", aFtnFmt, 0}, {"ftnnruc", aFtnFmt, 1}, {"ftnnrlc", aFtnFmt, 2},
    {"ftnnauc", aFtnFmt, 3}, {"ftnnalc", aFtnFmt, 4}, {"ftnnchi", aFtnFmt, 9},
    {"sftnnar", aFtnFmt, 0}, {"sftnnruc", aFtnFmt, 1}, {"sftnnrlc", aFtnFmt, 2},
    {"sftnnauc", aFtnFmt, 3}, {"sftnnalc", aFtnFmt, 4}, {"sftnnchi", aFtnFmt, 9},
    {"ftnstart", aFtnStart, 0}, {"sftnstart", aFtnStart, 0},
    {"ftnrstcont", aFtnRestart, 0}, {"ftnrestart", aFtnRestart, 1}, {"ftnrstpg", aFtnRestart, 2},
    {"sftnrstcont", aFtnRestart, 0}, {"sftnrestart", aFtnRestart, 1},
    {"sftnrstpg", aFtnRestart, 2}, {"aendnotes", aAftnPos, 0}, {"aenddoc", aAftnPos, 3},
    {"aftnnar", aAftnFmt, 0}, {"aftnnruc", aAftnFmt, 1}, {"aftnnrlc", aAftnFmt, 2},
    {"aftnnauc", aAftnFmt, 3}, {"aftnnalc", aAftnFmt, 4}, {"aftnnchi", aAftnFmt, 9},
    {"saftnnar", aAftnFmt, 0}, {"saftnnruc", aAftnFmt, 1}, {"saftnnrlc", aAftnFmt, 2},
    {"saftnnauc", aAftnFmt, 3}, {"saftnnalc", aAftnFmt, 4}, {"saftnnchi", aAftnFmt, 9},
    {"aftnstart", aAftnStart, 0}, {"saftnstart", aAftnStart, 0},
    {"aftnrstcont", aAftnRestart, 0}, {"aftnrestart", aAftnRestart, 1},
    {"saftnrstcont", aAftnRestart, 0}, {"saftnrestart", aAftnRestart, 1}, {"ftnalt", aFtnAlt, 0},
    {"trowd", aTrowd, 0}, {"trleft", aTrleft, 0}, {"trrh", aTrrh, 0}, {"trgaph", aTrgaph, 0},
    {"trpaddl", aTrpadd, 0}, {"trpaddt", aTrpadd, 1}, {"trpaddr", aTrpadd, 2},
    {"trpaddb", aTrpadd, 3}, {"trql", aTrAlign, 0}, {"trqc", aTrAlign, 1}, {"trqr", aTrAlign, 2},
    {"trhdr", aTrhdr, 0}, {"trkeep", aTrkeep, 0}, {"trftswidth", aTrftswidth, 0},
    {"trwwidth", aTrwwidth, 0}, {"trcbpat", aTrcbpat, 0}, {"trcfpat", aTrcfpat, 0},
    {"trshdng", aTrshdng, 0}, {"trbrdrl", aTrBorder, 0}, {"trbrdrt", aTrBorder, 1},
    {"trbrdrr", aTrBorder, 2}, {"trbrdrb", aTrBorder, 3}, {"trbrdrh", aTrBorder, 4},
    {"trbrdrv", aTrBorder, 5}, {"clbrdrl", aClBorder, 0}, {"clbrdrt", aClBorder, 1},
    {"clbrdrr", aClBorder, 2}, {"clbrdrb", aClBorder, 3},
    {"brdrs", aBrdrStyle, 1}, {"brdrth", aBrdrStyle, 2}, {"brdrdb", aBrdrStyle, 3},
    {"brdrhair", aBrdrStyle, 5}, {"brdrdot", aBrdrStyle, 6}, {"brdrdash", aBrdrStyle, 7},
    {"brdrdashd", aBrdrStyle, 8}, {"brdrdashdd", aBrdrStyle, 9}, {"brdrtriple", aBrdrStyle, 10},
    {"brdrtnthsg", aBrdrStyle, 11}, {"brdrthtnsg", aBrdrStyle, 12},
    {"brdrtnthtnsg", aBrdrStyle, 13}, {"brdrtnthmg", aBrdrStyle, 14},
    {"brdrthtnmg", aBrdrStyle, 15}, {"brdrtnthtnmg", aBrdrStyle, 16},
    {"brdrtnthlg", aBrdrStyle, 17}, {"brdrthtnlg", aBrdrStyle, 18},
    {"brdrtnthtnlg", aBrdrStyle, 19}, {"brdrwavy", aBrdrStyle, 20},
    {"brdrwavydb", aBrdrStyle, 21}, {"brdrdashsm", aBrdrStyle, 22},
    {"brdrdashdotstr", aBrdrStyle, 23}, {"brdremboss", aBrdrStyle, 24},
    {"brdrengrave", aBrdrStyle, 25}, {"brdroutset", aBrdrStyle, 26}, {"brdrinset", aBrdrStyle, 27},
    {"brdrnone", aBrdrStyle, kBorderNone}, {"brdrw", aBrdrw, 0}, {"brdrcf", aBrdrcf, 0},
    {"clcbpat", aClcbpat, 0}, {"clcfpat", aClcfpat, 0}, {"clshdng", aClshdng, 0},
    // Cell paddings in the common writers' convention: \clpadt left, \clpadl top.
    {"clpadt", aClpad, 0}, {"clpadl", aClpad, 1}, {"clpadr", aClpad, 2}, {"clpadb", aClpad, 3},
    {"clvertalt", aClvert, 0}, {"clvertalc", aClvert, 1}, {"clvertalb", aClvert, 2},
    {"clvmgf", aClvmgf, 0}, {"clvmrg", aClvmrg, 0}, {"clrltvwdth", aClrltvwdth, 0},
    {"cellx", aCellx, 0},
    {"deftab", aDeftab, 0}, {"deflang", aDeflang, 0}, {"deflangcoding", aDeflangcoding, 0},
    {"hyphauto", aHyphAuto, 0}, {"hyphcaps", aHyphCaps, 0}, {"hyphconsec", aHyphConsec, 0},
    {"hyphhotz", aHyphHotz, 0}, {"viewscale", aViewScale, 0}, {"viewzk", aViewZk, 0},
    {"widowctrl", aWidowCtrl, 0}, {"mac", aMac, 0}, {"ravizibank", aRaviziBank, 0},
    {"tblseltype", aTblSelType, 0}, {"wrttarg", aWrtTarg, 0}, {"wrttargrelto", aWrtTarg, 1},
    {"wrttargtype", aWrtTarg, 2}, {"dskparnr", aDskParNr, 0}, {"dskcharnr", aDskCharNr, 0},
    {"yr", aDate, 0}, {"mo", aDate, 1}, {"dy", aDate, 2}, {"hr", aDate, 3}, {"min", aDate, 4},
    {"sec", aDate, 5}, {"objemb", aObjKind, 1}, {"objlink", aObjKind, 2},
    {"objautlink", aObjKind, 3}, {"objhtml", aObjKind, 4}, {"objocx", aObjKind, 5},
    {"objw", aObjW, 0}, {"objh", aObjH, 0}, {"listid", aListId, 0}, {"listsimple", aListSimple, 0},
    {"listhybrid", aListHybrid, 0}, {"listoverridestartat", aOverrideStartAt, 0},
    {"levelstartat", aLevelStartAt, 0}, {"levelnfc", aLevelNfc, 0}, {"leveljc", aLevelJc, 0},
    {"levelfollow", aLevelFollow, 0}, {"levelnorestart", aLevelNoRestart, 0},
    {"levellegal", aLevelLegal, 0}, {"levelpicture", aLevelPicture, 0},
    {"emfblip", aPicKind, rpEmf}, {"wmetafile", aWmetafile, 0}, {"jpegblip", aPicKind, rpJpeg},
    {"pngblip", aPicKind, rpPng}, {"picw", aPicW, 0}, {"pich", aPicH, 0},
    {"picwgoal", aPicWGoal, 0}, {"pichgoal", aPicHGoal, 0}, {"picscalex", aPicScaleX, 0},
    {"picscaley", aPicScaleY, 0}, {"zoomtofitpage", aZoomFit, 0},
};
// clang-format on

const std::array<TWordAction, kRtfWordCount>& Actions() {
  // The table is built on the first call and kept for the rest of the program. Initialization of a
  // local static happens once even when several threads arrive together, and the table is const
  // afterwards.
  static const std::array<TWordAction, kRtfWordCount> table = [] {
    std::array<TWordAction, kRtfWordCount> t{};
    for (const TWordRow& row : kWords) {
      const int32_t index = LookupControlWord(row.Word);
      // A spelling that the dialect does not know gives a negative index and its row is dropped
      // without notice, so a new row works only if LookupControlWord knows the word. If two rows
      // named the same word, the later one would replace the earlier.
      if (index >= 0) t[static_cast<size_t>(index)] = TWordAction{row.Action, row.Value};
    }
    return t;
  }();
  return table;
}

// The words a list level takes: character and paragraph formats, tabs and level words.
bool IsLevelAction(uint8_t a) {
  // HandleControlWord asks this before it dispatches a word inside a list level. A word meant to
  // work in levels therefore needs an entry here as well as its case in the switch. Words such as
  // \cs, \lang, \highlight, \s and \pard are not listed and do nothing there.
  switch (a) {
    case aFont: case aFontSize: case aToggle: case aStriked: case aUl: case aUnderline:
    case aUlc: case aCf: case aScript: case aCharScale: case aExpnd: case aExpndTw: case aUp:
    case aDn: case aKerning: case aPlain: case aParValue: case aParConst: case aSl:
    case aSlMult: case aHyphPar: case aTabKind: case aTabLeader: case aTx: case aTb:
    case aLevelStartAt: case aLevelNfc: case aLevelJc: case aLevelFollow: case aLevelNoRestart:
    case aLevelLegal: case aLevelPicture: case aOverrideStartAt:
      return true;
    default:
      return false;
  }
}

// The fixed int32_t signature lets callers mix parameters and constants, where std::clamp would
// have to deduce one common type. As with std::clamp, lo must not exceed hi.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return std::clamp(v, lo, hi);
}

}  // namespace

// The bounds test comes first because unknown words carry a negative index, which must not reach
// the array. The action is then compared with the ends of the picture block in TAction.
bool IsPictureWord(int32_t index) {
  if (index < 0 || index >= kRtfWordCount) return false;
  const uint8_t a = Actions()[static_cast<size_t>(index)].Action;
  return a >= aPicKind && a <= aZoomFit;
}

bool IsObjectWord(int32_t index) {
  if (index < 0 || index >= kRtfWordCount) return false;
  const uint8_t a = Actions()[static_cast<size_t>(index)].Action;
  return a == aObjKind || a == aObjW || a == aObjH;
}

// Chooses where character words go: a style being defined comes first, then a list level, then the
// running format of the text. SetCharAttr and CharWordPlain compare the address of the result with
// cf_ to learn whether the change must also be written into the text as a tag.
TCharFormat& TRtfReader::TargetChar() {
  if (style_) return style_->CharDiff;
  if (level_) return level_->CharFormat;
  return cf_;
}

// Follows the same order of choice as TargetChar, but ends at the paragraph being read. Paragraph
// attributes are stored there directly and need no tag, so a later word simply overwrites an
// earlier one.
TParFormat& TRtfReader::TargetPar() {
  if (style_) return style_->ParDiff;
  if (level_) return level_->ParFormat;
  return ctx_.CurrentParagraph->Format;
}

// Tells SetCharAttr to drop a value that the current character style already gives. It applies
// only while rfTocResult is set and only to a style named "Hyperlink", compared without regard to
// case, so the look of the link stays with the style and is not repeated as direct formatting.
bool TRtfReader::IsHyperlinkStyleValue(int32_t attr, int32_t value) {
  if (!(flags_ & rfTocResult) || !ctx_.ReaderStyles) return false;
  // These three attributes are never treated as coming from the style, so a change to them is
  // still written to the text.
  if (attr == caCharStyle || attr == caHighlight || attr == caLanguage) return false;
  const int32_t number = cf_[caCharStyle];
  const TStyleList& styles = *ctx_.ReaderStyles;
  // The search runs from the end, so of several styles with the same character style number the
  // last one decides. The first match ends the search, even when its name or its value does not
  // fit.
  for (int32_t i = styles.Count() - 1; i >= 0; --i) {
    const TStyle& s = styles[i];
    if (s.CharStyleNumber != number) continue;
    return ComparePCharNoCase(s.Name.c_str(), "Hyperlink") == 0 && s.CharDiff[static_cast<size_t>(attr)] == value;
  }
  return false;
}

// The common path for a change of one character attribute. In a style or a level the value is just
// stored; in running text it is stored in cf_ and also appended as a tag, which keeps cf_ equal to
// the format in force at the end of the text.
void TRtfReader::SetCharAttr(int32_t attr, int32_t value) {
  TCharFormat& target = TargetChar();
  const auto i = static_cast<size_t>(attr);
  if (&target != &cf_) {
    target[i] = value;
    return;
  }
  // A value that is already in force writes no tag, so repeated words do not make the text grow. A
  // value left to the hyperlink style is not stored in cf_ either.
  if (cf_[i] == value || IsHyperlinkStyleValue(attr, value)) return;
  cf_[i] = value;
  AppendTagOnly(static_cast<uint8_t>(attr), static_cast<uint32_t>(value));
}

void TRtfReader::SetToggle(int32_t attr, int32_t value) {
  SetCharAttr(attr, value);
}

// Indexes outside the color table, negative ones included, give the automatic color. With three
// colors read, \cf2 takes the last one and \cf3 gives kAutoColor; before a color table is read,
// every index does.
int32_t TRtfReader::ColorAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= colors_.size()) return kAutoColor;
  return colors_[static_cast<size_t>(index)];
}

void TRtfReader::CharWordPlain() {
  const TCharFormat& defaults = ctx_.DefaultCharFormat;
  // The loop covers the attributes numbered below caLanguage and relies on that numbering; an
  // attribute placed after caLanguage would not be reset by \plain. The font comes from deffFont_
  // when that is set and from the default format otherwise.
  for (int32_t a = 0; a < caLanguage; ++a)
    SetCharAttr(a, a == caFont && deffFont_ >= 0 ? deffFont_ : defaults[static_cast<size_t>(a)]);
  TCharFormat& target = TargetChar();
  // The language comes from the document's default format, which \deflang changes, and not from
  // the context's defaults used above. It bypasses SetCharAttr, so in running text its tag is
  // written even when the language stays the same.
  const int32_t language = doc_.DefaultCharFormat[caLanguage];
  target[caLanguage] = language;
  if (&target == &cf_) AppendTagOnly(caLanguage, static_cast<uint32_t>(language));
}

// Joins the position from \tx with the kind and leader that earlier words left pending. For
// example \tqr\tldot\tx5000 adds a stop at 5000 with kind 2 and leader 1. Both are then cleared,
// so the next plain \tx gets kind 0 and no leader.
void TRtfReader::AddPendingTab(int32_t position) {
  // Kind 6, set by \jclisttab, adds no tab stop, but the pending state is still cleared below so
  // that it cannot reach the next \tx.
  if (ctx_.PendingTabKind != 6 && ctx_.ReaderTabs)
    ctx_.ReaderTabs->Add(PackTabStop(position, ctx_.PendingTabKind, ctx_.PendingTabLeader));
  ctx_.PendingTabKind = 0;
  ctx_.PendingTabLeader = 0;
}

// The section being read is the last one in the list, because SectionBreak appends the new section
// at once. The document must have at least one section before any section word is handled.
TSection& TRtfReader::CurrentSection() const {
  return *doc_.SectionAt(doc_.SectionCount() - 1);
}

bool TRtfReader::OutsideTables() const {
  return ctx_.CurrentParagraph->Format[paTableNesting] == 0 && !doc_.Flag(dfPasteIntoTable);
}

// Writes only the mark. The caller must go on with NewParagraph, as \par, SectionBreak and
// CellMark do, or the following text would land behind the mark in the same paragraph.
void TRtfReader::ParagraphMark() {
  AppendSpecial(pcParMark);
}

void TRtfReader::SectionBreak() {
  // Sections divide the main text only: in a note or a header/footer the word ends a
  // paragraph.
  if (OutsideTables() && !doc_.Flag(dfPasteOutsideMain) && storyDepth_ == 0) {
    // The limit is tested before anything is written, so the exception leaves no section mark
    // without a section to follow it.
    if (doc_.SectionCount() >= kRtfMaxSections) throw Exception("The document has too many sections.");
    TSection& current = CurrentSection();
    TPar& par = *ctx_.CurrentParagraph;
    // The tag carries the handle of the section that ends here, so it must be written before the
    // new section is added and CurrentSection moves on. The tag in the text and the byte in the
    // codes belong together and are appended as a pair.
    AppendTag(par.Text, tcSectionBreak, current.Handle());
    par.Codes.AppendByte(pcSectionBreak);
    auto* next = new TSection(&doc_);
    // The new section starts with the format of the one before it, so settings carry over unless
    // \sectd or single words change them.
    next->AssignFormat(current);
    doc_.Sections.Add(next);
    // Column words now start afresh: until the next \colno, \colw and \colsr address the first
    // column of the new section.
    column_ = 0;
  } else {
    ParagraphMark();
  }
  NewParagraph();
}

void TRtfReader::CellMark() {
  // Without tables, or when the row already holds kMaxCells cells, the word ends an ordinary
  // paragraph and the cell count stays as it is. The text of surplus cells is thus kept, inside
  // the last place the row has.
  if (doc_.Flag(dfNoTables) || cellCount_ >= kMaxCells) {
    ParagraphMark();
  } else {
    TPar& par = *ctx_.CurrentParagraph;
    AppendTag(par.Text, tcCellEnd, 0);
    par.Codes.AppendByte(pcCellEnd);
    ++cellCount_;
    doc_.SetFlag(dfHasTables, true);
  }
  NewParagraph();
}

void TRtfReader::RowEnd() {
  // This return must come before the loop that fills up the row. With dfNoTables set CellMark does
  // not raise cellCount_, so a row with defined cells would keep that loop running forever.
  // Otherwise the loop ends, since aCellx admits no more than kMaxCells definitions.
  if (doc_.Flag(dfNoTables)) return;
  while (cellCount_ < row_->CellCount) CellMark();
  // The row may hold more cell marks than \cellx definitions. Each missing definition is created
  // with default properties and a width of 720 twips, half an inch, so that every counted cell has
  // an edge.
  for (int32_t i = row_->CellCount; i < cellCount_ && i < kMaxCells; ++i) {
    TTableCell& cell = row_->Cells[static_cast<size_t>(i)];
    InitCell(cell);
    const int32_t left = row_->CellLeft(i);
    // An unset left edge counts as 0. The sum is made in 64 bits and capped: a left edge of 4000
    // gives 4720, while 31500 gives 31680 and not 32220.
    cell.RightEdge = static_cast<int32_t>(std::min<int64_t>(int64_t{left == kMixed ? 0 : left} + 720, kMaxTwips));
    // The count is raised on each pass, so the cell just made belongs to the row before the left
    // edge of the next one is asked for.
    row_->CellCount = i + 1;
  }
  if (++rowCount_ > kRtfMaxRows) throw Exception("The document has too many table rows.");
  TPar& par = *ctx_.CurrentParagraph;
  // The handle must go into the tag while row_ still holds the finished row. Only then is the row
  // added to the document and released, after which row_ works on the next definition.
  AppendTag(par.Text, tcRowEnd, row_->Handle());
  par.Codes.AppendByte(pcRowEnd);
  doc_.SetFlag(dfHasTables, true);
  doc_.TableRows.Add(&row_.Row());
  row_.Release();
  // A border still selected lies in the row that ended, and border words change it there:
  // the next definition is copied now, before they can.
  if (border_) row_.Row();
  cellCount_ = 0;
  NewParagraph();
}

// Starts a definition from nothing, as \trowd asks. The border selection has to go too, because it
// may point into the row that was just dropped.
void TRtfReader::NewRowDefinition() {
  row_.Reset();
  SelectBorder(nullptr);
}

void TRtfReader::InitCell(TTableCell& cell) const {
  InitCellProperties(cell);
}

// Begins a new border, or none with nullptr, in which case the border words are ignored. The
// cleared flags let the first style, the first width and the first color after the selection
// count; later ones are ignored until another border is selected.
void TRtfReader::SelectBorder(TTableBorder* border) {
  border_ = border;
  borderStyleTaken_ = borderWidthTaken_ = borderColorTaken_ = false;
}

// Each entry of the map pairs the list's position in the document with the list itself; the
// position serves the two methods below when they decide which list keeps a number.
TAutoList* TRtfReader::FindDocumentList(int32_t overrideNumber) const {
  const auto it = listByOverride_.find(overrideNumber);
  return it == listByOverride_.end() ? nullptr : it->second.second;
}

void TRtfReader::AddDocumentList(TAutoList* list) {
  doc_.Lists.Add(list);
  // A later list with the same ListId takes the place of the earlier one in this lookup, while
  // both stay in the document.
  documentListById_[list->ListId] = list;
  const int32_t index = doc_.Lists.Count() - 1;
  for (int32_t number : list->OverrideNumbers) {
    auto& entry = listByOverride_[number];
    // When several lists claim one override number, the one placed last in the document wins. A
    // list just added has the highest position, so here it takes over all its numbers.
    if (!entry.second || entry.first <= index) entry = {index, list};
  }
}

void TRtfReader::AddOverrideNumber(TAutoList* list, int32_t number) {
  list->OverrideNumbers.push_back(number);
  // The position has to be searched because the list may have been added long before. If list 2
  // asks for a number that list 4 holds, list 4 keeps it. A list that is not in the document gets
  // -1 and displaces no list that is in it.
  int32_t index = doc_.Lists.Count() - 1;
  while (index >= 0 && doc_.Lists.Get(index) != list) --index;
  auto& entry = listByOverride_[number];
  if (!entry.second || entry.first <= index) entry = {index, list};
}

// Works in stages: words outside the dialect, the filter for list levels, a first switch for text
// and for character and paragraph formats, then level words, and last a switch for sections,
// tables, settings and pictures. The first switch serves styles and levels as well; the last is
// reached only when neither is being defined.
void TRtfReader::HandleControlWord(const TRtfToken& word) {
  if (word.Index < 0) {
    // \deff is no word of the dialect, but other writers name their default font with it.
    const std::string_view letters(word.Letters, static_cast<size_t>(word.LetterCount));
    // Only the number is noted here. It is ignored inside a list level or a style, and a negative
    // number is no font number.
    if (letters == "deff" && !level_ && !(flags_ & rfStyle) && word.Param >= 0)
      deffNumber_ = word.Param;
    // \fldlock, another word from outside the dialect, keeps the field's result as it is.
    if (letters == "fldlock" && fieldDepth_ > 0 && !(flags_ & rfFieldInstruction))
      fieldLocked_ = word.ParamOrOne() != 0;
    return;
  }
  const TWordAction& action = Actions()[static_cast<size_t>(word.Index)];
  if (action.Action == aNone) return;
  if (level_ && !IsLevelAction(action.Action)) return;

  const int32_t n = word.Param;
  const int32_t v = action.Value;
  // These three flags hold back text, not formats. While text is skipped, character words still
  // update the running format, so the text after the skipped part appears with the right one.
  const bool skip = (flags_ & rfSkipText) != 0;
  const bool instruction = (flags_ & rfFieldInstruction) != 0;
  const bool defining = (flags_ & rfStyle) != 0;
  switch (action.Action) {
    // ---- Text ----
    case aPar:
      if (skip || instruction || defining) return;
      ParagraphMark();
      NewParagraph();
      return;
    case aSect:
      if (instruction || defining) return;
      SectionBreak();
      return;
    case aCell:
      if (skip || instruction || defining) return;
      CellMark();
      return;
    case aRow:
      if (skip || instruction || defining) return;
      RowEnd();
      return;
    case aLine:
      if (!skip && !defining) AppendSpecial(pcLineBreak);
      return;
    case aBreak:
      if (skip || instruction || defining) return;
      // Page and column breaks exist only outside tables and where dfPasteOutsideMain is not set.
      // Elsewhere the word still separates the text, but as a line break.
      AppendSpecial(OutsideTables() && !doc_.Flag(dfPasteOutsideMain) ? static_cast<uint8_t>(v)
                                                                      : static_cast<uint8_t>(pcLineBreak));
      return;
    case aTab:
      if (!skip && !defining) AppendSpecial(pcTab);
      return;
    case aSpecial:
      if (!skip && !defining) AppendSpecial(static_cast<uint8_t>(v));
      return;
    case aChftn:
      if (!defining) AppendSpecial(pcNoteMark);
      return;
    case aByte:
      if (!skip && !defining) {
        const auto byte = static_cast<uint8_t>(v);
        // The table gives these characters as Windows-1252 bytes, for example 149 for \bullet, so
        // they go in as ordinary text bytes and not as special codes.
        AppendRun(&byte, 1);
      }
      return;
    case aU: {
      if (skip) {
        SkipUnicodeFallback();
        return;
      }
      uint32_t page = 0;
      char16_t wide = 0;
      // The call comes before the test for a style definition, so the character is read in both
      // cases. It gives a code page with the byte, or page 0 when only the UTF-16 value can be
      // used.
      const uint8_t byte = ReadUnicodeChar(n, page, wide);
      if (defining) return;
      if (page == 0) {
        const uint8_t special = SpecialCharCode(wide);
        // A character from the file may become a special code only if the code can stand alone.
        // Section, cell and row ends need a tag written beside them, and pictures, objects and
        // UTF-16 codes are not made from a plain character either, so all of these fall through to
        // AppendUtf16. The value 255 stands for no special code.
        if (special != 255 && special >= pcParMark && special <= pcQuarterEmSpace &&
            special != pcSectionBreak && special != pcCellEnd && special != pcRowEnd &&
            special != pcPicture && special != pcObject && special != pcUtf16)
          AppendSpecial(special);
        else
          AppendUtf16(wide);
        return;
      }
      // A byte of another code page needs a registration of the font in that character
      // set; without one the byte would show as another character: the character is kept
      // as UTF-16.
      const int32_t font = cf_[caFont];
      if (static_cast<int32_t>(page) != CodePageOfCurrentFont()) {
        TFontManager* fonts = FontManager();
        // The same typeface is looked up in the character set of the byte's code page. A missing
        // font manager or a font number outside its registrations gives -1, just as a failed
        // lookup does.
        const int32_t other =
            fonts && font >= 0 && font < fonts->RegistrationCount()
                ? fonts->RegisteredFontWithCharset(fonts->FaceId(font), CodePageToCharset(page))
                : -1;
        if (other < 0) {
          AppendUtf16(wide);
          return;
        }
        // The font is switched for this one byte and switched back at once. cf_ is left alone on
        // purpose: after the second tag the text is again in the font that cf_ names, so later
        // comparisons in SetCharAttr stay right.
        AppendTagOnly(caFont, static_cast<uint32_t>(other));
        AppendByteChar(byte);
        AppendTagOnly(caFont, static_cast<uint32_t>(font));
      } else {
        AppendByteChar(byte);
      }
      return;
    }
    case aUc:
      unicodeSkip_ = Clamp(n, 0, 1000);
      return;
    case aDeleted:
      // Only the low byte of the parameter counts, so 0 and also 256 end the skipping.
      if ((word.ParamOrOne() & 0xFF) != 0)
        flags_ |= rfSkipText;
      else
        flags_ &= static_cast<uint16_t>(~rfSkipText);
      return;

    // ---- Character formats ----
    case aFont:
      SetCharAttr(caFont, FindFontByNumber(n));
      return;
    case aFontSize:
      // The parameter is in half points and is stored unchanged, so \fs24 means 12 points. A size
      // outside 2 to 2000 leaves the current one in force.
      if (n >= 2 && n <= 2000) SetCharAttr(caSize, n);
      return;
    case aToggle:
      SetToggle(v, word.ParamOrOne());
      return;
    case aStriked:
      SetCharAttr(caDoubleStrike, n != 0 ? 1 : 0);
      return;
    case aUl:
      SetCharAttr(caUnderline, word.ParamOrOne() != 0 ? 1 : 0);
      return;
    case aUnderline:
      SetCharAttr(caUnderline, v);
      return;
    case aUlc:
      SetCharAttr(caUnderlineColor, ColorAt(n));
      return;
    case aCs:
      SetCharAttr(caCharStyle, n);
      return;
    case aCf:
      SetCharAttr(caColor, ColorAt(n));
      return;
    case aHighlight:
      SetCharAttr(caHighlight, ColorAt(n));
      return;
    case aChcbpat:
      // The background becomes a highlight only if no shading and no pattern color were given
      // before it, so the order of the words matters: after \chshdng1000 a following \chcbpat3
      // changes nothing.
      if (chshdng_ == 0 && chcfpat_ == kAutoColor) SetCharAttr(caHighlight, ColorAt(n));
      return;
    case aChcfpat:
      chcfpat_ = ColorAt(n);
      return;
    case aChshdng:
      chshdng_ = n;
      return;
    case aScript:
      SetCharAttr(caScript, v);
      return;
    case aCharScale:
      if (n >= 1 && n <= 600) SetCharAttr(caHorzScale, n);
      return;
    case aExpnd:
      // \expnd counts quarter points and the attribute holds twips, 5 to a quarter point, so
      // \expnd4 equals \expndtw20. The product is made in 64 bits and then limited, since the
      // parameter can be any int32_t.
      SetCharAttr(caSpacing, Saturate32(int64_t{n} * 5));
      return;
    case aExpndTw:
      SetCharAttr(caSpacing, n);
      return;
    case aUp:
      SetCharAttr(caVertOffset, Saturate32(int64_t{n} / 2));
      return;
    case aDn:
      SetCharAttr(caVertOffset, Saturate32(-(int64_t{n} / 2)));
      return;
    case aKerning:
      SetCharAttr(caKerning, n);
      return;
    case aLang:
      SetCharAttr(caLanguage, MapWordLanguageId(n));
      return;
    case aPlain:
      CharWordPlain();
      return;

    // ---- Paragraph formats ----
    case aParValue:
      TargetPar()[static_cast<size_t>(v)] = n;
      return;
    case aParConst:
      // Takes apart the packed table value. For \qc it is paAlignment * 256 + 1, so the division
      // gives the attribute paAlignment and the remainder the value 1.
      TargetPar()[static_cast<size_t>(v / 256)] = v % 256;
      return;
    case aSl: {
      TParFormat& p = TargetPar();
      // Both 0 and 1000 are read as single spacing of 240 twips. The multiple is cleared, so
      // \slmult takes effect only when it follows \sl.
      p[paLineSpacing] = (n == 0 || n == 1000) ? 240 : n;
      p[paMultiple] = 0;
      return;
    }
    case aSlMult: {
      TParFormat& p = TargetPar();
      p[paMultiple] = n;
      // Negative spacing means an exact line height, which cannot be a multiple: \sl-240\slmult1
      // ends with paMultiple 0. The unset marker kMixed is left out of this test because it is not
      // a spacing at all.
      if (p[paLineSpacing] != kMixed && p[paLineSpacing] < 0) p[paMultiple] = 0;
      return;
    }
    case aHyphPar:
      // The attribute says the opposite of the word, so the low bit is flipped: \hyphpar stores 0
      // and \hyphpar0 stores 1.
      TargetPar()[paNoHyphenate] = (word.ParamOrOne() & 0x7F) ^ 1;
      return;
    case aAuto: {
      TParFormat& p = TargetPar();
      const auto i = static_cast<size_t>(v);
      // The value -20 marks automatic spacing in the same attribute that \sb or \sa fills.
      // Switching it off clears only that marker, so after \sb120\sbauto0 the 120 remains.
      if (n == 1)
        p[i] = -20;
      else if (p[i] == -20)
        p[i] = 0;
      return;
    }
    case aContextual:
      TargetPar()[paNoSpaceSameStyle] = word.ParamOrOne();
      return;
    case aStyle:
      // A style keeps the number as the file gives it. For a paragraph the number is translated to
      // the document's own through a map, which is built at the first use and kept.
      if (defining && style_)
        style_->ParDiff[paStyle] = n;
      else if (doc_.Styles)
      {
        if (!styleNumbers_) styleNumbers_ = std::make_unique<TStyleNumberMap>(*doc_.Styles);
        TargetPar()[paStyle] = styleNumbers_->Find(n);
      }
      return;
    case aOutline:
      TargetPar()[paOutlineLevel] = (n < 0 || n > 9) ? 9 : n;
      return;
    case aLs:
      // The number has three uses. In a list override it names the override, at least 1; in a
      // style it is stored as read; in a paragraph or level target it is replaced by the handle of
      // the list found for it. An unknown number leaves the paragraph's list unchanged.
      if (flags_ & rfListOverride) {
        overrideNumber_ = std::max(1, n);
      } else if (defining && style_) {
        style_->ParDiff[paList] = n;
      } else if (TAutoList* list = FindDocumentList(n)) {
        TargetPar()[paList] = static_cast<int32_t>(list->Handle());
      }
      return;
    case aIlvl:
      TargetPar()[paListLevel] = Clamp(n, 0, 8);
      return;
    case aIntbl:
      // This word writes to the current paragraph and not to TargetPar, so a style definition must
      // be turned away first or it would put the surrounding paragraph into a table.
      if (defining || doc_.Flag(dfNoTables)) return;
      ctx_.CurrentParagraph->Format[paTableNesting] = 1;
      doc_.SetFlag(dfHasTables, true);
      return;
    case aPard: {
      TParFormat& p = TargetPar();
      // The style number is saved before the defaults overwrite it, because a style definition
      // must not lose its own number to \pard. Elsewhere the paragraph goes back to the default
      // style. The widow setting follows \widowctrl, and the tab stops collected so far are
      // dropped.
      const int32_t styleNumber = p[paStyle];
      p = ctx_.DefaultParFormat;
      p[paWidowControl] = widowDefault_ ? 1 : 0;
      if (defining) p[paStyle] = styleNumber;
      if (ctx_.ReaderTabs) ctx_.ReaderTabs->Clear();
      return;
    }
    case aTabKind:
      ctx_.PendingTabKind = static_cast<uint8_t>(v);
      return;
    case aTabLeader:
      ctx_.PendingTabLeader = static_cast<uint8_t>(v);
      return;
    case aTx:
      AddPendingTab(n);
      return;
    case aTb:
      // A bar tab takes neither the pending kind nor the leader and does not clear them: in
      // \tqr\tb3000\tx5000 the stop at 5000 still gets kind 2.
      if (ctx_.ReaderTabs) ctx_.ReaderTabs->Add(PackTabStop(n, tkBar, 0));
      return;
    default:
      break;
  }
  if (level_ || defining) {
    // Level words; every other word has no effect on a style or a level.
    if (!level_) return;
    switch (action.Action) {
      case aLevelStartAt:
        level_->StartValue = n;
        return;
      case aOverrideStartAt:
        // This case is needed here as well as in the last switch, since inside a level control
        // never gets that far.
        if (flags_ & rfListOverride) flags_ |= rfOverrideStartAt;
        return;
      case aLevelNfc:
        level_->NumberFormat = n;
        return;
      case aLevelJc:
        level_->LevelSetting = Clamp(n, 0, 2);
        return;
      case aLevelFollow:
        level_->Follow = static_cast<uint8_t>(Clamp(n, 0, 2));
        return;
      case aLevelNoRestart:
        level_->LevelOption1 = word.ParamOrOne() != 0 ? 1 : 0;
        return;
      case aLevelLegal:
        level_->LevelOption2 = word.ParamOrOne() != 0 ? 1 : 0;
        return;
      case aLevelPicture:
        // When the picture is already loaded the level takes its handle. Otherwise the index
        // itself is kept and marked as present, so the reference is not lost. Negative indexes are
        // ignored.
        if (n >= 0 && static_cast<size_t>(n) < listPictures_.size()) {
          level_->PictureBullet = listPictures_[static_cast<size_t>(n)]->Handle();
        } else if (n >= 0) {
          level_->HasPictureIndex = 1;
          level_->PictureIndex = n;
        }
        return;
      default:
        return;
    }
  }
  TSection& section = CurrentSection();
  // A reference into the section, not a copy: when \sectd resets the section, the values it then
  // restores through page land in the same object.
  TPageSetup& page = section.PageSetup;
  switch (action.Action) {
    // ---- Sections and pages ----
    case aPaperW:
      page.PageWidth = n;
      section.OwnPageSettings = 1;
      return;
    case aPaperH:
      page.PageHeight = n;
      section.OwnPageSettings = 1;
      return;
    case aLandscape:
      page.Landscape = 1;
      return;
    // The table numbers the sides 0 left, 1 right, 2 top and 3 bottom. The document word and its
    // section form share one action, so \margl ahead of the first \sect sets the first section,
    // from which \sectd later copies the margins.
    case aMargin:
      (v == 0 ? page.MarginLeft : v == 1 ? page.MarginRight : v == 2 ? page.MarginTop : page.MarginBottom) = n;
      section.OwnPageSettings = 1;
      return;
    case aHeaderY:
      page.HeaderDistance = n;
      return;
    case aFooterY:
      page.FooterDistance = n;
      return;
    case aMirror:
      // Mirrored margins and facing pages are taken only while there is a single section. Later
      // sections inherit them through AssignFormat, and \sectd preserves them.
      if (doc_.SectionCount() == 1) page.MirrorMargins = 1;
      return;
    case aFacing:
      if (doc_.SectionCount() == 1) page.OddEvenHeaders = 1;
      return;
    case aTitlePg:
      page.TitlePage = 1;
      return;
    case aEndnHere:
      page.SuppressEndnotes = 0;
      return;
    case aCols:
      // The count stays between 1 and kMaxColumns. \colno uses it as its upper limit, so the lower
      // bound of 1 also keeps that clamp valid.
      section.Format.ColumnCount = Clamp(n, 1, kMaxColumns);
      return;
    case aColNo:
      // \cols has to come first, since a column above the current count is pulled back to it. The
      // number counts from 1: after \cols3\colno2 the widths go to index 1 of the array.
      column_ = Clamp(n, 1, section.Format.ColumnCount);
      return;
    case aColW:
    case aColSr: {
      // Without a preceding \colno column_ is 0, and the first column is meant. Any width or gap
      // given for a single column also ends equal widths.
      const auto i = static_cast<size_t>(std::max(column_ - 1, 0));
      (action.Action == aColW ? section.Format.Columns[i].Width : section.Format.Columns[i].SpaceAfter) = n;
      section.Format.EqualWidths = 0;
      return;
    }
    case aColSx:
      section.Format.ColumnSpacing = n;
      return;
    case aLineBetCol:
      section.Format.LineBetween = 1;
      return;
    case aSbk:
      // The word tells how the current section begins, but the break is stored with the section
      // before it, whose end it describes. In the first section there is none, and the word is
      // ignored.
      if (doc_.SectionCount() > 1)
        doc_.SectionAt(doc_.SectionCount() - 2)->Format.BreakKind = static_cast<uint8_t>(v);
      return;
    case aPgnStarts:
      section.PageNumberStart = n;
      return;
    case aPgnStart:
      // The value -1 continues the numbering and 1 restarts it at one. \pgnstarts writes the same
      // field, so whichever word comes last decides.
      section.PageNumberStart = v;
      return;
    case aPgnFormat:
      section.PageNumberFormat = static_cast<uint8_t>(v);
      return;
    case aSectd: {
      // In the first section a reset would wipe the document's own page settings, which are stored
      // there. In headers, footers and endnotes the word does not concern the section of the main
      // text.
      if (doc_.SectionCount() == 1 || (flags_ & (rfHeaderFooter | rfEndnote))) return;
      // Note settings, mirrored margins and facing pages are saved because SetDefaults would lose
      // them and \sectd is not meant to change them.
      const TNoteSettings footnotes = section.FootnoteSettings;
      const TNoteSettings endnotes = section.EndnoteSettings;
      const uint8_t mirror = page.MirrorMargins;
      const uint8_t facing = page.OddEvenHeaders;
      section.SetDefaults();
      const TPageSetup& first = doc_.SectionAt(0)->PageSetup;
      section.FootnoteSettings = footnotes;
      section.EndnoteSettings = endnotes;
      page.MirrorMargins = mirror;
      page.OddEvenHeaders = facing;
      // As in the first section, the endnotes stay out of the section until endnhere.
      page.SuppressEndnotes = 1;
      // Page size and margins return to those of the first section, which hold the document's
      // values. The test above ensures that the first section is not the one just reset.
      page.PageWidth = first.PageWidth;
      page.PageHeight = first.PageHeight;
      page.MarginLeft = first.MarginLeft;
      page.MarginRight = first.MarginRight;
      page.MarginTop = first.MarginTop;
      page.MarginBottom = first.MarginBottom;
      return;
    }
    case aSectFullSaved:
      return;

    // ---- Notes ----
    case aFtnPos:
      section.FootnoteSettings.Position = v;
      return;
    case aFtnFmt:
      section.FootnoteSettings.NumberFormat = v;
      return;
    case aFtnStart:
      // Start numbers are held between 1 and 16383, for footnotes and endnotes alike, so
      // \ftnstart0 starts at 1.
      section.FootnoteSettings.StartNumber = Clamp(n, 1, 16383);
      return;
    case aFtnRestart:
      section.FootnoteSettings.Numbering = static_cast<uint8_t>(v);
      return;
    case aAftnPos:
      section.EndnoteSettings.Position = v;
      return;
    case aAftnFmt:
      section.EndnoteSettings.NumberFormat = v;
      return;
    case aAftnStart:
      section.EndnoteSettings.StartNumber = Clamp(n, 1, 16383);
      return;
    case aAftnRestart:
      section.EndnoteSettings.Numbering = static_cast<uint8_t>(v);
      return;
    case aFtnAlt:
      flags_ |= rfEndnote;
      return;

    // ---- Tables ----
    case aTrowd:
      NewRowDefinition();
      return;
    case aTrleft:
      row_->LeftEdge = Clamp(n, -kMaxTwips, kMaxTwips);
      return;
    case aTrrh:
      // The sign is kept because it has a meaning in RTF: a positive height is a minimum and a
      // negative one is exact.
      row_->Height = Clamp(n, -kMaxTwips, kMaxTwips);
      return;
    case aTrgaph:
      // One word sets both sides, so a \trpaddl or \trpaddr must follow it to give a side its own
      // value.
      row_->PaddingLeft = row_->PaddingRight = Clamp(n, 0, kMaxTwips);
      return;
    case aTrpadd:
      (v == 0 ? row_->PaddingLeft : v == 1 ? row_->PaddingTop : v == 2 ? row_->PaddingRight : row_->PaddingBottom) =
          Clamp(n, 0, kMaxTwips);
      return;
    case aTrAlign:
      row_->RowAlignment = v;
      return;
    case aTrhdr:
      row_->HeaderRow = 1;
      return;
    case aTrkeep:
      row_->KeepTogether = 1;
      return;
    case aTrftswidth:
      row_->WidthUnit = n;
      return;
    case aTrwwidth:
      // \trftswidth must come first. Unit 2 is a percentage in fiftieths, so 2500 is half the
      // width; a width in any other unit is stored as 0.
      row_->PreferredWidth = row_->WidthUnit == 2 ? n : 0;
      return;
    case aTrcbpat:
      row_->BackColor = ColorAt(n);
      return;
    case aTrcfpat:
      row_->PatternColor = ColorAt(n);
      return;
    case aTrshdng:
      // Shading is in hundredths of a percent, so 10000 is full. A value outside the range leaves
      // the earlier shading in place.
      if (n >= 0 && n <= 10000) row_->Shading = n;
      return;
    case aTrBorder:
      // The selection points into the row itself, so whatever replaces the row must also select
      // anew or clear it, as NewRowDefinition and RowEnd take care to do.
      SelectBorder(&row_->Borders[static_cast<size_t>(v)]);
      return;
    case aClBorder:
      SelectBorder(&cell_.Borders[static_cast<size_t>(v)]);
      return;
    case aBrdrStyle:
      // The first style after the selection wins: \brdrs\brdrdb leaves a single line. Width and
      // color follow the same rule, each with its own flag, so their order among themselves does
      // not matter.
      if (border_ && !borderStyleTaken_) {
        border_->Style = v;
        borderStyleTaken_ = true;
      }
      return;
    case aBrdrw:
      if (border_ && !borderWidthTaken_) {
        border_->Width = n;
        borderWidthTaken_ = true;
      }
      return;
    case aBrdrcf:
      if (border_ && !borderColorTaken_) {
        border_->Color = ColorAt(n);
        borderColorTaken_ = true;
      }
      return;
    case aClcbpat:
      cell_.BackColor = ColorAt(n);
      return;
    case aClcfpat:
      cell_.PatternColor = ColorAt(n);
      return;
    case aClshdng:
      if (n >= 0 && n <= 10000) cell_.Shading = n;
      return;
    case aClpad:
      (v == 0 ? cell_.PaddingLeft : v == 1 ? cell_.PaddingTop : v == 2 ? cell_.PaddingRight : cell_.PaddingBottom) =
          Clamp(n, 0, kMaxTwips);
      return;
    case aClvert:
      cell_.VerticalAlignment = static_cast<uint8_t>(v);
      return;
    case aClvmgf:
      // The first cell of a vertical merge is also a member of it, so both marks are set; the
      // cells below, from \clvmrg, get only the second.
      cell_.MergeFirst = 1;
      cell_.MergeMember = 1;
      return;
    case aClvmrg:
      cell_.MergeMember = 1;
      return;
    case aClrltvwdth:
      cell_.RelativeWidth = 1;
      return;
    case aCellx:
      if (!doc_.Flag(dfNoTables) && row_->CellCount < kMaxCells) {
        // Clamped as the left edge is: a parameter that reads as the unset value
        // (-2147483648) is an edge far to the left, not an edge the layout would divide.
        cell_.RightEdge = Clamp(n, -kMaxTwips, kMaxTwips);
        // Cell words collect in cell_ and describe the cell that the next \cellx closes. The
        // finished cell is copied into the row and cell_ is reset, so that its borders and colors
        // do not pass to the next cell.
        row_->Cells[static_cast<size_t>(row_->CellCount++)] = cell_;
        InitCell(cell_);
      }
      // A cell border selected before now points into the emptied cell_; without this, a border
      // word after \cellx would change the next cell.
      SelectBorder(nullptr);
      return;

    // ---- Document settings ----
    case aDeftab:
      doc_.DefaultTabWidth = n < 1 ? 720 : n;
      return;
    case aDeflang: {
      const int32_t language = MapWordLanguageId(n);
      // The new language becomes the default that a later \plain returns to, and it also applies
      // at once to the text that follows.
      doc_.DefaultCharFormat[caLanguage] = language;
      SetCharAttr(caLanguage, language);
      return;
    }
    case aDeflangcoding:
      doc_.DefaultLanguage = n;
      return;
    case aHyphAuto:
      doc_.AutoHyphenate = word.ParamOrOne() != 0 ? 1 : 0;
      return;
    case aHyphCaps:
      doc_.HyphenateCaps = word.ParamOrOne() != 0 ? 1 : 0;
      return;
    case aHyphConsec:
      doc_.HyphenationLimit = n;
      return;
    case aHyphHotz:
      doc_.HyphenationZone = n;
      return;
    case aViewScale:
      doc_.Zoom = Clamp(n, kMinZoom, kMaxZoom);
      return;
    case aViewZk:
      if (n == 0)
        doc_.ZoomMode = zmPercent;
      else if (n == 1)
        doc_.ZoomMode = zmWholePage;
      else if (n == 2)
        doc_.ZoomMode = zmPageWidth;
      else if (n == 3)
        doc_.ZoomMode = zmTextWidth;
      return;
    case aWidowCtrl:
      widowDefault_ = true;
      // The first paragraph may exist before this word is read, so it is set directly. Later ones
      // get the value from widowDefault_ when \pard resets them.
      if (doc_.ParCount() > 0) doc_.Par(0)->Format[paWidowControl] = 1;
      return;
    case aMac:
      flags_ |= rfMac;
      return;
    case aRaviziBank:
      // Only the clip bank itself, or a safe copy being restored, may mark a document as the
      // clip bank: the mark makes Save write into the clip bank's file.
      if ((DocDispatcher().StateFlags() & dsLoadingClipBank) || doc_.Flag(dfRestoredCopy))
        doc_.SetFlag(dfInternal, true);
      return;
    case aTblSelType:
      if (n >= 0 && n <= 3) doc_.TableSelectionKind = n;
      return;
    case aWrtTarg:
      if (v == 0)
        doc_.WritingTarget = n;
      else if (v == 1)
        doc_.WritingTargetRelativeTo = n;
      else if (n >= 0 && n <= 2)
        doc_.WritingTargetUnit = n;
      return;
    case aDskParNr:
      ctx_.CaretParagraph = n;
      return;
    case aDskCharNr:
      ctx_.CaretOffset = n;
      return;
    case aDate:
      // The table values 0 to 5 are the slots for year, month, day, hour, minute and second, so
      // the index depends on the table and not on the file.
      date_[static_cast<size_t>(v)] = n;
      return;
    case aObjKind:
      // Object words count only while an object is being read, and picture words likewise need
      // picture_; anywhere else they are ignored.
      if (object_) object_->Kind = v;
      return;
    case aObjW:
      if (object_) object_->Width = n;
      return;
    case aObjH:
      if (object_) object_->Height = n;
      return;
    case aListId:
      // In a list override the number refers to an existing list, so it is only remembered; in a
      // list definition it becomes the identity of that list.
      if (flags_ & rfListOverride)
        overrideListId_ = n;
      else if (list_)
        list_->ListId = n;
      return;
    case aListSimple:
      if (list_) list_->Simple = word.ParamOrOne() != 0 ? 1 : 0;
      return;
    case aListHybrid:
      if (list_) list_->Simple = 0;
      return;
    case aOverrideStartAt:
      if (flags_ & rfListOverride) flags_ |= rfOverrideStartAt;
      return;

    // ---- Pictures ----
    case aPicKind:
      if (picture_) picture_->Kind = v;
      return;
    case aWmetafile:
      if (picture_) {
        picture_->Kind = rpWmf;
        // For a Windows metafile the parameter is its mapping mode, which is why this word has an
        // action apart from the other picture kinds.
        picture_->MapMode = n;
      }
      return;
    case aPicW:
      if (picture_) picture_->SourceWidth = n;
      return;
    case aPicH:
      if (picture_) picture_->SourceHeight = n;
      return;
    case aPicWGoal:
      if (picture_) picture_->GoalWidth = n;
      return;
    case aPicHGoal:
      if (picture_) picture_->GoalHeight = n;
      return;
    case aPicScaleX:
      // Scales are percentages, held between 1 and 1000, so a parameter of 0 cannot shrink the
      // picture to nothing.
      if (picture_) picture_->ScaleX = Clamp(n, 1, 1000);
      return;
    case aPicScaleY:
      if (picture_) picture_->ScaleY = Clamp(n, 1, 1000);
      return;
    case aZoomFit:
      if (picture_) picture_->FitToPage = 1;
      return;

    default:
      return;
  }
}

}  // namespace qv
