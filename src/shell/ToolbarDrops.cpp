/*
 * Turns typed zoom and font sizes into command values, builds the items of the toolbar's drop-down
 * menus and connects both to the command bars. CreateToolbarMenus has to run before
 * AssignDropMenus, which otherwise attaches the combo handlers alone. A menu is filled when it
 * opens: MenuPopup notes the opener's tag in OpenerId and picks the content by it, from a
 * resource, a recent list or the item builders. Those builders return plain TDropItem lists, which
 * FillDropMenu turns into menu items. Colour buttons go through OpenColorPalette instead, and the
 * services behind the palette can be swapped with SetToolbarDropServices.
 */
#include "shell/ToolbarDrops.h"

#include <algorithm>
#include <cmath>

#include "document/editing/Clipboard.h"
#include "document/editing/Formatting.h"
#include "document/editing/CaseConversion.h"
#include "document/editing/Paste.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "document/editing/TextInput.h"
#include "document/model/DocObject.h"
#include "foundation/DateFormats.h"
#include "foundation/DateTime.h"
#include "foundation/DrawHelpers.h"
#include "foundation/UiHelpers.h"
#include "platform/gdi/Gdi.h"
#include "shell/CommandCallbacks.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Settings.h"
#include "foundation/MessageBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "shell/CommandBar.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/FormatCommands.h"
#include "shell/InsertCommands.h"
#include "framework/MessageDialog.h"

