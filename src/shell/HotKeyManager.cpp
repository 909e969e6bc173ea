// The hot-key manager: the table, the override block, the complex-command and symbol keys,
// the texts of keys, the free keys and the settings values.
#include "shell/HotKeyManager.h"
#include "generated/CommandIds.h"

#include <algorithm>
#include <memory>

#include "foundation/Resources.h"
#include "foundation/TextUtils.h"
#include "framework/Menus.h"
#include "platform/keyboard/Keyboard.h"
#include "platform/keyboard/VirtualKeys.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

// Rows at the head of the key table that hold chord prefixes; IsChordPrefix and ListFreeKeys look
// no further than these.
constexpr int32_t kChordPrefixes = 3;
constexpr uint8_t kLastFunctionKey = 0x87;  // F24
constexpr const char* kHotKeySection = "General";
constexpr const char* kOverridesValue = "HotKeyOverridesEx";
// The kind number is appended, so the four lists are stored as "ComplexCmdHotKeys0" to
// "ComplexCmdHotKeys3".
constexpr const char* kComplexValuePrefix = "ComplexCmdHotKeys";
constexpr const char* kSymbolValue = "SymbolHotKeys";

// Reads byte by byte, so the result depends neither on alignment nor on the machine's byte order.
// The bytes 04 43 00 00 give 0x4304, which as a key code is Ctrl+C.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void AppendLe32(TMemory& memory, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  memory.AppendBuffer(bytes, 4);
}

