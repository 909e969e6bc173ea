// The Bullets and Numbering dialog's rules without its window: the three working lists (one
// per kind), the current list and level, the templates that a level switching between
// bulleted and numbered takes and gives back, the level edits (number style and its own
// placeholder, the level text, inserted level numbers, indents, start values) and the gallery
// commands' availability and effects.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "proofing/ListPreview.h"

namespace qv {

class TStyle;
class TStyleList;

// ExecuteListDialog flags.
inline constexpr int32_t kListDlgGallery = 1;     // the gallery part is shown
inline constexpr int32_t kListDlgNoListItem = 2;  // the gallery starts with a "no list" item
inline constexpr int32_t kListDlgFixedKind = 4;   // only the current kind's tab
inline constexpr int32_t kListDlgApplyTo = 8;     // the apply-to choice is shown
// No kind (no list or a mixed selection).
inline constexpr int32_t kListDlgNoKind = 255;
// The gallery commands.
inline constexpr int32_t kGalleryAddCurrent = 9500, kGalleryLoad = 9501, kGalleryAddNew = 9502,
                         kGalleryEdit = 9503, kGalleryDelete = 9504, kGalleryMoveLeft = 9505,
                         kGalleryMoveRight = 9506, kGallerySetDefault = 9507, kGalleryRestore = 9508,
                         kGalleryAssociate = 9520, kGalleryDissociate = 9521;

// The number style box's codes in order ("(None)" first).
inline constexpr std::array<int32_t, 10> kListNumberStyleCodes = {255, 0, 1, 2, 3, 4, 5, 6, 7, 22};
// The kind names of messages and hints.
const char* ListKindName(int32_t kind);

class TListDialogModel {
 public:
  TListDialogModel(TDoc& doc, int32_t flags);
  ~TListDialogModel();

  TDoc& Doc;
  int32_t Flags;
  // The working lists by kind; the current list is one of them, or nullptr.
  std::array<std::unique_ptr<TAutoList>, 3> Working;
  TAutoList* Current = nullptr;
  bool Mixed = false;  // no current list because the selection holds several
  const TAutoList* Associated = nullptr;
  int32_t InitialLevel = 0;
  int32_t CurrentLevel = 0;
  std::array<TListLevel, kListLevelCount> BulletTemplates;
  std::array<TListLevel, kListLevelCount> NumberTemplates;
  bool GalleryChanged = false;  // Cancel reads "Close"
  // The edited style (nullptr: paragraphs are edited) and its style list.
  const TStyleList* Styles = nullptr;
  int32_t EditedStyle = -1;
  // The style-controlled list formats: the distinct lists that the other styles of the style
  // list link, in style order; and whether the gallery box shows them (the second tab).
  std::vector<const TAutoList*> StyleFormats;
  bool StyleTab = false;

  // The style-controlled formats of the edited style's list; its own list among them becomes
  // the associated list and the box opens on them. False when there are none.
  bool CollectStyleFormats(const TStyleList& styles, int32_t editedStyle);
  // The style names (each with its level) drawn beside a list's levels: with an edited style
  // the other styles that link the list (for the current list also those that link the
  // associated list, the dialog's or the options'), and the edited style itself at the
  // initial level (when the options ask for it) or the current level; without one the styles
  // of the document's style list that link the list.
  std::vector<std::pair<std::string, int32_t>> CollectStyleLabels(const TAutoList* list,
                                                                  const TGenerateListPreviewOptions& options,
                                                                  const TStyleList* documentStyles) const;

  // Opening: the working lists from the given list (nullptr none; mixed the marker) or the
  // gallery's defaults, the templates from the built-in gallery, the levels.
  void Open(const TAutoList* list, bool mixed, int32_t level);
  int32_t Kind() const;  // kListDlgNoKind without a current list
  // The level the controls edit: 0 of a simple list, else the current level.
  int32_t EditedIndex() const;
  TListLevel& Edited();

  // ---- Level edits ----
  void SelectLevel(int32_t level);
  // The kind tab: the current list becomes that working list.
  void SelectKind(int32_t kind);
  // Bulleted true: the level goes into the number templates and takes the bullet template
  // (and the reverse).
  void SetLevelType(bool bulleted);
  // "(None)" deletes the level's own placeholder; another code puts a missing one back (at
  // the end, or before a trailing word delimiter).
  void SetNumberStyle(int32_t code);
  // The editor's text; the style becomes "(None)" when the own placeholder went. True then.
  bool SetLevelText(const std::u16string& text);
  // Inserts the placeholder of level k (0-based) at the caret, removing an earlier one of k;
  // "(None)" with the own placeholder present becomes "1, 2, 3, ...". The new caret.
  int32_t InsertPlaceholder(int32_t k, int32_t caret);
  // The text position moves the left indent and keeps the number's position; the number
  // position sets the first-line indent.
  void SetTextPosition(int32_t twips);
  void SetNumberPosition(int32_t twips);
  int32_t NumberPosition() const;
  int32_t TextPosition() const;
  // The start box's minimum for the edited level: 1 for codes 1 to 7, else 0.
  int32_t StartMinimum() const;
  // The start value, refused (false) below the minimum or above 32767.
  bool SetStart(int32_t value);
  // Where the editor's caret goes on loading: before the own placeholder, else 0.
  int32_t LoadCaret() const;

  // ---- Gallery ----
  // The box's items: on the style tab the style-controlled formats; else with flag 2 first
  // nullptr (no list), then the current kind's gallery lists, or all gallery lists without a
  // current list.
  std::vector<const TAutoList*> GalleryItems() const;
  int32_t FirstIndex() const { return (Flags & kListDlgNoListItem) && !StyleTab ? 1 : 0; }
  bool CanRunCommand(int32_t id, int32_t selected) const;
  // Runs a command on the selected item without asking (the form asks first); the new
  // selection, or -1.
  int32_t RunCommand(int32_t id, int32_t selected);
  // 9501 on an item: the current list becomes the working list of its kind with a copy of it.
  void LoadList(const TAutoList* item);

  // 9520 on an item: it becomes the associated list and the current list a plain copy of it.
  void Associate(const TAutoList* item);

  // The result on OK: the working list (detached), nullptr for none; the level.
  std::unique_ptr<TAutoList> TakeResult(int32_t& level);
  // With an associated list, the result on OK instead: that list after it took the edited
  // format (nullptr without an association or a current list).
  TAutoList* ApplyToAssociated(int32_t& level);

 private:
  void UpdateTemplates();
};

// Inserts the level's own placeholder into a text that lacks it: at the end, or before the
// last character when that is a word delimiter and the text is one character long or its
// second-last character is one too.
std::u16string InsertOwnPlaceholder(const std::u16string& text, int32_t level);

}  // namespace qv
