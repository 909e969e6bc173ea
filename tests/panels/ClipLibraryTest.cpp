// The clip library's image of the folder tree: scanning, order, comparison of rescans and
// the search for clips by the start of their names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Options.h"
#include "panels/ClipLibrary.h"

namespace qv {
namespace {

class ClipLibraryTest : public ::testing::Test {
 public:
  std::string Lib() const { return (base_.empty() ? dir_.Path() : base_) + "/Clip Library"; }
  std::string At(const std::string& rel) const { return Lib() + "/" + rel; }
  void Folder(const std::string& rel) const { ASSERT_EQ(::mkdir(At(rel).c_str(), 0700), 0) << rel; }
  void File(const std::string& rel, int64_t seconds = 1700000000) const {
    FILE* f = std::fopen(At(rel).c_str(), "w");
    ASSERT_NE(f, nullptr) << rel;
    std::fclose(f);
    Touch(rel, seconds);
  }
  void Touch(const std::string& rel, int64_t seconds) const {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, At(rel).c_str(), times, 0), 0);
  }
  static std::vector<std::string> Names(const TClipLibFolder& folder) {
    std::vector<std::string> names;
    for (const auto& sub : folder.Folders) names.push_back(sub->Name);
    return names;
  }
  static std::vector<std::string> ClipNames(const TClipLibFolder& folder) {
    std::vector<std::string> names;
    for (const auto& clip : folder.Clips) names.push_back(clip.Name);
    return names;
  }
  std::unique_ptr<TClipLibFolder> ScanRoot() const {
    auto root = std::make_unique<TClipLibFolder>();
    root->Scan(Lib());
    return root;
  }

  test::TTestDir dir_;
  std::string base_;  // another folder for the library (empty: dir_)
};

TEST_F(ClipLibraryTest, MissingFolderIsCreatedWithImages) {
  auto root = ScanRoot();
  struct stat st{};
  EXPECT_EQ(::stat(At("Images").c_str(), &st), 0);
  EXPECT_EQ(root->Name, "Clip Library");
  EXPECT_EQ(root->Path, Lib() + "/");
  EXPECT_EQ(Names(*root), std::vector<std::string>{"Images"});
  EXPECT_EQ(root->Folders[0]->Path, Lib() + "/Images/");
  EXPECT_EQ(root->Folders[0]->Parent, root.get());
}

TEST_F(ClipLibraryTest, ImagesAndSymbolsComeLastAtTheTopOnly) {
  ScanRoot();
  for (const char* f : {"Zeta", "symbols", "Alpha", "Alpha/Symbols", "Alpha/images", "Alpha/beta"}) Folder(f);
  File("Alpha/b.rtf");
  File("Alpha/A.rtf");
  File("Alpha/c.png");
  auto root = ScanRoot();
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"Alpha", "Zeta", "Images", "symbols"}));
  EXPECT_EQ(Names(*root->Folders[0]), (std::vector<std::string>{"beta", "images", "Symbols"}));
  EXPECT_EQ(ClipNames(*root->Folders[0]), (std::vector<std::string>{"A.rtf", "b.rtf", "c.png"}));
}

TEST_F(ClipLibraryTest, HiddenEntriesAndLinkedFoldersNeverAppear) {
  ScanRoot();
  Folder(".hidden");
  File(".hidden/x.rtf");
  File(".secret.rtf");
  File("shown.rtf");
  Folder("Zeta");
  ASSERT_EQ(::symlink(At("Zeta").c_str(), At("Loop").c_str()), 0);      // a folder link
  ASSERT_EQ(::symlink(At("shown.rtf").c_str(), At("link.rtf").c_str()), 0);  // a file link
  ASSERT_EQ(::symlink(Lib().c_str(), At("Zeta/up").c_str()), 0);        // a loop
  auto root = ScanRoot();
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"Zeta", "Images"}));
  EXPECT_EQ(ClipNames(*root), (std::vector<std::string>{"link.rtf", "shown.rtf"}));
  EXPECT_TRUE(root->Folders[0]->Folders.empty());
}

TEST_F(ClipLibraryTest, DepthIsBounded) {
  ScanRoot();
  std::string rel = "d";
  for (int i = 0; i < kMaxClipFolderDepth + 3; ++i, rel += "/d") Folder(rel);
  auto root = ScanRoot();
  int depth = 0;
  for (const TClipLibFolder* f = root.get(); !f->Folders.empty(); f = f->Folders[0].get()) ++depth;
  EXPECT_EQ(depth, kMaxClipFolderDepth);
}

