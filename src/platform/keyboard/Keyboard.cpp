/*
 * Turns a text list of XKB layout names into handles and answers what the keys type under them.
 * The list is read afresh on each request, and a new name is compiled once into a slot of a
 * process-wide table. A handle packs the slot number and the language id, so it is accepted by the
 * queries only after the layout has been listed. Those queries ask libxkbcommon for keysyms and
 * turn them into characters, code page bytes or key codes. The current layout is shared by the
 * process, while a waiting dead key belongs to one thread.
 */
#include "platform/keyboard/Keyboard.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/keyboard/KeyboardInternal.h"
#include "platform/locale/CodePageConversion.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

// XKB layout names (and the variants that change the language) to Windows language ids.
struct TXkbLanguageRow {
  const char* Layout;
  const char* Variant;  // nullptr: any variant without an entry of its own
  uint16_t Language;
};
// Row order does not matter: the lookup returns a matching variant row at once and uses the
// nullptr row only after the whole table has been searched.
constexpr TXkbLanguageRow kXkbLanguages[] = {
    {"us", nullptr, 0x0409},        {"gb", nullptr, 0x0809},      {"au", nullptr, 0x0C09},
    {"ca", nullptr, 0x0C0C},        {"ca", "eng", 0x1009},        {"ie", nullptr, 0x1809},
    {"nz", nullptr, 0x1409},        {"za", nullptr, 0x1C09},      {"in", nullptr, 0x0439},
    {"de", nullptr, 0x0407},        {"at", nullptr, 0x0C07},      {"ch", nullptr, 0x0807},
    {"ch", "fr", 0x100C},           {"ch", "fr_nodeadkeys", 0x100C},
    {"fr", nullptr, 0x040C},        {"be", nullptr, 0x080C},      {"it", nullptr, 0x0410},
    {"es", nullptr, 0x0C0A},        {"latam", nullptr, 0x080A},   {"pt", nullptr, 0x0816},
    {"br", nullptr, 0x0416},        {"nl", nullptr, 0x0413},      {"dk", nullptr, 0x0406},
    {"no", nullptr, 0x0414},        {"se", nullptr, 0x041D},      {"fi", nullptr, 0x040B},
    {"is", nullptr, 0x040F},        {"ee", nullptr, 0x0425},      {"lv", nullptr, 0x0426},
    {"lt", nullptr, 0x0427},        {"pl", nullptr, 0x0415},      {"cz", nullptr, 0x0405},
    {"sk", nullptr, 0x041B},        {"hu", nullptr, 0x040E},      {"si", nullptr, 0x0424},
    {"hr", nullptr, 0x041A},        {"rs", nullptr, 0x0C1A},      {"rs", "latin", 0x081A},
    {"ba", nullptr, 0x141A},        {"mk", nullptr, 0x042F},      {"al", nullptr, 0x041C},
    {"ro", nullptr, 0x0418},        {"bg", nullptr, 0x0402},      {"gr", nullptr, 0x0408},
    {"tr", nullptr, 0x041F},        {"mt", nullptr, 0x043A},      {"ru", nullptr, 0x0419},
    {"ua", nullptr, 0x0422},        {"by", nullptr, 0x0423},      {"kz", nullptr, 0x043F},
    {"ge", nullptr, 0x0437},        {"am", nullptr, 0x042B},      {"az", nullptr, 0x042C},
    {"uz", nullptr, 0x0443},        {"il", nullptr, 0x040D},      {"ara", nullptr, 0x0401},
    {"ir", nullptr, 0x0429},        {"th", nullptr, 0x041E},      {"vn", nullptr, 0x042A},
    {"jp", nullptr, 0x0411},        {"kr", nullptr, 0x0412},      {"cn", nullptr, 0x0804},
    {"tw", nullptr, 0x0404},
};

// Plain ASCII ranges, so the answer does not depend on the C locale. Commas and parentheses fail
// here because they are the list's own syntax.
bool IsLayoutNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

