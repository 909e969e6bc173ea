// Tables of contents (see Toc.h).
#include "document/content/Toc.h"

#include <algorithm>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/content/ListNumbering.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/layout/Columns.h"
#include "document/layout/Pagination.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CodePages.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"

namespace qv {

// Builds, rebuilds and removes tables of contents. The generator first takes out an old table at
// the reference position, then scans forward for headings and types one linked entry for each
// directly above the text being scanned, so every insertion shifts the scan position and its
// limit. Afterwards it sets right tabs, wraps the entries in a field and bookmarks them. The
// action workers run this as an undoable action: page numbers start as placeholders and are filled
// in after the commit, and removal collects the table's bookmarks beforehand so that it can offer
// to delete them too.
const char* const kNoHeadingsMessage =
    "Quorvane found no paragraph associated with \"Heading\" styles in this document.\r"
    "The Table Of Contents for this document could not be created.\r\r"
    "Note: Quorvane scans for \"Heading\" styles starting from current cursor position\r"
    "down to end of documents, or till another Table Of Contents is encountered.\r"
    "You might need to re-position the cursor to a proper location,\r"
    "or create \"Heading\" style associations for this document.";

namespace {

// "_" + "Table Of Contents" with every blank replaced by "_".
constexpr const char* kTocBookmarkName = "_Table_Of_Contents";
// The placeholder bookmark a fragment move leaves at its target for a moment.
constexpr char16_t kMovePlaceholder[] = u"\x01";

// An answer of -1 lies below every style range tested in this code, so a paragraph without a known
// style counts neither as a heading nor as a table entry.
int32_t StyleIdOf(const TDoc& doc, const TPar& par) {
  if (!doc.Styles) return -1;
  const TStyle* style = doc.Styles->Item(par.Format[paStyle]);
  return style ? style->StyleId : -1;
}

int32_t StyleIndexOfId(const TDoc& doc, int32_t id) {
  const int32_t index = doc.Styles ? doc.Styles->FindById(id) : -1;
  // An id that is not in the document falls back to the style at index 0, so callers always get a
  // usable index.
  return index >= 0 ? index : 0;
}

// The entries whose start marks lie in the paragraph's stream, in stream order.
std::vector<TField*> FieldStartsIn(const TPar& par) {
  std::vector<TField*> fields;
  const uint8_t* text = par.Text.Data();
  const int32_t n = par.Text.Count();
  for (int32_t i = 0; i < n;) {
    // A zero byte opens a tag of kTagSize bytes. Other bytes, and a zero too close to the end for
    // a whole tag, are stepped over singly, which keeps the reads below inside the stream.
    if (text[i] != 0 || i + kTagSize > n) {
      ++i;
      continue;
    }
    if (text[i + 1] == tcFieldStart) {
      // The field's handle is stored low byte first in bytes 3 to 6 of the tag. The bytes 34 12 00
      // 00 in hex give 0x1234.
      const uint32_t value = uint32_t{text[i + 3]} | uint32_t{text[i + 4]} << 8 |
                             uint32_t{text[i + 5]} << 16 | uint32_t{text[i + 6]} << 24;
      if (TField* field = HandleTo<TField>(value)) fields.push_back(field);
    }
    i += kTagSize;
  }
  return fields;
}

TDocRange ParagraphTextRange(const TDoc& doc, int32_t par) {
  // The range stops in front of the paragraph mark, which takes up the last position of the
  // paragraph.
  return TDocRange{DocPosAt(par, 0), DocPosAt(par, doc.ParLength(par) - 1)};
}

// Many editing calls here work on the document's selection, so the selection and the caret are set
// together and never point to different places.
void Select(TDoc& doc, const TDocRange& range) {
  doc.Selection->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  doc.Caret = range.End;
}

// UTF-16 text typed at the position in the format in force there (tabs and breaks become
// their special characters, "\r" a paragraph end).
void TypeAt(TDoc& doc, const std::u16string& text, const TDocPos& at) {
  TFlagScope flags(doc);
  flags.On(dfKeepTypingFont);
  // The typing format is taken from the insertion position, not from wherever the caret was, so
  // the new text matches its surroundings.
  doc.TypingFormat = CharFormatAt(doc, at);
  InsertPlainText(doc, Utf16Bytes(text), at, ifUnicode);
}

void DeletePosition(TDoc& doc, int32_t par, int32_t offset) {
  DeleteFragment(doc, nullptr, DocPosAt(par, offset), DocPosAt(par, offset + 1), delPlain);
}

// The paragraph gets the default paragraph format with the style (its table nesting kept).
void SetParagraphStyle(TDoc& doc, int32_t par, int32_t style) {
  TParFormat format = DefaultParFormat();
  format[paStyle] = style;
  format[paTableNesting] = kMixed;
  const TDocRange range = ParagraphTextRange(doc, par);
  FormatParagraphs(doc, nullptr, &range, format);
}

// The leader of the paragraph's last tab stop; 1 without tab stops.
int32_t LastStopLeader(const TPar& par) {
  const TTabTable* table = TabManager().Table(par.Format[paTabs]);
  if (!table || table->Count() == 0) return 1;
  return UnpackTabStop((*table)[table->Count() - 1]).Leader;
}

// Searches the position codes, not the byte stream, where the bytes of a tag could look like a
// tab.
bool HoldsTab(const TPar& par) {
  const uint8_t* codes = par.Codes.Data();
  return std::find(codes, codes + par.Length(), pcTab) != codes + par.Length();
}

std::vector<TField*> FieldsStartingIn(TDoc& doc, const TDocRange& range) {
  TList candidates;
  GetFieldsInRange(doc, range, candidates);
  std::vector<TField*> fields;
  for (int32_t i = 0; i < candidates.Count(); ++i) {
    auto* field = candidates.GetAs<TField>(i);
    if (!field) continue;
    // A field counts by its start alone, with both ends of the range included. One that starts
    // inside and ends behind the range is kept, and one that merely reaches into it is dropped.
    if (CompareDocPos(field->Start, range.Start) < 0 || CompareDocPos(field->Start, range.End) > 0) continue;
    fields.push_back(field);
  }
  std::stable_sort(fields.begin(), fields.end(),
                   [](const TField* a, const TField* b) { return CompareDocPos(a->Start, b->Start) < 0; });
  return fields;
}

// The smart cut-and-paste option is off while a heading's text is copied.
class TSmartPasteSuspended {
 public:
  TSmartPasteSuspended() : saved_(Options().Edit.SmartCutPaste) { Options().Edit.SmartCutPaste = false; }
  // Restoring in the destructor covers every way out of the block. Copying is disabled so that the
  // saved value is put back just once.
  ~TSmartPasteSuspended() { Options().Edit.SmartCutPaste = saved_; }
  TSmartPasteSuspended(const TSmartPasteSuspended&) = delete;
  TSmartPasteSuspended& operator=(const TSmartPasteSuspended&) = delete;

