/*
 * Holds the state behind a list formatting dialog and turns the actions of its controls into edits
 * of working copies. Open fills one working list per kind and the level templates; afterwards
 * Current points into Working or is nullptr, and the level edits reach their level through Edited.
 * Gallery commands are checked by CanRunCommand before RunCommand changes the gallery, the current
 * list or the association. The outcome leaves by TakeResult, which moves the current working list
 * out, or by ApplyToAssociated, which writes the edits into the associated list. Open has to run
 * before the level getters and edits, since the slots of Working are empty until then.
 */
#include "dialogs/ListDialogModel.h"

#include <algorithm>

#include "document/model/Handles.h"
#include "document/model/Styles.h"
#include "foundation/Constant.h"
#include "foundation/Options.h"
#include "formats/rtf/RtfReader.h"
#include "proofing/ListGallery.h"

namespace qv {

namespace {

constexpr int32_t kLdmMaxStart = 32767;
// The number format of a level that shows no number of its own. The edits below keep it in step
// with the level text: choosing it removes the own placeholder, and losing the placeholder sets
// it.
constexpr int32_t kLdmNoneStyle = 255;

// Level placeholders are characters whose code is the level index, so codes below 9 are turned
// away before the table is asked. Codes above 255 are not looked up either and count as no
// delimiter.
bool LdmWordDelimiter(char16_t c) { return c >= 9 && c <= 255 && CharClasses().WordSeparators[c]; }

// An attribute can hold the kMixed marker instead of a number. It counts as 0 here so that the
// marker never enters a sum or a clamp.
int32_t LdmSet(int32_t value) { return value == kMixed ? 0 : value; }

// The built-in gallery's list of that id in a document of its own (nullptr when missing).
const TAutoList* LdmFindList(const TDoc& doc, int32_t id) {
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    const TAutoList* list = doc.Lists.GetAs<TAutoList>(i);
    if (list && list->ListId == id) return list;
  }
  return nullptr;
}

// The list a style links (nullptr none).
const TAutoList* LdmStyleList(const TStyle& style) {
  return style.HasList() ? HandleTo<TAutoList>(static_cast<uint32_t>(style.ParDiff[paList])) : nullptr;
}

std::string LdmStyleName(const TStyle& style) { return style.DisplayName.empty() ? style.Name : style.DisplayName; }

}  // namespace

const char* ListKindName(int32_t kind) {
  switch (kind) {
    case lkBulleted:
      return "simple bulleted";
    case lkNumbered:
      return "simple numbered";
    default:
      return "outline";
  }
}

// The placeholder is the character with the code of the level, so for level 0 it is a null
// character and the text must be handled by length, not as a terminated string. A text that
// already has it comes back unchanged. With ')' as a delimiter and 'a' as none, ")" gets the
// placeholder in front of the bracket, while "a)" gets it at the end.
std::u16string InsertOwnPlaceholder(const std::u16string& text, int32_t level) {
  const char16_t own = static_cast<char16_t>(level);
  std::u16string out = text;
  if (out.find(own) != std::u16string::npos) return out;
  const size_t n = out.size();
  // The tests of n come first because they guard the indexes: an empty text has no last character
  // and a text of one character has no second-last one.
  const bool beforeLast =
      n > 0 && LdmWordDelimiter(out[n - 1]) && (n == 1 || LdmWordDelimiter(out[n - 2]));
  out.insert(beforeLast ? n - 1 : n, 1, own);
  return out;
}

TListDialogModel::TListDialogModel(TDoc& doc, int32_t flags) : Doc(doc), Flags(flags) {}

TListDialogModel::~TListDialogModel() = default;

