// The print server through libcups: destinations with their media, and jobs sent as one PDF
// document. The only file that includes the cups headers.
#include <cups/cups.h>

#include <cstdio>
#include <memory>

#include "platform/print/PrintCups.h"

namespace qv::print {

namespace {

class TRealCupsSystem : public ICupsSystem {
 public:
  std::vector<TCupsDestination> Destinations() override {
    std::vector<TCupsDestination> out;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      cups_dest_t* dest = &dests[i];
      if (!dest->name || dest->instance) continue;  // instances repeat their printer
      TCupsDestination d;
      d.Name = dest->name;
      d.IsDefault = dest->is_default != 0;
      for (int k = 0; k < dest->num_options; ++k)
        if (dest->options[k].name && dest->options[k].value)
          d.Options[dest->options[k].name] = dest->options[k].value;
      if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        const int media = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info,
                                                CUPS_MEDIA_FLAGS_DEFAULT);
        cups_size_t deflt{};
        const bool hasDefault = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info,
                                                        CUPS_MEDIA_FLAGS_DEFAULT, &deflt) != 0;
        for (int m = 0; m < media; ++m) {
          cups_size_t size{};
          if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, m,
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
        cupsFreeDestInfo(info);
      }
      out.push_back(std::move(d));
    }
    cupsFreeDests(count, dests);
    return out;
  }

  bool SendJob(const TCupsJob& job, std::string& error) override {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, job.Destination.c_str(), nullptr);
    if (!dest) {
      error = "no printer named \"" + job.Destination + "\"";
      return false;
    }
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> destHolder(
        dest, [](cups_dest_t* d) { cupsFreeDests(1, d); });
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info) {
      error = cupsLastErrorString();
      return false;
    }
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> infoHolder(info, cupsFreeDestInfo);
    int optionCount = 0;
    cups_option_t* options = nullptr;
    for (const auto& [name, value] : job.Options)
      optionCount = cupsAddOption(name.c_str(), value.c_str(), optionCount, &options);
    int jobId = 0;
    const ipp_status_t created = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId,
                                                   job.Title.c_str(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
      error = cupsLastErrorString();
      return false;
    }
    std::FILE* file = std::fopen(job.File.c_str(), "rb");
    if (!file) {
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
      error = "cannot read the spooled file";
      return false;
    }
    bool ok = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, job.Title.c_str(),
                                    CUPS_FORMAT_PDF, 0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    char buffer[65536];
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      ok = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    std::fclose(file);
    const bool finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) <=
                          IPP_STATUS_OK_CONFLICTING;
    if (!ok || !finished) {
      error = cupsLastErrorString();
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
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
