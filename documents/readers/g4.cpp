/*
 * Turns Group 4 coded files into black-on-white canvases, either as one image or as a grid of
 * square tiles. For one image, the header gives the size, a canvas is made, and the rows are
 * decoded at once or, in dynamic mode, by callbacks that the canvas makes later as begin, fetch
 * and end. For tiles, the header reader fills tables of offsets and types, and the loader decodes
 * each tile into its place on one large canvas. Both forms share G4Document, whose image field
 * holds the canvas until it is handed to a picture. Options have to be applied before loading,
 * because the load reads the fields they set.
 */
#include "documents/readers/g4.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "documents/document_type.h"
#include "documents/readers/ber.h"
#include "documents/readers/g4_decode.h"
#include "documents/readers/g4_headers.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/palette.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

// "t" has no number of its own; any non-zero id registers it.
constexpr int kUnnumbered = 1;

int load(Document* doc) {
    return g4rd_Load(static_cast<G4Document*>(doc), 0);
}

// Refused by g4rd_Load with -1 unless the incrend option was set first.
int loadIncremental(Document* doc) {
    return g4rd_Load(static_cast<G4Document*>(doc), 1);
}

int loadTiled(Document* doc);

// A 1-bit canvas, black on white, with a bilevel palette (white first) and the resolution.
Canvas* bilevelCanvas(int width, int height, int banded, int resolution) {
    // A banded canvas gets its rows from the callbacks g4rd_Load installs; the other kind is
    // filled directly through its bits.
    Canvas* canvas =
        banded ? canvas_CreateBanded(width, height, 1) : canvas_CreateMono(width, height);
    Palette* palette = clr_CreateBilevelPalette(1);
    // Either of the two can fail alone, so both are given back here and one of them may be null.
    if (!canvas || !palette) {
        canvas_Release(canvas);
        clr_ReleasePalette(palette);  // no reference yet: this frees it
        return nullptr;
    }
    canvas_SetPolarity(canvas, CANVAS_POL_BLACK);
    canvas_AttachPalette(canvas, palette);
    canvas_SetResolution(canvas, resolution);
    return canvas;
}

// The answer can change during a load: g4rd_Load sets the field itself when it falls back to row
// callbacks.
int isDynamic(Document* doc) {
    return static_cast<G4Document*>(doc)->dynamic;
}

// Only stores the pair. g4rd_Decode passes it on when incrend is set, so the context must stay
// valid until that load is over.
int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* g4 = static_cast<G4Document*>(doc);
    g4->progress = callback;
    g4->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return g4doc_ApplyOptions(static_cast<G4Document*>(doc), options);
}

int applyTiledOptions(Document* doc, const char* options) {
    return tg4doc_ApplyOptions(static_cast<G4Document*>(doc), options);
}

struct HeaderChoice {
    const char* name;
    int type;
};

// The numbers are the cases of the switch in tg4rd_ReadHeader, and the words must match those
// registered in tg4doc_RegisterOptions. "gtx" and "imc" share a number.
constexpr HeaderChoice kHeaderChoices[] = {
    {"g4", 0}, {"cals", 1}, {"gtx", 2}, {"imc", 2}, {"c4", 4}, {"litton", 5},
};

}  // namespace

int g4doc_Init(G4Document* doc) {
    return doc_InitType<G4Document, OBJ_DOC_G4, g4doc_Destroy>(doc);
}

int g4doc_SetSlots(G4Document* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_G4;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->isDynamic = isDynamic;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    return 0;
}

// Used in place of g4doc_SetSlots, after the same g4doc_Init. The progress, dynamic and
// incremental slots are left as the initialisation made them.
int tg4doc_SetSlots(G4Document* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_TG4;
    doc->load = loadTiled;
    doc->applyOptions = applyTiledOptions;
    return 0;
}

// The argument list is read by position: a 0 closes the values of each option, and one more 0
// closes the list. "dynamic" takes no value, so its 0 follows its texts directly.
int g4doc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   OPT_DYNAMIC, 1, "dynamic", "dynamic G4", "Using dynamic G4", 0,                //
                   0});
}

