// The insert, navigation and reference rows of the Edit block. Every change goes through the
// document's action entry or the landed workers (fields, bookmarks, hyperlinks, notes,
// tables of contents, indexes, locked fragments, saving and files).
#include "shell/InsertCommands.h"
#include "shell/MainForm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "document/content/Bookmarks.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/content/IndexGen.h"
#include "document/content/Notes.h"
#include "document/content/Toc.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/SectionActions.h"
#include "document/editing/Operations.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "foundation/KeyState.h"
#include "framework/CommonDialogs.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/locale/Collation.h"
#include "platform/locale/Locales.h"
#include "platform/window/Window.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "document/model/DocPictures.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Styles.h"
#include "document/model/DocFlags.h"
#include "document/model/DocServices.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "document/layout/Boxes.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "formats/rtf/RtfPictures.h"
#include "formats/rtf/SaveCommands.h"
#include "document/editing/EditServices.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "formats/rtf/LoadContext.h"
#include "foundation/DateCase.h"
#include "foundation/DateFormats.h"
#include "foundation/DateTime.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/FormatText.h"
#include "foundation/TextUtils.h"
#include "platform/shell/Shell.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/CommandCallbacks.h"
#include "shell/EditFileCommands.h"
#include "shell/HotKeyDialogs.h"
#include "shell/FormatCommands.h"
#include "shell/StringListPopup.h"

namespace qv {

namespace {

// The action numbers go to TDoc::PerformAction with the arguments packed in order in TActionArgs.
// Most arguments are added as addresses of locals, so a value must have the type that the action
// reads and must live until PerformAction returns.
constexpr uint8_t kInsActTypeBlock = 13;
constexpr uint8_t kInsActDelete = 16;
constexpr uint8_t kInsActDeactivateLinks = 35;
constexpr uint8_t kInsActLinkToUrl = 37;
constexpr uint8_t kInsActFieldsToText = 42;
constexpr int32_t kInsSoundDateTime = 2460;
constexpr int32_t kInsFieldDate = 31;
constexpr int32_t kInsFieldTime = 32;
constexpr int32_t kInsFieldPage = 33;
constexpr int32_t kInsFieldNumPages = 26;
constexpr int32_t kInsFieldIndex = 8;
constexpr uint8_t kInsMultipleLinksQuestion = 51;
constexpr uint8_t kInsFieldCaption = 47;
constexpr uint16_t kInsTypeAutocorrect = 0x20;
constexpr uint32_t kInsFrench = 12;
constexpr uint8_t kInsDeleteClipQuestion = 22;

// Read with caseOption - 1 by DateTimeFieldInstruction, so the order must follow the case options
// 1 to 4: option 3 gives "FirstCap".
const char* const kInsCaseNames[] = {"Upper", "Lower", "FirstCap", "Caps"};

// The default services stand in while gInsServices is null. The pointer is borrowed: nothing here
// deletes the object behind it.
IInsertCommandServices gInsDefaultServices;
IInsertCommandServices* gInsServices = nullptr;

// Looked up again at each use instead of being kept in a variable, so services set by
// SetInsertCommandServices count from the next call on.
IInsertCommandServices& Svc() { return InsertCommandServices(); }

// A windowless document of this unit's own; its laid-out pages go back to the layout's pools.
struct TInsDocDeleter {
  // The pages go back first, while the document that holds them still exists; after the delete
  // there would be nothing left to release them from.
  void operator()(TDoc* doc) const {
    if (!doc) return;
    ReleasePages(*doc);
    delete doc;
  }
};
using TInsOwnedDoc = std::unique_ptr<TDoc, TInsDocDeleter>;

// Adds the slash only when it is not there yet. An empty folder would become "/", the root, so the
// callers test for an empty folder before they come here.
std::string InsFolder(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Document order by paragraph, then by offset; the other members of a position play no part. So
// {3, 9} comes before {4, 0}. The comparison is strict: equal positions give false, and
// !InsBefore(b, a) is the usual way here of asking whether a is at or before b.
bool InsBefore(const TDocPos& a, const TDocPos& b) {
  return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
}
bool InsSame(const TDocPos& a, const TDocPos& b) { return a.Par == b.Par && a.Offset == b.Offset; }

// Leaves a bare caret: a selection is collapsed first, then the caret moves. Callers that want a
// selection set it afterwards or use GoToBrowseTarget.
void InsPlaceCaret(TDoc& doc, const TDocPos& pos) {
  if (doc.HasSelection()) CollapseSelection(doc, 0);
  MoveCaretTo(doc, pos.Par, pos.Offset, 0, -1);
}

// Copies the pointers, not the fields, which stay with the document. Callers can go on using their
// copy while an action or a renewed index changes the document's own list.
std::vector<TField*> InsFieldsOf(const TList& list) {
  std::vector<TField*> fields;
  for (int32_t i = 0; i < list.Count(); ++i) fields.push_back(static_cast<TField*>(list.Get(i)));
  return fields;
}

// The selection's per-kind field lists, brought up to date.
void InsCollect(TDoc& doc) {
  // The order counts: the selection's lists are collected only after the field index is renewed,
  // so they are not built from stale entries. Call this before reading doc.SelCodeFields,
  // SelHyperlinks, SelTOCFields, SelIndexFields or SelNotes.
  UpdateFieldIndex(doc);
  CollectSelectionFields(doc, kAnyField);
}

// The selection becomes the fields' ranges, sorted and merged; the caret goes to the first
// range's start when it lies outside them.
void SelectFieldList(TDoc& doc, const std::vector<TField*>& fields) {
  std::vector<TDocRange> ranges;
  for (TField* field : fields) {
    // The list may have been made before an edit. A field the document no longer lists is passed
    // over by its pointer alone, before anything is read from it.
    if (!doc.Fields.Contains(field)) continue;
    TDocRange range;
    GetFieldRange(doc, *field, range);
    // A field with an empty range has nothing to select and is left out.
    if (InsBefore(range.Start, range.End)) ranges.push_back(range);
  }
  // With no usable range the selection and the caret stay as they were, so a caller cannot take
  // the present selection as proof that its fields were selected.
  if (ranges.empty()) return;
  std::sort(ranges.begin(), ranges.end(),
            [](const TDocRange& a, const TDocRange& b) { return InsBefore(a.Start, b.Start); });
  std::vector<TDocRange> merged;
  for (const TDocRange& r : ranges) {
    // Ranges that overlap or touch become one. In one paragraph, 2-5, 5-8 and 12-14 give 2-8 and
    // 12-14, because 5 does not come after 5. A range lying inside the previous one, such as 3-4
    // in 2-8, must not shorten it, hence the second test. This relies on the sort above.
    if (!merged.empty() && !InsBefore(merged.back().End, r.Start)) {
      if (InsBefore(merged.back().End, r.End)) merged.back().End = r.End;
    } else {
      merged.push_back(r);
    }
  }
  // Both ends of a range count as inside, so a caret directly behind a field stays where it is.
  bool caretInside = false;
  for (const TDocRange& r : merged)
    caretInside = caretInside || (!InsBefore(doc.Caret, r.Start) && !InsBefore(r.End, doc.Caret));
  if (!caretInside) MoveCaretTo(doc, merged.front().Start.Par, merged.front().Start.Offset, 0, -1);
  // The first range replaces the old selection; the remaining ones are added with ssAdd. Passing 0
  // for those too would keep only the last range.
  SetSelection(doc, merged.front().Start.Par, merged.front().Start.Offset, merged.front().End.Par,
               merged.front().End.Offset, 0);
  for (size_t i = 1; i < merged.size(); ++i)
    SetSelection(doc, merged[i].Start.Par, merged[i].Start.Offset, merged[i].End.Par, merged[i].End.Offset,
                 ssAdd);
  CommandShell().InvalidateUI();
}

// Borrows the selection for the copy command 3340: the selection and caret are saved, the fields
// are selected and copied, and both are put back. The saved selection is a copy of its own,
// because SelectFieldList changes the document's object in place.
void CopyFieldList(TDoc& doc, const std::vector<TField*>& fields, TCommandManager& manager) {
  TCompoundFragment saved;
  saved.Assign(*doc.Selection);
  const TDocPos caret = doc.Caret;
  SelectFieldList(doc, fields);
  manager.ExecuteCommand(3340);
  doc.Selection->Assign(saved);
  doc.Caret = caret;
}

// Turns the fields into plain text and then deletes that text, so two steps are needed and both
// work on the selection made by SelectFieldList.
void DeleteFieldList(TDoc& doc, const std::vector<TField*>& fields) {
  if (fields.empty()) return;
  SelectFieldList(doc, fields);
  // DeleteSelectionOrCharacter takes a character when nothing is selected. Without this test, a
  // list whose fields are all gone or empty would cost the user the character at the caret.
  if (!doc.HasSelection()) return;
  std::vector<TField*> list = fields;
  doc.PerformAction(kInsActFieldsToText, TActionArgs().Add(&list));
  DeleteSelectionOrCharacter(doc);
}

// ---- Dates and times ----

// The language's picture of that index (the user's wording first, then the built-in one).
std::string InsPicture(uint32_t language, int32_t index) {
  // An empty wording in Overrides counts as none and falls through to the built-in picture. An
  // index with neither a wording nor a built-in picture gives an empty string.
  TLangDateTimeFormatInfo& record = OptionsHolder().Data().DateTime.ForLanguage(language);
  if (index >= 0 && static_cast<size_t>(index) < record.Overrides.size() &&
      !record.Overrides[static_cast<size_t>(index)].empty())
    return record.Overrides[static_cast<size_t>(index)];
  const int cls = DateFormatClassOfLanguage(language);
  if (index < 0 || index >= DateFormatCount(cls)) return {};
  return BuiltInDateTimePicture(cls, index);
}

// Typed text takes the language for the life of the scope (flag 47 with the document's stored
// input locale); the locale before is put back afterwards.
class TInsTypingLanguage {
 public:
  // saved_ is taken in the initialiser list, before the body overwrites doc.InputLocale; reading
  // it later would save the new language as the old one.
  TInsTypingLanguage(TDoc& doc, uint32_t language) : doc_(doc), saved_(doc.InputLocale), flags_(doc) {
    doc.InputLocale = language;
    flags_.On(dfCommandBarAction);
  }
  // The locale goes back here; flags_ is a member and ends right after this body, so the locale
  // and the flag are undone together, also when an action throws.
  ~TInsTypingLanguage() { doc_.InputLocale = saved_; }
  // A copy would put the locale back a second time, at the end of its own life, over whatever was
  // set in between.
  TInsTypingLanguage(const TInsTypingLanguage&) = delete;
  TInsTypingLanguage& operator=(const TInsTypingLanguage&) = delete;

 private:
  TDoc& doc_;
  uint32_t saved_;
  TFlagScope flags_;
};

// One routine for all date and time commands. 3520 asks in a dialog, 3540 and 3560 take the
// language's default date or time, and 4260 to 4300 name the picture directly: 4265 is picture 5.
// The result goes in either as a field or as typed text.
void InsertDateTime(int32_t id, TDoc& doc) {
  TDateTimeFormatInfo& formats = OptionsHolder().Data().DateTime;
  // The dialog starts from the language the document's date commands used last; the other
  // commands take the typing format's, which the document then remembers.
  uint32_t language = static_cast<uint32_t>(id == 3520 && doc.DateTimeLanguage != 0 ? doc.DateTimeLanguage
                                                                                     : LanguageAtCaret(doc));
  int32_t index = 0;
  if (id == 3520) {
    // The document has not been touched yet at this point, so a cancelled dialog leaves its
    // remembered language alone as well.
    if (!Svc().ExecuteDateTimeDialog(language, index)) return;
  } else if (id == 3540) {
    index = formats.ForLanguage(language).DefaultDate;
  } else if (id == 3560) {
    index = formats.ForLanguage(language).DefaultTime;
  } else {
    index = id - 4260;
  }
  doc.DateTimeLanguage = static_cast<int32_t>(language);
  // The number of pictures depends on the language's class, so an index that is valid for one
  // language can be too high for another; then nothing is inserted and no sound is played.
  if (index < 0 || index >= DateFormatCount(DateFormatClassOfLanguage(language))) return;
  // Declared outside both branches so that the field and the typed text alike are inserted in the
  // chosen language. It ends with the function.
  TInsTypingLanguage typing(doc, language);
  const std::string picture = InsPicture(language, index);
  const int32_t caseOption = formats.LastCaseFormat;
  if (formats.UpdateAutomatically) {
    const int32_t kind = DateTimeFieldKind(language, index);
    // The instruction holds the picture after ExpandDatePictures, quoted and with the case switch
    // added, while the text branch below formats the current time with the picture as it stands.
    const std::u16string instruction = DateTimeFieldInstruction(ExpandDatePictures(picture), caseOption);
    doc.PerformAction(kInsertFieldAction, TActionArgs().Add(&kind).Add(&instruction));
  } else {
    std::string text = FormatDateTimeWithPicture(picture, language, CurrentDateTime());
    // The text is in a single-byte code page, where 160 is the no-break space, so each space can
    // be replaced in place and the date stays together at a line end.
    if (Svc().DateSpacesNonBreaking(language))
      for (char& c : text)
        if (c == ' ') c = static_cast<char>(160);
    text = ApplyDateCase(text, caseOption, language);
    const uint16_t flags = Options().Autocorrect.AsYouType ? kInsTypeAutocorrect : 0;
    // Taken before typing: text typed over a selection begins at the selection's start, which need
    // not be where the caret stands. Together with the caret afterwards it gives the range of the
    // inserted date.
    const TDocPos start = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
    doc.PerformAction(kInsActTypeBlock, TActionArgs().Add(&text).Add(&flags));
    // The low ten bits of a Windows language identifier are the primary language, so regional
    // forms match too: 0x040C (France) and 0x0C0C (Canada) both give 12.
    if ((language & 0x3FF) == kInsFrench) {
      const TDocPos end = doc.Caret;
      if (Svc().FrenchDateAutocorrect(doc, TDocRange{start, end})) {
        // The caret goes back behind the inserted text; the last step keeps it so.
        InsPlaceCaret(doc, end);
        // The index can be outside the history when no step is recorded, so it is checked before
        // the step is read. The step is then made to end with the same bare caret as the document
        // has now.
        if (doc.UndoIndex >= 0 && doc.UndoIndex < doc.UndoHistory.Count()) {
          auto* step = static_cast<TOperation*>(doc.UndoHistory.Get(doc.UndoIndex));
          step->CaretAfter = doc.Caret;
          step->SelectionAfter->SetCount(0);
        }
      }
    }
  }
  // Reached by the field and the text branch alike; a cancelled dialog or an index out of range
  // has returned before.
  PlayEventSound(kInsSoundDateTime);
}


// ---- Horizontal line ----

int32_t InsTextWidth(TDoc& doc, int32_t par) {
  // Gives 0 when the paragraph has no page-setup section, which loses against any real width in
  // the caller's std::max. Otherwise it is the page without its side margins: 12240 - 1440 - 1440
  // = 9360.
  TSection* section = doc.PageSetupSectionOf(par);
  if (!section) return 0;
  const TPageSetup& p = section->PageSetup;
  return p.PageWidth - p.MarginLeft - p.MarginRight;
}

// Builds the line as a shape picture: stored properties are parsed, completed, offered in a
// dialog, written out as a small RTF text in memory and pasted through action 14. The document is
// not changed before that paste.
void InsertHorizontalLine(TDoc& doc) {
  TDocObjFormatParams params;
  // The horizontal-rule property is appended to the stored text, so the parsed shape is marked as
  // a horizontal line even when the option is empty.
  params.ParsePictureProperties(Options().Internal.HRProps + "{\\sp{\\sn fHorizRule}{\\sv 1}}");
  // Works on a copy because SetProperty writes into params while the loop below runs; looping over
  // params.Shape itself could go wrong as soon as a property is added.
  TShapeProperties properties(params.Shape.begin(), params.Shape.end());
  InitHorizontalLineParams(properties);
  for (const auto& [id, value] : properties) params.SetProperty(id, value);
  // A selection can reach over sections with different margins; the widest text area counts. Parts
  // 9000 and 10500 wide give 10500.
  int32_t width = 0;
  if (doc.HasSelection()) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i)
      width = std::max(width, InsTextWidth(doc, doc.Selection->Range(i).Start.Par));
  } else {
    width = InsTextWidth(doc, doc.Caret.Par);
  }
  // With OmitHRDlg set the dialog is not asked at all and the stored properties are used as they
  // are.
  if (!Options().Internal.OmitHRDlg && !Svc().ExecuteHorizontalLineDialog(params, width)) return;
  // In RTF a backslash before a carriage return is a paragraph mark. Both strings stay empty for a
  // selection; for a caret in the middle of a paragraph, one mark goes before the line and two
  // behind it.
  std::string prefix, suffix;
  if (!doc.HasSelection()) {
    // The line stands in a paragraph of its own.
    if (doc.Caret.Offset > 0) prefix = "\\\r";
    // ParLength counts the closing mark. With a length of 6 the text ends at offset 5, so a caret
    // at 5 has nothing behind it and needs no suffix.
    if (doc.Caret.Offset < doc.ParLength(doc.Caret.Par) - 1) suffix = "\\\r\\\r";
  }
  std::string shape;
  params.WriteShapeProperties(shape);
  const std::string rtf = "{\\rtf1\\ansi" + prefix + "{\\pict{\\*\\picprop" + shape + "}}" + suffix + "}";
  // The paste data only points to this memory, so both locals must stay in scope until the action
  // below has returned.
  TMemory memory;
  memory.AppendBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
  TPasteData data;
  data.Source = psMemory;
  data.Mode = 3360;
  data.Memory = &memory;
  IEditShell* shell = EditShell();
  if (shell) shell->SetInsertingClip(true);
  // The shell's inserting state must not outlive the paste. It is switched off on both ways out,
  // and an error is passed on after that.
  try {
    doc.PerformAction(14, TActionArgs().Add(&data));
  } catch (...) {
    if (shell) shell->SetInsertingClip(false);
    throw;
  }
  if (shell) shell->SetInsertingClip(false);
}

// ---- Notes ----

std::vector<TNoteSpan> InsNoteSpans(TDoc& doc, bool endnotes, std::vector<TField*>& refs) {
  // Collects the marks of one note kind with their note texts. On return, spans[i] describes
  // refs[i], and both are in the order of the marks in the text. refs is appended to and not
  // cleared, so callers pass an empty vector.
  UpdateFieldIndex(doc);
  std::vector<TNoteSpan> spans;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* ref = static_cast<TField*>(doc.Fields.Get(i));
    if (ref->EntryType != etNoteReference) continue;
    TField* text = ref->NoteTextField();
    // Marks without a note text are dropped here; the loop that builds the spans relies on it when
    // it dereferences NoteTextField().
    if (!text || (text->IsEndnote != 0) != endnotes) continue;
    refs.push_back(ref);
  }
  std::sort(refs.begin(), refs.end(), [](TField* a, TField* b) { return InsBefore(a->Start, b->Start); });
  for (TField* ref : refs) {
    TDocRange r, t;
    GetFieldRange(doc, *ref, r);
    GetFieldRange(doc, *ref->NoteTextField(), t);
    spans.push_back(TNoteSpan{r.Start, r.End, t.Start, t.End});
  }
  return spans;
}

