#include "kernel/raster/row_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/scale.h"
#include "kernel/services/memory.h"

namespace {

struct CanvasDeleter {
    void operator()(Canvas* c) const { canvas_Release(c); }
};
using CanvasPtr = std::unique_ptr<Canvas, CanvasDeleter>;

std::vector<int> pixels(const Canvas* c) {
    std::vector<int> out;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x)
            out.push_back(canvas_GetPixel(c, x, y));
    }
    return out;
}

// A row source that copies the rows of a plain canvas. It either decodes into the pass's
// buffer or, with `redirect`, points the row at a cache of its own (freed by the destroy hook);
// rows listed in `missing` come back as a null row.
struct CopySource {
    Canvas* plain = nullptr;
    bool ownRows = false;
    bool redirect = false;
    std::vector<int> missing;
    std::uint8_t* cache = nullptr;
    std::vector<int> asked;
    int passes = 0;
    int buffersSeen = 0;  // fetches that were handed a buffer
};

int copyBegin(Canvas*, void* context, int) {
    auto* s = static_cast<CopySource*>(context);
    ++s->passes;
    return s->ownRows ? 1 : 0;
}

int copyFetch(Canvas* canvas, void* context, std::uint8_t** row, int y, int) {
    auto* s = static_cast<CopySource*>(context);
    s->asked.push_back(y);
    for (int m : s->missing) {
        if (m == y) {
            *row = nullptr;
            return 0;
        }
    }
    const std::uint8_t* from = s->plain->bits + static_cast<std::size_t>(y) * s->plain->stride;
    if (s->redirect || s->ownRows) {
        if (!s->cache) s->cache = static_cast<std::uint8_t*>(mem_Alloc(canvas->stride));
        std::memcpy(s->cache, from, static_cast<std::size_t>(canvas->rowBytes));
        *row = s->cache;
        return 0;
    }
    if (*row) {
        ++s->buffersSeen;
        std::memcpy(*row, from, static_cast<std::size_t>(canvas->rowBytes));
    }
    return 0;
}

int copyDestroy(Canvas*, void* context) {
    auto* s = static_cast<CopySource*>(context);
    mem_Free(s->cache);
    s->cache = nullptr;
    return 0;
}

// A banded canvas with the size, depth and stride of `plain`, reading its rows from it.
CanvasPtr bandedCopy(CopySource* source) {
    Canvas* plain = source->plain;
    CanvasPtr cv(plain->depth == 1
                     ? canvas_CreateBandedAligned(plain->width, plain->height, 1, plain->alignBits)
                     : canvas_CreateBanded(plain->width, plain->height, plain->depth));
    canvas_SetFetchRow(cv.get(), copyFetch, source);
    canvas_SetBeginRows(cv.get(), copyBegin);
    canvas_SetDestroyHook(cv.get(), copyDestroy);
    return cv;
}

CanvasPtr patterned(int width, int height, int depth) {
    CanvasPtr cv(depth == 1 ? canvas_CreateMono(width, height) : canvas_Create(width, height, 8));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v = depth == 1 ? (x * 7 + y * 3) % 5 < 2 : (x * 31 + y * 17) % 251;
            canvas_SetPixel(cv.get(), x, y, static_cast<std::uint32_t>(v));
        }
    }
    return cv;
}

TEST(RowSource, BandCounts) {
    struct Case {
        int height, bands;
    } const cases[] = {{1, 1}, {63, 1}, {64, 2}, {127, 2}, {128, 3}};
    for (const Case& c : cases) {
        CanvasPtr cv(canvas_CreateBanded(10, c.height, 1));
        ASSERT_NE(cv, nullptr);
        EXPECT_EQ(cv->bandCount, c.bands) << c.height;
        EXPECT_NE(canvas_GetBandCheckpoints(cv.get()), nullptr);
        EXPECT_NE(canvas_GetBandPositions(cv.get()), nullptr);
        // A first pass starts with no checkpoint recorded.
        canvas_BeginRowPass(cv.get());
        for (int b = 0; b < c.bands; ++b) {
            EXPECT_EQ(canvas_GetBandPositions(cv.get())[b], -1);
            EXPECT_EQ(canvas_IsBandRecorded(cv.get(), b), 0);
        }
        canvas_EndRowPass(cv.get());
        canvas_SetBandPosition(cv.get(), c.bands - 1, 77);
        canvas_SetBandPosition(cv.get(), c.bands, 5);  // past the table: ignored
        canvas_SetBandPosition(cv.get(), -1, 5);
        EXPECT_EQ(canvas_GetBandPositions(cv.get())[c.bands - 1], 77);
        EXPECT_EQ(canvas_IsBandRecorded(cv.get(), c.bands - 1), 1);
        EXPECT_EQ(canvas_FindRecordedBand(cv.get(), c.bands + 5), c.bands - 1);
    }
    CanvasPtr plain(canvas_CreateMono(10, 10));
    EXPECT_EQ(canvas_GetBandCheckpoints(plain.get()), nullptr);
    EXPECT_EQ(canvas_GetBandPositions(plain.get()), nullptr);
    EXPECT_EQ(canvas_FindRecordedBand(plain.get(), 0), -1);
    canvas_SetBandPosition(plain.get(), 0, 1);
}

