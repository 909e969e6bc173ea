// The state of one Word binary read, shared by the reader's files (streams, FIB, fonts,
// stylesheet and lists). Internal to formats/word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/rtf/LoadContext.h"
#include "formats/word/WordSprms.h"
#include "foundation/Exceptions.h"
#include "platform/storage/CompoundFile.h"

namespace qv {

// A block of the file that does not fit its stream, or a failed read.
QV_EXCEPTION_CLASS(EWordFileError, Exception);

// A FIB field: its offset in the Word 97 form and in the Word 6 form (0: none).
struct TFibField {
  uint16_t Word97;
  uint16_t Word6;
};

namespace fib {
inline constexpr TFibField kLid{0x06, 0x06};
inline constexpr TFibField kFcMin{0x18, 0x18};
inline constexpr TFibField kCcpText{0x4C, 0x34};
inline constexpr TFibField kCcpFtn{0x50, 0x38};
inline constexpr TFibField kCcpHdd{0x54, 0x3C};
inline constexpr TFibField kCcpAtn{0x5C, 0x44};
inline constexpr TFibField kCcpEdn{0x60, 0x48};
inline constexpr TFibField kCcpTxbx{0x64, 0x4C};
inline constexpr TFibField kCcpHdrTxbx{0x68, 0x50};
inline constexpr TFibField kStshf{0xA2, 0x60};
inline constexpr TFibField kPlcffndRef{0xAA, 0x68};
inline constexpr TFibField kPlcffndTxt{0xB2, 0x70};
inline constexpr TFibField kPlcfSed{0xCA, 0x88};
inline constexpr TFibField kPlcfHdd{0xF2, 0xB0};
inline constexpr TFibField kPlcfBteChpx{0xFA, 0xB8};
inline constexpr TFibField kPlcfBtePapx{0x102, 0xC0};
inline constexpr TFibField kSttbfFfn{0x112, 0xD0};
inline constexpr TFibField kSttbfBkmk{0x142, 0x100};
inline constexpr TFibField kPlcfBkf{0x14A, 0x108};
inline constexpr TFibField kPlcfBkl{0x152, 0x110};
inline constexpr TFibField kDop{0x192, 0x150};
inline constexpr TFibField kSttbfAssoc{0x19A, 0x158};
inline constexpr TFibField kClx{0x1A2, 0x160};
inline constexpr TFibField kPlcfendRef{0x20A, 0x1D2};
inline constexpr TFibField kPlcfendTxt{0x212, 0x1DA};
inline constexpr TFibField kPlcftxbxTxt{0x25A, 0x222};
inline constexpr TFibField kPlcfHdrtxbxTxt{0x26A, 0x232};
inline constexpr TFibField kPlcfLst{0x2E2, 0};
inline constexpr TFibField kPlfLfo{0x2EA, 0};
}  // namespace fib

inline constexpr size_t kWordDopSize = 500;

struct TWordReader {
  explicit TWordReader(TLoadContext& context);

  TLoadContext& Context;
  TDoc& Doc;
  TWordVersion Version = wvWord97;
  bool Complex = false;
  TCompoundFile* File = nullptr;
  const TCompoundStream* Main = nullptr;
  std::shared_ptr<TCompoundStream> TableHolder;
  std::shared_ptr<TCompoundStream> DataHolder;
  const TCompoundStream* Table = nullptr;  // the main stream in Word 6
  const TCompoundStream* Data = nullptr;   // nullptr when absent

  // Buffers of the tables the text reading uses.
  std::string SttbfBkmk, PlcfBkf, PlcfBkl;
  std::string PlcffndRef, PlcffndTxt, PlcfendRef, PlcfendTxt, PlcfHdd, PlcftxbxTxt, PlcfHdrtxbxTxt;
  std::string Lst, Lfo;
  std::string BteChpx, BtePapx;
  std::vector<int32_t> Fonts;  // registered font index by file font number
  TWordSprmContext Sprms;

  bool Word97() const { return Version == wvWord97; }
  // FIB values (u32 and u16) of the field in the file's form; 0 for a field the form lacks.
  uint32_t FibU32(TFibField field) const;
  uint32_t FibU32At(size_t offset) const;
  // Reads lcb bytes at fc from the stream (fc/lcb of the field); empty for lcb 0 or less.
  // Raises EWordFileError when the block does not lie inside the stream.
  void ReadBlock(const TCompoundStream& stream, uint32_t fc, int32_t lcb, std::string& out) const;
  void ReadTableBlock(TFibField field, std::string& out) const;
};

// The reader's steps.
void ReadWordStyles(TWordReader& reader);
void ReadWordLists(TWordReader& reader);
// One LVL at the offset of the block into the level; returns the offset after it. Raises
// EWordFileError when the LVL does not fit the block.
size_t ReadWordLevel(TWordReader& reader, const std::string& block, size_t offset, TListLevel* level);

}  // namespace qv
