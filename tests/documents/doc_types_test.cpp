// The document type of every file-type code: kind, stored code, slots and options.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/readers/g4.h"
#include "documents/readers/gif.h"
#include "documents/readers/jpeg.h"
#include "documents/readers/png.h"
#include "documents/readers/tiff.h"
#include "kernel/raster/canvas.h"

namespace {

// Lets unique_ptr end a document with obj_Destroy, so that it is released even when a failed
// ASSERT leaves the test early.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// The slots a type fills, as letters: L load, P setProgressCallback, D isDynamic,
// I loadIncremental, O applyOptions, S stepIncremental.
std::string slotsOf(const Document* doc) {
    // The letters come in a fixed order, so one string comparison catches a slot that is missing
    // as well as one filled unexpectedly.
    std::string s;
    if (doc->load) s += 'L';
    if (doc->setProgressCallback) s += 'P';
    if (doc->isDynamic) s += 'D';
    if (doc->loadIncremental) s += 'I';
    if (doc->applyOptions) s += 'O';
    if (doc->stepIncremental) s += 'S';
    return s;
}

// Serves as a recognisable address; the tests compare the stored pointer and do not call it
// themselves.
int ignoreProgress(int, void*, void*, void*) {
    return 0;
}

}  // namespace

TEST(DocumentTypes, FactoryByCode) {
    // The code asked for and the stored typeCode differ in one row: FT_TEXT comes back as
    // FT_ASCII. FT_G4 and FT_TG4 share a kind but not their slots, so the kind alone does not tell
    // whether a document can load incrementally.
    struct Case {
        int code;
        int kind;
        int typeCode;
        const char* slots;
    } cases[] = {
        {FT_PNG, OBJ_DOC_PNG, FT_PNG, "LPIO"},
        {FT_WMF, OBJ_DOC_WMF, FT_WMF, "L"},
        {FT_JPEG, OBJ_DOC_JPEG, FT_JPEG, "LPIOS"},
        {FT_BMP, OBJ_DOC_BMP, FT_BMP, "L"},
        {FT_GIF, OBJ_DOC_GIF, FT_GIF, "LPIOS"},
        {FT_ASCII, OBJ_DOC_TEXT, FT_ASCII, ""},
        {FT_TEXT, OBJ_DOC_TEXT, FT_ASCII, ""},
        {FT_PPM, OBJ_DOC_PNM, FT_PPM, "L"},
        {FT_SGIRGB, OBJ_DOC_SGI, FT_SGIRGB, "L"},
        {FT_G4, OBJ_DOC_G4, FT_G4, "LPDIO"},
        {FT_TG4, OBJ_DOC_G4, FT_TG4, "LO"},
        {FT_TIFF, OBJ_DOC_TIFF, FT_TIFF, "LDO"},
        {FT_SUN_RASTER, OBJ_DOC_SUN, FT_SUN_RASTER, "L"},
        {FT_EPSI, OBJ_DOC_EPS, FT_EPSI, "L"},
    };
    for (const Case& c : cases) {
        DocPtr doc(doc_Create(c.code));
        // An ASSERT, since the checks below dereference the document.
        ASSERT_TRUE(doc) << c.code;
        EXPECT_EQ(doc->kind, c.kind) << c.code;
        EXPECT_EQ(doc->typeCode, c.typeCode) << c.code;
        EXPECT_EQ(slotsOf(doc.get()), c.slots) << c.code;
        EXPECT_EQ(doc->getMetafileName, nullptr);
        EXPECT_EQ(doc->setFontDir, nullptr);
        EXPECT_EQ(doc->getPalette, nullptr);
        EXPECT_EQ(doc->interrupt, nullptr);
        EXPECT_NE(doc->destroy, nullptr);
        // A count of -1 means that no picture was ever added, which callers can tell from an
        // emptied list.
        EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
    }
}

