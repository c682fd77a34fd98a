#include "documents/readers/tiff.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "documents/document_type.h"
#include "documents/glue/tiff_glue.h"
#include "documents/readers/g4_decode.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/raster/quantizer.h"
#include "kernel/raster/row_source.h"
#include "kernel/raster/scale.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

// Each directory is opened anew on the stream, so their number is bounded.
constexpr int kMaxDirectories = 1000;
constexpr std::int64_t kMaxBuffer = TIFFGLUE_MAX_ALLOC;
// Dividing dots per centimetre by this gives dots per inch: 100 per centimetre come to about 254
// per inch.
constexpr double kInchesPerCentimetre = 0.39370078740157477;
// Room after each cached row, as for the canvas's own row buffer.
constexpr std::int64_t kRowSlack = 10;

// The slots take a Document, so this and the next two functions cast it down. That holds because
// only tiffdoc_SetSlots installs them, on a TiffDocument.
int load(Document* doc) {
    return tiffrd_Load(static_cast<TiffDocument*>(doc));
}

int isDynamic(Document* doc) {
    return static_cast<TiffDocument*>(doc)->dynamic;
}

int applyOptions(Document* doc, const char* options) {
    return tiffdoc_ApplyOptions(static_cast<TiffDocument*>(doc), options);
}

// The tags of the current directory. The library leaves a variable alone when its tag is absent
// and has no default, so the initial values here are what a missing tag means; a missing width or
// height stays 0.
struct Tags {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool hasPhotometric = false;
    std::uint16_t samplesPerPixel = 1;
    std::uint32_t rowsPerStrip = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    bool tiled = false;
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
};

// 1, 2, 5 and 6 become 4; 3, 4, 7 and 8 become 1. Rows are still read in file order: the
// picture is turned upright afterwards (uprightCanvas). Answers the file's orientation.
int rewriteOrientation(TIFF* tif) {
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    switch (orientation) {
        case 1:
        case 2:
        case 5:
        case 6:
            TIFFSetField(tif, TIFFTAG_ORIENTATION, 4);
            break;
        default:
            TIFFSetField(tif, TIFFTAG_ORIENTATION, 1);
            break;
    }
    return orientation;
}

// The quarter turn (anticlockwise, as the canvas scalers take it) and flip that bring a picture
// stored in each orientation upright; entries 0 and 1 leave it as it is.
struct Turn {
    int angle;
    int flip;
};
constexpr Turn kUpright[9] = {
    {0, 0},   {0, 0},  // top left
    {180, 1},          // 2 top right: mirrored left to right
    {180, 0},          // 3 bottom right: a half turn
    {0, 1},            // 4 bottom left: flipped top to bottom
    {90, 1},           // 5 left top: rows become columns
    {270, 0},          // 6 right top: a quarter turn clockwise
    {270, 1},          // 7 right bottom: rows become columns the other way round
    {90, 0},           // 8 left bottom: a quarter turn anticlockwise
};

// The canvas as orientation 1 would show it: the same canvas, or a turned copy that takes its
// place (the old one is released); null when memory runs out. A canvas with a row source is read
// through in one pass.
Canvas* uprightCanvas(Canvas* canvas, int orientation) {
    if (!canvas || orientation < 2 || orientation > 8) return canvas;
    const Turn turn = kUpright[orientation];
    const int w = canvas_GetWidth(canvas), h = canvas_GetHeight(canvas);
    const bool across = turn.angle == 90 || turn.angle == 270;
    Canvas* out = canvas_ScaleRegion(canvas, 0, 0, w, h, across ? h : w, across ? w : h, turn.angle,
                                     turn.flip);
    if (out) canvas_SetResolution(out, canvas_GetResolution(canvas));
    canvas_Release(canvas);
    return out;
}

Tags readTags(TIFF* tif) {
    Tags t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bitsPerSample);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    // Whether the tag was there is kept apart from its value, because tiffrd_ConvertColor takes an
    // untagged image of several samples as RGB, not as grey.
    t.hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric) == 1;
    if (!t.hasPhotometric) t.photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    // 0xFFFFFFFF is the library's default and means a single strip for the whole image. After this
    // step the value is 0 only for an image without rows, so tiffrd_FetchRow can divide by it and
    // (scan + slack) * rowsPerStrip follows the real height.
    if (t.rowsPerStrip == 0xFFFFFFFFu || t.rowsPerStrip == 0 || t.rowsPerStrip > t.height)
        t.rowsPerStrip = t.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &t.fillOrder);
    t.tiled = TIFFIsTiled(tif) != 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &t.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &t.tileLength);
    return t;
}