 private:
  bool saved_;
};

// One object serves one run. The table always ends in an empty paragraph at start_ + count_, which
// the next entry fills. options_ is a copy because the settings of an old table may overwrite it,
// while request_ is a reference and must outlive the object.
class TTocGenerator {
 public:
  TTocGenerator(TDoc& doc, const TTocRequest& request)
      : doc_(doc), request_(request), options_(request.Options) {}

  int32_t Run();

 private:
  void RedefineStylesFrom(const TDocRange& old);
  void ReadExistingSettings(const TField& old, const TDocRange& range);
  int32_t ScanLimit(int32_t from) const;
  bool IsHeading(const TPar& par) const;
  void ImportStyles();
  void Begin();
  void MakeEntry(int32_t& heading);
  void AddRightTabs(int32_t last);
  int32_t RightTabWidth();

  TDoc& doc_;
  const TTocRequest& request_;
  TGenerateTOC_Options options_;
  int32_t start_ = 0;  // the TOC's first paragraph
  int32_t count_ = 0;  // paragraphs made
  // Grows with each paragraph inserted above the scan, so it keeps naming the same paragraph of
  // text.
  int32_t limit_ = 0;  // the last paragraph scanned
};

void TTocGenerator::RedefineStylesFrom(const TDocRange& old) {
  TCompoundFragment saved;
  // The style update reads the selection, which is therefore moved to each sample paragraph in
  // turn. Selection, caret and current formats are all put back at the end.
  saved.Assign(*doc_.Selection);
  const TDocPos caret = doc_.Caret;
  std::vector<bool> done(kBuiltinStyleCount, false);
  for (int32_t p = old.Start.Par; p <= old.End.Par && p < doc_.ParCount(); ++p) {
    const int32_t id = StyleIdOf(doc_, *doc_.Par(p));
    if (id != siTocTitle && (id < siToc1 || id > siToc9)) continue;
    // The first paragraph found in each style decides what the style becomes. Later ones with the
    // same id are ignored, even if they were formatted differently.
    if (done[static_cast<size_t>(id)]) continue;
    done[static_cast<size_t>(id)] = true;
    TFlagScope flags(doc_);
    flags.On(dfNoSelectionRepaint);
    Select(doc_, ParagraphTextRange(doc_, p));
    UpdateCurrentFormats(doc_);
    UpdateStyleFromSelection(doc_, doc_.Par(p)->Format[paStyle]);
  }
  doc_.Selection->Assign(saved);
  doc_.Caret = caret;
  UpdateCurrentFormats(doc_);
}

void TTocGenerator::ReadExistingSettings(const TField& old, const TDocRange& range) {
  ParseTocInstruction(old.Instruction, options_);
  // Finding a page reference can switch page numbers on, but finding none does not switch them
  // off. In that case the value left by the instruction and the request stands.
  for (TField* field : FieldsStartingIn(doc_, range))
    if (field != &old && field->EntryType == etField && field->FieldCode == kFieldPageRef)
      options_.PageNumbers = true;
  for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc_.ParCount(); ++p) {
    const TPar& par = *doc_.Par(p);
    const int32_t id = StyleIdOf(doc_, par);
    if (id < siToc1 || id > siToc9) continue;
    // Right alignment has to be proved by the entry itself: it needs a right tab stop and an
    // actual tab character. The first such stop also supplies the leader, and only the first entry
    // paragraph is looked at because of the break below.
    options_.RightAlign = false;
    if (const TTabTable* table = TabManager().Table(par.Format[paTabs])) {
      for (int32_t i = 0; i < table->Count(); ++i) {
        const TTabStop stop = UnpackTabStop((*table)[i]);
        if (stop.Kind != tkRight) continue;
        options_.RightAlign = HoldsTab(par);
        options_.TabLeader = static_cast<int8_t>(stop.Leader);
        break;
      }
    }
    break;
  }
}

// The scan ends just before the nearest other table at or below the start. From paragraph 10, with
// tables starting at 90 and 150, the limit is 89. A table starting in the first paragraph itself
// gives a limit below it, and nothing is scanned.
int32_t TTocGenerator::ScanLimit(int32_t from) const {
  int32_t limit = doc_.MainLastParagraph();
  for (int32_t i = 0; i < doc_.Fields.Count(); ++i) {
    const auto* field = doc_.Fields.GetAs<TField>(i);
    if (!field || field->EntryType != etField || field->FieldCode != kFieldToc) continue;
    if (field->Start.Par >= from && field->Start.Par <= limit) limit = field->Start.Par - 1;
  }
  return limit;
}

bool TTocGenerator::IsHeading(const TPar& par) const {
  const int32_t id = StyleIdOf(doc_, par);
  // The style id is compared with the level count directly, so this relies on heading ids running
  // in step with the levels. With Levels 3, ids from siHeading1 up to 3 pass.
  if (id < siHeading1 || id > options_.Levels) return false;
  // A length of 1 is just the paragraph mark. Such a heading still counts when it is numbered,
  // because its label gives the entry some text.
  return par.Length() > 1 || par.IsInNumberedList();
}

void TTocGenerator::ImportStyles() {
  std::string named;
  if (!request_.UseExistingSettings) named = options_.Template;
  // Both templates are held by local objects, so they stay loaded until the styles have been
  // imported.
  TLoadedTemplate namedDoc(doc_, named);
  TLoadedTemplate templ(doc_, doc_.IsInTempFolder() ? std::string() : DefaultTemplateName(doc_));
  ImportTOCStyles(doc_, request_.StyleSource, namedDoc.Doc(), templ.Doc(), options_.Levels,
                  request_.UseExistingSettings);
}

// Before the first entry: the styles, the empty entry paragraph and the title.
void TTocGenerator::Begin() {
  // The styles must be in the document before the first paragraph is typed, since the title and
  // the entries look them up by id.
  ImportStyles();
  TypeAt(doc_, u"\r", DocPosAt(start_, 0));
  SetParagraphStyle(doc_, start_, 0);
  ++limit_;
  if (options_.ShowTitle) {
    // The title is typed in front of the empty paragraph and pushes it down by one. Counting the
    // title in count_ makes start_ + count_ point to the empty paragraph again.
    TypeAt(doc_, options_.Title + u"\r", DocPosAt(start_, 0));
    SetParagraphStyle(doc_, start_, StyleIndexOfId(doc_, siTocTitle));
    ++count_;
    ++limit_;
  }
}

// The heading index is passed by reference because this method inserts paragraphs above the
// heading. On return it names the same heading at its new place, and the caller steps on from
// there.
void TTocGenerator::MakeEntry(int32_t& heading) {
  const int32_t e = start_ + count_;
  const int32_t level = StyleIdOf(doc_, *doc_.Par(heading));
  // 1. The bookmark the entry links to.
  std::string name;
  for (TField* field : FieldStartsIn(*doc_.Par(heading))) {
    // A bookmark that already starts in the heading is used again, so repeated runs do not pile up
    // new ones. The move placeholder is passed over because it exists only for a moment.
    if (field->EntryType == etBookmark && field->Instruction != kMovePlaceholder &&
        doc_.Fields.Contains(field)) {
      name = WideToSystem(field->Instruction);
      break;
    }
  }
  if (name.empty()) {
    const TPar& par = *doc_.Par(heading);
    const int32_t last = par.Length() - 1;
    int32_t first = 0;
    // Leading break codes are skipped so that the bookmark starts at the heading's text. The
    // search stops at the paragraph mark, so a paragraph holding nothing else gives an empty range
    // there.
    while (first < last && par.Codes.Data()[first] >= pcParMark && par.Codes.Data()[first] <= pcPageBreak)
      ++first;
    const TDocRange range{DocPosAt(heading, first), DocPosAt(heading, last)};
    doc_.Caret = range.Start;
    name = SuggestBookmarkName(doc_, range);
    auto* mark = new TField(etBookmark, 0);
    mark->Instruction = SystemToWide(name);
    InsertFieldMarks(doc_, mark, heading, first, heading, last);
  }
  // 2. The heading's text.
  const int32_t before = doc_.ParCount();
  // The paragraph mark is left out, since copying it would split the entry, and long headings are
  // cut at kTocEntryTextLimit. A heading with no text gives 0 and skips the copy.
  const int32_t textEnd = std::min(doc_.ParLength(heading) - 1, kTocEntryTextLimit);
  if (textEnd > 0) {
    TSmartPasteSuspended smartOff;
    MoveOrCopyFragment(doc_, nullptr, DocPosAt(heading, 0), DocPosAt(heading, textEnd), DocPosAt(e, 0),
                       mfWriterOption);
  }
  // A copy never brings paragraphs of its own; should one do so, the heading moved with them.
  heading += doc_.ParCount() - before;
  limit_ += doc_.ParCount() - before;
  // 3. A numbered heading's label in front (the labels brought up to date after the edits).
  if (doc_.Flag(dfListsStale)) RenumberLists(doc_);
  if (doc_.Par(heading)->IsInNumberedList()) {
    const std::u16string label = doc_.Par(heading)->ListLabelText();
    // The label goes to position 0 after the text has been copied, which puts it in front.
    if (!label.empty()) TypeAt(doc_, label, DocPosAt(e, 0));
  }
  // 4. Breaks and tabs become blanks; note references go.
  for (int32_t i = doc_.ParLength(e) - 2; i >= 0; --i) {
    // A deletion may shorten the paragraph by more than the one position asked for, so the index
    // is checked against the current length on each round.
    if (i >= doc_.ParLength(e) - 1) continue;
    const uint8_t code = doc_.Par(e)->Codes.Data()[i];
    if (code >= pcColumnBreak && code <= pcTab) {
      DeletePosition(doc_, e, i);
      // No blank is typed at position 0, so an entry does not begin with one in place of a removed
      // break or tab.
      if (i > 0) TypeAt(doc_, u" ", DocPosAt(e, i));
    } else if (code == pcNoteMark) {
      DeletePosition(doc_, e, i);
    }
  }
  // 5. The page number's placeholder and the next entry's paragraph.
  const int32_t textLength = doc_.ParLength(e) - 1;
  std::u16string tail;
  // The separator is a single character in both cases, a tab or a blank, so the placeholder always
  // sits at textLength + 1. The field marks below depend on that.
  if (options_.PageNumbers) tail = std::u16string(options_.RightAlign ? u"\t" : u" ") + u"?";
  TypeAt(doc_, tail + u"\r", DocPosAt(e, textLength));
  // 6.
  if (options_.PageNumbers) {
    auto* pageRef = new TField(etField, kFieldPageRef);
    pageRef->Instruction = u"PAGEREF " + SystemToWide(name);
    // The field encloses just the question mark. For a text of 12 positions the separator is at 12
    // and the field runs from 13 to 14.
    InsertFieldMarks(doc_, pageRef, e, textLength + 1, e, textLength + 2);
  }
  // 7. The entry is one link to the bookmark.
  Select(doc_, ParagraphTextRange(doc_, e));
  // The link is added after the page reference so that it covers the number too. Its target is
  // left empty, which is how TocBookmarks later tells it from a link to somewhere else.
  InsertHyperlink(doc_, BuildHyperlinkInstruction(std::string(), name, std::u16string()), std::u16string());
  // 8.
  SetParagraphStyle(doc_, e, StyleIndexOfId(doc_, level + 18));
  Select(doc_, TDocRange{DocPosAt(e + 1, 0), DocPosAt(e + 1, 0)});
  ++count_;
  ++limit_;
  // The paragraph typed for the next entry has pushed the heading down by one. With start_ 5,
  // count_ 0 and the heading at 8, the entry fills 5, the empty paragraph is now 6 and the heading
  // is at 9.
  ++heading;
}

int32_t TTocGenerator::RightTabWidth() {
  TSection* section = doc_.SectionOfParagraph(start_);
  // In a section with several columns the entries must fit one column, so the first column's width
  // is used. Otherwise it is the page width without the margins, held at 0 or more.
  if (section && section->Format.ColumnCount > 1) {
    TSection* setup = doc_.PageSetupSectionOf(start_);
    TColumnRecord column;
    ComputeSectionColumn(section->Format, (setup ? setup : section)->PageSetup, 0, column);
    return column.Width;
  }
  TPageSetup setup{};
  doc_.GetCaretPageSetup(setup);
  return std::max(0, setup.PageWidth - setup.MarginLeft - setup.MarginRight);
}

void TTocGenerator::AddRightTabs(int32_t last) {
  const int32_t width = RightTabWidth();
  for (int32_t p = start_; p <= last; ++p) {
    const TPar& par = *doc_.Par(p);
    const int32_t leader =
        options_.TabLeader == kTocLeaderFromParagraph ? LastStopLeader(par) : options_.TabLeader;
    // Paragraphs whose only stop already fits are left alone. The others get a new table with a
    // single stop, which replaces all the stops they had.
    if (!NeedsTOCTab(par, width, leader)) continue;
    TTabTable table;
    table.Add(PackTabStop(width, tkRight, leader));
    Select(doc_, ParagraphTextRange(doc_, p));
    FormatTabs(doc_, doc_.DefaultTabWidth, TabManager().Intern(table));
  }
}

int32_t TTocGenerator::Run() {
  options_.Levels = std::clamp<int32_t>(options_.Levels, 1, 9);
  // 1. The reference position and an old table there.
  TDocPos at = doc_.HasSelection() ? doc_.Selection->Range(0).Start : doc_.Caret;
  if (at.Par < 0 || at.Par >= doc_.ParCount()) return 0;
  UpdateFieldIndex(doc_);
  TDocRange oldRange{};
  // The search looks one position back from the caret, so a caret standing right behind the
  // table's last character still finds it. At offset 0 it stays at 0.
  TField* old = FindInnermostField(doc_, DocPosAt(at.Par, std::max(0, at.Offset - 1)), &oldRange,
                                   TFieldCodeSet(), kFieldToc, etField);
  // 2. It is replaced.
  std::u16string oldInstruction;
  if (old) {
    // The instruction is copied before the old table is deleted. After the deletion the old
    // pointer is only tested for null and must not be read through.
    oldInstruction = old->Instruction;
    if (request_.UseExistingSettings) {
      RedefineStylesFrom(oldRange);
      ReadExistingSettings(*old, oldRange);
    }
    // Its paragraphs go with their marks; at the end of the main text the last mark stays.
    const int32_t last = std::min(oldRange.End.Par, doc_.ParCount() - 1);
    const TDocPos end = last < doc_.MainLastParagraph() ? DocPosAt(last + 1, 0)
                                                        : DocPosAt(last, doc_.ParLength(last) - 1);
    DeleteFragment(doc_, nullptr, DocPosAt(oldRange.Start.Par, 0), end, 0);
    at = DocPosAt(oldRange.Start.Par, 0);
  }
  // Clamped a second time because the instruction of the old table may have set another level
  // count in the meantime.
  options_.Levels = std::clamp<int32_t>(options_.Levels, 1, 9);
  // 3.
  start_ = at.Par;
  Select(doc_, TDocRange{DocPosAt(start_, 0), DocPosAt(start_, 0)});
  UpdateCurrentFormats(doc_);
  // 4.
  UpdateFieldIndex(doc_);
  limit_ = ScanLimit(start_);
  // 5.-7.
  bool begun = false;
  // Both the index and the limit change inside the loop as paragraphs are inserted, so the
  // conditions are evaluated against their current values on every round.
  for (int32_t q = start_; q <= limit_ && q < doc_.ParCount();) {
    if (!IsHeading(*doc_.Par(q))) {
      ++q;
      continue;
    }
    // The styles, the title and the empty paragraph are put in only when the first heading turns
    // up, so a scan without headings adds none of them.
    if (!begun) {
      begun = true;
      const int32_t made = doc_.ParCount();
      Begin();
      // Begin adds one paragraph, or two with a title, above the heading. The index follows by the
      // measured difference to stay on the same heading.
      q += doc_.ParCount() - made;
    }
    MakeEntry(q);
    ++q;
  }
  // 8.
  if (!begun) return 0;
  // 9.
  const int32_t last = start_ + count_ - 1;
  const TDocRange toc{DocPosAt(start_, 0), DocPosAt(last, doc_.ParLength(last) - 1)};
  // The copied heading text may bring its own formatting, which would hide the entry styles. The
  // tab stops are set after these two calls so that they are not affected by the removal.
  RemoveDirectFormatting(doc_, nullptr, &toc, false);
  RemoveDirectFormatting(doc_, nullptr, &toc, true);
  // 10.
  if (options_.PageNumbers && options_.RightAlign) AddRightTabs(last);
  // 11.
  auto* field = new TField(etField, kFieldToc);
  // When the existing settings are kept, the old instruction goes back unchanged instead of being
  // rebuilt, so parts of it that the options do not represent are not lost.
  field->Instruction = old && request_.UseExistingSettings ? oldInstruction : BuildTocInstruction(options_);
  InsertFieldMarks(doc_, field, start_, 0, last, doc_.ParLength(last) - 1);
  if (old) {
    // The new empty paragraph behind the table joins the one that followed the old table.
    const int32_t behind = start_ + count_;
    // Deleting position 0 of an empty paragraph removes its mark and so joins it with the next
    // one. As the last paragraph of the main text it has nothing to join and stays.
    if (behind < doc_.MainLastParagraph()) DeletePosition(doc_, behind, 0);
  }
  // 12.
  std::string name = kTocBookmarkName;
  if (BookmarkExists(doc_, name, nullptr))
    for (int32_t n = 2;; ++n) {
      // The first free name wins: the plain name, then the same with _2, _3 and so on.
      std::string candidate = name + "_" + std::to_string(n);
      if (!BookmarkExists(doc_, candidate, nullptr)) {
        name = std::move(candidate);
        break;
      }
    }
  // AddBookmark is given only a name, so the table is selected first. The bookmark starts where
  // the table starts, and TocBookmarks later finds it by that position.
  Select(doc_, TDocRange{DocPosAt(start_, 0), DocPosAt(last, doc_.ParLength(last) - 1)});
  AddBookmark(doc_, name);
  const TDocPos end = DocPosAt(last, doc_.ParLength(last) - 1);
  Select(doc_, TDocRange{end, end});
  TPostActions& post = doc_.CurrentPostActions();
  // The caret is left at the end of the last entry. The page number update after the commit uses
  // it to find the new table, so moving it elsewhere would leave the placeholders in place.
  post.Caret = end;
  post.Selection->SetSingle(end.Par, end.Offset, end.Par, end.Offset);
  return count_;
}

// ---- The action workers ----

struct TRemoveTocState {
  // Filled in before the removal and read again after it, by way of call.State.
  TField* Toc = nullptr;
  std::vector<std::string> Bookmarks;
};

// The bookmarks that belong to the table: those its internal links point to and those that
// start where it starts, each once, from the last field to the first.
std::vector<std::string> TocBookmarks(TDoc& doc, TField& toc) {
  UpdateFieldIndex(doc);
  const TDocRange range = toc.Range();
  std::vector<std::string> names;
  const auto add = [&names](std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  };
  for (int32_t i = doc.Fields.Count() - 1; i >= 0; --i) {
    auto* field = doc.Fields.GetAs<TField>(i);
    if (!field) continue;
    if (field->EntryType == etField && field->FieldCode == kFieldHyperlink) {
      // Only links that start inside the table are considered, so links elsewhere in the document
      // do not put their bookmarks on the list.
      if (CompareDocPos(field->Start, range.Start) < 0 || CompareDocPos(field->Start, range.End) > 0) continue;
      std::u16string target, bookmark, tip;
      ParseHyperlinkInstruction(field->Instruction, target, bookmark, tip);
      if (!target.empty() || bookmark.empty()) continue;
      const std::string name = WideToSystem(bookmark);
      // A link may name a bookmark that no longer exists. Such names are left out, so the user is
      // not asked about them.
      if (doc.BookmarkNames.IndexOf(name) >= 0) add(name);
    } else if (field->EntryType == etBookmark && SameDocPos(field->Start, range.Start)) {
      add(WideToSystem(field->Instruction));
    }
  }
  return names;
}

TActionWorker GenerateTocWorker() {
  TActionWorker worker([](TActionCall& call) {
    const int32_t count = GenerateTOC(call.Doc, call.Args.Get<const TTocRequest>(0));
    if (int32_t* out = call.Args.Find<int32_t>(1)) *out = count;
    // The count is handed to the later stages through the state. They rely on its exact type,
    // int32_t, when they cast it back.
    call.State = count;
    return count > 0;
  });
  // The "?" placeholders become page numbers in the same undo step.
  worker.AfterCommit = [](TActionCall& call) {
    // The cast gives null when the state holds no count, which covers a call whose worker never
    // got as far as setting it.
    const int32_t* count = std::any_cast<int32_t>(&call.State);
    if (!count || *count <= 0) return;
    TDoc& doc = call.Doc;
    UpdateFieldIndex(doc);
    TDocRange range{};
    const TDocPos caret = doc.Caret;
    if (caret.Par < 0 || caret.Par >= doc.ParCount()) return;
    if (!FindInnermostField(doc, DocPosAt(caret.Par, std::max(0, caret.Offset - 1)), &range, TFieldCodeSet(),
                            kFieldToc, etField))
      return;
    const std::vector<TField*> fields = FieldsStartingIn(doc, range);
    // Goes backwards to the last page reference. The entries follow the order of the headings, so
    // its bookmark marks the furthest page that has to be known.
    for (size_t i = fields.size(); i-- > 0;) {
      const TField* field = fields[i];
      if (field->EntryType != etField || field->FieldCode != kFieldPageRef) continue;
      bool hyperlink = false;
      bool relative = false;
      std::u16string bookmark;
      ParsePageRefInstruction(field->Instruction, hyperlink, relative, bookmark);
      const int32_t index = doc.BookmarkNames.IndexOf(WideToSystem(bookmark));
      if (index < 0) break;
      const auto* mark = static_cast<const TField*>(doc.BookmarkNames.GetObject(index));
      if (!mark) break;
      // The page of the last heading must be laid out before the numbers are read, and the earlier
      // headings come before it.
      EnsureParagraphPaginated(doc, mark->Start.Par);
      TFieldCodeSet codes;
      codes.set(kFieldPageRef);
      TActionArgs args;
      // The range and the code set limit the update to page references inside this table, so one
      // follow-up covers all entries. The break below then ends the loop.
      args.AddNil().Add(&range).Add(&codes);
      PerformFollowUp(doc, true, kUpdateFieldsAction, args, kTocPageUpdateCaption);
      break;
    }
  };
  worker.Always = [](TActionCall& call) {
    const int32_t* count = std::any_cast<int32_t>(&call.State);
    // The message appears only for a count of exactly 0. A call that left no count in the state
    // shows nothing.
    if (count && *count == 0) ShowInformation(kNoHeadingsMessage);
  };
  return worker;
}

TActionWorker RemoveTocWorker() {
  TActionWorker worker([](TActionCall& call) {
    auto* state = std::any_cast<TRemoveTocState>(&call.State);
    // The field is looked up again because the state was filled in an earlier stage, and the
    // pointer may be used only while the document still holds the field.
    if (!state || !state->Toc || !call.Doc.Fields.Contains(state->Toc)) return false;
    RemoveFieldAndInnerLinks(call.Doc, state->Toc);
    return true;
  });
  worker.Before = [](TActionCall& call) {
    TDoc& doc = call.Doc;
    TRemoveTocState state;
    state.Toc = call.Args.Find<TField>(0);
    if (!state.Toc) {
      // A table passed as an argument takes precedence. Without one, the first table in the
      // selection's list is used, and the list is collected only if it is still empty.
      if (doc.SelTOCFields.Count() == 0) CollectSelectionFields(doc, kFieldToc);
      if (doc.SelTOCFields.Count() > 0) state.Toc = doc.SelTOCFields.GetAs<TField>(0);
    }
    // The names must be gathered before the removal, because afterwards the table's range and the
    // links inside it are gone.
    if (state.Toc && doc.Fields.Contains(state.Toc)) state.Bookmarks = TocBookmarks(doc, *state.Toc);
    call.State = std::move(state);
  };
  worker.Always = [](TActionCall& call) {
    auto* state = std::any_cast<TRemoveTocState>(&call.State);
    // The question is asked only when the removal succeeded and there are bookmarks to offer. Any
    // answer but yes keeps them all.
    if (!state || state->Bookmarks.empty() || !call.Result) return;
    if (ShowOptionalMessage(OptionalMessageText(kRemoveTocBookmarksMessage), mkConfirmation,
                            kRemoveTocBookmarksMessage) != mrYes)
      return;
    TDoc& doc = call.Doc;
    bool committed = call.Committed;
    for (const std::string& name : state->Bookmarks) {
      TActionArgs args(name);
      // The flag starts with the outcome of the removal and stays true once a follow-up has
      // succeeded, so each later call is told that something was committed before it.
      committed = PerformFollowUp(doc, committed, kRemoveBookmarkAction, args, kTocBookmarkRemovalCaption) ||
                  committed;
    }
  };
  return worker;
}

}  // namespace

