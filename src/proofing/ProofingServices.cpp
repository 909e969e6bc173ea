/*
 * Connects the document code to the proofing code through interface objects that InstallProofing
 * registers and UninstallProofing takes back. The adapters hold little state of their own: they
 * convert language numbers and text between wide characters and the language's code page, then
 * pass the call to the spellcheck, hyphenation or autocorrect manager. Where a call can do without
 * the spellcheck manager, it asks first whether one exists. Spelling marks are valid only while a
 * paragraph's stamp equals Generation(), and the methods that report marks depend on that
 * comparison.
 */
#include "proofing/ProofingServices.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "document/editing/EditServices.h"
#include "document/editing/SmartSpacing.h"
#include "document/model/Proofing.h"
#include "document/structure/CharFormats.h"
#include "document/model/TextOptions.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/HyphEngine.h"
#include "proofing/OverusedLangData.h"
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckOffer.h"
#include "proofing/WordCompletion.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/WordTest.h"

namespace qv {
namespace {

// Text marked as not to be proofed.
constexpr int32_t kDetectNoProofLanguage = 1024;

// Bit 2 of the French flags: capital letters carry no accents.
constexpr uint32_t kFrenchUnaccentedCapitals = 0x04;

// Reads the options on each call, so a changed setting takes effect without registering anew.
class TProofingTextOptions : public ITextOptions {
 public:
  bool TreatUrlsAsWords() const override { return Options().Edit.TreatURLsAsWords; }
  bool DiscreteVerticalScroll() const override { return Options().Edit.DiscrVerScroll; }
  int32_t XESort() const override { return Options().Internal.XESort; }
  bool IsKnownFileExtension(const std::string& extension) const override {
    const std::vector<std::string>& exts = OptionsHolder().Data().AutocorrectFileExts;
    // Compared without regard to case, by going through the list.
    return std::any_of(exts.begin(), exts.end(),
                       [&](const std::string& e) { return CompareTextFolded(e, extension) == 0; });
  }
  bool IsAbbreviation(uint32_t language, const std::string& word) const override {
    int32_t index = 0;
    // Find demands a place for the index, but only its answer matters here.
    return AutocorrectManager().GetLangOptions(static_cast<int32_t>(language)).CapSentExceptions.Find(word, index);
  }
};

// Narrows the autocorrect manager to the interface the document code knows; the data stays with
// the manager.
class TProofingAutocorrectLangs : public IAutocorrectLangs {
 public:
  const IAutocorrectLangData& GetLangOptions(int32_t language) override {
    return AutocorrectManager().GetLangOptions(language);
  }
};

// Hyphenation answers from the hyphenation manager; the spellchecker answers which
// languages it serves.
class TProofingService : public TNoProofing {
 public:
  bool HasHyphenationData(int32_t language) override { return HyphManager().GetLangData(language).HasData(); }
  // Any language may have the module's patterns or the user's own.
  bool MayHaveHyphenationData() override { return true; }
  void Hyphenate(int32_t language, const std::string& word, std::vector<int32_t>& positions) override {
    HyphManager().GetLangData(language).Hyphenate(word, positions);
  }
  std::vector<int32_t> InstalledSpellcheckerLanguages() override {
    std::vector<int32_t> out;
    for (uint32_t language : SpellcheckManager().InstalledLanguages()) out.push_back(static_cast<int32_t>(language));
    return out;
  }
  bool HasSpellchecker(int32_t language) override {
    return SpellcheckManager().HasSpellchecker(static_cast<uint32_t>(language));
  }
  bool IsApostropheWordBreakLanguage(int32_t language) override {
    // The qv:: prefix is needed here and in the methods like it: without it the name would find
    // this member itself.
    return qv::IsApostropheWordBreakLanguage(static_cast<uint32_t>(language));
  }
  bool IsApostropheChar(int32_t language, char16_t c) override {
    // The character counts only if it becomes exactly one byte in the language's code page. A
    // question mark is refused because the conversion puts it in place of characters the page
    // lacks, which would pass for a real match.
    const std::string b = WideToAnsiInCodePage(std::u16string(1, c), WordCodePage(static_cast<uint32_t>(language)));
    return b.size() == 1 && b[0] != '?' && qv::IsApostropheChar(static_cast<uint8_t>(b[0]), static_cast<uint32_t>(language));
  }
  // English "'tis" and the like: a word whose form with its leading apostrophes the
  // language's lexicons accept keeps them.
  bool KeepsLeadingApostrophes(int32_t language, const std::u16string& word) override {
    TSpellchecker* checker = SpellcheckManager().FindSpellchecker(static_cast<uint32_t>(language), true);
    // Without a spellchecker nothing can vouch for the word, so its apostrophes are not kept.
    if (!checker) return false;
    const auto lcid = static_cast<uint32_t>(language);
    return checker->CheckWord(WideToAnsiInCodePage(word, WordCodePage(lcid)), nullptr, true, nullptr, lcid) ==
           kWordCorrect;
  }
  std::u16string NormalizeWordForLexicon(int32_t language, const std::u16string& word, int32_t& length) override {
    const auto lcid = static_cast<uint32_t>(language);
    const uint32_t page = WordCodePage(lcid);
    std::string text = WideToAnsiInCodePage(word, page);
    const size_t before = text.size();
    std::string cut = text;
    // Normalized twice, once with the ending cut and once without, because only the difference
    // shows how much the ending took. If "dog's" gives "dog" and "dog's", 2 is dropped from 5 and
    // length becomes 3.
    qv::NormalizeWordForLexicon(cut, lcid, true);
    // The positions the result stands for: the word less the ending that was cut.
    std::string uncut = text;
    qv::NormalizeWordForLexicon(uncut, lcid, false);
    const int32_t dropped = static_cast<int32_t>(uncut.size() >= cut.size() ? uncut.size() - cut.size() : 0);
    // The smaller of the two sizes is used because a character can take two bytes in some code
    // pages, while length is meant in positions of the wide word. It does not go below zero.
    length = std::max(0, static_cast<int32_t>(std::min(before, word.size())) - dropped);
    return AnsiToWideInCodePage(cut, page);
  }
  void CompletionChosen(const std::string& candidate) override {
    // Does nothing while there is no manager, as no completion can be credited then.
    if (SpellcheckManagerExists()) CompletionAccepted(SpellcheckManager(), candidate);
  }
  void CompletionInserted(TDoc& doc, const TDocRange& inserted) override {
    if (SpellcheckManagerExists()) qv::CompletionInserted(SpellcheckManager(), doc, inserted);
  }
  bool RefreshCompletionCandidates(TDoc& doc, std::vector<std::string>& candidates) override {
    return qv::RefreshCompletionCandidates(SpellcheckManager(), doc, candidates);
  }
  // Answers from the list kept by PrepareOverusedWords and loads nothing itself.
  bool OverusedWordsReady(int32_t primaryLanguage) override {
    return std::find(overusedReady_.begin(), overusedReady_.end(), primaryLanguage) != overusedReady_.end();
  }
  void PrepareOverusedWords(int32_t primaryLanguage) override {
    // Fetched for its effect of having the data at hand; the language is noted as ready only after
    // that, and only once.
    GetOverusedWordsData(static_cast<uint32_t>(primaryLanguage));
    if (!OverusedWordsReady(primaryLanguage)) overusedReady_.push_back(primaryLanguage);
  }
  bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                            int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) override {
    // Set before anything else, so a caller finds no choice made when there are no dialogs or the
    // user gives none.
    chosen = -1;
    IProofingDialogs* dialogs = ProofingDialogs();
    return dialogs && dialogs->AskManualHyphenation(word, language, suggested, chosen, trailingFixed, leadingFixed);
  }
  bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) override {
    IProofingDialogs* dialogs = ProofingDialogs();
    // Without dialogs this succeeds and leaves the caller's two layouts as they were, unlike the
    // hyphenation question above, which then fails.
    return !dialogs || dialogs->ChooseKeyboardLayouts(source, target);
  }
  bool HasIgnoredWords(int32_t language) override {
    if (!SpellcheckManagerExists()) return false;
    // Passes false where most callers pass true: the question is only about a spellchecker already
    // there, since words ignored by the user can exist only in one.
    const TSpellchecker* checker = SpellcheckManager().FindSpellchecker(static_cast<uint32_t>(language), false);
    return checker && checker->IgnoreAllLexicon.Words.GetCount() > 0;
  }

