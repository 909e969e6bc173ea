/*
 * Keeps the process-wide format records and the operations that compare, intersect, fill and
 * reduce formats. In all of them kMixed means "no value". Character formats compare fonts by the
 * face id from the installed IFontIndexInfo, so different indexes can count as the same font,
 * while other attributes compare as plain numbers. InitFormatRecords rebuilds every record, so it
 * has to run before SetDefaultCharFormatFont or changes to the measuring format, which it would
 * discard. Page setup limits and the paragraph format clipboard are here too.
 */
#include "document/model/Formats.h"

#include <cstring>

#include "document/model/FontIndexInfo.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Stands in while no font information is installed: each index is its own face, so only equal
// indexes match.
class TDefaultFontIndexInfo final : public IFontIndexInfo {
 public:
  int32_t CharSet(int32_t) const override { return kAnsiCharSet; }
  int32_t FaceId(int32_t fontIndex) const override { return fontIndex; }
};

const TDefaultFontIndexInfo kDefaultFontInfo;
// Not owned: whoever installs an object must replace it before destroying it.
const IFontIndexInfo* gFontInfo = nullptr;

// Kept in one struct so that a rebuild is a single assignment in place, and references handed out
// by the accessors stay valid.
struct TFormatRecords {
  TCharFormat defaultChar;
  TCharFormat mixedChar;
  TCharFormat writerChar;
  TCharFormat measuringChar;
  TCharFormat boldChar;
  TParFormat defaultPar;
  TParFormat mixedPar;
  TParFormat writerWidowOn;
  TParFormat writerWidowOff;
  TParFormat cellPar;
};

TFormatRecords MakeRecords(int32_t language) {
  TFormatRecords r;
  // Values are placed by attribute position, so a change in the attribute order must be repeated
  // here. The 24 is the size in half-points, 12 pt.
  r.defaultChar = {0, 24, 0, 0,          0,          0, 0,   kAutoColor, -1, 0, 0,       0,
                   0, 0,  0, kAutoColor, kAutoColor, 0, 100, 0,          0,  0, language};
  r.mixedChar.fill(kMixed);
  // With font and size unset, a format reduced against this record by ClearCharFormatDefaults
  // keeps both explicitly, even when they equal the default.
  r.writerChar = r.defaultChar;
  r.writerChar[caFont] = kMixed;
  r.writerChar[caSize] = kMixed;
  r.measuringChar = r.defaultChar;
  r.boldChar = r.defaultChar;
  r.boldChar[caBold] = 1;
  r.defaultPar = {0, 0, 240, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, -1, 0, 0, 0};
  r.mixedPar.fill(kMixed);
  r.writerWidowOn = r.defaultPar;
  // Same idea as for characters: indents and alignment never match this base, so they stay
  // explicit after reduction.
  r.writerWidowOn[paFirstIndent] = kMixed;
  r.writerWidowOn[paLeftIndent] = kMixed;
  r.writerWidowOn[paRightIndent] = kMixed;
  r.writerWidowOn[paAlignment] = kMixed;
  r.writerWidowOn[paWidowControl] = 1;
  // Copied after the attributes above were unset, so the two bases differ only in widow control.
  r.writerWidowOff = r.writerWidowOn;
  r.writerWidowOff[paWidowControl] = 0;
  r.cellPar = r.defaultPar;
  r.cellPar[paTableNesting] = 1;
  return r;
}

TFormatRecords& Records() {
  // Built on first use, so it is ready for early callers; language 1033 holds until
  // InitFormatRecords runs.
  static TFormatRecords records = MakeRecords(1033);
  return records;
}

// Unset fonts are ruled out before FaceId is asked. Two unset fonts therefore give false, which is
// why callers also compare the indexes directly.
bool SameFace(int32_t a, int32_t b) {
  return a != kMixed && b != kMixed && FontIndexInfo().FaceId(a) == FontIndexInfo().FaceId(b);
}

}  // namespace

const IFontIndexInfo& FontIndexInfo() {
  return gFontInfo ? *gFontInfo : kDefaultFontInfo;
}

