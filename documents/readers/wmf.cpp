#include "documents/readers/wmf.h"

#include <windows.h>

#include <cstring>

#include "documents/document_type.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

// A file bigger than this is not read into memory.
constexpr std::size_t kMaxBuffer = std::size_t(256) << 20;
constexpr int kColors = 256;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
// The cast restores the sign: bytes FF FF give -1, not 65535, so bounds may be negative.
std::int16_t le16s(const std::uint8_t* p) {
    return static_cast<std::int16_t>(std::uint16_t(p[0]) | (std::uint16_t(p[1]) << 8));
}

// A growing byte buffer on the kernel's heap.
struct Buffer {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;

    ~Buffer() { mem_Free(data); }

    // Makes room for more bytes without changing size. Capacity starts at 4096 and doubles, so
    // 4096 bytes in use plus 1 more gives 8192. When it fails, the old block and its contents stay
    // as they were.
    bool Reserve(std::size_t more) {
        // Subtracting from the limit, rather than adding to size, keeps a huge request from
        // wrapping round. It relies on size never exceeding kMaxBuffer.
        if (more > kMaxBuffer - size) return false;
        if (size + more <= capacity) return true;
        std::size_t next = capacity ? capacity : 4096;
        while (next < size + more)
            next *= 2;
        auto* grown = static_cast<std::uint8_t*>(mem_Alloc(next));
        if (!grown) return false;
        if (size) mem_Copy(grown, data, size);
        mem_Free(data);
        data = grown;
        capacity = next;
        return true;
    }

    // Appends exactly n bytes from the stream; false when fewer could be read.
    bool ReadExactly(Stream* stream, std::size_t n) {
        if (!Reserve(n)) return false;
        long got = strm_Read(data + size, 1, n, stream);
        if (got < 0 || std::size_t(got) != n) return false;
        // Size moves only after a full read, so the bytes of a short one are not counted as
        // content.
        size += n;
        return true;
    }
};

// The bitmap information of step 5: the header and 256 colours.
struct BitmapInfo256 {
    // BITMAPINFO declares just one colour entry, so this layout supplies the space for the 256
    // that GetDIBits writes behind the header.
    BITMAPINFOHEADER header;
    RGBQUAD colors[kColors];
};

// Failure to get a table or a palette leaves the canvas without one and is not reported.
void attachPalette(Canvas* canvas, const RGBQUAD* colors) {
    ColorTable* table = clr_CreateTable(kColors);
    if (!table) return;
    for (int i = 0; i < kColors; ++i) {
        const std::int32_t rgb[3] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue};
        clr_SetColor(table, rgb, i);
    }
    Palette* palette = clr_CreatePalette();
    if (!palette) {
        // No palette has taken the table yet, so it has to be destroyed here.
        clr_DestroyTable(table);
        return;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    clr_SyncPalette(palette);
}

// The stream is closed whether or not loading succeeded; the canvas is handed over only on
// success.
int load(Document* document) {
    auto* doc = static_cast<WmfDocument*>(document);
    if (!doc) return -1;
    int result = wmfrd_Load(doc, doc_GetStream(doc));
    if (result == 0) doc_HandOverCanvas(doc, &doc->image);
    doc_CloseStream(doc);
    return result;
}

}  // namespace

// The first four bytes decide the format. A placeable header supplies the bounds and is then
// dropped, as GDI expects the plain metafile header first; in the other two cases those four bytes
// start the buffer. The caller owns the returned handle.
void* wmfrd_ReadMetafile(Stream* stream, int* enhanced, MetafileBounds* bounds) {
    if (!stream || !enhanced || !bounds) return nullptr;
    Buffer buffer;
    std::uint8_t first[WMF_PLACEABLE_HEADER];
    if (strm_Read(first, 1, 4, stream) != 4) return nullptr;
    const std::uint32_t kind = le32(first);
    *enhanced = kind == WMF_ENHANCED_TYPE;
    std::size_t header = WMF_METAFILE_HEADER;
    if (kind == WMF_PLACEABLE_KEY) {
        if (strm_Read(first + 4, 1, WMF_PLACEABLE_HEADER - 4, stream) != WMF_PLACEABLE_HEADER - 4)
            return nullptr;
        *bounds = {double(le16s(first + 6)), double(le16s(first + 8)), double(le16s(first + 10)),
                   double(le16s(first + 12))};
    } else {
        // The first four bytes already belong to the header that GDI takes.
        if (!buffer.Reserve(4)) return nullptr;
        std::memcpy(buffer.data, first, 4);
        buffer.size = 4;
        header = *enhanced ? WMF_ENHANCED_HEADER : WMF_METAFILE_HEADER;
    }
    // After a placeable header the buffer is empty and the full header is read; otherwise four
    // bytes are already there and only the rest is.
    if (!buffer.ReadExactly(stream, header - buffer.size)) return nullptr;
    if (*enhanced)
        *bounds = {double(std::int32_t(le32(buffer.data + 8))),
                   double(std::int32_t(le32(buffer.data + 12))),
                   double(std::int32_t(le32(buffer.data + 16))),
                   double(std::int32_t(le32(buffer.data + 20)))};
    else if (kind != WMF_PLACEABLE_KEY)
        *bounds = {0, 0, WMF_SIDE, WMF_SIDE};
    // A read shorter than a block ends the loop, so data ending exactly on a block boundary takes
    // one more read.
    for (;;) {
        if (!buffer.Reserve(WMF_READ_BLOCK)) return nullptr;
        long got = strm_Read(buffer.data + buffer.size, 1, WMF_READ_BLOCK, stream);
        if (got > 0) buffer.size += std::size_t(got);
        if (got < WMF_READ_BLOCK) break;
    }
    const UINT size = static_cast<UINT>(buffer.size);
    // GDI keeps its own copy of the bits, so the buffer may be freed on return.
    if (*enhanced) return SetEnhMetaFileBits(size, buffer.data);
    return SetMetaFileBitsEx(size, buffer.data);
}

