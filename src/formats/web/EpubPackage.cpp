// The EPUB package: chapters cut from the document by headings, size and new pages, the
// class levels, the style sheet, the package document, the navigation file, the container
// file and the zip; and WriteEbook with its rewrites under the size limit.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "document/editing/DocPasses.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/layout/Pagination.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Lists.h"
#include "document/model/DocFlags.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/web/EpubWriter.h"
#include "formats/web/HTML.h"
#include "formats/word/XML.h"
#include "formats/word/Zip.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/LangTables.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/SysLocale.h"
#include "foundation/TrueType.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Reset at the start of each WriteEbook and filled while it runs, so after a failed export it
// holds the figures up to the failure.
TEbookWriteStats gEbookStats;

// CSS numbers need a point, while the program's separator follows the user's locale. The setting
// is shared by the whole process, so the destructor puts the old one back even when the export
// throws.
class TEpubDecimalPointScope {
 public:
  TEpubDecimalPointScope() : saved_(SysLocale().DecimalSeparator) { SysLocale().DecimalSeparator = '.'; }
  ~TEpubDecimalPointScope() { SysLocale().DecimalSeparator = saved_; }
  TEpubDecimalPointScope(const TEpubDecimalPointScope&) = delete;
  TEpubDecimalPointScope& operator=(const TEpubDecimalPointScope&) = delete;

 private:
  char saved_;
};

// Puts the zip's mimetype text back on every way out.
class TEpubMimetypeScope {
 public:
  // The initializer reads the old text before the body replaces it, so the destructor restores the
  // right one.
  explicit TEpubMimetypeScope(const std::string& text) : saved_(ZipMimetype()) { SetZipMimetype(text); }
  ~TEpubMimetypeScope() { SetZipMimetype(saved_); }
  TEpubMimetypeScope(const TEpubMimetypeScope&) = delete;
  TEpubMimetypeScope& operator=(const TEpubMimetypeScope&) = delete;

 private:
  std::string saved_;
};

// Removes the working folder on every way out.
class TEpubFolderScope {
 public:
  explicit TEpubFolderScope(std::string folder) : folder_(std::move(folder)) {}
  ~TEpubFolderScope() {
    if (!folder_.empty()) DeleteFolderTree(folder_);
  }
  TEpubFolderScope(const TEpubFolderScope&) = delete;
  TEpubFolderScope& operator=(const TEpubFolderScope&) = delete;

 private:
  std::string folder_;
};

// Binary mode keeps the line ends and UTF-8 bytes as they are given. One check after the write is
// enough: a failed open has already set the stream's error state. The exception travels up to
// WriteEbook, which then returns false.
void EpubSaveText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The first picture or object tag of a paragraph with the position it stands at.
TDocObject* EpubObjectAt(const TPar& par, int32_t wantedPosition) {
  // A nonzero byte starts a run of text and a zero byte starts a tag of kTagSize bytes with its
  // code in the second byte. Each text byte takes one position and so does each tag that is not
  // zero-width. In "ab" followed by a picture, the picture stands at position 2; asking for
  // position 1 gives null, because that position is text.
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  int32_t position = 0;
  int32_t off = 0;
  while (off < n) {
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, n - off);
      position += run;
      off += run;
      // The wanted position lay inside the run just passed, so there is text there and no object.
      if (position > wantedPosition) return nullptr;
      continue;
    }
    if (off + kTagSize > n) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    off += kTagSize;
    // Format changes and the like take no position, so a font tag in front of a leading picture
    // leaves that picture at position 0.
    if (IsZeroWidthTag(code)) continue;
    if (position == wantedPosition)
      return code == tcPicture || code == tcObject ? HandleTo<TDocObject>(value) : nullptr;
    ++position;
    if (position > wantedPosition) return nullptr;
  }
  return nullptr;
}

// Gives the first entry whose name matches exactly; a bookmark keeps its name in Instruction. The
// search is as good as the field index, so both the cover collection and Write refresh the index
// before they come here.
TField* EpubFindBookmark(const TDoc& doc, std::u16string_view name) {
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    auto* f = static_cast<TField*>(doc.FieldEntries.Get(i));
    if (f && f->EntryType == etBookmark && f->Instruction == name) return f;
  }
  return nullptr;
}

// The text of a heading as a chapter title: 8-bit runs in the code page of their font,
// runs of symbol fonts as blanks (their glyphs mean nothing as text), tabs, line breaks and
// the special spaces as blanks, the dashes and the non-breaking hyphen as their characters;
// note marks, pictures, optional hyphens and breaks give nothing. Trimmed of blanks.
std::u16string EpubHeadingTitle(const TPar& par) {
  std::u16string title;
  const uint8_t* d = par.Text.Data();
  const int32_t n = par.Text.Count();
  // The text carries a tag where the font changes, so a run before the first such tag is read with
  // the default font.
  int32_t font = DefaultCharFormat()[caFont];
  // Captures by reference, so each call tests the font in force at that point of the walk.
  auto symbolFont = [&] { return font != kMixed && FontIndexInfo().CharSet(font) == kSymbolCharSet; };
  for (int32_t off = 0; off < n;) {
    if (d[off] != 0) {
      const int32_t run = TextRunLength(d + off, n - off);
      if (symbolFont()) {
        title.append(static_cast<size_t>(run), u' ');
      } else {
        title += AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(d + off), static_cast<size_t>(run)),
                                      RunCodePage(font));
      }
      off += run;
      continue;
    }
    if (off + kTagSize > n) break;
    const uint8_t code = d[off + 1];
    const uint32_t value = TagValue(d + off);
    off += kTagSize;
    if (code == caFont) {
      font = static_cast<int32_t>(value);
    } else if (code == tcUtf16) {
      const auto ch = static_cast<char16_t>(value & 0xFFFF);
      // Characters below 0x20 become blanks because most of them are not allowed in XML, where the
      // title ends up.
      title.push_back(symbolFont() || ch < 0x20 ? u' ' : ch);
    } else if (code == tcSpecial) {
      switch (value & 0xFF) {
        case pcTab: case pcNbSpace: case pcLineBreak: case pcEnSpace: case pcEmSpace: case pcQuarterEmSpace:
          title.push_back(u' ');
          break;
        case pcNbHyphen: title.push_back(u'\u2011'); break;
        case pcEmDash: title.push_back(u'\u2014'); break;
        case pcEnDash: title.push_back(u'\u2013'); break;
        default: break;
      }
    }
  }
  const size_t first = title.find_first_not_of(u' ');
  // A heading of blanks alone gives an empty title, and WriteNcx makes no entry for a chapter
  // without a title.
  if (first == std::u16string::npos) return {};
  return title.substr(first, title.find_last_not_of(u' ') - first + 1);
}

// Indexed by the EbookMargUnit option, so the order must stay in step with the stored values.
const char* const kEpubMarginUnits[6] = {"%", "in", "cm", "em", "pt", "px"};

std::string EpubMarginText(std::string text) {
  // The comma is turned into a point before the filter below, which would otherwise drop it: "1,5
  // cm" becomes "1.5" and not "15". Text without a usable character gives "0", so the CSS value is
  // not left blank.
  std::replace(text.begin(), text.end(), ',', '.');
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+') out.push_back(c);
  return out.empty() ? std::string("0") : out;
}

}  // namespace

const TEbookWriteStats& LastEbookWriteStats() { return gEbookStats; }

// ---- Covers ----

bool IsCoverCandidate(const TDocObject& object) {
  // Rules are stored as objects too, so they are ruled out first. A fit-to-page picture passes
  // whatever its size.
  if (object.IsHorizontalRule()) return false;
  if (object.Format.FitToPage) return true;
  int sx = 100, sy = 100;
  object.GetScale(sx, sy);
  // Converts twips to pixels at 96 per inch after applying the scale. At 100 percent a side of
  // 3000 twips gives 3000 * 96 / 1440 = 200 pixels and just passes; at 50 percent it takes 6000
  // twips.
  const int32_t width = MulDiv(MulDiv(object.Format.Width, sx, 100), 96, 1440);
  const int32_t height = MulDiv(MulDiv(object.Format.Height, sy, 100), 96, 1440);
  return width >= 200 && height >= 200;
}

