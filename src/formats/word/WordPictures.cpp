// Pictures of Word binary documents: inline pictures (a PICF record in the data stream) and
// drawn shapes anchored in the text (an FSPA whose shape lives in the drawing data), and the
// text boxes that such shapes carry.
//
// Office drawing records are read inside their parents only, property tables inside their
// record, picture-store indexes inside the store; a compressed metafile inflates to at most
// its header's size and a global cap, and a bitmap's pixel count is checked before it is
// converted. The drawing data is indexed once per read (shape number to picture and text
// box), so every anchor is one look-up.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "formats/rtf/RtfPictures.h"
#include "formats/word/WordReaderState.h"
#include "foundation/Bitmap.h"

namespace qv {

namespace {

// Puts the little-endian value together byte by byte, so p needs no alignment. The caller must
// have checked that two bytes are there; PicU32 below asks the same for four.
uint16_t PicU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t PicU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Fixed sizes in bytes: the picture header, the fixed front part of a picture-store entry, and the
// header between a metafile's identifiers and its data.
constexpr size_t kPicfSize = 68;
constexpr size_t kFbseSize = 36;
constexpr size_t kMetafileHeaderSize = 34;
// The most an inflated metafile may take, whatever its header says.
constexpr size_t kMaxInflatedMetafile = size_t{64} << 20;
// The most pixels a bitmap picture may have to be converted.
constexpr int64_t kMaxDibPixels = int64_t{1} << 26;
// IndexWordGroup calls itself once per nested container, so this bounds the stack that a deeply
// nested drawing can use. Containers deeper than this are skipped without an error.
constexpr int32_t kMaxDrawingDepth = 32;

// The shape properties that are copied to a picture's format; the rest of a property table is
// dropped. A property that the picture code is to use must be added here first.
bool KeptShapeProperty(int32_t pid) {
  switch (pid) {
    case spidLockAspectRatio: case spidFillColor: case spidFilled: case spidLine: case spidPercentHR:
    case spidAlignHR: case spidHeightHR: case spidWidthHR: case spidStandardHR: case spidNoShadeHR:
    case spidHorizRule:
      return true;
    default: return false;
  }
}

// The properties of one FOPT record's data (count from the record's instance).
template <class TVisit>
void WalkWordFopt(const uint8_t* data, size_t length, uint32_t count, TVisit visit) {
  // Entries of six bytes grow from the front while complex data is taken off the back, and scan is
  // the border between them. With length 30 and a first entry that claims 18 bytes, scan falls to
  // 12: the second entry (bytes 6 to 11) still fits and a third would stop the walk.
  size_t scan = length;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = size_t{i} * 6;
    if (at + 6 > scan) return;
    const uint16_t opid = PicU16(data + at);
    const auto value = static_cast<int32_t>(PicU32(data + at + 2));
    if (opid & 0x8000) {
      // A complex property's data sit at the record's end.
      const auto size = static_cast<uint32_t>(value);
      // Without this check the subtraction below would wrap around and let later entries be read
      // past the record.
      if (size > scan) return;
      scan -= size;
      continue;
    }
    // The number is passed with its 0x4000 flag still set, since IndexWordShape tests that flag;
    // visitors mask with 0x3FFF to get the bare property number.
    visit(opid, value);
  }
}

// Inflates in chunks of 16 KB until the stream ends, the limit is reached or zlib reports an
// error. A damaged or cut-off stream gives what the earlier chunks held, and a limit of 0 gives an
// empty result.
std::string InflateWordMetafile(const uint8_t* data, size_t size, size_t limit) {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  std::array<char, 16384> chunk{};
  int rc = Z_OK;
  while (rc == Z_OK && out.size() < limit) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - z.avail_out);
    if (z.avail_out == chunk.size() && rc == Z_OK) break;  // no progress
  }
  inflateEnd(&z);
  // The loop tests the limit between chunks, so the last chunk can overshoot it. With a limit of
  // 20000 two full chunks make 32768 bytes, which are cut back here.
  if (out.size() > limit) out.resize(limit);
  return out;
}