TEST(RowSource, SettersAndReadyFlag) {
    CanvasPtr cv(canvas_CreateBanded(8, 8, 8));
    EXPECT_EQ(canvas_SetBandsReady(cv.get(), 1), 0);
    EXPECT_EQ(canvas_AreBandsReady(cv.get()), 1);
    EXPECT_EQ(canvas_SetBandsReady(cv.get(), 0), 1);
    EXPECT_EQ(canvas_AreBandsReady(nullptr), 0);
    int context = 0;
    EXPECT_EQ(canvas_SetFetchRow(cv.get(), copyFetch, &context), 0);
    EXPECT_EQ(canvas_SetBeginRows(cv.get(), copyBegin), 0);
    EXPECT_EQ(canvas_SetEndRows(cv.get(), nullptr), 0);
    EXPECT_EQ(canvas_SetDestroyHook(cv.get(), nullptr), 0);
    EXPECT_EQ(cv->fetchRow, &copyFetch);
    EXPECT_EQ(cv->rowContext, &context);
    EXPECT_EQ(cv->beginRows, &copyBegin);
    EXPECT_EQ(canvas_SetFetchRow(nullptr, copyFetch, nullptr), 0);
    EXPECT_EQ(canvas_SetBandsReady(nullptr, 1), 0);
}