// Both fields are assigned on every call, whatever the string holds, and the registry is needed
// only until they are.
int g4doc_ApplyOptions(G4Document* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(g4doc_RegisterOptions, options);
    doc->incrend = doc_IncrendResult(registry);
    doc->dynamic = doc_OptionGiven(registry, "dynamic");
    doc_FreeOptions(registry);
    return 0;
}

int tg4doc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(registry, {kUnnumbered, 1, "t", "header type", "Header type: %s",  //
                                   OPTVAL_CHOICE, "header", "g4", "cals", "gtx", "imc", "c4",
                                   "litton", OPTVAL_CHOICE_END,
                                   0,  //
                                   0});
}

int tg4doc_ApplyOptions(G4Document* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(tg4doc_RegisterOptions, options);
    const char* choice = doc_OptionChoice(registry, "t");
    // Set first, so that a missing or unknown word leaves -1, which tg4rd_ReadHeader treats as
    // kind 0 before it looks at the file.
    doc->headerType = -1;
    for (const HeaderChoice& c : kHeaderChoices)
        if (str_Compare(choice, c.name) == 0) doc->headerType = c.type;
    doc_FreeOptions(registry);
    return 0;
}

int g4doc_Destroy(G4Document* doc) {
    return doc_DestroyType(doc, [](G4Document* own) {
        // A decoder is still here when a pass over the rows began and g4rd_EndRows was not
        // reached.
        g4dec_Destroy(own->decoder);
        own->decoder = nullptr;
        mem_Free(own->file);
        own->file = nullptr;
        doc_ReleaseCanvas(own, &own->image);
    });
}

Document* g4doc_Create() {
    return doc_CreateType<G4Document, g4doc_Init, g4doc_SetSlots>();
}

Document* tg4doc_Create() {
    return doc_CreateType<G4Document, g4doc_Init, tg4doc_SetSlots>();
}

// Makes the canvas as well as reading the header, and overwrites doc->image without releasing it,
// so callers come here only with that field null. On success the stream stands at the coded data,
// which g4rd_Decode and g4rd_Load rely on.
int g4rd_ReadHeader(Stream* stream, G4Document* doc, int dynamic) {
    if (!stream || !doc) return -1;
    doc->headerKind = g4hdr_Probe(stream, doc);
    // Stays -1 for a header that gives no resolution.
    doc->resolution = -1;
    int read = -1;
    switch (doc->headerKind) {
        case G4_HEADER_TEXT:
            read = g4hdr_ReadText(stream, doc);
            break;
        case G4_HEADER_CALS:
            // The raster type is not asked for here; tg4rd_ReadHeader does ask, and refuses type
            // 1.
            read = g4hdr_ReadCals(stream, doc, nullptr);
            break;
        case G4_HEADER_GTX:
            read = g4hdr_ReadGtx(stream, doc);
            break;
        default:
            break;
    }
    if (read != 0) return -1;
    doc->image = bilevelCanvas(doc->width, doc->height, dynamic, doc->resolution);
    return doc->image ? 0 : -1;
}

// An image already present means an incremental load has read the header, and the stream still
// stands at the data, so decoding goes straight on. The decoder's answer is not used: 0 means that
// there is a canvas, not that every row was decoded.
int g4rd_Decode(Stream* stream, G4Document* doc, int headerOnly) {
    if (!stream || !doc) return -1;
    if (!doc->image && g4rd_ReadHeader(stream, doc, 0) != 0) return -1;
    if (headerOnly) return 0;
    Canvas* canvas = doc->image;
    const int width = canvas_GetWidth(canvas);
    const int height = canvas_GetHeight(canvas);
    const int stride = canvas_GetStride(canvas);
    // The incremental way decodes from the stream as it goes and reports progress; the other reads
    // the rest of the file into one block first and reports nothing.
    if (doc->incrend) {
        ProgressCallback callback = doc->progress;
        g4dec_DecodeImage(stream, canvas_GetBits(canvas), width, height, stride, stride, nullptr, 0,
                          0, doc->bitOrder, callback, doc->progressContext, canvas);
        return 0;
    }
    std::uint32_t size = 0;
    std::uint8_t* block = g4dec_ReadRest(stream, &size);
    if (block)
        g4dec_DecodeImage(nullptr, canvas_GetBits(canvas), width, height, stride, stride, block,
                          size, 0, doc->bitOrder, nullptr, nullptr, canvas);
    mem_Free(block);
    return 0;
}

