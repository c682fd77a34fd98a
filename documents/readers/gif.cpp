#include "documents/readers/gif.h"

#include <cstring>
#include <new>

#include "documents/document_type.h"
#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

// Stands in when the file has no global table; readGlobalTable repeats these 16 colours through
// all 256 entries.
const std::uint8_t gifrd_DefaultPalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {200, 200, 200},
    {100, 100, 100}, {100, 100, 255}, {100, 255, 100}, {100, 255, 255},
    {255, 100, 100}, {255, 100, 255}, {255, 255, 100}, {255, 255, 255},
};

namespace {

// Results of gifrd_Decode. The incremental entry points translate them before answering their
// callers, so the values are not interchangeable with theirs.
constexpr int kNeedMore = 1;
constexpr int kFailed = -1;
constexpr int kDecoded = 0;

// What a step inside a stage came to.
enum class Step { Done, NeedMore, Ended };

constexpr int kDefaultTableSize = 256;
constexpr int kDescriptorBytes = 9;
constexpr int kScreenBytes = 7;
constexpr int kSignatureBytes = 6;
constexpr int kPlainTextFirstStep = 13;
constexpr int kPlainTextHeader = 12;
constexpr int kMinRowsPerUpdate = 10;
constexpr int kBoxRowsBack = 5;
constexpr int kPassStart[4] = {0, 4, 2, 1};
// Packed flags, delay (2 bytes), transparent colour index.
constexpr int kGraphicControlBytes = 4;
// What a transparent colour shows: the window's background.
constexpr std::int32_t kBackground[3] = {255, 255, 255};

// True also when the buffer is done or absent, with fewer than n bytes left. Callers must
// therefore still check each read for the end of the data.
bool have(GifDecoderState* s, long n) {
    return gifrd_HaveBytes(s->receive, n) != 0;
}

// False when the data ends first; the bytes there were are consumed all the same.
bool readBytes(GifDecoderState* s, std::uint8_t* out, long n) {
    return n <= 0 || strm_Read(out, 1, std::size_t(n), s->stream) == n;
}

bool skipBytes(GifDecoderState* s, long n) {
    std::uint8_t scratch[256];
    for (; n > 0; n -= long(sizeof scratch))
        if (!readBytes(s, scratch, n < long(sizeof scratch) ? n : long(sizeof scratch)))
            return false;
    return true;
}

int le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// Silent once s->image is cleared, so the last report of an image has to come before that. A null
// box stands for the whole canvas.
void report(GifDecoderState* s, int code, Box* box) {
    if (s->incrend && s->progress && s->image) s->progress(code, s->progressContext, s->image, box);
}

}  // namespace

// The string table. Code k stands for the string of code entry[k].prefix followed by the byte
// entry[k].suffix: length[k] bytes that start with entry[k].first. A literal is one byte, its
// own (a literal above 255 writes its low byte). Each code the decoder makes has a prefix below
// itself, so following the prefixes from any code ends at a literal within length[k] steps.
struct GifCodeTable {
    struct Entry {
        std::uint16_t prefix;
        std::uint8_t suffix;
        std::uint8_t first;
    };
    Entry entry[GIF_MAX_CODES];
    std::uint16_t length[GIF_MAX_CODES];
    std::uint8_t string[GIF_MAX_CODES];  // a string that does not go straight to the canvas
};

