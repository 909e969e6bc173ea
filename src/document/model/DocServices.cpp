#include "document/model/DocServices.h"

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

IDocLayout* gLayout = nullptr;
IDocShell* gShell = nullptr;
IDocStyles* gStyles = nullptr;
IDocTextUnits* gTextUnits = nullptr;
IDocOptions* gOptions = nullptr;

int32_t Unscaled(int32_t value) {
  return value;
}
TScaleForDpi gScaleForDpi = &Unscaled;
TFreeUndoHistory gFreeUndoHistory = nullptr;

template <class T>
T* Swap(T*& slot, T* value) {
  T* previous = slot;
  slot = value;
  return previous;
}

}  // namespace

IDocLayout* DocLayout() {
  return gLayout;
}
IDocLayout* SetDocLayout(IDocLayout* layout) {
  return Swap(gLayout, layout);
}
IDocShell* DocShell() {
  return gShell;
}
IDocShell* SetDocShell(IDocShell* shell) {
  return Swap(gShell, shell);
}
IDocStyles* DocStyles() {
  return gStyles;
}
IDocStyles* SetDocStyles(IDocStyles* styles) {
  return Swap(gStyles, styles);
}
IDocTextUnits* DocTextUnits() {
  return gTextUnits;
}
IDocTextUnits* SetDocTextUnits(IDocTextUnits* units) {
  return Swap(gTextUnits, units);
}

IDocOptions& DocOptions() {
  if (gOptions) return *gOptions;
  static TDefaultDocOptions defaults;
  return defaults;
}
IDocOptions* SetDocOptions(IDocOptions* options) {
  return Swap(gOptions, options);
}

namespace {
TInputFontForText gInputFont = nullptr;
}  // namespace

TInputFontForText InputFontForTextHook() {
  return gInputFont;
}
TInputFontForText SetInputFontForTextHook(TInputFontForText hook) {
  const TInputFontForText previous = gInputFont;
  gInputFont = hook;
  return previous;
}

TFreeUndoHistory FreeUndoHistoryHook() {
  return gFreeUndoHistory;
}
TFreeUndoHistory SetFreeUndoHistoryHook(TFreeUndoHistory hook) {
  return Swap(gFreeUndoHistory, hook);
}

TScaleForDpi ScaleForDpiHook() {
  return gScaleForDpi;
}
TScaleForDpi SetScaleForDpiHook(TScaleForDpi hook) {
  const TScaleForDpi previous = gScaleForDpi;
  gScaleForDpi = hook ? hook : &Unscaled;
  return previous;
}

}  // namespace qv
