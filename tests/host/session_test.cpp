// Browser sessions with the fake plug-in: entry points, the recording browser table, window,
// instance, streaming in blocks or as a file, input, pixels, and a clean end.
#include <gtest/gtest.h>

#include <sstream>

#include "desktop.h"
#include "host/host.h"
#include "tests/support/support.h"

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Looks up the plug-in's fake_Log by name and copies the text into a string, because the plug-in's
// pointer may change with its next logged call. It needs the library loaded, so it must be called
// before host_EndSession.
std::string fakeLog(Host* host) {
    using LogFn = const char* (*)();
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    auto fn = reinterpret_cast<LogFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(host->module, "fake_Log")));
    return fn ? fn() : "";
}

// The newline that ends the log does not produce an empty last entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The lines of the log that start with `prefix`.
std::vector<std::string> logged(Host* host, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines(fakeLog(host)))
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// Gives each test a host with the fake plug-in loaded and initialized, but no window or instance
// yet. Afterwards it ends the session and checks that all browser memory, windows, menus and
// drawing objects were given back, so every test is a leak test too.
class Session : public testing::Test {
  protected:
    void SetUp() override {
        host = host_Create();
        // A fatal failure here skips the test body, but TearDown still runs, so ending a
        // half-started session has to work.
        ASSERT_EQ(host_LoadLibrary(host, QV_FAKE_PLUGIN_PATH), 0) << host->error;
        ASSERT_EQ(host_Initialize(host), 0) << host->error;
    }
    void TearDown() override {
        // Some tests have ended the session already, so a second end must do no harm. The counters
        // live in the host and have to be read before host_Destroy.
        host_EndSession(host);
        EXPECT_EQ(host_MemOutstanding(host), 0);
        EXPECT_EQ(host->memFreeUnknown, 0);
        EXPECT_EQ(host_LiveReport(), "windows 0, menus 0, drawing objects 0");
        host_Destroy(host);
    }
    // Follows a browser's order: window, instance, NPP_SetWindow, then the waiting messages, so
    // that a test can read painted pixels straight away. The ASSERTs leave only this helper; the
    // calling test goes on after a failure.
    void open(const Attrs& attrs, int width = 64, int height = 48) {
        ASSERT_EQ(host_CreateWindow(host, width, height), 0) << host->error;
        ASSERT_EQ(host_NewInstance(host, "image/gif", NP_EMBED, attrs), 0) << host->error;
        ASSERT_EQ(host_SetWindow(host), 0) << host->error;
        host_Pump(host);
    }
    Host* host = nullptr;
};

TEST_F(Session, HandsOverFullTablesAndEndsInOrder) {
    // Compares the whole log, so any further logged call during loading or initializing would fail
    // here.
    EXPECT_EQ(fakeLog(host), "NP_GetEntryPoints size " + std::to_string(sizeof(NPPluginFuncs)) +
                                 "\nNP_Initialize version 0009 size " +
                                 std::to_string(sizeof(NPNetscapeFuncs)) + "\n");
    EXPECT_EQ(host->funcs.version, 6);
    open({{"about", ""}});
    // Ends the session early to inspect what remains; fakeLog must not be used after this point.
    host_EndSession(host);
    // The log went with the library; the host's own record of the calls stays.
    ASSERT_EQ(host_CallCount(host, "NPN_GetURL"), 1);
    const HostCall* url = host_LastCall(host, "NPN_GetURL");
    EXPECT_EQ(url->url, "about:fake");
    EXPECT_EQ(url->target, "_current");
    EXPECT_FALSE(url->targetNull);
    // The instance pointer the plug-in passes back must be the very one it was given, not a copy.
    EXPECT_EQ(url->instance, &host->npp);
    // The single allocation is the fake's instance record, made in NPP_New and freed in
    // NPP_Destroy.
    EXPECT_EQ(host_CallCount(host, "NPN_MemAlloc"), 1);
    EXPECT_EQ(host_CallCount(host, "NPN_MemFree"), 1);
    EXPECT_EQ(host->memAllocCount, 1);
    EXPECT_EQ(host->memFreeCount, 1);
    EXPECT_EQ(host_LastCall(host, "NPN_Status")->text, "fake: window");
    EXPECT_EQ(host->module, nullptr);
    EXPECT_FALSE(host->initialized);
}

