// A print server stand-in for tests and benchmarks: a fixed destination list and a recorder
// of the jobs sent (with a copy of each job's PDF bytes).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/print/PrintCups.h"

namespace qv::print {

class TFakeCups : public ICupsSystem {
 public:
  struct TSentJob {
    TCupsJob Job;
    std::vector<char> Pdf;
  };
  std::vector<TCupsDestination> Dests;
  std::vector<TSentJob> Jobs;
  bool FailSend = false;

  std::vector<TCupsDestination> Destinations() override { return Dests; }
  bool SendJob(const TCupsJob& job, std::string& error) override {
    if (FailSend) {
      error = "the printer refused the job";
      return false;
    }
    std::ifstream in(job.File, std::ios::binary);
    Jobs.push_back({job, std::vector<char>(std::istreambuf_iterator<char>(in), {})});
    return true;
  }

  // A destination with media given as (name, width, length, margin) in 0.01 mm.
  TCupsDestination& Add(const std::string& name, bool isDefault,
                        std::vector<TCupsMedia> media) {
    TCupsDestination d;
    d.Name = name;
    d.IsDefault = isDefault;
    d.Options["printer-state"] = "3";
    d.Options["printer-make-and-model"] = "Test Model " + name;
    d.Options["printer-location"] = "Room 1";
    d.Options["printer-info"] = "Printer " + name;
    d.Media = std::move(media);
    Dests.push_back(std::move(d));
    return Dests.back();
  }
};

// Installs a fake for a scope.
class TFakeCupsScope {
 public:
  TFakeCupsScope() : previous_(SetCupsSystem(&Fake)) {}
  ~TFakeCupsScope() { SetCupsSystem(previous_); }
  TFakeCupsScope(const TFakeCupsScope&) = delete;
  TFakeCupsScope& operator=(const TFakeCupsScope&) = delete;
  TFakeCups Fake;

 private:
  ICupsSystem* previous_;
};

}  // namespace qv::print
