// Index generation (see IndexGen.h).
#include "document/content/IndexGen.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "document/editing/BuiltInStyles.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/layout/Caret.h"
#include "document/layout/Columns.h"
#include "document/layout/Pagination.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

constexpr uint32_t kIndexErrorColor = 0xC0;  // dark red
// Primary language numbers, compared with the low ten bits of a language id: 0x0409 & 0x3FF gives
// 9, 0x040C & 0x3FF gives 12, so regional variants are treated alike.
constexpr uint32_t kIndexEnglish = 9;
constexpr uint32_t kIndexFrench = 12;

// One page reference of a group: pages first .. last (indexes), where its XE field starts.
struct TIndexPageRecord {
  int32_t First = 0;
  // Equal to First unless the entry names a page-range bookmark. Both are 0-based page indexes;
  // the number shown comes from IndexPageNumberText.
  int32_t Last = 0;
  // Breaks ties when two records cover the same pages, so that the earlier entry in the document
  // decides bold and italic.
  TDocPos Start{};
  uint8_t Bold = 0;
  uint8_t Italic = 0;
};

// The entries of one entry text.
struct TIndexGroup {
  std::u16string Text;
  std::vector<std::u16string> Levels;
  std::vector<TIndexPageRecord> Pages;
  // Holds finished texts with formatting marks, including the error text for an entry whose
  // page-range bookmark does not exist.
  std::vector<std::u16string> CrossReferences;
  std::u16string PageText;  // pages and cross-references as shown
};

// "::" becomes ":", leading and trailing ":" go.
std::u16string CleanEntryText(const std::u16string& text) {
  // Of a pair of colons one is kept and the second skipped, so "fruit::apple" becomes
  // "fruit:apple" and still has two levels. A text of colons alone comes back empty, and
  // BuildGroups then drops the entry.
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == u':' && i + 1 < text.size() && text[i + 1] == u':') ++i;
  }
  const size_t a = out.find_first_not_of(u':');
  if (a == std::u16string::npos) return {};
  const size_t b = out.find_last_not_of(u':');
  return out.substr(a, b - a + 1);
}

// Returns at least one level, even for a text without a colon; WriteRunIn relies on this when it
// reads Levels[0]. "fruit:apple" gives "fruit" and "apple".
std::vector<std::u16string> SplitLevels(const std::u16string& text) {
  std::vector<std::u16string> levels;
  size_t from = 0;
  for (;;) {
    const size_t colon = text.find(u':', from);
    levels.push_back(text.substr(from, colon == std::u16string::npos ? std::u16string::npos : colon - from));
    if (colon == std::u16string::npos) break;
    from = colon + 1;
  }
  return levels;
}

std::u16string IndexMark(int digit) {
  return std::u16string{u'\t', static_cast<char16_t>(u'0' + digit)};
}

// The error and notice texts: bold dark red, then colour and bold back.
std::u16string IndexAlertText(const std::u16string& text) {
  return IndexMark(0) + IndexMark(4) + text + IndexMark(5) + IndexMark(1);
}

bool IndexTextStartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// "See " (English) or "Voir " (French) at the start of a cross-reference in italics, its
// blank upright.
std::u16string CrossReferenceText(const std::u16string& text, uint32_t language) {
  const uint32_t primary = language & 0x3FF;
  const std::u16string word = primary == kIndexEnglish  ? u"See"
                              : primary == kIndexFrench ? u"Voir"
                                                           : u"";
  // The blank after the word is part of the test, so "Seed" is not taken for "See". In English
  // "See pears" becomes "\t2See\t3 pears"; in a language other than the two, word is empty and the
  // text stays as it is.
  if (word.empty() || !IndexTextStartsWith(text, word + u" ")) return text;
  return IndexMark(2) + word + IndexMark(3) + text.substr(word.size());
}