// A device-independent bitmap as PNG bytes; empty when it cannot be converted.
std::string WordDibToPng(const uint8_t* dib, size_t size) {
  if (size < 12) return std::string();
  const uint32_t headerSize = PicU32(dib);
  int64_t width = 0, height = 0;
  // The 12-byte header keeps its sizes as unsigned 16-bit values, the longer ones as signed 32-bit
  // values. Files with any other header size are turned down, because the size fields could not be
  // located.
  if (headerSize == 12) {
    width = PicU16(dib + 4);
    height = PicU16(dib + 6);
  } else if (headerSize >= 40 && size >= 40) {
    width = static_cast<int32_t>(PicU32(dib + 4));
    height = static_cast<int32_t>(PicU32(dib + 8));
  } else {
    return std::string();
  }
  // A negative height is valid and means that rows run from the top, hence the absolute value.
  // Both sizes are 64-bit, so the product cannot overflow; 8192 by 8192 is exactly the limit and
  // still passes.
  if (width <= 0 || height == 0 || width * std::abs(height) > kMaxDibPixels) return std::string();
  // The record holds a bitmap without its file header, so the 14 bytes of one are put in front:
  // the signature and, at offset 2, the total size.
  std::string bmp = "BM";
  bmp.resize(14, '\0');
  const auto total = static_cast<uint32_t>(std::min<size_t>(size + 14, UINT32_MAX));
  std::memcpy(&bmp[2], &total, 4);
  bmp.append(reinterpret_cast<const char*>(dib), size);
  // A bitmap that cannot be decoded becomes an empty string, which StoreWordImage ignores, so one
  // bad picture does not end the load of the document.
  try {
    TBitmap bitmap;
    bitmap.LoadFromBytes(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    return SaveBitmapAsPng(bitmap);
  } catch (const std::exception&) {
    return std::string();
  }
}

// Empty bytes leave the kind and the data of the image as they were. Callers can therefore pass on
// the result of a failed conversion without testing it.
void StoreWordImage(TDocObject& picture, uint8_t kind, bool wmf, const std::string& bytes) {
  if (bytes.empty()) return;
  TDocObjectImage& image = picture.Image();
  image.Kind = kind;
  image.WmfBits = wmf;
  image.StoreData("", bytes.data(), bytes.size());
}

// The BLIP of an FBSE record's data.
void ReadWordBlip(TWordReader& reader, TDocObject& picture, const uint8_t* fbse, size_t length, bool fromDrawing,
                  const uint8_t* picf) {
  if (length < kFbseSize) return;
  const uint32_t size = PicU32(fbse + 20);
  const uint32_t foDelay = PicU32(fbse + 28);
  const size_t cbName = fbse[33];
  // Declared outside the branch because blip points into it until the image has been stored.
  std::string delayed;
  const uint8_t* blip = nullptr;
  size_t blipLength = 0;
  // Entries of the drawing's store may keep their image in the main stream at foDelay; 0 and
  // 0xFFFFFFFF both mean that there is no such offset. Inline pictures come with fromDrawing false
  // and take the image that follows the entry.
  if (fromDrawing && foDelay > 0 && foDelay != 0xFFFFFFFFu) {
    const uint64_t available = reader.Main->Size();
    if (foDelay >= available) return;
    // The stated size is cut to what the stream still holds after foDelay and to the cap on
    // picture files, so a false size cannot cause a huge allocation.
    const size_t n = static_cast<size_t>(std::min<uint64_t>({uint64_t{size}, available - foDelay,
                                                             uint64_t{kMaxPictureFileBytes}}));
    delayed.resize(n);
    if (n == 0 || reader.Main->Read(foDelay, delayed.data(), n) != TStorageError::None) return;
    blip = reinterpret_cast<const uint8_t*>(delayed.data());
    blipLength = n;
  } else {
    const size_t at = kFbseSize + 2 * cbName;
    if (at >= length) return;
    blip = fbse + at;
    blipLength = length - at;
  }
  if (blipLength < 8) return;
  // The low four bits of the first word are the record version and the upper twelve the instance,
  // which tells below how many identifiers come before the data.
  const uint16_t instance = PicU16(blip) >> 4;
  const uint16_t type = PicU16(blip + 2);
  const uint32_t recordLength = PicU32(blip + 4);
  struct TBlipKind {
    uint16_t Type, Single;
    bool Metafile;
  };
  // For each image type, the instance that marks a record with a single identifier, and whether a
  // metafile header follows the identifiers. A type that is not listed is skipped.
  static constexpr TBlipKind kKinds[] = {
      {0xF01A, 0x3D4, true}, {0xF01B, 0x216, true}, {0xF01D, 0x46A, false}, {0xF01E, 0x6E0, false},
      {0xF01F, 0x7A8, false}};
  const TBlipKind* kind = nullptr;
  for (const auto& k : kKinds)
    if (k.Type == type) kind = &k;
  if (!kind) return;
  const size_t uids = instance == kind->Single ? 1 : 2;
  // Each identifier takes 16 bytes; then come the metafile header or, for bitmaps, one tag byte. A
  // PNG with one identifier has a prefix of 17 and its data at offset 25, a metafile with one
  // identifier has 50 and 58.
  const size_t prefix = 16 * uids + (kind->Metafile ? kMetafileHeaderSize : 1);
  const size_t start = 8 + prefix;
  if (start > blipLength) return;
  // Standard files count the prefix in the record length (the picture-store entry's size is
  // the record length plus its header); older writers gave the image size alone.
  size_t dataLength = recordLength;
  // For a PNG with one identifier, a record length of 1017 and a store size of 1025 match, so the
  // data is 1017 - 17 = 1000 bytes. If they do not match, the record length is taken as the data
  // length.
  if (uint64_t{size} == uint64_t{recordLength} + 8) dataLength = recordLength >= prefix ? recordLength - prefix : 0;
  // The check of start above keeps this difference from wrapping; the minimum keeps the data
  // inside the bytes at hand.
  dataLength = std::min(dataLength, blipLength - start);
  const uint8_t* data = blip + start;
  TDocObjectImage& image = picture.Image();
  switch (type) {
    case 0xF01A:
    case 0xF01B: {
      const uint8_t* header = blip + 8 + 16 * uids;
      std::string bytes;
      // Byte 32 of the metafile header tells how the data is packed: 0 is a zlib stream, whose
      // full size is the header's first field, and other values are taken as plain data.
      if (header[32] == 0)
        bytes = InflateWordMetafile(data, dataLength, std::min<size_t>(PicU32(header), kMaxInflatedMetafile));
      else
        bytes.assign(reinterpret_cast<const char*>(data), dataLength);
      image.MapMode = 8;
      if (picf) {
        image.ExtentX = PicU16(picf + 8);
        image.ExtentY = PicU16(picf + 10);
      }
      StoreWordImage(picture, ikMetafile, type == 0xF01B, bytes);
      return;
    }
    case 0xF01D: StoreWordImage(picture, ikJpeg, false, std::string(reinterpret_cast<const char*>(data), dataLength)); return;
    case 0xF01E: StoreWordImage(picture, ikPng, false, std::string(reinterpret_cast<const char*>(data), dataLength)); return;
    // Of the types in the table just 0xF01F gets here. It is a bitmap without a file header, so it
    // is converted and stored as PNG.
    default: StoreWordImage(picture, ikPng, false, WordDibToPng(data, dataLength)); return;
  }
}

}  // namespace

