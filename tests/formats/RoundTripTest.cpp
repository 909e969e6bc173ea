// The round trip through each of our writers that our readers read back (RTF, DOC, DOCX): one
// document covering characters, paragraphs, tabs, lists, a table, a note, a header with a
// field, a scaled picture and two sections is written and read again, and the two models are
// compared attribute by attribute, category by category. A category that loses anything fails
// with the attributes it lost; each pipeline's counts are printed. The web page has no reader
// of ours: the page written from the same document is taken apart here and compared for what
// HTML carries (text, paragraphs, the basic look of characters, tables, list labels, notes and
// picture sizes), what it cannot carry by design being listed. Where an outside reader is
// installed (antiword, docx2txt, pandoc) it must see the same text and table cells, also of the
// web page we write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "oracle/ToolRunner.h"
#include "TestSupport/TempDir.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "document/content/ListNumbering.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Writer.h"
#include "formats/web/HTML.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "foundation/WinHelpers.h"
#include "formats/word/DocxReader.h"
#include "formats/word/WordReader.h"
#include "formats/word/WordWriter.h"
#include "foundation/CodePages.h"
#include "formats/word/DocxWriterTestSupport.h"

namespace qv::test {
namespace {

// Category -> (what, where) -> value.
using TModel = std::map<std::string, std::map<std::string, std::string>>;

std::string FontName(int32_t font) {
  const TFontManager* fonts = FontManager();
  return fonts && font >= 0 && font < fonts->RegistrationCount() ? fonts->FontDisplayName(font) : "?";
}

std::string Text(TDoc& doc, const TDocRange& range) { return WideToUtf8(doc.RangeTextW(range, 0)); }

std::string ParText(TDoc& doc, int32_t p) {
  return Text(doc, TDocRange{DocPosAt(p, 0), DocPosAt(p, std::max(0, doc.ParLength(p) - 1))});
}

std::string StyleName(const TDoc& doc, int32_t index) {
  return doc.Styles && index >= 0 && index < doc.Styles->Count() ? (*doc.Styles)[index].Name : "-";
}

std::string TabsText(int32_t table) {
  const TTabTable* tabs = table >= 0 && table != kMixed ? TabManager().Table(table) : nullptr;
  std::string out;
  if (tabs)
    for (uint32_t stop : tabs->Stops()) {
      const TTabStop t = UnpackTabStop(stop);
      out += std::to_string(TabStopPosition(stop)) + ":" + std::to_string(t.Kind) + " ";
    }
  return out;
}

// What the comparison looks at, by category.
TModel Describe(TDoc& doc) {
  TModel m;
  const int32_t last = doc.MainLastParagraph();
  for (int32_t p = 0; p <= last; ++p) {
    const std::string at = "p" + std::to_string(p);
    const TPar& par = *doc.Par(p);
    m["text"][at] = ParText(doc, p);
    for (int32_t i = 0; i + 1 < doc.ParLength(p); ++i) {
      const TCharFormat c = CharFormatAt(doc, TDocPos{p, i, 0, 0});
      const std::string where = at + ":" + std::to_string(i) + " ";
      m["runs"][where + "bold"] = std::to_string(c[caBold]);
      m["runs"][where + "italic"] = std::to_string(c[caItalic]);
      m["runs"][where + "underline"] = std::to_string(c[caUnderline]);
      m["runs"][where + "size"] = std::to_string(c[caSize]);
      m["runs"][where + "color"] = std::to_string(c[caColor]);
      m["runs"][where + "script"] = std::to_string(c[caScript]);
      m["runs"][where + "font"] = FontName(c[caFont]);
    }
    const TParFormat& f = par.Format;
    const std::string where = at + " ";
    for (const auto& [name, attr] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"alignment", paAlignment}, {"left indent", paLeftIndent}, {"right indent", paRightIndent},
             {"first indent", paFirstIndent}, {"space before", paSpaceBefore}, {"space after", paSpaceAfter},
             {"keep next", paKeepNext}, {"page break before", paPageBreakBefore}})
      m["paragraphs"][where + name] = std::to_string(f[attr] == kMixed ? 0 : f[attr]);
    m["paragraphs"][where + "style"] = StyleName(doc, f[paStyle]);
    m["tabs"][where + "stops"] = TabsText(f[paTabs]);
    m["lists"][where + "list"] = IsOn(f[paList]) ? "level " + std::to_string(f[paListLevel]) : "none";
    m["tables"][where + "in table"] = IsTableParagraph(doc, p) ? "1" : "0";
    if (IsRowEndParagraph(doc, p))
      if (const TTableRow* row = GetRowFormat(doc, p)) {
        std::string cells = std::to_string(row->CellCount) + " cells:";
        for (int32_t c = 0; c < row->CellCount; ++c) cells += " " + std::to_string(row->Cells[c].RightEdge);
        m["tables"][where + "row"] = cells;
      }
  }
  int32_t footnotes = 0, endnotes = 0;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc.Fields.Get(i));
    if (!field || field->EntryType != etNoteText) continue;
    const std::string at = (field->IsEndnote ? "endnote " + std::to_string(endnotes++)
                                             : "footnote " + std::to_string(footnotes++));
    m["notes"][at] = Text(doc, field->Range());
  }
  m["notes"]["count"] = std::to_string(footnotes) + " footnotes, " + std::to_string(endnotes) + " endnotes";
  for (int32_t s = 0; s < doc.SectionCount(); ++s) {
    const TSection& section = *doc.SectionAt(s);
    const std::string at = "section " + std::to_string(s) + " ";
    for (size_t v = 0; v < section.HeaderFooters.size(); ++v) {
      const auto* entry = HandleTo<TField>(section.HeaderFooters[v]);
      if (entry) m["headers"][at + "slot " + std::to_string(v)] = Text(doc, entry->Range());
    }
    if (s + 1 < doc.SectionCount()) m["sections"][at + "break"] = std::to_string(section.Format.BreakKind);
    m["sections"][at + "page"] = std::to_string(section.PageSetup.PageWidth) + "x" +
                                 std::to_string(section.PageSetup.PageHeight) +
                                 (section.PageSetup.Landscape ? " landscape" : "");
    m["sections"][at + "margins"] =
        std::to_string(section.PageSetup.MarginLeft) + " " + std::to_string(section.PageSetup.MarginRight);
    m["sections"][at + "columns"] = std::to_string(section.Format.ColumnCount);
    m["sections"][at + "endnotes"] = section.PageSetup.SuppressEndnotes ? "suppressed" : "at its end";
  }
  m["sections"]["count"] = std::to_string(doc.SectionCount());
  for (int32_t i = 0; i < doc.Objects.Count(); ++i) {
    const auto* object = doc.Objects.GetAs<TDocObject>(i);
    // Shown size in twips, to the nearest point.
    const int64_t w = int64_t{object->Format.Width} * object->Format.ScaleX / 100;
    const int64_t h = int64_t{object->Format.Height} * object->Format.ScaleY / 100;
    m["pictures"]["picture " + std::to_string(i)] = std::to_string((w + 10) / 20) + "x" + std::to_string((h + 10) / 20) + " pt";
  }
  m["pictures"]["count"] = std::to_string(doc.Objects.Count());
  PaginateAll(doc);
  m["pages"]["count"] = std::to_string(doc.Pages.Count());
  return m;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32)
      out += "\\x" + std::to_string(static_cast<int>(c));
    else
      out += c;
  return out;
}