bool validBits(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

bool validSamples(int samples) {
    return samples == 1 || samples == 3 || samples == 4;
}

// Zeroed, so a strip that cannot be read leaves defined bytes.
std::uint8_t* allocBuffer(std::int64_t bytes) {
    // Callers get null for an empty size as well as for one past the cap, and treat both as a
    // failed allocation.
    if (bytes <= 0 || bytes > kMaxBuffer) return nullptr;
    auto* p = static_cast<std::uint8_t*>(mem_Alloc(static_cast<std::size_t>(bytes)));
    if (p) mem_Zero(p, static_cast<std::size_t>(bytes));
    return p;
}

// Sample `index` of a row of packed samples (16-bit ones in the host's order).
unsigned sampleAt(const std::uint8_t* row, std::int64_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        // Copied byte by byte because the row need not be aligned for 16-bit access.
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return v;
    }
    // Samples are packed from the high bits down. With 2 bits, sample 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4 and masked with 3.
    const std::int64_t bit = index * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Scales a sample to 0..255 so that the largest value gives 255: 7 of 4 bits becomes 7 * 255 / 15
// = 119, and 0x1234 of 16 bits becomes 0x12.
int level8(unsigned v, int bits) {
    if (bits == 16) return static_cast<int>(v >> 8);
    if (bits == 8) return static_cast<int>(v);
    return static_cast<int>(v * 255 / ((1u << bits) - 1));
}

// The table index of a colour: found, added, or the nearest once the table is full.
int indexOf(ColorTable* table, const std::int32_t* rgb) {
    int index = clr_FindColor(table, rgb);
    if (index < 0) index = clr_AddColor(table, rgb);
    if (index < 0) index = clr_FindNearestColor(table, rgb);
    // Callers never see a negative index; 0 stands in if even the nearest colour cannot be had.
    return index < 0 ? 0 : index;
}

// A 32-bit canvas keeps the colour itself and is quantized once complete; any other depth stores a
// table index, which may add the colour to the table.
void putColour(Canvas* canvas, ColorTable* table, int x, int y, const std::int32_t* rgb) {
    if (canvas_GetDepth(canvas) == 32)
        canvas_SetPixel32(canvas, x, y, rgb, 0);
    else
        canvas_SetPixel(canvas, x, y, static_cast<std::uint32_t>(indexOf(table, rgb)));
}

// The three arrays belong to the library and last only while the handle stays on this directory;
// they must not be freed here.
struct ColourMap {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    int shift = 0;  // 8 when the map holds 16-bit values
    // Gives one channel of entry i as 0..255: with shift 8 the value 0xABCD becomes 0xAB. The
    // caller keeps i below 1 << bits.
    std::int32_t colour(int channel, unsigned i) const {
        const std::uint16_t* m = channel == 0 ? red : channel == 1 ? green : blue;
        return static_cast<std::int32_t>((m[i] >> shift) & 0xFF);
    }
};

bool readColourMap(TIFF* tif, int bits, ColourMap* map) {
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &map->red, &map->green, &map->blue)) return false;
    const std::int64_t n = std::int64_t(1) << bits;
    map->shift = 0;
    // Some files hold 8-bit values in the 16-bit map. One value of 256 or more anywhere marks the
    // map as 16-bit, so every entry has to be looked at before any is used: 0xFF00 then gives 255,
    // while in a map that stays below 256 the value 255 is taken as it is.
    for (std::int64_t i = 0; i < n; ++i)
        if (map->red[i] >= 256 || map->green[i] >= 256 || map->blue[i] >= 256) map->shift = 8;
    return true;
}

// Rows of strip s: the first and how many.
struct StripRows {
    int first;
    int count;
};

// With 100 rows and 32 per strip, strip 3 gives first 96 and count 4, and strip 4 starts past the
// end and gives count 0, which ends the callers' loops. The product is 64 bits wide, since strip
// and rows per strip may pass 32 bits together.
StripRows stripRows(const Tags& t, std::uint32_t strip) {
    const std::int64_t first = std::int64_t(strip) * t.rowsPerStrip;
    if (first >= t.height) return {0, 0};
    const std::int64_t left = std::int64_t(t.height) - first;
    return {static_cast<int>(first),
            static_cast<int>(left < t.rowsPerStrip ? left : t.rowsPerStrip)};
}

// Negative on failure. The request is held to the buffer's capacity as well as to the bytes of the
// rows in this strip, which are fewer in a short last strip.
tmsize_t readStrip(TIFF* tif, std::uint32_t strip, std::uint8_t* buffer, std::int64_t capacity,
                   std::int64_t wanted) {
    return TIFFReadEncodedStrip(tif, strip, buffer, wanted < capacity ? wanted : capacity);
}

// Copies no more than a canvas row holds; when the source row is shorter, the rest of the canvas
// row keeps its earlier content.
void copyRow(Canvas* canvas, int y, const std::uint8_t* src, std::int64_t length) {
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::int64_t stride = canvas_GetStride(canvas);
    std::memcpy(bits + y * stride, src,
                static_cast<std::size_t>(length < stride ? length : stride));
}

// Before any strip has been read its buffer holds zeros. RGB zeros are black: the zero words a
// 32-bit canvas is made with, or on an 8-bit one index 0 once black is the table's first colour
// (it is added as the first pixel would add it). Such rows need no converting.
bool zeroRowsAreBlank(Canvas* canvas, ColorTable* table, int photometric) {
    // Grey and palette rows of zeros do need converting: a min-is-black canvas, for one, was
    // filled with ones beforehand, so a 0 there is a change.
    if (photometric != PHOTOMETRIC_RGB) return false;
    if (canvas_GetDepth(canvas) == 32) return true;
    const std::int32_t black[3] = {0, 0, 0};
    return indexOf(table, black) == 0;
}

