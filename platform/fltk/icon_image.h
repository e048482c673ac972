// Pictures of .ico files for the window system, which wants RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Decodes the largest picture of an .ico file kept as a bitmap (1, 4, 8, 24
// or 32 bits a pixel, with its transparency mask). False for anything else,
// PNG pictures included, and for a file cut short.
bool decodeIcon(const uint8_t* bytes, size_t size, IconPicture& picture);
