// The process-wide drawing resources and managers of the document model, made by
// InitSharedResources and freed by FreeSharedResources, both called by the main program:
// the first after the settings store is open, the second at shut-down. Each step is reported
// to the start-up observer (foundation/Startup.h) by name.
//
// Made in this order: the font substitution lookup, five shared buffers (the fourth with a
// capacity of 253440 bytes), the shared off-screen surface and its context (the measuring
// context), the user locale's character set and ANSI code page, the caret bitmap, three
// more buffers, the font, colour, kerning, style, tab and keyboard-layout managers, two
// shared lists of the line layout and the shared glyph strip (the picture "SHAREDGLYPHS",
// read by the picture maker for class "png"; none without one). The language manager is
// made on first use (LangManager) and freed here when it was made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Graphic.h"
#include "foundation/List.h"
#include "foundation/Memory.h"
#include "foundation/StringLists.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TServiceBitmap;
class TCaretBitmap;

void InitSharedResources();
void FreeSharedResources();
bool SharedResourcesMade();

// The substitution lookup: the requested names sorted (each with its row number as the
// object) and the substitutes in row order. Empty outside InitSharedResources..Free.
const TStringList& SubstitutionNames();
const std::vector<std::string>& SubstituteNames();
// The substitute of the requested name; empty when the table has none.
std::string LookupSubstitute(const std::string& requested);

inline constexpr int kSharedBufferCount = 8;
inline constexpr int32_t kFourthBufferCapacity = 253440;
// Buffers 0 to 7 (nullptr outside the shared resources' life).
TMemory* SharedBuffer(int index);
TServiceBitmap* SharedServiceBitmap();
gdi::HDC SharedMeasuringContext();  // the surface's context; a null handle without one
uint8_t UserLocaleCharset();
uint32_t UserLocaleAnsiCodePage();
TCaretBitmap* SharedCaretBitmap();
TList* SharedLayoutList(int index);  // 0 or 1
TGraphic* SharedGlyphs();            // nullptr when there is no glyph strip

// Makes a picture of the registered class from bytes (nullptr when the class is unknown or
// the bytes are not a picture of it). The picture classes install it; without one there is
// no glyph strip.
using TPictureMaker = std::unique_ptr<TGraphic> (*)(std::string_view className,
                                                    const uint8_t* data, size_t size);
TPictureMaker SetPictureMaker(TPictureMaker maker);

}  // namespace qv
