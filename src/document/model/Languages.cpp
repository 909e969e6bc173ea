#include "document/model/Languages.h"

#include <algorithm>
#include <cstdint>

#include "document/model/Proofing.h"
#include "document/model/SharedResources.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/Graphic.h"
#include "foundation/ResourcePictures.h"
#include "foundation/Settings.h"
#include "platform/locale/Locales.h"

namespace qv {

// ---- Keyboard layouts ----------------------------------------------------------------------

namespace {

TLayoutManager* gKeyboardLayoutManager = nullptr;

void* LanguageIdObject(int32_t id) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

constexpr const char* kLangHistorySection = "LangHistory";
constexpr uint32_t kSpellcheckerGlyph = 17;
constexpr int32_t kStripGlyphSize = 16;
constexpr TColorRef kStripTransparentColor = 0x008080;

std::string LangHistoryKey(int index) {
  return std::string(1, static_cast<char>('A' + index));
}

int32_t UserDefaultLanguage() {
  return static_cast<int32_t>(GetUserDefaultLCID() & 0xFFFF);
}

}  // namespace

std::string ReadKeyboardLayoutSetting(TSettingsStorage& store) {
  store.OpenSection("Keyboard");
  return store.ReadString("Layouts", "");
}

TLayoutManager* LayoutManager() {
  return gKeyboardLayoutManager;
}

void SetLayoutManager(TLayoutManager* manager) {
  gKeyboardLayoutManager = manager;
}

void TLayoutManager::Refresh() {
  loaded_ = true;
  layouts_.clear();
  current_ = -1;
  const std::vector<HKL> handles = GetKeyboardLayoutList();
  layouts_.reserve(handles.size());
  for (HKL handle : handles) {
    TLayout layout;
    layout.Handle = handle;
    const uint16_t language = static_cast<uint16_t>(handle & 0xFFFF);
    layout.LanguageName = LangManager().LanguageName(language);
    for (int ch = 0; ch < 256; ++ch) layout.KeyCodes[ch] = VkKeyScanEx(static_cast<uint8_t>(ch), handle);
    layout.Charset = LocaleCharset(language, true);
    layouts_.push_back(std::move(layout));
  }
  const HKL current = CurrentLayout();
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (layouts_[i].Handle == current) {
      current_ = i;
      break;
    }
  }
}

int32_t TLayoutManager::IndexOfLanguage(uint16_t language) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if ((layouts_[i].Handle & 0xFFFF) == language) return i;
  return current_;
}

uint8_t TLayoutManager::TranslateChar(uint8_t ch, int32_t source, int32_t target) const {
  if (source < 0 || source >= Count() || target < 0 || target >= Count()) return ch;
  const int16_t code = layouts_[source].KeyCodes[ch];
  uint8_t result = ch;
  if (code != -1) {
    uint8_t out = 0;
    if (ToAsciiEx(static_cast<uint32_t>(code & 0xFF), (code & 0x100) != 0, layouts_[target].Handle,
                  out) > 0)
      result = out;
  }
  return result < 32 ? 32 : result;
}

HKL TLayoutManager::CurrentLayout() {
  return GetKeyboardLayout();
}

// ---- Languages -----------------------------------------------------------------------------

namespace {

std::unique_ptr<TLangManager>& LangManagerSlot() {
  static std::unique_ptr<TLangManager> manager;
  return manager;
}

}  // namespace

TLangManager::TLangManager() {
  LoadHistory(OptionsHolder().ReadStorage());
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterPageNum, *this);
  registered_ = true;
}

TLangManager::TLangManager(TSettingsStorage& store) {
  LoadHistory(store);
}

TLangManager::~TLangManager() {
  if (registered_ && OptionsHolderExists()) OptionsHolder().UnregisterWriter(*this);
}

void TLangManager::LoadLanguages() {
  std::lock_guard lock(mutex_);
  listed_ = true;
  languages_.Clear();
  for (int32_t primary = 1; primary <= 146; ++primary) {
    // Sublanguages take six bits.
    for (int32_t sub = 1; sub < 64; ++sub) {
      const int32_t id = sub * 1024 + primary;
      std::string name = LocaleLanguageName(static_cast<uint32_t>(id));
      if (!name.empty()) {
        languages_.AddObject(std::move(name), LanguageIdObject(id));
        continue;
      }
      if (id == 1142) {
        languages_.AddObject("Latin", LanguageIdObject(id));
        break;
      }
      if (sub > 1) break;
    }
  }
  languages_.Sort();
}

void TLangManager::LoadHistory(TSettingsStorage& store) {
  history_.clear();
  store.OpenSection(kLangHistorySection);
  const int32_t count = store.ReadInteger("Count", 0, kHistorySize, -1);
  if (count < 0) {
    AddToHistory(UserDefaultLanguage());
    const std::vector<int32_t> installed = Proofing().InstalledSpellcheckerLanguages();
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) AddToHistory(*it);
    return;
  }
  for (int i = count - 1; i >= 0; --i)
    AddToHistory(store.ReadInteger(LangHistoryKey(i), INT32_MIN, INT32_MAX, UserDefaultLanguage()));
}