// An incremental load reads only the header and puts the still empty canvas into a picture; a
// second, plain load then fills that same canvas. A plain load alone does both at once. When
// dynamic is set, or the first attempt fails, the canvas is banded and its rows are decoded on
// request.
int g4rd_Load(G4Document* doc, int incremental) {
    if (!doc) return -1;
    if (incremental && !doc->incrend) return -1;
    Stream* stream = doc_GetStream(doc);
    if (!doc->dynamic) {
        const bool hadCanvas = doc->image != nullptr;
        if (g4rd_Decode(stream, doc, incremental) == 0) {
            if (!hadCanvas && doc_HandOverCanvas(doc, &doc->image) != 0) return -1;
            // An incremental load keeps its canvas, so the next load fills it.
            if (hadCanvas && !incremental) doc->image = nullptr;
            if (!hadCanvas && incremental) {
                // The picture count used as an index names the last picture, the one the hand-over
                // added; layers count from 0. The field now points at the picture's own canvas,
                // which the next load will find.
                Picture* picture = doc_GetPicture(doc, doc_GetPictureCount(doc));
                doc->image = static_cast<Canvas*>(doc_GetLayer(picture, 0));
            }
            return 0;
        }
        // g4rd_Decode fails over the header or the canvas, not over damaged data. The retry
        // therefore starts again from the first byte, this time with a banded canvas.
        strm_Rewind(stream);
        doc->dynamic = 1;
        // A canvas from an earlier load, or one a picture already holds, is not released here. The
        // field is cleared in each case because g4rd_ReadHeader will set it anew.
        if (!hadCanvas && !doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
        doc->image = nullptr;
    }
    if (g4rd_ReadHeader(stream, doc, 1) != 0) return -1;
    // Kept because g4rd_BeginRows seeks back to this place for each pass over the rows.
    doc->dataOffset = strm_Tell(stream);
    Canvas* canvas = doc->image;
    // The canvas keeps a plain pointer to the document as its row context, so the document and its
    // open stream must last as long as rows are asked for.
    canvas_SetFetchRow(canvas, g4rd_FetchRow, doc);
    canvas_SetBeginRows(canvas, g4rd_BeginRows);
    canvas_SetEndRows(canvas, g4rd_EndRows);
    if (doc_HandOverCanvas(doc, &doc->image) != 0) {
        canvas_Release(doc->image);
        doc->image = nullptr;
        return -1;
    }
    return 0;
}

// Group 4 codes each row against the one above it, so a pass has to start at the first row with a
// new decoder. If the seek, the read or the decoder fails, no decoder is left, and g4rd_FetchRow
// answers with white rows instead of an error.
int g4rd_BeginRows(Canvas* canvas, void* rowContext, int) {
    auto* doc = static_cast<G4Document*>(rowContext);
    if (!doc || !canvas) return 0;
    g4dec_Destroy(doc->decoder);
    doc->decoder = nullptr;
    Stream* stream = doc_GetStream(doc);
    if (stream && strm_Seek(stream, doc->dataOffset, SEEK_SET) == 0) {
        std::uint32_t size = 0;
        std::uint8_t* block = g4dec_ReadRest(stream, &size);
        if (block) {
            doc->decoder =
                g4dec_Create(nullptr, block, size, canvas_GetWidth(canvas),
                             canvas_GetHeight(canvas), canvas_GetStride(canvas), doc->bitOrder);
            // Once created, the decoder owns the block; only a failed creation leaves it to be
            // freed here.
            if (!doc->decoder) mem_Free(block);
        }
    }
    return 0;  // rows are decoded into the canvas's row buffer
}

int g4rd_FetchRow(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y, int) {
    auto* doc = static_cast<G4Document*>(rowContext);
    if (!doc || !canvas || !rowPointer || !*rowPointer) return -1;
    // Zero bytes are white because bilevelCanvas gives the canvas a polarity in which a set bit is
    // black.
    if (!doc->decoder) {
        // Nothing to decode from: the row is white.
        mem_Zero(*rowPointer, static_cast<std::size_t>(canvas_GetStride(canvas)));
        return 0;
    }
    return g4dec_ProduceRow(doc->decoder, canvas, y, *rowPointer, 0);
}

// Dropping the decoder also drops the file data it holds, so that memory is in use only during a
// pass.
int g4rd_EndRows(Canvas* canvas, void* rowContext) {
    auto* doc = static_cast<G4Document*>(rowContext);
    canvas_SetBandsReady(canvas, 1);
    if (doc) {
        g4dec_Destroy(doc->decoder);
        doc->decoder = nullptr;
    }
    return 0;
}

namespace {

int loadTiled(Document* doc) {
    return tg4rd_Load(static_cast<G4Document*>(doc));
}

// The last field read starts at byte 46 and is 4 bytes long, so the tile tables begin at byte 50.
constexpr int kC4Header = 50;
constexpr int kBinaryHeader = 40;
// One bit per pixel. Tiles are placed by whole bytes, so the tile size has to be a multiple of 8.
constexpr int kTileRowBytes = TG4_TILE_SIZE / 8;

// Reverses the four bytes: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, together
// 0x44332211.
std::uint32_t swap32(std::uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// The shift is done in int, and the cast drops what passes bit 15: 0x1234 gives 0x123412, cut to
// 0x3412.
std::uint16_t swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>(v >> 8 | v << 8);
}

// Widening before the shift matters: a byte of 0x80 or more moved up 24 bits does not fit an int.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool readExactly(Stream* stream, std::uint8_t* out, long n) {
    return strm_Read(out, 1, static_cast<std::size_t>(n), stream) == n;
}

// Tiles across and down of the stored size, in 64 bits.
std::int64_t tilesFor(std::int64_t width, std::int64_t height) {
    // Each side is rounded up by itself, so one pixel more than a tile across and a full tile down
    // makes 2 x 1 = 2 tiles. A side of 0 gives no tiles.
    const std::int64_t size = TG4_TILE_SIZE;
    return ((width + size - 1) / size) * ((height + size - 1) / size);
}

int readC4(Stream* stream, G4Document* doc) {
    std::uint8_t header[kC4Header];
    strm_Rewind(stream);
    if (!readExactly(stream, header, kC4Header)) return -1;
    doc->bitOrder = header[37] ? 1 : 0;
    std::uint32_t count = le32(header + 38), width = le32(header + 42), height = le32(header + 46);
    // The byte order is worked out from the numbers: if the count, read low byte first, is not
    // what the size calls for, the file is taken to be high byte first. A count of 1 stored that
    // way would read as 16777216.
    doc->byteSwap = std::int64_t(count) != tilesFor(width, height);
    if (doc->byteSwap) {
        count = swap32(count);
        width = swap32(width);
        height = swap32(height);
    }
    // The count limits the writes into both tables below, and the two sizes must fit the int
    // fields.
    if (count > TG4_MAX_TILES || width > INT_MAX || height > INT_MAX) return -1;
    doc->width = static_cast<int>(width);
    doc->height = static_cast<int>(height);
    std::uint8_t word[4];
    // The file holds all the offsets first and then all the types, not pairs.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t* table = pass == 0 ? doc->tileOffsets : doc->tileTypes;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!readExactly(stream, word, 4)) return -1;
            table[i] = doc->byteSwap ? swap32(le32(word)) : le32(word);
        }
    }
    doc->tilesRecorded = static_cast<int>(count);
    return 0;
}

