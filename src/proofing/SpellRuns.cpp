/*
 * Walks a document word by word, asks the spellchecker for each word's language, and then marks
 * the paragraph, stops the caret at a hit, or shows a dialog and replaces text. CheckDocument
 * starts a mode through SrRunOnce; except for a plain replacement, CheckRunRanges then calls
 * CheckRunStep until a range ends, and one TSpellRun carries position, token, counters and stop
 * flags between steps. Marks and checked ranges live in the paragraphs and count only while their
 * stamp equals the manager's ChangeCounter. Background runs resume from a position kept in the
 * document, and BackgroundSpellcheckTick turns the finished pass into a spelling state.
 */
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckOffer.h"

#include <algorithm>
#include <cstring>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Operations.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/structure/Selection.h"
#include "document/model/Languages.h"
#include "document/model/DocFlags.h"
#include "document/model/FontIndexInfo.h"
#include "document/structure/CharFormats.h"
#include "foundation/CodePages.h"
#include "foundation/MessageBoxes.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/WordCompletion.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordTest.h"

namespace qv {

// ---- Paragraph spelling state ----

void CheckSpellStamp(TPar& par, uint32_t generation) {
  // The reset is lazy: raising the generation outdates every paragraph at once, and a paragraph
  // clears its old results here when it is next written to. Code that writes spelling state must
  // call this first, or new results would mix with outdated ones.
  TParProofingData& s = par.ProofingData();
  if (s.SpellStamp == generation) return;
  s.SpellStamp = generation;
  s.SpellFrom = 0;
  s.SpellTo = 0;
  // The mark buffer itself stays allocated. With the count at 0 its old records can't be reached,
  // and AddSpellMark overwrites them from the front.
  s.SpellMarkCount = 0;
  s.HasMarksOfKind1 = 0;
  s.HasMarksOfKind2 = 0;
  // The counts go to zero but the vectors keep their sizes, so indexes into them stay valid.
  for (std::vector<uint32_t>& words : s.SpellLanguageWords) std::fill(words.begin(), words.end(), 0u);
}

// A paragraph remembers one checked interval, not a list. A range that overlaps or touches it
// extends it: 0..10 plus 10..20 gives 0..20. A detached range such as 30..40 is dropped, which
// costs a second check of that text later but never claims the gap 20..30 as checked.
void MarkSpellRange(TPar& par, uint32_t generation, int32_t a, int32_t b) {
  CheckSpellStamp(par, generation);
  if (b < a) std::swap(a, b);
  TParProofingData& s = par.ProofingData();
  if (a <= s.SpellTo && b >= s.SpellFrom) {
    s.SpellFrom = std::min(s.SpellFrom, a);
    s.SpellTo = std::max(s.SpellTo, b);
  } else if (s.SpellFrom == 0 && s.SpellTo == 0) {
    // An interval of 0..0 stands for "nothing checked yet", so the first range is taken as it is,
    // wherever it starts.
    s.SpellFrom = a;
    s.SpellTo = b;
  }
}

namespace {

// Mark fields are stored as bytes, lowest first, so reading them depends neither on alignment nor
// on the byte order of the machine. SrPut32 writes the same layout, and the two must change
// together.
int32_t SrGet32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
void SrPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The stored count is clamped to the whole records the buffer really holds: a count of 5 over room
// for 3 records gives 3. Callers can therefore index below the result without reading past the
// buffer. The stamp isn't compared here, so the marks may belong to an older generation.
int32_t SpellMarkCount(const TPar& par) {
  const TParProofingData& s = par.ProofingData();
  if (!s.SpellMarks) return 0;
  return std::clamp(s.SpellMarkCount, 0, s.SpellMarks->Count() / kSpellMarkSize);
}

// An index out of range gives a default-built mark instead of failing.
TSpellMark SpellMarkAt(const TPar& par, int32_t i) {
  TSpellMark mark;
  if (i < 0 || i >= SpellMarkCount(par)) return mark;
  const uint8_t* p = par.ProofingData().SpellMarks->Data() + static_cast<size_t>(i) * kSpellMarkSize;
  mark.Start = SrGet32(p);
  mark.End = SrGet32(p + 4);
  mark.Kind = static_cast<uint32_t>(SrGet32(p + 8));
  return mark;
}

// Adds a mark unless one with the same start and end exists. The kind isn't compared, so the first
// mark on a range keeps its kind. This matters because text can be checked again in the same
// generation, for example where background slices share a widened word.
void AddSpellMark(TPar& par, uint32_t generation, int32_t start, int32_t end, uint32_t kind) {
  CheckSpellStamp(par, generation);
  const int32_t n = SpellMarkCount(par);
  for (int32_t i = 0; i < n; ++i) {
    const TSpellMark m = SpellMarkAt(par, i);
    if (m.Start == start && m.End == end) return;
  }
  TParProofingData& s = par.ProofingData();
  if (!s.SpellMarks) s.SpellMarks = std::make_unique<TMemory>();
  // The size is set from the clamped count n, not from the old buffer size, so leftovers of an
  // older generation are cut off or overwritten. Data() is read after the resize, so the pointer
  // belongs to the resized buffer.
  s.SpellMarks->SetCount((n + 1) * kSpellMarkSize);
  uint8_t* p = s.SpellMarks->Data() + static_cast<size_t>(n) * kSpellMarkSize;
  SrPut32(p, static_cast<uint32_t>(start));
  SrPut32(p + 4, static_cast<uint32_t>(end));
  SrPut32(p + 8, kind);
  s.SpellMarkCount = n + 1;
  // These flags let a later run learn what a paragraph contains without reading its marks;
  // CheckRunStep copies them to the document when it skips a checked paragraph.
  if (kind == kSpellMarkNoPackage)
    s.HasMarksOfKind2 = 1;
  else
    s.HasMarksOfKind1 = 1;
}

// True only when the whole of a..b lies inside the interval recorded for this very generation;
// partial cover counts as unchecked.
bool IsSpellChecked(const TPar& par, uint32_t generation, int32_t a, int32_t b) {
  const TParProofingData& s = par.ProofingData();
  return s.SpellStamp == generation && s.SpellFrom <= a && b <= s.SpellTo;
}

// ---- The user interface of the runs ----

namespace {

// Returns a reference to the pointer itself, so that SetSpellRunUi can assign through it. The
// object isn't owned: whoever installs it must keep it alive until another one, or null, is set.
ISpellRunUi*& SrInstalledUi() {
  static ISpellRunUi* ui = nullptr;
  return ui;
}

}  // namespace

// With nothing installed the calls go to a plain ISpellRunUi, so callers never need to test for
// null.
ISpellRunUi& SpellRunUi() {
  static ISpellRunUi none;
  ISpellRunUi* ui = SrInstalledUi();
  return ui ? *ui : none;
}

// Hands back the former interface so that the caller can restore it later; null returns to the
// default.
ISpellRunUi* SetSpellRunUi(ISpellRunUi* ui) {
  ISpellRunUi* previous = SrInstalledUi();
  SrInstalledUi() = ui;
  return previous;
}

// The caption table is searched once, on the first call, and the index is kept. If no caption
// reads "spellcheck", the result is 0, the table's first entry.
uint8_t SpellcheckCaptionIndex() {
  static const uint8_t index = [] {
    for (int32_t i = 0; i < kCaptionCount; ++i)
      if (std::strcmp(OperationCaption(i), "spellcheck") == 0) return static_cast<uint8_t>(i);
    return uint8_t{0};
  }();
  return index;
}

// ---- Runs ----

namespace {

// Action codes given to PerformAction. The argument lists built below must match, in order and
// type, what each action expects, because the arguments are passed as bare pointers.
constexpr uint8_t kActSrCharFormat = 2;
constexpr uint8_t kActSrReplaceRange = 17;
constexpr uint8_t kActSrConvertText = 24;
constexpr uint8_t kSrConvertFontCharset = 6;
// The language code of text without language coding. Such words are counted but get no
// spellchecker, not even a forced one.
constexpr uint32_t kLanguageNone = 1024;

const char* const kSrProgressText = "Spellchecking ...";
const char* const kSrSelectionDoneDoc =
    "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this "
    "document?";
const char* const kSrSelectionDoneHf =
    "Quorvane has finished checking the current selection. Would you like to spellcheck the remainder of this "
    "header/footer?";
const char* const kSrBodyDone =
    "Quorvane has finished checking the body of this document. Would you like to spellcheck its headers and "
    "footers now?";
const char* const kSrHfDone =
    "Quorvane has finished checking the active header/footer. Would you like to spellcheck the other "
    "headers/footers of this document now?";
const char* const kSrNoLanguage =
    "No specific language coding could be found for any fragment of this document.\rPlease specify which "
    "language you wish Quorvane to use.";
// Joined to the end of the completion message, which is why it opens with line breaks of its own.
const char* const kSrCaution =
    "\r\rCaution! All text fragments with no specific language coding have been skipped over by the "
    "spellchecker.\rIf you wish Quorvane to check over such uncoded fragments of text, please select them "
    "first, then apply the appropriate language coding to them.\rLaunch spellchecking again.";

// The state of one run. It outlives a single walk: the interactive mode walks several sets of
// ranges with the same object, so that the counters and the languages already reported carry over.
struct TSpellRun {
  TSpellRun(TSpellcheckManager& m, TDoc& d, int32_t mode) : Manager(m), Doc(d), Mode(mode) {}
  TSpellcheckManager& Manager;
  TDoc& Doc;
  int32_t Mode;
  // The ranges of the current walk. Replacements move their offsets while the walk is under way,
  // so read them afresh instead of keeping copies.
  std::vector<TDocRange> Ranges;
  int32_t Current = 0;  // the range being walked
  TDocPos Pos{};
  TSpellToken Token;
  // The spellchecker of the last word looked up; null when that word had no language coding or no
  // package was found.
  TSpellchecker* Checker = nullptr;
  int32_t Changes = 0;
  // Counts misspellings only; marks for a missing package are left out.
  int32_t Marks = 0;
  int32_t Words = 0;
  int32_t NoneWords = 0;
  // Cancelled means the user gave up or the program is to close for a download, while Stopped
  // means that a search found its word. Either one ends the walk.
  bool Cancelled = false;
  bool Stopped = false;
  // Tells whether PreviousRange and PreviousText hold a word from the range being walked.
  bool HasPrevious = false;
  TDocRange PreviousRange{};
  std::string PreviousText;
  std::string Replacement;
  // Languages for which no checker was found, each listed once, including the code for uncoded
  // text. It keeps the missing-package message to one per language.
  std::vector<uint32_t> Languages;
  bool LeftWord = false;  // the run checks the word the caret has just left
  bool CloseForUpdate = false;
};

std::string SrLanguageName(uint32_t lcid) {
  if (LangManagerExists()) return LangManager().LanguageName(static_cast<int32_t>(lcid));
  return "<Another language (ID: " + std::to_string(lcid) + ")>";
}

uint32_t SrGeneration(const TSpellcheckManager& manager) { return manager.ChangeCounter; }

// The body, or the header or footer being edited: its first position and its last.
TDocRange SrBodyRange(TDoc& doc) {
  TDocRange r{};
  // The edited header or footer counts only if its paragraph numbers fit the document; otherwise
  // the main text is used.
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0 && doc.EditedLastPar >= doc.EditedFirstPar &&
      doc.EditedLastPar < doc.ParCount()) {
    r.Start = DocPosAt(doc.EditedFirstPar, 0);
    r.End = DocPosAt(doc.EditedLastPar, std::max(doc.ParLength(doc.EditedLastPar) - 1, 0));
    return r;
  }
  // The document must have at least one paragraph, or the clamp would get a lower bound above its
  // upper one; CheckDocument and BackgroundSpellcheckTick return early on an empty document. The
  // end lies at length - 1, which leaves the last character of the last paragraph outside.
  const int32_t first = std::max(doc.StoryFirstParagraph(stMain), 0);
  const int32_t last = std::clamp(doc.MainLastParagraph(), first, doc.ParCount() - 1);
  r.Start = DocPosAt(first, 0);
  r.End = DocPosAt(last, std::max(doc.ParLength(last) - 1, 0));
  return r;
}

bool SrCaretInHeaderFooter(TDoc& doc) {
  return doc.Caret.Par >= 0 && doc.Caret.Par < doc.ParCount() &&
         doc.StoryOfParagraph(doc.Caret.Par) == stHeadersFooters;
}

// The step past the offset: the next position, or the next paragraph's start at the end.
TDocPos SrAdvance(TDoc& doc, TDocPos pos) {
  // After the last paragraph this yields a paragraph number equal to ParCount(), which
  // CheckRunRanges tests before any paragraph is read.
  ++pos.Offset;
  if (pos.Offset >= doc.ParLength(pos.Par)) {
    ++pos.Par;
    pos.Offset = 0;
  }
  return pos;
}

// The range selected with the caret at its end.
void SrSelect(TDoc& doc, const TDocRange& r) {
  SetSelection(doc, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset, 0);
  doc.Caret = r.End;
}

void SrSetCaret(TDoc& doc, const TDocPos& pos) {
  SetSelection(doc, pos.Par, pos.Offset, pos.Par, pos.Offset, 0);
  doc.Caret = pos;
}

// After a replacement in one paragraph, the later offsets of that paragraph shift by delta.
void SrShift(std::vector<TDocRange>& ranges, int32_t par, int32_t from, int32_t delta) {
  // Offsets up to and including "from" stay. ReplaceCheckedWord passes the word's end minus 1, so
  // that a range ending exactly at the word grows with it: a word at 10..13 replaced by five
  // characters has from = 12 and delta = 2, so 13 becomes 15, 40 becomes 42, and 10 stays.
  for (TDocRange& r : ranges)
    for (TDocPos* p : {&r.Start, &r.End})
      if (p->Par == par && p->Offset > from) p->Offset = std::max(from, p->Offset + delta);
}

// The new text of a replacement in a font whose character set is not the language's gets the
// language's set in a second action, joined to the replacement's undo step.
void SrMatchLanguageCharset(TSpellRun& run, const TDocPos& start, int32_t length) {
  TDoc& doc = run.Doc;
  const uint32_t lcid = run.Token.Lcid;
  if (length <= 0 || lcid == 0 || lcid == kLanguageNone || start.Par < 0 || start.Par >= doc.ParCount() ||
      start.Offset + length > doc.ParLength(start.Par))
    return;
  const int32_t font = CharFormatAtOffset(doc, start.Par, start.Offset + 1)[caFont];
  // A mixed font has no single character set to compare, so the text is left as it is.
  if (font == kMixed || FontIndexInfo().CharSet(font) == LocaleCharset(lcid, true)) return;
  const TDocRange text{start, DocPosAt(start.Par, start.Offset + length)};
  const uint8_t kind = kSrConvertFontCharset;
  const uint16_t flags = 0;
  const auto target = static_cast<int32_t>(lcid);
  // The serial shows whether the action really recorded an operation. Without this test, an action
  // that changed nothing would leave the undo index on another entry, and that entry would be
  // joined by mistake.
  const uint32_t before = doc.LastOperationSerial();
  doc.CaptionOverride = SpellcheckCaptionIndex();
  doc.PerformAction(kActSrConvertText, TActionArgs().AddNil().Add(&text).Add(&kind).Add(&flags).Add(&target));
  doc.CaptionOverride = 255;
  if (doc.LastOperationSerial() != before && doc.UndoIndex >= 0 && doc.UndoIndex < doc.UndoHistory.Count())
    doc.UndoHistory.GetAs<TOperation>(doc.UndoIndex)->JoinedToPrevious = 1;
}

// Replaces the text of run.Token, which must describe the word as it now stands in the document.
// Afterwards the token has the new length, so callers take its end as the place to go on from.
void ReplaceCheckedWord(TSpellRun& run, const std::string& text) {
  TDoc& doc = run.Doc;
  const TDocRange old = run.Token.Range();
  // The action receives pointers to these copies; "old" stays untouched for the steps that follow.
  TDocPos start = old.Start;
  TDocPos end = old.End;
  std::string replacement = text;
  const uint16_t flags = 0;
  doc.CaptionOverride = SpellcheckCaptionIndex();
  doc.PerformAction(kActSrReplaceRange, TActionArgs().Add(&start).Add(&end).Add(&replacement).Add(&flags));
  doc.CaptionOverride = 255;
  // From the second change on, the replacement is joined to the one before, so that one undo takes
  // back the whole run. The first change must stay unjoined, or it would attach to whatever the
  // user did before the run; hence the count is raised only at the end.
  if (run.Changes > 0 && doc.UndoIndex >= 0 && doc.UndoIndex < doc.UndoHistory.Count())
    doc.UndoHistory.GetAs<TOperation>(doc.UndoIndex)->JoinedToPrevious = 1;
  SrMatchLanguageCharset(run, old.Start, static_cast<int32_t>(replacement.size()));
  // Replacing three characters by five gives a delta of 2. The shift has to use the old end of the
  // word, so it comes before the token's length is updated.
  const int32_t delta = static_cast<int32_t>(replacement.size()) - run.Token.Length;
  SrShift(run.Ranges, old.Start.Par, old.End.Offset - 1, delta);
  run.Token.Length = static_cast<int32_t>(replacement.size());
  ++run.Changes;
}

// Adds the word's Change All pair to the package's list for the rest of the run.
void SrAddChangeAll(TSpellchecker& checker, const std::string& word, const std::string& replacement) {
  // The word's object slot holds the index of its replacement, cast to a pointer, not a real
  // address. Replacements must therefore not be reordered or shortened while Words still refers to
  // it. A word that is already listed is pointed to the newer text, and the older text stays
  // behind unused.
  TSpellcheckLexicon& lexicon = checker.ChangeAllLexicon;
  int32_t at = 0;
  const auto index = static_cast<intptr_t>(lexicon.Replacements.Add(replacement));
  if (lexicon.Words.Find(word, at))
    lexicon.Words.PutObject(at, reinterpret_cast<void*>(index));
  else
    lexicon.Words.AddObject(word, reinterpret_cast<void*>(index));
}

// The word a Change All pair is kept under: ligatures spelled out for English and French.
std::string ChangeAllKey(const std::string& word, uint32_t lcid) {
  // The low ten bits of a language code give the primary language, so regional variants are
  // treated alike: 0x0409 and 0x0809 both give 0x09 (English), 0x040C and 0x0C0C both give 0x0C
  // (French).
  const uint32_t primary = lcid & 0x3FF;
  if (primary != 0x09 && primary != 0x0C) return word;
  const uint32_t page = WordCodePage(lcid);
  std::u16string wide = AnsiToWideInCodePage(word, page);
  // A word without ligatures is returned as it came, which spares it the trip back through the
  // code page.
  if (!ExpandLigatures(wide)) return word;
  return WideToAnsiInCodePage(wide, page);
}

// The "add to AutoCorrect" setting of Change All: the pair word -> replacement for the language.
void AddAutocorrectPair(uint32_t lcid, const std::string& word, const std::string& replacement) {
  // An empty word or replacement would make a useless pair, so nothing is stored.
  if (word.empty() || replacement.empty()) return;
  TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(lcid));
  data.SetPair(word, AnsiToWideInCodePage(replacement, WordCodePage(lcid)));
}

// The word test and, in mode 0, the dialog for one word: 0 go on, 1 changed (the run's
// replacement holds the text), 2 reported, 3 cancelled.
int32_t HandleReportedWord(TSpellRun& run, const std::string& word, const TDocRange& range, bool doubled,
                           bool testOnly) {
  // With testOnly no interface is shown and whatever isn't correct counts as misspelt, including a
  // word on the Change All list. A doubled word skips the lookup, since the caller has already
  // decided to report it, and goes straight to the dialog.
  TSpellchecker& checker = *run.Checker;
  TDoc& doc = run.Doc;
  const uint32_t lcid = run.Token.Lcid;
  uint8_t result = kWordMisspelt;
  TStringList suggestions;
  if (!doubled) {
    TPublishSpellWordScope publish(doc, range);
    TWordRange wordRange{&doc, range};
    if (testOnly) {
      // Results for a word the caret has just left are looked up with the cache argument off.
      const bool cache = !run.LeftWord;
      result = checker.CheckWord(word, &wordRange, cache, nullptr, lcid);
    } else {
      result = checker.CheckWord(word, &wordRange, false, &suggestions, lcid);
    }
    // A word that fails alone gets a second chance together with its surroundings, and may still
    // come back as correct.
    if (result == kWordMisspelt) result = checker.CheckWordInContext(doc, range, lcid, nullptr, word);
  }
  // The first suggestion becomes the replacement. The Change All branch below returns without a
  // dialog and relies on this, so CheckWord must have put the stored replacement first in the
  // list.
  run.Replacement = suggestions.GetCount() > 0 ? suggestions.Strings(0) : std::string();
  if (result == kWordCorrect) return kReportCorrect;
  if (testOnly) return kReportMisspelt;
  if (result == kWordInChangeAll) {
    SrSelect(doc, range);
    return kReportChanged;
  }
  SrSelect(doc, range);
  SpellRunUi().ScrollCaretIntoView(doc);
  if (doubled) {
    // For a doubled word the single word is the one suggestion; choosing it removes the
    // repetition.
    suggestions.Clear();
    suggestions.Add(run.Token.Text);
  }
  const TSpellDialogAnswer answer = SpellRunUi().SpellcheckDialog(doc, word, suggestions, doubled, checker);
  switch (answer.Kind) {
    case TSpellDialogAnswer::Ignore:
      return kReportCorrect;
    case TSpellDialogAnswer::IgnoreAll:
      checker.IgnoreAll(word);
      return kReportCorrect;
    case TSpellDialogAnswer::Add:
      checker.AddWordToLexicon(word, answer.Dictionary);
      return kReportCorrect;
    case TSpellDialogAnswer::ChangeAll:
      // Later occurrences are then changed without a question. The AutoCorrect pair below is a
      // separate, lasting effect that depends on the option, and it is stored under the word as
      // written, not under the key with ligatures spelled out.
      SrAddChangeAll(checker, ChangeAllKey(word, lcid), answer.Text);
      if (Options().Autocorrect.SplChkrAdds) AddAutocorrectPair(lcid, word, answer.Text);
      run.Replacement = answer.Text;
      return kReportChanged;
    case TSpellDialogAnswer::Change:
      run.Replacement = answer.Text;
      return kReportChanged;
    case TSpellDialogAnswer::Cancel:
      break;
  }
  return kReportCancelled;
}

void SrMark(TSpellRun& run, const TDocRange& r, uint32_t kind) {
  if (r.Start.Par < 0 || r.Start.Par >= run.Doc.ParCount()) return;
  // Marks belong to one paragraph, so a range that ends in a later one is cut at the end of its
  // first paragraph.
  AddSpellMark(*run.Doc.Par(r.Start.Par), SrGeneration(run.Manager), r.Start.Offset,
               r.End.Par == r.Start.Par ? r.End.Offset : run.Doc.ParLength(r.Start.Par), kind);
  if (kind == kSpellMarkMisspelt) ++run.Marks;
}

// The doubled-word test after a word that passed: the previous word of this run, or the word
// found by stepping back over blanks.
void SrDoubledWords(TSpellRun& run) {
  if (!(SpellOptionBits() & kSpellReportDoubled) || run.Cancelled || run.Mode > srNextMisspelling) return;
  TDoc& doc = run.Doc;
  const TDocRange word = run.Token.Range();
  TDocRange previous = run.PreviousRange;
  std::string previousText = run.PreviousText;
  // The remembered word can't serve if there is none or if it lies in another paragraph, so the
  // text before the word is searched instead.
  if (!run.HasPrevious || previous.End.Par != word.Start.Par) {
    const uint8_t* codes = doc.Par(word.Start.Par)->Codes.Data();
    int32_t b = word.Start.Offset;
    while (b > 0 && (codes[b - 1] == ' ' || codes[b - 1] == 12)) --b;
    // No blank before the word, or nothing but blanks back to the paragraph's start, means there
    // is no earlier word to compare.
    if (b == word.Start.Offset || b == 0) return;
    // In "the the" the second word starts at 4, b steps back to 3, and the token found at offset 2
    // covers 0..3. Its end equals b, so it is the direct neighbour; a token that ends elsewhere,
    // or an address, is rejected.
    const TSpellToken t = GetSpellWordAt(run.Manager, doc, DocPosAt(word.Start.Par, b - 1));
    if (t.Length == 0 || t.Address || t.Pos.Offset + t.Length != b) return;
    previous = t.Range();
    previousText = GetWordText(doc, previous, t.Lcid);
  }
  std::string text;
  const std::string wordText = GetWordText(doc, word, run.Token.Lcid);
  if (!DoubledWordText(doc, previous, word, text, wordText, previousText)) return;
  const TDocRange both{previous.Start, word.End};
  TSpellchecker& checker = *run.Checker;
  // Some repetitions are proper text: if the lexicon or the context test accepts the pair as a
  // whole, it isn't reported.
  if (checker.FindWord(text, nullptr, nullptr, run.Token.Lcid) == kWordCorrect ||
      checker.CheckWordInContext(doc, both, run.Token.Lcid, nullptr, text) == kWordCorrect)
    return;
  if (run.Mode == srNextMisspelling) {
    SrSetCaret(doc, both.End);
    run.Stopped = true;
    return;
  }
  if (run.Mode == srBackground || run.Mode == srRange) {
    SrMark(run, both, kSpellMarkMisspelt);
    return;
  }
  // Mode 0: a doubled text in the Change All list is replaced directly, else the dialog.
  int32_t at = 0;
  int32_t result = kReportChanged;
  if (checker.ChangeAllLexicon.Words.Find(text, at)) {
    // The Change All entry shows that the user has already decided about this pair, so the second
    // word alone replaces both without a dialog.
    run.Replacement = wordText;
  } else {
    SrSelect(doc, both);
    result = HandleReportedWord(run, text, both, true, false);
  }
  if (result == kReportCancelled) {
    run.Cancelled = true;
  } else if (result == kReportChanged) {
    // The token is widened over both words and the gap between them, because ReplaceCheckedWord
    // overwrites exactly the token. "the the" at 0..7 becomes a token of length 7 and is replaced
    // by "the".
    run.Token.Pos = both.Start;
    run.Token.Length = both.End.Offset - both.Start.Offset;
    ReplaceCheckedWord(run, run.Replacement);
    run.Pos = run.Token.Range().End;
  }
}

// A word that the language's AutoCorrect ordinal rule handles ("21st") is no misspelling.
bool SrOrdinal(const std::string& word, uint32_t lcid) {
  return FindOrdinalSuffix(AutocorrectManager().GetLangOptions(static_cast<int32_t>(lcid)), word).Length > 0;
}

// Handles one word or one gap at run.Pos. Each path has to move run.Pos forward or set Cancelled
// or Stopped, since the loop in CheckRunRanges would otherwise never end.
void CheckRunStep(TSpellRun& run) {
  TDoc& doc = run.Doc;
  TPar& par = *doc.Par(run.Pos.Par);
  const int32_t length = doc.ParLength(run.Pos.Par);
  const uint32_t generation = SrGeneration(run.Manager);
  if (run.Mode == srInteractive)
    if (IEditShell* shell = EditShell()) shell->SetProgress(run.Pos.Par);
  // Marking runs pass over the rest of a paragraph that was already checked in this generation.
  // The word the caret has just left is exempt: it has to be looked at even inside a checked part.
  if ((run.Mode == srBackground || run.Mode == srRange) && !run.LeftWord &&
      IsSpellChecked(par, generation, run.Pos.Offset, length - 1)) {
    if (par.ProofingData().SpellTo < length - 1 && par.ProofingData().SpellTo > run.Pos.Offset) {
      run.Pos.Offset = par.ProofingData().SpellTo;
    } else {
      run.Pos = DocPosAt(run.Pos.Par + 1, 0);
    }
    // The skipped paragraph's earlier findings still count towards the document's state; without
    // this, a pass over checked text would end as if it had found nothing.
    if (!run.Manager.ForcedChecker) {
      if (par.ProofingData().HasMarksOfKind1) doc.SpellProgress[0] = 1;
      if (par.ProofingData().HasMarksOfKind2) doc.SpellProgress[1] = 1;
    }
    return;
  }
  TSpellToken token = GetSpellWordAt(run.Manager, doc, run.Pos);
  if (token.Length == 0) {
    run.Pos = SrAdvance(doc, run.Pos);
    return;
  }
  // The position lies inside a word that began earlier, or the token belongs to another paragraph.
  // Such a word isn't checked, which is why ranges are widened to word bounds before a walk. If
  // the token's end isn't ahead, a single step keeps the walk moving.
  if (token.Pos.Par != run.Pos.Par || token.Pos.Offset < run.Pos.Offset) {
    const TDocPos end = token.Range().End;
    run.Pos = CompareDocPos(end, run.Pos) > 0 ? end : SrAdvance(doc, run.Pos);
    return;
  }
  run.Token = token;
  const TDocRange range = token.Range();
  // Addresses are passed over before the word counters, so they don't affect the test for a wholly
  // uncoded text.
  if (token.Address) {
    run.Pos = range.End;
    return;
  }
  ++run.Words;
  TSpellchecker* checker = nullptr;
  if (token.Lcid == kLanguageNone) {
    ++run.NoneWords;
  } else {
    checker = run.Manager.ForcedChecker ? run.Manager.ForcedChecker
                                        : run.Manager.FindSpellchecker(token.Lcid, true);
  }
  run.Checker = checker;
  if (!checker) {
    run.Pos = range.End;
    // Looked up before the language is added at the end of this block, so that the first word of a
    // language still counts as unknown and triggers the message.
    const bool known = std::find(run.Languages.begin(), run.Languages.end(), token.Lcid) != run.Languages.end();
    if (run.Mode == srBackground || run.Mode == srRange) {
      // Uncoded words get no mark of their own: the range is recorded as checked and the paragraph
      // only remembers that it has such text.
      if (token.Lcid == kLanguageNone) {
        MarkSpellRange(par, generation, range.Start.Offset, range.End.Offset);
        par.ProofingData().HasMarksOfKind2 = 1;
      } else {
        SrMark(run, range, kSpellMarkNoPackage);
      }
    } else if (run.Mode == srNextNoPackage) {
      // Here the caret goes to the start of the word, while a misspelling puts it at the end.
      SrSetCaret(doc, range.Start);
      run.Stopped = true;
    } else if (run.Mode == srInteractive && token.Lcid != kLanguageNone && !known) {
      SrSelect(doc, range);
      SpellRunUi().ScrollCaretIntoView(doc);
      TSpellcheckGlobals& globals = SpellcheckGlobals();
      // When everything in the download queue has been offered, a plain warning is all that is
      // left. An accepted offer ends the run, but the window is closed later, in SrRunOnce, after
      // the run has cleaned up.
      if (globals.DownloadOffered >= static_cast<int32_t>(globals.DownloadQueue.size())) {
        ShowWarning("No spellchecker is installed for language " + SrLanguageName(token.Lcid) + ".");
      } else if (SpellRunUi().OfferDownload(token.Lcid)) {
        run.Cancelled = true;
        run.CloseForUpdate = true;
      }
    }
    if (!known) run.Languages.push_back(token.Lcid);
    return;
  }
  const std::string text = GetWordText(doc, range, token.Lcid);
  if (text.empty()) {
    run.Pos = range.End;
    return;
  }
  {
    TDocRun wordRun{};
    wordRun.Pos = range.Start;
    wordRun.Length = token.Length;
    if (doc.IsNumberBeforePunctuation(wordRun, text)) {
      run.Pos = range.End;
      return;
    }
  }
  // A word still waiting for its own check is left alone, unless this run is that check.
  const bool pending = doc.HasPendingWord && doc.PendingWord.Par == range.Start.Par &&
                       doc.PendingWord.Offset == range.Start.Offset && !run.LeftWord;
  // The word holding the caret while the document looks at the word being typed.
  const bool typing = doc.Flag(efTypingWord) && doc.Caret.Par == range.Start.Par &&
                      doc.Caret.Offset >= range.Start.Offset && doc.Caret.Offset <= range.End.Offset;
  if (pending || typing || SrOrdinal(text, token.Lcid)) {
    run.Pos = range.End;
    return;
  }
  const bool testOnly = run.Mode != srInteractive;
  const int32_t result = HandleReportedWord(run, text, range, false, testOnly);
  switch (result) {
    case kReportCorrect:
      run.Pos = range.End;
      break;
    case kReportChanged:
      ReplaceCheckedWord(run, run.Replacement);
      // The end is read from the token after the replacement, so the new text isn't checked again.
      run.Pos = run.Token.Range().End;
      break;
    case kReportMisspelt:
      run.Pos = range.End;
      if (run.Mode == srNextMisspelling) {
        // An earlier search leaves the caret at the end of the word it found. Skipping a
        // misspelling that ends there lets a repeated search move on to the next one.
        if (!(range.End.Par == doc.Caret.Par && range.End.Offset == doc.Caret.Offset)) {
          SrSetCaret(doc, range.End);
          run.Stopped = true;
        }
      } else if (run.Mode == srBackground || run.Mode == srRange) {
        SrMark(run, range, kSpellMarkMisspelt);
      }
      break;
    default:
      run.Cancelled = true;
      return;
  }
  // The repetition test runs only for a word that passed by itself; a misspelt or replaced word
  // isn't reported twice.
  if (result == kReportCorrect && !run.Stopped) SrDoubledWords(run);
  run.HasPrevious = true;
  // Range and text are read again from the token, so after a replacement the next word is compared
  // with what now stands in the document.
  run.PreviousRange = run.Token.Range();
  run.PreviousText = GetWordText(doc, run.PreviousRange, token.Lcid);
}

void CheckRunRanges(TSpellRun& run, bool progress) {
  TDoc& doc = run.Doc;
  // Progress starts only with the first walk of an interactive run; the further walks pass false,
  // and SrInteractive ends it once for all of them.
  if (progress && run.Mode == srInteractive)
    if (IEditShell* shell = EditShell()) shell->BeginProgress(kSrProgressText, doc.ParCount());
  for (run.Current = 0; run.Current < static_cast<int32_t>(run.Ranges.size()); ++run.Current) {
    run.Pos = run.Ranges[static_cast<size_t>(run.Current)].Start;
    // The last word of one range is no neighbour of the first word of the next, so it must not
    // take part in the doubled-word test.
    run.HasPrevious = false;
    while (!run.Cancelled && !run.Stopped) {
      // The range is fetched again on each turn because a replacement in the last step may have
      // moved its end. The paragraph number is tested first, since CheckRunStep reads the
      // paragraph without a test of its own.
      const TDocRange& r = run.Ranges[static_cast<size_t>(run.Current)];
      if (run.Pos.Par >= doc.ParCount() || CompareDocPos(run.Pos, r.End) >= 0) break;
      CheckRunStep(run);
    }
    if (run.Cancelled || run.Stopped) break;
  }
}

// The ranges' paragraphs record the checked parts.
void SrRecordChecked(TSpellRun& run) {
  TDoc& doc = run.Doc;
  const uint32_t generation = SrGeneration(run.Manager);
  for (const TDocRange& r : run.Ranges)
    for (int32_t p = std::max(r.Start.Par, 0); p <= r.End.Par && p < doc.ParCount(); ++p) {
      // A range from paragraph 2, offset 5, to paragraph 4, offset 7, records 5 to the end in
      // paragraph 2, the whole of paragraph 3, and 0..7 in paragraph 4.
      const int32_t a = p == r.Start.Par ? r.Start.Offset : 0;
      const int32_t b = p == r.End.Par ? r.End.Offset : doc.ParLength(p);
      MarkSpellRange(*doc.Par(p), generation, a, b);
    }
}

void SrFinishMarking(TSpellRun& run) {
  // The progress flags are only set here, never cleared, so findings add up over the slices of a
  // background pass.
  if (run.Marks > 0) {
    run.Doc.SpellProgress[0] = 1;
    run.Manager.SpellingChanged = true;
  }
  // The language list may also hold the code for uncoded text; that case is covered by NoneWords,
  // so it is left out of this test.
  const bool unknown = std::any_of(run.Languages.begin(), run.Languages.end(),
                                   [](uint32_t l) { return l != kLanguageNone; });
  if (unknown || run.NoneWords > 0) run.Doc.SpellProgress[1] = 1;
  SrRecordChecked(run);
}

// A walk of more ranges with the same run (wrap-around, the rest of the story, headers).
void SrWalk(TSpellRun& run, std::vector<TDocRange> ranges) {
  // Empty ranges go first: widening could turn an empty range that touches a word into that whole
  // word.
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                              [](const TDocRange& r) { return CompareDocPos(r.Start, r.End) >= 0; }),
               ranges.end());
  if (ranges.empty()) return;
  WidenToWordBounds(run.Manager, run.Doc, ranges);
  run.Ranges = std::move(ranges);
  CheckRunRanges(run, false);
}

