// The body of the web page: the stories' paragraphs with their runs, list labels, special
// characters, tabs, links, anchors, note numbers, horizontal rules, pictures and symbol
// glyphs.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/content/Hyperlinks.h"
#include "document/layout/Lines.h"
#include "document/model/DocPictures.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/web/HtmlWriter.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/ColorReduce.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/NumUtils.h"
#include "foundation/SysLocale.h"
#include "foundation/Urls.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

// What one paragraph's walk keeps.
struct THtmlWriter::TParState {
  TPar* Par = nullptr;
  std::string Pending;       // escaped text and inline markup waiting for its formatting
  TField* Link = nullptr;    // the field whose "a" element is open
  TField* Symbol = nullptr;  // the open SYMBOL field
  // Moves on by one for a text byte and for a tag that stands for a character. Attribute tags and
  // field marks leave it where it is.
  int32_t Position = 0;      // index into the code bytes
  int32_t LabelLength = 0;   // positions of an inserted list label (0: none)
  // Set together with LabelLength. Positions below LabelLength are measured on this paragraph's
  // lines.
  TPar* Label = nullptr;
  bool InNoteNumber = false;  // inside a note's number field, which writes the number
};

namespace {

// A range test: every code numbered from pcParMark to pcPageBreak counts, so it depends on how
// those codes are ordered.
bool HtmlIsLineStartCode(uint8_t code) { return code >= pcParMark && code <= pcPageBreak; }

std::string HtmlWideToSystem(const std::u16string& text) {
  return WideToAnsiInCodePage(text, SysLocale().CodePage);
}

// An id or href fragment from a bookmark name: through the system code page, so that an
// anchor and the links to it are spelt alike.
std::string HtmlBookmarkId(const std::u16string& name) {
  return SystemTextToUtf8(HtmlWideToSystem(name));
}

bool HtmlStartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A leading slash of either kind or a drive letter with its colon is enough. An empty path is not
// absolute.
bool HtmlIsAbsolutePath(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Puts a list paragraph's own text stream, codes and flags back, also when an exception
// ends its writing.
class THtmlLabelGuard {
 public:
  // Must be built before the label goes into the paragraph, since what it copies here is what the
  // destructor brings back.
  explicit THtmlLabelGuard(TPar& par) : par_(par), flags_(par.Flags) {
    text_.Assign(par.Text);
    codes_.Assign(par.Codes);
  }
  ~THtmlLabelGuard() {
    // Swapping leaves the streams with the label in the guard's own members, which end with it.
    par_.Text.Swap(text_);
    par_.Codes.Swap(codes_);
    // Brings back pfNormalized as it was too, which WriteParagraph clears after inserting the
    // label.
    par_.Flags = flags_;
  }
  THtmlLabelGuard(const THtmlLabelGuard&) = delete;
  THtmlLabelGuard& operator=(const THtmlLabelGuard&) = delete;

 private:
  TPar& par_;
  TMemory text_;
  TMemory codes_;
  uint16_t flags_;
};

}  // namespace

// ---- Stories and paragraphs ----

void THtmlWriter::WriteBody() {
  // The main text comes first and the stories numbered up to stEndnotes follow. A story without
  // paragraphs is skipped together with its separating rule.
  for (int32_t story = stMain; story <= stEndnotes; ++story) {
    const int32_t first = Doc.StoryFirstParagraph(story);
    const int32_t last = Doc.StoryLastParagraph(story);
    if (last < first) continue;
    CurrentStory = story;
    FirstParOfStory_ = first;
    if (story != stMain) Write("<p>&nbsp;</p>\r\n<hr align=left size=1 width=\"33%\">\r\n");
    CurrentPar = first;
    while (CurrentPar <= last) {
      // WriteParagraphs leaves CurrentPar one past the last paragraph it wrote. The start is kept
      // to notice a step that did not move on.
      const int32_t before = CurrentPar;
      if (IsTableParagraph(Doc, CurrentPar)) {
        WriteTable();
      } else {
        // Takes in the paragraphs up to the next table or the story's end, so that one call writes
        // the whole stretch.
        int32_t end = CurrentPar;
        while (end < last && !IsTableParagraph(Doc, end + 1)) ++end;
        WriteParagraphs(end);
      }
      if (CurrentPar <= before) CurrentPar = before + 1;  // never stands still
    }
  }
}

// CurrentPar is the cursor: writing starts there, "last" is included, and the cursor ends at last
// + 1. Nothing is written when it is already past "last".
void THtmlWriter::WriteParagraphs(int32_t last) {
  last = std::min(last, Doc.ParCount() - 1);
  while (CurrentPar <= last) {
    WriteParagraph();
    ++CurrentPar;
    ++Context.ParagraphsWritten;
  }
}

// Opens the element, puts a list label in front of the text for the time of the walk, lets
// WalkStream write the runs, then flushes what is left and closes. CurrentPar must already name
// the paragraph, as colour resolving and the note lookup use it.
void THtmlWriter::WriteParagraph() {
  TPar& par = *Doc.Par(CurrentPar);
  // FieldMark sets this at the start of a contents field and does not clear it at the field's end,
  // so it holds until the next paragraph begins.
  InToc_ = false;
  TParState state;
  state.Par = &par;
  par.Normalize();

  // 2. The paragraph's differences from the page's paragraph format.
  TParFormat parFormat = ResolvedParFormat(CurrentPar);
  ClearParFormatDefaults(parFormat, PageParFormat);
  const std::string css = ParFormatToCss(parFormat);
  if (css.empty()) Write("<p>");
  else Write("<p style=\"" + HtmlAttributeEscape(css) + "\">");

  // 3. A list label becomes text of the paragraph while it is written.
  const bool inList = par.Format[paList] != 0 && par.Format[paList] != kMixed;
  // Declared outside the block so that the label stays in the paragraph through the whole walk.
  // The reset further down, or an exception, takes it out again.
  std::unique_ptr<THtmlLabelGuard> labelGuard;
  if (inList && par.LabelPar && par.LabelPar->Length() > 0) {
    TPar& label = *par.LabelPar;
    // WriteTab asks these lines for tab widths while the stream also holds the label, so the
    // widths are brought up to date while text and lines still agree.
    for (int32_t i = 0; i < par.LineCount(); ++i) LineOf(par, i)->UpdateScreenWidths();
    TCharFormat start;
    {
      TFlagScope flags(Doc);
      // The flag scope ends with this block, so the flag is set for the one format lookup.
      flags.On(dfPlainCharFormat);
      start = CharFormatAtOffset(Doc, CurrentPar, 0);
    }
    labelGuard = std::make_unique<THtmlLabelGuard>(par);
    TMemory prefix;
    prefix.AppendMemory(label.Text);
    // An attribute stays in force until the next tag changes it. Without a full set of tags behind
    // the label, a bold label would make the paragraph's own text bold as well.
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      AppendTag(prefix, static_cast<uint8_t>(a), static_cast<uint32_t>(start[static_cast<size_t>(a)]));
    par.Text.InsertBytes(prefix.Data(), 0, prefix.Count());
    // Text and codes must grow together, or Position would point at the wrong code. The attribute
    // tags added above take no position, so the label's own codes are enough.
    par.Codes.InsertBytes(label.Codes.Data(), 0, label.Codes.Count());
    // The streams have just changed, so the mark that they are normalized no longer holds and must
    // go before Normalize is called again.
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
    par.Normalize();
    state.Label = &label;
    // With a label of 3 codes, positions 0 to 2 belong to the label and position 3 is the
    // paragraph's own first character, which WriteTab counts as 0 again.
    state.LabelLength = label.Codes.Count();
  }

  // 4-5.
  Current_ = DefaultCharFormat();
  // Current_ holds resolved colours throughout; ApplyAttribute does the same for a colour tag.
  Current_[caColor] = ResolveAutoTextColor(Current_[caColor], CurrentPar);
  // Stays in force until a font tag names a font whose character set is not the symbol one.
  CodePage_ = DefaultCodePage;
  WalkStream(state);
  // 6.
  labelGuard.reset();
  // 7.
  FlushRun(state);
  // A link whose end mark lies in a later paragraph ends here, as the element may not reach past
  // its paragraph. The later end mark finds no open link and writes no second end tag.
  if (state.Link) Write("</a>");
  // 8. An empty paragraph keeps its height with a blank in the format of its mark.
  if (par.Length() == 1 && !inList) {
    TCharFormat mark = CharFormatAtOffset(Doc, CurrentPar, 0);
    mark[caColor] = ResolveAutoTextColor(mark[caColor], CurrentPar);
    ClearCharFormatDefaults(mark, PageCharFormat);
    // Takes the underline out, so that the blank that only keeps the height does not show as a
    // short line.
    mark[caUnderline] = kMixed;
    std::string open, close;
    CharFormatToHtml(mark, false, open, close);
    Write(open + "&nbsp;" + close);
  }
  Write("</p>\r\n");
}

// ---- The stream walk ----

void THtmlWriter::ApplyAttribute(uint8_t code, int32_t value) {
  if (code > tcLastAttr) return;
  if (code == caColor) value = ResolveAutoTextColor(value, CurrentPar);
  Current_[code] = value;
  if (code == caFont) {
    // Character set 2 is the symbol set and names no code page for text, so the code page of the
    // last text font stays.
    const int32_t charset = FontIndexInfo().CharSet(value);
    if (charset != 2) CodePage_ = CharsetToCodePage(static_cast<uint32_t>(charset));
  }
}

// Reads ahead from the tag at "offset" without moving the walk. WalkStream meets the same tags
// again later and sets the same values once more, which changes nothing.
void THtmlWriter::ApplyFollowingAttributeTags(TParState& state, int32_t offset) {
  const uint8_t* d = state.Par->Text.Data();
  const int32_t n = state.Par->Text.Count();
  int32_t off = offset + kTagSize;
  // Stops at the first text byte, at a tag that is no attribute, or where less than a whole tag is
  // left.
  while (off + kTagSize <= n && d[off] == 0 && d[off + 1] <= tcLastAttr) {
    ApplyAttribute(d[off + 1], static_cast<int32_t>(TagValue(d + off)));
    off += kTagSize;
  }
}

// The stream mixes text bytes, which are not zero, with tags of kTagSize bytes that begin with a
// zero byte. Text gathers in Pending and goes out with the format in force when a tag changes that
// format or when markup has to be written between.
void THtmlWriter::WalkStream(TParState& state) {
  TPar& par = *state.Par;
  const int32_t codeCount = par.Codes.Count();
  // Gives 0 outside the paragraph, so callers may ask for the code before the first or after the
  // last position.
  auto codeAt = [&](int32_t pos) -> uint8_t {
    return pos >= 0 && pos < codeCount ? par.Codes.Data()[pos] : 0;
  };
  int32_t off = 0;
  while (off < par.Text.Count()) {
    const uint8_t* d = par.Text.Data();
    const int32_t n = par.Text.Count();
    if (d[off] != 0) {
      int32_t run = TextRunLength(d + off, n - off);
      const uint8_t* bytes = d + off;
      off += run;
      // A browser drops ordinary blanks at the start of a line, so here each one becomes
      // non-breaking: two blanks and "a" give "&nbsp;&nbsp;a". Elsewhere HtmlEscapeToUtf8 keeps
      // the last blank of a run ordinary, so that lines can wrap.
      if (state.Position == 0 || HtmlIsLineStartCode(codeAt(state.Position - 1))) {
        while (run > 0 && *bytes == ' ') {
          state.Pending += "&nbsp;";
          ++bytes;
          --run;
          ++state.Position;
        }
      }
      state.Position += run;
      if (run == 0) continue;
      const bool symbolFont = FontIndexInfo().CharSet(Current_[caFont]) == 2;
      if (symbolFont) {
        // Symbol fonts have their characters in the private range from U+F000, so byte 0xB7 is
        // asked for as U+F0B7.
        for (int32_t i = 0; i < run; ++i) WriteSymbolGlyph(state, static_cast<char16_t>(0xF000 + bytes[i]));
        continue;
      }
      const std::u16string wide =
          AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(run)), CodePage_);
      std::u16string fontName;
      // The comma first parses the instruction, which fills fontName, and then tests the name.
      // Without an open SYMBOL field nothing is parsed.
      const bool face = state.Symbol && (ParseSymbolInstruction(state.Symbol->Instruction, fontName), !fontName.empty());
      if (face) state.Pending += "<span face=\"" + HtmlAttributeEscape(WideToUtf8(fontName)) + "\">";
      state.Pending += HtmlEscapeToUtf8(wide);
      if (face) state.Pending += "</span>";
      continue;
    }
    // A cut-off tag at the end of the stream ends the walk instead of being read past the buffer.
    if (off + kTagSize > n) break;
    const uint8_t code = d[off + 1];
    const uint8_t third = d[off + 2];
    const uint32_t value = TagValue(d + off);
    // "off" moves past the tag next, but FieldMark needs the place of the mark itself to look for
    // the attribute tags behind it.
    const int32_t tagOffset = off;
    off += kTagSize;
    if (code <= tcLastAttr) {
      // The gathered text belongs to the old format, so it must go out before the new value is
      // set. With "ab", a bold tag and "cd", "ab" is written plain here.
      FlushRun(state);
      ApplyAttribute(code, static_cast<int32_t>(value));
      continue;
    }
    if (code == tcFieldStart || code == tcFieldEnd) {
      FlushRun(state);
      // The attribute tags behind this run of field marks are in force for what the mark
      // writes.
      int32_t look = off;
      while (look + kTagSize <= n && d[look] == 0 && (d[look + 1] == tcFieldStart || d[look + 1] == tcFieldEnd))
        look += kTagSize;
      // The function starts behind the tag it is given, so it gets the last mark of the run. For a
      // start mark, an end mark and a bold tag, bold is already set when the start mark is
      // handled.
      ApplyFollowingAttributeTags(state, look - kTagSize);
      if (TField* field = HandleTo<TField>(value)) FieldMark(state, field, code == tcFieldEnd, tagOffset);
      continue;
    }
    switch (code) {
      case tcSpecial:
        switch (value & 0xFF) {
          case pcColumnBreak:
          case pcLineBreak:
          case pcPageBreak:
            state.Pending += "<br>";
            // When another break or the paragraph mark follows directly, the line between them is
            // empty and a browser could collapse it. The blank gives it a height.
            if (HtmlIsLineStartCode(codeAt(state.Position + 1))) state.Pending += "&nbsp;";
            break;
          case pcTab: WriteTab(state, state.Position, third); break;
          case pcNbSpace: state.Pending += "&nbsp;"; break;
          case pcOptHyphen: state.Pending += "&shy;"; break;
          case pcNoteMark:
            // A note's own automatic number mark outside a number field: the note shows its
            // number too. (In the text the reference field writes the number.)
            if (CurrentStory != stMain && !state.InNoteNumber) WriteNoteNumberMark(state);
            break;
          default:
            // A special character without an entity writes nothing but still takes its position.
            if (const char* entity = SpecialCharacterEntity(static_cast<uint8_t>(value & 0xFF))) state.Pending += entity;
            break;
        }
        break;
      case tcUtf16:
        if (FontIndexInfo().CharSet(Current_[caFont]) == 2) {
          WriteSymbolGlyph(state, static_cast<char16_t>(value & 0xFFFF));
        } else {
          // A character beyond the basic plane is two tags: its pair is written as one.
          char16_t pair[2] = {static_cast<char16_t>(value & 0xFFFF), 0};
          size_t units = 1;
          if (pair[0] >= 0xD800 && pair[0] <= 0xDBFF && off + kTagSize <= n && d[off] == 0 &&
              d[off + 1] == tcUtf16) {
            // Looks at the next tag without using it up. If it holds no low surrogate, it stays
            // for the next round and the lone high one is escaped alone.
            const auto low = static_cast<char16_t>(TagValue(d + off) & 0xFFFF);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              pair[1] = low;
              units = 2;
              off += kTagSize;
              // Counts the low half, and the common step at the end of the loop counts the high
              // half. The pair D83D, DE00 moves Position by 2 and becomes one character, U+1F600.
              ++state.Position;
            }
          }
          state.Pending += HtmlEscapeToUtf8(std::u16string_view(pair, units));
        }
        break;
      case tcPicture:
      case tcObject:
        if (auto* object = HandleTo<TDocObject>(value)) WriteObject(state, object, state.Position);
        break;
      default:
        break;
    }
    // Reached by the tags that stand for a character, whether or not they wrote anything.
    // Attribute tags and field marks have left the round before.
    ++state.Position;
  }
}

