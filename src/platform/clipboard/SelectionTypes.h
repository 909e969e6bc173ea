// The clipboard's formats as other X programs name them: one mapping for both the clipboard
// (the CLIPBOARD selection) and drags between programs (the XdndSelection), each way.
//
// Out: CF_UNICODETEXT goes as UTF8_STRING, "text/plain;charset=utf-8" (both UTF-8) and STRING
// (Latin-1, '?' for other characters), with LF line ends; CF_DIB as "image/bmp" (a BMP file);
// "Rich Text Format" as "text/rtf" and under its own name; "HTML Format" as "text/html" (the
// fragment) and under its own name; CF_HDROP as "text/uri-list"; other registered formats under
// their names.
// In: UTF8_STRING, "text/plain;charset=utf-8" and "text/plain" are CF_UNICODETEXT (each lone LF
// made CR LF), STRING is Latin-1 text, "image/bmp" is CF_DIB, "text/rtf" and "application/rtf"
// are "Rich Text Format", "text/html" becomes an "HTML Format" block with a header of its own,
// "HTML Format" is taken when its header holds, "text/uri-list" is CF_HDROP, and a registered
// format's name is that format.
//
// A uri-list (text/uri-list) is other programs' input: lines ended by CR LF (a lone LF too),
// '#' lines are comments. Only file: URIs of this machine count ("file:///path",
// "file://localhost/path" or the host's own name); the path is percent-decoded and must be
// absolute, valid UTF-8 without a zero, and at most kMaxDropPathChars UTF-16 units long. Other
// lines (other schemes, other hosts, bad escapes) are refused one by one; a list larger than
// kMaxUriListBytes or with more than kMaxDropFiles lines is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard/SystemClipboard.h"

namespace qv::clip {

inline constexpr size_t kMaxUriListBytes = size_t{16} << 20;

// The local file paths (UTF-8) of a uri-list. False (with a reason) when the list is refused
// whole or names no local file; refused, when given, counts the lines left out.
bool ParseUriList(const uint8_t* data, size_t size, std::vector<std::string>& paths,
                  std::string* reason = nullptr, size_t* refused = nullptr);
// One file: URI as a local path (UTF-8), by the rules above: the one reader of file URIs (a
// uri-list's lines, a hyperlink's target). The host must be empty, "localhost" or hostName
// (any case; an empty hostName names no host); false when the URI is refused.
bool LocalPathOfFileUri(std::string_view uri, std::string_view hostName, std::string& path);
// A uri-list of absolute paths (UTF-8): "file://" and the percent-encoded path, CR LF after each.
std::string MakeUriList(const std::vector<std::string>& paths);

// The targets a format goes out as, in order of preference, with their bytes; empty when the
// format has no form for other programs or its data is unusable.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ExportClipFormat(uint32_t format, const TClipData& data);
// The format a target comes in as; 0 when the target is not known.
uint32_t FormatOfTarget(std::string_view target);
// A target's bytes as its format's data (FormatOfTarget); false when they are unusable.
bool ImportTarget(std::string_view target, const uint8_t* data, size_t size, TClipData& out);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(const uint8_t* data, size_t size);

}  // namespace qv::clip
