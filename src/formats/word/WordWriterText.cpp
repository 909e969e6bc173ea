// The Word binary writer's text: the characters of every story with their character and
// paragraph runs (FKP pages and bin tables), the field, bookmark and note marks, table rows,
// sections and pictures.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "document/model/DocPictures.h"
#include "document/model/TabManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "formats/rtf/Writer.h"
#include "formats/word/Md4.h"
#include "formats/word/WordWriter.h"
#include "formats/word/WordWriterState.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/ConstTables.h"

namespace qv {
namespace wordout {

namespace {

void Sprm8(std::string& s, uint16_t op, int32_t v) {
  PutU16(s, op);
  s.push_back(static_cast<char>(v & 0xFF));
}
void Sprm16(std::string& s, uint16_t op, int32_t v) {
  PutU16(s, op);
  PutU16(s, static_cast<uint32_t>(v) & 0xFFFF);
}
void Sprm32(std::string& s, uint16_t op, uint32_t v) {
  PutU16(s, op);
  PutU32(s, v);
}
// A SHD: automatic foreground, the background, pattern 0.
void PutShd(std::string& s, int32_t back) {
  PutU32(s, 0xFF000000u);
  PutU32(s, static_cast<uint32_t>(back));
  PutU16(s, 0);
}

// The largest property list kept in an FKP; longer ones go to the data stream.
constexpr size_t kHugePapx = 481;
// The cells whose exact shading one modifier carries (10 bytes each, a one-byte length).
constexpr int32_t kMaxExactShadings = 25;

}  // namespace

TWordDocWriter::TWordDocWriter(TWriteContext& context) : ctx_(context), doc_(context.Doc) {}

// ---- FKP pages ----

void TFkpBuilder::Add(uint32_t from, uint32_t to, const std::string& list) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int32_t offset = 0;
    bool found = list.empty();
    for (const auto& [bytes, byte] : Stored)
      if (bytes == list) {
        offset = byte * 2;
        found = true;
        break;
      }
    const auto runs = static_cast<int32_t>(Offsets.size());
    const int32_t header = 4 * (runs + 2) + EntrySize() * (runs + 1);
    int32_t store = Free;
    size_t size = 0;
    if (!found) {
      size = Paragraphs ? 2 + (list.size() + 1) / 2 * 2 : list.size() + 1;
      store = (Free - static_cast<int32_t>(size)) & ~1;
    }
    if (header > store || (!Paragraphs && list.size() > 255) || (Paragraphs && list.size() > 2 * 255)) {
      if (runs == 0 || attempt == 1) throw Exception("A property list does not fit a page.");
      Finish();
      Reset();
      continue;
    }
    if (!found) {
      if (Paragraphs) {
        Page[static_cast<size_t>(store)] = 0;
        Page[static_cast<size_t>(store) + 1] = static_cast<uint8_t>((list.size() + 1) / 2);
        std::memcpy(Page.data() + store + 2, list.data(), list.size());
      } else {
        Page[static_cast<size_t>(store)] = static_cast<uint8_t>(list.size());
        std::memcpy(Page.data() + store + 1, list.data(), list.size());
      }
      Free = store;
      offset = store;
      Stored.emplace_back(list, static_cast<uint8_t>(store / 2));
    }
    if (Fcs.empty()) Fcs.push_back(from);
    Fcs.push_back(to);
    Offsets.push_back(static_cast<uint8_t>(offset / 2));
    return;
  }
}

void TFkpBuilder::Finish() {
  if (Offsets.empty()) return;
  size_t at = 0;
  for (uint32_t fc : Fcs) {
    Page[at] = static_cast<uint8_t>(fc);
    Page[at + 1] = static_cast<uint8_t>(fc >> 8);
    Page[at + 2] = static_cast<uint8_t>(fc >> 16);
    Page[at + 3] = static_cast<uint8_t>(fc >> 24);
    at += 4;
  }
  for (uint8_t offset : Offsets) {
    Page[at] = offset;
    at += static_cast<size_t>(EntrySize());
  }
  Page[511] = static_cast<uint8_t>(Offsets.size());
  Done.push_back(Page);
  DoneFcs.emplace_back(Fcs.front(), Fcs.back());
  Reset();
}

std::pair<uint32_t, uint32_t> TWordDocWriter::WriteFkps(TFkpBuilder& builder) {
  builder.Finish();
  if (builder.Done.empty()) return {0, 0};
  PadTo(main_, 512);
  std::vector<uint32_t> pages;
  for (const auto& page : builder.Done) {
    pages.push_back(static_cast<uint32_t>(main_->Position() / 512));
    Put(main_, std::string(reinterpret_cast<const char*>(page.data()), page.size()));
  }
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string bte;
  PutU32(bte, builder.DoneFcs.front().first);
  for (const auto& fcs : builder.DoneFcs) PutU32(bte, fcs.second);
  for (uint32_t pn : pages) PutU32(bte, pn);
  Put(table_, bte);
  return {fc, static_cast<uint32_t>(bte.size())};
}

std::pair<uint32_t, uint32_t> TWordDocWriter::WriteLvc() {
  PadTo(main_, 512);
  const auto pn = static_cast<uint32_t>(main_->Position() / 512);
  std::string page(512, '\0');
  SetU32(page, 0, kFcMin);
  SetU32(page, 4, fcMac_);
  page[8] = static_cast<char>(0xFE);
  page[508] = 2;
  page[509] = 1;
  page[510] = 1;
  page[511] = 1;
  Put(main_, page);
  const auto fc = static_cast<uint32_t>(table_->Position());
  std::string bte;
  PutU32(bte, kFcMin);
  PutU32(bte, fcMac_);
  PutU32(bte, pn);
  Put(table_, bte);
  return {fc, static_cast<uint32_t>(bte.size())};
}

// ---- Property lists ----

std::string TWordDocWriter::BuildChpx(const TCharFormat& f, bool noteMode) {
  std::string s;
  if (noteMode) Sprm16(s, 0x4A30, noteEndnote_ ? 12 : 11);
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const int32_t v = f[static_cast<size_t>(a)];
    if (v == kMixed) continue;
    switch (a) {
      case caFont:
        Sprm16(s, 0x4A4F, FontNumber(v));
        Sprm16(s, 0x4A51, FontNumber(v));
        break;
      case caSize: Sprm16(s, 0x4A43, v); break;
      case caBold: Sprm8(s, 0x0835, v); break;
      case caItalic: Sprm8(s, 0x0836, v); break;
      case caStrike: Sprm8(s, 0x0837, v); break;
      case caDoubleStrike: Sprm8(s, 0x2A53, v); break;
      case caUnderline: Sprm8(s, 0x2A3E, v); break;
      case caUnderlineColor: Sprm32(s, 0x6877, static_cast<uint32_t>(v)); break;
      case caSmallCaps: Sprm8(s, 0x083A, v); break;
      case caAllCaps: Sprm8(s, 0x083B, v); break;
      case caShadow: Sprm8(s, 0x0839, v); break;
      case caOutline: Sprm8(s, 0x0838, v); break;
      case caEmboss: Sprm8(s, 0x0858, v); break;
      case caEngrave: Sprm8(s, 0x0854, v); break;
      case caColor:
        Sprm8(s, 0x2A42, NearestBasicColorIndex(static_cast<TColorRef>(v), kNoExclusion));
        Sprm32(s, 0x6870, static_cast<uint32_t>(v));
        break;
      case caHighlight: {
        const int ico = NearestBasicColorIndex(static_cast<TColorRef>(v), 0x00FFFFFFu);
        if (WordColorIndex[static_cast<size_t>(ico)] == static_cast<TColorRef>(v)) {
          Sprm8(s, 0x2A0C, ico);
        } else {
          PutU16(s, 0xCA71);
          s.push_back(10);
          PutShd(s, v);
        }
        break;
      }
      case caScript: Sprm8(s, 0x2A48, v); break;
      case caHorzScale: Sprm16(s, 0x4852, v); break;
      case caSpacing: Sprm16(s, 0x8840, v); break;
      case caVertOffset: Sprm16(s, 0x4845, 2 * v); break;
      case caKerning: Sprm16(s, 0x484B, v); break;
      case caLanguage:
        Sprm16(s, 0x486D, v);
        Sprm16(s, 0x4873, v);
        break;
      default: break;  // the character style is not written
    }
  }
  return s;
}

