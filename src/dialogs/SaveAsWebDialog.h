// "Save As Web Page": the page's file, title, keywords and author, pictures in a separate
// folder, the background colour and picture with a tiled preview, and a preview of the page
// in the browser. The separate-folder box and the background change the web options at once
// (the caller puts the kept options back on Cancel); keywords, author and title are stored
// when the page is saved or previewed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TColorPalComboBox;
class TDoc;

inline constexpr int32_t kNoWebBackground = static_cast<int32_t>(0x80000000);

struct TSaveAsWebHooks {
  // The main window's web save dialog on the name: the chosen name.
  std::function<bool(std::string& file)> ChooseFile;
  // The main window's open-picture dialog: the chosen picture file.
  std::function<bool(std::string& file)> ChoosePicture;
  // Writes the page into a fresh preview folder under the name part and opens it.
  std::function<void(TDoc& doc, const std::string& fileName)> Preview;
};

class TSaveAsWebForm : public TStdDlgForm {
 public:
  TSaveAsWebForm(TComponent* owner, TDoc& doc, const std::string& fileName, TSaveAsWebHooks hooks);
  TEdit* FileNameEdt = nullptr;
  TButton* FileBtn = nullptr;
  TEditW* TitleEdt = nullptr;
  TEdit* KeywordsEdt = nullptr;
  TEdit* AuthorEdt = nullptr;
  TCheckBox* SepFldrChkBx = nullptr;
  TColorPalComboBox* ColorBox = nullptr;
  TEdit* PictureEdt = nullptr;
  TButton* BrowseBtn = nullptr;
  TButton* ClearBtn = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TButton* PreviewBtn = nullptr;
  TDoc& Doc;
  TSaveAsWebHooks Hooks;
  std::string Picture;  // the background picture ("" none)

  // Keywords and author into the web options and, with the title, into the document's
  // properties. A background picture that is set but missing warns and gives false.
  bool StoreControls();
  void FileBtnClick(TControl* sender);
  void SepFldrClick(TControl* sender);
  void ColorChange(TControl* sender);
  void BrowseClick(TControl* sender);
  void ClearClick(TControl* sender);
  void PreviewClick(TControl* sender);
  void PaintPreview(TControl* sender);
  void DlgButtonClick(TControl* sender) override;

 private:
  void ShowPicture();
};

// True on "Save", the file name replaced by the edit's.
bool ExecuteSaveAsWebDialog(TDoc& doc, std::string& fileName, const TSaveAsWebHooks& hooks);

}  // namespace qv
