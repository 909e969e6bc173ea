// Option values and word lists that text units and the field index read: the options holder
// and AutoCorrect install their implementation at start-up; tests install stand-ins. Without
// one the defaults hold: URLs are words, the index-entry list keeps document order, no
// abbreviations, and the default list of file extensions.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class ITextOptions {
 public:
  virtual ~ITextOptions() = default;
  // "TreatURLsAsWords" (default on).
  virtual bool TreatUrlsAsWords() const = 0;
  // "DiscrVerScroll" (default off).
  virtual bool DiscreteVerticalScroll() const = 0;
  // "XESort": 0 lists index entries alphabetically, 1 keeps document order (default 1).
  virtual int32_t XESort() const = 0;
  // The extension (without its dot) is in the AutoCorrect options' "FileExts" list (which
  // compares without case).
  virtual bool IsKnownFileExtension(const std::string& extension) const = 0;
  // The text (a word with its punctuation, 8-bit) is in the AutoCorrect abbreviation list of
  // the language.
  virtual bool IsAbbreviation(uint32_t language, const std::string& word) const = 0;
};

// Never null: the defaults when nothing is installed.
const ITextOptions& TextOptions();
// Installs the options (nullptr: the defaults); returns the previous ones. The caller keeps
// ownership.
const ITextOptions* SetTextOptions(const ITextOptions* options);

// The defaults, for stand-ins that change only some values.
class TDefaultTextOptions : public ITextOptions {
 public:
  bool TreatUrlsAsWords() const override { return true; }
  bool DiscreteVerticalScroll() const override { return false; }
  int32_t XESort() const override { return 1; }
  bool IsKnownFileExtension(const std::string& extension) const override;
  bool IsAbbreviation(uint32_t, const std::string&) const override { return false; }
};

}  // namespace qv