// Keeps one copy of identical texts, so that several entries with the same cross-reference or the
// same error show it once.
void AddIndexReference(std::vector<std::u16string>& list, const std::u16string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

TField* BookmarkByName(TDoc& doc, const std::string& name) {
  // The name list is brought up to date before the lookup, because the returned field pointer is
  // used at once to find the pages of the bookmark's two ends.
  UpdateFieldIndex(doc);
  const int32_t i = doc.BookmarkNames.IndexOf(name);
  return i >= 0 ? static_cast<TField*>(doc.BookmarkNames.GetObject(i)) : nullptr;
}

int32_t LocatedPage(TDoc& doc, const TDocPos& at) {
  // Works on a copy, since LocatePosition fills in the page of the position it is given. A
  // paragraph number outside the document gives page 0 instead of a lookup.
  TDocPos pos = at;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return 0;
  LocatePosition(doc, pos, false);
  return pos.Page;
}

// The registration of the font's face for a character set (the font itself when there is
// none).
int32_t IndexFontInCharset(int32_t font, int32_t charset) {
  TFontManager* fm = FontManager();
  if (!fm || font < 0 || font >= fm->RegistrationCount()) return font;
  const int32_t index = fm->RegisteredFontWithCharset(fm->FaceId(font), charset);
  return index >= 0 ? index : font;
}

// The instruction names the index language itself.
bool HasLanguageSwitch(const std::u16string& instruction) {
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  // The loop stops before the last argument, so "\z" counts only when a value follows it; a bare
  // "\z" at the end leaves the language to the text at the insertion point.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == u"\\z") return true;
  return false;
}

// Builds the insertion stream of the index paragraph by paragraph.
class TIndexWriter {
 public:
  TIndexWriter(TDoc& doc, uint32_t language, int32_t tableNesting)
      : doc_(doc), language_(language), tableNesting_(tableNesting) {}

  TMemory Stream;
  // Number of paragraph ends in Stream, handed to InsertEncodedText with it. It must match the
  // stream, so code that writes a break directly into Stream, as GenerateIndex does for its
  // sections, has to raise it too.
  int32_t ParEnds = 0;

  // A paragraph of the style (its index in the style list) starting from the style's full
  // character format in the index language.
  void StartParagraph(int32_t styleIndex) {
    const TStyle* style = doc_.Styles ? doc_.Styles->Item(styleIndex) : nullptr;
    // An index the style list does not know falls back to the first style; without a style list
    // the default formats are used alone.
    if (!style && doc_.Styles) style = doc_.Styles->Item(0);
    styleFormat_ = DefaultCharFormat();
    parFormat_ = DefaultParFormat();
    if (style) ResolveStyleFormats(*style, &styleFormat_, &parFormat_, 0);
    // What the style leaves open takes the defaults: a paragraph holds no open attribute.
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (parFormat_[static_cast<size_t>(a)] == kMixed) parFormat_[static_cast<size_t>(a)] = DefaultParFormat()[static_cast<size_t>(a)];
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (styleFormat_[static_cast<size_t>(a)] == kMixed)
        styleFormat_[static_cast<size_t>(a)] = DefaultCharFormat()[static_cast<size_t>(a)];
    parFormat_[paStyle] = style ? styleIndex : 0;
    parFormat_[paTableNesting] = tableNesting_;
    parFormat_[paList] = 0;
    // Set before the copy to running_, so the index language goes out with the other attributes
    // below and overrides the style's own language.
    styleFormat_[caLanguage] = static_cast<int32_t>(language_);
    running_ = styleFormat_;
    // Writes the full character format, not just differences, so a paragraph does not depend on
    // what the one before it left switched on. It also makes running_ agree with the stream, which
    // SetAttr needs for leaving out unchanged values; Text therefore has to come after a
    // StartParagraph.
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      AppendTag(Stream, static_cast<uint8_t>(a), static_cast<uint32_t>(running_[static_cast<size_t>(a)]));
  }
  void StartParagraphWithId(int32_t styleId) {
    const int32_t index = doc_.Styles ? doc_.Styles->FindById(styleId) : -1;
    StartParagraph(index >= 0 ? index : 0);
  }

  // Text with formatting marks, in runs of one code page each.
  void Text(const std::u16string& text) {
    std::u16string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      // A tab and a digit form a mark: the text collected so far is written in the old format
      // first, then the format changes. Any other character below 32, a lone tab included, becomes
      // a blank, which is why a real tab has to go through Tab().
      if (c == u'\t' && i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
        Write(plain);
        plain.clear();
        ApplyMark(text[i + 1] - u'0');
        ++i;
      } else {
        plain.push_back(c < 32 ? u' ' : c);
      }
    }
    Write(plain);
    // Write may have switched to a registration of the font for another character set; going back
    // here lets what follows, such as a tab or the paragraph mark, carry the style's font.
    SetAttr(caFont, styleFormat_[caFont]);
  }
  void Tab() { AppendTag(Stream, tcSpecial, pcTab); }
  void EndParagraph() {
    // The mark is followed by byte 29 and the paragraph format record, in this order. The record
    // is the format prepared by the last StartParagraph.
    AppendTag(Stream, tcSpecial, pcParMark);
    Stream.AppendByte(29);
    AppendParFormatRecord(Stream, parFormat_);
    ++ParEnds;
  }

 private:
  void SetAttr(int32_t attr, int32_t value) {
    int32_t& current = running_[static_cast<size_t>(attr)];
    // Leaves out a tag that would change nothing. This holds only as long as running_ mirrors what
    // the stream has set last, so character attributes should not be appended past this method.
    if (current == value) return;
    current = value;
    AppendTag(Stream, static_cast<uint8_t>(attr), static_cast<uint32_t>(value));
  }
  void ApplyMark(int32_t n) {
    switch (n) {
      case 0: SetAttr(caBold, 1); break;
      // The "back" marks restore the style's value, not plain text: in an index style that is bold
      // itself, "\t1" leaves the text bold.
      case 1: SetAttr(caBold, styleFormat_[caBold]); break;
      case 2: SetAttr(caItalic, 1); break;
      case 3: SetAttr(caItalic, styleFormat_[caItalic]); break;
      case 4: SetAttr(caColor, static_cast<int32_t>(kIndexErrorColor)); break;
      default: SetAttr(caColor, styleFormat_[caColor]); break;
    }
  }
  void Write(const std::u16string& text) {
    const int32_t n = static_cast<int32_t>(text.size());
    if (n == 0) return;
    // One byte per UTF-16 unit, so bytes[i] and text[i] stand for the same character and the loop
    // below can choose either form for each position.
    std::string bytes(static_cast<size_t>(n), '\0');
    std::vector<int32_t> ends;
    std::vector<uint32_t> pages;
    SplitByCodePage(text.data(), bytes.data(), n, ends, pages);
    int32_t begin = 0;
    for (size_t r = 0; r < ends.size(); ++r) {
      const int32_t end = std::min(ends[r], n);
      const bool eightBit = r < pages.size() && pages[r] != kNoCodePage;
      // A run with a code page needs the font registered for the matching character set, or its
      // bytes would be read in the wrong one. The lookup starts from the style's font, not from
      // the running one, so switches do not build on each other.
      if (eightBit) SetAttr(caFont, IndexFontInCharset(styleFormat_[caFont], CodePageToCharset(pages[r])));
      for (int32_t i = begin; i < end; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
        // Raw bytes are written for characters of 32 and above in a run with a code page; the rest
        // go out as UTF-16 tags with the original character, so text that no code page holds is
        // kept.
        if (eightBit && b >= 32)
          Stream.AppendByte(b);
        else
          AppendTag(Stream, tcUtf16, text[static_cast<size_t>(i)]);
      }
      begin = end;
    }
  }

  TDoc& doc_;
  uint32_t language_;
  int32_t tableNesting_;
  TCharFormat styleFormat_{};
  TCharFormat running_{};
  TParFormat parFormat_{};
};

