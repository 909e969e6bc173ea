// The Windows Write reader. The file is 128-byte pages with little-endian numbers: the
// header page, the text from offset 128 to fcMac, then the character property pages, the
// paragraph property pages (from pnPara), and further tables up to pnMac pages, among them
// the font table (at pnFfntb). A property page holds its runs (FODs: the end of the run and
// the offset of its property record) from offset 4 and their count in its last byte.
#include "formats/word/WriteReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "formats/rtf/LoadInput.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/ReaderSupport.h"
#include "foundation/CodePages.h"
#include "foundation/Exceptions.h"

namespace qv {

namespace {

constexpr int32_t kWriPage = 128;
// The tab stops set this length: 14 entries of 4 bytes from offset 22 end at 22 + 56 = 78.
constexpr int32_t kWriParRecord = 78;
constexpr int32_t kWriCharRecord = 6;
constexpr int32_t kWriMaxFods = 20;  // (127 - 4) / 6 runs fit in a page
// 65536 pages is as many as a 16-bit page number can address. The limit of 8 MiB also lets text
// positions fit in uint32_t and page numbers in int32_t.
constexpr int64_t kWriMaxFile = int64_t{128} * 65536;

// The file's bytes with checked reads: a read outside the file raises.
class TWriBytes {
 public:
  explicit TWriBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  const uint8_t* At(int64_t offset, int64_t count) const {
    // The count is compared with what is left after offset, not offset + count with the size, so
    // the sum cannot overflow. A count of 0 at the very end of the file passes, which NextRun
    // needs for a record on a page's last byte.
    if (offset < 0 || count < 0 || offset > Size() || count > Size() - offset)
      throw Exception("The Write file ends early.");
    return reinterpret_cast<const uint8_t*>(bytes_.data()) + offset;
  }
  uint8_t U8(int64_t offset) const { return *At(offset, 1); }
  uint16_t U16(int64_t offset) const {
    const uint8_t* p = At(offset, 2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32(int64_t offset) const {
    const uint8_t* p = At(offset, 4);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }

 private:
  std::string bytes_;
};

// The cast gives the sign: bytes FF FF become -1. There is no bounds check here, so the caller
// must own two bytes at p.
int16_t WriS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// One chain of property runs (character or paragraph).
struct TWriRuns {
  int32_t Page = 0;      // the property page being read
  int32_t EndPage = 0;   // pages from here on are not this chain's
  int32_t Fod = -1;      // the run read last in the page
  int32_t Crun = 0;
  uint32_t FcLim = 0;    // end of the current run
  // Kept as int32_t so that -2 differs from any 16-bit offset in the file, including 0xFFFF, which
  // means a run without a record.
  int32_t Bfprop = -2;   // the last record's offset; -2 none yet
  // Also set while the last run is still current, so a true NextRun can leave Done set. Test FcLim
  // to learn whether the current run still covers a position.
  bool Done = false;     // no further runs (the last run reaches fcMac)
  std::vector<uint8_t> Record;  // the current record over its defaults
};

// Walks the text once with pos_, while parRuns_ and charRuns_ move forward beside it and never
// back. The Apply methods turn the current records into parFormat_ and charFormat_, which are then
// written into the loader's current paragraph.
class TWriReader {
 public:
  TWriReader(TLoadContext& context, std::string bytes) : ctx_(context), doc_(context.Doc), file_(std::move(bytes)) {}
  void Read();

 private:
  void ReadFonts();
  // Moves to the next run; false when there is none (the chain keeps its last record).
  bool NextRun(TWriRuns& runs, int32_t recordSize, const uint8_t* defaults);
  void ApplyParagraphRecord();
  void ApplyCharRecord();
  bool SpecialParagraph() const { return (parRuns_.Record[16] & 0x06) != 0 || (parRuns_.Record[16] & 0x10) != 0; }
  bool PictureParagraph() const { return (parRuns_.Record[16] & 0x10) != 0; }
  void ReadPicture(uint32_t at, uint32_t end);
  void PassSpecialParagraphs();
  void CatchUpCharRuns();
  void WriteDifferences(bool all);
  void AppendSpecial(uint8_t code);

  TLoadContext& ctx_;
  TDoc& doc_;
  TWriBytes file_;
  uint32_t fcMac_ = 128;
  int32_t pageCount_ = 0;
  // Indexed by the file's font number. The value is the font manager's index, or -1 where no font
  // could be registered.
  std::vector<int32_t> fonts_;
  TWriRuns parRuns_;
  TWriRuns charRuns_;
  TParFormat parFormat_{};
  TCharFormat charFormat_{};
  uint32_t pos_ = 128;
};

// Used when a chain has no runs, and as the tail of a record shorter than this. Offset 10 gives a
// line spacing of 240; the zeros from offset 12 mean an ordinary paragraph without tab stops.
const uint8_t kWriParDefaults[kWriParRecord] = {61, 0, 30, 0, 0, 0, 0, 0, 0, 0, 240, 0};
const uint8_t kWriCharDefaults[kWriCharRecord] = {1, 0, 24, 0, 0, 0};

// Loads the next run's end and record. False leaves Record as it was, so callers can go on using
// the last properties.
bool TWriReader::NextRun(TWriRuns& runs, int32_t recordSize, const uint8_t* defaults) {
  if (runs.Done) return false;
  ++runs.Fod;
  while (runs.Fod >= runs.Crun) {
    if (runs.Fod >= 0 && runs.Crun > 0) ++runs.Page;  // the page's runs are used up
    if (runs.Page >= runs.EndPage) {
      runs.Done = true;
      return false;
    }
    runs.Crun = std::min<int32_t>(file_.U8(int64_t{runs.Page} * kWriPage + 127), kWriMaxFods);
    runs.Fod = 0;
    // An empty page is passed here, since the step at the top of the loop needs Crun > 0. The two
    // conditions exclude each other, so a page is never passed twice.
    if (runs.Crun == 0) ++runs.Page;
  }
  const int64_t page = int64_t{runs.Page} * kWriPage;
  const int64_t fod = page + 4 + 6 * runs.Fod;
  const uint32_t fcLim = file_.U32(fod);
  const uint16_t bfprop = file_.U16(fod + 4);
  // A run that does not end behind the one before is corruption: the runs end here.
  if (fcLim <= runs.FcLim && runs.Bfprop != -2) {
    runs.Done = true;
    runs.FcLim = fcMac_;
    return false;
  }
  runs.FcLim = std::min(fcLim, fcMac_);
  if (runs.FcLim >= fcMac_) runs.Done = true;
  if (runs.Bfprop == bfprop) return true;
  runs.Bfprop = bfprop;
  // The defaults go in first and the file's bytes over them, so Record has its full length
  // whatever the file gives, and the Apply methods can index it without checks.
  runs.Record.assign(defaults, defaults + recordSize);
  if (bfprop == 0xFFFF) return true;
  const int64_t record = page + 4 + bfprop;
  if (record >= page + kWriPage) return true;  // outside its page: the defaults
  // The page's end limits the copy too. With bfprop 100 the record starts at byte 104 of the page,
  // so at most 128 - 104 - 1 = 23 bytes follow its count, even if the count says 60.
  const int32_t cch = std::min<int32_t>({file_.U8(record), recordSize, static_cast<int32_t>(page + kWriPage - record - 1)});
  const uint8_t* bytes = file_.At(record + 1, cch);
  std::copy(bytes, bytes + cch, runs.Record.begin());
  return true;
}

// A run marked 0xFFFF takes the loader's default format unchanged, not the values of
// kWriParDefaults. With no run read at all, Bfprop is -2 and the defaults in Record are applied.
void TWriReader::ApplyParagraphRecord() {
  const std::vector<uint8_t>& r = parRuns_.Record;
  TParFormat f = ctx_.DefaultParFormat;
  if (parRuns_.Bfprop != 0xFFFF) {
    f[paAlignment] = r[1] & 3;
    f[paRightIndent] = std::clamp<int32_t>(WriS16(&r[4]), -31680, 31680);
    f[paLeftIndent] = std::clamp<int32_t>(WriS16(&r[6]), -31680, 31680);
    f[paFirstIndent] = std::clamp<int32_t>(WriS16(&r[8]), -31680, 31680);
    const int32_t spacing = WriS16(&r[10]);
    if (spacing > 0) {
      f[paLineSpacing] = std::min(spacing, 31680);
      f[paMultiple] = 1;
    }
    if (ctx_.ReaderTabs) {
      // ReaderTabs is a scratch table that belongs to the context. It is cleared before use and
      // again afterwards, so one paragraph's stops do not reach the next; the format keeps just
      // the interned result.
      TTabTable& tabs = *ctx_.ReaderTabs;
      tabs.Clear();
      for (int32_t t = 0; t < 14; ++t) {
        const uint8_t* d = &r[static_cast<size_t>(22 + 4 * t)];
        const int32_t position = static_cast<uint16_t>(d[0] | d[1] << 8);
        // Position 0 ends the list, so fewer than 14 stops need no count.
        if (position == 0) break;
        tabs.Add(PackTabStop(std::min(position, kTabEdge), (d[2] & 7) != 0 ? tkDecimal : tkLeft, 0));
      }
      if (tabs.Count() > 0) {
        tabs.Sort();
        f[paTabs] = TabManager().Intern(tabs);
      }
      tabs.Clear();
    }
  }
  parFormat_ = f;
}

void TWriReader::ApplyCharRecord() {
  const std::vector<uint8_t>& r = charRuns_.Record;
  TCharFormat f = ctx_.DefaultCharFormat;
  if (charRuns_.Bfprop != 0xFFFF) {
    // The font number is split: the upper six bits of byte 1 are its low part, and byte 4 counts
    // in steps of 64. Bytes 1 = 13 and 4 = 1 give font 64 + 3 = 67, with bold on and italic off. A
    // number outside fonts_, or one without a registered font, keeps the default font.
    const int32_t font = r[4] * 64 + r[1] / 4;
    if (font < static_cast<int32_t>(fonts_.size()) && fonts_[static_cast<size_t>(font)] >= 0)
      f[caFont] = fonts_[static_cast<size_t>(font)];
    if (r[2] > 0) f[caSize] = r[2];
    f[caBold] = r[1] & 1;
    f[caItalic] = (r[1] >> 1) & 1;
    f[caUnderline] = r[3] & 1;
    // Read as signed: 6 gives script 1, 250 becomes -6 and gives script 2, and 0 gives none.
    const auto position = static_cast<int8_t>(r[5]);
    f[caScript] = position > 0 ? 1 : position < 0 ? 2 : 0;
  }
  charFormat_ = f;
}

void TWriReader::ReadFonts() {
  const int32_t pnFfntb = file_.U16(28);
  if (pnFfntb >= pageCount_) return;
  int64_t at = int64_t{pnFfntb} * kWriPage;
  const int32_t count = file_.U16(at);
  at += 2;
  int32_t page = pnFfntb;
  TFontManager* fonts = FontManager();
  // Each pass adds a font, moves to a later page or leaves the loop, so a damaged table cannot
  // keep it running.
  while (static_cast<int32_t>(fonts_.size()) < count) {
    const uint16_t cbFfn = file_.U16(at);
    if (cbFfn == 0) break;
    if (cbFfn == 0xFFFF) {
      // The table goes on at the start of the next page, within the file's pages.
      if (++page >= pageCount_) break;
      at = int64_t{page} * kWriPage;
      continue;
    }
    // The name follows the two-byte length and one further byte. It ends at a zero, after 33 bytes
    // or at the end of the file.
    const int64_t nameAt = at + 3;
    std::string name;
    for (int32_t i = 0; i < 33 && nameAt + i < file_.Size(); ++i) {
      const uint8_t c = file_.U8(nameAt + i);
      if (c == 0) break;
      name += static_cast<char>(c);
    }
    int32_t index = -1;
    if (fonts && !name.empty()) {
      index = fonts->RegisteredFontIndex(name);
      if (index < 0) index = fonts->RegisterFont(name, DefaultCharset, false);
    }
    // A font that failed is stored as -1 rather than left out, because character records refer to
    // fonts by their place in the table.
    fonts_.push_back(index);
    // cbFfn does not count its own two bytes: with a length of 10 the next entry starts 12 bytes
    // on.
    at += int64_t{cbFfn} + 2;
    if (at >= int64_t{pageCount_} * kWriPage) break;
  }
}

void TWriReader::AppendSpecial(uint8_t code) {
  TPar& par = *ctx_.CurrentParagraph;
  AppendTag(par.Text, tcSpecial, code);
  par.Codes.AppendByte(code);
}

// With all false it writes what differs from the default format, which is enough at the start of a
// paragraph. Within a paragraph all must be true: when bold text turns plain, bold equals the
// default again, and leaving it out would let the bold go on.
void TWriReader::WriteDifferences(bool all) {
  TPar& par = *ctx_.CurrentParagraph;
  for (int32_t a = kCharAttrCount - 1; a >= 0; --a) {
    const auto i = static_cast<size_t>(a);
    if (charFormat_[i] == kMixed) continue;
    if (all || charFormat_[i] != ctx_.DefaultCharFormat[i])
      AppendTag(par.Text, static_cast<uint8_t>(a), static_cast<uint32_t>(charFormat_[i]));
  }
}

// Loops because a skipped paragraph or picture can carry pos_ past several character runs at once.
// The format is applied even if no run was passed.
void TWriReader::CatchUpCharRuns() {
  while (!charRuns_.Done && charRuns_.FcLim <= pos_) {
    if (!NextRun(charRuns_, kWriCharRecord, kWriCharDefaults)) break;
  }
  ApplyCharRecord();
}

void TWriReader::ReadPicture(uint32_t at, uint32_t end) {
  if (end < at || end - at < 40) return;
  const int32_t mm = file_.U16(at);
  if (mm == 227 || mm == 228) return;  // bitmaps and OLE objects are not read
  const int32_t xExt = file_.U16(at + 2);
  const int32_t yExt = file_.U16(at + 4);
  const int32_t dxaSize = file_.U16(at + 10);
  const int32_t dyaSize = file_.U16(at + 12);
  const uint32_t cbSize = file_.U32(at + 32);
  const int32_t mx = file_.U16(at + 36);
  const int32_t my = file_.U16(at + 38);
  // The subtraction cannot wrap, since at least 40 bytes were required above. A run of 200 bytes
  // leaves room for at most 160 bytes of data.
  if (cbSize == 0 || cbSize > end - at - 40) return;  // the data must lie in the paragraph
  const uint8_t* data = file_.At(int64_t{at} + 40, cbSize);
  auto* picture = new TDocPicture(&doc_);
  picture->Format.Width = dxaSize;
  picture->Format.Height = dyaSize;
  // Tenths are dropped: 1000 gives 100, and a value below 10 is raised from 0 to 1.
  picture->Format.ScaleX = std::clamp(mx / 10, 1, 1000);
  picture->Format.ScaleY = std::clamp(my / 10, 1, 1000);
  TDocObjectImage& image = picture->Image();
  image.Kind = ikMetafile;
  image.WmfBits = true;
  image.MapMode = mm & 15;
  image.ExtentX = xExt;
  image.ExtentY = yExt;
  if (!image.StoreData("", data, cbSize)) {
    // The picture has not been added to the document yet, so it is still this method's to delete.
    delete picture;
    return;
  }
  doc_.AddObject(picture);
  TPar& par = *ctx_.CurrentParagraph;
  AppendTag(par.Text, tcPicture, picture->Handle());
  par.Codes.AppendByte(pcPicture);
}

// Steps over special paragraphs from pos_ on. Pictures are put into the current paragraph, ahead
// of the text that follows; the others leave nothing. Both formats are brought up to date, so
// callers must write the character attributes after this call, not before.
void TWriReader::PassSpecialParagraphs() {
  while (pos_ < fcMac_ && SpecialParagraph()) {
    // Never behind pos_, so a run that ended earlier cannot move the reader back.
    const uint32_t end = std::max(parRuns_.FcLim, pos_);
    if (PictureParagraph()) ReadPicture(pos_, std::min(end, fcMac_));
    pos_ = end;
    if (!NextRun(parRuns_, kWriParRecord, kWriParDefaults)) {
      // No run describes the rest: it is ordinary text.
      if (pos_ < fcMac_) parRuns_.Record.assign(kWriParDefaults, kWriParDefaults + kWriParRecord);
      if (pos_ >= fcMac_ || parRuns_.Done) {
        ApplyParagraphRecord();
        CatchUpCharRuns();
        break;
      }
    }
    ApplyParagraphRecord();
    CatchUpCharRuns();
  }
}

void TWriReader::Read() {
  pageCount_ = static_cast<int32_t>(file_.Size() / kWriPage);
  // Keeps the text end between the header page and the file's end. A value below 128 gives an
  // empty text instead of a negative length.
  fcMac_ = std::clamp<uint32_t>(file_.U32(14), 128, static_cast<uint32_t>(file_.Size()));
  const int32_t pnMac = std::min<int32_t>(file_.U16(96), pageCount_);
  pageCount_ = pnMac > 0 ? pnMac : pageCount_;
  const int32_t pnPara = file_.U16(18);
  ReadFonts();
  // The character pages start at the first page boundary at or after the text's end: fcMac 300
  // gives (300 + 127) / 128 = 3, which is offset 384.
  charRuns_.Page = static_cast<int32_t>((fcMac_ + 127) / 128);
  charRuns_.EndPage = std::min(pnPara, pageCount_);
  parRuns_.Page = pnPara;
  parRuns_.EndPage = pageCount_;
  // Filled before the first NextRun, because the Apply methods and SpecialParagraph index the
  // records even if a chain turns out to have no runs.
  charRuns_.Record.assign(kWriCharDefaults, kWriCharDefaults + kWriCharRecord);
  parRuns_.Record.assign(kWriParDefaults, kWriParDefaults + kWriParRecord);
  if (!NextRun(parRuns_, kWriParRecord, kWriParDefaults)) parRuns_.FcLim = fcMac_;
  if (!NextRun(charRuns_, kWriCharRecord, kWriCharDefaults)) charRuns_.FcLim = fcMac_;
  ApplyParagraphRecord();
  ApplyCharRecord();
  TPar* par = ctx_.CurrentParagraph;
  par->Text.Clear();
  par->Codes.Clear();
  pos_ = 128;
  PassSpecialParagraphs();
  WriteDifferences(false);
  // One check covers the whole text, so text[] may be indexed directly as long as the position
  // stays below fcMac_.
  const uint8_t* text = file_.At(0, fcMac_);
  while (pos_ < fcMac_) {
    const uint8_t c = text[pos_];
    if (c == '\t') {
      AppendSpecial(pcTab);
      ++pos_;
    } else if (c == 12) {
      AppendSpecial(pcPageBreak);
      ++pos_;
    } else if (c == 13) {
      // The mark and the format must be in place before AppendReaderParagraph. CurrentParagraph is
      // fetched again after it, because the lines below clear and fill the following paragraph.
      AppendSpecial(pcParMark);
      ctx_.CurrentParagraph->Format = parFormat_;
      AppendReaderParagraph(ctx_, parFormat_);
      ctx_.CurrentParagraph->Text.Clear();
      ctx_.CurrentParagraph->Codes.Clear();
      // Passes the mark and the byte after it as a pair. If the mark is the text's last byte, the
      // minimum stops pos_ at fcMac_.
      pos_ = std::min(pos_ + 2, fcMac_);
      if (parRuns_.FcLim < fcMac_ && parRuns_.FcLim <= pos_) {
        if (NextRun(parRuns_, kWriParRecord, kWriParDefaults)) ApplyParagraphRecord();
      }
      CatchUpCharRuns();
      PassSpecialParagraphs();
      WriteDifferences(false);
      ShowReadingProgress(ctx_);
      continue;
    } else if (c < 32) {
      ++pos_;
    } else {
      // If the character runs gave out before the text, FcLim lies at or behind pos_, and the last
      // format holds up to fcMac_.
      const uint32_t runEnd = std::min(charRuns_.FcLim > pos_ ? charRuns_.FcLim : fcMac_, fcMac_);
      // A plain run ends at a control byte or at the end of the character run.
      int32_t n = 0;
      while (pos_ + n < runEnd && text[pos_ + n] >= 32) ++n;
      if (n < 1) n = 1;
      TPar& current = *ctx_.CurrentParagraph;
      current.Text.AppendBuffer(text + pos_, n);
      current.Codes.AppendBuffer(text + pos_, n);
      pos_ += static_cast<uint32_t>(n);
    }
    if (charRuns_.FcLim <= pos_ && charRuns_.FcLim < fcMac_ && !charRuns_.Done) {
      CatchUpCharRuns();
      WriteDifferences(true);
    }
  }
  // Text after the last mark has not been given its format yet.
  ctx_.CurrentParagraph->Format = parFormat_;
}

}  // namespace

bool ReadWri(TLoadContext& context) {
  TDoc& doc = context.Doc;
  if (doc.Flag(dfPropertyPreview)) return true;
  try {
    std::string bytes;
    if (context.Request.Source == lsMemory) {
      // A negative length counts as 0 and is then refused by the size check below.
      bytes.assign(reinterpret_cast<const char*>(context.Request.Memory),
                   static_cast<size_t>(std::max(context.Request.Length, 0)));
    } else {
      if (context.FileSize <= 0 || context.FileSize > kWriMaxFile || doc.FileHandle < 0)
        throw Exception("The Write file cannot be read.");
      bytes.resize(static_cast<size_t>(context.FileSize));
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = pread(doc.FileHandle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // pread may return fewer bytes than asked for, hence the loop. A result of 0 means the
        // file ended before FileSize, and counts as a failure too.
        if (n <= 0) throw Exception("The Write file cannot be read.");
        done += static_cast<size_t>(n);
      }
    }
    // A whole header page is required, so the fixed header reads, the last at offset 96, stay
    // inside the file. The upper limit is needed here for bytes from memory, whose length was not
    // checked above.
    if (static_cast<int64_t>(bytes.size()) > kWriMaxFile || bytes.size() < static_cast<size_t>(kWriPage))
      throw Exception("The Write file has no text.");
    TWriReader reader(context, std::move(bytes));
    reader.Read();
    return true;
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    ReportOpeningError(context);
    return false;
  }
}

bool LoadWriteFromMemory(TDoc& doc, const std::string& bytes) {
  return LoadFromMemory(doc, bytes, fcWrite);
}

}  // namespace qv