// A decimal number of a settings line; false when the text is none.
bool ParseDecimal(const std::string& text, int64_t& value) {
  // Eighteen characters at most keep the sum below 10^18, well inside int64_t, so the loop needs
  // no overflow check. A minus sign counts towards the eighteen, and value stays untouched on
  // failure.
  if (text.empty() || text.size() > 18) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
    if (text.size() == 1) return false;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Gives one field more than there are tabs: an empty line gives one empty field, and a trailing
// tab gives an empty last field. Callers can therefore use fields[0] without a check.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The key of a line: its last field, in decimal (0 when it is no number).
uint32_t LineKey(const std::vector<std::string>& fields) {
  int64_t key = 0;
  // A line needs a value before its key, so a single field counts as no key even when it is a
  // number. The range test comes before the cast, so a larger number gives 0 and not a truncated
  // code.
  if (fields.size() < 2 || !ParseDecimal(fields.back(), key) || key < 0 || key > 0xFFFFFFFFLL) return 0;
  return static_cast<uint32_t>(key);
}

// Keys whose names are fixed (the rest are named by the keyboard layout).
bool HasFixedKeyName(uint8_t key) {
  switch (key) {
    case VK_BACK: case VK_TAB: case VK_CLEAR: case VK_RETURN: case VK_PAUSE: case VK_ESCAPE:
    case VK_SPACE: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT:
    case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE:
      return true;
    default:
      return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
             (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= VK_F1 && key <= kLastFunctionKey);
  }
}

// The name of a key alone: the fixed names, else the current keyboard layout's name.
std::string KeyName(uint8_t key) {
  if (key == 0) return {};
  // A shortcut with no shift state yields the bare name; HotKeyToText puts the modifiers in front
  // itself.
  if (HasFixedKeyName(key)) return ShortCutToText(MakeShortCut(key, 0));
  const HKL layout = GetKeyboardLayout();
  const uint32_t scan = MapVirtualKeyEx(key, MAPVK_VK_TO_VSC, layout);
  if (scan != 0) {
    char name[256] = {};
    // GetKeyNameText expects the layout of a key message's data, where the scan code sits in bits
    // 16 to 23.
    const int length = GetKeyNameTextA(static_cast<int32_t>(scan << 16), name, sizeof name);
    if (length > 0) return std::string(name, static_cast<size_t>(std::min(length, 255)));
  }
  // Fallback for a key without a scan code or a name: the character it types. The top bit marks a
  // dead key and is masked off, and only printable ASCII is accepted as a name.
  const uint32_t ch = MapVirtualKeyEx(key, MAPVK_VK_TO_CHAR, layout) & 0x7FFFFFFF;
  if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
  return {};
}

// Holds the one manager for HotKeys and FreeHotKeys. Being a local static, it exists from the
// first call on, whatever the order in which other statics are set up.
std::unique_ptr<THotKeyManager>& HotKeysSlot() {
  static std::unique_ptr<THotKeyManager> manager;
  return manager;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

THotKeyManager::THotKeyManager() {
  const TResourceBytes table = ResourceData("HOTKEYTABLE", "HOTKEYTABLE");
  // The resource is two columns of 4-byte values, first every key code and then every command id,
  // so one row takes 8 bytes in total.
  const int32_t rows = table.Size / 8;
  keyCodes_.reserve(static_cast<size_t>(rows));
  commandIds_.reserve(static_cast<size_t>(rows));
  for (int32_t i = 0; i < rows; ++i) {
    keyCodes_.push_back(ReadLe32(table.Data + 4 * i));
    // The id column starts after all the key codes: with 168 rows, the id of row 0 lies at byte
    // 672. Both vectors share the row index, so they must keep the same length and order.
    commandIds_.push_back(ReadLe32(table.Data + 4 * (rows + i)));
  }
  // The framework's own manager (never this kind) keeps serving Escape and the key messages.
  IHotKeyManager* installed = SetHotKeyManager(nullptr);
  // With nothing installed, HotKeyManager() answers with the framework's own manager. The
  // previously installed one is put back straight after, so constructing this object changes
  // nothing for other callers.
  framework_ = &HotKeyManager();
  SetHotKeyManager(installed);
}

THotKeyManager::~THotKeyManager() {
  // Uninstalls only itself; a manager installed later by someone else stays in place.
  if (&HotKeyManager() == this) SetHotKeyManager(nullptr);
  // The options holder keeps a reference to this writer, so it has to be dropped before the object
  // goes, provided the holder still exists.
  if (OptionsHolderExists()) OptionsHolder().UnregisterWriter(*this);
}

THotKeyManager& HotKeys() {
  std::unique_ptr<THotKeyManager>& slot = HotKeysSlot();
  if (!slot) slot = std::make_unique<THotKeyManager>();
  return *slot;
}

// Destroying the manager also uninstalls it. A later HotKeys() call makes a new one that knows
// only the built-in table until InstallHotKeyManager runs again.
void FreeHotKeys() { HotKeysSlot().reset(); }

void InstallHotKeyManager() {
  THotKeyManager& manager = HotKeys();
  SetHotKeyManager(&manager);
  // Unregistering first keeps a repeated installation from entering the same writer twice.
  OptionsHolder().UnregisterWriter(manager);
  OptionsHolder().RegisterWriter(TSettingsWriterPoint::AfterPageNum, manager);
  manager.LoadSettings(OptionsHolder().ReadStorage());
}

// ---- The override block ------------------------------------------------------------------

// A record is taken only when its whole key list lies inside the block; a record that claims
// more keys than the block holds ends the walk.
template <class Fn>
void THotKeyManager::WalkOverrides(Fn&& fn) const {
  const int64_t length = overrides_.Count();
  const uint8_t* data = overrides_.Data();
  // Offsets are 64-bit because a damaged count can be as large as 0xFFFFFFFF; 4 * n would overflow
  // 32 bits and could slip past the length test.
  int64_t offset = 0;
  while (offset + 8 <= length) {
    const auto id = static_cast<int32_t>(ReadLe32(data + offset));
    const int64_t n = ReadLe32(data + offset + 4);
    if (offset + 8 + 4 * n > length) return;
    if (fn(static_cast<int32_t>(offset), id, static_cast<int32_t>(n))) return;
    // An 8-byte header plus 4 bytes for each key: a record with one key at offset 0 puts the next
    // one at offset 12. A count of 0 is valid and means a command without keys.
    offset += 8 + 4 * n;
  }
}

// Does no range check: offset and index must come from a WalkOverrides callback, which has already
// proved that the record fits.
uint32_t THotKeyManager::OverrideKey(int32_t offset, int32_t index) const {
  return ReadLe32(overrides_.Data() + offset + 8 + 4 * index);
}

// Searches the user's records before the table, so an override wins even over a chord prefix.
// Among the records the first match counts, which is the most recently set command.
int32_t THotKeyManager::FindCommand(uint32_t code) const {
  int32_t found = -1;
  WalkOverrides([&](int32_t offset, int32_t id, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (OverrideKey(offset, i) == code) {
        found = id;
        return true;
      }
    return false;
  });
  if (found != -1) return found;
  // Goes from the last row upwards, so when several commands share a default key, the one with the
  // highest id is taken.
  for (size_t row = keyCodes_.size(); row-- > 0;) {
    if (keyCodes_[row] != code) continue;
    const auto id = static_cast<int32_t>(commandIds_[row]);
    if (id == 0) return 0;  // a chord prefix
    const std::vector<uint32_t> keys = GetCommandKeys(id);
    // The table row may be out of date: if the command's override no longer lists this key, the
    // default binding is dead and the key counts as unbound.
    return std::find(keys.begin(), keys.end(), code) != keys.end() ? id : -1;
  }
  return -1;
}

std::vector<uint32_t> THotKeyManager::GetCommandKeys(int32_t id) const {
  std::vector<uint32_t> keys;
  // A separate flag is needed because an override with no keys is meaningful: it returns an empty
  // list and does not fall back to the table.
  bool overridden = false;
  WalkOverrides([&](int32_t offset, int32_t recordId, int32_t n) {
    if (recordId != id) return false;
    overridden = true;
    for (int32_t i = 0; i < n; ++i) keys.push_back(OverrideKey(offset, i));
    return true;
  });
  return overridden ? keys : GetTableKeys(id);
}

std::vector<uint32_t> THotKeyManager::GetTableKeys(int32_t id) const {
  std::vector<uint32_t> keys;
  // The table is sorted by unsigned id, so the search compares unsigned values too.
  const auto target = static_cast<uint32_t>(id);
  // A binary search finds the first row of the id (rows are sorted by command id).
  const auto first = std::lower_bound(commandIds_.begin(), commandIds_.end(), target);
  for (auto it = first; it != commandIds_.end() && *it == target; ++it)
    keys.push_back(keyCodes_[static_cast<size_t>(it - commandIds_.begin())]);
  return keys;
}

// Replaces the command's record and puts the new one at the front, which gives its keys precedence
// in FindCommand. For id 7 with the key 0x4304 the record is 12 bytes: 7, 1 and 0x4304 as
// little-endian values.
void THotKeyManager::SetCommandKeys(int32_t id, const std::vector<uint32_t>& keys) {
  RemoveOverride(id);
  TMemory record;
  AppendLe32(record, static_cast<uint32_t>(id));
  AppendLe32(record, static_cast<uint32_t>(keys.size()));
  for (uint32_t key : keys) AppendLe32(record, key);
  overrides_.InsertBytes(record.Data(), 0, record.Count());
}

// Brings the command back to its table keys. The position is only noted during the walk and the
// bytes are deleted afterwards, since the walk holds a pointer to the block and its length.
void THotKeyManager::RemoveOverride(int32_t id) {
  int32_t at = -1, size = 0;
  WalkOverrides([&](int32_t offset, int32_t recordId, int32_t n) {
    if (recordId != id) return false;
    at = offset;
    size = 8 + 4 * n;
    return true;
  });
  if (at >= 0) overrides_.DeleteBytes(at, size);
}

// Starts from the current keys, so the first change to a command copies its defaults into the
// override. The new key goes last, and the menu goes on showing the first one.
void THotKeyManager::AddCommandKey(int32_t id, uint32_t code) {
  std::vector<uint32_t> keys = GetCommandKeys(id);
  keys.push_back(code);
  SetCommandKeys(id, keys);
}

// Taking away the last key leaves an override with no keys, so the command stays without one;
// RemoveOverride is the call that restores the defaults.
void THotKeyManager::RemoveCommandKey(int32_t id, uint32_t code) {
  std::vector<uint32_t> keys = GetCommandKeys(id);
  keys.erase(std::remove(keys.begin(), keys.end(), code), keys.end());
  SetCommandKeys(id, keys);
}

// ---- Keys and their texts -----------------------------------------------------------------

bool THotKeyManager::IsChordPrefix(uint32_t code) {
  if (code == 0) return false;
  // Compares with the built-in rows only, so overrides do not change which keys start a chord.
  for (size_t i = 0; i < keyCodes_.size() && i < kChordPrefixes; ++i)
    if (keyCodes_[i] == code) return true;
  return false;
}

bool THotKeyManager::IsReservedKey(uint32_t code) {
  const uint8_t shift = KeyShift(code);
  const uint8_t key = KeyVirtualKey(code);
  // Without Alt, Escape and the navigation keys cannot be assigned. The virtual keys from VK_PRIOR
  // to VK_DOWN are consecutive: Page Up, Page Down, End, Home and the four arrows.
  if ((shift & 2) == 0 && (key == VK_ESCAPE || (key >= VK_PRIOR && key <= VK_DOWN))) return true;
  // A chord is judged by its second key together with the first stroke's shift state, as Ctrl may
  // still be held. Ctrl+K followed by F4, 0x734B04, is tested as 0x007304, Ctrl+F4, and is
  // refused.
  const uint8_t second = KeySecondStroke(code);
  const uint32_t single = second ? MakeKeyCode(second, shift) : MakeKeyCode(key, shift);
  // In order: Alt+F4, Alt+Space, Ctrl+F4, Ctrl+F6 and Shift+F10.
  static constexpr uint32_t kReserved[] = {0x007302, 0x002002, 0x007304, 0x007504, 0x007901};
  return std::find(std::begin(kReserved), std::end(kReserved), single) != std::end(kReserved);
}

std::string THotKeyManager::HotKeyToText(uint32_t code) {
  const uint8_t shift = KeyShift(code);
  std::string text = KeyName(KeyVirtualKey(code));
  if (!text.empty()) {
    // Each modifier is put in front of the text so far, so the order of these lines gives the
    // reading order: 0x4307 becomes "Ctrl+Shift+Alt+C".
    if (shift & 2) text = "Alt+" + text;
    if (shift & 1) text = "Shift+" + text;
    if (shift & 4) text = "Ctrl+" + text;
  }
  // The second stroke carries no shift state of its own: 0x434B04 reads "Ctrl+K, C".
  if (const uint8_t second = KeySecondStroke(code)) text += ", " + KeyName(second);
  return text;
}

std::string THotKeyManager::MenuCaptionWithKey(int32_t command, const std::string& caption) {
  const std::vector<uint32_t> keys = GetCommandKeys(command);
  if (keys.empty()) return caption;
  return caption + "\t" + HotKeyToText(keys.front());
}

bool THotKeyManager::MenuKeyNeedsLayout(int32_t command) const {
  const std::vector<uint32_t> keys = GetCommandKeys(command);
  if (keys.empty()) return false;
  const uint8_t key = KeyVirtualKey(keys.front()), second = KeySecondStroke(keys.front());
  // Zero is tested separately because it means no key, yet HasFixedKeyName would report it as a
  // name from the layout.
  return (key != 0 && !HasFixedKeyName(key)) || (second != 0 && !HasFixedKeyName(second));
}

// ---- Complex-command and symbol keys -------------------------------------------------------

uint32_t THotKeyManager::GetComplexCommandKey(int32_t kind, const TVarCommandParam& param,
                                              int32_t& line) const {
  line = -1;
  if (kind < 0 || kind >= kComplexCommandKinds) return 0;
  const TStringList& list = complexKeys_[static_cast<size_t>(kind)];
  // AddComplexCommandKey appends, so going backwards finds the newest assignment first.
  for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
    const std::vector<std::string> fields = SplitTabs(list.Strings(i));
    if (fields.size() < 2) continue;
    if (kind == 0) {
      if (fields[0] != param.Text) continue;
    } else {
      int64_t value = 0;
      if (!ParseDecimal(fields[0], value) || value != param.Value) continue;
    }
    line = i;
    // The key can be 0 even for a line that was found, when its last field is no valid number;
    // line tells the two cases apart.
    return LineKey(fields);
  }
  return 0;
}

int32_t THotKeyManager::FindComplexCommandByKey(uint32_t code, int32_t& kind,
                                                TVarCommandParam& param) const {
  for (int32_t k = 0; k < kComplexCommandKinds; ++k) {
    const TStringList& list = complexKeys_[static_cast<size_t>(k)];
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
      const std::vector<std::string> fields = SplitTabs(list.Strings(i));
      // LineKey gives 0 for a malformed key, so without the test for code 0 a search for "no key"
      // would match such lines.
      if (fields.size() < 2 || LineKey(fields) != code || code == 0) continue;
      // Only the member of param that belongs to the kind is filled: Text for kind 0, Value for
      // the others. Without a match neither kind nor param is changed.
      kind = k;
      if (k == 0) {
        param.Text = fields[0];
      } else {
        int64_t value = 0;
        ParseDecimal(fields[0], value);
        param.Value = static_cast<int32_t>(value);
      }
      return i;
    }
  }
  return -1;
}

