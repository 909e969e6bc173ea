// Builds text streams with their position codes for the model's tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/model/Document.h"

namespace qv::test {

class TStreamBuilder {
 public:
  TStreamBuilder& Run(std::string_view s) {
    for (char c : s) {
      text_.push_back(static_cast<uint8_t>(c));
      codes_.push_back(static_cast<uint8_t>(c));
    }
    return *this;
  }
  TStreamBuilder& Attr(int32_t attr, int32_t value) {
    return Tag(static_cast<uint8_t>(attr), static_cast<uint32_t>(value), -1);
  }
  TStreamBuilder& Special(uint8_t posCode) { return Tag(tcSpecial, posCode, posCode); }
  TStreamBuilder& Mark() { return Special(pcParMark); }
  TStreamBuilder& Utf16(char16_t c) { return Tag(tcUtf16, c, pcUtf16); }
  TStreamBuilder& FieldStart(const TField& f) { return Tag(tcFieldStart, f.Handle(), -1); }
  TStreamBuilder& FieldEnd(const TField& f) { return Tag(tcFieldEnd, f.Handle(), -1); }
  TStreamBuilder& SectionBreak(const TSection& s) {
    return Tag(tcSectionBreak, s.Handle(), pcSectionBreak);
  }
  TStreamBuilder& Picture(const TDocObject& o) { return Tag(tcPicture, o.Handle(), pcPicture); }
  TStreamBuilder& Object(const TDocObject& o) { return Tag(tcObject, o.Handle(), pcObject); }
  // A tag with its position code (-1: a zero-width tag).
  TStreamBuilder& Tag(uint8_t code, uint32_t value, int32_t posCode) {
    uint8_t tag[kTagSize];
    WriteTag(tag, code, value);
    text_.insert(text_.end(), tag, tag + kTagSize);
    if (posCode >= 0) codes_.push_back(static_cast<uint8_t>(posCode));
    return *this;
  }

  const std::vector<uint8_t>& Text() const { return text_; }
  const std::vector<uint8_t>& Codes() const { return codes_; }

  // Makes this the paragraph's stream, which then needs normalising.
  void Into(TPar& par) const {
    par.Text.SetContent(text_.data(), static_cast<int32_t>(text_.size()));
    par.Codes.SetContent(codes_.data(), static_cast<int32_t>(codes_.size()));
    par.Flags = 0;
  }

 private:
  std::vector<uint8_t> text_;
  std::vector<uint8_t> codes_;
};

inline std::vector<uint8_t> Bytes(const TMemory& m) {
  return std::vector<uint8_t>(m.Data(), m.Data() + m.Count());
}

// A font table for tests: index -> character set; the face is index / 10, so indexes 10 and
// 11 are one face in two character sets.
class TFakeFonts : public IFontIndexInfo {
 public:
  TFakeFonts() { previous_ = SetFontIndexInfo(this); }
  ~TFakeFonts() override { SetFontIndexInfo(previous_); }
  int32_t CharSet(int32_t fontIndex) const override {
    switch (fontIndex) {
      case 5:
        return 161;  // Greek, 1253
      case 6:
        return 222;  // Thai, 874
      case 7:
        return kSymbolCharSet;
      case 8:
        return 238;  // Central European, 1250
      case 11:
        return 204;  // Cyrillic
      default:
        return kAnsiCharSet;
    }
  }
  int32_t FaceId(int32_t fontIndex) const override { return fontIndex / 10; }

 private:
  const IFontIndexInfo* previous_;
};

}  // namespace qv::test
