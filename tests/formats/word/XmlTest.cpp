#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "formats/word/XML.h"
#include "formats/word/XmlDump.h"

namespace qv {
namespace {

using test::DumpXml;

struct TSwitches {
  bool Trim = false, TextNodes = false, Odf = false;
};

class TSwitchScope {
 public:
  explicit TSwitchScope(const TSwitches& s) {
    XmlTrimText = s.Trim;
    XmlTextNodes = s.TextNodes;
    XmlOdfSpaces = s.Odf;
  }
  ~TSwitchScope() { XmlTrimText = XmlTextNodes = XmlOdfSpaces = XmlLineBreaks = false; }
};

std::string ParseDump(const std::string& xml, TSwitches switches = {}) {
  TSwitchScope scope(switches);
  TXML* root = ParseXml(xml);
  if (root == EmptyXmlNode()) return "(empty)";
  std::string dump = DumpXml(*root);
  root->FreeTree();
  return dump;
}

// The reading rules, one case each; the dump shows name[attributes]"text"{children}.
TEST(Xml, ParsesAsTheRulesSay) {
  TXmlAttrScope attrs;
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "<d>";
    s += "x";
    for (int i = 0; i < 300; ++i) s += "</d>";
    return "<r>" + s + "<after/></r>";
  }();
  std::string deepCData = deep;
  deepCData.replace(deepCData.find('x'), 1, "<![CDATA[<<]]>x");
  // r, then d nested kXmlMaxDepth - 1 times below it; deeper ones are passed over.
  std::string nested = "r{";
  std::string tail;
  for (int i = 0; i < kXmlMaxDepth - 1; ++i) {
    nested += i + 1 < kXmlMaxDepth - 1 ? "d{" : "d";
    if (i + 1 < kXmlMaxDepth - 1) tail += "}";
  }
  nested += tail + ",after}";
  struct TCase {
    const char* Label;
    std::string Xml;
    std::string Dump;
    TSwitches Switches = {};
  };
  const std::vector<TCase> cases = {
      {"empty file", "", "(empty)"},
      {"declaration and comments only",
       "<?xml version=\"1.0\"?>\r\n<!-- a comment --><!DOCTYPE x [ <!ENTITY e \"v\"> ]>", "(empty)"},
      {"prolog skipped", "<?xml version=\"1.0\"?><!-- c --><a>t</a><b/>", "a\"t\""},
      {"single quotes not recorded", "<a x='1' y=\"2\"/>", "a[y=2]"},
      {"two attributes in order, no children", "<w:b w:val=\"1\"  w:x = \"a b\" />",
       "w:b[w:val=1,w:x=a b]"},
      {"preserved spaces kept with trimming on, and inherited",
       "<r><w:t xml:space=\"preserve\">  a b  <i> c </i></w:t><w:t>  d  </w:t></r>",
       "r{w:t[xml:space=preserve]\"  a b  \"{i\" c \"},w:t\"d\"}", {.Trim = true}},
      {"xml:space default switches preservation off",
       "<r xml:space=\"preserve\"><a xml:space=\"default\"> x </a><b> y </b></r>",
       "r[xml:space=preserve]{a[xml:space=default]\"x\",b\" y \"}", {.Trim = true}},
      {"references", "<a>&#9;&#10;&nbsp;&#65;&#x41;&#x4a;&lt;&gt;&amp;&apos;&quot;&bogus;</a>",
       "a\"AAJ<>&'\"\""},
      {"tab kept, line breaks dropped", "<a>x\ty\r\nz</a>", "a\"x\tyz\""},
      {"plain text unchanged", "<a>Plain text, 100% (ok)!</a>", "a\"Plain text, 100% (ok)!\""},
      {"UTF-8 of two, three and four bytes", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.</a>",
       "a\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80.\""},
      {"references beyond the basic plane", "<a>&#x1F600;&#128512;</a>",
       "a\"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\""},
      {"huge references saturate and yield nothing",
       "<a>&#99999999999999999999999;&#xFFFFFFFFFFFFFFFFFF;&#x;&#12a;b</a>", "a\"b\""},
      {"stray bytes yield nothing", "<a>\x80x\xFFy\xF8z</a>", "a\"xyz\""},
      {"extension comment", "<r><!-- qvr:hotKey=65 --></r>", "r{!qvr:hotKey\"65\"}"},
      {"extension comment without the blank", "<r><!--qvr:hotKey=65 --></r>", "r"},
      {"extension comment without =", "<r><!-- qvr:hotKey --></r>", "r"},
      {"extension comment before the root", "<!-- qvr:x=1 --><r/>", "r"},
      {"mismatched end tag closes the open element", "<r><a>x</b><c/></r>", "r{a\"x\",c}"},
      {"end tags that only begin with the name, or have blanks", "<r><a>x</ab><c>y</c ><d/></r>",
       "r{a\"x\",c\"y\",d}"},
      {"an attribute without a name is passed over", "<a =\"1\" b=\"2\"/>", "a[b=2]"},
      {"text around children is joined", "<a>one<b/>two</a>", "a\"onetwo\"{b}"},
      {"text nodes", "<a>one<b/>two</a>", "a{content:qvr\"one\",b,content:qvr\"two\"}",
       {.TextNodes = true}},
      {"ODF spaces: kept in text:p, trimmed elsewhere, xml:space ignored",
       "<r xml:space=\"preserve\"><text:p> a </text:p><text:s> b </text:s>"
       "<text:bookmark-start> c </text:bookmark-start><text:ref-point> d </text:ref-point></r>",
       "r[xml:space=preserve]{text:p\" a \",text:s\"b\",text:bookmark-start\" c \","
       "text:ref-point\" d \"}",
       {.Odf = true}},
      {"CDATA and instructions are passed over", "<a>x<![CDATA[ y ]]><?pi z?>w</a>", "a\"xw\""},
      {"CDATA ends at its ]]> whatever it holds",
       "<a>x<![CDATA[1>0]]>w<![CDATA[<b>c</b>]] >]]>v<c/></a>", "a\"xwv\"{c}"},
      {"CDATA before the root", "<![CDATA[<x>]]><r>t</r>", "r\"t\""},
      {"CDATA inside elements too deep to keep", deepCData, nested},
      {"CDATA without its end", "<a>x<![CDATA[1>0", "a\"x\""},
      {"trimming joins the runs around children", "<a> one <b/> two <c/> </a>",
       "a\"one two\"{b,c}", {.Trim = true}},
      {"zero byte ends the input", std::string("<a>x\0y</a><b/>", 14), "a\"x\""},
      {"input ends inside a start tag", "<a x=\"1", "a[x=1]"},
      {"input ends inside a UTF-8 sequence", "<a>x\xE2\x82", "a\"x\""},
      {"attribute value reads references and keeps spaces", "<a v=\" &lt;1&#x20; \"/>",
       "a[v= <1  ]"},
      {"deep nesting is passed over", deep, nested},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseDump(c.Xml, c.Switches), c.Dump) << c.Label;
}

TEST(Xml, LookupsAndBuilding) {
  TXmlAttrScope attrs;
  TXML* root = ParseXml(
      "<w:r w:val=\"1\" w:val=\"2\" plain=\"p\"><w:b/><w:rFonts w:ascii=\"A\"/>"
      "<w:rFonts w:x=\"1\" w:ascii=\"B\" w:ascii=\"C\"/></w:r>");
  std::u16string value = u"kept";
  EXPECT_FALSE(root->GetAttr("none", value));
  EXPECT_EQ(value, u"kept");
  EXPECT_TRUE(root->GetAttr("w:val", value));
  EXPECT_EQ(value, u"1");
  EXPECT_FALSE(root->GetWAttr("none", value));
  EXPECT_EQ(value, u"");
  EXPECT_TRUE(root->GetWAttr("val", value));
  EXPECT_EQ(value, u"1");
  std::string narrow = "x";
  EXPECT_FALSE(root->GetWAttrStr("plain", narrow));
  EXPECT_EQ(narrow, "");
  EXPECT_TRUE(root->GetWAttrStr("val", narrow));
  EXPECT_EQ(narrow, "1");
  EXPECT_TRUE(root->Child(2)->GetWAttr("ascii", value));  // the first of two
  EXPECT_EQ(value, u"B");
  EXPECT_FALSE(root->Child(2)->GetWAttr("asci", value));
  EXPECT_EQ(root->FindChild("w:b"), root->Child(0));
  EXPECT_EQ(root->FindChild("w:i"), EmptyXmlNode());
  EXPECT_EQ(root->FindChild("w:i")->FindChild("w:j")->FindChild("x"), EmptyXmlNode());
  EXPECT_EQ(root->FindChildWithAttr("w:rFonts", "w:ascii", u"C"), root->Child(2));
  EXPECT_EQ(root->FindChildWithAttr("w:rFonts", "w:ascii", u"A"), root->Child(1));
  EXPECT_EQ(root->FindChildWithAttr("w:rFonts", "w:ascii", u"c"), EmptyXmlNode());

  TXML* child = root->AddWChild("u");
  child->AddWAttr("val", "caf\xE9");  // system code page 1252
  child->AddAttr("x", "");
  EXPECT_EQ(child->Name, "w:u");
  EXPECT_TRUE(child->GetWAttrStr("val", narrow));
  EXPECT_EQ(narrow, "caf\xE9");
  EXPECT_TRUE(child->GetWAttr("val", value));
  EXPECT_EQ(value, u"caf\u00E9");
  EXPECT_EQ(child->LastAttr - child->FirstAttr, 1);
  EXPECT_EQ(root->Child(3), child);
  root->FreeTree();

  EXPECT_THROW(EmptyXmlNode()->AddChild("x"), EXmlMisuse);
  EXPECT_THROW(EmptyXmlNode()->AddAttr("x", "1"), EXmlMisuse);
  EXPECT_EQ(EmptyXmlNode()->Count(), 0);
  EXPECT_EQ(EmptyXmlNode()->FirstAttr, -1);
  EXPECT_EQ(EmptyXmlNode()->Rels, EmptyXmlNode());
  EmptyXmlNode()->FreeTree();  // nothing
}

TEST(Xml, WritesEscapedUtf8AndDropsWhatXmlForbids) {
  TXmlAttrScope attrs;
  TXML* root = ParseXml("<r/>");
  TXML* a = root->AddChild("a");
  a->AddAttrW("v", u"say \"hi\" & 'bye' <now>");
  a->Text = u"1 < 2 > 0 & \"q\" 'a'";
  TXML* b = root->AddChild("b");
  b->Text = u" edge";
  TXML* c = root->AddChild("c");
  c->Text = std::u16string(u"ok\x01\x0B\t\r\n") + u"\xD800x\xDC00y\xFFFE\xFFFF" + u"\xD83D\xDE00" +
            u"\u00E9\u20AC";
  TXML* item = root->AddChild("qvr:hotKey");
  item->Text = u"65";
  item->IsComment = 1;
  root->AddChild("d")->AddChild("e");
  EXPECT_EQ(root->SaveToBytes("<?xml?>"),
            "<?xml?><r><a v=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;now&gt;\">"
            "1 &lt; 2 &gt; 0 &amp; \"q\" 'a'</a><b> edge</b>"
            "<c>ok\t\r\nxy\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC</c><!-- qvr:hotKey=65 --><d><e/></d></r>");
  root->PreserveSpace = 1;
  XmlLineBreaks = true;
  EXPECT_EQ(root->SaveToBytes(""),
            "\r\n<r>\r\n<a v=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;now&gt;\">"
            "1 &lt; 2 &gt; 0 &amp; \"q\" 'a'</a>\r\n<b xml:space=\"preserve\"> edge</b>"
            "\r\n<c>ok\t\r\nxy\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC</c>\r\n<!-- qvr:hotKey=65 -->"
            "\r\n<d>\r\n<e/>\r\n</d>\r\n</r>");
  XmlLineBreaks = false;
  root->FreeTree();

  // An element with its own xml:space is not marked a second time.
  TXML* own = ParseXml("<t xml:space=\"preserve\"> x</t>");
  own->PreserveSpace = 1;
  EXPECT_EQ(own->SaveToBytes(""), "<t xml:space=\"preserve\"> x</t>");
  own->FreeTree();
}

// A streamed parse hands over the container's children in order, each as the whole parse
// would have made it (extension items included), keeps the rest of the tree and drops the
// children's attributes with them; with no sink it ends at the container's start tag.
TEST(Xml, StreamedChildrenMatchTheWholeTree) {
  TXmlAttrScope attrs;
  TSwitchScope trim({.Trim = true});
  const std::vector<std::string> cases = {
      "<d a=\"1\"><b k=\"v\"><p x=\"1\"><r> t </r></p><!-- qvr:item=5 --><p/>tail<q y=\"2\"/></b>"
      "<after z=\"3\"/></d>",
      "<d><pre/><b/><b><p>second body stays whole</p></b></d>",  // only the first is streamed
      "<d><x><b><p>not a child of the root</p></b></x><b><p/></b></d>",
      "<d><b><p><![CDATA[<p>]]>cut short",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    TXML* whole = ParseXml(xml);
    std::vector<std::string> expected;
    std::string rest, upToContainer;
    for (int32_t i = 0; i < whole->Count(); ++i) {
      TXML* b = whole->Child(i);
      if (b->Name != "b") continue;
      for (int32_t k = 0; k < b->Count(); ++k) expected.push_back(test::DumpXml(*b->Child(k)));
      for (int32_t k = b->Count() - 1; k >= 0; --k) b->Child(k)->FreeTree();
      b->SetCount(0);
      rest = test::DumpXml(*whole);
      b->Text.clear();
      for (int32_t k = whole->Count() - 1; k > i; --k) whole->Child(k)->FreeTree();
      whole->SetCount(i + 1);
      upToContainer = test::DumpXml(*whole);
      break;
    }
    whole->FreeTree();
    ClearXmlAttrLists();

    std::vector<std::string> handed;
    size_t lastOffset = 0;
    const TXmlChildSink sink = [&](const TXML* child, size_t offset) {
      handed.push_back(test::DumpXml(*child));
      EXPECT_GE(offset, lastOffset);
      EXPECT_LE(offset, xml.size());
      lastOffset = offset;
    };
    TXML* streamed = ParseXmlStreamed(xml, "b", &sink);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(test::DumpXml(*streamed), rest);
    // Only the attributes of the nodes kept are left.
    int32_t kept = 0;
    const auto count = [&kept](const TXML& node, const auto& self) -> void {
      if (node.FirstAttr >= 0) kept += node.LastAttr - node.FirstAttr + 1;
      for (int32_t k = 0; k < node.Count(); ++k) self(*node.Child(k), self);
    };
    count(*streamed, count);
    EXPECT_EQ(XmlAttrNames().GetCount(), kept);
    EXPECT_EQ(XmlAttrValues().GetCount(), kept);
    streamed->FreeTree();
    ClearXmlAttrLists();

    TXML* stopped = ParseXmlStreamed(xml, "b", nullptr);
    EXPECT_EQ(test::DumpXml(*stopped), upToContainer);
    stopped->FreeTree();
    ClearXmlAttrLists();
  }
}

// A tree parsed while a child is handed over keeps its attributes (the child's stay too), and
// an exception from the sink passes on with the tree freed.
TEST(Xml, StreamedSinkMayParseAndThrow) {
  TXmlAttrScope attrs;
  const std::string xml = "<d><b><p a=\"1\"/><p a=\"2\"/></b></d>";
  std::vector<TXML*> inner;
  std::vector<std::string> seen;
  const TXmlChildSink sink = [&](const TXML* child, size_t) {
    std::u16string value;
    child->GetAttr("a", value);
    seen.push_back(std::string(value.begin(), value.end()));
    inner.push_back(ParseXml("<h k=\"" + seen.back() + "\"/>"));
  };
  TXML* tree = ParseXmlStreamed(xml, "b", &sink);
  const std::vector<std::string> expected = {"1", "2"};
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(test::DumpXml(*inner[0]), "h[k=1]");
  EXPECT_EQ(test::DumpXml(*inner[1]), "h[k=2]");
  for (TXML* node : inner) node->FreeTree();
  tree->FreeTree();

  const TXmlChildSink throwing = [](const TXML*, size_t) { throw Exception("stop"); };
  EXPECT_THROW(ParseXmlStreamed(xml, "b", &throwing), Exception);
}

// Input that comes in pieces parses as the whole input does, whatever the window and the
// pieces: the same children handed over at the same offsets, the same tree, the same stop at
// the container with no sink; children, texts and end tags longer than the window, characters
// of several bytes and markup cut at a piece's end are read again with more input. What the
// source raises passes on.
TEST(Xml, StreamedFromPiecesMatchesTheWholeInput) {
  TXmlAttrScope attrs;
  TSwitchScope trim({.Trim = true});
  std::string big = "<p k=\"" + std::string(3000, 'v') + "\">";
  for (int i = 0; i < 200; ++i) big += "<r a=\"" + std::to_string(i) + "\">w\xC3\xA9 &amp; " + std::to_string(i) + "</r>";
  big += "</p>";
  const std::vector<std::string> cases = {
      "<d a=\"1\"><pre>" + std::string(500, 'h') + "</pre><b k=\"v\"><p x=\"1\"><r> t </r></p>"
      "<!-- qvr:item=5 --><p/>tail \xE4\xB8\xAD" + std::string(700, ' ') + "<q y=\"2\"/>" + big +
      "<p><![CDATA[<x>]]></p></b" + std::string(300, ' ') + "><after z=\"3\"/>" + big + "</d>",
      "<d><b>" + big + big + "<p>cut short \xE4\xB8",
      "<d " + std::string(2000, ' ') + "a=\"1\"><b><p/></b></d>",
      "<d><x>" + big + "</x></d>",  // no container
  };
  const auto run = [](const std::string& xml, const TXmlByteSource* source, bool withSink, size_t window,
                      std::vector<std::string>& handed) {
    handed.clear();
    const TXmlChildSink sink = [&handed](const TXML* child, size_t offset) {
      handed.push_back(std::to_string(offset) + ":" + test::DumpXml(*child));
    };
    // The attributes left in the lists count too: a parse read again leaves none of its own.
    const int32_t attributes = XmlAttrNames().GetCount();
    TXML* tree = source ? ParseXmlStreamedFrom(*source, "b", withSink ? &sink : nullptr, nullptr, window)
                        : ParseXmlStreamed(xml, "b", withSink ? &sink : nullptr);
    const std::string dump = test::DumpXml(*tree) + " +" + std::to_string(XmlAttrNames().GetCount() - attributes);
    tree->FreeTree();
    ClearXmlAttrLists();
    return dump;
  };
  for (const std::string& xml : cases) {
    for (const bool withSink : {true, false}) {
      std::vector<std::string> expected;
      const std::string whole = run(xml, nullptr, withSink, 0, expected);
      for (const size_t window : {size_t{2}, size_t{37}, size_t{4096}, kXmlStreamWindow}) {
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{100000}}) {
          SCOPED_TRACE(testing::Message() << xml.substr(0, 40) << " sink " << withSink << " window " << window
                                          << " piece " << piece);
          size_t at = 0;
          const TXmlByteSource source = [&](std::string& buffer, size_t max) {
            const size_t n = std::min({max, piece, xml.size() - at});
            buffer.append(xml, at, n);
            at += n;
            return n;
          };
          std::vector<std::string> handed;
          EXPECT_EQ(run(xml, &source, withSink, window, handed), whole);
          EXPECT_EQ(handed, expected);
        }
      }
    }
  }

  int32_t calls = 0;
  const TXmlByteSource failing = [&calls](std::string& buffer, size_t) -> size_t {
    if (++calls > 1) throw Exception("damaged");
    const std::string_view start = "<d><b><p a=\"1\"/><p a=\"2\"/><p a=\"3\"/>";
    buffer += start;
    return start.size();
  };
  const TXmlChildSink sink = [](const TXML*, size_t) {};
  EXPECT_THROW(ParseXmlStreamedFrom(failing, "b", &sink, nullptr, 8), Exception);
}

