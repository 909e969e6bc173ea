/*
 * Lets the user pick a document field with its options and turns the choice into field
 * instructions, or loads existing instructions back into the controls. ExecuteFieldDialog builds
 * TFieldForm, whose constructor fills the lists from the document and, for an existing field,
 * calls ReadExistingFields. The ResultKind bits of the selected row steer both sides: LayOut shows
 * the blocks they ask for, and BuildFieldInstruction writes the matching parts. FieldLstBxClick
 * keeps layout and OK button in step with the selection. After OK, ApplyChoices rewrites each
 * instruction, and for a note reference may first add a bookmark to the document.
 */
#include "dialogs/FieldDialog.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "dialogs/DialogParts.h"
#include "document/content/Bookmarks.h"
#include "document/editing/ActionEntry.h"
#include "document/layout/Caret.h"
#include "document/layout/Pagination.h"
#include "document/model/DocServices.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "foundation/Canvas.h"
#include "foundation/Constant.h"
#include "foundation/FileUtils.h"
#include "foundation/OptionsHolder.h"
#include "foundation/InsertableFieldRows.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// Indexed by the row of CaseLstBx, so both must keep the same order; row 0 keeps the original case
// and writes no switch.
constexpr const char* kFieldCaseWords[] = {"", "Upper", "Lower", "FirstCap", "Caps"};
// Runs parallel to kFieldNumberItems: row 4 shows "I, II, III, IV, V, ..." and writes "ROMAN".
// Some words differ only in case, so they must be compared with case.
constexpr const char* kFieldNumberWords[] = {"Arabic", "alphabetic", "ALPHABETIC", "roman", "ROMAN"};
constexpr const char* kFieldNumberItems[] = {"1, 2, 3, 4, 5, ...", "a, b, c, d, e, ...", "A, B, C, D, E, ...",
                                             "i, ii, iii, iv, v, ...", "I, II, III, IV, V, ..."};
constexpr const char* kFieldDefaultNumberingItem = "Use Default Numbering";
constexpr int32_t kFieldNoteRefBookmarkFlag = 38;
constexpr size_t kFieldNoteLabelLength = 24;

// The row of the last dialog closed with OK, shared by all later dialogs. LastFieldDialogRow hands
// out a writable reference, so the constructor checks the value before use.
int32_t gLastFieldRow = 0;

bool FieldRowValid(int32_t row) { return row >= 0 && row < InsertableFieldRowCount(); }

// An invalid row yields the data of row 0, which spares the callers a check of their own.
TInsertableFieldRow FieldRowInfo(int32_t row) { return InsertableFieldRow(FieldRowValid(row) ? row : 0); }

// The text is escaped before the outer quotes are added, so that these are not escaped with it.
std::u16string FieldQuoted(const std::u16string& text) { return u"\"" + EscapeFieldArgument(text) + u"\""; }

// The first argument that is no switch: the style of a STYLEREF instruction.
std::u16string FieldFirstArgument(const std::u16string& instruction) {
  // For the parts \*, Upper, Title the switch \* also skips Upper, and Title is returned. Other
  // switches skip just themselves.
  const std::vector<std::u16string> parts = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].empty() && parts[i][0] == u'\\') {
      // A general switch takes the word after it.
      if (parts[i] == u"\\*" || parts[i] == u"\\@" || parts[i] == u"\\#") ++i;
      continue;
    }
    return parts[i];
  }
  return {};
}

// The two flags are needed for the parser and then dropped. The signature fits the name callback
// in ReadExistingFields.
std::u16string FieldPageRefBookmark(const std::u16string& instruction) {
  bool hyperlink = false, relative = false;
  std::u16string bookmark;
  ParsePageRefInstruction(instruction, hyperlink, relative, bookmark);
  return bookmark;
}

std::u16string FieldNoteRefBookmark(const std::u16string& instruction) {
  bool formatted = false, hyperlink = false;
  std::u16string bookmark;
  ParseNoteRefInstruction(instruction, formatted, hyperlink, bookmark);
  return bookmark;
}

// Text of nothing but blanks gives an empty string, as the two ends meet and the length is 0.
std::string FieldTrimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xA0'; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// A strict order: equal positions give false, so !FieldPosBefore(a, b) means that a is at or after
// b. The range tests below use this to count touching ends as inside.
bool FieldPosBefore(const TDocPos& a, const TDocPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

// The index of the list item whose text is the name (without case), -1 when none.
int32_t FieldItemOfName(TListBox* list, const std::string& name) {
  TStrings& items = *list->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i)
    if (SameTextNoCase(items.Get(i), name)) return i;
  return -1;
}

