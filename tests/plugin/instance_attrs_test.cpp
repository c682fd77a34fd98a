// The instance record: defaults, the embedding attributes as one table, the about page, full-page
// mode, and the answers for missing instances and records.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

// Opens plug-in instances through a simulated browser and checks the record each one leaves
// behind. A table pairs embedding attributes with the fields they should produce, and one
// parameterised test runs every row by opening an instance, copying its record into a plain struct
// and comparing field by field. The remaining tests cover what a table row cannot express: page
// requests, full-page mode, memory use, and calls made with no instance or no record.
const std::string kAboutUrl = "http://www.velunza.example/velinline/abt.cgi?1.0";

// The fields the attributes set, as one comparable record.
struct Fields {
    // The initial values here are those of a record opened without attributes, which the first
    // table row verifies. This is the one field that starts nonzero.
    int colormapPrivate = 1;
    int paletteMode = 0;
    int actualSize = 0;
    // Order is left, top, right, bottom.
    int zoom[4] = {0, 0, 0, 0};
    int rotation = 0;
    int pictNum = 0;
    int vflip = 0;
    // For the two strings only the length is kept, which is enough to show where an overlong value
    // is cut.
    std::size_t hrefLength = 0;
    std::size_t targetLength = 0;
};

Fields fieldsOf(const PluginInstance* inst) {
    Fields f;
    f.colormapPrivate = inst->colormapPrivate;
    f.paletteMode = inst->paletteMode;
    f.actualSize = inst->actualSize;
    f.zoom[0] = inst->zoomArea.left;
    f.zoom[1] = inst->zoomArea.top;
    f.zoom[2] = inst->zoomArea.right;
    f.zoom[3] = inst->zoomArea.bottom;
    f.rotation = inst->rotation;
    f.pictNum = inst->pictNum;
    f.vflip = inst->vflip;
    // The length runs to the first null character, so the stored text must be terminated even when
    // it was cut.
    f.hrefLength = std::string(inst->href).size();
    f.targetLength = std::string(inst->target).size();
    return f;
}

// One row of the table. The text in what also becomes the test's name, so it must stay unique
// after punctuation and spaces are replaced.
struct AttrCase {
    const char* what;
    Attrs attrs;
    Fields want;
};

// Starts from the defaults and applies one change, so a row states only what differs. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
Fields with(void (*change)(Fields&)) {
    Fields f;
    change(f);
    return f;
}

// Names and values match in any case, and attributes apply in order, so a later valid one replaces
// an earlier one. For colormap, an empty value clears the private flag just as dithered does.
const AttrCase kAttrCases[] = {
    {"none", {}, Fields{}},
    {"private in capitals", {{"colormap", "PRIVATE"}}, Fields{}},
    {"dithered", {{"colormap", "dithered"}}, with([](Fields& f) { f.colormapPrivate = 0; })},
    {"empty colormap", {{"colormap", ""}}, with([](Fields& f) { f.colormapPrivate = 0; })},
    {"name in capitals", {{"COLORMAP", "Dithered"}}, with([](Fields& f) {
         f.colormapPrivate = 0;
     })},
    {"later wins", {{"colormap", "dithered"}, {"colormap", "private"}}, Fields{}},
    {"foreground", {{"palette", "Foreground"}}, with([](Fields& f) { f.paletteMode = 1; })},
    {"background", {{"palette", "background"}}, Fields{}},
    {"actual size", {{"actualsize", "TRUE"}}, with([](Fields& f) { f.actualSize = 1; })},
    {"not actual size", {{"actualsize", "false"}}, Fields{}},
    {"zoom area", {{"zoomarea", "10,20,110,220"}}, with([](Fields& f) {
         f.zoom[0] = 10;
         f.zoom[1] = 20;
         f.zoom[2] = 110;
         f.zoom[3] = 220;
     })},
    {"two numbers", {{"zoomarea", "10,20"}}, with([](Fields& f) {
         // Numbers missing from the list leave their fields at 0, so right and bottom stay unset.
         f.zoom[0] = 10;
         f.zoom[1] = 20;
     })},
    {"empty zoom area", {{"zoomarea", ""}}, Fields{}},
    {"rotation 45", {{"rotation", "45"}}, Fields{}},
    {"Rotation 90", {{"Rotation", "90"}}, with([](Fields& f) { f.rotation = 90; })},
    {"rotation 270 then 7", {{"rotation", "270"}, {"rotation", "7"}}, with([](Fields& f) {
         // An unsupported rotation is ignored rather than reset to 0: the 7 leaves the earlier 270
         // standing, just as 45 alone leaves the default.
         f.rotation = 270;
     })},
    {"pictnum", {{"pictnum", "3"}}, with([](Fields& f) { f.pictNum = 3; })},
    {"pictnum not a number", {{"pictnum", "three"}}, Fields{}},
    {"vflip", {{"vflip", "true"}}, with([](Fields& f) { f.vflip = 1; })},
    {"vflip no", {{"vflip", "no"}}, Fields{}},
    {"long target", {{"target", std::string(300, 't')}}, with([](Fields& f) {
         // A target of 300 characters is cut to 255, and in the next row an href of 2500 is cut to
         // 1999.
         f.targetLength = 255;
     })},
    {"long href", {{"href", std::string(2500, 'h')}}, with([](Fields& f) { f.hrefLength = 1999; })},
    {"other names", {{"width", "300"}, {"src", "x.gif"}}, Fields{}},
};

