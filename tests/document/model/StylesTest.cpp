/*
 * Tests style lists, the manager's built-in template, the resolving of a style's formats through
 * its chain of parents, and the import of styles from one list into another. Styles refer to each
 * other by index in their list, through BasedOn and NextStyle, and ParDiff[paStyle] holds a
 * style's own index, so deleting and importing have to rewrite these numbers. The fixture installs
 * a scripted question handler that logs the text and takes its answers from a queue. TearDown puts
 * the previous services back and frees the style manager, so a font index or a Suspended flag set
 * by one test does not reach the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/model/DocStandIns.h"
#include "document/model/Lists.h"
#include "document/model/ModelAssert.h"
#include "document/model/Styles.h"
#include "foundation/StringLists.h"

namespace qv {
namespace {

using Indexes = std::vector<int32_t>;

// Appends a style with a name, parent and next style.
TStyle& AddStyle(TStyleList& list, const std::string& name, int32_t basedOn = 0,
                 int32_t next = -1) {
  // The default arguments base a style on index 0 and give it no next style. The first style of a
  // list therefore needs an explicit parent of -1, or it would be based on itself.
  auto style = std::make_unique<TStyle>(&list);
  style->Name = name;
  style->DisplayName = name;
  style->BasedOn = basedOn;
  style->NextStyle = next;
  // Add takes ownership and returns the index, so callers get the style inside the list and can go
  // on to set its fields.
  return list[list.Add(std::move(style))];
}

std::vector<std::string> Names(const TStyleList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list[i].Name);
  return names;
}

// Installs style services for one test and restores the previous ones.
class StylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TStyleServices services;
    services.AskReplace = [this](const std::string& text) -> int {
      Questions.push_back(text);
      // With no answer left, the handler cancels instead of reading from an empty queue, so an
      // unplanned question makes the import fail.
      if (Answers.empty()) return mrCancel;
      const int answer = Answers.front();
      Answers.erase(Answers.begin());
      return answer;
    };
    previous_ = SetStyleServices(std::move(services));
  }
  void TearDown() override {
    // The installed handler holds a pointer to this fixture, so it has to be replaced before the
    // fixture is destroyed.
    SetStyleServices(std::move(previous_));
    FreeStyleManager();
  }

  std::vector<std::string> Questions;
  std::vector<int> Answers;

 private:
  TStyleServices previous_;
};

TEST_F(StylesTest, TemplateHoldsTheBuiltinStyles) {
  // The argument is a font index, which turns up as the font of the template's Normal style.
  const TStyleManager& manager = CreateStyleManager(7);
  const TStyleList& list = manager.Template();
  ASSERT_EQ(list.Count(), 34);
  EXPECT_EQ(list[0].StyleId, siNormal);
  EXPECT_EQ(list[0].CharDiff[caFont], 7);
  EXPECT_EQ(list[0].NextStyle, 0);
  EXPECT_EQ(list[3].Name, "Heading 3");
  EXPECT_EQ(list[3].StyleId, 3);
  // Outline levels count from 0, so Heading 3 has level 2.
  EXPECT_EQ(list[3].ParDiff[paOutlineLevel], 2);
  EXPECT_EQ(list[12].StyleId, siTocTitle);
  EXPECT_EQ(list[12].CharDiff[caSize], 24);
  EXPECT_EQ(list[13].ParDiff[paLeftIndent], 0);     // TOC 1
  // Eight levels below TOC 1, which is 240 for each level on average: 8 * 240 = 1920.
  EXPECT_EQ(list[21].ParDiff[paLeftIndent], 1920);  // TOC 9
  const TStyle& index1 = *manager.TemplateStyle(siIndex1);
  EXPECT_EQ(index1.NextStyle, 22);  // itself
  EXPECT_EQ(index1.ParDiff[paLeftIndent], 480);
  // A hanging indent: the first line starts at 480 - 240 = 240, the other lines at 480.
  EXPECT_EQ(index1.ParDiff[paFirstIndent], -240);
  EXPECT_EQ(list[33].StyleId, siEndnoteText);
  EXPECT_EQ(manager.TemplateStyle(siHeading9)->ParDiff[paStyle], 9);
  EXPECT_EQ(manager.TemplateStyle(84), nullptr);
  // A template style's own index is stored in its paragraph attributes, so it must agree with the
  // style's position.
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].ParDiff[paStyle], i);
}

TEST_F(StylesTest, StyleIdsComeFromTheBuiltinNames) {
  TStyleList list;
  AddStyle(list, "normal", -1, 0);
  AddStyle(list, "heading 3");
  AddStyle(list, "TOC TITLE");
  AddStyle(list, "My Style");
  AddStyle(list, "Heading 10");
  list[3].DisplayName = "old";
  // Built-in names are matched without regard to case and rewritten in their standard spelling.
  // "Heading 10" matches none of them, so it keeps the id -1 like "My Style", and the display name
  // "old" is replaced by the style's name.
  StyleManager().AssignStyleIds(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Normal", "Heading 3", "TOC Title", "My Style",
                                                   "Heading 10"}));
  EXPECT_EQ(list[1].StyleId, 3);
  EXPECT_EQ(list[1].ParDiff[paOutlineLevel], 2);
  EXPECT_EQ(list[1].DisplayName, "Heading 3");
  EXPECT_TRUE(list[1].IsHeading());
  EXPECT_TRUE(list[1].HasLowerCaseName());
  EXPECT_EQ(list[2].StyleId, 91);
  EXPECT_FALSE(list[2].HasLowerCaseName());
  EXPECT_EQ(list[3].StyleId, -1);
  EXPECT_EQ(list[3].DisplayName, "My Style");
  EXPECT_EQ(list[4].StyleId, -1);

  // While the manager is suspended, AssignStyleIds gives out no ids, so the renamed style keeps
  // -1.
  StyleManager().Suspended = true;
  list[3].Name = "Heading 1";
  StyleManager().AssignStyleIds(list);
  EXPECT_EQ(list[3].StyleId, -1);
}

TEST_F(StylesTest, DeletingReparentsChildrenAndRenumbers) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);  // 0
  AddStyle(list, "A", 0, 1);        // 1
  AddStyle(list, "B", 1, 1);        // 2: based on A, next A
  AddStyle(list, "C", 2, 3);        // 3: based on B
  AddStyle(list, "D", 3, 2);        // 4: based on C, next B
  // Links to indexes above 2 drop by one, so C's next style goes from 3 to 2 and D's parent
  // likewise. Links to 2 itself need a new target: a parent link takes B's own parent, 1, and a
  // next-style link falls back to 0.
  list.Delete(2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Normal", "A", "C", "D"}));
  EXPECT_EQ(list[2].BasedOn, 1);  // C gets B's parent
  EXPECT_EQ(list[2].NextStyle, 2);
  EXPECT_EQ(list[3].BasedOn, 2);    // D still on C, moved down
  EXPECT_EQ(list[3].NextStyle, 0);  // its next style was B: "Normal"
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].ParDiff[paStyle], i);

  // A style based on itself loses its base when it is deleted's child.
  AddStyle(list, "E", 4, 4);  // 4: based on itself
  AddStyle(list, "F", 4);     // 5
  // F would take over E's parent, but that is index 4, the style being deleted, and after the
  // shift also F's own index. The link becomes -1 so that F does not end up based on itself.
  list.Delete(4);
  EXPECT_EQ(list[4].BasedOn, -1);

  // Count() is one past the last index, the nearest value that is out of range.
  list.Delete(list.Count());  // outside the list: nothing
  EXPECT_EQ(list.Count(), 5);
}

TEST_F(StylesTest, DeletingNormalIsRefused) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);
  AddStyle(list, "A");
  // With model checks on, the refusal ends the process. EXPECT_DEATH runs the call in a child
  // process, so this list is not touched; without the checks, Delete returns and leaves the list
  // as it was.
  if (QV_MODEL_CHECKS_ON) {
    EXPECT_DEATH(list.Delete(0), "model check failed");
  } else {
    list.Delete(0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Normal", "A"}));
  }
}

TEST_F(StylesTest, LookUps) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);
  AddStyle(list, "Quote").HotKey = 0x431;
  AddStyle(list, "quote").DisplayName = "Citation";
  TStyle& listed = AddStyle(list, "Listed");
  listed.ParDiff[paList] = 5;
  listed.ParDiff[paListLevel] = 1;
  StyleManager().AssignStyleIds(list);  // display names become the names
  // Set a second time, because AssignStyleIds has just overwritten the "Citation" given when the
  // style was added.
  list[2].DisplayName = "Citation";
  EXPECT_EQ(list.FindByName("QUOTE"), 2);  // from the end
  EXPECT_EQ(list.FindByName("Missing"), -1);
  EXPECT_EQ(list.FindByAlias("citation"), 2);
  // Index 2 also has the name "quote", but its alias is now "Citation", so the search by alias
  // passes over it and finds index 1.
  EXPECT_EQ(list.FindByAlias("quote"), 1);
  EXPECT_EQ(list.FindById(siNormal), 0);
  EXPECT_EQ(list.FindById(5), -1);
  EXPECT_EQ(list.FindByHotKey(0x431), 1);
  EXPECT_TRUE(list.HotKeyInUse(0x431));
  EXPECT_FALSE(list.HotKeyInUse(0));  // styles without a key do not count
  EXPECT_EQ(list.FindByList(5, 1), 3);
  // Both the list and the level have to match: the style uses list 5 at level 1, not at level 0.
  EXPECT_EQ(list.FindByList(5, 0), -1);
  EXPECT_TRUE(listed.HasList());
  EXPECT_FALSE(list[1].HasList());

  TStringList names;
  names.Add("stale");
  // GetNames empties the target first, so "stale" is gone and the count is 4. The texts are the
  // display names, and the object slot of an entry carries the style's index cast to a pointer.
  list.GetNames(names);
  ASSERT_EQ(names.GetCount(), 4);
  EXPECT_EQ(names.Get(2), "Citation");
  EXPECT_EQ(names.GetObject(2), reinterpret_cast<void*>(intptr_t{2}));
}

TEST_F(StylesTest, ChainsAndDescendantsEndOnLoops) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);  // 0
  AddStyle(list, "A", 3);           // 1 -> 3
  AddStyle(list, "B", 1);           // 2 -> 1
  AddStyle(list, "C", 2);           // 3 -> 2: 1, 2, 3 form a loop
  AddStyle(list, "D", 1);           // 4 -> 1
  AddStyle(list, "E", 0);           // 5
  AddStyle(list, "F", 99);          // 6: a parent outside the list
  // The chain starts at the parent, nearest first, and leaves out the style itself. It stops on
  // meeting a style already seen: from 2 it goes to 1 and 3, and the next would be 2 again. From 4
  // it goes to 1, 3 and 2, and stops before a second 1.
  EXPECT_EQ(list.AncestorChain(2), (Indexes{1, 3}));
  EXPECT_EQ(list.AncestorChain(4), (Indexes{1, 3, 2}));
  EXPECT_EQ(list.AncestorChain(5), (Indexes{0}));
  EXPECT_EQ(list.AncestorChain(6), Indexes{});
  EXPECT_EQ(list.AncestorChain(-1), Indexes{});
  // With false, just the direct children are given. With true, their children follow too, in index
  // order; style 1 is left out although the loop makes it its own descendant.
  EXPECT_EQ(list.Descendants(1, false), (Indexes{2, 4}));
  EXPECT_EQ(list.Descendants(1, true), (Indexes{2, 3, 4}));
  EXPECT_EQ(list.Descendants(0, true), (Indexes{5}));

  // A looping chain resolves: every style of the loop is merged once.
  list[1].CharDiff[caBold] = 1;
  list[2].CharDiff[caItalic] = 1;
  list[3].ParDiff[paSpaceAfter] = 100;
  TCharFormat chars;
  TParFormat pars;
  // D sets nothing itself: bold comes from A, italic from B and the spacing from C, so the three
  // checks together show that the whole loop was merged.
  ResolveStyleFormats(list[4], &chars, &pars, 0);
  EXPECT_EQ(chars[caBold], 1);
  EXPECT_EQ(chars[caItalic], 1);
  EXPECT_EQ(pars[paSpaceAfter], 100);
}

TEST_F(StylesTest, ResolvedFormatsFollowTheChain) {
  TStyleList list;
  TStyle& normal = AddStyle(list, "Normal", -1, 0);
  normal.CharDiff[caSize] = 22;
  normal.CharDiff[caLanguage] = 1036;
  normal.ParDiff[paOutlineLevel] = 3;
  normal.ParDiff[paList] = 9;
  TStyle& child = AddStyle(list, "Child", 0);
  child.CharDiff[caBold] = 1;
  child.ParDiff[paSpaceBefore] = 240;

  TCharFormat chars;
  TParFormat pars;
  // Flags of 0 lay the chain over the default formats, so an attribute that no style sets, such as
  // italic here, gets its default value.
  ResolveStyleFormats(child, &chars, &pars, 0);
  EXPECT_EQ(chars[caSize], 22);
  EXPECT_EQ(chars[caBold], 1);
  EXPECT_EQ(chars[caItalic], DefaultCharFormat()[caItalic]);
  EXPECT_EQ(chars[caLanguage], kMixed);  // the language is dropped unless kept
  EXPECT_EQ(pars[paSpaceBefore], 240);
  EXPECT_EQ(pars[paStyle], 1);
  EXPECT_EQ(pars[paOutlineLevel], 9);  // own value only, unset means body text
  EXPECT_EQ(pars[paList], 0);          // never inherited
  EXPECT_EQ(pars[paListLevel], 0);
  EXPECT_EQ(pars[paWidowControl], 0);
  EXPECT_EQ(pars[paTableNesting], kMixed);

  // The same variables are used again, and italic goes from its default to kMixed, so the call
  // replaces earlier contents. With differences only, what the chain does not set stays kMixed.
  ResolveStyleFormats(child, &chars, &pars, rsfDifferencesOnly | rsfKeepLanguage);
  EXPECT_EQ(chars[caLanguage], 1036);
  EXPECT_EQ(chars[caItalic], kMixed);
  EXPECT_EQ(pars[paOutlineLevel], kMixed);
  EXPECT_EQ(pars[paListLevel], kMixed);
  EXPECT_EQ(pars[paWidowControl], kMixed);

  // With the list indents asked for, a style with a list takes its level's indents: the
  // style's level of an outline list, level 0 of a simple list.
  TAutoList outline;
  outline.Simple = 0;
  outline.Levels[0].ParFormat[paFirstIndent] = -180;
  outline.Levels[0].ParFormat[paLeftIndent] = 360;
  outline.Levels[2].ParFormat[paFirstIndent] = -360;
  outline.Levels[2].ParFormat[paLeftIndent] = 2160;
  // The style stores the list's handle, not a pointer, and the resolver finds the list through it;
  // outline has to stay alive during the calls below.
  child.ParDiff[paList] = static_cast<int32_t>(outline.Handle());
  child.ParDiff[paListLevel] = 2;
  child.ParDiff[paLeftIndent] = 100;
  // A null pointer skips the character format. The indents of level 2, -360 and 2160, win over the
  // style's own left indent of 100.
  ResolveStyleFormats(child, nullptr, &pars, rsfListIndents);
  EXPECT_EQ(pars[paFirstIndent], -360);
  EXPECT_EQ(pars[paLeftIndent], 2160);
  EXPECT_EQ(pars[paListLevel], 2);
  outline.Simple = 1;
  // The style still says level 2, but a simple list uses level 0, whose left indent is 360.
  ResolveStyleFormats(child, nullptr, &pars, rsfListIndents);
  EXPECT_EQ(pars[paLeftIndent], 360);
  ResolveStyleFormats(child, nullptr, &pars, 0);
  EXPECT_EQ(pars[paLeftIndent], 100);
  // A list handle that names no list leaves the style's own indents.
  child.ParDiff[paList] = 0x7FFFFF;
  ResolveStyleFormats(child, nullptr, &pars, rsfListIndents);
  EXPECT_EQ(pars[paLeftIndent], 100);
}

TEST_F(StylesTest, AListResolvesAsItsStylesOneByOne) {
  // Chains in both directions of the list, a tree, a loop with a style hanging below it, and
  // indents that only merge right in order (a hanging first line kept by a later left indent).
  TStyleList list;
  AddStyle(list, "Normal", -1).ParDiff[paFirstIndent] = -360;
  // D resolves through 4, 2, 1, 3 and 0, so a single pass from the first style to the last would
  // reach A before its parent C.
  AddStyle(list, "A", 3).ParDiff[paLeftIndent] = 1440;  // based on a later style
  AddStyle(list, "B", 1).CharDiff[caBold] = 1;
  AddStyle(list, "C", 0).ParDiff[paSpaceAfter] = 120;
  AddStyle(list, "D", 2).ParDiff[paFirstIndent] = 200;
  AddStyle(list, "E", 2).CharDiff[caLanguage] = 1031;
  // Loop1 is index 6 and Loop2 is index 7, each based on the other; BelowLoop at index 8 enters
  // the loop from outside.
  AddStyle(list, "Loop1", 7).CharDiff[caItalic] = 1;
  AddStyle(list, "Loop2", 6).CharDiff[caSize] = 30;
  AddStyle(list, "BelowLoop", 7).ParDiff[paList] = 5;
  AddStyle(list, "Out of range", 99);
  // Multiplying by 1u gives the elements one unsigned type, which a braced list in a range-for
  // needs.
  for (const uint32_t flags : {0u, 1u * rsfDifferencesOnly, 1u * (rsfDifferencesOnly | rsfKeepLanguage)}) {
    SCOPED_TRACE(flags);
    std::vector<TCharFormat> chars;
    std::vector<TParFormat> pars;
    ResolveStyleListFormats(list, chars, pars, flags);
    // An assertion that ends the test, because the loop below indexes both vectors by style
    // number.
    ASSERT_EQ(chars.size(), static_cast<size_t>(list.Count()));
    for (int32_t i = 0; i < list.Count(); ++i) {
      TCharFormat c;
      TParFormat p;
      // Resolving a single style serves as the reference: the list version has to give equal
      // formats for the same flags.
      ResolveStyleFormats(list[i], &c, &p, flags);
      EXPECT_EQ(chars[static_cast<size_t>(i)], c) << list[i].Name;
      EXPECT_EQ(pars[static_cast<size_t>(i)], p) << list[i].Name;
    }
  }
}

TEST(MergeParFormatDiff, IndentsStayConsistent) {
  const int32_t M = kMixed;
  struct Case {
    int32_t targetFirst, targetLeft, diffFirst, diffLeft, first, left;
  };
  // A negative first indent is a hanging one, and its distance is part of the left indent. The
  // edge is the left indent plus a negative first indent: 1080 - 360 = 720. A new first indent of
  // -720 keeps that edge with a left indent of 720 + 720 = 1440. A positive first indent does not
  // move the edge, so 100 and 1080 with a new -200 give 1080 + 200 = 1280. A new left indent alone
  // is taken as the edge: 1440 + 360 = 1800.
  const Case cases[] = {
      {100, 200, 300, 400, 300, 400},    // both set in the difference
      {M, M, 300, M, 300, M},            // both unset in the target: copied as they are
      {-360, 720, M, 1440, -360, 1800},  // left alone keeps the hanging distance
      {360, 720, M, 1440, 360, 1440},
      {M, 720, M, 1440, M, 1440},
      {-360, 1080, -720, M, -720, 1440},  // first alone: the edge at 720 stays
      {-360, 1080, 200, M, 200, 720},
      {100, 1080, -200, M, -200, 1280},
      {-360, M, 200, M, 200, M},
      {-5, INT32_MAX, M, INT32_MAX, -5, INT32_MAX},  // no overflow
  };
  for (const Case& c : cases) {
    TParFormat target = MixedParFormat();
    target[paFirstIndent] = c.targetFirst;
    target[paLeftIndent] = c.targetLeft;
    TParFormat diff = MixedParFormat();
    diff[paFirstIndent] = c.diffFirst;
    diff[paLeftIndent] = c.diffLeft;
    // Set in the difference and unset in the target, so it must be copied. The right indent is
    // unset in both and must stay kMixed.
    diff[paAlignment] = 2;
    // In the last case, adding the hanging distance of 5 to INT32_MAX would overflow; the result
    // stays at INT32_MAX.
    MergeParFormatDiff(target, diff);
    EXPECT_EQ(target[paFirstIndent], c.first) << c.targetFirst << " " << c.targetLeft;
    EXPECT_EQ(target[paLeftIndent], c.left) << c.targetFirst << " " << c.targetLeft;
    EXPECT_EQ(target[paAlignment], 2);
    EXPECT_EQ(target[paRightIndent], kMixed);
  }
}

// A source list for imports: Normal, Base, Child (based on Base, next Follow), Follow.
void MakeSource(TStyleList& source) {
  AddStyle(source, "Normal", -1, 0);
  AddStyle(source, "Base", 0).CharDiff[caBold] = 1;
  // Child is the useful one to request: its links lead to Base at 1 and Follow at 3, and through
  // them to Normal.
  AddStyle(source, "Child", 1, 3).CharDiff[caItalic] = 1;
  AddStyle(source, "Follow", 0, 3);
}

TEST_F(StylesTest, ImportPullsInParentsAndNextStyles) {
  TStyleList source;
  MakeSource(source);
  TStyleList dest;
  AddStyle(dest, "Normal", -1, 0);
  AddStyle(dest, "Other", 0, 1);

  TImportStylesInfo info;
  info.Source = &source;
  info.Requested = {2};
  ASSERT_TRUE(dest.Import(info, true));
  // The requested style is appended first, then its parent, then its next style. Source indexes 2,
  // 1 and 3 thus become 2, 3 and 4, while the source's Normal maps to the existing 0.
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"Normal", "Other", "Child", "Base", "Follow"}));
  EXPECT_EQ(info.Added, (Indexes{2, 3, 4}));
  EXPECT_TRUE(info.Replaced.empty());
  EXPECT_EQ(dest[2].BasedOn, 3);  // rewritten to destination indexes
  EXPECT_EQ(dest[2].NextStyle, 4);
  EXPECT_EQ(dest[3].BasedOn, 0);  // the destination's own Normal is used
  // Follow names itself as its next style, so the source's 3 becomes its new index 4.
  EXPECT_EQ(dest[4].NextStyle, 4);
  EXPECT_EQ(dest[2].CharDiff[caItalic], 1);
  for (int32_t i = 0; i < dest.Count(); ++i) {
    EXPECT_EQ(dest[i].ParDiff[paStyle], i);
    EXPECT_EQ(dest[i].Owner, &dest);
  }
  EXPECT_EQ(dest[0].StyleId, siNormal);  // ids assigned afterwards
  EXPECT_TRUE(Questions.empty());        // mode 0: the existing Normal is used
}

TEST_F(StylesTest, ImportModeZeroKeepsExistingStylesSilently) {
  TStyleList source;
  MakeSource(source);
  TStyleList dest;
  AddStyle(dest, "Normal", -1, 0);
  AddStyle(dest, "base", 0);
  TImportStylesInfo info;
  info.Source = &source;
  info.Requested = {1};
  // "base" matches the source's "Base" despite the case. Mode 0 keeps the existing style, so
  // nothing is added and its bold attribute stays unset.
  ASSERT_TRUE(dest.Import(info, true));
  EXPECT_EQ(dest.Count(), 2);
  EXPECT_TRUE(info.Added.empty());
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(dest[1].CharDiff[caBold], kMixed);
}

TEST_F(StylesTest, ImportAnswers) {
  TStyleList source;
  MakeSource(source);
  struct Case {
    std::vector<int> answers;
    bool result;
    Indexes replaced;
    size_t questions;
  };
  // Requested: Base, then Follow; both exist in the destination.
  const Case cases[] = {
      {{mrYes, mrYes}, true, {1, 2}, 2}, {{mrNo, mrYes}, true, {2}, 2},
      {{mrYesToAll}, true, {1, 2}, 1},   {{mrNoToAll}, true, {}, 1},
      {{mrYes, mrCancel}, false, {}, 2},
  };
  // A "to all" answer settles the remaining conflicts, so one question covers both styles.
  // Cancelling at the second question also drops the yes given to the first: nothing is replaced
  // and Import returns false.
  for (const Case& c : cases) {
    TStyleList dest;
    AddStyle(dest, "Normal", -1, 0);
    AddStyle(dest, "Base", 0);
    AddStyle(dest, "Follow", 0);
    Questions.clear();
    Answers = c.answers;
    TImportStylesInfo info;
    info.Mode = 1;
    info.Source = &source;
    info.Requested = {1, 3};
    info.RequestedOnly = true;  // Base's parent Normal is kept without a question
    EXPECT_EQ(dest.Import(info, true), c.result);
    EXPECT_EQ(info.Replaced, c.replaced);
    EXPECT_EQ(Questions.size(), c.questions);
    EXPECT_EQ(dest.Count(), 3);
    // Bold comes from the source's Base, so it is 1 just when that style, index 1 here, was
    // replaced.
    EXPECT_EQ(dest[1].CharDiff[caBold],
              c.result && !c.replaced.empty() && c.replaced[0] == 1 ? 1 : kMixed);
    if (!c.replaced.empty() && c.replaced.back() == 2) {
      // In the source, Follow's next style is itself at index 3; here it has to become 2.
      EXPECT_EQ(dest[2].NextStyle, 2);
    }
  }
  // Questions was cleared at the start of the last case, so this is the first question of the
  // cancelled import.
  EXPECT_EQ(Questions.front(),
            "Replace style \"Base\" in destination style list with corresponding style from "
            "source style list?");
}

TEST_F(StylesTest, ImportRequestedOnlyProtectsPulledInStyles) {
  TStyleList source;
  MakeSource(source);
  for (bool requestedOnly : {false, true}) {
    TStyleList dest;
    AddStyle(dest, "Normal", -1, 0);
    AddStyle(dest, "Base", 0);
    TImportStylesInfo info;
    info.Mode = 1;
    info.Source = &source;
    info.Requested = {2};
    info.RequestedOnly = requestedOnly;
    ASSERT_TRUE(dest.Import(info, false));  // no questions: conflicts are replaced
    // Base is not requested but pulled in as Child's parent. RequestedOnly keeps the existing
    // Base; without it, Base is replaced and becomes bold. Child is based on index 1 either way.
    EXPECT_EQ(dest[1].CharDiff[caBold], requestedOnly ? kMixed : 1);
    EXPECT_EQ(dest[2].BasedOn, 1);
  }
  EXPECT_TRUE(Questions.empty());
}

TEST_F(StylesTest, ImportOfALoopingChainEnds) {
  TStyleList source;
  AddStyle(source, "Normal", -1, 0);
  AddStyle(source, "X", 2, 2);
  AddStyle(source, "Y", 1, 1);
  AddStyle(source, "Z", 50, -7);  // links outside the list are not followed
  TStyleList dest;
  TImportStylesInfo info;
  info.Source = &source;
  // Index 42 is outside the source and is passed over without failing the import.
  info.Requested = {1, 3, 42};
  ASSERT_TRUE(dest.Import(info, false));
  // X and Y link to each other and are added once each. Nothing imported refers to Normal, so it
  // is not pulled in.
  EXPECT_EQ(Names(dest), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(dest[0].BasedOn, 1);
  EXPECT_EQ(dest[1].BasedOn, 0);
  // Z's links, 50 and -7, have no style to map to, so both become -1.
  EXPECT_EQ(dest[2].BasedOn, -1);
  EXPECT_EQ(dest[2].NextStyle, -1);
}

TEST_F(StylesTest, AddBuiltinStylesGivesNormalOnce) {
  CreateStyleManager(3);
  TStyleList empty;
  // Despite its name, the call adds Normal alone, with the manager's font index. A list that
  // already has Normal is left unchanged, so the font 9 below survives.
  StyleManager().AddBuiltinStyles(empty);
  ASSERT_EQ(empty.Count(), 1);
  EXPECT_EQ(empty[0].Name, "Normal");
  EXPECT_EQ(empty[0].CharDiff[caFont], 3);
  EXPECT_EQ(empty[0].NextStyle, 0);

  TStyleList existing;
  AddStyle(existing, "Normal", -1, 0).CharDiff[caFont] = 9;
  StyleManager().AddBuiltinStyles(existing);
  ASSERT_EQ(existing.Count(), 1);
  EXPECT_EQ(existing[0].CharDiff[caFont], 9);
}

TEST_F(StylesTest, CopiesAndDescriptions) {
  TStyleList list;
  AddStyle(list, "Normal", -1, 0);
  TStyle& style = AddStyle(list, "Mine", 0, 1);
  style.SourceNumber = 12;
  style.HotKey = 0x441;
  style.CharDiff[caBold] = 1;
  // A copy belongs to the owner passed in, here none, and its SourceNumber goes back to -1; the
  // name, hot key and formats are carried over.
  const TStyle copy(nullptr, style);
  EXPECT_EQ(copy.SourceNumber, -1);
  EXPECT_EQ(copy.Owner, nullptr);
  EXPECT_EQ(copy.Name, "Mine");
  EXPECT_EQ(copy.HotKey, 0x441u);
  EXPECT_EQ(copy.CharDiff[caBold], 1);

  // Starts from the installed services, so replacing the two callbacks below keeps the fixture's
  // question handler.
  TStyleServices services = StyleServices();
  std::vector<uint32_t> flags;
  services.DescribeFormat = [&](const TCharFormat& chars, const TParFormat&,
                                const std::string& separator, uint32_t f) {
    flags.push_back(f);
    return chars[caBold] == 1 ? "bold" + separator + "x" : std::string();
  };
  services.HotKeyText = [](uint32_t key) { return key == 0x441 ? "Ctrl+A" : ""; };
  SetStyleServices(services);
  // With true, the parent's name and " + " come before the description. The separator passed to
  // the callback is "; ", and the hot key gets a line of its own.
  EXPECT_EQ(style.Describe(true), "Normal + bold; x\r\nHot key: Ctrl+A");
  EXPECT_EQ(style.Describe(false), "bold; x\r\nHot key: Ctrl+A");
  // Normal has no parent to name, the callback returns no text for it and it has no hot key, so
  // the result is empty.
  EXPECT_EQ(list[0].Describe(true), "");
  EXPECT_EQ(flags, (std::vector<uint32_t>{8, 8, 9}));  // absolute values at the root
  style.CharDiff[caBold] = kMixed;
  style.HotKey = 0;
  // With an empty description and no hot key, the parent's name stands alone, without the " + " or
  // a second line.
  EXPECT_EQ(style.Describe(true), "Normal");
}

TEST_F(StylesTest, NewDocumentsGetTheirStyleListThroughTheManager) {
  // Created before the styles are switched and before the document, so the document is destroyed
  // first and the previous styles are put back afterwards.
  test::TStandIns standIns;
  SetDocStyles(&StyleManagerDocStyles());  // the stand-ins put back the previous styles
  CreateStyleManager(4);
  TDoc doc(true);
  ASSERT_NE(doc.Styles, nullptr);
  // Constructing the document attaches an empty list that points back to it; Normal arrives with
  // InitNewDocument, using the manager's font index 4.
  EXPECT_EQ(doc.Styles->Count(), 0);
  EXPECT_EQ(doc.Styles->Document, &doc);
  doc.InitNewDocument();
  ASSERT_EQ(doc.Styles->Count(), 1);
  EXPECT_EQ((*doc.Styles)[0].Name, "Normal");
  EXPECT_EQ((*doc.Styles)[0].CharDiff[caFont], 4);
}

}  // namespace
}  // namespace qv
