/*
 * Drives libpng's row-by-row reading and turns its errors, which arrive as jumps, into int
 * results. The order is pnggl_Create, pngrd_SetStream, pnggl_ReadInfo, pnggl_GetHeader,
 * pnggl_SetTransforms, then the rows and pnggl_ReadEnd, with pnggl_Destroy last. The calls that
 * read or set transforms each place their own setjmp, because a jump into a function that has
 * already returned is undefined.
 */
#include "documents/glue/png_glue.h"

#include <png.h>

#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

static_assert(PNG_TYPE_GREY == PNG_COLOR_TYPE_GRAY && PNG_TYPE_RGB == PNG_COLOR_TYPE_RGB &&
                  PNG_TYPE_PALETTE == PNG_COLOR_TYPE_PALETTE &&
                  PNG_TYPE_GREY_ALPHA == PNG_COLOR_TYPE_GRAY_ALPHA &&
                  PNG_TYPE_RGB_ALPHA == PNG_COLOR_TYPE_RGB_ALPHA,
              "the reader's colour types are the library's");

namespace {

// What pngrd_Error answers, and so every call below that met an error.
constexpr int kFailed = 1;

// The library must not go on after an error: its functions would run again on a half-finished
// state (an inflation that failed would be tried again). So the error jumps back to the glue
// call that is running, which answers the error function's result.
void errorExit(png_structp png, png_const_charp message) {
    png_longjmp(png, pngrd_Error(png, message));
}

void warning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp, png_alloc_size_t size) {
    return mem_Alloc(size);
}

void release(png_structp, png_voidp p) {
    mem_Free(p);
}

}  // namespace

int pnggl_Create(png_struct_def** png, png_info_def** info, png_info_def** endInfo) {
    if (!png || !info || !endInfo) return 2;
    *png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, errorExit, warning, nullptr,
                                    allocate, release);
    *info = *png ? png_create_info_struct(*png) : nullptr;
    *endInfo = *info ? png_create_info_struct(*png) : nullptr;
    // The chain above stops at the first failure, so a set endInfo proves that all three exist.
    if (*endInfo) return 0;
    pnggl_Destroy(png, info, endInfo);
    return 2;
}

void pnggl_Destroy(png_struct_def** png, png_info_def** info, png_info_def** endInfo) {
    // The records are freed through the read structure; without one there is nothing to free, so a
    // repeated call does nothing.
    if (!png || !*png) return;
    png_destroy_read_struct(png, info, endInfo);
    *png = nullptr;
    if (info) *info = nullptr;
    if (endInfo) *endInfo = nullptr;
}

void pngrd_SetStream(png_struct_def* png, Stream* stream) {
    if (png) png_set_read_fn(png, stream, pngrd_ReadData);
}

void pngrd_ReadData(png_struct_def* png, unsigned char* data, std::size_t length) {
    auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
    // The comparison is signed, so a negative count fails just as a short one does.
    if (strm_Read(data, 1, length, stream) != static_cast<long>(length))
        png_error(png, "Read Error");
}

int pngrd_Error(png_struct_def*, const char*) {
    return kFailed;
}

int pnggl_ReadInfo(png_struct_def* png, png_info_def* info) {
    // setjmp answers 0 when set and non-zero when errorExit jumps back. The jump runs no
    // destructors, so keep objects that need one out of these functions.
    if (setjmp(png_jmpbuf(png))) return kFailed;
    png_read_info(png, info);
    return 0;
}

void pnggl_GetHeader(png_struct_def* png, png_info_def* info, PngHeader* header) {
    *header = PngHeader{};
    header->bitDepth = png_get_bit_depth(png, info);
    if (!header->bitDepth) return;
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->colorType = png_get_color_type(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    header->hasGamma = png_get_gAMA(png, info, &header->gamma) != 0;
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) && background) {
        header->hasBackground = 1;
        header->background[PNG_BG_RED] = background->red;
        header->background[PNG_BG_GREEN] = background->green;
        header->background[PNG_BG_BLUE] = background->blue;
        header->background[PNG_BG_GREY] = background->gray;
    }
    png_bytep alpha = nullptr;
    int transCount = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &transCount, &key)) {
        // Opacities go with palette images only. Entries past transCount stay 0 in transAlpha
        // although PNG counts them as opaque, so check the count before using one.
        if (header->colorType == PNG_COLOR_TYPE_PALETTE && alpha && transCount > 0) {
            header->transCount = transCount > 256 ? 256 : transCount;
            for (int i = 0; i < header->transCount; ++i)
                header->transAlpha[i] = alpha[i];
        } else if (key && (header->colorType == PNG_COLOR_TYPE_GRAY ||
                           header->colorType == PNG_COLOR_TYPE_RGB)) {
            header->hasTransColour = 1;
            header->transColour[PNG_BG_RED] = key->red;
            header->transColour[PNG_BG_GREEN] = key->green;
            header->transColour[PNG_BG_BLUE] = key->blue;
            header->transColour[PNG_BG_GREY] = key->gray;
        }
    }
    png_colorp palette = nullptr;
    int count = 0;
    // PNG allows a palette in RGB files too, so colorType and not paletteCount tells a palette
    // image.
    if (png_get_PLTE(png, info, &palette, &count) && palette && count > 0) {
        if (count > 256) count = 256;
        header->paletteCount = count;
        for (int i = 0; i < count; ++i) {
            header->palette[i][0] = palette[i].red;
            header->palette[i][1] = palette[i].green;
            header->palette[i][2] = palette[i].blue;
        }
    }
}

int pnggl_SetTransforms(png_struct_def* png, png_info_def* info, const PngTransforms& transforms,
                        std::size_t* rowBytes, int* passes) {
    if (setjmp(png_jmpbuf(png))) return kFailed;
    // Keeps the high byte of each sample: 0x12FF becomes 0x12.
    if (transforms.strip16) png_set_strip_16(png);
    // A gamma of 0.5 gives a screen gamma of 2.0, and their product of 1 leaves plain values
    // unchanged. The caller must set a positive gamma, since the default 0.0 would be a divisor
    // here.
    if (transforms.composite) {
        // The display is taken to match the file, so no colour changes but the compositing,
        // which the library does in linear light.
        png_set_gamma(png, 1.0 / transforms.gamma, transforms.gamma);
        png_color_16 colour{};
        colour.red = transforms.background[PNG_BG_RED];
        colour.green = transforms.background[PNG_BG_GREEN];
        colour.blue = transforms.background[PNG_BG_BLUE];
        colour.gray = transforms.background[PNG_BG_GREY];
        png_set_background(png, &colour, PNG_BACKGROUND_GAMMA_FILE, transforms.backgroundFromFile,
                           1.0);
    }
    if (transforms.unpack) png_set_packing(png);
    if (transforms.filler) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    *passes = png_set_interlace_handling(png);
    // Applies the requests to info, so it follows them all and precedes the row size: 100 RGB
    // pixels of 8-bit samples with filler take 400 bytes, not 300. From here info describes the
    // output, so pnggl_GetHeader has to run earlier.
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return 0;
}

int pnggl_ReadRow(png_struct_def* png, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return kFailed;
    // An interlaced image takes height calls per pass, and a later pass fills in only its own
    // pixels, so the row must come back holding what earlier passes left in it.
    png_read_row(png, row, nullptr);
    return 0;
}

int pnggl_ReadEnd(png_struct_def* png, png_info_def* endInfo) {
    if (setjmp(png_jmpbuf(png))) return kFailed;
    // Reads the chunks after the image data; a failure here comes when the rows have already been
    // delivered.
    png_read_end(png, endInfo);
    return 0;
}
