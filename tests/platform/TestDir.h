// Moved to TestSupport/TempDir.h; kept so that tests written against the old name still build.
#pragma once

#include "TestSupport/TempDir.h"