// Equal window and viewport extents start at one unit per pixel. The anisotropic mode lets the
// metafile's own records change the window extent: 2000 units over a 500-pixel viewport would give
// 4 units per pixel.
void wmfrd_SetMapping(HDC dc, const RECT*, int width, int height) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, width, height, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, width, height, nullptr);
}

Canvas* wmfrd_Render(void* handle, int enhanced, const MetafileBounds* bounds) {
    if (!handle || !bounds) return nullptr;
    const double dx =
        bounds->right > bounds->left ? bounds->right - bounds->left : bounds->left - bounds->right;
    const double dy =
        bounds->bottom > bounds->top ? bounds->bottom - bounds->top : bounds->top - bounds->bottom;
    int width = WMF_SIDE, height = WMF_SIDE;
    if (dx > dy)
        height = static_cast<int>(dy / dx * WMF_SIDE);
    else
        width = dy > 0 ? static_cast<int>(dx / dy * WMF_SIDE) : 0;  // no extent: no width

    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(display);
#ifdef _WIN32
    // Windows selects into a memory DC only bitmaps of its display's format.
    HBITMAP bitmap = memory && display ? CreateCompatibleBitmap(display, width, height) : nullptr;
#else
    HBITMAP bitmap = memory ? CreateBitmap(width, height, 1, 8, nullptr) : nullptr;
#endif
    if (display) DeleteDC(display);
    if (!bitmap) {
        if (memory) DeleteDC(memory);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, nullptr, 0, 0, WHITENESS);

    if (enhanced) {
        RECT rect = {0, 0, width, height};
        PlayEnhMetaFile(memory, static_cast<HENHMETAFILE>(handle), &rect);
    } else {
        RECT rect = {0, 0, width, height};
        wmfrd_SetMapping(memory, &rect, width, height);
        PlayMetaFile(memory, static_cast<HMETAFILE>(handle));
    }

    Canvas* canvas = nullptr;
    BITMAP bm{};
    auto* info = static_cast<BitmapInfo256*>(mem_Alloc(sizeof(BitmapInfo256)));
    if (info && GetObjectA(bitmap, sizeof bm, &bm) == sizeof bm)
        canvas = canvas_CreateAligned(bm.bmWidth, bm.bmHeight, 8, 32);
    if (canvas) {
        std::memset(info, 0, sizeof *info);
        info->header.biSize = sizeof(BITMAPINFOHEADER);
        info->header.biWidth = bm.bmWidth;
        info->header.biHeight = -bm.bmHeight;  // top-down, as the canvas rows
        info->header.biPlanes = 1;
        info->header.biBitCount = 8;
        info->header.biCompression = BI_RGB;
        info->header.biClrUsed = kColors;
        GetDIBits(memory, bitmap, 0, UINT(bm.bmHeight), canvas_GetBits(canvas),
                  reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS);
        attachPalette(canvas, info->colors);
    }

    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    mem_Free(info);
    return canvas;
}

// The handle is needed only for rendering and is deleted even when that yields no canvas.
int wmfrd_Load(WmfDocument* doc, Stream* stream) {
    if (!doc) return 1;
    int enhanced = 0;
    MetafileBounds bounds;
    void* handle = wmfrd_ReadMetafile(stream, &enhanced, &bounds);
    if (!handle) return 1;
    doc->image = wmfrd_Render(handle, enhanced, &bounds);
    if (enhanced)
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(handle));
    else
        DeleteMetaFile(static_cast<HMETAFILE>(handle));
    return doc->image ? 0 : 1;
}

int wmfdoc_Init(WmfDocument* doc) {
    return doc_InitType<WmfDocument, OBJ_DOC_WMF, wmfdoc_Destroy>(doc);
}

int wmfdoc_SetSlots(WmfDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_WMF;
    doc->load = load;
    return 0;
}

int wmfdoc_Destroy(WmfDocument* doc) {
    return doc_DestroyType(doc, doc_ReleaseOwnCanvas<WmfDocument, &WmfDocument::image>);
}

Document* wmfdoc_Create() {
    return doc_CreateType<WmfDocument, wmfdoc_Init, wmfdoc_SetSlots>();
}
