#include "dialogs/ListBullets.h"

#include <utility>

#include "dialogs/InsertSymbol.h"
#include "document/editing/PictureFiles.h"
#include "document/model/FontManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "proofing/ListGallery.h"

namespace qv {

namespace {

TBulletPictureDialog& LbPictureDialog() {
  static TBulletPictureDialog dialog;
  return dialog;
}

// The user's pictures folder (~/Pictures when it exists, else the home folder).
std::string LbPicturesFolder() {
  std::string home = HomeFolder();
  AddTrailingBackslash(home);
  const std::string pictures = home + "Pictures/";
  return FolderExists(pictures) ? pictures : home;
}

}  // namespace

TBulletPictureDialog SetBulletPictureDialog(TBulletPictureDialog dialog) {
  return std::exchange(LbPictureDialog(), std::move(dialog));
}

bool ChooseBulletSymbol(TAutoList& list, int32_t level) {
  TListLevel& lv = list.Levels[static_cast<size_t>(list.UsedLevel(level))];
  TFontManager* fonts = FontManager();
  const int32_t fontIndex = lv.CharFormat[caFont];
  std::string font = "Arial";
  if (fonts && fontIndex >= 0 && fontIndex < fonts->RegistrationCount()) font = fonts->Registration(fontIndex).Name;
  const int32_t first = lv.Text.empty() ? ' ' : static_cast<int32_t>(lv.Text[0]);
  const int32_t code = PickSymbol(font, first, nullptr, 1);
  if (code <= 0 || code > 0xFFFF) return false;
  lv.Text = std::u16string(1, static_cast<char16_t>(code));
  if (fonts) {
    int32_t index = fonts->RegisteredFontIndex(font);
    if (index < 0) index = fonts->RegisterFont(font, kMixed, false);
    if (index >= 0) lv.CharFormat[caFont] = index;
  }
  lv.PictureBullet = 0;
  return true;
}

TBulletPictureRequest BulletPictureStart() {
  TBulletPictureRequest request;
  const std::string& last = Options().Internal.LastBulPic;
  if (!last.empty() && FileExistsPlain(last)) {
    request.InitialFile = last;
    return request;
  }
  const TListGallery& gallery = ListGalleryState();
  if (gallery.BulletFolder) request.InitialFolder = gallery.BulletFolder();
  if (request.InitialFolder.empty()) request.InitialFolder = LbPicturesFolder();
  return request;
}

bool ChooseBulletPicture(TAutoList& list, int32_t level, TDoc& doc) {
  const TBulletPictureDialog& dialog = LbPictureDialog();
  if (!dialog) return false;
  TBulletPictureRequest request = BulletPictureStart();
  PushCurrentFolder();
  const bool chosen = dialog(request) && !request.File.empty();
  PopCurrentFolder();
  if (!chosen) return false;
  Options().Internal.LastBulPic = request.File;
  TDocPicture* picture = LoadPictureFile(doc, request.File, kPictureDetect, 0);
  if (!picture) return false;
  list.Levels[static_cast<size_t>(list.UsedLevel(level))].PictureBullet = picture->Handle();
  return true;
}

}  // namespace qv
