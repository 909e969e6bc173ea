/*
 * Checks that the two document templates built into the program as DOCTEMPLATE resources are
 * stored unchanged, and that the RTF reader turns each of them into the expected list of styles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "formats/rtf/LoaderTestSupport.h"
#include "foundation/Resources.h"

namespace qv {
namespace {

std::string Template(const char* name) {
  const TResourceBytes bytes = ResourceData(name, "DOCTEMPLATE");
  // The size is passed explicitly, so the copy covers the whole resource and does not depend on a
  // terminating zero.
  return std::string(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size));
}

class BuiltInTemplates : public test::RtfReadFixture {};

TEST_F(BuiltInTemplates, StoredByteForByteAndReadable) {
  const std::string normal = Template("NORMAL");
  const std::string plain = Template("PLAIN");
  // The exact sizes are asserted first: with 363 bytes assured, the subtraction that locates the
  // tail below cannot wrap around.
  ASSERT_EQ(normal.size(), 363u);
  ASSERT_EQ(plain.size(), 139u);
  const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0\\fprq0 Arial;}}{\\stylesheet";
  const std::string tail = "\\margl1440\\margr1440\\endnhere\\widowctrl\\plain\\pard\\f0\\fs22\\par}";
  EXPECT_EQ(normal.substr(0, head.size()), head);
  EXPECT_EQ(normal.substr(normal.size() - tail.size()), tail);
  EXPECT_EQ(plain, "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\stylesheet{\\s0\\f0\\fs22\\nowidctlpar "
                   "Normal;}}\\margl1440\\margr1440\\endnhere\\nowidowctrl\\f0\\fs22\\par}");

  const std::unique_ptr<TDoc> doc = Read(normal);
  const TStyleList& styles = *doc->Styles;
  // The count is asserted before styles are indexed. Their order matters too, because BasedOn
  // holds an index: 0 in Heading 3 points to Normal.
  ASSERT_EQ(styles.Count(), 4);
  EXPECT_EQ(styles[0].Name, "Normal");
  EXPECT_EQ(styles[1].Name, "Heading 1");
  EXPECT_EQ(styles[2].Name, "Heading 2");
  EXPECT_EQ(styles[3].Name, "Heading 3");
  EXPECT_EQ(styles[3].BasedOn, 0);
  const std::unique_ptr<TDoc> plainDoc = Read(plain);
  ASSERT_EQ(plainDoc->Styles->Count(), 1);
  EXPECT_EQ((*plainDoc->Styles)[0].Name, "Normal");
}

}  // namespace
}  // namespace qv