namespace {

// The pictures of the main text outside tables in text order: the cover candidates (at most
// ten), or every picture; the picture the "_ebook_cover" bookmark marks is the chosen one,
// else the first candidate.
std::vector<TAvailableCover> CollectCoverPicturesOf(TDoc& doc, bool everyPicture) {
  std::vector<TAvailableCover> out;
  const size_t limit = everyPicture ? SIZE_MAX : 10;
  const int32_t last = doc.MainLastParagraph();
  for (int32_t p = 0; p <= last && out.size() < limit; ++p) {
    if (IsTableParagraph(doc, p)) continue;
    const TPar& par = *doc.Par(p);
    if ((par.Flags & pfHasObject) == 0 && par.Text.Count() == 0) continue;
    const uint8_t* d = par.Text.Data();
    const int32_t n = par.Text.Count();
    for (int32_t off = 0; off < n && out.size() < limit;) {
      if (d[off] != 0) {
        off += TextRunLength(d + off, n - off);
        continue;
      }
      if (off + kTagSize > n) break;
      const uint8_t code = d[off + 1];
      const uint32_t value = TagValue(d + off);
      off += kTagSize;
      if (code != tcPicture && code != tcObject) continue;
      TDocObject* object = HandleTo<TDocObject>(value);
      if (object && !object->IsHorizontalRule() && (everyPicture || IsCoverCandidate(*object)))
        out.push_back({object, p, false});
    }
  }
  // The bookmark lookup below reads the field index, which has to match the current text.
  UpdateFieldIndex(doc);
  const TField* mark = EpubFindBookmark(doc, u"_ebook_cover");
  // A bookmark with equal ends stands for "no cover". It skips this block, and because a mark
  // exists the fallback further down is skipped as well, so nothing is chosen.
  if (mark && (mark->Start.Par != mark->End.Par || mark->Start.Offset != mark->End.Offset)) {
    if (TDocObject* object = EpubObjectAt(*doc.Par(mark->Start.Par), mark->Start.Offset)) {
      auto it = std::find_if(out.begin(), out.end(), [&](const TAvailableCover& c) { return c.Object == object; });
      // The marked picture may be absent from the list, being in a table, too small or beyond the
      // limit. It is added so that the choice still shows, which can bring a list of ten to
      // eleven.
      if (it == out.end()) {
        out.push_back({object, mark->Start.Par, false});
        it = out.end() - 1;
      }
      it->Chosen = true;
      return out;
    }
  }
  if (!mark) {
    // The list of every picture also holds small ones, so the size test is repeated here before
    // one is chosen by default.
    const auto first = std::find_if(out.begin(), out.end(), [](const TAvailableCover& c) { return IsCoverCandidate(*c.Object); });
    if (first != out.end()) first->Chosen = true;
  }
  return out;
}

}  // namespace

std::vector<TAvailableCover> CollectCoverCandidates(TDoc& doc) { return CollectCoverPicturesOf(doc, false); }

std::vector<TAvailableCover> CollectCoverPictures(TDoc& doc) { return CollectCoverPicturesOf(doc, true); }

// ---- The package pass ----

TEbookPackage::TEbookPackage(TDoc& doc, const TSaveDocAsEbook_Options& options) : Doc(doc), Meta(options) {
  const TLoadSaveOptions& o = Options().LoadSave;
  // Any nonzero value keeps the font names in the character classes; the value 2 also makes Write
  // embed the font files.
  SaveFonts = o.EbookFntSave != 0;
  if (o.EbookEncloseNoteRef) {
    OpenBrace = "{";
    CloseBrace = "}";
  }
}

TEbookPackage::~TEbookPackage() = default;

// Gives 0 for body text, else 1 to 9 counted from the highest heading style in use. With styles 2
// and 4 in use, MinHeadingId is 2 and the levels are 1 and 3. Write must have set MinHeadingId
// first; the clamp keeps the result a valid index into Levels.
int32_t TEbookPackage::HeadingLevelOf(int32_t par) const {
  if (!Doc.Styles || par < 0 || par >= Doc.ParCount()) return 0;
  const TStyle* style = Doc.Styles->Item(Doc.Par(par)->Format[paStyle]);
  if (!style || !style->IsHeading()) return 0;
  return std::clamp(style->StyleId - MinHeadingId + 1, 1, 9);
}

// A heading of the main text counts as hidden when its first character after any leading page
// breaks is struck through. FindChapters lets such a heading share the chapter of the picture that
// follows it, which gives the picture a title in the navigation.
bool TEbookPackage::IsHiddenHeading(int32_t par) const {
  if (par < 0 || par > MainLast || HeadingLevelOf(par) == 0) return false;
  const TPar& p = *Doc.Par(par);
  int32_t offset = 0;
  while (offset < p.Codes.Count() && p.Codes.Data()[offset] == pcPageBreak) ++offset;
  // The last code is the paragraph mark, so a heading with nothing but page breaks before it has
  // no character to test.
  if (offset >= p.Codes.Count() - 1) return false;
  return IsOn(CharFormatAtPosition(p, offset)[caStrike]);
}

TDocObject* TEbookPackage::LeadingObject(int32_t par) const { return EpubObjectAt(*Doc.Par(par), 0); }

// Tells whether the paragraph gets a chapter of its own as a full-page picture. The answer depends
// on Cover and CoverFit, so DecideCover has to run before FindChapters.
bool TEbookPackage::IsPictureParagraph(int32_t par) const {
  if (par < 0 || par > MainLast || IsTableParagraph(Doc, par)) return false;
  const TDocObject* object = LeadingObject(par);
  return object && !object->IsHorizontalRule() && (object->Format.FitToPage || (object == Cover && CoverFit));
}

void TEbookPackage::DecideCover() {
  // A paragraph of one picture and its mark.
  auto single = [&](int32_t p) -> TDocObject* {
    // Length 2 means one position for the object and one for the paragraph mark, so a picture with
    // text beside it does not pass.
    if (p < 0 || p > MainLast || Doc.ParLength(p) != 2) return nullptr;
    TDocObject* object = LeadingObject(p);
    return object && !object->IsHorizontalRule() ? object : nullptr;
  };
  const TField* mark = EpubFindBookmark(Doc, u"_ebook_cover");
  if (mark && (mark->Start.Par != mark->End.Par || mark->Start.Offset != mark->End.Offset)) {
    // If the bookmark does not start at a picture standing alone in its paragraph, the book has no
    // cover; the first paragraph is not tried instead.
    if (TDocObject* object = single(mark->Start.Par)) {
      Cover = object;
      CoverPar = mark->Start.Par;
    }
  } else if (!mark) {
    // An empty bookmark records the choice of no cover; without one the first paragraph's
    // picture may serve.
    const int32_t p = IsHiddenHeading(0) ? 1 : 0;
    TDocObject* object = IsTableParagraph(Doc, p) ? nullptr : single(p);
    if (object && IsCoverCandidate(*object)) {
      Cover = object;
      CoverPar = p;
    }
  }
  // The cover is shown fitted to the page (outside tables on a page of its own).
  CoverFit = Cover && !IsTableParagraph(Doc, CoverPar);
}

// Feeds two decisions: FindChapters cuts the text at such a paragraph, and MergeChapters does not
// join the chapter starting there to the one before it.
bool TEbookPackage::StartsOnNewPage(int32_t par) const {
  const TPar& p = *Doc.Par(par);
  if (IsOn(p.Format[paPageBreakBefore])) return true;
  if (p.Codes.Count() > 0 && (p.Codes.Data()[0] == pcPageBreak || p.Codes.Data()[0] == pcColumnBreak)) return true;
  if (par > 0) {
    const TPar& before = *Doc.Par(par - 1);
    if (before.Codes.Count() > 0 && before.Codes.Data()[before.Codes.Count() - 1] == pcSectionBreak) {
      // The break's own section is followed by the one that starts here.
      const int32_t index = [&] {
        // Finds the section holding the paragraph with the break: the one that starts at or before
        // it while the next section starts after it.
        for (int32_t i = 0; i < Doc.SectionCount(); ++i)
          if (Doc.SectionAt(i)->FirstPar <= par - 1 && (i + 1 >= Doc.SectionCount() || Doc.SectionAt(i + 1)->FirstPar > par - 1))
            return i;
        return -1;
      }();
      // The kind of break is kept with the section that follows. A continuous one stays on the
      // page and so does not cut a chapter.
      if (index >= 0 && index + 1 < Doc.SectionCount() && Doc.SectionAt(index + 1)->Format.BreakKind != sbContinuous) return true;
    }
  }
  // When there are notes, the last heading of the main text counts as a new page. That keeps its
  // chapter from being merged away, and Write can then hand a closing heading with no text under
  // it to the notes chapter.
  if (NotesLast >= NotesFirst && HeadingLevelOf(par) > 0) {
    int32_t lastHeading = -1;
    for (int32_t q = MainLast; q >= 0 && lastHeading < 0; --q)
      if (HeadingLevelOf(q) > 0) lastHeading = q;
    if (lastHeading == par) return true;
  }
  return false;
}

// The result is both the element name in the style sheet and the prefix of the paragraph class
// names, such as "p3" for body text and "h23" for level 2.
std::string TEbookPackage::LevelName(int32_t level) const {
  return level == 0 ? std::string("p") : "h" + std::to_string(level);
}

// Turns the automatic color into a real one, since the character classes store fixed colors. In a
// table the cell's shading decides, then the row's, and the text gets a color contrasting with it;
// without shading the result is 0, black.
int32_t TEbookPackage::ResolveAutoColor(int32_t color, int32_t par) const {
  if (color != kAutoColor) return color;
  if (par >= 0 && par < Doc.ParCount() && IsTableParagraph(Doc, par))
    if (const TTableRow* row = GetRowFormat(Doc, par)) {
      const int32_t cell = GetCellIndex(Doc, par);
      int32_t shading = kAutoColor;
      if (cell >= 0 && cell < row->CellCount && cell < kMaxCells) shading = row->Cells[static_cast<size_t>(cell)].BackColor;
      if (shading == kAutoColor || shading == kMixed) shading = row->BackColor;
      if (shading != kAutoColor && shading != kMixed)
        return static_cast<int32_t>(ContrastColor(0, static_cast<TColorRef>(shading)));
    }
  return 0;
}

