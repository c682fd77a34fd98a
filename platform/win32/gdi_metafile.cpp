// Metafiles from their bits (SetMetaFileBitsEx, SetEnhMetaFileBits), their deletion, and the
// playback of Windows metafiles: each record becomes the GDI call it stands for on the playback
// DC. Records are read only within their own size and the metafile's bytes; unknown records are
// skipped by their size, and a record that does not fit its bytes ends the playback.
#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "platform/win32/gdi_metafile.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

// Stores metafile bytes behind handles and replays Windows metafiles on a DC. The two Set
// functions check the header, and meta_Create copies the bytes into an object kept behind the
// handle. PlayMetaFile leads to meta_PlayWmf, which walks the records and hands them to
// WmfPlayer::record; the player works on one MetaObjects table and one MetaSaves stack for the
// whole run. An object that cannot be deleted while selected waits for a later selection, a
// restore or Finish, so Finish must run after MetaSaves has restored the DC.
static_assert(sizeof(METAHEADER) == 18, "the metafile header is 18 bytes in the file");
static_assert(sizeof(ENHMETAHEADER) == 108, "the enhanced header with all its fields");

namespace {

constexpr size_t kMetaHeaderSize = 18;
constexpr size_t kEnhHeaderSize = 88;  // the fields every enhanced metafile has
// Metafiles larger than this are refused.
constexpr size_t kMaxMetafileBytes = size_t(1) << 30;

// Reached through the destroy thunk that meta_Create installs, so mf comes from the new there.
void destroyMetafile(GdiMetafile* mf) {
    delete mf;
}

// Pen styles the drawing code knows; the rest draw solid.
int penStyle(std::uint32_t style) {
    // The mask drops the cap and join bits. Styles above PS_INSIDEFRAME, such as PS_USERSTYLE,
    // become solid.
    int s = static_cast<int>(style & PS_STYLE_MASK);
    return s <= PS_INSIDEFRAME ? s : PS_SOLID;
}

// One Windows metafile playback.
struct WmfPlayer {
    HDC hdc;
    MetaObjects& objects;
    MetaSaves& saves;

    // The k-th 16-bit parameter, signed.
    static int P(const MetaBytes& r, int k) { return r.I16(2 * static_cast<size_t>(k)); }

    // Puts a new object at the lowest free index (a full table deletes it again).
    void create(HGDIOBJ object) {
        // FirstFree gives -1 for a full table. Size() is then passed as an index out of range,
        // which makes Put drop the object instead of storing it.
        long i = objects.FirstFree();
        objects.Put(i < 0 ? objects.Size() : static_cast<size_t>(i), object);
    }

