// The OpenDocument reader's styles: note settings, default and named styles with relative
// font sizes, automatic styles, outline numbering, formatting properties, list styles, date
// pictures, section columns, master pages with their page layout, headers and footers.
#include <algorithm>
#include <cmath>

#include "document/editing/PictureFiles.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/OdtReader.h"
#include "formats/word/OdtReaderImpl.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Absolute sizes are kept between 1 and 1000 points. Being above zero, they can't be confused with
// relative sizes, which the code below carries in the same slot as negative percentages until they
// are resolved.
constexpr int32_t kOdfMinFontSize = 2;     // half-points
constexpr int32_t kOdfMaxFontSize = 2000;

// Compares UTF-16 units with the bytes of a plain ASCII literal, so no conversion is made. A
// missing attribute answers false whatever the value, so callers can test an optional attribute
// directly.
bool OdfAttrIs(const TXML* node, std::string_view name, std::string_view value) {
  std::u16string text;
  if (!node->GetAttr(name, text) || text.size() != value.size()) return false;
  for (size_t i = 0; i < value.size(); ++i)
    if (text[i] != static_cast<unsigned char>(value[i])) return false;
  return true;
}

// The text stays empty when the attribute is missing, so the result alone can't tell a missing
// length from a written one. Callers for which that matters ask OdfHasAttr first.
int32_t OdfLengthAttr(const TXML* node, std::string_view name) {
  std::u16string text;
  node->GetAttr(name, text);
  return OdfLengthToTwips(text);
}

// A whole number at the start of the text; def when there is none.
int32_t OdfIntAttr(const TXML* node, std::string_view name, int32_t def) {
  std::string text = OdfAttr(node, name);
  if (text.empty()) return def;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative || text[0] == '+') ++i;
  // A sign with no digit behind it, such as "-" or "+x", counts as no number and gives def rather
  // than 0.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return def;
  int64_t value = 0;
  // The running value stops growing at 2^31, so a digit run of any length can't overflow the
  // 64-bit sum. Text behind the digits is ignored: "12pt" gives 12.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 31);
  value = negative ? -value : value;
  // The lower bound is INT32_MIN + 1, so a caller can negate the result without overflow. A
  // positive 2^31 from the loop comes down to INT32_MAX.
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX));
}

// The number at the start of a percentage or number ("120%", "85.5").
double OdfNumberPrefix(std::string_view text) {
  // scale is 0 before the decimal point and the weight of the last decimal after it. For "85.5%"
  // the digits give 85, the point sets scale to 1, the next digit is weighted 0.1 and adds 0.5,
  // and "%" ends the loop. A second point ends it too, and text with no leading number gives 0.
  double value = 0;
  double scale = 0;
  bool negative = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && i == 0) {
      negative = true;
    } else if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        value = std::min(value * 10 + (c - '0'), 1e9);
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

// Picks the model's underline code from three attributes. Double counts only for "wave" and
// "solid", where it wins over bold: solid gives 1, solid bold 6, solid double 3. A style name not
// listed here keeps the current code instead of clearing the underline.
int32_t OdfUnderlineKind(const std::string& style, bool bold, bool dbl, int32_t current) {
  if (style == "dash") return bold ? 23 : 7;
  if (style == "dot-dash") return bold ? 25 : 9;
  if (style == "dot-dot-dash") return bold ? 26 : 10;
  if (style == "dotted") return bold ? 20 : 4;
  if (style == "long-dash") return bold ? 55 : 39;
  if (style == "none") return 0;
  if (style == "wave") return dbl ? 43 : bold ? 27 : 11;
  if (style == "solid") return dbl ? 3 : bold ? 6 : 1;
  return current;
}

}  // namespace

// ---- Properties ----