// Appends without removing older lines for the same value; they stay in the list, hidden by the
// search from the end. For kind 1, value 12 and Ctrl+Shift+C the line is "12", a tab and 17157.
void THotKeyManager::AddComplexCommandKey(int32_t kind, const TVarCommandParam& param, uint32_t code) {
  if (kind < 0 || kind >= kComplexCommandKinds) return;
  const std::string value = kind == 0 ? param.Text : std::to_string(param.Value);
  complexKeys_[static_cast<size_t>(kind)].Add(value + "\t" + std::to_string(code));
}

uint32_t THotKeyManager::GetSymbolKey(int32_t charCode, const std::string& fontName,
                                      int32_t& line) const {
  line = -1;
  for (int32_t i = symbolKeys_.GetCount() - 1; i >= 0; --i) {
    const std::vector<std::string> fields = SplitTabs(symbolKeys_.Strings(i));
    int64_t code = 0;
    // Exactly three fields are required: font, character code and key. The font name is compared
    // case-sensitively.
    if (fields.size() != 3 || fields[0] != fontName || !ParseDecimal(fields[1], code) ||
        code != charCode)
      continue;
    line = i;
    return LineKey(fields);
  }
  return 0;
}

void THotKeyManager::SetSymbolKey(int32_t charCode, const std::string& fontName, uint32_t code) {
  int32_t found = -1;
  for (int32_t i = symbolKeys_.GetCount() - 1; i >= 0 && found < 0; --i) {
    std::string font;
    int32_t value = 0;
    uint32_t key = 0;
    // The line must pass ParseSymbolLine in full, so a malformed line for the same symbol is
    // neither overwritten nor deleted here.
    if (ParseSymbolLine(symbolKeys_.Strings(i), font, value, key) && font == fontName && value == charCode) found = i;
  }
  if (code == 0) {
    if (found >= 0) symbolKeys_.Delete(found);
    return;
  }
  const std::string line = fontName + '\t' + std::to_string(charCode) + '\t' + std::to_string(code);
  if (found >= 0)
    symbolKeys_.Put(found, line);
  else
    symbolKeys_.Add(line);
}

