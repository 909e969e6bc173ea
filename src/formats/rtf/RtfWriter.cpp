/*
 * Turns a range of a document into RTF and hands the bytes to the write context. Run writes the
 * tables first and the body after them, because body words name fonts, colours, styles and lists
 * by the numbers those tables set. The writer keeps its own copy of the character and paragraph
 * formats the reader has in force and writes differences from it, so wherever a brace closes and
 * the reader falls back to earlier formats, that copy has to follow. Paragraph is the centre: it
 * walks text in which a zero byte starts a tag, and notes, headers and list labels call it again,
 * saving and restoring the tracked formats around the call.
 */
#include "formats/rtf/RtfWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/FieldResults.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/RtfDialect.h"
#include "formats/rtf/RtfPictures.h"
#include "formats/rtf/Writer.h"
#include "foundation/CodePages.h"
#include "foundation/Bitmap.h"
#include "foundation/ICommandManager.h"
#include "foundation/Metafile.h"
#include "foundation/Options.h"
#include "foundation/Version.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {

// Named rather than anonymous so that unity batches keep these apart from other units.
namespace rtfout {

constexpr char kHexDigits[] = "0123456789abcdef";
// The kind given to the tab stop that Paragraph adds at the left indent of a hanging list
// paragraph. ParFormatDiff writes such a stop with \jclisttab.
constexpr int32_t kListTabKind = 6;
// The pre-sized capacity of a memory target is capped here; the target grows past it on need.
constexpr int64_t kMaxPresize = int64_t{64} << 20;

// The 16 highlight colours (blue in the high byte).
constexpr std::array<int32_t, 16> kHighlightColors = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF, 0x0000FF, 0x00FFFF, 0xFFFFFF,
    0x800000, 0x808000, 0x008000, 0x800080, 0x000080, 0x008080, 0x808080, 0xC0C0C0};

// Indexed by the document's FormatCode. InfoGroup tests for 0 to 6 before it looks here, so a new
// entry needs that test widened too.
const char* const kFormatAbbreviations[] = {"RTF", "DOC", "DOCX", "ODT", "COD", "WRI", "TXT"};

// For these fields FieldTag repeats the language of the result inside the instruction when it
// differs from the language at the field's start.
bool IsDateTimeField(int32_t code) {
  return code == 21 || code == 22 || code == 23 || code == 31 || code == 32;
}

// Days since 1899-12-30 with the time as fraction -> calendar parts.
void SplitDateTime(TDateTime value, int32_t parts[6]) {
  double days = std::floor(value);
  int64_t seconds = std::llround((value - days) * 86400.0);
  // Rounding can reach a full day: a fraction of 0.999999 gives 86399.9 seconds, which rounds to
  // 86400. Carrying it into the next day keeps the hour below 24.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += 1;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  int64_t z = static_cast<int64_t>(days) - 25569 + 719468;
  // z counts days from 1 March of year 0, and an era is 400 years or 146097 days. The correction
  // for negative z makes the division round down. Example: value 45000 gives z = 738899, era 5 and
  // doe 8414; then yoe is 23 and doy 14, which comes out as 2023-03-15.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March, so a leap day is the last day of its counted year and the month
  // lengths follow one formula. Values 10 and 11 are January and February, which belong to the
  // next calendar year; hence the added 1 in y.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  parts[0] = static_cast<int32_t>(y);
  parts[1] = static_cast<int32_t>(m);
  parts[2] = static_cast<int32_t>(d);
  parts[3] = static_cast<int32_t>(seconds / 3600);
  parts[4] = static_cast<int32_t>(seconds / 60 % 60);
  parts[5] = static_cast<int32_t>(seconds % 60);
}

// One object serves one write. It holds references to the context and the document, so both must
// outlive it, and its format copies are only right while output goes through its own methods in
// order.
class TRtfWriter {
 public:
  explicit TRtfWriter(TWriteContext& context) : ctx_(context), doc_(context.Doc) {}
  void Run();

 private:
  // ---- Primitives ----
  void Raw(std::string_view s) {
    // Nothing is escaped here, so callers pass RTF syntax or text they have escaped already. The
    // pending delimiter is dropped even for an empty string.
    if (!s.empty()) WriteOutputBytes(ctx_, s.data(), static_cast<int32_t>(s.size()));
    delim_ = false;
  }
  // A control word runs on until a character that cannot belong to it: \b followed by the text
  // "old" would be read as \bold. delim_ records that danger, and the text writers put a space
  // first when it is set.
  void Word(std::string_view w) {
    WriteOutputByte(ctx_, '\\');
    WriteOutputBytes(ctx_, w.data(), static_cast<int32_t>(w.size()));
    delim_ = true;
  }
  // 24 characters hold any 64-bit value with its sign. delim_ stays set after the digits, since a
  // digit at the start of the text would otherwise lengthen the number.
  void WordValue(std::string_view w, int64_t v) {
    Word(w);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    WriteOutputBytes(ctx_, digits, static_cast<int32_t>(end - digits));
  }
  // RTF switches a toggle on by the bare word and off by a zero after it: \b and \b0.
  void WordFlag(std::string_view w, bool on) {
    Word(w);
    if (!on) WriteOutputByte(ctx_, '0');
  }
  // Every reader takes "\par"; ours also reads the backslash and carriage return that
  // compact files of earlier versions held.
  void ParMark() { Word("par"); }
  // Line breaks between groups and after paragraphs keep lines short for readers that work
  // line by line; readers skip them, and a control word before one ends at it.
  void LineBreak() { Raw("\r\n"); }
  // Escaped 8-bit text.
  void Text8(std::string_view s) {
    // Splits the text by byte class: class 1 goes out as it stands in runs, class 2 gets a
    // backslash before it, and the rest goes to HighBytes. While suppress_ is set the input is
    // still consumed but nothing is written.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t n = static_cast<int32_t>(s.size());
    while (n > 0) {
      const uint8_t cls = RtfByteClass(*p);
      if (cls == 1) {
        // At least one byte is taken, so the loop moves on even if the count comes back as 0.
        const int32_t run = std::max(1, CountPlainAsciiBytes(p, n));
        if (!suppress_) {
          // Raw also clears delim_, so the run that follows needs no reset of its own.
          if (delim_) Raw(" ");
          WriteOutputBytes(ctx_, p, run);
        }
        p += run;
        n -= run;
      } else if (cls == 2) {
        if (!suppress_) {
          const char esc[2] = {'\\', static_cast<char>(*p)};
          Raw(std::string_view(esc, 2));
        }
        ++p;
        --n;
      } else {
        const int32_t used = HighBytes(p, n);
        p += used;
        n -= used;
      }
    }
  }
  // Bytes below 32 and from 128 up: raw in compact output, else as \'hh.
  int32_t HighBytes(const uint8_t* p, int32_t n, bool one = false) {
    // Returns how many bytes were consumed, also when output is suppressed, so that callers can
    // keep their position. With one set, just the first byte is taken, which the callers use for
    // single length, place and key bytes.
    int32_t run = 1;
    while (!one && run < n && (p[run] < 32 || p[run] >= 128)) ++run;
    if (suppress_) return run;
    // The first byte decides for the whole run: one that begins with a byte below 32 is written as
    // hex even in compact output.
    if (compact_ && p[0] >= 128) {
      if (delim_) Raw(" ");
      WriteOutputBytes(ctx_, p, run);
      delim_ = false;
      return run;
    }
    // No delimiter is needed before these escapes, because their backslash ends a preceding
    // control word.
    for (int32_t i = 0; i < run; ++i) {
      const char esc[4] = {'\\', '\'', kHexDigits[p[i] >> 4], kHexDigits[p[i] & 15]};
      WriteOutputBytes(ctx_, esc, 4);
    }
    delim_ = false;
    return run;
  }
  // Escaped UTF-16 text of destinations (unsigned \u values).
  void TextW(std::u16string_view s) {
    for (char16_t c : s) {
      if (c > 127) {
        WordValue("u", c);
        Raw("?");
      } else if (c == '\\' || c == '{' || c == '}') {
        const char esc[2] = {'\\', static_cast<char>(c)};
        Raw(std::string_view(esc, 2));
      } else if (c == '\t') {
        Raw("\\tab ");
      } else if (c < 32) {
        // A byte below 32 comes out as \'hh whether or not the output is compact.
        const auto b = static_cast<uint8_t>(c);
        HighBytes(&b, 1, true);
      } else {
        if (delim_) Raw(" ");
        const char b = static_cast<char>(c);
        Raw(std::string_view(&b, 1));
      }
    }
  }
  void TextDestination(std::string_view w, const std::u16string& text) {
    if (text.empty()) return;
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 127; });
    if (wide) Raw("{\\upr");
    Raw("{");
    Word(w);
    Raw(" ");
    Text8(WideToAnsiInCodePage(text, 1252));
    Raw("}");
    if (wide) {
      Raw("{\\*\\ud{");
      Word(w);
      Raw(" ");
      TextW(text);
      Raw("}}}");
    }
  }
  void TextDestination8(std::string_view w, const std::string& text) {
    // The text is 8-bit already and is escaped byte by byte, with no Unicode twin. Empty text
    // leaves no group behind, as in the other text destinations.
    if (text.empty()) return;
    Raw("{");
    Word(w);
    Raw(" ");
    Text8(text);
    Raw("}");
  }
  void StarDestination(std::string_view w, const std::string& text) {
    if (text.empty()) return;
    // The \* mark tells readers that do not know the word to skip the whole group instead of
    // showing its text.
    Raw("{\\*");
    Word(w);
    Raw(" ");
    Text8(text);
    Raw("}");
  }
  void DateGroup(std::string_view w, TDateTime value) {
    // Zero stands for a date that was not set, and no group is written for it.
    if (value == 0) return;
    int32_t parts[6];
    SplitDateTime(value, parts);
    Raw("{");
    Word(w);
    static constexpr std::string_view kWords[6] = {"yr", "mo", "dy", "hr", "min", "sec"};
    for (int i = 0; i < 6; ++i) WordValue(kWords[i], parts[i]);
    Raw("}");
  }
  // Writes two digits a byte through a buffer that holds 2048 bytes at a time: 5000 bytes go out
  // as 2048, 2048 and 904. It does not look at delim_, so a caller has to end the preceding
  // control word itself, or the first digits would be read as part of it.
  void HexData(const uint8_t* data, size_t count) {
    char chunk[4096];
    while (count > 0) {
      const size_t n = std::min(count, sizeof chunk / 2);
      for (size_t i = 0; i < n; ++i) {
        chunk[2 * i] = kHexDigits[data[i] >> 4];
        chunk[2 * i + 1] = kHexDigits[data[i] & 15];
      }
      WriteOutputBytes(ctx_, chunk, static_cast<int32_t>(2 * n));
      data += n;
      count -= n;
    }
    delim_ = false;
  }
  // Brings the reader and the tracked formats to a common starting point. Font and size are
  // spelled out because \plain alone leaves them to the reader's own default.
  void ResetFormats() {
    Word("pard");
    Word("plain");
    WordValue("f", doc_.DefaultCharFormat[caFont]);
    WordValue("fs", doc_.DefaultCharFormat[caSize]);
    curPar_ = DefaultParFormat();
    curChar_ = doc_.DefaultCharFormat;
  }

  // ---- Tables of the header ----
  void FontTable();
  void ColorTable();
  void Stylesheet();
  void ListTables();
  void StyleHotKey(uint32_t code);
  void ListLevel(const TListLevel& level);
  void InfoGroup();
  void DocumentSettings();
  void Body();
  void WriteSection(TSection& section, bool first);
  void HeaderFooter(TSection& section, int32_t slot, std::string_view word, bool first);

  // ---- Formats ----
  int32_t ColorNumber(int32_t color) const {
    // The number is the colour's place in UsedColors, the same order in which ColorTable writes
    // the entries. A colour that is not there gets 0, the empty automatic entry.
    const auto& colors = ctx_.UsedColors;
    const auto it = std::find(colors.begin(), colors.end(), color);
    return it == colors.end() ? 0 : static_cast<int32_t>(it - colors.begin());
  }
  int32_t ListNumber(int32_t handle) const {
    // A handle without an output number gives 0, which as \ls0 means no list.
    const auto it = listNumbers_.find(handle);
    return it == listNumbers_.end() ? 0 : it->second;
  }
  void CharAttribute(int32_t attr, int32_t value);
  // Writes each attribute whose value differs from old, and each one that differs from the
  // style's value when a style's formats are given.
  void ParFormatDiff(const TParFormat& now, const TParFormat& old, const TParFormat* style = nullptr);
  bool ParFormat(const TParFormat& now, const TParFormat& old);
  // The effective paragraph format of the style of that index, as the stylesheet gives it to
  // readers; nullptr for no style.
  const TParFormat* StyleParFormat(int32_t index) const {
    // The table is filled by Stylesheet, so before that call each index gives nullptr.
    if (index < 0 || static_cast<size_t>(index) >= styleParFormats_.size()) return nullptr;
    return &styleParFormats_[static_cast<size_t>(index)];
  }
  void StyleFormats(const TCharFormat& chars, const TParFormat& pars);
  // Both ends of the attribute range are included. The copy is updated along with each word
  // written, so a second call with the same target writes nothing.
  void CharDiff(const TCharFormat& target, int32_t from, int32_t to) {
    for (int32_t a = from; a <= to; ++a) {
      const auto i = static_cast<size_t>(a);
      if (target[i] != curChar_[i]) {
        CharAttribute(a, target[i]);
        curChar_[i] = target[i];
      }
    }
  }
  // The two stacks grow and shrink together. FieldTag pushes just before it opens a field's outer
  // group, and CloseField pops right after closing it.
  void PushFormats() {
    charStack_.push_back(curChar_);
    parStack_.push_back(curPar_);
  }
  // Closing the group put the reader back to the pushed formats, while curChar_ and curPar_ still
  // hold what was in force at the group's end. The differences are written again so that the
  // reader catches up; the tracked copies themselves do not change.
  void PopFormats() {
    if (charStack_.empty()) return;
    const TCharFormat saved = charStack_.back();
    const TParFormat savedPar = parStack_.back();
    charStack_.pop_back();
    parStack_.pop_back();
    for (int32_t a = kCharAttrCount - 1; a >= 0; --a)
      if (curChar_[static_cast<size_t>(a)] != saved[static_cast<size_t>(a)])
        CharAttribute(a, curChar_[static_cast<size_t>(a)]);
    ParFormat(curPar_, savedPar);
  }

  // ---- Paragraph content ----
  void Paragraph(TPar& par, int32_t p, int32_t start, int32_t end);
  void RowDefinition(int32_t p);
  void ListLabel(TPar& par, int32_t p);
  bool FindAttributeRun(const uint8_t* text, int32_t n, int32_t i) const;
  void FieldTag(uint8_t code, TField* field, int32_t p, int32_t pos);
  void CloseField(TField* field, bool repair, int32_t p);
  void WriteNote();
  void CellBorder(const TTableBorder& border, std::string_view w);
  void Picture(TDocObject* object);
  void Object(TDocObject* object);
  // True when the section's last paragraph lies before the end of the range, or is the range's
  // last paragraph and is taken to its full length. In a last paragraph of length 12, a range
  // ending at offset 11 does not cover the end.
  bool RangeCoversSectionEnd(const TSection& section) const {
    const TDocRange& r = ctx_.Options.Range;
    return section.LastPar < r.End.Par ||
           (section.LastPar == r.End.Par && r.End.Offset >= doc_.ParLength(r.End.Par));
  }
  // Takes the section that has just ended, although the word is written among the settings of the
  // one that follows. The default case needs no word, since \sectd has just set the reader to a
  // new-page break.
  void BreakKind(const TSection* ending) {
    if (!ending) return;
    switch (ending->Format.BreakKind) {
      case sbContinuous: Word("sbknone"); break;
      case sbEvenPage: Word("sbkeven"); break;
      case sbOddPage: Word("sbkodd"); break;
      default: break;
    }
  }

  TWriteContext& ctx_;
  TDoc& doc_;
  // The character formats the reader has in force at this point of the output. A value changed
  // here without its control word makes CharDiff leave out words the reader needs.
  TCharFormat curChar_{};
  // The same for the paragraph formats, with ParFormat as the place where differences are written.
  TParFormat curPar_{};
  // Lets FieldTag tell a paragraph of the document from one that lies outside it, such as a list
  // label.
  TPar* curParagraph_ = nullptr;
  // Set while the last output was a control word that following text could run into.
  bool delim_ = false;
  // High bytes go out raw instead of as hex. FontTable and ListLevel switch this off for their own
  // output and restore it.
  bool compact_ = false;
  // Pictures are written as PNG or JPEG bytes rather than converted to a Windows metafile.
  bool native_ = false;
  bool inStylesheet_ = false;
  bool inListTable_ = false;
  // Set while a label is written, so that the nested Paragraph call starts neither a row
  // definition nor another label.
  bool inListText_ = false;
  // Holds back the text of a symbol field's result. Positions are still counted, and CloseField
  // clears it.
  bool suppress_ = false;
  // A note reference has begun and its note group is still to come. The group is written behind
  // the first character of the reference, or when the reference closes without one.
  bool notePending_ = false;
  // Set while a note's text is written; WriteNote opens no further group during that time.
  bool inNote_ = false;
  bool inHeaderFooter_ = false;
  // The reference field that notePending_ speaks of; the two are set and cleared together.
  TField* pendingNote_ = nullptr;
  // Fields whose start was written and whose end was not, oldest first. An end tag for a field
  // that is not here is ignored.
  std::vector<TField*> openFields_;
  std::vector<TCharFormat> charStack_;
  std::vector<TParFormat> parStack_;
  // The number of paragraph styles, which is also the first number free for character styles:
  // styleN_ is the default one, styleN_ + 1 the footnote reference and styleN_ + 2 the endnote
  // reference.
  int32_t styleN_ = 0;
  std::unordered_map<int32_t, int32_t> listNumbers_;  // list handle -> output number
  std::vector<TParFormat> styleParFormats_;           // by style index, from the stylesheet
  std::unordered_map<uint32_t, int32_t> bulletIndex_;  // picture bullet -> list picture index
  // The section whose page sizes and margins serve as the document's. Later sections write just
  // the values in which they differ from it.
  TSection* firstSection_ = nullptr;
  TDocObject* labelBullet_ = nullptr;  // while a list label is written
};

