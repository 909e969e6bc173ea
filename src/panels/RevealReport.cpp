// The root of the Reveal formatting report (see RevealReport.h).
#include "panels/RevealReport.h"

#include <algorithm>

#include "panels/HyperBox.h"
#include "document/model/Document.h"
#include "document/model/FormatWords.h"
#include "document/model/Par.h"

namespace qv {

namespace {

const std::string kCentre = "\x15";
const std::string kIndent2 = "\x14";

std::string Link2(int32_t id, int32_t id2, const std::string& text) {
  return "\x01\x02" + std::to_string(id) + ":" + std::to_string(id2) + "\x03" + text + "\x01";
}
std::string FragmentLink(int32_t n) {
  return Link2(kRevealLinkFragment, n, "fragment\xa0" + kHyperBoldMark + "#" + std::to_string(n) + kHyperBoldMark);
}

// The values of a that differ from b (the others mixed), and whether any is left.
template <class F, size_t N>
bool Differences(const F& a, const F& b, F& out) {
  bool any = false;
  for (size_t k = 0; k < N; ++k) {
    const bool differs = a[static_cast<int32_t>(k)] != b[static_cast<int32_t>(k)] && a[static_cast<int32_t>(k)] != kMixed;
    out[static_cast<int32_t>(k)] = differs ? a[static_cast<int32_t>(k)] : kMixed;
    any = any || differs;
  }
  return any;
}

template <class F, size_t N>
bool HasMixed(const F& f) {
  for (size_t k = 0; k < N; ++k)
    if (f[static_cast<int32_t>(k)] == kMixed) return true;
  return false;
}

}  // namespace

void MaskUncomparedFields(TCharFormat& font, TParFormat& paragraph) {
  for (int32_t a : {caCharStyle, caLanguage}) font[a] = kMixed;
  for (int32_t a : {paStyle, paOutlineLevel, paTabs, paList, paListLevel, paTableNesting, paPageBreakBefore,
                    paNoHyphenate})
    paragraph[a] = kMixed;
}

std::string BuildCompareFormattingReport(const TCompareReportInput& in) {
  std::string r;
  if (in.State == 1 || in.State == 2) {
    if (in.State == 1)
      r += "\rPlease select the " + kHyperBoldMark + "first fragment" + kHyperBoldMark +
           " in the document whose formatting you would like to compare, then click the " + kHyperBoldMark + "OK" + kHyperBoldMark +
           " button below.";
    else
      r += "\rThe " + Link2(kRevealLinkFragment, 1, "first selection fragment") +
           " has been recorded.\r\rPlease select the " + kHyperBoldMark + "second fragment" + kHyperBoldMark +
           " in the document whose formatting you would like to compare to the previously selected fragment, then "
           "click the " +
           kHyperBoldMark + "OK" + kHyperBoldMark + " button below.";
    r += "\r\rOr click the " + kHyperBoldMark + "Cancel" + kHyperBoldMark + " button below to cancel comparing formatting.\r\r\r" + kCentre +
         "\r" + kHyperBoldMark;
    r += in.UsableSelection ? HyperLink(kRevealLinkOk, "[    OK    ]") : kHyperGreyMark + "[    OK    ]" + kHyperGreyMark;
    r += "       " + HyperLink(kRevealLinkCancel, "[  Cancel  ]") + kCentre + kHyperBoldMark + "\r\r";
    return r;
  }
  if (in.State == 3) {
    std::array<TCharFormat, 2> font = in.Font;
    std::array<TParFormat, 2> par = in.Paragraph;
    for (int32_t i = 0; i < 2; ++i) MaskUncomparedFields(font[static_cast<size_t>(i)], par[static_cast<size_t>(i)]);
    if (font[0] == font[1] && par[0] == par[1] && in.StyleName[0] == in.StyleName[1]) {
      r += "\rThe selected " + FragmentLink(1) + " and " + FragmentLink(2) + " are identically formatted.";
    } else {
      r += "\r" + kHyperBoldMark + "Formatting differences:" + kHyperBoldMark;
      for (int32_t i = 0; i < 2; ++i) {
        const auto me = static_cast<size_t>(i), other = static_cast<size_t>(1 - i);
        TCharFormat fontDiff{};
        TParFormat parDiff{};
        const bool hasFont = Differences<TCharFormat, kCharAttrCount>(font[me], font[other], fontDiff);
        const bool hasPar = Differences<TParFormat, kParAttrCount>(par[me], par[other], parDiff);
        const bool hasStyle = in.StyleName[me] != in.StyleName[other];
        if (!hasFont && !hasPar && !hasStyle) continue;
        const int32_t number = i + 1;
        r += "\r\rThe " + Link2(kRevealLinkFragment, number, "fragment " + kHyperBoldMark + "#" + std::to_string(number) + kHyperBoldMark) +
             " is formatted with ";
        std::string items;
        auto add = [&items](const std::string& item) { items += (items.empty() ? "" : ", ") + item; };
        if (hasFont) add(HyperLink(kRevealLinkFont, DescribeFormat(fontDiff, MixedParFormat(), ", ", 0)));
        if (hasPar) add(HyperLink(kRevealLinkParagraph, DescribeFormat(MixedCharFormat(), parDiff, ", ", 0)));
        if (hasStyle) add(HyperLink(kRevealLinkStyle, "the \"" + in.StyleName[me] + "\" style"));
        r += items + ".";
        r += kIndent2 + "\r\r" +
             Link2(kRevealLinkApply, number,
                   kHyperBoldMark + "Apply the above formatting to the fragment #" + std::to_string(2 - i) + "." + kHyperBoldMark) +
             kIndent2;
      }
      auto mixedCompared = [](const TCharFormat& f, const TParFormat& p) {
        TCharFormat probeFont = f;
        TParFormat probePar = p;
        // The uncompared fields are set to a plain value, so that only the compared ones show.
        for (int32_t a : {caCharStyle, caLanguage}) probeFont[a] = 0;
        for (int32_t a : {paStyle, paOutlineLevel, paTabs, paList, paListLevel, paTableNesting, paPageBreakBefore,
                          paNoHyphenate})
          probePar[a] = 0;
        return HasMixed<TCharFormat, kCharAttrCount>(probeFont) || HasMixed<TParFormat, kParAttrCount>(probePar);
      };
      const bool m1 = mixedCompared(font[0], par[0]), m2 = mixedCompared(font[1], par[1]);
      if (m1 && m2)
        r += "\r\rNote that both selected fragments include differently formatted subfragments.";
      else if (m1 || m2)
        r += "\r\rNote that the selected " + FragmentLink(m1 ? 1 : 2) + " includes differently formatted subfragments.";
    }
    r += kCentre + "\r\r\r\r" + kHyperBoldMark + HyperLink(kRevealLinkCancel, "[  Close  ]") + kHyperBoldMark + kCentre + "\r\r";
    return r;
  }
  if (in.ForDocument || in.UsableSelection) {
    r += HyperLink(kRevealLinkDirectOnly, in.DirectOnly ? "\x09" : "\x08") +
         "Report only direct formatting (i.e. the formatting that doesn't match the formatting of the corresponding "
         "paragraph styles)";
    r += in.DirectReport;
    return r;
  }
  return kHyperGreyMark +
         "The formatting information is unavailable because the selected fragment in the active document contains "
         "only \"end of row\" characters.";
}

TDocRange RevealCaretRange(TDoc& doc) {
  TDocPos caret = doc.Caret;
  TDocRange range{caret, caret};
  if (caret.Par < 0 || caret.Par >= doc.ParCount()) return range;
  const int32_t length = doc.ParLength(caret.Par);
  if (caret.Offset > 0) range.Start.Offset = caret.Offset - 1;
  // The paragraph's terminator is not a character of the text.
  if (caret.Offset + 1 < length) range.End.Offset = caret.Offset + 1;
  return range;
}

bool SelectionIsRowEndsOnly(TDoc& doc) {
  if (!doc.HasSelection()) return false;
  const TCompoundFragment& selection = *doc.Selection;
  for (int32_t i = 0; i < selection.Count(); ++i) {
    const TDocRange& r = selection.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      if (p < 0 || p >= doc.ParCount()) return false;
      const TPar* par = doc.Par(p);
      const int32_t from = p == r.Start.Par ? r.Start.Offset : 0;
      const int32_t to = p == r.End.Par ? r.End.Offset : par->Length();
      for (int32_t o = std::max(0, from); o < std::min(to, par->Length()); ++o)
        if (par->Codes.Data()[o] != pcRowEnd) return false;
    }
  }
  return true;
}

}  // namespace qv
