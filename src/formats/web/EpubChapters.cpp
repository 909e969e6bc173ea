// The chapter files of an e-book: XHTML 1.1 documents whose paragraphs refer to the style
// sheet's classes, with character classes on runs, links, anchors, note numbers, lists,
// horizontal rules, pictures and tables.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "document/model/DocPictures.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/FontManager.h"
#include "document/model/Lists.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/web/EpubWriter.h"
#include "formats/web/HTML.h"
#include "foundation/CodePages.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ColorReduce.h"
#include "foundation/FileUtils.h"
#include "foundation/JpegImage.h"
#include "foundation/Metafile.h"
#include "foundation/Options.h"
#include "foundation/SysLocale.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Markup inside pending run text lies between two of these marks.
constexpr char16_t kEpubRaw = u'\x0001';

// The marks come in pairs and WriteRun switches its raw state at each one. Text between them goes
// to the output without escaping, so the markup passed here must already be valid XML and must not
// hold the mark itself.
std::u16string EpubRawMarkup(std::string_view markup) {
  std::u16string out(1, kEpubRaw);
  out += Utf8ToWide(markup);
  out += kEpubRaw;
  return out;
}

// Searches from the right, so when two grid lines both lie within the tolerance the later column
// wins. Returns -1 when no grid line matches; WriteTable then chooses a column itself.
int32_t EpubGridColumn(const std::vector<int32_t>& grid, int32_t position) {
  for (size_t i = grid.size(); i-- > 0;)
    if (CoordsWithinTolerance(grid[i], position)) return static_cast<int32_t>(i);
  return -1;
}

// The index becomes the number in a class name ("td3", "hr0"). Entries are only added at the end,
// so numbers already written to earlier chapters stay valid. Do not sort the list or remove from
// it.
int32_t EpubIndexOfText(std::vector<std::string>& list, const std::string& text) {
  auto it = std::find(list.begin(), list.end(), text);
  if (it != list.end()) return static_cast<int32_t>(it - list.begin());
  list.push_back(text);
  return static_cast<int32_t>(list.size()) - 1;
}

// Every return value ends with ";". WriteTable joins four of these and strips the last character,
// so that ending must stay. Only the line style and colour are given, not the width: style 3 in
// the automatic colour as "border-left" gives "border-left:double;".
std::string EpubBorderCss(const TTableBorder& border, const char* name) {
  std::string out = name;
  if (border.Style == 255 || border.Width == 0) return out + ":none;";
  const char* style = "solid";
  switch (border.Style) {
    case 3: case 10: case 21: style = "double"; break;
    case 6: case 9: style = "dotted"; break;
    case 7: case 8: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 23:
      style = "dashed"; break;
    case 24: style = "ridge"; break;
    case 25: style = "groove"; break;
    case 26: style = "outset"; break;
    case 27: style = "inset"; break;
    default: break;
  }
  out += ':';
  out += style;
  if (border.Color != kAutoColor && border.Color != kMixed) out += " " + HtmlColorName(border.Color);
  return out + ";";
}

// Covers ASCII and Latin-1 only. U+00F7, the division sign, sits among the lower-case letters and
// is left out; U+00DF and U+00FF count as lower case although EpubToUpper leaves them as they are.
bool EpubIsLower(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// Latin-1 capitals lie 32 below their small letters, as U+00E9 and U+00C9 do. U+00DF and U+00FF
// have no capital at that distance, so both pass through unchanged.
char16_t EpubToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

}  // namespace

// What one walk over a paragraph's stream carries along. A fresh one is made for each paragraph,
// so neither a format nor an open link runs on into the next.
struct TEbookPackage::TParState {
  TPar* Par = nullptr;
  int32_t Level = 0;
  // Text not yet written, all of it in the format held by Current. FlushRun must therefore come
  // before a change to Current and before anything is appended directly to Out, or the text gets
  // the wrong look or the wrong place.
  std::u16string Pending;
  TCharFormat Current{};
  // Used to convert the 8-bit text runs. It follows the font's character set, except that a symbol
  // font leaves it as it was.
  uint32_t CodePage = 1252;
  // The field whose start mark opened the current <a> element; only the end mark of that same
  // field closes it. While it is set, no second <a> may be opened, because XHTML does not allow
  // nested links.
  TField* Link = nullptr;
  TField* Symbol = nullptr;
  // Index into the paragraph's Codes. Each text byte and each tag that is neither an attribute nor
  // a field mark counts as one.
  int32_t Position = 0;
};

// ---- Targets ----

std::string TEbookPackage::NoteLinkTarget(const TField& entry) const {
  // The "a" plus ReaderNumber must match the ids that FieldMark and WriteParagraph write. The
  // result is empty when the entry's paragraph belongs to no chapter.
  const int32_t c = ChapterOfParagraph(entry.Start.Par);
  if (c < 0) return {};
  std::string name = Chapters[static_cast<size_t>(c)].Name;
  return name + "#a" + std::to_string(entry.ReaderNumber);
}

// Names are compared exactly and the first matching entry decides. An empty result makes the
// caller in FieldMark write the text without a link.
std::string TEbookPackage::BookmarkLinkTarget(const std::u16string& name) const {
  for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
    auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
    if (f && f->EntryType == etBookmark && f->Instruction == name) return NoteLinkTarget(*f);
  }
  return {};
}

// Without the continuous numbering option the number text stored in the reference is used. With
// it, WriterNoteNumber is formatted anew, in the number format of the first section for the whole
// book, or in the default settings when there are no sections. The result is already escaped,
// which is why callers pass it on through EpubRawMarkup.
std::string TEbookPackage::NoteMarkText(const TField& reference) const {
  if (!Options().LoadSave.EbookNoteContNum) return EbookXmlText(AnsiToWideInCodePage(reference.NumberText, SysLocale().CodePage));
  const TField* note = reference.NoteTextField();
  const bool endnote = note && note->IsEndnote;
  int32_t numberFormat = endnote ? kDefaultEndnoteSettings.NumberFormat : kDefaultFootnoteSettings.NumberFormat;
  if (Doc.SectionCount() > 0) {
    const TSection& section = *Doc.SectionAt(0);
    numberFormat = endnote ? section.EndnoteSettings.NumberFormat : section.FootnoteSettings.NumberFormat;
  }
  return EbookXmlText(AnsiToWideInCodePage(ListNumberToText(reference.WriterNoteNumber, numberFormat), SysLocale().CodePage));
}

// ---- Chapters ----

