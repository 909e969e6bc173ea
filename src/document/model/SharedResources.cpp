#include "document/model/SharedResources.h"

#include <array>
#include <utility>

#include "document/model/CaretBitmap.h"
#include "document/model/ColorManager.h"
#include "document/model/FontManager.h"
#include "document/model/Formats.h"
#include "document/model/KerningManager.h"
#include "document/model/Languages.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "foundation/CodePages.h"
#include "foundation/Resources.h"
#include "foundation/ServiceBitmap.h"
#include "foundation/Startup.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

struct TSharedResources {
  bool Made = false;
  TStringList Names;
  std::vector<std::string> Substitutes;
  std::array<std::unique_ptr<TMemory>, kSharedBufferCount> Buffers;
  std::unique_ptr<TServiceBitmap> Surface;
  uint8_t Charset = 0;
  uint32_t AnsiCodePage = 0;
  std::unique_ptr<TCaretBitmap> Caret;
  std::unique_ptr<TFontManager> Fonts;
  std::unique_ptr<TLayoutManager> Layouts;
  std::array<std::unique_ptr<TList>, 2> LayoutLists;
  std::unique_ptr<TGraphic> Glyphs;
};

TSharedResources& SharedResourceState() {
  static TSharedResources shared;
  return shared;
}

TPictureMaker gSharedPictureMaker = nullptr;

}  // namespace

TPictureMaker SetPictureMaker(TPictureMaker maker) {
  return std::exchange(gSharedPictureMaker, maker);
}

void InitSharedResources() {
  TSharedResources& s = SharedResourceState();
  if (s.Made) return;
  s.Made = true;
  StartupStep("FontSubstitutes");
  for (const std::string& row : BuiltInFontSubstitutes()) {
    const size_t comma = row.find(',');
    s.Names.AddObject(row.substr(0, comma),
                      reinterpret_cast<void*>(static_cast<intptr_t>(s.Substitutes.size())));
    s.Substitutes.push_back(comma == std::string::npos ? std::string() : row.substr(comma + 1));
  }
  s.Names.Sort();
  StartupStep("SharedBuffers1");
  for (int i = 0; i < 5; ++i) s.Buffers[i] = std::make_unique<TMemory>();
  s.Buffers[3]->Reserve(kFourthBufferCapacity);
  StartupStep("ServiceBitmap");
  s.Surface = std::make_unique<TServiceBitmap>();
  StartupStep("LocaleCharset");
  s.Charset = LocaleCharset(GetUserDefaultLCID(), true);
  s.AnsiCodePage = LocaleAnsiCodePage(GetUserDefaultLCID());
  StartupStep("CaretBitmap");
  s.Caret = std::make_unique<TCaretBitmap>();
  StartupStep("SharedBuffers2");
  for (int i = 5; i < kSharedBufferCount; ++i) s.Buffers[i] = std::make_unique<TMemory>();
  StartupStep("FontManager");
  if (!FontManager()) {
    s.Fonts = std::make_unique<TFontManager>();
    SetFontManager(s.Fonts.get());
  }
  StartupStep("ColorManager");
  ColorManager();
  StartupStep("KerningManager");
  KerningManager();
  StartupStep("StyleManager");
  StyleManager();
  StartupStep("TabManager");
  TabManager();
  StartupStep("LayoutManager");
  s.Layouts = std::make_unique<TLayoutManager>();
  SetLayoutManager(s.Layouts.get());
  StartupStep("LayoutLists");
  for (auto& list : s.LayoutLists) list = std::make_unique<TList>();
  StartupStep("SharedGlyphs");
  const TResourceBytes bytes = ResourceData("SHAREDGLYPHS", "PNG");
  if (gSharedPictureMaker && bytes.Size > 0)
    s.Glyphs = gSharedPictureMaker("png", bytes.Data, static_cast<size_t>(bytes.Size));
}

void FreeSharedResources() {
  TSharedResources& s = SharedResourceState();
  if (!s.Made) return;
  StartupStep("~ParFormatClipboard");
  ParFormatClipboard() = TParFormatClipboard();
  StartupStep("~FontSubstitutes");
  s.Names.Clear();
  s.Substitutes.clear();
  StartupStep("~SharedBuffers1");
  for (int i = 0; i < 5; ++i) s.Buffers[i].reset();
  StartupStep("~ServiceBitmap");
  s.Surface.reset();
  StartupStep("~CaretBitmap");
  s.Caret.reset();
  StartupStep("~ColorManager");
  FreeColorManager();
  StartupStep("~KerningManager");
  FreeKerningManager();
  StartupStep("~StyleManager");
  FreeStyleManager();
  StartupStep("~TabManager");
  FreeTabManager();
  StartupStep("~LayoutManager");
  SetLayoutManager(nullptr);
  s.Layouts.reset();
  StartupStep("~FontManager");
  s.Fonts.reset();  // the manager takes itself out of the slot
  StartupStep("~SharedBuffers2");
  for (int i = 5; i < kSharedBufferCount; ++i) s.Buffers[i].reset();
  if (LangManagerExists()) {
    StartupStep("~LangManager");
    FreeLangManager();
  }
  StartupStep("~LayoutLists");
  for (auto& list : s.LayoutLists) list.reset();
  StartupStep("~SharedGlyphs");
  s.Glyphs.reset();
  s.Made = false;
}

bool SharedResourcesMade() {
  return SharedResourceState().Made;
}

const TStringList& SubstitutionNames() {
  return SharedResourceState().Names;
}

const std::vector<std::string>& SubstituteNames() {
  return SharedResourceState().Substitutes;
}

std::string LookupSubstitute(const std::string& requested) {
  const TSharedResources& s = SharedResourceState();
  int32_t index = -1;
  if (!s.Names.Find(requested, index)) return {};
  const auto row = static_cast<size_t>(reinterpret_cast<intptr_t>(s.Names.GetObject(index)));
  return row < s.Substitutes.size() ? s.Substitutes[row] : std::string();
}

TMemory* SharedBuffer(int index) {
  if (index < 0 || index >= kSharedBufferCount) return nullptr;
  return SharedResourceState().Buffers[index].get();
}

TServiceBitmap* SharedServiceBitmap() {
  return SharedResourceState().Surface.get();
}

gdi::HDC SharedMeasuringContext() {
  const TServiceBitmap* surface = SharedServiceBitmap();
  return surface ? surface->Context : gdi::HDC();
}

uint8_t UserLocaleCharset() {
  return SharedResourceState().Charset;
}

uint32_t UserLocaleAnsiCodePage() {
  return SharedResourceState().AnsiCodePage;
}

TCaretBitmap* SharedCaretBitmap() {
  return SharedResourceState().Caret.get();
}

TList* SharedLayoutList(int index) {
  if (index < 0 || index > 1) return nullptr;
  return SharedResourceState().LayoutLists[index].get();
}

TGraphic* SharedGlyphs() {
  return SharedResourceState().Glyphs.get();
}

}  // namespace qv
