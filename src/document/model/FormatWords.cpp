/*
 * Builds one string of phrases from a character format and a paragraph format. DescribeFormat
 * creates a TDescriber, which holds the growing text, the separator and the flags, and passes it
 * first to DescribeCharacter and then to DescribeParagraph. Both skip attributes equal to kMixed
 * and append the rest through AppendJoined, so the order of the statements is the order of the
 * phrases. Fonts, tab tables and lists are stored as indexes or handles and are looked up while
 * describing, so the words reflect the managers' state at that moment.
 */
#include "document/model/FormatWords.h"

#include <cstdlib>

#include "document/model/ColorManager.h"
#include "document/model/FontManager.h"
#include "document/model/Lists.h"
#include "document/model/TabManager.h"
#include "foundation/CompareText.h"
#include "foundation/ConstTables.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

namespace qv {

namespace {

constexpr char kNoBreakSpace = '\xA0';

class TDescriber {
 public:
  // The measurement unit is read once here, so all lengths of one description use the same unit.
  // The separator is kept by reference and must outlive the describer.
  TDescriber(const std::string& separator, uint32_t flags)
      : separator_(separator), flags_(flags), unit_(Options().General.Measurements) {}

  // The separator goes in only when text is already present, so the result never starts with one:
  // "bold" and "italic" with ", " give "bold, italic".
  void AppendJoined(const std::string& phrase) {
    if (!text_.empty()) text_ += separator_;
    text_ += phrase;
  }
  // Callers pass only the value, not the label: in "font: Times New Roman" the space after the
  // colon stays ordinary and the line can still break there.
  std::string NoBreakSpacesIf(std::string s) const {
    if (flags_ & dfmNoBreakSpaces)
      for (char& c : s)
        if (c == ' ') c = kNoBreakSpace;
    return s;
  }
  std::string Unit(int32_t twips) const { return TwipsToUnitText(twips, unit_); }
  // The leading space belongs to the suffix, so with dfmNoBreakSpaces the number and "pt" stay on
  // one line.
  std::string Points() const { return NoBreakSpacesIf(" pt"); }
  // The colour's name; with flag 4 a colour other than automatic carries its value first.
  std::string ColorNameForFormat(int32_t color) const {
    std::string name = TColorManager::ColorName(static_cast<TColorRef>(color));
    if ((flags_ & dfmColorNumbers) == 0 || color == kAutoColor) return name;
    // Colour 255 becomes mark, "255", mark, space, name. The spaces are then replaced whether or
    // not dfmNoBreakSpaces is set, which keeps number and name together.
    std::string s = FormatText("\x12%d\x12 %s", {color, name});
    for (char& c : s)
      if (c == ' ') c = kNoBreakSpace;
    return s;
  }
  bool Has(uint32_t flag) const { return (flags_ & flag) != 0; }
  std::string& Text() { return text_; }

