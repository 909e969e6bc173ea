#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/model/CaretBitmap.h"
#include "document/model/FrequencyList.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/GraphicsTestSupport.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/locale/Locales.h"

namespace qv {
namespace {

// The installed layouts for the scope of a test.
class InstalledLayoutsScope {
 public:
  explicit InstalledLayoutsScope(std::string text) {
    // The lambda holds its own copy of the text, so the source stays usable after the
    // constructor's argument is gone, until the destructor removes it.
    SetLayoutListSource([text] { return text; });
  }
  ~InstalledLayoutsScope() { SetLayoutListSource(nullptr); }
};

// Proofing with spellcheckers for the given languages.
class SpellcheckerProofing : public TNoProofing {
 public:
  explicit SpellcheckerProofing(std::vector<int32_t> installed) : installed_(std::move(installed)) {
    // The object installs itself and remembers what was there before. Its scope must therefore end
    // before any outer one, or the wrong predecessor is put back.
    previous_ = SetProofing(this);
  }
  ~SpellcheckerProofing() override { SetProofing(previous_); }
  std::vector<int32_t> InstalledSpellcheckerLanguages() override { return installed_; }
  bool HasSpellchecker(int32_t language) override {
    for (int32_t id : installed_)
      if (id == language) return true;
    return false;
  }

 private:
  std::vector<int32_t> installed_;
  IProofing* previous_ = nullptr;
};

// The layouts name their languages through the global language manager, which reads its
// history from the options holder's store: both live in the test's own folders.
class LayoutManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("QV_HOME");
    // An empty QV_HOME and an unset one would both be saved as "", so hadHome_ keeps them apart
    // for TearDown.
    savedHome_ = home ? home : "";
    hadHome_ = home != nullptr;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
  }
  void TearDown() override {
    // The language manager goes before the options holder whose store it reads, and both go while
    // QV_HOME still names the test's folder.
    FreeLangManager();
    FreeOptionsHolder();
    if (hadHome_)
      setenv("QV_HOME", savedHome_.c_str(), 1);
    else
      unsetenv("QV_HOME");
  }
  // Must stay above registry_, whose initialiser asks it for a path. Members are destroyed in
  // reverse, so the registry also goes before the folder.
  test::TTestDir dir_;
  test::TPrivateRegistry registry_{dir_.Path("registry")};
  std::string savedHome_;
  bool hadHome_ = false;
};

TEST_F(LayoutManagerTest, TranslatesCharactersBetweenLayoutsByKey) {
  InstalledLayoutsScope scope("us,de,ru");
  TLayoutManager layouts;
  ASSERT_EQ(layouts.Count(), 3);
  const int32_t us = layouts.IndexOfLanguage(0x0409), de = layouts.IndexOfLanguage(0x0407),
                ru = layouts.IndexOfLanguage(0x0419);
  EXPECT_EQ(us, 0);
  EXPECT_EQ(de, 1);
  EXPECT_EQ(ru, 2);
  EXPECT_EQ(layouts.Layout(de).LanguageName, LangManager().LanguageName(0x0407));
  EXPECT_EQ(layouts.Layout(ru).Charset, LocaleCharset(0x0419, true));

  struct Case {
    uint8_t Ch;
    int32_t Source, Target;
    uint8_t Expected;
  };
  // A character is traced to its key on the source layout and read again on the target: 'y' on the
  // German layout sits on the key that gives 'z' on the US one. The Russian bytes are Windows-1251
  // codes. A character without a key on the source stays as it is, as does any character when the
  // target index, here 7 with three layouts, does not exist.
  const Case cases[] = {
      {'y', de, us, 'z'},   {'z', us, de, 'y'},  {'Y', de, us, 'Z'},    // the swapped keys
      {0xFF, ru, us, 'z'},  {0xDF, ru, us, 'Z'},  {0xFD, ru, us, '\''},   // ya, YA, e
      {'z', us, ru, 0xFF},                                               // and back
      {0xE4, us, de, 0xE4}, {0xDF, us, ru, 0xDF},                        // no key: stays
      {'\t', us, de, ' '},                                               // control: space
      {'q', us, 7, 'q'},                                                 // no such layout
  };
  for (const Case& c : cases)
    EXPECT_EQ(layouts.TranslateChar(c.Ch, c.Source, c.Target), c.Expected)
        << int(c.Ch) << " " << c.Source << "->" << c.Target;
}