namespace qv {

namespace {

constexpr const char* kInvalidNumberText = "The specified number is invalid.";
constexpr const char* kNumberRangeText = "The number must be between %s and %s.";
constexpr int32_t kQuickTableItemWidth = 250;
constexpr int32_t kQuickTableItemHeight = 134;
constexpr int32_t kMenuFitMaxRows = 12;

// Fills the first %s and then searches again for the second, so low must not contain %s itself.
// "10%" is fine, as its percent sign is followed by a blank.
std::string DropRangeWarning(const std::string& low, const std::string& high) {
  std::string text = kNumberRangeText;
  text.replace(text.find("%s"), 2, low);
  text.replace(text.find("%s"), 2, high);
  return text;
}

// A whole number of the text, false for anything else (no sign, no blanks, bounded length).
bool DropReadWhole(const std::string& text, int64_t& value) {
  // Twelve digits at most keep the sum far inside 64 bits. On false, value may hold the digits
  // read so far, so callers must go by the result.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Blanks and percent signs are dropped at the end only: "120 %" reads as 120, while " 120" is
// refused as no number. The limits 10 and 500 are themselves allowed.
TComboValue ReadZoomText(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '%')) t.pop_back();
  TComboValue v;
  int64_t n = 0;
  if (!DropReadWhole(t, n)) {
    v.Warning = kInvalidNumberText;
  } else if (n < 10 || n > 500) {
    v.Warning = DropRangeWarning("10%", "500%");
  } else {
    v.Ok = true;
    v.Value = static_cast<int32_t>(n);
  }
  return v;
}

TComboValue ReadFontSizeText(const std::string& text) {
  TComboValue v;
  int64_t tenths = 0;
  if (!DropReadWhole(NormalizeDecimalText(text, 1), tenths)) {
    v.Warning = kInvalidNumberText;
    return v;
  }
  // Rounds tenths of a point to the nearest half point: 10.3 is 103 tenths, and (103 + 2) / 5 = 21
  // half points, or 10.5. The range is checked after rounding, so 0.8 becomes 2 half points and
  // passes as size 1.
  const int64_t halfPoints = (tenths + 2) / 5;
  if (halfPoints < 2 || halfPoints > 2000) {
    v.Warning = DropRangeWarning("1", "1000");
    return v;
  }
  v.Ok = true;
  v.Value = static_cast<int32_t>(halfPoints);
  return v;
}

// Makes one group per source layout, listing the conversions to each of the others. Fewer than two
// layouts leave nothing to convert and give an empty list.
std::vector<TDropItem> KeyboardLayoutItems(const std::vector<std::string>& names, int32_t current) {
  std::vector<TDropItem> items;
  const int32_t n = static_cast<int32_t>(names.size());
  if (n < 2) return items;
  const int32_t c = std::clamp(current, 0, n - 1);
  // The preselected conversion goes from the current layout to the one before it, wrapping round:
  // from layout 0 of three it goes to layout 2.
  const int32_t p = c == 0 ? n - 1 : c - 1;
  int32_t columnItems = 0;
  for (int32_t j = 0; j < n; ++j) {
    // Columns break only between groups, and a break replaces the separator. With six layouts the
    // counter runs 5, 11, 17, 23, 29, so the sixth group starts a new column.
    bool startColumn = j > 0 && columnItems > 25;
    if (startColumn) columnItems = 0;
    // With two layouts each group is a single item, and separators would only split the pair.
    if (n > 2 && j > 0 && !startColumn) {
      items.push_back({"-", 0, false, true, false});
      ++columnItems;
    }
    bool first = true;
    for (int32_t k = 0; k < n; ++k) {
      if (k == j) continue;
      // The tag packs both layouts, the source times 256 plus the target: from 1 to 2 is 258.
      // MenuPopup takes it apart with / 256 and % 256, so both places must change together.
      TDropItem item{names[static_cast<size_t>(j)] + " >>> " + names[static_cast<size_t>(k)], k + j * 256,
                     j == c && k == p, true, first && startColumn};
      items.push_back(item);
      first = false;
      ++columnItems;
    }
  }
  return items;
}

// Finds how many rows the room allows, 12 at most, then evens out the columns. For 13 items of
// height 20 in a room of 606, 12 rows would need two columns, so the result is 7 rows instead of
// 12 and 1. Without items the plain limit is returned.
int32_t FitMenuRows(int32_t items, int32_t itemHeight, int32_t room) {
  int32_t rows = std::max(1, std::min(kMenuFitMaxRows, (room - 6) / std::max(1, itemHeight)));
  if (items <= 0) return rows;
  const int32_t columns = (items + rows - 1) / rows;
  return std::max(1, (items + columns - 1) / columns);
}

TQuickTableFit FitQuickTables(int32_t files, int32_t screenWidth, int32_t room) {
  TQuickTableFit fit;
  fit.Files = files;
  int32_t items = files + 1;  // with "Edit Quick Tables..."
  fit.Rows = FitMenuRows(items, kQuickTableItemHeight, room);
  // At least one column, even on a screen narrower than one item.
  const int32_t maxColumns = std::max(1, screenWidth / kQuickTableItemWidth);
  if ((items + fit.Rows - 1) / fit.Rows > maxColumns) {
    // The edit item goes first, then files, until fewer than the columns' room remain;
    // "More..." ends the menu.
    items -= 1;
    while (items >= maxColumns * fit.Rows) --items;
    // With 20 files, 4 rows and a screen 1000 wide there is room for 4 columns, but 21 items need
    // 6. Dropping the edit item and then files down to 15 leaves the sixteenth place for
    // "More...".
    fit.Files = items;
    fit.More = true;
  }
  return fit;
}

std::string EmptyMenuCaption(int32_t id) { return id == 3620 ? "(No history)" : "(Empty)"; }

std::vector<TDropItem> InsertFileItems(const std::vector<std::string>& recent) {
  std::vector<TDropItem> items;
  if (recent.empty()) {
    // An empty list still gives one disabled item, so the result is never empty.
    items.push_back({EmptyMenuCaption(3620), 0, false, false, false});
    return items;
  }
  for (size_t i = 0; i < recent.size(); ++i) {
    std::string caption;
    for (char ch : recent[i]) {
      caption += ch;
      // Menus take a single "&" as the mark of an access key, so a file name shows its own only
      // when it is doubled.
      if (ch == '&') caption += '&';
    }
    items.push_back({caption, static_cast<int32_t>(i), false, true, false});
  }
  return items;
}

// The history goes below the options between two separators, with the clearing item last. A
// history item's tag is its index, while the clearing item carries 355, by which MenuPopup tells
// it apart.
std::vector<TDropItem> PasteItems(const std::vector<TDropItem>& pasteOptions,
                                  const std::vector<std::string>& history) {
  std::vector<TDropItem> items = pasteOptions;
  if (history.empty()) return items;
  items.push_back({"-", 0, false, true, false});
  for (size_t i = 0; i < history.size(); ++i) items.push_back({history[i], static_cast<int32_t>(i), false, true, false});
  items.push_back({"-", 0, false, true, false});
  items.push_back({"Cl&ear Clipboard History", 355, false, true, false});
  return items;
}

void FillDropMenu(TMenuItem& menu, const std::vector<TDropItem>& items) {
  menu.Clear();
  for (const TDropItem& d : items) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(d.Caption);
    item->Tag = d.Tag;
    item->SetEnabled(d.Enabled);
    if (d.NewColumn) item->SetBreak(mbBreak);
    menu.Add(item);
    if (d.Default) item->SetDefault(true);
  }
  // No items leave a disabled "(Empty)" entry. Callers rely on this when they pass {} on purpose.
  if (items.empty()) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(EmptyMenuCaption(0));
    item->SetEnabled(false);
    menu.Add(item);
  }
}