int32_t THotKeyManager::FindSymbolByKey(uint32_t code, int32_t& charCode, std::string& fontName) const {
  // LineKey returns 0 for an unreadable key, so code 0 must be turned away before it can match
  // such a line.
  if (code == 0) return -1;
  for (int32_t i = symbolKeys_.GetCount() - 1; i >= 0; --i) {
    const std::vector<std::string> fields = SplitTabs(symbolKeys_.Strings(i));
    int64_t value = 0;
    if (fields.size() != 3 || LineKey(fields) != code || !ParseDecimal(fields[1], value)) continue;
    charCode = static_cast<int32_t>(value);
    fontName = fields[0];
    return i;
  }
  return -1;
}

// ---- Free keys ---------------------------------------------------------------------------

void THotKeyManager::ListFreeKeys(std::vector<uint32_t>& list, bool withChords) {
  // Fetched once, since the test below runs for hundreds of candidate keys.
  const std::vector<uint32_t> paletteKeys = CommandPanels().FormatPaletteKeys();
  auto isFree = [&](uint32_t code) {
    // Comparing with -1 and not with 0 matters: a chord prefix gives 0 and must count as taken.
    if (IsReservedKey(code) || FindCommand(code) != -1) return false;
    int32_t kind = 0;
    TVarCommandParam param;
    if (FindComplexCommandByKey(code, kind, param) >= 0) return false;
    int32_t charCode = 0;
    std::string font;
    if (FindSymbolByKey(code, charCode, font) >= 0) return false;
    return std::find(paletteKeys.begin(), paletteKeys.end(), code) == paletteKeys.end();
  };
  auto tryKey = [&](uint32_t code) {
    // Free keys are appended in the order they are tried, and whatever the caller already had in
    // the list stays.
    if (isFree(code)) list.push_back(code);
  };
  constexpr uint8_t kNone = 0, kShift = 1, kAlt = 2, kCtrl = 4;
  static constexpr uint8_t kStates[] = {kNone, kCtrl, kShift, kCtrl | kShift, kCtrl | kAlt,
                                        kShift | kAlt, kCtrl | kShift | kAlt};
  for (uint8_t shift : kStates) {
    // Letters are offered only with Ctrl, Ctrl+Shift, Shift+Alt and Ctrl+Shift+Alt. Plain and
    // Shift strokes type text, and Ctrl+Alt is what AltGr produces on many Windows layouts.
    const bool letters = shift != kNone && shift != kShift && shift != kAlt && shift != (kCtrl | kAlt);
    if (letters)
      for (uint8_t key = 'A'; key <= 'Z'; ++key) tryKey(MakeKeyCode(key, shift));
    if (shift == kCtrl)
      for (uint8_t key = '0'; key <= '9'; ++key) tryKey(MakeKeyCode(key, shift));
    for (uint8_t key = VK_F1; key <= VK_F12; ++key) tryKey(MakeKeyCode(key, shift));
  }
  if (!withChords) return;
  for (size_t p = 0; p < keyCodes_.size() && p < kChordPrefixes; ++p) {
    const uint32_t prefix = keyCodes_[p];
    // The second key goes into byte 2 while the prefix keeps its own bytes: 0x004B04 with 'C'
    // becomes 0x434B04. The same test applies, so a Ctrl prefix followed by F4 or F6 is left out
    // as reserved.
    for (uint8_t key = 'A'; key <= 'Z'; ++key) tryKey(prefix | uint32_t{key} << 16);
    for (uint8_t key = '0'; key <= '9'; ++key) tryKey(prefix | uint32_t{key} << 16);
    for (uint8_t key = VK_F1; key <= VK_F12; ++key) tryKey(prefix | uint32_t{key} << 16);
  }
}

