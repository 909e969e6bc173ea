// Menus tied to the command manager: binding (click handler, caption with the hot key),
// updating from the commands' availability and state, unique accelerators of the top-level
// items, and the three blocks the main menu generates at run time (favourites, recent
// documents, open documents).
#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <utility>

#include "document/content/FieldUpdate.h"
#include "document/editing/Operations.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Languages.h"
#include "document/model/Lists.h"
#include "document/model/Proofing.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ResConst.h"
#include "foundation/ShellLinks.h"
#include "foundation/StringLists.h"
#include "foundation/UiHelpers.h"
#include "framework/Menus.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/HotKeyManager.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

constexpr int32_t kFavouritesMarker = 1250, kFavouritesEnd = 1251;
constexpr int32_t kRecentMarker = 1300, kRecentEnd = 1301;
constexpr int32_t kWindowsMarker = 90300, kWindowsEnd = 90301;
constexpr int32_t kFolderTag = 1;
constexpr int32_t kFirstWindowItem = 90105, kLastWindowItem = 90113, kOtherWindows = 90100;
constexpr int32_t kOpenSound = 2020;

// The note items whose caption follows the number of selected notes of their kind.
constexpr const char* kNoSpellcheckerCaption = "< no spellchecker for %s >";

// The fields of the selection in document order (plain fields, not bookmarks or notes); the
// innermost field at the caret when nothing is selected.
std::vector<TField*> SelectionFieldsForMenu(TDoc& doc) {
  std::vector<TField*> fields;
  UpdateFieldIndex(doc);
  if (!doc.HasSelection()) {
    if (TField* f = FindInnermostField(doc, doc.Caret, nullptr, TFieldCodeSet{}, kAnyField, etField)) fields.push_back(f);
    return fields;
  }
  TList list;
  CollectFieldsInFragment(doc, *doc.Selection, etField, list, kAnyField);
  for (int32_t i = 0; i < list.Count(); ++i) fields.push_back(static_cast<TField*>(list.Get(i)));
  return fields;
}

// What the Field item of the context menu calls a field: its display name, with the style
// of a STYLEREF field or the bookmark of a PAGEREF field.
std::string FieldMenuName(TDoc& doc, const TField& field) {
  std::string name = WideToSystem(FieldDisplayName(field));
  if (field.FieldCode == kFieldStyleRef) {
    name = FormatText("%s - \"%s\"", {name, StyleRefStyleName(doc, field)});
  } else if (field.FieldCode == kFieldPageRef) {
    bool hyperlink = false, relative = false;
    std::u16string bookmark;
    ParsePageRefInstruction(field.Instruction, hyperlink, relative, bookmark);
    name = FormatText("%s - \"%s\"", {name, WideToSystem(bookmark)});
  }
  return EscapeMenuCaption(name);
}

struct TNoteCaption {
  int32_t Tag;
  bool Endnotes;
  const char* One;
  const char* Several;
};
constexpr TNoteCaption kNoteCaptions[] = {
    {5057, true, "&Convert To Footnote", "&Convert To Footnotes"},
    {5064, true, "&Delete Endnote", "&Delete Endnotes"},
    {5081, true, "&Select Endnote Reference", "&Select Endnote References"},
    {5086, true, "Selec&t Endnote", "Selec&t Endnotes"},
    {5058, false, "&Convert To Endnote", "&Convert To Endnotes"},
    {5063, false, "&Delete Footnote", "&Delete Footnotes"},
    {5080, false, "&Select Footnote Reference", "&Select Footnote References"},
    {5085, false, "Se&lect Footnote", "Se&lect Footnotes"},
};
const TNoteCaption* NoteCaptionOf(int32_t tag) {
  for (const TNoteCaption& c : kNoteCaptions)
    if (c.Tag == tag) return &c;
  return nullptr;
}