// Places a block of controls at the cursor when visible; the cursor moves below it.
void FieldStack(int32_t& y, std::initializer_list<TControl*> controls, bool visible) {
  // Visibility is set before the early return, so hidden blocks vanish and take no room. A visible
  // list 70 high placed at y 18 moves the cursor to 18 + 70 + 2 + 4 = 94.
  for (TControl* c : controls) c->SetVisible(visible);
  if (!visible) return;
  for (TControl* c : controls) {
    c->SetBounds(c->Left(), y, c->Width(), c->Height());
    y += c->Height() + 2;
  }
  y += 4;
}

}  // namespace

int32_t& LastFieldDialogRow() { return gLastFieldRow; }

std::string FieldRowName(int32_t row) { return FieldRowInfo(row).Name; }

std::string FieldRowDescription(int32_t row) { return FieldRowInfo(row).Description + "."; }

int32_t FieldRowOf(int32_t type, const std::u16string& instruction) {
  // These types each have two rows in the table, told apart by a switch; the search below would
  // stop at the first. The row numbers are fixed here and must follow any change in the order of
  // the table.
  switch (type) {
    case 29:
      return FieldInstructionHasSwitch(instruction, u"\\p") ? 7 : 6;
    case 69:
      return FieldInstructionHasSwitch(instruction, u"\\k") ? 9 : 8;
    case kFieldStyleRef:
      return FieldInstructionHasSwitch(instruction, u"\\n") ? 23 : 22;
    default:
      break;
  }
  for (int32_t row = 0; row < InsertableFieldRowCount(); ++row)
    if (InsertableFieldRow(row).FieldCode == type) return row;
  return -1;
}

std::u16string BuildFieldInstruction(const TFieldChoices& choices, const std::u16string& existing) {
  const TInsertableFieldRow info = FieldRowInfo(choices.Row);
  const int32_t bits = info.ResultKind;
  // Parts are collected in the order they are written and joined with single blanks, so "Intro" in
  // quotes, \h and the closing switch become "Intro" \h \* MERGEFORMAT.
  std::vector<std::u16string> parts;
  const auto add = [&parts](const std::u16string& part) {
    if (!part.empty()) parts.push_back(part);
  };
  add(SystemToWide(info.Switch));
  if (bits & fdbStyle) {
    // An empty choice means that none was selected, as when several fields with different styles
    // are edited together; each then keeps the style it had. The bookmarks below work the same
    // way.
    const std::u16string style = choices.Style.empty() ? FieldFirstArgument(existing) : SystemToWide(choices.Style);
    if (!style.empty()) add(FieldQuoted(style));
  }
  if ((bits & fdbSearchFromBottom) && choices.FromBottom) add(u"\\l");
  if (bits & fdbBookmark) {
    const std::u16string bookmark =
        choices.Bookmark.empty() ? FieldPageRefBookmark(existing) : SystemToWide(choices.Bookmark);
    if (!bookmark.empty()) add(FieldQuoted(bookmark));
  }
  if (info.FieldCode == kFieldPageRef) {
    if (choices.Hyperlink) add(u"\\h");
    if (choices.RelativePosition) add(u"\\p");
  }
  if ((bits & (fdbDate | fdbTime)) && !choices.Picture.empty()) {
    // The switch and its picture are two parts. The picture is written expanded, which is why
    // ReadExistingFields compares expanded list items too.
    add(u"\\@");
    add(FieldQuoted(SystemToWide(ExpandDatePictures(choices.Picture))));
  }
  if (!(bits & fdbNoCase) && choices.CaseItem >= 1 && choices.CaseItem <= 4)
    add(u"\\* " + SystemToWide(kFieldCaseWords[choices.CaseItem]));
  // Row 0 writes "Arabic" explicitly. The default numbering row and a missing selection (-1) fall
  // outside the range and write no number switch.
  if ((bits & fdbNumber) && choices.NumberItem >= 0 && choices.NumberItem <= 4)
    add(u"\\* " + SystemToWide(kFieldNumberWords[choices.NumberItem]));
  if (info.FieldCode == kFieldNoteRef) {
    // NoteBookmark is filled by ApplyChoices and stays empty when no note is selected, so the old
    // bookmark is carried over.
    const std::u16string bookmark =
        choices.NoteBookmark.empty() ? FieldNoteRefBookmark(existing) : SystemToWide(choices.NoteBookmark);
    if (!bookmark.empty()) add(FieldQuoted(bookmark));
    if (choices.NoteFormatted) add(u"\\f");
    if (choices.NoteHyperlink) add(u"\\h");
  }
  add(u"\\* MERGEFORMAT");
  std::u16string out;
  for (const std::u16string& part : parts) {
    if (!out.empty()) out += u' ';
    out += part;
  }
  return out;
}

