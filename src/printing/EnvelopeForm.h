// The windows of the envelopes: the "Envelopes" form over its model (EnvelopeDialog.h), the
// feed-method pictures, the "Print Envelopes" dialog over its model (EnvelopePrint.h), and the
// host that joins both to the main window through hooks the program installs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/Bitmap.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/NumberEdits.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "printing/EnvelopeDialog.h"
#include "printing/EnvelopePrint.h"

namespace qv {

class TComboBox;
class TPreviewBitmap;

// The feed pictures: twelve of equal size side by side, methods 0 to 5 face up, then the
// same methods face down.
inline constexpr int32_t kFeedPictureWidth = 44;
inline constexpr int32_t kFeedPictureHeight = 36;
inline constexpr int32_t kFeedPictureCount = 12;
void DrawEnvelopeFeedPictures(TBitmap& strip);

// The toolbar images of the form's buttons.
inline constexpr int32_t kAddressBookButtonImage = 1000000017;
inline constexpr int32_t kPreviewButtonImage = 1000000024;

// What the envelope windows need from the main window; every hook may be empty (no active
// document, no font dialog, no preview window, no button images, nothing to refresh).
struct TEnvelopeWindowHooks {
  std::function<TDoc*()> ActiveDocument;
  // Command 100: a new document, which becomes the active one.
  std::function<TDoc*()> CreateDocument;
  // The font dialog on a character format (help page 9000, options 1); false on Cancel.
  std::function<bool(TCharFormat& format)> EditCharFormat;
  // The enlarged preview window of a painted page.
  std::function<void(TPreviewBitmap& bitmap)> ShowImagePreview;
  // The toolbar image of an id drawn into the bitmap at the size given (width, height).
  std::function<void(int32_t id, int32_t width, int32_t height, TBitmap& bitmap)> DrawButtonImage;
  std::function<void()> TakeMainWindowSnapshot;
  std::function<void()> FreeMainWindowSnapshot;
  std::function<void(bool enabled)> EnableMainWindow;
  std::function<void()> InvalidateUI;
  std::function<void(TDoc& doc)> ApplyViewSettings;
  std::function<void(TDoc& doc)> FocusDocument;
};

// The host of the envelope dialog and its print run over the hooks.
class TEnvelopeWindowHost : public IEnvelopeHost, public IEnvelopePrintHost {
 public:
  explicit TEnvelopeWindowHost(TEnvelopeWindowHooks hooks) : hooks_(std::move(hooks)) {}
  const TEnvelopeWindowHooks& Hooks() const { return hooks_; }

  TDoc* ActiveDocument() override { return hooks_.ActiveDocument ? hooks_.ActiveDocument() : nullptr; }
  TDoc* CreateDocument() override { return hooks_.CreateDocument ? hooks_.CreateDocument() : nullptr; }
  bool EditCharFormat(TCharFormat& format) override { return hooks_.EditCharFormat && hooks_.EditCharFormat(format); }
  void ShowImagePreview(TPreviewBitmap& bitmap) override {
    if (hooks_.ShowImagePreview) hooks_.ShowImagePreview(bitmap);
  }
  IEnvelopePrintHost& PrintHost() override { return *this; }

  bool ShowEnvelopePrintDialog(TEnvelopePrintChoice& choice) override { return RunEnvelopePrintDialog(choice); }
  void TakeMainWindowSnapshot() override {
    if (hooks_.TakeMainWindowSnapshot) hooks_.TakeMainWindowSnapshot();
  }
  void FreeMainWindowSnapshot() override {
    if (hooks_.FreeMainWindowSnapshot) hooks_.FreeMainWindowSnapshot();
  }
  void EnableMainWindow(bool enabled) override {
    if (hooks_.EnableMainWindow) hooks_.EnableMainWindow(enabled);
  }
  void InvalidateUI() override {
    if (hooks_.InvalidateUI) hooks_.InvalidateUI();
  }
  void ApplyViewSettings(TDoc& doc) override {
    if (hooks_.ApplyViewSettings) hooks_.ApplyViewSettings(doc);
  }
  void FocusDocument(TDoc& doc) override {
    if (hooks_.FocusDocument) hooks_.FocusDocument(doc);
  }

 private:
  TEnvelopeWindowHooks hooks_;
};

// ---- The "Envelopes" form ----

class TEnvelopeForm : public TFormEx {
 public:
  TEnvelopeForm(TComponent* owner, TEnvelopeDialog& dialog, const TEnvelopeWindowHooks* hooks = nullptr);