// Wraps Pending in the markup for what Current_ changes against the page. Call it before changing
// Current_ and before writing markup straight to the page, or the text lands behind that markup or
// in the wrong format.
void THtmlWriter::FlushRun(TParState& state) {
  if (state.Pending.empty()) return;
  TCharFormat format = Current_;
  ClearCharFormatDefaults(format, PageCharFormat);
  if (state.Link) {
    const TCharFormat link = HyperlinkCharFormat();
    // The link's own look already supplies this value, so kMixed keeps it out of the run. The test
    // uses Current_, because clearing the defaults may have emptied the entry in "format".
    if (Current_[caColor] == link[caColor]) format[caColor] = kMixed;
    if (Current_[caUnderline] == link[caUnderline]) format[caUnderline] = kMixed;
  }
  std::string open, close;
  CharFormatToHtml(format, false, open, close);
  Write(open);
  Write(state.Pending);
  Write(close);
  state.Pending.clear();
}

// ---- Tabs and symbol glyphs ----

void THtmlWriter::WriteTab(TParState& state, int32_t position, uint8_t leaderByte) {
  // The two tables run in parallel: what is written for a leader, and the character whose width is
  // measured for it.
  static const char* const kFill[4] = {"&nbsp;", ".", "-", "_"};
  static const char kFillChar[4] = {' ', '.', '-', '_'};
  // The leader sits in the upper four bits: 0x20 gives 2, a row of "-". A value above 3 falls back
  // to blanks.
  const int32_t leader = (leaderByte >> 4) <= 3 ? leaderByte >> 4 : 0;
  // The tab's width on its laid-out line.
  TPar* linePar = state.Par;
  int32_t p = position;
  // A tab inside the label is measured on the label's own lines. For the others the label's length
  // is taken off, because the paragraph's lines do not know the label.
  if (state.Label && position < state.LabelLength) {
    linePar = state.Label;
  } else {
    p -= state.LabelLength;
  }
  // Without a layout there is no width to fill, and the tab leaves nothing in the page.
  if (!linePar->Lines || linePar->LineCount() == 0) return;
  int32_t index = 0;
  if (linePar != state.Label) index = LineAtOffset(*linePar, p, 0, false);
  if (index < 0 || index >= linePar->LineCount()) return;
  TLine* line = LineOf(*linePar, index);
  const int32_t k = p - line->FirstPos;
  if (k < 0 || k >= line->Count) return;
  const int32_t width = line->CharX(k + 1) - line->CharX(k);
  if (width <= 0) return;
  TFontManager* fonts = FontManager();
  if (!fonts) return;
  TCharFormat format = Current_;
  // A font can be chosen only for a real size, so a missing one is replaced by the default.
  if (format[caSize] == kMixed || format[caSize] <= 0) format[caSize] = DefaultCharFormat()[caSize];
  TSharedFont* font = fonts->SelectFont(format, Doc.FontHeight(format[caSize]), false, false, gdi::HDC());
  if (!font) return;
  const int32_t charWidth = font->Widths[static_cast<uint8_t>(kFillChar[leader])];
  if (charWidth <= 0) return;
  // Rounds down so that the filling does not go past the tab stop: a width of 50 with characters 4
  // wide gives 12 of them. A tab narrower than one character gives none.
  for (int32_t i = width / charWidth; i > 0; --i) state.Pending += kFill[leader];
}

