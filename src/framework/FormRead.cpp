// Forms read from their stored descriptions: the class chain, the pending client size,
// scaling for the dialog font, and the focus controls set after loading.
#include "framework/Forms.h"

namespace qv {

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TForm, TScrollingWinControl>("TForm");
  return info;
}

// Placeholder bodies: replaced by the real ones.
void TForm::InitializeFromResources() {}
void TForm::ReadState(TReader& reader) { TScrollingWinControl::ReadState(reader); }
void TForm::Loaded() { TScrollingWinControl::Loaded(); }
void TForm::ChangeScale(int32_t m, int32_t d) { TScrollingWinControl::ChangeScale(m, d); }
void TForm::SetClientWidthProp(int32_t v) { SetClientWidth(v); (void)pendingClientWidth_; }
void TForm::SetClientHeightProp(int32_t v) { SetClientHeight(v); (void)pendingClientHeight_; }
void TForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) { TScrollingWinControl::GetChildren(proc, root); }

}  // namespace qv
