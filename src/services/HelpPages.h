// Web help: a help context or a help command's id names a page (the "HELPINDEX" resource),
// opened in the browser under the help base address, a setting that is empty until the
// deployment sets it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// A page opened less than this long after the previous one is not opened again.
inline constexpr int64_t kHelpPageIntervalMs = 3000;
inline constexpr const char* kNoHelpAddress = "No web address for the help pages is set.";

class THelpPages {
 public:
  struct THooks {
    std::function<int64_t()> ClockMs;                        // a steady clock
    std::function<void(const std::string& address)> Follow;  // opens a web address
    std::function<void(const std::string& text)> Tell;       // an information message
  };

  explicit THelpPages(THooks hooks);

  // The address pages are appended to (ending in "/"); empty: no help is shown.
  std::string BaseAddress;

  // The page of the id, or nothing for an id without one.
  void ShowHelp(int32_t context);
  // The base address itself.
  void ShowHelpHome();
  // Follows base + page and plays the help sound, unless a page was opened less than
  // kHelpPageIntervalMs before; with no base address it says so instead.
  void OpenHelpPage(const std::string& page);

  // The page the resource names for the id ("" when none).
  static std::string PageOf(int32_t context);

 private:
  THooks hooks_;
  bool opened_ = false;
  int64_t lastOpened_ = 0;
};

}  // namespace qv