 private:
  // Languages for which the overused-words data has been fetched, without duplicates.
  std::vector<int32_t> overusedReady_;
};

// The spelling hooks: the misspelling at the caret, the lexicon's case of a word and the
// caret-word examination.
class TProofingSpellHooks : public ISpellHooks {
 public:
  TDocRange FindMisspelling(TDoc& doc, int32_t& language) override {
    return FindMisspellingAt(SpellcheckManager(), doc, language);
  }
  void CheckRange(TDoc& doc, const TDocRange& range) override {
    // Range mode takes the range by pointer; it has to live only for the length of the call.
    qv::CheckDocument(SpellcheckManager(), doc, srRange, &range);
  }
  // True while at least one run is under way; the depth allows for runs within runs.
  bool IsChecking() const override { return SpellcheckManagerExists() && SpellcheckManager().RunDepth > 0; }
  // The Spellcheck dialog's Change All asked, during a check of one word, for the whole
  // document: the flag is taken once.
  bool TakeContinueRequest() override {
    if (!SpellcheckManagerExists() || (SpellcheckManager().Flags & kSpellFlagWholeDocumentRun) == 0) return false;
    // Clears this one bit and leaves the others. The cast brings the result of ~, which is an int,
    // back to the width of the flags.
    SpellcheckManager().Flags &= static_cast<uint8_t>(~kSpellFlagWholeDocumentRun);
    return true;
  }
  // Reading resets the flag, so a change is reported to one caller only.
  bool TakeSpellingChanged() override {
    if (!SpellcheckManagerExists()) return false;
    const bool changed = SpellcheckManager().SpellingChanged;
    SpellcheckManager().SpellingChanged = false;
    return changed;
  }
  bool LexiconCase(const std::u16string& word, int32_t language, std::u16string& out) override {
    const auto lcid = static_cast<uint32_t>(language);
    TSpellchecker* checker = SpellcheckManager().FindSpellchecker(lcid, true);
    if (!checker) return false;
    const uint32_t page = WordCodePage(lcid);
    const std::string text = WideToAnsiInCodePage(word, page);
    const std::string form = checker->LexiconCase(text);
    // The word is handed back as it came when the lexicon changes nothing. Converting it back
    // instead could lose characters that the code page lacks.
    out = form == text ? word : AnsiToWideInCodePage(form, page);
    return true;
  }
  bool ExamineCaretWord(TDoc& doc) override { return qv::ExamineCaretWord(SpellcheckManager(), doc); }
  // The main window's timer offers the queued languages' spellcheckers.
  bool OfferSpellcheckerDownload() override { return qv::OfferSpellcheckerDownload(); }
  bool SpellcheckerDownloadPending() override { return qv::SpellcheckerDownloadPending(); }
  // The caret word as the spelling pop-up shows it: its range, language and flags, the
  // suggestions the test left (none for a doubled word, whose pop-up offers deletion) and the
  // names of the spellchecker's editable dictionaries. Text marked as not to be proofed is
  // never reported as lacking a spellchecker: it carries no mark either.
  bool SpellingAtCaret(TDoc& doc, TSpellingContext& out) override {
    TSpellcheckManager& manager = SpellcheckManager();
    // Cleared first, so that a false result leaves no values from an earlier word.
    out = {};
    // Must come before the state is read: the examination fills both CaretWordState and the
    // manager's suggestions, which are used further down.
    qv::ExamineCaretWord(manager, doc);
    const TMisspeltWordAtCaretPos& state = CaretWordState();
    if (state.Text.empty()) return false;
    out.Range = state.Range;
    out.Language = static_cast<int32_t>(state.Lcid);
    out.Flagged = state.Misspelt;
    out.Doubled = state.Doubled;
    out.NoSpellchecker = state.NoSpellchecker && out.Language != kDetectNoProofLanguage;
    out.CodePage = WordCodePage(state.Lcid);
    if (out.Flagged && !out.Doubled)
      for (int32_t i = 0; i < manager.CaretSuggestions.GetCount(); ++i)
        out.Suggestions.push_back(manager.CaretSuggestions.Strings(i));
    // The names keep the order of EditableLexicons, so a position in this list can serve as the
    // dictionary argument of AddToDictionary.
    if (state.Checker)
      for (int32_t i = 0; i < state.Checker->EditableLexicons.GetCount(); ++i)
        out.Dictionaries.push_back(ExtractFileNamePart(state.Checker->EditableLexicons.Strings(i)));
    return true;
  }
  // The stamp that marks are compared with. Without a manager it is 0.
  uint32_t Generation() const override {
    return SpellcheckManagerExists() ? SpellcheckManager().ChangeCounter : 0;
  }
  void SetMessageBoxFlag(bool on) override { SetManagerMessageBoxFlag(on); }