// For callers that have no picture header: the extents of a metafile are then left unset.
void ReadWordBlipRecords(TWordReader& reader, TDocObject& picture, const uint8_t* bytes, size_t length,
                         bool fromDrawing) {
  ReadWordBlipRecordsWithHeader(reader, picture, bytes, length, fromDrawing, nullptr);
}

// Walks the records in file order. Shape containers (0xF004) hand their properties to the
// picture's format and the walk goes on; the first record of another type ends it, after its image
// has been read if it is a store entry (0xF007).
void ReadWordBlipRecordsWithHeader(TWordReader& reader, TDocObject& picture, const uint8_t* bytes, size_t length,
                                   bool fromDrawing, const uint8_t* picf) {
  size_t pos = 0;
  while (pos + 8 <= length) {
    const uint16_t type = PicU16(bytes + pos + 2);
    const uint32_t recordLength = PicU32(bytes + pos + 4);
    // The loop condition guarantees pos + 8 <= length, so the right side cannot wrap. The inner
    // loop relies on the same order of checks.
    if (recordLength > length - pos - 8) return;
    const uint8_t* data = bytes + pos + 8;
    if (type == 0xF004) {
      size_t at = 0;
      while (at + 8 <= recordLength) {
        const uint16_t childType = PicU16(data + at + 2);
        const uint32_t childLength = PicU32(data + at + 4);
        // A damaged child ends the walk of this container only; the record after it, which may
        // hold the image, is still read.
        if (childLength > recordLength - at - 8) break;
        if (childType == 0xF00B || childType == 0xF121 || childType == 0xF122)
          WalkWordFopt(data + at + 8, childLength, PicU16(data + at) >> 4, [&picture](uint16_t opid, int32_t value) {
            const int32_t pid = opid & 0x3FFF;
            if (KeptShapeProperty(pid)) picture.Format.SetProperty(pid, value);
            // Property 127 packs several switches into one value. A clear 0x80 bit turns the
            // aspect lock off, while a set bit changes nothing here.
            if (pid == 127 && (value & 0x80) == 0) picture.Format.SetProperty(spidLockAspectRatio, 0);
          });
        at += 8 + childLength;
      }
      pos += 8 + recordLength;
      continue;
    }
    if (type == 0xF007) ReadWordBlip(reader, picture, data, recordLength, fromDrawing, picf);
    return;
  }
}