int64_t TEbookPackage::WriteChapter(int32_t index) {
  // Index must name a chapter that is not merged into an earlier one. The whole chapter is built
  // in Out and then written in one go; Out, CurrentPar and the open-list members are shared with
  // the methods called from here, so they are reset first.
  const TEbookChapter& chapter = Chapters[static_cast<size_t>(index)];
  CurrentChapter = index;
  PictureChapter = chapter.Picture;
  // Merged entries belong to this chapter's file. If entries 4 and 5 are merged and 6 is not,
  // chapter 3 runs up to the paragraph before entry 6. The loop has no bounds check, so the list
  // must end with an unmerged closing entry behind the last real chapter.
  int32_t next = index + 1;
  while (Chapters[static_cast<size_t>(next)].Merged) ++next;
  const int32_t last = Chapters[static_cast<size_t>(next)].FirstPar - 1;
  // The cover page is the chapter that begins with the cover picture, where a hidden heading may
  // stand in front of it. It uses its own style sheet, and WriteParagraph and WriteRun then leave
  // out the usual classes.
  CoverChapter = Cover && CoverFit &&
                 (chapter.FirstPar == CoverPar || (chapter.FirstPar + 1 == CoverPar && IsHiddenHeading(chapter.FirstPar)));
  Out.clear();
  // Holds anchors that still need an element to stand in; the next paragraph or rule written takes
  // them over.
  PendingAnchors.clear();
  auto line = [&](const std::string& text) { Out += text + "\r\n"; };
  line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">");
  line("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"" + Language + "\">");
  line("<head>");
  line("<meta http-equiv=\"Content-Type\" content=\"application/xhtml+xml; charset=utf-8\"/>");
  line("<meta name=\"Generator\" content=\"Quorvane Word Processor 3.2.9.0\"/>");
  line(std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + (CoverChapter ? "cover.css" : "style.css") + "\"/>");
  line("<title>" + EbookXmlText(chapter.Title) + "</title>");
  line("</head>");
  line("<body>");
  const size_t bodyStart = Out.size();
  CurrentPar = chapter.FirstPar;
  OpenListLevel = -1;
  OpenListOrdered.clear();
  OpenListFormats.clear();
  OpenList = nullptr;
  while (CurrentPar <= last) {
    const int32_t before = CurrentPar;
    if (IsTableParagraph(Doc, CurrentPar)) {
      // A list must not stay open around a table, since the table would otherwise land inside the
      // <ol> or <ul> without a list item.
      CloseLists(-1);
      WriteTable();
    } else {
      // Gathers the stretch of paragraphs up to the next table or the chapter's end, so that
      // WriteParagraphs can let a list run over several of them.
      int32_t end = CurrentPar;
      while (end < last && !IsTableParagraph(Doc, end + 1)) ++end;
      WriteParagraphs(end);
    }
    // Forces the loop forward even if nothing was consumed. WriteParagraphs stops at the
    // document's last paragraph, so a chapter end beyond that would otherwise keep the loop on the
    // same paragraph for good.
    if (CurrentPar <= before) CurrentPar = before + 1;
  }
  CloseLists(-1);
  // Anchors left over from a hidden heading with nothing after it get a paragraph of their own, as
  // XHTML 1.1 allows no inline element directly in the body. For the same reason a body without
  // content gets an empty paragraph.
  if (!PendingAnchors.empty()) line("<p>" + PendingAnchors + "</p>");
  else if (Out.size() == bodyStart) line("<p></p>");
  PendingAnchors.clear();
  line("</body>");
  line("</html>");
  const std::string path = OpsPath(chapter.Name);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(Out.data(), static_cast<std::streamsize>(Out.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
  return static_cast<int64_t>(Out.size());
}

// Closes the levels deeper than downTo; -1 closes all. A nested list stands inside an <li> of its
// parent, so that item is closed along with it: from level 2 down to 0 this writes two list ends,
// each followed by "</li>", and leaves the list of level 0 open. Both vectors always hold
// OpenListLevel + 1 entries.
void TEbookPackage::CloseLists(int32_t downTo) {
  while (OpenListLevel > downTo) {
    Out += OpenListOrdered.back() ? "</ol>" : "</ul>";
    OpenListOrdered.pop_back();
    OpenListFormats.pop_back();
    --OpenListLevel;
    if (OpenListLevel >= 0) Out += "</li>";
    Out += "\r\n";
  }
  if (OpenListLevel < 0) OpenList = nullptr;
}

// Brings the open lists to the paragraph's level and opens its <li>, which WriteParagraph closes.
// The list handle is used unchecked, so call this only for paragraphs that IsHtmlListItem accepts.
void TEbookPackage::OpenListItem(int32_t par) {
  const TPar& p = *Doc.Par(par);
  const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(p.Format[paList]));
  const int32_t level = list->UsedLevel(p.Format[paListLevel] == kMixed ? 0 : p.Format[paListLevel]);
  const bool bullet = list->LevelIsBullet(level);
  const int32_t numberFormat = bullet ? -1 : list->Levels[static_cast<size_t>(level)].NumberFormat;
  // A different list, another number format at this level, or numbering that does not run
  // on closes the open lists.
  if (OpenListLevel >= 0) {
    bool close = OpenList != list;
    if (!close && level <= OpenListLevel && OpenListFormats[static_cast<size_t>(level)] != numberFormat) close = true;
    // Numbers must follow one another at the same level: after 3, a 4 continues the open list,
    // while a 6 closes it and starts a new one. Bullets are exempt.
    if (!close && !bullet && level == OpenListLevel && p.ListNumber != PreviousListNumber + 1) close = true;
    if (close) CloseLists(-1);
  }
  if (level < OpenListLevel) CloseLists(level);
  while (OpenListLevel < level) {
    // An <ol> or <ul> may only contain <li>, so each skipped or nested level needs an item around
    // it. Going from no list straight to level 1 writes the outer list, a "linone" item and then
    // the inner list.
    if (OpenListLevel >= 0) Out += "<li class=\"linone\">";
    ++OpenListLevel;
    // For the paragraph's own level the kind is already known; the levels passed on the way take
    // theirs from the list definition.
    const bool ordered = OpenListLevel == level ? !bullet : !list->LevelIsBullet(OpenListLevel);
    Out += ordered ? "<ol>" : "<ul>";
    Out += "\r\n";
    OpenListOrdered.push_back(ordered);
    OpenListFormats.push_back(OpenListLevel == level ? numberFormat
                                                      : (ordered ? list->Levels[static_cast<size_t>(OpenListLevel)].NumberFormat : -1));
  }
  OpenList = list;
  PreviousListNumber = p.ListNumber;
  const TParFormat f = ListItemFormat(par);
  // A format that was not collected beforehand falls back to class "li0", so the class name never
  // carries a negative number.
  Out += "<li class=\"li" + std::to_string(std::max(0, ListFormats.IndexOf(f.data()))) + "\">";
}

// Last is inclusive, and CurrentPar ends one behind it. Open lists are left open so that a
// following call could continue them; the caller must call CloseLists(-1) before it ends the cell
// or the body around them.
void TEbookPackage::WriteParagraphs(int32_t last) {
  last = std::min(last, Doc.ParCount() - 1);
  while (CurrentPar <= last) {
    WriteParagraph();
    ++CurrentPar;
  }
}