int32_t GenerateTOC(TDoc& doc, const TTocRequest& request) {
  TTocGenerator generator(doc, request);
  return generator.Run();
}

// False only for a paragraph with exactly one stop that is right-aligned, has the wanted leader
// and lies within the width. With width 9000, such a stop at 8500 is kept and one at 9200 is
// replaced.
bool NeedsTOCTab(const TPar& par, int32_t width, int32_t leader) {
  const TTabTable* table = TabManager().Table(par.Format[paTabs]);
  if (!table || table->Count() == 0) return true;
  if (table->Count() != 1) return true;
  const TTabStop stop = UnpackTabStop((*table)[0]);
  return !(stop.Position <= width && stop.Kind == tkRight && stop.Leader == leader);
}

void RemoveFieldAndInnerLinks(TDoc& doc, TField* field) {
  if (!field || !doc.Fields.Contains(field)) return;
  UpdateFieldIndex(doc);
  const TDocRange range = field->Range();
  // The inner fields are collected while the outer one still exists, since its range defines what
  // lies inside. Other kinds of field in the table are left in place.
  std::vector<TField*> inner;
  for (TField* f : FieldsStartingIn(doc, range))
    if (f != field && f->EntryType == etField &&
        (f->FieldCode == kFieldPageRef || f->FieldCode == kFieldHyperlink))
      inner.push_back(f);
  RemoveField(doc, field);
  for (size_t i = inner.size(); i-- > 0;)
    if (doc.Fields.Contains(inner[i])) RemoveField(doc, inner[i]);
}

// Each action runs through the worker installed here, so this has to be called before either
// action is performed.
void RegisterTocWorkers() {
  SetActionWorker(kGenerateTocAction, GenerateTocWorker());
  SetActionWorker(kRemoveTocAction, RemoveTocWorker());
}

}  // namespace qv
