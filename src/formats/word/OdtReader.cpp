// The OpenDocument reader's package level and body: the parts of the package, settings and
// meta data, the element walker with paragraphs, lists, notes, fields, hyperlinks, bookmarks,
// sections and pictures, and the passes after the body (links to headings, chapter fields).
#include "formats/word/OdtReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>

#include "document/content/Hyperlinks.h"
#include "document/editing/PictureFiles.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/FieldIndex.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/DocxReaderImpl.h"
#include "formats/word/OdtReaderImpl.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/ProgramFolders.h"
#include "foundation/WinHelpers.h"

namespace qv {

// ---- Value parsers ----

int32_t OdfLengthToTwips(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && ((text[n] >= u'0' && text[n] <= u'9') || text[n] == u'-' || text[n] == u'.')) ++n;
  double value = 0;
  double scale = 0;
  bool negative = false;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'-') {
      if (i == 0) negative = true;
      else break;
    } else if (c == u'.') {
      if (scale != 0) break;
      scale = 1;
    } else if (scale == 0) {
      value = std::min(value * 10 + (c - u'0'), 1e12);
    } else {
      scale /= 10;
      value += (c - u'0') * scale;
    }
  }
  if (negative) value = -value;
  const std::u16string_view unit = text.substr(n);
  double twips = value;
  if (unit == u"pt") twips = std::round(value * 100) * 20 / 100;
  else if (unit == u"in") twips = std::round(value * 100) * 1440 / 100;
  else if (unit == u"cm") twips = std::round(value * 100) * 1440 / 254;
  else if (unit == u"mm") twips = std::round(value * 100) * 1440 / 2540;
  else if (unit == u"pc") twips = std::round(value * 100) * 240 / 100;
  else if (unit == u"px") twips = std::round(value * 100) * 15 / 100;
  constexpr double kLimit = double(1 << 30);
  return static_cast<int32_t>(std::lround(std::clamp(twips, -kLimit, kLimit)));
}

