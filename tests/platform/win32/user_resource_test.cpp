// Module resources (cursors, strings, the version block), standard cursors, and libraries
// loaded over the dynamic loader.
#include <resblock.h>
#include <winver.h>

#include <cmath>
#include <cstring>

#include "tests/platform/win32/user_fixture.h"

using usertest::UserTest;

namespace {

// One bit for each pixel: 32 pixels make 4 bytes a row, and 32 rows make 128 bytes.
const BYTE kPlane[4 * 32] = {};  // 32 x 32, rows of 4 bytes

// Both pointers lead to the same plane, which has to live as long as the cursor record does.
const RESBLOCK_CURSOR kZoomCursor = {16, 5, 32, 32, kPlane, kPlane};

// The 3 that ends kVersion is the number of these rows and must change with them.
const RESBLOCK_STRING kVersionStrings[] = {
    {"ProductName", "Test Product"},
    {"MIMEType", "image/x-cgm|image/gif"},
    {"FileVersion", "1, 0, 0, 0"},
};

// 0x0409 and 0x04E4 form the key 040904E4 under which the strings are found. The version
// 0x00010000 holds 1 in its high word and 0 in its low word.
const RESBLOCK_VERSION kVersion = {
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00010000, 0, 0x00010000, 0, VS_FFI_FILEFLAGSMASK, 0,
     VOS__WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0},
    0x0409,
    0x04E4,
    kVersionStrings,
    3};

const char kHello[] = "Hello";

// Entries are found by type and id together. The string's size leaves out the terminator, so its
// resource is 5 bytes long.
const RESBLOCK_ENTRY kResources[] = {
    {RT_CURSOR, MAKEINTRESOURCE(129), &kZoomCursor, sizeof kZoomCursor},
    {RT_STRING, MAKEINTRESOURCE(7), kHello, sizeof kHello - 1},
    {RT_VERSION, MAKEINTRESOURCE(VS_VERSION_INFO), &kVersion, sizeof kVersion},
};

RESBLOCK_MODULE(kResources);

// Finds the module by an address inside it, so the flag makes the name parameter a pointer to the
// table rather than text. The result stays null if the lookup fails.
HMODULE self() {
    HMODULE h = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCSTR>(&kResources), &h);
    return h;
}

}  // namespace

TEST_F(UserTest, ModuleOfAnAddressIsTheProgram) {
    EXPECT_NE(self(), nullptr);
    EXPECT_EQ(self(), GetModuleHandleA(nullptr));
    // Asking for a handle does not load anything, so an unknown name answers null.
    EXPECT_EQ(GetModuleHandleA("no-such-library.so"), nullptr);
}

TEST_F(UserTest, CursorsFromResourcesAndStandardOnes) {
    HCURSOR zoom = LoadCursorA(self(), MAKEINTRESOURCE(129));
    ASSERT_NE(zoom, nullptr);
    // Loading again hands out the same handle, so the test has no cursor to destroy.
    EXPECT_EQ(LoadCursorA(self(), MAKEINTRESOURCE(129)), zoom);  // shared
    EXPECT_EQ(desk_CursorName(zoom), 129);
    EXPECT_EQ(LoadCursorA(self(), MAKEINTRESOURCE(130)), nullptr);
    // A null module means the standard cursors, and 129 is not one of them even though this
    // program has a resource with that id.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCE(129)), nullptr);

    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(cross, arrow);
    EXPECT_EQ(desk_CursorName(cross), 32515);
    // SetCursor answers the cursor it replaces, and none has been set yet.
    EXPECT_EQ(SetCursor(zoom), nullptr);
    EXPECT_EQ(SetCursor(arrow), zoom);
    EXPECT_EQ(GetCursor(), arrow);

    // A window's class cursor is set over its client area.
    WNDCLASSA wc{};
    // DefWindowProcA is what applies the class cursor when WM_SETCURSOR arrives, so a procedure
    // that did not pass that message on would leave the arrow in place.
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = cross;
    wc.lpszClassName = "Crossed";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "Crossed", "", 0, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    desk_SendMouse(w, WM_MOUSEMOVE, 1, 1, 0);
    EXPECT_EQ(GetCursor(), cross);
    DestroyWindow(w);
}