int convertContiguous(TIFF* tif, Canvas* canvas, const Tags& t, int photometric) {
    const int bits = t.bitsPerSample;
    const int spp = t.samplesPerPixel;
    // Three samples a pixel are read for RGB, one for the others.
    if (photometric == PHOTOMETRIC_RGB && spp < 3) return 4;
    const std::int64_t scan = TIFFScanlineSize64(tif);
    const std::int64_t stripSize = TIFFStripSize64(tif);
    if (scan <= 0 || stripSize <= 0) return -1;
    if (stripSize > kMaxBuffer) return 1;
    std::uint8_t* buffer = allocBuffer(stripSize);
    if (!buffer) return 1;
    ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    const int width = canvas_GetWidth(canvas);

    ColourMap map;
    std::int32_t rgb[3];
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (!readColourMap(tif, bits, &map)) {
            mem_Free(buffer);
            return -1;
        }
        if (bits <= 8)
            for (unsigned i = 0; i < (1u << bits); ++i) {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = map.colour(c, i);
                clr_SetColor(table, rgb, static_cast<int>(i));
            }
    } else if (photometric != PHOTOMETRIC_RGB) {
        // Grey: a ramp over the values (16-bit values by their high byte).
        const int rampBits = bits == 16 ? 8 : bits;
        const int max = (1 << rampBits) - 1;
        for (int i = 0; i <= max; ++i) {
            int v = photometric == PHOTOMETRIC_MINISBLACK ? i * 255 / max : (max - i) * 255 / max;
            rgb[0] = rgb[1] = rgb[2] = v;
            clr_SetColor(table, rgb, i);
        }
    }

    const bool straight = canvas_GetDepth(canvas) == 8 && bits == 8 && spp == 1;
    // True colours of 8 or 16 bits go into the canvas a row at a time: a 16-bit sample gives
    // its high byte, which the host's order puts first or second.
    const bool wholeRows = canvas_GetDepth(canvas) == 32 && (bits == 8 || bits == 16);
    const int highByte = bits == 16 && !mem_HostIsBigEndian() ? 1 : 0;
    // Strips come in row order and each row is written once: the palette's histogram of a
    // 32-bit canvas counts each row as soon as it is written.
    QuantRows* histogram = clr_QuantBeginRows(canvas);
    bool filled = false;  // a strip has been read into the buffer
    for (std::uint32_t s = 0;; ++s) {
        const StripRows rows = stripRows(t, s);
        if (rows.count == 0) break;
        const bool read = readStrip(tif, s, buffer, stripSize, rows.count * scan) >= 0;
        if (!read && photometric == PHOTOMETRIC_PALETTE) {
            mem_Free(buffer);
            clr_QuantCancelRows(histogram);
            return -1;
        }
        filled = filled || read;
        if (!filled && zeroRowsAreBlank(canvas, table, photometric)) continue;
        for (int r = 0; r < rows.count && std::int64_t(r + 1) * scan <= stripSize; ++r) {
            const int y = rows.first + r;
            const std::uint8_t* src = buffer + r * scan;
            if (photometric == PHOTOMETRIC_RGB && wholeRows) {
                canvas_PutRgbRow(canvas, y, src + highByte, spp * (bits / 8), bits / 8,
                                 CANVAS_SAMPLES_RGB);
            } else if (photometric == PHOTOMETRIC_RGB) {
                for (int x = 0; x < width; ++x) {
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = level8(sampleAt(src, std::int64_t(x) * spp + c, bits), bits);
                    putColour(canvas, table, x, y, rgb);
                }
            } else if (photometric == PHOTOMETRIC_PALETTE && bits == 16) {
                for (int x = 0; x < width; ++x) {
                    unsigned i = sampleAt(src, std::int64_t(x) * spp, bits);
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = map.colour(c, i);
                    putColour(canvas, table, x, y, rgb);
                }
            } else if (straight) {
                copyRow(canvas, y, src, scan);
            } else if (spp == 1 && bits <= 8) {
                canvas_PutIndexedRow(canvas, y, bits, src, nullptr);
            } else {
                for (int x = 0; x < width; ++x) {
                    unsigned v = sampleAt(src, std::int64_t(x) * spp, bits);
                    canvas_SetPixel(canvas, x, y, bits == 16 ? v >> 8 : v);
                }
            }
            clr_QuantAddRows(histogram, y + 1);
        }
    }
    mem_Free(buffer);
    clr_QuantEndRows(histogram, canvas);  // only a 32-bit canvas changes
    return 0;
}

// Converts images that keep each sample in strips of its own. Three planes are read for each group
// of rows and joined pixel by pixel; a fourth is not read. Result codes are as in
// convertContiguous, with 3 for grey, which is not taken in this layout.
int convertSeparate(TIFF* tif, Canvas* canvas, const Tags& t, int photometric) {
    if (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_PALETTE) return 3;
    const int bits = t.bitsPerSample;
    const std::int64_t scan = TIFFScanlineSize64(tif);
    const std::int64_t stripSize = TIFFStripSize64(tif);
    if (scan <= 0 || stripSize <= 0) return -1;
    if (stripSize > kMaxBuffer) return 1;
    ColourMap map;
    // Done before the planes are allocated, so this return has nothing to free.
    if (photometric == PHOTOMETRIC_PALETTE && !readColourMap(tif, bits, &map)) return -1;
    std::uint8_t* planes[3] = {allocBuffer(stripSize), allocBuffer(stripSize),
                               allocBuffer(stripSize)};
    if (!planes[0] || !planes[1] || !planes[2]) {
        for (auto* p : planes)
            mem_Free(p);
        return 1;
    }
    ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    const int width = canvas_GetWidth(canvas);
    std::int32_t rgb[3];
    bool filled = false;  // a plane has been read into its buffer
    for (std::uint32_t s = 0;; ++s) {
        const StripRows rows = stripRows(t, s);
        if (rows.count == 0) break;
        // The strips of one plane follow all those of the plane before: with 100 rows and 32 per
        // strip, row 32 of plane 1 is in strip 4 + 1 = 5. The read stands before `|| filled` so
        // that it runs for every plane; the other way round, the first success would stop all
        // later reads.
        for (int p = 0; p < 3; ++p)
            filled =
                readStrip(tif, TIFFComputeStrip(tif, std::uint32_t(rows.first), std::uint16_t(p)),
                          planes[p], stripSize, rows.count * scan) >= 0 ||
                filled;
        if (!filled && zeroRowsAreBlank(canvas, table, photometric)) continue;
        for (int r = 0; r < rows.count && std::int64_t(r + 1) * scan <= stripSize; ++r) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    unsigned v = sampleAt(planes[c] + r * scan, x, bits);
                    // In a palette image each plane indexes its own channel of the map.
                    rgb[c] = photometric == PHOTOMETRIC_RGB ? level8(v, bits) : map.colour(c, v);
                }
                putColour(canvas, table, x, rows.first + r, rgb);
            }
        }
    }
    for (auto* p : planes)
        mem_Free(p);
    if (canvas_GetDepth(canvas) == 32) clr_QuantizeCanvas(canvas);
    return 0;
}

