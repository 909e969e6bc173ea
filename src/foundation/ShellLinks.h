// Shortcut files (".lnk", the public Shell Link binary format): the program writes its
// favourites as such files and reads them back. All numbers are little-endian.
//
//   header       76 bytes: size 0x4C, class id 00021401-0000-0000-C000-000000000046, link
//                flags, file attributes, three file times, file size, icon index, show
//                command, hot key, reserved
//   id list      when flag 0x01: u16 size and that many bytes (skipped)
//   link info    when flag 0x02: u32 size, u32 header size (0x1C, or 0x24 and more with
//                UTF-16 offsets), u32 flags (1 volume and local path, 2 network share),
//                offsets of the volume id, the local base path, the network link and the
//                common path suffix, each inside the block; strings end with a zero
//   string data  u16 count, then count characters (UTF-16 when flag 0x80, else 8-bit) for
//                each of: description 0x04, relative path 0x08, working folder 0x10,
//                arguments 0x20, icon location 0x40, in that order
//   extra data   blocks up to a terminal u32 below 4 (not read)
//
// The reader checks every size, offset and string length against the bytes that hold it;
// a file that breaks any of them is not a shortcut. Files over 1 MiB are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// The parts of a shortcut that the program uses; 8-bit text in the system code page.
struct TShellLink {
  std::string LocalPath;    // the local base path
  std::string NetworkName;  // the share ("\\server\share") of a network target
  std::string PathSuffix;   // the common path suffix
  std::string Description;
  std::string RelativePath;
  std::string WorkingFolder;
  std::string Arguments;
  std::string IconLocation;

  // The target: the network form (share, "\", suffix) when there is a share, else the
  // local path followed by the suffix.
  std::string TargetPath() const;
};

// The flat entry: reads a shortcut from bytes. False when they are no valid shortcut.
bool ReadShellLink(const uint8_t* data, size_t size, TShellLink& link);
// The bytes of a shortcut with a local target and the link's strings (those not empty).
// False when a string is longer than the format can hold (65535 UTF-16 units).
bool WriteShellLink(const TShellLink& link, std::string& bytes);

// The extension, upper-cased, is ".LNK".
bool IsShortcutFile(const std::string& name);
// The target of a shortcut file: its arguments with the folder macros expanded when they
// begin with "%" (the program's own shortcuts to documents), else its target path (at most
// 2048 characters each). The path itself when the file cannot be read or names no target,
// and for anything but a regular file (a named pipe or a device is never waited for).
std::string ShortcutTarget(const std::string& path);
// Writes a shortcut to target (made absolute) with the arguments, description and working
// folder (each when not empty). The file is written whole beside the old one and then
// renamed over it. False when it could not be written.
bool CreateShortcut(const std::string& shortcutPath, const std::string& target,
                    const std::string& arguments, const std::string& description,
                    const std::string& workingFolder);

}  // namespace qv
