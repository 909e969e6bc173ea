/*
 * Sorts a link target into web address, mail address or file and sends it on to the shell service
 * or to the program's own dispatcher. FollowLink trims and classifies the text, then one of three
 * helpers does the opening, with a question first where the kind of target calls for one. The
 * shell answers through a callback, so its errors show up only when the result arrives, and a
 * result above 32 counts as success.
 */
#include "foundation/Links.h"

#include <utility>

#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Urls.h"
#include "platform/shell/Shell.h"

namespace qv {

QV_SERVICE_SLOT(ILinkDispatcher*, LinkDispatcher)

namespace {

// A local static is built on first use, so the hook can be set from other start-up code whatever
// the order of initialization.
TPlaceTextOnClipboard& ClipboardHook() {
  static TPlaceTextOnClipboard hook;
  return hook;
}

std::string LowerExtension(const std::string& fileName) {
  std::string ext = ExtractFileExtPart(fileName);
  if (!ext.empty()) ext.erase(0, 1);
  return LowerCaseBasic(ext);
}

// Bytes are compared unsigned, so UTF-8 bytes of 0x80 and above are kept; text made only of blanks
// and control characters gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && uint8_t(text[a]) <= ' ') ++a;
  while (b > a && uint8_t(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}

// The prefix must be given in lower case, as only the text is lowered.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         LowerCaseBasic(std::string_view(text).substr(0, prefix.size())) == prefix;
}

// Optional question 15 with the target; true when the answer is Yes.
bool ConfirmOpening(const std::string& target) {
  // Has to come before the message is shown, so that No is the default there.
  SetNextMessageDefaultButton(mbNo);
  return ShowOptionalMessage(FormatText(OptionalMessageText(15), {target}), mkConfirmation, 15) ==
         mrYes;
}

void OpenWebAddress(const std::string& text) {
  std::string address = AddHttpPrefix(text);
  // The desktop's opener does not know bare "www" addresses.
  if (StartsWithNoCase(address, "www")) address = "http://" + address;
  // Tested after the prefixes are added, so a bare "www" address counts as http and opens without
  // the question.
  const bool plainWeb = StartsWithNoCase(address, "http:") || StartsWithNoCase(address, "https:");
  if (!plainWeb && !ConfirmOpening(address)) return;
  // The address is captured by value, because the callback may run after this function has
  // returned.
  shell::Shell().Open(address, [address](int32_t result) {
    // kOpenNotFound ends silently here, with neither the clipboard copy nor the message.
    if (result > 32 || result == shell::kOpenNotFound) return;
    if (const TPlaceTextOnClipboard& hook = ClipboardHook()) hook(address);
    ShowError(FormatText(
        "Error launching Web browser.\rYou might wish to visit this URL manually:\r\r%s\r\r"
        "Quorvane has placed this URL onto the clipboard.",
        {address}));
  });
}

void OpenMailAddress(const std::string& text) {
  const std::string address = StartsWithNoCase(text, "mailto:") ? text : "MAILTO:" + text;
  shell::Shell().Open(address, [](int32_t result) {
    if (result <= 32) ShowError("Error launching mail client.");
  });
}

void OpenFile(const std::string& target) {
  ILinkDispatcher* dispatcher = LinkDispatcher();
  if (dispatcher) {
    // An open document is brought forward first, whatever the in-place option says.
    if (dispatcher->ActivateDocument(PortableDrivePath(ExpandFolderMacros(target)))) return;
    if (Options().LoadSave.OpenHLinksInPlace &&
        (dispatcher->HasDocumentExtension(target) ||
         PictureTypeOfFile(target) != kNoPictureType)) {
      dispatcher->OpenByName(target);
      return;
    }
  }
  if (!ConfirmOpening(target)) return;
  // A relative name is taken from the folder the program was started in, whatever folder is
  // current now (a file dialog changes it, and it may have been removed).
  const std::string path = FullPathFrom(StartFolder(), target);
  // Serves both as the shell's callback and for a path that is turned down before it gets there.
  const auto fail = [target](int32_t result) {
    if (result <= 32) ShowLinkOpenError(target);
  };
  if (path.empty() || !shell::IsSafeOpenArgument(path)) {
    fail(shell::kOpenFailed);
    return;
  }
  shell::Shell().Open(path, fail);
}

}  // namespace

void ShowLinkOpenError(const std::string& target) {
  ShowError(FormatText("Unable to open \"%s\".\rHyperlink might be associated with an obsolete file.",
                       {target}));
}

void ShowFolderInFileManager(const std::string& folder) {
  shell::Shell().Open(folder, [folder](int32_t result) {
    if (result > 32) return;
    ShowError(FormatText("Unable to show the folder \"%s\".\rNo file manager on this desktop opens folders.", {folder}));
  });
}

void SetPlaceTextOnClipboardHook(TPlaceTextOnClipboard hook) { ClipboardHook() = std::move(hook); }

uint8_t PictureTypeOfFile(const std::string& fileName) {
  static const struct {
    const char* Ext;
    uint8_t Type;
  } kTypes[] = {{"bmp", 0}, {"emf", 1}, {"wmf", 2},  {"jpg", 3},  {"jpeg", 3}, {"gif", 4},
                {"png", 5}, {"tif", 6}, {"tiff", 6}, {"pcd", 7},  {"pcx", 8},  {"tga", 9}};
  const std::string ext = LowerExtension(fileName);
  // Extensions are compared without their dot: "Photo.JPEG" gives "jpeg" and so 3.
  for (const auto& t : kTypes)
    if (ext == t.Ext) return t.Type;
  return kNoPictureType;
}

bool IsWebOrMediaLink(const std::string& fileName) {
  static const char* const kExtensions[] = {"htm", "html", "shtml", "xml", "cgi",
                                            "pl",  "php",  "asp",   "wav", "midi",
                                            "wmv", "avi",  "mp3",   "mpg", "mpeg"};
  const std::string ext = LowerExtension(fileName);
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

void FollowLink(const std::string& targetText) {
  const std::string target = Trimmed(targetText);
  if (target.empty()) return;
  if (LooksLikeUrl(target)) {
    // An '@' means mail only when no "//" occurs, since a web address can carry a user name before
    // its host.
    const bool at = target.find('@') != std::string::npos;
    if (!at || target.find("//") != std::string::npos)
      OpenWebAddress(target);
    else
      OpenMailAddress(target);
    return;
  }
  OpenFile(target);
}

}  // namespace qv