void TRtfWriter::Run() {
  const TDocSavingOptions& o = ctx_.Options;
  const bool safeCopy = doc_.Flag(dfWritingSafeCopy);
  const bool superCompact = Options().LoadSave.SuperCmpctSave;
  // Output to memory is not enciphered, even when the format asks for it.
  const bool cod = o.Format == fcEncrypted && !o.ToMemory;
  // The header of an encrypted file goes out as it is; the flush enciphers what follows.
  if (cod) {
    const TSecretBytes password = EncryptionManager().DecryptText(doc_.Password.Span());
    uint8_t header[kCodHeaderSize];
    EncryptionManager().WriteHeader(header, password.Span(), false);
    WriteOutputBytes(ctx_, header, static_cast<int32_t>(kCodHeaderSize));
    std::memset(header, 0, sizeof header);
  }
  // Raw high bytes are used in files only, and not when Far East fonts are in use. native_ below
  // has no such limits, so a memory target can get PNG or JPEG pictures as well.
  compact_ = !o.ToMemory && (superCompact || o.Format == fcEncrypted || safeCopy) && !ctx_.FarEastFonts;
  native_ = superCompact || o.Format == fcEncrypted || safeCopy;
  if (o.ToMemory && o.Target) {
    // Estimates the output size: 256 bytes a paragraph and 65536 a picture or object. 100
    // paragraphs with 2 pictures give 25600 + 131072 = 156672 bytes. Too low an estimate costs
    // only more growing later.
    int64_t pictures = 0;
    for (int32_t p = o.Range.Start.Par; p <= o.Range.End.Par; ++p) {
      const TPar& par = *doc_.Par(p);
      // A normalised paragraph tells whether it holds any picture or object.
      if ((par.Flags & pfNormalized) && !(par.Flags & (pfHasObject | pfHasRule))) continue;
      const uint8_t* codes = par.Codes.Data();
      for (int32_t i = 0; i < par.Length(); ++i)
        if (codes[i] == pcPicture || codes[i] == pcObject) ++pictures;
    }
    const int64_t want = std::min<int64_t>(
        kMaxPresize, int64_t{o.Range.End.Par - o.Range.Start.Par + 1} * 256 + pictures * 65536);
    TMemory& target = *o.Target;
    const int32_t count = target.Count();
    if (target.Capacity() < count + want) {
      // Raising the count makes room for the estimate, and putting it back leaves the target's
      // content as it was.
      target.SetCount(count + static_cast<int32_t>(want));
      target.SetCount(count);
    }
  }
  // ListNumbers runs parallel to the document's lists by index, while paragraphs name a list by
  // its handle. This map joins the two; lists whose number is not above 0 are left out and later
  // count as no list.
  for (int32_t i = 0; i < doc_.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc_.Lists.Get(i));
    if (list && static_cast<size_t>(i) < ctx_.ListNumbers.size() && ctx_.ListNumbers[static_cast<size_t>(i)] > 0)
      listNumbers_[static_cast<int32_t>(list->Handle())] = ctx_.ListNumbers[static_cast<size_t>(i)];
  }
  // Needed before the stylesheet and the body, since both derive character style numbers from it.
  styleN_ = doc_.Styles ? doc_.Styles->Count() : 0;

  Raw("{");
  Word("rtf1");
  Word("ansi");
  // The document's default language (that of its default character format), then the language
  // it gives all new text when one is chosen.
  const int32_t language = doc_.DefaultCharFormat[caLanguage];
  // An unset or mixed language is written as 0.
  WordValue("deflang", language > 0 && language != kMixed ? language : 0);
  if (doc_.DefaultLanguage != 0) WordValue("deflangcoding", doc_.DefaultLanguage);
  LineBreak();
  // The order matters: the stylesheet uses font and colour numbers, and it also fills the style
  // formats that ParFormat looks up later. ListTables has to assign the picture bullet indexes
  // before the list levels name them.
  FontTable();
  ColorTable();
  Stylesheet();
  ListTables();
  Raw("{\\*\\generator ");
  Text8(std::string(kProgramName) + " " + kProgramVersion + ";");
  Raw("}");
  LineBreak();
  InfoGroup();
  DocumentSettings();
  LineBreak();
  Body();
  Raw("}");
  if (!o.ToMemory) {
    // Text still in the buffer goes out first; then the check block is made and flushed by itself,
    // and EndFile comes last. The check block is thus the last thing in the file.
    FlushOutputBuffer(ctx_);
    if (cod) {
      uint8_t check[kCodCheckBlockSize];
      EncryptionManager().MakeCheckBlock(check);
      WriteOutputBytes(ctx_, check, static_cast<int32_t>(kCodCheckBlockSize));
      FlushOutputBuffer(ctx_);
      EncryptionManager().EndFile();
    }
  }
}

void TRtfWriter::FontTable() {
  // Font names are written with hex escapes even when the rest of the output is compact.
  const bool saved = compact_;
  compact_ = false;
  Raw("{");
  Word("fonttbl");
  const TFontManager* fonts = FontManager();
  for (size_t f = 0; f < ctx_.UsedFonts.size(); ++f) {
    // Entries keep the font's own index instead of being renumbered, so \f in the body can use
    // that index directly. Fonts 0, 3 and 7 in use give \f0, \f3 and \f7.
    if (!ctx_.UsedFonts[f]) continue;
    const auto index = static_cast<int32_t>(f);
    int32_t charset = FontIndexInfo().CharSet(index);
    // Stays empty for an index beyond the registered fonts. The entry is still written, so a
    // reference to its number finds something.
    std::string name;
    if (fonts && index < fonts->RegistrationCount()) {
      name = fonts->FontDisplayName(index);
      const TRegFont& reg = fonts->Registration(index);
      // Character set 1 is the Windows default set and says nothing definite, so the set of the
      // font's family is taken when there is one.
      if (charset == 1 && reg.FamilyIndex >= 0 && reg.FamilyIndex < fonts->FamilyCount())
        charset = fonts->Family(reg.FamilyIndex).CharSet;
    }
    LineBreak();
    Raw("{");
    WordValue("f", index);
    WordValue("fcharset", charset);
    Raw(" ");
    Text8(name);
    Raw(";}");
  }
  Raw("}");
  LineBreak();
  compact_ = saved;
}

void TRtfWriter::ColorTable() {
  Raw("{");
  Word("colortbl");
  // The empty first entry is number 0, the automatic colour. This is why the loop starts at 1 and
  // why ColorNumber returns 0 for unknown colours.
  Raw(";");
  for (size_t i = 1; i < ctx_.UsedColors.size(); ++i) {
    // Red is in the low byte: 0x0000FF gives \red255\green0\blue0.
    const auto c = static_cast<uint32_t>(ctx_.UsedColors[i]);
    WordValue("red", c & 0xFF);
    WordValue("green", (c >> 8) & 0xFF);
    WordValue("blue", (c >> 16) & 0xFF);
    Raw(";");
  }
  Raw("}");
  LineBreak();
}

