// "Insert Hyperlink" / "Edit Hyperlink": a HYPERLINK field over the selection, or an existing
// one changed or deactivated. The target is a file, a web or mail address, "#" and a bookmark
// of the document, or a file, "#" and a bookmark of another document. The form reads the
// caret and the selection when it opens and applies the result itself on OK, through the
// document's actions; the windows it opens beyond its own come through hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/model/DocPos.h"
#include "framework/DialogForms.h"
#include "framework/StandardControls.h"
#include "framework/WideControls.h"

namespace qv {

class TDoc;
class TField;

inline constexpr int32_t kInsertHyperlinkCommand = 4540;
inline constexpr int32_t kEditHyperlinkCommand = 4541;
inline constexpr uint8_t kHyperlinkBookmarkMessage = 32;  // optional message

inline constexpr const char* kHyperlinkLockedText = "<<< Current document selection >>>";
inline constexpr const char* kHyperlinkNoTarget =
    "Please specify the file or Web page name you want to associate your hyperlink with.";
inline constexpr const char* kHyperlinkMissingBookmark =
    "The \"%s\" bookmark could not be found in this document.\r\r"
    "Click \"Yes\" if you still want to create a hyperlink to this non-existent bookmark.\r\r"
    "Click \"No\" to choose a target from the existing bookmarks.";
inline constexpr const char* kHyperlinkHashInFileName =
    "This hyperlink targets what looks like a filename. The target name contains the character \"#\" which is "
    "reserved by hyperlinks to flag bookmarks. Accordingly, any string of text following this \"#\" will be "
    "treated by Quorvane as a bookmark within a document.\r\r"
    "Is it your intention to create a hyperlink to a bookmark named \"%s\" within a document called \"%s\"?";
inline constexpr const char* kHyperlinkHexInFileName =
    "This hyperlink targets what looks like a filename containing characters encoded in a hexadecimal format "
    "(\"%s\"). Hyperlinks to such files might not work correctly.\r\r"
    "Are you sure that you want to create this hyperlink?";
inline constexpr const char* kHyperlinkNoBookmarks = "Sorry but this document contains no bookmarks.";

// What the form reaches beyond itself. An empty hook cancels.
struct THyperlinkHooks {
  // "Link to File": a file that exists.
  std::function<bool(std::string& file)> ChooseLinkFile;
  // The Bookmarks dialog on a document: the chosen name.
  std::function<bool(TDoc& doc, std::string& name)> ChooseBookmark;
  // The program's Open Document dialog starting at the file given: the chosen file.
  std::function<bool(std::string& file)> ChooseDocumentFile;
  // The open document of the file, else the file loaded hidden (loaded tells; nullptr when it
  // could not be loaded, the loader having said why). FreeDocument frees a loaded one.
  std::function<TDoc*(const std::string& file, bool& loaded)> GetDocument;
  std::function<void(TDoc* doc)> FreeDocument;
  // The document windows' captions after a hidden load.
  std::function<void()> RefreshCaptions;
};

// The hex sequence ("%" and two hexadecimal digits) the OK check asks about: scanned from the
// third-last character back to the first; "" when there is none.
std::string FindHexSequence(const std::string& target);
// The target looks like a file name whose "#" would start a bookmark part: its extension
// (from the last ".") is 2 to 4 characters long with the dot, or listed among the supported
// file extensions.
bool LooksLikeFileWithHash(const std::string& target);

class THyperlinkForm : public TStdDlgForm {
 public:
  THyperlinkForm(TComponent* owner, TDoc& doc, int32_t mode, THyperlinkHooks hooks = {});
  TEditW* TextEdt = nullptr;
  TEditW* TipEdt = nullptr;
  TEditW* URLEdt = nullptr;
  TButton* FileBtn = nullptr;
  TButton* BookmarkBtn = nullptr;
  TButton* OtherBookmarkBtn = nullptr;
  TCheckBox* RelPathChkBx = nullptr;
  TButton* RmvBtn = nullptr;
  TDoc& Doc;
  THyperlinkHooks Hooks;
  TField* Link = nullptr;     // the hyperlink being edited
  bool HadSelection = false;  // when the dialog opened
  bool TextLocked = false;    // the selection's own text stays the display text

  // The target as the file or bookmark buttons give it: relative to the document's folder
  // while RelPathChkBx is ticked and the document has a file.
  std::string LinkPathFor(const std::string& file) const;
  void FileBtnClick(TControl* sender);
  void BookmarkBtnClick(TControl* sender);
  void OtherBookmarkBtnClick(TControl* sender);
  void RelPathChkBxClick(TControl* sender);
  void RmvBtnClick(TControl* sender);
  // The OK checks in their order, then the link applied. False keeps the dialog open.
  bool ApplyOk();
  // Cancel: a selection the dialog made becomes a caret at its end.
  void CancelClose();
  void DlgButtonClick(TControl* sender) override;

 private:
  void Open(int32_t mode);
  bool Stay();
};

// Commands 4540 and 4541: the form in the mode, modal.
void ExecuteHyperlinkDialog(TDoc& doc, int32_t mode, const THyperlinkHooks& hooks);
// The file last used for "Book&mark from another document..." in this run.
std::string& HyperlinkOtherDocumentFile();

}  // namespace qv