// The web page's writer needs a file name for its picture folder; the DOC and DOCX writers
// write to memory.
std::string WriteBytes(TDoc& doc, int32_t format) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = true;
  const int32_t last = doc.MainLastParagraph();
  MakeDocRange(0, 0, last, doc.ParLength(last), o.Range);
  o.Format = format;
  o.Target = &target;
  EXPECT_EQ(Write(doc, o), 0) << format;
  return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
}

// The web page of the document, whose pictures are written beside the file name given (the
// writer puts them beside the document's own name).
std::string WritePage(TDoc& doc, const std::string& fileName) {
  struct TNameKept {
    TDoc& Doc;
    std::string Name = Doc.FileName;
    ~TNameKept() { Doc.FileName = Name; }
  } kept{doc};
  doc.FileName = fileName;
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = true;
  const int32_t last = doc.MainLastParagraph();
  MakeDocRange(0, 0, last, doc.ParLength(last), o.Range);
  o.Format = fcPlainText;
  o.Options = soCopy | soHtml;
  o.Target = &target;
  o.FileName = fileName;
  EXPECT_EQ(Write(doc, o), 0);
  return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
}

class RoundTrip : public DocxWriterFixture {
 protected:
  void SetUp() override {
    DocxWriterFixture::SetUp();
    previousDoc_ = SetDocWriter(fcDoc, &WriteWordDoc);
    previousLayout_ = SetDocLayout(&DocumentLayout());
    previousParLayout_ = SetParLayout(&LineLayout());
    previousHtml_ = SetHtmlWriter(&WriteHtml);
    savedWeb_ = Options().SaveAsWeb;
    Options().SaveAsWeb.BkClr = kMixed;  // no page colour: text in its own colours
    Options().SaveAsWeb.BkImg.clear();
  }
  void TearDown() override {
    FreeBoxPools();  // pooled boxes would outlive the pools' own storage at exit
    Options().SaveAsWeb = savedWeb_;
    SetHtmlWriter(previousHtml_);
    SetParLayout(previousParLayout_);
    SetDocLayout(previousLayout_);
    SetDocWriter(fcDoc, previousDoc_);
    DocxWriterFixture::TearDown();
  }
  static std::string Fixture() {
    std::ifstream in(std::string(QV_FIXTURES) + "/roundtrip/interchange.rtf", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The source read from the fixture, its description taken before any write.
  std::unique_ptr<TDoc> Source() {
    auto doc = Read(Fixture());
    return doc;
  }

  TDocWriter previousDoc_ = nullptr;
  IDocLayout* previousLayout_ = nullptr;
  IParLayout* previousParLayout_ = nullptr;
  TDocWriter previousHtml_ = nullptr;
  TSaveAsWebOptions savedWeb_;
};

struct TPipeline {
  const char* Name;
  int32_t Format;
  bool (*ReadBack)(TDoc&, const std::string&);
};

bool ReadRtfBack(TDoc& doc, const std::string& bytes) { return LoadMemory(doc, bytes, fcRtf); }

const TPipeline kPipelines[] = {
    {"RTF", fcRtf, &ReadRtfBack},
    {"DOC", fcDoc, &LoadWordDocFromMemory},
    {"DOCX", fcDocx, &LoadDocxFromMemory},
};

// Whether a loss of the category's attribute is on an open list.
using TOpenLoss = std::function<bool(const std::string& category, const std::string& what)>;

// The two descriptions compared category by category: each category's counts are printed; a
// loss fails with the attributes named unless it is on the open list, and a listed loss that
// no longer happens fails too (so the lists shrink as losses are mended).
void CompareModels(const std::string& pipe, const TModel& before, const TModel& after, const TOpenLoss& open) {
  for (const auto& [category, values] : before) {
    int32_t lost = 0, listed = 0;
    std::string named;
    const auto found = after.find(category);
    for (const auto& [what, value] : values) {
      std::string got = "(missing)";
      if (found != after.end())
        if (const auto it = found->second.find(what); it != found->second.end()) got = it->second;
      const bool known = open(category, what);
      if (got == value) {
        EXPECT_FALSE(known) << pipe << " " << what << " no longer loses: take it off the open list";
        continue;
      }
      ++lost;
      if (known) {
        ++listed;
        continue;
      }
      if (lost - listed <= 5)
        named += "\n  " + what + ": \"" + Escaped(value) + "\" came back as \"" + Escaped(got) + "\"";
    }
    std::cout << "[round trip] " << pipe << " " << category << ": " << values.size() << " compared, " << lost
              << " lost" << (listed ? " (" + std::to_string(listed) + " on the open list)" : "") << "\n";
    EXPECT_EQ(lost - listed, 0) << pipe << " loses " << category << ":" << named;
  }
}

// Losses still open, each by pipeline and the exact attribute, with its category: they are
// counted and printed but do not fail the run. (None are left.)
const std::map<std::string, std::string> kOpenLosses = {};

TEST_F(RoundTrip, EveryCategoryKeepsItsAttributes) {
  auto source = Source();
  ASSERT_GT(source->MainLastParagraph(), 10);
  const TModel before = Describe(*source);
  for (const TPipeline& pipe : kPipelines) {
    const std::string bytes = WriteBytes(*source, pipe.Format);
    ASSERT_FALSE(bytes.empty()) << pipe.Name;
    TDoc back(true);
    back.SetFlag(dfFinalParMark, true);
    ASSERT_TRUE(pipe.ReadBack(back, bytes)) << pipe.Name;
    const TModel after = Describe(back);
    CompareModels(pipe.Name, before, after, [&pipe](const std::string& category, const std::string& what) {
      const auto open = kOpenLosses.find(std::string(pipe.Name) + " " + what);
      return open != kOpenLosses.end() && open->second == category;
    });
  }
}

// Which sections suppress their endnotes, both ways round, through every pipeline.
TEST_F(RoundTrip, EachSectionKeepsItsSuppressedEndnotes) {
  for (const std::vector<uint8_t>& flags : {std::vector<uint8_t>{1, 0}, std::vector<uint8_t>{0, 1}}) {
    auto source = Source();
    ASSERT_EQ(source->SectionCount(), 2);
    for (int32_t s = 0; s < 2; ++s) source->SectionAt(s)->PageSetup.SuppressEndnotes = flags[static_cast<size_t>(s)];
    for (const TPipeline& pipe : kPipelines) {
      TDoc back(true);
      back.SetFlag(dfFinalParMark, true);
      ASSERT_TRUE(pipe.ReadBack(back, WriteBytes(*source, pipe.Format))) << pipe.Name;
      std::vector<uint8_t> got;
      for (int32_t s = 0; s < back.SectionCount(); ++s) got.push_back(back.SectionAt(s)->PageSetup.SuppressEndnotes);
      EXPECT_EQ(got, flags) << pipe.Name;
    }
  }
}

// ---- The web page ----
//
// Paragraphs are counted as blocks ("b0", "b1", ...) in the order the page shows them: the main
// text without the rows' end marks, then the notes. A list label is the text of its paragraph
// on the page, so the label is compared on its own and the text after it.

// A colour as the page names it.
std::string WebColor(int32_t color) { return HtmlColorName(color == kAutoColor ? 0 : color); }

// Twips as the page writes them: to a tenth of a point.
std::string WebLength(int32_t twips) {
  return std::to_string(std::llround(std::stod(TwipsToCssPt(twips)) * 20));
}

TModel DescribeWeb(TDoc& doc) {
  RenumberLists(doc);  // the list labels the page writes, as the program keeps them
  PaginateAll(doc);
  TModel m;
  int32_t block = 0;
  std::string lastBlock;
  const int32_t last = doc.MainLastParagraph();
  for (int32_t p = 0; p <= last; ++p) {
    if (IsRowEndParagraph(doc, p)) {
      if (const TTableRow* row = GetRowFormat(doc, p)) {
        std::string cells = std::to_string(row->CellCount) + " cells:";
        for (int32_t c = 0; c < row->CellCount; ++c) cells += " " + WebLength(row->Cells[c].RightEdge);
        m["tables"][lastBlock + " row"] = cells;
      }
      continue;
    }
    const std::string at = "b" + std::to_string(block++);
    lastBlock = at;
    TPar& par = *doc.Par(p);
    m["text"][at] = ParText(doc, p);
    std::string label = "none";
    if (IsOn(par.Format[paList]) && par.LabelPar && par.LabelPar->Length() > 0) {
      par.LabelPar->BuildPlainText();
      std::u16string text(par.LabelPar->PlainChars(), static_cast<size_t>(par.LabelPar->Length()));
      while (!text.empty() && (text.back() == u'\t' || text.back() == u' ')) text.pop_back();
      label = WideToUtf8(text);
    }
    m["lists"][at + " label"] = label;
    for (int32_t i = 0; i + 1 < doc.ParLength(p); ++i) {
      const TCharFormat c = CharFormatAt(doc, TDocPos{p, i + 1, 0, 0});  // the character's own
      const std::string where = at + ":" + std::to_string(i) + " ";
      m["runs"][where + "bold"] = IsOn(c[caBold]) ? "1" : "0";
      m["runs"][where + "italic"] = IsOn(c[caItalic]) ? "1" : "0";
      m["runs"][where + "underline"] = IsOn(c[caUnderline]) ? "1" : "0";
      m["runs"][where + "script"] = std::to_string(IsOn(c[caScript]) ? c[caScript] : 0);
      m["runs"][where + "size"] = std::to_string(c[caSize]);
      m["runs"][where + "color"] = WebColor(c[caColor]);
      m["runs"][where + "font"] = FontName(c[caFont]);
    }
    const TParFormat& f = par.Format;
    auto value = [&f](int32_t attr) { return f[attr] == kMixed ? 0 : f[attr]; };
    m["paragraphs"][at + " alignment"] = std::to_string(value(paAlignment));
    m["paragraphs"][at + " left indent"] = WebLength(value(paLeftIndent));
    m["paragraphs"][at + " right indent"] = WebLength(value(paRightIndent));
    m["paragraphs"][at + " first indent"] = WebLength(value(paFirstIndent));
    m["paragraphs"][at + " space before"] = WebLength(value(paSpaceBefore));
    m["paragraphs"][at + " space after"] = WebLength(value(paSpaceAfter));
    m["paragraphs"][at + " page break before"] = std::to_string(value(paPageBreakBefore));
    m["paragraphs"][at + " keep next"] = std::to_string(value(paKeepNext));
    m["paragraphs"][at + " style"] = StyleName(doc, f[paStyle]);
    m["tabs"][at + " stops"] = TabsText(f[paTabs]);
    m["tables"][at + " in table"] = IsTableParagraph(doc, p) ? "1" : "0";
  }
  // The notes in text order, each with its text and the number it shows (automatic numbers
  // count per kind).
  int32_t notes = 0, numbers[2] = {0, 0};
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc.Fields.Get(i));
    if (!field || field->EntryType != etNoteText) continue;
    std::string text = Text(doc, field->Range());
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    const std::string at = "note " + std::to_string(notes++);
    m["notes"][at] = text;
    const TField* reference = field->RefMarkField();
    m["notes"][at + " number"] = reference && reference->Automatic
                                     ? std::to_string(++numbers[field->IsEndnote ? 1 : 0])
                                     : "custom";
  }
  m["notes"]["count"] = std::to_string(notes);
  for (int32_t i = 0; i < doc.Objects.Count(); ++i) {
    const auto* object = doc.Objects.GetAs<TDocObject>(i);
    const int32_t w = MulDiv(object->Format.Width, object->Format.ScaleX, 100);
    const int32_t h = MulDiv(object->Format.Height, object->Format.ScaleY, 100);
    m["pictures"]["picture " + std::to_string(i)] =
        std::to_string(TwipsToScreenPixels(w)) + "x" + std::to_string(TwipsToScreenPixels(h)) + " px";
  }
  m["pictures"]["count"] = std::to_string(doc.Objects.Count());
  for (int32_t s = 0; s < doc.SectionCount(); ++s) {
    const TSection& section = *doc.SectionAt(s);
    const std::string at = "section " + std::to_string(s);
    m["sections"][at + " page"] = std::to_string(section.PageSetup.PageWidth) + "x" +
                                  std::to_string(section.PageSetup.PageHeight);
    for (size_t v = 0; v < section.HeaderFooters.size(); ++v)
      if (const auto* entry = HandleTo<TField>(section.HeaderFooters[v]))
        m["headers"][at + " slot " + std::to_string(v)] = Text(doc, entry->Range());
  }
  m["pages"]["count"] = std::to_string(doc.Pages.Count());
  return m;
}

