#include "documents/readers/sgi.h"

#include <algorithm>
#include <cstdint>

#include "documents/document_type.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/quantizer.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

// The image buffer is never made larger than a canvas may be.
constexpr std::uint64_t kMaxBytes = CANVAS_PIXEL_BUDGET;
constexpr int kBytesPerPixel = 4;

// Each read after a failure is skipped by the short circuit, so the later fields are filled only
// when the earlier ones were read. A missing storage byte (-1) is stored as 255, but ok is already
// false by then.
bool readHeader(Stream* stream, SgiHeader* h) {
    bool ok = strm_ReadU16BE(stream, &h->magic) == 0;
    int storage = strm_GetChar(stream);
    int bytesPerChannel = strm_GetChar(stream);
    ok = ok && storage >= 0 && bytesPerChannel >= 0;
    h->storage = std::uint8_t(storage);
    h->bytesPerChannel = std::uint8_t(bytesPerChannel);
    ok = ok && strm_ReadU16BE(stream, &h->dimension) == 0 &&
         strm_ReadU16BE(stream, &h->xsize) == 0 && strm_ReadU16BE(stream, &h->ysize) == 0 &&
         strm_ReadU16BE(stream, &h->zsize) == 0 && strm_ReadU32BE(stream, &h->minimum) == 0 &&
         strm_ReadU32BE(stream, &h->maximum) == 0;
    return ok && !strm_IsError(stream);
}

int channelsRead(const SgiHeader& h) {
    return h.zsize < SGI_MAX_CHANNELS ? h.zsize : SGI_MAX_CHANNELS;
}

// The size is worked out in 64 bits because it can pass 32: 65535 x 65535 x 4 is 17179344900.
// Zeroing matters, since pixels and channels that the file does not supply must read as level 0.
std::uint8_t* allocImage(const SgiHeader& h) {
    const std::uint64_t bytes = std::uint64_t(h.xsize) * h.ysize * kBytesPerPixel;
    if (bytes == 0 || bytes > kMaxBytes) return nullptr;
    auto* image = static_cast<std::uint8_t*>(mem_Alloc(std::size_t(bytes)));
    mem_Zero(image, std::size_t(bytes));
    return image;
}

// Rows count in file order here; makeCanvas does the flip.
std::uint8_t* pixelRow(std::uint8_t* image, const SgiHeader& h, int row) {
    return image + std::size_t(row) * h.xsize * kBytesPerPixel;
}

std::uint8_t* readVerbatim(Stream* stream, const SgiHeader& h) {
    // Rows that the file, when its end is known, is too short to hold are refused before
    // anything is made for them.
    const long left = strm_BytesLeft(stream);
    const std::int64_t rows = std::int64_t(h.xsize) * h.ysize * channelsRead(h);
    if (left >= 0 && rows > std::int64_t(left) + strm_Tell(stream) - SGI_HEADER_SIZE)
        return nullptr;
    std::uint8_t* image = allocImage(h);
    auto* bytes = static_cast<std::uint8_t*>(mem_Alloc(h.xsize));
    if (!image || !bytes) {
        mem_Free(image);
        mem_Free(bytes);
        return nullptr;
    }
    strm_Seek(stream, SGI_HEADER_SIZE, 0);
    bool more = true;
    for (int z = 0; more && z < channelsRead(h); ++z)
        for (int r = 0; more && r < h.ysize; ++r) {
            long got = strm_Read(bytes, 1, h.xsize, stream);
            if (got > 0) sgird_InterleaveRow(pixelRow(image, h, r), bytes, z, int(got));
            more = got == long(h.xsize);  // a truncated file: later rows stay as they are
        }
    mem_Free(bytes);
    return image;
}

// Whether the start offsets, taken row by row and within a row channel by channel, never
// decrease: then the rows are decoded in that order, without seeking back.
bool rowsInterleaved(const std::uint32_t* starts, int ysize, int channels) {
    std::uint32_t last = 0;
    for (int r = 0; r < ysize; ++r)
        for (int z = 0; z < channels; ++z) {
            // The tables run channel by channel: with ysize 3, row 1 of channel 2 is entry 1 + 2 x
            // 3 = 7.
            std::uint32_t start = starts[r + z * ysize];
            if (start < last) return false;
            last = start;
        }
    return true;
}