TEST_F(Session, NewInstancePassesModeAndAttributes) {
    // Sets up by hand because open() always uses NP_EMBED. NPP_SetWindow is never called, so the
    // fake is also destroyed without having subclassed a window.
    ASSERT_EQ(host_CreateWindow(host, 20, 10), 0);
    ASSERT_EQ(host_NewInstance(host, "image/tiff", NP_FULL, {{"Rotation", "90"}, {"href", ""}}), 0);
    // The space at the end of the prefix keeps NPP_NewStream lines out of the result.
    EXPECT_EQ(logged(host, "NPP_New "),
              std::vector<std::string>{"NPP_New image/tiff mode 2 argc 2"});
    // An attribute without a value must arrive as an empty string and not be dropped.
    EXPECT_EQ(logged(host, "attr"), (std::vector<std::string>{"attr Rotation=90", "attr href="}));
    EXPECT_NE(host->npp.pdata, nullptr);
    EXPECT_EQ(host_NewInstance(host, "image/tiff", NP_FULL, {}), -1);  // one at a time
}

TEST_F(Session, WindowSequencesReachThePlugin) {
    open({{"colour", "336699"}}, 30, 20);
    // A procedure other than the browser's own shows that the plug-in has subclassed the window.
    EXPECT_NE(GetWindowLongPtrA(host->window, GWLP_WNDPROC), (LONG_PTR)host_BrowserWindowProc());
    HostImage image;
    ASSERT_EQ(host_ReadPixels(host, &image), 0);
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.height, 20);
    EXPECT_EQ(host_PixelAt(image, 0, 0), 0x336699);
    // The corner opposite to (0, 0): both holding the colour shows that the fill covers the whole
    // 30 x 20 area.
    EXPECT_EQ(host_PixelAt(image, 29, 19), 0x336699);
    EXPECT_EQ(host_SetNullWindow(host), 0);
    // The null window must make the plug-in put the browser's procedure back while the window
    // itself lives on.
    EXPECT_EQ(GetWindowLongPtrA(host->window, GWLP_WNDPROC), (LONG_PTR)host_BrowserWindowProc());
    // A resize hands the window over again, so the fake subclasses it anew and the repaint below
    // shows its colour at the new size.
    EXPECT_EQ(host_Resize(host, 50, 40), 0);
    EXPECT_EQ(logged(host, "NPP_SetWindow"),
              (std::vector<std::string>{"NPP_SetWindow 30x20", "NPP_SetWindow null",
                                        "NPP_SetWindow 50x40"}));
    host_Paint(host);
    ASSERT_EQ(host_ReadPixels(host, &image), 0);
    EXPECT_EQ(image.width, 50);
    EXPECT_EQ(host_PixelAt(image, 49, 39), 0x336699);
}

// `writes` is the full list of expected NPP_Write lines, in order, each with offset, bytes offered
// and bytes taken.
struct BlockCase {
    const char* name;
    int size;     // bytes streamed
    int block;    // host's block size
    Attrs attrs;  // the fake's pace
    std::vector<std::string> writes;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

// Session stays a plain fixture for TEST_F; the parameter is mixed in only here.
class Blocks : public Session, public testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, FollowWriteReadyAndWhatWriteTook) {
    const BlockCase& c = GetParam();
    open(c.attrs);
    qvtest::TempDir dir;
    std::string path = dir.file("p.gif");
    // The fake ignores the bytes, so only their number matters.
    qvtest::writeFile(path, std::vector<std::uint8_t>(c.size, 7));
    ASSERT_EQ(host_StreamFile(host, path.c_str(), "image/gif", c.block), 0) << host->error;
    EXPECT_EQ(logged(host, "NPP_Write"), c.writes);
    EXPECT_EQ(logged(host, "NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream 0"});
    // No case sets stype, so the fake asks for NP_NORMAL and must not be handed a file name.
    EXPECT_TRUE(logged(host, "NPP_StreamAsFile").empty());
    EXPECT_FALSE(host->streamLive);
}