namespace {

void freeTables(GifDecoderState* s) {
    mem_Free(s->table);
    s->table = nullptr;
}

bool allocTables(GifDecoderState* s) {
    if (s->table) return true;
    s->table = static_cast<GifCodeTable*>(mem_Alloc(sizeof(GifCodeTable)));
    if (!s->table) return false;
    // Every code a literal until the decoder makes it.
    for (int i = 0; i < GIF_MAX_CODES; ++i) {
        const auto byte = static_cast<std::uint8_t>(i);
        s->table->entry[i] = {0, byte, byte};
        s->table->length[i] = 1;
    }
    return true;
}

// Ends the decode for good. A failure gives up a colour table that no palette holds yet; a
// picture made so far stays with the document with its colours, and every row it got is shown.
int finish(GifDecoderState* s, int result) {
    if (result == kFailed) {
        clr_DestroyTable(s->colorTable);
        s->colorTable = nullptr;
        if (s->image && s->totalPixels > 0) report(s, PROGRESS_UPDATE, nullptr);
        s->image = nullptr;
    }
    freeTables(s);
    mem_Free(s->subBlock);
    s->subBlock = nullptr;
    s->subBlockFill = 0;
    s->stage = GIF_STAGE_FINISHED;
    s->result = result;
    return result;
}

// Reached at the end of the data or at a byte that starts neither an extension nor an image. The
// outcome depends only on whether an image was completed before.
int endOfBlocks(GifDecoderState* s) {
    return finish(s, s->imageDone ? kDecoded : kFailed);
}

// Data sub-blocks up to the zero-size terminator.
Step skipSubBlocks(GifDecoderState* s) {
    for (;;) {
        // The stage records that a size byte was already consumed. A wait for the data then
        // resumes at the data, not by taking a data byte for a size.
        if (s->extensionStage == GIF_EXT_NEXT_SIZE) {
            if (!have(s, 1)) return Step::NeedMore;
            int size = strm_GetChar(s->stream);
            if (size < 0) return Step::Ended;
            if (size == 0) return Step::Done;
            s->extensionPending = size;
            s->extensionStage = GIF_EXT_DATA;
        }
        if (!have(s, s->extensionPending)) return Step::NeedMore;
        if (!skipBytes(s, s->extensionPending)) return Step::Ended;
        s->extensionStage = GIF_EXT_NEXT_SIZE;
    }
}

Step skipExtension(GifDecoderState* s) {
    if (s->extensionStage == GIF_EXT_BLOCK_SIZE) {
        if (s->label == GIF_LABEL_PLAIN_TEXT) {
            // The size byte and the 12 header bytes at once; the rest of a longer first
            // block is skipped.
            if (!have(s, kPlainTextFirstStep)) return Step::NeedMore;
            std::uint8_t head[kPlainTextFirstStep];
            if (!readBytes(s, head, kPlainTextFirstStep)) return Step::Ended;
            s->extensionPending = head[0] > kPlainTextHeader ? head[0] - kPlainTextHeader : 0;
        } else {
            if (!have(s, 1)) return Step::NeedMore;
            int size = strm_GetChar(s->stream);
            if (size < 0) return Step::Ended;
            if (size == 0) return Step::Done;
            s->extensionPending = size;
        }
        s->extensionStage = GIF_EXT_FIRST_DATA;
    }
    if (s->extensionStage == GIF_EXT_FIRST_DATA) {
        if (!have(s, s->extensionPending)) return Step::NeedMore;
        // The graphic control of the first image: its transparent colour.
        if (s->label == GIF_LABEL_GRAPHIC_CONTROL && !s->imageDone &&
            s->extensionPending >= kGraphicControlBytes) {
            std::uint8_t b[kGraphicControlBytes];
            if (!readBytes(s, b, kGraphicControlBytes)) return Step::Ended;
            s->transparentIndex = (b[0] & 1) ? b[3] : -1;
            s->extensionPending -= kGraphicControlBytes;
        }
        if (!skipBytes(s, s->extensionPending)) return Step::Ended;
        s->extensionStage = GIF_EXT_NEXT_SIZE;
    }
    return skipSubBlocks(s);
}

// Appends the next image data sub-block behind the bytes not yet decoded. The stage waits for
// the sub-block and one byte more; data that ends inside a sub-block, or right after one that
// holds data, fails. The zero-size terminator ends the image's data.
Step fetchSubBlock(GifDecoderState* s) {
    if (s->subBlockStage == GIF_SUB_SIZE) {
        if (!have(s, 1)) return Step::NeedMore;
        int size = strm_GetChar(s->stream);
        if (size < 0) return Step::Ended;
        s->subBlockPending = size;
        s->subBlockStage = GIF_SUB_DATA;
    }
    if (!have(s, s->subBlockPending + 1)) return Step::NeedMore;
    // bitPosition counts from the start of the image's data and consumedBefore counts the bytes
    // already dropped from the buffer. At bit 2026 with nothing dropped the offset is 253; of 255
    // buffered bytes the last 2 are kept, and the next code starts at bit 2 of the first one.
    std::int64_t offset = s->bitPosition / 8 - s->consumedBefore;
    if (offset < 0) offset = 0;
    if (offset > s->subBlockFill) offset = s->subBlockFill;
    const long keep = s->subBlockFill - static_cast<long>(offset);
    // Room for the sub-block and the three bytes a code is read from.
    if (keep + s->subBlockPending + 3 > GIF_SUB_BLOCK_BUFFER) return Step::Ended;
    std::memmove(s->subBlock, s->subBlock + offset, static_cast<std::size_t>(keep));
    // Raised by exactly what the move dropped, so bitPosition stays valid without being changed.
    s->consumedBefore += offset;
    s->subBlockFill = keep;
    if (!readBytes(s, s->subBlock + s->subBlockFill, static_cast<int>(s->subBlockPending)))
        return Step::Ended;
    s->subBlockFill += s->subBlockPending;
    // The last code of the data reads zero bits past its end, as the encoder padded it.
    mem_Zero(s->subBlock + s->subBlockFill, 3);
    s->subBlockStage = GIF_SUB_SIZE;
    if (s->subBlockPending == 0) {
        // The terminator may be the last byte of a file that has no trailer.
        s->dataEnded = 1;
        return Step::Done;
    }
    if (strm_IsEof(s->stream) != 0) return Step::Ended;
    return Step::Done;
}

// The next code. Sub-blocks are fetched first while fewer than three bytes are left after the
// one the code starts in; past the end of the image's data every code is the end code.
Step readCode(GifDecoderState* s, int* code) {
    std::int64_t offset = s->bitPosition / 8 - s->consumedBefore;
    if (offset < 0) {
        *code = s->endCode;
        return Step::Done;
    }
    // A 12-bit code that starts at bit 7 of a byte reaches into the third byte. Short sub-blocks
    // may take several fetches to supply it; after the terminator the zero padding serves instead.
    while (s->subBlockFill <= offset + 2 && !s->dataEnded) {
        Step step = fetchSubBlock(s);
        if (step != Step::Done) return step;
        offset = s->bitPosition / 8 - s->consumedBefore;
    }
    if (offset >= s->subBlockFill) {
        *code = s->endCode;
        return Step::Done;
    }
    const std::uint8_t* p = s->subBlock + offset;
    std::uint32_t bits = p[0] | (std::uint32_t(p[1]) << 8);
    if (s->codeSize >= 8) bits |= std::uint32_t(p[2]) << 16;
    *code = static_cast<int>((bits >> (s->bitPosition % 8)) & std::uint32_t(s->codeMask));
    // Moved only once the code is complete, so a wait in the loop above leaves the position where
    // it was and the next call reads the same code.
    s->bitPosition += s->codeSize;
    return Step::Done;
}

// For a minimum code size of 8 this gives 9-bit codes, a limit of 512, a mask of 511 and 258 as
// the next free code. The tables keep their old entries; nextFree decides which codes may be used.
void resetCodes(GifDecoderState* s) {
    s->codeSize = s->initialCodeSize;
    s->codeLimit = 1 << s->codeSize;
    s->codeMask = s->codeLimit - 1;
    s->nextFree = s->firstFree;
}

// An interlaced row is done: fill the rows below (and in pass 1 above) it for display and move
// on by the pass; at the bottom of a pass the whole canvas is reported.
void endRow(GifDecoderState* s) {
    Canvas* canvas = s->image;
    const std::size_t stride = std::size_t(canvas->stride);
    const std::uint8_t* source = canvas->bits + std::size_t(s->row) * stride;
    auto copyTo = [&](int y) {
        // Rows outside the image are left out, as is the source row, since memcpy must not copy a
        // row onto itself.
        if (y >= 0 && y < s->height && y != s->row)
            std::memcpy(canvas->bits + std::size_t(y) * stride, source, std::size_t(s->width));
    };
    s->column = 0;
    switch (s->pass) {
        case 0:
            // Row 0 is spread over rows 1 to 7, giving a coarse picture early. In pass 1 row 4
            // then replaces rows 1 to 3 and 5 to 7, and later passes overwrite the copies with
            // their own pixels.
            for (int y = s->row + 1; y <= s->row + 7; ++y)
                copyTo(y);
            s->row += 8;
            break;
        case 1:
            for (int y = s->row - 3; y <= s->row + 3; ++y)
                copyTo(y);
            s->row += 8;
            break;
        case 2:
            s->row += 4;
            break;
        default:
            s->row += 2;
            break;
    }
    // A pass without rows in a short image ends at once.
    while (s->row >= s->height && s->pass < 3) {
        // With a height of 3, row 0 ends pass 0, pass 1 would start at row 4 and ends at once, and
        // pass 2 starts at row 2. After pass 3 the row stays past the bottom, which outputPixel
        // checks for.
        report(s, PROGRESS_UPDATE, nullptr);
        ++s->pass;
        s->row = kPassStart[s->pass];
    }
}

// Writes the pixels of one code, as many as the image has room for: in an interlaced image row
// by row, each full row ended by endRow. Past the last row of an interlaced image they are
// dropped.
void putPixels(GifDecoderState* s, const std::uint8_t* pixels, std::int64_t n) {
    const std::int64_t room = s->totalPixels - s->pixelsWritten;
    if (n > room) n = room;
    if (!s->interlaced) {
        std::memcpy(s->image->bits + s->writePosition, pixels, std::size_t(n));
        s->writePosition += n;
        s->pixelsWritten += n;
        return;
    }
    const std::size_t stride = std::size_t(s->image->stride);
    while (n > 0 && s->row < s->height) {
        const int take = n < s->width - s->column ? int(n) : s->width - s->column;
        std::memcpy(s->image->bits + std::size_t(s->row) * stride + std::size_t(s->column), pixels,
                    std::size_t(take));
        pixels += take;
        n -= take;
        s->pixelsWritten += take;
        s->column += take;
        if (s->column >= s->width) endRow(s);
    }
}

// The rows down to the pixels written, every rowsPerUpdate rows and at most once a code; in an
// interlaced image only while the first pass runs.
void reportRows(GifDecoderState* s) {
    if ((s->interlaced && s->pass != 0) || s->pixelsWritten <= s->pixelMark) return;
    Box box;
    box.xmin = 0;
    box.xmax = s->width;
    box.ymin = s->rowsReported - kBoxRowsBack > 0 ? s->rowsReported - kBoxRowsBack : 0;
    box.ymax = s->rowsReported + s->rowsPerUpdate;
    report(s, PROGRESS_UPDATE, &box);
    s->rowsReported += s->rowsPerUpdate;
    s->pixelMark += std::int64_t(s->rowsPerUpdate) * s->width;
}

// What decoding the image's codes came to.
enum class Codes { NeedMore, Failed, ImageEnd };

// Decodes codes as far as the data goes. A code after a clear code must be a literal (or
// another clear code, or the end); a code past the next free one names no string yet, and once
// the table is full any code but a clear code ends the image.
//
// The decoder's state lives in locals while it runs: the canvas is written through byte
// pointers, which would make the compiler reload every field of the state after each pixel.
// The state is brought up to date before anything that reads it (fetching a sub-block, ending
// a row, reporting) and on leaving. A string that fits before the end of the row (or of a plain
// image) is written straight into the canvas, backwards along its prefixes; any other goes
// through the table's string buffer and putPixels.
Codes decodeCodes(GifDecoderState* s) {
    GifCodeTable* const t = s->table;
    const std::uint8_t* const data = s->subBlock;
    std::uint8_t* const bits = s->image->bits;
    const std::int64_t total = s->totalPixels;
    const int clearCode = s->clearCode;
    const int endCode = s->endCode;
    int codeSize = s->codeSize, codeLimit = s->codeLimit, codeMask = s->codeMask;
    int nextFree = s->nextFree, oldCode = s->oldCode, afterClear = s->afterClear;
    auto firstChar = static_cast<std::uint8_t>(s->firstChar);
    std::int64_t bitPosition = s->bitPosition;
    std::int64_t consumed = 0;  // s->consumedBefore and s->subBlockFill
    long fill = 0;
    std::uint8_t* out = nullptr;  // where the next pixel goes
    std::int64_t left = 0;        // pixels out may take before its row (or the image) ends
    std::int64_t written = 0;     // s->pixelsWritten
    std::int64_t mark = 0;        // s->pixelMark
    bool marking = false;         // rows are being reported

    auto loadData = [&] {
        consumed = s->consumedBefore;
        fill = s->subBlockFill;
    };
    auto loadOutput = [&] {
        written = s->pixelsWritten;
        mark = s->pixelMark;
        marking = !s->interlaced || s->pass == 0;
        if (!s->interlaced) {
            out = bits + written;
            left = total - written;
        } else if (s->row < s->height) {
            out =
                bits + std::size_t(s->row) * std::size_t(s->image->stride) + std::size_t(s->column);
            left = s->width - s->column;
        } else {
            left = 0;
        }
    };
    auto saveOutput = [&] {
        s->pixelsWritten = written;
        if (!s->interlaced)
            s->writePosition = written;
        else if (s->row < s->height)
            s->column = s->width - static_cast<int>(left);
    };
    auto save = [&] {
        s->codeSize = codeSize;
        s->codeLimit = codeLimit;
        s->codeMask = codeMask;
        s->nextFree = nextFree;
        s->oldCode = oldCode;
        s->firstChar = firstChar;
        s->afterClear = afterClear;
        s->bitPosition = bitPosition;
        saveOutput();
    };
    loadData();
    loadOutput();

    for (;;) {
        int code;
        const std::int64_t offset = (bitPosition >> 3) - consumed;
        if (offset >= 0 && offset + 2 < fill) {
            const std::uint8_t* p = data + offset;
            const std::uint32_t window =
                p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
            code = static_cast<int>((window >> (bitPosition & 7)) & std::uint32_t(codeMask));
            bitPosition += codeSize;
        } else {
            save();
            switch (readCode(s, &code)) {
                case Step::NeedMore:
                    return Codes::NeedMore;
                case Step::Ended:
                    return Codes::Failed;
                case Step::Done:
                    break;
            }
            bitPosition = s->bitPosition;
            loadData();
        }

        if (afterClear) {
            if (code == clearCode) continue;
            if (code == endCode) {
                save();
                return Codes::ImageEnd;
            }
            if (code > clearCode) {
                save();
                return Codes::Failed;
            }
            afterClear = 0;
            oldCode = code;
            firstChar = static_cast<std::uint8_t>(code);
            if (1 < left) {
                *out++ = firstChar;
                --left;
                ++written;
            } else {
                saveOutput();
                putPixels(s, &firstChar, 1);
                loadOutput();
            }
        } else if (code == clearCode) {
            codeSize = s->initialCodeSize;
            codeLimit = 1 << codeSize;
            codeMask = codeLimit - 1;
            nextFree = s->firstFree;
            afterClear = 1;
            continue;
        } else {
            if (code == endCode || nextFree >= GIF_MAX_CODES) {
                save();
                return Codes::ImageEnd;
            }
            if (code > nextFree) {
                save();
                return Codes::Failed;
            }
            // A code not made yet is the previous string followed by that string's first byte.
            const bool made = code < nextFree;
            const int length = made ? t->length[code] : t->length[oldCode] + 1;
            const std::uint8_t first = made ? t->entry[code].first : firstChar;
            std::uint8_t* const target = length < left ? out : t->string;
            std::uint8_t* end = target + length;
            int c = code;
            if (!made) {
                *--end = firstChar;
                c = oldCode;
            }
            while (end > target) {
                const GifCodeTable::Entry e = t->entry[c];
                *--end = e.suffix;
                c = e.prefix;
            }
            if (target == out) {
                out += length;
                left -= length;
                written += length;
            } else {
                saveOutput();
                putPixels(s, t->string, length);
                loadOutput();
            }
            t->entry[nextFree] = {static_cast<std::uint16_t>(oldCode), first, firstChar};
            t->length[nextFree] = static_cast<std::uint16_t>(t->length[oldCode] + 1);
            oldCode = code;
            firstChar = first;
            ++nextFree;
            if (nextFree >= codeLimit && codeSize < GIF_MAX_CODE_BITS) {
                ++codeSize;
                codeLimit = 1 << codeSize;
                codeMask = codeLimit - 1;
            }
        }
        if (written >= total) {
            save();
            return Codes::ImageEnd;
        }
        if (marking && written > mark) {
            save();
            reportRows(s);
            loadOutput();
        }
    }
}

void endImage(GifDecoderState* s) {
    // Pixels the data did not supply become index 0. An interlaced image keeps the rows that
    // endRow copied there for display.
    if (s->pixelsWritten < s->totalPixels && !s->interlaced)
        std::memset(s->image->bits + s->writePosition, 0,
                    static_cast<std::size_t>(s->totalPixels - s->writePosition));
    freeTables(s);
    s->imageDone = 1;
    report(s, PROGRESS_UPDATE, nullptr);
    // Cleared only after the report, which needs it. From here on finish leaves the picture alone.
    s->image = nullptr;
    // The terminator has been consumed already; skipping would take the blocks that follow for
    // image data.
    if (s->dataEnded) {
        s->stage = GIF_STAGE_BLOCK;
        return;
    }
    // The blocks that follow come after the rest of the image's data.
    s->skipping = 1;
    // fetchSubBlock takes sub-blocks whole, so the stream stands at a size byte here, whatever
    // part of the buffer was left undecoded.
    s->extensionStage = GIF_EXT_NEXT_SIZE;
    s->stage = GIF_STAGE_FIRST_BLOCK;
}

int start(GifDecoderState* s, Stream* stream) {
    // prepareState has set these three before the first call, and the reset below would wipe them.
    ProgressCallback progress = s->progress;
    void* context = s->progressContext;
    int incrend = s->incrend;
    *s = GifDecoderState{};
    s->progress = progress;
    s->progressContext = context;
    s->incrend = incrend;
    s->stream = stream;
    // Without a receive buffer have() answers true at once, so the decode doesn't wait and ends
    // where the stream ends.
    s->receive = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    s->subBlock = static_cast<std::uint8_t*>(mem_Alloc(GIF_SUB_BLOCK_BUFFER));
    if (!s->subBlock) return finish(s, kFailed);
    mem_Zero(s->subBlock, GIF_SUB_BLOCK_BUFFER);
    s->stage = GIF_STAGE_SIGNATURE;
    return kDecoded;
}

// Reads n colour triples into a new table; null when the data ends or memory runs out.
ColorTable* readTable(GifDecoderState* s, int n) {
    ColorTable* table = clr_CreateTable(n);
    for (int i = 0; table && i < n; ++i) {
        std::uint8_t b[3];
        if (!readBytes(s, b, 3)) {
            clr_DestroyTable(table);
            return nullptr;
        }
        const std::int32_t rgb[3] = {b[0], b[1], b[2]};
        clr_SetColor(table, rgb, i);
    }
    return table;
}

int localTableBytes(const GifDecoderState* s) {
    return (s->flags & 0x80) ? (2 << (s->flags & 7)) * 3 : 0;
}

int readScreen(GifDecoderState* s) {
    std::uint8_t b[kScreenBytes];
    if (!readBytes(s, b, kScreenBytes)) return kFailed;
    s->screenWidth = le16(b);
    s->screenHeight = le16(b + 2);
    s->globalTable = (b[4] >> 7) & 1;
    // The low three bits give the size: 7 makes 256 colours and 0 makes 2. The count is taken even
    // when no global table follows, because colorMask is needed to expand codes. A nonzero last
    // byte is refused unless the signature was GIF89a.
    s->colorCount = 2 << (b[4] & 7);
    s->colorMask = s->colorCount - 1;
    // b[5], the background index, is not used.
    if (b[6] != 0 && !s->gif89a) return kFailed;
    return kDecoded;
}

int readGlobalTable(GifDecoderState* s) {
    if (s->globalTable) {
        s->colorTable = readTable(s, s->colorCount);
        return s->colorTable ? kDecoded : kFailed;
    }
    s->colorTable = clr_CreateTable(kDefaultTableSize);
    if (!s->colorTable) return kFailed;
    for (int i = 0; i < kDefaultTableSize; ++i) {
        const std::uint8_t* d = gifrd_DefaultPalette[i % 16];
        const std::int32_t rgb[3] = {d[0], d[1], d[2]};
        clr_SetColor(s->colorTable, rgb, i);
    }
    return kDecoded;
}

// The image's canvas with a palette holding the colour table, handed to the document.
int makeCanvas(GifDocument* doc, GifDecoderState* s) {
    // The image must lie on the logical screen, and its pixels within what a canvas takes.
    if (s->width < 1 || s->height < 1) return kFailed;
    if (std::int64_t(s->left) + s->width > s->screenWidth ||
        std::int64_t(s->top) + s->height > s->screenHeight)
        return kFailed;
    if (std::int64_t(s->width) * s->height > GIF_MAX_CANVAS_BYTES) return kFailed;
    Canvas* canvas = canvas_Create(s->width, s->height, 8);
    if (!canvas) return kFailed;
    Palette* palette = clr_CreatePalette();
    if (!palette) {
        canvas_Release(canvas);
        return kFailed;
    }
    // Ownership of the table moves to the palette, and the state's pointer is cleared so that
    // finish and gifrd_DestroyState don't destroy it a second time.
    palette->table = s->colorTable;
    s->colorTable = nullptr;
    canvas_AttachPalette(canvas, palette);
    Canvas* slot = canvas;
    if (doc_HandOverCanvas(doc, &slot) != 0) {
        canvas_Release(canvas);
        return kFailed;
    }
    // Set only after the document has accepted the canvas, so a failure above leaves the state
    // without a pointer to a released one.
    s->image = canvas;
    s->pictureMade = 1;
    return kDecoded;
}

int readDescriptor(GifDecoderState* s) {
    std::uint8_t b[kDescriptorBytes];
    if (!readBytes(s, b, kDescriptorBytes)) return kFailed;
    s->left = le16(b);
    s->top = le16(b + 2);
    s->width = le16(b + 4);
    s->height = le16(b + 6);
    s->flags = b[8];
    s->interlaced = (s->flags >> 6) & 1;
    s->descriptorRead = 1;
    return kDecoded;
}

// The image's colours: its local table in place of the global one (or the default colours),
// the transparent colour shown as the background. Then the canvas.
int makeImageCanvas(GifDocument* doc, GifDecoderState* s) {
    if (s->flags & 0x80) {
        ColorTable* local = readTable(s, 2 << (s->flags & 7));
        if (!local) return kFailed;
        clr_DestroyTable(s->colorTable);
        s->colorTable = local;
    }
    if (s->transparentIndex >= 0 && s->transparentIndex < s->colorTable->size)
        clr_SetColor(s->colorTable, kBackground, s->transparentIndex);
    return makeCanvas(doc, s);
}

// The minimum code size; an image that is passed over has its local colour table skipped first
// (the decoded image's was read with its descriptor).
int readCodeSize(GifDecoderState* s) {
    if (s->skipping && !skipBytes(s, localTableBytes(s))) return kFailed;
    int c = strm_GetChar(s->stream);
    if (c < 0) return kFailed;
    if (s->skipping) return kDecoded;
    if (c + 1 > GIF_MAX_CODE_BITS) return kFailed;
    s->clearCode = 1 << c;
    s->endCode = s->clearCode + 1;
    s->firstFree = s->clearCode + 2;
    s->initialCodeSize = c + 1;
    resetCodes(s);
    s->subBlockStage = GIF_SUB_SIZE;
    s->dataEnded = 0;
    return kDecoded;
}

// Runs after the first sub-block is in the buffer, so the buffer's fields and bitPosition must not
// be reset here; they start at zero from start().
void startImage(GifDecoderState* s) {
    s->totalPixels = std::int64_t(s->width) * s->height;
    s->writePosition = 0;
    s->pixelsWritten = 0;
    s->pass = 0;
    s->row = 0;
    s->column = 0;
    s->afterClear = 0;
    // At least ten rows pass between updates; wide images wait for a tenth of their width, so 320
    // columns give 32 rows.
    s->rowsPerUpdate = s->width / 10 > kMinRowsPerUpdate ? s->width / 10 : kMinRowsPerUpdate;
    s->pixelMark = std::int64_t(s->rowsPerUpdate) * s->width;
    s->rowsReported = 0;
    report(s, PROGRESS_PICTURE_START, nullptr);
}

}  // namespace

