/*
 * Picks the picture with the largest area from an icon's directory and turns its bitmap into RGBA
 * rows. The directory is checked before it is read, and the span of palette, pixels and mask is
 * checked before the first pixel. On a failure past the directory check the caller's picture is
 * left empty, not half filled.
 */
#include "icon_image.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool has(size_t offset, size_t length) const {
    // Subtracts instead of adding, as offset + length could wrap round and pass.
    return offset <= size_ && length <= size_ - offset;
  }
  // The readers check no bounds; has() must have covered the bytes. Values are little-endian:
  // bytes 01 02 read as 0x0201.
  uint32_t u8(size_t at) const { return bytes_[at]; }
  uint32_t u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
  uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }

 private:
  const uint8_t* bytes_;
  size_t size_;
};

struct DirectoryEntry {
  uint32_t size;
  uint32_t offset;
  int area;
};

// Rows of a bitmap are padded to whole 32-bit words.
size_t rowBytes(int width, int bits) {
  // Five pixels of 24 bits are 120 bits: 151 / 32 is 4 words, so 16 bytes for 15 used.
  return (static_cast<size_t>(width) * bits + 31) / 32 * 4;
}

bool decodeBitmap(const Reader& in, const DirectoryEntry& entry, IconPicture& picture) {
  size_t at = entry.offset;
  if (!in.has(at, 40) || !in.has(at, entry.size) || in.u32(at) < 40) return false;
  int width = static_cast<int>(in.u32(at + 4));
  // The height counts the colour picture and the mask.
  int height = static_cast<int>(in.u32(at + 8)) / 2;
  int bits = static_cast<int>(in.u16(at + 14));
  uint32_t compression = in.u32(at + 16);
  if (width <= 0 || width > 256 || height <= 0 || height > 256 || compression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A stored count of 0 means the full palette, 16 colours at 4 bits. Above 8 bits the pixels hold
  // their colours themselves.
  size_t colours = bits <= 8 ? (in.u32(at + 32) != 0 ? in.u32(at + 32) : 1u << bits) : 0;
  if (colours > 256) return false;
  size_t palette = at + in.u32(at);
  size_t pixels = palette + colours * 4;
  size_t mask = pixels + rowBytes(width, bits) * height;
  size_t end = mask + rowBytes(width, 1) * height;
  // The data must end inside both the entry and the file. A 32 by 32 picture with 16 colours needs
  // 64 + 512 + 128 = 704 bytes after its header.
  if (end > static_cast<size_t>(entry.offset) + entry.size || !in.has(palette, end - palette))
    return false;

  picture.width = width;
  picture.height = height;
  picture.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  for (int y = 0; y < height; ++y) {
    // Bitmaps are stored bottom row first.
    size_t row = pixels + rowBytes(width, bits) * (height - 1 - y);
    size_t maskRow = mask + rowBytes(width, 1) * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
      uint32_t blue, green, red, alpha = 255;
      if (bits <= 8) {
        size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        uint32_t index = in.u8(row + bit / 8) >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        if (index >= colours) return false;
        blue = in.u8(palette + index * 4);
        green = in.u8(palette + index * 4 + 1);
        red = in.u8(palette + index * 4 + 2);
      } else {
        size_t pixel = row + static_cast<size_t>(x) * (bits / 8);
        blue = in.u8(pixel);
        green = in.u8(pixel + 1);
        red = in.u8(pixel + 2);
        if (bits == 32) alpha = in.u8(pixel + 3);
      }
      // A set mask bit is a transparent pixel.
      if (in.u8(maskRow + x / 8) >> (7 - x % 8) & 1) alpha = 0;
      out[0] = static_cast<uint8_t>(red);
      out[1] = static_cast<uint8_t>(green);
      out[2] = static_cast<uint8_t>(blue);
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  return true;
}

}  // namespace

bool decodeIcon(const uint8_t* bytes, size_t size, IconPicture& picture) {
  Reader in(bytes, size);
  // Header: reserved 0, type 1 (icon), count; then 16 bytes an entry.
  if (!in.has(0, 6) || in.u16(0) != 0 || in.u16(2) != 1) return false;
  uint32_t count = in.u16(4);
  if (count == 0 || !in.has(6, count * 16)) return false;
  // An area of -1 lets the first entry win at once; after that only a larger one replaces it, so
  // the first of equals stays.
  DirectoryEntry best{0, 0, -1};
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = 6 + i * 16;
    // 0 stands for 256 pixels.
    int width = in.u8(at) != 0 ? static_cast<int>(in.u8(at)) : 256;
    int height = in.u8(at + 1) != 0 ? static_cast<int>(in.u8(at + 1)) : 256;
    if (width * height > best.area) best = {in.u32(at + 8), in.u32(at + 12), width * height};
  }
  picture = IconPicture{};
  if (!decodeBitmap(in, best, picture)) {
    picture = IconPicture{};
    return false;
  }
  return true;
}
