// The browser plug-in interface's published values, and its records used beside the window
// manager's types as the plug-in uses them.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/npapi/include/npapi.h"

// Browser and plug-in are built separately and agree through these numbers and layouts alone, so a
// changed value would break that agreement without a compile error.
TEST(PluginInterface, PublishedValues) {
    // The constants come from separate sets, so equal values such as NP_EMBED and NP_NORMAL do not
    // clash.
    struct Case {
        long value, expected;
    } cases[] = {
        {NPERR_NO_ERROR, 0},
        {NPERR_GENERIC_ERROR, 1},
        {NPERR_INVALID_INSTANCE_ERROR, 2},
        {NPERR_INVALID_FUNCTABLE_ERROR, 3},
        {NPERR_OUT_OF_MEMORY_ERROR, 5},
        {NPERR_INCOMPATIBLE_VERSION_ERROR, 8},
        {NP_EMBED, 1},
        {NP_FULL, 2},
        {NP_NORMAL, 1},
        {NP_SEEK, 2},
        {NP_ASFILE, 3},
        {NP_ASFILEONLY, 4},
        {NPRES_DONE, 0},
        {NPRES_NETWORK_ERR, 1},
        {NPRES_USER_BREAK, 2},
        {NP_VERSION_MAJOR, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected);
    static_assert(sizeof(NPError) == 2 && sizeof(uint16) == 2 && sizeof(int32) == 4);
    // The version must directly follow the 16-bit size, at byte 2, with no padding between them.
    static_assert(offsetof(NPPluginFuncs, size) == 0 && offsetof(NPPluginFuncs, version) == 2);
    static_assert(offsetof(NPNetscapeFuncs, version) == 2);
}

TEST(PluginInterface, PrintRecordCarriesTheWindowAndThePrinterDC) {
    NPPrint print{};
    print.mode = NP_EMBED;
    print.print.embedPrint.window.x = 50;
    print.print.embedPrint.window.width = 300;
    // An invented handle value is enough, since it is just stored and compared.
    HDC printer = reinterpret_cast<HDC>(0x10000);
    print.print.embedPrint.platformPrint = printer;
    EXPECT_EQ(static_cast<HDC>(print.print.embedPrint.platformPrint), printer);
    // embedPrint and fullPrint share storage in a union, so this write must come after the
    // embedded fields have been checked.
    print.print.fullPrint.pluginPrinted = TRUE;
    EXPECT_EQ(print.print.fullPrint.pluginPrinted, 1);
    NPWindow window{};
    window.window = reinterpret_cast<void*>(0x20000);
    EXPECT_EQ(static_cast<HWND>(window.window), reinterpret_cast<HWND>(0x20000));
}