// Polarity and palette of a 1-bit or 8-bit grey canvas; the bits (when there are any) are
// filled first: 0 for min-is-white, all ones for min-is-black.
bool setGreyPolarity(Canvas* canvas, int photometric) {
    // Either fill shows as white, so parts of the image that cannot be read later stay white.
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const int depth = canvas_GetDepth(canvas);
    if (std::uint8_t* bits = canvas_GetBits(canvas)) {
        // A 1-bit canvas is filled one row beyond its height, so its buffer must have room for
        // height + 1 rows.
        const std::size_t rows = std::size_t(canvas_GetHeight(canvas)) + (depth == 1 ? 1 : 0);
        mem_Set(bits, minIsWhite ? 0 : 0xFF, rows * std::size_t(canvas_GetStride(canvas)));
    }
    if (depth == 1) {
        canvas_SetPolarity(canvas, minIsWhite ? CANVAS_POL_BLACK : CANVAS_POL_WHITE);
        Palette* palette = clr_CreateBilevelPalette(minIsWhite ? 1 : 0);
        if (!palette) return false;
        canvas_AttachPalette(canvas, palette);
        return true;
    }
    if (depth != 8) {
        canvas_SetPolarity(canvas, minIsWhite ? CANVAS_POL_BLACK : CANVAS_POL_WHITE);
        return true;
    }
    Palette* palette = clr_CreatePalette();
    ColorTable* table = clr_CreateTable(256);
    if (!palette || !table) {
        // The table belongs to the palette only after the assignment below; until then the two
        // have to be given back separately.
        clr_DestroyTable(table);
        clr_ReleasePalette(palette);
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        std::int32_t rgb[3] = {i, i, i};
        // Sample 0 of a min-is-white image gets grey 255. The converter overwrites only the low
        // entries for narrow samples, so in a min-is-black table entry 255, the one the fill above
        // uses, stays white.
        clr_SetColor(table, rgb, minIsWhite ? 255 - i : i);
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    canvas_SetPolarity(canvas, CANVAS_POL_GREY);
    return true;
}

// Provides a colour table with room for 256 entries; the file's colours enter it during
// conversion. `hashed` chooses only the kind of table.
bool setColourPalette(Canvas* canvas, bool hashed) {
    Palette* palette = clr_CreatePalette();
    ColorTable* table = hashed ? clr_CreateHashedTable(256) : clr_CreateTable(256);
    if (!palette || !table) {
        clr_DestroyTable(table);
        clr_ReleasePalette(palette);
        return false;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    canvas_SetPolarity(canvas, CANVAS_POL_COLOR);
    return true;
}

// Chooses the canvas of a directory and converts it; the picture goes to the document, upright.
int convertDirectory(TiffDocument* doc, TIFF* tif, const Tags& t, int orientation) {
    const int bits = t.bitsPerSample, spp = t.samplesPerPixel, ph = t.photometric;
    int depth = 0;
    bool bilevel = false;
    if (ph == PHOTOMETRIC_PALETTE) {
        depth = 8;
    } else if (spp == 1 && bits == 1) {
        if (ph != PHOTOMETRIC_MINISWHITE && ph != PHOTOMETRIC_MINISBLACK) return -1;
        depth = 1;
        bilevel = true;
    } else if ((spp == 1 && (bits == 2 || bits == 4)) ||
               ((spp == 3 || spp == 4) && (bits == 1 || bits == 2 || bits == 4))) {
        depth = 8;
    } else if (validSamples(spp) && (bits == 8 || bits == 16)) {
        depth = ph != PHOTOMETRIC_MINISWHITE && ph != PHOTOMETRIC_MINISBLACK ? 32 : 8;
    } else {
        return -1;
    }
    if (t.width > INT_MAX || t.height > INT_MAX) return -1;
    const int width = static_cast<int>(t.width), height = static_cast<int>(t.height);
    Canvas* canvas =
        depth == 1 ? canvas_CreateMono(width, height) : canvas_Create(width, height, depth);
    if (!canvas) return width < 1 || height < 1 ? -1 : 1;
    const bool grey = ph == PHOTOMETRIC_MINISWHITE || ph == PHOTOMETRIC_MINISBLACK;
    const bool ready = grey && (depth == 1 || depth == 8)
                           ? setGreyPolarity(canvas, ph)
                           : setColourPalette(canvas, bits == 8 && spp == 3);
    if (!ready) {
        canvas_Release(canvas);
        return 1;
    }
    canvas_SetResolution(canvas, tiffrd_Resolution(tif));
    const int result =
        bilevel ? tiffrd_ConvertBilevel(tif, canvas) : tiffrd_ConvertColor(tif, canvas);
    if (bilevel) canvas_MakeBlackOnWhite(canvas);
    if (result == 0 || bilevel) {
        clr_SyncPalette(canvas_GetPalette(canvas));
        canvas = uprightCanvas(canvas, orientation);
        if (!canvas) return 1;
        if (doc_HandOverCanvas(doc, &canvas) != 0) {
            canvas_Release(canvas);
            return 1;
        }
        ++doc->imagesHanded;
    } else {
        canvas_Release(canvas);
    }
    return result;
}

// Row-source state of a banded canvas: the handle is the row context; the strip cache lives in
// the canvas's source fields.
TIFF* handleOf(void* rowContext) {
    return static_cast<TIFF*>(rowContext);
}

// 0 before the document has a picture list.
int pictureCount(const TiffDocument* doc) {
    const int n = doc_GetPictureCount(doc);
    return n < 0 ? 0 : n;
}

// Removes pictures first to last (numbered from 1); those after them are numbered on from first.
void dropPictures(TiffDocument* doc, int first, int last) {
    for (int n = last; n >= first; --n) {
        Picture* picture = doc_GetPicture(doc, n);
        if (!picture || doc_RemovePicture(doc, picture) != 0) break;
        doc_DestroyPicture(picture);
        --doc->imagesHanded;
    }
    for (int n = first; n <= pictureCount(doc); ++n)
        doc_SetPictureNumber(doc_GetPicture(doc, n), n);
}

void dropPicturesAfter(TiffDocument* doc, int keep) {
    dropPictures(doc, keep + 1, pictureCount(doc));
}

// Opens the file afresh at its directory `n`. Null when there is none, with `end` set to what
// the load answers then: -1 when the library cannot read the stream at all (not a loaded file),
// 0 when the file has no more directories.
TIFF* openDirectory(Stream* stream, int n, int* end) {
    strm_Rewind(stream);
    TIFF* tif = tiffglue_Open(stream);
    if (!tif) {
        *end = n == 0 ? -1 : 0;
        return nullptr;
    }
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(n))) {
        tiffglue_Close(tif);
        *end = 0;
        return nullptr;
    }
    return tif;
}