// Each offer is the smallest of block size, WriteReady's answer and bytes left: 1500 bytes with
// block 1000 and ready 600 go out as 600, 600 and 300. In PartialWrite the offset moves by what
// was taken, so 900 offered and 400 taken leads to 500 at offset 400. EmptyFile expects no write
// at all, but still a normal end.
INSTANTIATE_TEST_SUITE_P(
    Paces, Blocks,
    testing::Values(BlockCase{"BlockSize",
                              2500,
                              1000,
                              {},
                              {"NPP_Write 0 1000 -> 1000", "NPP_Write 1000 1000 -> 1000",
                               "NPP_Write 2000 500 -> 500"}},
                    BlockCase{"WriteReady",
                              1500,
                              1000,
                              {{"ready", "600"}},
                              {"NPP_Write 0 600 -> 600", "NPP_Write 600 600 -> 600",
                               "NPP_Write 1200 300 -> 300"}},
                    BlockCase{"PartialWrite",
                              900,
                              8192,
                              {{"take", "400"}},
                              {"NPP_Write 0 900 -> 400", "NPP_Write 400 500 -> 400",
                               "NPP_Write 800 100 -> 100"}},
                    BlockCase{"EmptyFile", 0, 8192, {}, {}}),
    [](const testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

TEST_F(Session, StreamAsFileGetsTheAbsolutePath) {
    for (uint16 stype : {NP_ASFILE, NP_ASFILEONLY}) {
        SCOPED_TRACE(stype);
        // The window outlives the instance destroyed at the end of the first round, so the second
        // round reuses it.
        if (!host->window) {
            ASSERT_EQ(host_CreateWindow(host, 16, 16), 0);
        }
        ASSERT_EQ(host_NewInstance(host, "image/x-portable-pixmap", NP_EMBED,
                                   {{"stype", std::to_string(stype)}}),
                  0);
        std::string file = qvtest::fixture("pnm/colours.ppm");
        // realpath allocates the result, which is copied and then freed; it returns null for a
        // missing file.
        char* full = realpath(file.c_str(), nullptr);
        ASSERT_NE(full, nullptr);
        std::string abs = full;
        std::free(full);
        ASSERT_EQ(host_StreamFile(host, file.c_str(), "image/x-portable-pixmap", 8192), 0);
        std::vector<std::string> log = lines(fakeLog(host));
        // NP_ASFILE delivers the bytes and then the file name, so three lines end the log;
        // NP_ASFILEONLY leaves out the write and has two. The single write relies on the fixture
        // fitting into one block of 8192 bytes.
        std::vector<std::string> tail(log.end() - (stype == NP_ASFILE ? 3 : 2), log.end());
        std::vector<std::string> want;
        if (stype == NP_ASFILE)
            want.push_back("NPP_Write 0 " + std::to_string(qvtest::readFile(file).size()) + " -> " +
                           std::to_string(qvtest::readFile(file).size()));
        want.push_back("NPP_StreamAsFile " + abs);
        want.push_back("NPP_DestroyStream 0");
        EXPECT_EQ(tail, want);
        EXPECT_EQ(logged(host, "NPP_NewStream").back(),
                  "NPP_NewStream image/x-portable-pixmap file://" + abs + " end " +
                      std::to_string(qvtest::readFile(file).size()));
        // A host holds one instance at a time, so this one must go before the next round can
        // create its own.
        ASSERT_EQ(host_DestroyInstance(host), 0);
    }
}

// With ready at 0 no byte can ever be written; the host has to give up instead of asking forever.
TEST_F(Session, APluginThatTakesNothingEndsTheStreamWithAnError) {
    open({{"ready", "0"}});
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("p.gif"), std::string("GIF89a"));
    EXPECT_EQ(host_StreamFile(host, dir.file("p.gif").c_str(), "image/gif", 8192), -1);
    EXPECT_EQ(host->error, "the plug-in stopped taking data after 0 bytes");
    // Reason 1 tells the plug-in that the stream broke off; a complete stream ends with 0.
    EXPECT_EQ(logged(host, "NPP_DestroyStream"), std::vector<std::string>{"NPP_DestroyStream 1"});
    EXPECT_FALSE(host->streamLive);
}

TEST_F(Session, StreamingErrors) {
    open({});
    EXPECT_EQ(host_StreamFile(host, "/no/such/file.gif", "image/gif", 8192), -1);
    EXPECT_EQ(host->error, "cannot open /no/such/file.gif");
    // A folder has to be refused as well, not streamed as an empty file.
    EXPECT_EQ(host_StreamFile(host, qvtest::fixture("pnm").c_str(), "image/gif", 8192), -1);
    EXPECT_EQ(host_WriteStream(host, nullptr, 0, 8192), -1);  // no stream open
    ASSERT_EQ(host_NewStream(host, qvtest::fixture("pnm/colours.ppm").c_str(), "image/gif"), 0);
    unsigned char byte = 0;
    // A block size of 0 could never make progress, so it is refused. The stream stays open, as the
    // next write shows by returning the 1 byte taken.
    EXPECT_EQ(host_WriteStream(host, &byte, 1, 0), -1);
    EXPECT_EQ(host_WriteStream(host, &byte, 1, 1), 1);
    // The session's end breaks off the open stream before destroying the instance.
    host_EndSession(host);
    // The instance record is freed exactly once, even though a stream was still open.
    EXPECT_EQ(host_CallCount(host, "NPN_MemFree"), 1);
}

TEST_F(Session, InputReachesTheWindow) {
    open({});
    std::vector<HostEvent> script;
    std::string error;
    // Covers each kind of input the fake logs. All of it goes through the window, so the log
    // proves that messages reach the plug-in's procedure.
    ASSERT_EQ(host_ParseScript("ldown 3 4 ctrl\nmove 6 14 ctrl\nlup 6 14\nrclick 1 2 shift\n"
                               "scroll h thumbtrack 40\nscroll v 1\nsize 80 60\npalette\n",
                               &script, &error),
              0)
        << error;
    ASSERT_EQ(host_RunScript(host, script), 0) << host->error;
    // Builds the expected line with the fake's own format: the message in hex, the rest in
    // decimal.
    auto hex = [](UINT m, int x, int y, UINT keys) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "mouse %04x %d %d keys %u", m, x, y, keys);
        return std::string(buf);
    };
    // The key state describes the moment after the event: the pressed button is set on the way
    // down and during the drag, and gone on release. That is why "lup" gives 0 and the right
    // button's release keeps only shift.
    EXPECT_EQ(
        logged(host, "mouse"),
        (std::vector<std::string>{
            hex(WM_LBUTTONDOWN, 3, 4, MK_LBUTTON | MK_CONTROL),
            hex(WM_MOUSEMOVE, 6, 14, MK_LBUTTON | MK_CONTROL), hex(WM_LBUTTONUP, 6, 14, 0),
            hex(WM_RBUTTONDOWN, 1, 2, MK_RBUTTON | MK_SHIFT), hex(WM_RBUTTONUP, 1, 2, MK_SHIFT)}));
    // "thumbtrack" is logged as code 5, and the vertical scroll without a position as 0.
    EXPECT_EQ(logged(host, "scroll"), (std::vector<std::string>{"scroll h 5 40", "scroll v 1 0"}));
    // Only the script's resize is logged; the window was created before the fake subclassed it.
    EXPECT_EQ(logged(host, "size"), std::vector<std::string>{"size 80 60"});
    EXPECT_EQ(logged(host, "palette"), std::vector<std::string>{"palette"});
    EXPECT_EQ(logged(host, "NPP_SetWindow").back(), "NPP_SetWindow 80x60");
}

