// Envelopes: a section of the envelope's page size at the caret, holding the return address
// (style 37) and the delivery address (style 36) at the positions of the envelope options
// (ten-thousandths of the envelope's width and height).
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "document/editing/DocActions.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionActions.h"
#include "document/editing/TextInput.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "foundation/Options.h"
#include "foundation/Resources.h"

namespace qv {

namespace {

int32_t ScaleTenThousandths(int32_t size, int32_t part) {
  return static_cast<int32_t>(int64_t{size} * part / 10000);
}

bool HasEnvelopeStyles(const TDoc& doc) {
  return doc.Styles && doc.Styles->FindById(kEnvelopeAddressStyle) >= 0 &&
         doc.Styles->FindById(kEnvelopeReturnStyle) >= 0;
}

// The styles document: the options' "AddrFont", else the built-in template (stored into the
// options). nullptr when no document loader is installed.
std::unique_ptr<TDoc> LoadStyleDocument() {
  IDocumentIO* io = DocumentIO();
  if (!io) return nullptr;
  std::string& stored = Options().Internal.Envelopes.AddrFont;
  if (!stored.empty()) {
    auto doc = std::make_unique<TDoc>(true);
    bool loaded = false;
    try {
      loaded = io->LoadFromMemory(*doc, stored);
    } catch (const Exception&) {
      loaded = false;  // a damaged value falls back silently
    }
    if (loaded && HasEnvelopeStyles(*doc)) return doc;
  }
  stored = BuiltinEnvelopeTemplate();
  auto doc = std::make_unique<TDoc>(true);
  if (stored.empty() || !io->LoadFromMemory(*doc, stored)) return nullptr;
  return doc;
}

// Imports the two envelope styles into a copy of the document's style list, put in place as
// one step.
void ImportEnvelopeStyles(TDoc& doc, const TDoc& source) {
  if (!doc.Styles || !source.Styles) return;
  TImportStylesInfo info;
  info.Mode = 1;
  info.Source = source.Styles;
  info.RequestedOnly = true;
  for (int32_t id : {kEnvelopeAddressStyle, kEnvelopeReturnStyle})
    if (const int32_t i = source.Styles->FindById(id); i >= 0) info.Requested.push_back(i);
  if (info.Requested.empty()) return;
  auto request = std::make_unique<TFormatStyleListInfo>();
  request->NewStyles = std::make_unique<TStyleList>(&doc);
  request->NewStyles->Assign(*doc.Styles);
  request->NewStyles->Import(info, false);
  ReplaceStyleList(doc, nullptr, nullptr, request.release());
}

// Inserts one address at the caret in its style; returns its height in twips (lines times
// the first line's height, plus the space before).
int32_t AddEnvelopeAddress(TDoc& doc, std::string text, int32_t styleId, int32_t leftIndent,
                           int32_t spaceBefore, bool returnAddress) {
  // 1. Line ends: none after a delivery address, exactly one after a return address.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  if (returnAddress) text += "\r\n";
  // 2.
  const int32_t firstPar = doc.Caret.Par;
  const int32_t parsBefore = doc.ParCount();
  {
    TFlagScope flags(doc);
    flags.On(dfKeepTypingFont);
    UpdateTypingFormat(doc, doc.Caret, false);
    InsertPlainText(doc, text, doc.Caret, 0);
  }
  TDocPos end = doc.CurrentPostActions().Caret;
  end.Par = std::clamp(end.Par, 0, doc.ParCount() - 1);
  doc.Caret = end;
  doc.Selection->SetSingle(end.Par, end.Offset, end.Par, end.Offset);
  // The return address's own paragraphs end before the one its last line end opened.
  const int32_t lastPar = firstPar + (doc.ParCount() - parsBefore) - (returnAddress ? 1 : 0);
  if (lastPar < firstPar) return 0;
  TDocRange range;
  MakeDocRange(firstPar, 0, lastPar, std::max(0, doc.ParLength(lastPar) - 1), range);
  // 3. The style with its formats, then its character format completed with the defaults.
  const int32_t style = doc.Styles ? doc.Styles->FindById(styleId) : -1;
  if (style >= 0) {
    ApplyStyle(doc, nullptr, &range, style, true);
    TCharFormat format;
    ResolveStyleFormats((*doc.Styles)[style], &format, nullptr, 0);
    FormatFont(doc, nullptr, &range, format);
  }
  // 4. The height of its lines at the section's text width.
  int32_t height = 0;
  if (IDocLayout* layout = DocLayout()) {
    TSection* section = doc.SectionOfParagraph(firstPar);
    const int32_t width = section ? section->PageSetup.PageWidth - section->PageSetup.MarginLeft -
                                        section->PageSetup.MarginRight
                                  : 0;
    int32_t lines = 0;
    int32_t lineHeight = 0;
    if (layout->CountLines(doc, firstPar, lastPar, width, lines, lineHeight))
      height = lines * lineHeight;
  }
  // 5. Indent and space before.
  if (leftIndent != 0) {
    TParFormat format = MixedParFormat();
    format[paLeftIndent] = leftIndent;
    FormatParagraphs(doc, nullptr, &range, format);
  }
  if (spaceBefore != 0) {
    TParFormat format = MixedParFormat();
    format[paSpaceBefore] = spaceBefore;
    TDocRange first;
    MakeDocRange(firstPar, 0, firstPar, 0, first);
    FormatParagraphs(doc, nullptr, &first, format);
    height += spaceBefore;
  }
  doc.Caret = end;
  doc.Selection->SetSingle(end.Par, end.Offset, end.Par, end.Offset);
  return height;
}

}  // namespace

std::string BuiltinEnvelopeTemplate() {
  const TResourceBytes bytes = ResourceData("ENVADDRFNT", "DOCTEMPLATE");
  if (!bytes.Data || bytes.Size <= 0) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size));
}

