#include "platform/desktop/MimeDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/MimeApps.h"

namespace qv::desktop {
namespace {

const char kGlobs2[] =
    "# made by hand\n"
    "50:application/rtf:*.rtf\n"
    "50:application/vnd.openxmlformats-officedocument.wordprocessingml.document:*.docx\n"
    "50:text/x-makefile:Makefile:cs\n"
    "50:text/x-makefile:*.mk\n"
    "60:application/x-compressed-tar:*.tar.gz\n"
    "50:application/gzip:*.gz\n"
    "50:application/x-bzip-tar:*.tar.bz2\n"
    "50:application/x-bzip:*.bz2\n"
    "10:text/x-readme:readme*\n"
    "50:text/plain:*.txt\n"
    "50:text/x-csrc:*.c:cs\n"
    "50:text/x-c++src:*.C:cs\n"
    "50:text/x-log:*.log\n"
    "50:text/x-changelog:changelog.log\n"
    "damaged line\n"
    "500:a/b:*.zz\n";
const char kIcons[] = "application/rtf:x-office-document\n";
const char kGenericIcons[] = "application/rtf:office-generic\ntext/x-makefile:text-x-script\nbad line\n";

TEST(MimeDatabase, TypeOfFileName) {
  const TMimeDatabase db(kGlobs2, kIcons, kGenericIcons);
  const struct {
    const char* Name;
    const char* Type;
  } cases[] = {
      {"/home/u/report.RTF", "application/rtf"},  // globs without "cs" ignore case
      {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"noext", ""},
      {"", ""},
      {"folder.rtf/", ""},
      {"x.tar.gz", "application/x-compressed-tar"},  // the higher weight
      {"x.tar.bz2", "application/x-bzip-tar"},       // equal weights: the longer glob
      {"Makefile", "text/x-makefile"},               // a file named as a literal glob
      {"makefile", ""},                              // ... which keeps its case
      {"ChangeLog.log", "text/x-changelog"},         // a literal before a pattern of its weight
      {"README.txt", "text/plain"},                  // weight 50 over 10
      {"README", "text/x-readme"},
      {"a.c", "text/x-csrc"},
      {"a.C", "text/x-c++src"},
      {"*.rtf", "application/rtf"},
      {"a.zz", ""},  // the line with a weight over 100 was skipped
  };
  for (const auto& c : cases) EXPECT_EQ(db.TypeOfFileName(c.Name), c.Type) << c.Name;
}

TEST(MimeDatabase, IconNamesOfAType) {
  const TMimeDatabase db(kGlobs2, kIcons, kGenericIcons);
  EXPECT_EQ(db.IconNames("application/rtf"),
            (std::vector<std::string>{"x-office-document", "application-rtf", "office-generic"}));
  EXPECT_EQ(db.IconNames("text/x-makefile"), (std::vector<std::string>{"text-x-makefile", "text-x-script"}));
  EXPECT_EQ(db.IconNames("image/png"), (std::vector<std::string>{"image-png", "image-x-generic"}));
  EXPECT_TRUE(db.IconNames("notatype").empty());
  EXPECT_TRUE(db.IconNames("").empty());
}

TEST(MimeDatabase, EarlierFoldersHideLaterOnesAndMissingFilesGiveNothing) {
  const TMimeDatabase none(std::vector<std::string>{"/nonexistent/mime"});
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.TypeOfFileName("a.rtf"), "");
}

TEST(MimeApps, ChangesOneLineAndKeepsTheRest) {
  const std::string text =
      "# mine\n[Added Associations]\napplication/rtf=other.desktop;\n\n"
      "[Default Applications]\ntext/html=firefox.desktop\napplication/rtf = libre.desktop;abi.desktop;\n"
      "\n[Removed Associations]\nimage/png=gimp.desktop;\n";
  EXPECT_EQ(MimeAppsDefault(text, "application/rtf"), "libre.desktop");
  EXPECT_EQ(MimeAppsDefaultValue(text, "application/rtf"), "libre.desktop;abi.desktop;");
  EXPECT_EQ(MimeAppsDefault(text, "image/png"), "");  // not in the default group
  const std::string set = WithMimeAppsDefault(text, "application/rtf", "quorvane.desktop;");
  EXPECT_EQ(set,
            "# mine\n[Added Associations]\napplication/rtf=other.desktop;\n\n"
            "[Default Applications]\ntext/html=firefox.desktop\napplication/rtf=quorvane.desktop;\n"
            "\n[Removed Associations]\nimage/png=gimp.desktop;\n");
  const std::string added = WithMimeAppsDefault(set, "text/plain", "quorvane.desktop;");
  EXPECT_EQ(added,
            "# mine\n[Added Associations]\napplication/rtf=other.desktop;\n\n"
            "[Default Applications]\ntext/html=firefox.desktop\napplication/rtf=quorvane.desktop;\n"
            "text/plain=quorvane.desktop;\n\n[Removed Associations]\nimage/png=gimp.desktop;\n");
  EXPECT_EQ(WithMimeAppsDefault(WithMimeAppsDefault(added, "text/plain", ""), "application/rtf",
                                "libre.desktop;abi.desktop;"),
            "# mine\n[Added Associations]\napplication/rtf=other.desktop;\n\n"
            "[Default Applications]\ntext/html=firefox.desktop\napplication/rtf=libre.desktop;abi.desktop;\n"
            "\n[Removed Associations]\nimage/png=gimp.desktop;\n");
}

TEST(MimeApps, MakesTheGroupWhenMissing) {
  EXPECT_EQ(WithMimeAppsDefault("", "application/rtf", "q.desktop;"), "[Default Applications]\napplication/rtf=q.desktop;\n");
  EXPECT_EQ(WithMimeAppsDefault("[Added Associations]\nx/y=a;", "application/rtf", "q.desktop;"),
            "[Added Associations]\nx/y=a;\n\n[Default Applications]\napplication/rtf=q.desktop;\n");
  EXPECT_EQ(WithMimeAppsDefault("[Added Associations]\nx/y=a;\n", "application/rtf", ""),
            "[Added Associations]\nx/y=a;\n");
}

}  // namespace
}  // namespace qv::desktop
