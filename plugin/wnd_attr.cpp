/*
 * Turns a picture's colours into a GDI logical palette and keeps it selected in up to two DCs, the
 * output DC and the off-screen memory DC. The handles a selection displaces are kept in
 * prevPalette and prevMemPalette and must go back before the palette is deleted or a DC slot
 * changes. The colour block behind the palette hangs on the shared Palette record, so a later
 * build converts just the colours added since the last one. Setting a DC slot restores, swaps,
 * reapplies the kept clip and realises again, in that order.
 */
#include "plugin/wnd_attr.h"

#include <cstdint>
#include <new>

#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"

IMPLEMENT_DYNCREATE(CWndAttr, CObject)

namespace {

constexpr std::size_t kMaxPaletteBytes = 0x7FFFFFFF;

// Gives both the size of a block with that many entries and the byte offset of entry i, since the
// entries follow the header directly.
std::size_t blockBytes(std::int64_t entries) {
    return CLR_SYSTEM_PALETTE_HEADER + static_cast<std::size_t>(entries) * CLR_SYSTEM_PALETTE_ENTRY;
}

// A block with room for `entries` colours, keeping the first `kept` entries of the old block
// (which always holds at least the colours copied into it). False when memory runs out.
bool growBlock(Palette* colours, std::int64_t entries, std::int64_t kept) {
    auto* block =
        static_cast<std::uint8_t*>(mem_AllocArray(1, blockBytes(entries), kMaxPaletteBytes));
    // On failure the old block is untouched and still belongs to colours.
    if (!block) return false;
    mem_Zero(block, blockBytes(entries));
    // The copied range starts at the header, so the header moves with the kept entries.
    if (colours->systemPalette && kept > 0)
        mem_Copy(block, colours->systemPalette, blockBytes(kept));
    mem_Free(colours->systemPalette);
    colours->systemPalette = block;
    return true;
}

}  // namespace

CWndAttr::~CWndAttr() {
    DropOffscreen();
    ReleasePalette();
    KeepPictureColours(nullptr);
}

// With privatePalette 0 an existing palette stays. Past that check the old palette is gone, even
// when a later step fails and the answer is null.
CPalette* CWndAttr::BuildPalette(Palette* colours) {
    if (!privatePalette) return nullptr;
    ReleasePalette();
    if (!colours) return nullptr;
    clr_SyncPalette(colours);
    const ColorTable* table = clr_GetTable(colours);
    std::int64_t count = colours->numColors > 0 ? colours->numColors : 0;
    std::int64_t copied = colours->systemPalette ? colours->copiedCount : 0;
    if (!colours->systemPalette || copied < 0 || count > copied) {
        // The block records no size of its own: new colours get a block made to measure, with
        // the colours copied before kept as they are.
        if (copied < 0) copied = 0;
        // Room follows the table's size when that is larger: with 16 colours copied, 20 present
        // and a table of 256, the new block holds 256 entries, keeps 16, and the loop below
        // converts 16 to 19.
        std::int64_t room = table && table->size > count ? table->size : count;
        if (!growBlock(colours, room, copied)) return nullptr;
    } else {
        copied = count;  // a palette that shrank: its first colours are in the block already
    }
    colours->copiedCount = static_cast<std::int32_t>(copied);
    std::uint8_t* block = colours->systemPalette;
    auto* header = reinterpret_cast<LOGPALETTE*>(block);
    header->palVersion = 0x300;
    // palNumEntries is a 16-bit field, so 70000 colours would be announced as 65535.
    header->palNumEntries = static_cast<WORD>(count > 0xFFFF ? 0xFFFF : count);
    for (std::int64_t i = copied; i < count; ++i) {
        std::int32_t rgb[3] = {0, 0, 0};
        clr_GetColor(table, static_cast<int>(i), rgb);
        std::uint8_t* entry = block + blockBytes(i);
        entry[0] = static_cast<std::uint8_t>(rgb[0] & 0xFF);
        entry[1] = static_cast<std::uint8_t>(rgb[1] & 0xFF);
        entry[2] = static_cast<std::uint8_t>(rgb[2] & 0xFF);
        entry[3] = 0;
    }
    colours->copiedCount = static_cast<std::int32_t>(count);

    auto* made = new (std::nothrow) CPalette;
    if (!made) return nullptr;
    if (!made->CreatePalette(reinterpret_cast<LPLOGPALETTE>(block))) {
        delete made;
        return nullptr;
    }
    palette = made;
    return palette;
}