// A memo is asked for the plain elements it names, with their bytes; a known one stands in
// without attributes or children, an unknown one is parsed with its bytes kept. Markup the
// full parse reads its own way (references, text, comments, other quotes, another parent) is
// never handed over.
TEST(Xml, StreamedMemoStandsInForPlainRepeatedElements) {
  TXmlAttrScope attrs;
  const std::string plain = "<x a=\"1\"><y b=\"\xC3\xA9\"/><z></z></x>";
  const std::string xml = "<d><b><p>" + plain + "</p><p>" + plain +
                          "</p><p><x a=\"&amp;\"/></p><p><x>t</x></p><p><x><!--c--></x></p>"
                          "<p><x a='1'/></p><q>" + plain + "</q><p><x a=\"1\"/></p></b></d>";
  std::vector<std::string> asked;
  TXmlMemo memo;
  memo.Elements = {{"p", "x"}};
  static const int kKnown = 0;
  memo.Find = [&](std::string_view bytes) -> const void* {
    asked.emplace_back(bytes);
    return asked.size() == 2 ? &kKnown : nullptr;  // the second plain element is known
  };
  std::vector<std::string> dumps;
  std::vector<std::string> raws;
  std::vector<const void*> memos;
  const TXmlChildSink sink = [&](const TXML* block, size_t) {
    const TXML* x = block->FindChild("x");
    dumps.push_back(test::DumpXml(*block));
    raws.emplace_back(x->Raw);
    memos.push_back(x->Memo);
  };
  TXML* tree = ParseXmlStreamed(xml, "b", &sink, &memo);
  tree->FreeTree();
  const std::vector<std::string> expectedAsked = {plain, plain, "<x a=\"1\"/>"};
  EXPECT_EQ(asked, expectedAsked);
  ASSERT_EQ(dumps.size(), 8u);
  EXPECT_EQ(raws[0], plain);
  EXPECT_EQ(memos[0], nullptr);
  EXPECT_EQ(dumps[0].substr(1), dumps[6].substr(1));  // under another parent: never asked about
  EXPECT_EQ(raws[1], plain);
  EXPECT_EQ(memos[1], &kKnown);
  EXPECT_EQ(dumps[1], "p{x}");
  for (size_t i = 2; i <= 6; ++i) {
    EXPECT_EQ(raws[i], "") << i;
    EXPECT_EQ(memos[i], nullptr) << i;
  }
  EXPECT_EQ(raws[7], "<x a=\"1\"/>");
}