int32_t ParseOdfColor(std::u16string_view text) {
  if (text.size() != 7 || text[0] != u'#') return kAutoColor;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    const char16_t c = text[i];
    uint32_t d;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return kAutoColor;
    rgb = rgb << 4 | d;
  }
  return static_cast<int32_t>((rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

int32_t OdfNumFormat(std::u16string_view text) {
  if (text == u"a") return 1;
  if (text == u"A") return 2;
  if (text == u"i") return 3;
  if (text == u"I") return 4;
  return 0;
}

std::string OdfAttr(const TXML* node, std::string_view name) {
  std::u16string value;
  if (!node->GetAttr(name, value)) return std::string();
  return WideToUtf8(value);
}

bool OdfHasAttr(const TXML* node, std::string_view name) {
  std::u16string value;
  return node->GetAttr(name, value);
}

namespace {

// Paragraphs one read may make at most: the content's size bounds them, with room for the
// headers and footers that are read again for every section.
constexpr int64_t kOdtMinParagraphBudget = 100000;
constexpr int32_t kOdtMaxBlanks = 65535;
constexpr int32_t kOdtMaxSections = 16383;

int32_t OdtIntAttr(const TXML* node, std::string_view name, int32_t def) {
  const std::string text = OdfAttr(node, name);
  if (text.empty()) return def;
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return def;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 31);
  return static_cast<int32_t>(std::clamp<int64_t>(negative ? -value : value, INT32_MIN + 1, INT32_MAX));
}

// Switches the XML layer's reading rules for the read and back.
class TOdtXmlSwitches {
 public:
  TOdtXmlSwitches() { XmlOdfSpaces = true; }
  ~TOdtXmlSwitches() {
    XmlOdfSpaces = false;
    XmlTextNodes = false;
  }
  TOdtXmlSwitches(const TOdtXmlSwitches&) = delete;
  TOdtXmlSwitches& operator=(const TOdtXmlSwitches&) = delete;
};

// The text of the element's text runs and of its children's, in order.
std::u16string OdtElementText(const TXML* element, int depth = 0) {
  std::u16string out = element->Text;
  if (depth > 64) return out;
  for (int32_t i = 0; i < element->Count(); ++i) {
    const TXML* child = element->Child(i);
    if (child->Name == "content:qvr") out += child->Text;
    else out += OdtElementText(child, depth + 1);
  }
  return out;
}

// Elements whose children are read as plain text.
bool OdtPassThrough(const std::string& name) {
  static const char* const kNames[] = {
      "draw:g", "text:author-initials", "text:author-name", "text:bibliography-mark",
      "text:bookmark-ref", "text:conditional-text", "text:drop-down", "text:editing-cycles",
      "text:editing-duration", "text:image-count", "text:index-body", "text:index-title",
      "text:note-ref", "text:numbered-paragraph", "text:object-count", "text:page-continuation",
      "text:paragraph-count", "text:printed-by", "text:reference-ref", "text:sequence",
      "text:sequence-ref", "text:table-count", "text:table-index", "text:template-name",
      "text:text-input", "text:user-defined", "text:user-field-get", "draw:text-box",
      "office:text", "office:meta", "text:soft-page-break", "text:table-of-content-source"};
  for (const char* n : kNames)
    if (name == n) return true;
  return name.rfind("text:sender-", 0) == 0;
}

}  // namespace

// ---- The reader ----

TOdtReader::TOdtReader(TLoadContext& context)
    : Context(context), Doc(context.Doc), ContentRoot(EmptyXmlNode()), StylesRoot(EmptyXmlNode()) {}

TOdtReader::~TOdtReader() {
  for (size_t i = Trees.size(); i-- > 0;) Trees[i]->FreeTree();
}

TXML* TOdtReader::LoadEntry(const std::string& name) {
  if (!Context.Zip) return EmptyXmlNode();
  TUnpackedZip& zip = *Context.Zip;
  const int32_t index = zip.IndexOf(Context.UnpackFolder + "/" + name);
  if (index < 0) return EmptyXmlNode();
  std::string bytes;
  const TZipError error = zip.ExtractToMemory(index, bytes);
  if (error != TZipError::None) throw Exception("Cannot read \"" + name + "\": " + ZipErrorText(error));
  TXML* root = ParseXml(bytes);
  if (root != EmptyXmlNode()) {
    Trees.push_back(root);
    ParagraphBudget += static_cast<int64_t>(bytes.size());
  }
  return root;
}

std::string TOdtReader::ExtractReference(std::string_view reference) {
  std::string name;
  if (!Context.Zip || reference.empty() || !ResolveDocxPartName("", reference, name)) return std::string();
  if (Context.Zip->IndexOf(Context.UnpackFolder + "/" + name) < 0) return std::string();
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  std::string suffix = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(dot) : ".tmp";
  if (suffix.size() > 8) suffix = ".tmp";
  const std::string target = UniqueTempFileName(suffix);
  if (!Context.Zip->ExtractFile(Context.UnpackFolder + "/" + name, target)) {
    std::remove(target.c_str());
    return std::string();
  }
  return target;
}

// ---- Paragraph text ----

void TOdtReader::CountParagraph() {
  if (--ParagraphBudget < 0) throw Exception("The document makes too many paragraphs.");
}

TPar* TOdtReader::NewParagraph(const TParFormat& format) {
  CountParagraph();
  TPar* par = AppendReaderParagraph(Context, format);
  par->Text.Clear();
  par->Codes.Clear();
  par->Flags = 0;
  return par;
}

void TOdtReader::AppendSpecial(uint8_t code) {
  TPar& par = *Context.CurrentParagraph;
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TOdtReader::AppendTagOnly(uint8_t code, uint32_t value) {
  TPar& par = *Context.CurrentParagraph;
  AppendTag(par.Text, code, value);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

namespace {

// While the text is split, the characters that carry special codes of their own (no-break
// space and the Windows dashes) stay out of the 8-bit runs.
class TOdfSpecialFallbackScope {
 public:
  TOdfSpecialFallbackScope() : previous_(SpecialCharsUseFallback) { SpecialCharsUseFallback = true; }
  ~TOdfSpecialFallbackScope() { SpecialCharsUseFallback = previous_; }
  TOdfSpecialFallbackScope(const TOdfSpecialFallbackScope&) = delete;
  TOdfSpecialFallbackScope& operator=(const TOdfSpecialFallbackScope&) = delete;

 private:
  bool previous_;
};

}  // namespace

void TOdtReader::AppendText(std::u16string_view text) {
  if (text.empty()) return;
  TPar& par = *Context.CurrentParagraph;
  const auto n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX / 2));
  std::string bytes(static_cast<size_t>(n), '\0');
  std::vector<int32_t> ends;
  std::vector<uint32_t> pages;
  {
    TOdfSpecialFallbackScope fallback;
    SplitByCodePage(text.data(), bytes.data(), n, ends, pages);
  }
  TFontManager* fonts = FontManager();
  int32_t start = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const int32_t end = ends[k];
    if (pages[k] == kNoCodePage) {
      // No 8-bit form: special codes, else one UTF-16 tag per character.
      for (int32_t i = start; i < end; ++i) {
        const char16_t ch = text[static_cast<size_t>(i)];
        const uint8_t special = SpecialCharCode(ch);
        if (special != 255 && special != 0 && special != pcUtf16) {
          AppendSpecial(special);
        } else if (ch >= 32 && ch != 0xFFFE && ch != 0xFFFF) {
          AppendTag(par.Text, tcUtf16, ch);
          par.Codes.AppendByte(pcUtf16);
        }
      }
      start = end;
      continue;
    }
    // An 8-bit run: written in the current font's variant for the run's character set.
    const int32_t current = LastWritten[caFont];
    int32_t variant = current;
    if (fonts && current != kMixed && current >= 0) {
      const int32_t found = fonts->RegisteredFontWithCharset(fonts->FaceId(current), CodePageToCharset(pages[k]));
      if (found >= 0) variant = found;
    }
    if (variant != current) AppendTagOnly(caFont, static_cast<uint32_t>(variant));
    int32_t from = start;
    auto flush = [&](int32_t to) {
      if (to > from) {
        par.Text.AppendBuffer(bytes.data() + from, to - from);
        par.Codes.AppendBuffer(bytes.data() + from, to - from);
      }
    };
    for (int32_t i = start; i < end; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
      if (byte >= 32 && byte != 173) continue;
      flush(i);
      from = i + 1;
      // A soft hyphen is an optional hyphen; of the control characters only a tab is kept.
      if (byte == 173) AppendSpecial(pcOptHyphen);
      else if (text[static_cast<size_t>(i)] == u'\t') AppendSpecial(pcTab);
    }
    flush(end);
    if (variant != current) AppendTagOnly(caFont, static_cast<uint32_t>(current));
    start = end;
  }
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TOdtReader::EmitCharFormat() {
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    int32_t value = RunFormat[i];
    // An unset value comes from the run's named character style, then from the paragraph.
    const int32_t named = RunFormat[caCharStyle];
    if (value == kMixed && a != caCharStyle && named != kMixed && named >= 0 &&
        static_cast<size_t>(named) < NamedText.size()) {
      const int32_t own = NamedText[static_cast<size_t>(named)].OwnChar[i];
      const bool toggle = (a >= caBold && a <= caDoubleStrike) || (a >= caSmallCaps && a <= caEngrave);
      if (own != kMixed) value = toggle ? (own != 0 ? 1 : 0) : own;
    }
    if (value == kMixed) value = BaseFormat[i];
    if (value == kMixed || value == LastWritten[i]) continue;
    AppendTagOnly(static_cast<uint8_t>(a), static_cast<uint32_t>(value));
    LastWritten[i] = value;
  }
}

void TOdtReader::EndParagraph() {
  AppendSpecial(pcParMark);
  TParFormat format = Context.DefaultParFormat;
  NewParagraph(format);
}

TSection& TOdtReader::LastSection() const { return *Doc.SectionAt(Doc.SectionCount() - 1); }

