// The Sections page's report text (see SectionReport.h).
#include "panels/SectionReport.h"

#include <algorithm>

#include "panels/HyperBox.h"
#include "document/layout/Boxes.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "document/model/FieldResults.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Options.h"
#include "foundation/Units.h"

namespace qv {

namespace {

// The report's control bytes (HyperBox.h).
const std::string kViewEdit = "View\xa0/\xa0" "Edit";

std::string DoubleClickLink(int32_t id, const std::string& text) {
  return "\x05\x02" + std::to_string(id) + "\x03" + text + "\x05";
}
// The box is a link whose text is one of two control bytes, so a click on it reaches LinkClick
// like any other link, under the given id.
std::string CheckBox(int32_t id, bool checked) { return HyperLink(id, checked ? "\x09" : "\x08"); }
std::string SectionName(int32_t s) { return "Section " + std::to_string(s + 1); }
// The id carries the section index as an offset from kSectLinkSectionFirst, which LinkClick
// subtracts again. Text is one higher: index 0 reads "Section 1".
std::string SectionLink(int32_t s) { return HyperLink(kSectLinkSectionFirst + s, SectionName(s)); }
std::string Change(int32_t id) { return HyperLink(id, "Change..."); }

// Indexed by group number, which also serves as the group's link id and its bit in the expansion
// mask. Reordering the captions means reordering all three.
const char* const kGroupCaptions[kSectionReportGroups] = {"Breaks", "Page Settings", "Column Settings",
                                                          "Page Numbering", "Headers/Footers", "Footnotes/Endnotes"};
// The kinds' names by slot and the order they are listed in.
const char* const kSlotNames[kHeaderFooterSlots] = {"Even Page header", "Odd Page header", "Even Page footer",
                                                    "Odd Page footer",  "First Page header", "First Page footer"};
// Lists odd header, odd footer, even header, even footer, then the two first page kinds. Every
// slot must appear exactly once, or the report would drop or repeat a kind.
constexpr int32_t kSlotOrder[kHeaderFooterSlots] = {1, 3, 0, 2, 4, 5};

// Changes only a leading ASCII letter from a to z. Empty texts and names that already start with a
// capital come back as they are.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Page-number formats as list number formats.
int32_t PageNumberListFormat(uint8_t format) {
  // The results are the format numbers ListNumberToText expects. A page format not listed here
  // falls back to 0.
  switch (format) {
    case pnLowerLetter:
      return 4;
    case pnUpperLetter:
      return 3;
    case pnLowerRoman:
      return 2;
    case pnUpperRoman:
      return 1;
    default:
      return 0;
  }
}

// A sample of the numbering: a count of 3 gives the first three numbers in the format, separated
// by commas and followed by "...".
std::string NumberSeries(int32_t count, int32_t listFormat) {
  std::string text;
  for (int32_t n = 1; n <= count; ++n) text += (n > 1 ? ", " : "") + ListNumberToText(n, listFormat);
  return text + "...";
}

// Lets two measures share one unit at the end. If the suffix were " cm", "21 cm" would become
// "21"; a text that does not end in the suffix is returned whole. The size test comes first
// because the subtraction would otherwise wrap around.
std::string WithoutSuffix(const std::string& text, int32_t unit) {
  const std::string suffix = UnitSuffix(unit);
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0
             ? text.substr(0, text.size() - suffix.size())
             : text;
}

std::string PaperName(const TPageSetup& setup, int32_t unit) {
  // Rows from 0 up to but not including kCustomPageRow are named sizes; a negative row or the
  // custom row leads to the written-out width and height.
  const int row = PageSizeIndex(setup.PageWidth, setup.PageHeight);
  if (row >= 0 && row < kCustomPageRow) {
    std::string name = PredefinedPages[static_cast<size_t>(row)].Name;
    std::erase(name, '^');
    return name;
  }
  return "custom, " + WithoutSuffix(TwipsToUnitText(setup.PageWidth, unit), unit) + " x " +
         WithoutSuffix(TwipsToUnitText(setup.PageHeight, unit), unit) + UnitSuffix(unit);
}

// A section's BreakKind describes the break after it, so the previous section is asked. The first
// section has none before it, and the s > 0 test also guards the index.
bool ContinuousBefore(const TSectionReportInput& in, int32_t s) {
  return s > 0 && in.Sections[static_cast<size_t>(s - 1)].BreakKind == sbContinuous;
}

// Both names are passed in as finished text, so the caller can make the other section a link and
// leave the highlighted one plain.
std::string BottomNote(const std::string& firstSection, const std::string& nextSection) {
  return "\r\r" + kHyperBoldMark + "Note:" + kHyperBoldMark + " " + firstSection +
         " includes bottom-aligned footnotes on its last page. To avoid mixing footnotes from different sections on "
         "the same page, " +
         nextSection + " will start on a new page despite the fact that a continuous section break precedes it.";
}

// In a document of three sections the middle one shows two breaks, the first only the one after it
// and the last only the one before it.
void Breaks(std::string& r, const TSectionReportInput& in, int32_t s) {
  const auto count = static_cast<int32_t>(in.Sections.size());
  bool line = false;
  if (s > 0) {
    const TSectionReportSection& previous = in.Sections[static_cast<size_t>(s - 1)];
    r += HyperLink(kSectLinkBreakBefore, Capitalised(SectionBreakName(previous.BreakKind))) + " before.";
    if (previous.BottomAlignedFootnotes) r += BottomNote(SectionLink(s - 1), SectionName(s));
    line = true;
  }
  if (s < count - 1) {
    const TSectionReportSection& section = in.Sections[static_cast<size_t>(s)];
    // The line break is added only when a "before" entry precedes, so the first section's text
    // does not start with an empty line.
    if (line) r += "\r";
    r += HyperLink(kSectLinkBreakAfter, Capitalised(SectionBreakName(section.BreakKind))) + " after.";
    if (section.BottomAlignedFootnotes) r += BottomNote(SectionName(s), SectionLink(s + 1));
  }
}

void PageSettings(std::string& r, const TSectionReportInput& in, int32_t s) {
  const TSectionReportSection& section = in.Sections[static_cast<size_t>(s)];
  const TPageSetup& p = section.PageSetup;
  const int32_t unit = in.Unit;
  r += "Paper format: " + PaperName(p, unit) + ", " +
       (p.Landscape ? "landscape orientation" : "portrait orientation") + ". " + Change(kSectLinkPaper);
  auto value = [unit](int32_t twips) { return TwipsToUnitText(twips, unit); };
  r += "\r\rMargins: left " + value(p.MarginLeft) + ", top " + value(p.MarginTop) + ", right " + value(p.MarginRight) +
       ", bottom " + value(p.MarginBottom) + ", header " + value(p.HeaderDistance) + ", footer " +
       value(p.FooterDistance) + ". " + Change(kSectLinkMargins);
  // Walks back as long as a continuous break precedes. With continuous breaks after indexes 0 and
  // 1, section index 2 goes to 1 and then to 0, where the walk stops, so the note names Section 1.
  if (ContinuousBefore(in, s)) {
    // The pages show the settings of the section that starts the run of continuous sections.
    int32_t governing = s - 1;
    while (ContinuousBefore(in, governing)) --governing;
    const std::string me = SectionName(s);
    const std::string governingLink = SectionLink(governing);
    // The wording depends on the distance: "by a" break if the governing section comes directly
    // before, "by a series of" breaks if others lie between.
    const std::string separated = governing == s - 1 ? "by a " + kHyperBoldMark + "Continuous" + kHyperBoldMark + " Section Break"
                                                     : "by a series of " + kHyperBoldMark + "Continuous" + kHyperBoldMark +
                                                           " Section Breaks";
    // The note links to the governing section, and its last link opens the menu for the break
    // directly before this section, the same one the Breaks group offers.
    r += "\r\r" + kHyperBoldMark + "Note:" + kHyperBoldMark + " The above settings are those of " + me + ". Even so, the pages of " + me +
         " currently display with the margins and page format of " + governingLink + ". This is because " + me +
         " is separated from " + governingLink + " " + separated + ". If you want the " + me +
         " pages to display with their own individual settings, you need to change the " + kHyperBoldMark + "type" + kHyperBoldMark +
         " of section break separating " + me + " from " + SectionLink(s - 1) + ".\r" +
         HyperLink(kSectLinkBreakBefore, "Click here to change break type.");
  }
  r += "\r\r" + CheckBox(kSectLinkMirror, p.MirrorMargins != 0) + "Mirror margins in all the document sections.";
}

void Columns(std::string& r, const TSectionReportSection& section) {
  // A count of 0 is reported as one column too. Widths and the line between columns are left out,
  // as they mean nothing for a single column.
  if (section.ColumnCount <= 1) {
    r += "1 column. " + Change(kSectLinkColumns);
    return;
  }
  r += std::to_string(section.ColumnCount) + " columns; " +
       (section.EqualWidths ? "equal column width" : "columns can have different widths") +
       (section.LineBetween ? "; line between columns" : "") + ". " + Change(kSectLinkColumns);
}

void PageNumbering(std::string& r, const TSectionReportSection& section) {
  const int32_t format = PageNumberListFormat(section.PageNumberFormat);
  // A negative start value means that numbering continues. Zero and above is a real start and is
  // written in the same format as the sample series.
  r += "Default number format: " + NumberSeries(5, format) + "; " +
       (section.PageNumberStart < 0 ? std::string("numbering continues from previous section")
                                    : "numbering starts at " + ListNumberToText(section.PageNumberStart, format)) +
       ". " + Change(kSectLinkNumbering);
}

std::string HeaderFooterWord(int32_t slot) { return slot == 0 || slot == 1 || slot == 4 ? "header" : "footer"; }

// Two layouts: after a normal break every kind is listed with its actions; after a continuous
// break the pages take their headers and footers from before, so only the section's own unused
// ones are listed.
void HeadersFooters(std::string& r, const TSectionReportInput& in, int32_t s) {
  const TSectionReportSection& section = in.Sections[static_cast<size_t>(s)];
  if (!ContinuousBefore(in, s)) {
    bool first = true;
    for (int32_t slot : kSlotOrder) {
      if (!first) r += "\r";
      first = false;
      const std::string name = kSlotNames[slot];
      const TSectionHeaderFooterInfo& own = section.HeaderFooters[static_cast<size_t>(slot)];
      // Prepared ahead because two cases below use it: a blank text in the first section, and a
      // slot with nothing to inherit.
      const std::string create = "No own " + name + ". " + HyperLink(HeaderFooterLinkId(slot, hfaCreate), "Create");
      if (own.Own) {
        // A blank text in the first section is shown as not existing, so that "Create" is offered.
        // In later sections a blank one is listed, because it stands in place of an inherited
        // text.
        if (own.Empty && s == 0) {
          r += create;
        } else {
          r += (own.Empty ? "Blank " + name : Capitalised(name)) + ". " +
               HyperLink(HeaderFooterLinkId(slot, hfaView), kViewEdit) + " or " +
               HyperLink(HeaderFooterLinkId(slot, hfaDelete), "Delete");
          // A blank text gets no such note even when no page uses it.
          if (!own.Used && !own.Empty)
            r += " " + kHyperGreyMark + kHyperBoldMark + "Note:" + kHyperBoldMark + " currently, none of the document pages use this " +
                 HeaderFooterWord(slot) + "." + kHyperGreyMark;
        }
        continue;
      }
      // Looks for the nearest earlier section with its own text in this slot, the same search
      // HeaderFooterAction makes when it copies the inherited one.
      int32_t from = s - 1;
      while (from >= 0 && !in.Sections[static_cast<size_t>(from)].HeaderFooters[static_cast<size_t>(slot)].Own) --from;
      // Nothing found, or only the blank text of the first section, which counts as none just as
      // it does above. If Section 1 has a blank odd header and Section 2 has none, Section 3 is
      // offered "Create" rather than a copy.
      if (from < 0 || (from == 0 && in.Sections[0].HeaderFooters[static_cast<size_t>(slot)].Empty)) {
        r += create;
        continue;
      }
      const std::string me = SectionName(s);
      // Slots 4 and 5 concern a single page and take "is"; the others are worded as pages with
      // "are".
      const std::string pages = slot >= 4 ? "The First page of " + me + " is"
                                          : "The " + std::string(slot == 0 || slot == 2 ? "Even" : "Odd") +
                                                " pages of " + me + " are";
      r += me + " has no defined individual " + name + ". " + pages + " currently using the " + name + " of " +
           SectionLink(from) + ". " +
           HyperLink(HeaderFooterLinkId(slot, hfaCreateOwn), "Create own " + name + " for " + me) + ".";
    }
    r += "\r\r" + CheckBox(kSectLinkTitlePage, section.PageSetup.TitlePage != 0) +
         "Different header and footer on the first page of " + SectionName(s) + ".";
  } else {
    const std::string me = SectionName(s);
    r += "\rThe document pages of " + me + " use headers and footers of previous section because " + me +
         " is separated from previous section by a " + kHyperBoldMark + "Continuous" + kHyperBoldMark + " Section Break.";
    // The sentence about the section's own texts is added only when at least one slot has one, so
    // it never introduces an empty list.
    bool any = false;
    for (const TSectionHeaderFooterInfo& info : section.HeaderFooters) any = any || info.Own;
    if (any) {
      r += " But " + me + " still has its own headers/footers that are not used by any of the document pages:\r";
      bool first = true;
      for (int32_t slot : kSlotOrder) {
        if (!section.HeaderFooters[static_cast<size_t>(slot)].Own) continue;
        if (!first) r += "\r";
        first = false;
        r += Capitalised(kSlotNames[slot]) + std::string(". ") + HyperLink(HeaderFooterLinkId(slot, hfaView), "View") +
             " or " + HyperLink(HeaderFooterLinkId(slot, hfaDelete), "Delete");
      }
    }
  }
  // Shown in both layouts, unlike the first page box, which is left out after a continuous break.
  r += "\r\r" + CheckBox(kSectLinkOddEven, section.PageSetup.OddEvenHeaders != 0) +
       "Different headers/footers on odd and even pages in all the document sections.";
}

// Values other than 1 and 2, including 0, read as continuing numbering.
std::string NoteNumbering(uint8_t numbering) {
  switch (numbering) {
    case 1:
      return "numbering restarts with each new section";
    case 2:
      return "numbering restarts on each new page";
    default:
      return "numbering continues from previous section";
  }
}

void Notes(std::string& r, const TSectionReportSection& section) {
  const TNoteSettings& f = section.Footnotes;
  const TNoteSettings& e = section.Endnotes;
  // Position 2 is the one value worded "below text"; the others read "bottom of page". For
  // endnotes below, 0 is the special value.
  r += std::string("Footnote location: ") + (f.Position == 2 ? "below text" : "bottom of page") +
       "; number format: " + NumberSeries(4, f.NumberFormat) +
       "; footnote numbering starts at: " + ListNumberToText(f.StartNumber, f.NumberFormat) + "; " +
       NoteNumbering(f.Numbering) + ". " + Change(kSectLinkFootnotes);
  r += std::string("\r\rEndnote location: ") + (e.Position == 0 ? "end of section" : "end of document") +
       "; number format: " + NumberSeries(4, e.NumberFormat) +
       "; endnote numbering starts at: " + ListNumberToText(e.StartNumber, e.NumberFormat) + "; " +
       NoteNumbering(e.Numbering == 0 ? 0 : 1) + ". " + Change(kSectLinkEndnotes);
  r += "\r\r" + CheckBox(kSectLinkSuppressEndnotes, section.SuppressEndnotes) + "Suppress endnotes";
}

}  // namespace

const char* SectionBreakName(uint8_t kind) {
  switch (kind) {
    case sbContinuous:
      return "continuous section break";
    case sbEvenPage:
      return "even page section break";
    case sbOddPage:
      return "odd page section break";
    default:
      return "next page section break";
  }
}

// Appends one group: its box, its caption and, if expanded, its content. Section or group numbers
// out of range leave the text unchanged.
void AppendSectionReportGroup(std::string& r, const TSectionReportInput& in, int32_t s, int32_t group, bool expanded) {
  if (s < 0 || s >= static_cast<int32_t>(in.Sections.size()) || group < 0 || group >= kSectionReportGroups) return;
  // The separator goes between groups, so the first one added gets only a line break. This depends
  // on the report still being empty at that point.
  r += r.empty() ? "\r" : "\r\r\x10\r";
  // The box and the caption carry the same link id, the group number, so both lead to the same
  // toggle in LinkClick.
  r += HyperLink(group, expanded ? "\x06" : "\x07");
  r += DoubleClickLink(group, kHyperBoldMark + kGroupCaptions[group] + kHyperBoldMark);
  if (!expanded) return;
  r += ":\r";
  const TSectionReportSection& section = in.Sections[static_cast<size_t>(s)];
  switch (group) {
    case srgBreaks:
      Breaks(r, in, s);
      break;
    case srgPageSettings:
      PageSettings(r, in, s);
      break;
    case srgColumns:
      Columns(r, section);
      break;
    case srgPageNumbering:
      PageNumbering(r, section);
      break;
    case srgHeadersFooters:
      HeadersFooters(r, in, s);
      break;
    // The range test at the top has excluded other numbers, so this is the remaining group, the
    // notes.
    default:
      Notes(r, section);
      break;
  }
}

std::string BuildSectionReport(const TSectionReportInput& input, int32_t s, uint32_t expandedGroups) {
  std::string report;
  // With one section there are no breaks, so the list starts at group 1. Bit g of the mask expands
  // group g: a mask of 5 opens groups 0 and 2. With no sections each call returns at once and only
  // the closing line breaks remain.
  for (int32_t g = input.Sections.size() > 1 ? 0 : 1; g < kSectionReportGroups; ++g)
    AppendSectionReportGroup(report, input, s, g, (expandedGroups & (1u << g)) != 0);
  return report + "\r\r";
}

// Copies what the report needs out of the document, so the text functions above work without it.
// Whether a text is in use depends on the pages laid out at this moment.
TSectionReportInput SectionReportInputOf(TDoc& doc) {
  TSectionReportInput in;
  in.Unit = Options().General.Measurements;
  // The headers and footers the laid-out pages use.
  std::vector<const TField*> used;
  for (int32_t p = 0; p < LaidOutPages(doc); ++p)
    if (const TPage* page = PageAt(doc, p)) {
      if (page->HeaderField) used.push_back(page->HeaderField);
      if (page->FooterField) used.push_back(page->FooterField);
    }
  // Sorted for the binary_search below. A field used by many pages appears many times, which does
  // no harm to the search.
  std::sort(used.begin(), used.end());
  // Sections are added in document order, so an index in the result equals the document's section
  // index, as the links and the highlight require.
  for (int32_t i = 0; i < doc.SectionCount(); ++i) {
    const TSection& section = *doc.SectionAt(i);
    TSectionReportSection r;
    r.BreakKind = section.Format.BreakKind;
    r.PageSetup = section.PageSetup;
    r.ColumnCount = section.Format.ColumnCount;
    r.EqualWidths = section.Format.EqualWidths != 0;
    r.LineBetween = section.Format.LineBetween != 0;
    r.PageNumberFormat = section.PageNumberFormat;
    r.PageNumberStart = section.PageNumberStart;
    r.SuppressEndnotes = section.PageSetup.SuppressEndnotes != 0;
    r.Footnotes = section.FootnoteSettings;
    r.Endnotes = section.EndnoteSettings;
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
      TField* field = section.HeaderFooter(slot);
      // A slot without its own text keeps its default entry, and the report then looks for an
      // inherited one.
      if (!field) continue;
      TSectionHeaderFooterInfo& info = r.HeaderFooters[static_cast<size_t>(slot)];
      info.Own = true;
      info.Used = std::binary_search(used.begin(), used.end(), field);
      TDocRange range{};
      if (GetFieldParagraphs(doc, *field, range)) {
        const std::u16string text = doc.RangeTextW(range, 0);
        // Blank means a single paragraph with nothing but line end characters; an entirely empty
        // text passes as well. Two empty paragraphs are not blank, because the start and end
        // paragraphs differ.
        info.Empty = range.Start.Par == range.End.Par &&
                     std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; });
      }
    }
    in.Sections.push_back(r);
  }
  return in;
}

}  // namespace qv
