// The text of Word binary documents: bin tables and FKP pages, the piece table, the
// characters of each piece, table rows and sections.
//
// Every count comes from its block's length and every offset is checked against its page or
// stream before it is read: bin-table pages lie inside the main stream, a page's run count,
// limits and property offsets inside its 512 bytes (its limits ascending), piece CPs
// ascending, and a piece's bytes inside the main stream. A page that fails its checks holds
// no runs; a piece table that fails them is a corrupt file.
#include <algorithm>
#include <cstring>

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/WordReaderState.h"
#include "foundation/CodePages.h"
#include "foundation/Constant.h"

namespace qv {

namespace {

// Turns the text of a Word binary document into the model's paragraphs, tags, table rows and
// sections. ReadWordStoryPieces walks the piece table and hands over pieces to ReadWordPiece,
// which clips them to the current story, loads their bytes and steps through them with
// ReadWordCharacter. Along the way LookupParRun and LookupCharRun find the property runs for a
// file offset, and ComposeWordProps layers defaults, style, run and piece modifiers into the
// values in force. The TWordReader carries the shared state, above all the position pair PiecePos
// and Cp, so ReadWordBinTables must fill the bins before pieces are read.
uint16_t TextU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Widening each byte to uint32_t before the shift keeps a top byte of 0x80 or more from
// overflowing a signed int.
uint32_t TextU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// isprm -> opcode of a piece's single modifier (Word 97); 0 changes nothing.
uint16_t Prm0Opcode(uint8_t isprm) {
  static const std::pair<uint8_t, uint16_t> kTable[] = {
      {4, 0x2602},   {5, 0x2403},   {6, 0x2404},   {7, 0x2405},   {8, 0x2406},   {9, 0x2407},
      {10, 0x2408},  {11, 0x2409},  {12, 0x260A},  {14, 0x240C},  {24, 0x2416},  {25, 0x2417},
      {29, 0x261B},  {37, 0x2423},  {44, 0x242A},  {50, 0x2430},  {51, 0x2431},  {53, 0x2433},
      {54, 0x2434},  {55, 0x2435},  {56, 0x2436},  {57, 0x2437},  {58, 0x2438},  {61, 0x243B},
      {66, 0x0801},  {67, 0x0802},  {71, 0x0806},  {75, 0x080A},  {77, 0x2A0C},  {78, 0x0858},
      {79, 0x2859},  {83, 0x2A33},  {85, 0x0835},  {86, 0x0836},  {87, 0x0837},  {88, 0x0838},
      {89, 0x0839},  {90, 0x083A},  {91, 0x083B},  {92, 0x083C},  {94, 0x2A3E},  {98, 0x2A42},
      {100, 0x2A44}, {102, 0x2A46}, {104, 0x2A48}, {115, 0x2A53}, {116, 0x0854}, {117, 0x0855},
      {118, 0x0856}, {119, 0x2E00}, {120, 0x2640}, {127, 0xC08B},
  };
  for (const auto& [isprm0, opcode] : kTable)
    if (isprm0 == isprm) return opcode;
  return 0;
}

// ---- Bin tables and pages ----

void ParseBinTable(TWordReader& reader, const std::string& block, TWordBinTable& bins, bool paragraphs) {
  // Starting from a fresh table also forgets the cached page and the current run. The block holds
  // n + 1 four-byte limits, then n page numbers of four bytes in Word 97 and two before it: 28
  // bytes in Word 97 make n = 3, four limits and three pages.
  bins = TWordBinTable();
  bins.Paragraphs = paragraphs;
  const size_t s = reader.Word97() ? 4 : 2;
  // A block too short for one entry leaves the table empty, and lookups in it then find no page.
  if (block.size() < 4 + 4 + s) return;
  const size_t n = (block.size() - 4) / (4 + s);
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  for (size_t i = 0; i <= n; ++i) bins.Fcs.push_back(TextU32(p + 4 * i));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* at = p + 4 * (n + 1) + s * i;
    bins.Pages.push_back(s == 4 ? TextU32(at) : TextU16(at));
  }
}

// Size of a run's entry behind the page's limits. ApplyRunAt uses the first byte, the property
// offset, and needs the full size just to step between entries.
size_t FkpEntrySize(const TWordReader& reader, bool paragraphs) {
  if (!paragraphs) return 1;
  return reader.Word97() ? 13 : 7;
}

// Loads the page into the cache; false when it is outside the main stream or damaged.
bool LoadFkp(TWordReader& reader, TWordBinTable& bins, int64_t page) {
  // A failed page is remembered as well, so asking for it again costs no second read.
  if (bins.CachedPage == page) return bins.CachedValid;
  bins.CachedPage = page;
  bins.CachedValid = false;
  const uint64_t offset = static_cast<uint64_t>(page) * kWordFkpSize;
  if (page < 0 || offset + kWordFkpSize > reader.Main->Size()) return false;
  if (reader.Main->Read(offset, bins.Page.data(), kWordFkpSize) != TStorageError::None) return false;
  const size_t crun = bins.Page[kWordFkpSize - 1];
  const size_t entry = FkpEntrySize(reader, bins.Paragraphs);
  // Limits and entries must fit in front of the count byte. With 13-byte entries, 20 runs need 84
  // + 260 = 344 bytes and pass; 30 runs need 124 + 390 = 514 and fail.
  if (crun == 0 || 4 * (crun + 1) + entry * crun > kWordFkpSize - 1) return false;
  for (size_t i = 0; i < crun; ++i)
    if (TextU32(bins.Page.data() + 4 * i) > TextU32(bins.Page.data() + 4 * (i + 1))) return false;
  bins.CachedValid = true;
  return true;
}

// Offset 0 means the run has no properties of its own, so the paragraph gets the untouched
// defaults of TWordParProps.
void ApplyParRun(TWordReader& reader, const uint8_t* page, size_t at) {
  TWordParProps props;
  reader.Sprms.CurrentParStyle = kMixed;
  if (reader.Sprms.Tabs) reader.Sprms.Tabs->Clear();
  constexpr size_t kEnd = kWordFkpSize - 1;
  if (at != 0 && at < kEnd) {
    size_t cb = page[at];
    size_t start = at + 1;
    // In Word 97 a zero count says that the next byte holds the count. At offset 400 with bytes 0
    // and 12, the properties start at 402 and take 24 bytes, as counts are in words.
    if (reader.Word97() && cb == 0) {
      if (at + 1 >= kEnd) cb = 0;
      else cb = page[at + 1];
      start = at + 2;
    }
    // Clipped in front of the page's last byte, which is the run count.
    size_t length = std::min(2 * cb, start < kEnd ? kEnd - start : 0);
    if (start < kEnd) ApplyWordPapx(page + start, length, props, reader.Sprms, false);
  }
  reader.ParProps = props;
  const TCharFormat* chars = nullptr;
  const TParFormat* pars = nullptr;
  // The paragraph style's character values lie under the run's own in ComposeWordProps. A new
  // paragraph run therefore calls for recomposing characters too, and without a resolvable style
  // they must all be kMixed.
  reader.StyleChars.fill(kMixed);
  const int32_t style = props.Par[paStyle];
  if (style != kMixed && ResolvedWordStyle(reader.Sprms, style, chars, pars)) reader.StyleChars = *chars;
}

// The values are reset first, so a run at offset 0 simply has no character properties.
void ApplyCharRun(TWordReader& reader, const uint8_t* page, size_t at) {
  ResetWordCharProps(reader.CharProps);
  constexpr size_t kEnd = kWordFkpSize - 1;
  if (at == 0 || at >= kEnd) return;
  const size_t cb = page[at];
  const size_t length = std::min(cb, kEnd - at - 1);
  ApplyWordChpx(page + at + 1, length, reader.CharProps, reader.Sprms);
}

// Applies the run of the loaded page that holds fc; false when the page has none.
bool ApplyRunAt(TWordReader& reader, TWordBinTable& bins, int64_t page, uint32_t fc, bool& changed) {
  changed = false;
  if (!LoadFkp(reader, bins, page)) return false;
  const uint8_t* p = bins.Page.data();
  const size_t crun = p[kWordFkpSize - 1];
  if (fc < TextU32(p) || fc >= TextU32(p + 4 * crun)) return false;
  // Ends on the last run that starts at or before fc; where equal limits make empty runs, the
  // later run is taken.
  size_t i = 0;
  while (i + 1 < crun && TextU32(p + 4 * (i + 1)) <= fc) ++i;
  const size_t entry = FkpEntrySize(reader, bins.Paragraphs);
  // One byte counted in words, which reaches offsets up to 510 once doubled.
  const int32_t offset = p[4 * (crun + 1) + entry * i];
  bins.RunFirst = TextU32(p + 4 * i);
  bins.RunLimit = TextU32(p + 4 * (i + 1));
  // Runs of a page that share an offset share their properties. The run's limits have moved on,
  // but nothing is applied again and changed stays false, which spares the caller a recompose.
  if (bins.RunPage == page && bins.RunOffset == offset) return true;
  bins.RunPage = page;
  bins.RunOffset = offset;
  if (bins.Paragraphs)
    ApplyParRun(reader, p, static_cast<size_t>(offset) * 2);
  else
    ApplyCharRun(reader, p, static_cast<size_t>(offset) * 2);
  changed = true;
  return true;
}

// The result tells whether new properties were applied, not whether a run was found. A false
// result means that the values already in the reader still stand.
bool LookupRun(TWordReader& reader, TWordBinTable& bins, uint32_t fc) {
  if (bins.RunFirst >= 0 && fc >= bins.RunFirst && fc < bins.RunLimit) return false;
  bool changed = false;
  if (!bins.Fallback) {
    // The first entry whose upper limit is above fc (a binary search; limits out of order
    // in a damaged table only make it miss).
    if (!bins.Pages.empty()) {
      // The first limit is only a lower bound, so the search starts at the second. With limits
      // 100, 200, 300 and fc 200, the hit is 300, which gives entry 1.
      const auto upper = std::upper_bound(bins.Fcs.begin() + 1, bins.Fcs.end(), fc);
      const auto i = static_cast<size_t>(upper - (bins.Fcs.begin() + 1));
      if (i < bins.Pages.size() && ApplyRunAt(reader, bins, bins.Pages[i], fc, changed)) return changed;
    }
    if (reader.Complex) return false;
    // Stays set for this table until ParseBinTable resets it, so later lookups go straight from
    // page to page.
    bins.Fallback = true;
  }
  // Word 6 files may list only some of their pages: the cached page, then the next.
  const int64_t cached = bins.CachedPage;
  // Without a page loaded before, there is nothing to continue from.
  if (cached < 0) return false;
  if (ApplyRunAt(reader, bins, cached, fc, changed)) return changed;
  if (ApplyRunAt(reader, bins, cached + 1, fc, changed)) return changed;
  return false;
}

// ---- Code pages and fonts ----

uint32_t CurrentRunPage(const TWordReader& reader) {
  // The split into code pages may be empty or used up; the default page covers both cases.
  if (reader.RunIndex < reader.RunPages.size()) return reader.RunPages[reader.RunIndex];
  return DefaultCodePage;
}

}  // namespace