void TRtfWriter::Stylesheet() {
  inStylesheet_ = true;
  Raw("{");
  Word("stylesheet");
  // The base holds the values a style need not mention. A resolved value equal to it is turned
  // into kMixed and left unwritten, so a line spacing of 240 is dropped. Entries that are
  // themselves kMixed force the attribute out: a right indent of 0 is still written.
  TCharFormat charBase;
  charBase.fill(0);
  charBase[caFont] = kMixed;
  charBase[caSize] = kMixed;
  charBase[caUnderlineColor] = kAutoColor;
  charBase[caColor] = kAutoColor;
  charBase[caHighlight] = kAutoColor;
  charBase[caCharStyle] = -1;
  charBase[caHorzScale] = 100;
  TParFormat parBase;
  parBase.fill(0);
  parBase[paFirstIndent] = kMixed;
  parBase[paLeftIndent] = kMixed;
  parBase[paRightIndent] = kMixed;
  parBase[paAlignment] = kMixed;
  parBase[paLineSpacing] = 240;
  parBase[paMultiple] = 1;
  parBase[paOutlineLevel] = 9;
  parBase[paTabs] = -1;
  const int32_t count = doc_.Styles ? doc_.Styles->Count() : 0;
  // Every style resolved once, each from its base's result: a deep based-on chain costs no
  // more than a flat list.
  std::vector<TCharFormat> resolvedChars;
  // The paragraph results stay in styleParFormats_ after this method, because ParFormat compares
  // paragraphs with their style through them.
  if (doc_.Styles) ResolveStyleListFormats(*doc_.Styles, resolvedChars, styleParFormats_, 0);
  for (int32_t i = 0; i < count; ++i) {
    const TStyle& style = (*doc_.Styles)[i];
    LineBreak();
    Raw("{");
    // Style 0 carries no number; RTF takes a style without \s as number 0.
    if (i != 0) WordValue("s", i);
    if (style.HotKey != 0) StyleHotKey(style.HotKey);
    if (style.BasedOn >= 0) WordValue("sbasedon", style.BasedOn);
    if (style.NextStyle >= 0) WordValue("snext", style.NextStyle);
    TCharFormat chars = resolvedChars[static_cast<size_t>(i)];
    TParFormat pars = styleParFormats_[static_cast<size_t>(i)];
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (chars[static_cast<size_t>(a)] == charBase[static_cast<size_t>(a)]) chars[static_cast<size_t>(a)] = kMixed;
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (pars[static_cast<size_t>(a)] == parBase[static_cast<size_t>(a)]) pars[static_cast<size_t>(a)] = kMixed;
    // The heading style itself implies the outline level. ParFormatDiff leaves it out for
    // paragraphs of such a style for the same reason.
    if (style.IsHeading()) pars[paOutlineLevel] = kMixed;
    StyleFormats(chars, pars);
    // The words before this group give the style's full formats, for readers that do not follow
    // \sbasedon. The group holds only what the style itself sets, so what it inherits can be told
    // from what it changes.
    Raw("{\\*\\stloverrides");
    StyleFormats(style.CharDiff, style.ParDiff);
    Raw("} ");
    std::string name = style.Name;
    // Only A to Z are changed; other bytes of the name, accented letters included, stay as they
    // are.
    if (style.HasLowerCaseName())
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    Text8(name);
    Raw(";}");
  }
  LineBreak();
  Raw("{\\*");
  // Character styles are numbered after the paragraph styles. With 12 styles, this one is \cs12,
  // the footnote reference \cs13 and the endnote reference \cs14; FieldTag and CloseField compute
  // the same numbers.
  WordValue("cs", styleN_);
  Word("additive");
  Raw(" Default Paragraph Font;}");
  for (int note = 0; note < 2; ++note) {
    LineBreak();
    Raw("{\\*");
    WordValue("cs", styleN_ + 1 + note);
    Word("additive");
    WordValue("sbasedon", styleN_);
    const TCharFormat& ref = note == 0 ? doc_.FootnoteRefFormat : doc_.EndnoteRefFormat;
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (ref[static_cast<size_t>(a)] != kMixed) CharAttribute(a, ref[static_cast<size_t>(a)]);
    Raw(note == 0 ? " Footnote Reference;}" : " Endnote Reference;}");
  }
  Raw("}");
  LineBreak();
  inStylesheet_ = false;
}

// A style's hot key (byte 0 the shift state: 1 Shift, 2 Alt, 4 Ctrl; byte 1 the virtual key;
// byte 2 a chord's second stroke): the shift keys as words, then function keys as "\fnN",
// letters and digits as themselves and any other virtual key as an escaped byte, which the
// reader takes as it is. A chord has no form here and is left out.
void TRtfWriter::StyleHotKey(uint32_t code) {
  const uint32_t shift = code & 0xFF;
  const uint32_t key = (code >> 8) & 0xFF;
  // Nothing has been written yet at this point, so a key that cannot be expressed leaves no empty
  // group behind.
  if (key == 0 || ((code >> 16) & 0xFF) != 0) return;
  Raw("{\\*");
  Word("keycode");
  if (shift & 1) Word("shift");
  if (shift & 4) Word("ctrl");
  if (shift & 2) Word("alt");
  if (key >= 0x70 && key <= 0x87) {
    // Virtual keys 0x70 to 0x87 are F1 to F24: 0x70 - 0x6F gives \fn1 and 0x87 gives \fn24.
    WordValue("fn", key - 0x6F);
  } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    const char c = static_cast<char>(key);
    Raw(" ");
    Raw(std::string_view(&c, 1));
  } else {
    const auto b = static_cast<uint8_t>(key);
    HighBytes(&b, 1, true);
  }
  Raw("}");
}

void TRtfWriter::ListTables() {
  inListTable_ = true;
  Raw("{\\*");
  Word("listtable");
  std::vector<const TAutoList*> used;
  // Indexed by output number. Slot 0 stays empty because number 0 means no list, hence the extra
  // element. A number beyond the end is dropped when the slots are filled.
  used.resize(listNumbers_.size() + 1, nullptr);
  for (int32_t i = 0; i < doc_.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc_.Lists.Get(i));
    if (!list) continue;
    const int32_t number = ListNumber(static_cast<int32_t>(list->Handle()));
    if (number > 0 && static_cast<size_t>(number) < used.size()) used[static_cast<size_t>(number)] = list;
  }
  // The picture bullets of the used levels, in list order; levels name them by index.
  std::vector<TDocObject*> bullets;
  for (size_t n = 1; n < used.size(); ++n) {
    const TAutoList* list = used[n];
    if (!list) continue;
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) {
      const uint32_t handle = list->Levels[static_cast<size_t>(l)].PictureBullet;
      TDocObject* object = handle ? HandleTo<TDocObject>(handle) : nullptr;
      // A bullet shared by several levels is stored once. One whose object cannot be found gets no
      // index, and ListLevel then writes no \levelpicture for it.
      if (!object || bulletIndex_.count(handle)) continue;
      bulletIndex_[handle] = static_cast<int32_t>(bullets.size());
      bullets.push_back(object);
    }
  }
  if (!bullets.empty()) {
    const bool savedNative = native_;
    // Bullets go out as PNG or JPEG where their data allows, whatever the setting for the body;
    // the setting is put back after the group.
    native_ = true;
    Raw("{\\*");
    Word("listpicture");
    for (TDocObject* object : bullets) {
      Raw("{\\*");
      Word("shppict");
      // Picture writes nothing when there is no data, but the \shppict group around it remains.
      // The indexes of the bullets after it therefore still hold.
      Picture(object);
      Raw("}");
    }
    Raw("}");
    native_ = savedNative;
  }
  for (size_t n = 1; n < used.size(); ++n) {
    const TAutoList* list = used[n];
    if (!list) continue;
    LineBreak();
    Raw("{");
    Word("list");
    if (list->IsSimple()) Word("listsimple");
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) ListLevel(list->Levels[static_cast<size_t>(l)]);
    // The id only has to agree with the one in the override table below, so both are computed from
    // the list number: list 1 has 65536.
    WordValue("listid", static_cast<int64_t>(n) + 65535);
    Raw("}");
  }
  Raw("}");
  LineBreak();
  // Paragraphs refer to an override, not to the list itself. Each list gets exactly one, numbered
  // like the list, and that number is what ParFormatDiff writes after \ls.
  Raw("{\\*");
  Word("listoverridetable");
  for (size_t n = 1; n < used.size(); ++n) {
    if (!used[n]) continue;
    LineBreak();
    Raw("{");
    Word("listoverride");
    WordValue("listid", static_cast<int64_t>(n) + 65535);
    WordValue("listoverridecount", 0);
    WordValue("ls", static_cast<int64_t>(n));
    Raw("}");
  }
  Raw("}");
  LineBreak();
  inListTable_ = false;
}

void TRtfWriter::ListLevel(const TListLevel& level) {
  Raw("{");
  Word("listlevel");
  WordValue("levelstartat", level.StartValue);
  WordValue("levelnfc", level.NumberFormat);
  if (level.PictureBullet) {
    const auto it = bulletIndex_.find(level.PictureBullet);
    if (it != bulletIndex_.end()) WordValue("levelpicture", it->second);
  }
  WordValue("leveljc", level.LevelSetting);  // the label's alignment
  // Level texts are read as counted bytes, so high bytes are kept in hex form while this group is
  // written.
  const bool saved = compact_;
  compact_ = false;
  Raw("{");
  Word("leveltext");
  Raw(" ");
  // The text starts with its own length in one byte, which limits it to 255 characters; the loop
  // and the level numbers below use the same cut.
  const auto length = static_cast<uint8_t>(std::min<size_t>(level.Text.size(), 255));
  HighBytes(&length, 1, true);
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = level.Text[i];
    // A character below 32 is a placeholder for the number of that level, starting at 0. The text
    // of level 0 followed by a full stop has length 2 and is written as \'02\'00 and the full
    // stop.
    if (c < 32) {
      const auto b = static_cast<uint8_t>(c);
      HighBytes(&b, 1, true);
    } else if (c < 128) {
      // Braces and backslashes are escaped so that a level text cannot end its group.
      const char b = static_cast<char>(c);
      Text8(std::string_view(&b, 1));
    } else {
      WordValue("u", c);
      Raw(" ?");
    }
  }
  Raw(";}{");
  Word("levelnumbers");
  Raw(" ");
  // Given the text cut to the written length, so that no placeholder beyond the cut is listed.
  const std::u16string numbers = BuildLevelNumbers(level.Text.substr(0, length));
  for (char16_t c : numbers) {
    const auto b = static_cast<uint8_t>(c);
    HighBytes(&b, 1, true);
  }
  Raw(";}");
  compact_ = saved;
  WordValue("levelfollow", level.Follow);
  if (level.LevelOption1) Word("levelnorestart");
  if (level.LevelOption2) Word("levellegal");
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (level.CharFormat[static_cast<size_t>(a)] != kMixed) CharAttribute(a, level.CharFormat[static_cast<size_t>(a)]);
  // Attributes the level leaves unset are filled from the defaults and then compared with the same
  // defaults, so just the ones the level sets to something else are written.
  TParFormat pars = level.ParFormat;
  FillUnsetParFormat(pars, DefaultParFormat());
  ParFormatDiff(pars, DefaultParFormat());
  Raw("}");
}

void TRtfWriter::InfoGroup() {
  const TDocSavingOptions& o = ctx_.Options;
  const bool safeCopy = doc_.Flag(dfWritingSafeCopy);
  const bool copy = (o.Options & soCopy) != 0;
  const TDocProps& props = doc_.Properties;
  Raw("{");
  Word("info");
  // A safe copy has a file name of its own, so the document's name and format are recorded inside
  // it.
  if (safeCopy) {
    StarDestination("autosavedorigname", o.FileName);
    if (doc_.FormatCode >= 0 && doc_.FormatCode <= 6)
      StarDestination("autosavedorigfmt", kFormatAbbreviations[doc_.FormatCode]);
  }
  // Written only when somebody other than the author saved last; an absent \operator therefore
  // stands for the author. \revtim is left out in the same way when it equals the creation time.
  if (props.LastAuthor != props.Author) TextDestination8("operator", props.LastAuthor);
  DateGroup("creatim", props.CreationTime);
  if (props.RevisionTime != props.CreationTime) DateGroup("revtim", props.RevisionTime);
  DateGroup("printim", props.PrintTime);
  TextDestination("title", props.Title);
  TextDestination("subject", props.Subject);
  TextDestination8("author", props.Author);
  TextDestination("keywords", props.Keywords);
  TextDestination("doccomm", props.Comments);
  const bool clipBank = doc_.Flag(dfSavingClipBank);
  if (safeCopy && doc_.Flag(dfInternal)) Word("ravizibank");
  // Safe copies and clip bank files carry the caret in any case. Other output does so only when
  // the option is on and the document is not being written as a copy.
  if (safeCopy || clipBank || (Options().LoadSave.SaveCaretPos && !copy)) {
    // While a header or footer is edited the live caret is not in the main text, so the saved one
    // is used.
    const TDocPos caret = doc_.IsHeaderFooterEdited() ? doc_.SavedCaret : doc_.Caret;
    if (caret.Par > 0) WordValue("dskparnr", caret.Par);
    if (caret.Offset > 0) WordValue("dskcharnr", caret.Offset);
  }
  if ((!copy || safeCopy || doc_.Flag(dfWritingBackup) || clipBank) && doc_.WritingTarget != 0 &&
      doc_.WritingTargetRelativeTo != 2147483647) {
    WordValue("wrttargtype", doc_.WritingTargetUnit);
    WordValue("wrttarg", doc_.WritingTarget);
    WordValue("wrttargrelto", doc_.WritingTargetRelativeTo);
  }
  if (CommandManager().HasFlag(cmfClipboardCopy | cmfSavingSelection))
    WordValue("tblseltype", CommandManager().TableSelectionKind());
  Raw("}");
  LineBreak();
}

