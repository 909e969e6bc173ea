// Tab controls, page controls and tab sheets.
//
// TTabControl wraps the "SysTabControl32" window: its tab texts live in the window only and
// are reached through TTabStrings (Tabs), where every operation is a TCM_ message (the window
// is made when needed). While the window is re-created, the texts with their item data wait
// in a string list; the selected tab is not restored. Children are aligned in the display
// area (GetDisplayRect). A click on another tab reaches Change, which fires OnChange; setting
// TabIndex from code fires nothing.
//
// TPageControl adds pages: each TTabSheet is a hidden child filling the display area that
// has a tab while TabVisible is set, carrying the sheet as the tab's item data, so a tab
// index leads to its sheet. A sheet's tab index is the number of sheets before it in Pages
// whose tab is showing (-1 without a showing tab). The active page is the one shown;
// Ctrl+Tab and Ctrl+Shift+Tab step through the sheets with visible tabs, wrapping.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "platform/window/TabControlClass.h"

namespace qv {

class TTabControl;
class TPageControl;

// The tab texts of a tab control: no strings of their own, every operation a window message.
class TTabStrings : public TStrings {
 public:
  explicit TTabStrings(TTabControl* control) : control_(control) {}
  TTabControl* Control() const { return control_; }

  std::string Get(int32_t index) const override;  // "" for an index out of range
  int32_t GetCount() const override;
  void* GetObject(int32_t index) const override;  // nullptr for an index out of range
  void Put(int32_t index, std::string s) override;
  void PutObject(int32_t index, void* object) override;
  void Insert(int32_t index, std::string s) override;
  void Delete(int32_t index) override;
  void Clear() override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TTabControl* control_;
};

class TTabControl : public TWinControl {
  QV_PUBLISHED(TTabControl)
  QV_MESSAGES(TTabControl)

 public:
  explicit TTabControl(TComponent* owner);
  ~TTabControl() override;

  TTabStrings* Tabs() const { return tabs_.get(); }
  void SetTabs(TStrings* strings);
  TControlCanvas& Canvas() { return canvas_; }

  // The selected tab (-1 when none); setting it fires nothing.
  int32_t TabIndex() const;
  void SetTabIndex(int32_t index);

  // The client rectangle less the tab rows, its top moved 2 pixels down.
  TRect GetDisplayRect();
  void AlignControls(TControl* control, TRect& rect) override;
  // Lays out the tab rows again (a WM_SIZE to itself) and realigns the children; nothing
  // while Tabs is being updated.
  void TabsChanged();
  bool Updating() const { return updating_; }

  // Fires OnChange.
  virtual void Change();
  TNotifyEvent OnChange;

  // Published forms of properties.
  TStrings* TabsProp() const { return tabs_.get(); }
  void SetTabsProp(TStrings* strings) { SetTabs(strings); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

  void WMDestroy(TMessageRecord& message);
  void WMSize(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMSysColorChange(TMessageRecord& message);
  void CNNotify(TMessageRecord& message);

 private:
  friend class TTabStrings;
  // A message to the window, made when needed.
  LRESULT Send(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;

  std::unique_ptr<TTabStrings> tabs_;
  std::unique_ptr<TStringList> savedTabs_;
  bool updating_ = false;
  TControlCanvas canvas_;
  TFontProperties fontProperties_{Font()};
};

class TTabSheet : public TWinControl {
  QV_PUBLISHED(TTabSheet)
  QV_MESSAGES(TTabSheet)

 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return pageControl_; }
  // Makes the page control the parent and adds the sheet to its pages.
  void SetPageControl(TPageControl* pageControl);

  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool value);
  bool TabShowing() const { return tabShowing_; }
  void SetTabShowing(bool showing);

  // The tab's index in the strip (-1 when it has none) and the index in Pages (-1 outside).
  int32_t GetTabIndex() const;
  int32_t GetPageIndex() const;

  void ReadState(TReader& reader) override;

  // Published forms of properties.
  std::string CaptionProp() const { return const_cast<TTabSheet*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  int32_t PageIndexProp() const { return GetPageIndex(); }
  void SetPageIndexProp(int32_t) {}  // read-only

 protected:
  void CreateParams(TCreateParams& params) override;
  void CMTextChanged(TMessageRecord& message);

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  bool tabShowing_ = false;
};

class TPageControl : public TTabControl, public IActivePageControl {
  QV_PUBLISHED(TPageControl)
  QV_MESSAGES(TPageControl)

 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  TTabSheet* ActivePage() const { return activePage_; }
  // A sheet of another page control (or none) is ignored; else it becomes the active page
  // and its tab the selected one.
  void SetActivePage(TTabSheet* sheet);
  // The active page's index in Pages; -1 without one (the dialogs' help adds it to their
  // help context).
  int32_t ActivePageIndex() const override;
  void SetActivePageIndex(int32_t index);

  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  TTabSheet* GetPage(int32_t index) const;  // nullptr for an index out of range
  const std::vector<TTabSheet*>& Pages() const { return pages_; }

  // The next sheet from current (forward or back, wrapping), only sheets with TabVisible
  // when visibleOnly; current itself when it is the only one; nullptr when none qualifies.
  TTabSheet* FindNextPage(TTabSheet* current, bool forward, bool visibleOnly) const;
  // Ctrl+Tab's step: selects the next sheet with a visible tab and fires OnChange.
  void SelectNextPage(bool forward);

  // The sheet's tab, inserted at its tab index with the sheet as item data / deleted.
  void InsertTab(TTabSheet* sheet);
  void DeleteTab(TTabSheet* sheet);
  void UpdateTabText(TTabSheet* sheet);
  // The selected tab's sheet becomes the active page.
  void UpdateActivePage();

  void Change() override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  // Published form of ActivePage.
  TTabSheet* ActivePageProp() const { return activePage_; }
  void SetActivePageProp(TTabSheet* sheet) { SetActivePage(sheet); }

 protected:
  void ChangeActivePage(TTabSheet* sheet);
  void CMDialogKey(TMessageRecord& message);

 private:
  friend class TTabSheet;
  void AddPage(TTabSheet* sheet);
  void RemovePage(TTabSheet* sheet);

  TTabSheet* activePage_ = nullptr;
  std::vector<TTabSheet*> pages_;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> PageControlClasses();

}  // namespace qv