bool IsBlockMarker(int32_t tag) {
  return tag == kFavouritesMarker || tag == kFavouritesEnd || tag == kRecentMarker ||
         tag == kRecentEnd || tag == kWindowsMarker || tag == kWindowsEnd;
}

// Children before their parent, each child list from its last item to its first.
void VisitBackwards(TMenuItem* item, const std::function<void(TMenuItem*)>& fn) {
  for (int32_t i = item->GetCount() - 1; i >= 0; --i) {
    TMenuItem* child = item->GetItem(i);
    VisitBackwards(child, fn);
    fn(child);
  }
}

// Children before their parent, each child list in order.
void VisitForwards(TMenuItem* item, const std::function<void(TMenuItem*)>& fn) {
  for (int32_t i = 0; i < item->GetCount(); ++i) {
    TMenuItem* child = item->GetItem(i);
    VisitForwards(child, fn);
    fn(child);
  }
}

// Tags whose item is checked while the command's state is on.
bool ChecksByState(int32_t tag) {
  static constexpr std::pair<int32_t, int32_t> kRanges[] = {
      {290, 291},   {700, 706},   {825, 825},   {828, 828},   {875, 875},   {3485, 3486},
      {4534, 4535}, {5315, 5316}, {6000, 6000}, {6020, 6020}, {6070, 6072}, {6075, 6079},
      {6120, 6125}, {6131, 6131}, {6170, 6190}, {6470, 6495}, {6500, 6500}, {6505, 6506},
      {6510, 6510}, {6520, 6528}, {6560, 6564}, {7000, 7000}, {7200, 7200}, {7300, 7300},
      {7340, 7340}, {8100, 8102}, {8110, 8110}, {9320, 9322}, {16100, 16100}};
  for (const auto& [first, last] : kRanges)
    if (tag >= first && tag <= last) return true;
  return false;
}

uint8_t UpperByte(char c) {
  return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
}

// The accelerator: the character after the first "&" not followed by another "&"
// (0 when none).
uint8_t AcceleratorOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return UpperByte(caption[i + 1]);
  }
  return 0;
}

// The item's children: the new item with caption and tag, click handler as given.
TMenuItem* NewItem(TMenuItem* parent, const std::string& caption, int32_t tag, TMenuClickEvent click) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  item->Tag = tag;
  item->OnClick = std::move(click);
  return item;
}

}  // namespace

// ---- Binding and updating -----------------------------------------------------------------

namespace {

// The caption with the command's key after a tab. A key the keyboard layout names (the
// layout is compiled for it, a good part of the start) is named when the item first shows.
void SetKeyedCaption(TMenuItem* item, int32_t tag, const std::string& caption, bool mayWait) {
  if ((mayWait || item->ShortCutPending) && HotKeys().MenuKeyNeedsLayout(tag)) {
    item->ShortCutPending = true;
    item->SetCaption(caption);
    return;
  }
  item->ShortCutPending = false;
  item->SetCaption(HotKeys().MenuCaptionWithKey(tag, caption));
}

std::string CaptionWithoutKey(const TMenuItem* item) {
  std::string caption = item->Caption();
  const size_t tab = caption.find('\t');
  if (tab != std::string::npos) caption.resize(tab);
  return caption;
}

// Before items show: the key names put off at binding.
void NamePendingKeys(TMenuItem* parent) {
  for (int32_t i = 0; i < parent->GetCount(); ++i) {
    TMenuItem* item = parent->GetItem(i);
    if (!std::exchange(item->ShortCutPending, false)) continue;
    SetKeyedCaption(item, item->Tag, CaptionWithoutKey(item), false);
  }
}

}  // namespace

void TCommandManager::BindMenu(TMenu* menu) {
  if (!menu || !menu->Items()) return;
  SetMenuShowHook(&NamePendingKeys);
  VisitBackwards(menu->Items(), [this](TMenuItem* item) {
    const int32_t tag = item->Tag;
    if (tag == 0) return;
    if (!item->OnClick) item->OnClick = [this](TComponent* sender) { MenuItemClick(sender); };
    const std::string caption = CaptionWithoutKey(item);
    if (tag < kFirstWindowItem || tag > kLastWindowItem) {
      SetKeyedCaption(item, tag, caption, true);
    } else {
      item->SetCaption(caption);
    }
  });
}