int gifrd_HaveBytes(ReceiveBuffer* buffer, long n) {
    if (!buffer || rbuf_IsDone(buffer) || rbuf_GetUnread(buffer) >= n) return 1;
    // A buffer smaller than n could never hold the bytes asked for and the stage would wait for
    // ever, so it is enlarged before answering 0.
    if (rbuf_GetCapacity(buffer) < n && rbuf_Resize(buffer, n) != 0) rbuf_Resize(buffer, 2 * n);
    return 0;
}

GifDecoderState* gifrd_CreateState() {
    return new (std::nothrow) GifDecoderState;
}

// Also serves a state given up in the middle of a decode. The canvas is not released, as it was
// handed to the document.
int gifrd_DestroyState(GifDecoderState* state) {
    if (!state) return 0;
    freeTables(state);
    mem_Free(state->subBlock);
    clr_DestroyTable(state->colorTable);
    delete state;
    return 0;
}

int gifrd_Decode(GifDocument* doc, Stream* stream, GifDecoderState* s, int nolzw, int firstCall) {
    if (!doc || !s) return kFailed;
    for (;;) {
        switch (s->stage) {
            case GIF_STAGE_NEW:
                if (start(s, stream) != kDecoded) return kFailed;
                break;

            case GIF_STAGE_SIGNATURE: {
                if (!have(s, kSignatureBytes)) return kNeedMore;
                std::uint8_t b[kSignatureBytes];
                if (!readBytes(s, b, kSignatureBytes)) return finish(s, kFailed);
                if (!std::memcmp(b, "GIF89a", kSignatureBytes))
                    s->gif89a = 1;
                else if (std::memcmp(b, "GIF87a", kSignatureBytes) != 0)
                    return finish(s, kFailed);
                s->stage = GIF_STAGE_SCREEN;
                break;
            }

            case GIF_STAGE_SCREEN:
                if (!have(s, kScreenBytes)) return kNeedMore;
                if (readScreen(s) != kDecoded) return finish(s, kFailed);
                s->stage = GIF_STAGE_GLOBAL_TABLE;
                break;

            case GIF_STAGE_GLOBAL_TABLE:
                if (s->globalTable && !have(s, long(s->colorCount) * 3)) return kNeedMore;
                if (readGlobalTable(s) != kDecoded) return finish(s, kFailed);
                s->stage = GIF_STAGE_BLOCK;
                break;

            case GIF_STAGE_BLOCK: {
                if (!have(s, 1)) return kNeedMore;
                int c = strm_GetChar(s->stream);
                if (c < 0) return endOfBlocks(s);
                s->separator = c;
                s->stage = GIF_STAGE_SEPARATOR;
                break;
            }

            case GIF_STAGE_SEPARATOR:
                if (s->separator == GIF_SEPARATOR_EXTENSION) {
                    if (!have(s, 1)) return kNeedMore;
                    s->label = strm_GetChar(s->stream);
                    if (s->label < 0) return finish(s, kFailed);
                    s->extensionStage = GIF_EXT_BLOCK_SIZE;
                    s->stage = GIF_STAGE_EXTENSION;
                } else if (s->separator == GIF_SEPARATOR_IMAGE) {
                    // Only the first image is shown; GIF image data is always LZW.
                    if (s->imageDone)
                        s->skipping = 1;
                    else if (nolzw)
                        return finish(s, kFailed);
                    s->stage = GIF_STAGE_DESCRIPTOR;
                } else {
                    return endOfBlocks(s);
                }
                break;

            case GIF_STAGE_EXTENSION:
                switch (skipExtension(s)) {
                    case Step::NeedMore:
                        return kNeedMore;
                    case Step::Ended:
                        return finish(s, kFailed);
                    case Step::Done:
                        s->stage = GIF_STAGE_BLOCK;
                        break;
                }
                break;

            case GIF_STAGE_DESCRIPTOR:
                if (s->skipping) {
                    if (!have(s, kDescriptorBytes)) return kNeedMore;
                    std::uint8_t b[kDescriptorBytes];
                    if (!readBytes(s, b, kDescriptorBytes)) return finish(s, kDecoded);
                    s->flags = b[8];
                    s->stage = GIF_STAGE_LOCAL_TABLE;
                    break;
                }
                if (!allocTables(s)) return finish(s, kFailed);
                if (!s->image) {
                    if (!s->descriptorRead) {
                        if (!have(s, kDescriptorBytes)) return kNeedMore;
                        if (readDescriptor(s) != kDecoded) return finish(s, kFailed);
                    }
                    if (!have(s, localTableBytes(s))) return kNeedMore;
                    if (makeImageCanvas(doc, s) != kDecoded) return finish(s, kFailed);
                }
                s->stage = GIF_STAGE_LOCAL_TABLE;
                if (firstCall) return kNeedMore;
                break;

            case GIF_STAGE_LOCAL_TABLE: {
                const long table = s->skipping ? localTableBytes(s) : 0;
                if (!have(s, table + 1)) return kNeedMore;
                if (readCodeSize(s) != kDecoded)
                    return s->skipping ? finish(s, kDecoded) : finish(s, kFailed);
                s->extensionStage = GIF_EXT_NEXT_SIZE;
                s->stage = GIF_STAGE_FIRST_BLOCK;
                break;
            }

            case GIF_STAGE_FIRST_BLOCK:
                if (s->skipping) {
                    // Data not decoded; where it ends, the first image stands.
                    switch (skipSubBlocks(s)) {
                        case Step::NeedMore:
                            return kNeedMore;
                        case Step::Ended:
                            return finish(s, kDecoded);
                        case Step::Done:
                            s->skipping = 0;
                            s->stage = GIF_STAGE_BLOCK;
                            break;
                    }
                    break;
                }
                switch (fetchSubBlock(s)) {
                    case Step::NeedMore:
                        return kNeedMore;
                    case Step::Ended:
                        return finish(s, kFailed);
                    case Step::Done:
                        s->stage = GIF_STAGE_IMAGE_START;
                        break;
                }
                break;

            case GIF_STAGE_IMAGE_START:
                startImage(s);
                s->stage = GIF_STAGE_CODES;
                break;

            case GIF_STAGE_CODES:
                switch (decodeCodes(s)) {
                    case Codes::NeedMore:
                        return kNeedMore;
                    case Codes::Failed:
                        return finish(s, kFailed);
                    case Codes::ImageEnd:
                        endImage(s);
                        break;
                }
                break;

            default:
                return s->stage == GIF_STAGE_FINISHED ? s->result : kFailed;
        }
    }
}