void TOdtReader::MakeSectionBreak(TPar& par, TSection& section) {
  // The paragraph's last position (a paragraph mark) becomes the section break.
  const int32_t length = par.Length();
  if (length > 0 && par.Codes.Data()[length - 1] == pcSectionBreak) return;
  if (length > 0 && par.Codes.Data()[length - 1] == pcParMark) {
    const int32_t offset = par.StreamOffset(length - 1);
    WriteTag(par.Text.Data() + offset, tcSectionBreak, section.Handle());
    par.Codes.Data()[length - 1] = pcSectionBreak;
  } else {
    AppendTag(par.Text, tcSectionBreak, section.Handle());
    par.Codes.AppendByte(pcSectionBreak);
  }
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void TOdtReader::MoveToStory(int32_t first, int32_t story) {
  std::unique_ptr<TList>& list = Context.StoryLists[static_cast<size_t>(story)];
  if (!list) list = std::make_unique<TList>();
  for (int32_t i = first; i < Doc.ParCount(); ++i) list->Add(Doc.Par(i));
  Doc.Paragraphs.SetCount(first);
}

// ---- The walker ----

void TOdtReader::Walk(const TXML* element) {
  for (int32_t i = 0; i < element->Count(); ++i) {
    const TXML* child = element->Child(i);
    const std::string& name = child->Name;
    if (name == "content:qvr") {
      // Text between paragraphs (the indentation of the markup) is no text of the document.
      if (InParagraph) AppendText(child->Text);
    } else if (name == "text:p" || name == "text:h") {
      ReadParagraph(child);
    } else if (name == "text:span") {
      ReadSpan(child);
    } else if (name == "text:a" || name == "draw:a") {
      ReadHyperlink(child);
    } else if (name == "text:s") {
      const int32_t count = OdfHasAttr(child, "text:c") ? OdtIntAttr(child, "text:c", 1) : 1;
      const int32_t blanks = std::clamp(count, 0, kOdtMaxBlanks);
      if (blanks > 0) AppendText(std::u16string(static_cast<size_t>(blanks), u' '));
    } else if (name == "text:tab") {
      AppendSpecial(pcTab);
    } else if (name == "text:line-break") {
      TPar& par = *Context.CurrentParagraph;
      if (par.Format[paAlignment] == 3 && (par.Format[paTabs] == kMixed || par.Format[paTabs] < 0)) {
        bool hasTab = false;
        for (int32_t k = 0; k < par.Length() && !hasTab; ++k) hasTab = par.Codes.Data()[k] == pcTab;
        if (!hasTab) AppendSpecial(pcTab);
      }
      AppendSpecial(pcLineBreak);
    } else if (name == "text:list") {
      ReadList(child);
    } else if (name == "text:list-item") {
      ReadListItem(child);
    } else if (name == "text:list-header") {
      const bool saved = InListHeader;
      InListHeader = true;
      Walk(child);
      InListHeader = saved;
    } else if (name == "text:note") {
      const std::string noteClass = OdfAttr(child, "text:note-class");
      if (!noteClass.empty()) ReadNote(child, noteClass == "footnote" ? 1 : 2);
    } else if (name == "text:bookmark") {
      ReadBookmark(child, 0);
    } else if (name == "text:bookmark-start") {
      ReadBookmark(child, 1);
    } else if (name == "text:bookmark-end") {
      ReadBookmark(child, 2);
    } else if (name == "text:section") {
      ReadSection(child);
    } else if (name == "table:table" || name == "table:table-cell" || name == "table:table-column" ||
               name == "table:table-header-rows" || name == "table:table-row" || name == "table:table-rows") {
      ReadTableElement(child);
    } else if (name == "draw:frame") {
      ReadPicture(child);
      const TXML* box = child->FindChild("draw:text-box");
      if (box != EmptyXmlNode()) Walk(box);
    } else if (name == "text:table-of-content") {
      ReadToc(child);
    } else if (ReadField(child)) {
      // a field
    } else if (OdtPassThrough(name)) {
      Walk(child);
    }
    // Anything else is passed over with its content.
  }
}

void TOdtReader::ReadSpan(const TXML* element) {
  const std::string styleName = OdfAttr(element, "text:style-name");
  const TOdfStyle* style = nullptr;
  int32_t named = -1;
  int32_t found = FindStyle(AutoText, true, styleName);
  if (found >= 0) style = &AutoText[static_cast<size_t>(found)];
  else if ((named = FindStyle(NamedText, false, styleName)) >= 0) style = &NamedText[static_cast<size_t>(named)];
  if (!style) {
    Walk(element);
    return;
  }
  const TCharFormat saved = RunFormat;
  // A named text style is the run's character style (the reader's style list index).
  if (named >= 0) RunFormat[caCharStyle] = named;
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    const int32_t value = style->ResolvedChar[i] != kMixed && style->OwnChar[i] != kMixed ? style->ResolvedChar[i]
                          : style->OwnChar[i];
    if (value != kMixed) RunFormat[i] = value;
  }
  EmitCharFormat();
  Walk(element);
  RunFormat = saved;
  EmitCharFormat();
}

// ---- Paragraphs ----

void TOdtReader::ReadParagraph(const TXML* element) {
  // 1. A paragraph inside another paragraph's content waits for that paragraph's end.
  if (InParagraph) {
    Deferred.push_back(element);
    InListItem = false;
    return;
  }
  TPar* par = Context.CurrentParagraph;
  const bool heading = element->Name == "text:h";
  // 2. Outline level and style name.
  int32_t level = heading ? 0 : 9;
  if (OdfHasAttr(element, "text:outline-level"))
    level = std::clamp(OdtIntAttr(element, "text:outline-level", 10) - 1, 0, 9);
  std::string styleName = OdfAttr(element, "text:style-name");
  if (heading && styleName.empty() && level < 9) styleName = "Heading " + std::to_string(level + 1);
  // 3. The style's formats.
  const TOdfStyle* style = nullptr;
  int32_t found = FindStyle(NamedPar, false, styleName);
  if (found >= 0) {
    style = &NamedPar[static_cast<size_t>(found)];
  } else if ((found = FindStyle(AutoPar, true, styleName)) >= 0) {
    style = &AutoPar[static_cast<size_t>(found)];
  } else if (!NamedPar.empty()) {
    style = &NamedPar[0];
  }
  par->Format = style ? style->ResolvedPar : Context.DefaultParFormat;
  if (!style) par->Format[paStyle] = 0;
  par->Format[paOutlineLevel] = level;
  RunFormat = style ? style->ResolvedChar : Context.DefaultCharFormat;
  // 4. Lists.
  if (CurrentList && (InListItem || InListHeader)) {
    const int32_t listLevel = std::clamp(ListDepth, 0, 8);
    const TListLevel& lv = CurrentList->List->Levels[static_cast<size_t>(listLevel)];
    const bool labelWidth = CurrentList->LabelWidthMode[static_cast<size_t>(listLevel)];
    const bool styleSetsLeft = style && style->OwnPar[paLeftIndent] != kMixed;
    if (InListItem && !InListHeader) {
      par->Format[paList] = static_cast<int32_t>(CurrentList->List->Handle());
      par->Format[paListLevel] = listLevel;
      LastUsedList = CurrentList;
      if (!CurrentList->StyleName.empty()) LastUsedListByStyle[CurrentList->StyleName] = CurrentList;
    }
    if (lv.ParFormat[paLeftIndent] != kMixed) {
      if (labelWidth)
        par->Format[paLeftIndent] = std::clamp(par->Format[paLeftIndent] + lv.ParFormat[paLeftIndent], -31680, 31680);
      else if (!styleSetsLeft)
        par->Format[paLeftIndent] = lv.ParFormat[paLeftIndent];
    }
    if (InListItem && !InListHeader && !labelWidth && !styleSetsLeft && lv.ParFormat[paFirstIndent] != kMixed)
      par->Format[paFirstIndent] = lv.ParFormat[paFirstIndent];
    InListItem = false;
  }
  // 5. The character format at the paragraph's start, written against the format every
  // paragraph of the model starts from (not the file's default style, which sets values too).
  LastWritten = DefaultCharFormat();
  BaseFormat = RunFormat;
  EmitCharFormat();
  // 6. A note's mark waiting for the note's first paragraph.
  if (HasHeldNoteMark) {
    par->Text.AppendMemory(HeldText);
    par->Codes.AppendMemory(HeldCodes);
    HasHeldNoteMark = false;
    HeldText.Clear();
    HeldCodes.Clear();
    if (par->Format[paFirstIndent] != kMixed && par->Format[paFirstIndent] != 0) AppendSpecial(pcTab);
  }
  // 7. Master pages start sections.
  if (Mode == 0 && !Doc.Flag(dfPasteOutsideMain)) {
    const bool firstParagraph = !FirstParagraphDone;
    if (PendingMasterPage.empty()) {
      if (style && !style->MasterPageName.empty())
        PendingMasterPage = style->MasterPageName;
      else if (par->Format[paPageBreakBefore] == 1 && !firstParagraph && Doc.SectionCount() > 0 &&
               !SectionMasters[Doc.SectionAt(Doc.SectionCount() - 1)].empty())
        PendingMasterPage = "Standard";
      else if (firstParagraph)
        PendingMasterPage = "Standard";
    }
    if (!PendingMasterPage.empty() && Doc.SectionCount() > 0) {
      if (!firstParagraph && par->Index > 0 && Doc.SectionCount() < kOdtMaxSections) {
        TPar& previous = *Doc.Par(par->Index - 1);
        const int32_t length = previous.Length();
        // The kind of a break is that of the section ending there: a new page, also where the
        // ending section is the continuous one behind a text:section.
        if (length == 0 || previous.Codes.Data()[length - 1] != pcSectionBreak) {
          LastSection().Format.BreakKind = sbNewPage;
          MakeSectionBreak(previous, LastSection());
          auto* next = new TSection(&Doc);
          next->SetDefaults();
          next->Format.BreakKind = sbNewPage;
          Doc.Sections.Add(next);
        } else if (TSection* ending = previous.SectionBreak()) {
          ending->Format.BreakKind = sbNewPage;
        }
      }
      TSection& section = LastSection();
      SectionMasters[&section] = PendingMasterPage;
      const TCharFormat savedRun = RunFormat;
      const TCharFormat savedBase = BaseFormat;
      const TCharFormat savedWritten = LastWritten;
      TOdfList* savedList = CurrentList;
      ApplyMasterPage(PendingMasterPage, section);
      RunFormat = savedRun;
      BaseFormat = savedBase;
      LastWritten = savedWritten;
      CurrentList = savedList;
      Context.CurrentParagraph = par;
    }
    PendingMasterPage.clear();
    FirstParagraphDone = true;
  }
  // 8. The content, then the paragraph mark.
  InParagraph = true;
  try {
    Walk(element);
  } catch (...) {
    InParagraph = false;
    throw;
  }
  InParagraph = false;
  EndParagraph();
  // 9. Paragraphs met inside this one follow it.
  FlushDeferred();
}