// Ids 5066, 5069 and 5070 are for endnotes, the rest of 5065 to 5070 for footnotes. The choice of
// the note is left to FindNoteTarget, which sees only positions; this part gathers them and moves
// the caret.
void NavigateNotes(int32_t id, TDoc& doc) {
  const bool endnotes = id == 5066 || id == 5069 || id == 5070;
  std::vector<TField*> refs;
  const std::vector<TNoteSpan> spans = InsNoteSpans(doc, endnotes, refs);
  const bool inside = doc.StoryOfParagraph(doc.Caret.Par) == (endnotes ? stEndnotes : stFootnotes);
  const TNoteTarget target = FindNoteTarget(id, spans, doc.Caret, inside);
  // A note index below zero means there is nowhere to go, and the caret stays.
  if (target.Note < 0) return;
  const TNoteSpan& span = spans[static_cast<size_t>(target.Note)];
  InsPlaceCaret(doc, target.ToReference ? span.RefStart : span.TextStart);
  if (!target.ToReference) ScrollToCaret(doc, 1);
}

// Within a note no further note is inserted: there the command takes the caret back to the text,
// directly behind the mark of the note it was in. Elsewhere it inserts a note of the given kind.
void InsertNoteCommand(TDoc& doc, uint8_t kind) {
  const int32_t story = doc.StoryOfParagraph(doc.Caret.Par);
  if (story == stFootnotes || story == stEndnotes) {
    TField* ref = nullptr;
    for (int32_t i = 0; i < doc.Fields.Count() && !ref; ++i) {
      auto* text = static_cast<TField*>(doc.Fields.Get(i));
      if (text->EntryType != etNoteText) continue;
      TDocRange r;
      GetFieldRange(doc, *text, r);
      // Both ends of the note text count, so a caret at its very start or end still finds its
      // mark. The loop goes on while no mark is found.
      if (!InsBefore(doc.Caret, r.Start) && !InsBefore(r.End, doc.Caret)) ref = text->RefMarkField();
    }
    if (ref) {
      TDocRange r;
      GetFieldRange(doc, *ref, r);
      InsPlaceCaret(doc, r.End);
    }
    // Returns even when no mark was found, so that a note is not inserted into a note story in any
    // case.
    return;
  }
  TInsertNoteRequest request;
  request.NoteKind = kind;
  doc.PerformAction(kInsertNoteAction, TActionArgs().Add(&request));
}

// ---- Browsing ----

bool InsParIsHeading(TDoc& doc, int32_t par) {
  // A missing style table and a paragraph number outside the document both answer no, so callers
  // can probe without checking first.
  if (!doc.Styles || par < 0 || par >= doc.ParCount()) return false;
  const TStyle* style = doc.Styles->Item(doc.Par(par)->Format[paStyle]);
  return style && style->IsHeading();
}