// The page taken apart: our writer's own markup (one "p" element a paragraph, formatting as
// b, i, u, sup and sub elements and span styles, tables of rows and cells, the notes after a
// rule), read back into the description above.
class TWebPageReader {
 public:
  explicit TWebPageReader(const std::string& page) : page_(page) {}

  TModel Read() {
    ReadPageStyle();
    const size_t body = page_.find("<body");
    for (size_t at = body == std::string::npos ? 0 : body; at < page_.size();) {
      if (page_[at] == '<') {
        const size_t end = page_.find('>', at);
        if (end == std::string::npos) break;
        Tag(page_.substr(at + 1, end - at - 1));
        at = end + 1;
      } else {
        const size_t end = std::min(page_.find('<', at), page_.size());
        Text(page_.substr(at, end - at));
        at = end;
      }
    }
    m_["notes"]["count"] = std::to_string(notes_);
    m_["pictures"]["count"] = std::to_string(pictures_);
    return m_;
  }

 private:
  struct TLook {
    bool Bold = false, Italic = false, Underline = false;
    int32_t Script = 0, Size = 24;
    std::string Color = "black", Font;
    std::string Element;  // the element that set it
  };
  struct TPosition {
    std::string Utf8;
    TLook Look;
  };

  // "name:value;..." into pairs.
  static std::map<std::string, std::string> Declarations(const std::string& css) {
    std::map<std::string, std::string> out;
    std::stringstream s(css);
    std::string item;
    while (std::getline(s, item, ';')) {
      const size_t colon = item.find(':');
      if (colon == std::string::npos) continue;
      auto trim = [](std::string v) {
        while (!v.empty() && v.front() == ' ') v.erase(v.begin());
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
      };
      out[trim(item.substr(0, colon))] = trim(item.substr(colon + 1));
    }
    return out;
  }
  static std::string Attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(" " + name + "=");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 2;
    if (start < tag.size() && tag[start] == '"') {
      const size_t end = tag.find('"', start + 1);
      return tag.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const size_t end = tag.find(' ', start);
    return tag.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  // Points ("12pt") as twips.
  static int32_t Twips(const std::string& length) { return static_cast<int32_t>(std::llround(std::stod(length) * 20)); }

  void ApplyCss(TLook& look, const std::string& css) const {
    for (const auto& [name, value] : Declarations(css)) {
      if (name == "font-family") look.Font = value;
      else if (name == "font-size")
        // Raised and lowered text is written at 0.8 of its size.
        look.Size = static_cast<int32_t>(std::llround(std::stod(value) * (look.Script ? 2.5 : 2)));
      else if (name == "color") look.Color = value;
      else if (name == "font-weight") look.Bold = value == "bold";
      else if (name == "font-style") look.Italic = value == "italic";
    }
  }
  void ReadPageStyle() {
    const size_t at = page_.find("p{");
    if (at == std::string::npos) return;
    const size_t end = page_.find('}', at);
    const std::string css = page_.substr(at + 2, end - at - 2);
    ApplyCss(pageLook_, css);
    for (const auto& [name, value] : Declarations(css)) pageParagraph_[name] = value;
  }

  void Tag(const std::string& tag) {
    const bool closing = !tag.empty() && tag[0] == '/';
    std::string name = tag.substr(closing ? 1 : 0, tag.find(' ') == std::string::npos ? std::string::npos
                                                                                       : tag.find(' ') - (closing ? 1 : 0));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "p") {
      if (closing) EndBlock();
      else StartBlock(Attribute(tag, "style"));
    } else if (name == "hr") {
      inNotes_ = true;
    } else if (name == "table" && !closing) {
      columns_.clear();
    } else if (name == "tr") {
      if (!closing) {
        cells_.clear();
      } else {
        std::vector<int32_t> widths = cells_;
        if (std::find(widths.begin(), widths.end(), 0) != widths.end() && columns_.size() == widths.size()) widths = columns_;
        if (columns_.empty()) columns_ = widths;
        std::string row = std::to_string(widths.size()) + " cells:";
        int32_t edge = 0;
        for (const int32_t w : widths) row += " " + std::to_string(edge += w);
        m_["tables"][lastBlock_ + " row"] = row;
      }
    } else if (name == "td") {
      inCell_ = !closing;
      if (!closing) {
        const auto css = Declarations(Attribute(tag, "style"));
        const auto width = css.find("width");
        cells_.push_back(width != css.end() ? Twips(width->second) : 0);
      }
    } else if (name == "img" && !closing && inBlock_) {
      const std::string w = Attribute(tag, "width"), h = Attribute(tag, "height");
      m_["pictures"]["picture " + std::to_string(pictures_++)] = w + "x" + h + " px";
      positions_.push_back({" ", looks_.back()});  // a picture's position reads as a blank
    } else if (name == "br" && inBlock_) {
      positions_.push_back({"\v", looks_.back()});
    } else if (inBlock_ && (name == "b" || name == "i" || name == "u" || name == "sup" || name == "sub" ||
                            name == "span" || name == "a" || name == "s")) {
      if (closing) {
        while (looks_.size() > 1 && looks_.back().Element != name) looks_.pop_back();
        if (looks_.size() > 1) looks_.pop_back();
        if (name == "a") inNoteLink_ = false;
        return;
      }
      // A note reference's number is text on the page, one position without text in the
      // document: the link's first text stands for that position.
      if (name == "a" && Attribute(tag, "href").rfind("#_", 0) == 0) inNoteLink_ = noteNumberPending_ = true;
      TLook look = looks_.back();
      look.Element = name;
      if (name == "b") look.Bold = true;
      if (name == "i") look.Italic = true;
      if (name == "u") look.Underline = true;
      if (name == "sup") look.Script = 1;
      if (name == "sub") look.Script = 2;
      ApplyCss(look, Attribute(tag, "style"));
      looks_.push_back(look);
    }
  }