// Fills the slot of every kind, not just that of the given list, so that SelectKind finds a list
// whichever tab is chosen. The given list is copied into the slot of its kind; the other slots
// start from the gallery's defaults, or stay new lists where there is no default. The mixed marker
// counts only when no list is given.
void TListDialogModel::Open(const TAutoList* list, bool mixed, int32_t level) {
  Mixed = list == nullptr && mixed;
  // Both levels start equal. SelectLevel moves only CurrentLevel, so InitialLevel still tells
  // CollectStyleLabels where the dialog began.
  InitialLevel = CurrentLevel = std::clamp(level, 0, kListLevelCount - 1);
  const int32_t kind = list ? std::clamp(list->Kind(), 0, 2) : kListDlgNoKind;
  for (int32_t k = 0; k < 3; ++k) {
    auto working = std::make_unique<TAutoList>();
    if (list && kind == k) {
      working->Assign(*list);
    } else if (const TAutoList* def = GalleryDefaultList(k)) {
      if (k == lkNumbered)
        working->Assign(*def);
      else
        working->AssignToDocument(*def, Doc);
    } else if (k == lkOutline) {
      working->Simple = 0;
    }
    Working[static_cast<size_t>(k)] = std::move(working);
  }
  // Current does not own its list, it only points into a slot. Opening again replaces the slots
  // and destroys their old lists, so the pointer has to be set anew here.
  Current = list ? Working[static_cast<size_t>(kind)].get() : nullptr;
  // The templates: the bullets of list 65552 and the numbers of list 65551 of the built-in
  // gallery, then the current outline list's own levels.
  TDoc templates(false);
  // The templates document ends with this function, so the levels are copied out of it and no
  // pointer into it is kept. When loading fails or an id is missing, the template arrays keep what
  // they held.
  if (LoadRtfFromMemory(templates, BuiltInListGalleryRtf())) {
    if (const TAutoList* bullets = LdmFindList(templates, 65552))
      for (int32_t k = 0; k < kListLevelCount; ++k) BulletTemplates[static_cast<size_t>(k)] = bullets->Levels[static_cast<size_t>(k)];
    if (const TAutoList* numbers = LdmFindList(templates, 65551))
      for (int32_t k = 0; k < kListLevelCount; ++k) NumberTemplates[static_cast<size_t>(k)] = numbers->Levels[static_cast<size_t>(k)];
  }
  // Runs after the gallery levels are in place; in the other order they would overwrite the
  // templates taken from the current list.
  UpdateTemplates();
}

// Files each level of an outline list under the template of its type and leaves the opposite
// template alone. With level 0 numbered and level 1 bulleted, NumberTemplates[0] and
// BulletTemplates[1] are replaced, while BulletTemplates[0] and NumberTemplates[1] stay. A simple
// list changes no template.
void TListDialogModel::UpdateTemplates() {
  if (!Current || Current->IsSimple()) return;
  for (int32_t k = 0; k < kListLevelCount; ++k) {
    const TListLevel& lv = Current->Levels[static_cast<size_t>(k)];
    if (IsBulletFormat(lv.NumberFormat))
      BulletTemplates[static_cast<size_t>(k)] = lv;
    else
      NumberTemplates[static_cast<size_t>(k)] = lv;
  }
}

// The clamp makes the result fit as an index into Working and the gallery's Kinds. The "no kind"
// value 255 does not, so test Current before indexing with it.
int32_t TListDialogModel::Kind() const { return Current ? std::clamp(Current->Kind(), 0, 2) : kListDlgNoKind; }

int32_t TListDialogModel::EditedIndex() const { return Current && !Current->IsSimple() ? CurrentLevel : 0; }

// Without a current list this gives level 0 of the first working list, so that there is something
// to read. The edits return early when Current is nullptr; a new edit must do the same, or it
// would change a list nobody selected.
TListLevel& TListDialogModel::Edited() {
  TAutoList* list = Current ? Current : Working[0].get();
  return list->Levels[static_cast<size_t>(EditedIndex())];
}

void TListDialogModel::SelectLevel(int32_t level) { CurrentLevel = std::clamp(level, 0, kListLevelCount - 1); }

// Only the pointer moves. The list left behind stays in its slot with its edits, so they are there
// again when its kind is chosen once more.
void TListDialogModel::SelectKind(int32_t kind) {
  if (kind < 0 || kind > 2) return;
  Current = Working[static_cast<size_t>(kind)].get();
  Mixed = false;
}

