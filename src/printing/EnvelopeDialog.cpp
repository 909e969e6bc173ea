// The "Envelopes" dialog's behaviour.
#include "printing/EnvelopeDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/layout/DocPreviewer.h"
#include "document/model/DocObject.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/SysLocale.h"
#include "foundation/Units.h"
#include "printing/AddressEditor.h"
#include "printing/EnvelopePrint.h"

namespace qv {

namespace {

// Keeps the state and rules of the envelopes dialog apart from its window, which is a replaceable
// view function. The view passes user input to ControlChange, which writes sizes and positions
// straight into the shared options; UpdateControls then derives the texts, lists and labels from
// them again. The addresses stay in the dialog object until OkClick, which stores the return
// address and either prints or adds envelopes to a document. Envelopes are made through one
// document action, for preview, printing and insertion alike.
TEnvelopeDialogView installedEnvelopeDialogView = nullptr;

TEnvelopeOptions& EnvelopeValues() { return Options().Internal.Envelopes; }
int UserUnit() { return Options().General.Measurements; }

// Limits of the edits (hundredths of a percent); the size edits' are in twips.
struct TEnvelopeEditLimit {
  int32_t Min;
  int32_t Max;
};
// Same order as the fields in EnvelopeSetting and the edit controls from ecWidth on. Sizes run
// from 1 to 22 inches (1440 twips each); 8000 means 80 percent.
constexpr TEnvelopeEditLimit kEnvelopeEditLimits[kEnvelopeEditCount] = {
    {1440, 31680}, {1440, 31680}, {0, 8000}, {4000, 8000}, {0, 8000}, {0, 2000}};

// Returns a reference into the options, so assigning to it changes the setting at once. The index
// is not checked and must lie below kEnvelopeEditCount.
int32_t& EnvelopeSetting(int index) {
  TEnvelopeOptions& o = EnvelopeValues();
  int32_t* fields[kEnvelopeEditCount] = {&o.Width, &o.Height, &o.DA_Left, &o.DA_Top, &o.RA_Left, &o.RA_Top};
  return *fields[index];
}

bool HasEnvelopeStyleAt(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount() || !doc.Styles) return false;
  const TStyle* style = doc.Styles->Item(doc.Par(par)->Format[paStyle]);
  return style && (style->StyleId == kEnvelopeAddressStyle || style->StyleId == kEnvelopeReturnStyle);
}

bool HasBothEnvelopeStyles(const TDoc& doc) {
  return doc.Styles && doc.Styles->FindById(kEnvelopeAddressStyle) >= 0 &&
         doc.Styles->FindById(kEnvelopeReturnStyle) >= 0;
}

bool EnvelopeRangeCollapsed(const TDocRange& r) {
  return r.Start.Par == r.End.Par && r.Start.Offset == r.End.Offset;
}

// Passes local copies, so the caller's strings stay as they are whatever the action does with its
// arguments. Preview and printing ask for reuse, insertion into an existing document does not.
void MakeOneEnvelope(TDoc& doc, const std::string& delivery, const std::string& returnAddress, bool reuse) {
  std::string d = delivery, r = returnAddress;
  uint8_t flag = reuse ? 1 : 0;
  doc.PerformAction(akMakeEnvelope, TActionArgs(d, r, flag));
}

}  // namespace

// ---- Helpers ----

bool FindEnvelopesAtCaret(TDoc& doc) {
  if (doc.Caret.Par < 0 || doc.Caret.Par >= doc.ParCount() || doc.StoryOfParagraph(doc.Caret.Par) != stMain)
    return false;
  int32_t first = doc.Caret.Par, last = doc.Caret.Par;
  const TCompoundFragment* selection = doc.Selection;
  // One non-empty range is searched paragraph by paragraph. Otherwise the whole page around the
  // caret counts, so the caret may stand anywhere on an envelope. Without a layout or a known
  // page, the caret's own paragraph alone is tested.
  if (selection && selection->Count() == 1 && !EnvelopeRangeCollapsed(selection->Range(0))) {
    first = std::min(selection->Range(0).Start.Par, selection->Range(0).End.Par);
    last = std::max(selection->Range(0).Start.Par, selection->Range(0).End.Par);
  } else if (IDocLayout* layout = DocLayout()) {
    const int32_t page = layout->ParagraphPage(doc, doc.Caret.Par);
    if (page >= 0) {
      const std::vector<int32_t> pars = layout->PageParagraphs(doc, page);
      return std::any_of(pars.begin(), pars.end(), [&](int32_t p) { return HasEnvelopeStyleAt(doc, p); });
    }
  }
  for (int32_t p = first; p <= last; ++p)
    if (HasEnvelopeStyleAt(doc, p)) return true;
  return false;
}