    // Reads count pairs of 16-bit x and y from byte offset at. Callers check with Has first, which
    // also bounds the allocation by the record's real size.
    std::vector<POINT> points(const MetaBytes& r, size_t at, size_t count) {
        std::vector<POINT> out(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = {r.I16(at + 4 * i), r.I16(at + 4 * i + 2)};
        return out;
    }

    void polygon(const MetaBytes& r, bool closed) {
        int n = P(r, 0);
        // The count is signed, so zero and negative values end here before the conversion to
        // size_t.
        if (n <= 0 || !r.Has(2, 4 * size_t(n))) return;
        std::vector<POINT> pts = points(r, 2, size_t(n));
        if (closed)
            Polygon(hdc, pts.data(), n);
        else
            Polyline(hdc, pts.data(), n);
    }

    // The record holds the number of polygons, then their point counts, then the points of all
    // polygons in one run. With two polygons of 3 and 4 points, the points start at byte 6 and
    // take 28 bytes.
    void polyPolygon(const MetaBytes& r) {
        size_t count = r.U16(0);
        if (count == 0 || !r.Has(2, 2 * count)) return;
        std::vector<INT> counts(count);
        size_t total = 0;
        for (size_t i = 0; i < count; ++i) {
            counts[i] = static_cast<INT>(r.U16(2 + 2 * i));
            total += size_t(counts[i]);
        }
        size_t at = 2 + 2 * count;
        // The counts come from the record, so their sum is checked against the bytes before points
        // are allocated or PolyPolygon walks them.
        if (!r.Has(at, 4 * total)) return;
        std::vector<POINT> pts = points(r, at, total);
        PolyPolygon(hdc, pts.data(), counts.data(), static_cast<int>(count));
    }

    void textOut(const MetaBytes& r) {
        int length = P(r, 0);
        if (length < 0) return;
        // The string is padded to a whole number of words, and the position follows it. A length
        // of 5 takes 6 bytes, so y is at byte 8 and x at byte 10.
        size_t padded = (size_t(length) + 1) & ~size_t(1);
        // This also covers the string itself, which lies before the position.
        if (!r.Has(2 + padded, 4)) return;
        int y = r.I16(2 + padded), x = r.I16(4 + padded);
        TextOutA(hdc, x, y, reinterpret_cast<const char*>(r.p + 2), length);
    }

    void extTextOut(const MetaBytes& r) {
        int y = P(r, 0), x = P(r, 1), length = P(r, 2);
        // Other option bits are dropped. ETO_GLYPH_INDEX is kept so that ExtTextOutA can refuse
        // the record instead of drawing indexes as characters.
        UINT options = r.U16(6) & (ETO_OPAQUE | ETO_CLIPPED | ETO_GLYPH_INDEX);
        if (length < 0) return;
        size_t at = 8;
        RECT rect{};
        // The rectangle is in the record only when one of these two flags is set; otherwise the
        // text starts at byte 8 directly.
        bool haveRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (haveRect) {
            if (!r.Has(at, 8)) return;
            rect = {r.I16(at), r.I16(at + 2), r.I16(at + 4), r.I16(at + 6)};
            at += 8;
        }
        if (!r.Has(at, size_t(length))) return;
        const char* text = reinterpret_cast<const char*>(r.p + at);
        // Spacings start at the next word after the text. For 5 characters and no rectangle, the
        // text fills bytes 8 to 12 and the spacings start at 14.
        size_t dxAt = at + ((size_t(length) + 1) & ~size_t(1));
        std::vector<INT> dx;
        // The spacings are optional: if they do not all fit in the record, dx stays empty and the
        // text is drawn with the font's own widths.
        if (length > 0 && r.Has(dxAt, 2 * size_t(length))) {
            dx.resize(size_t(length));
            for (int i = 0; i < length; ++i)
                dx[size_t(i)] = r.I16(dxAt + 2 * size_t(i));
        }
        ExtTextOutA(hdc, x, y, options, haveRect ? &rect : nullptr, text, UINT(length),
                    dx.empty() ? nullptr : dx.data());
    }

    // The parameters follow LOGFONT with 16-bit numbers: five of them in bytes 0 to 9, eight
    // single bytes in 10 to 17, then the face name.
    void createFont(const MetaBytes& r) {
        LOGFONTA lf{};
        lf.lfHeight = P(r, 0);
        lf.lfWidth = P(r, 1);
        lf.lfEscapement = P(r, 2);
        lf.lfOrientation = P(r, 3);
        lf.lfWeight = P(r, 4);
        lf.lfItalic = static_cast<BYTE>(r.U8(10));
        lf.lfUnderline = static_cast<BYTE>(r.U8(11));
        lf.lfStrikeOut = static_cast<BYTE>(r.U8(12));
        lf.lfCharSet = static_cast<BYTE>(r.U8(13));
        lf.lfOutPrecision = static_cast<BYTE>(r.U8(14));
        lf.lfClipPrecision = static_cast<BYTE>(r.U8(15));
        lf.lfQuality = static_cast<BYTE>(r.U8(16));
        lf.lfPitchAndFamily = static_cast<BYTE>(r.U8(17));
        // Stopping one short of LF_FACESIZE keeps the last byte zero, so the name is terminated
        // even if the record's is not. A name cut off by the end of the record is accepted.
        for (size_t i = 0; i + 1 < LF_FACESIZE && r.Has(18 + i, 1); ++i) {
            lf.lfFaceName[i] = static_cast<CHAR>(r.U8(18 + i));
            if (!lf.lfFaceName[i]) break;
        }
        create(CreateFontIndirectA(&lf));
    }

    void createPalette(const MetaBytes& r) {
        size_t count = r.U16(2);
        if (count == 0 || !r.Has(4, 4 * count)) {
            // The entry is taken even without a palette, because later records name objects by
            // index and a skipped one would shift them.
            create(nullptr);
            return;
        }
        // LOGPALETTE, 4-byte aligned: version, count, then the entries as the record has them.
        std::vector<std::uint32_t> buffer(1 + count);
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
        const WORD head[2] = {0x300, static_cast<WORD>(count)};
        std::memcpy(bytes, head, sizeof head);
        std::memcpy(bytes + 4, r.p + 4, 4 * count);
        create(CreatePalette(reinterpret_cast<const LOGPALETTE*>(bytes)));
    }

    void select(size_t index) {
        // Null for an entry that holds no object, such as a region's; the current selection then
        // stays.
        HGDIOBJ object = objects.At(index);
        if (!object) return;
        if (h32_Get(object, H32_PALETTE)) return;  // palettes have a record of their own
        objects.Select(hdc, object);
    }

    void selectPalette(size_t index) {
        auto palette = static_cast<HPALETTE>(objects.At(index));
        if (!palette || !h32_Get(palette, H32_PALETTE)) return;
        // SelectPalette hands back the palette it replaced, which may have been deleted by a
        // record while selected and can go now.
        objects.Released(SelectPalette(hdc, palette, FALSE));
    }

    // Plays one record: `words` is its whole size, `r` its parameters.
    void record(unsigned function, std::uint64_t words, const MetaBytes& r) {
        switch (function) {
            case META_SETBKMODE:
                SetBkMode(hdc, P(r, 0));
                break;
            case META_SETMAPMODE:
                SetMapMode(hdc, P(r, 0));
                break;
            case META_SETROP2:
                SetROP2(hdc, P(r, 0));
                break;
            case META_SETPOLYFILLMODE:
                SetPolyFillMode(hdc, P(r, 0));
                break;
            case META_SETSTRETCHBLTMODE:
                SetStretchBltMode(hdc, P(r, 0));
                break;
            case META_SETTEXTALIGN:
                SetTextAlign(hdc, r.U16(0));
                break;
            case META_SETBKCOLOR:
                SetBkColor(hdc, r.U32(0));
                break;
            case META_SETTEXTCOLOR:
                SetTextColor(hdc, r.U32(0));
                break;
            case META_SETWINDOWORG:
                // Parameters are stored in reverse order of the call's arguments, here y before x.
                // The same holds for the rectangle, arc and scaling records below.
                SetWindowOrgEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_SETWINDOWEXT:
                SetWindowExtEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_SETVIEWPORTORG:
                SetViewportOrgEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_SETVIEWPORTEXT:
                SetViewportExtEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_OFFSETWINDOWORG:
                OffsetWindowOrgEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_OFFSETVIEWPORTORG:
                OffsetViewportOrgEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_SCALEWINDOWEXT:
                ScaleWindowExtEx(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0), nullptr);
                break;
            case META_SCALEVIEWPORTEXT:
                ScaleViewportExtEx(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0), nullptr);
                break;
            case META_MOVETO:
                MoveToEx(hdc, P(r, 1), P(r, 0), nullptr);
                break;
            case META_LINETO:
                LineTo(hdc, P(r, 1), P(r, 0));
                break;
            case META_EXCLUDECLIPRECT:
                // Cutting a hole can split clip rectangles into several, so the list is kept from
                // growing without limit; when there is no room the exclusion is skipped.
                if (meta_ClipHasRoom(hdc)) ExcludeClipRect(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_INTERSECTCLIPRECT:
                IntersectClipRect(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_RECTANGLE:
                Rectangle(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_ELLIPSE:
                Ellipse(hdc, P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_ROUNDRECT:
                RoundRect(hdc, P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_ARC:
                Arc(hdc, P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_CHORD:
                Chord(hdc, P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_PIE:
                Pie(hdc, P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), P(r, 2), P(r, 1), P(r, 0));
                break;
            case META_SETPIXEL:
                SetPixel(hdc, P(r, 3), P(r, 2), r.U32(0));
                break;
            case META_POLYGON:
                polygon(r, true);
                break;
            case META_POLYLINE:
                polygon(r, false);
                break;
            case META_POLYPOLYGON:
                polyPolygon(r);
                break;
            case META_TEXTOUT:
                textOut(r);
                break;
            case META_EXTTEXTOUT:
                extTextOut(r);
                break;
            case META_SAVEDC:
                saves.Save();
                break;
            case META_RESTOREDC:
                // Restoring may have deselected objects whose deletion was put off, so they are
                // tried again.
                if (saves.Restore(P(r, 0))) objects.Sweep();
                break;
            case META_SELECTOBJECT:
                select(r.U16(0));
                break;
            case META_SELECTPALETTE:
                selectPalette(r.U16(0));
                break;
            case META_REALIZEPALETTE:
                RealizePalette(hdc);
                break;
            case META_DELETEOBJECT:
                objects.Delete(r.U16(0));
                break;
            case META_CREATEPENINDIRECT:
                // The width is stored as a point: x at byte 2 is used, y at byte 4 is passed over,
                // and the colour starts at byte 6.
                create(CreatePen(penStyle(r.U16(0)), P(r, 1), r.U32(6)));
                break;
            case META_CREATEBRUSHINDIRECT: {
                // The record's brush is packed: a 16-bit style, the colour at byte 2 and a 16-bit
                // hatch at byte 6. It is read field by field because LOGBRUSH in memory is laid
                // out differently.
                LOGBRUSH lb = {r.U16(0), r.U32(2), r.U16(6)};
                create(CreateBrushIndirect(&lb));
                break;
            }
            case META_CREATEFONTINDIRECT:
                createFont(r);
                break;
            case META_CREATEPALETTE:
                createPalette(r);
                break;
            case META_CREATEPATTERNBRUSH:
            case META_DIBCREATEPATTERNBRUSH:
                // Pattern brushes are not drawn: they paint nothing.
                create(GetStockObject(NULL_BRUSH));
                break;
            case META_CREATEREGION:
                create(nullptr);  // takes its index; selecting it changes nothing
                break;
            case META_PATBLT:
                PatBlt(hdc, P(r, 5), P(r, 4), P(r, 3), P(r, 2), r.U32(0));
                break;
            case META_DIBBITBLT:
                // Without a bitmap the record is one parameter longer and draws the brush.
                if (words == 3 + (META_DIBBITBLT >> 8)) {
                    // The high byte of the function number is the parameter count, 9 here, so 12
                    // words with the 3-word record header mean no bitmap. One unused parameter,
                    // number 4, moves the destination fields up by one.
                    PatBlt(hdc, P(r, 8), P(r, 7), P(r, 6), P(r, 5), r.U32(0));
                } else {
                    int h = P(r, 4), w = P(r, 5);
                    // Eight parameters come first, so the bitmap starts at byte 16. Source and
                    // destination share w and h because this record does not stretch.
                    meta_DrawDib(hdc, meta_PackedDib(r.Sub(16, r.n), DIB_RGB_COLORS),
                                 DIB_RGB_COLORS, P(r, 7), P(r, 6), w, h, P(r, 3), P(r, 2), w, h,
                                 r.U32(0));
                }
                break;
            case META_DIBSTRETCHBLT:
                // The same test as for META_DIBBITBLT: 11 parameters and the header make 14 words.
                // With a bitmap there are 10 parameters and the bitmap starts at byte 20.
                if (words == 3 + (META_DIBSTRETCHBLT >> 8))
                    PatBlt(hdc, P(r, 10), P(r, 9), P(r, 8), P(r, 7), r.U32(0));
                else
                    meta_DrawDib(hdc, meta_PackedDib(r.Sub(20, r.n), DIB_RGB_COLORS),
                                 DIB_RGB_COLORS, P(r, 9), P(r, 8), P(r, 7), P(r, 6), P(r, 5),
                                 P(r, 4), P(r, 3), P(r, 2), r.U32(0));
                break;
            case META_STRETCHDIB: {
                // The raster operation takes bytes 0 to 3, so the colour usage is the third
                // parameter.
                UINT usage = r.U16(4);
                meta_DrawDib(hdc, meta_PackedDib(r.Sub(22, r.n), usage), usage, P(r, 10), P(r, 9),
                             P(r, 8), P(r, 7), P(r, 6), P(r, 5), P(r, 4), P(r, 3), r.U32(0));
                break;
            }
            case META_SETDIBTODEV: {
                UINT usage = r.U16(0);
                int w = P(r, 6), h = P(r, 5);
                // The record may hold only a band of the bitmap: byte 2 gives the number of rows
                // and byte 4 the first one, which meta_DrawDib uses to move the source.
                meta_DrawDib(hdc, meta_PackedDib(r.Sub(18, r.n), usage), usage, P(r, 8), P(r, 7), w,
                             h, P(r, 4), P(r, 3), w, h, SRCCOPY, static_cast<int>(r.U16(2)),
                             static_cast<int>(r.U16(4)));
                break;
            }
            default:
                break;  // skipped by its size
        }
    }
};

}  // namespace

// Metafile objects

void* meta_Create(int type, const BYTE* data, size_t size) {
    GdiMetafile* mf = new (std::nothrow) GdiMetafile;
    if (!mf) return nullptr;
    try {
        mf->bits.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        delete mf;
        return nullptr;
    }
    mf->destroy = h32_DestroyThunk<GdiMetafile, destroyMetafile>;
    void* handle = h32_Alloc(mf, type);
    // Without a handle nobody else owns mf; with one, it must not be deleted here.
    if (!handle) delete mf;
    return handle;
}

GdiMetafile* meta_Get(const void* handle, int type) {
    return h32_GetAs<GdiMetafile>(handle, type);
}

// The object table

long MetaObjects::FirstFree() {
    // Entries in freed_ can be stale: an index taken again by Put stays in it until it reaches the
    // top, and an index freed twice is in it twice. Used ones are discarded here.
    while (!freed_.empty() && slots_[freed_.top()].used)
        freed_.pop();
    if (!freed_.empty()) return static_cast<long>(freed_.top());
    // The search goes on from next_ instead of the start, since Delete records the slots freed
    // below it in freed_.
    while (next_ < slots_.size() && slots_[next_].used)
        ++next_;
    return next_ < slots_.size() ? static_cast<long>(next_) : -1;
}

void MetaObjects::Put(size_t i, HGDIOBJ object) {
    if (i >= slots_.size()) {
        Drop(object);
        return;
    }
    // An object already at this index is deleted first, so that overwriting the slot does not lose
    // its handle.
    Delete(i);
    // The used flag is separate from the handle, so a null object still occupies its index.
    slots_[i] = {true, object};
}

void MetaObjects::Delete(size_t i) {
    if (i >= slots_.size() || !slots_[i].used) return;
    HGDIOBJ object = slots_[i].object;
    slots_[i] = {};
    // Slots at or above next_ need no entry, as the forward search will reach them.
    if (i < next_) {
        try {
            freed_.push(i);
        } catch (const std::bad_alloc&) {
            next_ = 0;  // found again by the forward search
        }
    }
    Drop(object);
}

void MetaObjects::Drop(HGDIOBJ object) {
    H32Object* o = h32_Get(object, H32_ANY);
    // Stock objects are shared by the whole process and must not be deleted; pattern brush records
    // put one in the table.
    if (!o || o->stock) return;
    // DeleteObject can fail because the object is still selected. If the handle is gone all the
    // same, there is nothing to wait for.
    if (DeleteObject(object) || !h32_Get(object, H32_ANY)) return;
    try {
        waiting_.push_back(object);
    } catch (const std::bad_alloc&) {
    }
}

// The new object is selected first, because the previous one can be deleted only once the DC has
// let go of it.
HGDIOBJ MetaObjects::Select(HDC hdc, HGDIOBJ object) {
    HGDIOBJ previous = SelectObject(hdc, object);
    Released(previous);
    return previous;
}

void MetaObjects::Released(HGDIOBJ object) {
    auto it = std::find(waiting_.begin(), waiting_.end(), object);
    // Only objects already waiting are deleted. One still in the table is left alone, since a
    // later record may select it again.
    if (it != waiting_.end() && DeleteObject(object)) waiting_.erase(it);
}

void MetaObjects::Sweep() {
    // Objects that still cannot be deleted stay on the list for the next attempt; those whose
    // handle has gone are dropped from it.
    std::erase_if(waiting_, [](HGDIOBJ o) { return DeleteObject(o) || !h32_Get(o, H32_ANY); });
}

// Empties the table first, which may add to the waiting list, and then sweeps that list. The DC
// must have its original objects back by then, or the last selected ones could not be deleted.
void MetaObjects::Finish() {
    for (size_t i = 0; i < slots_.size(); ++i)
        Delete(i);
    Sweep();
}

// Saves

MetaSaves::MetaSaves(HDC hdc) : hdc_(hdc), base_(SaveDC(hdc)) {}

MetaSaves::~MetaSaves() {
    // Restoring base_ also discards the levels above it, so saves that the metafile left open are
    // undone too.
    if (base_ > 0) RestoreDC(hdc_, base_);
}

bool MetaSaves::Save() {
    // The depth limit keeps a metafile full of save records from piling up DC states.
    if (depth_ >= kMaxDepth || SaveDC(hdc_) <= 0) return false;
    ++depth_;
    return true;
}

// Negative n counts back from the newest save, positive n names a save from 1 up, and 0 is
// refused. At depth 3, -1 keeps 2 saves and restores level base_ + 3; n = 1 keeps none and
// restores base_ + 1. Returns the number of saves dropped, or 0 on failure.
int MetaSaves::Restore(int n) {
    int keep;
    if (n < 0)
        keep = depth_ + n;
    else if (n > 0)
        keep = n - 1;
    else
        return 0;
    // Holds the metafile to its own saves: it can neither reach base_ and the caller's levels nor
    // name a save not made yet.
    if (keep < 0 || keep >= depth_) return 0;
    if (!RestoreDC(hdc_, base_ + keep + 1)) return 0;
    int dropped = depth_ - keep;
    depth_ = keep;
    return dropped;
}

// Bitmaps in records

MetaDib meta_PackedDib(MetaBytes packed, UINT usage) {
    const std::uint32_t headerSize = packed.U32(0);
    if (headerSize < sizeof(BITMAPINFOHEADER) || !packed.Has(0, headerSize)) return {};
    const std::uint32_t bpp = packed.U16(14), compression = packed.U32(16);
    std::uint64_t colors = packed.U32(32);
    if (colors == 0 && bpp <= 8) colors = std::uint64_t(1) << bpp;
    // Palette usage stores 16-bit indexes instead of 4-byte colours. The product is taken in 64
    // bits, as a 32-bit one could wrap and pass the check below.
    std::uint64_t table = colors * (usage == DIB_PAL_COLORS ? 2 : 4);
    // With the plain 40-byte header, the three colour masks follow it as separate values; larger
    // headers have them inside.
    if (compression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER)) table += 12;
    if (!packed.Has(headerSize, table)) return {};
    const size_t infoSize = headerSize + size_t(table);
    return {packed.Sub(0, infoSize), packed.Sub(infoSize, packed.n)};
}

// Draws rows of an uncompressed bitmap with StretchDIBits after checking sizes against the bytes
// held. With rows at 0 the whole bitmap is expected; a positive value means a band that starts at
// firstRow.
bool meta_DrawDib(HDC hdc, const MetaDib& dib, UINT usage, int xDest, int yDest, int cxDest,
                  int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc, DWORD rop, int rows,
                  int firstRow) {
    const MetaBytes& info = dib.info;
    const std::uint32_t headerSize = info.U32(0);
    if (headerSize < sizeof(BITMAPINFOHEADER) || !info.Has(0, headerSize)) return false;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    const int width = info.I32(4), height = info.I32(8);
    const std::uint32_t bpp = info.U16(14);
    // INT_MIN has no positive counterpart in an int, so it is refused before the height is
    // negated.
    if (info.U32(16) != BI_RGB || width <= 0 || height == 0 || height == INT_MIN) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which give 32 bytes. Width
    // and rows are both below 2^31, so even at 32 bits per pixel stride times rows fits in 64
    // bits.
    const std::uint64_t stride = (std::uint64_t(width) * bpp + 31) / 32 * 4;
    const std::uint64_t allRows = height < 0 ? std::uint64_t(-std::int64_t(height)) : height;
    const std::uint64_t heldRows = rows > 0 ? std::min<std::uint64_t>(rows, allRows) : allRows;
    if (rows < 0 || !dib.bits.Has(0, stride * heldRows)) return false;
    std::uint64_t colors = 0;
    if (bpp <= 8) {
        colors = info.U32(32);
        // A count above what the depth can address is cut: 300 at 8 bits becomes 256.
        // meta_PackedDib still steps over the full table to find the pixels.
        if (colors == 0 || colors > (1u << bpp)) colors = 1u << bpp;
    }
    const std::uint64_t table = colors * (usage == DIB_PAL_COLORS ? 2 : 4);
    if (!info.Has(headerSize, table)) return false;
    // An aligned copy of the header and its table: record bytes need not be aligned.
    std::vector<std::uint32_t> copy((sizeof(BITMAPINFOHEADER) + table + 3) / 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(copy.data());
    std::memcpy(bytes, info.p, sizeof(BITMAPINFOHEADER));
    // The table is taken from after the record's own header, which may be longer than 40 bytes,
    // and put straight after the short one; biSize must then be set to match.
    std::memcpy(bytes + sizeof(BITMAPINFOHEADER), info.p + headerSize, size_t(table));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(bytes);
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi->bmiHeader.biClrUsed = static_cast<DWORD>(colors);
    const LONG held = static_cast<LONG>(heldRows);
    // The height is cut to the rows held, so that StretchDIBits does not read past them. Its sign
    // stays, as a negative height means the top row comes first.
    bmi->bmiHeader.biHeight = height < 0 ? -held : held;
    // The source row is made relative to the band: row 20 with a band starting at 16 becomes 4.
    // The 64-bit subtraction cannot overflow.
    if (rows > 0) ySrc = static_cast<int>(std::int64_t(ySrc) - firstRow);
    return StretchDIBits(hdc, xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc, dib.bits.p,
                         bmi, usage, rop) != static_cast<int>(GDI_ERROR);
}

// Tells whether the clip list may grow to more times its size and stay within kMetaMaxClipRects.
// Dividing the limit avoids an overflowing product, and a factor of 0 counts as 1.
bool meta_ClipHasRoom(HDC hdc, size_t more) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return false;
    // An unclipped DC counts as one rectangle, since the first exclusion starts from the whole
    // area.
    const size_t now = dc->s.clipped ? dc->s.clip.size() : 1;
    return now <= kMetaMaxClipRects / std::max<size_t>(more, 1);
}

std::vector<char> meta_Latin1FromUtf16(MetaBytes units, size_t count) {
    std::vector<char> out;
    // Stops at the end of the bytes, so the result can be shorter than count. Units from 256 up
    // become a question mark, and a surrogate pair becomes two.
    for (size_t i = 0; i < count && units.Has(2 * i, 2); ++i) {
        std::uint32_t u = units.U16(2 * i);
        out.push_back(static_cast<char>(u < 256 ? u : '?'));
    }
    return out;
}

// Windows metafiles

bool meta_PlayWmf(HDC hdc, const GdiMetafile* mf) {
    const MetaBytes all{mf->bits.data(), mf->bits.size()};
    // The header's object count at byte 10 fixes the size of the table.
    MetaObjects objects(all.U16(10));
    bool ended = true;
    {
        // The inner block ends the life of saves, and so restores the DC, before objects.Finish()
        // deletes what the metafile had selected.
        MetaSaves saves(hdc);
        if (!saves.Ok()) return false;
        WmfPlayer player{hdc, objects, saves};
        // The header size is in words: 9 gives byte 18.
        size_t at = 2 * size_t(all.U16(2));
        while (all.Has(at, 6)) {
            const std::uint64_t words = all.U32(at);
            const unsigned function = all.U16(at + 4);
            // A record's size includes its own 3-word header. Anything smaller is refused, as a
            // size of 0 would keep the loop on the same record for good.
            if (words < 3 || !all.Has(at, 2 * words)) {
                ended = false;
                break;
            }
            if (function == 0) break;  // the end record
            player.record(function, words, all.Sub(at + 6, size_t(2 * words) - 6));
            at += size_t(2 * words);
        }
    }
    objects.Finish();
    return ended;
}

HMETAFILE WINAPI SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData) {
    if (GDI_FAILS("SetMetaFileBitsEx")) return nullptr;
    // A null pointer counts as no bytes, whatever cbBuffer says, and fails the size check below.
    const MetaBytes data{lpData, lpData ? cbBuffer : 0};
    if (data.n < kMetaHeaderSize || data.n > kMaxMetafileBytes) return nullptr;
    // A memory or disk metafile whose header is nine words long.
    if ((data.U16(0) != 1 && data.U16(0) != 2) || data.U16(2) != kMetaHeaderSize / 2)
        return nullptr;
    return static_cast<HMETAFILE>(meta_Create(H32_METAFILE, lpData, cbBuffer));
}

BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE hmf) {
    try {
        if (GDI_FAILS("PlayMetaFile")) return FALSE;
        GdiMetafile* mf = meta_Get(hmf, H32_METAFILE);
        if (!mf || !gdi_GetDC(hdc)) return FALSE;
        return meta_PlayWmf(hdc, mf) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI DeleteMetaFile(HMETAFILE hmf) {
    // The type is checked first, so a handle of another kind, such as an enhanced metafile's, is
    // not freed.
    if (!meta_Get(hmf, H32_METAFILE)) return FALSE;
    return h32_Free(hmf) ? TRUE : FALSE;
}

// Enhanced metafiles (played in gdi_enhmetafile.cpp)

HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT nSize, const BYTE* pb) {
    if (GDI_FAILS("SetEnhMetaFileBits")) return nullptr;
    const MetaBytes data{pb, pb ? nSize : 0};
    if (data.n < kEnhHeaderSize || data.n > kMaxMetafileBytes) return nullptr;
    // The first record must be the header record, with the signature at byte 40.
    if (data.U32(0) != EMR_HEADER || data.U32(40) != ENHMETA_SIGNATURE) return nullptr;
    const std::uint32_t headerSize = data.U32(4);
    // GetEnhMetaFileHeader relies on this bound: it copies up to headerSize bytes from the stored
    // data without checking again.
    if (headerSize < kEnhHeaderSize || headerSize > data.n) return nullptr;
    return static_cast<HENHMETAFILE>(meta_Create(H32_ENHMETAFILE, pb, nSize));
}

UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, LPENHMETAHEADER lpEnhMetaHeader) {
    GdiMetafile* mf = meta_Get(hemf, H32_ENHMETAFILE);
    if (!mf) return 0;
    const MetaBytes data{mf->bits.data(), mf->bits.size()};
    // The stored header may be shorter or longer than ENHMETAHEADER: 88 gives 88, and 200 gives
    // 108.
    const UINT size = std::min<UINT>(data.U32(4), sizeof(ENHMETAHEADER));
    // Without a buffer the call is a query for the size needed.
    if (!lpEnhMetaHeader) return size;
    if (nSize < size) return 0;
    *lpEnhMetaHeader = ENHMETAHEADER{};
    std::memcpy(lpEnhMetaHeader, data.p, size);
    return size;
}

BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) {
    try {
        if (GDI_FAILS("PlayEnhMetaFile")) return FALSE;
        GdiMetafile* mf = meta_Get(hmf, H32_ENHMETAFILE);
        // The rectangle is required, because meta_PlayEmf is given it as the place for the
        // picture.
        if (!mf || !lprect || !gdi_GetDC(hdc)) return FALSE;
        return meta_PlayEmf(hdc, mf, lprect) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE hmf) {
    if (!meta_Get(hmf, H32_ENHMETAFILE)) return FALSE;
    return h32_Free(hmf) ? TRUE : FALSE;
}
