/*
 * Turns a reader's numeric answer into words a user can read. An exact match of file type and
 * answer in one table wins; otherwise the sign of the answer picks a general sentence, completed
 * with the kind's name from the other table. The full message wraps that reason with the last part
 * of the file's name.
 */
#include "documents/refusal.h"

#include <cstdio>

#include "documents/document.h"
#include "documents/file_type.h"

namespace {

struct KindName {
    int typeCode;
    const char* name;
};

constexpr KindName kKinds[] = {
    {FT_CGM, "CGM"},          {FT_TIFF, "TIFF"},   {FT_JPEG, "JPEG"},
    {FT_GIF, "GIF"},          {FT_PNG, "PNG"},     {FT_BMP, "BMP"},
    {FT_WMF, "metafile"},     {FT_SGIRGB, "SGI"},  {FT_SUN_RASTER, "Sun raster"},
    {FT_PPM, "portable map"}, {FT_EPSI, "EPS"},    {FT_G4, "Group 4"},
    {FT_TG4, "Group 4"},      {FT_GTX, "Group 4"}, {FT_RASTER, "raster"},
};

const char* kindOf(int typeCode) {
    for (const KindName& k : kKinds)
        if (k.typeCode == typeCode) return k.name;
    // Types without an entry still get a word that fits the sentences built around it.
    return "picture";
}

struct Reason {
    int typeCode;
    int result;
    const char* text;
};

// Answers that say more than their sign. Readers not listed answer a positive code for a kind
// of file they do not read and a negative one for data they cannot read.
constexpr Reason kReasons[] = {
    {FT_BMP, 1, "unsupported BMP depth, compression or header, or a cut-short file"},
    {FT_BMP, -4, "the file could not be read"},
    {FT_BMP, -5, "not a BMP file"},
    {FT_BMP, -7, "not enough memory"},
    {FT_BMP, -8, "damaged run-length data"},
    // The whole load's refusals (tiles or planes in colour, JPEG, CMYK) reach the view as the
    // step-by-step load's -1.
    {FT_TIFF, -1, "unsupported TIFF layout or colour space, or damaged data"},
    {FT_TIFF, 1, "not enough memory"},
    {FT_TIFF, 2, "unsupported TIFF bits per sample"},
    {FT_TIFF, 3, "unsupported TIFF colour space"},
    {FT_TIFF, 4, "unsupported TIFF samples or tiles"},
};

}  // namespace

void doc_RefusalReason(int typeCode, int result, char* text, std::size_t size) {
    if (!text || size == 0) return;
    // The exact pair must be tried before the sign: FT_TIFF with 1 means memory ran out, while
    // FT_GIF with 1 has no entry and becomes "unsupported kind of GIF file".
    for (const Reason& r : kReasons)
        if (r.typeCode == typeCode && r.result == result) {
            std::snprintf(text, size, "%s", r.text);
            return;
        }
    const char* kind = kindOf(typeCode);
    if (result == 0)
        std::snprintf(text, size, "no picture in the %s file", kind);
    else if (result > 0)
        std::snprintf(text, size, "unsupported kind of %s file", kind);
    else
        std::snprintf(text, size, "damaged or unreadable %s data", kind);
}

int doc_DescribeRefusal(const Document* document, const char* name, const char* reason, char* text,
                        std::size_t size) {
    if (!text || size == 0) return 0;
    // The text is left untouched here, so callers must check for 1 before using it.
    if (document && doc_GetPictureCount(document) > 0) return 0;
    const char* shown = name ? name : "";
    // A separator counts only if something follows it: "a/b.gif" gives "b.gif", but "a/b/" gives
    // "b/" rather than an empty name.
    for (const char* p = shown; *p; ++p)
        if ((*p == '/' || *p == '\\') && p[1]) shown = p + 1;
    // This default stands only when both reason and document are null; a longer reason is cut to
    // 95 characters.
    char because[96] = "unknown file type";
    if (reason)
        std::snprintf(because, sizeof because, "%s", reason);
    else if (document)
        doc_RefusalReason(document->typeCode, document->loadResult, because, sizeof because);
    std::snprintf(text, size, "cannot show %s: %s", shown, because);
    return 1;
}
