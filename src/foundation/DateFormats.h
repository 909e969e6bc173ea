// The date and time pictures offered per language, and each language's remembered
// choices (default date and time picture, last used picture, the user's own wording of
// pictures), kept in the section "DateTime" of the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/StringLists.h"

namespace qv {

// 0 every other language, 1 English (United States, 1033), 2 French (primary id 12).
int DateFormatClassOfLanguage(uint32_t language);
// Per class: the number of date pictures (they come first), of all pictures, and the
// built-in pictures.
int DateFormatDateCount(int formatClass);
int DateFormatCount(int formatClass);
int DefaultDateFormatIndex(int formatClass);
int DefaultTimeFormatIndex(int formatClass);
const std::string& BuiltInDateTimePicture(int formatClass, int index);

class TLangDateTimeFormatInfo {
 public:
  // Validates the values against the language's class: the overrides get exactly one line
  // per picture; out-of-range indexes take the class defaults; for a language other than
  // the user's, a default date or last used index below 2 becomes 2.
  TLangDateTimeFormatInfo(uint32_t language, const std::string& overridesText, int32_t lastUsed,
                          int32_t defaultTime, int32_t defaultDate);

  uint32_t Language = 0;
  int32_t DefaultDate = 0;
  int32_t DefaultTime = 0;
  int32_t LastUsed = 0;
  std::vector<std::string> Overrides;  // one line per picture; "" means the built-in one
  bool Changed = false;                // read from the store or changed by the user

  // The override lines as one text, each line followed by a line break.
  std::string OverridesText() const;
};

// Where the records are read from and written to (the settings store; tests use a
// stand-in). An integer read is clamped to min..max when present and gives def when absent.
class IDateTimeFormatStore {
 public:
  virtual ~IDateTimeFormatStore() = default;
  virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def,
                              int32_t min, int32_t max) = 0;
  virtual bool ReadBool(const std::string& section, const std::string& key, bool def) = 0;
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) = 0;
  virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value) = 0;
  virtual void WriteBool(const std::string& section, const std::string& key, bool value) = 0;
  virtual void WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
};

class TDateTimeFormatInfo {
 public:
  TDateTimeFormatInfo() = default;
  TDateTimeFormatInfo(const TDateTimeFormatInfo&) = delete;
  TDateTimeFormatInfo& operator=(const TDateTimeFormatInfo&) = delete;

  // The language's record (the last one when there are several), or a new record with the
  // defaults, not marked changed, appended to the list.
  TLangDateTimeFormatInfo& ForLanguage(uint32_t language);
  // Replaces all records by copies of other's (with their changed flags).
  void Assign(const TDateTimeFormatInfo& other);

  int Count() const { return static_cast<int>(records_.size()); }
  TLangDateTimeFormatInfo& Record(int index) { return *records_.at(static_cast<size_t>(index)); }

  // Section "DateTime" and "DateTime\0", "DateTime\1", ...; records are read from the
  // highest number down and marked changed; only changed records are written.
  void Load(IDateTimeFormatStore& store);
  void Save(IDateTimeFormatStore& store) const;

  uint8_t LastCaseFormat = 0;        // 0 as typed, 1 upper, 2 lower, 3 first capital, 4 title
  bool UpdateAutomatically = false;  // insert as a field that updates itself

 private:
  std::vector<std::unique_ptr<TLangDateTimeFormatInfo>> records_;
};

inline constexpr int kPictureKindDates = 1;
inline constexpr int kPictureKindTimes = 2;

// A new list of the pictures of the record's language of the kinds asked for
// (kPictureKindDates, kPictureKindTimes), overrides in place of the built-in pictures; each
// item's object is its picture index in its class (reinterpret_cast<intptr_t>). With
// distinct, a picture that renders the value `when` like an earlier one in the record's
// language is left out.
std::unique_ptr<TStringList> BuildDateTimePictureList(const TLangDateTimeFormatInfo& record,
                                                      int kinds, bool distinct, TDateTime when);
std::unique_ptr<TStringList> BuildDateTimePictureList(const TLangDateTimeFormatInfo& record,
                                                      int kinds, bool distinct);

}  // namespace qv
