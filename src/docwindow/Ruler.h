// The rulers of the document window. Until they measure and draw the document's margins,
// indents and tab stops they are plain bands of their fixed thickness in the button face
// colour with a shadow line on the side that faces the text.
#pragma once

#include <span>

#include "framework/Controls.h"

namespace qv {

class TDoc;

class TRuler : public TCustomControl {
  QV_PUBLISHED(TRuler)

 public:
  explicit TRuler(TComponent* owner);

  bool Vertical() const { return vertical_; }
  void SetVertical(bool value);
  // Follows the document (margins, indents, tabs): nothing to follow yet.
  void RefreshFromDocument(TDoc& doc);
  // A marker or tab is being dragged.
  bool Dragging() const { return false; }

 protected:
  void Paint() override;

 private:
  bool vertical_ = false;
};

std::span<const TClassInfo* const> RulerClasses();

}  // namespace qv