// Writes the paragraph at CurrentPar as one block element or list item and does not move
// CurrentPar; WriteParagraphs does that.
void TEbookPackage::WriteParagraph() {
  TPar& par = *Doc.Par(CurrentPar);
  par.Normalize();
  const int32_t level = HeadingLevelOf(CurrentPar);
  // 1. A hidden heading leaves only its anchors.
  if (IsHiddenHeading(CurrentPar)) {
    // These anchors wait in PendingAnchors for the next block that is written, so navigation
    // entries and links to the heading lead to the text that follows it.
    if (NcxAnchors.count(CurrentPar)) PendingAnchors += "<a id=\"ncx" + std::to_string(CurrentPar) + "\"></a>";
    for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
      auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
      if (f && f->Start.Par == CurrentPar && (f->EntryType == etBookmark || f->EntryType == etNoteReference))
        PendingAnchors += "<a id=\"a" + std::to_string(f->ReaderNumber) + "\"></a>";
    }
    return;
  }
  // 2. Lists.
  const bool item = IsHtmlListItem(CurrentPar);
  if (!item) CloseLists(-1);
  else OpenListItem(CurrentPar);
  // 3. A horizontal rule paragraph.
  TDocObject* leading = LeadingObject(CurrentPar);
  // Only a rule that stands alone in its paragraph becomes an <hr>. A rule inside longer text is
  // dropped by WriteObject.
  if (!item && leading && leading->IsHorizontalRule() && par.Length() <= 2) {
    const TDocObjFormatParams& params = leading->Format;
    const int32_t percent = params.GetProperty(spidPercentHR);
    const int32_t widthTwips = params.GetProperty(spidWidthHR);
    std::string width;
    // The value is in tenths of a percent and the fraction is cut: 505 gives "50%;". Outside 1 to
    // 100 percent the width in twips is used, and without one the full width.
    if (percent >= 10 && percent <= 1000) width = std::to_string(percent / 10) + "%;";
    else if (widthTwips > 0) width = EmLength(widthTwips, Levels[0].BaseSize);
    else width = "100%;";
    int32_t height = params.GetProperty(spidHeightHR);
    // A height outside 2 to 31680 twips is replaced by 30 twips, which against a 12 point base
    // size comes out as ".125em;".
    if (height < 2 || height > 31680) height = 30;
    const int32_t align = params.GetProperty(spidAlignHR);
    std::string alignText;
    // Alignment 1 adds nothing. Otherwise the rule is pushed to one side by setting the margin on
    // that side to 0: the left one for alignment 0, the right one for the others.
    if (align != 1) {
      alignText = ";text-align:";
      alignText += kHtmlAlignNames[align >= 0 && align <= 3 ? align : 0];
      alignText += align != 0 ? ";margin-right:0" : ";margin-left:0";
    }
    std::string style = "width:" + width + "height:" + EmLength(height, Levels[0].BaseSize) + "background:" +
                        HtmlColorName(params.GetProperty(spidFillColor)) + ";border:0" + alignText;
    const TParFormat f = ClassParFormat(CurrentPar, PictureChapter);
    if (f[paSpaceBefore] != kMixed) style += ";margin-top:" + EmLength(f[paSpaceBefore], Levels[0].BaseSize);
    // EmLength already ends with ";", so a separator is needed only when the text so far ends
    // otherwise, as after "border:0". Trailing semicolons are then stripped, so the text used as
    // the key in RuleStyles has one spelling.
    if (f[paSpaceAfter] != kMixed) style += (style.back() == ';' ? "" : ";") + std::string("margin-bottom:") + EmLength(f[paSpaceAfter], Levels[0].BaseSize);
    while (style.back() == ';') style.pop_back();
    Out += PendingAnchors;
    PendingAnchors.clear();
    Out += "<hr class=\"hr" + std::to_string(EpubIndexOfText(RuleStyles, style)) + "\"/>\r\n";
    return;
  }
  // 4.
  const std::string name = LevelName(level);
  if (!item) {
    int32_t number = 0;
    // On the cover page each paragraph gets class "p0". Elsewhere the number is the place of the
    // paragraph's format among the level's collected formats, and an unknown format falls back to
    // 0.
    if (!CoverChapter) {
      const TParFormat f = ClassParFormat(CurrentPar, PictureChapter);
      number = std::max(0, Levels[level].Pars.IndexOf(f.data()));
    }
    Out += "<" + name + " class=\"" + (CoverChapter ? std::string("p") : name) + std::to_string(number) + "\">";
  }
  Out += PendingAnchors;
  PendingAnchors.clear();
  if (NcxAnchors.count(CurrentPar)) Out += "<a id=\"ncx" + std::to_string(CurrentPar) + "\"></a>";
  // 5.
  const uint8_t* codes = par.Codes.Data();
  // An empty paragraph, or one with nothing but a page or column break before its end, is not
  // walked; it gets a non-breaking space below so that it keeps its height. List items are always
  // walked.
  const bool walk = par.Length() > 2 || (par.Length() == 2 && codes[0] != pcPageBreak && codes[0] != pcColumnBreak) || item;
  TParState state;
  state.Par = &par;
  state.Level = level;
  if (walk) {
    std::u16string label;
    if (item) {
      // The list element draws the label.
    } else if (par.Format[paList] != 0 && par.Format[paList] != kMixed && par.LabelPar && par.LabelPar->Length() > 0) {
      const TPar& labelPar = *par.LabelPar;
      const uint8_t* d = labelPar.Text.Data();
      // In the stream a non-zero byte begins a text run, and a zero byte begins a tag of kTagSize
      // bytes with its code at offset 1. Attribute tags of the label are skipped, a tab becomes a
      // blank, and a tag cut off at the end stops the reading.
      for (int32_t off = 0; off < labelPar.Text.Count();) {
        if (d[off] != 0) {
          const int32_t run = TextRunLength(d + off, labelPar.Text.Count() - off);
          label += AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(d + off), static_cast<size_t>(run)),
                                        SysLocale().CodePage);
          off += run;
          continue;
        }
        if (off + kTagSize > labelPar.Text.Count()) break;
        const uint8_t code = d[off + 1];
        const uint32_t value = TagValue(d + off);
        if (code == tcUtf16) label.push_back(static_cast<char16_t>(value & 0xFFFF));
        else if (code == tcSpecial && (value & 0xFF) == pcTab) label.push_back(u' ');
        off += kTagSize;
      }
    }
    // The walk starts from the document's defaults; the attribute tags in the stream supply
    // whatever differs.
    state.Current = DefaultCharFormat();
    state.CodePage = DefaultCodePage;
    state.Pending = label;
    WalkStream(state);
    FlushRun(state);
    // A link whose end mark lies in a later paragraph is closed here, because an <a> left open
    // across </p> would make the file invalid XML. The later paragraphs are then written without
    // the link.
    if (state.Link) {
      Out += "</a>";
      state.Link = nullptr;
    }
  } else {
    // FieldMark is not reached for a paragraph that is not walked, so its bookmarks must get their
    // anchors here or links to them would lead nowhere.
    for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
      auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
      if (f && f->Start.Par == CurrentPar && f->EntryType == etBookmark)
        Out += "<a id=\"a" + std::to_string(f->ReaderNumber) + "\"></a>";
    }
    // The non-breaking space carries the character class of the paragraph's start, so the empty
    // line gets the height of its own font size instead of the level's.
    const TEbookCharKey key = PrepareCharFormat(CharFormatAtOffset(Doc, CurrentPar, 0), CurrentPar);
    const int32_t cls = Levels[level].Chars.IndexOf(&key);
    if (CoverChapter || cls < 0 || Levels[level].NoClass[static_cast<size_t>(cls)]) Out += "&#160;";
    else Out += "<span class=\"t" + (level == 0 ? std::string() : name) + std::to_string(cls) + "\">&#160;</span>";
  }
  // 6.
  if (!item) Out += "</" + name + ">";
  else Out += "</li>";
  Out += "\r\n";
}

