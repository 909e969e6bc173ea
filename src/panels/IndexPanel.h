// The index-entry page: the active document's index entries with type-ahead, going to an
// entry, editing and deleting entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ListBoxes.h"

namespace qv {

class TDoc;
class TField;

inline constexpr const char16_t* kNoIndexEntriesText = u"<No index entries in document>";

// The text an entry shows: its entry text with every CR as a space.
std::u16string IndexEntryShownText(const std::u16string& entryText);

class TIndexPanel : public TListBox {
 public:
  explicit TIndexPanel(TComponent* owner);
  // Leaving the page ends a running preview.
  void WndProc(TMessageRecord& message) override;

  // The entries (as fields) and their shown texts, parallel.
  std::vector<TField*> Entries;
  std::vector<std::u16string> Texts;
  std::u16string TypedPrefix;
  bool Refilling = false;
  bool DeletedByKey = false;
  TDoc* Doc = nullptr;
  // The index entry dialog in its modify mode on an instruction: 1 on OK (the board sets it).
  std::function<int32_t(std::u16string& instruction)> EditEntryDialog;
  std::function<void(TDoc&)> FocusDocument;

  // The entries of the document (its index-entry list), the placeholder without any.
  void FillEntries(TDoc* doc);
  int32_t SelectedIndexEntryCount() const;
  TField* EntryAt(int32_t index) const;
  void GoToSelectedEntry();
  void EditSelectedEntry();
  void DeleteSelectedEntries();
  void TypeChar(char16_t c);
  void ClearPrefix();

 protected:
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void DblClick() override;

 private:
  bool previewing_ = false;
  void RecordPlace(TField* entry, bool complemented);
};

}  // namespace qv
