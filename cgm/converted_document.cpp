/*
 * Loads a foreign file by letting a converter library write it as CGM into a temporary slot,
 * loading that as a document of its own and moving its pictures over. The source type set by
 * conv_Create picks the library, and the string kept by conv_ApplyOptions is handed to the
 * converter when conv_Load runs. conv_LoadConverted controls the whole sequence and frees the slot
 * it took on every way out. A reference to the temporary document's font cache is taken along, as
 * the text of the moved pictures refers to its fonts.
 */
#include "cgm/converted_document.h"

#include <cstring>
#include <new>

#include "kernel/model/vector_picture.h"
#include "kernel/services/library.h"
#include "kernel/services/memory.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"
#include "kernel/text/font.h"

// The routes that end in CGM, in table order; nothing else is ever looked up.
const ConvRoute conv_routeTable[] = {
    {114, 1, FT_CGM, FT_CGM, 0x22},        {200, 2, FT_INTERLEAF, FT_CGM, 0x206},
    {201, 2, FT_C960, FT_CGM, 0x6},        {202, 2, FT_DXF, FT_CGM, 0x26},
    {203, 2, FT_HPGL, FT_CGM, 0x66},       {204, 2, FT_HPGL2, FT_CGM, 0x66},
    {205, 2, FT_IGES, FT_CGM, 0x26},       {206, 2, FT_PCI, FT_CGM, 0x6},
    {209, 2, FT_SUN_RASTER, FT_CGM, 0x6},  {210, 2, FT_G4, FT_CGM, 0x6},
    {211, 2, FT_FRAME, FT_CGM, 0x206},     {208, 2, FT_ASTERIX, FT_CGM, 0x6},
    {214, 2, FT_SGIRGB, FT_CGM, 0x6},      {215, 2, FT_DWG, FT_CGM, 0x26},
    {216, 2, FT_HPGL, FT_CGM, 0x266},      {217, 2, FT_FRAME, FT_CGM, 0x206},
    {218, 2, FT_INTERLEAF, FT_CGM, 0x206}, {212, 2, FT_OSR, FT_CGM, 0x2},
    {213, 2, FT_DXF, FT_CGM, 0x26},        {307, 4, FT_RASTER, FT_CGM, 0x600002},
    {315, 4, FT_CGM, FT_CGM, 0x80000002},  {-1, 0, 0, 0, 0},
};

// The libraries of the routes above; 212 and 307 have none.
const ConvLibraryName conv_libraryNames[] = {
    {200, "ileaftocgm.dll"}, {201, "c960tocgm.dll"}, {202, "dxftocgm.dll"},  {203, "hpgltocgm.dll"},
    {204, "hpgl2tocgm.dll"}, {204, "hpgltocgm.dll"}, {205, "igestocgm.dll"}, {206, "pcitocgm.dll"},
    {208, "asxtocgm.dll"},   {209, "suntocgm.dll"},  {210, "g4tocgm.dll"},   {211, "miftocgm.dll"},
    {215, "dwgtocgm.dll"},   {-1, nullptr},
};

namespace {

ConvertedDocument* asConverted(Document* doc) {
    return doc && doc->kind == OBJ_DOC_CONVERTED ? static_cast<ConvertedDocument*>(doc) : nullptr;
}

// The dynamic loader. Only absolute or folder-relative paths built from the bin folder reach
// it, so no search path or current folder is ever consulted.
void* openLibrary(const char* path) {
    return lib_Open(path);
}

ConvConvertToCgmFn findConverter(void* library) {
    void* symbol = lib_Find(library, CONV_EXPORT_NAME);
    ConvConvertToCgmFn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(symbol));
    // Copying the bytes turns the object pointer into a function pointer without a cast between
    // the two kinds; the assertion above holds them to the same size. conv_RunConverter tests the
    // result for null.
    std::memcpy(&fn, &symbol, sizeof(fn));
    return fn;
}

void closeLibrary(void* library) {
    lib_Close(library);
}

void releaseFontCache(Document* doc) {
    if (!doc->fontCache) return;
    font_ReleaseCache(doc->fontCache);
    doc->fontCache = nullptr;
}

}  // namespace

ConvertedDocument* conv_Alloc() {
    void* block = mem_Alloc(sizeof(ConvertedDocument));
    if (!block) return nullptr;
    // Built in place in a block from mem_Alloc, which is why conv_Destroy calls the destructor by
    // hand and ends with mem_Free instead of delete.
    auto* doc = new (block) ConvertedDocument{};
    doc->typeCode = FT_NONE;
    doc->kind = OBJ_DOC_CONVERTED;
    doc->destroy = obj_DestroyThunk<ConvertedDocument, &conv_Destroy>;
    return doc;
}

