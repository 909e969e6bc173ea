/*
 * Holds three fixed tables of date and time pictures, chosen by language, and the records that
 * remember each language's choices as indexes into its table. A record brings stored values into
 * range when it is constructed. TDateTimeFormatInfo finds records by language and moves them to
 * and from the settings store. BuildDateTimePictureList turns a record into the list of pictures
 * to offer, putting its override lines in place of the built-in ones. Indexes and override lines
 * are both matched to pictures by position, so the order of a table is part of the stored format.
 */
#include "foundation/DateFormats.h"

#include <array>
#include <climits>

namespace qv {
namespace {

struct TFormatClass {
  // Pictures below this index are the date group, the rest the time group. Pictures that show both
  // a date and a time belong to the date group.
  int DateCount;
  std::vector<std::string> Pictures;  // dates first, then times
};

const std::array<TFormatClass, 3>& FormatClasses() {
  // Every class starts with "ddddd" and "dddddd", and other code relies on it: these two expand to
  // the user's own locale pictures, so indexes below 2 are withheld for other languages. An
  // insertion in the middle would shift the meaning of indexes and override lines already stored,
  // and one among the dates must also raise the count in front.
  static const std::array<TFormatClass, 3> classes = {{
      {18,
       {"ddddd",
        "dddddd",
        "dd MMMM yyyy",
        "dd/MM/yy",
        "yyyy-MM-dd",
        "dd-MMM-yy",
        "dd.MM.yyyy",
        "dd MMM. yy",
        "MMMM yy",
        "MMM-yy",
        "dd/MM/yyyy HH:mm",
        "dd/MM/yyyy HH:mm:ss",
        "dd/MM/yyyy HH:mm tt",
        "dd/MM/yyyy HH:mm:ss tt",
        "dddd, dd MMMM yyyy, HH:mm",
        "dddd, dd MMMM yyyy, hh:mm tt",
        "dddd, dd MMMM yyyy, HH:mm:ss",
        "dddd, dd MMMM yyyy, hh:mm:ss tt",
        "HH:mm",
        "HH:mm:ss",
        "h:mm tt",
        "h:mm:ss tt"}},
      {18,
       {"ddddd",
        "dddddd",
        "MMMM dd, yyyy",
        "dd MMMM yyyy",
        "M/dd/yy",
        "yyyy-MM-dd",
        "dd-MMM-yy",
        "M.dd.yyyy",
        "MMM. dd, yy",
        "MMMM yy",
        "M/dd/yyyy HH:mm",
        "M/dd/yyyy HH:mm:ss",
        "M/dd/yyyy HH:mm tt",
        "M/dd/yyyy HH:mm:ss tt",
        "dddd, MMMM dd, yyyy, HH:mm",
        "dddd, MMMM dd, yyyy, hh:mm tt",
        "dddd, MMMM dd, yyyy, HH:mm:ss",
        "dddd, MMMM dd, yyyy, hh:mm:ss tt",
        "HH:mm",
        "HH:mm:ss",
        "h:mm tt",
        "h:mm:ss tt"}},
      {28,
       {"ddddd",
        "dddddd",
        "dd/MM/yy",
        "'le' dd/MM/yy",
        "dd/MM/yyyy",
        "'le' dd/MM/yyyy",
        "dd.MM.yyyy",
        "dd.MM.yy",
        "yy-MM-dd",
        "dddd d MMMM yyyy",
        "'le' d MMMM yyyy",
        "dddd, 'le' d MMMM yyyy",
        "'le' dddd d MMMM yyyy",
        "d MMMM, yyyy",
        "dd-MMM-yyyy",
        "dd-MMM-yy",
        "MMMM yyyy",
        "dd/MM/yyyy HH:mm:ss",
        "dddd, d MMMM yyyy HH:mm:ss",
        "dddd, d MMMM yyyy HH:mm",
        "dddd, hh:mm",
        "d MMMM yyyy, hh:mm",
        "dd-MMM-yy, hh:mm",
        "dddd, dd-MMM-yy hh:mm",
        "dd-MMM-yy, HH:mm",
        "dd-MMM-yy, HH:mm:ss",
        "dddd d MMMM yyyy, hh:mm",
        "dddd d MMMM yyyy, hh:mm:ss",
        "HH:mm",
        "HH:mm:ss",
        "hh 'h' mm"}},
  }};
  return classes;
}

const TFormatClass& ClassOf(int formatClass) {
  return FormatClasses()[static_cast<size_t>(formatClass >= 0 && formatClass <= 2 ? formatClass
                                                                                  : 0)];
}

// Lines as a string list reads them: CR, LF or CR LF end a line; a break at the very end
// adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    // Empty lines in the middle are kept, because a line's position is its picture index: "a", two
    // CR LF pairs and "b" give "a", "" and "b".
    lines.push_back(text.substr(i, j - i));
    // CR is tested before LF so that a CR LF pair counts as one break.
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
  return lines;
}

// The search resumes behind the inserted text, so a replacement is never scanned again. The text
// searched for must not be empty, or the loop would find a match at each step without end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const char* const kSection = "DateTime";

std::string RecordSection(int index) {
  return std::string(kSection) + "\\" + std::to_string(index);
}

}  // namespace