// ---- The stream walk ----

void TEbookPackage::ApplyAttribute(TParState& state, uint8_t code, int32_t value) {
  // Besides filtering out tags that are not attributes, this keeps the index within the format
  // array.
  if (code > tcLastAttr) return;
  state.Current[code] = value;
  if (code == caFont) {
    const int32_t charset = FontIndexInfo().CharSet(value);
    // Characters of a symbol font are drawn as pictures and need no conversion, so the code page
    // of the surrounding text stays in force for what follows.
    if (charset != kSymbolCharSet) state.CodePage = CharsetToCodePage(static_cast<uint32_t>(charset));
  }
}

// Reads ahead over the attribute tags directly behind a field mark, so that a note number
// generated at the mark already has the format meant for it, such as superscript. The walk's own
// offset does not move; it meets the same tags again and sets the same values.
void TEbookPackage::ApplyFollowingAttributeTags(TParState& state, int32_t offset) {
  const uint8_t* d = state.Par->Text.Data();
  const int32_t n = state.Par->Text.Count();
  int32_t off = offset + kTagSize;
  while (off + kTagSize <= n && d[off] == 0 && d[off + 1] <= tcLastAttr) {
    ApplyAttribute(state, d[off + 1], static_cast<int32_t>(TagValue(d + off)));
    off += kTagSize;
  }
}

// Reads the paragraph's stream once from left to right, collecting text in Pending and handing
// field marks and objects to FieldMark and WriteObject. The last run is still pending on return,
// so the caller must call FlushRun afterwards.
void TEbookPackage::WalkStream(TParState& state) {
  TPar& par = *state.Par;
  const int32_t codeCount = par.Codes.Count();
  auto codeAt = [&](int32_t pos) -> uint8_t { return pos >= 0 && pos < codeCount ? par.Codes.Data()[pos] : 0; };
  auto lineStart = [&](int32_t pos) {
    const uint8_t c = codeAt(pos - 1);
    return pos == 0 || c == pcLineBreak || c == pcPageBreak || c == pcColumnBreak;
  };
  int32_t off = 0;
  while (off < par.Text.Count()) {
    const uint8_t* d = par.Text.Data();
    const int32_t n = par.Text.Count();
    if (d[off] != 0) {
      int32_t run = TextRunLength(d + off, n - off);
      const uint8_t* bytes = d + off;
      off += run;
      // XHTML readers drop blanks at the start of a line, so these become non-breaking. The loop
      // counts them in Position itself and shortens the run: three blanks and "ab" at position 0
      // advance it by 3 and then by 2.
      if (lineStart(state.Position))
        while (run > 0 && *bytes == ' ') {
          state.Pending += u'\u00A0';
          ++bytes;
          --run;
          ++state.Position;
        }
      state.Position += run;
      if (run <= 0) continue;
      // Symbol characters depend on a font the reader may not have, so each byte becomes a small
      // picture. The byte is moved to the range from U+F000 on, which makes 0xB7 into U+F0B7.
      if (FontIndexInfo().CharSet(state.Current[caFont]) == kSymbolCharSet) {
        for (int32_t i = 0; i < run; ++i) {
          const std::string name = WriteGlyph(state.Current, static_cast<char16_t>(0xF000 + bytes[i]));
          state.Pending += EpubRawMarkup("<img src=\"images/" + name + "\" alt=\"" + name + "\"/>");
        }
        continue;
      }
      state.Pending += AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(run)),
                                            state.CodePage);
      continue;
    }
    if (off + kTagSize > n) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    const int32_t tagOffset = off;
    off += kTagSize;
    if (code <= tcLastAttr) {
      // Pending text belongs to the old format and is written before the attribute changes. The
      // exception is a font tag with the same face, for example with another character set: the
      // look stays the same, and the text already collected is converted, so it can share one run.
      if (!(code == caFont && state.Current[caFont] != kMixed && FontIndexInfo().FaceId(state.Current[caFont]) ==
                                                                     FontIndexInfo().FaceId(static_cast<int32_t>(value))))
        FlushRun(state);
      ApplyAttribute(state, code, static_cast<int32_t>(value));
      continue;
    }
    // Field marks have no place in Codes, so this leaves Position alone, as the attribute branch
    // above does.
    if (code == tcFieldStart || code == tcFieldEnd) {
      if (TField* field = HandleTo<TField>(value)) FieldMark(state, field, code == tcFieldEnd, tagOffset);
      continue;
    }
    switch (code) {
      case tcSpecial:
        switch (value & 0xFF) {
          case pcLineBreak:
            state.Pending += EpubRawMarkup("<br/>");
            if (lineStart(state.Position + 1) || codeAt(state.Position + 1) == pcLineBreak) state.Pending += u'\u00A0';
            break;
          case pcTab: state.Pending += u' '; break;
          case pcNbSpace: state.Pending += u'\u00A0'; break;
          default:
            if (const char* entity = SpecialCharacterEntity(static_cast<uint8_t>(value & 0xFF)))
              state.Pending += EpubRawMarkup(entity);
            break;
        }
        break;
      case tcUtf16:
        if (FontIndexInfo().CharSet(state.Current[caFont]) == kSymbolCharSet) {
          const std::string name = WriteGlyph(state.Current, static_cast<char16_t>(value & 0xFFFF));
          state.Pending += EpubRawMarkup("<img src=\"images/" + name + "\" alt=\"" + name + "\"/>");
        } else {
          state.Pending.push_back(static_cast<char16_t>(value & 0xFFFF));
        }
        break;
      case tcPicture:
      case tcObject:
        if (auto* object = HandleTo<TDocObject>(value)) WriteObject(state, *object);
        break;
      default:
        break;
    }
    // Tags of unknown kind count too; leaving them out would shift each later lookup in Codes by
    // one.
    ++state.Position;
  }
}