// Reads the table of row starts and the table of row lengths, then expands each row into its
// channel of the buffer. The caller frees the result with mem_Free.
std::uint8_t* readRunLength(Stream* stream, const SgiHeader& h) {
    const int ysize = h.ysize;
    const int channels = channelsRead(h);
    const std::size_t entries = std::size_t(ysize) * std::size_t(channels);
    // Room for the costliest useful encoding, a control byte for each single pixel, plus a little
    // for the end mark: 100 pixels give 210 bytes.
    const int rowBufferSize = h.xsize * 2 + 10;
    auto* starts = static_cast<std::uint32_t*>(
        mem_AllocArray(entries ? entries : 1, sizeof(std::uint32_t), kMaxBytes));
    auto* lengths = static_cast<std::uint32_t*>(
        mem_AllocArray(entries ? entries : 1, sizeof(std::uint32_t), kMaxBytes));
    auto* encoded = static_cast<std::uint8_t*>(mem_Alloc(std::size_t(rowBufferSize)));
    std::uint8_t* image = nullptr;
    // Every exit goes through here. It captures by reference, so it also sees an image allocated
    // later, and frees that only when the answer is null.
    auto finish = [&](std::uint8_t* result) {
        mem_Free(starts);
        mem_Free(lengths);
        mem_Free(encoded);
        if (!result) mem_Free(image);
        return result;
    };
    if (!starts || !lengths || !encoded) return finish(nullptr);

    // Each table holds ysize x zsize entries; only those of the channels read are kept.
    const std::int64_t tableBytes = std::int64_t(ysize) * h.zsize * 4;
    const std::int64_t keptBytes = std::int64_t(entries) * 4;
    // The second seek uses the full table size, not the kept part: with ysize 10 and zsize 6 the
    // lengths begin 240 bytes after the starts.
    if (strm_Seek(stream, SGI_HEADER_SIZE, 0) != 0 ||
        sgird_ReadTable(stream, starts, keptBytes) != 0 ||
        strm_Seek(stream, long(SGI_HEADER_SIZE + tableBytes), 0) != 0 ||
        sgird_ReadTable(stream, lengths, keptBytes) != 0 || strm_IsError(stream))
        return finish(nullptr);
    image = allocImage(h);
    if (!image) return finish(nullptr);

    // The data follows the tables (also the entries of channels not read).
    std::int64_t position = SGI_HEADER_SIZE + 2 * tableBytes;
    strm_Seek(stream, long(position), 0);
    // position follows the stream, so rows stored back to back are read without a seek.
    auto decode = [&](int r, int z) {
        const std::size_t i = std::size_t(r) + std::size_t(z) * std::size_t(ysize);
        if (starts[i] != position) {
            strm_Seek(stream, long(starts[i]), 0);
            position = starts[i];
        }
        // Must come before the read, which would otherwise run past the encoded buffer. One such
        // row gives up the whole image.
        if (lengths[i] > std::uint32_t(rowBufferSize)) return false;
        long got = strm_Read(encoded, 1, lengths[i], stream);
        position += lengths[i];
        sgird_ExpandRow(pixelRow(image, h, r), encoded, got > 0 ? int(got) : 0, z, h.xsize);
        return true;
    };
    // Both orders fill the same pixels, because each row and channel has its own bytes; only the
    // seeking differs.
    if (rowsInterleaved(starts, ysize, channels)) {
        for (int r = 0; r < ysize; ++r)
            for (int z = 0; z < channels; ++z)
                if (!decode(r, z)) return finish(nullptr);
    } else {
        for (int z = 0; z < channels; ++z)
            for (int r = 0; r < ysize; ++r)
                if (!decode(r, z)) return finish(nullptr);
    }
    return finish(image);
}

// Colours get table entries of their own while there is room, then the nearest entry.
class ColorIndexer {
  public:
    explicit ColorIndexer(ColorTable* table) : table_(table) {}