void TListDialogModel::SetLevelType(bool bulleted) {
  if (!Current) return;
  const size_t k = static_cast<size_t>(EditedIndex());
  TListLevel& lv = Edited();
  // Without this return, asking for the type the level already has would store a bullet among the
  // number templates, or a number among the bullets.
  if (bulleted == IsBulletFormat(lv.NumberFormat)) return;
  if (bulleted) {
    // The level is stored before it is overwritten, so its text, format and indents come back when
    // the type is switched again.
    NumberTemplates[k] = lv;
    lv = BulletTemplates[k];
  } else {
    BulletTemplates[k] = lv;
    lv = NumberTemplates[k];
  }
}

void TListDialogModel::SetNumberStyle(int32_t code) {
  if (!Current) return;
  TListLevel& lv = Edited();
  lv.NumberFormat = code;
  const char16_t own = static_cast<char16_t>(EditedIndex());
  // Removing and restoring match for common texts. If level 0 holds its placeholder and '.',
  // "(None)" leaves "."; with '.' as a delimiter, a later numbered code puts the placeholder in
  // front of it again.
  if (code == kLdmNoneStyle)
    std::erase(lv.Text, own);
  else
    lv.Text = InsertOwnPlaceholder(lv.Text, EditedIndex());
}

// The coupling runs one way: a text that regains the placeholder does not end "(None)" here,
// InsertPlaceholder does that. The result is true only when this call changed the format, which
// tells the caller to refresh the number style control.
bool TListDialogModel::SetLevelText(const std::u16string& text) {
  if (!Current) return false;
  TListLevel& lv = Edited();
  lv.Text = text;
  const char16_t own = static_cast<char16_t>(EditedIndex());
  if (text.find(own) == std::u16string::npos && lv.NumberFormat != kLdmNoneStyle) {
    lv.NumberFormat = kLdmNoneStyle;
    return true;
  }
  return false;
}

int32_t TListDialogModel::InsertPlaceholder(int32_t k, int32_t caret) {
  if (!Current || k < 0 || k >= kListLevelCount) return caret;
  TListLevel& lv = Edited();
  const char16_t code = static_cast<char16_t>(k);
  // A position past the end would make the insertion below throw.
  caret = std::clamp(caret, 0, static_cast<int32_t>(lv.Text.size()));
  const size_t at = lv.Text.find(code);
  if (at != std::u16string::npos) {
    lv.Text.erase(at, 1);
    // Removing a character in front of the caret shifts the rest to the left. With the old
    // placeholder at 1 and the caret at 3, the caret becomes 2, the new one goes in at 2 and the
    // result is 3.
    if (static_cast<int32_t>(at) < caret) --caret;
  }
  // A level text holds at most 255 characters. The test follows the removal, so a placeholder can
  // still be moved within a full text, which is down to 254 by now.
  if (lv.Text.size() >= 255) return caret;
  lv.Text.insert(static_cast<size_t>(caret), 1, code);
  const char16_t own = static_cast<char16_t>(EditedIndex());
  if (lv.NumberFormat == kLdmNoneStyle && lv.Text.find(own) != std::u16string::npos) lv.NumberFormat = 0;
  return caret + 1;
}

// The first-line indent is relative to the left indent, so the number stands at their sum: 720 and
// -360 give 360.
int32_t TListDialogModel::NumberPosition() const {
  const TAutoList* list = Current ? Current : Working[0].get();
  const TListLevel& lv = list->Levels[static_cast<size_t>(EditedIndex())];
  return LdmSet(lv.ParFormat[paLeftIndent]) + LdmSet(lv.ParFormat[paFirstIndent]);
}

int32_t TListDialogModel::TextPosition() const {
  const TAutoList* list = Current ? Current : Working[0].get();
  return LdmSet(list->Levels[static_cast<size_t>(EditedIndex())].ParFormat[paLeftIndent]);
}