// The binary header's numbers, swapped when the file's order is not the host's.
struct BinaryHeader {
    std::uint32_t tableOffset = 0;
    bool swap = false;
};

int readBinary(Stream* stream, G4Document* doc, BinaryHeader* out) {
    std::uint8_t header[kBinaryHeader];
    strm_Rewind(stream);
    if (!readExactly(stream, header, kBinaryHeader)) return -1;
    const std::uint16_t order = le16(header + 38);
    // 0 stands for the host's own order. Otherwise a value that falls within 10 to 1024 when read
    // low byte first marks a little-endian file: 200 is stored there as C8 00 and reads as 200,
    // while a big-endian file has 00 C8, which reads as 51200.
    const bool fileLittle = order == 0 ? !mem_HostIsBigEndian() : order >= 10 && order <= 1024;
    // True when exactly one of file and host is little-endian, that is, when their orders differ.
    out->swap = fileLittle == (mem_HostIsBigEndian() != 0);
    doc->byteSwap = out->swap ? 1 : 0;
    // Numbers as stored in host order, then swapped when the orders differ.
    std::uint32_t offset, height16, bytesPerRow;
    std::memcpy(&offset, header, 4);
    std::uint16_t h, b;
    std::memcpy(&h, header + 4, 2);
    std::memcpy(&b, header + 6, 2);
    if (out->swap) {
        offset = swap32(offset);
        h = swap16(h);
        b = swap16(b);
    }
    height16 = h;
    bytesPerRow = b;
    if (offset == 0) return -1;
    out->tableOffset = offset;
    // The header gives bytes per row, not pixels: 64 bytes make a width of 512. The 16-bit field
    // keeps the product at 524280 or less.
    doc->width = static_cast<int>(bytesPerRow * 8);
    doc->height = static_cast<int>(height16);
    return 0;
}

