#include "documents/readers/g4.h"

#include <cstdio>
#include <new>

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

int loadIncremental(Document* doc) {
    return g4rd_Load(static_cast<G4Document*>(doc), 1);
}

int loadTiled(Document* doc);

// A 1-bit canvas, black on white, with a bilevel palette (white first) and the resolution.
Canvas* bilevelCanvas(int width, int height, int banded, int resolution) {
    Canvas* canvas =
        banded ? canvas_CreateBanded(width, height, 1) : canvas_CreateMono(width, height);
    Palette* palette = clr_CreateBilevelPalette(1);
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

int isDynamic(Document* doc) {
    return static_cast<G4Document*>(doc)->dynamic;
}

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

constexpr HeaderChoice kHeaderChoices[] = {
    {"g4", 0}, {"cals", 1}, {"gtx", 2}, {"imc", 2}, {"c4", 4}, {"litton", 5},
};

}  // namespace

int g4doc_Init(G4Document* doc) {
    if (!doc) return -1;
    *doc = G4Document{};
    doc->kind = OBJ_DOC_G4;
    doc->destroy = obj_DestroyThunk<G4Document, &g4doc_Destroy>;
    return 0;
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

int tg4doc_SetSlots(G4Document* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_TG4;
    doc->load = loadTiled;
    doc->applyOptions = applyTiledOptions;
    return 0;
}

int g4doc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   OPT_DYNAMIC, 1, "dynamic", "dynamic G4", "Using dynamic G4", 0,                //
                   0});
}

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
    doc->headerType = -1;
    for (const HeaderChoice& c : kHeaderChoices)
        if (str_Compare(choice, c.name) == 0) doc->headerType = c.type;
    doc_FreeOptions(registry);
    return 0;
}

int g4doc_Destroy(G4Document* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    g4dec_Destroy(doc->decoder);
    doc->decoder = nullptr;
    mem_Free(doc->file);
    doc->file = nullptr;
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* g4doc_Create() {
    G4Document* doc = new (std::nothrow) G4Document;
    if (!doc) return nullptr;
    g4doc_Init(doc);
    g4doc_SetSlots(doc);
    return doc;
}

Document* tg4doc_Create() {
    G4Document* doc = new (std::nothrow) G4Document;
    if (!doc) return nullptr;
    g4doc_Init(doc);
    tg4doc_SetSlots(doc);
    return doc;
}

int g4rd_ReadHeader(Stream* stream, G4Document* doc, int dynamic) {
    if (!stream || !doc) return -1;
    doc->headerKind = g4hdr_Probe(stream, doc);
    doc->resolution = -1;
    int read = -1;
    switch (doc->headerKind) {
        case G4_HEADER_TEXT:
            read = g4hdr_ReadText(stream, doc);
            break;
        case G4_HEADER_CALS:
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

int g4rd_Decode(Stream* stream, G4Document* doc, int headerOnly) {
    if (!stream || !doc) return -1;
    if (!doc->image && g4rd_ReadHeader(stream, doc, 0) != 0) return -1;
    if (headerOnly) return 0;
    Canvas* canvas = doc->image;
    const int width = canvas_GetWidth(canvas);
    const int height = canvas_GetHeight(canvas);
    const int stride = canvas_GetStride(canvas);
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
                Picture* picture = doc_GetPicture(doc, doc_GetPictureCount(doc));
                doc->image = static_cast<Canvas*>(doc_GetLayer(picture, 0));
            }
            return 0;
        }
        strm_Rewind(stream);
        doc->dynamic = 1;
        if (!hadCanvas && !doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
        doc->image = nullptr;
    }
    if (g4rd_ReadHeader(stream, doc, 1) != 0) return -1;
    doc->dataOffset = strm_Tell(stream);
    Canvas* canvas = doc->image;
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
            if (!doc->decoder) mem_Free(block);
        }
    }
    return 0;  // rows are decoded into the canvas's row buffer
}

int g4rd_FetchRow(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y, int) {
    auto* doc = static_cast<G4Document*>(rowContext);
    if (!doc || !canvas || !rowPointer || !*rowPointer) return -1;
    if (!doc->decoder) {
        // Nothing to decode from: the row is white.
        mem_Zero(*rowPointer, static_cast<std::size_t>(canvas_GetStride(canvas)));
        return 0;
    }
    return g4dec_ProduceRow(doc->decoder, canvas, y, *rowPointer, 0);
}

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

int loadTiled(Document*) {
    return -1;
}

}  // namespace
