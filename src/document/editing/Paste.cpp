// The paste engine: reading a source into a scratch document and inserting it.
#include "document/editing/Paste.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocActions.h"
#include "document/editing/EditServices.h"
#include "document/editing/FieldEdit.h"
#include "document/editing/Formatting.h"
#include "document/editing/InsertDocument.h"
#include "document/editing/ListFormatting.h"
#include "document/editing/PasteModes.h"
#include "document/editing/PasteTables.h"
#include "document/editing/PictureFiles.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/structure/CharFormats.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/ICommandManager.h"
#include "foundation/Download.h"
#include "foundation/Exceptions.h"
#include "foundation/Links.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Urls.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv {

namespace {

// Brings outside content into a document in two stages: a paste run reads the source (clipboard,
// history item, memory, file or single character) into a scratch document T, then inserts T into
// the target. The readers report through one shared result: whether there is nothing to paste, the
// format actually read, the count of paragraph ends and whether T is a picture or one whole table.
// The mode is chosen from that result and the selection, so reading has to come first. Table and
// range modes work through the run's interface and may have T read again; plain pastes, and modes
// that cannot apply, end in PasteNormal.
class TDefaultPasteServices : public IPasteServices {};

// The command manager's flag: the paste drops the data of a drag and drop (select it).
constexpr uint32_t kSelectPastedFlag = 0x02;
// The mapping mode requested when metafile bits are made, and also the one stored with the picture
// as its MapMode; the two must agree, since the stored bits were produced for this mode.
constexpr int kAnisotropic = 8;
// A web picture of a pasted page is fetched with these limits.
constexpr int64_t kMaxWebPictureBytes = int64_t{32} << 20;
constexpr int32_t kWebPictureTimeoutMs = 20000;

// An index outside the document counts as not in a table, so callers may pass a paragraph number
// that an edit has made stale.
bool ParInTable(const TDoc& doc, int32_t par) {
  return par >= 0 && par < doc.ParCount() && IsTableParagraph(doc, par);
}

// Directories and other special files are refused as well as missing ones; a symbolic link is
// judged by its target, because stat follows links.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Characters that end an address in a page's text.
bool EndsAddress(uint8_t c) {
  // A space (32) does not end the address, so a file name with spaces stays whole; the blanks
  // around it are removed later by Trim.
  return c < 32 || c == '"' || c == 127 || c == '[' || c == ']' || c == '^' || c == '`' || c == '{' ||
         c == '|' || c == '}' || c == 132 || c == 147 || c == 148 || c == 171 || c == 187;
}

// Strips every byte up to 32 from both ends. The casts to unsigned matter: where char is signed,
// bytes from 128 up would compare as negative and be stripped like blanks. A string of blanks
// alone gives an empty one.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= 32) ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

}  // namespace

// Appends the picture (an object of doc) to the end of doc's last main paragraph, before its
// terminator when it has one (the scratch document records no steps).
void AppendPicture(TDoc& doc, TDocObject& picture) {
  // A paragraph is held twice, as the encoded stream in Text and as one code per position in
  // Codes, and both have to receive the picture at the same place. In a paragraph of 5 positions
  // ending with its mark, pos is 4: the picture becomes position 4 and the mark moves to 5.
  TPar& par = *doc.Par(doc.MainLastParagraph());
  par.Normalize();
  const int32_t length = par.Length();
  const bool terminated = length > 0 && IsTerminatorCode(par.Codes.Data()[length - 1]);
  const int32_t pos = terminated ? length - 1 : length;
  const int32_t at = terminated ? par.StreamOffset(pos) : par.Text.Count();
  InsertTag(par.Text, at, tcPicture, picture.Handle());
  const uint8_t code = pcPicture;
  par.Codes.InsertBytes(&code, pos, 1);
  // The stream was changed directly, so the paragraph may no longer claim to be normalized; the
  // next Normalize call then does its work again.
  par.Flags &= static_cast<uint16_t>(~pfNormalized);
  par.Flags |= pfHasObject;
}