// ---- The Hot Keys command ---------------------------------------------------------------

bool THotKeyManager::EditHotKeys() {
  ICommandShell& shell = CommandShell();
  // Paired with RegisterSystemHotKeys at the end, which runs after OK and after Cancel alike; an
  // early return in between would leave the system-wide keys off.
  shell.UnregisterSystemHotKeys();
  TMemory savedOverrides;
  // The dialog works on the live data, so copies are taken beforehand for Cancel to put back.
  savedOverrides.Assign(overrides_);
  std::array<std::string, kComplexCommandKinds> savedComplex;
  for (size_t k = 0; k < savedComplex.size(); ++k) savedComplex[k] = complexKeys_[k].GetText();
  const bool ok = shell.ExecuteHotKeysDialog();
  if (ok) {
    // Captions and hints contain the key texts and have to be rebuilt once the keys have changed.
    shell.BindAllMenus();
    shell.RefreshNavButtonHints();
    shell.InvalidateUI();
  } else {
    overrides_.Assign(savedOverrides);
    for (size_t k = 0; k < savedComplex.size(); ++k) complexKeys_[k].SetText(savedComplex[k]);
  }
  shell.RegisterSystemHotKeys();
  return ok;
}

// ---- Settings ----------------------------------------------------------------------------

void THotKeyManager::LoadSettings(TSettingsStorage& store) {
  store.OpenSection(kHotKeySection);
  const std::vector<uint8_t> bytes = store.ReadBinary(kOverridesValue);
  // The bytes are taken as they are; WalkOverrides checks each record on every walk, so a
  // truncated block only loses the records from the damaged one on.
  overrides_.SetContent(bytes.data(), static_cast<int32_t>(bytes.size()));
  // A line assigns a key only when it ends with the key's code, so an empty line or one ending
  // in a bar assigns nothing; neither would read back as written (the stored form writes line
  // breaks as two bars), so they are dropped.
  const auto setLines = [](TStringList& list, const std::string& stored) {
    list.SetText(BarsToLineBreaks(stored));
    // Runs backwards so that deleting a line does not shift those still to be checked.
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
      if (list.Strings(i).empty() || list.Strings(i).back() == '|') list.Delete(i);
  };
  for (int32_t k = 0; k < kComplexCommandKinds; ++k) {
    store.OpenSection(kHotKeySection);
    setLines(complexKeys_[static_cast<size_t>(k)], store.ReadString(kComplexValuePrefix + std::to_string(k), ""));
  }
  store.OpenSection(kHotKeySection);
  setLines(symbolKeys_, store.ReadString(kSymbolValue, ""));
}