// Writes the character as an image. Glyphs remembers what has been rendered, so the same character
// in the same look uses one picture again.
void THtmlWriter::WriteSymbolGlyph(TParState& state, char16_t code) {
  TCharFormat format;
  // Leaves out the attributes the picture does not show, so that a difference in one of them does
  // not cause a second picture.
  format.fill(kMixed);
  for (int32_t a : {caFont, caSize, caBold, caItalic, caColor}) format[a] = Current_[a];
  const TSymbolGlyph* glyph = nullptr;
  for (const auto& g : Glyphs)
    if (g->Code == code && g->Format == format) {
      glyph = g.get();
      break;
    }
  if (!glyph) {
    // Goes into the file name together with the tick count, so two glyphs made within the same
    // tick still differ: at tick 5000 the first gives symbol5001.png and the second
    // symbol5002.png.
    ++GlyphCounter;
    auto made = std::make_unique<TSymbolGlyph>();
    made->Format = format;
    made->Code = code;
    made->FileName = PicturesFolder + "symbol" +
                     std::to_string(uint64_t{CurrentTickCount()} + static_cast<uint64_t>(GlyphCounter)) + ".png";
    // Rendered at the character's own extent, black on white unless coloured.
    TBitmap bitmap;
    bitmap.ApplyPixelFormat(pf24bit);
    TFont& font = bitmap.Canvas().Font();
    if (TFontManager* fonts = FontManager()) {
      const int32_t index = format[caFont] != kMixed ? format[caFont] : DefaultCharFormat()[caFont];
      font.ApplyFaceName(fonts->FontDisplayName(index));
      font.ApplyCharset(static_cast<uint8_t>(FontIndexInfo().CharSet(index)));
    }
    const int32_t size = format[caSize] != kMixed ? format[caSize] : DefaultCharFormat()[caSize];
    // The stored size is in half points: 24 becomes 12 points and 23 becomes 11. The lower limit
    // keeps a size of 1 from becoming 0.
    font.ApplyPointSize(std::max(1, size / 2));
    font.ApplyStyleBits(static_cast<uint8_t>((format[caBold] == 1 ? fsBold : 0) | (format[caItalic] == 1 ? fsItalic : 0)));
    // Colour 0 is black, used for a missing colour and for the automatic one.
    font.ApplyColor(format[caColor] != kMixed && format[caColor] != kAutoColor ? static_cast<TColorRef>(format[caColor]) : 0);
    TSize extent{0, 0};
    // The font has to be complete by now, since the measured extent becomes the size of the
    // bitmap.
    gdi::GetTextExtentPoint32W(bitmap.Canvas().ReadyHandle(), &code, 1, &extent);
    // The limits keep a glyph without extent from giving an empty bitmap and a huge font from
    // giving an enormous one.
    bitmap.ApplySize(std::clamp(extent.cx, 1, 2000), std::clamp(extent.cy, 1, 2000));
    bitmap.Canvas().Brush().ApplyColor(0xFFFFFF);
    bitmap.Canvas().FillRectangle({0, 0, bitmap.WidthValue(), bitmap.HeightValue()});
    // Mode 1 is the transparent background, so just the strokes are drawn over the white filling.
    gdi::SetBkMode(bitmap.Canvas().ReadyHandle(), 1);
    bitmap.Canvas().TextOutWide(0, 0, std::u16string_view(&code, 1));
    StoreAsPaletteBitmap(bitmap);
    if (!PictureFilesFolder().empty()) {
      ForceFolders(PageFolder + LocalPath(PicturesFolder));
      const std::string png = SaveBitmapAsPng(bitmap);
      TMemory bytes;
      bytes.SetContent(png.data(), static_cast<int32_t>(png.size()));
      bytes.SaveToFile(PageFolder + LocalPath(made->FileName));
    }
    // The pointer stays good after the move below: the list owns the glyph through a unique_ptr,
    // and the glyph itself does not change its place.
    glyph = made.get();
    Glyphs.push_back(std::move(made));
  }
  // The text before the glyph must stand before the image, which is written straight to the page.
  FlushRun(state);
  Write("<img border=\"0\" src=\"");
  const std::string name = SystemTextToUtf8(glyph->FileName);
  // In copy mode the address carries the full folder, because a pasted fragment has no page folder
  // that a relative name could start from.
  if (CopyMode) Write(HtmlAttributeEscape("file://" + SystemTextToUtf8(PageFolder) + name));
  else Write(HtmlAttributeEscape(name));
  Write("\">");
}

