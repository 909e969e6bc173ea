/*
 * Turns logical fonts and device contexts into calls on the installed font system. A LOGFONTA
 * becomes a TFontDesc, CreateFont turns that into a font, and the renderer or the GDI-like
 * functions ask that font for metrics, advances, glyphs or tables. The renderer keeps no font
 * between calls, so speed rests on the font system returning a font it already has. The device
 * context functions go through SelectedFont first and answer with their failure value when it
 * yields nothing.
 */
#include "platform/fonts/FontRenderer.h"

#include <algorithm>
#include <cstring>

#include "platform/fonts/GlyphCache.h"

namespace qv::fonts {

namespace {

void FillTextMetrics(const IFont& font, const gdi::LOGFONTA& lf, gdi::TEXTMETRICA& out) {
  const TFontMetrics& m = font.Metrics();
  out.tmHeight = m.Height;
  out.tmAscent = m.Ascent;
  out.tmDescent = m.Descent;
  out.tmInternalLeading = m.InternalLeading;
  out.tmExternalLeading = m.ExternalLeading;
  out.tmAveCharWidth = m.AveCharWidth;
  out.tmMaxCharWidth = m.MaxCharWidth;
  out.tmWeight = m.Weight;
  out.tmOverhang = m.Overhang;
  out.tmFirstChar = m.FirstChar;
  out.tmLastChar = m.LastChar;
  out.tmDefaultChar = m.DefaultChar;
  out.tmBreakChar = m.BreakChar;
  out.tmItalic = m.Italic;
  // Taken from the logical font, since DescFromLogFont drops both flags and the font's own metrics
  // would report them as off.
  out.tmUnderlined = lf.lfUnderline ? 1 : 0;
  out.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  out.tmPitchAndFamily = m.PitchAndFamily;
  out.tmCharSet = m.CharSet;
}

class TRenderer final : public gdi::IGdiTextRenderer {
 public:
  bool GetTextMetrics(const gdi::LOGFONTA& lf, gdi::TEXTMETRICA& out) override {
    FillTextMetrics(*FontOfLogFont(lf), lf, out);
    return true;
  }

  // The font is looked up once for the run; its glyphs come from the glyph cache.
  bool PrepareRun(const gdi::LOGFONTA& lf, std::u16string_view text, gdi::TEXTMETRICA& metrics,
                  int32_t* advances, const gdi::TGlyphBitmap** glyphs) override {
    const std::shared_ptr<IFont> font = FontOfLogFont(lf);
    FillTextMetrics(*font, lf, metrics);
    if (advances) font->Advances(text, advances);
    if (glyphs) {
      TGlyphCache& cache = GlyphCache();
      // Called before the loop, so that no trim falls between the glyph pointers collected for
      // this run.
      cache.Trim();
      for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t ch = gdi::NextChar(text, i);
        // A character of two UTF-16 units has its glyph at the first and nullptr at the second: a
        // pair at 1 and 2 fills glyphs[1] and clears glyphs[2].
        for (size_t k = at + 1; k < i; ++k) glyphs[k] = nullptr;
        glyphs[at] = cache.Glyph(font, ch);
      }
    }
    return true;
  }

  void GetAdvances(const gdi::LOGFONTA& lf, std::u16string_view text, int32_t* advances) override {
    FontOfLogFont(lf)->Advances(text, advances);
  }

  bool RenderGlyph(const gdi::LOGFONTA& lf, char32_t ch, gdi::TGlyphBitmap& glyph) override {
    TGlyphImage image;
    if (!FontOfLogFont(lf)->RenderGlyph(ch, image)) return false;
    glyph.Left = image.Left;
    glyph.Top = image.Top;
    glyph.Width = image.Width;
    glyph.Height = image.Height;
    glyph.Coverage = std::move(image.Coverage);
    return true;
  }

  std::u16string DecodeAnsi(const gdi::LOGFONTA& lf, std::string_view bytes) override {
    auto font = FontOfLogFont(lf);
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
      const char16_t ch = font->CodeToChar(c);
      // A code without a character keeps its byte value, so the result has one unit per input byte
      // and positions in both strings match.
      out.push_back(ch ? ch : static_cast<char16_t>(c));
    }
    return out;
  }
};

}  // namespace

TFontDesc DescFromLogFont(const gdi::LOGFONTA& lf) {
  TFontDesc d;
  d.Height = lf.lfHeight;
  d.Width = lf.lfWidth;
  // Weight 0 means "don't care" in GDI; mapping it to normal also lets both requests share one
  // font.
  d.Weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  d.Italic = lf.lfItalic != 0;
  d.CharSet = lf.lfCharSet;
  // The length is bounded because a name that fills the array has no terminating zero.
  d.FaceName.assign(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  return d;
}

std::shared_ptr<IFont> FontOfLogFont(const gdi::LOGFONTA& lf) {
  return FontSystem().CreateFont(DescFromLogFont(lf));
}

std::shared_ptr<IFont> SelectedFont(gdi::HDC dc) {
  const gdi::HGDIOBJ object = gdi::GetCurrentObject(dc, gdi::OBJ_FONT);
  gdi::LOGFONTA lf;
  // A short or failed read would leave parts of lf unset, so just a complete structure is
  // accepted.
  if (!object || gdi::GetObject(object, sizeof lf, &lf) != static_cast<int>(sizeof lf))
    return nullptr;
  return FontOfLogFont(lf);
}

gdi::IGdiTextRenderer& FontRenderer() {
  static TRenderer renderer;
  return renderer;
}

void InstallFontRenderer() {
  gdi::SetTextRenderer(&FontRenderer());
}

uint32_t GetFontData(gdi::HDC dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size) {
  auto font = SelectedFont(dc);
  return font ? font->FontData(table, offset, buffer, size) : GDI_ERROR;
}

uint32_t GetKerningPairs(gdi::HDC dc, uint32_t count, TKerningPair* pairs) {
  auto font = SelectedFont(dc);
  if (!font) return 0;
  const auto& all = font->KerningPairs();
  if (count == 0 || pairs == nullptr) return static_cast<uint32_t>(all.size());
  const size_t n = std::min<size_t>(count, all.size());
  std::copy_n(all.begin(), n, pairs);
  return static_cast<uint32_t>(n);
}

int GetTextFace(gdi::HDC dc, int count, char* name) {
  auto font = SelectedFont(dc);
  if (!font || count <= 0 || name == nullptr) return 0;
  const std::string face = font->FaceName();
  // One byte is kept for the zero: "Arial" with count 5 gives "Aria" and returns 4.
  const size_t n = std::min(face.size(), static_cast<size_t>(count - 1));
  std::memcpy(name, face.data(), n);
  name[n] = '\0';
  return static_cast<int>(n);
}

bool GetCharAbcWidth(gdi::HDC dc, char32_t ch, TAbcWidth& abc) {
  auto font = SelectedFont(dc);
  return font && font->AbcWidths(ch, abc);
}

}  // namespace qv::fonts