// The tab width of right-aligned page numbers at the insertion point.
int32_t IndexTabWidth(TDoc& doc, const TDocPos& at, const TSectFormat* ownSection) {
  // In a table the tab stands at the inner right edge of the cell: a cell 3000 wide with 100
  // padding on both sides gives 2800.
  if (IsTableParagraph(doc, at.Par)) {
    const TTableRow* row = GetRowFormat(doc, at.Par);
    int32_t left = 0;
    int32_t right = 0;
    GetCellBounds(doc, at.Par, left, right);
    int32_t width = right - left;
    if (row) {
      const int32_t cell = GetCellIndex(doc, at.Par);
      int32_t padLeft = row->PaddingLeft;
      int32_t padRight = row->PaddingRight;
      if (cell >= 0 && cell < row->CellCount) {
        const TTableCell& c = row->Cells[static_cast<size_t>(cell)];
        // A cell's own padding replaces the row's side by side; kMixed means that the cell leaves
        // that side to the row.
        if (c.PaddingLeft != kMixed) padLeft = c.PaddingLeft;
        if (c.PaddingRight != kMixed) padRight = c.PaddingRight;
      }
      width -= padLeft + padRight;
    }
    return std::max(width, 0);
  }
  TSection* section = doc.SectionOfParagraph(at.Par);
  TSection* setupSection = doc.PageSetupSectionOf(at.Par);
  TPageSetup setup;
  InitPageSetup(setup);
  if (setupSection) setup = setupSection->PageSetup;
  else if (section) setup = section->PageSetup;
  // The index's own section is not yet in the document at this point, so its format is passed in
  // and takes precedence. Otherwise the width would be measured with the columns of the
  // surrounding section.
  const TSectFormat format = ownSection ? *ownSection : section ? section->Format : DefaultSectFormat();
  // With a single column the text width is the page less its margins: 12240 with margins of 1440
  // gives 9360. With several columns the width of the first one is taken.
  if (format.ColumnCount <= 1) return std::max(setup.PageWidth - setup.MarginLeft - setup.MarginRight, 0);
  TColumnRecord column;
  ComputeSectionColumn(format, setup, 0, column);
  return std::max(column.Width, 0);
}