// Session is already a test fixture, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class Attributes : public Session, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(Attributes, SetTheRecord) {
    const AttrCase& c = GetParam();
    Open(50, 50, c.attrs);
    PluginInstance* inst = Inst();
    ASSERT_NE(inst, nullptr);
    Fields got = fieldsOf(inst), want = c.want;
    EXPECT_EQ(got.colormapPrivate, want.colormapPrivate);
    EXPECT_EQ(got.paletteMode, want.paletteMode);
    EXPECT_EQ(got.actualSize, want.actualSize);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.zoom[i], want.zoom[i]) << i;
    EXPECT_EQ(got.rotation, want.rotation);
    EXPECT_EQ(got.pictNum, want.pictNum);
    EXPECT_EQ(got.vflip, want.vflip);
    EXPECT_EQ(got.hrefLength, want.hrefLength);
    EXPECT_EQ(got.targetLength, want.targetLength);
    // None of the attributes in the table may make the browser fetch a page; about does that and
    // has its own test.
    EXPECT_EQ(host_CallCount(host, "NPN_GetURL"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Attributes, ::testing::ValuesIn(kAttrCases),
                         [](const ::testing::TestParamInfo<AttrCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so
                             // "Rotation 90" becomes Rotation_90. The cast keeps a negative char
                             // from reaching isalnum, where it would be undefined.
                             for (char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

using Instance = Session;

TEST_F(Instance, DefaultsOfANewRecord) {
    Open(50, 50);
    PluginInstance* inst = Inst();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->viewer, nullptr);
    EXPECT_EQ(inst->view, nullptr);
    EXPECT_EQ(inst->stream, nullptr);
    EXPECT_EQ(inst->rbuf, nullptr);
    EXPECT_EQ(inst->tempName, nullptr);
    EXPECT_EQ(inst->tempStream, nullptr);
    EXPECT_EQ(inst->mode, NP_EMBED);
    EXPECT_EQ(inst->npp, &host->npp);
    // The record is the single block taken from the browser's allocator during creation.
    EXPECT_EQ(host->memAllocCount, 1);
}

TEST_F(Instance, AboutOpensThePageOnceForEachOccurrence) {
    // The value does not matter, empty or not, and the name matches in any case, so two entries
    // give two requests.
    Open(50, 50, {{"about", ""}, {"ABOUT", "yes"}});
    ASSERT_EQ(host_CallCount(host, "NPN_GetURL"), 2);
    const HostCall* call = host_LastCall(host, "NPN_GetURL");
    EXPECT_EQ(call->url, kAboutUrl);
    EXPECT_EQ(call->target, "_current");
}

TEST_F(Instance, FullPageReadsNoAttributes) {
    Open(50, 50, {{"about", ""}, {"colormap", "dithered"}, {"rotation", "90"}}, "image/gif",
         NP_FULL);
    PluginInstance* inst = Inst();
    EXPECT_EQ(inst->mode, NP_FULL);
    // Full-page mode turns actual size on by itself, while an embedded instance starts with 0. The
    // colormap and rotation checks below would fail if the attributes passed above were read.
    EXPECT_EQ(inst->actualSize, 1);
    EXPECT_EQ(inst->colormapPrivate, 1);
    EXPECT_EQ(inst->rotation, 0);
    EXPECT_EQ(host_CallCount(host, "NPN_GetURL"), 0);
}

TEST_F(Instance, DestroyWithoutAWindowFreesTheRecord) {
    Open(50, 50);
    EXPECT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    // The block allocated for the record must be handed back through the browser's own memory
    // functions.
    EXPECT_EQ(host_MemOutstanding(host), 0);
}

// Without the browser's memory NPP_New fails and the instance keeps no data.
void* noMemory(uint32) {
    return nullptr;
}

TEST_F(Instance, NoMemoryForTheRecord) {
    // A copy of the browser's table is changed, so the host's own table stays intact for restoring
    // later.
    NPNetscapeFuncs starved = host_BrowserTable();
    starved.memalloc = noMemory;
    ASSERT_EQ(host->initialize(&starved), NPERR_NO_ERROR);
    NPP_t npp{};
    EXPECT_EQ(host->funcs.newp(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_OUT_OF_MEMORY_ERROR);
    EXPECT_EQ(npp.pdata, nullptr);
    // Initialising again with the normal table is needed because the plug-in would otherwise go on
    // using the allocator that returns null.
    ASSERT_EQ(host->initialize(&host->browser), NPERR_NO_ERROR);
}

// Every instance call with a null instance, or with an instance that has no record.
TEST_F(Instance, MissingInstanceOrRecord) {
    const NPPluginFuncs& f = host->funcs;
    EXPECT_EQ(f.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
              NPERR_INVALID_INSTANCE_ERROR);
    // Zero initialisation leaves pdata null, which makes this an instance without a record.
    NPP_t empty{};
    NPWindow window{};
    NPStream stream{};
    uint16 stype = 0;
    char bytes[4] = {1, 2, 3, 4};
    // The cast gives both list elements the same type, which the braced list needs for deduction.
    for (NPP npp : {static_cast<NPP>(nullptr), &empty}) {
        EXPECT_EQ(f.destroy(npp, nullptr), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(f.setwindow(npp, &window), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(f.newstream(npp, const_cast<char*>("image/gif"), &stream, 0, &stype),
                  NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(f.destroystream(npp, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(f.writeready(npp, &stream), 0x0FFFFFFF);
        // A write without a record reports all 4 bytes as taken, and writeready above offers a
        // large room, so the browser is not held up by a stream nobody reads.
        EXPECT_EQ(f.write(npp, &stream, 0, 4, bytes), 4);
        // This call returns nothing, so the test shows only that it comes back without crashing.
        f.asfile(npp, &stream, "/nonexistent");
    }
    Open(50, 50);
    // With a valid instance and record the null window itself is the error, so the code differs
    // from the one for a missing instance.
    EXPECT_EQ(f.setwindow(&host->npp, nullptr), NPERR_GENERIC_ERROR);
}

}  // namespace
}  // namespace plugintest
