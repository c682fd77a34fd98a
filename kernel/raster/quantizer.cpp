#include "kernel/raster/quantizer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/raster/vectors.h"
#include "kernel/services/memory.h"

namespace {

// The cap of canvas creation, for every buffer sized from a width and height.
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

constexpr int kSide = CLR_QUANT_SIDE;

int cellOf(int r, int g, int b) {
    return (r * kSide + g) * kSide + b;
}

int gridPosition(std::int32_t v) {
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    // Positions run from 1 to 8: 0..31 gives 1, 32..63 gives 2 and 224..255 gives 8. Position 0
    // stays empty so that the running totals have a zero layer below the first real one.
    return (v >> 5) + 1;
}

// Sum of a moment over the box: inclusion-exclusion of its eight corners.
template <class T>
T volume(const ColorBox* b, const T* m) {
    // Lower bounds are exclusive and upper ones inclusive: the box covers r0 < r <= r1, and
    // likewise for green and blue. Boxes that share a bound therefore never share a cell.
    return m[cellOf(b->r1, b->g1, b->b1)] - m[cellOf(b->r1, b->g1, b->b0)] -
           m[cellOf(b->r1, b->g0, b->b1)] + m[cellOf(b->r1, b->g0, b->b0)] -
           m[cellOf(b->r0, b->g1, b->b1)] + m[cellOf(b->r0, b->g1, b->b0)] +
           m[cellOf(b->r0, b->g0, b->b1)] - m[cellOf(b->r0, b->g0, b->b0)];
}

// Turns cell sums into running totals in place, so that each cell holds the sum over all positions
// up to its own on the three axes. Along a single axis, 2, 0, 3 becomes 2, 2, 5. It must run once
// per histogram, since a second pass would add up totals again.
template <class T>
void accumulate(T* m) {
    for (int r = 1; r < kSide; ++r) {
        T area[kSide] = {};
        for (int g = 1; g < kSide; ++g) {
            T line = 0;
            for (int b = 1; b < kSide; ++b) {
                line += m[cellOf(r, g, b)];
                area[b] += line;
                // Layer r - 1 already holds its totals; area adds the part of layer r up to g and
                // b.
                m[cellOf(r, g, b)] = m[cellOf(r - 1, g, b)] + area[b];
            }
        }
    }
}

// (R^2 + G^2 + B^2) / W in 32-bit floats.
float spread(std::int64_t r, std::int64_t g, std::int64_t b, std::int64_t w) {
    float fr = static_cast<float>(r);
    float fg = static_cast<float>(g);
    float fb = static_cast<float>(b);
    return (fr * fr + fg * fg + fb * fb) / static_cast<float>(w);
}

void setVolume(ColorBox* b) {
    // Counts cells, not pixels. A box of volume 1 cannot be cut any further.
    b->vol = (b->r1 - b->r0) * (b->g1 - b->g0) * (b->b1 - b->b0);
}

// The cell of a 32-bit pixel word (0x00RRGGBB in its low bytes) depends on the top three bits
// of each component alone: they make a 9-bit key, red's bits highest, that small tables map to
// the cell or to its palette index.
constexpr int kKeys = 512;

int keyOf(std::uint32_t word) {
    return static_cast<int>((word >> 15 & 0x1C0) | (word >> 10 & 0x38) | (word >> 5 & 0x7));
}

int cellOfKey(int key) {
    return cellOf((key >> 6) + 1, (key >> 3 & 7) + 1, (key & 7) + 1);
}

const std::uint8_t* rowOf(const Canvas* canvas, int y) {
    return canvas->bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->stride);
}

