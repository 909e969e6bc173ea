// Drag and drop of the document window with other windows and programs: the window's drop
// target (registered with every window handle), and the data object, drop source and format
// enumerator of a drag of its selection out of the window.
//
// As a target the window accepts what the paste engine reads, dropped files and the clip
// library's items; it tracks the drag with its own drop caret, auto-scroll and status text by
// feeding the drag's points to itself as mouse moves. As a source it offers "Rich Text Format"
// and then the picture formats for a lone picture or object, else the text formats, each
// rendered on request by the clipboard manager from the source document's selection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clipboard/DragDrop.h"

namespace qv {

class TDoc;
class TDocForm;
class TOperation;

// What a drag started by one of the program's windows shares while DoDragDrop runs.
struct TDocDragState {
  std::shared_ptr<const std::vector<clip::TFormatEtc>> Offered;
  TDoc* Source = nullptr;            // the dragged selection's document
  TDoc* DropTarget = nullptr;        // the program's document it was dropped into
  TOperation* DropOperation = nullptr;  // the undo operation of that drop
};
TDocDragState& DocDragState();

// The formats a drag of the document's selection offers, in order.
std::vector<clip::TFormatEtc> OfferedDragFormats(TDoc& doc);

class TDocForm_OLEDragDrop_IDropTarget : public clip::IDropTarget {
 public:
  explicit TDocForm_OLEDragDrop_IDropTarget(TDocForm& form) : form_(&form) {}
  clip::HRESULT DragEnter(clip::IDataObject* data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  clip::HRESULT DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) override;
  clip::HRESULT DragLeave() override;
  clip::HRESULT Drop(clip::IDataObject* data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  // The window is being destroyed: the target answers nothing more.
  void Detach() { form_ = nullptr; }

  bool Accepted = false;
  bool ClipItem = false;
  bool FilesOnly = false;
  uint32_t AllowedEffects = 0;
  uint32_t LastEffect = 0;

 private:
  uint32_t EffectFor(uint32_t keyState) const;
  TDocForm* form_;
};

class TDocForm_OLEDragDrop_IDataObject : public clip::IDataObject {
 public:
  explicit TDocForm_OLEDragDrop_IDataObject(TDocForm& form) : form_(&form) {}
  clip::HRESULT GetData(const clip::TFormatEtc& format, clip::TClipData& medium) override;
  clip::HRESULT QueryGetData(const clip::TFormatEtc& format) override;
  clip::HRESULT EnumFormatEtc(uint32_t direction, clip::TDropRef<clip::IEnumFormatEtc>& out) override;

 private:
  TDocForm* form_;
};

class TDocForm_OLEDragDrop_IDropSource : public clip::IDropSource {
 public:
  explicit TDocForm_OLEDragDrop_IDropSource(TDocForm& form) : form_(&form) {}
  clip::HRESULT QueryContinueDrag(bool escapePressed, uint32_t keyState) override;
  clip::HRESULT GiveFeedback(uint32_t effect) override;

 private:
  TDocForm* form_;
};

// Over the offered list of the drag in progress.
class TDocForm_OLEDragDrop_IEnumFormatEtc : public clip::TFormatEnumerator {
 public:
  explicit TDocForm_OLEDragDrop_IEnumFormatEtc(uint32_t index = 0)
      : clip::TFormatEnumerator(DocDragState().Offered, index) {}
};

// Drags the window's selection out of it (the window's own drag left its rectangle).
void StartDocFormDrag(TDocForm& form);

// Every document window made from now on registers its drop target; start-up calls it.
void InstallDocFormDragDrop();

}  // namespace qv