// The busy marks and the run depth for the duration of a run.
class TSrBusyScope {
 public:
  // Runs can nest, so only the outermost one switches the busy state on and off. The destructor
  // does the second half, which covers every early return.
  explicit TSrBusyScope(TSpellcheckManager& manager) : manager_(manager) {
    if (manager_.RunDepth++ == 0) SpellRunUi().SetBusy(true);
  }
  ~TSrBusyScope() {
    if (--manager_.RunDepth == 0) SpellRunUi().SetBusy(false);
  }
  TSrBusyScope(const TSrBusyScope&) = delete;
  TSrBusyScope& operator=(const TSrBusyScope&) = delete;

 private:
  TSpellcheckManager& manager_;
};

// Both lists are emptied together, because the words hold indexes into the replacements.
void SrEmptyChangeAll(TSpellcheckManager& manager) {
  for (auto& package : manager.Packages) {
    package->ChangeAllLexicon.Words.Clear();
    package->ChangeAllLexicon.Replacements.Clear();
  }
}

// Checks the selection, or the text from the caret to the end and then from the start back to the
// caret; after that it offers the rest of the story and the headers and footers. Returns the
// number of changes, or -1 when the user has given uncoded text a language and the run has to
// start over.
int32_t SrInteractive(TSpellRun& run) {
  TDoc& doc = run.Doc;
  ISpellRunUi& ui = SpellRunUi();
  const TDocRange body = SrBodyRange(doc);
  const bool selection = doc.HasSelection();
  std::vector<TDocRange> selected;
  if (selection) {
    for (int32_t i = 0; i < doc.Selection->Count(); ++i) selected.push_back(doc.Selection->Range(i));
  }
  // Kept before the walk, because the dialog steps move the caret and the selection.
  const TDocPos begin = selection ? selected.front().Start : doc.Caret;
  std::vector<TDocRange> ranges = selection ? selected : std::vector<TDocRange>{{doc.Caret, body.End}};
  WidenToWordBounds(run.Manager, doc, ranges);
  run.Ranges = ranges;
  CheckRunRanges(run, true);
  if (!selection && !run.Cancelled) SrWalk(run, {{body.Start, begin}});
  const bool single = ui.SingleWordMode();
  const bool inHeaderFooter = SrCaretInHeaderFooter(doc);
  if (selection && !run.Cancelled && !single) {
    TDocRange bounds{selected.front().Start, selected.back().End};
    std::vector<TDocRange> rest;
    // The remainder is what lies before and after the selection, at most two ranges. If the
    // selection covers the whole story, both are missing and the question isn't asked.
    if (CompareDocPos(body.Start, bounds.Start) < 0) rest.push_back({body.Start, bounds.Start});
    if (CompareDocPos(bounds.End, body.End) < 0) rest.push_back({bounds.End, body.End});
    if (!rest.empty() &&
        ShowOptionalMessage(inHeaderFooter ? kSrSelectionDoneHf : kSrSelectionDoneDoc, mkConfirmation,
                            inHeaderFooter ? 29 : 14) == mrYes)
      SrWalk(run, rest);
  }
  const int32_t hfFirst = doc.StoryFirstParagraph(stHeadersFooters);
  const int32_t hfLast = doc.StoryLastParagraph(stHeadersFooters);
  const bool hasHeaders = doc.StoryCounts[stHeadersFooters] > 0 && hfFirst >= 0 && hfLast >= hfFirst &&
                          hfLast < doc.ParCount();
  if (!run.Cancelled && !single && hasHeaders &&
      ShowOptionalMessage(inHeaderFooter ? kSrHfDone : kSrBodyDone, mkConfirmation, inHeaderFooter ? 31 : 30) ==
          mrYes) {
    std::vector<TDocRange> headers;
    for (int32_t p = hfFirst; p <= hfLast; ++p) {
      // The header or footer being edited was the "body" of this run, so its paragraphs aren't
      // walked a second time.
      if (inHeaderFooter && p >= body.Start.Par && p <= body.End.Par) continue;
      headers.push_back({DocPosAt(p, 0), DocPosAt(p, std::max(doc.ParLength(p) - 1, 0))});
    }
    SrWalk(run, headers);
  }
  if (IEditShell* shell = EditShell()) shell->EndProgress(false);
  // Change All holds for one run only. This is also reached after a cancel, so no pair carries
  // over into the next run.
  SrEmptyChangeAll(run.Manager);
  if (!run.Cancelled && !single) {
    // Every word counted lacked a language code, so nothing was really checked. Rather than report
    // completion, the run asks for a language.
    if (run.Words > 0 && run.NoneWords == run.Words) {
      ShowInformation(kSrNoLanguage);
      uint32_t lcid = 0;
      if (ui.ChooseLanguage("Language", lcid)) {
        // Starting from an all-mixed format leaves the language as the one attribute with a
        // definite value.
        TCharFormat format = MixedCharFormat();
        format[caLanguage] = static_cast<int32_t>(lcid);
        const uint8_t flags = 0;
        TDocRange all = selection ? TDocRange{selected.front().Start, selected.back().End} : body;
        doc.PerformAction(kActSrCharFormat, TActionArgs().AddNil().Add(&all).Add(&format).Add(&flags));
        return -1;  // restart
      }
    } else {
      if (selection && CompareDocPos(selected.front().Start, body.Start) >= 0 &&
          CompareDocPos(selected.back().End, body.End) <= 0)
        SrSelect(doc, {selected.front().Start, selected.back().End});
      ui.ScrollCaretIntoView(doc);
      ShowOptionalMessage("Spellchecking complete.\r" + std::to_string(run.Changes) + " change(s) made." +
                              (run.NoneWords > 0 ? kSrCaution : ""),
                          mkInformation, 48);
    }
  }
  ui.ScrollCaretIntoView(doc);
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
  return run.Changes;
}

