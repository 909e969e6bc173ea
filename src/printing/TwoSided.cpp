// Two-sided printing set-up: settings, the per-printer list, wizard order, prompt texts and
// picture recipes.
#include "printing/TwoSided.h"

#include <algorithm>

namespace qv {

std::string EncodeTwoSidedSettings(const TTwoSidedSettings& settings) {
  // Each setting must fit one digit. Duplex 1, Binding 0 and Tray 3 give "103".
  std::string text(3, '0');
  text[0] = static_cast<char>('0' + settings.Duplex);
  text[1] = static_cast<char>('0' + settings.Binding);
  text[2] = static_cast<char>('0' + settings.Tray);
  return text;
}

TTwoSidedSettings DecodeTwoSidedSettings(const std::string& text) {
  if (text.size() < 3) return {};
  // One bad character discards all three settings, not just its own: "103" reads as 1, 0, 3, but
  // "104" fails on the tray and gives the defaults.
  const int duplex = text[0] - '0', binding = text[1] - '0', tray = text[2] - '0';
  if (duplex < 0 || duplex > 1 || binding < 0 || binding > 1 || tray < 0 || tray > 3) return {};
  return {static_cast<uint8_t>(duplex), static_cast<uint8_t>(binding), static_cast<uint8_t>(tray)};
}

TTwoSidedPrinterList::TTwoSidedPrinterList(const std::string& stored) {
  if (stored.empty()) return;
  size_t start = 0;
  // Empty pieces are kept, so that names stay on even indexes and settings on odd ones:
  // "A||101||B||" gives four lines, the last one empty.
  for (;;) {
    const size_t bars = stored.find("||", start);
    lines_.push_back(stored.substr(start, bars == std::string::npos ? std::string::npos : bars - start));
    if (bars == std::string::npos) break;
    start = bars + 2;
  }
}

std::string TTwoSidedPrinterList::Stored() const {
  std::string out;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i) out += "||";
    out += lines_[i];
  }
  return out;
}

int32_t TTwoSidedPrinterList::IndexOf(const std::string& printer) const {
  // Names stand on the even lines; a list cut short has no settings line for its last name.
  for (size_t i = 0; i + 1 < lines_.size(); i += 2)
    if (lines_[i] == printer) return static_cast<int32_t>(i);
  return -1;
}

TTwoSidedSettings TTwoSidedPrinterList::Find(const std::string& printer, bool* found) const {
  const int32_t i = IndexOf(printer);
  if (found) *found = i >= 0;
  // IndexOf returns only a name that has a line after it, so i + 1 is a valid index here.
  return i >= 0 ? DecodeTwoSidedSettings(lines_[i + 1]) : TTwoSidedSettings{};
}

void TTwoSidedPrinterList::Store(const std::string& printer, const TTwoSidedSettings& settings) {
  const int32_t i = IndexOf(printer);
  // The old pair goes first, name and settings together, so that a name never has two pairs. The
  // settings are then inserted before the name, because each insertion at the front pushes the
  // earlier one down: the name ends at index 0 and its settings at index 1.
  if (i >= 0) lines_.erase(lines_.begin() + i, lines_.begin() + i + 2);
  lines_.insert(lines_.begin(), EncodeTwoSidedSettings(settings));
  lines_.insert(lines_.begin(), printer);
}

TTwoSidedWizardPage TwoSidedWizardNext(TTwoSidedWizardPage page, const TTwoSidedSettings& settings) {
  // There are two paths: Main, Duplex, Finished for a duplex printer, and Main, NonDuplex1,
  // NonDuplex2, Finished for the others.
  switch (page) {
    case TTwoSidedWizardPage::Main:
      return settings.Duplex == 1 ? TTwoSidedWizardPage::Duplex : TTwoSidedWizardPage::NonDuplex1;
    case TTwoSidedWizardPage::NonDuplex1:
      return TTwoSidedWizardPage::NonDuplex2;
    default:
      return TTwoSidedWizardPage::Finished;
  }
}

TTwoSidedWizardPage TwoSidedWizardBack(TTwoSidedWizardPage page) {
  // Back on the main page stays on the main page, so the result is always a page that can be
  // shown.
  return page == TTwoSidedWizardPage::NonDuplex2 ? TTwoSidedWizardPage::NonDuplex1
                                                 : TTwoSidedWizardPage::Main;
}

std::string TwoSidedWizardHeading(TTwoSidedWizardPage page) {
  if (page == TTwoSidedWizardPage::Duplex)
    return "Duplex printers allow to print double-sided documents in two ways. Please select the "
           "appropriate radio button below.";
  return "In order to print the document pages in the correct order, Quorvane requires the "
         "following information about your printer (please click on the appropriate radio button "
         "below).";
}

std::string TwoSidedPromptFirstText(int32_t sheets) {
  return "Please place " + std::to_string(sheets) +
         " blank paper sheet(s) in the input tray of your printer, then click OK.";
}

std::string TwoSidedPromptSecondText(int32_t sheets, const TTwoSidedSettings& settings) {
  // Only bit 0 of the tray flags counts here. A printer that prints on the front of a tray sheet
  // needs the blank side up; the face-up delivery in bit 1 does not change the text.
  const std::string word = (settings.Tray & 1) ? "UP" : "DOWN";
  if (sheets == 1)
    return "When printing of the first side is complete, please move the sheet of paper back into "
           "the input tray with the blank side facing " +
           word + ", then click OK.";
  return "When printing of the " + std::to_string(sheets) +
         " page(s) is complete, please move the stack of printed pages back into the input tray "
         "with the blank side facing " +
         word + ", then click OK.";
}

TDuplexPictureRecipe DuplexPictureRecipe(const std::vector<int32_t>& set) {
  std::vector<int32_t> numbers;
  for (int32_t i : set)
    if (i >= 0 && i <= 6) numbers.push_back(i);
  // The sort must come before unique, which removes only neighbouring duplicates. It also makes
  // the drawing order independent of the order in the set.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  TDuplexPictureRecipe recipe;
  // One number of 5 or 6 is enough to choose the second base. The set {5, 6} gives DPLXMAIN2 with
  // DPLX6 and DPLX7 at the top left; {1, 0, 1} gives DPLXMAIN1 with DPLX1 and DPLX2 in the
  // bottom-right corner.
  const bool second = std::find_if(numbers.begin(), numbers.end(), [](int32_t i) { return i >= 5; }) !=
                      numbers.end();
  recipe.Base = second ? "DPLXMAIN2" : "DPLXMAIN1";
  for (int32_t i : numbers) recipe.Overlays.push_back({"DPLX" + std::to_string(i + 1), i >= 5});
  return recipe;
}

}  // namespace qv
