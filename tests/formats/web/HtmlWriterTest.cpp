// The web-page writer on documents built in code and laid out over the fake fonts: the head
// and page rule, the body's runs, blanks, breaks, tabs, links, anchors, notes and tables.
#include "HtmlWriterFixture.h"

#include "foundation/ICommandManager.h"
#include "foundation/SysLocale.h"

namespace qv::test {
namespace {

// Returns the text between the first from and the next to after it. An empty result can also mean
// that either mark is missing, so callers that need a value check for that first.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const size_t b = text.find(to, a + from.size());
  return b == std::string::npos ? "" : text.substr(a + from.size(), b - a - from.size());
}

// Title, author and keywords are empty here and must leave no empty tags behind. The page rule
// still names font, size and colour, because elements state only what differs from it.
TEST_F(HtmlWriterTest, HeadWithEmptyPropertiesHoldsTheTwoMetasAndTheRule) {
  TDocBuilder b;
  b.Par("Hello");
  Use(b);
  const std::string page = Page();
  EXPECT_EQ(page.substr(0, page.find("<body")),
            "<html>\r\n\r\n<head>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
            "<meta name=Generator content=\"Quorvane Word Processor 3.2.9.0, https://www.quorvane.example\">\r\n"
            "<style>p{margin-top:0pt;margin-bottom:0pt;font-family:Times New Roman;font-size:12pt;color:black}</style>\r\n"
            "</head>\r\n\r\n");
  EXPECT_EQ(page.substr(page.find("<body")), "<body>\r\n<p>Hello</p>\r\n</body>\r\n\r\n</html>");
}

// The title is element text and the other two are attribute values, where an unescaped quote would
// end the value early. In the title two blanks become one non-breaking and one plain blank, three
// become two and one, and byte E9 becomes the UTF-8 pair C3 A9.
TEST_F(HtmlWriterTest, TitleAuthorAndKeywordsAreEscaped) {
  TDocBuilder b;
  b.Par("x");
  Use(b);
  doc_->WebPage.Info.Title = "A  B   C <\xE9>";  // 8-bit, system code page 1252
  doc_->WebPage.Info.Author = "Jo \"Q\" & <Co>";
  doc_->WebPage.Info.Keywords = "k1, k2";
  const std::string page = Page();
  EXPECT_NE(page.find("<title>A&nbsp; B&nbsp;&nbsp; C &lt;\xC3\xA9&gt;</title>\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("<meta name=\"Author\" content=\"Jo &quot;Q&quot; &amp; &lt;Co&gt;\">\r\n"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"keywords\" content=\"k1, k2\">\r\n"), std::string::npos);
}

// Character size is in half points, so 21 gives 10.5pt. A multiple line spacing of 360 against 240
// for a single line gives 1.5. Both values have a fraction, so a comma from the locale would show
// up in the rule.
TEST_F(HtmlWriterTest, NumbersUseAFullStopInACommaLocaleAndTheSeparatorComesBack) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = ',';
  TDocBuilder b;
  // Three equal paragraphs make these formats the most used ones, which puts them in the page rule
  // read below.
  for (int i = 0; i < 3; ++i) b.Par().Set(caSize, 21).Text("text").End().Para(paLineSpacing, 360).Para(paMultiple, 1);
  Use(b);
  const std::string rule = Between(Page(), "<style>p{", "}</style>");
  EXPECT_NE(rule.find("line-height:1.5;"), std::string::npos) << rule;
  EXPECT_NE(rule.find("font-size:10.5pt"), std::string::npos) << rule;
  EXPECT_EQ(SysLocale().DecimalSeparator, ',');
}

TEST_F(HtmlWriterTest, ClipboardCopyPutsTheFragmentCommentsAroundTheBody) {
  TDocBuilder b;
  b.Par("one");
  b.Par("two");
  Use(b);
  CommandManager().AddFlags(cmfClipboardCopy);
  const std::string page = Page();
  CommandManager().RemoveFlags(cmfClipboardCopy);
  EXPECT_NE(page.find("<body>\r\n<!--StartFragment-->\r\n\r\n<p>one</p>\r\n<p>two</p>\r\n\r\n<!--EndFragment-->\r\n</body>"),
            std::string::npos)
      << page;
  // Without the flag the same document gives no fragment comments, so the first page left nothing
  // behind.
  EXPECT_EQ(Page().find("Fragment"), std::string::npos);
}