void TOdtReader::ReadProperties(const TXML* element, TParFormat* par, TCharFormat* chars) {
  // Fills whichever of the two targets is given; a null one is skipped. Only slots with a matching
  // attribute are written, so the caller decides what the others mean: unset for a style, the
  // earlier value for defaults or a list label. Attributes are applied in file order, so when two
  // of them write one slot the later one stands.
  if (element == EmptyXmlNode()) return;
  if (element->FirstAttr >= 0) {
    const auto& names = XmlAttrNames();
    const auto& values = XmlAttrValues();
    // A node holds just an index range into the shared name and value lists. The end is cut to the
    // shorter list, so the loop can't index past either of them.
    const int32_t last = std::min(element->LastAttr, std::min(names.GetCount(), values.GetCount()) - 1);
    for (int32_t i = element->FirstAttr; i <= last; ++i) {
      const std::string& name = names.Strings(i);
      const std::u16string& wide = values.Strings(i);
      const std::string value = WideToUtf8(wide);
      if (chars) {
        TCharFormat& c = *chars;
        if (name == "fo:background-color") {
          c[caHighlight] = value == "transparent" ? kMixed : ParseOdfColor(wide);
          // ParseOdfColor answers an unusable colour with the automatic colour, which is not a
          // highlight, so the slot is marked unset instead.
          if (c[caHighlight] == kAutoColor) c[caHighlight] = kMixed;
        } else if (name == "fo:color") {
          c[caColor] = ParseOdfColor(wide);
        } else if (name == "fo:font-size") {
          if (value.size() >= 1 && value.back() == '%') {
            const double percent = OdfNumberPrefix(value);
            const int32_t whole = static_cast<int32_t>(std::clamp(percent, 1.0, 10000.0));
            // A percentage is stored negated, "120%" as -120, because the size it refers to isn't
            // known yet. The clamp to at least 1 keeps the stored value below zero, which is how
            // OdfTakeFromAncestor and OdfFinishResolved recognise it.
            c[caSize] = -whole;
          } else if (value.find("pt") != std::string::npos) {
            // Points become half-points: "10.5pt" gives 21. The value is limited before rounding
            // so that it fits an integer. A size in another unit leaves the slot as it was.
            const double points = OdfNumberPrefix(value);
            c[caSize] = std::clamp(static_cast<int32_t>(std::lround(std::clamp(points, 0.0, 10000.0) * 2)),
                                   kOdfMinFontSize, kOdfMaxFontSize);
          }
        } else if (name == "fo:font-style") {
          c[caItalic] = value != "normal" ? 1 : 0;
        } else if (name == "fo:font-variant") {
          c[caSmallCaps] = value == "small-caps" ? 1 : 0;
          // Small capitals and all capitals exclude each other in the model's flags. Switching one
          // on clears the other, while switching one off leaves the other alone; fo:text-transform
          // below does the same in reverse.
          if (c[caSmallCaps]) c[caAllCaps] = 0;
        } else if (name == "fo:font-weight") {
          c[caBold] = value != "normal" ? 1 : 0;
        } else if (name == "fo:language") {
          if (value == "zxx") {
            c[caLanguage] = 0x400;
          } else {
            // The country is fetched from the element itself, so it doesn't matter which of the
            // two attributes comes first. Without a country, or with a pair that has no known
            // language number, the language stays as it was.
            const std::string country = OdfAttr(element, "fo:country");
            if (!country.empty()) {
              const uint32_t lcid = CultureNameToLcid(value + "-" + country);
              if (lcid != 0) c[caLanguage] = static_cast<int32_t>(lcid);
            }
          }
        } else if (name == "fo:letter-spacing") {
          c[caSpacing] = value == "normal" ? 0 : std::clamp(OdfLengthToTwips(wide), -1584, 1584);
        } else if (name == "fo:text-shadow") {
          c[caShadow] = value != "none" ? 1 : 0;
          if (c[caShadow]) c[caOutline] = 0;
        } else if (name == "fo:text-transform") {
          c[caAllCaps] = value == "uppercase" ? 1 : 0;
          if (c[caAllCaps]) c[caSmallCaps] = 0;
        } else if (name == "style:font-name") {
          if (TFontManager* fonts = FontManager()) {
            // style:font-name refers to a font declaration, not to a font, so the family name is
            // looked up before it is registered.
            const std::string face = FontNameOf(value);
            if (!face.empty()) c[caFont] = fonts->RegisterFont(WideToSystemText(Utf8ToWide(face)), kMixed, false);
          }
        } else if (name == "style:font-relief") {
          c[caEmboss] = value == "embossed" ? 1 : 0;
          c[caEngrave] = value == "engraved" ? 1 : 0;
        } else if (name == "style:letter-kerning") {
          c[caKerning] = value == "true" ? 20 : 0;
        } else if (name == "style:text-line-through-style") {
          if (value == "none") {
            c[caStrike] = 0;
            c[caDoubleStrike] = 0;
          } else {
            c[caStrike] = 1;
          }
        } else if (name == "style:text-line-through-type") {
          c[caStrike] = value == "double" || value == "none" ? 0 : 1;
          c[caDoubleStrike] = value == "double" ? 1 : 0;
        } else if (name == "style:text-outline") {
          c[caOutline] = value == "true" ? 1 : 0;
          if (c[caOutline]) c[caShadow] = 0;
        } else if (name == "style:text-position") {
          // The value may carry a height behind the position, as in "super 58%", so only its
          // beginning is compared. A position given as a number matches neither word and gives
          // normal script.
          c[caScript] = value.rfind("super", 0) == 0 ? 1 : value.rfind("sub", 0) == 0 ? 2 : 0;
        } else if (name == "style:text-scale") {
          c[caHorzScale] = std::clamp(static_cast<int32_t>(OdfNumberPrefix(value)), 1, 600);
        } else if (name == "style:text-underline-color") {
          c[caUnderlineColor] = value == "font-color" ? kAutoColor : ParseOdfColor(wide);
        } else if (name == "style:text-underline-style") {
          // The kind depends on three attributes, but only the style attribute triggers it; width
          // and type are fetched from the element here, whatever their place in the attribute
          // order.
          const bool bold = OdfAttrIs(element, "style:text-underline-width", "bold");
          const bool dbl = OdfAttrIs(element, "style:text-underline-type", "double");
          c[caUnderline] = OdfUnderlineKind(value, bold, dbl, c[caUnderline]);
        } else if (name == "style:use-window-font-color") {
          if (value == "true") c[caColor] = kAutoColor;
        }
      }
      if (par) {
        TParFormat& p = *par;
        if (name == "fo:break-before") {
          p[paPageBreakBefore] = value == "page" ? 1 : 0;
        } else if (name == "fo:hyphenate") {
          // The model stores the opposite flag, so "true" clears it and any other value sets it.
          p[paNoHyphenate] = value != "true" ? 1 : 0;
        } else if (name == "fo:keep-together") {
          p[paKeepTogether] = value == "always" ? 1 : 0;
        } else if (name == "fo:keep-with-next") {
          p[paKeepNext] = value == "always" ? 1 : 0;
        } else if (name == "fo:line-height") {
          if (!value.empty() && value.back() == '%') {
            // A percentage counts against 240, one single line: "150%" gives MulDiv(240, 150, 100)
            // = 360 with paMultiple set. The inner clamp keeps the number within the integer range
            // before the multiplication.
            p[paLineSpacing] = std::clamp(MulDiv(240, static_cast<int32_t>(std::clamp(OdfNumberPrefix(value), 0.0, 1e5)), 100), 0, 31680);
            p[paMultiple] = 1;
          } else if (value != "normal") {
            // The sign tells two kinds of height apart while paMultiple is 0: an exact height is
            // negative, "14pt" giving -280, and the least height of style:line-height-at-least
            // below is positive. The word "normal" writes nothing, so an inherited height stays.
            p[paLineSpacing] = -std::clamp(OdfLengthToTwips(wide), 0, 31680);
            p[paMultiple] = 0;
          }
        } else if (name == "fo:margin-bottom") {
          p[paSpaceAfter] = std::clamp(OdfLengthToTwips(wide), 0, 31680);
        } else if (name == "fo:margin-top") {
          p[paSpaceBefore] = std::clamp(OdfLengthToTwips(wide), 0, 31680);
        } else if (name == "fo:margin-left") {
          p[paLeftIndent] = std::clamp(OdfLengthToTwips(wide), -31680, 31680);
        } else if (name == "fo:margin-right") {
          p[paRightIndent] = std::clamp(OdfLengthToTwips(wide), -31680, 31680);
        } else if (name == "fo:orphans" || name == "fo:widows") {
          p[paWidowControl] = OdfNumberPrefix(value) != 0 ? 1 : 0;
        } else if (name == "fo:text-align") {
          p[paAlignment] = value == "center" ? 1 : value == "end" || value == "right" ? 2 : value == "justify" ? 3 : 0;
        } else if (name == "fo:text-indent") {
          p[paFirstIndent] = std::clamp(OdfLengthToTwips(wide), -31680, 31680);
        } else if (name == "style:line-height-at-least") {
          p[paLineSpacing] = std::clamp(OdfLengthToTwips(wide), 0, 31680);
          p[paMultiple] = 0;
        } else if (name == "style:line-spacing") {
          // This attribute gives only the extra space between lines, so a single line of 240 is
          // added: "2pt" gives 40 + 240 = 280, stored as a least height.
          p[paLineSpacing] = std::clamp(OdfLengthToTwips(wide) + 240, 0, 31680);
          p[paMultiple] = 0;
        } else if (name == "style:tab-stop-distance") {
          const int32_t width = OdfLengthToTwips(wide);
          // The model has one default tab width for the whole document, so this goes to the
          // document and not to the paragraph format. The last positive distance read stands.
          if (width > 0) Doc.DefaultTabWidth = std::clamp(width, kMinTabPosition, kTabEdge);
        }
      }
    }
  }
  if (par) {
    const TXML* tabs = element->FindChild("style:tab-stops");
    // Without a tab-stops element the tabs stay as they were, which in a fresh style means unset
    // and open to inheritance. An element that yields no stop is different: it stores -1, no tabs,
    // further down.
    if (tabs == EmptyXmlNode() || !Context.ReaderTabs) return;
    // The table is a scratch buffer held by the load context. It is emptied before and after use,
    // so nothing may be kept in it across a call of this method.
    TTabTable& table = *Context.ReaderTabs;
    table.Clear();
    for (int32_t i = 0; i < tabs->Count(); ++i) {
      const TXML* stop = tabs->Child(i);
      if (stop->Name != "style:tab-stop") continue;
      const int32_t position = OdfLengthAttr(stop, "style:position");
      if (position <= 0) continue;
      const std::string type = OdfAttr(stop, "style:type");
      const int32_t kind = type == "center" ? tkCenter : type == "right" ? tkRight : type == "char" ? tkDecimal : tkLeft;
      const std::string leaderText = OdfAttr(stop, "style:leader-text");
      const char lead = leaderText.empty() ? 0 : leaderText[0];
      // Only the first byte of the leader text decides, so a repeated pattern such as "..." still
      // gives dots, and any character not listed gives no leader.
      const int32_t leader = lead == '.' ? 1 : lead == '-' ? 2 : lead == '_' ? 3 : 0;
      table.Add(PackTabStop(std::min(position, kTabEdge), kind, leader));
    }
    // Sorting comes before interning, so the stored table doesn't depend on the order in which the
    // file lists its stops.
    table.Sort();
    (*par)[paTabs] = table.Count() > 0 ? TabManager().Intern(table) : -1;
    table.Clear();
  }
}

