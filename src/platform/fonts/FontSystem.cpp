// The font system over fontconfig (finding faces) and FreeType (measuring and rendering).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/fonts/Fonts.h"
#include "platform/fonts/SfntKerning.h"
#include "platform/locale/CodePageConversion.h"

namespace qv::fonts {

namespace {

constexpr uint32_t kSymbolCodePage = 42;

// Folds ASCII letters whatever the locale; the bytes of UTF-8 sequences pass through unchanged.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameFamilyName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Orders names without regard to ASCII case, a prefix before the longer name. Names that differ
// just in case count as equal, which is how the index in Scan merges them into one family. Bytes
// compare as unsigned, so non-ASCII names sort after ASCII ones.
bool NameLess(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

// The bytes of one font file, mapped read-only. Every face opened from the file reads them,
// so that a family used at several sizes and styles maps its file once: a mapping per face
// would keep the pages measuring touches resident once per face (several MB for a document
// of a few fonts at a few sizes).
class TSharedFontFile {
 public:
  // The file mapped whole; nullptr when it cannot be opened, is empty or is too large for a
  // face's memory stream.
  static std::shared_ptr<TSharedFontFile> Map(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    void* data = MAP_FAILED;
    // An empty file can't be mapped, and other kinds of file, such as folders or pipes, have no
    // fixed contents to map.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= static_cast<uint64_t>(INT32_MAX))
      data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (data == MAP_FAILED) return nullptr;
    // The constructor is private, so make_shared can't be used here.
    return std::shared_ptr<TSharedFontFile>(new TSharedFontFile(data, static_cast<size_t>(st.st_size)));
  }
  ~TSharedFontFile() { munmap(data_, size_); }
  TSharedFontFile(const TSharedFontFile&) = delete;
  TSharedFontFile& operator=(const TSharedFontFile&) = delete;

  const FT_Byte* Data() const { return static_cast<const FT_Byte*>(data_); }
  FT_Long Size() const { return static_cast<FT_Long>(size_); }

 private:
  TSharedFontFile(void* data, size_t size) : data_(data), size_(size) {}
  void* data_;
  size_t size_;
};

// Owns the FreeType library and the table of mapped font files. Fonts hold it by shared_ptr,
// because FT_Done_FreeType also destroys the faces still open: the library has to go after the
// last font, even when the font system has gone before.
class TFtLibrary {
 public:
  TFtLibrary() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
  }
  ~TFtLibrary() {
    if (lib_) FT_Done_FreeType(lib_);
  }
  TFtLibrary(const TFtLibrary&) = delete;
  TFtLibrary& operator=(const TFtLibrary&) = delete;
  FT_Library Get() const { return lib_; }

  // Opens face index of the file into face (nullptr on failure). The face reads the file's
  // one shared mapping, which file keeps alive until the face is done; when the file cannot
  // be mapped the face opens the file itself.
  FT_Face OpenFace(const std::string& path, int index, std::shared_ptr<TSharedFontFile>& file) {
    FT_Face face = nullptr;
    if (!lib_) return nullptr;
    file = SharedFile(path);
    if (file) {
      // FreeType reads a memory face from these bytes without copying them, so the caller has to
      // keep file until FT_Done_Face. A file that was mapped but isn't accepted as a font fails
      // here, without a second attempt through FT_New_Face.
      if (FT_New_Memory_Face(lib_, file->Data(), file->Size(), index, &face) == 0) return face;
      file.reset();
      return nullptr;
    }
    return FT_New_Face(lib_, path.c_str(), index, &face) == 0 ? face : nullptr;
  }

 private:
  // Returns the live mapping of path or makes a new one. The table holds weak references, so a
  // file is unmapped when its last face goes. The lock covers lookup, mapping and clean-up
  // together; otherwise two callers could map the same file twice.
  std::shared_ptr<TSharedFontFile> SharedFile(const std::string& path) {
    const std::lock_guard<std::mutex> lock(filesLock_);
    std::weak_ptr<TSharedFontFile>& slot = files_[path];
    std::shared_ptr<TSharedFontFile> file = slot.lock();
    if (!file) {
      // When mapping fails, the slot stays empty and the clean-up below removes it, so the next
      // request tries the file again. A successful mapping survives the clean-up because file
      // still holds it.
      file = TSharedFontFile::Map(path);
      slot = file;
    }
    // Drop the entries of files no face reads any more.
    for (auto it = files_.begin(); it != files_.end();)
      it = it->second.expired() ? files_.erase(it) : std::next(it);
    return file;
  }

  FT_Library lib_ = nullptr;
  std::mutex filesLock_;
  std::map<std::string, std::weak_ptr<TSharedFontFile>> files_;  // by path
};

// Which face a description resolved to.
struct TFaceMatch {
  std::string File;
  // The face's number within File, since a font collection holds several.
  int Index = 0;
  std::string Family;
};

class TFtFont;

// Finds the installed face that draws a character a font's face lacks (font linking).
class IFallbackSource {
 public:
  virtual ~IFallbackSource() = default;
  // A font of that face at the font's size and style; nullptr when no installed face has ch.
  virtual std::shared_ptr<TFtFont> FallbackFont(const TFtFont& font, char32_t ch) = 0;
};

// Characters that may be drawn from another face: not controls, surrogates, private use
// (symbol codes live there) or non-characters.
bool Linkable(char32_t ch) {
  // The mask test finds the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, so
  // U+1FFFF is refused just as U+FFFF is.
  return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0) && !(ch >= 0xD800 && ch < 0xE000) &&
         !(ch >= 0xE000 && ch < 0xF900) && (ch & 0xFFFE) != 0xFFFE && ch <= 0x10FFFF;
}

// Characters that show the missing-glyph box when no face has them.
bool Boxed(char32_t ch) {
  // Unlike Linkable this lets private use codes through, so a symbol code without a glyph still
  // shows as a box.
  return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0) && !(ch >= 0xD800 && ch < 0xE000);
}