// Writes the pending text in the current format and leaves Pending empty; with nothing pending it
// does nothing, so an extra call costs no markup.
void TEbookPackage::FlushRun(TParState& state) {
  if (state.Pending.empty()) return;
  std::u16string text;
  text.swap(state.Pending);
  TCharFormat format = state.Current;
  if (!IsOn(format[caSmallCaps])) {
    WriteRun(state, text, format);
    return;
  }
  // Small caps: lower-case parts in upper case at 80 percent of the size.
  const int32_t size = format[caSize] != kMixed ? format[caSize] : Levels[state.Level].BaseSize;
  TCharFormat small = format;
  // A size of 24 half-points gives 19. When the run has no size of its own, the level's base size
  // is reduced instead.
  small[caSize] = MulDiv(size, 80, 100);
  std::u16string part;
  bool partLower = false;
  bool raw = false;
  auto emit = [&]() {
    if (part.empty()) return;
    if (partLower)
      for (char16_t& c : part)
        if (c != kEpubRaw) c = EpubToUpper(c);
    WriteRun(state, part, partLower ? small : format);
    part.clear();
  };
  for (char16_t c : text) {
    if (c == kEpubRaw) raw = !raw;
    if (!raw && c != kEpubRaw) {
      // Digits, blanks and punctuation count as not lower case and stay at full size. "Abc"
      // becomes "A" at full size and "BC" at 80 percent.
      const bool lower = EpubIsLower(c);
      if (lower != partLower && !part.empty()) emit();
      partLower = lower;
    }
    part.push_back(c);
  }
  emit();
}

// Writes text of one format, inside a <span> only where needed. No span appears when the format
// equals the level's base, which the paragraph's class already gives, when its class is marked as
// not needed, when it was never collected, or on the cover page.
void TEbookPackage::WriteRun(TParState& state, const std::u16string& text, const TCharFormat& format) {
  const TEbookCharKey key = PrepareCharFormat(format, CurrentPar);
  TEbookLevel& L = Levels[state.Level];
  const int32_t cls = L.Chars.IndexOf(&key);
  const bool span = !CoverChapter && cls >= 0 && !L.NoClass[static_cast<size_t>(cls)] &&
                    std::memcmp(&key, &L.Base, sizeof key) != 0;
  if (span) Out += "<span class=\"t" + (state.Level == 0 ? std::string() : LevelName(state.Level)) + std::to_string(cls) + "\">";
  const bool caps = IsOn(format[caSmallCaps]) || IsOn(format[caAllCaps]);
  bool raw = false;
  std::u16string part;
  auto flushText = [&]() {
    // Readers collapse several blanks into one, so each blank followed by another becomes
    // non-breaking: of three in a row the first two change and the last stays, leaving a place
    // where the line can break.
    for (size_t i = 0; i + 1 < part.size(); ++i)
      if (part[i] == u' ' && part[i + 1] == u' ') part[i] = u'\u00A0';
    Out += EbookXmlText(part);
    part.clear();
  };
  for (char16_t c : text) {
    if (c == kEpubRaw) {
      if (!raw) {
        flushText();
      } else {
        Out += WideToUtf8(part);
        part.clear();
      }
      raw = !raw;
      continue;
    }
    if (raw) {
      part.push_back(c);
      continue;
    }
    part.push_back(caps ? EpubToUpper(c) : c);
  }
  if (raw) {
    Out += WideToUtf8(part);
    part.clear();
  }
  flushText();
  if (span) Out += "</span>";
}

// ---- Fields ----

void TEbookPackage::FieldMark(TParState& state, TField* field, bool end, int32_t offset) {
  auto noteOfParagraph = [&]() -> TField* {
    // The map is filled at the first request and kept for later paragraphs. It is keyed by
    // paragraph number, so paragraphs must not be added or removed while chapters are written.
    // When several note texts start in one paragraph, the first is kept.
    if (noteByPar_.empty())
      for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
        auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
        if (f && f->EntryType == etNoteText) noteByPar_.emplace(f->Start.Par, f);
      }
    const auto it = noteByPar_.find(CurrentPar);
    return it == noteByPar_.end() ? nullptr : it->second;
  };
  // Page and note references become links only when their instruction carries the hyperlink
  // switch.
  const bool linkField = field->EntryType == etField &&
                         (field->FieldCode == kFieldHyperlink ||
                          ((field->FieldCode == kFieldPageRef || field->FieldCode == kFieldNoteRef) && FieldHasHyperlinkSwitch(*field)));
  const std::string id = "a" + std::to_string(field->ReaderNumber);
  if (end) {
    if (field->EntryType == etNoteReference || field->EntryType == etNoteNumber) {
      // A generated number closed its link at the start mark, so only a mark with its own text in
      // the stream is still open here. The flush puts that text before the closing brace.
      if (state.Link == field) {
        FlushRun(state);
        Out += CloseBrace + "</a>";
        state.Link = nullptr;
      }
    } else if (linkField) {
      FlushRun(state);
      // A field nested in another link never opened an <a>, so its end must not close the outer
      // one.
      if (state.Link == field) {
        Out += "</a>";
        state.Link = nullptr;
      }
    } else if (field->IsSymbolField()) {
      state.Symbol = nullptr;
    }
    return;
  }
  switch (field->EntryType) {
    case etBookmark:
    case etNoteText:
      FlushRun(state);
      // Inside a link the id goes on a <span>, because one <a> may not contain another.
      Out += state.Link ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>";
      break;
    case etNoteReference: {
      FlushRun(state);
      if (state.Link) {
        Out += "<span id=\"" + id + "\"></span>";
        break;
      }
      const TField* note = field->NoteTextField();
      // The first <a> is the place the note's number links back to; the second leads to the note
      // text.
      Out += "<a id=\"" + id + "\"></a><a href=\"" + HtmlAttributeEscape(note ? NoteLinkTarget(*note) : std::string()) + "\">";
      // An automatic number is not part of the stream, so it is made here and the link is complete
      // at once. Otherwise the mark's own text follows in the stream, and the link stays open
      // until the field's end mark.
      if (field->Automatic) {
        ApplyFollowingAttributeTags(state, offset);
        Out += OpenBrace;
        state.Pending += EpubRawMarkup(NoteMarkText(*field));
        FlushRun(state);
        Out += CloseBrace + "</a>";
      } else {
        Out += OpenBrace;
        state.Link = field;
      }
      break;
    }
    case etNoteNumber: {
      const TField* note = noteOfParagraph();
      const TField* reference = note ? note->RefMarkField() : nullptr;
      // Only paragraphs behind the main text can hold a note's own number, and without a reference
      // there is nothing to link back to.
      if (!reference || CurrentPar <= MainLast) break;
      FlushRun(state);
      ApplyFollowingAttributeTags(state, offset);
      // Within another link the number is still written, only without an <a> of its own.
      const bool open = !state.Link;
      if (open) Out += "<a href=\"" + HtmlAttributeEscape(NoteLinkTarget(*reference)) + "\">";
      if (reference->Automatic) {
        Out += OpenBrace;
        state.Pending += EpubRawMarkup(NoteMarkText(*reference));
        FlushRun(state);
        Out += CloseBrace;
        if (open) Out += "</a>";
      } else if (open) {
        Out += OpenBrace;
        state.Link = field;
      }
      break;
    }
    case etField: {
      if (field == TocTarget) {
        FlushRun(state);
        Out += state.Link ? "<span id=\"" + id + "\"></span>" : "<a id=\"" + id + "\"></a>";
      }
      if (field->IsSymbolField()) {
        FlushRun(state);
        state.Symbol = field;
        break;
      }
      if (!linkField) break;
      FlushRun(state);
      std::string href;
      if (field->FieldCode == kFieldHyperlink) {
        std::u16string target, bookmark, tip;
        ParseHyperlinkInstruction(field->Instruction, target, bookmark, tip);
        // An outside target with a bookmark gets the bookmark as its fragment, but only if
        // EbookLinkHref accepted the target. A bookmark alone is looked up in the book. If href
        // stays empty, the field's text appears as plain text.
        if (!target.empty()) {
          href = EbookLinkHref(target);
          if (!href.empty() && !bookmark.empty()) href += PathToUrl("#" + WideToUtf8(bookmark), ukFragment);
        } else if (!bookmark.empty()) {
          href = BookmarkLinkTarget(bookmark);
        }
      } else if (field->FieldCode == kFieldPageRef) {
        bool hyperlink = false, relative = false;
        std::u16string bookmark;
        ParsePageRefInstruction(field->Instruction, hyperlink, relative, bookmark);
        href = BookmarkLinkTarget(bookmark);
      } else {
        const TField* reference = FindNoteRefTarget(*field, Doc);
        // The link goes to the text of the note, not to its mark in the main text.
        if (reference && reference->NoteTextField()) href = NoteLinkTarget(*reference->NoteTextField());
      }
      if (!href.empty() && !state.Link) {
        Out += "<a href=\"" + HtmlAttributeEscape(href) + "\">";
        state.Link = field;
      }
      break;
    }
    default:
      break;
  }
}

