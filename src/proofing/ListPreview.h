// List previews: a list definition drawn as sample rows (a line with its label and a bar for
// the text, then a plain continuation bar) into a rectangle, for the list dialog, the gallery
// drop-downs of the toolbars and the Lists page; the record that tells a host whether the
// preview was cut and how large a full preview would be; the colours that mark the level
// placeholders of a level text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/model/Document.h"
#include "platform/WinTypes.h"

namespace qv {

class TCanvas;
class TStyle;

// The colours of the placeholders of levels 1 to 9 (and of the "Level %d" rows that insert
// them).
inline constexpr std::array<TColorRef, kListLevelCount> kListPlaceholderColors = {
    0xC0C0C0, 0x00FFFF, 0x00FF00, 0xFF80FF, 0xFF99CC, 0xFFCC99, 0x00A6FF, 0x00CC99, 0x99CCFF};
// The colour of a placeholder code 0 to 8 (grey for anything else).
TColorRef ListPlaceholderColor(int32_t level);

// What a preview is asked to show besides the list itself.
struct TGenerateListPreviewOptions {
  // The list whose paragraphs in the active document give the base character format; nullptr
  // none.
  const TAutoList* List = nullptr;
  // The style whose list format is edited (nullptr when paragraphs are edited) and its index.
  const TStyle* Style = nullptr;
  int32_t StyleIndex = -1;
  // Style names drawn beside the levels, each with its level (0 for simple lists).
  std::vector<std::pair<std::string, int32_t>> Labels;
  bool NoLabels = false;
  // The edited style is labelled at the dialog's initial level.
  bool LabelAtInitialLevel = false;
  // A list already associated with the edited style; nullptr none.
  const TAutoList* AssociatedList = nullptr;
};

// What a drawn preview tells its host.
struct TListPreviewInfo {
  bool DoesNotFit = false;  // the preview was cut: a full one is worth offering
  int32_t NeededWidth = 0;
  int32_t NeededHeight = 0;
  int32_t Offset = 0;  // vertical offset of the first row shown
  int32_t Index = 0;   // the preview's index in its host (set by the host)
};

// DrawListPreview flags.
inline constexpr int32_t kListPreviewDefaultMark = 1;  // the "D" of a kind's default list
inline constexpr int32_t kListPreviewBulletOnly = 2;   // one bullet or number, centred
inline constexpr int32_t kListPreviewMixed = 4;        // no list because several are selected
// Rows to show: as many as fit.
inline constexpr int32_t kListPreviewAutoRows = static_cast<int32_t>(0x80000000u);

// The character format of level k's label before its own attributes: from the options' list
// in the active document, the selected paragraphs or the document default, then the style
// named by a label of level k. Outline lists: levels that found no base take the first base
// found.
TCharFormat GetListLevelBaseFormat(const TAutoList& list, int32_t level, TDoc* doc,
                                   const TGenerateListPreviewOptions* options);
// The level's own 23 attributes over the base; a bulleted level drops bold, italic, strike,
// double strike, small and all caps, script, spacing and kerning.
TCharFormat GetListLevelPreviewFormat(const TAutoList& list, int32_t level, const TCharFormat& base);

// The size in pixels a picture bullet is drawn at: 85 percent of the character height of the
// size (half-points) in the document, the width in proportion to the picture, both scaled
// down into the box (kept in proportion), each at least 2.
TSize ListPictureBulletSize(TDoc& doc, const TDocObject& picture, int32_t halfPoints, TSize box);

// Draws the list into the rectangle of the canvas (through an off-screen bitmap filled with
// the background). list nullptr draws "(No list)", or "(None)" with kListPreviewMixed.
// currentLevel is highlighted (and centred for outline lists); negative for none. rows: a
// count, or kListPreviewAutoRows. info, when given, is cleared and filled.
void DrawListPreview(const TAutoList* list, int32_t currentLevel, TDoc& doc, TColorRef background,
                     TListPreviewInfo* info, const TGenerateListPreviewOptions* options, int32_t flags,
                     int32_t rows, const TRect& rect, TCanvas& canvas);

}  // namespace qv
