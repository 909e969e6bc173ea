/*
 * Counts the words, sentences, characters, lines, pages and other elements of the selection, or of
 * the main text and notes without one, and words the result as a message. ComputeStatistics picks
 * the text, walks its ranges paragraph by paragraph and hands each part to a TCounter. Flags on
 * the document choose how much is gathered, from words and characters alone up to the full set.
 * Lines and pages come from the layout, so pagination has to run before the counting.
 * ShowStatistics chains the two halves: compute, build the text and caption, then show the box.
 */
#include "document/editing/DocStatistics.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "document/editing/EditServices.h"
#include "document/structure/Tables.h"
#include "foundation/EventSounds.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"

namespace qv {

const char* const kStatisticsProgress = "Preparing statistics...";

namespace {

using TKey = std::pair<int32_t, int32_t>;  // paragraph and offset (or line)

// Gathers the counts over several parts. Elements that two ranges can share go into sets keyed by
// position, so a line or sentence touched twice counts once; characters, pictures and notes are
// added straight to Out, since each belongs to one offset.
struct TCounter {
  TDoc& Doc;
  bool WordsOnly;
  bool Collect;  // paragraphs, lines, tables and sentences
  TDocStatistics& Out;
  std::set<TKey> Words;
  std::set<TKey> Sentences;
  std::set<int32_t> Paragraphs;
  std::set<TKey> Lines;
  std::set<int32_t> Tables;
  // No paragraph has index -1, so the first word never matches.
  TKey LastWord{-1, -1};

  // The key is the word's own start, not the range's. A word at 10 of length 5 with the range 12
  // to 20 overlaps it and is stored under 10, so another range inside the same word adds nothing.
  void CountWord(int32_t par, const TDocRun& word, int32_t start, int32_t end) {
    if (word.Length <= 0 || word.Pos.Par != par) return;
    // Only a word that overlaps the range counts.
    if (word.Pos.Offset >= end || word.Pos.Offset + word.Length <= start) return;
    const TKey key{par, word.Pos.Offset};
    // In words-only mode no set is filled, and this comparison alone keeps a word split between
    // two successive ranges from counting twice.
    if (key == LastWord) return;
    LastWord = key;
    if (WordsOnly)
      ++Out.Words;
    else
      Words.insert(key);
  }

  void CountWords(int32_t p, int32_t s, int32_t e, int32_t last) {
    TDocPos pos = DocPosAt(p, s);
    // The word around s may begin before it, so it is taken here; the loop only finds words that
    // start later.
    CountWord(p, Doc.WordAt(pos), s, e);
    for (;;) {
      const TDocPos next = Doc.NextWordStart(pos);
      // Leaving the paragraph, reaching the end or failing to move forward stops the walk; without
      // the last test it could loop forever.
      if (next.Par != p || next.Offset <= pos.Offset || next.Offset >= e || next.Offset >= last)
        break;
      CountWord(p, Doc.WordAt(next), s, e);
      pos = next;
    }
  }

  void CountCharacters(const TPar& par, int32_t s, int32_t e) {
    const uint8_t* codes = par.Codes.Data();
    for (int32_t i = s; i < e; ++i) {
      const uint8_t c = codes[i];
      if (c == pcPicture) ++Out.Pictures;
      // Codes below 32 count only within these two groups; a picture is tallied above whether or
      // not its code is in them.
      const bool counted = (c >= pcNbSpace && c <= pcEnDash) || (c >= pcUtf16 && c <= pcQuarterEmSpace) || c >= 32;
      if (!counted) continue;
      ++Out.CharsWithSpaces;
      // Spaces of the listed kinds count in the first total only: "a b" gives 3 with spaces and 2
      // without.
      if (c != pcNbSpace && !(c >= pcEnSpace && c <= pcQuarterEmSpace) && c != ' ') ++Out.CharsWithoutSpaces;
    }
  }

  // Walks the stored bytes, where a zero byte opens a tag of kTagSize bytes. i is the byte index
  // and pos the text offset that s and e refer to, so a zero-width tag moves i but not pos.
  void CountNotes(const TPar& par, int32_t s, int32_t e) {
    const uint8_t* data = par.Text.Data();
    const int32_t n = par.Text.Count();
    int32_t pos = 0;
    for (int32_t i = 0; i < n && pos < e;) {
      // A zero too near the end to hold a whole tag is stepped over as a single byte, which keeps
      // the reads inside the text.
      if (data[i] != 0 || i + kTagSize > n) {
        ++pos;
        ++i;
        continue;
      }
      const uint8_t code = data[i + 1];
      if (code == tcFieldStart && pos >= s) {
        const TField* field = HandleTo<TField>(TagValue(data + i));
        if (field && field->EntryType == etNoteReference) {
          const TField* body = HandleTo<TField>(field->NoteText);
          // A reference without a note body counts as a footnote.
          ++(body && body->IsEndnote ? Out.Endnotes : Out.Footnotes);
        }
      }
      if (!IsZeroWidthTag(code)) ++pos;
      i += kTagSize;
    }
  }