  void Text(const std::string& raw) {
    if (inBlock_ && inNoteLink_ && inNotes_) {
      noteNumber_ += raw;  // the number a note shows before its text
      return;
    }
    if (inBlock_ && inNoteLink_ && noteNumberPending_ && !raw.empty()) {
      positions_.push_back({"", looks_.back()});
      noteNumberPending_ = false;
    }
    if (!inBlock_ || inNoteLink_) return;
    for (size_t i = 0; i < raw.size();) {
      std::string unit;
      if (raw[i] == '&') {
        const size_t end = raw.find(';', i);
        const std::string entity = raw.substr(i, end - i + 1);
        for (int32_t k = 0; k < kHtmlReservedCharCount; ++k)
          if (entity == kHtmlReservedChars[k].Entity) unit = WideToUtf8(std::u16string(1, kHtmlReservedChars[k].Char));
        i = end + 1;
      } else if (raw[i] == '\r' || raw[i] == '\n') {
        ++i;
        continue;
      } else {
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(raw[i]);
        if (lead >= 0xF0) n = 4;
        else if (lead >= 0xE0) n = 3;
        else if (lead >= 0xC0) n = 2;
        unit = raw.substr(i, n);
        i += n;
      }
      positions_.push_back({unit, looks_.back()});
    }
  }