// ---- Pictures ----

// Sets the palette switch of the picture reduction for the e-book's pictures (no 4-bit
// palettes, which some reading devices cannot show) and puts the previous value back on
// every way out.
class TEpubPaletteScope {
 public:
  TEpubPaletteScope() : saved_(PaletteBitmapNo4Bit()) { SetPaletteBitmapNo4Bit(true); }
  ~TEpubPaletteScope() { SetPaletteBitmapNo4Bit(saved_); }
  TEpubPaletteScope(const TEpubPaletteScope&) = delete;
  TEpubPaletteScope& operator=(const TEpubPaletteScope&) = delete;

 private:
  bool saved_;
};

namespace {

// The size a picture is shown at, in pixels at 96 per inch (its scale applied), kept within
// what one picture may hold.
void EpubShownPixels(const TDocObject& object, int32_t& width, int32_t& height) {
  // The scale is applied first and then twips become pixels: 2880 twips at 50 percent are 1440
  // twips, or 96 pixels.
  int sx = 100, sy = 100;
  object.GetScale(sx, sy);
  width = std::clamp(MulDiv(MulDiv(object.Format.Width, sx, 100), 96, 1440), 1, 4000);
  height = std::clamp(MulDiv(MulDiv(object.Format.Height, sy, 100), 96, 1440), 1, 4000);
}

// The decoded metafile of a picture; nullptr for other kinds or when it cannot be decoded.
gdi::HENHMETAFILE EpubMetafileHandle(TDocObjectImage& image) {
  if (image.Kind != ikMetafile) return gdi::HENHMETAFILE();
  // Loads the picture if needed. The handle comes from the image's own picture, so WritePicture
  // finishes drawing before it lets the image be unloaded.
  image.LoadOrUnload(false);
  const auto* metafile = dynamic_cast<const TMetafile*>(image.Picture.get());
  return metafile ? metafile->HandleValue() : gdi::HENHMETAFILE();
}

// A PNG picture whose decoded bitmap holds a palette, stored again through the palette
// reduction; empty when the picture has no palette (or transparent pixels, which the
// reduction would not keep), so that its file is copied as it is.
std::string EpubPaletteResave(TDocObjectImage& image) {
  image.LoadOrUnload(false);
  auto* bitmap = dynamic_cast<TBitmap*>(image.Picture.get());
  if (!bitmap || bitmap->TransparentValue()) return {};
  const TPixelFormat format = bitmap->PixelFormatValue();
  if (format != pf1bit && format != pf4bit && format != pf8bit) return {};
  try {
    // The reduction works on a copy, so the picture in the document keeps its pixels.
    TBitmap copy;
    copy.Assign(bitmap);
    StoreAsPaletteBitmap(copy);
    return SaveBitmapAsPng(copy);
  } catch (...) {
    return {};
  }
}

}  // namespace