TEST_F(LayoutManagerTest, IndexOfLanguageSearchesFromTheEndElseTheCurrentLayout) {
  InstalledLayoutsScope scope("ru,us,de,us(intl)");
  // Layout 2, the German one, is made current before the manager is built, so the fallback index
  // cannot be mistaken for 0 or for the last layout.
  ActivateKeyboardLayout(GetKeyboardLayoutList().at(2));
  TLayoutManager layouts;
  EXPECT_EQ(layouts.CurrentIndex(), 2);
  // US English stands at indexes 1 and 3, and the search from the end finds 3 first.
  EXPECT_EQ(layouts.IndexOfLanguage(0x0409), 3);
  EXPECT_EQ(layouts.IndexOfLanguage(0x0411), 2);  // Japanese: not installed
  ActivateKeyboardLayout(GetKeyboardLayoutList().at(0));
  // The manager is refreshed after the switch, before its current index is read again. The
  // fallback for a language that is not installed then follows from 2 to 0.
  layouts.Refresh();
  EXPECT_EQ(layouts.CurrentIndex(), 0);
  EXPECT_EQ(layouts.IndexOfLanguage(0x0411), 0);
}

class LangManagerTest : public ::testing::Test {
 protected:
  test::TTestDir dir_;
  std::string Ini() const { return dir_.Path("lang.ini"); }
};

TEST_F(LangManagerTest, NamesLanguagesSortedWithTheSpecialNames) {
  TSettingsStorage none;
  TLangManager langs(none);
  EXPECT_EQ(langs.LanguageName(1024), "<none>");
  // The smallest 32-bit integer is negative, so this also covers an id with the sign bit set that
  // still reads as no language.
  EXPECT_EQ(langs.LanguageName(static_cast<int32_t>(0x80000000u)), "<none>");
  EXPECT_EQ(langs.LanguageName(0x0407), LocaleLanguageName(0x0407));
  EXPECT_FALSE(langs.LanguageName(0x0407).empty());
  EXPECT_EQ(langs.LanguageName(1142).rfind("Latin", 0), 0u);  // "Latin" when unnamed
  // 147 is one above the highest primary language that is listed, so the id 1171 gets the
  // placeholder name with its number.
  EXPECT_EQ(langs.LanguageName(1024 + 147), "<Another language (ID: 1171)>");
  const TStringList& list = langs.Languages();
  ASSERT_GT(list.GetCount(), 100);
  // Neighbours are compared with the list's own CompareStrings, because a plain byte comparison
  // could disagree with the order the list was sorted by.
  for (int32_t i = 1; i < list.GetCount(); ++i)
    ASSERT_LE(list.CompareStrings(list.Strings(i - 1).c_str(), list.Strings(i).c_str()), 0) << i;
  // Every id is sublanguage * 1024 + a primary language from 1 to 146.
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    // The list carries each id in its object slot as a pointer-sized integer. It is an id and not
    // an address, so it must never be dereferenced.
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(list.GetObject(i)));
    EXPECT_GE(id % 1024, 1);
    EXPECT_LE(id % 1024, 146);
  }
}

// Each listed language is one locale with a name of its own (language and country), so no
// two rows read the same; an id that names no locale has no name, even under a known language.
TEST_F(LangManagerTest, EveryListedLanguageHasANameOfItsOwn) {
  TSettingsStorage none;
  TLangManager langs(none);
  const TStringList& list = langs.Languages();
  std::map<std::string, int32_t> ids;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(list.GetObject(i)));
    // When the name is already in the map, emplace adds nothing and returns the earlier entry, so
    // the message can give both ids.
    const auto [at, added] = ids.emplace(list.Strings(i), id);
    EXPECT_TRUE(added) << list.Strings(i) << " names both " << at->second << " and " << id;
  }
  struct Case {
    int32_t id;
    const char* name;
  };
  const Case cases[] = {{0x0436, "Afrikaans (South Africa)"},
                        {0x0836, ""},  // no second Afrikaans locale
                        {0x0435, "Zulu (South Africa)"},
                        {0x1C35, ""},
                        {0x0C07, "German (Austria)"},
                        {0x241A, "Serbian (Latin, Serbia)"},
                        {0x081A, "Serbian (Latin, Serbia and Montenegro (Former))"}};
  for (const Case& c : cases) EXPECT_EQ(LocaleLanguageName(static_cast<uint32_t>(c.id)), c.name) << c.id;
  // 0x0836 is 2 * 1024 + 54, that is 2102. The locale gives it no name, so the manager falls back
  // to the placeholder with the decimal id.
  EXPECT_EQ(langs.LanguageName(0x0836), "<Another language (ID: 2102)>");
}