// Moves the stops from positions counted from the left indent to positions counted from the
// margin: a stop at 720 with an indent of 360 lands at 1080. The format must already hold its
// final indent, and the method must run once per table, since a second run would add the indent
// again.
void TOdtReader::MakeTabsAbsolute(TParFormat& format) const {
  if (!TabsRelativeToIndent) return;
  const int32_t tabs = format[paTabs];
  const int32_t left = format[paLeftIndent];
  // Nothing is shifted when the format has no tabs, or when its indent is zero or still unset.
  if (tabs < 0 || tabs == kMixed || left == 0 || left == kMixed) return;
  const TTabTable* table = TabManager().Table(tabs);
  if (!table) return;
  TTabTable shifted;
  for (int32_t i = 0; i < table->Count(); ++i) {
    const TTabStop stop = UnpackTabStop((*table)[i]);
    // With a negative indent a stop could fall left of the margin; the clamp puts it at the
    // smallest allowed position instead of dropping it.
    shifted.Add(PackTabStop(std::clamp(stop.Position + left, kMinTabPosition, kTabEdge), stop.Kind, stop.Leader));
  }
  shifted.Sort();
  format[paTabs] = TabManager().Intern(shifted);
}

// Turns the name used by a style into a font family, asking content.xml before styles.xml. A
// declared family of "'Some Face', serif" loses its quotes, is cut at the comma and trimmed, which
// leaves Some Face. When no family is found, the style's own name is returned.
std::string TOdtReader::FontNameOf(const std::string& styleFontName) const {
  for (const TXML* root : {static_cast<const TXML*>(ContentRoot), static_cast<const TXML*>(StylesRoot)}) {
    const TXML* face = root->FindChild("office:font-face-decls")
                           ->FindChildWithAttr("style:font-face", "style:name", Utf8ToWide(styleFontName));
    if (face == EmptyXmlNode()) continue;
    std::string family = OdfAttr(face, "svg:font-family");
    family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
    const size_t comma = family.find(',');
    if (comma != std::string::npos) family.resize(comma);
    const size_t first = family.find_first_not_of(" \t");
    const size_t last = family.find_last_not_of(" \t");
    family = first == std::string::npos ? std::string() : family.substr(first, last - first + 1);
    if (!family.empty()) return family;
    // A declaration without a usable family ends the search: the other root isn't asked, and the
    // name from the style serves.
    break;
  }
  return styleFontName;
}

// ---- Styles ----

int32_t TOdtReader::FindStyle(const std::vector<TOdfStyle>& list, bool prefix,
                              const std::string& name) const {
  if (name.empty()) return -1;
  // Both package files may define an automatic style of the same name. While a header or footer is
  // read (Mode 3), a caller that passes prefix looks for the prefixed entry from styles.xml; the
  // body finds the plain one from content.xml.
  const std::string key = prefix && Mode == 3 ? std::string(kOdfAutoPrefix) + name : name;
  // The search runs backwards, so of two styles with one name the one read later is found.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].OdfName == key) return static_cast<int32_t>(i);
  return -1;
}

// Reads one style element into a TOdfStyle record; families other than paragraph and text are
// passed over. Automatic styles live only in the reader's lists. A named style is also added to a
// model list in the same step, so an index into NamedPar or NamedText addresses the model style
// too, and ReadStyles depends on that.
void TOdtReader::ReadStyle(const TXML* element, bool automatic, bool prefix) {
  const std::string name = OdfAttr(element, "style:name");
  const std::string family = OdfAttr(element, "style:family");
  if (name.empty() || (family != "paragraph" && family != "text")) return;
  const bool paragraph = family == "paragraph";
  TOdfStyle style;
  style.OdfName = prefix ? std::string(kOdfAutoPrefix) + name : name;
  style.DisplayName = OdfAttr(element, "style:display-name");
  if (style.DisplayName.empty()) style.DisplayName = name;
  style.ParentName = OdfAttr(element, "style:parent-style-name");
  style.NextName = OdfAttr(element, "style:next-style-name");
  style.MasterPageName = OdfAttr(element, "style:master-page-name");
  // Every slot starts as unset, so after reading, a set value means that the style itself gave it.
  // Inheritance in ReadStyles relies on this difference.
  style.OwnChar = MixedCharFormat();
  style.OwnPar = MixedParFormat();
  ReadProperties(element->FindChild("style:paragraph-properties"), &style.OwnPar, nullptr);
  ReadProperties(element->FindChild("style:text-properties"), nullptr, &style.OwnChar);
  // The file counts outline levels from 1 and the model from 0, so "1" gives 0. A missing or empty
  // attribute takes the default 10 and gives 9, the level of ordinary text. Paragraph styles get a
  // value in any case, so the level isn't inherited from the parent.
  if (OdfHasAttr(element, "style:default-outline-level") || paragraph)
    style.OwnPar[paOutlineLevel] =
        std::clamp(OdfIntAttr(element, "style:default-outline-level", 10) - 1, 0, 9);
  style.ResolvedChar = style.OwnChar;
  style.ResolvedPar = style.OwnPar;
  if (automatic) {
    (paragraph ? AutoPar : AutoText).push_back(std::move(style));
  } else if (paragraph) {
    auto added = std::make_unique<TStyle>(Doc.Styles);
    added->Name = WideToSystemText(Utf8ToWide(style.DisplayName));
    added->DisplayName = added->Name;
    // The differences go in as read, so a size may still be a percentage here and tabs may still
    // be relative to the indent; step 4 of ReadStyles replaces both once the ancestors are known.
    added->CharDiff = style.OwnChar;
    added->ParDiff = style.OwnPar;
    Doc.Styles->Add(std::move(added));
    NamedPar.push_back(std::move(style));
  } else {
    auto added = std::make_unique<TStyle>(Context.ReaderStyles.get());
    added->Name = WideToSystemText(Utf8ToWide(style.DisplayName));
    added->DisplayName = added->Name;
    added->CharDiff = style.OwnChar;
    Context.ReaderStyles->Add(std::move(added));
    NamedText.push_back(std::move(style));
  }
}

namespace {

// Completes the resolved formats of a style from an ancestor's own formats; a relative size
// is combined with the ancestor's size on the way.
void OdfTakeFromAncestor(TOdfStyle& style, const TOdfStyle& ancestor) {
  // Call this for the nearest ancestor first: a slot that has been filled is not overwritten, so
  // the closest value wins.
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    const int32_t from = ancestor.OwnChar[i];
    if (from == kMixed) continue;
    int32_t& to = style.ResolvedChar[i];
    // A relative size is multiplied on its way up until an absolute size is met. With 80% in the
    // style, 50% in its parent and 24 half-points above, -80 becomes -40 and then MulDiv(40, 24,
    // 100) = 10. The inner clamp keeps a percentage from rounding to 0, which would no longer read
    // as relative.
    if (a == caSize && to != kMixed && to < 0) {
      to = from < 0 ? -std::clamp(MulDiv(-to, -from, 100), 1, 1000000) : MulDiv(-to, from, 100);
    } else if (to == kMixed) {
      to = from;
    }
  }
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    if (style.ResolvedPar[i] == kMixed) style.ResolvedPar[i] = ancestor.OwnPar[i];
  }
}

