// Footnotes and endnotes (see Notes.h).
#include "document/content/Notes.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "document/editing/ActionEntry.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/Formatting.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CodePages.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"

namespace qv {

namespace {

int32_t NoteStyleId(bool endnote) {
  return endnote ? siEndnoteText : siFootnoteText;
}

// An attribute tag for each set attribute of the format: an unset value is no value a
// character can carry.
void AppendFormat(TMemory& text, const TCharFormat& format) {
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const int32_t value = format[static_cast<size_t>(a)];
    if (value != kMixed) AppendTag(text, static_cast<uint8_t>(a), static_cast<uint32_t>(value));
  }
}

// The registered font of a custom mark: the name with the symbol character set when the
// font has that registration, else with the character set of the mark's locale; -1 when
// there is no font manager.
int32_t MarkFontIndex(const TInsertNoteRequest& request) {
  TFontManager* fonts = FontManager();
  if (!fonts) return -1;
  bool symbol = false;
  for (int32_t i = 0; i < fonts->RegistrationCount() && !symbol; ++i) {
    const TRegFont& r = fonts->Registration(i);
    symbol = r.RegisteredCharSet == kSymbolCharSet && SameTextNoCase(r.Name, request.MarkFontName);
  }
  const int32_t charset = symbol ? kSymbolCharSet : LocaleCharset(request.MarkLocale, true);
  return fonts->RegisterFont(request.MarkFontName, charset, false);
}

// Entries made for one note that the document does not own yet; freed unless the document
// took them.
class TNewEntries {
 public:
  explicit TNewEntries(TDoc& doc) : doc_(doc) {}
  ~TNewEntries() {
    for (TField* f : entries_)
      if (!doc_.Fields.Contains(f)) delete f;
  }
  TNewEntries(const TNewEntries&) = delete;
  TNewEntries& operator=(const TNewEntries&) = delete;
  TField* Make(int32_t type, int32_t code = 0) {
    entries_.push_back(new TField(type, code));
    return entries_.back();
  }

 private:
  TDoc& doc_;
  std::vector<TField*> entries_;
};

// The mark of a note: the automatic number, or the custom characters (inside a SYMBOL field
// in the mark font when one is given; the font then goes back to backFont).
void AppendMark(TMemory& text, const TInsertNoteRequest& request, int32_t markFont,
                int32_t backFont, TNewEntries& entries) {
  if (request.CustomMark.empty()) {
    AppendTag(text, tcSpecial, pcNoteMark);
    return;
  }
  TField* symbol = nullptr;
  if (!request.MarkFontName.empty()) {
    symbol = entries.Make(etField, kFieldSymbol);
    symbol->Instruction = BuildSymbolInstruction(
        request.CustomMark[0], AnsiToWideInCodePage(request.MarkFontName, DefaultCodePage));
    AppendTag(text, tcFieldStart, symbol->Handle());
    if (markFont >= 0) AppendTag(text, caFont, static_cast<uint32_t>(markFont));
  }
  for (char16_t c : request.CustomMark) {
    if (c > 127)
      AppendTag(text, tcUtf16, c);
    else
      text.AppendByte(static_cast<uint8_t>(c));
  }
  if (symbol) {
    if (markFont >= 0) AppendTag(text, caFont, static_cast<uint32_t>(backFont));
    AppendTag(text, tcFieldEnd, symbol->Handle());
  }
}

// Inserts whole paragraphs (encoded text ending with byte 29) at the start of a note story,
// also when the story is empty.
void InsertNoteTextAtStoryStart(TDoc& doc, int32_t story, const TMemory& text, int32_t parEnds) {
  TFlagScope flags(doc);
  flags.On(dfInsertingNoteText);
  flags.On(dfInsertingBreak);
  InsertAtStoryStart(doc, story, text, parEnds, ifKeepFormats);
}

// The paragraphs of an entry's range, or false when they are not whole paragraphs of one
// note story.
bool NoteParagraphs(TDoc& doc, const TField& note, int32_t& first, int32_t& last, int32_t& story) {
  TDocRange range;
  GetFieldRange(doc, note, range);
  first = range.Start.Par;
  last = range.End.Par;
  if (first < 0 || last < first || last >= doc.ParCount()) return false;
  story = doc.StoryOfParagraph(first);
  return (story == stFootnotes || story == stEndnotes) && doc.StoryOfParagraph(last) == story;
}

TDocRange ParagraphRange(TDoc& doc, int32_t first, int32_t last) {
  return TDocRange{DocPosAt(first, 0), DocPosAt(last, std::max(0, doc.ParLength(last) - 1))};
}

// The fonts of the SYMBOL fields in the paragraphs: each field with the font of its first
// character.
std::vector<std::pair<TField*, int32_t>> SymbolFonts(TDoc& doc, const TDocRange& range) {
  std::vector<std::pair<TField*, int32_t>> out;
  TList list;
  GetFieldsInRange(doc, range, list);
  for (int32_t i = 0; i < list.Count(); ++i) {
    auto* f = list.GetAs<TField>(i);
    if (!f->IsSymbolField() || f->Start.Par < range.Start.Par || f->Start.Par > range.End.Par ||
        f->End.Par != f->Start.Par || f->End.Offset <= f->Start.Offset)
      continue;
    out.emplace_back(f, CharFormatAt(doc, DocPosAt(f->Start.Par, f->Start.Offset + 1))[caFont]);
  }
  return out;
}

// Imports the note style of the kind and applies it, with its formats, to the paragraphs. A
// SYMBOL field keeps its font: a mark in a symbol font stays readable when the style's font is
// given to a paragraph that holds nothing but the mark.
void ApplyNoteStyle(TDoc& doc, bool endnote, int32_t first, int32_t last, bool defaultFormat) {
  const int32_t id = NoteStyleId(endnote);
  ImportBuiltInStyle(doc, id);
  const TDocRange range = ParagraphRange(doc, first, last);
  if (defaultFormat) FormatParagraphs(doc, nullptr, &range, DefaultParFormat());
  const int32_t style = doc.Styles ? doc.Styles->FindById(id) : -1;
  if (style < 0) return;
  const std::vector<std::pair<TField*, int32_t>> symbols = SymbolFonts(doc, range);
  ApplyStyle(doc, nullptr, &range, style, true);
  for (const auto& [field, font] : symbols) {
    TDocRange mark;
    GetFieldRange(doc, *field, mark);
    if (CharFormatAt(doc, DocPosAt(mark.Start.Par, mark.Start.Offset + 1))[caFont] == font)
      continue;
    TCharFormat format = MixedCharFormat();
    format[caFont] = font;
    FormatFont(doc, nullptr, &mark, format);
  }
}

void SetCaret(TDoc& doc, const TDocPos& caret) {
  doc.Caret = caret;
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = caret;
  post.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
  doc.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
}

}  // namespace