// With no slot filled, load and options answer -1, even for an option text that other types
// accept.
TEST(DocumentTypes, TextDocumentLoadsNothing) {
    DocPtr doc(doc_Create(FT_TEXT));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc_Load(doc.get()), -1);
    EXPECT_EQ(doc_LoadIncremental(doc.get()), -1);
    EXPECT_EQ(doc_ApplyOptions(doc.get(), "-incrend on"), -1);
    EXPECT_EQ(doc_IsComplete(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
}

// Codes whose document types are not built here.
TEST(DocumentTypes, ProgressCallbackIsStored) {
    int context = 0;
    DocPtr png(doc_Create(FT_PNG));
    EXPECT_EQ(doc_SetProgressCallback(png.get(), ignoreProgress, &context), 0);
    // The callback is a field of the concrete type, hence the cast. It is valid only because
    // FT_PNG is known to create a PngDocument.
    EXPECT_EQ(static_cast<PngDocument*>(png.get())->progress, ignoreProgress);
    EXPECT_EQ(static_cast<PngDocument*>(png.get())->progressContext, &context);
    DocPtr g4(doc_Create(FT_G4));
    doc_SetProgressCallback(g4.get(), ignoreProgress, &context);
    EXPECT_EQ(static_cast<G4Document*>(g4.get())->progressContext, &context);
}

// Each row uses fresh documents, so no value carries over from the row before. An unknown choice
// such as "maybe" gives 0, and so does "ON", because choices are matched with their case.
TEST(DocumentTypes, IncrendOption) {
    struct Case {
        const char* options;
        int incrend;
    } cases[] = {
        {nullptr, 0},  // every call stores every flag: absent means off
        {"", 0},
        {"-incrend on", 1},
        {"-24bit -incrend on", 1},
        {"-incrend off", 0},
        {"-incrend maybe", 0},
        {"-incrend ON", 0},
        {"-incrend", 1},  // given, its choice left at the first one, "on"
    };
    for (const Case& c : cases) {
        DocPtr png(doc_Create(FT_PNG));
        // Starting from 1 makes the rows that expect 0 meaningful: they pass only if the call
        // really stored the value.
        EXPECT_EQ(static_cast<PngDocument*>(png.get())->incrend, 1);  // on until options come
        EXPECT_EQ(doc_ApplyOptions(png.get(), c.options), 0);
        EXPECT_EQ(static_cast<PngDocument*>(png.get())->incrend, c.incrend) << c.options;

        DocPtr jpeg(doc_Create(FT_JPEG));
        doc_ApplyOptions(jpeg.get(), c.options);
        EXPECT_EQ(static_cast<JpegDocument*>(jpeg.get())->incrend, c.incrend) << c.options;
        DocPtr gif(doc_Create(FT_GIF));
        doc_ApplyOptions(gif.get(), c.options);
        EXPECT_EQ(static_cast<GifDocument*>(gif.get())->incrend, c.incrend) << c.options;
        DocPtr g4(doc_Create(FT_G4));
        doc_ApplyOptions(g4.get(), c.options);
        EXPECT_EQ(static_cast<G4Document*>(g4.get())->incrend, c.incrend) << c.options;
    }
}

// The typed pointers look into documents that unique_ptr owns, so the same record can be read
// after each call to see which flags changed.
TEST(DocumentTypes, FlagOptions) {
    DocPtr jpeg(doc_Create(FT_JPEG));
    auto* j = static_cast<JpegDocument*>(jpeg.get());
    doc_ApplyOptions(jpeg.get(), "-24bit -incrend on");
    EXPECT_EQ(j->use24Bit, 1);
    EXPECT_EQ(j->incrend, 1);
    doc_ApplyOptions(jpeg.get(), "-dynamic");  // not a JPEG option; the call resets the rest
    EXPECT_EQ(j->use24Bit, 0);
    EXPECT_EQ(j->incrend, 0);

    DocPtr gif(doc_Create(FT_GIF));
    doc_ApplyOptions(gif.get(), "-nolzw");
    EXPECT_EQ(static_cast<GifDocument*>(gif.get())->nolzw, 1);

    DocPtr tiff(doc_Create(FT_TIFF));
    auto* t = static_cast<TiffDocument*>(tiff.get());
    doc_ApplyOptions(tiff.get(), "-dynamic -nolzw");
    EXPECT_EQ(t->dynamic, 1);
    EXPECT_EQ(t->nolzw, 1);
    // Called through the slot to show that its answer follows the flag the option has just set.
    EXPECT_EQ(tiff->isDynamic(tiff.get()), 1);
    // The flag left out falls back to 0, while nolzw stays 1 only because it is named again.
    doc_ApplyOptions(tiff.get(), "-nolzw");
    EXPECT_EQ(t->dynamic, 0);
    EXPECT_EQ(t->nolzw, 1);

    DocPtr g4(doc_Create(FT_G4));
    doc_ApplyOptions(g4.get(), "-dynamic");
    EXPECT_EQ(static_cast<G4Document*>(g4.get())->dynamic, 1);
    EXPECT_EQ(g4->isDynamic(g4.get()), 1);
}

// The number is mostly the choice's place in the registered list, counted from 0: g4 is 0, c4 is
// 4, litton is 5. The exception is imc, which stands at 3 but gives 2, the same as gtx. A missing
// option or an unknown choice gives -1.
TEST(DocumentTypes, TiledHeaderTypeOption) {
    struct Case {
        const char* options;
        int headerType;
    } cases[] = {
        {nullptr, -1},    {"-t g4", 0},     {"-t cals", 1},
        {"-t gtx", 2},    {"-t imc", 2},    {"-t c4", 4},
        {"-t litton", 5}, {"-t tiff", -1},  {"-t", 0} /* given, its choice left at the first */,
        {"-t CALS", -1},  {"-dynamic", -1},
    };
    for (const Case& c : cases) {
        DocPtr doc(doc_Create(FT_TG4));
        // Sets 1 first, so that a row expecting -1 shows the second call clearing an earlier
        // choice and not just a default.
        doc_ApplyOptions(doc.get(), "-t cals");
        doc_ApplyOptions(doc.get(), c.options);  // replaces what the first call set
        EXPECT_EQ(static_cast<G4Document*>(doc.get())->headerType, c.headerType)
            << (c.options ? c.options : "null");
    }
}

namespace {

// Holds copies of the texts, because the registry they are read from is cleared before the
// comparison.
struct Registered {
    int id;  // 0: the option has no number of its own
    std::string name;
    std::string label;
    std::string message;
    std::vector<std::string> choices;  // the first value's choices; empty for a flag
};

// Runs one register function on an empty registry and copies what it added, in list order. The
// registry is an ordinary list whose items are Option records.
std::vector<Registered> registeredBy(int (*registerOptions)(OptionRegistry*)) {
    std::vector<Registered> out;
    OptionRegistry* registry = list_Create();
    EXPECT_EQ(registerOptions(registry), 1);
    for (ListNode* n = registry->head; n; n = n->next) {
        auto* o = static_cast<Option*>(n->item);
        // The message may be null, and a std::string must not be built from null, so it becomes an
        // empty text. Name and label are copied unchecked, so every option has to have both.
        Registered r{o->id, o->name, o->label, o->message ? o->message : "", {}};
        // A flag has no value list at all. Where there is one, it must hold exactly one value, of
        // the choice type, before its choices are read.
        if (o->values) {
            EXPECT_EQ(list_Count(o->values), 1);
            auto* v = static_cast<OptionValue*>(o->values->head->item);
            EXPECT_EQ(v->type, OPTVAL_CHOICE);
            for (int i = 0; i < v->choiceCount; ++i)
                r.choices.push_back(v->choices[i]);
        }
        out.push_back(r);
    }
    // The options are reached through the list, so they are cleared while it still exists.
    opt_Clear(registry);
    list_Free(registry);
    return out;
}

void expectRegistered(const std::vector<Registered>& got, const std::vector<Registered>& want) {
    // Guards the indexing below. It returns from this helper only, so the calling test goes on
    // with its next register function.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // A wanted id of 0 compares the actual id with itself and so passes; the next check then
        // asks only that it is not 0. "24bit" and "t" are checked this way.
        EXPECT_EQ(got[i].id, want[i].id ? want[i].id : got[i].id) << want[i].name;
        EXPECT_NE(got[i].id, 0);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].label, want[i].label);
        EXPECT_EQ(got[i].message, want[i].message);
        EXPECT_EQ(got[i].choices, want[i].choices) << want[i].name;
    }
}