// ---- Horizontal rules and pictures ----

void THtmlWriter::WriteObject(TParState& state, TDocObject* object, int32_t position) {
  const TDocObjFormatParams& params = object->Format;
  // A rule joins Pending and goes out with the next flush. A picture flushes first and is then
  // written directly.
  if (object->IsHorizontalRule()) {
    const int32_t percent = params.GetProperty(spidPercentHR);
    const int32_t widthTwips = params.GetProperty(spidWidthHR);
    std::string width;
    // The value is in tenths of a percent, so 10 to 1000 means 1% to 100%, and 505 is written as
    // "50%". Outside that range the width in twips counts, and failing that the full width.
    if (percent >= 10 && percent <= 1000) width = std::to_string(percent / 10) + "%";
    else if (widthTwips > 0) width = TwipsToCssPt(widthTwips);
    else width = "100%";
    const int32_t align = params.GetProperty(spidAlignHR);
    std::string alignText;
    // Alignment 1, centred, needs no addition. The others also lose the margin on their side: 2
    // gives ";text-align:right;margin-right:0".
    if (align != 1) {
      alignText = ";text-align:";
      alignText += kHtmlAlignNames[align >= 0 && align <= 3 ? align : 0];
      alignText += align != 0 ? ";margin-right:0" : ";margin-left:0";
    }
    int32_t height = params.GetProperty(spidHeightHR);
    // A height below 2 twips or above 31680 (22 inches) is replaced by 30 twips, written as
    // "1.5pt".
    if (height < 2 || height > 31680) height = 30;
    state.Pending += "<hr style=\"width:" + width + ";height:" + TwipsToCssPt(height) +
                     ";background:" + HtmlColorName(params.GetProperty(spidFillColor)) + ";border:0" +
                     alignText + "\">";
    return;
  }

  // 1. The picture's file name: its item of the picture-name list (the object's number + 1).
  if (ObjectNumbers_.empty())
    for (int32_t i = 0; i < Doc.Objects.Count(); ++i)
      ObjectNumbers_[static_cast<const TDocObject*>(Doc.Objects.Get(i))] = i;
  // The map from object to list index is filled at the first picture and then kept, so pictures do
  // not search the object list again.
  const auto found = ObjectNumbers_.find(object);
  const int32_t number = found == ObjectNumbers_.end() ? -1 : found->second;
  TDocObjectImage& image = object->Image();
  std::string name;
  const auto& names = Doc.WebPage.PictureNames;
  // Object 4 takes item 5 of the list. A list that is too short or an empty item leads to the
  // made-up name below.
  if (number >= 0 && static_cast<size_t>(number) + 1 < names.size()) name = names[static_cast<size_t>(number) + 1];
  if (name.empty()) {
    char made[32];
    // Object 4 becomes Img000005, with ".jpg" for a JPEG and ".png" for the other kinds. The
    // number is padded with zeros to six digits.
    std::snprintf(made, sizeof made, "Img%06d%s", number + 1, image.Kind == ikJpeg ? ".jpg" : ".png");
    name = PicturesFolder + made;
  }
  const bool haveFolder = !PictureFilesFolder().empty();
  if (haveFolder) ForceFolders(PageFolder + LocalPath(PicturesFolder));
  const std::string full = PageFolder + LocalPath(name);
  // 2. A file already there is the same picture met again.
  if (haveFolder && !FileExistsPlain(full)) {
    // A metafile is turned into a PNG here, while the other kinds are copied from their file as
    // they are.
    if (image.Kind == ikMetafile) {
      const std::string png = image.GetPngData();
      if (!png.empty()) {
        TMemory bytes;
        bytes.SetContent(png.data(), static_cast<int32_t>(png.size()));
        bytes.SaveToFile(full);
      }
      if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
    } else if (!image.File.empty()) {
      // With the error argument a failed copy does not throw, so one unreadable picture does not
      // end the writing of the page.
      std::error_code error;
      std::filesystem::copy_file(image.File, full, std::filesystem::copy_options::overwrite_existing, error);
    }
  }
  // 3.
  FlushRun(state);
  Write("<img border=\"0\" src=\"");
  if (CopyMode) Write(HtmlAttributeEscape(PathToUrl("file://" + SystemTextToUtf8(full), ukFilePath)));
  else Write(HtmlAttributeEscape(PathToUrl(SystemTextToUtf8(name), ukFilePath)));
  Write("\"");
  // 4.
  if (params.FitToPage && IsTableParagraph(Doc, CurrentPar)) {
    // The picture fills its table cell instead of getting a size in pixels.
    Write(" style=\"width:100%;max-height:100%\">");
    return;
  }
  int32_t sx = 100, sy = 100;
  // A picture in the label is scaled by the label's bullet scale, a picture in the text by its
  // own.
  if (state.Label && position < state.LabelLength) {
    sx = state.Label->BulletScaleX;
    sy = state.Label->BulletScaleY;
  } else {
    object->GetScale(sx, sy);
  }
  // Scales first, then turns twips into pixels at 96 to the inch: 2880 twips at 50 percent are
  // 1440 twips, which is 96 pixels.
  const int32_t width = MulDiv(MulDiv(params.Width, sx, 100), 96, 1440);
  const int32_t height = MulDiv(MulDiv(params.Height, sy, 100), 96, 1440);
  Write(" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">");
}

// ---- Fields, links, anchors and notes ----

std::string THtmlWriter::NoteNumberText(const TField& reference) const {
  const TField* note = reference.NoteTextField();
  const bool endnote = note && note->IsEndnote;
  int32_t numberFormat = endnote ? kDefaultEndnoteSettings.NumberFormat : kDefaultFootnoteSettings.NumberFormat;
  // The number format comes from the first section for every note. The default settings serve a
  // document without sections.
  if (Doc.SectionCount() > 0) {
    const TSection& section = *Doc.SectionAt(0);
    numberFormat = endnote ? section.EndnoteSettings.NumberFormat : section.FootnoteSettings.NumberFormat;
  }
  return HtmlEscapeToUtf8(AnsiToWideInCodePage(ListNumberToText(reference.WriterNoteNumber, numberFormat),
                                               SysLocale().CodePage));
}

// Leaves an in-page target alone, completes an address that lacks its scheme, and makes a file
// path relative to the page's folder where it can. The result is still unescaped and in the system
// code page.
std::string THtmlWriter::ResolveLinkTarget(const std::string& target) const {
  if (!target.empty() && target[0] == '#') return target;
  if (LooksLikeUrl(target)) {
    if (HasUrlScheme(target)) return target;
    // "name@host" becomes "mailto:name@host". An "@" together with "//" is not taken as a mail
    // address.
    if (target.find('@') != std::string::npos && target.find("//") == std::string::npos) return "mailto:" + target;
    return AddHttpPrefix(target);
  }
  // A file: absolute against the folder of the document's file before the save, then
  // relative to the page's folder.
  PushCurrentFolder();
  // Puts the pushed folder back on each return below and also when an exception passes.
  struct TPop {
    ~TPop() { PopCurrentFolder(); }
  } pop;
  std::string path = target;
  const std::string oldFolder = ExtractFilePathPart(Context.Options.FileName);
  // Without a known old folder a relative path stays as it is and is written unchanged.
  if (!HtmlIsAbsolutePath(path) && !oldFolder.empty()) path = oldFolder + path;
  if (HtmlIsAbsolutePath(path) && !PageFolder.empty()) path = RelativePathOf(PageFolder, path);
  return path;
}

// Works out the target by the kind of field and opens the "a" element. Each early return leaves
// state.Link null, so the field's content is written as ordinary text.
void THtmlWriter::OpenLink(TParState& state, TField* field, int32_t offset) {
  std::string target;     // 8-bit, system code page
  std::string fragment;   // the text after "#"
  std::u16string tip;
  bool noteRefNumber = false;
  const TField* reference = nullptr;
  if (field->FieldCode == kFieldHyperlink) {
    std::u16string wideTarget, bookmark;
    ParseHyperlinkInstruction(field->Instruction, wideTarget, bookmark, tip);
    target = HtmlWideToSystem(wideTarget);
    // Must come before the checks on the target, so that such a name counts as a web address and
    // not as a relative file.
    if (HtmlStartsWithNoCase(target, "www.")) target = "http://" + target;
    fragment = HtmlWideToSystem(bookmark);
  } else if (field->FieldCode == kFieldPageRef) {
    bool hyperlink = false, relative = false;
    std::u16string bookmark;
    ParsePageRefInstruction(field->Instruction, hyperlink, relative, bookmark);
    fragment = HtmlWideToSystem(bookmark);
  } else {
    reference = FindNoteRefTarget(*field, Doc);
    if (reference && reference->NoteTextField()) {
      // The same spelling as the id that FieldMark writes at the start of the note's text, so the
      // link finds it.
      fragment = "_" + std::to_string(reference->NoteTextField()->ReaderNumber);
      noteRefNumber = reference->Automatic != 0;
    }
  }
  if (target.empty() && fragment.empty()) return;
  // A target with a scheme other than http, https and mailto is no link, wherever the page
  // and the document lie.
  if (!target.empty() && !IsSafeLinkTarget(target)) return;

  std::string href;
  if (target.empty()) {
    href = PathToUrl("#" + SystemTextToUtf8(fragment), ukFragment);
  } else {
    const std::string resolved = ResolveLinkTarget(target);
    if (resolved.empty()) return;
    // An address keeps its own escapes, "#" and "?", while in a file path they are part of the
    // name: "a#1.doc" must become "a%231.doc".
    const bool address = resolved[0] == '#' ? false : (LooksLikeUrl(resolved) && HasUrlScheme(resolved));
    href = PathToUrl(SystemTextToUtf8(resolved),
                     resolved[0] == '#' ? ukFragment : (address ? ukAddress : ukFilePath));
    // Added after the path has been encoded, so that this "#" stays the separator and is not
    // escaped with the path.
    if (!fragment.empty()) href += PathToUrl("#" + SystemTextToUtf8(fragment), ukFragment);
  }
  // Only web, mail and in-page addresses and paths to files become links.
  if (!IsSafeLinkTarget(href)) return;

  FlushRun(state);
  // Set after the flush, because FlushRun leaves out the link's colour and underline once a link
  // is open, and the text before it still needs them.
  state.Link = field;
  Write("<a href=\"" + HtmlAttributeEscape(href) + "\"");
  if (!tip.empty()) {
    Write(" title=\"");
    WriteAttributeText(tip);
    Write("\"");
  }
  TCharFormat look = Current_;
  const TCharFormat link = HyperlinkCharFormat();
  // Within a table of contents the entry's own colour and underline are taken as those of a link,
  // so they cause no style here.
  if (InToc_) {
    look[caColor] = link[caColor];
    look[caUnderline] = link[caUnderline];
  }
  const bool colorDiffers = look[caColor] != link[caColor];
  const bool underlineDiffers = look[caUnderline] != link[caUnderline];
  const bool strike = IsOn(look[caStrike]) || IsOn(look[caDoubleStrike]);
  if (colorDiffers || underlineDiffers || strike) {
    Write(" style=\"");
    if (colorDiffers) Write("color:" + HtmlColorName(ResolveAutoTextColor(look[caColor], CurrentPar)) + ";");
    if (underlineDiffers || strike) {
      // With neither underline nor strike the style says "none", which removes the underline a
      // browser gives a link by itself.
      const bool underline = IsOn(look[caUnderline]);
      Write("text-decoration:");
      if (!underline && !strike) Write("none");
      else if (!underline && look[caStrike] == 1 && !IsOn(look[caDoubleStrike])) Write("line-through");
      else if (look[caUnderline] == 1 && !strike) Write("underline");
      else Write("underline line-through");
    }
    Write("\"");
  }
  Write(">");
  // An automatic number is produced here, inside the link just opened, in the format of the
  // attribute tags behind the field mark.
  if (field->FieldCode == kFieldNoteRef && noteRefNumber && reference) {
    ApplyFollowingAttributeTags(state, offset);
    state.Pending += NoteNumberText(*reference);
    FlushRun(state);
  }
}

// Finds the note whose text starts in the current paragraph; in a note's later paragraphs the
// result is null. The map is filled on first use and relies on the paragraph numbers staying as
// they are while writing.
TField* THtmlWriter::NoteOfParagraph() {
  if (NoteByParagraph_.empty())
    for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
      auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
      // emplace keeps the first entry, so if two notes start in one paragraph the earlier one in
      // the list counts.
      if (f && f->EntryType == etNoteText) NoteByParagraph_.emplace(f->Start.Par, f);
    }
  const auto it = NoteByParagraph_.find(CurrentPar);
  return it == NoteByParagraph_.end() ? nullptr : it->second;
}

