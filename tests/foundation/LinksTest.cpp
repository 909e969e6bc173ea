// Addresses, relative references, Internet shortcuts and following links.
#include "foundation/Links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/ShellRecorder.h"
#include "TestSupport/TempDir.h"
#include "foundation/Options.h"
#include "foundation/ShellLinks.h"
#include "foundation/Urls.h"
#include "platform/shell/Shell.h"

namespace qv {
namespace {

using test::TRecordingShell;

TEST(Urls, AddHttpPrefix) {
  EXPECT_EQ(AddHttpPrefix("www.example.com"), "www.example.com");
  EXPECT_EQ(AddHttpPrefix("WWW.example.com"), "WWW.example.com");
  EXPECT_EQ(AddHttpPrefix("ftp://x.org"), "ftp://x.org");
  EXPECT_EQ(AddHttpPrefix("example.com"), "http://example.com");
}

TEST(Urls, ParseUrlSplitsInOrder) {
  TURLComponents c;
  // The fragment is cut off at "#" before the query is looked for, which is why its "?" stays in
  // it. Outer spaces go, the scheme becomes lower case, and the third slash is skipped, so "h" is
  // still the host.
  ParseUrl("  HTTP:///h/a/b.htm;p?q=1#f?g  ", c);
  EXPECT_EQ(c.Scheme, "http");
  EXPECT_EQ(c.Host, "h");
  EXPECT_EQ(c.Path, "a/b.htm");
  EXPECT_TRUE(c.Absolute);
  EXPECT_EQ(c.Parameters, "p");
  EXPECT_EQ(c.Query, "q=1");
  EXPECT_EQ(c.Fragment, "f?g");

  // A drive letter is split off like a scheme, with its case and the backslashes kept. It does not
  // count as a file address.
  ParseUrl("C:\\x\\y", c);
  EXPECT_EQ(c.Scheme, "C");
  EXPECT_EQ(c.Path, "\\x\\y");
  EXPECT_FALSE(c.FileScheme);

  // In a file address backslashes become slashes before the host is split off. The same c is used
  // throughout, so each call must also clear what the last one left.
  ParseUrl("file://srv\\share\\f.doc", c);
  EXPECT_TRUE(c.FileScheme);
  EXPECT_EQ(c.Host, "srv");
  EXPECT_EQ(c.Path, "share/f.doc");

  // Local files: three slashes leave the host empty.
  struct FileCase {
    const char* text;
    const char* host;
    const char* path;
    bool absolute;
  };
  for (const FileCase& f : {FileCase{"file:///docs/a.png", "", "docs/a.png", true},
                            FileCase{"FILE:///C:/docs//a.png", "", "C:/docs//a.png", true},
                            FileCase{"file://srv/docs/a.png", "srv", "docs/a.png", true}}) {
    ParseUrl(f.text, c);
    EXPECT_TRUE(c.FileScheme) << f.text;
    EXPECT_EQ(c.Host, f.host) << f.text;
    EXPECT_EQ(c.Path, f.path) << f.text;
    EXPECT_EQ(c.Absolute, f.absolute) << f.text;
  }

  // Without "//" there is no host, and the rest is the path.
  ParseUrl("news:comp.lang", c);
  EXPECT_EQ(c.Scheme, "news");
  EXPECT_EQ(c.Path, "comp.lang");
  EXPECT_EQ(c.Host, "");
}

TEST(Urls, ResolveRelativeAgreesWithReference) {
  // Expected results from a reference resolver of relative addresses.
  const std::string base = "http://h/a/b/p.htm;par?q=1#frag";
  const struct {
    const char* Reference;
    const char* Expected;
  } kCases[] = {
      {"../new/f.htm", "http://h/a/new/f.htm"}, {"g", "http://h/a/b/g"},
      {"./g", "http://h/a/b/g"},                {"g/", "http://h/a/b/g/"},
      {"/g", "http://h/g"},                     {"//x/g", "http://x/g"},
      {"?y", "http://h/a/b/p.htm;par?y"},       {"g?y", "http://h/a/b/g?y"},
      {"#s", "http://h/a/b/p.htm;par?q=1#s"},   {"g#s", "http://h/a/b/g#s"},
      {"g;x", "http://h/a/b/g;x"},              {"..", "http://h/a/"},
      {"../", "http://h/a/"},                   {"../g", "http://h/a/g"},
      {"./", "http://h/a/b/"},                  {".", "http://h/a/b/"},
      {"https://o/z", "https://o/z"},
  };
  for (const auto& c : kCases) {
    TURLComponents out;
    // The last part of the base path is dropped before joining: "../new/f.htm" starts from a/b/,
    // goes up to a/ and gives a/new/f.htm. A reference of just "?y" keeps the path and parameters,
    // and "#s" keeps the query too.
    EXPECT_EQ(ResolveRelativeUrl(base, c.Reference, out), c.Expected) << c.Reference;
  }
  TURLComponents out;
  EXPECT_EQ(ResolveRelativeUrl("http://h/a/b/p.htm", "../new/f.htm", out), "http://h/a/new/f.htm");
  EXPECT_EQ(out.Host, "h");
  EXPECT_EQ(out.Path, "a/new/f.htm");
  // With one side empty the other is returned, trimmed.
  EXPECT_EQ(ResolveRelativeUrl("", " g ", out), "g");
  EXPECT_EQ(ResolveRelativeUrl(" http://h/x ", "", out), "http://h/x");
  // Steps above the root are dropped instead of being kept in the path.
  EXPECT_EQ(ResolveRelativeUrl("http://h/a", "../../../g", out), "http://h/g");
  EXPECT_EQ(ResolveRelativeUrl("http://h/a/b", "..", out), "http://h/");
}

TEST(Urls, InternetShortcutUrl) {
  // The key is matched with its case, so "url=x" is passed over, and the first "URL=" line wins.
  EXPECT_EQ(InternetShortcutUrl("", "[InternetShortcut]\r\nurl=x\r\nURL=http://a/b\r\nURL=c"),
            "http://a/b");
  // Text without an address line is returned as it is, whereas a file without one, or no file at
  // all, gives an empty result.
  EXPECT_EQ(InternetShortcutUrl("", "no address here"), "no address here");
  test::TTestDir dir;
  const std::string file = dir.Path("a.url");
  test::WriteFile(file, "[InternetShortcut]\nURL=https://e.org/p\n");
  EXPECT_EQ(InternetShortcutUrl(file, ""), "https://e.org/p");
  test::WriteFile(file, "[InternetShortcut]\nurl=https://e.org/p");
  EXPECT_EQ(InternetShortcutUrl(file, ""), "");
  EXPECT_EQ(InternetShortcutUrl(dir.Path("none.url"), ""), "");
}

// A named pipe (or a link to one) called like a shortcut would block a reader that waits for
// a writer: both readers give up at once. Run in a child with a time limit.
TEST(Urls, ShortcutFilesThatAreNoRegularFilesAreNotWaitedFor) {
  test::TTestDir dir;
  const std::string pipe = dir.Path("x.lnk");
  const std::string url = dir.Path("y.url");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(pipe.c_str(), dir.Path("z.lnk").c_str()), 0);
  const test::TChildResult child = test::RunInChild(
      [&] {
        // Each check has its own bit, so the child's exit code tells which ones failed.
        // ShortcutTarget answers with the path it was given when it cannot read a target;
        // /dev/zero would otherwise supply data without end.
        int failures = 0;
        if (ShortcutTarget(pipe) != pipe) failures |= 1;
        if (ShortcutTarget(dir.Path("z.lnk")) != dir.Path("z.lnk")) failures |= 2;
        if (ShortcutTarget("/dev/zero") != "/dev/zero") failures |= 4;
        if (!InternetShortcutUrl(url, "").empty()) failures |= 8;
        if (!InternetShortcutUrl("/dev/zero", "").empty()) failures |= 16;
        if (!InternetShortcutUrl(dir.Path(""), "").empty()) failures |= 32;  // a folder
        return failures;
      },
      10);
  EXPECT_TRUE(child.Passed()) << child.Describe();
}

TEST(Links, ExtensionTables) {
  EXPECT_EQ(PictureTypeOfFile("a.JPEG"), 3);
  EXPECT_EQ(PictureTypeOfFile("/x/a.tga"), 9);
  EXPECT_EQ(PictureTypeOfFile("a.doc"), kNoPictureType);
  // A name without a dot has no extension, even if it reads like one.
  EXPECT_EQ(PictureTypeOfFile("png"), kNoPictureType);
  EXPECT_TRUE(IsWebOrMediaLink("song.MP3"));
  EXPECT_TRUE(IsWebOrMediaLink("p.shtml"));
  EXPECT_FALSE(IsWebOrMediaLink("a.exe"));
}

// Stands in for the program's documents while it exists and restores the previous dispatcher at
// its end. It claims just the one document named in OpenDoc, and records what it is asked to
// activate or open.
class TFakeDispatcher : public ILinkDispatcher {
 public:
  TFakeDispatcher() : previous_(SetLinkDispatcher(this)) {}
  ~TFakeDispatcher() override { SetLinkDispatcher(previous_); }
  bool ActivateDocument(const std::string& fileName) override {
    Asked.push_back(fileName);
    return fileName == OpenDoc;
  }
  // The size check comes first so that the position cannot wrap below zero; it also rules out a
  // bare ".doc".
  bool HasDocumentExtension(const std::string& fileName) const override {
    return fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".doc") == 0;
  }
  void OpenByName(const std::string& fileName) override { OpenedInPlace.push_back(fileName); }
  std::string OpenDoc;
  std::vector<std::string> Asked, OpenedInPlace;