std::string TWordDocWriter::TabOperand(const TParFormat& format, bool styleMode, int32_t styleIndex) {
  const int32_t ownIndex = format[paTabs];
  const TTabTable* own = ownIndex >= 0 ? TabManager().Table(ownIndex) : nullptr;
  std::vector<int32_t> dels;
  std::vector<uint32_t> adds;
  const bool validStyle = styleIndex >= 0 && static_cast<size_t>(styleIndex) < stylePars_.size();
  if (styleMode) {
    if (!own) return std::string();
    if (validStyle && doc_.Styles)
      for (int32_t a : doc_.Styles->AncestorChain(styleIndex)) {
        if (a < 0 || static_cast<size_t>(a) >= stylePars_.size()) continue;
        const int32_t t = stylePars_[static_cast<size_t>(a)][paTabs];
        const TTabTable* table = t >= 0 ? TabManager().Table(t) : nullptr;
        if (!table) continue;
        for (uint32_t stop : table->Stops()) {
          const int32_t pos = TabStopPosition(stop);
          if (std::find(dels.begin(), dels.end(), pos) == dels.end()) dels.push_back(pos);
        }
      }
    adds = own->Stops();
  } else {
    const int32_t t = validStyle ? stylePars_[static_cast<size_t>(styleIndex)][paTabs] : -1;
    const TTabTable* style = t >= 0 ? TabManager().Table(t) : nullptr;
    if (!own && !style) return std::string();
    if (style)
      for (uint32_t stop : style->Stops())
        if (!own || !own->HasPosition(TabStopPosition(stop))) dels.push_back(TabStopPosition(stop));
    if (own)
      for (uint32_t stop : own->Stops())
        if (!style || !style->HasPosition(TabStopPosition(stop))) adds.push_back(stop);
  }
  // cb counts the bytes after it and is at most 255.
  if (dels.size() > 127) dels.resize(127);
  const size_t room = 255 - 1 - 2 * dels.size() - 1;
  if (adds.size() > room / 3) adds.resize(room / 3);
  std::string s;
  s.push_back(static_cast<char>(1 + 2 * dels.size() + 1 + 3 * adds.size()));
  s.push_back(static_cast<char>(dels.size()));
  for (int32_t pos : dels) PutU16(s, static_cast<uint32_t>(pos));
  s.push_back(static_cast<char>(adds.size()));
  for (uint32_t stop : adds) PutU16(s, static_cast<uint32_t>(TabStopPosition(stop)));
  for (uint32_t stop : adds) {
    const TTabStop t = UnpackTabStop(stop);
    s.push_back(static_cast<char>((t.Kind & 7) | (t.Leader & 7) << 3));
  }
  return s;
}

std::string TWordDocWriter::BuildPapx(const TParFormat& f, bool styleMode, int32_t styleIndex) {
  std::string s;
  auto set = [&](int32_t a) { return f[static_cast<size_t>(a)] != kMixed; };
  auto v = [&](int32_t a) { return f[static_cast<size_t>(a)]; };
  if (!styleMode && set(paStyle)) PutU16(s, static_cast<uint32_t>(StyleNumber(v(paStyle))));
  if (set(paListLevel)) Sprm8(s, 0x260A, v(paListLevel));
  if (set(paList) && v(paList) != 0) Sprm16(s, 0x460B, ListNumberOf(v(paList)));
  if (set(paFirstIndent)) {
    Sprm16(s, 0x8411, v(paFirstIndent));
    Sprm16(s, 0x8460, v(paFirstIndent));
  }
  if (set(paLeftIndent)) {
    Sprm16(s, 0x840F, v(paLeftIndent));
    Sprm16(s, 0x845E, v(paLeftIndent));
  }
  if (set(paLineSpacing) || set(paMultiple)) {
    PutU16(s, 0x6412);
    PutU16(s, static_cast<uint32_t>(set(paLineSpacing) ? v(paLineSpacing) : 240) & 0xFFFF);
    PutU16(s, static_cast<uint32_t>(set(paMultiple) ? v(paMultiple) : 1) & 0xFFFF);
  }
  if (set(paRightIndent)) {
    Sprm16(s, 0x840E, v(paRightIndent));
    Sprm16(s, 0x845D, v(paRightIndent));
  }
  if (set(paAlignment)) {
    Sprm8(s, 0x2403, v(paAlignment));
    Sprm8(s, 0x2461, v(paAlignment));
  }
  if (set(paKeepNext)) Sprm8(s, 0x2406, v(paKeepNext));
  if (set(paKeepTogether)) Sprm8(s, 0x2405, v(paKeepTogether));
  if (set(paPageBreakBefore)) Sprm8(s, 0x2407, v(paPageBreakBefore));
  if (set(paWidowControl)) Sprm8(s, 0x2431, v(paWidowControl));
  if (set(paNoHyphenate)) Sprm8(s, 0x242A, v(paNoHyphenate));
  for (int32_t a : {paSpaceBefore, paSpaceAfter}) {
    if (!set(a)) continue;
    const bool automatic = v(a) == -20;
    Sprm16(s, a == paSpaceBefore ? 0xA413 : 0xA414, automatic ? 280 : v(a));
    Sprm8(s, a == paSpaceBefore ? 0x245B : 0x245C, automatic ? 1 : 0);
  }
  if (set(paNoSpaceSameStyle)) Sprm8(s, 0x246D, v(paNoSpaceSameStyle));
  if (set(paOutlineLevel)) {
    const int32_t style = styleMode ? styleIndex : (set(paStyle) ? v(paStyle) : styleIndex);
    const bool heading = doc_.Styles && style >= 0 && style < doc_.Styles->Count() && (*doc_.Styles)[style].IsHeading();
    if (!heading) Sprm8(s, 0x2640, v(paOutlineLevel));
  }
  if (set(paTabs)) {
    const std::string operand =
        TabOperand(f, styleMode, styleMode ? styleIndex : (set(paStyle) ? v(paStyle) : styleIndex));
    if (!operand.empty()) {
      PutU16(s, 0xC60D);
      s += operand;
    }
  }
  // Only paragraphs inside a table carry the in-table property: other readers take it as a
  // table paragraph whatever its value.
  if (set(paTableNesting) && ctx_.TablesAsTables && v(paTableNesting) > 0) Sprm8(s, 0x2416, 1);
  return s;
}

