// Two-sided printing set-up: each printer's three settings (duplex, binding, tray flags) with
// their text form, the per-printer list kept in the print options, the order of the set-up
// wizard's pages, the texts of the prompt between the two passes and the picture sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct TTwoSidedSettings {
  uint8_t Duplex = 0;   // 1: the printer prints both sides by itself
  uint8_t Binding = 0;  // 0 book, 1 tablet (duplex printers)
  uint8_t Tray = 0;     // bit 0: prints on the front of a tray sheet; bit 1: delivers face up
  friend bool operator==(const TTwoSidedSettings&, const TTwoSidedSettings&) = default;
};

// Three characters, each setting plus '0'.
std::string EncodeTwoSidedSettings(const TTwoSidedSettings& settings);
// The settings of a text; a text that is short or whose characters are out of range (duplex
// and binding 0 or 1, tray 0 to 3) reads as "000". Characters after the third are ignored.
TTwoSidedSettings DecodeTwoSidedSettings(const std::string& text);

// The per-printer list: pairs of lines (printer name, settings text), the most recently
// configured printer first. Stored as one text with "||" between the lines.
class TTwoSidedPrinterList {
 public:
  TTwoSidedPrinterList() = default;
  explicit TTwoSidedPrinterList(const std::string& stored);
  std::string Stored() const;

  // The settings of a printer; found tells whether it has a pair.
  TTwoSidedSettings Find(const std::string& printer, bool* found = nullptr) const;
  // Puts the printer's pair, with the settings, at the top (one pair per name).
  void Store(const std::string& printer, const TTwoSidedSettings& settings);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // The index of the printer's name line, or -1.
  int32_t IndexOf(const std::string& printer) const;
  std::vector<std::string> lines_;
};

// ---- The set-up wizard ----

enum class TTwoSidedWizardPage : uint8_t { Main, NonDuplex1, NonDuplex2, Duplex, Finished };

// Where Next and Back lead; Next on the last page of a path gives Finished (OK).
TTwoSidedWizardPage TwoSidedWizardNext(TTwoSidedWizardPage page, const TTwoSidedSettings& settings);
TTwoSidedWizardPage TwoSidedWizardBack(TTwoSidedWizardPage page);
// The heading above the pages.
std::string TwoSidedWizardHeading(TTwoSidedWizardPage page);

inline constexpr const char* kTwoSidedTestTip =
    "To determine which way your printer works, you might want to conduct this little printing "
    "test:\r\r1) place a sheet of paper in the input tray of your printer. Pencil a cross or any "
    "mark on the upper surface of that sheet.\r2) create a new document in Quorvane, and type a "
    "few words.\r3) call the Quorvane Print dialog up (File | Print...)\r4) print the "
    "document.\r\rNow take a look at the resulting page.\r\ra) Did the document text get printed "
    "on the same side as the pencilled cross or mark? Then this printer prints on the front side "
    "of sheets from the input tray.\r\rb) Did the document text get printed on the blank side of "
    "the sheet (no pencilled cross or mark)? This printer prints on the reverse side of sheets "
    "from the input tray.";

inline constexpr const char* kTwoSidedPromptTip =
    "Depending on your printer's make and model and on the current printing mode (portrait or "
    "landscape), you might also need to rotate the stack of pages through 180 degrees before "
    "reinserting it into the input tray. To find out about your printer's specific behavior, we "
    "suggest that you first print short test documents both in portrait and landscape mode.";

inline constexpr const char* kTwoSidedUnconfiguredMessage =
    "The Two-Sided Printing options are printer-dependent. These have not been defined for "
    "\"%s\" yet.\rPlease click on OK to specify adequate settings for your printer.\rQuorvane "
    "will memorize them once and for all.";

inline constexpr const char* kTwoSidedPaperSizeMessage =
    "Quorvane has detected potential problems regarding the page size specified for this "
    "document. In order to print documents properly in two-sided mode, Quorvane needs to know "
    "the size of the paper sheets actually loaded in your printer tray.\r\rIf the format of the "
    "paper sheets in your printer tray and the document page size match, please click "
    "\"Ignore\".\r\rIf the format of the paper sheets in your printer tray and the document page "
    "size do not match, please click \"No\" to specify the size of the paper sheets actually "
    "loaded in your printer tray.";

// ---- The prompt between the passes ----

// The text of the first page (step 0) and of the second (step 1) for a sheet count.
std::string TwoSidedPromptFirstText(int32_t sheets);
std::string TwoSidedPromptSecondText(int32_t sheets, const TTwoSidedSettings& settings);

// ---- Pictures ----

// How a duplex picture is built: the base bitmap and the overlays in drawing order, each at
// the top-left point (1, 1) or in the bottom-right corner.
struct TDuplexOverlay {
  std::string Name;
  bool AtTopLeft = false;
};
struct TDuplexPictureRecipe {
  std::string Base;
  std::vector<TDuplexOverlay> Overlays;
};
// The recipe of a set of numbers 0..6 (numbers outside are ignored).
TDuplexPictureRecipe DuplexPictureRecipe(const std::vector<int32_t>& set);

}  // namespace qv