// Tile-count entries of (slot with the absent flag in bit 15, length); offsets run on from the
// end of the table in slot order, each length taken as unsigned.
int readTileTable(Stream* stream, G4Document* doc, const BinaryHeader& header) {
    if (strm_Seek(stream, static_cast<long>(header.tableOffset), SEEK_SET) != 0) return -1;
    // Kept by slot because the entries may come in any slot order, while the offsets can only be
    // added up in slot order afterwards. A slot that no entry names keeps length 0.
    std::uint32_t lengths[TG4_TILE_SLOTS] = {};
    std::uint8_t entry[4];
    for (int k = 0; k < doc->tileCount; ++k) {
        if (!readExactly(stream, entry, 4)) return -1;
        std::uint16_t slot, length;
        std::memcpy(&slot, entry, 2);
        std::memcpy(&length, entry + 2, 2);
        if (header.swap) {
            slot = swap16(slot);
            length = swap16(length);
        }
        doc->tileTypes[k] = slot & 0x8000 ? 5 : 2;
        const int index = slot & 0x7FFF;
        // The slot comes from the file and can be as high as 32767, so it is checked before it is
        // used as an index.
        if (index >= doc->tileCount) return -1;
        lengths[index] = length;
    }
    // With a table at 40 and 3 entries the data starts at 40 + 12 = 52; lengths of 100, 0 and 50
    // then give offsets 52, 152 and 152.
    std::uint64_t offset = std::uint64_t(header.tableOffset) + 4 * std::uint64_t(doc->tileCount);
    for (int s = 0; s < doc->tileCount; ++s) {
        // Held at the largest value rather than wrapped round to a small, believable offset;
        // tg4rd_Load skips a tile that starts at or past the file's end.
        doc->tileOffsets[s] = offset > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(offset);
        offset += lengths[s];
    }
    doc->tilesRecorded = doc->tileCount;
    return 0;
}

// The walk begins where the stream stands, so the caller positions it first: after the CALS header
// for kind 3, at the first byte for kinds 0 and 1. A position that cannot be told counts as 0.
int walkStructure(G4Document* doc, int rules) {
    doc->berRules = rules;
    doc->berPosition = strm_Tell(doc_GetStream(doc));
    if (doc->berPosition < 0) doc->berPosition = 0;
    return odard_Walk(doc, 0, ODA_NO_LIMIT) < 0 ? -1 : 0;
}