void TRtfWriter::DocumentSettings() {
  if (doc_.Zoom != 100) WordValue("viewscale", doc_.Zoom);
  switch (doc_.ZoomMode) {
    case zmPageWidth: Word("viewzk2"); break;
    case zmTextWidth: Word("viewzk3"); break;
    case zmWholePage:
    case zmTwoPages: Word("viewzk1"); break;
    default: break;
  }
  // 720 twips, half an inch, is RTF's own default tab width and needs no word. The other settings
  // here are likewise written when they differ from a default.
  if (doc_.DefaultTabWidth != 720) WordValue("deftab", doc_.DefaultTabWidth);
  Word("htmautsp");
  Word("useltbaln");
  Word("alntblind");
  static constexpr std::string_view kFtnFormats[] = {"ftnnar", "ftnnruc", "ftnnrlc", "ftnnauc", "ftnnalc"};
  static constexpr std::string_view kAftnFormats[] = {"aftnnar", "aftnnruc", "aftnnrlc", "aftnnauc", "aftnnalc"};
  // Document-wide note settings come from the first section; WriteSection repeats each section's
  // own settings with section words.
  const TSection* first = doc_.SectionCount() > 0 ? doc_.SectionAt(0) : nullptr;
  if (first) {
    const TNoteSettings& f = first->FootnoteSettings;
    if (f.Position == 1) Word("ftnbj");
    if (f.Position == 2) Word("ftntj");
    // The array covers formats 0 to 4 and format 9 has a word of its own below. Other values write
    // nothing and leave the reader's default.
    if (f.NumberFormat >= 0 && f.NumberFormat <= 4) Word(kFtnFormats[f.NumberFormat]);
    if (f.NumberFormat == 9) Word("ftnnchi");
    if (f.StartNumber != 1) WordValue("ftnstart", f.StartNumber);
    if (f.Numbering == 1) Word("ftnrestart");
    if (f.Numbering == 2) Word("ftnrstpg");
  }
  if (doc_.AutoHyphenate) WordValue("hyphauto", 1);
  if (!doc_.HyphenateCaps) WordValue("hyphcaps", 0);
  if (doc_.HyphenationZone != 360) WordValue("hyphhotz", doc_.HyphenationZone);
  if (doc_.HyphenationLimit != 0) WordValue("hyphconsec", doc_.HyphenationLimit);
  if (first) {
    const TNoteSettings& e = first->EndnoteSettings;
    if (e.Position == 0) Word("aendnotes");
    if (e.Position == 3) Word("aenddoc");
    if (e.NumberFormat >= 0 && e.NumberFormat <= 4) Word(kAftnFormats[e.NumberFormat]);
    if (e.NumberFormat == 9) Word("aftnnchi");
    if (e.StartNumber != 1) WordValue("aftnstart", e.StartNumber);
    if (e.Numbering == 1) Word("aftnrestart");
  }
}

void TRtfWriter::Body() {
  const TDocRange& r = ctx_.Options.Range;
  doc_.RebuildSectionIndex();
  // The section's settings are written only when the range starts in the main text and reaches the
  // section's end. Part of a section, or a saved selection, goes out without them.
  if (doc_.StoryOfParagraph(r.Start.Par) == stMain && !CommandManager().HasFlag(cmfSavingSelection)) {
    TSection* section = doc_.SectionOfParagraph(r.Start.Par);
    if (section && RangeCoversSectionEnd(*section)) WriteSection(*section, true);
  }
  // Set after the first WriteSection call, which does not compare with it. Outside the main text
  // it stays null, and WriteSection then writes the page values of later sections in full.
  firstSection_ = doc_.StoryOfParagraph(r.Start.Par) == stMain ? doc_.SectionOfParagraph(r.Start.Par) : nullptr;
  WordValue("fet", ctx_.HasEndnotes ? 1 : 0);
  if (ctx_.HasFootnotes || ctx_.HasEndnotes) {
    static constexpr std::pair<std::string_view, std::string_view> kSeparators[] = {
        {"ftnsep", "chftnsep"}, {"ftnsepc", "chftnsepc"}, {"aftnsep", "chftnsep"}, {"aftnsepc", "chftnsepc"}};
    // Endnote separators use the same mark words as footnote separators; only the group words
    // differ.
    for (const auto& [group, mark] : kSeparators) {
      Raw("{\\*");
      Word(group);
      Word("pard");
      Word("plain");
      Word(mark);
      ParMark();
      Raw("}");
    }
  }
  // Comes after the section words and separator groups, so that the first paragraph is compared
  // with formats the reader really has.
  ResetFormats();
  // A range inside one paragraph uses both offsets in a single call. Otherwise the start offset
  // applies to the first paragraph, the end offset to the last, and those between are written
  // whole.
  if (r.Start.Par == r.End.Par) {
    Paragraph(*doc_.Par(r.Start.Par), r.Start.Par, r.Start.Offset, r.End.Offset);
  } else {
    Paragraph(*doc_.Par(r.Start.Par), r.Start.Par, r.Start.Offset, doc_.ParLength(r.Start.Par));
    ctx_.ParagraphsWritten = 1;
    ShowSaveProgress(ctx_);
    for (int32_t p = r.Start.Par + 1; p < r.End.Par; ++p) {
      // The paragraphs a little ahead are fetched meanwhile (each text is a block of its own).
      if (p + 4 < r.End.Par) __builtin_prefetch(doc_.Par(p + 4));
      if (p + 2 < r.End.Par) {
        const TPar& ahead = *doc_.Par(p + 2);
        PrefetchParagraphBlock(ahead.Text);
        __builtin_prefetch(ahead.Codes.Data());
      }
      Paragraph(*doc_.Par(p), p, 0, doc_.ParLength(p));
      ++ctx_.ParagraphsWritten;
      ShowSaveProgress(ctx_);
    }
    // A field whose end lies beyond the range is still open after this call. The loop below closes
    // such fields from the newest to the oldest, so that their braces nest, and without the
    // section repair that a real end tag can bring.
    Paragraph(*doc_.Par(r.End.Par), r.End.Par, 0, r.End.Offset);
  }
  while (!openFields_.empty()) CloseField(openFields_.back(), false, r.End.Par);
  const bool selectionSave = CommandManager().HasFlag(cmfSavingSelection);
  if (!ctx_.ToMemory()) {
    // A range that stops inside its last paragraph has not written that paragraph's mark, so a
    // file gets one here. A saved selection gets one too unless it ends in a table. Output to
    // memory is left open.
    if (r.End.Offset < doc_.ParLength(r.End.Par) ||
        (selectionSave && !IsTableParagraph(doc_, r.End.Par)))
      Word("par");
  }
}

void TRtfWriter::WriteSection(TSection& section, bool first) {
  doc_.RebuildSectionIndex();
  const TPageSetup& ps = section.PageSetup;
  const bool all = first;
  const TSection* base = firstSection_;
  // For the first section the value becomes the document's own, with words such as \paperw. A
  // later section is compared with the first one, not with the one before it, because \sectd takes
  // the reader back to the document's values.
  auto page = [&](std::string_view docWord, std::string_view sectWord, int32_t v, int32_t old) {
    if (all)
      WordValue(docWord, v);
    else if (!base || v != old)
      WordValue(sectWord, v);
  };
  const TPageSetup* old = base ? &base->PageSetup : nullptr;
  page("paperw", "pgwsxn", ps.PageWidth, old ? old->PageWidth : 0);
  page("paperh", "pghsxn", ps.PageHeight, old ? old->PageHeight : 0);
  page("margl", "marglsxn", ps.MarginLeft, old ? old->MarginLeft : 0);
  page("margr", "margrsxn", ps.MarginRight, old ? old->MarginRight : 0);
  page("margt", "margtsxn", ps.MarginTop, old ? old->MarginTop : 0);
  page("margb", "margbsxn", ps.MarginBottom, old ? old->MarginBottom : 0);
  if (ps.Landscape) Word("lndscpsxn");
  if (first && ps.MirrorMargins) Word("margmirror");
  // 720 twips is the RTF default for this distance, and \sectd restores it; so no word is needed
  // for it in any section.
  if (ps.HeaderDistance != 720) WordValue("headery", ps.HeaderDistance);
  if (ps.FooterDistance != 720) WordValue("footery", ps.FooterDistance);
  if (first && ps.OddEvenHeaders) Word("facingp");
  if (ps.TitlePage) Word("titlepg");
  if (!ps.SuppressEndnotes) Word("endnhere");
  switch (section.PageNumberFormat) {
    case pnDecimal: Word("pgndec"); break;
    case pnUpperLetter: Word("pgnucltr"); break;
    case pnLowerRoman: Word("pgnlcrm"); break;
    case pnUpperRoman: Word("pgnucrm"); break;
    default: Word("pgnlcltr"); break;
  }
  // -1 means that the numbering goes on from the section before; any other value is the number to
  // start at.
  if (section.PageNumberStart == -1) {
    Word("pgncont");
  } else {
    Word("pgnrestart");
    WordValue("pgnstarts", section.PageNumberStart);
  }
  const TSectFormat& f = section.Format;
  if (f.ColumnCount > 1) {
    WordValue("cols", f.ColumnCount);
    if (f.ColumnSpacing != 720) WordValue("colsx", f.ColumnSpacing);
    if (!f.EqualWidths) {
      // The count is capped to the size of the column array. Spacing is written between columns,
      // so the last one gets a width and no \colsr.
      const int32_t n = std::min(f.ColumnCount, kMaxColumns);
      for (int32_t c = 0; c < n; ++c) {
        WordValue("colno", c + 1);
        WordValue("colw", f.Columns[static_cast<size_t>(c)].Width);
        if (c + 1 < n) WordValue("colsr", f.Columns[static_cast<size_t>(c)].SpaceAfter);
      }
    }
    if (f.LineBetween) Word("linebetcol");
  }
  // Slots: 1 odd header, 0 even header, 4 first-page header; 3, 2 and 5 the footers.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t odd = pass == 0 ? 1 : 3;
    const int32_t even = pass == 0 ? 0 : 2;
    const int32_t firstPage = pass == 0 ? 4 : 5;
    // The words are built from this stem: \header alone serves left and right pages, \headerr and
    // \headerl split them, and \headerf is for the first page. Footers follow the same pattern.
    const std::string base2 = pass == 0 ? "header" : "footer";
    const TField* evenField = section.HeaderFooter(even);
    // Without an even-page field, or with an empty one in the first section, the odd-page field is
    // written as the common one.
    if (!evenField || (first && IsEmptyParagraphField(doc_, *evenField))) {
      HeaderFooter(section, odd, base2, first);
    } else {
      HeaderFooter(section, odd, base2 + "r", first);
      HeaderFooter(section, even, base2 + "l", first);
    }
    HeaderFooter(section, firstPage, base2 + "f", first);
  }
  static constexpr std::string_view kSFormats[] = {"sftnnar", "sftnnruc", "sftnnrlc", "sftnnauc", "sftnnalc"};
  static constexpr std::string_view kSaFormats[] = {"saftnnar", "saftnnruc", "saftnnrlc", "saftnnauc", "saftnnalc"};
  const TNoteSettings& fn = section.FootnoteSettings;
  if (fn.Position == 1) Word("sftnbj");
  if (fn.Position == 2) Word("sftntj");
  WordValue("sftnstart", fn.StartNumber);
  // Unlike in the document settings, each value gets a word here: 0 runs on, 1 restarts in each
  // section, and any other value restarts on each page.
  Word(fn.Numbering == 0 ? "sftnrstcont" : fn.Numbering == 1 ? "sftnrestart" : "sftnrstpg");
  if (fn.NumberFormat >= 0 && fn.NumberFormat <= 4) Word(kSFormats[fn.NumberFormat]);
  if (fn.NumberFormat == 9) Word("sftnnchi");
  const TNoteSettings& en = section.EndnoteSettings;
  WordValue("saftnstart", en.StartNumber);
  if (en.Numbering == 0) Word("saftnrstcont");
  if (en.Numbering == 1) Word("saftnrestart");
  if (en.NumberFormat >= 0 && en.NumberFormat <= 4) Word(kSaFormats[en.NumberFormat]);
  if (en.NumberFormat == 9) Word("saftnnchi");
  // Marks a section whose end is in the output; a section that is cut off by the range goes
  // without the mark.
  if (RangeCoversSectionEnd(section)) Word("sectfullsaved");
}