namespace {

GifDecoderState* prepareState(GifDocument* doc) {
    if (!doc->state) doc->state = gifrd_CreateState();
    // Copied on each call, so a callback or option changed between two steps takes effect at the
    // next one.
    if (doc->state) {
        doc->state->progress = doc->progress;
        doc->state->progressContext = doc->progressContext;
        doc->state->incrend = doc->incrend;
    }
    return doc->state;
}

int load(Document* document) {
    auto* doc = static_cast<GifDocument*>(document);
    GifDecoderState* state = prepareState(doc);
    int result = state ? gifrd_Decode(doc, doc_GetStream(doc), state, doc->nolzw, 0) : kFailed;
    // The state goes whatever the result was; the canvas stays, since makeCanvas handed it to the
    // document.
    gifrd_DestroyState(doc->state);
    doc->state = nullptr;
    doc_CloseStream(doc);
    return result;
}

int loadIncremental(Document* document) {
    auto* doc = static_cast<GifDocument*>(document);
    if (!doc->incrend) return -1;
    GifDecoderState* state = prepareState(doc);
    if (!state) return -1;
    // Stops at the latest when the canvas is made. Waiting for data and having the canvas both
    // give 0, and the steps carry on from doc->state.
    int result = gifrd_Decode(doc, doc_GetStream(doc), state, doc->nolzw, 1);
    return result == kNeedMore ? 0 : result;
}

int stepIncremental(Document* document) {
    auto* doc = static_cast<GifDocument*>(document);
    GifDecoderState* state = prepareState(doc);
    if (!state) return -1;
    // While no picture exists the step stops as soon as the canvas is made; the steps after it
    // decode pixels. The caller sees 0 to go on, 1 when finished and -1 on failure.
    int result = gifrd_Decode(doc, doc_GetStream(doc), state, doc->nolzw, !state->pictureMade);
    if (result == kNeedMore) return 0;
    if (result == kDecoded) return 1;
    return result;
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* gif = static_cast<GifDocument*>(doc);
    // Stored in the document only; prepareState passes them to the decoder at the next load or
    // step.
    gif->progress = callback;
    gif->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return gifdoc_ApplyOptions(static_cast<GifDocument*>(doc), options);
}

}  // namespace

int gifdoc_Init(GifDocument* doc) {
    return doc_InitType<GifDocument, OBJ_DOC_GIF, gifdoc_Destroy>(doc);
}

int gifdoc_SetSlots(GifDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_GIF;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    doc->stepIncremental = stepIncremental;
    return 0;
}

int gifdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_NOLZW, 1, "nolzw", "disable LZW support", "Disabling LZW support", 0,      //
                   OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   0});
}

int gifdoc_ApplyOptions(GifDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(gifdoc_RegisterOptions, options);
    // Both answers are taken from the registry before it is freed. With nolzw set the decoder
    // fails at the first image, before its descriptor is read.
    doc->nolzw = doc_OptionGiven(registry, "nolzw");
    doc->incrend = doc_IncrendResult(registry);
    doc_FreeOptions(registry);
    return 0;
}

int gifdoc_Destroy(GifDocument* doc) {
    return doc_DestroyType(doc, [](GifDocument* own) {
        gifrd_DestroyState(own->state);
        own->state = nullptr;
    });
}

Document* gifdoc_Create() {
    return doc_CreateType<GifDocument, gifdoc_Init, gifdoc_SetSlots>();
}
