// What outside readers find in the DOCX fixtures, against what our reader reads: the main
// text against docx2txt (compared without blanks), the tables (as grids of cell text) and the counts of notes and
// pictures against pandoc's document tree. Each test skips, saying why, when its tool is
// missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "ToolRunner.h"
#include "document/model/Document.h"
#include "formats/word/DocxReader.h"

namespace qv {
namespace {

using TGrid = std::vector<std::vector<std::string>>;

// Both tests run on each of these. A fixture added here needs more than 100 bytes of main text and
// at least one table, one note and one picture, or the checks at the end of the tests fail.
const char* const kDocxOracleFixtures[] = {"suite-body.docx", "pandoc-body.docx"};

std::string DocxFixturePath(const std::string& name) {
  return std::string(QV_FIXTURES) + "/docx/" + name;
}

// Without any blanks, tabs or line ends: docx2txt ends a paragraph that holds a text box
// where the box's first paragraph ends, so line ends do not fall where paragraphs end.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// Runs of blanks, tabs and line ends become one blank; none at the ends.
std::string CollapseBlanks(const std::string& text) {
  std::string out;
  // A blank is only remembered here and written before the next other character. One at the start
  // is dropped because the output is still empty, one at the end because nothing follows: "  a \n
  // b " gives "a b".
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Writes one 16-bit value as one, two or three bytes. 0x2014 takes the last branch and gives E2 80
// 94.
void AppendUtf8(std::string& out, uint32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | ch >> 6);
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | ch >> 12);
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// A paragraph's visible text in UTF-8: characters, tabs and blanks; marks, pictures and note
// numbers give nothing.
std::string ParagraphText(const TPar& par) {
  std::string out;
  for (int32_t i = 0; i < par.Length(); ++i) {
    // Codes has one byte for each position. From 32 up the byte is the character itself, below
    // that it is a mark. For pcUtf16 the character is the low 16 bits of the value found in the
    // Text stream at this position's offset.
    const uint8_t c = par.Codes.Data()[i];
    if (c >= 32)
      AppendUtf8(out, c);  // the fixtures' 8-bit text is Latin-1
    else if (c == pcUtf16)
      AppendUtf8(out, TagValue(par.Text.Data() + par.StreamOffset(i)) & 0xFFFF);
    else if (c == pcTab || c == pcNbSpace || c == pcLineBreak)
      out += ' ';
    else if (c == pcEnDash)
      AppendUtf8(out, 0x2013);
    else if (c == pcEmDash)
      AppendUtf8(out, 0x2014);
  }
  return out;
}

// The caller owns the document. A failed load is recorded as a test failure but does not stop the
// test, since a function that returns a value cannot use ASSERT; the comparisons that follow then
// run on whatever was loaded.
std::unique_ptr<TDoc> ReadDocxFixture(const std::string& name) {
  auto doc = std::make_unique<TDoc>(true);
  EXPECT_TRUE(LoadDocxFromMemory(*doc, test::ReadFile(DocxFixturePath(name)))) << name;
  return doc;
}

// The number of paragraphs, counted from index 0, that belong to the main text. When no count is
// stored for the main story, all paragraphs of the document are taken.
int32_t MainCount(const TDoc& doc) {
  return doc.StoryCounts[stMain] > 0 ? doc.StoryCounts[stMain] : doc.ParCount();
}

// The tables of the main text, each a grid of cell texts.
std::vector<TGrid> OurTables(const TDoc& doc) {
  // Three levels fill up in turn: paragraphs gather in the cell until one ends with a cell mark,
  // cells gather in the row until a row end paragraph, and rows gather in the grid until a
  // paragraph outside any table. Tables with no such paragraph between them therefore come out as
  // one grid.
  std::vector<TGrid> tables;
  TGrid grid;
  std::vector<std::string> row;
  std::string cell;
  for (int32_t p = 0; p < MainCount(doc); ++p) {
    const TPar& par = *doc.Par(p);
    const uint8_t end = par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : 0;
    if (end == pcRowEnd) {
      grid.push_back(row);
      row.clear();
      continue;
    }
    // A paragraph that ends a cell counts as table text even when its nesting is 0; any other
    // paragraph with nesting 0 closes the current grid.
    if (par.Format[paTableNesting] == 0 && end != pcCellEnd) {
      if (!grid.empty()) tables.push_back(grid);
      grid.clear();
      continue;
    }
    // Paragraphs of one cell are joined by a blank, so "a" and "b" give "a b"; doubled blanks go
    // when the cell is closed.
    cell += (cell.empty() ? "" : " ") + ParagraphText(par);
    if (end == pcCellEnd) {
      row.push_back(CollapseBlanks(cell));
      cell.clear();
    }
  }
  // A table at the very end of the main text has no paragraph after it to close it.
  if (!grid.empty()) tables.push_back(grid);
  return tables;
}

// ---- A small JSON tree, enough for pandoc's document tree ----

struct TJson {
  enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
  // The decoded characters of a String; for Null, Bool and Number the word as it was written.
  // Arrays use only Items, objects only Members.
  std::string Text;
  std::vector<TJson> Items;
  std::vector<std::pair<std::string, TJson>> Members;
  // Gives the first member of that name, or null when there is none, which includes each node that
  // is not an object. The pointer leads into this node and is valid only as long as the node is
  // unchanged.
  const TJson* Member(const std::string& name) const {
    for (const auto& [key, value] : Members)
      if (key == name) return &value;
    return nullptr;
  }
};

// A recursive descent parser with a single read position, at_, that all methods move forward. It
// keeps a reference to the text, so the text must outlive it, and the position is never set back,
// so one parser serves one Parse call. False means malformed input; the tree may then be partly
// filled.
class TJsonParser {
 public:
  explicit TJsonParser(const std::string& text) : s_(text) {}
  bool Parse(TJson& out) {
    const bool ok = Value(out);
    Blanks();
    // The value must be the whole text: blanks such as a final line end may follow it, anything
    // else fails.
    return ok && at_ == s_.size();
  }

