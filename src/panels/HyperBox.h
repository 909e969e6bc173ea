// THyperBox: the read-only, scrollable report control of the Control Board's pages.
//
// The owner writes the report as one 8-bit string with control bytes and hands it over; the
// box breaks it into lines, paints it, scrolls it and hit-tests its links, and calls the owner
// back for link clicks, cursors, hints and hover changes. It never interprets link ids.
//
// The control bytes (every other byte is text; 0xA0 is a non-breaking space; a section "a ... b"
// runs from the byte a to the next byte b inclusive, and a section opener without its closer is
// inert: measured and drawn as a character, like 0x0A and 0x16 to 0x1F):
//   0x01 0x02 id[:id2] 0x03 [0x04 hint 0x04] text 0x01   click link (0x05 in place of the first
//        0x01: a double-click link, drawn in the surrounding style). Marks 0x01 and 0x05 pair in
//        text order, odd ones open and even ones close; an opener not followed at once by 0x02,
//        and an opener with no closer, make no link.
//   0x06 / 0x07 collapse / expand box          0x08 / 0x09 check box, unchecked / checked
//   0x0B bold toggle        0x0C c 0x0C text colour (empty: black)        0x0D line end
//   0x0E grey toggle        0x0F c 0x0F line background from the next line on (empty: the box's)
//   0x10 horizontal rule, on a line of its own
//   0x11 n 0x11 command icon n of the toolbar strip    0x12 c 0x12 colour swatch
//   0x13 / 0x14 / 0x15 toggle the first indent, the second indent, centring (per line: a line
//        is painted with the state that held before its first byte)
//
// Line breaking and link parsing are pure functions over a measurer (BreakHyperLines,
// ParseHyperLinks), so that the report's lines can be checked without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Controls.h"

namespace qv {

// Pieces of report text in the box's control bytes, for the pages that write reports.
inline const std::string kHyperBoldMark = "\x0b";
inline const std::string kHyperGreyMark = "\x0e";
// A click link around the text.
inline std::string HyperLink(int32_t id, const std::string& text) {
  return "\x01\x02" + std::to_string(id) + "\x03" + text + "\x01";
}

class TScrollBar95;
class TBitmap;

// The drawing state that holds before a byte.
struct THyperState {
  bool Bold = false;
  TColorRef TextColor = 0;
  TColorRef LineBackColor = 0;
  bool Indent1 = false;
  bool Indent2 = false;
  bool Centred = false;
  friend bool operator==(const THyperState&, const THyperState&) = default;
};

// One laid-out line: Start is the 0-based offset of its first byte, Length its bytes (control
// bytes included), Widths the advance of each byte (0 for control bytes; an icon or swatch
// section's advance on its first byte), Width the advances plus the starting indent.
struct THyperBoxLine {
  int32_t Start = 0;
  int32_t Length = 0;
  std::vector<int32_t> Widths;
  int32_t Width = 0;
  THyperState State;
};

// One link: Kind 0 a click link (0x01), 1 a double-click link (0x05); StartPos and EndPos the
// 0-based offsets of the opening and closing marks.
struct THyperBoxHLink {
  int32_t Kind = 0;
  int32_t StartPos = 0;
  int32_t EndPos = 0;
  int32_t Id = 0;
  int32_t Id2 = 0;
  std::string Hint;
};

// Fixed metrics of the box, in pixels.
inline constexpr int32_t kHyperLeftMargin = 8;
inline constexpr int32_t kHyperTopMargin = 4;
inline constexpr int32_t kHyperIndent1 = 12;
inline constexpr int32_t kHyperIndent2 = 22;
inline constexpr int32_t kHyperBoxSide = 9;
inline constexpr TColorRef kHyperGrey = 0xA0A0A0;

// What line breaking measures with.
class IHyperMeasure {
 public:
  virtual ~IHyperMeasure() = default;
  // The advance of a character byte (0xA0 is measured as a space) in the bold or normal face.
  virtual int32_t CharWidth(uint8_t c, bool bold) = 0;
  // Scaled for the dialog font (Scaled) and from 96 pixels per inch (Scaled96).
  virtual int32_t Scaled(int32_t pixels) = 0;
  virtual int32_t Scaled96(int32_t pixels) = 0;
};

// The links of a report in text order. Ids are parsed leniently ("12x" is 12, "x" is 0).
std::vector<THyperBoxHLink> ParseHyperLinks(const std::string& text);
// The lines of a report broken for the available width, starting from the given state (its
// LineBackColor is the box's background). At least one line; every line at least one byte
// long when the text is not empty.
std::vector<THyperBoxLine> BreakHyperLines(const std::string& text, int32_t width, IHyperMeasure& measure,
                                           const THyperState& start);
// The offset after the section that opens at i when the byte there opens a section (0x02,
// 0x04, 0x0C, 0x0F, 0x11, 0x12) whose closer exists; else i + 1.
int32_t HyperSectionEnd(const std::string& text, int32_t i);
// The decimal number of a section's inner bytes, leniently (a bad number gives 0 or its valid
// prefix, an empty one 0).
int32_t HyperNumber(const std::string& text, int32_t from, int32_t to);

// What a hint request carries to the owner.
struct THyperHintRequest {
  const THyperBoxHLink* Link = nullptr;
  std::string Text;  // filled by the owner
};

class THyperBox : public TCustomControl {
  QV_PUBLISHED(THyperBox)
  QV_MESSAGES(THyperBox)

