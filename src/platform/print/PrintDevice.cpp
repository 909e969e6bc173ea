// Printers, device modes, papers, forms and unprintable margins.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/print/PrintInternal.h"

namespace qv::print {

using namespace detail;

namespace {

// The predefined papers and envelopes (0.1 mm, portrait) with their paper codes.
const std::vector<TPaperSize>& PrintPaperTable() {
  static const std::vector<TPaperSize> table = {
      {1, 2159, 2794, "Letter"},        {5, 2159, 3556, "Legal"},
      {0, 4318, 5588, "C Sheet"},       {3, 2794, 4318, "Tabloid"},
      {6, 1397, 2159, "Statement"},     {7, 1842, 2667, "Executive"},
      {14, 2159, 3302, "Folio"},        {15, 2150, 2750, "Quarto"},
      {8, 2970, 4200, "A3"},            {9, 2100, 2970, "A4"},
      {11, 1480, 2100, "A5"},           {12, 2500, 3540, "B4"},
      {13, 1820, 2570, "B5"},           {19, 984, 2254, "Envelope #9"},
      {20, 1048, 2413, "Envelope #10"}, {21, 1143, 2635, "Envelope #11"},
      {22, 1207, 2794, "Envelope #12"}, {23, 1270, 2921, "Envelope #14"},
      {38, 921, 1651, "Envelope 6 3/4"}, {37, 984, 1905, "Envelope Monarch"},
      {29, 3240, 4580, "Envelope C3"},  {30, 2290, 3240, "Envelope C4"},
      {28, 1620, 2290, "Envelope C5"},  {31, 1140, 1620, "Envelope C6"},
      {32, 1140, 2290, "Envelope C65"}, {33, 2500, 3530, "Envelope B4"},
      {34, 1760, 2500, "Envelope B5"},  {35, 1250, 1760, "Envelope B6"},
      {0, 2200, 3100, "Envelope E4"},   {0, 1550, 2200, "Envelope E5"},
      {0, 1100, 1550, "Envelope E6"},   {27, 1100, 2200, "Envelope DL"},
      {0, 1550, 2230, "Envelope M5"},   {0, 1120, 2230, "Envelope M65"},
      {36, 1100, 2300, "Envelope Italian"},
  };
  return table;
}

// Forms added in this process, per printer name.
std::map<std::string, std::vector<TForm>>& ProcessAddedForms() {
  static std::map<std::string, std::vector<TForm>> forms;
  return forms;
}

std::string PrinterStateText(const TCupsDestination& d) {
  auto it = d.Options.find("printer-state");
  if (it == d.Options.end()) return "Ready";
  if (it->second == "4") return "Printing";
  if (it->second == "5") return "Stopped";
  return "Ready";
}

std::string DestinationOption(const TCupsDestination& d, const char* name) {
  auto it = d.Options.find(name);
  return it == d.Options.end() ? std::string() : it->second;
}

// Within one millimetre in both sides.
bool SameMediaSize(int32_t w1, int32_t h1, int32_t w2, int32_t h2, int32_t tolerance) {
  return std::abs(w1 - w2) < tolerance && std::abs(h1 - h2) < tolerance;
}

std::vector<TForm> PrinterFormsOf(const TPrinter& p) {
  std::vector<TForm> out;
  for (const TCupsMedia& m : PrinterMedia(p)) {
    TForm f;
    f.Name = m.Name;
    f.Width = m.Width * 10;
    f.Height = m.Length * 10;
    f.Imageable = TRect{m.Left * 10, m.Top * 10, f.Width - m.Right * 10, f.Height - m.Bottom * 10};
    out.push_back(f);
  }
  auto it = ProcessAddedForms().find(p.Name);
  if (it != ProcessAddedForms().end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

}  // namespace

const std::vector<TPaperSize>& PdfPrinterPapers() {
  return PrintPaperTable();
}

namespace detail {

std::vector<TCupsMedia> PrinterMedia(const TPrinter& printer) {
  if (!printer.Pdf) return printer.Dest.Media;
  std::vector<TCupsMedia> media;
  for (const TPaperSize& p : PrintPaperTable())
    media.push_back(TCupsMedia{p.Name, p.Width * 10, p.Height * 10, 0, 0, 0, 0});
  // A4 first: the PDF printer's default paper.
  std::stable_partition(media.begin(), media.end(),
                        [](const TCupsMedia& m) { return m.Name == "A4"; });
  return media;
}

bool PaperCodeSize(int16_t code, int32_t& width, int32_t& height) {
  if (code <= 0) return false;
  for (const TPaperSize& p : PrintPaperTable())
    if (p.Code == code) {
      width = p.Width;
      height = p.Height;
      return true;
    }
  return false;
}

TSize SheetOf(const TPrinter& printer, const TDevMode& mode, TCupsMedia* media) {
  int32_t w = 0, h = 0;
  bool found = false;
  if ((mode.Fields & DM_FORMNAME) && !mode.FormName.empty()) {
    for (const TForm& f : PrinterFormsOf(printer))
      if (f.Name == mode.FormName) {
        w = (f.Width + 50) / 100;
        h = (f.Height + 50) / 100;
        found = true;
        break;
      }
  }
  if (!found && (mode.Fields & DM_PAPERWIDTH) && (mode.Fields & DM_PAPERLENGTH) &&
      mode.PaperWidth > 0 && mode.PaperLength > 0) {
    w = mode.PaperWidth;
    h = mode.PaperLength;
    found = true;
  }
  if (!found && (mode.Fields & DM_PAPERSIZE)) found = PaperCodeSize(mode.PaperSize, w, h);
  const std::vector<TCupsMedia> all = PrinterMedia(printer);
  if (!found) {
    if (!all.empty()) {
      w = (all.front().Width + 5) / 10;
      h = (all.front().Length + 5) / 10;
    } else {
      PaperCodeSize(DMPAPER_A4, w, h);
    }
  }
  // Portrait first: the media compare in their portrait form.
  if (w > h) std::swap(w, h);
  if (!printer.Pdf && !printer.Dest.CustomSizes && !all.empty()) {
    const TCupsMedia* exact = nullptr;
    const TCupsMedia* holds = nullptr;
    for (const TCupsMedia& m : all) {
      if (SameMediaSize(m.Width, m.Length, w * 10, h * 10, 100)) exact = &m;
      if (m.Width >= w * 10 - 100 && m.Length >= h * 10 - 100 &&
          (!holds || (m.Width < holds->Width && m.Length < holds->Length)))
        holds = &m;
    }
    if (!exact) {
      const TCupsMedia& use = holds ? *holds : all.front();
      w = (use.Width + 5) / 10;
      h = (use.Length + 5) / 10;
    }
  }
  if (media) {
    *media = TCupsMedia{};
    for (const TCupsMedia& m : all)
      if (SameMediaSize(m.Width, m.Length, w * 10, h * 10, 100)) {
        *media = m;
        break;
      }
    if (media->Name.empty()) {
      media->Width = w * 10;
      media->Length = h * 10;
    }
  }
  if (mode.Orientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  return TSize{w, h};
}

}  // namespace detail

std::vector<TPrinterInfo> EnumPrinters() {
  std::vector<TPrinterInfo> out;
  bool anyDefault = false;
  for (const TCupsDestination& d : CupsSystem().Destinations()) {
    TPrinterInfo p;
    p.Name = d.Name;
    p.State = PrinterStateText(d);
    p.MakeModel = DestinationOption(d, "printer-make-and-model");
    p.Location = DestinationOption(d, "printer-location");
    p.Info = DestinationOption(d, "printer-info");
    p.IsDefault = d.IsDefault && !anyDefault;
    anyDefault = anyDefault || p.IsDefault;
    out.push_back(std::move(p));
  }
  TPrinterInfo pdf;
  pdf.Name = kPdfPrinterName;
  pdf.State = "Ready";
  pdf.MakeModel = "PDF writer";
  pdf.Info = "Writes each job to a PDF file";
  pdf.IsDefault = !anyDefault;
  out.push_back(std::move(pdf));
  return out;
}

std::string GetDefaultPrinter() {
  for (const TPrinterInfo& p : EnumPrinters())
    if (p.IsDefault) return p.Name;
  return kPdfPrinterName;
}

HPRINTER OpenPrinter(const std::string& name) {
  if (name == kPdfPrinterName) {
    auto p = new TPrinter;
    p->Name = name;
    p->Pdf = true;
    return p;
  }
  for (TCupsDestination& d : CupsSystem().Destinations())
    if (d.Name == name) {
      auto p = new TPrinter;
      p->Name = name;
      p->Dest = std::move(d);
      return p;
    }
  return nullptr;
}

void ClosePrinter(HPRINTER printer) {
  delete printer;
}

std::string PrinterName(HPRINTER printer) {
  return printer ? printer->Name : std::string();
}

TDevMode DefaultDevMode(HPRINTER printer) {
  TDevMode m;
  if (!printer) return m;
  m.DeviceName = printer->Name;
  m.Fields = DM_ORIENTATION | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_DUPLEX | DM_COPIES;
  const std::vector<TCupsMedia> media = PrinterMedia(*printer);
  int32_t w = 2100, h = 2970;
  if (!media.empty()) {
    w = (media.front().Width + 5) / 10;
    h = (media.front().Length + 5) / 10;
  }
  m.PaperWidth = std::min(w, h);
  m.PaperLength = std::max(w, h);
  for (const TPaperSize& p : PrintPaperTable())
    if (p.Code && SameMediaSize(p.Width, p.Height, m.PaperWidth, m.PaperLength, 10)) {
      m.PaperSize = p.Code;
      m.Fields |= DM_PAPERSIZE;
      break;
    }
  return m;
}

TDevMode DocumentProperties(HPRINTER printer, const TDevMode* in) {
  TDevMode m = DefaultDevMode(printer);
  if (!in) return m;
  const uint32_t f = in->Fields;
  if (f & DM_ORIENTATION) m.Orientation = in->Orientation;
  // A paper asked for replaces every paper field of the default.
  if (f & (DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME)) {
    m.Fields &= ~(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME);
    m.PaperSize = 0;
    m.PaperWidth = m.PaperLength = 0;
    m.FormName.clear();
  }
  if (f & DM_PAPERSIZE) m.PaperSize = in->PaperSize;
  if (f & DM_PAPERWIDTH) m.PaperWidth = in->PaperWidth;
  if (f & DM_PAPERLENGTH) m.PaperLength = in->PaperLength;
  if (f & DM_FORMNAME) m.FormName = in->FormName;
  if (f & DM_DUPLEX) m.Duplex = in->Duplex;
  if (f & DM_COPIES) m.Copies = in->Copies;
  m.Fields |= f;
  return m;
}

std::vector<TSize> PaperSizes(HPRINTER printer) {
  std::vector<TSize> out;
  if (!printer) return out;
  for (const TCupsMedia& m : PrinterMedia(*printer))
    out.push_back(TSize{(m.Width + 5) / 10, (m.Length + 5) / 10});
  return out;
}

std::vector<TForm> EnumForms(HPRINTER printer) {
  return printer ? PrinterFormsOf(*printer) : std::vector<TForm>{};
}

bool AddForm(HPRINTER printer, const TForm& form) {
  if (!printer || form.Name.empty() || form.Width < 1000 || form.Height < 1000) return false;
  for (const TForm& f : PrinterFormsOf(*printer))
    if (f.Name == form.Name) return false;
  TForm f = form;
  f.Added = true;
  ProcessAddedForms()[printer->Name].push_back(f);
  return true;
}

bool DeleteForm(HPRINTER printer, const std::string& name) {
  if (!printer) return false;
  auto it = ProcessAddedForms().find(printer->Name);
  if (it == ProcessAddedForms().end()) return false;
  auto& list = it->second;
  auto at = std::find_if(list.begin(), list.end(), [&](const TForm& f) { return f.Name == name; });
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}

TSize SheetSize(HPRINTER printer, const TDevMode& mode) {
  return printer ? SheetOf(*printer, mode, nullptr) : TSize{};
}

TRect MinMargins(HPRINTER printer, const TDevMode& mode) {
  if (!printer || printer->Pdf) return TRect{};
  TCupsMedia media;
  SheetOf(*printer, mode, &media);
  if (media.Name.empty()) return TRect{};
  const TRect portrait{media.Left, media.Top, media.Right, media.Bottom};
  if (mode.Orientation != DMORIENT_LANDSCAPE) return portrait;
  // The sheet turned a quarter counter-clockwise: the portrait top becomes the left edge.
  return TRect{portrait.Top, portrait.Right, portrait.Bottom, portrait.Left};
}

}  // namespace qv::print