void TCommandManager::UpdateMenu(TMenu* menu) {
  if (!menu || !menu->Items()) return;
  const bool isMain = menu == mainMenu_;
  TMainForm* form = GetMainForm();
  VisitForwards(menu->Items(), [&](TMenuItem* item) {
    const int32_t tag = item->Tag;
    if (tag == 0) return;
    const bool enabled = IsCommandEnabled(tag);
    item->SetEnabled(enabled);
    auto keyed = [&](const std::string& caption) { SetKeyedCaption(item, tag, caption, false); };
    if (ChecksByState(tag)) {
      item->SetChecked(GetCommandState(tag) == csOn);
    } else if (tag == 6060 || tag == 6065 || tag == 6080 || tag == 6081 || tag == 6100 || tag == 6140) {
      item->SetChecked(isMain && GetCommandState(tag) == csOn);
    } else if (IsBlockMarker(tag)) {
      item->SetVisible(false);
    } else if (tag == 646 || tag == 150333) {
      item->SetVisible(Options().View.DocBarAlign == 0);
    } else if (tag == 660) {
      item->SetCaption(PortableMode() ? "Install to PC..." : "Install to Removable Drive...");
    } else if (tag == 880 || tag == 150330) {
      item->SetVisible(IsCommandEnabled(880));
    } else if (tag == 3360) {
      SetKeyedCaption(item, 3360, ClipboardCommandCaption(GetPasteCommand()), false);
    } else if (tag >= 3381 && tag <= 3384) {
      item->SetVisible(enabled);
      item->SetDefault(enabled && tag == GetPasteCommand());
    } else if (tag == 3720) {
      item->SetChecked(form ? form->InsertMode() : true);
    } else if (tag == 3840 || tag == 3860) {
      std::string caption = tag == 3840 ? "&Undo" : "&Redo";
      TDoc* doc = GetTargetDoc();
      if (enabled && doc) {
        const int32_t index = tag == 3840 ? doc->UndoIndex : doc->UndoIndex + 1;
        if (index >= 0 && index < doc->UndoHistory.Count())
          if (const auto* operation = doc->UndoHistory.GetAs<TOperation>(index))
            caption += " " + EscapeMenuCaption(OperationCaption(operation->CaptionIndex));
      }
      keyed(caption);
    } else if (tag == 5075 || tag == 5076) {
      TDoc* doc = GetTargetDoc();
      const int32_t story = tag == 5075 ? stFootnotes : stEndnotes;
      const bool inNotes = doc && doc->StoryOfParagraph(doc->Caret.Par) == story;
      const std::string kind = tag == 5075 ? "Footnote" : "Endnote";
      item->SetCaption(inNotes ? "&Go To " + kind + " Reference" : "&Go To " + kind);
    } else if (tag == 9240 || tag == 9243 || tag == 9246) {
      TDoc* doc = GetTargetDoc();
      const int32_t before = doc ? doc->CurrentParFormat[paSpaceBefore] : 0;
      const int32_t after = doc ? doc->CurrentParFormat[paSpaceAfter] : 0;
      if (tag == 9240) {
        keyed(before == 240 ? "Remove Spacing &Before" : "Add Spacing &Before");
      } else if (tag == 9243) {
        keyed(after == 240 ? "Remove Spacing &After" : "Add Spacing &After");
      } else {
        item->SetVisible(before == after || (before != 240 && after != 240));
        if (item->Visible())
          keyed(before == 240 && after == 240 ? "Remove &Spacing Before && After" : "Add &Spacing Before && After");
      }
    } else if (tag >= 12600 && tag <= 12602) {
      item->SetVisible(!LangManager().History().empty());
    } else if (tag == 15000) {
      TDoc* doc = GetTargetDoc();
      item->SetDefault(!isMain && enabled && doc && IsObjectSelected(*doc));
    } else if (tag == 5200) {
      item->SetDefault(true);
    } else if (tag == 6400) {
      item->SetCaption(GetCommandState(6400) == csOn ? "&Hide" : "&Show");
    } else if (tag >= 15050 && tag <= 15057) {
      item->SetVisible(enabled);
    } else if (tag >= 16120 && tag <= 16128) {
      if (tag == 16121 || tag == 16122) item->SetBreak(mbBreak);
      item->SetCaption("");
      int32_t vertical = -1, horizontal = -1;
      if (enabled) GetCellAlignmentState(vertical, horizontal);
      item->SetChecked(enabled && (tag - 16120) / 3 == vertical && (tag - 16120) % 3 == horizontal);
    } else if (tag == 16150) {
      static constexpr const char* kDeleteCaptions[] = {"Delete Cells...", "Delete Columns", "Delete Rows",
                                                        "Delete Table"};
      TDoc* doc = GetTargetDoc();
      const uint8_t kind = doc ? GetTableSelectionKind(*doc) : 0;
      item->SetCaption(kDeleteCaptions[kind <= 3 ? kind : 0]);
    } else if (tag == 90400) {
      ICommandShell& shell = CommandShell();
      std::vector<TDoc*> docs = shell.Documents();
      std::string caption = "View Side by Side With ...";
      if (shell.SideBySide()) {
        caption = "Close Side by Side";
      } else if (docs.size() == 2) {
        TDoc* other = docs[0] == GetTargetDoc() ? docs[1] : docs[0];
        if (other) caption = "View Side by Side With \"" + EscapeMenuCaption(ExtractFileNamePart(other->FileName)) + "\"";
      }
      keyed(caption);
    } else if (tag >= 1000 && tag <= 1099) {
      item->SetDefault(!isMain && tag == 1000 + Options().General.DefDocTemplates.DefDocFmt);
    } else if (tag == 4510 || tag == 4511) {
      if (TDoc* doc = GetTargetDoc()) {
        UpdateFieldIndex(*doc);
        item->SetVisible(doc->BookmarkNames.GetCount() > 0);
      }
    } else if (NoteCaptionOf(tag)) {
      // The selection's notes were collected by the availability test of this item.
      const TNoteCaption& captions = *NoteCaptionOf(tag);
      TDoc* doc = GetTargetDoc();
      const int32_t count = !doc ? 0 : captions.Endnotes ? doc->SelEndnotes.Count() : doc->SelFootnotes.Count();
      item->SetCaption(count > 1 ? captions.Several : captions.One);
    } else if (tag >= 15650 && tag <= 15653) {
      TDoc* doc = GetTargetDoc();
      const TSection* section = doc && enabled ? doc->Par(doc->Caret.Par)->SectionBreak() : nullptr;
      item->SetChecked(section && section->Format.BreakKind == tag - 15650);
    } else if (tag == 150200 || tag == 150201) {
      TDoc* doc = GetTargetDoc();
      const int32_t count = doc ? ObjectsInSelection(*doc, nullptr, nullptr, tag == 150200 ? okObjects : okRules) : 0;
      if (tag == 150200)
        item->SetCaption(count == 1 ? "Pic&ture" : FormatText("Pic&tures (%d)", {count}));
      else
        item->SetCaption(count == 1 ? "Horizon&tal Line" : FormatText("Horizon&tal Lines (%d)", {count}));
    } else if (tag == 150210 || tag == 150211) {
      TDoc* doc = GetTargetDoc();
      const int32_t handle = doc ? doc->CurrentParFormat[paList] : 0;
      const TAutoList* list =
          handle != 0 && handle != kMixed ? HandleTo<TAutoList>(static_cast<uint32_t>(handle)) : nullptr;
      const bool outline = list && (list->Simple & 0x7F) == 0;
      const char* kind = tag == 150210 ? "Bulleted" : "Numbered";
      item->SetCaption(std::string(kind) + (outline ? " Outline &List" : " &List"));
    } else if (tag == 150222 || tag == 150224 || tag == 150225 || tag == 150226) {
      TDoc* doc = GetTargetDoc();
      const int32_t links = doc ? doc->SelHyperlinks.Count() : 0;
      const int32_t footnotes = doc ? doc->SelFootnotes.Count() : 0;
      const int32_t endnotes = doc ? doc->SelEndnotes.Count() : 0;
      if (tag == 150222)
        item->SetCaption(links == 1 ? "&Hyperlink" : FormatText("&Hyperlinks (%d)", {links}));
      else if (tag == 150224)
        item->SetCaption(footnotes == 1 ? "&Footnote" : FormatText("&Footnotes (%d)", {footnotes}));
      else if (tag == 150225)
        item->SetCaption(endnotes == 1 ? "&Endnote" : FormatText("&Endnotes (%d)", {endnotes}));
      else
        item->SetCaption(FormatText("&Footnotes (%d) && Endnotes (%d)", {footnotes, endnotes}));
    } else if (tag == 349 || tag == 350 || tag == 150315 || tag == 150320) {
      // The recently inserted pictures.
      const auto& lists = OptionsHolder().Data().RecentLists;
      item->SetVisible(lists.size() > flInsertPictureFiles && lists[flInsertPictureFiles].Names().GetCount() > 0);
    } else if (tag == 811) {
      TDoc* doc = GetTargetDoc();
      const int32_t language = doc ? doc->CurrentCharFormat[caLanguage] : kMixed;
      item->SetCaption(FormatText(kNoSpellcheckerCaption, {EscapeMenuCaption(LangManager().LanguageName(language))}));
    } else if (tag == 814) {
      TDoc* doc = GetTargetDoc();
      item->SetVisible(doc && Proofing().HasIgnoredWords(doc->CurrentCharFormat[caLanguage]));
    } else if (tag == 4900 || tag == 4930) {
      TDoc* doc = GetTargetDoc();
      const std::vector<TField*> fields = doc ? SelectionFieldsForMenu(*doc) : std::vector<TField*>{};
      const int32_t code = fields.empty() ? -1 : fields.front()->FieldCode;
      if (tag == 4900) {
        item->SetVisible(code >= 0 && code < 96 && EvaluatedFieldCodes().test(static_cast<size_t>(code)));
      } else {
        item->SetVisible(std::any_of(InsertableFields.begin(), InsertableFields.end(),
                                     [code](const TInsertableFieldInfo& info) { return info.FieldCode == code; }));
      }
    } else if (tag == 150220) {
      TDoc* doc = GetTargetDoc();
      const std::vector<TField*> fields = doc ? SelectionFieldsForMenu(*doc) : std::vector<TField*>{};
      if (fields.size() == 1)
        item->SetCaption(FormatText("&Field (%s)", {FieldMenuName(*doc, *fields.front())}));
      else if (fields.size() > 1)
        item->SetCaption(FormatText("&Fields (%s) (%d)", {EscapeMenuCaption(WideToSystem(FieldDisplayName(*fields.front()))),
                                                          static_cast<int32_t>(fields.size())}));
    } else if (tag == 150205) {
      item->SetVisible(IsCommandEnabled(15050));
    } else if (tag == 150310 || tag == 150311) {
      item->SetVisible(IsCommandEnabled(15650));
    }
  });
  MakeTopLevelAcceleratorsUnique(menu->Items());
}

