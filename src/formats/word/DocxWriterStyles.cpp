// The DOCX writer's property elements (paragraph, run, tabs, note settings), the styles part
// and the numbering part.
#include <algorithm>
#include <cctype>

#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "formats/rtf/Writer.h"
#include "formats/word/Docx.h"
#include "formats/word/DocxWriter.h"
#include "formats/word/DocxWriterState.h"
#include "foundation/CodePages.h"
#include "platform/locale/CodePageConversion.h"
#include "foundation/ConstTables.h"

namespace qv {
namespace docxout {

namespace {

bool IsSetValue(int32_t value) {
  return value != kMixed;
}

void DocxVal(TXML* parent, const char* element, int32_t value) {
  parent->AddWChild(element)->AddWAttr("val", Num(value));
}

void DocxValText(TXML* parent, const char* element, std::string_view value) {
  parent->AddWChild(element)->AddWAttr("val", value);
}

// The element alone means on; "0" is written for off.
void DocxOnOff(TXML* parent, const char* element, int32_t value) {
  TXML* item = parent->AddWChild(element);
  if (value == 0) item->AddWAttr("val", "0");
}

const char* NameOf(std::initializer_list<const char*> names, int32_t value, const char* otherwise) {
  if (value < 0 || static_cast<size_t>(value) >= names.size()) return otherwise;
  return names.begin()[value];
}

// The character attributes that are on/off switches.
constexpr int32_t kOnOffCharAttrs[] = {caBold, caItalic, caStrike, caDoubleStrike, caSmallCaps,
                                       caAllCaps, caShadow, caOutline, caEmboss, caEngrave};

}  // namespace

const TCharFormat& TDocxWriter::StyleChars(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < StyleCharFormats.size())
    return StyleCharFormats[static_cast<size_t>(index)];
  return BaseCharFormat;
}

const TParFormat& TDocxWriter::StylePars(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < StyleParFormats.size())
    return StyleParFormats[static_cast<size_t>(index)];
  return DefaultParFormat();
}

std::string TDocxWriter::StyleId(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < StyleIds.size()) return StyleIds[static_cast<size_t>(index)];
  return std::string();
}

int32_t TDocxWriter::ListNumberOf(int32_t handle) const {
  const auto it = ListNumbers.find(handle);
  return it == ListNumbers.end() ? 0 : it->second;
}

// ---- Property elements ----