// One face opened at one size and style. The constructor settles what the face is, which character
// each ANSI code stands for and, through SetSize, the scale and metrics; advances, kerning pairs
// and linked faces are looked up when first asked for and then kept. The FreeType face holds a
// current character map, transform and glyph, so a method sets what it depends on before loading.
// Characters the face lacks go through Linked to another TFtFont.
class TFtFont final : public IFont {
 public:
  // fallback: where characters the face lacks are looked up (nullptr: nowhere). sizeOf: a font
  // whose em size this one takes (a linked face drawn beside it), else sized from desc.
  TFtFont(std::shared_ptr<TFtLibrary> lib, const TFontDesc& desc, const TFaceMatch& match,
          std::string faceName, TSymbolTable table, TAdvanceCacheStats* stats,
          IFallbackSource* fallback = nullptr, const TFtFont* sizeOf = nullptr)
      : lib_(std::move(lib)),
        desc_(desc),
        faceName_(std::move(faceName)),
        family_(match.Family),
        table_(table),
        stats_(stats),
        fallback_(fallback) {
    face_ = lib_->OpenFace(match.File, match.Index, file_);
    // The font then exists without a face: Ok is false, GlyphOf finds nothing, and the methods
    // that would read the face check for nullptr first.
    if (!face_) return;
    for (int i = 0; i < face_->num_charmaps; ++i) {
      FT_CharMap map = face_->charmaps[i];
      if (map->encoding == FT_ENCODING_MS_SYMBOL && !symbolMap_) symbolMap_ = map;
      if (map->encoding == FT_ENCODING_UNICODE && !unicodeMap_) unicodeMap_ = map;
    }
    // What the face itself is, whatever fontconfig reports for the request.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // Bold and slant are imitated just where the request asks for them and the face lacks them; a
    // face with weight class 700 asked for at 700 would otherwise be thickened twice. FreeType
    // marks a missing OS/2 table with version 0xFFFF.
    const bool faceBold = (face_->style_flags & FT_STYLE_FLAG_BOLD) ||
                          (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
    const bool faceItalic = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    synthBold_ = desc.Weight >= 600 && !faceBold;
    synthItalic_ = desc.Italic && !faceItalic;
    // A face counts as a symbol font either through its own symbol map or because it stands in for
    // one through table_. Both report character set 2 and take codes at 0xF000 and up.
    const bool symbol = symbolMap_ != nullptr || table_ != TSymbolTable::None;
    charSet_ = symbol ? 2 : desc.CharSet;
    if (symbol) {
      codePage_ = kSymbolCodePage;
    } else if (charSet_ == 1 || !CharsetToCodePageInfo(charSet_, codePage_)) {
      // Character set 1 is GDI's default and takes the system code page, then the character set
      // belonging to that page. A character set without a known code page uses the same page but
      // keeps its own number.
      codePage_ = GetACP();
      uint8_t cs = 0;
      if (charSet_ == 1 && CodePageToCharsetInfo(codePage_, cs)) charSet_ = cs;
    }
    for (int c = 0; c < 256; ++c) {
      if (symbol) {
        // Code 0x41 becomes U+F041; DrawnChar later turns this into what the face can look up.
        codeChars_[c] = c < 0x20 ? static_cast<char16_t>(c) : static_cast<char16_t>(0xF000 + c);
      } else {
        const char byte = static_cast<char>(c);
        char16_t out = 0;
        // Each byte is converted alone. One that yields no single character is stored as 0, which
        // AnsiAdvances measures as glyph 0 and KerningPairs leaves at glyph 0.
        if (MultiByteToWideChar(codePage_, 0, &byte, 1, &out, 1) != 1) out = 0;
        codeChars_[c] = out;
      }
    }
    // Comes last: it needs the imitated bold for the widths, the character set for the metrics,
    // and the character maps when it has to measure 'x'.
    SetSize(sizeOf);
  }
  ~TFtFont() override {
    // Runs before the members are destroyed, so the mapped bytes and the library are still there
    // while FreeType closes the face.
    if (face_) FT_Done_Face(face_);
  }

  bool Ok() const { return face_ != nullptr; }
  // The family fontconfig matched.
  const std::string& Family() const { return family_; }
  bool HasSymbolMap() const { return symbolMap_ != nullptr; }
  // True when the face itself maps ch to a glyph.
  bool FaceHas(char32_t ch) const { return GlyphOf(ch) != 0; }

  const TFontDesc& Desc() const override { return desc_; }
  std::string FaceName() const override { return faceName_; }
  const TFontMetrics& Metrics() const override { return tm_; }
  uint32_t CodePage() const override { return codePage_; }
  char16_t CodeToChar(uint8_t code) const override { return codeChars_[code]; }

  char32_t DrawnChar(char32_t ch) const override {
    if (symbolMap_) return ch < 0x100 ? 0xF000 + ch : ch;
    if (table_ != TSymbolTable::None) {
      if (ch >= 0xF020 && ch <= 0xF0FF)
        return SymbolCodeToUnicode(table_, static_cast<uint8_t>(ch - 0xF000));
      if (ch >= 0x20 && ch <= 0xFF) return SymbolCodeToUnicode(table_, static_cast<uint8_t>(ch));
    }
    return ch;
  }

  bool HasGlyph(char32_t ch) const override { return GlyphOf(ch) != 0; }

  const std::array<int32_t, 256>& AnsiAdvances() override {
    if (ansiReady_) {
      ++stats_->Hits;
      return ansi_;
    }
    // Counts one miss for the table as a whole; the CharAdvance calls below add their own hits and
    // misses.
    ++stats_->Misses;
    const int32_t fallback = GlyphAdvance(0);
    for (int c = 0; c < 256; ++c) ansi_[c] = codeChars_[c] ? CharAdvance(codeChars_[c]) : fallback;
    ansiReady_ = true;
    return ansi_;
  }

  // Two caches by range: an array for characters below kDirect, where -1 marks a slot not yet
  // measured, and a hash map for the rest. A linked face's advance is stored here too, so the link
  // is followed once per character.
  int32_t CharAdvance(char32_t ch) override {
    if (ch < kDirect) {
      int32_t& slot = direct_[ch];
      if (slot >= 0) {
        ++stats_->Hits;
        return slot;
      }
      ++stats_->Misses;
      slot = Advance(ch);
      return slot;
    }
    const auto it = advances_.find(ch);
    if (it != advances_.end()) {
      ++stats_->Hits;
      return it->second;
    }
    ++stats_->Misses;
    const int32_t a = Advance(ch);
    advances_.emplace(ch, a);
    return a;
  }

  bool AbcWidths(char32_t ch, TAbcWidth& abc) override {
    if (!face_) return false;
    // The linked font has neither symbol map nor symbol table, so it has to be given the character
    // already translated by DrawnChar. This holds for advances and rendering as well.
    if (TFtFont* linked = Linked(ch)) return linked->AbcWidths(DrawnChar(ch), abc);
    const uint32_t gi = GlyphOf(ch);
    // The metrics are those of the upright glyph, even when the slant is imitated.
    FT_Set_Transform(face_, nullptr, nullptr);
    if (FT_Load_Glyph(face_, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    const FT_Glyph_Metrics& m = face_->glyph->metrics;
    const int32_t advance = CharAdvance(ch);
    // Bearings are in 1/64 pixel and round outwards, so the box covers the whole glyph. A bearing
    // of 96 and a width of 448 give a = 1 and right = ceil(8.5) = 9, so b = 8; an advance of 10
    // leaves 1 behind.
    const int32_t a = static_cast<int32_t>(std::floor(m.horiBearingX / 64.0));
    int32_t right = static_cast<int32_t>(std::ceil((m.horiBearingX + m.width) / 64.0));
    if (synthBold_) ++right;
    // A blank glyph such as a space still gets a box of one pixel. The last width takes up the
    // difference, so the three add up to the advance and may be negative at either end.
    const int32_t b = std::max(1, right - a);
    abc = {a, static_cast<uint32_t>(b), advance - a - b};
    return true;
  }

  const std::vector<TKerningPair>& KerningPairs() override {
    if (kernReady_ || !face_) return kerning_;
    // Set before the search, so a font without kerning doesn't load its tables again on each call.
    kernReady_ = true;
    std::array<uint32_t, 256> glyphs{};
    for (int c = 0; c < 256; ++c)
      if (codeChars_[c]) glyphs[c] = GlyphOf(codeChars_[c]);
    std::vector<uint8_t> table;
    // The kern table comes first; GPOS is read just when that gave no pairs. Both get the glyph of
    // each ANSI code, and the horizontal scale, so that the amounts match a stretched font.
    if (LoadTable(kTableKern, table)) kerning_ = detail::KernTablePairs(table, glyphs, xScale_);
    if (kerning_.empty() && LoadTable(kTableGpos, table))
      kerning_ = detail::GposPairs(table, glyphs, xScale_);
    return kerning_;
  }

  uint32_t FontData(uint32_t table, uint32_t offset, void* buffer, uint32_t size) override {
    if (!face_) return GDI_ERROR;
    FT_ULong length = 0;
    // With no buffer FreeType reports just the table's length. An offset equal to that length is
    // allowed and leaves nothing to copy, so the answer is 0 and not GDI_ERROR.
    if (FT_Load_Sfnt_Table(face_, table, 0, nullptr, &length) != 0) return GDI_ERROR;
    if (offset > length) return GDI_ERROR;
    const FT_ULong rest = length - offset;
    if (size == 0 || buffer == nullptr) return static_cast<uint32_t>(rest);
    // Cuts the request to what is left: length 100, offset 40 and size 80 copy 60 bytes.
    FT_ULong n = std::min<FT_ULong>(size, rest);
    if (n == 0) return 0;
    if (FT_Load_Sfnt_Table(face_, table, offset, static_cast<FT_Byte*>(buffer), &n) != 0)
      return GDI_ERROR;
    return static_cast<uint32_t>(n);
  }

  bool RenderGlyph(char32_t ch, TGlyphImage& glyph) override {
    glyph = {};
    if (!face_) return false;
    if (TFtFont* linked = Linked(ch)) {
      // The result is ignored, because a glyph that draws nothing can still get an underline
      // below; the size test at the end decides.
      linked->RenderGlyph(DrawnChar(ch), glyph);
    } else {
      const uint32_t gi = GlyphOf(ch);
      RenderOutline(gi, glyph);
      // Glyph 0 of many faces is itself a box, so one is made up just when that glyph came out
      // empty.
      if (gi == 0 && Boxed(ch) && (glyph.Width <= 0 || glyph.Height <= 0)) MissingBox(glyph);
    }
    // Bars are added here for linked glyphs too, as FallbackFont turns them off in the linked
    // font. They also give a space something to draw.
    if (desc_.Underline || desc_.StrikeOut) AddBars(ch, glyph);
    return glyph.Width > 0 && glyph.Height > 0;
  }

 private:
  // Covers Latin, Greek, Cyrillic, Hebrew and Arabic letters at a cost of 2048 four-byte slots, or
  // 8 KB per font.
  static constexpr char32_t kDirect = 0x800;

  // Returns the face's glyph number for ch, with 0 for "none": no face, nothing to draw, no usable
  // map, or a character the map lacks. The symbol map wins over the Unicode map, since DrawnChar
  // moves the codes to 0xF000 for it.
  uint32_t GlyphOf(char32_t ch) const {
    if (!face_) return 0;
    const char32_t drawn = DrawnChar(ch);
    if (drawn == 0) return 0;
    FT_CharMap map = symbolMap_ ? symbolMap_ : unicodeMap_;
    if (!map) return 0;
    // The selected map is state of the face, so it is changed just when it differs.
    if (face_->charmap != map) FT_Set_Charmap(face_, map);
    return FT_Get_Char_Index(face_, drawn);
  }

  // The coverage of glyph gi, empty when it draws nothing.
  void RenderOutline(uint32_t gi, TGlyphImage& glyph) {
    // The matrix is in 16.16 fixed point: 0x3333 is about 0.2, so a point 10 pixels above the
    // baseline moves 2 pixels to the right.
    FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};  // about 11 degrees
    FT_Set_Transform(face_, synthItalic_ ? &shear : nullptr, nullptr);
    const bool loaded = FT_Load_Glyph(face_, gi, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0;
    // Reset at once, whether or not the load worked, so that the slant doesn't reach later loads
    // from this face.
    FT_Set_Transform(face_, nullptr, nullptr);
    if (!loaded || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    // The strength is in 1/64 pixel, at least 48 (three quarters of a pixel). The floor applies up
    // to 18 pixels per em; at 48 the strength is 128, or two pixels.
    if (synthBold_)
      FT_Outline_Embolden(&face_->glyph->outline, std::max<FT_Pos>(48, FT_Pos(ppem_ * 64 / 24)));
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    // A blank glyph ends here and leaves the image as RenderGlyph cleared it, which is how the
    // callers recognise it.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return;
    glyph.Left = face_->glyph->bitmap_left;
    glyph.Top = face_->glyph->bitmap_top;
    glyph.Width = static_cast<int32_t>(bm.width);
    glyph.Height = static_cast<int32_t>(bm.rows);
    glyph.Coverage.resize(static_cast<size_t>(bm.width) * bm.rows);
    for (unsigned row = 0; row < bm.rows; ++row) {
      // Rows in FreeType's bitmap are pitch bytes apart, which can be more than the width; the
      // copy is packed without gaps.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
      std::copy_n(src, bm.width, glyph.Coverage.begin() + static_cast<ptrdiff_t>(row) * bm.width);
    }
  }

  // The missing-glyph box of a face whose glyph 0 draws nothing: a frame inside the glyph's
  // advance, from the baseline to about the capital height.
  void MissingBox(TGlyphImage& glyph) {
    const int32_t advance = GlyphAdvance(0);
    if (advance < 3) return;
    const int32_t inset = std::max(1, advance / 8);
    const int32_t line = std::max(1, static_cast<int32_t>(std::lround(ppem_ / 16)));
    glyph.Left = inset;
    glyph.Width = std::max(2 * line, advance - 2 * inset);
    glyph.Height = std::max(2 * line, static_cast<int32_t>(std::lround(ppem_ * 0.7)));
    glyph.Top = glyph.Height;
    glyph.Coverage.assign(static_cast<size_t>(glyph.Width) * glyph.Height, 0);
    for (int32_t y = 0; y < glyph.Height; ++y)
      for (int32_t x = 0; x < glyph.Width; ++x)
        if (y < line || y >= glyph.Height - line || x < line || x >= glyph.Width - line)
          glyph.Coverage[static_cast<size_t>(y) * glyph.Width + x] = 255;
  }

  // The advance of ch, from the linked face when this one lacks it.
  int32_t Advance(char32_t ch) {
    if (TFtFont* linked = Linked(ch)) return linked->CharAdvance(DrawnChar(ch));
    return GlyphAdvance(GlyphOf(ch));
  }

  // The font of the face that draws ch in place of this one; nullptr when this face has ch,
  // or when no installed face has it. Asked once per character.
  TFtFont* Linked(char32_t ch) {
    // Linked fonts are made without a source of their own, so the search ends after one step.
    if (!fallback_) return nullptr;
    const char32_t drawn = DrawnChar(ch);
    if (!Linkable(drawn) || GlyphOf(ch) != 0) return nullptr;
    const auto it = linkedOf_.find(drawn);
    if (it != linkedOf_.end()) return it->second < 0 ? nullptr : linked_[it->second].get();
    std::shared_ptr<TFtFont> font = fallback_->FallbackFont(*this, drawn);
    int32_t slot = -1;
    if (font) {
      // Several characters often come from the same linked font, so its slot is reused. The
      // pointers returned stay good because linked_ holds a reference to each font.
      for (size_t i = 0; i < linked_.size() && slot < 0; ++i)
        if (linked_[i] == font) slot = static_cast<int32_t>(i);
      if (slot < 0) {
        slot = static_cast<int32_t>(linked_.size());
        linked_.push_back(std::move(font));
      }
    }
    // A failed search is stored as -1 too, so a character no face has isn't searched for again.
    linkedOf_.emplace(drawn, slot);
    return slot < 0 ? nullptr : linked_[slot].get();
  }

  int32_t GlyphAdvance(uint32_t gi) {
    if (!face_) return 0;
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face_, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, &advance) != 0) return 0;
    // FreeType gives 16.16 fixed point: 655360 is 10 pixels, and 11 with imitated bold, whose
    // thicker strokes need the extra room. The advance is taken without hinting.
    return static_cast<int32_t>(std::lround(advance / 65536.0)) + (synthBold_ ? 1 : 0);
  }

  // Reads a whole table: the first call asks for its length, the second fills the buffer. A
  // missing or empty table gives false.
  bool LoadTable(uint32_t tag, std::vector<uint8_t>& out) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0 || length == 0) return false;
    out.resize(length);
    return FT_Load_Sfnt_Table(face_, tag, 0, out.data(), &length) == 0;
  }

