// The one interface through which the print layer reaches the print server. The real one
// calls libcups; tests install a fake destination list (FakeCups.h) and never need a server.
// Names and options reach only these calls, as strings: never a shell or a command line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::print {

// One media of a destination, in hundredths of a millimetre (portrait: Width <= Length).
struct TCupsMedia {
  std::string Name;
  int32_t Width = 0;
  int32_t Length = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

struct TCupsDestination {
  std::string Name;
  bool IsDefault = false;
  // printer-state ("3" idle, "4" processing, "5" stopped), printer-make-and-model,
  // printer-location, printer-info, and the like.
  std::map<std::string, std::string> Options;
  std::vector<TCupsMedia> Media;  // the first one is the default
  // The printer takes sizes other than its media; when not, a size none of its media has
  // prints on the smallest media that holds it.
  bool CustomSizes = true;
};

// What a job is sent with.
struct TCupsJob {
  std::string Destination;
  std::string Title;
  std::string File;   // the PDF file to send
  std::map<std::string, std::string> Options;  // copies, sides, media
};

class ICupsSystem {
 public:
  virtual ~ICupsSystem() = default;
  virtual std::vector<TCupsDestination> Destinations() = 0;
  // Creates the job, sends the file as its one document and finishes it; false with a
  // reason when any step fails.
  virtual bool SendJob(const TCupsJob& job, std::string& error) = 0;
};

// The installed interface: the real one unless a test installed another.
ICupsSystem& CupsSystem();
// Installs one (not owned; nullptr restores the real one); returns the previous one
// (nullptr when it was the real one).
ICupsSystem* SetCupsSystem(ICupsSystem* system);

}  // namespace qv::print
