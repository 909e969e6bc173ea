// Picture files into picture objects, fitting pictures to the page, and the picture workers
// (kinds 23 format pictures, 56 reduce picture colours).
//
// Picture files are outside input. LoadPictureFile opens regular files only (a FIFO or device
// could block), reads at most kMaxPictureFileBytes, and trusts a PNG header's size only after
// checking it (PngHeaderSize); everything else is decoded by the registered picture class of
// the kind, whose failures end in the "Error opening picture" message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPictures.h"
#include "document/model/Document.h"

namespace qv {

// Picture kinds of LoadPictureFile (PictureTypeOfFile's numbers); 10 and 11 ask for detection.
inline constexpr uint8_t kPictureDetect = 10;
inline constexpr uint8_t kPictureDetectAlt = 11;
// LoadPictureFile flags.
inline constexpr uint8_t kPictureQuiet = 1;       // no message boxes
inline constexpr uint8_t kPictureUndecoded = 2;   // keep compressed data undecoded

// The kind the first bytes show: 5 for the PNG signature, 4 for "GIF", 3 for "JFIF" or "Exif"
// at bytes 6 to 9; 255 (kNoPictureType) otherwise.
uint8_t PictureKindOfBytes(const uint8_t* data, size_t size);
// The size in a PNG's header: the signature, then an IHDR chunk of length 13 whose width and
// height are non-zero and at most 65536 with at most MaxPicturePixels() pixels. False when
// any of that does not hold.
bool PngHeaderSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Loads the file as a picture of the kind (0 to 9, or 10/11 to detect) into a new picture of
// the document's object list; nullptr (after its message unless quiet) when the file cannot
// be opened or no kind reads it.
TDocPicture* LoadPictureFile(TDoc& doc, const std::string& fileName, uint8_t kind, uint8_t flags);
// Shrinks both scales so that the picture fits width x height twips (never enlarges).
void ScalePictureToFit(TDoc& doc, TDocObject& picture, int32_t width, int32_t height);
// The room at the caret in twips: the text width of the caret line's box (a cell's text
// width in a table) when laid out, else the section's page width less its margins; the
// height is the page height less the top and bottom margins.
void UsableWidthAtCaret(TDoc& doc, int32_t& width, int32_t& height);

// Kind 23: for each object (the selection's pictures and objects when objects is empty)
// whose format differs from the format at its index, records a step that applies it.
bool FormatPictures(TDoc& doc, const std::vector<TDocObjFormatParams>& formats,
                    std::vector<TDocObject*> objects);
// Kind 56: reduces every picture of the selection with more than 2^(n+1) colours to that many.
bool ReducePictureColors(TDoc& doc, int32_t n);
// Installs the workers of kinds 23 (formats as std::vector<TDocObjFormatParams>, objects as
// std::vector<TDocObject*> or nil) and 56 (n as int32_t).
void RegisterPictureWorkers();

}  // namespace qv
