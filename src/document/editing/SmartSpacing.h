// Smart spacing at the junction where two pieces of text meet after a paste, a move or a
// deletion: a missing space between two words is added, surplus blanks go. The rules come
// from the AutoCorrect data of the language at the junction: characters that take a space
// before them and none after (opening) and characters that take a space after them and none
// before (closing). SmartSpaceAtJunction itself is declared in TextInput.h.
#pragma once

#include <array>
#include <cstdint>

#include "document/model/Document.h"

namespace qv {

using TCharTable = std::array<uint8_t, 256>;  // one entry per 8-bit character, 0 or 1

// The per-language AutoCorrect data that smart spacing reads.
class IAutocorrectLangData {
 public:
  virtual ~IAutocorrectLangData() = default;
  virtual const TCharTable& OpeningChars() const = 0;
  virtual const TCharTable& ClosingChars() const = 0;
  // 0 curly, 1 French, 2 German, 3 German guillemets.
  virtual uint8_t QuoteStyle() const = 0;
  // Two spaces after a sentence are kept.
  virtual bool TwoSpacesAfterSentence() const = 0;
  // The character (8-bit, code page 1252) counts as an opening quotation mark under the
  // quote style: 132, or 147 unless the style is 2, or 187 in style 3, or 171 in the others.
  virtual bool IsOpeningQuoteChar(uint8_t c) const;
};

// Hands out the data of a language (the key is the language's low 10 bits).
class IAutocorrectLangs {
 public:
  virtual ~IAutocorrectLangs() = default;
  virtual const IAutocorrectLangData& GetLangOptions(int32_t language) = 0;
};

// The data every language has until the AutoCorrect data is installed: opening "([{" and the
// opening quotation marks, closing ".,;:!?)]}" and the closing quotation marks, quote style
// 0, two spaces after a sentence off. The members may be changed.
class TDefaultAutocorrectLangData : public IAutocorrectLangData {
 public:
  TDefaultAutocorrectLangData();
  const TCharTable& OpeningChars() const override { return Opening; }
  const TCharTable& ClosingChars() const override { return Closing; }
  uint8_t QuoteStyle() const override { return Style; }
  bool TwoSpacesAfterSentence() const override { return TwoSpaces; }

  TCharTable Opening{};
  TCharTable Closing{};
  uint8_t Style = 0;
  bool TwoSpaces = false;
};

// Never null: the installed data, or one shared TDefaultAutocorrectLangData for every
// language when none is installed. SetAutocorrectLangs returns the previous one.
IAutocorrectLangs& AutocorrectLangs();
IAutocorrectLangs* SetAutocorrectLangs(IAutocorrectLangs* langs);

// Junction classes.
enum TJunctionClass : uint8_t {
  jcBlank = 0,    // a space, a no-break space or a special space
  jcOpening = 1,  // an opening character
  jcClosing = 2,  // a closing character; after the junction also the paragraph's end
  jcWord = 3,     // any other character
};

struct TJunctionClasses {
  uint8_t Before = jcWord;
  uint8_t After = jcWord;
  uint8_t AfterIsOpening = 0;       // the character after is in the opening table
  uint8_t AfterIsClosingOrEnd = 0;  // paragraph end, or in the closing table
  uint8_t AfterIsNeither = 0;
};

// Classifies the characters on both sides of offset n of the paragraph. data nullptr: the
// data of the language at that offset.
void ClassifyJunctionChars(TDoc& doc, int32_t par, int32_t offset, TJunctionClasses& out,
                           const IAutocorrectLangData* data);

}  // namespace qv