  void CountSentences(int32_t p, int32_t s, int32_t e) {
    TDocPos pos = DocPosAt(p, s);
    int32_t previous = -1;
    // The guard bounds the walk at e - s + 2 rounds, 12 for the range 0 to 10, whatever the
    // sentence and word steps return.
    for (int32_t guard = 0; guard <= e - s + 1; ++guard) {
      const TDocRange r = Doc.SentenceAt(pos);
      if (DocRangeIsEmpty(r) || r.Start.Par != p) break;
      if (previous >= 0 && r.Start.Offset <= previous) break;
      if (r.Start.Offset >= e) break;
      if (CompareDocPos(r.End, DocPosAt(p, s)) <= 0) break;
      // A sentence without text is not counted, but the walk goes on past it.
      if (!Doc.RangeText(r).empty()) Sentences.insert({p, r.Start.Offset});
      previous = r.Start.Offset;
      const TDocPos next = Doc.NextWordStart(r.End);
      if (next.Par != p) break;
      pos = next;
    }
  }

  void CountPart(int32_t p, int32_t s, int32_t e) {
    TPar& par = *Doc.Par(p);
    const int32_t last = par.Length() - 1;
    if (Collect) {
      Paragraphs.insert(p);
      if (IDocLayout* layout = DocLayout()) {
        TDocPos a = DocPosAt(p, s);
        // The end is held at the paragraph's last position and never before s: with length 11, the
        // range 0 to 11 is located at 0 and 10.
        TDocPos b = DocPosAt(p, std::max(s, std::min(e, last)));
        layout->LocatePosition(Doc, a);
        layout->LocatePosition(Doc, b);
        for (int32_t line = a.Line; line <= b.Line; ++line) Lines.insert({p, line});
      } else {
        // Without a layout each paragraph counts as one line.
        Lines.insert({p, 0});
      }
      if (IsTableParagraph(Doc, p)) {
        TDocRange table;
        GetTableRange(Doc, p, table);
        // Keyed by the table's first paragraph, so its many cells add one table.
        Tables.insert(table.Start.Par);
      }
    }
    if (s < last) CountWords(p, s, e, last);
    CountCharacters(par, s, e);
    if (!WordsOnly) CountNotes(par, s, e);
    if (Collect && s < last) CountSentences(p, s, e);
  }
};

}  // namespace

void ComputeStatistics(TDoc& doc, bool progress, TDocStatistics& out) {
  const bool wordsOnly = doc.Flag(dfStatsNoCollect);
  // Quick mode skips paragraphs, lines, tables and sentences, which then stay 0; words-only mode
  // also drops notes and pages.
  const bool quick = wordsOnly || doc.Flag(dfInfoFieldsRefresh);
  IDocLayout* layout = DocLayout();
  if (!wordsOnly && layout) layout->PaginateToEnd(doc);
  out = TDocStatistics{};

  // The counted text: the selection, else the main text and the notes.
  TCompoundFragment counted;
  if (doc.HasSelection()) {
    counted.Assign(*doc.Selection);
  } else {
    const int32_t last = std::min(doc.StoryLastParagraph(stEndnotes), doc.ParCount() - 1);
    // With no paragraph there, last is negative and the range becomes the empty 0 to 0.
    counted.SetSingle(0, 0, std::max(last, 0), last >= 0 ? doc.ParLength(last) : 0);
  }
  IEditShell* shell = progress ? EditShell() : nullptr;
  if (shell) {
    const int32_t pars = counted.Last().End.Par - counted.Range(0).Start.Par + 1;
    shell->BeginProgress(kStatisticsProgress, pars);
  }

  // Word and sentence steps run through the main text and the notes alike.
  TFlagScope flags(doc);
  flags.On(dfBodyAndNotes);
  TCounter c{doc, wordsOnly, !quick, out, {}, {}, {}, {}, {}, {-1, -1}};
  std::set<int32_t> pages;
  if (!wordsOnly && layout) {
    TDocPos end = counted.Last().End;
    layout->LocatePosition(doc, end);
    for (int32_t i = 0; i < counted.Count(); ++i) {
      TDocPos a = counted.Range(i).Start;
      TDocPos b = counted.Range(i).End;
      layout->LocatePosition(doc, a);
      layout->LocatePosition(doc, b);
      // A set, because ranges may share a page: pages 2 to 3 and 3 to 4 make 3 pages.
      for (int32_t page = a.Page; page <= b.Page; ++page) pages.insert(page);
    }
  }

  for (int32_t i = 0; i < counted.Count(); ++i) {
    const TDocRange& r = counted.Range(i);
    for (int32_t p = std::max(r.Start.Par, 0); p <= r.End.Par && p < doc.ParCount(); ++p) {
      const int32_t length = doc.ParLength(p);
      const int32_t s = p == r.Start.Par ? std::clamp(r.Start.Offset, 0, length) : 0;
      const int32_t e = p == r.End.Par ? std::clamp(r.End.Offset, 0, length) : length;
      if (shell) shell->StepProgress();
      // A range that ends at the very start of a later paragraph does not take that paragraph in:
      // from paragraph 3 to offset 0 of paragraph 4 only 3 counts.
      if (p != r.Start.Par && p == r.End.Par && e == 0) continue;
      if (IsRowEndParagraph(doc, p) || IsMergedContinuationCell(doc, p)) continue;
      c.CountPart(p, s, e);
    }
  }

  // In words-only mode out.Words was counted directly and the sets are empty, so copying their
  // sizes would reset it to 0.
  if (!wordsOnly) {
    out.Words = static_cast<int32_t>(c.Words.size());
    out.Sentences = static_cast<int32_t>(c.Sentences.size());
    out.Paragraphs = static_cast<int32_t>(c.Paragraphs.size());
    out.Lines = static_cast<int32_t>(c.Lines.size());
    out.Tables = static_cast<int32_t>(c.Tables.size());
    out.Pages = static_cast<int32_t>(pages.size());
    out.FileSize = doc.Properties.FileSize;
    out.Format = doc.FormatCode;
  }
  if (shell) shell->EndProgress(true);
}

namespace {

const char* FormatName(int32_t code) {
  static const char* const kNames[] = {"Rich Text Format", "MS Word DOC",       "MS Word DOCX",
                                       "OpenDocument ODF", "Encrypted Document", "Windows Write",
                                       "Plain Text"};
  return code >= 0 && code < 7 ? kNames[code] : "";
}

std::string Thousands(int32_t n) {
  return FormatThousands(static_cast<long double>(n));
}

std::string FileSizeText(const TDoc& doc, const TDocStatistics& stats) {
  if (doc.Flag(dfUntitled) || doc.Flag(dfRestoredCopy)) return "(unsaved document)";
  // Stays 0, shown as "0 bytes", when there is no file name or stat fails.
  long double size = 0;
  // The clip bank (an internal document) is measured by its file, open or not.
  if (doc.FileHandle >= 0 && !doc.Flag(dfInternal)) {
    size = stats.FileSize;
  } else {
    struct stat st {};
    if (!doc.FileName.empty() && ::stat(doc.FileName.c_str(), &st) == 0) size = static_cast<long double>(st.st_size);
  }
  return FormatText("%s bytes", {FormatThousands(std::max<long double>(size, 0))});
}

}  // namespace

std::string StatisticsMessage(TDoc& doc, const TDocStatistics& s, std::string& caption) {
  std::string text = FormatText(
      "Words: %s\rSentences: %s\rChar. (without spaces): %s\rChar. (with spaces): %s\r"
      "Paragraphs: %s\rLines: %s\rFootnotes: %d\rEndnotes: %d\rTables: %d\rPictures: %d\r\r\r"
      "File size: %s\rFormat: %s",
      {Thousands(s.Words), Thousands(s.Sentences), Thousands(s.CharsWithoutSpaces),
       Thousands(s.CharsWithSpaces), Thousands(s.Paragraphs), Thousands(s.Lines), s.Footnotes,
       s.Endnotes, s.Tables, s.Pictures, FileSizeText(doc, s), FormatName(s.Format)});
  if (doc.ViewMode == vmPrintLayout) text = FormatText("Pages: %s\r", {Thousands(s.Pages)}) + text;

  const TDocProps& props = doc.Properties;
  std::string dates = FormatText("Created: %s", {FormatDateTimeShort(props.CreationTime)});
  if (props.RevisionTime != 0 && props.RevisionTime != props.CreationTime)
    dates += "\r" + FormatText("Modified: %s", {FormatDateTimeShort(props.RevisionTime)});
  if (!doc.Flag(dfUntitled)) {
    const std::string& by = props.LastAuthor.empty() ? props.Author : props.LastAuthor;
    if (!by.empty()) dates += "\r" + FormatText("Last saved by: %s", {by});
  }
  // A new document starts with its print date equal to its creation date: it was never printed.
  if (props.PrintTime != 0 && props.PrintTime != props.CreationTime)
    dates += "\r" + FormatText("Last printed: %s", {FormatDateTimeShort(props.PrintTime)});
  text += "\r\r" + dates;

  if (doc.HasSelection()) {
    // Put in front last, so this line also precedes the page count.
    text = FormatText("Selected fragments: %d\r", {doc.Selection->Count()}) + text;
    caption = "Selection Statistics";
  } else {
    caption = doc.IsHeaderFooterEdited() ? "Header/Footer Statistics" : "Document Statistics";
  }
  return text;
}

void ShowStatistics(TDoc& doc) {
  TDocStatistics stats;
  ComputeStatistics(doc, true, stats);
  std::string caption;
  const std::string text = StatisticsMessage(doc, stats, caption);
  PlayEventSound(kStatisticsSound);
  // Must come before ShowMessageBox, as it sets the caption for the next box.
  SetNextMessageCaption(caption);
  ShowMessageBox(text, mkInformation, kButtonsOK);
}

}  // namespace qv