 private:
  std::string text_;
  const std::string& separator_;
  uint32_t flags_;
  int unit_;
};

std::string Lowered(const std::string& s) {
  return LowerCaseLocale(s);
}

// A number in the general format ("12", "10.5").
std::string General(long double value) {
  return FloatToText(value);
}

void DescribeCharacter(TDescriber& d, const TCharFormat& in) {
  // A copy, because the defaults may be filled in below and the caller's format must stay as it
  // is.
  TCharFormat f = in;
  if (d.Has(dfmDefaultFontAndSize)) {
    // Font and size are filled independently: with only the size unset, a default of 24 is
    // described as "font size: 12 pt" beside the format's own font.
    for (int32_t a : {caFont, caSize})
      if (f[static_cast<size_t>(a)] == kMixed) f[static_cast<size_t>(a)] = DefaultCharFormat()[static_cast<size_t>(a)];
  }
  const auto set = [&f](int32_t a) { return f[static_cast<size_t>(a)] != kMixed; };
  const auto v = [&f](int32_t a) { return f[static_cast<size_t>(a)]; };
  // Unset says nothing, while an explicit 0 gives the "off" phrase, so a difference that turns
  // bold off reads "not bold".
  const auto onOff = [&](int32_t a, const char* on, const char* off) {
    if (set(a)) d.AppendJoined(v(a) != 0 ? on : off);
  };
  if (set(caFont)) {
    // Without an installed manager the phrase is still written, with an empty name.
    const TFontManager* fonts = FontManager();
    const std::string name = fonts ? fonts->FontDisplayName(v(caFont)) : std::string();
    d.AppendJoined("font: " + d.NoBreakSpacesIf(name));
  }
  // Sizes are in half-points: 21 gives 10.5.
  if (set(caSize)) d.AppendJoined("font size: " + General(v(caSize) / 2.0L) + d.Points());
  onOff(caBold, "bold", "not bold");
  onOff(caItalic, "italic", "not italic");
  if (set(caStrike)) {
    // "not strike" is held back when it would only be noise: strike 0 with double strike 1 gives
    // just "double strike", while both at 0 give "not strike". dfmNegatives brings it out in
    // either case.
    if (v(caStrike) == 1)
      d.AppendJoined("strike");
    else if ((set(caDoubleStrike) && v(caDoubleStrike) == 0) || d.Has(dfmNegatives))
      d.AppendJoined("not strike");
  }
  if (set(caDoubleStrike)) {
    if (v(caDoubleStrike) == 1)
      d.AppendJoined("double strike");
    else if (d.Has(dfmNegatives))
      d.AppendJoined("not double strike");
  }
  if (set(caUnderline)) {
    // A negative position has no row in UnderlineKinds, so such a value adds no phrase.
    const int k = UnderlineKindPosition(v(caUnderline));
    if (k >= 0) d.AppendJoined(UnderlineKinds[static_cast<size_t>(k)].Name);
  }
  if (set(caUnderlineColor))
    d.AppendJoined(Lowered("underline color: " + d.ColorNameForFormat(v(caUnderlineColor))));
  onOff(caSmallCaps, "small caps", "no small caps");
  onOff(caAllCaps, "all caps", "no all caps");
  onOff(caShadow, "shadow", "no shadow");
  onOff(caOutline, "outline", "no outline");
  onOff(caEmboss, "emboss", "no emboss");
  onOff(caEngrave, "engrave", "no engrave");
  if (set(caColor)) d.AppendJoined(Lowered("font color: " + d.ColorNameForFormat(v(caColor))));
  if (set(caHighlight)) {
    // The two special values are tested before a colour name is looked up, and their phrases
    // bypass Lowered to keep the capitals of "(Any)" and "(None)".
    if (v(caHighlight) == kAnyHighlight)
      d.AppendJoined("highlight color: (Any)");
    else if (v(caHighlight) == kAutoColor)
      d.AppendJoined("highlight color: (None)");
    else
      d.AppendJoined(Lowered("highlight color: " + d.ColorNameForFormat(v(caHighlight))));
  }
  if (set(caScript)) {
    static const char* const kScripts[] = {"no scripts", "superscript", "subscript"};
    // The range test guards the array index; other values add nothing.
    if (v(caScript) >= 0 && v(caScript) <= 2) d.AppendJoined(kScripts[v(caScript)]);
  }
  if (set(caHorzScale)) {
    d.AppendJoined(v(caHorzScale) == 100 ? std::string("no character scaling")
                                         : FormatText("character scale: %d%%", {v(caHorzScale)}));
  }
  if (set(caSpacing)) {
    // Spacing is in twentieths of a point: 30 gives 1.5 pt, and condensed text shows a minus sign.
    d.AppendJoined(v(caSpacing) == 0 ? std::string("normal character spacing")
                                     : "character spacing: " + General(v(caSpacing) / 20.0L) + d.Points());
  }
  if (set(caVertOffset)) {
    // The sign becomes a word and the number is shown without it: -3 gives "vertical offset down:
    // 3 pt".
    const int32_t o = v(caVertOffset);
    if (o == 0)
      d.AppendJoined("no vertical offset");
    else
      d.AppendJoined(FormatText(o < 0 ? "vertical offset down: %d%s" : "vertical offset up: %d%s",
                                {static_cast<int32_t>(std::llabs(o)), d.Points()}));
  }
  if (set(caKerning)) {
    // Stored in half-points, like the font size: 28 gives "kerning: 14 pt and greater".
    d.AppendJoined(v(caKerning) == 0
                       ? std::string("no kerning")
                       : FormatText("kerning: %d%s and greater", {v(caKerning) / 2, d.Points()}));
  }
}

void DescribeParagraph(TDescriber& d, const TParFormat& f) {
  const auto set = [&f](int32_t a) { return f[static_cast<size_t>(a)] != kMixed; };
  const auto v = [&f](int32_t a) { return f[static_cast<size_t>(a)]; };
  const auto onOff = [&](int32_t a, const char* on, const char* off) {
    if (set(a)) d.AppendJoined(v(a) != 0 ? on : off);
  };
  const auto length = [&](int32_t twips) { return d.NoBreakSpacesIf(d.Unit(twips)); };
  // Line and paragraph spacing are worded in points whatever the user's unit is; indents and tab
  // stops go through the unit.
  const auto points = [&](int32_t twips) { return General(twips / 20.0L) + d.Points(); };
  if (set(paFirstIndent)) {
    const int32_t i = v(paFirstIndent);
    if (i == 0)
      d.AppendJoined("no first line indent/outdent");
    else
      d.AppendJoined((i < 0 ? "first line outdent: " : "first line indent: ") +
                     length(static_cast<int32_t>(std::llabs(i))));
  }
  if (set(paLeftIndent)) {
    // Example: a left indent of 720 with a first line of -360 is described as 360 twips. An unset
    // first line leaves 720.
    int32_t left = v(paLeftIndent);
    // The paragraph's leftmost edge: a hanging first line reaches further left.
    if (set(paFirstIndent) && v(paFirstIndent) < 0) left += v(paFirstIndent);
    d.AppendJoined("left indent: " + d.Unit(left));
  }
  // The number means nothing without paMultiple, so both must be set before anything is said.
  if (set(paLineSpacing) && set(paMultiple)) {
    const int32_t s = v(paLineSpacing);
    if (v(paMultiple) != 0) {
      // As a multiple, 240 stands for one line: 276 falls through to the last case and gives 1.15.
      if (s == 240)
        d.AppendJoined("single line spacing");
      else if (s == 360)
        d.AppendJoined("1.5 lines spacing");
      else if (s == 480)
        d.AppendJoined("double line spacing");
      else
        d.AppendJoined("single line spacing multiple: " + General(s / 240.0L));
    } else {
      // Here the sign selects the rule: -240 is "exactly: 12 pt", 240 is "at least: 12 pt", and 0
      // counts as exact.
      d.AppendJoined((s <= 0 ? "line spacing exactly: " : "line spacing at least: ") +
                     points(static_cast<int32_t>(std::llabs(s))));
    }
  }
  if (set(paRightIndent)) d.AppendJoined("right indent: " + length(v(paRightIndent)));
  if (set(paAlignment)) {
    static const char* const kAlign[] = {"left alignment", "centered alignment", "right alignment"};
    const int32_t a = v(paAlignment);
    // Any value outside 0 to 2 is worded as justified.
    d.AppendJoined(a >= 0 && a <= 2 ? kAlign[a] : "justified alignment");
  }
  onOff(paKeepNext, "keep with next paragraph", "do not keep with next paragraph");
  onOff(paKeepTogether, "keep paragraph lines together", "do not keep paragraph lines together");
  onOff(paPageBreakBefore, "page break before", "no page break before");
  onOff(paWidowControl, "widow/orphan control", "no widow/orphan control");
  onOff(paNoHyphenate, "do not hyphenate", "\"do not hyphenate\" turned off");
  for (int32_t a : {paSpaceBefore, paSpaceAfter}) {
    if (!set(a)) continue;
    // The value -20 marks automatic spacing and must be caught before the conversion, which would
    // turn it into -1 pt.
    const std::string value = v(a) == -20 ? std::string("Auto") : points(v(a));
    d.AppendJoined((a == paSpaceBefore ? "spacing before: " : "spacing after: ") + value);
  }
  onOff(paNoSpaceSameStyle, "don't add space between paragraphs of the same style",
        "\"don't add space between paragraphs of the same style\" turned off");
  if (set(paOutlineLevel)) {
    // Levels are stored from 0 and shown from 1, so 0 reads "1"; 9 is body text.
    d.AppendJoined("outline level: " + (v(paOutlineLevel) == 9 ? std::string("body text")
                                                               : std::to_string(v(paOutlineLevel) + 1)));
  }
  if (set(paTabs)) {
    // -1 is a set value meaning no tab table, unlike kMixed. It and a table that isn't found both
    // end in the dfmNegatives branch.
    const TTabTable* table = v(paTabs) != -1 ? TabManager().Table(v(paTabs)) : nullptr;
    if (table) {
      static const char* const kKinds[] = {"%s", "%s centered", "%s right", "%s decimal", "%s bar"};
      std::string stops;
      for (int32_t i = 0; i < table->Count(); ++i) {
        const TTabStop stop = UnpackTabStop((*table)[i]);
        // An unknown kind falls back to the bare position, the same wording as kind 0.
        const char* pattern = stop.Kind >= 0 && stop.Kind <= 4 ? kKinds[stop.Kind] : kKinds[0];
        // Stops are joined by a fixed ", " whatever separator the caller chose, since together
        // they form one phrase.
        if (!stops.empty()) stops += ", ";
        stops += FormatText(pattern, {length(stop.Position)});
      }
      d.AppendJoined("tab stops: " + stops);
    } else if (d.Has(dfmNegatives)) {
      d.AppendJoined("no tab stops");
    }
  }
  if (set(paList)) {
    // A handle that yields no list adds no phrase, even with dfmNegatives.
    if (const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(v(paList)))) {
      switch (list->Kind()) {
        case lkBulleted:
          d.AppendJoined("simple bulleted list");
          break;
        case lkNumbered:
          d.AppendJoined("simple numbered list");
          break;
        default:
          // The level is stored from 0 and an unset one counts as 0, so 2 reads "level 3".
          d.AppendJoined(FormatText("outline list (level %d)",
                                    {(set(paListLevel) ? v(paListLevel) : 0) + 1}));
          break;
      }
    }
  }
}

}  // namespace

// With every attribute unset and no flags the result is an empty string.
std::string DescribeFormat(const TCharFormat& charFormat, const TParFormat& parFormat,
                           const std::string& separator, uint32_t flags) {
  TDescriber d(separator, flags);
  DescribeCharacter(d, charFormat);
  DescribeParagraph(d, parFormat);
  // Text() returns a reference to a member, which a plain return would copy; the describer ends
  // here, so its text can be moved out.
  return std::move(d.Text());
}

}  // namespace qv