// Elements the memo names for plain text keep a first text of plain ASCII as the input's
// bytes (trimmed as Text would be); any other text, and a second text of the same element,
// make Text, so that the text read is always what the whole parse reads, also when the input
// comes in pieces.
TEST(Xml, StreamedPlainTextIsTheInputsBytes) {
  TXmlAttrScope attrs;
  struct TCase {
    std::string Content;
    bool Plain;  // kept as bytes
  };
  const std::vector<TCase> cases = {
      {"<t>plain words ~</t>", true},
      {"<t xml:space=\"preserve\"> edge </t>", true},
      {"<t> trimmed unless kept </t>", true},
      {"<t>   </t>", true},
      {"<t>a &amp; b</t>", false},
      {"<t>caf\xC3\xA9</t>", false},
      {"<t>tab\there</t>", false},
      {"<t>one<x/>two</t>", false},
      {"<t>one<!--c--> two </t>", false},
      {"<t></t>", false},
      {"<u>not named</u>", false},
      // Longer texts, read sixteen bytes at a time: the byte that ends plain text at every
      // place of a block.
      {"<t>" + std::string(40, 'x') + "\x7F" + std::string(20, ' ') + "y</t>", true},
      {"<t>" + std::string(31, 'a') + "</t>", true},
      {"<t>" + std::string(16, 'b') + "\tafter</t>", false},
      {"<t>" + std::string(17, 'c') + "&amp;" + std::string(20, 'c') + "</t>", false},
      {"<t>" + std::string(33, 'd') + "\xC3\xA9" + std::string(15, 'd') + "</t>", false},
      {"<t>" + std::string(47, 'e') + "\x1F</t>", false},
  };
  std::string xml = "<d><b>";
  for (const TCase& c : cases) xml += "<p>" + c.Content + "</p>";
  xml += "</b></d>";
  TXmlMemo memo;
  memo.PlainText = {"t"};
  for (const bool trim : {false, true}) {
    TSwitchScope scope({.Trim = trim});
    std::vector<std::u16string> expected;
    TXML* whole = ParseXml(xml);
    const TXML* body = whole->FindChild("b");
    for (int32_t i = 0; i < body->Count(); ++i) expected.push_back(body->Child(i)->Child(0)->Text);
    whole->FreeTree();
    for (const size_t piece : {size_t{0}, size_t{1}, size_t{5}, size_t{64}, size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << "trim " << trim << " piece " << piece);
      std::vector<std::u16string> texts;
      std::vector<bool> plain;
      const TXmlChildSink sink = [&](const TXML* p, size_t) {
        const TXML* t = p->Child(0);
        plain.push_back(!t->PlainText.empty());
        EXPECT_TRUE(t->PlainText.empty() || t->Text.empty());
        texts.push_back(t->PlainText.empty() ? t->Text : std::u16string(t->PlainText.begin(), t->PlainText.end()));
      };
      size_t at = 0;
      const TXmlByteSource source = [&](std::string& buffer, size_t max) {
        const size_t n = std::min({max, piece, xml.size() - at});
        buffer.append(xml, at, n);
        at += n;
        return n;
      };
      TXML* tree = piece == 0 ? ParseXmlStreamed(xml, "b", &sink, &memo)
                              : ParseXmlStreamedFrom(source, "b", &sink, &memo, 16);
      tree->FreeTree();
      ClearXmlAttrLists();
      EXPECT_EQ(texts, expected);
      ASSERT_EQ(plain.size(), cases.size());
      for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(plain[i], cases[i].Plain && !expected[i].empty()) << cases[i].Content;
    }
  }
}

