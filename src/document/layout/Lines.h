// Lines: one laid-out line of a paragraph, the process-wide line pool, the interned measuring
// formats and the line filler that turns a slice of a paragraph's text stream into a line.
//
// A line covers StreamLength bytes of its paragraph's text stream from StreamOffset, and
// Count positions from FirstPos. Positions[k] is the x (layout units) after k characters:
// Positions[0] is the line start, Count + 1 entries are valid. Vertical metrics are layout
// units while the line is filled. The filler's measuring format, its break snapshot and the
// measuring font are process-wide: one filling at a time, on the user-interface thread.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

class TBox;

// TLine::Flags.
enum TLineFlag : uint8_t {
  lfHyphenated = 0x01,      // ends at a hyphenation point (its hyphen is in the last position)
  lfPainting = 0x02,        // set by the line painter for the length of one paint
  lfFittedObject = 0x04,    // holds an object scaled to fit its area
  lfHorizontalRule = 0x08,  // holds a horizontal line alone
  lfFieldShading = 0x10,    // may carry field shading
  lfHighlight = 0x20,       // a highlight colour occurs on the line
};

inline constexpr uint32_t kNoZoomKey = 0x80000000u;
// Bytes of a positions array at the start of a filling.
inline constexpr int32_t kMinPositionBytes = 320;

class TLine {
 public:
  TLine() = default;
  // Frees both arrays and clears the line's slot in its box.
  ~TLine();
  TLine(const TLine&) = delete;
  TLine& operator=(const TLine&) = delete;

  int32_t LeftEdge = 0;    // document pixels
  int32_t TextAscent = 0;  // the largest font ascent, objects not counted
  // On lines of a label paragraph: its own metrics before they were shared.
  int32_t LabelAscent = 0;
  int32_t LabelTextAscent = 0;
  int32_t LabelRawAscent = 0;
  int32_t* ScreenWidths = nullptr;  // zoomed pixels, one per character
  int32_t ScreenWidthBytes = 0;
  uint32_t ZoomKey = kNoZoomKey;  // the zoom pair the screen widths are valid for
  uint32_t FieldShadingStamp = 0;
  TPar* Par = nullptr;
  int32_t FormatIndex = 0;     // interned measuring format at the line start
  int32_t AvailableWidth = 0;  // layout units
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t RawAscent = 0;
  int32_t StreamOffset = 0;
  int32_t StreamLength = 0;
  int32_t Height = 0;  // document pixels
  int32_t Top = 0;     // twips from the top of the box
  int32_t FirstPos = 0;
  int32_t Count = 0;
  TBox* Box = nullptr;
  int32_t BoxIndex = 0;
  int32_t LineIndex = 0;
  TField* FootnoteRef = nullptr;  // the last note references whose end tags lie on the line
  TField* EndnoteRef = nullptr;
  uint8_t Flags = 0;
  int32_t* Positions = nullptr;  // layout units
  int32_t PositionBytes = 0;

  // Grows the positions array to the smallest 224 + 32k bytes (k >= 1) that holds the
  // request; raises EOutOfMemory when no memory is left.
  void GrowWidthArray(int32_t bytes);
  // Stores x as entry Count + 1 (the caller raises Count).
  void AppendPosition(int32_t x);
  // Fills the line from the slice of its paragraph's text stream and advances the slice past
  // the bytes the line took.
  void FillFromText(uint8_t*& slice, int32_t& remaining);
  // Looks for hyphen points in the word that overflows the line: true when the filler is to
  // walk the word again as a hyphenation pass. Hyphenation at line ends comes with the
  // hyphenation of line filling; until then no word is hyphenated.
  bool TryHyphenation() { return false; }

  // The paragraph has a label paragraph with a position, the line is the first or follows
  // only breaks, and it is not a lone column or page break.
  bool CarriesListLabel() const;
  // Every position of the paragraph before the line is a column or page break.
  bool FollowsOnlyBreaks() const;
  // The last character is a column, line or page break.
  bool EndsWithBreak() const;
  // The line's x start (layout units) by the paragraph's indents.
  int32_t LineStartX() const;
  // The code of character i of the line (0 beyond the paragraph's positions).
  uint8_t CodeAt(int32_t i) const {
    const int32_t at = FirstPos + i;
    return at >= 0 && at < Par->Codes.Count() ? Par->Codes.Data()[at] : 0;
  }
};

// A line's placement, kept while its paragraph is broken again.
class TPaginatedLineInfo {
 public:
  explicit TPaginatedLineInfo(const TLine& line)
      : Box(line.Box), BoxIndex(line.BoxIndex), Top(line.Top), Flags(line.Flags),
        Height(line.Height), Count(line.Count) {}
  // Puts back the box, the index in it and the top.
  void Restore(TLine& line) const {
    line.Box = Box;
    line.BoxIndex = BoxIndex;
    line.Top = Top;
  }

  TBox* Box;
  int32_t BoxIndex;
  int32_t Top;
  uint8_t Flags;
  int32_t Height;
  int32_t Count;
};

// A box's list of lines; the boxes themselves come with box layout.
class TBox {
 public:
  TList Lines;  // TLine, a slot is nil when its line went back to the pool
};

// Takes a line from the pool (or makes one) for the paragraph, continuing after its last line,
// with the interned measuring format.
TLine* GetLine(TPar& par);
// Takes the line out of its box, frees its arrays and pools it.
void PutLine(TLine* line);
int32_t LinePoolCount();
// Frees the pooled lines (shut-down and tests).
void FreeLinePool();

// The index of the format in the document's table of interned formats (appended when new).
int32_t InternCharFormat(TDoc& doc, const TCharFormat& format);
// Entry index with size and a positive kerning threshold converted back from layout units;
// the default format for an index that is not in the table.
void GetInternedCharFormat(const TDoc& doc, TCharFormat& format, int32_t index);
int32_t InternedCharFormatCount(const TDoc& doc);

// The font of the measuring format's character set needs measuring through UTF-16.
bool NeedsWideMeasuring();

// Builds the paragraph's lines from line firstLine on for the width in layout units.
void BuildLines(TPar& par, int32_t firstLine, int32_t width);
// Returns every line of the paragraph to the pool.
void ReleaseLines(TPar& par);
// The line holding position p (searching from line lowest); at a line's first position the
// previous line when preferPrevious or when that one does not end with a break; the last
// line examined when none holds it; -1 without lines.
int32_t LineAtOffset(const TPar& par, int32_t p, int32_t lowest, bool preferPrevious);
inline TLine* LineOf(const TPar& par, int32_t index) {
  return static_cast<TLine*>(par.Lines->Get(index));
}

// The paragraph layout the text core calls (TPar::RebuildLines); start-up installs it with
// SetParLayout.
IParLayout& LineLayout();

}  // namespace qv