  // Sizes the face as GDI would (or as sizeOf is) and fills the text metrics.
  void SetSize(const TFtFont* sizeOf) {
    const double upem = face_->units_per_EM ? face_->units_per_EM : 2048;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const TT_HoriHeader* hhea =
        static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    // FreeType's descender is negative below the baseline, while the Windows descent is a positive
    // distance, hence the sign.
    double winAscent = face_->ascender, winDescent = -face_->descender;
    // The Windows ascent and descent make up the cell GDI uses, so they replace the face's own
    // values unless both are zero.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    if (winAscent + winDescent <= 0) winAscent = upem;
    // A face standing in for a symbol font keeps that font's line: at most its ascent and
    // descent (1.005 and 0.216 em), whatever room the stand-in keeps for tall glyphs.
    if (table_ != TSymbolTable::None) {
      winAscent = std::min(winAscent, upem * 1.005);
      winDescent = std::min(winDescent, upem * 0.216);
    }
    // As in GDI, a negative height is the em size and a positive one the whole cell. Height 20
    // with an em of 2048, ascent 1854 and descent 434 gives 20 * 2048 / 2288 = 17.9 pixels per em;
    // ascent and descent then round to 16 and 4, which add up to 20 again.
    if (desc_.Height < 0)
      ppem_ = -static_cast<double>(desc_.Height);
    else if (desc_.Height > 0)
      ppem_ = desc_.Height * upem / (winAscent + winDescent);
    else
      ppem_ = 16;
    ppem_ = std::clamp(ppem_, 1.0, 16384.0);
    // A linked face has its own ascent and descent, so the same positive height would give it a
    // different em size; taking the other font's makes both fit on one line.
    if (sizeOf) ppem_ = sizeOf->ppem_;
    const double scale = ppem_ / upem;
    yScale_ = xScale_ = scale;

    const int32_t natAvg = os2 && os2->xAvgCharWidth > 0
                               ? static_cast<int32_t>(std::lround(os2->xAvgCharWidth * scale))
                               : 0;
    double xppem = ppem_;
    if (sizeOf) {
      xppem = sizeOf->xppem_;
      xScale_ = xppem / upem;
    } else if (desc_.Width > 0 && natAvg > 0) {
      // A requested width stretches the font sideways until its average character has that width:
      // 16 pixels per em, a natural average of 7 and a width of 14 give 32 horizontally. xScale_
      // follows, so kerning and the maximum width are stretched as well.
      xppem = ppem_ * desc_.Width / natAvg;
      xScale_ = xppem / upem;
    }
    xppem_ = xppem;
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel, so 16 pixels per em are passed as
    // 1024.
    FT_Set_Char_Size(face_, static_cast<FT_F26Dot6>(std::lround(xppem * 64)),
                     static_cast<FT_F26Dot6>(std::lround(ppem_ * 64)), 72, 72);

    tm_.Ascent = static_cast<int32_t>(std::lround(winAscent * scale));
    tm_.Descent = static_cast<int32_t>(std::lround(winDescent * scale));
    tm_.Height = tm_.Ascent + tm_.Descent;
    // The part of the cell beyond the em: a height of 20 at 17.9 pixels per em leaves 20 - 18 = 2.
    tm_.InternalLeading = std::max(0, tm_.Height - static_cast<int32_t>(std::lround(ppem_)));
    if (hhea) {
      // The line gap counts just as far as the Windows cell hasn't used it up. When that cell is
      // taller than ascender minus descender, the surplus is taken off the gap, and the result is
      // held at 0 or more.
      const double gap =
          hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
      tm_.ExternalLeading = std::max(0, static_cast<int32_t>(std::lround(gap * scale)));
      tm_.MaxCharWidth = static_cast<int32_t>(std::lround(hhea->advance_Width_Max * xScale_));
    }
    tm_.AveCharWidth = desc_.Width > 0 && natAvg > 0 ? desc_.Width : natAvg;
    // Has to follow FT_Set_Char_Size, since it measures a glyph at the final size.
    if (tm_.AveCharWidth == 0) tm_.AveCharWidth = GlyphAdvance(GlyphOf('x'));
    tm_.Weight =
        synthBold_ ? FW_BOLD : (os2 && os2->usWeightClass ? os2->usWeightClass : FW_NORMAL);
    if (desc_.Weight >= 600 && tm_.Weight < 600) tm_.Weight = FW_BOLD;
    tm_.Italic = desc_.Italic ? 1 : 0;
    tm_.Underlined = desc_.Underline ? 1 : 0;
    tm_.StruckOut = desc_.StrikeOut ? 1 : 0;
    tm_.CharSet = charSet_;
    uint8_t pitch = TMPF_VECTOR | TMPF_TRUETYPE;
    // The flag's name is misleading: in GDI, a set TMPF_FIXED_PITCH means that the widths vary.
    if (!FT_IS_FIXED_WIDTH(face_)) pitch |= TMPF_FIXED_PITCH;
    tm_.PitchAndFamily = pitch;
    if (synthBold_) tm_.MaxCharWidth += 1;

    // The font gives positions below the baseline as negative numbers; underlinePos_ counts
    // downwards instead, and AddBars turns it round again.
    underlinePos_ = static_cast<int32_t>(std::lround(-face_->underline_position * scale));
    underlineSize_ =
        std::max(1, static_cast<int32_t>(std::lround(face_->underline_thickness * scale)));
    if (os2 && os2->yStrikeoutSize > 0) {
      strikePos_ = static_cast<int32_t>(std::lround(os2->yStrikeoutPosition * scale));
      strikeSize_ = std::max(1, static_cast<int32_t>(std::lround(os2->yStrikeoutSize * scale)));
    } else {
      // Without strike-out values from the face, the bar sits a third of the ascent above the
      // baseline, as thick as the underline.
      strikePos_ = tm_.Ascent / 3;
      strikeSize_ = underlineSize_;
    }
    // Marks the slots as not measured. They start as 0, which CharAdvance would take for a
    // finished advance.
    direct_.fill(-1);
  }