// The fixture sets the colour to kMixed, which gives a plain body tag, so each value here has to
// add the attribute itself. 0x3C2B1A has its red byte 1A lowest, and that byte is written first.
TEST_F(HtmlWriterTest, BackgroundColourByNameOrHex) {
  TDocBuilder b;
  b.Par("x");
  Use(b);
  Options().SaveAsWeb.BkClr = 0xFFFFFF;
  EXPECT_NE(Page().find("<body bgcolor=white>\r\n"), std::string::npos);
  Options().SaveAsWeb.BkClr = 0x3C2B1A;
  EXPECT_NE(Page().find("<body bgcolor=#1a2b3c>\r\n"), std::string::npos);
}

// Four of the five paragraphs are justified and most text is plain, so the rule takes both and
// those paragraphs need no style. The centred one overrides the rule. In the last, bold and italic
// have elements of their own, while the colour needs a span, which goes outside the italic
// element.
TEST_F(HtmlWriterTest, TheMostUsedFormatsGoToThePageRuleAndOthersToTheirElements) {
  TDocBuilder b;
  for (int i = 0; i < 3; ++i) b.Par("justified").Align(3);
  b.Par("centred").Align(1);
  b.Par().Text("plain ").Set(caBold, 1).Text("bold").Set(caBold, 0).Text(" ").Set(caItalic, 1).Set(caColor, 0x0000FF).Text("red").End().Align(3);
  Use(b);
  const std::string page = Page();
  const std::string rule = Between(page, "<style>p{", "}</style>");
  EXPECT_NE(rule.find("text-align:justify"), std::string::npos) << rule;
  const std::string body = Between(page, "<body>\r\n", "</body>");
  EXPECT_EQ(body,
            "<p>justified</p>\r\n<p>justified</p>\r\n<p>justified</p>\r\n"
            "<p style=\"text-align:center\">centred</p>\r\n"
            "<p>plain <b>bold</b> <span style=\"color:red\"><i>red</i></span></p>\r\n");
}

// Blanks at the start of a paragraph are all non-breaking, because a browser would drop a plain
// one there; inside the text the last of a run stays plain. A closing line break and an empty
// paragraph each get a non-breaking blank, without which the browser would show no line for them.
// The blank keeps the paragraph's bold format, and the em dash is written by its number, 8212.
TEST_F(HtmlWriterTest, BlanksBreaksAndEmptyParagraphs) {
  TDocBuilder b;
  b.Par().Text("   three").End();
  b.Par().Text("a   b").End();
  b.Par().Text("end").LineBreak().End();
  b.Par().Set(caBold, 1).End();
  b.Par().Text("x").Char(pcEmDash).Char(pcNbSpace).Text("y").End();
  Use(b);
  EXPECT_EQ(Body(),
            "<p>&nbsp;&nbsp;&nbsp;three</p>\r\n"
            "<p>a&nbsp;&nbsp; b</p>\r\n"
            "<p>end<br>&nbsp;</p>\r\n"
            "<p><b>&nbsp;</b></p>\r\n"
            "<p>x&#8212;&nbsp;y</p>\r\n");
}

// Each UTF-16 unit is stored as a tag of its own, so the writer has to join D83D and DE00 from two
// tags into the single character U+1F600 with its four bytes. The lone DC00 becomes U+FFFD, and a
// less-than sign is escaped even when it comes from a tag.
TEST_F(HtmlWriterTest, UnicodeCharactersInTagsAreOneUtf8SequenceEach) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("x");
  p.Utf16(0xD83D).Utf16(0xDE00).Utf16(u'\x00A9').Utf16(0xDC00).Utf16(u'<');
  p.End();
  Use(b);
  EXPECT_EQ(FirstParagraph(), "<p>x\xF0\x9F\x98\x80\xC2\xA9\xEF\xBF\xBD&lt;</p>");
}

