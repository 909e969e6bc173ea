// The DOCX reader's property level: paragraph and run properties into attribute sets, tab
// stops into interned tab tables, numbering.xml into list definitions and styles.xml
// into the document's styles.
#include <algorithm>
#include <unordered_map>

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/Handles.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxReaderImpl.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"

namespace qv {

namespace {

// The match is exact and case-sensitive, so "True" reads as not on. An empty string is not on here
// either; ReadOnOff deals with that case before it calls this, while ReadDocxOnOffAttr passes an
// empty attribute straight in and reads it as 0.
bool DocxIsTrueText(std::string_view value) {
  return value == "on" || value == "1" || value == "true";
}

// A missing val attribute and text that is no integer both give def. The element may be the result
// of a failed FindChild, since that is the shared EmptyXmlNode() and not null.
int32_t DocxValInt(const TXML* element, int32_t def) {
  return TextToIntDef(GetDocxVal(element), def);
}

// The integer of an attribute when present.
bool DocxAttrInt(const TXML* element, std::string_view attr, int32_t def, int32_t& out) {
  // When the attribute is absent, out keeps its value, so callers can pass a format slot directly
  // without losing what an earlier element put there. An attribute that is present but not an
  // integer does write def.
  std::string text;
  if (!element->GetWAttrStr(attr, text)) return false;
  out = TextToIntDef(text, def);
  return true;
}

// The result is 0 to 15, or -1 for a character that is no hexadecimal digit, which ParseDocxColor
// takes as a sign that the text is not a color number.
int32_t DocxHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Looks style ids up in a list (the last style of an id wins), built once per list.
class TDocxStyleIndex {
 public:
  // The index holds positions in the list, so it is right only as long as the list keeps its order
  // and its ids.
  explicit TDocxStyleIndex(const TStyleList& styles) {
    for (int32_t i = 0; i < styles.Count(); ++i) index_[styles[i].DocxStyleId] = i;
  }
  // An empty id is refused before the lookup, because a style without an id is stored under the
  // empty key and would otherwise be found.
  int32_t Find(const std::string& id) const {
    if (id.empty()) return -1;
    const auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<std::string, int32_t> index_;
};

// The tab tables of two formats merged as MergeParFormatWithTabs merges them.
int32_t DocxMergedTabs(int32_t target, int32_t source) {
  // kMixed means that the target has no tab setting, so the source's table is taken whole. The
  // next line covers the cases where the source adds nothing and the target's table can stay as it
  // is.
  if (target == kMixed) return source;
  if (source == kMixed || source == -1 || target == source) return target;
  TTabManager& tabs = TabManager();
  const TTabTable* own = tabs.Table(target);
  const TTabTable* inherited = tabs.Table(source);
  TTabTable merged;
  if (own) merged.AssignFrom(*own);
  if (inherited)
    for (int32_t i = 0; i < inherited->Count(); ++i) {
      const uint32_t stop = (*inherited)[i];
      // The target wins at a shared position. With a target stop at 720 and source stops at 720
      // and 1440, the result has the target's own 720 and the inherited 1440. A clear stop in the
      // target occupies its position in the same way and so blocks the inherited one.
      if (!own || !own->HasPosition(TabStopPosition(stop))) merged.Add(stop);
    }
  merged.Sort();
  return tabs.Intern(merged);
}

}  // namespace

// ---- Value parsers ----

std::string GetDocxVal(const TXML* element) {
  // An element without the attribute yields an empty string. Callers rely on that: ReadOnOff takes
  // it as "on", and the integer readers fall back to their default.
  std::string value;
  element->GetWAttrStr("val", value);
  return value;
}

// The bare element means "on", as in <w:b/>, so an empty value skips the text test. "On" has two
// results: 129 while StyleRunProps is set, which ReadStyles does just around a style's w:rPr, and
// 1 otherwise. Code that uses the result must allow for both values or know which context it runs
// in.
int32_t TDocxReader::ReadOnOff(const TXML* element) const {
  const std::string value = GetDocxVal(element);
  if (!value.empty() && !DocxIsTrueText(value)) return 0;
  return StyleRunProps ? 129 : 1;
}

// An absent attribute leaves out untouched, so the caller must set a starting value first.
void ReadDocxOnOffAttr(const TXML* element, std::string_view attr, uint8_t& out) {
  std::string value;
  if (element->GetWAttrStr(attr, value)) out = DocxIsTrueText(value) ? 1 : 0;
}

// The result holds red in the lowest byte. "FF8000" gives red 0xFF, green 0x80 and blue 0, packed
// as 0x0080FF. "auto" fails at the letter u and gives kAutoColor, as do empty text and text longer
// than eight characters.
int32_t ParseDocxColor(std::string_view text) {
  // Up to eight hexadecimal digits, of which the low six are RRGGBB.
  if (text.empty() || text.size() > 8) return kAutoColor;
  uint32_t value = 0;
  for (char c : text) {
    const int32_t digit = DocxHexDigit(c);
    if (digit < 0) return kAutoColor;
    // Eight digits fill the 32 bits exactly, which is why the length limit above must hold. The
    // top byte of an eight-digit value is dropped by the masks below.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  const uint32_t red = value >> 16 & 0xFF;
  const uint32_t green = value >> 8 & 0xFF;
  const uint32_t blue = value & 0xFF;
  return static_cast<int32_t>(red | green << 8 | blue << 16);
}

// A name that is not in the table gives kAutoColor, so the caller overwrites its highlight even
// for an unknown name.
int32_t ParseHighlight(std::string_view text) {
  const TDocxValueName* row = FindDocxValue(DocxHighlightColors(), text);
  return row ? row->Value : kAutoColor;
}

// A solid pattern covers the background, so its visible color is the "color" attribute; for other
// patterns "fill" is used. If the chosen attribute is absent, color stays unchanged and the result
// is false. An "auto" value still counts as read and stores kAutoColor.
bool ReadShading(const TXML* element, int32_t& color) {
  std::string text;
  if (!element->GetWAttrStr(GetDocxVal(element) == "solid" ? "color" : "fill", text)) return false;
  color = ParseDocxColor(text);
  return true;
}

// The number is the text of a child element, not its val attribute. A missing child is recognized
// by comparing with the shared empty node.
int32_t DocxItemInt(const TXML* element, std::string_view item, int32_t def) {
  const TXML* node = element->FindChild(item);
  if (node == EmptyXmlNode()) return def;
  return TextToIntDef(WideToSystemText(node->Text), def);
}

// ---- Formats ----

void MergeParFormatWithTabs(TParFormat& target, const TParFormat& source) {
  // The merged table is worked out before the fill, while target still shows its own tab setting,
  // and is written back afterwards so that it replaces whatever the fill left in that slot.
  const int32_t tabs = DocxMergedTabs(target[paTabs], source[paTabs]);
  FillUnsetParFormat(target, source);
  target[paTabs] = tabs;
}

// Tables are interned and may be shared by several formats, so the stops are not removed in place.
// A second table is built and interned, and just this format is pointed at it. A format with no
// clear stop keeps its table index.
void RemoveClearTabs(TParFormat& format) {
  const TTabTable* table = TabManager().Table(format[paTabs]);
  if (!table) return;
  bool any = false;
  for (int32_t i = 0; i < table->Count() && !any; ++i)
    any = TabStopKind((*table)[i]) == kClearTabKind;
  if (!any) return;
  TTabTable kept;
  for (int32_t i = 0; i < table->Count(); ++i)
    if (TabStopKind((*table)[i]) != kClearTabKind) kept.Add((*table)[i]);
  format[paTabs] = TabManager().Intern(kept);
}

// The scan runs from the end so that the last style with a repeated id is found, the same answer
// as TDocxStyleIndex gives. It is linear per call, which matters when many ids are looked up in
// one list.
int32_t FindStyleById(const TStyleList& styles, std::string_view id) {
  if (id.empty()) return -1;
  for (int32_t i = styles.Count() - 1; i >= 0; --i)
    if (styles[i].DocxStyleId == id) return i;
  return -1;
}

// ReadNumbering fills this map, so lookups find nothing until it has added the list. An unknown
// number gives null.
TAutoList* TDocxReader::FindListByNumber(int32_t number) const {
  const auto it = listsByNumber_.find(number);
  return it == listsByNumber_.end() ? nullptr : it->second;
}

// ReadStyles stores styles without an id under the empty key, so an empty id is turned away here
// and gives -1 instead of one of those.
int32_t TDocxReader::DocStyleIndex(const std::string& id) const {
  const auto it = id.empty() ? docStyleIds_.end() : docStyleIds_.find(id);
  return it == docStyleIds_.end() ? -1 : it->second;
}

// The index counts within Context.ReaderStyles, where character styles are collected, and must not
// be used on the document's own style list.
int32_t TDocxReader::CharStyleIndex(const std::string& id) const {
  const auto it = id.empty() ? charStyleIds_.end() : charStyleIds_.find(id);
  return it == charStyleIds_.end() ? -1 : it->second;
}

// ---- Paragraph properties ----

void TDocxReader::ReadTabs(TParFormat& format, const TXML* tabs) {
  // One scratch table is kept in the context and cleared per call. It is interned before the
  // method returns, so nothing refers to it afterwards.
  if (!Context.ReaderTabs) Context.ReaderTabs = std::make_unique<TTabTable>();
  TTabTable& table = *Context.ReaderTabs;
  table.Clear();
  for (int32_t i = 0; i < tabs->Count(); ++i) {
    const TXML* tab = tabs->Child(i);
    std::string position;
    // A tab without a position is skipped, while a position that is present but not a number
    // becomes 0 when the stop is packed below.
    if (tab->Name != "w:tab" || !tab->GetWAttrStr("pos", position)) continue;
    const std::string kindText = GetDocxVal(tab);
    int32_t kind;
    if (kindText == "bar")
      kind = tkBar;
    else if (kindText == "center")
      kind = tkCenter;
    else if (kindText == "clear")
      kind = kClearTabKind;
    else if (kindText == "decimal")
      kind = tkDecimal;
    else if (kindText == "left")
      kind = tkLeft;
    else if (kindText == "right")
      kind = tkRight;
    else
      continue;
    std::string leaderText;
    tab->GetWAttrStr("leader", leaderText);
    const int32_t leader = leaderText == "dot" || leaderText == "middleDot"    ? 1
                           : leaderText == "hyphen"                            ? 2
                           : leaderText == "heavy" || leaderText == "underscore" ? 3
                                                                               : 0;
    table.Add(PackTabStop(TextToIntDef(position, 0), kind, leader));
  }
  if (table.Count() > 0) {
    table.Sort();
    format[paTabs] = TabManager().Intern(table);
  } else {
    // With no usable stop the setting goes back to unset, so that a later merge can still supply
    // inherited tabs.
    format[paTabs] = kMixed;
  }
}

// Settings are written only for the child elements that are present, so format keeps its other
// values and can be filled in several passes. With applyListLevel, the list level's own paragraph
// format then completes what is still unset. Styles, document defaults and list levels pass false.
void TDocxReader::ReadParagraphProperties(TParFormat& format, const TXML* pPr, bool applyListLevel) {
  TAutoList* list = nullptr;
  for (int32_t i = 0; i < pPr->Count(); ++i) {
    const TXML* child = pPr->Child(i);
    const std::string_view name = child->Name;
    if (name == "w:contextualSpacing") {
      format[paNoSpaceSameStyle] = ReadOnOff(child);
    } else if (name == "w:ind") {
      DocxAttrInt(child, "left", 0, format[paLeftIndent]);
      DocxAttrInt(child, "right", 0, format[paRightIndent]);
      DocxAttrInt(child, "firstLine", 0, format[paFirstIndent]);
      int32_t hanging = 0;
      // hanging is read after firstLine and replaces it when both are given. It is stored as a
      // negative first-line indent, so 360 becomes -360. The unset marker must not be negated,
      // hence the 0.
      if (DocxAttrInt(child, "hanging", 0, hanging))
        format[paFirstIndent] = hanging == kMixed ? 0 : -hanging;
    } else if (name == "w:jc") {
      const std::string value = GetDocxVal(child);
      if (value == "both")
        format[paAlignment] = 3;
      else if (value == "center")
        format[paAlignment] = 1;
      else if (value == "left")
        format[paAlignment] = 0;
      else if (value == "right")
        format[paAlignment] = 2;
    } else if (name == "w:keepLines") {
      format[paKeepTogether] = ReadOnOff(child);
    } else if (name == "w:keepNext") {
      format[paKeepNext] = ReadOnOff(child);
    } else if (name == "w:numPr") {
      // A missing or unknown number yields no list. The list itself is stored as a handle, not as
      // a pointer, and is kept in a local for the merge at the end.
      list = FindListByNumber(DocxValInt(child->FindChild("w:numId"), 0));
      format[paList] = static_cast<int32_t>(HandleOf(list));
      // The level is used to index the list's Levels, so an out-of-range value is pulled to the
      // nearest end.
      format[paListLevel] =
          std::clamp(DocxValInt(child->FindChild("w:ilvl"), 0), 0, kListLevelCount - 1);
    } else if (name == "w:outlineLvl") {
      format[paOutlineLevel] = DocxValInt(child, 0);
    } else if (name == "w:pStyle") {
      const int32_t style = DocStyleIndex(GetDocxVal(child));
      // An unknown paragraph style falls back to index 0, unlike the run's character style, which
      // keeps -1.
      format[paStyle] = style < 0 ? 0 : style;
    } else if (name == "w:pageBreakBefore") {
      format[paPageBreakBefore] = ReadOnOff(child);
    } else if (name == "w:spacing") {
      uint8_t automatic = 0;
      ReadDocxOnOffAttr(child, "beforeAutospacing", automatic);
      // Automatic spacing takes precedence: -20 is stored in place of a distance and the "before"
      // value is not looked at.
      if (automatic)
        format[paSpaceBefore] = -20;
      else
        DocxAttrInt(child, "before", 0, format[paSpaceBefore]);
      // The flag is reset because ReadDocxOnOffAttr leaves it alone when the attribute is absent;
      // the result for "before" would otherwise carry over to "after".
      automatic = 0;
      ReadDocxOnOffAttr(child, "afterAutospacing", automatic);
      if (automatic)
        format[paSpaceAfter] = -20;
      else
        DocxAttrInt(child, "after", 0, format[paSpaceAfter]);
      int32_t line = 0;
      if (DocxAttrInt(child, "line", 0, line)) {
        // A height of 0 is replaced by 240, which is one single line under the "auto" rule.
        if (line == 0) line = 240;
        std::string rule;
        // A missing lineRule counts as "auto", where the value is in 240ths of a line: 360 is one
        // and a half lines and sets paMultiple. Under other rules it is a height, so 360 with
        // "exact" is stored as -360 and with "atLeast" as 360.
        if (child->GetWAttrStr("lineRule", rule) && rule != "auto") {
          format[paMultiple] = 0;
          // An exact height is kept as a negative spacing.
          if (rule == "exact" && line != kMixed) line = -line;
        } else {
          format[paMultiple] = 1;
        }
        format[paLineSpacing] = line;
      }
    } else if (name == "w:suppressAutoHyphens") {
      format[paNoHyphenate] = ReadOnOff(child);
    } else if (name == "w:tabs") {
      ReadTabs(format, child);
    } else if (name == "w:widowControl") {
      format[paWidowControl] = ReadOnOff(child);
    }
  }
  if (!applyListLevel || format[paListLevel] == kMixed) return;
  // The list may come from the format as the caller passed it, with no w:numPr here at all. In
  // that case the local is empty or does not match, and the handle is resolved instead.
  if (!list || HandleOf(list) != static_cast<uint32_t>(format[paList]))
    list = HandleTo<TAutoList>(static_cast<uint32_t>(format[paList]));
  if (!list) return;
  // The level may also have come in with the format and not through the clamp above, so it is
  // limited again before it indexes Levels.
  const int32_t level = std::clamp(format[paListLevel], 0, kListLevelCount - 1);
  // The merge comes after the loop because direct settings have to win whatever the order of the
  // child elements: the level fills only unset values, and its tabs join at free positions.
  MergeParFormatWithTabs(format, list->Levels[static_cast<size_t>(level)].ParFormat);
}

// ---- Run properties ----

void TDocxReader::ReadRunProperties(TCharFormat& format, const TXML* rPr) {
  // Children are applied in document order, and several of them write the same slot: w:highlight,
  // w:shd and the kQvrHighlight element all set caHighlight, so the last one present decides.
  for (int32_t i = 0; i < rPr->Count(); ++i) {
    const TXML* child = rPr->Child(i);
    const std::string_view name = child->Name;
    if (name == "w:b") {
      format[caBold] = ReadOnOff(child);
    } else if (name == "w:caps") {
      format[caAllCaps] = ReadOnOff(child);
    } else if (name == "w:color") {
      format[caColor] = ParseDocxColor(GetDocxVal(child));
    } else if (name == "w:dstrike") {
      format[caDoubleStrike] = ReadOnOff(child);
    } else if (name == "w:emboss") {
      format[caEmboss] = ReadOnOff(child);
    } else if (name == "w:highlight") {
      format[caHighlight] = ParseHighlight(GetDocxVal(child));
    } else if (name == "w:i") {
      format[caItalic] = ReadOnOff(child);
    } else if (name == "w:imprint") {
      format[caEngrave] = ReadOnOff(child);
    } else if (name == "w:kern" || name == "w:kerning") {
      format[caKerning] = DocxValInt(child, 0);
    } else if (name == "w:lang") {
      const uint32_t lcid = CultureNameToLcid(GetDocxVal(child));
      // 1024 is the value that w:noProof stores in this slot, so only ids above it are taken as a
      // language. The upper bound keeps the cast to a signed integer in range.
      if (lcid > 1024 && lcid <= static_cast<uint32_t>(INT32_MAX))
        format[caLanguage] = static_cast<int32_t>(lcid);
    } else if (name == "w:noProof") {
      if (ReadOnOff(child) == 1) format[caLanguage] = 1024;
    } else if (name == "w:outline") {
      format[caOutline] = ReadOnOff(child);
    } else if (name == "w:position") {
      // w:position is in half points, so the stored value is in whole points. The division rounds
      // toward zero: 5 gives 2 and -5 gives -2.
      format[caVertOffset] = DocxValInt(child, 0) / 2;
    } else if (name == "w:rFonts") {
      ReadFonts(format, child);
    } else if (name == "w:rStyle") {
      // This is an index into the reader's character styles, or -1 when the id is empty or
      // unknown.
      format[caCharStyle] = CharStyleIndex(GetDocxVal(child));
    } else if (name == "w:shadow") {
      format[caShadow] = ReadOnOff(child);
    } else if (name == "w:shd") {
      ReadShading(child, format[caHighlight]);
    } else if (name == "w:smallCaps") {
      format[caSmallCaps] = ReadOnOff(child);
    } else if (name == "w:spacing") {
      format[caSpacing] = DocxValInt(child, 0);
    } else if (name == "w:strike") {
      format[caStrike] = ReadOnOff(child);
    } else if (name == "w:sz") {
      const int32_t size = DocxValInt(child, 0);
      // w:sz is in half points and is stored in that unit, so the accepted range is 1 to 1000
      // points. A missing or out-of-range size leaves the earlier one in place.
      if (size >= 2 && size <= 2000) format[caSize] = size;
    } else if (name == "w:u") {
      // An underline name that is not in the table leaves caUnderline as it was. The color is
      // handled on its own and is stored even then.
      if (const TDocxValueName* row = FindDocxValue(DocxUnderlineTypes(), GetDocxVal(child)))
        format[caUnderline] = row->Value;
      std::string color;
      if (child->GetWAttrStr("color", color)) format[caUnderlineColor] = ParseDocxColor(color);
    } else if (name == "w:vertAlign") {
      const std::string value = GetDocxVal(child);
      // Other values, "baseline" among them, store 0, which lets a run switch off a raised or
      // lowered position that its style sets.
      format[caScript] = value == "superscript" ? 1 : value == "subscript" ? 2 : 0;
    } else if (name == "w:w") {
      const int32_t scale = DocxValInt(child, 100);
      // The scale is a percentage. Values outside 1 to 600 are ignored and not clamped.
      if (scale >= 1 && scale <= 600) format[caHorzScale] = scale;
    } else if (name == kQvrHighlight) {
      // This element carries the color as a plain number in its text, already in the stored form,
      // so it does not go through ParseDocxColor.
      format[caHighlight] = TextToIntDef(WideToSystemText(child->Text), kAutoColor);
    }
  }
}

// Up to three sources are tried in rising precedence, each overwriting caFont: the ascii name, the
// theme font, and the East Asian font when the hint asks for it. Without a font manager caFont
// stays untouched, but EastAsiaFont is still noted.
void TDocxReader::ReadFonts(TCharFormat& format, const TXML* rFonts) {
  TFontManager* fonts = FontManager();
  auto registered = [fonts](const std::string& name) {
    return fonts->RegisterFont(name, kMixed, false);
  };
  std::string value;
  if (rFonts->GetWAttrStr("ascii", value) && !value.empty() && fonts)
    format[caFont] = registered(value);
  // The first East Asian font met is kept for the rest of the read, and later hints use it even if
  // their own element names another one or none.
  if (EastAsiaFont.empty() && rFonts->GetWAttrStr("eastAsia", value)) EastAsiaFont = value;
  if (rFonts->GetWAttrStr("asciiTheme", value)) {
    // MinorFont and MajorFont are set by ReadSettings, which therefore has to run first. The
    // conditional yields a temporary string, and binding it to a const reference keeps it alive to
    // the end of the block.
    const std::string& theme =
        value == "minorHAnsi" ? MinorFont : value == "majorHAnsi" ? MajorFont : std::string();
    if (!theme.empty() && fonts) format[caFont] = registered(theme);
  }
  if (rFonts->GetWAttrStr("hint", value) && value == "eastAsia" && !EastAsiaFont.empty() && fonts)
    format[caFont] = registered(EastAsiaFont);
}

// ---- Numbering ----

void TDocxReader::ReadListLevel(TAutoList& list, const TXML* lvl) {
  int32_t index = 0;
  DocxAttrInt(lvl, "ilvl", 0, index);
  index = std::clamp(index, 0, kListLevelCount - 1);
  TListLevel& level = list.Levels[static_cast<size_t>(index)];
  for (int32_t i = 0; i < lvl->Count(); ++i) {
    const TXML* child = lvl->Child(i);
    const std::string_view name = child->Name;
    if (name == "w:isLgl") {
      level.LevelOption2 = static_cast<uint8_t>(ReadOnOff(child) != 0);
    } else if (name == "w:lvlJc") {
      const std::string value = GetDocxVal(child);
      level.LevelSetting = value == "center" ? 1 : value == "right" ? 2 : 0;
    } else if (name == "w:lvlRestart") {
      level.LevelOption1 = GetDocxVal(child) == "0" ? 1 : 0;
    } else if (name == "w:lvlText") {
      // "%N" names the number of level N - 1; a level shows no deeper level than its own.
      std::u16string text;
      child->GetWAttr("val", text);
      std::u16string out;
      for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == u'%' && k + 1 < text.size() && text[k + 1] >= u'1' && text[k + 1] <= u'9') {
          // The level number goes into the text as a character with that value. On level 1,
          // "%1.%2" becomes the characters 0, '.' and 1; on level 0, "%3" becomes 0. The text can
          // thus contain zero characters, and its length must come from the string. Just one digit
          // is taken, so "%10" is level 0 followed by the character '0'.
          out += static_cast<char16_t>(std::min<int32_t>(text[k + 1] - u'1', index));
          ++k;
        } else {
          out += text[k];
        }
      }
      level.Text = std::move(out);
    } else if (name == "w:numFmt") {
      static const std::unordered_map<std::string, int32_t> kFormats = {
          {"bullet", 23},      {"cardinalText", 6}, {"decimal", 0},     {"decimalZero", 22},
          {"lowerLetter", 4},  {"lowerRoman", 2},   {"none", 255},      {"ordinal", 5},
          {"ordinalText", 7},  {"upperLetter", 3},  {"upperRoman", 1}};
      const auto it = kFormats.find(GetDocxVal(child));
      // A format name that is not in the table leaves the level's format unchanged.
      if (it != kFormats.end()) level.NumberFormat = it->second;
    } else if (name == "w:pPr") {
      // The list level is not applied here, since this format is itself the one that levels
      // contribute to paragraphs.
      ReadParagraphProperties(level.ParFormat, child, false);
    } else if (name == "w:rPr") {
      ReadRunProperties(level.CharFormat, child);
    } else if (name == "w:start") {
      level.StartValue = DocxValInt(child, 0);
    } else if (name == "w:suff") {
      const std::string value = GetDocxVal(child);
      level.Follow = value == "nothing" ? lfNothing : value == "space" ? lfSpace : lfTab;
    }
    // w:lvlPicBulletId: picture bullets are read with the body's pictures.
  }
}

// One pass handles both kinds of entry, so a w:num finds its abstract definition only if that
// comes earlier, which is the order the schema sets. Each w:num becomes an independent list in the
// document, copied from the abstract one and then overridden.
void TDocxReader::ReadNumbering() {
  NumberingTree = LoadPart("wordprocessingml.numbering+xml", false);
  // The last abstract definition of each number.
  std::unordered_map<int32_t, size_t> abstractIndex;
  for (int32_t i = 0; i < NumberingTree->Count(); ++i) {
    const TXML* node = NumberingTree->Child(i);
    if (node->Name == "w:abstractNum") {
      TAbstractList entry;
      entry.List = std::make_unique<TAutoList>();
      TAutoList& list = *entry.List;
      list.Simple = 0;
      DocxAttrInt(node, "abstractNumId", 0, list.ListId);
      for (int32_t k = 0; k < node->Count(); ++k) {
        const TXML* child = node->Child(k);
        if (child->Name == "w:multiLevelType") {
          if (GetDocxVal(child) == "singleLevel") list.Simple = 1;
        } else if (child->Name == "w:lvl") {
          ReadListLevel(list, child);
        } else if (child->Name == "w:numStyleLink") {
          entry.StyleLink = GetDocxVal(child);
        }
      }
      // A position is stored and not a pointer, so it stays right while AbstractLists grows.
      abstractIndex[list.ListId] = AbstractLists.size();
      AbstractLists.push_back(std::move(entry));
    } else if (node->Name == "w:num") {
      auto list = std::make_unique<TAutoList>();
      // ListId serves first as the key of the abstract definition. The assignment below copies
      // that definition's id as part of the list, and the numId attribute then replaces it, so the
      // order of these steps matters.
      list->ListId = DocxValInt(node->FindChild("w:abstractNumId"), 0);
      std::string styleLink;
      const auto found = abstractIndex.find(list->ListId);
      if (found != abstractIndex.end()) {
        const TAbstractList& source = AbstractLists[found->second];
        list->Assign(*source.List);
        styleLink = source.StyleLink;
      }
      DocxAttrInt(node, "numId", 0, list->ListId);
      for (int32_t k = 0; k < node->Count(); ++k) {
        const TXML* child = node->Child(k);
        if (child->Name != "w:lvlOverride") continue;
        const TXML* lvl = child->FindChild("w:lvl");
        if (lvl != EmptyXmlNode()) ReadListLevel(*list, lvl);
      }
      // Ownership passes to Doc.Lists; the map and the style links keep plain pointers to the same
      // list.
      TAutoList* added = list.release();
      Doc.Lists.Add(added);
      listsByNumber_[added->ListId] = added;
      // The link names a numbering style, and those are read later, so it is only recorded here
      // and resolved at the end of ReadStyles.
      if (!styleLink.empty()) ListStyleLinks.emplace_back(added, std::move(styleLink));
    }
  }
  Context.ListsMerged = true;
}

// ---- Styles ----

void TDocxReader::ReadStyles() {
  // caSize is in half points as in w:sz, so the default is 10 points unless w:docDefaults gives
  // another size.
  Context.DefaultCharFormat[caSize] = 20;
  StylesTree = LoadPart("wordprocessingml.styles+xml", false);
  if (!Doc.Styles) return;
  TStyleList& styles = *Doc.Styles;
  {
    TStyleList none(&Doc);
    styles.Assign(none);
  }
  docStyleIds_.clear();
  charStyleIds_.clear();
  if (!Context.ReaderStyles) Context.ReaderStyles = std::make_unique<TStyleList>(&Doc);
  TStyleList& characterStyles = *Context.ReaderStyles;
  // Based-on and next-style ids of the document's styles, by index.
  std::vector<std::string> basedOnIds;
  std::vector<std::string> nextIds;
  for (int32_t i = 0; i < StylesTree->Count(); ++i) {
    const TXML* node = StylesTree->Child(i);
    if (node->Name == "w:docDefaults") {
      ReadParagraphProperties(Context.DefaultParFormat,
                              node->FindChild("w:pPrDefault")->FindChild("w:pPr"), false);
      ReadRunProperties(Context.DefaultCharFormat,
                        node->FindChild("w:rPrDefault")->FindChild("w:rPr"));
      Doc.DefaultLanguage = DocxItemInt(node, kQvrDefaultLanguage, 0);
      continue;
    }
    if (node->Name != "w:style") continue;
    std::string type;
    node->GetWAttrStr("type", type);
    // A missing type counts as a paragraph style. Other types, such as table styles, match no list
    // and are skipped.
    TStyleList* list = type == "character"                 ? &characterStyles
                       : type == "numbering"               ? NumberingStyles.get()
                       : type.empty() || type == "paragraph" ? &styles
                                                             : nullptr;
    if (!list) continue;
    auto style = std::make_unique<TStyle>(list);
    node->GetWAttrStr("styleId", style->DocxStyleId);
    style->Name = GetDocxVal(node->FindChild("w:name"));
    ReadParagraphProperties(style->ParDiff, node->FindChild("w:pPr"), false);
    // The flag covers only the run properties, so that the paragraph properties above and later
    // callers get a plain 1 from ReadOnOff.
    StyleRunProps = true;
    ReadRunProperties(style->CharDiff, node->FindChild("w:rPr"));
    StyleRunProps = false;
    style->HotKey = static_cast<uint32_t>(DocxItemInt(node, kQvrHotKey, 0));
    // The id is copied because the style is moved into the list before the id is used as a map
    // key.
    const std::string id = style->DocxStyleId;
    if (list == &styles) {
      basedOnIds.push_back(GetDocxVal(node->FindChild("w:basedOn")));
      nextIds.push_back(GetDocxVal(node->FindChild("w:next")));
    }
    const int32_t index = list->Add(std::move(style));
    if (list == &styles)
      docStyleIds_[id] = index;
    else if (list == &characterStyles)
      charStyleIds_[id] = index;
  }
  // Links by index.
  const int32_t count = styles.Count();
  // Links are resolved after all styles are in, since a style may name one that follows it. An
  // unknown base becomes -1, and a style without a known successor is followed by itself.
  for (int32_t s = 0; s < count; ++s) {
    TStyle& style = styles[s];
    style.BasedOn = DocStyleIndex(basedOnIds[static_cast<size_t>(s)]);
    const int32_t next = DocStyleIndex(nextIds[static_cast<size_t>(s)]);
    style.NextStyle = next < 0 ? s : next;
    style.ParDiff[paStyle] = s;
  }
  ResolveStyleInheritance(Context);
  // Tab stops gather along the based-on chain: a style's own stops win, each ancestor adds
  // the positions not taken (a clear stop keeps an inherited one out). Merged root first, so
  // each style costs one merge however deep its chain.
  std::vector<int32_t> merged(static_cast<size_t>(count), kMixed);
  std::vector<uint8_t> done(static_cast<size_t>(count), 0);
  std::vector<int32_t> chain;
  for (int32_t s = 0; s < count; ++s) {
    chain.clear();
    // The walk stops at a style already merged. The size limit ends it if the based-on links form
    // a loop: two styles based on each other give a chain of at most three entries.
    for (int32_t c = s; c >= 0 && c < count && !done[static_cast<size_t>(c)] &&
                        chain.size() <= static_cast<size_t>(count);
         c = styles[c].BasedOn)
      chain.push_back(c);
    // The chain was collected from the style up to its root, so it is run backwards to have each
    // base merged before the style that needs it. If style 0 is based on 1 and 1 on 2, the order
    // is 2, 1, 0, and the later turns for 1 and 2 find empty chains.
    for (size_t k = chain.size(); k-- > 0;) {
      const int32_t c = chain[k];
      const int32_t base = styles[c].BasedOn;
      const int32_t inherited =
          base >= 0 && base < count && done[static_cast<size_t>(base)] ? merged[static_cast<size_t>(base)]
                                                                      : kMixed;
      merged[static_cast<size_t>(c)] = DocxMergedTabs(styles[c].ParDiff[paTabs], inherited);
      done[static_cast<size_t>(c)] = 1;
    }
  }
  for (int32_t s = 0; s < count; ++s)
    if (styles[s].ParDiff[paTabs] != kMixed) styles[s].ParDiff[paTabs] = merged[static_cast<size_t>(s)];
  // A list defined through a numbering style takes that style's list (one step only).
  if (!ListStyleLinks.empty()) {
    const TDocxStyleIndex numberingIds(*NumberingStyles);
    for (auto& [list, link] : ListStyleLinks) {
      const int32_t index = numberingIds.Find(link);
      if (index < 0) continue;
      const int32_t handle = (*NumberingStyles)[index].ParDiff[paList];
      // A numbering style that names no list, or whose number was unknown, leaves the linked list
      // as it is.
      if (handle == kMixed || handle == 0) continue;
      const TAutoList* source = HandleTo<TAutoList>(static_cast<uint32_t>(handle));
      if (source && source != list) list->Assign(*source);
    }
  }
}

}  // namespace qv
