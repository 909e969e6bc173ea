// The list gallery: the process-wide ready-made list formats (simple bulleted, simple
// numbered and outline lists), read from the stored "ListGallery" text or the built-in LSTGAL
// document, with a default list of each kind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "foundation/Settings.h"

namespace qv {

struct TListGallery {
  std::unique_ptr<TDoc> Doc;  // windowless; its list definitions are the gallery's, in order
  std::array<std::vector<TAutoList*>, 3> Kinds;  // by TListKind, in gallery order
  std::string Rtf;  // the text the document was read from
  // The document differs from Rtf (picture bullets added, gallery commands run): the exit
  // writes it again.
  bool Changed = false;
  // Where the stored text is read from (the options holder's read store when empty).
  std::function<TSettingsStorage&()> ReadStore;
  // The picture files of the clip library's "Images/Bullets" folder in folder order (the clip
  // library scanned first); none while nothing is installed.
  std::function<std::vector<std::string>()> BulletFiles;
  // That folder's path (ending in "/") when it exists and holds files; empty otherwise.
  std::function<std::string()> BulletFolder;
};
TListGallery& ListGalleryState();

// Loads the gallery unless it is loaded: the stored "ListGallery" text (ignored with
// defaults), else the built-in one. A gallery that lacks a kind is replaced by the built-in
// gallery with the defaults reset. False only when even the built-in one cannot be read.
bool LoadListGallery(bool defaults);
// Frees the gallery document (the next load reads it again).
void FreeListGallery();
// The default list of a kind (the settings' index into the kind's lists), loading the
// gallery first; nullptr when there is none.
const TAutoList* GalleryDefaultList(int32_t kind);

// Frees the gallery, resets the three defaults and loads the built-in gallery (with the
// picture bullets of the clip library).
bool RestoreBuiltInListGallery();

// The gallery's default index of a kind (the settings value) and its lists.
int32_t& ListGalleryDefaultIndex(int32_t kind);
// A bullet picture wider or taller than this (pixels) is not taken into the gallery.
inline constexpr int32_t kMaxGalleryBulletPixels = 512;

// ---- Changing the gallery (the list dialog's gallery commands) ----
// Each marks the gallery modified ("LstGal_Modified") and changed.
void MarkListGalleryModified();
// A copy of the list made for the gallery document, inserted after the last gallery list
// whose kind is not greater and appended to its kind list; the copy.
TAutoList* AddGalleryList(const TAutoList& list);
// The kind's default is not removed (false). Otherwise the list leaves its kind list and the
// document; the default index keeps naming the same list.
bool DeleteGalleryList(TAutoList* list);
// Swaps the list with its left (step -1) or right (step 1) neighbour of the same kind, in the
// kind list and in the document; false when there is none.
bool MoveGalleryList(TAutoList* list, int32_t step);
// The list becomes its kind's default.
void SetGalleryDefault(TAutoList* list);
// The list is its kind's default.
bool IsGalleryDefault(const TAutoList* list);

// The RTF of the built-in gallery.
std::string BuiltInListGalleryRtf();

// The gallery's RTF for the options writer (TOptionsProgram::GetListGalleryRtf): false when
// the gallery was not loaded during the run. A changed gallery is written again through the
// RTF writer (the text read when that fails); an unchanged one gives the text it was read
// from.
bool GetListGalleryRtf(std::string& rtf);

// Installs the gallery behind the editing layer's list-gallery slot (SetListGallery).
void InstallListGallery();

}  // namespace qv