// Builds the paragraph format that serves as the key of a class. Paragraphs that come out equal
// here share one CSS rule, so what must not split classes has to be blanked here.
TParFormat TEbookPackage::ClassParFormat(int32_t par, bool pictureChapter) const {
  const TPar& p = *Doc.Par(par);
  TParFormat f = p.Format;
  const int32_t story = Doc.StoryOfParagraph(par);
  // The value -20 does not reach the style sheet. The first paragraph of a story gets 0 for it;
  // elsewhere the spacing worked out by the layout takes precedence, and a -20 that remains is set
  // to 0 below.
  if (story < kStoryCount && par == Doc.StoryFirstParagraph(story) && f[paSpaceBefore] == -20) {
    f[paSpaceBefore] = 0;
  } else if (p.LayoutValues[lvSpaceBefore] != kMixed) {
    f[paSpaceBefore] = p.LayoutValues[lvSpaceBefore];
    f[paSpaceAfter] = p.LayoutValues[lvSpaceAfter];
  }
  if (f[paSpaceBefore] == -20) f[paSpaceBefore] = 0;
  if (f[paSpaceAfter] == -20) f[paSpaceAfter] = 0;
  if (pictureChapter) {
    f[paSpaceBefore] = 0;
    f[paSpaceAfter] = 0;
  }
  // Attributes outside this set are made kMixed, so paragraphs differing only in those still share
  // a class. ListItemFormat later uses some of these slots for its own values.
  for (int32_t a = 0; a < kParAttrCount; ++a)
    if (!(a <= 7 || a == 9 || a == 11 || a == 12)) f[static_cast<size_t>(a)] = kMixed;
  return f;
}

// Reduces a character format to what the CSS can show, so that runs that look the same get the
// same key. Effects without a CSS counterpart are first mapped to ones that have it, then cleared.
TEbookCharKey TEbookPackage::PrepareCharFormat(const TCharFormat& format, int32_t par) const {
  TEbookCharKey key;
  TCharFormat& f = key.Format;
  f = format;
  if (!SaveFonts) f[caFont] = kMixed;
  if (IsOn(f[caDoubleStrike])) f[caStrike] = 1;
  if (IsOn(f[caShadow])) f[caBold] = 1;
  if (f[caColor] == kAutoColor) f[caColor] = ResolveAutoColor(kAutoColor, par);
  // Stands after the automatic color is resolved, so embossed and engraved text gets color 0 even
  // in a shaded cell.
  if (IsOn(f[caEmboss]) || IsOn(f[caEngrave])) f[caColor] = 0;
  // Clearing must follow the tests above, which still read double strike, shadow, emboss and
  // engrave.
  for (int32_t a : {caDoubleStrike, caUnderlineColor, caCharStyle, caSmallCaps, caAllCaps, caShadow, caOutline, caEmboss,
                    caEngrave, caHorzScale, caKerning, caLanguage})
    f[static_cast<size_t>(a)] = kMixed;
  const TParFormat& pf = Doc.Par(par)->Format;
  // Line height is carried with the characters, and only when some paragraph of the document
  // departs from single spacing; otherwise the key keeps its initial value and no extra classes
  // arise.
  if (!AllSingleSpacing && IsOn(pf[paMultiple]) && pf[paLineSpacing] != kMixed) key.LineHeight = pf[paLineSpacing];
  return key;
}

// Gives the chapter whose file holds the paragraph, or -1. Merged chapters are passed over because
// their text is in the file of an earlier one: with starts 0, 10 (merged) and 20, paragraph 12
// gives the first. The bound leaves out the closing entry that Write appends.
int32_t TEbookPackage::ChapterOfParagraph(int32_t par) const {
  int32_t found = -1;
  for (int32_t i = 0; i + 1 < static_cast<int32_t>(Chapters.size()); ++i) {
    if (Chapters[static_cast<size_t>(i)].Merged) continue;
    if (Chapters[static_cast<size_t>(i)].FirstPar <= par) found = i;
    else break;
  }
  return found;
}

// Settles where the guide's contents and beginning references point. Named bookmarks come last and
// override what was found from the contents field.
void TEbookPackage::FindGuideTargets() {
  const TField* toc = nullptr;
  for (int32_t i = 0; i < Doc.FieldEntries.Count() && !toc; ++i) {
    auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
    if (f && f->EntryType == etField && f->FieldCode == kFieldToc && f->Start.Par <= MainLast) toc = f;
  }
  if (toc) {
    TocTarget = toc;
    // A bookmark that starts where the TOC starts names it; a link inside it to an existing
    // bookmark names the start of the text.
    for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
      auto* f = static_cast<TField*>(Doc.FieldEntries.Get(i));
      if (!f) continue;
      if (f->EntryType == etBookmark && f->Start.Par == toc->Start.Par && f->Start.Offset == toc->Start.Offset) TocTarget = f;
      // Compares paragraph first and offset second, both ends included, to see whether the entry
      // starts within the contents field.
      const bool inside = (f->Start.Par > toc->Start.Par || (f->Start.Par == toc->Start.Par && f->Start.Offset >= toc->Start.Offset)) &&
                          (f->Start.Par < toc->End.Par || (f->Start.Par == toc->End.Par && f->Start.Offset <= toc->End.Offset));
      if (!StartTarget && inside && f->EntryType == etField && f->FieldCode == kFieldHyperlink) {
        std::u16string target, bookmark, tip;
        ParseHyperlinkInstruction(f->Instruction, target, bookmark, tip);
        // An empty target with a bookmark means a link within the document. If the bookmark does
        // not exist, StartTarget stays null and the next link is tried.
        if (target.empty() && !bookmark.empty()) StartTarget = EpubFindBookmark(Doc, bookmark);
      }
    }
  }
  // A bookmark "toc" wins over the field found above. For the beginning, "start" wins over "text",
  // and either wins over the first link of the contents.
  if (const TField* named = EpubFindBookmark(Doc, u"toc")) TocTarget = named;
  if (const TField* named = EpubFindBookmark(Doc, u"start")) StartTarget = named;
  else if (const TField* text = EpubFindBookmark(Doc, u"text")) StartTarget = text;
}

// Walks the main text once and cuts it at headings, picture pages, new pages and the size limit.
// The result is finer than the final files: MergeChapters joins what may go together afterwards.
void TEbookPackage::FindChapters() {
  Chapters.clear();
  int32_t p = 0;
  while (p <= MainLast) {
    TEbookChapter chapter;
    chapter.FirstPar = p;
    chapter.NewPage = StartsOnNewPage(p);
    // A chapter without a heading ranks as 9, the deepest level, so it is not treated as a
    // subsection in MergeChapters.
    chapter.Heading = HeadingLevelOf(p) ? HeadingLevelOf(p) : 9;
    if (IsPictureParagraph(p)) {
      chapter.Picture = true;
      chapter.Size = Doc.ParLength(p);
      ++p;
    } else {
      chapter.Size = Doc.ParLength(p);
      // Tested before p moves on, since the question is about the paragraph that opens the
      // chapter.
      const bool hidden = IsHiddenHeading(p);
      ++p;
      if (hidden && p <= MainLast && IsPictureParagraph(p)) {
        chapter.Size += Doc.ParLength(p);
        ++p;
      } else {
        while (p <= MainLast) {
          // A table is never cut: inside one only the size limit below is looked at, and
          // that only at its first paragraph.
          const bool insideTable = IsTableParagraph(Doc, p) && IsTableParagraph(Doc, p - 1);
          if (!insideTable && (HeadingLevelOf(p) > 0 || IsPictureParagraph(p) || StartsOnNewPage(p))) break;
          const int64_t length = Doc.ParLength(p);
          // The paragraph that would pass the limit opens the next chapter: with a limit of
          // 245000, a chapter of 240000 does not take one of 6000. A single paragraph longer than
          // the limit stays whole, as cuts fall between paragraphs.
          if (chapter.Size + length > Limit) {
            const bool table = IsTableParagraph(Doc, p);
            if (!table || !IsTableParagraph(Doc, p - 1)) {
              Chapters.push_back(chapter);
              // The continuation starts inside running text, not at a heading, so it gets no title
              // below and no navigation entry of its own. SplitForSize lets WriteEbook count how
              // often the limit forced a cut.
              chapter = TEbookChapter{};
              chapter.FirstPar = p;
              chapter.SplitForSize = true;
              chapter.Size = length;
              ++p;
              continue;
            }
          }
          chapter.Size += length;
          ++p;
        }
      }
    }
    Chapters.push_back(chapter);
  }
  // Titles: the text of a heading that starts the chapter, as it reads (field results
  // included, note marks, pictures and breaks left out).
  for (TEbookChapter& c : Chapters)
    if (!c.Picture && HeadingLevelOf(c.FirstPar) != 0) c.Title = EpubHeadingTitle(*Doc.Par(c.FirstPar));
}

