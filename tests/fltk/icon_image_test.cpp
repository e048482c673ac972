// Icon pictures for the window system: .ico bitmaps decoded to RGBA.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fltk/dialog_resources.h"
#include "platform/fltk/icon_image.h"

namespace {

// Builds small .ico files in memory, decodes them and compares every pixel with a table. The
// builder writes the directory, bitmap header, palette, picture rows and mask by hand, and the
// pixel reader turns the decoded RGBA bytes back into 0xAARRGGBB, the form the tables use. The
// refusal tests start from the first table case and shorten or alter its bytes. The last test
// decodes the icon resource instead.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the bytes come out little-endian: 0x11223344 is stored as 44 33 22 11.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A one-picture .ico. `pixels` go top row first: palette indices for up to 8
// bits, 0xAARRGGBB otherwise; `transparent` marks mask bits, top row first.
std::vector<uint8_t> makeIcon(int width, int height, int bits, const std::vector<uint32_t>& palette,
                              const std::vector<std::vector<uint32_t>>& pixels,
                              const std::vector<std::vector<bool>>& transparent) {
  // Rows are padded to whole 32-bit units, so the division must come before the multiplication: 3
  // pixels of 4 bits are 12 bits, and (12 + 31) / 32 * 4 gives 4 bytes.
  auto rowBytes = [](int w, int b) { return static_cast<size_t>((w * b + 31) / 32 * 4); };
  std::vector<uint8_t> image;
  put32(image, 40);
  put32(image, static_cast<uint32_t>(width));
  // An icon's header counts the picture and its mask together, so a picture 2 rows high is stored
  // as 4.
  put32(image, static_cast<uint32_t>(height * 2));
  put16(image, 1);
  put16(image, static_cast<uint32_t>(bits));
  // These 24 bytes complete the 40-byte header. Zero colours used means a full palette, so a case
  // must supply all 2, 16 or 256 entries for its depth.
  for (int i = 0; i < 6; ++i) put32(image, 0);  // no compression, sizes, colours used
  for (uint32_t colour : palette) put32(image, colour & 0xFFFFFF);
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes(width, bits), 0);
    for (int x = 0; x < width; ++x) {
      uint32_t v = pixels[y][x];
      if (bits <= 8) {
        int bit = x * bits;
        // The leftmost pixel takes the highest bits. At 4 bits, indices 9, 12, 15 shift by 4, 0, 4
        // and give the bytes 9C F0.
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      } else {
        // Lowest byte first gives blue, green, red: 0x00ABCDEF at 24 bits becomes EF CD AB. Only
        // at 32 bits is the alpha byte written too.
        for (int k = 0; k < bits / 8; ++k)
          row[x * bits / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  // The mask follows the picture with one bit a pixel at every depth, and has its own row padding.
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes(width, 1), 0);
    for (int x = 0; x < width; ++x)
      if (transparent[y][x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    image.insert(image.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> file;
  put16(file, 0);
  put16(file, 1);
  put16(file, 1);
  // Width and height get one byte each here, so cases must stay below 256 pixels a side.
  file.push_back(static_cast<uint8_t>(width));
  file.push_back(static_cast<uint8_t>(height));
  // 256 colours do not fit the byte and become 0, while 4 bits give 16.
  file.push_back(static_cast<uint8_t>(bits <= 8 ? (1u << bits) & 0xFF : 0));
  file.push_back(0);
  put16(file, 1);
  put16(file, static_cast<uint32_t>(bits));
  put32(file, static_cast<uint32_t>(image.size()));
  // The picture starts after the 6-byte file header and one 16-byte directory entry.
  put32(file, 22);
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

uint32_t pixelAt(const IconPicture& picture, int x, int y) {
  const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
  // Alpha is cast before the shift, since a promoted int would shift into its sign bit.
  return static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
}

// The pixels, transparent and expected tables must each hold height rows of width values, as the
// loops index them unchecked.
struct IconCase {
  const char* name;
  int width, height, bits;
  std::vector<uint32_t> palette;
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<std::vector<bool>> transparent;
  std::vector<std::vector<uint32_t>> expected;  // 0xAARRGGBB, top row first
};

void PrintTo(const IconCase& c, std::ostream* out) {
  *out << c.name;
}

// Must stay above the case table, which copies it during start-up in order of definition.
const std::vector<uint32_t> sixteen = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Masked pixels keep their colour and lose only alpha: index 9 is 0xFF0000 and is expected as
// 0x00FF0000. Keep the first case in place, as the refusal tests use it by index.
const IconCase iconCases[] = {
    // The shipped kind: 16 colours, two pixels a byte, high nibble first;
    // rows are stored bottom up; a set mask bit is transparent.
    {"SixteenColours",
     3,
     2,
     4,
     sixteen,
     {{9, 12, 15}, {0, 10, 7}},
     {{true, false, false}, {false, false, true}},
     {{0x00FF0000, 0xFF0000FF, 0xFFFFFFFF}, {0xFF000000, 0xFF00FF00, 0x00C0C0C0}}},
    {"TwoColours",
     9,
     1,
     1,
     {0x000000, 0xFFFFFF},
     {{1, 0, 1, 1, 0, 0, 0, 0, 1}},
     {{false, false, false, false, false, false, false, false, true}},
     {{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000,
       0xFF000000, 0x00FFFFFF}}},
    {"TwoHundredFiftySixColours",
     2,
     1,
     8,
     [] {
       std::vector<uint32_t> p(256, 0);
       p[200] = 0x123456;
       return p;
     }(),
     {{200, 0}},
     {{false, false}},
     {{0xFF123456, 0xFF000000}}},
    // Blue, green, red in that order in the file.
    {"TrueColour",
     1,
     2,
     24,
     {},
     {{0x00ABCDEF}, {0x00010203}},
     {{false}, {false}},
     {{0xFFABCDEF}, {0xFF010203}}},
    // With an alpha channel of its own; the mask still applies.
    {"TrueColourWithAlpha",
     2,
     1,
     32,
     {},
     {{0x80102030, 0xFF405060}},
     {{false, true}},
     {{0x80102030, 0x00405060}}},
};

class IconDecoding : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconDecoding, GivesEveryPixel) {
  const IconCase& c = GetParam();
  std::vector<uint8_t> file =
      makeIcon(c.width, c.height, c.bits, c.palette, c.pixels, c.transparent);
  IconPicture picture;
  // Asserted, not just expected, because the pixel loop below indexes into the decoded data.
  ASSERT_TRUE(decodeIcon(file.data(), file.size(), picture));
  ASSERT_EQ(picture.width, c.width);
  ASSERT_EQ(picture.height, c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(pixelAt(picture, x, y), c.expected[y][x]) << "x " << x << " y " << y;
}

INSTANTIATE_TEST_SUITE_P(IconImage, IconDecoding, ::testing::ValuesIn(iconCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconImage, AFileCutShortIsRefusedWherever) {
  const IconCase& c = iconCases[0];
  std::vector<uint8_t> file =
      makeIcon(c.width, c.height, c.bits, c.palette, c.pixels, c.transparent);
  // Stops one byte short of the whole file, so a cut inside the mask at the very end must be
  // refused too.
  for (size_t size = 0; size < file.size(); ++size) {
    // A copy of exactly `size` bytes, so that reading past it is caught.
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(size));
    IconPicture picture;
    EXPECT_FALSE(decodeIcon(cut.data(), cut.size(), picture)) << size;
    EXPECT_TRUE(picture.rgba.empty());
  }
}

TEST(IconImage, PngPicturesAndCursorsAreRefused) {
  const IconCase& c = iconCases[0];
  std::vector<uint8_t> png =
      makeIcon(c.width, c.height, c.bits, c.palette, c.pixels, c.transparent);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Offset 22 is where the picture begins, so the directory stays valid and only the bitmap header
  // is overwritten.
  std::copy(std::begin(signature), std::end(signature), png.begin() + 22);
  IconPicture picture;
  EXPECT_FALSE(decodeIcon(png.data(), png.size(), picture));

  std::vector<uint8_t> cursor =
      makeIcon(c.width, c.height, c.bits, c.palette, c.pixels, c.transparent);
  // Byte 2 is the low byte of the file type: 1 is an icon, 2 a cursor.
  cursor[2] = 2;
  EXPECT_FALSE(decodeIcon(cursor.data(), cursor.size(), picture));
}

// The program's own icon, as built in from the resource script.
TEST(IconImage, TheProgramIconIsAPageOnAClearGround) {
  const IconResource* icon = findIconResource("main");
  ASSERT_NE(icon, nullptr);
  IconPicture picture;
  ASSERT_TRUE(decodeIcon(icon->bytes, icon->size, picture));
  EXPECT_EQ(picture.width, 32);
  EXPECT_EQ(picture.height, 32);
  // Only alpha is checked here, so the colour stored beneath the clear ground may change freely.
  EXPECT_EQ(pixelAt(picture, 0, 0) >> 24, 0u);     // the ground is clear
  EXPECT_EQ(pixelAt(picture, 4, 1), 0xFF000000u);  // the page's black edge
  EXPECT_EQ(pixelAt(picture, 5, 2), 0xFFFFFFFFu);  // white paper
}

}  // namespace