// ---- Text ----

bool TWordDocWriter::TextNeedsUnicode() {
  for (int32_t p = 0; p < doc_.ParCount(); ++p) {
    const TPar& par = *doc_.Par(p);
    const uint8_t* t = par.Text.Data();
    const int32_t n = par.Text.Count();
    int32_t font = doc_.DefaultCharFormat[caFont];
    uint32_t cp = FontCodePage(font);
    for (int32_t i = 0; i < n;) {
      if (t[i] != 0) {
        if (t[i] >= 128 && (cp != 1252 || t[i] == 128)) return true;
        ++i;
        continue;
      }
      if (i + kTagSize > n) break;
      const uint8_t code = t[i + 1];
      const uint32_t value = TagValue(t + i);
      if (code == caFont) {
        font = static_cast<int32_t>(value);
        cp = FontCodePage(font);
      } else if (code == tcSpecial && (value == pcEnSpace || value == pcEmSpace || value == pcQuarterEmSpace)) {
        return true;
      } else if (code == tcUtf16) {
        return true;
      }
      i += kTagSize;
    }
  }
  for (int32_t i = 0; i < doc_.Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc_.Fields.Get(i));
    if (field && field->EntryType == etField)
      for (char16_t c : field->Instruction)
        if (c > 127) return true;
  }
  return false;
}

void TWordDocWriter::FlushText() {
  Put(main_, textBuffer_);
  textBuffer_.clear();
}

void TWordDocWriter::EmitChar(char16_t c) {
  if (textBuffer_.size() + 2 > 65536) FlushText();
  if (unicode_) {
    PutU16(textBuffer_, c);
    fcMac_ += 2;
  } else {
    textBuffer_.push_back(static_cast<char>(c & 0xFF));
    fcMac_ += 1;
  }
}

void TWordDocWriter::EmitBytes(const uint8_t* bytes, int32_t n) {
  if (n <= 0) return;
  if (unicode_) {
    EmitWide(AnsiToWideInCodePage(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)),
                                  static_cast<uint32_t>(codePage_)));
    return;
  }
  if (textBuffer_.size() + static_cast<size_t>(n) > 65536) FlushText();
  textBuffer_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  fcMac_ += static_cast<uint32_t>(n);
}

void TWordDocWriter::EmitWide(const std::u16string& text) {
  for (char16_t c : text) EmitChar(c);
}

void TWordDocWriter::EnterStyle(int32_t index) {
  styleIndex_ = index;
  if (index >= 0 && static_cast<size_t>(index) < styleChars_.size()) {
    styleChar_ = styleChars_[static_cast<size_t>(index)];
    stylePar_ = stylePars_[static_cast<size_t>(index)];
  } else {
    styleChar_ = DefaultCharFormat();
    stylePar_ = DefaultParFormat();
  }
}

void TWordDocWriter::CloseRun() {
  if (fcMac_ <= runStart_) return;
  TCharFormat reduced = cur_;
  ClearCharFormatDefaults(reduced, styleChar_);
  AddChpxRun(runStart_, fcMac_, BuildChpx(reduced, noteMode_));
  runStart_ = fcMac_;
}

void TWordDocWriter::OwnRun(char16_t c, const std::string& extra) {
  CloseRun();
  EmitChar(c);
  TCharFormat reduced = cur_;
  ClearCharFormatDefaults(reduced, styleChar_);
  std::string list = BuildChpx(reduced, noteMode_) + extra;
  Sprm8(list, 0x0855, 1);
  AddChpxRun(runStart_, fcMac_, list);
  runStart_ = fcMac_;
}

void TWordDocWriter::AddPapxRun(uint32_t to, const std::string& list) {
  if (to <= papxStart_) return;
  papx_.Add(papxStart_, to, list);
  papxStart_ = to;
}

std::string TWordDocWriter::MoveHugePapx(const std::string& list) {
  if (list.size() < kHugePapx) return list;
  const std::string body = list.substr(2);
  uint32_t offset = 0;
  bool found = false;
  for (const auto& [bytes, at] : hugeLists_)
    if (bytes == body) {
      offset = at;
      found = true;
      break;
    }
  if (!found) {
    TWritableStream* data = Data();
    offset = static_cast<uint32_t>(data->Position());
    std::string block;
    PutU16(block, static_cast<uint32_t>(body.size()));
    block += body;
    Put(data, block);
    hugeLists_.emplace_back(body, offset);
  }
  std::string out = list.substr(0, 2);
  Sprm32(out, 0x6646, offset);
  return out;
}

std::string TWordDocWriter::ParagraphList(int32_t p) {
  const TPar& par = *doc_.Par(p);
  TParFormat format = par.Format;
  const int32_t style = format[paStyle];
  const bool hasList = format[paList] != 0 && format[paList] != kMixed;
  if (hasList && format[paFirstIndent] != kMixed && format[paFirstIndent] < 0 && format[paLeftIndent] != kMixed &&
      format[paLeftIndent] > 0) {
    const int32_t left = format[paLeftIndent];
    const TTabTable* table = format[paTabs] >= 0 ? TabManager().Table(format[paTabs]) : nullptr;
    if (!table || !table->HasPosition(left)) {
      TTabTable copy;
      if (table) copy.AssignFrom(*table);
      copy.Add(PackTabStop(left, 6, 0));
      copy.Sort();
      format[paTabs] = TabManager().Intern(copy);
    }
  }
  const TParFormat full = format;
  const TParFormat& stylePars = style >= 0 && static_cast<size_t>(style) < stylePars_.size()
                                    ? stylePars_[static_cast<size_t>(style)]
                                    : DefaultParFormat();
  ClearParFormatDefaults(format, stylePars);
  if (hasList) {
    if (const auto* list = HandleTo<TAutoList>(static_cast<uint32_t>(full[paList]))) {
      const int32_t level = std::clamp(full[paListLevel] == kMixed ? 0 : full[paListLevel], 0, kListLevelCount - 1);
      const TParFormat& levelFormat = list->Levels[static_cast<size_t>(level)].ParFormat;
      for (size_t a = 0; a < levelFormat.size(); ++a)
        if (levelFormat[a] != kMixed) format[a] = full[a];
    }
  }
  format[paStyle] = style;
  std::string out = BuildPapx(format, false, style);
  if (out.size() < 2) {
    out.clear();
    PutU16(out, 0);
  }
  if (ctx_.TablesAsTables && par.Length() > 0 && par.Codes.Data()[par.Length() - 1] == pcRowEnd)
    WriteRowProps(p, out);
  return out;
}

void TWordDocWriter::FinishParagraph(int32_t p, int32_t trailing) {
  const std::string list = MoveHugePapx(ParagraphList(p));
  AddPapxRun(fcMac_ - static_cast<uint32_t>(trailing) * CharBytes(), list);
  if (trailing > 0 && p == doc_.MainLastParagraph()) {
    CloseRun();
    EmitChar(13);
    AddPapxRun(fcMac_, list);
    CloseRun();
  }
}

