// The writer of Word binary documents (format code 1): the document, or the range of the
// saving options, as a Word 97-2003 compound file.
//
// The compound file is built in memory ("WordDocument" with the FIB, the text, the FKP
// pages and the section property lists; "1Table" with the stylesheet and every document
// table; "Data", made on first use, with pictures and long paragraph property lists; the
// summary property set) and handed to the writer entry's output when it is complete. The
// entry replaces the document's file only when the writer succeeds, so a failed write never
// touches the old file. The write changes nothing in the document: the three character
// styles and the special bookmarks that the file carries exist only in the output.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/TableRow.h"
#include "foundation/DateTime.h"

namespace qv {

struct TWriteContext;

// The format writer: 0 success, 2 failure; nothing is raised.
int32_t WriteWordDoc(TWriteContext& context);
// Installs WriteWordDoc as the writer of format code 1.
void InstallWordWriter();

// A packed Word date-time: 0 gives 0; otherwise (year - 1900) << 20 | month << 16 | day << 11
// | hour << 6 | minute.
uint32_t DttmFromDateTime(TDateTime value);
// A model border as a 32-bit BRC80: nil (style 255) gives 0xFFFFFFFF; styles 26 and 27 are
// written as 14 and 15.
uint32_t WordBrc80(const TTableBorder& border);
// The model's section break kind as a Word bkc.
uint8_t WordBreakKind(int32_t kind);
// The model's page-number format as a Word nfc.
uint8_t WordNfcOfPageNumberFormat(int32_t format);

// FIB offsets the writer fills (Word 97 form).
namespace wordfib {
inline constexpr uint32_t kFlags = 0x0A;
inline constexpr uint32_t kFcMac = 0x1C;
inline constexpr uint32_t kCbMac = 0x40;
inline constexpr uint32_t kCcpText = 0x4C;
inline constexpr uint32_t kCcpFtn = 0x50;
inline constexpr uint32_t kCcpHdd = 0x54;
inline constexpr uint32_t kCcpEdn = 0x60;
inline constexpr uint32_t kCpnBteChp = 0x74;
inline constexpr uint32_t kCpnBtePap = 0x80;
inline constexpr uint32_t kCpnBteLvc = 0x8C;
inline constexpr uint32_t kStshf = 0xA2;
inline constexpr uint32_t kPlcffndRef = 0xAA;
inline constexpr uint32_t kPlcffndTxt = 0xB2;
inline constexpr uint32_t kPlcfSed = 0xCA;
inline constexpr uint32_t kPlcfHdd = 0xF2;
inline constexpr uint32_t kPlcfBteChpx = 0xFA;
inline constexpr uint32_t kPlcfBtePapx = 0x102;
inline constexpr uint32_t kSttbfFfn = 0x112;
inline constexpr uint32_t kPlcfFldMom = 0x11A;
inline constexpr uint32_t kPlcfFldHdr = 0x122;
inline constexpr uint32_t kPlcfFldFtn = 0x12A;
inline constexpr uint32_t kSttbfBkmk = 0x142;
inline constexpr uint32_t kPlcfBkf = 0x14A;
inline constexpr uint32_t kPlcfBkl = 0x152;
inline constexpr uint32_t kDop = 0x192;
inline constexpr uint32_t kSttbfAssoc = 0x19A;
inline constexpr uint32_t kClx = 0x1A2;
inline constexpr uint32_t kPlcfendRef = 0x20A;
inline constexpr uint32_t kPlcfendTxt = 0x212;
inline constexpr uint32_t kPlcfFldEdn = 0x21A;
inline constexpr uint32_t kPlcfLst = 0x2E2;
inline constexpr uint32_t kPlfLfo = 0x2EA;
inline constexpr uint32_t kPlcfBteLvc = 0x34A;
inline constexpr uint32_t kSttbListNames = 0x372;
}  // namespace wordfib

// The application name written to the summary information.
extern const char* const kWordWriterApplication;  // "Quorvane Word Processor 3.2.9.0"

}  // namespace qv
