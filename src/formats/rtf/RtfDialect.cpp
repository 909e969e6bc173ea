#include "formats/rtf/RtfDialect.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>

#include "foundation/Constant.h"

namespace qv {

namespace {

constexpr std::array<const char*, kRtfWordCount> kRtfWords = {
    "aenddoc", "aendnotes", "aftncn", "aftnnalc", "aftnnar", "aftnnauc", "aftnnchi", "aftnnrlc",
    "aftnnruc", "aftnrestart", "aftnrstcont", "aftnsep", "aftnsepc", "aftnstart", "alntblind",
    "alt", "annotation", "atnauthor", "atnicn", "atnid", "atnref", "atntime", "atrfend",
    "atrfstart", "author", "autosavedorigfmt", "autosavedorigname", "b", "bkmkend", "bkmkstart",
    "blue", "brdrcf", "brdrdash", "brdrdashd", "brdrdashdd", "brdrdashdotstr", "brdrdashsm",
    "brdrdb", "brdrdot", "brdremboss", "brdrengrave", "brdrhair", "brdrinset", "brdrnone",
    "brdroutset", "brdrs", "brdrth", "brdrthtnlg", "brdrthtnmg", "brdrthtnsg", "brdrtnthlg",
    "brdrtnthmg", "brdrtnthsg", "brdrtnthtnlg", "brdrtnthtnmg", "brdrtnthtnsg", "brdrtriple",
    "brdrw", "brdrwavy", "brdrwavydb", "bullet", "buptim", "bxe", "caps", "cell", "cellx", "cf",
    "charscalex", "chcbpat", "chcfpat", "chftn", "chftnsep", "chftnsepc", "chshdng", "clbrdrb",
    "clbrdrl", "clbrdrr", "clbrdrt", "clcbpat", "clcfpat", "ravizibank", "clpadb", "clpadfb",
    "clpadfl", "clpadfr", "clpadft", "clpadl", "clpadr", "clpadt", "clrltvwdth", "clshdng",
    "clvertalb", "clvertalc", "clvertalt", "clvmgf", "clvmrg", "colno", "colortbl", "cols",
    "colsr", "colsx", "column", "colw", "comment", "company", "contextualspace", "cpg",
    "creatim", "cs", "ctrl", "datafield", "deflang", "deflangcoding", "deftab", "deleted", "dn",
    "do", "doccomm", "dptxbxtext", "ds", "dskcharnr", "dskparnr", "dy", "embo", "emdash",
    "emfblip", "endash", "endnhere", "expnd", "expndtw", "f", "facingp", "falt", "fcharset",
    "fdecor", "fet", "fi", "field", "file", "filetbl", "fldinst", "fldrslt", "fmodern", "fn",
    "fnetwork", "fnil", "fontemb", "fontfile", "fonttbl", "footer", "footerf", "footerl",
    "footerr", "footery", "footnote", "fprq", "froman", "fs", "fscript", "fswiss", "ftnalt",
    "ftnbj", "ftncn", "ftnnalc", "ftnnar", "ftnnauc", "ftnnchi", "ftnnrlc", "ftnnruc",
    "ftnrestart", "ftnrstcont", "ftnrstpg", "ftnsep", "ftnsepc", "ftnstart", "ftntj",
    "generator", "green", "header", "headerf", "headerl", "headerr", "headery", "highlight",
    "hr", "htmautsp", "hyphauto", "hyphcaps", "hyphconsec", "hyphhotz", "hyphpar", "i", "ilvl",
    "impr", "info", "intbl", "ixe", "jclisttab", "jpegblip", "jpegdata", "keep", "keepn",
    "keepnoff", "keepoff", "kerning", "keycode", "keywords", "landscape", "lang", "ldblquote",
    "levelfollow", "leveljc", "levellegal", "levelnfc", "levelnorestart", "levelnumbers",
    "levelpicture", "levelstartat", "leveltext", "lfolevel", "li", "line", "linebetcol", "list",
    "listhybrid", "listid", "listlevel", "listoverride", "listoverridecount",
    "listoverridestartat", "listoverridetable", "listpicture", "listsimple", "listtable",
    "listtext", "lndscpsxn", "lquote", "ls", "mac", "margb", "margbsxn", "margl", "marglsxn",
    "margmirror", "margr", "margrsxn", "margt", "margtsxn", "min", "mo", "nextfile", "nofpages",
    "nonshppict", "nosupersub", "nowidctlpar", "objalias", "objautlink", "objclass", "objdata",
    "object", "objemb", "objh", "objhtml", "objlink", "objname", "objocx", "objsect", "objtime",
    "objw", "operator", "outl", "outlinelevel", "page", "pagebb", "pagebboff", "paperh",
    "paperw", "par", "pard", "pghsxn", "pgncont", "pgndec", "pgnlcltr", "pgnlcrm", "pgnrestart",
    "pgnstarts", "pgnucltr", "pgnucrm", "pgwsxn", "pich", "pichgoal", "picprop", "picscalex",
    "picscaley", "pict", "picw", "picwgoal", "plain", "pn", "pnf", "pngblip", "pnhang",
    "pnindent", "pnlvl", "pnlvlblt", "pnprev", "pnseclvl", "pnstart", "pntext", "pntxta",
    "pntxtb", "printim", "private1", "qc", "qj", "ql", "qr", "rdblquote", "red", "result",
    "revtbl", "revtim", "ri", "row", "rquote", "rxe", "s", "sa", "saauto", "saftnnalc",
    "saftnnar", "saftnnauc", "saftnnchi", "saftnnrlc", "saftnnruc", "saftnrestart",
    "saftnrstcont", "saftnstart", "sb", "sbasedon", "sbauto", "sbkcol", "sbkeven", "sbknone",
    "sbkodd", "sbkpage", "scaps", "sec", "sect", "sectd", "sectfullsaved", "sftnbj", "sftnnalc",
    "sftnnar", "sftnnauc", "sftnnchi", "sftnnrlc", "sftnnruc", "sftnrestart", "sftnrstcont",
    "sftnrstpg", "sftnstart", "sftntj", "shad", "shift", "shpinst", "shppict", "sl", "slmult",
    "sn", "snext", "sp", "stloverrides", "strike", "striked", "stylesheet", "sub", "subject",
    "super", "sv", "tab", "tb", "tblseltype", "tc", "template", "title", "titlepg", "tldot",
    "tlhyph", "tlul", "tqc", "tqdec", "tqr", "trbrdrb", "trbrdrh", "trbrdrl", "trbrdrr",
    "trbrdrt", "trbrdrv", "trcbpat", "trcfpat", "trftswidth", "trgaph", "trhdr", "trkeep",
    "trleft", "trowd", "trpaddb", "trpaddfb", "trpaddfl", "trpaddfr", "trpaddft", "trpaddl",
    "trpaddr", "trpaddt", "trqc", "trql", "trqr", "trrh", "trshdng", "trwwidth", "tx", "txe",
    "u", "uc", "ud", "ul", "ulc", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
    "ulldash", "ulnone", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
    "ululdbwave", "ulw", "ulwave", "up", "upr", "useltbaln", "version", "viewscale", "viewzk",
    "widctlpar", "widowctrl", "wmetafile", "wrttarg", "wrttargrelto", "wrttargtype", "xe", "yr",
    "yxe", "zoomtofitpage",
};

// The look-up over the table: one-letter words by letter, two-letter words and the index
// range of longer words by their first two letters, and every word's length. The ranges
// hold every index whose word shares the prefix, and may hold others ("ravizibank" lies
// inside the "cl" range): candidates are always compared whole.
struct TTagStrs {
  struct TPrefix {
    int32_t TwoLetter = -1;
    int32_t First = -1;
    int32_t Last = -1;
  };
  std::array<int32_t, 26> OneLetter{};
  std::array<TPrefix, 26 * 26> TwoLetters{};
  std::array<int32_t, kRtfWordCount> Lengths{};
  // The words of three letters and more by a hash of their letters (open addressing, the
  // next slot on a collision): each word's first index in the table, -1 in an empty slot.
  static constexpr uint32_t kHashSlots = 2048;
  // Room to spare: a probe always meets an empty slot.
  static_assert(kRtfWordCount < static_cast<int32_t>(kHashSlots) / 2);
  std::array<int16_t, kHashSlots> Hashed{};