void MakeEnvelope(TDoc& doc, const std::string& delivery, const std::string& returnAddress,
                  bool reuse) {
  const TEnvelopeOptions& options = Options().Internal.Envelopes;
  // 1. A section of its own, without the letter's headers and footers.
  const TSection* caretSection = doc.SectionOfParagraph(doc.Caret.Par);
  const bool emptyStart = doc.ParLength(doc.Caret.Par) == 1 && caretSection &&
                          caretSection->FirstPar == doc.Caret.Par;
  if (!(emptyStart && (reuse || doc.SectionCount() > 1))) {
    {
      TFlagScope flags(doc);
      flags.On(dfKeepTypingFont);
      flags.On(dfInsertingBreak);
      UpdateTypingFormat(doc, doc.Caret, false);
      InsertTypedText(doc, std::string("\x0c\x00\x01", 3), 0);
    }
    TDocPos caret = doc.CurrentPostActions().Caret;
    caret.Par = std::clamp(caret.Par, 0, doc.ParCount() - 1);
    std::array<uint32_t, kHeaderFooterSlots> headers{};
    for (int32_t slot = 0; slot < kHeaderFooterSlots; ++slot) {
      auto* field = new TField(etHeaderFooterText, 0);
      TMemory text;
      AppendEmptyHeaderFooterText(text, field, 2, &DefaultParFormat());
      // The inserted paragraphs move the caret's paragraph only when they come before it.
      try {
        InsertAtHeaderFooterStart(doc, text, 1);
      } catch (...) {
        if (!doc.Fields.Contains(field)) delete field;
        throw;
      }
      if (doc.StoryOfParagraph(caret.Par) != stMain) ++caret.Par;
      headers[static_cast<size_t>(slot)] = field->Handle();
    }
    doc.Caret = caret;
    doc.Selection->SetSingle(caret.Par, caret.Offset, caret.Par, caret.Offset);
    doc.SetFlag(dfCaretLookChanged, false);
    if (TSection* section = doc.SectionOfParagraph(caret.Par)) ChangeSectionHeaders(doc, section, headers);
  }
  // 2. The page: the envelope's size, landscape, no margins.
  TSection* section = doc.SectionOfParagraph(doc.Caret.Par);
  if (!section) return;
  TPageSetup setup = section->PageSetup;
  setup.PageWidth = options.Width;
  setup.PageHeight = options.Height;
  setup.Landscape = 1;
  setup.MarginLeft = setup.MarginRight = setup.MarginTop = setup.MarginBottom = 0;
  setup.HeaderDistance = setup.FooterDistance = 0;
  ChangePageSettings(doc, setup, section->FirstPar, section->LastPar);
  SetSectionFormat(doc, section->FirstPar, section->LastPar, DefaultSectFormat());
  // 3. The envelope styles.
  std::unique_ptr<TDoc> styles = LoadStyleDocument();
  if (styles) ImportEnvelopeStyles(doc, *styles);
  // 4. and 5. The addresses.
  int32_t returnHeight = 0;
  if (!returnAddress.empty())
    returnHeight = AddEnvelopeAddress(doc, returnAddress, kEnvelopeReturnStyle,
                                      ScaleTenThousandths(options.Width, options.RA_Left),
                                      ScaleTenThousandths(options.Height, options.RA_Top), true);
  AddEnvelopeAddress(doc, delivery, kEnvelopeAddressStyle,
                     ScaleTenThousandths(options.Width, options.DA_Left),
                     std::max(0, ScaleTenThousandths(options.Height, options.DA_Top) - returnHeight),
                     false);
  // 6.
  styles.reset();
  doc.SetFlag(dfKeepCharFormat, false);
}

int32_t CountTrailingEnvelopePages(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  if (!layout) return 0;
  auto isEnvelopeStyle = [&](int32_t par) {
    if (par < 0 || par >= doc.ParCount() || !doc.Styles) return false;
    const TStyle* style = doc.Styles->Item(doc.Par(par)->Format[paStyle]);
    return style && (style->StyleId == kEnvelopeAddressStyle || style->StyleId == kEnvelopeReturnStyle);
  };
  int32_t count = 0;
  for (int32_t page = layout->LaidOutPageCount(doc) - 1; page >= 1; --page) {
    const std::vector<int32_t> pars = layout->PageParagraphs(doc, page);
    if (std::none_of(pars.begin(), pars.end(), isEnvelopeStyle)) break;
    ++count;
  }
  return count;
}

}  // namespace qv