void TRtfWriter::HeaderFooter(TSection& section, int32_t slot, std::string_view word, bool first) {
  TField* field = section.HeaderFooter(slot);
  // A section break inside a header would come back here: headers are written one level deep.
  if (!field || inHeaderFooter_) return;
  // The range starts at or before the end of the section's last paragraph (a start inside
  // that paragraph counts too, so that a one-paragraph section keeps its headers).
  if (ctx_.Options.Range.Start.Par > section.LastPar) return;
  // An empty header can be left out only in the first section. Later on it has to be written,
  // because a section without one takes over the header of the section before it.
  if (first && IsEmptyParagraphField(doc_, *field)) return;
  TDocRange range;
  GetFieldRange(doc_, *field, range);
  if (range.Start.Par < 0 || range.End.Par >= doc_.ParCount() || range.Start.Par > range.End.Par) return;
  // The closing brace returns the reader to the formats from before the group. The tracked copies
  // are put back in the same way, or the next paragraph would be compared with the header's
  // formats.
  const TCharFormat savedChar = curChar_;
  const TParFormat savedPar = curPar_;
  TPar* savedParagraph = curParagraph_;
  Raw("{");
  Word(word);
  ResetFormats();
  inHeaderFooter_ = true;
  for (int32_t p = range.Start.Par; p <= range.End.Par; ++p)
    Paragraph(*doc_.Par(p), p, 0, doc_.ParLength(p));
  inHeaderFooter_ = false;
  Raw("}");
  curChar_ = savedChar;
  curPar_ = savedPar;
  curParagraph_ = savedParagraph;
}

// ---- Formats ----

void TRtfWriter::CharAttribute(int32_t attr, int32_t v) {
  // An unset value (an undefined language, say) has no control word: readers keep the one in
  // force.
  if (v == kMixed) return;
  switch (attr) {
    case caFont: WordValue("f", v); break;
    case caSize: WordValue("fs", v); break;
    case caBold: WordFlag("b", v != 0); break;
    case caItalic: WordFlag("i", v != 0); break;
    case caStrike: WordFlag("strike", v != 0); break;
    case caDoubleStrike: WordValue("striked", v); break;
    case caUnderline: {
      static const std::unordered_map<int32_t, std::string_view> kKinds = {
          {0, "ulnone"},    {1, "ul"},          {2, "ulw"},         {3, "uldb"},        {4, "uld"},
          {6, "ulth"},      {7, "uldash"},      {9, "uldashd"},     {10, "uldashdd"},   {11, "ulwave"},
          {20, "ulthd"},    {23, "ulthdash"},   {25, "ulthdashd"},  {26, "ulthdashdd"}, {27, "ulhwave"},
          {39, "ulldash"},  {43, "ululdbwave"}};
      // An underline kind that is not in the table is written as a thick long dash rather than
      // dropped.
      const auto it = kKinds.find(v);
      Word(it == kKinds.end() ? "ulthldash" : it->second);
      break;
    }
    case caUnderlineColor: WordValue("ulc", ColorNumber(v)); break;
    // Nothing is written for this attribute; the \cs words in the body come from the note fields.
    case caCharStyle: break;
    case caSmallCaps: WordFlag("scaps", v != 0); break;
    case caAllCaps: WordFlag("caps", v != 0); break;
    case caShadow: WordFlag("shad", v != 0); break;
    case caOutline: WordFlag("outl", v != 0); break;
    case caEmboss: WordFlag("embo", v != 0); break;
    case caEngrave: WordFlag("impr", v != 0); break;
    case caColor: WordValue("cf", ColorNumber(v)); break;
    case caHighlight: {
      // Shading and pattern are cleared first. A colour among the 16 fixed ones is then written as
      // \highlight with the background cleared, any other as a background colour, since \highlight
      // is meant for the fixed set.
      Word("chshdng0");
      Word("chcfpat0");
      const int32_t n = ColorNumber(v);
      if (std::find(kHighlightColors.begin(), kHighlightColors.end(), v) != kHighlightColors.end()) {
        Word("chcbpat0");
        WordValue("highlight", n);
      } else {
        WordValue("chcbpat", n);
      }
      break;
    }
    case caScript: Word(v == 1 ? "super" : v == 2 ? "sub" : "nosupersub"); break;
    case caHorzScale: WordValue("charscalex", v); break;
    case caSpacing:
      // \expnd counts quarter points and \expndtw twips, so 20 twips give 4 and 20. The first is
      // cut to whole quarters: 7 twips become 1. The exact value follows for readers that know it.
      WordValue("expnd", v * 4 / 20);
      WordValue("expndtw", v);
      break;
    case caVertOffset:
      if (v < 0)
        WordValue("dn", -2 * int64_t{v});
      else
        WordValue("up", 2 * int64_t{v});
      break;
    case caKerning: WordValue("kerning", v); break;
    case caLanguage: WordValue("lang", v); break;
    default: break;
  }
}

void TRtfWriter::ParFormatDiff(const TParFormat& now, const TParFormat& old, const TParFormat* style) {
  auto v = [&](int32_t a) { return now[static_cast<size_t>(a)]; };
  // The style's value of an attribute that the stylesheet gives readers (kMixed: none).
  auto styleValue = [&](int32_t a) {
    // Relies on the order of the attribute numbers: the style attribute and those after it have no
    // value from a style.
    if (!style || a >= paStyle) return kMixed;
    return (*style)[static_cast<size_t>(a)];
  };
  auto differs = [&](int32_t a) {
    const int32_t s = styleValue(a);
    // Comparing with the old format is not enough after \s. If the style indents by 720 while both
    // this paragraph and the previous one have 0, \li0 must still be written, or a reader that
    // applies the style would indent the paragraph.
    return v(a) != old[static_cast<size_t>(a)] || (s != kMixed && s != v(a));
  };
  // The style first: readers that give a paragraph its style's values on \s take the words
  // after it as the paragraph's own.
  if (differs(paStyle)) WordValue("s", v(paStyle));
  if (differs(paFirstIndent)) WordValue("fi", v(paFirstIndent));
  if (differs(paLeftIndent)) WordValue("li", v(paLeftIndent));
  // A line spacing value means nothing without its \slmult, so the pair goes out together even if
  // only one of them changed.
  if (differs(paLineSpacing) || differs(paMultiple)) {
    WordValue("sl", v(paLineSpacing));
    WordValue("slmult", v(paMultiple));
  }
  if (differs(paRightIndent)) WordValue("ri", v(paRightIndent));
  if (differs(paAlignment)) {
    static constexpr std::string_view kAlign[] = {"ql", "qc", "qr", "qj"};
    const int32_t a = v(paAlignment);
    if (a >= 0 && a <= 3) Word(kAlign[a]);
  }
  if (differs(paKeepNext)) Word(v(paKeepNext) ? "keepn" : "keepnoff");
  if (differs(paKeepTogether)) Word(v(paKeepTogether) ? "keep" : "keepoff");
  if (differs(paPageBreakBefore)) Word(v(paPageBreakBefore) ? "pagebb" : "pagebboff");
  if (differs(paWidowControl)) {
    if (inStylesheet_) {
      Word(v(paWidowControl) ? "widctlpar" : "nowidctlpar");
    } else {
      // Outside the stylesheet the control is first switched off and then on when wanted; the last
      // word counts.
      Word("nowidctlpar");
      if (v(paWidowControl)) Word("widctlpar");
    }
  }
  if (differs(paNoHyphenate)) Word(v(paNoHyphenate) ? "hyphpar0" : "hyphpar");
  const std::pair<int32_t, std::string_view> spaces[] = {{paSpaceBefore, "sb"}, {paSpaceAfter, "sa"}};
  for (const auto& [a, w] : spaces) {
    if (!differs(a)) continue;
    const std::string autoWord = std::string(w) + "auto";
    // -20 stands for automatic spacing. Readers that know \sbauto or \saauto use that, and others
    // fall back on the 280 twips written before it.
    if (v(a) == -20) {
      WordValue(w, 280);
      WordValue(autoWord, 1);
    } else {
      WordValue(w, v(a));
      // A reader whose automatic spacing is still on would ignore the new number, so it is
      // switched off whenever the old format or the style had it.
      if (old[static_cast<size_t>(a)] == -20 || styleValue(a) == -20) WordValue(autoWord, 0);
    }
  }
  if (differs(paNoSpaceSameStyle)) WordFlag("contextualspace", v(paNoSpaceSameStyle) != 0);
  if (differs(paOutlineLevel)) {
    const int32_t s = v(paStyle);
    const TStyle* style = (s != kMixed && doc_.Styles) ? doc_.Styles->Item(s) : nullptr;
    if (!style || !style->IsHeading()) WordValue("outlinelevel", v(paOutlineLevel));
  }
  if (differs(paTabs)) {
    // In RTF the words for alignment and leader come before the position they describe, so
    // \tqr\tldot\tx5000 is one right-aligned stop with dots. These words can only add stops;
    // taking stops away is left to the \pard that ParFormat writes.
    if (const TTabTable* table = TabManager().Table(v(paTabs))) {
      for (int32_t i = 0; i < table->Count(); ++i) {
        const TTabStop stop = UnpackTabStop((*table)[i]);
        // In the list table each stop is marked as a list tab, which is why the branch for list
        // tabs below adds the mark only elsewhere.
        if (inListTable_) Word("jclisttab");
        if (stop.Kind == tkBar) {
          WordValue("tb", stop.Position);
          continue;
        }
        if (stop.Kind == kListTabKind) {
          if (!inListTable_) Word("jclisttab");
          WordValue("tx", stop.Position);
          continue;
        }
        if (stop.Kind == tkCenter) Word("tqc");
        if (stop.Kind == tkRight) Word("tqr");
        if (stop.Kind == tkDecimal) Word("tqdec");
        if (stop.Leader == 1) Word("tldot");
        if (stop.Leader == 2) Word("tlhyph");
        if (stop.Leader == 3) Word("tlul");
        WordValue("tx", stop.Position);
      }
    }
  }
  if (differs(paList)) WordValue("ls", ListNumber(v(paList)));
  if (differs(paListLevel)) WordValue("ilvl", v(paListLevel));
  // There is no word here for leaving a table. ParFormat starts again with \pard when the nesting
  // drops to zero.
  if (differs(paTableNesting) && ctx_.TablesAsTables && v(paTableNesting) != 0 && v(paTableNesting) != kMixed)
    Word("intbl");
}

// Returns whether the formats differ and leaves curPar_ alone; Paragraph updates it, while
// PopFormats calls this for its output alone.
bool TRtfWriter::ParFormat(const TParFormat& now, const TParFormat& old) {
  if (now == old) return false;
  const TParFormat& def = DefaultParFormat();
  int32_t dOld = 0;
  int32_t dDefault = 0;
  // Counts the attributes that differ from the old format and from the defaults, to find the
  // shorter way. With 5 differences from the previous paragraph and 2 from the defaults, \pard and
  // 2 attributes are written.
  for (int32_t a = 0; a < kParAttrCount; ++a) {
    if (now[static_cast<size_t>(a)] != old[static_cast<size_t>(a)]) ++dOld;
    if (now[static_cast<size_t>(a)] != def[static_cast<size_t>(a)]) ++dDefault;
  }
  auto toZero = [&](int32_t a) {
    return now[static_cast<size_t>(a)] != old[static_cast<size_t>(a)] && now[static_cast<size_t>(a)] == 0;
  };
  // These changes force a \pard whatever the counts say: leaving a list or a table, dropping a
  // keep, page break or same-style setting, going back to body level 9, and replacing existing tab
  // stops. Stops added where there were none (-1) need no restart.
  const bool reset = toZero(paList) || toZero(paKeepNext) || toZero(paKeepTogether) ||
                     toZero(paPageBreakBefore) || toZero(paNoSpaceSameStyle) || toZero(paTableNesting) ||
                     (now[paOutlineLevel] != old[paOutlineLevel] && now[paOutlineLevel] == 9) ||
                     (now[paTabs] != old[paTabs] && old[paTabs] != -1);
  const bool pard = dOld > dDefault || reset;
  if (pard) Word("pard");
  // Other readers give a paragraph its style's values on \s: a paragraph that starts from
  // the defaults or changes its style also says where it differs from its style.
  const TParFormat* style = pard || now[paStyle] != old[paStyle] ? StyleParFormat(now[paStyle]) : nullptr;
  ParFormatDiff(now, pard ? def : old, style);
  return true;
}

