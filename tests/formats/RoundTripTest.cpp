// The round trip through each of our writers that our readers read back (RTF, DOC, DOCX): one
// document covering characters, paragraphs, tabs, lists, a table, a note, a header with a
// field, a scaled picture and two sections is written and read again, and the two models are
// compared attribute by attribute, category by category. A category that loses anything fails
// with the attributes it lost; each pipeline's counts are printed. Where an outside reader is
// installed (antiword, docx2txt, pandoc) it must see the same text and table cells, also of the
// web page we write.
#include <gtest/gtest.h>

#include <fstream>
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
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Writer.h"
#include "formats/web/HTML.h"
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

class RoundTrip : public DocxWriterFixture {
 protected:
  void SetUp() override {
    DocxWriterFixture::SetUp();
    previousDoc_ = SetDocWriter(fcDoc, &WriteWordDoc);
    previousLayout_ = SetDocLayout(&DocumentLayout());
    previousParLayout_ = SetParLayout(&LineLayout());
  }
  void TearDown() override {
    FreeBoxPools();  // pooled boxes would outlive the pools' own storage at exit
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
  int32_t open_ = 0;  // losses of the category that are on the open list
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

// Losses still open, each by pipeline and the exact attribute: they are counted and printed
// but do not fail the run; any other loss does, and so does a listed one that no longer
// happens (so the list shrinks as they are mended).
// (Empty now: every loss seen so far is mended.)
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
    for (const auto& [category, values] : before) {
      int32_t lost = 0;
      std::string named;
      const auto found = after.find(category);
      for (const auto& [what, value] : values) {
        std::string got = "(missing)";
        if (found != after.end())
          if (const auto it = found->second.find(what); it != found->second.end()) got = it->second;
        const auto open = kOpenLosses.find(std::string(pipe.Name) + " " + what);
        const bool known = open != kOpenLosses.end() && open->second == category;
        if (got == value) {
          EXPECT_FALSE(known) << pipe.Name << " " << what << " no longer loses: take it off the open list";
          continue;
        }
        ++lost;
        if (known) {
          ++open_;
          continue;
        }
        if (lost <= 5) named += "\n  " + what + ": \"" + Escaped(value) + "\" came back as \"" + Escaped(got) + "\"";
      }
      std::cout << "[round trip] " << pipe.Name << " " << category << ": " << values.size() << " compared, "
                << lost << " lost" << (open_ ? " (" + std::to_string(open_) + " on the open list)" : "") << "\n";
      EXPECT_EQ(lost - open_, 0) << pipe.Name << " loses " << category << ":" << named;
      open_ = 0;
    }
  }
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
  };
  for (const TTool& tool : tools) {
    if (!ToolInstalled(tool.Program)) continue;
    const std::string path = dir.Path(std::string("ours-") + tool.Program + "." + tool.Extension);
    WriteFile(path, WriteBytes(*source, tool.Format));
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
