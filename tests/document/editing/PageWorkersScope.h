// Installs the page workers for one test and puts the previous workers of their kinds back.
#pragma once

#include <array>

#include "document/editing/ActionEntry.h"
#include "document/editing/PageStyles.h"

namespace qv::test {

class TPageWorkersScope {
 public:
  TPageWorkersScope() {
    for (size_t i = 0; i < kKinds.size(); ++i) saved_[i] = SetActionWorker(kKinds[i], {});
    RegisterPageWorkers();
  }
  ~TPageWorkersScope() {
    for (size_t i = 0; i < kKinds.size(); ++i) SetActionWorker(kKinds[i], saved_[i]);
  }
  TPageWorkersScope(const TPageWorkersScope&) = delete;
  TPageWorkersScope& operator=(const TPageWorkersScope&) = delete;

  static constexpr std::array<uint8_t, 9> kKinds = {0, 8, 9, 10, 11, 28, 43, 45, 79};

 private:
  std::array<TActionWorker, kKinds.size()> saved_;
};

}  // namespace qv::test