// Returns the name of a bookmark around the note mark, adding one to the document if none is
// found. ApplyChoices calls it after OK, so cancelling the dialog leaves no new bookmark behind.
std::string EnsureRefBookmark(TDoc& doc, TField& noteReference) {
  // The index is brought up to date before doc.Fields is searched, and again after the bookmark is
  // added.
  UpdateFieldIndex(doc);
  TDocRange ref;
  GetFieldRange(doc, noteReference, ref);
  // A bookmark that encloses the mark already names it.
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* entry = static_cast<TField*>(doc.Fields.Get(i));
    if (entry->EntryType != etBookmark || doc.DeletedFields.IndexOf(entry) >= 0) continue;
    TDocRange range;
    GetFieldRange(doc, *entry, range);
    // The bookmark must start at or before the mark and end at or after it: one over offsets 4 to
    // 9 encloses a mark at 6 to 7, and so does one with exactly the same ends.
    if (!FieldPosBefore(ref.Start, range.Start) && !FieldPosBefore(range.End, ref.End))
      return WideToSystem(entry->Instruction);
  }
  std::string name;
  // Takes the first free number: if _Ref1 and _Ref2 exist, the name is _Ref3.
  for (int32_t n = 1;; ++n) {
    name = "_Ref" + std::to_string(n);
    if (!BookmarkExists(doc, name, nullptr)) break;
  }
  TFlagScope flags(doc);
  flags.On(kFieldNoteRefBookmarkFlag);
  // The bookmark action works on the selection, so the mark is selected for it, and the user's
  // selection and caret are put back afterwards.
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  const TDocPos caret = doc.Caret;
  SetSelection(doc, ref.Start.Par, ref.Start.Offset, ref.End.Par, ref.End.Offset, ssNoCommandRefresh);
  doc.PerformAction(kAddBookmarkAction, TActionArgs().Add(&name));
  doc.Selection->Assign(saved);
  doc.Caret = caret;
  UpdateFieldIndex(doc);
  return name;
}

// Builds the list text of a note from the first paragraph of its text. A note without a text field
// gets an empty label, to which the page may still be added.
std::string FieldNoteLabel(TDoc& doc, TField& noteReference) {
  TField* text = noteReference.NoteTextField();
  std::string label;
  if (text) {
    TDocRange range;
    GetFieldRange(doc, *text, range);
    // The label stops at the last position of the first paragraph, or at the end of the note text
    // if that comes earlier in the same paragraph.
    TDocPos end = DocPosAt(range.Start.Par, doc.ParLength(range.Start.Par) - 1);
    if (range.End.Par == range.Start.Par && FieldPosBefore(range.End, end)) end = range.End;
    label = FieldTrimmed(doc.RangeText(TDocRange{range.Start, end}));
    // A text that opens with a symbol shows without it.
    bool symbol = false;
    for (int32_t i = 0; i < doc.Fields.Count() && !symbol; ++i) {
      auto* entry = static_cast<TField*>(doc.Fields.Get(i));
      if (!entry->IsSymbolField() || doc.DeletedFields.IndexOf(entry) >= 0) continue;
      TDocRange s;
      GetFieldRange(doc, *entry, s);
      // The symbol opens the text if it lies in the first paragraph with nothing but blanks before
      // it.
      symbol = s.Start.Par == range.Start.Par && !FieldPosBefore(s.Start, range.Start) &&
               FieldTrimmed(doc.RangeText(TDocRange{range.Start, s.Start})).empty();
    }
    if (symbol) {
      // The text is already trimmed, so the symbol's character is the first one and is dropped.
      if (!label.empty()) label.erase(0, 1);
    } else if (!noteReference.Automatic) {
      // A note with its own mark shows it in front: the mark * and the text "See above" give "[*]
      // See above".
      label = "[" + noteReference.NumberText + "] " + label;
    }
  }
  label = FieldTrimmed(label);
  // A label of 30 characters becomes 24 plus three dots. The page is added afterwards so that it
  // is never cut off.
  if (label.size() > kFieldNoteLabelLength) label = label.substr(0, kFieldNoteLabelLength) + "...";
  // In the print layout view, the page of the reference.
  if (doc.ViewMode == vmPrintLayout && LaidOutPages(doc) > 0) {
    TDocRange ref;
    GetFieldRange(doc, noteReference, ref);
    TDocPos at = ref.Start;
    LocatePosition(doc, at, false);
    // Page counts from 0, so page 0 shows as "(page 1)".
    label += " (page " + std::to_string(at.Page + 1) + ")";
  }
  return label;
}

// ---- The form ----