namespace {

// A PNG picture of the bitmap, sized at the document's dialog resolution; nullptr when none
// can be made.
TDocPicture* PictureOfBitmap(TDoc& doc, TBitmap& bitmap) {
  // An empty bitmap, a failed PNG conversion and failed storage all give nullptr, which AddPicture
  // turns into nothing to paste.
  if (bitmap.WidthValue() <= 0 || bitmap.HeightValue() <= 0) return nullptr;
  try {
    StoreAsPaletteBitmap(bitmap);
  } catch (...) {
    // the picture is stored with its own colours
  }
  const std::string png = SaveBitmapAsPng(bitmap);
  if (png.empty()) return nullptr;
  // The unique_ptr frees the picture if StoreData fails; it is released only when the picture is
  // complete and about to be added to the document.
  auto picture = std::make_unique<TDocPicture>(&doc);
  TDocObjectImage& image = picture->Image();
  image.Kind = ikPng;
  if (!image.StoreData("", png.data(), png.size())) return nullptr;
  picture->Format.Width = doc.DialogPixelsToTwips(bitmap.WidthValue());
  picture->Format.Height = doc.DialogPixelsToTwips(bitmap.HeightValue());
  TDocPicture* p = picture.release();
  doc.AddObject(p);
  return p;
}

// A metafile picture kept as Windows-metafile bits; the size from the EMF header.
TDocPicture* PictureOfMetafile(TDoc& doc, gdi::HENHMETAFILE metafile) {
  if (!metafile) return nullptr;
  // The first call, without a buffer, returns the number of bytes needed; the second must then
  // deliver exactly that many or the picture is given up.
  const uint32_t size = gdi::GetWinMetaFileBits(metafile, 0, nullptr, kAnisotropic, gdi::HDC{});
  if (size == 0) return nullptr;
  std::vector<uint8_t> bits(size);
  if (gdi::GetWinMetaFileBits(metafile, size, bits.data(), kAnisotropic, gdi::HDC{}) != size) return nullptr;
  gdi::ENHMETAHEADER header{};
  if (gdi::GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0) return nullptr;
  if (header.szlMillimeters.cx <= 0 || header.szlMillimeters.cy <= 0) return nullptr;
  // The frame is in hundredths of a millimetre, so this gives device pixels: a frame 10000 wide on
  // a device of 1920 pixels and 480 mm is 10000 * 1920 / 480 / 100 = 400 pixels. The product is
  // formed in 64 bits because a large frame would overflow 32.
  const int64_t w = (int64_t{header.rclFrame.Right} - header.rclFrame.Left) * header.szlDevice.cx /
                    header.szlMillimeters.cx / 100;
  const int64_t h = (int64_t{header.rclFrame.Bottom} - header.rclFrame.Top) * header.szlDevice.cy /
                    header.szlMillimeters.cy / 100;
  // Empty or reversed frames and sizes beyond 65536 pixels are refused here, which also makes the
  // narrowing casts to int32_t below lossless.
  if (w <= 0 || h <= 0 || w > 65536 || h > 65536) return nullptr;
  auto picture = std::make_unique<TDocPicture>(&doc);
  TDocObjectImage& image = picture->Image();
  image.Kind = ikMetafile;
  image.WmfBits = true;
  image.MapMode = kAnisotropic;
  if (!image.StoreData("", bits.data(), bits.size())) return nullptr;
  picture->Format.Width = doc.DialogPixelsToTwips(static_cast<int32_t>(w));
  picture->Format.Height = doc.DialogPixelsToTwips(static_cast<int32_t>(h));
  TDocPicture* p = picture.release();
  doc.AddObject(p);
  return p;
}

// The paragraph values an inserted clip applies to its paragraphs: its own common values, but
// where a value is the default the destination's (the insertion point's); the indents go
// together, as do the line spacing and its multiple flag. Mixed values, the style, the tab
// stops and a list of the clip's own are left alone.
TParFormat ClipParFormat(const TParFormat& clip, const TParFormat& destination) {
  const TParFormat& defaults = DefaultParFormat();
  TParFormat format = clip;
  for (size_t a = 0; a < format.size(); ++a) {
    // The order of these tests matters. Mixed values, style and tabs are settled first; then a
    // default gives way to the destination, so a clip without a list takes the destination's list,
    // while a list of its own reaches the last branch. Values that match no branch stay as the
    // clip has them.
    if (clip[a] == kMixed || a == paStyle || a == paTabs) {
      format[a] = kMixed;
    } else if (clip[a] == defaults[a]) {
      format[a] = destination[a];
    } else if (a == paList) {
      format[a] = kMixed;  // T's list: the inserted paragraphs already carry the target's copy
    }
  }
  const auto together = [&](size_t a, size_t b) {
    if ((clip[a] != kMixed && clip[a] != defaults[a]) || (clip[b] != kMixed && clip[b] != defaults[b])) {
      format[a] = destination[a];
      format[b] = destination[b];
    }
  };
  together(paFirstIndent, paLeftIndent);
  together(paLineSpacing, paMultiple);
  return format;
}

// The character values an inserted clip applies: size and language always the destination's;
// the font the destination's when both have one character set that is not the symbol set
// (unless the clip keeps its fonts); other values as for paragraphs.
TCharFormat ClipCharFormat(const TCharFormat& clip, const TCharFormat& destination, bool keepFonts) {
  constexpr int32_t kSymbolCharset = 2;
  const TCharFormat& defaults = DefaultCharFormat();
  TCharFormat format = clip;
  for (size_t a = 0; a < format.size(); ++a) {
    if (a == caSize || a == caLanguage) {
      format[a] = destination[a];
    } else if (clip[a] == kMixed) {
      format[a] = kMixed;
    } else if (a == caFont) {
      // Both early exits keep the clip's own font, because format began as a copy of clip; without
      // a font manager the character sets cannot be compared.
      if (keepFonts) continue;
      TFontManager* fonts = FontManager();
      if (!fonts) continue;
      const int32_t charset = fonts->CharSet(clip[a]);
      // A symbol font is kept because its codes would show other characters in a text font. A clip
      // font with a different character set from the destination's is kept too.
      if (charset != kSymbolCharset && charset == fonts->CharSet(destination[a])) format[a] = destination[a];
    } else if (clip[a] == defaults[a]) {
      // This test comes before the one for character styles, so a clip without a style of its own
      // takes the destination's style instead of being left alone.
      format[a] = destination[a];
    } else if (a == caCharStyle) {
      format[a] = kMixed;  // an index into T's styles: the inserted text carries the target's
    }
  }
  return format;
}

// Keeps the clipboard open for one paste.
class TClipboardScope {
 public:
  // Closing in the destructor covers each early return of Run as well as exceptions.
  ~TClipboardScope() {
    if (manager_) manager_->Close();
  }
  bool Open(TClipboardManager& manager) {
    // The manager is remembered only after a successful open, so a failed attempt is not followed
    // by a Close that belongs to nobody.
    if (!manager.Open(kLongClipboardTimeout)) return false;
    manager_ = &manager;
    return true;
  }

 private:
  TClipboardManager* manager_ = nullptr;
};

// The state of one paste.
class TPasteRun : public IPasteRun {
 public:
  // Both arguments are kept by reference, so the document and the request have to outlive the run;
  // Paste creates the run on its stack for one call.
  TPasteRun(TDoc& doc, const TPasteData& data) : doc_(doc), req_(data) {}
  bool Run();

  // What the table, multi-range and column-block modes read and ask.
  TDoc& Target() override { return doc_; }
  // Valid once ReadPasteSourceIntoDoc has created T. Each Reread replaces T, so a mode must not
  // hold on to this reference, or to paragraphs and objects of T, across a Reread.
  TDoc& Source() override { return *t_; }
  const TPasteData& Request() const override { return req_; }
  const TPasteResult& Result() const override { return result_; }
  const TCompoundFragment& CopiedSelection() const override { return selection_; }
  bool TextOnly() const override { return textOnly_; }
  bool Reread(bool keepTables, bool finalMark) override;
  void PasteNormal() override;
  void FormatPastedText(const TDocRange& range, const TParFormat& parFormat, const TCharFormat& charFormat) override;

 private:
  // A paste nested in another one. It opens no dropped files, leaves the selection alone, does not
  // become a column block, gets no smart spacing, and leaves table normalization and field updates
  // undone.
  bool Inner() const { return doc_.Flag(dfInnerPaste); }
  void ReadPasteSourceIntoDoc(int32_t caretPar, bool keepTables);
  void ReadClipByFormat();
  void ReadDocumentClip(uint32_t format, bool requested);
  void ReadPictureClip(uint32_t format);
  bool ReadHtmlPicture();
  void ReadFileSource();
  void ReadCharacterSource();
  bool LoadIntoT(const std::string* bytes, int32_t format, const std::string& fileName);
  void AddPicture(TDocPicture* picture);
  int32_t DecideMode(int32_t& tablePar);

