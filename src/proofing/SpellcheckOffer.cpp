#include "proofing/SpellcheckOffer.h"

#include <sys/stat.h>

#include "document/model/Languages.h"
#include "foundation/Download.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "platform/shell/Shell.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

constexpr uint8_t kOfferOptionalMessage = 49;

TSpellOfferHooks& OfferHooksSlot() {
  static TSpellOfferHooks hooks;
  return hooks;
}

bool& OfferRunning() {
  static bool running = false;
  return running;
}

std::string OfferLanguageName(uint32_t lcid) {
  if (LangManagerExists()) return LangManager().LanguageName(static_cast<int32_t>(lcid));
  return "<Another language (ID: " + std::to_string(lcid) + ")>";
}

bool OfferPathTaken(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

void SetSpellOfferHooks(TSpellOfferHooks hooks) { OfferHooksSlot() = std::move(hooks); }
const TSpellOfferHooks& SpellOfferHooks() { return OfferHooksSlot(); }

std::string SpellcheckerDownloadPath(int32_t row) {
  return std::string("download/spellcheck/quorvane_spellcheck_") + DownloadLanguageCode(row) + ".exe";
}

std::string FreeDownloadName(const std::string& folder, const std::string& name) {
  if (!OfferPathTaken(folder + name)) return folder + name;
  const auto dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = stem.size() == name.size() ? std::string() : name.substr(dot);
  for (int32_t n = 2; n < 10000; ++n) {
    const std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
    if (!OfferPathTaken(candidate)) return candidate;
  }
  return std::string();
}

bool SpellcheckerDownloadPending() {
  const TSpellcheckGlobals& globals = SpellcheckGlobals();
  return !OfferHooksSlot().Host.empty() && globals.DownloadOffered >= 0 &&
         globals.DownloadOffered < static_cast<int32_t>(globals.DownloadQueue.size());
}

bool OfferSpellcheckerDownload() {
  const TSpellOfferHooks& hooks = OfferHooksSlot();
  if (OfferRunning() || hooks.Host.empty()) return false;
  OfferRunning() = true;
  struct TOfferRunScope {
    ~TOfferRunScope() { OfferRunning() = false; }
  } scope;
  TSpellcheckGlobals& globals = SpellcheckGlobals();
  while (globals.DownloadOffered >= 0 && globals.DownloadOffered < static_cast<int32_t>(globals.DownloadQueue.size())) {
    const uint32_t lcid = globals.DownloadQueue[static_cast<size_t>(globals.DownloadOffered)];
    ++globals.DownloadOffered;
    const int32_t row = FindDownloadLanguage(lcid);
    if (row < 0) continue;
    const std::string name = OfferLanguageName(lcid);
    if (ShowOptionalMessage(FormatText(OptionalMessageText(kOfferOptionalMessage), {name}), mkConfirmation,
                            kOfferOptionalMessage) != mrYes)
      continue;
    const std::string folder = UserDownloadFolder();
    ForceFolders(folder);
    const std::string path = SpellcheckerDownloadPath(row);
    const std::string target = FreeDownloadName(folder, path.substr(path.find_last_of('/') + 1));
    if (target.empty()) continue;
    TDownloadRequest request;
    request.Host = hooks.Host;
    request.Path = path;
    request.TargetFile = target;
    request.Options = doProgress;
    if (hooks.BeginProgress) hooks.BeginProgress(FormatText("Downloading spellchecker for language \"%s\" ...", {name}));
    const bool ok = DownloadFile(request).Ok;
    if (hooks.EndProgress) hooks.EndProgress();
    if (!ok) continue;
    ShowInformation(FormatText("The spellchecker setup for language %s was saved as:\r\r%s\r\rIt opens now; run it "
                               "to install the spellchecker.",
                               {name, target}));
    shell::Shell().Open(target, nullptr);
  }
  return false;
}

}  // namespace qv