// Moves the preview to the left of the list when it would leave the screen and the list lies in
// the right half, or when it would cover the list's left edge. For a list from 700 to 900 on a
// screen 1000 wide, a preview of 200 at 910 goes to 500.
int32_t PlaceComboPreview(const TRect& list, int32_t previewWidth, int32_t previewLeft, int32_t screenWidth) {
  const int32_t middle = (list.Left + list.Right) / 2;
  if (previewLeft + previewWidth > screenWidth && middle > screenWidth / 2) return list.Left - previewWidth;
  if (previewLeft < list.Left && previewLeft + previewWidth > list.Left) return list.Left - previewWidth;
  return previewLeft;
}

// ---- The drop-down menus -----------------------------------------------------------------------

namespace {

// Null until CreateToolbarMenus and again after FreeToolbarMenus; AssignDropMenus checks it for
// that reason.
TToolbarDropMenus* gDropMenus = nullptr;
constexpr int32_t kToolbarMenuSound = 400;

struct TDropResource {
  int32_t Id;
  const char* Name;
};
// Commands whose menu comes from a resource. MenuPopup tests a few ids on their own before it
// looks at the resource, so an entry here doesn't by itself mean that the resource is loaded.
constexpr TDropResource kDropResources[] = {
    {100, "NEW"},          {120, "OPEN"},        {200, "SAVEDOCAS"},  {300, "EMAIL"},
    {640, "SETTINGS"},     {850, "AUTOCORRECT"}, {1260, "FAVORITES"}, {3360, "PASTEOPTIONS"},
    {3485, "RAVIZIBANKCOLLECTSDATA"},            {3580, "SYMBOL"},    {3600, "INSPIC"},
    {3620, "INSFILE"},     {3740, "SELECT"},     {4040, "CASE"},      {9235, "SPACEBEFOREAFTER"},
    {15049, "REDUCEPICTUREQUALITY"},             {15640, "SECTBREAK"}, {15670, "INSSECTBREAK"},
    {15810, "FMTPALEDIT"}, {15940, "INSERTTABLEITEM"},                {15950, "TABLESELECT"},
    {16170, "CELLALIGN"},  {100000, "HELP"},     {101120, "WEB"},
};

// The index of the item with the command tag, -1 when none.
int32_t DropItemIndexOfTag(TMenuItem& root, int32_t tag) {
  for (int32_t i = 0; i < root.GetCount(); ++i)
    if (root.GetItem(i)->Tag == tag) return i;
  return -1;
}

// The recent files of a dispatcher list as items at the top: "&" doubled, a click runs the
// action with the index.
void InsertRecentDropFiles(TMenuItem& root, int32_t list, const std::function<void(int32_t)>& choose) {
  const auto& lists = OptionsHolder().Data().RecentLists;
  if (list < 0 || static_cast<size_t>(list) >= lists.size()) return;
  const TStringList& names = lists[static_cast<size_t>(list)].Names();
  std::vector<std::string> recent;
  for (int32_t i = 0; i < names.GetCount(); ++i) recent.push_back(names.Get(i));
  // Returns before InsertFileItems would add its disabled placeholder to a menu that already has
  // items from a resource.
  if (recent.empty()) return;
  const std::vector<TDropItem> items = InsertFileItems(recent);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* item = new TMenuItem(&root);
    item->SetCaption(items[i].Caption);
    const int32_t index = static_cast<int32_t>(i);
    // Both values are captured by copy, since the click comes long after this function has
    // returned.
    item->OnClick = [choose, index](TComponent*) { choose(index); };
    root.Insert(index, item);
  }
}

// A chosen recent file goes into the target document at the caret (its format detected).
constexpr int32_t kDropFileDetectFormat = 7;
void InsertRecentDropFile(int32_t list, int32_t index) {
  const auto& lists = OptionsHolder().Data().RecentLists;
  // A negative list turns into a huge unsigned value in the cast, so this one comparison refuses
  // it too.
  if (static_cast<size_t>(list) >= lists.size()) return;
  const TStringList& names = lists[static_cast<size_t>(list)].Names();
  // The index dates from the filling of the menu and the list may have become shorter since, so it
  // is checked again.
  if (index < 0 || index >= names.GetCount()) return;
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  // The command manager names the target document if it is a TCommandManager; otherwise the
  // shell's active document is taken.
  TDoc* doc = manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
  if (doc) InsertFile(*doc, names.Get(index), kDropFileDetectFormat);
}

