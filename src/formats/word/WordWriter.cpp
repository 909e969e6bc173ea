// The Word binary writer: the file's frame (streams, FIB, the document tables) and the order
// in which everything is written. The text walk with its runs, rows, sections and pictures
// is WordWriterText.cpp; the state both share is WordWriterState.h.
#include "formats/word/WordWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FieldResults.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "formats/rtf/Writer.h"
#include "formats/word/WordWriterState.h"
#include "foundation/CodePages.h"
#include "foundation/ConstTables.h"
#include "foundation/Options.h"
#include "platform/storage/PropertySets.h"

namespace qv {

// Turns a document into a Word binary file held in a compound file. Run first settles numbers for
// fonts, styles and picture bullets, then writes the style sheet and the text, and after those the
// tables built from the positions and lengths the text left in shared members. Each table writer
// appends a block to the table stream and notes its offset and size in the in-memory FIB, which
// therefore goes out last, over the start of the main stream. Commit passes the finished container
// to the output buffer, and WriteWordDoc turns any exception into a result code.
const char* const kWordWriterApplication = "Quorvane Word Processor 3.2.9.0";

// Packs a date into Word's 32-bit form: minutes in bits 0 to 5, then hours, day, month, and the
// year less 1900 from bit 20. Nine bits hold the year, so years outside 1900 to 2411 give 0, as an
// unset date does. 5 March 2024, 14:30 becomes 0x07C32B9E; seconds are dropped and the weekday
// bits stay zero.
uint32_t DttmFromDateTime(TDateTime value) {
  if (value == 0) return 0;
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, ms = 0;
  SplitDate(value, year, month, day);
  SplitTime(value, hours, minutes, seconds, ms);
  if (year < 1900 || year > 1900 + 511) return 0;
  return static_cast<uint32_t>(year - 1900) << 20 | static_cast<uint32_t>(month) << 16 |
         static_cast<uint32_t>(day) << 11 | static_cast<uint32_t>(hours) << 6 | static_cast<uint32_t>(minutes);
}

// Packs a border into four bytes: width, type, color index and a zero byte. Width goes from
// twentieths to eighths of a point, so 10 becomes 4; with type 1 and color index 1 the result is
// 0x00010104. A missing border is all ones, not zero.
uint32_t WordBrc80(const TTableBorder& border) {
  if (border.Style == kBorderNone) return 0xFFFFFFFFu;
  const uint32_t width = static_cast<uint32_t>(std::clamp(border.Width * 8 / 20, 0, 255));
  int32_t type = border.Style;
  if (type == 26) type = 14;
  if (type == 27) type = 15;
  const auto ico = static_cast<uint32_t>(
      NearestBasicColorIndex(static_cast<TColorRef>(border.Color), wordout::kNoExclusion));
  return width | (static_cast<uint32_t>(type) & 0xFF) << 8 | (ico & 0xFF) << 16;
}

// The file's code 1, a new column, is not produced here; every kind without a case of its own
// becomes 4, an odd page break.
uint8_t WordBreakKind(int32_t kind) {
  switch (kind) {
    case sbContinuous: return 0;
    case sbNewPage: return 2;
    case sbEvenPage: return 3;
    default: return 4;
  }
}

uint8_t WordNfcOfPageNumberFormat(int32_t format) {
  switch (format) {
    case pnUpperRoman: return 1;
    case pnLowerRoman: return 2;
    case pnUpperLetter: return 3;
    case pnLowerLetter: return 4;
    default: return 0;
  }
}

namespace wordout {

// ---- Streams ----

void TWordDocWriter::Put(TWritableStream* stream, const std::string& bytes) {
  // A failed write raises an exception, so the table writers can call this without checking a
  // result. Empty blocks never reach the stream.
  if (bytes.empty()) return;
  if (stream->Write(bytes.data(), bytes.size()) != TStorageError::None)
    throw Exception("The document is too large for the Word format.");
}

void TWordDocWriter::PadTo(TWritableStream* stream, uint64_t multiple) {
  const uint64_t pos = stream->Position();
  // Rounds up to the next multiple: with 512, position 1000 becomes 1024 and 24 zero bytes are
  // written, while position 1024 stays as it is.
  const uint64_t padded = (pos + multiple - 1) / multiple * multiple;
  if (padded != pos) Put(stream, std::string(static_cast<size_t>(padded - pos), '\0'));
}

// The stream is made on the first request, so a document for which nobody asks for it gets no Data
// stream at all.
TWritableStream* TWordDocWriter::Data() {
  if (!data_) data_ = cfb_.CreateStream("Data");
  if (!data_) throw Exception("The data stream cannot be made.");
  return data_;
}

// Changes only the FIB in memory, which must already have its full size. A table writer that
// returns early never calls this, and its zero offset and size then say that the table is absent.
void TWordDocWriter::SetFcLcb(uint32_t offset, uint32_t fc, uint32_t lcb) {
  SetU32(fib_, offset, fc);
  SetU32(fib_, offset + 4, lcb);
}

// ---- Fonts ----

std::string TWordDocWriter::FontName(int32_t index) const {
  const TFontManager* fonts = FontManager();
  // Without a font manager, or for an index it does not hold, only the two reserved fonts can be
  // told by name; any other index is written as Arial.
  if (fonts && index >= 0 && index < fonts->RegistrationCount()) return fonts->FontDisplayName(index);
  if (index == timesFont_) return "Times New Roman";
  if (index == symbolFont_) return "Symbol";
  return "Arial";
}

// Gives each font its number in the file, which is its position in fontOrder_. WriteFonts later
// writes the names in that same order, so nothing may reorder the list in between.
void TWordDocWriter::NumberFonts() {
  TFontManager* fonts = FontManager();
  timesFont_ = fonts ? fonts->TimesNewRomanIndex() : DefaultCharFormat()[caFont];
  // With no manager, -2 holds the place of Symbol: it still fills position 1 of the order, but
  // being negative it never enters fontNumbers_.
  symbolFont_ = fonts ? fonts->SymbolIndex() : -2;
  fontOrder_.clear();
  fontNumbers_.clear();
  // A negative or already numbered index is ignored, so the first number a font receives stands
  // and repeated calls do no harm.
  auto number = [&](int32_t index) {
    if (index < 0 || fontNumbers_.count(index)) return;
    fontNumbers_[index] = static_cast<int32_t>(fontOrder_.size());
    fontOrder_.push_back(index);
  };
  // Times New Roman is number 0 and Symbol number 1 whatever the manager holds.
  fontOrder_.push_back(timesFont_);
  fontNumbers_[timesFont_] = 0;
  fontOrder_.push_back(symbolFont_);
  if (symbolFont_ >= 0) fontNumbers_[symbolFont_] = 1;
  ctx_.MarkFontUsed(timesFont_);
  ctx_.MarkFontUsed(symbolFont_);
  // The fonts that SYMBOL fields name.
  for (int32_t i = 0; i < doc_.Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc_.Fields.Get(i));
    if (!field || !field->IsSymbolField()) continue;
    std::u16string name;
    ParseSymbolInstruction(field->Instruction, name);
    if (name.empty() || !fonts) continue;
    // A SYMBOL field names its font only in the instruction text, so the font is registered here
    // to obtain an index that can be numbered.
    const int32_t index = fonts->RegisterFont(WideToSystem(name), 1, false);
    if (index >= 0 && !fontNumbers_.count(index)) {
      ctx_.MarkFontUsed(index);
      number(index);
    }
  }
  // The remaining used fonts follow in index order. Those numbered above are met again here and
  // skipped.
  for (size_t f = 0; f < ctx_.UsedFonts.size(); ++f)
    if (ctx_.UsedFonts[f]) number(static_cast<int32_t>(f));
}

// A font that was never numbered falls back to 0, which is Times New Roman.
int32_t TWordDocWriter::FontNumber(int32_t index) const {
  const auto it = fontNumbers_.find(index);
  return it == fontNumbers_.end() ? 0 : it->second;
}

void TWordDocWriter::WriteFonts() {
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string block;
  // Four bytes of header; the count in the first two is filled in after the loop.
  PutU32(block, 0);
  uint16_t count = 0;
  for (int32_t index : fontOrder_) {
    std::u16string name = Utf8ToWide(FontName(index));
    if (name.size() > 120) name.resize(120);
    std::string ffn(40, '\0');
    ffn[0] = static_cast<char>(2 * name.size() + 41);
    // A negative index is the placeholder for Symbol, which has no entry to ask for a character
    // set, so the symbol set, 2, is written.
    ffn[4] = static_cast<char>(index >= 0 ? FontIndexInfo().CharSet(index) : 2);
    for (char16_t c : name) PutU16(ffn, c);
    PutU16(ffn, 0);
    block += ffn;
    ++count;
  }
  SetU16(block, 0, count);
  Put(table_, block);
  SetFcLcb(wordfib::kSttbfFfn, fc, static_cast<uint32_t>(block.size()));
}

// ---- Styles ----

void TWordDocWriter::NumberStyles() {
  const int32_t count = doc_.Styles ? doc_.Styles->Count() : 0;
  styleNumbers_.assign(static_cast<size_t>(count), 0);
  std::vector<bool> taken(16, false);
  int32_t next = 15;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t sti = (*doc_.Styles)[i].StyleId;
    int32_t number = -1;
    // Style ids 0 to 9 get the slot equal to the id, and the first style with that id wins.
    // Repeats and all other ids are numbered from 15, leaving 10 to 12 for the character styles
    // made by BuildStd. Ids 0, 1, 1 and 50 give slots 0, 1, 15 and 16.
    if (sti >= 0 && sti <= 9 && !taken[static_cast<size_t>(sti)]) {
      number = sti;
      taken[static_cast<size_t>(sti)] = true;
    } else {
      number = next++;
    }
    styleNumbers_[static_cast<size_t>(i)] = number;
  }
  maxStyleNumber_ = std::max(12, next - 1);
  // The resolved formats are kept for the whole run, because BuildStd compares a style with its
  // base through them.
  if (doc_.Styles) ResolveStyleListFormats(*doc_.Styles, styleChars_, stylePars_, 0);
}