TFieldForm::TFieldForm(TComponent* owner, TDoc& doc, int32_t type, const std::vector<std::u16string>& instructions,
                       uint32_t language)
    : TStdDlgForm(owner), Doc(doc), Type(type), Instructions(instructions), Language(language),
      SampleTime(CurrentDateTime()) {
  SetCaption("Field");
  SetHelpContext(8050);
  SetClientSize(473, 294);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // At least one instruction must exist: ReadExistingFields reads the front one, and ApplyChoices
  // builds a new field by rewriting the blank one.
  if (Instructions.empty()) Instructions.emplace_back();

  // The fields' names take the room they need; the formatting group the rest.
  FieldLstBx = PlaceControl<TListBox>(this, this, 8, 24, 232, 154);
  PlaceLabel(this, this, 8, 6, "&Fields:", FieldLstBx);
  auto* descBox = PlaceControl<TGroupBox>(this, this, 8, 182, 232, 76, "Description");
  Desc2Lbl = PlaceControl<TLabel>(this, descBox, 8, 16, 216, 56);
  Desc2Lbl->SetAutoSize(false);
  FormatGrpBx = PlaceControl<TGroupBox>(this, this, 248, 4, 217, 254, "Formatting");
  TGroupBox* g = FormatGrpBx;
  CaseLstBx = PlaceControl<TListBox>(this, g, 8, 18, 201, 70);
  for (const char* s : {"Original case", "Uppercase", "Lowercase", "First capital", "Title case"})
    CaseLstBx->Items()->Add(s);
  // The top of 0 here and in the controls below is provisional; LayOut stacks the visible ones
  // each time the row changes.
  NumFmtLbl = PlaceControl<TLabel>(this, g, 8, 0, 201, 14, "&Number format:");
  NumFmtLstBx = PlaceControl<TListBox>(this, g, 8, 0, 201, 82);
  NumFmtLbl->SetFocusControl(NumFmtLstBx);
  for (const char* s : kFieldNumberItems) NumFmtLstBx->Items()->Add(s);
  DateFmtLbl = PlaceControl<TLabel>(this, g, 8, 0, 201, 14, "&Date format:");
  DateFmtLstBx = PlaceControl<TListBox>(this, g, 8, 0, 201, 128);
  DateFmtLbl->SetFocusControl(DateFmtLstBx);
  TimeFmtLbl = PlaceControl<TLabel>(this, g, 8, 0, 201, 14, "&Time format:");
  TimeFmtLstBx = PlaceControl<TListBox>(this, g, 8, 0, 201, 70);
  TimeFmtLbl->SetFocusControl(TimeFmtLstBx);
  // The items hold date pictures, not dates, so the lists draw themselves and DateItemDraw shows
  // each picture as a formatted sample.
  for (TListBox* list : {DateFmtLstBx, TimeFmtLstBx}) {
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(16);
    list->Font().ApplyFaceName("Arial");
    list->OnDrawItem = [this, list](TControl*, int32_t i, const TRect& r, TOwnerDrawState) { DateItemDraw(list, i, r); };
  }
  StyleLbl = PlaceControl<TLabel>(this, g, 8, 0, 201, 14, "&Style:");
  StyleLstBx = PlaceControl<TListBox>(this, g, 8, 0, 201, 82);
  StyleLbl->SetFocusControl(StyleLstBx);
  // The label and both radio buttons sit in one panel, so FieldStack moves and hides them as a
  // single block.
  SearchPagePanel = PlaceControl<TPanel>(this, g, 8, 0, 201, 44);
  SearchPagePanel->SetBevelOuter(bvNone);
  PlaceControl<TLabel>(this, SearchPagePanel, 0, 0, 201, 14, "Search the page from");
  SearchFromTopRadBtn = PlaceControl<TRadioButton>(this, SearchPagePanel, 8, 18, 80, 17, "&top");
  SearchFromBottomRadBtn = PlaceControl<TRadioButton>(this, SearchPagePanel, 100, 18, 100, 17, "&bottom");
  SearchFromTopRadBtn->SetChecked(true);
  BookmarkLbl = PlaceControl<TLabel>(this, g, 8, 0, 201, 14, "&Bookmarks:");
  BookmarkLstBx = PlaceControl<TListBox>(this, g, 8, 0, 201, 56);
  BookmarkLbl->SetFocusControl(BookmarkLstBx);
  HyperlinkChkBx = PlaceControl<TCheckBox>(this, g, 8, 0, 201, 17, "Insert as &hyperlink");
  RelPosChkBx = PlaceControl<TCheckBox>(this, g, 8, 0, 201, 17, "Display &relative position");
  NoteRefPanel = PlaceControl<TPanel>(this, g, 8, 0, 201, 220);
  NoteRefPanel->SetBevelOuter(bvNone);
  NoteRefCmbBx = PlaceList(this, NoteRefPanel, 90, 0, 111, {"footnote", "endnote"});
  PlaceLabel(this, NoteRefPanel, 0, 3, "&Reference to:", NoteRefCmbBx);
  NoteRefInsFormattedChkBx = PlaceControl<TCheckBox>(this, NoteRefPanel, 0, 26, 201, 17, "Insert for&matted");
  NoteRefInsHLinkChkBx = PlaceControl<TCheckBox>(this, NoteRefPanel, 0, 46, 201, 17, "Insert as &hyperlink");
  WhichNoteLbl = PlaceControl<TLabel>(this, NoteRefPanel, 0, 68, 201, 14, "Select foot&note:");
  // Both lists take the same place; LayOut shows the one that NoteRefCmbBx asks for.
  FootnoteLstBx = PlaceControl<TListBox>(this, NoteRefPanel, 0, 84, 201, 134);
  EndnoteLstBx = PlaceControl<TListBox>(this, NoteRefPanel, 0, 84, 201, 134);
  NoteRefInsFormattedChkBx->SetChecked(true);
  NoteRefCmbBx->SetItemIndex(0);

  // The lists.
  const TLangDateTimeFormatInfo& record = OptionsHolder().Data().DateTime.ForLanguage(Language);
  for (int32_t row = 0; row < InsertableFieldRowCount(); ++row) FieldLstBx->Items()->Add(FieldRowName(row));
  CaseLstBx->SetItemIndex(0);
  NumFmtLstBx->SetItemIndex(0);
  const auto dates = BuildDateTimePictureList(record, kPictureKindDates, false, SampleTime);
  DateFmtLstBx->SetItems(dates.get());
  // The default is looked up by the number stored as the item's object, not by its text.
  DateFmtLstBx->SetItemIndex(DateFmtLstBx->Items()->IndexOfObject(TList::FromInt(record.DefaultDate)));
  const auto times = BuildDateTimePictureList(record, kPictureKindTimes, false, SampleTime);
  TimeFmtLstBx->SetItems(times.get());
  TimeFmtLstBx->SetItemIndex(TimeFmtLstBx->Items()->IndexOfObject(TList::FromInt(record.DefaultTime)));
  TStringList styles;
  if (Doc.Styles)
    for (int32_t i = 0; i < Doc.Styles->Count(); ++i) styles.Add(Doc.Styles->Item(i)->Name);
  styles.Sort();
  StyleLstBx->SetItems(&styles);
  // The list is sorted and the document's styles are not, so the first style is found by name
  // instead of by index.
  if (Doc.Styles && Doc.Styles->Count() > 0) StyleLstBx->SetItemIndex(FieldItemOfName(StyleLstBx, Doc.Styles->Item(0)->Name));
  // Must come before the bookmark names and field entries are read below.
  UpdateFieldIndex(Doc);
  TStringList bookmarks;
  for (int32_t i = 0; i < Doc.SortedBookmarkNames.GetCount(); ++i) bookmarks.Add(Doc.SortedBookmarkNames.Get(i));
  bookmarks.Sort();
  BookmarkLstBx->SetItems(&bookmarks);
  if (BookmarkLstBx->Items()->GetCount() > 0) BookmarkLstBx->SetItemIndex(0);
  RelPosChkBx->SetEnabled(Doc.EditedHeaderFooter == 0);
  // Paginating first lets FieldNoteLabel give the pages of the notes.
  if (IDocLayout* layout = DocLayout()) layout->PaginateToEnd(Doc);
  for (int32_t i = 0; i < Doc.FieldEntries.Count(); ++i) {
    auto* entry = static_cast<TField*>(Doc.FieldEntries.Get(i));
    if (entry->EntryType != etNoteReference) continue;
    TField* text = entry->NoteTextField();
    // Each vector runs parallel to its list box: row n is note n, and ApplyChoices relies on it,
    // so these lists must not be sorted. A note without a text field counts as a footnote.
    const bool endnote = text && text->IsEndnote;
    (endnote ? Endnotes : Footnotes).push_back(entry);
    (endnote ? EndnoteLstBx : FootnoteLstBx)->Items()->Add(FieldNoteLabel(Doc, *entry));
  }

  FieldLstBx->OnClick = [this](TControl* s) { FieldLstBxClick(s); };
  NoteRefCmbBx->OnChange = [this](TControl* s) { FieldLstBxClick(s); };
  FootnoteLstBx->OnClick = [this](TControl* s) { FieldLstBxClick(s); };
  EndnoteLstBx->OnClick = [this](TControl* s) { FieldLstBxClick(s); };
  // Once the user has picked a number format, FieldLstBxClick no longer replaces it with default
  // numbering.
  NumFmtLstBx->OnClick = [this](TControl*) { NumberFormatClicked = true; };
  for (TListBox* list : {FieldLstBx, CaseLstBx, NumFmtLstBx, DateFmtLstBx, TimeFmtLstBx, StyleLstBx, BookmarkLstBx,
                         FootnoteLstBx, EndnoteLstBx})
    list->OnDblClick = [this](TControl*) {
      // This sets the result directly, without DlgButtonClick, so it needs its own CanClose test.
      if (CanClose()) SetModalResult(mrOk);
    };

  FieldLstBx->SetItemIndex(FieldRowValid(gLastFieldRow) ? gLastFieldRow : 0);
  // Run by hand to bring the description, layout and OK button in line with the initial row.
  FieldLstBxClick(FieldLstBx);
  // Comes last because it selects items by name in the lists filled above.
  if (Type != kNewFieldType && Type >= 0) ReadExistingFields();
  SetActiveControl(FieldLstBx);
}