// The order counts: a bare "-incrend" takes the first choice, so "on" has to come first.
const std::vector<std::string> kOnOff = {"on", "off"};

}  // namespace

// Labels and messages exactly as registered, in registration order.
TEST(DocumentTypes, RegisteredOptions) {
    // Shared by several types, which must register the same id and texts. Position is checked too:
    // GIF has nolzw before incrend, while TIFF has it after dynamic.
    const Registered incrend{OPT_INCREND, "incrend", "incremental redering",
                             "Rendering Incrementally", kOnOff};
    const Registered nolzw{OPT_NOLZW, "nolzw", "disable LZW support", "Disabling LZW support", {}};
    expectRegistered(registeredBy(pngdoc_RegisterOptions), {incrend});
    expectRegistered(registeredBy(jpegdoc_RegisterOptions),
                     {incrend, {0, "24bit", "24 Bit", "Using 24 Bit", {}}});
    expectRegistered(registeredBy(gifdoc_RegisterOptions), {nolzw, incrend});
    expectRegistered(registeredBy(g4doc_RegisterOptions),
                     {incrend, {OPT_DYNAMIC, "dynamic", "dynamic G4", "Using dynamic G4", {}}});
    expectRegistered(
        registeredBy(tg4doc_RegisterOptions),
        {{0, "t", "header type", "Header type: %s", {"g4", "cals", "gtx", "imc", "c4", "litton"}}});
    expectRegistered(registeredBy(tiffdoc_RegisterOptions),
                     {{OPT_DYNAMIC, "dynamic", "dynamic TIFF", "Using dynamic TIFF", {}}, nolzw});
}

// A canvas the type still points at after handing it to a picture is released once, through
// the picture; one it never handed over is released by the type.
TEST(DocumentTypes, DestroyReleasesTheCanvasOnce) {
    // The work happens when doc goes out of scope at the end of each pass, with the canvas known
    // both to the picture and to the image field.
    for (int code : {FT_PNG, FT_JPEG}) {
        DocPtr doc(doc_Create(code));
        Canvas* canvas = canvas_Create(8, 8, 8);
        // The picture takes over the only reference. Setting image afterwards adds none, so a
        // second release would hit a canvas already freed.
        ASSERT_EQ(doc_AddPicture(doc.get(), doc_MakePicture(canvas)), 0);
        if (code == FT_PNG)
            static_cast<PngDocument*>(doc.get())->image = canvas;
        else
            static_cast<JpegDocument*>(doc.get())->image = canvas;
    }
    // Here no picture knows the canvas, so the image field is the only way to reach and release
    // it.
    DocPtr png(doc_Create(FT_PNG));
    static_cast<PngDocument*>(png.get())->image = canvas_Create(8, 8, 8);
}