std::uint32_t wordAt(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Moments {
    std::int64_t* wt;
    std::int64_t* mr;
    std::int64_t* mg;
    std::int64_t* mb;
    float* m2;
};

// The bits of a pixel word that make its key.
constexpr std::uint32_t kKeyBits = 0xE0E0E0;

// Rows are taken in segments of at most this many pixels, so that the scratch space of a
// segment is fixed and stays in the first-level cache.
constexpr int kSegment = 2048;

// A run of neighbouring pixels in one cell: pixels start .. end - 1 of the segment.
struct Run {
    std::int32_t cell;
    std::int32_t start;
    std::int32_t end;
};

struct Scratch {
    float squares[kSegment];  // r^2 + g^2 + b^2 of each pixel of the segment, exact in a float
    Run runs[kSegment];
};

// The cell of each key.
const std::uint16_t* cellTable() {
    static const auto table = [] {
        std::array<std::uint16_t, kKeys> cells{};
        for (int k = 0; k < kKeys; ++k)
            cells[k] = static_cast<std::uint16_t>(cellOfKey(k));
        return cells;
    }();
    return table.data();
}

// Squares of the pixels of a segment.
void squaresOf(const std::uint8_t* row, int count, float* squares) {
    int x = 0;
#if QV_X86_VECTORS
    // Red and blue as the two 16-bit halves of each 32-bit lane, green alone: one multiply-add
    // squares and sums each pair.
    const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (; x + 4 <= count; x += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i redBlue = _mm_and_si128(w, lowBytes);
        const __m128i green = _mm_and_si128(_mm_srli_epi32(w, 8), lowByte);
        const __m128i sum =
            _mm_add_epi32(_mm_madd_epi16(redBlue, redBlue), _mm_madd_epi16(green, green));
        _mm_storeu_ps(squares + x, _mm_cvtepi32_ps(sum));
    }
#endif
    for (; x < count; ++x) {
        const std::uint32_t w = wordAt(row + 4 * x);
        const std::int32_t r = w >> 16 & 0xFF, g = w >> 8 & 0xFF, b = w & 0xFF;
        squares[x] = static_cast<float>(r * r + g * g + b * b);
    }
}

// The end of the run of pixels sharing `bits` that starts at pixel x (x < count), with the
// run's sums of red, green and blue.
int scanRun(const std::uint8_t* row, int x, int count, std::uint32_t bits, std::int64_t* sums) {
    std::int64_t r = 0, g = 0, b = 0;
    const auto add = [&](std::uint32_t w) {
        r += w >> 16 & 0xFF;
        g += w >> 8 & 0xFF;
        b += w & 0xFF;
    };
    add(wordAt(row + 4 * x));
    ++x;
#if QV_X86_VECTORS
    // Four pixels at a time while all four share the key; 32-bit lanes hold at most
    // kSegment / 4 components each, so they do not overflow.
    const __m128i key = _mm_set1_epi32(static_cast<int>(bits));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kKeyBits));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    __m128i vr = _mm_setzero_si128(), vg = vr, vb = vr;
    const int first = x;
    for (; x + 4 <= count; x += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(w, mask), key)) != 0xFFFF) break;
        vr = _mm_add_epi32(vr, _mm_and_si128(_mm_srli_epi32(w, 16), lowByte));
        vg = _mm_add_epi32(vg, _mm_and_si128(_mm_srli_epi32(w, 8), lowByte));
        vb = _mm_add_epi32(vb, _mm_and_si128(w, lowByte));
    }
    if (x != first) {
        alignas(16) std::int32_t lanes[3][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), vr);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), vg);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), vb);
        for (int i = 0; i < 4; ++i) {
            r += lanes[0][i];
            g += lanes[1][i];
            b += lanes[2][i];
        }
    }
#endif
    for (; x < count; ++x) {
        const std::uint32_t w = wordAt(row + 4 * x);
        if ((w & kKeyBits) != bits) break;
        add(w);
    }
    sums[0] = r;
    sums[1] = g;
    sums[2] = b;
    return x;
}

// Adds the squares of a segment's runs to m2. A float sum depends on its order, so each cell's
// squares are added one at a time in the order of the pixels; but the sums of different cells
// do not depend on each other, so up to four runs of different cells are added side by side,
// which keeps the processor's adders busy instead of waiting on one sum. A run starts only once
// no run of its cell before it is still being added.
template <int N>
void addSideBySide(const float* const* p, float* s, int count) {
    // Named locals, so that the sums stay in registers.
    const float* p0 = p[0];
    const float* p1 = p[N > 1 ? 1 : 0];
    const float* p2 = p[N > 2 ? 2 : 0];
    const float* p3 = p[N > 3 ? 3 : 0];
    float s0 = s[0], s1 = s[N > 1 ? 1 : 0], s2 = s[N > 2 ? 2 : 0], s3 = s[N > 3 ? 3 : 0];
    for (int k = 0; k < count; ++k) {
        s0 += p0[k];
        if constexpr (N > 1) s1 += p1[k];
        if constexpr (N > 2) s2 += p2[k];
        if constexpr (N > 3) s3 += p3[k];
    }
    s[0] = s0;
    if constexpr (N > 1) s[1] = s1;
    if constexpr (N > 2) s[2] = s2;
    if constexpr (N > 3) s[3] = s3;
}

