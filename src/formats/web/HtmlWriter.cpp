// The page frame, the head and the page's default formats of the web-page writer, and the
// conversions of formats to CSS that the body shares.
#include "formats/web/HtmlWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/layout/Pagination.h"
#include "document/model/FontManager.h"
#include "document/model/FrequencyList.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/SysLocale.h"
#include "foundation/Version.h"

namespace qv {

namespace {

// Sets the process-wide decimal separator to "." and puts the previous one back on every
// way out.
class THtmlDecimalPointScope {
 public:
  // The old separator is saved in the initializer, before the body overwrites it. CSS numbers need
  // a point: "12,5pt" would be an invalid length.
  THtmlDecimalPointScope() : saved_(SysLocale().DecimalSeparator) { SysLocale().DecimalSeparator = '.'; }
  ~THtmlDecimalPointScope() { SysLocale().DecimalSeparator = saved_; }
  // A copy would restore the separator a second time, possibly while the original scope is still
  // in use.
  THtmlDecimalPointScope(const THtmlDecimalPointScope&) = delete;
  THtmlDecimalPointScope& operator=(const THtmlDecimalPointScope&) = delete;

 private:
  char saved_;
};

// A font name as CSS can hold it in a style sheet and in a style attribute: characters that
// would end the declaration, the rule or the element are left out.
std::string HtmlCssFontName(const std::string& name) {
  std::string out;
  for (char c : SystemTextToUtf8(name)) {
    // The unsigned cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative
    // and fail the control character test. All the dropped characters are ASCII, so a multi-byte
    // character is never cut apart.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || c == '"' || c == '\'' || c == ';' || c == '{' || c == '}' || c == '<' ||
        c == '>' || c == '\\' || c == '&')
      continue;
    out.push_back(c);
  }
  return out;
}

// Two font indexes can stand for one face, so different indexes are compared by face id. kMixed is
// no index and has to be ruled out before the lookup.
bool HtmlSameFace(int32_t a, int32_t b) {
  if (a == b) return true;
  if (a == kMixed || b == kMixed) return false;
  return FontIndexInfo().FaceId(a) == FontIndexInfo().FaceId(b);
}

}  // namespace

THtmlWriter::THtmlWriter(TWriteContext& context) : Context(context), Doc(context.Doc) {}

THtmlWriter::~THtmlWriter() = default;