 private:
  void Blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  // Expects to stand on the opening quote and, on success, leaves the position just behind the
  // closing one.
  bool String(std::string& out) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    for (++at_; at_ < s_.size(); ++at_) {
      const char c = s_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at_ >= s_.size()) return false;
      const char e = s_[at_];
      if (e == 'u') {
        // The position is on the "u", so the four digits are at +1 to +4 and the last of them must
        // still be inside the text. Moving on by 4 lands on that last digit, and the loop's own
        // step leaves it.
        if (at_ + 4 >= s_.size()) return false;
        AppendUtf8(out, static_cast<uint32_t>(std::stoul(s_.substr(at_ + 1, 4), nullptr, 16)));
        at_ += 4;
      } else {
        // Other escaped characters, such as the quote, the backslash and the slash, stand for
        // themselves.
        out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
      }
    }
    return false;
  }
  bool Value(TJson& out) {
    Blanks();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '"') {
      out.Kind = TJson::String;
      return String(out.Text);
    }
    if (c == '[' || c == '{') {
      const bool object = c == '{';
      out.Kind = object ? TJson::Object : TJson::Array;
      ++at_;
      Blanks();
      // An empty list or object must be caught here, because the loop below requires a value after
      // the opening bracket.
      if (at_ < s_.size() && s_[at_] == (object ? '}' : ']')) {
        ++at_;
        return true;
      }
      for (;;) {
        if (object) {
          Blanks();
          std::string key;
          if (!String(key)) return false;
          Blanks();
          if (at_ >= s_.size() || s_[at_++] != ':') return false;
          // The member is added first and its value parsed in place, so no finished subtree has to
          // be copied.
          out.Members.emplace_back(std::move(key), TJson{});
          if (!Value(out.Members.back().second)) return false;
        } else {
          out.Items.emplace_back();
          if (!Value(out.Items.back())) return false;
        }
        Blanks();
        if (at_ >= s_.size()) return false;
        const char next = s_[at_++];
        if (next == ',') continue;
        // The closing bracket must be of the kind that opened: "[1}" fails.
        return next == (object ? '}' : ']');
      }
    }
    // A bare word runs up to a comma, closing bracket, blank or line feed. Its spelling is not
    // checked: what is not null, true or false counts as a Number.
    const size_t start = at_;
    while (at_ < s_.size() && s_[at_] != ',' && s_[at_] != ']' && s_[at_] != '}' && s_[at_] != ' ' && s_[at_] != '\n')
      ++at_;
    out.Text = s_.substr(start, at_ - start);
    out.Kind = out.Text == "null" ? TJson::Null : (out.Text == "true" || out.Text == "false") ? TJson::Bool : TJson::Number;
    // An empty word is no value, which makes "[1,]" fail.
    return at_ > start;
  }
  const std::string& s_;
  size_t at_ = 0;
};

// The text of a pandoc element: its "Str" words, a blank for each space or break; notes give
// nothing. Attributes, targets and other plain strings are no text.
void PandocText(const TJson& node, std::string& out) {
  if (node.Kind == TJson::Array) {
    for (const TJson& item : node.Items) PandocText(item, out);
    return;
  }
  if (node.Kind != TJson::Object) return;
  const TJson* type = node.Member("t");
  // May be null: elements such as "Space" carry no content, so their branch below does not ask for
  // it.
  const TJson* content = node.Member("c");
  const std::string t = type ? type->Text : "";
  if (t == "Str" && content) {
    out += content->Text;
  } else if (t == "Space" || t == "SoftBreak" || t == "LineBreak") {
    out += ' ';
  } else if (t != "Note" && content) {
    PandocText(*content, out);
  }
}

