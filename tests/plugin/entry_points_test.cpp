// The library's entry points: the size and version checks of both tables, what the plug-in
// table is filled with, the about query, and the registration strings of the version resource.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

// Calls the library's entry points with tables of chosen versions and sizes and checks both the
// answer and what was written. The library stores the address of the browser table it accepts, so
// the fixture holds that table as a member and shuts the library down before the member goes.
// Symbol reaches exported variables that show the library's state. The registration tests need no
// session, as they read the version resource by path.
class EntryPoints : public Session {
  protected:
    // Set in the constructor because it must be in place before SetUp runs; the tests then make
    // the NP_Initialize call themselves.
    EntryPoints() { initialise_ = false; }

    void TearDown() override {
        // The table handed to NP_Initialize here is this test's: the library lets go of it.
        if (host->shutdown) host->shutdown();
        Session::TearDown();
    }

    // T is the type of the exported variable and the result points at the variable itself, so
    // np_browserFuncs, a pointer, takes T = NPNetscapeFuncs* and gives a double pointer. The
    // result is null for a name that is not exported, so callers assert first.
    template <class T>
    T* Symbol(const char* name) {
        return reinterpret_cast<T*>(GetProcAddress(host->module, name));
    }

    NPNetscapeFuncs browser = host_BrowserTable();
};

struct PluginTableCase {
    uint16 size;
    NPError answer;
};

class PluginTable : public EntryPoints, public ::testing::WithParamInterface<PluginTableCase> {};