// An index outside the style list gives slot 0 and not an error.
int32_t TWordDocWriter::StyleNumber(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= styleNumbers_.size()) return 0;
  return styleNumbers_[static_cast<size_t>(index)];
}

namespace {

// The formatting assumed beneath a style that is based on none. Font and size stay kMixed, so
// KeepDifferences never drops them and such a style states both itself.
TCharFormat RootCharBase() {
  TCharFormat base;
  base.fill(0);
  base[caFont] = kMixed;
  base[caSize] = kMixed;
  base[caUnderlineColor] = kAutoColor;
  base[caColor] = kAutoColor;
  base[caHighlight] = kAutoColor;
  base[caCharStyle] = -1;
  base[caHorzScale] = 100;
  return base;
}

// The paragraph counterpart: indents and alignment are left unset so that a root style keeps its
// own values. 240 with a multiple of 1 is single spacing, and level 9 is body text.
TParFormat RootParBase() {
  TParFormat base;
  base.fill(0);
  base[paFirstIndent] = kMixed;
  base[paLeftIndent] = kMixed;
  base[paRightIndent] = kMixed;
  base[paAlignment] = kMixed;
  base[paLineSpacing] = 240;
  base[paMultiple] = 1;
  base[paOutlineLevel] = 9;
  base[paTabs] = -1;
  // Readers take widow control as on for a style based on none: off must be written.
  base[paWidowControl] = 1;
  return base;
}

// Keeps what differs from the base; an unset base value never equals.
template <typename F>
void KeepDifferences(F& format, const F& base) {
  // In the result kMixed marks a property that need not be written because the base supplies it.
  // An outline level of 9 over a base of 9 becomes kMixed; a level of 0 is kept.
  for (size_t a = 0; a < format.size(); ++a)
    if (base[a] != kMixed && format[a] == base[a]) format[a] = kMixed;
}

void PutStdName(std::string& std_, const std::string& name) {
  const std::u16string wide = SystemToWide(name);
  const size_t n = std::min<size_t>(wide.size(), 253);
  // The stored length leaves out the terminating zero written after the characters.
  PutU16(std_, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) PutU16(std_, wide[i]);
  PutU16(std_, 0);
}

void PutUpx(std::string& std_, const std::string& upx) {
  // The filler goes in front of the length and is not counted in it. Evenness is judged from the
  // start of this style, so the style itself must begin at an even offset, which WriteStyles sees
  // to.
  if (std_.size() % 2) std_.push_back('\0');
  PutU16(std_, static_cast<uint16_t>(upx.size()));
  std_ += upx;
}

}  // namespace