// What a step-by-step reader of the container's content sees, written as DumpXml writes the
// tree: each child entered, captured or completed by turns, and at every entered element the
// look ahead for a child "r" checked against the children that then come.
// DumpXml's picture, with plain text kept as bytes shown as text.
std::string PullDumpHead(const TXML& node) {
  std::string dump = node.IsComment ? "!" + node.Name : node.Name;
  if (node.FirstAttr >= 0) {
    dump += '[';
    for (int32_t i = node.FirstAttr; i <= node.LastAttr; ++i) {
      if (i > node.FirstAttr) dump += ',';
      dump += XmlAttrNames().Strings(i) + "=" + WideToUtf8(XmlAttrValues().Strings(i));
    }
    dump += ']';
  }
  const std::u16string text =
      node.PlainText.empty() ? node.Text : std::u16string(node.PlainText.begin(), node.PlainText.end());
  if (!text.empty()) dump += "\"" + WideToUtf8(text) + "\"";
  return dump;
}

std::string PullDumpTree(const TXML& node) {
  std::string dump = PullDumpHead(node);
  if (node.Count() > 0) {
    dump += '{';
    for (int32_t i = 0; i < node.Count(); ++i) dump += (i > 0 ? "," : "") + PullDumpTree(*node.Child(i));
    dump += '}';
  }
  return dump;
}