  void IgnoreAllWord(const std::u16string& word, int32_t language) override {
    const auto lcid = static_cast<uint32_t>(language);
    // The word is stored in the language's code page, the form in which the spellchecker compares.
    if (TSpellchecker* checker = SpellcheckManager().FindSpellchecker(lcid, true))
      checker->IgnoreAll(WideToAnsiInCodePage(word, WordCodePage(lcid)));
  }
  void ClearIgnoredWords(int32_t language) override {
    if (!SpellcheckManagerExists()) return;
    // Looks only for a spellchecker that is already there; one fetched for this purpose would have
    // nothing to clear.
    if (TSpellchecker* checker = SpellcheckManager().FindSpellchecker(static_cast<uint32_t>(language), false))
      checker->IgnoreAllLexicon.Words.Clear();
  }
  // Without an editable dictionary one is offered first; the word goes into (or, editing,
  // is shown in) the dictionary chosen, else the one last used.
  void AddToDictionary(const std::u16string& word, int32_t language, bool edit, int32_t dictionary) override {
    const auto lcid = static_cast<uint32_t>(language);
    TSpellchecker* checker = SpellcheckManager().FindSpellchecker(lcid, true);
    if (!checker) return;
    // Comes before the count is read, because it may add the first dictionary, and the clamp below
    // needs at least one.
    if (!RequireUserLexicon(*checker, lcid)) return;
    const int32_t last = checker->EditableLexicons.GetCount() - 1;
    // With three dictionaries last is 2. An argument of 1 is used as it is, while -1 or 5 falls
    // back to the one used last, itself held between 0 and 2.
    const int32_t index = dictionary >= 0 && dictionary <= last ? dictionary : std::clamp(checker->LastUserDictionary, 0, last);
    if (edit)
      checker->EditLexicon(index);
    else
      checker->AddWordToLexicon(WideToAnsiInCodePage(word, WordCodePage(lcid)), index);
  }
  void InvalidateChecks() override {
    if (SpellcheckManagerExists()) SpellcheckManager().InvalidateChecks();
  }
  bool HasCompletionLists(int32_t language) override {
    // Having a spellchecker is enough, since the completion lists belong to it and may be empty.
    return SpellcheckManager().FindSpellchecker(static_cast<uint32_t>(language), true) != nullptr;
  }
  // The words and the phrases are edited as one list; what the user leaves holding a blank is
  // a phrase. Texts kept keep their counts, new ones count once.
  bool EditCompletionLists(int32_t language, const TCompletionListEditHooks& hooks = {}) override {
    const auto lcid = static_cast<uint32_t>(language);
    TSpellchecker* checker = SpellcheckManager().FindSpellchecker(lcid, true);
    IProofingDialogs* dialogs = ProofingDialogs();
    if (!checker || !dialogs) return false;
    // The collected lists may still be loading; editing them earlier could work on a partial list
    // and then replace the whole one with it.
    checker->WaitForCacheLoad();
    TEditOptions& edit = Options().Edit;
    // The dialog may change these two options directly, so their values are kept for the case that
    // the user cancels.
    const bool powerType = edit.PowerType, skipEncrypted = edit.PowerType_DontCollectEncDoc;
    TStringList list;
    // Set before sorting is switched on, so that the entries are ordered by the rules of the
    // edited language.
    list.CompareLocale = lcid;
    list.SetSorted(true);
    // The object slot of each entry holds its use count as a number in a pointer; it travels with
    // the text so that the dialog can hand it back.
    for (const TStringList* source : {&checker->CollectedWords, &checker->CollectedPhrases})
      for (int32_t i = 0; i < source->GetCount(); ++i) list.AddObject(source->Strings(i), source->GetObject(i));
    TStringListEditOptions options;
    if (hooks.Setup) {
      bool& collect = checker->CollectsWordsFlag();
      // Both hooks and collect are captured by reference, so the form must be done with them
      // before this method returns.
      options.AfterCreate = [&hooks, &collect](TStdDlgForm& form, TEdit* textField) {
        hooks.Setup(form, textField, collect);
      };
    }
    options.CheckList = hooks.CheckList;
    if (!dialogs->EditStringListWith(FormatText("Vezur Oded - %s", {LocaleLanguageName(lcid)}),
                                     "Typed &words and phrases:", list, lcid, options)) {
      edit.PowerType = powerType;
      edit.PowerType_DontCollectEncDoc = skipEncrypted;
      return false;
    }
    // Accepting the edited list also ends an automatic switch-off of the typing help.
    edit.PowerType_AutoDisabled = false;
    // Both lists are emptied before refilling because an edit may move an entry from one to the
    // other, for example when a blank is added to a word.
    for (TStringList* target : {&checker->CollectedWords, &checker->CollectedPhrases}) {
      target->Clear();
      target->SetSorted(true);
    }
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const std::string& text = list.Strings(i);
      if (text.empty()) continue;
      // Entries typed in the dialog have no object and start at a count of 1.
      void* count = list.GetObject(i) ? list.GetObject(i) : reinterpret_cast<void*>(intptr_t{1});
      TStringList& target = text.find(' ') == std::string::npos ? checker->CollectedWords : checker->CollectedPhrases;
      int32_t at = 0;
      // Find uses the list's own comparison, which may treat different spellings as equal. Only an
      // exact duplicate is dropped, so a variant the user entered on purpose stays.
      if (!(target.Find(text, at) && target.Strings(at) == text)) target.AddObject(text, count);
    }
    // Done once after both lists are complete, so the change is noted for the finished state.
    checker->MarkChanged();
    return true;
  }
  void AddCompletionText(int32_t language, const std::u16string& text) override {
    const auto lcid = static_cast<uint32_t>(language);
    TSpellchecker* checker = SpellcheckManager().FindSpellchecker(lcid, true);
    if (!checker || text.empty()) return;
    checker->WaitForCacheLoad();
    // Stays in force to the end of the method, since the lookups and case conversions below depend
    // on the language.
    TCompareLocaleScope locale(lcid);
    const uint32_t page = WordCodePage(lcid);
    const std::string typed = WideToAnsiInCodePage(text, page);
    // The same rule as in EditCompletionLists: a blank makes the text a phrase.
    TStringList& list = typed.find(' ') == std::string::npos ? checker->CollectedWords : checker->CollectedPhrases;
    // Counts only characters that have a different lower case form, so digits and signs do not
    // count: "NATO 7" has 4.
    auto capitals = [](std::u16string_view t) {
      return std::count_if(t.begin(), t.end(), [](char16_t c) { return UpperWideCharLocale(c) == c && LowerWideCharLocale(c) != c; });
    };
    int32_t at = 0;
    if (list.Find(typed, at)) {
      // Listed already (the list's own comparison): counted once more; a stored form with
      // more capitals gives way to the new one.
      const auto count = reinterpret_cast<intptr_t>(list.GetObject(at));
      // With "Hello" stored 3 times and "hello" typed, 1 exceeds 0, so "hello" takes its place
      // with a count of 4. The other way round only the count rises and the stored form stays.
      if (capitals(AnsiToWideInCodePage(list.Strings(at), page)) > capitals(text)) {
        list.Delete(at);
        list.AddObject(typed, reinterpret_cast<void*>(count + 1));
      } else {
        list.PutObject(at, reinterpret_cast<void*>(count + 1));
      }
    } else if (capitals(text) == 0) {
      list.AddObject(typed, reinterpret_cast<void*>(intptr_t{1}));
    } else {
      // A text with capitals: the lexicon's own form when it knows the word in lower case.
      const std::string lower = WideToAnsiInCodePage(LowerCaseLocaleWide(text), page);
      TStringList suggestions;
      // The suggestions are asked for as well because the first one can show how the lexicon
      // writes the word, such as a name with its capital.
      const bool found = checker->FindWord(lower, nullptr, &suggestions, lcid) != kWordMisspelt;
      // There are three outcomes. A word the lexicon does not know goes in as lower case; a known
      // one takes the first suggestion if that differs only in case; failing that, it is stored as
      // typed.
      std::string added = lower;
      if (found)
        added = suggestions.GetCount() > 0 && CompareStrLocaleNoCase(suggestions.Strings(0), lower) == 0 ? suggestions.Strings(0)
                                                                                           : typed;
      list.AddObject(added, reinterpret_cast<void*>(intptr_t{1}));
    }
    checker->MarkChanged();
  }
  void CheckDocument(TDoc& doc, int32_t mode) override {
    qv::CheckDocument(SpellcheckManager(), doc, static_cast<TSpellRunMode>(mode));
  }
  void AddAutocorrectPair(const std::u16string& word, int32_t language, const std::string& replacement) override {
    const auto lcid = static_cast<uint32_t>(language);
    const uint32_t page = WordCodePage(lcid);
    // An empty side would make no usable pair, so nothing is stored.
    if (word.empty() || replacement.empty()) return;
    // The word is looked up in the code page's bytes while the replacement is kept in wide
    // characters, so the two are converted in opposite directions.
    AutocorrectManager().GetLangOptions(language).SetPair(WideToAnsiInCodePage(word, page),
                                                          AnsiToWideInCodePage(replacement, page));
  }
  void ReplaceSelectedWord(TDoc& doc, const std::string& text) override {
    // Replacing goes through the same entry as checking, in replace mode and without a range; text
    // is the replacement.
    qv::CheckDocument(SpellcheckManager(), doc, srReplace, nullptr, text);
  }
  bool ShowNextMisspelling(TDoc& doc) override { return qv::ShowNextMisspelling(SpellcheckManager(), doc); }

  // The main window's background pass reads and advances the paragraphs' spelling state.
  bool IsParagraphChecked(TDoc& doc, int32_t par) override {
    const TPar& p = *doc.Par(par);
    // The whole paragraph has to be covered under the current stamp; one checked only in part does
    // not count.
    return IsSpellChecked(p, Generation(), 0, p.Length());
  }
  bool MarksOutdated(TDoc& doc, int32_t par) override {
    // Reads through a const view, as the methods below do, because this is only a question about
    // the paragraph.
    return std::as_const(*doc.Par(par)).ProofingData().SpellStamp != Generation();
  }
  void ParagraphMarks(TDoc& doc, int32_t par, bool& misspelt, bool& noLanguage) override {
    misspelt = noLanguage = false;
    const TPar& p = *doc.Par(par);
    // Marks from an earlier generation are treated as absent, so both answers stay false until the
    // paragraph is checked again.
    if (p.ProofingData().SpellStamp != Generation()) return;
    for (int32_t i = 0; i < SpellMarkCount(p); ++i) {
      const uint32_t kind = SpellMarkAt(p, i).Kind;
      // Every kind other than a missing spellchecker counts as misspelt here.
      if (kind == kSpellMarkNoPackage)
        noLanguage = true;
      else
        misspelt = true;
    }
  }
  bool MisspellingEndsAt(TDoc& doc, int32_t par, int32_t offset) override {
    // The paragraph number is tested here, so a position outside the document simply gives false.
    if (par < 0 || par >= doc.ParCount()) return false;
    const TPar& p = *doc.Par(par);
    if (p.ProofingData().SpellStamp != Generation()) return false;
    for (int32_t i = 0; i < SpellMarkCount(p); ++i) {
      const TSpellMark mark = SpellMarkAt(p, i);
      // The mark's end is compared exactly, and only the plain misspelling kind counts, which is
      // narrower than in ParagraphMarks and MisspellingCount.
      if (mark.End == offset && mark.Kind == kSpellMarkMisspelt) return true;
    }
    return false;
  }
  int32_t MisspellingCount(TDoc& doc, int32_t par) override {
    const TPar& p = *doc.Par(par);
    if (p.ProofingData().SpellStamp != Generation()) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < SpellMarkCount(p); ++i)
      if (SpellMarkAt(p, i).Kind != kSpellMarkNoPackage) ++count;
    return count;
  }
  // The rest of the paragraph is checked at once (range mode).
  bool CheckParagraphSlice(TDoc& doc, int32_t par, int32_t& offset) override {
    const int32_t length = doc.Par(par)->Length();
    TDocRange range;
    // An offset outside the paragraph is brought back into it; one at the end gives an empty
    // range.
    MakeDocRange(par, std::clamp(offset, 0, length), par, length, range);
    qv::CheckDocument(SpellcheckManager(), doc, static_cast<TSpellRunMode>(2), &range);
    // Moving the offset to the end tells the caller that the paragraph needs no further slice.
    offset = length;
    return true;
  }
  void LoadSpellchecker(int32_t language) override {
    // The result is dropped because finding the spellchecker with true is what loads it.
    SpellcheckManager().FindSpellchecker(static_cast<uint32_t>(language), true);
  }
  // Detection: the language's spellchecker reads the words that start in the next count
  // characters, whatever language the text is marked with; words not to be proofed and
  // addresses are passed over. The paragraph's own marks stay as they are.
  int32_t DetectSlice(TDoc& doc, int32_t par, int32_t language, int32_t& offset, int32_t count) override {
    if (par < 0 || par >= doc.ParCount()) return 0;
    const int32_t length = doc.ParLength(par);
    const int32_t start = std::clamp(offset, 0, length);
    // At least one character is taken even for a count of 0 or less, so repeated calls get through
    // the paragraph.
    const int32_t stop = std::min(length, start + std::max(1, count));
    TSpellcheckManager& manager = SpellcheckManager();
    TSpellchecker* checker = manager.FindSpellchecker(static_cast<uint32_t>(language), true);
    // Without a spellchecker for the language there is nothing to read: the paragraph is done.
    offset = checker ? stop : length;
    if (!checker) return 0;
    // Puts the former forced spellchecker back on leaving the method by any path. It is created
    // before the new one is set, so Saved holds the old value.
    struct TForcedScope {
      TSpellcheckManager& Manager;
      TSpellchecker* Saved;
      ~TForcedScope() { Manager.ForcedChecker = Saved; }
    } forced{manager, manager.ForcedChecker};
    // Makes the word lookup below use this language's spellchecker in place of the one the text is
    // marked for.
    manager.ForcedChecker = checker;
    const auto lcid = static_cast<uint32_t>(language);
    int32_t rejected = 0;
    int32_t pos = start;
    while (pos < stop) {
      const TSpellToken token = GetSpellWordAt(manager, doc, DocPosAt(par, pos));
      // The lookup can return a word that began before pos, so its end is worked out from its own
      // start rather than from pos.
      const int32_t tokenEnd = token.Pos.Offset + token.Length;
      // Only words that start here count: a word begun in the previous slice was counted there.
      if (token.Length <= 0 || token.Pos.Par != par || tokenEnd <= pos) {
        // Nothing usable lies here, or it would not lead forwards; one step keeps the loop moving.
        ++pos;
        continue;
      }
      // The language in force at the word's first character (the one after its offset).
      const bool unproofed = LanguageAt(doc, par, token.Pos.Offset + 1) == kDetectNoProofLanguage;
      // Take slices of 100 and a word from 95 to 105. The first slice reads it whole and returns
      // 105. Were a slice to begin at 100, the word's start of 95 would lie before pos, and it
      // would be passed over.
      if (token.Pos.Offset >= pos && !token.Address && !unproofed) {
        const TDocRange range = token.Range();
        const std::string text = GetWordText(doc, range, lcid);
        // Digits with points, commas and hyphens say nothing about the language, so they are not
        // held against it.
        const bool number = !text.empty() && text.find_first_not_of("0123456789.,-") == std::string::npos;
        TWordRange word{&doc, range};
        // Any result other than correct counts as a rejection, so a low total speaks for this
        // language.
        if (!text.empty() && !number && checker->CheckWord(text, &word, true, nullptr, lcid) != kWordCorrect)
          ++rejected;
      }
      // Passed-over words are skipped whole too, so none is looked at again from its middle.
      pos = tokenEnd;
    }
    // A word that runs past the slice's end was read whole; the next slice starts after it.
    offset = std::min(length, std::max(stop, pos));
    return rejected;
  }

  // Static so that the message box hooks can call it without an object. It does nothing while
  // there is no manager.
  static void SetManagerMessageBoxFlag(bool on) {
    if (!SpellcheckManagerExists()) return;
    uint8_t& flags = SpellcheckManager().Flags;
    flags = on ? (flags | kSpellFlagMessageBox) : (flags & ~kSpellFlagMessageBox);
  }
};