// Builds the record for one slot: a length, five fixed 16-bit values, the name and the property
// lists. The two length fields are written as zero and set at the end, when the size is known.
std::string TWordDocWriter::BuildStd(int32_t number) {
  // The three character styles of the output.
  std::string std_;
  PutU16(std_, 0);  // length
  // The low four bits of the second value hold the kind, 1 for paragraph and 2 for character, and
  // the upper twelve the base slot. A character style based on slot 10 gives 2 | 10 << 4, or 0xA2;
  // a base of 0xFFF means none.
  auto base = [&](uint16_t sti, bool builtIn, uint16_t sgc, uint16_t istdBase, uint16_t cupx, uint16_t istdNext) {
    PutU16(std_, builtIn ? static_cast<uint16_t>(sti | 0x4000) : uint16_t{4094});
    PutU16(std_, static_cast<uint16_t>(sgc | istdBase << 4));
    PutU16(std_, static_cast<uint16_t>(cupx | istdNext << 4));
    PutU16(std_, 0);  // bchUpe
    PutU16(std_, 0);
  };
  if (number >= 10 && number <= 12) {
    // This slot carries an empty property list and serves as the base of the two note reference
    // styles, so its number must match the 10 they name.
    if (number == 10) {
      base(65, true, 2, 0xFFF, 1, 10);
      PutStdName(std_, "Default Paragraph Font");
      PutUpx(std_, std::string());
    } else {
      const bool foot = number == 11;
      base(foot ? 38 : 42, true, 2, 10, 1, static_cast<uint16_t>(number));
      PutStdName(std_, foot ? "Footnote Reference" : "Endnote Reference");
      TCharFormat ref = foot ? doc_.FootnoteRefFormat : doc_.EndnoteRefFormat;
      PutUpx(std_, BuildChpx(ref, false));
    }
  } else {
    // Turns a slot back into a style index. NumberStyles never gives one number to two styles, so
    // at most one matches; 13, 14 and any of 0 to 9 that no style claimed match none.
    int32_t index = -1;
    for (size_t i = 0; i < styleNumbers_.size(); ++i)
      if (styleNumbers_[i] == number) index = static_cast<int32_t>(i);
    if (index < 0) return std::string(2, '\0');  // an empty slot
    const TStyle& style = (*doc_.Styles)[index];
    const int32_t sti = style.StyleId;
    // A style can keep its built-in id without having a fixed slot: id 30 is written as 30
    // although its slot is 15 or higher. The slot and the id must not be mixed up.
    const bool builtIn = sti >= 0 && sti <= 90;
    const int32_t count = doc_.Styles->Count();
    // A base that is out of range or is the style itself counts as none, and then the root formats
    // are used for the comparison.
    const bool hasBase = style.BasedOn >= 0 && style.BasedOn < count && style.BasedOn != index;
    const uint16_t istdBase = hasBase ? static_cast<uint16_t>(StyleNumber(style.BasedOn)) : uint16_t{0xFFF};
    const int32_t nextIndex = style.NextStyle >= 0 && style.NextStyle < count ? style.NextStyle : index;
    base(static_cast<uint16_t>(builtIn ? sti : 4094), builtIn, 1, istdBase, 2,
         static_cast<uint16_t>(StyleNumber(nextIndex)));
    PutStdName(std_, style.Name);
    TCharFormat chars = styleChars_[static_cast<size_t>(index)];
    TParFormat pars = stylePars_[static_cast<size_t>(index)];
    const TCharFormat charBase = hasBase ? styleChars_[static_cast<size_t>(style.BasedOn)] : RootCharBase();
    const TParFormat parBase = hasBase ? stylePars_[static_cast<size_t>(style.BasedOn)] : RootParBase();
    // List and level are saved before the comparison because it clears values equal to the base. A
    // style at level 1 of the list its base uses at level 0 would otherwise keep the level and
    // lose the list.
    const int32_t list = pars[paList];
    const int32_t level = pars[paListLevel];
    KeepDifferences(chars, charBase);
    KeepDifferences(pars, parBase);
    chars[caCharStyle] = kMixed;
    if (list != 0 && list != kMixed) {
      pars[paList] = list;
      pars[paListLevel] = level;
    }
    pars[paStyle] = kMixed;
    pars[paTableNesting] = kMixed;
    std::string papx;
    // A paragraph property list in a style begins with the slot number, which is why paStyle was
    // cleared above.
    PutU16(papx, static_cast<uint16_t>(number));
    papx += BuildPapx(pars, true, index);
    PutUpx(std_, papx);
    PutUpx(std_, BuildChpx(chars, false));
  }
  if (std_.size() % 2) std_.push_back('\0');
  // The length leaves out its own two bytes but includes the filler byte. The same value goes to
  // offset 8, the fourth of the fixed values.
  const auto length = static_cast<uint16_t>(std_.size() - 2);
  SetU16(std_, 0, length);
  SetU16(std_, 2 + 6, length);  // bchUpe
  return std_;
}