void MoveCaretToMainTextEnd(TDoc& doc) {
  const int32_t last = std::max(0, doc.StoryCounts[stMain] - 1);
  if (last >= doc.ParCount()) return;
  // One less than the paragraph's length places the caret before its last character; the lower
  // limit covers an empty paragraph.
  const int32_t offset = std::max(0, doc.ParLength(last) - 1);
  doc.Caret.Par = last;
  doc.Caret.Offset = offset;
  if (doc.Selection) doc.Selection->SetSingle(last, offset, last, offset);
}

std::string EnvelopeHundredthsText(int32_t hundredths) {
  std::string text = std::to_string(std::abs(hundredths) / 100);
  const int32_t fraction = std::abs(hundredths) % 100;
  // Trailing zeros are dropped: 450 becomes 4.5, 1205 becomes 12.05 and 400 becomes 4. The sign is
  // added at the end, because -50 has a whole part of 0 and would lose it.
  if (fraction != 0) {
    text += SysLocale().DecimalSeparator;
    text += char('0' + fraction / 10);
    if (fraction % 10 != 0) text += char('0' + fraction % 10);
  }
  return hundredths < 0 ? "-" + text : text;
}

std::string EnvelopeLengthText(int32_t twips, int unit) {
  return EnvelopeHundredthsText(TwipsToUnit100(twips, unit)) + UnitSuffix(unit);
}

std::string EnvelopePercentText(int32_t hundredths) { return EnvelopeHundredthsText(hundredths) + "%"; }

bool ParseEnvelopeNumber(const std::string& text, int32_t& hundredths) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  int64_t whole = 0;
  int digits = 0;
  // Stops after nine digits. A tenth is then left over as trailing text and makes the parse fail.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
    whole = whole * 10 + (text[i++] - '0');
    ++digits;
  }
  int32_t fraction = 0;
  if (i < text.size() && (text[i] == SysLocale().DecimalSeparator || text[i] == '.')) {
    ++i;
    int scale = 10;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // The scale goes 10, 1, 0, so further decimals are read but dropped: 3.128 gives 312. A lone
      // .5 is accepted and gives 50.
      if (scale >= 1) fraction += (text[i] - '0') * scale;
      scale /= 10;
      ++digits;
      ++i;
    }
  }
  if (digits == 0) return false;
  // Only the unit's suffix or "%" may follow.
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string rest = text.substr(i);
  // The last comparison accepts a suffix whose leading space was skipped above or not typed. The
  // output parameter is left untouched on failure.
  if (!rest.empty() && rest != "%" && rest != UnitSuffix(UserUnit()) && " " + rest != UnitSuffix(UserUnit()))
    return false;
  const int64_t value = whole * 100 + fraction;
  hundredths = static_cast<int32_t>(negative ? -value : value);
  return true;
}

std::string ReturnAddressForOptions(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Packs the address into one line for the options; a carriage return or line feed standing
    // alone is kept as it is.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "||";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ReturnAddressFromOptions(const std::string& stored) {
  std::string out;
  size_t start = 0;
  for (size_t at; (at = stored.find("||", start)) != std::string::npos; start = at + 2) {
    out.append(stored, start, at - start);
    out += "\r\n";
  }
  out.append(stored, start, std::string::npos);
  return out;
}

// ---- The dialog ----