void TCommandManager::MakeTopLevelAcceleratorsUnique(TMenuItem* root) {
  if (!root) return;
  for (int32_t index = root->GetCount() - 1; index >= 1; --index) {
    TMenuItem* item = root->GetItem(index);
    std::set<uint8_t> taken;
    for (int32_t i = 0; i < root->GetCount(); ++i)
      if (i != index)
        if (const uint8_t letter = AcceleratorOf(root->GetItem(i)->Caption())) taken.insert(letter);
    const std::string& caption = item->Caption();
    const uint8_t own = AcceleratorOf(caption);
    if (own == 0 || !taken.count(own)) continue;
    // Every single "&" goes; a "&&" pair stays.
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == '&') {
        if (i + 1 < caption.size() && caption[i + 1] == '&') {
          plain += "&&";
          ++i;
        }
        continue;
      }
      plain += caption[i];
    }
    std::string result;
    bool placed = false;
    for (size_t i = 0; i < plain.size(); ++i) {
      const char c = plain[i];
      if (c == '\t') {
        result.append(plain, i, std::string::npos);
        break;
      }
      if (c == '&' && i + 1 < plain.size() && plain[i + 1] == '&') {
        result += "&&";
        ++i;
        continue;
      }
      if (!placed && std::isalnum(static_cast<unsigned char>(c)) && !taken.count(UpperByte(c))) {
        result += '&';
        placed = true;
      }
      result += c;
    }
    item->SetCaption(result);
  }
}