// An empty string fails too, which is what drops "de()" and a doubled comma in ParseLayoutList.
bool IsLayoutName(std::string_view s) {
  if (s.empty() || s.size() > kMaxLayoutNameLength) return false;
  for (char c : s)
    if (!IsLayoutNameChar(c)) return false;
  return true;
}

// Returns a view into the caller's text, so the result is valid only as long as that text is.
std::string_view TrimLayoutEntry(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One compiled layout with its tables, made when first listed.
struct TCompiledLayout {
  TXkbLayoutName Name;
  uint16_t Language = 0;
  uint32_t CodePage = 1252;
  // A failed compile keeps its slot with this null, so the name is not compiled again on every
  // listing.
  xkb_keymap* Keymap = nullptr;  // nullptr: XKB could not compile the name
  xkb_state* State = nullptr;    // for the keysym under given modifiers; made on first use
  // Scan holds nothing usable until this is set; VkKeyScanEx builds the table on the first query.
  bool ScanBuilt = false;
  std::array<int16_t, 256> Scan{};
  ~TCompiledLayout() {
    if (State) xkb_state_unref(State);
    if (Keymap) xkb_keymap_unref(Keymap);
  }
};

struct TKeyboardState {
  xkb_context* Ctx = nullptr;
  // Slots are only appended, since an issued handle is an index into this vector. The unique_ptr
  // keeps a layout's address fixed when the vector grows.
  std::vector<std::unique_ptr<TCompiledLayout>> Slots;  // slot + 1 is the handle's high word
  TLayoutListSource Source;
  TLayoutActivatedHook Activated;
  std::string Configured;
  // 0 until a layout is chosen. The value may name a layout that has since left the list, so read
  // it through GetKeyboardLayout, which checks that.
  HKL Current = 0;
  ~TKeyboardState() {
    // The layouts are released before the context their keymaps were made from.
    Slots.clear();
    if (Ctx) xkb_context_unref(Ctx);
  }
};

TKeyboardState& KeyboardState() {
  static TKeyboardState k;
  return k;
}

xkb_context* XkbContext() {
  TKeyboardState& k = KeyboardState();
  if (!k.Ctx) {
    // The flag makes XKB ignore its own XKB_DEFAULT_* environment variables, so only the names
    // given by LayoutSlotOf count. If creation fails, the next call tries again.
    k.Ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (k.Ctx) xkb_context_set_log_level(k.Ctx, XKB_LOG_LEVEL_CRITICAL);
  }
  return k.Ctx;
}

HKL LayoutHandleOf(size_t slot, const TCompiledLayout& c) {
  // The first slot holding "us" gives (0 + 1) << 16 | 0x0409 = 0x00010409. Adding one keeps every
  // handle different from 0, which means no layout.
  return (static_cast<HKL>(slot + 1) << 16) | c.Language;
}

TCompiledLayout* FindCompiledLayout(HKL layout) {
  TKeyboardState& k = KeyboardState();
  const size_t slot = layout >> 16;
  // Handle 0, and any bare language id such as 0x0409, has slot number 0 and is rejected here.
  if (slot == 0 || slot > k.Slots.size()) return nullptr;
  TCompiledLayout* c = k.Slots[slot - 1].get();
  // The language must match as well: 0x00010407 is unknown when slot 1 holds "us". Callers may
  // rely on a non-null Keymap in the result.
  if (!c->Keymap || c->Language != (layout & 0xFFFF)) return nullptr;
  return c;
}

// The slot numbers fit the handle's high word.
constexpr size_t kMaxLayoutSlots = 0xFFFF;

// The slot of the name, compiled on first sight; npos once every slot is taken.
size_t LayoutSlotOf(const TXkbLayoutName& name) {
  TKeyboardState& k = KeyboardState();
  for (size_t i = 0; i < k.Slots.size(); ++i)
    if (k.Slots[i]->Name == name) return i;
  if (k.Slots.size() >= kMaxLayoutSlots) return std::string::npos;
  auto c = std::make_unique<TCompiledLayout>();
  c->Name = name;
  c->Language = LanguageOfXkbLayout(name);
  const uint32_t cp = c->Language ? GetLocaleAnsiCodePage(c->Language) : 0;
  // A language of 0 or a locale without an ANSI code page falls back to 1252, so CodePage is never
  // 0.
  c->CodePage = cp ? cp : 1252;
  if (xkb_context* ctx = XkbContext()) {
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    // The pointers refer to strings owned by the new layout, which outlives the compile call.
    names.layout = c->Name.Layout.c_str();
    names.variant = c->Name.Variant.c_str();
    names.options = "";
    c->Keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  // The slot is added even when Keymap is null; GetKeyboardLayoutList filters such layouts out.
  k.Slots.push_back(std::move(c));
  return k.Slots.size() - 1;
}

bool IsKeypadKeysym(xkb_keysym_t sym) {
  return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal;
}

// The modifier bits of the level, or -1 when it needs more than Shift and the third level.
int KeyLevelShiftState(xkb_keymap* keymap, xkb_keycode_t key, xkb_level_index_t level) {
  const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  const xkb_mod_index_t altGr = xkb_keymap_mod_get_index(keymap, "Mod5");
  // Room for 16 modifier combinations per level; XKB writes no more than the size passed.
  std::array<xkb_mod_mask_t, 16> masks{};
  const size_t n = xkb_keymap_key_get_mods_for_level(keymap, key, 0, level, masks.data(),
                                                     masks.size());
  int best = -1;
  for (size_t i = 0; i < n; ++i) {
    xkb_mod_mask_t mask = masks[i];
    int state = 0;
    if (shift != XKB_MOD_INVALID && (mask & (1u << shift))) {
      state |= 0x100;
      mask &= ~(1u << shift);
    }
    if (altGr != XKB_MOD_INVALID && (mask & (1u << altGr))) {
      // 0x600 is Ctrl and Alt together, the way AltGr is written in a key scan code.
      state |= 0x600;
      mask &= ~(1u << altGr);
    }
    // A leftover bit means another modifier is needed. A capital letter's level is typically
    // reached by Shift or by Caps Lock: the Shift mask gives 0x100, the Caps Lock mask is skipped.
    if (mask != 0) continue;
    // Several combinations may reach one level; the smallest code wins, so no modifier beats Shift
    // and Shift beats AltGr.
    if (best < 0 || state < best) best = state;
  }
  return best;
}

// The keysym that the key gives at the level of the first group; NoSymbol when none.
xkb_keysym_t KeysymAtLevel(xkb_keymap* keymap, xkb_keycode_t key, xkb_level_index_t level) {
  const xkb_keysym_t* syms = nullptr;
  const int n = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms);
  // A level that yields several keysyms at once counts as having none, because the callers handle
  // a single character.
  return n == 1 ? syms[0] : XKB_KEY_NoSymbol;
}

void BuildKeyScanTable(TCompiledLayout& c) {
  // Set first, and the table filled with -1, so that a byte no key types is answered from the
  // table without another build.
  c.ScanBuilt = true;
  c.Scan.fill(-1);
  // Character -> best code: rank by keypad, then level (as its modifier bits), then key.
  struct TCandidate {
    int Rank = 0x7FFFFFFF;
    int16_t Code = -1;
  };
  std::unordered_map<uint32_t, TCandidate> best;
  const xkb_keycode_t minKey = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(c.Keymap), 8);
  // The key has to fit the low byte of the result, hence the limit of 255.
  const xkb_keycode_t maxKey = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(c.Keymap), 255);
  for (xkb_keycode_t key = minKey; key <= maxKey; ++key) {
    if (xkb_keymap_num_layouts_for_key(c.Keymap, key) == 0) continue;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(c.Keymap, key, 0);
    // Shift and AltGr can select four combinations, so higher levels are not looked at.
    for (xkb_level_index_t level = 0; level < levels && level < 4; ++level) {
      const xkb_keysym_t sym = KeysymAtLevel(c.Keymap, key, level);
      const uint32_t ch = xkb_keysym_to_utf32(sym);
      // The candidates are matched against a single UTF-16 unit below, so characters above 0xFFFF
      // could not be found.
      if (ch == 0 || ch > 0xFFFF) continue;
      const int state = KeyLevelShiftState(c.Keymap, key, level);
      if (state < 0) continue;
      // The fields do not overlap: key in bits 0-7, state from bit 16, keypad in bit 20. Key 38
      // with Shift ranks 0x10026 and gives the code 0x126; any keypad key ranks at least 0x100000,
      // after every main key.
      const int rank = (IsKeypadKeysym(sym) ? 1 << 20 : 0) | (state << 8) | static_cast<int>(key);
      TCandidate& cand = best[ch];
      // A new map entry starts with the largest rank, so the first key found for a character is
      // always taken.
      if (rank < cand.Rank) cand = {rank, static_cast<int16_t>(state | static_cast<int>(key))};
    }
  }
  // Byte 0 is left out and stays -1.
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    char16_t wide = 0;
    // A byte that is no complete character in the code page, such as a lead byte of a double-byte
    // page, fails to convert and keeps -1.
    if (MultiByteToWideChar(c.CodePage, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1) continue;
    auto it = best.find(wide);
    if (it != best.end()) c.Scan[b] = it->second.Code;
  }
}

