#include "documents/readers/pnm.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/services/str.h"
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

// Skips comment lines and answers the first other line; null when the data ends first.
char* readSizeLine(Stream* stream) {
    for (;;) {
        char* line = strm_ReadLine(stream);
        if (!line || line[0] != '#') return line;
        str_Free(line);
    }
}

// Reads one decimal number after optional white space, as "%d" would, but refuses a value
// outside the int range instead of wrapping it (a header "9 211111111111" is not 9 x 657713607).
bool parseInt(const char*& p, int* value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    p = end;
    return true;
}

bool parseSize(const char* line, int* width, int* height) {
    return line && parseInt(line, width) && parseInt(line, height) && *width >= 1 && *height >= 1;
}

bool parseMaxval(const char* line, int* maxval) {
    return line && parseInt(line, maxval) && *maxval >= 1;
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

// The table index of a colour: the first 256 distinct colours get entries of their own,
// later ones the nearest entry.
class ColorIndexer {
  public:
    explicit ColorIndexer(ColorTable* table) : table_(table) {}

    int indexOf(int red, int green, int blue) {
        if (last_ >= 0 && red == rgb_[0] && green == rgb_[1] && blue == rgb_[2]) return last_;
        rgb_[0] = red;
        rgb_[1] = green;
        rgb_[2] = blue;
        int index = clr_FindColor(table_, rgb_);
        if (index < 0) index = clr_AddColor(table_, rgb_);
        if (index < 0) index = clr_FindNearestColor(table_, rgb_);
        last_ = index < 0 ? 0 : index;
        return last_;
    }

  private:
    ColorTable* table_;
    std::int32_t rgb_[3] = {};
    int last_ = -1;
};

// P5 and P6: every sample becomes the level v x 255 / maxval; a sample above maxval or
// missing becomes level 0.
void readIndexed(Canvas* canvas, Stream* stream, bool colour, int maxval, ColorTable* table,
                 const std::vector<std::uint8_t>& levels) {
    const int width = canvas_GetWidth(canvas);
    const int height = canvas_GetHeight(canvas);
    SampleReader reader(stream, maxval >= kTwoByteMaxval ? 2 : 1);
    ColorIndexer indexer(table);
    auto level = [&](int v) { return v >= 0 && v <= maxval ? levels[std::size_t(v)] : 0; };
    int missingRow = -1;
    for (int y = 0; y < height; ++y) {
        if (missingRow >= 0) {
            copyRow(canvas, missingRow, y);
            continue;
        }
        const bool allMissing = reader.ended();
        for (int x = 0; x < width; ++x) {
            int red = level(reader.next());
            int green = colour ? level(reader.next()) : red;
            int blue = colour ? level(reader.next()) : red;
            canvas_SetPixel(canvas, x, y, std::uint32_t(indexer.indexOf(red, green, blue)));
        }
        if (allMissing) missingRow = y;
    }
}

// Makes the palette with its 256-entry table and reads the samples; when memory runs out no
// sample is read and the canvas stays as it was made.
void readGreyOrColour(Canvas* canvas, Stream* stream, bool colour, int maxval) {
    Palette* palette = clr_CreatePalette();
    ColorTable* table = clr_CreateTable(256);
    if (!palette || !table) {
        clr_DestroyTable(table);
        clr_ReleasePalette(palette);
        return;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);

    std::vector<std::uint8_t> levels;
    const int lookupSize = (maxval < kLargestSample ? maxval : kLargestSample) + 1;
    try {
        levels.resize(std::size_t(lookupSize));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int v = 0; v < lookupSize; ++v)
        levels[std::size_t(v)] = std::uint8_t(std::int64_t(v) * 255 / maxval);
    readIndexed(canvas, stream, colour, maxval, table, levels);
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
        char* sizeLine = readSizeLine(stream);
        if (!sizeLine) return 0;  // the data ended in the comments
        int width = 0, height = 0, maxval = 1;
        bool sizeRead = parseSize(sizeLine, &width, &height);
        str_Free(sizeLine);
        if (!sizeRead) return -1;
        if (!bitmap) {
            char* maxvalLine = strm_ReadLine(stream);
            bool maxvalRead = parseMaxval(maxvalLine, &maxval);
            str_Free(maxvalLine);
            if (!maxvalRead) return -1;
        }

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
            readGreyOrColour(doc->image, stream, magic[1] == '6', maxval);
    }

    doc_HandOverCanvas(doc, &doc->image);
    doc_CloseStream(doc);
    return 0;
}

int pnmdoc_Init(PnmDocument* doc) {
    if (!doc) return -1;
    *doc = PnmDocument{};
    doc->kind = OBJ_DOC_PNM;
    doc->destroy = obj_DestroyThunk<PnmDocument, &pnmdoc_Destroy>;
    return 0;
}

int pnmdoc_SetSlots(PnmDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_PPM;
    doc->load = pnmrd_Load;
    return 0;
}

int pnmdoc_Destroy(PnmDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* pnmdoc_Create() {
    PnmDocument* doc = new (std::nothrow) PnmDocument;
    if (!doc) return nullptr;
    pnmdoc_Init(doc);
    pnmdoc_SetSlots(doc);
    return doc;
}