void TWordDocWriter::WriteParagraphEnd(int32_t p) {
  if (p < 0 || p >= doc_.ParCount()) return;
  CloseRun();
  EmitChar(13);
  AddPapxRun(fcMac_, MoveHugePapx(ParagraphList(p)));
  TCharFormat mark = CharFormatAt(doc_, TDocPos{p, doc_.ParLength(p)});
  const int32_t style = doc_.Par(p)->Format[paStyle];
  ClearCharFormatDefaults(mark, style >= 0 && static_cast<size_t>(style) < styleChars_.size()
                                    ? styleChars_[static_cast<size_t>(style)]
                                    : DefaultCharFormat());
  AddChpxRun(runStart_, fcMac_, BuildChpx(mark, false));
  runStart_ = fcMac_;
}

void TWordDocWriter::WriteSpecials() {
  if (specialsWritten_) return;
  specialsWritten_ = true;
  if (!bulletBookmark_ && specials_.empty()) return;
  CloseRun();
  if (bulletBookmark_) {
    const size_t index = bookmarks_.size();
    bookmarks_.push_back({u"_PictureBullets", Cp(), -1});
    for (TDocObject* object : pictureBullets_) WritePicture(object, true);
    bookmarks_[index].EndIndex = static_cast<int32_t>(bookmarkEnds_.size());
    bookmarkEnds_.push_back(Cp());
  }
  for (const std::string& name : specials_) {
    bookmarks_.push_back({Utf8ToWide(name), Cp(), static_cast<int32_t>(bookmarkEnds_.size())});
    bookmarkEnds_.push_back(Cp());
  }
}