// Writes one picture into the images folder, enters it in Images and ImageFiles, and returns the
// file name without the folder. When no bytes are made here, the image's own file is copied.
std::string TEbookPackage::WritePicture(TDocObject& object, bool cover) {
  TDocObjectImage& image = object.Image();
  ForceFolders(OpsPath("images"));
  bool jpeg = image.Kind == ikJpeg;
  int32_t width = 0, height = 0;
  EpubShownPixels(object, width, height);
  // The bytes made here; a JPEG picture, or a PNG picture without a palette, is copied.
  std::string made;
  {
    TEpubPaletteScope palette;
    if (cover && !jpeg) {
      // The cover is always a JPEG picture: a metafile is drawn at its shown size, another
      // picture at its own size on white.
      if (gdi::HENHMETAFILE metafile = EpubMetafileHandle(image)) {
        try {
          TJPEGImage encoded;
          MetafileToJpeg(metafile, encoded, width, height);
          made.assign(encoded.Data().begin(), encoded.Data().end());
        } catch (...) {
          made.clear();
        }
      } else {
        // A PNG picture is rendered at its own pixel size, so the cover keeps its full resolution;
        // other kinds use the shown size. Nothing is rendered beyond 8192 pixels on a side.
        int32_t w = width, h = height;
        if (image.Kind == ikPng) {
          image.LoadOrUnload(false);
          if (image.Picture && !image.Picture->IsEmpty()) {
            w = image.Picture->WidthValue();
            h = image.Picture->HeightValue();
          }
        }
        if (w > 0 && h > 0 && w <= 8192 && h <= 8192)
          if (std::unique_ptr<TBitmap> bitmap = image.RenderBitmap(w, h)) {
            StoreAsPaletteBitmap(*bitmap);
            const std::vector<uint8_t> bytes = EncodeJpeg(*bitmap, kJpegQuality);
            made.assign(bytes.begin(), bytes.end());
          }
      }
      // This flag decides the file's extension and media type below, so it is set only once JPEG
      // bytes really exist.
      jpeg = !made.empty();
    } else if (image.Kind == ikPng) {
      made = EpubPaletteResave(image);
    } else if (!jpeg) {
      if (gdi::HENHMETAFILE metafile = EpubMetafileHandle(image)) {
        try {
          TBitmap bitmap;
          MetafileToBitmap(metafile, bitmap, width, height);
          made = SaveBitmapAsPng(bitmap);
        } catch (...) {
          made.clear();
        }
      }
      if (made.empty()) made = image.GetPngData();
    }
  }
  // The bytes are complete by now, so the decoded picture may go when the pictures take up too
  // much memory.
  if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
  const std::string id = cover ? std::string("cover") : "img" + std::to_string(ImageCounter + 1);
  // The cover has a fixed name and takes no number, so the others are counted from "img1" whether
  // or not there is a cover.
  if (!cover) ++ImageCounter;
  const std::string name = id + (jpeg ? ".jpg" : ".png");
  const std::string path = OpsPath("images/" + name);
  if (!made.empty()) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(made.data(), static_cast<std::streamsize>(made.size()));
  } else if (!image.File.empty()) {
    std::error_code error;
    std::filesystem::copy_file(image.File, path, std::filesystem::copy_options::overwrite_existing, error);
  }
  // An equal file written before serves again.
  if (!PictureChapter && !cover)
    for (size_t i = 0; i < ImageFiles.size(); ++i)
      if (SameFileContents(ImageFiles[i], path)) {
        std::error_code error;
        std::filesystem::remove(path, error);
        // The number is given back together with the deleted file, and the next picture uses it
        // again.
        --ImageCounter;
        // Cuts the seven characters of "images/", so "images/img3.png" gives "img3.png". This
        // relies on Images and ImageFiles having their entries at the same index.
        return Images[i].Href.substr(7);
      }
  ImageFiles.push_back(path);
  Images.push_back({id, "images/" + name, jpeg ? "image/jpeg" : "image/png"});
  return name;
}