  TPanel* PrintPanel = nullptr;
  TRadioButton* AddresseeRadBtn1 = nullptr;
  TRadioButton* AddresseeRadBtn2 = nullptr;
  TRadioButton* AddresseeRadBtn3 = nullptr;
  TLabel* DelivAddrLbl = nullptr;
  TMemo* DelivAddrMemo = nullptr;
  TLabel* DelivAddr2Lbl = nullptr;
  TEdit* MailListEdt = nullptr;
  TLabel* DelivAddr3Lbl = nullptr;
  TLabel* RetAddrLbl = nullptr;
  TCheckBox* OmitChkBx = nullptr;
  TMemo* RetAddrMemo = nullptr;
  TGroupBox* OptGrpBx = nullptr;
  TPanel* OptionPanel = nullptr;
  TComboBox* SizeCmbBx = nullptr;
  // Width, height, delivery left and top, return left and top.
  std::array<TUpDownEdit*, kEnvelopeEditCount> Edits{};
  // "of width (...)" and "of height (...)" beside the four percentages.
  std::array<TLabel*, 4> PositionLbls{};
  TButton* DelivAddrFntBtn = nullptr;
  TButton* RetAddrFntBtn = nullptr;
  TLabel* PreviewLbl = nullptr;
  TPanel* PreviewPanel = nullptr;
  TPaintBox* PreviewPaintBx = nullptr;
  TPanel* FeedPanel = nullptr;
  std::array<TListBox*, 6> FeedLstBxs{};
  TRadioButton* FaceUpRadBtn = nullptr;
  TRadioButton* FaceDnRadBtn = nullptr;
  TButton* PrintBtn = nullptr;
  TButton* AddToDocBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TSpeedButton* DelivBookBtn = nullptr;
  TSpeedButton* MailListBookBtn = nullptr;
  TSpeedButton* RetBookBtn = nullptr;
  TSpeedButton* PreviewBtn = nullptr;
  TEnvelopeDialog& Dialog;

  // A control changed: the change into the model, then the controls from it.
  void ControlChange(TControl* sender);
  void UpdateEnvelopeControls();
  void AddrFntBtnClick(TControl* sender);
  void ChooseAddressForMemo(TControl* sender);
  void ChooseEnvelopeAddresses();
  void PreviewEnvelope();
  void OKBtnClick(TControl* sender);
  void PreviewPaintBxPaint();
  void DrawFeedItem(int32_t method, const TRect& rect);
  const TBitmap& FeedPictures() const { return feedPictures_; }

 private:
  struct TDesignedGeometry {
    TRect Form, PrintPanel, OptGrpBx, FeedPanel, PrintBtn, CloseBtn;
  };
  TSpeedButton* MakeImageButton(int32_t imageId, int32_t imageWidth, int32_t imageHeight, int32_t size,
                                const char* hint);
  void SetupFeedListBox(TListBox* box, int32_t method);
  // The memos' texts into the model.
  void ReadTexts();
  void ApplyLayout();
  TDesignedGeometry designed_{};
  TBitmap feedPictures_;
  const TEnvelopeWindowHooks* hooks_;
  bool filling_ = false;
  int32_t centred_ = 0;
};

// ---- The "Print Envelopes" dialog ----

class TEnvelopePrintForm : public TFormEx {
 public:
  TEnvelopePrintForm(TComponent* owner, TEnvelopePrintDialog& dialog);

  TComboBox* PrinterCmbBx = nullptr;  // 1139
  TButton* PropertiesBtn = nullptr;   // 1025
  TLabel* StatusLbl = nullptr;        // 1099
  TLabel* TypeLbl = nullptr;          // 1098
  TLabel* WhereLbl = nullptr;         // 1101
  TLabel* CommentLbl = nullptr;       // 1100
  TCheckBox* PrintToFileChkBx = nullptr;  // 1040
  TEdit* CopiesEdt = nullptr;         // 1154
  TCheckBox* CollateChkBx = nullptr;  // 1041
  TButton* OkBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TEnvelopePrintDialog& Dialog;

  void FillControls();
  void PrinterCmbBxChange();
  // OK: the controls into the model; the dialog closes only when the model accepts.
  void OkBtnClick();
  // "Print to file" asks for the file at OK; empty: the dialog stays open.
  std::function<bool(std::string& file)> ChooseOutputFile;
};

// ---- Installing ----

// Installs the envelope form and the print dialog as the models' views, with the host over
// the hooks (once, at start-up); Uninstall puts the earlier views back.
void InstallEnvelopeWindows(TEnvelopeWindowHooks hooks);
void UninstallEnvelopeWindows();
// Command 1200: the "Envelopes" dialog with the installed host; false without one.
bool ShowEnvelopesDialog();

}  // namespace qv