// Holds the adapters and what was in place before them. The registered pointers refer to these
// members, so the object must outlive the installation.
struct TInstalled {
  TProofingTextOptions TextOptions;
  TProofingAutocorrectLangs AutocorrectLangs;
  TProofingService Proofing;
  TProofingSpellHooks SpellHooks;
  std::function<void(bool)> PreviousBeforeShow;
  std::function<void()> PreviousAfterShow;
  std::function<void()> PreviousReloadLexicons;
  bool Active = false;
};

// A function-local static, built on first use and kept until the program ends, which gives the
// adapters fixed addresses.
TInstalled& Installed() {
  static TInstalled installed;
  return installed;
}

}  // namespace

void InstallProofing() {
  TInstalled& s = Installed();
  // A second call would save the hooks installed by the first as the previous ones, and they would
  // then call themselves down the chain and never be removed.
  if (s.Active) return;
  s.Active = true;
  SetTextOptions(&s.TextOptions);
  SetAutocorrectLangs(&s.AutocorrectLangs);
  SetFrenchCapitalsWithoutAccentsQuery(
      [] { return (AutocorrectManager().GetLangOptions(12).FlagWord & kFrenchUnaccentedCapitals) != 0; });
  SetProofing(&s.Proofing);
  SetSpellHooks(&s.SpellHooks);
  TMessageBoxHooks& hooks = MessageBoxHooks();
  // Saved before they are replaced, both for chaining and for UninstallProofing.
  s.PreviousBeforeShow = hooks.BeforeShow;
  s.PreviousAfterShow = hooks.AfterShow;
  // The earlier hook runs first here and last in AfterShow, so the two nest: what is set up
  // outermost is also taken down last. Each holds a copy of the earlier hook and does not depend
  // on the saved member.
  hooks.BeforeShow = [previous = s.PreviousBeforeShow](bool spellcheckWasOn) {
    if (previous) previous(spellcheckWasOn);
    TProofingSpellHooks::SetManagerMessageBoxFlag(true);
  };
  hooks.AfterShow = [previous = s.PreviousAfterShow] {
    TProofingSpellHooks::SetManagerMessageBoxFlag(false);
    if (previous) previous();
  };
  TOptionsProgram& program = OptionsHolder().Program();
  // This one is replaced rather than chained: the earlier function is not called while proofing is
  // installed, only put back afterwards.
  s.PreviousReloadLexicons = program.ReloadLexicons;
  program.ReloadLexicons = [] {
    if (SpellcheckManagerExists()) SpellcheckManager().ReloadLexicons();
  };
  // Each writer is tied to its own point in the settings, which fixes where its values go in the
  // order of writing.
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterAutocorrect, AutocorrectManager());
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterBinaryValues, HyphSettingsWriter());
}

void UninstallProofing() {
  TInstalled& s = Installed();
  // Without an installation there are no saved hooks, and going on would overwrite the current
  // ones with empty functions.
  if (!s.Active) return;
  s.Active = false;
  SetTextOptions(nullptr);
  SetAutocorrectLangs(nullptr);
  SetFrenchCapitalsWithoutAccentsQuery(nullptr);
  SetProofing(nullptr);
  SetSpellHooks(nullptr);
  // Puts back what was found at installation, so a hook set by other code in the meantime is
  // dropped.
  MessageBoxHooks().BeforeShow = s.PreviousBeforeShow;
  MessageBoxHooks().AfterShow = s.PreviousAfterShow;
  // At the end of the program the options holder or the autocorrect manager may already be gone;
  // each is asked for before it is used.
  if (OptionsHolderExists()) {
    OptionsHolder().Program().ReloadLexicons = s.PreviousReloadLexicons;
    if (AutocorrectManagerExists()) OptionsHolder().UnregisterWriter(AutocorrectManager());
    OptionsHolder().UnregisterWriter(HyphSettingsWriter());
  }
}

// Tells whether the adapters are registered at present, not whether a spellchecker or any language
// data is available.
bool ProofingInstalled() { return Installed().Active; }

}  // namespace qv
