// Single-line edits and memos over the EDIT window class.
//
// TEdit adds to the system edit a fixed height from its font (tmHeight + 8 x SM_CYBORDER while
// AutoSize), no inner margins, select-all when the keyboard enters it, OnChange, and an
// optional linked list box that the Up, Down, Page Up, Page Down, Ctrl+Home and Ctrl+End keys
// drive while the caret stays in the edit. TMemo is the multi-line form with scroll bars, Tab
// always leaving it and a read-only memo leaving Enter and Esc to the dialog; its Lines
// (TMemoStrings) read and write the window's lines and keep no strings of their own.
//
// Change notification: a single-line window reports every text change itself (EN_CHANGE,
// reflected as CN_COMMAND); a multi-line one does not for a text set as a whole, so CM_TEXTCHANGED
// calls Change for a memo and for an edit without a window. EN_CHANGE during CreateWnd is
// ignored (Creating).
//
// Pop-up menus: while the edit or a parent has a PopupMenu, the right-button release and the
// context-menu request never reach the system edit, so its own menu never competes with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "foundation/MenuData.h"
#include "foundation/StringLists.h"
#include "framework/Controls.h"
#include "framework/Forms.h"

namespace qv {

class TListBox;
class TMemo;

class TEdit : public TWinControl {
  QV_PUBLISHED(TEdit)
  QV_MESSAGES(TEdit)

 public:
  explicit TEdit(TComponent* owner);

  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t value);
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  // True while CreateWnd runs.
  bool Creating() const { return creating_; }
  bool AutoSelect = true;
  // The list the navigation keys drive (not owned; set in code).
  TListBox* LinkedListBox = nullptr;
  TNotifyEvent OnChange;

  // The window's text limit (EM_LIMITTEXT).
  virtual void LimitText(int32_t length);
  virtual int32_t GetSelLength();
  virtual int32_t GetSelStart();
  virtual std::string GetSelText();
  // The selection from its start on for length characters, scrolled into view.
  virtual void SetSelLength(int32_t length);
  // An empty selection at the position.
  virtual void SetSelStart(int32_t position);
  virtual void Clear();
  void SelectAll();
  // CM_CHANGED, then OnChange.
  virtual void Change();
  // Height := the font's tmHeight + 8 x the border height.
  void AdjustHeight();

  bool IsInputControl() override { return !readOnly_; }

  // Published forms of properties.
  std::string TextProp() const { return const_cast<TEdit*>(this)->GetCaption(); }
  void SetTextProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DefaultHandler(TMessageRecord& message) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // With AutoSize: csFixedHeight and AdjustHeight; without: csFixedHeight removed.
  void UpdateHeight();

  void WMSetFont(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMTextChanged(TMessageRecord& message);
  void CMEnter(TMessageRecord& message);
  void CNCommand(TMessageRecord& message);

 private:
  // The linked list's move for a navigation key; false when the key is not one of them.
  bool DriveLinkedList(uint16_t key, TShiftState shift);

  int32_t maxLength_ = 0;
  char passwordChar_ = 0;
  bool readOnly_ = false;
  bool autoSize_ = true;
  bool creating_ = false;
  TFontProperties fontProperties_{Font()};
};

enum TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// A memo's lines: every operation goes to the memo's window (made when needed).
class TMemoStrings : public TStrings {
 public:
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  TMemo* Memo() const { return memo_; }

  // The line read with its length first, so a line of any length comes back whole.
  std::string Get(int32_t index) const override;
  // 0 without a window; an empty last line is not counted.
  int32_t GetCount() const override;
  std::string GetText() const override;
  void Put(int32_t index, std::string s) override;
  void SetText(std::string_view text) override;
  void Clear() override;
  void Delete(int32_t index) override;
  void Insert(int32_t index, std::string s) override;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TMemo* memo_;
};

class TMemo : public TEdit {
  QV_PUBLISHED(TMemo)
  QV_MESSAGES(TMemo)

 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;

  TMemoStrings* Lines() const { return lines_.get(); }
  // Lines.Assign(strings).
  void SetLines(TStrings* strings);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);

  // Published form of Lines.
  TStrings* LinesProp() const { return lines_.get(); }
  void SetLinesProp(TStrings* strings) { SetLines(strings); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWindowHandle(const TCreateParams& params) override;
  void KeyPress(char& key) override;
  void WMGetDlgCode(TMessageRecord& message);

 private:
  std::unique_ptr<TMemoStrings> lines_;
  TScrollStyle scrollBars_ = ssNone;
};

// The control or one of its parents has a PopupMenu.
bool HasPopupMenuInChain(TControl* control);

// An edit as the command tables' hint helper sees it: its text measured in the main form's
// font (the edit's own without a main form).
class TEditHintAdapter : public IHintedEdit {
 public:
  explicit TEditHintAdapter(TEdit& edit) : edit_(edit) {}
  std::string Text() const override { return edit_.GetCaption(); }
  int32_t BoxWidth() const override { return edit_.Width(); }
  int32_t TextWidth(const std::string& text) const override;
  void SetHint(const std::string& hint) override { edit_.SetHint(hint); }

 private:
  TEdit& edit_;
};

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> EditControlClasses();

}  // namespace qv
