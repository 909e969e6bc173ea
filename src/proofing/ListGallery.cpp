/*
 * Keeps one process-wide gallery of list formats: a windowless document owns the lists, and three
 * kind lists point into it. LoadListGallery fills both from the stored text or the built-in
 * resource and makes the default indexes fit, and GetListGalleryRtf turns the document back into
 * text for saving. The editing commands change the document, the kind list and the default index
 * together, then mark the gallery modified. A list pointer is good only until its list is deleted
 * or the gallery is freed, so callers must not keep one across a restore.
 */
#include "proofing/ListGallery.h"

#include <algorithm>

#include "document/editing/ListFormatting.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "document/editing/PictureFiles.h"
#include "foundation/Resources.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"

namespace qv {

namespace {

// A windowless document read from the RTF text; nullptr when the text does not load.
std::unique_ptr<TDoc> LgReadGallery(const std::string& rtf) {
  // An empty text counts as a failed load, which is how LoadListGallery comes to fall back on the
  // built-in gallery when nothing is stored.
  if (rtf.empty()) return nullptr;
  auto doc = std::make_unique<TDoc>(false);
  if (!LoadRtfFromMemory(*doc, rtf)) return nullptr;
  return doc;
}

TSettingsStorage& LgStore() {
  TListGallery& gallery = ListGalleryState();
  return gallery.ReadStore ? gallery.ReadStore() : OptionsHolder().ReadStorage();
}

// The picture bullets of the clip library's bullets folder, each a copy of the gallery's
// first list with the picture as its bullet, inserted after the last simple bulleted list
// from the second list on. A file that does not load, or is too large for a bullet, is
// skipped.
void LgAddPictureBullets(TListGallery& gallery) {
  // Must run before the kind lists are built, because the new lists reach them only through the
  // scan in LoadListGallery.
  if (!gallery.BulletFiles) return;
  TDoc& doc = *gallery.Doc;
  if (doc.Lists.Count() == 0) return;
  const std::vector<std::string> files = gallery.BulletFiles();
  // The search starts at the second list, so with kinds bulleted, bulleted, numbered the place is
  // 2. With no bulleted list after the first, it stays 0 and the pictures go to the front.
  int32_t at = 0;
  for (int32_t i = 1; i < doc.Lists.Count(); ++i) {
    const TAutoList* list = doc.Lists.GetAs<TAutoList>(i);
    if (list && list->Kind() == lkBulleted) at = i + 1;
  }
  for (const std::string& file : files) {
    TDocPicture* picture = LoadPictureFile(doc, file, kPictureDetect, kPictureQuiet);
    if (!picture) continue;
    int32_t w = 0, h = 0;
    picture->DisplaySize(w, h);
    if (w <= 0 || h <= 0 || w > kMaxGalleryBulletPixels || h > kMaxGalleryBulletPixels) continue;
    // A picture without a stated size gets one from its pixels at 15 twips each, so 20 pixels
    // become 300. The width is needed below for the indent.
    if (picture->Format.Width <= 0 || picture->Format.Height <= 0) {
      picture->Format.Width = w * 15;
      picture->Format.Height = h * 15;
    }
    const TAutoList* first = doc.Lists.GetAs<TAutoList>(0);
    auto list = std::make_unique<TAutoList>();
    list->Assign(*first);
    TListLevel& level = list->Levels[0];
    level.PictureBullet = picture->Handle();
    int32_t& fi = level.ParFormat[paFirstIndent];
    int32_t& li = level.ParFormat[paLeftIndent];
    // An unset indent holds kMixed, which must become 0 before it is used in sums.
    if (fi == kMixed) fi = 0;
    if (li == kMixed) li = 0;
    // The hanging indent must hold the picture and 5 percent more. Both indents move by 90, so the
    // bullet keeps its place and only the text shifts right. A width of 300 needs 315: a first
    // indent of -270 becomes -360 after one step.
    const int64_t room = int64_t{picture->Format.Width} * 105 / 100;
    while (-int64_t{fi} < room) {
      fi -= 90;
      li += 90;
    }
    doc.Lists.Insert(std::min(at, doc.Lists.Count()), list.release());
    // Stepping on keeps the bullets in the order of their files.
    ++at;
    gallery.Changed = true;
  }
}

// The kind list and index of a gallery list; false when it is not one.
bool LgFind(const TAutoList* list, int32_t& kind, int32_t& index) {
  // When nothing is found, kind is left at 3 and index is untouched, so callers must test the
  // result before using either. An unloaded gallery has empty kind lists and finds nothing.
  TListGallery& gallery = ListGalleryState();
  for (kind = 0; kind < 3; ++kind) {
    const auto& lists = gallery.Kinds[static_cast<size_t>(kind)];
    const auto it = std::find(lists.begin(), lists.end(), list);
    if (it != lists.end()) {
      index = static_cast<int32_t>(it - lists.begin());
      return true;
    }
  }
  return false;
}

// Gives the editing layer a document of its own on each call, so that the caller can change or
// free it without touching the shared gallery. An unchanged gallery is read again from its text; a
// changed one no longer matches that text and is copied list by list.
class TGallerySlot : public IListGallery {
 public:
  std::unique_ptr<TDoc> LoadGalleryDocument() override {
    if (!LoadListGallery(false)) return nullptr;
    TListGallery& gallery = ListGalleryState();
    if (!gallery.Changed) return LgReadGallery(gallery.Rtf);
    // A gallery changed in this run: copies of its lists in gallery order.
    auto doc = std::make_unique<TDoc>(false);
    for (int32_t i = 0; i < gallery.Doc->Lists.Count(); ++i) {
      const TAutoList* list = gallery.Doc->Lists.GetAs<TAutoList>(i);
      if (!list) continue;
      auto copy = std::make_unique<TAutoList>();
      copy->AssignToDocument(*list, *doc);
      doc->Lists.Add(copy.release());
    }
    return doc;
  }
};

}  // namespace

// Returns a reference into the settings, so assigning to it changes the stored default at once.
// Any kind other than bulleted or numbered gives the outline default.
int32_t& ListGalleryDefaultIndex(int32_t kind) {
  TInternalOptions& o = Options().Internal;
  return kind == lkBulleted ? o.DefBulList : kind == lkNumbered ? o.DefNumList : o.DefOutlList;
}

TListGallery& ListGalleryState() {
  // Never destroyed: a gallery still loaded when the process ends must not be freed after
  // the model's managers that its lists and pictures refer to (the program frees it itself).
  static TListGallery* gallery = new TListGallery;
  return *gallery;
}

// A missing resource gives an empty string, which LgReadGallery then reports as a failed load.
std::string BuiltInListGalleryRtf() {
  const TResourceBytes bytes = ResourceData("LSTGAL", "RCDATA");
  return bytes.Size > 0 ? std::string(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size))
                        : std::string();
}