// Mode 1: slices of 32 characters from the background position while the tick budget lasts.
int32_t SrBackground(TSpellRun& run, uint32_t startTick) {
  TDoc& doc = run.Doc;
  const TDocRange body = SrBodyRange(doc);
  // Adds up the slices, because run.Marks starts again at 0 for each of them.
  int32_t marks = 0;
  // The loop tests the time after a slice, so each call checks at least one slice and the pass
  // moves on even when the budget is already spent.
  do {
    TDocPos pos = DocPosAt(doc.SpellRestartPar, doc.SpellRestartPos);
    if (CompareDocPos(pos, body.Start) < 0) pos = body.Start;
    // At or past the end, the restart position is set to the body's end, which
    // BackgroundSpellcheckTick reads as a finished pass.
    if (pos.Par >= doc.ParCount() || CompareDocPos(pos, body.End) >= 0) {
      doc.SpellRestartPar = body.End.Par;
      doc.SpellRestartPos = body.End.Offset;
      break;
    }
    TDocPos end = pos;
    // Counts characters across paragraphs. From the start of a paragraph of 20 characters, a slice
    // of 32 takes those 20, moves to the next paragraph and ends at offset 12 there, if that
    // paragraph is longer than 12.
    int32_t left = kSpellSliceChars;
    while (left > 0 && CompareDocPos(end, body.End) < 0) {
      const int32_t length = doc.ParLength(end.Par);
      const int32_t step = std::min(left, length - end.Offset);
      end.Offset += step;
      left -= step;
      if (end.Offset >= length) {
        if (end.Par >= body.End.Par) break;
        end = DocPosAt(end.Par + 1, 0);
      }
    }
    if (CompareDocPos(end, body.End) > 0) end = body.End;
    // The restart position is the unwidened end. If it falls inside a word, both slices are
    // widened to that whole word, and AddSpellMark drops the second, identical mark.
    doc.SpellRestartPar = end.Par;
    doc.SpellRestartPos = end.Offset;
    std::vector<TDocRange> ranges{{pos, end}};
    WidenToWordBounds(run.Manager, doc, ranges);
    run.Ranges = ranges;
    // SrFinishMarking judges a single slice by these values, so they must not carry over from the
    // one before.
    run.Marks = 0;
    run.Languages.clear();
    run.NoneWords = 0;
    CheckRunRanges(run, false);
    SrFinishMarking(run);
    marks += run.Marks;
  } while (CurrentTickCount() - startTick <= kSpellTickBudgetMs &&
           CompareDocPos(DocPosAt(doc.SpellRestartPar, doc.SpellRestartPos), body.End) < 0);
  return marks;
}