void THtmlWriter::WriteNoteNumberMark(TParState& state) {
  const TField* note = NoteOfParagraph();
  const TField* reference = note ? note->RefMarkField() : nullptr;
  // A note with a mark of its own choice has no number to compute.
  if (!reference || !reference->Automatic) return;
  FlushRun(state);
  // Links may not be nested. Inside an open link the number is written without its own way back to
  // the reference.
  const bool open = !state.Link;
  if (open) Write("<a href=\"#_" + std::to_string(reference->ReaderNumber) + "\">");
  state.Pending += NoteNumberText(*reference);
  FlushRun(state);
  if (open) Write("</a>");
}

// Handles both marks of a field. The start mark writes anchors, numbers and opening tags, and the
// end mark closes what its own field has left open. "offset" is the place of the mark in the text
// stream.
void THtmlWriter::FieldMark(TParState& state, TField* field, bool end, int32_t offset) {
  auto noteOfParagraph = [this]() { return NoteOfParagraph(); };
  // While this is set, WalkStream passes over an automatic note mark inside the field, so the
  // number does not appear twice.
  if (field->EntryType == etNoteNumber) state.InNoteNumber = !end;
  // Page and note references become links only with their hyperlink switch. Both marks use this
  // test, so start and end agree.
  const bool linkField = field->EntryType == etField &&
                         (field->FieldCode == kFieldHyperlink ||
                          ((field->FieldCode == kFieldPageRef || field->FieldCode == kFieldNoteRef) &&
                           FieldHasHyperlinkSwitch(*field)));
  if (end) {
    if (linkField || field->EntryType == etNoteReference) {
      FlushRun(state);
      // A field nested in another link opened nothing, and its end must not close the outer one.
      if (state.Link == field) {
        Write("</a>");
        state.Link = nullptr;
      }
    } else if (field->IsSymbolField()) {
      state.Symbol = nullptr;
    } else if (field->EntryType == etNoteNumber && CurrentStory != stMain) {
      const TField* note = noteOfParagraph();
      const TField* reference = note ? note->RefMarkField() : nullptr;
      // For an automatic number the start mark has already closed the link. Just a mark of the
      // user's own choice keeps it open up to here.
      if (reference && !reference->Automatic) {
        FlushRun(state);
        if (state.Link == field) {
          Write("</a>");
          state.Link = nullptr;
        }
      }
    }
    return;
  }

  switch (field->EntryType) {
    case etField:
      if (field->FieldCode == kFieldToc) {
        InToc_ = true;
      } else if (linkField) {
        // A link field inside an open link adds nothing, and its text stays part of the outer
        // link.
        if (!state.Link) OpenLink(state, field, offset);
      } else if (field->IsSymbolField()) {
        FlushRun(state);
        // From here to the end mark WalkStream names the font of the instruction around the text.
        state.Symbol = field;
      }
      break;
    case etBookmark: {
      FlushRun(state);
      const std::string id = HtmlAttributeEscape(HtmlBookmarkId(field->Instruction));
      // Inside an open link the anchor is a span, since "a" elements may not be nested.
      Write(state.Link ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>");
      break;
    }
    case etNoteText: {
      FlushRun(state);
      // The reference in the text links to this id, and so does a note reference field written by
      // OpenLink.
      const std::string id = "_" + std::to_string(field->ReaderNumber);
      Write(state.Link ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>");
      break;
    }
    case etNoteReference: {
      FlushRun(state);
      const TField* note = field->NoteTextField();
      const std::string id = "_" + std::to_string(field->ReaderNumber);
      bool opened = false;
      if (state.Link) {
        Write("<span id=\"" + id + "\"></span>");
      } else {
        Write("<a id=\"" + id + "\"></a>");
        // A reference without a note text still gets its anchor but no link, as there is nothing
        // to lead to.
        if (note) {
          Write("<a href=\"#_" + std::to_string(note->ReaderNumber) + "\">");
          opened = true;
        }
      }
      if (field->Automatic) {
        ApplyFollowingAttributeTags(state, offset);
        state.Pending += NoteNumberText(*field);
        FlushRun(state);
        if (opened) Write("</a>");
      } else if (opened) {
        // The mark is ordinary text between the field's two marks, so the link stays open and the
        // end mark closes it.
        state.Link = field;
      }
      break;
    }
    case etNoteNumber: {
      // In the main text the number comes from the reference, so this field writes nothing there.
      if (CurrentStory == stMain) break;
      const TField* note = noteOfParagraph();
      const TField* reference = note ? note->RefMarkField() : nullptr;
      if (!reference) break;
      FlushRun(state);
      const bool open = !state.Link;
      if (open) Write("<a href=\"#_" + std::to_string(reference->ReaderNumber) + "\">");
      // Must come before the number is gathered, so that the flush below writes it in the format
      // that follows the mark.
      ApplyFollowingAttributeTags(state, offset);
      if (reference->Automatic) {
        state.Pending += NoteNumberText(*reference);
        FlushRun(state);
        if (open) Write("</a>");
      } else if (open) {
        // As with the reference, the text of a mark of the user's own choice follows, and the
        // field's end mark closes the link.
        state.Link = field;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace qv