// Serves two callers' needs: with bse and header68 it builds a picture from the drawing's store,
// without them it reads header and data at the picture location of the current text. In both cases
// the object is added to the document even if no image could be read, so its size and place in the
// text are kept.
void ReadWordInlinePicture(TWordReader& reader, const uint8_t* bse, size_t bseLength, const uint8_t* header68) {
  if (reader.Composed[wcOle2] == 1) return;
  TDoc& doc = reader.Doc;
  auto picture = std::make_unique<TDocPicture>(&doc);
  std::array<uint8_t, kPicfSize> header{};
  const uint8_t* record = nullptr;
  size_t recordLength = 0;
  size_t cbHeader = kPicfSize;
  // Here record stays null and recordLength 0, so whoever passes header68 must pass bse as well;
  // the branch without bse reads from record.
  if (header68) {
    std::memcpy(header.data(), header68, kPicfSize);
  } else {
    const TCompoundStream* stream = reader.Word97() ? reader.Data : reader.Main;
    const int32_t location = reader.Composed[wcPictureLocation];
    if (!stream || location < 0) return;
    uint8_t head[4];
    // The sum is made in 64 bits, since a location near the top of the 32-bit range would
    // otherwise wrap and pass the check.
    if (uint64_t(uint32_t(location)) + 4 > stream->Size() ||
        stream->Read(static_cast<uint32_t>(location), head, 4) != TStorageError::None)
      return;
    const uint32_t lcb = PicU32(head);
    // lcb counts the header too, so a value below 68 cannot be a picture. This check also covers
    // the copy of the header below.
    if (lcb < kPicfSize || uint64_t(uint32_t(location)) + lcb > stream->Size()) return;
    // record points into this buffer, so it must not be resized again until the image has been
    // stored.
    reader.PictureBuffer.resize(lcb);
    if (stream->Read(static_cast<uint32_t>(location), reader.PictureBuffer.data(), lcb) != TStorageError::None) return;
    record = reinterpret_cast<const uint8_t*>(reader.PictureBuffer.data());
    recordLength = lcb;
    std::memcpy(header.data(), record, kPicfSize);
    // The data starts after the header's own stated length, not after the fixed 68 bytes. The
    // check against lcb keeps recordLength - cbHeader from wrapping.
    cbHeader = PicU16(record + 4);
    if (cbHeader > lcb) return;
  }
  const uint8_t* h = header.data();
  // The scales are in tenths of a percent; a non-zero scale that the reader already holds takes
  // precedence over the header's.
  int32_t mx = PicU16(h + 32), my = PicU16(h + 34);
  if (reader.PicScaleX != 0) mx = reader.PicScaleX;
  if (reader.PicScaleY != 0) my = reader.PicScaleY;
  if (bse) {
    ReadWordBlipRecordsWithHeader(reader, *picture, bse, bseLength, true, h);
  } else {
    const uint16_t mm = PicU16(h + 6);
    // Values 1 to 8 are the Windows mapping modes, and the data is then a bare metafile. Apart
    // from 98 and 99, which are passed over, other values in a Word 97 file mean that drawing
    // records follow.
    if (mm >= 1 && mm <= 8) {
      TDocObjectImage& image = picture->Image();
      image.MapMode = mm;
      image.ExtentX = PicU16(h + 8);
      image.ExtentY = PicU16(h + 10);
      StoreWordImage(*picture, ikMetafile, true,
                     std::string(reinterpret_cast<const char*>(record + cbHeader), recordLength - cbHeader));
    } else if (mm != 98 && mm != 99 && reader.Word97()) {
      ReadWordBlipRecordsWithHeader(reader, *picture, record + cbHeader, recordLength - cbHeader, false, h);
    }
  }
  // This test has to come after the records have been read, as they bring the shape properties.
  // The rule's parameters are completed on a copy and written back before the fill picture is made
  // from them.
  if (picture->IsHorizontalRule()) {
    TShapeProperties shape(picture->Format.Shape.begin(), picture->Format.Shape.end());
    InitHorizontalLineParams(shape);
    for (const auto& [id, value] : shape) picture->Format.SetProperty(id, value);
    picture->MakeFillPicture();
  }
  TDocObjFormatParams& format = picture->Format;
  // Read as signed and raised to at least 1, so that 0xFFFF gives 1 and not 65535. The scales
  // below become whole percents from 1 to 1000: 455 gives 45, and 0 gives 1.
  format.Width = std::max<int32_t>(static_cast<int16_t>(PicU16(h + 28)), 1);
  format.Height = std::max<int32_t>(static_cast<int16_t>(PicU16(h + 30)), 1);
  format.ScaleX = std::clamp(mx / 10, 1, 1000);
  format.ScaleY = std::clamp(my / 10, 1, 1000);
  format.FitToPage = (h[44] & 15) == 1 ? 1 : 0;
  // Up to here an early return frees the picture; from here the document holds it. The tag with
  // its handle goes in before the pcPicture code that stands for it in the text.
  TDocObject* made = picture.release();
  doc.AddObject(made);
  AppendWordTag(reader, tcPicture, made->Handle());
  WordPar(reader).Codes.AppendByte(pcPicture);
}

