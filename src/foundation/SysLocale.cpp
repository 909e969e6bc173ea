/*
 * The function-local static is built on the first call, thread-safely.
 */
#include "foundation/SysLocale.h"

namespace qv {

TSysLocale& SysLocale() {
  static TSysLocale locale;
  return locale;
}

}  // namespace qv