const TStringList& TLangManager::Languages() const {
  if (!listed_) const_cast<TLangManager*>(this)->LoadLanguages();
  return languages_;
}

// The list holds, for each primary language from 1 to 146, the named sublanguages from 1 up
// to the first unnamed one after sublanguage 1 (id 1142 stands for Latin when unnamed and
// ends its primary language): the same names LoadLanguages gives, one id at a time.
std::string TLangManager::ListedName(int32_t id) const {
  if (id < 1024 || id >= 64 * 1024) return {};
  const int32_t primary = id % 1024;
  const int32_t sub = id / 1024;
  if (primary < 1 || primary > 146) return {};
  constexpr int32_t kLatin = 1142;
  const int32_t latinPrimary = kLatin % 1024;
  if (id == kLatin) {
    std::string name = LocaleLanguageName(static_cast<uint32_t>(id));
    return name.empty() ? std::string("Latin") : name;
  }
  if (sub == 2 && primary == latinPrimary && LocaleLanguageName(kLatin).empty()) return {};
  // From sublanguage 3 on, listed only after a listed sublanguage before it.
  if (sub >= 3 && CachedName(id - 1024).empty()) return {};
  return LocaleLanguageName(static_cast<uint32_t>(id));
}

const std::string& TLangManager::CachedName(int32_t id) const {
  auto found = names_.find(id);
  if (found == names_.end()) found = names_.emplace(id, ListedName(id)).first;
  return found->second;
}

std::string TLangManager::LanguageName(int32_t id) const {
  if (static_cast<uint32_t>(id) == 0x80000000u || id == 1024) return "<none>";
  std::lock_guard lock(mutex_);
  const std::string& name = CachedName(id);
  if (name.empty()) return "<Another language (ID: " + std::to_string(id) + ")>";
  return name;
}

void TLangManager::AddToHistory(int32_t id) {
  history_.erase(std::remove(history_.begin(), history_.end(), id), history_.end());
  history_.insert(history_.begin(), id);
  if (history_.size() > static_cast<size_t>(kHistorySize)) history_.resize(kHistorySize);
}

void TLangManager::SaveHistory(TSettingsStorage& store) {
  store.OpenSection(kLangHistorySection);
  for (size_t i = 0; i < history_.size(); ++i)
    store.WriteInteger(LangHistoryKey(static_cast<int>(i)), history_[i]);
  store.WriteInteger("Count", static_cast<int32_t>(history_.size()));
}

void TLangManager::DrawLanguageItem(int32_t id, TCanvas& canvas, bool separator,
                                    const TRect& rect) const {
  canvas.FillRectangle(rect);
  const int32_t height = rect.Bottom - rect.Top;
  int32_t x = rect.Left + 3;
  if (Proofing().HasSpellchecker(id)) {
    if (TBitmap* glyphs = SharedGlyphs()) {
      const int32_t y = rect.Top + (height - kStripGlyphSize) / 2;
      const int32_t sx = static_cast<int32_t>(kSpellcheckerGlyph) * kStripGlyphSize;
      canvas.CopyTransparent(TRect{x, y, x + kStripGlyphSize, y + kStripGlyphSize}, glyphs,
                             TRect{sx, 0, sx + kStripGlyphSize, kStripGlyphSize}, kStripTransparentColor);
    }
    x += kStripGlyphSize + 3;
  }
  const std::string name = LanguageName(id);
  canvas.TextOutAnsi(x, rect.Top + (height - canvas.MeasureTextHeight(name)) / 2, name);
  if (separator) {
    canvas.Pen().ApplyColor(canvas.Font().ColorValue());
    for (int32_t row : {rect.Bottom - 3, rect.Bottom - 1}) {
      canvas.MoveToPoint(rect.Left, row);
      canvas.LineToPoint(rect.Right, row);
    }
  }
}

int32_t TLangManager::IndexOfLanguage(std::span<const TLangCount> records, int32_t lastIndex,
                                      int32_t id) {
  const int32_t last = std::min<int32_t>(lastIndex, static_cast<int32_t>(records.size()) - 1);
  for (int32_t i = 0; i <= last; ++i)
    if (records[i].Id == id && records[i].Count > 0) return i;
  return -1;
}

TLangManager& LangManager() {
  std::unique_ptr<TLangManager>& slot = LangManagerSlot();
  if (!slot) slot = std::make_unique<TLangManager>();
  return *slot;
}

bool LangManagerExists() {
  return LangManagerSlot() != nullptr;
}

void FreeLangManager() {
  LangManagerSlot().reset();
}

}  // namespace qv