TEST_F(HtmlWriterTest, AListLabelIsWrittenAsTextAndTheParagraphGetsItsStreamBack) {
  auto* list = new TAutoList;
  list->Levels[0].NumberFormat = 0;
  // The explicit length of 2 keeps the leading zero character; built from the bare literal, the
  // string would be empty.
  list->Levels[0].Text = std::u16string(u"\0.", 2);
  doc_->Lists.Add(list);
  TDocBuilder b;
  b.Par("item text");
  b.Par("plain text after the list");
  Use(b);
  // The list is set after Use, because the paragraph does not exist in the document before the
  // builder has run. The label and the pagination must then follow, as the first layout knew
  // nothing of the list.
  P(0).Format[paList] = static_cast<int32_t>(list->Handle());
  if (!P(0).LabelPar) MakeLabelPar(P(0), "1.", 0);
  PaginateAll(*doc_);
  // Copies of both streams are taken before writing. They are compared with the paragraph
  // afterwards, so a label left in the text or a shifted format code is noticed.
  const std::string text(reinterpret_cast<const char*>(P(0).Text.Data()), static_cast<size_t>(P(0).Text.Count()));
  const std::string codes(reinterpret_cast<const char*>(P(0).Codes.Data()), static_cast<size_t>(P(0).Codes.Count()));
  const std::string first = FirstParagraph();
  // Only the start and the end are checked, which leaves open what the writer puts between label
  // and text.
  EXPECT_EQ(first.rfind("<p>1.", 0), 0u) << first;
  EXPECT_NE(first.find("item text</p>"), std::string::npos) << first;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(P(0).Text.Data()), static_cast<size_t>(P(0).Text.Count())), text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(P(0).Codes.Data()), static_cast<size_t>(P(0).Codes.Count())), codes);
}

TEST_F(HtmlWriterTest, ADottedLeaderIsFilledInsideTheRunsFormatting) {
  // The fake font's full stop is 40 units wide: the tab from 0 to 420 pixels holds ten.
  TDocBuilder b;
  // The stop at 6300 twips, 15 to a pixel, is the 420 pixels named above; 420 / 40 = 10.5 is cut
  // to ten whole full stops. They must land inside the bold element, together with the 7.
  b.Par().Set(caBold, 1).Tab().Text("7").End().Stops({{6300, 0, 1}});
  // Without this longer plain paragraph bold would be the most used format and would move to the
  // page rule, leaving no element to check.
  b.Par("the page's format is the plain one");
  Use(b);
  EXPECT_EQ(FirstParagraph(), "<p><b>..........7</b></p>");
}

// A link whose text has the usual hyperlink colour and underline needs no style. Any other look is
// spelled out, because the browser would otherwise apply its own: the www link asks for black and
// no underline, the last one for red and a strike. An address starting with www gets the http
// scheme, and one with an at sign gets mailto.
TEST_F(HtmlWriterTest, LinksTargetsAndLooks) {
  TField* plain = Hyperlink(u"HYPERLINK \"http://example.org/a b\"");
  // The \o switch becomes the title attribute, where the quotes inside the tip must be escaped.
  TField* www = Hyperlink(u"HYPERLINK \"www.example.org\" \\o \"Tip \\\"q\\\"\"");
  TField* mail = Hyperlink(u"HYPERLINK \"someone@example.org\"");
  TField* red = Hyperlink(u"HYPERLINK \"http://example.org/\"");
  const TCharFormat link = HyperlinkCharFormat();
  TDocBuilder b;
  // Keeps the default format the most used one, so that the link looks below stay out of the page
  // rule.
  b.Par("Most of the page's text is in the default format.");
  b.Par().Open(*plain).Set(caColor, link[caColor]).Set(caUnderline, link[caUnderline]).Text("plain")
      .Set(caColor, kAutoColor).Set(caUnderline, 0).Close(*plain).End();
  b.Par().Open(*www).Text("www").Close(*www).End();
  b.Par().Open(*mail).Set(caColor, link[caColor]).Set(caUnderline, link[caUnderline]).Text("mail").Close(*mail).End();
  b.Par().Open(*red).Set(caColor, 0x0000FF).Set(caStrike, 1).Text("red").Close(*red).End();
  Use(b);
  const std::string body = Body();
  EXPECT_NE(body.find("<p><a href=\"http://example.org/a%20b\">plain</a></p>"), std::string::npos) << body;
  EXPECT_NE(body.find("<p><a href=\"http://www.example.org\" title=\"Tip &quot;q&quot;\" "
                      "style=\"color:black;text-decoration:none\">www</a></p>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("<a href=\"mailto:someone@example.org\">mail</a>"), std::string::npos) << body;
  EXPECT_NE(body.find("<a href=\"http://example.org/\" style=\"color:red;text-decoration:line-through\">"),
            std::string::npos)
      << body;
}