TXML* TDocxWriter::WriteParagraphProperties(const TParFormat& f, TXML* parent) {
  if (IsParFormatAllMixed(f)) return nullptr;
  auto set = [&](int32_t a) { return IsSetValue(f[static_cast<size_t>(a)]); };
  auto v = [&](int32_t a) { return f[static_cast<size_t>(a)]; };
  TXML* pPr = parent->AddWChild("pPr");
  if (set(paFirstIndent) || set(paLeftIndent) || set(paRightIndent)) {
    TXML* ind = pPr->AddWChild("ind");
    if (set(paLeftIndent)) ind->AddWAttr("left", Num(v(paLeftIndent)));
    if (set(paFirstIndent)) {
      if (v(paFirstIndent) < 0)
        ind->AddWAttr("hanging", Num(-int64_t{v(paFirstIndent)}));
      else
        ind->AddWAttr("firstLine", Num(v(paFirstIndent)));
    }
    if (set(paRightIndent)) ind->AddWAttr("right", Num(v(paRightIndent)));
  }
  if (set(paSpaceBefore) || set(paSpaceAfter) || set(paLineSpacing)) {
    TXML* spacing = pPr->AddWChild("spacing");
    auto space = [&](int32_t a, const char* name, const char* automatic) {
      if (!set(a)) return;
      const bool isAuto = v(a) == -20;
      spacing->AddWAttr(name, isAuto ? "280" : Num(v(a)));
      spacing->AddWAttr(automatic, isAuto ? "1" : "0");
    };
    space(paSpaceBefore, "before", "beforeAutospacing");
    space(paSpaceAfter, "after", "afterAutospacing");
    if (set(paLineSpacing)) {
      const int32_t line = v(paLineSpacing);
      if (IsOn(v(paMultiple))) {
        spacing->AddWAttr("line", Num(line));
        spacing->AddWAttr("lineRule", "auto");
      } else if (line < 0) {
        spacing->AddWAttr("line", Num(-int64_t{line}));
        spacing->AddWAttr("lineRule", "exact");
      } else {
        spacing->AddWAttr("line", Num(line));
        spacing->AddWAttr("lineRule", "atLeast");
      }
    }
  }
  if (set(paList) || set(paListLevel)) {
    TXML* numPr = pPr->AddWChild("numPr");
    if (set(paListLevel)) DocxVal(numPr, "ilvl", v(paListLevel));
    DocxVal(numPr, "numId", set(paList) && v(paList) != 0 ? ListNumberOf(v(paList)) : 0);
  }
  if (set(paAlignment)) DocxValText(pPr, "jc", NameOf({"left", "center", "right", "both"}, v(paAlignment), "left"));
  if (set(paKeepNext)) DocxOnOff(pPr, "keepNext", v(paKeepNext));
  if (set(paKeepTogether)) DocxOnOff(pPr, "keepLines", v(paKeepTogether));
  if (set(paPageBreakBefore)) DocxOnOff(pPr, "pageBreakBefore", v(paPageBreakBefore));
  if (set(paWidowControl)) DocxOnOff(pPr, "widowControl", v(paWidowControl));
  if (set(paNoHyphenate)) DocxOnOff(pPr, "suppressAutoHyphens", v(paNoHyphenate));
  if (set(paNoSpaceSameStyle)) DocxOnOff(pPr, "contextualSpacing", v(paNoSpaceSameStyle));
  if (set(paStyle) && !WritingStyles && v(paStyle) != 0) DocxValText(pPr, "pStyle", StyleId(v(paStyle)));
  if (set(paOutlineLevel)) DocxVal(pPr, "outlineLvl", v(paOutlineLevel));
  if (set(paTabs)) {
    TXML* tabs = pPr->AddWChild("tabs");
    WriteTabs(tabs, f);
    // The element must hold at least one stop.
    if (tabs->Count() == 0) {
      pPr->Delete(pPr->Count() - 1);
      tabs->FreeTree();
    }
  }
  return pPr;
}

void TDocxWriter::WriteTabs(TXML* tabs, const TParFormat& format) {
  const int32_t ownIndex = format[paTabs];
  const TTabTable* own = ownIndex >= 0 ? TabManager().Table(ownIndex) : nullptr;
  std::vector<int32_t> clears;
  const TTabTable* styleTabs = nullptr;
  if (WritingStyles) {
    if (Doc.Styles && CurrentStyle >= 0 && CurrentStyle < Doc.Styles->Count())
      for (int32_t a : Doc.Styles->AncestorChain(CurrentStyle)) {
        if (a < 0 || a >= Doc.Styles->Count()) continue;
        const int32_t t = (*Doc.Styles)[a].ParDiff[paTabs];
        const TTabTable* table = t >= 0 ? TabManager().Table(t) : nullptr;
        if (!table) continue;
        for (uint32_t stop : table->Stops()) {
          const int32_t pos = TabStopPosition(stop);
          if (std::find(clears.begin(), clears.end(), pos) == clears.end()) clears.push_back(pos);
        }
      }
  } else {
    const int32_t style = format[paStyle];
    const int32_t t = IsSetValue(style) && style >= 0 && static_cast<size_t>(style) < StyleParFormats.size()
                          ? StyleParFormats[static_cast<size_t>(style)][paTabs]
                          : -1;
    styleTabs = t >= 0 ? TabManager().Table(t) : nullptr;
    if (styleTabs)
      for (uint32_t stop : styleTabs->Stops())
        if (!own || !own->HasPosition(TabStopPosition(stop))) clears.push_back(TabStopPosition(stop));
  }
  for (int32_t pos : clears) {
    TXML* tab = tabs->AddWChild("tab");
    tab->AddWAttr("val", "clear");
    tab->AddWAttr("pos", Num(pos));
  }
  if (!own) return;
  for (uint32_t stop : own->Stops()) {
    if (styleTabs) {
      const std::vector<uint32_t>& styleStops = styleTabs->Stops();
      if (std::find(styleStops.begin(), styleStops.end(), stop) != styleStops.end()) continue;
    }
    const TTabStop t = UnpackTabStop(stop);
    TXML* tab = tabs->AddWChild("tab");
    tab->AddWAttr("val", NameOf({"left", "center", "right", "decimal", "bar"}, t.Kind, "left"));
    tab->AddWAttr("pos", Num(t.Position));
    tab->AddWAttr("leader", NameOf({"none", "dot", "hyphen", "underscore"}, t.Leader, "none"));
  }
}