// Still unset values come from the defaults; a relative size left is taken of the default
// size; sizes are kept within their limits.
void OdfFinishResolved(TOdfStyle& style, const TCharFormat& chars, const TParFormat& pars) {
  int32_t& size = style.ResolvedChar[caSize];
  // This comes before the filling below, which only touches unset slots and would leave a
  // percentage in place. With a default of 24, 150% gives 36; 24 also serves when the default size
  // is unset.
  if (size != kMixed && size < 0) size = MulDiv(-size, chars[caSize] == kMixed ? 24 : chars[caSize], 100);
  FillUnsetCharFormat(style.ResolvedChar, chars);
  FillUnsetParFormat(style.ResolvedPar, pars);
  if (size != kMixed) size = std::clamp(size, kOdfMinFontSize, kOdfMaxFontSize);
}

}  // namespace

// The order of the steps matters. Resolving named styles needs the defaults and the based-on
// links, automatic styles are completed from resolved named ones, and the outline comes last
// because its labels look up text styles in AutoText and NamedText and its levels are written into
// the resolved paragraph styles.
void TOdtReader::ReadStyles() {
  TXML* officeStyles = StylesRoot->FindChild("office:styles");
  // 1. Note settings of the first section.
  if (Doc.SectionCount() > 0) {
    TSection& first = *Doc.SectionAt(0);
    for (int noteClass = 0; noteClass < 2; ++noteClass) {
      const TXML* config = officeStyles->FindChildWithAttr(
          "text:notes-configuration", "text:note-class", noteClass == 0 ? u"footnote" : u"endnote");
      if (config == EmptyXmlNode()) continue;
      TNoteSettings& settings = noteClass == 0 ? first.FootnoteSettings : first.EndnoteSettings;
      const std::string format = OdfAttr(config, "style:num-format");
      if (!format.empty()) {
        const char c = format[0];
        // These codes are the same as for list levels in ReadListStyle, but they run against those
        // of OdfNumFormat, where "a" is 1 and "I" is 4. The two sets must not be mixed.
        settings.NumberFormat = c == 'I' ? 1 : c == 'i' ? 2 : c == 'A' ? 3 : c == 'a' ? 4 : 0;
      }
      // A missing or unknown word leaves the section's present setting, here and for the numbering
      // below.
      const std::string position = OdfAttr(config, "text:footnotes-position");
      if (position == "section") settings.Position = 0;
      else if (position == "page") settings.Position = 1;
      else if (position == "text") settings.Position = 2;
      else if (position == "document") settings.Position = 3;
      const std::string restart = OdfAttr(config, "text:start-numbering-at");
      if (restart == "document") settings.Numbering = 0;
      else if (restart == "chapter") settings.Numbering = 1;
      else if (restart == "page") settings.Numbering = 2;
      // The file counts the start value from 0 and the model from 1, so "0" becomes 1 and "4"
      // becomes 5.
      if (OdfHasAttr(config, "text:start-value"))
        settings.StartNumber = std::clamp(OdfIntAttr(config, "text:start-value", 0) + 1, 1, 16383);
    }
  }
  // 2. The default style and the named styles.
  if (Doc.Styles) {
    // Assigning an empty list removes the styles the document already had. ReadStyle then adds to
    // both lists in step, which keeps the style list parallel to NamedPar.
    TStyleList none(&Doc);
    Doc.Styles->Assign(none);
  }
  for (int32_t i = 0; i < officeStyles->Count(); ++i) {
    const TXML* child = officeStyles->Child(i);
    if (child->Name == "style:default-style" && OdfAttrIs(child, "style:family", "paragraph")) {
      // The defaults are written into the load context and not kept as a style, so they take no
      // index in the lists. Attributes that are missing leave the context's earlier defaults in
      // place.
      ReadProperties(child->FindChild("style:paragraph-properties"), &Context.DefaultParFormat, nullptr);
      ReadProperties(child->FindChild("style:text-properties"), nullptr, &Context.DefaultCharFormat);
      int32_t& size = Context.DefaultCharFormat[caSize];
      if (size < kOdfMinFontSize) size = 24;  // a relative default size has nothing to be relative to
      MakeTabsAbsolute(Context.DefaultParFormat);
    } else if (child->Name == "style:style" && Doc.Styles) {
      ReadStyle(child, false, false);
    }
  }
  // 3. Based-on and next styles; cycles are cut.
  if (Doc.Styles) {
    TStyleList& styles = *Doc.Styles;
    for (size_t i = NamedPar.size(); i-- > 0;) {
      TStyle& style = styles[static_cast<int32_t>(i)];
      style.BasedOn = FindStyle(NamedPar, false, NamedPar[i].ParentName);
      // An unknown or missing next style gives 0, the first style of the list, while an unknown
      // parent stays -1, which means no parent.
      style.NextStyle = std::max(FindStyle(NamedPar, false, NamedPar[i].NextName), 0);
      style.ParDiff[paStyle] = static_cast<int32_t>(i);
    }
    // The cycles are cut in the model's list, so the links are copied back afterwards; otherwise
    // the upward walk in step 4 would follow the links from before the cut.
    BreakBasedOnCycles(styles);
    for (size_t i = 0; i < NamedPar.size(); ++i) NamedPar[i].BasedOn = styles[static_cast<int32_t>(i)].BasedOn;
  }
  for (size_t i = NamedText.size(); i-- > 0;) {
    NamedText[i].BasedOn = FindStyle(NamedText, false, NamedText[i].ParentName);
    // Only a text style based on itself is cut here. A longer cycle stays in the links and is
    // ended by the step limit of the walk in step 4.
    if (NamedText[i].BasedOn == static_cast<int32_t>(i)) NamedText[i].BasedOn = -1;
  }
  // 4. Resolution; every upward walk takes at most as many steps as there are styles.
  for (std::vector<TOdfStyle>* list : {&NamedPar, &NamedText}) {
    const int32_t n = static_cast<int32_t>(list->size());
    for (int32_t s = n - 1; s >= 0; --s) {
      TOdfStyle& style = (*list)[static_cast<size_t>(s)];
      style.ResolvedChar = style.OwnChar;
      style.ResolvedPar = style.OwnPar;
      const bool ownRelative = style.OwnChar[caSize] != kMixed && style.OwnChar[caSize] < 0;
      int32_t steps = 0;
      // The walk goes from the parent upwards, nearest first, as OdfTakeFromAncestor needs. It
      // ends at the root, on coming back to the style itself, or after n steps, which also ends a
      // cycle that the style only leads into.
      for (int32_t c = style.BasedOn; c >= 0 && c < n && c != s && steps < n; c = (*list)[static_cast<size_t>(c)].BasedOn, ++steps)
        OdfTakeFromAncestor(style, (*list)[static_cast<size_t>(c)]);
      OdfFinishResolved(style, Context.DefaultCharFormat, Context.DefaultParFormat);
      style.ResolvedPar[paStyle] = list == &NamedPar ? s : 0;
      // A percentage has a meaning only inside this reader, so the resolved size replaces it in
      // the own format and in the model's style.
      if (ownRelative) {
        style.OwnChar[caSize] = style.ResolvedChar[caSize];
        if (list == &NamedPar) (*Doc.Styles)[s].CharDiff[caSize] = style.OwnChar[caSize];
        else if (Context.ReaderStyles) (*Context.ReaderStyles)[s].CharDiff[caSize] = style.OwnChar[caSize];
      }
      // This waits until the style is resolved, because the indent that the stops are counted from
      // may come from an ancestor. The own format and the model style then take over the shifted
      // table.
      if (style.OwnPar[paTabs] != kMixed && style.OwnPar[paTabs] >= 0) {
        MakeTabsAbsolute(style.ResolvedPar);
        style.OwnPar[paTabs] = style.ResolvedPar[paTabs];
        if (list == &NamedPar) (*Doc.Styles)[s].ParDiff[paTabs] = style.OwnPar[paTabs];
      }
    }
  }
  // 5. A package without named paragraph styles gets the built-in ones.
  if (Doc.Styles && Doc.Styles->Count() == 0) StyleManager().AddBuiltinStyles(*Doc.Styles);
  // 6. Automatic styles.
  for (int32_t i = 0; i < ContentRoot->FindChild("office:automatic-styles")->Count(); ++i) {
    const TXML* child = ContentRoot->FindChild("office:automatic-styles")->Child(i);
    if (child->Name == "style:style") ReadStyle(child, true, false);
  }
  // These styles are the ones headers and footers use. They get the prefix, so a "P1" from this
  // file doesn't hide the "P1" of the content, which FindStyle would otherwise miss because it
  // searches from the end.
  const TXML* stylesAuto = StylesRoot->FindChild("office:automatic-styles");
  for (int32_t i = 0; i < stylesAuto->Count(); ++i)
    if (stylesAuto->Child(i)->Name == "style:style") ReadStyle(stylesAuto->Child(i), true, true);
  // 7. Automatic paragraph and text styles complete from their named parent.
  for (std::vector<TOdfStyle>* list : {&AutoPar, &AutoText}) {
    const std::vector<TOdfStyle>& named = list == &AutoPar ? NamedPar : NamedText;
    for (size_t s = list->size(); s-- > 0;) {
      TOdfStyle& style = (*list)[s];
      const int32_t parent = FindStyle(named, false, style.ParentName);
      style.BasedOn = parent;
      style.ResolvedChar = style.OwnChar;
      style.ResolvedPar = style.OwnPar;
      const bool ownRelative = style.OwnChar[caSize] != kMixed && style.OwnChar[caSize] < 0;
      if (parent >= 0) {
        const TOdfStyle& base = named[static_cast<size_t>(parent)];
        // One step is enough here, since the named parent is already resolved: 50% of a parent
        // size of 24 gives 12. Without a parent the percentage is left for OdfFinishResolved,
        // which takes it of the default size.
        if (ownRelative) style.ResolvedChar[caSize] = MulDiv(-style.OwnChar[caSize], base.ResolvedChar[caSize], 100);
        FillUnsetCharFormat(style.ResolvedChar, base.ResolvedChar);
        FillUnsetParFormat(style.ResolvedPar, base.ResolvedPar);
      }
      OdfFinishResolved(style, Context.DefaultCharFormat, Context.DefaultParFormat);
      // An automatic style isn't in the model's style list, so its paragraphs carry the index of
      // the named parent, or 0 when there is none.
      if (list == &AutoPar) style.ResolvedPar[paStyle] = std::max(parent, 0);
      // Only stops the style gives itself are shifted here; those filled in from the parent are
      // taken as they stand.
      if (style.OwnPar[paTabs] != kMixed && style.OwnPar[paTabs] >= 0) MakeTabsAbsolute(style.ResolvedPar);
    }
  }
  // 8. Outline numbering.
  const TXML* outline = officeStyles->FindChild("text:outline-style");
  if (outline != EmptyXmlNode()) {
    auto entry = std::make_unique<TOdfList>();
    // The document's list table receives the list itself, and the entry only points to it. The
    // entry, with the reader's extra data, is kept in Lists at the end of this step.
    entry->List = new TAutoList();
    entry->List->Simple = 0;
    Doc.Lists.Add(entry->List);
    Context.ListsMerged = true;
    ReadListStyle(outline, *entry);
    for (size_t s = 0; s < NamedPar.size(); ++s) {
      TOdfStyle& style = NamedPar[s];
      const int32_t level = style.ResolvedPar[paOutlineLevel];
      // Level 9 is ordinary text, so only styles with a level from 0 to 8 are tied to the outline.
      if (level == kMixed || level < 0 || level >= 9) continue;
      const TListLevel& listLevel = entry->List->Levels[static_cast<size_t>(level)];
      // ReadListStyle leaves 255 and an empty text for a level with neither number, prefix nor
      // suffix. Such a level has no label, so its style isn't made a list paragraph. A level with
      // only a prefix still counts.
      if (listLevel.NumberFormat == 255 && listLevel.Text.empty()) continue;
      style.ResolvedPar[paList] = static_cast<int32_t>(entry->List->Handle());
      style.ResolvedPar[paListLevel] = level;
      // An indent given by the outline level replaces that of the style; one the level leaves
      // unset keeps the style's value.
      if (listLevel.ParFormat[paLeftIndent] != kMixed) style.ResolvedPar[paLeftIndent] = listLevel.ParFormat[paLeftIndent];
      if (listLevel.ParFormat[paFirstIndent] != kMixed) style.ResolvedPar[paFirstIndent] = listLevel.ParFormat[paFirstIndent];
      if (Doc.Styles && static_cast<int32_t>(s) < Doc.Styles->Count()) {
        TStyle& docStyle = (*Doc.Styles)[static_cast<int32_t>(s)];
        docStyle.ParDiff[paList] = style.ResolvedPar[paList];
        docStyle.ParDiff[paListLevel] = level;
      }
    }
    Lists.push_back(std::move(entry));
  }
}

