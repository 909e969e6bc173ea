// The e-book writer: conversions, chapters, the package files and the zip.
#include "EpubFixture.h"

#include "TestSupport/TestPng.h"
#include "document/model/DocPictures.h"
#include "document/model/Lists.h"
#include "formats/pictures/PictureFormats.h"
#include "foundation/ColorReduce.h"
#include "foundation/Metafile.h"
#include "foundation/SysLocale.h"

namespace qv::test {
namespace {

// ---- Conversions ----

TEST(EpubConversions, EmLengths) {
  // The size counts half-points, so one em is size * 10 twips: 24 gives 240, and 100 / 240 =
  // 0.4167 is written as ".417em;". A value of zero, or one that rounds to zero, loses its unit.
  // No zero is written before the full stop, not even after a minus sign.
  struct Case {
    int32_t twips, size;
    const char* expected;
  } cases[] = {
      {120, 24, ".5em;"},     // half of a 12-point em
      {240, 24, "1em;"},      {-60, 24, "-.25em;"},  {0, 24, "0;"},
      {1, 240, "0;"},         // below a thousandth
      {100, 24, ".417em;"},   // three decimals at most
      {2400, 20, "12em;"},    {156, 24, ".65em;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EmLength(c.twips, c.size), c.expected) << c.twips << "/" << c.size;
}

// The last word is filed first. A trailing "Jr" or "II" moves to the very end, and a particle such
// as "Le" stays with the surname when a given name stands before it. Outer blanks are dropped, a
// comma between two words separates them like a blank, and a single word or an empty name gets no
// comma.
TEST(EpubConversions, AuthorsFiledAs) {
  struct Case {
    const char16_t* author;
    const char16_t* expected;
  } cases[] = {
      {u"Martin Luther King Jr", u"King, Martin Luther Jr"},
      {u"Jean Le Carr\u00E9", u"Le Carr\u00E9, Jean"},
      {u"John Ronald Tolkien", u"Tolkien, John Ronald"},
      {u"  Homer ", u"Homer"},
      {u"", u""},
      {u"Ann,Smith", u"Smith, Ann"},
      {u"Henry Ford II", u"Ford, Henry II"},
      {u"Le Carr\u00E9", u"Carr\u00E9, Le"},  // two words: no particle
  };
  for (const Case& c : cases) EXPECT_EQ(AuthorFileAs(c.author), c.expected);
}

// An empty result means that no link is written. An "http" target must carry its "//", and a
// scheme that merely begins like it, such as "httpx", is refused. An "@" makes a mail address only
// when no other scheme stands in front, hence the "@" inside the javascript case. An accepted
// scheme keeps its letter case.
TEST(EpubConversions, LinkTargetsKeepOnlyWebAndMailAddresses) {
  struct Case {
    const char16_t* target;
    const char* expected;
  } cases[] = {
      {u"www.example.org", "http://www.example.org"},
      {u"https://example.org/a b", "https://example.org/a%20b"},
      {u"someone@example.org", "mailto:someone@example.org"},
      {u"MAILTO:x@y.z", "MAILTO:x@y.z"},
      {u"javascript:alert('@')", ""},
      {u"httpx://example.org", ""},
      {u"http:example.org", ""},
      {u"C:\\docs\\letter.rtf", ""},
      {u"letter.rtf", ""},
      {u"file:///etc/passwd", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EbookLinkHref(c.target), c.expected) << WideToUtf8(c.target);
}

TEST(EpubConversions, XmlTextUsesOnlyTheFourNamedEntities) {
  EXPECT_EQ(EbookXmlText(u"a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
  // The no-break space and typographic quotes become decimal references, U+2018 being 8216, while
  // the emoji below goes out as plain UTF-8.
  EXPECT_EQ(EbookXmlText(u"\u00A0\u2018x\u2019\u201E"), "&#160;&#8216;x&#8217;&#8222;");
  // The control character 1 is dropped and the tab is kept. The unpaired surrogate D800 has no
  // UTF-8 form, so U+FFFD, the bytes EF BF BD, takes its place.
  EXPECT_EQ(EbookXmlText(std::u16string(u"\x0001\x0009z\xD800", 4)), "\tz\xEF\xBF\xBD");
  EXPECT_EQ(EbookXmlText(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(EpubConversions, ParagraphAndCharacterCss) {
  // A property left mixed gives no rule, so the expected string holds rules just for the values
  // set below.
  TParFormat p = MixedParFormat();
  p[paLeftIndent] = 240;
  // With paMultiple set, 240 stands for single spacing, so 360 is written as 360 / 240 = 150%. The
  // indent and the space after are in ems of the size passed in: 240 / 240 = 1em and 120 / 240 =
  // .5em.
  p[paLineSpacing] = 360;
  p[paMultiple] = 1;
  p[paAlignment] = 3;
  p[paKeepNext] = 1;
  p[paWidowControl] = 1;
  p[paSpaceAfter] = 120;
  EXPECT_EQ(EbookParCss(p, 24),
            "margin-left:1em;line-height:150%;text-align:justify;page-break-after:avoid;widows:2;orphans:2;"
            "margin-bottom:.5em;");

  // A superscript in the level's own size shrinks to 65 percent.
  TCharFormat c = MixedCharFormat();
  c[caScript] = 1;
  EXPECT_EQ(EbookCharCss(c, false, 24), "font-size:.65em;vertical-align:super;");
  // Setting the script back to mixed removes both the vertical-align rule and the 65 percent
  // shrinking from the results below.
  c[caScript] = kMixed;
  c[caSize] = 44;
  c[caBold] = 1;
  // Underline and strike have to share one text-decoration rule, because in CSS a second
  // declaration of the same property would replace the first.
  c[caUnderline] = 1;
  c[caStrike] = 1;
  c[caHighlight] = kAutoColor;
  // With the flag true the size is a percentage that does not follow the 24 passed in: 44 / 24
  // would be 183%, and 200% matches a base of 22 half-points. With the flag false the size is in
  // ems of the argument, so 44 / 22 gives 2em on the next line.
  EXPECT_EQ(EbookCharCss(c, true, 24), "font-size:200%;font-weight:bold;background:transparent;text-decoration:underline line-through;");
  EXPECT_EQ(EbookCharCss(c, false, 22), "font-size:2em;font-weight:bold;background:transparent;text-decoration:underline line-through;");
}

// ---- The package ----

TEST_F(EpubTest, APlainDocumentIsOneChapterWithClassP0AndNoSpans) {
  TDocBuilder b;
  b.Par("First paragraph.");
  b.Par("Second & last.");
  Use(b);
  // Book() fills entries_, which Body() and the lookups below read, so it has to run after Use()
  // and again after a change to the document, the options or meta_.
  Book();
  // A failed write leaves entries_ empty. Stopping here gives one clear failure instead of a row
  // of comparisons with empty strings.
  ASSERT_FALSE(entries_.empty());
  // The count() checks come before Body() and entries_[...], because the map's operator[] inserts
  // a name it does not find, and a later count() would then report a file that is not in the book.
  EXPECT_EQ(entries_.count("Ops/001.html"), 1u);
  EXPECT_EQ(entries_.count("Ops/002.html"), 0u);
  EXPECT_EQ(Body("001.html"), "<p class=\"p0\">First paragraph.</p>\r\n<p class=\"p0\">Second &amp; last.</p>\r\n");
  EXPECT_EQ(LastEbookWriteStats().PackagePasses, 1);  // small and unsplit: no second pass
  // An EPUB reader opens this fixed path first and learns from it where the package file lies, so
  // full-path has to match the name under which content.opf is stored.
  EXPECT_EQ(entries_["META-INF/container.xml"],
            "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
            "<rootfiles><rootfile full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/>"
            "</rootfiles></container>");
  const std::string chapter = entries_["Ops/001.html"];
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix.
  EXPECT_EQ(chapter.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!DOCTYPE html", 0), 0u);
  EXPECT_NE(chapter.find("<title>The Book</title>"), std::string::npos);  // the only chapter takes the book's title
  EXPECT_NE(entries_["Ops/style.css"].find(".p0{"), std::string::npos);
  // Both paragraphs use the base character format, so no class for runs is needed in the style
  // sheet.
  EXPECT_EQ(entries_["Ops/style.css"].find(".t0{"), std::string::npos);
}

TEST_F(EpubTest, TheMimetypeIsTheFirstEntryAndStored) {
  TDocBuilder b;
  b.Par("text");
  Use(b);
  // The test calls the writer itself rather than Book(), since it looks at the raw bytes of the
  // archive and not at unpacked entries.
  ASSERT_TRUE(WriteEbook(*doc_, book_, meta_));
  const std::string bytes = ReadFile(book_);
  // The checks below read 58 bytes: a fixed local header of 30, the name "mimetype" with 8 and the
  // content with 20. The content can start at byte 38 only if the header has no extra field, which
  // the EPUB container format demands for this entry.
  ASSERT_GT(bytes.size(), 58u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(bytes[8], 0);  // method: stored
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 20), "application/epub+zip");
  EXPECT_EQ(ZipMimetype(), "");  // put back
}

TEST_F(EpubTest, AnEmptyIdentifierGivesOneGeneratedIdentifierToPackageAndNavigation) {
  TDocBuilder b;
  b.Par("text");
  Use(b);
  Book();
  const std::string opf = entries_["Ops/content.opf"];
  const size_t at = opf.find("<dc:identifier id=\"BookId\">QVR-");
  ASSERT_NE(at, std::string::npos) << opf;
  // The identifier is the text between the end of the opening tag and the next "<". It is taken
  // from the package and then looked for in the navigation file, as its value is not known
  // beforehand.
  const size_t start = opf.find('>', at) + 1;
  const std::string id = opf.substr(start, opf.find('<', start) - start);
  EXPECT_EQ(id.find('{'), std::string::npos);
  // The navigation file has to repeat the package's identifier, so it must be generated once per
  // book and not once per file.
  EXPECT_NE(entries_["Ops/toc.ncx"].find("<meta name=\"dtb:uid\" content=\"" + id + "\"/>"), std::string::npos);
  EXPECT_NE(opf.find("opf:file-as=\"Le Carr\xC3\xA9, Jean\""), std::string::npos) << opf;

  // A given identifier is used as it stands, without the generated prefix. Book() clears entries_
  // first, so these checks cannot find the strings of the first book.
  meta_.Identifier = u"isbn-1";
  Book();
  EXPECT_NE(entries_["Ops/content.opf"].find(">isbn-1</dc:identifier>"), std::string::npos);
  EXPECT_NE(entries_["Ops/toc.ncx"].find("content=\"isbn-1\""), std::string::npos);
}

TEST_F(EpubTest, ASubHeadingSharesItsChapterAndIsReachedThroughAnAnchor) {
  TDocBuilder b;
  // Three headings give two files: the level 2 heading stays in the chapter of "One", and "Two"
  // starts the next file with its page break.
  b.Par().Para(paStyle, Heading(1)).Text("One").End();
  b.Par("body");
  b.Par().Para(paStyle, Heading(2)).Text("One.A").End();
  b.Par("more body");
  b.Par().Para(paStyle, Heading(1)).PageBreak().Text("Two").End();
  b.Par("end");
  Use(b);
  Book();
  EXPECT_EQ(entries_.count("Ops/002.html"), 1u);
  EXPECT_EQ(entries_.count("Ops/003.html"), 0u);
  // The number in the anchor is that of the navigation point: "One.A" is navpoint-2, so its anchor
  // is ncx2 and the navigation links to 001.html#ncx2. "One" opens its file and is linked without
  // an anchor.
  EXPECT_NE(Body("001.html").find("<h2 class=\"h20\"><a id=\"ncx2\"></a>One.A</h2>"), std::string::npos) << Body("001.html");
  const std::string ncx = entries_["Ops/toc.ncx"];
  // The nesting is checked through the closing tags: the point of "One.A" closes inside that of
  // "One", and both are closed before navpoint-3 begins. Two levels of points give the depth of 2
  // checked below.
  EXPECT_NE(ncx.find("<navPoint id=\"navpoint-1\" playOrder=\"1\"><navLabel><text>One</text></navLabel><content src=\"001.html\"/>"
                     "<navPoint id=\"navpoint-2\" playOrder=\"2\"><navLabel><text>One.A</text></navLabel>"
                     "<content src=\"001.html#ncx2\"/></navPoint></navPoint>"
                     "<navPoint id=\"navpoint-3\""),
            std::string::npos)
      << ncx;
  EXPECT_NE(ncx.find("<meta name=\"dtb:depth\" content=\"2\"/>"), std::string::npos);
  EXPECT_NE(entries_["Ops/content.opf"].find("<itemref idref=\"id002\"/>"), std::string::npos);
}

TEST_F(EpubTest, AHiddenHeadingChapterStillWritesItsAnchors) {
  TDocBuilder b;
  b.Par().Para(paStyle, Heading(1)).Set(caStrike, 1).Text("Hidden").End();
  b.Par().Para(paStyle, Heading(1)).PageBreak().Text("Shown").End();
  Use(b);
  Book();
  EXPECT_EQ(Body("001.html"), "<p></p>\r\n");
  EXPECT_NE(Body("002.html").find("Shown"), std::string::npos);
}

TEST_F(EpubTest, PageMarginsUseFullStopsAndTheUnit) {
  TLoadSaveOptions& o = Options().LoadSave;
  o.EbookSaveMarg = true;
  o.EbookMargUnit = 2;
  // The values are free text from the options. A decimal comma becomes a full stop, "2;}x{" keeps
  // just its number so that it cannot end the @page rule early, and an empty value counts as 0.
  // Unit 2 is written as cm.
  o.EbookMargL = "0,5";
  o.EbookMargR = "1";
  o.EbookMargT = "2;}x{";
  o.EbookMargB = "";
  TDocBuilder b;
  b.Par("text");
  Use(b);
  Book();
  EXPECT_EQ(entries_["Ops/style.css"].rfind("@page{margin-left:0.5cm;margin-right:1cm;margin-top:2cm;margin-bottom:0cm}\r\n"
                                            "body{margin:0}\r\na{text-decoration:inherit;color:inherit}\r\n",
                                            0),
            0u)
      << entries_["Ops/style.css"];
}

TEST_F(EpubTest, LinksKeepOnlyWebAndMailTargets) {
  TDocBuilder b;
  TParBuilder& p = b.Par();
  // The compiler halves the four backslashes, and the field's instruction is left with two, which
  // is how a field code writes a single backslash in a path.
  TField* file = Hyperlink(u"HYPERLINK \"C:\\\\docs\\\\x.rtf\"");
  p.Open(*file).Text("file").Close(*file);
  TField* web = Hyperlink(u"HYPERLINK \"www.example.org\"");
  p.Text(" ").Open(*web).Text("web").Close(*web);
  TField* script = Hyperlink(u"HYPERLINK \"javascript:x@y\"");
  p.Text(" ").Open(*script).Text("js").Close(*script).End();
  Use(b);
  Book();
  // A refused target loses its anchor element but not its text: "file" and "js" stay in the
  // paragraph as plain words.
  EXPECT_EQ(Body("001.html"), "<p class=\"p0\">file <a href=\"http://www.example.org\">web</a> js</p>\r\n");
}

TEST_F(EpubTest, ALargeFirstPictureBecomesTheCover) {
  RegisterPictureFormats();
  auto* picture = new TDocPicture(doc_.get());
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(4, 4, 0x00FF00);
  ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
  // The picture has just 4 by 4 pixels but is shown at 300 by 400, at 15 twips to a pixel. What
  // makes it large enough for a cover is therefore the shown size and not the stored one.
  picture->Format.Width = 300 * 15;
  picture->Format.Height = 400 * 15;
  doc_->AddObject(picture);
  TDocBuilder b;
  b.Par().Pic(*picture).End();
  b.Par().Para(paStyle, Heading(1)).Text("Chapter").End();
  Use(b);
  Book();
  const std::string opf = entries_["Ops/content.opf"];
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<item id=\"coverstyle\" href=\"cover.css\" media-type=\"text/css\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\"/>"), std::string::npos) << opf;
  // linear="no" takes the cover page out of the normal reading order, while the guide's reference
  // below still leads to it.
  EXPECT_NE(opf.find("<itemref idref=\"id001\" linear=\"no\"/>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<reference type=\"cover\" title=\"Cover\" href=\"001.html\"/>"), std::string::npos) << opf;
  EXPECT_EQ(entries_["Ops/images/cover.jpg"].substr(0, 2), "\xFF\xD8");  // the PNG became a JPEG
  // The cover is stretched to the page by the same style that a fit-to-page picture gets, although
  // the picture's own FitToPage flag is 0.
  EXPECT_EQ(Body("001.html"), "<p class=\"p0\"><img src=\"images/cover.jpg\" style=\"height:100%;max-width:100%\" "
                              "alt=\"cover.jpg\"/></p>\r\n");
  EXPECT_NE(entries_["Ops/001.html"].find("href=\"cover.css\""), std::string::npos);
  EXPECT_EQ(entries_["Ops/cover.css"], "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}\r\n");
  EXPECT_EQ(picture->Format.FitToPage, 0);  // the document keeps its own flag

  // A large picture later in the text is no cover.
  TDocBuilder later;
  // The same picture object is used again, so the text in front of it is the one thing that keeps
  // it from being the cover.
  later.Par("text first");
  later.Par().Pic(*picture).End();
  Use(later);
  Book();
  // The search is for the bare word, which covers the metadata, the manifest and the guide at
  // once. It relies on the book's title and author not containing that word.
  EXPECT_EQ(entries_["Ops/content.opf"].find("cover"), std::string::npos);
}

TEST_F(EpubTest, EqualPicturesAreWrittenOnce) {
  RegisterPictureFormats();
  const std::string png = TTestPng::Solid(3, 2, 0x0000FF);
  TDocPicture* pictures[2];
  // Two separate picture objects hold the same bytes, so the writer has to compare contents and
  // not objects to find them equal.
  for (auto*& picture : pictures) {
    picture = new TDocPicture(doc_.get());
    picture->Image().Kind = ikPng;
    ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    // At 15 twips to a pixel this is exactly the stored size of 3 by 2, and the tags expected
    // below carry no size.
    picture->Format.Width = 3 * 15;
    picture->Format.Height = 2 * 15;
    doc_->AddObject(picture);
  }
  TDocBuilder b;
  b.Par().Text("a ").Pic(*pictures[0]).End();
  b.Par().Text("b ").Pic(*pictures[1]).End();
  Use(b);
  Book();
  EXPECT_EQ(Count(entries_["Ops/content.opf"], "media-type=\"image/png\""), 1u) << entries_["Ops/content.opf"];
  EXPECT_EQ(entries_.count("Ops/images/img1.png"), 1u);
  EXPECT_EQ(entries_.count("Ops/images/img2.png"), 0u);
  EXPECT_EQ(Count(Body("001.html"), "<img src=\"images/img1.png\" alt=\"img1.png\"/>"), 2u) << Body("001.html");
}

// A PNG file's bit depth and colour type (bytes 24 and 25 of its header).
std::pair<int, int> EpubPngDepthAndType(const std::string& png) {
  // The bit depth follows 8 bytes of signature, 8 of chunk length and type, and 4 each of width
  // and height, which puts it at offset 24. Data that is short or no PNG gives -1 twice, so an
  // entry missing from the book fails the comparison instead of being read past its end.
  if (png.size() < 26 || png.compare(1, 3, "PNG") != 0) return {-1, -1};
  return {static_cast<uint8_t>(png[24]), static_cast<uint8_t>(png[25])};
}

// Stores the bytes in a new picture, shown at the given size in pixels, and adds it to the
// document. When the bytes cannot be stored, the picture is deleted before the document knows of
// it and the result is null, so callers check it before use.
TDocPicture* EpubPictureOfBytes(TDoc& doc, uint8_t kind, const std::string& bytes, int32_t widthPx, int32_t heightPx) {
  auto* picture = new TDocPicture(&doc);
  picture->Image().Kind = kind;
  if (!picture->Image().StoreData("", bytes.data(), bytes.size())) {
    delete picture;
    return nullptr;
  }
  picture->Format.Width = widthPx * 15;
  picture->Format.Height = heightPx * 15;
  doc.AddObject(picture);
  return picture;
}

// An enhanced metafile drawing a 24-bit picture of a few colours, as its bytes.
std::string EpubMetafileBytes() {
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(8, 8);
  bitmap.Canvas().Brush().ApplyColor(0x0000FF);
  bitmap.Canvas().FillRectangle({0, 0, 8, 8});
  bitmap.Canvas().Brush().ApplyColor(0x00FF00);
  // The second rectangle covers just a quarter of the first, so the drawing ends up with two
  // colours, few enough for a palette.
  bitmap.Canvas().FillRectangle({0, 0, 4, 4});
  const gdi::HENHMETAFILE metafile = BitmapToMetafile(bitmap);
  // The first call has no buffer and returns the size needed; the second copies the bytes. The
  // handle may be deleted after that, as the string holds its own copy.
  std::string bytes(gdi::GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
  gdi::GetEnhMetaFileBits(metafile, static_cast<uint32_t>(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data()));
  gdi::DeleteEnhMetaFile(metafile);
  return bytes;
}

TEST_F(EpubTest, PalettePicturesAreStoredAgainWithoutFourBitPalettesAndMetafilesAsPictures) {
  RegisterPictureFormats();
  // A PNG of five colours stored with a 4-bit palette.
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(5, 2);
  // Five colours are one too many for a 2-bit palette and fit into 4 bits, so the stored picture
  // gets the depth that the writer has to avoid. Each colour fills one column of the bitmap.
  const TColorRef colors[5] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0x000000};
  for (int32_t x = 0; x < 5; ++x) {
    bitmap.Canvas().Brush().ApplyColor(colors[x]);
    bitmap.Canvas().FillRectangle({x, 0, x + 1, 2});
  }
  // The switch has to be off here. Were it still on from an earlier test, the source picture would
  // not get its 4-bit palette and the test would prove nothing.
  ASSERT_FALSE(PaletteBitmapNo4Bit());
  StoreAsPaletteBitmap(bitmap);
  const std::string palettePng = SaveBitmapAsPng(bitmap);
  ASSERT_EQ(EpubPngDepthAndType(palettePng), std::make_pair(4, 3));
  TDocPicture* palette = EpubPictureOfBytes(*doc_, ikPng, palettePng, 5, 2);
  const std::string truecolor = TTestPng::Solid(3, 2, 0x0000FF);
  TDocPicture* plain = EpubPictureOfBytes(*doc_, ikPng, truecolor, 3, 2);
  TDocPicture* metafile = EpubPictureOfBytes(*doc_, ikMetafile, EpubMetafileBytes(), 16, 12);
  ASSERT_TRUE(palette && plain && metafile);
  TDocBuilder b;
  b.Par().Text("a ").Pic(*palette).End();
  b.Par().Text("b ").Pic(*plain).End();
  b.Par().Text("c ").Pic(*metafile).End();
  Use(b);
  Book();
  EXPECT_EQ(EpubPngDepthAndType(entries_["Ops/images/img1.png"]), std::make_pair(8, 3));  // 5 colours in 8 bits
  EXPECT_EQ(entries_["Ops/images/img2.png"], truecolor);  // no palette: copied as it is
  const std::string drawn = entries_["Ops/images/img3.png"];
  // Width and height lie in bytes 16 to 23, highest byte first. Both sizes are below 256, so the
  // last byte of each, 19 and 23, holds the whole value.
  ASSERT_GE(drawn.size(), 24u);
  EXPECT_EQ(EpubPngDepthAndType(drawn).second, 3) << "two colours drawn into a palette picture";
  EXPECT_EQ(static_cast<uint8_t>(drawn[19]), 16);  // drawn at its shown size
  EXPECT_EQ(static_cast<uint8_t>(drawn[23]), 12);
  EXPECT_NE(Body("001.html").find("<img src=\"images/img3.png\" alt=\"img3.png\"/>"), std::string::npos) << Body("001.html");
  EXPECT_FALSE(PaletteBitmapNo4Bit());  // the switch is put back

  // A metafile cover becomes a JPEG picture.
  TDocPicture* large = EpubPictureOfBytes(*doc_, ikMetafile, EpubMetafileBytes(), 300, 400);
  ASSERT_TRUE(large);
  TDocBuilder cover;
  cover.Par().Pic(*large).End();
  cover.Par("text");
  Use(cover);
  Book();
  EXPECT_EQ(entries_["Ops/images/cover.jpg"].substr(0, 2), "\xFF\xD8");
}

TEST_F(EpubTest, ChapterTitlesReadAsTheHeadingShows) {
  TDocBuilder b;
  TField* link = Hyperlink(u"HYPERLINK \"http://example.org\"");
  // The title is made of what the heading shows: the leading blank is dropped, the dash character
  // becomes U+2014, the link gives its text but not its address, and the tab turns into a blank.
  b.Par().Para(paStyle, Heading(1)).Text(" One").Char(pcEmDash).Open(*link).Text("Two").Close(*link).Tab().Text("\xE9").End();
  b.Par("body");
  b.Par().Para(paStyle, Heading(1)).PageBreak().Text("Next").Char(pcNbHyphen).Text("x").End();
  Use(b);
  Book();
  const std::string ncx = entries_["Ops/toc.ncx"];
  // The expected text goes through EbookXmlText as well, so this test depends on the title's
  // characters and not on how they are escaped.
  EXPECT_NE(ncx.find("<text>" + EbookXmlText(u"One\u2014Two \u00E9") + "</text>"), std::string::npos) << ncx;
  EXPECT_NE(ncx.find("<text>" + EbookXmlText(u"Next\u2011x") + "</text>"), std::string::npos) << ncx;
}

TEST_F(EpubTest, BulletsAndNumberedListsBecomeListElements) {
  auto* bullets = new TAutoList;
  // Format 23 comes out as a bullet list with list-style-type disc, and format 0 further down as a
  // decimal one.
  bullets->Levels[0].NumberFormat = 23;
  bullets->Levels[0].Text = u"\u00B7";
  bullets->Levels[0].CharFormat[caFont] = fonts_->SymbolIndex();
  doc_->Lists.Add(bullets);
  auto* numbers = new TAutoList;
  numbers->Levels[0].NumberFormat = 0;
  // The explicit length is needed because the text begins with a character of code 0. Without it
  // the string would end there and be empty.
  numbers->Levels[0].Text = std::u16string(u"\0.", 2);
  doc_->Lists.Add(numbers);
  TDocBuilder b;
  b.Par("dot one");
  b.Par("dot two");
  b.Par("num one");
  b.Par("num two");
  b.Par("num restarted");
  Use(b);
  const int32_t list[5] = {static_cast<int32_t>(bullets->Handle()), static_cast<int32_t>(bullets->Handle()),
                           static_cast<int32_t>(numbers->Handle()), static_cast<int32_t>(numbers->Handle()),
                           static_cast<int32_t>(numbers->Handle())};
  // The last three paragraphs belong to one list, but its number falls from 2 back to 1. An ol
  // element counts on by itself, so the restart has to close the list and open a new one.
  const int32_t number[5] = {1, 2, 1, 2, 1};
  for (int32_t i = 0; i < 5; ++i) {
    P(i).Format[paList] = list[i];
    P(i).Format[paListLevel] = 0;
  }
  PaginateAll(*doc_);
  // The numbers are set after PaginateAll(), so that nothing it stores in the paragraphs can
  // replace them.
  for (int32_t i = 0; i < 5; ++i) P(i).ListNumber = number[i];
  Book();
  EXPECT_EQ(Body("001.html"),
            "<ul>\r\n<li class=\"li0\">dot one</li>\r\n<li class=\"li0\">dot two</li>\r\n</ul>\r\n"
            "<ol>\r\n<li class=\"li1\">num one</li>\r\n<li class=\"li1\">num two</li>\r\n</ol>\r\n"
            "<ol>\r\n<li class=\"li1\">num restarted</li>\r\n</ol>\r\n");
  const std::string css = entries_["Ops/style.css"];
  EXPECT_NE(css.find(".li0{list-style-type:disc;"), std::string::npos) << css;
  // The class belongs to the list's format and not to the element: the restarted list is a second
  // ol but shares li1 with the first.
  EXPECT_NE(css.find(".li1{list-style-type:decimal;"), std::string::npos) << css;
  EXPECT_NE(css.find("ol,ul{margin:0}"), std::string::npos);
}

TEST_F(EpubTest, TheDocumentComesBackUnchanged) {
  TDocBuilder b;
  b.Par().Para(paStyle, Heading(1)).Text("Title").End();
  b.Par().Text("text ").PageBreak().Text("after the break").End();
  Use(b);
  // The text of each paragraph is copied, because the writer changes the document itself while it
  // works and comparing it with itself afterwards would show nothing.
  std::vector<std::string> before;
  for (int32_t i = 0; i < doc_->ParCount(); ++i)
    before.emplace_back(reinterpret_cast<const char*>(P(i).Text.Data()), static_cast<size_t>(P(i).Text.Count()));
  const int32_t history = doc_->UndoHistory.Count();
  Book();
  // The break started a paragraph, and so a chapter, while the book was written.
  EXPECT_EQ(entries_.count("Ops/002.html"), 1u);
  EXPECT_NE(Body("002.html").find("after the break"), std::string::npos) << Body("002.html");
  EXPECT_EQ(doc_->UndoHistory.Count(), history);
  // Taking the temporary changes back through undo must not leave them behind as steps that the
  // user could redo.
  EXPECT_FALSE(doc_->CanRedo());
  // This has to stop the test when the counts differ, since the loop below uses the same index for
  // the copies.
  ASSERT_EQ(doc_->ParCount(), static_cast<int32_t>(before.size()));
  for (int32_t i = 0; i < doc_->ParCount(); ++i)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(P(i).Text.Data()), static_cast<size_t>(P(i).Text.Count())), before[i]);
}

TEST_F(EpubTest, AFailedWriteStillGivesTheDocumentBack) {
  TDocBuilder b;
  b.Par().Text("text ").PageBreak().Text("after the break").End();
  Use(b);
  const std::string before(reinterpret_cast<const char*>(P(0).Text.Data()), static_cast<size_t>(P(0).Text.Count()));
  const int32_t history = doc_->UndoHistory.Count();
  const char separator = SysLocale().DecimalSeparator;
  // A comma makes a forgotten restore visible: CSS numbers need a full stop, so a writer that
  // switches the separator for its work has to put it back on the failing path too. The setting
  // outlives this test, so the old value is restored right after the check.
  SysLocale().DecimalSeparator = ',';
  EXPECT_FALSE(WriteEbook(*doc_, dir_.Path() + "/missing/folder/book.epub", meta_));
  EXPECT_EQ(SysLocale().DecimalSeparator, ',');
  SysLocale().DecimalSeparator = separator;
  EXPECT_EQ(ZipMimetype(), "");
  // ParCount() includes the paragraphs of the other stories, so these are added to the single
  // paragraph of the body. A break left split would make the sum one too small.
  ASSERT_EQ(doc_->ParCount(), 1 + doc_->StoryCounts[1] + doc_->StoryCounts[2] + doc_->StoryCounts[3]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(P(0).Text.Data()), static_cast<size_t>(P(0).Text.Count())), before);
  EXPECT_EQ(doc_->UndoHistory.Count(), history);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(EpubTest, NotesGoToTheirOwnFileAndLinkBothWays) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("Claim");
  b.Note(p, "Source.");
  p.Text(".").End();
  Use(b);
  Book();
  ASSERT_EQ(entries_.count("Ops/notes.html"), 1u);
  // The two links cross: the reference carries anchor a0 and points to a1 in the notes file, and
  // the note carries a1 and points back to a0. The anchors share one count across both files.
  EXPECT_EQ(Body("001.html"), "<p class=\"p0\">Claim<a id=\"a0\"></a><a href=\"notes.html#a1\">{1}</a>.</p>\r\n");
  EXPECT_EQ(Body("notes.html"), "<p class=\"p0\"><a id=\"a1\"></a><a href=\"001.html#a0\">{1}</a> Source.</p>\r\n");
  EXPECT_NE(entries_["Ops/content.opf"].find("<itemref idref=\"idnotes\"/>"), std::string::npos);

  // The fixture switches the braces on. Without them just the number's text changes, and the
  // anchors and targets stay the same.
  Options().LoadSave.EbookEncloseNoteRef = false;
  Book();
  EXPECT_EQ(Body("001.html"), "<p class=\"p0\">Claim<a id=\"a0\"></a><a href=\"notes.html#a1\">1</a>.</p>\r\n");
}

TEST_F(EpubTest, TheGuideNamesTheTableOfContentsAndTheStart) {
  TField* toc = Field(kFieldToc, u"TOC \\o");
  // The bookmark's name makes it the "Beginning" entry of the guide, while the entry for the
  // contents comes from the TOC field. Neither place is a heading's navigation point, so each gets
  // an anchor of its own, a0 and a1.
  TField* start = Bookmark("start");
  TDocBuilder b;
  b.Par().Open(*toc).Text("Contents").Close(*toc).End();
  b.Par().Para(paStyle, Heading(1)).PageBreak().Open(*start).Text("Begin").Close(*start).End();
  Use(b);
  Book();
  const std::string opf = entries_["Ops/content.opf"];
  EXPECT_NE(opf.find("<reference type=\"toc\" title=\"Table of Contents\" href=\"001.html#a0\"/>"
                     "<reference type=\"text\" title=\"Beginning\" href=\"002.html#a1\"/>"),
            std::string::npos)
      << opf;
  EXPECT_NE(Body("001.html").find("<a id=\"a0\"></a>Contents"), std::string::npos) << Body("001.html");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(EpubTest, RunsOtherThanTheLevelsBaseGetCharacterClasses) {
  TDocBuilder b;
  // The plain format covers far more characters than the bold one. It becomes the base that the
  // paragraph's class describes, and just the word "bold" needs a span.
  b.Par().Text("plain text, mostly plain ").Set(caBold, 1).Text("bold").End();
  b.Par().Set(caSmallCaps, 1).Text("Ab").End();
  b.Par().Text("  two  blanks").End();
  Use(b);
  Book();
  const std::string css = entries_["Ops/style.css"];
  const std::string body = Body("001.html");
  // The classes are numbered by the level's frequency list; find the bold one by its rule.
  const size_t bold = css.find("{font-weight:bold;}");
  // Without the rule there is no position to search back from. The class name lies between the
  // last ".t" before the rule and its brace, so ".t1{" would give "t1".
  ASSERT_NE(bold, std::string::npos) << css;
  const std::string name = css.substr(css.rfind(".t", bold) + 1, bold - css.rfind(".t", bold) - 1);
  EXPECT_NE(body.find("plain text, mostly plain <span class=\"" + name + "\">bold</span></p>"), std::string::npos) << body;
  // Small caps: the lower-case part in upper case at 80 percent.
  EXPECT_NE(css.find("{font-size:.792em;}"), std::string::npos) << css;  // 80 percent of 12 points in whole half-points
  EXPECT_NE(body.find(">A<span class=\"t"), std::string::npos) << body;
  EXPECT_NE(body.find("\">B</span></p>"), std::string::npos) << body;
  // Leading blanks and runs of blanks keep their width.
  EXPECT_NE(body.find("<p class=\"p0\">&#160;&#160;two&#160; blanks</p>"), std::string::npos) << body;
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(EpubTest, SymbolFontCharactersBecomeGlyphPicturesWrittenOnce) {
  RegisterPictureFormats();
  const int32_t symbol = fonts_->SymbolIndex();
  TDocBuilder b;
  b.Par().Text("a ").Set(caFont, symbol).Text("JJK").Set(caFont, DefaultCharFormat()[caFont]).Text(" b").End();
  Use(b);
  Book();
  // "JJK" needs two files for three characters: both J refer to img1.png, and K gets img2.png. The
  // tags follow each other without a blank, as the characters do in the text.
  EXPECT_NE(Body("001.html").find("<img src=\"images/img1.png\" alt=\"img1.png\"/><img src=\"images/img1.png\" alt=\"img1.png\"/>"
                                  "<img src=\"images/img2.png\" alt=\"img2.png\"/>"),
            std::string::npos)
      << Body("001.html");
  EXPECT_EQ(entries_["Ops/images/img1.png"].substr(1, 3), "PNG");
  EXPECT_EQ(Count(entries_["Ops/content.opf"], "image/png"), 2u);
  EXPECT_FALSE(PaletteBitmapNo4Bit());  // put back
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(EpubTest, ATableStaysWholeWithItsCellClasses) {
  TDocBuilder b;
  b.Par("before");
  RowBorders(b.Row(0, {1440, 2880}, {{"a"}, {"b"}}), 20);
  b.Row(0, {1440, 2880}, {{"c"}, {"d"}});
  b.Par("after");
  // The heading style is set after Use(), as it goes straight into the document's paragraph and
  // not through the builder.
  Use(b);
  // A heading in the second row's cell does not cut the table.
  for (int32_t i = 0; i < doc_->ParCount(); ++i)
    if (P(i).Length() == 2 && P(i).Text.Count() > 0 && P(i).Text.Data()[0] == 'c') P(i).Format[paStyle] = Heading(1);
  Book();
  EXPECT_EQ(entries_.count("Ops/002.html"), 0u);
  const std::string body = Body("001.html");
  EXPECT_EQ(Count(body, "<table style=\"border-spacing:0;border-collapse:collapse\">"), 1u) << body;
  EXPECT_EQ(Count(body, "<td valign=\"top\" class=\"td"), 4u) << body;
  // The cell's text is still written as a heading element; the heading just does not start a
  // chapter inside the table.
  EXPECT_NE(body.find(">c</h1>"), std::string::npos) << body;
  const std::string css = entries_["Ops/style.css"];
  EXPECT_NE(css.find(".td0{padding-left:"), std::string::npos) << css;
  EXPECT_NE(css.find("border-left:solid;"), std::string::npos) << css;
  EXPECT_NE(css.find(".td1{padding-left:"), std::string::npos) << css;  // the rows without borders
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(EpubTest, AFitToPagePictureInsideTextGetsAChapterOfItsOwn) {
  RegisterPictureFormats();
  auto* picture = new TDocPicture(doc_.get());
  picture->Image().Kind = ikPng;
  const std::string png = TTestPng::Solid(2, 3, 0x00FF00);
  ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
  picture->Format.Width = 2 * 15;
  picture->Format.Height = 3 * 15;
  // With this flag the picture takes a page for itself, so one paragraph is spread over three
  // chapters: the text before it stays in the first, the picture fills the second and the rest
  // opens the third.
  picture->Format.FitToPage = 1;
  doc_->AddObject(picture);
  TDocBuilder b;
  b.Par("first");
  b.Par().Text("before ").Pic(*picture).Text(" after").End();
  Use(b);
  Book();
  EXPECT_EQ(Body("002.html"), "<p class=\"p0\"><img src=\"images/img1.png\" style=\"height:100%;max-width:100%\" alt=\"img1.png\"/></p>\r\n")
      << Body("002.html");
  EXPECT_EQ(Body("003.html"), "<p class=\"p0\">&#160;after</p>\r\n");  // a leading blank keeps its width
  // The document itself has its two body paragraphs again, so the splitting around the picture
  // lasted no longer than the writing.
  EXPECT_EQ(doc_->ParCount(), 2 + doc_->StoryCounts[1] + doc_->StoryCounts[2] + doc_->StoryCounts[3]);
}

}  // namespace
}  // namespace qv::test