int32_t TFieldForm::Row() const {
  const int32_t row = FieldLstBx->GetItemIndex();
  return FieldRowValid(row) ? row : 0;
}

int32_t TFieldForm::Bits() const { return FieldRowInfo(Row()).ResultKind; }

TDateTime TFieldForm::SampleFor(int32_t row) const {
  // The row numbers are tied to the order of the field table. A document time that is not set,
  // such as the print time of a document never printed, falls back to the moment the form was
  // opened.
  TDateTime when = 0;
  if (row == 10) when = Doc.Properties.CreationTime;
  if (row == 11) when = Doc.Properties.RevisionTime;
  if (row == 12) when = Doc.Properties.PrintTime;
  return when > 0 ? when : SampleTime;
}

// The order of the calls is the order on screen. With the case list shown at 18, the number label
// goes to 94 and its list to 94 + 14 + 2 = 110; without it the label moves up to 18.
void TFieldForm::LayOut() {
  const int32_t bits = Bits();
  const int32_t type = FieldRowInfo(Row()).FieldCode;
  int32_t y = 18;
  FieldStack(y, {CaseLstBx}, !(bits & fdbNoCase));
  FieldStack(y, {NumFmtLbl, NumFmtLstBx}, (bits & fdbNumber) != 0);
  FieldStack(y, {DateFmtLbl, DateFmtLstBx}, (bits & fdbDate) != 0);
  FieldStack(y, {TimeFmtLbl, TimeFmtLstBx}, (bits & fdbTime) != 0);
  FieldStack(y, {StyleLbl, StyleLstBx}, (bits & fdbStyle) != 0);
  FieldStack(y, {SearchPagePanel}, (bits & fdbSearchFromBottom) != 0);
  FieldStack(y, {BookmarkLbl, BookmarkLstBx}, (bits & fdbBookmark) != 0);
  FieldStack(y, {HyperlinkChkBx, RelPosChkBx}, type == kFieldPageRef);
  FieldStack(y, {NoteRefPanel}, type == kFieldNoteRef);
  FormatGrpBx->SetCaption((bits & fdbNoCase) ? std::string() : std::string("Formatting"));
  const bool endnotes = NoteRefCmbBx->GetItemIndex() == 1;
  WhichNoteLbl->SetCaption(endnotes ? "Select end&note:" : "Select foot&note:");
  // The label's access key must lead to the list that is visible.
  WhichNoteLbl->SetFocusControl(endnotes ? EndnoteLstBx : FootnoteLstBx);
  FootnoteLstBx->SetVisible(!endnotes);
  EndnoteLstBx->SetVisible(endnotes);
  // The room that hidden lists leave shows the group again.
  FormatGrpBx->Invalidate();
}