// Joins chapters that need no file of their own. If all joins fit the limit they are all made; if
// not, only chapters under a deeper heading join the one before them. At the end each chapter gets
// its file name or anchor.
void TEbookPackage::MergeChapters() {
  const size_t count = Chapters.size();
  auto mergeable = [&](size_t i) {  // may join the chapter before it
    return i > 0 && !Chapters[i].Picture && !Chapters[i - 1].Picture && !Chapters[i].NewPage;
  };
  // Compares with the chapter directly before, not with the one that opened the file. For headings
  // 1, 2, 2 the second joins the first, but the third does not, as 2 is not deeper than 2.
  auto subHeading = [&](size_t i) { return mergeable(i) && Chapters[i].Heading < 9 && Chapters[i].Heading > Chapters[i - 1].Heading; };
  // 1. Every run of mergeable chapters fits.
  bool fits = true;
  for (size_t i = 0; i < count && fits;) {
    int64_t total = Chapters[i].Size;
    size_t j = i + 1;
    while (j < count && mergeable(j)) total += Chapters[j++].Size;
    // A run of one chapter is not counted as a failure even when it exceeds the limit, since
    // nothing would be joined there.
    if (j > i + 1 && total > Limit) fits = false;
    i = j;
  }
  if (fits) {
    for (size_t i = 1; i < count; ++i)
      if (mergeable(i)) Chapters[i].Merged = true;
  } else {
    // 2. and 3. Sub-heading chapters into the chapter before them, within the limit.
    bool allFit = true;
    // Checks whether each run of subsections fits as a whole. If so, the next loop joins them
    // without looking at sizes; if not, it fills each file up to the limit.
    for (size_t i = 0; i < count && allFit;) {
      int64_t total = Chapters[i].Size;
      size_t j = i + 1;
      while (j < count && subHeading(j)) total += Chapters[j++].Size;
      if (total > Limit) allFit = false;
      i = j;
    }
    // The size of the file being filled. With a limit of 100 and ever deeper chapters of 60, 30
    // and 20, the second joins (90), the third would make 110 and starts a file, and the count
    // goes on from 20.
    int64_t running = 0;
    for (size_t i = 0; i < count; ++i) {
      if (subHeading(i) && (allFit || running + Chapters[i].Size <= Limit)) {
        Chapters[i].Merged = true;
        running += Chapters[i].Size;
      } else {
        running = Chapters[i].Size;
      }
    }
  }
  // Names in order; a merged chapter is reached by an anchor in the file that holds it.
  int32_t number = 0;
  // The first chapter cannot be merged, so the name is set before any merged chapter uses it.
  std::string holder;
  for (TEbookChapter& c : Chapters) {
    if (c.Merged) {
      // Records that this paragraph needs an anchor in the chapter text. The link ends in "#ncx"
      // and the paragraph number, so paragraph 12 gives "#ncx12", and both sides must use the same
      // form.
      NcxAnchors.insert(c.FirstPar);
      c.Name = holder + "#ncx" + std::to_string(c.FirstPar);
    } else {
      holder = ChapterFileName(++number);
      c.Name = holder;
    }
  }
}

// Registers the paragraph and character formats of the main text and notes by heading level. The
// place of a record in its table becomes the number of its CSS class, so this must run before the
// chapters and the style sheet are written. It also numbers the notes and finds the lists fit for
// HTML.
void TEbookPackage::CountFormats() {
  // Footnotes count in the first entry and endnotes in the second, each from 1 in the order of
  // their references.
  int32_t noteNumbers[2] = {0, 0};
  std::unordered_map<const TAutoList*, std::vector<int32_t>> lastNumbers;
  auto pictureChapterPar = [&](int32_t p) {
    const int32_t c = ChapterOfParagraph(p);
    return c >= 0 && Chapters[static_cast<size_t>(c)].Picture;
  };
  for (int32_t story = stMain; story <= stEndnotes; ++story) {
    const int32_t last = Doc.StoryLastParagraph(story);
    for (int32_t p = Doc.StoryFirstParagraph(story); p <= last; ++p) {
      const int32_t level = HeadingLevelOf(p);
      TEbookLevel& L = Levels[level];
      const TParFormat pf = ClassParFormat(p, story == stMain && pictureChapterPar(p));
      L.Pars.Use(pf.data(), 1);
      // Which numbered lists become HTML lists: a list qualifies when every numbered level
      // its body-text items use has the number format decimal (0), upper or lower roman (1,
      // 2), upper or lower letters (3, 4) or decimal with a leading zero (22), and each item
      // carries the number after the previous item of its level, or the level's start value
      // (a restart, which opens a new "ol"); an item of a shallower level resets the counting
      // of the deeper ones. A list that fails anywhere is written as paragraphs with their
      // typed labels, so that no reader shows numbers the document does not.
      const TPar& par = *Doc.Par(p);
      if (auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(par.Format[paList])); list && level == 0) {
        const int32_t used = list->UsedLevel(par.Format[paListLevel] == kMixed ? 0 : par.Format[paListLevel]);
        const TListLevel& lv = list->Levels[static_cast<size_t>(used)];
        static const int32_t kQualifying[] = {0, 1, 2, 3, 4, 22};
        if (!list->LevelIsBullet(used)) {
          const bool qualifies = std::find(std::begin(kQualifying), std::end(kQualifying), lv.NumberFormat) != std::end(kQualifying);
          auto [it, fresh] = lastNumbers.try_emplace(list, std::vector<int32_t>(kListLevelCount, kMixed));
          // A list enters the set with its first numbered item only, so once a later item removes
          // it, it stays out.
          if (fresh && qualifies) HtmlLists.insert(list);
          std::vector<int32_t>& numbers = it->second;
          int32_t& previous = numbers[static_cast<size_t>(used)];
          // With start value 1, the numbers 1, 2, 3, 1, 2 pass, since the second 1 is a restart;
          // 1, 2, 4 fails at the 4. kMixed means the level has no item yet, or none since a
          // shallower item, and then any number is accepted.
          if (!qualifies || (previous != kMixed && par.ListNumber != previous + 1 && par.ListNumber != lv.StartValue))
            HtmlLists.erase(list);
          previous = par.ListNumber;
          for (int32_t deeper = used + 1; deeper < kListLevelCount; ++deeper) numbers[static_cast<size_t>(deeper)] = kMixed;
        }
      }
      TCharFormat current = DefaultCharFormat();
      int32_t pending = 0;
      // Books the characters gathered so far under the format they were read with, so it has to
      // run before a tag changes that format.
      auto flush = [&]() {
        if (pending <= 0) return;
        const TEbookCharKey key = PrepareCharFormat(current, p);
        L.Chars.Use(&key, pending);
        // Small capitals are registered at full size and again at 80 percent, so that records for
        // both sizes exist: a size of 24 also gives 19. The attribute itself is cleared in
        // PrepareCharFormat.
        if (IsOn(current[caSmallCaps])) {
          TCharFormat small = current;
          const int32_t size = small[caSize] != kMixed ? small[caSize] : DefaultCharFormat()[caSize];
          small[caSize] = MulDiv(size, 80, 100);
          const TEbookCharKey smallKey = PrepareCharFormat(small, p);
          L.Chars.Use(&smallKey, pending);
        }
        pending = 0;
      };
      const uint8_t* d = par.Text.Data();
      const int32_t n = par.Text.Count();
      for (int32_t off = 0; off < n;) {
        if (d[off] != 0) {
          const int32_t run = TextRunLength(d + off, n - off);
          pending += run;
          off += run;
          continue;
        }
        if (off + kTagSize > n) break;
        const uint8_t code = d[off + 1];
        const auto value = static_cast<int32_t>(TagValue(d + off));
        off += kTagSize;
        // The codes up to tcLastAttr are character attributes and index the format directly.
        if (code <= tcLastAttr) {
          flush();
          current[code] = value;
        } else if (code == tcSpecial || code == tcUtf16) {
          ++pending;
        } else if (code == tcFieldStart) {
          TField* field = HandleTo<TField>(static_cast<uint32_t>(value));
          // Only automatic references take a number, so notes with a mark of their own leave no
          // gap in the count.
          if (field && field->EntryType == etNoteReference && field->Automatic) {
            const TField* text = field->NoteTextField();
            field->WriterNoteNumber = ++noteNumbers[text && text->IsEndnote ? 1 : 0];
          }
        }
      }
      if (pending == 0 && par.Text.Count() >= 0) pending = 1;  // the mark keeps an empty paragraph's format
      flush();
    }
  }
  // A second walk is needed because IsHtmlListItem reads HtmlLists, which is complete only after
  // every item has been checked above.
  for (int32_t p = 0; p <= Doc.StoryLastParagraph(stEndnotes); ++p)
    if (IsHtmlListItem(p)) {
      const TParFormat lf = ListItemFormat(p);
      ListFormats.Use(lf.data(), 1);
    }
  for (TEbookLevel& L : Levels) {
    // The most frequent format of a level becomes the rule of its element, so the bulk of the text
    // needs no class and the others state just their differences. A level without text falls back
    // to the default format.
    if (L.Chars.MostFrequent() >= 0) std::memcpy(&L.Base, L.Chars.Record(L.Chars.MostFrequent()), sizeof(TEbookCharKey));
    else L.Base = PrepareCharFormat(DefaultCharFormat(), 0);
    // Decorations and highlights are kept out of the element's rule: a line drawn by the parent
    // element shows through its children and a child's rule cannot take it away.
    L.Base.Format[caUnderline] = 0;
    L.Base.Format[caStrike] = 0;
    L.Base.Format[caHighlight] = kAutoColor;
    L.BaseSize = L.Base.Format[caSize] != kMixed && L.Base.Format[caSize] > 0 ? L.Base.Format[caSize] : 24;
    // One flag per record: true when the format yields no CSS against the base, so its text needs
    // no class and WriteStyleSheet writes none.
    L.NoClass.assign(static_cast<size_t>(L.Chars.Count()), false);
    for (int32_t i = 0; i < L.Chars.Count(); ++i) {
      TEbookCharKey key;
      std::memcpy(&key, L.Chars.Record(i), sizeof key);
      TCharFormat f = key.Format;
      ClearCharFormatDefaults(f, L.Base.Format);
      // kMixed here means "same as the element", so the height is written only where it differs.
      const int32_t height = key.LineHeight == L.Base.LineHeight ? kMixed : key.LineHeight;
      L.NoClass[static_cast<size_t>(i)] = EbookCharCss(f, false, L.BaseSize, height).empty();
    }
  }
}

