// The windows of two-sided printing: the set-up wizard that describes a printer once, the
// prompt between the two passes, and the pictures of both (a printer with overlays drawn
// from the bitmap resources).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"
#include "printing/TwoSided.h"

namespace qv {

class TBitmap;
class TImage;
class TPageControl;
class TTabSheet;

// The picture of a set of numbers 0..6 (DuplexPictureRecipe): the base made 24-bit, each
// overlay drawn onto it with the colour of its bottom-right pixel transparent, the result
// resized for the dialog font. A missing resource leaves the bitmap empty.
void LoadDuplexPicture(TBitmap& bitmap, const std::vector<int32_t>& set);
// One bitmap resource made 24-bit and resized for the dialog font (empty when missing).
void LoadScaledBitmap(TBitmap& bitmap, const std::string& name);

// The set-up wizard. Each choice is a radio button, a picture and a label; a click on any of
// the three sets the choice. The pages' tabs are hidden: Back and Next move between them.
class TTwoSidePrnOptFrm : public TFormEx {
 public:
  TTwoSidePrnOptFrm(TComponent* owner, const std::string& printer);

  // The page order: index 0 MainTabSheet, 1 NonDuplexTabSheet1, 2 NonDuplexTabSheet2,
  // 3 DuplexTabSheet.
  TLabel* MainLbl = nullptr;
  TPageControl* PageCtrl = nullptr;
  std::array<TTabSheet*, 4> Sheets{};
  // The radio buttons, pictures and labels of the eight choices, in the order NonDuplex,
  // Duplex, PrintsToTop, PrintsToBtm, OutputTopPrinted, OutputTopBlank, Book, Tablet.
  std::array<TRadioButton*, 8> Radios{};
  std::array<TImage*, 8> Images{};
  std::array<TLabel*, 8> Labels{};
  TButton* TipBtn = nullptr;
  TButton* BackBtn = nullptr;
  TButton* NextBtn = nullptr;
  TButton* CancelBtn = nullptr;

  TTwoSidedSettings Settings;

  TTwoSidedWizardPage Page() const { return page_; }
  // The choice i (the order of Radios) was clicked.
  void ChoiceClick(int32_t choice);
  void BackBtnClick();
  void NextBtnClick();
  void TipBtnClick();
  // Heading, radio buttons and the two buttons for the page shown.
  void UpdatePage();
  // The six pictures of the first three pages.
  void BuildPictures();

 private:
  void ShowPage(TTwoSidedWizardPage page);
  bool ChoiceValue(int32_t choice) const;
  TTwoSidedWizardPage page_ = TTwoSidedWizardPage::Main;
  bool updating_ = false;
};

// Runs the wizard on a copy of the settings; on OK the settings receive the answers.
bool ShowTwoSidedPrintingOptions(TTwoSidedSettings& settings, const std::string& printer);

// The prompt between the passes: page A (step 0) asks for blank sheets, page B (step 1) for
// the printed stack turned the right way.
class TTwoSidePrintFrm : public TStdDlgForm {
 public:
  TTwoSidePrintFrm(TComponent* owner, const std::string& printer);

  TPageControl* PageCtrl = nullptr;
  TTabSheet* PageA = nullptr;
  TTabSheet* PageB = nullptr;
  TImage* Step1Img = nullptr;
  TLabel* Step1Lbl = nullptr;
  TImage* Step2Img = nullptr;
  TLabel* Step2Lbl = nullptr;
  TButton* TipBtn = nullptr;

  // Fills both pages and shows the page of the step.
  void Fill(int32_t sheets, int32_t step, const TTwoSidedSettings& settings);
  void TipBtnClick();
};

// True when the user pressed OK.
bool ShowTwoSidedPrompt(const std::string& printer, int32_t sheets, int32_t step,
                        const TTwoSidedSettings& settings);

}  // namespace qv
