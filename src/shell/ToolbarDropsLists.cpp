// The list galleries of the Bullets, Numbering and Outline list buttons (9320 to 9322): "none"
// and the gallery's lists of the kind, each drawn as its preview.
#include <algorithm>
#include <memory>

#include "document/model/ColorManager.h"
#include "document/model/DocObject.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "platform/window/Window.h"
#include "proofing/ListGallery.h"
#include "proofing/ListPreview.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

// Zero and kMixed both stand for "no single list". The cast also gives null when the handle
// belongs to an object of another type.
const TAutoList* TdlListOf(int32_t handle) {
  if (handle == 0 || handle == kMixed) return nullptr;
  return dynamic_cast<const TAutoList*>(LookupHandle(static_cast<uint32_t>(handle)));
}

// The list at the caret and its level (the caret paragraph's).
const TAutoList* TdlCaretList(TDoc& doc, int32_t& level) {
  // Stays -1 whenever null is returned, so a level of 0 or more comes only with a list.
  level = -1;
  if (doc.ParCount() == 0) return nullptr;
  // The clamp keeps a caret paragraph beyond either end of the document on an existing paragraph.
  const TPar& par = *doc.Par(std::clamp(doc.Caret.Par, 0, doc.ParCount() - 1));
  const TAutoList* list = TdlListOf(par.Format[paList]);
  if (list) {
    const int32_t value = par.Format[paListLevel];
    level = list->UsedLevel(value == kMixed ? 0 : value);
  }
  return list;
}

// Leaves the brush in the frame's colour, so a caller that fills afterwards has to set its own
// colour first.
void TdlFrame(TCanvas& canvas, TRect r, TColorRef color) {
  canvas.Brush().ApplyColor(color);
  canvas.FrameRectangle(r);
}

}  // namespace

// Both the measuring handler and the row count in FillListGalleryMenu use this size, which keeps
// the column breaks in step with the real item heights.
TSize ListGalleryItemSize(int32_t id) {
  switch (id) {
    case 9320:
      return {ScaleForDpi(70), ScaleForDpi(50)};
    case 9321:
      return {ScaleForDpi(90), ScaleForDpi(120)};
    default:
      return {ScaleForDpi(120), ScaleForDpi(200)};
  }
}