int32_t SrRunOnce(TSpellcheckManager& manager, TDoc& doc, int32_t mode, const TDocRange* range,
                  const std::string& replacement) {
  TSpellRun run(manager, doc, mode);
  run.LeftWord = doc.Flag(efCheckingPendingWord);
  if (mode == srReplace) {
    // The word is the selected one (the spelling pop-up selects the word it was opened on),
    // else the word at the caret.
    TDocPos at = doc.Caret;
    if (doc.HasSelection()) at = doc.Selection->Range(0).Start;
    const TSpellToken token = GetSpellWordAt(manager, doc, at);
    // With no word at the position there is nothing to replace.
    if (token.Length == 0) return 0;
    run.Token = token;
    // The run is new and its change count is 0, so this replacement stays an undo step of its own.
    ReplaceCheckedWord(run, replacement);
    return run.Changes;
  }
  TSrBusyScope busy(manager);
  const uint32_t startTick = CurrentTickCount();
  int32_t result = 0;
  switch (mode) {
    case srInteractive: {
      // The document is marked as worked on by a spellcheck run while the dialog and the
      // questions are up, so that timer work leaves it alone.
      TFlagScope working(doc);
      working.On(dfSpellSlice);
      result = SrInteractive(run);
      break;
    }
    case srBackground:
      result = SrBackground(run, startTick);
      break;
    case srRange: {
      // This mode needs a range from the caller; without one it does nothing.
      if (!range) return 0;
      std::vector<TDocRange> ranges{*range};
      WidenToWordBounds(manager, doc, ranges);
      run.Ranges = ranges;
      CheckRunRanges(run, false);
      SrFinishMarking(run);
      result = run.Marks;
      break;
    }
    case srNextMisspelling:
    case srNextNoPackage: {
      const TDocRange body = SrBodyRange(doc);
      TDocPos start = doc.Caret;
      const TSpellToken at = GetSpellWordAt(manager, doc, start);
      // A walk skips a word that began before its start, so the start is moved back to the
      // beginning of the word at the caret.
      if (at.Length > 0 && at.Pos.Par == start.Par && at.Pos.Offset < start.Offset) start = at.Pos;
      run.Ranges = {{start, body.End}};
      CheckRunRanges(run, false);
      if (!run.Stopped && !run.Cancelled) {
        // Wraps around: the second walk covers the text before the starting word, and only if the
        // first found nothing.
        run.Ranges = {{body.Start, start}};
        CheckRunRanges(run, false);
      }
      result = run.Stopped ? 1 : 0;
      break;
    }
    default:
      return 0;
  }
  // The word the caret has just left is collected when the run changed nothing.
  if (run.LeftWord && run.Changes == 0 && run.Checker && doc.PendingWordLength > 0) {
    TDocRange word{doc.PendingWord, doc.PendingWord};
    word.End.Offset += doc.PendingWordLength;
    CollectTypedWords(manager, doc, word, *run.Checker);
  }
  // Comes last, after the progress display and the Change All lists have been dealt with.
  if (run.CloseForUpdate) SpellRunUi().CloseMainWindow();
  return result;
}

}  // namespace