// ---- Lists ----

const TXML* TOdtReader::FindListStyleElement(const std::string& name) const {
  if (name.empty()) return EmptyXmlNode();
  const std::u16string wide = Utf8ToWide(name);
  for (const TXML* holder : {static_cast<const TXML*>(ContentRoot->FindChild("office:automatic-styles")),
                             static_cast<const TXML*>(StylesRoot->FindChild("office:styles"))}) {
    for (const char* element : {"text:list-style", "text:outline-style"}) {
      const TXML* found = holder->FindChildWithAttr(element, "style:name", wide);
      if (found != EmptyXmlNode()) return found;
    }
  }
  return EmptyXmlNode();
}

// Fills one list level per level element; levels the file doesn't mention keep what the list was
// created with. Within a level the order counts: the text style of the label goes first, so the
// level's own text properties can override it, and the position goes last because it looks at the
// finished label text.
void TOdtReader::ReadListStyle(const TXML* element, TOdfList& list) {
  TAutoList& target = *list.List;
  target.Simple = 0;
  for (int32_t i = 0; i < element->Count(); ++i) {
    const TXML* child = element->Child(i);
    const std::string& name = child->Name;
    const bool bullet = name == "text:list-level-style-bullet";
    const bool image = name == "text:list-level-style-image";
    const bool number = name == "text:list-level-style-number" || name == "text:outline-level-style";
    if (!bullet && !image && !number) continue;
    const int32_t levelNumber = OdfIntAttr(child, "text:level", 0);
    // The model has nine levels, counted from 0, so a tenth level in the file is skipped, as is a
    // missing or unreadable level number.
    if (levelNumber < 1 || levelNumber > 9) continue;
    const int32_t L = levelNumber - 1;
    TListLevel& level = target.Levels[static_cast<size_t>(L)];
    // 1. The text style of the label.
    const std::string styleName = OdfAttr(child, "text:style-name");
    if (!styleName.empty()) {
      const TOdfStyle* style = nullptr;
      // An automatic text style is preferred to a named one. Only the style's own values are
      // copied, so what it doesn't set stays unset in the level.
      int32_t found = FindStyle(AutoText, true, styleName);
      if (found >= 0) style = &AutoText[static_cast<size_t>(found)];
      else if ((found = FindStyle(NamedText, false, styleName)) >= 0) style = &NamedText[static_cast<size_t>(found)];
      if (style) {
        level.CharFormat = style->OwnChar;
        if (level.CharFormat[caColor] != kMixed && level.CharFormat[caHighlight] != kMixed)
          level.CharFormat[caColor] = kMixed;
      }
    }
    if (bullet) {
      // 2. A bullet character.
      level.Text = Utf8ToWide(OdfAttr(child, "text:bullet-char"));
      if (level.Text.size() > 1) level.Text.resize(1);
      level.NumberFormat = 23;
    } else if (image) {
      // 3. An image bullet, sized by the smallest font whose height covers the picture.
      const std::string file = ExtractReference(OdfAttr(child, "xlink:href"));
      if (!file.empty()) {
        if (TDocPicture* picture = LoadPictureFile(Doc, file, kPictureDetect, kPictureQuiet)) {
          level.PictureBullet = picture->Handle();
          // The height goes from twips to pixels at 96 per inch, and the loop tries sizes of 4, 6,
          // 8 and so on in half-points. A picture 240 twips high is 16 pixels: size 26 covers 15
          // and is too small, size 28 covers 16 and is taken.
          const int32_t pixels = MulDiv(picture->Format.Height, 96, 1440);
          for (int32_t i2 = 2; i2 <= 2000; ++i2) {
            const int32_t size = 2 * i2;
            // 85 % of the size in half-points, as pixels at 96 per inch.
            if (MulDiv(size * 85, 96, 100 * 144) >= pixels) {
              level.CharFormat[caSize] = std::min(size, kOdfMaxFontSize);
              break;
            }
          }
        }
        // The extracted file is temporary and is deleted once the load has been tried, whether or
        // not it gave a picture.
        std::remove(file.c_str());
      }
      // The level gets a bullet character in any case, so it still has a label when the picture
      // can't be extracted or loaded.
      level.Text = std::u16string(1, u'\xF0B7');
      level.NumberFormat = 23;
    } else {
      // 4. A number.
      std::u16string format;
      const bool hasFormat = child->GetAttr("style:num-format", format);
      // A missing and an empty format both mean a level without a number, stored as 255. A format
      // that is not one of the four letters, such as "1", gives 0.
      if (hasFormat && !format.empty()) {
        level.NumberFormat = format == u"a" ? 4 : format == u"A" ? 3 : format == u"i" ? 2 : format == u"I" ? 1 : 0;
        // The character whose code is the level index stands for that level's number in the text,
        // so the label is a pattern and not finished text.
        level.Text = std::u16string(1, static_cast<char16_t>(L));
        const int32_t display = OdfIntAttr(child, "text:display-levels", 1);
        // Higher levels are put in front, each followed by a point. At the third level (L = 2)
        // with three display levels, k runs over 0 and 1, and the pattern is level 0, ".", level
        // 1, ".", level 2, shown for example as 1.2.3. A count larger than the depth starts at
        // level 0.
        if (L > 0 && display > 1) {
          std::u16string before;
          for (int32_t k = std::max(0, L - display + 1); k < L; ++k) {
            before += static_cast<char16_t>(k);
            before += u'.';
          }
          level.Text = before + level.Text;
        }
      } else {
        level.NumberFormat = 255;
        level.Text.clear();
      }
      // Prefix and suffix are added even when the level has no number, so a level can show fixed
      // text alone.
      level.Text = Utf8ToWide(OdfAttr(child, "style:num-prefix")) + level.Text +
                   Utf8ToWide(OdfAttr(child, "style:num-suffix"));
      level.StartValue = std::clamp(OdfIntAttr(child, "text:start-value", 1), 0, 32767);
    }
    // 5. Label format and position.
    ReadProperties(child->FindChild("style:text-properties"), nullptr, &level.CharFormat);
    const TXML* position = child->FindChild("style:list-level-properties");
    if (position != EmptyXmlNode()) ReadListLevelPosition(position, list, L);
  }
}