// Looks from the neighbouring paragraph on. The caret's own paragraph is not tested, so going back
// from the middle of a heading leads to the heading before it and not to the start of this one.
void BrowseHeading(TDoc& doc, bool next) {
  const TDocRange range = doc.GetBodyAndNotesRange();
  const int32_t from = doc.Caret.Par;
  int32_t found = -1;
  if (next) {
    for (int32_t p = from + 1; p <= range.End.Par && p < doc.ParCount() && found < 0; ++p)
      if (InsParIsHeading(doc, p)) found = p;
  } else {
    for (int32_t p = from - 1; p >= range.Start.Par && found < 0; --p)
      if (InsParIsHeading(doc, p)) found = p;
  }
  if (found >= 0) {
    InsPlaceCaret(doc, TDocPos{found, 0, 0, 0});
    ScrollToCaret(doc, next ? 6 : 5);
    return;
  }
  // Nothing further: the caret only comes into view.
  ScrollToCaret(doc, 2);
}

bool InsPageHasLines(TDoc& doc, int32_t page) {
  TPage* p = PageAt(doc, page);
  return p && p->FirstSection() != nullptr;
}

// Goes backwards and takes the first page whose first section begins at or before the caret's
// paragraph. If pages 0, 1 and 2 begin at paragraphs 0, 4 and 9, a caret in paragraph 6 fails on
// page 2 and is on page 1. Pages without a section are passed over; without any match the answer
// is page 0.
int32_t InsCaretPage(TDoc& doc) {
  for (int32_t i = LaidOutPages(doc) - 1; i >= 0; --i) {
    TPage* page = PageAt(doc, i);
    TSection* section = page ? page->FirstSection() : nullptr;
    if (section && section->FirstPar <= doc.Caret.Par) return i;
  }
  return 0;
}

void BrowsePage(TDoc& doc, bool next) {
  if (doc.ViewMode != vmPrintLayout) return;
  // All pages must be laid out before they are counted; otherwise the last page known so far would
  // pass for the end of the document.
  PaginateAll(doc);
  const int32_t count = LaidOutPages(doc);
  if (count <= 0) return;
  const int32_t target = BrowseTargetPage(InsCaretPage(doc), count, next,
                                          [&doc](int32_t page) { return InsPageHasLines(doc, page); });
  TRect rect;
  GetPageRect(doc, target, rect);
  // Leaves 10 units of space above the page and keeps the horizontal scroll position.
  doc.ScrollTo(TPoint{doc.ScrollX, rect.Top - 10});
  // While a header or footer is edited only the view moves; placing the caret in the body would
  // take it out of the part being edited.
  if (doc.IsHeaderFooterEdited()) return;
  TPage* page = PageAt(doc, target);
  // A page may have no body line, and a line may have no paragraph; then the view has moved but
  // the caret stays.
  const TLine* line = page ? page->FirstLine(AreaBit(akBody)) : nullptr;
  if (!line || !line->Par) return;
  const int32_t par = line->Par->Index;
  if (par < 0 || par >= doc.ParCount()) return;
  // A value below zero is how GetKeyState reports a key that is held down.
  if (win::GetKeyState(VK_SHIFT) < 0) {
    // Shift extends the selection from its anchor.
    const TDocPos anchor = doc.HasSelection() ? doc.Anchor : doc.Caret;
    MoveCaretTo(doc, par, line->FirstPos, 0, -1);
    const TDocPos caret = doc.Caret;
    // SetSelection gets the two ends in document order, so they are exchanged when the caret has
    // moved to before the anchor.
    if (InsBefore(caret, anchor))
      SetSelection(doc, caret.Par, caret.Offset, anchor.Par, anchor.Offset, 0);
    else
      SetSelection(doc, anchor.Par, anchor.Offset, caret.Par, caret.Offset, 0);
    // Written back after SetSelection, so that the next step with Shift held extends or shrinks
    // the selection from the same fixed end.
    doc.Anchor = anchor;
    return;
  }
  InsPlaceCaret(doc, TDocPos{par, line->FirstPos, 0, 0});
}


// ---- Browsing by object ----

bool InsRangeEquals(const TDoc& doc, const TDocRange& r) {
  // True only for a selection of a single part with exactly these ends. A selection of several
  // parts does not match, even if one of them is the range.
  if (!doc.HasSelection() || doc.Selection->Count() != 1) return false;
  const TDocRange& s = doc.Selection->Range(0);
  return InsSame(s.Start, r.Start) && InsSame(s.End, r.End);
}

// The browse target: the caret goes there, or the range is selected.
void GoToBrowseTarget(TDoc& doc, const TDocRange& target, bool select, bool next) {
  // The two flags hold back painting while caret and selection change, so that no half-done state
  // is drawn; one repaint follows at the end. The number given to PopFlags must match the flags
  // pushed here.
  doc.PushFlagOn(dfNoPaint);
  doc.PushFlagOn(dfNoSelectionRepaint);
  MoveCaretTo(doc, target.Start.Par, target.Start.Offset, 0, -1);
  if (select)
    SetSelection(doc, target.Start.Par, target.Start.Offset, target.End.Par, target.End.Offset, 0);
  else if (doc.HasSelection())
    CollapseSelection(doc, 0);
  doc.PopFlags(2);
  ScrollToCaret(doc, next ? 6 : 5);
  if (doc.Window) doc.Window->Repaint();
}

// Decides whether an index entry is of the browsed kind. Note texts and marks, bookmarks and
// fields share one list, so the entry type is tested for each kind.
bool InsAcceptEntry(TDoc& doc, TField* f, int32_t kind) {
  TDocRange r;
  GetFieldRange(doc, *f, r);
  switch (kind) {
    case brkField:
    case brkHyperlink:
      // Fields with an empty range cannot be selected as a target and are refused, like index
      // entries.
      if (f->EntryType != etField || f->IsIndexEntry() || f->FieldCode == 57 || !InsBefore(r.Start, r.End)) return false;
      // Compares two answers: a hyperlink is accepted only when hyperlinks are browsed, and other
      // fields only when fields are. The two kinds thus never stop at the same entry.
      return (f->FieldCode == kFieldHyperlink) == (kind == brkHyperlink);
    case brkBookmark:
      return f->EntryType == etBookmark;
    case brkFootnote:
    case brkEndnote: {
      // Marks stand for their notes here; a mark without a note text belongs to neither kind.
      if (f->EntryType != etNoteReference) return false;
      TField* text = f->NoteTextField();
      return text && (text->IsEndnote != 0) == (kind == brkEndnote);
    }
    default:
      return false;
  }
}

// Fields, hyperlinks, bookmarks and note references: the nearest accepted entry after (before)
// the caret within the browse range; one that is the selection already is passed over.
bool BrowseEntries(TDoc& doc, int32_t kind, bool next) {
  const TDocRange range = doc.GetBodyAndNotesRange();
  std::vector<TField*> entries;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* f = static_cast<TField*>(doc.Fields.Get(i));
    // An entry can still be in the index although it has been marked as deleted; it must not
    // become a target.
    if (doc.DeletedFields.Contains(f) || !InsAcceptEntry(doc, f, kind)) continue;
    TDocRange r;
    GetFieldRange(doc, *f, r);
    // Entries that start outside the body and notes are left out, as in a header or footer. Both
    // borders count as inside.
    if (InsBefore(r.Start, range.Start) || InsBefore(range.End, r.Start)) continue;
    entries.push_back(f);
  }
  std::sort(entries.begin(), entries.end(), [&doc](TField* a, TField* b) {
    TDocRange ra, rb;
    GetFieldRange(doc, *a, ra);
    GetFieldRange(doc, *b, rb);
    return InsBefore(ra.Start, rb.Start);
  });
  const TDocPos caret = doc.Caret;
  const int32_t n = static_cast<int32_t>(entries.size());
  for (int32_t k = 0; k < n; ++k) {
    // The list is sorted once, and going back simply reads it from its end. With entries at 3, 8
    // and 15 and the caret at 10, forward stops at 15 and back stops at 8.
    TField* f = entries[static_cast<size_t>(next ? k : n - 1 - k)];
    TDocRange r;
    GetFieldRange(doc, *f, r);
    // The comparison is strict, so an entry that starts at the caret is not found again. Selecting
    // an entry can leave the caret behind its start, though; the test for the present selection
    // keeps a step back from stopping at that same entry.
    const bool beyond = next ? InsBefore(caret, r.Start) : InsBefore(r.Start, caret);
    if (!beyond || InsRangeEquals(doc, r)) continue;
    // A bookmark only gets the caret at its start; the other kinds are selected whole.
    GoToBrowseTarget(doc, r, kind != brkBookmark, next);
    return true;
  }
  return false;
}

// Pictures and objects each stand in the text as one special character, which is why a graphic's
// range is always one offset long.
bool InsIsGraphic(TDoc& doc, int32_t par, int32_t offset) {
  const char16_t c = doc.CharAt(par, offset);
  return c == pcPicture || c == pcObject;
}

// Searches character by character. With the caret at offset 3, forward tests 3, 4 and on, and back
// tests 2, 1 and 0, since the character at the caret lies behind it only in the forward sense. A
// graphic that is the selection already is skipped.
bool BrowseGraphic(TDoc& doc, bool next) {
  const TDocRange range = doc.GetBodyAndNotesRange();
  const TDocPos caret = doc.Caret;
  if (next) {
    for (int32_t p = caret.Par; p <= range.End.Par && p < doc.ParCount(); ++p)
      for (int32_t o = p == caret.Par ? caret.Offset : 0; o < doc.ParLength(p); ++o) {
        const TDocRange r{TDocPos{p, o, 0, 0}, TDocPos{p, o + 1, 0, 0}};
        if (InsIsGraphic(doc, p, o) && !InsRangeEquals(doc, r)) {
          GoToBrowseTarget(doc, r, true, next);
          return true;
        }
      }
  } else {
    for (int32_t p = caret.Par; p >= range.Start.Par && p >= 0; --p)
      for (int32_t o = (p == caret.Par ? caret.Offset : doc.ParLength(p)) - 1; o >= 0; --o) {
        const TDocRange r{TDocPos{p, o, 0, 0}, TDocPos{p, o + 1, 0, 0}};
        if (InsIsGraphic(doc, p, o) && !InsRangeEquals(doc, r)) {
          GoToBrowseTarget(doc, r, true, next);
          return true;
        }
      }
  }
  return false;
}

void BrowseSection(TDoc& doc, bool next) {
  TSection* current = doc.SectionOfParagraph(doc.Caret.Par);
  int32_t index = -1;
  for (int32_t i = 0; i < doc.SectionCount(); ++i)
    if (doc.SectionAt(i) == current) index = i;
  // The target starts as the caret's own paragraph and is kept when there is no section in that
  // direction. At the first or last section the caret therefore goes to the start of its
  // paragraph.
  int32_t target = doc.Caret.Par;
  if (index >= 0) {
    // The step is from section to section: going back from the middle of section 3 leads to the
    // start of section 2, not to the start of section 3. Sections that begin after the main text
    // are not targets.
    const int32_t other = index + (next ? 1 : -1);
    if (other >= 0 && other < doc.SectionCount() && doc.SectionAt(other)->FirstPar <= doc.MainLastParagraph())
      target = doc.SectionAt(other)->FirstPar;
  }
  GoToBrowseTarget(doc, TDocRange{TDocPos{target, 0, 0, 0}, TDocPos{target, 0, 0, 0}}, false, next);
}