void TDocxWriter::WriteRunProperties(const TCharFormat& f, TXML* parent) {
  if (IsCharFormatAllMixed(f)) return;
  TXML* rPr = parent->AddWChild("rPr");
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const int32_t v = f[static_cast<size_t>(a)];
    if (!IsSetValue(v)) continue;
    switch (a) {
      case caFont: {
        const TFontManager* fonts = FontManager();
        const std::string name = fonts && v >= 0 && v < fonts->RegistrationCount() ? fonts->FontDisplayName(v) : "";
        if (name.empty()) break;
        TXML* rFonts = rPr->AddWChild("rFonts");
        rFonts->AddWAttr("ascii", name);
        rFonts->AddWAttr("hAnsi", name);
        rFonts->AddWAttr("eastAsia", name);
        break;
      }
      case caSize: DocxVal(rPr, "sz", v); break;
      case caBold: DocxOnOff(rPr, "b", v); break;
      case caItalic: DocxOnOff(rPr, "i", v); break;
      case caStrike: DocxOnOff(rPr, "strike", v); break;
      case caDoubleStrike: DocxOnOff(rPr, "dstrike", v); break;
      case caCharStyle:
        if (v != -1 && Doc.Styles && v >= 0 && v < Doc.Styles->Count()) DocxValText(rPr, "rStyle", StyleId(v));
        break;
      case caSmallCaps: DocxOnOff(rPr, "smallCaps", v); break;
      case caAllCaps: DocxOnOff(rPr, "caps", v); break;
      case caShadow: DocxOnOff(rPr, "shadow", v); break;
      case caOutline: DocxOnOff(rPr, "outline", v); break;
      case caEmboss: DocxOnOff(rPr, "emboss", v); break;
      case caEngrave: DocxOnOff(rPr, "imprint", v); break;
      case caColor: DocxValText(rPr, "color", DocxColorText(v)); break;
      case caHighlight: {
        const int index = NearestBasicColorIndex(static_cast<TColorRef>(v), 0x00FFFFFFu);
        const std::string_view name = FindDocxName(DocxHighlightColors(), v);
        if (index >= 0 && index < kColorIndexCount &&
            WordColorIndex[static_cast<size_t>(index)] == static_cast<TColorRef>(v) && !name.empty()) {
          DocxValText(rPr, "highlight", name);
        } else {
          // w:highlight knows only the basic colours: others become a shading.
          rPr->AddWChild("shd")->AddWAttr("fill", DocxColorText(v));
        }
        break;
      }
      case caScript:
        DocxValText(rPr, "vertAlign", NameOf({"baseline", "superscript", "subscript"}, v, "baseline"));
        break;
      case caHorzScale: DocxVal(rPr, "w", v); break;
      case caSpacing: DocxVal(rPr, "spacing", v); break;
      case caVertOffset: DocxVal(rPr, "position", v * 2); break;
      case caKerning: DocxVal(rPr, "kern", v); break;
      case caLanguage:
        if (v == 1024) {
          DocxValText(rPr, "noProof", "1");
        } else {
          const std::string culture = LcidToCultureName(static_cast<uint32_t>(v));
          if (!culture.empty()) DocxValText(rPr, "lang", culture);
        }
        break;
      default: break;
    }
  }
  if (IsSetValue(f[caUnderline]) || IsSetValue(f[caUnderlineColor])) {
    TXML* u = rPr->AddWChild("u");
    if (IsSetValue(f[caUnderline])) {
      const std::string_view name = FindDocxName(DocxUnderlineTypes(), f[caUnderline]);
      if (!name.empty()) u->AddWAttr("val", name);
    }
    if (IsSetValue(f[caUnderlineColor])) u->AddWAttr("color", DocxColorText(f[caUnderlineColor]));
  }
}

