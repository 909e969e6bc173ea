// Following a link: a hyperlink's target, a favourite or a web command of the Help menu is
// handed to FollowLink, which decides whether it is a web address, a mail address or a
// file, and opens it with the shell service, with the program itself, or after a warning.
//
// Only http and https addresses (and "www" addresses, sent as "http://...") and mail
// addresses open without a question. Every other scheme (ftp, file, telnet, news, ...) and
// every file handed to the shell first asks optional question 15 with the target; opening a
// document or picture inside the program does not ask. A file goes to the shell as an
// absolute path, so no argument ever begins with "-".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// The document dispatcher as FollowLink sees it; the shell installs it (tests install a
// stand-in). With none installed no document is open and nothing opens in place.
class ILinkDispatcher {
 public:
  virtual ~ILinkDispatcher() = default;
  // Brings the open document of that file name (compared without case) to the front.
  // False when no such document is open.
  virtual bool ActivateDocument(const std::string& fileName) = 0;
  // The extension is one of the seven document extensions.
  virtual bool HasDocumentExtension(const std::string& fileName) const = 0;
  // Opens a document, a picture or a document project by its name.
  virtual void OpenByName(const std::string& fileName) = 0;
};
ILinkDispatcher* LinkDispatcher();
ILinkDispatcher* SetLinkDispatcher(ILinkDispatcher* dispatcher);

// Puts text on the clipboard; installed by the clipboard layer (unset: nothing happens).
using TPlaceTextOnClipboard = std::function<void(const std::string& text)>;
void SetPlaceTextOnClipboardHook(TPlaceTextOnClipboard hook);

// The picture kind of the file's extension (without case): bmp 0, emf 1, wmf 2, jpg and
// jpeg 3, gif 4, png 5, tif and tiff 6, pcd 7, pcx 8, tga 9; 255 when it is no picture.
inline constexpr uint8_t kNoPictureType = 255;
uint8_t PictureTypeOfFile(const std::string& fileName);
// The extension (without case) is one of htm, html, shtml, xml, cgi, pl, php, asp, wav,
// midi, wmv, avi, mp3, mpg, mpeg.
bool IsWebOrMediaLink(const std::string& fileName);

// Opens the target (UTF-8; spaces at both ends ignored) as described above. Failures are
// reported with a message when the shell's result arrives.
void FollowLink(const std::string& target);
// The error of a link target that cannot be opened ("Unable to open ..."), naming the target.
void ShowLinkOpenError(const std::string& target);
// Shows a folder of the program's (backups, clips, address books) in the desktop's file
// manager; when the desktop has none that opens folders, says so when the answer arrives.
void ShowFolderInFileManager(const std::string& folder);

}  // namespace qv