bool BrowseTable(TDoc& doc, bool next) {
  const TDocRange range = doc.GetBodyAndNotesRange();
  int32_t p = doc.Caret.Par;
  // Starts at the edge of the table that holds the caret; otherwise the very next paragraph of the
  // same table would count as another table.
  if (IsTableParagraph(doc, p)) {
    TDocRange table;
    GetTableRange(doc, p, table);
    p = next ? table.End.Par : table.Start.Par;
  }
  for (p += next ? 1 : -1; p >= range.Start.Par && p <= range.End.Par && p < doc.ParCount() && p >= 0;
       p += next ? 1 : -1) {
    if (!IsTableParagraph(doc, p)) continue;
    TDocRange table;
    // Going back meets a table at its last paragraph first, so the whole range is asked for and
    // the caret goes to its start in both directions.
    GetTableRange(doc, p, table);
    GoToBrowseTarget(doc, TDocRange{table.Start, table.Start}, false, next);
    return true;
  }
  return false;
}

// Inside a note story: the note after (before) the one holding the caret; false at the ends.
bool BrowseWithinNotes(TDoc& doc, bool endnotes, bool next) {
  std::vector<TField*> refs;
  const std::vector<TNoteSpan> spans = InsNoteSpans(doc, endnotes, refs);
  // Sorted again by the place of the note texts, which is the order the user moves through here;
  // InsNoteSpans returns them by their marks.
  std::vector<TNoteSpan> byText = spans;
  std::sort(byText.begin(), byText.end(), [](const TNoteSpan& a, const TNoteSpan& b) { return InsBefore(a.TextStart, b.TextStart); });
  for (size_t i = 0; i < byText.size(); ++i) {
    const TNoteSpan& s = byText[i];
    if (InsBefore(doc.Caret, s.TextStart) || InsBefore(s.TextEnd, doc.Caret)) continue;
    if (next && i + 1 < byText.size()) {
      GoToBrowseTarget(doc, TDocRange{byText[i + 1].TextStart, byText[i + 1].TextStart}, false, next);
      return true;
    }
    if (!next && i > 0) {
      GoToBrowseTarget(doc, TDocRange{byText[i - 1].TextStart, byText[i - 1].TextStart}, false, next);
      return true;
    }
    // The caret's note was found but has no neighbour in this direction. False lets BrowseObject
    // bring the caret into view.
    return false;
  }
  return false;
}

// One step of browsing for the kind chosen by commands 4230 to 4242. Finding and the word checks
// have steps of their own. Headings, pages and sections deal with the end of the document
// themselves and return; the remaining kinds report in found whether there was a target.
void BrowseObject(TDoc& doc, bool next, TCommandManager& manager) {
  const int32_t kind = Options().Internal.NavObjType;
  manager.AddFlags(cmfBrowseStep);
  // Takes the flag off on each way out, including the early returns and an error in one of the
  // commands.
  struct TFlagsBack {
    TCommandManager& M;
    ~TFlagsBack() { M.RemoveFlags(cmfBrowseStep); }
  } back{manager};
  switch (kind) {
    case brkFind:
      // The find step takes a "backwards" argument, hence the negation. When it cannot run,
      // command 3640 shows the find window instead.
      if (Svc().RunFindStep(!next))
        ResetFindOrigin(doc);
      else
        manager.ExecuteCommand(3640);
      return;
    case brkRepetition:
    case brkOverlongSentence:
      Svc().OverusedWordsStep(kind, next);
      return;
    default:
      break;
  }
  if (doc.IsHeaderFooterEdited()) manager.ExecuteCommand(7200);
  UpdateFieldIndex(doc);
  bool found = true;
  // Read only after command 7200 may have run, because that command can change where the caret is.
  const int32_t story = doc.StoryOfParagraph(doc.Caret.Par);
  switch (kind) {
    case brkHeading:
      BrowseHeading(doc, next);
      return;
    case brkPage:
      BrowsePage(doc, next);
      return;
    case brkSection:
      BrowseSection(doc, next);
      return;
    case brkTable:
      found = BrowseTable(doc, next);
      break;
    case brkGraphic:
      found = BrowseGraphic(doc, next);
      break;
    case brkFootnote:
    case brkEndnote:
      // The same kind means two walks: with the caret among the notes it goes from note text to
      // note text, otherwise from mark to mark in the text.
      if (story == (kind == brkFootnote ? stFootnotes : stEndnotes))
        found = BrowseWithinNotes(doc, kind == brkEndnote, next);
      else
        found = BrowseEntries(doc, kind, next);
      break;
    case brkField:
    case brkHyperlink:
    case brkBookmark:
      found = BrowseEntries(doc, kind, next);
      break;
    default:
      return;
  }
  if (found) return;
  // Nothing further: the caret comes into view.
  if (kind == brkBookmark && doc.HasSelection()) CollapseSelection(doc, 0);
  ScrollToCaret(doc, 2);
  ScrollToCaret(doc, 5);
  if (doc.Window) doc.Window->Repaint();
}

// ---- Index ----

// The tables of the document's main text and notes as rows of cell texts.
std::vector<std::vector<std::vector<std::u16string>>> InsTablesOf(TDoc& doc) {
  // Nested as table, row, cell. The inner loop moves p on over the whole table, so the outer loop
  // goes on behind it. It stops at the first paragraph that is not in a table, so a table is read
  // to its end.
  std::vector<std::vector<std::vector<std::u16string>>> tables;
  const TDocRange range = doc.GetBodyAndNotesRange();
  int32_t p = range.Start.Par;
  while (p <= range.End.Par && p < doc.ParCount()) {
    if (!IsTableParagraph(doc, p)) {
      ++p;
      continue;
    }
    std::vector<std::vector<std::u16string>> rows;
    std::vector<std::u16string> row;
    std::u16string cell;
    int32_t parsInCell = 0;
    for (; p < doc.ParCount() && IsTableParagraph(doc, p); ++p) {
      // The paragraph that ends a row holds no cell; it only closes the row collected so far.
      if (IsRowEndParagraph(doc, p)) {
        rows.push_back(row);
        row.clear();
        continue;
      }
      if (parsInCell > 0) cell += u"\r";
      cell += doc.ParagraphTextW(p);
      ++parsInCell;
      if (EndsWithCellMark(doc, p)) {
        // A cell of several paragraphs gets a leading carriage return as a mark: "a" and "b"
        // become "\ra\rb", while a cell with one paragraph stays "a". AutoMarkEntries leaves out
        // rows with such cells by this mark.
        row.push_back(parsInCell > 1 ? u"\r" + cell : cell);
        cell.clear();
        parsInCell = 0;
      }
    }
    tables.push_back(rows);
  }
  return tables;
}

void IndexAutoMarkFrom(TDoc& doc, const std::string& file) {
  // A document that is open already is used as it stands, with its unsaved changes. Otherwise the
  // file is loaded into a windowless document, which loaded frees on every way out; source alone
  // never owns anything.
  TDoc* source = DocShell() ? DocShell()->FindDocument(file) : nullptr;
  TInsOwnedDoc loaded;
  if (!source) {
    loaded.reset(new TDoc(true));
    if (!DocumentIO() || !DocumentIO()->LoadFile(*loaded, file, kFormatDetect)) return;
    source = loaded.get();
  }
  if (!source) return;
  std::vector<std::u16string> texts, codes;
  if (!AutoMarkEntries(InsTablesOf(*source), texts, codes)) {
    ShowMessageBox(FormatText("The \"%s\" document doesn't contain a two-column table.", {file}), mkInformation,
                   MsgButtonBit(mbOK));
    return;
  }
  // The message reports the difference between two counts, so the entry list is built again after
  // the action and before the second count.
  const int32_t before = doc.IndexEntries.Count();
  doc.PerformAction(kMarkAllIndexEntriesAction, TActionArgs().Add(&texts).Add(&codes));
  BuildIndexEntryList(doc);
  ShowMessageBox(FormatText("New entries added: %d", {doc.IndexEntries.Count() - before}), mkInformation,
                 MsgButtonBit(mbOK));
}

// Index AutoMark: the entries of a two-column table of a chosen document; the captions are
// renewed afterwards (opening the file may have touched the document list).
void IndexAutoMark(TDoc& doc) {
  std::string file;
  if (!Svc().ChooseDocumentFile(file)) return;
  IndexAutoMarkFrom(doc, file);
  if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
}

// Puts a backslash before quotes and backslashes, because the result stands between quotes in a
// field instruction: a"b becomes a\"b.
std::u16string InsEscape(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

// Takes its text by value, so the caller's own string keeps its spaces; NewIndexEntry still needs
// it unchanged.
std::u16string InsTrimmed(std::u16string text) {
  TrimWideSpacesInPlace(text);
  return text;
}

// Suggests an entry from the first selected part or, without a selection, from the word at the
// caret. The dialog edits the instruction and its result decides: 1 inserts this entry, 8 marks
// all places with the text, anything else does nothing.
void NewIndexEntry(TDoc& doc) {
  std::u16string text;
  if (doc.HasSelection()) {
    const TDocRange r = doc.Selection->Range(0);
    // An entry's text comes from within one paragraph, so a selection across paragraphs ends the
    // command without a dialog.
    if (r.Start.Par != r.End.Par) return;
    text = doc.RangeTextInParagraphW(r, 0);
  } else {
    const TDocRun run = doc.WordAt(doc.Caret);
    text = doc.RunTextW(run, 0);
  }
  std::u16string code = u"XE \"" + InsEscape(InsTrimmed(text)) + u"\"";
  const int32_t result = Svc().ExecuteIndexEntryDialog(code);
  if (result == 1) {
    doc.PerformAction(kInsertIndexEntryAction, TActionArgs().Add(&code));
    // The list is built before the highlighting, so that the new entry is already in it when the
    // services are asked to show it.
    BuildIndexEntryList(doc);
    Svc().HighlightIndexEntry(code);
    CommandShell().UpdateUI();
  } else if (result == 8) {
    // The text goes in as it stands in the document, neither trimmed nor escaped, because it is
    // what gets searched for; the instruction from the dialog goes with it as its only partner.
    const std::vector<std::u16string> texts{text}, codes{code};
    const int32_t before = doc.IndexEntries.Count();
    doc.PerformAction(kMarkAllIndexEntriesAction, TActionArgs().Add(&texts).Add(&codes));
    BuildIndexEntryList(doc);
    ShowMessageBox(FormatText("New entries added: %d", {doc.IndexEntries.Count() - before}), mkInformation,
                   MsgButtonBit(mbOK));
  }
}

// The instruction last used for a new index, shared by all documents while the program runs.
// Changing an existing index does not alter it.
std::u16string gInsLastIndexCode = u"INDEX";

// Three commands in one: a new index (5295), changing the selected one (5330) and renewing it
// without a dialog (5331). In each case the index is made by the same action from an instruction,
// and only the source of that instruction differs.
void EditIndex(TDoc& doc, bool modify, bool update) {
  InsCollect(doc);
  std::u16string code = gInsLastIndexCode;
  TField* target = nullptr;
  if (modify || update) {
    if (doc.SelIndexFields.Count() > 0) target = static_cast<TField*>(doc.SelIndexFields.Get(0));
  } else if (doc.SelIndexFields.Count() == 0) {
    // Asks only when no index is selected. The search goes from the end of the field list, so with
    // several indexes the last listed one is offered.
    for (int32_t i = doc.Fields.Count() - 1; i >= 0 && !target; --i) {
      auto* f = static_cast<TField*>(doc.Fields.Get(i));
      if (f->EntryType == etField && f->FieldCode == kInsFieldIndex) target = f;
    }
    if (target) {
      const TDocPos caret = doc.Caret;
      SelectFieldList(doc, {target});
      const int32_t answer = ShowMessageBox(
          "This document already contains an index.\r\rClick \"Yes\" to modify the selected index.\r\rClick "
          "\"No\" to create a new index.",
          mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo) | MsgButtonBit(mbCancel));
      // Yes keeps the found index selected for the action. No and Cancel give the caret back; No
      // then goes on with a new index, for which target must be null again so that the last used
      // instruction applies.
      if (answer != mrYes) {
        InsPlaceCaret(doc, caret);
        if (answer != mrNo) return;
        target = nullptr;
      }
    }
  }
  if (target) code = target->Instruction;
  if (!update && !Svc().ExecuteIndexDialog(code, doc.CurrentParFormat[19] == 0)) return;
  doc.PerformAction(kGenerateIndexAction, TActionArgs().Add(&code));
  // Only the instruction of a newly made index becomes the suggestion for the next one.
  if (!target) gInsLastIndexCode = code;
}