void TCommandManager::MenuItemClick(TComponent* sender) {
  if (!sender) return;
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const bool fromPopup = item && dynamic_cast<TPopupMenu*>(GetParentMenu(item)) != nullptr;
  if (fromPopup) flags_ |= cmfFromPopupMenu;
  struct TClear {
    uint32_t& Flags;
    bool On;
    ~TClear() {
      if (On) Flags &= ~cmfFromPopupMenu;
    }
  } clear{flags_, fromPopup};
  ExecuteCommand(sender->Tag);
}

void TCommandManager::RemoveRedundantSeparators(TMenuItem* item) {
  if (!item) return;
  auto isMarker = [](TMenuItem* child) { return IsBlockMarker(child->Tag); };
  for (int32_t i = item->GetCount() - 1; i >= 0; --i) {
    TMenuItem* child = item->GetItem(i);
    if (!child || !child->IsSeparator()) continue;
    bool onlyMarkersBefore = true, onlyMarkersAfter = true;
    TMenuItem* previous = nullptr;
    for (int32_t j = i - 1; j >= 0; --j) {
      TMenuItem* other = item->GetItem(j);
      if (isMarker(other)) continue;
      onlyMarkersBefore = false;
      if (!previous) previous = other;
    }
    for (int32_t j = i + 1; j < item->GetCount(); ++j)
      if (!isMarker(item->GetItem(j))) onlyMarkersAfter = false;
    if (onlyMarkersBefore || onlyMarkersAfter || (previous && previous->IsSeparator())) delete child;
  }
}

