// The Bullets and Numbering dialog (TListForm): the preview, the kind tabs with the level
// controls, the list gallery with its commands, and the apply-to choice. Its rules live in
// TListDialogModel; the form shows them and runs the nested dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/LevelTextEdit.h"
#include "dialogs/ListDialogModel.h"
#include "document/content/ListOperations.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "proofing/ListPreview.h"

namespace qv {

inline constexpr int32_t kListDialogHelpContext = 15010;
// The optional message shown after a style was associated with a list format.
inline constexpr uint8_t kListAssociatedMessage = 35;
inline constexpr const char* kGalleryDuplicateQuestion =
    "The List Gallery already contains a list with identical formatting. Adding this list would create a "
    "duplicate entry in the List Gallery. Do you still want to add this list to the List Gallery?";
inline constexpr const char* kGalleryDefaultNotDeleted =
    "The selected list cannot be deleted because it is the default %s list in the List Gallery.";
inline constexpr const char* kGalleryDeleteQuestion =
    "Are you sure that you want to delete the selected list from the List Gallery?";
inline constexpr const char* kGalleryRestoreQuestion = "Are you sure that you want to restore the default List Gallery?";

// A preview of the dialog that offers the main window's full preview: the control it is drawn
// on; its hit test (a screen point: true over a preview that did not fit, with the screen
// places of the offer button and of the preview's top-left corner and a copy of the preview's
// record); its full-size painting (the preview of a record into a rectangle, as many rows as
// fit).
struct TListDialogPreview {
  TControl* Control = nullptr;
  std::function<bool(TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info)> HitTest;
  std::function<void(TCanvas& canvas, const TRect& rect, const TListPreviewInfo& info)> Paint;
};
// The main window's list of such previews, installed by the program (empty: nothing offered).
struct TListDialogPreviewHooks {
  std::function<void(TListDialogPreview*)> Add;
  std::function<void(TListDialogPreview*)> Remove;
};
TListDialogPreviewHooks& ListDialogPreviewHooks();

class TListForm : public TStdDlgForm {
 public:
  // list: the list in force (nullptr none); mixed: several lists or lists and unlisted text.
  TListForm(TComponent* owner, TDoc& doc, const std::string& caption, const TAutoList* list, bool mixed,
            int32_t level, int32_t flags, const TGenerateListPreviewOptions* options);
  ~TListForm() override;

  TListDialogModel Model;
  TGenerateListPreviewOptions PreviewOptions;
  std::vector<TListPreviewInfo> PreviewInfos;  // [0] the main preview, then one per gallery item
  // The main preview and the gallery box as full-preview sources (registered while the form
  // exists).
  TListDialogPreview MainPreviewSource;
  TListDialogPreview GallerySource;

  TPaintBox* PreviewPntBx = nullptr;
  TTabControl* TabCtrl1 = nullptr;
  TPanel* LvlPanel = nullptr;
  TListBox* LvlLstBx = nullptr;
  TPanel* LvlTypePanel = nullptr;
  TRadioButton* BulLvlRadBtn = nullptr;
  TRadioButton* NumLvlRadBtn = nullptr;
  TPanel* BulLvlPanel = nullptr;
  TPaintBox* BulPntBx = nullptr;
  TButton* BulSymbolBtn = nullptr;
  TButton* BulFntBtn = nullptr;
  TButton* BulPicBtn = nullptr;
  TButton* BulPicSizeBtn = nullptr;
  TComboBox* FollowBulCmbBx = nullptr;
  TUpDownEdit* IndentBulUpDnEdt = nullptr;
  TUpDownEdit* IndentTextUpDnEdt = nullptr;
  TPanel* NumLvlPanel = nullptr;
  TComboBox* NumStyleCmbBx = nullptr;
  TButton* NumFntBtn = nullptr;
  TUpDownEdit* StartAtUpDnEdt = nullptr;
  TLabel* LvlTxtLbl = nullptr;
  TLevelTextEdit* LvlTxtEdt = nullptr;
  TLabel* PrevLvlNumLbl = nullptr;
  TComboBox* PrevLvlNumCmbBx = nullptr;
  TComboBox* FollowNumCmbBx = nullptr;
  TCheckBox* RestartChkBx = nullptr;
  TCheckBox* LegalNumChkBx = nullptr;
  TComboBox* NumAlignCmbBx = nullptr;
  TUpDownEdit* NumAlignUpDnEdt = nullptr;
  TUpDownEdit* IndentParTextUpDnEdt = nullptr;
  TPanel* NoListPanel = nullptr;
  std::array<TLabel*, 4> NoListLbls{};
  TButton* AddToGalleryBtn = nullptr;  // 9500
  TTabControl* TabCtrl2 = nullptr;
  TListBox* LstBx = nullptr;
  std::vector<std::pair<int32_t, TButton*>> GalleryButtons;  // 9501 to 9508
  std::vector<std::pair<int32_t, TButton*>> StyleButtons;    // 9520, 9521
  TLabel* ApplyLbl = nullptr;
  TComboBox* ApplyCmbBx = nullptr;
  TLabel* StyleHintLbl = nullptr;

  bool Loading = false;
  // The kind tabs: with the fixed kind only one, standing for the current kind.
  int32_t TabKind(int32_t tab) const;

  void LoadLevelControls();
  void ControlChange(TControl* sender);
  void TabCtrl1Change(TControl* sender);
  void RefreshGallery();
  void RefreshCommands();
  bool CanRunCommand(int32_t id) const;
  // Asks what the command asks (duplicates, deletion, restoring) and runs it.
  void RunGalleryCommand(int32_t id);
  bool ValidateLevelEdits();
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;

  void PreviewPntBxPaint(TControl* sender);
  void BulPntBxPaint(TControl* sender);
  void LstBxDrawItem(TControl* sender, int32_t index, const TRect& rect, TOwnerDrawState state);
  void PrevLvlNumCmbBxDrawItem(TControl* sender, int32_t index, const TRect& rect, TOwnerDrawState state);
  void PlaceholderLookUp(int32_t code, TColorRef& color, std::u16string& text);
  // The edited style's name (empty without one).
  std::string StyleName() const;
  // The full-preview sources' hit tests and painting.
  bool PreviewHitTest(TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info);
  bool GalleryHitTest(TPoint mouse, TPoint& buttonPos, TPoint& origin, TListPreviewInfo& info);
  void PaintFullPreview(TCanvas& canvas, const TRect& rect, const TListPreviewInfo& info);

 private:
  // Gallery item index drawn into the rectangle (its record filled when given).
  void DrawGalleryItem(int32_t index, TListPreviewInfo* info, const TRect& rect, TCanvas& canvas);
  std::vector<const TAutoList*> items_;
  bool shownStyleTab_ = false;
  int32_t fixedKind_ = -1;
  // The user picked a gallery entry after the last load or level edit: OK loads it first.
  bool galleryPicked_ = false;
};

// The dialog (see TListDialogRequest): true on OK, with the request's Chosen (a new list the
// caller takes, or nullptr for none) and ChosenLevel; a mixed selection with nothing chosen
// answers with the mixed marker kept (Chosen nullptr, Mixed set).
bool ExecuteListDialog(TDoc& doc, TListDialogRequest& request, const TGenerateListPreviewOptions* options);

// The dialog as the program's IListDialog.
IListDialog& ProgramListDialog();

}  // namespace qv