// Dead keys: the combining mark each puts on the next character and its spacing accent.
struct TDeadKeyRow {
  xkb_keysym_t Sym;
  char16_t Combining;
  char16_t Spacing;
};
// XKB_KEY_NoSymbol must not appear here: ToUnicodeEx looks up that value for keys without a keysym
// and expects no match.
constexpr TDeadKeyRow kDeadKeys[] = {
    {XKB_KEY_dead_grave, 0x0300, u'`'},         {XKB_KEY_dead_acute, 0x0301, 0x00B4},
    {XKB_KEY_dead_circumflex, 0x0302, u'^'},    {XKB_KEY_dead_tilde, 0x0303, u'~'},
    {XKB_KEY_dead_macron, 0x0304, 0x00AF},      {XKB_KEY_dead_breve, 0x0306, 0x02D8},
    {XKB_KEY_dead_abovedot, 0x0307, 0x02D9},    {XKB_KEY_dead_diaeresis, 0x0308, 0x00A8},
    {XKB_KEY_dead_abovering, 0x030A, 0x02DA},   {XKB_KEY_dead_doubleacute, 0x030B, 0x02DD},
    {XKB_KEY_dead_caron, 0x030C, 0x02C7},       {XKB_KEY_dead_cedilla, 0x0327, 0x00B8},
    {XKB_KEY_dead_ogonek, 0x0328, 0x02DB},
};

