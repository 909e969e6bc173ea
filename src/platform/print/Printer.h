// Printers, device modes, papers, forms and printer device contexts.
//
// The printers are the destinations of the print server (through ICupsSystem, PrintCups.h)
// and one virtual printer, "PDF file", which always exists, is the default when the server
// has none, and writes each job to a PDF file. Nothing here ever changes anything on the
// print server: forms added to a printer live in this process only, and a job whose form is
// not one of the printer's media asks for a custom media size when it is sent.
//
// Units: device-mode paper sizes in tenths of a millimetre; media sizes and margins in
// hundredths of a millimetre; forms in thousandths of a millimetre.
//
// A printer device context is a drawing-layer context of its own kind: its calls paint no
// pixels but are kept as the records of a recording context and drawn onto a page of the
// job's PDF file at EndPage (so one page's records are held at a time). Its resolution is 600
// pixels per inch, and its page is the whole sheet (no physical offsets). EndDoc sends the
// finished PDF file to the destination (or, for the PDF printer, moves it to its file).
//
// User-interface thread only, apart from the blocking runner (SetBlockingRunner), which may
// run a job's hand-over on a worker thread while the caller waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv::print {

// Device-mode field bits.
inline constexpr uint32_t DM_ORIENTATION = 0x1;
inline constexpr uint32_t DM_PAPERSIZE = 0x2;
inline constexpr uint32_t DM_PAPERLENGTH = 0x4;
inline constexpr uint32_t DM_PAPERWIDTH = 0x8;
inline constexpr uint32_t DM_COPIES = 0x100;
inline constexpr uint32_t DM_DUPLEX = 0x1000;
inline constexpr uint32_t DM_FORMNAME = 0x10000;

inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr int16_t DMDUP_SIMPLEX = 1;
inline constexpr int16_t DMDUP_VERTICAL = 2;    // two-sided, long edge
inline constexpr int16_t DMDUP_HORIZONTAL = 3;  // two-sided, short edge
inline constexpr int16_t DMPAPER_LETTER = 1;
inline constexpr int16_t DMPAPER_A4 = 9;

// The printer device context's resolution.
inline constexpr int kPrinterDpi = 600;
inline constexpr const char* kPdfPrinterName = "PDF file";
// The environment variable naming a folder where the PDF printer writes job n as n.pdf.
inline constexpr const char* kJobFolderVariable = "QV_PRINT_JOB_DIR";

struct TDevMode {
  std::string DeviceName;
  uint32_t Fields = 0;
  int16_t Orientation = DMORIENT_PORTRAIT;
  int16_t PaperSize = 0;     // paper code
  int32_t PaperLength = 0;   // 0.1 mm
  int32_t PaperWidth = 0;    // 0.1 mm
  std::string FormName;
  int16_t Duplex = DMDUP_SIMPLEX;
  int16_t Copies = 1;
  friend bool operator==(const TDevMode&, const TDevMode&) = default;
};

// What the print dialog shows of a printer.
struct TPrinterInfo {
  std::string Name;
  std::string State;  // "Ready", "Printing", "Stopped"
  std::string MakeModel;
  std::string Location;
  std::string Info;
  bool IsDefault = false;
};

// A form of a printer: its media and the forms added in this process.
struct TForm {
  std::string Name;
  int32_t Width = 0;   // 0.001 mm
  int32_t Height = 0;  // 0.001 mm
  TRect Imageable;     // 0.001 mm
  bool Added = false;
};

std::vector<TPrinterInfo> EnumPrinters();
// The default printer's name: the server's default destination, else the PDF printer.
std::string GetDefaultPrinter();

// An open printer; nullptr for a name no printer has.
struct TPrinter;
using HPRINTER = TPrinter*;
HPRINTER OpenPrinter(const std::string& name);
void ClosePrinter(HPRINTER printer);
std::string PrinterName(HPRINTER printer);

// The printer's default device mode (portrait, its default media, one-sided, one copy).
TDevMode DefaultDevMode(HPRINTER printer);
// The printer's default with the fields that in sets (in->Fields) taken from in.
TDevMode DocumentProperties(HPRINTER printer, const TDevMode* in);

// The printer's papers in its order (width, height in 0.1 mm, portrait).
std::vector<TSize> PaperSizes(HPRINTER printer);
std::vector<TForm> EnumForms(HPRINTER printer);
// Keeps a form in this process (the server is not told); false for an empty name, a size
// below 1 mm, or a name the printer already has.
bool AddForm(HPRINTER printer, const TForm& form);
bool DeleteForm(HPRINTER printer, const std::string& name);

// The sheet a device mode asks for (0.1 mm, in its orientation); the printer's default
// media when the mode names none it knows.
TSize SheetSize(HPRINTER printer, const TDevMode& mode);
// The unprintable margins (0.01 mm: left, top, right, bottom, in the mode's orientation)
// of the media that the mode asks for: the server's figures for that media, zero for the
// PDF printer and for sizes the printer does not list.
TRect MinMargins(HPRINTER printer, const TDevMode& mode);

// ---- Printer device contexts and jobs ----

// A printer context for the printer and mode (the default mode when mode is nullptr).
gdi::HDC CreatePrinterDC(const std::string& printer, const TDevMode* mode);
bool IsPrinterDC(gdi::HDC dc);
// Ends an open job (as AbortDoc) and deletes the context.
bool DeletePrinterDC(gdi::HDC dc);
// The next page's size and orientation; false inside a page or for another context.
bool ResetDC(gdi::HDC dc, const TDevMode& mode);
TDevMode PrinterDCMode(gdi::HDC dc);

// Starts a job: its number (from 1), or 0 on failure (a job already open, no temporary
// file). output: the file the PDF printer writes (empty: the job folder of the environment,
// else a new file named after the document in the home folder).
int StartDoc(gdi::HDC dc, const std::string& docName, const std::string& output = "");
bool StartPage(gdi::HDC dc);
bool EndPage(gdi::HDC dc);
// Ends the PDF and hands it over; false when the PDF could not be completed (a font that
// cannot be embedded, a write error) or the hand-over failed (LastPrintError says why).
bool EndDoc(gdi::HDC dc);
bool AbortDoc(gdi::HDC dc);
std::string LastPrintError();
// The file the PDF printer wrote for the last job it ended.
std::string LastPdfFile();

// Runs work that may block (creating and sending a job on a network printer). The default
// runs it at once; the printing area installs one that runs it on a worker thread while the
// user-interface thread keeps handling messages.
using TBlockingRunner = std::function<void(const std::function<void()>&)>;
void SetBlockingRunner(TBlockingRunner runner);

// The folder of the job's temporary PDF files (default: $TMPDIR or /tmp).
void SetSpoolFolder(const std::string& folder);

// The predefined papers and envelopes that the PDF printer offers, in 0.1 mm.
struct TPaperSize {
  int16_t Code;
  int32_t Width;
  int32_t Height;
  const char* Name;
};
const std::vector<TPaperSize>& PdfPrinterPapers();

}  // namespace qv::print
