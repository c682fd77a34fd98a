#include "documents/readers/eps.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "documents/document_type.h"
#include "documents/readers/tiff.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"

namespace {

constexpr std::uint8_t kBinaryMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
// The magic, six section words and the checksum.
constexpr int kBinaryHeaderBytes = 30;
constexpr int kFirstLineKept = 132;
// Previews are thumbnails; a header asking for more is not believed (rows that the data does
// not reach stay white, so a few bytes of file could otherwise claim a huge canvas).
constexpr std::uint64_t kMaxPreviewBytes = 16u << 20;

bool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int toSmall(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

std::uint32_t wordLE(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Moves to the start of the next data line: past white space, which must lead to a '%' that is
// not a second one (a comment such as %%EndPreview ends the preview, as does any other line).
bool toNextDataLine(Stream* stream) {
    int c = strm_GetChar(stream);
    while (isWhite(c))
        c = strm_GetChar(stream);
    if (c != '%') return false;
    strm_UngetChar(c, stream);
    if (!epsrd_NextDataLine(stream)) return false;
    c = strm_GetChar(stream);
    strm_UngetChar(c, stream);
    return c != '%';
}

int load(Document* doc) {
    return epsrd_Load(doc);
}

}  // namespace

// With white space removed, "%!PS-Adobe-3.0 EPSF-3.0" becomes "%!ps-adobe-3.0epsf-3.0": indexes 0
// to 10 are the fixed start, 11 to 13 the version, which is not compared, and 14 to 17 the kind.
// That is why fewer than 18 kept characters cannot match. A match leaves the stream behind the
// first line, where epsrd_LoadEpsi starts its search.
int epsrd_IsTextEps(Stream* stream) {
    if (!stream) return 0;
    strm_Rewind(stream);
    char line[kFirstLineKept + 1] = {};
    int kept = 0;
    for (int c = strm_GetChar(stream); c != -1 && c != '\n'; c = strm_GetChar(stream)) {
        if (isWhite(c)) continue;
        // Characters beyond the buffer are still consumed, because the loop has to reach the line
        // feed.
        if (kept < kFirstLineKept) line[kept++] = char(toSmall(c));
    }
    constexpr char kStart[] = "%!ps-adobe-";
    constexpr char kKind[] = "epsf";
    if (kept < 18) return 0;
    for (int i = 0; i < 11; ++i)
        if (line[i] != kStart[i]) return 0;
    for (int i = 0; i < 4; ++i)
        if (line[14 + i] != kKind[i]) return 0;
    return 1;
}

int epsrd_IsBinaryEps(Stream* stream) {
    if (!stream) return 0;
    strm_Rewind(stream);
    // End of stream gives -1, which equals no byte value, so a short file fails here. On success
    // the stream stands just after the magic, where epsrd_LoadBinary goes on reading.
    for (std::uint8_t byte : kBinaryMagic)
        if (strm_GetChar(stream) != byte) return 0;
    return 1;
}

int epsrd_LoadBinary(EpsDocument* doc, Stream* stream) {
    if (!doc || !epsrd_IsBinaryEps(stream)) return -1;
    // The magic is already consumed, which leaves 26 bytes: six words of 4 bytes and the 2-byte
    // checksum.
    std::uint8_t header[kBinaryHeaderBytes - 4];
    if (strm_Read(header, 1, sizeof header, stream) != long(sizeof header)) return -1;
    std::uint32_t* words[] = {&doc->postScriptOffset, &doc->postScriptLength, &doc->metafileOffset,
                              &doc->metafileLength,   &doc->tiffOffset,       &doc->tiffLength};
    for (int i = 0; i < 6; ++i)
        *words[i] = wordLE(header + 4 * i);
    if (doc->tiffOffset == 0 || doc->tiffLength == 0) return 1;
    return epsrd_LoadTiffPreview(doc);
}

int epsrd_LoadTiffPreview(EpsDocument* doc) {
    if (!doc) return 1;
    Stream* source = doc_GetStream(doc);
    // The section must lie inside the file, measured by its end (some streams cannot tell
    // their size otherwise).
    long size = strm_Seek(source, 0, SEEK_END) == 0 ? strm_Tell(source) : -1;
    if (size < 0) size = strm_GetSize(source);
    // Added in 64 bits: an offset of 0xFFFFFFF0 with a length of 0x20 would wrap to 0x10 in 32
    // bits and seem to lie inside the file.
    const std::uint64_t end = std::uint64_t(doc->tiffOffset) + std::uint64_t(doc->tiffLength);
    if (size < 0 || doc->tiffLength == 0 || end > std::uint64_t(size)) return 1;

    doc->tempFile = tmp_Create();
    if (!doc->tempFile) return 1;
    Stream* out = tmp_Open(doc->tempFile, "wb");
    bool copied = out && strm_Seek(source, long(doc->tiffOffset), SEEK_SET) == 0 &&
                  strm_CopyN(out, source, long(doc->tiffLength)) == 1 &&
                  strm_Tell(out) == long(doc->tiffLength);
    tmp_Close(doc->tempFile);
    Stream* in = copied ? tmp_Open(doc->tempFile, "rb") : nullptr;
    // Up to this point the document owns the temporary file, so a failed copy or reopening has to
    // delete it here.
    if (!in) {
        tmp_Destroy(doc->tempFile);
        doc->tempFile = nullptr;
        return 1;
    }
    // From here the reading stream owns the file: closing it deletes the file.
    doc->tempFile = nullptr;
    Document* tiff = tiffrd_OpenPreview(in, 0);
    if (!tiff) {
        strm_Close(in);
        return 1;
    }
    Picture* picture = doc_GetPicture(tiff, 1);
    auto* layer = static_cast<ObjectHeader*>(doc_GetLayer(picture, 0));
    // The canvas is taken out of its picture before the TIFF document is destroyed; left inside,
    // it would go with that document.
    if (layer && layer->kind == OBJ_CANVAS && doc_RemoveLayer(picture, layer) == 1)
        doc->preview = static_cast<Canvas*>(layer);
    obj_Destroy(tiff);
    if (!doc->preview) return 1;
    return doc_HandOverCanvas(doc, &doc->preview) == 0 ? 0 : 1;
}

// A match can begin where the stream stands or, after a mismatch, on the next line, since the
// first wrong character discards the rest of its line. The search does not go back, so comments
// have to be asked for in file order.
int epsrd_FindComment(Stream* stream, const char* keyword) {
    if (!stream || !keyword) return 0;
    std::size_t length = 0;
    while (keyword[length])
        ++length;
    if (length == 0) return 1;
    std::size_t match = 0;
    for (;;) {
        int c = strm_GetChar(stream);
        if (c == -1) return 0;
        if (isWhite(c)) continue;  // a line feed keeps the match position too
        if (toSmall(c) == static_cast<unsigned char>(keyword[match])) {
            ++match;
        } else {
            while (c != -1 && c != '\n')
                c = strm_GetChar(stream);
            match = 0;
        }
        if (match == length) return 1;
    }
}

// On the first call, after the numbers of the preview comment, the search for '%' passes the rest
// of that line and finds the first data line.
int epsrd_NextDataLine(Stream* stream) {
    if (!stream) return 0;
    int c = strm_GetChar(stream);
    while (c != -1 && c != '%')
        c = strm_GetChar(stream);
    if (c == -1) return 0;
    c = strm_GetChar(stream);
    while (c == ' ')
        c = strm_GetChar(stream);
    if (c == -1) return 0;
    // This character already belongs to the data, so it goes back for the decoder to read.
    strm_UngetChar(c, stream);
    return 1;
}

int epsrd_HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void epsrd_DecodePreview(EpsDocument* doc, std::uint32_t width, std::uint32_t height, std::uint32_t,
                         std::uint32_t) {
    if (!doc) return;
    constexpr std::uint32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (width < 1 || height < 1 || width > kLargest || height > kLargest) return;
    const std::uint64_t rowBytes = (std::uint64_t(width) + 7) / 8;
    const std::uint64_t total = rowBytes * std::uint64_t(height);
    if (total > kMaxPreviewBytes) return;
    Canvas* canvas = canvas_CreateMono(int(width), int(height));
    if (!canvas) return;
    canvas_SetPolarity(canvas, CANVAS_POL_BLACK);  // a set bit is black
    doc->preview = canvas;

    Stream* stream = doc_GetStream(doc);
    // The rest of the comment line that gave the size.
    for (int c = strm_GetChar(stream); c != -1 && c != '\n'; c = strm_GetChar(stream)) {
    }
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::uint64_t stride = std::uint64_t(canvas_GetStride(canvas));
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    std::uint64_t stored = 0;
    std::uint64_t bitCount = 0;
    // The hex digits run on from line to line until every row is filled: rows follow the bit
    // count, not the data lines, and the header's line count is not trusted (writers split a
    // wide row over several lines and still count one line per row). As with readhexstring,
    // bytes that are not hex digits are passed over; a digit left alone at the end of a line
    // makes no byte.
    while (stored < total && toNextDataLine(stream)) {
        int high = -1;
        for (int c = strm_GetChar(stream); c != -1 && c != '\n'; c = strm_GetChar(stream)) {
            const int digit = epsrd_HexDigit(c);
            if (digit < 0) continue;
            if (high < 0) {
                high = digit;
                continue;
            }
            const auto byte = std::uint8_t(high * 16 + digit);
            high = -1;
            if (stored >= total) continue;  // beyond the preview: read and dropped
            bits[row * stride + column] = byte;
            ++stored;
            ++column;
            bitCount += 8;
            if (bitCount >= width) {
                ++row;
                column = 0;
                bitCount = 0;
            }
        }
    }
}

// The bounding box has to come before the preview comment. Its four numbers are read to move the
// stream on and are then dropped.
int epsrd_LoadEpsi(EpsDocument* doc, Stream* stream) {
    if (!doc || !epsrd_IsTextEps(stream)) return -1;
    std::uint32_t unused = 0;
    if (!epsrd_FindComment(stream, "%%boundingbox:")) return 1;
    for (int i = 0; i < 4; ++i)
        strm_ReadUInt(stream, &unused, 0);
    if (!epsrd_FindComment(stream, "%%beginpreview:")) return 1;
    std::uint32_t width = 0, height = 0, depth = 0, lines = 0;
    strm_ReadUInt(stream, &width, 0);
    strm_ReadUInt(stream, &height, 0);
    strm_ReadUInt(stream, &depth, 0);
    strm_ReadUInt(stream, &lines, 0);
    epsrd_DecodePreview(doc, width, height, depth, lines);
    // A picture that cannot be made leaves the canvas with the document, which releases it.
    if (doc->preview) doc_HandOverCanvas(doc, &doc->preview);
    return 0;
}

int epsrd_Load(Document* document) {
    auto* doc = static_cast<EpsDocument*>(document);
    if (!doc) return -1;
    Stream* stream = doc_GetStream(doc);
    int result = 0;
    if (epsrd_IsTextEps(stream))
        result = epsrd_LoadEpsi(doc, stream);
    else if (epsrd_IsBinaryEps(stream))
        result = epsrd_LoadBinary(doc, stream);
    doc_CloseStream(doc);
    return result;
}

int epsdoc_Init(EpsDocument* doc) {
    return doc_InitType<EpsDocument, OBJ_DOC_EPS, epsdoc_Destroy>(doc);
}

int epsdoc_SetSlots(EpsDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_EPSI;
    doc->load = load;
    return 0;
}

namespace {

void releaseOwn(EpsDocument* doc) {
    // Closes the copy's stream (once) and deletes the file.
    tmp_Destroy(doc->tempFile);
    doc->tempFile = nullptr;
    doc_ReleaseCanvas(doc, &doc->preview);
}

}  // namespace

int epsdoc_Destroy(EpsDocument* doc) {
    return doc_DestroyType(doc, releaseOwn);
}

Document* epsdoc_Create() {
    return doc_CreateType<EpsDocument, epsdoc_Init, epsdoc_SetSlots>();
}
