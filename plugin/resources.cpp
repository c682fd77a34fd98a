// The Linux stand-in's resource block, built from the same data as the Windows resource script.
#include "plugin/resources.h"

#include <resblock.h>

#include "plugin/zoom_cursors.h"

namespace {

// Turns each ENTRY(key, value) of the shared list into one braced initialiser, so the array keeps
// the list's order and grows with it.
#define QV_RESBLOCK_STRING(key, value) {key, value},
const RESBLOCK_STRING kVersionStrings[] = {QV_VERSION_STRINGS(QV_RESBLOCK_STRING)};
#undef QV_RESBLOCK_STRING

// Major number in the high word, minor in the low word: 1.0 gives 0x00010000.
constexpr DWORD kVersionHigh = (QV_VERSION_MAJOR << 16) | QV_VERSION_MINOR;
constexpr DWORD kVersionLow = (QV_VERSION_BUILD << 16) | QV_VERSION_REVISION;

// The same pair of numbers serves as file version and product version.
const RESBLOCK_VERSION kVersion = {
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, kVersionHigh, kVersionLow, kVersionHigh, kVersionLow,
     VS_FFI_FILEFLAGSMASK, 0, VOS__WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0},
    QV_VERSION_LANGUAGE,
    QV_VERSION_CODEPAGE,
    kVersionStrings,
    sizeof kVersionStrings / sizeof kVersionStrings[0],
};

using namespace zoomcur;
const RESBLOCK_CURSOR kZoomIn = {kHotspotX, kHotspotY,         kSize,
                                 kSize,     kZoomInAnd.data(), kZoomInXor.data()};
const RESBLOCK_CURSOR kZoomOut = {kHotspotX, kHotspotY,          kSize,
                                  kSize,     kZoomOutAnd.data(), kZoomOutXor.data()};

// Each size is that of the descriptor alone; strings and cursor masks are reached through its
// pointers, so they must live as long as this table.
const RESBLOCK_ENTRY kResources[] = {
    {RT_VERSION, MAKEINTRESOURCE(VS_VERSION_INFO), &kVersion, sizeof kVersion},
    {RT_CURSOR, MAKEINTRESOURCE(IDC_ZOOM_IN), &kZoomIn, sizeof kZoomIn},
    {RT_CURSOR, MAKEINTRESOURCE(IDC_ZOOM_OUT), &kZoomOut, sizeof kZoomOut},
};

}  // namespace

RESBLOCK_MODULE(kResources);