 private:
  ILinkDispatcher* previous_;
};

TEST(FollowLink, AddressesOpenWithoutAskingOnlyForWebAndMail) {
  const struct {
    const char* Target;
    const char* Opened;
    bool Asks;
  } kCases[] = {
      {"  http://example.com/a  ", "http://example.com/a", false},
      {"HTTPS://example.com", "HTTPS://example.com", false},
      {"www.example.com", "http://www.example.com", false},
      {"x.com", "http://x.com", false},
      {"a@b.com", "MAILTO:a@b.com", false},
      {"mailto:a@b.com", "mailto:a@b.com", false},
      {"http://user@h.com/", "http://user@h.com/", false},  // "@" with "//" is a web address
      {"ftp://files.example.org", "ftp://files.example.org", true},
      {"file:///etc/passwd.de", "file:///etc/passwd.de", true},
      {"telnet:h.example.com", "telnet:h.example.com", true},
  };
  for (const auto& c : kCases) {
    TRecordingShell shell;
    test::TMessageRecorder recorder;
    // An answer is queued just for the targets that should raise the question, and the count of
    // calls below confirms that the others asked nothing.
    if (c.Asks) recorder.Answer(mrYes);
    FollowLink(c.Target);
    ASSERT_EQ(shell.Opened.size(), 1u) << c.Target;
    EXPECT_EQ(shell.Opened[0], c.Opened);
    ASSERT_EQ(recorder.Calls.size(), c.Asks ? 1u : 0u) << c.Target;
    if (c.Asks) {
      EXPECT_EQ(recorder.Calls[0].Number, 15);
      // The question shows the address in its final form, as it will be opened.
      EXPECT_NE(recorder.Calls[0].Text.find(c.Opened), std::string::npos);
    }
  }
  TRecordingShell shell;
  test::TMessageRecorder recorder;
  // Answering no must keep the shell from being called at all.
  recorder.Answer(mrNo);
  FollowLink("ftp://files.example.org");
  EXPECT_TRUE(shell.Opened.empty());
}

