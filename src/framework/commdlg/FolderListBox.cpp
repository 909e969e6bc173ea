// The folder view's list.
#include "framework/commdlg/FolderListBox.h"

#include "foundation/ThemePictures.h"
#include "platform/desktop/MimeDatabase.h"

namespace qv::commdlg {

namespace {

constexpr int32_t kFolderListGlyphWidth = 20;
constexpr int32_t kFolderListPictureSize = 16;

}  // namespace

TFolderListBox::TFolderListBox(TComponent* owner) : TListBox(owner) {
  SetStyle(lbOwnerDrawFixed);
  SetItemHeight(16);
}

void TFolderListBox::Fill(const std::string& folder, std::string_view patterns, bool foldersOnly) {
  folder_ = folder;
  entries_ = ListFolder(folder, patterns, foldersOnly);
  types_.clear();
  Items()->BeginUpdate();
  Items()->Clear();
  for (const TFolderEntry& entry : entries_) Items()->Add(entry.Name);
  Items()->EndUpdate();
}

const TFolderEntry* TFolderListBox::Entry(int32_t index) const {
  if (index < 0 || index >= EntryCount()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

int32_t TFolderListBox::IndexOfName(const std::string& name) const {
  for (int32_t i = 0; i < EntryCount(); ++i)
    if (entries_[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

TBitmap* TFolderListBox::EntryPicture(const TFolderEntry& entry) {
  std::string type;
  if (!entry.IsFolder) {
    auto known = types_.find(entry.Name);
    if (known == types_.end()) known = types_.emplace(entry.Name, desktop::MimeDatabase().TypeOfFileName(entry.Name)).first;
    type = known->second;
    if (type.empty()) return nullptr;
  }
  auto it = pictures_.find(type);
  if (it == pictures_.end()) {
    auto picture = std::make_unique<TBitmap>();
    const std::vector<std::string> names =
        entry.IsFolder ? std::vector<std::string>{"folder"} : desktop::MimeDatabase().IconNames(type);
    if (LoadThemePicture(names, kFolderListPictureSize, *picture)) {
      // The picture's transparent parts were blended over white: white is left out again.
      picture->ApplyTransparentColor(0xFFFFFF);
      picture->ApplyTransparent(true);
    } else {
      picture.reset();
    }
    it = pictures_.emplace(type, std::move(picture)).first;
  }
  return it->second.get();
}

void TFolderListBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& canvas = Canvas();
  canvas.FillRectangle(rect);
  const TFolderEntry* entry = Entry(index);
  if (!entry) return;
  const TColorRef textColor = canvas.Font().ColorValue();
  const TColorRef fillColor = canvas.Brush().ColorValue();
  // The theme's picture, else our glyph: a folder with its tab, or a page with a folded corner.
  const int32_t x = rect.Left + 3, y = rect.Top + (rect.Height() - 12) / 2;
  canvas.Brush().ApplyColor(entry->IsFolder ? 0x0040C0E0 : 0x00FFFFFF);
  if (TBitmap* picture = EntryPicture(*entry)) {
    canvas.DrawGraphic(rect.Left + 1, rect.Top + (rect.Height() - kFolderListPictureSize) / 2, picture);
  } else if (entry->IsFolder) {
    canvas.FillRectangle(TRect{x, y + 2, x + 14, y + 12});
    canvas.FillRectangle(TRect{x, y, x + 6, y + 2});
    canvas.Brush().ApplyColor(0x00206080);
    canvas.FrameRectangle(TRect{x, y + 2, x + 14, y + 12});
  } else {
    canvas.FillRectangle(TRect{x + 2, y, x + 12, y + 12});
    canvas.Brush().ApplyColor(0x00808080);
    canvas.FrameRectangle(TRect{x + 2, y, x + 12, y + 12});
    canvas.FillRectangle(TRect{x + 9, y, x + 12, y + 3});
  }
  canvas.Brush().ApplyColor(fillColor);
  canvas.Font().ApplyColor(textColor);
  canvas.TextOutAnsi(rect.Left + kFolderListGlyphWidth, rect.Top + (rect.Height() - canvas.MeasureTextHeight("A")) / 2,
                     entry->Name);
}

}  // namespace qv::commdlg
