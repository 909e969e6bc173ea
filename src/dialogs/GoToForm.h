// The Go To window: moves the caret of the active document to a page, section, paragraph,
// line, bookmark, footnote, endnote or table by number, by a signed number relative to the
// current one, to the next or to the previous one. Modeless and stay-on-top; it refreshes
// itself from the active document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ComboBoxes.h"
#include "framework/DialogForms.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "platform/WinTypes.h"

namespace qv {

class TDoc;
struct TDocPos;

enum TGoToKind : uint8_t {
  gkPage = 0,
  gkSection = 1,
  gkParagraph = 2,
  gkLine = 3,
  gkBookmark = 4,
  gkFootnote = 5,
  gkEndnote = 6,
  gkTable = 7
};

// ---- Counting and targets over a document ----

// The current object's zero-based index (-1 before the first) and the number of objects.
struct TGoToCount {
  int32_t Current = -1;
  int32_t Highest = 0;
};
TGoToCount CountGoToObjects(TDoc& doc, uint8_t kind);
// The position of object index (zero-based) of the kind; false when there is none. Pages:
// the first page from index on with body lines; paragraphs past the end: the last counted.
bool GoToObjectPosition(TDoc& doc, uint8_t kind, int32_t index, TDocPos& pos);
// The object before the current one; false when there is none.
bool GoToPreviousPosition(TDoc& doc, uint8_t kind, TDocPos& pos);
// The first page from first on (of count) for which hasLines answers true; -1 when none.
int32_t FirstPageWithLines(int32_t first, int32_t count, const std::function<bool(int32_t)>& hasLines);

// The typed number: "" next, "n" absolute, "+n" forward, "-n" back. sign receives the sign
// typed ('\0' none) and number the text without it.
void SplitGoToNumber(const std::string& text, char& sign, std::string& number);
// The zero-based target for the typed value n (sign as above; n ignored for "next").
int32_t GoToTargetIndex(char sign, bool empty, int32_t n, int32_t current, int32_t highest);

// ---- The window ----

// What the window reaches on the main window.
struct TGoToHooks {
  std::function<TDoc*()> ActiveDoc;
  std::function<void()> DrawDocCaret;
  std::function<void()> EraseDocCaret;
  // Centres the window over the main window one status-bar height above its bottom.
  std::function<void(TForm&)> Place;
};

class TGoToForm : public TFormEx {
 public:
  explicit TGoToForm(TComponent* owner, TGoToHooks hooks);

  TListBox* GoToLstBx = nullptr;
  TLabel* NumLbl = nullptr;
  TUpDownEdit* NumUpDnEdt = nullptr;
  TComboBox* NameCmbBx = nullptr;
  TLabel* SortLbl = nullptr;
  TRadioButton* SortByNameRadBtn = nullptr;
  TRadioButton* SortByLocatRadBtn = nullptr;
  TButton* PrevBtn = nullptr;
  TButton* GoToBtn = nullptr;
  TButton* CloseBtn = nullptr;
  TGoToHooks Hooks;
  TGoToCount Count;
  bool Ready = false;

  // The kind of the selected item (gkPage when none).
  uint8_t SelectedKind() const;
  void SelectObjectKind(uint8_t kind);
  void Refresh();
  void GoToBtnClick();
  void PrevBtnClick();
  void SortClick(bool byName);
  void CloseBtnClick();
  // The number edit (the bookmark box for bookmarks) takes the focus.
  void FocusNumber();

 protected:
  void Activate() override;
  void Deactivate() override;

 private:
  void MoveCaret(TDoc& doc, const TDocPos& pos);
};

// The one window of the program (made on first use): refreshed, shown or brought to the
// front with the kind selected when it is not 0xFF.
TGoToForm* ShowGoToForm(const TGoToHooks& hooks, uint8_t kind);
// The window when it exists.
TGoToForm* GoToForm();
// Refreshes a visible window (the main window's interface refresh).
void RefreshGoToForm();
void HideGoToForm();
void FreeGoToForm();

}  // namespace qv
