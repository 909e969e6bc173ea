#include "app/ListWindows.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ListBullets.h"
#include "dialogs/ListDialog.h"
#include "framework/CommonDialogs.h"
#include "panels/ClipLibrary.h"
#include "proofing/ListGallery.h"
#include "shell/FloatingToolbar.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

IListDialog* gLwPreviousListDialog = nullptr;

// The clip library's "Images/Bullets" folder (scanned when it has no tree yet); nullptr.
TClipLibFolder* LwBulletFolder() {
  TClipLibrary& library = ClipLibrary();
  if (!library.Root()) library.Refresh();
  TClipLibFolder* root = library.Root();
  return root ? root->FindByPath(library.Folder() + "/Images/Bullets/") : nullptr;
}

// The main window's Open Picture dialog for one file, its options and file name put back.
bool LwChooseBulletPicture(TBulletPictureRequest& request) {
  TMainForm* form = GetMainForm();
  TOpenDialog* dialog = form ? form->OpenPicDlg : nullptr;
  if (!dialog) return false;
  const TOpenOptions options = dialog->Options();
  const std::string fileName = dialog->GetFileName();
  const std::string folder = dialog->InitialDir();
  dialog->SetOptions(options & ~TOpenOptions(ofAllowMultiSelect));
  if (!request.InitialFile.empty()) {
    dialog->SetFileName(request.InitialFile);
  } else {
    dialog->SetFileName("");
    dialog->SetInitialDir(request.InitialFolder);
  }
  const bool ok = dialog->Execute();
  if (ok) {
    request.File = dialog->GetFileName();
    request.FilterIndex = dialog->GetFilterIndex();
  }
  dialog->SetOptions(options);
  dialog->SetFileName(fileName);
  dialog->SetInitialDir(folder);
  return ok;
}

// The list dialog's previews as the main window's full-preview sources.
std::map<TListDialogPreview*, std::unique_ptr<TListPreviewSource>> gLwPreviewSources;

void LwAddDialogPreview(TListDialogPreview* preview) {
  auto source = std::make_unique<TListPreviewSource>();
  source->Control = preview->Control;
  source->HitTest = [preview](TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin) {
    TListPreviewInfo info;
    if (!preview->HitTest || !preview->HitTest(mouse, buttonPos, origin, info)) return false;
    item.Item = info.Index;
    item.Rect = TRect{0, 0, info.NeededWidth, info.NeededHeight};
    item.VerticalOffset = info.Offset;
    return true;
  };
  source->Paint = [preview](TForm& form, const TListPreviewItem& item) {
    if (!preview->Paint) return;
    TListPreviewInfo info;
    info.Index = item.Item;
    info.NeededWidth = item.Rect.Right - item.Rect.Left;
    info.NeededHeight = item.Rect.Bottom - item.Rect.Top;
    info.Offset = item.VerticalOffset;
    preview->Paint(form.Canvas(), TRect{1, 1, form.GetClientWidth() - 1, form.GetClientHeight() - 1}, info);
  };
  AddListPreviewSource(source.get());
  gLwPreviewSources[preview] = std::move(source);
}

void LwRemoveDialogPreview(TListDialogPreview* preview) {
  const auto it = gLwPreviewSources.find(preview);
  if (it == gLwPreviewSources.end()) return;
  TListPreviewSource* source = it->second.get();
  RemoveListPreviewSource(source);
  // The offer and an open full preview let go of the dialog's preview.
  if (TFullListPreviewButtonForm* button = FullListPreviewButton(); button && button->Source == source) {
    button->Source = nullptr;
    button->Hide();
  }
  if (TFullListPreviewForm* full = FullListPreview(); full && full->Source == source) {
    full->Source = nullptr;
    full->Release();
  }
  gLwPreviewSources.erase(it);
}

}  // namespace

void InstallListWindows() {
  TListGallery& gallery = ListGalleryState();
  gallery.BulletFiles = [] {
    std::vector<std::string> files;
    if (TClipLibFolder* folder = LwBulletFolder())
      for (size_t i = 0; i < folder->Clips.size(); ++i) files.push_back(folder->ClipPath(i));
    return files;
  };
  gallery.BulletFolder = [] {
    TClipLibFolder* folder = LwBulletFolder();
    return folder && !folder->Clips.empty() ? folder->Path : std::string();
  };
  SetBulletPictureDialog(&LwChooseBulletPicture);
  gLwPreviousListDialog = SetListDialog(&ProgramListDialog());
  ListDialogPreviewHooks() = {&LwAddDialogPreview, &LwRemoveDialogPreview};
}

void UninstallListWindows() {
  SetListDialog(gLwPreviousListDialog);
  gLwPreviousListDialog = nullptr;
  ListDialogPreviewHooks() = {};
  SetBulletPictureDialog({});
  TListGallery& gallery = ListGalleryState();
  gallery.BulletFiles = nullptr;
  gallery.BulletFolder = nullptr;
  // The settings were written before the dispatcher goes; the gallery document goes now,
  // while the model's managers its lists and pictures refer to still exist.
  FreeListGallery();
}

bool ChooseListBullet(TDoc& doc, TAutoList& list, int32_t level, bool picture) {
  return picture ? ChooseBulletPicture(list, level, doc) : ChooseBulletSymbol(list, level);
}

}  // namespace qv