void TDocxWriter::WriteNoteSettings(const TNoteSettings& settings, TXML* element) {
  const char* format = "decimal";
  switch (settings.NumberFormat) {
    case 1: format = "upperRoman"; break;
    case 2: format = "lowerRoman"; break;
    case 3: format = "upperLetter"; break;
    case 4: format = "lowerLetter"; break;
    case 9: format = "chicago"; break;
    default: break;
  }
  DocxValText(element, "numFmt", format);
  DocxValText(element, "numRestart", NameOf({"continuous", "eachSect", "eachPage"}, settings.Numbering, "continuous"));
  DocxVal(element, "numStart", settings.StartNumber);
  DocxValText(element, "pos", NameOf({"sectEnd", "pageBottom", "beneathText", "docEnd"}, settings.Position, "sectEnd"));
}

// ---- Styles and lists ----

void TDocxWriter::PrepareStylesAndLists() {
  ListNumbers.clear();
  for (int32_t i = 0; i < Doc.Lists.Count() && static_cast<size_t>(i) < Ctx.ListNumbers.size(); ++i) {
    const auto* list = static_cast<const TAutoList*>(Doc.Lists.Get(i));
    if (list && Ctx.ListNumbers[static_cast<size_t>(i)] > 0)
      ListNumbers[static_cast<int32_t>(list->Handle())] = Ctx.ListNumbers[static_cast<size_t>(i)];
  }
  LevelStyles.clear();
  if (!Doc.Styles) return;
  TStyleList& styles = *Doc.Styles;
  auto addReferenceStyle = [&](int32_t id, const char* name, const TCharFormat& format) {
    auto style = std::make_unique<TStyle>(&styles);
    style->StyleId = id;
    style->Name = name;
    style->DisplayName = name;
    style->CharDiff = format;
    const int32_t index = styles.Add(std::move(style));
    styles[index].NextStyle = index;
    if (FirstTemporaryStyle < 0) FirstTemporaryStyle = index;
    return index;
  };
  if (Ctx.HasFootnotes) FootnoteRefStyle = addReferenceStyle(38, "Footnote Reference", Doc.FootnoteRefFormat);
  if (Ctx.HasEndnotes) EndnoteRefStyle = addReferenceStyle(42, "Endnote Reference", Doc.EndnoteRefFormat);

  const int32_t count = styles.Count();
  StyleIds.assign(static_cast<size_t>(count), std::string());
  std::vector<std::string> taken;  // lower-case ids given so far
  int32_t replacements = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const TStyle& style = styles[i];
    std::string id;
    for (char c : style.Name)
      if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) id += c;
    std::string folded = id;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (id.empty() || std::find(taken.begin(), taken.end(), folded) != taken.end()) {
      id = "Style" + Num(replacements++);
      folded = id;
      std::transform(folded.begin(), folded.end(), folded.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    taken.push_back(folded);
    StyleIds[static_cast<size_t>(i)] = id;
    const int32_t list = style.ParDiff[paList];
    const int32_t level = style.ParDiff[paListLevel];
    if (IsOn(list) && IsSetValue(level))
      if (const auto* definition = HandleTo<TAutoList>(static_cast<uint32_t>(list)))
        LevelStyles[{definition, level}] = i;
  }
}

void TDocxWriter::RemoveTemporaryStyles() {
  if (FirstTemporaryStyle < 0 || !Doc.Styles) return;
  for (int32_t i = Doc.Styles->Count() - 1; i >= FirstTemporaryStyle; --i) Doc.Styles->Delete(i);
  FirstTemporaryStyle = -1;
}