void TListDialogModel::SetTextPosition(int32_t twips) {
  if (!Current) return;
  // Read before the left indent changes, because it is derived from it. With left 720 and first
  // line -360 the number stands at 360; moving the text to 1000 sets the first line to -640, and
  // the sum is 360 as before.
  const int32_t number = NumberPosition();
  TListLevel& lv = Edited();
  lv.ParFormat[paLeftIndent] = twips;
  lv.ParFormat[paFirstIndent] = number - twips;
}

void TListDialogModel::SetNumberPosition(int32_t twips) {
  if (!Current) return;
  TListLevel& lv = Edited();
  // Only the number moves, the text keeps its left indent: position 0 with a left indent of 720
  // stores -720.
  lv.ParFormat[paFirstIndent] = twips - LdmSet(lv.ParFormat[paLeftIndent]);
}

int32_t TListDialogModel::StartMinimum() const {
  const TAutoList* list = Current ? Current : Working[0].get();
  const int32_t code = list->Levels[static_cast<size_t>(EditedIndex())].NumberFormat;
  return code >= 1 && code <= 7 ? 1 : 0;
}

// A refused value leaves the old start in place. For format 1 the value 0 is refused and 1
// accepted; for format 0 or 22 the value 0 passes too.
bool TListDialogModel::SetStart(int32_t value) {
  if (!Current || value < StartMinimum() || value > kLdmMaxStart) return false;
  Edited().StartValue = value;
  return true;
}

int32_t TListDialogModel::LoadCaret() const {
  const TAutoList* list = Current ? Current : Working[0].get();
  const TListLevel& lv = list->Levels[static_cast<size_t>(EditedIndex())];
  const size_t at = lv.Text.find(static_cast<char16_t>(EditedIndex()));
  return at == std::u16string::npos ? 0 : static_cast<int32_t>(at);
}

// The edited style is left out of the collection, so its own list becomes the associated one only
// if another style links it as well. With A and B linking list L and C linking M, editing A
// collects L and M and associates L. Otherwise Associated and StyleTab stay as they were.
bool TListDialogModel::CollectStyleFormats(const TStyleList& styles, int32_t editedStyle) {
  // Kept as a pointer for CollectStyleLabels, so the style list must outlive those calls.
  Styles = &styles;
  EditedStyle = editedStyle;
  StyleFormats.clear();
  for (int32_t i = 0; i < styles.Count(); ++i) {
    const TAutoList* list = i == editedStyle ? nullptr : LdmStyleList(styles[i]);
    if (list && std::find(StyleFormats.begin(), StyleFormats.end(), list) == StyleFormats.end())
      StyleFormats.push_back(list);
  }
  if (const TStyle* own = styles.Item(editedStyle))
    if (const TAutoList* list = LdmStyleList(*own);
        list && std::find(StyleFormats.begin(), StyleFormats.end(), list) != StyleFormats.end()) {
      Associated = list;
      StyleTab = true;
    }
  return !StyleFormats.empty();
}

std::vector<std::pair<std::string, int32_t>> TListDialogModel::CollectStyleLabels(
    const TAutoList* list, const TGenerateListPreviewOptions& options, const TStyleList* documentStyles) const {
  std::vector<std::pair<std::string, int32_t>> labels;
  if (!list) return labels;
  // The current list is a working copy with an address of its own, so styles are matched to it
  // through the associated list it stands for.
  const bool current = list == Current;
  auto levelOf = [list](const TStyle& style) {
    return list->IsSimple() ? 0 : std::clamp(LdmSet(style.ParDiff[paListLevel]), 0, kListLevelCount - 1);
  };
  const TStyle* edited = Styles ? Styles->Item(EditedStyle) : nullptr;
  if (!edited) {
    if (documentStyles)
      for (int32_t i = 0; i < documentStyles->Count(); ++i) {
        const TStyle& style = (*documentStyles)[i];
        if (LdmStyleList(style) == list) labels.emplace_back(LdmStyleName(style), levelOf(style));
      }
    return labels;
  }
  for (int32_t i = 0; i < Styles->Count(); ++i) {
    if (i == EditedStyle) continue;
    const TStyle& style = (*Styles)[i];
    const TAutoList* linked = LdmStyleList(style);
    if (!linked) continue;
    if (linked == list ||
        (current && ((Associated && linked == Associated) || (options.AssociatedList && linked == options.AssociatedList))))
      labels.emplace_back(LdmStyleName(style), levelOf(style));
  }
  if (current)
    labels.emplace_back(LdmStyleName(*edited),
                        list->IsSimple() ? 0 : (options.LabelAtInitialLevel ? InitialLevel : CurrentLevel));
  return labels;
}