bool LoadListGallery(bool defaults) {
  TListGallery& gallery = ListGalleryState();
  // A loaded gallery is kept even when defaults is true, so a caller that wants the built-in one
  // must free the gallery first.
  if (gallery.Doc) return true;
  if (!defaults) {
    gallery.Rtf = LgStore().ReadLongString("ListGallery", "");
    gallery.Doc = LgReadGallery(gallery.Rtf);
  }
  if (!gallery.Doc) {
    gallery.Rtf = BuiltInListGalleryRtf();
    gallery.Doc = LgReadGallery(gallery.Rtf);
    if (!gallery.Doc) return false;
    // Cleared before the picture bullets are added, since adding one sets it again: the document
    // then holds lists that Rtf lacks.
    gallery.Changed = false;
    LgAddPictureBullets(gallery);
    Options().Internal.LstGal_Modified = false;
  } else {
    gallery.Changed = false;
  }
  // The kind lists hold plain pointers into the document and are rebuilt from it in document
  // order.
  for (auto& kind : gallery.Kinds) kind.clear();
  for (int32_t i = 0; i < gallery.Doc->Lists.Count(); ++i) {
    TAutoList* list = gallery.Doc->Lists.GetAs<TAutoList>(i);
    const int32_t kind = list ? list->Kind() : -1;
    if (kind >= 0 && kind < 3) gallery.Kinds[static_cast<size_t>(kind)].push_back(list);
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    int32_t& index = ListGalleryDefaultIndex(kind);
    // A stored index may come from a gallery with more lists. With 5 lists, an index of 5 or more
    // goes back to 0.
    if (index < 0 || index >= static_cast<int32_t>(gallery.Kinds[static_cast<size_t>(kind)].size())) index = 0;
  }
  const bool complete = std::none_of(gallery.Kinds.begin(), gallery.Kinds.end(),
                                     [](const std::vector<TAutoList*>& k) { return k.empty(); });
  if (complete) return true;
  // A gallery without some kind gives way to the built-in one.
  FreeListGallery();
  for (int32_t kind = 0; kind < 3; ++kind) ListGalleryDefaultIndex(kind) = 0;
  // Ends the recursion: the second call comes with defaults set and cannot start a third.
  if (defaults) return false;
  return LoadListGallery(true);
}

