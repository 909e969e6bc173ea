/*
 * Turns event names into numeric ids and reads the names shown to the user for events. The lookup
 * halves its way through one static table, so the order of that table is as much a part of the
 * code as its contents. The display list is independent of it: each call parses a resource afresh
 * and returns the pairs in resource order, without comparing their ids with those in the table.
 */
#include "services/EventSoundNames.h"

#include <algorithm>
#include <cstring>

#include "foundation/Resources.h"
#include "foundation/StringLists.h"

namespace qv {

// The vector is built on the first call and the same object is returned by reference from then on,
// so a caller may keep the reference.
const std::vector<TEventName>& EventNameTable() {
  // A new name must go in at its byte-order place, or FindEventId can miss it or its neighbours.
  // "_" sorts after the capitals, so TYPE_CAPSLOCK precedes TYPE_CAPS_NUM_LOCK_WARNING, and a name
  // precedes its own extensions, as AUTOSAVE does AUTOSAVEDDOCSFOUND. The ids need no order.
  static const std::vector<TEventName> table{
      {"ABOUT", 9000},
      {"ACTIVATEDOC", 4400},
      {"AUTOCORRECT", 2200},
      {"AUTOSAVE", 2065},
      {"AUTOSAVEDDOCSFOUND", 2070},
      {"AUTOSAVEDDOCSRESTORED", 2075},
      {"BOLD", 4200},
      {"BULLET", 4100},
      {"CALCULATE", 2660},
      {"CENTER", 4001},
      {"CLICK_URL", 10140},
      {"CLOSEDOC", 2040},
      {"CONFIRMATIONMSG", 1003},
      {"COPY", 2320},
      {"CUT", 2360},
      {"DATETIME", 2460},
      {"DELETE", 2300},
      {"DRAGDROP", 10020},
      {"EMAILDOC", 2120},
      {"ERRORMSG", 1001},
      {"EXIT", 220},
      {"FORMATBYTEMPLATE", 10080},
      {"HANDCAPTURE", 10040},
      {"HANDRELEASE", 10060},
      {"HELP", 8300},
      {"HIDEALL", 3020},
      {"INFORMATIONMSG", 1002},
      {"INS", 2520},
      {"ITALIC", 4220},
      {"JUSTIFY", 4003},
      {"LEFT", 4000},
      {"MAGNGLASS_ENLARGE", 10120},
      {"MAGNGLASS_SHRINK", 10100},
      {"MISSPELLEDWORD", 2180},
      {"MOUSE_CLICK", 13000},
      {"MOUSE_DOUBLECLICK", 13100},
      {"NEWDOC", 2000},
      {"OPENDOC", 2020},
      {"PASTE", 2340},
      {"POWERTYPE", 2190},
      {"PRINTDOC", 2080},
      {"PRINTPREVIEW", 2100},
      {"RAVIZIBANK_APPEND", 2380},
      {"RAVIZIBANK_CLEAR", 2400},
      {"RAVIZIBANK_CUT", 2385},
      {"RAVIZIBANK_PASTE", 2420},
      {"REDO", 2560},
      {"RIGHT", 4002},
      {"RULER_CHANGEMARGIN", 11020},
      {"RULER_DRAGBOX", 11040},
      {"RULER_DRAGTABSTOP", 11080},
      {"RULER_PLACETABSTOP", 11060},
      {"SAVEDOC", 2060},
      {"START", 200},
      {"STARTDRAG", 10000},
      {"STATISTICS", 2160},
      {"TAB_SWITCH", 11000},
      {"TEXTFOUND", 2500},
      {"TIPS", 8500},
      {"TOOLBAR_COMBOBOX_LISTDROP", 410},
      {"TOOLBAR_DROPDOWNMENU_DROP", 400},
      {"TYPE_BREAK", 12400},
      {"TYPE_CAPSLOCK", 12420},
      {"TYPE_CAPS_NUM_LOCK_WARNING", 12470},
      {"TYPE_DEFAULTKEY", 12000},
      {"TYPE_ENDOFLINE_WARNING", 12500},
      {"TYPE_KEY_0", 12200},
      {"TYPE_KEY_1", 12201},
      {"TYPE_KEY_2", 12202},
      {"TYPE_KEY_3", 12203},
      {"TYPE_KEY_4", 12204},
      {"TYPE_KEY_5", 12205},
      {"TYPE_KEY_6", 12206},
      {"TYPE_KEY_7", 12207},
      {"TYPE_KEY_8", 12208},
      {"TYPE_KEY_9", 12209},
      {"TYPE_KEY_A", 12100},
      {"TYPE_KEY_B", 12101},
      {"TYPE_KEY_C", 12102},
      {"TYPE_KEY_D", 12103},
      {"TYPE_KEY_E", 12104},
      {"TYPE_KEY_F", 12105},
      {"TYPE_KEY_G", 12106},
      {"TYPE_KEY_H", 12107},
      {"TYPE_KEY_I", 12108},
      {"TYPE_KEY_J", 12109},
      {"TYPE_KEY_K", 12110},
      {"TYPE_KEY_L", 12111},
      {"TYPE_KEY_M", 12112},
      {"TYPE_KEY_N", 12113},
      {"TYPE_KEY_O", 12114},
      {"TYPE_KEY_P", 12115},
      {"TYPE_KEY_Q", 12116},
      {"TYPE_KEY_R", 12117},
      {"TYPE_KEY_S", 12118},
      {"TYPE_KEY_T", 12119},
      {"TYPE_KEY_U", 12120},
      {"TYPE_KEY_V", 12121},
      {"TYPE_KEY_W", 12122},
      {"TYPE_KEY_X", 12123},
      {"TYPE_KEY_Y", 12124},
      {"TYPE_KEY_Z", 12125},
      {"TYPE_NUMLOCK", 12430},
      {"TYPE_SPACE", 12300},
      {"UNDERLINE", 4240},
      {"UNDO", 2540},
      {"WARNINGMSG", 1000},
      {"WRITINGTARGET", 15000},
  };
  return table;
}

int32_t FindEventId(std::string_view name) {
  const std::vector<TEventName>& table = EventNameTable();
  // A match can only lie in [lo, hi). With 108 entries, "COPY" is compared with entry 54
  // (STARTDRAG), then 27 (INS), then 13, which matches and gives 2320.
  size_t lo = 0, hi = table.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const std::string_view probe(table[mid].Name);
    if (probe == name) return table[mid].Id;
    if (probe < name) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

std::vector<std::pair<int32_t, std::string>> EventDisplayNames() {
  TStringList list;
  IdStringTableToStrings(ResourceData("EVENTNAMES", "RCDATA"), list);
  std::vector<std::pair<int32_t, std::string>> out;
  // The list's object slot carries the id as a pointer-sized integer; it is cast back and never
  // dereferenced.
  for (int32_t i = 0; i < list.GetCount(); ++i)
    out.emplace_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(list.GetObject(i))), list.Get(i));
  return out;
}

}  // namespace qv