void TWordDocWriter::WriteStyles() {
  PadTo(table_, 512);
  const auto fc = static_cast<uint32_t>(table_->Position());
  // At least 15 slots are written even for a document without styles, so the fixed range 0 to 14
  // is always there.
  const int32_t cstd = std::max(maxStyleNumber_ + 1, 15);
  std::string block;
  // 20 is the size in bytes of the ten 16-bit values that follow; adding or removing one means
  // changing it.
  PutU16(block, 20);
  PutU16(block, static_cast<uint16_t>(cstd));
  // The size of the fixed part of each style, the five 16-bit values written by the base lambda in
  // BuildStd.
  PutU16(block, 10);
  PutU16(block, 1);
  PutU16(block, 105);
  // Matches the first free number in NumberStyles: slots below 15 are the fixed ones.
  PutU16(block, 15);
  PutU16(block, 3);
  PutU16(block, 0);
  PutU16(block, 1);
  PutU16(block, 0);
  PutU16(block, 0);  // ftcBi
  // A style's number is its position here, so empty slots must be written as well; leaving one out
  // would shift every later style.
  for (int32_t i = 0; i < cstd; ++i) {
    if (block.size() % 2) block.push_back('\0');
    block += BuildStd(i);
  }
  Put(table_, block);
  SetFcLcb(wordfib::kStshf, fc, static_cast<uint32_t>(block.size()));
}

// ---- Picture bullets ----

void TWordDocWriter::CollectPictureBullets() {
  // Relies on the list numbers in the context: lists without a positive number are passed over, as
  // in WriteLists.
  bulletLevels_.clear();
  pictureBullets_.clear();
  for (int32_t i = 0; i < doc_.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc_.Lists.Get(i));
    if (!list || ListNumberAt(i) <= 0) continue;
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) {
      const uint32_t handle = list->Levels[static_cast<size_t>(l)].PictureBullet;
      TDocObject* object = handle ? HandleTo<TDocObject>(handle) : nullptr;
      if (!object) continue;
      // The bullet's number is its position in pictureBullets_. A picture used by two levels is
      // entered twice, once for each level, and BuildLevel finds it by list and level.
      bulletLevels_[{list, l}] = static_cast<int32_t>(pictureBullets_.size());
      pictureBullets_.push_back(object);
    }
  }
}

// Lists outside the table get 0, which callers treat as a list that is not written.
int32_t TWordDocWriter::ListNumberAt(int32_t listIndex) const {
  if (listIndex < 0 || static_cast<size_t>(listIndex) >= ctx_.ListNumbers.size()) return 0;
  return ctx_.ListNumbers[static_cast<size_t>(listIndex)];
}

int32_t TWordDocWriter::ListNumberOf(int32_t handle) const {
  const auto it = listNumbers_.find(handle);
  return it == listNumbers_.end() ? 0 : it->second;
}

// ---- Special bookmarks ----

void TWordDocWriter::AddSpecialBookmarks() {
  // Some state of the editor travels in the names of hidden bookmarks. This must run after
  // CollectPictureBullets, since the bullet bookmark depends on whether any picture was found.
  specials_.clear();
  const TDocSavingOptions& o = ctx_.Options;
  const bool copy = (o.Options & soCopy) != 0;
  const bool safeCopy = doc_.Flag(dfWritingSafeCopy);
  const bool clipBank = doc_.Flag(dfSavingClipBank);
  auto add = [&](const std::string& name) {
    // A bookmark already in the document with the same name takes precedence, so no name is
    // written twice on this account.
    if (!BookmarkNameExists(name)) specials_.push_back(name);
  };
  if (safeCopy || clipBank || (Options().LoadSave.SaveCaretPos && !copy)) {
    // While a header or footer is being edited, the saved caret is used in place of the current
    // one. Paragraph 12, offset 5 gives _CursorPos_12_5; a caret at the very start adds nothing.
    const TDocPos caret = doc_.IsHeaderFooterEdited() ? doc_.SavedCaret : doc_.Caret;
    if (caret.Par > 0 || caret.Offset > 0)
      add("_CursorPos_" + std::to_string(caret.Par) + "_" + std::to_string(caret.Offset));
  }
  if ((!copy || safeCopy || doc_.Flag(dfWritingBackup) || clipBank) && doc_.WritingTarget != 0 &&
      doc_.WritingTargetRelativeTo != 2147483647) {
    // Enough for the 15-character prefix, three integers of up to 11 characters, two separators
    // and the terminator, 51 bytes together.
    char text[96];
    std::snprintf(text, sizeof text, "%s%d_%d_%d", "_WritingTarget_", doc_.WritingTargetUnit, doc_.WritingTarget,
                  doc_.WritingTargetRelativeTo);
    add(text);
  }
  bulletBookmark_ = !pictureBullets_.empty() && !BookmarkNameExists("_PictureBullets");
}

