/*
 * Rewrites ranges of text with another letter case, keyboard layout or font character set, leaving
 * each character at its position. ConvertText settles the ranges and layouts, builds an encoded
 * copy of each range in the context's buffer, one ConvertTextCase call per paragraph, and replaces
 * the range with that copy. TPieceConverter makes the copy: it walks the bytes, follows font and
 * language tags, and looks up sentences and words in the text still unchanged. Because positions
 * do not move, the caret and selection saved beforehand can be handed to the post actions at the
 * end.
 */
#include "document/editing/CaseConversion.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Formatting.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/model/FontManager.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/SysLocale.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Collation.h"

namespace qv {

namespace {

constexpr uint32_t kSpanish = 10;

// The characters that may stand before the first letter of a sentence: position codes of
// breaks, tabs, dashes and special spaces, the blank and the punctuation of the 7-bit set
// other than "&" and the apostrophe, quotes, bullets and guillemets; the inverted marks
// too when the user's locale is Spanish.
std::bitset<256> SentenceStartSkipSet() {
  std::bitset<256> s;
  const auto range = [&s](int a, int b) {
    for (int c = a; c <= b; ++c) s.set(static_cast<size_t>(c));
  };
  range(2, 15);
  s.set(17);
  range(19, 21);
  // Digits are left out, so in sentence case a digit counts as the start: "3 men" keeps its small
  // m, the capital having gone to the 3.
  range(32, 37);
  range(40, 47);
  range(58, 64);
  range(91, 95);
  range(123, 126);
  for (int c : {128, 130, 132, 133, 147, 148, 153, 169, 171, 174, 187}) s.set(static_cast<size_t>(c));
  if ((SysLocale().PriLangID & 0x3FF) == kSpanish) {
    s.set(161);
    s.set(191);
  }
  return s;
}

bool IsDoubleByteCodePage(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The conversion of one piece: the walk's state over positions.
class TPieceConverter {
 public:
  TPieceConverter(TDoc& doc, int32_t p, int32_t a, int32_t b, TConversionContext& context)
      : doc_(doc), par_(*doc.Par(p)), p_(p), a_(a), b_(b), c_(context) {}

  void Run() {
    par_.Normalize();
    TCharFormat format = CharFormatAtPosition(par_, a_);
    // The font is switched before the tags are written, so the piece starts in the target font.
    // All attributes are written because the copy has to carry the format in force at its start.
    if (SwitchesFont()) format[caFont] = FontInTarget(format[caFont]);
    font_ = format[caFont];
    language_ = static_cast<uint32_t>(format[caLanguage]);
    for (int32_t i = 0; i < kCharAttrCount; ++i)
      AppendTag(c_.Buffer, static_cast<uint8_t>(i), static_cast<uint32_t>(format[static_cast<size_t>(i)]));

    const uint8_t* text = par_.Text.Data();
    const int32_t from = OffsetAfterPosition(par_, a_);
    // Field marks right behind the last position are copied too; they take bytes but no position.
    int32_t to = b_ > a_ ? OffsetAfterPosition(par_, b_) : from;
    while (IsFieldMarkAt(par_.Text, to)) to += kTagSize;
    const int32_t start = c_.Buffer.Count();
    c_.Buffer.AppendBuffer(text + from, to - from);
    // Taken after the append, which may move the buffer; nothing is appended during the walk, so
    // the pointer stays good.
    uint8_t* out = c_.Buffer.Data() + start;
    const int32_t n = to - from;
    // k counts bytes and i positions. They part at tags, which take kTagSize bytes and, unless
    // they hold a character, no position.
    int32_t i = a_;
    for (int32_t k = 0; k < n;) {
      if (out[k] == 0 && k + kTagSize <= n) {
        uint8_t* tag = out + k;
        const uint8_t code = tag[1];
        if (code == caLanguage) {
          language_ = TagValue(tag);
        } else if (code == caFont) {
          int32_t font = static_cast<int32_t>(TagValue(tag));
          if (SwitchesFont()) {
            font = FontInTarget(font);
            WriteTag(tag, code, static_cast<uint32_t>(font));
          }
          font_ = font;
        } else if (code > tcLastAttr && code < tcFieldStart) {
          ++i;  // a character held in a tag keeps its case
        }
        k += kTagSize;
        continue;
      }
      out[k] = Convert(out[k], i);
      ++k;
      ++i;
    }
  }

 private:
  bool SwitchesFont() const {
    return (c_.Kind == ckKeyboardLayout || c_.Kind == ckFontCharset) && c_.TargetCharset >= 0;
  }
  // Looks for a registration of the same FontId with the target character set. When there is none,
  // or the index is not a registered one, the font stays as it is.
  int32_t FontInTarget(int32_t font) const {
    TFontManager* fonts = FontManager();
    if (!fonts || font < 0 || font >= fonts->RegistrationCount()) return font;
    const TRegFont& reg = fonts->Registration(font);
    if (reg.RegisteredCharSet == c_.TargetCharset) return font;
    const int32_t other = fonts->RegisteredFontWithCharset(reg.FontId, c_.TargetCharset);
    return other >= 0 ? other : font;
  }

  int32_t CodePage() const { return RunCodePage(font_); }
  uint8_t Upper(uint8_t ch) const { return MapCaseByte(ch, CodePage(), language_, LCMAP_UPPERCASE); }
  uint8_t Lower(uint8_t ch) const { return MapCaseByte(ch, CodePage(), language_, LCMAP_LOWERCASE); }
  // The code of a document position (the original text: the conversion writes elsewhere).
  uint8_t CodeAt(int32_t i) const { return par_.Codes.Data()[i]; }

  bool IsAlphaNumeric(uint8_t ch) const {
    if (ch < 128) return IsCharAlphaNumericA(static_cast<char>(ch));
    // From 128 on the meaning depends on the code page; here that is the language's, with 1252
    // when it has none, not the font's as in the case mapping.
    uint32_t codePage = LocaleAnsiCodePage(language_);
    if (codePage == 0) codePage = 1252;
    const std::u16string w = MultiByteToWide(codePage, std::string(1, static_cast<char>(ch)));
    return w.size() == 1 && IsCharAlphaNumericW(w[0]);
  }
  // Every character of the positions is left alone by upper-case mapping.
  bool AllUpper(int32_t from, int32_t to) const {
    // Characters without case count as upper case, as does an empty stretch: "A4" passes, "A4b"
    // does not.
    for (int32_t k = from; k < to; ++k) {
      const uint8_t code = CodeAt(k);
      if (code >= 32 && Upper(code) != code) return false;
    }
    return true;
  }

  void FindSentence(int32_t i) {
    // The walk goes forward, so the sentence found stays good until i reaches its end; the initial
    // -1 forces the first lookup.
    if (i < sentenceEnd_) return;
    const TDocRange r = doc_.SentenceAt(DocPosAt(p_, i));
    // A sentence reaching in from an earlier paragraph starts at 0 here, one running on ends at
    // b_. Cutting to the piece makes its first letter the sentence's first: a sentence 0..12 in a
    // piece 5..20 is treated as 5..12.
    int32_t s = r.Start.Par == p_ ? r.Start.Offset : (r.Start.Par < p_ ? 0 : i);
    int32_t e = r.End.Par == p_ ? r.End.Offset : (r.End.Par > p_ ? b_ : i + 1);
    s = std::max(s, a_);
    e = std::min(e, b_);
    if (s > i) s = i;
    if (e <= i) e = i + 1;
    int32_t f = s;
    while (f < e && skip_.test(CodeAt(f))) ++f;
    sentenceStart_ = s;
    sentenceEnd_ = e;
    first_ = f;
    sentenceUpper_ = AllUpper(f, e);
    capitalPlaced_ = false;
  }
  void FindWord(int32_t i) {
    if (i < wordEnd_ && i >= wordStart_) return;
    // In French and Italian text an apostrophe separates words ("l'Homme").
    const bool apostrophes = Proofing().IsApostropheWordBreakLanguage(static_cast<int32_t>(language_));
    if (apostrophes) ApostrophesBreakWords();
    const TDocRun w = doc_.WordAt(DocPosAt(p_, i));
    if (apostrophes) ApostrophesJoinWords();
    if (w.Length > 0 && w.Pos.Par == p_ && w.Pos.Offset <= i && i < w.Pos.Offset + w.Length) {
      wordStart_ = w.Pos.Offset;
      wordEnd_ = w.Pos.Offset + w.Length;
    } else {
      wordStart_ = i;
      wordEnd_ = i + 1;
    }
    wordUpper_ = AllUpper(std::max(wordStart_, a_), std::min(wordEnd_, b_));
    wordCapital_ = false;
  }

  uint8_t Convert(uint8_t ch, int32_t i) {
    switch (c_.Kind) {
      case ckKeyboardLayout: {
        const TLayoutManager* layouts = LayoutManager();
        return layouts ? layouts->TranslateChar(ch, c_.SourceLayout, c_.TargetLayout) : ch;
      }
      case ckUpperCase:
        return Upper(ch);
      case ckLowerCase:
        return Lower(ch);
      case ckInvertCase: {
        const uint8_t lower = Lower(ch);
        // A letter that lower-casing changes was a capital; what it leaves alone is upper-cased.
        // "aB5" becomes "Ab5".
        return lower != ch ? lower : Upper(ch);
      }
      case ckSentenceCase:
        return Sentence(ch, i);
      case ckHeadingCase:
        return Heading(ch, i);
      default:
        return ch;
    }
  }

  uint8_t Sentence(uint8_t ch, int32_t i) {
    FindSentence(i);
    // Until an alphanumeric character has taken the capital, characters pass unchanged, so a
    // leading apostrophe, which is not in the skip set, does not use it up.
    if (i == first_ || (!capitalPlaced_ && i > first_)) {
      if (!IsAlphaNumeric(ch)) return ch;
      capitalPlaced_ = true;
      return Upper(ch);
    }
    FindWord(i);
    // An all-capital sentence is lowered throughout. Otherwise a word's first character and
    // all-capital words stay: "the NATO treaty With bOB" becomes "The NATO treaty With bob", and
    // "THE NATO TREATY" becomes "The nato treaty".
    if (sentenceUpper_ || (i != wordStart_ && !wordUpper_)) return Lower(ch);
    return ch;
  }

  uint8_t Heading(uint8_t ch, int32_t i) {
    FindSentence(i);
    FindWord(i);
    // An all-capital word stays only when the sentence is mixed: "the EU treaty" becomes "The EU
    // Treaty", "THE EU TREATY" becomes "The Eu Treaty".
    if (wordUpper_ && !sentenceUpper_) return ch;
    if (!wordCapital_) {
      if (!IsAlphaNumeric(ch)) return ch;
      wordCapital_ = true;
      return Upper(ch);
    }
    return Lower(ch);
  }

  TDoc& doc_;
  TPar& par_;
  int32_t p_;
  int32_t a_;
  int32_t b_;
  TConversionContext& c_;
  int32_t font_ = 0;
  uint32_t language_ = 0;
  std::bitset<256> skip_ = SentenceStartSkipSet();
  int32_t sentenceStart_ = 0;
  int32_t sentenceEnd_ = -1;
  int32_t first_ = 0;
  bool sentenceUpper_ = false;
  bool capitalPlaced_ = false;
  int32_t wordStart_ = 0;
  int32_t wordEnd_ = -1;
  bool wordUpper_ = false;
  bool wordCapital_ = false;
};

// Pulls the range's end back over paragraph ends: an end after a mark moves before it, an
// end at offset 0 before the previous paragraph's mark.
void PullBackEnd(const TDoc& doc, TDocRange& r) {
  // Repeats so that empty paragraphs at the end drop off as well. An end at (4, 0) goes to (3, 9)
  // if paragraph 3 has length 10; if paragraph 3 is only its mark, to (3, 0) and on into paragraph
  // 2.
  while (CompareDocPos(r.Start, r.End) < 0) {
    const int32_t length = doc.ParLength(r.End.Par);
    if (r.End.Offset >= length) {
      r.End.Offset = length - 1;
    } else if (r.End.Offset == 0 && r.End.Par > 0) {
      --r.End.Par;
      r.End.Offset = doc.ParLength(r.End.Par) - 1;
    } else {
      break;
    }
  }
  if (CompareDocPos(r.End, r.Start) < 0) r.End = r.Start;
}

// Chooses the layouts of a layout conversion; false when nothing is to be converted.
bool ChooseLayouts(TDoc& doc, const TLayoutRequest* request, TConversionContext& context) {
  TLayoutManager* layouts = LayoutManager();
  if (layouts) layouts->Refresh();
  if (!layouts || layouts->Count() < 2) {
    ShowInformation(FormatText(kTwoLayoutsNeeded, {std::string(OperationCaption(28))}));
    return false;
  }
  const uint8_t mode = request ? request->Mode : static_cast<uint8_t>(lrAutomatic);
  int32_t source = layouts->CurrentIndex();
  int32_t target = -1;
  if (mode == lrGiven) {
    source = request->Source;
    target = request->Target;
  } else {
    if (mode == lrAsk) {
      const int32_t language = doc.CurrentCharFormat[caLanguage];
      if (IsOn(language)) source = layouts->IndexOfLanguage(static_cast<uint16_t>(language));
    }
    if (source < 0 || source >= layouts->Count()) source = 0;
    // The default target is the previous layout, wrapping round: of three, source 2 gives 1 and
    // source 0 gives 2.
    target = source > 0 ? source - 1 : layouts->Count() - 1;
    if (mode == lrAsk && !Proofing().ChooseKeyboardLayouts(source, target)) return false;
  }
  if (source < 0 || source >= layouts->Count() || target < 0 || target >= layouts->Count() ||
      source == target)
    return false;
  context.SourceLayout = source;
  context.TargetLayout = target;
  // With a character set of 0 or more here, SwitchesFont holds and the converter changes fonts
  // along with the characters.
  context.TargetCharset = layouts->Layout(target).Charset;
  return true;
}

int32_t CharsetOfTarget(const int32_t* target) {
  if (!target) return CodePageToCharset(GetACP());
  // A negative target is a code page with its sign turned, -1251 for 1251; the wide type keeps the
  // negation of the smallest int32_t from overflowing. Other values are taken as a locale.
  if (*target < 0) return CodePageToCharset(static_cast<uint32_t>(-static_cast<int64_t>(*target)));
  return LocaleCharset(static_cast<uint32_t>(*target), true);
}

}  // namespace

uint8_t MapCaseByte(uint8_t ch, int32_t codePage, uint32_t language, uint32_t mapFlags) {
  // Codes under 32 are position codes, not letters; the check at the end also keeps a result from
  // becoming one.
  if (ch < 32) return ch;
  if (ch >= 128 && IsDoubleByteCodePage(codePage)) return ch;
  char16_t unit = 0;
  const char byte = static_cast<char>(ch);
  if (MultiByteToWideChar(static_cast<uint32_t>(codePage), 0, &byte, 1, &unit, 1) != 1) return ch;
  char16_t mapped = 0;
  // Language 0 is mapped as 1033, which is also the second try when the language's own mapping
  // fails.
  if (LCMapStringW(language != 0 ? language : 1033, mapFlags, &unit, 1, &mapped, 1) != 1 &&
      LCMapStringW(1033, mapFlags, &unit, 1, &mapped, 1) != 1)
    return ch;
  if (mapped == unit) return ch;
  char out = 0;
  bool usedDefault = false;
  // Without best fit, a mapped letter missing from the code page reports the default character and
  // the old byte stays, instead of a look-alike. In 1251 byte 228 becomes U+0434, then U+0414,
  // then 196.
  if (WideCharToMultiByte(static_cast<uint32_t>(codePage), WC_NO_BEST_FIT_CHARS, &mapped, 1, &out, 1,
                          nullptr, &usedDefault) != 1 ||
      usedDefault)
    return ch;
  const uint8_t result = static_cast<uint8_t>(out);
  return result < 32 ? ch : result;
}

void ConvertTextCase(TDoc& doc, int32_t p, int32_t a, int32_t b, TConversionContext& context) {
  TPieceConverter(doc, p, a, b, context).Run();
}

bool ConvertText(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                 uint8_t kind, uint16_t flags, const TLayoutRequest* layouts,
                 const int32_t* charsetTarget) {
  if (kind > ckFontCharset) return false;
  // 1. The ranges; the caret and the selection as they are.
  std::vector<TDocRange> ranges;
  // A given range goes before the fragment, and the fragment before the selection.
  if (range) {
    ranges.push_back(*range);
  } else {
    const TCompoundFragment& source = fragment ? *fragment : *doc.Selection;
    if (source.IsCaretOnly()) {
      ranges.push_back(TDocRange{doc.Caret, doc.Caret});
    } else {
      for (int32_t i = 0; i < source.Count(); ++i) ranges.push_back(source.Range(i));
    }
  }
  const TDocPos caret = doc.Caret;
  TCompoundFragment selection;
  selection.Assign(*doc.Selection);

  TConversionContext context;
  context.Kind = kind;
  // The layouts (or the character set) once, for all the ranges.
  if (kind == ckKeyboardLayout && !ChooseLayouts(doc, layouts, context)) return false;
  if (kind == ckFontCharset) context.TargetCharset = CharsetOfTarget(charsetTarget);
  bool converted = false;
  for (size_t n = 0; n < ranges.size(); ++n) {
    TDocRange r = ranges[n];
    if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
    // A range outside the document is passed over, and the others are still converted.
    if (r.Start.Par < 0 || r.End.Par >= doc.ParCount() || r.Start.Offset < 0 ||
        r.End.Offset > doc.ParLength(r.End.Par) || r.Start.Offset >= doc.ParLength(r.Start.Par))
      continue;
    // 2. A bare caret stands for its word (the sentence before it for sentence case).
    if (DocRangeIsEmpty(r) && EditOptions().FmtWithoutSel()) {
      if (kind == ckSentenceCase) {
        TDocPos before = r.Start;
        // One step back, so a caret just behind a sentence picks that one and not the next.
        if (before.Offset > 0) --before.Offset;
        r = doc.SentenceAt(before);
      } else {
        const TDocRun word = doc.WordAt(r.Start);
        if (word.Length > 0) {
          DocRangeFromRun(word, r);
          // This clears the local copy: after converting the caret's word the selection is reset
          // at the end, not restored.
          flags = static_cast<uint16_t>(flags & ~kConvertKeepSelection);
        }
      }
    }
    PullBackEnd(doc, r);
    if (DocRangeIsEmpty(r)) continue;

    // 3. The converted text, with the same positions.
    context.Buffer.Clear();
    TParFormat written{};
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      const int32_t a = p == r.Start.Par ? r.Start.Offset : 0;
      if (p < r.End.Par) {
        ConvertTextCase(doc, p, a, doc.ParLength(p), context);
        context.Buffer.AppendByte(29);
        const TParFormat& format = doc.Par(p)->Format;
        // A record is written when the format changes; the test for the first paragraph covers a
        // format equal to the empty start value. Formats A, A, B give records after the first and
        // third paragraph.
        if (p == r.Start.Par || format != written) {
          AppendParFormatRecord(context.Buffer, format);
          written = format;
        }
      } else if (r.End.Offset > a || r.Start.Par == r.End.Par) {
        ConvertTextCase(doc, p, a, r.End.Offset, context);
      }
    }
    {
      TFlagScope scope(doc);
      scope.On(dfNoFieldBookkeeping);
      // The paragraph difference equals the count of 29 bytes put in the buffer above; the two
      // must change together.
      ReplaceRangeWithEncodedText(doc, r.Start, r.End, context.Buffer, r.End.Par - r.Start.Par,
                                  ifNotOwner | delNoFormatCarry);
    }
    converted = true;
    if (kind == ckKeyboardLayout) {
      TCharFormat language = MixedCharFormat();
      const TLayoutManager* manager = LayoutManager();
      // The range still fits, as the replacement kept the positions. The low word of a layout
      // handle is its language.
      language[caLanguage] = static_cast<int32_t>(manager->Layout(context.TargetLayout).Handle & 0xFFFF);
      FormatFont(doc, nullptr, &r, language);
    }
  }
  // Typing goes on in the target layout, but only when something was converted.
  if (converted && kind == ckKeyboardLayout)
    ActivateKeyboardLayout(LayoutManager()->Layout(context.TargetLayout).Handle);
  // 4. The caret back; the selection too when asked.
  TPostActions& post = doc.CurrentPostActions();
  post.Caret = caret;
  if (flags & kConvertKeepSelection) {
    post.Selection->Assign(selection);
  } else {
    post.Selection->Reset();
  }
  return converted;
}

void RegisterConversionWorkers() {
  SetActionWorker(24, TActionWorker([](TActionCall& call) {
                    const TActionArgs& args = call.Args;
                    const uint8_t kind = args.Get<const uint8_t>(2);
                    const uint16_t* flags = args.Find<const uint16_t>(3);
                    const TLayoutRequest* layouts = nullptr;
                    const int32_t* target = nullptr;
                    // What argument 4 holds depends on the kind, so it is read only as the type
                    // that fits; other kinds ignore it.
                    if (args.High() >= 4) {
                      if (kind == ckKeyboardLayout) layouts = args.Find<const TLayoutRequest>(4);
                      if (kind == ckFontCharset) target = args.Find<const int32_t>(4);
                    }
                    return ConvertText(call.Doc, args.Find<const TCompoundFragment>(0),
                                       args.Find<const TDocRange>(1), kind, flags ? *flags : 0,
                                       layouts, target);
                  }));
}

}  // namespace qv