// Returns the former object so that a caller can put it back; nullptr restores the built-in
// fallback.
const IFontIndexInfo* SetFontIndexInfo(const IFontIndexInfo* info) {
  const IFontIndexInfo* previous = gFontInfo;
  gFontInfo = info;
  return previous;
}

void InitFormatRecords(int32_t userLanguage) {
  Records() = MakeRecords(userLanguage);
}

const TCharFormat& DefaultCharFormat() {
  return Records().defaultChar;
}
// Only the records with a real font change. The mixed record and the writer base must keep their
// font unset.
void SetDefaultCharFormatFont(int32_t fontIndex) {
  TFormatRecords& r = Records();
  r.defaultChar[caFont] = fontIndex;
  r.measuringChar[caFont] = fontIndex;
  r.boldChar[caFont] = fontIndex;
}

const TCharFormat& MixedCharFormat() {
  return Records().mixedChar;
}
const TCharFormat& CharWriterBase() {
  return Records().writerChar;
}
// The one record handed out writable: changes are seen by every later caller.
TCharFormat& MeasuringCharFormat() {
  return Records().measuringChar;
}
const TCharFormat& BoldDefaultCharFormat() {
  return Records().boldChar;
}
const TParFormat& DefaultParFormat() {
  return Records().defaultPar;
}
const TParFormat& MixedParFormat() {
  return Records().mixedPar;
}
const TParFormat& ParWriterBaseWidowOn() {
  return Records().writerWidowOn;
}
const TParFormat& ParWriterBaseWidowOff() {
  return Records().writerWidowOff;
}
const TParFormat& DefaultCellParFormat() {
  return Records().cellPar;
}

