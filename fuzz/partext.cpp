// Arbitrary bytes as one paragraph's encoded text through the gate every reader uses
// (ParTextError), then, when the gate accepts it, through the paragraph's reads: normalising
// (which must keep the text sound and be stable), the plain text, every position's stream
// offset, the symbol positions, the section break and the piece check of inserted content.
//
// Input: two bytes (little-endian) giving the length of the text stream, the stream, then
// the position codes. The objects the tags may name are made first, so in a fresh process
// their handles are 1 to 12 in the order below (generation 0).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/model/Document.h"

namespace {

// Character sets by font index: ANSI, symbol, Greek and a double-byte one.
class TFuzzFonts : public qv::IFontIndexInfo {
 public:
  int32_t CharSet(int32_t fontIndex) const override {
    static constexpr int32_t kSets[] = {0, qv::kSymbolCharSet, 161, 128};
    return kSets[static_cast<uint32_t>(fontIndex) % 4];
  }
  int32_t FaceId(int32_t fontIndex) const override { return fontIndex / 4; }
};

struct TObjects {
  TObjects() {
    qv::SetFontIndexInfo(&fonts);
    rule.Format.SetProperty(qv::spidHorizRule, 1);
  }
  TFuzzFonts fonts;
  qv::TSection section;                                       // 1
  qv::TTableRow row;                                          // 2
  qv::TDocObject picture;                                     // 3
  qv::TDocObject rule;                                        // 4
  qv::TField plain{qv::etField, qv::kFieldPage};              // 5
  qv::TField symbol{qv::etField, qv::kFieldSymbol};           // 6
  qv::TField bookmark{qv::etBookmark, 0};                     // 7
  qv::TField noteText{qv::etNoteText, 0};                     // 8
  qv::TField noteRef{qv::etNoteReference, 0};                 // 9
  qv::TField noteNumber{qv::etNoteNumber, 0};                 // 10
  qv::TField indexEntry{qv::etField, qv::kFieldIndexEntry};   // 11
  qv::TField hyperlink{qv::etField, qv::kFieldHyperlink};     // 12
};

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TObjects* objects = new TObjects;  // lives as long as the process
  (void)objects;
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t rest = size - 2;
  size_t textCount = static_cast<size_t>(data[0] | data[1] << 8);
  if (textCount > rest) textCount = rest;
  const uint8_t* text = data + 2;
  const uint8_t* codes = text + textCount;
  const auto n = static_cast<int32_t>(textCount);
  const auto codeCount = static_cast<int32_t>(rest - textCount);

  qv::EncodedPieceError(text, n, true);
  qv::EncodedPieceError(text, n, false);
  if (qv::ParTextError(text, n, codes, codeCount) != nullptr) return 0;

  qv::TPar* par = qv::GetPar(nullptr);
  par->Text.SetContent(text, n);
  par->Codes.SetContent(codes, codeCount);
  par->Flags = 0;
  par->Normalize();
  // Normalising keeps the positions and leaves sound text, and a second pass changes nothing.
  Require(par->Length() == codeCount && std::memcmp(par->Codes.Data(), codes, codeCount) == 0);
  Require(qv::CheckParText(par->Text.Data(), par->Text.Count(), par->Codes.Data(), par->Length()));
  const std::vector<uint8_t> once(par->Text.Data(), par->Text.Data() + par->Text.Count());
  par->Flags = 0;
  par->Normalize();
  Require(once.size() == static_cast<size_t>(par->Text.Count()) &&
          std::memcmp(once.data(), par->Text.Data(), once.size()) == 0);

  par->BuildPlainText();
  for (int32_t pos = 0; pos < par->Length(); ++pos) {
    const int32_t offset = par->StreamOffset(pos);
    Require(offset >= 0 && offset < par->Text.Count());
    const uint8_t* at = par->Text.Data() + offset;
    Require(at[0] != 0 ? at[0] == par->Codes.Data()[pos] : !qv::IsZeroWidthTag(at[1]));
  }
  par->SymbolRunPositions();
  par->SectionBreak();
  par->ContainsNoteMark();
  par->IsInNumberedList();
  qv::PutPar(par);
  return 0;
}
