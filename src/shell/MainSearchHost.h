// The search's host in the program: the messages that arrive during a long search run with
// the document marked busy and Esc held as the program's hot key; Esc stops the search.
#pragma once

#include "document/editing/Search.h"

namespace qv {

ISearchHost& MainSearchHost();

}  // namespace qv
