/*
 * Checks the date and time pictures offered for a language, the rules that repair a record's
 * indexes, and the way the records are loaded and saved. An index counts through one list per
 * language class, dates first and times after them, and records, overrides and picture lists all
 * use that index. Results also depend on the user's own language, which is process-wide, so tests
 * set it through UserLocale. MemoryStore stands in for the settings store and lets a test write
 * raw values or inspect saved ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "foundation/DateFormats.h"

namespace qv {
namespace {

// Sets the user's language for one scope. The old one is saved before the change and restored by
// the destructor, which also runs when a failed ASSERT leaves the test early.
class UserLocale {
 public:
  explicit UserLocale(uint32_t id) : saved_(UserDefaultLocaleId()) { SetUserDefaultLocaleId(id); }
  ~UserLocale() { SetUserDefaultLocaleId(saved_); }

 private:
  uint32_t saved_;
};

// Settings kept in memory the way the store reads them: integers clamped when present,
// the default when absent.
class MemoryStore : public IDateTimeFormatStore {
 public:
  // Keyed by section and key, with each value held as text whatever its type.
  std::map<std::pair<std::string, std::string>, std::string> values;

  void Set(const std::string& section, const std::string& key, const std::string& value) {
    values[{section, key}] = value;
  }
  // Returns null for a missing entry; otherwise the pointer refers to the text inside the map and
  // sees later changes to it.
  const std::string* Find(const std::string& section, const std::string& key) const {
    auto it = values.find({section, key});
    return it == values.end() ? nullptr : &it->second;
  }
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def, int32_t min,
                      int32_t max) override {
    const std::string* v = Find(section, key);
    if (!v) return def;
    // Clamping happens in long long, before the narrowing cast, so a stored number beyond 32 bits
    // ends at the limit instead of wrapping. Text that is not a number makes stoll throw.
    return static_cast<int32_t>(std::clamp<long long>(std::stoll(*v), min, max));
  }
  bool ReadBool(const std::string& section, const std::string& key, bool def) override {
    const std::string* v = Find(section, key);
    return v ? *v == "1" : def;
  }
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) override {
    const std::string* v = Find(section, key);
    return v ? *v : def;
  }
  void WriteInteger(const std::string& section, const std::string& key, int32_t value) override {
    Set(section, key, std::to_string(value));
  }
  void WriteBool(const std::string& section, const std::string& key, bool value) override {
    Set(section, key, value ? "1" : "0");
  }
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    Set(section, key, value);
  }
};

// The list's object slots carry picture indexes cast to pointers. They are converted back and must
// not be followed as addresses.
std::vector<int32_t> Indexes(const std::unique_ptr<TStringList>& list) {
  std::vector<int32_t> r;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    r.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(list->GetObject(i))));
  return r;
}

// An item's picture and index.
std::pair<std::string, int32_t> Item(const std::unique_ptr<TStringList>& list, int32_t i) {
  return {list->Get(i), static_cast<int32_t>(reinterpret_cast<intptr_t>(list->GetObject(i)))};
}

// The end is excluded: Range(18, 22) gives 18 to 21.
std::vector<int32_t> Range(int32_t from, int32_t to) {
  std::vector<int32_t> r;
  for (int32_t i = from; i < to; ++i) r.push_back(i);
  return r;
}

TEST(DateFormats, ClassesOfLanguages) {
  struct Case {
    uint32_t language;
    int formatClass, dates, all;
  };
  // Both French identifiers belong to class 2, with 28 dates and 3 times; the other classes have
  // 18 dates and 4 times.
  const Case cases[] = {{1036, 2, 28, 31}, {3084, 2, 28, 31}, {1033, 1, 18, 22},
                        {2057, 0, 18, 22}, {1031, 0, 18, 22}, {0, 0, 18, 22}};
  for (const Case& c : cases) {
    const int cls = DateFormatClassOfLanguage(c.language);
    EXPECT_EQ(cls, c.formatClass) << c.language;
    EXPECT_EQ(DateFormatDateCount(cls), c.dates) << c.language;
    EXPECT_EQ(DateFormatCount(cls), c.all) << c.language;
    // Times follow directly after the dates, so the number of dates is also the index of the first
    // time.
    EXPECT_EQ(DefaultTimeFormatIndex(cls), c.dates) << c.language;
    EXPECT_EQ(BuiltInDateTimePicture(cls, 0), "ddddd");
    EXPECT_EQ(BuiltInDateTimePicture(cls, 1), "dddddd");
    EXPECT_EQ(BuiltInDateTimePicture(cls, c.dates), "HH:mm");
  }
  EXPECT_EQ(BuiltInDateTimePicture(2, 30), "hh 'h' mm");
  // 22 is one past the last index of class 0, and like a negative index it gives an empty picture.
  EXPECT_EQ(BuiltInDateTimePicture(0, 22), "");
  EXPECT_EQ(BuiltInDateTimePicture(0, -1), "");
}

TEST(DateFormats, RecordValidation) {
  UserLocale german(1031);
  struct Case {
    uint32_t language;
    int32_t lastUsed, defaultTime, defaultDate;
    int32_t expectLastUsed, expectTime, expectDate;
  };
  // The last used index may be a date or a time, but each default must lie in its own part of the
  // list. The lowest date is 0 for the user's language and 2 for others. In {1031, 22, 5, 18}, 22
  // is past the end and becomes 0, 5 is a date and becomes 18, the first time, and 18 is a time
  // and becomes 0.
  const Case cases[] = {
      {1031, 5, 19, 3, 5, 19, 3},    // all valid
      {1031, -1, -1, -1, 0, 18, 0},  // stored defaults missing
      {1031, 22, 5, 18, 0, 18, 0},   // time index among the dates, date among the times
      {1031, 21, 22, 17, 21, 18, 17},
      {2057, 0, 18, 0, 2, 18, 2},  // not the user's language: 0 and 1 are not offered
      {2057, 1, 18, 1, 2, 18, 2},
      {2057, -1, -1, -1, 2, 18, 2},
      {1036, 30, 28, 27, 30, 28, 27},  // French has 28 dates
      {1036, 31, 18, 28, 2, 28, 2},
  };
  for (const Case& c : cases) {
    const TLangDateTimeFormatInfo r(c.language, "", c.lastUsed, c.defaultTime, c.defaultDate);
    EXPECT_EQ(r.LastUsed, c.expectLastUsed) << c.language << " " << c.lastUsed;
    EXPECT_EQ(r.DefaultTime, c.expectTime) << c.language << " " << c.defaultTime;
    EXPECT_EQ(r.DefaultDate, c.expectDate) << c.language << " " << c.defaultDate;
    // Repairing an index does not count as a change, so it does not by itself cause the record to
    // be saved.
    EXPECT_FALSE(r.Changed);
  }
}

TEST(DateFormats, OverrideLinesFitTheClass) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "line" + std::to_string(i) + "\r\n";
  // There is one override line per picture, so of the 40 lines only the first 22 are kept.
  const TLangDateTimeFormatInfo many(2057, forty, 0, 0, 0);
  ASSERT_EQ(many.Overrides.size(), 22u);
  EXPECT_EQ(many.Overrides[21], "line21");

  const TLangDateTimeFormatInfo few(2057, "a\nb\r\nc", 0, 0, 0);
  // Both "\n" and "\r\n" end a line; the three lines given are filled up with 19 empty ones.
  ASSERT_EQ(few.Overrides.size(), 22u);
  EXPECT_EQ(few.Overrides[2], "c");
  EXPECT_EQ(std::count(few.Overrides.begin(), few.Overrides.end(), ""), 19);

  const TLangDateTimeFormatInfo french(1036, "", 0, 0, 0);
  EXPECT_EQ(french.Overrides.size(), 31u);
}

TEST(DateFormats, PictureLists) {
  UserLocale american(1033);
  // The fraction is the time of day, 0.75 being 18:00. A fixed moment keeps the rendered texts the
  // same on every run.
  const TDateTime may1 = MakeDate(2024, 5, 1) + 0.75;

  TLangDateTimeFormatInfo own(1033, "", 0, 0, 0);
  EXPECT_EQ(Indexes(BuildDateTimePictureList(own, kPictureKindDates, false, may1)), Range(0, 18));
  EXPECT_EQ(Indexes(BuildDateTimePictureList(own, kPictureKindTimes, false, may1)), Range(18, 22));
  // The kind is a set of flags: 3 asks for dates and times together, 0 for neither.
  EXPECT_EQ(Indexes(BuildDateTimePictureList(own, 3, false, may1)), Range(0, 22));
  EXPECT_EQ(BuildDateTimePictureList(own, 0, false, may1)->GetCount(), 0);

  TLangDateTimeFormatInfo french(1036, "", 0, 0, 0);
  const auto dates = BuildDateTimePictureList(french, kPictureKindDates, false, may1);
  // French is not the user's language here, so the list begins at index 2 and positions in it
  // differ from picture indexes.
  EXPECT_EQ(Indexes(dates), Range(2, 28));
  EXPECT_EQ(Item(dates, 0), std::make_pair(std::string("dd/MM/yy"), 2));
  const auto times = BuildDateTimePictureList(french, kPictureKindTimes, false, may1);
  EXPECT_EQ(Item(times, times->GetCount() - 1), std::make_pair(std::string("hh 'h' mm"), 30));

  // An override takes the built-in picture's place.
  TLangDateTimeFormatInfo british(2057, "\n\n\nd/M/yyyy", 0, 0, 0);
  const auto items = BuildDateTimePictureList(british, kPictureKindDates, false, may1);
  // Three line ends put the override at index 3, which is the second item because indexes 0 and 1
  // are left out.
  EXPECT_EQ(Item(items, 1), std::make_pair(std::string("d/M/yyyy"), 3));
}

TEST(DateFormats, DistinctListDropsLaterPicturesThatRenderAlike) {
  UserLocale american(1033);
  const TDateTime may1 = MakeDate(2024, 5, 1) + 0.75;
  // Ten line ends make the text appended next the line with index 10.
  std::string overrides(10, '\n');
  overrides += "dd.MM.yyyy";  // index 10 renders like index 6
  TLangDateTimeFormatInfo british(2057, overrides, 0, 0, 0);
  const auto all = BuildDateTimePictureList(british, kPictureKindDates, false, may1);
  const auto distinct = BuildDateTimePictureList(british, kPictureKindDates, true, may1);
  std::vector<int32_t> expected = Indexes(all);
  // Of two pictures that render alike the one with the lower index stays, so 10 goes and 6
  // remains.
  expected.erase(std::find(expected.begin(), expected.end(), 10));
  EXPECT_EQ(Indexes(distinct), expected);

  // The user's short date ("ddddd", index 0) renders like the override at index 4.
  TLangDateTimeFormatInfo own(1033, "\n\n\n\nM/d/yyyy", 0, 0, 0);
  const std::vector<int32_t> ownDistinct =
      Indexes(BuildDateTimePictureList(own, kPictureKindDates, true, may1));
  // In the American format both give 5/1/2024 for this date, so index 4 is dropped.
  EXPECT_EQ(std::count(ownDistinct.begin(), ownDistinct.end(), 4), 0);
  EXPECT_EQ(ownDistinct[0], 0);
}

TEST(DateFormats, ForLanguageAndAssign) {
  UserLocale american(1033);
  TDateTimeFormatInfo info;
  TLangDateTimeFormatInfo& fr = info.ForLanguage(1036);
  EXPECT_EQ(info.Count(), 1);
  EXPECT_FALSE(fr.Changed);
  EXPECT_EQ(fr.DefaultDate, 2);
  EXPECT_EQ(fr.DefaultTime, 28);
  // The first request creates the record with repaired defaults; later ones return the same
  // object.
  EXPECT_EQ(&info.ForLanguage(1036), &fr);
  info.ForLanguage(1033).LastUsed = 7;
  EXPECT_EQ(info.Count(), 2);
  // fr is used here after another record was added, so adding one must not move those that exist.
  fr.Changed = true;

  TDateTimeFormatInfo copy;
  copy.ForLanguage(1031);
  copy.Assign(info);
  // Assign replaces the earlier German record instead of merging with it, and it copies the
  // records themselves, as the differing addresses show.
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Record(0).Language, 1036u);
  EXPECT_TRUE(copy.Record(0).Changed);
  EXPECT_EQ(copy.Record(1).LastUsed, 7);
  EXPECT_NE(&copy.Record(0), &info.Record(0));
}

TEST(DateFormats, LoadFromTheStore) {
  UserLocale american(1033);
  MemoryStore store;
  store.Set("DateTime", "LastUsedDateTimeCaseFormat", "9");  // clamped to 4
  store.Set("DateTime", "UpdDtTm", "1");
  store.Set("DateTime", "Count", "3");
  store.Set("DateTime\\0", "Lang", "2057");
  store.Set("DateTime\\0", "DefDateFmt", "0");  // not the user's language: 2
  store.Set("DateTime\\0", "DefTimeFmt", "5");  // a date index: the class default 18
  // "||" separates the lines, so two of them put "dd MMM" at index 2.
  store.Set("DateTime\\0", "Overrides", "||||dd MMM||");
  store.Set("DateTime\\1", "Lang", "1036");
  store.Set("DateTime\\1", "DefDateFmt", "-4");  // clamped to 0, then 2
  store.Set("DateTime\\1", "LastDateFmt", "29");
  store.Set("DateTime\\2", "Lang", "2057");  // a second record of one language

  TDateTimeFormatInfo info;
  info.Load(store);
  EXPECT_EQ(info.LastCaseFormat, 4);
  EXPECT_TRUE(info.UpdateAutomatically);
  ASSERT_EQ(info.Count(), 3);
  // Read from the highest number down.
  EXPECT_EQ(info.Record(0).Language, 2057u);
  EXPECT_EQ(info.Record(1).Language, 1036u);
  const TLangDateTimeFormatInfo& british = info.Record(2);
  // Loaded records count as changed. Save writes only changed ones, so without the mark loading
  // and saving would lose them.
  EXPECT_TRUE(british.Changed);
  EXPECT_EQ(british.DefaultDate, 2);
  EXPECT_EQ(british.DefaultTime, 18);
  EXPECT_EQ(british.LastUsed, 2);
  EXPECT_EQ(british.Overrides[2], "dd MMM");
  EXPECT_EQ(british.Overrides.size(), 22u);
  EXPECT_EQ(info.Record(1).DefaultDate, 2);
  EXPECT_EQ(info.Record(1).LastUsed, 29);
  // The search favours the end of the list, where the lowest stored number was put by the backward
  // reading. Of two stored records for one language, DateTime\0 therefore wins over DateTime\2.
  EXPECT_EQ(&info.ForLanguage(2057), &british);  // the last record of the language

  MemoryStore empty;
  // Loading first discards the records already held, and values absent from the store return to
  // their defaults.
  info.Load(empty);
  EXPECT_EQ(info.Count(), 0);
  EXPECT_EQ(info.LastCaseFormat, 0);
  EXPECT_FALSE(info.UpdateAutomatically);
}

TEST(DateFormats, SaveWritesChangedRecordsOnly) {
  UserLocale american(1033);
  TDateTimeFormatInfo info;
  info.LastCaseFormat = 3;
  // This record comes first in memory but is skipped. The stored numbers count written records, so
  // the French one becomes DateTime\0 and the count is 1.
  info.ForLanguage(1031);  // untouched: not saved
  TLangDateTimeFormatInfo& fr = info.ForLanguage(1036);
  fr.Overrides[3] = "'le' dd/MM";
  fr.LastUsed = 30;
  fr.Changed = true;

  MemoryStore store;
  info.Save(store);
  EXPECT_EQ(*store.Find("DateTime", "Count"), "1");
  EXPECT_EQ(*store.Find("DateTime", "LastUsedDateTimeCaseFormat"), "3");
  EXPECT_EQ(*store.Find("DateTime", "UpdDtTm"), "0");
  EXPECT_EQ(*store.Find("DateTime\\0", "Lang"), "1036");
  EXPECT_EQ(*store.Find("DateTime\\0", "LastDateFmt"), "30");
  EXPECT_EQ(store.Find("DateTime\\1", "Lang"), nullptr);
  // The lines are stored joined in one value without line breaks.
  EXPECT_EQ(store.Find("DateTime\\0", "Overrides")->find('\n'), std::string::npos);

  TDateTimeFormatInfo back;
  back.Load(store);
  ASSERT_EQ(back.Count(), 1);
  // Compares all 31 lines, so the empty ones must survive the round trip too, or index 3 would
  // shift.
  EXPECT_EQ(back.Record(0).Overrides, fr.Overrides);
  EXPECT_EQ(back.Record(0).LastUsed, 30);
  EXPECT_EQ(back.Record(0).DefaultDate, fr.DefaultDate);
  EXPECT_EQ(back.Record(0).DefaultTime, fr.DefaultTime);
  EXPECT_EQ(back.LastCaseFormat, 3);
}

}  // namespace
}  // namespace qv