// The underline kinds of the underline menu, in order.
constexpr int32_t kUnderlineMenuKinds[] = {0, 2, 1, 3, 6, 4, 20, 7, 23, 39, 55, 9, 25, 10, 26, 11, 27, 43};

// The underline kind in force: the target document's current one (0 without a document).
int32_t CurrentUnderlineKind() {
  // In Format Brush mode the brush's kind is the one in force (mixed: none of the kinds).
  if (CommandBarHost().FormatBrushMode()) return FormatBrush().CharFormat[caUnderline];
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  TDoc* doc = manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
  return doc ? doc->CurrentCharFormat[caUnderline] : 0;
}

}  // namespace

std::vector<int32_t> UnderlineMenuKinds() {
  return std::vector<int32_t>(std::begin(kUnderlineMenuKinds), std::end(kUnderlineMenuKinds));
}

// Pairs captions with picture indexes as far as the shorter list reaches. The tag is the command
// that inserts the picture, kInsertDateTimeFirst plus its index. Dates are split into two columns:
// of 7 items the first holds 3 and the second 4.
std::vector<TDropItem> DateTimeItems(const std::vector<std::string>& captions, const std::vector<int32_t>& indexes,
                                     int32_t defaultIndex, bool dates) {
  std::vector<TDropItem> items;
  const size_t half = captions.size() / 2;
  for (size_t i = 0; i < captions.size() && i < indexes.size(); ++i)
    items.push_back({captions[i], kInsertDateTimeFirst + indexes[i], indexes[i] == defaultIndex, true,
                     dates && half > 0 && i == half});
  return items;
}

void FillUnderlineMenu(TMenuItem& root) {
  root.Clear();
  // Read once per filling and captured by the drawing code, so check mark and pressed face agree
  // while the menu is open.
  const int32_t current = CurrentUnderlineKind();
  for (int32_t kind : kUnderlineMenuKinds) {
    auto* item = new TMenuItem(&root);
    item->Tag = kind;
    // The item draws itself; the line sample takes the place of a caption.
    item->SetCaption(" ");
    item->SetChecked(kind == current);
    item->OnMeasureItem = [](TMenuItem*, TCanvas& canvas, int32_t& height, int32_t& width) {
      width = ScaleForDpi(100);
      height = canvas.MeasureTextHeight("Ag") + ScaleForDpi(3);
    };
    item->OnAdvancedDrawItem = [kind, current](TMenuItem*, TCanvas& canvas, const TRect& rect, bool selected) {
      // The kind in force lies on a pressed face; the highlighted item on the highlight.
      const TColorRef back = selected ? gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)
                             : kind == current ? gdi::GetSysColor(gdi::COLOR_BTNFACE)
                                               : gdi::GetSysColor(gdi::COLOR_MENU);
      // The background has to come first, then the frame, then the sample, as each is painted over
      // the one before.
      canvas.Brush().ApplyColor(back);
      canvas.FillRectangle(rect);
      if (kind == current)
        DrawFrame3D(canvas, rect, gdi::GetSysColor(gdi::COLOR_BTNSHADOW), gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
      canvas.Brush().ApplyColor(selected ? gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT) : gdi::GetSysColor(gdi::COLOR_MENUTEXT));
      // The inset leaves the frame of the current kind uncovered.
      const TRect sample{rect.Left + 4, rect.Top + 1, rect.Right - 4, rect.Bottom - 1};
      DrawUnderlinePreview(canvas, sample, kind, true);
    };
    item->OnClick = [kind](TComponent*) {
      CommandManager().ExecuteCommandWithParam(kUnderlineCommand, TCommandParam::FromInt32(kind));
    };
    root.Add(item);
  }
}

namespace {
// The spellchecker's picture in the shared small-glyph strip.
constexpr int32_t kSpellcheckerGlyph = 17;
}  // namespace

