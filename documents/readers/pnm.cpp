#include "documents/readers/pnm.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "documents/document_type.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/quantizer.h"
#include "kernel/services/stream.h"

namespace {

constexpr int kMagicCapacity = 100;
// Samples are one byte below this maxval and two bytes (most significant first) from it on,
// so no sample exceeds 65535.
constexpr int kTwoByteMaxval = 256;
constexpr int kLargestSample = 65535;

// Reads samples until the data ends; from then on every sample is missing (-1) without
// asking the stream again, so the caller can fill the rest of the canvas at once.
class SampleReader {
  public:
    SampleReader(Stream* stream, int bytesPerSample)
        : stream_(stream), bytesPerSample_(bytesPerSample) {}

    int next() {
        if (ended_) return -1;
        int value = strm_GetChar(stream_);
        if (value >= 0 && bytesPerSample_ == 2) {
            int low = strm_GetChar(stream_);
            value = low < 0 ? -1 : (value << 8) | low;
        }
        if (value < 0) ended_ = true;
        return value;
    }

    bool ended() const { return ended_; }

  private:
    Stream* stream_;
    int bytesPerSample_;
    bool ended_ = false;
};

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

enum class Field { Read, Ended, Bad };

// Reads one header number. Blanks and comments ('#' to the end of its line) may come before
// it, and a comment may follow a number directly, as netpbm's tools allow. The last number of
// the header is ended by a single blank, after which the samples begin: no comment may follow
// it. Ended: the data ended before a number began; Bad: anything else that is not a number in
// the int range.
Field readNumber(Stream* stream, int* value, bool last) {
    int c = strm_GetChar(stream);
    for (;;) {
        if (c == '#') {
            do {
                c = strm_GetChar(stream);
            } while (c != -1 && c != '\n' && c != '\r');
        } else if (isBlank(c)) {
            c = strm_GetChar(stream);
        } else {
            break;
        }
    }
    if (c == -1) return Field::Ended;
    if (!isDigit(c)) return Field::Bad;
    std::int64_t v = 0;
    for (; isDigit(c); c = strm_GetChar(stream)) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return Field::Bad;
    }
    if (c == '#' && !last)
        strm_UngetChar(c, stream);  // the next number skips the comment
    else if (c != -1 && !isBlank(c))
        return Field::Bad;
    *value = static_cast<int>(v);
    return Field::Read;
}

// Once the data has ended every later row reads the same: the first row read wholly from
// missing data is copied to the rest.
void copyRow(Canvas* canvas, int from, int to) {
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::size_t stride = std::size_t(canvas_GetStride(canvas));
    std::memcpy(bits + std::size_t(to) * stride, bits + std::size_t(from) * stride, stride);
}

void readBitmap(Canvas* canvas, Stream* stream) {
    const int width = canvas_GetWidth(canvas);
    const int height = canvas_GetHeight(canvas);
    const int bytesPerRow = (width + 7) / 8;
    SampleReader reader(stream, 1);
    int missingRow = -1;
    for (int y = 0; y < height; ++y) {
        if (missingRow >= 0) {
            copyRow(canvas, missingRow, y);
            continue;
        }
        const bool allMissing = reader.ended();
        for (int i = 0; i < bytesPerRow; ++i) {
            // A missing byte (-1) has every bit set.
            int byte = reader.next();
            for (int bit = 0; bit < 8; ++bit)
                canvas_SetPixel(canvas, 8 * i + bit, y, (byte >> (7 - bit)) & 1);
        }
        if (allMissing) missingRow = y;
    }
}

// The table index of a colour: the first 256 distinct colours get entries of their own; a
// later one answers -1, and `nearest` gives it the nearest entry.
class ColorIndexer {
  public:
    explicit ColorIndexer(ColorTable* table) : table_(table) {}

    int indexOf(const std::int32_t* rgb) {
        if (last_ >= 0 && rgb[0] == rgb_[0] && rgb[1] == rgb_[1] && rgb[2] == rgb_[2]) return last_;
        int index = clr_FindColor(table_, rgb);
        if (index < 0) index = clr_AddColor(table_, rgb);
        if (index < 0) return -1;
        remember(rgb, index);
        return index;
    }

    int nearest(const std::int32_t* rgb) {
        int index = clr_FindNearestColor(table_, rgb);
        remember(rgb, index < 0 ? 0 : index);
        return last_;
    }

  private:
    void remember(const std::int32_t* rgb, int index) {
        rgb_[0] = rgb[0];
        rgb_[1] = rgb[1];
        rgb_[2] = rgb[2];
        last_ = index;
    }

    ColorTable* table_;
    std::int32_t rgb_[3] = {};
    int last_ = -1;
};

// A 32-bit canvas holding the colours of an 8-bit one (through its table); null when it cannot
// be made.
Canvas* trueColourCopy(const Canvas* indexed, const ColorTable* table) {
    const int width = canvas_GetWidth(indexed);
    const int height = canvas_GetHeight(indexed);
    Canvas* canvas = canvas_Create(width, height, 32);
    if (!canvas) return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::int32_t rgb[3];
            clr_GetColor(table, canvas_GetPixel(indexed, x, y), rgb);
            canvas_SetPixel32(canvas, x, y, rgb, 0);
        }
    return canvas;
}