  // Underline and strike-out across the character's advance, merged into its coverage.
  void AddBars(char32_t ch, TGlyphImage& glyph) {
    // The bars are as wide as the advance and not the glyph, so those of neighbouring characters
    // join without gaps.
    const int32_t advance = CharAdvance(ch);
    if (advance <= 0) return;
    struct TBar {
      int32_t Top, Height;  // Top counts upwards from the baseline
    };
    std::vector<TBar> bars;
    if (desc_.Underline)
      bars.push_back({-underlinePos_ + (underlineSize_ + 1) / 2, underlineSize_});
    if (desc_.StrikeOut) bars.push_back({strikePos_, strikeSize_});
    const bool empty = glyph.Width <= 0 || glyph.Height <= 0;
    // The new image spans the glyph, the advance and the bars. A glyph at left 1, top 9, 6 wide
    // and 9 high, with an advance of 8 and a bar one pixel high at top -1, gives an image 8 wide
    // and 11 high: top 9 down to -2.
    int32_t left = empty ? 0 : std::min(0, glyph.Left);
    int32_t right = empty ? advance : std::max(advance, glyph.Left + glyph.Width);
    // bars has at least one entry, because RenderGlyph calls this just when underline or
    // strike-out is on.
    int32_t top = empty ? bars[0].Top : glyph.Top;
    int32_t bottom = empty ? bars[0].Top - bars[0].Height : glyph.Top - glyph.Height;
    for (const TBar& b : bars) {
      top = std::max(top, b.Top);
      bottom = std::min(bottom, b.Top - b.Height);
    }
    TGlyphImage out;
    out.Left = left;
    out.Top = top;
    out.Width = right - left;
    out.Height = top - bottom;
    out.Coverage.assign(static_cast<size_t>(out.Width) * out.Height, 0);
    if (!empty)
      for (int32_t row = 0; row < glyph.Height; ++row)
        std::copy_n(glyph.Coverage.begin() + static_cast<ptrdiff_t>(row) * glyph.Width, glyph.Width,
                    out.Coverage.begin() +
                        static_cast<ptrdiff_t>(top - glyph.Top + row) * out.Width +
                        (glyph.Left - left));
    // Drawn after the glyph, so a bar covers it. Subtracting left moves the bar to the origin's
    // column: a glyph starting at -2 puts it in column 2. In the example above the bar lands in
    // row 9 - (-1) = 10, the last one.
    for (const TBar& b : bars)
      for (int32_t row = 0; row < b.Height; ++row)
        std::fill_n(
            out.Coverage.begin() + static_cast<ptrdiff_t>(top - b.Top + row) * out.Width - left,
            advance, uint8_t{255});
    glyph = std::move(out);
  }