// Gives the index styles of the ids one right tab at the width (one style-list replacement).
void SetIndexTabs(TDoc& doc, const std::vector<int32_t>& styleIds, int32_t width, int32_t leader) {
  if (!doc.Styles) return;
  TTabTable table;
  table.Add(PackTabStop(width, tkRight, std::clamp(leader, 0, 3)));
  const int32_t tabs = TabManager().Intern(table);
  auto info = std::make_unique<TFormatStyleListInfo>();
  info->NewStyles = std::make_unique<TStyleList>(&doc);
  // The changes are made in a copy of the style list, and ReplaceStyleList is reached only when a
  // style really differs. Generating again with the same tab width and leader then makes no style
  // step, and the copy is simply freed.
  info->NewStyles->Assign(*doc.Styles);
  bool changed = false;
  for (int32_t id : styleIds) {
    const int32_t i = info->NewStyles->FindById(id);
    if (i < 0) continue;
    TStyle& style = (*info->NewStyles)[i];
    if (style.ParDiff[paTabs] == tabs) continue;
    // Replaces the whole tab table of the style, so tabs the style had before are gone, not added
    // to.
    style.ParDiff[paTabs] = tabs;
    info->Changed.push_back(i);
    changed = true;
  }
  if (!changed) return;
  TFlagScope flags(doc);
  flags.On(dfKeepView);
  ReplaceStyleList(doc, nullptr, nullptr, info.release());
}