// Names are looked up one id at a time until a list is shown: each listed id gets its list
// name, and the sublanguage after a primary language's last listed one stays unlisted.
TEST_F(LangManagerTest, NamesOneAtATimeAgreeWithTheList) {
  TSettingsStorage none;
  // Two managers are needed: only the second is asked for its list, so the first has to look up
  // each name singly.
  TLangManager names(none);
  TLangManager listed(none);
  const TStringList& list = listed.Languages();
  std::map<int32_t, int32_t> lastSub;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(list.GetObject(i)));
    EXPECT_EQ(names.LanguageName(id), list.Strings(i)) << id;
    // A primary language not yet seen starts at 0 in the map. For example 0x0407 is 1031, which
    // gives primary 7 and sublanguage 1.
    lastSub[id % 1024] = std::max(lastSub[id % 1024], id / 1024);
  }
  for (const auto& [primary, sub] : lastSub) {
    const int32_t next = (sub + 1) * 1024 + primary;
    // The id stays within 16 bits while the sublanguage is below 64. When only sublanguage 1 was
    // listed, sublanguage 2 is tested just if the locale has no name for it, as a named but
    // unlisted id would not get the placeholder.
    if (sub + 1 < 64 && (sub > 1 || LocaleLanguageName(static_cast<uint32_t>(next)).empty())) {
      EXPECT_EQ(names.LanguageName(next), "<Another language (ID: " + std::to_string(next) + ")>");
    }
  }
  // 65543 has 7 in its low 16 bits, so cutting the id to 16 bits would lose the number the
  // placeholder has to show.
  EXPECT_EQ(names.LanguageName(64 * 1024 + 7), "<Another language (ID: 65543)>");
  EXPECT_EQ(names.LanguageName(-5), "<Another language (ID: -5)>");
}

TEST_F(LangManagerTest, HistoryKeepsEightAndRoundTripsThroughTheSettings) {
  SpellcheckerProofing proofing({0x040C, 0x0410});
  TSettingsStorage none;
  TLangManager langs(none);
  // Nothing stored: the user's language, then the spellcheckers from the last to the first.
  const int32_t user = static_cast<int32_t>(GetUserDefaultLCID() & 0xFFFF);
  // Each language added goes to the front, so the one added last comes first and the user's
  // language ends up last. If it is one of the spellchecker languages it moves forward with that
  // one and takes no place of its own.
  std::vector<int32_t> expected = {0x040C, 0x0410};
  if (user != 0x040C && user != 0x0410) expected.push_back(user);
  EXPECT_EQ(langs.History(), expected);

  // Nine additions to a history of eight push out the starting languages and also the 1.
  for (int32_t id = 1; id <= 9; ++id) langs.AddToHistory(id);
  EXPECT_EQ(langs.History(), (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2}));
  // An id already in the history moves to the front and is not entered twice, so the length stays
  // eight.
  langs.AddToHistory(5);
  EXPECT_EQ(langs.History(), (std::vector<int32_t>{5, 9, 8, 7, 6, 4, 3, 2}));
  {
    // The inner block destroys the writer before the same file is opened for reading.
    TIniFile out(Ini(), TIniFile::kWrite);
    langs.SaveHistory(out);
  }
  TIniFile in(Ini(), TIniFile::kRead);
  TLangManager back(in);
  EXPECT_EQ(back.History(), langs.History());

  // A stored count with a key missing takes the user's language there; a count out of range
  // is clamped.
  test::WriteFile(Ini(), "[LangHistory]\r\nCount=99\r\nA=1031\r\nC=1049\r\n");
  TIniFile damaged(Ini(), TIniFile::kRead);
  TLangManager partial(damaged);
  // Key B is missing and takes the user's language, which makes three ids with 1031 and 1049. If
  // the user's language is one of those two, only two different ids remain.
  ASSERT_EQ(partial.History().size(), (user == 1031 || user == 1049) ? 2u : 3u);
  EXPECT_EQ(partial.History().front(), 1031);
}