  std::shared_ptr<TFtLibrary> lib_;
  std::shared_ptr<TSharedFontFile> file_;  // the bytes face_ reads (nullptr: its own stream)
  TFontDesc desc_;
  std::string faceName_;
  std::string family_;
  TSymbolTable table_;
  // Belongs to the font system, as does fallback_. Neither is owned, so the system has to exist
  // for as long as the font is used.
  TAdvanceCacheStats* stats_;
  IFallbackSource* fallback_;
  FT_Face face_ = nullptr;
  FT_CharMap symbolMap_ = nullptr;
  FT_CharMap unicodeMap_ = nullptr;
  bool synthBold_ = false;
  bool synthItalic_ = false;
  uint8_t charSet_ = 0;
  uint32_t codePage_ = 1252;
  std::array<char16_t, 256> codeChars_{};
  double ppem_ = 16;
  double xppem_ = 16;
  double xScale_ = 1, yScale_ = 1;
  // In pixels; underlinePos_ counts downwards from the baseline and strikePos_ upwards.
  int32_t underlinePos_ = 1, underlineSize_ = 1, strikePos_ = 0, strikeSize_ = 1;
  TFontMetrics tm_;
  std::array<int32_t, 256> ansi_{};
  bool ansiReady_ = false;
  std::array<int32_t, kDirect> direct_{};
  std::unordered_map<char32_t, int32_t> advances_;
  std::vector<TKerningPair> kerning_;
  bool kernReady_ = false;
  // Linked faces: the characters asked for (drawn character -> slot in linked_, -1 none).
  std::unordered_map<char32_t, int32_t> linkedOf_;
  std::vector<std::shared_ptr<TFtFont>> linked_;
};