void foldSquares(const Run* runs, int n, int count, const float* squares, float* m2) {
    if (n * 16 > count) {
        // Short runs: one after the other, which the processor overlaps well enough.
        for (int i = 0; i < n; ++i) {
            float s = m2[runs[i].cell];
            for (int x = runs[i].start; x < runs[i].end; ++x)
                s += squares[x];
            m2[runs[i].cell] = s;
        }
        return;
    }
    constexpr int kLanes = 4;
    const float* p[kLanes];
    const float* end[kLanes];
    int cell[kLanes];
    float s[kLanes];
    int active = 0, next = 0;
    for (;;) {
        while (active < kLanes && next < n) {
            const Run& run = runs[next];
            bool busy = false;
            for (int j = 0; j < active; ++j)
                busy = busy || cell[j] == run.cell;
            if (busy) break;
            p[active] = squares + run.start;
            end[active] = squares + run.end;
            cell[active] = run.cell;
            s[active] = m2[run.cell];
            ++active;
            ++next;
        }
        if (active == 0) return;
        std::ptrdiff_t step = end[0] - p[0];
        for (int j = 1; j < active; ++j)
            step = end[j] - p[j] < step ? end[j] - p[j] : step;
        const int steps = static_cast<int>(step);
        switch (active) {
            case 1:
                addSideBySide<1>(p, s, steps);
                break;
            case 2:
                addSideBySide<2>(p, s, steps);
                break;
            case 3:
                addSideBySide<3>(p, s, steps);
                break;
            default:
                addSideBySide<4>(p, s, steps);
                break;
        }
        for (int j = 0; j < active;) {
            p[j] += steps;
            if (p[j] != end[j]) {
                ++j;
                continue;
            }
            m2[cell[j]] = s[j];
            --active;
            p[j] = p[active];
            end[j] = end[active];
            cell[j] = cell[active];
            s[j] = s[active];
        }
    }
}

// Adds a row of 32-bit pixels to the histogram, and writes their cells to `tags` unless it is
// null. Neighbouring pixels mostly share a cell, so the row is taken as runs of one cell.
void addRow32(const std::uint8_t* row, int width, const Moments& m, Scratch* scratch,
              std::uint16_t* tags) {
    const std::uint16_t* cells = cellTable();
    for (int x0 = 0; x0 < width; x0 += kSegment) {
        const int count = width - x0 < kSegment ? width - x0 : kSegment;
        const std::uint8_t* segment = row + 4 * std::size_t(x0);
        squaresOf(segment, count, scratch->squares);
        int n = 0;
        for (int x = 0; x < count;) {
            const std::uint32_t bits = wordAt(segment + 4 * x) & kKeyBits;
            std::int64_t sums[3];
            const int end = scanRun(segment, x, count, bits, sums);
            const int cell = cells[keyOf(bits)];
            m.wt[cell] += end - x;
            m.mr[cell] += sums[0];
            m.mg[cell] += sums[1];
            m.mb[cell] += sums[2];
            if (tags)
                for (int i = x; i < end; ++i)
                    tags[x0 + i] = static_cast<std::uint16_t>(cell);
            scratch->runs[n++] = Run{cell, x, end};
            x = end;
        }
        foldSquares(scratch->runs, n, count, scratch->squares, m.m2);
    }
}

