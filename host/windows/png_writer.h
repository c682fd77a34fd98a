// A small PNG writer for the Windows host: 8-bit RGB rows in stored (uncompressed) deflate
// blocks, so that the host needs no image library of its own.
#pragma once

#include <string>

// Writes width x height RGB pixels (rows top-down, 3 bytes a pixel, no padding) to `path`.
// true, or false with the reason in *error.
bool png_WriteRgb(const char* path, int width, int height, const unsigned char* rgb,
                  std::string* error);
