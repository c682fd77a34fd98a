#include "plugin/resources.h"

#include <resblock.h>

#include <array>

namespace {

// Registration strings: the first three are lists in one order, one entry per MIME type.
const RESBLOCK_STRING kVersionStrings[] = {
    {"CompanyName", "Velunza"},
    {"FileDescription", "Velunza Inline Netscape Plugin MFC Extension DLL"},
    {"FileVersion", "1, 0, 0, 0"},
    {"InternalName", "VELUNZAINLINE"},
    {"OriginalFilename", "NPVLNZA.DLL"},
    {"ProductName", "Velunza Inline Netscape Plugin"},
    {"ProductVersion", "1.0"},
    {"MIMEType",
     "image/x-cgm|image/x-wmf|image/x-cmu-raster|image/x-tg4|image/x-g4|image/x-eps|"
     "image/x-MS-bmp|image/x-portable-bitmap|image/x-portable-graymap|image/x-portable-pixmap|"
     "image/x-rgb|image/tiff|image/x-png|image/gif|image/jpeg|image/cgm"},
    {"FileExtents",
     "cgm|wmf|ras;*.sun|tg4|g4|eps;*.epsi;*.epsf|bmp|pbm|pgm|ppm|rgb|tif;*.tiff|png|gif|"
     "jpg;*.jpe;*.jpeg|cgm"},
    {"FileOpenName",
     "CGM (*.cgm)|WMF (*.wmf)|Sun Raster (*.ras;*.sun)|Tiled Group4 (*.tg4)|Group4 (*.g4 )|"
     "EPS (*.eps;*.epsi;*.epsf)|BMP (*.bmp)|PBM (*.pbm)|PGM (*.pgm)|PPM (*.ppm)|"
     "SGI RGB(*.rgb)|TIFF (*.tif;*.tiff)|PNG(*.png)|GIF (*.gif)|JPEG (*.jpg;*.jpe;*.jpeg)|"
     "CGM (*.cgm)"},
};

const RESBLOCK_VERSION kVersion = {
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00010000, 0x00000000, 0x00010000, 0x00000000,
     VS_FFI_FILEFLAGSMASK, 0, VOS__WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0},
    0x0409,
    0x04E4,
    kVersionStrings,
    sizeof kVersionStrings / sizeof kVersionStrings[0],
};

// The cursors: 32 x 32, one bit a pixel, 4 bytes a row. A magnifier: a round lens (white glass,
// black rim) with its centre at (16, 10), a handle down to the right, and a plus or minus
// sign in the glass.
constexpr int kSize = 32;
constexpr int kRowBytes = kSize / 8;
using Plane = std::array<BYTE, kSize * kRowBytes>;

enum class Ink { Clear, Black, White };

constexpr Ink magnifierInk(int x, int y, bool plus) {
    int dx = x - 16, dy = y - 10;
    int d2 = dx * dx + dy * dy;
    bool sign = (dy == 0 && dx >= -4 && dx <= 4) || (plus && dx == 0 && dy >= -4 && dy <= 4);
    if (d2 <= 6 * 6) return sign ? Ink::Black : Ink::White;
    if (d2 <= 9 * 9) return Ink::Black;
    // The handle: a thick diagonal from the rim to the lower right.
    int along = x + y, across = x - y;
    if (along >= 39 && along <= 58 && across >= 3 && across <= 9) return Ink::Black;
    return Ink::Clear;
}

// AND 1 keeps the screen; with AND 0 the XOR bit gives white (1) or black (0).
constexpr Plane makePlane(bool plus, bool andPlane) {
    Plane plane{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Ink ink = magnifierInk(x, y, plus);
            bool bit = andPlane ? ink == Ink::Clear : ink == Ink::White;
            if (bit) plane[y * kRowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    return plane;
}

constexpr Plane kZoomInAnd = makePlane(true, true);
constexpr Plane kZoomInXor = makePlane(true, false);
constexpr Plane kZoomOutAnd = makePlane(false, true);
constexpr Plane kZoomOutXor = makePlane(false, false);

const RESBLOCK_CURSOR kZoomIn = {16, 5, kSize, kSize, kZoomInAnd.data(), kZoomInXor.data()};
const RESBLOCK_CURSOR kZoomOut = {16, 5, kSize, kSize, kZoomOutAnd.data(), kZoomOutXor.data()};

const RESBLOCK_ENTRY kResources[] = {
    {RT_VERSION, MAKEINTRESOURCE(VS_VERSION_INFO), &kVersion, sizeof kVersion},
    {RT_CURSOR, MAKEINTRESOURCE(IDC_ZOOM_IN), &kZoomIn, sizeof kZoomIn},
    {RT_CURSOR, MAKEINTRESOURCE(IDC_ZOOM_OUT), &kZoomOut, sizeof kZoomOut},
};

}  // namespace

RESBLOCK_MODULE(kResources);