// GDI character sets a family supports, from the characters it covers.
struct TCharsetProbe {
  uint8_t CharSet;
  char32_t A, B;
};
// Both characters have to be covered, so a family with one stray letter of a script isn't offered
// for it: 204 needs U+0416 as well as U+044F.
constexpr TCharsetProbe kCharsetProbes[] = {
    {0, 0x0041, 0x00E9},   {238, 0x010C, 0x0150}, {204, 0x0416, 0x044F}, {161, 0x03A9, 0x03B1},
    {162, 0x011E, 0x0130}, {177, 0x05D0, 0x05EA}, {178, 0x0627, 0x0644}, {186, 0x0100, 0x0172},
    {163, 0x01B0, 0x20AB}, {222, 0x0E01, 0x0E2A}, {128, 0x3042, 0x30A2}, {129, 0xAC00, 0x3131},
    {134, 0x4E2D, 0x56FD}, {136, 0x570B, 0x9AD4},
};

// What Scan gathers about a family over its faces. There is no destructor: ClearScan releases
// Coverage, and a copy of the structure shares the pointer.
struct TFamilyScan {
  std::string Name;
  FcCharSet* Coverage = nullptr;  // owned
  bool Mono = false;
};

uint8_t FamilyClass(const std::string& name, bool mono) {
  // Spacing is tested before the name, so a fixed-width family with "Sans" in its name is still
  // FF_MODERN.
  if (mono) return FF_MODERN;
  if (name.find("Sans") != std::string::npos || name == "Carlito") return FF_SWISS;
  if (name.find("Serif") != std::string::npos || name == "Caladea") return FF_ROMAN;
  return 0;
}

// Resolves descriptions to faces through fontconfig and keeps the answers in layers: cache_ holds
// finished fonts, matches_ the face for a family and style, families_ the scanned coverage, and
// links_ the faces that fill gaps. The scan and the links are built when first needed. Rescan
// drops all four together with the configuration they came from.
class TFtFontSystem final : public IFontSystem, public IFallbackSource {
 public:
  TFtFontSystem() : lib_(std::make_shared<TFtLibrary>()) { LoadConfig(); }
  ~TFtFontSystem() override {
    ClearScan();
    ClearLinks();
    if (config_) FcConfigDestroy(config_);
  }

  std::shared_ptr<TFtFont> FallbackFont(const TFtFont& font, char32_t ch) override {
    const bool bold = font.Desc().Weight >= 600, italic = font.Desc().Italic;
    TFaceLinks& links = LinksOf(font.Family(), bold, italic);
    // The character goes in as "none" first, and the faces are searched just the first time it is
    // asked for. The order of Faces makes the nearest one win.
    auto [it, added] = links.Chars.emplace(ch, -1);
    if (added)
      for (size_t i = 0; i < links.Faces.size(); ++i)
        if (FcCharSetHasChar(links.Faces[i].Coverage, ch)) {
          it->second = static_cast<int32_t>(i);
          break;
        }
    if (it->second < 0) return nullptr;
    TLinkedFace& face = links.Faces[static_cast<size_t>(it->second)];
    // One font per linked face and size: the asking font's em size and style.
    const TLinkedSize size{font.Desc().Height, font.Desc().Width, bold, italic};
    for (const auto& [s, linked] : face.Fonts)
      if (s == size) return linked;
    // The copy keeps height, width, weight and slant. The bars are removed because the asking font
    // draws them over the finished glyph; otherwise they would appear twice.
    TFontDesc desc = font.Desc();
    desc.FaceName = face.Match.Family;
    desc.Underline = desc.StrikeOut = false;
    // No fallback source is passed, which stops links from leading to further links, and &font
    // supplies the exact em size.
    auto linked = std::make_shared<TFtFont>(lib_, desc, face.Match, face.Match.Family,
                                            TSymbolTable::None, &stats_, nullptr, &font);
    // fontconfig's coverage is checked against the opened face itself. If the face can't draw the
    // character after all, the entry goes back to -1, and later requests get nullptr without
    // opening it again.
    if (!linked->Ok() || linked->HasSymbolMap() || !linked->FaceHas(ch)) {
      it->second = -1;
      return nullptr;
    }
    face.Fonts.emplace_back(size, linked);
    return linked;
  }

  // Lists a family once for each character set it covers, then adds the document faces that aren't
  // installed but have an installed substitute, so a caller can offer them under their own names.
  std::vector<TFontFamilyInfo> EnumFamilies() override {
    Scan();
    std::vector<TFontFamilyInfo> out;
    for (const TFamilyScan& f : families_) {
      const uint8_t pitch = TMPF_VECTOR | TMPF_TRUETYPE | (f.Mono ? 0 : TMPF_FIXED_PITCH) |
                            FamilyClass(f.Name, f.Mono);
      bool any = false;
      // fontconfig shows a symbol cmap as letters in the private use area at F0xx.
      const bool symbol =
          FcCharSetHasChar(f.Coverage, 0xF041) && FcCharSetHasChar(f.Coverage, 0xF061);
      if (symbol) {
        // Keeps the pitch bits in the lower half and replaces the family class in the upper half.
        out.push_back({f.Name, 2, static_cast<uint8_t>((pitch & 0x0F) | FF_DECORATIVE)});
        continue;
      }
      for (const TCharsetProbe& p : kCharsetProbes)
        if (FcCharSetHasChar(f.Coverage, p.A) && FcCharSetHasChar(f.Coverage, p.B)) {
          out.push_back({f.Name, p.CharSet, pitch});
          any = true;
        }
      // A family that meets none of the probes is still listed, with character set 0.
      if (!any) out.push_back({f.Name, 0, pitch});
    }
    // The document faces, as installed families when their substitutes are.
    for (const std::string& face : MappedDocumentFaces()) {
      if (HasFamily(face)) continue;
      const TSymbolTable table = SymbolTableOf(face);
      const std::string target = table != TSymbolTable::None ? symbolFace_[static_cast<int>(table)]
                                                             : TrueTypeSubstitute(face);
      const TFamilyScan* f = FindFamily(target);
      // Without an installed substitute the document face is left out of the list.
      if (!f) continue;
      const uint8_t pitch = TMPF_VECTOR | TMPF_TRUETYPE | (f->Mono ? 0 : TMPF_FIXED_PITCH);
      if (table != TSymbolTable::None)
        out.push_back({face, 2, static_cast<uint8_t>(pitch | FF_DECORATIVE)});
      else
        out.push_back({face, 0, static_cast<uint8_t>(pitch | FamilyClass(f->Name, f->Mono))});
    }
    // Stable, so the entries of one family stay in the order of the probes.
    std::stable_sort(out.begin(), out.end(),
                     [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) {
                       return NameLess(a.FaceName, b.FaceName);
                     });
    return out;
  }

