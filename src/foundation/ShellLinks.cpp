/*
 * Converts shortcut files to a TShellLink and back, and resolves a shortcut to the path it stands
 * for. ShortcutTarget loads the bytes and passes them to ReadShellLink, which moves one cursor
 * forward through header, id list, link info and string data; ReadLinkInfo handles the link info
 * block, where strings are found by offset instead. CreateShortcut fills a TShellLink, and
 * WriteShellLink lays it out in the same order, with its string data in UTF-16.
 */
#include "foundation/ShellLinks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
enum : uint32_t {
  kHasIdList = 0x01,
  kHasLinkInfo = 0x02,
  kHasName = 0x04,
  kHasRelativePath = 0x08,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};
enum : uint32_t { kVolumeAndLocalPath = 1, kNetworkLink = 2 };
constexpr size_t kMaxLinkFileSize = size_t{1} << 20;
constexpr size_t kMaxTargetChars = 2048;

// A bounds-checked cursor over bytes.
class TLinkBytes {
 public:
  TLinkBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  bool U16(uint32_t& v) {
    if (Remaining() < 2) return false;
    v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8;
    pos_ += 2;
    return true;
  }
  // The position moves on only after a successful read; a failed one leaves the cursor and v as
  // they were.
  bool U32(uint32_t& v) { return U32At(pos_, v) && (pos_ += 4, true); }
  bool U32At(size_t at, uint32_t& v) const {
    // Testing at first keeps size_ - at from wrapping round, so an offset taken straight from the
    // file can be passed in unchecked.
    if (at > size_ || size_ - at < 4) return false;
    const uint8_t* p = data_ + at;
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
  }
  bool Skip(size_t n) {
    if (Remaining() < n) return false;
    pos_ += n;
    return true;
  }
  const uint8_t* Here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The caller must have checked that 2 * units bytes are there. Units are put together byte by
// byte, low byte first, so p needs no alignment.
std::string FromUtf16(const uint8_t* p, size_t units) {
  std::u16string wide(units, u'\0');
  for (size_t i = 0; i < units; ++i) wide[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
  return WideToAnsiInCodePage(wide, GetACP());
}

// A zero-terminated 8-bit string at offset within block; false when it has no terminator
// inside the block.
bool CString(const uint8_t* block, size_t size, size_t offset, std::string& out) {
  if (offset >= size) return false;
  const void* end = std::memchr(block + offset, 0, size - offset);
  if (!end) return false;
  out.assign(reinterpret_cast<const char*>(block + offset),
             static_cast<const uint8_t*>(end) - (block + offset));
  return true;
}

// A zero-terminated UTF-16 string at offset within block.
bool WideCString(const uint8_t* block, size_t size, size_t offset, std::string& out) {
  if (offset >= size) return false;
  // Steps by whole units from offset, so two zero bytes that belong to different units do not end
  // the string: 41 00 00 01 is the units 0x0041 and 0x0100.
  for (size_t i = offset; i + 1 < size; i += 2)
    if (block[i] == 0 && block[i + 1] == 0) {
      out = FromUtf16(block + offset, (i - offset) / 2);
      return true;
    }
  return false;
}

// The offsets count from the block's first byte, so block must point at the size field. On false,
// link may already hold some of the fields.
bool ReadLinkInfo(const uint8_t* block, size_t size, TShellLink& link) {
  TLinkBytes r(block, size);
  uint32_t headerSize, flags, volumeOffset, localOffset, networkOffset, suffixOffset;
  if (!r.Skip(4) || !r.U32(headerSize) || !r.U32(flags) || !r.U32(volumeOffset) ||
      !r.U32(localOffset) || !r.U32(networkOffset) || !r.U32(suffixOffset))
    return false;
  if (headerSize < 0x1C || headerSize > size) return false;
  uint32_t localWide = 0, suffixWide = 0;
  // The seven numbers above take 28 bytes, 0x1C, so in a longer header the cursor now stands at
  // the two UTF-16 offsets.
  if (headerSize >= 0x24 && (!r.U32(localWide) || !r.U32(suffixWide))) return false;
  if (flags & kVolumeAndLocalPath) {
    uint32_t volumeSize;
    if (!r.U32At(volumeOffset, volumeSize) || volumeSize < 0x10 || volumeOffset > size ||
        volumeSize > size - volumeOffset)
      return false;
    if (localWide ? !WideCString(block, size, localWide, link.LocalPath)
                  : !CString(block, size, localOffset, link.LocalPath))
      return false;
  }
  if (flags & kNetworkLink) {
    uint32_t linkSize, netNameOffset;
    // Once U32At succeeds, networkOffset is at most size - 4 and the subtraction cannot wrap. The
    // name offset counts from the start of the network link, and the name must end within
    // linkSize.
    if (!r.U32At(networkOffset, linkSize) || linkSize < 0x14 || linkSize > size - networkOffset ||
        !r.U32At(size_t(networkOffset) + 8, netNameOffset) ||
        !CString(block + networkOffset, linkSize, netNameOffset, link.NetworkName))
      return false;
  }
  if (suffixWide ? !WideCString(block, size, suffixWide, link.PathSuffix)
                 : (suffixOffset && !CString(block, size, suffixOffset, link.PathSuffix)))
    return false;
  return true;
}

void PutU16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF);
}
void SetU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
}

