#include "documents/readers/png.h"

#include <cstdint>
#include <new>

#include "documents/document_type.h"
#include "documents/glue/png_glue.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/quantizer.h"

namespace {

constexpr int kColours = 256;
// The gamma a file without a gAMA chunk is taken to have.
constexpr double kDefaultGamma = 0.45;
// White for a background that is not the file's: the library takes such a colour in the
// depth of its output, 8 bits.
constexpr std::uint16_t kWhite = 255;
// The most pixel bytes a canvas holds.
constexpr std::int64_t kCanvasCap = CANVAS_PIXEL_BUDGET;

void report(PngDocument* doc, int incrend, int code) {
    if (incrend && doc->progress && doc->image)
        doc->progress(code, doc->progressContext, doc->image, nullptr);
}

void freeLibrary(PngDocument* doc) {
    pnggl_Destroy(&doc->readStruct, &doc->info, &doc->endInfo);
}

bool hasAlpha(int colorType) {
    return colorType == PNG_TYPE_GREY_ALPHA || colorType == PNG_TYPE_RGB_ALPHA;
}

bool isColour(int colorType) {
    return colorType == PNG_TYPE_RGB || colorType == PNG_TYPE_RGB_ALPHA;
}

// A grey image of up to 8 bits shows its colour key through its table; a deeper grey or an RGB
// one composites the key's pixels as if they had alpha 0.
bool keyInTable(const PngHeader& h) {
    return h.hasTransColour && h.colorType == PNG_TYPE_GREY && h.bitDepth <= 8;
}

PngTransforms chooseTransforms(const PngHeader& h) {
    PngTransforms t;
    t.strip16 = h.bitDepth == 16;
    if (hasAlpha(h.colorType) || (h.hasTransColour && !keyInTable(h))) {
        t.composite = 1;
        t.gamma = h.hasGamma && h.gamma > 0 ? h.gamma : kDefaultGamma;
        t.backgroundFromFile = h.hasBackground;
        for (int c = 0; c < 4; ++c)
            t.background[c] = h.hasBackground ? h.background[c] : kWhite;
    }
    const bool palette = h.colorType == PNG_TYPE_PALETTE;
    const bool grey = h.colorType == PNG_TYPE_GREY;
    t.unpack = h.bitDepth < 8 && (palette || (grey && (h.bitDepth > 1 || keyInTable(h))));
    // The passes of an interlaced image build each row in the canvas, so the library gives
    // the canvas's words; other rows come as red, green, blue, widened in place.
    t.filler = isColour(h.colorType) && h.interlaced;
    return t;
}

// The canvas depth for the image: 1 bit for black and white grey, 8 bits with a palette (the
// file's, or grey levels), or 32 bits blue, green, red, 0.
int depthFor(const PngHeader& h) {
    if (isColour(h.colorType)) return 32;
    if (h.bitDepth == 1 && h.colorType == PNG_TYPE_GREY && !keyInTable(h)) return 1;
    return 8;
}

// Pixel bytes of the canvas, in 64 bits, before anything is allocated.
std::int64_t canvasBytes(const PngHeader& h, int depth) {
    const std::int64_t w = h.width, rows = h.height;
    if (depth == 1) return ((w + 31) / 32 * 4) * (rows + 1);
    return w * (depth / 8) * rows;
}

// A palette entry's colour laid over the window's white by the entry's opacity.
std::int32_t overWhite(int colour, int alpha) {
    return (colour * alpha + int(kWhite) * (255 - alpha) + 127) / 255;
}

// Grey levels spread evenly over 0 to 255, or the file's colours; transparent entries show the
// window's white. Null when memory runs out.
ColorTable* makeTable(const PngHeader& h) {
    ColorTable* table = nullptr;
    if (h.colorType == PNG_TYPE_PALETTE) {
        table = clr_CreateTable(h.paletteCount > 0 ? h.paletteCount : 1);
        for (int i = 0; table && i < h.paletteCount; ++i) {
            const int alpha = i < h.transCount ? h.transAlpha[i] : 255;
            const std::int32_t rgb[3] = {overWhite(h.palette[i][0], alpha),
                                         overWhite(h.palette[i][1], alpha),
                                         overWhite(h.palette[i][2], alpha)};
            clr_SetColor(table, rgb, i);
        }
        return table;
    }
    const int levels = h.bitDepth < 8 ? 1 << h.bitDepth : kColours;
    table = clr_CreateTable(levels);
    for (int i = 0; table && i < levels; ++i) {
        const std::int32_t v = i * 255 / (levels - 1);
        const std::int32_t rgb[3] = {v, v, v};
        clr_SetColor(table, rgb, i);
    }
    if (table && keyInTable(h) && h.transColour[PNG_BG_GREY] < levels) {
        const std::int32_t white[3] = {kWhite, kWhite, kWhite};
        clr_SetColor(table, white, h.transColour[PNG_BG_GREY]);
    }
    return table;
}

int attachPalette(Canvas* canvas, const PngHeader& h) {
    ColorTable* table = makeTable(h);
    Palette* palette = table ? clr_CreatePalette() : nullptr;
    if (!palette) {
        clr_DestroyTable(table);
        return 2;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    clr_SyncPalette(palette);
    return 0;
}

// Reads the header and makes the canvas: 0, 1 or 2 as pngrd_Load answers.
int readHeader(PngDocument* doc, Stream* stream) {
    if (!doc->readStruct && pnggl_Create(&doc->readStruct, &doc->info, &doc->endInfo)) return 2;
    pngrd_SetStream(doc->readStruct, stream);
    const int failed = pnggl_ReadInfo(doc->readStruct, doc->info);
    PngHeader h;
    pnggl_GetHeader(doc->readStruct, doc->info, &h);
    // The library cannot go on from an error, so one in the header chunks fails it too.
    if (failed || h.bitDepth == 0) {
        freeLibrary(doc);
        return 1;
    }
    const int depth = depthFor(h);
    if (h.width < 1 || h.height < 1 || canvasBytes(h, depth) > kCanvasCap) return 2;
    Canvas* canvas = depth == 1 ? canvas_CreateMono(int(h.width), int(h.height))
                                : canvas_Create(int(h.width), int(h.height), depth);
    if (!canvas) return 2;
    if (depth == 1 && h.colorType == PNG_TYPE_GREY) canvas_SetPolarity(canvas, CANVAS_POL_WHITE);
    std::size_t rowBytes = 0;
    int passes = 1;
    if (pnggl_SetTransforms(doc->readStruct, doc->info, chooseTransforms(h), &rowBytes, &passes) ||
        rowBytes > std::size_t(canvas_GetStride(canvas))) {
        canvas_Release(canvas);
        freeLibrary(doc);
        return 1;
    }
    if (depth == 8 && attachPalette(canvas, h)) {
        canvas_Release(canvas);
        return 2;
    }
    doc->image = canvas;
    return 0;
}

// Every row of every pass into the canvas; the library fills in each pass the pixels that
// belong to it. An error ends the reading with the rows as the library left them.
void readRows(PngDocument* doc, int incrend) {
    Canvas* canvas = doc->image;
    PngHeader h;
    pnggl_GetHeader(doc->readStruct, doc->info, &h);
    const int passes = h.interlaced ? 7 : 1;
    report(doc, incrend, PROGRESS_PICTURE_START);
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::size_t stride = std::size_t(canvas_GetStride(canvas));
    const int height = canvas_GetHeight(canvas);
    const bool widen = canvas_GetDepth(canvas) == 32 && !h.interlaced;
    // Rows read once are final: the palette's histogram counts each one as it is widened.
    QuantRows* histogram = widen ? clr_QuantBeginRows(canvas) : nullptr;
    bool failed = false;
    for (int pass = 0; pass < passes && !failed; ++pass)
        for (int y = 0; y < height && !failed; ++y) {
            std::uint8_t* row = bits + stride * std::size_t(y);
            failed = pnggl_ReadRow(doc->readStruct, row) != 0;
            // A row the library did not reach holds zeros, which widen to zeros.
            if (widen) canvas_PutRgbRow(canvas, y, row, 3, 1, CANVAS_SAMPLES_RGB);
            clr_QuantAddRows(histogram, y + 1);
        }
    clr_QuantEndRows(histogram, canvas);  // only a 32-bit canvas changes
    report(doc, incrend, PROGRESS_UPDATE);
    if (!failed) pnggl_ReadEnd(doc->readStruct, doc->endInfo);
    freeLibrary(doc);
}

// Gives the canvas to a new picture the first time; the document keeps a borrowed pointer.
int handOver(PngDocument* doc) {
    if (doc_HoldsLayer(doc, doc->image)) return 0;
    Canvas* slot = doc->image;
    return doc_HandOverCanvas(doc, &slot) == 0 ? 0 : 2;
}

int load(Document* document) {
    auto* doc = static_cast<PngDocument*>(document);
    int r = pngrd_Load(doc, doc->stream, doc->incrend, 1);
    if (r == 0) r = handOver(doc);
    if (r == 0) doc_CloseStream(doc);
    return r;
}

int loadIncremental(Document* document) {
    auto* doc = static_cast<PngDocument*>(document);
    if (!doc->incrend) return -1;
    int r = pngrd_Load(doc, doc->stream, doc->incrend, 0);
    return r == 0 ? handOver(doc) : r;
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* png = static_cast<PngDocument*>(doc);
    png->progress = callback;
    png->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return pngdoc_ApplyOptions(static_cast<PngDocument*>(doc), options);
}

}  // namespace

int pngrd_Load(PngDocument* doc, Stream* stream, int incrend, int whole) {
    if (!doc) return 1;
    if (!doc->image) {
        int r = readHeader(doc, stream);
        if (r || !whole) return r;
    }
    if (!doc->readStruct) return 1;
    readRows(doc, incrend);
    return 0;
}

int pngdoc_Init(PngDocument* doc) {
    const int r = doc_InitType<PngDocument, OBJ_DOC_PNG, pngdoc_Destroy>(doc);
    if (r == 0) doc->incrend = 1;
    return r;
}

int pngdoc_SetSlots(PngDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_PNG;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    return 0;
}

int pngdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   0});
}

int pngdoc_ApplyOptions(PngDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(pngdoc_RegisterOptions, options);
    doc->incrend = doc_IncrendResult(registry);
    doc_FreeOptions(registry);
    return 0;
}

int pngdoc_Destroy(PngDocument* doc) {
    return doc_DestroyType(doc, [](PngDocument* own) {
        freeLibrary(own);
        doc_ReleaseCanvas(own, &own->image);
    });
}

Document* pngdoc_Create() {
    return doc_CreateType<PngDocument, pngdoc_Init, pngdoc_SetSlots>();
}