// What a step-by-step reader of the container's content sees: each child entered, captured or
// completed by turns, and at every entered element the look ahead for a child "r" checked
// against the children that then come.
std::string PullDumpChild(TXmlPull& pull, int32_t& turn) {
  const int32_t way = turn++ % 3;
  if (way == 0 || pull.ChildMemoNamed()) {
    TXML* captured = pull.Capture();
    std::string dump = PullDumpTree(*captured);
    pull.Release(captured);
    return dump;
  }
  pull.Enter();
  if (way == 2) {
    pull.Complete();
    std::string dump = PullDumpTree(*pull.Current());
    EXPECT_EQ(pull.Next(), TXmlPull::xpEnd);
    pull.Leave();
    return dump;
  }
  const bool rAhead = pull.HasChildAhead("r");
  bool rMet = false;
  std::vector<std::string> children;
  for (;;) {
    const TXmlPull::TStep step = pull.Next(true);
    if (step == TXmlPull::xpEnd) break;
    if (step == TXmlPull::xpItem) {
      children.push_back(PullDumpTree(*pull.Item()));
      pull.Release(pull.Item());
      continue;
    }
    rMet = rMet || pull.Name() == "r";
    children.push_back(PullDumpChild(pull, turn));
  }
  EXPECT_EQ(rAhead, rMet) << pull.Current()->Name;
  std::string dump = PullDumpHead(*pull.Current());
  if (!children.empty()) {
    dump += '{';
    for (size_t i = 0; i < children.size(); ++i) dump += (i > 0 ? "," : "") + children[i];
    dump += '}';
  }
  pull.Leave();
  return dump;
}