bool PutString(std::string& out, const std::string& text) {
  // The limit applies to the UTF-16 units after conversion, because the count in front of the text
  // is a u16. No terminator is written.
  const std::u16string wide = AnsiToWideInCodePage(text, GetACP());
  if (wide.size() > 0xFFFF) return false;
  PutU16(out, uint32_t(wide.size()));
  for (char16_t c : wide) PutU16(out, c);
  return true;
}

std::string Cut(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, n) : text; }

}  // namespace

std::string TShellLink::TargetPath() const {
  if (!NetworkName.empty())
    return PathSuffix.empty() ? NetworkName : NetworkName + "\\" + PathSuffix;
  // No separator is added here: "C:\docs\" and "a.txt" give "C:\docs\a.txt", so the local path
  // must bring its own backslash.
  return LocalPath + PathSuffix;
}

bool ReadShellLink(const uint8_t* data, size_t size, TShellLink& link) {
  link = TShellLink();
  TLinkBytes r(data, size);
  uint32_t headerSize, flags;
  if (!r.U32(headerSize) || headerSize != kHeaderSize || r.Remaining() < kHeaderSize - 4) return false;
  if (std::memcmp(r.Here(), kLinkClassId, 16) != 0) return false;
  r.Skip(16);
  // Size, class id and flags make 24 bytes; skipping the other 52 puts the cursor at byte 76, the
  // end of the header.
  if (!r.U32(flags) || !r.Skip(kHeaderSize - 24)) return false;
  if (flags & kHasIdList) {
    uint32_t idListSize;
    if (!r.U16(idListSize) || !r.Skip(idListSize)) return false;
  }
  if (flags & kHasLinkInfo) {
    uint32_t infoSize;
    // The size is looked at without moving the cursor, because ReadLinkInfo needs the block from
    // its size field on.
    if (!r.U32At(r.Position(), infoSize) || infoSize < 0x1C || infoSize > r.Remaining())
      return false;
    if (!ReadLinkInfo(r.Here(), infoSize, link)) return false;
    r.Skip(infoSize);
  }
  // The strings carry no tag of their own, so the order of this table is the order in the file;
  // changing it would put text into the wrong fields.
  const struct {
    uint32_t Flag;
    std::string TShellLink::*Field;
  } kStrings[] = {{kHasName, &TShellLink::Description},
                  {kHasRelativePath, &TShellLink::RelativePath},
                  {kHasWorkingDir, &TShellLink::WorkingFolder},
                  {kHasArguments, &TShellLink::Arguments},
                  {kHasIconLocation, &TShellLink::IconLocation}};
  const bool unicode = flags & kIsUnicode;
  for (const auto& s : kStrings) {
    if (!(flags & s.Flag)) continue;
    uint32_t count;
    if (!r.U16(count)) return false;
    const size_t bytes = unicode ? size_t(count) * 2 : count;
    if (r.Remaining() < bytes) return false;
    link.*s.Field = unicode ? FromUtf16(r.Here(), count)
                            : std::string(reinterpret_cast<const char*>(r.Here()), count);
    r.Skip(bytes);
  }
  return true;
}