TEST_F(UserTest, StringsAndRawResources) {
    // Room for three characters and the terminator, so "Hello" is cut to "Hel" and the answer is
    // 3.
    char text[4];
    EXPECT_EQ(LoadStringA(self(), 7, text, sizeof text), 3);
    EXPECT_STREQ(text, "Hel");
    EXPECT_EQ(LoadStringA(self(), 8, text, sizeof text), 0);
    // A missing string also empties the buffer, so the earlier "Hel" does not survive.
    EXPECT_STREQ(text, "");
    // The string is stored under its own id, so the raw lookup finds the same entry that
    // LoadStringA reads.
    HRSRC r = FindResourceA(self(), MAKEINTRESOURCE(7), RT_STRING);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(self(), r), 5u);
    // The resource has no terminator, hence a comparison of exactly five bytes.
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(self(), r)), "Hello", 5), 0);
    EXPECT_EQ(FindResourceA(self(), MAKEINTRESOURCE(7), RT_CURSOR), nullptr);
}

// Reads the version block back from the running program's own file, which Linux offers as
// /proc/self/exe, so the table above is tested as it was linked in.
TEST_F(UserTest, VersionResourceOfTheProgramFile) {
    const char* file = "/proc/self/exe";
    // Starts at 1 so that the later check proves the call wrote the zero.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    // A buffer one byte short is refused outright instead of being filled in part.
    EXPECT_FALSE(GetFileVersionInfoA(file, 0, size - 1, block.data()));  // too small
    ASSERT_TRUE(GetFileVersionInfoA(file, 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    // The answered pointers lead into the block, so the vector must stay alive and unchanged while
    // they are used.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00010000u);
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // The language is in the low word and the character set in the high word, which reverses their
    // order in the query key 040904E4.
    EXPECT_EQ(*static_cast<DWORD*>(value), 0x04E40409u);

    // Keys match whatever their case, as the second row shows. The fourth row differs in the
    // language alone, and that is enough to find nothing.
    struct Case {
        const char* query;
        const char* value;  // null: not found
    } cases[] = {
        {"\\StringFileInfo\\040904E4\\MIMEType", "image/x-cgm|image/gif"},
        {"\\StringFileInfo\\040904e4\\productname", "Test Product"},
        {"\\StringFileInfo\\040904E4\\FileVersion", "1, 0, 0, 0"},
        {"\\StringFileInfo\\040704E4\\MIMEType", nullptr},
        {"\\StringFileInfo\\040904E4\\Missing", nullptr},
        {"\\Other", nullptr},
    };
    for (const Case& c : cases) {
        BOOL found = VerQueryValueA(block.data(), c.query, &value, &length);
        EXPECT_EQ(found, c.value != nullptr) << c.query;
        if (found && c.value) {
            EXPECT_STREQ(static_cast<char*>(value), c.value);
            // The length counts the terminator: "Test Product" answers 13.
            EXPECT_EQ(length, std::strlen(c.value) + 1);
        }
    }
    EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file.so", nullptr), 0u);
}

// Loads are counted per module: two loads need two frees, and the handle stays live in between.
// After the last free the handle is refused.
TEST_F(UserTest, LibrariesLoadFindAndFree) {
    HMODULE m = LoadLibraryA("libm.so.6");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LoadLibraryA("libm.so.6"), m);  // the same module, one more load
    EXPECT_EQ(h32_LiveCount(H32_MODULE), 1);
    using CosFn = double (*)(double);
    // FARPROC stands for every signature: convert back to the real one before the call.
    auto cosine = reinterpret_cast<CosFn>(reinterpret_cast<void*>(GetProcAddress(m, "cos")));
    // Must hold before the call below, which would otherwise jump through a null pointer.
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(m, "no_such_function"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    // The first free took back one of two loads, so the module is still there.
    EXPECT_EQ(h32_LiveCount(H32_MODULE), 1);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(h32_LiveCount(H32_MODULE), 0);
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("no-such-library.so"), nullptr);
    // Entry points of the program itself.
    EXPECT_NE(GetProcAddress(GetModuleHandleA(nullptr), "GlobalAlloc"), nullptr);
}
