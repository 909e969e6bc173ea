/*
 * Hyperlinks are created, pasted, replaced, deactivated, checked and followed here, on small
 * documents built for each case. Edits go through document actions or direct service calls, and
 * the tests then read back the text, the field, the underline and the operation count. Following a
 * link reaches outside the document, so recorders stand in for the shell, the message boxes, the
 * sounds and the document dispatcher. A recorder installs itself in its constructor and puts its
 * predecessor back in its destructor, so it must be alive before the link is followed and must
 * leave scope in reverse order of creation.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "FieldFixture.h"
#include "document/content/ContentServices.h"
#include "document/editing/Paste.h"
#include "document/editing/TextInput.h"
#include "document/structure/CharFormats.h"
#include "foundation/EventSounds.h"
#include "foundation/Links.h"
#include "platform/shell/Shell.h"

namespace qv::test {
namespace {

// Records what the shell is asked to open.
class TRecordingShell : public shell::IShell {
 public:
  // SetShell hands back the shell it replaces. Keeping that pointer lets the destructor restore
  // it, so these objects may be nested but not destroyed out of order.
  TRecordingShell() : previous_(shell::SetShell(this)) {}
  ~TRecordingShell() override { shell::SetShell(previous_); }
  void Open(const std::string& target, shell::TOpenDone done) override {
    Opened.push_back(target);
    // Completion is reported at once, inside Open, and that is why PollResults has nothing to
    // deliver. The callback may be empty and is tested first.
    if (done) done(shell::kOpenSucceeded);
  }
  int32_t PollResults() override { return 0; }
  std::vector<std::string> Opened;

 private:
  shell::IShell* previous_;
};

// Answers every box with a scripted result and keeps the texts.
class TScriptedBoxes : public IMessageBoxView {
 public:
  TScriptedBoxes() : previous_(SetMessageBoxView(this)) {}
  ~TScriptedBoxes() override { SetMessageBoxView(previous_); }
  TMessageAnswer Show(const TMessageRequest& request) override {
    Texts.push_back(request.Text);
    Optional.push_back(request.OptionalIndex);
    // Answer is read at the moment of the call, so a test can change it between two calls on the
    // same object. Texts and Optional grow together: the same index in both describes one box.
    return {Answer, false, false};
  }
  int32_t Answer = mrNo;
  std::vector<std::string> Texts;
  std::vector<uint8_t> Optional;

 private:
  IMessageBoxView* previous_;
};

class TSoundRecorder : public IEventSounds {
 public:
  TSoundRecorder() : previous_(SetEventSounds(this)) {}
  ~TSoundRecorder() override { SetEventSounds(previous_); }
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;

 private:
  IEventSounds* previous_;
};

class HyperlinksTest : public FieldTest {
 protected:
  // Returns null when no hyperlink covers the position, which is how the tests check that a link
  // is gone.
  TField* LinkAt(int32_t par, int32_t offset) {
    return FindInnermostField(*doc_, DocPosAt(par, offset), nullptr, TFieldCodeSet(), kFieldHyperlink,
                              etField);
  }
  void EditLink(const std::u16string& instruction, const std::u16string& display) {
    doc_->PerformAction(kEditHyperlinkAction, TActionArgs(instruction, display));
  }
  // Sets the caret along with the selection, at its end, so that an action reading either of them
  // works at the same place.
  void Select(int32_t par, int32_t from, int32_t to) {
    doc_->Selection->SetSingle(par, from, par, to);
    MakeDocPos(par, to, doc_->Caret);
  }
  int32_t UnderlineAt(int32_t par, int32_t offset) {
    // Asks one position further on than the offset given. Offset 6 in "hello site" is the border
    // between the blank and the link, while 7 lies behind the link's first character and clearly
    // belongs to it.
    return CharFormatAtOffset(*doc_, par, offset + 1)[caUnderline];
  }
};

TEST_F(HyperlinksTest, ALinkOverASelectionKeepsTheTextUnlessADisplayTextIsGiven) {
  struct Case {
    bool selection;
    std::u16string display;
    std::string text;
    std::string link;
  };
  // With "world" (offsets 6 to 11) selected, an empty display text leaves the word and wraps the
  // link around it, while "site" replaces it. Without a selection "site" is inserted at 6, in
  // front of "world", and the link covers the four new characters only.
  const Case cases[] = {
      {true, u"", "hello world", "world"},
      {true, u"site", "hello site", "site"},
      {false, u"site", "hello siteworld", "site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The new document replaces the one of the previous case, so it has to be entered in Held
    // anew, and the operation count checked at the end covers this case alone.
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    Build({TextPar("hello world")});
    if (c.selection) {
      Select(0, 6, 11);
    } else {
      doc_->Selection->Reset();
      MakeDocPos(0, 6, doc_->Caret);
    }
    EditLink(u"HYPERLINK \"http://example.com\"", c.display);
    EXPECT_EQ(ParText(*doc_, 0), c.text);
    TField* link = LinkAt(0, 6);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(Result8(link), c.link);
    EXPECT_EQ(UnderlineAt(0, 6), 1);
    EXPECT_NE(UnderlineAt(0, 0), 1);
    // Changing the text, adding the field and underlining it must count as one operation.
    EXPECT_EQ(Operations(), 1);
  }
}

// A pasted address becomes a link whose target keeps every character, those outside the
// system code page included (a mail address gets its scheme).
TEST_F(HyperlinksTest, APastedAddressKeepsCharactersOutsideTheCodePage) {
  const struct {
    std::u16string address, target;
  } cases[] = {
      {u"http://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/\u044F",
       u"http://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/\u044F"},
      {u"\u0161ef@x.org", u"mailto:\u0161ef@x.org"},
  };
  for (const auto& c : cases) {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    Build({TextPar("hello world")});
    doc_->Selection->Reset();
    MakeDocPos(0, 6, doc_->Caret);
    ASSERT_TRUE(ContentPasteServices().InsertHyperlink(*doc_, c.address, u"site"));
    TField* link = LinkAt(0, 6);
    ASSERT_NE(link, nullptr);
    std::u16string target, bookmark, tip;
    // The target is read back from the stored instruction and compared as UTF-16. Comparing the
    // visible text would prove nothing, since that is "site" in both cases.
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    EXPECT_EQ(target, c.target);
  }
}

// A field spanning exactly the replaced text survives with flag 85; a hyperlink is
// deactivated first unless flag 84 is set too.
TEST_F(HyperlinksTest, ReplacingExactlyALinksTextDropsTheLinkUnlessFlag84IsSet) {
  struct Case {
    bool keepSpanning;
    bool keepLink;
    bool keep;
  };
  // The combination of keepLink without keepSpanning is not tried. The middle case is the telling
  // one: keeping the spanning field is not enough for a hyperlink.
  for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.keepSpanning) + std::to_string(c.keepLink));
    const bool keep = c.keep;
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    TField* link = Field(kFieldHyperlink, u"HYPERLINK \"http://a.org\"");
    Build({FieldPar(*link, "old")});
    TFlagScope flags(*doc_);
    if (c.keepSpanning) flags.On(dfKeepSpanningField);
    if (c.keepLink) flags.On(dfKeepHyperlink);
    const std::u16string text = u"new";
    // FieldPar puts "x " before the field and " y" behind it, so offsets 2 to 5 are exactly "old".
    // The replacement travels as raw bytes in a std::string, which is why the length is doubled:
    // three UTF-16 characters make six bytes, and ifUnicode says how to read them.
    ReplaceRange(*doc_, DocPosAt(0, 2), DocPosAt(0, 5),
                 std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2), ifUnicode);
    EXPECT_EQ(ParText(*doc_, 0), "x new y");
    EXPECT_EQ(LinkAt(0, 2) != nullptr, keep);
  }
}

TEST_F(HyperlinksTest, DeactivatedLinksTakeTheUnderlineOfTheirSurroundings) {
  TField* link = Field(kFieldHyperlink, u"HYPERLINK \"http://a.org\"");
  TStreamBuilder p;
  // The underline is switched on and off inside the field, so "a" and "b" are plain and only
  // "link" is underlined. The field itself covers offsets 1 to 5 of "alinkb".
  p.Run("a").FieldStart(*link).Attr(caUnderline, 1).Run("link").Attr(caUnderline, 0).FieldEnd(*link).Run("b").Mark();
  Build({p});
  Select(0, 0, 6);
  doc_->PerformAction(kDeactivateSelectedHyperlinksAction, TActionArgs());
  EXPECT_EQ(LinkAt(0, 1), nullptr);
  EXPECT_EQ(ParText(*doc_, 0), "alinkb");
  EXPECT_EQ(UnderlineAt(0, 2), 0);
  // A single undo has to bring back both the field and its underline.
  doc_->Undo(false);
  EXPECT_NE(LinkAt(0, 1), nullptr);
  EXPECT_EQ(UnderlineAt(0, 2), 1);
}

TEST_F(HyperlinksTest, ShowingAddressesRewritesTheTextAndKeepsTheLink) {
  TField* link = Field(kFieldHyperlink, u"HYPERLINK \"http://a.org/p\" \\l \"top\"");
  TField* same = Field(kFieldHyperlink, u"HYPERLINK \"http://b.org\"");
  Build({FieldPar(*link, "text"), FieldPar(*same, "http://b.org")});
  // The selection stops at offset 3 of the second paragraph, one character into its link, so a
  // link touched only in part is within reach of the action as well.
  doc_->Selection->SetSingle(0, 0, 1, 3);
  doc_->PerformAction(kShowHyperlinkAddressesAction, TActionArgs());
  // The address shown joins the file target and the bookmark with "#". The second link already
  // shows its address and must come out unchanged.
  EXPECT_EQ(Result8(link), "http://a.org/p#top");
  EXPECT_EQ(Result8(same), "http://b.org");
  EXPECT_EQ(Operations(), 1);
}

TEST_F(HyperlinksTest, BrokenInternalLinksAreSelectedOnYes) {
  TField* mark = Bookmark("here");
  TField* good = Field(kFieldHyperlink, u"HYPERLINK \\l \"here\"");
  TField* broken = Field(kFieldHyperlink, u"HYPERLINK \\l \"gone\"");
  // This link names a missing bookmark too, but in another target. It must not be reported,
  // because only links without a target of their own are looked up among the bookmarks of this
  // document.
  TField* web = Field(kFieldHyperlink, u"HYPERLINK \"http://x.org\" \\l \"gone\"");
  TStreamBuilder m;
  m.FieldStart(*mark).Run("m").FieldEnd(*mark).Mark();
  Build({FieldPar(*good, "g"), FieldPar(*broken, "b"), FieldPar(*web, "w"), m});
  TScriptedBoxes boxes;
  // The scripted answer is still No here, so the question is shown, the result is false and the
  // selection is left for the second call, answered Yes, to set.
  EXPECT_FALSE(CheckBrokenHyperlinks(*doc_));
  ASSERT_EQ(boxes.Texts.size(), 1u);
  EXPECT_EQ(boxes.Texts[0], kBrokenHyperlinksQuestion);
  EXPECT_EQ(boxes.Optional[0], kBrokenLinksMessage);
  boxes.Answer = mrYes;
  EXPECT_TRUE(CheckBrokenHyperlinks(*doc_));
  ASSERT_EQ(doc_->Selection->Count(), 1);
  // Of the four paragraphs only the second holds a broken link, so the selection has one range,
  // equal to that field's, and the caret moves to paragraph 1.
  EXPECT_TRUE(DocRangesEqual(doc_->Selection->Range(0), broken->Range()));
  EXPECT_EQ(doc_->Caret.Par, 1);
}

// Only http, https and mail addresses launch without a question; everything else asks
// first and launches nothing on No. Relative targets resolve against the document's folder
// and the process's current folder never changes.
TEST_F(HyperlinksTest, FollowingLinksLaunchesOnlySafeTargetsWithoutAsking) {
  struct Case {
    std::u16string instruction;
    bool asks;
    std::string launched;  // with the answer Yes ("" when FollowLink decides the form)
  };
  const Case cases[] = {
      {u"HYPERLINK \"http://example.com/a\"", false, "http://example.com/a"},
      {u"HYPERLINK \"https://example.com\" \\l \"part\"", false, "https://example.com#part"},
      {u"HYPERLINK \"mailto:ann@example.com\"", false, "mailto:ann@example.com"},
      {u"HYPERLINK \"file:///bin/sh\"", true, ""},
      {u"HYPERLINK \"ftp://x\"", true, ""},
      {u"HYPERLINK \"data.bin\"", true, "/docs/data.bin"},
  };
  char before[4096];
  // The folder is noted before the first link is followed and compared after each one, so a change
  // that lasted beyond a single call would show up.
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToSystem(c.instruction));
    // Both answers are run for every target. For those that do not ask, the answer must make no
    // difference, and exactly one launch is expected either way.
    for (int32_t answer : {mrNo, mrYes}) {
      doc_ = std::make_unique<TDoc>(false);
      stand_.Shell.Held.insert(doc_.get());
      doc_->FileName = "/docs/report.rtf";
      TField* link = Field(kFieldHyperlink, c.instruction);
      Build({FieldPar(*link, "l")});
      // The recorders are created anew in each round and start empty, so the counts below are for
      // one followed link.
      TRecordingShell shell;
      TScriptedBoxes boxes;
      TSoundRecorder sounds;
      boxes.Answer = answer;
      FollowHyperlink(*doc_, link);
      EXPECT_EQ(boxes.Texts.size(), c.asks ? 1u : 0u);
      const bool launches = !c.asks || answer == mrYes;
      EXPECT_EQ(shell.Opened.size(), launches ? 1u : 0u);
      // For targets with an empty expectation only the number of launches is checked, not the form
      // of the string passed to the shell.
      if (launches && !c.launched.empty()) {
        EXPECT_EQ(shell.Opened, std::vector<std::string>{c.launched});
      }
      // The sound is played once for each followed link, even when the user answers No and nothing
      // is launched.
      EXPECT_EQ(sounds.Played, std::vector<int32_t>{kHyperlinkSound});
      EXPECT_TRUE(doc_->LinkHistory.empty());  // only internal links enter the history
      char now[4096];
      ASSERT_NE(getcwd(now, sizeof now), nullptr);
      EXPECT_STREQ(now, before);
    }
  }
}

// Targets reach the shell as UTF-8, whatever the system code page holds; a target with a
// zero character inside is refused with the link error and never reaches the shell.
TEST_F(HyperlinksTest, LinkTargetsKeepTheirCharactersAndAZeroIsRefused) {
  using namespace std::string_view_literals;
  struct Case {
    std::u16string instruction;
    std::string opened;  // "" when nothing may open
  };
  // The byte string is split before "ber" because a hex escape takes in every hex digit that
  // follows, and "b" and "e" are such digits. The literals with a zero inside carry the sv suffix
  // for their length; built from a plain pointer, the string would end at the zero.
  const Case cases[] = {
      {u"HYPERLINK \"https://example.com/\u00fcber\" \\l \"\u0447\"",
       "https://example.com/\xc3\xbc" "ber#\xd1\x87"},
      {u"HYPERLINK \"\u043e\u0442\u0447\u0451\u0442.txt\"",
       "/docs/\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt"},
      {std::u16string(u"HYPERLINK \"https://a.org/x\0.y\""sv), ""},
      {std::u16string(u"HYPERLINK \"notes\0.txt\""sv), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    doc_->FileName = "/docs/report.rtf";
    TField* link = Field(kFieldHyperlink, c.instruction);
    Build({FieldPar(*link, "l")});
    TRecordingShell shell;
    TScriptedBoxes boxes;
    TSoundRecorder sounds;
    // With Yes scripted, a target that does not open was refused by the code and not by the
    // answer.
    boxes.Answer = mrYes;
    FollowHyperlink(*doc_, link);
    if (c.opened.empty()) {
      EXPECT_TRUE(shell.Opened.empty());
      // Exactly one box is expected, so the error comes in place of the question, not after it.
      // The relative name "notes" would otherwise ask first.
      ASSERT_EQ(boxes.Texts.size(), 1u);
      EXPECT_EQ(boxes.Texts[0].rfind("Unable to open", 0), 0u) << boxes.Texts[0];
    } else {
      EXPECT_EQ(shell.Opened, std::vector<std::string>{c.opened});
    }
  }
}

// Records which documents following a link asks for (opened in place or found by name).
class TLinkDocuments : public ILinkDispatcher, public TFakeShell {
 public:
  TLinkDocuments() : previous_(SetLinkDispatcher(this)), previousShell_(SetDocShell(this)) {}
  ~TLinkDocuments() override {
    SetLinkDispatcher(previous_);
    SetDocShell(previousShell_);
  }
  bool ActivateDocument(const std::string& fileName) override {
    Activated.push_back(fileName);
    // Reporting success ends the search for a way to open the file, so nothing goes on to the
    // shell.
    return true;
  }
  // Every name counts as a document, which keeps the file targets in this test inside the program.
  bool HasDocumentExtension(const std::string&) const override { return true; }
  void OpenByName(const std::string& fileName) override { Opened.push_back(fileName); }
  TDoc* FindDocument(const std::string& fileName) override {
    Found.push_back(fileName);
    // Null means that no open document has this name. The name asked for is what the test looks
    // at.
    return nullptr;
  }
  std::vector<std::string> Activated, Opened, Found;

 private:
  ILinkDispatcher* previous_;
  IDocShell* previousShell_;
};

// A file URL of this machine is the file itself: its path percent-decoded (spaces, UTF-8
// names), found among the open documents by that path for a bookmark. A file URL naming
// another machine is refused with the link error and opens nothing.
TEST_F(HyperlinksTest, FileUrlsBecomeLocalPaths) {
  struct Case {
    std::u16string instruction;
    std::string path;  // "" when the link is refused
    bool bookmark;
  };
  // "%20" turns into a blank and "%C3%A9" into the two UTF-8 bytes of one letter, while characters
  // written directly are converted to UTF-8. The scheme is matched without regard to case and
  // "localhost" counts as this machine. A host named "server" and the malformed escape "%zz" are
  // both refused.
  const Case cases[] = {
      {u"HYPERLINK \"file:///folder/name.rtf\"", "/folder/name.rtf", false},
      {u"HYPERLINK \"file://localhost/my%20docs/r%C3%A9sum%C3%A9.rtf\" \\l \"part\"",
       "/my docs/r\xc3\xa9sum\xc3\xa9.rtf", true},
      {u"HYPERLINK \"FILE:///my docs/\u00fcber.doc\"", "/my docs/\xc3\xbc" "ber.doc", false},
      {u"HYPERLINK \"file://server/share/name.rtf\"", "", false},
      {u"HYPERLINK \"file:///bad%zz.rtf\"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToSystem(c.instruction));
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    doc_->FileName = "/docs/report.rtf";
    TField* link = Field(kFieldHyperlink, c.instruction);
    Build({FieldPar(*link, "l")});
    TRecordingShell shell;
    TScriptedBoxes boxes;
    TSoundRecorder sounds;
    TLinkDocuments documents;
    boxes.Answer = mrYes;
    FollowHyperlink(*doc_, link);
    EXPECT_TRUE(shell.Opened.empty());
    if (c.path.empty()) {
      EXPECT_TRUE(documents.Activated.empty());
      ASSERT_EQ(boxes.Texts.size(), 1u);
      EXPECT_EQ(boxes.Texts[0].rfind("Unable to open", 0), 0u) << boxes.Texts[0];
      continue;
    }
    EXPECT_TRUE(boxes.Texts.empty());
    EXPECT_EQ(documents.Activated, std::vector<std::string>{c.path});
    // Looking for the open document is needed only to reach a bookmark in it, so a link without
    // one must not cause a lookup.
    EXPECT_EQ(documents.Found, c.bookmark ? std::vector<std::string>{c.path} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace qv::test