void conv_SetSlots(ConvertedDocument* doc) {
    if (!doc) return;
    doc->load = conv_Load;
    doc->applyOptions = conv_ApplyOptions;
    doc->getPalette = conv_GetPalette;
}

ConvertedDocument* conv_Create(int code) {
    ConvertedDocument* doc = conv_Alloc();
    if (!doc) return nullptr;
    doc->typeCode = code;
    doc->sourceType = code;
    conv_SetSlots(doc);
    return doc;
}

int conv_Destroy(ConvertedDocument* doc) {
    if (!doc) return 0;
    str_Free(doc->optionString);
    // The converter reads the file by its name; a stream still handed to the document goes
    // with it. A temporary document has been given back its slot's stream by now.
    doc_CloseStream(doc);
    // The pictures' text refers to the fonts: pictures first.
    list_Destroy(doc->pictures);
    doc->pictures = nullptr;
    releaseFontCache(doc);
    doc_ReleaseBase(doc);
    doc->~ConvertedDocument();
    mem_Free(doc);
    return 0;
}

int conv_ApplyOptions(Document* doc, const char* options) {
    ConvertedDocument* conv = asConverted(doc);
    if (!conv) return 0;
    // Copied before the old string is freed, so the caller may pass the document's own
    // optionString.
    char* copy = str_Dup(options);
    str_Free(conv->optionString);
    conv->optionString = copy;
    return 0;
}

int conv_Load(Document* doc) {
    ConvertedDocument* conv = asConverted(doc);
    if (!conv) return 1;
    return conv_LoadConverted(conv, conv->optionString);
}

Palette* conv_GetPalette(Document* doc, int n) {
    void* layer = doc_GetLayer(doc_GetPicture(doc, n), 0);
    // Layers are untyped pointers, so the kind in the header is checked before the cast. Only the
    // first layer is looked at, and one of another kind gives no palette.
    if (!layer || obj_Header(layer)->kind != OBJ_VECTOR_PICTURE) return nullptr;
    return pic_GetPalette(static_cast<VectorPicture*>(layer));
}

int conv_FailureResult(int answer) {
    switch (answer) {
        case 241:
        case 246:
            return 8;
        case 242:
            return 9;
        case 247:
            return 10;
        case 251:
            return 2;
        case 252:
            return 7;
        case 253:
            return 5;
        case 254:
            return 6;
        // The 255 that conv_RunConverter gives when the library cannot be run ends here too, as
        // the general failure 1.
        default:
            return 1;
    }
}

int conv_LoadConverted(ConvertedDocument* doc, const char* options) {
    if (!doc) return 1;
    int slot = tmp_NewSlot();
    if (slot < 0) return 1;
    int r = conv_RunConverter(doc, tmp_GetSlotName(slot), options);
    if (r != 0) {
        tmp_FreeSlot(slot);
        return conv_FailureResult(r);
    }
    // Opened only after the converter has returned, since it writes the file by name on its own.
    Stream* stream = tmp_OpenSlot(slot, "rb");
    if (!stream) {
        tmp_FreeSlot(slot);
        return 1;
    }
    int type = ftype_DetectFile(tmp_GetSlotName(slot));
    Document* temporary = doc_Create(type);
    // Stays 1 when no document could be made for the detected type, which leads into the failure
    // branch below.
    r = 1;
    if (temporary) {
        doc_SetStream(temporary, stream);
        doc_ApplyOptions(temporary, nullptr);
        r = doc_LoadIncremental(temporary);
        // The incremental load comes first, with a whole load when it fails. A document that is
        // still incomplete after that is loaded whole once more, and r holds the answer of the
        // last call made.
        if (r != 0) r = doc_Load(temporary);
        if (!doc_IsComplete(temporary)) r = doc_Load(temporary);
        // The stream belongs to the slot. It is taken away from the document before tmp_CloseSlot,
        // or the document would later close it a second time.
        doc_SetStream(temporary, nullptr);
    }
    tmp_CloseSlot(slot);
    if (r != 0) {
        obj_Destroy(temporary);
        tmp_FreeSlot(slot);
        return 1;
    }
    // The pictures have to move before the temporary document is destroyed, because whatever it
    // still holds goes with it.
    conv_AdoptPictures(doc, temporary);
    doc_CloseStream(temporary);
    obj_Destroy(temporary);
    tmp_FreeSlot(slot);
    return 0;
}