int32_t WordFontForCodePage(int32_t font, uint32_t codePage) {
  TFontManager* fonts = FontManager();
  // An index the font manager does not know is returned unchanged, as there is no face to look up.
  if (!fonts || font < 0 || font >= fonts->RegistrationCount()) return font;
  if (codePage != kNoCodePage && CharsetToCodePage(static_cast<uint32_t>(fonts->CharSet(font))) == codePage)
    return font;
  const int32_t charset = codePage == kNoCodePage ? 1 : CodePageToCharset(codePage);
  // Looks for the same face registered with the wanted charset. If there is none, the original
  // font stays, so the result is at worst the input.
  const int32_t other = fonts->RegisteredFontWithCharset(fonts->FaceId(font), charset);
  return other >= 0 ? other : font;
}

// Has to run before the lookups below, and again when the BteChpx or BtePapx blocks change.
void ReadWordBinTables(TWordReader& reader) {
  ParseBinTable(reader, reader.BteChpx, reader.CharBins, false);
  ParseBinTable(reader, reader.BtePapx, reader.ParBins, true);
}

// True means the reader's raw properties have changed and ComposeWordProps must run before the
// composed values are used.
bool LookupParRun(TWordReader& reader, uint32_t fc) { return LookupRun(reader, reader.ParBins, fc); }
bool LookupCharRun(TWordReader& reader, uint32_t fc) { return LookupRun(reader, reader.CharBins, fc); }

// ---- Composing ----

