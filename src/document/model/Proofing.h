// What the document layers ask of proofing (spellchecking has its own hooks in the editing
// layer): hyphenation data per language and the languages in which an apostrophe ends a
// word. Proofing installs its service at start-up; until then the default answers with no
// hyphenation data, so that nothing is hyphenated. Tests install stand-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TDoc;
struct TDocRange;

class IProofing {
 public:
  virtual ~IProofing() = default;
  // The language's hyphenation data is not empty (data of the hyphenation module loaded, or
  // at least one entry in its own pattern list).
  virtual bool HasHyphenationData(int32_t language) = 0;
  // False only when no language can have hyphenation data: automatic hyphenation then skips
  // looking up words and their languages at line ends.
  virtual bool MayHaveHyphenationData() { return true; }
  // Fills positions with the allowed hyphen positions of the word (8-bit text), each the
  // 1-based number of characters before the hyphen.
  virtual void Hyphenate(int32_t language, const std::string& word, std::vector<int32_t>& positions) = 0;
  // An apostrophe ends a word in the language: French (12) and Italian (16) primary
  // languages.
  virtual bool IsApostropheWordBreakLanguage(int32_t language);
  // Word-frequency analysis. An apostrophe-like character of the language (the apostrophe,
  // the grave accent and the two single quotation marks by default).
  virtual bool IsApostropheChar(int32_t language, char16_t c) {
    (void)language;
    return c == u'\'' || c == u'`' || c == 0x2018 || c == 0x2019;
  }
  // The language's spellchecker keeps the word's leading apostrophes (an elided word such
  // as "'tis"); by default they are removed.
  virtual bool KeepsLeadingApostrophes(int32_t language, const std::u16string& word) {
    (void)language;
    (void)word;
    return false;
  }
  // The word as the language's apostrophe rules write it for the lexicon; length: the
  // positions of the document's text that the result stands for (the whole word by
  // default, which returns it unchanged).
  virtual std::u16string NormalizeWordForLexicon(int32_t language, const std::u16string& word,
                                                 int32_t& length) {
    (void)language;
    length = static_cast<int32_t>(word.size());
    return word;
  }
  // The languages of the installed spellchecker packages whose description loads, in the
  // order installed; asked without showing any message. The default has none.
  virtual std::vector<int32_t> InstalledSpellcheckerLanguages() { return {}; }
  // A spellchecker package serves the language (asked without showing any message).
  virtual bool HasSpellchecker(int32_t language) {
    (void)language;
    return false;
  }
  // The language's spellchecker has words the user chose to ignore in this run (asked
  // without loading a package or showing any message).
  virtual bool HasIgnoredWords(int32_t language) {
    (void)language;
    return false;
  }
  // The overused-words data of a primary language is made (the default: nothing to make),
  // and making it ahead of its first use (the main window's idle pass does that once the user
  // pauses, so word completion does not wait for it).
  virtual bool OverusedWordsReady(int32_t primaryLanguage) {
    (void)primaryLanguage;
    return true;
  }
  virtual void PrepareOverusedWords(int32_t primaryLanguage) { (void)primaryLanguage; }
  // Asks the user for the source and target keyboard layouts of a layout conversion
  // (indexes into the layout manager's list, preselected on entry); false on cancel.
  // Without a dialog the preselected pair stands.
  virtual bool ChooseKeyboardLayouts(int32_t& source, int32_t& target) {
    (void)source;
    (void)target;
    return true;
  }
  // Word completion: the candidate was chosen; its usage count in the completion cache rises
  // by 2 and each of its words' counts falls by 1 (not below 0) in the cache and in the
  // spellchecker's collected words, which are then marked changed.
  virtual void CompletionChosen(const std::string& candidate) { (void)candidate; }
  // Word completion: the chosen candidate replaced the typed prefix and stands in the range;
  // its words and the phrases ending with them are collected.
  virtual void CompletionInserted(TDoc& doc, const TDocRange& inserted) {
    (void)doc;
    (void)inserted;
  }
  // Word completion after a typed character: the candidates for the caret of the document,
  // best first (empty when there is nothing to offer); true when there are some.
  virtual bool RefreshCompletionCandidates(TDoc& doc, std::vector<std::string>& candidates) {
    (void)doc;
    candidates.clear();
    return false;
  }
  // Manual hyphenation asks the user for a hyphenation point of the word in the language
  // (suggested: the positions the language's data allows, each the number of characters
  // before the hyphen; positions up to leadingFixed and those leaving fewer than
  // trailingFixed characters after them are not allowed). False on Cancel; chosen -1 when
  // the word is not to be hyphenated. Without a proofing window the answer is Cancel.
  virtual bool AskManualHyphenation(const std::u16string& word, int32_t language, const std::vector<int32_t>& suggested,
                                    int32_t& chosen, int32_t trailingFixed, int32_t leadingFixed) {
    (void)word;
    (void)language;
    (void)suggested;
    (void)trailingFixed;
    (void)leadingFixed;
    chosen = -1;
    return false;
  }
};

// The service without data.
class TNoProofing : public IProofing {
 public:
  bool HasHyphenationData(int32_t) override { return false; }
  bool MayHaveHyphenationData() override { return false; }
  void Hyphenate(int32_t, const std::string&, std::vector<int32_t>& positions) override { positions.clear(); }
};

// Never null: the installed service or the one without data.
IProofing& Proofing();
// Installs (nullptr: back to the default) and returns the previous one. The caller keeps
// ownership.
IProofing* SetProofing(IProofing* proofing);

}  // namespace qv