// The default answer when no interface overrides it. Without a host to download from, it only
// warns and returns false, and the run goes on; true makes the run cancel and close the main
// window.
bool ISpellRunUi::OfferDownload(uint32_t lcid) {
  if (SpellOfferHooks().Host.empty()) {
    ShowWarning("No spellchecker is installed for language " + SrLanguageName(lcid) + ".");
    return false;
  }
  return OfferSpellcheckerDownload();
}

// Stretches each range so that it cuts no word in two, then sorts and merges them. In "Hello
// world" the range 3..8 becomes 0..11. Ranges with paragraph numbers outside the document are not
// widened.
void WidenToWordBounds(TSpellcheckManager& manager, TDoc& doc, std::vector<TDocRange>& ranges) {
  for (TDocRange& r : ranges) {
    if (r.Start.Par < 0 || r.Start.Par >= doc.ParCount() || r.End.Par < 0 || r.End.Par >= doc.ParCount()) continue;
    const TSpellToken first = GetSpellWordAt(manager, doc, r.Start);
    if (first.Length > 0 && first.Pos.Par == r.Start.Par && first.Pos.Offset < r.Start.Offset)
      r.Start.Offset = first.Pos.Offset;
    // The end is exclusive, so the word is looked up one character before it; a range that ends
    // just after a blank doesn't pull in the next word.
    if (r.End.Offset > 0) {
      const TSpellToken last = GetSpellWordAt(manager, doc, DocPosAt(r.End.Par, r.End.Offset - 1));
      if (last.Length > 0 && last.Pos.Par == r.End.Par && last.Pos.Offset + last.Length > r.End.Offset)
        r.End.Offset = last.Pos.Offset + last.Length;
    }
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const TDocRange& a, const TDocRange& b) { return CompareDocPos(a.Start, b.Start) < 0; });
  std::vector<TDocRange> merged;
  for (const TDocRange& r : ranges) {
    // Two ranges may have been widened to the same word. Joining ranges that overlap or touch
    // keeps that word from being checked twice.
    if (!merged.empty() && CompareDocPos(r.Start, merged.back().End) <= 0) {
      if (CompareDocPos(r.End, merged.back().End) > 0) merged.back().End = r.End;
      continue;
    }
    merged.push_back(r);
  }
  // Empty ranges are dropped only when there are several, so a single empty range stays in the
  // list.
  if (merged.size() > 1)
    merged.erase(std::remove_if(merged.begin(), merged.end(), [](const TDocRange& r) { return DocRangeIsEmpty(r); }),
                 merged.end());
  ranges = std::move(merged);
}