void ComposeWordProps(TWordReader& reader, int32_t flags) {
  // Paragraph values start from the document defaults and are overridden wherever the run sets
  // something; kMixed stands for a value left open. The piece's modifiers come on top further
  // down.
  if (flags & wcfParagraph) {
    reader.ComposedPar = reader.Context.DefaultParFormat;
    for (int32_t a = 0; a < kParAttrCount; ++a)
      if (reader.ParProps.Par[static_cast<size_t>(a)] != kMixed)
        reader.ComposedPar[static_cast<size_t>(a)] = reader.ParProps.Par[static_cast<size_t>(a)];
    reader.ComposedRow = reader.ParProps.Row;
  }
  TWordCharProps& c = reader.Composed;
  if (flags & wcfCharacter) {
    const TCharFormat& defaults = reader.Context.DefaultCharFormat;
    std::copy(defaults.begin(), defaults.end(), c.begin());
    c[caSize] = 20;
    c[caLanguage] = MapWordLanguageId(static_cast<int32_t>(reader.FibU32At(6) & 0xFFFF));
    // Toggle attributes are combined with the value below them instead of replacing it, so the
    // order matters: defaults, then style, then run.
    auto lay = [&c](int32_t a, int32_t v) {
      if (v == kMixed) return;
      c[static_cast<size_t>(a)] = IsWordToggleAttr(a) ? ResolveWordToggle(v, c[static_cast<size_t>(a)]) : v;
    };
    for (int32_t a = 0; a < kCharAttrCount; ++a) lay(a, reader.StyleChars[static_cast<size_t>(a)]);
    for (int32_t a = 0; a < kCharAttrCount; ++a) lay(a, reader.CharProps[static_cast<size_t>(a)]);
    // Values from kCharAttrCount on exist just while reading. Styles cannot supply them, so they
    // get start values here and then the run's own.
    InitWordRunValues(c);
    for (int32_t i = kCharAttrCount; i < kWordCharValueCount; ++i)
      if (reader.CharProps[static_cast<size_t>(i)] != kMixed) c[static_cast<size_t>(i)] = reader.CharProps[static_cast<size_t>(i)];
  }
  if (flags & wcfPictureScale) reader.PicScaleX = reader.PicScaleY = 0;
  // The piece's own modifiers.
  const TWordPiece& piece = reader.Piece;
  const uint8_t* list = piece.Props;
  size_t length = piece.PropsLength;
  // The single modifier counts only if the piece has no property list. It takes three bytes in
  // Word 97, a two-byte opcode and an operand, and two bytes before that.
  if (!list && (piece.SinglePrm[0] | piece.SinglePrm[1]) != 0) {
    list = piece.SinglePrm;
    length = reader.Word97() ? 3 : 2;
  }
  if (list && length > 0) {
    TWordSprmContext& sprms = reader.Sprms;
    const bool savedFromPiece = sprms.FromPiece;
    // Tells the property code that these modifiers come from a piece; the earlier value is put
    // back after the loop.
    sprms.FromPiece = true;
    TWordParProps par;
    // Paragraph modifiers work directly on the values composed so far. Character modifiers are
    // collected in fresh and laid over c afterwards, so that toggles can be resolved against the
    // run's result.
    par.Par = reader.ComposedPar;
    par.Row = reader.ComposedRow;
    if (sprms.Tabs) sprms.Tabs->Clear();
    TWordCharProps fresh;
    ResetWordCharProps(fresh);
    sprms.CurrentParStyle = reader.ParProps.Par[paStyle];
    size_t pos = 0;
    const size_t limit = length;
    while (pos < limit) {
      const size_t size = WordSprmSize(list + pos, limit - pos, reader.Version);
      // A size of zero or one beyond the rest ends the list; the modifiers before it keep their
      // effect. Without this stop a zero size would loop forever.
      if (size == 0 || size > limit - pos) break;
      int32_t sx = 0, sy = 0;
      if (WordPicScale(list + pos, size, reader.Version, sx, sy)) {
        if (flags & wcfPictureScale) {
          reader.PicScaleX = sx;
          reader.PicScaleY = sy;
        }
      } else {
        if (flags & wcfParagraph) ApplyWordParSprm(list + pos, size, par, sprms, false);
        if (flags & wcfCharacter) ApplyWordCharSprm(list + pos, size, fresh, sprms);
      }
      pos += size;
    }
    sprms.FromPiece = savedFromPiece;
    if (flags & wcfParagraph) {
      reader.ComposedPar = par.Par;
      reader.ComposedRow = par.Row;
    }
    if (flags & wcfCharacter) {
      for (int32_t a = 0; a < kCharAttrCount; ++a) {
        const int32_t v = fresh[static_cast<size_t>(a)];
        if (v == kMixed) continue;
        c[static_cast<size_t>(a)] = IsWordToggleAttr(a) ? ResolveWordToggle(v, c[static_cast<size_t>(a)]) : v;
      }
      for (int32_t i = kCharAttrCount; i < kWordCharValueCount; ++i)
        if (fresh[static_cast<size_t>(i)] != kMixed) c[static_cast<size_t>(i)] = fresh[static_cast<size_t>(i)];
    }
  }
  // A missing or negative style becomes 0, which exists because ReadWordStyles leaves at least one
  // style in the list.
  if (reader.ComposedPar[paStyle] == kMixed || reader.ComposedPar[paStyle] < 0) reader.ComposedPar[paStyle] = 0;
  // The East Asian hint.
  if (flags & wcfCharacter) {
    TFontManager* fonts = FontManager();
    // An explicit East Asian font wins. With just the hint, the run's font stays if its charset is
    // already one of the three; otherwise the first font of the file with such a charset is used,
    // if there is one.
    if (c[wcEastAsianFont] >= 0) {
      c[caFont] = c[wcEastAsianFont];
    } else if (c[wcFontHint] == 1 && fonts && c[caFont] >= 0 && c[caFont] < fonts->RegistrationCount()) {
      auto eastAsian = [](int32_t cs) { return cs == 128 || cs == 134 || cs == 136; };
      if (!eastAsian(fonts->CharSet(c[caFont])))
        for (const int32_t f : reader.Fonts)
          if (f >= 0 && f < fonts->RegistrationCount() && eastAsian(fonts->CharSet(f))) {
            c[caFont] = f;
            break;
          }
    }
  }
}

// Needs a current paragraph; NewWordParagraph moves it on, so a reference taken earlier then means
// the finished paragraph.
TPar& WordPar(TWordReader& reader) { return *reader.Context.CurrentParagraph; }