bool TWordDocWriter::BookmarkNameExists(const std::string& name) const {
  const std::u16string wide = Utf8ToWide(name);
  for (int32_t i = 0; i < doc_.Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc_.Fields.Get(i));
    if (field && field->EntryType == etBookmark && field->Instruction == wide) return true;
  }
  return false;
}

// ---- Document tables ----

void TWordDocWriter::WriteNotes() {
  const uint32_t final = ccpText_ + ccpFtn_ + ccpHdd_ + 1;
  for (int kind = 0; kind < 2; ++kind) {
    TNoteKind& notes = notes_[kind];
    if (notes.Refs.empty()) continue;
    auto fc = static_cast<uint32_t>(table_->Position());
    // One position per reference, a closing position, then two bytes per reference, so three notes
    // take 4 * 4 + 3 * 2 = 22 bytes. Readers work out the count from this size, so RefCps and
    // Automatic must have equal lengths.
    std::string ref;
    for (uint32_t cp : notes.RefCps) PutU32(ref, cp);
    PutU32(ref, final);
    for (uint8_t automatic : notes.Automatic) PutU16(ref, automatic);
    Put(table_, ref);
    SetFcLcb(kind == 0 ? wordfib::kPlcffndRef : wordfib::kPlcfendRef, fc, static_cast<uint32_t>(ref.size()));
    fc = static_cast<uint32_t>(table_->Position());
    std::string txt;
    for (uint32_t cp : notes.TextCps) PutU32(txt, cp);
    Put(table_, txt);
    SetFcLcb(kind == 0 ? wordfib::kPlcffndTxt : wordfib::kPlcfendTxt, fc, static_cast<uint32_t>(txt.size()));
  }
}

void TWordDocWriter::WriteBookmarks() {
  if (bookmarks_.empty()) return;
  const uint32_t final = ccpText_ + ccpFtn_ + ccpHdd_ + ccpEdn_;
  auto fc = static_cast<uint32_t>(table_->Position());
  std::string sttb;
  // 0xFFFF announces strings of 16-bit characters. The names must stand in the same order as the
  // start positions below, for nothing else connects them.
  PutU16(sttb, 0xFFFF);
  PutU16(sttb, static_cast<uint16_t>(bookmarks_.size()));
  PutU16(sttb, 0);
  for (const TBookmarkOut& b : bookmarks_) {
    const size_t n = std::min<size_t>(b.Name.size(), 255);
    PutU16(sttb, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) PutU16(sttb, b.Name[i]);
  }
  Put(table_, sttb);
  SetFcLcb(wordfib::kSttbfBkmk, fc, static_cast<uint32_t>(sttb.size()));
  fc = static_cast<uint32_t>(table_->Position());
  std::string bkf;
  for (const TBookmarkOut& b : bookmarks_) PutU32(bkf, b.StartCp);
  PutU32(bkf, final);
  // Starts and ends are separate position lists, and this index tells which entry of bookmarkEnds_
  // closes the bookmark. With ends at 12 and 20, a bookmark from 5 to 20 carries 1.
  for (const TBookmarkOut& b : bookmarks_) PutU32(bkf, static_cast<uint32_t>(std::max(b.EndIndex, 0)));
  Put(table_, bkf);
  SetFcLcb(wordfib::kPlcfBkf, fc, static_cast<uint32_t>(bkf.size()));
  fc = static_cast<uint32_t>(table_->Position());
  std::string bkl;
  for (uint32_t cp : bookmarkEnds_) PutU32(bkl, cp);
  PutU32(bkl, final);
  Put(table_, bkl);
  SetFcLcb(wordfib::kPlcfBkl, fc, static_cast<uint32_t>(bkl.size()));
}

void TWordDocWriter::WriteFieldTables() {
  // The offsets, the lengths below and fieldMarks_ share one index order: main text, headers,
  // footnotes, endnotes. It differs from the order of the parts in the text, where footnotes
  // precede headers.
  static constexpr uint32_t kOffsets[4] = {wordfib::kPlcfFldMom, wordfib::kPlcfFldHdr, wordfib::kPlcfFldFtn,
                                           wordfib::kPlcfFldEdn};
  const uint32_t lengths[4] = {ccpText_, ccpHdd_, ccpFtn_, ccpEdn_};
  for (int s = 0; s < 4; ++s) {
    const std::vector<TFieldMarkOut>& marks = fieldMarks_[s];
    if (marks.empty()) continue;
    const auto fc = static_cast<uint32_t>(table_->Position());
    std::string plc;
    for (const TFieldMarkOut& m : marks) PutU32(plc, m.Cp);
    PutU32(plc, lengths[s]);
    for (const TFieldMarkOut& m : marks) {
      plc.push_back(static_cast<char>(m.Ch));
      plc.push_back(static_cast<char>(m.Flags));
    }
    Put(table_, plc);
    SetFcLcb(kOffsets[s], fc, static_cast<uint32_t>(plc.size()));
  }
}

