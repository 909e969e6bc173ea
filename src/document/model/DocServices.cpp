#include "document/model/DocServices.h"

#include "foundation/ServiceSlot.h"

namespace qv {

namespace {

class TDefaultDocOptions : public IDocOptions {
 public:
  std::string UserName() const override { return std::string(); }
  int32_t NewDocIndex() const override { return newDocIndex_; }
  void SetNewDocIndex(int32_t index) override { newDocIndex_ = index; }
  std::string DefaultDocumentFolder() const override { return std::string(); }
  void SetViewModeOption(uint8_t) override {}
  bool HideWhiteSpace() const override { return false; }
  void PrintPreviewZoom(int32_t& zoom, uint8_t& mode) const override {
    zoom = previewZoom_;
    mode = previewMode_;
  }
  void SetPrintPreviewZoom(int32_t zoom, uint8_t mode) override {
    previewZoom_ = zoom;
    previewMode_ = mode;
  }

 private:
  int32_t newDocIndex_ = 1;
  int32_t previewZoom_ = 100;
  uint8_t previewMode_ = 3;  // whole page
};

int32_t Unscaled(int32_t value) {
  return value;
}
TScaleForDpi gScaleForDpi = &Unscaled;

}  // namespace

QV_SERVICE_SLOT(IDocLayout*, DocLayout)
QV_SERVICE_SLOT(IDocShell*, DocShell)
QV_SERVICE_SLOT(IDocStyles*, DocStyles)
QV_SERVICE_SLOT(IDocTextUnits*, DocTextUnits)

QV_SERVICE_SLOT_WITH_DEFAULT(IDocOptions, DocOptions, TDefaultDocOptions)

QV_SERVICE_SLOT(TInputFontForText, InputFontForTextHook)
QV_SERVICE_SLOT(TFreeUndoHistory, FreeUndoHistoryHook)

TScaleForDpi ScaleForDpiHook() {
  return gScaleForDpi;
}
TScaleForDpi SetScaleForDpiHook(TScaleForDpi hook) {
  const TScaleForDpi previous = gScaleForDpi;
  gScaleForDpi = hook ? hook : &Unscaled;
  return previous;
}

}  // namespace qv