// The whole load without closing the stream, so that the dynamic load can still fall back on it.
int loadWhole(TiffDocument* doc) {
    Stream* stream = doc_GetStream(doc);
    for (int n = 0; n < kMaxDirectories; ++n) {
        int end = 0;
        TIFF* tif = openDirectory(stream, n, &end);
        if (!tif) return end;
        const int orientation = rewriteOrientation(tif);
        const Tags t = readTags(tif);
        int r = t.compression == COMPRESSION_LZW && doc->nolzw
                    ? -1
                    : convertDirectory(doc, tif, t, orientation);
        tiffglue_Close(tif);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

// Dots per inch as a whole number, or -1 when the file gives no usable value. An absent unit tag
// counts as unknown; no default is asked for.
int tiffrd_Resolution(TIFF* tif) {
    std::uint16_t unit = 0;
    if (!tif || !TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit)) return -1;
    if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) return -1;
    float x = 0, y = 0;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    // The horizontal value is preferred; the vertical one serves when it is 0 or missing.
    double value = x != 0 ? x : y;
    if (value == 0) return -1;
    if (unit == RESUNIT_CENTIMETER) value /= kInchesPerCentimetre;
    // Values from the file: only what an int holds is taken.
    if (!(value > -1.0 && value < 2147483647.0)) return -1;
    // The fraction is cut off, so 72.9 gives 72. A NaN has been refused above, as every comparison
    // with it is false.
    return static_cast<int>(value);
}

// Checks the directory and passes it to the converter for its layout. Refusals have codes of their
// own: 2 for the bits per sample, 3 for the photometric kind, 4 for the sample count or tiles.
int tiffrd_ConvertColor(TIFF* tif, Canvas* canvas) {
    if (!tif || !canvas) return -1;
    const Tags t = readTags(tif);
    if (!validBits(t.bitsPerSample)) return 2;
    if (!validSamples(t.samplesPerPixel)) return 4;
    int ph = t.photometric;
    // Without the tag one sample is read as min-is-black, and three or four as RGB.
    if (!t.hasPhotometric) ph = t.samplesPerPixel == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    if (ph == PHOTOMETRIC_MASK || ph == PHOTOMETRIC_SEPARATED || ph > PHOTOMETRIC_YCBCR) return 3;
    if (ph == PHOTOMETRIC_YCBCR) return 3;
    // With a single sample both layouts are the same, so such a file takes the contiguous way even
    // when it is marked as separate.
    if (t.planar == PLANARCONFIG_SEPARATE && t.samplesPerPixel >= 2) {
        // Tiles with separate planes are refused like the contiguous ones.
        if (t.tiled) return 4;
        return convertSeparate(tif, canvas, t, ph);
    }
    if (t.tiled) return 4;
    return convertContiguous(tif, canvas, t, ph);
}