TEST(FollowLink, LaunchFailures) {
  std::vector<std::string> clipboard;
  // The hook catches the text instead of touching the real clipboard.
  SetPlaceTextOnClipboardHook([&](const std::string& t) { clipboard.push_back(t); });
  {
    TRecordingShell shell;
    shell.Result = shell::kOpenFailed;
    test::TMessageRecorder recorder;
    recorder.Answer(mrOk);
    FollowLink("www.example.com");
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Text,
              "Error launching Web browser.\rYou might wish to visit this URL manually:\r\r"
              "http://www.example.com\r\rQuorvane has placed this URL onto the clipboard.");
    EXPECT_EQ(clipboard, std::vector<std::string>{"http://www.example.com"});
  }
  {
    // "Not found" from the browser's opener is not reported.
    TRecordingShell shell;
    shell.Result = shell::kOpenNotFound;
    test::TMessageRecorder recorder;
    FollowLink("http://example.com");
  }
  {
    TRecordingShell shell;
    // For mail, unlike for the browser, "not found" is reported too.
    shell.Result = shell::kOpenNotFound;
    test::TMessageRecorder recorder;
    recorder.Answer(mrOk);
    FollowLink("a@b.com");
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Text, "Error launching mail client.");
  }
  {
    TRecordingShell shell;
    shell.Result = shell::kOpenFailed;
    test::TMessageRecorder recorder;
    // The first answer is for the question before opening, the second for the error message, so
    // the error is Calls[1].
    recorder.Answer(mrYes).Answer(mrOk);
    FollowLink("/tmp/old.xyz");
    ASSERT_EQ(recorder.Calls.size(), 2u);
    EXPECT_EQ(recorder.Calls[1].Text,
              "Unable to open \"/tmp/old.xyz\".\rHyperlink might be associated with an obsolete file.");
  }
  // The hook refers to the local vector and must be gone before that is.
  SetPlaceTextOnClipboardHook(nullptr);
}