bool InsertNote(TDoc& doc, const TInsertNoteRequest& request) {
  for (char16_t c : request.CustomMark)
    if (c < 32) throw Exception("A note mark cannot hold control characters.");
  // 1. Where the note goes.
  TDocPos pos = doc.Caret;
  const bool selection = doc.HasSelection();
  if (selection) pos = doc.Selection->Range(0).Start;
  if (pos.Par < 0 || pos.Par >= doc.ParCount() || doc.StoryOfParagraph(pos.Par) != stMain)
    return false;
  if (selection) {
    const TDocRange first = doc.Selection->Range(0);
    DeleteFragment(doc, nullptr, first.Start, first.End, 0);
    doc.Caret = pos;
    doc.Selection->SetSingle(pos.Par, pos.Offset, pos.Par, pos.Offset);
  }
  pos.Offset = std::clamp(pos.Offset, 0, std::max(0, doc.ParLength(pos.Par) - 1));
  const TCharFormat f = CharFormatAt(doc, pos);
  UpdateTypingFormat(doc, pos, true);
  const bool endnote = request.NoteKind != nkFootnote;
  const int32_t story = endnote ? stEndnotes : stFootnotes;
  const TCharFormat& markFormat = endnote ? doc.EndnoteRefFormat : doc.FootnoteRefFormat;
  const int32_t markFont =
      !request.CustomMark.empty() && !request.MarkFontName.empty() ? MarkFontIndex(request) : -1;

  // 2. The entries.
  TNewEntries entries(doc);
  TField* reference = entries.Make(etNoteReference);
  TField* note = entries.Make(etNoteText);
  TField* number = entries.Make(etNoteNumber);
  reference->Automatic = request.CustomMark.empty() ? 1 : 0;
  reference->NoteText = note->Handle();
  note->RefMark = reference->Handle();
  note->IsEndnote = endnote ? 1 : 0;

  // 3-4. The reference mark; the note stories are not reordered before its text exists.
  {
    TMemory text;
    AppendTag(text, tcFieldStart, reference->Handle());
    AppendFormat(text, f);
    AppendFormat(text, markFormat);
    AppendMark(text, request, markFont, doc.TypingFormat[caFont], entries);
    AppendTag(text, tcFieldEnd, reference->Handle());
    AppendFormat(text, f);
    TFlagScope flags(doc);
    flags.On(dfNoNoteReorder);
    InsertEncodedText(doc, text, pos, 0, static_cast<uint8_t>(stMain), ifKeepFormats);
  }

  // 5. The style of the kind.
  ImportBuiltInStyle(doc, NoteStyleId(endnote));
  TCharFormat s = doc.DefaultCharFormat;
  const int32_t styleIndex = doc.Styles ? doc.Styles->FindById(NoteStyleId(endnote)) : -1;
  if (styleIndex >= 0) ResolveStyleFormats((*doc.Styles)[styleIndex], &s, nullptr, 0);
  // What the style leaves open (its language) the note takes from the text it annotates.
  FillUnsetCharFormat(s, f);
  doc.TypingFormat = s;

  // 6. The note text, one paragraph at the start of the story.
  {
    TMemory text;
    AppendTag(text, tcFieldStart, note->Handle());
    AppendTag(text, tcFieldStart, number->Handle());
    AppendFormat(text, s);
    AppendFormat(text, markFormat);
    AppendMark(text, request, markFont, s[caFont], entries);
    AppendTag(text, tcFieldEnd, number->Handle());
    AppendFormat(text, s);
    text.AppendByte(' ');
    AppendTag(text, tcSpecial, pcParMark);
    AppendTag(text, tcFieldEnd, note->Handle());
    text.AppendByte(29);
    InsertNoteTextAtStoryStart(doc, story, text, 1);
  }

  // 7. Paragraph format and style.
  int32_t first = 0, last = 0, noteStory = 0;
  if (NoteParagraphs(doc, *note, first, last, noteStory))
    ApplyNoteStyle(doc, endnote, first, last, true);

  // 8. Reference order, then the caret behind the mark and its blank.
  SortNoteStories(doc);
  UpdateFieldIndex(doc);
  TDocRange range;
  GetFieldRange(doc, *note, range);
  const int32_t markLength = std::max<int32_t>(1, static_cast<int32_t>(request.CustomMark.size()));
  const int32_t p = std::clamp(range.Start.Par, 0, doc.ParCount() - 1);
  SetCaret(doc, DocPosAt(p, std::min(markLength + 1, std::max(0, doc.ParLength(p) - 1))));
  return true;
}