// ---- Clips ----

bool InsSharingViolation() { return errno == EBUSY || errno == ETXTBSY; }

void DeleteClip() {
  const std::string clip = Svc().SelectedClip();
  if (clip.empty()) return;
  if (ShowOptionalMessage(FormatText("Are you sure that you want to delete the \"%s\" clip?",
                                 {ReplaceFileExt(ExtractFileNamePart(clip), "")}),
                          mkConfirmation, kInsDeleteClipQuestion) != mrYes)
    return;
  // Found before the deletion, while the clip still has its place in the folder's list; afterwards
  // its neighbours could no longer be told.
  const std::string next = ClipAfterDeletion(Svc().CurrentFolderClips(), clip);
  // The test for a locked file reads errno, so it must follow the failed deletion directly, before
  // another call can change it.
  if (!DeleteToRecycleBin(clip)) {
    if (InsSharingViolation())
      ShowMessageBox(FormatText("Unable to delete clip \"%s\". It is locked by Quorvane or by another application.",
                            {clip}),
                     mkError, MsgButtonBit(mbOK));
  } else {
    Svc().SelectClip(next);
  }
  Svc().MarkClipLibraryChanged();
  CommandShell().InvalidateUI();
}

// A clip that is open already is only brought to the front. Otherwise the kind decides, where
// picture type 255 stands for "not a picture": documents open here, other files are followed like
// a link, and pictures go to the desktop.
void EditClip() {
  const std::string clip = Svc().SelectedClip();
  if (clip.empty()) return;
  if (TDoc* open = DocShell() ? DocShell()->FindDocument(clip) : nullptr) {
    if (FieldShell()) FieldShell()->ActivateWindow(*open);
    return;
  }
  if (PictureTypeOfFile(clip) == 255) {
    if (HasDocumentExtension(clip))
      CommandShell().OpenByName(clip);
    else
      FollowLink(clip);
    return;
  }
  // A picture opens in the desktop's program for it; the answer comes at idle time.
  shell::Shell().Open(clip, [clip](int32_t result) {
    if (result == shell::kOpenNotFound || result == shell::kOpenFailed)
      ShowMessageBox(FormatText("Unable to launch editor for clip \"%s\".", {clip}), mkInformation, MsgButtonBit(mbOK));
  });
}

// A clip of the library's "Symbols" folder (or a folder below it).
bool InsIsSymbolsClip(const std::string& clip) {
  const std::string library = Svc().ClipLibraryFolder();
  if (library.empty()) return false;
  // The closing slash is part of the comparison. With the library "/lib", the clip
  // "/lib/Symbols/a.rtf" matches, while "/lib/SymbolsOld/a.rtf" does not.
  const std::string symbols = InsFolder(library) + "Symbols/";
  return clip.compare(0, symbols.size(), symbols) == 0;
}

// Inserts the selected clip under temporary switches: the dispatcher is told that a clip comes in
// and whether its fonts stay, and autocorrection is off for symbols, so that it cannot change the
// inserted characters. CopyClipToClipboard uses this for pictures too.
void InsertClip(TDoc& doc) {
  const std::string clip = Svc().SelectedClip();
  if (clip.empty()) return;
  TDocDispatcher* d = GetDocDispatcher();
  const bool symbols = InsIsSymbolsClip(clip);
  const bool autocorrect = Options().Autocorrect.AsYouType;
  if (d) {
    d->InsertingClip = true;
    d->KeepClipFonts = symbols;
  }
  if (symbols) Options().Autocorrect.AsYouType = false;
  // The switches go back also after an error.
  struct TRestore {
    TDocDispatcher* D;
    bool Autocorrect;
    // The dispatcher's three switches go to false, not to an earlier state, whereas autocorrection
    // gets back the value read at the start, because that is the user's own setting.
    ~TRestore() {
      if (D) D->InsertingClip = D->KeepClipFonts = D->KeepClipFormatting = false;
      Options().Autocorrect.AsYouType = Autocorrect;
    }
  } restore{d, autocorrect};
  if (PictureTypeOfFile(clip) == 255) {
    // Ctrl held keeps the clip's own formatting.
    if (d && IsKeyDown(VK_CONTROL)) d->KeepClipFormatting = true;
    // Documents and text go in through the file insertion with the format detected, pictures
    // through the paste action below with the file as its source.
    InsertFile(doc, clip, kFormatDetect);
  } else {
    TPasteData data;
    data.Source = psFile;
    data.Mode = 3360;
    data.Format = 7;
    data.FileName = clip;
    doc.PerformAction(14, TActionArgs().Add(&data));
  }
  Svc().FocusDocument(doc);
}


// ---- Tables of contents ----

void RunToc(TDoc& doc, bool useExisting) {
  // The request holds a copy of the settings, so the action works with the values of this moment.
  TTocRequest request;
  request.Options = Options().Internal.TOC;
  request.UseExistingSettings = useExisting;
  doc.PerformAction(kGenerateTocAction, TActionArgs().Add(&request));
}

// The dialog works on the shared settings in Options. To change an existing table, its settings
// are read into them for the time of the dialog and the user's own are put back after. For a new
// table nothing is put back, so the choices made remain for the next one.
void EditToc(TDoc& doc, bool modify) {
  TGenerateTOC_Options saved = Options().Internal.TOC;
  if (modify) {
    InsCollect(doc);
    if (doc.SelTOCFields.Count() == 0) return;
    ParseTocInstruction(static_cast<TField*>(doc.SelTOCFields.Get(0))->Instruction, Options().Internal.TOC);
  }
  const bool ok = Svc().ExecuteTableOfContentsDialog();
  if (ok) RunToc(doc, false);
  if (modify) {
    // The template is the one setting that is kept from the dialog when an existing table was
    // changed; it is copied into the saved set before that set goes back.
    saved.Template = Options().Internal.TOC.Template;
    Options().Internal.TOC = saved;
  }
}

void UpdateTocPageNumbers(TDoc& doc) {
  InsCollect(doc);
  if (doc.SelTOCFields.Count() == 0) return;
  // The pages must be laid out before the update, or the table would receive numbers from an
  // unfinished layout.
  PaginateAll(doc);
  TDocRange range;
  GetFieldRange(doc, *static_cast<TField*>(doc.SelTOCFields.Get(0)), range);
  TFieldCodeSet codes;
  // Only fields with code 37 inside the table's range are updated, so the rest of the table keeps
  // its text and any changes made by hand.
  codes.set(37);
  doc.PerformAction(kUpdateFieldsAction, TActionArgs().AddNil().Add(&range).Add(&codes));
}

// ---- Fields ----

// The steps recorded since the undo index was first: caption 47, each but the first grouped
// with the one before, so that one Undo removes the whole command.
void InsCaptionFieldSteps(TDoc& doc, int32_t first) {
  // With first 4 and an undo index of 7, steps 5, 6 and 7 get the caption, and 6 and 7 are joined
  // to the step before. Step 5 is not joined, or the user's previous edit would be undone along
  // with the command. When nothing was recorded, the loop does not run; an empty history with
  // first -1 begins at 0.
  for (int32_t i = std::max(first + 1, 0); i <= doc.UndoIndex && i < doc.UndoHistory.Count(); ++i) {
    auto* step = static_cast<TOperation*>(doc.UndoHistory.Get(i));
    step->CaptionIndex = kInsFieldCaption;
    if (i > first + 1) step->JoinedToPrevious = 1;
  }
}

// The first selected field decides the code, and only fields with that code are updated, even when
// the selection holds others.
void UpdateFieldCommand(TDoc& doc) {
  InsCollect(doc);
  if (doc.SelCodeFields.Count() == 0) return;
  TField* first = static_cast<TField*>(doc.SelCodeFields.Get(0));
  const int32_t code = first->FieldCode;
  // Fields with these codes are updated only after all pages have been laid out, so that they do
  // not read an unfinished pagination.
  if (code == 10 || code == 26 || code == 33 || code == 37 || code == 66 || code == 72) PaginateAll(doc);
  TFieldCodeSet codes;
  if (code >= 0 && static_cast<size_t>(code) < codes.size()) codes.set(static_cast<size_t>(code));
  if (doc.HasSelection()) {
    // The action reads its arguments by position: selection, range, codes. The one not used is
    // filled with nil so that the others keep their places.
    doc.PerformAction(kUpdateFieldsAction, TActionArgs().Add(doc.Selection).AddNil().Add(&codes));
  } else {
    TDocRange range;
    GetFieldRange(doc, *first, range);
    doc.PerformAction(kUpdateFieldsAction, TActionArgs().AddNil().Add(&range).Add(&codes));
  }
}

// Changes all selected fields at once: the dialog gets the first field's kind and one instruction
// for each field, in the order of the fields. The action later pairs fields and arguments by that
// order.
void ModifyFieldCommand(TDoc& doc) {
  InsCollect(doc);
  std::vector<TField*> fields = InsFieldsOf(doc.SelCodeFields);
  if (fields.empty()) return;
  int32_t kind = fields.front()->FieldCode;
  std::vector<std::u16string> codes;
  for (TField* f : fields) codes.push_back(f->Instruction);
  // Read before the action, so that InsCaptionFieldSteps can tell the steps of this command from
  // older ones.
  const int32_t before = doc.UndoIndex;
  // The kind is passed on as a single byte, so values outside 0 to 255 are turned away here and
  // not cut down by the cast.
  if (!Svc().ExecuteFieldDialog(kind, codes) || kind < 0 || kind > 255) return;
  std::vector<std::string> arguments;
  for (const std::u16string& c : codes) arguments.push_back(WideToAnsiInCodePage(c, DefaultCodePage));
  const auto code = static_cast<uint8_t>(kind);
  doc.PerformAction(kSetFieldValuesAction, TActionArgs().Add(&fields).Add(&code).Add(&arguments));
  InsCaptionFieldSteps(doc, before);
}

