// The About box (command 101220): the program's picture in a thin frame, its name, version and
// credits, and one OK button that is both the default and the cancel button.
#pragma once

#include <memory>

#include "framework/DialogForms.h"

namespace qv {

class TBitmap;
class TButton;

class TAboutForm : public TFormEx {
 public:
  explicit TAboutForm(TComponent* owner);
  ~TAboutForm() override;
  TButton* OkBtn = nullptr;
  // The picture at its size for the dialog font (nullptr when the resource is missing).
  TBitmap* Picture() const { return picture_.get(); }
  // The picture at (10, 10) and its frame, both scaled for the dialog font.
  void PaintPicture();

 private:
  std::unique_ptr<TBitmap> picture_;
};

void ExecuteAboutBox();

}  // namespace qv