// The result points into the constant table, so it can be kept in gPendingDeadKey between calls.
const TDeadKeyRow* DeadKeyOf(xkb_keysym_t sym) {
  for (const TDeadKeyRow& d : kDeadKeys)
    if (d.Sym == sym) return &d;
  return nullptr;
}

// The dead key waiting for the next key of this thread; 0: none.
thread_local const TDeadKeyRow* gPendingDeadKey = nullptr;

// KeysymUnder applies Shift and Level3 as held keys, Caps and NumLock as locks.
struct TKeyModifiers {
  bool Shift = false;
  bool Caps = false;
  bool NumLock = false;
  bool Level3 = false;  // AltGr
};

// The keysym the key gives under the modifiers; level3Taken tells whether the third-level
// modifier chose the level (false when the key has no such level).
xkb_keysym_t KeysymUnder(TCompiledLayout& c, xkb_keycode_t key, const TKeyModifiers& m,
                         bool* level3Taken = nullptr) {
  if (!c.State) c.State = xkb_state_new(c.Keymap);
  if (!c.State || xkb_keymap_num_layouts_for_key(c.Keymap, key) == 0) return XKB_KEY_NoSymbol;
  auto bit = [&](const char* name) -> xkb_mod_mask_t {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(c.Keymap, name);
    // A modifier the keymap lacks becomes an empty mask and simply has no effect.
    return i == XKB_MOD_INVALID ? 0 : (1u << i);
  };
  const xkb_mod_mask_t level3 = bit("Mod5");
  const xkb_mod_mask_t depressed = (m.Shift ? bit(XKB_MOD_NAME_SHIFT) : 0) | (m.Level3 ? level3 : 0);
  const xkb_mod_mask_t locked = (m.Caps ? bit(XKB_MOD_NAME_CAPS) : 0) | (m.NumLock ? bit("Mod2") : 0);
  // The call replaces the whole modifier state, so nothing from an earlier query on this shared
  // state remains. It must come before the keysym and the consumed test are read.
  xkb_state_update_mask(c.State, depressed, 0, locked, 0, 0, 0);
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(c.State, key);
  if (level3Taken) {
    *level3Taken = false;
    if (level3) {
      const xkb_mod_index_t i = xkb_keymap_mod_get_index(c.Keymap, "Mod5");
      *level3Taken = xkb_state_mod_index_is_consumed(c.State, key, i) == 1;
    }
  }
  return sym;
}