void TWordDocWriter::WriteParagraph(int32_t p, int32_t from, int32_t to) {
  TPar& par = *doc_.Par(p);
  par.Normalize();
  const uint8_t* text = par.Text.Data();
  const int32_t n = par.Text.Count();
  const int32_t length = par.Length();
  const bool rangeEnd = story_ == wsMainStory && !mainDone_ && p == ctx_.Options.Range.End.Par;
  const bool lastPar = story_ == wsMainStory && p == doc_.MainLastParagraph();
  TCharFormat start = doc_.DefaultCharFormat;
  int32_t i = 0;
  int32_t pos = 0;
  if (from > 0) {
    while (i < n) {
      if (text[i] != 0) {
        if (pos == from) break;
        ++pos;
        ++i;
        continue;
      }
      if (i + kTagSize > n) break;
      const uint8_t code = text[i + 1];
      if (IsAttributeTag(code)) {
        start[code] = static_cast<int32_t>(TagValue(text + i));
      } else if (code == tcFieldStart || code == tcFieldEnd) {
        if (pos == from && code == tcFieldStart) break;
      } else {
        if (pos == from) break;
        ++pos;
      }
      i += kTagSize;
    }
  }
  if (fcMac_ > runStart_ && start != cur_) CloseRun();
  cur_ = start;
  codePage_ = static_cast<int32_t>(FontCodePage(cur_[caFont]));
  // The end: behind the last written position and the field ends right after it.
  int32_t stop = n;
  {
    int32_t q = i;
    int32_t at = pos;
    while (q < n && at < to) {
      if (text[q] != 0) {
        ++q;
        ++at;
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
    while (q + kTagSize <= n && text[q] == 0 && text[q + 1] == tcFieldEnd) q += kTagSize;
    stop = std::min(q, n);
  }
  bool terminated = false;
  int32_t trailing = 0;
  while (i < stop) {
    if (text[i] != 0) {
      const int32_t run = std::max(1, std::min(TextRunLength(text + i, stop - i), stop - i));
      EmitBytes(text + i, run);
      i += run;
      pos += run;
      continue;
    }
    if (i + kTagSize > n) break;
    const uint8_t code = text[i + 1];
    const uint32_t value = TagValue(text + i);
    i += kTagSize;
    if (IsAttributeTag(code)) {
      if (cur_[code] != static_cast<int32_t>(value)) {
        CloseRun();
        cur_[code] = static_cast<int32_t>(value);
        if (code == caFont) codePage_ = static_cast<int32_t>(FontCodePage(cur_[caFont]));
      }
      continue;
    }
    const bool terminator = pos == length - 1;
    if (terminator && rangeEnd) WriteSpecials();
    switch (code) {
      case tcSpecial:
        switch (value) {
          case pcParMark: EmitChar(13); break;
          case pcColumnBreak: EmitChar(14); break;
          case pcLineBreak: EmitChar(11); break;
          case pcPageBreak: EmitChar(12); break;
          case pcTab: EmitChar(9); break;
          case pcNbSpace: EmitChar(160); break;
          case pcNbHyphen: EmitChar(30); break;
          case pcEmDash: EmitChar(unicode_ ? 0x2014 : 151); break;
          case pcEnDash: EmitChar(unicode_ ? 0x2013 : 150); break;
          case pcOptHyphen: EmitChar(31); break;
          case pcEnSpace: EmitChar(unicode_ ? 0x2002 : 32); break;
          case pcEmSpace: EmitChar(unicode_ ? 0x2003 : 32); break;
          case pcQuarterEmSpace: EmitChar(unicode_ ? 0x2005 : 32); break;
          case pcNoteMark: OwnRun(2, std::string()); break;
          default: break;
        }
        break;
      case tcUtf16: EmitChar(static_cast<char16_t>(value & 0xFFFF)); break;
      case tcSectionBreak:
        if (lastPar) {
          EmitChar(13);
        } else {
          EmitChar(12);
          if (story_ == wsMainStory && !mainDone_) sections_.emplace_back(Cp(), HandleTo<TSection>(value));
        }
        break;
      case tcCellEnd:
      case tcRowEnd: EmitChar(7); break;
      case tcFieldStart:
      case tcFieldEnd: {
        TField* field = HandleTo<TField>(value);
        const bool closes = code == tcFieldEnd && field && field->EntryType == etField &&
                            std::find(openFields_.begin(), openFields_.end(), field) != openFields_.end();
        FieldMark(code, field, p);
        if (terminated && closes) ++trailing;
        continue;
      }
      default: WritePicture(HandleTo<TDocObject>(value), false); break;
    }
    ++pos;
    if (terminator) terminated = true;
  }
  if (lastPar || rangeEnd)
    while (!openFields_.empty()) CloseField(openFields_.back());
  if (to < length) {
    if (rangeEnd) WriteSpecials();
    CloseRun();
    EmitChar(13);
  }
  FinishParagraph(p, trailing);
  ++ctx_.ParagraphsWritten;
  if (story_ == wsMainStory) ShowSaveProgress(ctx_);
}

void TWordDocWriter::FieldMark(uint8_t code, TField* field, int32_t p) {
  (void)p;
  if (!field) return;
  const bool begin = code == tcFieldStart;
  switch (field->EntryType) {
    case etBookmark:
      if (begin) {
        if (bookmarkIndex_.count(field)) return;
        bookmarkIndex_[field] = bookmarks_.size();
        bookmarks_.push_back({field->Instruction, Cp(), -1});
      } else {
        const auto it = bookmarkIndex_.find(field);
        if (it == bookmarkIndex_.end() || bookmarks_[it->second].EndIndex >= 0) return;
        bookmarks_[it->second].EndIndex = static_cast<int32_t>(bookmarkEnds_.size());
        bookmarkEnds_.push_back(Cp());
      }
      break;
    case etNoteReference: {
      const TField* text = field->NoteTextField();
      if (begin) {
        if (story_ == wsMainStory && !mainDone_ && text) {
          TNoteKind& kind = notes_[text->IsEndnote ? 1 : 0];
          kind.Refs.push_back(field);
          kind.RefCps.push_back(Cp());
          kind.Automatic.push_back(field->Automatic ? 1 : 0);
        }
        CloseRun();
        noteMode_ = true;
        noteEndnote_ = text && text->IsEndnote;
      } else {
        CloseRun();
        noteMode_ = false;
      }
      break;
    }
    case etNoteNumber:
      CloseRun();
      noteMode_ = begin;
      noteEndnote_ = story_ == wsEndnoteStory;
      break;
    case etField: {
      if (!begin) {
        CloseField(field);
        return;
      }
      const int32_t t = field->FieldCode;
      std::string vanish;
      if (t == kFieldIndexEntry) Sprm8(vanish, 0x0802, 1);
      CloseRun();
      if (t != kFieldIndexEntry)
        fieldMarks_[static_cast<size_t>(story_)].push_back({Cp() - storyStartCp_, 0x13, static_cast<uint8_t>(t)});
      OwnRun(19, vanish);
      EmitWide(u" " + field->Instruction + u" ");
      if (fcMac_ > runStart_) {
        TCharFormat reduced = cur_;
        ClearCharFormatDefaults(reduced, styleChar_);
        AddChpxRun(runStart_, fcMac_, BuildChpx(reduced, noteMode_) + vanish);
        runStart_ = fcMac_;
      }
      if (t != kFieldIndexEntry) {
        fieldMarks_[static_cast<size_t>(story_)].push_back({Cp() - storyStartCp_, 0x94, 0xFF});
        OwnRun(20, std::string());
      }
      openFields_.push_back(field);
      break;
    }
    default: break;
  }
}

void TWordDocWriter::CloseField(TField* field) {
  const auto it = std::find(openFields_.begin(), openFields_.end(), field);
  if (it == openFields_.end()) return;
  openFields_.erase(it);
  const bool entry = field->FieldCode == kFieldIndexEntry;
  CloseRun();
  // The end mark's flags: fHasSep (0x80), and fLocked (0x10) for a locked field.
  const uint8_t flags = field->Locked ? 0x90 : 0x80;
  if (!entry) fieldMarks_[static_cast<size_t>(story_)].push_back({Cp() - storyStartCp_, 0x95, flags});
  std::string vanish;
  if (entry) Sprm8(vanish, 0x0802, 1);
  OwnRun(21, vanish);
}

uint32_t TWordDocWriter::WriteRange(const TDocRange& range, int32_t story) {
  story_ = story;
  const uint32_t first = Cp();
  for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc_.ParCount(); ++p) {
    const int32_t from = p == range.Start.Par ? range.Start.Offset : 0;
    const int32_t to = p == range.End.Par ? range.End.Offset : doc_.ParLength(p);
    const int32_t style = doc_.Par(p)->Format[paStyle];
    if (style != styleIndex_) {
      CloseRun();
      EnterStyle(style);
    }
    WriteParagraph(p, from, to);
  }
  CloseRun();
  return Cp() - first;
}

void TWordDocWriter::WriteNoteStory(int kind) {
  TNoteKind& notes = notes_[kind];
  if (notes.Refs.empty()) return;
  story_ = kind == 0 ? wsFootnoteStory : wsEndnoteStory;
  storyStartCp_ = Cp();
  for (const TField* ref : notes.Refs) {
    notes.TextCps.push_back(Cp() - storyStartCp_);
    const TField* text = ref->NoteTextField();
    if (!text) continue;
    TDocRange range;
    GetFieldRange(doc_, *text, range);
    if (range.Start.Par < 0 || range.End.Par >= doc_.ParCount() || range.Start.Par > range.End.Par) continue;
    TDocRange whole{{range.Start.Par, 0, 0, 0}, {range.End.Par, doc_.ParLength(range.End.Par), 0, 0}};
    WriteRange(whole, story_);
  }
  const uint32_t end = Cp() - storyStartCp_;
  notes.TextCps.push_back(end);
  notes.TextCps.push_back(end + 3);
  WriteParagraphEnd(doc_.StoryLastParagraph(kind == 0 ? stFootnotes : stEndnotes));
  (kind == 0 ? ccpFtn_ : ccpEdn_) = Cp() - storyStartCp_;
}

void TWordDocWriter::WriteHeaderStory() {
  if ((ctx_.Options.Options & soCopy) && doc_.IsHeaderFooterEdited()) return;
  const TDocRange& r = ctx_.Options.Range;
  std::vector<TSection*> sections;
  for (int32_t s = 0; s < doc_.SectionCount(); ++s) {
    TSection* section = doc_.SectionAt(s);
    if (section && section->LastPar >= r.Start.Par && section->FirstPar <= r.End.Par) sections.push_back(section);
  }
  auto counts = [&](const TSection& section, int32_t slot) {
    const TField* field = section.HeaderFooter(slot);
    return field && (!IsEmptyParagraphField(doc_, *field) || r.Start.Par < section.FirstPar);
  };
  bool any = false;
  for (const TSection* section : sections)
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) any = any || counts(*section, slot);
  if (!any) return;
  story_ = wsHeaderStory;
  storyStartCp_ = Cp();
  hdd_.assign(7, 0);
  for (const TSection* section : sections) {
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
      if (counts(*section, slot)) {
        TDocRange range;
        GetFieldRange(doc_, *section->HeaderFooter(slot), range);
        if (range.End.Par > range.Start.Par && range.End.Offset == 0) --range.End.Par;
        if (range.Start.Par >= 0 && range.End.Par < doc_.ParCount() && range.Start.Par <= range.End.Par) {
          TDocRange whole{{range.Start.Par, 0, 0, 0}, {range.End.Par, doc_.ParLength(range.End.Par), 0, 0}};
          WriteRange(whole, wsHeaderStory);
          WriteParagraphEnd(range.End.Par);
        }
      }
      hdd_.push_back(Cp() - storyStartCp_);
    }
  }
  WriteParagraphEnd(doc_.StoryLastParagraph(stHeadersFooters));
  hdd_.push_back(Cp() - storyStartCp_);
  ccpHdd_ = Cp() - storyStartCp_;
}

