// Keyboard layouts and languages, process-wide.
//
// TLayoutManager knows the installed keyboard layouts (platform/keyboard) and tells which
// character the same key gives in another layout; the keyboard-layout conversion repairs
// text typed with the wrong layout with it. A layout's key table holds, for each byte of
// its language's code page, the key that types it (low byte) and the modifiers (0x100
// Shift, 0x600 AltGr), or -1.
//
// TLangManager names languages by Windows language id (sublanguage * 1024 + primary),
// keeps the user's recent languages (at most 8, most recent first, saved in the settings
// section "LangHistory" as "A", "B", ... and "Count") and draws language list items.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/OptionsHolder.h"
#include "foundation/StringLists.h"
#include "platform/WinTypes.h"
#include "platform/keyboard/Keyboard.h"

namespace qv {

class TCanvas;
class TSettingsStorage;

struct TLayout {
  HKL Handle = 0;
  std::string LanguageName;  // LangManager().LanguageName of the handle's low word
  std::array<int16_t, 256> KeyCodes{};
  uint8_t Charset = 0;  // of the layout's language
};

class TLayoutManager {
 public:
  // The installed layouts are read when first asked about (building their key tables costs
  // a keymap each), not when the manager is made at start-up.
  TLayoutManager() = default;

  // Reads the installed layouts again; the current index is that of the current layout,
  // searched from the end.
  void Refresh();
  int32_t Count() const {
    Load();
    return static_cast<int32_t>(layouts_.size());
  }
  const TLayout& Layout(int32_t index) const {
    Load();
    return layouts_[index];
  }
  int32_t CurrentIndex() const {
    Load();
    return current_;
  }
  // The last layout whose handle's low word is the language, else the current index.
  int32_t IndexOfLanguage(uint16_t language) const;
  // The character the key of ch in the source layout gives in the target layout (Shift
  // down when the source needs it): ch itself when the source has no key for it or the key
  // gives nothing in the target; a result below 32 becomes a space. Indexes out of range
  // leave ch as it is.
  uint8_t TranslateChar(uint8_t ch, int32_t source, int32_t target) const;
  static HKL CurrentLayout();

 private:
  void Load() const {
    if (!loaded_) const_cast<TLayoutManager*>(this)->Refresh();
  }

  std::vector<TLayout> layouts_;
  int32_t current_ = -1;
  bool loaded_ = false;
};

// The keyboard layout list setting (section "Keyboard", value "Layouts", as
// "us,de(nodeadkeys)"; empty when not set), for SetConfiguredKeyboardLayouts.
std::string ReadKeyboardLayoutSetting(TSettingsStorage& store);

// The manager made by InitSharedResources; nullptr before and after.
TLayoutManager* LayoutManager();
void SetLayoutManager(TLayoutManager* manager);

// One language record of a caller's table (IndexOfLanguage).
struct TLangCount {
  int32_t Id = 0;
  int32_t Count = 0;
};

class TLangManager : public ISettingsWriter {
 public:
  static constexpr int kHistorySize = 8;

  // The history comes from the options holder's read store. Names are asked of the locale
  // data one id at a time; the whole sorted list is made when first asked for (a list shown).
  TLangManager();
  // For tests: the history from the given store.
  explicit TLangManager(TSettingsStorage& store);
  ~TLangManager() override;

  void LoadLanguages();
  void LoadHistory(TSettingsStorage& store);
  // "<none>" for 0x80000000 and 1024; "<Another language (ID: %d)>" for an id not listed.
  std::string LanguageName(int32_t id) const;
  void AddToHistory(int32_t id);
  void ClearHistory() { history_.clear(); }
  void SaveHistory(TSettingsStorage& store);
  void Save(TSettingsStorage& store) override { SaveHistory(store); }
  // Fills the rectangle and draws the name, after the spellchecker glyph when proofing has
  // a spellchecker for the language; with separator, two lines at the bottom.
  void DrawLanguageItem(int32_t id, TCanvas& canvas, bool separator, const TRect& rect) const;
  // The first index up to lastIndex whose id matches with a count above 0, else -1.
  static int32_t IndexOfLanguage(std::span<const TLangCount> records, int32_t lastIndex,
                                 int32_t id);

  // Every named language, sorted by name, the id as the object; made on first use.
  const TStringList& Languages() const;
  const std::vector<int32_t>& History() const { return history_; }

 private:
  // The id's name when it belongs to the list, else empty.
  std::string ListedName(int32_t id) const;
  // ListedName through names_ (the caller holds mutex_).
  const std::string& CachedName(int32_t id) const;

  mutable std::mutex mutex_;  // the background spelling thread asks for names too
  mutable TStringList languages_;  // sorted by name, the id as the object
  mutable bool listed_ = false;
  mutable std::unordered_map<int32_t, std::string> names_;  // ListedName's answers
  std::vector<int32_t> history_;
  bool registered_ = false;
};

// The one language manager, made on first use; FreeLangManager frees it only when made.
TLangManager& LangManager();
bool LangManagerExists();
void FreeLangManager();

}  // namespace qv
