#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {
namespace {

// 17 x 3: rows of two 16-bit words. Row 0 "#o.~" then white at x 16, row 1 transparent,
// row 2 "~..#".
const uint8_t kCursorAnd[] = {0x3F, 0xFF, 0x00, 0x00, 0xFF, 0xFF,
                              0x80, 0x00, 0xEF, 0xFF, 0x80, 0x00};
const uint8_t kCursorXor[] = {0x50, 0x00, 0x80, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x80, 0x00, 0x00, 0x00};

std::vector<uint32_t> CursorPixels(const std::vector<std::string>& rows) {
  std::vector<uint32_t> out;
  for (const std::string& row : rows)
    for (char c : row) out.push_back(c == '#' ? 0xFF000000u : c == 'o' ? 0xFFFFFFFFu : 0u);
  return out;
}

TEST_F(WindowTest, AMadeCursorsPictureFollowsItsMasks) {
  const HCURSOR cursor = CreateCursor(0, 16, 2, 17, 3, kCursorAnd, kCursorXor);
  ASSERT_NE(cursor, 0u);
  TCursorImage image;
  ASSERT_TRUE(GetCursorImage(cursor, image));
  EXPECT_EQ(image.Width, 17);
  EXPECT_EQ(image.Height, 3);
  EXPECT_EQ(image.HotX, 16);
  EXPECT_EQ(image.HotY, 2);
  // Inverting pixels come black with white around them where the picture was transparent;
  // the black pixel beside one stays black.
  EXPECT_TRUE(image.Inverts);
  EXPECT_EQ(image.Pixels, CursorPixels({
                              "#oo#o...........o",
                              "ooooo............",
                              "#o.#.............",
                          }));
  EXPECT_TRUE(DestroyCursor(cursor));
}

TEST_F(WindowTest, MadeCursorsHaveTheirOwnHandlesAndTheBackendSeesTheirPictures) {
  const uint8_t black[4] = {};
  const HCURSOR a = CreateCursor(0, 0, 0, 2, 2, black, black);
  const HCURSOR b = CreateCursor(0, 1, 1, 2, 2, black, black);
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, arrow);
  EXPECT_EQ(SystemCursorId(a), 0u);
  TCursorImage image;
  ASSERT_TRUE(GetCursorImage(a, image));
  EXPECT_FALSE(image.Inverts);
  EXPECT_EQ(image.Pixels, std::vector<uint32_t>(4, 0xFF000000u));
  EXPECT_FALSE(GetCursorImage(arrow, image));
  EXPECT_EQ(image.Width, 0);
  EXPECT_TRUE(image.Pixels.empty());

  // The backend is given the picture of the shape set, nothing for a system cursor.
  SetCursor(b);
  EXPECT_EQ(Backend().PointerShape, b);
  EXPECT_EQ(Backend().PointerImage.HotX, 1);
  EXPECT_EQ(Backend().PointerImage.Pixels.size(), 4u);
  SetCursor(arrow);
  EXPECT_EQ(Backend().PointerImage.Width, 0);

  // The shape shown is not destroyed; others are, once, and the backend forgets them.
  SetCursor(a);
  EXPECT_FALSE(DestroyCursor(a));
  EXPECT_TRUE(DestroyCursor(b));
  EXPECT_FALSE(DestroyCursor(b));
  EXPECT_FALSE(GetCursorImage(b, image));
  EXPECT_EQ(Backend().ForgottenShapes, std::vector<uint32_t>{b});
  EXPECT_FALSE(DestroyCursor(arrow));
  EXPECT_FALSE(DestroyCursor(0));
  // A destroyed handle is not given again.
  const HCURSOR c = CreateCursor(0, 0, 0, 2, 2, black, black);
  EXPECT_NE(c, b);
  EXPECT_NE(c, a);
  SetCursor(arrow);
  EXPECT_TRUE(DestroyCursor(a));
  EXPECT_TRUE(DestroyCursor(c));
}

TEST_F(WindowTest, CreateCursorRefusesImpossiblePictures) {
  const std::vector<uint8_t> masks(2 * 257 * 34, 0);
  const uint8_t* m = masks.data();
  struct Case {
    int32_t hotX, hotY, width, height;
    const uint8_t* andMask;
    const uint8_t* xorMask;
  } cases[] = {
      {0, 0, 0, 4, m, m},       {0, 0, 4, 0, m, m},  {0, 0, 257, 4, m, m},
      {0, 0, 4, 257, m, m},     {4, 0, 4, 4, m, m},  {0, 4, 4, 4, m, m},
      {-1, 0, 4, 4, m, m},      {0, -1, 4, 4, m, m}, {0, 0, 4, 4, nullptr, m},
      {0, 0, 4, 4, m, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateCursor(0, c.hotX, c.hotY, c.width, c.height, c.andMask, c.xorMask), 0u)
        << c.hotX << "," << c.hotY << " " << c.width << "x" << c.height;
  const HCURSOR largest = CreateCursor(0, 255, 255, 256, 256, m, m);
  EXPECT_NE(largest, 0u);
  EXPECT_TRUE(DestroyCursor(largest));
}

}  // namespace
}  // namespace qv::win::test