// The central refresh, run for a new row, for a change of note kind or note, and from code after a
// selection is set. The sender is not used.
void TFieldForm::FieldLstBxClick(TControl*) {
  const int32_t row = Row();
  const TInsertableFieldRow info = FieldRowInfo(row);
  Desc2Lbl->SetCaption(FieldRowDescription(row));
  LayOut();
  // "Use Default Numbering" belongs to the page number and the page reference.
  TStrings& numbers = *NumFmtLstBx->Items();
  const bool defaultNumbering = info.FieldCode == kFieldPage || info.FieldCode == kFieldPageRef;
  if (defaultNumbering) {
    // The count test keeps the extra row from being added twice when this runs again for the same
    // field.
    if (numbers.GetCount() <= kFieldDefaultNumbering) numbers.Add(kFieldDefaultNumberingItem);
    if (!NumberFormatClicked) NumFmtLstBx->SetItemIndex(kFieldDefaultNumbering);
  } else {
    while (numbers.GetCount() > kFieldDefaultNumbering) numbers.Delete(numbers.GetCount() - 1);
  }
  // Deleting the extra row while it was selected can leave nothing selected, so the first format
  // takes over.
  if (NumFmtLstBx->GetItemIndex() < 0) NumFmtLstBx->SetItemIndex(0);
  // OK needs what the row refers to.
  bool ok = true;
  if ((info.ResultKind & fdbBookmark) && BookmarkLstBx->Items()->GetCount() == 0) ok = false;
  if (info.FieldCode == kFieldNoteRef) {
    TListBox* notes = NoteRefCmbBx->GetItemIndex() == 1 ? EndnoteLstBx : FootnoteLstBx;
    // Without a selected note OK is allowed only for several fields, where each can keep its own
    // bookmark.
    if (notes->GetItemIndex() < 0) ok = Instructions.size() > 1;
  }
  if (TDlgButton* button = DlgButtons()->Button(dbOK)) button->SetEnabled(ok);
  // The date samples depend on the row through SampleFor, so the list is redrawn even if its items
  // are the same.
  DateFmtLstBx->Invalidate();
  TimeFmtLstBx->Invalidate();
}