// Writes the index of each pixel's key into the top byte of its word.
void writeIndexes(std::uint8_t* p, int width, const std::uint8_t* indexOfKey) {
    // Runs of one key, as in the histogram, keep their index.
    std::uint32_t runBits = wordAt(p) & kKeyBits;
    std::uint8_t index = indexOfKey[keyOf(runBits)];
    int x = 0;
#if QV_X86_VECTORS
    // Four words at a time while they share the run's key.
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kKeyBits));
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    while (x + 4 <= width) {
        const __m128i key = _mm_set1_epi32(static_cast<int>(runBits));
        const __m128i top = _mm_set1_epi32(static_cast<int>(std::uint32_t(index) << 24));
        for (; x + 4 <= width; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(p + 4 * x);
            const __m128i w = _mm_loadu_si128(at);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(w, mask), key)) != 0xFFFF) break;
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(w, colours), top));
        }
        // A change of key among the next four: those go one by one.
        for (const int stop = x + 4 <= width ? x + 4 : x; x < stop; ++x) {
            const std::uint32_t bits = wordAt(p + 4 * x) & kKeyBits;
            if (bits != runBits) {
                runBits = bits;
                index = indexOfKey[keyOf(bits)];
            }
            p[4 * x + 3] = index;
        }
    }
#endif
    for (; x < width; ++x) {
        const std::uint32_t bits = wordAt(p + 4 * x) & kKeyBits;
        if (bits != runBits) {
            runBits = bits;
            index = indexOfKey[keyOf(bits)];
        }
        p[4 * x + 3] = index;
    }
}

// Everything the quantizer needs, allocated in one piece.
struct QuantWork {
    std::int64_t wt[CLR_QUANT_CELLS];
    std::int64_t mr[CLR_QUANT_CELLS];
    std::int64_t mg[CLR_QUANT_CELLS];
    std::int64_t mb[CLR_QUANT_CELLS];
    float m2[CLR_QUANT_CELLS];
    ColorBox boxes[CLR_QUANT_MAX_COLORS];
    float variance[CLR_QUANT_MAX_COLORS];
    std::uint8_t boxMap[CLR_QUANT_CELLS];
    Scratch scratch;
};

}  // namespace

std::uint16_t* clr_QuantHistogram(const Canvas* canvas, std::int64_t* wt, std::int64_t* mr,
                                  std::int64_t* mg, std::int64_t* mb, float* m2) {
    if (!canvas || !canvas->bits || !wt || !mr || !mg || !mb || !m2) return nullptr;
    if (canvas->depth != 32 && canvas->depth != 8) return nullptr;
    if (canvas->width < 1 || canvas->height < 1) return nullptr;
    std::int64_t pixels = static_cast<std::int64_t>(canvas->width) * canvas->height;
    auto* tags = static_cast<std::uint16_t*>(
        mem_AllocArray(static_cast<std::size_t>(pixels), sizeof(std::uint16_t), kMaxBytes));
    if (!tags) return nullptr;
    if (canvas->depth == 32) {
        auto* scratch = static_cast<Scratch*>(mem_Alloc(sizeof(Scratch)));
        if (!scratch) {
            mem_Free(tags);
            return nullptr;
        }
        Moments moments{wt, mr, mg, mb, m2};
        for (int y = 0; y < canvas->height; ++y)
            addRow32(rowOf(canvas, y), canvas->width, moments, scratch,
                     tags + std::int64_t(y) * canvas->width);
        mem_Free(scratch);
        return tags;
    }
    const ColorTable* table = canvas->palette ? canvas->palette->table : nullptr;
    std::int64_t i = 0;
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x, ++i) {
            std::int32_t rgb[3] = {0, 0, 0};
            clr_GetColor(table, canvas_GetPixelDepth8(canvas, x, y), rgb);
            int cell = cellOf(gridPosition(rgb[0]), gridPosition(rgb[1]), gridPosition(rgb[2]));
            tags[i] = static_cast<std::uint16_t>(cell);
            wt[cell] += 1;
            mr[cell] += rgb[0];
            mg[cell] += rgb[1];
            mb[cell] += rgb[2];
            m2[cell] += static_cast<float>(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]);
        }
    }
    return tags;
}

void clr_QuantMoments(std::int64_t* wt, std::int64_t* mr, std::int64_t* mg, std::int64_t* mb,
                      float* m2) {
    if (!wt || !mr || !mg || !mb || !m2) return;
    accumulate(wt);
    accumulate(mr);
    accumulate(mg);
    accumulate(mb);
    accumulate(m2);
}

std::int64_t clr_QuantVolume(const ColorBox* box, const std::int64_t* moment) {
    if (!box || !moment) return 0;
    return volume(box, moment);
}

