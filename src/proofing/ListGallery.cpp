#include "proofing/ListGallery.h"

#include <algorithm>

#include "document/editing/ListFormatting.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Resources.h"
#include "formats/rtf/RtfReader.h"

namespace qv {

namespace {

// A windowless document read from the RTF text; nullptr when the text does not load.
std::unique_ptr<TDoc> LgReadGallery(const std::string& rtf) {
  if (rtf.empty()) return nullptr;
  auto doc = std::make_unique<TDoc>(false);
  if (!LoadRtfFromMemory(*doc, rtf)) return nullptr;
  return doc;
}

TSettingsStorage& LgStore() {
  TListGallery& gallery = ListGalleryState();
  return gallery.ReadStore ? gallery.ReadStore() : OptionsHolder().ReadStorage();
}

int32_t& LgDefaultIndex(int32_t kind) {
  TInternalOptions& o = Options().Internal;
  return kind == lkBulleted ? o.DefBulList : kind == lkNumbered ? o.DefNumList : o.DefOutlList;
}

class TGallerySlot : public IListGallery {
 public:
  std::unique_ptr<TDoc> LoadGalleryDocument() override {
    if (!LoadListGallery(false)) return nullptr;
    return LgReadGallery(ListGalleryState().Rtf);
  }
};

}  // namespace

TListGallery& ListGalleryState() {
  static TListGallery gallery;
  return gallery;
}

std::string BuiltInListGalleryRtf() {
  const TResourceBytes bytes = ResourceData("LSTGAL", "RCDATA");
  return bytes.Size > 0 ? std::string(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size))
                        : std::string();
}

bool LoadListGallery(bool defaults) {
  TListGallery& gallery = ListGalleryState();
  if (gallery.Doc) return true;
  if (!defaults) {
    gallery.Rtf = LgStore().ReadLongString("ListGallery", "");
    gallery.Doc = LgReadGallery(gallery.Rtf);
  }
  if (!gallery.Doc) {
    gallery.Rtf = BuiltInListGalleryRtf();
    gallery.Doc = LgReadGallery(gallery.Rtf);
    if (!gallery.Doc) return false;
    Options().Internal.LstGal_Modified = false;
  }
  for (auto& kind : gallery.Kinds) kind.clear();
  for (int32_t i = 0; i < gallery.Doc->Lists.Count(); ++i) {
    TAutoList* list = gallery.Doc->Lists.GetAs<TAutoList>(i);
    const int32_t kind = list ? list->Kind() : -1;
    if (kind >= 0 && kind < 3) gallery.Kinds[static_cast<size_t>(kind)].push_back(list);
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    int32_t& index = LgDefaultIndex(kind);
    if (index < 0 || index >= static_cast<int32_t>(gallery.Kinds[static_cast<size_t>(kind)].size())) index = 0;
  }
  const bool complete = std::none_of(gallery.Kinds.begin(), gallery.Kinds.end(),
                                     [](const std::vector<TAutoList*>& k) { return k.empty(); });
  if (complete) return true;
  // A gallery without some kind gives way to the built-in one.
  FreeListGallery();
  for (int32_t kind = 0; kind < 3; ++kind) LgDefaultIndex(kind) = 0;
  if (defaults) return false;
  return LoadListGallery(true);
}

void FreeListGallery() {
  TListGallery& gallery = ListGalleryState();
  for (auto& kind : gallery.Kinds) kind.clear();
  gallery.Doc.reset();
  gallery.Rtf.clear();
}

const TAutoList* GalleryDefaultList(int32_t kind) {
  if (kind < 0 || kind > 2 || !LoadListGallery(false)) return nullptr;
  const std::vector<TAutoList*>& lists = ListGalleryState().Kinds[static_cast<size_t>(kind)];
  if (lists.empty()) return nullptr;
  const int32_t index = LgDefaultIndex(kind);
  return lists[static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(lists.size()) - 1))];
}

bool GetListGalleryRtf(std::string& rtf) {
  const TListGallery& gallery = ListGalleryState();
  if (!gallery.Doc) return false;
  rtf = gallery.Rtf;
  return true;
}

void InstallListGallery() {
  static TGallerySlot slot;
  SetListGallery(&slot);
}

}  // namespace qv