void TFieldForm::DateItemDraw(TListBox* list, int32_t index, const TRect& rect) {
  TCanvas& c = list->Canvas();
  c.FillRectangle(rect);
  // The background is filled first, so an index outside the list still leaves a clean row.
  if (index < 0 || index >= list->Items()->GetCount()) return;
  const TDateTime when = list == DateFmtLstBx ? SampleFor(Row()) : SampleTime;
  const std::string text = FormatDateTimeWithPicture(list->Items()->Get(index), Language, when);
  c.Brush().ApplyStyle(bsClear);
  // Centres the text in the row: 16 high with text of 12 puts it 2 below the top.
  c.TextOutAnsi(rect.Left + 2, rect.Top + (rect.Height() - c.MeasureTextHeight(text)) / 2, text);
}

void TFieldForm::ReadExistingFields() {
  const std::u16string& first = Instructions.front();
  const int32_t row = FieldRowOf(Type, first);
  if (row < 0) return;  // a field the dialog does not offer: the remembered row stays
  FieldLstBx->SetItemIndex(row);
  FieldLstBxClick(FieldLstBx);
  const TInsertableFieldRow info = FieldRowInfo(row);
  const int32_t bits = info.ResultKind;
  // One name for all the fields, or none chosen.
  const auto common = [this](const std::function<std::u16string(const std::u16string&)>& name) {
    std::u16string shared = name(Instructions.front());
    for (const std::u16string& instruction : Instructions)
      if (name(instruction) != shared) return std::u16string();
    return shared;
  };
  if (info.FieldCode == kFieldStyleRef) {
    // -2 means no field seen yet, -1 mixed or unknown. Indices 3, 3 stay 3, while 3, 5 become -1
    // and no later field changes that.
    int32_t styleIndex = -2;
    for (const std::u16string& instruction : Instructions) {
      const std::string name = WideToSystem(FieldFirstArgument(instruction));
      const int32_t index = Doc.Styles ? Doc.Styles->FindByName(name) : -1;
      styleIndex = styleIndex == -2 || styleIndex == index ? index : -1;
    }
    // The index belongs to the document's styles; the sorted list needs a search by name.
    StyleLstBx->SetItemIndex(styleIndex >= 0 ? FieldItemOfName(StyleLstBx, Doc.Styles->Item(styleIndex)->Name) : -1);
    SearchFromBottomRadBtn->SetChecked(FieldInstructionHasSwitch(first, u"\\l"));
    SearchFromTopRadBtn->SetChecked(!SearchFromBottomRadBtn->Checked());
  }
  if (info.FieldCode == kFieldPageRef) {
    HyperlinkChkBx->SetChecked(FieldInstructionHasSwitch(first, u"\\h"));
    RelPosChkBx->SetChecked(FieldInstructionHasSwitch(first, u"\\p"));
    const std::u16string bookmark = common(FieldPageRefBookmark);
    BookmarkLstBx->SetItemIndex(bookmark.empty() ? -1 : FieldItemOfName(BookmarkLstBx, WideToSystem(bookmark)));
  }
  if (info.FieldCode == kFieldNoteRef) {
    NoteRefInsFormattedChkBx->SetChecked(FieldInstructionHasSwitch(first, u"\\f"));
    NoteRefInsHLinkChkBx->SetChecked(FieldInstructionHasSwitch(first, u"\\h"));
    // Cleared first, so that a bookmark that matches no note leaves nothing selected.
    FootnoteLstBx->SetItemIndex(-1);
    EndnoteLstBx->SetItemIndex(-1);
    // The instruction names a bookmark, not a note. The bookmark's range is found first, then a
    // note whose mark lies within it is selected, in the list of its kind.
    const std::string bookmark = WideToSystem(common(FieldNoteRefBookmark));
    if (!bookmark.empty()) {
      for (int32_t i = 0; i < Doc.Fields.Count(); ++i) {
        auto* entry = static_cast<TField*>(Doc.Fields.Get(i));
        if (entry->EntryType != etBookmark || !SameTextNoCase(WideToSystem(entry->Instruction), bookmark)) continue;
        TDocRange range;
        GetFieldRange(Doc, *entry, range);
        for (int32_t kind = 0; kind < 2; ++kind) {
          const std::vector<TField*>& notes = kind == 0 ? Footnotes : Endnotes;
          for (size_t n = 0; n < notes.size(); ++n) {
            TDocRange ref;
            GetFieldRange(Doc, *notes[n], ref);
            if (FieldPosBefore(ref.Start, range.Start) || FieldPosBefore(range.End, ref.End)) continue;
            NoteRefCmbBx->SetItemIndex(kind);
            (kind == 0 ? FootnoteLstBx : EndnoteLstBx)->SetItemIndex(static_cast<int32_t>(n));
          }
        }
      }
    }
    // The note kind and selection have changed since the first call, and both the visible list and
    // the OK button depend on them.
    FieldLstBxClick(FieldLstBx);
  }
  if (bits & (fdbDate | fdbTime)) {
    const std::string picture = WideToSystem(ParseDatePicture(first));
    TListBox* list = (bits & fdbDate) ? DateFmtLstBx : TimeFmtLstBx;
    for (int32_t i = 0; i < list->Items()->GetCount() && !picture.empty(); ++i) {
      const std::string item = list->Items()->Get(i);
      // The instruction may hold the picture as listed or in its expanded form. If neither
      // matches, the language's default stays selected.
      if (item == picture || ExpandDatePictures(item) == picture) {
        list->SetItemIndex(i);
        break;
      }
    }
  }
  if (bits & fdbNumber) {
    int32_t item = -1;
    for (int32_t i = 1; i <= 4 && item < 0; ++i)
      if (first.find(SystemToWide(kFieldNumberWords[i])) != std::u16string::npos) item = i;
    const bool defaultNumbering = info.FieldCode == kFieldPage || info.FieldCode == kFieldPageRef;
    NumFmtLstBx->SetItemIndex(item >= 0 ? item : defaultNumbering ? kFieldDefaultNumbering : 0);
  }
  if (!(bits & fdbNoCase)) {
    // Starts at 1 because the empty word of row 0 would be found in any text. With no match the
    // row set by the constructor stays.
    for (int32_t i = 1; i <= 4; ++i)
      if (first.find(SystemToWide(kFieldCaseWords[i])) != std::u16string::npos) {
        CaseLstBx->SetItemIndex(i);
        break;
      }
  }
}