// Tells whether the paragraph becomes an HTML list item or a paragraph with a typed label. Its
// answer for numbered items holds only once CountFormats has checked all lists.
bool TEbookPackage::IsHtmlListItem(int32_t par) const {
  if (Options().LoadSave.EbookForceManualLists || CoverChapter) return false;
  const TPar& p = *Doc.Par(par);
  const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(p.Format[paList]));
  if (!list || HeadingLevelOf(par) != 0) return false;
  const int32_t used = list->UsedLevel(p.Format[paListLevel] == kMixed ? 0 : p.Format[paListLevel]);
  const TListLevel& lv = list->Levels[static_cast<size_t>(used)];
  if (list->LevelIsBullet(used)) {
    // A label of any other length cannot be shown by an HTML bullet, so the item stays a
    // paragraph. The bullet must also be a picture or come from a symbol font.
    if (lv.Text.size() != 1) return false;
    const bool symbol = lv.CharFormat[caFont] != kMixed && FontIndexInfo().CharSet(lv.CharFormat[caFont]) == kSymbolCharSet;
    return lv.PictureBullet != 0 || symbol;
  }
  return HtmlLists.count(list) != 0;
}

// Extends the paragraph format with the kind of marker, so items that look alike but differ in
// marker or depth get different classes. The style slot holds -1 for a bullet or else the number
// format, and the level slot the depth; WriteStyleSheet reads both back.
TParFormat TEbookPackage::ListItemFormat(int32_t par) const {
  TParFormat f = ClassParFormat(par, false);
  // The first-line indent is left out because the reading program places the marker of a list item
  // itself.
  f[paFirstIndent] = kMixed;
  const TPar& p = *Doc.Par(par);
  const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(p.Format[paList]));
  const int32_t used = list ? list->UsedLevel(p.Format[paListLevel] == kMixed ? 0 : p.Format[paListLevel]) : 0;
  f[paStyle] = list && list->LevelIsBullet(used) ? -1 : (list ? list->Levels[static_cast<size_t>(used)].NumberFormat : 0);
  f[paListLevel] = used;
  return f;
}