// Writes to Text alone. Callers whose tag stands for a character, such as a cell end, must add the
// matching byte to Codes themselves. Changed text is no longer normalized, hence the cleared flag.
void AppendWordTag(TWordReader& reader, uint8_t code, uint32_t value) {
  TPar& par = WordPar(reader);
  AppendTag(par.Text, code, value);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

// Text gets a whole tag, but Codes gets a single byte for the one character.
void AppendWordSpecial(TWordReader& reader, uint8_t code) {
  TPar& par = WordPar(reader);
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

void AppendWordUtf16(TWordReader& reader, char16_t ch) {
  TPar& par = WordPar(reader);
  // The unit itself is kept in the tag; Codes receives just the marker pcUtf16 in its place.
  AppendTag(par.Text, tcUtf16, ch);
  par.Codes.AppendByte(pcUtf16);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
}

namespace {

int32_t MatchedFont(const TWordReader& reader) {
  const int32_t font = reader.Composed[caFont];
  // Files before Word 97, and pieces not yet split into code pages, keep the composed font.
  if (!reader.Word97() || reader.RunPages.empty()) return font;
  return WordFontForCodePage(font, CurrentRunPage(reader));
}

}  // namespace

// Writes tags just for values that differ from those in Written, then records them there, so an
// unchanged format adds nothing to the text.
void EmitCharFormat(TWordReader& reader) {
  TCharFormat now = WordCharFormatPart(reader.Composed);
  now[caFont] = MatchedFont(reader);
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    if (now[i] == reader.Written[i] || now[i] == kMixed) continue;
    AppendWordTag(reader, static_cast<uint8_t>(a), static_cast<uint32_t>(now[i]));
    reader.Written[i] = now[i];
  }
}

void StartWordParagraph(TWordReader& reader) {
  // PiecePos still stands on the mark that ended the last paragraph, so properties are looked up
  // one character further: an 8-bit piece at Fc 2000 with PiecePos 41 asks for 2042. At a piece's
  // last character there is no next one, and ReadWordPiece does the lookup for the following
  // piece.
  if (reader.PiecePos + 1 < reader.PieceCount) {
    const uint32_t w = reader.Piece.EightBit ? 1 : 2;
    if (LookupParRun(reader, reader.Piece.Fc + w * static_cast<uint32_t>(reader.PiecePos + 1)))
      ComposeWordProps(reader, wcfParagraph | wcfCharacter);
  }
  TPar& par = WordPar(reader);
  par.Format = reader.ComposedPar;
  TCharFormat now = WordCharFormatPart(reader.Composed);
  now[caFont] = MatchedFont(reader);
  const TCharFormat& defaults = DefaultCharFormat();
  // The values in force at the text's end: the defaults in an empty paragraph; else those
  // this step left, updated by the tags written since. Where they are not known every value
  // is written again; a tag that repeats the value in force would go when the paragraph is
  // normalised, so it is left out (fields close with this step: a tag for every attribute
  // at each field's end made short fields cost hundreds of bytes each).
  const int32_t end = par.Text.Count();
  TCharFormat inForce = defaults;
  bool known = end == 0;
  // The remembered values count only for the same paragraph, by address and index, and if its text
  // has not become shorter since.
  if (!known && reader.InForcePar == &par && reader.InForceIndex == par.Index && reader.InForceEnd <= end) {
    inForce = reader.InForce;
    known = true;
    const uint8_t* data = par.Text.Data();
    for (int32_t at = reader.InForceEnd; at < end;) {
      // A zero byte begins a tag of kTagSize bytes; anything else is text. Attribute tags written
      // since the last call update the values in force.
      if (data[at] != 0) {
        ++at;
        continue;
      }
      // Too few bytes are left for a whole tag, so the state is treated as unknown and every
      // attribute is written again.
      if (end - at < kTagSize) {
        known = false;
        break;
      }
      if (IsAttributeTag(data[at + 1])) inForce[data[at + 1]] = static_cast<int32_t>(TagValue(data + at));
      at += kTagSize;
    }
  }
  for (int32_t a = 0; a < kCharAttrCount; ++a) {
    const auto i = static_cast<size_t>(a);
    if (now[i] == kMixed) now[i] = defaults[i];
    if (!known || now[i] != inForce[i])
      AppendWordTag(reader, static_cast<uint8_t>(a), static_cast<uint32_t>(now[i]));
  }
  reader.Written = now;
  // Remembered after this step's own tags, so the next call scans only what was added later.
  reader.InForcePar = &par;
  reader.InForceIndex = par.Index;
  reader.InForceEnd = par.Text.Count();
  reader.InForce = now;
}

void NewWordParagraph(TWordReader& reader, bool withEnd) {
  // The mark belongs to the paragraph being ended and has to be written before the current
  // paragraph changes.
  if (withEnd) AppendWordSpecial(reader, pcParMark);
  TDoc& doc = reader.Doc;
  TPar* par = GetPar(&doc);
  // Taken before the paragraph is added, so the count equals its position in the document.
  par->Index = doc.ParCount();
  doc.Paragraphs.Add(par);
  reader.Context.CurrentParagraph = par;
  reader.Sprms.CurrentParagraph = par;
}

// ---- Sections ----

int32_t WordPageNumberFormat(int32_t nfc) {
  // Codes 1 to 4 map to 4 down to 1; anything else, including 0, becomes 0.
  switch (nfc) {
    case 1: return 4;
    case 2: return 3;
    case 3: return 2;
    case 4: return 1;
    default: return 0;
  }
}

namespace {

// Fills props for the section that holds cp; a negative cp, or one behind the last limit, means
// the last section. Without section entries the defaults stand.
void WordSectionProps(TWordReader& reader, int32_t cp, TWordSectProps& props) {
  props.Values = WordSectionDefaults();
  for (auto& c : props.Columns) c = TWordSectColumn{0, 0};
  const int32_t n = reader.Sed.Count();
  if (n <= 0) return;
  int32_t index = n - 1;
  if (cp >= 0) {
    index = -1;
    for (int32_t i = 1; i <= n; ++i)
      if (cp < reader.Sed.Cps[static_cast<size_t>(i)]) {
        index = i - 1;
        break;
      }
    if (index < 0) index = n - 1;
  }
  const int32_t fcSepx = static_cast<int32_t>(TextU32(reader.Sed.Entry(index) + 2));
  // An offset of -1 means no stored properties. An offset, length or read that fails its check is
  // passed over as well, and the section keeps its defaults.
  if (fcSepx != -1) {
    uint8_t head[2];
    const TCompoundStream& main = *reader.Main;
    if (fcSepx >= 0 && uint64_t(uint32_t(fcSepx)) + 2 <= main.Size() &&
        main.Read(static_cast<uint32_t>(fcSepx), head, 2) == TStorageError::None) {
      const size_t cb = TextU16(head);
      if (uint64_t(uint32_t(fcSepx)) + 2 + cb <= main.Size()) {
        std::vector<uint8_t> bytes(cb);
        if (cb == 0 || main.Read(static_cast<uint32_t>(fcSepx) + 2u, bytes.data(), cb) == TStorageError::None)
          ApplyWordSepx(bytes.data(), cb, props, reader.Sprms);
      }
    }
  }
  // The piece's own modifiers act as section modifiers too.
  const TWordPiece& piece = reader.Piece;
  if (piece.Props && piece.PropsLength > 0) {
    size_t pos = 0;
    while (pos < piece.PropsLength) {
      const size_t size = WordSprmSize(piece.Props + pos, piece.PropsLength - pos, reader.Version);
      if (size == 0 || size > piece.PropsLength - pos) break;
      ApplyWordSectSprm(piece.Props + pos, size, props, reader.Sprms);
      pos += size;
    }
  }
  const auto& defaults = WordSectionDefaults();
  // Values still open take their default. Columns are not covered by this; ReadWordSection turns
  // their kMixed into 0.
  for (size_t i = 0; i < props.Values.size(); ++i)
    if (props.Values[i] == kMixed) props.Values[i] = defaults[i];
}

}  // namespace

int32_t WordSectionHeaderBits(TWordReader& reader, int32_t section) {
  if (section < 0 || section >= reader.Sed.Count()) return 0;
  TWordSectProps props;
  const TWordPiece saved = reader.Piece;
  // WordSectionProps also applies the modifiers of the current piece, which have nothing to do
  // with the section asked for. An empty piece keeps them out, and the real one is put back.
  reader.Piece = TWordPiece();
  WordSectionProps(reader, reader.Sed.Cps[static_cast<size_t>(section)], props);
  reader.Piece = saved;
  return props.Values[wsHeaderFooterBits];
}

void ReadWordSection(TWordReader& reader, TSection& section, int32_t cp) {
  TWordSectProps props;
  WordSectionProps(reader, cp, props);
  const auto& v = props.Values;
  TPageSetup& page = section.PageSetup;
  page.Landscape = v[wsOrientation] == 1 ? 0 : 1;
  page.PageWidth = v[wsPageWidth];
  page.PageHeight = v[wsPageHeight];
  page.MarginLeft = v[wsMarginLeft];
  page.MarginRight = v[wsMarginRight];
  page.MarginTop = v[wsMarginTop];
  page.MarginBottom = v[wsMarginBottom];
  page.HeaderDistance = v[wsHeaderDistance];
  page.FooterDistance = v[wsFooterDistance];
  page.TitlePage = v[wsTitlePage] != 0 ? 1 : 0;
  // The stored value has the opposite sense: endnotes are suppressed where it is 0.
  page.SuppressEndnotes = v[wsEndnotesHere] == 0 ? 1 : 0;
  TSectFormat& format = section.Format;
  // The column count is held between 1 and kMaxColumns, the number of entries filled below.
  format.ColumnCount = std::clamp(v[wsColumnCount], 1, kMaxColumns);
  format.EqualWidths = v[wsEvenlySpaced];
  format.ColumnSpacing = v[wsColumnSpacing];
  for (size_t i = 0; i < static_cast<size_t>(kMaxColumns); ++i) {
    format.Columns[i].Width = props.Columns[i].Width == kMixed ? 0 : props.Columns[i].Width;
    format.Columns[i].SpaceAfter = props.Columns[i].Spacing == kMixed ? 0 : props.Columns[i].Spacing;
  }
  format.LineBetween = v[wsLineBetween];
  section.PageNumberFormat = static_cast<uint8_t>(WordPageNumberFormat(v[wsPageNumberFormat]));
  // Without a restart the start is -1, whatever number is stored.
  section.PageNumberStart = v[wsPageNumberRestart] ? v[wsPageNumberStart] : -1;
  // Note settings start from those of the document's first section, or the built-in defaults if it
  // has none; values this section leaves open therefore follow the first section.
  const TSection* first = reader.Doc.SectionCount() > 0 ? reader.Doc.SectionAt(0) : nullptr;
  TNoteSettings foot = first ? first->FootnoteSettings : kDefaultFootnoteSettings;
  TNoteSettings end = first ? first->EndnoteSettings : kDefaultEndnoteSettings;
  auto take = [](int32_t& slot, int32_t value) {
    if (value != kMixed) slot = value;
  };
  take(foot.Position, v[wsFootnotePosition]);
  take(foot.NumberFormat, v[wsFootnoteFormat]);
  take(foot.StartNumber, v[wsFootnoteStart]);
  if (v[wsFootnoteRestart] != kMixed) foot.Numbering = static_cast<uint8_t>(v[wsFootnoteRestart]);
  take(end.NumberFormat, v[wsEndnoteFormat]);
  take(end.StartNumber, v[wsEndnoteStart]);
  if (v[wsEndnoteRestart] != kMixed) end.Numbering = static_cast<uint8_t>(v[wsEndnoteRestart]);
  section.FootnoteSettings = foot;
  section.EndnoteSettings = end;
  section.OwnPageSettings = 1;
}

bool WordEndsSection(const TWordReader& reader, int32_t cp) {
  if (reader.Story != wsMain) return false;
  // Keeps cp + 1 below from overflowing.
  if (cp == INT32_MAX) return false;
  thread_local std::vector<int32_t> hits;
  reader.Sed.IndexesAt(cp + 1, hits);
  // A section ends where a limit equals cp + 1. Index 0 is skipped because it marks the first
  // section's start, not an end.
  for (const int32_t i : hits)
    if (i >= 1) return true;
  return false;
}

namespace {

// ---- Characters ----

bool BreaksBecomeLines(TWordReader& reader) {
  // In a table, or when pasting outside the main text or into a table, page and column breaks turn
  // into line breaks and section breaks into paragraph ends.
  return reader.Doc.Flag(dfPasteOutsideMain) || reader.Doc.Flag(dfPasteIntoTable) ||
         WordPar(reader).Format[paTableNesting] > 0;
}

void WordSectionBreak(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  if (BreaksBecomeLines(reader) || doc.SectionCount() == 0) {
    NewWordParagraph(reader, true);
  } else {
    // The model's last section is the one that ends here. The break tag carries its handle, and a
    // new last section is added with a copy of its format.
    TSection& ending = *doc.SectionAt(doc.SectionCount() - 1);
    AppendWordTag(reader, tcSectionBreak, ending.Handle());
    WordPar(reader).Codes.AppendByte(pcSectionBreak);
    auto* next = new TSection(&doc);
    next->AssignFormat(ending);
    doc.Sections.Add(next);
    TWordSectProps after;
    // Word stores the break kind with the section that begins, while the model keeps it on the one
    // that ends, so it is read from the properties at Cp + 1. Other kinds leave the value as it
    // is.
    WordSectionProps(reader, reader.Cp + 1, after);
    switch (after.Values[wsBreakKind]) {
      case 0: ending.Format.BreakKind = sbContinuous; break;
      case 2: ending.Format.BreakKind = sbNewPage; break;
      case 3: ending.Format.BreakKind = sbEvenPage; break;
      case 4: ending.Format.BreakKind = sbOddPage; break;
      default: break;
    }
    // The ending section's own properties are read at the break character, which still lies inside
    // it.
    ReadWordSection(reader, ending, reader.Cp);
    NewWordParagraph(reader, false);
  }
  StartWordParagraph(reader);
}

// The row is allocated here and belongs to the caller, which adds it to the document's TableRows.
TTableRow* MakeWordRow(const TWordRowProps& row) {
  auto* made = new TTableRow();
  TRowFormat& f = made->Format();
  auto set = [](int32_t v, int32_t otherwise) { return v == kMixed ? otherwise : v; };
  f.CellCount = std::clamp(row.Cells0(), 0, kMaxCells);
  f.RowAlignment = set(row.Alignment, 0);
  f.PaddingLeft = f.PaddingRight = set(row.GapHalf, 0);
  // GapHalf sets left and right first; explicit default paddings then replace it where they are
  // given.
  f.PaddingLeft = set(row.DefaultPaddings[wpLeft], f.PaddingLeft);
  f.PaddingTop = set(row.DefaultPaddings[wpTop], f.PaddingTop);
  f.PaddingRight = set(row.DefaultPaddings[wpRight], f.PaddingRight);
  f.PaddingBottom = set(row.DefaultPaddings[wpBottom], f.PaddingBottom);
  f.LeftEdge = set(row.Bounds[0], 0);
  f.Height = set(row.Height, 0);
  f.KeepTogether = set(row.CantSplit, 0) != 0 ? 1 : 0;
  f.HeaderRow = set(row.Header, 0) != 0 ? 1 : 0;
  auto border = [&set](const TWordBorder& b) {
    TTableBorder t;
    t.Width = set(b.Width, 0);
    t.Style = set(b.Style, 0);
    t.Color = set(b.Color, 0);
    return t;
  };
  // Word's order top, left, bottom, right, inside horizontal, inside vertical to the row's
  // left, top, right, bottom, horizontal, vertical.
  static constexpr size_t kRowSide[6] = {1, 0, 3, 2, 4, 5};
  for (size_t i = 0; i < 6; ++i) f.Borders[kRowSide[i]] = border(row.TableBorders[i]);
  f.BackColor = set(row.Shading, kAutoColor);
  if (row.PreferredWidth != kMixed) f.PreferredWidth = row.PreferredWidth;
  for (int32_t c = 0; c < f.CellCount; ++c) {
    const auto i = static_cast<size_t>(c);
    TTableCell& cell = f.Cells[i];
    const TWordCell& w = row.Cells[i];
    // The row has one more bound than it has cells: Bounds[0] is the left edge, and cell i ends at
    // Bounds[i + 1].
    cell.RightEdge = row.Bounds[i + 1];
    cell.Scratch1 = 1;
    cell.MergeFirst = set(w.FirstMerged, 0) != 0 ? 1 : 0;
    cell.MergeMember = set(w.VertMerged, 0) != 0 ? 1 : 0;
    cell.VerticalAlignment = static_cast<uint8_t>(set(w.VertAlign, 0));
    static constexpr size_t kCellSide[4] = {bsTop, bsLeft, bsBottom, bsRight};
    for (size_t s = 0; s < 4; ++s) {
      TTableBorder b = border(w.Borders[s]);
      // An open color becomes kAutoColor for cell borders, whereas the helper gives 0 and the
      // row's borders keep that.
      b.Color = w.Borders[s].Color == kMixed ? kAutoColor : w.Borders[s].Color;
      cell.Borders[kCellSide[s]] = b;
    }
    // Cell paddings are copied as they are, so kMixed can remain in them, unlike in the row's
    // values above.
    cell.PaddingLeft = row.Paddings[i][wpLeft];
    cell.PaddingTop = row.Paddings[i][wpTop];
    cell.PaddingRight = row.Paddings[i][wpRight];
    cell.PaddingBottom = row.Paddings[i][wpBottom];
    cell.BackColor = set(row.CellShading[i], kAutoColor);
  }
  return made;
}

void WordCellOrRowEnd(TWordReader& reader) {
  TDoc& doc = reader.Doc;
  // Cells and rows end with the same character; the composed row properties tell which one this
  // is.
  const bool rowEnd = reader.ComposedRow.RowEnd == 1;
  // Without tables a cell end becomes a paragraph end, while a row end adds no paragraph.
  if (doc.Flag(dfNoTables)) {
    if (!rowEnd) NewWordParagraph(reader, true);
    StartWordParagraph(reader);
    return;
  }
  TPar& par = WordPar(reader);
  // Outside a table the character is dropped.
  if (par.Format[paTableNesting] <= 0 || par.Format[paTableNesting] == kMixed) return;
  if (!rowEnd) {
    if (reader.CellsInRow >= kMaxCells) {
      // Rows hold at most 63 cells: later cell ends keep their text as paragraphs.
      NewWordParagraph(reader, true);
    } else {
      // The tag and its code go into the paragraph that ends here, so they must be written before
      // NewWordParagraph makes another one current.
      AppendWordTag(reader, tcCellEnd, 0);
      par.Codes.AppendByte(pcCellEnd);
      ++reader.CellsInRow;
      doc.SetFlag(dfHasTables, true);
      NewWordParagraph(reader, false);
    }
  } else if (reader.ComposedRow.CellCount != kMixed) {
    TTableRow* row = MakeWordRow(reader.ComposedRow);
    // The text refers to the row by its handle, and the row itself is kept in the document's
    // TableRows.
    AppendWordTag(reader, tcRowEnd, row->Handle());
    par.Codes.AppendByte(pcRowEnd);
    doc.TableRows.Add(row);
    doc.SetFlag(dfHasTables, true);
    reader.CellsInRow = 0;
    NewWordParagraph(reader, false);
  } else {
    // A row end that defines no cells cannot make a row; its paragraph leaves the table and ends
    // like an ordinary one.
    par.Format[paTableNesting] = 0;
    NewWordParagraph(reader, true);
  }
  StartWordParagraph(reader);
}

void NextCodePageRun(TWordReader& reader) {
  while (reader.RunIndex < reader.RunEnds.size() && reader.PiecePos >= reader.RunEnds[reader.RunIndex]) {
    ++reader.RunIndex;
    // The font depends on the run's code page, so a new run may need a font tag even though the
    // formatting is the same.
    if (reader.RunIndex < reader.RunEnds.size()) EmitCharFormat(reader);
  }
}

// The end (piece position) of the stretch from the current position.
int32_t StretchLimit(const TWordReader& reader) {
  // A stretch must not cross the end of the piece, of the code page run or of the character run,
  // nor the next event, since format or position would change inside it.
  int32_t limit = reader.PieceCount;
  if (reader.RunIndex < reader.RunEnds.size()) limit = std::min(limit, reader.RunEnds[reader.RunIndex]);
  const int64_t w = reader.Piece.EightBit ? 1 : 2;
  if (reader.CharBins.RunLimit > 0) {
    // Turns a file offset into a piece position, rounding up: with Fc 1000, limit 1007 and
    // two-byte units, (7 + 1) / 2 = 4.
    const int64_t end = (reader.CharBins.RunLimit - int64_t{reader.Piece.Fc} + w - 1) / w;
    if (end > reader.PiecePos) limit = static_cast<int32_t>(std::min<int64_t>(limit, end));
  }
  if (reader.NextEvent >= 0) {
    // Events are counted like Cp, so the distance is added to the piece position: Cp 50, PiecePos
    // 10 and an event at 65 give 25.
    const int64_t end = int64_t{reader.NextEvent} - reader.Cp + reader.PiecePos;
    if (end > reader.PiecePos) limit = static_cast<int32_t>(std::min<int64_t>(limit, end));
  }
  return std::max(limit, reader.PiecePos + 1);
}

// One character (or stretch) at the current position; returns the positions taken.
int32_t ReadWordCharacter(TWordReader& reader) {
  const int32_t p = reader.PiecePos;
  const uint8_t byte = reader.PieceBytes[static_cast<size_t>(p)];
  const TWordCharProps& c = reader.Composed;
  // Deleted text is skipped, except for a character that ends a section: losing it would merge two
  // sections.
  if (c[wcDeleted] == 1 && !WordEndsSection(reader, reader.Cp)) return 1;
  // This test comes before the switch because special characters share their codes with ordinary
  // control characters.
  if (c[wcSpecial] == 1) return 1 + HandleWordSpecialChar(reader, p);
  // Inside a field's instruction the characters go to the instruction, not to the paragraph.
  if (WordInInstruction(reader)) {
    const int32_t end = StretchLimit(reader);
    AppendWordInstruction(reader, p, end);
    return end - p;
  }
  // Units without a code page are taken one at a time: as a special character if SpecialCharCode
  // knows one, else as a UTF-16 tag for 255.
  if (CurrentRunPage(reader) == kNoCodePage && !reader.Piece.EightBit) {
    const char16_t unit = static_cast<char16_t>(TextU16(reader.PieceUnits + 2 * p));
    const uint8_t code = SpecialCharCode(unit);
    if (code == 255)
      AppendWordUtf16(reader, unit);
    else
      AppendWordSpecial(reader, code);
    return 1;
  }
  switch (byte) {
    case 7: WordCellOrRowEnd(reader); return 1;
    case 9: AppendWordSpecial(reader, pcTab); return 1;
    case 11: AppendWordSpecial(reader, pcLineBreak); return 1;
    case 12:
      if (WordEndsSection(reader, reader.Cp)) {
        WordSectionBreak(reader);
        return 1;
      }
      AppendWordSpecial(reader, BreaksBecomeLines(reader) ? pcLineBreak : pcPageBreak);
      return 1;
    case 13:
      NewWordParagraph(reader, true);
      StartWordParagraph(reader);
      return 1;
    case 14: AppendWordSpecial(reader, BreaksBecomeLines(reader) ? pcLineBreak : pcColumnBreak); return 1;
    case 19: {
      // Not a special character: the text up to the next 20 or 21 is left out.
      int32_t q = p + 1;
      while (q < reader.PieceCount && reader.PieceBytes[static_cast<size_t>(q)] != 20 &&
             reader.PieceBytes[static_cast<size_t>(q)] != 21)
        ++q;
      // Stops in front of the 20 or 21, which is then read as the next character.
      return q - p;
    }
    case 30: AppendWordSpecial(reader, pcNbHyphen); return 1;
    case 31: AppendWordSpecial(reader, pcOptHyphen); return 1;
    case 150: AppendWordSpecial(reader, pcEnDash); return 1;
    case 151: AppendWordSpecial(reader, pcEmDash); return 1;
    case 160: AppendWordSpecial(reader, pcNbSpace); return 1;
    default: break;
  }
  // Control characters without a case above leave nothing in the text.
  if (byte < 32) return 1;
  const int32_t end = StretchLimit(reader);
  int32_t n = CountPlainTextBytes(reader.PieceBytes.data() + p, end - p);
  // At least one byte is taken, so reading moves on even where the count is 0.
  n = std::max(n, 1);
  TPar& par = WordPar(reader);
  par.Text.AppendBuffer(reader.PieceBytes.data() + p, n);
  // Plain text goes to Text and Codes alike, which keeps one code per character.
  par.Codes.AppendBuffer(reader.PieceBytes.data() + p, n);
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
  return n;
}

}  // namespace

void ReadWordPiece(TWordReader& reader, int32_t firstCp, uint32_t fc, int64_t byteLength, bool eightBit) {
  const int32_t story = reader.Story;
  const int64_t w = eightBit ? 1 : 2;
  const int64_t count = byteLength / w;
  const int64_t base = reader.StoryBase[static_cast<size_t>(story)];
  int64_t end = base + reader.StoryLength[static_cast<size_t>(story)];
  // The last character of these three stories is left out.
  if (story == wsFootnotes || story == wsHeaders || story == wsEndnotes) --end;
  // The piece is cut to the current story, and one outside it returns before anything is read.
  // With firstCp 100, story base 120, two-byte units and fc 3000, reading starts at cp 120 and
  // offset 3040.
  int64_t from = std::max<int64_t>(firstCp, base);
  if (story == wsHeaders && !reader.HeaderCps.empty()) from = std::max<int64_t>(from, base + reader.HeaderCps[0]);
  const int64_t to = std::min<int64_t>(firstCp + count, end);
  if (from >= to) return;
  const uint32_t startFc = static_cast<uint32_t>(fc + (from - firstCp) * w);
  const int32_t n = static_cast<int32_t>(to - from);
  reader.Piece.FirstCp = static_cast<int32_t>(from);
  reader.Piece.Fc = startFc;
  reader.Piece.EightBit = eightBit;
  // Counted from the start of the story, whereas Piece.FirstCp counts from the start of the whole
  // text.
  reader.Cp = static_cast<int32_t>(from - base);
  reader.PiecePos = 0;
  reader.PieceCount = n;
  // The results are ignored on purpose: even with unchanged runs this piece may have other
  // modifiers, so everything is composed again. Both lookups must precede that.
  LookupParRun(reader, startFc);
  LookupCharRun(reader, startFc);
  ComposeWordProps(reader, wcfAll);
  const size_t bytes = static_cast<size_t>(n * w);
  // Checked before the buffer grows, so a damaged length fails here instead of causing a huge
  // allocation.
  if (uint64_t{startFc} + bytes > reader.Main->Size()) throw EWordFileError("piece outside the main stream");
  reader.PieceRaw.resize(bytes);
  if (reader.Main->Read(startFc, reader.PieceRaw.data(), bytes) != TStorageError::None)
    throw EWordFileError("read failed");
  reader.RunEnds.clear();
  reader.RunPages.clear();
  reader.RunIndex = 0;
  if (eightBit) {
    reader.PieceBytes = reader.PieceRaw;
    reader.PieceUnits = nullptr;
    reader.RunEnds.push_back(n);
    reader.RunPages.push_back(DefaultCodePage);
  } else {
    std::u16string units(static_cast<size_t>(n), u'\0');
    for (int32_t i = 0; i < n; ++i) units[static_cast<size_t>(i)] = static_cast<char16_t>(TextU16(reader.PieceRaw.data() + 2 * i));
    reader.PieceBytes.assign(static_cast<size_t>(n), 0);
    const bool saved = SpecialCharsUseFallback;
    // A global switch that should apply to this split alone; the old value is put back right after
    // it.
    SpecialCharsUseFallback = true;
    SplitByCodePage(units.data(), reinterpret_cast<char*>(reader.PieceBytes.data()), n, reader.RunEnds,
                    reader.RunPages);
    SpecialCharsUseFallback = saved;
    // Points into PieceRaw and is valid until that buffer is resized for the next piece.
    reader.PieceUnits = reader.PieceRaw.data();
    // If the split stops short, the rest becomes one run in the default code page, so the runs
    // reach the end of the piece.
    if (reader.RunEnds.empty() || reader.RunEnds.back() < n) {
      reader.RunEnds.push_back(n);
      reader.RunPages.push_back(DefaultCodePage);
    }
  }
  WordPar(reader).Format = reader.ComposedPar;
  EmitCharFormat(reader);
  if (reader.NextEvent < 0) NextWordEvent(reader, reader.Cp);
  while (reader.PiecePos < n) {
    const uint32_t at = static_cast<uint32_t>(startFc + reader.PiecePos * w);
    // New formatting is written before events and the character itself, so that both find the
    // right values in force.
    if (LookupCharRun(reader, at)) {
      ComposeWordProps(reader, wcfCharacter);
      EmitCharFormat(reader);
    }
    HandleWordEvents(reader);
    const int32_t taken = std::max(ReadWordCharacter(reader), 1);
    // PiecePos and Cp must move together: StretchLimit converts between them.
    reader.PiecePos += taken;
    reader.Cp += taken;
    NextCodePageRun(reader);
  }
  // Handles events that fall exactly on the end of the piece, behind its last character.
  HandleWordEvents(reader);
}

// ---- The piece table ----

void ReadWordStoryPieces(TWordReader& reader) {
  const bool useClx = reader.Complex || reader.Word97();
  // Without a piece table the text is one 8-bit block from kFcMin on, with the stories one after
  // another; ReadWordPiece picks out the current one.
  if (!useClx) {
    int64_t total = 0;
    for (int32_t s : {wsMain, wsFootnotes, wsHeaders, wsEndnotes}) total += reader.StoryLength[static_cast<size_t>(s)];
    reader.Piece = TWordPiece();
    ReadWordPiece(reader, 0, reader.FibU32(fib::kFcMin), total, true);
    return;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(reader.Clx.data());
  const size_t size = reader.Clx.size();
  std::vector<std::pair<const uint8_t*, size_t>> prcs;
  size_t at = 0;
  while (at < size && p[at] == 1) {
    if (at + 3 > size) throw EWordFileError("piece table");
    const size_t cb = TextU16(p + at + 1);
    if (at + 3 + cb > size) throw EWordFileError("piece table");
    // Property lists stay in reader.Clx and pieces point into it, so that buffer must not change
    // while pieces are read.
    prcs.emplace_back(p + at + 3, cb);
    at += 3 + cb;
  }
  // No piece table follows the property lists, so the story stays empty.
  if (at >= size || p[at] != 2) return;
  if (at + 5 > size) throw EWordFileError("piece table");
  const uint32_t lcb = TextU32(p + at + 1);
  const size_t block = at + 5;
  if (lcb < 4 || lcb > size - block) throw EWordFileError("piece table");
  // The table holds n + 1 positions of four bytes and n entries of eight: a length of 40 gives n =
  // 3, with 16 + 24 bytes.
  const size_t n = (lcb - 4) / 12;
  const uint8_t* cps = p + block;
  const uint8_t* pcds = cps + 4 * (n + 1);
  // The whole table is checked before the first piece is read, so a corrupt one adds no text at
  // all.
  for (size_t i = 0; i < n; ++i)
    if (static_cast<int32_t>(TextU32(cps + 4 * i)) < 0 ||
        static_cast<int32_t>(TextU32(cps + 4 * i)) > static_cast<int32_t>(TextU32(cps + 4 * (i + 1))))
      throw EWordFileError("piece table");
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* pcd = pcds + 8 * i;
    const int32_t cp = static_cast<int32_t>(TextU32(cps + 4 * i));
    const int64_t length = int64_t{static_cast<int32_t>(TextU32(cps + 4 * (i + 1)))} - cp;
    uint32_t fc = TextU32(pcd + 2);
    bool eightBit = !reader.Word97();
    // This bit marks 8-bit text whose offset is stored doubled: 0x40001000 means offset 0x800.
    if (fc & 0x40000000u) {
      eightBit = true;
      fc = (fc & ~0x40000000u) / 2;
    }
    TWordPiece piece;
    const uint16_t prm = TextU16(pcd + 6);
    // A set low bit makes the rest an index into the property lists: 5 picks list 2. An index
    // beyond them leaves the piece without modifiers.
    if (prm & 1) {
      const size_t k = prm >> 1;
      if (k < prcs.size()) {
        piece.Props = prcs[k].first;
        piece.PropsLength = prcs[k].second;
      }
    } else if (prm != 0) {
      if (reader.Word97()) {
        // Bits 1 to 7 select the opcode and the high byte is its operand: 0x0108 gives code 4,
        // opcode 0x2602 and operand 1, stored as 02 26 01.
        const uint16_t opcode = Prm0Opcode(static_cast<uint8_t>((prm >> 1) & 0x7F));
        if (opcode != 0) {
          piece.SinglePrm[0] = static_cast<uint8_t>(opcode);
          piece.SinglePrm[1] = static_cast<uint8_t>(opcode >> 8);
          piece.SinglePrm[2] = static_cast<uint8_t>(prm >> 8);
        }
      } else {
        // Before Word 97 the code is used directly, followed by its operand, which makes the two
        // bytes ComposeWordProps expects.
        piece.SinglePrm[0] = static_cast<uint8_t>((prm & 0xFF) >> 1);
        piece.SinglePrm[1] = static_cast<uint8_t>(prm >> 8);
      }
    }
    reader.Piece = piece;
    ReadWordPiece(reader, cp, fc, length * (eightBit ? 1 : 2), eightBit);
  }
  // Clears the last piece's modifiers and its pointer into Clx, so that later composing does not
  // pick them up.
  reader.Piece = TWordPiece();
}

}  // namespace qv
