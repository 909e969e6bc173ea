// The index-entry page: the active document's index entries with type-ahead, going to an
// entry, editing and deleting entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panels/FieldListPage.h"

namespace qv {

class TDoc;
class TField;

inline constexpr const char16_t* kNoIndexEntriesText = u"<No index entries in document>";

struct TXEOptions;

// The text an entry shows: its entry text with every CR as a space.
std::u16string IndexEntryShownText(const std::u16string& entryText);
// The entry's details: "cross-reference: "%s"", else "page range - bookmark "%s"", then (after
// ", " when there is something before) "bold & italic", "bold" or "italic"; "" for none.
std::u16string IndexEntryDetails(const TXEOptions& options);
// The page's text of an entry: its shown text, and on a second line its details in
// parentheses when it has any.
std::u16string IndexEntryPageText(const TXEOptions& options);

class TIndexPanel : public TFieldListPage {
 public:
  explicit TIndexPanel(TComponent* owner);

  // The entries (as fields) and their shown texts, parallel.
  std::vector<TField*> Entries;
  std::vector<std::u16string> Texts;
  bool Refilling = false;
  bool DeletedByKey = false;
  // The index entry dialog in its modify mode on an instruction: 1 on OK (the board sets it).
  std::function<int32_t(std::u16string& instruction)> EditEntryDialog;

  // The entries of the document (its index-entry list), the placeholder without any.
  void FillEntries(TDoc* doc);
  // The board's refresh (nothing while the document is busy): the entries filled again when
  // they differ from the ones shown; the document's current entry highlighted (else the
  // last entry at or before the caret, else the first after it, scrolled into view); without
  // entries the placeholder, the list disabled and its focus given to the board (after a
  // deletion by key) or the document window.
  void RefreshIndexPage(TDoc* doc);
  int32_t SelectedIndexEntryCount() const;
  TField* EntryAt(int32_t index) const;
  void GoToSelectedEntry();
  void EditSelectedEntry();
  void DeleteSelectedEntries();

 protected:
  int32_t RowCount() const override { return static_cast<int32_t>(Texts.size()); }
  // The entry's page text, the placeholder's beyond the entries.
  std::u16string RowText(int32_t index) const override;
  TField* RowField(int32_t index) const override { return EntryAt(index); }
  // An entry without text previews a character on each side of its place.
  TDocRange PreviewRange(TField& field) override;
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void DblClick() override;
  void MeasureItem(int32_t index, int32_t& height) override;

 private:
  void RecordPlace(TField* entry, bool complemented);
  // The top that shows the item as the last whole row.
  int32_t TopShowingLast(int32_t item);
};

}  // namespace qv