void TWordDocWriter::WriteText() {
  main_->Seek(kFcMin);
  fcMac_ = runStart_ = papxStart_ = kFcMin;
  unicode_ = TextNeedsUnicode();
  cur_ = doc_.DefaultCharFormat;
  const TDocRange& r = ctx_.Options.Range;
  story_ = wsMainStory;
  storyStartCp_ = 0;
  ccpText_ = WriteRange(r, wsMainStory);
  // A range that ends in a cell completes its row.
  const int32_t last = r.End.Par;
  const TPar& lastPar = *doc_.Par(last);
  const bool endsInCell = lastPar.Length() > 0 && lastPar.Codes.Data()[lastPar.Length() - 1] == pcCellEnd;
  if (ctx_.TablesAsTables && endsInCell && !(ctx_.Options.Options & soNoParAfterTable) &&
      !CommandManager().HasFlag(cmfClipboardCopy)) {
    TDocRange row;
    GetRowRange(doc_, last, row);
    const int32_t rowEnd = row.End.Par;
    if (rowEnd > last && rowEnd < doc_.ParCount()) {
      WriteRange(TDocRange{{rowEnd, 0, 0, 0}, {rowEnd, std::min(1, doc_.ParLength(rowEnd)), 0, 0}}, wsMainStory);
      WriteParagraphEnd(doc_.MainLastParagraph());
    }
    ccpText_ = Cp();
  } else if (CommandManager().HasFlag(cmfSavingSelection) && r.End.Offset >= doc_.ParLength(last)) {
    WriteParagraphEnd(last);
    ccpText_ = Cp();
  }
  mainDone_ = true;
  const uint32_t beforeOthers = Cp();
  WriteNoteStory(0);
  WriteHeaderStory();
  WriteNoteStory(1);
  if (Cp() != beforeOthers) WriteParagraphEnd(doc_.MainLastParagraph());
  FlushText();
  totalCps_ = Cp();
  TSection* lastSection = doc_.StoryOfParagraph(last) == stMain ? doc_.SectionOfParagraph(last) : nullptr;
  sections_.emplace_back(ccpText_, lastSection);
  if (!hdd_.empty()) {
    const auto fc = static_cast<uint32_t>(table_->Position());
    std::string plc;
    for (uint32_t cp : hdd_) PutU32(plc, cp);
    Put(table_, plc);
    SetFcLcb(wordfib::kPlcfHdd, fc, static_cast<uint32_t>(plc.size()));
  }
  const auto chp = WriteFkps(chpx_);
  SetFcLcb(wordfib::kPlcfBteChpx, chp.first, chp.second);
  SetU32(fib_, wordfib::kCpnBteChp, static_cast<uint32_t>(chpx_.Done.size()));
  const auto pap = WriteFkps(papx_);
  SetFcLcb(wordfib::kPlcfBtePapx, pap.first, pap.second);
  SetU32(fib_, wordfib::kCpnBtePap, static_cast<uint32_t>(papx_.Done.size()));
  const auto lvc = WriteLvc();
  SetFcLcb(wordfib::kPlcfBteLvc, lvc.first, lvc.second);
  SetU32(fib_, wordfib::kCpnBteLvc, 1);
  WriteSections();
}

// ---- Table rows ----

void TWordDocWriter::WriteRowProps(int32_t p, std::string& out) {
  const TTableRow* row = GetRowFormat(doc_, p);
  if (!row) return;
  const TDocRange& r = ctx_.Options.Range;
  const int32_t cells = std::clamp(row->CellCount, 0, kMaxCells);
  if (cells == 0) return;
  int32_t firstCell = 0;
  int32_t lastCell = cells - 1;
  bool whole = true;
  TDocRange table;
  GetTableRange(doc_, p, table);
  const bool main = story_ == wsMainStory && !mainDone_;
  if (main) {
    TDocRange rowRange;
    GetRowRange(doc_, p, rowRange);
    if (r.Start.Par > rowRange.Start.Par && r.Start.Par <= p)
      firstCell = std::clamp(GetCellIndex(doc_, r.Start.Par), 0, cells - 1);
    if (r.End.Par < p && r.End.Par >= rowRange.Start.Par)
      lastCell = std::clamp(GetCellIndex(doc_, r.End.Par), firstCell, cells - 1);
    whole = CompareDocPos(r.Start, table.Start) <= 0 && CompareDocPos(table.End, r.End) <= 0;
  }
  const int32_t n = lastCell - firstCell + 1;
  const int32_t shift = row->CellLeft(firstCell) - row->LeftEdge;
  // The indent: the smallest left position plus first padding of the table's rows in the range.
  int32_t indent = INT32_MAX;
  for (int32_t q = std::max(table.Start.Par, 0); q <= table.End.Par && q < doc_.ParCount(); ++q) {
    const TPar& par = *doc_.Par(q);
    if (par.Length() == 0 || par.Codes.Data()[par.Length() - 1] != pcRowEnd) continue;
    if (main && (q < r.Start.Par || (q > r.End.Par && q != p))) continue;
    const TTableRow* other = GetRowFormat(doc_, q);
    if (!other) continue;
    const int32_t pad = other->Cells[0].PaddingLeft != kMixed ? other->Cells[0].PaddingLeft : other->PaddingLeft;
    indent = std::min(indent, other->LeftEdge + pad);
  }
  if (indent == INT32_MAX) indent = row->LeftEdge + row->PaddingLeft;
  auto cell = [&](int32_t i) -> const TTableCell& { return row->Cells[static_cast<size_t>(firstCell + i)]; };
  // Top, left, bottom, right.
  static constexpr int32_t kSides[4] = {bsTop, bsLeft, bsBottom, bsRight};

  Sprm8(out, 0x2417, 1);
  Sprm16(out, 0x9602, row->PaddingLeft);
  PutU16(out, 0xD608);
  PutU16(out, static_cast<uint32_t>(22 * n + 4));
  out.push_back(static_cast<char>(n));
  PutU16(out, static_cast<uint32_t>(row->LeftEdge) & 0xFFFF);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t right = cell(i).RightEdge == kMixed ? row->LeftEdge : cell(i).RightEdge - shift;
    PutU16(out, static_cast<uint32_t>(right) & 0xFFFF);
  }
  for (int32_t i = 0; i < n; ++i) {
    const TTableCell& c = cell(i);
    const uint32_t flags = (static_cast<uint32_t>(c.VerticalAlignment) & 3) << 7 | (c.IsGroupFirst() ? 1u : 0u) << 6 |
                           (c.MergeMember ? 1u : 0u) << 5;
    // TC80: the flags, the preferred width (none), then the four borders: 20 bytes.
    PutU16(out, flags);
    PutU16(out, 0);
    for (int32_t side : kSides) PutU32(out, WordBrc80(c.Borders[static_cast<size_t>(side)]));
  }
  Sprm16(out, 0x9407, row->Height);
  if (whole && row->PreferredWidth != 0) {
    PutU16(out, 0xF614);
    out.push_back(2);
    PutU16(out, static_cast<uint32_t>(row->PreferredWidth) & 0xFFFF);
  }
  if (row->KeepTogether) Sprm8(out, 0x3403, 1);
  if (row->HeaderRow) Sprm8(out, 0x3404, 1);
  Sprm16(out, 0x5400, row->RowAlignment);
  Sprm16(out, 0x548A, row->RowAlignment);
  int32_t k = -1;
  for (int32_t i = 0; i < n; ++i)
    if (cell(i).BackColor != kAutoColor) k = i;
  if (k >= 0) {
    PutU16(out, 0xD609);
    out.push_back(static_cast<char>(2 * (k + 1)));
    for (int32_t i = 0; i <= k; ++i) {
      const int32_t back = cell(i).BackColor;
      const int ico = back == kAutoColor ? 0 : NearestBasicColorIndex(static_cast<TColorRef>(back), 0x00FFFFFFu);
      PutU16(out, static_cast<uint32_t>(ico) << 5);
    }
  }
  if (row->BackColor != kAutoColor) {
    PutU16(out, 0xD660);
    out.push_back(10);
    PutShd(out, row->BackColor);
  }
  for (int32_t i = 0; i < n; ++i) {
    const TTableCell& c = cell(i);
    const std::pair<int32_t, uint8_t> paddings[4] = {
        {c.PaddingTop, 1}, {c.PaddingLeft, 2}, {c.PaddingBottom, 4}, {c.PaddingRight, 8}};
    for (const auto& [value, side] : paddings) {
      if (value == kMixed) continue;
      PutU16(out, 0xD632);
      out.push_back(6);
      out.push_back(static_cast<char>(i));
      out.push_back(static_cast<char>(i + 1));
      out.push_back(static_cast<char>(side));
      out.push_back(3);
      PutU16(out, static_cast<uint32_t>(value) & 0xFFFF);
    }
  }
  const std::pair<int32_t, uint8_t> defaults[4] = {
      {row->PaddingTop, 1}, {row->PaddingLeft, 2}, {row->PaddingBottom, 4}, {row->PaddingRight, 8}};
  for (const auto& [value, side] : defaults) {
    if (value == 0) continue;
    PutU16(out, 0xD634);
    out.push_back(6);
    out.push_back(0);
    out.push_back(1);
    out.push_back(static_cast<char>(side));
    out.push_back(3);
    PutU16(out, static_cast<uint32_t>(value) & 0xFFFF);
  }
  PutU16(out, 0xF661);
  out.push_back(3);
  PutU16(out, static_cast<uint32_t>(indent) & 0xFFFF);
  bool ownStyles = false;
  bool ownColors = false;
  for (int32_t i = 0; i < n; ++i)
    for (const TTableBorder& b : cell(i).Borders) {
      if (b.Style == 26 || b.Style == 27) ownStyles = true;
      if (b.Style != kBorderNone && b.Color != kAutoColor && IsNonBasicColor(static_cast<TColorRef>(b.Color)))
        ownColors = true;
    }
  if (ownStyles) {
    PutU16(out, 0xD662);
    out.push_back(static_cast<char>(4 * n));
    for (int32_t i = 0; i < n; ++i)
      for (int32_t side : kSides) out.push_back(static_cast<char>(cell(i).Borders[static_cast<size_t>(side)].Style));
  }
  if (ownColors) {
    static constexpr uint16_t kOps[4] = {0xD61A, 0xD61B, 0xD61C, 0xD61D};
    for (int s = 0; s < 4; ++s) {
      PutU16(out, kOps[s]);
      out.push_back(static_cast<char>(4 * n));
      for (int32_t i = 0; i < n; ++i) PutU32(out, static_cast<uint32_t>(cell(i).Borders[static_cast<size_t>(kSides[s])].Color));
    }
  }
  if (k >= 0) {
    // The operand's length is one byte: 25 shadings at most (the cells behind keep the basic
    // colour of the old form above).
    const int32_t shaded = std::min(k + 1, kMaxExactShadings);
    for (uint16_t op : {uint16_t{0xD612}, uint16_t{0xD670}}) {
      PutU16(out, op);
      out.push_back(static_cast<char>(10 * shaded));
      for (int32_t i = 0; i < shaded; ++i) PutShd(out, cell(i).BackColor);
    }
  }
  out.push_back(6);
}

