// Document statistics: words, sentences, characters, paragraphs, lines, pages, notes,
// tables and pictures of the selection or of the whole text (main text, footnotes and
// endnotes; headers and footers are not counted), and the message that shows them.
//
// Two quick modes serve callers that count often: with flag 125 (dfStatsNoCollect) only
// words are counted, without paginating and without remembering them; with flag 124
// (dfInfoFieldsRefresh) or 125 no paragraphs, lines, tables or sentences are collected.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

struct TDocStatistics {
  int32_t Pages = 0;
  int32_t Words = 0;
  int32_t Sentences = 0;
  int32_t CharsWithoutSpaces = 0;
  int32_t CharsWithSpaces = 0;
  int32_t Paragraphs = 0;
  int32_t Lines = 0;
  int32_t Footnotes = 0;
  int32_t Endnotes = 0;
  int32_t Pictures = 0;
  int32_t Tables = 0;
  int32_t FileSize = 0;  // as recorded at the last load or save
  int32_t Format = 0;    // the document's format code
};

// The sound event of the statistics command.
inline constexpr int32_t kStatisticsSound = 2160;
extern const char* const kStatisticsProgress;

void ComputeStatistics(TDoc& doc, bool progress, TDocStatistics& out);
// The message's text and caption for counted statistics.
std::string StatisticsMessage(TDoc& doc, const TDocStatistics& stats, std::string& caption);
// Counts with progress, plays the sound and shows the message.
void ShowStatistics(TDoc& doc);

}  // namespace qv