// ---- Generated blocks ------------------------------------------------------------------------

namespace {

// Searches the main menu (children first) for the block's marker among an item's children,
// from the last child; frees the old block up to its end marker and inserts the new one.
template <class Insert>
void RebuildBlock(TMenu* menu, int32_t marker, int32_t endMarker, Insert insert) {
  if (!menu || !menu->Items()) return;
  bool done = false;
  std::function<void(TMenuItem*)> search = [&](TMenuItem* item) {
    for (int32_t i = 0; i < item->GetCount() && !done; ++i) search(item->GetItem(i));
    if (done) return;
    int32_t end = -1;
    for (int32_t i = item->GetCount() - 1; i >= 0; --i) {
      const int32_t tag = item->GetItem(i)->Tag;
      if (tag == endMarker) end = i;
      if (tag != marker) continue;
      if (end > i)
        for (int32_t k = end; k > i; --k) delete item->GetItem(k);
      insert(item, i + 1);
      done = true;
      return;
    }
  };
  search(menu->Items());
}

}  // namespace

void TCommandManager::UpdateFavoritesMenu() {
  if (!(flags_ & cmfFavouritesChanged)) return;
  RebuildBlock(mainMenu_, kFavouritesMarker, kFavouritesEnd, [this](TMenuItem* item, int32_t index) {
    InsertFavoritesAt(item, index);
    RemoveRedundantSeparators(item);
  });
  flags_ &= ~cmfFavouritesChanged;
}