// P5 and P6: every sample becomes the level v x 255 / maxval; a sample above maxval or
// missing becomes level 0. At the 257th distinct colour the picture moves to a 32-bit canvas
// (it replaces *slot) with the colours read so far, keeps its true colours there and gets its
// indexed form from the quantizer; when that canvas cannot be made, later colours take the
// nearest of the first 256.
void readIndexed(Canvas** slot, Stream* stream, bool colour, int maxval, ColorTable* table,
                 const std::vector<std::uint8_t>& levels) {
    Canvas* canvas = *slot;
    const int width = canvas_GetWidth(canvas);
    const int height = canvas_GetHeight(canvas);
    SampleReader reader(stream, maxval >= kTwoByteMaxval ? 2 : 1);
    ColorIndexer indexer(table);
    auto level = [&](int v) { return v >= 0 && v <= maxval ? levels[std::size_t(v)] : 0; };
    bool trueColour = false;
    bool triedTrueColour = false;
    int missingRow = -1;
    for (int y = 0; y < height; ++y) {
        if (missingRow >= 0) {
            copyRow(canvas, missingRow, y);
            continue;
        }
        const bool allMissing = reader.ended();
        for (int x = 0; x < width; ++x) {
            std::int32_t rgb[3];
            rgb[0] = level(reader.next());
            rgb[1] = colour ? level(reader.next()) : rgb[0];
            rgb[2] = colour ? level(reader.next()) : rgb[0];
            if (trueColour) {
                canvas_SetPixel32(canvas, x, y, rgb, 0);
                continue;
            }
            int index = indexer.indexOf(rgb);
            if (index < 0 && !triedTrueColour) {
                triedTrueColour = true;
                if (Canvas* wide = trueColourCopy(canvas, table)) {
                    canvas_Release(canvas);
                    *slot = canvas = wide;
                    trueColour = true;
                    canvas_SetPixel32(canvas, x, y, rgb, 0);
                    continue;
                }
            }
            if (index < 0) index = indexer.nearest(rgb);
            canvas_SetPixel(canvas, x, y, std::uint32_t(index));
        }
        if (allMissing) missingRow = y;
    }
    if (trueColour) clr_QuantizeCanvas(canvas);
}

// Makes the palette with its 256-entry table and reads the samples; when memory runs out no
// sample is read and the canvas stays as it was made.
void readGreyOrColour(Canvas** slot, Stream* stream, bool colour, int maxval) {
    Palette* palette = clr_CreatePalette();
    ColorTable* table = clr_CreateTable(256);
    if (!palette || !table) {
        clr_DestroyTable(table);
        clr_ReleasePalette(palette);
        return;
    }
    palette->table = table;
    canvas_AttachPalette(*slot, palette);

    std::vector<std::uint8_t> levels;
    const int lookupSize = (maxval < kLargestSample ? maxval : kLargestSample) + 1;
    try {
        levels.resize(std::size_t(lookupSize));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int v = 0; v < lookupSize; ++v)
        levels[std::size_t(v)] = std::uint8_t(std::int64_t(v) * 255 / maxval);
    readIndexed(slot, stream, colour, maxval, table, levels);
}

}  // namespace

int pnmrd_Load(Document* document) {
    auto* doc = static_cast<PnmDocument*>(document);
    if (!doc) return -1;
    Stream* stream = doc_GetStream(doc);

    char magic[kMagicCapacity] = {};
    bool known = false;
    if (strm_ReadToken(stream, magic, kMagicCapacity, 1) == 0)
        known = !std::strcmp(magic, "P4") || !std::strcmp(magic, "P5") || !std::strcmp(magic, "P6");

    if (known) {
        const bool bitmap = magic[1] == '4';
        int width = 0, height = 0, maxval = 1;
        Field field = readNumber(stream, &width, false);
        if (field == Field::Ended) return 0;  // the data ended in the comments
        if (field == Field::Bad || readNumber(stream, &height, bitmap) != Field::Read ||
            (!bitmap && readNumber(stream, &maxval, true) != Field::Read) || width < 1 ||
            height < 1 || maxval < 1)
            return -1;

        // Samples that the file, when its end is known, is too short to hold are refused before
        // anything is made for them.
        const std::int64_t sampleBytes = !bitmap && maxval >= kTwoByteMaxval ? 2 : 1;
        const std::int64_t rowBytes =
            bitmap ? (std::int64_t(width) + 7) / 8
                   : std::int64_t(width) * (magic[1] == '6' ? 3 : 1) * sampleBytes;
        const long left = strm_BytesLeft(stream);
        if (left >= 0 && rowBytes * height > left) return -1;
        doc->image = canvas_Create(width, height, bitmap ? 1 : 8);
        if (!doc->image) return -1;
        if (bitmap)
            readBitmap(doc->image, stream);
        else
            readGreyOrColour(&doc->image, stream, magic[1] == '6', maxval);
    }

    doc_HandOverCanvas(doc, &doc->image);
    doc_CloseStream(doc);
    return 0;
}

int pnmdoc_Init(PnmDocument* doc) {
    return doc_InitType<PnmDocument, OBJ_DOC_PNM, pnmdoc_Destroy>(doc);
}

int pnmdoc_SetSlots(PnmDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_PPM;
    doc->load = pnmrd_Load;
    return 0;
}

int pnmdoc_Destroy(PnmDocument* doc) {
    return doc_DestroyType(doc, doc_ReleaseOwnCanvas<PnmDocument, &PnmDocument::image>);
}

Document* pnmdoc_Create() {
    return doc_CreateType<PnmDocument, pnmdoc_Init, pnmdoc_SetSlots>();
}