void TDocxWriter::WriteDocxNumbering() {
  std::vector<std::pair<const TAutoList*, int32_t>> used;
  for (int32_t i = 0; i < Doc.Lists.Count() && static_cast<size_t>(i) < Ctx.ListNumbers.size(); ++i) {
    const auto* list = static_cast<const TAutoList*>(Doc.Lists.Get(i));
    if (list && Ctx.ListNumbers[static_cast<size_t>(i)] > 0)
      used.emplace_back(list, Ctx.ListNumbers[static_cast<size_t>(i)]);
  }
  if (used.empty()) return;
  AddOverride("/word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
  AddRelationship(DocumentRoot, kRelNumbering, "numbering.xml");
  TXML* numbering = NewPart("w:numbering", "word/numbering.xml");
  AddDocumentNamespaces(numbering);
  TXML* previousPart = RelationshipPart;
  RelationshipPart = numbering;
  auto levelsOf = [](const TAutoList& list) { return list.IsSimple() ? 1 : kListLevelCount; };
  PictureBullets.clear();
  int32_t bulletNumber = 0;
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    const TAutoList& list = *it->first;
    for (int32_t l = 0; l < levelsOf(list); ++l) {
      const uint32_t handle = list.Levels[static_cast<size_t>(l)].PictureBullet;
      TDocObject* object = handle ? HandleTo<TDocObject>(handle) : nullptr;
      if (!object) continue;
      const int32_t number = bulletNumber++;
      PictureBullets[{&list, l}] = number;
      TXML* bullet = numbering->AddWChild("numPicBullet");
      bullet->AddWAttr("numPicBulletId", Num(number));
      WritePictureVml(*object, bullet);
    }
  }
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    const TAutoList& list = *it->first;
    TXML* abstract = numbering->AddWChild("abstractNum");
    abstract->AddWAttr("abstractNumId", Num(it->second));
    DocxValText(abstract, "multiLevelType", list.IsSimple() ? "singleLevel" : "multilevel");
    for (int32_t l = 0; l < levelsOf(list); ++l) {
      const TListLevel& level = list.Levels[static_cast<size_t>(l)];
      TXML* lvl = abstract->AddWChild("lvl");
      lvl->AddWAttr("ilvl", Num(l));
      DocxVal(lvl, "start", level.StartValue);
      static constexpr std::pair<int32_t, const char*> kFormats[] = {
          {23, "bullet"}, {6, "cardinalText"}, {0, "decimal"},  {22, "decimalZero"}, {4, "lowerLetter"},
          {2, "lowerRoman"}, {255, "none"},     {5, "ordinal"}, {7, "ordinalText"},  {3, "upperLetter"},
          {1, "upperRoman"}};
      for (const auto& [code, name] : kFormats)
        if (code == level.NumberFormat) {
          DocxValText(lvl, "numFmt", name);
          break;
        }
      const auto bullet = PictureBullets.find({&list, l});
      if (bullet != PictureBullets.end()) DocxVal(lvl, "lvlPicBulletId", bullet->second);
      WriteRunProperties(level.CharFormat, lvl);
      WriteParagraphProperties(level.ParFormat, lvl);
      DocxValText(lvl, "lvlJc", NameOf({"left", "center", "right"}, level.LevelSetting, "left"));
      std::u16string text;
      for (char16_t c : level.Text) {
        if (c <= 8) {
          text += u'%';
          text += static_cast<char16_t>(u'1' + c);
        } else {
          text += c;
        }
      }
      lvl->AddWChild("lvlText")->AddAttrW("w:val", text);
      DocxValText(lvl, "suff", NameOf({"tab", "space", "nothing"}, level.Follow, "tab"));
      if (level.LevelOption1) DocxValText(lvl, "lvlRestart", "0");
      if (level.LevelOption2) lvl->AddWChild("isLgl");
      const auto link = LevelStyles.find({&list, l});
      if (link != LevelStyles.end()) DocxValText(lvl, "pStyle", StyleId(link->second));
    }
  }
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    TXML* num = numbering->AddWChild("num");
    num->AddWAttr("numId", Num(it->second));
    DocxVal(num, "abstractNumId", it->second);
  }
  RelationshipPart = previousPart;
}

