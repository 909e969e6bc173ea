// The read-only viewer of short texts with inline format codes.
//
// A viewer shows an 8-bit text in Arial at FontSize points, wrapped into lines at word
// boundaries for its width less Margin on each side. A code is "^" and one code byte of
// "dbiusARBGCFp" (case-sensitive):
//   d      the format goes back to DefaultFormat
//   b i u s toggle bold, italic, underline, strike-out
//   A      colour index 5, the viewer's TextColor
//   R B G C F  colour indexes 6 to 10: red, blue, green, cornflower blue, magenta
//   p      a line break: the line ends after the code
// A "^" followed by any other byte is a code that does nothing (both bytes vanish); a "^" as
// the last byte of the text is dropped. Codes take no width.
//
// Wrapping runs over the text once per line (TMessageLine::Wrap). Bytes gather into a pending
// run until a space or a code; a word takes one trailing space with it. A run is placed when
// it fits; the first run of a line is placed even when it is wider than the line (it is
// clipped when painted), and so is a run of one word-delimiter byte (or one such byte and a
// space), which hangs over the right edge rather than starting the next line. An overflowing
// run ends its line unless a "^p" follows it directly, which then joins the line.
//
// The format state of the codes is one process-wide TMessageFormat (the current format),
// which wrapping and painting both walk; each line remembers the format in force where it
// begins. Measuring and painting use the shared off-screen surface: every line is composed
// on it and copied to the control in one block, and the control never erases its
// background, so it does not flicker.
//
// Every line is LineHeight high: the height of the whole text measured in the default
// format. Owners set the public fields, then call SetText; they read the number of lines and
// LineHeight to size the control (Margin * 2 + lines * LineHeight). Every change of the
// control's size or position wraps the stored text again and repaints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/Controls.h"

namespace qv {

class TRichViewer;

// The format state of the codes: four toggles (0 or 1) and a colour index (5 to 10).
struct TMessageFormat {
  int32_t Bold = 0;
  int32_t Italic = 0;
  int32_t Underline = 0;
  int32_t StrikeOut = 0;
  int32_t ColorIndex = 5;
  friend bool operator==(const TMessageFormat&, const TMessageFormat&) = default;
};

// The code bytes; the index of a byte gives its meaning (see above).
inline constexpr char kMessageCodes[] = "dbiusARBGCFp";

// One wrapped line of a viewer.
class TMessageLine {
 public:
  // A line whose StartFormat is a copy of the current format.
  explicit TMessageLine(TRichViewer* viewer);

  // Fills the line from a byte offset of the viewer's text; Start + Length never passes the
  // text's end.
  void Wrap(int32_t start);
  // Paints the line into the device context with its top at y.
  void Paint(gdi::HDC dc, int32_t y);

  TRichViewer* Viewer;
  TMessageFormat StartFormat;
  int32_t Start = 0;   // 0-based offset of the line's first byte in the viewer's text
  int32_t Length = 0;  // bytes of the line: codes, trailing spaces and a closing "^p" included
};

// Paints the header band: the band's canvas and its rectangle (0, 0, width, HeaderHeight).
using TPaintHeaderEvent = std::function<void(TCanvas& canvas, const TRect& rect)>;

class TRichViewer : public TCustomControl {
  QV_PUBLISHED(TRichViewer)
  QV_MESSAGES(TRichViewer)

 public:
  explicit TRichViewer(TComponent* owner);
  ~TRichViewer() override;

  // Stores the text, wraps it for the current width and paints at once.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }
  // The height of one line, measured by SetText.
  int32_t LineHeight() const { return lineHeight_; }
  int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
  const TMessageLine& Line(int32_t index) const { return *lines_[static_cast<size_t>(index)]; }
  // A text has been set: only then does the viewer wrap and paint.
  bool TextSet() const { return textSet_; }

  // When the format-changed mark is set, selects the current format into the measuring
  // context (font and text colour) and clears the mark.
  void ApplyFormat();
  // Marks the current format as changed, so that the next ApplyFormat selects it.
  void MarkFormatChanged() { formatChanged_ = true; }

  // Set by the owner before SetText; setting them neither wraps nor repaints.
  TPaintHeaderEvent OnPaintHeader;
  TMessageFormat DefaultFormat;  // the format at the start and after "^d"
  int32_t HeaderHeight = 0;      // pixels
  int32_t Margin = 0;            // pixels, above the text and at the left and right
  TColorRef TextColor = 0x80000008;  // colour index 5 (the system window-text colour)
  TColorRef BackColor = 0;           // the whole control (black until set)
  int32_t FontSize = 0;              // points

 protected:
  void Paint() override;
  void WMWindowPosChanged(TMessageRecord& message);

 private:
  friend class TMessageLine;
  // The text colour of a format's colour index.
  TColorRef FormatColor(const TMessageFormat& format) const;

  bool textSet_ = false;
  bool formatChanged_ = false;
  bool settingText_ = false;
  std::string text_;
  int32_t lineHeight_ = 0;
  std::vector<std::unique_ptr<TMessageLine>> lines_;
};

// The process-wide current format that wrapping and painting walk.
TMessageFormat& CurrentMessageFormat();

// Applies the code byte to a format as a viewer's text does: "d" takes the default format,
// the toggles flip, the colours set the index; "p" and any other byte change nothing. True
// when the byte is one of the format codes (not "p" and not an unknown byte).
bool ApplyMessageCode(TMessageFormat& format, char code, const TMessageFormat& defaultFormat);

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> RichViewerClasses();

}  // namespace qv
