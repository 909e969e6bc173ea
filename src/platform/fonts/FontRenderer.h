// The fonts behind the drawing layer: the text renderer that measures and draws the font a
// LOGFONTA describes (with the installed font system, so a fake font draws too), and the
// font calls that work on the font selected into a device context.
#pragma once

#include <memory>

#include "platform/fonts/Fonts.h"
#include "platform/gdi/Gdi.h"

namespace qv::fonts {

// The description of a logical font. Underline and strike-out are left out: the drawing
// layer draws those bars itself.
TFontDesc DescFromLogFont(const gdi::LOGFONTA& font);
// The font of a logical font, from the installed font system.
std::shared_ptr<IFont> FontOfLogFont(const gdi::LOGFONTA& font);
// The font selected into a device context; nullptr for an invalid context.
std::shared_ptr<IFont> SelectedFont(gdi::HDC dc);

// Installs the font system's renderer as the drawing layer's text renderer (once is
// enough; it follows whatever font system is installed).
void InstallFontRenderer();
gdi::IGdiTextRenderer& FontRenderer();

// GetFontData on the selected font (see IFont::FontData); GDI_ERROR without a font.
uint32_t GetFontData(gdi::HDC dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size);
// GetKerningPairs: with count 0 or no buffer the number of pairs; else the pairs copied (at
// most count), in order.
uint32_t GetKerningPairs(gdi::HDC dc, uint32_t count, TKerningPair* pairs);
// GetTextFace: copies the face (cut to count - 1 characters, zero-terminated) and returns the
// characters copied; 0 without a font.
int GetTextFace(gdi::HDC dc, int count, char* name);
// GetCharABCWidthsW for one character.
bool GetCharAbcWidth(gdi::HDC dc, char32_t ch, TAbcWidth& abc);

}  // namespace qv::fonts