// Returns the picture file for one symbol character, drawing it only the first time. Font, size,
// bold, italic and colour together with the character form the key; other attributes stay unset so
// that they cannot cause a second copy.
std::string TEbookPackage::WriteGlyph(const TCharFormat& current, char16_t code) {
  TCharFormat format;
  format.fill(kMixed);
  for (int32_t a : {caFont, caSize, caBold, caItalic, caColor}) format[static_cast<size_t>(a)] = current[static_cast<size_t>(a)];
  std::string key(reinterpret_cast<const char*>(format.data()), sizeof format);
  key.append(reinterpret_cast<const char*>(&code), sizeof code);
  for (const auto& glyph : Glyphs)
    if (glyph.first == key) return glyph.second;
  // Drawn at the character's own extent, black on white unless coloured.
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  TFont& font = bitmap.Canvas().Font();
  if (TFontManager* fonts = FontManager()) {
    const int32_t index = format[caFont] != kMixed ? format[caFont] : DefaultCharFormat()[caFont];
    font.ApplyFaceName(fonts->FontDisplayName(index));
    font.ApplyCharset(static_cast<uint8_t>(FontIndexInfo().CharSet(index)));
  }
  const int32_t size = format[caSize] != kMixed ? format[caSize] : DefaultCharFormat()[caSize];
  // Sizes are in half-points and the odd half is cut: 25 gives 12 points.
  font.ApplyPointSize(std::clamp(size / 2, 1, 400));
  font.ApplyStyleBits(static_cast<uint8_t>((format[caBold] == 1 ? fsBold : 0) | (format[caItalic] == 1 ? fsItalic : 0)));
  font.ApplyColor(format[caColor] != kMixed && format[caColor] != kAutoColor ? static_cast<TColorRef>(format[caColor]) : 0);
  TSize extent{0, 0};
  // The extent depends on the font, so the font must be fully set before this, and the bitmap gets
  // its size only from the result. The clamp keeps it at one pixel or more for a character without
  // width.
  gdi::GetTextExtentPoint32W(bitmap.Canvas().ReadyHandle(), &code, 1, &extent);
  bitmap.ApplySize(std::clamp(extent.cx, 1, 2000), std::clamp(extent.cy, 1, 2000));
  bitmap.Canvas().Brush().ApplyColor(0xFFFFFF);
  bitmap.Canvas().FillRectangle({0, 0, bitmap.WidthValue(), bitmap.HeightValue()});
  gdi::SetBkMode(bitmap.Canvas().ReadyHandle(), 1);
  bitmap.Canvas().TextOutWide(0, 0, std::u16string_view(&code, 1));
  {
    TEpubPaletteScope palette;
    StoreAsPaletteBitmap(bitmap);
  }
  const std::string png = SaveBitmapAsPng(bitmap);
  const std::string id = "img" + std::to_string(++ImageCounter);
  const std::string name = id + ".png";
  ForceFolders(OpsPath("images"));
  std::ofstream out(OpsPath("images/" + name), std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  Images.push_back({id, "images/" + name, "image/png"});
  ImageFiles.push_back(OpsPath("images/" + name));
  Glyphs.emplace_back(key, name);
  return name;
}

void TEbookPackage::WriteObject(TParState& state, TDocObject& object) {
  // A rule alone in its paragraph was already written by WriteParagraph.
  if (object.IsHorizontalRule()) return;
  // The <img> goes directly into Out, so the text before it has to be written first.
  FlushRun(state);
  const bool cover = &object == Cover;
  const std::string name = WritePicture(object, cover);
  const TDocObjFormatParams& params = object.Format;
  // The quote of the last attribute is left open on purpose. Each branch below starts by closing
  // it and leaves its own last value open, and the alt text at the end closes that one.
  std::string markup = "<img src=\"images/" + name;
  int sx = 100, sy = 100;
  object.GetScale(sx, sy);
  const int32_t width = MulDiv(MulDiv(params.Width, sx, 100), 96, 1440);
  const int32_t height = MulDiv(MulDiv(params.Height, sy, 100), 96, 1440);
  if (params.FitToPage && IsTableParagraph(Doc, CurrentPar)) {
    markup += "\" style=\"width:100%;max-height:100%";
  } else if (PictureChapter) {
    // On a picture page the longer side fills the page and the other is only limited, which keeps
    // the proportions.
    markup += height > width ? "\" style=\"height:100%;max-width:100%" : "\" style=\"width:100%;max-height:100%";
  } else if (width != MulDiv(params.Width, 96, 1440) || height != MulDiv(params.Height, 96, 1440)) {
    markup += "\" width=\"" + std::to_string(std::max(1, width)) + "\" height=\"" + std::to_string(std::max(1, height));
  }
  markup += "\" alt=\"" + name + "\"/>";
  Out += markup;
}

// ---- Tables ----

void TEbookPackage::WriteTable() {
  // Writes the table that starts at CurrentPar and leaves CurrentPar behind it. If a row's data is
  // missing, only the current paragraph is written as text and WriteChapter's loop calls again for
  // the next; without at least two grid lines there is no column, and the table's paragraphs are
  // written as plain ones.
  const std::vector<TRowInfo> infos = TableRowInfos(Doc, CurrentPar);
  std::vector<TTableRow*> rows;
  for (const TRowInfo& info : infos)
    if (info.Row) rows.push_back(info.Row);
  if (rows.empty() || rows.size() != infos.size()) {
    WriteParagraphs(CurrentPar);
    return;
  }
  const std::vector<int32_t> grid = GetTableColumnGrid(Doc, CurrentPar, &rows, false);
  if (grid.size() < 2) {
    WriteParagraphs(infos.back().EndPar);
    return;
  }
  bool heightKeepers = false;
  const std::vector<std::vector<int32_t>> spans = TableRowSpans(rows, heightKeepers);
  const int32_t fullRow = FirstFullGridRow(rows, grid.size());
  auto cls = [&](const std::string& style) { return std::to_string(EpubIndexOfText(CellStyles, style)); };
  // Heights may be negative. INT32_MIN has no positive counterpart, so std::abs would overflow on
  // it.
  auto absTwips = [](int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); };
  Out += "<table style=\"border-spacing:0;border-collapse:collapse\">\r\n";
  const int32_t lastGrid = static_cast<int32_t>(grid.size()) - 1;
  auto filler = [&](int32_t columns) {
    Out += "<td colspan=\"" + std::to_string(columns) + "\" class=\"td" + cls("border:none") + "\"></td>\r\n";
  };
  for (size_t r = 0; r < infos.size(); ++r) {
    const TRowInfo& info = infos[r];
    const TTableRow& row = *info.Row;
    // Lengths in tables are measured against 22 half-points, that is 11 points or 220 twips to the
    // em: a height of 440 twips gives "2em;".
    if (row.Height != 0) Out += "<tr style=\"height:" + EmLength(absTwips(row.Height), 22) + "\">\r\n";
    else Out += "<tr>\r\n";
    // A row that begins further right than the grid gets an empty cell over the columns before it.
    // A left edge that matches no grid line counts as column 0.
    int32_t previous = EpubGridColumn(grid, row.LeftEdge);
    if (previous > 0) filler(previous);
    if (previous < 0) previous = 0;
    const int32_t cells = std::min(std::clamp(row.CellCount, 0, kMaxCells), info.CellCount());
    for (int32_t c = 0; c < cells; ++c) {
      const TTableCell& cell = row.Cells[static_cast<size_t>(c)];
      // The span is the distance between grid lines. With grid lines at 0, 1000, 2000 and 3000,
      // cells ending at 2000 and 3000 get spans of 2 and 1. An edge off the grid is taken as the
      // next column, but never past the last.
      int32_t index = EpubGridColumn(grid, cell.RightEdge);
      if (index < 0) index = std::min(previous + 1, lastGrid);
      const int32_t span = index - previous;
      previous = index;
      // A continuation cell is covered by the rowspan of the cell above and writes nothing.
      // Previous has already moved on by then, so the next cell's span does not include its
      // columns.
      if (cell.IsContinuation()) continue;
      std::string open = "<td";
      open += cell.VerticalAlignment == 0 ? " valign=\"top\"" : (cell.VerticalAlignment == 1 ? " valign=\"middle\"" : " valign=\"bottom\"");
      if (cell.IsGroupFirst()) open += " rowspan=\"" + std::to_string(spans[r][static_cast<size_t>(c)]) + "\"";
      if (span > 1) open += " colspan=\"" + std::to_string(span) + "\"";
      std::string style;
      // Padding unset in the cell comes from the row, and if it is unset there too it becomes 0.
      const int32_t pl = cell.PaddingLeft != kMixed ? cell.PaddingLeft : row.PaddingLeft;
      const int32_t pr = cell.PaddingRight != kMixed ? cell.PaddingRight : row.PaddingRight;
      const int32_t pt = cell.PaddingTop != kMixed ? cell.PaddingTop : row.PaddingTop;
      const int32_t pb = cell.PaddingBottom != kMixed ? cell.PaddingBottom : row.PaddingBottom;
      style += "padding-left:" + EmLength(pl == kMixed ? 0 : pl, 22) + "padding-right:" + EmLength(pr == kMixed ? 0 : pr, 22) +
               "padding-top:" + EmLength(pt == kMixed ? 0 : pt, 22) + "padding-bottom:" + EmLength(pb == kMixed ? 0 : pb, 22);
      if (cell.BackColor != kAutoColor && cell.BackColor != kMixed) style += "background:" + HtmlColorName(cell.BackColor) + ";";
      const auto& b = cell.Borders;
      style += EpubBorderCss(b[bsLeft], "border-left") + EpubBorderCss(b[bsRight], "border-right") +
               EpubBorderCss(b[bsTop], "border-top") + EpubBorderCss(b[bsBottom], "border-bottom");
      // Drops the final ";" that the last border declaration always leaves.
      style.pop_back();
      Out += open + " class=\"td" + cls(style) + "\">\r\n";
      const TDocRange& range = info.Cells[static_cast<size_t>(c)];
      CurrentPar = range.Start.Par;
      WriteParagraphs(range.End.Par);
      // Lists in the cell must end before </td>, and the next cell must not continue them.
      CloseLists(-1);
      Out += "</td>\r\n";
    }
    if (previous < lastGrid) filler(lastGrid - previous);
    if (heightKeepers) Out += "<td class=\"td" + cls("width:0;height:" + EmLength(absTwips(row.Height), 22) + "border:none") + "\"></td>\r\n";
    Out += "</tr>\r\n";
  }
  // When no row shows all columns on its own, spans alone would not tell a reader where the column
  // edges are. A row of height 0 with one empty cell for each column is added for that.
  if (fullRow < 0) {
    Out += "<tr style=\"height:0;border:none\">\r\n";
    for (size_t i = 0; i + 1 < grid.size(); ++i) Out += "<td class=\"td" + cls("border:none") + "\"></td>\r\n";
    if (heightKeepers) Out += "<td class=\"td" + cls("width:0;border:none") + "\"></td>\r\n";
    Out += "</tr>\r\n";
  }
  Out += "</table>\r\n";
  // The last cell's text may end before the row does, so the position is set explicitly to the
  // first paragraph after the table.
  CurrentPar = infos.back().EndPar + 1;
}

}  // namespace qv