void TWordDocWriter::WriteLists() {
  // Only lists with a positive number are written. The two vectors run in parallel and fix the
  // order for all the blocks below.
  std::vector<const TAutoList*> used;
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < doc_.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc_.Lists.Get(i));
    if (!list || ListNumberAt(i) <= 0) continue;
    used.push_back(list);
    numbers.push_back(ListNumberAt(i));
  }
  if (used.empty()) return;
  auto fc = static_cast<uint32_t>(table_->Position());
  std::string block;
  PutU16(block, static_cast<uint16_t>(used.size()));
  for (size_t i = 0; i < used.size(); ++i) {
    std::string lstf(28, '\0');
    // The list's identifier in the file: number 1 becomes 65536. The second table must use the
    // same sum, since that is how its entries find their list.
    SetU32(lstf, 0, static_cast<uint32_t>(numbers[i]) + 0xFFFF);
    // 0x0FFF means that no paragraph style is linked to the level.
    for (int l = 0; l < 9; ++l) SetU16(lstf, 8 + 2 * static_cast<size_t>(l), 0x0FFF);
    lstf[26] = used[i]->IsSimple() ? 1 : 0;
    block += lstf;
  }
  // The levels follow after all the list entries, in the same order. A reader knows how many
  // belong to a list only from the simple flag, so the count here must agree with it.
  for (const TAutoList* list : used) {
    const int32_t levels = list->IsSimple() ? 1 : kListLevelCount;
    for (int32_t l = 0; l < levels; ++l) block += BuildLevel(*list, l);
  }
  Put(table_, block);
  SetFcLcb(wordfib::kPlcfLst, fc, static_cast<uint32_t>(block.size()));

  fc = static_cast<uint32_t>(table_->Position());
  std::string lfo;
  PutU32(lfo, static_cast<uint32_t>(used.size()));
  for (int32_t n : numbers) {
    std::string entry(16, '\0');
    SetU32(entry, 0, static_cast<uint32_t>(n) + 0xFFFF);
    lfo += entry;
  }
  // Each entry above is followed, after the whole array, by its own four-byte value, even though
  // none of them overrides a level.
  for (size_t i = 0; i < used.size(); ++i) PutU32(lfo, 0xFFFFFFFFu);
  Put(table_, lfo);
  SetFcLcb(wordfib::kPlfLfo, fc, static_cast<uint32_t>(lfo.size()));

  fc = static_cast<uint32_t>(table_->Position());
  std::string names;
  PutU16(names, 0xFFFF);
  PutU16(names, static_cast<uint16_t>(used.size()));
  PutU16(names, 0);
  for (size_t i = 0; i < used.size(); ++i) PutU16(names, 0);
  Put(table_, names);
  SetFcLcb(wordfib::kSttbListNames, fc, static_cast<uint32_t>(names.size()));
}

std::string TWordDocWriter::BuildLevel(const TAutoList& list, int32_t l) {
  const TListLevel& level = list.Levels[static_cast<size_t>(l)];
  std::string lvlf(28, '\0');
  SetU32(lvlf, 0, static_cast<uint32_t>(level.StartValue));
  lvlf[4] = static_cast<char>(level.NumberFormat);
  // The options are crossed with the bits: LevelOption2 sets 4 and LevelOption1 sets 8. A setting
  // of 2 with only LevelOption1 on gives 10.
  lvlf[5] = static_cast<char>((level.LevelSetting & 3) | (level.LevelOption2 ? 4 : 0) | (level.LevelOption1 ? 8 : 0));
  const std::u16string text = level.Text.substr(0, std::min<size_t>(level.Text.size(), 255));
  const std::u16string numbers = BuildLevelNumbers(text);
  for (size_t i = 0; i < numbers.size() && i < 9; ++i) lvlf[6 + i] = static_cast<char>(numbers[i]);
  lvlf[15] = static_cast<char>(level.Follow);
  // The paragraph list without its tabs, then the level's tabs as additions.
  TParFormat pars = level.ParFormat;
  pars[paTabs] = kMixed;
  pars[paStyle] = kMixed;
  pars[paList] = kMixed;
  pars[paListLevel] = kMixed;
  pars[paTableNesting] = kMixed;
  std::string papx = BuildPapx(pars, true, -1);
  const TTabTable* tabs = level.ParFormat[paTabs] >= 0 ? TabManager().Table(level.ParFormat[paTabs]) : nullptr;
  if (tabs && tabs->Count() > 0) {
    // The level's paragraph list holds at most 255 bytes: as many stops as fit whole (the
    // modifier's id, length, deletions and count take 5 bytes, each stop 3).
    const int32_t room = std::max<int32_t>(0, (255 - static_cast<int32_t>(papx.size()) - 5) / 3);
    // 63 stops make a length of 2 + 3 * 63 = 191, which fits its single byte. With 200 bytes
    // already used, room is (255 - 200 - 5) / 3 = 16 stops, and the list ends at 253 bytes.
    const int32_t n = std::min({tabs->Count(), 63, room});
    PutU16(papx, 0xC615);
    papx.push_back(static_cast<char>(2 + 3 * n));
    papx.push_back(0);
    papx.push_back(static_cast<char>(n));
    // All positions come first and all kinds after them, hence two loops over the same stops.
    for (int32_t i = 0; i < n; ++i) PutU16(papx, static_cast<uint16_t>(UnpackTabStop((*tabs)[i]).Position));
    for (int32_t i = 0; i < n; ++i) {
      const TTabStop stop = UnpackTabStop((*tabs)[i]);
      papx.push_back(static_cast<char>((stop.Kind & 7) | (stop.Leader & 7) << 3));
    }
  }
  std::string chpx = BuildChpx(level.CharFormat, false);
  const auto bullet = bulletLevels_.find({&list, l});
  // Both modifiers are written for every level: the picture's number, then whether it applies.
  // Number 0 is a valid picture, so only the second value tells it from no picture.
  PutU16(chpx, 0x6887);
  PutU32(chpx, bullet == bulletLevels_.end() ? 0u : static_cast<uint32_t>(bullet->second));
  PutU16(chpx, 0x4888);
  PutU16(chpx, bullet == bulletLevels_.end() ? 0 : 1);
  // The character size is stored before the paragraph size, yet the paragraph list is written
  // first. Sizes and contents are cut at the same 255 bytes, so a reader stays in step.
  lvlf[24] = static_cast<char>(std::min<size_t>(chpx.size(), 255));
  lvlf[25] = static_cast<char>(std::min<size_t>(papx.size(), 255));
  std::string out = lvlf;
  out += papx.substr(0, 255);
  out += chpx.substr(0, 255);
  PutU16(out, static_cast<uint16_t>(text.size()));
  for (char16_t c : text) PutU16(out, c);
  return out;
}