bool CharFormatsEqual(const TCharFormat& a, const TCharFormat& b) {
  if (a[caFont] != b[caFont] && !SameFace(a[caFont], b[caFont])) return false;
  // Starts at 1 because attribute 0, the font, was compared by face above.
  for (int32_t i = 1; i < kCharAttrCount; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void IntersectCharFormats(TCharFormat& a, const TCharFormat& b) {
  // When the indexes differ but the face is the same, a keeps its own index.
  if (a[caFont] != b[caFont] && !SameFace(a[caFont], b[caFont])) a[caFont] = kMixed;
  for (int32_t i = 1; i < kCharAttrCount; ++i)
    if (a[i] != b[i]) a[i] = kMixed;
}

void FillUnsetCharFormat(TCharFormat& a, const TCharFormat& b) {
  for (int32_t i = 0; i < kCharAttrCount; ++i)
    if (a[i] == kMixed) a[i] = b[i];  // a mixed b leaves it mixed
}

// Leaves only what differs from base; FillUnsetCharFormat with the same base fills the gaps again,
// possibly with another index of the same face.
void ClearCharFormatDefaults(TCharFormat& a, const TCharFormat& base) {
  if (a[caFont] == base[caFont] || SameFace(a[caFont], base[caFont])) a[caFont] = kMixed;
  for (int32_t i = 1; i < kCharAttrCount; ++i)
    if (a[i] == base[i]) a[i] = kMixed;
}

bool IsCharFormatAllMixed(const TCharFormat& a) {
  for (int32_t v : a)
    if (v != kMixed) return false;
  return true;
}

bool HasMixedCharFormatAttr(const TCharFormat& a) {
  for (int32_t v : a)
    if (v == kMixed) return true;
  return false;
}

void IntersectParFormats(TParFormat& a, const TParFormat& b) {
  for (int32_t i = 0; i < kParAttrCount; ++i)
    if (a[i] != b[i]) a[i] = kMixed;
}

void FillUnsetParFormat(TParFormat& a, const TParFormat& b) {
  for (int32_t i = 0; i < kParAttrCount; ++i)
    if (a[i] == kMixed) a[i] = b[i];
}

void ClearParFormatDefaults(TParFormat& a, const TParFormat& base) {
  // The two indents are dropped together only if both match. With first line -360 in both but left
  // 720 against 360, both stay; a first line of 0 in both can go alone.
  if (a[paFirstIndent] == base[paFirstIndent] && a[paLeftIndent] == base[paLeftIndent]) {
    a[paFirstIndent] = kMixed;
    a[paLeftIndent] = kMixed;
  } else if (a[paFirstIndent] == 0 && base[paFirstIndent] == 0) {
    a[paFirstIndent] = kMixed;
  }
  // The pair is one setting: 240 is a single line as a multiple but at least 12 pt otherwise, so
  // neither part may be dropped alone.
  if (a[paLineSpacing] == base[paLineSpacing] && a[paMultiple] == base[paMultiple]) {
    a[paLineSpacing] = kMixed;
    a[paMultiple] = kMixed;
  }
  // The attributes before paRightIndent were handled as pairs above; this start relies on their
  // order.
  for (int32_t i = paRightIndent; i < kParAttrCount; ++i)
    if (a[i] == base[i]) a[i] = kMixed;
}

bool IsParFormatAllMixed(const TParFormat& a) {
  for (int32_t v : a)
    if (v != kMixed) return false;
  return true;
}

bool SameParFormat(const TParFormat& a, const TParFormat& b) {
  return a == b;
}

void InitPageSetup(TPageSetup& setup) {
  // Zeroes the fields not set below; this requires TPageSetup to stay a plain struct without
  // constructors or owning members.
  std::memset(&setup, 0, sizeof setup);
  setup.PageWidth = 12240;
  setup.PageHeight = 15840;
  setup.MarginLeft = 1800;
  setup.MarginRight = 1800;
  setup.MarginTop = 1440;
  setup.MarginBottom = 1440;
  setup.HeaderDistance = 720;
  setup.FooterDistance = 720;
  // Page width less both side margins: 12240 - 1800 - 1800.
  setup.TextWidth = 8640;
}

namespace {

// The lower limit is applied last and wins if the limits ever cross.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

}  // namespace

void ClampPageSetup(TPageSetup& s) {
  // The page size comes first because the margin and distance limits are computed from the clamped
  // values.
  s.PageWidth = Clamp(s.PageWidth, 1440, 31680);
  s.PageHeight = Clamp(s.PageHeight, 1440, 31680);
  // The upper limits stay at or above 0 because the page is at least 1440 twips.
  s.MarginLeft = Clamp(s.MarginLeft, 0, s.PageWidth - 180);
  // The left margin takes precedence and at least 180 twips remain for text: width 1440 with left
  // 1260 forces right to 0.
  s.MarginRight = Clamp(s.MarginRight, 0, s.PageWidth - s.MarginLeft - 180);
  s.MarginTop = Clamp(s.MarginTop, 0, s.PageHeight - 180);
  s.MarginBottom = Clamp(s.MarginBottom, 0, s.PageHeight - s.MarginTop - 180);
  // Header and footer may each reach 40 percent of the page height: 6336 twips for 15840.
  const int32_t maxDistance = MulDiv(s.PageHeight, 40, 100);
  s.HeaderDistance = Clamp(s.HeaderDistance, 0, maxDistance);
  s.FooterDistance = Clamp(s.FooterDistance, 0, maxDistance);
}

TParFormatClipboard& ParFormatClipboard() {
  static TParFormatClipboard clipboard;
  return clipboard;
}

void StoreParFormatClipboard(const TParFormat& format, const std::u16string& text) {
  TParFormatClipboard& c = ParFormatClipboard();
  c.Format = format;
  // Style, outline level, list and table nesting are unset so that the stored format carries no
  // value for them.
  c.Format[paStyle] = kMixed;
  c.Format[paOutlineLevel] = kMixed;
  c.Format[paList] = kMixed;
  c.Format[paListLevel] = kMixed;
  c.Format[paTableNesting] = kMixed;
  c.Text = text;
  // The buffer is created once and reused; clearing it drops row formats left from an earlier
  // store.
  if (!c.RowFormats) c.RowFormats = std::make_unique<TMemory>();
  c.RowFormats->Clear();
  c.Full = true;
}

}  // namespace qv