// Copies packed rows straight into the canvas, so the canvas must have its bits in memory, which a
// banded one does not. Strips or tiles that cannot be read are passed over and keep what the
// canvas held before.
int tiffrd_ConvertBilevel(TIFF* tif, Canvas* canvas) {
    if (!tif || !canvas || !canvas_GetBits(canvas)) return -1;
    const Tags t = readTags(tif);
    if (!validBits(t.bitsPerSample)) return 2;
    if (!validSamples(t.samplesPerPixel)) return 4;
    int ph = t.hasPhotometric ? t.photometric : PHOTOMETRIC_MINISBLACK;
    if (ph != PHOTOMETRIC_MINISWHITE && ph != PHOTOMETRIC_MINISBLACK) return 3;
    if (t.planar == PLANARCONFIG_SEPARATE && t.samplesPerPixel > 1) return 4;
    const int width = canvas_GetWidth(canvas), height = canvas_GetHeight(canvas);
    const std::int64_t stride = canvas_GetStride(canvas);
    std::uint8_t* bits = canvas_GetBits(canvas);
    if (t.tiled) {
        if (t.tileWidth == 0 || t.tileLength == 0) return -1;
        const std::int64_t tileBytes = TIFFTileSize64(tif);
        const std::int64_t tileRow = TIFFTileRowSize64(tif);
        std::int64_t size = std::int64_t(t.tileWidth) * t.tileLength;
        // The library writes a full tile even at the image's edge, so the buffer must hold at
        // least its tile size.
        if (tileBytes > size) size = tileBytes;
        if (tileRow <= 0 || size > kMaxBuffer) return 1;
        std::uint8_t* buffer = allocBuffer(size);
        if (!buffer) return 1;
        for (std::int64_t y = 0; y < height; y += t.tileLength) {
            for (std::int64_t x = 0; x < width; x += t.tileWidth) {
                // Other tiles can still be good, so a failed one does not end the loop.
                if (TIFFReadTile(tif, buffer, std::uint32_t(x), std::uint32_t(y), 0, 0) < 0)
                    continue;
                const std::int64_t right = x + t.tileWidth < width ? x + t.tileWidth : width;
                // Whole bytes are copied. In a width of 100 with tiles of 64, the second tile
                // starts at x = 64 and takes (100 + 7) / 8 - 8 = 5 bytes. This needs x on a byte
                // boundary, which holds because TIFF tile widths are multiples of 16.
                std::int64_t count = (right + 7) / 8 - x / 8;
                if (count > tileRow) count = tileRow;
                // Rows of the last tiles that lie below the image are left out.
                for (std::int64_t r = 0; r < t.tileLength && y + r < height; ++r) {
                    if ((r + 1) * tileRow > size) break;
                    std::memcpy(bits + (y + r) * stride + x / 8, buffer + r * tileRow,
                                static_cast<std::size_t>(count));
                }
            }
        }
        mem_Free(buffer);
        return 0;
    }
    if (t.bitsPerSample != 1 && t.bitsPerSample != 8) return 0;
    const std::int64_t scan = TIFFScanlineSize64(tif);
    const std::int64_t stripSize = TIFFStripSize64(tif);
    if (scan <= 0 || stripSize <= 0) return -1;
    std::uint8_t* buffer = allocBuffer(stripSize);
    if (!buffer) return 1;
    for (std::uint32_t s = 0;; ++s) {
        const StripRows rows = stripRows(t, s);
        if (rows.count == 0) break;
        // An unreadable strip must not reach the canvas, as the buffer may still hold the rows of
        // an earlier one.
        if (readStrip(tif, s, buffer, stripSize, rows.count * scan) < 0) continue;
        for (int r = 0; r < rows.count && std::int64_t(r + 1) * scan <= stripSize; ++r)
            copyRow(canvas, rows.first + r, buffer + r * scan, scan);
    }
    mem_Free(buffer);
    return 0;
}

int tiffrd_LoadWhole(TiffDocument* doc) {
    if (!doc) return -1;
    const int result = loadWhole(doc);
    doc_CloseStream(doc);
    return result;
}

int tiffrd_LoadDynamic(TiffDocument* doc) {
    if (!doc) return -1;
    Stream* stream = doc_GetStream(doc);
    for (int n = 0; n < kMaxDirectories; ++n) {
        int end = 0;
        TIFF* tif = openDirectory(stream, n, &end);
        if (!tif) return end;
        const int orientation = rewriteOrientation(tif);
        const Tags t = readTags(tif);
        const int ph = t.photometric;
        if ((t.compression == COMPRESSION_LZW && doc->nolzw) || ph == PHOTOMETRIC_RGB ||
            ph == PHOTOMETRIC_PALETTE ||
            (t.samplesPerPixel == 1 && t.bitsPerSample != 1 && t.bitsPerSample != 8)) {
            tiffglue_Close(tif);
            return -1;
        }
        if (t.samplesPerPixel != 1) {
            tiffglue_Close(tif);
            continue;
        }
        Canvas* canvas = t.width > INT_MAX || t.height > INT_MAX
                             ? nullptr
                             : canvas_CreateBanded(int(t.width), int(t.height), t.bitsPerSample);
        if (!canvas || !setGreyPolarity(canvas, ph)) {
            canvas_Release(canvas);
            tiffglue_Close(tif);
            return -1;
        }
        canvas_SetResolution(canvas, tiffrd_Resolution(tif));
        canvas_SetFetchRow(canvas, tiffrd_FetchRow, tif);
        canvas_SetBeginRows(canvas, tiffrd_BeginRows);
        canvas_SetEndRows(canvas, tiffrd_EndRows);
        canvas_SetDestroyHook(canvas, tiffrd_CloseHandle);  // the canvas owns the handle now
        canvas->sourceIndex = -1;
        // Rows come on demand top to bottom in file order, and sequential decoders (Group 4 with
        // its band checkpoints, compressed strips) cannot give them bottom up or by columns. A
        // picture stored in another orientation is therefore read through once here and turned
        // complete; the turned copy holds its pixels and the handle closes with the banded canvas.
        canvas = uprightCanvas(canvas, orientation);
        if (!canvas) return -1;
        if (doc_HandOverCanvas(doc, &canvas) != 0) {
            canvas_Release(canvas);
            return -1;
        }
        ++doc->imagesHanded;
    }
    return 0;
}