namespace {

// ---- The drawing data ----

void IndexWordShape(TWordReader& reader, const uint8_t* data, size_t length) {
  int32_t spid = -1, bse = -1, box = -1;
  size_t at = 0;
  while (at + 8 <= length) {
    const uint16_t type = PicU16(data + at + 2);
    const uint32_t n = PicU32(data + at + 4);
    if (n > length - at - 8) break;
    const uint8_t* d = data + at + 8;
    if (type == 0xF00A && n >= 4) spid = static_cast<int32_t>(PicU32(d));
    if (type == 0xF00B)
      WalkWordFopt(d, n, PicU16(data + at) >> 4, [&](uint16_t opid, int32_t value) {
        // Flag 0x4000 marks a value that refers to the picture store. It counts from 1, so 3
        // becomes index 2, and a number outside the store is ignored.
        if ((opid & 0x4000) && value >= 1 && static_cast<size_t>(value) <= reader.Bse.size()) bse = value - 1;
        // The upper 16 bits hold the text box's number, counted from 1: 0x00030000 gives index 2,
        // and 0 gives -1, no box.
        if ((opid & 0x3FFF) == 128) box = (static_cast<int32_t>(static_cast<uint32_t>(value) >> 16)) - 1;
      });
    at += 8 + n;
  }
  if (spid >= 0) reader.Shapes.emplace(spid, std::make_pair(bse, box));
}

// Goes down through drawing (0xF002) and group (0xF003) containers and indexes each shape found in
// them; other records are stepped over by their length.
void IndexWordGroup(TWordReader& reader, const uint8_t* data, size_t length, int32_t depth) {
  if (depth > kMaxDrawingDepth) return;
  size_t at = 0;
  while (at + 8 <= length) {
    const uint16_t type = PicU16(data + at + 2);
    const uint32_t n = PicU32(data + at + 4);
    if (n > length - at - 8) return;
    if (type == 0xF003 || type == 0xF002) IndexWordGroup(reader, data + at + 8, n, depth + 1);
    if (type == 0xF004) IndexWordShape(reader, data + at + 8, n);
    at += 8 + n;
  }
}

void IndexWordDrawing(TWordReader& reader) {
  if (reader.DrawingIndexed) return;
  reader.DrawingIndexed = true;
  reader.ReadTableBlock(fib::kDggInfo, reader.DggInfo);
  const auto* p = reinterpret_cast<const uint8_t*>(reader.DggInfo.data());
  const size_t size = reader.DggInfo.size();
  // Drawings are noted as offsets and indexed after the loop, so that the whole picture store is
  // known before shapes are checked against it.
  std::vector<std::pair<size_t, size_t>> groups;
  size_t at = 0;
  while (at + 8 <= size) {
    const uint16_t type = PicU16(p + at + 2);
    const uint32_t n = PicU32(p + at + 4);
    // Moving on by one byte finds the next record header again after the odd byte between
    // drawings. A length that runs past the block is treated the same way.
    if (type < 0xF000 || n > size - at - 8) {
      ++at;  // the drawing-type byte before a drawing, or damage
      continue;
    }
    if (type == 0xF000) {
      size_t c = at + 8;
      const size_t end = at + 8 + n;
      while (c + 8 <= end) {
        const uint32_t cn = PicU32(p + c + 4);
        if (cn > end - c - 8) break;
        if (PicU16(p + c + 2) == 0xF001) {
          size_t b = c + 8;
          const size_t bend = c + 8 + cn;
          while (b + 8 <= bend) {
            const uint32_t bn = PicU32(p + b + 4);
            if (bn > bend - b - 8) break;
            // The entry is kept with its 8-byte header, because the record walk that later reads
            // it starts at a header. The offsets count from the start of DggInfo, which must
            // therefore stay unchanged after indexing.
            if (PicU16(p + b + 2) == 0xF007) reader.Bse.emplace_back(b, bn + 8);
            b += 8 + bn;
          }
        }
        c += 8 + cn;
      }
    } else if (type == 0xF002) {
      groups.emplace_back(at + 8, n);
    }
    at += 8 + n;
  }
  for (const auto& [offset, n] : groups) IndexWordGroup(reader, p + offset, n, 0);
}

// Puts a text box into the text at its anchor: its first paragraph is joined to the current one
// and the others follow as paragraphs of their own. The box must not be empty.
void SpliceWordTextBox(TWordReader& reader, std::vector<TPar*>& box) {
  TDoc& doc = reader.Doc;
  TPar& current = WordPar(reader);
  // The box's paragraphs take on the table nesting of the anchor, so that a box anchored in a
  // table cell stays in that cell.
  for (TPar* par : box) par->Format[paTableNesting] = current.Format[paTableNesting];
  const TCharFormat& defaults = DefaultCharFormat();
  // Sets each character attribute back to its default first; otherwise the formatting in force
  // before the anchor would run on into the box's text.
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    AppendWordTag(reader, static_cast<uint8_t>(a), static_cast<uint32_t>(defaults[static_cast<size_t>(a)]));
  TPar* first = box.front();
  current.Text.AppendMemory(first->Text);
  current.Codes.AppendMemory(first->Codes);
  current.Format = first->Format;
  current.Flags &= static_cast<uint16_t>(~pfNormalized);
  // The first paragraph's text, codes and format have been copied, so it is given back here and
  // must not be used afterwards.
  PutPar(first);
  for (size_t i = 1; i < box.size(); ++i) {
    // The count before the paragraph is added is the position it will get.
    box[i]->Index = doc.ParCount();
    doc.Paragraphs.Add(box[i]);
  }
  // The paragraphs now belong elsewhere. The empty list also tells ReadWordDrawnObject that this
  // box has been used, so a second anchor cannot insert it again.
  box.clear();
  // The last text-box paragraph becomes current only to be followed by a new one.
  reader.Context.CurrentParagraph = doc.Par(doc.ParCount() - 1);
  NewWordParagraph(reader, false);
  StartWordParagraph(reader);
}

}  // namespace