TEnvelopeDialog::TEnvelopeDialog(TDoc* active, IEnvelopeHost& host) : host_(host), active_(active) {
  if (active_ && active_->Caret.Par >= 0 && active_->Caret.Par < active_->ParCount() &&
      active_->StoryOfParagraph(active_->Caret.Par) == stMain) {
    bool found = qv::FindEnvelopesAtCaret(*active_);
    const bool noSelection = !active_->Selection || active_->Selection->Count() == 0 ||
                             (active_->Selection->Count() == 1 && EnvelopeRangeCollapsed(active_->Selection->Range(0)));
    // If nothing is selected and the document ends in envelope pages, the caret is moved there and
    // the search repeated. This moves the caret in the document itself, before the user has chosen
    // anything.
    if (!found && noSelection && CountTrailingEnvelopePages(*active_) > 0) {
      MoveCaretToMainTextEnd(*active_);
      found = qv::FindEnvelopesAtCaret(*active_);
    }
    if (found)
      Mode = emInDocument;
    else
      InDocumentEnabled = false;
  } else {
    InDocumentEnabled = false;
  }
  ReturnText = ReturnAddressFromOptions(EnvelopeValues().RetAddr);
  for (int row = kFirstEnvelopeRow; row <= kLastEnvelopeRow; ++row) SizeItems.push_back(PredefinedPageSizeName(row, true));
  UpdateControls();
}

std::string TEnvelopeDialog::ReturnAddress() const { return EnvelopeValues().OmitRetAddr ? std::string() : ReturnText; }

void TEnvelopeDialog::ReadEdit(TEnvelopeControl control) {
  const int index = control - ecWidth;
  int32_t value = 0;
  // Text that does not parse leaves the setting alone. Otherwise a size is converted to twips and
  // limited: 90 typed for a position that allows 80 percent is stored as 8000.
  if (!ParseEnvelopeNumber(Edits[index], value)) return;
  if (index < 2) value = Unit100ToTwips(value, UserUnit());
  EnvelopeSetting(index) = std::clamp(value, kEnvelopeEditLimits[index].Min, kEnvelopeEditLimits[index].Max);
}

void TEnvelopeDialog::ControlChange(TEnvelopeControl control, int32_t value) {
  // Ignores changes reported while UpdateControls is filling in the values, which would otherwise
  // start another update.
  if (updating_) return;
  if (control >= ecWidth && control <= ecReturnTop) {
    int32_t parsed = 0;
    // Returning before UpdateControls leaves half-typed text in place instead of reformatting it.
    if (!ParseEnvelopeNumber(Edits[control - ecWidth], parsed)) return;
  }
  TEnvelopeOptions& o = EnvelopeValues();
  switch (control) {
    case ecMode:
      Mode = static_cast<uint8_t>(std::clamp(value, 0, 2));
      if (Mode == emInDocument && !InDocumentEnabled) Mode = emSingle;
      recentre_ = true;
      break;
    case ecOmit: o.OmitRetAddr = value != 0; break;
    case ecSize:
      if (value >= 0 && value < kLastEnvelopeRow - kFirstEnvelopeRow + 1) {
        const TPredefinedPageInfo& row = PredefinedPages[size_t(kFirstEnvelopeRow + value)];
        // The longer side becomes the width whichever way the row lists them. The two edits are
        // emptied because UpdateControls refills empty ones but leaves unreadable text alone.
        // Choosing the custom entry changes nothing.
        o.Width = std::max(row.Width, row.Height);
        o.Height = std::min(row.Width, row.Height);
        Edits[0].clear();
        Edits[1].clear();
      }
      break;
    case ecFeed: o.FeedMethod = static_cast<uint8_t>(std::clamp(value, 0, 5)); break;
    case ecFaceUp: o.FeedFace = value != 0; break;
    default: ReadEdit(control); break;
  }
  UpdateControls();
}