 public:
  explicit THyperBox(TComponent* owner);
  ~THyperBox() override;

  // The report; the owner assigns it, then calls Reformat.
  std::string Text;
  // Whole lines that fit; the owner sets it whenever it sizes the box: (height - 8) div
  // LineHeight().
  int32_t VisibleLines = 0;
  TColorRef BackColor = 0xFFFFFF;
  uint8_t Border = 1;

  // Lays the text out for the box's width (narrower by the scroll bar when the lines do not
  // fit), clamps the owner's top line and writes it back, sets up the scroll bar, rebuilds the
  // links and repaints.
  void Reformat(int32_t& topLine);
  const std::vector<THyperBoxLine>& Lines() const { return lines_; }
  const std::vector<THyperBoxHLink>& Links() const { return links_; }
  int32_t LayoutWidth() const { return layoutWidth_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t TopLine() const { return topLineRef_ ? *topLineRef_ : 0; }
  TScrollBar95* ScrollBar() const { return scrollBar_; }

  // The link at a client point (nullptr when none); the link around a text offset.
  const THyperBoxHLink* LinkAt(int32_t x, int32_t y) const;
  const THyperBoxHLink* LinkAtPos(int32_t pos) const;
  const THyperBoxHLink* HoverLink() const { return hover_; }
  const THyperBoxHLink* PressedLink() const { return pressed_; }

  // Paints the box into a 24-bit bitmap of its size (the frame is drawn on the control itself
  // by Paint; here it is left out).
  void PaintTo(TBitmap& bitmap);

  std::function<void(const THyperBoxHLink& link, TPoint point)> OnLinkClick;
  std::function<int32_t(int32_t id)> OnLinkCursor;
  std::function<void(THyperHintRequest& request, int32_t id, int32_t id2)> OnLinkHint;
  std::function<void()> OnHoverChange;
  std::function<void(int32_t command)> OnMenuCommand;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DblClick() override;
  void CMMouseLeave(TMessageRecord& message);
  void CMHintShow(TMessageRecord& message);
  void WMCancelMode(TMessageRecord& message);

 private:
  void Layout(int32_t width);
  void ScrollChanged();
  void UpdateHover(int32_t x, int32_t y);
  void SetHover(const THyperBoxHLink* link);
  void ApplyCursor();
  // The x where a line's first byte is painted.
  int32_t LineOrigin(const THyperBoxLine& line) const;
  void PaintLine(TCanvas& canvas, const THyperBoxLine& line, int32_t y);

  std::vector<THyperBoxLine> lines_;
  std::vector<THyperBoxHLink> links_;
  int32_t layoutWidth_ = 0;
  int32_t lineHeight_ = 0;
  int32_t fallbackTop_ = 0;
  int32_t* topLineRef_ = &fallbackTop_;
  const THyperBoxHLink* hover_ = nullptr;
  const THyperBoxHLink* pressed_ = nullptr;
  TPoint lastMouse_{-1, -1};
  bool scrollNotify_ = true;
  TScrollBar95* scrollBar_ = nullptr;
};

}  // namespace qv