// On false, out may hold the beginning of a shortcut and must not be used.
bool WriteShellLink(const TShellLink& link, std::string& out) {
  out.clear();
  uint32_t flags = kHasLinkInfo | kIsUnicode;
  // These tests must match the ones before the PutString calls below. A flag without its string
  // would make the reader take the bytes that follow as a count.
  if (!link.Description.empty()) flags |= kHasName;
  if (!link.RelativePath.empty()) flags |= kHasRelativePath;
  if (!link.WorkingFolder.empty()) flags |= kHasWorkingDir;
  if (!link.Arguments.empty()) flags |= kHasArguments;
  if (!link.IconLocation.empty()) flags |= kHasIconLocation;
  PutU32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kLinkClassId), 16);
  PutU32(out, flags);
  PutU32(out, 0);                // file attributes
  out.append(24, '\0');          // creation, access and write times
  PutU32(out, 0);                // file size
  PutU32(out, 0);                // icon index
  PutU32(out, 1);                // show normally
  out.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved

  // Link info: header, volume id (fixed drive, empty label), local path, empty suffix.
  const size_t info = out.size();
  constexpr uint32_t kInfoHeader = 0x1C, kVolumeSize = 0x11;
  const uint32_t localOffset = kInfoHeader + kVolumeSize;
  // Offsets count from the start of the link info. For a path of 8 bytes the volume id is at 28,
  // the path at 45, the suffix at 45 + 8 + 1 = 54, and the block is 55 bytes long.
  const uint32_t suffixOffset = localOffset + uint32_t(link.LocalPath.size()) + 1;
  if (link.LocalPath.size() > 0xFFFF || link.LocalPath.find('\0') != std::string::npos)
    return false;
  PutU32(out, 0);  // size, set below
  PutU32(out, kInfoHeader);
  PutU32(out, kVolumeAndLocalPath);
  PutU32(out, kInfoHeader);  // volume id
  PutU32(out, localOffset);
  PutU32(out, 0);  // no network link
  PutU32(out, suffixOffset);
  PutU32(out, kVolumeSize);
  PutU32(out, 3);  // fixed drive
  PutU32(out, 0);  // serial number
  // Offset of the label within the volume id, right after its four numbers; the label's single
  // zero byte brings the volume id to 0x11 bytes.
  PutU32(out, 0x10);
  out += '\0';  // label
  out += link.LocalPath;
  out += '\0';
  out += '\0';  // suffix
  SetU32(out, info, uint32_t(out.size() - info));

  if (!link.Description.empty() && !PutString(out, link.Description)) return false;
  if (!link.RelativePath.empty() && !PutString(out, link.RelativePath)) return false;
  if (!link.WorkingFolder.empty() && !PutString(out, link.WorkingFolder)) return false;
  if (!link.Arguments.empty() && !PutString(out, link.Arguments)) return false;
  if (!link.IconLocation.empty() && !PutString(out, link.IconLocation)) return false;
  PutU32(out, 0);  // terminal block
  return true;
}

bool IsShortcutFile(const std::string& name) {
  return UpperCaseBasic(ExtractFileExtPart(name)) == ".LNK";
}

std::string ShortcutTarget(const std::string& path) {
  // A named pipe or a device called "x.lnk" is no shortcut: never waited for.
  std::string bytes;
  // Asking for one byte more than the limit lets the size test below tell a file of exactly 1 MiB,
  // which is accepted, from a longer one.
  if (!ReadRegularFile(path, kMaxLinkFileSize + 1, bytes)) return path;
  TShellLink link;
  if (bytes.size() > kMaxLinkFileSize ||
      !ReadShellLink(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), link))
    return path;
  const std::string arguments = Cut(link.Arguments, kMaxTargetChars);
  // Arguments beginning with "%" win even when the link also has a target path. They are cut
  // before the macros are expanded, so the result may be longer than the limit.
  if (!arguments.empty() && arguments[0] == '%') return ExpandFolderMacros(arguments);
  const std::string target = Cut(link.TargetPath(), kMaxTargetChars);
  return target.empty() ? path : target;
}

bool CreateShortcut(const std::string& shortcutPath, const std::string& target,
                    const std::string& arguments, const std::string& description,
                    const std::string& workingFolder) {
  TShellLink link;
  const std::string full = FullPathOf(target);
  link.LocalPath = full.empty() ? target : full;
  link.Arguments = arguments;
  link.Description = description;
  link.WorkingFolder = workingFolder;
  std::string bytes;
  // A link that cannot be encoded is given up before the disk is touched, so an existing shortcut
  // stays as it was.
  if (!WriteShellLink(link, bytes)) return false;

  return SaveBytesAtomically(shortcutPath, bytes.data(), bytes.size());
}

}  // namespace qv