// Style, bookmark and check boxes are taken whatever the row, as BuildFieldInstruction uses just
// what the row's bits or field code call for. NoteBookmark is left empty because finding it may
// change the document.
TFieldChoices TFieldForm::Choices() const {
  TFieldChoices c;
  c.Row = Row();
  const int32_t bits = Bits();
  c.CaseItem = std::max(0, CaseLstBx->GetItemIndex());
  c.NumberItem = NumFmtLstBx->GetItemIndex();
  // A row with both date and time bits takes its picture from the date list.
  TListBox* pictures = (bits & fdbDate) ? DateFmtLstBx : (bits & fdbTime) ? TimeFmtLstBx : nullptr;
  if (pictures && pictures->GetItemIndex() >= 0) c.Picture = pictures->Items()->Get(pictures->GetItemIndex());
  if (StyleLstBx->GetItemIndex() >= 0) c.Style = StyleLstBx->Items()->Get(StyleLstBx->GetItemIndex());
  c.FromBottom = SearchFromBottomRadBtn->Checked();
  if (BookmarkLstBx->GetItemIndex() >= 0) c.Bookmark = BookmarkLstBx->Items()->Get(BookmarkLstBx->GetItemIndex());
  c.Hyperlink = HyperlinkChkBx->Checked();
  c.RelativePosition = RelPosChkBx->Checked();
  c.NoteFormatted = NoteRefInsFormattedChkBx->Checked();
  c.NoteHyperlink = NoteRefInsHLinkChkBx->Checked();
  return c;
}

void TFieldForm::ApplyChoices() {
  TFieldChoices choices = Choices();
  if (FieldRowInfo(choices.Row).FieldCode == kFieldNoteRef) {
    const bool endnotes = NoteRefCmbBx->GetItemIndex() == 1;
    const std::vector<TField*>& notes = endnotes ? Endnotes : Footnotes;
    const int32_t at = (endnotes ? EndnoteLstBx : FootnoteLstBx)->GetItemIndex();
    if (at >= 0 && static_cast<size_t>(at) < notes.size())
      choices.NoteBookmark = EnsureRefBookmark(Doc, *notes[static_cast<size_t>(at)]);
  }
  // Each old instruction is passed in as the fallback for its own replacement, so differing styles
  // or bookmarks survive a joint edit.
  for (std::u16string& instruction : Instructions) instruction = BuildFieldInstruction(choices, instruction);
  Type = FieldRowInfo(choices.Row).FieldCode;
}

// The enabled state of OK, set by FieldLstBxClick, is the single record of whether the choice is
// complete. Without such a button closing is allowed.
bool TFieldForm::CanClose() {
  TDlgButton* ok = DlgButtons()->Button(dbOK);
  return !ok || ok->Enabled();
}

void TFieldForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    // mrNone keeps the modal form open; other buttons go on to the base class.
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteFieldDialog(TDoc& doc, int32_t& type, std::vector<std::u16string>& instructions, uint32_t language) {
  TFieldForm form(nullptr, doc, type, instructions, language);
  // The caller's type and instructions, and the remembered row, change only past this point.
  if (form.ShowModal() != mrOk || !form.CanClose()) return false;
  form.ApplyChoices();
  gLastFieldRow = form.Row();
  type = form.Type;
  instructions = form.Instructions;
  return true;
}

}  // namespace qv