void TEnvelopeDialog::UpdateControls() {
  updating_ = true;
  const TEnvelopeOptions& o = EnvelopeValues();
  ReturnReadOnly = o.OmitRetAddr;
  Compact = Mode == emInDocument;
  if (!Compact) {
    MailListText = FormatText("%d address(es) selected", {int32_t(Addresses.size())});
    const int row = EnvelopeSizeIndex(o.Width, o.Height);
    const size_t listed = size_t(kLastEnvelopeRow - kFirstEnvelopeRow + 1);
    // The custom entry exists only while the size matches no listed row; it sits directly after
    // the listed rows, so its index equals their number.
    if (row < 0) {
      if (SizeItems.size() == listed) SizeItems.push_back(kCustomEnvelope);
      SizeIndex = int32_t(listed);
    } else {
      SizeItems.resize(listed);
      SizeIndex = row - kFirstEnvelopeRow;
    }
    for (int i = 0; i < kEnvelopeEditCount; ++i) {
      int32_t parsed = 0;
      // Unreadable text is kept for the user to correct; ValidateInput reports it later.
      if (!Edits[i].empty() && !ParseEnvelopeNumber(Edits[i], parsed)) continue;
      Edits[i] = i < 2 ? EnvelopeLengthText(EnvelopeSetting(i), UserUnit()) : EnvelopePercentText(EnvelopeSetting(i));
    }
    auto part = [&](int32_t size, int32_t percent) {
      // The percentage is in hundredths, hence 10000: a width of 13680 twips at 4000 gives 5472
      // twips.
      return TwipsToUnitText(static_cast<int32_t>(int64_t{size} * percent / 10000), UserUnit());
    };
    PositionLabels[0] = FormatText("of width (%s)", {part(o.Width, o.DA_Left)});
    PositionLabels[1] = FormatText("of height (%s)", {part(o.Height, o.DA_Top)});
    PositionLabels[2] = FormatText("of width (%s)", {part(o.Width, o.RA_Left)});
    PositionLabels[3] = FormatText("of height (%s)", {part(o.Height, o.RA_Top)});
  }
  if (recentre_) ++Recentred;
  recentre_ = false;
  updating_ = false;
}

bool TEnvelopeDialog::ValidateInput() {
  if (Mode == emSingle && Delivery.empty()) {
    ShowInformation(kSpecifyDelivery);
    return false;
  }
  if (Mode == emMultiple && Addresses.empty()) {
    ShowInformation(kNoAddressesSelected);
    return false;
  }
  if (!EnvelopeValues().OmitRetAddr && ReturnText.empty()) {
    ShowInformation(kSpecifyReturn);
    return false;
  }
  // The options hold the last readable values, so text that failed to parse has to be caught here
  // before envelopes are made.
  for (int i = 0; i < kEnvelopeEditCount; ++i) {
    int32_t parsed = 0;
    if (!ParseEnvelopeNumber(Edits[i], parsed)) {
      ShowInformation(FormatText("\"%s\" is not a valid number.", {Edits[i]}));
      return false;
    }
  }
  return true;
}

void TEnvelopeDialog::AddEnvelopesToDocument(TDoc& doc, bool newDocument) {
  const std::string returnAddress = ReturnAddress();
  if (Mode == emSingle) {
    MakeOneEnvelope(doc, Delivery, returnAddress, newDocument);
    return;
  }
  for (size_t i = 0; i < Addresses.size(); ++i) {
    // The count shows whether the action recorded an undo step. Without that check, joining could
    // change an operation that belongs to something else.
    const int32_t before = doc.UndoHistory.Count();
    MakeOneEnvelope(doc, Addresses[i].Address, returnAddress, newDocument);
    // Each later envelope is joined to the one before: one Undo removes them all.
    if (i > 0 && doc.UndoHistory.Count() > before)
      doc.UndoHistory.GetAs<TOperation>(doc.UndoHistory.Count() - 1)->JoinedToPrevious = 1;
  }
}

void TEnvelopeDialog::ChooseAddressForMemo(bool delivery) {
  if (!EnsureAddressBooks()) return;
  TEnvAddressList chosen;
  if (!ChooseAddresses("", chosen, false) || chosen.empty()) return;
  (delivery ? Delivery : ReturnText) = chosen.front().Address;
}

void TEnvelopeDialog::ChooseEnvelopeAddresses() {
  // The list is edited in place, and the update below refreshes the count shown to the user.
  if (EnsureAddressBooks()) ChooseAddresses("", Addresses, true);
  UpdateControls();
}

