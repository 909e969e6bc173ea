#include "foundation/MenuData.h"

#include <algorithm>
#include <utility>

#include "foundation/KeyState.h"
#include "foundation/Resources.h"
#include "foundation/ServiceSlot.h"
#include "generated/CommandIds.h"

namespace qv {

namespace {

// One menu being built: the special items met so far (by their index path from the root,
// which stays valid because items are only appended) and how many sub-items each had right
// after its menu resource was loaded.
struct TMenuBuild {
  std::vector<int32_t> Path;
  std::vector<std::pair<std::vector<int32_t>, size_t>> Noted;
};

// What one outermost read shares with the menu resources it loads: the resources being
// loaded now (from the outermost in), and the items made so far.
struct TMenuLoad {
  std::vector<std::string> Resources;
  int64_t Items = 0;
  int64_t ResourceBytes = 0;  // of the resources loaded so far
};

bool SameResourceName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

void LoadInto(TMenuDataItem& item, std::string_view resourceName, int32_t depth, TMenuLoad& load);

int32_t ReadLevel(TMenuDataItem& item, const uint8_t* data, int32_t length, int32_t depth,
                  TMenuBuild* build, TMenuLoad& load) {
  int32_t pos = 0;
  while (pos < length && load.Items < kMaxMenuItems) {
    const uint8_t b = data[pos];
    if (b == 0xFF) break;
    if (b == 0xFE) {
      if (item.Items.empty()) {  // nothing to attach to: skipped
        ++pos;
        continue;
      }
      if (depth + 1 >= kMaxMenuDepth) break;
      if (build) build->Path.push_back(static_cast<int32_t>(item.Items.size()) - 1);
      const int32_t used =
          ReadLevel(item.Items.back(), data + pos + 1, length - pos - 1, depth + 1, build, load);
      if (build) build->Path.pop_back();
      pos += static_cast<int32_t>(std::min<int64_t>(int64_t{used} + 2, length - pos));
      continue;
    }
    const int32_t n = b;
    if (int64_t{pos} + 1 + n + 4 > length) {  // a caption or id past the end
      pos = length;
      break;
    }
    TMenuDataItem child;
    child.Caption.assign(reinterpret_cast<const char*>(data + pos + 1), static_cast<size_t>(n));
    const uint8_t* id = data + pos + 1 + n;
    child.Tag = static_cast<int32_t>(uint32_t{id[0]} | uint32_t{id[1]} << 8 |
                                     uint32_t{id[2]} << 16 | uint32_t{id[3]} << 24);
    pos += 1 + n + 4;
    const char* resource = nullptr;
    if (child.Tag == cmd::PasteOptionsMenu) {
      child.Caption = "Pa&ste Options";
      resource = "PASTEOPTIONS";
    } else if (child.Tag == cmd::CellAlignmentMenu) {
      child.Caption = "Cell Alignment";
      resource = "CELLALIGN";
    }
    item.Items.push_back(std::move(child));
    ++load.Items;
    if (resource) {
      TMenuDataItem& added = item.Items.back();
      LoadInto(added, resource, depth + 1, load);
      if (build) {
        std::vector<int32_t> path = build->Path;
        path.push_back(static_cast<int32_t>(item.Items.size()) - 1);
        build->Noted.emplace_back(std::move(path), added.Items.size());
      }
    }
  }
  return pos;
}

// depth: the nesting of the menu's items in the whole tree (a menu resource loaded into an
// item continues its depth).
bool BuildMenu(TMenuDataItem& menu, const uint8_t* data, int32_t length, int32_t depth,
               TMenuLoad& load) {
  TMenuBuild build;
  // The root may hold items already: paths count from them.
  ReadLevel(menu, data, length, depth, &build, load);
  // Latest first: a special item among the data-given sub-items of an earlier one is trimmed
  // before that earlier one drops it (and the path to it stops being valid).
  bool removed = false;
  for (auto it = build.Noted.rbegin(); it != build.Noted.rend(); ++it) {
    const auto& [path, count] = *it;
    TMenuDataItem* item = &menu;
    for (int32_t i : path) {
      if (!item || i < 0 || static_cast<size_t>(i) >= item->Items.size()) {
        item = nullptr;
        break;
      }
      item = &item->Items[static_cast<size_t>(i)];
    }
    if (item && item->Items.size() > count) {
      item->Items.resize(count);
      removed = true;
    }
  }
  return removed;
}

void LoadInto(TMenuDataItem& item, std::string_view resourceName, int32_t depth, TMenuLoad& load) {
  if (depth >= kMaxMenuDepth) return;
  // A resource that is being loaded already (it names itself, or names one that names it)
  // adds nothing the second time.
  for (const std::string& loading : load.Resources)
    if (SameResourceName(loading, resourceName)) return;
  const TResourceBytes bytes = ResourceData(resourceName, RT_MENU);
  if (!bytes.Data || bytes.Size <= 0) return;
  if (load.ResourceBytes + bytes.Size > kMaxMenuResourceBytes) return;
  load.ResourceBytes += bytes.Size;
  load.Resources.emplace_back(resourceName);
  TMenuDataItem temporary;
  BuildMenu(temporary, bytes.Data, bytes.Size, depth, load);
  load.Resources.pop_back();
  for (TMenuDataItem& child : temporary.Items) item.Items.push_back(std::move(child));
}

}  // namespace

int32_t ReadMenuItems(TMenuDataItem& item, const uint8_t* data, int32_t length, int32_t depth) {
  if (!data || length <= 0) return 0;
  TMenuLoad load;
  return ReadLevel(item, data, length, std::max(depth, 0), nullptr, load);
}

bool BuildMenuFromData(TMenuDataItem& menu, const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return false;
  TMenuLoad load;
  return BuildMenu(menu, data, length, 0, load);
}

void LoadMenuItemsInto(TMenuDataItem& item, std::string_view resourceName, int32_t depth) {
  TMenuLoad load;
  LoadInto(item, resourceName, depth, load);
}

int32_t MouseKeyStateBits() {
  const IKeyState* state = KeyState();
  if (!state) return 0;
  int32_t bits = 0;
  if (state->IsAsyncKeyDown(kVkShift)) bits |= mkShift;
  if (state->IsAsyncKeyDown(kVkControl)) bits |= mkCtrl;
  if (state->IsAsyncKeyDown(kVkLButton)) bits |= mkLeftButton;
  if (state->IsAsyncKeyDown(kVkRButton)) bits |= mkRightButton;
  return bits;
}

QV_SERVICE_SLOT(IControlHelpers*, ControlHelpers)

void SetControlAndScreenCursor(void* control, int32_t cursor) {
  if (IControlHelpers* helpers = ControlHelpers()) helpers->SetControlAndScreenCursor(control, cursor);
}

void EditHintWhenClipped(IHintedEdit& edit) {
  const std::string text = edit.Text();
  edit.SetHint(edit.TextWidth(text) > edit.BoxWidth() ? text : std::string());
}

int32_t ActivePageIndexOf(const IFormControls& form) {
  const int32_t n = form.ControlCount();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t page = form.ActivePageOfControl(i);
    if (page >= 0) return page;
  }
  return 0;
}

}  // namespace qv