  TDoc& doc_;
  const TPasteData& req_;
  // Borrowed from ClipboardManager() for clipboard and history pastes; it stays null for memory,
  // file and character sources, so code shared by all sources has to test it.
  TClipboardManager* manager_ = nullptr;
  std::unique_ptr<TDoc> t_;
  // The selection as it was before reading. DecideMode and the modes work from this copy, because
  // Run may reduce the live selection to the caret before a mode starts.
  TCompoundFragment selection_;
  // The usable width and height at the caret, to which AddPicture scales a picture. Run fills them
  // before the first read.
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool textOnly_ = false;
  int32_t runMode_ = 0;  // the mode chosen for this paste (a table or range mode pastes plainly inside)
  TPasteResult result_;
  TFieldCodeSet codes_;
  // The formats common to all of T's main text, taken before T's content is inserted (an
  // inserted clip adapts to the insertion point by them).
  bool clipFormats_ = false;
  TParFormat clipPar_{};
  TCharFormat clipChar_{};
  std::string link_;  // a dragged link's address
  std::string html_;  // the "HTML Format" text and its source address
  std::string url_;
  bool finalMark_ = false;  // a read again for the cells ends T with a paragraph mark
};

// Returns true once a mode has run, and false when the paste was refused, found nothing or handed
// dropped files over to be opened. The clipboard scope lives until the method returns, so a mode
// that calls Reread still finds the clipboard open.
bool TPasteRun::Run() {
  // 1. The last mark of a note stays.
  if (!(req_.Flags & pfInternal) && SelectionTouchesNoteEnd(doc_)) {
    ShowInformation(
        "This operation is not possible when the selection includes the last paragraph mark of a "
        "footnote/endnote.");
    return false;
  }
  // 2. The clipboard.
  TClipboardScope scope;
  if (req_.Source == psClipboard) {
    manager_ = ClipboardManager();
    if (!manager_ || !scope.Open(*manager_)) return false;
    // Files on the clipboard are opened and not inserted. The flag for selecting pasted text is
    // removed because no text follows, and the result is false although the files were passed on.
    if (manager_->ClassifyContents() == ccFiles && !Inner()) {
      CommandManager().RemoveFlags(kSelectPastedFlag);
      std::vector<uint8_t> drop;
      if (const clip::TClipData* data = manager_->GetData(clip::CF_HDROP)) drop = data->Bytes;
      PasteServices().OpenDroppedFiles(doc_, drop, 1);
      return false;
    }
  } else if (req_.Source == psHistory) {
    manager_ = ClipboardManager();
    if (!manager_ || !manager_->HistoryItemToPaste()) return false;
  }
  // 3. Text only.
  const auto isText = [](uint32_t f) { return f == clip::CF_TEXT || f == clip::CF_UNICODETEXT; };
  if (req_.Source == psClipboard) {
    // Text only applies in three cases: the environment mode with some text format on offer, a
    // request that names a text format, or a request for any format while the clipboard holds
    // nothing but text. ReadClipByFormat picks the format by this flag and PasteNormal its route.
    textOnly_ = (req_.Mode == pmEnvironment &&
                 (manager_->HasFormat(clip::CF_TEXT) || manager_->HasFormat(clip::CF_UNICODETEXT))) ||
                isText(req_.Format) || (req_.Format == kPasteAnyFormat && manager_->HoldsTextOnly());
    // 4. Nothing on offer.
    if (manager_->ClassifyContents() == ccNothing) return false;
  } else if (req_.Source == psHistory) {
    textOnly_ = isText(manager_->HistoryItemToPaste()->Format());
  }
  // 5. The source is read.
  selection_.Assign(*doc_.Selection);
  // Has to come before the read, since a picture source is scaled to these limits while it is
  // being read.
  UsableWidthAtCaret(doc_, width_, height_);
  ReadPasteSourceIntoDoc(doc_.Caret.Par, true);
  if (result_.Nothing) return false;
  // 6. The mode.
  int32_t tablePar = -1;
  const int32_t mode = DecideMode(tablePar);
  // 7. The selection.
  if (!Inner() && ((req_.Flags & pfInternal) ||
                   (mode != pmPaste && mode != pmEnvironment && mode != pmColumnBlock))) {
    // A mode that handles tables or ranges finds the old ranges through CopiedSelection, so the
    // live selection can shrink to the caret here. Plain, environment and column-block pastes keep
    // it, unless the request is internal, when it shrinks for them too.
    const TDocPos caret = doc_.Caret;
    doc_.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
    if (IEditView* view = EditView()) view->RecomputeFormats(doc_);
  }
  // 8. The mode runs.
  {
    TFlagScope flags(doc_);
    flags.On(dfClipBankPaste);
    runMode_ = mode;
    if (mode == pmPaste || mode == pmEnvironment) {
      PasteNormal();
    } else if (!RunPasteMode(*this, mode)) {
      runMode_ = pmPaste;  // a mode that cannot apply pastes plainly
      PasteNormal();
    }
  }
  MergePendingLists(doc_);
  // 9. Tables and page fields.
  if (!Inner()) {
    // tablePar was found before the paste, which may have changed the number of paragraphs and
    // their contents, so it is checked again before the table is normalized.
    if (tablePar >= 0 && tablePar < doc_.ParCount() && ParInTable(doc_, tablePar)) NormalizeTable(doc_, tablePar);
    // Page-dependent fields are updated only when the current operation has recorded something;
    // codes_ is filled by the read, and only while a clip is being inserted.
    if (codes_.any() && !doc_.Flag(dfNoWindow) && doc_.CurrentOperation &&
        !doc_.CurrentOperation->IsEmpty()) {
      TFlagScope flags(doc_);
      flags.Off(dfRulersFollow);
      PasteServices().UpdateFields(doc_, codes_);
    }
  }
  return true;
}

// Chooses how T goes in. A column block on the clipboard wins over everything; then comes a plain
// request at a caret in a table, then a selection to be replaced; otherwise the requested mode
// stands. tablePar is set only where Run should normalize a table afterwards and otherwise keeps
// the caller's -1.
int32_t TPasteRun::DecideMode(int32_t& tablePar) {
  const uint8_t k = static_cast<uint8_t>(t_->TableSelectionKind);
  const int32_t caretPar = doc_.Caret.Par;
  const bool caretInTable = ParInTable(doc_, caretPar);
  const bool hasSelection = !selection_.IsCaretOnly();
  const bool internal = (req_.Flags & pfInternal) != 0;
  // The first paragraph of a table serves as its identity: two paragraphs lie in the same table
  // when this gives the same number for both.
  const auto tableStart = [&](int32_t p) {
    TDocRange range{};
    GetTableRange(doc_, p, range);
    return range.Start.Par;
  };
  // 1. A column block.
  if (req_.Source == psClipboard && !doc_.IsHeaderFooterEdited() && !Inner() && manager_ &&
      manager_->HasFormat(manager_->ColumnBlockFormat()))
    return pmColumnBlock;
  int32_t mode = req_.Mode;
  // 2. Into a table at the caret.
  if (req_.Mode == pmPaste && !textOnly_ &&
      ((!hasSelection && caretInTable) || (hasSelection && internal && caretInTable))) {
    // The kind of table selection T was copied from decides. Kind 0 goes into cells, kind 1 can
    // become new columns and kinds 2 and 3 new rows.
    switch (k) {
      case 0:
        mode = pmCells;
        break;
      case 1: {
        TDocRange row{};
        GetRowRange(doc_, caretPar, row);
        // New columns are made only with the caret in the table's first row. With the caret in the
        // second row, the row starts below the table's start and the same clip goes into the
        // existing cells.
        mode = row.Start.Par == tableStart(caretPar) ? pmNewColumns : pmCells;
        break;
      }
      case 2:
      case 3:
        // With the caret on a row end mark the clip goes into cells; anywhere else in the row it
        // becomes new rows.
        mode = IsRowEndParagraph(doc_, caretPar) ? pmCells : pmNewRows;
        break;
      default:
        mode = result_.OneWholeTable ? pmNewRows : pmCellContents;
    }
  } else if (hasSelection && !internal) {
    // 3. Over a selection.
    const TDocRange& first = selection_.Range(0);
    const TDocRange& last = selection_.Last();
    // Both ends are tested for being in a table before the table starts are compared, because a
    // table range makes sense only for a paragraph in a table.
    const bool oneTable = ParInTable(doc_, first.Start.Par) && ParInTable(doc_, last.End.Par) &&
                          tableStart(first.Start.Par) == tableStart(last.End.Par);
    if (oneTable) {
      if (result_.OneWholeTable) {
        const uint8_t kind = SelectionTableKind(doc_);
        if ((k == 2 || k == 3) && (kind == 2 || kind == 3) && selection_.Count() == 1 &&
            IsRowEndParagraph(doc_, last.End.Par)) {
          // Whole rows replace whole rows: a single range of rows that ends on a row end mark can
          // simply be pasted over. The table's start is noted so that the joined rows are
          // normalized afterwards.
          mode = pmPaste;
          tablePar = tableStart(first.Start.Par);
        } else {
          mode = pmIntoCells;
        }
      } else if (FragmentIsCellBlock(doc_, selection_)) {
        TDocRange a{}, b{};
        GetCellRange(doc_, first.Start.Par, a);
        GetCellRange(doc_, last.End.Par, b);
        // A block within one cell starts and ends at the same cell start and is treated as an
        // ordinary range; a block over several cells has the text distributed by tabs.
        mode = a.Start.Par != b.Start.Par ? pmTabbedIntoCells : pmEachRange;
      } else {
        mode = pmEachRange;
      }
    } else if (selection_.Count() >= 2) {
      mode = pmEachRange;
    }
  }
  if ((mode == pmNewRows || mode == pmNewColumns || mode == pmCells) && caretInTable)
    tablePar = tableStart(caretPar);
  return mode;
}

// Also serves Reread, so the result, the field codes and T itself start afresh each time. The
// flags must be on T before a reader runs, because the loading they steer happens inside the
// reader.
void TPasteRun::ReadPasteSourceIntoDoc(int32_t caretPar, bool keepTables) {
  // 1. T and its loader flags.
  result_ = TPasteResult{};
  codes_.reset();
  t_ = std::make_unique<TDoc>(true);
  const int32_t story = doc_.StoryOfParagraph(caretPar);
  t_->SetFlag(dfPasteOutsideMain, story != stMain || doc_.Flag(dfForceOutsideMain));
  t_->SetFlag(dfPasteHeaderFooter, story == stHeadersFooters);
  bool intoTable = ParInTable(doc_, caretPar);
  // A selection may touch a table although the caret is outside it, so the start of each selected
  // range is looked at too. Internal pastes go by the caret alone.
  if (!intoTable && !selection_.IsCaretOnly() && !(req_.Flags & pfInternal))
    for (int32_t i = 0; i < selection_.Count() && !intoTable; ++i)
      intoTable = ParInTable(doc_, selection_.Range(i).Start.Par);
  t_->SetFlag(dfPasteIntoTable, intoTable);
  t_->SetFlag(dfNoTables, !keepTables);
  t_->SetFlag(dfFinalParMark, req_.Mode == pmTabbedIntoCells || finalMark_);
  // 2. The reader of the source.
  if (req_.Source == psFile) {
    ReadFileSource();
  } else if (req_.Source == psCharacter) {
    ReadCharacterSource();
  } else {
    ReadClipByFormat();
  }
  // 3. An empty T.
  if (t_->MainLastParagraph() == 0 && t_->ParLength(0) == 0) result_.Nothing = true;
  // Nothing can come from a reader that failed or from T being one paragraph without positions;
  // the steps below would have no text to work on.
  if (result_.Nothing) return;
  // 4. The language.
  if (doc_.DefaultLanguage != 0 || result_.Picture) {
    // All other values are mixed and so left alone; only the language is applied to the whole of
    // T. With no default language set, a picture takes the language at the caret, and other
    // content keeps its own.
    TCharFormat format = MixedCharFormat();
    format[caLanguage] = doc_.DefaultLanguage != 0 ? doc_.DefaultLanguage
                                                    : LanguageAt(doc_, doc_.Caret.Par, doc_.Caret.Offset);
    const int32_t last = t_->MainLastParagraph();
    const TDocRange all{{0, 0}, {last, t_->ParLength(last)}};
    FormatFont(*t_, nullptr, &all, format);
  }
  // 5. Tables.
  if (result_.ParEnds > 0) {
    const int32_t last = t_->MainLastParagraph();
    for (int32_t p = 0; p <= last && !result_.HasTableRows; ++p) result_.HasTableRows = ParInTable(*t_, p);
    if (ParInTable(*t_, 0)) {
      TDocRange table{};
      GetTableRange(*t_, 0, table);
      // The table has to begin at T's first paragraph and reach its last. A table over paragraphs
      // 0 to 7 counts when 7 is the last one, but not when an ordinary paragraph 8 follows.
      result_.OneWholeTable = table.Start.Par == 0 && table.End.Par >= last;
    }
  }
  // 6. Page-dependent fields of an inserted clip.
  if (IEditShell* shell = EditShell(); shell && shell->InsertingClip()) {
    for (int32_t i = 0; i < t_->Fields.Count(); ++i) {
      const TField* field = t_->Fields.GetAs<TField>(i);
      if (field->EntryType == etField && field->FieldCode >= 0 && field->FieldCode < 96 &&
          PasteServices().IsPageDependentField(field->FieldCode))
        codes_.set(static_cast<size_t>(field->FieldCode));
    }
  }
}

bool TPasteRun::Reread(bool keepTables, bool finalMark) {
  // The wish for a final mark holds for this one read and is withdrawn below, so that a later read
  // does not inherit it.
  finalMark_ = finalMark;
  ReadPasteSourceIntoDoc(doc_.Caret.Par, keepTables);
  finalMark_ = false;
  return !result_.Nothing;
}

// Passes the bytes or the file name to LoadPasteSource and turns the two caught exception types
// into false, so that a reader can simply report nothing to paste. On failure ParEnds keeps the 0
// from the reset result.
bool TPasteRun::LoadIntoT(const std::string* bytes, int32_t format, const std::string& fileName) {
  UpdateFieldIndex(doc_);
  TPasteLoad values;
  values.Format = format;
  values.Bytes = bytes;
  values.FileName = fileName;
  // The loader borrows the target's bookmark names by pointer, for this call only; the field index
  // is brought up to date just before.
  values.NamesInUse = &doc_.SortedBookmarkNames;
  int32_t ends = 0;
  try {
    if (!LoadPasteSource(*t_, values, ends)) return false;
  } catch (const EAbort&) {
    return false;
  } catch (const Exception&) {
    return false;
  }
  result_.ParEnds = std::max(ends, 0);
  return true;
}

// Finds the format to read and hands over to the document or the picture reader. A request for a
// particular format is honoured if the clipboard has it; otherwise text only asks for the text
// format, and anything else for the manager's preferred one.
void TPasteRun::ReadClipByFormat() {
  // 1. RTF in memory.
  if (req_.Source == psMemory) {
    result_.Format = manager_ ? manager_->RtfFormat() : 0;
    ReadDocumentClip(0, true);
    return;
  }
  // 2. The format.
  uint32_t format = 0;
  const TClipHistoryItem* item = req_.Source == psHistory ? manager_->HistoryItemToPaste() : nullptr;
  std::string html, url;
  if (item) {
    format = item->Format();
    html = item->HtmlText();
    url = item->SourceUrl();
  } else {
    manager_->ReadHtmlSourceUrl();
    html = manager_->HtmlText();
    url = manager_->SourceUrl();
    if (req_.Format != kPasteAnyFormat && manager_->HasFormat(req_.Format)) {
      format = req_.Format;
    } else if (textOnly_) {
      const int32_t text = manager_->TextFormat();
      format = text < 0 ? clip::CF_UNICODETEXT : static_cast<uint32_t>(text);
    } else {
      format = manager_->PreferredFormat();
    }
  }
  html_ = html;
  url_ = url;
  // 3. The reader.
  const auto isDocument = [this](uint32_t f) {
    return f == clip::CF_TEXT || f == clip::CF_UNICODETEXT || f == manager_->RtfFormat() ||
           f == manager_->FileGroupFormat();
  };
  if (isDocument(format)) {
    ReadDocumentClip(format, req_.Format != kPasteAnyFormat);
    // The document reader may have been given a picture format in place of the one it asked for,
    // in which case result_.Format names that format. Nothing is cleared before the second attempt
    // because AddPicture sets it on failure but never resets it.
    if (req_.Format == kPasteAnyFormat && !isDocument(result_.Format) && result_.Nothing) {
      result_.Nothing = false;
      ReadPictureClip(result_.Format);
    }
  } else {
    ReadPictureClip(format);
  }
  // 4.
  html_.clear();
  url_.clear();
  manager_->ClearHtml();
}

void TPasteRun::ReadDocumentClip(uint32_t format, bool requested) {
  (void)requested;
  result_.Format = format;
  // 1. A dragged link.
  if (manager_ && req_.Source != psMemory && format == manager_->FileGroupFormat()) {
    const clip::TClipData* data = manager_->GetData(manager_->FileContentsFormat());
    if (!data) {
      result_.Nothing = true;
      return;
    }
    std::string text(data->Bytes.begin(), data->Bytes.end());
    // The data may carry bytes after a terminating zero; without a zero, find gives npos and the
    // whole text is kept.
    text = text.substr(0, text.find('\0'));
    link_ = InternetShortcutUrl("", text);
    if (link_.empty()) {
      result_.Nothing = true;
      return;
    }
    // The address is loaded as plain text so that T is not empty and the run continues;
    // PasteNormal then inserts a hyperlink from link_ in place of this text.
    const std::string bytes = link_;
    if (!LoadIntoT(&bytes, fcPlainText, "")) result_.Nothing = true;
    return;
  }
  // 2. The bytes.
  std::string bytes;
  if (req_.Source == psMemory) {
    if (!req_.Memory) {
      result_.Nothing = true;
      return;
    }
    bytes.assign(reinterpret_cast<const char*>(req_.Memory->Data()), static_cast<size_t>(req_.Memory->Count()));
  } else if (req_.Source == psHistory) {
    TClipHistoryData data = LoadClipHistoryData(*manager_->HistoryItemToPaste());
    if (data.Memory)
      bytes.assign(reinterpret_cast<const char*>(data.Memory->Data()), static_cast<size_t>(data.Memory->Count()));
  } else {
    // An in-out argument: the manager may replace it with the format it really delivers, and
    // everything below has to go by that format, not by the one asked for.
    uint32_t read = format;
    const clip::TClipData* data = manager_->GetDataWithFallback(read);
    result_.Format = read;
    if (!data || data->Kind != clip::TClipData::ckBytes) {
      result_.Nothing = true;
      return;
    }
    format = read;
    if (format == clip::CF_UNICODETEXT) {
      const std::u16string text = clip::ClipUnicodeText(*data);
      // The string carries raw UTF-16, two bytes for each unit; dfUtf16Text below tells the loader
      // to read it that way.
      bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    } else if (format == clip::CF_TEXT) {
      bytes = clip::ClipText(*data);
    } else {
      bytes.assign(data->Bytes.begin(), data->Bytes.end());
      if (format == manager_->RtfFormat()) bytes = bytes.substr(0, bytes.find('\0'));
    }
  }
  // 3. The loader.
  const bool rtf = req_.Source == psMemory || (manager_ && format == manager_->RtfFormat());
  if (!rtf && format != clip::CF_TEXT && format != clip::CF_UNICODETEXT) {
    result_.Nothing = true;  // a fallback to a picture format: the picture reader follows
    return;
  }
  t_->SetFlag(dfUtf16Text, format == clip::CF_UNICODETEXT);
  if (bytes.empty() || !LoadIntoT(&bytes, rtf ? fcRtf : fcPlainText, "")) result_.Nothing = true;
}

// The picture named by the "HTML Format" text: a local file, or one fetched over http.
bool TPasteRun::ReadHtmlPicture() {
  // Returns false without touching the result whenever no picture can be had, so ReadPictureClip
  // goes on to the picture format itself. Only the first src address of the HTML text is
  // considered.
  if (html_.find(" src=\"") == std::string::npos) return false;
  const std::string address = HtmlPictureAddress(html_);
  if (address.empty()) return false;
  TURLComponents parts;
  const std::string resolved = ResolveRelativeUrl(url_, address, parts);
  (void)resolved;
  std::string path;
  // A one-letter scheme is a drive letter, as in C:, and is turned down below; no scheme or file
  // means a local path.
  if (parts.Scheme.size() == 1 || parts.Scheme.empty() || parts.Scheme == "file") {
    // A drive letter names no file here; a file address is host and path.
    if (parts.Scheme.size() == 1) return false;
    // An empty host with path home/a.png gives /home/a.png; host share with path a.png gives
    // /share/a.png. A host that already begins with a slash gets no second one in front.
    path = parts.Host.empty() ? "/" + parts.Path : "/" + parts.Host + "/" + parts.Path;
    if (!parts.Host.empty() && parts.Host.front() == '/') path = parts.Host + "/" + parts.Path;
    if (!IsRegularFile(path)) return false;
    TDocPicture* picture = LoadPictureFile(*t_, path, kPictureDetect, kPictureQuiet);
    if (!picture) return false;
    AddPicture(picture);
    return true;
  }
  // The picture is fetched only over plain http and only if the option for loading web pictures is
  // on; any other scheme falls back to the clipboard's own picture.
  if (parts.Scheme != "http" || !Options().LoadSave.DnldImgsFromWeb || parts.Host.empty()) return false;
  TDownloadRequest request;
  request.Host = parts.Host;
  request.Path = "/" + parts.Path;
  request.Options = doQuiet | doCacheFallback | doProgress;
  request.PlainHttp = true;
  request.MaxBytes = kMaxWebPictureBytes;
  if (IEditShell* shell = EditShell()) shell->ShowStatusMessage("Retrieving \"" + parts.Host + "/" + parts.Path + "\" ...");
  request.TimeoutMs = kWebPictureTimeoutMs;
  try {
    request.TargetFile = CreateUniqueTempFile(".tmp");
  } catch (...) {
    return false;
  }
  if (request.TargetFile.empty()) return false;
  TDocPicture* picture = nullptr;
  // The picture has to be loaded into T before the temporary file is deleted; the file goes as
  // well when the download failed.
  if (DownloadFile(request).Ok && IsRegularFile(request.TargetFile))
    picture = LoadPictureFile(*t_, request.TargetFile, kPictureDetect, kPictureQuiet);
  ::unlink(request.TargetFile.c_str());
  if (!picture) return false;
  AddPicture(picture);
  return true;
}

// The common end of the picture readers: a null picture means nothing to paste. Otherwise the
// picture, already an object of T, is placed in T's text and scaled to the room at the caret.
void TPasteRun::AddPicture(TDocPicture* picture) {
  if (!picture) {
    result_.Nothing = true;
    return;
  }
  AppendPicture(*t_, *picture);
  ScalePictureToFit(*t_, *picture, width_, height_);
  result_.Picture = true;
}

// With any format allowed, the picture named by the HTML text is preferred to the clipboard's
// copy; a request for a particular format skips that and reads the format itself.
void TPasteRun::ReadPictureClip(uint32_t format) {
  result_.Format = format;
  // 1. The picture of a web page.
  if (req_.Format == kPasteAnyFormat && ReadHtmlPicture()) return;
  // 2. A picture of the format.
  TDocPicture* picture = nullptr;
  try {
    if (req_.Source == psHistory) {
      TClipHistoryData data = LoadClipHistoryData(*manager_->HistoryItemToPaste());
      if (data.Bitmap) {
        picture = PictureOfBitmap(*t_, *data.Bitmap);
      } else if (data.Memory && format == clip::CF_ENHMETAFILE) {
        // This metafile is created here from the stored bytes and so is deleted here, after the
        // picture has copied its bits. The clipboard branch below uses a handle it did not create
        // and leaves it alone.
        gdi::HENHMETAFILE metafile =
            gdi::SetEnhMetaFileBits(static_cast<uint32_t>(data.Memory->Count()), data.Memory->Data());
        picture = PictureOfMetafile(*t_, metafile);
        if (metafile) gdi::DeleteEnhMetaFile(metafile);
      }
    } else if (manager_) {
      if (format == clip::CF_BITMAP) {
        // The clipboard keeps its handle: the picture is read from a copy of its pixels.
        if (const clip::TClipData* data = manager_->GetData(clip::CF_BITMAP); data && data->Bitmap) {
          const std::vector<uint8_t> dib = clip::DibFromBitmap(data->Bitmap);
          if (gdi::HBITMAP handle = clip::BitmapFromDib(dib.data(), dib.size())) {
            TBitmap bitmap;
            bitmap.ApplyHandle(handle);
            picture = PictureOfBitmap(*t_, bitmap);
          }
        }
      } else if (format == clip::CF_DIB) {
        if (const clip::TClipData* data = manager_->GetData(clip::CF_DIB)) {
          if (gdi::HBITMAP handle = clip::BitmapFromDib(data->Bytes.data(), data->Bytes.size())) {
            TBitmap bitmap;
            bitmap.ApplyHandle(handle);
            picture = PictureOfBitmap(*t_, bitmap);
          }
        }
      } else if (format == clip::CF_ENHMETAFILE) {
        if (const clip::TClipData* data = manager_->GetData(clip::CF_ENHMETAFILE); data && data->Metafile)
          picture = PictureOfMetafile(*t_, data->Metafile);
      }
    }
  } catch (const Exception&) {
    picture = nullptr;  // a picture that cannot be made is dropped
  }
  // 3.
  AddPicture(picture);
}

// The file's type decides between the picture reader and the document loader. A document file that
// turns out to be plain text, by the format T reports after loading, is pasted as text only,
// whatever format was requested.
void TPasteRun::ReadFileSource() {
  const uint8_t kind = PictureTypeOfFile(req_.FileName);
  if (kind == kNoPictureType) {
    const bool ok = LoadIntoT(nullptr, req_.FileFormat, req_.FileName);
    if (!ok) {
      result_.Nothing = true;
      return;
    }
    if (t_->FormatCode == fcPlainText) {
      result_.Format = clip::CF_UNICODETEXT;
      textOnly_ = true;
    } else {
      result_.Format = ClipboardManager() ? ClipboardManager()->RtfFormat() : 0;
    }
    IEditShell* shell = EditShell();
    // A file inserted as a clip is not entered in the list of recent documents.
    if (!(shell && shell->InsertingClip())) PasteServices().AddRecentDocument(req_.FileName);
    return;
  }
  // No loader runs for a picture file, so T is given its built-in styles here.
  if (IDocStyles* styles = DocStyles()) styles->AddBuiltinStyles(*t_);
  result_.Format = clip::CF_DIB;
  AddPicture(LoadPictureFile(*t_, req_.FileName, kPictureDetect, kPictureQuiet));
}

void TPasteRun::ReadCharacterSource() {
  // Builds T by typing the character into a paragraph that ends with a mark, then cuts the mark
  // off again. The mark is written to Text and Codes alike, since the two must describe the same
  // positions.
  if (t_->ParLength(0) == 0) {
    TPar& par = *t_->Par(0);
    AppendTag(par.Text, tcSpecial, pcParMark);
    par.Codes.AppendByte(pcParMark);
  }
  if (IDocStyles* styles = DocStyles()) styles->AddBuiltinStyles(*t_);
  // The character is typed with the target's current format, and the flag below is on while it is
  // inserted.
  t_->TypingFormat = doc_.TypingFormat;
  TFlagScope flags(*t_);
  flags.On(dfKeepTypingFont);
  if (req_.EightBit) {
    if (req_.Character == 0 || req_.Character > 255) {
      result_.Nothing = true;
      return;
    }
    InsertPlainText(*t_, std::string(1, static_cast<char>(req_.Character)), TDocPos{0, 0}, 0);
  } else {
    if (req_.Character == 0) {
      result_.Nothing = true;
      return;
    }
    const char16_t c = req_.Character;
    InsertPlainText(*t_, std::string(reinterpret_cast<const char*>(&c), 2), TDocPos{0, 0}, ifUnicode);
  }
  // With only the mark left in the paragraph, the insertion added no character.
  if (t_->ParLength(0) <= 1) {
    result_.Nothing = true;
    return;
  }
  // T's paragraph mark, now its last position, goes: the character joins the paragraph at
  // the caret. (T records no steps: its stream is cut directly.)
  TPar& par = *t_->Par(0);
  par.Normalize();
  const int32_t n = par.Length();
  if (n > 0 && par.Codes.Data()[n - 1] == pcParMark) {
    // After one character the paragraph has 2 positions, so the stream is cut from the offset of
    // position 1 to its end and Codes shrinks to 1.
    const int32_t at = par.StreamOffset(n - 1);
    par.Text.DeleteBytes(at, par.Text.Count() - at);
    par.Codes.SetCount(n - 1);
    par.Flags &= static_cast<uint16_t>(~pfNormalized);
  }
  result_.ParEnds = 0;
}

// Inserts T at the caret or over the selection by one of two routes: text only writes T out as
// UTF-16 and types it with the formats at the insertion point, otherwise T is encoded for the
// target and inserted with its own formats. A dragged link leaves before either insertion.
void TPasteRun::PasteNormal() {
  const bool clipboard = req_.Source == psClipboard;
  TMemory text;
  int32_t parEnds = result_.ParEnds;
  std::string plain;
  if (textOnly_) {
    // 1. T's main text as UTF-16.
    IDocumentIO* io = DocumentIO();
    TDocWriteValues values;
    values.Format = fcPlainText;
    values.Options = 8;
    values.HasRange = true;
    const int32_t last = t_->MainLastParagraph();
    const int32_t length = t_->ParLength(last);
    // The last terminator is left out, so that pasting one line of text does not also split the
    // paragraph at the caret.
    const bool terminated = length > 0 && IsTerminatorCode(t_->Par(last)->Codes.Data()[length - 1]);
    values.Range = TDocRange{{0, 0}, {last, terminated ? length - 1 : length}};
    if (!io || !io->WriteToMemory(*t_, values, plain)) return;
    if (plain.size() >= 2 && static_cast<uint8_t>(plain[0]) == 0xFF && static_cast<uint8_t>(plain[1]) == 0xFE)
      plain.erase(0, 2);
    // The text is typed as 16-bit units, so a byte left over at the end is dropped; the byte order
    // mark went before this, as it would be typed as a character.
    if (plain.size() % 2) plain.pop_back();
  } else {
    // 2. Encoded text; a table never starts inside a paragraph.
    const TDocPos at = doc_.HasSelection() ? doc_.Selection->Range(0).Start : doc_.Caret;
    // With the insertion point inside a paragraph, at offset 5 say, a paragraph mark goes in first
    // and the table begins a new paragraph; parEnds counts that mark too.
    if (ParInTable(*t_, 0) && at.Offset != 0) {
      AppendTag(text, tcSpecial, pcParMark);
      text.AppendByte(29);
      ++parEnds;
    }
    if (IEditShell* shell = EditShell(); shell && shell->InsertingClip() && !shell->KeepClipFormatting()) {
      const int32_t last = t_->MainLastParagraph();
      const TDocRange all{{0, 0}, {last, t_->ParLength(last)}};
      clipPar_ = GetFragmentParFormat(*t_, all);
      clipChar_ = GetFragmentCharFormat(*t_, all);
      clipFormats_ = true;
    }
    const int32_t ends = ParagraphEndsToInsert(*t_, result_.ParEnds);
    // Only the difference is added, because parEnds may already count the mark put in front: with
    // 5 ends read, 6 to insert and that mark, 6 + (6 - 5) gives 7.
    parEnds += ends - result_.ParEnds;
    TMemory body;
    InsertDocument(doc_, *t_, ends, body);
    text.AppendMemory(body);
  }
  // 3. A dragged link.
  if (!link_.empty()) {
    std::u16string url(link_.begin(), link_.end());
    PasteServices().InsertHyperlink(doc_, url, url);
    return;
  }
  // 4. Typing format and insertion bits.
  UpdateTypingFormat(doc_, doc_.Caret, false);
  // Smart spacing and selecting the pasted text belong to a plain paste, not to the pieces
  // that a table or range mode pastes.
  const bool plainMode = runMode_ == pmPaste || runMode_ == pmEnvironment;
  uint16_t flags = 0;
  // Smart spacing needs a source made of whole words. Files and history items count as such,
  // clipboard content unless it carries the marker format, memory unless the request says
  // otherwise; a typed character never does.
  bool wholeWords = false;
  if (req_.Source == psHistory || req_.Source == psFile) wholeWords = true;
  if (req_.Source == psClipboard && manager_ && !manager_->HasFormat(manager_->NonWholeWordsFormat()))
    wholeWords = true;
  if (req_.Source == psMemory && !(req_.Flags & pfNotWholeWords)) wholeWords = true;
  if (Options().Edit.SmartCutPaste && req_.Source != psCharacter && !result_.Picture && !Inner() && plainMode &&
      wholeWords)
    flags |= ifSmartSpacing;
  // The command manager's flag takes effect only in a plain or environment paste, so the pieces of
  // a table paste are not selected one by one.
  if (CommandManager().HasFlag(kSelectPastedFlag) && plainMode) flags |= ifSelectInserted;
  if (textOnly_) flags |= ifUnicode;
  // 5. Insertion.
  if (textOnly_) {
    TFlagScope scope(doc_);
    if (clipboard) scope.On(dfClipboardText);
    InsertTypedText(doc_, plain, flags);
    return;
  }
  // The start and both formats are copied before TypeText, which replaces the selection and may
  // change the paragraph they come from.
  const TDocPos start = doc_.HasSelection() ? doc_.Selection->Range(0).Start : doc_.Caret;
  const TParFormat parFormat = doc_.Par(start.Par)->Format;
  const TCharFormat charFormat = doc_.TypingFormat;
  TypeText(doc_, text, parEnds, flags);
  // The caret the operation will leave behind marks the end of what was inserted; if it is not
  // after the start there is nothing to format.
  const TDocPos end = doc_.CurrentPostActions().Caret;
  if (CompareDocPos(start, end) < 0) FormatPastedText(TDocRange{start, end}, parFormat, charFormat);
}

void TPasteRun::FormatPastedText(const TDocRange& range, const TParFormat& parFormat,
                                 const TCharFormat& charFormat) {
  (void)parFormat;
  // Formats the inserted range while the paste is still in progress. The selection and caret
  // planned for the end of the operation are saved here and put back at the end, so the formatting
  // steps cannot alter where the user ends up.
  TPostActions& post = doc_.CurrentPostActions();
  TCompoundFragment saved;
  saved.Assign(*post.Selection);
  const TDocPos caret = post.Caret;
  if (result_.Picture) {
    // 1. A picture takes the format at the insertion point.
    FormatFont(doc_, nullptr, &range, charFormat);
  } else if (req_.Source == psCharacter) {
    // 2. One character: its font, and a private-use character as a SYMBOL field.
    TCharFormat format = charFormat;
    if (!req_.FontName.empty())
      if (TFontManager* fonts = FontManager()) format[caFont] = fonts->RegisterFont(req_.FontName, 1, false);
    FormatFont(doc_, nullptr, &range, format);
    const char16_t c = req_.Character;
    // The private use area, E000 to F8FF, has no standard characters, so the code means something
    // only together with its font; the field's instruction keeps both.
    if (!req_.EightBit && c >= 0xE000 && c <= 0xF8FF) {
      auto* field = new TField(etField, kFieldSymbol);
      field->Instruction = BuildSymbolInstruction(c, std::u16string(req_.FontName.begin(), req_.FontName.end()));
      InsertFieldMarks(doc_, field, range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
    }
  }
  // 3. An inserted clip takes the insertion point's formats where its own are the defaults.
  IEditShell* shell = EditShell();
  if (clipFormats_ && shell && shell->InsertingClip() && !shell->KeepClipFormatting() &&
      CompareDocPos(range.Start, range.End) < 0) {
    // Paragraph values are applied only when the insertion spans more than one paragraph, so a
    // clip put inside a line does not reformat the paragraph around it.
    if (range.End.Par > range.Start.Par) FormatParagraphs(doc_, nullptr, &range, ClipParFormat(clipPar_, parFormat));
    FormatFont(doc_, nullptr, &range, ClipCharFormat(clipChar_, charFormat, shell->KeepClipFonts()));
  }
  post.Selection->Assign(saved);
  post.Caret = caret;
}

}  // namespace

// This slot has a default object, so PasteServices() is used without a test; the loader slot has
// none, and LoadPasteSource checks it.
QV_SERVICE_SLOT_WITH_DEFAULT(IPasteServices, PasteServices, TDefaultPasteServices)
QV_SERVICE_SLOT(TPasteLoader, PasteLoader)

bool LoadPasteSource(TDoc& doc, const TPasteLoad& load, int32_t& parEnds) {
  parEnds = 0;
  // An installed loader handles every format and also files. Without one, only format 0 given as
  // bytes can be read, through the document reader and writer.
  if (TPasteLoader loader = PasteLoader()) return loader(doc, load, parEnds);
  IDocumentIO* io = DocumentIO();
  if (!io || load.Format != 0 || !load.Bytes || !io->LoadFromMemory(doc, *load.Bytes)) return false;
  // The index of the last paragraph equals the number of ends between paragraphs: three paragraphs
  // have last index 2 and two ends.
  parEnds = doc.MainLastParagraph();
  return true;
}

std::string HtmlPictureAddress(const std::string& html) {
  const size_t at = html.find(" src=\"");
  if (at == std::string::npos) return {};
  // The search text is 6 characters long, so i is the first character of the address. An img with
  // src="pic.png" gives pic.png; without a closing character the address runs to the end of the
  // text.
  size_t i = at + 6;
  size_t j = i;
  while (j < html.size() && !EndsAddress(static_cast<uint8_t>(html[j]))) ++j;
  return Trim(html.substr(i, j - i));
}

int32_t ParagraphEndsToInsert(const TDoc& source, int32_t parEnds) {
  const int32_t last = source.MainLastParagraph();
  // A row end closes its paragraph and has to be inserted as well. A table of paragraphs 0 to 5
  // with 5 ends read gives 6; a last paragraph of ordinary text leaves 5, so its content joins the
  // text after the caret.
  return parEnds == last && last >= 0 && IsRowEndParagraph(source, last) ? parEnds + 1 : parEnds;
}

// Pastes directly, without going through PerformAction; the result is that of Run, so false also
// covers dropped files that were opened instead.
bool Paste(TDoc& doc, const TPasteData& data) {
  TPasteRun run(doc, data);
  return run.Run();
}

void PasteCharacter(TDoc& doc, int32_t code, const std::string& font, uint8_t codeKind) {
  // A code beyond one UTF-16 unit would arrive cut to another character.
  if (code <= 0 || code > 0xFFFF) return;
  TPasteData data;
  data.Source = psCharacter;
  data.Mode = pmPaste;
  data.Character = static_cast<char16_t>(code);
  data.FontName = font;
  // The code kind decides how ReadCharacterSource takes the number: as one byte, where values
  // above 255 paste nothing, or as one UTF-16 unit.
  data.EightBit = codeKind == kCodeKindAnsi ? 1 : 0;
  Paste(doc, data);
}

// Goes through PerformAction with the request as its argument, unlike PasteCharacter and
// PasteClipboard, which call Paste themselves.
void InsertFile(TDoc& doc, const std::string& fileName, int32_t format) {
  TPasteData data;
  data.Source = psFile;
  data.Mode = pmPaste;
  data.FileName = fileName;
  data.FileFormat = format;
  doc.PerformAction(14, TActionArgs(data));
}

void PasteClipboard(TDoc& doc) {
  // The request is left at its default values, so changing the defaults of TPasteData changes what
  // this command does.
  TPasteData data;
  Paste(doc, data);
}

}  // namespace qv