void TRtfWriter::StyleFormats(const TCharFormat& chars, const TParFormat& pars) {
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (chars[static_cast<size_t>(a)] != kMixed) CharAttribute(a, chars[static_cast<size_t>(a)]);
  TParFormat p = pars;
  // The caller has already written the style's own number, and a second \s here would name another
  // style.
  p[paStyle] = kMixed;
  if (p[paList] == 0) p[paList] = kMixed;  // a style without a list
  // Compared with a format in which nothing is set, so each attribute that has a value is written,
  // zeros included.
  ParFormatDiff(p, MixedParFormat());
}

// ---- Paragraphs ----

void TRtfWriter::RowDefinition(int32_t p) {
  const TDocRange& r = ctx_.Options.Range;
  TTableRow* row = GetRowFormat(doc_, p);
  if (!row) return;
  TDocRange rowRange;
  GetRowRange(doc_, p, rowRange);
  // A row is defined once, at its first paragraph, or at the start of the range if that lies
  // further inside the row.
  if (!(p == r.Start.Par || p == rowRange.Start.Par)) return;
  const int32_t cells = std::clamp(row->CellCount, 0, kMaxCells);
  int32_t firstCell = 0;
  int32_t lastCell = cells - 1;
  bool whole = true;
  // Within the range only the cells from this paragraph's cell to the last one reached are
  // defined. For paragraphs outside it, such as tables in headers or notes, the whole row is kept.
  if (p >= r.Start.Par && p <= r.End.Par) {
    firstCell = std::clamp(GetCellIndex(doc_, p), 0, std::max(0, cells - 1));
    const int32_t lastPar = std::min(r.End.Par, rowRange.End.Par);
    lastCell = std::clamp(GetCellIndex(doc_, lastPar), firstCell, std::max(0, cells - 1));
    TDocRange table;
    GetTableRange(doc_, p, table);
    whole = CompareDocPos(r.Start, table.Start) <= 0 && CompareDocPos(table.End, r.End) <= 0;
  }
  // When cells at the left are left out, the others move over by their width. With a left edge of
  // -108 and right edges at 2000 and 4000, starting at the second cell gives a shift of 2108. Its
  // edge becomes 1892, which is still 2000 from the left edge.
  const int32_t shift = firstCell > 0 ? row->Cells[static_cast<size_t>(firstCell - 1)].RightEdge - row->LeftEdge : 0;
  Word("trowd");
  if (row->HeaderRow) Word("trhdr");
  if (row->KeepTogether) Word("trkeep");
  if (row->RowAlignment == 1) Word("trqc");
  if (row->RowAlignment == 2) Word("trqr");
  WordValue("trgaph", row->PaddingLeft);
  WordValue("trleft", row->LeftEdge);
  if (row->Height != 0) WordValue("trrh", row->Height);
  // A width for the whole table would not fit a selection of some of its cells, so it is written
  // only when the range covers the table.
  if (whole && row->PreferredWidth != 0) {
    Word("trftsWidth2");
    WordValue("trwWidth", row->PreferredWidth);
  }
  if (row->BackColor != kAutoColor) WordValue("trcbpat", ColorNumber(row->BackColor));
  // Each padding value needs a unit word; 3 stands for twips, and without it readers ignore the
  // value.
  Word("trpaddfb3");
  WordValue("trpaddb", row->PaddingBottom);
  Word("trpaddfl3");
  WordValue("trpaddl", row->PaddingLeft);
  Word("trpaddfr3");
  WordValue("trpaddr", row->PaddingRight);
  Word("trpaddft3");
  WordValue("trpaddt", row->PaddingTop);
  // The second condition matters for a row without cells, where the clamps above still give 0 for
  // both ends.
  for (int32_t c = firstCell; c <= lastCell && c < cells; ++c) {
    const TTableCell& cell = row->Cells[static_cast<size_t>(c)];
    if (cell.IsGroupFirst())
      Word("clvmgf");
    else if (cell.IsContinuation())
      Word("clvmrg");
    if (cell.RelativeWidth) Word("clrltvwdth");
    CellBorder(cell.Borders[bsTop], "clbrdrt");
    CellBorder(cell.Borders[bsLeft], "clbrdrl");
    CellBorder(cell.Borders[bsBottom], "clbrdrb");
    CellBorder(cell.Borders[bsRight], "clbrdrr");
    // Only the paddings a cell sets, in the common writers' convention: \clpadt is the left
    // padding and \clpadl the top one (each unit word goes with its value word).
    const std::pair<int32_t, std::string_view> paddings[] = {
        {cell.PaddingLeft, "t"}, {cell.PaddingTop, "l"}, {cell.PaddingBottom, "b"}, {cell.PaddingRight, "r"}};
    for (const auto& [value, side] : paddings) {
      if (value == kMixed) continue;
      Word("clpadf" + std::string(side) + "3");
      WordValue("clpad" + std::string(side), value);
    }
    if (cell.VerticalAlignment == 1) Word("clvertalc");
    if (cell.VerticalAlignment == 2) Word("clvertalb");
    if (cell.BackColor != kAutoColor) WordValue("clcbpat", ColorNumber(cell.BackColor));
    // An edge that is not set is passed on as it is, because subtracting the shift would turn the
    // marker into an ordinary number.
    WordValue("cellx", cell.RightEdge == kMixed ? cell.RightEdge : cell.RightEdge - shift);
  }
}

void TRtfWriter::CellBorder(const TTableBorder& border, std::string_view w) {
  Word(w);
  static const std::unordered_map<int32_t, std::string_view> kStyles = {
      {2, "brdrth"},        {3, "brdrdb"},         {5, "brdrhair"},       {6, "brdrdot"},
      {7, "brdrdash"},      {8, "brdrdashd"},      {9, "brdrdashdd"},     {10, "brdrtriple"},
      {11, "brdrtnthsg"},   {12, "brdrthtnsg"},    {13, "brdrtnthtnsg"},  {14, "brdrtnthmg"},
      {15, "brdrthtnmg"},   {16, "brdrtnthtnmg"},  {17, "brdrtnthlg"},    {18, "brdrthtnlg"},
      {19, "brdrtnthtnlg"}, {20, "brdrwavy"},      {21, "brdrwavydb"},    {22, "brdrdashsm"},
      {23, "brdrdashdotstr"}, {24, "brdremboss"},  {25, "brdrengrave"},   {26, "brdroutset"},
      {27, "brdrinset"},    {255, "brdrnone"}};
  // Styles missing from the table are written as a plain single line. For no border at all, width
  // and colour are left out.
  const auto it = kStyles.find(border.Style);
  Word(it == kStyles.end() ? "brdrs" : it->second);
  if (border.Style != kBorderNone) {
    WordValue("brdrw", border.Width);
    if (border.Color != kAutoColor) WordValue("brdrcf", ColorNumber(border.Color));
  }
}

void TRtfWriter::ListLabel(TPar& par, int32_t p) {
  TPar* label = par.LabelPar;
  inListText_ = true;
  Raw("{");
  Word("listtext");
  // The label stands in a group of its own that opens with a format reset, so the formats from
  // before it have to come back afterwards.
  const TCharFormat savedChar = curChar_;
  const TParFormat savedPar = curPar_;
  TPar* savedParagraph = curParagraph_;
  ResetFormats();
  // The tracked format and the label's own are both set to the paragraph's, without any words
  // being written for it. The label paragraph is changed by this, not a copy of it.
  curPar_ = par.Format;
  label->Format = par.Format;
  // A label that starts with a picture shows the level's picture bullet.
  labelBullet_ = nullptr;
  // Only the first code of the label is looked at. An empty label is ruled out first, so there is
  // a code to read.
  if (label->Length() > 0 && label->Codes.Data()[0] == pcPicture) {
    const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(par.Format[paList]));
    const int32_t level = std::clamp(par.Format[paListLevel], 0, 8);
    if (list) labelBullet_ = HandleTo<TDocObject>(list->Levels[static_cast<size_t>(level)].PictureBullet);
  }
  // The label's terminator stays out: a mark inside the label group would end the paragraph.
  Paragraph(*label, p, 0, std::max(0, label->Length() - 1));
  curChar_ = savedChar;
  curPar_ = savedPar;
  curParagraph_ = savedParagraph;
  labelBullet_ = nullptr;
  Raw("}");
  inListText_ = false;
}

// Tells whether the attribute tags at i are undone again by the next group of attribute tags, so
// that the text between can stand in braces. For plain text with one bold word, the first tag
// marks bold, the word is skipped, and the tag setting bold back to curChar_ clears the mark: the
// output is {\b word}. curChar_ must still hold the values from before the run.
bool TRtfWriter::FindAttributeRun(const uint8_t* text, int32_t n, int32_t i) const {
  std::array<bool, kCharAttrCount> marked{};
  while (i + kTagSize <= n && text[i] == 0 && IsAttributeTag(text[i + 1])) {
    marked[text[i + 1]] = true;
    i += kTagSize;
  }
  while (i < n) {
    if (text[i] != 0) {
      i += TextRunLength(text + i, n - i);  // run bytes are never 0
      continue;
    }
    if (i + kTagSize > n) return false;
    const uint8_t code = text[i + 1];
    // Characters written as tags, and pictures and objects, may lie inside the run. Field tags end
    // it, because a field opens and closes groups of its own that could cross this one.
    if (code >= tcSpecial && code <= tcObject)
      i += kTagSize;
    else
      break;
  }
  while (i + kTagSize <= n && text[i] == 0 && IsAttributeTag(text[i + 1])) {
    const uint8_t a = text[i + 1];
    const auto v = static_cast<int32_t>(TagValue(text + i));
    // Fails when a closing tag sets an attribute the run did not change, changes it twice, or sets
    // it to anything but its earlier value. A brace would then restore something other than what
    // the text asks for.
    if (!marked[a] || v != curChar_[a]) return false;
    marked[a] = false;
    i += kTagSize;
  }
  // Each attribute changed at the start must have been set back; one still marked stays in force
  // behind the run.
  return std::none_of(marked.begin(), marked.end(), [](bool m) { return m; });
}