int tiffrd_Load(TiffDocument* doc) {
    if (!doc) return -1;
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    Stream* stream = doc_GetStream(doc);
    const int before = pictureCount(doc);
    const bool triedDynamic = doc->dynamic != 0;
    if (triedDynamic) {
        if (tiffrd_LoadDynamic(doc) == 0) return 0;
        // The whole load closes the stream that the dynamic canvases read from: they go.
        dropPicturesAfter(doc, before);
        strm_Rewind(stream);
    }
    doc->dynamic = 0;
    const int whole = loadWhole(doc);
    if (whole == 0 || triedDynamic) {
        doc_CloseStream(doc);
        return whole;
    }
    // The stream is still open: the dynamic load starts again from the first directory.
    const int converted = pictureCount(doc);
    strm_Rewind(stream);
    doc->dynamic = 1;
    const int dynamic = tiffrd_LoadDynamic(doc);
    // The dynamic load passes over directories of several samples without a picture: it helps
    // only when it shows more than the whole load did, the refused directory among them.
    const int shown = pictureCount(doc) - converted;
    if (dynamic == 0 && shown > converted - before) {
        // Its pictures take the place of those the whole load converted before it failed.
        dropPictures(doc, before + 1, converted);
        return 0;
    }
    // Neither mode shows every directory: the whole load's pictures stay, as when it ends alone.
    dropPicturesAfter(doc, converted);
    doc->dynamic = 0;
    doc_CloseStream(doc);
    return dynamic == 0 ? -1 : dynamic;
}

// Prepares a pass over the rows: a decoder for fax group 4 data, a strip cache for LZW and
// PackBits, nothing for the rest. It returns 0 even when that fails; tiffrd_FetchRow then finds no
// decoder or cache and gives zero rows.
int tiffrd_BeginRows(Canvas* canvas, void* rowContext, int) {
    TIFF* tif = handleOf(rowContext);
    TiffClient* client = tiffglue_Client(tif);
    if (!canvas || !client) return 0;
    const Tags t = readTags(tif);
    if (t.compression == COMPRESSION_CCITTFAX4) {
        // A decoder left from a pass that was not ended is destroyed before a new one takes its
        // place.
        g4dec_Destroy(client->decoder);
        client->decoder = nullptr;
        client->decoderStrip = -1;
        if (t.tiled) return 0;
        std::uint64_t* counts = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return 0;
        const std::uint64_t count = counts[0];
        if (count >= std::uint64_t(kMaxBuffer)) return 0;
        // The extra byte keeps the size above 0, which allocBuffer would refuse, and leaves a zero
        // after the data.
        std::uint8_t* raw = allocBuffer(std::int64_t(count) + 1);
        if (!raw) return 0;
        tmsize_t n = TIFFReadRawStrip(tif, 0, raw, tmsize_t(count));
        // The raw strip comes as stored, without the library's bit reversal, so the decoder is
        // told the fill order. Once made, the decoder holds the raw buffer; it is freed here only
        // if there is no decoder.
        client->decoder = g4dec_Create(nullptr, raw, std::uint32_t(n < 0 ? 0 : n),
                                       canvas_GetWidth(canvas), canvas_GetHeight(canvas),
                                       canvas_GetStride(canvas), t.fillOrder == FILLORDER_LSB2MSB);
        if (!client->decoder) {
            mem_Free(raw);
            return 0;
        }
        client->decoderStrip = 0;
        return 0;
    }
    if (t.compression == COMPRESSION_LZW || t.compression == COMPRESSION_PACKBITS) {
        mem_Free(canvas->sourceBuffer);
        const std::int64_t scan = TIFFScanlineSize64(tif);
        // Room for a whole strip with some slack a row: a scanline of 100 bytes and 8 rows per
        // strip give 110 * 8 = 880 bytes.
        canvas->sourceBuffer = scan > 0 && scan < kMaxBuffer
                                   ? allocBuffer((scan + kRowSlack) * t.rowsPerStrip)
                                   : nullptr;
        // The new buffer is empty, so the first fetch must read its strip whichever it is.
        canvas->sourceIndex = -1;
    }
    return 0;
}