// Read step by step, in any mix of entering, capturing and completing, the container's
// children are what the streamed parse hands over, whatever the window and the pieces the
// input comes in (deep nesting, markup that is no element, references, cut input, a memo
// standing in for repeated blocks, plain text); every attribute a step added is dropped again.
TEST(Xml, PulledStepsMatchTheStreamedTree) {
  TXmlAttrScope attrs;
  TSwitchScope trim({.Trim = true});
  std::string deep;
  for (int i = 0; i < kXmlMaxDepth + 5; ++i) deep += "<n i=\"" + std::to_string(i) + "\">";
  deep += "bottom";
  std::string big = "<p k=\"" + std::string(3000, 'v') + "\">";
  for (int i = 0; i < 120; ++i) big += "<r a=\"" + std::to_string(i) + "\"><t> w\xC3\xA9 &amp; " + std::to_string(i) + "</t></r>";
  big += "</p>";
  const std::string block = "<p><x a=\"1\"><y b=\"2\"/></x><r><t>same</t></r></p>";
  const std::vector<std::string> cases = {
      "<?xml version=\"1.0\"?><d a=\"1\"><pre>" + std::string(500, 'h') + "</pre><b k=\"v\">" + block + block +
          "<p x=\"1\"><r> t </r><!-- qvr:item=5 --><t xml:space=\"preserve\"> kept </t></p>" +
          "<!-- qvr:top=1 --><p/>tail \xE4\xB8\xAD" + std::string(700, ' ') + "<q y=\"2\"/>" + big +
          "<p><![CDATA[<x>]]><? pi ?><!DOCTYPE x><t>&#65;&#x42;&bogus;&#9;</t>< r/></p></b" + std::string(300, ' ') +
          "><after z=\"3\"/></d>",
      "<d><b>" + big + deep + "</b></d>",
      "<d><b>" + block + "<p><r><t>cut short \xE4\xB8",
      "<d><b><p a='single' b=\"x\" / c=\"y\"><r/></p><p><r></x></p></b></d>",
      "<d><b/></d>",
      "<d><x>" + big + "</x></d>",  // no container
  };
  TXmlMemo memo;
  memo.Elements = {{"p", "x"}};
  memo.PlainText = {"t"};
  static const int kKnown = 0;
  memo.Find = [&](std::string_view bytes) -> const void* {
    return bytes == "<x a=\"1\"><y b=\"2\"/></x>" ? &kKnown : nullptr;
  };
  for (const std::string& xml : cases) {
    std::vector<std::string> expected;
    const TXmlChildSink sink = [&expected](const TXML* child, size_t) { expected.push_back(PullDumpTree(*child)); };
    TXML* tree = ParseXmlStreamed(xml, "b", &sink, &memo);
    const bool hasContainer = tree->FindChild("b") != EmptyXmlNode();
    tree->FreeTree();
    ClearXmlAttrLists();
    for (const size_t window : {size_t{2}, size_t{37}, kXmlStreamWindow}) {
      for (const size_t piece : {size_t{1}, size_t{7}, size_t{100000}}) {
        for (int32_t start = 0; start < 3; ++start) {
          SCOPED_TRACE(testing::Message() << xml.substr(0, 40) << " window " << window << " piece " << piece
                                          << " turn " << start);
          size_t at = 0;
          const TXmlByteSource source = [&](std::string& buffer, size_t max) {
            const size_t n = std::min({max, piece, xml.size() - at});
            buffer.append(xml, at, n);
            at += n;
            return n;
          };
          TXmlPull pull(source, &memo, window);
          ASSERT_EQ(pull.Open("b"), hasContainer);
          if (!hasContainer) continue;
          const int32_t opened = XmlAttrNames().GetCount();
          std::vector<std::string> pulled;
          int32_t turn = start;
          for (;;) {
            const TXmlPull::TStep step = pull.Next();
            if (step == TXmlPull::xpEnd) break;
            if (step == TXmlPull::xpItem) {
              pulled.push_back(PullDumpTree(*pull.Item()));
              pull.Release(pull.Item());
              continue;
            }
            pulled.push_back(PullDumpChild(pull, turn));
            EXPECT_EQ(XmlAttrNames().GetCount(), opened);
          }
          pull.Leave();
          EXPECT_EQ(pulled, expected);
          EXPECT_THROW(pull.Next(), EXmlMisuse);
        }
      }
    }
    ClearXmlAttrLists();
  }
}