  // Of the length and four letters (n >= 3): no loop over the word.
  static uint32_t HashOf(const char* text, size_t n) {
    const auto at = [text](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(text[k])); };
    const uint32_t h = ((at(0) * 31u + at(1)) * 31u + at(n / 2)) * 31u + at(n - 1) + static_cast<uint32_t>(n) * 1009u;
    return (h ^ (h >> 11)) & (kHashSlots - 1);
  }

  TTagStrs() {
    OneLetter.fill(-1);
    Hashed.fill(-1);
    for (int32_t i = 0; i < kRtfWordCount; ++i) {
      const char* w = kRtfWords[static_cast<size_t>(i)];
      const int32_t n = static_cast<int32_t>(std::strlen(w));
      Lengths[static_cast<size_t>(i)] = n;
      if (n == 1) {
        OneLetter[static_cast<size_t>(w[0] - 'a')] = i;
        continue;
      }
      TPrefix& prefix = TwoLetters[static_cast<size_t>((w[0] - 'a') * 26 + (w[1] - 'a'))];
      if (n == 2) {
        prefix.TwoLetter = i;
      } else {
        prefix.Last = i;
        if (prefix.First < 0) prefix.First = i;
        uint32_t slot = HashOf(w, static_cast<size_t>(n));
        bool known = false;
        for (; Hashed[slot] >= 0; slot = (slot + 1) & (kHashSlots - 1))
          if (std::strcmp(kRtfWords[static_cast<size_t>(Hashed[slot])], w) == 0) known = true;
        if (!known) Hashed[slot] = static_cast<int16_t>(i);
      }
    }
  }
};

const TTagStrs& TagStrs() {
  static const TTagStrs tags;
  return tags;
}

// Letter index 0-25 of a lower-case letter; -1 otherwise.
int LetterIndex(uint8_t c) {
  return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

}  // namespace

std::string_view RtfWordName(int32_t index) {
  if (index < 0 || index >= kRtfWordCount) return {};
  return kRtfWords[static_cast<size_t>(index)];
}

int32_t LookupControlWord(std::string_view letters) {
  const TTagStrs& tags = TagStrs();
  const size_t n = letters.size();
  if (n == 0) return -1;
  const int a = LetterIndex(static_cast<uint8_t>(letters[0]));
  if (a < 0) return -1;
  if (n == 1) return tags.OneLetter[static_cast<size_t>(a)];
  const int b = LetterIndex(static_cast<uint8_t>(letters[1]));
  if (b < 0) return -1;
  const TTagStrs::TPrefix& prefix = tags.TwoLetters[static_cast<size_t>(a * 26 + b)];
  if (n == 2) return prefix.TwoLetter;
  if (prefix.First < 0) return -1;
  // The slots of the letters' hash up to an empty one, each word compared whole.
  const char* text = letters.data();
  for (uint32_t slot = TTagStrs::HashOf(text, n);; slot = (slot + 1) & (TTagStrs::kHashSlots - 1)) {
    const int32_t i = tags.Hashed[slot];
    if (i < 0) return -1;
    if (static_cast<size_t>(tags.Lengths[static_cast<size_t>(i)]) != n) continue;
    const char* word = kRtfWords[static_cast<size_t>(i)];
    size_t k = 0;
    while (k < n && word[k] == text[k]) ++k;
    if (k == n) return i;
  }
}

int32_t LookupControlWord(const TControlWord& word) {
  if (word.Letters == nullptr || word.LetterCount <= 0) return -1;
  return LookupControlWord(std::string_view(reinterpret_cast<const char*>(word.Letters),
                                            static_cast<size_t>(word.LetterCount)));
}

void ParseControlWord(uint8_t* p, const uint8_t* end, TControlWord& word) {
  const TCharTable& letters = CharClasses().Letters;
  const TCharTable& digits = CharClasses().Digits;
  word.Letters = p;
  uint8_t* q = p;
  while (q < end && letters[*q] != 0) {
    *q = letters[*q];
    ++q;
  }
  word.LetterCount = static_cast<int32_t>(q - p);
  if (q < end && *q == ' ') {
    word.Size = word.LetterCount + 1;
    return;
  }
  if (q < end && *q == '-') ++q;
  while (q < end && digits[*q] != 0) ++q;
  if (q < end && *q == ' ') ++q;
  word.Size = static_cast<int32_t>(q - p);
}

int32_t ParameterLength(const TControlWord& word) {
  int32_t n = word.Size - word.LetterCount;
  if (n > 0 && word.Letters[word.Size - 1] == ' ') --n;
  return n;
}

int32_t ParseControlWordNumber(const TControlWord& word) {
  const int32_t length = ParameterLength(word);
  if (length <= 0) return 0;
  const uint8_t* first = word.Letters + word.LetterCount;
  bool negative = false;
  int32_t i = 0;
  if (first[0] == '-') {
    negative = true;
    i = 1;
  }
  // Digits read from the first (read from the last they give the same value modulo 2^32).
  uint32_t value = 0;
  for (; i < length; ++i) {
    const uint8_t c = first[i];
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t ParameterOrOne(const TControlWord& word) {
  return ParameterLength(word) > 0 ? ParseControlWordNumber(word) : 1;
}

bool IsIgnorableDestination(const uint8_t* bytes, size_t count) {
  return count >= 3 && bytes[0] == '{' && bytes[1] == '\\' && bytes[2] == '*';
}

uint8_t ControlWordLetterAt(const uint8_t* bytes, size_t count) {
  if (count < 2 || bytes[0] != '\\') return 0;
  return CharClasses().Letters[bytes[1]];
}

int32_t DecodeHexEscapes(uint8_t* bytes, int32_t length) {
  const TCharTable& hex = CharClasses().HexValues;
  int32_t in = 0;
  int32_t out = 0;
  while (length - in >= 4 && bytes[in] == '\\' && bytes[in + 1] == '\'' &&
         hex[bytes[in + 2]] != 255 && hex[bytes[in + 3]] != 255) {
    bytes[out++] = static_cast<uint8_t>(hex[bytes[in + 2]] * 16 + hex[bytes[in + 3]]);
    in += 4;
  }
  return length - in;
}

void BytesToHexEscapes(const uint8_t* bytes, char* out, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    out[4 * i] = '\\';
    out[4 * i + 1] = '\'';
    out[4 * i + 2] = kDigits[bytes[i] >> 4];
    out[4 * i + 3] = kDigits[bytes[i] & 15];
  }
}

int32_t CountPlainAsciiBytes(const uint8_t* bytes, int32_t length) {
  int32_t n = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: as signed bytes, a high byte is negative, so one comparison finds
  // the bytes below 32 and the high ones; then the backslash and the braces.
  const __m128i space = _mm_set1_epi8(32);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  for (; n + 16 <= length; n += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b, space), _mm_cmpeq_epi8(b, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(b, open), _mm_cmpeq_epi8(b, close)));
    const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(special));
    if (mask != 0) return n + __builtin_ctz(mask);
  }
#endif
  // A word of eight plain bytes has no high bit, no byte below 32 and no byte equal to a
  // backslash or a brace (each test: a byte of the word, or of the word xor the character,
  // below a bound; exact for the word as a whole). The word that fails is finished bytewise.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = kOnes * 0x80;
  auto below = [](uint64_t x, uint64_t n) { return (x - kOnes * n) & ~x & kHigh; };
  for (; n + 8 <= length; n += 8) {
    uint64_t x;
    std::memcpy(&x, bytes + n, 8);
    if ((x & kHigh) | below(x, 32) | below(x ^ (kOnes * '\\'), 1) | below(x ^ (kOnes * '{'), 1) |
        below(x ^ (kOnes * '}'), 1))
      break;
  }
  while (n < length && RtfByteClass(bytes[n]) == 1) ++n;
  return n;
}

int32_t CountHighBytes(const uint8_t* bytes, int32_t length) {
  int32_t n = 0;
  while (n < length && RtfByteClass(bytes[n]) == 3) ++n;
  return n;
}

}  // namespace qv