void TRtfWriter::Paragraph(TPar& par, int32_t p, int32_t start, int32_t end) {
  curParagraph_ = &par;
  // Comes first because the flags, codes and tags used below belong to the normalised form.
  par.Normalize();
  const bool label = (par.Flags & pfListLabel) != 0;
  const bool tableParagraph = !label && par.Format[paTableNesting] != 0 && par.Format[paTableNesting] != kMixed;
  if (ctx_.TablesAsTables && !inListText_ && tableParagraph) RowDefinition(p);
  // A paragraph that is entered in its middle gets no label, since its beginning is not part of
  // the output.
  if (!label && start == 0 && par.Format[paList] != 0 && par.Format[paList] != kMixed && par.LabelPar &&
      !inListText_)
    ListLabel(par, p);
  curParagraph_ = &par;
  if (!label) {
    TParFormat format = par.Format;
    // In a hanging list paragraph the text behind the label starts at the left indent. With
    // \fi-360 and \li720 a list tab is added at 720 unless a stop is there already, so that
    // readers align the text in the same place.
    if (format[paList] != 0 && format[paList] != kMixed && format[paFirstIndent] < 0 && format[paLeftIndent] > 0) {
      const int32_t left = format[paLeftIndent];
      const TTabTable* table = TabManager().Table(format[paTabs]);
      if (!table || !table->HasPosition(left)) {
        TTabTable copy;
        // Works on copies of the tab table and of the format, so neither the document's paragraph
        // nor a table other paragraphs use is changed.
        if (table) copy.AssignFrom(*table);
        copy.Add(PackTabStop(left, kListTabKind, 0));
        copy.Sort();
        format[paTabs] = TabManager().Intern(copy);
      }
    }
    if (ParFormat(format, curPar_)) curPar_ = format;
  }

  const uint8_t* text = par.Text.Data();
  const int32_t n = par.Text.Count();
  // Tags state only departures from the document's default format, so collecting starts there and
  // not from what the previous paragraph left.
  TCharFormat startFormat = doc_.DefaultCharFormat;
  int32_t i = 0;
  int32_t pos = 0;
  // At the paragraph's beginning the leading tags are gathered into one format before any word is
  // written. A field start needs that format in force first, because its group opens on it; such
  // fields are opened here, and the main loop goes on behind them.
  if (start == 0) {
    while (i + kTagSize <= n && text[i] == 0) {
      const uint8_t code = text[i + 1];
      if (IsAttributeTag(code)) {
        startFormat[code] = static_cast<int32_t>(TagValue(text + i));
      } else if (code == tcFieldStart) {
        CharDiff(startFormat, 0, kCharAttrCount - 1);
        FieldTag(code, HandleTo<TField>(TagValue(text + i)), p, 0);
      } else {
        break;
      }
      i += kTagSize;
    }
  } else {
    // Skips to the start offset and collects formats on the way. A text byte or a character tag
    // counts one position, while attribute and field tags count none.
    while (i < n) {
      if (text[i] != 0) {
        if (pos == start) break;
        ++pos;
        ++i;
        continue;
      }
      if (i + kTagSize > n) break;
      const uint8_t code = text[i + 1];
      if (IsAttributeTag(code)) {
        startFormat[code] = static_cast<int32_t>(TagValue(text + i));
      } else if (code == tcFieldStart || code == tcFieldEnd) {
        // A field that begins exactly at the start offset is left for the main loop to open. One
        // that began earlier is passed over, and CloseField later ignores its end.
        if (pos == start && code == tcFieldStart) break;
      } else {
        if (pos == start) break;
        ++pos;
      }
      i += kTagSize;
    }
  }
  CharDiff(startFormat, 0, kCharAttrCount - 1);

  // The end point: behind the last written position and the field ends right after it. A
  // write to the paragraph's end finds it on the way, when the last position is written (only
  // zero-width tags can follow the last position, so nothing before it depends on the end
  // point); a shorter one looks for it first.
  const auto behindFieldEnds = [text, n](int32_t q) {
    while (q + kTagSize <= n && text[q] == 0 && text[q + 1] == tcFieldEnd) q += kTagSize;
    return std::min(q, n);
  };
  const bool stopOnTheWay = end >= par.Length();
  int32_t stop = i;
  if (stopOnTheWay) {
    // An empty stretch still lets the fields that end at this point close.
    stop = pos >= end ? behindFieldEnds(i) : n;
  } else {
    int32_t q = i;
    int32_t at = pos;
    while (q < n && at < end) {
      if (text[q] != 0) {
        // The run is cut to the positions still wanted, so the end point can fall inside a stretch
        // of plain text.
        const int32_t run = std::min(TextRunLength(text + q, n - q), end - at);
        q += run;
        at += run;
        continue;
      }
      if (q + kTagSize > n) {
        q = n;
        break;
      }
      const uint8_t code = text[q + 1];
      q += kTagSize;
      if (!IsZeroWidthTag(code)) ++at;
    }
    if (at < end) q = n;
    stop = behindFieldEnds(q);
  }

  bool runOpen = false;
  TCharFormat runSaved{};
  const TDocRange& range = ctx_.Options.Range;
  while (i < stop) {
    const uint8_t b = text[i];
    if (b != 0) {
      const uint8_t cls = RtfByteClass(b);
      if (cls == 1) {
        // While a note reference waits, only one byte is taken, so that the note group follows
        // directly behind the reference's first character.
        int32_t len = notePending_ ? 1 : std::max(1, CountPlainAsciiBytes(text + i, stop - i));
        len = std::min(len, stop - i);
        if (!suppress_) {
          if (delim_) Raw(" ");
          WriteOutputBytes(ctx_, text + i, len);
          delim_ = false;
        }
        i += len;
        pos += len;
      } else if (cls == 2) {
        if (!suppress_) {
          const char esc[2] = {'\\', static_cast<char>(b)};
          Raw(std::string_view(esc, 2));
        }
        delim_ = false;
        ++i;
        ++pos;
      } else {
        int32_t limit = stop - i;
        int32_t high = 0;
        while (high < limit && text[i + high] >= 128) ++high;
        // A byte below 32 leaves high at 0, and at least one byte is then handed over so that the
        // loop advances.
        const int32_t used = HighBytes(text + i, std::max(1, high), notePending_);
        i += used;
        pos += used;
      }
      // The last wanted position has just been written, so the end is now fixed: right behind it
      // and the field ends that follow.
      if (stopOnTheWay && pos >= end && stop == n) stop = behindFieldEnds(i);
      if (notePending_ && !suppress_) WriteNote();
      continue;
    }
    if (i + kTagSize > n) break;
    const uint8_t code = text[i + 1];
    const uint32_t value = TagValue(text + i);
    if (IsAttributeTag(code)) {
      // While a run is open, the next attribute tags are the ones FindAttributeRun found to
      // restore the earlier values. The brace does that in the reader, so the tags are skipped and
      // curChar_ goes back to the saved copy.
      if (runOpen) {
        while (i + kTagSize <= stop && text[i] == 0 && IsAttributeTag(text[i + 1])) i += kTagSize;
        Raw("}");
        curChar_ = runSaved;
        runOpen = false;
        continue;
      }
      // The search goes to the end of the text, not just to stop. The tags that close the run may
      // therefore never be reached; the brace is then written behind the loop.
      if (FindAttributeRun(text, n, i)) {
        runSaved = curChar_;
        Raw("{");
        while (i + kTagSize <= stop && text[i] == 0 && IsAttributeTag(text[i + 1])) {
          const uint8_t a = text[i + 1];
          const auto v = static_cast<int32_t>(TagValue(text + i));
          CharAttribute(a, v);
          curChar_[a] = v;
          i += kTagSize;
        }
        runOpen = true;
        continue;
      }
      if (curChar_[code] != static_cast<int32_t>(value)) {
        CharAttribute(code, static_cast<int32_t>(value));
        curChar_[code] = static_cast<int32_t>(value);
      }
      i += kTagSize;
      continue;
    }
    // Moves behind the tag before it is handled, because the search for field ends below has to
    // start there.
    i += kTagSize;
    bool character = true;
    switch (code) {
      case tcSpecial:
        switch (value) {
          case pcParMark: ParMark(); break;
          case pcColumnBreak: Word("column"); break;
          case pcLineBreak: Word("line"); break;
          case pcPageBreak: Word("page"); break;
          case pcTab: Word("tab"); break;
          // A control symbol is complete in itself and needs no space behind it.
          case pcNbSpace: Raw("\\~"); break;
          case pcNbHyphen: Raw("\\_"); break;
          case pcEmDash: Word("emdash"); break;
          case pcEnDash: Word("endash"); break;
          case pcOptHyphen: Raw("\\-"); break;
          case pcNoteMark: Word("chftn"); break;
          case pcEnSpace: WordValue("u", 8194); Raw("  "); break;
          case pcEmSpace: WordValue("u", 8195); Raw("  "); break;
          case pcQuarterEmSpace: WordValue("u", 8197); Raw("  "); break;
          // Nothing is written for other codes, yet they still count as a position.
          default: break;
        }
        break;
      case tcUtf16:
        if (!suppress_) {
          // Body text uses RTF's signed 16-bit form, so 0x2022 is written as 8226 and 0xF0B7 as
          // -3913.
          WordValue("u", static_cast<int16_t>(value & 0xFFFF));
          Raw("?");
        }
        break;
      case tcSectionBreak: {
        // RTF gives a section's settings at its beginning. Behind the break the settings of the
        // section that starts with the next paragraph are therefore written, followed by the break
        // kind, which is stored with the section that ended.
        Word("sect");
        Word("sectd");
        if (p + 1 < doc_.ParCount())
          if (TSection* next = doc_.SectionOfParagraph(p + 1)) WriteSection(*next, false);
        BreakKind(HandleTo<TSection>(value));
        break;
      }
      case tcCellEnd:
        Word("cell");
        // The range ends in this cell, so no row end will come and the row is closed here, unless
        // the caller wants it left open. Because of the \pard, curPar_ must go back to the
        // defaults.
        if (p == range.End.Par && !(ctx_.Options.Options & soOpenLastRow)) {
          Word("row");
          Word("pard");
          curPar_ = DefaultParFormat();
          if (!(ctx_.Options.Options & soNoParAfterTable) && !CommandManager().HasFlag(cmfClipboardCopy))
            ParMark();
        }
        break;
      case tcRowEnd: Word("row"); break;
      case tcPicture:
        // Only the first picture of a label is replaced; clearing the pointer lets any further one
        // be written as itself.
        if (inListText_ && labelBullet_) {
          Picture(labelBullet_);  // the level's picture bullet stands for the label's picture
          labelBullet_ = nullptr;
        } else {
          Picture(HandleTo<TDocObject>(value));
        }
        break;
      case tcObject: Object(HandleTo<TDocObject>(value)); break;
      case tcFieldStart:
      case tcFieldEnd:
        // Field tags take no position, so pos stays and no pending note is released by them.
        character = false;
        FieldTag(code, HandleTo<TField>(value), p, pos);
        break;
      default: character = false; break;
    }
    if (character) {
      ++pos;
      if (stopOnTheWay && pos >= end && stop == n) stop = behindFieldEnds(i);
      if (notePending_ && !suppress_) WriteNote();
    }
  }
  // The end of the range cut the run short, and its brace still has to be closed.
  if (runOpen) {
    Raw("}");
    curChar_ = runSaved;
  }
  // A label's group sits inside the line of its paragraph and gets no break.
  if (!label) LineBreak();
}

void TRtfWriter::FieldTag(uint8_t code, TField* field, int32_t p, int32_t pos) {
  // With fields written as text, neither tag leaves a trace, and the result stands as ordinary
  // text.
  if (!field || (ctx_.Options.Options & soFieldsAsText)) return;
  if (code == tcFieldStart) {
    switch (field->EntryType) {
      case etBookmark:
        Raw("{\\*");
        Word("bkmkstart");
        Raw(" ");
        TextW(field->Instruction);
        Raw("}");
        break;
      case etNoteReference: {
        // The note's text is not written here. The reference character has to come first, so the
        // field is remembered and WriteNote runs behind that character.
        const TField* text = field->NoteTextField();
        pendingNote_ = field;
        WordValue("cs", styleN_ + (text && text->IsEndnote ? 2 : 1));
        notePending_ = true;
        break;
      }
      case etNoteNumber:
        WordValue("cs", styleN_ + (doc_.StoryOfParagraph(p) == stEndnotes ? 2 : 1));
        break;
      case etField: {
        // A label paragraph is not among the document's paragraphs, so its positions cannot be
        // looked up there, and the format in force is used instead.
        const bool inDocument = curParagraph_ && curParagraph_->Document == &doc_ && p >= 0 &&
                                p < doc_.ParCount() && doc_.Par(p) == curParagraph_;
        const TCharFormat startFormat = inDocument ? CharFormatAtOffset(doc_, p, pos) : curChar_;
        // The format at the field's start is written before it is pushed, and the group opens
        // after that. PopFormats relies on this order: when the group closes, the reader is back
        // at exactly the pushed formats.
        CharDiff(startFormat, 0, kCharAttrCount - 1);
        PushFormats();
        Raw("{");
        TCharFormat result = startFormat;
        if (inDocument) {
          doc_.PushFlagOn(dfPlainCharFormat);
          // Looks one position further on, where the result begins, but not beyond the paragraph's
          // length.
          result = CharFormatAtOffset(doc_, p, std::min(pos + 1, doc_.ParLength(p)));
          doc_.PopFlag();
        }
        // Attribute 0 is left out; the font is written separately inside the instruction and the
        // result.
        CharDiff(result, 1, kCharAttrCount - 1);
        Raw("{");
        Word("field");
        if (field->Locked) Word("fldlock");
        Raw("{\\*");
        Word("fldinst");
        Raw("{");
        WordValue("f", startFormat[caFont]);
        curChar_[caFont] = startFormat[caFont];
        if (IsDateTimeField(field->FieldCode) && result[caLanguage] != startFormat[caLanguage])
          WordValue("lang", result[caLanguage]);
        Raw("  ");
        TextW(field->Instruction);
        // The instruction's two groups are closed here and the result's are opened. Four braces
        // stay open with the result: the outer group, the field, \fldrslt and the one inside it.
        Raw(" }}{");
        Word("fldrslt");
        Raw("{");
        WordValue("f", result[caFont]);
        curChar_[caFont] = result[caFont];
        // The character of a symbol field comes from its instruction, so the result's text is held
        // back until the field closes.
        if (field->IsSymbolField()) suppress_ = true;
        break;
      }
      default:
        // Fields of other kinds write nothing and are not recorded, so their end tag does nothing
        // either.
        return;
    }
    openFields_.push_back(field);
    field->ReaderNumber = p;  // the paragraph the field began in
    return;
  }
  CloseField(field, true, p);
}