int DateFormatClassOfLanguage(uint32_t language) {
  // The low ten bits are the primary language, so regional forms of French share class 2: 1036 and
  // 3084 both leave 12. English is matched by its full id, so 2057 falls to class 0.
  if ((language & 0x3FF) == 12) return 2;
  if (language == 1033) return 1;
  return 0;
}

int DateFormatDateCount(int formatClass) {
  return ClassOf(formatClass).DateCount;
}
int DateFormatCount(int formatClass) {
  return static_cast<int>(ClassOf(formatClass).Pictures.size());
}
int DefaultDateFormatIndex(int) {
  return 0;
}
int DefaultTimeFormatIndex(int formatClass) {
  // Times follow directly after the dates, so the first time picture's index equals the date
  // count: 18 for classes 0 and 1, 28 for class 2.
  return DateFormatDateCount(formatClass);
}

const std::string& BuiltInDateTimePicture(int formatClass, int index) {
  static const std::string empty;
  const TFormatClass& c = ClassOf(formatClass);
  if (index < 0 || index >= static_cast<int>(c.Pictures.size())) return empty;
  return c.Pictures[static_cast<size_t>(index)];
}

TLangDateTimeFormatInfo::TLangDateTimeFormatInfo(uint32_t language,
                                                 const std::string& overridesText, int32_t lastUsed,
                                                 int32_t defaultTime, int32_t defaultDate)
    : Language(language), Overrides(SplitLines(overridesText)) {
  const int cls = DateFormatClassOfLanguage(language);
  const int dates = DateFormatDateCount(cls);
  const int all = DateFormatCount(cls);
  // Surplus lines are cut and missing ones added as "", which means the built-in picture.
  Overrides.resize(static_cast<size_t>(all));
  DefaultDate =
      (defaultDate >= 0 && defaultDate < dates) ? defaultDate : DefaultDateFormatIndex(cls);
  // A time index counts from the start of the whole table, not from the first time: class 0
  // accepts 18 to 21.
  DefaultTime =
      (defaultTime >= dates && defaultTime < all) ? defaultTime : DefaultTimeFormatIndex(cls);
  // This needs DefaultDate to be settled first. With -1 for all three values, a French record of a
  // user with another language gets DefaultTime 28, while DefaultDate and LastUsed start at 0 and
  // are raised to 2 below.
  LastUsed = (lastUsed >= 0 && lastUsed < all) ? lastUsed : DefaultDate;
  if (language != UserDefaultLocaleId()) {
    if (DefaultDate < 2) DefaultDate = 2;
    if (LastUsed < 2) LastUsed = 2;
  }
}

std::string TLangDateTimeFormatInfo::OverridesText() const {
  std::string text;
  for (const std::string& line : Overrides) text += line + "\r\n";
  return text;
}

TLangDateTimeFormatInfo& TDateTimeFormatInfo::ForLanguage(uint32_t language) {
  // The reference returned stays valid when later records are appended, since the vector holds
  // pointers, but Load and a non-self Assign destroy the records behind it.
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    if ((*it)->Language == language) return **it;
  records_.push_back(std::make_unique<TLangDateTimeFormatInfo>(language, "", -1, -1, -1));
  return *records_.back();
}

void TDateTimeFormatInfo::Assign(const TDateTimeFormatInfo& other) {
  if (&other == this) return;
  // The copies are completed before the old records go, so an exception while copying leaves this
  // object as it was. LastCaseFormat and UpdateAutomatically are not copied.
  std::vector<std::unique_ptr<TLangDateTimeFormatInfo>> copies;
  copies.reserve(other.records_.size());
  for (const auto& r : other.records_)
    copies.push_back(std::make_unique<TLangDateTimeFormatInfo>(*r));
  records_ = std::move(copies);
}