// A reader that reads a child's bytes itself passes over them: the steps go on after them, at
// any window; no more than what was read can be passed over. Plain text's length is the bytes
// up to the first that is no plain text.
TEST(Xml, PulledSkipPassesOverWhatTheCallerRead) {
  TXmlAttrScope attrs;
  const std::string xml = "<d><b><r><t>one</t></r><p x=\"1\"><r><t>two</t></r></p><q/></b></d>";
  for (const size_t window : {size_t{2}, kXmlStreamWindow}) {
    SCOPED_TRACE(window);
    size_t at = 0;
    const TXmlByteSource source = [&](std::string& buffer, size_t max) {
      const size_t n = std::min(max, xml.size() - at);
      buffer.append(xml, at, n);
      at += n;
      return n;
    };
    TXmlPull pull(source, nullptr, window);
    ASSERT_TRUE(pull.Open("b"));
    EXPECT_EQ(pull.Depth(), 2);
    ASSERT_EQ(pull.Next(), TXmlPull::xpChild);
    constexpr std::string_view kRun = "<r><t>one</t></r>";
    // (A small window may hold less than the run: then it is read as usual.)
    if (pull.Ahead().substr(0, kRun.size()) == kRun) {
      pull.Skip(kRun.size());
    } else {
      EXPECT_LT(window, kXmlStreamWindow);
      pull.Release(pull.Capture());
    }
    ASSERT_EQ(pull.Next(), TXmlPull::xpChild);
    EXPECT_EQ(pull.Name(), "p");
    ASSERT_TRUE(pull.Enter());
    EXPECT_EQ(pull.Depth(), 3);
    EXPECT_EQ(pull.Ahead().substr(0, 1), "<");
    EXPECT_THROW(pull.Skip(pull.Ahead().size() + 1), EXmlMisuse);
    ASSERT_EQ(pull.Next(), TXmlPull::xpChild);
    pull.Release(pull.Capture());
    ASSERT_EQ(pull.Next(), TXmlPull::xpEnd);
    pull.Leave();
    ASSERT_EQ(pull.Next(), TXmlPull::xpChild);
    EXPECT_EQ(pull.Name(), "q");
    pull.Release(pull.Capture());
    ASSERT_EQ(pull.Next(), TXmlPull::xpEnd);
    pull.Leave();
  }
  const struct {
    std::string bytes;
    size_t plain;
  } cases[] = {{"", 0}, {"abc<", 3}, {"a&amp;", 1}, {std::string(40, 'x') + "\t", 40},
               {std::string(17, 'y') + "\xC3\xA9", 17}, {"~\x7F", 2}, {std::string(33, ' '), 33}};
  for (const auto& c : cases) EXPECT_EQ(XmlPlainTextLength(c.bytes), c.plain) << c.bytes;
}

