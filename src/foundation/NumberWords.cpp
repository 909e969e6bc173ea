/*
 * Spells numbers as cardinals and ordinals in four languages, and forms suffixed, Roman and letter
 * numbers. The word builders work in layers: tables give the small numbers, helpers make groups
 * below 100 or 1000, and the public functions join the groups with hundreds, thousands or larger
 * units. OrdinalWordsText starts from the cardinal words and rewrites their ending, so a change in
 * the spelling of a cardinal can break the match for its ordinal. CardinalWordsText and
 * OrdinalWordsText capitalise at the very end; the builders beneath them work in lower case.
 */
#include "foundation/NumberWords.h"

#include <algorithm>

#include <string_view>
#include <vector>

namespace qv {
namespace {

// Indexed by the number itself, 0 to 19. The accented letters are single Windows-1252 bytes
// written as escapes, so the encoding of the source does not matter.
constexpr const char* kGermanOnes[20] = {
    "null",     "eins",        "zwei",     "drei",     "vier",     "f\xFCnf",  "sechs",
    "sieben",   "acht",        "neun",     "zehn",     "elf",      "zw\xF6lf", "dreizehn",
    "vierzehn", "f\xFCnfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
// Indexed by the tens digit. The first two entries stay empty because numbers below 20 are
// answered from the ones table; the English table does the same.
constexpr const char* kGermanTens[10] = {"",        "",           "zwanzig", "drei\xDFig",
                                         "vierzig", "f\xFCnfzig", "sechzig", "siebzig",
                                         "achtzig", "neunzig"};

constexpr const char* kEnglishOnes[20] = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr const char* kEnglishTens[10] = {"",      "",      "twenty",  "thirty", "forty",
                                          "fifty", "sixty", "seventy", "eighty", "ninety"};
// Holds just the words whose ordinal is not the cardinal plus "th"; "four", "hundred" or "million"
// need no entry.
constexpr std::pair<std::string_view, std::string_view> kEnglishOrdinals[] = {
    {"one", "first"},          {"two", "second"},       {"three", "third"},
    {"five", "fifth"},         {"eight", "eighth"},     {"nine", "ninth"},
    {"twelve", "twelfth"},     {"twenty", "twentieth"}, {"thirty", "thirtieth"},
    {"forty", "fortieth"},     {"fifty", "fiftieth"},   {"sixty", "sixtieth"},
    {"seventy", "seventieth"}, {"eighty", "eightieth"}, {"ninety", "ninetieth"}};

// Runs to 29 rather than 19, because Spanish writes the twenties as one word, some with an accent,
// and joins with " y " from 31 on.
constexpr const char* kSpanishOnes[30] = {
    "cero",         "uno",         "dos",           "tres",        "cuatro",       "cinco",
    "seis",         "siete",       "ocho",          "nueve",       "diez",         "once",
    "doce",         "trece",       "catorce",       "quince",      "diecis\xE9is", "diecisiete",
    "dieciocho",    "diecinueve",  "veinte",        "veintiuno",   "veintid\xF3s", "veintitr\xE9s",
    "veinticuatro", "veinticinco", "veintis\xE9is", "veintisiete", "veintiocho",   "veintinueve"};
constexpr const char* kSpanishTens[10] = {"",          "",        "",        "treinta", "cuarenta",
                                          "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};

constexpr const char* kFrenchOnes[20] = {"z\xE9ro", "un",    "deux",     "trois",    "quatre",
                                         "cinq",    "six",   "sept",     "huit",     "neuf",
                                         "dix",     "onze",  "douze",    "treize",   "quatorze",
                                         "quinze",  "seize", "dix-sept", "dix-huit", "dix-neuf"};
// Ends at sixty: French counts 70 to 79 on from "soixante" and 80 to 99 on from "quatre-vingt".
constexpr const char* kFrenchTens[7] = {"",         "",          "vingt",   "trente",
                                        "quarante", "cinquante", "soixante"};

bool EndsWith(const std::string& s, std::string_view tail) {
  // The length is tested first; otherwise the unsigned subtraction would wrap for a string shorter
  // than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Touches a to z alone and ignores the locale, so digits and Windows-1252 letters pass through
// unchanged.
char UpperAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string FirstUpper(std::string s) {
  // The empty string is a normal input here: the word functions return it for negative numbers.
  if (!s.empty()) s[0] = UpperAsciiLetter(s[0]);
  return s;
}

int PrimaryLanguage(int language) {
  // The bits above the low 10 hold the regional variant: 0x0407 becomes 7, German.
  return language & 0x3FF;
}

// --- German: everything written together ----------------------------------------------

std::string GermanWordsBelow100(int n) {
  if (n < 20) return kGermanOnes[n];
  const int unit = n % 10;
  std::string s = kGermanTens[n / 10];
  // The unit goes before the ten, and "eins" loses its s inside a compound: 21 is "ein" + "und" +
  // "zwanzig".
  if (unit != 0) s = std::string(unit == 1 ? "ein" : kGermanOnes[unit]) + "und" + s;
  return s;
}

// --- English ---------------------------------------------------------------------------

std::string EnglishWordsBelow1000(int n) {
  std::string s;
  if (n >= 100) s = std::string(kEnglishOnes[n / 100]) + " hundred";
  const int r = n % 100;
  // A round hundred stops here, or 300 would become "three hundred zero". Zero itself goes on and
  // gives "zero".
  if (r == 0 && n >= 100) return s;
  std::string rest;
  if (r > 19) {
    rest = kEnglishTens[r / 10];
    // 342 has r = 42, so "forty" and "two" are hyphenated and the result is "three hundred
    // forty-two".
    if (r % 10 != 0) rest += std::string("-") + kEnglishOnes[r % 10];
  } else {
    rest = kEnglishOnes[r];
  }
  return s.empty() ? rest : s + " " + rest;
}

// --- Spanish ---------------------------------------------------------------------------

std::string SpanishWordsBelow100(int n) {
  if (n < 30) return kSpanishOnes[n];
  std::string s = kSpanishTens[n / 10];
  if (n % 10 != 0) s += std::string(" y ") + kSpanishOnes[n % 10];
  return s;
}

// alone means that no tens or units follow: 100 is "cien", but 101 is "ciento uno". 500, 700 and
// 900 have irregular stems; the other hundreds are the digit's word plus "cientos".
std::string SpanishHundreds(int h, bool alone) {
  switch (h) {
    case 1:
      return alone ? "cien" : "ciento";
    case 5:
      return "quinientos";
    case 7:
      return "setecientos";
    case 9:
      return "novecientos";
    default:
      return std::string(kSpanishOnes[h]) + "cientos";
  }
}

// --- French: "cents" and "vingts" take their s only at the very end of the number --------

std::string FrenchWordsBelow1000(int n, bool endsNumber) {
  // endsNumber is false when "mille" or an ordinal ending follows, which removes the plural s: 200
  // is "deux cents", while 200000 is "deux cent mille".
  std::string s;
  if (n >= 100) {
    const int h = n / 100;
    s = h == 1 ? std::string("cent") : std::string(kFrenchOnes[h]) + " cent";
    if (n % 100 == 0) {
      if (h >= 2 && endsNumber) s += 's';
      return s;
    }
  }
  const int r = n % 100;
  std::string rest;
  if (r <= 19) {
    rest = kFrenchOnes[r];
  } else if (r >= 80) {
    if (r == 80)
      rest = endsNumber ? "quatre-vingts" : "quatre-vingt";
    else
      rest = std::string("quatre-vingt-") + kFrenchOnes[r - 80];
  } else {
    // The sixties and seventies share one base, so the unit runs from 0 to 19: 71 has unit 11 and
    // gives "soixante et onze", 77 has unit 17 and gives "soixante-dix-sept".
    const bool sixties = r >= 60;
    rest = sixties ? kFrenchTens[6] : kFrenchTens[r / 10];
    const int unit = sixties ? r - 60 : r % 10;
    // Just 1 and 11 take " et " (21, 61, 71). The eighties and nineties never get here, so 81
    // keeps its hyphen: "quatre-vingt-un".
    if (unit > 0) rest += std::string(unit == 1 || unit == 11 ? " et " : "-") + kFrenchOnes[unit];
  }
  return s.empty() ? rest : s + " " + rest;
}

// pluralEnding affects the last group alone; OrdinalWordsText passes false so that 80 becomes
// "quatre-vingt" before its ending is added. n must stay below 1000000, because the thousands go
// through FrenchWordsBelow1000.
std::string FrenchWords(int32_t n, bool pluralEnding) {
  if (n == 0) return kFrenchOnes[0];
  std::vector<std::string> parts;
  const int thousands = n / 1000;
  const int rest = n % 1000;
  if (thousands > 0) {
    // One thousand is plain "mille", without "un". The count of thousands never takes a plural s,
    // as "mille" follows it.
    if (thousands != 1) parts.push_back(FrenchWordsBelow1000(thousands, false));
    parts.push_back("mille");
  }
  if (rest > 0) parts.push_back(FrenchWordsBelow1000(rest, pluralEnding));
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

}  // namespace

std::string GermanNumberWords(int32_t n) {
  if (n < 0) return {};
  if (n > 99999) return std::to_string(n);
  if (n == 0) return kGermanOnes[0];
  // The text grows from right to left, each step putting a higher part in front. A round hundred
  // starts empty here, since GermanWordsBelow100(0) would add "null".
  std::string s = n % 100 != 0 ? GermanWordsBelow100(n % 100) : std::string();
  const int h = n / 100 % 10;
  if (h != 0) s = std::string(h >= 2 ? kGermanOnes[h] : "") + "hundert" + s;
  const int t = n / 1000;
  if (t > 0) {
    std::string th = GermanWordsBelow100(t);
    // Just t = 1 ends in "eins"; 21 already ends in "zwanzig". So 1121 becomes
    // "eintausendhunderteinundzwanzig".
    if (EndsWith(th, "eins")) th.pop_back();  // eintausend
    s = th + "tausend" + s;
  }
  return s;
}

std::string EnglishNumberWords(int32_t n) {
  if (n < 0) return {};
  if (n == 0) return kEnglishOnes[0];
  struct Group {
    int32_t size;
    const char* name;
  };
  // Ordered from the largest down, as each step leaves its remainder to the next. The largest
  // int32_t holds two billions, and the later counts stay below 1000, as EnglishWordsBelow1000
  // needs. The names carry their own leading space.
  constexpr Group groups[] = {{1000000000, " billion"}, {1000000, " million"}, {1000, " thousand"}};
  std::string s;
  int32_t rest = n;
  for (const Group& g : groups) {
    const int32_t count = rest / g.size;
    rest %= g.size;
    if (count == 0) continue;
    s += (s.empty() ? "" : " ") + EnglishWordsBelow1000(count) + g.name;
  }
  if (rest != 0) s += (s.empty() ? "" : " ") + EnglishWordsBelow1000(rest);
  return s;
}

std::string SpanishNumberWords(int32_t n) {
  if (n < 0) return {};
  if (n > 99999) return std::to_string(n);
  if (n == 0) return kSpanishOnes[0];
  std::string s = n % 100 != 0 ? SpanishWordsBelow100(n % 100) : std::string();
  const int h = n / 100 % 10;
  // s still holds only the tens and units here, so its being empty is what tells "cien" from
  // "ciento".
  if (h != 0) s = SpanishHundreds(h, s.empty()) + (s.empty() ? "" : " ") + s;
  const int t = n / 1000;
  if (t != 0) {
    std::string th;
    // 1000 is "mil" without a count, so th stays empty for t = 1.
    if (t >= 2) {
      th = SpanishWordsBelow100(t);
      // Tested before the general "uno" ending, which it also matches: before "mil" the word
      // shortens to "un", and here it needs an accent as well.
      if (th == "veintiuno")
        th = "veinti\xFAn";
      else if (EndsWith(th, "uno"))
        th.pop_back();  // "treinta y un mil"
      th += ' ';
    }
    s = th + "mil" + (s.empty() ? "" : " ") + s;
  }
  return s;
}

std::string FrenchNumberWords(int32_t n) {
  if (n < 0) return {};
  if (n > 999999) return std::to_string(n);
  return FrenchWords(n, true);
}

std::string CardinalWordsText(int32_t number, int language) {
  switch (PrimaryLanguage(language)) {
    case kLangGerman:
      return FirstUpper(GermanNumberWords(number));
    case kLangSpanish:
      return FirstUpper(SpanishNumberWords(number));
    case kLangFrench:
      return FirstUpper(FrenchNumberWords(number));
    default:
      return FirstUpper(EnglishNumberWords(number));
  }
}

std::string OrdinalWordsText(int32_t number, int language) {
  if (number < 0) return {};
  const int lang = PrimaryLanguage(language);
  // Past these limits the cardinal functions return digits, or would be given a number too large,
  // and word endings do not fit digits.
  if ((lang == kLangGerman && number > 99999) || (lang == kLangFrench && number > 999999))
    return OrdinalSuffixText(number, language);
  std::string s;
  switch (lang) {
    case kLangGerman: {
      // The tails are matched against the end of the whole compound, so 101, "hunderteins",
      // becomes "hunderterste". "ig" covers the round tens from 20 to 90: "zwanzig" becomes
      // "zwanzigste". What matches no tail takes "te", as in "zweite".
      static constexpr std::pair<std::string_view, std::string_view> endings[] = {
          {"null", "nullte"},       {"eins", "erste"}, {"drei", "dritte"},
          {"acht", "achte"},        {"ig", "igste"},   {"hundert", "hundertste"},
          {"tausend", "tausendste"}};
      s = GermanNumberWords(number);
      s[0] = LowerAscii(s[0]);
      bool replaced = false;
      for (const auto& [tail, ordinal] : endings) {
        if (EndsWith(s, tail)) {
          s.replace(s.size() - tail.size(), tail.size(), ordinal);
          replaced = true;
          break;
        }
      }
      if (!replaced) s += "te";
      break;
    }
    case kLangSpanish:
      s = SpanishNumberWords(number);
      break;
    case kLangFrench:
      if (number == 0) {
        s = kFrenchOnes[0];
      } else if (number == 1) {
        s = "premier";
      } else {
        // Only the number 1 itself is "premier"; 21 gives "vingt et unième". The last letter is
        // adapted before the ending: "quatre" drops its e, "neuf" becomes "neuv" and "cinq"
        // becomes "cinqu".
        s = FrenchWords(number, false);
        const char last = s.back();
        if (last == 'e')
          s.pop_back();
        else if (last == 'f')
          s.back() = 'v';
        else if (last == 'q')
          s += 'u';
        s += "i\xE8me";
      }
      break;
    default: {
      s = EnglishNumberWords(number);
      // Walks back over the last word; a space or hyphen has a code below 65 and ends it. For
      // "twenty-one" start lands on "one", and only that part is replaced, giving "twenty-first".
      size_t start = s.size();
      while (start > 0 && static_cast<unsigned char>(s[start - 1]) > 64) --start;
      std::string word = s.substr(start);
      if (!word.empty()) word[0] = LowerAscii(word[0]);
      bool replaced = false;
      for (const auto& [cardinal, ordinal] : kEnglishOrdinals) {
        if (word == cardinal) {
          s.replace(start, std::string::npos, ordinal);
          replaced = true;
          break;
        }
      }
      if (!replaced) s += "th";
      break;
    }
  }
  return FirstUpper(s);
}

std::string OrdinalSuffixText(int32_t n, int language) {
  // The last two digits are kept beside the last one because some languages treat 11 to 13 apart
  // from 1 to 3.
  const int r100 = n % 100;
  const int r10 = n % 10;
  const char* suffix;
  switch (PrimaryLanguage(language)) {
    case 3:  // Catalan
      // Compares the whole number, not its last digits, so 21 takes the general ending and not
      // that of 1.
      suffix = n == 1    ? "."
               : n == 2  ? "n"
               : n == 3  ? "r"
               : n == 4  ? "t"
               : n == 14 ? "\xE8h"
                         : "\xE8";
      break;
    case 5:
    case 7:
    case 11:
    case 20:
      suffix = ".";
      break;
    case 6:  // Danish
      // Chosen by the last two digits: 101 takes the ending of 1, while 21 falls to the default.
      switch (r100) {
        case 0:
          suffix = "ende";
          break;
        case 1:
          suffix = "ste";
          break;
        case 2:
          suffix = "nden";
          break;
        case 3:
          suffix = "dje";
          break;
        case 4:
          suffix = "rde";
          break;
        case 5:
        case 6:
        case 11:
        case 12:
        case 30:
          suffix = "te";
          break;
        default:
          suffix = "nde";
          break;
      }
      break;
    case 10:
    case 16:
    case 22:
      suffix = "\xBA";
      break;
    case 12:
      suffix = n == 1 ? "er" : "e";
      break;
    case 19:
      suffix = "e";
      break;
    case 29:  // Swedish
      // 1 and 2 take ":a" and so do 21 and 22, but 11 and 12 take ":e".
      suffix = (r100 == 11 || r100 == 12) ? ":e" : (r10 == 1 || r10 == 2) ? ":a" : ":e";
      break;
    default:
      // The teens are tested first: 111 gives "111th", while 121 goes by its last digit and gives
      // "121st".
      if (r100 >= 11 && r100 <= 13)
        suffix = "th";
      else
        suffix = r10 == 1 ? "st" : r10 == 2 ? "nd" : r10 == 3 ? "rd" : "th";
      break;
  }
  return std::to_string(n) + suffix;
}

std::string RomanNumeralText(int32_t n) {
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(std::min(n / 1000, kMaxNumberRepeat)), 'M');
  // Writes one decimal digit with the symbols for 1, 5 and 10 of its place; 0 adds nothing. 1994
  // becomes "M", then "CM" for 9, "XC" for 9 and "IV" for 4.
  const auto digit = [&s](int d, char one, char five, char ten) {
    if (d == 9) {
      s += one;
      s += ten;
    } else if (d >= 5) {
      s += five;
      s.append(static_cast<size_t>(d - 5), one);
    } else if (d == 4) {
      s += one;
      s += five;
    } else {
      s.append(static_cast<size_t>(d), one);
    }
  };
  digit(n / 100 % 10, 'C', 'D', 'M');
  digit(n / 10 % 10, 'X', 'L', 'C');
  digit(n % 10, 'I', 'V', 'X');
  return s;
}

int32_t ParseRomanNumeral(const std::string& text, int32_t fallback) {
  const auto value = [](char c) -> int {
    switch (c) {
      case 'I':
        return 1;
      case 'V':
        return 5;
      case 'X':
        return 10;
      case 'L':
        return 50;
      case 'C':
        return 100;
      case 'D':
        return 500;
      case 'M':
        return 1000;
      default:
        return 0;
    }
  };
  int64_t total = 0;
  size_t i = 0;
  while (i < text.size()) {
    const int current = value(text[i]);
    if (current == 0) return fallback;
    // The end of the text and an unknown character both count as 0, so neither forms a subtractive
    // pair; the unknown one is rejected on the next turn.
    const int next = i + 1 < text.size() ? value(text[i + 1]) : 0;
    // A smaller value before a larger one is taken as a pair and both are consumed: "MCMXCIV" adds
    // 1000, 900, 90 and 4 to make 1994. Pairs not in common use count too, so "IM" is 999.
    if (next > current) {
      total += next - current;
      i += 2;
    } else {
      total += current;
      ++i;
    }
    // Checked after each step, which keeps the 64-bit total far from overflow however long the
    // text is.
    if (total > INT32_MAX) return fallback;
  }
  return static_cast<int32_t>(total);
}

std::string LetterNumberText(int32_t n) {
  if (n <= 0) return {};
  // Counting from n - 1 puts Z at the end of its round: 26 gives one letter at offset 25, "Z"; 27
  // gives two at offset 0, "AA"; 52 gives "ZZ" and 53 "AAA".
  return std::string(static_cast<size_t>(std::min((n - 1) / 26 + 1, kMaxNumberRepeat)),
                     static_cast<char>('A' + (n - 1) % 26));
}

}  // namespace qv