// ---- Notes ----

// The notes dialog on the settings of the section holding the selection's start. Insert and
// Apply give the settings to the chosen scope; Insert then inserts the note, one Undo taking
// both.
void ShowNotesDialogCommand(TDoc& doc, int32_t mode) {
  TNotesDialogData data;
  const TDocPos start = doc.HasSelection() ? doc.Selection->Range(0).Start : doc.Caret;
  // Without a section the dialog data keep their initial settings.
  if (const TSection* section = doc.SectionOfParagraph(start.Par)) {
    data.Footnotes = section->FootnoteSettings;
    data.Endnotes = section->EndnoteSettings;
  }
  data.FootnoteFormat = doc.FootnoteRefFormat;
  data.EndnoteFormat = doc.EndnoteRefFormat;
  // A stored value other than nkEndnote counts as footnote, so the dialog starts with one of the
  // two kinds in any case.
  data.Note.NoteKind = Options().Internal.NoteKind == nkEndnote ? nkEndnote : nkFootnote;
  const int32_t result = Svc().ShowNotesDialog(doc, mode, data);
  // 1 is Insert and 2 is Apply. With any other result neither the options nor the document have
  // been changed.
  if (result != 1 && result != 2) return;
  Options().Internal.NoteKind = data.Note.NoteKind;
  TSectionsRequest request;
  request.Selector = sfNoteSettings;
  request.Footnotes = data.Footnotes;
  request.Endnotes = data.Endnotes;
  request.FootnoteFormat = data.FootnoteFormat;
  request.EndnoteFormat = data.EndnoteFormat;
  // Whether the sections really changed is handed to the follow-up, since the note can only be
  // joined to a step that was recorded.
  const bool changed = FormatSections(doc, data.Scope, nullptr, request);
  if (result != 1) return;
  PerformFollowUp(doc, changed, kInsertNoteAction, TActionArgs().Add(&data.Note), 255);
}

// The selection's notes of a kind (0 both, 1 footnotes, 2 endnotes): reference marks, or
// their note texts.
std::vector<TField*> InsSelectedNotes(TDoc& doc, int32_t kind, bool texts) {
  // The selection can hold a mark, a note text, or both of one note. Each is led back to the pair
  // of the two, and entries without a partner are left out.
  InsCollect(doc);
  std::vector<TField*> out;
  for (TField* f : InsFieldsOf(doc.SelNotes)) {
    TField* ref = f->EntryType == etNoteReference ? f : f->RefMarkField();
    TField* text = ref ? ref->NoteTextField() : nullptr;
    if (!ref || !text) continue;
    if (kind == 1 && text->IsEndnote) continue;
    if (kind == 2 && !text->IsEndnote) continue;
    TField* chosen = texts ? text : ref;
    // A note whose mark and text are both selected would come up twice; only its first appearance
    // is kept.
    if (std::find(out.begin(), out.end(), chosen) == out.end()) out.push_back(chosen);
  }
  return out;
}

// Goes by where the caret is: from the notes to the mark, from the text to the note. With several
// notes selected the first one counts.
void SwitchNoteAndReference(TDoc& doc, bool endnotes) {
  const std::vector<TField*> refs = InsSelectedNotes(doc, endnotes ? 2 : 1, false);
  if (refs.empty()) return;
  TField* ref = refs.front();
  const bool inStory = doc.StoryOfParagraph(doc.Caret.Par) == (endnotes ? stEndnotes : stFootnotes);
  TDocRange range;
  GetFieldRange(doc, inStory ? *ref : *ref->NoteTextField(), range);
  InsPlaceCaret(doc, range.Start);
  ScrollToCaret(doc, 1);
}

// ---- Bookmarks ----

void NewBookmark(TDoc& doc) {
  // Without a selection the name is suggested from an empty range at the caret.
  const TDocRange first = doc.HasSelection() ? doc.Selection->Range(0) : TDocRange{doc.Caret, doc.Caret};
  std::string name = SuggestBookmarkName(doc, first);
  if (!EditString(name, "New bookmark", [](std::string& text) {
        // The lambda changes the typed text itself: it is cut to 40 characters first, so the check
        // sees the name in the length that will be used.
        if (text.size() > 40) text.resize(40);
        return ValidateBookmarkName(text);
      }))
    return;
  // Spaces are accepted while typing and replaced only now: "my place" becomes "my_place". The
  // highlighting below must use this final form.
  for (char& c : name)
    if (c == ' ') c = '_';
  doc.PerformAction(kAddBookmarkAction, TActionArgs().Add(&name));
  // The index is renewed before the panel is asked to highlight the bookmark, as the new name is
  // not in it until then.
  UpdateFieldIndex(doc);
  Svc().HighlightBookmark(name);
  CommandShell().UpdateUI();
}

void RenameClip() {
  const std::string clip = Svc().SelectedClip();
  if (clip.empty()) return;
  // Only the bare name is edited; folder and extension are put back below, so a clip cannot change
  // its type or its place by being renamed.
  std::string name = ReplaceFileExt(ExtractFileNamePart(clip), "");
  if (!EditString(name, "Rename Clip", [](std::string& text) { return ValidateClipName(text); })) return;
  const std::string target = ExtractFilePathPart(clip) + name + ExtractFileExtPart(clip);
  if (target == clip) return;
  // Never over another file: a name the panel did not list may still be taken on disk.
  struct stat existing;
  // std::rename replaces an existing file on POSIX systems without asking, so the target is looked
  // up first and the command ends when something is there.
  if (::stat(target.c_str(), &existing) == 0) return;
  if (std::rename(clip.c_str(), target.c_str()) == 0) {
    Svc().SelectClip(target);
    Svc().MarkClipLibraryChanged();
    CommandShell().InvalidateUI();
  } else if (InsSharingViolation()) {
    ShowMessageBox(FormatText("Unable to rename clip \"%s\". It is locked by Quorvane or by another application.",
                              {ReplaceFileExt(ExtractFileNamePart(clip), "")}),
                   mkError, MsgButtonBit(mbOK));
  }
}

// The clip goes to the clipboard through a windowless document of its own; plain text goes
// without RTF and HTML.
void CopyClipToClipboard(TCommandManager& manager) {
  const std::string clip = Svc().SelectedClip();
  if (clip.empty()) return;
  // Declared before the restore object below, and therefore destroyed after it: the manager must
  // let go of the target document before that document is deleted.
  TInsOwnedDoc temp(new TDoc(true));
  TDoc& doc = *temp;
  IDocShell* shell = DocShell();
  if (shell) shell->PushStatusMessage();
  // From here on, commands run by the manager work on this temporary document, which is how the
  // ordinary copy command 3340 copies the clip and not the user's selection.
  manager.PushTargetDoc(&doc);
  struct TRestore {
    TCommandManager& M;
    IDocShell* Shell;
    ~TRestore() {
      M.RemoveFlags(cmfCopyWithoutRtfHtml);
      M.PopTargetDoc();
      if (Shell) Shell->PopStatusMessage();
    }
  } restore{manager, shell};
  if (PictureTypeOfFile(clip) == 255) {
    if (!DocumentIO() || !DocumentIO()->LoadFile(doc, clip, kFormatDetect)) return;
    const int32_t last = doc.MainLastParagraph();
    if (last < 0) return;
    // Selects from the start to the end of the last paragraph of the main text, without its
    // closing mark; an empty last paragraph gives offset 0.
    SetSelection(doc, 0, 0, last, std::max(doc.ParLength(last) - 1, 0), 0);
    if (doc.FormatCode > 5) manager.AddFlags(cmfCopyWithoutRtfHtml);
  } else {
    InsertClip(doc);
    // The picture is the only content of a new document, one character at offset 0, so the
    // selection runs from 0 to 1.
    SetSelection(doc, 0, 0, 0, 1, 0);
    manager.AddFlags(cmfCopyWithoutRtfHtml);
  }
  manager.ExecuteCommand(3340);
}

// ---- Locked fragments ----

void SelectLockedFragments(TDoc& doc) { SelectFieldList(doc, Svc().SelectedLockedFragments(doc)); }

}  // namespace

// Uses the shared Open dialog for a single file. Its options are changed only for this call and go
// back on each way out. After a cancel the caller's file name is unchanged, and an empty name
// counts as a cancel.
bool ChooseOneDocumentFile(TOpenDialog& dialog, std::string& file) {
  struct TRestoreOptions {
    TOpenDialog& Dialog;
    TOpenOptions Saved;
    ~TRestoreOptions() { Dialog.SetOptions(Saved); }
  } restore{dialog, dialog.Options()};
  dialog.SetOptions(restore.Saved & ~ofAllowMultiSelect);
  dialog.SetFileName("");
  if (!dialog.Execute()) return false;
  file = dialog.GetFileName();
  return !file.empty();
}

// A missing main form or dialog answers like a cancelled one, so callers need only one test.
bool IInsertCommandServices::ChooseDocumentFile(std::string& file) {
  TMainForm* form = GetMainForm();
  return form && form->OpenDocDlg && ChooseOneDocumentFile(*form->OpenDocDlg, file);
}

void IInsertCommandServices::ShowBrowseStringList(const std::vector<std::string>& items,
                                                  std::function<void(int32_t)> chosen) {
  ShowStringListPopup(items, std::move(chosen));
}

void IInsertCommandServices::FocusDocument(TDoc& doc) { FormatCommandServices().FocusDocumentWindow(doc); }

// Null means the defaults, so this reference is always to an existing object.
IInsertCommandServices& InsertCommandServices() { return gInsServices ? *gInsServices : gInsDefaultServices; }
// Returns the services set before, so that a caller can put them back later. That is null when the
// defaults were in use, and passing null brings the defaults back. The caller keeps the object
// alive while it is set.
IInsertCommandServices* SetInsertCommandServices(IInsertCommandServices* services) {
  IInsertCommandServices* previous = gInsServices;
  gInsServices = services;
  return previous;
}

int32_t DateTimeFieldKind(uint32_t language, int32_t pictureIndex) {
  // A language's pictures are numbered with the dates first and the times after them. With 16 date
  // pictures, index 15 is a date and 16 is the first time.
  return pictureIndex < DateFormatDateCount(DateFormatClassOfLanguage(language)) ? kInsFieldDate : kInsFieldTime;
}