void FillLanguageMenu(TMenuItem& root) {
  root.Clear();
  // The resource's items come first and the history is then inserted above them, with index i
  // keeping its order.
  LoadMenuItemsInto(&root, "LNGHIST");
  const std::vector<int32_t>& history = LangManager().History();
  for (size_t i = 0; i < history.size(); ++i) {
    auto* item = new TMenuItem(&root);
    item->SetCaption(LangManager().LanguageName(history[i]));
    // The language is stored negated, so it must be negated again wherever it is read from the
    // tag.
    item->Tag = -history[i];
    // Languages a spellchecker serves carry the small spellchecker glyph.
    if (Proofing().HasSpellchecker(history[i])) item->SetGlyphIndex(kSpellcheckerGlyph);
    item->OnClick = [](TComponent* sender) { SetLanguageItem(sender); };
    root.Insert(static_cast<int32_t>(i), item);
  }
  // Without a history a separator at the top would divide nothing.
  if (history.empty() && root.GetCount() > 0 && root.GetItem(0)->IsSeparator()) root.Delete(0);
}

void FillDateTimeMenu(TMenuItem& root, bool dates, uint32_t language) {
  TLangDateTimeFormatInfo& record = OptionsHolder().Data().DateTime.ForLanguage(language);
  const std::unique_ptr<TStringList> pictures =
      BuildDateTimePictureList(record, dates ? kPictureKindDates : kPictureKindTimes, false);
  std::vector<std::string> captions;
  std::vector<int32_t> indexes;
  // Taken once, so that the captions all show the same moment.
  const TDateTime now = CurrentDateTime();
  for (int32_t i = 0; pictures && i < pictures->GetCount(); ++i) {
    captions.push_back(FormatDateTimeWithPicture(pictures->Get(i), language, now));
    // The list keeps the picture's index as a number in its object pointer; it isn't an address
    // and must not be dereferenced.
    indexes.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(pictures->GetObject(i))));
  }
  const std::vector<TDropItem> items = DateTimeItems(captions, indexes, dates ? record.DefaultDate : record.DefaultTime, dates);
  // Leaves the menu untouched, so MenuPopup finds it without items and adds the disabled caption.
  if (items.empty()) return;
  FillDropMenu(root, items);
  for (int32_t i = 0; i < root.GetCount(); ++i) {
    const int32_t id = root.GetItem(i)->Tag;
    // The click runs the command in the tag and doesn't use the caption, which is only a preview
    // of the format.
    root.GetItem(i)->OnClick = [id](TComponent*) { CommandManager().ExecuteCommand(id); };
  }
}

namespace {
IToolbarDropServices* gDropServices = nullptr;
}

// Hands out a default object while no services are set, so callers needn't check for null.
IToolbarDropServices& ToolbarDropServices() {
  static IToolbarDropServices standIn;
  return gDropServices ? *gDropServices : standIn;
}

// Keeps the pointer without owning it, so the object has to outlive its use here. The previous one
// is returned for the caller to put back; null brings back the default object.
IToolbarDropServices* SetToolbarDropServices(IToolbarDropServices* services) {
  IToolbarDropServices* previous = gDropServices;
  gDropServices = services;
  return previous;
}

namespace {
// A counter and not a flag, so a palette opened while another is up doesn't clear the state when
// it closes.
int32_t gColorPaletteDepth = 0;
}  // namespace

bool ColorPaletteShown() { return gColorPaletteDepth > 0; }

// True only when a palette was shown; on false the caller can run the button's own command. The
// depth is lowered on an exception as well, as ColorPaletteShown would otherwise stay true for
// good.
bool OpenColorPalette(int32_t id, TCommandBarButton& button) {
  ++gColorPaletteDepth;
  bool shown = false;
  try {
    shown = ToolbarDropServices().ShowColorPalette(id, button);
  } catch (...) {
    --gColorPaletteDepth;
    throw;
  }
  --gColorPaletteDepth;
  if (!shown) return false;
  button.Invalidate();
  if (auto* bar = dynamic_cast<TCommandBar*>(button.Parent())) bar->CheckPopup();
  FocusActiveDocumentWindow();
  return true;
}

std::string DropMenuResource(int32_t id) {
  for (const TDropResource& r : kDropResources)
    if (r.Id == id) return r.Name;
  // The empty string tells MenuPopup that the command has no resource menu.
  return {};
}

TToolbarDropMenus::TToolbarDropMenus(TComponent& owner) {
  for (TPopupMenu** slot : {&General, &FormatBrush, &Columns, &QuickTable, &Underline, &Language}) {
    *slot = new TPopupMenu(&owner);
    TPopupMenu* menu = *slot;
    // The menu pointer is captured by value, so each handler keeps its own menu. It also captures
    // this, so the object must live as long as its menus can open.
    menu->OnPopup = [this, menu](TPopupMenu*) { MenuPopup(*menu); };
  }
}