bool IsNumpadVk(uint32_t vk) {
  return (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) || vk == VK_DECIMAL;
}

// The control character Ctrl makes of the key (with Shift when shift), -1 for none.
int ControlCharacter(uint32_t vk, uint32_t plain, bool shift) {
  // These three go by the virtual key, whatever the layout types there, and are tested before the
  // letters.
  if (shift) {
    if (vk == '2') return 0x00;
    if (vk == '6') return 0x1E;
    if (vk == VK_OEM_MINUS) return 0x1F;
  }
  // A key that types a Latin letter gives that letter's code; a letter key of a layout that
  // types no ASCII there (Cyrillic, Greek) gives its virtual key's.
  if (plain >= 'a' && plain <= 'z') return static_cast<int>(plain & 0x1F);
  // A Cyrillic key at VK_C has plain above 0x7F and still gives 0x43 & 0x1F = 3. A letter key that
  // types ASCII punctuation is excluded and ends as -1.
  if (vk >= 'A' && vk <= 'Z' && !(plain >= 0x20 && plain < 0x80)) return static_cast<int>(vk & 0x1F);
  switch (vk) {
    case VK_OEM_4: case VK_ESCAPE: return 0x1B;
    case VK_OEM_5: case VK_OEM_102: return 0x1C;
    case VK_OEM_6: return 0x1D;
    case VK_RETURN: return 0x0A;
    case VK_BACK: return 0x7F;
    case VK_SPACE: return 0x20;
    case VK_CANCEL: return 0x03;
    default: return -1;
  }
}

int WriteUnits(const std::u16string& units, char16_t* buffer, int size) {
  // A negative size counts as 0. With a null buffer nothing is copied, but the capped count is
  // still returned.
  const int n = std::min<int>(static_cast<int>(units.size()), std::max(size, 0));
  if (buffer) std::copy_n(units.data(), n, buffer);
  return n;
}

void AppendCodePoint(std::u16string& out, uint32_t ch) {
  if (ch > 0xFFFF) {
    // Splits into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    ch -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (ch >> 10));
    out += static_cast<char16_t>(0xDC00 + (ch & 0x3FF));
  } else {
    out += static_cast<char16_t>(ch);
  }
}

}  // namespace

namespace detail {

uint32_t VirtualKeyCharacter(uint32_t vk, HKL layout) {
  TCompiledLayout* c = FindCompiledLayout(layout);
  // The range test comes before the cast to uint8_t, which would turn 0x141 into 0x41. Delete is
  // excluded because its keysym converts to the control character 0x7F.
  if (!c || vk > 0xFF || vk == VK_DELETE) return 0;
  const uint32_t key = KeyCodeOfVirtualKey(static_cast<uint8_t>(vk));
  if (!key) return 0;
  TKeyModifiers m;
  // The keypad's virtual keys stand for digits and the decimal point, which those keys give only
  // with Num Lock on.
  m.NumLock = IsNumpadVk(vk);
  const xkb_keysym_t sym = KeysymUnder(*c, key, m);
  // Only reads the table, so asking for a key's character does not disturb a waiting dead key.
  if (const TDeadKeyRow* d = DeadKeyOf(sym)) return 0x80000000u | d->Spacing;
  const uint32_t ch = xkb_keysym_to_utf32(sym);
  if (ch == 0 || ch > 0xFFFF) return 0;
  return static_cast<uint32_t>(u_toupper(static_cast<UChar32>(ch)));
}

}  // namespace detail