// Uses no fixture, since loading is meant to fail. Without a library, initializing and creating an
// instance must return -1, and the host must still be destroyed normally.
TEST(HostLibrary, ReportsWhatCannotBeLoaded) {
    Host* host = host_Create();
    EXPECT_EQ(host_LoadLibrary(host, "/no/such/npx.so"), -1);
    EXPECT_EQ(host->error, "cannot find the plug-in library /no/such/npx.so");
    // A file that is no library.
    EXPECT_EQ(host_LoadLibrary(host, qvtest::fixture("pnm/colours.ppm").c_str()), -1);
    EXPECT_NE(host->error.find("cannot load"), std::string::npos);
    EXPECT_EQ(host_Initialize(host), -1);
    EXPECT_EQ(host_NewInstance(host, "image/gif", NP_EMBED, {}), -1);
    host_Destroy(host);
}

TEST(HostLibrary, ReadsTheRegistrationStrings) {
    HostRegistration reg;
    ASSERT_EQ(host_ReadRegistration(QV_FAKE_PLUGIN_PATH, &reg), 0);
    EXPECT_EQ(reg.mimeTypes, "image/x-portable-pixmap|image/gif|image/tiff");
    EXPECT_EQ(reg.fileExtents, "ppm|gif|tif;*.tiff");
    EXPECT_EQ(reg.fileOpenName, "PPM (*.ppm)|GIF (*.gif)|TIFF (*.tif;*.tiff)");
    EXPECT_EQ(host_MimeFromExtension(reg, "a/b.TIFF"), "image/tiff");
    // Reading the strings must leave no window, menu or drawing object behind.
    EXPECT_EQ(host_LiveReport(), "windows 0, menus 0, drawing objects 0");
}

