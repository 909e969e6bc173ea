// "Bullet Picture Size": a picture bullet drawn at a variable size (following the font size
// of each list paragraph's mark) or at a fixed size in points, kept as the level's character
// size in half-points (unset for variable).
#pragma once

#include <cstdint>

#include "framework/DialogForms.h"
#include "framework/NumberEdits.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "proofing/ListPreview.h"

namespace qv {

class TBulPicSizeFrm : public TStdDlgForm {
 public:
  TBulPicSizeFrm(TComponent* owner, TAutoList& list, int32_t level, TDoc& doc,
                 const TGenerateListPreviewOptions* options, int32_t previewFlags);
  TRadioButton* VarSizeRadBtn = nullptr;
  TRadioButton* FixedSizeRadBtn = nullptr;
  TUpDownEdit* SizeUpDnEdt = nullptr;
  TPaintBox* PreviewPntBx = nullptr;

  TAutoList& List;
  int32_t Level;
  TDoc& Doc;
  const TGenerateListPreviewOptions* Options;
  int32_t PreviewFlags;
  int32_t RememberedSize = 0;  // points
  bool Variable = true;        // the radio button chosen
  bool Ready = false;

  void ControlChange(TControl* sender);
  void PreviewPntBxPaint(TControl* sender);
  // Draws the preview (the size chosen now) into the rectangle; the level is put back.
  void DrawPreview(TCanvas& canvas, const TRect& rect);
  // The level's character size the choice stands for (half-points, or unset).
  int32_t ChosenSize() const;
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};

// The proposal for a variable size: the smallest size of 2 to 2000 points whose 85 percent
// character height reaches the picture's height in pixels, else the picture's height in
// points.
int32_t ProposeBulletPictureSize(TDoc& doc, const TDocObject& picture);

// True on OK, when the level's size has been set.
bool ExecuteBulletPictureSizeDialog(TAutoList& list, int32_t level, TDoc& doc,
                                    const TGenerateListPreviewOptions* options, int32_t previewFlags);

}  // namespace qv
