// The direct-formatting report's input read from a document (see RevealDirectReport.h): the
// scope, the runs of character and paragraph formatting by paragraph style, the styles and
// languages used, and the objects, special characters and fields of the scope.
#include <algorithm>
#include <map>
#include <set>

#include "document/editing/DocPasses.h"
#include "document/editing/HeaderFooter.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/FontManager.h"
#include "document/model/FormatWords.h"
#include "document/model/Handles.h"
#include "document/model/Languages.h"
#include "document/model/Par.h"
#include "document/model/Proofing.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "panels/RevealDirectReport.h"
#include "panels/RevealReport.h"

namespace qv {

namespace {

// The object kinds of the report (link id - 1000), in report order.
struct TRevealObjectKind {
  int32_t Code;
  const char* Name;
};
const TRevealObjectKind kRevealObjectKinds[] = {
    {pcSectionBreak, "section breaks"}, {pcColumnBreak, "column breaks"}, {pcPageBreak, "page breaks"},
    {pcLineBreak, "line breaks"},       {pcTab, "tab characters"},       {pcNbSpace, "nonbreaking spaces"},
    {pcNbHyphen, "nonbreaking hyphens"}, {pcEmDash, "long dashes"},       {pcEnDash, "short dashes"},
    {pcEmSpace, "Em spaces"},           {pcEnSpace, "En spaces"},         {pcQuarterEmSpace, "thin spaces"},
    {pcOptHyphen, "optional hyphens"},  {pcPicture, "pictures"},          {kRevealedRule, "horizontal lines"},
    {-1, "tables"},                     {-2, "footnote references"},     {-3, "endnote references"}};
constexpr int32_t kRevealObjectKindCount = 18;

// Ranges kept in document order, a range that continues the last one joined to it.
void RcAppend(TDoc& doc, TRevealRanges& ranges, const TDocRange& part) {
  if (!ranges.empty()) {
    TDocRange& last = ranges.back();
    const bool touches = (last.End.Par == part.Start.Par && last.End.Offset >= part.Start.Offset) ||
                         (part.Start.Par == last.End.Par + 1 && part.Start.Offset == 0 &&
                          last.End.Offset >= doc.ParLength(last.End.Par));
    if (touches) {
      if (CompareDocPos(part.End, last.End) > 0) last.End = part.End;
      return;
    }
  }
  ranges.push_back(part);
}

// Calls back with each paragraph's part of the ranges.
template <class F>
void RcForEachPart(TDoc& doc, const TCompoundFragment& fragment, F&& f) {
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange& r = fragment.Range(i);
    for (int32_t p = std::max(r.Start.Par, 0); p <= r.End.Par && p < doc.ParCount(); ++p) {
      const int32_t length = doc.ParLength(p);
      TDocRange part;
      MakeDocRange(p, p == r.Start.Par ? std::clamp(r.Start.Offset, 0, length) : 0, p,
                   p == r.End.Par ? std::clamp(r.End.Offset, 0, length) : length, part);
      if (CompareDocPos(part.Start, part.End) < 0 || DocRangeIsEmpty(r)) f(p, part);
    }
  }
}

int32_t RcStyleOf(TDoc& doc, int32_t par, int32_t styles) {
  const int32_t s = doc.Par(par)->Format[paStyle];
  return s == kMixed || s < 0 || s >= styles ? 0 : s;
}

std::string RcStyleName(TDoc& doc, int32_t style) {
  const TStyle* s = doc.Styles && style >= 0 && style < doc.Styles->Count() ? doc.Styles->Item(style) : nullptr;
  if (!s) return "Normal";
  return s->DisplayName.empty() ? s->Name : s->DisplayName;
}

// The run's fragment registered, with its list when its key is among the listed ones.
TRevealRun RcRun(TRevealFragments& out, const TRevealRanges& ranges, int32_t attribute, std::string description,
                 std::string key, const std::vector<std::string>& listed) {
  TRevealRun run;
  run.Attribute = attribute;
  run.Description = std::move(description);
  run.HintKey = std::move(key);
  run.Count = static_cast<int32_t>(ranges.size());
  run.Fragment = out.Add(ranges);
  out.RunKeys.resize(out.Items.size());
  out.RunKeys[static_cast<size_t>(run.Fragment)] = run.HintKey;
  run.Listed = run.Count > 1 && std::find(listed.begin(), listed.end(), run.HintKey) != listed.end();
  if (run.Listed)
    for (const TDocRange& range : ranges) run.Ranges.push_back(out.Add({range}));
  return run;
}

// One attribute's value in words, an "off" value too ("not strike", "no tab stops"): a run
// is reported only with words for it.
std::string RcDescribeChar(int32_t attribute, int32_t value) {
  TCharFormat f = MixedCharFormat();
  f[static_cast<size_t>(attribute)] = value;
  return DescribeFormat(f, MixedParFormat(), ", ", dfmNegatives);
}
std::string RcDescribePar(int32_t attribute, int32_t value, int32_t partner) {
  TParFormat f = MixedParFormat();
  f[static_cast<size_t>(attribute)] = value;
  if (attribute == paLeftIndent) f[paFirstIndent] = partner;
  if (attribute == paLineSpacing) f[paMultiple] = partner;
  return DescribeFormat(MixedCharFormat(), f, ", ", dfmNegatives);
}

struct TRcRunKey {
  int32_t Attribute = 0;
  int32_t Value = 0;
  int32_t Partner = 0;
  std::string SortName;
  auto operator<=>(const TRcRunKey& other) const {
    if (Attribute != other.Attribute) return Attribute <=> other.Attribute;
    if (SortName != other.SortName) return SortName <=> other.SortName;
    if (Value != other.Value) return Value <=> other.Value;
    return Partner <=> other.Partner;
  }
  bool operator==(const TRcRunKey&) const = default;
};

}  // namespace