void TWordDocWriter::WriteClx() {
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string clx;
  clx.push_back(2);
  // One piece covers the whole text. The size counts two character positions of 4 bytes and one
  // 8-byte piece entry, 16 in all.
  PutU32(clx, 12 * 2 - 8);
  PutU32(clx, 0);
  PutU32(clx, totalCps_);
  PutU16(clx, 0);
  // Both values point to byte 1536 of the main stream. For 8-bit text the format wants the offset
  // doubled and bit 30 set, which gives 0x40000C00.
  PutU32(clx, unicode_ ? 1536u : (1536u * 2) | 0x40000000u);
  PutU16(clx, 0);
  Put(table_, clx);
  SetFcLcb(wordfib::kClx, fc, static_cast<uint32_t>(clx.size()));
}

void TWordDocWriter::WriteDop() {
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string dop(kDopSize, '\0');
  // These settings exist once per document in the file, so the first section supplies them.
  // Without sections they stay zero from the fill above.
  const TSection* first = doc_.SectionCount() > 0 ? doc_.SectionAt(0) : nullptr;
  if (first) {
    const TNoteSettings& fn = first->FootnoteSettings;
    dop[0] = static_cast<char>((first->PageSetup.OddEvenHeaders ? 1 : 0) | (fn.Position & 3) << 5);
    // The start number sits above two bits of numbering mode: starting at 1 with mode 0 is stored
    // as 4.
    SetU16(dop, 0x02, static_cast<uint16_t>(fn.StartNumber << 2 | (fn.Numbering & 3)));
    dop[6] = static_cast<char>(first->PageSetup.MirrorMargins ? 0x20 : 0);
    const TNoteSettings& en = first->EndnoteSettings;
    SetU16(dop, 0x34, static_cast<uint16_t>(en.StartNumber << 2 | (en.Numbering & 3)));
    SetU16(dop, 0x36, static_cast<uint16_t>(en.Position & 3));
    SetU16(dop, 0x1EC, static_cast<uint16_t>(fn.NumberFormat));
    SetU16(dop, 0x1EE, static_cast<uint16_t>(en.NumberFormat));
  }
  dop[5] = static_cast<char>((doc_.AutoHyphenate ? 0x10 : 0) | (doc_.HyphenateCaps ? 0x08 : 0));
  SetU16(dop, 0x0A, static_cast<uint16_t>(doc_.DefaultTabWidth));
  SetU16(dop, 0x0E, static_cast<uint16_t>(doc_.HyphenationZone));
  SetU16(dop, 0x10, static_cast<uint16_t>(doc_.HyphenationLimit));
  SetU16(dop, 0x12, static_cast<uint16_t>(doc_.DefaultLanguage));
  SetU32(dop, 0x14, DttmFromDateTime(doc_.Properties.CreationTime));
  SetU32(dop, 0x18, DttmFromDateTime(doc_.Properties.RevisionTime));
  SetU32(dop, 0x1C, DttmFromDateTime(doc_.Properties.PrintTime));
  // The percentage occupies bits 3 to 11, so it is limited to 511. 100 percent becomes 0x0320, and
  // the page width mode makes it 0x2320.
  uint16_t zoom = static_cast<uint16_t>((std::clamp(doc_.Zoom, 0, 511) << 3) & 0x0FFF);
  if (doc_.ZoomMode == zmPageWidth)
    zoom |= 0x2000;
  else if (doc_.ZoomMode == zmTextWidth)
    zoom |= 0x3000;
  else if (doc_.ZoomMode > zmTextWidth)
    zoom |= 0x1000;
  SetU16(dop, 0x52, zoom);
  SetU16(dop, 0x19A, 0x0012);
  Put(table_, dop);
  SetFcLcb(wordfib::kDop, fc, static_cast<uint32_t>(dop.size()));
}