// The terms of the box sum that lie on the lower bound of the chosen axis, with their signs. They
// do not depend on the cut position, so clr_QuantMaximize computes them once per axis and adds
// clr_QuantTop for each position.
std::int64_t clr_QuantBottom(const ColorBox* box, int direction, const std::int64_t* moment) {
    if (!box || !moment) return 0;
    const ColorBox& b = *box;
    const std::int64_t* m = moment;
    switch (direction) {
        case CLR_QUANT_RED:
            return -m[cellOf(b.r0, b.g1, b.b1)] + m[cellOf(b.r0, b.g1, b.b0)] +
                   m[cellOf(b.r0, b.g0, b.b1)] - m[cellOf(b.r0, b.g0, b.b0)];
        case CLR_QUANT_GREEN:
            return -m[cellOf(b.r1, b.g0, b.b1)] + m[cellOf(b.r1, b.g0, b.b0)] +
                   m[cellOf(b.r0, b.g0, b.b1)] - m[cellOf(b.r0, b.g0, b.b0)];
        case CLR_QUANT_BLUE:
            return -m[cellOf(b.r1, b.g1, b.b0)] + m[cellOf(b.r1, b.g0, b.b0)] +
                   m[cellOf(b.r0, b.g1, b.b0)] - m[cellOf(b.r0, b.g0, b.b0)];
        default:
            return 0;
    }
}

// The terms on the upper bound, with that bound moved to position. Added to clr_QuantBottom they
// give the sum of the half from the lower bound up to and including position.
std::int64_t clr_QuantTop(const ColorBox* box, int direction, int position,
                          const std::int64_t* moment) {
    if (!box || !moment || position < 0 || position >= kSide) return 0;
    const ColorBox& b = *box;
    const std::int64_t* m = moment;
    const int p = position;
    switch (direction) {
        case CLR_QUANT_RED:
            return m[cellOf(p, b.g1, b.b1)] - m[cellOf(p, b.g1, b.b0)] - m[cellOf(p, b.g0, b.b1)] +
                   m[cellOf(p, b.g0, b.b0)];
        case CLR_QUANT_GREEN:
            return m[cellOf(b.r1, p, b.b1)] - m[cellOf(b.r1, p, b.b0)] - m[cellOf(b.r0, p, b.b1)] +
                   m[cellOf(b.r0, p, b.b0)];
        case CLR_QUANT_BLUE:
            return m[cellOf(b.r1, b.g1, p)] - m[cellOf(b.r1, b.g0, p)] - m[cellOf(b.r0, b.g1, p)] +
                   m[cellOf(b.r0, b.g0, p)];
        default:
            return 0;
    }
}

float clr_QuantVariance(const ColorBox* box, const std::int64_t* wt, const std::int64_t* mr,
                        const std::int64_t* mg, const std::int64_t* mb, const float* m2) {
    if (!box || !wt || !mr || !mg || !mb || !m2) return 0.0f;
    float dr = static_cast<float>(volume(box, mr));
    float dg = static_cast<float>(volume(box, mg));
    float db = static_cast<float>(volume(box, mb));
    float xx = volume(box, m2);
    // Sum of squares minus squared sum over count, which is the total squared distance from the
    // mean. Reds 10 and 20 give 500 - 900 / 2 = 50, that is 25 + 25. The box must contain pixels,
    // or the division is by zero.
    return xx - (dr * dr + dg * dg + db * db) / static_cast<float>(volume(box, wt));
}