std::vector<TXkbLayoutName> ParseLayoutList(std::string_view text) {
  std::vector<TXkbLayoutName> out;
  // Dropped and repeated entries do not count towards the limit, as out grows only with accepted
  // names.
  while (!text.empty() && out.size() < kMaxLayoutEntries) {
    const size_t comma = text.find(',');
    std::string_view entry = TrimLayoutEntry(text.substr(0, comma));
    // The text moves on before the entry is checked; otherwise a dropped entry would be read again
    // forever.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    TXkbLayoutName name;
    const size_t open = entry.find('(');
    if (open == std::string_view::npos) {
      if (!IsLayoutName(entry)) continue;
      name.Layout = entry;
    } else {
      if (entry.back() != ')') continue;
      const std::string_view layout = TrimLayoutEntry(entry.substr(0, open));
      // The entry contains "(" and ends in ")", so the subtraction cannot go below zero.
      // "de(nodeadkeys)" has size 14 and open 2, leaving the 10 characters of the variant.
      const std::string_view variant = TrimLayoutEntry(entry.substr(open + 1, entry.size() - open - 2));
      if (!IsLayoutName(layout) || !IsLayoutName(variant)) continue;
      name.Layout = layout;
      name.Variant = variant;
    }
    bool seen = false;
    for (const TXkbLayoutName& n : out) seen = seen || n == name;
    if (!seen) out.push_back(std::move(name));
  }
  return out;
}

std::string FormatLayoutName(const TXkbLayoutName& name) {
  return name.Variant.empty() ? name.Layout : name.Layout + "(" + name.Variant + ")";
}

// "ca(eng)" returns 0x1009 from its own row; "ca" with another variant gets 0x0C0C from the
// nullptr row.
uint16_t LanguageOfXkbLayout(const TXkbLayoutName& name) {
  uint16_t layoutOnly = 0;
  for (const TXkbLanguageRow& row : kXkbLanguages) {
    if (name.Layout != row.Layout) continue;
    if (row.Variant == nullptr)
      layoutOnly = row.Language;
    else if (name.Variant == row.Variant)
      return row.Language;
  }
  return layoutOnly;
}

void SetLayoutListSource(TLayoutListSource source) {
  KeyboardState().Source = std::move(source);
}

void SetConfiguredKeyboardLayouts(std::string text) {
  KeyboardState().Configured = std::move(text);
}

std::string InstalledLayoutsText() {
  TKeyboardState& k = KeyboardState();
  // An installed source has the last word: if it returns an empty text, no layouts are listed and
  // "us" is not substituted.
  if (k.Source) return k.Source();
  const char* env = std::getenv("QV_KEYBOARD_LAYOUTS");
  if (env && *env) return env;
  if (!k.Configured.empty()) return k.Configured;
  return "us";
}

// Positions in the result are not slot numbers. If the second of three new names fails to compile,
// the third has index 1 here but slot 2, thus 3 in its handle's high word.
std::vector<HKL> GetKeyboardLayoutList() {
  std::vector<HKL> out;
  for (const TXkbLayoutName& name : ParseLayoutList(InstalledLayoutsText())) {
    const size_t slot = LayoutSlotOf(name);
    if (slot == std::string::npos) continue;
    const TCompiledLayout& c = *KeyboardState().Slots[slot];
    if (c.Keymap) out.push_back(LayoutHandleOf(slot, c));
  }
  return out;
}

HKL GetKeyboardLayout() {
  const std::vector<HKL> list = GetKeyboardLayoutList();
  for (HKL h : list)
    if (h == KeyboardState().Current) return h;
  // 0 only when no listed layout could be compiled.
  return list.empty() ? 0 : list.front();
}