void TCommandManager::UpdateRecentDocumentsMenu() {
  if (!(flags_ & cmfRecentListChanged)) return;
  if (CommandShell().DispatcherExists())
    RebuildBlock(mainMenu_, kRecentMarker, kRecentEnd,
                 [this](TMenuItem* item, int32_t index) { InsertRecentDocumentsAt(item, index); });
  flags_ &= ~cmfRecentListChanged;
}

void TCommandManager::UpdateWindowMenu() {
  if (!(flags_ & cmfOpenDocumentsChanged)) return;
  RebuildBlock(mainMenu_, kWindowsMarker, kWindowsEnd,
               [this](TMenuItem* item, int32_t index) { InsertWindowListAt(item, index); });
  flags_ &= ~cmfOpenDocumentsChanged;
}

void TCommandManager::InsertFavoritesAt(TMenuItem* item, int32_t index) {
  if (!item) return;
  const std::string folder = CommandShell().FavouritesFolder();
  favourites_.Clear();
  if (!folder.empty()) FindFilesInto(folder, "*.lnk", favourites_, false);
  if (favourites_.GetCount() == 0) return;
  TMenuItem root(nullptr);
  for (int32_t entry = 0; entry < favourites_.GetCount(); ++entry) {
    const std::string path = favourites_.Strings(entry);
    std::string relative = path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = relative.find_first_of("/\\", start)) != std::string::npos; start = slash + 1)
      parts.push_back(relative.substr(start, slash - start));
    const std::string last = relative.substr(start);
    TMenuItem* current = &root;
    for (const std::string& part : parts) {
      const std::string caption = EscapeMenuCaption(part);
      TMenuItem* found = nullptr;
      for (int32_t i = current->GetCount() - 1; i >= 0 && !found; --i)
        if (current->GetItem(i)->Caption() == caption && current->GetItem(i)->Tag == kFolderTag)
          found = current->GetItem(i);
      if (!found) {
        found = NewItem(item, caption, kFolderTag, nullptr);
        current->Add(found);
      }
      current = found;
    }
    if (last.empty()) {
      TMenuItem* empty = NewItem(item, "(Empty)", 0, nullptr);
      empty->SetEnabled(false);
      current->Add(empty);
    } else {
      const std::string caption = EscapeMenuCaption(ExtractFileNamePart(ShortcutTarget(path)));
      current->Add(NewItem(item, caption, -entry, [this](TComponent* sender) { OpenFavoriteItem(sender); }));
    }
  }
  // Folders before items, each kind by caption without regard to case; adjacent items swap
  // until the level is ordered.
  std::function<void(TMenuItem*)> sortLevel = [&](TMenuItem* level) {
    auto before = [](TMenuItem* a, TMenuItem* b) {
      const bool folderA = a->Tag == kFolderTag, folderB = b->Tag == kFolderTag;
      if (folderA != folderB) return folderA;
      return CompareTextFolded(a->Caption(), b->Caption()) < 0;
    };
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int32_t i = 0; i + 1 < level->GetCount(); ++i) {
        TMenuItem* a = level->GetItem(i);
        TMenuItem* b = level->GetItem(i + 1);
        if (before(b, a)) {
          level->Insert(i, b);
          swapped = true;
        }
      }
    }
    for (int32_t i = 0; i < level->GetCount(); ++i) sortLevel(level->GetItem(i));
  };
  sortLevel(&root);
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  while (root.GetCount() > 0) item->Insert(index++, root.GetItem(0));
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  TMenuItem* end = NewItem(item, "?", kFavouritesEnd, nullptr);
  end->SetVisible(false);
  item->Insert(index, end);
}