// The groups of the entries, sorted, each with its page text.
std::vector<TIndexGroup> BuildGroups(TDoc& doc, uint32_t language, bool runIn, int32_t& deepest) {
  struct TItem {
    std::u16string Text;
    TField* Entry;
    TXEOptions Options;
  };
  std::vector<TItem> items;
  deepest = 0;
  for (int32_t i = 0; i < doc.IndexEntries.Count(); ++i) {
    auto* entry = static_cast<TField*>(doc.IndexEntries.Get(i));
    // Skips list entries whose field is no longer among the document's fields, before anything is
    // read from them.
    if (!entry || !doc.Fields.Contains(entry)) continue;
    TItem item{{}, entry, {}};
    ParseXEInstruction(entry->Instruction, item.Options);
    item.Text = CleanEntryText(item.Options.Text);
    if (item.Text.empty()) continue;
    // The number of colons is the depth below the main level: "a:b:c" gives 2. For a run-in index
    // it stays 0, as its entries use the first index style alone.
    if (!runIn)
      deepest = std::max(deepest, static_cast<int32_t>(std::count(item.Text.begin(), item.Text.end(), u':')));
    items.push_back(std::move(item));
  }
  // Stable, so entries that compare equal stay in the order of the entry list. Groups are created
  // in this sorted order and need no sort of their own.
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    return CompareIndexEntries(a.Text, b.Text) < 0;
  });

  std::vector<TIndexGroup> groups;
  std::map<std::u16string, size_t> byText;
  for (TItem& item : items) {
    // The map goes by the exact text, so texts that merely rank equal in the sort remain separate
    // groups. It stores a position and not a pointer, because groups may move its elements as it
    // grows.
    auto [it, added] = byText.emplace(item.Text, groups.size());
    if (added) {
      TIndexGroup group;
      group.Text = item.Text;
      group.Levels = SplitLevels(item.Text);
      groups.push_back(std::move(group));
    }
    TIndexGroup& group = groups[it->second];
    const TXEOptions& o = item.Options;
    TField* entry = item.Entry;
    if (entry->EntryPage < 0) entry->EntryPage = LocatedPage(doc, entry->Start);
    // An entry yields one kind of reference: a cross-reference comes before a page range, and a
    // page range before the entry's own page.
    if (!o.CrossReference.empty()) {
      AddIndexReference(group.CrossReferences, CrossReferenceText(o.CrossReference, language));
    } else if (!o.PageRangeBookmark.empty()) {
      TField* mark = BookmarkByName(doc, o.PageRangeBookmark);
      if (!mark) {
        const std::u16string text = u"Error: invalid bookmark \"" + SystemToWide(o.PageRangeBookmark) +
                                    u"\" in entry on page " +
                                    SystemToWide(std::to_string(int64_t{entry->EntryPage} + 1)) + u"!";
        // The error is stored with the cross-references, so it appears in the index itself, after
        // the page numbers of the group, and does not stop the generation.
        AddIndexReference(group.CrossReferences, IndexAlertText(text));
      } else {
        group.Pages.push_back({LocatedPage(doc, mark->Start), LocatedPage(doc, mark->End), entry->Start,
                               o.BoldPageNumber, o.ItalicPageNumber});
      }
    } else {
      group.Pages.push_back({entry->EntryPage, entry->EntryPage, entry->Start, o.BoldPageNumber,
                             o.ItalicPageNumber});
    }
  }

  for (TIndexGroup& group : groups) {
    std::vector<TIndexPageRecord>& pages = group.Pages;
    std::stable_sort(pages.begin(), pages.end(), [](const TIndexPageRecord& a, const TIndexPageRecord& b) {
      if (a.First != b.First) return a.First < b.First;
      if (a.Last != b.Last) return a.Last < b.Last;
      return CompareDocPos(a.Start, b.Start) < 0;
    });
    std::vector<TIndexPageRecord> merged;
    // After the sort, records with the same pages are neighbours, and the first of them is kept.
    // Only identical ranges merge: a single page inside a longer range is still listed separately.
    for (const TIndexPageRecord& r : pages)
      if (merged.empty() || merged.back().First != r.First || merged.back().Last != r.Last) merged.push_back(r);
    std::u16string text;
    for (const TIndexPageRecord& r : merged) {
      if (!text.empty()) text += u", ";
      // With plain decimal numbering, the records 2..2 and 4..6 give "3, 5-7"; a cross-reference
      // then follows after ". ".
      text += IndexPageNumberText(doc, r.First, r.Bold, r.Italic);
      if (r.Last != r.First) text += u"-" + IndexPageNumberText(doc, r.Last, r.Bold, r.Italic);
    }
    std::stable_sort(group.CrossReferences.begin(), group.CrossReferences.end(),
                     [](const std::u16string& a, const std::u16string& b) { return CompareIndexEntries(a, b) < 0; });
    for (const std::u16string& reference : group.CrossReferences) {
      if (!text.empty()) text += u". ";
      text += reference;
    }
    group.PageText = std::move(text);
  }
  return groups;
}

// Letter heading paragraph before the group when its letter differs from the last one.
void WriteHeading(TIndexWriter& out, const TIndexGroup& group, char16_t& last) {
  const char16_t letter = IndexHeadingLetter(group.Text);
  // The caller keeps last across groups and starts it at 0, so the first group that has a letter
  // gets a heading, and neighbouring groups with the same letter share one.
  if (letter == 0 || letter == last) return;
  last = letter;
  out.StartParagraphWithId(kIndexHeadingStyleId);
  out.Text(std::u16string(1, letter));
  out.EndParagraph();
}