void TDateTimeFormatInfo::Load(IDateTimeFormatStore& store) {
  LastCaseFormat =
      static_cast<uint8_t>(store.ReadInteger(kSection, "LastUsedDateTimeCaseFormat", 0, 0, 4));
  UpdateAutomatically = store.ReadBool(kSection, "UpdDtTm", false);
  const int count = store.ReadInteger(kSection, "Count", 0, 0, 65535);
  records_.clear();
  // Counting down puts record 0 last, and ForLanguage, which searches from the back, then meets it
  // first when a language occurs twice.
  for (int i = count - 1; i >= 0; --i) {
    const std::string section = RecordSection(i);
    const auto language =
        static_cast<uint32_t>(store.ReadInteger(section, "Lang", 0, 0, INT32_MAX));
    // An absent value gives -1, which the record's constructor replaces by the default of the
    // language's class.
    const int32_t defDate = store.ReadInteger(section, "DefDateFmt", -1, 0, INT32_MAX);
    const int32_t defTime = store.ReadInteger(section, "DefTimeFmt", -1, 0, INT32_MAX);
    const int32_t lastUsed = store.ReadInteger(section, "LastDateFmt", -1, 0, INT32_MAX);
    const std::string overrides =
        ReplaceAll(store.ReadString(section, "Overrides", ""), "||", "\r\n");
    auto record =
        std::make_unique<TLangDateTimeFormatInfo>(language, overrides, lastUsed, defTime, defDate);
    // Save skips unmarked records and rewrites the count, so a loaded record without this mark
    // would be lost at the next save.
    record->Changed = true;
    records_.push_back(std::move(record));
  }
}

void TDateTimeFormatInfo::Save(IDateTimeFormatStore& store) const {
  store.WriteInteger(kSection, "LastUsedDateTimeCaseFormat", LastCaseFormat);
  store.WriteBool(kSection, "UpdDtTm", UpdateAutomatically);
  int saved = 0;
  for (const auto& r : records_) {
    if (!r->Changed) continue;
    // Numbers are given only to records that are written, which leaves no gaps: if the first and
    // third of three are changed, they become 0 and 1 and the count is 2. Sections with higher
    // numbers are not deleted, but Load stops at the count.
    const std::string section = RecordSection(saved++);
    store.WriteInteger(section, "Lang", static_cast<int32_t>(r->Language));
    store.WriteInteger(section, "DefDateFmt", r->DefaultDate);
    store.WriteInteger(section, "DefTimeFmt", r->DefaultTime);
    store.WriteInteger(section, "LastDateFmt", r->LastUsed);
    // Each line break becomes "||", which keeps the value on one line; Load reverses this.
    store.WriteString(section, "Overrides", ReplaceAll(r->OverridesText(), "\r\n", "||"));
  }
  store.WriteInteger(kSection, "Count", saved);
}

std::unique_ptr<TStringList> BuildDateTimePictureList(const TLangDateTimeFormatInfo& record,
                                                      int kinds, bool distinct, TDateTime when) {
  const int cls = DateFormatClassOfLanguage(record.Language);
  const int dates = DateFormatDateCount(cls);
  const int all = DateFormatCount(cls);
  const bool ownLanguage = record.Language == UserDefaultLocaleId();
  auto list = std::make_unique<TStringList>();
  for (int i = 0; i < all; ++i) {
    if (i < 2 && !ownLanguage) continue;
    const bool wanted =
        i < dates ? (kinds & kPictureKindDates) != 0 : (kinds & kPictureKindTimes) != 0;
    if (!wanted) continue;
    // Overrides is a public member and may have been shortened since construction, so a missing
    // line is read as "".
    const std::string& line = static_cast<size_t>(i) < record.Overrides.size()
                                  ? record.Overrides[static_cast<size_t>(i)]
                                  : std::string();
    // The index travels with the item because skipped and deleted pictures make the list position
    // differ from it.
    list->AddObject(line.empty() ? BuiltInDateTimePicture(cls, i) : line,
                    reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  if (distinct && list->GetCount() >= 2) {
    std::vector<std::string> rendered;
    rendered.reserve(static_cast<size_t>(list->GetCount()));
    for (int32_t i = 0; i < list->GetCount(); ++i)
      rendered.push_back(FormatDateTimeWithPicture(list->Strings(i), record.Language, when));
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      // Going from the end keeps the remaining positions valid after a deletion, and both lists
      // must lose the same entry to stay aligned. The earlier picture stays. The outcome depends
      // on the moment rendered: "dd-MMM-yy, hh:mm" and "dd-MMM-yy, HH:mm" coincide at 09:30 but
      // not at 14:30.
      for (int32_t j = list->GetCount() - 1; j > i; --j) {
        if (rendered[static_cast<size_t>(j)] == rendered[static_cast<size_t>(i)]) {
          list->Delete(j);
          rendered.erase(rendered.begin() + j);
        }
      }
    }
  }
  return list;
}

std::unique_ptr<TStringList> BuildDateTimePictureList(const TLangDateTimeFormatInfo& record,
                                                      int kinds, bool distinct) {
  // The clock is read once, so the comparison renders all pictures for the same moment.
  return BuildDateTimePictureList(record, kinds, distinct, CurrentDateTime());
}

}  // namespace qv
