/*
 * Checks the recognition of URLs in plain text, by a scheme prefix in either letter case or by a
 * known top-level domain at the end. The domain list comes from a shared, replaceable source, so
 * the test that swaps it must put the previous one back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Urls.h"

namespace qv {
namespace {

TEST(UrlsTest, LooksLikeUrl) {
  const struct {
    const char* text;
    bool url;
  } cases[] = {
      {"example.com", true},
      {"example.COM", false},
      {"example.Com", false},
      {"3.14", false},
      {"www.example", true},
      {"http://a.7b", true},
      {"HTTP://x.yz", true},
      {"mail@host.xx", true},
      {"report.doc", false},
      {"newsletter.doc", false},
      {"", false},
      {"www", false},
      {"a.b", false},
      {"news:x.yz", true},
      {"site.org", true},
      {"site.museum", false},
      {"x.co.uk", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUrl(c.text), c.url) << c.text;
}

TEST(UrlsTest, SchemesAndInstalledDomains) {
  EXPECT_TRUE(HasUrlScheme("MailTo:someone"));
  EXPECT_TRUE(HasUrlScheme("WWW.x"));
  EXPECT_FALSE(HasUrlScheme("http//x"));
  EXPECT_FALSE(HasUrlScheme("mailto"));
  // Static because the lambda captures nothing and returns a reference to it.
  static const std::vector<std::string> domains = {"io"};
  const TTopLevelDomainSource previous =
      SetTopLevelDomainSource([]() -> const std::vector<std::string>& { return domains; });
  EXPECT_TRUE(LooksLikeUrl("tool.io"));
  // An installed list replaces the usual domains instead of adding to them.
  EXPECT_FALSE(LooksLikeUrl("site.com"));
  SetTopLevelDomainSource(previous);
  EXPECT_TRUE(LooksLikeUrl("site.com"));
}

}  // namespace
}  // namespace qv