void CWndAttr::RealizePalette(int force) {
    // Putting the old palettes back first makes the handles saved below the DCs' own, not this
    // palette from an earlier call.
    RestorePalettes();
    if (!palette) return;
    HPALETTE handle = static_cast<HPALETTE>(palette->m_hObject);
    if (outputDC && outputDC->m_hDC) {
        // A nonzero force selects it as a background palette.
        prevPalette = ::SelectPalette(outputDC->m_hDC, handle, force ? TRUE : FALSE);
        ::RealizePalette(outputDC->m_hDC);
    }
    if (memDC && memDC->m_hDC) {
        prevMemPalette = ::SelectPalette(memDC->m_hDC, handle, force ? TRUE : FALSE);
        ::RealizePalette(memDC->m_hDC);
    }
}

void CWndAttr::RestorePalettes() {
    if (prevPalette && outputDC && outputDC->m_hDC) {
        ::SelectPalette(outputDC->m_hDC, prevPalette, TRUE);
        ::RealizePalette(outputDC->m_hDC);
    }
    if (prevMemPalette && memDC && memDC->m_hDC)
        ::SelectPalette(memDC->m_hDC, prevMemPalette, TRUE);
    // Cleared even when a DC is absent, so a second call does nothing.
    prevPalette = nullptr;
    prevMemPalette = nullptr;
}

void CWndAttr::ReleasePalette() {
    // GDI must not delete a logical palette that is still selected into a DC.
    RestorePalettes();
    delete palette;
    palette = nullptr;
}

CBitmap* CWndAttr::EnsureOffscreen(CDC* dc, int width, int height) {
    if (offscreen) return nullptr;
    auto* bitmap = new (std::nothrow) CBitmap;
    if (!bitmap) return nullptr;
    if (!bitmap->CreateCompatibleBitmap(dc, width, height)) {
        delete bitmap;
        return nullptr;
    }
    // Owned from here on, so a null answer below does not mean that no bitmap was made.
    offscreen = bitmap;
    if (!memDC) return nullptr;
    CBitmap* displaced = memDC->SelectObject(bitmap);
    if (!displaced) return nullptr;
    // WHITENESS reads no source, which is why the source DC may be null.
    memDC->BitBlt(0, 0, width, height, nullptr, 0, 0, WHITENESS);
    return displaced;
}

void CWndAttr::DropOffscreen() {
    if (memDC) {
        if (prevMemPalette && memDC->m_hDC) ::SelectPalette(memDC->m_hDC, prevMemPalette, TRUE);
        prevMemPalette = nullptr;
        memDC->DeleteDC();
        delete memDC;
        memDC = nullptr;
    }
    // The bitmap goes after memDC, because GDI does not delete a bitmap that is selected into a
    // DC.
    if (offscreen) {
        offscreen->DeleteObject();
        delete offscreen;
        offscreen = nullptr;
    }
}

namespace {

// Swaps one DC slot of the attributes, moving the realised palette and the kept clip along.
CDC* installDC(CWndAttr* attrs, CDC* CWndAttr::*slot, CDC* dc) {
    CDC* previous = attrs->*slot;
    if (previous == dc) return previous;
    // Must be read before RestorePalettes, which clears both handles.
    bool selected = attrs->prevPalette || attrs->prevMemPalette;
    attrs->RestorePalettes();
    attrs->*slot = dc;
    if (dc) {
        attrs->ApplyClip(dc, 0);
        if (!attrs->palette && attrs->pictureColours) attrs->BuildPalette(attrs->pictureColours);
        if (attrs->palette) attrs->RealizePalette(1);
    } else if (selected && attrs->palette) {
        attrs->RealizePalette(1);  // still wanted on the DC that stays
    }
    return previous;
}

}  // namespace

CDC* CWndAttr::SetOutputDC(CDC* dc) {
    return installDC(this, &CWndAttr::outputDC, dc);
}

CDC* CWndAttr::SetMemDC(CDC* dc) {
    return installDC(this, &CWndAttr::memDC, dc);
}

void CWndAttr::KeepPictureColours(Palette* colours) {
    // Keeping the same colours again must not add a second reference.
    if (colours == pictureColours) return;
    clr_AddRefPalette(colours);
    clr_ReleasePalette(pictureColours);
    pictureColours = colours;
}

void CWndAttr::ApplyClip(CDC* dc, int reset) {
    if (!dc || !dc->m_hDC) return;
    // Intersecting can only shrink a clip, so without this step a wider rectangle than the
    // previous one would have no effect.
    if (reset) ::SelectClipRgn(dc->m_hDC, nullptr);
    if (hasPageClip)
        ::IntersectClipRect(dc->m_hDC, pageClip.left, pageClip.top, pageClip.right,
                            pageClip.bottom);
    if (hasClipRect)
        ::IntersectClipRect(dc->m_hDC, clipRect.left, clipRect.top, clipRect.right,
                            clipRect.bottom);
}