// Delivers row y in one of three ways. Group 4 rows are decoded into the caller's buffer, LZW and
// PackBits rows are served by pointing *rowPointer into the strip cache, and others are read as
// scanlines into the buffer. A pointer into the cache is good only until another strip is loaded
// or the pass ends.
int tiffrd_FetchRow(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y, int) {
    TIFF* tif = handleOf(rowContext);
    TiffClient* client = tiffglue_Client(tif);
    if (!canvas || !client || !rowPointer || !*rowPointer || y < 0 || y >= canvas_GetHeight(canvas))
        return -1;
    const Tags t = readTags(tif);
    if (t.tiled) return 0;
    const std::int64_t stride = canvas_GetStride(canvas);
    // Row 70 with 32 rows per strip lies in strip 2, which starts at row 64.
    const std::uint32_t strip = std::uint32_t(y) / t.rowsPerStrip;
    if (t.compression == COMPRESSION_CCITTFAX4) {
        G4Decoder* d = client->decoder;
        if (!d) {
            mem_Zero(*rowPointer, std::size_t(stride));
            return 0;
        }
        const int firstRow = int(strip * t.rowsPerStrip);
        // Group 4 codes each row against the one above, so a strip can be entered only at its
        // first row; a change of strip therefore loads new data and resets the decoder.
        if (int(strip) != client->decoderStrip) {
            std::uint64_t* counts = nullptr;
            std::uint8_t* raw = nullptr;
            tmsize_t n = 0;
            // The strip number is checked against the number of strips before it indexes the byte
            // counts.
            if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts &&
                strip < TIFFNumberOfStrips(tif) && counts[strip] < std::uint64_t(kMaxBuffer)) {
                raw = allocBuffer(std::int64_t(counts[strip]) + 1);
                if (raw) n = TIFFReadRawStrip(tif, strip, raw, tmsize_t(counts[strip]));
            }
            // decoderStrip stays as it was, so the next row of this strip tries to load it again.
            if (!raw) {
                mem_Zero(*rowPointer, std::size_t(stride));
                return 0;
            }
            // The decoder is told the row before the strip as its position, 63 for a strip that
            // starts at row 64.
            g4dec_Reset(d, raw, std::uint32_t(n < 0 ? 0 : n), firstRow - 1);
            client->decoderStrip = int(strip);
        }
        return g4dec_ProduceRow(d, canvas, y, *rowPointer, firstRow);
    }
    if (t.compression == COMPRESSION_LZW || t.compression == COMPRESSION_PACKBITS) {
        auto* cache = static_cast<std::uint8_t*>(canvas->sourceBuffer);
        const std::int64_t scan = TIFFScanlineSize64(tif);
        if (!cache || scan <= 0) {
            mem_Zero(*rowPointer, std::size_t(stride));
            return 0;
        }
        // Must be the same product as in tiffrd_BeginRows, which allocated the cache by it.
        const std::int64_t capacity = (scan + kRowSlack) * t.rowsPerStrip;
        // A strip is decoded once and then serves all its rows, which lie scan bytes apart. The
        // index is set even when the read fails, so a bad strip is not decoded again for each of
        // its rows.
        if (canvas->sourceIndex != int(strip)) {
            const StripRows rows = stripRows(t, strip);
            readStrip(tif, strip, cache, capacity, rows.count * scan);
            canvas->sourceIndex = int(strip);
        }
        *rowPointer = cache + (std::int64_t(y) - std::int64_t(strip) * t.rowsPerStrip) * scan;
        return 0;
    }
    // The canvas's row buffer holds stride + 10 bytes.
    if (std::int64_t(TIFFScanlineSize64(tif)) > stride + kRowSlack) return -1;
    return TIFFReadScanline(tif, *rowPointer, std::uint32_t(y), 0) < 0 ? -1 : 0;
}

// Ends a pass and gives back the decoder and the cache. The handle stays open and the markers
// return to -1, so tiffrd_BeginRows can start another pass.
int tiffrd_EndRows(Canvas* canvas, void* rowContext) {
    canvas_SetBandsReady(canvas, 1);
    TiffClient* client = tiffglue_Client(handleOf(rowContext));
    if (client) {
        g4dec_Destroy(client->decoder);
        client->decoder = nullptr;
        client->decoderStrip = -1;
    }
    if (canvas) {
        mem_Free(canvas->sourceBuffer);
        canvas->sourceBuffer = nullptr;
        canvas->sourceIndex = -1;
    }
    return 0;
}

// Runs when the canvas is destroyed. The row functions must not be called after it, since the
// handle they get as context is closed.
int tiffrd_CloseHandle(Canvas* canvas, void* rowContext) {
    if (canvas) {
        mem_Free(canvas->sourceBuffer);
        canvas->sourceBuffer = nullptr;
    }
    tiffglue_Close(handleOf(rowContext));
    return 0;
}

// The result of the load is not passed on: the document comes back even when nothing could be
// read, so the caller has to look at its pictures. Null means only that no document could be made.
Document* tiffrd_OpenPreview(Stream* stream, int dynamic) {
    auto* doc = static_cast<TiffDocument*>(tiffdoc_Create());
    if (!doc) return nullptr;
    doc_SetStream(doc, stream);
    doc->dynamic = dynamic ? 1 : 0;
    tiffrd_Load(doc);
    return doc;
}

int tiffdoc_Init(TiffDocument* doc) {
    return doc_InitType<TiffDocument, OBJ_DOC_TIFF, tiffdoc_Destroy>(doc);
}

int tiffdoc_SetSlots(TiffDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_TIFF;
    doc->load = load;
    doc->isDynamic = isDynamic;
    doc->applyOptions = applyOptions;
    return 0;
}

int tiffdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_DYNAMIC, 1, "dynamic", "dynamic TIFF", "Using dynamic TIFF", 0,        //
                   OPT_NOLZW, 1, "nolzw", "disable LZW support", "Disabling LZW support", 0,  //
                   0});
}

// Both flags are written on each call, so they reflect this option string alone and not an earlier
// one. They take effect at the next load.
int tiffdoc_ApplyOptions(TiffDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(tiffdoc_RegisterOptions, options);
    doc->dynamic = doc_OptionGiven(registry, "dynamic");
    doc->nolzw = doc_OptionGiven(registry, "nolzw");
    doc_FreeOptions(registry);
    return 0;
}

int tiffdoc_Destroy(TiffDocument* doc) {
    return doc_DestroyType(doc);
}

Document* tiffdoc_Create() {
    return doc_CreateType<TiffDocument, tiffdoc_Init, tiffdoc_SetSlots>();
}
