// The "Envelopes" dialog's behaviour: envelopes for one addressee, for several addressees from
// the address books, or those already selected in the document; the envelope settings it
// changes at once (size, address positions, feed method, fonts), its compact layout for the
// third mode, the checks before printing or adding, the envelopes added to a document in one
// undo step, the preview and the buttons.
//
// TEnvelopeDialog holds what the form's controls show; the main window's parts and the other
// dialogs it opens are reached through IEnvelopeHost. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/Document.h"
#include "printing/AddressBooks.h"

namespace qv {

class TPreviewBitmap;
class IEnvelopePrintHost;

inline constexpr const char* kSpecifyDelivery = "Please specify delivery address.";
inline constexpr const char* kNoAddressesSelected =
    "No addresses are currently selected. Please select addresses and try again.";
inline constexpr const char* kSpecifyReturn = "Please specify return address, or check the \"Omit\" box.";
inline constexpr const char* kCustomEnvelope = "custom";
inline constexpr int32_t kEnvelopeHelpPage = 37000;

enum TEnvelopeMode : uint8_t { emSingle = 0, emMultiple = 1, emInDocument = 2 };

// The controls whose changes the dialog handles.
enum TEnvelopeControl : uint8_t {
  ecMode,      // value: the mode
  ecOmit,      // value: 0 or 1
  ecSize,      // value: the size box's entry
  ecWidth,     // the edits: their texts are read
  ecHeight,
  ecDeliveryLeft,
  ecDeliveryTop,
  ecReturnLeft,
  ecReturnTop,
  ecFeed,      // value: the feed method
  ecFaceUp,    // value: 1 face up, 0 face down
};
inline constexpr int kEnvelopeEditCount = 6;  // ecWidth .. ecReturnTop

// The main window's parts and the dialogs the envelope dialog opens.
class IEnvelopeHost {
 public:
  virtual ~IEnvelopeHost() = default;
  virtual TDoc* ActiveDocument() = 0;
  // Command 100: a new document, which becomes the active one.
  virtual TDoc* CreateDocument() = 0;
  // The font dialog on a character format; false on Cancel.
  virtual bool EditCharFormat(TCharFormat& format) = 0;
  // The enlarged preview of a painted page.
  virtual void ShowImagePreview(TPreviewBitmap& bitmap) = 0;
  // The envelope print run's main-window parts.
  virtual IEnvelopePrintHost& PrintHost() = 0;
};

class TEnvelopeDialog {
 public:
  // Reads the settings and, with an active document, finds selected envelopes.
  TEnvelopeDialog(TDoc* active, IEnvelopeHost& host);

  // Controls.
  uint8_t Mode = emSingle;
  bool InDocumentEnabled = true;
  std::string Delivery;
  std::string ReturnText;
  TEnvAddressList Addresses;  // the chosen addressees
  std::vector<std::string> SizeItems;
  int32_t SizeIndex = -1;
  std::array<std::string, kEnvelopeEditCount> Edits;  // width, height, four percentages
  std::string MailListText;
  std::array<std::string, 4> PositionLabels;  // delivery left, delivery top, return left, top
  bool Compact = false;
  bool ReturnReadOnly = false;
  int32_t Recentred = 0;  // times the form was centred

  // A control changed (ignored while the controls are being updated).
  void ControlChange(TEnvelopeControl control, int32_t value = 0);
  void UpdateControls();
  // The checks before printing or adding: false with the information shown.
  bool ValidateInput();
  // The envelopes of the dialog's addresses at the document's caret, one undo step in all.
  void AddEnvelopesToDocument(TDoc& doc, bool newDocument);
  // The address book buttons.
  void ChooseAddressForMemo(bool delivery);
  void ChooseEnvelopeAddresses();
  // The font buttons (style 36 or 37): the styles kept in "AddrFont".
  void AddrFontClick(int32_t styleId);
  // Double-click on the preview or its button.
  void PreviewEnvelope();
  enum TButton : uint8_t { PrintButton, AddToDocButton, CloseButton };
  // True when the dialog closes.
  bool OkClick(TButton button);

  std::string ReturnAddress() const;  // empty when omitted

 private:
  void ReadEdit(TEnvelopeControl control);
  IEnvelopeHost& host_;
  TDoc* active_;
  bool updating_ = false;
  bool recentre_ = true;
};

// Selected envelopes: the paragraphs of the one non-empty selection range, else those of the
// caret's page, hold an envelope style.
bool FindEnvelopesAtCaret(TDoc& doc);
// The caret (and an empty selection) at the end of the main text.
void MoveCaretToMainTextEnd(TDoc& doc);
// The text of a size edit: hundredths of the unit, written as a number with the unit suffix;
// a percentage edit: the number and "%". Parsing accepts both forms (false when no number).
std::string EnvelopeLengthText(int32_t twips, int unit);
std::string EnvelopePercentText(int32_t hundredths);
bool ParseEnvelopeNumber(const std::string& text, int32_t& hundredths);
// Line breaks as "RetAddr" keeps them ("||") and back.
std::string ReturnAddressForOptions(const std::string& text);
std::string ReturnAddressFromOptions(const std::string& stored);

// Runs the dialog (the view installed by the program; none: nothing happens).
using TEnvelopeDialogView = bool (*)(TEnvelopeDialog& dialog);
TEnvelopeDialogView SetEnvelopeDialogView(TEnvelopeDialogView view);
bool ShowEnvelopesDialog(IEnvelopeHost& host);

}  // namespace qv