// Fills the tile's area of the canvas with one byte value.
void fillTile(Canvas* canvas, int column, int row, std::uint8_t value) {
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::size_t stride = static_cast<std::size_t>(canvas_GetStride(canvas));
    for (int y = 0; y < TG4_TILE_SIZE; ++y)
        mem_Set(bits + (std::size_t(row) * TG4_TILE_SIZE + y) * stride +
                    std::size_t(column) * kTileRowBytes,
                value, kTileRowBytes);
}

}  // namespace

// Settles the kind of file, has the matching reader give the size and the tile tables, and then
// works out the grid. The stream must stand at the start, because the first bytes are read from
// where it is.
int tg4rd_ReadHeader(G4Document* doc, int headerType) {
    Stream* stream = doc_GetStream(doc);
    if (!doc || !stream) return -1;
    int kind = 0;
    switch (headerType) {
        case 0:
            kind = 5;
            break;
        case 1:
            kind = 3;
            break;
        case 2:
            kind = 4;
            break;
        case 4:
            kind = 6;
            break;
        case 5:
            kind = 1;
            break;
        default:
            kind = 0;
            break;
    }
    // Only headerType 5 (kind 1) is taken at its word. For every other choice the first bytes of
    // the file decide, and each branch below sets the kind.
    if (kind != 1 && kind != 2) {
        const int first = strm_GetChar(stream);
        const int second = first == 'C' || first == 'G' || first == 'g' || first == 's'
                               ? strm_GetChar(stream)
                               : -1;
        if (first == 'C') {
            kind = second == '4' ? 6 : 1;
        } else if ((first == 'G' || first == 'g') && second == '4') {
            kind = 5;
        } else if (first == 'G' && second == 'T' && strm_GetChar(stream) == 'X' &&
                   strm_GetChar(stream) >= 0) {
            kind = 4;
        } else if (first == 's' && second == 'r') {
            // The rest of "srcdocid", in small letters. One wrong character makes it kind 0, which
            // rewinds and walks the file from its start.
            static const char kRest[] = "cdocid";
            kind = 3;
            for (int i = 0; kRest[i]; ++i)
                if (strm_GetChar(stream) != kRest[i]) kind = 0;
        } else if (first == 0x80) {
            kind = 2;
        } else if (first == 0xA0) {
            kind = 1;
        } else {
            kind = 0;
        }
    }
    doc->tiledKind = kind;
    // Type 2 is a coded tile, so a recorded tile for which the reader gives no other type is
    // decoded.
    for (auto& type : doc->tileTypes)
        type = 2;
    doc->tilesRecorded = 0;
    doc->width = doc->height = 0;
    BinaryHeader binary;
    int read = -1;
    switch (kind) {
        case 2:
            read = readBinary(stream, doc, &binary);
            break;
        case 6:
            read = readC4(stream, doc);
            break;
        case 3: {
            int rasterType = -1;
            read = g4hdr_ReadCals(stream, doc, &rasterType);
            if (read == 0 && rasterType == 1) read = -1;
            if (read == 0) read = walkStructure(doc, ODA_RULES_A);
            break;
        }
        case 0:
        case 1:
            strm_Rewind(stream);
            read = walkStructure(doc, kind == 0 ? ODA_RULES_A : ODA_RULES_B);
            break;
        default:
            break;  // Group 4 text and GTX files are plain Group 4 documents
    }
    if (read != 0) return -1;
    const std::int64_t count = tilesFor(doc->width, doc->height);
    // The count is worked out from the size, not taken from the file, and must fit the fixed
    // tables before anything uses it as a limit.
    if (count > TG4_MAX_TILES || doc->width < 0 || doc->height < 0) return -1;
    // A side near the int range rounds up past it: the tile counts are taken in 64 bits.
    doc->tilesAcross =
        static_cast<int>((std::int64_t(doc->width) + TG4_TILE_SIZE - 1) / TG4_TILE_SIZE);
    doc->tilesDown =
        static_cast<int>((std::int64_t(doc->height) + TG4_TILE_SIZE - 1) / TG4_TILE_SIZE);
    doc->tileCount = static_cast<int>(count);
    // This table is read only now because its length is the tile count, which needs the size from
    // readBinary.
    if (kind == 2 && readTileTable(stream, doc, binary) != 0) return -1;
    // Tiles of the grid that the file did not record become type 0, which tg4rd_Load paints white.
    for (int i = doc->tilesRecorded < 0 ? 0 : doc->tilesRecorded; i < doc->tileCount; ++i) {
        doc->tileOffsets[i] = 0;
        doc->tileTypes[i] = 0;
    }
    // From here on the two fields hold the size of one tile; the size of the whole image lives on
    // in tilesAcross and tilesDown.
    doc->width = doc->height = TG4_TILE_SIZE;
    return 0;
}