void WriteIndented(TIndexWriter& out, const std::vector<TIndexGroup>& groups, bool headings, bool tabs) {
  std::vector<std::u16string> previous;
  char16_t letter = 0;
  for (const TIndexGroup& group : groups) {
    if (headings) WriteHeading(out, group, letter);
    const size_t n = group.Levels.size();
    // Counts the leading levels that the previous group already printed, but stops short of the
    // last one, which must be written because it carries the pages. After "fruit:apple", the group
    // "fruit:pear" gets shared = 1 and writes "pear" alone.
    size_t shared = 0;
    while (shared + 1 < n && shared < previous.size() && previous[shared] == group.Levels[shared]) ++shared;
    for (size_t k = shared; k < n; ++k) {
      // Style ids run consecutively from "Index 1"; the ninth level and deeper ones share "Index
      // 9". GenerateIndex imports the styles with the same limit.
      out.StartParagraphWithId(kIndex1StyleId + static_cast<int32_t>(std::min<size_t>(k, 8)));
      out.Text(group.Levels[k]);
      // A level above the last, printed because no earlier group supplied it, gets a paragraph
      // with its name and no page numbers.
      if (k + 1 == n) {
        if (tabs)
          out.Tab();
        else
          out.Text(u", ");
        out.Text(group.PageText);
      }
      out.EndParagraph();
    }
    previous = group.Levels;
  }
}

void WriteRunIn(TIndexWriter& out, const std::vector<TIndexGroup>& groups, bool headings, bool french) {
  char16_t letter = 0;
  for (size_t i = 0; i < groups.size();) {
    // Groups from i up to j share the main level and become one paragraph. Only neighbours are
    // joined, so this relies on the sorted order from BuildGroups.
    size_t j = i + 1;
    while (j < groups.size() && groups[j].Levels[0] == groups[i].Levels[0]) ++j;
    if (headings) WriteHeading(out, groups[i], letter);
    out.StartParagraphWithId(kIndex1StyleId);
    out.Text(groups[i].Levels[0]);
    bool subentries = false;
    for (size_t g = i; g < j; ++g) {
      const TIndexGroup& group = groups[g];
      if (group.Levels.size() == 1) {
        out.Text(u", ");
        out.Text(group.PageText);
        continue;
      }
      // The first subentry follows a colon, later ones a semicolon. "fruit" on page 3,
      // "fruit:apple" on 5 and "fruit:pear:red" on 7 give "fruit, 3: apple, 5; pear; red, 7". In
      // French the colon has a blank before it.
      out.Text(subentries ? u"; " : french ? u" : " : u": ");
      subentries = true;
      for (size_t k = 1; k < group.Levels.size(); ++k) {
        if (k > 1) out.Text(u"; ");
        out.Text(group.Levels[k]);
      }
      out.Text(u", ");
      out.Text(group.PageText);
    }
    out.EndParagraph();
    i = j;
  }
}

}  // namespace

std::u16string IndexPageNumberText(TDoc& doc, int32_t page, bool bold, bool italic) {
  // Computed in 64 bits, because a section's start number plus a page offset may exceed 32 bits;
  // the result is clamped before it is narrowed.
  int64_t number = int64_t{page} + 1;
  uint8_t format = pnDecimal;
  if (TSection* section = doc.SectionOfPage(page)) {
    doc.RebuildSectionIndex();  // the sections' first paragraphs
    const TList& order = doc.Sections;
    // A PageNumberStart of -1 continues the numbering of the section before, so the loop goes back
    // to the section where the count began, or to the one holding the document's first paragraph.
    // That section also decides the number format.
    int32_t i = order.IndexOf(section);
    auto at = [&order](int32_t k) { return static_cast<const TSection*>(order.Get(k)); };
    while (i > 0 && at(i)->PageNumberStart == -1 && at(i)->FirstPar != 0) --i;
    if (i >= 0) {
      const TSection* start = at(i);
      format = start->PageNumberFormat;
      // If the numbering starts with 10 on page index 4, page index 6 shows 10 + 6 - 4 = 12.
      // Without a start number the count is simply the page index plus one.
      if (start->PageNumberStart != -1)
        number = int64_t{start->PageNumberStart} + page - LocatedPage(doc, DocPosAt(start->FirstPar, 0));
    }
  }
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN + 1, INT32_MAX));
  std::u16string text = SystemToWide(FormatNumberText(clamped, format));
  if (italic) text = IndexMark(2) + text + IndexMark(3);
  if (bold) text = IndexMark(0) + text + IndexMark(1);
  return text;
}

