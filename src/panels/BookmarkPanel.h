// The Bookmarks page: a multi-select list of the active document's bookmark names with
// type-ahead and the page's commands (go to, rename, delete).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "panels/FieldListPage.h"

namespace qv {

class TDoc;
class TField;

inline constexpr const char* kNoBookmarkText = "<No bookmark in document>";
// Optional message 45: the links to a renamed bookmark.
inline constexpr uint8_t kRenamedBookmarkLinksMessage = 45;
inline constexpr const char* kRenamedBookmarkLinksQuestion =
    "The bookmark that you just renamed was the target of one or several hypertext links present in this "
    "document. As a consequence, these hyperlinks are now inoperative.\r\rWould you like Quorvane to update "
    "these hypertext links so that in the future they use the renamed bookmark as a target?";

// The HYPERLINK fields without a target file whose bookmark is name (without regard to case).
std::vector<TField*> LinksToBookmark(TDoc& doc, const std::string& name);
// Each link's instruction with the bookmark name instead (its screen tip kept), in one
// undoable operation. True when one was recorded.
bool RetargetLinks(TDoc& doc, const std::vector<TField*>& links, const std::string& name);

class TBookmarkPanel : public TFieldListPage {
 public:
  explicit TBookmarkPanel(TComponent* owner);

  bool Ready = false;
  bool FocusBoard = false;   // the Delete key started a deletion
  int32_t SelCountAtRefresh = 0;

  // The refresh of the page from the document (nothing while it is busy).
  void RefreshBookmarksPage(TDoc* doc);
  // The bookmark of an item (nullptr for the placeholder).
  TField* FieldAt(int32_t index) const;
  int32_t SelectedBookmarkCount() const;
  // The page commands.
  void GoToSelected();
  void RenameSelected();
  void DeleteSelected();
  void LinkSelectionToBookmark();

 protected:
  int32_t RowCount() const override;
  std::u16string RowText(int32_t index) const override;
  TField* RowField(int32_t index) const override { return FieldAt(index); }
  void HighlightRow(int32_t index) override { Highlight(index); }
  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void DblClick() override;

 private:
  // The highlight's field and the top become the document's remembered ones.
  void RecordPlace();
  void Highlight(int32_t index);
};

}  // namespace qv