void TDocxWriter::WriteDocxStyles() {
  WritingStyles = true;
  AddOverride("/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
  AddRelationship(DocumentRoot, kRelStyles, "styles.xml");
  TXML* root = NewPart("w:styles", "word/styles.xml");
  root->AddAttr("xmlns:r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
  root->AddAttr("xmlns:w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
  const int32_t language = Doc.ParCount() > 0 ? LanguageAt(Doc, 0, 0) : Doc.DefaultLanguage;
  BaseCharFormat = DefaultCharFormat();
  BaseCharFormat[caSize] = 20;
  BaseCharFormat[caLanguage] = language;
  TXML* defaults = root->AddWChild("docDefaults");
  {
    TCharFormat chars = MixedCharFormat();
    chars[caFont] = DefaultCharFormat()[caFont];
    chars[caSize] = 20;
    chars[caLanguage] = language;
    WriteRunProperties(chars, defaults->AddWChild("rPrDefault"));
    TParFormat pars = MixedParFormat();
    pars[paLineSpacing] = 240;
    pars[paMultiple] = 1;
    WriteParagraphProperties(pars, defaults->AddWChild("pPrDefault"));
  }
  if (Doc.DefaultLanguage != 0) AddItem(defaults, kQvrDefaultLanguage, Num(Doc.DefaultLanguage));
  StyleCharFormats.clear();
  StyleParFormats.clear();
  if (Doc.Styles) {
    TStyleList& styles = *Doc.Styles;
    ResolveStyleListFormats(styles, StyleCharFormats, StyleParFormats, 0);
    for (TCharFormat& chars : StyleCharFormats) FillUnsetCharFormat(chars, BaseCharFormat);
    for (TParFormat& pars : StyleParFormats) FillUnsetParFormat(pars, DefaultParFormat());
    const int32_t count = styles.Count();
    for (int32_t i = 0; i < count; ++i) {
      const TStyle& style = styles[i];
      CurrentStyle = i;
      const bool character = FirstTemporaryStyle >= 0 && i >= FirstTemporaryStyle;
      TXML* element = root->AddWChild("style");
      element->AddWAttr("type", character ? "character" : "paragraph");
      if (i == 0) element->AddWAttr("default", "1");
      element->AddWAttr("styleId", StyleId(i));
      std::string name = style.Name;
      if ((style.StyleId >= 1 && style.StyleId <= 27) || (style.StyleId >= 29 && style.StyleId <= 46))
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
      DocxValText(element, "name", name);
      TCharFormat chars = style.CharDiff;
      TParFormat pars = style.ParDiff;
      const bool based = style.BasedOn >= 0 && style.BasedOn < count && style.BasedOn != i;
      if (based) {
        DocxValText(element, "basedOn", StyleId(style.BasedOn));
        const TCharFormat& baseChars = StyleChars(style.BasedOn);
        for (int32_t a : kOnOffCharAttrs)
          if (chars[static_cast<size_t>(a)] == 1 && baseChars[static_cast<size_t>(a)] == 1)
            chars[static_cast<size_t>(a)] = kMixed;
        const int32_t baseList = StylePars(style.BasedOn)[paList];
        if (pars[paList] == 0 && !IsOn(baseList)) pars[paList] = kMixed;
      } else {
        if (pars[paList] == 0) pars[paList] = kMixed;
        // A style on no other rests on the package's defaults (font, 10 points, language):
        // what the document's own defaults give it beyond those is written with it, or a
        // reader would take the package's.
        const TCharFormat& resolved = StyleChars(i);
        for (const int32_t a : {caFont, caSize, caLanguage}) {
          const auto k = static_cast<size_t>(a);
          if (chars[k] == kMixed && resolved[k] != kMixed && resolved[k] != BaseCharFormat[k]) chars[k] = resolved[k];
        }
      }
      if (style.NextStyle >= 0 && style.NextStyle < count && style.NextStyle != i)
        DocxValText(element, "next", StyleId(style.NextStyle));
      WriteRunProperties(chars, element);
      WriteParagraphProperties(pars, element);
      if (style.HotKey != 0) AddItem(element, kQvrHotKey, Num(static_cast<int32_t>(style.HotKey)));
    }
  }
  CurrentStyle = -1;
  WritingStyles = false;
}

}  // namespace docxout
}  // namespace qv