    // Runs of equal pixels answer from the last lookup without searching the table. last_ stays -1
    // until the first lookup, so the zeroed rgb_ is not mistaken for a known black.
    int indexOf(const std::int32_t* rgb) {
        if (last_ >= 0 && rgb[0] == rgb_[0] && rgb[1] == rgb_[1] && rgb[2] == rgb_[2]) return last_;
        rgb_[0] = rgb[0];
        rgb_[1] = rgb[1];
        rgb_[2] = rgb[2];
        int index = clr_FindOrAddColor(table_, rgb);
        if (index < 0) index = clr_FindNearestColor(table_, rgb);
        last_ = index < 0 ? 0 : index;
        return last_;
    }

  private:
    ColorTable* table_;
    std::int32_t rgb_[3] = {};
    int last_ = -1;
};

// The colour (channels 0 to 2) of a pixel of the image buffer, packed as 0xRRGGBB.
std::uint32_t packedColourOf(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 16 | std::uint32_t(p[2]) << 8 | p[1];
}

// Whether a colour image holds more distinct colours than an 8-bit palette has entries; the
// count stops at the first colour past them.
bool moreThan256Colours(const SgiHeader& h, const std::uint8_t* image) {
    std::uint32_t seen[256];  // sorted
    int count = 0;
    const std::size_t pixels = std::size_t(h.xsize) * h.ysize;
    std::uint32_t last = 0xFFFFFFFF;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t c = packedColourOf(image + i * kBytesPerPixel);
        if (c == last) continue;
        last = c;
        std::uint32_t* at = std::lower_bound(seen, seen + count, c);
        if (at != seen + count && *at == c) continue;
        if (count == 256) return true;
        std::copy_backward(at, seen + count, seen + count + 1);
        *at = c;
        ++count;
    }
    return false;
}

// The true colours of a colour image in a 32-bit canvas (the quantizer gives it its indexed
// form once the image buffer is freed); null when it cannot be made.
Canvas* makeTrueColourCanvas(const SgiHeader& h, const std::uint8_t* image) {
    Canvas* canvas = canvas_Create(h.xsize, h.ysize, 32);
    if (!canvas) return nullptr;
    for (int r = 0; r < h.ysize; ++r) {
        const std::uint8_t* p = image + std::size_t(r) * h.xsize * kBytesPerPixel;
        const int y = h.ysize - 1 - r;
        for (int x = 0; x < h.xsize; ++x, p += kBytesPerPixel) {
            const std::int32_t rgb[3] = {p[3], p[2], p[1]};
            canvas_SetPixel32(canvas, x, y, rgb, 0);
        }
    }
    return canvas;
}

// A colour image of more than 256 colours goes to a 32-bit canvas with its true colours; any
// other image, or one for which that canvas cannot be made, to an 8-bit canvas whose palette
// holds the first 256 colours (later ones take the nearest of them).
Canvas* makeCanvas(const SgiHeader& h, const std::uint8_t* image) {
    const bool colour = h.zsize >= 3;
    if (colour && moreThan256Colours(h, image)) {
        if (Canvas* canvas = makeTrueColourCanvas(h, image)) return canvas;
    }
    Canvas* canvas = canvas_Create(h.xsize, h.ysize, 8);
    Palette* palette = canvas ? clr_CreatePalette() : nullptr;
    ColorTable* table = palette ? clr_CreateTable(256) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);
        canvas_Release(canvas);
        return nullptr;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);

    if (!colour)
        for (int i = 0; i < 256; ++i) {
            const std::int32_t grey[3] = {i, i, i};
            clr_SetColor(table, grey, i);
        }
    ColorIndexer indexer(table);
    for (int r = 0; r < h.ysize; ++r) {
        const std::uint8_t* p = image + std::size_t(r) * h.xsize * kBytesPerPixel;
        const int y = h.ysize - 1 - r;
        for (int x = 0; x < h.xsize; ++x, p += kBytesPerPixel) {
            std::uint32_t value = p[3];
            if (colour) {
                const std::int32_t rgb[3] = {p[3], p[2], p[1]};
                value = std::uint32_t(indexer.indexOf(rgb));
            }
            canvas_SetPixel(canvas, x, y, value);
        }
    }
    return canvas;
}

int load(Document* document) {
    auto* doc = static_cast<SgiDocument*>(document);
    if (!doc) return -1;
    int result = sgird_Load(doc, doc_GetStream(doc));
    // A result of 0 does not prove that an image was decoded: sgird_Load also answers 0 when
    // LoadIRIS gave null.
    if (result == 0) doc_HandOverCanvas(doc, &doc->image);
    doc_CloseStream(doc);
    return result;
}

}  // namespace

