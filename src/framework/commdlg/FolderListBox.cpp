// The folder view's list.
#include "framework/commdlg/FolderListBox.h"

namespace qv::commdlg {

namespace {

constexpr int32_t kFolderListGlyphWidth = 20;

}  // namespace

TFolderListBox::TFolderListBox(TComponent* owner) : TListBox(owner) {
  SetStyle(lbOwnerDrawFixed);
  SetItemHeight(16);
}

void TFolderListBox::Fill(const std::string& folder, std::string_view patterns, bool foldersOnly) {
  folder_ = folder;
  entries_ = ListFolder(folder, patterns, foldersOnly);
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

void TFolderListBox::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState) {
  TCanvas& canvas = Canvas();
  canvas.FillRectangle(rect);
  const TFolderEntry* entry = Entry(index);
  if (!entry) return;
  const TColorRef textColor = canvas.Font().ColorValue();
  const TColorRef fillColor = canvas.Brush().ColorValue();
  // The glyph: a folder with its tab, or a page with a folded corner.
  const int32_t x = rect.Left + 3, y = rect.Top + (rect.Height() - 12) / 2;
  canvas.Brush().ApplyColor(entry->IsFolder ? 0x0040C0E0 : 0x00FFFFFF);
  if (entry->IsFolder) {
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