void TEnvelopeDialog::AddrFontClick(int32_t styleId) {
  IDocumentIO* io = DocumentIO();
  if (!io) return;
  std::string& stored = EnvelopeValues().AddrFont;
  auto doc = std::make_unique<TDoc>(true);
  bool loaded = false;
  if (!stored.empty()) {
    try {
      loaded = io->LoadFromMemory(*doc, stored) && HasBothEnvelopeStyles(*doc);
    } catch (const Exception&) {
      loaded = false;
    }
  }
  // A stored template that fails to load or lacks either style is replaced by the built-in one. A
  // new document is used, so nothing from the failed load remains.
  if (!loaded) {
    stored = BuiltinEnvelopeTemplate();
    doc = std::make_unique<TDoc>(true);
    if (stored.empty() || !io->LoadFromMemory(*doc, stored) || !HasBothEnvelopeStyles(*doc)) return;
  }
  const int32_t index = doc->Styles->FindById(styleId);
  if (index < 0) return;
  TStyle& style = (*doc->Styles)[index];
  TCharFormat format;
  ResolveStyleFormats(style, &format, nullptr, 0);
  // Kept for comparison, so that just the changed attributes go into the style; the others go on
  // being inherited from its base.
  const TCharFormat before = format;
  if (!host_.EditCharFormat(format)) return;
  // The style keeps what the dialog changed.
  for (int32_t i = 0; i < kCharAttrCount; ++i)
    if (format[size_t(i)] != before[size_t(i)]) style.CharDiff[size_t(i)] = format[size_t(i)];
  std::string rtf;
  if (!io->WriteToMemory(*doc, TDocWriteValues{}, rtf)) return;
  // RTF readers ignore raw line breaks, so removing them puts the template on one line without
  // changing its content.
  rtf.erase(std::remove_if(rtf.begin(), rtf.end(), [](char c) { return c == '\r' || c == '\n'; }), rtf.end());
  stored = rtf;
}

void TEnvelopeDialog::PreviewEnvelope() {
  if (Mode == emInDocument || !ValidateInput()) return;
  TDocPreviewer previewer;
  previewer.Document = std::make_unique<TDoc>(true);
  previewer.Document->InitNewDocument();
  // ValidateInput has made sure that the list is not empty; with several addresses, the first
  // stands for the rest.
  const std::string delivery = Mode == emSingle ? Delivery : Addresses.front().Address;
  MakeOneEnvelope(*previewer.Document, delivery, ReturnAddress(), true);
  previewer.Loaded = true;
  TPreviewBitmap bitmap;
  previewer.Paint(bitmap, false);
  host_.ShowImagePreview(bitmap);
}

bool TEnvelopeDialog::OkClick(TButton button) {
  // Stored before the button is looked at, so the return address is kept after Close or a failed
  // check as well.
  EnvelopeValues().RetAddr = ReturnAddressForOptions(ReturnText);
  if (button == CloseButton) return true;
  if (Mode != emInDocument && !ValidateInput()) return false;
  if (button == PrintButton) {
    TEnvelopePrintRequest request;
    request.Active = active_;
    request.InDocument = Mode == emInDocument;
    // The callback captures this dialog, so it must not be called after the dialog is gone.
    request.AddEnvelopes = [this](TDoc& doc) { AddEnvelopesToDocument(doc, true); };
    if (Mode == emSingle) request.OfferAddress = Delivery;
    PrintEnvelopes(request, host_.PrintHost());
    return true;
  }
  TDoc* doc = host_.ActiveDocument();
  if (!doc) doc = host_.CreateDocument();
  if (!doc) return true;
  // Ends header or footer editing first, as the envelopes are added from the end of the main text.
  if (doc->EditedFirstPar >= 0) EditHeaderFooter(*doc, false, 0, TDocPos{kMixed, 0});
  MoveCaretToMainTextEnd(*doc);
  AddEnvelopesToDocument(*doc, false);
  if (Mode == emSingle) OfferToSaveEnvelopeAddress(Delivery);
  return true;
}

TEnvelopeDialogView SetEnvelopeDialogView(TEnvelopeDialogView view) {
  TEnvelopeDialogView previous = installedEnvelopeDialogView;
  installedEnvelopeDialogView = view;
  return previous;
}

bool ShowEnvelopesDialog(IEnvelopeHost& host) {
  // Without an installed view nothing is shown and the result is false; the dialog object lives
  // just as long as the view's call.
  if (!installedEnvelopeDialogView) return false;
  TEnvelopeDialog dialog(host.ActiveDocument(), host);
  return installedEnvelopeDialogView(dialog);
}

}  // namespace qv
