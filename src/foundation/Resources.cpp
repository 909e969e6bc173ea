#include "foundation/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/CompareText.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Streams.h"

namespace qv {

QV_SERVICE_SLOT(const TResourceTable*, ExtraResources)

namespace {

const TResourceEntry* FindIn(const TResourceTable* table, std::string_view name,
                             std::string_view type) {
  if (!table) return nullptr;
  for (int32_t i = 0; i < table->Count; ++i) {
    const TResourceEntry& e = table->Entries[i];
    if (CompareTextFolded(e.Name, name) == 0 && CompareTextFolded(e.Type, type) == 0) return &e;
  }
  return nullptr;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TResourceBytes ResourceData(std::string_view name, std::string_view type) {
  const TResourceEntry* e = FindIn(ExtraResources(), name, type);
  if (!e) e = FindIn(&kProgramResources, name, type);
  if (!e || e->Size > INT32_MAX) return {};
  return {e->Data, static_cast<int32_t>(e->Size)};
}

bool SaveResourceToFile(std::string_view name, std::string_view type, const std::string& fileName) {
  const TResourceBytes bytes = ResourceData(name, type);
  if (!bytes.Data || fileName.empty()) return false;
  std::string temp = fileName + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0644) == 0 &&
            WriteAll(fd, bytes.Data, static_cast<size_t>(bytes.Size)) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), fileName.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

TResourceStream::TResourceStream(std::string_view name, std::string_view type) {
  const TResourceBytes bytes = ResourceData(name, type);
  SetPointer(const_cast<uint8_t*>(bytes.Data), bytes.Size);
}

}  // namespace qv