void ReadWordDrawnObject(TWordReader& reader) {
  const bool header = reader.Story == wsHeaders;
  std::string block;
  reader.ReadTableBlock(header ? fib::kPlcSpaHdr : fib::kPlcSpaMom, block);
  TWordPlc spa;
  ParseWordPlc(block, 26, spa);
  std::vector<int32_t> hits;
  // Looks for an anchor at exactly the current text position and uses the first one. fspa points
  // into spa, which has to live until the end of the method.
  spa.IndexesAt(reader.Cp, hits);
  if (hits.empty() || hits.front() >= spa.Count()) return;
  const uint8_t* fspa = spa.Entry(hits.front());
  int32_t spid = static_cast<int32_t>(PicU32(fspa));
  IndexWordDrawing(reader);
  for (;;) {
    const auto found = reader.Shapes.find(spid);
    if (found != reader.Shapes.end()) {
      const auto [bse, box] = found->second;
      if (bse >= 0 && static_cast<size_t>(bse) < reader.Bse.size()) {
        std::array<uint8_t, kPicfSize> h{};
        // The anchor holds left, top, right and bottom at offsets 4, 8, 12 and 16. Left 1440 and
        // right 4320 give 2880, or 0x0B40, stored below as 0x40 and 0x0B.
        const auto width = static_cast<uint16_t>(PicU32(fspa + 12) - PicU32(fspa + 4));
        const auto height = static_cast<uint16_t>(PicU32(fspa + 16) - PicU32(fspa + 8));
        h[28] = static_cast<uint8_t>(width);
        h[29] = static_cast<uint8_t>(width >> 8);
        h[30] = static_cast<uint8_t>(height);
        h[31] = static_cast<uint8_t>(height >> 8);
        // A scale of 1000 (0x03E8) is 100 percent in ReadWordInlinePicture, so the picture keeps
        // the size of its anchor unless the reader holds a scale of its own.
        h[32] = h[34] = 1000 & 0xFF;
        h[33] = h[35] = 1000 >> 8;
        const auto [offset, length] = reader.Bse[static_cast<size_t>(bse)];
        ReadWordInlinePicture(reader, reinterpret_cast<const uint8_t*>(reader.DggInfo.data()) + offset, length,
                              h.data());
        return;
      }
      if (box >= 0 && (reader.Story == wsMain || header)) {
        auto& boxes = header ? reader.HeaderTextBoxes : reader.TextBoxes;
        if (static_cast<size_t>(box) < boxes.size() && !boxes[static_cast<size_t>(box)].empty()) {
          SpliceWordTextBox(reader, boxes[static_cast<size_t>(box)]);
          return;
        }
      }
    }
    // If a shape number gives neither a picture nor an unused text box, the number 1024 lower is
    // tried: 3074, 2050, 1026, 2, then the search ends. The test keeps the number above 0.
    if (spid < 1025) return;
    spid -= 1024;
  }
}

}  // namespace qv
