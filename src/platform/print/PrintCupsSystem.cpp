// The print server through libcups: destinations with their media, and jobs sent as one PDF
// document. The only file that includes the cups headers.
//
// The library is opened when the print server is first asked for something, not linked into
// the program: it brings some twenty-five libraries of its own (TLS, Kerberos, D-Bus ...)
// whose loading and start-up every start of the program paid for, printing or not. Without
// the library there are no printers and a job fails with a clear message.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>

#include "platform/print/PrintCups.h"

namespace qv::print {

namespace {

// The library's functions this file calls, looked up once.
struct TCupsLibrary {
  bool Loaded = false;
  decltype(&::cupsGetDests2) GetDests2 = nullptr;
  decltype(&::cupsFreeDests) FreeDests = nullptr;
  decltype(&::cupsCopyDestInfo) CopyDestInfo = nullptr;
  decltype(&::cupsFreeDestInfo) FreeDestInfo = nullptr;
  decltype(&::cupsGetDestMediaCount) GetDestMediaCount = nullptr;
  decltype(&::cupsGetDestMediaDefault) GetDestMediaDefault = nullptr;
  decltype(&::cupsGetDestMediaByIndex) GetDestMediaByIndex = nullptr;
  decltype(&::cupsGetNamedDest) GetNamedDest = nullptr;
  decltype(&::cupsLastErrorString) LastErrorString = nullptr;
  decltype(&::cupsAddOption) AddOption = nullptr;
  decltype(&::cupsFreeOptions) FreeOptions = nullptr;
  decltype(&::cupsCreateDestJob) CreateDestJob = nullptr;
  decltype(&::cupsCancelDestJob) CancelDestJob = nullptr;
  decltype(&::cupsStartDestDocument) StartDestDocument = nullptr;
  decltype(&::cupsWriteRequestData) WriteRequestData = nullptr;
  decltype(&::cupsFinishDestDocument) FinishDestDocument = nullptr;
};

template <typename F>
bool Bind(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  return function != nullptr;
}

// nullptr when the library or one of its functions is missing (kept open to the end).
const TCupsLibrary* Cups() {
  static const TCupsLibrary library = [] {
    TCupsLibrary l;
    void* handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    l.Loaded = Bind(handle, "cupsGetDests2", l.GetDests2) && Bind(handle, "cupsFreeDests", l.FreeDests) &&
               Bind(handle, "cupsCopyDestInfo", l.CopyDestInfo) &&
               Bind(handle, "cupsFreeDestInfo", l.FreeDestInfo) &&
               Bind(handle, "cupsGetDestMediaCount", l.GetDestMediaCount) &&
               Bind(handle, "cupsGetDestMediaDefault", l.GetDestMediaDefault) &&
               Bind(handle, "cupsGetDestMediaByIndex", l.GetDestMediaByIndex) &&
               Bind(handle, "cupsGetNamedDest", l.GetNamedDest) &&
               Bind(handle, "cupsLastErrorString", l.LastErrorString) &&
               Bind(handle, "cupsAddOption", l.AddOption) && Bind(handle, "cupsFreeOptions", l.FreeOptions) &&
               Bind(handle, "cupsCreateDestJob", l.CreateDestJob) &&
               Bind(handle, "cupsCancelDestJob", l.CancelDestJob) &&
               Bind(handle, "cupsStartDestDocument", l.StartDestDocument) &&
               Bind(handle, "cupsWriteRequestData", l.WriteRequestData) &&
               Bind(handle, "cupsFinishDestDocument", l.FinishDestDocument);
    return l;
  }();
  return library.Loaded ? &library : nullptr;
}

class TRealCupsSystem : public ICupsSystem {
 public:
  std::vector<TCupsDestination> Destinations() override {
    std::vector<TCupsDestination> out;
    const TCupsLibrary* cups = Cups();
    if (!cups) return out;
    cups_dest_t* dests = nullptr;
    const int count = cups->GetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      cups_dest_t* dest = &dests[i];
      if (!dest->name || dest->instance) continue;  // instances repeat their printer
      TCupsDestination d;
      d.Name = dest->name;
      d.IsDefault = dest->is_default != 0;
      for (int k = 0; k < dest->num_options; ++k)
        if (dest->options[k].name && dest->options[k].value)
          d.Options[dest->options[k].name] = dest->options[k].value;
      if (cups_dinfo_t* info = cups->CopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        const int media = cups->GetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info,
                                                CUPS_MEDIA_FLAGS_DEFAULT);
        cups_size_t deflt{};
        const bool hasDefault = cups->GetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info,
                                                        CUPS_MEDIA_FLAGS_DEFAULT, &deflt) != 0;
        for (int m = 0; m < media; ++m) {
          cups_size_t size{};
          if (!cups->GetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, m,
                                       CUPS_MEDIA_FLAGS_DEFAULT, &size))
            continue;
          if (size.width <= 0 || size.length <= 0) continue;
          TCupsMedia one{size.media, size.width, size.length, size.left,
                         size.top,   size.right, size.bottom};
          if (hasDefault && std::string(size.media) == deflt.media)
            d.Media.insert(d.Media.begin(), one);
          else
            d.Media.push_back(one);
        }
        cups->FreeDestInfo(info);
      }
      out.push_back(std::move(d));
    }
    cups->FreeDests(count, dests);
    return out;
  }

  bool SendJob(const TCupsJob& job, std::string& error) override {
    const TCupsLibrary* cups = Cups();
    if (!cups) {
      error = "the print server's library (libcups.so.2) cannot be loaded";
      return false;
    }
    cups_dest_t* dest = cups->GetNamedDest(CUPS_HTTP_DEFAULT, job.Destination.c_str(), nullptr);
    if (!dest) {
      error = "no printer named \"" + job.Destination + "\"";
      return false;
    }
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> destHolder(
        dest, [](cups_dest_t* d) { Cups()->FreeDests(1, d); });
    cups_dinfo_t* info = cups->CopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) {
      error = cups->LastErrorString();
      return false;
    }
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> infoHolder(info, cups->FreeDestInfo);
    int optionCount = 0;
    cups_option_t* options = nullptr;
    for (const auto& [name, value] : job.Options)
      optionCount = cups->AddOption(name.c_str(), value.c_str(), optionCount, &options);
    int jobId = 0;
    const ipp_status_t created = cups->CreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId,
                                                   job.Title.c_str(), optionCount, options);
    cups->FreeOptions(optionCount, options);
    if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
      error = cups->LastErrorString();
      return false;
    }
    std::FILE* file = std::fopen(job.File.c_str(), "rb");
    if (!file) {
      cups->CancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
      error = "cannot read the spooled file";
      return false;
    }
    bool ok = cups->StartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, job.Title.c_str(),
                                    CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    char buffer[65536];
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      ok = cups->WriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    std::fclose(file);
    const bool finished = cups->FinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) <=
                          IPP_STATUS_OK_CONFLICTING;
    if (!ok || !finished) {
      error = cups->LastErrorString();
      cups->CancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
      return false;
    }
    return true;
  }
};

ICupsSystem*& InstalledCups() {
  static ICupsSystem* installed = nullptr;
  return installed;
}

}  // namespace

ICupsSystem& CupsSystem() {
  static TRealCupsSystem real;
  return InstalledCups() ? *InstalledCups() : real;
}

ICupsSystem* SetCupsSystem(ICupsSystem* system) {
  ICupsSystem* previous = InstalledCups();
  InstalledCups() = system;
  return previous;
}

}  // namespace qv::print