void TCommandManager::InsertRecentDocumentsAt(TMenuItem* item, int32_t index) {
  if (!item) return;
  const std::vector<std::string> recent = CommandShell().RecentDocuments();
  if (recent.empty()) {
    RemoveRedundantSeparators(item);
    return;
  }
  TMainForm* form = GetMainForm();
  auto shorten = [form](const std::string& path) {
    if (!form) return path;
    TCanvas& canvas = form->GetCanvas();
    return ShortDisplayPath(path, [&canvas](const std::string& text) { return canvas.MeasureTextWidth(text); },
                            MaxPathDisplayWidth(), true);
  };
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  for (size_t i = 0; i < recent.size(); ++i)
    item->Insert(index++, NewItem(item, EscapeMenuCaption(shorten(recent[i])), -static_cast<int32_t>(i),
                                  [this](TComponent* sender) { OpenRecentDocumentItem(sender); }));
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  auto click = [this](TComponent* sender) { MenuItemClick(sender); };
  item->Insert(index++, NewItem(item, "Remove Obsolete", 340, click));
  item->Insert(index++, NewItem(item, "Remove All", 343, click));
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  TMenuItem* end = NewItem(item, "?", kRecentEnd, nullptr);
  end->SetVisible(false);
  item->Insert(index, end);
  RemoveRedundantSeparators(item);
}

void TCommandManager::InsertWindowListAt(TMenuItem* item, int32_t index) {
  if (!item) return;
  ICommandShell& shell = CommandShell();
  const std::vector<TDoc*> docs = shell.Documents();
  if (docs.empty()) {
    RemoveRedundantSeparators(item);
    return;
  }
  TDoc* active = shell.ActiveDoc();
  TMainForm* form = GetMainForm();
  auto click = [this](TComponent* sender) { MenuItemClick(sender); };
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  bool activeListed = false;
  const size_t shown = std::min<size_t>(docs.size(), 9);
  for (size_t i = 0; i < shown; ++i) {
    std::string caption = shell.DocumentCaption(*docs[i]);
    if (form) {
      TCanvas& canvas = form->GetCanvas();
      caption = ShortDisplayPath(caption, [&canvas](const std::string& text) { return canvas.MeasureTextWidth(text); },
                                 MaxPathDisplayWidth(), true);
    }
    TMenuItem* entry = NewItem(item, "&" + std::to_string(i + 1) + " " + EscapeMenuCaption(caption),
                               kFirstWindowItem + static_cast<int32_t>(i), click);
    entry->SetChecked(docs[i] == active);
    activeListed = activeListed || docs[i] == active;
    item->Insert(index++, entry);
  }
  if (docs.size() > 9) {
    TMenuItem* other = NewItem(item, "O&ther...", kOtherWindows, click);
    other->SetChecked(active && !activeListed);
    item->Insert(index++, other);
  }
  item->Insert(index++, NewItem(item, "-", 0, nullptr));
  TMenuItem* end = NewItem(item, "?", kWindowsEnd, nullptr);
  end->SetVisible(false);
  item->Insert(index, end);
  RemoveRedundantSeparators(item);
}

void TCommandManager::OpenFavoriteItem(TComponent* sender) {
  if (!sender) return;
  const int32_t entry = -sender->Tag;
  if (entry < 0 || entry >= favourites_.GetCount()) return;
  if (CommandShell().OpenByName(ShortcutTarget(favourites_.Strings(entry)))) PlayEventSound(kOpenSound);
}

void TCommandManager::OpenRecentDocumentItem(TComponent* sender) {
  if (!sender) return;
  const std::vector<std::string> recent = CommandShell().RecentDocuments();
  const int32_t entry = -sender->Tag;
  if (entry < 0 || entry >= static_cast<int32_t>(recent.size())) return;
  if (CommandShell().OpenDocument(recent[static_cast<size_t>(entry)])) PlayEventSound(kOpenSound);
}

}  // namespace qv