  void StartBlock(const std::string& style) {
    inBlock_ = true;
    positions_.clear();
    looks_.assign(1, pageLook_);
    paragraph_ = pageParagraph_;
    for (const auto& [name, value] : Declarations(style)) paragraph_[name] = value;
  }

  void EndBlock() {
    inBlock_ = false;
    // A tab is written as blanks of its laid-out width: a run of non-breaking spaces stands for
    // it; a paragraph of one such blank is an empty paragraph kept open.
    const std::string nbsp = "\xc2\xa0";
    std::vector<TPosition> positions;
    for (const TPosition& at : positions_) {
      if (at.Utf8 == nbsp && !positions.empty() && positions.back().Utf8 == "\t") continue;
      positions.push_back(at);
      if (at.Utf8 == nbsp) positions.back().Utf8 = "\t";
    }
    if (positions.size() == 1 && positions[0].Utf8 == "\t") positions.clear();
    if (inNotes_) {
      std::string text;
      for (const TPosition& at : positions) text += at.Utf8;
      const std::string at = "note " + std::to_string(notes_++);
      m_["notes"][at] = text;
      m_["notes"][at + " number"] = noteNumber_.empty() ? "none" : noteNumber_;
      noteNumber_.clear();
      return;
    }
    const std::string at = "b" + std::to_string(block_++);
    lastBlock_ = at;
    // A list label: a number or letters with "." or ")", or one symbol, before the first tab.
    std::string label = "none";
    size_t tab = 0;
    while (tab < positions.size() && positions[tab].Utf8 != "\t") ++tab;
    if (tab > 0 && tab < positions.size() && tab <= 6) {
      std::string head;
      for (size_t i = 0; i < tab; ++i) head += positions[i].Utf8;
      const bool numbered = head.size() >= 2 && (head.back() == '.' || head.back() == ')') &&
                            std::all_of(head.begin(), head.end() - 1, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
      const bool symbol = tab == 1 && !std::isalnum(static_cast<unsigned char>(head[0]));
      if (numbered || symbol) {
        label = head;
        positions.erase(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(tab + 1));
      }
    }
    m_["lists"][at + " label"] = label;
    std::string text;
    for (size_t i = 0; i < positions.size(); ++i) {
      const TPosition& p = positions[i];
      text += p.Utf8;
      const std::string where = at + ":" + std::to_string(i) + " ";
      m_["runs"][where + "bold"] = p.Look.Bold ? "1" : "0";
      m_["runs"][where + "italic"] = p.Look.Italic ? "1" : "0";
      m_["runs"][where + "underline"] = p.Look.Underline ? "1" : "0";
      m_["runs"][where + "script"] = std::to_string(p.Look.Script);
      m_["runs"][where + "size"] = std::to_string(p.Look.Size);
      m_["runs"][where + "color"] = p.Look.Color;
      m_["runs"][where + "font"] = p.Look.Font;
    }
    m_["text"][at] = text;
    auto length = [this](const char* name) {
      const auto it = paragraph_.find(name);
      return std::to_string(it == paragraph_.end() ? 0 : Twips(it->second));
    };
    int32_t alignment = 0;
    if (const auto it = paragraph_.find("text-align"); it != paragraph_.end())
      for (int32_t a = 0; a < 4; ++a)
        if (it->second == kHtmlAlignNames[a]) alignment = a;
    m_["paragraphs"][at + " alignment"] = std::to_string(alignment);
    m_["paragraphs"][at + " left indent"] = length("margin-left");
    m_["paragraphs"][at + " right indent"] = length("margin-right");
    m_["paragraphs"][at + " first indent"] = length("text-indent");
    m_["paragraphs"][at + " space before"] = length("margin-top");
    m_["paragraphs"][at + " space after"] = length("margin-bottom");
    const auto pageBreak = paragraph_.find("page-break-before");
    m_["paragraphs"][at + " page break before"] = pageBreak != paragraph_.end() && pageBreak->second == "always" ? "1" : "0";
    m_["tables"][at + " in table"] = inCell_ ? "1" : "0";
  }

  const std::string& page_;
  TModel m_;
  TLook pageLook_;
  std::map<std::string, std::string> pageParagraph_, paragraph_;
  std::vector<TLook> looks_;
  std::vector<TPosition> positions_;
  std::vector<int32_t> cells_, columns_;
  std::string lastBlock_, noteNumber_;
  bool inBlock_ = false, inCell_ = false, inNotes_ = false, inNoteLink_ = false, noteNumberPending_ = false;
  int32_t block_ = 0, notes_ = 0, pictures_ = 0;
};

// What HTML cannot carry, by category and attribute (an empty name: the whole category):
// these losses are counted and printed, any other fails.
struct TWebLoss {
  const char* Category;
  const char* Attribute;  // the end of the attribute's name
  const char* Why;
};
const TWebLoss kWebCannotCarry[] = {
    {"paragraphs", " style", "the page has no named paragraph styles"},
    {"paragraphs", " keep next", "a browser has no pages to keep paragraphs on"},
    {"tabs", "", "a tab is written as blanks of its laid-out width, the stops are not kept"},
    {"sections", "", "a web page has no page size or sections"},
    {"headers", "", "nor headers and footers"},
    {"pages", "", "nor pages"},
};

// Losses HTML could carry that the page still loses, by category and attribute as above:
// counted and printed, and failing once they no longer happen. (None are left.)
const std::vector<TWebLoss> kWebOpenLosses = {};

TEST_F(RoundTrip, TheWebPageCarriesWhatHtmlCan) {
  auto source = Source();
  const TModel before = DescribeWeb(*source);
  TTestDir dir;
  const std::string page = WritePage(*source, dir.Path("page.htm"));
  ASSERT_FALSE(page.empty());
  const TModel after = TWebPageReader(page).Read();
  ASSERT_EQ(before.at("lists").at("b4 label"), "1.");
  auto listed = [](const auto& list, const std::string& category, const std::string& what) {
    for (const TWebLoss& loss : list) {
      const std::string attribute = loss.Attribute;
      if (category == loss.Category &&
          (attribute.empty() || (what.size() >= attribute.size() &&
                                 what.compare(what.size() - attribute.size(), attribute.size(), attribute) == 0)))
        return true;
    }
    return false;
  };
  CompareModels("HTML", before, after, [&listed](const std::string& category, const std::string& what) {
    return listed(kWebCannotCarry, category, what) || listed(kWebOpenLosses, category, what);
  });
}

// What the outside readers see of our files: the text of every paragraph and every table
// cell.
TEST_F(RoundTrip, OutsideReadersSeeTheTextAndCells) {
  auto source = Source();
  const std::vector<std::string> words = {"Interchange", "bold", "Centred and indented.", "second item",
                                          "Before the table.", "one", "two", "three", "four",
                                          "After the table", "Landscape text."};
  TTestDir dir;
  struct TTool {
    const char* Program;
    int32_t Format;
    const char* Extension;
    std::vector<std::string> Arguments;
  };
  const TTool tools[] = {
      {"antiword", fcDoc, "doc", {}},
      {"docx2txt", fcDocx, "docx", {}},
      {"pandoc", fcDocx, "docx", {"-t", "plain"}},
      {"pandoc", fcRtf, "rtf", {"-f", "rtf", "-t", "plain"}},
      {"pandoc", fcPlainText, "htm", {"-f", "html", "-t", "plain"}},  // the web page
  };
  for (const TTool& tool : tools) {
    if (!ToolInstalled(tool.Program)) continue;
    const std::string path = dir.Path(std::string("ours-") + tool.Program + "." + tool.Extension);
    WriteFile(path, tool.Format == fcPlainText ? WritePage(*source, path) : WriteBytes(*source, tool.Format));
    std::vector<std::string> args = {tool.Program};
    args.insert(args.end(), tool.Arguments.begin(), tool.Arguments.end());
    args.push_back(path);
    if (std::string(tool.Program) == "docx2txt") args.push_back("-");
    std::string output;
    ASSERT_EQ(RunTool(args, output), 0) << tool.Program << ": " << output;
    for (const std::string& w : words)
      EXPECT_NE(output.find(w), std::string::npos) << tool.Program << " " << tool.Extension << " misses \"" << w
                                                   << "\":\n" << output;
  }
}

}  // namespace
}  // namespace qv::test