// A null entry stands for the "none" item. The page colour goes down first, then the preview
// inside a border of three pixels, and last the frames in that border.
void DrawListGalleryItem(int32_t id, const TAutoList* entry, TDoc& doc, TCanvas& canvas, const TRect& rect,
                         bool selected) {
  const TColorRef page = ColorManager().ActivePalette().Color(cePageBackground) & 0xFFFFFF;
  canvas.Brush().ApplyColor(page);
  canvas.FillRectangle(rect);
  int32_t caretLevel = -1;
  const TAutoList* caret = TdlCaretList(doc, caretLevel);
  // "None" is current when the caret paragraph has no list. A gallery list is current when its
  // definition equals the caret's list; in the bullets gallery the caret's level must also be a
  // bullet, so a numbered level of a matching list is not marked.
  bool current = false;
  if (!entry)
    current = caret == nullptr;
  else if (caret && ListDefinitionsEqual(*entry, *caret, 0))
    current = id != 9320 || caret->LevelIsBullet(caretLevel);
  // Three pixels on each side are kept free for the outer frame and the two mark frames drawn
  // below.
  const TRect inner{rect.Left + 3, rect.Top + 3, rect.Right - 3, rect.Bottom - 3};
  if (entry) {
    const int32_t kind = std::clamp(id - 9320, 0, 2);
    const int32_t flags = IsGalleryDefault(entry) ? kListPreviewDefaultMark : 0;
    const int32_t rows = kind == lkBulleted ? 1 : kListPreviewAutoRows;
    // Only the outline gallery passes on the caret's level, and only when the caret is in a list;
    // otherwise -1 is passed.
    const int32_t level = kind == lkOutline && caret ? caretLevel : -1;
    DrawListPreview(entry, level, doc, page, nullptr, nullptr, flags, rows, inner, canvas);
  } else {
    DrawListPreview(nullptr, -1, doc, page, nullptr, nullptr, kListPreviewMixed, 1, inner, canvas);
  }
  TdlFrame(canvas, rect, selected ? 0xFF0000 : 0xC0C0C0);
  // An entry that is not current gets its mark in the page colour, which makes the two inner
  // frames vanish into the background.
  const TColorRef mark = current ? 0xFFFF00 : page;
  TdlFrame(canvas, {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, mark);
  TdlFrame(canvas, {rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2}, mark);
}

// Runs the ordinary list command with the gallery's default index pointed at the chosen entry for
// the length of the call. An index of -1 means "none".
void ChooseListGalleryItem(int32_t id, int32_t index) {
  const int32_t kind = std::clamp(id - 9320, 0, 2);
  int32_t& choice = ListGalleryDefaultIndex(kind);
  const int32_t previous = choice;
  choice = index;
  ICommandManager& manager = CommandManager();
  const uint32_t flags = manager.Flags();
  // The flag marks the command as coming from the gallery. It must be set before the command runs,
  // and both it and the default index are put back on the normal path and on an exception alike.
  manager.SetFlags(flags | cmfFromListGallery);
  try {
    manager.ExecuteCommand(id);
  } catch (...) {
    manager.SetFlags(flags);
    ListGalleryDefaultIndex(kind) = previous;
    throw;
  }
  manager.SetFlags(flags);
  ListGalleryDefaultIndex(kind) = previous;
}

// Returns false for an id outside 9320 to 9322 or when the gallery does not load; the menu has
// already been emptied by then.
bool FillListGalleryMenu(int32_t id, TMenuItem& menu, int32_t room) {
  menu.Clear();
  if (id < 9320 || id > 9322 || !LoadListGallery(false)) return false;
  const int32_t kind = id - 9320;
  const std::vector<TAutoList*>& lists = ListGalleryState().Kinds[static_cast<size_t>(kind)];
  const TSize size = ListGalleryItemSize(id);
  // One more than the lists, for the "none" item at the top.
  const int32_t count = static_cast<int32_t>(lists.size()) + 1;
  const int32_t rows = FitMenuRows(count, size.cy, room);
  for (int32_t i = 0; i < count; ++i) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(i == 0 ? "none" : "List " + std::to_string(i));
    // The tag is the index into the gallery's lists, shifted by one for "none": item 0 carries -1
    // and item 1 carries 0. Drawing and clicking both read it.
    item->Tag = i - 1;
    // With 4 rows the breaks fall at items 4 and 8. The test for rows above zero also guards the
    // remainder against division by zero.
    if (i > 0 && rows > 0 && i % rows == 0) item->SetBreak(mbBreak);
    item->OnMeasureItem = [size](TMenuItem*, TCanvas&, int32_t& height, int32_t& width) {
      width = size.cx;
      height = size.cy;
    };
    // The document and the lists are fetched at each drawing instead of being captured, and a tag
    // no longer within the lists is drawn as "none".
    item->OnAdvancedDrawItem = [id](TMenuItem* it, TCanvas& canvas, const TRect& rect, bool selected) {
      TDoc* doc = CommandShell().ActiveDoc();
      const std::vector<TAutoList*>& entries = ListGalleryState().Kinds[static_cast<size_t>(id - 9320)];
      const int32_t entry = it->Tag;
      const TAutoList* list =
          entry >= 0 && entry < static_cast<int32_t>(entries.size()) ? entries[static_cast<size_t>(entry)] : nullptr;
      if (!doc) {
        canvas.Brush().ApplyColor(ColorManager().ActivePalette().Color(cePageBackground) & 0xFFFFFF);
        canvas.FillRectangle(rect);
        return;
      }
      DrawListGalleryItem(id, list, *doc, canvas, rect, selected);
    };
    item->OnClick = [id](TComponent* sender) {
      if (auto* it = dynamic_cast<TMenuItem*>(sender)) ChooseListGalleryItem(id, static_cast<int32_t>(it->Tag));
    };
    menu.Add(item);
  }
  return true;
}

}  // namespace qv