// Walks the whole tree and adds to the caller's lists and counts, which must start out empty and
// zero.
void PandocCollect(const TJson& node, std::vector<TGrid>& tables, int32_t& notes, int32_t& images) {
  if (node.Kind == TJson::Array) {
    for (const TJson& item : node.Items) PandocCollect(item, tables, notes, images);
    return;
  }
  if (node.Kind != TJson::Object) return;
  const TJson* type = node.Member("t");
  const TJson* content = node.Member("c");
  if (!type) {
    // The document itself: its blocks.
    for (const auto& member : node.Members) PandocCollect(member.second, tables, notes, images);
    return;
  }
  const std::string t = type->Text;
  if (t == "Note") ++notes;
  if (t == "Image") ++images;
  // Of a table's six parts, index 3 is the head, 4 the list of bodies and 5 the foot.
  if (t == "Table" && content && content->Items.size() >= 6) {
    TGrid grid;
    auto addRows = [&grid](const TJson& rows) {
      for (const TJson& row : rows.Items) {
        if (row.Items.size() < 2) continue;
        std::vector<std::string> cells;
        for (const TJson& cell : row.Items[1].Items) {
          std::string text;
          // The blocks of a cell are its fifth item. A shorter cell still gives an empty text, so
          // that the later cells keep their columns.
          if (cell.Items.size() >= 5) PandocText(cell.Items[4], text);
          cells.push_back(CollapseBlanks(text));
        }
        grid.push_back(cells);
      }
    };
    // Head, bodies and foot are added in reading order to one grid, because our side does not tell
    // header rows from others.
    const TJson& head = content->Items[3];
    if (head.Items.size() >= 2) addRows(head.Items[1]);
    for (const TJson& body : content->Items[4].Items)
      if (body.Items.size() >= 4) {
        addRows(body.Items[2]);
        addRows(body.Items[3]);
      }
    const TJson& foot = content->Items[5];
    if (foot.Items.size() >= 2) addRows(foot.Items[1]);
    tables.push_back(grid);
  }
  // Tables are entered too, so notes and pictures inside cells are counted; a nested table comes
  // after the one that holds it.
  if (content) PandocCollect(*content, tables, notes, images);
}

TEST(DocxReaderOracle, MainTextMatchesDocx2txt) {
  if (!test::ToolInstalled("docx2txt")) GTEST_SKIP() << "docx2txt is not installed";
  for (const char* name : kDocxOracleFixtures) {
    SCOPED_TRACE(name);
    std::string expected;
    ASSERT_EQ(test::RunTool({"docx2txt", DocxFixturePath(name), "-"}, expected), 0) << expected;
    auto doc = ReadDocxFixture(name);
    std::string ours;
    for (int32_t p = 0; p < MainCount(*doc); ++p) ours += ParagraphText(*doc->Par(p)) + "\n";
    EXPECT_EQ(WithoutBlanks(ours), WithoutBlanks(expected));
    // Two empty texts would also be equal, so a minimum length is required.
    EXPECT_GT(ours.size(), 100u);
  }
}

TEST(DocxReaderOracle, TablesNotesAndPicturesMatchPandoc) {
  if (!test::ToolInstalled("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  for (const char* name : kDocxOracleFixtures) {
    SCOPED_TRACE(name);
    std::string json;
    ASSERT_EQ(test::RunTool({"pandoc", "-f", "docx", "-t", "json", DocxFixturePath(name)}, json), 0) << json;
    TJson tree;
    ASSERT_TRUE(TJsonParser(json).Parse(tree));
    std::vector<TGrid> tables;
    int32_t notes = 0;
    int32_t images = 0;
    PandocCollect(tree, tables, notes, images);
    auto doc = ReadDocxFixture(name);
    EXPECT_EQ(OurTables(*doc), tables);
    int32_t references = 0;
    for (int32_t i = 0; i < doc->Fields.Count(); ++i)
      if (const auto* f = doc->Fields.GetAs<TField>(i); f && f->EntryType == etNoteReference) ++references;
    EXPECT_EQ(references, notes);
    // Each object of the document is counted here, so the fixtures may hold no objects but
    // pictures.
    EXPECT_EQ(doc->Objects.Count(), images);
    // Without these, a fixture in which both sides find nothing would pass.
    EXPECT_GT(notes, 0);
    EXPECT_GT(images, 0);
    EXPECT_FALSE(tables.empty());
  }
}

}  // namespace
}  // namespace qv
