// The folder view of the file dialogs and the folder browser: an owner-drawn list of one
// folder's entries (FolderView.h), each with a small picture before its name: the desktop icon
// theme's picture of a folder or of the file's MIME type (foundation/ThemePictures.h), else
// our own folder or page glyph.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Bitmap.h"
#include "framework/ListBoxes.h"
#include "framework/commdlg/FolderView.h"

namespace qv::commdlg {

class TFolderListBox : public TListBox {
 public:
  explicit TFolderListBox(TComponent* owner);

  // Lists the folder (see ListFolder); the selection is cleared.
  void Fill(const std::string& folder, std::string_view patterns, bool foldersOnly);
  const std::string& Folder() const { return folder_; }
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  // nullptr out of range.
  const TFolderEntry* Entry(int32_t index) const;
  // The index of the entry of that name; -1 when none.
  int32_t IndexOfName(const std::string& name) const;

  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;

 private:
  // The theme's 16-pixel picture for the entry; null when the theme has none.
  TBitmap* EntryPicture(const TFolderEntry& entry);

  std::string folder_;
  std::vector<TFolderEntry> entries_;
  std::map<std::string, std::string> types_;                   // MIME types of the listed names
  std::map<std::string, std::unique_ptr<TBitmap>> pictures_;  // by MIME type ("" a folder)
};

}  // namespace qv::commdlg