TEST(RowSource, PassRowBuffer) {
    CanvasPtr plain = patterned(20, 4, 8);
    for (bool ownRows : {false, true}) {
        SCOPED_TRACE(ownRows ? "rows of its own" : "canvas buffer");
        CopySource source;
        source.plain = plain.get();
        source.ownRows = ownRows;
        CanvasPtr cv = bandedCopy(&source);
        canvas_BeginRowPass(cv.get());
        EXPECT_EQ(cv->ownsRowBuffer, ownRows ? 0 : 1);
        EXPECT_EQ(cv->rowPointer == nullptr, ownRows);
        std::uint8_t* p = canvas_RowAddressDepth8(cv.get(), 3, 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(*p, canvas_GetPixel(plain.get(), 3, 2));
        if (!ownRows) {
            p[-3 + cv->stride + 9] = 1;  // stride + 10 bytes
        }
        canvas_EndRowPass(cv.get());
        EXPECT_EQ(cv->rowPointer, nullptr);
        EXPECT_EQ(cv->ownsRowBuffer, 0);
        EXPECT_EQ(source.passes, 1);
    }
    // Rows of a canvas with pixels are addressed in its bits.
    CanvasPtr mono(canvas_CreateMono(40, 3));
    EXPECT_EQ(canvas_RowAddressDepth1(mono.get(), 13, 2), mono->bits + 2 * mono->stride + 1);
    EXPECT_EQ(canvas_RowAddressDepth8(plain.get(), 5, 1), plain->bits + plain->stride + 5);
    EXPECT_EQ(canvas_RowAddressDepth8(plain.get(), 20, 1), nullptr);
}

TEST(RowSource, FetchThatRedirectsTheRowKeepsItsCache) {
    // The source points the row at its own cache: the pass must free its buffer, not the
    // cache (the destroy hook frees that), and hand its buffer to the next fetch again.
    CanvasPtr plain = patterned(21, 9, 8);
    CopySource source;
    source.plain = plain.get();
    CanvasPtr cv = bandedCopy(&source);
    canvas_BeginRowPass(cv.get());
    std::uint8_t* buffer = cv->rowPointer;
    ASSERT_NE(buffer, nullptr);
    source.redirect = true;
    std::uint8_t* p = canvas_RowAddressDepth8(cv.get(), 2, 1);
    EXPECT_EQ(p, source.cache + 2);
    EXPECT_EQ(cv->ownsRowBuffer, 0);  // the row is not the canvas's own now
    source.redirect = false;
    p = canvas_RowAddressDepth8(cv.get(), 0, 2);
    EXPECT_EQ(p, buffer);
    EXPECT_EQ(cv->ownsRowBuffer, 1);
    source.redirect = true;
    canvas_RowAddressDepth8(cv.get(), 0, 3);
    canvas_EndRowPass(cv.get());
    EXPECT_NE(source.cache, nullptr);
    source.cache[0] = 1;  // still the source's

    // Scaling through a redirecting source gives the plain scaler's picture.
    CanvasPtr out(canvas_ScaleRegion(cv.get(), 1, 1, 20, 8, 10, 8, 90, 1));
    CanvasPtr expect(canvas_ScaleRegion(plain.get(), 1, 1, 20, 8, 10, 8, 90, 1));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(expect, nullptr);
    EXPECT_EQ(pixels(out.get()), pixels(expect.get()));
}

TEST(RowSource, NullRowIsBlank) {
    for (int depth : {1, 8}) {
        SCOPED_TRACE(depth);
        CanvasPtr plain = patterned(16, 6, depth);
        CopySource source;
        source.plain = plain.get();
        source.missing = {2, 4};
        CanvasPtr cv = bandedCopy(&source);
        canvas_BeginRowPass(cv.get());
        EXPECT_EQ(canvas_RowAddressDepth8(cv.get(), 9, 2), nullptr);
        canvas_EndRowPass(cv.get());
        CanvasPtr out(canvas_ScaleRegion(cv.get(), 0, 0, 16, 6, 16, 6, 0, 0));
        ASSERT_NE(out, nullptr);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 16; ++x) {
                int expect = y == 2 || y == 4 ? 0 : canvas_GetPixel(plain.get(), x, y);
                EXPECT_EQ(canvas_GetPixel(out.get(), x, y), expect) << x << "," << y;
            }
        }
    }
    // A banded canvas with no row source at all scales to a blank picture.
    CanvasPtr bare(canvas_CreateBanded(8, 8, 1));
    canvas_SetFetchRow(bare.get(), nullptr, nullptr);
    CanvasPtr blank(canvas_ScaleRowSource(bare.get(), 0, 0, 8, 8, 8, 8, 0, 0));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(pixels(blank.get()), std::vector<int>(64, 0));
}

TEST(RowSource, ScalesLikeThePlainNearestMethod) {
    for (int depth : {1, 8}) {
        CanvasPtr plain = patterned(37, 23, depth);
        CopySource source;
        source.plain = plain.get();
        CanvasPtr cv = bandedCopy(&source);
        struct Region {
            int x, y, w, h, outW, outH;
        } const regions[] = {{0, 0, 37, 23, 37, 23}, {13, 2, 20, 15, 9, 31}, {5, 7, 30, 10, 60, 4}};
        for (const Region& r : regions) {
            for (int angle : {0, 90, 180, 270}) {
                for (int flip : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "depth " << depth << " angle " << angle
                                                    << " flip " << flip << " x " << r.x);
                    source.asked.clear();
                    CanvasPtr out(canvas_ScaleRegionAuto(cv.get(), r.x, r.y, r.w, r.h, r.outW,
                                                         r.outH, angle, flip));
                    CanvasPtr expect(
                        depth == 1 ? canvas_ScaleRegionDepth1(plain.get(), r.x, r.y, r.w, r.h,
                                                              r.outW, r.outH, angle, flip)
                                   : canvas_ScaleNearestDepth8(plain.get(), r.x, r.y, r.w, r.h,
                                                               r.outW, r.outH, angle, flip));
                    ASSERT_NE(out, nullptr);
                    ASSERT_NE(expect, nullptr);
                    EXPECT_EQ(out->depth, depth);
                    EXPECT_EQ(out->width, expect->width);
                    EXPECT_EQ(out->height, expect->height);
                    EXPECT_EQ(pixels(out.get()), pixels(expect.get()));
                    // Rows asked in increasing order, each once.
                    for (std::size_t i = 1; i < source.asked.size(); ++i)
                        EXPECT_LT(source.asked[i - 1], source.asked[i]);
                    EXPECT_GT(source.buffersSeen, 0);
                }
            }
        }
    }
}

