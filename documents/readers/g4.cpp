#include "documents/readers/g4.h"

#include <new>

#include "kernel/raster/canvas.h"
#include "kernel/services/str.h"

namespace {

// "t" has no number of its own; any non-zero id registers it.
constexpr int kUnnumbered = 1;

// No Group 4 readers yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

int loadIncremental(Document* doc) {
    if (!static_cast<G4Document*>(doc)->incrend) return -1;
    return -1;  // no Group 4 reader yet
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
    doc->load = load;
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