// ---- Sections ----

std::string TWordDocWriter::BuildSepx(const TSection& section, const TSection& breakSource) {
  std::string s;
  const TPageSetup& ps = section.PageSetup;
  if (ps.Landscape) Sprm8(s, 0x301D, 2);
  Sprm16(s, 0xB01F, ps.PageWidth);
  Sprm16(s, 0xB020, ps.PageHeight);
  Sprm16(s, 0xB021, ps.MarginLeft);
  Sprm16(s, 0xB022, ps.MarginRight);
  Sprm16(s, 0x9023, ps.MarginTop);
  Sprm16(s, 0x9024, ps.MarginBottom);
  if (ps.HeaderDistance != 720) Sprm16(s, 0xB017, ps.HeaderDistance);
  if (ps.FooterDistance != 720) Sprm16(s, 0xB018, ps.FooterDistance);
  if (ps.TitlePage) Sprm8(s, 0x300A, 1);
  if (ps.SuppressEndnotes) Sprm8(s, 0x3012, 0);
  const TSectFormat& f = section.Format;
  if (f.ColumnCount != 1) Sprm16(s, 0x500B, f.ColumnCount - 1);
  const uint8_t bkc = WordBreakKind(breakSource.Format.BreakKind);
  if (bkc != 2) Sprm8(s, 0x3009, bkc);
  if (f.ColumnCount > 1) {
    if (f.EqualWidths != 1) Sprm8(s, 0x3005, f.EqualWidths);
    if (f.ColumnSpacing != 720) Sprm16(s, 0x900C, f.ColumnSpacing);
    const int32_t columns = std::min(f.ColumnCount, kMaxColumns);
    for (int32_t m = 0; m < columns; ++m) {
      const TColumnRecord& c = f.Columns[static_cast<size_t>(m)];
      PutU16(s, 0xF203);
      s.push_back(static_cast<char>(m));
      PutU16(s, static_cast<uint32_t>(c.Width) & 0xFFFF);
      PutU16(s, 0xF204);
      s.push_back(static_cast<char>(m));
      PutU16(s, static_cast<uint32_t>(c.SpaceAfter) & 0xFFFF);
    }
    if (f.LineBetween != 0) Sprm8(s, 0x3019, 1);
  }
  Sprm8(s, 0x300E, WordNfcOfPageNumberFormat(section.PageNumberFormat));
  if (section.PageNumberStart != -1) {
    Sprm8(s, 0x3011, 1);
    Sprm16(s, 0x501C, section.PageNumberStart);
  }
  const TNoteSettings& fn = section.FootnoteSettings;
  const TNoteSettings& en = section.EndnoteSettings;
  Sprm8(s, 0x303B, fn.Position);
  Sprm16(s, 0x5040, fn.NumberFormat);
  Sprm16(s, 0x503F, fn.StartNumber);
  Sprm8(s, 0x303C, fn.Numbering);
  Sprm16(s, 0x5042, en.NumberFormat);
  Sprm16(s, 0x5041, en.StartNumber);
  Sprm8(s, 0x303E, en.Numbering);
  return s;
}