void TWordDocWriter::WriteSummary() {
  const TDocProps& props = doc_.Properties;
  // A last author equal to the author is written as an empty string, both in this table and in the
  // property set.
  const bool sameAuthor = props.LastAuthor == props.Author;
  const std::u16string author = SystemToWide(props.Author);
  const std::u16string lastAuthor = sameAuthor ? std::u16string() : SystemToWide(props.LastAuthor);
  // The position in the array decides the meaning, so unused places are written as empty strings.
  // The count of 18 written below must equal the array's size.
  const std::u16string* strings[18] = {};
  strings[2] = &props.Title;
  strings[3] = &props.Subject;
  strings[4] = &props.Keywords;
  strings[5] = &props.Comments;
  strings[6] = &author;
  strings[7] = &lastAuthor;
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string sttb;
  PutU16(sttb, 0xFFFF);
  PutU16(sttb, 18);
  PutU16(sttb, 0);
  for (const std::u16string* s : strings) {
    const size_t n = s ? std::min<size_t>(s->size(), 256) : 0;
    PutU16(sttb, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) PutU16(sttb, (*s)[i]);
  }
  Put(table_, sttb);
  SetFcLcb(wordfib::kSttbfAssoc, fc, static_cast<uint32_t>(sttb.size()));

  // These ids are not the positions used above: the author is 6 there and 4 here, the keywords 4
  // there and 5 here.
  std::vector<TPropertyString> set = {
      {2, WideToUtf8(props.Title)},
      {3, WideToUtf8(props.Subject)},
      {4, WideToUtf8(author)},
      {5, WideToUtf8(props.Keywords)},
      {6, WideToUtf8(props.Comments)},
      {18, kWordWriterApplication},
      {8, WideToUtf8(lastAuthor)},
  };
  // A set that cannot be made is left out quietly.
  (void)WriteSummaryInformation(cfb_, set);
}

void TWordDocWriter::WriteFib() {
  SetU16(fib_, 0x00, 0xA5EC);
  SetU16(fib_, 0x02, 193);
  SetU16(fib_, 0x06, 1033);
  // 0x0200 tells readers that the tables are in the stream named 1Table, so it has to agree with
  // the name used in Run.
  SetU16(fib_, wordfib::kFlags, static_cast<uint16_t>(0x1200 | (hasPicture_ ? 0x0008 : 0)));
  SetU16(fib_, 0x0C, 101);
  SetU32(fib_, 0x18, kFcMin);
  SetU32(fib_, wordfib::kFcMac, fcMac_);
  // Counts the 16-bit values from 0x22, which end at 0x3E, where the next count stands. The 22
  // values of 32 bits from 0x40 likewise end at 0x98.
  SetU16(fib_, 0x20, 14);
  SetU16(fib_, 0x3E, 22);
  SetU32(fib_, wordfib::kCcpText, ccpText_);
  SetU32(fib_, wordfib::kCcpFtn, ccpFtn_);
  SetU32(fib_, wordfib::kCcpHdd, ccpHdd_);
  SetU32(fib_, wordfib::kCcpEdn, ccpEdn_);
  SetU16(fib_, 0x98, 164);
  SetU16(fib_, 0x3FA, 2);
  SetU16(fib_, 0x3FC, 217);
  SetU16(fib_, 0x5BA, 2);
  SetU16(fib_, 0x5BC, 0x010C);
  // The size is taken before the stream may be enlarged below, so the filler is not counted.
  SetU32(fib_, wordfib::kCbMac, static_cast<uint32_t>(main_->Size()));
  // Replaces the first bytes of the stream, the area the text must have left free. Nothing set in
  // the FIB after this call would reach the file.
  if (main_->WriteAt(0, fib_.data(), fib_.size()) != TStorageError::None)
    throw Exception("The FIB cannot be written.");
  // Readers expect the main stream outside the small-stream area, as Word itself keeps it.
  if (main_->Size() < kCfbMiniStreamCutoff && main_->SetSize(kCfbMiniStreamCutoff) != TStorageError::None)
    throw Exception("The main stream cannot be written.");
}

void TWordDocWriter::Run() {
  main_ = cfb_.CreateStream("WordDocument");
  table_ = cfb_.CreateStream("1Table");
  if (!main_ || !table_) throw Exception("The streams cannot be made.");
  fib_.assign(kFibSize, '\0');
  // Lets ListNumberOf answer by handle; it has to be filled before the text is written.
  for (int32_t i = 0; i < doc_.Lists.Count(); ++i) {
    const auto* list = static_cast<const TAutoList*>(doc_.Lists.Get(i));
    if (list && ListNumberAt(i) > 0) listNumbers_[static_cast<int32_t>(list->Handle())] = ListNumberAt(i);
  }
  NumberFonts();
  NumberStyles();
  CollectPictureBullets();
  AddSpecialBookmarks();
  // Needs the style numbers and resolved formats from NumberStyles.
  WriteStyles();
  WriteText();
  // From here to WriteClx the tables depend on what WriteText recorded, such as the lengths of the
  // text parts, the note and field positions and the character width.
  WriteNotes();
  WriteBookmarks();
  WriteFieldTables();
  WriteLists();
  WriteClx();
  WriteFonts();
  WriteDop();
  WriteSummary();
  WriteFib();
}

bool TWordDocWriter::Commit() {
  // In pieces of the output buffer's size, so that the buffer never grows to a stream's size.
  return cfb_.Commit([this](const uint8_t* data, size_t n) {
    while (n > 0) {
      const size_t part = std::min<size_t>(n, static_cast<size_t>(kOutputBufferSize));
      WriteOutputBytes(ctx_, data, static_cast<int32_t>(part));
      data += part;
      n -= part;
    }
    return true;
  });
}

}  // namespace wordout

// Returns 0 on success and 2 for every failure; no exception leaves this function. When the target
// is memory, the final flush is left out.
int32_t WriteWordDoc(TWriteContext& context) {
  try {
    wordout::TWordDocWriter writer(context);
    writer.Run();
    if (!writer.Commit()) return 2;
    if (!context.ToMemory()) FlushOutputBuffer(context);
    return 0;
  } catch (...) {
    return 2;
  }
}

void InstallWordWriter() {
  SetDocWriter(1, &WriteWordDoc);
}

}  // namespace qv
