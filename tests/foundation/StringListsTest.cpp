/*
 * Fixes the visible behaviour of the string lists: order, lookup, line splitting, attached
 * objects, capacity growth, loading and saving. CaseSensitive, OrdinalCompare and CompareLocale
 * steer how a list compares strings, and so what sorting and searching return. TVectorStrings
 * stands in where the operations of the base class TStrings should run, and TWideStringList gets a
 * shorter round of similar checks. Expected orders are literals, except in one case with generated
 * names, which compares Sort with a quick sort kept here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport/StringItems.h"
#include "TestSupport/TempDir.h"
#include "foundation/CompareText.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "foundation/StringLists.h"

namespace qv {
namespace {

using test::Items;

// Overload for wide lists beside test::Items, so that narrow and wide cases read alike.
std::vector<std::u16string> Items(const TWideStringList& list) {
  std::vector<std::u16string> items;
  for (int32_t i = 0; i < list.GetCount(); ++i) items.push_back(list.Get(i));
  return items;
}

// The result is only a tag to compare; it points at no object and must not be dereferenced.
void* Obj(intptr_t n) {
  return reinterpret_cast<void*>(n);
}

// A minimal TStrings over a vector, so that the base class's own operations run; it
// records the update-state calls.
class TVectorStrings : public TStrings {
 public:
  // Nothing in this class checks an index, unlike TStringList, so callers must keep it in range.
  std::string Get(int32_t index) const override { return items[index].first; }
  int32_t GetCount() const override { return static_cast<int32_t>(items.size()); }
  void* GetObject(int32_t index) const override { return items[index].second; }
  void PutObject(int32_t index, void* object) override { items[index].second = object; }
  void Clear() override { items.clear(); }
  void Delete(int32_t index) override { items.erase(items.begin() + index); }
  // A new string starts with a null object, so a Put made of Delete and Insert has to restore the
  // old object afterwards.
  void Insert(int32_t index, std::string s) override {
    items.insert(items.begin() + index, {std::move(s), nullptr});
  }
  std::vector<std::pair<std::string, void*>> items;
  std::vector<bool> updateStates;

 protected:
  void SetUpdateState(bool updating) override { updateStates.push_back(updating); }
};

TEST(StringListTest, SortedAddGoesBeforeEqualItemsAndFindIsALowerBound) {
  TStringList list;
  list.SetSorted(true);
  EXPECT_EQ(list.AddObject("b", Obj(1)), 0);
  EXPECT_EQ(list.AddObject("a", Obj(2)), 0);
  EXPECT_EQ(list.AddObject("B", Obj(3)), 1);  // case ignored: before the first b
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "B", "b"}));
  EXPECT_EQ(list.GetObject(1), Obj(3));
  EXPECT_EQ(list.GetObject(2), Obj(1));
  // Find sets the index even when it fails, to the place where the text would go: c sorts after
  // all three items and gives 3, while 0 sorts before them and gives 0.
  int32_t index = -1;
  EXPECT_TRUE(list.Find("b", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("0", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf("A"), 0);
  EXPECT_EQ(list.IndexOf("c"), -1);
  list.DeleteString("a");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"B", "b"}));
}

TEST(StringListTest, SortedAddOfTheIssueCase) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"b", "a", "b"}) list.Add(s);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "b"}));
}

TEST(StringListTest, OrdinalCompareKeepsByteOrder) {
  TStringList list;
  list.OrdinalCompare = true;
  list.SetSorted(true);
  // Byte values decide here: 0x42, 0x61, 0x62, 0xE9. A locale order would put B next to b.
  for (const char* s : {"b", "a", "B", "\xE9"}) list.Add(s);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"B", "a", "b", "\xE9"}));
}

TEST(StringListTest, IndexOfIgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  list.SetText("Apple\r\n\xC9t\xE9");
  EXPECT_EQ(list.IndexOf("apple"), 0);
  // Case folding covers bytes above 0x7F too: 0xC9 and 0xE9 are the capital and small e acute.
  EXPECT_EQ(list.IndexOf("\xE9t\xE9"), 1);
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOf("apple"), -1);
  EXPECT_EQ(list.IndexOf("Apple"), 0);
}

TEST(StringListTest, ListLocaleOrdersTheSortAndIsPoppedAfterwards) {
  const uint32_t before = CompareLocale();
  const size_t depth = CompareLocaleDepth();
  TStringList german, swedish;
  german.CompareLocale = 0x0407;
  swedish.CompareLocale = 0x041D;
  // SetSorted(true) sorts the items already present. The list's locale applies only while it
  // compares; if it stayed on the stack, later comparisons elsewhere would run in it, hence the
  // checks of both value and depth.
  for (TStringList* list : {&german, &swedish}) {
    list->SetText("z\n\xE4\na");  // z, ä, a
    list->SetSorted(true);
    EXPECT_EQ(CompareLocale(), before);
    EXPECT_EQ(CompareLocaleDepth(), depth);
  }
  EXPECT_EQ(Items(german), (std::vector<std::string>{"a", "\xE4", "z"}));
  EXPECT_EQ(Items(swedish), (std::vector<std::string>{"a", "z", "\xE4"}));
  int32_t index = -1;
  // Find must use the list's locale as well, since Swedish places this letter after z and German
  // places it beside a.
  EXPECT_TRUE(swedish.Find("\xC4", index));  // Ä
  EXPECT_EQ(index, 2);
}

TEST(StringListTest, InvalidLocaleNeverCrashes) {
  TStringList list;
  list.CompareLocale = 0x1234;
  list.SetText("c\nb\na\nb");
  // With this locale no useful comparison is possible. Sort leaves the order as it was, a sorted
  // Add still adds its item, and IndexOf gives -1 even for an item that is present.
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "a", "b"}));
  list.SetSorted(true);
  list.Add("x");
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.IndexOf("a"), -1);
  EXPECT_EQ(FindStringsPrefix(list, "a", true), 0);
}

TEST(StringListTest, SortIsTheQuickSortWithTheListComparison) {
  TStringList list;
  // The equal pair ends as the quick sort leaves it (traced by hand).
  list.SetText("delta\nAlpha\ncharlie\nbravo\nalpha\nEcho");
  // The first pivot is charlie (index 2). Swapping delta with alpha puts alpha at 0, ahead of
  // Alpha at 1. The part 0 to 2 then has Alpha as its pivot; alpha compares equal and stops the
  // scan, so the two are swapped and Alpha ends first.
  list.Sort();
  EXPECT_EQ(Items(list),
            (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie", "delta", "Echo"}));
  list.CaseSensitive = true;
  list.SetText("b\nB\na\nA");
  list.Sort();
  // Case-sensitive still means a locale order, with a just before A. Byte order would put both
  // capitals first.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "A", "b", "B"}));
}

// The sort compares sort keys made once per item; a quick sort comparing the texts themselves
// in the list's locale (the oracle below) must give the same order, ties included, for names
// that differ by case, accents, punctuation and digits only.
std::vector<std::string> OracleQuickSort(std::vector<std::string> items, bool caseSensitive) {
  // Both functions compare in the current compare locale, so the caller has to set it before
  // sorting.
  const auto compare = [&](const std::string& a, const std::string& b) {
    return caseSensitive ? ComparePCharLocale(a.c_str(), b.c_str()) : ComparePCharLocaleNoCase(a.c_str(), b.c_str());
  };
  std::function<void(int32_t, int32_t)> sort = [&](int32_t left, int32_t right) {
    int32_t i, j;
    do {
      i = left;
      j = right;
      // The pivot is a copy because the swaps below move items; a reference could change its text
      // in the middle of a pass.
      const std::string pivot = items[static_cast<size_t>(left + (right - left) / 2)];
      do {
        while (i < right && compare(items[static_cast<size_t>(i)], pivot) < 0) ++i;
        while (j > left && compare(items[static_cast<size_t>(j)], pivot) > 0) --j;
        // Equal indexes must enter too. The swap then does nothing, but both indexes have to move
        // on or the loop would not end.
        if (i <= j) {
          std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      // Recursion takes the left part. The right part is handled by the outer loop with left moved
      // up to i, which picks the same pivots as a second recursive call would.
      if (left < j) sort(left, j);
      left = i;
    } while (i < right);
  };
  // An empty vector has no pivot to read, and a single item is in order already.
  if (items.size() > 1) sort(0, static_cast<int32_t>(items.size()) - 1);
  return items;
}

TEST(StringListTest, SortByKeysGivesTheOrderOfComparingTheTexts) {
  const char* const kParts[] = {"a", "A", "b", "\xE4", "\xC4", "-", "'", "1", "10", "2", "_", " ", "z", "\xE9", "e"};
  // The fixed seed and the generator written out here give the same names on every run, so a
  // failure can be repeated.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low 16 bits are dropped because they repeat with short periods in a generator that wraps
    // at 32 bits; 15 bits remain, 0 to 32767.
    return (seed >> 16) & 0x7FFF;
  };
  for (const uint32_t locale : {0u, 0x0407u, 0x041Du}) {
    for (const bool caseSensitive : {false, true}) {
      std::vector<std::string> items;
      for (int32_t n = 0; n < 300; ++n) {
        std::string name;
        // One to four parts out of 15 make repeated names and near ties likely among the 300
        // items.
        for (uint32_t k = next() % 4 + 1; k > 0; --k) name += kParts[next() % std::size(kParts)];
        items.push_back(name);
      }
      TStringList list;
      list.CaseSensitive = caseSensitive;
      // Locale 0 keeps the list's default setting.
      if (locale) {
        list.CompareLocale = locale;
      }
      // Add on an unsorted list appends, so both sorts start from the same sequence. That matters
      // because a quick sort leaves ties in an order that depends on where it started.
      for (const std::string& item : items) list.Add(item);
      list.Sort();
      std::vector<std::string> expected;
      {
        // Taking the locale from the list makes the oracle follow the default as well as the two
        // explicit locales.
        TCompareLocaleScope scope(list.CompareLocale);
        expected = OracleQuickSort(items, caseSensitive);
      }
      EXPECT_EQ(Items(list), expected) << "locale " << locale << (caseSensitive ? ", case-sensitive" : "");
    }
  }
}

TEST(StringListTest, TextLines) {
  // CR LF is one line break, while a lone CR or LF is one each, so LF CR leaves an empty line
  // between. A break at the end adds no further line. A zero byte ends the text: the last row
  // keeps a and b and drops the rest, although its length of 7 covers it.
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // The old item shows that SetText replaces the content, even when the new text is empty.
    list.Add("old");
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.lines) << c.text;
  }
  TStringList list;
  EXPECT_EQ(list.GetText(), "");
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(list.GetText(), "a\r\nb");
  EXPECT_STREQ(list.GetTextBuffer().get(), "a\r\nb");
}

TEST(StringListTest, EditingKeepsObjectsWithTheirStrings) {
  TStringList list;
  for (int i = 0; i < 4; ++i) list.AddObject(std::string(1, char('a' + i)), Obj(i + 1));
  list.Exchange(0, 3);
  list.Move(0, 2);  // d b c a -> b c d a
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "d", "a"}));
  // Obj(4) was attached to d, which Exchange took from index 3 to 0 and Move took on to 2.
  EXPECT_EQ(list.GetObject(2), Obj(4));
  list.Put(2, "D");
  EXPECT_EQ(list.GetObject(2), Obj(4));
  list.Delete(0);
  // Deleting b shifted a from index 3 to 2, and its object went with it.
  EXPECT_EQ(list.IndexOfObject(Obj(1)), 2);
  list.Insert(1, "x");
  EXPECT_EQ(list.GetObject(1), nullptr);
  list.Insert(-1, "bad");  // bad indexes are ignored
  list.Insert(99, "bad");
  list.Delete(99);
  list.Put(-1, "bad");
  EXPECT_EQ(list.Get(99), "");
  EXPECT_EQ(list.GetObject(-1), nullptr);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "x", "D", "a"}));
  // Shrinking drops items from the end; growing again adds empty strings with null objects and
  // does not bring the old ones back.
  list.SetCount(2);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "x"}));
  list.SetCount(3);
  EXPECT_EQ(list.Get(2), "");
  EXPECT_EQ(list.GetObject(2), nullptr);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(StringListTest, GrowthSteps) {
  TStringList list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add("x");
    // A capacity is noted only when it changes. It grows by 4 up to 12, by 16 up to 76, and then
    // by a quarter rounded down: 76 + 19 = 95, 95 + 23 = 118.
    if (capacities.empty() || capacities.back() != list.GetCapacity())
      capacities.push_back(list.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  list.SetCapacity(2);  // cuts items off
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(StringsTest, BaseOperationsGoThroughTheVirtuals) {
  TVectorStrings strings;
  // Updates nest, and only the outermost pair reaches SetUpdateState. The update made by SetText
  // lies inside this one, so a single true and a single false are recorded.
  strings.BeginUpdate();
  strings.SetText("a\nb\nc");  // nested update
  strings.EndUpdate();
  EXPECT_EQ(strings.updateStates, (std::vector<bool>{true, false}));
  strings.PutObject(0, Obj(7));
  // The object follows a: the order a b c becomes c b a, then b c a, which leaves a at index 2.
  strings.Exchange(0, 2);
  strings.Move(0, 1);
  EXPECT_EQ(Items(strings), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(strings.GetObject(2), Obj(7));
  strings.Put(2, "A");  // delete and insert, the object kept
  EXPECT_EQ(strings.GetObject(2), Obj(7));
  EXPECT_EQ(strings.IndexOf("C"), 1);

  TStringList copy;
  copy.CaseSensitive = true;
  copy.Add("old");
  // Assign replaces the old item and brings the objects along, but the target's own CaseSensitive
  // stays set.
  copy.Assign(strings);
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"b", "c", "A"}));
  EXPECT_EQ(copy.GetObject(2), Obj(7));
  EXPECT_TRUE(copy.CaseSensitive);
  copy.AddStrings(strings);
  EXPECT_EQ(copy.GetCount(), 6);
}

TEST(StringsFileTest, SaveWritesTheTextAndLoadReadsItsLines) {
  test::TTestDir dir;
  const std::string name = dir.Path("list.txt");
  test::WriteFile(name, "an older and longer content");
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.SaveToFile(name);  // truncates; no final line break
  EXPECT_EQ(test::ReadFile(name), "a\r\nb");

  test::WriteFile(name, "x\r\ny\nz\r\n");
  // CR LF and a lone LF both separate lines, and the final break adds no fourth item.
  list.LoadFromFile(name);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y", "z"}));

  // Loading lets others read and write: a writer that lets others read does not stop it.
  TFileStream writer(name, fmOpenReadWrite | fmShareDenyWrite);
  TStringList other;
  other.LoadFromFile(name);
  EXPECT_EQ(other.GetCount(), 3);
}

TEST(StringsFileTest, LoadFromStreamReadsFromThePositionInOneUpdate) {
  TMemoryStream stream;
  const std::string bytes = "skip|a\r\nb";
  stream.WriteExact(bytes.data(), static_cast<int32_t>(bytes.size()));
  // WriteExact left the position at the end. Position 5 is just behind the five bytes of "skip|",
  // which must not turn up in the list.
  stream.MoveToPosition(5);
  TVectorStrings list;
  list.Add("old");
  // Calls recorded during the setup are dropped, so that only those of the load are compared.
  list.updateStates.clear();
  list.LoadFromStream(stream);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.updateStates, (std::vector<bool>{true, false}));

  stream.MoveToPosition(bytes.size());  // at the end: no lines
  list.LoadFromStream(stream);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(StringsFileTest, FailuresAreTheSilentAbort) {
  test::TTestDir dir;
  TStringList list;
  list.Add("a");
  EXPECT_THROW(list.LoadFromFile(dir.Path("missing.txt")), EAbort);
  // The open fails before the list is touched, so the old item survives.
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_THROW(list.SaveToFile(dir.Path("no-folder/out.txt")), EAbort);
  TResourceStream readOnly(nullptr, 0);  // takes no bytes
  EXPECT_THROW(list.SaveToStream(readOnly), EAbort);
  TStringList empty;
  EXPECT_NO_THROW(empty.SaveToStream(readOnly));  // nothing to write
}

TEST(TypeAheadTest, SortedAndUnsorted) {
  TStringList list;
  list.SetText("apple\napricot\nbanana");
  list.SetSorted(true);
  // The sorted flag is an argument, so both searches run on the same list. The sorted search
  // settles for the longest beginning it can match: apz shares ap with item 0, bananas shares
  // banana with item 2, and x matches nothing yet gives 0. The unsorted search needs the whole
  // typed text and otherwise gives -1. Empty text gives -1 in both.
  struct Case {
    const char* typed;
    bool sorted;
    int32_t index;
  } cases[] = {
      {"apz", true, 0}, {"b", true, 2},       {"x", true, 0},    {"", true, -1},
      {"APR", true, 1}, {"bananas", true, 2}, {"apri", true, 1}, {"ban", false, 2},
      {"q", false, -1}, {"AP", false, 0},     {"", false, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindStringsPrefix(list, c.typed, c.sorted), c.index) << c.typed << c.sorted;
  list.CaseSensitive = true;
  EXPECT_EQ(FindStringsPrefix(list, "AP", false), -1);
  // An empty list gives -1 even in the sorted search, as there is no item 0 to fall back on.
  TStringList empty;
  EXPECT_EQ(FindStringsPrefix(empty, "a", true), -1);
}

TEST(WideStringListTest, Operations) {
  TWideStringList list;
  // Add and AddObject return the new count here, not the index that TStringList returns.
  EXPECT_EQ(list.Add(u"b"), 1);
  EXPECT_EQ(list.AddObject(u"\u00C4", Obj(5)), 2);
  EXPECT_EQ(list.GetObject(1), Obj(5));
  list.Insert(0, u"z");
  list.Move(0, 2);
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"b", u"\u00C4", u"z"}));
  EXPECT_EQ(list.GetObject(1), Obj(5));
  list.Exchange(0, 2);
  // Put changes the text only; the object stays at index 1 and is followed through the sorts
  // below.
  list.Put(1, u"\u00E4");
  EXPECT_EQ(list.IndexOf(u"\u00C4"), 1);  // case ignored
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOf(u"\u00C4"), -1);
  list.CaseSensitive = false;
  list.CompareLocale = 0x041D;
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"b", u"z", u"\u00E4"}));
  // Sort moves each object with its string: the tagged letter comes last in the Swedish order and
  // so takes its object to index 2.
  EXPECT_EQ(list.GetObject(2), Obj(5));
  list.CompareLocale = 0x0407;
  list.Sort();
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"\u00E4", u"b", u"z"}));
  list.Delete(0);
  // An index out of range is ignored, so only the deletion above counts.
  list.Delete(7);
  EXPECT_EQ(list.GetCount(), 2);
  list.SetText(u"a\r\nb\n\rc");
  EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"a", u"b", u"", u"c"}));
  list.SetText(u"");
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(WideStringListTest, TypeAhead) {
  TWideStringList list;
  list.SetText(u"apple\napricot\nbanana");
  // The rules match the narrow search: sorted, apz falls back on item 0 through ap, and x gives 0
  // without any match.
  EXPECT_EQ(FindWideStringsPrefix(list, u"apz", true), 0);
  EXPECT_EQ(FindWideStringsPrefix(list, u"B", true), 2);
  EXPECT_EQ(FindWideStringsPrefix(list, u"x", true), 0);
  EXPECT_EQ(FindWideStringsPrefix(list, u"APR", false), 1);
  list.CaseSensitive = true;
  EXPECT_EQ(FindWideStringsPrefix(list, u"APR", false), -1);
}

}  // namespace
}  // namespace qv