HKL ActivateKeyboardLayout(HKL layout) {
  const std::vector<HKL> list = GetKeyboardLayoutList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != layout) continue;
    // Read before Current is overwritten, since it is both the return value and the test for
    // calling the hook.
    const HKL previous = GetKeyboardLayout();
    KeyboardState().Current = layout;
    if (previous != layout && KeyboardState().Activated) KeyboardState().Activated(i);
    return previous;
  }
  return 0;
}

HKL FollowSystemKeyboardLayout(size_t index) {
  const std::vector<HKL> list = GetKeyboardLayoutList();
  if (index >= list.size()) return 0;
  // Compared before Current changes. The dead key is thread-local, so only the calling thread's is
  // dropped.
  if (GetKeyboardLayout() != list[index]) ResetDeadKey();
  KeyboardState().Current = list[index];
  return list[index];
}

void SetLayoutActivatedHook(TLayoutActivatedHook hook) { KeyboardState().Activated = std::move(hook); }

TXkbLayoutName KeyboardLayoutName(HKL layout) {
  const TCompiledLayout* c = FindCompiledLayout(layout);
  return c ? c->Name : TXkbLayoutName{};
}

uint32_t KeyboardLayoutCodePage(HKL layout) {
  const TCompiledLayout* c = FindCompiledLayout(layout);
  return c ? c->CodePage : 1252;
}

int16_t VkKeyScanEx(uint8_t ch, HKL layout) {
  TCompiledLayout* c = FindCompiledLayout(layout);
  if (!c) return -1;
  // The table is built once per layout; the byte index always fits its 256 entries.
  if (!c->ScanBuilt) BuildKeyScanTable(*c);
  return c->Scan[ch];
}

int ToAsciiEx(uint32_t key, bool shift, HKL layout, uint8_t& out) {
  TCompiledLayout* c = FindCompiledLayout(layout);
  if (!c || key < 8 || key > 255) return 0;
  const xkb_keycode_t k = key;
  if (xkb_keymap_num_layouts_for_key(c->Keymap, k) == 0) return 0;
  // The level that Shift alone (or no modifier) selects on this key.
  const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(c->Keymap, k, 0);
  const int wanted = shift ? 0x100 : 0;
  for (xkb_level_index_t level = 0; level < levels; ++level) {
    // The first level whose modifiers match exactly decides; levels that need AltGr or another
    // modifier never match.
    if (KeyLevelShiftState(c->Keymap, k, level) != wanted) continue;
    const uint32_t ch = xkb_keysym_to_utf32(KeysymAtLevel(c->Keymap, k, level));
    if (ch == 0 || ch > 0xFFFF) return 0;
    const char16_t wide = static_cast<char16_t>(ch);
    char byte = 0;
    bool usedDefault = false;
    // Without this flag an accented letter the code page lacks could come out as its base letter;
    // usedDefault catches the replacement character. In both cases out stays untouched.
    if (WideCharToMultiByte(c->CodePage, WC_NO_BEST_FIT_CHARS, &wide, 1, &byte, 1, nullptr,
                            &usedDefault) != 1 ||
        usedDefault)
      return 0;
    out = static_cast<uint8_t>(byte);
    return 1;
  }
  return 0;
}

std::string KeyboardKeyName(HKL layout, uint32_t key) {
  const TCompiledLayout* c = FindCompiledLayout(layout);
  if (!c || key < 8 || key > 255) return {};
  const char* name = xkb_keymap_key_get_name(c->Keymap, key);
  return name ? name : std::string();
}

}  // namespace qv