// The items are borrowed pointers, and the rows depend on StyleTab, Flags and Current. Fetch them
// again after a command that changes one of these or the gallery. If the gallery cannot be loaded,
// at most the "no list" item is returned.
std::vector<const TAutoList*> TListDialogModel::GalleryItems() const {
  if (StyleTab) return StyleFormats;
  std::vector<const TAutoList*> items;
  if (Flags & kListDlgNoListItem) items.push_back(nullptr);
  if (!LoadListGallery(false)) return items;
  const TListGallery& gallery = ListGalleryState();
  if (Current) {
    for (const TAutoList* list : gallery.Kinds[static_cast<size_t>(Kind())]) items.push_back(list);
  } else {
    for (int32_t i = 0; i < gallery.Doc->Lists.Count(); ++i) items.push_back(gallery.Doc->Lists.GetAs<TAutoList>(i));
  }
  return items;
}

bool TListDialogModel::CanRunCommand(int32_t id, int32_t selected) const {
  const std::vector<const TAutoList*> items = GalleryItems();
  const int32_t count = static_cast<int32_t>(items.size());
  const TAutoList* item = selected >= 0 && selected < count ? items[static_cast<size_t>(selected)] : nullptr;
  const bool onList = selected >= FirstIndex() && selected < count && item;
  // The block of the selected item's kind in the box.
  int32_t blockStart = 0;
  // Without a current list the box shows several kinds, and a list may move only within the run of
  // its own kind. Take a "no list" row, two bulleted and three numbered lists: the numbered ones
  // are rows 3 to 5, blockStart is 2 and kindCount 3, so rows 4 and 5 can move left and rows 3 and
  // 4 right.
  int32_t kindCount = 0;
  if (onList) {
    const int32_t kind = std::clamp(item->Kind(), 0, 2);
    kindCount = static_cast<int32_t>(ListGalleryState().Kinds[static_cast<size_t>(kind)].size());
    if (!Current)
      for (int32_t i = FirstIndex(); i < count; ++i)
        if (items[static_cast<size_t>(i)] && items[static_cast<size_t>(i)]->Kind() == kind) {
          blockStart = i - FirstIndex();
          break;
        }
  }
  // The gallery's commands work on the gallery tab, the style commands on the style tab.
  if ((id == kGalleryAssociate || id == kGalleryDissociate) != StyleTab) return false;
  switch (id) {
    case kGalleryAddCurrent:
      return Current != nullptr;
    case kGalleryLoad:
      if (selected < 0 || selected >= count) return false;
      // The "no list" row can be loaded only while there is a current list to drop.
      if (!item) return Current != nullptr;
      return !Current || !ListDefinitionsEqual(*item, *Current, 0);
    case kGalleryAddNew:
      return true;
    case kGalleryEdit:
    case kGalleryDelete:
      return onList;
    case kGalleryMoveLeft:
      return onList && selected > blockStart + FirstIndex();
    case kGalleryMoveRight:
      return onList && selected < blockStart + FirstIndex() + kindCount - 1;
    case kGallerySetDefault:
      return onList && !IsGalleryDefault(item);
    case kGalleryRestore:
      return Options().Internal.LstGal_Modified;
    case kGalleryAssociate:
      return selected >= 0 && selected < count && item && item != Associated;
    case kGalleryDissociate:
      return Associated != nullptr;
    default:
      return false;
  }
}