// The bookmark becomes an empty anchor in front of its text. Both fields show the page number 1,
// but only the one with \h points to that anchor. Its text has the default look, so the link
// carries the style that cancels the browser's own.
TEST_F(HtmlWriterTest, PageRefLinksOnlyWithTheHyperlinkSwitch) {
  TField* mark = Bookmark("Target");
  TField* without = Field(kFieldPageRef, u"PAGEREF Target");
  TField* with = Field(kFieldPageRef, u"PAGEREF Target \\h");
  TDocBuilder b;
  b.Par().Open(*mark).Text("here").Close(*mark).End();
  b.Par().Text("p. ").Open(*without).Text("1").Close(*without).Text(", ").Open(*with).Text("1").Close(*with).End();
  Use(b);
  const std::string body = Body();
  EXPECT_NE(body.find("<p><a id=\"Target\"></a>here</p>"), std::string::npos) << body;
  EXPECT_NE(body.find("<p>p. 1, <a href=\"#Target\" style=\"color:black;text-decoration:none\">1</a></p>"),
            std::string::npos)
      << body;
}

// The writer chooses both ids, so the test reads them from the reference and then demands the same
// pair crosswise in the note: each side's anchor is the other side's target.
TEST_F(HtmlWriterTest, FootnoteReferenceAndNoteLinkBothWays) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("text");
  b.Note(p, "the note");
  p.End();
  Use(b);
  const std::string body = Body();
  // The reference's anchor and link to the note; the note's anchor and link back.
  const std::string ref = Between(body, "<p>text", "</p>");
  const std::string refId = Between(ref, "<a id=\"", "\"");
  const std::string noteId = Between(ref, "<a href=\"#", "\"");
  ASSERT_FALSE(refId.empty());
  ASSERT_FALSE(noteId.empty());
  EXPECT_EQ(ref, "<a id=\"" + refId + "\"></a><a href=\"#" + noteId + "\">1</a>") << body;
  // If the rule above the notes is missing, find returns npos and substr throws, which fails the
  // test here.
  const std::string notes = body.substr(body.find("<hr align=left size=1 width=\"33%\">\r\n"));
  EXPECT_NE(notes.find("<p><a id=\"" + noteId + "\"></a><a href=\"#" + refId + "\">1</a> the note</p>"),
            std::string::npos)
      << body;
}

// A note's number mark without a number field around it (as notes read from RTF without a
// note-reference style have it) shows the number too, once, linked back to the reference.
TEST_F(HtmlWriterTest, ANoteNumberMarkWithoutItsFieldStillShowsTheNumber) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("text");
  b.Note(p, "the note");
  p.End();
  Use(b);
  // The body has a single paragraph, so the note's paragraph comes next, at index 1.
  TPar& note = P(1);
  // The scan runs backwards from the last place where a whole tag fits, so a deletion shifts only
  // bytes already examined. A text shorter than one tag gives a negative start and skips the loop.
  for (int32_t at = note.Text.Count() - kTagSize; at >= 0; --at) {
    const uint8_t* t = note.Text.Data() + at;
    // A tag starts with a zero byte followed by its code. Only field start and end tags are
    // candidates, so the number mark between them stays in the text.
    if (t[0] != 0 || (t[1] != tcFieldStart && t[1] != tcFieldEnd)) continue;
    const auto* field = HandleTo<TField>(TagValue(t));
    if (field && field->EntryType == etNoteNumber) note.Text.DeleteBytes(at, kTagSize);
  }
  // The text was changed directly, so the paragraph must count as not normalized and the field
  // index as stale. Otherwise the writer could work from an index that still lists the deleted
  // field.
  note.Flags &= static_cast<uint16_t>(~pfNormalized);
  doc_->SetFlag(dfFieldIndexStale, true);
  doc_->ScanFirstParagraph = kMixed;
  const std::string body = Body();
  const std::string ref = Between(body, "<p>text", "</p>");
  const std::string refId = Between(ref, "<a id=\"", "\"");
  const std::string noteId = Between(ref, "<a href=\"#", "\"");
  ASSERT_FALSE(refId.empty());
  const std::string notes = body.substr(body.find("<hr align=left size=1 width=\"33%\">\r\n"));
  EXPECT_NE(notes.find("<p><a id=\"" + noteId + "\"></a><a href=\"#" + refId + "\">1</a> the note</p>"),
            std::string::npos)
      << body;
}