char16_t IndexHeadingLetter(const std::u16string& text) {
  if (text.empty()) return 0;
  const char16_t upper = UpperWideCharLocale(text[0]);
  char16_t folded[8] = {};
  // MAP_COMPOSITE splits an accented letter into its base letter followed by combining marks, so
  // the first unit is the base. If the call fails, the upper-case letter is used unreduced.
  const int n = FoldStringW(MAP_COMPOSITE, &upper, 1, folded, 8);
  return n > 0 ? folded[0] : upper;
}

// The hooks of the index action call this before and after the worker and compare the stored
// pages; a difference leads to another round.
void LocateIndexEntries(TDoc& doc) {
  PaginateAll(doc);
  doc.SetFlag(dfIndexEntriesValid, false);
  BuildIndexEntryList(doc);
  for (int32_t i = 0; i < doc.IndexEntries.Count(); ++i) {
    auto* entry = static_cast<TField*>(doc.IndexEntries.Get(i));
    if (entry) entry->EntryPage = LocatedPage(doc, entry->Start);
  }
}

bool GenerateIndex(TDoc& doc, const std::u16string& instruction) {
  // 1. The insertion point; an index there is replaced.
  TDocPos at = doc.Caret;
  if (doc.Selection && doc.Selection->Count() > 0 && !doc.Selection->IsCaretOnly())
    at = doc.Selection->Range(0).Start;
  at.Par = std::clamp(at.Par, 0, doc.ParCount() - 1);
  // Keeps the position in front of the paragraph's last character, or at 0 in an empty paragraph,
  // also when the caret or selection lies beyond it.
  at.Offset = std::clamp(at.Offset, 0, std::max(doc.ParLength(at.Par) - 1, 0));
  at.Page = 0;
  at.Line = 0;
  TDocRange old;
  if (TField* index = FindInnermostField(doc, at, &old, TFieldCodeSet(), kFieldIndex, etField)) {
    RemoveField(doc, index);
    // The field and its text are removed in two steps. The insertion point moves to the start of
    // the old range, since it may have been anywhere inside the text that is now deleted.
    at = old.Start;
    if (CompareDocPos(old.Start, old.End) < 0) DeleteFragment(doc, nullptr, old.Start, old.End, 0);
  }

  // 2. Options and language.
  TIndexOptions options;
  ParseIndexInstruction(instruction, options);
  // Without a usable "\z" the language is that of the text at the insertion point. It selects the
  // cross-reference word, the French colon spacing and the language attribute of the generated
  // text.
  uint32_t language = HasLanguageSwitch(instruction) ? options.Language : 0;
  if (language == 0) language = static_cast<uint32_t>(LanguageAt(doc, at.Par, at.Offset));
  const uint32_t primary = language & 0x3FF;
  const bool french = primary == kIndexFrench;

  // 3-6. The groups, their pages numbered as the pages now stand.
  PaginateAll(doc);
  int32_t deepest = 0;
  // The entry list is rebuilt here because removing an old index has moved or deleted text since
  // it was last built.
  doc.SetFlag(dfIndexEntriesValid, false);
  BuildIndexEntryList(doc);
  const std::vector<TIndexGroup> groups = BuildGroups(doc, language, options.RunIn, deepest);

  // 7. Styles.
  std::vector<int32_t> indexStyles;
  if (!groups.empty()) {
    // With a deepest level of 2 this imports ids 10, 11 and 12, the styles WriteIndented will use.
    // SetIndexTabs can only change styles that are in the list, so the import comes first.
    for (int32_t id = kIndex1StyleId; id <= kIndex1StyleId + std::min(8, deepest); ++id) {
      ImportBuiltInStyle(doc, id);
      indexStyles.push_back(id);
    }
    if (options.HeadingLetters) ImportBuiltInStyle(doc, kIndexHeadingStyleId);
  }

  // 9. The index's own section.
  const uint8_t story = static_cast<uint8_t>(doc.StoryOfParagraph(at.Par));
  const bool inTable = IsTableParagraph(doc, at.Par);
  std::unique_ptr<TSection> before;
  std::unique_ptr<TSection> own;
  // Sections are made only in the main text outside tables. Two breaks are needed: the one before
  // the index closes the preceding text with the current section's setup, and the one after it
  // carries the index's column count.
  if (options.Columns > 0 && !inTable && story == stMain) {
    TSection* current = doc.SectionOfParagraph(at.Par);
    before = std::make_unique<TSection>(&doc);
    if (current) {
      before->AssignFormat(*current);
      before->HeaderFooters = current->HeaderFooters;
    }
    before->Format.BreakKind = sbContinuous;
    own = std::make_unique<TSection>(&doc);
    own->AssignFormat(*before);
    own->HeaderFooters = before->HeaderFooters;
    own->Format.ColumnCount = std::clamp(options.Columns, 1, kMaxColumns);
    own->Format.EqualWidths = 1;
  }

  // 10. Page numbers at a right tab.
  const bool tabs = options.TabSeparator && !options.RunIn;
  if (tabs && !groups.empty())
    SetIndexTabs(doc, indexStyles, IndexTabWidth(doc, at, own ? &own->Format : nullptr), options.Leader);

  // 8, 11-14. The stream inside a new INDEX field.
  auto field = std::make_unique<TField>(etField, kFieldIndex);
  field->Instruction = instruction;
  const int32_t nesting = doc.Par(at.Par)->Format[paTableNesting];
  TIndexWriter out(doc, language, nesting);
  // The stream is the field start, the optional first break, the paragraphs, the optional second
  // break and the field end. With the breaks inside the field, replacing the index later deletes
  // them together with its text.
  AppendTag(out.Stream, tcFieldStart, field->Handle());
  if (before) {
    AppendTag(out.Stream, tcSectionBreak, before->Handle());
    out.Stream.AppendByte(29);
    ++out.ParEnds;
  }
  if (groups.empty()) {
    // The notice uses the first style of the list, because no index styles are imported when there
    // are no entries.
    out.StartParagraph(0);
    out.Text(IndexAlertText(u"No index entries found."));
    out.EndParagraph();
  } else if (options.RunIn) {
    WriteRunIn(out, groups, options.HeadingLetters, french);
  } else {
    WriteIndented(out, groups, options.HeadingLetters, tabs);
  }
  if (own) {
    AppendTag(out.Stream, tcSectionBreak, own->Handle());
    out.Stream.AppendByte(29);
    AppendParFormatRecord(out.Stream, doc.Par(at.Par)->Format);
    ++out.ParEnds;
  }
  AppendTag(out.Stream, tcFieldEnd, field->Handle());

  UpdateTypingFormat(doc, at, true);
  // The stream refers to these objects by handle, so they must stay alive during the insertion.
  // Afterwards the document keeps those found in its lists, and freeUnused deletes the others, on
  // success and on an exception alike.
  TField* made = field.release();
  TSection* madeBefore = before.release();
  TSection* madeOwn = own.release();
  auto freeUnused = [&] {
    if (!doc.Fields.Contains(made)) delete made;
    if (madeBefore && !doc.Sections.Contains(madeBefore)) delete madeBefore;
    if (madeOwn && !doc.Sections.Contains(madeOwn)) delete madeOwn;
  };
  try {
    InsertEncodedText(doc, out.Stream, at, out.ParEnds, story, 0);
  } catch (...) {
    freeUnused();
    throw;
  }
  freeUnused();
  // New sections shift the order and first paragraphs of the existing ones, so the section index
  // has to be rebuilt before its next use.
  if (madeBefore || madeOwn) doc.SetFlag(dfSectionIndexStale, true);
  return true;
}

}  // namespace qv