// A tree saved to a file and loaded again is equal to itself; nodes go back to the pool.
TEST(Xml, SavedTreeLoadsBackEqual) {
  test::TTestDir dir;
  TXmlAttrScope attrs;
  TXML* root = ParseXml("<w:document/>");
  root->AddAttr("xmlns:w", "http://example.com/w");
  TXML* p = root->AddWChild("p");
  TXML* spaced = p->AddWChild("t");
  spaced->AddAttr("xml:space", "preserve");
  spaced->Text = u"  spaced  ";
  TXML* t = p->AddWChild("t");
  t->AddWAttr("val", "a\"b'c<d>&e");
  t->Text = u"1 < 2 & \U0001F600 \u00E9";
  TXML* item = p->AddChild("qvr:caretPosPar");
  item->Text = u"12";
  item->IsComment = 1;
  root->AddWChild("sectPr")->AddWChild("pgSz")->AddWAttr("w", "11906");
  root->FileName = dir.Path("sub/folder/doc.xml");
  root->SaveToFile("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
  const std::string before = test::DumpXml(*root);
  root->FreeTree();

  ClearXmlAttrLists();
  TList owner;
  XmlTrimText = true;
  TXML* back = LoadXmlFile(dir.Path("sub/folder/doc.xml"), &owner);
  XmlTrimText = false;
  ASSERT_NE(back, EmptyXmlNode());
  EXPECT_EQ(test::DumpXml(*back), before);
  EXPECT_EQ(back->FileName, dir.Path("sub/folder/doc.xml"));
  ASSERT_EQ(owner.Count(), 1);
  EXPECT_EQ(owner.Get(0), back);

  // Saving again replaces the file only once the new one is complete.
  back->FileName = dir.Path("sub/folder/doc.xml");
  back->Text = u"x";
  back->SaveToFile("");
  EXPECT_EQ(test::ReadFile(dir.Path("sub/folder/doc.xml")).substr(0, 13), "<w:document x");

  const int32_t pooled = TList::PooledCount();
  back->FreeTree();
  EXPECT_EQ(TList::PooledCount(), pooled + 7);
  TXML* again = ParseXml("<a><b/></a>");  // made from pooled nodes
  EXPECT_EQ(TList::PooledCount(), pooled + 5);
  again->FreeTree();

  EXPECT_EQ(LoadXmlFile(dir.Path("none.xml"), &owner), EmptyXmlNode());
  test::WriteFile(dir.Path("empty.xml"), "<?xml version=\"1.0\"?>");
  EXPECT_EQ(LoadXmlFile(dir.Path("empty.xml"), &owner), EmptyXmlNode());
  EXPECT_EQ(owner.Count(), 1);

  TXML* lost = ParseXml("<a/>");
  lost->FileName = dir.Path("sub/folder/doc.xml/x.xml");  // below a file: cannot be made
  EXPECT_THROW(lost->SaveToFile(""), Exception);
  lost->FreeTree();
}

}  // namespace
}  // namespace qv
