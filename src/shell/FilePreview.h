// The preview pane of the file dialogs: beside the standard controls, the file under the
// cursor shown as a readable reflowed preview, a page-layout preview or a page of document
// properties (the mode box above the preview chooses), or, in the picture dialogs, the picture
// scaled down to fit. The enlarge button and a double click open the enlarged windows
// (EnlargedPreview.h).
//
// Documents load through the document previewer (layout/DocPreviewer.h) into documents with
// hidden windows: quietly, with every message box answering Cancel, the loader's input buffer
// and the status message kept around the load. A file that cannot be read or recognised shows
// "(None)"; no question is ever asked. A binary file is read as plain text (the loader gives up
// on its binary-text question only on No, and the boxes answer Cancel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/layout/DocPreviewer.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"

namespace qv {

class TBitmap;
class TComboBox;
class TCommandBarButton;
class TDoc;
class TLabel;
class TPicture;

// The preview modes, in the mode box's order.
enum TFilePreviewMode : uint8_t {
  fpmNone = 0,
  fpmReadable = 1,
  fpmPageLayout = 2,
  fpmProperties = 3,
};
// The mode box's items.
extern const char* const kFilePreviewModeItems;  // "No preview\rReadable preview\r..."

// The vertical scroll bar of the pane: the wheel moves it by lines of its small change.
class TPreviewPanelScrollBar : public TScrollBar95 {
  QV_MESSAGES(TPreviewPanelScrollBar)

 public:
  explicit TPreviewPanelScrollBar(TComponent* owner);
  void WMMouseWheel(TMessageRecord& message);
};

// The new position after a wheel turn of delta units (120 a notch) with lines per notch:
// forward rotation moves up; clamped to 0 .. max - page.
int32_t PreviewWheelPosition(int32_t position, int32_t delta, int32_t lines, int32_t smallChange, int32_t max,
                             int32_t page);

// The size a picture is fitted to inside a pane: the picture's own size when it fits in both
// directions (fitted false), else reduced by the largest of 1, height / pane height and width /
// pane width, each side at least 2 pixels.
struct TFittedSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Fitted = false;
};
TFittedSize FitPictureSize(int32_t width, int32_t height, int32_t paneWidth, int32_t paneHeight);

// The properties page of a document: the RTF text of the paragraphs "Title:", "Subject:",
// "Author:", "Keywords:", "Comment:", "Created on:" and, when a modification date is set and
// differs from the creation date, "Last modified on:" and, when not empty, "Last modified
// by:"; labels bold navy, values in the automatic colour, an empty value "(None)" in silver;
// hanging indent 1728 twips, 9-point type, one section of the page width (twips) with
// margins of 7 pixels.
std::string PropertiesPageRtf(const TDocProps& props, int32_t pageWidthTwips);

// A previewed page's frame one pixel outside it and, unless white space is hidden, its
// shadow along the bottom and right edges, in the brush.
void DrawPreviewPageFrame(gdi::HDC dc, const TRect& page, gdi::HBRUSH brush);

class TFilePreviewPanel : public TPanel {
 public:
  explicit TFilePreviewPanel(TComponent* owner);
  ~TFilePreviewPanel() override;

  // Sets the bounds, lays out the children and marks the pane initialised.
  void Place(const TRect& rect);
  // The label and the inner panel laid out again for the pane's present size.
  void LayOut();
  // Builds and shows the preview of the file (see the source for the steps).
  void ShowFile(const std::string& name);
  // Forgets the remembered file, so that the next ShowFile loads again.
  void ForgetFile() { currentFile_.clear(); }
  // Forgets the file and frees what was loaded for it (the dialog has closed).
  void Release();
  // The mode box's change: a new mode shows the current file again at once.
  void ChangeMode(uint8_t mode);
  // Opens the enlarged preview of the shown file.
  void Enlarge();

  // The picture dialogs' mode.
  bool PictureMode = false;
  // The byte that holds the mode in use (the open dialogs' or the template chooser's option);
  // a private byte of mode 1 when none is given.
  uint8_t* PreviewMode = nullptr;
  // The format code a document is loaded with (7 detects); the dialog gives its filter's.
  std::function<int32_t()> PreviewFormatSource;

  // State, for the dialog and the tests.
  bool Initialised() const { return initialised_; }
  bool Valid() const { return valid_; }
  const std::string& CurrentFile() const { return currentFile_; }
  uint8_t Mode() const;
  TDoc* PreviewDocument() const { return previewer_.Document.get(); }
  TDoc* EnlargedDocument() const { return enlarged_.Document.get(); }
  TPicture* Picture() const { return picture_.get(); }
  TBitmap* FittedBitmap() const { return fitted_.get(); }
  TComboBox* ModeBox() const { return modeBox_; }
  TLabel* CaptionLabel() const { return label_; }
  TCommandBarButton* EnlargeButton() const { return enlargeButton_; }
  TPanel* InnerPanel() const { return inner_; }
  TPaintBox* PaintBoxControl() const { return paintBox_; }
  TPreviewPanelScrollBar* ScrollBar() const { return scrollBar_; }
  // How many documents and pictures the pane has loaded (the reload rule's witness).
  int32_t LoadCount() const { return loadCount_; }

  // Draws the preview into the paint box (the paint handler).
  void PaintPreview();

 private:
  TRect PaneRect();
  void LoadPicture(const std::string& name);
  void LoadDocument(const std::string& name);
  bool PrepareDocument(TDoc& doc, uint8_t mode);
  void FitPicture();
  void ShowState();
  void PaintDocument(TCanvas& canvas);
  void PaintPicture(TCanvas& canvas);

  bool initialised_ = false;
  bool busy_ = false;
  TRect lastPaneRect_{};
  bool valid_ = false;
  bool loadFailed_ = false;  // the current file's document did not load (or its password was not given)
  std::string currentFile_;
  uint8_t ownMode_ = fpmReadable;
  TComboBox* modeBox_ = nullptr;
  TLabel* label_ = nullptr;
  TCommandBarButton* enlargeButton_ = nullptr;
  TPanel* inner_ = nullptr;
  TPaintBox* paintBox_ = nullptr;
  TPreviewPanelScrollBar* scrollBar_ = nullptr;
  TDocPreviewer previewer_;
  TDocPreviewer enlarged_;
  std::string enlargedFile_;
  int32_t previewFormat_ = 7;
  std::unique_ptr<TBitmap> fitted_;
  std::unique_ptr<TPicture> picture_;
  int32_t loadCount_ = 0;
};

}  // namespace qv
