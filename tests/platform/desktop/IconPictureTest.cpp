#include "platform/desktop/IconPicture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qv::desktop {
namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct TReadBack {
  std::string_view Bytes;
  size_t Offset = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<TReadBack*>(closure);
  if (length > source->Bytes.size() - source->Offset) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->Bytes.data() + source->Offset, length);
  source->Offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// A 4 x 4 picture: transparent but for an opaque red 2 x 2 square in the middle.
std::string SmallPicture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 0, 0, 1);
  cairo_rectangle(cr, 1, 1, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
  cairo_surface_destroy(surface);
  return png;
}

uint32_t PixelAt(const std::string& png, int x, int y, int& side) {
  TReadBack source{png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadBytes, &source);
  side = cairo_image_surface_get_width(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  uint32_t pixel = 0;
  if (data) std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  cairo_surface_destroy(surface);
  return pixel;
}

TEST(IconPicture, ResizedPicturesKeepTheirTransparency) {
  const std::string small = SmallPicture();
  for (int32_t size : {16, 48}) {
    const std::string png = ResizeIconPng(small, size);
    ASSERT_GT(png.size(), 25u) << size;
    EXPECT_EQ(png[25], 6) << size;  // RGBA
    int side = 0;
    EXPECT_EQ(PixelAt(png, 0, 0, side) >> 24, 0u) << size;                  // the corner stays clear
    EXPECT_EQ(PixelAt(png, size / 2, size / 2, side), 0xFFFF0000u) << size;  // the middle opaque red
    EXPECT_EQ(side, size);
  }
}

TEST(IconPicture, BadInputGivesNothing) {
  const std::string small = SmallPicture();
  EXPECT_EQ(ResizeIconPng(small, 0), "");
  EXPECT_EQ(ResizeIconPng(small, kMaxIconPictureSize + 1), "");
  EXPECT_EQ(ResizeIconPng("", 16), "");
  EXPECT_EQ(ResizeIconPng("not a picture at all, only some words", 16), "");
  EXPECT_EQ(ResizeIconPng(small.substr(0, small.size() / 2), 16), "");  // cut short
  std::string huge = small;  // a header claiming 100000 x 100000 pixels
  huge[16] = huge[20] = 0;
  huge[17] = huge[21] = 0x01;
  huge[18] = huge[22] = static_cast<char>(0x86);
  huge[19] = huge[23] = static_cast<char>(0xA0);
  EXPECT_EQ(ResizeIconPng(huge, 16), "");
}

}  // namespace
}  // namespace qv::desktop
