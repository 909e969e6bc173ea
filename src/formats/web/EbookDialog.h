// What the "Save As eBook" dialog shows and gives back (IFormatDialogs::ExecuteEbookDialog).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/rtf/FormatServices.h"
#include "formats/web/Ebook.h"

namespace qv {

struct IFormatDialogs::TEbookDialog {
  TSaveDocAsEbook_Options Meta;
  // "(None)", the candidates, "Load\r\nfrom\r\nfile..."; Covers parallel to the candidates.
  std::vector<std::string> CoverCaptions;
  std::vector<TAvailableCover> Covers;
  int32_t CoverIndex = 0;
  // A picture file the user loaded and chose as the cover (CoverIndex is then not read).
  std::string CoverFile;
  std::string OkCaption;
  int32_t HelpContext = 0;
};

}  // namespace qv