void TWordDocWriter::WriteSections() {
  TSection fallback(&doc_);
  fallback.SetDefaults();
  std::string seds;
  std::string cps;
  PutU32(cps, 0);
  for (size_t i = 0; i < sections_.size(); ++i) {
    const TSection& section = sections_[i].second ? *sections_[i].second : fallback;
    const TSection* source = i == 0 ? &section : sections_[i - 1].second;
    const std::string sepx = BuildSepx(section, source ? *source : fallback);
    const auto fc = static_cast<uint32_t>(main_->Position());
    std::string block;
    PutU16(block, static_cast<uint32_t>(sepx.size()));
    block += sepx;
    Put(main_, block);
    std::string sed(12, '\0');
    SetU32(sed, 2, fc);
    seds += sed;
    PutU32(cps, sections_[i].first);
  }
  const auto fc = static_cast<uint32_t>(table_->Position());
  Put(table_, cps + seds);
  SetFcLcb(wordfib::kPlcfSed, fc, static_cast<uint32_t>(cps.size() + seds.size()));
}

// ---- Pictures ----

void TWordDocWriter::WritePicture(TDocObject* object, bool hidden) {
  if (!object) return;
  CloseRun();
  EmitChar(1);
  TCharFormat reduced = cur_;
  ClearCharFormatDefaults(reduced, styleChar_);
  std::string list = BuildChpx(reduced, noteMode_);
  TWritableStream* data = Data();
  Sprm32(list, 0x6A03, static_cast<uint32_t>(data->Position()));
  Sprm8(list, 0x0855, 1);
  if (hidden) Sprm8(list, 0x083C, 1);
  Put(data, BuildPictureRecord(*object));
  AddChpxRun(runStart_, fcMac_, list);
  runStart_ = fcMac_;
  hasPicture_ = true;
}

std::string TWordDocWriter::BuildPictureRecord(TDocObject& object) {
  const TDocObjFormatParams& format = object.Format;
  const bool rule = object.IsHorizontalRule();
  std::string r(68, '\0');
  SetU16(r, 4, 68);
  SetU16(r, 6, 100);
  SetU16(r, 28, static_cast<uint32_t>(format.Width) & 0xFFFF);
  int32_t height = format.Height;
  if (rule) {
    const int32_t hr = format.GetProperty(spidHeightHR);
    height = hr >= 2 && hr <= 31680 ? hr : 30;
  }
  SetU16(r, 30, static_cast<uint32_t>(height) & 0xFFFF);
  int32_t mx = format.ScaleX;
  int32_t my = format.ScaleY;
  if (format.FitToPage && format.FitScale != 0) {
    mx = my = format.FitScale;
    SetU16(r, 44, 1);
  }
  SetU16(r, 32, static_cast<uint32_t>(mx * 10) & 0xFFFF);
  SetU16(r, 34, static_cast<uint32_t>(my * 10) & 0xFFFF);

  std::string primary, tertiary;
  int primaryCount = 0, tertiaryCount = 0;
  auto prop = [](std::string& list, int& count, uint16_t id, uint32_t value) {
    PutU16(list, id);
    PutU32(list, value);
    ++count;
  };
  // Property tables list their entries by ascending id.
  std::vector<std::pair<uint16_t, uint32_t>> primaryList, tertiaryList;
  if (!rule) {
    if (format.GetProperty(spidLockAspectRatio) == 0) primaryList.emplace_back(0x007F, 0x00800000u);
    primaryList.emplace_back(0x4104, 1);
    primaryList.emplace_back(0x01FF, 0x00080000u);
  } else {
    primaryList.emplace_back(0x01BF, 0x00100010u);
    primaryList.emplace_back(0x01FF, 0x00080000u);
    tertiaryList.emplace_back(0x03BF, 0x38003800u);
  }
  for (const auto& [id, value] : format.Shape) {
    if (id == spidFillColor)
      primaryList.emplace_back(static_cast<uint16_t>(id), static_cast<uint32_t>(value));
    else if (id >= spidPercentHR && id <= spidWidthHR)
      tertiaryList.emplace_back(static_cast<uint16_t>(id), static_cast<uint32_t>(value));
  }
  auto byId = [](const auto& x, const auto& y) { return (x.first & 0x3FFF) < (y.first & 0x3FFF); };
  std::stable_sort(primaryList.begin(), primaryList.end(), byId);
  std::stable_sort(tertiaryList.begin(), tertiaryList.end(), byId);
  for (const auto& [id, value] : primaryList) prop(primary, primaryCount, id, value);
  for (const auto& [id, value] : tertiaryList) prop(tertiary, tertiaryCount, id, value);
  std::string sp;
  PutU16(sp, 0x000F);
  PutU16(sp, 0xF004);
  PutU32(sp, static_cast<uint32_t>(36 + primary.size() + (tertiary.empty() ? 0 : tertiary.size() + 8)));
  PutU16(sp, rule ? 0x0012 : 0x04B2);
  PutU16(sp, 0xF00A);
  PutU32(sp, 8);
  PutU32(sp, nextShapeId_++);  // readers tell shapes apart by it: never 0, never twice
  PutU32(sp, 0x00000A00u);
  PutU16(sp, static_cast<uint32_t>(primaryCount * 16 + 3));
  PutU16(sp, 0xF00B);
  PutU32(sp, static_cast<uint32_t>(primary.size()));
  sp += primary;
  if (!tertiary.empty()) {
    PutU16(sp, static_cast<uint32_t>(tertiaryCount * 16 + 3));
    PutU16(sp, 0xF122);
    PutU32(sp, static_cast<uint32_t>(tertiary.size()));
    sp += tertiary;
  }
  PutU16(sp, 0);
  PutU16(sp, 0xF010);
  PutU32(sp, 4);
  PutU32(sp, rule ? 0x80000000u : 0u);
  r += sp;
  if (!rule) {
    TDocObjectImage& image = object.Image();
    const bool jpeg = image.Kind == ikJpeg;
    const std::string bytes = image.Kind == ikMetafile ? image.GetPngData() : image.ReadData();
    const uint32_t c = jpeg ? 5 : 6;
    const auto d = static_cast<uint32_t>(bytes.size());
    // The picture's identity in the store entry and in the picture record: the MD4 digest of
    // its bytes (readers that keep one copy of each picture tell them apart by it). The entry
    // counts the one shape that uses it (a count of 0 marks an empty slot); both tags are
    // those of a picture saved in a file.
    const TMd4Digest uid = Md4Digest(bytes.data(), bytes.size());
    const std::string uidBytes(reinterpret_cast<const char*>(uid.data()), uid.size());
    std::string fbse;
    PutU16(fbse, c * 16 + 2);
    PutU16(fbse, 0xF007);
    PutU32(fbse, d + 61);
    std::string body(36, '\0');
    body[0] = static_cast<char>(c);
    body[1] = static_cast<char>(c);
    body.replace(2, 16, uidBytes);
    SetU16(body, 18, 0xFF);
    SetU32(body, 20, d + 25);
    SetU32(body, 24, 1);
    fbse += body;
    PutU16(fbse, jpeg ? 0x46A0 : 0x6E00);
    PutU16(fbse, 0xF018 + c);
    // The record length covers the UID, the tag byte and the image.
    PutU32(fbse, d + 17);
    fbse += uidBytes;
    fbse.push_back('\xFF');
    r += fbse;
    r += bytes;
    if (PictureMemory().Exceeded()) image.LoadOrUnload(true);
  }
  SetU32(r, 0, static_cast<uint32_t>(r.size()));
  return r;
}

}  // namespace wordout
}  // namespace qv