  std::shared_ptr<IFont> CreateFont(const TFontDesc& asked) override {
    TFontDesc desc = asked;
    // Shortened before the key is made, so names that agree up to the limit share one font.
    if (desc.FaceName.size() > static_cast<size_t>(kMaxFaceName))
      desc.FaceName.resize(kMaxFaceName);
    const std::string key = Key(desc);
    const auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // Needed before symbolFace_ is read below; after the first time it returns at once.
    Scan();
    std::string chosen;
    TSymbolTable table = SymbolTableOf(desc.FaceName);
    std::string family;
    if (table != TSymbolTable::None) {
      family = symbolFace_[static_cast<int>(table)];
      // The font reports the symbol font's name although another family draws it, so a caller
      // asking for its face sees what the document named.
      chosen = table == TSymbolTable::Symbol ? "Symbol" : "Wingdings";
      if (family.empty()) table = TSymbolTable::None;
    } else if (const std::string sub = TrueTypeSubstitute(desc.FaceName); !sub.empty()) {
      family = sub;
      // For a named substitute the document's face name is reported. For the generic sans-serif,
      // chosen stays empty and the family fontconfig found is used below.
      if (sub != "sans-serif") chosen = CanonicalMapped(desc.FaceName);
    } else {
      family = desc.FaceName.empty() ? "sans-serif" : desc.FaceName;
    }
    TFaceMatch match;
    std::shared_ptr<TFtFont> font;
    if (Match(family, desc, match)) {
      if (chosen.empty()) chosen = match.Family;
      font = std::make_shared<TFtFont>(lib_, desc, match, chosen, table, &stats_, this);
    }
    if (!font || !font->Ok()) {
      // Nothing usable: the first face of the sans-serif match, else an empty font.
      TFaceMatch fallback;
      // If this match fails as well, the path stays empty, no face opens, and the result is a font
      // that measures as nothing; the caller still gets an object and not nullptr.
      Match("sans-serif", TFontDesc{}, fallback);
      font = std::make_shared<TFtFont>(lib_, desc, fallback, fallback.Family, TSymbolTable::None,
                                       &stats_, this);
    }
    cache_.emplace(key, font);
    return font;
  }

  std::vector<std::string> FontFiles() override {
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = config_ ? FcFontList(config_, pattern, objects) : nullptr;
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
          files.emplace_back(reinterpret_cast<const char*>(file));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (const std::string& p : private_) files.push_back(p);
    std::sort(files.begin(), files.end());
    // A private file may also be in fontconfig's list, so repeated paths are removed; unique needs
    // the sort before it.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
  }