TEST_F(LangManagerTest, IndexOfLanguageNeedsACountAboveZeroUpToTheLastIndex) {
  const TLangCount records[] = {{1031, 0}, {1033, 2}, {1031, 1}, {1036, 4}};
  struct Case {
    int32_t Last, Id, Expected;
  };
  // Id 1031 with last index 3 gives 2, because the record at 0 has a count of zero; with last
  // index 1 nothing is left to find. Last index 9 lies past the four records, and is used only
  // with an id that is among them. Last index -1 means an empty range.
  const Case cases[] = {{3, 1031, 2}, {1, 1031, -1}, {3, 1033, 1}, {2, 1036, -1},
                        {9, 1036, 3}, {-1, 1033, -1}, {3, 1049, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(TLangManager::IndexOfLanguage(records, c.Last, c.Id), c.Expected)
        << c.Last << " " << c.Id;
}

TEST_F(LangManagerTest, DrawsTheItemWithSeparatorLines) {
  gfx_test::TFakeRenderer renderer;
  TSettingsStorage none;
  TLangManager langs(none);
  gfx_test::TTestBitmap target(60, 20);
  TCanvas& canvas = target.Canvas();
  canvas.Brush().ApplyColor(0xFFFFFF);
  canvas.Font().ApplyColor(0x0000FF);
  const TColorRef red = 0x0000FF;
  langs.DrawLanguageItem(1024, canvas, true, TRect{0, 0, 60, 20});
  // The separator is two lines in the font colour on rows 19 and 17, with the background showing
  // on rows 18 and 16. The mask drops the top byte of the pixel, which is no part of the colour.
  EXPECT_EQ(canvas.PixelAt(30, 19) & 0xFFFFFF, red);
  EXPECT_EQ(canvas.PixelAt(30, 17) & 0xFFFFFF, red);
  EXPECT_EQ(canvas.PixelAt(30, 18) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(canvas.PixelAt(30, 16) & 0xFFFFFF, 0xFFFFFFu);
  // "<none>" starts 3 pixels from the left, vertically centred (glyphs 4 high on 5).
  EXPECT_EQ(canvas.PixelAt(3, 9) & 0xFFFFFF, red);
  EXPECT_EQ(canvas.PixelAt(2, 9) & 0xFFFFFF, 0xFFFFFFu);
  // Without the separator the bottom rows stay filled.
  langs.DrawLanguageItem(1024, canvas, false, TRect{0, 0, 60, 20});
  EXPECT_EQ(canvas.PixelAt(30, 19) & 0xFFFFFF, 0xFFFFFFu);
  // With a spellchecker the text moves right by the glyph and 3 pixels.
  SpellcheckerProofing proofing({1024});
  langs.DrawLanguageItem(1024, canvas, false, TRect{0, 0, 60, 20});
  EXPECT_EQ(canvas.PixelAt(3 + 16 + 3 - 1, 9) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(canvas.PixelAt(3 + 16 + 3, 9) & 0xFFFFFF, red);
}

TEST(FrequencyList, MostFrequentRecordNeedsAStrictlyGreaterCount) {
  TFrequencyMemList list(4);
  // The two records differ in their last byte only, so they stay apart only if all four bytes are
  // compared.
  const char a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
  list.Use(a, 1);
  EXPECT_EQ(list.MostFrequent(), 0);
  list.Use(b, 5);
  EXPECT_EQ(list.MostFrequent(), 1);
  EXPECT_EQ(list.HighestCount(), 5);
  list.Use(a, 4);  // a tie: b stays
  EXPECT_EQ(list.CountOf(0), 5);
  EXPECT_EQ(list.MostFrequent(), 1);
  // The first record reaches 1 + 4 + 1 = 6 against 5, which is the first count strictly above the
  // other's.
  list.Use(a, 1);
  EXPECT_EQ(list.MostFrequent(), 0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf(b), 1);
  const char c[4] = {0, 0, 0, 0};
  EXPECT_EQ(list.IndexOf(c), -1);
}

TEST(CaretBitmap, OneBitHeaderAndRemadeOnlyWhenTheSizeChanges) {
  TCaretBitmap caret;
  EXPECT_EQ(caret.Header().biSize, 40u);
  EXPECT_EQ(caret.Header().biPlanes, 1);
  EXPECT_EQ(caret.Header().biBitCount, 1);
  EXPECT_EQ(caret.Header().biCompression, gdi::BI_RGB);
  EXPECT_EQ(caret.Palette()[0], (gdi::RGBQUAD{0, 0, 0, 0}));
  EXPECT_EQ(caret.Palette()[1], (gdi::RGBQUAD{0xFF, 0xFF, 0xFF, 0}));
  EXPECT_FALSE(caret.Bitmap());
  caret.SetSize(2, 18);
  const gdi::HBITMAP first = caret.Bitmap();
  ASSERT_TRUE(first);
  gdi::BITMAP bm{};
  ASSERT_GT(gdi::GetObject(first, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 2);
  EXPECT_EQ(bm.bmHeight, 18);
  caret.SetSize(2, 18);
  // Asking for the size it already has must keep the same handle, so code holding that handle is
  // not left with a deleted bitmap.
  EXPECT_EQ(caret.Bitmap(), first);
  caret.SetSize(3, 18);
  ASSERT_TRUE(caret.Bitmap());
  // The width is read back instead of comparing handles, since the system may hand out the value
  // of a deleted handle again. The variable first is not to be used after this change of size.
  ASSERT_GT(gdi::GetObject(caret.Bitmap(), sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 3);
  // A width of zero leaves no bitmap at all.
  caret.SetSize(0, 18);
  EXPECT_FALSE(caret.Bitmap());
}

}  // namespace
}  // namespace qv