// Writes the picture between quotes behind the \@ switch and escapes quotes and backslashes in it.
// The picture d "of" M with case option 1 gives \@ "d \"of\" M" \* Upper. An option outside 1 to 4
// adds no case switch.
std::u16string DateTimeFieldInstruction(const std::string& picture, int32_t caseOption) {
  std::u16string out = u"\\@ \"";
  // Read as unsigned, so that a byte from 128 up becomes the code unit of the same value: 0xE9
  // gives U+00E9 and not the sign-extended U+FFE9.
  for (unsigned char c : picture) {
    if (c == '"' || c == '\\') out += u'\\';
    out += static_cast<char16_t>(c);
  }
  out += u"\"";
  if (caseOption >= 1 && caseOption <= 4) {
    out += u" \\* ";
    for (const char* p = kInsCaseNames[caseOption - 1]; *p; ++p) out += static_cast<char16_t>(*p);
  }
  return out;
}

std::string ApplyDateCase(const std::string& text, int32_t caseOption, uint32_t language) {
  return ApplyDateTimeCase(text, caseOption, language);
}

// Goes one page on and stays within the document. If that page has no lines, the page behind it is
// taken, provided it exists. On page 2 of 5, forward gives 3, or 4 when page 3 is empty; on page
// 4, forward stays at 4. The second page is not tested for lines.
int32_t BrowseTargetPage(int32_t current, int32_t pageCount, bool next, const std::function<bool(int32_t)>& hasLines) {
  if (pageCount <= 0) return 0;
  const int32_t step = next ? 1 : -1;
  int32_t target = std::clamp(current + step, 0, pageCount - 1);
  if (!hasLines(target)) {
    const int32_t further = target + step;
    if (further >= 0 && further < pageCount) target = further;
  }
  return target;
}

// Picks a note from positions alone, so it needs no document. The notes must be sorted by their
// marks, as InsNoteSpans returns them, because previous and next are read off that order.
TNoteTarget FindNoteTarget(int32_t id, const std::vector<TNoteSpan>& notes, const TDocPos& caret, bool insideStory) {
  TNoteTarget result;
  const int32_t n = static_cast<int32_t>(notes.size());
  if (n == 0) return result;
  int32_t previous = -1, next = -1, current = -1;
  if (!insideStory) {
    for (int32_t i = 0; i < n; ++i)
      if (InsBefore(notes[static_cast<size_t>(i)].RefStart, caret)) previous = i;
    // Before the first mark "previous" is the first note, and behind the last one "next" is the
    // last note; the commands stop at the ends and do not go round.
    if (previous < 0) previous = 0;
    for (int32_t i = 0; i < n && next < 0; ++i)
      if (InsBefore(caret, notes[static_cast<size_t>(i)].RefStart)) next = i;
    if (next < 0) next = n - 1;
    for (int32_t i = 0; i < n && current < 0; ++i)
      if (InsSame(notes[static_cast<size_t>(i)].RefStart, caret)) current = i;
    if (current < 0) current = next;
    // A caret directly behind a mark still belongs to that mark. With marks at 10-11 and 20-21 and
    // the caret at 11, current is first the note at 20; since the mark before it ends at 11, the
    // note at 10 is taken.
    if ((id == 5065 || id == 5066) && InsBefore(caret, notes[static_cast<size_t>(current)].RefStart) && current > 0 &&
        InsSame(notes[static_cast<size_t>(current - 1)].RefEnd, caret))
      current = current - 1;
  } else {
    for (int32_t i = 0; i < n && current < 0; ++i) {
      const TNoteSpan& s = notes[static_cast<size_t>(i)];
      if (!InsBefore(caret, s.TextStart) && !InsBefore(s.TextEnd, caret)) current = i;
    }
    // The caret is in the note story but in none of the notes, so there is no starting point, and
    // the result stays as it was created.
    if (current < 0) return result;
    previous = std::max(current - 1, 0);
    next = std::min(current + 1, n - 1);
  }
  const bool goToCurrent = id == 5065 || id == 5066;
  const bool goBack = id == 5067 || id == 5069;
  result.Note = goToCurrent ? current : (goBack ? previous : next);
  // The "current" commands change sides: from the text to the note and from the note to its mark.
  // The previous and next commands stay on their side: marks in the text, note texts among the
  // notes.
  result.ToReference = goToCurrent ? insideStory : !insideStory;
  return result;
}

bool AutoMarkEntries(const std::vector<std::vector<std::vector<std::u16string>>>& tables,
                     std::vector<std::u16string>& texts, std::vector<std::u16string>& codes) {
  auto blank = [](const std::u16string& s) {
    // An empty text counts as blank too, because all_of is true for an empty range.
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
  };
  for (const auto& table : tables) {
    // The first table whose first row has two cells is the one used, and its other rows are
    // checked one by one. Later tables are not looked at, even if no row of this one gives an
    // entry.
    if (table.empty() || table.front().size() != 2) continue;
    for (const auto& row : table) {
      if (row.size() != 2) continue;
      // A leading carriage return is the mark that InsTablesOf puts on cells with several
      // paragraphs; such rows are skipped.
      if ((!row[0].empty() && row[0][0] == u'\r') || (!row[1].empty() && row[1][0] == u'\r')) continue;
      if (blank(row[0]) || blank(row[1])) continue;
      // For a text that comes up twice the first row wins. The comparison is exact, so "Tree" and
      // "tree" are two entries.
      if (std::find(texts.begin(), texts.end(), row[0]) != texts.end()) continue;
      texts.push_back(row[0]);
      // Only the entry goes into the quotes of an instruction and needs escaping; the text in the
      // first column is searched for as it is. Both vectors grow together, so equal indexes belong
      // together.
      codes.push_back(u"XE \"" + InsEscape(row[1]) + u"\"");
    }
    return true;
  }
  return false;
}

// Prefers the following clip, then the one before. In a, b, c, deleting b selects c and deleting c
// selects b. The only clip of a folder, or one that is not listed, gives an empty name.
std::string ClipAfterDeletion(const std::vector<std::string>& clips, const std::string& clip) {
  const auto it = std::find(clips.begin(), clips.end(), clip);
  if (it == clips.end()) return {};
  if (it + 1 != clips.end()) return *(it + 1);
  if (it != clips.begin()) return *(it - 1);
  return {};
}

