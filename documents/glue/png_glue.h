// The glue between the PNG reader and the PNG library: the read function over our Stream, an
// error function after which the library call that met the error returns (the library's jump
// stays in this module), heap functions, and the calls the reader makes, each answering 0 or
// the error function's result.
#pragma once

#include <cstddef>
#include <cstdint>

struct Stream;
struct png_struct_def;
struct png_info_def;

// What the file's header says, read after the header chunks.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;  // 0 when no image header was read
    int colorType = 0;
    int interlaced = 0;
    int hasGamma = 0;
    double gamma = 0.0;
    int hasBackground = 0;             // the bKGD chunk, in the file's depth
    std::uint16_t background[4] = {};  // red, green, blue, grey
    int paletteCount = 0;
    std::uint8_t palette[256][3] = {};
    // The tRNS chunk: the opacity of the first palette entries, or the colour key of a grey or
    // RGB image in the file's depth (red, green, blue, grey).
    int transCount = 0;
    std::uint8_t transAlpha[256] = {};
    int hasTransColour = 0;
    std::uint16_t transColour[4] = {};
};

// The transformations the reader asks for.
struct PngTransforms {
    int strip16 = 0;
    // Alpha composited over the background: its colour, whether it is the file's (and so
    // expanded to the image's depth) and the gamma the file is taken to have.
    int composite = 0;
    int backgroundFromFile = 0;
    std::uint16_t background[4] = {};  // red, green, blue, grey
    double gamma = 0.0;
    int unpack = 0;  // 1-, 2- and 4-bit pixels to one byte each
    int filler = 0;  // blue, green, red, 0 per pixel
};

// Components of PngTransforms::background and PngHeader::background.
constexpr int PNG_BG_RED = 0;
constexpr int PNG_BG_GREEN = 1;
constexpr int PNG_BG_BLUE = 2;
constexpr int PNG_BG_GREY = 3;

// The library's colour types.
constexpr int PNG_TYPE_GREY = 0;
constexpr int PNG_TYPE_RGB = 2;
constexpr int PNG_TYPE_PALETTE = 3;
constexpr int PNG_TYPE_GREY_ALPHA = 4;
constexpr int PNG_TYPE_RGB_ALPHA = 6;

// The read structure and both information records; 0, or 2 when memory runs out (then none).
int pnggl_Create(png_struct_def** png, png_info_def** info, png_info_def** endInfo);
// Frees what there is and clears the pointers.
void pnggl_Destroy(png_struct_def** png, png_info_def** info, png_info_def** endInfo);

// The stream the read function reads from.
void pngrd_SetStream(png_struct_def* png, Stream* stream);
// The library's read function: exactly length bytes, or the error "Read Error".
void pngrd_ReadData(png_struct_def* png, unsigned char* data, std::size_t length);
// Shows nothing; the library call that met the error answers this result, 1.
int pngrd_Error(png_struct_def* png, const char* message);

// The header chunks up to the image data.
int pnggl_ReadInfo(png_struct_def* png, png_info_def* info);
void pnggl_GetHeader(png_struct_def* png, png_info_def* info, PngHeader* header);
// Asks for the transformations and the interlace handling, and answers the bytes of a row
// as they will be delivered and the number of passes.
int pnggl_SetTransforms(png_struct_def* png, png_info_def* info, const PngTransforms& transforms,
                        std::size_t* rowBytes, int* passes);
int pnggl_ReadRow(png_struct_def* png, std::uint8_t* row);
int pnggl_ReadEnd(png_struct_def* png, png_info_def* endInfo);
