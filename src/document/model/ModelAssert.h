// Debug checks of the model's trusted arguments. Model operations do not check indexes and
// offsets at run time (callers pass valid ones); these assertions catch a caller's bad
// index in builds without NDEBUG, or with QV_MODEL_CHECKS defined.
#pragma once

#if !defined(NDEBUG) || defined(QV_MODEL_CHECKS)
#include <cstdio>
#include <cstdlib>
#define QV_MODEL_ASSERT(cond)                                                             \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "%s:%d: model check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)
#define QV_MODEL_CHECKS_ON 1
#else
#define QV_MODEL_ASSERT(cond) ((void)0)
#define QV_MODEL_CHECKS_ON 0
#endif
