/*
 * Gives text code one place to ask for option values, answered by an installed object or else by
 * built-in defaults. The installed pointer is shared by the whole process and is looked up on each
 * request, so a replacement takes effect at the next call.
 */
#include "document/model/TextOptions.h"

#include <algorithm>
#include <iterator>

#include "foundation/CompareText.h"

namespace qv {

namespace {

const TDefaultTextOptions gDefaults;
const ITextOptions* gOptions = nullptr;

}  // namespace

bool TDefaultTextOptions::IsKnownFileExtension(const std::string& extension) const {
  // The default of "FileExts" as listed (55 names).
  static const char* const kExtensions[] = {
      "asp", "avi", "bak",  "bat",  "bmp", "cab", "cfg", "chm",   "cod",  "com", "css",
      "dat", "dll", "doc",  "docx", "dot", "emf", "exe", "gif",   "hlp",  "htm", "html",
      "inf", "ini", "jpeg", "jpg",  "js",  "lnk", "log", "mp3",   "mpeg", "mpg", "ocx",
      "pcx", "pdf", "php",  "pl",   "png", "rar", "rtf", "shtml", "tga",  "tif", "tiff",
      "tmp", "ttf", "txt",  "wav",  "wmf", "wmv", "wri", "xhtml", "xls",  "xml", "zip"};
  // The list is lower case, so "PDF" matches but ".pdf" with its dot does not.
  const std::string lower = LowerCaseBasic(extension);
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&lower](const char* e) { return lower == e; });
}

const ITextOptions& TextOptions() {
  return gOptions ? *gOptions : gDefaults;
}

// The object must outlive its installation; passing the returned pointer back restores the former
// state, nullptr included.
const ITextOptions* SetTextOptions(const ITextOptions* options) {
  const ITextOptions* previous = gOptions;
  gOptions = options;
  return previous;
}

}  // namespace qv