// Entries read before a failure stay in the table, so the caller must discard it on -1.
int sgird_ReadTable(Stream* stream, std::uint32_t* table, std::int64_t bytes) {
    if (!table) return -1;
    for (std::int64_t i = 0; i < bytes / 4; ++i)
        if (strm_ReadU32BE(stream, &table[i]) != 0) return -1;
    return 0;
}

// Channel c goes to byte 3 - c of each pixel: two bytes of channel 0 land at offsets 3 and 7. The
// count must not exceed the row's width, which is not checked here.
void sgird_InterleaveRow(std::uint8_t* pixelRow, const std::uint8_t* bytes, int channel,
                         int count) {
    if (!pixelRow || !bytes || channel < 0 || channel >= SGI_MAX_CHANNELS) return;
    std::uint8_t* out = pixelRow + (3 - channel);
    for (int i = 0; i < count; ++i)
        out[std::size_t(i) * kBytesPerPixel] = bytes[i];
}

// The low seven bits of a control byte give a count, and the high bit tells literal bytes from one
// repeated value. The bytes 0x83 10 20 30, 0x02 40, 0 give the pixels 10 20 30 40 40.
void sgird_ExpandRow(std::uint8_t* pixelRow, const std::uint8_t* encoded, int length, int channel,
                     int count) {
    if (!pixelRow || !encoded || channel < 0 || channel >= SGI_MAX_CHANNELS) return;
    std::uint8_t* out = pixelRow + (3 - channel);
    int in = 0;
    int x = 0;
    // Rows whose runs pass `count` pixels are cut there; rows that end without their zero
    // count byte end with their bytes.
    while (in < length) {
        const int control = encoded[in++];
        const int n = control & 0x7F;
        if (n == 0) return;
        if (control & 0x80) {
            // Literals past the row's end are still consumed, so that the next control byte is
            // found in its place.
            for (int k = 0; k < n && in < length; ++k, ++in, ++x)
                if (x < count) out[std::size_t(x) * kBytesPerPixel] = encoded[in];
        } else {
            if (in >= length) return;
            const std::uint8_t value = encoded[in++];
            for (int k = 0; k < n && x < count; ++k, ++x)
                out[std::size_t(x) * kBytesPerPixel] = value;
        }
    }
}

// Only one byte per channel is read, and any storage value other than run-length is taken as
// verbatim.
std::uint8_t* sgird_ReadChannels(Stream* stream, const SgiHeader* header) {
    if (!header || header->bytesPerChannel != 1) return nullptr;
    return header->storage == SGI_STORAGE_RLE ? readRunLength(stream, *header)
                                              : readVerbatim(stream, *header);
}

Canvas* LoadIRIS(Stream* stream) {
    SgiHeader h;
    if (!readHeader(stream, &h) || h.magic != SGI_MAGIC) return nullptr;
    std::uint8_t* image = sgird_ReadChannels(stream, &h);
    if (!image) return nullptr;
    // A stream in error here means a truncated file: the image stands as far as it was read.
    Canvas* canvas = makeCanvas(h, image);
    mem_Free(image);
    if (canvas_GetDepth(canvas) == 32) clr_QuantizeCanvas(canvas);
    return canvas;
}

int sgird_Load(SgiDocument* doc, Stream* stream) {
    if (!doc) return 0;
    // A canvas held by a layer belongs to the picture, so only one that was never handed over is
    // released before the pointer is replaced.
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc->image = LoadIRIS(stream);
    return 0;
}

int sgidoc_Init(SgiDocument* doc) {
    return doc_InitType<SgiDocument, OBJ_DOC_SGI, sgidoc_Destroy>(doc);
}

int sgidoc_SetSlots(SgiDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_SGIRGB;
    doc->load = load;
    return 0;
}

int sgidoc_Destroy(SgiDocument* doc) {
    return doc_DestroyType(doc, doc_ReleaseOwnCanvas<SgiDocument, &SgiDocument::image>);
}

Document* sgidoc_Create() {
    return doc_CreateType<SgiDocument, sgidoc_Init, sgidoc_SetSlots>();
}
