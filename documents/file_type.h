// File-type codes and the three ways a file's code is found: from the MIME type a browser
// announces, from a file's name and content, or from a stream's content alone.
#pragma once

struct Stream;

// 0 and 100 are not formats; 101 to 142 are one format each.
enum FileTypeCode : int {
    FT_UNKNOWN = 0,  // detection found nothing
    FT_NONE = 100,   // no type: an unlisted MIME type; a document's code until its type sets one
    FT_CGM = 101,
    FT_INTERLEAF = 102,
    FT_FRAME = 103,
    FT_C960 = 104,
    FT_HPGL = 105,
    FT_HPGL2 = 106,
    FT_DXF = 107,
    FT_PCI = 108,
    FT_EPSI = 109,
    FT_SUN_RASTER = 110,
    FT_IGES = 111,
    FT_ASTERIX = 112,
    FT_RIF = 113,
    FT_TIFF = 114,
    FT_VIEWDRAW = 115,
    FT_CLEAR_TEXT = 116,
    FT_TRIF = 117,
    FT_G4 = 118,
    FT_XPM = 119,
    FT_PS = 120,
    FT_TG4 = 121,
    FT_OSR = 122,
    FT_PBM = 123,  // never answered: all three portable maps are FT_PPM
    FT_GTX = 124,
    FT_RASTER = 125,
    FT_SGIRGB = 126,
    FT_BM = 127,
    FT_PPM = 128,
    FT_MARKPENS = 129,
    FT_DWG = 130,
    FT_SGML = 131,
    FT_TEXT = 132,
    FT_GIF = 133,
    FT_ASCII = 134,
    FT_BMP = 135,
    FT_CALCOMP = 136,
    FT_VERSATEC = 137,
    FT_LINKDOTS = 138,
    FT_JPEG = 139,
    FT_VRF = 140,
    FT_WMF = 141,
    FT_PNG = 142,
};

// Exact, case-sensitive lookup; FT_NONE for a null or unlisted type.
int ftype_FromMimeType(const char* mimeType);

// By the name's extension first, then by content, then by the late extensions (HP-GL);
// FT_UNKNOWN when nothing matches.
int ftype_DetectFile(const char* path);

// By the file's content alone, whatever its name; FT_UNKNOWN when nothing matches or the file
// cannot be opened.
int ftype_DetectContent(const char* path);

// By content alone. The stream must support rewind; it is left at an unspecified position.
int ftype_DetectStream(Stream* stream);
