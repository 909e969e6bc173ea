// A registry of the test's own: the registry folder moves into a private folder for the
// life of the object, and the process forgets what it had loaded on the way in and out.
#pragma once

#include <cstdlib>
#include <string>

#include "TestSupport/TempDir.h"
#include "platform/RegistryStore.h"

namespace qv::test {

class TPrivateRegistry {
 public:
  // The registry files go to folder (created on first write).
  explicit TPrivateRegistry(const std::string& folder) {
    ::setenv("QV_REGISTRY_DIR", folder.c_str(), 1);
    RegUnloadAll();
  }
  ~TPrivateRegistry() {
    RegUnloadAll();
    ::unsetenv("QV_REGISTRY_DIR");
  }
  TPrivateRegistry(const TPrivateRegistry&) = delete;
  TPrivateRegistry& operator=(const TPrivateRegistry&) = delete;
};

}  // namespace qv::test
