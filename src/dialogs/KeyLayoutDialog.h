// "Convert Between Keyboard Layouts": which installed layout text was typed with by mistake
// and which one was meant. The two choices never name the same layout.
#pragma once

#include <cstdint>

#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"

namespace qv {

class TLayoutManager;

class TChooseKeyLayoutForm : public TStdDlgForm {
 public:
  // source and target: indexes into the manager's layouts (selected when valid).
  TChooseKeyLayoutForm(TComponent* owner, const TLayoutManager& layouts, int32_t source, int32_t target);
  TListBox* SourceLstBx = nullptr;
  TListBox* TargetLstBx = nullptr;
  int32_t Source = -1;
  int32_t Target = -1;
  void SourceLstBxClick(TControl* sender);
  void TargetLstBxClick(TControl* sender);

 private:
  // The first layout in the manager's order other than the one given; -1 when none.
  int32_t OtherThan(int32_t index) const;
  void ShowChoices();
  const TLayoutManager& layouts_;
  bool showing_ = false;
};

// True on OK with both layouts chosen.
bool ChooseKeyboardLayouts(int32_t& source, int32_t& target);

}  // namespace qv
