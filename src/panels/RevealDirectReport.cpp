// The direct-formatting report of the Reveal formatting page (see RevealDirectReport.h): the
// report text.
#include "panels/RevealDirectReport.h"

#include <algorithm>

#include "panels/RevealReport.h"

namespace qv {

namespace {

const std::string kRdBold = "\x0b";
const std::string kRdGrey = "\x0e";
const std::string kRdIndent1 = "\x13";
const std::string kRdIndent2 = "\x14";
const std::string kRdRule = "\x10";

const char* const kRevealGroupCaptions[kRevealGroupCount] = {
    "Font formatting", "Paragraph formatting", "Styles", "Language", "Objects and special characters", "Fields",
    "Unused styles"};

std::string RdLink(int32_t id, const std::string& text) {
  return "\x01\x02" + std::to_string(id) + "\x03" + text + "\x01";
}
std::string RdLink2(int32_t id, int32_t id2, const std::string& text) {
  return "\x01\x02" + std::to_string(id) + ":" + std::to_string(id2) + "\x03" + text + "\x01";
}
std::string RdHinted(const std::string& hint, const std::string& text) {
  return hint.empty() ? text : "\x04" + hint + "\x04" + text;
}
std::string RdIcon(int32_t glyph) { return "\x11" + std::to_string(glyph) + "\x11"; }
std::string RdIconLink(int32_t id, int32_t id2, const std::string& hint, int32_t glyph) {
  return "\xa0" + RdLink2(id, id2, RdHinted(hint, RdIcon(glyph)));
}
std::string RdLineBack(uint32_t color) { return "\x0f" + std::to_string(color) + "\x0f"; }
std::string RdFragments(int32_t n) { return n == 1 ? "fragment" : "fragments"; }
std::string RdCount(int32_t n) { return kRdBold + std::to_string(n) + kRdBold + " " + RdFragments(n); }

bool RdExpanded(const TDirectReportInput& in, int32_t group) { return (in.Expanded & (1u << group)) != 0; }

// A group head: its box, its caption (also a double-click link), ":" when expanded.
std::string RdHead(const TDirectReportInput& in, int32_t group) {
  const bool expanded = RdExpanded(in, group);
  return RdLink(group, expanded ? "\x06" : "\x07") + "\x05\x02" + std::to_string(group) + "\x03" + kRdBold +
         kRevealGroupCaptions[group] + kRdBold + "\x01" + (expanded ? ":" : "");
}

// "The document", "The active header" ... as a sentence's subject.
std::string RdScopeSubject(int32_t scope) {
  switch (scope) {
    case rsHeader: return "The active header";
    case rsFooter: return "The active footer";
    case rsSelection: return "The selection";
    case rsCaret: return "The text at current cursor position";
    default: return "The document";
  }
}
std::string RdScopeObject(int32_t scope) {
  switch (scope) {
    case rsHeader: return "the active header";
    case rsFooter: return "the active footer";
    case rsSelection: return "the selection";
    case rsCaret: return "the text at current cursor position";
    default: return "the document";
  }
}

bool RdWideScope(int32_t scope) { return scope == rsDocument || scope == rsSelection; }

// The listed ranges of a run: "#k" links with their icons.
void RdRangeList(std::string& r, const TRevealRun& run, int32_t iconId, int32_t removeId, int32_t glyph) {
  r += ":\r";
  for (size_t k = 0; k < run.Ranges.size(); ++k) {
    const int32_t range = run.Ranges[k];
    r += "\r      " + RdLink2(kRevealLinkOneFragment, range, "#" + kRdBold + std::to_string(k + 1) + kRdBold);
    if (iconId) r += RdIconLink(iconId, range, std::string(), glyph);
    if (removeId) r += RdIconLink(removeId, range, std::string(), kRevealGlyphRemove);
  }
}

// The list and hide link of a run of several fragments, and its list.
void RdListLinks(std::string& r, const TRevealRun& run, int32_t iconId, int32_t removeId, int32_t glyph) {
  if (run.Count <= 1) return;
  if (!run.Listed) {
    r += RdIconLink(kRevealLinkListFragments, run.Fragment, std::string(), kRevealGlyphList);
    return;
  }
  r += RdIconLink(kRevealLinkHideFragments, run.Fragment, std::string(), kRevealGlyphHide);
  RdRangeList(r, run, iconId, removeId, glyph);
}

// One run of the font (font = true) or paragraph group.
void RdFormatRun(std::string& r, const TDirectReportInput& in, const TRevealRun& run, bool font,
                 const std::string& styleName) {
  const int32_t describe = font ? kRevealLinkFont : kRevealLinkParagraph;
  if (in.Scope == rsCaret) {
    r += "\r" + RdLink2(describe, run.Fragment, run.Description) + ".";
    return;
  }
  r += "\r" + RdLink2(kRevealLinkFragment, run.Fragment, RdHinted(run.HintKey, RdCount(run.Count))) +
       " formatted with " + RdLink2(describe, run.Fragment, run.Description);
  const bool icons = in.DirectOnly && (!font || RdWideScope(in.Scope));
  if (icons) {
    r += RdIconLink(font ? kRevealLinkRemoveFont : kRevealLinkRemoveParagraph, run.Fragment, styleName,
                    kRevealGlyphRemove);
    r += RdIconLink(font ? kRevealLinkFoldFont : kRevealLinkFoldParagraph, run.Fragment, styleName, kRevealGlyphFold);
  }
  RdListLinks(r, run, font ? kRevealLinkOneFont : kRevealLinkOneParagraph,
              in.DirectOnly ? (font ? kRevealLinkOneRemoveFont : kRevealLinkOneRemoveParagraph) : 0,
              kRevealGlyphFragment);
}

void RdFormatGroup(std::string& r, const TDirectReportInput& in, bool font) {
  const TRevealFormatPart& part = font ? in.Font : in.Paragraph;
  const std::string kind = font ? "font" : "paragraph";
  if (!in.DirectOnly) {
    if (part.HasCommon)
      r += "\r" + RdScopeSubject(in.Scope) + " is formatted with " +
           RdLink(font ? kRevealLinkScopeFont : kRevealLinkScopeParagraph, part.Common) + part.CommonNote + ".";
    // Runs of one attribute on alternating backgrounds.
    bool tinted = false;
    for (size_t i = 0; i < part.Runs.size(); ++i) {
      if (i == 0 || part.Runs[i].Attribute != part.Runs[i - 1].Attribute) {
        tinted = !tinted;
        r += "\r" + RdLineBack(tinted ? in.Tint : in.Background) + "\r";
      }
      RdFormatRun(r, in, part.Runs[i], font, std::string());
    }
    r += "\x0f\x0f";
    return;
  }
  bool any = false;
  for (const TRevealStyleRuns& style : part.ByStyle) any = any || !style.Entire.empty() || !style.Partial.empty();
  if (!any) {
    r += kRdGrey + "\rNo direct " + kind + " formatting. The " + kind + " formatting of " + RdScopeObject(in.Scope) +
         " completely corresponds to the " + kind + " formatting of the associated paragraph style(s)." + kRdGrey;
    r += "\x0f\x0f";
    return;
  }
  if (in.Scope == rsCaret) r += "\rThere is the following direct formatting at current cursor position:\r\r";
  const int32_t styleLink = font ? kRevealLinkFontRunStyle : kRevealLinkParagraphRunStyle;
  for (const TRevealStyleRuns& style : part.ByStyle) {
    if (style.Entire.empty() && style.Partial.empty()) continue;
    if (RdWideScope(in.Scope)) {
      const std::string head = "The " + kRdBold + RdLink2(styleLink, style.Style, style.Name) + kRdBold + " " +
                               RdLink2(kRevealLinkFragment, style.Paragraphs, "paragraphs");
      if (!style.Entire.empty()) {
        r += RdLineBack(in.Tint) + "\r\r" + head + " are \x0c" "224\x0c" "entirely formatted\x0c\x0c" +
             " with the following direct formatting:\r" + RdLineBack(in.Tint) + kRdIndent1;
        for (const TRevealRun& run : style.Entire) {
          r += "\r\r" + RdLink2(font ? kRevealLinkRunFontOfStyle : kRevealLinkRunParagraphOfStyle, run.Fragment,
                                run.Description);
          r += RdIconLink(font ? kRevealLinkRemoveFont : kRevealLinkRemoveParagraph, run.Fragment, style.Name,
                          kRevealGlyphRemove);
          r += RdIconLink(font ? kRevealLinkFoldFont : kRevealLinkFoldParagraph, run.Fragment, style.Name,
                          kRevealGlyphFold);
        }
        r += kRdIndent1;
        if (!style.Partial.empty())
          r += "\r\rThe " + kRdBold + style.Name + kRdBold +
               " paragraphs are also partially formatted with the following direct formatting:\r" + kRdIndent1;
      } else {
        r += RdLineBack(in.Tint) + "\r\r" + head + " include fragments with direct formatting:\r" +
             RdLineBack(in.Tint) + "\r" + kRdIndent1;
      }
      if (!style.Partial.empty()) {
        for (const TRevealRun& run : style.Partial) RdFormatRun(r, in, run, font, style.Name);
        r += kRdIndent1;
      }
    } else {
      for (const TRevealRun& run : style.Entire) RdFormatRun(r, in, run, font, style.Name);
      for (const TRevealRun& run : style.Partial) RdFormatRun(r, in, run, font, style.Name);
    }
  }
  r += "\x0f\x0f";
}

void RdUnusedStyles(std::string& r, const TDirectReportInput& in) {
  if (in.Unused.empty()) return;
  r += "\r\r   " + RdHead(in, rgUnusedStyles);
  if (!RdExpanded(in, rgUnusedStyles)) return;
  r += "\r" + kRdIndent2;
  for (const TRevealUnusedStyle& style : in.Unused) {
    r += "\r" + kRdBold + RdLink2(kRevealLinkUnusedStyle, style.Style, style.Name) + kRdBold;
    if (style.Style != 0) r += RdIconLink(kRevealLinkDeleteUnused, style.Style, std::string(), kRevealGlyphDeleteStyle);
  }
  if (!(in.Unused.size() == 1 && in.Unused.front().Style == 0))
    r += "\r\r" + RdLink(kRevealLinkDeleteAllUnused, "Delete all unused styles");
  r += kRdIndent2;
}

void RdStylesGroup(std::string& r, const TDirectReportInput& in) {
  if (in.Scope == rsCaret) {
    r += "\rThe text at the current cursor position is formatted with the " + kRdBold +
         RdLink2(kRevealLinkCaretStyle, in.CaretStyle.Style, in.CaretStyle.Name) + kRdBold + " style.";
  } else {
    r += "\r" + RdScopeSubject(in.Scope) + " includes:\r";
    for (const TRevealStyleUse& use : in.Styles) {
      r += "\r" + RdLink2(kRevealLinkFragment, use.Run.Fragment, RdHinted(use.Run.HintKey, RdCount(use.Run.Count))) +
           " formatted with the " + RdLink2(kRevealLinkStyle, use.Style, kRdBold + use.Name + kRdBold) + " style";
      RdListLinks(r, use.Run, kRevealLinkStyleIcon, 0, kRevealGlyphFragment);
    }
  }
  RdUnusedStyles(r, in);
}

std::string RdLanguageName(const TRevealLanguageUse& language) {
  std::string name = language.Name;
  std::replace(name.begin(), name.end(), ' ', '\xa0');
  return name;
}

void RdLanguageGroup(std::string& r, const TDirectReportInput& in) {
  if (in.Languages.size() == 1) {
    const TRevealLanguageUse& only = in.Languages.front();
    const std::string glyph = only.Spellchecker ? RdIcon(kRevealGlyphLanguage) + "\xa0" : std::string();
    r += "\r" + RdScopeSubject(in.Scope) + " is marked as belonging to the " +
         RdLink(kRevealLinkScopeLanguage, glyph + RdLanguageName(only)) + " language.";
    return;
  }
  r += "\r" + RdScopeSubject(in.Scope) + " includes:\r";
  for (const TRevealLanguageUse& language : in.Languages) {
    const std::string glyph = language.Spellchecker ? RdIcon(kRevealGlyphLanguage) + "\xa0" : std::string();
    r += "\r" +
         RdLink2(kRevealLinkFragment, language.Run.Fragment, RdHinted(language.Run.HintKey, RdCount(language.Run.Count))) +
         " associated with the " + RdLink2(kRevealLinkRunLanguage, language.Run.Fragment, glyph + RdLanguageName(language)) +
         " language";
    RdListLinks(r, language.Run, kRevealLinkOneLanguage, 0, kRevealGlyphFragment);
  }
}

void RdObjectsGroup(std::string& r, const TDirectReportInput& in) {
  if (in.Objects.empty() && in.Fields.empty()) {
    r += kRdGrey + "\r" + RdScopeSubject(in.Scope) + " contains no objects or special characters." + kRdGrey;
    return;
  }
  r += "\r" + RdScopeSubject(in.Scope) + " includes:\r";
  for (const TRevealCount& object : in.Objects)
    r += "\r   " + RdLink(object.Id, object.Name + ": " + kRdBold + std::to_string(object.Count) + kRdBold);
  if (in.Fields.empty()) return;
  r += "\r   " + RdHead(in, rgFields) + "\r" + kRdIndent2;
  if (RdExpanded(in, rgFields))
    for (const TRevealCount& field : in.Fields)
      r += "\r" + RdLink(field.Id, field.Name + ": " + kRdBold + std::to_string(field.Count) + kRdBold);
  r += kRdIndent2;
}

}  // namespace

uint32_t RevealTint(uint32_t panelColor) {
  const uint32_t red = (panelColor & 0xFF) * 97 / 100;
  const uint32_t green = ((panelColor >> 8) & 0xFF) * 97 / 100;
  const uint32_t blue = ((panelColor >> 16) & 0xFF) * 97 / 100;
  return red | (green << 8) | (blue << 16);
}

std::string BuildDirectFormattingReport(const TDirectReportInput& in) {
  std::string r;
  for (int32_t group = rgFont; group <= rgObjects; ++group) {
    if (!r.empty()) r += "\r";
    r += "\r" + kRdRule + "\r" + RdHead(in, group);
    if (!RdExpanded(in, group)) continue;
    switch (group) {
      case rgFont: RdFormatGroup(r, in, true); break;
      case rgParagraph: RdFormatGroup(r, in, false); break;
      case rgStyles: RdStylesGroup(r, in); break;
      case rgLanguage: RdLanguageGroup(r, in); break;
      default: RdObjectsGroup(r, in); break;
    }
  }
  return r + "\r\r";
}

int32_t TRevealFragments::Add(TRevealRanges ranges) {
  Items.push_back(std::move(ranges));
  return static_cast<int32_t>(Items.size()) - 1;
}

const TRevealRanges* TRevealFragments::At(int32_t id2) const {
  return id2 >= 0 && id2 < static_cast<int32_t>(Items.size()) ? &Items[static_cast<size_t>(id2)] : nullptr;
}

void TRevealFragments::SetRunAttribute(int32_t id2, int32_t attribute, bool font) {
  if (id2 < 0) return;
  if (RunAttributes.size() <= static_cast<size_t>(id2)) RunAttributes.resize(static_cast<size_t>(id2) + 1);
  RunAttributes[static_cast<size_t>(id2)] = {attribute, font};
}

namespace {

bool SameRanges(const TRevealRanges& a, const TRevealRanges& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TDocRange& x, const TDocRange& y) {
    return CompareDocPos(x.Start, y.Start) == 0 && CompareDocPos(x.End, y.End) == 0;
  });
}

}  // namespace

std::vector<int32_t> TRevealFragments::AttributesOfRun(int32_t id2, bool font) const {
  const auto isRun = [&](size_t i) { return i < RunAttributes.size() && RunAttributes[i].Attribute >= 0 && RunAttributes[i].Font == font; };
  const TRevealRanges* ranges = At(id2);
  if (!ranges) return {};
  const TRevealRanges* run = isRun(static_cast<size_t>(id2)) ? ranges : nullptr;
  // One listed range: the run it was listed from.
  for (size_t i = 0; !run && ranges->size() == 1 && i < Items.size(); ++i)
    if (isRun(i) && std::any_of(Items[i].begin(), Items[i].end(),
                                [&](const TDocRange& r) { return SameRanges({r}, *ranges); }))
      run = &Items[i];
  std::vector<int32_t> attributes;
  if (!run) return attributes;
  for (size_t i = 0; i < Items.size(); ++i)
    if (isRun(i) && SameRanges(Items[i], *run) &&
        std::find(attributes.begin(), attributes.end(), RunAttributes[i].Attribute) == attributes.end())
      attributes.push_back(RunAttributes[i].Attribute);
  return attributes;
}

}  // namespace qv