// Loading overwrites the working list of the item's kind, edits included, and leaves the other
// slots alone. An association survives the loading of a list, so ApplyToAssociated then writes the
// loaded format into it; only the "no list" item ends it.
void TListDialogModel::LoadList(const TAutoList* item) {
  if (!item) {
    Current = nullptr;
    Associated = nullptr;
    Mixed = false;  // "no list" is a choice
    return;
  }
  const int32_t kind = std::clamp(item->Kind(), 0, 2);
  TAutoList& working = *Working[static_cast<size_t>(kind)];
  working.AssignToDocument(*item, Doc);
  Current = &working;
  Mixed = false;
  UpdateTemplates();
}

// The result is a row of the items as they are after the command. A refused command gives -1, but
// so do a successful restore and dissociation, so -1 alone does not mean failure.
int32_t TListDialogModel::RunCommand(int32_t id, int32_t selected) {
  if (!CanRunCommand(id, selected)) return -1;
  std::vector<const TAutoList*> items = GalleryItems();
  TAutoList* item = selected >= 0 && selected < static_cast<int32_t>(items.size())
                        ? const_cast<TAutoList*>(items[static_cast<size_t>(selected)])
                        : nullptr;
  switch (id) {
    case kGalleryAddCurrent: {
      const TAutoList* added = AddGalleryList(*Current);
      GalleryChanged = true;
      // The addition changed the gallery, so the rows are fetched again and the new one is found
      // by its address.
      items = GalleryItems();
      const auto it = std::find(items.begin(), items.end(), added);
      return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
    }
    case kGalleryLoad:
      LoadList(item);
      return selected;
    case kGalleryDelete: {
      if (!DeleteGalleryList(item)) return selected;
      GalleryChanged = true;
      const int32_t count = static_cast<int32_t>(GalleryItems().size());
      // The next item moves up into the freed row. Deleting row 4 of five leaves four, so row 3 is
      // selected; an emptied box gives -1.
      return std::min(selected, count - 1);
    }
    case kGalleryMoveLeft:
    case kGalleryMoveRight:
      if (!MoveGalleryList(item, id == kGalleryMoveLeft ? -1 : 1)) return selected;
      GalleryChanged = true;
      return selected + (id == kGalleryMoveLeft ? -1 : 1);
    case kGallerySetDefault:
      SetGalleryDefault(item);
      GalleryChanged = true;
      return selected;
    case kGalleryRestore:
      // The built-in gallery again: it no longer differs from it.
      RestoreBuiltInListGallery();
      GalleryChanged = true;
      return -1;
    case kGalleryAssociate:
      Associate(item);
      return selected;
    case kGalleryDissociate:
      // Current is kept, so the edited format outlives the association and can still be taken as a
      // plain result.
      Associated = nullptr;
      StyleTab = false;
      return -1;
    default:
      return selected;
  }
}

// The copy replaces whatever the working list of that kind held. The item itself changes only in
// ApplyToAssociated.
void TListDialogModel::Associate(const TAutoList* item) {
  if (!item) return;
  Associated = item;
  TAutoList& working = *Working[static_cast<size_t>(std::clamp(item->Kind(), 0, 2))];
  working.Assign(*item);
  Current = &working;
  Mixed = false;
  UpdateTemplates();
}

// The associated list is overwritten in place and keeps its address, so styles that link it get
// the new format. The returned pointer is not owned by the caller, and level is set only on
// success.
TAutoList* TListDialogModel::ApplyToAssociated(int32_t& level) {
  if (!Associated || !Current) return nullptr;
  auto* target = const_cast<TAutoList*>(Associated);
  target->Assign(*Current);
  level = target->IsSimple() ? 0 : CurrentLevel;
  return target;
}

// Hands over ownership and leaves that slot of Working empty, so a second call returns nullptr.
// Open must run again before the model is used further, because the getters may fall back to the
// emptied slot.
std::unique_ptr<TAutoList> TListDialogModel::TakeResult(int32_t& level) {
  if (!Current) return nullptr;
  level = Current->IsSimple() ? 0 : CurrentLevel;
  for (auto& working : Working)
    if (working.get() == Current) {
      Current = nullptr;
      return std::move(working);
    }
  return nullptr;
}

}  // namespace qv