// The distinct cell edges of both rows form three columns of 1440 twips, or 72pt each. Borders of
// 10 twips come out as 0.5pt.
TEST_F(HtmlWriterTest, TablesOnTheSharedGridWithSpansFillersAndASizingRow) {
  TDocBuilder b;
  b.Par("before");
  RowBorders(b.Row(0, {1440, 4320}), 10);
  RowBorders(b.Row(0, {2880, 4320}), 10);
  b.Par("after");
  Use(b);
  const std::string table = Between(Body(), "<table", "</table>");
  // Grid 0, 1440, 2880, 4320: the first row's second cell and the second row's first cell
  // span two columns; no row covers every column, so a zero-height sizing row ends it.
  EXPECT_NE(table.find("<td valign=\"top\" style=\"padding:0pt;border:0.5pt solid black;\">\r\n<p>r0c0</p>\r\n</td>"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("<td valign=\"top\" colspan=\"2\" style=\"padding:0pt;border:0.5pt solid black;\">\r\n<p>r0c1</p>"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("<td valign=\"top\" colspan=\"2\" style=\"padding:0pt;border:0.5pt solid black;\">\r\n<p>r1c0</p>"),
            std::string::npos)
      << table;
  // The data cells above carry no width, because the spans leave no row with one cell for each
  // column. The three widths are therefore stated only here.
  EXPECT_NE(table.find("<tr style=\"height:0;border:none\">\r\n<td style=\"width:72pt;border:none\"></td>\r\n"
                       "<td style=\"width:72pt;border:none\"></td>\r\n<td style=\"width:72pt;border:none\"></td>\r\n</tr>\r\n"),
            std::string::npos)
      << table;
  // The extracted text starts right after the tag name, so its first line is the rest of the
  // opening tag. The width is the whole grid: 4320 / 20 = 216pt.
  EXPECT_EQ(table.substr(0, table.find("\r\n")), " style=\"border-spacing:0;border-collapse:collapse;width:216pt\">");
}

// The cell marked true starts the merge and the two marked false continue it. The continuing cells
// must not be written at all, or they would push the second column to the right.
TEST_F(HtmlWriterTest, AVerticalMergeOfThreeRowsIsOneCellWithRowspan) {
  TDocBuilder b;
  MergeCell(b.Row(0, {1440, 2880}, {{"top"}, {"a"}}), 0, true);
  MergeCell(b.Row(0, {1440, 2880}, {{""}, {"b"}}), 0, false);
  MergeCell(b.Row(0, {1440, 2880}, {{""}, {"c"}}), 0, false);
  Use(b);
  const std::string body = Body();
  // The first row has one cell per column, so here the width stands on the cell itself and no
  // sizing row is needed.
  EXPECT_NE(body.find("<td valign=\"top\" rowspan=\"3\" style=\"width:72pt;"), std::string::npos) << body;
  // Rows two and three hold only their second cell.
  EXPECT_EQ(Between(body, "<p>a</p>\r\n</td>\r\n</tr>\r\n<tr>\r\n", "</tr>").find("<td"),
            Between(body, "<p>a</p>\r\n</td>\r\n</tr>\r\n<tr>\r\n", "</tr>").rfind("<td"));
  // The comparison above would also hold if a row had no cell, since both searches would then
  // return npos. The total settles it: two cells in the first row and one in each of the others
  // make 4.
  size_t cells = 0;
  for (size_t at = body.find("<td"); at != std::string::npos; at = body.find("<td", at + 1)) ++cells;
  EXPECT_EQ(cells, 4u) << body;
  EXPECT_EQ(body.find("height:0;border:none"), std::string::npos);  // the first row covers the grid
}

// ---- Hostile targets ----

TEST_F(HtmlWriterTest, ScriptAndOtherSchemesGetNoLink) {
  // A refused target costs the reader only the link: the text is still written, with no empty
  // anchor element around it. The mixed-case entry shows that the scheme is compared without
  // regard to case.
  TDocBuilder b;
  for (const char16_t* target : {u"javascript:alert(1)", u"JavaScript:alert(1)", u"data:text/html,<b>x</b>",
                                 u"vbscript:msgbox(1)", u"file:///etc/passwd"}) {
    TField* f = Hyperlink(std::u16string(u"HYPERLINK \"") + target + u"\"");
    b.Par().Open(*f).Text("click").Close(*f).End();
  }
  Use(b);
  const std::string body = Body();
  EXPECT_EQ(body.find("<a"), std::string::npos) << body;
  EXPECT_EQ(body, "<p>click</p>\r\n<p>click</p>\r\n<p>click</p>\r\n<p>click</p>\r\n<p>click</p>\r\n");
}

// Percent-decoding of an href fragment and entity-decoding of an attribute, as a browser
// finds an anchor.
std::string DecodeHtmlAttribute(std::string s) {
  // The ampersand entity comes last on purpose. Decoded first, an escaped ampersand followed by
  // lt; would turn into a less-than sign that was never in the text.
  const std::pair<const char*, const char*> entities[] = {{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, std::strlen(from), to);
  return s;
}
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A percent sign without two characters after it is copied as it is, which keeps substr from
    // handing stoi a cut-off number.
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      // Skips the two digits; the loop's own step then passes the percent sign.
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The same name is written in two ways, entity-escaped as an id and percent-encoded as a link
// target, and both must decode to the same bytes or the link would not find its anchor.
TEST_F(HtmlWriterTest, HostileNamesAndAddressesStayInsideTheirAttributes) {
  const std::u16string name = u"a\"b<c>\x00E4";  // quote, "<" and a non-ASCII letter
  TField* mark = Field(0, name, etBookmark);
  TField* ref = Field(kFieldPageRef, u"PAGEREF \"a\\\"b<c>\x00E4\" \\h");
  // The field's quoted address holds an escaped quote that would close the attribute if copied as
  // it is. The tip holds a lone surrogate half, which must become U+FFFD for the page to stay
  // valid UTF-8.
  TField* url = Hyperlink(u"HYPERLINK \"http://x.org/\\\"><script>alert(1)</script>\" \\o \"t\xD800ip\"");
  TDocBuilder b;
  b.Par().Open(*mark).Text("target").Close(*mark).End();
  b.Par().Open(*ref).Text("see").Close(*ref).End();
  b.Par().Open(*url).Text("x").Close(*url).End();
  Use(b);
  const std::string body = Body();
  EXPECT_EQ(body.find("<script"), std::string::npos) << body;
  // The value can be cut at the next quote only because the quote inside the name is written as an
  // entity; a raw one would leave just the letter a.
  const std::string id = Between(body, "<a id=\"", "\"");
  const std::string href = Between(body, "<a href=\"#", "\"");
  ASSERT_FALSE(id.empty()) << body;
  EXPECT_EQ(DecodeHtmlAttribute(id), "a\"b<c>\xC3\xA4");
  // The non-ASCII letter is the pair C3 A4 in the id and percent-encoded in the target, so
  // comparing the decoded bytes covers the character encoding as well as the escaping.
  EXPECT_EQ(PercentDecode(DecodeHtmlAttribute(href)), DecodeHtmlAttribute(id)) << body;
  EXPECT_NE(body.find("href=\"http://x.org/%22%3E%3Cscript%3Ealert(1)%3C/script%3E\" title=\"t\xEF\xBF\xBDip\""),
            std::string::npos)
      << body;
}

}  // namespace
}  // namespace qv::test