TEST(FollowLink, AFolderThatNoFileManagerShowsIsReported) {
  struct Case {
    int32_t result;
    size_t messages;
  };
  // Unlike with web addresses, "not found" counts as a failure here, because nothing else would
  // tell the user that no folder window will appear.
  for (const Case c : {Case{shell::kOpenSucceeded, 0}, Case{shell::kOpenFailed, 1}, Case{shell::kOpenNotFound, 1}}) {
    SCOPED_TRACE(c.result);
    TRecordingShell shell;
    shell.Result = c.result;
    test::TMessageRecorder recorder;
    recorder.AnswerAlways(mrOk);
    ShowFolderInFileManager("/home/u/Backup/");
    EXPECT_EQ(shell.Opened, std::vector<std::string>{"/home/u/Backup/"});
    ASSERT_EQ(recorder.Calls.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(recorder.Calls[0].Text,
                "Unable to show the folder \"/home/u/Backup/\".\rNo file manager on this desktop opens folders.");
    }
  }
}

TEST(FollowLink, FilesAskFirstAndGoAsAbsolutePaths) {
  // The option belongs to the whole process, so it is restored at the end.
  const bool savedInPlace = Options().LoadSave.OpenHLinksInPlace;
  // "-rf.pdf" is there because a program given that bare name could take it for an option; as an
  // absolute path it starts with "/".
  for (const char* name : {"x.doc", "-rf.pdf", "pic.png", "page.htm"}) {
    Options().LoadSave.OpenHLinksInPlace = false;
    TRecordingShell shell;
    test::TMessageRecorder recorder;
    recorder.Answer(mrYes);
    FollowLink(name);
    ASSERT_EQ(recorder.Calls.size(), 1u) << name;
    EXPECT_EQ(recorder.Calls[0].Number, 15);
    ASSERT_EQ(shell.Opened.size(), 1u) << name;
    EXPECT_EQ(shell.Opened[0][0], '/') << shell.Opened[0];
    // Only the end of the path is compared, since the start depends on the folder the test runs
    // in.
    EXPECT_EQ(shell.Opened[0].substr(shell.Opened[0].size() - std::string(name).size()), name);
  }
  {
    // An open document is activated; with OpenHLinksInPlace documents and pictures open in
    // the program, without asking.
    TFakeDispatcher dispatcher;
    dispatcher.OpenDoc = "/d/open.doc";
    TRecordingShell shell;
    test::TMessageRecorder recorder;
    // The option is still off here: a document that is already open is activated either way, with
    // no question and no call to the shell.
    FollowLink("/d/open.doc");
    Options().LoadSave.OpenHLinksInPlace = true;
    FollowLink("/d/other.doc");
    // The picture is recognised by its extension in whatever case, the document above by the
    // dispatcher's HasDocumentExtension.
    FollowLink("/d/pic.GIF");
    EXPECT_EQ(dispatcher.OpenedInPlace, (std::vector<std::string>{"/d/other.doc", "/d/pic.GIF"}));
    EXPECT_TRUE(shell.Opened.empty());
    EXPECT_TRUE(recorder.Calls.empty());
  }
  Options().LoadSave.OpenHLinksInPlace = savedInPlace;
}

}  // namespace
}  // namespace qv
