/*
 * Chooses which AutoCorrect kinds run where and leaves the changes themselves to the engine. After
 * a key, a set picked by that key runs at its position, then the sentence capital is tried at the
 * word before it. Over a range, the paragraph walk picks offsets and kinds and performs an action
 * of kind 27 for each pair; its worker runs the engine and hands the moved position back through
 * the shared run state. The captions read the report in that same state, so they describe the
 * latest change. Both workers must be registered before their actions are performed.
 */
#include "proofing/AutocorrectRuns.h"

#include <algorithm>

#include "document/editing/ActionEntry.h"
#include "document/editing/Operations.h"
#include "document/model/Fragment.h"
#include "document/structure/CharFormats.h"
#include "foundation/CodePages.h"
#include "foundation/TextUtils.h"
#include "foundation/Urls.h"
#include "platform/locale/Collation.h"
#include "proofing/AutocorrectEngine.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/WordTest.h"

namespace qv {

namespace {

constexpr uint8_t kActAutocorrectOnKey = 26;
constexpr uint8_t kActAutocorrectKindAt = 27;
// As bits these are kinds 0 to 2, 4 and 8 to 16. Kind 3, the sentence capital, is missing because
// AutocorrectOnKey runs it separately, and kinds 5 to 7 are not run after a key.
constexpr uint32_t kKeyKindsAfterBlank = 0x1FF17;
// The same set without bit 10, so that a hyperlink is not formatted while its address is still
// being typed.
constexpr uint32_t kKeyKindsOtherwise = 0x1FB17;
constexpr uint32_t kParagraphKinds = 0x18800;  // lists, tables and lines: after Enter only

bool AcrIsBlank(char16_t c) {
  return c == u' ' || c == u'\u00A0' || c == pcNbSpace || (c >= pcEnSpace && c <= pcQuarterEmSpace) ||
         (c >= pcParMark && c <= pcTab);
}

// The non-blank text before the offset (back to the previous blank) starts with a URL scheme
// or "www".
bool AcrAddressBefore(const TDoc& doc, const TDocPos& pos) {
  int32_t o = pos.Offset;
  while (o > 0 && !AcrIsBlank(doc.CharAt(pos.Par, o - 1))) --o;
  // The scheme test takes 8-bit text, so each character above ASCII becomes one '?', which cannot
  // complete a scheme or "www".
  std::string text;
  for (int32_t i = o; i < pos.Offset; ++i) {
    const char16_t c = doc.CharAt(pos.Par, i);
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  if (HasUrlScheme(text)) return true;
  // Setting bit 0x20 folds capitals, so "WWW" passes like "www". The size test has to come first
  // because three characters are indexed.
  return text.size() >= 3 && (text[0] | 0x20) == 'w' && (text[1] | 0x20) == 'w' && (text[2] | 0x20) == 'w';
}

}  // namespace

uint32_t AutocorrectKeyKinds(uint8_t key) {
  const bool blank = key == 9 || key == 11 || key == 12 || key == 13 || key == 15 || key == 32 || key == 150 ||
                     key == 151;
  uint32_t kinds = blank ? kKeyKindsAfterBlank : kKeyKindsOtherwise;
  // Key 32 thus gives 0x1FF17 without 0x18800, which is 0x7717; a letter key gives 0x7317; key 13
  // keeps the full 0x1FF17.
  if (key != 13) kinds &= ~kParagraphKinds;
  return kinds;
}

bool AutocorrectOnKey(TDoc& doc, uint8_t key, const TDocPos& at) {
  if (at.Par < 0 || at.Par >= doc.ParCount()) return false;
  TDocPos pos = at;
  pos.Offset = std::clamp(pos.Offset, 0, doc.ParLength(pos.Par));
  // The caret, the address test, the typing format and the word start are all read before the
  // engine runs, because its changes can move the text and replace the typing format.
  const TDocPos caretBefore = doc.Caret;
  const bool address = AcrAddressBefore(doc, pos);
  const TCharFormat typing = doc.TypingFormat;
  // The word that the key ended: back over the separators to it.
  int32_t o = pos.Offset;
  while (o > 0 && !IsCharAlphaNumericW(doc.CharAt(pos.Par, o - 1))) --o;
  const bool haveWord = o > 0;
  // Keeping the word's start rather than its end lets the word be found again after a replacement
  // has changed its length.
  const TDocPos wordStart = haveWord ? doc.WordAt(DocPosAt(pos.Par, o - 1)).Pos : TDocPos{};
  const int32_t language = typing[caLanguage];
  TAutocorrectRunState& state = AutocorrectRunState();
  Autocorrect(doc, pos, AutocorrectKeyKinds(key), acfTyping, language);
  // The capital at a sentence start, at the word as the changes left it.
  if (haveWord && !address && key != '@' && wordStart.Par < doc.ParCount()) {
    const TDocRun word = doc.WordAt(wordStart);
    // The offset below counts in the paragraph of the position, so a word that now lies in another
    // paragraph is left alone.
    if (word.Length > 0 && word.Pos.Par == pos.Par) {
      // The engine expects to stand behind the separator that ended the word: a word at 0 with 5
      // letters gives offset 6. The minimum covers a word that ends the paragraph.
      TDocPos after = DocPosAt(pos.Par, std::min(word.Pos.Offset + word.Length + 1, doc.ParLength(pos.Par)));
      Autocorrect(doc, after, 1u << akSentenceCapital, acfTyping, language);
    }
  }
  const bool changed = doc.CurrentOperation && !doc.CurrentOperation->IsEmpty();
  // Recording a change sets the typing format from the corrected text. Putting the saved one back,
  // with the flag, lets typing go on in the format chosen before the key.
  if (changed) {
    doc.TypingFormat = typing;
    doc.SetFlag(dfApplyTypingFormat, true);
  }
  TPostActions& post = doc.CurrentPostActions();
  if (state.Report.TableMade) {
    post.Caret = DocPosAt(pos.Par, 0);
  } else if (pos.Par == caretBefore.Par) {
    // The engine has moved this position along with its changes, so the caret stays at the same
    // place in the text even when the correction is longer or shorter.
    post.Caret = pos;
    if (key == 11 || key == 12 || key == 15) ++post.Caret.Offset;
    post.Caret.Offset = std::min(post.Caret.Offset, doc.ParLength(pos.Par));
  } else {
    // The position lies in another paragraph than the caret did, so its offset means nothing for
    // the caret, which keeps its earlier place.
    post.Caret = caretBefore;
  }
  return changed;
}

bool AutocorrectKindAt(TDoc& doc, const TDocPos& at, uint8_t kind) {
  if (at.Par < 0 || at.Par >= doc.ParCount() || kind >= kAutocorrectKindCount) return false;
  TDocPos pos = at;
  pos.Offset = std::clamp(pos.Offset, 0, doc.ParLength(pos.Par));
  // The language comes from the text at the position, not from the typing format as in
  // AutocorrectOnKey, because nothing is being typed here.
  const int32_t language = CharFormatAtOffset(doc, pos.Par, pos.Offset)[caLanguage];
  Autocorrect(doc, pos, 1u << kind, acfRecordForConfirmation, language);
  doc.CurrentPostActions().Caret = pos;
  // An action returns no position to its caller, so AutocorrectRange reads from here where to go
  // on.
  AutocorrectRunState().Report.PositionAfter = pos;
  return doc.CurrentOperation && !doc.CurrentOperation->IsEmpty();
}

bool WalkAutocorrectParagraph(TDoc& doc, int32_t par, int32_t start, int32_t length, uint32_t firstPass,
                              uint32_t secondPass, const TAutocorrectKindStep& step) {
  if (par < 0 || par >= doc.ParCount() || length <= 0) return true;
  int32_t end = std::min(start + length, doc.ParLength(par));
  // Apostrophes join words; every other character that is no letter or digit separates.
  auto isSeparator = [&](int32_t o) {
    const char16_t c = doc.CharAt(par, o);
    return !IsCharAlphaNumericW(c) && c != u'\'' && c != u'\u2019' && c != u'\u2018' && c != u'`';
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (par >= doc.ParCount()) break;
    const TDocRun first = doc.TokenAt(DocPosAt(par, std::min(start, doc.ParLength(par) - 1)));
    // The walk stands one character behind a word, past its separator. With "teh cat" and start 0,
    // a first token of 3 characters gives offset 4, so o - 1 is the blank and o - 2 the last
    // letter.
    int32_t o = (first.Length > 0 && first.Pos.Par == par ? first.Pos.Offset + first.Length : start) + 1;
    o = std::min(o, doc.ParLength(par) - 1);
    while (o <= end) {
      uint32_t tryKinds;
      if (pass == 1) {
        tryKinds = secondPass;
      } else if (o <= 1) {
        // There is no character at o - 2 to judge yet, so just the replacement pairs are tried.
        tryKinds = 1u << akReplaceText;
      } else if (isSeparator(o - 2)) {
        tryKinds = 1u << akReplaceText;
        // A sign before the separator can still belong to an address, for example a closing slash,
        // so the hyperlink kind is added there.
        if (doc.UrlAt(DocPosAt(par, o - 2)).Length > 0) tryKinds |= 1u << akHyperlink;
      } else {
        // A word ends here: kinds 0 to 3 and 8 to 16. Kinds 4 to 7, quotes and blanks, are left
        // out of the first pass.
        tryKinds = 0x1FF0F;
      }
      if (pass == 0) tryKinds &= firstPass;
      for (uint8_t kind = 0; kind < kAutocorrectKindCount; ++kind) {
        if ((tryKinds & (1u << kind)) == 0) continue;
        const int32_t lengthBefore = doc.ParLength(par);
        if (!step(o, kind)) return false;
        if (par >= doc.ParCount()) return true;
        // The range end follows the text: a change that makes the paragraph two characters longer
        // moves the end by two, so the same text stays covered.
        end += doc.ParLength(par) - lengthBefore;
        o = std::clamp(o, 0, doc.ParLength(par) - 1);
      }
      // On to the end of the word or path here, then one further.
      int32_t next = o;
      const TDocRun token = doc.TokenAt(DocPosAt(par, o));
      // A token that starts here is crossed whole: from 4, a token of 3 characters leads to 7, and
      // the step below to 8, behind its separator.
      if (o < doc.ParLength(par) - 1 && token.Length > 0 && token.Pos.Par == par && token.Pos.Offset == o)
        next = o + token.Length;
      next = std::min(next + 1, doc.ParLength(par) - 1);
      // At the last offset the cap above stops progress, and without this exit the loop would not
      // end.
      if (next <= o) break;
      o = next;
    }
  }
  return true;
}

bool AutocorrectRange(TDoc& doc, int32_t par, int32_t start, int32_t length, uint32_t kinds) {
  bool changedAny = false;
  AutocorrectRunState().Changed = false;
  // The mask 0xF0 keeps kinds 4 to 7 for the second pass, when the words around the quotes and
  // blanks are already corrected.
  WalkAutocorrectParagraph(doc, par, start, length, kinds, kinds & 0xF0, [&](int32_t& o, uint8_t kind) {
    const TDocPos at = DocPosAt(par, o);
    const uint32_t serial = doc.LastOperationSerial();
    doc.PerformAction(kActAutocorrectKindAt, TActionArgs().Add(&at).Add(&kind));
    // An unchanged serial means that the action left no operation. Going on would join an
    // unrelated undo step to the one before it.
    if (doc.LastOperationSerial() == serial) return true;
    doc.UndoHistory.GetAs<TOperation>(doc.UndoHistory.Count() - 1)->JoinedToPrevious = 1;
    AutocorrectRunState().Changed = true;
    changedAny = true;
    const TDocPos after = AutocorrectRunState().Report.PositionAfter;
    // Taking over the moved offset keeps the walk from trying the corrected text again or skipping
    // what follows it.
    if (after.Par == par) o = after.Offset;
    return true;
  });
  return changedAny;
}

std::u16string AutocorrectCaption(int32_t kind, int32_t language) {
  static const char* const kCaptions[kAutocorrectKindCount] = {
      "Replace\r\"%s\" with\r\"%s\"",
      "Correct two initial capitals",
      "Correct accidental use of CAPS LOCK key",
      "Capitalize first letter of sentence",
      "\"Straight\" quote\rReplace with %s quote",
      "Spare space(s) or tab(s) - Remove",
      "Add missing space(s)",
      "Replace ordinary space\rwith nonbreaking space",
      "Ordinal - Format abbreviation with superscript",
      "Fraction - Format with super/sub script (\xC2\xBD)",
      "Format hyperlink",
      "Replace manual bulleting or numbering with automatic",
      "",
      "",
      "",
      "",
      "Replace hyphens with horizontal line",
  };
  if (kind < 0 || kind >= kAutocorrectKindCount) return u"";
  const TAutocorrectReport& report = AutocorrectRunState().Report;
  if (kind == akReplaceText) {
    if (report.SuperscriptStart >= 0) return u"Superscript the abbreviated part";
    std::u16string raw = report.RawReplacement;
    // The stored replacement still has its marks, so "20^s^C" is shown with a degree sign between
    // 20 and C.
    for (size_t i = raw.find(u"^s^"); i != std::u16string::npos; i = raw.find(u"^s^", i + 1))
      raw.replace(i, 3, u"\u00B0");
    return u"Replace\r\"" + report.PairText + u"\" with\r\"" + raw + u"\"";
  }
  if (kind == akQuotes) {
    if (report.TypedQuote == u'\'')
      return u"Replace straight '\rwith curly " + std::u16string(1, report.NewQuote);
    static const char16_t* const kStyles[4] = {u"\u201Ccurly\u201D", u"\u00ABFrench\u00BB",
                                               u"\u201EGerman\u201C", u"\u00BBGerman guillemets\u00AB"};
    const TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(language);
    return u"\"Straight\" quote\rReplace with " + std::u16string(kStyles[data.Quotes & 3]) + u" quote";
  }
  if (kind >= akLangFlag0 && kind <= akLangFlag2) {
    const TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(language);
    // The language may have no flag record. The index and the flag count are both checked before
    // the caption table is read, and an empty caption is returned otherwise.
    if (data.FlagRecord < 0 || data.FlagRecord > 1) return u"";
    const TLangSpecificFlags& record = kLangSpecificFlags[static_cast<size_t>(data.FlagRecord)];
    const int32_t flag = kind - akLangFlag0;
    if (flag >= record.FlagCount || !record.Captions[static_cast<size_t>(flag)]) return u"";
    return AnsiToWideInCodePage(record.Captions[static_cast<size_t>(flag)], 1252);
  }
  return Utf8ToWide(kCaptions[kind]);
}

bool AutocorrectWordIsKnown(TSpellcheckManager& manager, const std::string& word, int32_t language) {
  TSpellchecker* checker = manager.FindSpellchecker(static_cast<uint32_t>(language), false);
  if (!checker || word.empty()) return false;
  // With the skip options on, a word could pass because it was not checked at all, such as one in
  // capitals, and would wrongly count as known.
  const TSpellOptionBitsScope noSkips(kSpellIgnoreCapitalized | kSpellIgnoreAllCaps | kSpellIgnoreNumbers |
                                      kSpellIgnoreMixedCase);
  return checker->CheckWord(word, nullptr, true, nullptr, static_cast<uint32_t>(language)) == kWordCorrect;
}

void InstallAutocorrectWordTest() {
  // The manager is looked up at each test, not at installation, so the installed function holds no
  // pointer to it.
  SetKnownWordTest([](const std::string& word, int32_t language) {
    return AutocorrectWordIsKnown(SpellcheckManager(), word, language);
  });
}

void RegisterAutocorrectWorkers() {
  // The argument numbers must match the order in which callers add them: key then position here,
  // position then kind for kind 27.
  SetActionWorker(kActAutocorrectOnKey, TActionWorker([](TActionCall& call) {
                    return AutocorrectOnKey(call.Doc, call.Args.Get<const uint8_t>(0),
                                            call.Args.Get<const TDocPos>(1));
                  }));
  SetActionWorker(kActAutocorrectKindAt, TActionWorker([](TActionCall& call) {
                    return AutocorrectKindAt(call.Doc, call.Args.Get<const TDocPos>(0),
                                             call.Args.Get<const uint8_t>(1));
                  }));
}

}  // namespace qv
