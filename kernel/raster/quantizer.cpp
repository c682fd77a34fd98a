#include "kernel/raster/quantizer.h"

#include <cstdint>
#include <new>

#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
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
    return (v >> 5) + 1;
}

// Sum of a moment over the box: inclusion-exclusion of its eight corners.
template <class T>
T volume(const ColorBox* b, const T* m) {
    return m[cellOf(b->r1, b->g1, b->b1)] - m[cellOf(b->r1, b->g1, b->b0)] -
           m[cellOf(b->r1, b->g0, b->b1)] + m[cellOf(b->r1, b->g0, b->b0)] -
           m[cellOf(b->r0, b->g1, b->b1)] + m[cellOf(b->r0, b->g1, b->b0)] +
           m[cellOf(b->r0, b->g0, b->b1)] - m[cellOf(b->r0, b->g0, b->b0)];
}

template <class T>
void accumulate(T* m) {
    for (int r = 1; r < kSide; ++r) {
        T area[kSide] = {};
        for (int g = 1; g < kSide; ++g) {
            T line = 0;
            for (int b = 1; b < kSide; ++b) {
                line += m[cellOf(r, g, b)];
                area[b] += line;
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

// Adds a row of 32-bit pixels to the histogram, and writes their cells to `tags` unless it is
// null. Neighbouring pixels mostly share a cell, so a run of them is summed in registers and
// added once; the squares go on being added one pixel at a time, in the order of the pixels,
// since a float sum depends on its order.
void addRow32(const std::uint8_t* row, int width, const Moments& m, std::uint16_t* tags) {
    struct Tables {
        std::uint16_t cells[kKeys];
        std::int32_t squares[256];
    };
    static const Tables tables = [] {
        Tables t{};
        for (int k = 0; k < kKeys; ++k)
            t.cells[k] = static_cast<std::uint16_t>(cellOfKey(k));
        for (int v = 0; v < 256; ++v)
            t.squares[v] = v * v;
        return t;
    }();
    std::uint32_t runBits = wordAt(row) & kKeyBits;
    int cell = tables.cells[keyOf(runBits)];
    int runStart = 0;
    std::int64_t r = 0, g = 0, b = 0;
    float squares = m.m2[cell];
    const auto endRun = [&](int x) {
        m.wt[cell] += x - runStart;
        m.mr[cell] += r;
        m.mg[cell] += g;
        m.mb[cell] += b;
        m.m2[cell] = squares;
        if (tags)
            for (int i = runStart; i < x; ++i)
                tags[i] = static_cast<std::uint16_t>(cell);
    };
    for (int x = 0; x < width; ++x, row += 4) {
        const std::uint32_t word = wordAt(row);
        if ((word & kKeyBits) != runBits) {
            endRun(x);
            runBits = word & kKeyBits;
            cell = tables.cells[keyOf(runBits)];
            runStart = x;
            r = g = b = 0;
            squares = m.m2[cell];
        }
        const std::uint32_t red = word >> 16 & 0xFF, green = word >> 8 & 0xFF, blue = word & 0xFF;
        r += red;
        g += green;
        b += blue;
        squares +=
            static_cast<float>(tables.squares[red] + tables.squares[green] + tables.squares[blue]);
    }
    endRun(width);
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
        Moments moments{wt, mr, mg, mb, m2};
        for (int y = 0; y < canvas->height; ++y)
            addRow32(rowOf(canvas, y), canvas->width, moments,
                     tags + std::int64_t(y) * canvas->width);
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
    return xx - (dr * dr + dg * dg + db * db) / static_cast<float>(volume(box, wt));
}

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
        if (halfW == 0) continue;
        float value = spread(halfR, halfG, halfB, halfW);
        halfR = wholeR - halfR;
        halfG = wholeG - halfG;
        halfB = wholeB - halfB;
        halfW = wholeW - halfW;
        if (halfW == 0) continue;
        value += spread(halfR, halfG, halfB, halfW);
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
    float maxR = clr_QuantMaximize(box1, CLR_QUANT_RED, box1->r0 + 1, box1->r1, &cutR, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    float maxG = clr_QuantMaximize(box1, CLR_QUANT_GREEN, box1->g0 + 1, box1->g1, &cutG, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    float maxB = clr_QuantMaximize(box1, CLR_QUANT_BLUE, box1->b0 + 1, box1->b1, &cutB, wholeR,
                                   wholeG, wholeB, wholeW, wt, mr, mg, mb);
    int direction;
    if (maxR >= maxG && maxR >= maxB) {
        direction = CLR_QUANT_RED;
        if (cutR < 0) return 0;  // no position splits the pixels
    } else if (maxG >= maxR && maxG >= maxB) {
        direction = CLR_QUANT_GREEN;
    } else {
        direction = CLR_QUANT_BLUE;
    }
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
    for (int r = box->r0 + 1; r <= box->r1; ++r) {
        for (int g = box->g0 + 1; g <= box->g1; ++g) {
            for (int b = box->b0 + 1; b <= box->b1; ++b)
                boxMap[cellOf(r, g, b)] = static_cast<std::uint8_t>(index);
        }
    }
}

int clr_QuantizeCanvas(Canvas* canvas) {
    if (!canvas || canvas->depth != 32) return 1;
    int colors = CLR_QUANT_MAX_COLORS;
    if (canvas->palette) {
        // A palette without a table sets no limit.
        const ColorTable* old = canvas->palette->table;
        if (old && old->size < colors) colors = old->size;
    }

    if (!canvas->bits || canvas->width < 1 || canvas->height < 1) return -1;
    // No canvas has that many pixels (their cell tags would pass the cap): one that says it has
    // is refused before a pixel is read.
    const std::int64_t pixels = static_cast<std::int64_t>(canvas->width) * canvas->height;
    if (pixels > kMaxBytes / std::int64_t(sizeof(std::uint16_t))) return -1;
    // Everything is allocated before the canvas is touched, so running out of memory leaves it
    // exactly as it was.
    auto* work = static_cast<QuantWork*>(mem_Alloc(sizeof(QuantWork)));
    if (!work) return -1;
    new (work) QuantWork{};
    Palette* palette = clr_NewPalette();
    ColorTable* table = palette ? clr_CreateTable(colors) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);  // no references yet: this frees it
        mem_Free(work);
        return -1;
    }
    const Moments moments{work->wt, work->mr, work->mg, work->mb, work->m2};
    for (int y = 0; y < canvas->height; ++y)
        addRow32(rowOf(canvas, y), canvas->width, moments, nullptr);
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
    for (int y = 0; y < canvas->height; ++y) {
        std::uint8_t* p = canvas->bits + static_cast<std::size_t>(y) * canvas->stride;
        // Runs of one key, as in the histogram, keep their index.
        std::uint32_t runBits = wordAt(p) & kKeyBits;
        std::uint8_t index = indexOfKey[keyOf(runBits)];
        for (int x = 0; x < canvas->width; ++x, p += 4) {
            const std::uint32_t bits = wordAt(p) & kKeyBits;
            if (bits != runBits) {
                runBits = bits;
                index = indexOfKey[keyOf(bits)];
            }
            p[3] = index;
        }
    }
    mem_Free(work);
    return 0;
}