int32_t CheckDocument(TSpellcheckManager& manager, TDoc& doc, int32_t mode, const TDocRange* range,
                      const std::string& replacement) {
  if (doc.ParCount() == 0) return 0;
  int32_t result = SrRunOnce(manager, doc, mode, range, replacement);
  // A language chosen for uncoded text starts the run again.
  for (int restarts = 0; result < 0 && restarts < 2; ++restarts) result = SrRunOnce(manager, doc, mode, range, replacement);
  return std::max(result, 0);
}

// Returns true only on the call that completes the pass; while text remains, or when no pass is
// running, it returns false.
bool BackgroundSpellcheckTick(TSpellcheckManager& manager, TDoc& doc) {
  if (doc.SpellCheckState != kDocSpellRunning || doc.ParCount() == 0) return false;
  CheckDocument(manager, doc, srBackground);
  const TDocRange body = SrBodyRange(doc);
  if (CompareDocPos(DocPosAt(doc.SpellRestartPar, doc.SpellRestartPos), body.End) < 0) return false;
  // A misspelling outranks a missing package, and the text counts as clean only if neither was
  // found.
  doc.SpellCheckState = doc.SpellProgress[0] ? kDocSpellMisspelt
                        : doc.SpellProgress[1] ? kDocSpellNoPackage
                                               : kDocSpellClean;
  return true;
}

