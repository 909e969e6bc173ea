// The update check's rules: the monthly reminder, the description file and finishing an
// update from the setup's log and stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/UpdateCheck.h"
#include "TestSupport/TempDir.h"

namespace qv {
namespace {

// Checks the update rules from pure decisions to real file copies: when a reminder is due, what a
// description file yields, how the update log splits into groups, and which files an install
// brings over. Parser tests pass text straight in and compare the resulting fields. Install tests
// build a small folder tree in a temporary directory, write stamps and a log, run the install and
// look at what arrived. Stamps link the last two parts: a stamp is a double, held as raw bytes in
// a stamp file and as hex in the log, and only groups newer than the user's stamp are installed.
std::string DateText(int year, int month, int day) {
  return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

TUpdateDescription Read(const std::string& text, const std::string& own = "3.2.9.0") {
  return ReadUpdateDescription(text, own, &DateText);
}

TEST(UpdateCheckRules, TheReminderIsDueAfterThirtyDaysWithAHostAndADownloader) {
  struct TCase {
    bool Remind;
    // Day numbers. In the last row they lie 4,294,967,295 apart, more than an int32_t holds, so
    // the check must not subtract them in 32 bits.
    int32_t Last, Today;
    bool Host, Downloader, Due;
  };
  const TCase cases[] = {
      {true, 1000, 1031, true, true, true},   // 31 days
      {true, 1000, 1030, true, true, true},   // exactly 30
      {true, 1000, 1029, true, true, false},
      {false, 1000, 1031, true, true, false},  // reminder off
      {true, 1000, 1031, false, true, false},  // no update host set
      {true, 1000, 1031, true, false, false},  // no downloader
      {true, INT32_MIN, INT32_MAX, true, true, true},  // a damaged day number
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsUpdateCheckDue(c.Remind, c.Last, c.Today, c.Host, c.Downloader), c.Due) << c.Last << " " << c.Today;
}

TEST(UpdateCheckRules, NewerReleasesAreListedNewestFirst) {
  // The sections run from oldest to newest, the reverse of the expected listing, and the first is
  // older than the running version.
  const TUpdateDescription d = Read(
      "[General]\r\nUpdate_Count=3\r\nUpdate_URL=/download/setup.exe\r\n\r\n"
      "[Update_1]\r\nVersion=3.2.8.0\r\nRelease_Date=20240101\r\nDetails=old\r\n\r\n"
      "[Update_2]\r\nVersion=3.3.0.0\r\nRelease_Date=20250301\r\nDetails=First||Second\r\n\r\n"
      "[Update_3]\r\nVersion=3.3.1.0\r\nRelease_Date=20250415\r\nDetails=Fixes");
  ASSERT_TRUE(d.Read);
  EXPECT_EQ(d.NewestVersion, "3.3.1.0");
  EXPECT_EQ(d.UpdateUrl, "/download/setup.exe");
  EXPECT_EQ(d.Changes,
            "Version 3.3.1.0 (released on 15/4/2025)\r\n-------\r\nFixes\r\n\r\n"
            "Version 3.3.0.0 (released on 1/3/2025)\r\n-------\r\nFirst\r\nSecond\r\n\r\n");
  EXPECT_FALSE(d.BadDate);
}

TEST(UpdateCheckRules, TheBetaAndTheLatestVersion) {
  struct TCase {
    const char* Text;
    const char* Beta;
    const char* BetaUrl;
  };
  const TCase cases[] = {
      {"[General]\r\nUpdate_Count=1\r\nBeta_Version=3.2.9.1\r\nBeta_URL=https://beta.test/p\r\n\r\n"
       "[Update_1]\r\nVersion=3.2.9.0\r\nRelease_Date=20240101",
       "3.2.9.1", "https://beta.test/p"},
      {"[General]\r\nUpdate_Count=1\r\n\r\n[Update_1]\r\nRelease_Date=20240101", "", ""},  // own version
      // Damaged values are dropped, never passed on.
      {"[General]\r\nBeta_Version=3.2.9.1; rm\r\nBeta_URL=javascript:alert(1)\r\nUpdate_URL=https://x.test/s", "", ""},
  };
  for (const TCase& c : cases) {
    const TUpdateDescription d = Read(c.Text);
    EXPECT_TRUE(d.Read);
    // No row offers a release: the first lists the running version itself, the second gives no
    // version and so counts as the running one, and the third has no sections.
    EXPECT_EQ(d.NewestVersion, "") << c.Text;
    EXPECT_EQ(d.BetaVersion, c.Beta) << c.Text;
    EXPECT_EQ(d.BetaUrl, c.BetaUrl) << c.Text;
    // The update address must be a path on the update host, so the full https address in the third
    // row is dropped, while the beta address in the first row may name a host.
    EXPECT_EQ(d.UpdateUrl, "") << c.Text;
  }
}

TEST(UpdateCheckRules, DamagedDescriptionsFailCleanly) {
  // A release date that is not a date ends the check.
  TUpdateDescription d = Read("[General]\r\nUpdate_Count=1\r\n\r\n[Update_1]\r\nVersion=9.0\r\nRelease_Date=20251332");
  // 20251332 would be month 13, day 32. Although 9.0 is newer than the running version, the bad
  // date keeps it from being offered.
  EXPECT_TRUE(d.BadDate);
  EXPECT_EQ(d.NewestVersion, "");
  // Too large: not read at all.
  EXPECT_FALSE(Read(std::string(kMaxUpdateDescriptionBytes + 1, 'x')).Read);
  // A count far beyond the sections, versions that are not versions, paths that leave the host.
  d = Read("[General]\r\nUpdate_Count=2000000000\r\nUpdate_URL=//other.test/x\r\n\r\n"
           "[Update_1]\r\nVersion=4.0.0.0.0\r\nRelease_Date=20250101\r\n\r\n"
           "[Update_2]\r\nVersion=4.1\r\nRelease_Date=20250101\r\nDetails=" + std::string(40000, 'd'));
  EXPECT_TRUE(d.Read);
  // The five-part 4.0.0.0.0 is passed over and the two-part 4.1 accepted; the huge count must not
  // stop the two real sections from being read.
  EXPECT_EQ(d.NewestVersion, "4.1");
  // //other.test/x starts with a slash but names another host, so it is no plain path.
  EXPECT_EQ(d.UpdateUrl, "");
  // The 40,000 characters of details are cut to the limit; the extra 100 leaves room for the
  // heading with version and date.
  EXPECT_LT(d.Changes.size(), kMaxUpdateDetailsBytes + 100);
  // The explicit length keeps the leading zero bytes, at which a plain C string would end as
  // empty. 16 bytes reach just past the equals sign.
  EXPECT_TRUE(Read(std::string("\0\0[General]\r\n\xff\xfe=\r\n", 16)).Read);
  // Out of order (found by fuzzing): a later section without a version, or with an older one,
  // is never the version offered.
  for (const char* later : {"Details=no version", "Version=3.2.8.0\r\nRelease_Date=20240101", "Version=3.3.0.1\r\nRelease_Date=20250401"}) {
    d = Read(std::string("[General]\r\nUpdate_Count=3\r\n\r\n[Update_1]\r\nVersion=3.3.1.0\r\nRelease_Date=20250301\r\n\r\n"
                         "[Update_2]\r\n") + later + "\r\n\r\n[Update_3]\r\nVersion=3.2.9.0\r\nRelease_Date=20250101");
    EXPECT_EQ(d.NewestVersion, "3.3.1.0") << later;
    EXPECT_FALSE(d.BadDate) << later;
  }
  // Refused in turn: a .. step, a backslash, a space, a scheme instead of a leading slash, and an
  // empty path.
  for (const char* path : {"/a/../b", "a\\b", "/a b", "x://y", ""}) EXPECT_FALSE(IsPlainUrlPath(path)) << path;
  for (const char* v : {"3", "3.2.9.0", "10.99.99.999"}) EXPECT_TRUE(IsVersionText(v)) << v;
  // One to four groups of digits are allowed, none of them empty, with no letter in front.
  for (const char* v : {"", ".3", "3.", "3..2", "1.2.3.4.5", "v3"}) EXPECT_FALSE(IsVersionText(v)) << v;
  EXPECT_EQ(ReleaseNotesPath("3.2.9.0"), "/en/news/release_notes.php?v=3.2.9.0");
}

// ---- The update log and finishing an update ----------------------------------------------

std::string StampHex(double stamp) {
  // Takes the double's bytes in memory order, each as two digits with the high half first. On a
  // little-endian machine 1.0 becomes *000000000000F03F.
  uint8_t bytes[8];
  std::memcpy(bytes, &stamp, 8);
  static const char* kHex = "0123456789ABCDEF";
  std::string s = "*";
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

// The same eight bytes unencoded, as a stamp file holds them. The length is given because a
// double's bytes often include zeros.
std::string StampBytes(double stamp) { return std::string(reinterpret_cast<const char*>(&stamp), 8); }

TEST(UpdateLog, GroupsPathsAndMarks) {
  // Mixes line endings and adds a blank line on purpose. The path ahead of the first stamp belongs
  // to no group, and the unreadable stamp ends the group before it, so /p/skipped lands in
  // neither.
  const std::string log = "/before/group\r\n" + StampHex(45000.5) + "\r\n/p/a.txt\r\n\r\n/p/b.txt/!\n" +
                          "*ZZ00000000000000\n/p/skipped\n" + StampHex(46000) + "\n/p/c\n";
  const std::vector<TUpdateLogGroup> groups = ParseUpdateLog(log);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Stamp, 45000.5);
  ASSERT_EQ(groups[0].Files.size(), 2u);
  EXPECT_EQ(groups[0].Files[0].Path, "/p/a.txt");
  EXPECT_FALSE(groups[0].Files[0].KeepExisting);
  EXPECT_EQ(groups[0].Files[1].Path, "/p/b.txt");
  // The trailing /! is removed from the path and becomes this flag.
  EXPECT_TRUE(groups[0].Files[1].KeepExisting);
  ASSERT_EQ(groups[1].Files.size(), 1u);
  EXPECT_EQ(groups[1].Files[0].Path, "/p/c");
  // A stamp that is not a number opens no group.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so such a group could not be placed before or after a user's
  // stamp.
  EXPECT_TRUE(ParseUpdateLog(StampHex(nan) + "\n/p/x\n").empty());
  // The lines read are capped.
  std::string many = StampHex(1) + "\n";
  for (size_t i = 0; i < kMaxUpdateLogLines + 10; ++i) many += "/x\n";
  ASSERT_EQ(ParseUpdateLog(many).size(), 1u);
  // Strictly fewer files than the cap, since the stamp line is itself one of the lines read.
  EXPECT_LT(ParseUpdateLog(many)[0].Files.size(), kMaxUpdateLogLines);
}

class InstallUpdatedFilesTest : public ::testing::Test {
 protected:
  InstallUpdatedFilesTest() {
    for (const char* f : {"shared", "hidden", "public", "user", "docs"}) ::mkdir(dir_.Path(f).c_str(), 0700);
    // The order must follow the members of TUpdateFolders, and each path ends in a slash.
    folders_ = {dir_.Path("shared/"), dir_.Path("hidden/"), dir_.Path("public/"), dir_.Path("user/"), dir_.Path("docs/")};
  }
  void Put(const std::string& name, const std::string& bytes) { test::WriteFile(dir_.Path(name), bytes); }
  // A file that does not exist reads as the text <missing>, which the tests compare with to show
  // that nothing was copied.
  std::string Get(const std::string& name) { return test::ReadFile(dir_.Path(name)); }
  test::TTestDir dir_;
  TUpdateFolders folders_;
};

TEST_F(InstallUpdatedFilesTest, NewerGroupsCopyPublicFilesOnly) {
  // With 300 here against the user's 200 an install is due. Groups are then measured against 200,
  // so the one stamped 250 is taken and the one stamped 150 is not.
  Put("hidden/install_stamp", StampBytes(300));
  Put("hidden/extra.dat", "hidden data");
  Put("user/install_stamp", StampBytes(200));
  ::mkdir(dir_.Path("public/Templates").c_str(), 0700);
  Put("public/Templates/new.qvt", "new template");
  Put("public/Templates/keep.qvt", "setup's copy");
  Put("public/old.txt", "old group");
  Put("docs/existing.txt", "user's own");  // the "!" target
  ::mkdir(dir_.Path("docs/Templates").c_str(), 0700);
  Put("docs/Templates/keep.qvt", "user's template");
  Put("public/existing.txt", "setup's");
  // The file really exists, so its absence from docs later comes from the refusal and not from a
  // missing source.
  Put("outside.txt", "secret");
  ::symlink(dir_.Path("outside.txt").c_str(), dir_.Path("public/link.txt").c_str());
  ::mkdir(dir_.Path("elsewhere").c_str(), 0700);
  // Templates/../escape.txt would resolve to this file inside the public folder, yet the entry is
  // refused for its .. step alone.
  Put("public/escape.txt", "through a link");
  ::symlink(dir_.Path("elsewhere").c_str(), dir_.Path("docs/Linked").c_str());
  ::mkdir(dir_.Path("public/Linked").c_str(), 0700);
  // An ordinary source file: the obstacle is on the target side, where docs/Linked leads to
  // elsewhere.
  Put("public/Linked/x.txt", "x");
  const std::string pub = dir_.Path("public");
  // Entries are full paths; the part below the public folder is what gets rebuilt below docs.
  Put("shared/Update.log",
      StampHex(150) + "\n" + pub + "/old.txt\n" +                   // not newer than the user's stamp
      StampHex(250) + "\n" + pub + "/Templates/new.qvt\n" +       // copied
      pub + "/Templates/keep.qvt/!\n" +                              // kept: the user has one
      pub + "/existing.txt/!\n" +                                    // kept
      dir_.Path("outside.txt") + "\n" +                              // outside the public folder
      pub + "/link.txt\n" +                                          // a link
      pub + "/Templates/../escape.txt\n" +                           // leaves through ".."
      pub + "/Linked/x.txt\n");                                      // the target folder is a link
  // Only new.qvt counts. The files brought over from the hidden folder, checked further down, are
  // not part of the result.
  EXPECT_EQ(InstallUpdatedFiles(folders_), 1);
  EXPECT_EQ(Get("docs/Templates/new.qvt"), "new template");
  EXPECT_EQ(Get("docs/Templates/keep.qvt"), "user's template");
  EXPECT_EQ(Get("docs/existing.txt"), "user's own");
  EXPECT_EQ(Get("docs/old.txt"), "<missing>");
  EXPECT_EQ(Get("docs/link.txt"), "<missing>");
  EXPECT_EQ(Get("docs/outside.txt"), "<missing>");
  EXPECT_EQ(Get("docs/escape.txt"), "<missing>");
  // Looks where the link leads, since a copy written through docs/Linked would end up here.
  EXPECT_EQ(Get("elsewhere/x.txt"), "<missing>");
  // The hidden folder came over with its stamp: a second start copies nothing.
  EXPECT_EQ(Get("user/extra.dat"), "hidden data");
  // The user's stamp is now 300, equal to the hidden one, which is what stops the next run.
  EXPECT_EQ(Get("user/install_stamp"), StampBytes(300));
  ::unlink(dir_.Path("docs/Templates/new.qvt").c_str());
  // The copied template was deleted first, so a repeated install would show up as the file
  // returning.
  EXPECT_EQ(InstallUpdatedFiles(folders_), 0);
  EXPECT_EQ(Get("docs/Templates/new.qvt"), "<missing>");
}

TEST_F(InstallUpdatedFilesTest, NothingHappensUnlessTheSharedStampIsNewer) {
  struct TCase {
    std::string Shared, User;
  };
  const TCase cases[] = {
      {"", ""},                                 // no stamps
      {StampBytes(100), StampBytes(100)},       // the same
      {StampBytes(100), StampBytes(200)},       // older
      {"short", ""},                            // damaged: counts 0
  };
  for (const TCase& c : cases) {
    // An empty string means no stamp file at all. Each round removes both files at its end so that
    // no stamp carries over to the next row.
    if (!c.Shared.empty()) Put("hidden/install_stamp", c.Shared);
    if (!c.User.empty()) Put("user/install_stamp", c.User);
    Put("public/a.txt", "a");
    // The group's stamp of 1000 is newer than any user stamp in the table, so only the comparison
    // of the two stamp files can hold the copy back.
    Put("shared/Update.log", StampHex(1000) + "\n" + dir_.Path("public") + "/a.txt\n");
    EXPECT_EQ(InstallUpdatedFiles(folders_), 0);
    EXPECT_EQ(Get("docs/a.txt"), "<missing>");
    ::unlink(dir_.Path("hidden/install_stamp").c_str());
    ::unlink(dir_.Path("user/install_stamp").c_str());
  }
  // A missing stamp reads as 0, so with both files absent the two are equal and nothing is due.
  EXPECT_EQ(ReadInstallStamp(dir_.Path("none")), 0);
}

}  // namespace
}  // namespace qv