// Handles the two ways the format describes a label's place. In label-alignment mode the indents
// are given outright and attributes that are missing change nothing. Otherwise the left indent is
// put together from the label's widths.
void TOdtReader::ReadListLevelPosition(const TXML* element, TOdfList& list, int32_t index) {
  TListLevel& level = list.List->Levels[static_cast<size_t>(index)];
  if (OdfAttrIs(element, "text:list-level-position-and-space-mode", "label-alignment")) {
    const TXML* alignment = element->FindChild("style:list-level-label-alignment");
    const std::string follow = OdfAttr(alignment, "text:label-followed-by");
    if (follow == "nothing") level.Follow = lfNothing;
    else if (follow == "space") level.Follow = lfSpace;
    const std::string align = OdfAttr(alignment, "text:label-alignment");
    if (align == "center") level.LevelSetting = 1;
    else if (align == "right") level.LevelSetting = 2;
    if (OdfHasAttr(alignment, "fo:margin-left"))
      level.ParFormat[paLeftIndent] = std::clamp(OdfLengthAttr(alignment, "fo:margin-left"), -31680, 31680);
    if (OdfHasAttr(alignment, "fo:text-indent"))
      level.ParFormat[paFirstIndent] = std::clamp(OdfLengthAttr(alignment, "fo:text-indent"), -31680, 31680);
    return;
  }
  // The label's width and distance count only for a label aligned to the end. With 720 before it,
  // a width of 360 and no distance, the left indent is 360 + 720 = 1080.
  const int32_t a = OdfAttrIs(element, "fo:text-align", "end")
                        ? OdfLengthAttr(element, "text:min-label-width") + OdfLengthAttr(element, "text:min-label-distance")
                        : 0;
  const int32_t c = OdfLengthAttr(element, "text:space-before");
  // When everything is zero the indent stays unset, and the flag stays false, so the level doesn't
  // claim an indent that came from the label width.
  if (a != 0 || c != 0) {
    level.ParFormat[paLeftIndent] = std::clamp(a + c, -31680, 31680);
    list.LabelWidthMode[static_cast<size_t>(index)] = true;
  }
  // A level with an indent puts a space behind its label. Without one, the space is left out if
  // the label is empty or already ends in a space, as with the suffix ") ".
  if (level.ParFormat[paLeftIndent] != kMixed)
    level.Follow = lfSpace;
  else
    level.Follow = level.Text.empty() || level.Text.back() == u' ' ? lfNothing : lfSpace;
}

// ---- Date pictures ----