int conv_RunConverter(ConvertedDocument* doc, const char* outputPath, const char* options) {
    char* path = conv_GetConverterPath(doc);
    if (!path) return 255;
    void* library = openLibrary(path);
    str_Free(path);
    if (!library) return 255;
    ConvConvertToCgmFn convert = findConverter(library);
    if (!convert) {
        closeLibrary(library);
        return 255;
    }
    char* home = path_GetHomeFolder();
    const char* source = obj_GetName(doc);
    // The converter needs all three. Of these only home is owned here, so it is the only one
    // freed.
    if (!home || !source || !outputPath) {
        str_Free(home);
        closeLibrary(library);
        return 255;
    }
    int r = convert(source, outputPath, home, options);
    str_Free(home);
    // The library stays open for the call alone. Nothing but the integer answer outlives it, and
    // the next load opens the library again.
    closeLibrary(library);
    return r;
}

char* conv_GetConverterPath(const ConvertedDocument* doc) {
    if (!doc) return nullptr;
    // These sources never reach a converter, although the route table has rows for some of them,
    // such as 210 for FT_G4.
    switch (doc->sourceType) {
        case FT_CGM:
        case FT_EPSI:
        case FT_TIFF:
        case FT_G4:
        case FT_TG4:
            return nullptr;
        default:
            return conv_GetLibraryPath(doc->sourceType, FT_CGM);
    }
}

char* conv_GetLibraryPath(int source, int target) {
    // For example, FT_HPGL to FT_CGM finds route 203 and so hpgltocgm.dll. Without a route the id
    // is 0, which has no entry in the name table, and the path is null.
    const char* name = conv_GetLibraryName(conv_FindConverter(source, target));
    if (!name) return nullptr;
    char* bin = path_GetBinFolder();
    if (!bin) return nullptr;
    std::size_t size = std::strlen(bin) + 100;
    char* path = nullptr;
    // The 100 spare bytes must hold the name, a separator and the closing zero, so a name of up to
    // 98 characters fits; a longer one gives null.
    if (std::strlen(name) + 2 <= 100) path = static_cast<char*>(mem_Alloc(size));
    if (path) path_Join(path, bin, name);
    str_Free(bin);
    return path;
}

int conv_FindConverter(int source, int target) {
    if (source == FT_NONE || target == FT_NONE) return 0;
    // The first matching row wins, so the order of the table decides: FT_DXF gives 202, although
    // row 213 has the same source and target.
    for (const ConvRoute* row = conv_routeTable; row->id != -1; ++row)
        if (row->source == source && row->target == target) return row->id;
    return 0;
}

const char* conv_GetLibraryName(int id) {
    // Here too the first entry wins: id 204 gives hpgl2tocgm.dll.
    for (const ConvLibraryName* entry = conv_libraryNames; entry->id != -1; ++entry)
        if (entry->id == id) return entry->name;
    return nullptr;
}

int conv_AdoptPictures(ConvertedDocument* doc, Document* temporary) {
    if (!doc || !temporary) return 0;
    // Asks for picture 1 each time, because removing it moves the next one to the front. The loop
    // ends only because every round removes a picture.
    while (Picture* picture = doc_GetPicture(temporary, 1)) {
        doc_RemovePicture(temporary, picture);
        if (doc_AddPicture(doc, picture) != 0) {
            // The picture has already left the temporary document and found no new owner, so it
            // would leak if it were not destroyed here.
            doc_DestroyPicture(picture);
            continue;
        }
        void* layer = doc_GetLayer(picture, 0);
        if (layer && obj_Header(layer)->kind == OBJ_VECTOR_PICTURE) {
            auto* vector = static_cast<VectorPicture*>(layer);
            // The temporary document is about to go, so the layer must not point back to it. With
            // no owner left to load elements from, the layer is marked as loaded.
            vector->owner = nullptr;
            vector->loaded = 1;
        }
    }
    FontCache* cache = doc_GetFontCache(temporary);
    if (cache && cache != doc->fontCache) {
        releaseFontCache(doc);
        // This reference belongs to doc and keeps the cache alive when the temporary document
        // drops its own; releaseFontCache gives it back in conv_Destroy.
        ++cache->refCount;
        doc_SetFontCache(doc, cache);
    }
    return 0;
}