namespace qv {

int ToUnicodeEx(uint32_t vk, uint32_t scanCode, const uint8_t* keyState, char16_t* buffer,
                int size, uint32_t /*flags*/, HKL layout) {
  TCompiledLayout* c = FindCompiledLayout(layout);
  if (!c || !keyState || vk > 0xFF || (scanCode & 0x8000)) return 0;
  if (vk == VK_DELETE) return 0;
  const uint32_t key = KeyCodeOfVirtualKey(static_cast<uint8_t>(vk));
  if (!key) return 0;
  // A modifier counts as down when its general, left or right entry has bit 0x80.
  auto down = [&](uint8_t a, uint8_t b, uint8_t n) {
    return ((keyState[a] | keyState[b] | keyState[n]) & 0x80) != 0;
  };
  TKeyModifiers m;
  m.Shift = down(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  const bool ctrl = down(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  const bool alt = down(VK_MENU, VK_LMENU, VK_RMENU);
  m.Caps = (keyState[VK_CAPITAL] & 1) != 0;
  // A keypad virtual key already means the digit, so Num Lock is taken as on even if keyState says
  // otherwise.
  m.NumLock = IsNumpadVk(vk) || (keyState[VK_NUMLOCK] & 1) != 0;

  xkb_keysym_t sym = XKB_KEY_NoSymbol;
  // Wider than a character, so that -1 stays distinct from the NUL that Ctrl+Shift+2 types.
  int64_t ch = -1;  // the character typed (0 is NUL); -1: none
  if (ctrl && alt) {
    m.Level3 = true;
    bool taken = false;
    sym = KeysymUnder(*c, key, m, &taken);
    if (!taken) return 0;  // the key has no AltGr level
  } else if (ctrl) {
    TKeyModifiers plain;
    plain.NumLock = m.NumLock;
    // The lookup leaves out Shift and Caps Lock, because ControlCharacter expects the unshifted
    // character. sym stays NoSymbol, so ch is not replaced below.
    ch = ControlCharacter(vk, xkb_keysym_to_utf32(KeysymUnder(*c, key, plain)), m.Shift);
  } else {
    sym = KeysymUnder(*c, key, m);
  }
  if (sym != XKB_KEY_NoSymbol) {
    const uint32_t u = xkb_keysym_to_utf32(sym);
    if (u != 0) ch = u;
  }

  if (const TDeadKeyRow* dead = DeadKeyOf(sym)) {
    if (gPendingDeadKey) {
      // A second dead key: both accents, nothing waits.
      const std::u16string out{gPendingDeadKey->Spacing, dead->Spacing};
      gPendingDeadKey = nullptr;
      return WriteUnits(out, buffer, size);
    }
    gPendingDeadKey = dead;
    if (buffer && size > 0) buffer[0] = dead->Spacing;
    // The accent is remembered and -1 returned even when no buffer was given to write it to.
    return -1;
  }
  // This lets Shift be pressed between a dead key and a capital letter without losing the accent.
  if (ch < 0) return 0;  // a key without a character leaves a dead key waiting
  std::u16string out;
  if (const TDeadKeyRow* dead = gPendingDeadKey) {
    // Cleared before composing, so any character uses up the accent, whether or not the two
    // combine.
    gPendingDeadKey = nullptr;
    if (ch == ' ') return WriteUnits(std::u16string(1, dead->Spacing), buffer, size);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    // The base comes first, then the mark: "e" with 0x0301 gives 0x00E9. A pair without a composed
    // form gives a negative value, so acute and "x" come out as 0x00B4 and "x".
    const UChar32 combined =
        (U_SUCCESS(err) && ch > 0) ? unorm2_composePair(nfc, static_cast<UChar32>(ch), dead->Combining) : -1;
    if (combined > 0) {
      AppendCodePoint(out, static_cast<uint32_t>(combined));
      return WriteUnits(out, buffer, size);
    }
    out += dead->Spacing;
  }
  AppendCodePoint(out, static_cast<uint32_t>(ch));
  return WriteUnits(out, buffer, size);
}

int ToUnicode(uint32_t vk, uint32_t scanCode, const uint8_t* keyState, char16_t* buffer, int size,
              uint32_t flags) {
  return ToUnicodeEx(vk, scanCode, keyState, buffer, size, flags, GetKeyboardLayout());
}

void ResetDeadKey() { gPendingDeadKey = nullptr; }

}  // namespace qv
