/*
 * Loads a Word 6 or Word 97 binary document into a TDoc. ReadWordDoc checks the file header block
 * (FIB), builds a TWordReader over the load context and lets ReadWordParts read the tables; the
 * text stories come last, since they draw on those tables. Most tables are found through pairs of
 * offset and length in the FIB, whose positions depend on the version. A block that is absent
 * reads as empty, while one that lies outside its stream throws, and ReadWordDoc turns the
 * exception into a failed load. String tables share one walker, which the bookmark names and the
 * summary use.
 */
#include "formats/word/WordReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/ReaderSupport.h"
#include "formats/word/WordReaderState.h"
#include "formats/word/WordStorageProbe.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "platform/storage/PropertySets.h"

namespace qv {

const char* const kSWordEncrypted =
    "Document \"%s\" cannot be opened because Quorvane does not support MS Word encrypted documents.";

namespace {

// The first word of the main stream must be one of these two identifiers and the second word, the
// format version, at least kWordReaderLowestFib.
constexpr uint16_t kWordReaderIdent6 = 0xA5DC;
constexpr uint16_t kWordReaderIdent97 = 0xA5EC;
constexpr uint16_t kWordReaderLowestFib = 101;

uint16_t ReaderU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReaderU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The probe over a memory window: the compound file, its "WordDocument" stream and the FIB.
bool ProbeWordMemory(TLoadContext& context) {
  if (!context.Buffer || context.Limit < 8) return false;
  std::shared_ptr<TCompoundFile> file =
      TCompoundFile::OpenBytes(std::string(reinterpret_cast<const char*>(context.Buffer),
                                           static_cast<size_t>(context.Limit)));
  if (!file) return false;
  std::shared_ptr<TCompoundStream> stream = file->OpenStream("WordDocument");
  if (!stream) return false;
  std::array<uint8_t, kFibSize> fibBytes{};
  // A stream shorter than the FIB is accepted from 4 bytes on, enough for the identifier and the
  // version; the rest of the array stays zero, which later reads as absent blocks.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(stream->Size(), kFibSize));
  if (n < 4 || stream->Read(0, fibBytes.data(), n) != TStorageError::None) return false;
  const uint16_t ident = ReaderU16(fibBytes.data());
  if ((ident != kWordReaderIdent6 && ident != kWordReaderIdent97) || ReaderU16(fibBytes.data() + 2) < kWordReaderLowestFib)
    return false;
  context.Fib = fibBytes;
  context.Storage = std::move(file);
  context.Stream = std::move(stream);
  context.StorageState = ssWordStorage;
  return true;
}

// ---- Document properties ----

void ReadWordDop(TWordReader& reader) {
  const uint32_t fc = reader.FibU32(fib::kDop);
  const auto lcb = static_cast<int32_t>(reader.FibU32At((reader.Word97() ? fib::kDop.Word97 : fib::kDop.Word6) + 4u));
  if (lcb <= 0) return;
  std::string bytes;
  // The block's length varies, so at most kWordDopSize bytes are read into a zeroed array, and
  // fields beyond a shorter block read as 0.
  reader.ReadBlock(*reader.Table, fc, std::min<int32_t>(lcb, static_cast<int32_t>(kWordDopSize)), bytes);
  std::array<uint8_t, kWordDopSize> dop{};
  std::memcpy(dop.data(), bytes.data(), bytes.size());
  const uint8_t* d = dop.data();
  TDoc& doc = reader.Doc;
  auto clampStart = [](int32_t v) { return std::clamp(v, 1, 16383); };
  if (doc.SectionCount() > 0) {
    TSection& section = *doc.SectionAt(0);
    section.PageSetup.OddEvenHeaders = d[0] & 1;
    section.FootnoteSettings.Position = (d[0] >> 5) & 3;
    section.FootnoteSettings.Numbering = static_cast<uint8_t>(d[2] & 3);
    // The word packs the numbering mode in its low 2 bits and the first number in the upper 14:
    // 0x0014 gives mode 0 and start 5. A stored 0 is raised to 1.
    section.FootnoteSettings.StartNumber = clampStart(ReaderU16(d + 2) >> 2);
    section.PageSetup.MirrorMargins = (d[6] >> 5) & 1;
    section.EndnoteSettings.Numbering = static_cast<uint8_t>(d[0x34] & 3);
    section.EndnoteSettings.StartNumber = clampStart(ReaderU16(d + 0x34) >> 2);
    section.EndnoteSettings.Position = d[0x36] & 3;
    const uint16_t w36 = ReaderU16(d + 0x36);
    // Word 97 keeps the two number formats in words of their own, Word 6 in two 4-bit fields of
    // the word at 0x36.
    if (reader.Word97()) {
      section.FootnoteSettings.NumberFormat = ReaderU16(d + 0x1EC);
      section.EndnoteSettings.NumberFormat = ReaderU16(d + 0x1EE);
    } else {
      section.FootnoteSettings.NumberFormat = (w36 >> 2) & 15;
      section.EndnoteSettings.NumberFormat = (w36 >> 6) & 15;
    }
  }
  reader.HeaderBits = d[1];
  doc.HyphenateCaps = (d[5] >> 3) & 1;
  doc.AutoHyphenate = (d[5] >> 4) & 1;
  // A width of 0 is not taken over, so the document's present default stays.
  if (const uint16_t tab = ReaderU16(d + 0x0A)) doc.DefaultTabWidth = tab;
  doc.HyphenationZone = ReaderU16(d + 0x0E);
  doc.HyphenationLimit = ReaderU16(d + 0x10);
  doc.DefaultLanguage = ReaderU16(d + 0x12);
  doc.Properties.CreationTime = DateTimeFromDttm(ReaderU32(d + 0x14));
  doc.Properties.RevisionTime = DateTimeFromDttm(ReaderU32(d + 0x18));
  doc.Properties.PrintTime = DateTimeFromDttm(ReaderU32(d + 0x1C));
  const uint16_t view = ReaderU16(d + 0x52);
  // The zoom takes 9 bits from bit 3 and its mode the 2 bits from bit 12. A view word of 0x1320
  // gives zoom 100 and mode 1, zmWholePage; a zoom outside 10 to 500 becomes 100.
  const int32_t zoom = (view >> 3) & 0x1FF;
  doc.Zoom = (zoom < 10 || zoom > 500) ? 100 : zoom;
  static constexpr uint8_t kZoomModes[4] = {zmPercent, zmWholePage, zmPageWidth, zmTextWidth};
  doc.ZoomMode = kZoomModes[(view >> 12) & 3];
}

// ---- Bookmarks ----

void ReadWordBookmarks(TWordReader& reader) {
  reader.ReadTableBlock(fib::kSttbfBkmk, reader.SttbfBkmk);
  reader.ReadTableBlock(fib::kPlcfBkf, reader.PlcfBkf);
  reader.ReadTableBlock(fib::kPlcfBkl, reader.PlcfBkl);
  // The table of end positions has one more 4-byte entry than there are bookmarks: 12 bytes mean 2
  // bookmarks, and fewer than 8 mean none.
  if (reader.PlcfBkl.size() <= 7) return;
  const int32_t n = static_cast<int32_t>(reader.PlcfBkl.size() / 4) - 1;
  // The names in one walk of the table (a look-up by index would walk it again for each).
  const std::vector<std::string> names = ReadSttbStrings(reader.SttbfBkmk, reader.Word97());
  for (int32_t i = 0; i < n; ++i) {
    auto* mark = new TField(etBookmark);
    // If the name table is shorter than the position table, the bookmark is still made, without a
    // name, because leaving it out would shift the numbers of those after it.
    if (static_cast<size_t>(i) < names.size()) mark->Instruction = SystemToWide(names[static_cast<size_t>(i)]);
    mark->SourceIndex = -1;
    reader.Doc.Fields.Add(mark);
    reader.Bookmarks.push_back(mark);
  }
}

// ---- Fonts ----

// Registers the font under its main name, or under its alternative name when it has one and
// no font of the main name is registered yet.
void RegisterWordFont(TWordReader& reader, const std::string& main, const std::string& alt, uint8_t charset) {
  TFontManager* fonts = FontManager();
  const std::string& name = (!alt.empty() && fonts && fonts->RegisteredFontIndex(main) == -1) ? alt : main;
  int32_t index = DefaultCharFormat()[caFont];
  if (fonts && !name.empty()) index = fonts->RegisterFont(name, charset, true);
  reader.Fonts.push_back(index);
}

// The main name (cut at its NUL) and the alternative name (from character altIndex, cut at
// its NUL) of a font entry's name.
template <class TString>
void SplitWordFontName(const TString& full, uint8_t altIndex, TString& main, TString& alt) {
  main = full.substr(0, full.find(typename TString::value_type(0)));
  alt.clear();
  // An index of 0 means that there is no alternative name. For "Arial", a NUL and "Helv" the index
  // is 6; one past the end is ignored.
  if (altIndex != 0 && altIndex < full.size()) {
    alt = full.substr(altIndex);
    alt = alt.substr(0, alt.find(typename TString::value_type(0)));
  }
}

// Reads the font table in either layout. Each entry starts with its length less one, followed
// later by the character set at offset 4 and the alternative name's index at offset 5.
void ReadWordFonts(TWordReader& reader) {
  std::string block;
  reader.ReadTableBlock(fib::kSttbfFfn, block);
  const auto* p = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  if (reader.Word97()) {
    if (size < 4) return;
    const uint32_t count = ReaderU32(p);
    size_t at = 4;
    for (uint32_t i = 0; i < count && at < size; ++i) {
      const size_t cbM1 = p[at];
      // The name starts at byte 40, so a shorter entry is damaged. Throwing ends the whole load,
      // as the start of the next entry could not be found either.
      if (cbM1 < 40 || at + cbM1 + 1 > size) throw EWordFileError("font entry");
      // The smaller count keeps the last character inside the entry. With cbM1 51 both give 6;
      // with 50 the first gives 6 but just 5 whole characters fit.
      const size_t chars = std::min(((cbM1 - 40) >> 1) + 1, (cbM1 + 1 - 40) / 2);
      std::u16string wide;
      for (size_t k = 0; k < chars; ++k) wide.push_back(static_cast<char16_t>(ReaderU16(p + at + 40 + 2 * k)));
      std::u16string main, alt;
      SplitWordFontName(wide, p[at + 5], main, alt);
      RegisterWordFont(reader, WideToSystem(main), WideToSystem(alt), p[at + 4]);
      at += cbM1 + 1;
    }
    return;
  }
  // The Word 6 table has no count: after 2 leading bytes the entries run to the end of the block,
  // with names of single bytes from offset 6.
  size_t at = 2;
  while (at < size) {
    const size_t cbM1 = p[at];
    if (cbM1 < 5 || at + cbM1 + 1 > size) throw EWordFileError("font entry");
    const std::string full(reinterpret_cast<const char*>(p + at + 6), cbM1 - 5);
    std::string main, alt;
    SplitWordFontName(full, p[at + 5], main, alt);
    RegisterWordFont(reader, main, alt, p[at + 4]);
    at += cbM1 + 1;
  }
}

// ---- Summary ----

void ReadWordSummary(TWordReader& reader) {
  std::string assoc;
  reader.ReadTableBlock(fib::kSttbfAssoc, assoc);
  TDocProps& props = reader.Doc.Properties;
  for (int32_t i = 2; i <= 7; ++i) {
    const std::string value = ReadSttbString(assoc, i, reader.Word97());
    // Empty strings are passed over, so they do not wipe out a property that is already set.
    if (value.empty()) continue;
    switch (i) {
      case 2: props.Title = SystemToWide(value); break;
      case 3: props.Subject = SystemToWide(value); break;
      case 4: props.Keywords = SystemToWide(value); break;
      case 5: props.Comments = SystemToWide(value); break;
      case 6: props.Author = value; break;
      default: props.LastAuthor = value; break;
    }
  }
  if (!reader.Word97() || !reader.File) return;
  TSummaryInformation summary;
  if (ReadSummaryInformation(*reader.File, summary) != TStorageError::None || !summary.HasCodePage) return;
  const uint32_t cp = summary.CodePage;
  // The strings are converted only from the Windows code pages 1250 to 1257 and UTF-8. With
  // another code page the values from the string table stay.
  if (!((cp >= 1250 && cp <= 1257) || cp == 65001)) return;
  for (const TPropertyString& s : summary.Strings) {
    const std::u16string wide = cp == 65001 ? Utf8ToWide(s.Value) : AnsiToWideInCodePage(s.Value, cp);
    // These identifiers are numbered differently from the table above: 4 is the author here and
    // the keywords there. The two switches cannot be merged.
    switch (s.Id) {
      case 2: props.Title = wide; break;
      case 3: props.Subject = wide; break;
      case 4: props.Author = WideToSystem(wide); break;
      case 5: props.Keywords = wide; break;
      case 6: props.Comments = wide; break;
      case 8: props.LastAuthor = WideToSystem(wide); break;
      default: break;
    }
  }
}

// Reads the tables in an order that later steps need: the streams first, then the document
// settings, then the rest.
void ReadWordParts(TWordReader& reader) {
  TLoadContext& context = reader.Context;
  // 3. The streams.
  if (reader.Word97()) {
    // Word 97 files can hold two table streams, and this bit of the FIB tells which one is
    // current. The table stream is required, whereas Data may be missing and leaves a null pointer
    // that users must test.
    const bool one = (context.Fib[0x0B] & 2) != 0;
    reader.TableHolder = reader.File->OpenStream(one ? "1Table" : "0Table");
    if (!reader.TableHolder) throw EWordFileError("table stream");
    reader.Table = reader.TableHolder.get();
    reader.DataHolder = reader.File->OpenStream("Data");
    reader.Data = reader.DataHolder.get();
  } else {
    // Word 6 has no separate streams, so the same offsets and lengths are applied to the main
    // stream.
    reader.Table = reader.Main;
    reader.Data = reader.Main;
  }
  reader.Sprms.DataStream = reader.Data;
  // 4. The document properties.
  ReadWordDop(reader);
  // A preview needs no more than the settings read so far; ReadWordDoc tests the same flag and
  // leaves out the stories.
  if (reader.Doc.Flag(dfPropertyPreview)) return;
  // 5. Everything else but the text.
  ReadWordBookmarks(reader);
  reader.ReadTableBlock(fib::kPlcffndRef, reader.PlcffndRef);
  reader.ReadTableBlock(fib::kPlcffndTxt, reader.PlcffndTxt);
  reader.ReadTableBlock(fib::kPlcfendRef, reader.PlcfendRef);
  reader.ReadTableBlock(fib::kPlcfendTxt, reader.PlcfendTxt);
  reader.ReadTableBlock(fib::kPlcfHdd, reader.PlcfHdd);
  reader.ReadTableBlock(fib::kPlcftxbxTxt, reader.PlcftxbxTxt);
  reader.ReadTableBlock(fib::kPlcfHdrtxbxTxt, reader.PlcfHdrtxbxTxt);
  // Fonts go ahead of lists and styles because Sprms, the decoder of formatting properties,
  // reaches font numbers through reader.Fonts.
  ReadWordFonts(reader);
  if (reader.Word97()) ReadWordLists(reader);
  ReadWordSummary(reader);
  ReadWordStyles(reader);
  reader.ReadTableBlock(fib::kPlcfBteChpx, reader.BteChpx);
  reader.ReadTableBlock(fib::kPlcfBtePapx, reader.BtePapx);
  // The four text lengths are added in 64 bits, as their 32-bit sum could wrap, and then clamped
  // to the range that the progress display takes.
  const int64_t total = int64_t{reader.FibU32(fib::kCcpText)} + reader.FibU32(fib::kCcpFtn) +
                        reader.FibU32(fib::kCcpHdd) + reader.FibU32(fib::kCcpEdn);
  if (LoadProgressShown())
    if (IEditShell* shell = EditShell()) shell->SetProgress(static_cast<int32_t>(std::clamp<int64_t>(total, 0, INT32_MAX)));
}

}  // namespace

// ---- The reader state ----

TWordReader::TWordReader(TLoadContext& context) : Context(context), Doc(context.Doc) {
  const uint16_t ident = ReaderU16(context.Fib.data());
  Version = ident == kWordReaderIdent97 ? wvWord97 : wvWord6;
  Complex = (context.Fib[0x0A] & 4) != 0;
  File = WordStorage(context);
  Main = WordDocumentStream(context);
  Sprms.Version = Version;
  // Sprms keeps addresses of this object's members and of the context, so the reader must not be
  // copied or moved and the context must outlive it. Fonts is still empty here and is filled later
  // through ReadWordFonts.
  Sprms.Doc = &Doc;
  Sprms.ParStyles = Doc.Styles;
  Sprms.Fonts = &Fonts;
  Sprms.DefaultFont = DefaultCharFormat()[caFont];
  Sprms.OpenFields = &context.OpenFields;
}

// Offset 0 stands for a field that the version does not have. It gives 0, as does an offset beyond
// the FIB, so a missing length reads as an empty block.
uint32_t TWordReader::FibU32At(size_t offset) const {
  if (offset == 0 || offset + 4 > kFibSize) return 0;
  return ReaderU32(Context.Fib.data() + offset);
}

uint32_t TWordReader::FibU32(TFibField field) const { return FibU32At(Word97() ? field.Word97 : field.Word6); }

// On a normal return out holds exactly lcb bytes, or none if lcb is not positive; otherwise an
// exception is thrown. Callers can therefore go by the size of out alone.
void TWordReader::ReadBlock(const TCompoundStream& stream, uint32_t fc, int32_t lcb, std::string& out) const {
  out.clear();
  if (lcb <= 0) return;
  // Checked in 64 bits and before the resize: an offset of 0xFFFFFFF0 with a length of 0x20 would
  // wrap to 0x10 in 32 bits, and a false length would allocate memory for nothing.
  if (uint64_t{fc} + static_cast<uint64_t>(lcb) > stream.Size()) throw EWordFileError("block outside its stream");
  out.resize(static_cast<size_t>(lcb));
  if (stream.Read(fc, out.data(), out.size()) != TStorageError::None) throw EWordFileError("read failed");
}

void TWordReader::ReadTableBlock(TFibField field, std::string& out) const {
  const size_t offset = Word97() ? field.Word97 : field.Word6;
  // An absent field has to be caught here, since offset + 4 would be 4 and the length would come
  // from an unrelated part of the FIB.
  if (offset == 0) {
    out.clear();
    return;
  }
  ReadBlock(*Table, FibU32At(offset), static_cast<int32_t>(FibU32At(offset + 4)), out);
}

// ---- Entries ----

TDateTime DateTimeFromDttm(uint32_t dttm) {
  if (dttm == 0) return 0;
  const int year = 1900 + static_cast<int>((dttm >> 20) & 0x1FF);
  const int month = static_cast<int>((dttm >> 16) & 15);
  const int day = static_cast<int>((dttm >> 11) & 31);
  const int hour = static_cast<int>((dttm >> 6) & 31);
  const int minute = static_cast<int>(dttm & 63);
  TDateTime date = 0;
  if (!TryMakeDate(year, month, day, date) || hour > 23 || minute > 59) return CurrentDateTime();
  return date + EncodeTimeValue(static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0);
}

namespace {

// Walks the strings of a string table in order, up to the one of index last (all with -1);
// visit(index, offset, units, wide) sees each. Stops where a string does not fit.
template <class TVisit>
void WalkSttb(std::string_view sttb, bool word97, int64_t last, TVisit visit) {
  const auto* p = reinterpret_cast<const uint8_t*>(sttb.data());
  const size_t size = sttb.size();
  size_t at = 2;
  // A Word 6 table states no count, so its walk ends with the bytes, after the 2 leading ones
  // skipped by at.
  size_t count = SIZE_MAX;
  size_t extra = 0;
  bool wide = false;
  if (word97) {
    if (size < 4) return;
    // A first word of 0xFFFF marks two-byte characters. The count and the extra size then follow
    // at offset 2 and the strings start at 6; without the mark they start at 4.
    wide = ReaderU16(p) == 0xFFFF;
    at = wide ? 2 : 0;
    if (size < at + 4) return;
    count = ReaderU16(p + at);
    extra = ReaderU16(p + at + 2);
    at += 4;
  }
  for (size_t i = 0; i < count && at < size && (last < 0 || static_cast<int64_t>(i) <= last); ++i) {
    const size_t head = wide ? 2 : 1;
    if (at + head > size) return;
    const size_t n = wide ? ReaderU16(p + at) : p[at];
    // n counts characters, so a wide string of 3 takes 2 + 6 = 8 bytes. Since its end is checked
    // before the visit, visitors need no bounds checks of their own.
    const size_t bytes = head + (wide ? 2 * n : n);
    if (at + bytes > size) return;
    visit(i, at + head, n, wide);
    // In Word 97 tables each string may be followed by extra bytes, which have to be stepped over
    // to reach the next length.
    at += bytes + extra;
  }
}

std::string SttbText(std::string_view sttb, size_t offset, size_t units, bool wide) {
  if (!wide) return std::string(sttb.substr(offset, units));
  std::u16string text;
  const auto* p = reinterpret_cast<const uint8_t*>(sttb.data()) + offset;
  for (size_t k = 0; k < units; ++k) text.push_back(static_cast<char16_t>(ReaderU16(p + 2 * k)));
  return WideToSystem(text);
}

}  // namespace

// Gives an empty string for an index that is negative or past the end. The early return is needed
// because WalkSttb takes a negative index as a request for all strings.
std::string ReadSttbString(std::string_view sttb, int32_t index, bool word97) {
  std::string out;
  if (index < 0) return out;
  WalkSttb(sttb, word97, index, [&](size_t i, size_t offset, size_t units, bool wide) {
    if (static_cast<int32_t>(i) == index) out = SttbText(sttb, offset, units, wide);
  });
  return out;
}

// A string's place in the result is its index in the table. A damaged table gives the strings
// before the damage, so the result may be shorter than the stated count.
std::vector<std::string> ReadSttbStrings(std::string_view sttb, bool word97) {
  std::vector<std::string> out;
  WalkSttb(sttb, word97, -1, [&](size_t, size_t offset, size_t units, bool wide) {
    out.push_back(SttbText(sttb, offset, units, wide));
  });
  return out;
}

bool ReadWordDoc(TLoadContext& context) {
  TDoc& doc = context.Doc;
  // The loader probes files; a memory block is probed here, over the memory window.
  if (context.StorageState != ssWordStorage &&
      (context.Request.Source != lsMemory || !ProbeWordMemory(context))) {
    ReportOpeningError(context);
    return false;
  }
  // An encrypted document is turned down before any table is read. The message is shown for files
  // only; other sources just get false.
  if (context.Fib[0x0B] & 1) {
    if (context.Request.Source == lsFile)
      ShowInformation(FormatText(kSWordEncrypted, {context.Request.FileName}));
    return false;
  }
  bool ok = true;
  {
    TWordReader reader(context);
    // The tab table and the style list belong to the context and are reused if present, so what is
    // built from them can outlast the reader, which ends with this block.
    if (!context.ReaderTabs) context.ReaderTabs = std::make_unique<TTabTable>();
    if (!context.ReaderStyles) context.ReaderStyles = std::make_unique<TStyleList>(&doc);
    reader.Sprms.Tabs = context.ReaderTabs.get();
    reader.Sprms.CharStyles = context.ReaderStyles.get();
    // Any exception from the readers ends up here and becomes one error report and a false result.
    // What was already put into the document is not taken back.
    try {
      if (!reader.File || !reader.Main) throw EWordFileError("no storage");
      ReadWordParts(reader);
      if (!doc.Flag(dfPropertyPreview)) ReadWordStories(reader);
    } catch (const std::exception&) {
      ReportOpeningError(context);
      ok = false;
    }
  }
  // The clean-up of every path; the loader releases the storage.
  CloseOpenFields(context);
  // The list holds plain pointers, so each definition is deleted before Clear drops them. This
  // runs after a failed read as well.
  for (int32_t i = 0; i < context.ListDefinitions.Count(); ++i) delete context.ListDefinitions.GetAs<TAutoList>(i);
  context.ListDefinitions.Clear();
  return ok;
}

bool LoadWordDocFromMemory(TDoc& doc, const std::string& bytes) {
  return LoadFromMemory(doc, bytes, fcDoc);
}

}  // namespace qv
