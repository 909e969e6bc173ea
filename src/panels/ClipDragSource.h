// Dragging a clip from the Clip Library page: a data object that offers only the program's
// private clip format (its data is never read: a document window that sees the format inserts
// the current clip), the drop source and the format enumerator. Other programs get no type
// they know, so a clip dropped outside the program does nothing there.
#pragma once

#include <cstdint>

#include "platform/clipboard/DragDrop.h"

namespace qv {

class TClipLib_OLEDragDrop_IDataObject : public clip::IDataObject {
 public:
  // format: the private clip format's number.
  explicit TClipLib_OLEDragDrop_IDataObject(uint32_t format) : format_(format) {}
  clip::HRESULT GetData(const clip::TFormatEtc& format, clip::TClipData& medium) override;
  clip::HRESULT GetDataHere(const clip::TFormatEtc& format, clip::TClipData& medium) override;
  clip::HRESULT QueryGetData(const clip::TFormatEtc& format) override;
  clip::HRESULT GetCanonicalFormatEtc(const clip::TFormatEtc& format, clip::TFormatEtc& out) override;
  clip::HRESULT SetData(const clip::TFormatEtc& format, clip::TClipData& medium, bool release) override;
  clip::HRESULT EnumFormatEtc(uint32_t direction, clip::TDropRef<clip::IEnumFormatEtc>& out) override;
  clip::HRESULT DAdvise(const clip::TFormatEtc& format, uint32_t flags, void* sink, uint32_t& connection) override;
  clip::HRESULT DUnadvise(uint32_t connection) override;
  clip::HRESULT EnumDAdvise(void*& out) override;

 private:
  uint32_t format_;
};

class TClipLib_OLEDragDrop_IDropSource : public clip::IDropSource {
 public:
  // Esc cancels, the left button's release drops.
  clip::HRESULT QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
  clip::HRESULT GiveFeedback(uint32_t effect) override;
};

class TClipLib_OLEDragDrop_IEnumFormatEtc : public clip::IEnumFormatEtc {
 public:
  explicit TClipLib_OLEDragDrop_IEnumFormatEtc(uint32_t format) : format_(format) {}
  // The first call gives the one format; later calls none (S_FALSE).
  clip::HRESULT Next(uint32_t count, clip::TFormatEtc* out, uint32_t* fetched) override;
  clip::HRESULT Skip(uint32_t count) override;
  clip::HRESULT Reset() override;
  clip::HRESULT Clone(clip::TDropRef<clip::IEnumFormatEtc>& out) override;

 private:
  uint32_t format_;
  uint32_t position_ = 0;
};

// The private clip format as a drag offers it: content aspect, index -1, global memory.
clip::TFormatEtc ClipLibraryFormatEtc(uint32_t format);

// Runs the drag of the current clip (copy only): the STARTDRAG sound, then the drag loop.
// Returns the loop's result (DRAGDROP_S_DROP or DRAGDROP_S_CANCEL; E_FAIL without the
// private format).
clip::HRESULT DragCurrentClip();

}  // namespace qv
