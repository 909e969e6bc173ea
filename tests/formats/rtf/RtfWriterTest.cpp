#include <gtest/gtest.h>

#include "WriterTestSupport.h"
#include "document/DocBuilder.h"
#include "formats/rtf/RtfWriter.h"

namespace qv::test {
namespace {

class RtfWriterTest : public WriterFixture {};

TEST_F(RtfWriterTest, Dump) {
  auto doc = MakeDoc({TextPar("abc"), TextPar("d{e}\\f")});
  std::printf("%s\n", ToMemory(*doc, Whole(*doc), fcRtf).c_str());
}

}  // namespace
}  // namespace qv::test