int32_t RevealScopeOf(TDoc& doc, bool forDocument) {
  if (!forDocument) return doc.HasSelection() ? rsSelection : rsCaret;
  if (!doc.IsHeaderFooterEdited()) return rsDocument;
  if (TSection* section = EditedPageSection(doc))
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot)
      if (section->HeaderFooters[static_cast<size_t>(slot)] == doc.EditedHeaderFooter && IsHeaderSlot(slot))
        return rsHeader;
  return rsFooter;
}

void RevealScopeFragment(TDoc& doc, int32_t scope, TCompoundFragment& out) {
  switch (scope) {
    case rsHeader:
    case rsFooter: {
      const TDocRange r = GetHeaderFooterRange(doc);
      out.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
      return;
    }
    case rsSelection:
      out.Assign(*doc.Selection);
      return;
    case rsCaret: {
      const TDocRange r = RevealCaretRange(doc);
      out.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
      return;
    }
    default: {
      const int32_t last = std::min(doc.StoryLastParagraph(stEndnotes), doc.ParCount() - 1);
      out.SetSingle(0, 0, std::max(last, 0), last >= 0 ? doc.ParLength(last) : 0);
      return;
    }
  }
}

TDirectReportInput CollectDirectReport(TDoc& doc, int32_t scope, bool directOnly, uint32_t expanded,
                                       const std::vector<std::string>& listed, uint32_t panelColor,
                                       TRevealFragments& out) {
  out.Items.clear();
  out.RunKeys.clear();
  out.RunAttributes.clear();
  out.Objects.assign(kRevealObjectKindCount, {});
  out.Unused.clear();
  TDirectReportInput in;
  in.Scope = scope;
  in.DirectOnly = directOnly;
  in.Expanded = expanded;
  in.Tint = RevealTint(panelColor);
  in.Background = panelColor;

  TCompoundFragment fragment;
  RevealScopeFragment(doc, scope, fragment);
  CollectSimilarFormatting(doc, fragment, directOnly);
  std::vector<TCharFormat> styleChars;
  std::vector<TParFormat> styleParagraphs;
  if (doc.Styles) ResolveStyleListFormats(*doc.Styles, styleChars, styleParagraphs, 0);
  if (styleChars.empty()) {
    // Without a style list the text is measured against the defaults.
    styleChars.push_back(DefaultCharFormat());
    styleParagraphs.push_back(DefaultParFormat());
  }
  for (TParFormat& f : styleParagraphs) FillUnsetParFormat(f, DefaultParFormat());
  // What a style leaves unset is the document's default, and off where that is unset too.
  for (TCharFormat& f : styleChars)
    for (int32_t a = 0; a < kCharAttrCount; ++a)
      if (f[static_cast<size_t>(a)] == kMixed)
        f[static_cast<size_t>(a)] =
            doc.DefaultCharFormat[static_cast<size_t>(a)] != kMixed ? doc.DefaultCharFormat[static_cast<size_t>(a)] : 0;
  const int32_t styleCount = std::max<int32_t>(1, static_cast<int32_t>(styleChars.size()));

  // The paragraphs of each style in the scope.
  std::map<int32_t, TRevealRanges> styleParts;
  std::map<int32_t, std::set<int32_t>> styleParagraphSets;
  RcForEachPart(doc, fragment, [&](int32_t p, const TDocRange& part) {
    const int32_t style = RcStyleOf(doc, p, styleCount);
    RcAppend(doc, styleParts[style], part);
    styleParagraphSets[style].insert(p);
  });

  // Font and paragraph runs: by style (only direct formatting) or together.
  for (int32_t kind : {static_cast<int32_t>(rkCharacter), static_cast<int32_t>(rkParagraph)}) {
    const bool font = kind == rkCharacter;
    const TRevealedFormatting& collection = doc.RevealedFormatting[static_cast<size_t>(kind)];
    // (style or -1, key): the ranges and the value described (fonts: a font of the face).
    std::map<std::pair<int32_t, TRcRunKey>, std::pair<TRevealRanges, int32_t>> runs;
    for (int32_t i = 0; i < collection.Values.Count(); ++i) {
      const auto key = static_cast<int64_t>(collection.Values.GetInt(i));
      TRcRunKey k;
      k.Attribute = static_cast<int32_t>(key >> 48);
      k.Value = static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFF));
      k.Partner = static_cast<int16_t>((key >> 32) & 0xFFFF);
      // The language and the styles have groups of their own.
      if (font && (k.Attribute == caLanguage || k.Attribute == caCharStyle)) continue;
      if (!font && k.Attribute == paStyle) continue;
      const auto* ranges = static_cast<const TCompoundFragment*>(collection.Fragments.Get(i));
      RcForEachPart(doc, *ranges, [&](int32_t p, const TDocRange& part) {
        const int32_t style = RcStyleOf(doc, p, styleCount);
        TRcRunKey run = k;
        int32_t value = k.Value;
        if (font && k.Attribute == caFont) {
          // The key holds the face: a font of it for its name and its order.
          value = CharFormatAtOffset(doc, p, part.Start.Offset)[caFont];
          run.SortName = RcDescribeChar(caFont, value);
        }
        if (directOnly && font && style < static_cast<int32_t>(styleChars.size())) {
          TCharFormat probe = MixedCharFormat();
          probe[static_cast<size_t>(k.Attribute)] = value;
          ClearCharFormatDefaults(probe, styleChars[static_cast<size_t>(style)]);
          if (probe[static_cast<size_t>(k.Attribute)] == kMixed) return;  // the style's own value
        }
        if (directOnly && !font && style < static_cast<int32_t>(styleParagraphs.size())) {
          // Also where the document keeps whole paragraph formats: the style's own values go.
          const TParFormat& base = styleParagraphs[static_cast<size_t>(style)];
          bool same = base[static_cast<size_t>(k.Attribute)] == k.Value;
          if (k.Attribute == paLeftIndent) same = same && base[paFirstIndent] == k.Partner;
          if (k.Attribute == paLineSpacing) same = same && base[paMultiple] == k.Partner;
          if (same) return;
        }
        auto [at, added] = runs.try_emplace({directOnly ? style : -1, run}, TRevealRanges{}, value);
        RcAppend(doc, at->second.first, part);
      });
    }
    TRevealFormatPart& part = font ? in.Font : in.Paragraph;
    for (auto& [where, found] : runs) {
      const auto& [style, k] = where;
      const TRevealRanges& ranges = found.first;
      const std::string description =
          font ? RcDescribeChar(k.Attribute, found.second) : RcDescribePar(k.Attribute, k.Value, k.Partner);
      // A value without words (a list level, a table's nesting) would leave its line unfinished.
      if (description.empty()) continue;
      const std::string styleName = style >= 0 ? RcStyleName(doc, style) : std::string();
      const std::string key = (font ? "font/" : "par/") + description + "/" + styleName;
      TRevealRun run = RcRun(out, ranges, k.Attribute, description, key, listed);
      out.SetRunAttribute(run.Fragment, k.Attribute, font);
      if (style < 0) {
        part.Runs.push_back(std::move(run));
        continue;
      }
      if (part.ByStyle.empty() || part.ByStyle.back().Style != style) {
        TRevealStyleRuns group;
        group.Style = style;
        group.Name = styleName;
        group.Paragraphs = out.Add(styleParts[style]);
        part.ByStyle.push_back(std::move(group));
      }
      // Every paragraph of the style in the scope carries it from its start to its mark.
      std::set<int32_t> covered;
      for (const TDocRange& r : ranges)
        for (int32_t p = r.Start.Par; p <= r.End.Par; ++p)
          if ((p > r.Start.Par || r.Start.Offset == 0) && (p < r.End.Par || r.End.Offset >= doc.ParLength(p) - 1))
            covered.insert(p);
      const bool entire = scope != rsCaret && covered == styleParagraphSets[style];
      (entire ? part.ByStyle.back().Entire : part.ByStyle.back().Partial).push_back(std::move(run));
    }
    if (!directOnly) {
      TFlagScope flags(doc);
      flags.On(dfPlainCharFormat);
      if (font) {
        TCharFormat common = GetFragmentCharFormat(doc, fragment);
        common[caLanguage] = common[caCharStyle] = kMixed;
        part.HasCommon = !IsCharFormatAllMixed(common);
        if (part.HasCommon) {
          part.Common = DescribeFormat(common, MixedParFormat(), ", ", 0);
          // A face the system lacks is named so.
          TFontManager* fonts = FontManager();
          const int32_t face = common[caFont];
          if (fonts && face != kMixed && face >= 0 && face < fonts->RegistrationCount() &&
              !fonts->Registration(face).Installed) {
            const std::string name = fonts->FontDisplayName(face);
            part.CommonNote = name.empty() ? " \x0c" "224\x0c(unavailable on this system)\x0c\x0c"
                                           : " \x0c" "224\x0c(the \"" + name +
                                                 "\" font is unavailable on this system)\x0c\x0c";
          }
        }
      } else {
        TParFormat common = GetFragmentParFormat(doc, fragment);
        common[paStyle] = kMixed;
        part.HasCommon = !IsParFormatAllMixed(common);
        if (part.HasCommon) part.Common = DescribeFormat(MixedCharFormat(), common, ", ", 0);
      }
    }
  }

  // Styles: the used ones by name, the caret's, and the ones nothing uses or builds on.
  for (auto& [style, ranges] : styleParts) {
    TRevealStyleUse use;
    use.Style = style;
    use.Name = RcStyleName(doc, style);
    use.Run = RcRun(out, ranges, 0, use.Name, "style/" + std::to_string(style), listed);
    in.Styles.push_back(std::move(use));
  }
  std::sort(in.Styles.begin(), in.Styles.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  if (doc.Caret.Par >= 0 && doc.Caret.Par < doc.ParCount()) {
    in.CaretStyle.Style = RcStyleOf(doc, doc.Caret.Par, styleCount);
    in.CaretStyle.Name = RcStyleName(doc, in.CaretStyle.Style);
  }
  if (doc.Styles && scope != rsCaret) {
    std::set<int32_t> needed;
    for (const auto& entry : styleParts)
      for (int32_t s = entry.first, guard = 0; s >= 0 && s < doc.Styles->Count() && guard < doc.Styles->Count();
           s = doc.Styles->Item(s)->BasedOn, ++guard)
        needed.insert(s);
    for (int32_t s = 0; s < doc.Styles->Count(); ++s)
      if (!needed.count(s)) in.Unused.push_back({s, RcStyleName(doc, s)});
    std::sort(in.Unused.begin(), in.Unused.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
    out.Unused = in.Unused;
  }

  // Languages, in name order.
  const TRevealedFormatting& characters = doc.RevealedFormatting[rkCharacter];
  for (int32_t i = 0; i < characters.Values.Count(); ++i) {
    const auto key = static_cast<int64_t>(characters.Values.GetInt(i));
    if (static_cast<int32_t>(key >> 48) != caLanguage) continue;
    const auto language = static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFF));
    const auto* ranges = static_cast<const TCompoundFragment*>(characters.Fragments.Get(i));
    TRevealRanges parts;
    for (int32_t r = 0; r < ranges->Count(); ++r) parts.push_back(ranges->Range(r));
    TRevealLanguageUse use;
    use.Name = LangManager().LanguageName(language);
    use.Spellchecker = Proofing().HasSpellchecker(language);
    use.Run = RcRun(out, parts, caLanguage, use.Name, "lang/" + use.Name, listed);
    in.Languages.push_back(std::move(use));
  }
  std::sort(in.Languages.begin(), in.Languages.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });

  // Objects and special characters, then the hyperlinks and the other fields.
  const TRevealedFormatting& specials = doc.RevealedFormatting[rkSpecial];
  for (int32_t i = 0; i < specials.Values.Count(); ++i) {
    const auto code = static_cast<int32_t>(static_cast<int64_t>(specials.Values.GetInt(i)) >> 48);
    const auto* ranges = static_cast<const TCompoundFragment*>(specials.Fragments.Get(i));
    for (int32_t k = 0; k < kRevealObjectKindCount; ++k)
      if (kRevealObjectKinds[k].Code == code)
        for (int32_t r = 0; r < ranges->Count(); ++r) out.Objects[static_cast<size_t>(k)].push_back(ranges->Range(r));
  }
  std::vector<std::pair<int32_t, int32_t>> tables;  // first and last paragraph of each table
  for (int32_t i = 0; i < doc.CollectedRows.Count() && !DocRangeIsEmpty(doc.CollectedRows.Range(i)); ++i) {
    TDocRange table;
    GetTableRange(doc, doc.CollectedRows.Range(i).Start.Par, table);
    if (tables.empty() || tables.back().first != table.Start.Par) {
      tables.push_back({table.Start.Par, table.End.Par});
      out.Objects[15].push_back(table);
    }
  }
  std::map<int32_t, std::pair<std::string, TRevealRanges>> fields;
  TRevealRanges hyperlinks;
  for (TField* field : doc.CollectedFields) {
    TDocRange range{field->Start, field->End};
    if (field->EntryType == etNoteReference || field->EntryType == etNoteNumber) {
      const TField* text = field->NoteTextField();
      out.Objects[text && text->IsEndnote ? 17 : 16].push_back(range);
    } else if (field->EntryType == etField) {
      auto& entry = fields[field->FieldCode];
      if (entry.first.empty()) entry.first = WideToUtf8(FieldDisplayName(*field));
      entry.second.push_back(range);
      if (field->FieldCode == kRevealLinkHyperlinks - kRevealLinkFieldFirst) hyperlinks.push_back(range);
    }
  }
  for (int32_t k = 0; k < kRevealObjectKindCount; ++k)
    if (!out.Objects[static_cast<size_t>(k)].empty())
      in.Objects.push_back({kRevealLinkObjectFirst + k, kRevealObjectKinds[k].Name,
                            static_cast<int32_t>(out.Objects[static_cast<size_t>(k)].size())});
  if (!hyperlinks.empty())
    in.Objects.push_back({kRevealLinkHyperlinks, "hyperlinks", static_cast<int32_t>(hyperlinks.size())});
  for (const auto& [code, entry] : fields)
    in.Fields.push_back({kRevealLinkFieldFirst + code, entry.first, static_cast<int32_t>(entry.second.size())});
  std::sort(in.Fields.begin(), in.Fields.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return in;
}

}  // namespace qv
