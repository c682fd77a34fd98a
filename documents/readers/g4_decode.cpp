#include "documents/readers/g4_decode.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

// Code trees: entry 2n + b is node n's child for bit b; bit 15 marks a leaf whose value is the
// low 12 bits, any other entry names the next node (0, the root, where fill bits restart).
constexpr std::uint16_t kLeaf = 0x8000;
constexpr int kInvalid = 0xFFF;
constexpr int kTreeEntries = 1024;
constexpr std::uint16_t kUnset = 0xFFFF;

using Tree = std::array<std::uint16_t, kTreeEntries>;

struct Code {
    const char* bits;
    int value;
};

template <std::size_t N>
constexpr Tree buildTree(const Code (&codes)[N], int zerosToRestart) {
    Tree tree{};
    for (auto& e : tree)
        e = kUnset;
    int nodes = 1;
    auto child = [&](int node, int bit) -> int {
        std::uint16_t& e = tree[std::size_t(2 * node + bit)];
        if (e == kUnset) e = std::uint16_t(nodes++);
        return e;
    };
    for (const Code& c : codes) {
        int node = 0;
        int length = 0;
        while (c.bits[length])
            ++length;
        for (int i = 0; i + 1 < length; ++i)
            node = child(node, c.bits[i] - '0');
        tree[std::size_t(2 * node + c.bits[length - 1] - '0')] = std::uint16_t(kLeaf | c.value);
    }
    int node = 0;
    for (int i = 0; i + 1 < zerosToRestart; ++i)
        node = child(node, 0);
    tree[std::size_t(2 * node)] = 0;
    for (int i = 0; i < 2 * nodes; ++i)
        if (tree[std::size_t(i)] == kUnset) tree[std::size_t(i)] = kLeaf | kInvalid;
    return tree;
}

// The vertical modes first, in the order of their offsets from b1.
enum Mode { kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3, kPass, kHorizontal, kExtension };

constexpr Code kModeCodes[] = {
    {"0001", kPass},   {"001", kHorizontal},    {"1", kV0},    {"011", kVR1},
    {"000011", kVR2},  {"0000011", kVR3},       {"010", kVL1}, {"000010", kVL2},
    {"0000010", kVL3}, {"0000001", kExtension},
};

// The extended make-up codes that both colours share (ITU-T T.4).
#define G4_EXTENDED_MAKEUP                                                                       \
    {"00000001000", 1792}, {"00000001100", 1856}, {"00000001101", 1920}, {"000000010010", 1984}, \
        {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176},                  \
        {"000000010110", 2240}, {"000000010111", 2304}, {"000000011100", 2368},                  \
        {"000000011101", 2432}, {"000000011110", 2496}, {                                        \
        "000000011111", 2560                                                                     \
    }

constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728}, G4_EXTENDED_MAKEUP,
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
    G4_EXTENDED_MAKEUP,
};

#undef G4_EXTENDED_MAKEUP

constexpr Tree kModeTree = buildTree(kModeCodes, 7);
constexpr Tree kWhiteTree = buildTree(kWhiteCodes, 8);
constexpr Tree kBlackTree = buildTree(kBlackCodes, 8);

// A horizontal run's make-up codes are summed up to this; runs are clipped to the row anyway.
constexpr int kRunCap = 1 << 20;
constexpr int kEndOfData = -1;
constexpr int kBoxRowsBack = 5;
// Bytes of a row that the row producer clears (the canvas's row buffer has more).
constexpr int kRowSlack = 2;
constexpr std::size_t kReadChunk = 65536;
// The largest block read into memory.
constexpr std::size_t kMaxBlock = 0x7FFFFFFF - 2;

std::uint32_t dataSize(const G4Decoder* d) {
    return static_cast<std::uint32_t>(d->dataPosition - d->dataStart) + d->bytesLeft;
}