void THtmlWriter::Write(std::string_view bytes) {
  if (!bytes.empty()) WriteOutputBytes(Context, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void THtmlWriter::WriteAttributeText(std::u16string_view text) {
  Write(HtmlAttributeEscape(WideToUtf8(text)));
}

// Returns a copy of the format in which the spacings come from the paragraph's layout values, so
// the document must be paginated before this is called. A story's first paragraph with a space
// before of -20 gets 0 instead.
TParFormat THtmlWriter::ResolvedParFormat(int32_t par) const {
  const TPar& p = *Doc.Par(par);
  TParFormat format = p.Format;
  const int32_t story = Doc.StoryOfParagraph(par);
  if (story < kStoryCount && par == Doc.StoryFirstParagraph(story) && format[paSpaceBefore] == -20) {
    format[paSpaceBefore] = 0;
  } else {
    format[paSpaceBefore] = p.LayoutValues[lvSpaceBefore];
    format[paSpaceAfter] = p.LayoutValues[lvSpaceAfter];
  }
  return format;
}

// Finds the background behind the paragraph and returns the colour that contrasts with it. The
// order is cell shading, row shading, page background, and finally 0 if none is set. Colours other
// than kAutoColor come back unchanged.
int32_t THtmlWriter::ResolveAutoTextColor(int32_t color, int32_t par) const {
  if (color != kAutoColor) return color;
  if (par >= 0 && par < Doc.ParCount() && IsTableParagraph(Doc, par)) {
    if (const TTableRow* row = GetRowFormat(Doc, par)) {
      const int32_t cell = GetCellIndex(Doc, par);
      int32_t shading = kAutoColor;
      // The index is checked against the row's count and the array's capacity before the cell is
      // read.
      if (cell >= 0 && cell < row->CellCount && cell < kMaxCells)
        shading = row->Cells[static_cast<size_t>(cell)].BackColor;
      if (shading == kAutoColor || shading == kMixed) shading = row->BackColor;
      if (shading != kAutoColor && shading != kMixed)
        return static_cast<int32_t>(ContrastColor(0, static_cast<TColorRef>(shading)));
    }
  }
  // BackgroundColor is kMixed when the page has none, as in copy mode.
  if (BackgroundColor != kMixed)
    return static_cast<int32_t>(ContrastColor(0, static_cast<TColorRef>(BackgroundColor)));
  return 0;
}

// Values equal to kMixed are left out, so the caller controls what is written by clearing entries.
// The final semicolon is removed; a caller that appends more declarations has to add it back, as
// CollectDefaults does.
std::string THtmlWriter::ParFormatToCss(const TParFormat& f) const {
  std::string out;
  auto length = [&](const char* name, int32_t twips) {
    out += name;
    out += TwipsToCssPt(twips);
    out += ';';
  };
  if (f[paFirstIndent] != kMixed) length("text-indent:", f[paFirstIndent]);
  if (f[paLeftIndent] != kMixed) length("margin-left:", f[paLeftIndent]);
  if (f[paLineSpacing] != kMixed) {
    const int32_t spacing = f[paLineSpacing];
    // The spacing has three forms. A multiple is counted in 240ths of a line, so 360 gives 1.5. A
    // negative value is a fixed height, so -300 twips gives 15 points. Zero or a positive value
    // that is no multiple becomes a plain line height of 1.
    if (IsOn(f[paMultiple])) {
      out += "line-height:" + CssNumber(spacing / 240.0) + ";";
    } else if (spacing < 0) {
      length("line-height:", spacing == INT32_MIN + 1 ? INT32_MAX : -spacing);
    } else {
      out += "line-height:1;";
    }
  }
  if (f[paRightIndent] != kMixed) length("margin-right:", f[paRightIndent]);
  // The range check also guards the index into kHtmlAlignNames.
  if (f[paAlignment] != kMixed && f[paAlignment] >= 0 && f[paAlignment] <= 3) {
    out += "text-align:";
    out += kHtmlAlignNames[f[paAlignment]];
    out += ';';
  }
  if (f[paPageBreakBefore] != kMixed)
    out += f[paPageBreakBefore] != 0 ? "page-break-before: always;" : "page-break-before: auto;";
  if (f[paSpaceBefore] != kMixed) length("margin-top:", f[paSpaceBefore]);
  if (f[paSpaceAfter] != kMixed) length("margin-bottom:", f[paSpaceAfter]);
  if (!out.empty()) out.pop_back();
  return out;
}

// Has two forms. For a style sheet, open receives bare declarations and close stays empty. For
// running text, open receives a span and tags, and close the matching end tags. In both, kMixed
// means that nothing is said about the attribute.
void THtmlWriter::CharFormatToHtml(const TCharFormat& format, bool styleSheet, std::string& open,
                                   std::string& close) const {
  TCharFormat f = format;
  // Shadow has no CSS of its own here and is shown as bold. Shadow switched off with bold unstated
  // writes normal weight, which undoes the bold that an inherited shadow would have given.
  if (f[caShadow] == 1) f[caBold] = 1;
  else if (f[caShadow] == 0 && f[caBold] == kMixed) f[caBold] = 0;
  if (f[caEmboss] == 1 || f[caEngrave] == 1) f[caColor] = kAutoColor;

  std::string css;
  if (f[caFont] != kMixed) {
    css += "font-family:";
    if (const TFontManager* fonts = FontManager()) css += HtmlCssFontName(fonts->FontDisplayName(f[caFont]));
    css += ';';
  }
  // Sizes are held in half points: 24 gives 12pt.
  if (f[caSize] != kMixed) css += "font-size:" + CssNumber(f[caSize] / 2.0) + "pt;";
  // Switching an attribute off needs CSS in both forms, since no tag expresses "not bold".
  // Switching it on in running text is left to the b tag below; italic follows the same pattern.
  if (f[caBold] != kMixed) {
    if (f[caBold] == 0) css += "font-weight:normal;";
    else if (styleSheet) css += "font-weight:bold;";
  }
  if (f[caItalic] != kMixed) {
    if (f[caItalic] == 0) css += "font-style:normal;";
    else if (styleSheet) css += "font-style:italic;";
  }
  if (f[caSmallCaps] != kMixed)
    css += f[caSmallCaps] != 0 ? "font-variant:small-caps;" : "font-variant:normal;";
  if (f[caAllCaps] != kMixed)
    css += f[caAllCaps] != 0 ? "text-transform:uppercase;" : "text-transform:none;";
  if (f[caColor] != kMixed) css += "color:" + HtmlColorName(f[caColor]) + ";";
  if (f[caHighlight] != kMixed) css += "background:" + HtmlColorName(f[caHighlight]) + ";";
  if (f[caScript] != kMixed) {
    if (styleSheet)
      css += f[caScript] == 0 ? "vertical-align:baseline;"
                              : (f[caScript] == 1 ? "vertical-align:super;" : "vertical-align:sub;");
    else if (f[caScript] == 0)
      css += "vertical-align:baseline;";
  }
  if (f[caSpacing] != kMixed) css += "letter-spacing:" + TwipsToCssPt(f[caSpacing]) + ";";
  // The offset is multiplied by 20 to get twips, in 64 bits and then clamped, so that a large
  // value cannot overflow. An offset of 3 becomes 60 twips, or 3pt. In running text a non-zero
  // offset is left to the sup or sub tag at the end.
  if (f[caVertOffset] != kMixed) {
    if (f[caVertOffset] == 0)
      css += "vertical-align:baseline;";
    else if (styleSheet)
      css += "vertical-align:" + TwipsToCssPt(static_cast<int32_t>(
                                     std::clamp<int64_t>(int64_t{f[caVertOffset]} * 20, INT32_MIN + 1, INT32_MAX))) + ";";
  }
  if (!css.empty()) css.pop_back();

  open.clear();
  close.clear();
  if (styleSheet) {
    open = css;
    return;
  }
  if (!css.empty()) {
    open = "<span style=\"" + HtmlAttributeEscape(css) + "\">";
    close = "</span>";
  }
  // The end tag is put in front of those already collected, so elements close in reverse order:
  // opening a span, b and i gives i, b and span on closing.
  auto tag = [&](const char* name) {
    open += '<';
    open += name;
    open += '>';
    close.insert(0, std::string("</") + name + ">");
  };
  if (IsOn(f[caBold])) tag("b");
  if (IsOn(f[caItalic])) tag("i");
  if (IsOn(f[caStrike])) tag("s");
  if (IsOn(f[caDoubleStrike])) tag("s");
  if (IsOn(f[caUnderline])) tag("u");
  if (IsOn(f[caScript])) {
    if (f[caScript] == 1) tag("sup");
    else if (f[caScript] == 2) tag("sub");
    // The size is in half points, so the factor 0.4 means 80 percent: 24 half points are 12pt and
    // give 9.6pt. A run without a size of its own uses the page's size, so CollectDefaults must
    // have filled PageCharFormat before running text is converted.
    const int32_t size = f[caSize] != kMixed ? f[caSize] : PageCharFormat[caSize];
    open += "<span style=\"font-size:" + CssNumber(0.4 * size) + "pt;\">";
    close.insert(0, "</span>");
  }
  if (IsOn(f[caVertOffset])) tag(f[caVertOffset] > 0 ? "sup" : "sub");
}

// Walks all stories from main text to endnotes and takes the most frequent paragraph and character
// formats as the page's defaults, which become the rule for p. Needs the layout values and
// BackgroundColor to be set already, because both spacings and automatic colours are resolved
// before counting.
void THtmlWriter::CollectDefaults() {
  // Every entry's number is its place in the field index; note references numbered
  // automatically are numbered per kind in text order.
  UpdateFieldIndex(Doc);
  for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i)
    if (auto* field = static_cast<TField*>(Doc.FieldEntries.Get(i))) field->ReaderNumber = i;

  // Paragraph formats are counted once per paragraph, character formats by the length of the text
  // they cover, so a long plain passage outweighs many short formatted runs.
  TFrequencyMemList parFormats(static_cast<int32_t>(sizeof(TParFormat)));
  TFrequencyMemList charFormats(static_cast<int32_t>(sizeof(TCharFormat)));
  int32_t noteNumbers[2] = {0, 0};
  for (int32_t story = stMain; story <= stEndnotes; ++story) {
    const int32_t last = Doc.StoryLastParagraph(story);
    for (int32_t p = Doc.StoryFirstParagraph(story); p <= last; ++p) {
      const TParFormat parFormat = ResolvedParFormat(p);
      parFormats.Use(parFormat.data(), 1);
      const TPar& par = *Doc.Par(p);
      // Attributes do not carry over between paragraphs: each starts from the default format, with
      // the automatic colour resolved for its own place.
      TCharFormat current = DefaultCharFormat();
      current[caColor] = ResolveAutoTextColor(current[caColor], p);
      int32_t pending = 0;
      const uint8_t* d = par.Text.Data();
      const int32_t n = par.Text.Count();
      int32_t off = 0;
      while (off < n) {
        // A non-zero byte is text; a zero byte starts a tag of kTagSize bytes with the code in its
        // second byte. A tag cut off by the end of the text stops the walk.
        if (d[off] != 0) {
          const int32_t run = TextRunLength(d + off, n - off);
          pending += run;
          off += run;
          continue;
        }
        if (off + kTagSize > n) break;
        const uint8_t code = d[off + 1];
        const int32_t value = static_cast<int32_t>(TagValue(d + off));
        off += kTagSize;
        if (code <= tcLastAttr) {
          // The text gathered so far belongs to the format before this tag, so it is counted
          // before current changes. Ten units, a bold tag and five units count 10 for plain and 5
          // for bold.
          if (pending > 0) charFormats.Use(current.data(), pending);
          pending = 0;
          if (code == caColor) current[caColor] = ResolveAutoTextColor(value, p);
          else if (code == caFont) {
            // Keeping the old index for the same face stops one font from being counted as two
            // formats.
            if (!HtmlSameFace(current[caFont], value)) current[caFont] = value;
          } else current[code] = value;
        } else if (code >= tcSpecial && code <= tcObject) {
          // A special character or object counts as one unit of text.
          ++pending;
        } else if (code == tcFieldStart) {
          TField* field = HandleTo<TField>(static_cast<uint32_t>(value));
          if (field && field->EntryType == etNoteReference && field->Automatic) {
            const TField* text = field->NoteTextField();
            // Footnotes and endnotes have separate counters; a reference whose note text is not
            // found counts as a footnote.
            const int kind = text && text->IsEndnote ? 1 : 0;
            field->WriterNoteNumber = ++noteNumbers[kind];
          }
        }
      }
      // No tag follows the last run, so it is counted here.
      charFormats.Use(current.data(), pending);
    }
  }

  PageParFormat = DefaultParFormat();
  if (parFormats.MostFrequent() >= 0)
    std::memcpy(PageParFormat.data(), parFormats.Record(parFormats.MostFrequent()), sizeof(TParFormat));
  if (PageParFormat[paSpaceBefore] == -20) PageParFormat[paSpaceBefore] = 0;
  if (PageParFormat[paSpaceAfter] == -20) PageParFormat[paSpaceAfter] = 0;
  TParFormat parPart = PageParFormat;
  // Clearing turns values equal to the defaults into kMixed, which keeps them out of the rule. The
  // two spacings are put back because browsers give p margins of their own, which would apply if
  // the rule were silent.
  ClearParFormatDefaults(parPart, DefaultParFormat());
  if (parPart[paSpaceBefore] == kMixed) parPart[paSpaceBefore] = PageParFormat[paSpaceBefore];
  if (parPart[paSpaceAfter] == kMixed) parPart[paSpaceAfter] = PageParFormat[paSpaceAfter];
  const std::string parCss = ParFormatToCss(parPart);

  PageCharFormat = DefaultCharFormat();
  if (charFormats.MostFrequent() >= 0)
    std::memcpy(PageCharFormat.data(), charFormats.Record(charFormats.MostFrequent()), sizeof(TCharFormat));
  // The style sheet form writes no underline or strike, so the page's defaults must not claim them
  // even when the most frequent format has them.
  PageCharFormat[caUnderline] = 0;
  PageCharFormat[caStrike] = 0;
  PageCharFormat[caDoubleStrike] = 0;
  PageCharFormat[caHighlight] = kAutoColor;
  TCharFormat charPart = PageCharFormat;
  ClearCharFormatDefaults(charPart, DefaultCharFormat());
  // Font and size are always stated, as the reader's browser would otherwise use its own. The
  // colour is put back only with smart colours and a page background.
  if (charPart[caFont] == kMixed) charPart[caFont] = DefaultCharFormat()[caFont];
  if (charPart[caSize] == kMixed) charPart[caSize] = DefaultCharFormat()[caSize];
  if (charPart[caColor] == kMixed && SmartColors_ && BackgroundColor != kMixed)
    charPart[caColor] = PageCharFormat[caColor];
  std::string charCss, unused;
  CharFormatToHtml(charPart, true, charCss, unused);

  PageRule = parCss;
  if (!parCss.empty()) PageRule += ';';
  PageRule += charCss;
}

// Relies on PageRule, so CollectDefaults has to run first. The document's details are converted
// from the system code page to UTF-8 to match the declared charset, and empty ones are left out.
void THtmlWriter::WriteHead() {
  Write("<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
        "<meta name=Generator content=\"");
  Write(kProgramName);
  Write(" ");
  Write(kProgramVersion);
  Write(", ");
  Write(kProgramWebAddress);
  Write("\">\r\n");
  const TSaveAsWeb_Info& info = Doc.WebPage.Info;
  if (!info.Title.empty()) {
    Write("<title>");
    Write(HtmlEscapeToUtf8(AnsiToWideInCodePage(info.Title, SysLocale().CodePage)));
    Write("</title>\r\n");
  }
  if (!info.Author.empty()) {
    Write("<meta name=\"Author\" content=\"");
    WriteAttributeText(AnsiToWideInCodePage(info.Author, SysLocale().CodePage));
    Write("\">\r\n");
  }
  if (!info.Keywords.empty()) {
    Write("<meta name=\"keywords\" content=\"");
    WriteAttributeText(AnsiToWideInCodePage(info.Keywords, SysLocale().CodePage));
    Write("\">\r\n");
  }
  if (!PageRule.empty()) {
    Write("<style>p{");
    Write(PageRule);
    Write("}</style>\r\n");
  }
  Write("</head>\r\n\r\n");
}

void THtmlWriter::WritePage() {
  // 1. Tab widths and list labels come from the laid-out lines.
  PaginateAll(Doc);
  CopyMode = CommandManager().HasFlag(cmfClipboardCopy);
  const TSaveAsWebOptions& web = Options().SaveAsWeb;
  // Must be set before CollectDefaults, which picks automatic text colours against it. A copy to
  // the clipboard has neither background colour nor picture, and kMixed stands for that.
  BackgroundColor = CopyMode ? kMixed : web.BkClr;
  SmartColors_ = !CopyMode && Options().Colors.SmrtClrs;
  const std::string backgroundPicture = CopyMode ? std::string() : web.BkImg;
  PageFolder = ExtractFilePathPart(Doc.FileName);
  PicturesFolder = Doc.WebPage.PicturesFolder;

  // 3.
  CollectDefaults();
  // 4-5.
  Write("<html>\r\n\r\n");
  WriteHead();
  // 6-7.
  Write("<body");
  if (BackgroundColor != kMixed) {
    Write(" bgcolor=");
    Write(HtmlColorName(BackgroundColor));
  }
  if (!backgroundPicture.empty() && FileExistsPlain(backgroundPicture)) {
    // The first entry of PictureNames is the background picture's name relative to the page
    // folder.
    const std::string name = Doc.WebPage.PictureNames.empty() ? std::string() : Doc.WebPage.PictureNames[0];
    // PictureFilesFolder may set PageFolder to a temporary folder, so it has to be called before
    // PageFolder is used in the lines below.
    if (!name.empty() && !PictureFilesFolder().empty()) {
      ForceFolders(PageFolder + LocalPath(PicturesFolder));
      std::error_code error;
      // The overload with an error code does not throw for a failed copy, so the rest of the page
      // is still written.
      std::filesystem::copy_file(backgroundPicture, PageFolder + LocalPath(name),
                                 std::filesystem::copy_options::overwrite_existing, error);
      Write(" background=\"");
      Write(HtmlAttributeEscape(PathToUrl(SystemTextToUtf8(name), ukFilePath)));
      Write("\"");
    }
  }
  Write(">\r\n");
  // 8-10.
  if (CopyMode) Write("<!--StartFragment-->\r\n\r\n");
  // In copy mode the body stands between the two fragment markers, which tell the program pasting
  // it which part of the page is the content.
  WriteBody();
  if (CopyMode) Write("\r\n<!--EndFragment-->\r\n");
  // 11-12.
  Write("</body>\r\n\r\n</html>");
  // Output that does not go to memory may still have its last bytes in the buffer.
  if (!Context.ToMemory()) FlushOutputBuffer(Context);
}

// Turns both kinds of slash into the one PageFolder uses, or "/" when there is no folder, so that
// the result can be appended to it.
std::string THtmlWriter::LocalPath(const std::string& relative) const {
  std::string out = relative;
  const char separator = PathSeparatorOf(PageFolder.empty() ? std::string("/") : PageFolder);
  for (char& c : out)
    if (c == '\\' || c == '/') c = separator;
  return out;
}

// Creates a temporary folder on first use if the page has no folder. The flag limits this to one
// attempt; after a failure the result stays empty, and callers have to check for that.
const std::string& THtmlWriter::PictureFilesFolder() {
  if (PageFolder.empty() && !PictureFolderTried_) {
    PictureFolderTried_ = true;
    const std::string folder = NewTempSubfolder();
    if (!folder.empty()) PageFolder = folder + "/";
  }
  return PageFolder;
}

int32_t WriteHtml(TWriteContext& context) {
  // 2 and 13: the separator is put back, the glyphs and buffers freed on every way out.
  THtmlDecimalPointScope decimalPoint;
  // No exception leaves this function: failures become 2 and success 0. The writer lives inside
  // the try block, so it is destroyed before the decimal separator is restored.
  try {
    THtmlWriter writer(context);
    writer.WritePage();
    return 0;
  } catch (...) {
    return 2;
  }
}

void InstallHtmlWriter() {
  // Registers WriteHtml as the writer to call; until this has run, the function is not hooked up
  // from here.
  SetHtmlWriter(&WriteHtml);
}

}  // namespace qv