int tg4rd_Load(G4Document* doc) {
    if (!doc) return -1;
    if (tg4rd_ReadHeader(doc, doc->headerType) != 0) return -1;
    // Rounding up to whole tiles can carry a side past the int range, so the product is taken and
    // checked in 64 bits.
    const std::int64_t width = std::int64_t(doc->tilesAcross) * TG4_TILE_SIZE;
    const std::int64_t height = std::int64_t(doc->tilesDown) * TG4_TILE_SIZE;
    if (width > INT32_MAX || height > INT32_MAX) return -1;
    Canvas* canvas = bilevelCanvas(int(width), int(height), 0, -1);
    if (!canvas) return -1;
    Stream* stream = doc_GetStream(doc);
    // Tile offsets count from the start of the file, so the whole file is read again, header
    // included.
    strm_Rewind(stream);
    mem_Free(doc->file);
    doc->file = g4dec_ReadRest(stream, &doc->fileSize);
    const std::uint32_t size = doc->fileSize;
    // One entry past the last tile, so that its end can be looked up like that of any other.
    doc->tileOffsets[doc->tileCount] = size;
    const int stride = canvas_GetStride(canvas);
    for (int r = 0; r < doc->tilesDown; ++r) {
        for (int c = 0; c < doc->tilesAcross; ++c) {
            const int i = r * doc->tilesAcross + c;
            const std::uint32_t type = doc->tileTypes[i];
            if (type == 0 || type == 1) {
                // A set bit is black, so type 1 is an all-black tile and type 0 an all-white one.
                fillTile(canvas, c, r, type ? 0xFF : 0x00);
                continue;
            }
            // Any other type, such as the 5 from readTileTable, leaves its area as the canvas was
            // made.
            if (type != 2 || !doc->file) continue;
            // The tile's data runs to the next tile's offset (or the file's end), plus one byte
            // of the two zeros after the file.
            const std::uint32_t start = doc->tileOffsets[i];
            if (start >= size) continue;
            std::uint32_t end = doc->tileOffsets[i + 1];
            // Offsets need not rise from tile to tile. In a file of 1000 bytes, a tile at 600
            // followed by an offset of 0 gets everything up to 1000.
            if (end < start || end > size) end = size;
            std::uint8_t* area = canvas_GetBits(canvas) +
                                 std::size_t(r) * TG4_TILE_SIZE * std::size_t(stride) +
                                 std::size_t(c) * kTileRowBytes;
            // The step between rows is the canvas's stride, but only a tile's width of bytes is
            // written in each, so the neighbouring tiles are left alone.
            g4dec_DecodeImage(nullptr, area, TG4_TILE_SIZE, TG4_TILE_SIZE, stride, kTileRowBytes,
                              doc->file + start, end - start + 1, 1, doc->bitOrder, nullptr,
                              nullptr, nullptr);
        }
    }
    mem_Free(doc->file);
    doc->file = nullptr;
    // All tiles are decoded by now, so the stream can go; the dynamic way in g4rd_Load has to keep
    // it open for later passes.
    doc_CloseStream(doc);
    doc->image = canvas;
    if (doc_HandOverCanvas(doc, &doc->image) != 0) {
        canvas_Release(doc->image);
        doc->image = nullptr;
        return -1;
    }
    return 0;
}