void TRtfWriter::CloseField(TField* field, bool repair, int32_t p) {
  // Not found means the field began before the range, was of a kind that is not written, or is
  // closed already.
  const auto it = std::find(openFields_.begin(), openFields_.end(), field);
  if (it == openFields_.end()) return;
  openFields_.erase(it);
  switch (field->EntryType) {
    case etBookmark:
      Raw("{\\*");
      Word("bkmkend");
      Raw(" ");
      TextW(field->Instruction);
      Raw("}");
      break;
    case etNoteReference:
      // The reference held no character that was written, so its note is written here instead of
      // being lost.
      if (notePending_ && pendingNote_ == field) WriteNote();
      WordValue("cs", styleN_);
      break;
    case etNoteNumber:
      WordValue("cs", styleN_);
      break;
    case etField: {
      // Cleared before the braces, and for each closing field, so that held back text cannot last
      // beyond the symbol field.
      suppress_ = false;
      // Matches the four braces that FieldTag left open at the start of the result.
      Raw("}}}}");
      PopFormats();
      const int32_t startPar = field->ReaderNumber;
      // A section break inside a field lies within the braces just closed, which also returns the
      // reader to the section settings from before the field. Only a real end tag in the main
      // text, in a later paragraph than the start, needs the new settings written again.
      if (!repair || p <= startPar || doc_.StoryOfParagraph(p) != stMain) break;
      int32_t at = p;
      // If the field ends with its paragraph, the text that follows belongs to the next paragraph,
      // and that one decides the section.
      if (field->End.Par == p && field->End.Offset >= doc_.ParLength(p) - 1 && p + 1 < doc_.ParCount()) ++at;
      TSection* section = doc_.SectionOfParagraph(at);
      TSection* startSection = doc_.SectionOfParagraph(startPar);
      if (section && startSection && section != startSection && section->FirstPar > startPar) {
        Word("sectd");
        WriteSection(*section, false);
        BreakKind(startSection);
      }
      break;
    }
    default:
      break;
  }
}

void TRtfWriter::WriteNote() {
  // Cleared before any text is written, since Paragraph looks at it and would otherwise start the
  // same note again.
  notePending_ = false;
  TField* ref = pendingNote_;
  pendingNote_ = nullptr;
  const TField* text = ref ? ref->NoteTextField() : nullptr;
  // A note reference inside a note's text gets no group of its own, so that a note that
  // names itself cannot recurse.
  if (!text || inNote_) return;
  const TCharFormat savedChar = curChar_;
  const TParFormat savedPar = curPar_;
  TPar* savedParagraph = curParagraph_;
  Raw("{");
  Word("footnote");
  if (text->IsEndnote) Word("ftnalt");
  ResetFormats();
  inNote_ = true;
  TDocRange range;
  GetFieldRange(doc_, *text, range);
  if (range.Start.Par >= 0 && range.End.Par < doc_.ParCount() && range.Start.Par <= range.End.Par) {
    for (int32_t q = range.Start.Par; q <= range.End.Par; ++q) {
      const int32_t length = doc_.ParLength(q);
      // The last paragraph goes without its terminating mark; a mark there would add an empty
      // paragraph to the note, which the closing brace ends by itself.
      Paragraph(*doc_.Par(q), q, 0, q == range.End.Par ? std::max(0, length - 1) : length);
    }
    // The format of the mark that was left out is still written, so that the end of the note's
    // last paragraph has its own format.
    const TCharFormat endFormat = CharFormatAt(doc_, TDocPos{range.End.Par, std::max(0, doc_.ParLength(range.End.Par) - 1)});
    CharDiff(endFormat, 0, kCharAttrCount - 1);
  }
  inNote_ = false;
  Raw("}");
  curChar_ = savedChar;
  curPar_ = savedPar;
  curParagraph_ = savedParagraph;
}

// A picture the reader kept inside an object's result has its bytes only in the reader's
// record; they move to its image (as the reader does for inline pictures) before it is written.
void StoreReaderPicture(TRtfPicture& picture) {
  // A picture that already has a file, or has no bytes, is left as it is, so calling this again
  // does no harm.
  if (!picture.PictureFile().empty() || picture.Data.empty()) return;
  picture.FillFormat();
  TDocObjectImage& image = picture.Image();
  image.Kind = picture.Kind == rpPng ? ikPng : picture.Kind == rpJpeg ? ikJpeg : ikMetafile;
  // Set for a Windows metafile only. An enhanced one stays unmarked and is therefore converted by
  // MetafileBitsOf instead of copied.
  image.WmfBits = picture.Kind == rpWmf;
  if (picture.Kind == rpWmf) image.MapMode = picture.MapMode;
  image.StoreData("", picture.Data.data(), picture.Data.size());
}

// a * b / c rounded to the nearest, halves away from zero.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  // The product is formed in 64 bits, and half the divisor is added on the side of the sign: 3 / 2
  // gives (3 + 1) / 2 = 2, and -3 / 2 gives -2. c must be above 0.
  const int64_t n = int64_t{a} * b;
  const int64_t q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The Windows-metafile bits of an enhanced metafile (anisotropic, the screen as reference).
std::string WinMetafileBits(gdi::HENHMETAFILE metafile) {
  std::string bits;
  if (!metafile) return bits;
  // The first call, without a buffer, asks for the size. An empty result means failure, and that
  // includes a size above the limit.
  const uint32_t size = gdi::GetWinMetaFileBits(metafile, 0, nullptr, 8, gdi::HDC());
  if (size == 0 || size > kMaxPictureFileBytes) return bits;
  bits.resize(size);
  const uint32_t got =
      gdi::GetWinMetaFileBits(metafile, size, reinterpret_cast<uint8_t*>(bits.data()), 8, gdi::HDC());
  // Cut to what was really delivered; a count larger than the buffer is treated as a failure.
  bits.resize(got <= size ? got : 0);
  return bits;
}

// The picture as Windows-metafile bits: a metafile held as such is copied; otherwise the
// decoded picture (a bitmap drawn into an enhanced metafile first) is converted. Empty when
// the picture cannot be decoded.
std::string MetafileBitsOf(TDocObjectImage& image) {
  if (image.Kind == ikMetafile && image.WmfBits) return image.ReadData();
  image.LoadOrUnload(false);
  if (!image.Picture) return {};
  if (image.Kind == ikMetafile) {
    // A decoded picture of another class has no metafile handle to convert, so the result stays
    // empty.
    if (auto* metafile = dynamic_cast<TMetafile*>(image.Picture.get()))
      return WinMetafileBits(metafile->HandleValue());
    return {};
  }
  std::unique_ptr<TBitmap> bitmap = image.RenderBitmap(image.Picture->WidthValue(), image.Picture->HeightValue());
  if (!bitmap) return {};
  std::string bits;
  // An exception during the conversion becomes an empty result, and Picture then falls back on the
  // picture's own bytes instead of ending the whole write.
  try {
    const gdi::HENHMETAFILE emf = BitmapToMetafile(*bitmap);
    bits = WinMetafileBits(emf);
    if (emf) gdi::DeleteEnhMetaFile(emf);
  } catch (...) {
    bits.clear();
  }
  return bits;
}

void TRtfWriter::Picture(TDocObject* object) {
  if (!object) return;
  if (auto* kept = dynamic_cast<TRtfPicture*>(object)) StoreReaderPicture(*kept);
  TDocObjectImage& image = object->Image();
  const TDocObjFormatParams& format = object->Format;
  // The data first: a picture without any is left out rather than written empty.
  std::string data;
  std::string jpegData;
  // A copy, because one picture may have to take the other route without changing it for those
  // that follow.
  bool native = native_;
  if (native) {
    data = image.Kind == ikMetafile ? image.GetPngData() : image.ReadData();
    // A metafile that cannot be rendered (no PNG class) keeps its vector form.
    if (data.empty() && image.Kind == ikMetafile && !image.File.empty()) native = false;
  }
  if (!native) {
    // A JPEG going to memory carries its own bytes beside the metafile, so that a receiver that
    // knows \jpegdata loses no quality.
    if (image.Kind == ikJpeg && ctx_.Options.ToMemory) jpegData = image.ReadData();
    data = MetafileBitsOf(image);
    // A PNG or JPEG that cannot be decoded keeps its own bytes rather than being lost.
    if (data.empty() && jpegData.empty() && image.Kind != ikMetafile) {
      data = image.ReadData();
      native = true;
    }
  }
  // The data has been copied by now, so the decoded picture can be let go when memory is short.
  if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
  // A horizontal rule is all shape properties and needs no data.
  if (data.empty() && jpegData.empty() && !object->IsHorizontalRule()) return;

  Raw("{");
  Word("pict");
  std::string shape;
  format.WriteShapeProperties(shape);
  if (!shape.empty()) {
    Raw("{\\*\\picprop");
    Raw(shape);
    Raw("}");
  }
  // The 8 is the anisotropic mapping mode, the same one WinMetafileBits asks for. In native form a
  // metafile has been rendered to PNG, which is why everything but JPEG is marked as PNG.
  if (!native)
    WordValue("wmetafile", 8);
  else
    Word(image.Kind == ikJpeg ? "jpegblip" : "pngblip");
  const int32_t width = format.Width;
  int32_t height = format.Height;
  if (object->IsHorizontalRule()) {
    // A line's own height, not the room layout gives it on its line.
    height = format.GetProperty(spidHeightHR);
    // A height outside 2 to 31680 twips is replaced by 30.
    if (height < 2 || height > 31680) height = 30;
  }
  // \picw and \pich are in hundredths of a millimetre and the goal values in twips: 1440 twips,
  // one inch, become 2540.
  WordValue("picw", MulDivRound(width, 2540, 1440));
  WordValue("pich", MulDivRound(height, 2540, 1440));
  WordValue("picwgoal", width);
  WordValue("pichgoal", height);
  // The scale found for fitting the page goes out in both directions and takes the place of the
  // picture's own two scales.
  if (format.FitToPage && format.FitScale > 0) {
    WordValue("picscalex", format.FitScale);
    WordValue("picscaley", format.FitScale);
  } else {
    if (format.ScaleX != 100) WordValue("picscalex", format.ScaleX);
    if (format.ScaleY != 100) WordValue("picscaley", format.ScaleY);
  }
  if (format.FitToPage) Word("zoomtofitpage");
  if (!jpegData.empty()) {
    Raw("{\\*\\jpegdata ");
    HexData(reinterpret_cast<const uint8_t*>(jpegData.data()), jpegData.size());
    Raw("}");
  }
  // Ends the last control word; without the space the first hex digits would be read as part of
  // its number.
  Raw(" ");
  HexData(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  Raw("}");
}

void TRtfWriter::Object(TDocObject* object) {
  if (!object) return;
  int32_t kind = 0;
  const std::string* className = nullptr;
  const std::string* name = nullptr;
  const std::string* objectData = nullptr;
  // An embedded object is its own picture, while a kept RTF object holds a separate one, which may
  // be missing. The other pointers refer into the object itself, so it has to stay alive until the
  // end of this method.
  TDocObject* picture = object;
  if (auto* ole = dynamic_cast<TDocOLEObject*>(object)) {
    kind = ole->ObjectKind;
    className = &ole->ClassName;
    name = &ole->ObjectName;
    objectData = &ole->NativeData;
  } else if (auto* kept = dynamic_cast<TRtfObject*>(object)) {
    kind = kept->Kind;
    className = &kept->ClassName;
    name = &kept->Name;
    objectData = &kept->Data;
    picture = kept->Picture.get();
  } else {
    // Has to return before the \object group is opened, because className and the other pointers
    // are still null.
    Picture(object);  // an object position holding a plain picture
    return;
  }
  Raw("{");
  Word("object");
  switch (kind) {
    case 2: Word("objlink"); break;
    case 3: Word("objautlink"); break;
    case 4: Word("objhtml"); break;
    case 5: Word("objocx"); break;
    default: Word("objemb"); break;
  }
  StarDestination("objclass", *className);
  StarDestination("objname", *name);
  Raw("{\\*\\objdata ");
  HexData(reinterpret_cast<const uint8_t*>(objectData->data()), objectData->size());
  Raw("}{");
  Word("result");
  // Writes nothing for a missing picture, which leaves an empty \result group, and the braces
  // still match.
  Picture(picture);
  Raw("}}");
}

}  // namespace rtfout

// Returns 0 on success and 2 when anything was thrown; no exception leaves this function. Output
// written before the failure is not taken back here.
int32_t WriteRtf(TWriteContext& context) {
  try {
    rtfout::TRtfWriter writer(context);
    writer.Run();
    return 0;
  } catch (...) {
    return 2;
  }
}

}  // namespace qv
