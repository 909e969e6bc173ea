// The offer to download a spellchecker: every language that the spellcheck manager queued
// because no package serves it is offered once per run. A yes downloads the language's setup
// file from the spellchecker download host (a setting; empty by default, and then nothing is
// offered) into the user's download folder, says where it was saved and hands it to the
// desktop's opener. Nothing downloaded is ever run by the program, and the offer never asks
// to close the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

struct TSpellOfferHooks {
  // The host of the spellchecker downloads ("Web Addresses": "SpellcheckerHost").
  std::string Host;
  // The main window's status bar shows a progress text while the file comes.
  std::function<void(const std::string& text)> BeginProgress;
  std::function<void()> EndProgress;
};
// Installs the hooks (start-up); the defaults have no host.
void SetSpellOfferHooks(TSpellOfferHooks hooks);
const TSpellOfferHooks& SpellOfferHooks();

// The download path of a row of the download table.
std::string SpellcheckerDownloadPath(int32_t row);
// A file name in the folder that no file has yet: the name, else "stem (2).ext", "(3)" ...
std::string FreeDownloadName(const std::string& folder, const std::string& name);

// Offers the queued languages not offered yet. Always false: the offer never closes the
// program. Nothing while an offer runs or without a host.
bool OfferSpellcheckerDownload();
// A queued language waits for its offer (and a host is set).
bool SpellcheckerDownloadPending();

}  // namespace qv
