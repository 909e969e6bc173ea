// TEdit's linked list box: the navigation keys typed in the edit move the list's selection.
#include "foundation/CompareText.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "platform/window/EditClass.h"

namespace qv {

// Lets a list box follow navigation keys typed in an edit, returning true when the key was taken.
// Up, Down, Page Up and Page Down count without Shift, Alt or Ctrl, while Home and End need Ctrl
// alone, so plain Home and End stay with the edit. The list's selection, scroll position and the
// edit's text then decide between three outcomes: select the first item shown, catch up with the
// typed text, or move.
bool TEdit::DriveLinkedList(uint16_t key, TShiftState shift) {
  TListBox* list = LinkedListBox;
  const TShiftState keys = shift & (ssShift | ssAlt | ssCtrl);
  const bool homeOrEnd = key == VK_HOME || key == VK_END;
  if (!((keys == 0 && !homeOrEnd) || (keys == ssCtrl && homeOrEnd))) return false;
  if (key != VK_PRIOR && key != VK_NEXT && !homeOrEnd && key != VK_UP && key != VK_DOWN) return false;

  TListBoxStrings& items = *list->Items();
  const int32_t itemHeight = list->GetItemHeight();
  const int32_t visible = itemHeight > 0 ? list->Height() / itemHeight : 0;
  const int32_t i = list->GetItemIndex();
  const int32_t top = list->TopIndex();
  const int32_t count = items.GetCount();
  // An empty list has nothing to take: the edit's text stays.
  if (count > 0) {
    // With no selection the index is -1, which lies below any top index and lands here too.
    if (i < top || i >= top + visible) {
      // Nothing selected, or the selection scrolled away: the first item shown.
      list->SetItemIndex(top);
      SetCaption(items.Get(top));
    } else {
      const std::string text = GetCaption();
      const int32_t typed = items.IndexOf(text);
      const std::string selected = items.Get(i);
      const bool differs = items.CaseSensitive ? selected != text
                                               : UpperCaseLocale(selected) != UpperCaseLocale(text);
      if (typed != -1 && differs) {
        list->SetItemIndex(typed);  // only catches up with what was typed
      } else {
        int32_t to = -1;
        bool scroll = false;
        switch (key) {
          case VK_UP:
            if (i > 0) to = i - 1;
            break;
          case VK_DOWN:
            if (i < count - 1) to = i + 1;
            break;
          // A page is one row less than the rows shown: with 5 visible, item 10 goes to 6, and
          // item 3 stops at 0.
          case VK_PRIOR:
            if (i > 0) to = i - (visible - 1) > 0 ? i - (visible - 1) : 0;
            scroll = true;
            break;
          case VK_NEXT:
            if (i < count - 1) to = i + (visible - 1) < count - 1 ? i + (visible - 1) : count - 1;
            scroll = true;
            break;
          case VK_HOME:
            if (i > 0) to = 0;
            scroll = true;
            break;
          default:  // Ctrl+End
            if (i < count - 1) to = count - 1;
            scroll = true;
            break;
        }
        if (to >= 0) {
          list->SetItemIndex(to);
          if (scroll) list->SetTopIndex(to);
          list->Click();
        }
      }
    }
  }
  // Posted rather than sent, so the whole text is selected after the current key message is done.
  if (HandleAllocated()) win::PostMessageA(Handle(), win::EM_SETSEL, 0, -1);
  return true;
}

}  // namespace qv
