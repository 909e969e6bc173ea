// The event sounds' fixed names and ids: the table that turns the names stored in sound
// schemes into event ids, and the names the Sounds dialog shows (the "EVENTNAMES" resource).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// Events the sound manager treats by id.
enum TSoundEvent : int32_t {
  seStart = 200,
  seWarningMessage = 1000,
  seConfirmationMessage = 1003,
  seAutosave = 2065,
  seMisspelledWord = 2180,
  sePowerType = 2190,
  seAutocorrect = 2200,
  seDelete = 2300,
  seCopy = 2320,
  sePaste = 2340,
  seStartDrag = 10000,
  seTypeDefaultKey = 12000,
  seTypeBreak = 12400,
  seTypeKeysLast = 12450,  // 12000..12450 share the override of 12000
  seOvertyping = 12460,
  seTypeEndOfLineWarning = 12500,
  seMouseClick = 13000,
  seMouseDoubleClick = 13100,  // shares the override of 13000
};

struct TEventName {
  const char* Name;
  int32_t Id;
};

// The 108 names, sorted in plain byte order.
const std::vector<TEventName>& EventNameTable();

// The id of a scheme's event name (exact, case counts); -1 when the table has no such name.
int32_t FindEventId(std::string_view name);

// The events the Sounds dialog lists, in its order: (id, display name) from "EVENTNAMES".
std::vector<std::pair<int32_t, std::string>> EventDisplayNames();

}  // namespace qv