// Fetches the next byte; false at the end of a memory block. A stream's end reads as all ones.
bool fetchByte(G4Decoder* d) {
    if (d->stream) {
        const int c = strm_GetChar(d->stream);
        if (c < 0) d->streamEnded = 1;
        d->currentByte = c & 0xFF;
    } else {
        if (d->bytesLeft == 0) return false;
        d->currentByte = *d->dataPosition++;
        --d->bytesLeft;
    }
    d->currentMask = d->startMask;
    return true;
}

// Lookup tables over the trees. Entry v of a table of K bits is where walking the tree from the
// root along the K bits of v (first bit highest) ends, as L << 12 | value: a code of L bits
// (1..13) and its value (a mode, a run or kInvalid), or, when no code ends within the K bits,
// L = K and kNodeBase + the node reached (node 0 when fill bits led back to the root). Every
// code fits its table, so only fill bits leave a walk to finish a bit at a time.
constexpr int kLengthShift = 12;
constexpr int kNodeBase = 0xC00;  // above every code's value (2560 at most), below kInvalid
static_assert(kNodeBase > 2560 && kNodeBase + kTreeEntries / 2 <= kInvalid);
constexpr int kModeBits = 7;
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;

template <int K>
using Table = std::array<std::uint16_t, std::size_t(1) << K>;

template <int K>
void fillTable(Table<K>& table, const Tree& tree) {
    for (std::size_t v = 0; v < table.size(); ++v) {
        std::uint16_t entry = 0;
        for (int i = 0, node = 0; i < K; ++i) {
            const std::uint16_t e = tree[std::size_t(2 * node) + ((v >> (K - 1 - i)) & 1)];
            if (e & kLeaf) {
                entry = static_cast<std::uint16_t>((i + 1) << kLengthShift | (e & 0xFFF));
                break;
            }
            node = e;
            entry = static_cast<std::uint16_t>(K << kLengthShift | (kNodeBase + node));
        }
        table[v] = entry;
    }
}

struct CodeTables {
    Table<kModeBits> mode;
    Table<kWhiteBits> white;
    Table<kBlackBits> black;
    std::array<std::uint8_t, 256> reversed;  // each byte with its bits in the other order
};

// Built at first use from the trees.
const CodeTables& codeTables() {
    static const CodeTables tables = [] {
        CodeTables t{};
        fillTable<kModeBits>(t.mode, kModeTree);
        fillTable<kWhiteBits>(t.white, kWhiteTree);
        fillTable<kBlackBits>(t.black, kBlackTree);
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i)) t.reversed[std::size_t(b)] |= std::uint8_t(0x80 >> i);
        return t;
    }();
    return tables;
}

