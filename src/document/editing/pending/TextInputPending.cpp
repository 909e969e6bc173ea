// Temporary definitions until the owning worker lands: each raises, so that nothing
// pretends to work. The owner of a function deletes its definition here when it builds it;
// this folder disappears once every worker has landed.
#include "document/editing/TextInput.h"
#include "foundation/Exceptions.h"

namespace qv {
namespace {
[[noreturn]] void Pending(const char* name) {
  throw Exception(std::string(name) + " is not built yet");
}
}  // namespace

void InsertEncodedText(TDoc&, const TMemory&, const TDocPos&, int32_t, uint8_t, uint16_t) {
  Pending("InsertEncodedText");
}
void InsertPlainText(TDoc&, const std::string&, const TDocPos&, uint16_t) {
  Pending("InsertPlainText");
}
void ReplaceRange(TDoc&, const TDocPos&, const TDocPos&, const std::string&, uint16_t) {
  Pending("ReplaceRange");
}
void ReplaceRangeWithEncodedText(TDoc&, const TDocPos&, const TDocPos&, const TMemory&, int32_t,
                                 uint16_t) {
  Pending("ReplaceRangeWithEncodedText");
}
void InputFontForText(TDoc&, int32_t, int32_t&, int32_t&) {
  Pending("InputFontForText");
}
int32_t LanguageAtCaret(TDoc&) {
  Pending("LanguageAtCaret");
}
std::string FindFallbackFont(TDoc&, char16_t, const TCharFormat&) {
  Pending("FindFallbackFont");
}
void SortNoteStories(TDoc&) {
  Pending("SortNoteStories");
}
void PrepareSelectionForTyping(TDoc&) {
  Pending("PrepareSelectionForTyping");
}
void InsertTypedText(TDoc&, const std::string&, uint16_t) {
  Pending("InsertTypedText");
}
void TypeText(TDoc&, const TMemory&, int32_t, uint16_t) {
  Pending("TypeText");
}

}  // namespace qv