// Copies a font file for each name, bold and italic combination in the counted formats and notes
// its @font-face rule. It therefore runs after CountFormats and before WriteStyleSheet.
void TEbookPackage::CopyFonts() {
  const TFontManager* fonts = FontManager();
  if (!fonts) return;
  // The names not to embed, separated by "||".
  std::vector<std::string> excluded;
  const std::string& list = Options().LoadSave.EbookFntEmbedEx;
  // Walks the parts and skips empty ones. For "A||B" the parts start at 0 and 3, and the next
  // start, 6, lies past the end and stops the loop.
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find("||", at);
    if (end == std::string::npos) end = list.size();
    if (end > at) excluded.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  // A key is the name, a tab and two digits for bold and italic, so "10" after the tab means bold
  // upright. The set keeps each combination once.
  std::set<std::string> wanted;  // name, bold, italic
  for (const TEbookLevel& L : Levels)
    for (int32_t i = 0; i < L.Chars.Count(); ++i) {
      TEbookCharKey key;
      std::memcpy(&key, L.Chars.Record(i), sizeof key);
      const int32_t font = key.Format[caFont];
      if (font == kMixed) continue;
      const std::string name = fonts->FontDisplayName(font);
      if (name.empty() || std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
      wanted.insert(name + '\t' + (IsOn(key.Format[caBold]) ? '1' : '0') + (IsOn(key.Format[caItalic]) ? '1' : '0'));
    }
  if (wanted.empty()) return;
  TStringList families, files;
  ListInstalledFontFiles(families, files);
  std::set<std::string> copied;
  for (const std::string& w : wanted) {
    const std::string name = w.substr(0, w.find('\t'));
    const bool bold = w[w.size() - 2] == '1', italic = w.back() == '1';
    for (int32_t i = 0; i < families.GetCount(); ++i) {
      if (families.Get(i) != name) continue;
      const auto index = static_cast<int32_t>(ObjectInt(families.GetObject(i)));
      // The object beside a family name is its index in the file list, and the object beside a
      // file holds its style bits: 1 for bold, 2 for italic.
      if (index < 0 || index >= files.GetCount()) continue;
      const auto style = ObjectInt(files.GetObject(index));
      // The style must match exactly. A bold run whose family has no bold file gets no embedded
      // font; a regular file is not put in its place.
      if (((style & 1) != 0) != bold || ((style & 2) != 0) != italic) continue;
      const std::string source = files.Get(index);
      // The file's name without blanks, and only characters a URL and a CSS url() hold as
      // they are.
      std::string file;
      for (char c : ExtractFileNamePart(source))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
          file.push_back(c);
      if (file.empty() || !copied.insert(file).second) break;
      ForceFolders(OpsPath("fonts"));
      std::error_code error;
      std::filesystem::copy_file(source, OpsPath("fonts/" + file), std::filesystem::copy_options::overwrite_existing, error);
      std::string family = SystemTextToUtf8(name);
      // Removes the characters that would end or alter the quoted CSS string the name is put into.
      family.erase(std::remove_if(family.begin(), family.end(),
                                  [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>'; }),
                   family.end());
      FontFiles.emplace_back("@font-face{font-family:\"" + family + "\";font-style:" + (italic ? "italic" : "normal") +
                                 ";font-weight:" + (bold ? "bold" : "normal") + ";src:url(fonts/" + file + ")}",
                             file);
      break;
    }
  }
}

// Writes element rules before class rules, and the class numbers are the record indexes from
// CountFormats. Formats must not be added or reordered between writing the chapters and this
// point, or text would point at the wrong rule.
void TEbookPackage::WriteStyleSheet() {
  std::string css;
  auto line = [&](const std::string& text) { css += text + "\r\n"; };
  for (const auto& font : FontFiles) line(font.first);
  const TLoadSaveOptions& o = Options().LoadSave;
  if (o.EbookSaveMarg) {
    // Stored values above 5 are taken as the last unit, so the index stays within the table.
    const char* unit = kEpubMarginUnits[std::min<int32_t>(o.EbookMargUnit, 5)];
    line("@page{margin-left:" + EpubMarginText(o.EbookMargL) + unit + ";margin-right:" + EpubMarginText(o.EbookMargR) + unit +
         ";margin-top:" + EpubMarginText(o.EbookMargT) + unit + ";margin-bottom:" + EpubMarginText(o.EbookMargB) + unit + "}");
    // The page margins are given by the rule above, so the body must not add the reader's default
    // to them.
    line("body{margin:0}");
  }
  // Links take the look of the text around them, and their own formatting comes from the character
  // classes.
  line("a{text-decoration:inherit;color:inherit}");
  for (int32_t level = 0; level < 10; ++level) {
    TEbookLevel& L = Levels[level];
    if (L.Pars.Count() == 0) continue;
    TCharFormat base = L.Base.Format;
    std::string rule = EbookCharCss(base, true, L.BaseSize, L.Base.LineHeight);
    while (!rule.empty() && rule.back() == ';') rule.pop_back();
    line(LevelName(level) + "{" + rule + "}");
    if (level == 0 && ListFormats.Count() > 0) {
      line("ol,ul{margin:0}");
      // A list item is not inside a "p", so the base format of body text has to be stated for "li"
      // as well.
      line("li{" + rule + "}");
      line(".linone{list-style-type:none}");
    }
    for (int32_t i = 0; i < L.Pars.Count(); ++i) {
      TParFormat f;
      std::memcpy(f.data(), L.Pars.Record(i), sizeof f);
      // Values equal to the default are dropped, so a rule states only what differs.
      ClearParFormatDefaults(f, DefaultParFormat());
      line("." + LevelName(level) + std::to_string(i) + "{" + EbookParCss(f, L.BaseSize) + "}");
    }
  }
  for (int32_t i = 0; i < ListFormats.Count(); ++i) {
    TParFormat f;
    std::memcpy(f.data(), ListFormats.Record(i), sizeof f);
    // The marker kind and depth placed here by ListItemFormat are read first and then blanked, so
    // they are not taken for a real style and level when the CSS is built.
    const int32_t numberFormat = f[paStyle];
    const int32_t level = f[paListLevel];
    f[paStyle] = kMixed;
    f[paListLevel] = kMixed;
    std::string type = "decimal";
    switch (numberFormat) {
      case 1: type = "upper-roman"; break;
      case 2: type = "lower-roman"; break;
      case 3: type = "upper-alpha"; break;
      case 4: type = "lower-alpha"; break;
      case 22: type = "decimal-leading-zero"; break;
      case -1: {
        static const char* const kBullets[3] = {"disc", "circle", "square"};
        // The bullet shapes repeat every three levels: level 0 is a disc, 1 a circle, 2 a square
        // and 3 a disc again.
        type = kBullets[(level < 0 ? 0 : level) % 3];
        break;
      }
      default: break;
    }
    ClearParFormatDefaults(f, DefaultParFormat());
    line(".li" + std::to_string(i) + "{list-style-type:" + type + ";" + EbookParCss(f, Levels[0].BaseSize) + "}");
  }
  for (int32_t level = 0; level < 10; ++level) {
    TEbookLevel& L = Levels[level];
    for (int32_t i = 0; i < L.Chars.Count(); ++i) {
      if (L.NoClass[static_cast<size_t>(i)]) continue;
      TEbookCharKey key;
      std::memcpy(&key, L.Chars.Record(i), sizeof key);
      // Must compare with the base exactly as CountFormats did for NoClass, or a class could be
      // skipped that has something to say. Body text gives names such as ".t5", level 2 names such
      // as ".th25" for record 5.
      ClearCharFormatDefaults(key.Format, L.Base.Format);
      const int32_t height = key.LineHeight == L.Base.LineHeight ? kMixed : key.LineHeight;
      line(".t" + (level == 0 ? std::string() : LevelName(level)) + std::to_string(i) + "{" +
           EbookCharCss(key.Format, false, L.BaseSize, height) + "}");
    }
  }
  // These lists grow while the chapters are written, and the place in the list is the class
  // number.
  for (size_t i = 0; i < CellStyles.size(); ++i) line(".td" + std::to_string(i) + "{" + CellStyles[i] + "}");
  for (size_t i = 0; i < RuleStyles.size(); ++i) line(".hr" + std::to_string(i) + "{" + RuleStyles[i] + "}");
  EpubSaveText(OpsPath("style.css"), css);
}

// Builds the package document as an XML tree: metadata, the manifest of files, the reading order
// and the optional guide. It needs the finished chapters, as it lists their files, fonts and
// images and resolves link targets.
void TEbookPackage::WritePackageDocument(const std::vector<std::string>& files, const std::string& identifier) {
  TXmlAttrScope attrs;
  TXML* root = new TXML;
  // Frees the tree on each way out, including an exception from saving the file.
  struct TFree {
    TXML* Root;
    ~TFree() { Root->FreeTree(); }
  } freeRoot{root};
  root->Name = "package";
  root->AddAttr("xmlns", "http://www.idpf.org/2007/opf");
  root->AddAttr("version", "2.0");
  // Names the id of the dc:identifier element below; the two must agree.
  root->AddAttr("unique-identifier", "BookId");
  TXML* metadata = root->AddChild("metadata");
  metadata->AddAttr("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  metadata->AddAttr("xmlns:opf", "http://www.idpf.org/2007/opf");
  auto text = [](TXML* parent, const char* name, const std::u16string& value) {
    TXML* node = parent->AddChild(name);
    node->Text = value;
    return node;
  };
  text(metadata, "dc:title", Meta.Title);
  TXML* creator = text(metadata, "dc:creator", Meta.Author.empty() ? std::u16string(u"Anonymous") : Meta.Author);
  creator->AddAttrW("opf:file-as", AuthorFileAs(Meta.Author.empty() ? std::u16string(u"Anonymous") : Meta.Author));
  creator->AddAttr("opf:role", "aut");
  if (!Meta.Subject.empty()) text(metadata, "dc:subject", Meta.Subject);
  if (!Meta.Description.empty()) text(metadata, "dc:description", Meta.Description);
  if (!Meta.Publisher.empty()) text(metadata, "dc:publisher", Meta.Publisher);
  if (!Meta.Date.empty()) text(metadata, "dc:date", Meta.Date);
  text(metadata, "dc:identifier", Utf8ToWide(identifier))->AddAttr("id", "BookId");
  text(metadata, "dc:language", Utf8ToWide(Language));
  if (!Meta.Coverage.empty()) text(metadata, "dc:coverage", Meta.Coverage);
  if (!Meta.Rights.empty()) text(metadata, "dc:rights", Meta.Rights);
  if (!Meta.Price.empty()) {
    TXML* price = metadata->AddChild("meta");
    price->AddAttr("name", "price");
    price->AddAttrW("content", Meta.Price);
  }
  if (Cover) {
    TXML* cover = metadata->AddChild("meta");
    cover->AddAttr("name", "cover");
    // The content is the id of a manifest item, by which readers find the cover image.
    cover->AddAttr("content", "cover");
  }
  TXML* manifest = root->AddChild("manifest");
  auto item = [&](const std::string& id, const std::string& href, const char* type) {
    TXML* node = manifest->AddChild("item");
    node->AddAttrW("id", Utf8ToWide(id));
    node->AddAttrW("href", Utf8ToWide(href));
    node->AddAttr("media-type", type);
  };
  item("ncx", "toc.ncx", "application/x-dtbncx+xml");
  item("style", "style.css", "text/css");
  if (Cover && CoverFit) item("coverstyle", "cover.css", "text/css");
  // The id is "id" plus the name without its extension, so "notes2.html" gives "idnotes2". The
  // prefix keeps the id from starting with a digit, which XML does not allow, and the spine below
  // builds the same id.
  for (const std::string& file : files) item("id" + file.substr(0, file.rfind('.')), file, "application/xhtml+xml");
  for (size_t i = 0; i < FontFiles.size(); ++i)
    item("idfont" + std::to_string(i + 1), "fonts/" + FontFiles[i].second, "application/vnd.ms-opentype");
  for (const TEbookManifestItem& image : Images) item(image.Id, image.Href, image.MediaType.c_str());
  TXML* spine = root->AddChild("spine");
  // Refers to the manifest id of toc.ncx.
  spine->AddAttr("toc", "ncx");
  std::string coverChapter;
  if (Cover) {
    // ChapterOfParagraph passes over merged chapters, so the name is a plain file name and can be
    // compared with the list of files.
    const int32_t c = ChapterOfParagraph(CoverPar);
    if (c >= 0) coverChapter = Chapters[static_cast<size_t>(c)].Name;
  }
  for (const std::string& file : files) {
    TXML* ref = spine->AddChild("itemref");
    ref->AddAttrW("idref", Utf8ToWide("id" + file.substr(0, file.rfind('.'))));
    // Marks the cover as outside the linear reading order; it is still reached through the guide.
    if (file == coverChapter) ref->AddAttr("linear", "no");
  }
  const std::string toc = TocTarget ? NoteLinkTarget(*TocTarget) : std::string();
  const std::string start = StartTarget ? NoteLinkTarget(*StartTarget) : std::string();
  // The guide is left out when it would hold no reference.
  if (!coverChapter.empty() || !toc.empty() || !start.empty()) {
    TXML* guide = root->AddChild("guide");
    auto reference = [&](const char* type, const char* title, const std::string& href) {
      if (href.empty()) return;
      TXML* ref = guide->AddChild("reference");
      ref->AddAttr("type", type);
      ref->AddAttr("title", title);
      ref->AddAttrW("href", Utf8ToWide(href));
    };
    reference("cover", "Cover", coverChapter);
    reference("toc", "Table of Contents", toc);
    reference("text", "Beginning", start);
  }
  EpubSaveText(OpsPath("content.opf"), root->SaveToBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

// Builds the nested navigation tree from the chapter titles. Merged chapters appear too, since
// their names carry an anchor; chapters without a title, such as those cut for size, do not.
void TEbookPackage::WriteNcx(const std::string& identifier) {
  std::string navMap;
  int32_t order = 0;
  int32_t depth = 0;
  std::vector<int32_t> open;  // heading levels of the open navPoints
  for (size_t i = 0; i + 1 < Chapters.size(); ++i) {
    const TEbookChapter& c = Chapters[i];
    if (c.Title.empty()) continue;
    // An entry closes all open ones of the same or a deeper level. Headings 1, 2, 2, 1 give one
    // entry with two children and then a second top entry; the depth is 2.
    while (!open.empty() && open.back() >= c.Heading) {
      navMap += "</navPoint>";
      open.pop_back();
    }
    ++order;
    navMap += "<navPoint id=\"navpoint-" + std::to_string(order) + "\" playOrder=\"" + std::to_string(order) +
              "\"><navLabel><text>" + EbookXmlText(c.Title) + "</text></navLabel><content src=\"" +
              HtmlAttributeEscape(c.Name) + "\"/>";
    open.push_back(c.Heading);
    depth = std::max(depth, static_cast<int32_t>(open.size()));
  }
  while (!open.empty()) {
    navMap += "</navPoint>";
    open.pop_back();
  }
  std::string ncx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
      "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">"
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" xml:lang=\"" + Language + "\" version=\"2005-1\"><head>"
      "<meta name=\"dtb:uid\" content=\"" + EbookXmlText(Utf8ToWide(identifier)) + "\"/>"
      "<meta name=\"dtb:depth\" content=\"" + std::to_string(std::max(depth, 1)) + "\"/>"
      "<meta name=\"dtb:totalPageCount\" content=\"0\"/><meta name=\"dtb:maxPageNumber\" content=\"0\"/></head>"
      "<docTitle><text>" + EbookXmlText(Meta.Title) + "</text></docTitle><navMap>" + navMap + "</navMap></ncx>";
  EpubSaveText(OpsPath("toc.ncx"), ncx);
}

// Runs one full pass from layout to zip, in an order the steps depend on: chapters before formats,
// formats before text, and text before the style sheet. Failures leave by exception, and the scope
// objects then undo the shared settings and remove the folder.
TEbookPackageResult TEbookPackage::Write(int64_t limit, const std::string& bookFile) {
  // 1.
  Limit = limit;
  Folder = NewTempSubfolder();
  if (Folder.empty()) throw std::runtime_error("no working folder");
  TEpubFolderScope removeFolder(Folder);
  Ops = Folder + "/Ops";
  ForceFolders(Ops);
  TEpubDecimalPointScope decimalPoint;
  // The layout comes first because ClassParFormat takes paragraph spacing from its values.
  PaginateAll(Doc);
  MainLast = Doc.MainLastParagraph();
  NotesFirst = Doc.StoryFirstParagraph(stFootnotes);
  NotesLast = Doc.StoryLastParagraph(stEndnotes);
  // Without footnotes the range of notes starts at the endnotes. NotesLast below NotesFirst then
  // means there are no notes at all.
  if (Doc.StoryLastParagraph(stFootnotes) < NotesFirst) NotesFirst = Doc.StoryFirstParagraph(stEndnotes);
  // 2.
  const int32_t primary = DominantLanguage(Doc) & 0x3FF;
  // The low ten bits of a Windows language id are the primary language, so 0x0407 and 0x0807 both
  // give 7. The first matching row of the table supplies the code.
  for (const TLangStrAndIntCode& row : LanguageTable)
    if (row.Id == primary) {
      Language = row.Code;
      break;
    }
  // 3.
  UpdateFieldIndex(Doc);
  // Numbers the entries by their place in the index just refreshed.
  for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i)
    if (auto* field = static_cast<TField*>(Doc.FieldEntries.Get(i))) field->ReaderNumber = i;
  if (Doc.Styles)
    for (int32_t i = 0; i < Doc.Styles->Count(); ++i)
      if (const TStyle* s = Doc.Styles->Item(i); s && s->IsHeading()) MinHeadingId = std::min(MinHeadingId, s->StyleId);
  // Only the heading styles that paragraphs use count.
  MinHeadingId = 10;
  for (int32_t p = 0; p <= NotesLast || p <= MainLast; ++p) {
    if (!Doc.Styles || p >= Doc.ParCount()) break;
    const TStyle* s = Doc.Styles->Item(Doc.Par(p)->Format[paStyle]);
    if (s && s->IsHeading()) MinHeadingId = std::min(MinHeadingId, s->StyleId);
    const TParFormat& f = Doc.Par(p)->Format;
    // Single spacing is a multiple of 240, or a value of 0 or kMixed. One paragraph with anything
    // else turns on line heights in the character classes of the whole book.
    if (!(IsOn(f[paMultiple]) && f[paLineSpacing] == 240) && !(f[paLineSpacing] == 0 || f[paLineSpacing] == kMixed))
      AllSingleSpacing = false;
  }
  // 4.-6.
  FindGuideTargets();
  // The order matters: the cover test needs the heading levels settled above, and FindChapters
  // needs the cover to know which picture gets a page of its own.
  DecideCover();
  FindChapters();
  MergeChapters();
  // 7.
  if (!Chapters.empty() && Chapters[0].Title.empty() && !IsHiddenHeading(0)) {
    int32_t unmerged = 0;
    for (const TEbookChapter& c : Chapters) unmerged += c.Merged ? 0 : 1;
    if (unmerged == 1) {
      Chapters[0].Title = Meta.Title;
    } else {
      switch (primary) {
        case 7: Chapters[0].Title = u"Titelblatt"; break;
        case 10: Chapters[0].Title = u"T\u00EDtulo p\u00E1gina"; break;
        case 12: Chapters[0].Title = u"Page titre"; break;
        case 16: Chapters[0].Title = u"Titolo pagina"; break;
        case 19: Chapters[0].Title = u"Titelblad"; break;
        case 20: Chapters[0].Title = u"Tittelblad"; break;
        case 22: Chapters[0].Title = u"P\u00E1gina de t\u00EDtulo"; break;
        case 29: Chapters[0].Title = u"Titel siden"; break;
        default: Chapters[0].Title = u"Title page"; break;
      }
    }
  }
  // 8. Notes in chunks; a last chapter of headings only opens them.
  if (NotesLast >= NotesFirst && NotesFirst > MainLast) {
    int32_t start = NotesFirst;
    std::u16string takenTitle;
    int32_t takenHeading = 9;
    // The size test keeps at least one chapter of main text. A merged last chapter cannot be taken
    // over, as its text belongs to an earlier file.
    if (Chapters.size() > 1 && !Chapters.back().Merged && !Chapters.back().Picture) {
      bool headingsOnly = true;
      for (int32_t p = Chapters.back().FirstPar; p <= MainLast && headingsOnly; ++p) headingsOnly = HeadingLevelOf(p) > 0;
      if (headingsOnly) {
        // The notes chapter then starts at the heading in the main text and inherits its title and
        // level, so the heading stands above the notes and not alone in a file.
        start = Chapters.back().FirstPar;
        takenTitle = Chapters.back().Title;
        takenHeading = Chapters.back().Heading;
        Chapters.pop_back();
      }
    }
    int32_t chunk = 0;
    int32_t p = start;
    while (p <= NotesLast) {
      TEbookChapter notes;
      notes.FirstPar = p;
      notes.Notes = true;
      notes.Name = chunk == 0 ? std::string("notes.html") : "notes" + std::to_string(chunk + 1) + ".html";
      // Only the first chunk carries the title, so the notes appear once in the navigation however
      // many files they fill.
      if (chunk == 0) {
        notes.Title = takenTitle;
        notes.Heading = takenHeading;
      }
      // The first paragraph is taken without a size check, so the loop moves on even when that
      // paragraph alone exceeds the limit.
      notes.Size = Doc.ParLength(p++);
      // Paragraphs within a table are added even past the limit, so a table is not cut between two
      // files.
      while (p <= NotesLast && (notes.Size + Doc.ParLength(p) <= Limit || (IsTableParagraph(Doc, p) && IsTableParagraph(Doc, p - 1))))
        notes.Size += Doc.ParLength(p++);
      Chapters.push_back(notes);
      ++chunk;
    }
  }
  TEbookChapter closing;
  // A closing entry that holds no text: it starts one past the last paragraph and so bounds the
  // real last chapter. Loops over the chapters stop before it.
  closing.FirstPar = std::max(MainLast, NotesLast) + 1;
  Chapters.push_back(closing);
  // 9.-11.
  CountFormats();
  if (Options().LoadSave.EbookFntSave == 2) CopyFonts();
  // Chapters, then the style sheet (they add cell and rule classes).
  TEbookPackageResult result;
  std::vector<std::string> files;
  for (int32_t i = 0; i + 1 < static_cast<int32_t>(Chapters.size()); ++i) {
    const TEbookChapter& c = Chapters[static_cast<size_t>(i)];
    // The text of a merged chapter goes into the file of the chapter that holds it, so it is
    // neither written nor counted by itself.
    if (c.Merged) continue;
    const int64_t bytes = WriteChapter(i);
    files.push_back(c.Name);
    ++result.ChapterCount;
    result.TotalBytes += bytes;
    result.LargestBytes = std::max(result.LargestBytes, bytes);
    if (c.SplitForSize) ++result.SplitForSize;
  }
  // 12.-13.
  WriteStyleSheet();
  // Written under the same condition that puts cover.css into the manifest; the two must stay
  // together.
  if (Cover && CoverFit) EpubSaveText(OpsPath("cover.css"), "body{margin:0}\r\n.p0{text-indent:0;margin:0;text-align:center}\r\n");
  // 14.-16. One identifier for the package and the navigation file.
  std::string identifier = WideToUtf8(Meta.Identifier);
  if (identifier.empty()) {
    std::string guid = NewGuidText();
    // The braces around the new GUID are removed before the prefix is added. Without a given
    // identifier, each pass makes a new one.
    guid.erase(std::remove_if(guid.begin(), guid.end(), [](char c) { return c == '{' || c == '}'; }), guid.end());
    identifier = "QVR-" + guid;
  }
  WritePackageDocument(files, identifier);
  ForceFolders(Folder + "/META-INF");
  // Readers start from this file, so the path in it must match where the package document was
  // saved.
  EpubSaveText(Folder + "/META-INF/container.xml",
               "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
               "<rootfiles><rootfile full-path=\"Ops/content.opf\" media-type=\"application/oebps-package+xml\"/>"
               "</rootfiles></container>");
  WriteNcx(identifier);
  // 17.
  TEpubMimetypeScope mimetype("application/epub+zip");
  // The mimetype text has to be in force while the zip is written. The working folder is removed
  // when the function ends, after the zip is done.
  if (!ZipFolder(Folder, bookFile)) throw std::runtime_error("the book could not be zipped");
  return result;
}

// ---- WriteEbook ----

namespace {

// The export's temporary edits as one undoable operation: page breaks start paragraphs, and
// horizontal rules and fit-to-page pictures of the main text stand in paragraphs of their
// own. The operation is undone after the export (and at once when an edit fails), so the
// document comes back as it was.
class TEpubTemporaryEdits {
 public:
  explicit TEpubTemporaryEdits(TDoc& doc) : doc_(doc) {}
  // An operation still open is undone step by step, a committed one through undo. Exceptions stop
  // here, because one leaving a destructor would end the program.
  ~TEpubTemporaryEdits() {
    try {
      if (operation_) Abort();
      else if (committed_) Revert();
    } catch (...) {
    }
  }
  TEpubTemporaryEdits(const TEpubTemporaryEdits&) = delete;
  TEpubTemporaryEdits& operator=(const TEpubTemporaryEdits&) = delete;

  void Make() {
    const int32_t mainLast = doc_.MainLastParagraph();
    // Runs backwards through paragraphs and positions, so a break inserted at one place does not
    // shift those still to be visited.
    for (int32_t p = mainLast; p >= 0; --p) {
      const TPar& par = *doc_.Par(p);
      const int32_t length = par.Length();
      const bool table = IsTableParagraph(doc_, p);
      // Starts at length - 2 because the last position is the paragraph mark.
      for (int32_t pos = length - 2; pos >= 0; --pos) {
        const uint8_t code = doc_.Par(p)->Codes.Data()[pos];
        // A page break at position 0 already starts its paragraph and needs no cut.
        if (code == pcPageBreak && pos > 0 && !table) {
          Break(p, pos);
        } else if ((code == pcPicture || code == pcObject) && !table && length >= 3) {
          const TDocObject* object = EpubObjectAt(*doc_.Par(p), pos);
          if (!object || !(object->IsHorizontalRule() || object->Format.FitToPage)) continue;
          // The cut behind the object comes first, so its own position still holds for the cut in
          // front. In "ab", picture, "cd" the cuts fall at 3 and then 2, which leaves three
          // paragraphs with the picture alone in the middle one.
          if (pos + 1 < length - 1) Break(p, pos + 1);
          if (pos > 0) Break(p, pos);
        }
      }
    }
    // No cut was needed, so the document and its undo history stay untouched.
    if (!operation_) return;
    doc_.EndOperation();
    TOperation* operation = operation_;
    // Cleared before the operation is handed on, so the destructor does not try to abort an
    // operation it no longer holds.
    operation_ = nullptr;
    if (operation->IsEmpty()) {
      delete operation;
      return;
    }
    // The flag stays on during the export and is taken off in Revert, so the two calls must remain
    // a pair.
    if (doc_.Window) doc_.PushFlagOn(dfWebPostActions);
    doc_.ApplyPostActions();
    doc_.CommitOperation(operation);
    committed_ = true;
  }
  // Undoes the committed edits and forgets them.
  void Revert() {
    if (!committed_) return;
    // Cleared first, so a second call, such as the one from the destructor, does nothing even if
    // the undo fails.
    committed_ = false;
    if (doc_.Window) {
      const int32_t index = doc_.UndoIndex;
      CommandManager().ExecuteCommand(3840);
      // A command manager that did not undo (none installed, or the command refused)
      // leaves the undo to the document itself.
      if (doc_.UndoIndex == index) doc_.Undo(true);
      doc_.PopFlag();
    } else {
      doc_.Undo(false);
    }
    // Without this the user could redo the temporary cuts after the export.
    doc_.DropRedoHistory();
  }

 private:
  void Break(int32_t par, int32_t pos) {
    // The operation is opened at the first cut only. Its depth on the stack is noted so that Abort
    // can close whatever was opened above it.
    if (!operation_) {
      if (doc_.EditedHeaderFooter != 0) EndHeaderFooterEditing(doc_);
      operation_ = new TOperation(doc_, 0);
      doc_.BeginOperation(operation_);
      depth_ = doc_.OperationStack.Count();
    }
    // This overwrites the document's typing format, which WriteEbook saves before the edits and
    // puts back after them.
    doc_.TypingFormat = CharFormatAtPosition(*doc_.Par(par), pos);
    InsertPlainText(doc_, "\r", TDocPos{par, pos, 0, 0}, 0);
  }
  void Abort() {
    while (doc_.OperationStack.Count() >= depth_ && doc_.OperationStack.Count() > 0) doc_.EndOperation();
    // The steps are undone last first, as each was made on the text left by the one before.
    for (int32_t i = operation_->Count() - 1; i >= 0; --i) operation_->Step(i)->Undo();
    delete operation_;
    operation_ = nullptr;
  }

  TDoc& doc_;
  TOperation* operation_ = nullptr;
  int32_t depth_ = 0;
  bool committed_ = false;
};

}  // namespace

// Cuts the document temporarily, runs one or more package passes over it and undoes the cuts. Any
// exception becomes a false result; by then the scope objects have already taken the edits back.
bool WriteEbook(TDoc& doc, const std::string& fileName, const TSaveDocAsEbook_Options& options) {
  gEbookStats = TEbookWriteStats{};
  try {
    TEpubTemporaryEdits edits(doc);
    const TCharFormat typing = doc.TypingFormat;
    const auto editStart = std::chrono::steady_clock::now();
    edits.Make();
    doc.TypingFormat = typing;
    gEbookStats.EditSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - editStart).count();
    // Declared after edits, so it goes first on leaving and its undo time is counted. If Make
    // throws, this object does not exist yet and the destructor of edits does the work.
    struct TRevert {
      TEpubTemporaryEdits& Edits;
      ~TRevert() {
        try {
          const auto start = std::chrono::steady_clock::now();
          Edits.Revert();
          gEbookStats.EditSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } catch (...) {
        }
      }
    } revert{edits};
    auto pass = [&](int64_t limit) {
      ++gEbookStats.PackagePasses;
      // Each pass uses a fresh package, since chapters, classes and names are collected anew, and
      // writes to the same book file.
      TEbookPackage package(doc, options);
      return package.Write(limit, fileName);
    };
    if (!Options().LoadSave.Ebook300KB) {
      pass(INT32_MAX);
      return true;
    }
    int64_t limit = 245000;
    TEbookPackageResult result = pass(limit);
    // A book of at most 250000 bytes in total that was still cut twice or more for size is written
    // again without a limit, because the cuts were not needed. In the other cases the loop reduces
    // the limit while a file is too large.
    if (result.TotalBytes > 250000 || result.SplitForSize < 2) {
      while (result.LargestBytes > 250000) {
        const int64_t previous = result.LargestBytes;
        // The limit counts document positions while the result is in bytes with markup, so it is
        // scaled by the overshoot. A largest file of 300000 bytes turns 245000 into 245000 *
        // 249000 / 300000 = 203350. The lower bound of 1 keeps it positive.
        limit = std::max<int64_t>(1, limit * 249000 / result.LargestBytes);
        result = pass(limit);
        // A single long paragraph or table cannot be cut, so a smaller limit may bring no gain.
        // Without this stop the loop could go on for nothing; the book of the last pass then
        // stands.
        if (result.LargestBytes >= previous) break;
      }
    } else {
      pass(INT32_MAX);
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qv