// Runs one command by its number. True means that the number belongs here, not that something
// changed: a cancelled dialog or an empty selection also returns true. False leaves the command to
// the caller.
bool ExecuteInsertCommand(int32_t id, TDoc& doc, TCommandManager& manager) {
  if (id == 3520 || id == 3540 || id == 3560 || (id >= 4260 && id <= 4300)) {
    InsertDateTime(id, doc);
    return true;
  }
  if (id >= 4230 && id <= 4242) {
    // The number of the command holds the browse kind, 4230 for 0 to 4242 for 12. BrowseObject
    // reads it from the options at the next step, so these ids must stay in the order of the
    // kinds.
    Options().Internal.NavObjType = static_cast<uint8_t>(id - 4230);
    Svc().ShowBrowseToolbar(false);
    return true;
  }
  if (id >= 3645 && id <= 3649) {
    Svc().RunFindCommand(id - 3645);
    return true;
  }
  switch (id) {
    case 3570:
    case 3571: {
      const int32_t kind = id == 3570 ? kInsFieldPage : kInsFieldNumPages;
      const std::u16string empty;
      doc.PerformAction(kInsertFieldAction, TActionArgs().Add(&kind).Add(&empty));
      return true;
    }
    case 3600:
      manager.ExecuteCommandWithParam(204500, TCommandParam::FromText(""));
      return true;
    case 3605: {
      const std::string folder = Svc().ClipLibraryFolder();
      if (folder.empty()) return true;
      const std::string images = InsFolder(folder) + "Images";
      // The folder is created before the command that is to start in it; on a new library it may
      // not exist yet.
      if (!FolderExists(images)) ForceFolders(images);
      manager.ExecuteCommandWithParam(204500, TCommandParam::FromText(images));
      return true;
    }
    case 4220: {
      const TSize client = doc.Window ? doc.Window->ClientSize() : TSize{};
      // Scrolls the page's width to the middle of the window: a page 1000 wide in a client area of
      // 600 gives 200. The vertical position stays.
      doc.ScrollTo(TPoint{(doc.MaxPageSize.WidthZoomed - client.cx) / 2, doc.ScrollY});
      return true;
    }
    case 4531:
    case 4537:
      NewBookmark(doc);
      return true;
    case 4600:
    case 4601:
      EditToc(doc, id == 4601);
      return true;
    case 4620:
      RunToc(doc, true);
      return true;
    case 4630:
      UpdateTocPageNumbers(doc);
      return true;
    case 4655: {
      InsCollect(doc);
      const std::vector<TField*> tocs = InsFieldsOf(doc.SelTOCFields);
      // Ends here without a table of contents in the selection; the deletion below would otherwise
      // take whatever is selected, or a character.
      if (tocs.empty()) return true;
      SelectFieldList(doc, tocs);
      doc.PerformAction(kRemoveTocAction, TActionArgs());
      DeleteSelectionOrCharacter(doc);
      return true;
    }
    case 4900:
      UpdateFieldCommand(doc);
      return true;
    case 4930:
      ModifyFieldCommand(doc);
      return true;
    case 5050:
    case 5074:
      ShowNotesDialogCommand(doc, id == 5050 ? 0 : 1);
      return true;
    case 5062: case 5063: case 5064: {
      // 5062, 5063 and 5064 become the kinds 0, 1 and 2: both, footnotes, endnotes. The marks are
      // what gets selected and deleted.
      const std::vector<TField*> refs = InsSelectedNotes(doc, id - 5062, false);
      if (refs.empty()) return true;
      SelectFieldList(doc, refs);
      DeleteSelectionOrCharacter(doc);
      return true;
    }
    case 5075:
    case 5076:
      SwitchNoteAndReference(doc, id == 5076);
      return true;
    case 5080: case 5081: case 5085: case 5086:
      // 5080 and 5081 select the marks, 5085 and 5086 the note texts; the first of each pair is
      // for footnotes.
      SelectFieldList(doc, InsSelectedNotes(doc, (id == 5080 || id == 5085) ? 1 : 2, id >= 5085));
      return true;
    case 5212:
      RenameClip();
      return true;
    case 5213:
      CopyClipToClipboard(manager);
      return true;
    case 5260: {
      // The panel has to be on screen before it can be told which folder to show.
      if (!Options().View.ControlBoard) manager.ExecuteCommand(6500);
      const std::string folder = Svc().ClipLibraryFolder();
      Svc().ShowClipLibraryFolder(folder.empty() ? std::string("Tables") : InsFolder(folder) + "Tables");
      ShowMessageBox("Quick Tables are stored under the \"Tables\" folder of the Clip Library. They can be inserted "
                     "directly from the Clip Library panel. Quick Tables can be also edited as any other clip of the "
                     "Clip Library.",
                     mkInformation, MsgButtonBit(mbOK));
      return true;
    }
    case 3590:
      InsertHorizontalLine(doc);
      return true;
    case 3580:
      Svc().ShowInsertSymbolWindow();
      return true;
    case 3620: {
      std::vector<std::string> files;
      int32_t format = kFormatDetect;
      bool readOnly = false;
      if (!FileCommandServices().ChooseDocumentsToOpen(files, format, readOnly)) return true;
      // With a selection of several parts only the first file is inserted.
      if (doc.HasSelection() && doc.Selection->Count() > 1 && files.size() > 1) files.resize(1);
      for (const std::string& file : files) InsertFile(doc, file, format);
      if (TMainForm* form = GetMainForm()) form->UpdateDocCaptions();
      return true;
    }
    case 3630: {
      int32_t kind = -1;
      std::vector<std::u16string> codes{u""};
      const int32_t before = doc.UndoIndex;
      if (!Svc().ExecuteFieldDialog(kind, codes) || kind < 0) return true;
      const std::u16string code = codes.empty() ? std::u16string() : codes.front();
      // Date and time fields are typed in the typing format's language, which the document
      // remembers for its date commands.
      std::optional<TInsTypingLanguage> typing;
      // For these kinds the optional scope is filled and lasts until the end of this case, so it
      // covers the action below. For other kinds it stays empty and the input locale is not
      // touched.
      if (kind == 21 || kind == 22 || kind == 23 || kind == 31 || kind == 32) {
        doc.DateTimeLanguage = LanguageAtCaret(doc);
        typing.emplace(doc, static_cast<uint32_t>(doc.DateTimeLanguage));
      }
      doc.PerformAction(kInsertFieldAction, TActionArgs().Add(&kind).Add(&code));
      InsCaptionFieldSteps(doc, before);
      return true;
    }
    case 3640:
    case 3641:
      Svc().ShowFindReplaceForm(id - 3640);
      return true;
    case 3680:
    case 5250: {
      manager.AddFlags(cmfSavingSelection);
      // Kept as a copy, because the option is overwritten below when whole cells are selected;
      // "Tables" is then proposed for this one command only.
      const std::string folder = Options().ClipLib.AddTextClip_RecentFolder;
      const bool cells = doc.HasSelection() && FragmentIsCellBlock(doc, *doc.Selection);
      if (cells) {
        manager.SetTableSelectionKind(GetTableSelectionKind(doc));
        Options().ClipLib.AddTextClip_RecentFolder = "Tables";
      }
      // The folder option and the flag come back also after an error.
      struct TRestore {
        TCommandManager& M;
        std::string Folder;
        ~TRestore() {
          Options().ClipLib.AddTextClip_RecentFolder = Folder;
          M.RemoveFlags(cmfSavingSelection);
        }
      } restore{manager, folder};
      if (id == 3680)
        SaveSelectionAs(doc);
      else
        AddToClipLibrary(doc);
      return true;
    }
    case 3700:
      SavePictures(doc);
      return true;
    case 4225:
    case 4226:
      BrowseObject(doc, id == 4226, manager);
      return true;
    case 4227:
      Svc().ShowBrowseToolbar(true);
      return true;
    case 4500:
      CommandShell().ShowGoToWindow(0);
      return true;
    case 4510:
      GoToPreviousBookmark(doc);
      return true;
    case 4511:
      GoToNextBookmark(doc);
      return true;
    case 4530: case 4532: case 4533: case 4536:
      Svc().BookmarkPanelCommand(id);
      return true;
    case 4534:
    case 4535:
      Options().Internal.BkmkSort = static_cast<uint8_t>(id - 4534);
      // The sort order is applied when the field index is built, so each open document's index is
      // marked stale and not only that of the active one.
      for (TDoc* d : CommandShell().Documents()) d->SetFlag(dfFieldIndexStale, true);
      CommandShell().InvalidateUI();
      return true;
    case 4538: {
      UpdateFieldIndex(doc);
      std::vector<std::string> names;
      for (int32_t i = 0; i < doc.BookmarkNames.GetCount(); ++i) names.push_back(doc.BookmarkNames.Get(i));
      // The chosen index is a place in BookmarkNames, so the names must be offered in exactly that
      // order. The lambda captures nothing and can thus run after this function has ended.
      Svc().ShowBrowseStringList(names, [](int32_t index) { GoToBookmarkItem(index); });
      return true;
    }
    case 4540:
    case 4541:
      Svc().ExecuteHyperlinkForm(doc, id);
      return true;
    case 4545: {
      InsCollect(doc);
      const std::vector<TField*> links = InsFieldsOf(doc.SelHyperlinks);
      if (links.size() > 1 &&
          ShowOptionalMessage("Opening multiple hyperlinks at once may take a long time and cause your computer "
                              "to respond slowly.\r\rDo you want to proceed?",
                              mkConfirmation, kInsMultipleLinksQuestion) != mrYes)
        return true;
      for (TField* link : links)
        if (doc.Fields.Contains(link)) FollowHyperlink(doc, link);
      return true;
    }
    case 4546:
      GoBackInLinkHistory(doc);
      return true;
    case 4547:
      GoForwardInLinkHistory(doc);
      return true;
    case 4548:
      doc.LinkHistory.clear();
      doc.LinkHistoryIndex = -1;
      CommandShell().InvalidateUI();
      return true;
    case 4550: case 4555: case 4565:
    case 4640: case 4645:
    case 4910: case 4915: case 4925:
    case 5332: case 5333: case 5335: {
      InsCollect(doc);
      // Four groups of fields share the same three operations. First the number picks the list,
      // then it picks selecting, copying or, for the ids left over, deleting. A new id must be
      // added to both choices.
      const TList& list = (id >= 4550 && id <= 4565)   ? doc.SelHyperlinks
                          : (id == 4640 || id == 4645) ? doc.SelTOCFields
                          : (id >= 5332)               ? doc.SelIndexFields
                                                       : doc.SelCodeFields;
      const std::vector<TField*> fields = InsFieldsOf(list);
      if (id == 4550 || id == 4640 || id == 4910 || id == 5332)
        SelectFieldList(doc, fields);
      else if (id == 4555 || id == 4645 || id == 4915 || id == 5333)
        CopyFieldList(doc, fields, manager);
      else
        DeleteFieldList(doc, fields);
      return true;
    }
    case 4560:
      doc.PerformAction(kInsActDeactivateLinks, TActionArgs());
      return true;
    case 4561:
      doc.PerformAction(kInsActLinkToUrl, TActionArgs());
      return true;
    case 4650:
      doc.PerformAction(kRemoveTocAction, TActionArgs());
      return true;
    case 4920:
    case 5334: {
      InsCollect(doc);
      std::vector<TField*> fields = InsFieldsOf(id == 4920 ? doc.SelCodeFields : doc.SelIndexFields);
      doc.PerformAction(kInsActFieldsToText, TActionArgs().Add(&fields));
      return true;
    }
    case 5000:
      if (doc.HasSelection()) {
        UpdateAllFields(doc, doc.Selection, nullptr);
      } else {
        // Without a selection the body and notes are updated, or only the paragraphs of the header
        // or footer being edited. The last offset leaves out the closing mark.
        TDocRange range = doc.GetBodyAndNotesRange();
        if (doc.IsHeaderFooterEdited())
          range = TDocRange{TDocPos{doc.EditedFirstPar, 0, 0, 0},
                            TDocPos{doc.EditedLastPar, std::max(doc.ParLength(doc.EditedLastPar) - 1, 0), 0, 0}};
        UpdateAllFields(doc, nullptr, &range);
      }
      return true;
    case 5051:
    case 5052:
      InsertNoteCommand(doc, id == 5051 ? nkFootnote : nkEndnote);
      return true;
    case 5057: case 5058: case 5059: {
      InsCollect(doc);
      std::vector<TField*> notes;
      for (TField* ref : InsFieldsOf(doc.SelNotes))
        if (TField* text = ref->EntryType == etNoteReference ? ref->NoteTextField() : ref) notes.push_back(text);
      doc.PerformAction(kConvertNotesAction, TActionArgs().Add(&notes));
      return true;
    }
    case 5065: case 5066: case 5067: case 5068: case 5069: case 5070:
      NavigateNotes(id, doc);
      return true;
    case 5100: {
      const std::vector<std::string> addresses = Svc().ChooseAddresses();
      if (addresses.empty()) return true;
      std::string block;
      for (size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) block += "\n\r";
        block += addresses[i] + "\n\r";
      }
      // No flags: the addresses are typed exactly as stored, without the autocorrection that
      // InsertDateTime may ask for.
      const uint16_t flags = 0;
      doc.PushFlagOn(dfKeepTypingFont);
      // The flag is popped on both ways out. If it stayed on the document's stack after an error,
      // later typing would still be treated as part of this command.
      try {
        doc.PerformAction(kInsActTypeBlock, TActionArgs().Add(&block).Add(&flags));
      } catch (...) {
        doc.PopFlag();
        throw;
      }
      doc.PopFlag();
      return true;
    }
    case 5105:
      Svc().ShowAddressBooksDialog();
      return true;
    case 5200:
      InsertClip(doc);
      return true;
    case 5205:
      DeleteClip();
      return true;
    case 5210:
      EditClip();
      return true;
    case 5215:
      Svc().ExecuteClipLibraryOptionsDialog();
      return true;
    case 5295:
      EditIndex(doc, false, false);
      return true;
    case 5300:
    case 5301:
      NewIndexEntry(doc);
      return true;
    case 5303:
      IndexAutoMark(doc);
      return true;
    case 5305: case 5310: case 5320:
      Svc().IndexPanelCommand(id);
      return true;
    case 5315:
    case 5316:
      Options().Internal.XESort = static_cast<uint8_t>(id - 5315);
      // As with the bookmarks, a new order shows only when the index is built again, so all open
      // documents are marked.
      for (TDoc* d : CommandShell().Documents()) d->SetFlag(dfFieldIndexStale, true);
      CommandShell().InvalidateUI();
      return true;
    case 5330:
    case 5331:
      EditIndex(doc, true, id == 5331);
      return true;
    case 5350:
    case 5351: {
      UpdateFieldIndex(doc);
      const std::vector<TField*> locked = InsFieldsOf(doc.LockedEntries);
      // 5350 hands over the locked entries of the whole document when there are any; 5351, or a
      // document without locked entries, passes nil in their place.
      doc.PerformAction(kLockSelectionAction,
                        id == 5350 && !locked.empty() ? TActionArgs().Add(&locked) : TActionArgs().AddNil());
      Svc().FocusDocument(doc);
      return true;
    }
    case 5352: {
      const std::vector<TField*> chosen = Svc().SelectedLockedFragments(doc);
      doc.PerformAction(kLockSelectionAction, TActionArgs().Add(&chosen));
      return true;
    }
    case 5353: case 5354: case 5355: {
      if (id == 5355 && doc.IsHeaderFooterEdited()) manager.ExecuteCommand(7200);
      TCompoundFragment saved;
      // The selection is copied before the locked fragments take its place. Only 5354, which
      // copies them, puts it back; 5353 and 5355 are meant to leave the user at the fragments.
      saved.Assign(*doc.Selection);
      SelectLockedFragments(doc);
      if (id == 5353) {
        manager.ExecuteCommand(3220);
        Svc().FocusDocument(doc);
        return true;
      }
      if (id == 5354) {
        manager.ExecuteCommand(3340);
        doc.Selection->Assign(saved);
      } else if (doc.HasSelection()) {
        // 5355 only goes there: the selection served to find the first fragment's start and is
        // given up for a bare caret.
        InsPlaceCaret(doc, doc.Selection->Range(0).Start);
        ScrollToCaret(doc, 1);
        Svc().FocusDocument(doc);
      }
      CommandShell().InvalidateUI();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qv