// The counterpart of LoadSettings: section, value names and the line-break coding must stay the
// same in both, or stored keys are not found again.
void THotKeyManager::Save(TSettingsStorage& store) {
  store.OpenSection(kHotKeySection);
  store.WriteBinary(kOverridesValue, overrides_.Data(), static_cast<size_t>(overrides_.Count()));
  for (int32_t k = 0; k < kComplexCommandKinds; ++k) {
    store.OpenSection(kHotKeySection);
    store.WriteString(kComplexValuePrefix + std::to_string(k),
                      LineBreaksToBars(complexKeys_[static_cast<size_t>(k)].GetText()));
  }
  store.OpenSection(kHotKeySection);
  store.WriteString(kSymbolValue, LineBreaksToBars(symbolKeys_.GetText()));
}

// ---- The framework's calls ---------------------------------------------------------------

void THotKeyManager::RegisterEscapeKey() {
  TMainForm* form = GetMainForm();
  // The window handle is used only once it has been created; before that the request goes to the
  // framework's manager.
  if (!form || !form->HandleAllocated()) {
    framework_->RegisterEscapeKey();
    return;
  }
  // Makes repeated calls harmless: the id is registered once, whether through the main window or
  // the framework.
  if (EscapeKeyRegistered()) return;
  escapeRegistered_ = win::RegisterHotKey(form->Handle(), kEscapeHotKeyId, 0, VK_ESCAPE);
  // Remembers the window that owns the registration, because UnregisterHotKey needs the same one
  // even if the form has a different handle by then.
  escapeWindow_ = escapeRegistered_ ? form->Handle() : win::HWND();
}

void THotKeyManager::UnregisterEscapeKey() {
  if (escapeRegistered_ && win::IsWindow(escapeWindow_)) win::UnregisterHotKey(escapeWindow_, kEscapeHotKeyId);
  escapeRegistered_ = false;
  escapeWindow_ = win::HWND();
  // Called in either case, because the key may have been registered through the framework before
  // the main window existed.
  framework_->UnregisterEscapeKey();
}

bool THotKeyManager::EscapeKeyRegistered() const {
  // A registration ends with its window, so the flag counts only while that window exists; after
  // it is destroyed, RegisterEscapeKey can register again on the new one.
  return (escapeRegistered_ && win::IsWindow(escapeWindow_)) || framework_->EscapeKeyRegistered();
}

// The index 0 is the last position to register, which here covers the single command in the list.
void RegisterProgramSystemKeys() { HotKeys().RegisterSystemKeys({cmd::ShowNextMisspelling}, 0); }

}  // namespace qv
