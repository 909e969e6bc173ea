#include "panels/ClipDragSource.h"

#include "document/editing/Clipboard.h"
#include "foundation/EventSounds.h"

namespace qv {

namespace {
constexpr int32_t kStartDragSound = 10000;
constexpr clip::HRESULT kFail = static_cast<clip::HRESULT>(0x80004005);
}  // namespace

clip::TFormatEtc ClipLibraryFormatEtc(uint32_t format) {
  clip::TFormatEtc f;
  f.Format = format;
  f.HasTargetDevice = false;
  f.Aspect = clip::DVASPECT_CONTENT;
  f.Index = -1;
  f.Tymed = clip::TYMED_HGLOBAL;
  return f;
}

// ---- Data object ----

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::GetData(const clip::TFormatEtc& format, clip::TClipData& medium) {
  if (format.Format != format_) return clip::DV_E_FORMATETC;
  medium = clip::TClipData::FromBytes({});
  return clip::S_OK;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::GetDataHere(const clip::TFormatEtc&, clip::TClipData&) {
  return clip::E_NOTIMPL;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::QueryGetData(const clip::TFormatEtc& format) {
  return format.Format == format_ ? clip::S_OK : clip::DV_E_FORMATETC;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::GetCanonicalFormatEtc(const clip::TFormatEtc&, clip::TFormatEtc&) {
  return clip::E_NOTIMPL;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::SetData(const clip::TFormatEtc&, clip::TClipData&, bool) {
  return clip::E_NOTIMPL;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::EnumFormatEtc(uint32_t direction,
                                                              clip::TDropRef<clip::IEnumFormatEtc>& out) {
  if (direction != clip::DATADIR_GET) {
    out.reset();
    return clip::E_NOTIMPL;
  }
  out = clip::TDropRef<clip::IEnumFormatEtc>::Adopt(new TClipLib_OLEDragDrop_IEnumFormatEtc(format_));
  return clip::S_OK;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::DAdvise(const clip::TFormatEtc&, uint32_t, void*, uint32_t&) {
  return clip::OLE_E_ADVISENOTSUPPORTED;
}

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::DUnadvise(uint32_t) { return clip::OLE_E_ADVISENOTSUPPORTED; }

clip::HRESULT TClipLib_OLEDragDrop_IDataObject::EnumDAdvise(void*& out) {
  out = nullptr;
  return clip::OLE_E_ADVISENOTSUPPORTED;
}

// ---- Drop source ----

clip::HRESULT TClipLib_OLEDragDrop_IDropSource::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  if (escapePressed) return clip::DRAGDROP_S_CANCEL;
  if (!(keyState & win::MK_LBUTTON)) return clip::DRAGDROP_S_DROP;
  return clip::S_OK;
}

clip::HRESULT TClipLib_OLEDragDrop_IDropSource::GiveFeedback(uint32_t) { return clip::DRAGDROP_S_USEDEFAULTCURSORS; }

// ---- Format enumerator ----

clip::HRESULT TClipLib_OLEDragDrop_IEnumFormatEtc::Next(uint32_t count, clip::TFormatEtc* out, uint32_t* fetched) {
  uint32_t n = 0;
  if (count > 0 && out && position_ == 0) {
    out[0] = ClipLibraryFormatEtc(format_);
    n = 1;
    ++position_;
  }
  if (fetched) *fetched = n;
  return n == 1 ? clip::S_OK : clip::S_FALSE;
}

clip::HRESULT TClipLib_OLEDragDrop_IEnumFormatEtc::Skip(uint32_t count) {
  position_ += count;
  return clip::S_OK;
}

clip::HRESULT TClipLib_OLEDragDrop_IEnumFormatEtc::Reset() {
  position_ = 0;
  return clip::S_OK;
}

clip::HRESULT TClipLib_OLEDragDrop_IEnumFormatEtc::Clone(clip::TDropRef<clip::IEnumFormatEtc>& out) {
  out = clip::TDropRef<clip::IEnumFormatEtc>::Adopt(new TClipLib_OLEDragDrop_IEnumFormatEtc(format_));
  return clip::S_OK;
}

// ---- The drag ----

clip::HRESULT DragCurrentClip() {
  TClipboardManager* manager = ClipboardManager();
  const uint32_t format = manager ? manager->ClipLibraryFormat() : 0;
  if (format == 0) return kFail;
  PlayEventSound(kStartDragSound);
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(new TClipLib_OLEDragDrop_IDataObject(format));
  auto source = clip::TDropRef<clip::IDropSource>::Adopt(new TClipLib_OLEDragDrop_IDropSource);
  uint32_t effect = 0;
  return clip::DoDragDrop(data.get(), source.get(), clip::DROPEFFECT_COPY, effect);
}

}  // namespace qv
