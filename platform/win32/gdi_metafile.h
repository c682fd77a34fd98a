// What the two metafile players share: the metafile record behind both handle types, bounded
// little-endian reads of record bytes, the table of objects a metafile creates, and drawing a
// device-independent bitmap that a record holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/wingdi.h"

// The bits of a metafile (H32_METAFILE) or an enhanced metafile (H32_ENHMETAFILE), as given.
struct GdiMetafile : H32Object {
    std::vector<std::uint8_t> bits;
};

// Enters a copy of `size` bytes under `type`; null when memory runs out.
void* meta_Create(int type, const BYTE* data, size_t size);
GdiMetafile* meta_Get(const void* handle, int type);

// Little-endian values of a byte range; reads outside it give 0, so a record that is shorter
// than its fields claim can never be read past its end.
struct MetaBytes {
    const std::uint8_t* p = nullptr;
    size_t n = 0;

    bool Has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    std::uint32_t U8(size_t at) const { return Has(at, 1) ? p[at] : 0; }
    std::uint32_t U16(size_t at) const {
        return Has(at, 2) ? std::uint32_t(p[at]) | (std::uint32_t(p[at + 1]) << 8) : 0;
    }
    std::uint32_t U32(size_t at) const { return Has(at, 4) ? U16(at) | (U16(at + 2) << 16) : 0; }
    int I16(size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    int I32(size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(size_t at) const {
        std::uint32_t v = U32(at);
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    MetaBytes Sub(size_t at, size_t len) const {
        if (!Has(at, 0)) return {};
        return {p + at, std::min(len, n - at)};
    }
};

// The objects a metafile made, by index, and deleting them once nothing selects them. The
// playback DC is saved before the first record and restored after the last, so at the end
// every object can go.
class MetaObjects {
  public:
    explicit MetaObjects(size_t slots) : slots_(slots) {}
    ~MetaObjects() { Finish(); }
    MetaObjects(const MetaObjects&) = delete;
    MetaObjects& operator=(const MetaObjects&) = delete;

    size_t Size() const { return slots_.size(); }
    bool Used(size_t i) const { return i < slots_.size() && slots_[i].used; }
    HGDIOBJ At(size_t i) const { return i < slots_.size() ? slots_[i].object : nullptr; }
    // The lowest free index (Windows metafiles), or -1 when the table is full.
    long FirstFree();
    // Stores `object` (which may be null: the index is taken all the same); an object already
    // at the index is deleted first.
    void Put(size_t i, HGDIOBJ object);
    // Frees the index and deletes its object, now or once it is no longer selected.
    void Delete(size_t i);
    // SelectObject, then deletes the object it replaced when that one is waiting to go.
    HGDIOBJ Select(HDC hdc, HGDIOBJ object);
    // An object that a selection replaced: deleted now when it is waiting to go.
    void Released(HGDIOBJ object);
    // Retries the objects waiting to go (after a RestoreDC).
    void Sweep();
    void Finish();

  private:
    struct Slot {
        bool used = false;
        HGDIOBJ object = nullptr;
    };
    void Drop(HGDIOBJ object);
    std::vector<Slot> slots_;
    // Indexes below next_ that were freed (some may have been taken again since), and the
    // lowest index from which none was ever taken.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> freed_;
    size_t next_ = 0;
    std::vector<HGDIOBJ> waiting_;
};

// Saving and restoring the playback DC on behalf of the metafile, which may restore only what it
// saved itself, and only so deep.
class MetaSaves {
  public:
    static constexpr int kMaxDepth = 1024;
    explicit MetaSaves(HDC hdc);
    ~MetaSaves();
    MetaSaves(const MetaSaves&) = delete;
    MetaSaves& operator=(const MetaSaves&) = delete;

    bool Ok() const { return base_ > 0; }
    bool Save();
    // `n` negative counts back from the latest save, positive is the n-th of the metafile's own;
    // answers how many saves were dropped (0 when refused).
    int Restore(int n);

  private:
    HDC hdc_;
    int base_ = 0;
    int depth_ = 0;
};

// A device-independent bitmap held in a record: the information header with its colour table
// (`info`) and the pixel rows (`bits`). Draws it with StretchDIBits when both fit their bytes.
struct MetaDib {
    MetaBytes info;
    MetaBytes bits;
};
// Splits a packed bitmap (information, colour table, then rows) as Windows metafiles hold it.
MetaDib meta_PackedDib(MetaBytes packed, UINT usage);
// StretchDIBits of the part (xSrc, ySrc, cxSrc, cySrc) onto the logical rectangle; a bitmap of
// `rows` rows (0: all of them) counts only its rows from `firstRow` (SetDIBitsToDevice bands).
bool meta_DrawDib(HDC hdc, const MetaDib& dib, UINT usage, int xDest, int yDest, int cxDest,
                  int cyDest, int xSrc, int ySrc, int cxSrc, int cySrc, DWORD rop, int rows = 0,
                  int firstRow = 0);

// Whether the playback DC's clip may be cut further: every excluded rectangle can split the
// clip's rectangles, so a metafile gets at most so many of them.
constexpr size_t kMetaMaxClipRects = 4096;
bool meta_ClipHasRoom(HDC hdc, size_t more = 4);

// Byte strings of a record as Latin-1 text: UTF-16 units above 255 become '?'.
std::vector<char> meta_Latin1FromUtf16(MetaBytes units, size_t count);

bool meta_PlayWmf(HDC hdc, const GdiMetafile* mf);
bool meta_PlayEmf(HDC hdc, const GdiMetafile* mf, const RECT* rect);