// Reverses the bits of each byte of a word.
std::uint64_t reverseBytesBits(std::uint64_t w) {
    w = (w >> 1 & 0x5555555555555555u) | (w & 0x5555555555555555u) << 1;
    w = (w >> 2 & 0x3333333333333333u) | (w & 0x3333333333333333u) << 2;
    return (w >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (w & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

// The data's bits for one row, the next bit highest in a 64-bit word. A memory block is read
// several bytes ahead and the bytes not used are handed back when the row ends; a stream is read
// a byte at a time and only when a code needs it, just as reading bit by bit would read it. The
// decoder's position, current byte and mask stay what reading bit by bit leaves them.
class BitReader {
  public:
    explicit BitReader(G4Decoder* d) : d_(d), position_(d->dataPosition) {
        if (d->currentMask == 0) return;
        avail_ =
            d->bitOrder ? 8 - std::countr_zero(d->currentMask) : std::bit_width(d->currentMask);
        acc_ = std::uint64_t(normal(d->currentByte) & ((1u << avail_) - 1)) << (64 - avail_);
    }

    void finish() {
        if (!d_->stream) {
            position_ -= avail_ / 8;
            d_->bytesLeft = left();
            d_->dataPosition = position_;
        }
        const int partial = avail_ % 8;
        if (partial && !d_->stream) d_->currentByte = position_[-1];
        d_->currentMask =
            partial == 0 ? 0 : std::uint8_t(d_->bitOrder ? 0x100 >> partial : 1 << (partial - 1));
    }

    // The next code of the table's tree: its value, or kEndOfData when the data ends first (the
    // bits left are then used up).
    template <int K>
    [[gnu::always_inline]] int code(const Table<K>& table, const Tree& tree) {
        for (;;) {
            const std::uint16_t e = table[std::size_t(acc_ >> (64 - K))];
            const int length = e >> kLengthShift;
            if (length > avail_) [[unlikely]] {
                if (more()) continue;
                take(avail_);
                return kEndOfData;
            }
            take(length);
            const int value = e & 0xFFF;
            if (value < kNodeBase || value == kInvalid) [[likely]]
                return value;
            for (int node = value - kNodeBase; node != 0;) {
                if (avail_ == 0 && !more()) return kEndOfData;
                const std::uint16_t next = tree[std::size_t(2 * node) + std::size_t(acc_ >> 63)];
                take(1);
                if (next & kLeaf) return next & 0xFFF;
                node = next;
            }
        }
    }

  private:
    int normal(int byte) const { return d_->bitOrder ? codeTables().reversed[byte] : byte; }

    // Bytes of a memory block not yet in the word; 0 for a stream. Read from the record, which
    // keeps the row's start until it ends, so that the row loop holds fewer registers.
    std::uint32_t left() const {
        if (d_->stream) return 0;
        return std::uint32_t(d_->dataPosition + d_->bytesLeft - position_);
    }

    void take(int n) {
        acc_ <<= n;
        avail_ -= n;
    }

    // At least one more byte in the word (which has room for it); false at the end of a memory
    // block. A stream's end reads as all ones.
    [[gnu::always_inline]] bool more() {
        std::uint32_t left = this->left();
        if (left >= 8) {
            // The word's bits past the whole bytes taken are the data's next bits as well, so
            // or-ing them in again with the next bytes changes nothing.
            std::uint64_t word;
            std::memcpy(&word, position_, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            if (d_->bitOrder) word = reverseBytesBits(word);
            const int bytes = (64 - avail_) / 8;
            acc_ |= word >> avail_;
            position_ += bytes;
            avail_ += 8 * bytes;
            return true;
        }
        if (d_->stream) {
            const int c = strm_GetChar(d_->stream);
            if (c < 0) d_->streamEnded = 1;
            d_->currentByte = c & 0xFF;
            acc_ |= std::uint64_t(normal(c & 0xFF)) << (56 - avail_);
            avail_ += 8;
            return true;
        }
        if (left == 0) return false;
        for (; left > 0 && avail_ <= 56; --left, avail_ += 8)
            acc_ |= std::uint64_t(normal(*position_++)) << (56 - avail_);
        return true;
    }

    G4Decoder* d_;
    const std::uint8_t* position_;
    std::uint64_t acc_ = 0;
    int avail_ = 0;  // bits of acc_ that are the data's
};

// A run's make-up codes up to its terminating code; kEndOfData, or kInvalid for a bad code.
[[gnu::always_inline]] inline int readRun(BitReader& bits, const CodeTables& tables, int colour) {
    int sum = 0;
    for (;;) {
        const int v = colour ? bits.code<kBlackBits>(tables.black, kBlackTree)
                             : bits.code<kWhiteBits>(tables.white, kWhiteTree);
        if (v == kEndOfData || v == kInvalid) return v;
        sum = sum + v > kRunCap ? kRunCap : sum + v;
        if (v < 64) return sum;
    }
}

// Sets columns from..to-1 of the output row, whole bytes in the middle.
inline void paintBlack(std::uint8_t* row, int from, int to) {
    if (from >= to) return;
    const int first = from >> 3, last = (to - 1) >> 3;
    if (last <= first + 1) {
        // A run within two bytes, as one 16-bit mask from the first: its low byte is the
        // second's (nothing when the run ends in the first, and then the first gets it twice).
        const unsigned mask = (0xFFFFu >> (from & 7)) & ~(0xFFFFu >> (to - 8 * first));
        row[first] |= static_cast<std::uint8_t>(mask >> 8);
        row[last] |= static_cast<std::uint8_t>(mask);
        return;
    }
    row[first] |= static_cast<std::uint8_t>(0xFF >> (from & 7));
    std::memset(row + first + 1, 0xFF, std::size_t(last - first - 1));
    row[last] |= static_cast<std::uint8_t>(0xFF << (7 - ((to - 1) & 7)));
}

// A line's changes are followed by four copies of the width and preceded by a zero, so that
// the b1 search, its second candidate read ahead and b2 need no bounds check: the zero is passed
// over by any search that meets it (every a0 is a column by then), and a copy of the width ends
// every search as b1 = the width.
constexpr int kLineSlots = G4_MAX_CHANGES + 5;

void endLine(std::uint16_t* line, int count, int width) {
    for (int i = 0; i < 4; ++i)
        line[count + i] = static_cast<std::uint16_t>(width);
}

struct RowEnd {
    int result;  // 0, or -1 for an invalid code or too many changes
    int count;   // changes made
    int a0;
};

// Decodes the row's modes up to the limit into the current line, painting black runs when the
// decoder has an output row. The state stays in locals so that it lives in registers.
//
// b1 is the first reference change right of a0 (at a0 too, at the start of a row) whose index
// has the parity of a0's colour. The reference line is in order, so b, the index searched
// from, only moves forward a parity step at a time, except after VL modes, which can put b1's
// predecessor right of the new a0 again.
template <bool kPaint>
RowEnd decodeModes(BitReader& bits, const G4Decoder* d, int limit) {
    const CodeTables& tables = codeTables();
    const int width = d->width;
    std::uint8_t* const out = d->output;
    std::uint16_t* const line = d->current;
    int count = 0;  // changes so far: every change turns the colour
    const std::uint16_t* b = d->reference;
    int a0 = 0;
    int result = 0;
    // Ends the run that starts at a0 at column a1 (clipped to a0..width); false when the line
    // has no room for its change.
    auto change = [&](int a1) {
        a1 = a1 > width ? width : a1;
        if (a1 > a0) {
            if (kPaint && (count & 1)) paintBlack(out, a0, a1);
            a0 = a1;
        }
        if (count == G4_MAX_CHANGES) [[unlikely]]
            return false;
        line[count++] = static_cast<std::uint16_t>(a0);
        return true;
    };
    while (a0 < limit) {
        const int mode = bits.code<kModeBits>(tables.mode, kModeTree);
        if (mode == kEndOfData) [[unlikely]]
            break;
        if (mode == kHorizontal) [[unlikely]] {
            // No search: b stays a bound for the next one, and the colour is the same after.
            for (int k = 0; k < 2; ++k) {
                const int run = readRun(bits, tables, int(count & 1));
                // A run whose code does not complete is the last of the row.
                if (run == kEndOfData) return {result, count, a0};
                if (run == kInvalid || !change(a0 + run)) return {-1, count, a0};
            }
            continue;
        }
        int b1 = *b;
        // At the start of a row b is b1 (a change at a0 counts there). Later b1 is most often the
        // first or the second candidate: both are read at once, and one chosen without a branch.
        if ((a0 | count) != 0) [[likely]] {
            const int next = b[2];
            const bool passed = b1 <= a0;
            b += passed ? 2 : 0;
            b1 = passed ? next : b1;
            while (b1 <= a0) {
                b += 2;
                b1 = *b;
            }
        }
        if (mode <= kVR3) [[likely]] {
            const int delta = mode - kV0;
            if (!change(b1 + delta)) return {-1, count, a0};
            b += delta < 0 ? -1 : 1;
        } else if (mode == kPass) {
            const int b2 = b[1];
            if (kPaint && (count & 1)) paintBlack(out, a0, b2);
            a0 = b2;
        } else {
            result = -1;  // the extension code; decoding goes on with the next mode
        }
    }
    return {result, count, a0};
}

void whiteReference(G4Decoder* d) {
    d->reference[0] = static_cast<std::uint16_t>(d->width);
    endLine(d->reference, 1, d->width);
    d->referenceCount = 1;
    d->currentCount = 0;
    d->a0 = 0;
    d->colour = 0;
}

void setMemoryBlock(G4Decoder* d, const std::uint8_t* data, std::uint32_t size) {
    d->dataStart = data;
    d->dataPosition = data;
    d->bytesLeft = data ? size : 0;
    d->currentMask = 0;
    d->currentByte = 0;
}

// Bits of the data consumed so far.
std::int64_t bitPosition(G4Decoder* d) {
    long byte = g4dec_Tell(d);
    if (byte < 0) return -1;
    int unread = 0;
    for (std::uint8_t m = d->currentMask; m;
         m = static_cast<std::uint8_t>(d->bitOrder ? m << 1 : m >> 1))
        ++unread;
    return static_cast<std::int64_t>(byte) * 8 - unread;
}

bool setBitPosition(G4Decoder* d, std::int64_t bits) {
    if (bits < 0) return false;
    if (g4dec_Seek(d, static_cast<long>(bits / 8)) != 0) return false;
    const int used = static_cast<int>(bits % 8);
    d->currentMask = 0;
    if (used == 0) return true;
    if (!fetchByte(d)) return false;
    for (int i = 0; i < used; ++i)
        d->currentMask =
            static_cast<std::uint8_t>(d->bitOrder ? d->currentMask << 1 : d->currentMask >> 1);
    return true;
}

// Copies row r to every row after it, in doubling blocks where the rows are contiguous.
void repeatRow(std::uint8_t* bits, int r, int height, std::size_t pitch, std::size_t stride) {
    std::uint8_t* from = bits + static_cast<std::size_t>(r) * pitch;
    std::size_t left = static_cast<std::size_t>(height - 1 - r);
    if (pitch != stride) {
        for (std::size_t i = 1; i <= left; ++i)
            mem_Copy(from + i * pitch, from, stride);
        return;
    }
    std::size_t done = 1;  // rows holding the copy, from row r on
    while (left > 0) {
        const std::size_t n = done < left ? done : left;
        mem_Copy(from + done * pitch, from, n * pitch);
        done += n;
        left -= n;
    }
}

std::int64_t checkpointBytes(const Canvas* canvas) {
    return static_cast<std::int64_t>(canvas_GetWidth(canvas)) * 4 + 40;
}

std::uint8_t* checkpointOf(const Canvas* canvas, int band) {
    std::uint8_t** buffers = canvas_GetBandCheckpoints(canvas);
    if (!buffers || band < 0 || band >= canvas->bandCount) return nullptr;
    return buffers[band];
}

}  // namespace

G4Decoder* g4dec_Create(Stream* stream, const std::uint8_t* data, std::uint32_t size, int width,
                        int height, int stride, int bitOrder) {
    if (width < 1 || width > G4_MAX_WIDTH || height < 1) return nullptr;
    if (stride < (width + 7) / 8) return nullptr;
    if (!data && !stream) return nullptr;
    auto* d = static_cast<G4Decoder*>(mem_Alloc(sizeof(G4Decoder)));
    if (!d) return nullptr;
    new (d) G4Decoder{};
    d->runsA = static_cast<std::uint16_t*>(
        mem_AllocArray(kLineSlots, sizeof(std::uint16_t), kLineSlots * 2));
    d->runsB = static_cast<std::uint16_t*>(
        mem_AllocArray(kLineSlots, sizeof(std::uint16_t), kLineSlots * 2));
    if (!d->runsA || !d->runsB) {
        mem_Free(d->runsA);
        mem_Free(d->runsB);
        mem_Free(d);
        return nullptr;
    }
    d->runsA[0] = 0;
    d->runsB[0] = 0;
    d->current = d->runsA + 1;
    d->reference = d->runsB + 1;
    d->width = width;
    d->height = height;
    d->stride = stride;
    d->bitOrder = bitOrder ? 1 : 0;
    d->startMask = d->bitOrder ? 1 : 128;
    if (data) {
        setMemoryBlock(d, data, size);
        d->ownsData = 1;
    } else {
        d->stream = stream;
    }
    whiteReference(d);
    d->row = 0;
    d->lastRow = -1;
    return d;
}

int g4dec_Reset(G4Decoder* d, const std::uint8_t* data, std::uint32_t size, int lastRow) {
    if (!d) return -1;
    if (d->ownsData && d->dataStart && d->dataStart != data)
        mem_Free(const_cast<std::uint8_t*>(d->dataStart));
    if (data) {
        setMemoryBlock(d, data, size);
    } else {
        setMemoryBlock(d, nullptr, 0);
    }
    whiteReference(d);
    d->lastRow = lastRow;
    d->row = lastRow + 1;
    return 0;
}

int g4dec_Destroy(G4Decoder* d) {
    if (!d) return 0;
    mem_Free(d->runsA);
    mem_Free(d->runsB);
    if (d->ownsData) mem_Free(const_cast<std::uint8_t*>(d->dataStart));
    mem_Free(d);
    return 0;
}

int g4dec_DecodeRow(G4Decoder* d, std::uint8_t* output, int rowIndex, int widthLimit, int write) {
    if (!d) return -1;
    (void)rowIndex;
    d->output = write ? output : nullptr;
    const int limit = widthLimit < 0 || widthLimit > d->width ? d->width : widthLimit;
    BitReader bits(d);
    const RowEnd end =
        d->output ? decodeModes<true>(bits, d, limit) : decodeModes<false>(bits, d, limit);
    bits.finish();
    d->a0 = end.a0;
    d->colour = end.count & 1;
    std::uint16_t* decoded = d->current;
    endLine(decoded, end.count, d->width);
    d->current = d->reference;
    d->reference = decoded;
    d->referenceCount = end.count;
    d->currentCount = 0;
    ++d->row;
    ++d->rowsDecoded;
    return end.result;
}

int g4dec_DecodeImage(Stream* stream, std::uint8_t* bits, int width, int height, int pitch,
                      int stride, const std::uint8_t* data, std::uint32_t size, int usePitch,
                      int bitOrder, ProgressCallback callback, void* context, void* image) {
    if (!bits) return 0;
    const int step = height * 3 / 100 > 10 ? height * 3 / 100 : 10;
    G4Decoder* d = g4dec_Create(stream, data, size, width, height, stride, bitOrder);
    if (!d) return 0;
    d->ownsData = 0;
    d->progress = callback;
    d->progressContext = context;
    d->progressOn = callback ? 1 : 0;
    if (d->progressOn) callback(PROGRESS_PICTURE_START, context, image, nullptr);
    const std::size_t rowPitch = static_cast<std::size_t>(usePitch ? pitch : stride);
    int reported = 0;
    int mark = step;
    // After each row the mark is at least its index, so an update follows row mark + 1.
    auto update = [&]() {
        Box box;
        box.xmax = width;
        box.ymin = reported - kBoxRowsBack > 0 ? reported - kBoxRowsBack : 0;
        box.ymax = reported + step < height ? reported + step : height;
        callback(PROGRESS_UPDATE, context, image, &box);
        reported += step;
        mark += step;
    };
    for (int r = 0; r < height; ++r) {
        // Once a memory block is used up every further row is white, as the caller left it.
        if (!d->stream && d->bytesLeft == 0 && d->currentMask == 0) break;
        // Past a stream's end every bit is a one: a row that then codes its reference line
        // again is what every later row will be.
        const bool fromEnd = d->stream && d->streamEnded;
        const int before = d->referenceCount;
        g4dec_DecodeRow(d, bits + static_cast<std::size_t>(r) * rowPitch, r, width, 1);
        const bool repeating =
            fromEnd && d->referenceCount == before &&
            mem_Compare(d->reference, d->current, static_cast<std::size_t>(before) * 2) == 0;
        if (d->progressOn && r > mark) update();
        if (repeating) {
            repeatRow(bits, r, height, rowPitch, static_cast<std::size_t>(stride));
            break;
        }
    }
    // Rows not decoded (white, or repeated) report as decoded rows would.
    while (d->progressOn && mark + 1 < height)
        update();
    if (d->progressOn && reported < height) {
        Box box;
        box.xmax = width;
        box.ymin = reported - kBoxRowsBack > 0 ? reported - kBoxRowsBack : 0;
        box.ymax = height;
        callback(PROGRESS_UPDATE, context, image, &box);
    }
    g4dec_Destroy(d);
    return 0;
}

long g4dec_Tell(G4Decoder* d) {
    if (!d) return -1;
    if (d->stream) return strm_Tell(d->stream);
    return static_cast<long>(d->dataPosition - d->dataStart);
}

int g4dec_Seek(G4Decoder* d, long position) {
    if (!d || position < 0) return -1;
    d->currentMask = 0;
    if (d->stream) return strm_Seek(d->stream, position, SEEK_SET) == 0 ? 0 : -1;
    const std::uint32_t size = dataSize(d);
    if (static_cast<unsigned long>(position) > size) return -1;
    d->dataPosition = d->dataStart + position;
    d->bytesLeft = size - static_cast<std::uint32_t>(position);
    return 0;
}

int g4dec_RecordBand(G4Decoder* d, Canvas* canvas, int band) {
    std::uint8_t* buffer = checkpointOf(canvas, band);
    if (!d || !buffer) return -1;
    const std::int64_t needed = (static_cast<std::int64_t>(d->referenceCount) + 1) * 2;
    const std::int64_t position = bitPosition(d);
    if (needed > checkpointBytes(canvas) || position < 0 || position > INT32_MAX) return -1;
    const std::uint16_t count = static_cast<std::uint16_t>(d->referenceCount);
    mem_Copy(buffer, &count, sizeof count);
    mem_Copy(buffer + 2, d->reference, static_cast<std::size_t>(count) * 2);
    canvas_SetBandPosition(canvas, band, static_cast<int>(position));
    return 0;
}

int g4dec_RestoreBand(G4Decoder* d, Canvas* canvas, int band) {
    const std::uint8_t* buffer = checkpointOf(canvas, band);
    if (!d || !buffer || !canvas_IsBandRecorded(canvas, band)) return -1;
    // Everything is checked before the decoder changes, so a refused band leaves it as it was.
    std::uint16_t count = 0;
    mem_Copy(&count, buffer, sizeof count);
    if (count > G4_MAX_CHANGES || (count + 1) * 2 > checkpointBytes(canvas)) return -1;
    // A decoded line is in order; the decoding relies on it.
    for (int i = 0, before = 0; i < count; ++i) {
        std::uint16_t e = 0;
        mem_Copy(&e, buffer + 2 + 2 * i, sizeof e);
        if (e > d->width || e < before) return -1;
        before = e;
    }
    const std::int64_t position = canvas_GetBandPositions(canvas)[band];
    if (!d->stream) {
        const std::int64_t bits = static_cast<std::int64_t>(dataSize(d)) * 8;
        if (position > bits || (position % 8 != 0 && position / 8 >= dataSize(d))) return -1;
    }
    if (!setBitPosition(d, position)) return -1;
    mem_Copy(d->reference, buffer + 2, static_cast<std::size_t>(count) * 2);
    endLine(d->reference, count, d->width);
    d->referenceCount = count;
    d->currentCount = 0;
    d->row = band * CANVAS_BAND_ROWS;
    d->lastRow = d->row - 1;
    return 0;
}

int g4dec_ProduceRow(G4Decoder* d, Canvas* canvas, int r, std::uint8_t* output, int firstRow) {
    if (!d || d->stream || !canvas || !output || r < firstRow || r >= canvas_GetHeight(canvas))
        return -1;
    if (r == d->lastRow) return 0;
    const int band = r / CANVAS_BAND_ROWS;
    const bool behind = r < d->lastRow;
    if (behind || (canvas_AreBandsReady(canvas) && d->lastRow < band * CANVAS_BAND_ROWS)) {
        // The nearest recorded band at or before r's that starts inside the block and, going
        // forward, after the last row produced. The search stops where decoding forward is as
        // cheap, so a picture of millions of rows costs no more than its rows.
        int recorded = -1;
        for (int b = band; b >= 0 && b * CANVAS_BAND_ROWS >= firstRow &&
                           (behind || b * CANVAS_BAND_ROWS - 1 > d->lastRow);
             --b) {
            if (canvas_IsBandRecorded(canvas, b)) {
                recorded = b;
                break;
            }
        }
        const bool restored = recorded >= 0 && g4dec_RestoreBand(d, canvas, recorded) == 0;
        if (!restored && behind) g4dec_Reset(d, d->dataStart, dataSize(d), firstRow - 1);
    }
    mem_Zero(output, static_cast<std::size_t>(canvas_GetStride(canvas)) + kRowSlack);
    for (int row = d->lastRow + 1; row <= r; ++row) {
        // With the block used up and an empty reference line every row is white: skip to r.
        if (d->bytesLeft == 0 && d->currentMask == 0 && d->referenceCount == 0) {
            d->row = r + 1;
            d->lastRow = r;
            break;
        }
        if (row % CANVAS_BAND_ROWS == 0 && !canvas_IsBandRecorded(canvas, row / CANVAS_BAND_ROWS))
            g4dec_RecordBand(d, canvas, row / CANVAS_BAND_ROWS);
        g4dec_DecodeRow(d, row == r ? output : nullptr, row, d->width, row == r);
        d->lastRow = row;
    }
    return 0;
}

std::uint8_t* g4dec_ReadRest(Stream* stream, std::uint32_t* size) {
    if (size) *size = 0;
    if (!stream || !size) return nullptr;
    // A stream that knows how much is left is read into one block of that size, with a byte to
    // spare so that its end is seen without growing the block.
    const long known = strm_BytesLeft(stream);
    std::size_t capacity = kReadChunk;
    if (known >= 0 && static_cast<std::size_t>(known) + 1 > capacity)
        capacity = static_cast<std::size_t>(known) + 1 < kMaxBlock
                       ? static_cast<std::size_t>(known) + 1
                       : kMaxBlock;
    std::size_t used = 0;
    auto* block = static_cast<std::uint8_t*>(mem_Alloc(capacity + 2));
    for (;;) {
        if (!block) return nullptr;
        long n = strm_Read(block + used, 1, capacity - used, stream);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        if (used < capacity) continue;
        if (capacity >= kMaxBlock) break;  // what lies beyond is not read
        std::size_t grown = capacity * 2 > kMaxBlock ? kMaxBlock : capacity * 2;
        auto* bigger = static_cast<std::uint8_t*>(mem_Alloc(grown + 2));
        if (bigger) mem_Copy(bigger, block, used);
        mem_Free(block);
        block = bigger;
        capacity = grown;
    }
    block[used] = 0;
    block[used + 1] = 0;
    *size = static_cast<std::uint32_t>(used);
    return block;
}