void FreeListGallery() {
  TListGallery& gallery = ListGalleryState();
  // The pointers go before the document that owns their lists. The ReadStore, BulletFiles and
  // BulletFolder hooks stay for the next load.
  for (auto& kind : gallery.Kinds) kind.clear();
  gallery.Doc.reset();
  gallery.Rtf.clear();
  gallery.Changed = false;
}

bool RestoreBuiltInListGallery() {
  // Freeing comes first because LoadListGallery returns at once while a document is present.
  FreeListGallery();
  for (int32_t kind = 0; kind < 3; ++kind) ListGalleryDefaultIndex(kind) = 0;
  return LoadListGallery(true);
}

void MarkListGalleryModified() {
  // The settings flag records the modification in the options; Changed makes GetListGalleryRtf
  // write the document anew and LoadGalleryDocument copy it.
  Options().Internal.LstGal_Modified = true;
  ListGalleryState().Changed = true;
}

TAutoList* AddGalleryList(const TAutoList& list) {
  if (!LoadListGallery(false)) return nullptr;
  TListGallery& gallery = ListGalleryState();
  TDoc& doc = *gallery.Doc;
  auto copy = std::make_unique<TAutoList>();
  copy->AssignToDocument(list, doc);
  const int32_t kind = std::clamp(copy->Kind(), 0, 2);
  // With kinds 0, 0, 1, 2 a new list of kind 1 goes in at 3. All lists of its own kind lie before
  // that place, so appending to the kind list keeps both orders alike.
  int32_t at = 0;
  for (int32_t i = 0; i < doc.Lists.Count(); ++i) {
    const TAutoList* other = doc.Lists.GetAs<TAutoList>(i);
    if (other && other->Kind() <= kind) at = i + 1;
  }
  TAutoList* added = copy.release();
  doc.Lists.Insert(at, added);
  gallery.Kinds[static_cast<size_t>(kind)].push_back(added);
  MarkListGalleryModified();
  return added;
}

bool DeleteGalleryList(TAutoList* list) {
  int32_t kind = 0, index = 0;
  if (!LgFind(list, kind, index) || IsGalleryDefault(list)) return false;
  TListGallery& gallery = ListGalleryState();
  auto& lists = gallery.Kinds[static_cast<size_t>(kind)];
  int32_t& def = ListGalleryDefaultIndex(kind);
  // The default index follows its list: with default 3, removing index 1 makes it 2. The two are
  // never equal here, as the default list was refused above.
  if (def > index) --def;
  lists.erase(lists.begin() + index);
  const int32_t at = gallery.Doc->Lists.IndexOf(list);
  if (at >= 0) gallery.Doc->Lists.Delete(at);
  delete list;
  MarkListGalleryModified();
  return true;
}

