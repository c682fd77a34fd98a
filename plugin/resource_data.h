// The plug-in's resources as data, in the one form both builds read: the Linux stand-in's
// resource block (resources.cpp) and the Windows resource script (resources.rc), so that the
// registration strings, the version numbers and the cursor ids cannot drift apart. Only
// preprocessor lines, because the resource compiler reads this file too.
#ifndef QV_PLUGIN_RESOURCE_DATA_H
#define QV_PLUGIN_RESOURCE_DATA_H

// Cursor resource ids: a magnifier with a plus sign, shown while dragging, and one with a minus
// sign, loaded only.
#define IDC_ZOOM_IN 129
#define IDC_ZOOM_OUT 130

// File and product version 1.0.0.0.
#define QV_VERSION_MAJOR 1
#define QV_VERSION_MINOR 0
#define QV_VERSION_BUILD 0
#define QV_VERSION_REVISION 0

// The string table's language (U.S. English) and code page (Windows Latin-1), and its block
// name, the two as eight hex digits.
#define QV_VERSION_LANGUAGE 0x0409
#define QV_VERSION_CODEPAGE 0x04E4
#define QV_VERSION_BLOCK "040904E4"

// The named strings, in order, as ENTRY(key, value). The browser reads MIMEType, FileExtents and
// FileOpenName before it loads the library: lists in one order, one entry per MIME type.
#define QV_VERSION_STRINGS(ENTRY)                                                              \
    ENTRY("CompanyName", "Velunza")                                                            \
    ENTRY("FileDescription", "Velunza Inline Netscape Plugin MFC Extension DLL")               \
    ENTRY("FileVersion", "1, 0, 0, 0")                                                         \
    ENTRY("InternalName", "VELUNZAINLINE")                                                     \
    ENTRY("OriginalFilename", "NPVLNZA.DLL")                                                   \
    ENTRY("ProductName", "Velunza Inline Netscape Plugin")                                     \
    ENTRY("ProductVersion", "1.0")                                                             \
    ENTRY("MIMEType",                                                                          \
          "image/x-cgm|image/x-wmf|image/x-cmu-raster|image/x-tg4|image/x-g4|image/x-eps|"     \
          "image/x-MS-bmp|image/x-portable-bitmap|image/x-portable-graymap|"                   \
          "image/x-portable-pixmap|image/x-rgb|image/tiff|image/x-png|image/gif|image/jpeg|"   \
          "image/cgm")                                                                         \
    ENTRY("FileExtents",                                                                       \
          "cgm|wmf|ras;*.sun|tg4|g4|eps;*.epsi;*.epsf|bmp|pbm|pgm|ppm|rgb|tif;*.tiff|png|gif|" \
          "jpg;*.jpe;*.jpeg|cgm")                                                              \
    ENTRY("FileOpenName",                                                                      \
          "CGM (*.cgm)|WMF (*.wmf)|Sun Raster (*.ras;*.sun)|Tiled Group4 (*.tg4)|"             \
          "Group4 (*.g4 )|EPS (*.eps;*.epsi;*.epsf)|BMP (*.bmp)|PBM (*.pbm)|PGM (*.pgm)|"      \
          "PPM (*.ppm)|SGI RGB(*.rgb)|TIFF (*.tif;*.tiff)|PNG(*.png)|GIF (*.gif)|"             \
          "JPEG (*.jpg;*.jpe;*.jpeg)|CGM (*.cgm)")

#endif