// Five commands have a menu of their own. The others share General, whose content therefore
// depends on the button that opened it.
TPopupMenu* TToolbarDropMenus::MenuFor(int32_t id) const {
  switch (id) {
    case 702: return FormatBrush;
    case 15600: return Columns;
    case 15900: return QuickTable;
    case 12160: return Underline;
    case 12440: return Language;
    default: return General;
  }
}

void TToolbarDropMenus::MenuPopup(TPopupMenu& menu) {
  TComponent* opener = menu.PopupComponent;
  if (dynamic_cast<TCommandBarButton*>(opener)) PlayEventSound(kToolbarMenuSound);
  OpenerId = opener ? opener->Tag : 0;
  TMenuItem& general = *General->Items();
  // General is emptied whichever menu opens, so nothing from its last opener remains. Filling it
  // again happens further down, on the path for General alone.
  general.Clear();
  TMenuItem& root = *menu.Items();
  auto* manager = dynamic_cast<TCommandManager*>(&CommandManager());
  if (&menu == Underline) {
    FillUnderlineMenu(root);
    return;
  }
  if (&menu == Language) {
    FillLanguageMenu(root);
    // Binding and updating need the concrete TCommandManager; with another implementation the menu
    // is still filled but left unbound.
    if (manager) {
      manager->BindMenu(Language);
      manager->UpdateMenu(Language);
    }
    return;
  }
  if (&menu == QuickTable) {
    // The room: the larger of the space below the opener and above it.
    const TRect work = GetMainMonitorWorkArea();
    int32_t room = work.Height();
    if (auto* control = dynamic_cast<TControl*>(opener); control && control->Parent() &&
                                                          control->Parent()->HandleAllocated()) {
      const TPoint top = control->Parent()->ClientToScreen({control->Left(), control->Top()});
      // In a work area from 0 to 1040, an opener at 700 with height 24 has 316 below and 700
      // above, so the room is 700.
      room = std::max(work.Bottom - (top.Y + control->Height()), top.Y - work.Top);
    }
    const std::string library = InsertCommandServices().ClipLibraryFolder();
    // Adds a slash only where the library path lacks one. Without a library the folder stays empty
    // and doesn't become "/Tables".
    const std::string folder =
        library.empty() ? std::string() : library + (library.back() == '/' ? "" : "/") + "Tables";
    FillQuickTableMenu(root, QuickTables, folder, work.Width(), work.Height(), room);
    return;
  }
  if (&menu == Columns) {
    FillColumnsMenu(root);
    return;
  }
  if (&menu != General) {
    // The Format Brush menu: the format palette's items when it is there.
    root.Clear();
    // When the services supply nothing, the empty list leaves the disabled "(Empty)" item.
    if (!ToolbarDropServices().FillFormatBrushMenu(root)) FillDropMenu(root, {});
    return;
  }
  if (OpenerId >= 9320 && OpenerId <= 9322) {
    // The gallery's lists, fitted into columns in the larger room beside the opener.
    const TRect work = GetMainMonitorWorkArea();
    int32_t room = work.Height();
    if (auto* control = dynamic_cast<TControl*>(opener); control && control->Parent() &&
                                                          control->Parent()->HandleAllocated()) {
      const TPoint top = control->Parent()->ClientToScreen({control->Left(), control->Top()});
      room = std::max(work.Bottom - (top.Y + control->Height()), top.Y - work.Top);
    }
    // The services are asked first, and FillListGalleryMenu runs only if they decline. If that
    // fails too, the disabled item is shown.
    if (!ToolbarDropServices().FillListGallery(OpenerId, general) && !FillListGalleryMenu(OpenerId, general, room))
      FillDropMenu(general, {});
    return;
  }
  const std::string resource = DropMenuResource(OpenerId);
  bool fromResource = false;
  if (OpenerId == 3960) {
    // The conversions between the installed keyboard layouts.
    if (TLayoutManager* layouts = LayoutManager()) {
      // Brings the layouts up to date before names and current index are read, as the tags refer
      // to positions in this list.
      layouts->Refresh();
      std::vector<std::string> names;
      for (int32_t i = 0; i < layouts->Count(); ++i) names.push_back(layouts->Layout(i).LanguageName);
      FillDropMenu(general, KeyboardLayoutItems(names, layouts->CurrentIndex()));
      if (names.size() < 2) general.Clear();
      for (int32_t i = 0; i < general.GetCount(); ++i) {
        TMenuItem* item = general.GetItem(i);
        if (item->IsSeparator()) continue;
        const int32_t tag = item->Tag;
        item->OnClick = [tag](TComponent*) {
          TCommandParam param = TCommandParam::FromInt32(lrGiven);
          // The source layout goes first, then the target; tag 258 gives 1 and 2.
          param.AppendInt32(tag / 256);
          param.AppendInt32(tag % 256);
          CommandManager().ExecuteCommandWithParam(204000, param);
        };
      }
    }
  } else if (OpenerId == 3540 || OpenerId == 3560) {
    TDoc* doc = manager ? manager->GetTargetDoc() : CommandShell().ActiveDoc();
    // 3540 asks for dates and 3560 for times. The language at the caret selects the formats, with
    // 0x409, US English, when there is no document.
    FillDateTimeMenu(general, OpenerId == 3540, doc ? static_cast<uint32_t>(LanguageAtCaret(*doc)) : 0x409u);
  } else if (OpenerId == 3620) {
    const auto& lists = OptionsHolder().Data().RecentLists;
    const bool any = static_cast<size_t>(flInsertDocFiles) < lists.size() &&
                     lists[static_cast<size_t>(flInsertDocFiles)].Names().GetCount() > 0;
    // The resource is loaded only if there are files to put above its items. Otherwise the menu
    // stays empty and gets "(No history)" at the end.
    if (any) {
      LoadMenuItemsInto(&general, resource);
      InsertRecentDropFiles(general, flInsertDocFiles, [](int32_t index) { InsertRecentDropFile(flInsertDocFiles, index); });
      fromResource = true;
    }
  } else if (!resource.empty()) {
    LoadMenuItemsInto(&general, resource);
    fromResource = true;
    if (OpenerId == 120 && manager) {
      const int32_t at = DropItemIndexOfTag(general, 1300);
      // Inserting at the found index puts the documents above the item tagged 1300; if the
      // resource has no such item, they are left out.
      if (at >= 0) manager->InsertRecentDocumentsAt(&general, at);
    } else if (OpenerId == 1260 && manager) {
      const int32_t at = DropItemIndexOfTag(general, 1250);
      if (at >= 0) manager->InsertFavoritesAt(&general, at);
      TCommandManager::RemoveRedundantSeparators(&general);
    } else if (OpenerId == 3600) {
      InsertRecentDropFiles(general, flInsertPictureFiles,
                            [](int32_t index) { InsertRecentDropFile(flInsertPictureFiles, index); });
    } else if (OpenerId == 3360) {
      if (TClipboardManager* clipboard = ClipboardManager(); clipboard && !clipboard->History().empty()) {
        std::vector<std::string> texts;
        for (const auto& item : clipboard->History()) texts.push_back(WideToUtf8(item->Caption()));
        // Called without options, so the result starts with a separator that divides the history
        // from the resource's items above.
        std::vector<TDropItem> extra = PasteItems({}, texts);
        for (size_t i = 0; i < extra.size(); ++i) {
          auto* item = new TMenuItem(&general);
          item->SetCaption(extra[i].Caption);
          // History entries get a click handler and leave their tag unset, because their index is
          // no command id. The separators and the clearing item keep their tag instead.
          if (extra[i].Caption != "-" && extra[i].Tag != 355) {
            const int32_t index = extra[i].Tag;
            item->OnClick = [index](TComponent*) {
              // The clipboard manager is fetched again at the click and not kept from the filling,
              // so one that is gone by then does no harm.
              if (TClipboardManager* c = ClipboardManager()) c->PasteHistoryItem(index);
            };
          } else {
            item->Tag = extra[i].Tag;
          }
          general.Add(item);
        }
      }
    }
  }
  // Catches the branches that added nothing, such as a command without a resource, so the
  // drop-down still shows one disabled line.
  if (general.GetCount() == 0) FillDropMenu(general, {{EmptyMenuCaption(OpenerId), 0, false, false, false}});
  // Only resource items are bound to commands; the items built above bring their own click
  // handlers.
  if (fromResource && manager) {
    manager->BindMenu(General);
    manager->UpdateMenu(General);
  }
}

