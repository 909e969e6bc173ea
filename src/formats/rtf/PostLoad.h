// Passes run after a reader has filled a document (every format's reader feeds them, so they
// assume nothing about which one ran): styles completed against the built-in styles and
// reduced to their differences, symbol-font bullets, linked picture sources and table
// normalisation. The loader calls them in this order after the stories are appended; the
// table pass runs last, after the caret is settled.
//
// Limits kept throughout: based-on chains are followed only after loops are cut; list levels
// outside 0..8 count as 0; cell loops stay within a row's cell count (at most 63).
//
// Linked pictures: a local source is read only when it is a regular file of at most
// kMaxLinkedPictureBytes, opened without blocking (a FIFO never stalls the open) and checked
// after opening; FIFOs, devices, sockets and folders are skipped. The web is used only for
// pasted content with a base address and the download option on.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/TableRow.h"
#include "formats/rtf/LoadContext.h"

namespace qv {

class TDoc;
class TDocObject;
class TField;

// Styles: built-in styles added; unless the reader resolved them, each style combined along
// its based-on chain and reduced to its differences from its base (its style attribute and
// list always kept); languages unset; heading outline levels; paragraphs take their style's
// list and outline level; row-end paragraphs take the row-end format.
void ApplyStylesAfterLoad(TLoadContext& context);

// Lists made one per paragraph by old-style numbering: consecutive numbered paragraphs of a
// story share the first one's list (multi-level when a paragraph is below level 0), level
// texts get the number placeholders, equal single-level bullet lists become one, and the
// lists merged away are deleted (paragraphs and styles name the list they went into).
void MergeOldStyleLists(TDoc& doc);

// Note references: the reader's "Footnote Reference" and "Endnote Reference" character styles
// give the document its reference formats; note numbers in the note stories take the style;
// every run of either style becomes a note field (the reference entry that starts there, or a
// new number-mark entry), and a custom mark's field starts at its superscript.
void ApplyNoteReferenceStyles(TLoadContext& context);

// Unset list-level indents become 0; a bullet character below 256 in a font of the symbol
// character set becomes its private-use form (0xF000 + character).
void FixSymbolBullets(TDoc& doc);

// A border of a table: style 0 takes the default (when given); 255 stays; styles above 1
// become 1; widths are kept within 10..120 (below 5: 10); a style still 0 becomes 255 with
// width 0.
void NormalizeTableBorder(TTableBorder& border, const TTableBorder* defaultBorder);

// Makes every read's table structure sound: a paragraph that ends with a cell or row end is
// a table paragraph; a row end stands alone in its paragraph and closes the cells before it
// (a cell paragraph left open just before it takes a cell end); a row's format holds as many
// cells as the row; a row end without cells, and a row that never ends, leave the table
// (their marks become paragraph marks). A text read to join a row elsewhere (flag 67) keeps
// the open cells at the end of its main text; the unfinished last paragraph of a text read
// without a final mark is left alone.
void RepairTableStructure(TDoc& doc);

// RepairTableStructure; then, in documents that end in a paragraph mark, runs of table
// paragraphs whose rows do not all end in a row-end paragraph (or that start with one) become
// ordinary paragraphs and every row end is terminated (TerminateRow); then each table's rows
// get consistent paddings, borders, shading, heights and header flags.
void NormalizeTables(TDoc& doc);

// A row end that closes a note text or a header/footer, or that is the last paragraph of its
// story, gets an empty paragraph after it; a row-end paragraph holding more than its mark is
// reduced to the mark. Returns the number of paragraphs inserted (0 or 1).
int32_t TerminateRow(TDoc& doc, int32_t par);

// ---- Linked picture sources ----

inline constexpr int64_t kMaxLinkedPictureBytes = int64_t{64} << 20;

// How a picture source is reached.
enum TLinkedSourceKind : uint8_t {
  lskNone = 0,   // nothing here can reach it: skipped
  lskLocal = 1,  // a local path
  lskHttp = 2,   // an http address
};

struct TLinkedSource {
  uint8_t Kind = lskNone;
  std::string Path;      // lskLocal: the file
  std::string Host;      // lskHttp
  std::string UrlPath;   // lskHttp: the path with query
  std::string Absolute;  // the source made absolute against the base
};

// Classifies a source after resolving it against the base address (empty for ordinary
// loads): "file" with an empty host or "localhost" and an absolute path without scheme are
// local; "file" with another host, a drive letter and a relative path without base are not
// reachable; "http" is a web source.
TLinkedSource ClassifyPictureSource(const std::string& source, const std::string& base);

// Reads a local picture file into bytes; false (and nothing read) for anything but a regular
// file of at most maxBytes. Never blocks on a FIFO.
bool ReadLocalPictureFile(const std::string& path, std::string& bytes,
                          int64_t maxBytes = kMaxLinkedPictureBytes);

// The largest side, in pixels, a picture is drawn at to see whether it is blank.
inline constexpr int32_t kBlankTestMaxSide = 4000;

// The picture drawn on white (at most kBlankTestMaxSide pixels a side, keeping its aspect
// ratio) is white in its top and bottom thirds. A picture that cannot be decoded counts as
// blank. The image is unloaded again when the picture memory budget is exceeded.
bool IsBlankPicture(TDocObject& picture);

// Removes the field's marks and its entry, keeping the text between them; executed directly,
// never recorded for undo.
void RemoveFieldKeepResult(TDoc& doc, TField* field);

// INCLUDEPICTURE fields get the picture of their source: a field whose result holds a picture
// that is not blank only loses its marks; otherwise each source argument is tried in turn
// (made absolute against baseAddress, the instruction rewritten to name it) until one gives
// a picture, which replaces the first character of the result before the field is removed.
// Local sources are read as ReadLocalPictureFile allows; http sources are downloaded only
// when baseAddress is not empty (pasted content) and the download option is on, through
// DownloadFile into temporary files (mode 0600) that are deleted at the end. With a base
// address, HYPERLINK targets are made absolute against it.
void FetchLinkedPictures(TDoc& doc, const std::string& baseAddress);
// The loader's call: the base address the clipboard manager holds for pasted content serves
// only loads from memory (a paste); a file being opened always goes without one.
void FetchLinkedPictures(TLoadContext& context);

}  // namespace qv
