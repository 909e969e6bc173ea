// "Save As eBook" with its companions "Page margins" and "Font Embedding Exceptions": the
// book's metadata, the cover, and the e-book options of the load and save settings, which
// the check boxes and combos change at once (the caller puts them back on Cancel).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/web/EbookDialog.h"
#include "framework/CheckListBoxes.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TBitmap;
class TComboBox;
class TDoc;
class TDocObject;

inline constexpr const char* kEbookNoTitle = "Please specify book title.";
inline constexpr const char* kEbookBadDate = "Publication date must be in the form YYYY, YYYY-MM, or YYYY-MM-DD.";
inline constexpr const char* kEbookNoReader =
    "Sorry, but Quorvane cannot detect an EPUB reader in your system, or there are problems with running it.";
inline constexpr const char* kInvalidNumber = "The specified number is invalid.";

// The date completed ("-01-01" after a year, "-01" after a year and month) when it is a valid
// YYYY, YYYY-MM or YYYY-MM-DD; "" otherwise.
std::u16string CompleteEbookDate(const std::u16string& date);

struct TEbookHooks {
  // The open-picture dialog: a picture file.
  std::function<bool(std::string& file)> ChoosePicture;
  // Writes the book to a temporary file with the metadata and the cover choice (undone
  // afterwards) and opens it in the desktop's reader; false when that could not be done.
  std::function<bool(TDoc& doc, const IFormatDialogs::TEbookDialog& dialog)> Preview;
};

class TEbookForm : public TStdDlgForm {
 public:
  TEbookForm(TComponent* owner, TDoc& doc, IFormatDialogs::TEbookDialog& dialog, TEbookHooks hooks);
  TEditW* TitleEdt = nullptr;
  TEditW* AuthorEdt = nullptr;
  TEditW* SubjectEdt = nullptr;
  TEditW* DescriptionEdt = nullptr;
  TEditW* PublisherEdt = nullptr;
  TEditW* IdentifierEdt = nullptr;
  TEditW* CoverageEdt = nullptr;
  TEditW* RightsEdt = nullptr;
  TEditW* PriceEdt = nullptr;
  TEditW* DateEdt = nullptr;
  TComboBox* CoverCmbBx = nullptr;
  TCheckBox* MarginsChkBx = nullptr;
  TButton* MarginsBtn = nullptr;
  TComboBox* FontsCmbBx = nullptr;
  TButton* ExceptionsBtn = nullptr;
  TCheckBox* NotesChkBx = nullptr;
  TCheckBox* BracketsChkBx = nullptr;
  TButton* PreviewBtn = nullptr;
  TDoc& Doc;
  IFormatDialogs::TEbookDialog& Dialog;
  TEbookHooks Hooks;

  // The metadata may be saved: a title, a valid date (completed in the edit), an existing
  // cover file. A failure says why and focuses the edit.
  bool Validate();
  // The ten edits into the options, in their order.
  void GetMetadata(TSaveDocAsEbook_Options& options);
  void CoverChange(TControl* sender);
  void MarginsClick(TControl* sender);
  void FontsChange(TControl* sender);
  void PreviewClick(TControl* sender);
  void DlgButtonClick(TControl* sender) override;
  // The cover list's items: thumbnails on the window colour, the text entries word-wrapped.
  void DrawCover(int32_t index, const TRect& rect);

 private:
  void FillCovers();
  bool updating_ = false;
  std::map<int32_t, std::unique_ptr<TBitmap>> thumbnails_;  // by list index
};
// The thumbnail size of the cover list (its item height).
int32_t EbookThumbnailSize();
// A cover picture scaled to fit a box x box square keeping its proportions (nullptr when it
// has no size or cannot be drawn).
std::unique_ptr<TBitmap> CoverThumbnail(TDocObject* object, int32_t box);
bool ExecuteEbookDialog(TDoc& doc, IFormatDialogs::TEbookDialog& dialog, const TEbookHooks& hooks);

// "Page margins" on the e-book options: true on OK, the options stored.
class TEbookPgMargForm : public TStdDlgForm {
 public:
  explicit TEbookPgMargForm(TComponent* owner);
  TEdit* TopEdt = nullptr;
  TEdit* LeftEdt = nullptr;
  TEdit* RightEdt = nullptr;
  TEdit* BottomEdt = nullptr;
  TComboBox* UnitsCmbBx = nullptr;
  // Every edit a number of at least 0 (top, left, right, bottom in turn); then stored.
  bool CanClose();
  void DlgButtonClick(TControl* sender) override;
};
bool ExecuteEbookMarginsDialog();

// "Font Embedding Exceptions": the fonts never embedded.
class TEbookEmbedForm : public TStdDlgForm {
 public:
  // fonts: the installed families.
  TEbookEmbedForm(TComponent* owner, const std::vector<std::string>& fonts);
  TCheckListBox* FontsLstBx = nullptr;
  // The checked fonts as stored ("||" between names).
  std::string CheckedFonts();
};
bool ExecuteEbookEmbedDialog();

}  // namespace qv
