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
  // Where the stored text is read from (the options holder's read store when empty).
  std::function<TSettingsStorage&()> ReadStore;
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

// The RTF of the built-in gallery.
std::string BuiltInListGalleryRtf();

// The gallery's RTF for the options writer (TOptionsProgram::GetListGalleryRtf): false when
// the gallery was not loaded during the run. Nothing changes a loaded gallery yet, so the
// text is the one it was read from.
bool GetListGalleryRtf(std::string& rtf);

// Installs the gallery behind the editing layer's list-gallery slot (SetListGallery).
void InstallListGallery();

}  // namespace qv
