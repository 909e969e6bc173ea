#include "platform/desktop/IconPicture.h"

#include <cairo.h>

#include <cstring>

namespace qv::desktop {

namespace {

struct TPngSource {
  std::string_view Bytes;
  size_t Offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<TPngSource*>(closure);
  if (length > source->Bytes.size() - source->Offset) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->Bytes.data() + source->Offset, length);
  source->Offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The width and height a PNG's header declares, read before cairo allocates anything.
bool PngHeaderSize(std::string_view png, uint32_t& width, uint32_t& height) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
    return false;
  auto be32 = [&](size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  };
  width = be32(16);
  height = be32(20);
  return true;
}

}  // namespace

std::string ResizeIconPng(std::string_view png, int32_t size) {
  if (size < 1 || size > kMaxIconPictureSize || png.size() > kMaxIconPictureBytes) return {};
  uint32_t width = 0, height = 0;
  if (!PngHeaderSize(png, width, height) || width == 0 || height == 0 ||
      width > static_cast<uint32_t>(kMaxIconPictureSize) || height > static_cast<uint32_t>(kMaxIconPictureSize))
    return {};
  TPngSource source{png};
  cairo_surface_t* from = cairo_image_surface_create_from_png_stream(ReadPng, &source);
  std::string out;
  if (cairo_surface_status(from) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(size) / cairo_image_surface_get_width(from),
                static_cast<double>(size) / cairo_image_surface_get_height(from));
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(to);
    if (drawn && cairo_surface_write_to_png_stream(to, WritePng, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    cairo_surface_destroy(to);
  }
  cairo_surface_destroy(from);
  return out;
}

}  // namespace qv::desktop