TEST_F(ClipLibraryTest, ComparisonOfRescans) {
  struct TCase {
    const char* what;
    std::function<void(ClipLibraryTest&)> change;
    int expected;
  };
  const std::vector<TCase> cases = {
      {"nothing", [](ClipLibraryTest&) {}, 0},
      {"a new clip", [](ClipLibraryTest& t) { t.File("Alpha/new.rtf"); }, 1},
      {"a touched clip", [](ClipLibraryTest& t) { t.Touch("Alpha/a.rtf", 1700000123); }, 1},
      {"a touched clip at the same time of another day",
       [](ClipLibraryTest& t) { t.Touch("Alpha/a.rtf", 1700000000 + 86400); }, 1},
      {"a case-only rename",
       [](ClipLibraryTest& t) { ASSERT_EQ(std::rename(t.At("Alpha/a.rtf").c_str(), t.At("Alpha/A.rtf").c_str()), 0); }, 1},
      {"a renamed folder",
       [](ClipLibraryTest& t) { ASSERT_EQ(std::rename(t.At("Alpha/Sub").c_str(), t.At("Alpha/Other").c_str()), 0); }, 2},
      {"an added folder with a clip beside it",
       [](ClipLibraryTest& t) {
         t.Folder("Alpha/Sub/Deep");
         t.File("Alpha/more.rtf");
       },
       2},
      {"a removed folder", [](ClipLibraryTest& t) { ASSERT_EQ(::rmdir(t.At("Zeta").c_str()), 0); }, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same tree in a folder of its own.
    test::TTestDir scratch;
    base_ = scratch.Path();
    ScanRoot();
    Folder("Alpha");
    Folder("Alpha/Sub");
    Folder("Zeta");
    File("Alpha/a.rtf");
    File("Alpha/Sub/s.png");
    auto old = ScanRoot();
    c.change(*this);
    auto fresh = ScanRoot();
    EXPECT_EQ(CompareClipTrees(*fresh, *old), c.expected);
    base_.clear();
  }
}

TEST_F(ClipLibraryTest, RefreshKeepsFolderObjectsUnlessTheStructureChanged) {
  ScanRoot();
  Folder("Alpha");
  File("Alpha/a.rtf");
  TClipLibrary library(Lib());
  EXPECT_EQ(library.Refresh(), 2);
  TClipLibFolder* root = library.Root();
  TClipLibFolder* alpha = root->Folders[0].get();
  EXPECT_EQ(library.Refresh(), 0);
  EXPECT_EQ(library.Root(), root);
  File("Alpha/b.rtf");
  EXPECT_EQ(library.Refresh(), 1);
  EXPECT_EQ(library.Root(), root);
  EXPECT_EQ(root->Folders[0].get(), alpha);
  EXPECT_EQ(ClipNames(*alpha), (std::vector<std::string>{"a.rtf", "b.rtf"}));
  Folder("Beta");
  EXPECT_EQ(library.Refresh(), 2);
  EXPECT_NE(library.Root(), root);
  EXPECT_EQ(Names(*library.Root()), (std::vector<std::string>{"Alpha", "Beta", "Images"}));
}

TEST_F(ClipLibraryTest, TopFolderRolesAndLookUp) {
  ScanRoot();
  for (const char* f : {"images", "images/Birds", "Symbols", "Misc", "Misc/Images", "Misc/Images/x"}) Folder(f);
  auto root = ScanRoot();
  const std::string base = Lib() + "/";
  auto find = [&](const std::string& rel) { return root->FindByPath(base + rel); };
  ASSERT_NE(find("IMAGES/birds/"), nullptr);
  EXPECT_EQ(find("IMAGES/birds/")->Name, "Birds");
  EXPECT_EQ(find(""), root.get());
  EXPECT_EQ(find("Nothing/"), nullptr);
  EXPECT_FALSE(IsImagesClipFolder(root.get()));
  EXPECT_TRUE(IsImagesClipFolder(find("images/")));
  EXPECT_TRUE(IsImagesClipFolder(find("images/Birds/")));
  EXPECT_FALSE(IsImagesClipFolder(find("Misc/Images/")));
  EXPECT_FALSE(IsImagesClipFolder(find("Misc/Images/x/")));
  EXPECT_TRUE(IsSymbolsClipFolder(find("Symbols/")));
  EXPECT_FALSE(IsSymbolsClipFolder(find("images/")));
}

TEST_F(ClipLibraryTest, MatchingClipsByMode) {
  ScanRoot();
  Folder("Symbols");
  Folder("Misc");
  File("Misc/Arrow.rtf");
  File("Misc/Bar.png");
  File("Symbols/arch.rtf");
  File("Images/Car.png");
  auto root = ScanRoot();
  const std::string base = Lib() + "/";
  auto paths = [&](const std::string& text, int mode, const std::string& current = std::string()) {
    std::vector<TClipMatch> list;
    CollectMatchingClips(*root, text, mode, current, list);
    std::vector<std::string> out;
    for (const TClipMatch& m : list) {
      out.push_back(m.Path.substr(base.size()));
      EXPECT_EQ(m.Path.rfind(m.Folder->Path, 0), 0u);
    }
    return out;
  };
  EXPECT_EQ(paths("ar", kMatchAllClips), (std::vector<std::string>{"Misc/Arrow.rtf", "Symbols/arch.rtf"}));
  EXPECT_EQ(paths("sym", kMatchFolders), std::vector<std::string>{"Symbols/"});
  EXPECT_EQ(paths("cl", kMatchFolders), std::vector<std::string>{""});
  EXPECT_EQ(paths("", kMatchCurrentFolderClips, base + "misc/"), (std::vector<std::string>{"Misc/Bar.png", "Misc/Arrow.rtf"}));
  EXPECT_EQ(paths("b", kMatchCurrentFolderClips, base + "Misc/"), std::vector<std::string>{"Misc/Bar.png"});
  EXPECT_TRUE(paths("zzz", kMatchAllClips).empty());
}

TEST_F(ClipLibraryTest, CurrentFolderFollowsTheRecentClipWithoutThePage) {
  const std::string saved = Options().ClipLib.RecentClip;
  Options().ClipLib.RecentClip = "/x/Clip Library/Misc/Arrow.rtf";
  EXPECT_EQ(CurrentClipFolder(), "/x/Clip Library/Misc/");
  struct TView : IClipLibraryView {
    std::string ShownFolder() const override { return "/shown/"; }
    void ClipChanged(const std::string&) override {}
  } view;
  IClipLibraryView* previous = SetClipLibraryView(&view);
  EXPECT_EQ(CurrentClipFolder(), "/shown/");
  SetClipLibraryView(previous);
  Options().ClipLib.RecentClip = saved;
}

}  // namespace
}  // namespace qv