bool ShowNextMisspelling(TSpellcheckManager& manager, TDoc& doc) {
  ISpellRunUi& ui = SpellRunUi();
  if (!ui.ApplicationActive()) return false;
  // The word just left is dealt with before the state is read, so that its result can still count.
  doc.SpellcheckLeftWord(false);
  bool lookMisspelt = false;
  switch (doc.SpellCheckState) {
    case kDocSpellMisspelt:
      lookMisspelt = true;
      break;
    case kDocSpellRunning:
      // While the background pass is still running, a search makes sense only if it has already
      // come across a misspelling.
      if (!doc.SpellProgress[0]) return false;
      lookMisspelt = true;
      break;
    case kDocSpellNoPackage:
      break;
    case kDocSpellNotStarted:
      // No check has begun yet: the document is told of a content change, and this call gives up
      // without a search.
      doc.NotifyContentChanged();
      return false;
    default:
      return false;
  }
  CheckDocument(manager, doc, lookMisspelt ? srNextMisspelling : srNextNoPackage);
  // The return value of the search isn't used. The word now at the caret decides, and the pop-up
  // opens only if its state fits what was searched for.
  ExamineCaretWord(manager, doc);
  const TMisspeltWordAtCaretPos& state = CaretWordState();
  if (state.Text.empty() || !(lookMisspelt ? state.Misspelt : state.NoSpellchecker)) return false;
  ui.OpenSpellingPopup(doc);
  return true;
}

}  // namespace qv