void TOdtReader::FlushDeferred() {
  if (Deferred.empty() || FlushingDeferred) return;
  FlushingDeferred = true;
  TOdfList* savedList = CurrentList;
  CurrentList = nullptr;
  // Deferred elements may defer further ones; they join the same list and are read in turn.
  for (size_t i = 0; i < Deferred.size(); ++i) {
    const TXML* element = Deferred[i];
    if (element->Name == "text:list") ReadList(element);
    else ReadParagraph(element);
  }
  Deferred.clear();
  CurrentList = savedList;
  FlushingDeferred = false;
}

// ---- Lists ----

void TOdtReader::ReadList(const TXML* element) {
  if (InParagraph) {
    Deferred.push_back(element);
    return;
  }
  TOdfList* saved = CurrentList;
  ++ListDepth;
  if (ListDepth == 0) {
    const std::string styleName = OdfAttr(element, "text:style-name");
    const std::string xmlId = OdfAttr(element, "xml:id");
    const std::string continueList = OdfAttr(element, "text:continue-list");
    if (OdfAttr(element, "text:continue-numbering") == "true" && !Lists.empty()) {
      TOdfList* chosen = nullptr;
      if (!styleName.empty()) {
        const auto it = LastUsedListByStyle.find(styleName);
        if (it != LastUsedListByStyle.end()) chosen = it->second;
      } else {
        chosen = LastUsedList;
      }
      CurrentList = chosen ? chosen : Lists.back().get();
    } else if (!continueList.empty()) {
      CurrentList = nullptr;
      for (size_t i = Lists.size(); i-- > 0;)
        if (Lists[i]->XmlId == continueList) {
          CurrentList = Lists[i].get();
          CurrentList->XmlId = xmlId;
          break;
        }
    } else {
      auto entry = std::make_unique<TOdfList>();
      entry->List = new TAutoList();
      entry->List->Simple = 0;
      entry->XmlId = xmlId;
      entry->StyleName = styleName;
      Doc.Lists.Add(entry->List);
      Context.ListsMerged = true;
      const TXML* listStyle = FindListStyleElement(styleName);
      if (listStyle != EmptyXmlNode()) ReadListStyle(listStyle, *entry);
      CurrentList = entry.get();
      Lists.push_back(std::move(entry));
    }
  }
  try {
    Walk(element);
  } catch (...) {
    --ListDepth;
    CurrentList = saved;
    throw;
  }
  --ListDepth;
  CurrentList = saved;
}

void TOdtReader::ReadListItem(const TXML* element) {
  const bool saved = InListItem;
  InListItem = CurrentList && ListDepth >= 0 && ListDepth <= 8;
  Walk(element);
  (void)saved;
  InListItem = false;
}

// ---- Notes ----

void TOdtReader::ReadNoteCitation(const TXML* citation, bool automatic) {
  if (automatic) {
    AppendSpecial(pcNoteMark);
    return;
  }
  const int32_t before = Context.CurrentParagraph->Length();
  AppendText(OdfAttr(citation, "text:label").empty() ? OdtElementText(citation) : Utf8ToWide(OdfAttr(citation, "text:label")));
  if (Context.CurrentParagraph->Length() == before) AppendText(u"?");
}