bool MoveGalleryList(TAutoList* list, int32_t step) {
  int32_t kind = 0, index = 0;
  if (!LgFind(list, kind, index) || (step != -1 && step != 1)) return false;
  TListGallery& gallery = ListGalleryState();
  auto& lists = gallery.Kinds[static_cast<size_t>(kind)];
  const int32_t other = index + step;
  if (other < 0 || other >= static_cast<int32_t>(lists.size())) return false;
  TAutoList* neighbour = lists[static_cast<size_t>(other)];
  std::swap(lists[static_cast<size_t>(index)], lists[static_cast<size_t>(other)]);
  int32_t& def = ListGalleryDefaultIndex(kind);
  // The default stays with its list, not its position: if list 2 is the default and moves left,
  // the default becomes 1, and list 1, if it was the default, becomes 2.
  if (def == index)
    def = other;
  else if (def == other)
    def = index;
  // The two lists need not be adjacent in the document, so their places are looked up and
  // exchanged; lists of other kinds between them stay put.
  const int32_t a = gallery.Doc->Lists.IndexOf(list);
  const int32_t b = gallery.Doc->Lists.IndexOf(neighbour);
  if (a >= 0 && b >= 0) gallery.Doc->Lists.Exchange(a, b);
  MarkListGalleryModified();
  return true;
}

void SetGalleryDefault(TAutoList* list) {
  int32_t kind = 0, index = 0;
  if (!LgFind(list, kind, index)) return;
  ListGalleryDefaultIndex(kind) = index;
  MarkListGalleryModified();
}

bool IsGalleryDefault(const TAutoList* list) {
  int32_t kind = 0, index = 0;
  return list && LgFind(list, kind, index) && ListGalleryDefaultIndex(kind) == index;
}

const TAutoList* GalleryDefaultList(int32_t kind) {
  if (kind < 0 || kind > 2 || !LoadListGallery(false)) return nullptr;
  const std::vector<TAutoList*>& lists = ListGalleryState().Kinds[static_cast<size_t>(kind)];
  if (lists.empty()) return nullptr;
  const int32_t index = ListGalleryDefaultIndex(kind);
  // The index is clamped again because ListGalleryDefaultIndex lets callers write any value after
  // the load.
  return lists[static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(lists.size()) - 1))];
}

bool GetListGalleryRtf(std::string& rtf) {
  const TListGallery& gallery = ListGalleryState();
  if (!gallery.Doc) return false;
  // Set first, so that the text read at load remains the answer if the writing below fails or
  // gives no bytes.
  rtf = gallery.Rtf;
  if (!gallery.Changed) return true;
  TDoc& doc = *gallery.Doc;
  if (doc.ParCount() == 0) return true;
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  options.Target = &target;
  options.Format = fcRtf;
  options.Options = soCopy;
  const int32_t last = doc.MainLastParagraph();
  MakeDocRange(0, 0, last, std::max(0, doc.ParLength(last) - 1), options.Range);
  // Every list goes out, although no paragraph of the gallery uses it.
  const bool all = doc.Flag(dfWriteAllLists);
  // The flag belongs to the shared document, so its former value is put back after the write.
  doc.SetFlag(dfWriteAllLists, true);
  const int32_t written = Write(doc, options);
  doc.SetFlag(dfWriteAllLists, all);
  if (written == 0 && target.Count() > 0)
    rtf.assign(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
  return true;
}

void InstallListGallery() {
  // Static, because the slot is handed over by address and must outlive this call.
  static TGallerySlot slot;
  SetListGallery(&slot);
}

}  // namespace qv