void AssignDropMenus(TCommandBar& bar) {
  AttachComboHandlers(bar);
  if (!gDropMenus) return;
  for (int32_t i = 0; i < bar.GetControlCount(); ++i) {
    auto* button = dynamic_cast<TCommandBarButton*>(bar.GetControl(i));
    if (!button) continue;
    const int32_t id = button->Tag;
    // The colour commands open the colour palette, not a menu.
    const bool palette = id == 704 || id == 705 || id == 12150 || id == 16180;
    // A menu goes to the drop-down part of a split button, or to a menu button that has no such
    // part. The main half of a split button keeps its plain click.
    if (!palette && (button->IsDropDownPart || (IsMenuButtonCommand(id) && !button->HasDropDown)))
      button->DropDownMenu = gDropMenus->MenuFor(id);
    if (palette && button->IsDropDownPart) {
      // The drop-down part opens the colour palette; without one it runs its command.
      auto click = button->OnClick;
      button->OnClick = [id, click](TControl* sender) {
        auto* part = dynamic_cast<TCommandBarButton*>(sender);
        if (part && OpenColorPalette(id, *part)) return;
        if (click) click(sender);
      };
    }
  }
  // A pop-up bar holds further controls of the same toolbar, which need the same treatment.
  if (bar.PopupBar) AssignDropMenus(*bar.PopupBar);
}