void TOdtReader::ReadNote(const TXML* element, int32_t noteClass) {
  if (Mode != 0 || Doc.Flag(dfPasteOutsideMain)) return;
  const TXML* citation = element->FindChild("text:note-citation");
  const bool automatic = !OdfHasAttr(citation, "text:label");
  // 1. The reference mark in the text.
  auto* reference = new TField(etNoteReference);
  reference->Automatic = automatic ? 1 : 0;
  Doc.Fields.Add(reference);
  AppendTagOnly(tcFieldStart, reference->Handle());
  const bool raise = LastWritten[caScript] != 1;
  if (raise) AppendTagOnly(caScript, 1);
  ReadNoteCitation(citation, automatic);
  if (raise) AppendTagOnly(caScript, static_cast<uint32_t>(LastWritten[caScript]));
  AppendTagOnly(tcFieldEnd, reference->Handle());
  // 2. The note's text and its number mark, held for the first paragraph.
  auto* text = new TField(etNoteText);
  text->RefMark = reference->Handle();
  reference->NoteText = text->Handle();
  text->IsEndnote = noteClass == 2 ? 1 : 0;
  Doc.Fields.Add(text);
  auto* number = new TField(etNoteNumber);
  Doc.Fields.Add(number);
  TPar* main = Context.CurrentParagraph;
  const int32_t savedMode = Mode;
  const bool savedInParagraph = InParagraph;
  const TCharFormat savedRun = RunFormat;
  const TCharFormat savedBase = BaseFormat;
  const TCharFormat savedWritten = LastWritten;
  TOdfList* savedList = CurrentList;
  const int32_t savedDepth = ListDepth;
  const bool savedItem = InListItem;
  const bool savedHeader = InListHeader;
  std::vector<const TXML*> savedDeferred;
  savedDeferred.swap(Deferred);
  const int32_t first = Doc.ParCount();
  auto restore = [&] {
    Mode = savedMode;
    InParagraph = savedInParagraph;
    RunFormat = savedRun;
    BaseFormat = savedBase;
    LastWritten = savedWritten;
    CurrentList = savedList;
    ListDepth = savedDepth;
    InListItem = savedItem;
    InListHeader = savedHeader;
    Deferred.swap(savedDeferred);
    HasHeldNoteMark = false;
    HeldText.Clear();
    HeldCodes.Clear();
    Context.CurrentParagraph = main;
  };
  try {
    Mode = noteClass;
    InParagraph = false;
    CurrentList = nullptr;
    ListDepth = -1;
    InListItem = InListHeader = false;
    TPar* par = NewParagraph(Context.DefaultParFormat);
    AppendTag(par->Text, tcFieldStart, text->Handle());
    AppendTag(par->Text, tcFieldStart, number->Handle());
    AppendTag(par->Text, caScript, 1);
    LastWritten = DefaultCharFormat();
    ReadNoteCitation(citation, automatic);
    AppendTag(par->Text, caScript, static_cast<uint32_t>(Context.DefaultCharFormat[caScript]));
    AppendTag(par->Text, tcFieldEnd, number->Handle());
    HeldText.Clear();
    HeldCodes.Clear();
    HeldText.AppendMemory(par->Text);
    HeldCodes.AppendMemory(par->Codes);
    HasHeldNoteMark = true;
    par->Text.Clear();
    par->Codes.Clear();
    // 3. The body.
    Walk(element->FindChild("text:note-body"));
    FlushDeferred();
  } catch (...) {
    for (int32_t i = Doc.ParCount() - 1; i >= first; --i) {
      PutPar(Doc.Par(i));
      Doc.Paragraphs.Delete(i);
    }
    restore();
    throw;
  }
  // 4. The empty paragraph behind the last mark goes; a note without paragraphs gets one.
  if (Doc.ParCount() - first > 1 && Doc.Par(Doc.ParCount() - 1)->Length() == 0) {
    TPar* last = Doc.Par(Doc.ParCount() - 1);
    Doc.Paragraphs.Delete(Doc.ParCount() - 1);
    PutPar(last);
  }
  TPar* last = Doc.Par(Doc.ParCount() - 1);
  Context.CurrentParagraph = last;
  if (last->Length() == 0) {
    if (HasHeldNoteMark) {
      last->Text.AppendMemory(HeldText);
      last->Codes.AppendMemory(HeldCodes);
    }
    AppendText(u" ");
    AppendSpecial(pcParMark);
  }
  AppendTag(last->Text, tcFieldEnd, text->Handle());
  MoveToStory(first, noteClass == 2 ? rsEndnotes : rsFootnotes);
  restore();
}

// ---- Bookmarks ----

void TOdtReader::ReadBookmark(const TXML* element, int kind) {
  if (Mode == 3) return;
  const std::u16string name = Utf8ToWide(OdfAttr(element, "text:name"));
  if (kind == 2) {
    const auto it = OpenBookmarks.find(WideToUtf8(name));
    if (it == OpenBookmarks.end()) return;
    TField* mark = HandleTo<TField>(static_cast<uint32_t>(it->second));
    OpenBookmarks.erase(it);
    if (!mark) return;
    TPar* target = Context.CurrentParagraph;
    if (target->Length() == 0 && !IsFieldAtParagraphStart(*mark, Context) && target->Index > 0 &&
        target->Index < Doc.ParCount() && Doc.Par(target->Index) == target)
      target = Doc.Par(target->Index - 1);
    AppendTag(target->Text, tcFieldEnd, mark->Handle());
    target->Flags &= static_cast<uint16_t>(~pfNormalized);
    Context.OpenFields.Remove(mark);
    return;
  }
  if (name.empty()) return;
  const std::string name8 = WideToSystemText(name);
  if (BookmarkNameTaken(name8)) return;
  BookmarkNames.insert(name8);
  auto* mark = new TField(etBookmark);
  mark->Instruction = name;
  Doc.Fields.Add(mark);
  MakeDocPos(Doc.ParCount() - 1, Context.CurrentParagraph->Length(), mark->Start);
  AppendTagOnly(tcFieldStart, mark->Handle());
  if (kind == 0) {
    AppendTagOnly(tcFieldEnd, mark->Handle());
  } else {
    Context.OpenFields.Add(mark);
    OpenBookmarks[WideToUtf8(name)] = static_cast<int32_t>(mark->Handle());
  }
}

bool TOdtReader::BookmarkNameTaken(const std::string& name) const {
  return BookmarkNames.count(name) != 0 || BookmarkExists(Doc, name, Context.Request.BookmarkNamesInUse);
}

// ---- Fields ----

TField* TOdtReader::StartField(int32_t code, std::u16string instruction) {
  return CreateReaderField(Context, code, std::move(instruction), false);
}

void TOdtReader::FinishField(const TXML* element, TField* field) {
  TPar* par = Context.CurrentParagraph;
  const int32_t before = par->Length();
  const int32_t paragraphs = Doc.ParCount();
  Walk(element);
  if (Doc.ParCount() == paragraphs && Context.CurrentParagraph->Length() == before) AppendText(u" ");
  if (!field) return;
  AppendTagOnly(tcFieldEnd, field->Handle());
  Context.OpenFields.Remove(field);
}