bool ConvertNotes(TDoc& doc, const std::vector<TField*>& notes) {
  // The note texts of this document, each once, in the order given.
  std::vector<TField*> list;
  std::unordered_set<TField*> seen;
  for (TField* f : notes)
    if (f && doc.Fields.Contains(f) && f->EntryType == etNoteText && seen.insert(f).second)
      list.push_back(f);
  auto step = std::make_unique<TConvertNotesOperation>(doc);
  int32_t converted = 0;
  for (size_t i = list.size(); i-- > 0;) {
    TField& note = *list[i];
    int32_t first = 0, last = 0, story = 0;
    if (!NoteParagraphs(doc, note, first, last, story)) continue;
    // 1. The other kind's style.
    const bool toEndnote = story == stFootnotes;
    ApplyNoteStyle(doc, toEndnote, first, last, false);
    if (!NoteParagraphs(doc, note, first, last, story)) continue;
    // 2. The paragraphs go to the start of the other story.
    const int32_t target = toEndnote ? stEndnotes : stFootnotes;
    auto move = std::make_unique<TMoveParsOperation>(doc);
    move->First = first;
    move->Count = last - first + 1;
    move->Target = doc.StoryFirstParagraph(target);
    move->StoryChange = 1;
    move->SourceStory = static_cast<uint8_t>(story);
    move->TargetStory = static_cast<uint8_t>(target);
    RecordStep(doc, std::move(move));
    ++converted;
    // The kind follows the story it now stands in.
    if ((note.IsEndnote != 0) != toEndnote) step->Notes.push_back(note.Handle());
  }
  if (converted == 0) return false;
  std::reverse(step->Notes.begin(), step->Notes.end());
  if (!step->Notes.empty()) RecordStep(doc, std::move(step));
  SortNoteStories(doc);
  UpdateFieldIndex(doc);
  if (!list.empty() && doc.Fields.Contains(list.front())) {
    TDocRange range;
    GetFieldRange(doc, *list.front(), range);
    if (range.Start.Par >= 0 && range.Start.Par < doc.ParCount()) SetCaret(doc, range.Start);
  }
  return true;
}

void RegisterNoteWorkers() {
  SetActionWorker(kInsertNoteAction, TActionWorker([](TActionCall& call) {
                    return InsertNote(call.Doc, call.Args.Get<const TInsertNoteRequest>(0));
                  }));
  SetActionWorker(kConvertNotesAction, TActionWorker([](TActionCall& call) {
                    return ConvertNotes(call.Doc, call.Args.Get<const std::vector<TField*>>(0));
                  }));
}

}  // namespace qv