// Tries every cut from first up to but not including last, and leaves the best in cut, or -1 when
// no cut has pixels on both sides. Two pixels of red 10 and two of red 200 score 20 * 20 / 2 + 400
// * 400 / 2 = 80200 when separated, against 420 * 420 / 4 = 44100 when together.
float clr_QuantMaximize(const ColorBox* box, int direction, int first, int last, int* cut,
                        std::int64_t wholeR, std::int64_t wholeG, std::int64_t wholeB,
                        std::int64_t wholeW, const std::int64_t* wt, const std::int64_t* mr,
                        const std::int64_t* mg, const std::int64_t* mb) {
    if (cut) *cut = -1;
    if (!box || !cut || !wt || !mr || !mg || !mb) return 0.0f;
    std::int64_t baseR = clr_QuantBottom(box, direction, mr);
    std::int64_t baseG = clr_QuantBottom(box, direction, mg);
    std::int64_t baseB = clr_QuantBottom(box, direction, mb);
    std::int64_t baseW = clr_QuantBottom(box, direction, wt);
    float best = 0.0f;
    for (int p = first; p < last; ++p) {
        std::int64_t halfR = baseR + clr_QuantTop(box, direction, p, mr);
        std::int64_t halfG = baseG + clr_QuantTop(box, direction, p, mg);
        std::int64_t halfB = baseB + clr_QuantTop(box, direction, p, mb);
        std::int64_t halfW = baseW + clr_QuantTop(box, direction, p, wt);
        // An empty half would divide by zero and would also waste a palette entry.
        if (halfW == 0) continue;
        float value = spread(halfR, halfG, halfB, halfW);
        halfR = wholeR - halfR;
        halfG = wholeG - halfG;
        halfB = wholeB - halfB;
        halfW = wholeW - halfW;
        if (halfW == 0) continue;
        value += spread(halfR, halfG, halfB, halfW);
        // Equal scores keep the lowest position, as happens when the layers between two groups are
        // empty.
        if (value > best) {
            best = value;
            *cut = p;
        }
    }
    return best;
}