std::u16string TOdtReader::DatePicture(const std::string& name) const {
  // Builds a date or time picture from the parts of the style, in their file order: a long day,
  // the text "/" and a long month give "dd/MM". An unknown name leaves the empty node, which has
  // no children, and so gives an empty picture.
  const std::u16string wide = Utf8ToWide(name);
  const TXML* style = EmptyXmlNode();
  for (const TXML* root : {static_cast<const TXML*>(ContentRoot), static_cast<const TXML*>(StylesRoot)}) {
    const TXML* holder = root->FindChild("office:automatic-styles");
    style = holder->FindChildWithAttr("number:date-style", "style:name", wide);
    if (style == EmptyXmlNode()) style = holder->FindChildWithAttr("number:time-style", "style:name", wide);
    if (style != EmptyXmlNode()) break;
  }
  // Looked up before the loop because the am/pm part usually stands behind the hours, whose letter
  // depends on it: "h" for twelve hours, "H" for twenty-four.
  const bool twelveHours = style->FindChild("number:am-pm") != EmptyXmlNode();
  std::u16string picture;
  for (int32_t i = 0; i < style->Count(); ++i) {
    const TXML* child = style->Child(i);
    const std::string& n = child->Name;
    const bool shortForm = OdfAttrIs(child, "number:style", "short");
    if (n == "number:am-pm") picture += u"tt";
    else if (n == "number:day") picture += shortForm ? u"d" : u"dd";
    else if (n == "number:day-of-week") picture += shortForm ? u"ddd" : u"dddd";
    else if (n == "number:hours") picture += twelveHours ? (shortForm ? u"h" : u"hh") : (shortForm ? u"H" : u"HH");
    else if (n == "number:minutes") picture += shortForm ? u"m" : u"mm";
    else if (n == "number:month")
      picture += OdfAttrIs(child, "number:textual", "true") ? (shortForm ? u"MMM" : u"MMMM") : (shortForm ? u"M" : u"MM");
    else if (n == "number:seconds") picture += shortForm ? u"s" : u"ss";
    else if (n == "number:year") picture += shortForm ? u"yy" : u"yyyy";
    else if (n == "number:text") {
      // Literal text can sit in content children as well as in the element itself; both are taken,
      // the children first.
      for (int32_t k = 0; k < child->Count(); ++k)
        if (child->Child(k)->Name == "content:qvr") picture += child->Child(k)->Text;
      picture += child->Text;
    }
  }
  return picture;
}

// ---- Sections and page layout ----

void TOdtReader::ReadColumns(const TXML* properties, TSection& section) const {
  // Needs the section's page width and side margins to be final, since the column widths are
  // shared out of them. Without a column count the section's columns stay untouched.
  const TXML* columns = properties->FindChild("style:columns");
  if (!OdfHasAttr(columns, "fo:column-count")) return;
  TSectFormat& format = section.Format;
  format.ColumnCount = std::clamp(OdfIntAttr(columns, "fo:column-count", 1), 1, kMaxColumns);
  const int32_t gap = std::clamp(OdfLengthAttr(columns, "fo:column-gap"), 0, 31680);
  format.ColumnSpacing = gap;
  format.EqualWidths = 0;
  std::vector<int32_t> relative;
  std::vector<int32_t> spacing;
  for (int32_t i = 0; i < columns->Count() && static_cast<int32_t>(relative.size()) < kMaxColumns; ++i) {
    const TXML* column = columns->Child(i);
    if (column->Name == "style:column") {
      // A relative width is written with a trailing "*", as in "4819*"; the last character is
      // dropped before the number is read.
      std::string width = OdfAttr(column, "style:rel-width");
      if (!width.empty()) width.pop_back();
      relative.push_back(std::clamp(static_cast<int32_t>(OdfNumberPrefix(width)), 0, 1000000));
      spacing.push_back(std::clamp(OdfHasAttr(column, "fo:end-indent") ? OdfLengthAttr(column, "fo:end-indent") : gap, 0, 31680));
      // The gap between two columns is the end indent of the left one plus the start indent of the
      // right one, so the start indent is added to the entry before: 180 and 180 make 360. The
      // first column has no gap before it, and its start indent is not used.
      if (spacing.size() > 1)
        spacing[spacing.size() - 2] = std::clamp(spacing[spacing.size() - 2] + OdfLengthAttr(column, "fo:start-indent"), 0, 31680);
    } else if (column->Name == "style:column-sep") {
      format.LineBetween = OdfAttrIs(column, "style:style", "none") ? 0 : 1;
    }
  }
  // Summed in 64 bits and checked against the 32-bit range, because MulDiv below takes the sum as
  // a 32-bit divisor. A column count without column elements also ends in the equal-width case.
  int64_t sum = 0;
  for (int32_t w : relative) sum += w;
  if (relative.empty() || sum <= 0 || sum > INT32_MAX) {
    // Relative widths that give nothing to share: the columns are of equal width.
    format.EqualWidths = 1;
    return;
  }
  const TPageSetup& page = section.PageSetup;
  const int32_t textWidth = std::max(page.PageWidth - page.MarginLeft - page.MarginRight, 0);
  const size_t n = relative.size();
  for (size_t i = 0; i < n; ++i) {
    // The relative widths share the whole text width, gaps included, so a column gives up half of
    // the gap on either side. With 9000 of text, two equal columns and a gap of 360, each gets
    // 4500 - 180 = 4320, and 4320 + 360 + 4320 is 9000 again.
    int32_t width = MulDiv(relative[i], textWidth, static_cast<int32_t>(sum));
    if (i + 1 < n) width -= spacing[i] / 2;
    if (i > 0) width -= spacing[i - 1] / 2;
    format.Columns[i].Width = std::max(width, 0);
    format.Columns[i].SpaceAfter = spacing[i];
  }
}