  bool AddFontFile(const std::string& path) override {
    if (!config_ || std::find(private_.begin(), private_.end(), path) != private_.end())
      return false;
    if (!FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.c_str())))
      return false;
    // The remembered matches may change with the new file. Fonts already made, the family scan and
    // the links stay as they are until Rescan.
    matches_.clear();
    private_.push_back(path);
    return true;
  }

  bool RemoveFontFile(const std::string& path) override {
    const auto it = std::find(private_.begin(), private_.end(), path);
    if (it == private_.end()) return false;
    private_.erase(it);
    matches_.clear();
    if (config_) {
      // fontconfig can't remove a single application font, so all are cleared and the remaining
      // ones added again.
      FcConfigAppFontClear(config_);
      for (const std::string& p : private_)
        FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(p.c_str()));
    }
    return true;
  }

  // Starts over with a fresh configuration. Files added by AddFontFile were known just to the old
  // one, so they are added again from private_. Fonts already handed out keep working, as they
  // hold their library and file themselves; the higher generation tells their holders to ask
  // again.
  void Rescan() override {
    ClearScan();
    ClearLinks();
    cache_.clear();
    if (config_) FcConfigDestroy(config_);
    LoadConfig();
    for (const std::string& p : private_)
      if (config_) FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(p.c_str()));
    ++generation_;
  }

  uint32_t Generation() const override { return generation_; }
  TAdvanceCacheStats CacheStats() const override { return stats_; }
  void ResetCacheStats() override { stats_ = {}; }

 private:
  // The size of a linked face's font: the asking font's height and width (with its face, they
  // fix the em size) and style.
  struct TLinkedSize {
    int32_t Height, Width;
    bool Bold, Italic;
    bool operator==(const TLinkedSize&) const = default;
  };
  // An installed face that may draw characters for another, with its coverage (owned).
  struct TLinkedFace {
    TFaceMatch Match;
    FcCharSet* Coverage = nullptr;
    std::vector<std::pair<TLinkedSize, std::shared_ptr<TFtFont>>> Fonts;
  };
  // The faces linked to one family and style, nearest first (fontconfig's sort for the
  // family, trimmed to the faces that add coverage), and the face found for each character
  // asked for (-1 none).
  struct TFaceLinks {
    std::vector<TLinkedFace> Faces;
    std::unordered_map<char32_t, int32_t> Chars;
  };

  // Finds or builds the list of faces for one family and style. The entry is made even when there
  // is no configuration or the sort fails, so a failure isn't repeated until Rescan. The reference
  // stays valid while other entries are added.
  TFaceLinks& LinksOf(const std::string& family, bool bold, bool italic) {
    std::string key = family;
    key.push_back('\0');
    // Gives '0' for plain, '1' for bold, '2' for italic and '3' for both; the zero byte before it
    // keeps the digit apart from the name.
    key.push_back(static_cast<char>('0' + bold + 2 * italic));
    auto [it, added] = links_.try_emplace(key);
    if (!added || !config_) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // fontconfig expects both substitutions before sorting: they add the configured alternatives
    // for the family and fill in the values left open.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(config_, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set) return it->second;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcBool outline = FcFalse;
      FcChar8* file = nullptr;
      FcChar8* name = nullptr;
      FcCharSet* coverage = nullptr;
      int index = 0;
      if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline ||
          FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) != FcResultMatch || !coverage)
        continue;
      // Symbol faces (fontconfig shows their codes at F0xx) draw no text.
      if (FcCharSetHasChar(coverage, 0xF041) && FcCharSetHasChar(coverage, 0xF061)) continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      TLinkedFace face;
      face.Match.File = reinterpret_cast<const char*>(file);
      face.Match.Index = index;
      if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
        face.Match.Family = reinterpret_cast<const char*>(name);
      // Takes a reference of its own, because destroying the set below releases the one held by
      // the pattern. ClearLinks gives it back.
      face.Coverage = FcCharSetCopy(coverage);
      it->second.Faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
    return it->second;
  }

  void ClearLinks() {
    // The coverage has to be released before the map is emptied, since TLinkedFace doesn't do it
    // itself.
    for (auto& [key, links] : links_)
      for (TLinkedFace& face : links.Faces)
        if (face.Coverage) FcCharSetDestroy(face.Coverage);
    links_.clear();
  }

  // Packs every field that tells two fonts apart into a string: the name, a zero byte to end it,
  // twelve bytes of numbers, the style bits and the character set. Italic with strike-out gives 1
  // | 4 = 5.
  static std::string Key(const TFontDesc& d) {
    std::string k = d.FaceName;
    k.push_back('\0');
    for (int32_t v : {d.Height, d.Width, d.Weight})
      k.append(reinterpret_cast<const char*>(&v), sizeof v);
    k.push_back(static_cast<char>(d.Italic | (d.Underline << 1) | (d.StrikeOut << 2)));
    k.push_back(static_cast<char>(d.CharSet));
    return k;
  }

  // Returns the list's own spelling of a document face, so a request in capitals reports the same
  // face name as any other.
  static std::string CanonicalMapped(const std::string& name) {
    for (const std::string& face : MappedDocumentFaces())
      if (SameFamilyName(face, name)) return face;
    return name;
  }

  void LoadConfig() {
    // The answers belong to the configuration being replaced. Clearing scanned_ likewise makes the
    // next Scan read the new one.
    matches_.clear();
    config_ = FcInitLoadConfigAndFonts();
    scanned_ = false;
  }

  void ClearScan() {
    // Releases the coverage before the entries that point to it are dropped.
    for (TFamilyScan& f : families_)
      if (f.Coverage) FcCharSetDestroy(f.Coverage);
    families_.clear();
    symbolFace_[1].clear();
    symbolFace_[2].clear();
    scanned_ = false;
  }

  bool HasFamily(const std::string& name) const { return FindFamily(name) != nullptr; }
  const TFamilyScan* FindFamily(const std::string& name) const {
    for (const TFamilyScan& f : families_)
      if (SameFamilyName(f.Name, name)) return &f;
    return nullptr;
  }

  // The outline families, their coverage, and the faces for Symbol and Wingdings.
  void Scan() {
    if (scanned_ || !config_) return;
    scanned_ = true;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(config_, pattern, objects);
    // Finds a family's position by name without regard to case, so differently spelled faces
    // merge. The positions hold just until families_ is sorted, after this loop.
    std::map<std::string, size_t, decltype(&NameLess)> index(&NameLess);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        const std::string name(reinterpret_cast<const char*>(family));
        // GDI marks the vertical variants of a family with a leading '@'; they aren't families of
        // their own.
        if (name.empty() || name[0] == '@') continue;
        auto [it, added] = index.emplace(name, families_.size());
        if (added) families_.push_back({name, FcCharSetCreate(), true});
        TFamilyScan& f = families_[it->second];
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch && cs)
          FcCharSetMerge(f.Coverage, cs, nullptr);
        int spacing = FC_PROPORTIONAL;
        // Families start as fixed-width, and one face with a lower or missing spacing value ends
        // that for the whole family.
        if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) != FcResultMatch ||
            spacing < FC_MONO)
          f.Mono = false;
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(families_.begin(), families_.end(),
              [](const TFamilyScan& a, const TFamilyScan& b) { return NameLess(a.Name, b.Name); });
    for (TSymbolTable table : {TSymbolTable::Symbol, TSymbolTable::Wingdings}) {
      size_t best = 0;
      for (const TFamilyScan& f : families_) {
        size_t n = 0;
        for (int c = 0x21; c <= 0xFF; ++c) {
          const char32_t u = SymbolCodeToUnicode(table, static_cast<uint8_t>(c));
          if (u && FcCharSetHasChar(f.Coverage, u)) ++n;
        }
        // A math face covers the symbols too, but its lines are made for stacked formulas: a
        // text face with about as many of them stands in first.
        if (f.Name.find("Math") != std::string::npos) n /= 2;
        if (n > best) {
          best = n;
          symbolFace_[static_cast<int>(table)] = f.Name;
        }
      }
    }
  }

  // The face fontconfig picks depends on the family, boldness and slant only, not on the
  // size: each is asked once per configuration (fonts at every size and zoom share it).
  bool Match(const std::string& family, const TFontDesc& desc, TFaceMatch& match) {
    if (!config_) return false;
    std::string key = family;
    key += desc.Weight >= 600 ? "\x01b" : "\x01r";
    key += desc.Italic ? 'i' : 'u';
    if (const auto it = matches_.find(key); it != matches_.end()) {
      // A failed match is remembered as an empty value; match is then left untouched, as it is
      // after a failed first attempt.
      if (it->second.has_value()) match = *it->second;
      return it->second.has_value();
    }
    TFaceMatch found;
    const bool ok = MatchUncached(family, desc, found);
    matches_.emplace(std::move(key), ok ? std::optional<TFaceMatch>(found) : std::nullopt);
    if (ok) match = std::move(found);
    return ok;
  }

  bool MatchUncached(const std::string& family, const TFontDesc& desc, TFaceMatch& match) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        desc.Weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, desc.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Returns the nearest face, which may belong to quite another family than the one asked for;
    // that is why the matched family is read back below.
    FcPattern* found = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return false;
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    int index = 0;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
      // The strings belong to the pattern found, so they are copied before it is destroyed.
      match.File = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch)
        match.Family = reinterpret_cast<const char*>(name);
      match.Index = index;
    }
    FcPatternDestroy(found);
    return ok;
  }

  std::shared_ptr<TFtLibrary> lib_;
  FcConfig* config_ = nullptr;
  bool scanned_ = false;
  std::vector<TFamilyScan> families_;
  std::string symbolFace_[3];
  // Paths from AddFontFile, kept so that RemoveFontFile and Rescan can register them again.
  std::vector<std::string> private_;
  std::unordered_map<std::string, std::shared_ptr<IFont>> cache_;
  // Match's answers under the current configuration (emptied whenever the fonts change).
  std::unordered_map<std::string, std::optional<TFaceMatch>> matches_;
  std::unordered_map<std::string, TFaceLinks> links_;  // by family and style
  uint32_t generation_ = 1;
  TAdvanceCacheStats stats_;
};

}  // namespace

IFontSystem& SystemFontSystem() {
  // Built on the first call, so programs that don't use it never load the fontconfig configuration
  // here.
  static TFtFontSystem system;
  return system;
}

}  // namespace qv::fonts