int clr_QuantCut(ColorBox* box1, ColorBox* box2, const std::int64_t* wt, const std::int64_t* mr,
                 const std::int64_t* mg, const std::int64_t* mb) {
    if (!box1 || !box2 || !wt || !mr || !mg || !mb) return 0;
    std::int64_t wholeR = volume(box1, mr);
    std::int64_t wholeG = volume(box1, mg);
    std::int64_t wholeB = volume(box1, mb);
    std::int64_t wholeW = volume(box1, wt);
    int cutR = -1, cutG = -1, cutB = -1;
    // Starting one above the exclusive lower bound and stopping before the upper one leaves each
    // half at least one layer thick.
    float maxR = clr_QuantMaximize(box1, CLR_QUANT_RED, box1->r0 + 1, box1->r1, &cutR, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    float maxG = clr_QuantMaximize(box1, CLR_QUANT_GREEN, box1->g0 + 1, box1->g1, &cutG, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    float maxB = clr_QuantMaximize(box1, CLR_QUANT_BLUE, box1->b0 + 1, box1->b1, &cutB, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    int direction;
    if (maxR >= maxG && maxR >= maxB) {
        direction = CLR_QUANT_RED;
        // Testing red is enough: when no axis can be cut all three scores are 0 and the tie lands
        // here, while green or blue is chosen only with a score above 0 and so has a valid cut.
        // box1 is still unchanged at this point.
        if (cutR < 0) return 0;  // no position splits the pixels
    } else if (maxG >= maxR && maxG >= maxB) {
        direction = CLR_QUANT_GREEN;
    } else {
        direction = CLR_QUANT_BLUE;
    }
    // The upper bounds are copied first because one of box1's is about to be overwritten. box1
    // keeps the lower half including the cut layer, and box2 starts just above it.
    box2->r1 = box1->r1;
    box2->g1 = box1->g1;
    box2->b1 = box1->b1;
    switch (direction) {
        case CLR_QUANT_RED:
            box2->r0 = box1->r1 = cutR;
            box2->g0 = box1->g0;
            box2->b0 = box1->b0;
            break;
        case CLR_QUANT_GREEN:
            box2->g0 = box1->g1 = cutG;
            box2->r0 = box1->r0;
            box2->b0 = box1->b0;
            break;
        default:
            box2->b0 = box1->b1 = cutB;
            box2->r0 = box1->r0;
            box2->g0 = box1->g0;
            break;
    }
    setVolume(box1);
    setVolume(box2);
    return 1;
}

void clr_QuantMark(const ColorBox* box, int index, std::uint8_t* boxMap) {
    if (!box || !boxMap) return;
    // Starts at r0 + 1 because lower bounds are exclusive; layer 0 is never marked.
    for (int r = box->r0 + 1; r <= box->r1; ++r) {
        for (int g = box->g0 + 1; g <= box->g1; ++g) {
            for (int b = box->b0 + 1; b <= box->b1; ++b)
                boxMap[cellOf(r, g, b)] = static_cast<std::uint8_t>(index);
        }
    }
}

namespace {

// Canvases from this many pixels up are counted by a second thread while the reader goes on
// filling them; smaller ones are not worth starting a thread for.
constexpr std::int64_t kCountBesideFrom = 1 << 20;
// The counting thread is woken when this many pixels of new rows are ready (or at the end).
constexpr std::int64_t kCountBatch = 1 << 16;

}  // namespace

// The histogram of a canvas being gathered: the rows before `next` are in it. When a counting
// thread runs, it alone counts rows and touches `next` and the work arrays until it is joined;
// the reader hands it rows by raising `ready`.
struct QuantRows {
    const Canvas* canvas = nullptr;
    int next = 0;
    QuantWork work{};
    std::thread counter;
    std::mutex lock;
    std::condition_variable wake;
    int ready = 0;        // rows the reader has finished (under `lock`)
    bool ending = false;  // no more rows will be handed over (under `lock`)
    int handed = 0;       // the reader's own copy of the last `ready` it set
};

namespace {

void countRowsNow(QuantRows* rows, int end) {
    const Canvas* canvas = rows->canvas;
    QuantWork* work = &rows->work;
    const Moments moments{work->wt, work->mr, work->mg, work->mb, work->m2};
    for (; rows->next < end; ++rows->next)
        addRow32(rowOf(canvas, rows->next), canvas->width, moments, &work->scratch, nullptr);
}

// The counting thread: counts each batch of rows it is handed, in order, until the end.
void countRowsBeside(QuantRows* rows) {
    std::unique_lock<std::mutex> hold(rows->lock);
    for (;;) {
        rows->wake.wait(hold, [rows] { return rows->ready > rows->next || rows->ending; });
        const int end = rows->ready;
        if (rows->next >= end) return;  // ending, and everything handed over is counted
        hold.unlock();
        countRowsNow(rows, end);
        hold.lock();
    }
}

// Hands every row over, waits for the counting thread to count them and end; afterwards the
// rows are counted on this thread.
void joinCounter(QuantRows* rows, int end) {
    if (!rows->counter.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(rows->lock);
        if (end > rows->ready) rows->ready = end;
        rows->ending = true;
    }
    rows->wake.notify_one();
    rows->counter.join();
}

QuantRows* beginRows(const Canvas* canvas, bool beside) {
    if (!canvas || canvas->depth != 32) return nullptr;
    if (!canvas->bits || canvas->width < 1 || canvas->height < 1) return nullptr;
    // No canvas has that many pixels (their cell tags would pass the cap): one that says it has
    // is refused before a pixel is read.
    const std::int64_t pixels = static_cast<std::int64_t>(canvas->width) * canvas->height;
    if (pixels > kMaxBytes / std::int64_t(sizeof(std::uint16_t))) return nullptr;
    auto* rows = static_cast<QuantRows*>(mem_Alloc(sizeof(QuantRows)));
    if (!rows) return nullptr;
    new (rows) QuantRows{};
    rows->canvas = canvas;
    if (beside && pixels >= kCountBesideFrom) {
        try {
            rows->counter = std::thread(countRowsBeside, rows);
        } catch (...) {
            // No thread to be had: the rows are counted as they are handed over.
        }
    }
    return rows;
}

void freeRows(QuantRows* rows) {
    if (!rows) return;
    joinCounter(rows, rows->ready);
    rows->~QuantRows();
    mem_Free(rows);
}

}  // namespace

QuantRows* clr_QuantBeginRows(const Canvas* canvas) {
    return beginRows(canvas, true);
}

void clr_QuantAddRows(QuantRows* rows, int end) {
    if (!rows) return;
    const int height = rows->canvas->height;
    if (end > height) end = height;
    if (!rows->counter.joinable()) {
        countRowsNow(rows, end);
        return;
    }
    // The thread is woken for whole batches, and for the last row.
    if (end <= rows->handed) return;
    const std::int64_t waiting = std::int64_t(end - rows->handed) * rows->canvas->width;
    if (waiting < kCountBatch && end < height) return;
    {
        const std::lock_guard<std::mutex> hold(rows->lock);
        rows->ready = end;
    }
    rows->handed = end;
    rows->wake.notify_one();
}

void clr_QuantCancelRows(QuantRows* rows) {
    freeRows(rows);
}

int clr_QuantizeCanvas(Canvas* canvas) {
    if (!canvas || canvas->depth != 32) return 1;
    QuantRows* rows = beginRows(canvas, false);
    return rows ? clr_QuantEndRows(rows, canvas) : -1;
}

int clr_QuantEndRows(QuantRows* rows, Canvas* canvas) {
    if (!rows || rows->canvas != canvas) {
        freeRows(rows);
        return clr_QuantizeCanvas(canvas);
    }
    int colors = CLR_QUANT_MAX_COLORS;
    if (canvas->palette) {
        // A palette without a table sets no limit.
        const ColorTable* old = canvas->palette->table;
        if (old && old->size < colors) colors = old->size;
    }
    // Everything is allocated before the canvas is touched, so running out of memory leaves it
    // exactly as it was.
    QuantWork* work = &rows->work;
    Palette* palette = clr_NewPalette();
    ColorTable* table = palette ? clr_CreateTable(colors) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);  // no references yet: this frees it
        freeRows(rows);
        return -1;
    }
    joinCounter(rows, canvas->height);
    countRowsNow(rows, canvas->height);
    palette->table = table;
    canvas_DetachPalette(canvas);
    canvas_AttachPalette(canvas, palette);

    clr_QuantMoments(work->wt, work->mr, work->mg, work->mb, work->m2);
    ColorBox* boxes = work->boxes;
    float* vv = work->variance;
    boxes[0].r1 = boxes[0].g1 = boxes[0].b1 = kSide - 1;
    setVolume(&boxes[0]);
    int next = 0;
    for (int i = 1; i < colors; ++i) {
        if (clr_QuantCut(&boxes[next], &boxes[i], work->wt, work->mr, work->mg, work->mb)) {
            vv[next] = boxes[next].vol > 1 ? clr_QuantVariance(&boxes[next], work->wt, work->mr,
                                                               work->mg, work->mb, work->m2)
                                           : 0.0f;
            vv[i] = boxes[i].vol > 1 ? clr_QuantVariance(&boxes[i], work->wt, work->mr, work->mg,
                                                         work->mb, work->m2)
                                     : 0.0f;
        } else {
            vv[next] = 0.0f;
            --i;  // box i was not made: the search below covers only the boxes there are
        }
        next = 0;
        float largest = vv[0];
        for (int k = 1; k <= i; ++k) {
            if (vv[k] > largest) {
                largest = vv[k];
                next = k;
            }
        }
        if (largest <= 0.0f) {
            colors = i + 1;
            break;
        }
    }

    for (int k = 0; k < colors; ++k) {
        clr_QuantMark(&boxes[k], k, work->boxMap);
        std::int64_t weight = volume(&boxes[k], work->wt);
        std::int32_t rgb[3] = {0, 0, 0};
        if (weight != 0) {
            rgb[0] = static_cast<std::int32_t>(volume(&boxes[k], work->mr) / weight);
            rgb[1] = static_cast<std::int32_t>(volume(&boxes[k], work->mg) / weight);
            rgb[2] = static_cast<std::int32_t>(volume(&boxes[k], work->mb) / weight);
        }
        clr_SetColor(table, rgb, k);
    }
    clr_SyncPalette(palette);

    // Each pixel's index goes into the top byte of its word, through its key.
    std::uint8_t indexOfKey[kKeys];
    for (int k = 0; k < kKeys; ++k)
        indexOfKey[k] = work->boxMap[cellOfKey(k)];
    const auto indexRows = [canvas, &indexOfKey](int first, int end) {
        for (int y = first; y < end; ++y)
            writeIndexes(canvas->bits + static_cast<std::size_t>(y) * canvas->stride, canvas->width,
                         indexOfKey);
    };
    // A large canvas's lower half is indexed on a second thread.
    int half = canvas->height;
    std::thread lower;
    if (std::int64_t(canvas->width) * canvas->height >= kCountBesideFrom) {
        try {
            lower = std::thread(indexRows, canvas->height / 2, canvas->height);
            half = canvas->height / 2;
        } catch (...) {
            // No thread to be had: every row is indexed here.
        }
    }
    indexRows(0, half);
    if (lower.joinable()) lower.join();
    freeRows(rows);
    return 0;
}