// host_Show goes through loading, window, instance, stream and script in one call and leaves the
// session open, so the log and pixels can be read afterwards. Ending it is left to host_Destroy,
// which the report on the last line checks.
TEST(HostLibrary, ShowRunsTheWholeSequence) {
    qvtest::TempDir dir;
    std::string script = dir.file("s.txt");
    qvtest::writeFile(script, std::string("click 2 2\n"));
    HostOptions options;
    options.width = 12;
    options.height = 9;
    options.attrs = {{"colour", "ff8000"}, {"stype", "3"}};
    options.scriptPath = script;
    Host* host = host_Create();
    ASSERT_EQ(
        host_Show(host, QV_FAKE_PLUGIN_PATH, qvtest::fixture("pnm/colours.ppm").c_str(), options),
        0)
        << host->error;
    // The type is found from the ppm extension, and mode 1, NP_EMBED, is what the options give
    // when nothing else is set.
    EXPECT_EQ(logged(host, "NPP_New "),
              std::vector<std::string>{"NPP_New image/x-portable-pixmap mode 1 argc 2"});
    // One click is two messages, button down and button up.
    EXPECT_EQ(logged(host, "mouse").size(), 2u);
    HostImage image;
    ASSERT_EQ(host_ReadPixels(host, &image), 0);
    EXPECT_EQ(image.width, 12);
    EXPECT_EQ(host_PixelAt(image, 11, 8), 0xFF8000);
    host_Destroy(host);

    // `error` is only the start of the expected message, because two of the rows go on with a path
    // that depends on the checkout.
    struct Bad {
        const char* file;
        const char* mime;
        const char* script;
        const char* error;
    } bad[] = {
        {"pnm/grey15.pgm", "", nullptr, "no MIME type is registered for "},
        {"pnm/none.ppm", "", nullptr, "cannot open "},
        {"pnm/colours.ppm", "", "/no/script", "/no/script: cannot read the script /no/script"},
    };
    for (const Bad& b : bad) {
        Host* h = host_Create();
        HostOptions o;
        // Empty in every row, so the type has to come from the extension; the fake registers none
        // for pgm.
        o.mime = b.mime;
        if (b.script) o.scriptPath = b.script;
        EXPECT_EQ(host_Show(h, QV_FAKE_PLUGIN_PATH, qvtest::fixture(b.file).c_str(), o), -1);
        // rfind with position 0 matches only at the very start, so this tests for a prefix.
        EXPECT_EQ(h->error.rfind(b.error, 0), 0u) << h->error;
        host_Destroy(h);
    }
    EXPECT_EQ(host_LiveReport(), "windows 0, menus 0, drawing objects 0");
}

}  // namespace