TEST(RowSource, OneBitEdgeCases) {
    // Column 13 of the source is output column 0 of a region starting there.
    CanvasPtr plain(canvas_CreateMono(40, 4));
    for (int y = 0; y < 4; ++y)
        canvas_SetPixel(plain.get(), 13, y, 1);
    CopySource source;
    source.plain = plain.get();
    CanvasPtr cv = bandedCopy(&source);
    CanvasPtr out(canvas_ScaleRowSource(cv.get(), 13, 0, 8, 4, 8, 4, 0, 0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(canvas_GetPixel(out.get(), 0, 0), 1);
    EXPECT_EQ(canvas_GetPixel(out.get(), 1, 0), 0);

    // Below factor 0.5 a banded canvas still samples nearest pixels: column 14 lies between
    // the sampled columns 12 and 16, so nothing is set (the OR-reducer would set column 0).
    CanvasPtr thin(canvas_CreateMono(32, 32));
    for (int y = 0; y < 32; ++y)
        canvas_SetPixel(thin.get(), 14, y, 1);
    CopySource thinSource;
    thinSource.plain = thin.get();
    CanvasPtr banded = bandedCopy(&thinSource);
    CanvasPtr reduced(canvas_ScaleRegionAuto(banded.get(), 12, 0, 20, 32, 5, 8, 0, 0));
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(pixels(reduced.get()), std::vector<int>(40, 0));
    CanvasPtr ored(canvas_ScaleRegionAuto(thin.get(), 12, 0, 20, 32, 5, 8, 0, 0));
    EXPECT_EQ(canvas_GetPixel(ored.get(), 0, 0), 1);
}

TEST(RowSource, OnlyDepthsOneAndEight) {
    CanvasPtr wide(canvas_CreateBanded(8, 8, 32));
    int context = 0;
    canvas_SetFetchRow(wide.get(), copyFetch, &context);
    EXPECT_EQ(canvas_ScaleRowSource(wide.get(), 0, 0, 8, 8, 8, 8, 0, 0), nullptr);
    EXPECT_EQ(canvas_ScaleRegionAuto(wide.get(), 0, 0, 8, 8, 8, 8, 0, 0), nullptr);
    EXPECT_EQ(canvas_ScaleRegionSparse(wide.get(), 0, 0, 8, 8, 8, 8, 0, 0), nullptr);
    CanvasPtr mono(canvas_CreateBanded(8, 8, 1));
    EXPECT_EQ(canvas_ScaleRowSourceDepth8(mono.get(), 0, 0, 8, 8, 8, 8, 0, 0), nullptr);
    EXPECT_EQ(canvas_ScaleRowSource(mono.get(), 0, 0, 8, 8, 8, 8, 45, 0), nullptr);
}

// A sequential decoder over a 1-bit picture of 16 columns: row r holds the value v(r) of a
// chain that can only be followed forward (v(r + 1) = step(v(r))), in its two bytes. It records
// the chain value at the first row of each band it passes whose checkpoint is missing, and
// restarts at the nearest recorded band at or before the one it needs.
struct ChainSource {
    int lastRow = -1;
    std::uint32_t value = 0;  // v(lastRow + 1), the next row's value
    int decoded = 0;
    int restoredBand = -2;
    static std::uint32_t step(std::uint32_t v) { return v * 1103515245u + 12345u; }
};

std::uint32_t chainValue(int row) {
    std::uint32_t v = 1;
    for (int r = 0; r < row; ++r)
        v = ChainSource::step(v);
    return v;
}

int chainBegin(Canvas*, void* context, int) {
    auto* s = static_cast<ChainSource*>(context);
    s->lastRow = -1;
    s->value = 1;
    s->restoredBand = -2;
    return 0;
}

int chainFetch(Canvas* canvas, void* context, std::uint8_t** row, int r, int) {
    auto* s = static_cast<ChainSource*>(context);
    if (r == s->lastRow) return 0;
    int band = r / CANVAS_BAND_ROWS;
    if (canvas_AreBandsReady(canvas) && s->lastRow < band * CANVAS_BAND_ROWS) {
        int k = canvas_FindRecordedBand(canvas, band);
        if (k >= 0 && k * CANVAS_BAND_ROWS > s->lastRow) {
            std::memcpy(&s->value, canvas_GetBandCheckpoints(canvas)[k], 4);
            EXPECT_EQ(canvas_GetBandPositions(canvas)[k], k * CANVAS_BAND_ROWS * 8);
            s->lastRow = k * CANVAS_BAND_ROWS - 1;
            s->restoredBand = k;
        }
    }
    for (int y = s->lastRow + 1; y <= r; ++y) {
        int b = y / CANVAS_BAND_ROWS;
        if (y % CANVAS_BAND_ROWS == 0 && !canvas_IsBandRecorded(canvas, b)) {
            std::memcpy(canvas_GetBandCheckpoints(canvas)[b], &s->value, 4);
            canvas_SetBandPosition(canvas, b, y * 8);  // where the coded row would start
        }
        if (y == r && *row) {
            (*row)[0] = static_cast<std::uint8_t>(s->value >> 24);
            (*row)[1] = static_cast<std::uint8_t>(s->value >> 16);
        }
        s->value = ChainSource::step(s->value);
        ++s->decoded;
    }
    s->lastRow = r;
    return 0;
}

int chainEnd(Canvas* canvas, void*) {
    canvas_SetBandsReady(canvas, 1);
    return 0;
}

TEST(RowSource, EarlyEndingPassThenADeeperOne) {
    ChainSource source;
    CanvasPtr cv(canvas_CreateBanded(16, 300, 1));  // 5 bands
    canvas_SetFetchRow(cv.get(), chainFetch, &source);
    canvas_SetBeginRows(cv.get(), chainBegin);
    canvas_SetEndRows(cv.get(), chainEnd);
    auto expectRows = [](const Canvas* out, int firstRow) {
        for (int y = 0; y < out->height; ++y) {
            std::uint32_t v = chainValue(firstRow + y);
            for (int x = 0; x < 16; ++x) {
                int bit = ((v >> (31 - x)) & 1) != 0;
                ASSERT_EQ(canvas_GetPixel(out, x, y), bit) << "row " << firstRow + y << " x " << x;
            }
        }
    };

    // The first pass ends at row 99: bands 0 and 1 recorded, the others never.
    CanvasPtr top(canvas_ScaleRowSource(cv.get(), 0, 0, 16, 100, 16, 100, 0, 0));
    ASSERT_NE(top, nullptr);
    expectRows(top.get(), 0);
    EXPECT_EQ(canvas_AreBandsReady(cv.get()), 1);
    EXPECT_EQ(canvas_IsBandRecorded(cv.get(), 0), 1);
    EXPECT_EQ(canvas_IsBandRecorded(cv.get(), 1), 1);
    for (int b = 2; b < 5; ++b)
        EXPECT_EQ(canvas_IsBandRecorded(cv.get(), b), 0) << b;
    EXPECT_EQ(canvas_FindRecordedBand(cv.get(), 3), 1);

    // The deeper pass needs band 3, never recorded: it restarts at band 1 and decodes forward,
    // recording bands 2 and 3 on the way.
    source.decoded = 0;
    CanvasPtr deep(canvas_ScaleRowSource(cv.get(), 0, 250, 16, 50, 16, 50, 0, 0));
    ASSERT_NE(deep, nullptr);
    expectRows(deep.get(), 250);
    EXPECT_EQ(source.restoredBand, 1);
    EXPECT_EQ(source.decoded, 300 - 64);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(canvas_IsBandRecorded(cv.get(), b), 1) << b;

    // Now band 3 restarts from its own checkpoint.
    source.decoded = 0;
    CanvasPtr mid(canvas_ScaleRowSource(cv.get(), 0, 200, 16, 11, 16, 11, 0, 0));
    ASSERT_NE(mid, nullptr);
    expectRows(mid.get(), 200);
    EXPECT_EQ(source.restoredBand, 3);
    EXPECT_EQ(source.decoded, 211 - 192);
}

}  // namespace