bool TOdtReader::ReadField(const TXML* element) {
  struct TOdfFieldKind {
    const char* Name;
    int32_t Code;
    char Extra;  // 'n' number format, 'd' date picture, 'f' file name, 'c' chapter
  };
  static const TOdfFieldKind kFields[] = {
      {"text:chapter", 10, 'c'},          {"text:character-count", 28, 'n'},
      {"text:creation-date", 21, 'd'},    {"text:creation-time", 21, 'd'},
      {"text:date", 31, 'd'},             {"text:modification-date", 22, 'd'},
      {"text:modification-time", 22, 'd'}, {"text:print-date", 23, 'd'},
      {"text:print-time", 23, 'd'},       {"text:time", 32, 'd'},
      {"text:creator", 20, 0},            {"text:description", 19, 0},
      {"text:file-name", 29, 'f'},        {"text:initial-creator", 17, 0},
      {"text:keywords", 18, 0},           {"text:page-count", 26, 'n'},
      {"text:page-number", 33, 'n'},      {"text:subject", 16, 0},
      {"text:title", 15, 0},              {"text:word-count", 27, 'n'},
  };
  const TOdfFieldKind* kind = nullptr;
  for (const TOdfFieldKind& k : kFields)
    if (element->Name == k.Name) kind = &k;
  if (!kind) return false;
  std::u16string instruction;
  switch (kind->Extra) {
    case 'c':
      instruction = u" \"Heading " + Utf8ToWide(std::to_string(std::clamp(OdtIntAttr(element, "text:outline-level", 1), 1, 9))) + u"\"";
      ChapterSeen = true;
      break;
    case 'n': {
      std::u16string format;
      if (element->GetAttr("style:num-format", format)) {
        static const char16_t* const kSwitches[] = {u"Arabic", u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
        instruction = std::u16string(u" \\* ") + kSwitches[OdfNumFormat(format)];
      }
      break;
    }
    case 'd': {
      const std::string dataStyle = OdfAttr(element, "style:data-style-name");
      if (!dataStyle.empty()) instruction = u" \\@ \"" + DatePicture(dataStyle) + u"\"";
      break;
    }
    case 'f':
      if (OdfAttr(element, "text:display") == "full") instruction = u" \\p";
      break;
    default:
      break;
  }
  TField* field = StartField(kind->Code, instruction);
  FinishField(element, field);
  return true;
}

void TOdtReader::ReadToc(const TXML* element) {
  const TXML* source = element->FindChild("text:table-of-content-source");
  const int32_t savedLevels = TocLevels;
  const bool savedInToc = InToc;
  TocLevels = OdfHasAttr(source, "text:outline-level") ? std::clamp(OdtIntAttr(source, "text:outline-level", 9), 1, 9) : 9;
  InToc = true;
  TField* field = StartField(kFieldToc, u" \\h \\o \"1-9\"");
  const int32_t paragraphs = Doc.ParCount();
  try {
    FinishField(element, field);
    // A table of contents without entries stands in a paragraph of its own, not at the start
    // of the text behind it.
    if (Doc.ParCount() == paragraphs && !InParagraph) EndParagraph();
  } catch (...) {
    InToc = savedInToc;
    TocLevels = savedLevels;
    throw;
  }
  InToc = savedInToc;
  TocLevels = savedLevels;
}

void TOdtReader::ReadHyperlink(const TXML* element) {
  const std::u16string href = Utf8ToWide(OdfAttr(element, "xlink:href"));
  if (href.empty()) {
    Walk(element);
    return;
  }
  const size_t hash = href.find(u'#');
  const std::u16string target = hash == std::u16string::npos ? href : href.substr(0, hash);
  const std::u16string bookmark = hash == std::u16string::npos ? std::u16string() : href.substr(hash + 1);
  TField* field = StartField(kFieldHyperlink, BuildHyperlinkInstruction(target, bookmark, std::u16string()));
  if (field) {
    field->ReaderNumber = TocLevels;
    Hyperlinks.push_back(field);
  }
  const TCharFormat saved = RunFormat;
  if (!InToc) {
    const TCharFormat link = HyperlinkCharFormat();
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (link[static_cast<size_t>(a)] != kMixed) RunFormat[static_cast<size_t>(a)] = link[static_cast<size_t>(a)];
    EmitCharFormat();
  }
  try {
    const int32_t before = Context.CurrentParagraph->Length();
    Walk(element);
    if (Context.CurrentParagraph->Length() == before) AppendText(u" ");
  } catch (...) {
    RunFormat = saved;
    throw;
  }
  RunFormat = saved;
  EmitCharFormat();
  if (field) {
    AppendTagOnly(tcFieldEnd, field->Handle());
    Context.OpenFields.Remove(field);
  }
}

// ---- Sections and tables ----

void TOdtReader::ReadTableElement(const TXML* element) {
  const std::string styleName = OdfAttr(element, "table:style-name");
  if (!styleName.empty() && Mode == 0) {
    const TXML* style = ContentRoot->FindChild("office:automatic-styles")
                            ->FindChildWithAttr("style:style", "style:name", Utf8ToWide(styleName));
    const std::string master = OdfAttr(style, "style:master-page-name");
    if (!master.empty())
      PendingMasterPage = master;
    else if (OdfAttr(style->FindChild("style:table-properties"), "fo:break-before") == "page")
      PendingMasterPage = "Standard";
  }
  Walk(element);
}

void TOdtReader::ReadSection(const TXML* element) {
  if (Mode != 0 || InSection || Doc.Flag(dfPasteOutsideMain) || Doc.SectionCount() == 0 ||
      Doc.SectionCount() >= kOdtMaxSections) {
    Walk(element);
    return;
  }
  TSection* L = &LastSection();
  const int32_t firstIndex = Context.CurrentParagraph->Index;
  InSection = true;
  try {
    Walk(element);
  } catch (...) {
    InSection = false;
    throw;
  }
  InSection = false;
  const int32_t lastIndex = Context.CurrentParagraph->Index;
  if (lastIndex <= firstIndex) return;
  // 1. The text before the section ends with a continuous break.
  if (firstIndex > 0) {
    TPar& before = *Doc.Par(firstIndex - 1);
    const int32_t length = before.Length();
    if (length == 0 || before.Codes.Data()[length - 1] != pcSectionBreak) {
      MakeSectionBreak(before, *L);
      L->Format.BreakKind = sbContinuous;
      auto* content = new TSection(&Doc);
      content->AssignFormat(*L);
      Doc.Sections.Add(content);
    }
  }
  // 2. The section after.
  auto* after = new TSection(&Doc);
  after->AssignFormat(*L);
  after->Format.BreakKind = sbContinuous;
  // 3. Columns of the section's style.
  TSection& last = LastSection();
  const std::string styleName = OdfAttr(element, "text:style-name");
  const TXML* style = ContentRoot->FindChild("office:automatic-styles")
                          ->FindChildWithAttr("style:style", "style:name", Utf8ToWide(styleName));
  ReadColumns(style->FindChild("style:section-properties"), last);
  // 4. The section's last paragraph ends with its break, which is continuous: the kind
  // belongs to the section ending there (also when the text:section opens the document).
  last.Format.BreakKind = sbContinuous;
  MakeSectionBreak(*Doc.Par(lastIndex - 1), last);
  // 5. The text behind.
  Doc.Sections.Add(after);
}

// ---- Pictures ----

namespace {

// The document dispatcher's picture-loading state: a picture loaded meanwhile adopts the file
// it is loaded from.
class TOdfKeepPictureFileScope {
 public:
  TOdfKeepPictureFileScope() : previous_(PictureMemory().KeepFile()) { PictureMemory().SetKeepFile(true); }
  ~TOdfKeepPictureFileScope() { PictureMemory().SetKeepFile(previous_); }
  TOdfKeepPictureFileScope(const TOdfKeepPictureFileScope&) = delete;
  TOdfKeepPictureFileScope& operator=(const TOdfKeepPictureFileScope&) = delete;

 private:
  bool previous_;
};

}  // namespace

void TOdtReader::ReadPicture(const TXML* frame) {
  if (!OdfHasAttr(frame, "svg:width") || !OdfHasAttr(frame, "svg:height")) return;
  const TXML* image = frame->FindChild("draw:image");
  const std::string href = OdfAttr(image, "xlink:href");
  if (href.empty()) return;
  std::u16string width, height;
  frame->GetAttr("svg:width", width);
  frame->GetAttr("svg:height", height);
  const std::string file = ExtractReference(href);
  if (file.empty()) return;
  TDocPicture* picture;
  {
    // The picture takes the extracted file as its own data file instead of copying it.
    TOdfKeepPictureFileScope keep;
    picture = LoadPictureFile(Doc, file, kPictureDetect, kPictureQuiet | kPictureUndecoded);
  }
  // A picture that made a copy, or none, leaves the extracted file behind.
  if (!picture || picture->PictureFile() != file) std::remove(file.c_str());
  if (!picture) return;
  auto scale = [](int32_t frameSize, int32_t pictureSize) {
    if (pictureSize <= 0) return 100;
    const int32_t s = MulDiv(std::max(frameSize, 0), 100, pictureSize);
    return std::clamp(s < 0 ? 1000 : s, 1, 1000);
  };
  picture->SetScale(scale(OdfLengthToTwips(width), picture->Format.Width),
                    scale(OdfLengthToTwips(height), picture->Format.Height));
  AppendTag(Context.CurrentParagraph->Text, tcPicture, picture->Handle());
  Context.CurrentParagraph->Codes.AppendByte(pcPicture);
  Context.CurrentParagraph->Flags &= static_cast<uint16_t>(~pfNormalized);
}

// ---- Settings and meta data ----

void TOdtReader::ReadSettings(const TXML* settings) {
  const TXML* office = settings->FindChild("office:settings");
  auto itemText = [](const TXML* holder, std::u16string_view name) {
    return OdtElementText(holder->FindChildWithAttr("config:config-item", "config:name", name));
  };
  const TXML* view = office->FindChildWithAttr("config:config-item-set", "config:name", u"ooo:view-settings")
                         ->FindChildWithAttr("config:config-item-map-indexed", "config:name", u"Views")
                         ->FindChild("config:config-item-map-entry");
  if (view != EmptyXmlNode()) {
    const std::string zoomType = WideToUtf8(itemText(view, u"ZoomType"));
    const int32_t type = TextToIntDef(zoomType, 0);
    Doc.ZoomMode = type == 1 ? zmTextWidth : type == 2 ? zmWholePage : type == 3 ? zmPageWidth : zmPercent;
    const std::string factor = WideToUtf8(itemText(view, u"ZoomFactor"));
    Doc.Zoom = std::clamp(TextToIntDef(factor, 100), kMinZoom, kMaxZoom);
  }
  const TXML* configuration =
      office->FindChildWithAttr("config:config-item-set", "config:name", u"ooo:configuration-settings");
  TabsRelativeToIndent = itemText(configuration, u"TabsRelativeToIndent") != u"false";
}

void TOdtReader::ReadMeta(const TXML* meta) {
  TDocProps& props = Doc.Properties;
  const TXML* office = meta->FindChild("office:meta");
  std::u16string keywords;
  for (int32_t i = 0; i < office->Count(); ++i) {
    const TXML* child = office->Child(i);
    const std::string& name = child->Name;
    const std::u16string text = OdtElementText(child);
    TDateTime* date = nullptr;
    if (name == "dc:title") props.Title = text;
    else if (name == "dc:subject") props.Subject = text;
    else if (name == "dc:description") props.Comments = text;
    else if (name == "meta:initial-creator") props.Author = WideToSystemText(text);
    else if (name == "dc:creator") props.LastAuthor = WideToSystemText(text);
    else if (name == "meta:keyword") keywords += (keywords.empty() ? u"" : u", ") + text;
    else if (name == "meta:creation-date") date = &props.CreationTime;
    else if (name == "dc:date") date = &props.RevisionTime;
    else if (name == "meta:print-date") date = &props.PrintTime;
    if (date) {
      TDateTime value = *date;
      if (ParseIsoDateTime(WideToUtf8(text), value)) *date = value;
    }
  }
  if (!keywords.empty()) props.Keywords = keywords;
}

// ---- After the body ----

void TOdtReader::RemoveTrailingSectionParagraph() {
  const int32_t n = Doc.ParCount();
  if (n < 2 || Doc.SectionCount() < 2) return;
  TPar* last = Doc.Par(n - 1);
  TPar* before = Doc.Par(n - 2);
  if (last->Length() != 0 || before->Length() == 0 ||
      before->Codes.Data()[before->Length() - 1] != pcSectionBreak)
    return;
  // The empty paragraph goes (its marks join the paragraph before) ...
  const TMemory& text = last->Text;
  const int32_t offset = before->StreamOffset(before->Length() - 1);
  const uint32_t handle = TagValue(before->Text.Data() + offset);
  TSection* breakSection = HandleTo<TSection>(handle);
  for (int32_t at = 0; at + kTagSize <= text.Count(); at += kTagSize)
    if (text.Data()[at + 1] == tcFieldStart || text.Data()[at + 1] == tcFieldEnd)
      AppendTag(before->Text, text.Data()[at + 1], TagValue(text.Data() + at));
  Doc.Paragraphs.Delete(n - 1);
  PutPar(last);
  Context.CurrentParagraph = before;
  // ... the last section goes, and the break becomes a paragraph mark.
  TSection* lastSection = Doc.SectionAt(Doc.SectionCount() - 1);
  if (breakSection && breakSection != lastSection) {
    Doc.Sections.Delete(Doc.SectionCount() - 1);
    delete lastSection;
  }
  WriteTag(before->Text.Data() + offset, tcSpecial, pcParMark);
  before->Codes.Data()[before->Length() - 1] = pcParMark;
}

void TOdtReader::LinkOutlineTargets() {
  // Links to headings, in document order.
  std::vector<TField*> links;
  for (TField* link : Hyperlinks) {
    if (!Doc.Fields.Contains(link)) continue;
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    if (bookmark.size() <= 8 || bookmark.compare(bookmark.size() - 8, 8, u"|outline") != 0) continue;
    if (BookmarkNames.count(WideToSystemText(bookmark)) != 0) continue;
    links.push_back(link);
  }
  if (links.empty()) return;
  int32_t nextNumber = 1;
  size_t linkIndex = 0;
  const int32_t mainCount = Doc.ParCount();
  for (int32_t p = 0; p < mainCount && linkIndex < links.size(); ++p) {
    TPar& par = *Doc.Par(p);
    TField* link = links[linkIndex];
    const int32_t level = par.Format[paOutlineLevel];
    if (level == kMixed || level >= link->ReaderNumber) continue;
    std::string name;
    do {
      name = "h" + std::to_string(nextNumber++);
    } while (BookmarkNameTaken(name));
    BookmarkNames.insert(name);
    auto* mark = new TField(etBookmark);
    mark->Instruction = SystemToWide(name);
    Doc.Fields.Add(mark);
    InsertTag(par.Text, 0, tcFieldEnd, mark->Handle());
    InsertTag(par.Text, 0, tcFieldStart, mark->Handle());
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    link->Instruction = BuildHyperlinkInstruction(target, SystemToWide(name), tip);
    ++linkIndex;
  }
}

void TOdtReader::FixChapterFields() {
  if (!Doc.Styles) return;
  const TStyleList& styles = *Doc.Styles;
  // The style used most for each outline level (ties: the higher index).
  std::map<std::pair<int32_t, int32_t>, int32_t> uses;
  for (int32_t p = 0; p < Doc.ParCount(); ++p) {
    const TParFormat& f = Doc.Par(p)->Format;
    const int32_t level = f[paOutlineLevel];
    const int32_t style = f[paStyle];
    if (level < 0 || level > 8 || style < 0 || style >= styles.Count()) continue;
    ++uses[{level, style}];
  }
  std::array<int32_t, 9> best;
  best.fill(-1);
  std::array<int32_t, 9> bestCount{};
  for (const auto& [key, count] : uses) {
    const auto level = static_cast<size_t>(key.first);
    if (count > bestCount[level] || (count == bestCount[level] && key.second > best[level])) {
      bestCount[level] = count;
      best[level] = key.second;
    }
  }
  for (int32_t i = 0; i < Doc.Fields.Count(); ++i) {
    auto* field = Doc.Fields.GetAs<TField>(i);
    if (field->EntryType != etField || field->FieldCode != kFieldStyleRef) continue;
    const std::u16string& text = field->Instruction;
    const size_t open = text.find(u'"');
    const size_t close = open == std::u16string::npos ? open : text.find(u'"', open + 1);
    if (close == std::u16string::npos || close == open + 1) continue;
    const std::u16string name = text.substr(open + 1, close - open - 1);
    const char16_t digit = name.back();
    if (digit < u'1' || digit > u'9' || styles.FindByName(WideToSystemText(name)) < 0) continue;
    const int32_t target = best[static_cast<size_t>(digit - u'1')];
    if (target < 0) continue;
    field->Instruction = u"STYLEREF \"" + SystemToWide(styles[target].Name) + u"\"";
  }
}

// ---- The read ----

void TOdtReader::Read() {
  // 2. The text parts with text runs as nodes.
  XmlTextNodes = true;
  ContentRoot = LoadEntry("content.xml");
  StylesRoot = LoadEntry("styles.xml");
  XmlTextNodes = false;
  ParagraphBudget = std::max<int64_t>(ParagraphBudget, kOdtMinParagraphBudget);
  // 3. Settings.
  const TXML* settings = LoadEntry("settings.xml");
  ReadSettings(settings);
  // 4. Styles.
  ReadStyles();
  // 5. The body.
  RunFormat = Context.DefaultCharFormat;
  BaseFormat = RunFormat;
  LastWritten = DefaultCharFormat();
  Walk(ContentRoot->FindChild("office:body")->FindChild("office:text"));
  FlushDeferred();
  // 6. Meta data.
  ReadMeta(LoadEntry("meta.xml"));
}

bool ReadOdt(TLoadContext& context) {
  TDoc& doc = context.Doc;
  try {
    if (!context.Zip && context.Request.Source == lsMemory) {
      if (context.UnpackFolder.empty()) context.UnpackFolder = NewTempSubfolder();
      if (context.UnpackFolder.empty()) return false;
      std::string bytes(reinterpret_cast<const char*>(context.Buffer),
                        static_cast<size_t>(std::max(context.Limit, 0)));
      context.Zip = std::make_shared<TUnpackedZip>(
          TUnpackedZip::FromBytes(std::move(bytes), context.UnpackFolder + "/"));
    }
    if (!context.Zip || context.Zip->Count() == 0) return false;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    ReportOpeningError(context);
    return false;
  }
  // 1. Scratch state.
  TXmlAttrScope attributes;
  TOdtXmlSwitches switches;
  if (!context.ReaderStyles) context.ReaderStyles = std::make_unique<TStyleList>(&doc);
  if (!context.ReaderTabs) context.ReaderTabs = std::make_unique<TTabTable>();
  TOdtReader reader(context);
  // 2-7. What was read before a failure stays.
  try {
    reader.Read();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    ReportOpeningError(context);
  }
  // Paragraphs of a story left open by the failure belong to no story.
  if (context.CurrentParagraph && context.CurrentParagraph->Index < doc.ParCount() &&
      doc.Par(context.CurrentParagraph->Index) != context.CurrentParagraph)
    context.CurrentParagraph = doc.Par(doc.ParCount() - 1);
  // Fields and bookmarks still open end with the text.
  CloseOpenFields(context);
  // 9-10.
  reader.RemoveTrailingSectionParagraph();
  reader.LinkOutlineTargets();
  if (reader.ChapterSeen) reader.FixChapterFields();
  return true;
}

bool LoadOdtFromMemory(TDoc& doc, const std::string& bytes) {
  return LoadFromMemory(doc, bytes, fcOdt);
}

}  // namespace qv
