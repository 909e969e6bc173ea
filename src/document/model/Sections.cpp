#include "document/model/Sections.h"

#include "document/model/DocObject.h"
#include "document/model/Fragment.h"

namespace qv {

const TSectFormat& DefaultSectFormat() {
  static const TSectFormat format;
  return format;
}

bool ColumnSettingsEqual(const TSectFormat& a, const TSectFormat& b) {
  if (a.ColumnCount != b.ColumnCount || a.EqualWidths != b.EqualWidths ||
      a.ColumnSpacing != b.ColumnSpacing)
    return false;
  if (a.EqualWidths != 0) return true;
  const int32_t n = a.ColumnCount < 0             ? 0
                    : a.ColumnCount > kMaxColumns ? kMaxColumns
                                                  : a.ColumnCount;
  for (int32_t i = 0; i < n; ++i) {
    const TColumnRecord& x = a.Columns[static_cast<size_t>(i)];
    const TColumnRecord& y = b.Columns[static_cast<size_t>(i)];
    if (x.Width != y.Width || x.SpaceAfter != y.SpaceAfter) return false;
  }
  return true;
}

TSection::TSection(TDoc* document) : THandleObject(kKind), Document(document) {
  SetDefaults();
}

void TSection::SetDefaults() {
  Format = DefaultSectFormat();
  InitPageSetup(PageSetup);
  PageNumberFormat = pnDecimal;
  PageNumberStart = -1;
  FootnoteSettings = kDefaultFootnoteSettings;
  EndnoteSettings = kDefaultEndnoteSettings;
}

void TSection::AssignFormat(const TSection& other) {
  Format = other.Format;
  PageSetup = other.PageSetup;
  PageNumberFormat = other.PageNumberFormat;
  PageNumberStart = other.PageNumberStart;
  FootnoteSettings = other.FootnoteSettings;
  EndnoteSettings = other.EndnoteSettings;
}

TField* TSection::HeaderFooter(int32_t slot) const {
  if (slot < 0 || slot >= kHeaderFooterSlots) return nullptr;
  return HandleTo<TField>(HeaderFooters[static_cast<size_t>(slot)]);
}

bool IsBeforeSectionEnd(const TSection& section, const TDocPos& pos) {
  if (pos.Par < section.LastPar) return true;
  if (pos.Par != section.LastPar || !section.Document) return false;
  return pos.Offset == section.Document->Par(pos.Par)->Length();
}

const char* ApplyToText(int32_t scope) {
  switch (scope) {
    case atWholeDocument:
      return "Whole document";
    case atThisPointForward:
      return "This point forward";
    case atSelectedText:
      return "Selected text";
    case atThisSection:
      return "This section";
    case atSelectedSections:
      return "Selected sections";
    default:
      return "";
  }
}

TRevealedFormatting::~TRevealedFormatting() {
  for (int32_t i = 0; i < Fragments.Count(); ++i)
    PutFragment(static_cast<TCompoundFragment*>(Fragments.Get(i)));
  Fragments.Clear();
}

}  // namespace qv