TToolbarDropMenus* ToolbarDropMenus() { return gDropMenus; }

// A second call changes nothing, and the menus stay with the first owner.
void CreateToolbarMenus(TComponent& owner) {
  if (!gDropMenus) gDropMenus = new TToolbarDropMenus(owner);
}

// Resetting the pointer lets CreateToolbarMenus build the menus anew and makes a second call
// harmless.
void FreeToolbarMenus() {
  delete gDropMenus;
  gDropMenus = nullptr;
}

void FocusActiveDocumentWindow() {
  if (TDoc* doc = CommandShell().ActiveDoc()) FormatCommandServices().FocusDocumentWindow(*doc);
}

// Runs for a choice from the list and, through ToolbarComboKeyPress, for Enter. The cases leave
// with break and not return, so the focus goes back to the document and the interface is refreshed
// even after a refused number.
void ToolbarComboClick(TComboBox& combo, int32_t id) {
  ICommandManager& manager = CommandManager();
  const std::string text = combo.GetCaption();
  switch (id) {
    case kZoomCombo: {
      const TComboValue v = ReadZoomText(text);
      if (!v.Ok) {
        ShowMessageBox(v.Warning, mkWarning, kButtonsOK);
        break;
      }
      TCommandParam param = TCommandParam::FromInt32(v.Value & 0xFFFF);
      manager.ExecuteCommandWithParam(id, param);
      break;
    }
    case kStyleCombo:
      // The entry is ignored while the host reports changed styles.
      if (!CommandBarHost().StylesChanged()) manager.ExecuteCommandWithParam(id, TCommandParam::FromText(text));
      break;
    case kFontCombo:
      manager.ExecuteCommandWithParam(id, TCommandParam::FromText(text));
      break;
    case kFontSizeCombo: {
      if (text.empty()) {
        // An empty size has a meaning only in Format Brush mode. It is sent as the lowest 32-bit
        // number, which no typed size can produce, as those lie between 2 and 2000 half points.
        if (CommandBarHost().FormatBrushMode())
          manager.ExecuteCommandWithParam(id, TCommandParam::FromInt32(static_cast<int32_t>(0x80000000)));
        break;
      }
      const TComboValue v = ReadFontSizeText(text);
      if (!v.Ok) {
        ShowMessageBox(v.Warning, mkWarning, kButtonsOK);
        break;
      }
      // The command receives half points, so a typed 10.5 arrives as 21.
      manager.ExecuteCommandWithParam(id, TCommandParam::FromInt32(v.Value));
      break;
    }
    default:
      // Other combos send the chosen line's index; with nothing chosen no command runs.
      if (combo.GetItemIndex() >= 0) manager.ExecuteCommandWithParam(id, TCommandParam::FromInt32(combo.GetItemIndex()));
      break;
  }
  FocusActiveDocumentWindow();
  CommandShell().InvalidateUI();
}

void ToolbarComboKeyPress(TComboBox& combo, int32_t id, char& key) {
  // Enter applies the text, while Escape (27) only returns to the document. Clearing the key marks
  // it as used, so that the combo box doesn't handle it as well.
  if (key == '\r') {
    ToolbarComboClick(combo, id);
    key = 0;
  } else if (key == 27) {
    FocusActiveDocumentWindow();
    key = 0;
  }
}

}  // namespace qv