TEST_P(PluginTable, SizeBelow44IsRefusedUntouched) {
    NPPluginFuncs funcs;
    // The 0xAB filling makes a write to a refused table show in the comparison below. In an
    // accepted table it means that version 6 and the null event slot were written by the library.
    std::memset(&funcs, 0xAB, sizeof funcs);
    funcs.size = GetParam().size;
    NPPluginFuncs before = funcs;
    EXPECT_EQ(host->getEntryPoints(&funcs), GetParam().answer);
    if (GetParam().answer != NPERR_NO_ERROR) {
        EXPECT_EQ(std::memcmp(&funcs, &before, sizeof funcs), 0);
        return;
    }
    EXPECT_EQ(funcs.size, GetParam().size);
    EXPECT_EQ(funcs.version, 6);
    for (void* slot : {(void*)funcs.newp, (void*)funcs.destroy, (void*)funcs.setwindow,
                       (void*)funcs.newstream, (void*)funcs.destroystream, (void*)funcs.asfile,
                       (void*)funcs.writeready, (void*)funcs.write, (void*)funcs.print})
        EXPECT_NE(slot, nullptr);
    EXPECT_EQ(funcs.event, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PluginTable,
                         ::testing::Values(PluginTableCase{0, NPERR_INVALID_FUNCTABLE_ERROR},
                                           PluginTableCase{43, NPERR_INVALID_FUNCTABLE_ERROR},
                                           PluginTableCase{44, NPERR_NO_ERROR},
                                           PluginTableCase{sizeof(NPPluginFuncs), NPERR_NO_ERROR}));

TEST_F(EntryPoints, NullTablesAreRefused) {
    EXPECT_EQ(host->getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(host->initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
}

struct BrowserTableCase {
    uint16 version;
    uint16 size;
    NPError answer;
};

class BrowserTable : public EntryPoints, public ::testing::WithParamInterface<BrowserTableCase> {};

TEST_P(BrowserTable, MajorVersionAndSizeAreChecked) {
    char* query = Symbol<char>("np_aboutQuery");
    ASSERT_NE(query, nullptr);
    // Cleared first, so that text found after the call comes from this call and an empty buffer
    // shows that a refusal left it alone.
    query[0] = '\0';
    browser.version = GetParam().version;
    browser.size = GetParam().size;
    EXPECT_EQ(host->initialize(&browser), GetParam().answer);
    EXPECT_EQ(std::string(query), GetParam().answer == NPERR_NO_ERROR ? "abt.cgi?1.0" : "");
}

// The high byte is the major version: 0x0100 is refused although its size of 48 is enough, while
// 0x00FF has major 0 and passes. Sizes 47 and 48 lie on either side of the limit.
INSTANTIATE_TEST_SUITE_P(
    VersionsAndSizes, BrowserTable,
    ::testing::Values(BrowserTableCase{0x0100, 48, NPERR_INCOMPATIBLE_VERSION_ERROR},
                      BrowserTableCase{0x0109, 200, NPERR_INCOMPATIBLE_VERSION_ERROR},
                      BrowserTableCase{0x0009, 47, NPERR_INVALID_FUNCTABLE_ERROR},
                      BrowserTableCase{0x0009, 48, NPERR_NO_ERROR},
                      BrowserTableCase{0x00FF, sizeof(NPNetscapeFuncs), NPERR_NO_ERROR}));

TEST_F(EntryPoints, ShutdownForgetsTheBrowserTable) {
    NPNetscapeFuncs** kept = Symbol<NPNetscapeFuncs*>("np_browserFuncs");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, nullptr);
    ASSERT_EQ(host->initialize(&browser), NPERR_NO_ERROR);
    // The address is kept, not a copy, so the caller's table has to live until shutdown.
    EXPECT_EQ(*kept, &browser);
    EXPECT_EQ(host->shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(*kept, nullptr);
}

// Empty parts are kept, so n bars give n + 1 parts and empty text gives one empty part. In cgm|wmf
// the bar at 3 yields cgm, start moves to 4 and wmf is added after the loop.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

struct Registration {
    const char* mime;
    const char* extents;
    const char* openName;
};

constexpr Registration kRegistrations[] = {
    {"image/x-cgm", "cgm", "CGM (*.cgm)"},
    {"image/x-wmf", "wmf", "WMF (*.wmf)"},
    {"image/x-cmu-raster", "ras;*.sun", "Sun Raster (*.ras;*.sun)"},
    {"image/x-tg4", "tg4", "Tiled Group4 (*.tg4)"},
    {"image/x-g4", "g4", "Group4 (*.g4 )"},
    {"image/x-eps", "eps;*.epsi;*.epsf", "EPS (*.eps;*.epsi;*.epsf)"},
    {"image/x-MS-bmp", "bmp", "BMP (*.bmp)"},
    {"image/x-portable-bitmap", "pbm", "PBM (*.pbm)"},
    {"image/x-portable-graymap", "pgm", "PGM (*.pgm)"},
    {"image/x-portable-pixmap", "ppm", "PPM (*.ppm)"},
    {"image/x-rgb", "rgb", "SGI RGB(*.rgb)"},
    {"image/tiff", "tif;*.tiff", "TIFF (*.tif;*.tiff)"},
    {"image/x-png", "png", "PNG(*.png)"},
    {"image/gif", "gif", "GIF (*.gif)"},
    {"image/jpeg", "jpg;*.jpe;*.jpeg", "JPEG (*.jpg;*.jpe;*.jpeg)"},
    {"image/cgm", "cgm", "CGM (*.cgm)"},
};

TEST(Registration, SixteenEntriesInOneOrder) {
    HostRegistration reg;
    ASSERT_EQ(host_ReadRegistration(QV_PLUGIN_PATH, &reg), 0);
    std::vector<std::string> mimes = split(reg.mimeTypes), extents = split(reg.fileExtents),
                             names = split(reg.fileOpenName);
    ASSERT_EQ(mimes.size(), 16u);
    ASSERT_EQ(extents.size(), 16u);
    ASSERT_EQ(names.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(mimes[i], kRegistrations[i].mime) << i;
        EXPECT_EQ(extents[i], kRegistrations[i].extents) << i;
        EXPECT_EQ(names[i], kRegistrations[i].openName) << i;
    }
    // The extension matches without regard to case, and also as a later alternative in tif;*.tiff.
    // The next check depends on the order of the entries: cgm stands in entries 0 and 15, and the
    // first one wins.
    EXPECT_EQ(host_MimeFromExtension(reg, "x/picture.TIFF"), "image/tiff");
    EXPECT_EQ(host_MimeFromExtension(reg, "picture.cgm"), "image/x-cgm");
}

TEST(Registration, VersionFields) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(QV_PLUGIN_PATH, &handle);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(QV_PLUGIN_PATH, handle, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    // High word 1 and low word 0 make 1.0, and the zero dwFileVersionLS gives the last two parts
    // of 1, 0, 0, 0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // The low word is the language 0x0409 and the high word the code page 0x04E4. The string block
    // read below is named the other way round, language first: 040904E4.
    EXPECT_EQ(*static_cast<const DWORD*>(value), 0x04E40409u);
    struct Field {
        const char* key;
        const char* text;
    };
    const Field fields[] = {
        {"ProductName", "Velunza Inline Netscape Plugin"},
        {"FileDescription", "Velunza Inline Netscape Plugin MFC Extension DLL"},
        {"InternalName", "VELUNZAINLINE"},
        {"OriginalFilename", "NPVLNZA.DLL"},
        {"ProductVersion", "1.0"},
        {"FileVersion", "1, 0, 0, 0"},
    };
    for (const Field& f : fields) {
        std::string path = std::string("\\StringFileInfo\\040904E4\\") + f.key;
        ASSERT_TRUE(VerQueryValueA(block.data(), path.c_str(), &value, &length)) << f.key;
        EXPECT_STREQ(static_cast<const char*>(value), f.text) << f.key;
    }
}

}  // namespace
}  // namespace plugintest