// Gives a section the headers, footers and page layout of a master page. The section must already
// be in the document's list, because its position there finds the previous section, whose headers
// and number format are compared. A name that isn't found sets no layout, but a header the
// previous section had still ends here.
void TOdtReader::ApplyMasterPage(const std::string& name, TSection& section) {
  const int32_t number = Doc.Sections.IndexOf(&section);
  const TSection* previous = number > 0 ? Doc.SectionAt(number - 1) : nullptr;
  const TXML* master = StylesRoot->FindChild("office:master-styles")
                           ->FindChildWithAttr("style:master-page", "style:name", Utf8ToWide(name));
  if (!Doc.Flag(dfPasteOutsideMain)) {
    ReadHeaderFooter(master->FindChild("style:header"), 1, section, previous);
    ReadHeaderFooter(master->FindChild("style:header-left"), 0, section, previous);
    ReadHeaderFooter(master->FindChild("style:footer"), 3, section, previous);
    ReadHeaderFooter(master->FindChild("style:footer-left"), 2, section, previous);
    // Only the first section decides this: the setting goes on when its master page has a
    // left-page header or footer.
    if (number == 0)
      section.PageSetup.OddEvenHeaders = master->FindChild("style:header-left") != EmptyXmlNode() ||
                                                 master->FindChild("style:footer-left") != EmptyXmlNode()
                                             ? 1
                                             : 0;
  }
  const std::string layoutName = OdfAttr(master, "style:page-layout-name");
  if (layoutName.empty()) return;
  const TXML* layout = StylesRoot->FindChild("office:automatic-styles")
                           ->FindChildWithAttr("style:page-layout", "style:name", Utf8ToWide(layoutName));
  const TXML* props = layout->FindChild("style:page-layout-properties");
  TPageSetup& page = section.PageSetup;
  // Writes a length only when the attribute is there, so a layout that leaves one out keeps the
  // section's present value instead of setting it to 0.
  auto length = [props](std::string_view attr, int32_t& out) {
    if (OdfHasAttr(props, attr)) out = OdfLengthAttr(props, attr);
  };
  length("fo:page-width", page.PageWidth);
  length("fo:page-height", page.PageHeight);
  length("fo:margin-left", page.MarginLeft);
  length("fo:margin-right", page.MarginRight);
  length("fo:margin-top", page.MarginTop);
  length("fo:margin-bottom", page.MarginBottom);
  if (OdfHasAttr(props, "style:print-orientation"))
    page.Landscape = OdfAttrIs(props, "style:print-orientation", "portrait") ? 0 : 1;
  if (OdfHasAttr(props, "style:num-format")) {
    std::u16string format;
    props->GetAttr("style:num-format", format);
    section.PageNumberFormat = static_cast<uint8_t>(OdfNumFormat(format));
    // A change of number format between sections starts the page count again at 1; with the same
    // format the start stays as it was.
    if (previous && previous->PageNumberFormat != section.PageNumberFormat) section.PageNumberStart = 1;
  }
  // The page is brought within limits before ReadColumns uses its width and side margins. The
  // header and footer steps below change only the top and bottom margins, so the column widths
  // stay valid.
  ClampPageSetup(page);
  ReadColumns(props, section);
  // Header and footer distances: the margin becomes the distance and the header's room is
  // added to the margin.
  const TXML* header = layout->FindChild("style:header-style")->FindChild("style:header-footer-properties");
  if (OdfHasAttr(header, "fo:margin-bottom")) {
    // The old margin must be copied before it grows. With a top margin of 567, a header margin of
    // 283 and a least height of 600, the distance becomes 567 and the top margin 567 + 600 = 1167.
    page.HeaderDistance = page.MarginTop;
    page.MarginTop += std::max(OdfLengthAttr(header, "fo:margin-bottom"), OdfLengthAttr(header, "fo:min-height"));
  }
  const TXML* footer = layout->FindChild("style:footer-style")->FindChild("style:header-footer-properties");
  if (OdfHasAttr(footer, "fo:margin-top")) {
    page.FooterDistance = page.MarginBottom;
    page.MarginBottom += std::max(OdfLengthAttr(footer, "fo:margin-top"), OdfLengthAttr(footer, "fo:min-height"));
  }
  // The top and bottom margins may have grown, so the limits are applied once more, and the text
  // width is taken from the final values.
  ClampPageSetup(page);
  page.TextWidth = page.PageWidth - page.MarginLeft - page.MarginRight;
}

// Reads one header or footer by letting the body's Walk append paragraphs to the end of the
// document and then moving them into the headers' story. The text is enclosed by the start and end
// tags of a field, whose handle goes into the section's slot for the variant; 0 there means no
// entry.
void TOdtReader::ReadHeaderFooter(const TXML* element, int32_t variant, TSection& section,
                                  const TSection* previous) {
  section.HeaderFooters[static_cast<size_t>(variant)] = 0;
  // Marks where the new paragraphs begin. Everything from here to the end of the list belongs to
  // this header, which the cleanup and MoveToStory rely on.
  const int32_t first = Doc.ParCount();
  TPar* saved = Context.CurrentParagraph;
  if (element == EmptyXmlNode()) {
    // An empty entry is needed only when the previous section has text or an empty entry of its
    // own in this slot; with nothing to stop, the slot stays 0.
    if (!previous || previous->HeaderFooters[static_cast<size_t>(variant)] == 0) return;
    // The previous section's text stops here: an empty entry.
    auto* entry = new TField(etHeaderFooterText);
    Doc.Fields.Add(entry);
    TPar* par = NewParagraph(Context.DefaultParFormat);
    AppendTag(par->Text, tcFieldStart, entry->Handle());
    AppendSpecial(pcParMark);
    AppendTag(par->Text, tcFieldEnd, entry->Handle());
    section.HeaderFooters[static_cast<size_t>(variant)] = entry->Handle();
    MoveToStory(first, rsHeadersFooters);
    Context.CurrentParagraph = saved;
    return;
  }
  // Walk works on the same members as the body, so the state of the body is saved here and put
  // back on both ways out, normal and by exception.
  const int32_t savedMode = Mode;
  const bool savedInParagraph = InParagraph;
  const TCharFormat savedRun = RunFormat;
  const TCharFormat savedBase = BaseFormat;
  const TCharFormat savedWritten = LastWritten;
  TOdfList* savedList = CurrentList;
  // Mode 3 makes FindStyle look for the prefixed automatic styles of styles.xml while the header's
  // content is walked.
  Mode = 3;
  InParagraph = false;
  CurrentList = nullptr;
  // The field belongs to this method until Doc.Fields.Add further down. That is why the exception
  // path and the path for an empty header delete it themselves.
  auto* entry = new TField(etHeaderFooterText);
  TPar* par = NewParagraph(Context.DefaultParFormat);
  AppendTag(par->Text, tcFieldStart, entry->Handle());
  auto restore = [&] {
    Mode = savedMode;
    InParagraph = savedInParagraph;
    RunFormat = savedRun;
    BaseFormat = savedBase;
    LastWritten = savedWritten;
    CurrentList = savedList;
    Context.CurrentParagraph = saved;
  };
  try {
    Walk(element);
  } catch (...) {
    // Takes out the paragraphs made so far, from the end so that the indexes still to come stay
    // valid. Without this the unfinished header would stay among the body's paragraphs, because
    // the read keeps what it has after a failure.
    for (int32_t i = Doc.ParCount() - 1; i >= first; --i) {
      PutPar(Doc.Par(i));
      Doc.Paragraphs.Delete(i);
    }
    delete entry;
    restore();
    throw;
  }
  // The empty paragraph behind the last paragraph mark goes; its marks stay with the one
  // before.
  if (Doc.ParCount() - first > 1) {
    TPar* last = Doc.Par(Doc.ParCount() - 1);
    if (last->Length() == 0) {
      TPar* before = Doc.Par(Doc.ParCount() - 2);
      const TMemory& text = last->Text;
      // A paragraph of length 0 can still hold tags in its text, and with no characters between
      // them they follow one another at kTagSize. Field starts and ends are carried over, so a
      // field opened or closed here keeps its other half.
      for (int32_t at = 0; at + kTagSize <= text.Count(); at += kTagSize)
        if (text.Data()[at + 1] == tcFieldStart || text.Data()[at + 1] == tcFieldEnd)
          AppendTag(before->Text, text.Data()[at + 1], TagValue(text.Data() + at));
      Doc.Paragraphs.Delete(Doc.ParCount() - 1);
      PutPar(last);
    }
  }
  TPar* last = Doc.ParCount() > first ? Doc.Par(Doc.ParCount() - 1) : nullptr;
  if (last && last->Length() > 0) {
    // The story needs a closed last paragraph. AppendSpecial writes to the current paragraph, so
    // that is set first, and the field's end tag goes in behind the mark.
    if (!IsTerminatorCode(last->Codes.Data()[last->Length() - 1])) {
      Context.CurrentParagraph = last;
      AppendSpecial(pcParMark);
    }
    AppendTag(last->Text, tcFieldEnd, entry->Handle());
    Doc.Fields.Add(entry);
    section.HeaderFooters[static_cast<size_t>(variant)] = entry->Handle();
    MoveToStory(first, rsHeadersFooters);
  } else {
    // A header element that gave no text leaves nothing behind: its paragraphs and the field are
    // released and the slot keeps the 0 set at the top.
    for (int32_t i = Doc.ParCount() - 1; i >= first; --i) {
      PutPar(Doc.Par(i));
      Doc.Paragraphs.Delete(i);
    }
    delete entry;
  }
  restore();
}

}  // namespace qv
